#pragma once

#include <QtCore/QString>

/// The web addresses of the online map, elevation and geocoding services.
///
/// Every service is reached at its own public host. The environment variable
/// SKYLOOM_MAP_SERVICES_URL (unset by default), when it holds a URL such as
/// "http://127.0.0.1:8080", replaces the scheme, host and port of every online
/// service, the internet test included; paths and queries stay as they are. Tests and
/// field set-ups with a local tile server use it.
namespace MapServiceHosts {

/// The base ("scheme://host[:port]") to use for a service whose own base is given.
QString base(const QString& ownBase);
/// True when the override is in effect.
bool overridden();
/// The host and port the internet-reachability test connects to (with the override:
/// its host and port, 80 when it names none).
QString internetTestHost();
int internetTestPort();

} // namespace MapServiceHosts

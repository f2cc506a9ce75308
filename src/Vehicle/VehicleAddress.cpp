/*
 * Reduces link endpoints to bare hosts and passes vehicle URIs to a rewriter installed from
 * elsewhere. Both vehicle lookups read their links' target endpoints through endpointHost(),
 * except that vehicleOwnAddresses() takes a UDP link's host from the autopilot's own source. The
 * rewriter sits in one slot shared by the whole program, so the last one set wins and an empty one
 * removes it.
 */
#include "VehicleAddress.h"

#include <QtNetwork/QHostAddress>
#include <QtCore/QUrl>

#include "Vehicle.h"
#include "LinkInterface.h"
#include "UDPLink.h"

QString endpointHost(const QString& endpoint)
{
    const QString text = endpoint.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    // A bare address, IPv6 included.
    QHostAddress address;
    // Tried before the URL parse: the colons of an unbracketed "fe80::1" would be read there as a
    // port separator.
    if (address.setAddress(text)) {
        return address.toString();
    }
    // host:port or [v6]:port
    const QUrl url(QStringLiteral("udp://") + text, QUrl::StrictMode);
    // More than a host and port is no endpoint: "vehicle.local:5760" gives "vehicle.local",
    // "vehicle.local:5760/video" gives an empty string.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return QString();
    }
    return url.host();
}

QString vehicleNetworkAddress(const Vehicle* vehicle)
{
    if (!vehicle) {
        return QString();
    }
    LinkInterface* link = vehicle->priorityLink();
    if (!link) {
        return QString();
    }
    return endpointHost(link->targetEndpoint());
}

QStringList vehicleOwnAddresses(const Vehicle* vehicle)
{
    QStringList addresses;
    if (!vehicle) {
        return addresses;
    }
    for (LinkInterface* link : vehicle->linkList()) {
        if (!link) {
            continue;
        }
        // A UDP link hears every sender on its port: only the autopilot's own counts.
        const QString host = qobject_cast<UDPLink*>(link) ? UDPLink::sourceHost(vehicle->autopilotSource(link))
                                                          : endpointHost(link->targetEndpoint());
        if (!host.isEmpty() && !addresses.contains(host)) {
            addresses << host;
        }
    }
    return addresses;
}

namespace {
VehicleUriRewriter& installedUriRewriter()
{
    static VehicleUriRewriter rewriter;
    return rewriter;
}
} // namespace

void setVehicleUriRewriter(VehicleUriRewriter rewriter)
{
    installedUriRewriter() = std::move(rewriter);
}

int rewriteVehicleUri(const QString& vehicleName, QString& uri, VehicleUriKind kind, int* jitterBuffer,
                      QString* networkInterface)
{
    const VehicleUriRewriter& rewriter = installedUriRewriter();
    return rewriter ? rewriter(vehicleName, uri, kind, jitterBuffer, networkInterface) : -1;
}

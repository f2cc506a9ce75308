#include "VehicleAddress.h"

#include <QtNetwork/QHostAddress>
#include <QtCore/QUrl>

#include "Vehicle.h"
#include "LinkInterface.h"

QString endpointHost(const QString& endpoint)
{
    const QString text = endpoint.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    // A bare address, IPv6 included.
    QHostAddress address;
    if (address.setAddress(text)) {
        return address.toString();
    }
    // host:port or [v6]:port
    const QUrl url(QStringLiteral("udp://") + text, QUrl::StrictMode);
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

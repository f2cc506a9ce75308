/*
 * Flattens a pipeline's "network" JSON object into plain fields, treating a member of the wrong
 * JSON type like a missing one.
 */
#include "PipelineConfig.h"

#include <cmath>

namespace {

QString text(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

int port(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble()) {
        return 0;
    }
    // JSON numbers arrive as doubles: 8087 is kept, while 8087.5 or 3e9 gives 0. The bound is
    // tested before the cast because converting a double outside the int range is undefined.
    const double number = value.toDouble();
    return std::floor(number) == number && std::fabs(number) <= 2147483647.0 ? int(number) : 0;
}

bool flag(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isBool() && value.toBool();
}

} // namespace

void PipelineConfig::set(const QJsonObject& network)
{
    *this = PipelineConfig();
    sourceAddress = text(network, "source_ip_address");
    sourcePort = port(network, "source_port");
    sourceTransport = text(network, "source_tcpip_transport");
    sourceIsServer = flag(network, "source_server");
    destinationAddress = text(network, "dest_ip_address");
    destinationPort = port(network, "dest_port");
    destinationTransport = text(network, "dest_tcpip_transport");
    destinationIsServer = flag(network, "dest_server");
    const QJsonValue crypto = network.value(QLatin1String("crypto"));
    // When crypto is absent, toObject() gives an empty object and password ends up empty; this
    // flag tells that case from a crypto object whose password is empty.
    passwordGiven = crypto.isObject();
    password = text(crypto.toObject(), "password");
}

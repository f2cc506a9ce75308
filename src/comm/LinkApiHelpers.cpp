/*
 * Parses link-control commands from JSON packets, carries them out on the link manager's
 * configurations and sends back a status. A packet passes through apiCmdReceived, which tests the
 * token, has validateApiCommand check the fields and only then calls handleCommand. That one gives
 * CREATE to handleCreate and applies the other operations to whatever selectConfigs picks. The
 * later steps read fields without checking them again, so validation has to come first.
 * broadcastStatus works apart from commands and reports the active vehicle and the configurations.
 * Nothing is kept between calls: the objects worked on and the expected token arrive in the
 * Context.
 */
#include "LinkApiHelpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include "LinkInterface.h"
#include "LinkManager.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "UdpApi.h"

ORV_LOGGING_CATEGORY(LinkApiLog, "LinkApiLog")

namespace {

const QRegularExpression& endpointRegex()
{
    static const QRegularExpression regex(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)"
        "(:(6553[0-5]|655[0-2][0-9]|65[0-4][0-9]{2}|6[0-4][0-9]{3}|[1-5][0-9]{4}|[1-9][0-9]{1,3}|[0-9]))?$"));
    return regex;
}

// The field names a command may carry. A new field has to be added here as well, or
// validateApiCommand refuses every command that uses it.
const QSet<QString>& validKeys()
{
    static const QSet<QString> keys{ "operation", "type",      "name",           "address",  "port",      "autoConnect",
                                     "highLatency", "baudRate", "serialPort",   "targetEndpoint", "replyPort", "token" };
    return keys;
}

// Compares in time independent of where the texts differ.
bool tokenMatches(const QJsonValue& value, const QByteArray& token)
{
    // A missing or non-string field turns into an empty text here, which then fails the length
    // test because the caller compares only when the expected token is not empty.
    const QByteArray given = value.toString().toLatin1();
    if (given.size() != token.size()) {
        return false;
    }
    // Collects the differing bits of all positions instead of returning at the first mismatch;
    // diff stays 0 only when every byte is equal.
    unsigned char diff = 0;
    for (int i = 0; i < token.size(); ++i) {
        diff |= static_cast<unsigned char>(given.at(i) ^ token.at(i));
    }
    return diff == 0;
}

// Gives 0 for anything that is not a whole number in int range, such as a text or 9600.5. Callers
// use that 0 as "not usable" or "not given".
int intValue(const QJsonValue& value)
{
    return value.toInt(0);
}

// Builds the result text with the right ending: a count of 1 gives "Removed 1 comm link", 0 gives
// "Removed 0 comm links".
QString plural(const char* verb, int count)
{
    return QStringLiteral("%1 %2 comm link%3").arg(QLatin1String(verb)).arg(count).arg(count == 1 ? "" : "s");
}

// Reads the model through the Qt property system by name. The result is null without a link
// manager, and also when the property is absent or holds another type, so callers must test it.
QmlObjectListModel* configurationModel(LinkManager* linkManager)
{
    return linkManager ? linkManager->property("linkConfigurations").value<QmlObjectListModel*>() : nullptr;
}

} // namespace

// The match is exact and case-sensitive. Any other text, "tcp" included, gives TypeLast, which no
// configuration reports, so as a filter in selectConfigs it matches nothing.
LinkConfiguration::LinkType LinkApiHelpers::extractType(const QString& type)
{
    if (type == QLatin1String("TCP")) {
        return LinkConfiguration::TypeTcp;
    }
    if (type == QLatin1String("UDP")) {
        return LinkConfiguration::TypeUdp;
    }
    if (type == QLatin1String("SERIAL")) {
        return LinkConfiguration::TypeSerial;
    }
    return LinkConfiguration::TypeLast;
}

// Handles one packet from parsing to reply. The status is 401 for a token mismatch, 400 when
// validation fails, 500 when the command itself fails and 200 otherwise. A refused command is
// still answered if it names a usable reply port.
void LinkApiHelpers::apiCmdReceived(const QByteArray& packet, const Context& context)
{
    qCDebug(LinkApiLog) << "Received packet" << packet;
    const QJsonDocument document = QJsonDocument::fromJson(packet);
    // Text that is not JSON gets no answer, since there is no reply port to read from it. A JSON
    // array does get past this point, but its object() is empty and validation then stops at the
    // missing 'operation'.
    if (document.isNull()) {
        qCDebug(LinkApiLog) << "Received invalid or null JSON packet.";
        return;
    }
    // Started before the command runs, so the time spent on it counts towards the reply delay.
    QElapsedTimer elapsed;
    elapsed.start();
    QString resultText;
    int status = 400;
    if (!context.token.isEmpty() && !tokenMatches(document.object().value(QStringLiteral("token")), context.token)) {
        // Any local user can send to the port; only the one whose station it is can read the token.
        status = 401;
        resultText = QStringLiteral("Missing or wrong 'token' field.");
        qCWarning(LinkApiLog) << "Command refused: missing or wrong token";
    } else if (validateApiCommand(document, resultText)) {
        // resultText is filled by whichever step ran last: the validator's error or the handler's
        // outcome.
        status = handleCommand(document, context, resultText) ? 200 : 500;
    }
    qCDebug(LinkApiLog) << resultText;

    const QJsonObject command = document.object();
    if (!command.contains(QStringLiteral("replyPort"))) {
        return;
    }
    // Read from the raw document because this point is also reached when validation failed, so the
    // field may still be of the wrong type; intValue then gives 0 and no reply is sent.
    const int replyPort = intValue(command.value(QStringLiteral("replyPort")));
    // Port 0 is nobody: a command without a usable reply port gets no reply.
    if (replyPort <= 0 || replyPort > 65535 || !context.udpApi) {
        qCDebug(LinkApiLog) << "No reply: reply port" << replyPort;
        return;
    }
    const QByteArray reply =
        QJsonDocument(QJsonObject{ { "status", status }, { "message", resultText } }).toJson(QJsonDocument::Compact);
    UdpApi* api = context.udpApi;
    // The reply leaves no sooner than kReplyDelayMs after the timer started. With 300 ms and a
    // command that took 40 ms, 260 ms are left to wait; one that took 350 ms gives -50 and is
    // answered at once.
    const qint64 delay = kReplyDelayMs - elapsed.elapsed();
    // Captures by value, because the lambda may run after this function has returned. The reply
    // goes to the loopback address, whatever address the command came from.
    auto send = [api, reply, replyPort] {
        qCDebug(LinkApiLog) << "Sending reply to" << replyPort;
        api->sendData(reply, QStringLiteral("127.0.0.1"), replyPort, BROADCAST_INTERFACES);
    };
    if (delay <= 0) {
        send();
    } else {
        // Passing api as the context object ties the timer to it: if api is destroyed before the
        // delay is over, the lambda is not called with a dangling pointer.
        QTimer::singleShot(int(delay), api, send);
    }
}

// Checks run in a fixed order and the first failure ends them, leaving its reason in errorText.
// The operation and field names come first, then the address, the rules for CREATE and last the
// value types shared by all operations.
bool LinkApiHelpers::validateApiCommand(const QJsonDocument& document, QString& errorText)
{
    const QJsonObject c = document.object();
    const QJsonValue operationValue = c.value(QStringLiteral("operation"));
    if (!operationValue.isString()) {
        errorText = QStringLiteral("Missing or invalid 'operation' field.");
        return false;
    }
    const bool hasPort = c.contains(QStringLiteral("port"));
    const QString operation = operationValue.toString();
    if (operation != "CREATE" && operation != "REMOVE" && operation != "CONNECT" && operation != "DISCONNECT") {
        errorText = QStringLiteral("Invalid value for 'operation': ") + operation;
        return false;
    }
    // Unknown names are refused rather than ignored because selectConfigs treats an absent field
    // as "no filter". If "naem" were let through in a REMOVE, the command would select every
    // configuration that is not dynamic.
    for (const QString& key : c.keys()) {
        if (!validKeys().contains(key)) {
            errorText = QStringLiteral("Unexpected field present: ") + key;
            return false;
        }
    }
    bool addressHasPort = false;
    if (c.contains(QStringLiteral("address"))) {
        // A value that is not a string becomes empty text here and fails the pattern, so it is
        // reported as an invalid address.
        const QString address = c.value(QStringLiteral("address")).toString();
        if (!endpointRegex().match(address).hasMatch()) {
            errorText = QStringLiteral("Invalid 'address' field: ") + address;
            return false;
        }
        addressHasPort = address.contains(QLatin1Char(':'));
    }
    if (operation == "CREATE") {
        const QJsonValue typeValue = c.value(QStringLiteral("type"));
        if (!typeValue.isString()) {
            errorText = QStringLiteral("Missing or invalid 'type' field for CREATE operation.");
            return false;
        }
        const QString type = typeValue.toString();
        if (type != "TCP" && type != "UDP" && type != "SERIAL") {
            errorText = QStringLiteral("Invalid value for 'type': ") + type;
            return false;
        }
        // For UDP 'port' is the local port, so a port inside the address does not replace it. For
        // TCP both mean the remote port, and either one is enough.
        if ((type == "UDP" && !hasPort) || (type == "TCP" && !hasPort && !addressHasPort)) {
            errorText = QStringLiteral("Missing or invalid 'port' field for ") + type + QStringLiteral(" type.");
            return false;
        }
        if (type == "TCP" && hasPort && addressHasPort) {
            const QString address = c.value(QStringLiteral("address")).toString();
            if (intValue(c.value(QStringLiteral("port"))) != address.mid(address.lastIndexOf(':') + 1).toInt()) {
                errorText = QStringLiteral("Conflicting 'port' values in 'address' and 'port' fields for TCP type.");
                return false;
            }
        }
        // An address of the wrong form was already refused above, so what is caught here is a UDP
        // command without an address.
        if (type == "UDP" && !c.value(QStringLiteral("address")).isString()) {
            errorText = QStringLiteral("Missing or invalid 'address' field for UDP type.");
            return false;
        }
        if ((type == "UDP" || type == "TCP") && c.contains(QStringLiteral("targetEndpoint"))) {
            const QString endpoint = c.value(QStringLiteral("targetEndpoint")).toString();
            if (!endpointRegex().match(endpoint).hasMatch()) {
                errorText = QStringLiteral("Invalid 'targetEndpoint': ") + endpoint;
                return false;
            }
        }
        if (type == "SERIAL" && c.contains(QStringLiteral("targetEndpoint"))) {
            errorText = QStringLiteral("Invalid 'targetEndpoint' field for Serial type. Valid for UDP or TCP only.");
            return false;
        }
    }
    // These fields are later read with toString(), which turns a number into empty text; refusing
    // other types here keeps a filter such as "name": 5 from being read as an empty name.
    for (const char* key : { "name", "serialPort", "targetEndpoint", "address" }) {
        if (c.contains(QLatin1String(key)) && !c.value(QLatin1String(key)).isString()) {
            errorText = QStringLiteral("Invalid '%1' field; expected a string.").arg(QLatin1String(key));
            return false;
        }
    }
    for (const char* key : { "autoConnect", "highLatency" }) {
        if (c.contains(QLatin1String(key)) && !c.value(QLatin1String(key)).isBool()) {
            errorText = QStringLiteral("Invalid '%1' field; expected a boolean.").arg(QLatin1String(key));
            return false;
        }
    }
    for (const char* key : { "baudRate", "replyPort" }) {
        if (!c.contains(QLatin1String(key))) {
            continue;
        }
        const QJsonValue value = c.value(QLatin1String(key));
        // JSON has a single number type, which Qt reports as double, so this lets numbers through
        // and refuses texts such as "57600".
        if (!value.isDouble()) {
            errorText = QStringLiteral("Invalid '%1' field; expected an integer.").arg(QLatin1String(key));
            return false;
        }
        // Also catches fractions, as intValue turns 9600.5 into 0. The upper limit of replyPort is
        // tested in apiCmdReceived, when the reply is about to be sent.
        if (intValue(value) <= 0) {
            errorText = QStringLiteral("Invalid '%1' value; expected a positive integer.").arg(QLatin1String(key));
            return false;
        }
    }
    // A port that does not fit would otherwise wrap (70000 becomes 4464). 0 stands for
    // any local port.
    if (c.contains(QStringLiteral("port"))) {
        const QJsonValue value = c.value(QStringLiteral("port"));
        if (!value.isDouble()) {
            errorText = QStringLiteral("Invalid 'port' field; expected an integer.");
            return false;
        }
        const int port = intValue(value);
        if (port < 0 || port > 65535) {
            errorText = QStringLiteral("Invalid 'port' value; expected an integer from 0 to 65535.");
            return false;
        }
    }
    errorText = QString();
    return true;
}

// Expects a document that passed validateApiCommand. Only CREATE can return false; the other
// operations succeed even when nothing matches, and the text then reports a count of 0.
bool LinkApiHelpers::handleCommand(const QJsonDocument& document, const Context& context, QString& resultText)
{
    const QString operation = document.object().value(QStringLiteral("operation")).toString();
    if (operation == "CREATE") {
        return handleCreate(document.object(), context, resultText);
    }
    // The matches are collected before anything is changed, so removing configurations does not
    // shift the model under a running index loop. Without a link manager the list is empty and the
    // pointer is not used below.
    const QList<LinkConfiguration*> configs = selectConfigs(document, context);
    int count = 0;
    if (operation == "REMOVE") {
        for (LinkConfiguration* config : configs) {
            context.linkManager->removeConfiguration(config);
            count++;
        }
        resultText = plural("Removed", count);
    } else if (operation == "CONNECT") {
        for (LinkConfiguration* config : configs) {
            // A configuration that already has a link is left alone and not counted, so the number
            // reported is that of connections started by this command.
            if (!config->link()) {
                context.linkManager->createConnectedLink(config);
                count++;
            }
        }
        resultText = plural("Connecting", count);
    } else if (operation == "DISCONNECT") {
        for (LinkConfiguration* config : configs) {
            if (LinkInterface* link = config->link()) {
                context.linkManager->disconnectLink(link);
                count++;
            }
        }
        resultText = plural("Disconnecting", count);
    }
    return true;
}

// Returns the configurations that pass every filter present in the command. An absent field does
// not restrict the choice: a command with only 'operation' selects all that are not dynamic. The
// pointers are borrowed from the model.
QList<LinkConfiguration*> LinkApiHelpers::selectConfigs(const QJsonDocument& document, const Context& context)
{
    QList<LinkConfiguration*> selected;
    QmlObjectListModel* model = configurationModel(context.linkManager);
    if (!model) {
        qCDebug(LinkApiLog) << "Error retrieving link configurations. Returning none.";
        return selected;
    }
    const QJsonObject c = document.object();
    auto has = [&c](const char* key) { return c.contains(QLatin1String(key)); };
    auto text = [&c](const char* key) { return c.value(QLatin1String(key)).toString(); };
    for (int i = 0; i < model->count(); i++) {
        auto* config = qobject_cast<LinkConfiguration*>(model->get(i));
        if (!config) {
            qCDebug(LinkApiLog) << "Error retrieving a link configuration. Skipping.";
            continue;
        }
        // Dynamic configurations are out of reach for REMOVE, CONNECT and DISCONNECT, even when
        // named exactly.
        if (config->isDynamic()) {
            continue;
        }
        if (has("type") && extractType(text("type")) != config->type()) {
            continue;
        }
        if (has("name") && text("name") != config->name()) {
            continue;
        }
        if (has("targetEndpoint")) {
            QString endpoint = text("targetEndpoint");
            if (!endpoint.contains(QLatin1Char(':'))) {
                endpoint += QStringLiteral(":80");
            }
            if (endpoint != config->targetEndpoint()) {
                continue;
            }
        }
        if (config->type() == LinkConfiguration::TypeUdp) {
            auto* udp = qobject_cast<UDPConfiguration*>(config);
            if (!udp) {
                qCDebug(LinkApiLog) << "Error retrieving a UDP link configuration. Skipping.";
                continue;
            }
            if (has("address")) {
                QString address = text("address");
                if (!address.contains(QLatin1Char(':'))) {
                    address += QLatin1Char(':') + QString::number(udp->localPort());
                }
                if (!udp->hostList().contains(address)) {
                    continue;
                }
            }
            if (has("port") && int(udp->localPort()) != intValue(c.value("port"))) {
                continue;
            }
        } else if (config->type() == LinkConfiguration::TypeTcp) {
            auto* tcp = qobject_cast<TCPConfiguration*>(config);
            if (!tcp) {
                qCDebug(LinkApiLog) << "Error retrieving a TCP link configuration. Skipping.";
                continue;
            }
            // 0 means that the command asks for no particular port, and the port comparison below
            // is then skipped.
            int port = 0;
            if (has("address")) {
                const QString address = text("address");
                if (tcp->host() != address.section(QLatin1Char(':'), 0, 0)) {
                    continue;
                }
                if (address.contains(QLatin1Char(':'))) {
                    port = address.mid(address.lastIndexOf(':') + 1).toInt();
                }
            }
            // The 'port' field takes precedence over a port in the address; the validator compares
            // the two for CREATE only.
            if (has("port")) {
                port = intValue(c.value("port"));
            }
            if (port != 0 && int(tcp->port()) != port) {
                continue;
            }
        } else if (config->type() == LinkConfiguration::TypeSerial) {
            auto* serial = qobject_cast<SerialConfiguration*>(config);
            if (!serial) {
                qCDebug(LinkApiLog) << "Error retrieving a Serial link configuration. Skipping.";
                continue;
            }
            // 'baudRate' and 'serialPort' are looked at for serial configurations only; they do
            // not rule out a configuration of another type.
            if (has("baudRate") && serial->baud() != intValue(c.value("baudRate"))) {
                continue;
            }
            if (has("serialPort") && serial->portName() != text("serialPort")) {
                continue;
            }
        }
        selected.append(config);
    }
    return selected;
}

// Creates the configuration, fills in the fields that were given and hands it back to the link
// manager at the end. Fields left out keep the values the new configuration started with.
// Everything that can refuse the command happens before the first setter.
bool LinkApiHelpers::handleCreate(const QJsonObject& c, const Context& context, QString& resultText)
{
    const QString type = c.value(QStringLiteral("type")).toString();
    const bool hasPort = c.contains(QStringLiteral("port"));
    const QString name = c.contains(QStringLiteral("name")) ? c.value(QStringLiteral("name")).toString()
                                                             : QStringLiteral("Unnamed");
    // Only a port the machine has: a command must not open any device path.
    if (type == "SERIAL" && c.contains(QStringLiteral("serialPort"))) {
        // Without the availableSerialPorts callback the list is empty, so any command that names a
        // serial port is refused. The test precedes createConfiguration so that a refusal leaves
        // no half-made configuration behind.
        const QStringList ports = context.availableSerialPorts ? context.availableSerialPorts() : QStringList();
        if (!ports.contains(c.value(QStringLiteral("serialPort")).toString())) {
            resultText = QStringLiteral("Failed to create new link: no serial port ") +
                         c.value(QStringLiteral("serialPort")).toString();
            return false;
        }
    }
    LinkConfiguration* config = context.linkManager ? context.linkManager->createConfiguration(extractType(type), name)
                                                    : nullptr;
    if (!config) {
        resultText = QStringLiteral("Failed to create new link");
        return false;
    }
    // For serial links 'autoConnect' is accepted by the validator but has no effect here.
    if (c.contains(QStringLiteral("autoConnect")) && type != "SERIAL") {
        config->setAutoConnect(c.value(QStringLiteral("autoConnect")).toBool());
    }
    if (c.contains(QStringLiteral("highLatency"))) {
        config->setHighLatency(c.value(QStringLiteral("highLatency")).toBool());
    }
    if (type == "TCP") {
        auto* tcp = qobject_cast<TCPConfiguration*>(config);
        // 0 stands for "no port given" and leaves the configuration's own port untouched.
        int port = 0;
        if (c.contains(QStringLiteral("address"))) {
            const QString address = c.value(QStringLiteral("address")).toString();
            tcp->setHost(address.section(QLatin1Char(':'), 0, 0));
            if (address.contains(QLatin1Char(':'))) {
                port = address.mid(address.lastIndexOf(':') + 1).toInt();
            }
        }
        if (hasPort) {
            port = intValue(c.value(QStringLiteral("port")));
        }
        if (port != 0) {
            // The cast cannot cut the value: the validator keeps 'port' within 0 to 65535, and the
            // address pattern does the same for its port.
            tcp->setPort(quint16(port));
        }
        if (c.contains(QStringLiteral("targetEndpoint"))) {
            tcp->setTargetEndpoint(c.value(QStringLiteral("targetEndpoint")).toString());
        }
        resultText = QStringLiteral("Created TCP link: %1 on %2:%3").arg(name, tcp->host()).arg(tcp->port());
    } else if (type == "UDP") {
        auto* udp = qobject_cast<UDPConfiguration*>(config);
        // Unlike for TCP, 0 is passed on, since it asks for any local port.
        if (hasPort) {
            udp->setLocalPort(quint16(intValue(c.value(QStringLiteral("port")))));
        }
        if (c.contains(QStringLiteral("address"))) {
            udp->addHost(c.value(QStringLiteral("address")).toString());
        }
        if (c.contains(QStringLiteral("targetEndpoint"))) {
            udp->setTargetEndpoint(c.value(QStringLiteral("targetEndpoint")).toString());
        }
        resultText = QStringLiteral("Created UDP link: %1 on port %2").arg(name).arg(udp->localPort());
    } else if (type == "SERIAL") {
        auto* serial = qobject_cast<SerialConfiguration*>(config);
        if (c.contains(QStringLiteral("baudRate"))) {
            serial->setBaud(intValue(c.value(QStringLiteral("baudRate"))));
        }
        if (c.contains(QStringLiteral("serialPort"))) {
            serial->setPortName(c.value(QStringLiteral("serialPort")).toString());
        }
        resultText = QStringLiteral("Created Serial link: %1 on %2 at %3").arg(name, serial->portName()).arg(serial->baud());
    }
    // Has to come last, so that the link manager receives the configuration with all its fields
    // set. The pointer is not null here, as config could not have been created without it.
    context.linkManager->endCreateConfiguration(config);
    return true;
}

// Sends one packet for the active vehicle and then one per configuration, all to the given address
// and port. Dynamic configurations are reported too, although selectConfigs leaves them out.
void LinkApiHelpers::broadcastStatus(const QString& address, int port, const Context& context)
{
    if (!context.linkManager || !context.udpApi) {
        return;
    }
    int id = 0;
    QString name;
    // The callback is optional. id and name are used only if it returns true; otherwise the packet
    // carries a null id and an empty name, so a receiver can tell "no vehicle" from a vehicle with
    // id 0.
    const bool haveVehicle = context.activeVehicle && context.activeVehicle(&id, &name);
    const QJsonObject vehicle{ { "messageType", "Active Vehicle Status" },
                               { "vehicleId", haveVehicle ? QJsonValue(id) : QJsonValue(QJsonValue::Null) },
                               { "vehicleName", haveVehicle ? name : QString() } };
    context.udpApi->sendData(QJsonDocument(vehicle).toJson(QJsonDocument::Indented), address, port, BROADCAST_INTERFACES);

    QmlObjectListModel* model = configurationModel(context.linkManager);
    if (!model) {
        qCDebug(LinkApiLog) << "Error retrieving link configurations. Skipping broadcast.";
        return;
    }
    const int count = model->count();
    for (int i = 0; i < count; i++) {
        auto* config = qobject_cast<LinkConfiguration*>(model->get(i));
        if (!config) {
            qCDebug(LinkApiLog) << "Error retrieving a link configuration. Skipping.";
            continue;
        }
        // index is the position in the model and count the model's size. An entry that was skipped
        // leaves a gap: with three entries and an unusable second one, indexes 0 and 2 are sent,
        // both with count 3.
        QJsonObject status{ { "messageType", "Comm Link Status" }, { "index", i }, { "count", count },
                            { "name", config->name() } };
        LinkInterface* link = config->link();
        // Without a link object the state is DISCONNECTED; with one, active() decides between
        // ACTIVE and CONNECTED.
        status.insert("status", !link ? "DISCONNECTED" : (link->active() ? "ACTIVE" : "CONNECTED"));
        // Configurations of other types, such as Bluetooth or log replay, go out without 'type'
        // and address fields.
        if (auto* udp = qobject_cast<UDPConfiguration*>(config)) {
            status.insert("type", "UDP");
            status.insert("address", udp->hostList().join(QStringLiteral(", ")));
            status.insert("port", int(udp->localPort()));
        } else if (auto* tcp = qobject_cast<TCPConfiguration*>(config)) {
            status.insert("type", "TCP");
            status.insert("address", tcp->host());
            status.insert("port", int(tcp->port()));
        } else if (auto* serial = qobject_cast<SerialConfiguration*>(config)) {
            status.insert("type", "SERIAL");
            status.insert("baudRate", serial->baud());
            status.insert("serialPort", serial->portName());
        }
        context.udpApi->sendData(QJsonDocument(status).toJson(QJsonDocument::Indented), address, port,
                                 BROADCAST_INTERFACES);
    }
}

// The path contains the application name, so that name must be set before the first call and stay
// the same for writer and readers to meet at one file.
QString LinkApiHelpers::tokenFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')
           + QCoreApplication::applicationName() + QStringLiteral("-link-api.token");
}

QByteArray LinkApiHelpers::createTokenFile(const QString& path, QString* error)
{
    quint32 words[4];
    // Draws from the operating system's generator, not from a seeded sequence. Four 32-bit words
    // are 16 bytes, which toHex() writes as 32 characters.
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // NewOnly below fails if the file exists, so one left from an earlier run has to go first. Its
    // token is replaced by the new one.
    QFile::remove(path);
    QFile file(path);
    // Created for this user alone before the token goes in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(token + '\n') != token.size() + 1 || !file.flush()) {
        // Reached when any of the steps failed; they run in order and stop at the first failure.
        // The error text is taken before close() and remove(), which can change it.
        if (error) {
            *error = file.errorString();
        }
        file.close();
        // Removes a file that may hold only part of a token. The empty result must be tested by
        // the caller: an empty token in the Context means that none is asked for.
        file.remove();
        return QByteArray();
    }
    // The returned token lacks the line end that the file has. A reader must strip it, because
    // tokenMatches compares lengths first and 33 characters never equal 32.
    return token;
}

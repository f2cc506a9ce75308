// The TAK bridge service's pipeline pair: the document sent on Apply, the reading of
// the service's configuration into the settings, the comparison of the service's
// echo, and the station's own address on the service's network.

#include "TAKBridgeRESTInterface.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

#include "CursorOnTargetSettings.h"
#include "SettingsManager.h"
#include "TAKBridgeServiceSettings.h"

namespace {

// Both ids are written into the update document and looked for again in the service's answer,
// where a pipeline with any other id is skipped. Writer and reader therefore have to share these
// constants.
const char* const kForwardId = "SKLNetwork";
const char* const kReturnId = "SKLNetworkReturn";

// The reading side compares with exactly "UDP", so these spellings matter: any other text, an
// empty one included, is read back as TCP.
QString transport(bool udp)
{
    return udp ? QStringLiteral("UDP") : QStringLiteral("TCP");
}

QJsonObject pipeline(const char* id, const QJsonObject& network, const char* sourceLanguage, const char* destinationLanguage)
{
    return QJsonObject{
        { "enabled", true },
        { "id", QString::fromLatin1(id) },
        { "pair_id", QString::fromLatin1(TAKBridgeRESTInterface::kPipelinePairId) },
        { "network", network },
        { "translation",
          QJsonObject{ { "source_lang", QString::fromLatin1(sourceLanguage) }, { "dest_lang", QString::fromLatin1(destinationLanguage) } } },
    };
}

quint32 ipv4(const QString& text)
{
    bool ok = false;
    const quint32 value = QHostAddress(text).toIPv4Address(&ok);
    return ok ? value : 0;
}

} // namespace

// With multicast the return data goes to the same group address the station sends its CoT data to,
// and hostAddress is not used.
QString TAKBridgeRESTInterface::_getGCSSideIncomingIP(bool multicast, const QString& hostAddress, const QString& cotDestination)
{
    return multicast ? cotDestination : hostAddress;
}

// Builds the compact JSON for both directions from the current settings. The forward pipeline
// takes the station's CoT output to the remote client; the return pipeline takes remote data
// either to the station or to a separate TAK end point, depending on sendRemoteDataBackToGCS. The
// member names must match those PipelineConfig::set reads, since the service's configuration is
// read back through it.
QByteArray TAKBridgeRESTInterface::_getFormatedUpdatePipelinePairCommand()
{
    CursorOnTargetSettings* cot = _settings->cursorOnTargetSettings();
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    const QString cotDestination = cot->cursorOnTargetDestinationAddress()->rawValue().toString();
    const bool multicast = cot->isDestinationMulticastIP();
    const QString password = tak->remotePassword()->rawValue().toString();

    QJsonObject forward;
    forward.insert("source_ip_address", cotDestination);
    forward.insert("source_port", cot->cursorOnTargetDestinationPort()->rawValue().toInt());
    forward.insert("source_tcpip_transport", transport(cot->cursorOnTargetSendUDP()->rawValue().toBool()));
    // The source end is fixed as a server whatever the settings say, since the station is the side
    // that sends to this address.
    forward.insert("source_server", true);
    forward.insert("dest_ip_address", tak->remoteClientAddress()->rawValue().toString());
    forward.insert("dest_port", tak->remoteTXClientPort()->rawValue().toInt());
    forward.insert("dest_tcpip_transport", transport(tak->remoteSendUDP()->rawValue().toBool()));
    forward.insert("dest_server", tak->remoteOutgoingIsServer()->rawValue().toBool());
    forward.insert("crypto", QJsonObject{ { "password", password } });

    QJsonObject back;
    back.insert("source_ip_address", tak->remoteToServiceAddress()->rawValue().toString());
    back.insert("source_port", tak->remoteRXClientPort()->rawValue().toInt());
    back.insert("source_tcpip_transport", transport(tak->remoteReceiveUDP()->rawValue().toBool()));
    back.insert("source_server", tak->remoteIncomingIsServer()->rawValue().toBool());
    if (tak->sendRemoteDataBackToGCS()->rawValue().toBool()) {
        // _getGCSSideIncomingIP ignores the host address for multicast, so an empty string is
        // passed then and the walk over the network interfaces is saved.
        back.insert("dest_ip_address", _getGCSSideIncomingIP(multicast, multicast ? QString() : _getHostIPinSameNetworkAsService(), cotDestination));
        back.insert("dest_port", cot->cursorOnTargetIncomingPort()->rawValue().toInt());
        back.insert("dest_tcpip_transport", transport(cot->cursorOnTargetReceiveUDP()->rawValue().toBool()));
        // _isSKLReceivingCoTDataFromService depends on this false: it takes a return pipeline
        // whose destination is a server as one that does not lead to the station.
        back.insert("dest_server", false);
    } else {
        back.insert("dest_ip_address", tak->serviceToTAKAddress()->rawValue().toString());
        back.insert("dest_port", tak->serviceToTAKPort()->rawValue().toInt());
        back.insert("dest_tcpip_transport", transport(tak->serviceToTAKSendUDP()->rawValue().toBool()));
        back.insert("dest_server", tak->serviceToTAKIsServer()->rawValue().toBool());
    }
    // Both pipelines carry the same password, and _updateRemoteSideSettings takes it back from the
    // return pipeline alone.
    back.insert("crypto", QJsonObject{ { "password", password } });

    // Each pipeline sits in an object of its own under the key "pipeline", the same nesting that
    // _updateSettingsFromService unwraps.
    const QJsonArray pipelines{ QJsonObject{ { "pipeline", pipeline(kForwardId, forward, "CoT", "Custom") } },
                                QJsonObject{ { "pipeline", pipeline(kReturnId, back, "Custom", "CoT") } } };
    return QString::fromUtf8(QJsonDocument(QJsonObject{ { "pipelines", pipelines } }).toJson(QJsonDocument::Compact)).toLocal8Bit();
}

// Returns true once the body is a JSON object with a "pipelines" member, even if no setting was
// changed; false means the body could not be used at all. The two cached configurations are filled
// first and copied to the settings afterwards.
bool TAKBridgeRESTInterface::_updateSettingsFromService(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QLatin1String("pipelines"))) {
        return false;
    }
    int count = 0;
    for (const QJsonValue& element : root.value(QLatin1String("pipelines")).toArray()) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject pipeline = element.toObject().value(QLatin1String("pipeline")).toObject();
        const QString id = pipeline.value(QLatin1String("id")).toString();
        const QJsonObject network = pipeline.value(QLatin1String("network")).toObject();
        if (id == QLatin1String(kForwardId)) {
            _serviceToRemote.set(network);
            count++;
        } else if (id == QLatin1String(kReturnId)) {
            _remoteToService.set(network);
            count++;
        }
    }
    // The settings are written only after two recognised pipelines were counted. An answer with
    // just one of them replaces that cached configuration but leaves the settings alone.
    if (count == 2) {
        _updateServiceToRemoteSettings();
        _updateRemoteSideSettings();
    }
    return true;
}

// Only the destination end is copied. The source end describes the station's own CoT output, which
// the update document takes from the CoT settings.
void TAKBridgeRESTInterface::_updateServiceToRemoteSettings()
{
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    tak->remoteClientAddress()->setRawValue(_serviceToRemote.destinationAddress);
    tak->remoteTXClientPort()->setRawValue(_serviceToRemote.destinationPort);
    tak->remoteOutgoingIsServer()->setRawValue(_serviceToRemote.destinationIsServer);
    tak->remoteSendUDP()->setRawValue(_serviceToRemote.destinationTransport == QLatin1String("UDP"));
}

void TAKBridgeRESTInterface::_updateRemoteSideSettings()
{
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    tak->remoteToServiceAddress()->setRawValue(_remoteToService.sourceAddress);
    tak->remoteRXClientPort()->setRawValue(_remoteToService.sourcePort);
    tak->remoteReceiveUDP()->setRawValue(_remoteToService.sourceTransport == QLatin1String("UDP"));
    tak->remoteIncomingIsServer()->setRawValue(_remoteToService.sourceIsServer);
    // The service's document has no member for this choice, so it is worked out from where the
    // return pipeline ends. It reads the cached _remoteToService, which must be filled by now.
    tak->sendRemoteDataBackToGCS()->setRawValue(_isSKLReceivingCoTDataFromService());
    tak->serviceToTAKAddress()->setRawValue(_remoteToService.destinationAddress);
    tak->serviceToTAKPort()->setRawValue(_remoteToService.destinationPort);
    tak->serviceToTAKSendUDP()->setRawValue(_remoteToService.destinationTransport == QLatin1String("UDP"));
    tak->serviceToTAKIsServer()->setRawValue(_remoteToService.destinationIsServer);
    // An answer that leaves the password out leaves the stored one as it is.
    if (_remoteToService.passwordGiven) {
        tak->remotePassword()->setRawValue(_remoteToService.password);
    }
}

// Decides whether the return pipeline ends at this station. A server destination rules it out;
// otherwise one match is enough: the CoT multicast group, loopback on both sides, or the station's
// address on the service's network.
bool TAKBridgeRESTInterface::_isSKLReceivingCoTDataFromService() const
{
    if (_remoteToService.destinationIsServer) {
        return false;
    }
    CursorOnTargetSettings* cot = _settings->cursorOnTargetSettings();
    bool result = false;
    if (cot->isDestinationMulticastIP()) {
        result = _remoteToService.destinationAddress == cot->cursorOnTargetDestinationAddress()->rawValue().toString();
    }
    if (_settings->takBridgeSettings()->restConfigurationAddress()->rawValue().toString() == QLatin1String("127.0.0.1")
        && _remoteToService.destinationAddress == QLatin1String("127.0.0.1")) {
        result = true;
    }
    if (_remoteToService.destinationAddress == _getHostIPinSameNetworkAsService()) {
        result = true;
    }
    return result;
}

// Returns the first address, in the order the system lists the interfaces, that shares a network
// with the reference address. Interfaces that are down are passed over, as their addresses cannot
// be reached.
QString TAKBridgeRESTInterface::_getHostIPinSameNetworkAsService() const
{
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    QString reference = tak->restConfigurationAddress()->rawValue().toString();
    if (reference == QLatin1String("127.0.0.1")) {
        // A service on this machine would only lead to the loopback interface, so the address
        // facing the remote client is looked for instead.
        reference = tak->remoteClientAddress()->rawValue().toString();
    }
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)) {
            continue;
        }
        qCDebug(TAKBridgeRESTInterfaceLog) << "Interface Name:" << interface.humanReadableName();
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QString address = entry.ip().toString();
            if (_areOnSameNetwork(reference, address)) {
                return address;
            }
        }
    }
    // Without a match the reference itself is returned, so the result need not be an address of
    // this machine.
    return reference;
}

bool TAKBridgeRESTInterface::_areOnSameNetwork(const QString& a, const QString& b) const
{
    // The network is taken as the first three octets, whatever netmask the interface has:
    // addresses that differ only in a last octet of 20 and 200 match, while a third octet of 1
    // against 2 does not.
    constexpr quint32 kMask = 0xFFFFFF00u;
    return (ipv4(a) & kMask) == (ipv4(b) & kMask);
}

// Compares parsed objects instead of text, so white space and the order of members do not matter,
// while the order of array elements does. An empty reply is a parse error and counts as no match.
bool TAKBridgeRESTInterface::_compareJsonStringsAsObjects(const QString& sent, const QString& reply)
{
    QJsonParseError error{};
    const QJsonDocument sentDocument = QJsonDocument::fromJson(sent.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(TAKBridgeRESTInterfaceLog) << "Error parsing JSON string:" << error.errorString();
        return false;
    }
    const QJsonDocument replyDocument = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(TAKBridgeRESTInterfaceLog) << "Error parsing JSON string:" << error.errorString();
        return false;
    }
    const bool matches = sentDocument.object() == replyDocument.object();
    qCDebug(TAKBridgeRESTInterfaceLog) << "json input/ouput matches = " << (matches ? "true" : "false");
    return matches;
}

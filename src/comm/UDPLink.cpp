#include "UDPLink.h"

#include "LinkHost.h"

#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <cstdio>

namespace {
constexpr int kReceiveBatchBytes = 10 * 1024;
constexpr int kSendBufferBytes = 256 * 1024;
constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;
}

bool contains_target(const QList<UDPCLient*>& list, const QHostAddress& address, quint16 port)
{
    for (const UDPCLient* target : list) {
        if (target->address == address && target->port == port) {
            return true;
        }
    }
    return false;
}

QString get_ip_address(const QString& host)
{
    const QByteArray utf8 = host.toUtf8();
    int a, b, c, d;
    if (std::sscanf(utf8.constData(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        return host;
    }
    if (host == QLatin1String("::1")) {
        return host;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError) {
        return QString();
    }
    for (const QHostAddress& address : info.addresses()) {
        const QString text = address.toString();
        if (!text.contains(QLatin1Char(':'))) {
            return text;
        }
    }
    return QString();
}

// ---------------------------------------------------------------------------
// UDPConfiguration

UDPConfiguration::UDPConfiguration(const QString& name)
    : LinkConfiguration(name)
{
    _localPort = static_cast<quint16>(linkHost()->udpListenPort());
    const QString targetHostIP = linkHost()->udpTargetHostIP();
    if (!targetHostIP.isEmpty()) {
        addHost(targetHostIP, static_cast<quint16>(linkHost()->udpTargetHostPort()));
    }
    _publishTargets();
}

UDPConfiguration::UDPConfiguration(UDPConfiguration* source)
    : LinkConfiguration(source)
{
    _localPort = 0;
    _copyFrom(source);
    _publishTargets();
}

UDPConfiguration::~UDPConfiguration()
{
    _clearTargetHosts();
}

UDPConfiguration::TargetSnapshot UDPConfiguration::targetHostsSnapshot() const
{
    QMutexLocker locker(&_snapshotMutex);
    return _snapshot;
}

void UDPConfiguration::_publishTargets()
{
    auto targets = std::make_shared<QVector<UDPCLient>>();
    targets->reserve(_targetHosts.count());
    for (const UDPCLient* target : _targetHosts) {
        targets->append(*target);
    }
    QMutexLocker locker(&_snapshotMutex);
    _snapshot = std::move(targets);
}

void UDPConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    _copyFrom(source);
}

void UDPConfiguration::_copyFrom(LinkConfiguration* source)
{
    auto* udpSource = qobject_cast<UDPConfiguration*>(source);
    if (!udpSource) {
        qWarning() << "Internal error";
        return;
    }
    _localPort = udpSource->localPort();
    _clearTargetHosts();
    for (const UDPCLient* target : udpSource->_targetHosts) {
        if (!contains_target(_targetHosts, target->address, target->port)) {
            _targetHosts.append(new UDPCLient(target));
        }
    }
    _updateHostList();
}

void UDPConfiguration::_clearTargetHosts()
{
    const QList<UDPCLient*> old = _targetHosts;
    _targetHosts.clear();
    _publishTargets();
    qDeleteAll(old);
}

void UDPConfiguration::addHost(const QString host)
{
    if (host.contains(QLatin1Char(':'))) {
        const QStringList parts = host.split(QLatin1Char(':'));
        addHost(parts.first(), static_cast<quint16>(parts.last().toUInt()));
    } else {
        addHost(host, _localPort);
    }
}

void UDPConfiguration::addHost(const QString& host, quint16 port)
{
    const QString ipAdd = get_ip_address(host);
    if (ipAdd.isEmpty()) {
        qWarning() << "UDP:" << "Could not resolve host:" << host << "port:" << port;
        return;
    }
    const QHostAddress address(ipAdd);
    if (!contains_target(_targetHosts, address, port)) {
        _targetHosts.append(new UDPCLient(address, port));
        _updateHostList();
    }
}

void UDPConfiguration::removeHost(const QString host)
{
    if (host.contains(QLatin1Char(':'))) {
        const QStringList parts = host.split(QLatin1Char(':'));
        const QHostAddress address(get_ip_address(parts.first()));
        const quint16 port = static_cast<quint16>(parts.last().toUInt());
        for (int i = 0; i < _targetHosts.count(); i++) {
            UDPCLient* target = _targetHosts.at(i);
            if (target->address == address && target->port == port) {
                _targetHosts.removeAt(i);
                // Readers on the link's thread hold snapshots, never this record.
                _updateHostList();
                delete target;
                return;
            }
        }
    }
    qWarning() << "UDP:" << "Could not remove unknown host:" << host;
    _updateHostList();
}

void UDPConfiguration::_updateHostList()
{
    _publishTargets();
    _hostList.clear();
    for (const UDPCLient* target : _targetHosts) {
        _hostList << target->address.toString() + QLatin1Char(':') + QString::number(target->port);
    }
    emit hostListChanged();
}

void UDPConfiguration::updateSettings()
{
    if (_link) {
        auto* ulink = qobject_cast<UDPLink*>(_link);
        if (ulink) {
            ulink->_restartConnection();
        }
    }
}

void UDPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<int>(_localPort));
    settings.setValue(QStringLiteral("hostCount"), _targetHosts.count());
    for (int i = 0; i < _targetHosts.count(); i++) {
        const UDPCLient* target = _targetHosts.at(i);
        settings.setValue(QStringLiteral("host%1").arg(i), target->address.toString());
        settings.setValue(QStringLiteral("port%1").arg(i), static_cast<int>(target->port));
    }
    if (!targetEndpoint().isEmpty()) {
        settings.setValue(QStringLiteral("targetEndpoint"), targetEndpoint());
    }
    settings.endGroup();
}

void UDPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    _clearTargetHosts();
    settings.beginGroup(root);
    _localPort = static_cast<quint16>(settings.value(QStringLiteral("port"), static_cast<quint16>(linkHost()->udpListenPort())).toUInt());
    const int hostCount = settings.value(QStringLiteral("hostCount"), 0).toInt();
    for (int i = 0; i < hostCount; i++) {
        const QString hkey = QStringLiteral("host%1").arg(i);
        const QString pkey = QStringLiteral("port%1").arg(i);
        if (settings.contains(hkey) && settings.contains(pkey)) {
            addHost(settings.value(hkey).toString(), static_cast<quint16>(settings.value(pkey).toUInt()));
        }
    }
    const QString endpoint = settings.value(QStringLiteral("targetEndpoint"), QString()).toString();
    if (!endpoint.isEmpty()) {
        setTargetEndpoint(endpoint);
        updateSettings();
    }
    settings.endGroup();
    _updateHostList();
}

// ---------------------------------------------------------------------------
// UDPLink

UDPLink::UDPLink(QSharedPointer<LinkConfiguration>& config)
    : LinkInterface(config)
    , _udpConfig(qobject_cast<UDPConfiguration*>(config.data()))
    , _localAddresses(QNetworkInterface::allAddresses())
{
    if (!_udpConfig) {
        qWarning() << "Internal error";
    }
    moveToThread(this);
}

UDPLink::~UDPLink()
{
    _running = false;
    quit();
    wait();
    // The thread has ended: the learned targets are no longer read by anyone.
    qDeleteAll(_sessionTargets);
    _sessionTargets.clear();
}

QString UDPLink::getName() const
{
    return _config->name();
}

bool UDPLink::_connect()
{
    if (isRunning() || _running) {
        _running = false;
        quit();
        wait();
    }
    _running = true;
    start(NormalPriority);
    return true;
}

void UDPLink::_disconnect()
{
    _running = false;
    quit();
    if (QThread::currentThread() != this) {
        wait();
    }
    if (_socket) {
        _socket->deleteLater();
        _socket = nullptr;
        emit disconnected();
    }
    _connectState = false;
}

void UDPLink::run()
{
    if (_hardwareConnect()) {
        exec();
    }
    if (_socket) {
        _deregisterZeroconf();
        _socket->close();
    }
}

void UDPLink::_restartConnection()
{
    if (isConnected()) {
        _disconnect();
        _connect();
    }
}

bool UDPLink::_hardwareConnect()
{
    if (_socket) {
        delete _socket;
        _socket = nullptr;
    }
    _socket = new QUdpSocket(this);
    _socket->setProxy(QNetworkProxy::NoProxy);

    const quint16 localPort = _udpConfig ? _udpConfig->localPort() : 0;
    _connectState = _socket->bind(QHostAddress::AnyIPv4, localPort,
                                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (_connectState) {
        _socket->joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.1")));
        _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
        const bool forwarding = _udpConfig && _udpConfig->isForwarding();
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, forwarding ? 0 : kReceiveBufferBytes);
        _registerZeroconf(localPort, "_orvane._udp");
        QObject::connect(_socket, &QUdpSocket::readyRead, this, &UDPLink::_readBytes);
        emit connected();
    } else {
        emit communicationError(tr("UDP Link Error"), tr("Error binding UDP port: %1").arg(_socket->errorString()));
    }
    return _connectState;
}

bool UDPLink::_isIpLocal(const QHostAddress& address) const
{
    for (const QHostAddress& local : _localAddresses) {
        if (local == address) {
            return true;
        }
    }
    return false;
}

void UDPLink::_readBytes()
{
    if (!_socket) {
        return;
    }
    QByteArray databuffer;
    while (true) {
        const qint64 size = _socket->pendingDatagramSize();
        if (size <= 0) {
            _socket->readDatagram(nullptr, 0);
            qWarning() << "Invalid pending datagram size: Discarding datagram";
        } else {
            QHostAddress sender;
            quint16 senderPort = 0;
            const int oldSize = databuffer.size();
            databuffer.resize(oldSize + static_cast<int>(size));
            const qint64 read = _socket->readDatagram(databuffer.data() + oldSize, size, &sender, &senderPort);
            if (read <= 0) {
                databuffer.resize(oldSize);
                qWarning() << "Read datagram failed or zero: " << read;
            } else {
                databuffer.resize(oldSize + static_cast<int>(read));
                if (databuffer.size() > kReceiveBatchBytes) {
                    emit bytesReceived(this, databuffer);
                    databuffer.clear();
                }

                const QHostAddress asender = _isIpLocal(sender) ? QHostAddress(QStringLiteral("127.0.0.1")) : sender;
                if (!contains_target(_sessionTargets, asender, senderPort)) {
                    _sessionTargets.append(new UDPCLient(asender, senderPort));
                    const QString configEndpoint = _config->targetEndpoint();
                    if (!configEndpoint.isNull()) {
                        setTargetEndpoint(configEndpoint);
                    } else {
                        setTargetEndpoint(asender.toString());
                    }
                }
            }
        }
        if (!_socket->hasPendingDatagrams()) {
            if (!databuffer.isEmpty()) {
                emit bytesReceived(this, databuffer);
            }
            break;
        }
    }
}

void UDPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    emit bytesSent(this, data);

    if (_udpConfig) {
        const UDPConfiguration::TargetSnapshot targets = _udpConfig->targetHostsSnapshot();
        if (targets) {
            for (const UDPCLient& target : *targets) {
                if (!contains_target(_sessionTargets, target.address, target.port)) {
                    _writeDataGram(data, &target);
                }
            }
        }
    }
    for (const UDPCLient* target : _sessionTargets) {
        _writeDataGram(data, target);
    }
}

void UDPLink::_writeDataGram(const QByteArray& data, const UDPCLient* target)
{
    if (!target) {
        qWarning() << "No target when sending datagram";
        return;
    }
    if (_socket->writeDatagram(data, target->address, target->port) < 0) {
        qWarning() << "Error writing to" << target->address << target->port;
    }
}

void UDPLink::_registerZeroconf(quint16 /*port*/, const std::string& /*regType*/)
{
    // The station announces no zeroconf service.
}

void UDPLink::_deregisterZeroconf()
{
}

#include "UDPLink.h"

#include "LinkHost.h"
#include "UDPLinkBuffers.h"

#include "MAVLinkLib.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
constexpr int kReceiveBatchBytes = 10 * 1024;
// Received bytes waiting for the main thread at most: a sender faster than the main
// thread loses what does not fit (as the socket's own buffer would), and one hand-over
// never keeps the main thread long.
constexpr int kMaxInboxBytes = 256 * 1024;
// A vehicle's own sender may fill more: a file transfer bursts far past what strangers
// may leave waiting. The main thread still takes at most kMaxInboxBytes in one turn.
constexpr int kMaxKeptInboxBytes = 16 * kMaxInboxBytes;
constexpr int kSendBufferBytes = UDPLinkBuffers::kSendBytes;
constexpr int kReceiveBufferBytes = UDPLinkBuffers::kReceiveBytes;
// Datagrams taken from the socket per system call, each into a slot of the largest
// size a UDP datagram can have. Only the pages that datagrams fill are ever touched.
constexpr int kBatchDatagrams = 16;
constexpr int kDatagramSlotBytes = 65536;
// Failed reads in a row that one read of the pending datagrams passes over.
constexpr int kMaxReadFailures = 4;
// How long the first datagram of a batch waits for others before they are read, on a
// busy link: one that took at least kBusyDatagrams in the current or the last window
// of kBusyWindowMsecs (5,000 datagrams a second). A quieter link is read at once, so
// the answer to a request (a mission item, a parameter) never waits for a batch.
// Each batch costs this thread a few wake-ups (the socket's read notification is
// switched off and on again, which wakes the event loop) and the main thread one
// hand-over: at 10,000 datagrams a second a wait of 4 ms makes that 250 batches a
// second instead of 1,000, and telemetry on such a link is shown at most 4 ms later.
constexpr int kReadDelayMsecs = 4;
constexpr int kBusyWindowMsecs = 10;
constexpr int kBusyDatagrams = 50;
// A busy link that wrote within this time is in a request/answer exchange (a mission
// or parameter transfer, whose own answers can make it look busy): the peer sends its
// next datagram only once it has the answer to ours, so waiting to batch gains nothing.
constexpr qint64 kAnswerWindowNsecs = 2 * 1000 * 1000;

// Whether a datagram holds at least one whole MAVLink frame with a good checksum,
// judged on the datagram alone: a parser state of its own, not the link's channel.
bool holdsMavlinkFrame(const char* data, int size)
{
    mavlink_channel_state_t state;
    memset(&state, 0, sizeof(state));
    mavlink_message_t message;
    for (int i = 0; i < size; i++) {
        if (_mav_parse_byte(&state, static_cast<uint8_t>(data[i]), &message, nullptr)) {
            return true;
        }
    }
    return false;
}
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
    // Ports and counts come from a file the user may edit: a port that is not a
    // number up to 65535 is refused (not cut to 16 bits), a huge host count is
    // clamped. A local port 0 (any free port) is the link's own choice; a target
    // needs a real port.
    auto readPort = [&settings](const QString& key, quint16& port, uint lowest) {
        bool ok = false;
        const uint value = settings.value(key).toUInt(&ok);
        if (!ok || value < lowest || value > 65535) {
            qWarning() << "UDP link settings:" << key << "is not a port:" << settings.value(key).toString();
            return false;
        }
        port = static_cast<quint16>(value);
        return true;
    };
    _localPort = static_cast<quint16>(linkHost()->udpListenPort());
    if (settings.contains(QStringLiteral("port"))) {
        quint16 port = 0;
        if (readPort(QStringLiteral("port"), port, 0)) {
            _localPort = port;
        }
    }
    int hostCount = settings.value(QStringLiteral("hostCount"), 0).toInt();
    if (hostCount > kMaxSavedTargetHosts) {
        qWarning() << "UDP link settings: host count" << hostCount << "is more than" << kMaxSavedTargetHosts << "- only that many are loaded";
        hostCount = kMaxSavedTargetHosts;
    }
    for (int i = 0; i < hostCount; i++) {
        const QString hkey = QStringLiteral("host%1").arg(i);
        const QString pkey = QStringLiteral("port%1").arg(i);
        quint16 port = 0;
        if (settings.contains(hkey) && settings.contains(pkey) && readPort(pkey, port, 1)) {
            addHost(settings.value(hkey).toString(), port);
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
    // Received bytes are handed to the receive path on the main thread.
    _mainThreadContext.reset(new QObject);
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() != QThread::currentThread()) {
        _mainThreadContext->moveToThread(QCoreApplication::instance()->thread());
    }
    _clock.start();
    moveToThread(this);
}

UDPLink::~UDPLink()
{
    _running = false;
    quit();
    wait();
    // The thread has ended: the learned targets are no longer read by anyone.
    _sessionTargets.clear();
    _sessionTargetCount = 0;
}

void UDPLink::keepReplyTarget(quint64 source)
{
    QMutexLocker locker(&_keptSourcesMutex);
    _keptSources[source]++;
}

void UDPLink::releaseReplyTarget(quint64 source)
{
    QMutexLocker locker(&_keptSourcesMutex);
    auto it = _keptSources.find(source);
    if (it != _keptSources.end() && --it.value() <= 0) {
        _keptSources.erase(it);
    }
}

void UDPLink::setSystemSenders(uint8_t systemId, const quint64* sources, int count)
{
    count = qBound(0, count, kMaxSystemSenders);
    QMutexLocker locker(&_systemSendersMutex);
    auto it = _systemSenders.find(systemId);
    if (count == 0) {
        if (it != _systemSenders.end()) {
            _systemSenders.erase(it);
        }
        return;
    }
    if (it == _systemSenders.end()) {
        it = _systemSenders.insert(systemId, SystemSenders());
    } else if (it->size() == count && std::equal(it->constBegin(), it->constEnd(), sources)) {
        return;     // the usual case: every message of the vehicle names the same senders
    }
    it->clear();
    it->append(sources, count);
}

uint8_t UDPLink::addressedSystem(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int size = data.size();
    int header = 0;
    uint32_t messageId = 0;
    int frameSize = 0;
    if (size >= MAVLINK_CORE_HEADER_LEN + 1 + MAVLINK_NUM_CHECKSUM_BYTES && bytes[0] == MAVLINK_STX) {
        header = MAVLINK_CORE_HEADER_LEN + 1;
        messageId = bytes[7] | (uint32_t(bytes[8]) << 8) | (uint32_t(bytes[9]) << 16);
        const bool signedFrame = (bytes[2] & MAVLINK_IFLAG_SIGNED) != 0;
        frameSize = header + bytes[1] + MAVLINK_NUM_CHECKSUM_BYTES + (signedFrame ? MAVLINK_SIGNATURE_BLOCK_LEN : 0);
    } else if (size >= MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1 + MAVLINK_NUM_CHECKSUM_BYTES && bytes[0] == MAVLINK_STX_MAVLINK1) {
        header = MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1;
        messageId = bytes[5];
        frameSize = header + bytes[1] + MAVLINK_NUM_CHECKSUM_BYTES;
    } else {
        return 0;
    }
    if (frameSize != size) {
        return 0;
    }
    // A MAVLink 2 payload drops its trailing zeros: a target beyond it is 0.
    const int payload = bytes[1];
    if (messageId == MAVLINK_MSG_ID_MANUAL_CONTROL) {
        // Its target system has a field of another name, which the message table does not mark.
        constexpr int offset = offsetof(mavlink_manual_control_t, target);
        return offset < payload ? bytes[header + offset] : 0;
    }
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(messageId);
    if (!entry || !(entry->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM)) {
        return 0;
    }
    return entry->target_system_ofs < payload ? bytes[header + entry->target_system_ofs] : 0;
}

quint64 UDPLink::sourceKey(quint32 ipv4, quint16 port)
{
    // Bit 48 set: never 0, which stands for "one peer".
    return (quint64(1) << 48) | (quint64(ipv4) << 16) | port;
}

QString UDPLink::sourceHost(quint64 source)
{
    if ((source >> 48) != 1) {
        return QString();
    }
    return QHostAddress(static_cast<quint32>(source >> 16)).toString();
}

quint16 UDPLink::sourcePort(quint64 source)
{
    return (source >> 48) == 1 ? static_cast<quint16>(source & 0xFFFF) : 0;
}

int UDPLink::sessionTargetCount() const
{
    return _sessionTargetCount;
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
        // On the link's own thread (the link manager's queued call) the socket may still
        // signal datagrams in this turn of the event loop: it goes quiet first, so nothing
        // reaches a link that has let it go.
        if (_readNotifier) {
            QObject::disconnect(_readNotifier, nullptr, nullptr, nullptr);
            _readNotifier = nullptr;
        }
        _socket->deleteLater();
        _socket = nullptr;
        _readTimer = nullptr;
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
        _readTimer = nullptr;
        _readNotifier = nullptr;
    }
    _socket = new QUdpSocket(this);
    _socket->setProxy(QNetworkProxy::NoProxy);

    const quint16 localPort = _udpConfig ? _udpConfig->localPort() : 0;
    // The port is not shared: with address sharing another program, or another user of
    // this machine, could bind the same port and take the vehicle's datagrams.
    _connectState = _socket->bind(QHostAddress::AnyIPv4, localPort, QAbstractSocket::DontShareAddress);
    if (_connectState) {
        _socket->joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.1")));
        _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
        const bool forwarding = _udpConfig && _udpConfig->isForwarding();
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, forwarding ? 0 : kReceiveBufferBytes);
        _registerZeroconf(localPort, "_orvane._udp");
        // On a busy link datagrams are read a moment after the first of them arrives,
        // all together: at telemetry rates one wake-up of this thread, one system call
        // and one hand-over to the main thread serve many datagrams instead of one each.
        // A quiet link is read at once, and so is one waiting for the answer to what it
        // has just written. The socket does not signal again until it has been read.
        _readTimer = new QTimer(_socket);
        _readTimer->setSingleShot(true);
        _readTimer->setTimerType(Qt::PreciseTimer);
        _readTimer->setInterval(kReadDelayMsecs);
        QObject::connect(_readTimer, &QTimer::timeout, this, &UDPLink::_readBytes);
        // Datagrams are read straight from the descriptor, all that are waiting, with a
        // read notification of the link's own. The socket's own notification switches
        // itself off and on around every read, and each switch wakes this thread's event
        // loop once more; this one stays on, except while a batch waits. (The socket's
        // own goes quiet by itself after the first datagram, as nothing reads through it.)
        _readNotifier = new QSocketNotifier(_socket->socketDescriptor(), QSocketNotifier::Read, _socket);
        QObject::connect(_readNotifier, &QSocketNotifier::activated, _readTimer, [this]() { _datagramsArrived(_clock.nsecsElapsed()); });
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

bool UDPLink::_busy(qint64 nowMsecs)
{
    if (nowMsecs - _rateWindowStartMsecs >= kBusyWindowMsecs) {
        // A window with nothing read in between leaves no count behind.
        _lastWindowDatagrams = nowMsecs - _rateWindowStartMsecs < 2 * kBusyWindowMsecs ? _windowDatagrams : 0;
        _windowDatagrams = 0;
        _rateWindowStartMsecs = nowMsecs;
    }
    return _windowDatagrams >= kBusyDatagrams || _lastWindowDatagrams >= kBusyDatagrams;
}

void UDPLink::_datagramsArrived(qint64 nowNsecs)
{
    if (!_readTimer || _readTimer->isActive()) {
        return;
    }
    if (_readsAtOnce(nowNsecs)) {
        _readBytes();
    } else {
        // Quiet while the batch waits, or the notification would come again at once.
        if (_readNotifier) {
            _readNotifier->setEnabled(false);
        }
        _readTimer->start();
    }
}

bool UDPLink::_readsAtOnce(qint64 nowNsecs)
{
    // The rate windows move on with every arrival, whatever the answer.
    const bool busy = _busy(nowNsecs / (1000 * 1000));
    return !busy || (_lastWriteNsecs >= 0 && nowNsecs - _lastWriteNsecs < kAnswerWindowNsecs);
}

void UDPLink::_readBytes()
{
    if (!_socket) {
        return;
    }
    if (!_receiveArena) {
        _receiveArena.reset(new char[kBatchDatagrams * kDatagramSlotBytes]);
    }
    const qint64 now = _clock.elapsed();

    // Everything pending, up to kBatchDatagrams per system call.
    const int fd = static_cast<int>(_socket->socketDescriptor());
    mmsghdr messages[kBatchDatagrams];
    iovec vectors[kBatchDatagrams];
    sockaddr_in senders[kBatchDatagrams];
    int failures = 0;
    while (fd >= 0) {
        for (int i = 0; i < kBatchDatagrams; i++) {
            vectors[i].iov_base = _receiveArena.get() + i * kDatagramSlotBytes;
            vectors[i].iov_len = kDatagramSlotBytes;
            memset(&messages[i].msg_hdr, 0, sizeof(messages[i].msg_hdr));
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof(senders[i]);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_len = 0;
        }
        const int count = recvmmsg(fd, messages, kBatchDatagrams, MSG_DONTWAIT, nullptr);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && ++failures <= kMaxReadFailures) {
            // A failure the socket reports once (an ICMP error for an earlier datagram
            // sent, an interrupted call): the datagrams behind it are read all the same.
            if (errno != EINTR && errno != ECONNREFUSED) {
                qWarning() << "Read datagram failed or zero: " << count << strerror(errno);
            }
            continue;
        }
        if (count <= 0) {
            break;      // nothing more pending
        }
        for (int i = 0; i < count; i++) {
            if (messages[i].msg_len == 0) {
                qWarning() << "Invalid pending datagram size: Discarding datagram";
                continue;
            }
            _takeDatagram({ static_cast<const char*>(vectors[i].iov_base), static_cast<int>(messages[i].msg_len),
                            ntohl(senders[i].sin_addr.s_addr), ntohs(senders[i].sin_port) }, now);
        }
        if (count < kBatchDatagrams) {
            break;
        }
    }
    if (_readNotifier) {
        _readNotifier->setEnabled(true);
    }
    _postReceived();
}

void UDPLink::_takeDatagram(const Datagram& datagram, qint64 nowMsecs)
{
    const quint64 source = sourceKey(datagram.ipv4, datagram.port);
    _windowDatagrams++;

    // Datagrams of one sender in a row share a run; a run closes once it holds more
    // than kReceiveBatchBytes.
    if (_reading.isEmpty() || _reading.last().source != source || _reading.last().bytes.size() > kReceiveBatchBytes) {
        _reading.append(ReceivedRun{ source, QByteArray() });
    }
    _reading.last().bytes.append(datagram.data, datagram.size);

    // A known sender is heard again; an unknown one becomes a reply target only once
    // it has sent a valid MAVLink frame, so noise from arbitrary ports teaches nothing.
    _datagramOrder++;
    for (UDPSessionTarget& target : _sessionTargets) {
        if (target.source == source) {
            target.lastHeardMsecs = nowMsecs;
            target.lastHeardOrder = _datagramOrder;
            return;
        }
    }
    if (holdsMavlinkFrame(datagram.data, datagram.size)) {
        _learnSender(QHostAddress(datagram.ipv4), datagram.port, source, nowMsecs);
    }
}

void UDPLink::_learnSender(const QHostAddress& sender, quint16 port, quint64 source, qint64 nowMsecs)
{
    const QHostAddress address = _isIpLocal(sender) ? QHostAddress(QStringLiteral("127.0.0.1")) : sender;
    for (UDPSessionTarget& target : _sessionTargets) {
        if (target.client.address == address && target.client.port == port) {
            target.lastHeardMsecs = nowMsecs;
            target.lastHeardOrder = _datagramOrder;
            return;
        }
    }
    _forgetSilentTargets(nowMsecs);
    if (_sessionTargets.count() >= kMaxSessionTargets) {
        // Full: the longest silent target makes room, but never a vehicle's sender that is
        // still heard: strangers sending from ever new ports cannot push the vehicle out.
        int oldest = -1;
        {
            QMutexLocker locker(&_keptSourcesMutex);
            for (int i = 0; i < _sessionTargets.count(); i++) {
                const UDPSessionTarget& target = _sessionTargets[i];
                if (_keptSources.contains(target.source) && nowMsecs - target.lastHeardMsecs < _sessionTargetSilentMsecs) {
                    continue;
                }
                if (oldest < 0 || target.lastHeardOrder < _sessionTargets[oldest].lastHeardOrder) {
                    oldest = i;
                }
            }
        }
        if (oldest < 0) {
            return;     // every target is a vehicle that is heard: the newcomer is not learned
        }
        _sessionTargets.remove(oldest);
    }
    _sessionTargets.append(UDPSessionTarget{ UDPCLient(address, port), source, nowMsecs, _datagramOrder });
    _sessionTargetCount = _sessionTargets.count();

    const QString configEndpoint = _config->targetEndpoint();
    if (!configEndpoint.isNull()) {
        setTargetEndpoint(configEndpoint);
    } else {
        setTargetEndpoint(address.toString());
    }
}

void UDPLink::_forgetSilentTargets(qint64 nowMsecs)
{
    if (nowMsecs - _lastTargetSweepMsecs < qMin(1000, _sessionTargetSilentMsecs)) {
        return;
    }
    _lastTargetSweepMsecs = nowMsecs;
    for (int i = _sessionTargets.count() - 1; i >= 0; i--) {
        if (nowMsecs - _sessionTargets[i].lastHeardMsecs >= _sessionTargetSilentMsecs) {
            _sessionTargets.remove(i);
        }
    }
    _sessionTargetCount = _sessionTargets.count();
}

void UDPLink::_postReceived()
{
    if (_reading.isEmpty()) {
        return;
    }
    bool post = false;
    {
        QMutexLocker locker(&_inboxMutex);
        int dropped = 0;
        QHash<quint64, int> kept;
        {
            QMutexLocker keptLocker(&_keptSourcesMutex);
            kept = _keptSources;
        }
        for (int i = 0; i < _reading.size(); i++) {
            // A vehicle's own sender has room beyond what strangers may fill.
            const int room = kept.contains(_reading[i].source) ? kMaxKeptInboxBytes : kMaxInboxBytes;
            if (_inboxBytes + _reading[i].bytes.size() > room) {
                dropped += _reading[i].bytes.size();
                _reading[i].bytes.clear();
            } else {
                _inboxBytes += _reading[i].bytes.size();
            }
        }
        if (dropped > 0 && !_inboxFull) {
            _inboxFull = true;
            qWarning() << "UDP link" << getName() << "receives faster than the station reads: received data dropped";
        } else if (dropped == 0 && _inbox.isEmpty()) {
            _inboxFull = false;
        }
        _reading.erase(std::remove_if(_reading.begin(), _reading.end(), [](const ReceivedRun& run) { return run.bytes.isEmpty(); }),
                       _reading.end());
        if (_reading.isEmpty()) {
            return;
        }
        if (_inbox.isEmpty()) {
            _inbox.swap(_reading);
        } else {
            for (ReceivedRun& run : _reading) {
                ReceivedRun& last = _inbox.last();
                if (last.source == run.source && last.bytes.size() <= kReceiveBatchBytes) {
                    last.bytes.append(run.bytes);
                } else {
                    _inbox.append(std::move(run));
                }
            }
        }
        if (!_deliveryPosted) {
            _deliveryPosted = true;
            post = true;
        }
    }
    _reading.resize(0);
    // One hand-over at a time: while the main thread has not taken the last one,
    // newer datagrams join it instead of queueing another.
    if (post) {
        QMetaObject::invokeMethod(_mainThreadContext.get(), [this]() { _deliverReceived(); }, Qt::QueuedConnection);
    }
}

void UDPLink::_deliverReceived()
{
    QVector<ReceivedRun> runs;
    bool more = false;
    {
        QMutexLocker locker(&_inboxMutex);
        // One turn of the main thread takes at most kMaxInboxBytes; the rest follows in the next.
        int taken = 0;
        int count = 0;
        while (count < _inbox.size() && (count == 0 || taken + _inbox.at(count).bytes.size() <= kMaxInboxBytes)) {
            taken += _inbox.at(count).bytes.size();
            count++;
        }
        if (count == _inbox.size()) {
            runs.swap(_inbox);
        } else {
            runs.reserve(count);
            for (int i = 0; i < count; i++) {
                runs.append(std::move(_inbox[i]));
            }
            _inbox.erase(_inbox.begin(), _inbox.begin() + count);
        }
        _inboxBytes -= taken;
        more = !_inbox.isEmpty();
        _deliveryPosted = more;
    }
    if (more) {
        QMetaObject::invokeMethod(_mainThreadContext.get(), [this]() { _deliverReceived(); }, Qt::QueuedConnection);
    }
    // A receiver may remove the link. A receiver that runs an event loop of its own makes
    // this delivery run inside the one in progress: the outer run's sender is restored for
    // the rest of its bytes.
    QPointer<LinkInterface> guard(this);
    const quint64 outerSource = _receiveSource;
    for (const ReceivedRun& run : qAsConst(runs)) {
        _receiveSource = run.source;
        emit bytesReceived(this, run.bytes);
        if (guard.isNull()) {
            return;
        }
    }
    _receiveSource = outerSource;
}

void UDPLink::takeDatagram(quint32 ipv4, quint16 port, const QByteArray& data)
{
    QMetaObject::invokeMethod(
        this,
        [this, ipv4, port, data]() {
            if (!_socket || data.isEmpty()) {
                return;
            }
            _takeDatagram({ data.constData(), data.size(), ipv4, port }, _clock.elapsed());
            _postReceived();
        },
        Qt::AutoConnection);
}

void UDPLink::writeBytesToSystemThreadSafe(const char* bytes, int length, uint8_t systemId)
{
    const QByteArray data(bytes, length);
    // Queued on the link's thread behind the writes before it, as those of writeBytesThreadSafe.
    QMetaObject::invokeMethod(this, [this, data, systemId]() { _writeBytesTo(data, systemId); }, Qt::AutoConnection);
}

void UDPLink::_writeBytes(const QByteArray data)
{
    _writeBytesTo(data, addressedSystem(data));
}

void UDPLink::_writeBytesTo(const QByteArray& data, uint8_t system)
{
    if (!_socket) {
        return;
    }
    emit bytesSent(this, data);
    _forgetSilentTargets(_clock.elapsed());

    // What is meant for a vehicle goes only to its own senders (and ones that may be it):
    // another aircraft that uses its system id, or any other peer, gets none of it.
    SystemSenders senders;
    if (system != 0) {
        QMutexLocker locker(&_systemSendersMutex);
        const auto it = _systemSenders.constFind(system);
        if (it != _systemSenders.constEnd()) {
            senders = *it;
        }
    }
    const auto isSessionTarget = [this](const UDPCLient& client) {
        for (const UDPSessionTarget& target : qAsConst(_sessionTargets)) {
            if (target.client.address == client.address && target.client.port == client.port) {
                return true;
            }
        }
        return false;
    };
    // A fixed target goes unless it is also learned; with senders named, only one that is
    // one of them (the vehicle's configured address, not heard for a while).
    if (_udpConfig) {
        const UDPConfiguration::TargetSnapshot targets = _udpConfig->targetHostsSnapshot();
        if (targets) {
            for (const UDPCLient& target : *targets) {
                if (!isSessionTarget(target)
                    && (senders.isEmpty() || senders.contains(sourceKey(target.address.toIPv4Address(), target.port)))) {
                    _writeDataGram(data, &target);
                }
            }
        }
    }
    for (const UDPSessionTarget& target : qAsConst(_sessionTargets)) {
        if (senders.isEmpty() || senders.contains(target.source)) {
            _writeDataGram(data, &target.client);
        }
    }
    _answerExpected();
}

void UDPLink::_answerExpected()
{
    // An answer is expected now. Datagrams already waiting for a batch are read at
    // once, which also lets the socket signal the answer as soon as it comes.
    _lastWriteNsecs = _clock.nsecsElapsed();
    if (_readTimer && _readTimer->isActive()) {
        _readTimer->stop();
        _readBytes();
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

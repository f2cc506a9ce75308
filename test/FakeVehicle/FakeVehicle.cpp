/*
 * Plays a MAVLink vehicle over loopback UDP, TCP or a pseudo-terminal pair, all served by the Qt
 * event loop. Incoming bytes of a transport go through _bytesIn to that transport's own parser,
 * and complete messages go to _handleMessage, which records them, emits a signal and then answers
 * by rule, by registered handler or by a default. Outgoing messages are packed, given their header
 * and checksum by finalize, framed, and written by sendBytesOn, the one place where muting is
 * applied. A transport is known by its index in _transports, which the socket callbacks capture,
 * so entries must keep their positions.
 */
#include "FakeVehicle.h"

#include <cstring>

#include "MavlinkFTP.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstring>
#include <fcntl.h>
#include <limits>
#include <termios.h>
#include <unistd.h>

FakeVehicle::FakeVehicle(int systemId, int componentId, QObject* parent)
    : QObject(parent)
    , _systemId(systemId)
    , _componentId(componentId)
    , _startMsecs(QDateTime::currentMSecsSinceEpoch())
{
    // Registered by name so that signals carrying these types can be queued or recorded by
    // QSignalSpy.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<FakeVehicle::ReceivedCommand>("FakeVehicle::ReceivedCommand");
    memset(&_txStatus, 0, sizeof(_txStatus));
    _heartbeatTimer.setSingleShot(false);
    // The heartbeat is built anew at each beat, so changes to the mode, status or armed state show
    // in the next one without restarting the timer.
    connect(&_heartbeatTimer, &QTimer::timeout, this, [this]() { sendMessage(heartbeat(_heartbeatBaseMode, _heartbeatCustomMode, _heartbeatSystemStatus)); });
}

FakeVehicle::~FakeVehicle()
{
    for (Transport* t : qAsConst(_transports)) {
        // The notifier goes before the descriptor it watches is closed.
        delete t->notifier;
        if (t->ptyFd >= 0) {
            ::close(t->ptyFd);
        }
        if (t->socat) {
            t->socat->kill();
            t->socat->waitForFinished(2000);
            delete t->socat;
        }
        // The sockets are disconnected from this object before deletion; otherwise closing one
        // could emit disconnected, whose callback edits tcpClients and schedules a second
        // deletion. They also go before the server, which as their Qt parent would delete them
        // itself.
        const QList<QTcpSocket*> clients = t->tcpClients;
        t->tcpClients.clear();
        for (QTcpSocket* client : clients) {
            QObject::disconnect(client, nullptr, this, nullptr);
            delete client;
        }
        delete t->server;
        delete t->udp;
        delete t;
    }
}

// ---------------------------------------------------------------------------
// Transports

int FakeVehicle::addUdpTransport(quint16 stationPort, quint16 localPort, const QString& host)
{
    // Returns the new transport's index, or -1 if the host is not a loopback address or the bind
    // fails. An empty host means 127.0.0.1. With stationPort 0 the transport sends nothing until a
    // datagram arrives, then replies to the port it came from.
    auto* t = new Transport;
    t->kind = Transport::Udp;
    memset(&t->rxState, 0, sizeof(t->rxState));
    t->udp = new QUdpSocket(this);
    const QHostAddress address = host.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (!address.isLoopback() || !t->udp->bind(address, localPort)) {
        delete t->udp;
        delete t;
        return -1;
    }
    t->stationPort = stationPort;
    // Fixed at creation and captured by value. A learning transport keeps following the latest
    // loopback sender, even after its port has been set by hand.
    const bool learn = stationPort == 0;
    const int index = _transports.count();
    _transports.append(t);
    connect(t->udp, &QUdpSocket::readyRead, this, [this, t, index, learn]() {
        while (t->udp->hasPendingDatagrams()) {
            QByteArray datagram;
            datagram.resize(static_cast<int>(t->udp->pendingDatagramSize()));
            QHostAddress sender;
            quint16 senderPort = 0;
            t->udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
            if (learn && sender.isLoopback()) {
                const bool first = t->stationPort == 0;
                t->stationPort = senderPort;
                // A vehicle that beats already is heard at once by the station it has
                // just learned of, not a whole interval later.
                if (first && _heartbeatTimer.isActive()) {
                    // Sent before the datagram is parsed, so this heartbeat precedes any answer to
                    // it.
                    sendMessageOn(index, heartbeat(_heartbeatBaseMode, _heartbeatCustomMode, _heartbeatSystemStatus));
                }
            }
            _bytesIn(index, datagram);
        }
    });
    return index;
}

// Ignored for an unknown index or a transport of another kind. Port 0 makes unpaced sends drop
// their bytes.
void FakeVehicle::setUdpStationPort(int transport, quint16 stationPort)
{
    Transport* t = _transports.value(transport);
    if (t && t->kind == Transport::Udp) {
        t->stationPort = stationPort;
    }
}

// With a positive interval, datagrams queue up and leave one per tick: at 20 ms, three frames sent
// together leave about 20, 40 and 60 ms later. Zero or less ends pacing and sends the whole queue
// at once, in order.
void FakeVehicle::setUdpPacing(int transport, int intervalMsecs)
{
    Transport* t = _transports.value(transport);
    if (!t || t->kind != Transport::Udp) {
        return;
    }
    if (intervalMsecs <= 0) {
        delete t->pacer;
        // Must be cleared before the loop, since sendBytesOn would otherwise put each datagram
        // back into the very list being walked.
        t->pacer = nullptr;
        for (const QByteArray& bytes : qAsConst(t->paced)) {
            sendBytesOn(transport, bytes);
        }
        t->paced.clear();
        return;
    }
    if (!t->pacer) {
        t->pacer = new QTimer(this);
        connect(t->pacer, &QTimer::timeout, this, [t]() {
            if (t->paced.isEmpty()) {
                // The timer stops on the first tick that finds the queue empty; sendBytesOn starts
                // it again with the next datagram.
                t->pacer->stop();
                return;
            }
            const QByteArray bytes = t->paced.takeFirst();
            if (t->stationPort != 0) {
                t->udp->writeDatagram(bytes, QHostAddress::LocalHost, t->stationPort);
            }
        });
    }
    t->pacer->setInterval(intervalMsecs);
}

// Gives the port really bound, which is how a caller learns it after asking for local port 0. An
// unknown index or a transport without a UDP socket gives 0.
quint16 FakeVehicle::udpLocalPort(int transport) const
{
    const Transport* t = _transports.value(transport);
    return (t && t->udp) ? t->udp->localPort() : 0;
}

int FakeVehicle::udpSocketDescriptor(int transport) const
{
    const Transport* t = _transports.value(transport);
    return (t && t->udp) ? static_cast<int>(t->udp->socketDescriptor()) : -1;
}

int FakeVehicle::listenTcp()
{
    auto* t = new Transport;
    t->kind = Transport::Tcp;
    memset(&t->rxState, 0, sizeof(t->rxState));
    t->server = new QTcpServer(this);
    // Port 0 lets the system pick a free port; tcpServerPort tells which.
    if (!t->server->listen(QHostAddress::LocalHost, 0)) {
        delete t->server;
        delete t;
        return -1;
    }
    const int index = _transports.count();
    _transports.append(t);
    connect(t->server, &QTcpServer::newConnection, this, [this, t, index]() {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* client = t->server->nextPendingConnection()) {
            t->tcpClients.append(client);
            connect(client, &QTcpSocket::readyRead, this, [this, client, index]() { _bytesIn(index, client->readAll()); });
            connect(client, &QTcpSocket::disconnected, this, [t, client]() {
                t->tcpClients.removeOne(client);
                // The socket is still emitting its signal here, so deletion waits for the event
                // loop.
                client->deleteLater();
            });
        }
    });
    return index;
}

quint16 FakeVehicle::tcpServerPort(int transport) const
{
    const Transport* t = _transports.value(transport);
    return (t && t->server) ? t->server->serverPort() : 0;
}

int FakeVehicle::tcpConnectionCount(int transport) const
{
    const Transport* t = _transports.value(transport);
    return t ? t->tcpClients.count() : 0;
}

// Runs socat to link two pseudo-terminals: this object opens the first, and the second is the path
// the station opens as its serial port. Blocks while socat starts, up to about five seconds for
// the start and as long again for the names. Returns -1 on failure, after stopping the process.
int FakeVehicle::addPtyTransport()
{
    auto* t = new Transport;
    t->kind = Transport::Pty;
    memset(&t->rxState, 0, sizeof(t->rxState));

    t->socat = new QProcess;
    t->socat->setProcessChannelMode(QProcess::SeparateChannels);
    // The doubled -d raises socat's log level far enough for it to print the terminal names read
    // below.
    t->socat->start(QStringLiteral("socat"), { QStringLiteral("-d"), QStringLiteral("-d"),
                                               QStringLiteral("pty,raw,echo=0"), QStringLiteral("pty,raw,echo=0") });
    if (!t->socat->waitForStarted(5000)) {
        delete t->socat;
        delete t;
        return -1;
    }

    // socat names both ends on stderr: "... N PTY is /dev/pts/7".
    QStringList ptys;
    QByteArray output;
    QElapsedTimer wait;
    wait.start();
    static const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    while (ptys.count() < 2 && wait.elapsed() < 5000) {
        t->socat->waitForReadyRead(100);
        output += t->socat->readAllStandardError();
        // The matching starts over on all output so far, so a name found in an earlier pass is not
        // counted twice.
        ptys.clear();
        auto it = ptyLine.globalMatch(QString::fromLocal8Bit(output));
        while (it.hasNext()) {
            ptys.append(it.next().captured(1));
        }
    }
    if (ptys.count() < 2) {
        t->socat->kill();
        t->socat->waitForFinished(2000);
        delete t->socat;
        delete t;
        return -1;
    }

    // O_NONBLOCK lets the read loop below end once the input is drained instead of stalling the
    // event loop. O_NOCTTY keeps the terminal from becoming the process's controlling one.
    t->ptyFd = ::open(ptys[0].toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (t->ptyFd < 0) {
        t->socat->kill();
        t->socat->waitForFinished(2000);
        delete t->socat;
        delete t;
        return -1;
    }
    termios tio;
    if (tcgetattr(t->ptyFd, &tio) == 0) {
        // Raw mode stops the terminal layer from echoing, translating or interpreting bytes, which
        // would corrupt binary frames.
        cfmakeraw(&tio);
        tcsetattr(t->ptyFd, TCSANOW, &tio);
    }
    t->stationPty = ptys[1];

    const int index = _transports.count();
    _transports.append(t);
    t->notifier = new QSocketNotifier(t->ptyFd, QSocketNotifier::Read);
    connect(t->notifier, &QSocketNotifier::activated, this, [this, t, index]() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(t->ptyFd, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            _bytesIn(index, QByteArray(buffer, static_cast<int>(n)));
        }
    });
    return index;
}

QString FakeVehicle::stationPtyPath(int transport) const
{
    const Transport* t = _transports.value(transport);
    return t ? t->stationPty : QString();
}

// ---------------------------------------------------------------------------
// Sending

void FakeVehicle::setMavlink1(bool mavlink1)
{
    // Takes effect at the next finalize. Messages finalized earlier keep the format they were
    // given.
    if (mavlink1) {
        _txStatus.flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    } else {
        _txStatus.flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
}

mavlink_message_t FakeVehicle::heartbeat(uint8_t baseMode, uint32_t customMode, uint8_t systemStatus)
{
    mavlink_message_t message;
    if (_armed) {
        // The armed flag is only ever added: a caller can pass it in baseMode even while _armed is
        // false.
        baseMode |= MAV_MODE_FLAG_SAFETY_ARMED;
    }
    mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &message,
                                    _type, _autopilot, baseMode, customMode, systemStatus);
    finalize(message);
    return message;
}

void FakeVehicle::finalize(mavlink_message_t& message)
{
    // Keeps the ids the message was packed with and takes the next number of the vehicle's shared
    // sequence, which wraps from 255 to 0. The overloads with an explicit sequence leave that
    // counter alone.
    finalize(message, message.sysid, message.compid, _txStatus.current_tx_seq);
    _txStatus.current_tx_seq = static_cast<uint8_t>(_txStatus.current_tx_seq + 1);
}

void FakeVehicle::finalize(mavlink_message_t& message, uint8_t sysId, uint8_t compId, uint8_t sequence)
{
    finalize(message, sysId, compId, sequence, (_txStatus.flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0);
}

// Rewrites the header and checksum over whatever the pack call left there, while the payload stays
// as packed. Any change to the message after this call makes its checksum stale. An unknown
// message id is logged and the message left unchanged.
void FakeVehicle::finalize(mavlink_message_t& message, uint8_t sysId, uint8_t compId, uint8_t sequence, bool mavlink1)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
    if (!entry) {
        qWarning() << "FakeVehicle: unknown message id" << message.msgid;
        return;
    }
    if (mavlink1) {
        message.magic = MAVLINK_STX_MAVLINK1;
        // MAVLink 1 carries no extension fields, so the length is that of the base fields: a
        // COMMAND_ACK goes out with 3 bytes, the command and the result, without progress or
        // target.
        message.len = entry->min_msg_len;
    } else {
        message.magic = MAVLINK_STX;
        // MAVLink 2 drops trailing zero bytes, so the length depends on the values. The receiver
        // fills them in again.
        message.len = _mav_trim_payload(_MAV_PAYLOAD(&message), entry->max_msg_len);
    }
    message.incompat_flags = 0;
    message.compat_flags = 0;
    message.sysid = sysId;
    message.compid = compId;
    message.seq = sequence;
    // The checksum covers the header too, so it has to come after length, ids and sequence are
    // set.
    message.checksum = mavlink_frame_checksum(&message, message.len, entry->crc_extra);
    message.ck[0] = static_cast<uint8_t>(message.checksum & 0xFF);
    message.ck[1] = static_cast<uint8_t>(message.checksum >> 8);
    memset(message.signature, 0, sizeof(message.signature));
}

QByteArray FakeVehicle::frame(const mavlink_message_t& message)
{
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

// Builds a MAVLink 2 frame by hand with the given 13-byte signature block, which is appended as it
// is and not computed or checked. Returns an empty array for an unknown id, a MAVLink 1 message or
// a block of another size.
QByteArray FakeVehicle::signedFrame(const mavlink_message_t& message, const QByteArray& signature13)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
    if (!entry || message.magic != MAVLINK_STX || signature13.size() != MAVLINK_SIGNATURE_BLOCK_LEN) {
        return QByteArray();
    }
    QByteArray bytes;
    bytes.append(static_cast<char>(MAVLINK_STX));
    bytes.append(static_cast<char>(message.len));
    // The signed flag lies within the bytes the checksum covers, so the message's own checksum
    // cannot be reused and a new one is computed below.
    bytes.append(static_cast<char>(message.incompat_flags | MAVLINK_IFLAG_SIGNED));
    bytes.append(static_cast<char>(message.compat_flags));
    bytes.append(static_cast<char>(message.seq));
    bytes.append(static_cast<char>(message.sysid));
    bytes.append(static_cast<char>(message.compid));
    bytes.append(static_cast<char>(message.msgid & 0xFF));
    bytes.append(static_cast<char>((message.msgid >> 8) & 0xFF));
    bytes.append(static_cast<char>((message.msgid >> 16) & 0xFF));
    bytes.append(reinterpret_cast<const char*>(_MAV_PAYLOAD(&message)), message.len);

    uint16_t crc;
    crc_init(&crc);
    // Starts at 1 because the start marker is not part of the checksum. The signature is appended
    // afterwards and is not covered either.
    crc_accumulate_buffer(&crc, bytes.constData() + 1, static_cast<uint16_t>(bytes.size() - 1));
    crc_accumulate(entry->crc_extra, &crc);
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    bytes.append(signature13);
    return bytes;
}

void FakeVehicle::sendMessage(const mavlink_message_t& message)
{
    sendBytes(frame(message));
}

void FakeVehicle::sendMessageOn(int transport, const mavlink_message_t& message)
{
    sendBytesOn(transport, frame(message));
}

void FakeVehicle::sendBytes(const QByteArray& bytes)
{
    // The preferred transport, if one is set, gets the bytes before the others, which follow in
    // index order.
    if (_firstTransport >= 0) {
        sendBytesOn(_firstTransport, bytes);
    }
    for (int i = 0; i < _transports.count(); i++) {
        if (i != _firstTransport) {
            sendBytesOn(i, bytes);
        }
    }
}

void FakeVehicle::sendBytesOn(int transport, const QByteArray& bytes)
{
    Transport* t = _transports.value(transport);
    // Muted output is dropped, not kept for later. Datagrams already in a pacing queue are past
    // this check and still go out.
    if (!t || _muted || _mutedTransports.contains(transport)) {
        return;
    }
    switch (t->kind) {
    case Transport::Udp:
        if (t->pacer) {
            t->paced.append(bytes);
            if (!t->pacer->isActive()) {
                t->pacer->start();
            }
        } else if (t->stationPort != 0) {
            t->udp->writeDatagram(bytes, QHostAddress::LocalHost, t->stationPort);
        }
        break;
    case Transport::Tcp:
        for (QTcpSocket* client : qAsConst(t->tcpClients)) {
            client->write(bytes);
        }
        break;
    case Transport::Pty: {
        const char* data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(t->ptyFd, data, static_cast<size_t>(left));
            // On a full terminal buffer or an error the rest of the bytes is dropped rather than
            // waited for.
            if (n <= 0) {
                break;
            }
            data += n;
            left -= n;
        }
        break;
    }
    }
}

void FakeVehicle::startHeartbeats(int intervalMsecs)
{
    // The first heartbeat goes out at once, so a station need not wait a whole interval to see the
    // vehicle.
    sendMessage(heartbeat(_heartbeatBaseMode, _heartbeatCustomMode, _heartbeatSystemStatus));
    _heartbeatTimer.start(intervalMsecs);
}

void FakeVehicle::stopHeartbeats()
{
    _heartbeatTimer.stop();
}

void FakeVehicle::startTelemetry(int messagesPerSecond)
{
    // The rate, count and start time are reset together, so that a changed rate is not applied to
    // the time already past.
    _telemetryRate = messagesPerSecond;
    _telemetrySent = 0;
    _telemetryStartMsecs = QDateTime::currentMSecsSinceEpoch();
    if (!_heartbeatTimer.isActive()) {
        startHeartbeats(1000);
    }
    if (!_telemetryTimer.isActive()) {
        _telemetryTimer.setTimerType(Qt::PreciseTimer);
        connect(&_telemetryTimer, &QTimer::timeout, this, [this]() {
            // Catch up with the rate over the time elapsed, whatever the timer's jitter.
            const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - _telemetryStartMsecs;
            // The total owed since the start, not per tick: at 50 messages a second, 30 ms gives 1
            // and 100 ms gives 5. After a stall of one second the loop sends the 50 missed ones in
            // a burst.
            const qint64 due = elapsed * _telemetryRate / 1000;
            while (_telemetrySent < due) {
                sendMessage(_telemetryMessage(_telemetrySent));
                _telemetrySent++;
            }
        }, Qt::UniqueConnection);
        _telemetryTimer.start(10);
    }
}

void FakeVehicle::stopTelemetry()
{
    _telemetryTimer.stop();
    // Heartbeats stop as well, including those started by a separate call to startHeartbeats.
    stopHeartbeats();
}

mavlink_message_t FakeVehicle::_telemetryMessage(int index)
{
    mavlink_message_t m;
    const uint8_t sys = static_cast<uint8_t>(_systemId);
    const uint8_t comp = static_cast<uint8_t>(_componentId);
    const uint32_t bootMs = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch() - _startMsecs);
    // The five kinds take turns, so each gets a fifth of the telemetry rate.
    switch (index % 5) {
    case 0:
        // No current sensor: PX4 sends its own -1 A (-100 cA) for that, as its simulated
        // battery does beside 16.2 V; other autopilots MAVLink's -1.
        mavlink_msg_sys_status_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 0x3F, 0x3F, 0x3F, 250, 16200,
                                         _autopilot == MAV_AUTOPILOT_PX4 ? -100 : -1, 87, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        break;
    case 1:
        // The roll angle climbs with the index and starts over every 100 messages, so the attitude
        // visibly changes.
        mavlink_msg_attitude_pack_chan(sys, comp, MAVLINK_COMM_0, &m, bootMs, 0.01f * (index % 100), -0.02f, 1.5f, 0, 0, 0);
        break;
    case 2:
        // The latitude moves with the index, by 5 units of 1e-7 degree from one position message
        // to the next (indices 2, 7, 12), while the raw GPS position below stays fixed.
        mavlink_msg_global_position_int_pack_chan(sys, comp, MAVLINK_COMM_0, &m, bootMs, _telemetryLatE7 + index, _telemetryLonE7,
                                                  488000, _telemetryRelativeAltMm, 10, -5, 0, 9000);
        break;
    case 3:
        mavlink_msg_gps_raw_int_pack_chan(sys, comp, MAVLINK_COMM_0, &m, static_cast<uint64_t>(bootMs) * 1000, 3,
                                          _telemetryLatE7, _telemetryLonE7, 488000, 90, 120, 50, 9000, 14, 0, 0, 0, 0, 0, 0);
        break;
    default:
        // The heading of 90 degrees agrees with the 9000 hundredths of a degree in the two
        // position messages.
        mavlink_msg_vfr_hud_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 5.0f, 5.2f, 90, 55, 10.0f, 0.1f);
        break;
    }
    finalize(m);
    return m;
}

// Schedules message i at i times the interval and returns at once; even the first waits for the
// event loop. The messages are copied and sent as they are, so they must be finalized beforehand.
void FakeVehicle::playScript(const QList<mavlink_message_t>& messages, int intervalMsecs)
{
    for (int i = 0; i < messages.count(); i++) {
        const mavlink_message_t message = messages[i];
        QTimer::singleShot(i * intervalMsecs, this, [this, message]() { sendMessage(message); });
    }
}

// ---------------------------------------------------------------------------
// Receiving

void FakeVehicle::_bytesIn(int transport, const QByteArray& bytes)
{
    Transport* t = _transports.value(transport);
    if (!t) {
        return;
    }
    // Raw bytes are kept whether or not they form a message.
    t->received.append(bytes);
    for (const char c : bytes) {
        mavlink_message_t message;
        // The parser state lives in the transport, so a frame split over several reads is
        // completed by later ones, and streams of different transports do not mix.
        if (_mav_parse_byte(&t->rxState, static_cast<uint8_t>(c), &message, nullptr)) {
            _handleMessage(transport, message);
        }
    }
}

int FakeVehicle::parseErrors() const
{
    int errors = 0;
    for (const Transport* t : _transports) {
        errors += t->rxState.status.parse_error;
    }
    return errors;
}

void FakeVehicle::_handleMessage(int transport, const mavlink_message_t& message)
{
    _messages.append(message);
    // Directly connected receivers run here, before the vehicle answers, so they can still change
    // the rules that apply to this message.
    emit messageReceived(transport, message);

    ReceivedCommand command;
    memset(&command, 0, sizeof(command));
    command.transport = transport;
    command.senderSystem = message.sysid;
    command.senderComponent = message.compid;
    command.msecsSinceStart = QDateTime::currentMSecsSinceEpoch() - _startMsecs;

    if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
        mavlink_command_long_t c;
        mavlink_msg_command_long_decode(&message, &c);
        command.commandInt = false;
        command.targetSystem = c.target_system;
        command.targetComponent = c.target_component;
        command.command = c.command;
        command.confirmation = c.confirmation;
        command.param1 = c.param1; command.param2 = c.param2; command.param3 = c.param3; command.param4 = c.param4;
        command.param5 = c.param5; command.param6 = c.param6; command.param7 = c.param7;
        _handleCommand(transport, command);
    } else if (message.msgid == MAVLINK_MSG_ID_COMMAND_INT) {
        mavlink_command_int_t c;
        mavlink_msg_command_int_decode(&message, &c);
        command.commandInt = true;
        command.targetSystem = c.target_system;
        command.targetComponent = c.target_component;
        command.command = c.command;
        command.frame = c.frame;
        command.param1 = c.param1; command.param2 = c.param2; command.param3 = c.param3; command.param4 = c.param4;
        // The x and y integers are taken over unscaled: in a global frame they are degrees times
        // 1e7, while COMMAND_LONG has plain degrees in the same parameters.
        command.param5 = c.x; command.param6 = c.y; command.param7 = c.z;
        _handleCommand(transport, command);
    }

    // A registered handler replaces the default answers below. For a command message it runs in
    // addition to the command handling above.
    auto handler = _handlers.constFind(static_cast<int>(message.msgid));
    if (handler != _handlers.constEnd()) {
        (*handler)(transport, message);
    } else if (message.msgid == MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL) {
        _answerWithoutFiles(transport, message);
    } else if (message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_LIST) {
        // Without a mission peer (FakeMissionPeer) the vehicle holds no plans: it
        // answers every list request with an empty one, as an autopilot does.
        mavlink_mission_request_list_t request;
        mavlink_msg_mission_request_list_decode(&message, &request);
        // Only a request naming this system is answered. The mission type is echoed, so plan,
        // fence and rally requests each get their own zero count.
        if (request.target_system == _systemId) {
            mavlink_message_t reply;
            mavlink_msg_mission_count_pack(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), &reply,
                                           message.sysid, message.compid, 0, request.mission_type, 0);
            finalize(reply);
            sendMessageOn(transport, reply);
        }
    }
}

void FakeVehicle::_handleCommand(int transport, const ReceivedCommand& command)
{
    // Recorded and signalled before any filtering, so commands for other systems and ones left
    // unanswered also show in the records.
    _commands.append(command);
    emit commandReceived(command);

    // Commands for another system are not ours to answer.
    if (command.targetSystem != _systemId && command.targetSystem != 0) {
        return;
    }
    auto component = _componentCommandHandlers.constFind(command.targetComponent);
    // A component with its own handler bypasses the rules and the per-command counter entirely.
    if (component != _componentCommandHandlers.constEnd()) {
        (*component)(transport, command);
        return;
    }

    // A copy, because the result may be replaced below for this one request.
    CommandRule rule = _rules.value(command.command, _defaultRule);
    const int seen = ++_commandSeen[command.command];
    // With ignoreFirst 2, the first and second sending of a command get no answer and the third
    // does. The count is per command id, whoever sent it.
    if (rule.neverAnswer || seen <= rule.ignoreFirst) {
        return;
    }

    const int ackComponent = rule.ackComponentId >= 0 ? rule.ackComponentId : _componentId;
    const bool isRequest = command.command == MAV_CMD_REQUEST_MESSAGE;
    const int requestedId = static_cast<int>(command.param1);
    const int requestedIndex = static_cast<int>(command.param2);

    if (isRequest && _requestRules.contains(requestedId)) {
        const MessageRequestRule requestRule = _requestRules.value(requestedId);
        if (requestRule.silent) {
            // Neither an acknowledgement nor the message follows.
            return;
        }
        rule.result = requestRule.result;
    } else if (isRequest && !_rules.contains(command.command) && !_defaultRuleSet && command.targetComponent == _componentId
               && !_canSend(requestedId)) {
        // Asked for a message it has no means to send, the vehicle says so, as an
        // autopilot does, rather than accepting and sending nothing.
        rule.result = MAV_RESULT_UNSUPPORTED;
    }

    auto sendRequested = [this, transport, requestedId, requestedIndex]() {
        if (requestedId == MAVLINK_MSG_ID_AVAILABLE_MODES && !_availableModes.isEmpty()) {
            // Index 0 asks for all modes, others count from 1. With five modes and a full-request
            // count of 2, index 0 brings only modes 1 and 2, yet mode 4 can still be requested
            // singly. An index past the last mode sends nothing.
            if (requestedIndex == 0) {
                const int count = _fullRequestModeCount >= 0 ? qMin(_fullRequestModeCount, _availableModes.count()) : _availableModes.count();
                for (int i = 1; i <= count; i++) {
                    sendMessageOn(transport, availableModesMessage(i));
                }
            } else if (requestedIndex <= _availableModes.count()) {
                sendMessageOn(transport, availableModesMessage(requestedIndex));
            }
            return;
        }
        auto maker = _requestable.constFind(requestedId);
        if (maker != _requestable.constEnd()) {
            sendMessageOn(transport, (*maker)());
        }
    };

    // In this order the message goes out whatever the result of the acknowledgement will be.
    if (isRequest && rule.messageOrder == CommandRule::MessageBeforeAck) {
        sendRequested();
    }

    // Everything is captured by value because this may run from a timer, long after the caller's
    // command is gone. With finalAck off, an accepted request still gets its message.
    auto finish = [this, transport, command, rule, ackComponent, isRequest, sendRequested]() {
        if (rule.finalAck) {
            _sendAck(transport, command.command, rule.result, rule.progress, ackComponent, command);
        }
        if (isRequest && rule.messageOrder == CommandRule::MessageAfterAck && rule.result == MAV_RESULT_ACCEPTED) {
            sendRequested();
        }
    };

    // With 3 acknowledgements at 100 ms, progress goes out at 0, 100 and 200 ms and the final
    // answer at 300 ms. Without an interval all of them leave back to back within this call.
    if (rule.inProgressAcks > 0 && rule.inProgressIntervalMsecs > 0) {
        for (int i = 0; i < rule.inProgressAcks; i++) {
            QTimer::singleShot(i * rule.inProgressIntervalMsecs, this, [this, transport, command, rule, ackComponent]() {
                _sendAck(transport, command.command, MAV_RESULT_IN_PROGRESS, rule.progress, ackComponent, command);
            });
        }
        QTimer::singleShot(rule.inProgressAcks * rule.inProgressIntervalMsecs, this, finish);
    } else {
        for (int i = 0; i < rule.inProgressAcks; i++) {
            _sendAck(transport, command.command, MAV_RESULT_IN_PROGRESS, rule.progress, ackComponent, command);
        }
        finish();
    }
}

void FakeVehicle::_sendAck(int transport, uint16_t command, MAV_RESULT result, uint8_t progress, int ackComponent, const ReceivedCommand& cmd)
{
    mavlink_message_t ack;
    // Addressed to the sender of the command, so another station on the link can tell that it is
    // not meant for it.
    mavlink_msg_command_ack_pack_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(ackComponent), MAVLINK_COMM_0, &ack,
                                      command, static_cast<uint8_t>(result), progress, 0, cmd.senderSystem, cmd.senderComponent);
    finalize(ack);
    sendMessageOn(transport, ack);
}

// Counts over all transports since the last clearReceived, repeats and commands for other systems
// included.
int FakeVehicle::commandCount(int command) const
{
    int count = 0;
    for (const ReceivedCommand& c : _commands) {
        if (c.command == command) {
            count++;
        }
    }
    return count;
}

int FakeVehicle::messageCount(int messageId) const
{
    int count = 0;
    for (const mavlink_message_t& m : _messages) {
        if (static_cast<int>(m.msgid) == messageId) {
            count++;
        }
    }
    return count;
}

QByteArray FakeVehicle::receivedBytes(int transport) const
{
    const Transport* t = _transports.value(transport);
    return t ? t->received : QByteArray();
}

void FakeVehicle::clearReceived()
{
    _commands.clear();
    _messages.clear();
    // Resetting this makes ignoreFirst rules count from the start again. The parser states are
    // kept, so a half-received frame can still complete and parseErrors does not fall.
    _commandSeen.clear();
    for (Transport* t : qAsConst(_transports)) {
        t->received.clear();
    }
}

// ---------------------------------------------------------------------------
// Identity and standard modes

void FakeVehicle::setAutopilotVersion(const AutopilotVersion& version)
{
    // The message is built at each request, so it gets a fresh sequence number and the MAVLink
    // version then in force. The version data is a copy; later changes need another call.
    setRequestableMessage(MAVLINK_MSG_ID_AUTOPILOT_VERSION, [this, version]() {
        mavlink_autopilot_version_t v;
        memset(&v, 0, sizeof(v));
        v.capabilities = version.capabilities;
        v.flight_sw_version = version.flightSwVersion;
        v.middleware_sw_version = version.middlewareSwVersion;
        memcpy(v.flight_custom_version, version.flightCustomVersion, sizeof(v.flight_custom_version));
        v.uid = version.uid;
        mavlink_message_t m;
        mavlink_msg_autopilot_version_encode_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &v);
        finalize(m);
        return m;
    });
}

void FakeVehicle::setAvailableModes(const QList<FlightMode>& modes, int fullRequestModeCount)
{
    // A negative full-request count means no limit. The total reported in each message stays the
    // full number of modes either way.
    _availableModes = modes;
    _fullRequestModeCount = fullRequestModeCount;
}

mavlink_message_t FakeVehicle::availableModesMessage(int index)
{
    // The index counts from 1, as in the protocol; one beyond the list gives a default-constructed
    // mode.
    const FlightMode mode = _availableModes.value(index - 1);
    char name[35] = {};
    // Names are cut at 35 bytes and zero-padded; one of full length has no terminator.
    memcpy(name, mode.name.constData(), static_cast<size_t>(qMin(mode.name.size(), 35)));
    mavlink_message_t m;
    mavlink_msg_available_modes_pack_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m,
                                          static_cast<uint8_t>(_availableModes.count()), static_cast<uint8_t>(index),
                                          mode.standardMode, mode.customMode, mode.properties, name);
    finalize(m);
    return m;
}

mavlink_message_t FakeVehicle::currentModeMessage(uint32_t customMode, uint32_t intendedCustomMode, uint8_t standardMode)
{
    mavlink_message_t m;
    // The pack call takes the standard mode first, unlike this method's own parameter order.
    mavlink_msg_current_mode_pack_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m,
                                       standardMode, customMode, intendedCustomMode);
    finalize(m);
    return m;
}

mavlink_message_t FakeVehicle::availableModesMonitorMessage(uint8_t seq)
{
    mavlink_message_t m;
    mavlink_msg_available_modes_monitor_pack_chan(static_cast<uint8_t>(_systemId), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, seq);
    finalize(m);
    return m;
}

bool FakeVehicle::_canSend(int messageId) const
{
    if (messageId == MAVLINK_MSG_ID_AVAILABLE_MODES) {
        // The modes are kept in their own list and not among the requestable messages, so they
        // need this separate check.
        return !_availableModes.isEmpty();
    }
    return _requestable.contains(messageId);
}

mavlink_message_t FakeVehicle::noFilesAnswer(const mavlink_message_t& request, uint8_t systemId)
{
    mavlink_file_transfer_protocol_t ftp;
    mavlink_msg_file_transfer_protocol_decode(&request, &ftp);
    MavlinkFTP::Request asked;
    memcpy(&asked, ftp.payload, sizeof(asked));
    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    // The reply's number is the request's plus one, wrapping from 65535 to 0, and the echoed
    // opcode lets the client match it to what it asked.
    reply.hdr.seqNumber = static_cast<uint16_t>(asked.hdr.seqNumber + 1);
    reply.hdr.session = asked.hdr.session;
    reply.hdr.req_opcode = asked.hdr.opcode;
    // Ending or resetting sessions succeeds even with no files, since nothing is open. Everything
    // else is refused with a single data byte, the error code.
    if (asked.hdr.opcode == MavlinkFTP::kCmdTerminateSession || asked.hdr.opcode == MavlinkFTP::kCmdResetSessions) {
        reply.hdr.opcode = MavlinkFTP::kRspAck;
    } else {
        reply.hdr.opcode = MavlinkFTP::kRspNak;
        reply.hdr.size = 1;
        reply.data[0] = MavlinkFTP::kErrFailFileNotFound;
    }
    mavlink_message_t out;
    // The reply comes from the component that was asked, which may differ from the vehicle's own.
    mavlink_msg_file_transfer_protocol_pack_chan(systemId, ftp.target_component, MAVLINK_COMM_0, &out, 0, request.sysid, request.compid,
                                                 reinterpret_cast<const uint8_t*>(&reply));
    return out;
}

void FakeVehicle::_answerWithoutFiles(int transport, const mavlink_message_t& message)
{
    // Without a file server (FakeFtpServer) the vehicle holds no files: it answers
    // every request for its own component with "file not found", as an autopilot's
    // file server does for missing files.
    mavlink_file_transfer_protocol_t ftp;
    mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
    // Components listed as fileless are answered for too; requests to others are left without a
    // reply.
    if (ftp.target_system != _systemId || (ftp.target_component != _componentId && !_filelessComponents.contains(ftp.target_component))) {
        return;
    }
    mavlink_message_t out = noFilesAnswer(message, static_cast<uint8_t>(_systemId));
    finalize(out);
    sendMessageOn(transport, out);
}

FakeVehicle::ReceivedCommand FakeVehicle::lastCommand(int command) const
{
    // Searches from the newest backwards. If the command never came, the result is all zeros, so
    // its command field is 0.
    for (auto it = _commands.crbegin(); it != _commands.crend(); ++it) {
        if (it->command == command) {
            return *it;
        }
    }
    ReceivedCommand none;
    memset(&none, 0, sizeof(none));
    return none;
}


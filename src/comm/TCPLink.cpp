/*
 * Keeps a TCP client connection on a thread of its own and turns socket traffic into the link's
 * signals. Starting the thread makes one connection attempt, then the event loop serves reads,
 * writes and errors until the thread is told to quit. The socket is created, used and destroyed on
 * that thread; other threads see only an atomic connected flag. The configuration holds the peer's
 * address and port, which are read at each attempt, so changing them on a live link takes a
 * restart.
 */
#include "TCPLink.h"

#include "UDPLink.h"   // get_ip_address

#include <QTcpSocket>
#include <QTimer>

// ---------------------------------------------------------------------------
// TCPConfiguration

TCPConfiguration::TCPConfiguration(const QString& name)
    : LinkConfiguration(name)
    , _address(QHostAddress::Any)
    , _port(5790)
{
}

TCPConfiguration::TCPConfiguration(TCPConfiguration* source)
    : LinkConfiguration(source)
    , _address(source->address())
    , _port(source->port())
{
}

// The base part is copied before the type check, so a source of another type still changes the
// base fields and leaves address and port as they were.
void TCPConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    auto* tcpSource = qobject_cast<TCPConfiguration*>(source);
    if (!tcpSource) {
        qWarning() << "Internal error";
        return;
    }
    _port = tcpSource->port();
    _address = tcpSource->address();
}

void TCPConfiguration::setHost(const QString host)
{
    // A dotted address comes back unchanged; a name is looked up, which blocks the caller, and
    // yields its first IPv4 address. If that fails, the old address stays.
    const QString ipAdd = get_ip_address(host);
    if (ipAdd.isEmpty()) {
        qWarning() << "TCP:" << "Could not resolve host:" << host;
        return;
    }
    _address = QHostAddress(ipAdd);
}

void TCPConfiguration::updateSettings()
{
    if (_link) {
        auto* tlink = qobject_cast<TCPLink*>(_link);
        if (tlink) {
            tlink->_restartConnection();
        }
    }
}

void TCPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<int>(_port));
    settings.setValue(QStringLiteral("host"), _address.toString());
    if (!targetEndpoint().isEmpty()) {
        settings.setValue(QStringLiteral("targetEndpoint"), targetEndpoint());
    }
    settings.endGroup();
}

void TCPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    // A missing port becomes 5790, while a missing host keeps the address already set.
    _port = static_cast<quint16>(settings.value(QStringLiteral("port"), 5790).toUInt());
    _address = QHostAddress(settings.value(QStringLiteral("host"), _address.toString()).toString());
    const QString endpoint = settings.value(QStringLiteral("targetEndpoint"), QString()).toString();
    if (!endpoint.isEmpty()) {
        setTargetEndpoint(endpoint);
        // Port and host are already loaded here, so a link that restarts connects to the new peer.
        updateSettings();
    }
    settings.endGroup();
}

// ---------------------------------------------------------------------------
// TCPLink

TCPLink::TCPLink(QSharedPointer<LinkConfiguration>& config)
    : LinkInterface(config)
    , _tcpConfig(qobject_cast<TCPConfiguration*>(config.data()))
{
    if (!_tcpConfig) {
        qWarning() << "Internal error";
    } else {
        const QString endpoint = config->targetEndpoint();
        setTargetEndpoint(endpoint.isEmpty() ? _tcpConfig->address().toString() : endpoint);
    }
    // The link object lives on its own thread, so queued calls to its slots run in the event loop
    // of run(), next to the socket.
    moveToThread(this);
}

TCPLink::~TCPLink()
{
    quit();
    wait();
}

QString TCPLink::getName() const
{
    return _config->name();
}

void TCPLink::run()
{
    // The event loop starts even when the attempt fails, so a running thread does not mean a
    // connection.
    _hardwareConnect();
    exec();

    // Stopped from another thread: the socket belongs to this thread, so it is closed here.
    if (_socket) {
        _socketIsConnected = false;
        _socket->disconnectFromHost();
        if (_socket->state() != QAbstractSocket::UnconnectedState) {
            _socket->waitForDisconnected(1000);
        }
        _socket->disconnect();
        delete _socket;
        _socket = nullptr;
        // Read by _disconnect() after its wait(), which makes the stopping thread the one that
        // announces the end.
        _closedAfterStop = true;
    }
}

bool TCPLink::_connect()
{
    // A thread left idle by a failed attempt is ended first, as start() does nothing on a running
    // thread. The result true means only that the thread was started; the outcome arrives as
    // connected or communicationError.
    if (isRunning()) {
        quit();
        wait();
    }
    start(NormalPriority);
    return true;
}

void TCPLink::_disconnect()
{
    quit();
    if (QThread::currentThread() != this) {
        // The thread has ended and closed its socket on the way out.
        wait();
        // Set only if run() had a socket to close: after a failed attempt no disconnected is
        // emitted, and clearing it keeps a second call from emitting again.
        if (_closedAfterStop) {
            _closedAfterStop = false;
            emit disconnected();
        }
        return;
    }
    // On the link's own thread waiting for itself is impossible, so the socket is closed here.
    // run() then finds none and leaves _closedAfterStop false, so disconnected is emitted once.
    if (_socket) {
        _socketIsConnected = false;
        _socket->disconnectFromHost();
        if (_socket->state() != QAbstractSocket::UnconnectedState) {
            _socket->waitForDisconnected(1000);
        }
        _socket->disconnect();
        _socket->deleteLater();
        _socket = nullptr;
        emit disconnected();
    }
}

void TCPLink::_restartConnection()
{
    if (isConnected()) {
        _disconnect();
        _connect();
    }
}

bool TCPLink::_hardwareConnect()
{
    _closedAfterStop = false;
    _socket = new QTcpSocket();

    // Tells a reported failure from a plain timeout. A refused connection raises errorOccurred,
    // the count becomes 1 and _socketError() has already told the user; a peer that stays silent
    // for 1000 ms leaves it at 0, and the general message below is sent.
    int errorsDuringAttempt = 0;
    const QMetaObject::Connection errorWatch = QObject::connect(
        _socket, &QAbstractSocket::errorOccurred, [&errorsDuringAttempt](QAbstractSocket::SocketError) { errorsDuringAttempt++; });

    _socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TCPLink::_readBytes);
    QObject::connect(_socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);
    // A peer that closes the connection leaves the link without a connection.
    QObject::connect(_socket, &QAbstractSocket::disconnected, this, [this]() { _socketIsConnected = false; });

    const bool made = _socket->waitForConnected(1000);
    // The lambda refers to a local variable, so it must be gone before this method returns.
    QObject::disconnect(errorWatch);

    if (!made) {
        if (errorsDuringAttempt == 0) {
            emit communicationError(tr("Link Error"), tr("Error on link %1. Connection failed").arg(getName()));
        }
        _socket->disconnect();
        _socket->deleteLater();
        _socket = nullptr;
        return false;
    }
    // Set before the signal, so a receiver called directly already sees isConnected() as true.
    _socketIsConnected = true;
    emit connected();
    return true;
}

void TCPLink::_readBytes()
{
    if (!_socket) {
        return;
    }
    const qint64 byteCount = _socket->bytesAvailable();
    if (byteCount) {
        QByteArray buffer;
        buffer.resize(static_cast<int>(byteCount));
        _socket->read(buffer.data(), buffer.size());
        emit bytesReceived(this, buffer);
    }
}

void TCPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    // The socket buffers the data, so bytesSent reports bytes handed over, not bytes that reached
    // the peer.
    _socket->write(data);
    emit bytesSent(this, data);
}

void TCPLink::_socketError(QAbstractSocket::SocketError socketError)
{
    // A peer closing the connection is an ordinary end, not an error to show; the disconnected
    // handler lowers the flag.
    if (socketError == QAbstractSocket::RemoteHostClosedError) {
        return;
    }
    emit communicationError(tr("Link Error"),
                            tr("Error on link %1. Error on socket: %2.").arg(getName(), _socket ? _socket->errorString() : QString()));
}

void TCPLink::waitForBytesWritten(int msecs)
{
    if (_socket) {
        _socket->waitForBytesWritten(msecs);
    }
}

void TCPLink::waitForReadyRead(int msecs)
{
    if (_socket) {
        _socket->waitForReadyRead(msecs);
    }
}

void TCPLink::_trySocketReconnect()
{
    if (_socket) {
        _socket->disconnect();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _socket = new QTcpSocket();
    _socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TCPLink::_readBytes);
    QObject::connect(_socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);
    // Blocks this thread for up to a second; the timer is left alone unless the connection is
    // made.
    if (_socket->waitForConnected(1000)) {
        _stopReconnectTimer();
    }
}

void TCPLink::_stopReconnectTimer()
{
    if (_reconnectTimer) {
        // Deferred deletion lets this run even inside the timer's own timeout, and the null
        // pointer makes a repeated call do nothing.
        _reconnectTimer->stop();
        _reconnectTimer->deleteLater();
        _reconnectTimer = nullptr;
    }
}

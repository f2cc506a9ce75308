/*
 * Runs the device search and the RFCOMM connection of a Bluetooth link. A scan fills a device list
 * and a name list, and choosing a name from them sets the address that the link connects to. The
 * link opens a new stream for each connection attempt; the outcome arrives later by signal and
 * sets the connected flag. Pointers double as state: a non-null agent means that a scan runs,
 * while a non-null socket means only that a stream exists, not that it is connected.
 */
#include "BluetoothLink.h"

#include "BluetoothBackend.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QDebug>

// ---------------------------------------------------------------------------
// BluetoothConfiguration

namespace {

// Queued connections need these argument types registered before the first delivery. Each
// constructor calls this, and repeating a registration does no harm.
void registerBluetoothTypes()
{
    qRegisterMetaType<QBluetoothDeviceInfo>("QBluetoothDeviceInfo");
    qRegisterMetaType<QBluetoothSocket::SocketError>("QBluetoothSocket::SocketError");
}

} // namespace

BluetoothConfiguration::BluetoothConfiguration(const QString& name)
    : LinkConfiguration(name)
{
    registerBluetoothTypes();
}

BluetoothConfiguration::BluetoothConfiguration(BluetoothConfiguration* source)
    : LinkConfiguration(source)
    , _device(source->device())
{
    registerBluetoothTypes();
}

BluetoothConfiguration::~BluetoothConfiguration()
{
    if (_agent) {
        // Deletes the agent directly rather than through _dropAgent, which would emit
        // scanningChanged from an object under destruction.
        _agent->stop();
        delete _agent;
        _agent = nullptr;
    }
}

void BluetoothConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    // A source of another link type leaves the device as it was.
    if (auto* bluetoothSource = qobject_cast<BluetoothConfiguration*>(source)) {
        _device = bluetoothSource->device();
    }
}

void BluetoothConfiguration::setDevName(const QString& name)
{
    // Takes the first match in discovery order. A name that is not in the current list changes
    // nothing and emits nothing.
    for (const BluetoothData& data : qAsConst(_deviceList)) {
        if (data.name == name) {
            _device = data;
            emit devNameChanged();
            emit addressChanged();
            return;
        }
    }
}

void BluetoothConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("deviceName"), _device.name);
    settings.setValue(QStringLiteral("address"), _device.address);
    settings.endGroup();
}

void BluetoothConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    // The current value serves as the default, so a missing key keeps what the device already had.
    _device.name = settings.value(QStringLiteral("deviceName"), _device.name).toString();
    _device.address = settings.value(QStringLiteral("address"), _device.address).toString();
    settings.endGroup();
}

QString BluetoothConfiguration::settingsTitle()
{
    return BluetoothBackend::instance()->isAvailable() ? tr("Bluetooth Link Settings") : tr("Bluetooth Not Available");
}

void BluetoothConfiguration::updateSettings()
{
    // The cast gives null when no Bluetooth link is attached. With one, the restart happens only
    // if it is connected; otherwise the new device is used at the next connect.
    if (auto* bluetoothLink = qobject_cast<BluetoothLink*>(link())) {
        bluetoothLink->_restartConnection();
    }
}

void BluetoothConfiguration::startScan()
{
    // A call during a running scan reuses the agent, so scanning stays true and only the search
    // and its lists start over.
    if (!_agent) {
        _agent = BluetoothBackend::instance()->createDiscovery(this);
        connect(_agent, &BluetoothDiscovery::deviceDiscovered, this, &BluetoothConfiguration::deviceDiscovered);
        connect(_agent, &BluetoothDiscovery::finished, this, &BluetoothConfiguration::doneScanning);
        connect(_agent, &BluetoothDiscovery::error, this, &BluetoothConfiguration::_scanFailed);
        emit scanningChanged();
    } else {
        _agent->stop();
    }
    _deviceList.clear();
    _nameList.clear();
    emit nameListChanged();
    _agent->start();
}

void BluetoothConfiguration::stopScan()
{
    if (_agent) {
        _agent->stop();
        _dropAgent();
    }
}

void BluetoothConfiguration::doneScanning()
{
    if (_agent) {
        _dropAgent();
    }
}

// A discovery that fails (no adapter, adapter off, input/output error) never
// reports finished: the scan ends here, so the page does not show a scan that
// runs for ever.
void BluetoothConfiguration::_scanFailed(const QString& errorText)
{
    qWarning() << "Bluetooth device discovery failed:" << errorText;
    if (_agent) {
        _dropAgent();
    }
}

void BluetoothConfiguration::_dropAgent()
{
    // Callers check that _agent is set. Its signals are cut first because deleteLater keeps it
    // alive for a while, and a late finished() could otherwise end a newer scan. Deletion is
    // deferred since this can run inside one of the agent's own signals.
    _agent->disconnect(this);
    _agent->deleteLater();
    _agent = nullptr;
    // Emitted after the pointer is cleared, because scanning() reads that pointer.
    emit scanningChanged();
}

void BluetoothConfiguration::deviceDiscovered(QBluetoothDeviceInfo info)
{
    // Devices are chosen by name, so one without a name could not be selected.
    if (info.name().isEmpty() || !info.isValid()) {
        return;
    }
    const BluetoothData data{ info.name(), info.address().toString() };
    // An inquiry can report a device repeatedly. Name and address must both match for a report to
    // be dropped, so two devices with the same name are both listed.
    if (_deviceList.contains(data)) {
        return;
    }
    _deviceList.append(data);
    _nameList.append(data.name);
    emit nameListChanged();
}

// ---------------------------------------------------------------------------
// BluetoothLink

BluetoothLink::BluetoothLink(QSharedPointer<LinkConfiguration>& config)
    : LinkInterface(config, false)
    , _bluetoothConfig(qobject_cast<BluetoothConfiguration*>(config.data()))
{
    if (!_bluetoothConfig) {
        qWarning() << "Internal error";
    }
}

BluetoothLink::~BluetoothLink()
{
    _disconnect();
}

QString BluetoothLink::getName() const
{
    return _config->name();
}

bool BluetoothLink::_connect()
{
    // The return value says only that the attempt was started; success or failure follows through
    // the stream's signals.
    _hardwareConnect();
    return true;
}

void BluetoothLink::_disconnect()
{
    if (_socket) {
        // Cutting the signals first keeps late events of this stream from changing the state of
        // the next one. A second call finds no socket and emits nothing.
        _socket->disconnect(this);
        _socket->deleteLater();
        _socket = nullptr;
        emit disconnected();
    }
    _connectedState = false;
}

void BluetoothLink::_restartConnection()
{
    if (isConnected()) {
        _disconnect();
        _connect();
    }
}

void BluetoothLink::_createSocket()
{
    if (_socket) {
        _socket->disconnect(this);
        delete _socket;
        _socket = nullptr;
    }
    _socket = BluetoothBackend::instance()->createStream(this);
    connect(_socket, &BluetoothStream::connected, this, &BluetoothLink::deviceConnected);
    connect(_socket, &BluetoothStream::readyRead, this, &BluetoothLink::readBytes);
    connect(_socket, &BluetoothStream::disconnected, this, &BluetoothLink::deviceDisconnected);
    connect(_socket, &BluetoothStream::errorOccurred, this,
            [this](int code) { deviceError(static_cast<QBluetoothSocket::SocketError>(code)); });
}

bool BluetoothLink::_hardwareConnect()
{
    _createSocket();
    const QString address = _bluetoothConfig ? _bluetoothConfig->address() : QString();
    _socket->connectToService(QBluetoothAddress(address), QBluetoothUuid(QBluetoothUuid::SerialPort));
    return true;
}

void BluetoothLink::deviceConnected()
{
    // Set before the signal, so that a receiver asking isConnected() gets true.
    _connectedState = true;
    emit connected();
}

void BluetoothLink::deviceDisconnected()
{
    _connectedState = false;
    qWarning() << "Bluetooth disconnected";
}

void BluetoothLink::deviceError(QBluetoothSocket::SocketError error)
{
    _connectedState = false;
    qWarning() << "Bluetooth error" << static_cast<int>(error);
    // The text comes from the stream; without one the error is still reported, with an empty text.
    emit communicationError(tr("Bluetooth Link Error"), _socket ? _socket->errorString() : QString());
}

void BluetoothLink::readBytes()
{
    // The pointer is tested on every pass because a receiver of bytesReceived may close the link,
    // which clears it.
    while (_socket) {
        const qint64 available = _socket->bytesAvailable();
        if (available <= 0) {
            break;
        }
        QByteArray buffer(static_cast<int>(available), Qt::Uninitialized);
        const qint64 count = _socket->read(buffer.data(), available);
        if (count <= 0) {
            break;
        }
        // A read may return less than was announced. With 100 bytes available and 60 read, the
        // last 40 are uninitialised and must be cut off.
        buffer.resize(static_cast<int>(count));
        emit bytesReceived(this, buffer);
    }
}

// A socket may take only part of a buffer: the rest is offered again until
// everything is written, so a MAVLink packet is never cut. When the socket
// stops taking bytes, what did go out is reported and the rest is dropped.
void BluetoothLink::_writeBytes(const QByteArray bytes)
{
    // A queued write can arrive after the link was closed; it is dropped.
    if (!_socket) {
        return;
    }
    qint64 written = 0;
    // For 280 bytes of which the socket takes 200, the second pass offers the remaining 80 from
    // offset 200. If that pass returns 0 or -1, the loop ends with 200 written.
    while (written < bytes.size()) {
        const qint64 count = _socket->write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            break;
        }
        written += count;
    }
    if (written < bytes.size()) {
        qWarning() << "Bluetooth write error" << written << "of" << bytes.size() << "bytes written";
    }
    // Receivers thus see exactly the bytes the socket took. If it took none of a non-empty buffer,
    // no signal is sent.
    if (written == bytes.size()) {
        emit bytesSent(this, bytes);
    } else if (written > 0) {
        emit bytesSent(this, bytes.left(static_cast<int>(written)));
    }
}

/*
 * Runs one link over a QSerialPort and keeps the settings that describe it. _connect drops the
 * current port and lets _hardwareConnect wait out a bootloader, open the port with retries and
 * apply the settings. From then on readyRead drives _readBytes, which passes the data on as
 * bytesReceived, while _writeBytes sends and linkError turns a lost device into connectionRemoved.
 * _port is the shared state: reading, writing and reconfiguring test it first. SerialConfiguration
 * can push changed settings into the open port through its link.
 */
#include "OrvLoggingCategory.h"
#include "SerialLink.h"

#include "LinkHost.h"
#include "LinkManager.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QThread>

ORV_LOGGING_CATEGORY(SerialLinkLog, "SerialLinkLog")

QStringList SerialConfiguration::kSupportedBaudRates;

namespace {
// Checks before giving up: each waits 100 rounds of at least 5 ms, so a port that stays in its
// bootloader is abandoned after 6 s or a little more.
constexpr int kBootloaderTests = 12;
constexpr int kOpenAttempts = 3;
}

// ---------------------------------------------------------------------------
// SerialLink

SerialLink::SerialLink(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow)
    : LinkInterface(config, isPX4Flow)
    , _serialConfig(qobject_cast<SerialConfiguration*>(config.data()))
{
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    if (!_serialConfig) {
        qWarning() << "Internal error";
        return;
    }
    qCDebug(SerialLinkLog) << "Create SerialLink " << _serialConfig->portName() << _serialConfig->baud()
                           << _serialConfig->flowControl() << _serialConfig->parity() << _serialConfig->dataBits()
                           << _serialConfig->stopBits();
    qCDebug(SerialLinkLog) << "portName: " << _serialConfig->portName();
}

SerialLink::~SerialLink()
{
    SerialLink::_disconnect();
}

QString SerialLink::getName() const
{
    return _config->name();
}

bool SerialLink::isConnected() const
{
    return _port && _port->isOpen();
}

// Sleeps in 5 ms slices and runs pending events between them, so the application keeps working
// during a wait: 50 rounds last at least 250 ms. User input stays queued. Other slots, including
// those of this link, can run before this returns.
void SerialLink::_waitRounds(int rounds)
{
    for (int i = 0; i < rounds; i++) {
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void SerialLink::_disconnect()
{
    if (_port) {
        _port->close();
        // Deferred deletion keeps the port object alive until control is back in the event loop,
        // in case this is reached from inside one of the port's own signals. Clearing _port makes
        // a second call do nothing.
        _port->deleteLater();
        _port = nullptr;
    }
}

bool SerialLink::_connect()
{
    qCDebug(SerialLinkLog) << "CONNECT CALLED";

    _disconnect();

    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorString;
    if (_hardwareConnect(error, errorString)) {
        return true;
    }

    LinkManager* linkManager = linkHost()->linkManager();
    if (linkManager && linkManager->isAutoconnectLink(this) && error == QSerialPort::PermissionError) {
        // An auto-connected port that is busy or not accessible: the auto-connect pass decides.
        return false;
    }
    _emitLinkError(tr("Error connecting: Could not create port. %1").arg(errorString));
    return false;
}

bool SerialLink::_hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString)
{
    if (_port) {
        qCDebug(SerialLinkLog) << "SerialLink:" << QString::number(reinterpret_cast<qulonglong>(this), 16) << "closing port";
        _port->close();
        _waitRounds(10);
        delete _port;
        _port = nullptr;
    }

    qCDebug(SerialLinkLog) << "SerialLink: hardwareConnect to " << _serialConfig->portName();

    if (_isBootloader()) {
        qCDebug(SerialLinkLog) << "Not connecting to a bootloader, waiting for 2nd chance";
        int tests = 0;
        // The port list is read afresh on each pass, as the description changes once the board
        // leaves its bootloader. The count is tested after the wait, so the twelfth wait ends in
        // failure without another look.
        while (_isBootloader()) {
            _waitRounds(100);
            if (++tests >= kBootloaderTests) {
                qWarning() << "Timeout waiting for something other than booloader";
                return false;
            }
        }
        // Gives a board that has just left its bootloader another 500 ms before the port is
        // opened; a port not seen in a bootloader skips this wait.
        _waitRounds(100);
    }

    _port = new QSerialPort(_serialConfig->portName(), this);
    // Connected before open(), so errors raised while opening reach linkError too.
    QObject::connect(_port, &QSerialPort::errorOccurred, this, &SerialLink::linkError);
    QObject::connect(_port, &QIODevice::readyRead, this, &SerialLink::_readBytes);

    // A failed attempt is followed by a wait of at least 250 ms, the last one too, so three
    // failures take 750 ms or more.
    for (int attempt = 0; attempt < kOpenAttempts; attempt++) {
        if (_port->open(QIODevice::ReadWrite)) {
            break;
        }
        qCDebug(SerialLinkLog) << "Port open failed, retrying";
        _waitRounds(50);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    if (!_port->isOpen()) {
        LinkManager* linkManager = linkHost()->linkManager();
        const bool autoconnect = linkManager && linkManager->isAutoconnectLink(this);
        qCDebug(SerialLinkLog) << "open failed" << _port->errorString() << _port->error() << getName()
                               << (autoconnect ? "true" : "false");
        // Saved before close() and delete: closing a port that is not open can replace its error,
        // and _connect needs the original to recognise PermissionError.
        error = _port->error();
        errorString = _port->errorString();
        emit communicationUpdate(getName(), tr("Error opening port: %1").arg(_port->errorString()));
        _port->close();
        delete _port;
        _port = nullptr;
        return false;
    }

    _port->setDataTerminalReady(true);

    qCDebug(SerialLinkLog) << "Configuring port";
    // The configuration holds plain ints with the values of the QSerialPort enums, such as 8 for
    // Data8, hence the casts.
    _port->setBaudRate(_serialConfig->baud());
    _port->setDataBits(static_cast<QSerialPort::DataBits>(_serialConfig->dataBits()));
    _port->setFlowControl(static_cast<QSerialPort::FlowControl>(_serialConfig->flowControl()));
    _port->setStopBits(static_cast<QSerialPort::StopBits>(_serialConfig->stopBits()));
    _port->setParity(static_cast<QSerialPort::Parity>(_serialConfig->parity()));

    // Announced last, so a receiver that writes at once already uses the configured speed and
    // framing.
    emit communicationUpdate(getName(), QStringLiteral("Opened port!"));
    emit connected();

    qCDebug(SerialLinkLog) << "Connection SeriaLink: " << "with settings" << _serialConfig->portName()
                           << _serialConfig->baud() << _serialConfig->dataBits() << _serialConfig->parity()
                           << _serialConfig->stopBits();
    return true;
}

bool SerialLink::_isBootloader()
{
    const QList<QSerialPortInfo> portList = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : portList) {
        qCDebug(SerialLinkLog) << "PortName    : " << info.portName() << "Description : " << info.description();
        qCDebug(SerialLinkLog) << "Manufacturer: " << info.manufacturer();
        // Lower-cased because the texts compared below are lower case: a description starting with
        // "PX4 BL" matches through "px4 bl".
        const QString description = info.description().toLower();
        if (info.portName().trimmed() == _serialConfig->portName()
            && (description.contains(QLatin1String("bootloader")) || description.contains(QLatin1String("px4 bl"))
                || description.contains(QLatin1String("px4 fmu v1.6")))) {
            qCDebug(SerialLinkLog) << "BOOTLOADER FOUND";
            return true;
        }
    }
    return false;
}

void SerialLink::_readBytes()
{
    if (_port && _port->isOpen()) {
        // Takes what is buffered now as one chunk, whose size has nothing to do with message
        // boundaries. With nothing buffered, no bytesReceived is emitted.
        const qint64 byteCount = _port->bytesAvailable();
        if (byteCount) {
            QByteArray buffer;
            buffer.resize(static_cast<int>(byteCount));
            _port->read(buffer.data(), buffer.size());
            emit bytesReceived(this, buffer);
        }
    } else {
        qWarning() << "Serial port not readable";
        _emitLinkError(tr("Could not read data - link %1 is disconnected!").arg(getName()));
    }
}

void SerialLink::_writeBytes(const QByteArray data)
{
    if (_port && _port->isOpen()) {
        emit bytesSent(this, data);
        _port->write(data);
    } else {
        qWarning() << "Serial port not writeable";
        _emitLinkError(tr("Could not send data - link %1 is disconnected!").arg(getName()));
    }
}

// Only ResourceError, which Qt reports when the device becomes unavailable, ends the link.
// Failures to open also arrive here, but _hardwareConnect deals with those itself.
void SerialLink::linkError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError) {
        qWarning() << "Serial port resource error, removing link";
        emit connectionRemoved(this);
    }
}

// Reapplies the same five settings as _hardwareConnect without reopening the port. A changed port
// name therefore takes effect only at the next _connect.
void SerialLink::_resetConfiguration()
{
    if (_port) {
        _port->setBaudRate(_serialConfig->baud());
        _port->setDataBits(static_cast<QSerialPort::DataBits>(_serialConfig->dataBits()));
        _port->setFlowControl(static_cast<QSerialPort::FlowControl>(_serialConfig->flowControl()));
        _port->setStopBits(static_cast<QSerialPort::StopBits>(_serialConfig->stopBits()));
        _port->setParity(static_cast<QSerialPort::Parity>(_serialConfig->parity()));
    }
}

void SerialLink::_emitLinkError(const QString& errorMsg)
{
    qCDebug(SerialLinkLog) << errorMsg;
    // The two-argument arg() fills both places in one pass, so a % sequence inside the name or the
    // message is not replaced.
    emit communicationError(tr("Link Error"), tr("Error on link %1. %2").arg(getName(), errorMsg));
}

// ---------------------------------------------------------------------------
// SerialConfiguration

SerialConfiguration::SerialConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

SerialConfiguration::SerialConfiguration(SerialConfiguration* copy)
    : LinkConfiguration(copy)
    , _baud(copy->baud())
    , _dataBits(copy->dataBits())
    , _flowControl(copy->flowControl())
    , _stopBits(copy->stopBits())
    , _parity(copy->parity())
    , _portName(copy->portName())
    , _portDisplayName(copy->portDisplayName())
    , _usbDirect(copy->usbDirect())
{
}

void SerialConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    auto* ssource = qobject_cast<SerialConfiguration*>(source);
    if (!ssource) {
        qWarning() << "Internal error";
        return;
    }
    // These assignments emit no change signals, and an open port keeps its settings until
    // updateSettings is called.
    _baud            = ssource->baud();
    _flowControl     = ssource->flowControl();
    _parity          = ssource->parity();
    _dataBits        = ssource->dataBits();
    _stopBits        = ssource->stopBits();
    _portName        = ssource->portName();
    _portDisplayName = ssource->portDisplayName();
    _usbDirect       = ssource->usbDirect();
}

void SerialConfiguration::updateSettings()
{
    // A configuration without a link, or linked to something other than a SerialLink, has no port
    // to update.
    if (_link) {
        auto* serialLink = qobject_cast<SerialLink*>(_link);
        if (serialLink) {
            serialLink->_resetConfiguration();
        }
    }
}

void SerialConfiguration::setPortName(const QString& portName)
{
    // Surrounding blanks do not count as a change, and an empty name is ignored, so a name once
    // set cannot be cleared here. The display name is derived anew with each accepted name.
    const QString pname = portName.trimmed();
    if (!pname.isEmpty() && pname != _portName) {
        _portName = pname;
        _portDisplayName = cleanPortDisplayname(pname);
    }
}

void SerialConfiguration::setUsbDirect(bool usbDirect)
{
    if (_usbDirect != usbDirect) {
        _usbDirect = usbDirect;
        emit usbDirectChanged(_usbDirect);
    }
}

QString SerialConfiguration::cleanPortDisplayname(const QString name)
{
    QString pname = name.trimmed();
    // The longer prefix goes first: /dev/cu.usbmodem1 becomes usbmodem1, while removing /dev/
    // first would leave cu.usbmodem1. A name such as /dev/ttyACM0 becomes ttyACM0.
    pname.remove(QStringLiteral("/dev/cu."));
    pname.remove(QStringLiteral("/dev/"));
    return pname;
}

void SerialConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("baud"),            _baud);
    settings.setValue(QStringLiteral("dataBits"),        _dataBits);
    settings.setValue(QStringLiteral("flowControl"),     _flowControl);
    settings.setValue(QStringLiteral("stopBits"),        _stopBits);
    settings.setValue(QStringLiteral("parity"),          _parity);
    settings.setValue(QStringLiteral("portName"),        _portName);
    settings.setValue(QStringLiteral("portDisplayName"), _portDisplayName);
    settings.endGroup();
}

// Takes only the keys that are present, under the names saveSettings writes; a missing one leaves
// the current value. A stored text that is not a number becomes 0 through toInt(). The display
// name is read as stored, not derived from the port name.
void SerialConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    if (settings.contains(QStringLiteral("baud")))            _baud            = settings.value(QStringLiteral("baud")).toInt();
    if (settings.contains(QStringLiteral("dataBits")))        _dataBits        = settings.value(QStringLiteral("dataBits")).toInt();
    if (settings.contains(QStringLiteral("flowControl")))     _flowControl     = settings.value(QStringLiteral("flowControl")).toInt();
    if (settings.contains(QStringLiteral("stopBits")))        _stopBits        = settings.value(QStringLiteral("stopBits")).toInt();
    if (settings.contains(QStringLiteral("parity")))          _parity          = settings.value(QStringLiteral("parity")).toInt();
    if (settings.contains(QStringLiteral("portName")))        _portName        = settings.value(QStringLiteral("portName")).toString();
    if (settings.contains(QStringLiteral("portDisplayName"))) _portDisplayName = settings.value(QStringLiteral("portDisplayName")).toString();
    settings.endGroup();
}

void SerialConfiguration::_initBaudRates()
{
    kSupportedBaudRates.clear();
    kSupportedBaudRates << QStringLiteral("2400") << QStringLiteral("4800") << QStringLiteral("9600")
                        << QStringLiteral("19200") << QStringLiteral("38400") << QStringLiteral("57600")
                        << QStringLiteral("115200") << QStringLiteral("230400") << QStringLiteral("460800")
                        << QStringLiteral("500000") << QStringLiteral("576000") << QStringLiteral("921600");
}

QStringList SerialConfiguration::supportedBaudRates()
{
    // Filled on the first request; later ones return the same list.
    if (kSupportedBaudRates.isEmpty()) {
        _initBaudRates();
    }
    return kSupportedBaudRates;
}

/*
 * Declares a serial port's settings and the link that uses them. The link takes the settings
 * object at construction, reads it when opening the port, and reads it again when updateSettings
 * asks for the open port to be reconfigured. Settings are stored as plain ints and become
 * QSerialPort enums only when they are applied. The link's connect and disconnect steps are
 * private overrides, reached through the base class or by friends.
 */
#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include <QLoggingCategory>
#include <QSerialPort>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(SerialLinkLog)

class SerialConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    SerialConfiguration(const QString& name);
    SerialConfiguration(SerialConfiguration* copy);

    // portDisplayName has no WRITE: it follows from portName through setPortName, or comes from
    // stored settings.
    Q_PROPERTY(int      baud            READ baud               WRITE setBaud           NOTIFY baudChanged)
    Q_PROPERTY(int      dataBits        READ dataBits           WRITE setDataBits       NOTIFY dataBitsChanged)
    Q_PROPERTY(int      flowControl     READ flowControl        WRITE setFlowControl    NOTIFY flowControlChanged)
    Q_PROPERTY(int      stopBits        READ stopBits           WRITE setStopBits       NOTIFY stopBitsChanged)
    Q_PROPERTY(int      parity          READ parity             WRITE setParity         NOTIFY parityChanged)
    Q_PROPERTY(QString  portName        READ portName           WRITE setPortName       NOTIFY portNameChanged)
    Q_PROPERTY(QString  portDisplayName READ portDisplayName                            NOTIFY portDisplayNameChanged)
    Q_PROPERTY(bool     usbDirect       READ usbDirect          WRITE setUsbDirect      NOTIFY usbDirectChanged)

    int     baud() const            { return _baud; }
    int     dataBits() const        { return _dataBits; }
    int     flowControl() const     { return _flowControl; }
    int     stopBits() const        { return _stopBits; }
    int     parity() const          { return _parity; }
    QString portName() const        { return _portName; }
    QString portDisplayName() const { return _portDisplayName; }
    bool    usbDirect() const       { return _usbDirect; }

    // Stores the value only; an open port gets it through updateSettings, a closed one at its next
    // connect. The same goes for the four setters below.
    void setBaud        (int baud)          { _baud = baud; }
    void setDataBits    (int databits)      { _dataBits = databits; }
    void setFlowControl (int flowControl)   { _flowControl = flowControl; }
    void setStopBits    (int stopBits)      { _stopBits = stopBits; }
    void setParity      (int parity)        { _parity = parity; }
    void setPortName    (const QString& portName);
    void setUsbDirect   (bool usbDirect);

    static QStringList supportedBaudRates();
    static QString cleanPortDisplayname(const QString name);

    bool        isHighLatencyAllowed() override { return true; }
    LinkType    type() override                 { return LinkConfiguration::TypeSerial; }
    void        loadSettings(QSettings& settings, const QString& root) override;
    void        saveSettings(QSettings& settings, const QString& root) override;
    QString     settingsURL() override          { return QStringLiteral("SerialSettings.qml"); }
    QString     settingsTitle() override        { return tr("Serial Link Settings"); }
    void        updateSettings() override;
    void        copyFrom(LinkConfiguration* source) override;

signals:
    void baudChanged            ();
    void dataBitsChanged        ();
    void flowControlChanged     ();
    void stopBitsChanged        ();
    void parityChanged          ();
    void portNameChanged        ();
    void portDisplayNameChanged ();
    void usbDirectChanged       (bool usbDirect);

private:
    static void _initBaudRates();

    // The defaults amount to 57600 baud, 8 data bits, no parity, one stop bit and no flow control.
    int     _baud           = 57600;
    int     _dataBits       = QSerialPort::Data8;
    int     _flowControl    = QSerialPort::NoFlowControl;
    int     _stopBits       = QSerialPort::OneStop;
    int     _parity         = QSerialPort::NoParity;
    // Trimmed when it comes through setPortName; loadSettings takes the stored text as it is.
    QString _portName;
    QString _portDisplayName;
    bool    _usbDirect      = false;

    // Shared by all configurations and empty until supportedBaudRates is first called.
    static QStringList kSupportedBaudRates;
};

// A serial link lives on the main thread; opening its port waits out a bootloader and retries,
// processing every event but user input meanwhile.
class SerialLink : public LinkInterface
{
    Q_OBJECT

    friend class SerialConfiguration;
    friend class LinkManager;
    friend class SerialLinkTest;

public:
    SerialLink(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow = false);
    ~SerialLink() override;

    // LinkInterface
    QString getName() const override;
    // A reset request has no effect on a serial link.
    void    requestReset() override {}
    bool    isConnected() const override;

signals:
    void aboutToCloseFlag();

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();

public slots:
    void linkError(QSerialPort::SerialPortError error);

private:
    bool _connect() override;
    void _disconnect() override;

    // Both out parameters are set only when opening the port fails; after a bootloader timeout it
    // returns false and leaves them untouched.
    bool _hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString);
    bool _isBootloader();
    void _resetConfiguration();
    void _emitLinkError(const QString& errorMsg);
    static void _waitRounds(int rounds);

    // Created in _hardwareConnect as a child of this link; null while no port is in use.
    QSerialPort*         _port = nullptr;
    // Points to the configuration object given to the constructor and does not own it; null if
    // that object is of another type.
    SerialConfiguration* _serialConfig = nullptr;
};

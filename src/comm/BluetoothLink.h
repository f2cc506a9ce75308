#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothSocket>
#include <QList>
#include <QStringList>

class BluetoothDiscovery;
class BluetoothStream;

// One Bluetooth device: its name and its address in Qt's text form.
struct BluetoothData
{
    QString name;
    QString address;

    bool operator==(const BluetoothData& other) const { return name == other.name && address == other.address; }
    bool operator!=(const BluetoothData& other) const { return !(*this == other); }
};

// Settings of a Bluetooth (RFCOMM, Serial Port Profile) link: the chosen
// device, and the device discovery that the settings page shows.
class BluetoothConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    Q_PROPERTY(QString     devName  READ devName  WRITE setDevName NOTIFY devNameChanged)
    Q_PROPERTY(QString     address  READ address                   NOTIFY addressChanged)
    Q_PROPERTY(QStringList nameList READ nameList                  NOTIFY nameListChanged)
    Q_PROPERTY(bool        scanning READ scanning                  NOTIFY scanningChanged)

    BluetoothConfiguration(const QString& name);
    BluetoothConfiguration(BluetoothConfiguration* source);
    ~BluetoothConfiguration() override;

    QString     devName() const  { return _device.name; }
    QString     address() const  { return _device.address; }
    QStringList nameList() const { return _nameList; }
    bool        scanning() const { return _agent != nullptr; }
    void        setDevName(const QString& name);

    const BluetoothData& device() const { return _device; }

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void stopScan();

    // LinkConfiguration
    LinkType    type() override { return LinkConfiguration::TypeBluetooth; }
    void        loadSettings(QSettings& settings, const QString& root) override;
    void        saveSettings(QSettings& settings, const QString& root) override;
    QString     settingsURL() override { return QStringLiteral("BluetoothSettings.qml"); }
    QString     settingsTitle() override;
    void        updateSettings() override;
    void        copyFrom(LinkConfiguration* source) override;

public slots:
    void deviceDiscovered(QBluetoothDeviceInfo info);
    void doneScanning();

signals:
    void newDevice(QBluetoothDeviceInfo info);
    void devNameChanged();
    void addressChanged();
    void nameListChanged();
    void scanningChanged();

private:
    void _scanFailed(const QString& errorText);
    void _dropAgent();

    BluetoothData        _device;
    BluetoothDiscovery*  _agent = nullptr;
    QList<BluetoothData> _deviceList;
    QStringList          _nameList;
};

// A link over an RFCOMM socket to the configuration's device. It lives on the
// main thread: its run() does nothing and socket events arrive in the main
// event loop; writes from other threads come through the queued write path.
class BluetoothLink : public LinkInterface
{
    Q_OBJECT

    friend class BluetoothConfiguration;
    friend class LinkManager;
    friend class BluetoothLinkTest;

public:
    BluetoothLink(QSharedPointer<LinkConfiguration>& config);
    ~BluetoothLink() override;

    // LinkInterface
    QString getName() const override;
    void    requestReset() override {}
    bool    isConnected() const override { return _connectedState; }

public slots:
    void readBytes();
    void deviceConnected();
    void deviceDisconnected();
    void deviceError(QBluetoothSocket::SocketError error);

private slots:
    void _writeBytes(const QByteArray bytes) override;

protected:
    // QThread: the link never runs a thread of its own.
    void run() override {}

private:
    bool _connect() override;
    void _disconnect() override;

    bool _hardwareConnect();
    void _createSocket();
    void _restartConnection();

    BluetoothConfiguration* _bluetoothConfig;
    bool                    _connectedState = false;
    BluetoothStream*        _socket = nullptr;
};

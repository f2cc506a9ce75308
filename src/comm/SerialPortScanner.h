#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSerialPortInfo>
#include <QThread>

// Lists the machine's serial ports on a thread of its own: the listing walks the
// device database (tens of milliseconds) and must not stall the GUI thread. One
// listing runs at a time; a request while one runs is answered by that one. While
// the device folder has not changed since the last listing, a request is answered
// with that listing's ports: a serial port appears and goes with its device node.
class SerialPortScanner : public QObject
{
    Q_OBJECT
public:
    explicit SerialPortScanner(QObject* parent = nullptr, const QString& deviceFolder = QStringLiteral("/dev"));
    ~SerialPortScanner() override;

    // Asks for the current ports; portsScanned follows on this object's thread, never
    // before this returns.
    void requestScan();
    bool scanning() const { return _scanning; }
    // Listings of the machine's ports made so far.
    int listings() const { return _listings; }

signals:
    void portsScanned(const QList<QSerialPortInfo>& ports);

    void _scan();                 // to the worker

private:
    void _scanned(const QList<QSerialPortInfo>& ports);

    QThread                 _thread;
    QFileSystemWatcher      _deviceWatcher;
    bool                    _watching = false;
    bool                    _devicesChanged = true;
    bool                    _scanning = false;
    int                     _listings = 0;
    QList<QSerialPortInfo>  _lastPorts;
};

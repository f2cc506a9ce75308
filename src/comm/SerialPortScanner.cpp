/*
 * Moves the port listing to a worker object on a low-priority thread and brings the result back by
 * queued signals. requestScan either sends _scan to the worker or posts the remembered ports; both
 * ways end in _scanned, which clears the busy flag, keeps the ports and emits portsScanned.
 */
#include "SerialPortScanner.h"

namespace {

class SerialPortListWorker : public QObject
{
    Q_OBJECT
public:
    void scan() { emit scanned(QSerialPortInfo::availablePorts()); }

signals:
    void scanned(const QList<QSerialPortInfo>& ports);
};

} // namespace

SerialPortScanner::SerialPortScanner(QObject* parent, const QString& deviceFolder)
    : QObject(parent)
{
    qRegisterMetaType<QList<QSerialPortInfo>>("QList<QSerialPortInfo>");
    auto* worker = new SerialPortListWorker;
    worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &SerialPortScanner::_scan, worker, &SerialPortListWorker::scan, Qt::QueuedConnection);
    connect(worker, &SerialPortListWorker::scanned, this, &SerialPortScanner::_scanned, Qt::QueuedConnection);
    _thread.setObjectName(QStringLiteral("SerialPortScanner"));
    _thread.start(QThread::LowPriority);

    // Without a watch on the device folder every request lists the ports.
    _watching = _deviceWatcher.addPath(deviceFolder);
    connect(&_deviceWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { _devicesChanged = true; });
}

SerialPortScanner::~SerialPortScanner()
{
    // quit() lets a listing already running finish, and wait() blocks until then, since a QThread
    // must not be destroyed while it runs.
    _thread.quit();
    _thread.wait();
}

void SerialPortScanner::requestScan()
{
    if (_scanning) {
        return;
    }
    _scanning = true;
    if (_watching && !_devicesChanged) {
        // Posted rather than called, so the answer arrives asynchronously just as after a real
        // listing, and _scanning stays set until then.
        QMetaObject::invokeMethod(this, [this] { _scanned(_lastPorts); }, Qt::QueuedConnection);
        return;
    }
    // Cleared before the listing starts: a change while it runs is listed next time.
    _devicesChanged = false;
    _listings++;
    emit _scan();
}

void SerialPortScanner::_scanned(const QList<QSerialPortInfo>& ports)
{
    _scanning = false;
    _lastPorts = ports;
    emit portsScanned(ports);
}

#include "SerialPortScanner.moc"

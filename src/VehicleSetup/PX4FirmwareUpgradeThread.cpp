#include "PX4FirmwareUpgradeThread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "OrvSerialPortInfo.h"

namespace {
QMutex s_listerMutex;
FirmwareUpgradePortLister s_lister;
std::atomic<int> s_radioSettleMs { 2000 };

QList<FirmwareUpgradePort> systemPorts()
{
    QList<FirmwareUpgradePort> ports;
    const QList<OrvSerialPortInfo> infos = OrvSerialPortInfo::availablePorts();
    for (const OrvSerialPortInfo& info : infos) {
        FirmwareUpgradePort port;
        port.portName = info.portName();
        port.systemLocation = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        OrvSerialPortInfo::BoardType_t boardType = OrvSerialPortInfo::BoardTypeUnknown;
        info.getBoardInfo(boardType, port.boardName);
        port.boardType = boardType;
        port.canFlash = info.canFlash();
        ports.append(port);
    }
    return ports;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Worker

PX4FirmwareUpgradeThreadWorker::PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller)
    : _controller(controller)
{
    connect(controller, &PX4FirmwareUpgradeThreadController::_initThreadWorker, this, &PX4FirmwareUpgradeThreadWorker::_init);
    connect(controller, &PX4FirmwareUpgradeThreadController::_startFindBoardLoopOnThread, this,
            &PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop);
    connect(controller, &PX4FirmwareUpgradeThreadController::_flashOnThread, this, &PX4FirmwareUpgradeThreadWorker::_flash);
    connect(controller, &PX4FirmwareUpgradeThreadController::_cancel, this, &PX4FirmwareUpgradeThreadWorker::_cancel);
}

PX4FirmwareUpgradeThreadWorker::~PX4FirmwareUpgradeThreadWorker()
{
    delete _bootloaderPort;
}

void PX4FirmwareUpgradeThreadWorker::_init()
{
    _findBoardTimer = new QTimer(this);
    _findBoardTimer->setSingleShot(true);
    _findBoardTimer->setInterval(100);
    connect(_findBoardTimer, &QTimer::timeout, this, &PX4FirmwareUpgradeThreadWorker::_findBoardOnce);

    _bootloader = new Bootloader(this);
    connect(_bootloader, &Bootloader::updateProgress, this, &PX4FirmwareUpgradeThreadWorker::_updateProgress);
}

void PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop()
{
    _foundBoard = false;
    _findBoardFirstAttempt = true;
    _findBoardOnce();
}

void PX4FirmwareUpgradeThreadWorker::_findBoardOnce()
{
    qCDebug(FirmwareUpgradeVerboseLog) << "_findBoardOnce";

    FirmwareUpgradePort portInfo;
    int boardType = OrvSerialPortInfo::BoardTypeUnknown;
    QString boardName;

    if (_findBoardFromPorts(portInfo, boardType, boardName)) {
        if (!_foundBoard) {
            _foundBoard = true;
            _foundBoardPortInfo = portInfo;
            emit foundBoard(_findBoardFirstAttempt, portInfo, boardType, boardName);
            if (!_findBoardFirstAttempt) {
                if (boardType == OrvSerialPortInfo::BoardTypeSiKRadio) {
                    _3drRadioForceBootloader(portInfo);
                } else {
                    _findBootloader(portInfo, false /* radioMode */, true /* errorOnNotFound */);
                }
                // The caller restarts the scan.
                return;
            }
        }
    } else {
        if (_foundBoard) {
            _foundBoard = false;
            qCDebug(FirmwareUpgradeLog) << "Board gone";
            emit boardGone();
        } else if (_findBoardFirstAttempt) {
            emit noBoardFound();
        }
    }

    _findBoardFirstAttempt = false;
    _findBoardTimer->start();
}

bool PX4FirmwareUpgradeThreadWorker::_findBoardFromPorts(FirmwareUpgradePort& portInfo, int& type, QString& boardName)
{
    const QList<FirmwareUpgradePort> ports = PX4FirmwareUpgradeThreadController::availablePorts();
    for (const FirmwareUpgradePort& port : ports) {
        qCDebug(FirmwareUpgradeVerboseLog) << "Serial Port --------------";
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard type" << port.boardType;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard name" << port.boardName;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tmanufacturer:" << port.manufacturer;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tport name:" << port.portName;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tdescription:" << port.description;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tsystem location:" << port.systemLocation;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tvendor ID:" << port.vendorId;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tproduct ID:" << port.productId;
        if (port.canFlash) {
            portInfo = port;
            type = port.boardType;
            boardName = port.boardName;
            return true;
        }
    }
    return false;
}

void PX4FirmwareUpgradeThreadWorker::_releasePort()
{
    if (_bootloaderPort) {
        _bootloaderPort->close();
        _bootloaderPort->deleteLater();
        _bootloaderPort = nullptr;
    }
}

bool PX4FirmwareUpgradeThreadWorker::_findBootloader(const FirmwareUpgradePort& portInfo, bool radioMode, bool errorOnNotFound)
{
    qCDebug(FirmwareUpgradeLog) << "_findBootloader" << portInfo.systemLocation;

    _releasePort();
    _bootloaderPort = new QSerialPort();
    if (radioMode) {
        _bootloaderPort->setBaudRate(QSerialPort::Baud115200);
    }

    const int settleMs = PX4FirmwareUpgradeThreadController::radioSettleMs();
    for (int i = 0; i < 10; ++i) {
        if (!_bootloader->open(_bootloaderPort, portInfo.systemLocation)) {
            QThread::msleep(100);
            continue;
        }
        if (radioMode) {
            QThread::msleep(static_cast<unsigned long>(settleMs));
        }

        uint32_t bootloaderVersion = 0, boardID = 0, flashSize = 0;
        const bool found = _bootloader->sync(_bootloaderPort)
                           && (radioMode ? _bootloader->get3DRRadioBoardId(_bootloaderPort, boardID)
                                         : _bootloader->getPX4BoardInfo(_bootloaderPort, bootloaderVersion, boardID, flashSize));
        if (found) {
            qCDebug(FirmwareUpgradeLog) << "Found bootloader";
            emit foundBootloader(static_cast<int>(bootloaderVersion), static_cast<int>(boardID), static_cast<int>(flashSize));
            return true;
        }
        _releasePort();
        qCDebug(FirmwareUpgradeLog) << "Bootloader error:" << _bootloader->errorString();
        if (errorOnNotFound) {
            emit error(_bootloader->errorString());
        }
        return false;
    }

    if (radioMode) {
        QThread::msleep(static_cast<unsigned long>(settleMs));
    }
    qCDebug(FirmwareUpgradeLog) << "Bootloader open port failed:" << _bootloader->errorString();
    if (errorOnNotFound) {
        emit error(_bootloader->errorString());
    }
    _releasePort();
    return false;
}

void PX4FirmwareUpgradeThreadWorker::_3drRadioForceBootloader(const FirmwareUpgradePort& portInfo)
{
    // A radio already in its bootloader answers at once.
    if (_findBootloader(portInfo, true /* radioMode */, false /* errorOnNotFound */)) {
        return;
    }

    const unsigned long settleMs = static_cast<unsigned long>(PX4FirmwareUpgradeThreadController::radioSettleMs());
    QSerialPort port;
    port.setPortName(portInfo.systemLocation);
    port.setBaudRate(QSerialPort::Baud57600);

    emit status(tr("Putting radio into command mode"));
    QThread::msleep(settleMs);
    if (!port.open(QIODevice::ReadWrite)) {
        emit error(tr("Unable to open port: %1 error: %2").arg(portInfo.systemLocation, port.errorString()));
        return;
    }

    QThread::msleep(settleMs);
    port.write("+++", 3);
    if (!port.waitForReadyRead(1500)) {
        emit error(tr("Unable to put radio into command mode"));
        return;
    }
    const QByteArray answer = port.readAll();
    if (!answer.contains("OK")) {
        qCDebug(FirmwareUpgradeLog) << answer;
        emit error(tr("Unable to put radio into command mode"));
        return;
    }

    emit status(tr("Rebooting radio to bootloader"));
    port.write("AT&UPDATE\r\n", 11);
    if (!port.waitForBytesWritten(1500)) {
        emit error(tr("Unable to reboot radio (bytes written)"));
        return;
    }
    if (!port.waitForReadyRead(1500)) {
        emit error(tr("Unable to reboot radio (ready read)"));
        return;
    }
    port.close();
    QThread::msleep(settleMs);

    _findBootloader(portInfo, true /* radioMode */, true /* errorOnNotFound */);
}

bool PX4FirmwareUpgradeThreadWorker::_erase()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadWorker::_erase";
    emit eraseStarted();
    emit status(tr("Erasing previous program..."));
    if (_bootloader->erase(_bootloaderPort)) {
        qCDebug(FirmwareUpgradeLog) << "Erase complete";
        emit status(tr("Erase complete"));
        emit eraseComplete();
        return true;
    }
    qCDebug(FirmwareUpgradeLog) << "Erase failed:" << _bootloader->errorString();
    emit error(_bootloader->errorString());
    return false;
}

void PX4FirmwareUpgradeThreadWorker::_flash()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadWorker::_flash";

    if (!_bootloaderPort || !_controller->image()) {
        emit error(tr("Bootloader not found"));
        return;
    }

    if (!_erase()) {
        // The board is rebooted back into what it runs; the failure is the last word.
        _reboot();
        return;
    }

    emit status(tr("Programming new version..."));
    if (!_bootloader->program(_bootloaderPort, _controller->image())) {
        _releasePort();
        qCDebug(FirmwareUpgradeLog) << "Program failed:" << _bootloader->errorString();
        emit error(_bootloader->errorString());
        return;
    }
    emit status(QStringLiteral("Program complete"));

    emit status(tr("Verifying program..."));
    if (!_bootloader->verify(_bootloaderPort, _controller->image())) {
        qCDebug(FirmwareUpgradeLog) << "Verify failed:" << _bootloader->errorString();
        emit error(_bootloader->errorString());
        return;
    }
    emit status(tr("Verify complete"));
    // The verify has already told the board to boot: the port is only let go.
    _releasePort();
    emit flashComplete();
}

void PX4FirmwareUpgradeThreadWorker::_reboot()
{
    if (_bootloaderPort) {
        if (_bootloaderPort->isOpen()) {
            _bootloader->reboot(_bootloaderPort);
        }
        _releasePort();
    }
}

void PX4FirmwareUpgradeThreadWorker::_cancel()
{
    _releasePort();
}

// ---------------------------------------------------------------------------------------------
// Controller

PX4FirmwareUpgradeThreadController::PX4FirmwareUpgradeThreadController(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<FirmwareUpgradePort>("FirmwareUpgradePort");

    _worker = new PX4FirmwareUpgradeThreadWorker(this);
    _workerThread = new QThread(this);
    _workerThread->setObjectName(QStringLiteral("FirmwareUpgrade"));
    _worker->moveToThread(_workerThread);
    // The worker has no parent: it goes once its thread has stopped.
    connect(_workerThread, &QThread::finished, _worker, &QObject::deleteLater);

    connect(_worker, &PX4FirmwareUpgradeThreadWorker::updateProgress, this, &PX4FirmwareUpgradeThreadController::updateProgress);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBoard, this, &PX4FirmwareUpgradeThreadController::foundBoard);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::noBoardFound, this, &PX4FirmwareUpgradeThreadController::noBoardFound);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::boardGone, this, &PX4FirmwareUpgradeThreadController::boardGone);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBootloader, this, &PX4FirmwareUpgradeThreadController::foundBootloader);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::error, this, &PX4FirmwareUpgradeThreadController::error);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::status, this, &PX4FirmwareUpgradeThreadController::status);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseStarted, this, &PX4FirmwareUpgradeThreadController::eraseStarted);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseComplete, this, &PX4FirmwareUpgradeThreadController::eraseComplete);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::flashComplete, this, &PX4FirmwareUpgradeThreadController::flashComplete);

    _workerThread->start();
    emit _initThreadWorker();
}

PX4FirmwareUpgradeThreadController::~PX4FirmwareUpgradeThreadController()
{
    _workerThread->quit();
    _workerThread->wait();
    // The worker went with its thread's end; this covers a thread that never ran its loop.
    delete _worker.data();
}

void PX4FirmwareUpgradeThreadController::startFindBoardLoop()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::findBoard";
    emit _startFindBoardLoopOnThread();
}

void PX4FirmwareUpgradeThreadController::cancel()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::cancel";
    emit _cancel();
}

void PX4FirmwareUpgradeThreadController::flash(const FirmwareImage* image)
{
    _image = image;
    emit _flashOnThread();
}

void PX4FirmwareUpgradeThreadController::setPortLister(FirmwareUpgradePortLister lister)
{
    QMutexLocker lock(&s_listerMutex);
    s_lister = std::move(lister);
}

QList<FirmwareUpgradePort> PX4FirmwareUpgradeThreadController::availablePorts()
{
    FirmwareUpgradePortLister lister;
    {
        QMutexLocker lock(&s_listerMutex);
        lister = s_lister;
    }
    return lister ? lister() : systemPorts();
}

void PX4FirmwareUpgradeThreadController::setRadioSettleMs(int ms)
{
    s_radioSettleMs = ms;
}

int PX4FirmwareUpgradeThreadController::radioSettleMs()
{
    return s_radioSettleMs;
}

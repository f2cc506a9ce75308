#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Bootloader;
class FirmwareImage;
class PX4FirmwareUpgradeThreadController;
class QSerialPort;
class QThread;
class QTimer;

/// A serial port of the machine as the board scan sees it: where it is, what it says of
/// itself and which board class it carries.
struct FirmwareUpgradePort {
    QString portName;
    QString systemLocation;
    QString description;
    QString manufacturer;
    int     vendorId = 0;
    int     productId = 0;
    int     boardType = 5;      ///< OrvSerialPortInfo::BoardType_t
    QString boardName;
    bool    canFlash = false;
};
Q_DECLARE_METATYPE(FirmwareUpgradePort)

/// Lists the machine's serial ports for the board scan. The default asks the system's port
/// list; pseudo-terminals are not in it, so a lister can be put in its place.
using FirmwareUpgradePortLister = std::function<QList<FirmwareUpgradePort>()>;

/// Runs on the upgrade thread: scans for boards, finds their bootloader and flashes.
class PX4FirmwareUpgradeThreadWorker : public QObject
{
    Q_OBJECT

public:
    explicit PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller);
    ~PX4FirmwareUpgradeThreadWorker() override;

signals:
    void updateProgress(int curr, int total);
    void foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int type, QString boardName);
    void noBoardFound();
    void boardGone();
    void foundBootloader(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& statusText);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();

private slots:
    void _init();
    void _startFindBoardLoop();
    void _reboot();
    void _flash();
    void _findBoardOnce();
    void _updateProgress(int curr, int total) { emit updateProgress(curr, total); }
    void _cancel();

private:
    bool _findBoardFromPorts(FirmwareUpgradePort& portInfo, int& type, QString& boardName);
    bool _findBootloader(const FirmwareUpgradePort& portInfo, bool radioMode, bool errorOnNotFound);
    void _3drRadioForceBootloader(const FirmwareUpgradePort& portInfo);
    bool _erase();
    void _releasePort();

    PX4FirmwareUpgradeThreadController* _controller = nullptr;
    Bootloader* _bootloader = nullptr;
    QSerialPort* _bootloaderPort = nullptr;
    QTimer* _findBoardTimer = nullptr;
    bool _foundBoard = false;
    bool _findBoardFirstAttempt = true;
    FirmwareUpgradePort _foundBoardPortInfo;
};

/// The main-thread face of the flashing machinery: requests go to the worker on its own
/// thread as queued signals and every worker signal comes back here.
class PX4FirmwareUpgradeThreadController : public QObject
{
    Q_OBJECT

public:
    explicit PX4FirmwareUpgradeThreadController(QObject* parent = nullptr);
    ~PX4FirmwareUpgradeThreadController() override;

    void startFindBoardLoop();
    void cancel();
    void flash(const FirmwareImage* image);
    const FirmwareImage* image() const { return _image; }

    /// The port list of every scan; an empty function restores the system's list.
    static void setPortLister(FirmwareUpgradePortLister lister);
    static QList<FirmwareUpgradePort> availablePorts();

    /// Waits of the radio's command mode (2000 ms in normal use).
    static void setRadioSettleMs(int ms);
    static int radioSettleMs();

signals:
    void foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType, QString boardName);
    void noBoardFound();
    void boardGone();
    void foundBootloader(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& status);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();
    void updateProgress(int curr, int total);

    void _initThreadWorker();
    void _startFindBoardLoopOnThread();
    void _flashOnThread();
    void _cancel();

private:
    QPointer<PX4FirmwareUpgradeThreadWorker> _worker;
    QThread* _workerThread = nullptr;
    const FirmwareImage* _image = nullptr;
};

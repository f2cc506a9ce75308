#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>

#include "PX4FirmwareUpgradeThread.h"

class FirmwareImage;
class OrvFileDownload;

/// Controller of the firmware page: finds the board, resolves the firmware from the
/// catalogue or a file, downloads and checks it, and has the upgrade thread flash it,
/// with progress on the page's bar and a running log in its status area.
class FirmwareUpgradeController : public QObject
{
    Q_OBJECT

public:
    FirmwareUpgradeController();
    ~FirmwareUpgradeController() override;

    typedef enum {
        AutoPilotStackPX4,
        AutoPilotStackAPM,
        PX4FlowPX4,
        PX4FlowAPM,
        ThreeDRRadio,
        SingleFirmwareMode
    } AutoPilotStackType_t;
    Q_ENUM(AutoPilotStackType_t)

    typedef enum { StableFirmware, BetaFirmware, DeveloperFirmware, CustomFirmware } FirmwareBuildType_t;
    Q_ENUM(FirmwareBuildType_t)

    typedef enum {
        CopterFirmware,
        HeliFirmware,
        PlaneFirmware,
        RoverFirmware,
        SubFirmware,
        DefaultVehicleFirmware
    } FirmwareVehicleType_t;
    Q_ENUM(FirmwareVehicleType_t)

    /// The key of the catalogue: what the user asks for.
    class FirmwareIdentifier
    {
    public:
        FirmwareIdentifier(AutoPilotStackType_t stack = AutoPilotStackPX4, FirmwareBuildType_t firmware = StableFirmware,
                           FirmwareVehicleType_t vehicle = DefaultVehicleFirmware)
            : autopilotStackType(stack)
            , firmwareType(firmware)
            , firmwareVehicleType(vehicle)
        {
        }
        bool operator==(const FirmwareIdentifier& other) const
        {
            return autopilotStackType == other.autopilotStackType && firmwareType == other.firmwareType
                   && firmwareVehicleType == other.firmwareVehicleType;
        }
        AutoPilotStackType_t  autopilotStackType;
        FirmwareBuildType_t   firmwareType;
        FirmwareVehicleType_t firmwareVehicleType;
    };

    Q_PROPERTY(bool downloadingFirmwareList READ downloadingFirmwareList WRITE setDownloadingFirmwareList NOTIFY downloadingFirmwareListChanged)
    Q_PROPERTY(QString boardPort READ boardPort NOTIFY boardFound)
    Q_PROPERTY(QString boardDescription READ boardDescription NOTIFY boardFound)
    Q_PROPERTY(QString boardType READ boardType WRITE setBoardType NOTIFY boardFound)
    Q_PROPERTY(bool pixhawkBoard READ pixhawkBoard NOTIFY boardFound)
    Q_PROPERTY(bool px4FlowBoard READ px4FlowBoard NOTIFY boardFound)
    Q_PROPERTY(FirmwareBuildType_t selectedFirmwareBuildType READ selectedFirmwareBuildType WRITE setSelectedFirmwareBuildType NOTIFY selectedFirmwareBuildTypeChanged)
    Q_PROPERTY(QStringList apmFirmwareNames READ apmFirmwareNames WRITE setApmFirmwareNames NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(int apmFirmwareNamesBestIndex READ apmFirmwareNamesBestIndex WRITE setApmFirmwareNamesBestIndex NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QStringList apmFirmwareUrls READ apmFirmwareUrls WRITE setApmFirmwareUrls NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QString px4StableVersion READ px4StableVersion NOTIFY px4StableVersionChanged)
    Q_PROPERTY(QString px4BetaVersion READ px4BetaVersion NOTIFY px4BetaVersionChanged)
    Q_PROPERTY(QQuickItem* statusLog READ statusLog WRITE setStatusLog)
    Q_PROPERTY(QQuickItem* progressBar READ progressBar WRITE setProgressBar)

    Q_INVOKABLE void startBoardSearch();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void flash(AutoPilotStackType_t stackType, FirmwareBuildType_t firmwareType = StableFirmware,
                           FirmwareVehicleType_t vehicleType = DefaultVehicleFirmware);
    Q_INVOKABLE void flashFirmwareUrl(QString firmwareUrl);
    Q_INVOKABLE void flashSingleFirmwareMode(FirmwareBuildType_t firmwareType);
    Q_INVOKABLE FirmwareVehicleType_t vehicleTypeFromFirmwareSelectionIndex(int index);
    Q_INVOKABLE QStringList availableBoardsName();

    bool downloadingFirmwareList() const { return _downloadingFirmwareList; }
    void setDownloadingFirmwareList(bool downloading);
    QString boardPort() const { return _foundBoardInfo.portName; }
    QString boardDescription() const { return _foundBoardInfo.description; }
    QString boardType() const { return _boardTypeName; }
    void setBoardType(const QString& type);
    bool pixhawkBoard() const { return _foundBoardType == 0; }
    bool px4FlowBoard() const { return _foundBoardType == 2; }
    FirmwareBuildType_t selectedFirmwareBuildType() const { return _selectedFirmwareBuildType; }
    void setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType);
    QStringList apmFirmwareNames() const { return _apmFirmwareNames; }
    void setApmFirmwareNames(const QStringList& names);
    int apmFirmwareNamesBestIndex() const { return _apmFirmwareNamesBestIndex; }
    void setApmFirmwareNamesBestIndex(int index);
    QStringList apmFirmwareUrls() const { return _apmFirmwareUrls; }
    void setApmFirmwareUrls(const QStringList& urls);
    QString px4StableVersion() const { return _px4StableVersion; }
    QString px4BetaVersion() const { return _px4BetaVersion; }
    QQuickItem* statusLog() const { return _statusLog; }
    void setStatusLog(QQuickItem* item) { _statusLog = item; }
    QQuickItem* progressBar() const { return _progressBar; }
    void setProgressBar(QQuickItem* item) { _progressBar = item; }

    /// The address of @p identity for @p boardId in the catalogue; empty when it has none.
    QString firmwareUrlFor(int boardId, const FirmwareIdentifier& identity);
    /// Whether the address may be downloaded from: a local file, https, or http to this machine.
    static bool downloadAddressAllowed(const QString& address);

    static constexpr int kEraseTickMs = 500;
    static constexpr int kEraseExpectedMs = 15000;

signals:
    void boardFound();
    void bootloaderFound();
    void noBoardFound();
    void boardGone();
    void flashComplete();
    void error();
    void selectedFirmwareBuildTypeChanged(FirmwareBuildType_t firmwareType);
    void apmFirmwareNamesChanged();
    void px4StableVersionChanged(const QString& px4StableVersion);
    void px4BetaVersionChanged(const QString& px4BetaVersion);
    void downloadingFirmwareListChanged(bool downloadingFirmwareList);

private slots:
    void _foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType, QString boardName);
    void _noBoardFound() { emit noBoardFound(); }
    void _boardGone() { emit boardGone(); }
    void _foundBootloader(int bootloaderVersion, int boardID, int flashSize);
    void _error(const QString& errorString);
    void _status(const QString& statusString) { _appendStatusLog(statusString); }
    void _eraseStarted();
    void _eraseComplete();
    void _flashComplete();
    void _updateProgress(int curr, int total);
    void _eraseProgressTick();
    void _firmwareDownloadProgress(qint64 curr, qint64 total);
    void _firmwareDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void _digestDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void _px4ReleasesGithubDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);

private:
    using FirmwareToUrlElement_t = QHash<FirmwareIdentifier, QString>;

    void _initFirmwareHash();
    FirmwareToUrlElement_t* _firmwareHashForBoardId(int boardId);
    void _determinePX4StableVersion();
    void _getFirmwareFile(const FirmwareIdentifier& firmwareId);
    void _downloadFirmware();
    OrvFileDownload* _newDownload();
    void _releaseImage();
    void _loadAndFlash(const QString& localFile);
    void _appendStatusLog(const QString& text, bool critical = false);
    void _errorCancel(const QString& msg);
    void _resumeConnections();
    void _setProgress(double value);

    QString _singleFirmwareURL;
    bool _singleFirmwareMode = false;
    bool _downloadingFirmwareList = false;
    QHash<int, FirmwareToUrlElement_t> _rgFirmwareHashes;
    FirmwareToUrlElement_t _rgFirmwareDynamic;

    PX4FirmwareUpgradeThreadController* _threadController = nullptr;
    FirmwareUpgradePort _foundBoardInfo;
    int _foundBoardType = -1;
    QString _boardTypeName;

    bool _bootloaderFound = false;
    uint32_t _bootloaderVersion = 0;
    uint32_t _bootloaderBoardID = 0;
    uint32_t _bootloaderBoardFlashSize = 0;

    bool _flashPending = false;
    bool _pendingByAddress = false;
    FirmwareIdentifier _pendingFirmwareId;
    QString _firmwareFilename;
    /// The published SHA-256 the downloaded file must match; empty for a file the user chose.
    bool _digestRequired = false;
    QString _downloadedFile;

    QTimer _eraseTimer;
    int _eraseTickCount = 0;

    QPointer<QQuickItem> _statusLog;
    QPointer<QQuickItem> _progressBar;

    FirmwareBuildType_t _selectedFirmwareBuildType = StableFirmware;
    QStringList _apmFirmwareNames;
    int _apmFirmwareNamesBestIndex = 0;
    QStringList _apmFirmwareUrls;
    QString _px4StableVersion;
    QString _px4BetaVersion;
    QList<FirmwareVehicleType_t> _apmVehicleTypeFromCurrentVersionList;
    bool _connectionsSuspended = false;
    FirmwareImage* _image = nullptr;    // handed to the upgrade thread
};

inline uint qHash(const FirmwareUpgradeController::FirmwareIdentifier& id, uint seed = 0)
{
    return static_cast<uint>(id.autopilotStackType | (id.firmwareType << 8) | (id.firmwareVehicleType << 16)) ^ seed;
}

#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <QFutureWatcher>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "CompInfo.h"
#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"
#include "StateMachine.h"

ORV_DECLARE_LOGGING_CATEGORY(ComponentInformationManagerLog)

class OrvTemporaryFolder;
class CompInfo;
class CompInfoGeneral;
class CompInfoParam;
class ComponentInformationCache;
class ComponentInformationManager;
class InitialConnectStateMachine;
class Vehicle;

// Fetches the files of one metadata type of one component: the COMPONENT_INFORMATION
// request (general type only), the metadata file or its fallback, the translation
// file, each over MAVLink FTP or HTTP and through the cache; then hands them to the
// holder.
class RequestMetaDataTypeStateMachine : public StateMachine
{
    Q_OBJECT

public:
    explicit RequestMetaDataTypeStateMachine(ComponentInformationManager* manager);
    ~RequestMetaDataTypeStateMachine() override;

    void request(CompInfo* compInfo);
    CompInfo* compInfo() const { return _compInfo; }

    int             stateCount() const override;
    const StateFn*  rgStates() const override;
    void            statesCompleted() const override;

    static QString typeToString(int type);
    // Only MAVLink FTP and HTTP(S) addresses of the vehicle's files are fetched.
    static bool uriSchemeAllowed(const QString& uri);
    static bool uriIsMAVLinkFTP(const QString& uri);

    // The largest metadata or translation file taken, downloaded or inflated: PX4's
    // largest (the parameter metadata) is about 1 MB, so 4 MiB leaves room to grow
    // while a file that inflates to hundreds of MB is refused early.
    static constexpr qint64 kMaxMetadataBytes = 4ll * 1024 * 1024;
    // How long one HTTP(S) metadata download may take in all. A vehicle serves its
    // few files in well under a second; the connect sequence waits for every file in
    // turn, so a server that trickles costs at most this per file before it goes on.
    static constexpr std::chrono::seconds kHttpDeadline{10};

private slots:
    void    _ftpDownloadComplete(const QString& file, const QString& errorMsg);
    void    _ftpDownloadProgress(float progress);
    void    _httpDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void    _downloadCompleteJsonWorker(const QString& jsonFileName);
    void    _jsonWorkerFinished();
    void    _mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, mavlink_message_t message);

private:
    static void _stateRequestCompInfo(StateMachine* stateMachine);
    static void _stateRequestMetaDataJson(StateMachine* stateMachine);
    static void _stateRequestMetaDataJsonFallback(StateMachine* stateMachine);
    static void _stateRequestTranslationJson(StateMachine* stateMachine);
    static void _stateRequestComplete(StateMachine* stateMachine);

    void    _requestFile(const QString& cacheTag, bool crcValid, uint32_t crc, const QString& uri, QString& outputFileName);
    void    _takeContent();
    void    _holderDone();
    QString _downloadFolder();
    QString _logPrefix() const;

    ComponentInformationManager*    _compMgr;
    CompInfo*                       _compInfo = nullptr;
    QString                         _jsonMetadataFileName;
    bool                            _jsonMetadataCrcValid = false;
    QString                         _jsonTranslationFileName;
    bool                            _jsonTranslationCrcValid = false;
    QString*                        _currentFileName = nullptr;
    QString                         _currentCacheFileTag;
    bool                            _currentFileValidCrc = false;
    uint32_t                        _currentFileCrc = 0;
    QElapsedTimer                   _downloadStartTime;
    std::unique_ptr<OrvTemporaryFolder> _downloadDir;
    // Checks and inflation of a downloaded file run on a worker thread.
    QFutureWatcher<QString>         _jsonWorker;
    // Reading the metadata file for its holder, also a cached one, runs on a worker thread,
    // which leaves what it read here.
    QFutureWatcher<void>            _contentWorker;
    std::shared_ptr<CompInfo::ContentPtr> _contentRead;

    static const StateFn    _rgStates[];
    static const int        _cStates;
};

// The vehicle's component information: asks the autopilot for COMPONENT_INFORMATION,
// reads the general metadata and then fetches the parameter, events and actuator
// metadata one after the other, in the fourth step of the connect sequence.
class ComponentInformationManager : public StateMachine
{
    Q_OBJECT

public:
    typedef std::function<void(InitialConnectStateMachine*)> RequestAllCompleteFn;

    explicit ComponentInformationManager(Vehicle* vehicle);
    ~ComponentInformationManager() override;

    void requestAllComponentInformation(RequestAllCompleteFn requestAllCompleteFn, InitialConnectStateMachine* requestAllCompleteFnData);

    Vehicle*         vehicle() const { return _vehicle; }
    CompInfoParam*   compInfoParam(uint8_t compId);
    CompInfoGeneral* compInfoGeneral(uint8_t compId);
    CompInfo*        compInfo(uint8_t compId, COMP_METADATA_TYPE type) const;
    ComponentInformationCache& fileCache() { return *_fileCache; }
    float progress() const;

    // The cache tag of a file: CRC, metadata type, translation or not.
    static QString _getFileCacheTag(int compInfoType, uint32_t crc, bool isTranslation);
    QString _logVehiclePrefix() const;

    // Used by the per-type machine when it has finished a type.
    void _stateRequestCompInfoComplete();

    void advance() override;
    int             stateCount() const override;
    const StateFn*  rgStates() const override;

signals:
    void progressUpdate(float progress);

private:
    static void _stateRequestCompInfoGeneral(StateMachine* stateMachine);
    static void _stateRequestCompInfoGeneralComplete(StateMachine* stateMachine);
    static void _stateRequestCompInfoParam(StateMachine* stateMachine);
    static void _stateRequestCompInfoEvents(StateMachine* stateMachine);
    static void _stateRequestCompInfoActuators(StateMachine* stateMachine);
    static void _stateRequestAllCompInfoComplete(StateMachine* stateMachine);
    bool _isCompTypeSupported(COMP_METADATA_TYPE type);
    void _updateAllUri();
    void _requestTypeOrSkip(COMP_METADATA_TYPE type, const char* skipText);

    Vehicle*                            _vehicle;
    int                                 _vehicleNumber;
    RequestMetaDataTypeStateMachine     _requestTypeStateMachine;
    RequestAllCompleteFn                _requestAllCompleteFn;
    QPointer<InitialConnectStateMachine> _requestAllCompleteFnData;
    ComponentInformationCache*          _fileCache;
    bool                                _completed = false;
    QMap<uint8_t, QMap<COMP_METADATA_TYPE, CompInfo*>> _compInfoMap;

    static const StateFn    _rgStates[];
    static const int        _cStates;
};

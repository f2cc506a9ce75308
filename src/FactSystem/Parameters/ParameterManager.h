#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QRecursiveMutex>
#include <QStringList>
#include <QTextStream>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <bitset>

#include "Fact.h"
#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "ParameterIndexSet.h"

ORV_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose1Log)
ORV_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose2Log)
ORV_DECLARE_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog)

class MAVLinkProtocol;
class ParameterCache;
class ParameterVehicle;

// The per-vehicle owner of the vehicle's onboard parameters: one Fact per parameter of
// every component, loaded over the MAVLink parameter protocol (or from the parameter
// cache when the vehicle's parameter hash matches a stored set), written back with
// confirmation and resends, and exported to and imported from parameter text files.
class ParameterManager : public QObject
{
    Q_OBJECT

public:
    // The vehicle must outlive the manager.
    ParameterManager(ParameterVehicle* vehicle, QObject* parent = nullptr);
    ~ParameterManager() override;

    Q_PROPERTY(bool parametersReady     READ parametersReady        NOTIFY parametersReadyChanged)
    Q_PROPERTY(bool missingParameters   READ missingParameters      NOTIFY missingParametersChanged)
    Q_PROPERTY(bool pendingWrites       READ pendingWrites          NOTIFY pendingWritesChanged)
    Q_PROPERTY(bool appsParametersReady READ appsParametersReady    NOTIFY appsParametersReadyChanged)

    typedef QMap<QString, QPair<int, QVariant>> CacheMapName2ParamTypeVal;

    static constexpr int appsCompId = 40;
    // The most parameters one component may announce, and hold. Autopilots have one
    // or two thousand; a component announcing more is not believed and its values are
    // ignored, so no sender can make the station book tens of thousands of indices.
    static constexpr int kMaxParameterCount = 10000;
    enum ComponentKind { DefaultComponent = 0, AppsComponent = 1, OtherComponent = 2 };

    bool parametersReady() const    { return _parametersReady; }
    // The parameters the vehicle announced in its first load, and how many of them have
    // arrived (0 of 0 before the first value).
    int  announcedParameterCount() const { return _totalParamCount; }
    int  receivedParameterCount() const  { return qMax(0, _totalParamCount - _waitingIndexTotal); }
    bool missingParameters() const  { return _missingParameters; }
    bool appsParametersReady() const { return _appsParametersReady; }
    bool pendingWrites();
    float loadProgress() const      { return _loadProgress; }

    Fact*       getParameter(int componentId, const QString& paramName);
    bool        parameterExists(int componentId, const QString& paramName);
    QStringList parameterNames(int componentId);
    QList<int>  componentIds();

    void refreshAllParameters(uint8_t componentId = 0);
    void refreshParameter(int componentId, const QString& paramName);
    void refreshParametersPrefix(int componentId, const QString& namePrefix);
    void resetAllParametersToDefaults();
    void resetAllToVehicleConfiguration();
    // The vehicle is going away: every write it has not confirmed is reported failed,
    // by name, as a write that ran out of resends is; nothing more is sent.
    void vehicleRemoved();

    // The vehicle hands over every PARAM_VALUE of its system.
    void processParamValueMsg(const mavlink_message_t* message);
    // Asks the component (0: all) for its parameter hash; starts the load.
    void checkParamCache(uint8_t componentId);

    static int getParameterCompType(uint8_t componentId);
    static MAV_PARAM_TYPE factTypeToMavType(FactMetaData::ValueType_t factType);
    static FactMetaData::ValueType_t mavTypeToFactType(MAV_PARAM_TYPE mavType);
    // Whether a value type fits PARAM_SET's 4-byte value.
    static bool fitsParamUnion(FactMetaData::ValueType_t factType);
    // The 4 bytes of PARAM_SET's value for a raw value of a type.
    static void encodeParamValue(FactMetaData::ValueType_t factType, const QVariant& rawValue, uint8_t bytes[4]);
    // The value a PARAM_VALUE carries, by its type; invalid for a type it cannot carry.
    static QVariant decodeParamValue(MAV_PARAM_TYPE mavType, const uint8_t bytes[4]);

    // ---- parameter text files ----
    void writeParametersToStream(QTextStream& stream);
    // Checks the whole file first and applies nothing when it was saved from another
    // system; otherwise applies every valid line and returns the text of the refused ones.
    QString readParametersFromStream(QTextStream& stream);

    // One line of a parameter file as the check sees it.
    struct FileParameter {
        int         componentId = 0;
        QString     name;
        QString     valueText;
        QVariant    typedValue;     // the value in the fact's type, when accepted
        Fact*       fact = nullptr; // the vehicle's fact, when it exists
        bool        changes = false;// differs from the fact's value
    };
    // The check of a whole parameter file, nothing applied: the accepted lines and the
    // texts of what is refused. systemIdError is set (and nothing accepted) for a file
    // saved from another system.
    struct FileCheck {
        QList<FileParameter> accepted;
        QString systemIdError;
        QString missing;        // "%1:%2 " entries
        QString typeMismatch;   // "%1:%2 " entries
        QString invalidValue;   // "%1:%2 (reason) " entries
    };
    FileCheck checkParametersFromStream(QTextStream& stream);

    // Values to write in turn (the parameter editor's file differences): only a few
    // writes are awaited at a time, as the manager's own reads and resends go, and the
    // next goes when one is confirmed or given up. A value the operator sets meanwhile
    // takes the place of a queued one of that parameter. Parameters the manager does
    // not have are not sent.
    struct QueuedWrite {
        int         componentId = 0;
        QString     name;
        QVariant    rawValue;
    };
    void queueWrites(const QList<QueuedWrite>& writes);
    int  queuedWriteCount() const { return _queuedWrites.count(); }
    // The most writes awaited at once while queued writes are sent.
    static constexpr int kMaxAwaitedQueuedWrites = 11;

    // Sends one value to the vehicle.
    void _factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& rawValue);

    // ---- cache ----
    static QString _getFileCacheTag(unsigned long hash, int componentId);
    uint32_t _processParamCache(const QString& fileName, CacheMapName2ParamTypeVal& cacheMap);
    uint32_t _processParamCache(const CacheMapName2ParamTypeVal& cacheMap);
    // Reads and writes cache files; the reader refuses anything it would not write.
    static bool readCacheFile(const QString& fileName, CacheMapName2ParamTypeVal& cacheMap);
    static bool writeCacheFile(const QString& fileName, const CacheMapName2ParamTypeVal& cacheMap);
    static constexpr int kMaxCacheEntries = 65535;
    static constexpr int kMaxCacheNameLength = 64;

    // Divides every time-out by the factor (tests run the protocol in fast time).
    void setTimeScaleForTesting(int divisor);
    int  initialRequestTimeoutMsecs() const { return _initialRequestTimeoutTimer.interval(); }
    int  waitingParamTimeoutMsecs() const   { return _waitingParamTimeoutTimer.interval(); }
    void setParameterCache(ParameterCache* cache) { _paramCache = cache; }

    QString _logVehiclePrefix(int componentId) const;

    // The vehicle's default component, and the application's missing-parameter report.
    int  defaultComponentId() const;
    void reportMissingParameter(int componentId, const QString& name);

public slots:
    void _onIsLowBandwidthLinkChanged(bool lowBandwidth);

signals:
    void parametersReadyChanged(bool parametersReady);
    void missingParametersChanged(bool missingParameters);
    void pendingWritesChanged(bool pendingWrites);
    void appsParametersReadyChanged();
    void loadProgressChanged(float value);
    void factAdded(int componentId, Fact* fact);

private slots:
    void _factRawValueUpdated(const QVariant& rawValue);
    void _checkAppsParamCache();
    void _initialRequestTimeout();
    void _waitingParamTimeout();
    void _hashCheckRetry();

private:
    int     _actualComponentId(int componentId) const;
    QString _remapParamNameToVersion(const QString& paramName) const;
    void    _readParameterRaw(int componentId, const QString& paramName, int paramIndex);
    void    _sendParamSetToVehicle(int componentId, const QString& paramName, FactMetaData::ValueType_t valueType, const QVariant& value);
    void    _sendMessage(const mavlink_message_t& message);
    void    _handleParamValue(int componentId, const QString& name, int parameterCount, int parameterIndex, MAV_PARAM_TYPE mavType, const QVariant& value);
    void    _handleHashCheck(int componentId, const QVariant& value);
    bool    _fillIndexBatchQueue(bool waitingParamTimeout);
    void    _checkInitialLoadComplete();
    void    _completeInitialLoad(bool defaultComponentMissing);
    void    _checkAppsLoadComplete();
    void    _updateProgressBar();
    void    _setLoadProgress(float progress);
    bool    _tryExtendedCacheHashLoad(unsigned int vehicleHash, int componentId);
    void    _loadParametersFromDisk(const CacheMapName2ParamTypeVal& cacheMap, unsigned int hash, int componentId);
    void    _writeLocalParamCache(int componentId, bool newVehicle);
    void    _armCacheFailure(int componentId, const CacheMapName2ParamTypeVal& cacheMap);
    void    _loadOfflineEditingParams();
    void    _applyIntervals();
    void    _restoreConfirmedValue(int componentId, const QString& name);
    void    _reportWriteFailed(int componentId, const QString& name, const QString& reason);
    // Failures of one cause: one message, with the count when there are several.
    void    _reportWriteFailures(const QList<QPair<int, QString>>& failed, const QString& reason);
    void    _sendQueuedWrites();
    void    _dropQueuedWrite(int componentId, const QString& name);
    bool    _defaultComponentHasParams() const;
    bool    _acceptsComponent(int componentId) const;
    void    _noteComponentAsked(int componentId);
    void    _logRefusedOnce(int componentId, const QString& reason);
    static QByteArray _valueBytes(FactMetaData::ValueType_t type, const QVariant& value);

    ParameterVehicle*   _vehicle;
    int                 _vehicleId;
    MAVLinkProtocol*    _mavlink = nullptr;

    QMap<int, QMap<QString, Fact*>>     _factsByComponent;
    // The last value each parameter was reported with by the vehicle (or a cache).
    QMap<int, QMap<QString, QVariant>>  _confirmedValues;

    float   _loadProgress = 0.0f;
    bool    _parametersReady = false;
    bool    _missingParameters = false;
    bool    _initialLoadComplete = false;
    bool    _appsParametersReady = false;
    bool    _hashCheckHandled = false;
    bool    _waitingForDefaultComponent = false;
    bool    _logReplay = false;
    bool    _isLowBandwidthLink = false;

    QMap<int, bool>                         _cacheFailureArmed;
    QMap<int, CacheMapName2ParamTypeVal>    _cacheFailureMap;
    QMap<int, QMap<QString, bool>>          _cacheFailureSeen;

    uint32_t _vehicleHash = 0;
    bool     _vehicleHashReceived = false;
    uint32_t _appsHash = 0;
    bool     _appsHashReceived = false;

    ParameterCache* _paramCache;

    int  _prevWaitingReadIndexCount = 0;
    int  _prevWaitingReadNameCount = 0;
    int  _prevWaitingWriteNameCount = 0;
    bool _indexReadProgressActive = false;
    bool _nameReadBatchActive = false;
    bool _writeBatchActive = false;
    bool _fullListRequested = false;

    int  _maxRequestListRetries = 4;
    int  _requestListRetryCount = 0;
    int  _maxIndexRetries = 5;
    int  _maxReadWriteRetries = 5;

    bool        _indexBatchQueueActive = false;
    QList<int>  _indexBatchQueue;

    QMap<int, int>                      _paramCountByComponent;
    QMap<int, ParameterIndexSet>        _waitingReadParamIndexMap;
    QMap<int, QMap<QString, int>>       _waitingReadParamNameMap;
    QMap<int, QMap<QString, int>>       _waitingWriteParamNameMap;
    QMap<int, QList<int>>               _failedReadParamIndexMap;

    // What the three waiting maps hold over all components, kept as they change: a
    // value is booked without walking every component.
    int _waitingIndexTotal = 0;
    int _waitingNameTotal = 0;
    int _waitingWriteTotal = 0;

    QList<QueuedWrite>  _queuedWrites;
    bool                _sendingQueuedWrite = false;

    int _totalParamCount = 0;
    int _writeBatchCount = 0;
    int _readBatchCount = 0;
    int _timeDivisor = 1;

    QTimer _initialRequestTimeoutTimer;
    QTimer _waitingParamTimeoutTimer;
    QTimer _appsHashCheckTimer;
    QTimer _hashCheckRetryTimer;
    // Values the vehicle changes on its own (another station, its console) update
    // the cache at most once per interval, not once per value.
    QTimer      _cacheWriteTimer;
    QSet<int>   _pendingCacheWriteComponents;
    void        _writePendingParamCaches();

    // Components of the vehicle whose values are taken: those heard in a heartbeat and
    // those the station asked by their own id (besides the default component and those
    // that already have parameters). Each refused component is logged once.
    std::bitset<256>    _componentsHeard;
    std::bitset<256>    _componentsAsked;
    std::bitset<256>    _componentsRefused;

    Fact            _placeholderFact;
    QRecursiveMutex _paramMutex;
};

#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include "OrvLoggingCategory.h"
#include "VehicleInfo.h"

class CloudSession;
class MAVLinkLogManager;
class QNetworkAccessManager;
class QNetworkReply;
class VehicleInfoManager;

ORV_DECLARE_LOGGING_CATEGORY(LogFileKelvraUploadLog)

// Sends finished log files of the station to the cloud, one multipart POST per
// file carrying the vehicle's uuid and fcid and the signed-in user's token, at most
// five at a time. Files still to go are kept in "log_file_cache_kelvra.json" in the
// log folder, so that a file handed over offline or signed out goes once the station
// is online and signed in, and one that failed goes again later in the run (after a
// growing pause) or after the next start.
class LogFileKelvraUpload : public QObject
{
    Q_OBJECT

public:
    enum Target {
        Flights = 0, // flight logs streamed from the vehicle
        Files   = 1, // other files of the station (its side logs)
    };

    struct LogInfo {
        LogInfo() = default;
        LogInfo(const QString& path, const QString& uuidValue, const QString& fcidValue, Target targetValue)
            : logFile(path), uuid(uuidValue), fcid(fcidValue), target(targetValue)
        {
        }
        explicit LogInfo(const QJsonObject& json);

        QJsonObject toJson() const;
        bool isValid() const { return !logFile.isEmpty() && !uuid.isEmpty() && !fcid.isEmpty(); }
        bool operator==(const LogInfo& other) const
        {
            return logFile == other.logFile && uuid == other.uuid && fcid == other.fcid && target == other.target;
        }

        QString logFile;
        QString uuid;
        QString fcid;
        Target  target = Flights;
    };

    static constexpr int kMaxActiveUploads = 5;
    static constexpr int kDefaultRetryDelayMs = 30000;
    static constexpr int kMaxRetryDelayFactor = 16;
    static const char* const kStoreFileName;

    // session: the signed-in user's token and, when it has them, the property
    // "internetConnection" and the signal internetConnectionChanged(bool); either
    // of the first two may be null. The store goes in the settings' log folder.
    LogFileKelvraUpload(CloudSession* session, VehicleInfoManager* vehicleInfoManager, QObject* parent = nullptr);
    // As above with the folder of the store given.
    LogFileKelvraUpload(CloudSession* session, VehicleInfoManager* vehicleInfoManager, const QString& storeFolder,
                        QObject* parent);
    ~LogFileKelvraUpload() override;

    // Queues a file for upload under the current vehicle identity; false when the
    // identity gives no uuid and fcid or the same file is pending already.
    bool handleNewLogFile(const QString& logFilePath, Target target);
    // Every flight log the log manager closes is handed over for the "flights"
    // collection, under the vehicle identity current at that moment. A log closed
    // because the active vehicle changed goes under the identity of the vehicle
    // that wrote it, whichever of the two hears of the change first.
    void takeFlightLogsFrom(MAVLinkLogManager* logManager);

    bool hasVehicleInfo() const { return _hasVehicleInfo; }
    int  activeUploads() const { return _activeUploads.size(); }
    int  queuedLogs() const { return _uploadQueue.size(); }
    int  pendingLogs() const { return _pendingLogs.size(); }

    // The first pause before a failed upload is tried again; it doubles with every
    // failure in a row, up to 16 times, and starts over after a success.
    int  retryDelayMs() const { return _retryDelayMs; }
    void setRetryDelayMs(int delayMs) { _retryDelayMs = delayMs; }

    static QString targetToString(Target target);
    static Target  stringToTarget(const QString& text);
    static QString targetToEndpoint(Target target);

signals:
    void uploadSucceeded(QString logFilePath);
    void gotVehicleInfo();

public slots:
    // The vehicle's cloud-connection settings changed: a chance to upload.
    void _onKelvraSettingsChanged();

private slots:
    void _onInternetConnectionChanged();
    void _onLogUploadFinished(QNetworkReply* reply);
    void _onJwtTokenChanged();

private:
    void    _init(VehicleInfoManager* vehicleInfoManager);
    void    _setVehicleInfo(const VehicleInfo& info);
    bool    _handOver(const QString& logFilePath, Target target, const VehicleInfo& identity);
    bool    _internetConnection() const;
    QString _token() const;
    void    _restoreFromLocal();
    void    _updateLocalStore() const;
    void    _uploadLogs();
    void    _uploadLog(const LogInfo& info);
    void    _successfullyUploadedLog(const LogInfo& info);
    void    _uploadFailed(const LogInfo& info);
    QString _getFilePathCache() const;

    QPointer<CloudSession>            _session;
    VehicleInfo                       _vehicleInfo;
    VehicleInfo                       _leavingVehicleInfo; // until the vehicle change has gone round
    bool                              _hasVehicleInfo = false;
    QList<LogInfo>                    _uploadQueue;
    QList<LogInfo>                    _pendingLogs;     // in hand-over order; written to the store
    QSet<QString>                     _activeUploads;   // paths being uploaded
    QHash<QNetworkReply*, LogInfo>    _activeReplies;
    QSet<QString>                     _uploadedLogs;    // paths confirmed in this run
    QList<LogInfo>                    _failedLogs;      // waiting for the retry timer
    QNetworkAccessManager*            _networkAccessManager = nullptr;
    QTimer                            _retryTimer;
    int                               _retryDelayMs = kDefaultRetryDelayMs;
    int                               _failuresInRow = 0;
    QString                           _storeFolder;
    bool                              _storeFolderGiven = false;
};

/*
 * Keeps a list of log files owed to the cloud and sends them over HTTP as sign-in and connectivity
 * allow. A hand-over puts a record in both the pending list, which is mirrored to the JSON store,
 * and the upload queue. _uploadLogs turns queued records into running requests, and
 * _onLogUploadFinished either strikes a record off or parks it for the retry timer. A record
 * leaves the pending list only when its upload is confirmed or its file no longer exists. The
 * lists carry no locks, so calls have to come on the object's own thread.
 */
#include "LogFileKelvraUpload.h"
#include "LogUploadTransport.h"
#include "Utility/OrvBoundedReply.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>

#include "AppSettings.h"
#include "CloudSession.h"
#include "MAVLinkLogManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Utility/KelvraEndPoint.h"
#include "VehicleInfoManager.h"

namespace {
// The service acknowledges an uploaded log with a short JSON text; the deadline
// counts from the last piece of the log sent.
constexpr qint64 kMaxUploadAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kUploadAnswerDeadline{120};
} // namespace

ORV_LOGGING_CATEGORY(LogFileKelvraUploadLog, "LogFileKelvraUploadLog")

const char* const LogFileKelvraUpload::kStoreFileName = "log_file_cache_kelvra.json";

namespace {
// These names are the format of the store file: after a change, records written earlier would come
// back without that field.
const QString kLogFileKey = QStringLiteral("logFile");
const QString kUuidKey = QStringLiteral("uuid");
const QString kFcidKey = QStringLiteral("fcid");
const QString kDestinationKey = QStringLiteral("destination");
// These texts serve twice, as the stored destination and, after a slash, as the last part of the
// upload address, so changing one touches both the store and the request.
const QString kFlightsText = QStringLiteral("flights");
const QString kFilesText = QStringLiteral("files");
constexpr int kHttpCreated = 201;
} // namespace

LogFileKelvraUpload::LogInfo::LogInfo(const QJsonObject& json)
{
    if (json.contains(kLogFileKey)) {
        logFile = json.value(kLogFileKey).toString();
    }
    if (json.contains(kUuidKey)) {
        uuid = json.value(kUuidKey).toString();
    }
    if (json.contains(kFcidKey)) {
        fcid = json.value(kFcidKey).toString();
    }
    if (json.contains(kDestinationKey)) {
        target = stringToTarget(json.value(kDestinationKey).toString());
    } else {
        // A record without a destination is sorted by how its path ends, in any letter case:
        // "a.ULG" goes to Flights, "a.txt" to Files. An unknown destination text takes the other
        // branch and becomes Files in stringToTarget, whatever the file's name.
        target = logFile.endsWith(QLatin1String("ulg"), Qt::CaseInsensitive) ? Flights : Files;
        qCDebug(LogFileKelvraUploadLog) << "No destination in log info, defaulting to"
                                        << (target == Flights ? "Flights" : "Files") << "endpoint for file" << logFile;
    }
}

QJsonObject LogFileKelvraUpload::LogInfo::toJson() const
{
    return QJsonObject{
        { kLogFileKey, logFile },
        { kUuidKey, uuid },
        { kFcidKey, fcid },
        { kDestinationKey, targetToString(target) },
    };
}

LogFileKelvraUpload::LogFileKelvraUpload(CloudSession* session, VehicleInfoManager* vehicleInfoManager, QObject* parent)
    : QObject(parent)
    , _session(session)
{
    _init(vehicleInfoManager);
}

LogFileKelvraUpload::LogFileKelvraUpload(CloudSession* session, VehicleInfoManager* vehicleInfoManager,
                                         const QString& storeFolder, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _storeFolder(storeFolder)
    , _storeFolderGiven(true)
{
    _init(vehicleInfoManager);
}

LogFileKelvraUpload::~LogFileKelvraUpload()
{
    // The replies, their bodies and open files go with the access manager.
    for (QNetworkReply* reply : _activeReplies.keys()) {
        // keys() hands out a copy, so the loop stays sound even when abort() makes the manager
        // announce the end and _onLogUploadFinished takes the entry out of the map.
        reply->disconnect(this);
        reply->abort();
    }
    _activeReplies.clear();
    delete _networkAccessManager;
}

void LogFileKelvraUpload::_init(VehicleInfoManager* vehicleInfoManager)
{
    _networkAccessManager = new LogUploadAccessManager();
    connect(_networkAccessManager, &QNetworkAccessManager::finished, this, &LogFileKelvraUpload::_onLogUploadFinished);

    _retryTimer.setSingleShot(true);
    // Parked records go back to the queue only if they are still pending and not queued already.
    // If the station is offline by then, they simply stay queued for the next trigger.
    connect(&_retryTimer, &QTimer::timeout, this, [this]() {
        for (const LogInfo& info : qAsConst(_failedLogs)) {
            if (_pendingLogs.contains(info) && !_uploadQueue.contains(info)) {
                _uploadQueue.append(info);
            }
        }
        // Emptied before the uploads start, so that a record failing again can be parked again:
        // _uploadFailed ignores one that is still in this list.
        _failedLogs.clear();
        _uploadLogs();
    });

    if (vehicleInfoManager) {
        _setVehicleInfo(vehicleInfoManager->currentVehicle());
        connect(vehicleInfoManager, &VehicleInfoManager::currentVehicleChanged, this,
                &LogFileKelvraUpload::_setVehicleInfo);
    }
    if (_session) {
        // The online service announces its connectivity; a plain session has none.
        if (_session->metaObject()->indexOfSignal("internetConnectionChanged(bool)") >= 0) {
            connect(_session, SIGNAL(internetConnectionChanged(bool)), this, SLOT(_onInternetConnectionChanged()));
        }
        connect(_session, &CloudSession::jwtTokenChanged, this, &LogFileKelvraUpload::_onJwtTokenChanged);
    }
    // This only fills the lists; the restored files go out at the next call of _uploadLogs, for
    // instance when a token arrives.
    _restoreFromLocal();
}

void LogFileKelvraUpload::_setVehicleInfo(const VehicleInfo& info)
{
    const bool wasValid = _vehicleInfo.isValid();
    if (wasValid && !info.isValid()) {
        // Another vehicle became active. The log manager closes the last vehicle's
        // flight log on the same change, possibly after this: that log is still the
        // last vehicle's.
        _leavingVehicleInfo = _vehicleInfo;
        // Runs once control is back in the event loop, after the direct receivers of the vehicle
        // change have had their turn, so the old identity does not outlive that change.
        QMetaObject::invokeMethod(this, [this]() { _leavingVehicleInfo = VehicleInfo(); }, Qt::QueuedConnection);
    }
    _vehicleInfo = info;
    if (!wasValid && _vehicleInfo.isValid() && !_hasVehicleInfo) {
        _hasVehicleInfo = true;
        emit gotVehicleInfo();
    }
}

// Without a session there is no connection. A session that lacks the property yields an invalid
// QVariant and counts as connected, so uploads are then held back by the token alone.
bool LogFileKelvraUpload::_internetConnection() const
{
    if (!_session) {
        return false;
    }
    const QVariant connected = _session->property("internetConnection");
    return connected.isValid() ? connected.toBool() : true;
}

QString LogFileKelvraUpload::_token() const
{
    return _session ? _session->jwtToken() : QString();
}

QString LogFileKelvraUpload::targetToString(Target target)
{
    switch (target) {
    case Flights:
        return kFlightsText;
    case Files:
        return kFilesText;
    }
    qCWarning(LogFileKelvraUploadLog) << "Unknown Target enum value:" << int(target) << "defaulting to 'files'";
    return kFilesText;
}

LogFileKelvraUpload::Target LogFileKelvraUpload::stringToTarget(const QString& text)
{
    if (text == kFlightsText) {
        return Flights;
    }
    if (text == kFilesText) {
        return Files;
    }
    qCWarning(LogFileKelvraUploadLog) << "Invalid target string:" << text << "defaulting to Files";
    return Files;
}

QString LogFileKelvraUpload::targetToEndpoint(Target target)
{
    return QLatin1Char('/') + targetToString(target);
}

bool LogFileKelvraUpload::handleNewLogFile(const QString& logFilePath, Target target)
{
    return _handOver(logFilePath, target, _vehicleInfo);
}

// True means that the record is queued and noted, not that the file has been sent. Duplicates are
// judged by path, uuid, fcid and target together, so the same path under another vehicle makes a
// new record.
bool LogFileKelvraUpload::_handOver(const QString& logFilePath, Target target, const VehicleInfo& identity)
{
    const LogInfo info(logFilePath, identity.uuid, identity.fcid, target);
    // A record without the vehicle's uuid and fcid could never be uploaded and
    // would stay in the store for good.
    if (!identity.isValid() || !info.isValid()) {
        qCWarning(LogFileKelvraUploadLog) << "handleNewLogFile" << "Vehicle info are not valid. Returning";
        return false;
    }
    if (_pendingLogs.contains(info)) {
        return false;
    }
    _uploadQueue.append(info);
    _pendingLogs.append(info);
    _updateLocalStore();
    _uploadLogs();
    return true;
}

void LogFileKelvraUpload::takeFlightLogsFrom(MAVLinkLogManager* logManager)
{
    if (!logManager) {
        return;
    }
    connect(logManager, &MAVLinkLogManager::logFileClosed, this, [this](const QString& path) {
        _handOver(path, Flights, !_vehicleInfo.isValid() && _leavingVehicleInfo.isValid() ? _leavingVehicleInfo : _vehicleInfo);
    });
}

void LogFileKelvraUpload::_onInternetConnectionChanged()
{
    if (_internetConnection()) {
        _uploadLogs();
    }
}

void LogFileKelvraUpload::_onJwtTokenChanged()
{
    if (!_token().isEmpty()) {
        _uploadLogs();
    }
}

void LogFileKelvraUpload::_onKelvraSettingsChanged()
{
    _uploadLogs();
}

// The triggers meet here: hand-over, sign-in, connection, settings, the retry timer and the end of
// earlier uploads. Returning early loses nothing, because the queue is left as it is for the next
// trigger.
void LogFileKelvraUpload::_uploadLogs()
{
    if (!_internetConnection()) {
        qCWarning(LogFileKelvraUploadLog) << "_uploadLogs" << "No internet connection, returning";
        return;
    }
    // Uploads go with the signed-in user's token only; they wait in the store
    // until someone signs in.
    if (_token().isEmpty()) {
        qCWarning(LogFileKelvraUploadLog) << "_uploadLogs" << "No signed-in user, returning";
        return;
    }
    if (_uploadQueue.isEmpty()) {
        return;
    }
    // _uploadLog drops records of vanished files from the pending list without saving; comparing
    // the sizes lets the store be rewritten once for the whole round.
    const int pendingBefore = _pendingLogs.size();
    bool started = false;
    // takeFirst shortens the queue even when _uploadLog starts nothing, so the loop ends. With
    // seven files queued and none running, five start and two stay queued.
    while (_activeUploads.size() < kMaxActiveUploads && !_uploadQueue.isEmpty()) {
        _uploadLog(_uploadQueue.takeFirst());
        started = true;
    }
    if (started) {
        qCDebug(LogFileKelvraUploadLog) << "_uploadLogs" << "Active uploads:" << _activeUploads.size() << "Queued logs:"
                                        << _uploadQueue.size();
    }
    if (_pendingLogs.size() < pendingBefore) {
        _updateLocalStore();
        qCWarning(LogFileKelvraUploadLog) << "_uploadLogs" << "Removed" << pendingBefore - _pendingLogs.size()
                                          << "non-existent files from local store.";
    }
}

// Starts one upload, or returns with the record out of the queue. The path enters _activeUploads
// before the file is opened and has to leave it again if no request follows, or it would occupy
// one of the five places for good.
void LogFileKelvraUpload::_uploadLog(const LogInfo& info)
{
    if (!info.isValid()) {
        qCWarning(LogFileKelvraUploadLog) << "_uploadLog" << "Log info is not valid, returning";
        return;
    }
    if (!QFileInfo::exists(info.logFile)) {
        _pendingLogs.removeAll(info);
        return;
    }
    if (_uploadedLogs.contains(info.logFile) || _activeUploads.contains(info.logFile)) {
        qCDebug(LogFileKelvraUploadLog) << "_uploadLog" << "Log file" << info.logFile
                                        << " already uploaded or being uploaded, skipping";
        return;
    }
    _activeUploads.insert(info.logFile);

    auto* file = new QFile(info.logFile);
    // Read straight into the pieces sent, past QFile's own buffer.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(LogFileKelvraUploadLog) << "_uploadLog" << "Error opening file" << info.logFile << "returing";
        delete file;
        _activeUploads.remove(info.logFile);
        return;
    }

    const QString fileName = QFileInfo(info.logFile).fileName();
    // The name goes in a quoted header value: quotes and line breaks in it would
    // end the value or the header.
    QString quotedName = fileName;
    quotedName.replace(QLatin1Char('"'), QLatin1Char('_')).replace(QLatin1Char('\r'), QLatin1Char('_'))
        .replace(QLatin1Char('\n'), QLatin1Char('_'));
    // The file streams from the open file as the request goes out.
    auto* body = new MultipartFileBody(
        { { QByteArrayLiteral("form-data; name=\"uuid\""), info.uuid.toUtf8() },
          { QByteArrayLiteral("form-data; name=\"fcid\""), info.fcid.toUtf8() } },
        QByteArrayLiteral("form-data; name=\"file\"; filename=\"") + quotedName.toUtf8() + '"', file);

    const QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + targetToEndpoint(info.target));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, body->contentType());
    request.setRawHeader("MIME-Version", "1.0");
    request.setRawHeader("accept", "application/json");
    // The token is read for each request, so an upload tried again after a new sign-in carries the
    // new one.
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + _token().toUtf8());

    qCDebug(LogFileKelvraUploadLog) << "_uploadLog" << "Uploading file" << info.logFile << "to" << url
                                    << "- Active uploads:" << _activeUploads.size();
    QNetworkReply* reply = _networkAccessManager->post(request, body);
    OrvBoundedReply::limit(reply, kMaxUploadAnswerBytes, kUploadAnswerDeadline);
    // The reply owns the body until StreamingPostReply::_start cuts the tie and gives it to the
    // sending thread; a reply of another kind keeps it to its own end. The body in turn owns the
    // open file.
    body->setParent(reply);
    // Entering the reply after post() is early enough: the streaming reply starts through the
    // event loop, so its finished signal cannot come before this.
    _activeReplies.insert(reply, info);
}

void LogFileKelvraUpload::_onLogUploadFinished(QNetworkReply* reply)
{
    if (!reply) {
        qCWarning(LogFileKelvraUploadLog) << "_onLogUploadFinished" << "Got nullptr reply, returning";
        return;
    }
    if (!_activeReplies.contains(reply)) {
        return;
    }
    reply->deleteLater();
    const LogInfo info = _activeReplies.take(reply);
    _activeUploads.remove(info.logFile);
    qCDebug(LogFileKelvraUploadLog) << "_onLogUploadFinished" << "Finished upload for"
                                    << QFileInfo(info.logFile).fileName() << "- Active uploads:" << _activeUploads.size();

    // Refilling waits until at most one upload is left: with five running and more queued, the
    // fourth to finish starts the next round. The call is queued so that this result is booked
    // before new uploads begin.
    if (!_uploadQueue.isEmpty() && _activeUploads.size() <= 1) {
        QMetaObject::invokeMethod(this, [this]() { _uploadLogs(); }, Qt::QueuedConnection);
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == kHttpCreated) {
        const QByteArray body = reply->readAll();
        // The text ends at the first zero byte, if there is one. Escaped quotes are then
        // unescaped, so an answer such as {\"id\":\"7\"} becomes {"id":"7"} and parses as an
        // object.
        QString text = QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), uint(body.size()))));
        text.replace(QLatin1String("\\\""), QLatin1String("\""));
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (document.isObject()) {
            if (document.object().contains(QStringLiteral("id"))) {
                _successfullyUploadedLog(info);
                return;
            }
            qCWarning(LogFileKelvraUploadLog) << "_onLogUploadFinished" << "Missing key" << "id" << "returning";
        } else {
            qCWarning(LogFileKelvraUploadLog) << "_onLogUploadFinished" << "Failed to convert" << text
                                              << "to json, returning";
        }
    } else {
        qCWarning(LogFileKelvraUploadLog) << "_onLogUploadFinished" << "Failed in uploading" << info.logFile << "Error"
                                          << reply->errorString() << "returning";
    }
    _uploadFailed(info);
}

void LogFileKelvraUpload::_uploadFailed(const LogInfo& info)
{
    // The record stays in the store; it goes again after a pause that grows with
    // every failure in a row, so an unreachable cloud is not hammered.
    if (!_pendingLogs.contains(info) || _failedLogs.contains(info)) {
        return;
    }
    _failedLogs.append(info);
    ++_failuresInRow;
    if (!_retryTimer.isActive()) {
        // With the default of 30000 ms, a count of 1 gives factor 1 and 30 s, 2 gives 60 s, and 5
        // or more gives factor 16 and 480 s. Capping the shift at 4 keeps it in range however long
        // the row gets. Failures during a running pause raise the count without restarting the
        // timer.
        const int factor = 1 << std::min(_failuresInRow - 1, 4);
        _retryTimer.start(_retryDelayMs * std::min(factor, kMaxRetryDelayFactor));
    }
}

void LogFileKelvraUpload::_successfullyUploadedLog(const LogInfo& info)
{
    _failuresInRow = 0;
    _uploadedLogs.insert(info.logFile);
    if (_pendingLogs.removeAll(info) == 0) {
        qCWarning(LogFileKelvraUploadLog) << "_successfullyUploadedLog" << "Error while removing from the cache"
                                          << info.logFile;
    }
    qCDebug(LogFileKelvraUploadLog) << QStringLiteral("Successfully uploaded %1 to the Kelvra")
                                           .arg(QFileInfo(info.logFile).fileName());
    emit uploadSucceeded(info.logFile);
    _updateLocalStore();
}

QString LogFileKelvraUpload::_getFilePathCache() const
{
    QString folder = _storeFolder;
    if (!_storeFolderGiven) {
        OrvApplication* app = orvApp();
        OrvToolbox* toolbox = app ? app->toolbox() : nullptr;
        AppSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
        folder = settings ? settings->logSavePath() : QString();
    }
    return folder + QDir::separator() + QLatin1String(kStoreFileName);
}

// Rewrites the whole store from the pending list, so its order and content follow memory. A failed
// open is only logged: uploads go on, and the next change tries to write again.
void LogFileKelvraUpload::_updateLocalStore() const
{
    const QString path = _getFilePathCache();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(LogFileKelvraUploadLog) << "_updateLocalStore" << "Error opening" << path << "Error"
                                          << file.errorString() << "returning";
        return;
    }
    QJsonArray array;
    for (const LogInfo& info : _pendingLogs) {
        array.append(info.toJson());
    }
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    file.flush();
    file.close();
}

void LogFileKelvraUpload::_restoreFromLocal()
{
    const QString path = _getFilePathCache();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(LogFileKelvraUploadLog) << "_restoreFromLocal" << "Error opening" << path << "Error"
                                          << file.errorString() << "returning";
        return;
    }
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& value : array) {
        const LogInfo info(value.toObject());
        if (_pendingLogs.contains(info)) {
            continue;
        }
        // Both lists get the record, as in _handOver, but nothing is written back because the
        // store already holds it.
        _uploadQueue.append(info);
        _pendingLogs.append(info);
    }
}

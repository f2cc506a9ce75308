/*
 * Keeps a local folder of plan files in step with the missions of the signed-in user's cloud
 * account, and sends plans to the cloud or deletes them there. Two maps hold the state: mission id
 * to plan UUID, kept in QSettings between runs, and plan UUID to file path, rebuilt from the
 * folder at construction. A list request starts a download for each mission that is not cached,
 * then drops cached missions the list no longer names. Answers arrive later through the replies'
 * finished signals, and callers learn of results through the manager's own signals. Each request
 * reads the session's token and chooses the proxy anew.
 */
#include "MissionCloudManager.h"
#include "Utility/OrvBoundedReply.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlEngine>

#include "AppSettings.h"
#include "CloudSession.h"
#include "Utility/FileUtils.h"
#include "Utility/KelvraEndPoint.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"

namespace {
// A mission downloaded from the cloud is a plan file: a large survey plan is a few
// megabytes.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{120};
} // namespace

ORV_LOGGING_CATEGORY(MissionCloudManagerLog, "MissionCloudLog")

namespace {

// Matched case-sensitively: it is cut from the name for an upload and added to the file name of a
// download.
constexpr const char* kPlanSuffix = ".plan";
constexpr const char* kMissionPlansPath = "/mission-plans/";

// A mission id or name as one segment of a URL path.
QString pathSegment(const QString& text)
{
    // Percent-encoding leaves plain ASCII, so the Latin-1 conversion loses nothing. A slash is
    // encoded as well: "a/b c" becomes "a%2Fb%20c" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Going through QVariant accepts an id sent as a number or as text: 42 and "42" both give "42".
// _clearCache converts ids the same way, so the two agree. A missing key leaves its field
// untouched.
MissionCloudItem::MissionCloudItem(const QJsonObject& object)
{
    if (object.contains(QStringLiteral("createdAt"))) {
        _missionDateTime = object.value(QStringLiteral("createdAt")).toVariant().toString();
    }
    if (object.contains(QStringLiteral("id"))) {
        _missionID = object.value(QStringLiteral("id")).toVariant().toString();
    }
    if (object.contains(QStringLiteral("name"))) {
        _missionName = object.value(QStringLiteral("name")).toVariant().toString();
    }
}

// Without an application the station counts as online, which keeps _setProxy on the default proxy.
bool MissionCloudConnectivity::stationHasInternet() const
{
    OrvApplication* app = orvApp();
    return app ? app->isInternetAvailable() : true;
}

// The order matters: the scan for local missions reads _missionFolder, so the folder must be set
// before it.
MissionCloudManager::MissionCloudManager(QObject* parent, AppSettings* settings)
    : QObject(parent)
    , _connectivity(std::make_unique<MissionCloudConnectivity>())
    , _givenSettings(settings)
{
    registerQmlType();
    AppSettings* appSettings = _settings();
    _missionFolder = appSettings ? appSettings->missionSavePath() : QString();
    _loadMapMissionIdToUUID();
    _loadFromLocalMissions();
}

// Defined here, where AppSettings is a complete type, as deleting one through a smart pointer
// needs.
MissionCloudManager::~MissionCloudManager() = default;

// QML can name the type and use its enums but cannot create an instance; trying to gives the text
// as the error.
void MissionCloudManager::registerQmlType()
{
    qmlRegisterUncreatableType<MissionCloudManager>("Orvane.MissionCloudManager", 1, 0, "MissionCloudManager",
                                                    QStringLiteral("Reference only"));
}

// The settings passed to the constructor win, then the application's, then a private set made on
// first need. The choice is made on each call, so application settings that appear later take over
// from the private ones.
AppSettings* MissionCloudManager::_settings() const
{
    if (_givenSettings) {
        return _givenSettings;
    }
    if (AppSettings* shared = OrvAppServices::appSettings()) {
        return shared;
    }
    // Without an application: a private group that answers from the settings file.
    auto* self = const_cast<MissionCloudManager*>(this);
    if (!self->_ownSettings) {
        self->_ownSettings = std::make_unique<AppSettings>();
    }
    return self->_ownSettings.get();
}

bool MissionCloudManager::_missionCloudEnabled() const
{
    AppSettings* appSettings = _settings();
    return appSettings && appSettings->enableMissionCloud()->rawValue().toBool();
}

void MissionCloudManager::setCloudSession(CloudSession* session)
{
    _session = session;
}

// Null puts the default back, so _connectivity is never null and _setProxy can use it unchecked.
void MissionCloudManager::setConnectivity(std::unique_ptr<MissionCloudConnectivity> connectivity)
{
    _connectivity = connectivity ? std::move(connectivity) : std::make_unique<MissionCloudConnectivity>();
}

// Read from the session each time and not kept, so a changed token counts from the next request
// on. No session gives an empty token, which _isSignedIn takes as signed out.
QString MissionCloudManager::_getToken() const
{
    return _session ? _session->jwtToken() : QString();
}

bool MissionCloudManager::_isSignedIn() const
{
    return !_getToken().isEmpty();
}

void MissionCloudManager::_setTokenRequest(QNetworkRequest& request) const
{
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + _getToken().toUtf8());
}

// The vehicle serves as proxy only when four things hold together: the setting is on, the station
// is offline, the vehicle is online and its address is known. Links come and go, so this runs
// before each request.
void MissionCloudManager::_setProxy()
{
    AppSettings* appSettings = _settings();
    const bool useProxyApp = appSettings && appSettings->useSKLProxyApp()->rawValue().toBool();
    const QString vehicle = _connectivity->vehicleAddress();
    if (useProxyApp && !_connectivity->stationHasInternet() && _connectivity->vehicleHasInternet() && !vehicle.isEmpty()) {
        qCDebug(MissionCloudManagerLog) << "Using SKL proxy app via " << vehicle;
        // appSettings cannot be null here, since useProxyApp is false without it.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, vehicle, kProxyAppPort,
                            appSettings->sklProxyAppUser()->rawValue().toString(),
                            appSettings->sklProxyAppPassword()->rawValue().toString());
        _networkManager.setProxy(proxy);
        return;
    }
    qCDebug(MissionCloudManagerLog) << "Using default proxy";
    // The manager keeps its proxy between requests, so the default has to be set again explicitly;
    // otherwise a vehicle proxy chosen earlier would stay in use.
    _networkManager.setProxy(QNetworkProxy::applicationProxy());
}

// Handles GET and DELETE; uploads, which carry a body, are built in saveToCloud. The path is
// appended to the base as it is, so it must start with a slash and have its variable segment
// encoded already. The sign-in check is left to the callers.
QNetworkReply* MissionCloudManager::_kelvraAPIRequest(const QString& base, const QString& path, const QByteArray& method)
{
    _setProxy();
    const QUrl url = QUrl(base + path, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=UTF-8"));
    _setTokenRequest(request);
    qCDebug(MissionCloudManagerLog) << "Executing: " << url.toString();
    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = _networkManager.get(request);
    } else if (method == "DELETE") {
        reply = _networkManager.deleteResource(request);
    }
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    return reply;
}

// Stored before the signal goes out, so a slot that reads the value back sees the new one.
void MissionCloudManager::_setcloudResponse(Response response)
{
    _cloudResponse = response;
    emit cloudResponseReceived(response);
}

// Signals even when the state is unchanged: two failed requests in a row give two Error
// notifications.
void MissionCloudManager::_setMissionsListRequestState(RequestState state)
{
    _missionsListRequestState = state;
    emit missionsListRequestStateChanged();
}

// Both steps must succeed: id to UUID, then UUID to file. If settings still tie id "7" to a UUID
// but the scan at startup found no file with it, the mission is not cached and the next list
// fetches it again.
bool MissionCloudManager::_isCached(const QString& missionId) const
{
    const QString uuid = _missionIdToUUID.value(missionId);
    return !uuid.isEmpty() && _uuidToFile.contains(uuid);
}

// The map is keyed by mission id, so finding a UUID takes a walk over its values.
bool MissionCloudManager::isFromCloud(const QString& uuid) const
{
    if (uuid.isEmpty()) {
        return false;
    }
    for (auto it = _missionIdToUUID.constBegin(); it != _missionIdToUUID.constEnd(); ++it) {
        if (it.value() == uuid) {
            return true;
        }
    }
    return false;
}

QString MissionCloudManager::getMissionUUID(const QString& missionId) const
{
    return _missionIdToUUID.value(missionId);
}

// A disabled cloud leaves the request state alone, while a missing sign-in sets Error. Otherwise
// the state is InProgress until _missionListReceived sets Idle or Error.
void MissionCloudManager::updateMissionList()
{
    if (!_missionCloudEnabled()) {
        qCDebug(MissionCloudManagerLog) << "Not updating cloud mission since mission cloud is disabled! Returning";
        return;
    }
    if (!_isSignedIn()) {
        qCDebug(MissionCloudManagerLog) << "No signed in user, not updating the cloud mission list";
        _setMissionsListRequestState(RequestState::Error);
        return;
    }
    qCDebug(MissionCloudManagerLog) << "Update Mission Cloud List";
    _setMissionsListRequestState(RequestState::InProgress);
    QNetworkReply* reply = _kelvraAPIRequest(KelvraEndPoint::getCurrentConfig().apiBaseUrl, QString::fromLatin1(kMissionPlansPath), "GET");
    if (reply) {
        connect(reply, &QNetworkReply::finished, this, &MissionCloudManager::_missionListReceived);
    }
}

void MissionCloudManager::_missionListReceived()
{
    // sender() is set only while a signal is being delivered, so this slot has to be reached
    // through the reply's finished signal.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCDebug(MissionCloudManagerLog) << "Empty reply";
        _setMissionsListRequestState(RequestState::Error);
        return;
    }
    // Deletion is deferred because the reply is still emitting its signal. Asking for it here
    // covers every return below.
    reply->deleteLater();
    // Without an HTTP answer the attribute is invalid and reads as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Both checks are needed: a 204, for example, is no error to Qt but brings no list.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        _setMissionsListRequestState(RequestState::Error);
        qCDebug(MissionCloudManagerLog) << "Error during request" << reply->url().toString() << "Error string" << reply->errorString();
        qCWarning(MissionCloudManagerLog) << QStringLiteral("Mission Cloud API Error: %1 status: %2").arg(reply->errorString(), QString::number(status));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isArray()) {
        // Anything but a list says nothing of which plans are gone: the cache stays.
        _setMissionsListRequestState(RequestState::Error);
        qCWarning(MissionCloudManagerLog) << "Mission Cloud API Error: the mission list is not a JSON array";
        return;
    }
    // Idle means that the list has arrived; the downloads it leads to have not even started yet.
    _setMissionsListRequestState(RequestState::Idle);
    const QJsonArray array = document.array();
    qCDebug(MissionCloudManagerLog) << "Received mission list size" << array.size();
    for (const QJsonValue& value : array) {
        const MissionCloudItem item(value.toObject());
        if (!_isCached(item.missionID())) {
            qCDebug(MissionCloudManagerLog) << "New Mission with mission ID" << item.missionID() << "Found. Downloading it for caching";
            // Only starts a request. The maps change when the reply finishes, so nothing is added
            // to them during this loop.
            _downloadMission(item.missionID(), true);
        }
    }
    _clearCache(array);
}

// Walks the known mission ids, so local plans without one are left alone. With ids "1" and "2"
// known and "1" and "3" listed, "2" loses its map entries and its file. An empty array is a valid
// list and removes every known mission.
void MissionCloudManager::_clearCache(const QJsonArray& listArray)
{
    QSet<QString> listed;
    for (const QJsonValue& value : listArray) {
        listed.insert(value.toObject().value(QStringLiteral("id")).toVariant().toString());
    }
    // A copy of the keys, because _removeMissionId changes the map during the loop.
    const QStringList ids = _missionIdToUUID.keys();
    for (const QString& id : ids) {
        if (listed.contains(id)) {
            continue;
        }
        const QString uuid = _missionIdToUUID.value(id);
        qCDebug(MissionCloudManagerLog) << "Removing mission from cache with UUID" << uuid;
        // The path has to be looked up before the entries go, as it can be found only through
        // them.
        const QString path = _uuidToFile.value(uuid);
        _uuidToFile.remove(uuid);
        _removeMissionId(id);
        if (!path.isEmpty() && QFile::exists(path)) {
            qCDebug(MissionCloudManagerLog) << "Removing mission from cache with filepath" << path;
            QFile::remove(path);
        }
    }
}

void MissionCloudManager::getMissionByID(QString missionID)
{
    qCDebug(MissionCloudManagerLog) << "MissionID:" << missionID;
    _downloadMission(missionID, false);
}

// With justCache set, the plan is fetched even if cached and no signal follows. Without it, a
// cached plan is emitted from its file before this call returns, with no sign-in needed, so
// receivers must be connected beforehand; otherwise it is emitted once the reply has been read. A
// failed download emits nothing.
void MissionCloudManager::_downloadMission(const QString& missionId, bool justCache)
{
    if (_isCached(missionId) && !justCache) {
        const QString path = _uuidToFile.value(_missionIdToUUID.value(missionId));
        emit missionDownloaded(FileUtils::loadJsonDocument(path));
        return;
    }
    if (!_isSignedIn()) {
        qCDebug(MissionCloudManagerLog) << "No signed in user, not downloading mission" << missionId;
        return;
    }
    qCDebug(MissionCloudManagerLog) << "Download Mission: " << missionId;
    QNetworkReply* reply = _kelvraAPIRequest(KelvraEndPoint::getCurrentConfig().apiBaseUrl,
                                             QString::fromLatin1(kMissionPlansPath) + pathSegment(missionId), "GET");
    if (!reply) {
        return;
    }
    // Several downloads can run at once, so each handler carries its own reply, id and flag by
    // value. With this as the context object, the handler is dropped if the manager is destroyed
    // first.
    connect(reply, &QNetworkReply::finished, this, [this, reply, missionId, justCache]() {
        _missionDownloaded(reply, missionId, justCache);
    });
}

// Turns a name given by the cloud into a single file name inside the mission folder. "../a/b"
// first becomes ".._a_b", then "___a_b", and ends as "___a_b.plan".
QString MissionCloudManager::planFileName(const QString& missionName)
{
    QString name;
    name.reserve(missionName.size());
    for (const QChar c : missionName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control || c == QChar::Null) {
            name += QLatin1Char('_');
        } else {
            name += c;
        }
    }
    // Trimming comes before the dots are counted, so that a dot behind leading spaces is found
    // too.
    name = name.trimmed();
    // No hidden files and no "." or ".." steps.
    int dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.')) {
        ++dots;
    }
    if (dots > 0) {
        name.replace(0, dots, QString(dots, QLatin1Char('_')));
    }
    const QString suffix = QString::fromLatin1(kPlanSuffix);
    // A name of spaces only is empty after trimming and ends as "mission.plan".
    if (name.isEmpty() || name == suffix) {
        name = QStringLiteral("mission");
    }
    // The suffix is what lets _loadFromLocalMissions find the file on the next start. The
    // comparison heeds case, so "Survey.PLAN" becomes "Survey.PLAN.plan".
    if (!name.endsWith(suffix)) {
        name += suffix;
    }
    return name;
}

QString MissionCloudManager::_downloadPath(const QString& missionName, const QString& missionId, const QString& uuid) const
{
    const QString fileName = planFileName(missionName);
    const QString path = _missionFolder + QDir::separator() + fileName;
    if (!QFileInfo::exists(path)) {
        return path;
    }
    // The same plan (an earlier download, or the local plan it was uploaded from) is
    // replaced; any other plan of that name keeps its file.
    const QJsonObject existing = FileUtils::loadJsonDocument(path).object();
    // The caller has already turned away empty UUIDs, so an existing file without a UUID, which
    // reads as empty here, does not count as the same plan.
    if (existing.value(QStringLiteral("UUID")).toVariant().toString() == uuid) {
        return path;
    }
    const QString base = fileName.left(fileName.size() - int(qstrlen(kPlanSuffix)));
    // If another plan holds "Survey.plan", mission "7" goes to "Survey_7.plan". Dots in the id
    // become underscores, so the id cannot supply the suffix itself. The two-argument arg() fills
    // both places in one pass, which leaves a "%2" inside the mission name as plain text.
    const QString idName = planFileName(QStringLiteral("%1_%2").arg(base, QString(missionId).replace(QLatin1Char('.'), QLatin1Char('_'))));
    return _missionFolder + QDir::separator() + idName;
}

// Checks the answer step by step, saves the plan, records it in both maps and, unless only
// caching, emits it. An answer that fails a check ends the work with a log line and no signal.
void MissionCloudManager::_missionDownloaded(QNetworkReply* reply, QString missionId, bool justCache)
{
    qCDebug(MissionCloudManagerLog) << "Mission downloaded id" << missionId << "just caching" << justCache;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCDebug(MissionCloudManagerLog) << "Mission Downloaded reply contains error" << reply->errorString() << "Http code" << status;
        return;
    }
    // Broken JSON gives a null document whose object is empty, so it ends in the same branch as
    // "{}" or an array.
    const QJsonObject root = QJsonDocument::fromJson(reply->readAll()).object();
    if (root.isEmpty()) {
        qCDebug(MissionCloudManagerLog) << "Empty json received, returning";
        return;
    }
    if (!root.contains(QStringLiteral("planData"))) {
        qCDebug(MissionCloudManagerLog) << "Mission Id" << missionId << "Does not have planData, returning";
        return;
    }
    const QJsonObject planData = root.value(QStringLiteral("planData")).toObject();
    if (!planData.contains(QStringLiteral("UUID"))) {
        qCDebug(MissionCloudManagerLog) << "Mission Id" << missionId << "Does not have UUID, returning";
        return;
    }
    const QString uuid = planData.value(QStringLiteral("UUID")).toVariant().toString();
    // An empty (or null) UUID ties the mission to no plan of its own: every unknown plan
    // would match it, and deleting one would delete this mission in the cloud.
    if (uuid.isEmpty()) {
        qCDebug(MissionCloudManagerLog) << "Mission Id" << missionId << "has an empty UUID, returning";
        return;
    }
    qCDebug(MissionCloudManagerLog) << "Mission UUID" << uuid;
    const QJsonDocument planDocument(planData);
    if (_missionFolder.isEmpty()) {
        qCWarning(MissionCloudManagerLog) << "No mission folder, mission" << missionId << "not saved";
    } else {
        const QString path = _downloadPath(root.value(QStringLiteral("name")).toVariant().toString(), missionId, uuid);
        qCDebug(MissionCloudManagerLog) << "Saving mission downloaded to" << path;
        // The maps are updated only after the file is written. If saving fails the mission stays
        // uncached, and the next list tries it again.
        if (FileUtils::saveJsonDocument(planDocument, path)) {
            _uuidToFile.insert(uuid, path);
            _addMissionIdToUUID(missionId, uuid);
        }
    }
    // Emitted even when nothing could be saved, so the user's plan still opens without a mission
    // folder.
    if (!justCache) {
        emit missionDownloaded(planDocument);
    }
}

// True means only that the request was sent; the outcome comes later through
// cloudResponseReceived. False means no one is signed in, and then no signal follows.
bool MissionCloudManager::saveToCloud(const QJsonDocument& document, const QString& fileName)
{
    qCDebug(MissionCloudManagerLog) << "Saving to cloud" << fileName;
    if (!_isSignedIn()) {
        qCDebug(MissionCloudManagerLog) << "No signed in user, not uploading the mission";
        return false;
    }
    // This request does not pass through _kelvraAPIRequest, so it has to choose the proxy itself.
    _setProxy();

    // The URL names the mission without the suffix, "Survey" for "Survey.plan", while the file
    // part's header keeps the full file name.
    QString uploadName = fileName;
    const QString suffix = QString::fromLatin1(kPlanSuffix);
    if (uploadName.endsWith(suffix)) {
        uploadName.chop(suffix.size());
    }
    // The file name stands in a quoted header value.
    QString headerName = fileName;
    // A quote would end the file name early and a line break would end the header. They are
    // dropped from the header only; the URL carries them percent-encoded.
    headerName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QVariant(QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(headerName)));
    part.setRawHeader("Content-Type", "application/octet-stream");
    part.setBody(document.toJson(QJsonDocument::Compact));
    multiPart->append(part);

    const QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QString::fromLatin1(kMissionPlansPath) + pathSegment(uploadName),
                   QUrl::TolerantMode);
    QNetworkRequest request(url);
    // The boundary must be the one multiPart writes between its parts, or the server cannot split
    // the body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("multipart/form-data; boundary=") + multiPart->boundary());
    _setTokenRequest(request);
    qCDebug(MissionCloudManagerLog) << "Saving filename" << uploadName << "Request Url" << url.toString();

    QNetworkReply* reply = _networkManager.post(request, multiPart);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    // The body is read while the request is being sent, so it has to live as long as the reply. As
    // the reply's child it is freed with it, after _postReplyReceived has asked for the deletion.
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &MissionCloudManager::_postReplyReceived);
    return true;
}

void MissionCloudManager::_postReplyReceived()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCDebug(MissionCloudManagerLog) << "No reply";
        _setcloudResponse(NoReply);
        return;
    }
    reply->deleteLater();
    qCDebug(MissionCloudManagerLog) << "Got response from url" << reply->url().toString();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(MissionCloudManagerLog) << "Reply with error:" << reply->errorString();
        _setcloudResponse(NetworkError);
        return;
    }
    qCDebug(MissionCloudManagerLog) << "No error";
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only 201 counts as success; a 200 gives WrongRequest. Statuses such as 400 or 500 do not get
    // this far, because Qt reports them as errors and they end as NetworkError above.
    _setcloudResponse(status == 201 ? Success : WrongRequest);
}

// Forgets the plan in both maps and then asks the cloud to delete its mission; the file itself is
// not touched here. The path must equal the stored one exactly. The maps change whatever becomes
// of the request, so a mission the cloud still lists afterwards is downloaded again.
void MissionCloudManager::deleteMission(const QString& filePath)
{
    QString uuid;
    for (auto it = _uuidToFile.begin(); it != _uuidToFile.end(); ++it) {
        if (it.value() == filePath) {
            uuid = it.key();
            // Erasing invalidates the iterator, so the key is copied first and the loop ends at
            // once.
            _uuidToFile.erase(it);
            break;
        }
    }
    // A plan the cloud did not give (saved in this run, or without a UUID) belongs to no
    // cloud mission: an empty UUID matches none.
    QString missionId;
    if (!uuid.isEmpty()) {
        for (auto it = _missionIdToUUID.constBegin(); it != _missionIdToUUID.constEnd(); ++it) {
            if (it.value() == uuid) {
                missionId = it.key();
                break;
            }
        }
    }
    if (!missionId.isEmpty()) {
        _removeMissionId(missionId);
    }
    if (_missionCloudEnabled() && _isSignedIn() && !missionId.isEmpty()) {
        // The environment the token belongs to is the one whose plan is deleted.
        QNetworkReply* reply = _kelvraAPIRequest(KelvraEndPoint::getCurrentConfig().webUrl,
                                                 QStringLiteral("/api/mission-plans/") + pathSegment(missionId), "DELETE");
        if (reply) {
            // The answer is not examined; the reply only has to free itself.
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        }
    }
}

// An id already present gets the new UUID in place of the old one, and the whole map is written to
// the settings at once.
void MissionCloudManager::_addMissionIdToUUID(const QString& id, const QString& uuid)
{
    _missionIdToUUID.insert(id, uuid);
    _saveMapMissionIdToUUID();
}

void MissionCloudManager::_removeMissionId(const QString& id)
{
    qCDebug(MissionCloudManagerLog) << "Removing mission Id" << id;
    // The settings are rewritten only if an entry was really removed.
    if (_missionIdToUUID.remove(id) > 0) {
        _saveMapMissionIdToUUID();
    } else {
        qCDebug(MissionCloudManagerLog) << "Error mission Id" << id << "not found";
    }
}

void MissionCloudManager::_loadMapMissionIdToUUID()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kMapSettingsGroup));
    const QStringList ids = settings.value(QLatin1String(kMapMissionIdsKey)).toStringList();
    const QStringList uuids = settings.value(QLatin1String(kMapMissionUUIDsKey)).toStringList();
    // The lists are paired by position. With different lengths some ids could be tied to the wrong
    // plans, so nothing is loaded and those missions count as uncached.
    if (ids.size() != uuids.size()) {
        qCWarning(MissionCloudManagerLog) << "Stored mission ids and UUIDs differ in number, not loading them";
        return;
    }
    for (int i = 0; i < ids.size(); ++i) {
        _missionIdToUUID.insert(ids.at(i), uuids.at(i));
    }
}

// Both lists are filled in the same pass, so position i in each belongs to the same mission, as
// loading expects.
void MissionCloudManager::_saveMapMissionIdToUUID()
{
    QStringList ids;
    QStringList uuids;
    for (auto it = _missionIdToUUID.constBegin(); it != _missionIdToUUID.constEnd(); ++it) {
        ids << it.key();
        uuids << it.value();
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(kMapSettingsGroup));
    settings.setValue(QLatin1String(kMapMissionIdsKey), ids);
    settings.setValue(QLatin1String(kMapMissionUUIDsKey), uuids);
}

// Records every plan in the folder that has a UUID, whether or not it came from the cloud; only
// the id map tells the two apart, which is what isFromCloud looks at.
void MissionCloudManager::_loadFromLocalMissions()
{
    qCDebug(MissionCloudManagerLog) << "Loading from local mission on path" << _missionFolder;
    if (_missionFolder.isEmpty()) {
        return;
    }
    QDirIterator it = FileUtils::getIteratorFilesPattern(_missionFolder, QStringLiteral("*.plan"));
    while (it.hasNext()) {
        const QString path = it.next();
        const QJsonDocument document = FileUtils::loadJsonDocument(path);
        if (document.isNull() || document.isEmpty()) {
            continue;
        }
        const QJsonObject root = document.object();
        if (!root.contains(QStringLiteral("UUID"))) {
            qCDebug(MissionCloudManagerLog) << "Mission found does not contain UUID, skipping it";
            continue;
        }
        const QString uuid = root.value(QStringLiteral("UUID")).toVariant().toString();
        qCDebug(MissionCloudManagerLog) << "Storing as mission already downloaded Mission UUID" << uuid << "To file path" << path;
        // When two files share a UUID, the one visited last is kept in the map. An empty UUID can
        // be stored here as well, which is why _isCached, isFromCloud and deleteMission each rule
        // it out.
        _uuidToFile.insert(uuid, path);
    }
}

/*
 * Polls the vehicle's web services, keeps the latest answers in _settings and
 * _isInternetAvailable, and sends back the items the operator changed. No request leaves before
 * setVehicleAddress() has taken an address. After that _request() builds the request, _watch()
 * attaches the error handler and the bounded reader, and a finished handler finds the reply
 * through sender(), asks cutReason() first and only then reads status and body. Settings from the
 * cache, a poll or a failure all pass through _setKelvraSettings(), which signals and stores real
 * changes. The stream lists built from the cameras translate between stream keys and list indexes.
 */
#include "KelvraStatus.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSettings>

#include "CustomQuickInterface.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvToolbox.h"
#include "OrvVideoStreamInfo.h"
#include "QmlObjectListModel.h"
#include "UnscheduledMaintenance.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/VehicleTlsTrust.h"

ORV_LOGGING_CATEGORY(KelvraStatusLog, "KelvraStatusLog")

const char* KelvraStatus::kCacheGroup = "Kelvra";

namespace {

const QString kSettingsPath = QStringLiteral("/api/kelvra/");
const QString kVideoConfigPath = QStringLiteral("/api/kelvra/config/video");
const QString kStreamPath = QStringLiteral("/api/kelvra/kelvra_stream");
const QString kConnectivityPath = QStringLiteral("/api/sysinfo/v1.0/connectivity");
const QString kConnectionEnabledKey = QStringLiteral("kelvraConnectionEnabled");
const QString kVehicleIdKey = QStringLiteral("vehicleKelvraId");
const QString kVehicleNameKey = QStringLiteral("vehicleKelvraName");

// Returns a reference to the pointer itself, so that getInstance() can fill it and
// deleteSharedInstance() can both delete the object and clear the pointer.
KelvraStatus*& sharedInstance()
{
    static KelvraStatus* instance = nullptr;
    return instance;
}

// The process-wide object goes with the application object, before the network
// stack it uses is torn down.
void deleteSharedInstance()
{
    delete sharedInstance();
    sharedInstance() = nullptr;
}

// Gives 0 when no HTTP response came at all, for example after a refused connection: the attribute
// is then an invalid QVariant. Callers therefore take 0 through their general error branch.
int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString apiError(const QNetworkReply* reply)
{
    return QStringLiteral("API Error: %1 status: %2").arg(reply->errorString()).arg(httpStatus(reply));
}

// Why the reply's bounded reader cut it (too large, too slow); empty when it did not.
QString cutReason(QNetworkReply* reply)
{
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    if (!bounded) {
        return QString();
    }
    // The reader is drained before failed() is asked, so the verdict takes in what the drain turns
    // up.
    bounded->drain();
    return bounded->failed() ? QStringLiteral("API Error: %1").arg(bounded->errorString()) : QString();
}

// Hands over the body collected by the bounded reader, not what QNetworkReply::readAll() would
// give. Handlers call cutReason() first, so a body is only taken from a reply that was not cut.
QByteArray bodyOf(QNetworkReply* reply)
{
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    return bounded ? bounded->takeBody() : QByteArray();
}

// The QML types are there before any QML loads.
void registerKelvraQmlTypes()
{
    KelvraStatus::registerQmlTypes();
    // Only a function is stored here. The status object itself comes into being when the provider
    // or the QML singleton is first asked for it.
    CustomQuickInterface::cloudStatusProvider() = []() -> QObject* { return KelvraStatus::getInstance(); };
}

} // namespace

// Qt runs the function while the application object is being constructed, so no call from main()
// is needed.
Q_COREAPP_STARTUP_FUNCTION(registerKelvraQmlTypes)

KelvraStatus* KelvraStatus::getInstance()
{
    // The manager is looked up on the first call only. If the application or its toolbox is not
    // there yet, the object is built with a null manager and depends on setVehicleAddress() for
    // its address.
    if (!sharedInstance()) {
        OrvApplication* app = orvApp();
        MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
        sharedInstance() = new KelvraStatus(manager);
        if (QCoreApplication::instance()) {
            // Registered once, together with the creation, so the deletion runs once as well.
            // Without an application object there is no shutdown to hook into, and the object
            // stays until the process ends.
            qAddPostRoutine(deleteSharedInstance);
        }
    }
    return sharedInstance();
}

void KelvraStatus::registerQmlTypes()
{
    qRegisterMetaType<KelvraSettings>("KelvraSettings");
    qmlRegisterSingletonType<KelvraStatus>("Orvane.Kelvra", 1, 0, "KelvraStatus", [](QQmlEngine*, QJSEngine*) -> QObject* {
        KelvraStatus* status = KelvraStatus::getInstance();
        // The QML engine would otherwise take ownership of the singleton and delete it with
        // itself, while sharedInstance() still points to it and the post routine deletes it again.
        QQmlEngine::setObjectOwnership(status, QQmlEngine::CppOwnership);
        return status;
    });
    qmlRegisterUncreatableType<KelvraSettings>("Orvane.Kelvra", 1, 0, "KelvraSettings", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<UnscheduledMaintenance>("Orvane.Kelvra", 1, 0, "UnscheduledMaintenance", QStringLiteral("Reference only"));
}

KelvraStatus::KelvraStatus(MultiVehicleManager* manager, QObject* parent)
    : QObject(parent)
    , _manager(manager)
    , _trust(VehicleTlsTrust::instance())
{
    qCDebug(KelvraStatusLog) << "Creating KelvraStatus Object";
    if (manager) {
        // This signal brings the address, through _init(); activeVehicleChanged below brings the
        // cameras and restarts the poll.
        connect(manager, &MultiVehicleManager::activeVehicleAvailableChanged, this, &KelvraStatus::_init);
        // At start-up there is none; its cameras are followed from its change on.
        _vehicle = manager->activeVehicle();
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &KelvraStatus::_activeVehicleChanged);
    }
    // Queued, so the handler runs from a later pass of the event loop and not inside the timer's
    // own emission.
    connect(&_settingsTimer, &QTimer::timeout, this, &KelvraStatus::_pollKelvraStatusHandler, Qt::QueuedConnection);
    connect(&_internetTimer, &QTimer::timeout, this, &KelvraStatus::_pollInternetStatusHandler, Qt::QueuedConnection);
    // Comes last: it goes through _setKelvraSettings(), which may emit and write the cache. Nobody
    // can be connected to this object's signals yet, so readers get the cached values by asking
    // for them.
    _loadCache();
}

KelvraStatus::~KelvraStatus() = default;

void KelvraStatus::setTlsTrust(VehicleTlsTrust* trust)
{
    // Null puts the program's default trust back, so _watch() can use _trust without testing for
    // it.
    _trust = trust ? trust : VehicleTlsTrust::instance();
}

void KelvraStatus::setEnableKelvraStatusPoll(bool enable)
{
    if (enable != _enableKelvraStatusPoll) {
        _enableKelvraStatusPoll = enable;
        emit enableKelvraStatusPollChanged();
    }
    // Runs even when the flag is unchanged. A poll that stopped itself after repeated failures
    // leaves the flag true, and setting true again is what starts its timer anew.
    if (enable) {
        _startKelvraStatusPoll();
    } else {
        _stopKelvraStatusPoll();
    }
}

void KelvraStatus::setEnableInternetStatusPoll(bool enable)
{
    if (enable != _enableInternetStatusPoll) {
        _enableInternetStatusPoll = enable;
        emit enableInternetStatusPollChanged();
    }
    // As with the settings poll, a repeated true restarts a timer that has stopped. No request
    // goes out here; the first one follows after one interval.
    if (enable) {
        _startInternetStatusPoll();
    } else {
        _stopInternetStatusPoll();
    }
}

void KelvraStatus::jwtChanged(QString jwt)
{
    // Requests read the token when they are built, so a new one counts from the next request on,
    // and replies under way keep the old one. An empty token sends later requests over plain HTTP.
    _jwt = jwt;
}

void KelvraStatus::_init()
{
    // With no manager or no address the string is empty, and setVehicleAddress() then keeps the
    // previous address instead of clearing it.
    setVehicleAddress(_manager ? vehicleNetworkAddress(_manager->activeVehicle()) : QString());
}

void KelvraStatus::setVehicleAddress(const QString& address)
{
    if (address.isEmpty()) {
        qCDebug(KelvraStatusLog) << "Vehicle has not a valid IP";
        return;
    }
    _endpointIp = address;
    // The old error belonged to the former address, so it goes before the new request can set its
    // own.
    _setSettingsError(QString());
    requestKelvraSettings();
}

QString KelvraStatus::constructAPICall(const QString& path, bool secure) const
{
    if (_endpointIp.isEmpty()) {
        return QString();
    }
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + _endpointIp + path;
}

QNetworkRequest KelvraStatus::_request(const QString& path, bool withToken) const
{
    // Both conditions are needed for HTTPS: with withToken set but no token held, the request
    // still goes over HTTP. Callers that need to know the outcome repeat the test on _jwt, and the
    // two must stay in step.
    const bool secure = withToken && !_jwt.isEmpty();
    QNetworkRequest request(QUrl(constructAPICall(path, secure)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // This timeout aborts a transfer on which nothing moves for 10 s. A reply that trickles in
    // keeps it from firing, which is why _watch() adds a deadline for the whole reply.
    request.setTransferTimeout(kRequestTimeoutMs);
    OrvBoundedReply::prepareRequest(request);
    if (secure) {
        // The token as the vehicle takes it, unchanged; only over the verified channel.
        request.setRawHeader(QByteArrayLiteral("Authorization"), _jwt.toUtf8());
    }
    return request;
}

void KelvraStatus::_watch(QNetworkReply* reply, bool secure)
{
    // The flag must match the scheme _request() chose. Passing false for a request that carries
    // the token would leave its reply without the certificate check.
    if (secure) {
        // These carry the token: only to the certificate pinned before.
        _trust->watch(reply, _endpointIp, false);
    }
    // A failed reply reaches two slots: this one, which may stop the polls, and the caller's
    // finished handler, which reports the failure.
    connect(reply, &QNetworkReply::errorOccurred, this, &KelvraStatus::_httpRequestErrorHandler);
    new OrvBoundedReply(reply, kMaxReplyBytes, std::chrono::milliseconds(kReplyDeadlineMs));
}

// Settings poll

void KelvraStatus::_startKelvraStatusPoll()
{
    _settingsTimer.setSingleShot(false);
    // Starting a running timer begins its interval again, so repeated calls do not stack up polls.
    // The request below spares the operator the first 2 s wait.
    _settingsTimer.start(kPollIntervalMs);
    qCDebug(KelvraStatusLog) << "Starting Kelvra status polling";
    requestKelvraSettings();
}

void KelvraStatus::_stopKelvraStatusPoll()
{
    _settingsTimer.stop();
    qCDebug(KelvraStatusLog) << "Stopped Kelvra status polling";
}

void KelvraStatus::_pollKelvraStatusHandler()
{
    requestKelvraSettings();
}

void KelvraStatus::requestKelvraSettings()
{
    // A missing address is reported only while a vehicle is active; without a vehicle there is
    // nothing to explain. The request is not counted, because none was sent.
    if (_endpointIp.isEmpty()) {
        if (_manager && _manager->activeVehicle()) {
            _setSettingsError(tr("The vehicle's link gives no network address to reach its computer."));
        }
        return;
    }
    // Counts settings requests since the last readable answer. If each is answered by a 404 at
    // once, the eleventh makes the count 11, which is above 10, and the poll stops about 20 s
    // after it began.
    _requestCount++;
    QNetworkReply* reply = _networkAccess.get(_request(kSettingsPath, false));
    _watch(reply, false);
    connect(reply, &QNetworkReply::finished, this, &KelvraStatus::_kelvraSettingsResponseHandler);
}

void KelvraStatus::_kelvraSettingsResponseHandler()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCWarning(KelvraStatusLog) << "Empty reply";
        _invalidateKelvraSettings();
        return;
    }
    // The reply is still emitting its signal, so it may only be deleted later, from the event
    // loop.
    reply->deleteLater();
    // Must come before the status test: a reply cut after its headers can still carry status 200,
    // and its partial body would then be parsed.
    if (const QString cut = cutReason(reply); !cut.isEmpty()) {
        _printReplyError(cut);
        _setSettingsError(tr("The vehicle's computer (%1) sent no usable answer: %2").arg(_endpointIp, cut));
        _invalidateKelvraSettings();
        return;
    }
    const int status = httpStatus(reply);
    if (status == 200) {
        _parseKelvraSettingsJson(bodyOf(reply));
        // Forgetting the last logged error lets the same text be logged again should the failure
        // return after this answer.
        _clearReplyError();
        return;
    }
    // The transfer timeout aborts the reply, which Qt reports as a cancelled operation; the
    // message turns 10000 ms into 10 s.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        _setSettingsError(tr("The vehicle's computer (%1) did not answer within %2 s.").arg(_endpointIp).arg(kRequestTimeoutMs / 1000));
    } else {
        _setSettingsError(tr("The vehicle's computer (%1) did not answer: %2").arg(_endpointIp, reply->errorString()));
    }
    // A 404 may only mean that the service is not up yet, so the poll goes on until the count
    // passes the limit. Stopping leaves enableKelvraStatusPoll true.
    if (status == 404 && _requestCount > kUnansweredRequestsBeforeStop) {
        _printReplyError(QStringLiteral("Resource not found, stop polling. ") + apiError(reply));
        _stopKelvraStatusPoll();
        _invalidateKelvraSettings();
    } else {
        _printReplyError(apiError(reply));
        _invalidateKelvraSettings();
    }
}

void KelvraStatus::_invalidateKelvraSettings()
{
    // Only the identity is dropped; connection flag, features and stream keep their last values. A
    // second failure in a row changes nothing more, so it emits no signal.
    KelvraSettings settings = _settings;
    settings.vehicleKelvraId = QVariant();
    settings.vehicleKelvraName = QVariant();
    _setKelvraSettings(settings);
}

void KelvraStatus::_parseKelvraSettingsJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An unreadable answer leaves _settings as it was and does not reset _requestCount, so it does
    // not count as an answer.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(KelvraStatusLog) << "Kelvra settings json parsing failed with error" << error.error;
        _setSettingsError(tr("The vehicle's computer sent cloud settings this station cannot read."));
        return;
    }
    const QJsonObject object = document.object();
    // Also catches valid JSON that is not an object, such as an array: object() is then empty and
    // has no "cloud".
    if (!object.contains(QStringLiteral("cloud"))) {
        qCWarning(KelvraStatusLog) << "Kelvra settings json doesn't contain key: cloud";
        _setSettingsError(tr("The vehicle's computer sent cloud settings this station cannot read."));
        return;
    }
    KelvraSettings settings;
    // The type's default is USWest, which would pass for a real answer if the vehicle named no
    // region.
    settings.streamRegion = KelvraSettings::undefined;
    if (object.contains(QStringLiteral("stream"))) {
        settings.stream = getStreamIndexFromKey(object.value(QStringLiteral("stream")).toString());
    } else {
        qCWarning(KelvraStatusLog) << "Kelvra settings json doesn't contain key: stream";
    }
    if (object.contains(QStringLiteral("aws_region"))) {
        // The position in regionKeys() is the enum value: "us-west-2" gives 2. An unknown key
        // gives -1 and becomes undefined, as does a JSON null, whose toString() is empty.
        const int region = KelvraSettings::regionKeys().indexOf(object.value(QStringLiteral("aws_region")).toString());
        settings.streamRegion = region < 0 ? KelvraSettings::undefined : static_cast<KelvraSettings::StreamRegion>(region);
    } else {
        qCWarning(KelvraStatusLog) << "Kelvra settings json doesn't contain key: aws_region";
    }
    // The wire says "disabled", the record says enabled. A missing "disabled" reads as false, so
    // the connection then counts as enabled.
    settings.kelvraConnectionEnabled = !object.value(QStringLiteral("cloud")).toObject().value(QStringLiteral("disabled")).toBool();
    // With the connection disabled the features are not read and stay false, whatever the vehicle
    // lists.
    if (settings.kelvraConnectionEnabled) {
        if (object.contains(QStringLiteral("features"))) {
            const QJsonObject features = object.value(QStringLiteral("features")).toObject();
            auto enabled = [&features](const char* name) {
                return features.value(QLatin1String(name)).toObject().value(QStringLiteral("enabled")).toBool();
            };
            settings.pictureUpload = enabled("picture_upload");
            settings.telemetry = enabled("telemetry");
            settings.liveStream = enabled("live_stream");
        } else {
            qCWarning(KelvraStatusLog) << "Kelvra settings json doesn't contain key: features";
        }
    }
    if (object.value(QStringLiteral("identity")).isObject()) {
        const QJsonObject identity = object.value(QStringLiteral("identity")).toObject();
        if (identity.contains(QStringLiteral("vehicle_id"))) {
            bool ok = false;
            const int id = identity.value(QStringLiteral("vehicle_id")).toString().toInt(&ok, 10);
            // The id is expected as text: "42" gives 42, while text that is no number, or a JSON
            // number, gives 0. Either way the variant holds an int, the type _loadCache()
            // restores, so an unchanged id compares equal.
            settings.vehicleKelvraId = ok ? id : 0;
        }
        if (identity.contains(QStringLiteral("name"))) {
            settings.vehicleKelvraName = identity.value(QStringLiteral("name")).toString();
        }
    }
    // Turns true with the first readable answer and stays so; later failures do not take it back.
    if (!_isKelvraHaveBeenPolled) {
        _isKelvraHaveBeenPolled = true;
        emit isKelvraHaveBeenPolledChanged();
    }
    _requestCount = 0;
    _setSettingsError(QString());
    _setKelvraSettings(settings);
}

void KelvraStatus::_setKelvraSettings(KelvraSettings settings)
{
    // Polls mostly repeat what is known. Without this test each of them would signal QML and
    // rewrite the settings file every 2 s.
    if (settings == _settings) {
        return;
    }
    // Assigned before the signal, so that listeners reading kelvraSettings() already get the new
    // record.
    _settings = settings;
    emit kelvraSettingsChanged();
    qCDebug(KelvraStatusLog) << "Kelvra settings changed:" << "Kelvra connection:" << _settings.kelvraConnectionEnabled
                             << "Picture upload:" << _settings.pictureUpload << "Telemetry:" << _settings.telemetry
                             << "Live stream:" << _settings.liveStream << "Stream:" << _settings.stream
                             << "AWS region:" << _settings.streamRegion;
    if (_settings.vehicleKelvraName.isValid()) {
        qCDebug(KelvraStatusLog) << "Vehicle Kelvra Name" << _settings.vehicleKelvraName.toString();
    }
    if (_settings.vehicleKelvraId.isValid()) {
        qCDebug(KelvraStatusLog) << "Vehicle Kelvra Id" << _settings.vehicleKelvraId.toInt();
    }
    _writeCache();
}

void KelvraStatus::_loadCache()
{
    KelvraSettings settings = _settings;
    QSettings store;
    store.beginGroup(QLatin1String(kCacheGroup));
    // With nothing cached the connection counts as enabled, although the record's own default is
    // false.
    settings.kelvraConnectionEnabled = store.value(kConnectionEnabledKey, true).toBool();
    if (store.contains(kVehicleIdKey)) {
        // A settings file may give the number back as text. The conversion restores the int that
        // operator== needs to match a polled id.
        settings.vehicleKelvraId = store.value(kVehicleIdKey).toInt();
    }
    if (store.contains(kVehicleNameKey)) {
        settings.vehicleKelvraName = store.value(kVehicleNameKey).toString();
    }
    store.endGroup();
    _setKelvraSettings(settings);
}

void KelvraStatus::_writeCache()
{
    QSettings store;
    store.beginGroup(QLatin1String(kCacheGroup));
    store.setValue(kConnectionEnabledKey, _settings.kelvraConnectionEnabled);
    // An invalid id or name is skipped, not removed, so after _invalidateKelvraSettings() the file
    // still holds those of the last known vehicle.
    if (_settings.vehicleKelvraId.isValid()) {
        store.setValue(kVehicleIdKey, _settings.vehicleKelvraId.toInt());
    }
    if (_settings.vehicleKelvraName.isValid()) {
        store.setValue(kVehicleNameKey, _settings.vehicleKelvraName.toString());
    }
    store.endGroup();
}

// Connectivity poll

void KelvraStatus::_startInternetStatusPoll()
{
    _internetTimer.setSingleShot(false);
    _internetTimer.start(kPollIntervalMs);
    qCDebug(KelvraStatusLog) << "Starting Internet status polling.";
}

void KelvraStatus::_stopInternetStatusPoll()
{
    _internetTimer.stop();
    qCDebug(KelvraStatusLog) << "Stopped Internet status polling.";
}

void KelvraStatus::_pollInternetStatusHandler()
{
    _requestInternetStatus();
}

void KelvraStatus::_requestInternetStatus()
{
    if (_endpointIp.isEmpty()) {
        return;
    }
    // The same test as in _request(), taken on the same token, so that _watch() checks the
    // certificate exactly when the token was sent.
    const bool secure = !_jwt.isEmpty();
    QNetworkReply* reply = _networkAccess.get(_request(kConnectivityPath, true));
    _watch(reply, secure);
    connect(reply, &QNetworkReply::finished, this, &KelvraStatus::_internetAvailableResponseHandler);
}

void KelvraStatus::_internetAvailableResponseHandler()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCWarning(KelvraStatusLog) << "Empty reply";
        return;
    }
    reply->deleteLater();
    if (const QString cut = cutReason(reply); !cut.isEmpty()) {
        _printReplyError(cut);
        _setInternetAvailable(false);
        return;
    }
    const int status = httpStatus(reply);
    if (status == 200) {
        _parseInternetAvailableJson(bodyOf(reply));
        _clearReplyError();
    } else if (status == 404) {
        // Unlike the settings poll, this one stops at the first 404. The availability last known
        // is kept, since the answer says nothing about the internet.
        _printReplyError(QStringLiteral("Resource not found, stop polling. ") + apiError(reply));
        _stopInternetStatusPoll();
    } else {
        _printReplyError(apiError(reply));
        _setInternetAvailable(false);
    }
}

void KelvraStatus::_parseInternetAvailableJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(KelvraStatusLog) << "Kelvra settings json parsing failed with error" << error.error;
        _setInternetAvailable(false);
        return;
    }
    const QJsonObject object = document.object();
    if (!object.contains(QStringLiteral("status"))) {
        qCWarning(KelvraStatusLog) << "Internet available json doesn't contain key: status";
        _setInternetAvailable(false);
        return;
    }
    // Only the exact text "online" counts; other text, other case or a value that is not a string
    // means not available.
    _setInternetAvailable(object.value(QStringLiteral("status")).toString() == QLatin1String("online"));
}

void KelvraStatus::_setInternetAvailable(bool available)
{
    if (available != _isInternetAvailable) {
        _isInternetAvailable = available;
        emit isInternetAvailableChanged();
        qCDebug(KelvraStatusLog) << "Internet available changed:" << available;
    }
}

void KelvraStatus::_httpRequestErrorHandler(QNetworkReply::NetworkError error)
{
    // Serves the replies of both polls and of the pushes, but the count comes from settings
    // requests alone. One refused push therefore stops nothing while the vehicle has been
    // answering settings requests.
    if (error == QNetworkReply::ConnectionRefusedError && _requestCount > kUnansweredRequestsBeforeStop) {
        _stopKelvraStatusPoll();
        _stopInternetStatusPoll();
    }
}

void KelvraStatus::_printReplyError(const QString& text)
{
    // A vehicle that stays away fails the same way on each poll, so a repeated text is logged
    // once. Polls and pushes share this memory, and a success of either clears it.
    if (text == _lastReplyError) {
        return;
    }
    qCWarning(KelvraStatusLog) << text;
    _lastReplyError = text;
}

void KelvraStatus::_setSettingsError(const QString& text)
{
    if (text != _settingsError) {
        _settingsError = text;
        emit settingsErrorChanged();
    }
}

void KelvraStatus::_clearReplyError()
{
    _lastReplyError.clear();
}

// Stream lists

QString KelvraStatus::getStreamKey(int index) const
{
    // An index outside the list, such as -1, falls back to the first key.
    if (index >= 0 && index < _streamKeys.size()) {
        return _streamKeys.at(index);
    }
    // No stream list: nothing names a stream, so an empty key is pushed.
    return _streamKeys.isEmpty() ? QString() : _streamKeys.first();
}

int KelvraStatus::getStreamIndexFromKey(const QString& key) const
{
    // An unknown key gives 0, the first entry, and so does any key while the list is still empty.
    const int index = _streamKeys.indexOf(key);
    return index < 0 ? 0 : index;
}

void KelvraStatus::_updateStreamLists()
{
    QStringList values;
    QStringList keys;
    // Vehicle, camera manager and camera list may each be missing; the lists then come out empty.
    QmlObjectListModel* cameras = _vehicle && _vehicle->cameraManager() ? _vehicle->cameraManager()->cameras() : nullptr;
    if (cameras) {
        for (int i = 0; i < cameras->count(); i++) {
            auto* camera = qobject_cast<OrvCameraControl*>(cameras->get(i));
            QmlObjectListModel* streams = camera ? camera->streams() : nullptr;
            if (!streams) {
                continue;
            }
            for (int j = 0; j < streams->count(); j++) {
                auto* stream = qobject_cast<OrvVideoStreamInfo*>(streams->get(j));
                if (!stream) {
                    continue;
                }
                // Values and keys grow together, so one index serves both. A camera with a single
                // stream appears under its model name alone, one with several as "model - stream".
                values << (streams->count() == 1 ? camera->modelName()
                                                 : QStringLiteral("%1 - %2").arg(camera->modelName(), stream->name()));
                const QString uri = stream->uri();
                // The key is what follows the last slash: "live/front" gives "front". Without a
                // slash lastIndexOf() returns -1, and mid(0) keeps the whole text.
                keys << uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1);
            }
        }
    }
    _streamValues = values;
    _streamKeys = keys;
    emit streamValuesChanged();
    if (cameras) {
        // The record itself is unchanged; the signal makes listeners read its stream index again,
        // now against the new list.
        emit kelvraSettingsChanged();
    }
}

void KelvraStatus::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (activeVehicle == _vehicle) {
        return;
    }
    // The former vehicle's camera manager must be let go first, or its changes would go on
    // rebuilding the lists for a vehicle no longer shown.
    if (_cameraManager) {
        disconnect(_cameraManager.data(), nullptr, this, nullptr);
        _cameraManager = nullptr;
    }
    _vehicle = activeVehicle;
    // When no vehicle follows, the stream lists and the address stay as they were.
    if (!activeVehicle) {
        return;
    }
    _cameraManager = activeVehicle->cameraManager();
    if (_cameraManager) {
        connect(_cameraManager.data(), &OrvCameraManager::camerasChanged, this, &KelvraStatus::_camerasChanged);
    }
    _camerasChanged();
    // The flag tells what was asked for, not whether the timer runs, so a poll that gave up on the
    // former vehicle starts again for this one.
    if (_enableKelvraStatusPoll) {
        _startKelvraStatusPoll();
    }
}

void KelvraStatus::_camerasChanged()
{
    QmlObjectListModel* cameras = _vehicle && _vehicle->cameraManager() ? _vehicle->cameraManager()->cameras() : nullptr;
    if (cameras) {
        for (int i = 0; i < cameras->count(); i++) {
            if (auto* camera = qobject_cast<OrvCameraControl*>(cameras->get(i))) {
                // This loop passes over the known cameras at every change. The unique connection
                // keeps one link per camera; otherwise each stream change would rebuild the lists
                // several times.
                connect(camera, &OrvCameraControl::streamsChanged, this, &KelvraStatus::_streamsChanged, Qt::UniqueConnection);
            }
        }
    }
    _updateStreamLists();
}

void KelvraStatus::_streamsChanged()
{
    _updateStreamLists();
}

// Pushes

void KelvraStatus::pushKelvraSettingsToVehicle(const KelvraSettings& settings)
{
    qCDebug(KelvraStatusLog) << "Push changes to vehicle";
    // Each item is compared with the last known record, and only those that differ are sent, each
    // in its own request. _settings is not touched here: it takes the new values when a later
    // settings answer reports them.
    if (settings.stream != _settings.stream) {
        _pushKelvraSetting(QStringLiteral("stream"), getStreamKey(settings.stream), Stream);
    }
    if (settings.streamRegion != _settings.streamRegion) {
        // The value may come from QML as any int, and at() must not be given an index outside the
        // four keys. A 7 becomes 3 and sends the text "null".
        const int region = qBound(0, int(settings.streamRegion), int(KelvraSettings::undefined));
        _pushKelvraSetting(QStringLiteral("region"), KelvraSettings::regionKeys().at(region), VideoConfig);
    }
    if (settings.telemetry != _settings.telemetry) {
        _pushKelvraSetting(QStringLiteral("telemetry"), settings.telemetry, Status);
    }
    if (settings.pictureUpload != _settings.pictureUpload) {
        _pushKelvraSetting(QStringLiteral("picture_upload"), settings.pictureUpload, Status);
    }
    if (settings.liveStream != _settings.liveStream) {
        _pushKelvraSetting(QStringLiteral("live_stream"), settings.liveStream, Status);
    }
}

void KelvraStatus::_pushKelvraSetting(const QString& key, const QJsonValue& value, KelvraSettingCategory category)
{
    QString path;
    bool put = true;
    switch (category) {
    case Status:
        path = kSettingsPath;
        break;
    case VideoConfig:
        path = kVideoConfigPath;
        // The video configuration is the one category sent with POST; the other two use PUT.
        put = false;
        break;
    case Stream:
        path = kStreamPath;
        break;
    default:
        qCWarning(KelvraStatusLog) << "Unhandled KelvraSettingCategory!";
        return;
    }
    // With no address the change is dropped, not kept for later.
    if (_endpointIp.isEmpty()) {
        return;
    }
    // Each body holds one item, such as {"telemetry":true}.
    const QByteArray body = QJsonDocument(QJsonObject{ { key, value } }).toJson(QJsonDocument::Compact);
    const bool secure = !_jwt.isEmpty();
    const QNetworkRequest request = _request(path, true);
    qCDebug(KelvraStatusLog).noquote() << "Push settings json to vehicle:" << body;
    // The token travels in a header, so neither the body nor the URL logged here contains it.
    qCDebug(KelvraStatusLog).noquote() << "Complete api call:" << request.url().toString();
    QNetworkReply* reply = put ? _networkAccess.put(request, body) : _networkAccess.post(request, body);
    _watch(reply, secure);
    connect(reply, &QNetworkReply::finished, this, &KelvraStatus::_pushKelvraSettingsResponseHandler);
}

void KelvraStatus::_pushKelvraSettingsResponseHandler()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCWarning(KelvraStatusLog) << "Empty reply";
        return;
    }
    reply->deleteLater();
    if (const QString cut = cutReason(reply); !cut.isEmpty()) {
        _printReplyError(cut);
        return;
    }
    // Only 204 confirms a push; another success status, even 200, is logged as an error. Failed
    // pushes reach the log alone and leave settingsError as it is.
    if (reply->error() == QNetworkReply::NoError && httpStatus(reply) == 204) {
        qCDebug(KelvraStatusLog) << "Kelvra settings confirmed" << bodyOf(reply);
        _clearReplyError();
    } else {
        _printReplyError(apiError(reply));
    }
}

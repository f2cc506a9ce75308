/*
 * Joins the signed-in user, the active vehicle's cloud identity and the internet state, and hands
 * them to the update, bulletin, delivery and log-upload managers. The constructor registers QML
 * types and stores callbacks; setToolbox() then creates the HTTP client, the user and the
 * managers, connects their signals and starts the internet probe, so it has to run before anything
 * that sends a request. Login, logout and refresh share one authenticator made on first use, whose
 * signals fill or reset the user. A change of vehicle clears the stored cloud id and requests a
 * new one, which the maintenance report needs for its URL. HTTP replies come back later in the
 * _on...Finished methods.
 */
#include "OnlineService.h"

#include "AdvancedModeLogin.h"
#include "Auth0Authenticator.h"
#include "CustomQuickInterface.h"
#include "KelvraEndPoint.h"
#include "KelvraStatus.h"
#include "LogFileKelvraUpload.h"
#include "OnlineUser.h"
#include "OperatorCertificate.h"
#include "ServiceBulletinsManager.h"
#include "SoftwareType.h"
#include "SoftwareUpdateEnvironment.h"
#include "SoftwareUpdateManager.h"
#include "VehicleInfoManager.h"

#include "DialogType.h"
#include "HttpRequestHelper.h"
#include "MAVLinkLogManager.h"
#include "MapServiceHosts.h"
#include "OrvApplication.h"
#include "MultiVehicleManager.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlEngine>

ORV_LOGGING_CATEGORY(OnlineServiceLog, "OnlineServiceLog")

namespace {

const char* const kControllerInfoPath = "sysinfo/v1.0/smart_asset";
const char* const kUnscheduledMaintenancePath = "/vehicles/%1/maintenance/unscheduled-tasks";

// The toolbox makes the hub through the shell's factory.
const bool kFactoryInstalled = []() {
    // The lambda runs for its side effects while the constant is initialised; the bool carries no
    // information. It just stores callbacks, so nothing here needs the application to exist yet.
    OnlineServiceTool::setFactory(
        [](OrvApplication* app, OrvToolbox* toolbox) -> OnlineServiceTool* { return new OnlineService(app, toolbox); });
    CustomQuickInterface::createdHook() = [](CustomQuickInterface* quick) {
        // The arming record names the signed-in pilot.
        quick->setPilotIdSource([]() {
            // Everything is looked up anew on each call, because the hook can run before the hub
            // or its user exists and the user can change afterwards. A missing application,
            // toolbox, service or user, or a logged-out user, gives an empty pilot id.
            OrvApplication* app = orvApp();
            auto* online = app && app->toolbox() ? qobject_cast<OnlineService*>(app->toolbox()->onlineService()) : nullptr;
            OnlineUser* user = online ? online->user() : nullptr;
            return user && !user->loggedOut() ? user->kelvraId() : QString();
        });
        // Vehicle updates ask the vehicle with its advanced-mode token.
        SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(
            qobject_cast<AdvancedModeLogin*>(quick->advancedModeLogin()));
    };
    return true;
}();

} // namespace

OnlineService::OnlineService(OrvApplication* app, OrvToolbox* toolbox) : OnlineServiceTool(app, toolbox)
{
    Q_UNUSED(kFactoryInstalled)
    registerQmlTypes();

    // Asks for the token through a callback instead of storing it, so a renewed token is seen at
    // the next call. Until setToolbox() has made the user, jwtToken() returns an empty string.
    _operatorId.setTokenSource([this]() { return jwtToken(); });
    // The endpoint configuration is read when the maker runs in ensureOrInitializeOauth(), not at
    // construction. The authenticator gets openUrl() as its way to show a page, so it needs no
    // knowledge of the user interface.
    _authenticatorMaker = [](OnlineService* service) -> Authenticator* {
        const KelvraEndPoint::Config& config = KelvraEndPoint::getCurrentConfig();
        qCDebug(OnlineServiceLog) << "ensureOrInitializeOauth" << "Creating authenticator to" << config.loginDomain;
        return new Auth0Authenticator(config.oauthClientId, config.loginDomain,
                                      [service](const QUrl& url) { service->openUrl(url); });
    };
}

OnlineService::~OnlineService() = default;

void OnlineService::registerQmlTypes()
{
    const char* module = "OnlineServices";
    qmlRegisterUncreatableType<OnlineService>(module, 1, 0, "OnlineService",
                                              QStringLiteral("Only Toolbox can create Online Service object"));
    qmlRegisterUncreatableType<OnlineUser>(module, 1, 0, "OnlineUser",
                                           QStringLiteral("Only OnlineService can create OnlineUser objects"));
    qmlRegisterUncreatableType<SoftwareType>(module, 1, 0, "SoftwareType",
                                             QStringLiteral("Only OnlineService can create SoftwareType objects"));
    SoftwareUpdateManager::registerQmlTypes();
    ServiceBulletinsManager::registerQmlTypes();
    qmlRegisterUncreatableType<VehicleInfoManager>(module, 1, 0, "VehicleInfoManager",
                                                   QStringLiteral("Cannot create VehicleInfoManager in QML"));
    qmlRegisterUncreatableType<DeliveryManager>(module, 1, 0, "DeliveryManager",
                                                QStringLiteral("Only OnlineService can create DeliveryManager objects"));
    qmlRegisterUncreatableType<DeliveryControl>(module, 1, 0, "DeliveryControl",
                                                QStringLiteral("Only OnlineService can create DeliveryControl objects"));
    qmlRegisterUncreatableType<OperatorCertificate>(module, 1, 0, "OperatorCertificate",
                                                    QStringLiteral("Certificates come from the signed-in user"));
    // These types are registered by name so that they can travel in queued signal connections and
    // in a QVariant.
    qRegisterMetaType<QList<OperatorCertificate*>>("QList<OperatorCertificate*>");
    qRegisterMetaType<VehicleInfo>("VehicleInfo");
}

void OnlineService::setToolbox(OrvToolbox* toolbox)
{
    OnlineServiceTool::setToolbox(toolbox);
    _httpClient = new HttpRequestHelper(QString(), this);
    _user = new OnlineUser(this, _credentialStore);
    // Has to exist before the bulletins manager and the log uploader, which take this pointer in
    // their constructors.
    _vehicleInfoManager = new VehicleInfoManager(this);
    _softwareUpdateManager = new SoftwareUpdateManager(this);
    _serviceBulletinsManager = new ServiceBulletinsManager(_vehicleInfoManager, this, this);
    _logUploader = new LogFileKelvraUpload(this, _vehicleInfoManager, this);
    _deliveryManager = new DeliveryManager(this, this);
    _deliveryControl = new DeliveryControl(this);

    // The signal connected below reports changes alone, so the present state is handed over first;
    // without this the environment would not learn it until the first change.
    SoftwareUpdateEnvironment::instance()->setInternetAvailable(_internetConnection);
    connect(this, &OnlineService::internetConnectionChanged, SoftwareUpdateEnvironment::instance(),
            &SoftwareUpdateEnvironment::setInternetAvailable);
    // A change of the vehicle's cloud settings may let queued logs go; a closed
    // flight log is queued for upload.
    connect(KelvraStatus::getInstance(), &KelvraStatus::kelvraSettingsChanged, _logUploader,
            &LogFileKelvraUpload::_onKelvraSettingsChanged);
    // A null toolbox is tolerated: the service then works without flight logs and, further down,
    // without news of the active vehicle.
    if (toolbox) {
        _logUploader->takeFlightLogsFrom(toolbox->mavlinkLogManager());
    }

    // The user's signals are connected before load() is called below, so a refresh request or a
    // token change raised while the stored user is loading still gets through.
    connect(_user, &OnlineUser::requestRefresh, this, &OnlineService::refresh);
    connect(_user, &OnlineUser::jwtTokenChanged, this, &CloudSession::jwtTokenChanged);
    connect(&_operatorId, &OperatorId::operatorIdChanged, this, &OnlineService::onOperatorIdChanged);
    connect(&_operatorId, &OperatorId::certificatesChanged, this, &OnlineService::onCertificatesChanged);
    if (toolbox && toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::activeVehicleChanged, this,
                &OnlineService::onActiveVehicleChanged);
    }
    // Connected before getInfo(), so that information which becomes available during that call is
    // sent too. The HTTP client that sendControllerInfo() needs was made above.
    connect(&_controllerInfo, &ControllerInfo::controllerInfoChanged, this, &OnlineService::sendControllerInfo);
    _controllerInfo.getInfo();

    // Restores the user that authenticationSuccessful() saved in an earlier session; userChanged
    // is emitted after loading, so receivers read the filled record.
    if (_user->exist()) {
        _user->load();
        emit userChanged();
    }

    connect(&_connectivityTimer, &QTimer::timeout, this, &OnlineService::checkInternetConnection);
    // The first probe runs when this interval has passed, not at once.
    _connectivityTimer.start(_offlineProbeMs);

    connect(_vehicleInfoManager, &VehicleInfoManager::currentVehicleChanged, this,
            &OnlineService::_onVehicleInfoChanged);
    // The signal covers later changes; this call takes over a vehicle the manager already knows.
    // An invalid one is ignored by the handler.
    _onVehicleInfoChanged(_vehicleInfoManager->currentVehicle());
}

QObject* OnlineService::cloudLogUploader() const
{
    return _logUploader;
}

bool OnlineService::uploaderHasVehicleInfo() const
{
    // Before setToolbox() there is no uploader and the answer is false; offerSideLog() likewise
    // refuses every file until then.
    return _logUploader && _logUploader->hasVehicleInfo();
}

bool OnlineService::offerSideLog(const QString& path)
{
    return _logUploader && _logUploader->handleNewLogFile(path, LogFileKelvraUpload::Files);
}

QString OnlineService::jwtToken() const
{
    return _user ? _user->jwtToken() : QString();
}

void OnlineService::setConnectivityIntervals(int offlineMs, int onlineMs)
{
    _offlineProbeMs = offlineMs;
    _onlineProbeMs = onlineMs;
    // An idle timer is left alone, since setToolbox() starts it with the stored value. A running
    // one is restarted and counts from zero: while offline, (1000, 5000) puts the next probe 1000
    // ms from now.
    if (_connectivityTimer.isActive()) {
        _connectivityTimer.start(_internetConnection ? _onlineProbeMs : _offlineProbeMs);
    }
}

// ---- login ------------------------------------------------------------------

void OnlineService::ensureOrInitializeOauth()
{
    // Keeping the existing authenticator preserves whatever it holds between login, refresh and
    // logout, and means the connections below are made once for it.
    if (_auth) {
        qCDebug(OnlineServiceLog) << "ensureOrInitializeOauth" << "Authenticator already exist, returning";
        return;
    }
    _auth.reset(_authenticatorMaker(this));
    connect(_auth.data(), &Authenticator::authenticationSuccessful, this, &OnlineService::authenticationSuccessful);
    connect(_auth.data(), &Authenticator::authenticationFailed, this, &OnlineService::authenticationFailed);
    connect(_auth.data(), &Authenticator::logoutSuccessful, this, &OnlineService::logoutSuccessful);
    connect(_auth.data(), &Authenticator::logoutFailed, this, &OnlineService::logoutFailed);
    // A refresh that failed on the way (not refused): the user stays and asks again later.
    connect(_auth.data(), &Authenticator::refreshFailedTransiently, this, [this](const QString&) {
        // This failure goes to the user object and not through loginFailed, so the interface is
        // not told that a login failed and the user record is not reset here.
        if (_user) {
            _user->refreshFailed();
        }
    });
}

void OnlineService::openUrl(const QUrl& url)
{
    // The page is not opened here: a receiver of the signal has to do that, and without one the
    // login page never appears.
    emit requestOpenUrl(url);
}

void OnlineService::login()
{
    qCDebug(OnlineServiceLog) << "login" << "Logging in";
    ensureOrInitializeOauth();
    _auth->logIn();
}

void OnlineService::logout()
{
    qCDebug(OnlineServiceLog) << "logout" << "Logging out";
    // With nobody signed in there is nothing to end: no authenticator is created and no logout
    // signal follows.
    if (!_user || _user->kelvraId().isEmpty()) {
        return;
    }
    ensureOrInitializeOauth();
    _auth->logOut();
}

void OnlineService::refresh(QString refreshToken)
{
    qCDebug(OnlineServiceLog) << "refresh" << "Refreshing token";
    ensureOrInitializeOauth();
    _auth->refresh(refreshToken);
}

void OnlineService::authenticationSuccessful(QString userId, QString userName, QString picture, QString email,
                                             QString jwtToken, QString refreshToken, QDateTime expiration)
{
    if (!_user) {
        return;
    }
    _user->setKelvraId(userId);
    _user->setName(userName);
    _user->setPicture(picture);
    _user->setEmail(email);
    _user->setExpiration(expiration);
    _user->setRefreshToken(refreshToken);
    // Set after the expiration and the refresh token, so that a slot reacting to jwtTokenChanged
    // finds the rest of the record already up to date.
    _user->setJwtToken(jwtToken);
    // Saved once, after the last setter, so the stored record does not mix fields of two logins.
    // setToolbox() loads it at the next start.
    _user->save();
    qCDebug(OnlineServiceLog) << "authenticationSuccessful" << "Auth succ for userName" << userName;
    emit userChanged();
    // Both requests have to follow setJwtToken(), because the token source given in the
    // constructor reads the user's current token. The answers arrive in onOperatorIdChanged() and
    // onCertificatesChanged().
    _operatorId.requestOperatorId();
    _operatorId.requestCertificates();
}

void OnlineService::authenticationFailed(QString userMessage)
{
    qCWarning(OnlineServiceLog) << "authenticationFailed" << "Auth Failed";
    emit loginFailed(userMessage);
}

void OnlineService::logoutSuccessful()
{
    qCDebug(OnlineServicesLog) << "logoutSuccessful" << "Logout successful";
    // The check keeps userChanged silent when the user has already been reset, for instance if the
    // signal arrives twice.
    if (_user && !_user->kelvraId().isEmpty()) {
        _user->reset();
        emit userChanged();
    }
}

void OnlineService::logoutFailed(QString userMessage)
{
    // The user record is left as it is: logout() does not touch it, and the reset belongs to
    // logoutSuccessful(). After a failed logout the user therefore remains signed in on the
    // station.
    Q_UNUSED(userMessage)
}

// ---- operator identity ------------------------------------------------------

void OnlineService::onOperatorIdChanged(QString operatorId)
{
    // The answer may arrive after the user has logged out; it is dropped then, so that it does not
    // end up in an emptied record.
    if (_user && !_user->loggedOut()) {
        _user->setOperatorId(operatorId);
    }
}

void OnlineService::onCertificatesChanged(QList<OperatorCertificate*> certificates)
{
    if (_user && !_user->loggedOut()) {
        _user->setCertificates(certificates);
    }
}

void OnlineService::refreshCertificates()
{
    qCDebug(OnlineServiceLog) << "refreshCertificates";
    // Certificates belong to a signed-in user; without one the answer would be discarded in
    // onCertificatesChanged() anyway.
    if (!_user || _user->loggedOut()) {
        return;
    }
    qCDebug(OnlineServiceLog) << "refreshCertificates" << "Requesting certificates";
    _operatorId.requestCertificates();
}

// ---- connectivity -----------------------------------------------------------

void OnlineService::checkInternetConnection()
{
    // The default public host follows the program's online-services override as
    // the maps' internet test does.
    const QUrl fallback(QString::fromLatin1(kDefaultConnectivityUrl));
    // Only the part before the path goes through the host override; the path is appended again
    // afterwards, so an override replaces the server and keeps the resource.
    const QString defaultUrl = MapServiceHosts::base(fallback.adjusted(QUrl::RemovePath).toString()) + fallback.path();
    // A stored setting wins over the computed default. It is read at each probe, so a changed
    // value takes effect without a restart.
    const QString url = QSettings().value(QLatin1String(kConnectivityUrlKey), defaultUrl).toString();
    _httpClient->getRequest(url, [this](QNetworkReply* reply) { _onCheckInternetFinished(reply); }, true,
                            kRequestTimeoutMs);
}

void OnlineService::_onCheckInternetFinished(QNetworkReply* reply)
{
    // The content of the reply does not matter. Qt reports HTTP statuses from 400 up as reply
    // errors, so a server that answers 404 counts as offline just like a timeout.
    const bool online = reply && reply->isFinished() && reply->error() == QNetworkReply::NoError;
    // With an unchanged result the timer keeps running at its present interval and no signal is
    // sent.
    if (online == _internetConnection) {
        return;
    }
    _internetConnection = online;
    emit internetConnectionChanged(online);
    // The interval is switched only when the state flips, so that each state has its own probing
    // rate.
    _connectivityTimer.start(online ? _onlineProbeMs : _offlineProbeMs);
}

// ---- active vehicle and its identity ------------------------------------------

void OnlineService::onActiveVehicleChanged(Vehicle* vehicle)
{
    // The previous vehicle's cloud id must not be used for this one.
    _vehicleCloudId.clear();
    // Makes replies still on their way stale, even when no vehicle follows. If request 5 is
    // pending, this raises the counter to 6 and requestVehicleId() below to 7; reply 5 then
    // matches nothing and cannot bring back the old vehicle's id.
    ++_vehicleIdRequest;
    if (!vehicle) {
        return;
    }
    // The details are still unknown here, hence the empty object; _onVehicleInfoChanged() calls
    // addSoftware() again with the full data. A refusal is logged and the identity requests below
    // go ahead regardless.
    if (_softwareUpdateManager &&
        !_softwareUpdateManager->addSoftware(SoftwareType::Type::TarvexonOs, vehicle->vehicleUID(), QJsonObject())) {
        qCWarning(OnlineServiceLog) << "onActiveVehicleChanged" << "Failed adding software vehicle with id"
                                    << vehicle->vehicleUID();
    }
    requestVehicleId();
    // controllerInfoChanged does not report a change of vehicle, so the information is posted
    // again here.
    sendControllerInfo();
}

void OnlineService::_onVehicleInfoChanged(VehicleInfo vehicleInfo)
{
    // Invalid information does not erase the last valid one: _vehicleInfo and the managers keep
    // what they have and no signal goes out.
    if (!vehicleInfo.isValid()) {
        return;
    }
    _vehicleInfo = vehicleInfo;
    if (_softwareUpdateManager) {
        _softwareUpdateManager->addSoftware(SoftwareType::Type::TarvexonOs, quint64(vehicleInfo.uniqueId),
                                            vehicleInfo.toJson());
    }
    if (_deliveryManager) {
        _deliveryManager->setVehicleInfo(vehicleInfo);
    }
    // Emitted last, so that receivers find the update and delivery managers already working with
    // the new vehicle.
    emit currentVehicleChanged(_vehicleInfo);
}

void OnlineService::requestVehicleId()
{
    const QString url = QStringLiteral("http://%1:%2").arg(_httpClient->endpointIp()).arg(kVehicleIdPort);
    qCDebug(OnlineServiceLog) << "requestVehicleId" << "Requesting vehicle id to" << url;
    // The lambda keeps its own copy of the number and compares it with the counter when the reply
    // comes. Only the newest request may set the id, in whatever order the replies arrive.
    const quint64 request = ++_vehicleIdRequest;
    _httpClient->getRequest(url,
                            [this, request](QNetworkReply* reply) {
                                if (request == _vehicleIdRequest) {
                                    _onRequestVehicleIdFinished(reply);
                                }
                            },
                            true, kRequestTimeoutMs);
}

void OnlineService::_onRequestVehicleIdFinished(QNetworkReply* reply)
{
    // A failed request leaves the id as it was. After a vehicle change that is empty, so
    // maintenance reports are refused until a later request succeeds.
    if (HttpRequestHelper::replyIsOk(reply)) {
        parserVehicleId(reply->readAll());
    } else {
        qCWarning(OnlineServiceLog) << "_onRequestVehicleIdFinished" << "Error response vehicle id request"
                                    << (reply ? reply->errorString() : QString());
    }
}

bool OnlineService::_isValidVehicleCloudId(const QString& id)
{
    // Cloud ids are UUIDs, decimal numbers or simple names: one path segment of
    // letters, digits, '-' and '_'.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$"));
    // One letter or digit comes first, then up to 127 further characters: "unit_7" matches, while
    // "_unit", "a/b" and an empty string do not.
    return pattern.match(id).hasMatch();
}

void OnlineService::parserVehicleId(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Malformed JSON gives a null document, which counts as empty. A top-level array passes this
    // test, but object() then returns an empty object and the missing "identity" ends the parsing.
    if (document.isEmpty()) {
        qCWarning(OnlineServiceLog) << "parserVehicleId" << "JsonDocument is empty, returning";
        return;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("identity"))) {
        qCWarning(OnlineServiceLog) << "parserVehicleId" << "Missing key" << "identity" << "json" << root;
        return;
    }
    // If "identity" is not an object, toObject() returns an empty one and the next test reports
    // "vehicle_id" as missing.
    const QJsonObject identity = root.value(QStringLiteral("identity")).toObject();
    if (!identity.contains(QStringLiteral("vehicle_id"))) {
        qCWarning(OnlineServiceLog) << "parserVehicleId" << "Missing key" << "vehicle_id" << "json" << root;
        return;
    }
    // toString() yields text for a JSON string alone: "42" in quotes is accepted, whereas the bare
    // number 42 becomes an empty string and is refused below.
    const QString id = identity.value(QStringLiteral("vehicle_id")).toString();
    if (!_isValidVehicleCloudId(id)) {
        qCWarning(OnlineServiceLog) << "parserVehicleId" << "Refusing a vehicle id that is not a plain name";
        return;
    }
    _vehicleCloudId = id;
}

QUrl OnlineService::unscheduledMaintenanceUrl() const
{
    // An empty URL tells the caller that no vehicle id is known, instead of an address with a gap
    // in its path.
    if (_vehicleCloudId.isEmpty()) {
        return QUrl();
    }
    // The characters _isValidVehicleCloudId() accepts pass through unchanged, so "unit_7" gives
    // "/vehicles/unit_7/maintenance/unscheduled-tasks". The encoding would matter if that pattern
    // were widened, as a slash must not split the segment.
    const QString segment = QString::fromUtf8(QUrl::toPercentEncoding(_vehicleCloudId));
    return QUrl(KelvraEndPoint::getCurrentConfig().apiBaseUrl +
                    QString::fromLatin1(kUnscheduledMaintenancePath).arg(segment),
                QUrl::StrictMode);
}

// ---- unscheduled maintenance -------------------------------------------------

void OnlineService::submitUnscheduledMaintanance()
{
    OrvApplication* app = orvApp();
    // The vehicle id and the token are both checked before anything is sent, and each has its own
    // dialog so the user knows what is missing. Either way the report stays filled in.
    if (_vehicleCloudId.isEmpty()) {
        qCWarning(OnlineServiceLog) << "submitUnscheduledMaintanance"
                                    << "Error sending unscheduled maitanance, missing vehicle id";
        if (app) {
            app->showAppDialog(tr("Error unscheduled maintenance"), tr("Missing vehicle Id information."),
                               DialogType::WarningDialog);
        }
        return;
    }
    const QString token = jwtToken();
    if (token.isEmpty()) {
        qCWarning(OnlineServiceLog) << "submitUnscheduledMaintanance"
                                    << "Error sending unscheduled maitanance, token empty";
        if (app) {
            app->showAppDialog(tr("Error unscheduled maintenance"), tr("You need to login to the kelvra first."),
                               DialogType::WarningDialog);
        }
        return;
    }
    const QUrl url = unscheduledMaintenanceUrl();
    qCDebug(OnlineServiceLog) << "submitUnscheduledMaintanance" << "Url request" << url;
    // The URL is passed fully encoded so that its percent escapes survive the conversion to text.
    // The report is serialised now but not cleared until the reply confirms it.
    _httpClient->authPostRequest(url.toString(QUrl::FullyEncoded), _unscheduledMaintenance.toByteArray(),
                                 [this](QNetworkReply* reply) { _onSubmitUnscheduledMaintenanceFinished(reply); },
                                 token, true);
}

void OnlineService::_onSubmitUnscheduledMaintenanceFinished(QNetworkReply* reply)
{
    OrvApplication* app = orvApp();
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    // Success means exactly 201: a 200 without a network error also takes this branch. With no
    // reply, or a reply without an HTTP status, the status is 0.
    if (!reply || reply->error() != QNetworkReply::NoError || status != 201) {
        qCWarning(OnlineServiceLog) << "Error response unscheduled maintenance"
                                    << (reply ? reply->errorString() : QString()) << "Status code" << status;
        if (app) {
            app->showAppDialog(tr("Error Report Maintenance issue"), tr("Request failed, please retry."),
                               DialogType::WarningDialog);
        }
        return;
    }
    qCDebug(OnlineServiceLog) << "Status code unscheduled maintenance" << status;
    // Cleared only after the server has accepted the report; the failure branch returns earlier
    // and keeps the data for another try.
    _unscheduledMaintenance.reset();
    if (app) {
        app->showAppDialog(tr("Report Maintenance issue"), tr("Request sent successfully."), DialogType::InfoDialog);
    }
}

// ---- controller identity ----------------------------------------------------

void OnlineService::sendControllerInfo()
{
    // There is no client before setToolbox(), so an early call does nothing.
    if (!_httpClient) {
        return;
    }
    // Incomplete information is not sent; controllerInfoChanged calls this method again when the
    // information changes.
    if (!_controllerInfo.isValid()) {
        qCWarning(OnlineServiceLog) << "sendControllerInfo" << "Controller info is not valid, returning";
        return;
    }
    _httpClient->postRequest(QLatin1String(kControllerInfoPath), _controllerInfo.toByteArray(),
                             [this](QNetworkReply* reply) { _onSendControllerInfoFinished(reply); }, false,
                             kRequestTimeoutMs);
}

void OnlineService::_onSendControllerInfoFinished(QNetworkReply* reply)
{
    // The outcome is only logged. The next attempt comes with the next change of the controller
    // information or of the active vehicle.
    if (HttpRequestHelper::replyIsOk(reply)) {
        qCDebug(OnlineServiceLog) << "_onSendControllerInfoFinished" << "Controller info sent correctly";
    } else {
        qCWarning(OnlineServiceLog) << "_onSendControllerInfoFinished" << "Error sending controller info"
                                    << (reply ? reply->errorString() : QString());
    }
}

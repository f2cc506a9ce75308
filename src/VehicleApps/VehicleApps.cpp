/*
 * Polls the vehicle for its list of apps and keeps one client object for each app reported.
 * createShared ties the registry to the address of the vehicle's link; the constructor registers
 * factories for known apps and starts the timer. Each tick replaces two queries, whose answers
 * meet in _onQueryFinished and go on to _handleStatusReply. There a known app gets its new status,
 * object and settings, while a new one is created, stored and announced.
 */
#include "VehicleApps.h"
#include "Utility/OrvBoundedReply.h"

#include <QtCore/QJsonArray>

#include "GeoDataApp.h"
#include "NtripApp.h"
#include "QuillonCameraManagementApp.h"
#include "Video2RosApp.h"
#include "LinkInterface.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleHost.h"

namespace {
// The registry's list of apps and their status is a JSON text of a few kilobytes.
constexpr qint64 kMaxRegistryBytes = 1024 * 1024;
// Longer than the 5000 ms poll interval that createShared passes, so with that interval the next
// poll cancels a silent query before this limit is reached.
constexpr std::chrono::seconds kRegistryDeadline{30};
} // namespace

namespace vehicle_apps {

// Needs a vehicle that already has a link, and a network manager; otherwise it returns an error
// and creates nothing.
Result<std::shared_ptr<VehicleApps>> VehicleApps::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return tl::make_unexpected(util::Error("vehicle is null"));
    }
    LinkInterface* link = vehicle->priorityLink();
    if (!link) {
        return tl::make_unexpected(util::Error("link interface is null"));
    }
    const QSharedPointer<QNetworkAccessManager> manager = vehicleHost()->networkAccessManager();
    if (!manager) {
        return tl::make_unexpected(util::Error("network access manager is null"));
    }
    // The registry talks to its own vehicle only: the address of the link
    // that vehicle was created on, followed as the link's endpoint changes.
    auto apps = std::shared_ptr<VehicleApps>(
        new VehicleApps(vehicleNetworkAddress(vehicle), QStringLiteral("v1.0"), manager, std::chrono::milliseconds(5000)),
        [](VehicleApps* registry) { registry->deleteLater(); });
    // A QPointer turns null once the registry is destroyed and, unlike a captured shared_ptr, does
    // not keep it alive through the connection.
    QPointer<VehicleApps> registry(apps.get());
    QObject::connect(link, &LinkInterface::targetEndpointChanged, apps.get(),
                     [registry](const QString& endpoint) {
                         if (registry) {
                             registry->_setIpAddress(endpointHost(endpoint));
                         }
                     });
    return apps;
}

// The order matters: _getAppStatus gives up on an invalid base URL, so that is built first, and
// factories must be in place before apps are reported, since an app without one becomes a plain
// VehicleApp.
VehicleApps::VehicleApps(const QString& ipAddress, const QString& apiVersion,
                         QSharedPointer<QNetworkAccessManager> networkAccessManager,
                         std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , _ipAddress(ipAddress)
    , _apiVersion(apiVersion)
    , _networkAccessManager(std::move(networkAccessManager))
    , _pollInterval(pollInterval)
{
    registerApp<NtripApp>({ QStringLiteral("duv.tarvexon"), QStringLiteral("rtkfeed") });
    registerApp<GeoDataApp>({ QStringLiteral("duv.tarvexon"), QStringLiteral("geo-data-app") });
    registerApp<Video2RosApp>({ QStringLiteral("duv.tarvexon"), QStringLiteral("video2ros") });
    registerApp<QuillonCameraManagementApp>({ QStringLiteral("vuz.avivarezevurov"), QStringLiteral("payload-manager-env") });
    _updateBaseUrl();
    connect(&_pollTimer, &QTimer::timeout, this, &VehicleApps::_getAppStatus);
    _pollTimer.setSingleShot(false);
    _pollTimer.setInterval(int(_pollInterval.count()));
    _pollTimer.start();
    _getAppStatus();
}

VehicleApps::~VehicleApps()
{
    _pollTimer.stop();
    // Disconnects before aborting, because abort() emits finished and would call a slot of an
    // object that is being destroyed.
    for (QSharedPointer<QNetworkReply>* reply : { &_statusReply, &_externalStatusReply }) {
        if (*reply) {
            (*reply)->disconnect(this);
            (*reply)->abort();
            reply->reset();
        }
    }
    // The clients go before the registry's QObject part; holders elsewhere
    // keep theirs, detached from the registry.
    for (auto& entry : _apps) {
        // Otherwise the QObject destructor would delete a child that a shared pointer elsewhere
        // still owns, and it would be deleted twice.
        entry.second->setParent(nullptr);
    }
    _apps.clear();
}

std::shared_ptr<VehicleApp> VehicleApps::get(const AppIdentity& identity) const
{
    auto it = _apps.find(identity);
    if (it == _apps.end()) {
        qCWarning(VehicleAppLog) << "get" << "app not found:" << identity.appAuthor << identity.appName;
        return nullptr;
    }
    return it->second;
}

// Unless it is anchored, the pattern may match anywhere in the name: "cam" also finds "my-camera".
// The first match in the order of _apps wins, and a miss gives null without a warning.
std::shared_ptr<VehicleApp> VehicleApps::get(const QString& appAuthor, const QRegularExpression& namePattern) const
{
    for (const auto& entry : _apps) {
        if (entry.first.appAuthor == appAuthor && namePattern.match(entry.first.appName).hasMatch()) {
            return entry.second;
        }
    }
    return nullptr;
}

// An empty address leaves _baseUrl as it was. Right after construction that is an empty QUrl,
// which isValid() rejects, so no query is sent until an address arrives.
void VehicleApps::_updateBaseUrl()
{
    if (_ipAddress.isEmpty()) {
        qCWarning(VehicleAppLog) << "_updateBaseUrl" << "empty IP address";
        return;
    }
    _baseUrl = QUrl(QStringLiteral("http://%1/api/apps/%2/apps").arg(_ipAddress, _apiVersion));
    qCDebug(VehicleAppLog) << "_updateBaseUrl" << _baseUrl;
}

void VehicleApps::_setIpAddress(const QString& ipAddress)
{
    if (ipAddress == _ipAddress) {
        return;
    }
    _ipAddress = ipAddress;
    _updateBaseUrl();
    for (auto& entry : _apps) {
        entry.second->setIpAddress(ipAddress);
    }
    // Asks the new address without waiting for the timer, which also cancels queries still open to
    // the old one.
    _getAppStatus();
}

// The slot gets no argument and finds its reply in the member to which the caller assigns the
// result. deleteLater is needed because _onQueryFinished releases the reply while its finished
// signal is being delivered.
QSharedPointer<QNetworkReply> VehicleApps::_query(const QString& suffix, void (VehicleApps::*slot)())
{
    QSharedPointer<QNetworkReply> reply(_networkAccessManager->get(QNetworkRequest(QUrl(_baseUrl.toString() + suffix))),
                                        &QObject::deleteLater);
    if (reply) {
        OrvBoundedReply::limit(reply.data(), kMaxRegistryBytes, kRegistryDeadline);
        connect(reply.data(), &QNetworkReply::finished, this, slot);
    }
    return reply;
}

// Cancels what is still open and then starts both queries, so at most one of each kind is pending.
// Cancelling comes before the URL and manager checks, so an early return leaves no old query
// behind.
void VehicleApps::_getAppStatus()
{
    if (_statusReply) {
        qCDebug(VehicleAppLog) << "_getAppStatus" << "cancelling previous query";
        _statusReply->disconnect(this);
        _statusReply->abort();
        _statusReply.reset();
    }
    if (_externalStatusReply) {
        qCDebug(VehicleAppLog) << "_getAppStatus" << "cancelling previous external query";
        _externalStatusReply->disconnect(this);
        _externalStatusReply->abort();
        _externalStatusReply.reset();
    }
    if (!_baseUrl.isValid()) {
        qCWarning(VehicleAppLog) << "_getAppStatus" << "invalid url:" << _baseUrl;
        return;
    }
    if (!_networkAccessManager) {
        qCWarning(VehicleAppLog) << "_getAppStatus" << "no network access manager";
        return;
    }
    _statusReply = _query(QStringLiteral("?check_status=true"), &VehicleApps::_onStatusQueryFinished);
    _externalStatusReply = _query(QStringLiteral("?location=external"), &VehicleApps::_onExternalStatusQueryFinished);
}

void VehicleApps::_onStatusQueryFinished()
{
    _onQueryFinished(_statusReply, "_onStatusQueryFinished");
}

void VehicleApps::_onExternalStatusQueryFinished()
{
    _onQueryFinished(_externalStatusReply, "_onExternalStatusQueryFinished");
}

void VehicleApps::_onQueryFinished(QSharedPointer<QNetworkReply>& pending, const char* operation)
{
    if (!pending) {
        qCWarning(VehicleAppLog) << operation << "internal error: no reply awaiting";
        return;
    }
    if (pending->error() != QNetworkReply::NoError) {
        qCDebug(VehicleAppLog) << operation << "query failed: " << pending->errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(pending->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(VehicleAppLog) << operation << "failed to parse JSON";
        return;
    }
    // Releases the member before the document is handled. Handling emits signals, and a slot may
    // lead _getAppStatus to put a new query into the same member, which a later reset would drop.
    pending.reset();
    _handleStatusReply(document);
}

// The comparison is exact and case-sensitive: "running" gives Running, but "Running" gives
// Unknown. A missing status arrives as an empty string and gives None.
VehicleApp::Status VehicleApps::_parseAppStatusString(const QString& status) const
{
    if (status.isEmpty()) {
        return VehicleApp::None;
    }
    if (status == QLatin1String("running")) {
        return VehicleApp::Running;
    }
    if (status == QLatin1String("paused")) {
        return VehicleApp::Paused;
    }
    if (status == QLatin1String("exited")) {
        return VehicleApp::Exited;
    }
    if (status == QLatin1String("restarting")) {
        return VehicleApp::Restarting;
    }
    return VehicleApp::Unknown;
}

// Serves the answers of both queries. Unusable entries are skipped one by one, so they do not hold
// up the rest. Apps that are not listed stay in _apps with their last status.
void VehicleApps::_handleStatusReply(const QJsonDocument& document)
{
    const QJsonArray list = document.array();
    if (list.isEmpty()) {
        qCWarning(VehicleAppLog) << "_handleStatusReply" << "empty JSON object";
        return;
    }
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        if (object.isEmpty()) {
            qCWarning(VehicleAppLog) << "_handleStatusReply" << "empty JSON object";
            continue;
        }
        const AppIdentity identity{ object.value(QStringLiteral("app-author")).toString(),
                                    object.value(QStringLiteral("app-name")).toString() };
        if (identity.appAuthor.isEmpty() || identity.appName.isEmpty() ||
            identity.appName.contains(QLatin1String("app-base"))) {
            continue;
        }
        // The identity becomes part of every URL of the app.
        if (!isValidIdentityPart(identity.appAuthor) || !isValidIdentityPart(identity.appName)) {
            qCWarning(VehicleAppLog) << "_handleStatusReply" << "app identity with unexpected characters ignored";
            continue;
        }
        const QJsonValue settingsValue = object.value(QStringLiteral("settings"));
        // An empty array is accepted. A missing member or another type skips the entry, so a known
        // app keeps its present state.
        if (!settingsValue.isArray()) {
            qCWarning(VehicleAppLog) << "No settings item found";
            continue;
        }
        const VehicleAppSettings settings(settingsValue.toArray());
        const VehicleApp::Status status = _parseAppStatusString(object.value(QStringLiteral("status")).toString());

        auto existing = _apps.find(identity);
        if (existing != _apps.end()) {
            existing->second->setStatus(status);
            // Stored before setSettings, which may emit settingsChanged: a settings update sent
            // from a slot is then built on the current object.
            existing->second->setObject(object);
            existing->second->setSettings(settings);
            continue;
        }
        VehicleApp::Manifest manifest;
        manifest.identity = identity;
        manifest.ipAddress = _ipAddress;
        manifest.apiVersion = _apiVersion;
        manifest.version = object.value(QStringLiteral("app-version")).toString();
        manifest.systemApp = object.value(QStringLiteral("system-app")).toBool(false);
        manifest.networkAccessManager = _networkAccessManager;
        manifest.parent = this;
        qCInfo(VehicleAppLog) << "_handleStatusReply" << "adding new app:" << identity.appAuthor << identity.appName;
        auto factory = _factories.find(identity);
        std::shared_ptr<VehicleApp> app = factory != _factories.end() ? factory->second(manifest, settings)
                                                                       : std::make_shared<VehicleApp>(manifest, settings);
        app->setStatus(status);
        connect(app.get(), &VehicleApp::requestStatusUpdate, this, &VehicleApps::_getAppStatus, Qt::UniqueConnection);
        // Stored before the signal, so a slot can already fetch the app through get(). The signal
        // is sent per app: three new apps in one reply give three signals.
        _apps.emplace(identity, app);
        emit newAppsAvailable();
    }
}

} // namespace vehicle_apps

/*
 * Finds out whether new software exists for the active vehicle, in three HTTP requests: device
 * data from the vehicle, the update check at the cloud, then the download address. The vehicle's
 * answer ends in requestInfoVehicleFinished and does not lead on to the cloud by itself;
 * checkUpdate() starts that part once the vehicle data is there. The cloud part and the failures
 * end in checkUpdateFinished, whose result also sets the update-available flag. One reply slot
 * serves the vehicle and another both cloud requests, so a new request in a slot replaces the one
 * before it.
 */
#include "CheckerUpdate.h"
#include "Utility/OrvBoundedReply.h"

#include "Utility/KelvraEndPoint.h"
#include "MultiVehicleManager.h"
#include "SoftwareUpdateEnvironment.h"
#include "Vehicle.h"

#include <cmath>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>

namespace {
// Both bounds apply to the vehicle's answers as well as the cloud's, since all requests pass
// through hold().
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{60};
} // namespace

ORV_LOGGING_CATEGORY(CheckerUpdaterLog, "CheckerUpdaterLog")

namespace {

// The replies belong to the shared network access manager, which may go first (at
// the end of the program): a reply already gone is not touched again.
struct DeleteReplyLater {
    // A copy of the pointer that turns null when the reply is destroyed. The raw pointer handed to
    // the deleter cannot show that, which is why it is ignored.
    QPointer<QNetworkReply> guard;
    void operator()(QNetworkReply*) const
    {
        if (guard) {
            guard->deleteLater();
        }
    }
};

// Gives an empty string for a missing key and for a value of another JSON type, such as a number.
QString stringValue(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

CheckerUpdate::CheckerUpdate(SoftwareType::Type type, QObject* parent) : QObject(parent), _type(type)
{
    // Lets the result travel as an argument of queued connections, which look its type up by name.
    qRegisterMetaType<CheckerUpdate::Result>("CheckerUpdate::Result");
    init();
}

CheckerUpdate::~CheckerUpdate()
{
    // An empty handle has no deleter to ask, so it is tested first. The guard then tells whether
    // the manager has already destroyed the reply, in which case disconnecting would touch freed
    // memory.
    for (ReplyHandle* handle : { &_vehicleReply, &_cloudReply }) {
        if (*handle && std::get_deleter<DeleteReplyLater>(*handle)->guard) {
            (*handle)->disconnect(this);
        }
    }
}

// Puts a new reply in the slot; callers connect to finished afterwards, through the slot. The slot
// may be replaced from inside the old reply's own finished handler, as happens between the update
// check and the download request. That works because the deleter uses deleteLater() and does not
// destroy the reply that is still emitting.
void CheckerUpdate::hold(ReplyHandle& slot, QNetworkReply* reply)
{
    if (slot && std::get_deleter<DeleteReplyLater>(slot)->guard) {
        // The replaced request's answer is no longer wanted.
        slot->disconnect(this);
    }
    // Version texts and download addresses are short JSON answers.
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    // The assignment drops the old handle, which schedules its reply for deletion if no other
    // handle shares it. The guard must be given the new reply here, or the destructor and the next
    // hold() would take it for a destroyed one.
    slot = ReplyHandle(reply, DeleteReplyLater{ reply });
}

// Each connection is followed by applying the current state, because a vehicle or internet access
// that was there before gives no change signal.
void CheckerUpdate::init()
{
    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    if (MultiVehicleManager* manager = environment->multiVehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &CheckerUpdate::activeVehicleChanged);
        activeVehicleChanged(manager->activeVehicle());
    }
    connect(environment, &SoftwareUpdateEnvironment::internetAvailableChanged, this,
            &CheckerUpdate::setInternetAvailable);
    setInternetAvailable(environment->internetAvailable());
    // Connected before the first requestVersion(), which can finish at once. Being the first
    // connection, it also runs ahead of direct listeners added later, so they see the flag already
    // updated.
    connect(this, &CheckerUpdate::checkUpdateFinished, this, &CheckerUpdate::internalOnCheckUpdateFinished);
    // Without a vehicle address this ends in InputError, which leaves the update flag alone; the
    // request is made again when a vehicle becomes active.
    requestVersion();
}

QString CheckerUpdate::warrantyDate() const
{
    return _warrantyDate.isValid() ? _warrantyDate.toString(QStringLiteral("MM-dd-yyyy")) : QString();
}

void CheckerUpdate::setCurrentVersion(const QString& version)
{
    if (_currentVersion != version) {
        _currentVersion = version;
        emit currentVersionChanged();
    }
}

void CheckerUpdate::setHash(const QString& hash)
{
    if (_hash != hash) {
        _hash = hash;
        emit hashChanged();
    }
}

void CheckerUpdate::setFcid(const QString& fcid)
{
    if (_fcid != fcid) {
        _fcid = fcid;
        emit fcidChanged();
    }
}

void CheckerUpdate::setUuid(const QString& uuid)
{
    if (_uuid != uuid) {
        _uuid = uuid;
        emit uuidChanged();
    }
}

void CheckerUpdate::setDevice(const QString& device)
{
    if (_device != device) {
        _device = device;
        emit deviceChanged();
    }
}

void CheckerUpdate::setUpdateAvailable(bool updateAvailable)
{
    if (_updateAvailable != updateAvailable) {
        _updateAvailable = updateAvailable;
        emit updateAvailableChanged(updateAvailable);
    }
}

void CheckerUpdate::setNewVersion(const QVersionNumber& version)
{
    // Text that does not start with a number parses to a null version and leaves the known one in
    // place. Clearing the version therefore needs a direct assignment, as in updateCompleted().
    if (version.isNull()) {
        return;
    }
    // Trailing zeros do not count as a change: 2.1 and 2.1.0 are equal once normalised, so no
    // signal follows.
    if (version.normalized() != _newVersion.normalized()) {
        _newVersion = version;
        emit newVersionChanged();
    }
}

void CheckerUpdate::setNewVersion(const QString& version)
{
    setNewVersion(QVersionNumber::fromString(version));
}

// A date that cannot be parsed as ISO leaves the earlier one in place.
void CheckerUpdate::setWarrantyDate(const QString& date)
{
    const QDateTime parsed = QDateTime::fromString(date, Qt::ISODate);
    if (parsed.isValid() && parsed != _warrantyDate) {
        _warrantyDate = parsed;
        emit warrantyDateChanged();
        return;
    }
    qCDebug(CheckerUpdaterLog) << "setWarrantyDate" << "Error parsing warranty date" << date;
}

void CheckerUpdate::setCachedVehicleInfo(const QJsonObject&)
{
}

// Follows the active vehicle. Losing it, or getting one without an address, keeps the last base
// URL and id, so the data of the previous vehicle stays usable.
void CheckerUpdate::activeVehicleChanged(Vehicle* activeVehicle)
{
    if (!activeVehicle) {
        qCDebug(CheckerUpdaterLog) << "activeVehicleChanged" << "Active vehicle is nullptr, returning";
        return;
    }
    const QString address = SoftwareUpdateEnvironment::vehicleAddress(activeVehicle);
    if (address.isEmpty()) {
        qCDebug(CheckerUpdaterLog) << "activeVehicleChanged" << "Error IP address is empty, returning";
        return;
    }
    // The trailing slash matters: resolving "device" against this URL appends it, while without
    // the slash it would replace "v1.0".
    _vehicleBaseUrl = QUrl(QStringLiteral("http://%1/api/sysinfo/v1.0/").arg(address));
    const quint64 id = activeVehicle->vehicleUID();
    // The address is refreshed on each call, but the device data is asked for again only when the
    // vehicle differs. The separate empty state makes the first vehicle count as new even if its
    // id is 0.
    if (!_lastVehicleId || *_lastVehicleId != id) {
        _lastVehicleId = id;
        requestVersion();
    }
}

// Asks the vehicle for its device data. Without a manager or an address it emits its failure
// before returning, so callers must be ready for the signal during the call.
void CheckerUpdate::requestVersion()
{
    const QSharedPointer<QNetworkAccessManager> manager = SoftwareUpdateEnvironment::instance()->networkAccessManager();
    if (!manager) {
        qCWarning(CheckerUpdaterLog) << "requestVersion" << "Error network access manager nullptr, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    if (!_vehicleBaseUrl.isValid()) {
        qCDebug(CheckerUpdaterLog) << "requestVersion" << "Error vehicle ip is not valid, returning";
        emit checkUpdateFinished(Result::InputError);
        return;
    }
    QNetworkRequest request(_vehicleBaseUrl.resolved(QUrl(QStringLiteral("device"))));
    hold(_vehicleReply, manager->get(request));
    connect(_vehicleReply.get(), &QNetworkReply::finished, this, &CheckerUpdate::handlerRequestVersion);
}

void CheckerUpdate::handlerRequestVersion()
{
    if (!_vehicleReply) {
        qCWarning(CheckerUpdaterLog) << "handlerRequestVersion" << "Error reply empty, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    const QByteArray body = _vehicleReply->readAll();
    // The parse decides how the request ends: requestInfoVehicleFinished tells that the fields can
    // be used, otherwise checkUpdateFinished reports an error.
    if (parseRequestVersion(body)) {
        emit requestInfoVehicleFinished();
    } else {
        qCWarning(CheckerUpdaterLog) << "handlerRequestVersion" << "Error parsing request version, returning";
        emit checkUpdateFinished(Result::Error);
    }
}

// Version, FCID and UUID must be known before the cloud is asked; a missing hash or device name
// does not hold the check back.
bool CheckerUpdate::checkVehicleInfoMissing() const
{
    return _currentVersion.isEmpty() || _fcid.isEmpty() || _uuid.isEmpty();
}

// The conditions run from cheapest to dearest, and each that fails ends the call with its own
// result. The exception is missing vehicle data, where a new vehicle request is started and the
// caller has to call again after its answer.
void CheckerUpdate::checkUpdate()
{
    // A found update stays found: the cloud is not asked again until updateCompleted() clears the
    // flag.
    if (_updateAvailable) {
        qCDebug(CheckerUpdaterLog) << "checkUpdate"
                                   << "Skipping check update part, we already found it in the auto-check,returning";
        emit checkUpdateFinished(Result::UpdateAvailable);
        return;
    }
    if (!_internetAvailable) {
        qCDebug(CheckerUpdaterLog) << "checkUpdate" << "Internet is not available, returning.";
        emit checkUpdateFinished(Result::NoInternetAvailable);
        return;
    }
    if (checkVehicleInfoMissing()) {
        qCDebug(CheckerUpdaterLog) << "checkUpdate"
                                   << "Missing some informations for check update, trying to request them from vehicle. Retries left"
                                   << kMaxVehicleRetries - _retryCount;
        // The count runs across calls, one vehicle request for each. Once the limit is reached,
        // the call reports MissingInformation and resets the count, so a later call starts a new
        // round.
        if (_retryCount < kMaxVehicleRetries) {
            ++_retryCount;
            requestVersion();
        } else {
            qCDebug(CheckerUpdaterLog) << "checkUpdate" << "Max retry reached on requesting the current version";
            _retryCount = 0;
            emit checkUpdateFinished(Result::MissingInformation);
        }
        return;
    }
    qCDebug(CheckerUpdaterLog) << "checkUpdate" << "We have all the vehicle information, we can request the check of the update";
    const QSharedPointer<QNetworkAccessManager> manager = SoftwareUpdateEnvironment::instance()->networkAccessManager();
    if (!manager) {
        qCWarning(CheckerUpdaterLog) << "checkUpdate" << "Error, network access manager is nullptr, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QStringLiteral("/software/"));
    // The base ends in "/software/", so the relative name is added after it and the result is
    // "/software/check-update".
    url = url.resolved(QUrl(QStringLiteral("check-update")));
    url.setQuery(queryParams());
    hold(_cloudReply, manager->get(QNetworkRequest(url)));
    connect(_cloudReply.get(), &QNetworkReply::finished, this, &CheckerUpdate::handlerCheckUpdate);
}

void CheckerUpdate::handlerCheckUpdate()
{
    if (!_cloudReply) {
        qCWarning(CheckerUpdaterLog) << "handlerCheckUpdate" << "Error reply empty, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    // A request that failed before any HTTP answer has no status attribute; it reads as 0 and
    // lands here too.
    if (_cloudReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        qCWarning(CheckerUpdaterLog) << "handlerCheckUpdate" << "Error reply error" << _cloudReply->errorString();
        emit checkUpdateFinished(Result::Error);
        return;
    }
    if (!parseCheckUpdate(_cloudReply->readAll())) {
        emit checkUpdateFinished(Result::Error);
        return;
    }
    // The parse succeeds for a well-formed "no update" answer as well, so the announcement is
    // tested separately.
    if (!_updateAnnounced) {
        emit checkUpdateFinished(Result::NotUpdateAvailable);
        return;
    }
    // On success nothing is emitted yet: the check goes on until handlerDownloadUrl() has the
    // address.
    if (!prepareRequestDownload()) {
        emit checkUpdateFinished(Result::Error);
    }
}

// Returns false for an answer that cannot be used and true for a valid one, with or without an
// update; _updateAnnounced tells these two apart. The required fields are checked before any is
// stored, so an incomplete announcement does not overwrite the URN or version of an earlier one.
bool CheckerUpdate::parseCheckUpdate(const QByteArray& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (document.isNull()) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error json received is empty, returning";
        return false;
    }
    // A JSON array gives an empty object here and fails at the next test.
    const QJsonObject object = document.object();
    if (!object.contains(QLatin1String("updateAvailable"))) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error missing update available, returning";
        return false;
    }
    _updateAnnounced = false;
    // Only a JSON boolean true announces an update; the string "true" falls back to false.
    if (!object.value(QLatin1String("updateAvailable")).toBool(false)) {
        return true;
    }
    if (!object.contains(QLatin1String("urn"))) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error missing urn, returning";
        return false;
    }
    const QString urn = stringValue(object, "urn");
    if (urn.isEmpty()) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error urn is empty, returning";
        return false;
    }
    if (!object.contains(QLatin1String("version"))) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error missing version, returning";
        return false;
    }
    if (!object.contains(QLatin1String("fileSizeBytes"))) {
        qCWarning(CheckerUpdaterLog) << "parseCheckUpdate" << "Error missing file size, returning";
        return false;
    }
    // The update counts as available once its download address is known.
    _updateAnnounced = true;
    _urn = urn;
    QString version = stringValue(object, "version");
    // QVersionNumber cannot parse a leading letter: "v2.10.0" would give a null version and be
    // ignored, while "2.10.0" is taken.
    if (version.startsWith(QLatin1Char('v'))) {
        version.remove(0, 1);
    }
    setNewVersion(version);
    // Operating-system images pass 4 GB: the size is read as a 64-bit count.
    bool sizeOk = false;
    const qint64 bytes = stringValue(object, "fileSizeBytes").toLongLong(&sizeOk);
    if (sizeOk) {
        // The integer division already drops the remainder, in decimal megabytes: 4831838208 bytes
        // give 4831. Text that is not a whole number leaves the earlier size.
        _updateSizeMb = std::floor(double(bytes / 1000000));
        emit updateSizeMbChanged();
    }
    // The remaining fields are optional; one that is absent keeps its value from an earlier
    // answer.
    if (object.contains(QLatin1String("vehicleModel"))) {
        _vehicleModel = stringValue(object, "vehicleModel");
    }
    if (object.contains(QLatin1String("changelogUrl"))) {
        _changelog = QUrl(stringValue(object, "changelogUrl"), QUrl::TolerantMode);
        emit changeLogChanged();
    }
    if (object.contains(QLatin1String("warrantyDate"))) {
        setWarrantyDate(stringValue(object, "warrantyDate"));
    }
    if (object.contains(QLatin1String("checksumMd5"))) {
        _checksumMd5 = stringValue(object, "checksumMd5");
    }
    return true;
}

// Starts the request for the download address of the stored URN. False means that nothing was sent
// and the caller must report the error; after true, handlerDownloadUrl() reports the result.
bool CheckerUpdate::prepareRequestDownload()
{
    const QSharedPointer<QNetworkAccessManager> manager = SoftwareUpdateEnvironment::instance()->networkAccessManager();
    if (!manager) {
        qCWarning(CheckerUpdaterLog) << "prepareRequestDownload" << "Error, network access manager is nullptr, returning";
        return false;
    }
    // The urn is one path segment, whatever it holds.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(_urn));
    // Encoding turns "a/b:c" into "a%2Fb%3Ac", so a slash in the URN does not split the path.
    // arg() applies to the path literal alone, before it is joined to the base URL, so a percent
    // sign in the base is not taken for a placeholder.
    QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QStringLiteral("/software/%1/download").arg(segment),
             QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("url"));
    url.setQuery(query);
    hold(_cloudReply, manager->get(QNetworkRequest(url)));
    connect(_cloudReply.get(), &QNetworkReply::finished, this, &CheckerUpdate::handlerDownloadUrl);
    return true;
}

void CheckerUpdate::handlerDownloadUrl()
{
    if (!_cloudReply) {
        qCWarning(CheckerUpdaterLog) << "handlerDownloadUrl" << "Error reply empty, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    if (_cloudReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        qCWarning(CheckerUpdaterLog) << "handlerDownloadUrl" << "Error reply error" << _cloudReply->errorString();
        emit checkUpdateFinished(Result::Error);
        return;
    }
    parserDownloadUrl(_cloudReply->readAll());
}

void CheckerUpdate::parserDownloadUrl(const QByteArray& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (document.isNull()) {
        qCWarning(CheckerUpdaterLog) << "parserDownloadUrl" << "Error json received is empty, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    // A missing or non-string "downloadUrl" becomes an empty URL, which the next test turns away.
    const QUrl url(document.object().value(QLatin1String("downloadUrl")).toString(), QUrl::TolerantMode);
    if (url.isEmpty() || !url.isValid()) {
        // Without the address there is nothing to download: not an available update.
        qCWarning(CheckerUpdaterLog) << "parserDownloadUrl" << "Error missing download url, returning";
        emit checkUpdateFinished(Result::Error);
        return;
    }
    // Stored before the signal, so a listener can start the download from within its handler.
    _downloadUrl = url;
    emit checkUpdateFinished(Result::UpdateAvailable);
}

// Error and InputError say nothing about whether an update exists, so the flag keeps its value.
// The other results clear it, except UpdateAvailable, which sets it.
void CheckerUpdate::internalOnCheckUpdateFinished(CheckerUpdate::Result result)
{
    if (result == Result::Error || result == Result::InputError) {
        return;
    }
    setUpdateAvailable(result == Result::UpdateAvailable);
}

// Takes the installed version as the current one and returns to the state before a check. The
// version must be copied before _newVersion is cleared, and clearing the flag lets checkUpdate()
// ask the cloud again.
void CheckerUpdate::updateCompleted()
{
    setCurrentVersion(_newVersion.toString());
    _newVersion = QVersionNumber();
    emit newVersionChanged();
    setUpdateAvailable(false);
    _updateAnnounced = false;
    _downloadUrl.clear();
    _retryCount = 0;
}

#include "TarvexonOsUpdater.h"
#include "Utility/OrvBoundedReply.h"

#include "MultiVehicleManager.h"
#include "SoftwareUpdateEnvironment.h"
#include "DataTypes/TimeData.h"
#include "Vehicle.h"
#include "Utility/VehicleTlsTrust.h"

#include <cmath>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtNetwork/QHttpMultiPart>

namespace {
// The vehicle answers an uploaded image and a status query with short JSON texts;
// the upload's deadline counts from the last piece of the image sent.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kUploadAnswerDeadline{300};
constexpr std::chrono::seconds kStatusDeadline{30};
} // namespace

namespace {

const QString endPointStatus = QStringLiteral("v2.1/status");
const QString endPointUpdate = QStringLiteral("v1.2/update");
const QString kTotalBytes = QStringLiteral("total_bytes");
const QString kDownloadedBytes = QStringLiteral("downloaded_bytes");
const QString kTimeElapsed = QStringLiteral("time_elapsed");
const QString kStatus = QStringLiteral("status");
const QString kStatusString = QStringLiteral("status_key");
const QString kStatusStringSucceed = QStringLiteral("Succeed");
const QString kStatusStringFinalizing = QStringLiteral("Finalizing");
const QString kStatusStringCancelled = QStringLiteral("Cancelled");
const QString kStatusStringError = QStringLiteral("Error");
const char* const kMessageAdvancedModeRequired = QT_TRANSLATE_NOOP("TarvexonOsUpdater", "Updates can only be performed in advanced mode.");
const char* const kMessageCertificateNotTrusted = QT_TRANSLATE_NOOP(
    "TarvexonOsUpdater", "The vehicle's certificate is not trusted; the update was not sent to it.");

const QHash<QString, QString>& kMapStatusNames()
{
    static const QHash<QString, QString> map{
        { QStringLiteral("SUCCEED"), kStatusStringSucceed },
        { QStringLiteral("INSTALLED"), QStringLiteral("Installed") },
        { QStringLiteral("INSTALLING"), QStringLiteral("Installing") },
        { QStringLiteral("FMU_UPDATE"), kStatusStringFinalizing },
        { QStringLiteral("FMU_UPDATE_SUCCEED"), kStatusStringFinalizing },
        { QStringLiteral("NEED_APP_INSTALL"), kStatusStringFinalizing },
        { QStringLiteral("INSTALLING_APPS"), kStatusStringFinalizing },
        { QStringLiteral("NEED_POWER_CYCLE"), kStatusStringFinalizing },
        { QStringLiteral("REPARTITIONING"), kStatusStringFinalizing },
        { QStringLiteral("UPLOADING"), QStringLiteral("Uploading") },
        { QStringLiteral("REBOOTING"), QStringLiteral("Rebooting") },
        { QStringLiteral("REBOOTED"), QStringLiteral("Rebooted") },
        { QStringLiteral("VERIFICATION"), QStringLiteral("Verification") },
        { QStringLiteral("FMU_UPDATE_FAILED"), kStatusStringError },
        { QStringLiteral("FAILED"), kStatusStringError },
        { QStringLiteral("UNKNOWN"), kStatusStringError },
        { QStringLiteral("INVALID_ARTIFACT"), kStatusStringError },
        { QStringLiteral("NO_STATUS"), QStringLiteral("Idle") },
        { QStringLiteral("ERROR"), kStatusStringError },
        { QStringLiteral("CANCELLED"), kStatusStringCancelled },
    };
    return map;
}

void deleteReplyLater(QNetworkReply* reply)
{
    if (reply) {
        reply->deleteLater();
    }
}

// A whole number of the reply; 0 for anything else. Image sizes pass 4 GB, so
// byte counts are read as 64-bit.
qint64 wholeNumber(const QJsonValue& value)
{
    const double number = value.toDouble(std::nan(""));
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15) {
        return 0;
    }
    return qint64(number);
}

} // namespace

TarvexonOsUpdater::TarvexonOsUpdater(QObject* parent) : SoftwareUpdater(SoftwareType::Type::TarvexonOs, parent)
{
    _statusTimer.setInterval(kStatusIntervalMs);
    _statusTimer.setSingleShot(false);
    _timeLeftTimer.setInterval(kTimeLeftIntervalMs);
    _timeLeftTimer.setSingleShot(false);
    _overallTimer.setInterval(kDefaultOverallTimeoutMs);
    _overallTimer.setSingleShot(true);
    connect(&_statusTimer, &QTimer::timeout, this, &TarvexonOsUpdater::requestStatus);
    connect(&_timeLeftTimer, &QTimer::timeout, this, &TarvexonOsUpdater::updateTimeLeft);
    connect(&_overallTimer, &QTimer::timeout, this, &TarvexonOsUpdater::overallTimeout);
    setupVehicle();
    intializeUpdateCapabilityChecks();
}

TarvexonOsUpdater::~TarvexonOsUpdater()
{
    for (ReplyHandle* handle : { &_updateReply, &_statusReply }) {
        if (*handle) {
            (*handle)->disconnect(this);
            (*handle)->abort();
        }
    }
}

void TarvexonOsUpdater::setupVehicle()
{
    MultiVehicleManager* manager = SoftwareUpdateEnvironment::instance()->multiVehicleManager();
    if (!manager) {
        qCWarning(SoftwareUpdaterLog) << "setupVehicle" << "Error while setting up connection for vehicle, expect problems";
        return;
    }
    connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &TarvexonOsUpdater::activeVehicleChanged);
    activeVehicleChanged(manager->activeVehicle());
}

void TarvexonOsUpdater::activeVehicleChanged(Vehicle* activeVehicle)
{
    if (!activeVehicle || !activeVehicle->priorityLink()) {
        qCDebug(SoftwareUpdaterLog) << "activeVehicleChanged" << "Error updating active vehicle info, returning";
        return;
    }
    const QString address = SoftwareUpdateEnvironment::vehicleAddress(activeVehicle);
    if (address.isEmpty()) {
        qCDebug(SoftwareUpdaterLog) << "activeVehicleChanged" << "Error IP address is empty, returning";
        return;
    }
    _baseUrl = QUrl(QStringLiteral("http://%1/api/local-updater/").arg(address));
}

QUrl TarvexonOsUpdater::buildUrl(const QString& relative) const
{
    return _baseUrl.isValid() ? _baseUrl.resolved(QUrl(relative)) : QUrl();
}

void TarvexonOsUpdater::intializeUpdateCapabilityChecks()
{
    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    // The program may hand over its login later than this updater is made.
    connect(environment, &SoftwareUpdateEnvironment::advancedModeLoginChanged, this,
            &TarvexonOsUpdater::intializeUpdateCapabilityChecks, Qt::UniqueConnection);
    if (_advancedModeLogin) {
        _advancedModeLogin->disconnect(this);
    }
    _advancedModeLogin = environment->advancedModeLogin();
    if (!_advancedModeLogin) {
        qCDebug(SoftwareUpdaterLog) << "intializeUpdateCapabilityChecks"
                                    << "Error while setting up can update, quick interface nullptr, returning";
        return;
    }
    connect(_advancedModeLogin, SIGNAL(loginRequiredChanged()), this, SLOT(updateCanUpdate()));
    connect(_advancedModeLogin, SIGNAL(jwtChanged(QString)), this, SLOT(setJwtToken(QString)));
    connect(_advancedModeLogin, SIGNAL(csfrChanged(QString)), this, SLOT(setCsfrToken(QString)));
}

void TarvexonOsUpdater::setJwtToken(const QString& token)
{
    if (_jwtToken != token) {
        _jwtToken = token;
        updateCanUpdate();
    }
}

void TarvexonOsUpdater::setCsfrToken(const QString& token)
{
    if (_csfrToken != token) {
        _csfrToken = token;
        updateCanUpdate();
    }
}

bool TarvexonOsUpdater::loginRequired() const
{
    if (!_advancedModeLogin) {
        return false;
    }
    return _advancedModeLogin->property("loginRequired").toBool();
}

void TarvexonOsUpdater::updateCanUpdate()
{
    if (!_advancedModeLogin) {
        return;
    }
    const bool loginRequired = this->loginRequired();
    const bool tokenEmpty = _jwtToken.isEmpty() || _csfrToken.isEmpty();
    const bool allowed = !loginRequired || !tokenEmpty;
    setCanUpdate(allowed);
    setInfoString(allowed ? QString() : tr(kMessageAdvancedModeRequired));
    qCDebug(SoftwareUpdaterLog) << "updateCanUpdate" << "Updating Can Update with login required"
                                << (loginRequired ? "true" : "false") << "and token is empty"
                                << (tokenEmpty ? "true" : "false");
}

void TarvexonOsUpdater::update(const QString& path)
{
    qCDebug(SoftwareUpdaterLog) << "update" << "Updating using file" << path << "Local Path" << path;
    if (_running) {
        // The running update reports its own end; a second one would race it.
        qCWarning(SoftwareUpdaterLog) << "update" << "An update is already running, ignored";
        return;
    }
    setInfoString(QString());
    QUrl url = buildUrl(endPointUpdate);
    if (!url.isValid()) {
        qCWarning(SoftwareUpdaterLog) << "update" << "Error, not valid vehicle url found" << url << "returning";
        emit updateFinished(Result::InvalidInput);
        return;
    }
    if (path.isEmpty()) {
        qCWarning(SoftwareUpdaterLog) << "update" << "Error, file path is empty, returning";
        emit updateFinished(Result::InvalidInput);
        return;
    }
    if (!canUpdate()) {
        qCWarning(SoftwareUpdaterLog) << "update" << "Error, the vehicle requires its advanced-mode login, returning";
        setInfoString(tr(kMessageAdvancedModeRequired));
        emit updateFinished(Result::InvalidInput);
        return;
    }
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(SoftwareUpdaterLog) << "update" << "Error, opening file" << path << "returning. Error"
                                      << file->errorString();
        delete file;
        emit updateFinished(Result::InternalError);
        return;
    }
    // The login's tokens go with the upload only where the vehicle asks for them, and
    // then only over HTTPS to the certificate pinned for the vehicle: a vehicle that shows
    // another certificate, or one none was pinned for, gets no connection and no token.
    const bool withTokens = loginRequired() && (!_jwtToken.isEmpty() || !_csfrToken.isEmpty());
    if (withTokens) {
        url.setScheme(QStringLiteral("https"));
    }
    const QString jwt = withTokens ? _jwtToken : QString();
    const QString csrf = withTokens ? _csfrToken : QString();
    qCDebug(SoftwareUpdaterLog) << "update" << "Updating using url" << url;
    QNetworkRequest request(url);
    request.setTransferTimeout(kUploadTimeoutMs);

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      QByteArray("form-data; tarvexonos=\"") + QFileInfo(path).fileName().toUtf8() + "\"");
    part.setBodyDevice(file);
    file->setParent(multiPart);
    multiPart->append(part);

    request.setRawHeader("Content-Type", QByteArray("multipart/form-data; boundary=") + multiPart->boundary());
    request.setRawHeader("Authorization", jwt.toUtf8());
    request.setRawHeader("X-CSRF-TOKEN", csrf.toUtf8());
    request.setRawHeader("Cookie", QStringLiteral("access_token_cookie=%1; csrf_access_token=%2")
                                       .arg(jwt, csrf)
                                       .toUtf8());

    if (_updateReply) {
        _updateReply->disconnect(this);
    }
    QNetworkReply* reply = _networkManager.post(request, multiPart);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kUploadAnswerDeadline);
    multiPart->setParent(reply);
    if (withTokens) {
        // No TLS error is ignored but those of the pinned certificate itself; nothing is pinned here.
        VehicleTlsTrust::instance()->watch(reply, url.host(), false);
    }
    _updateReply = ReplyHandle(reply, deleteReplyLater);
    connect(reply, &QNetworkReply::finished, this, &TarvexonOsUpdater::handlerRequestUpdate);
    connect(reply, &QNetworkReply::errorOccurred, this, &TarvexonOsUpdater::handlerRequestUpdate);

    _running = true;
    _uploadAnswered = false;
    _statusAskedAfterUpload = false;
    _statusTimer.start();
    _overallTimer.start();
    setStatus(Status::Loading);
}

void TarvexonOsUpdater::handlerRequestUpdate()
{
    if (!_updateReply) {
        qCDebug(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Reply update nullptr, returning";
        return;
    }
    const QNetworkReply::NetworkError error = _updateReply->error();
    const int code = _updateReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const char* errorName = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    qCDebug(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Status Code" << code << "Error network" << errorName;
    if (code >= 200 && code < 300) {
        // The vehicle took the image, whichever success code it answers with (201, 202
        // and 204 as well as 200). The status it gave until now may be that of an earlier
        // update: the outcome of this one is read from the statuses asked from here on.
        qCDebug(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Status code" << code << "returning";
        _uploadAnswered = true;
        return;
    }
    if (error == QNetworkReply::NoError) {
        qCDebug(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Network error code" << errorName << "returning";
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        qCWarning(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Network error code" << errorName
                                      << "not considered as error, returning";
        return;
    }
    if (!_running) {
        return; // this attempt has already ended (both the error and the finished signal land here)
    }
    qCWarning(SoftwareUpdaterLog) << "handlerRequestUpdate" << "Error accoured" << errorName;
    abort();
    setStatus(Status::Error);
    if (error == QNetworkReply::SslHandshakeFailedError) {
        setInfoString(tr(kMessageCertificateNotTrusted));
    }
    emit updateFinished(Result::NetworkError);
}

void TarvexonOsUpdater::requestStatus()
{
    const QUrl url = buildUrl(endPointStatus);
    if (!url.isValid()) {
        qCDebug(SoftwareUpdaterLog) << "requestStatus" << "Error, not valid vehicle url found" << url << "returning";
        return;
    }
    if (_statusReply && _statusReply->isRunning()) {
        // The last request is still out (it ends by its deadline): its answer is awaited
        // rather than dropped for a newer one.
        return;
    }
    if (_statusReply) {
        _statusReply->disconnect(this);
    }
    _statusAskedAfterUpload = _uploadAnswered;
    _statusReply = ReplyHandle(_networkManager.get(QNetworkRequest(url)), deleteReplyLater);
    OrvBoundedReply::limit(_statusReply.get(), kMaxAnswerBytes, kStatusDeadline);
    connect(_statusReply.get(), &QNetworkReply::finished, this, &TarvexonOsUpdater::handlerRequestStatus);
}

void TarvexonOsUpdater::handlerRequestStatus()
{
    if (!_statusReply) {
        qCDebug(SoftwareUpdaterLog) << "handlerRequestStatus" << "Reply status nullptr, returning";
        return;
    }
    parseRequestStatus(_statusReply->readAll());
    handleStopStatus();
}

void TarvexonOsUpdater::parseRequestStatus(const QByteArray& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (document.isNull()) {
        return;
    }
    const QJsonObject object = document.object();
    if (object.contains(kTotalBytes) && object.contains(kDownloadedBytes)) {
        const qint64 total = wholeNumber(object.value(kTotalBytes));
        const qint64 downloaded = wholeNumber(object.value(kDownloadedBytes));
        const int percentage = total == 0 ? 0 : int((float(downloaded) / float(total)) * 100.0f);
        setUpdatePercentage(percentage);
        if (_progressReplyCount < 2) {
            ++_progressReplyCount;
        }
        if (object.contains(kTimeElapsed) && !_timeLeftTimer.isActive() && _progressReplyCount > 1) {
            const qint64 elapsed = qint64(std::trunc(object.value(kTimeElapsed).toDouble()));
            if (const std::optional<qint64> left = TimeData::totalTimeLeft(elapsed, downloaded, total)) {
                setUploadEstimationTime(*left);
            }
        }
    }
    if (object.contains(kStatus)) {
        const qint64 status = wholeNumber(object.value(kStatus));
        if (status >= -1 && status <= 2) {
            setStatus(static_cast<Status>(status));
        }
    }
    if (object.contains(kStatusString)) {
        setStatusString(kMapStatusNames().value(object.value(kStatusString).toString(), kStatusStringError));
    }
}

bool TarvexonOsUpdater::isError() const
{
    return _status == Status::Error && (_statusString == kStatusStringCancelled || _statusString == kStatusStringError);
}

void TarvexonOsUpdater::handleStopStatus()
{
    if (!_running || !_statusAskedAfterUpload) {
        return;
    }
    if (isError()) {
        qCDebug(SoftwareUpdaterLog) << "handleStopStatus" << "Update Finished with error, aborting";
        abort();
        emit updateFinished(Result::GeneralError);
        return;
    }
    if (_status == Status::Succeed && _statusString == kStatusStringSucceed) {
        qCDebug(SoftwareUpdaterLog) << "handleStopStatus" << "Update finished successfully";
        stopRunning();
        emit updateFinished(Result::Success);
        setInfoString(QString());
    }
}

void TarvexonOsUpdater::setUploadEstimationTime(qint64 seconds)
{
    _secondsLeft = seconds + 300;
    _timeLeftTimer.start();
}

void TarvexonOsUpdater::updateTimeLeft()
{
    --_secondsLeft;
    if (_secondsLeft < 0) {
        _timeLeftTimer.stop();
        return;
    }
    setTimeLeft(TimeData::convertTimeLeft(_secondsLeft).value_or(QString()));
}

void TarvexonOsUpdater::overallTimeout()
{
    if (!_running) {
        return;
    }
    qCWarning(SoftwareUpdaterLog) << "overallTimeout" << "The update did not end in time, aborting";
    abort();
    setStatus(Status::Error);
    emit updateFinished(Result::GeneralError);
}

void TarvexonOsUpdater::stopRunning()
{
    _running = false;
    _statusTimer.stop();
    _timeLeftTimer.stop();
    _overallTimer.stop();
}

void TarvexonOsUpdater::abort()
{
    stopRunning();
    if (_updateReply) {
        _updateReply->abort();
        _updateReply.reset();
    }
    if (_statusReply) {
        _statusReply->abort();
        _statusReply.reset();
    }
    setInfoString(QString());
}

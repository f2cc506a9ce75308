/*
 * Polls a status service on the vehicle's computer over HTTP and turns its JSON answers into
 * entries of the vehicle's progress list. start() fixes the address and the vehicle, creates the
 * access manager, arms the poll timer and asks for the device description, whose release is
 * compared with the minimum. A timer tick then sends a status request unless one is pending, and
 * the answer adds, replaces or removes entries by progress id. A failed request clears the list
 * except for one reserved id, and after too long without a good answer stop() ends the polling.
 */
#include "TaskMonitorClient.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"
#include "Utility/UtilHelpers.h"

#include "MultiVehicleManager.h"
#include "OrvLoggingCategory.h"
#include "Utility/ProgressStatusMetadata.h"
#include "Utility/SoftwareInfo.h"
#include "Vehicle.h"
#include "VehicleAddress.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QVersionNumber>

namespace {
// The device description and the task list are short JSON texts; the transfer
// time-out only ends silence, the deadline also a reply that trickles.
constexpr qint64 kMaxDeviceInfoBytes = 64 * 1024;
constexpr qint64 kMaxStatusBytes = 1024 * 1024;
constexpr std::chrono::seconds kReplyDeadline{30};
} // namespace

ORV_LOGGING_CATEGORY(TaskMonitorClientLog, "TaskMonitorClientLog")

namespace {

constexpr int kStatusTransferTimeoutMs = 10000;
// Counted from the last good answer, or from start() if there was none, and looked at only when a
// request fails.
constexpr qint64 kStopPollingAfterMs = 90000;
// Entries with this id survive the clearing that follows a failed request.
const QString kVeridonProgressId = QStringLiteral("Veridon");

// Maps the service's number by sign and value: -3 gives Error, 0 Loading, 1 Success, and 2 or more
// Undefined.
ProgressStatusMetadata::ProgressStatusCode statusCode(int status)
{
    if (status < 0) {
        return ProgressStatusMetadata::Error;
    }
    if (status == 0) {
        return ProgressStatusMetadata::Loading;
    }
    if (status == 1) {
        return ProgressStatusMetadata::Success;
    }
    return ProgressStatusMetadata::Undefined;
}

// abort() makes an unfinished reply emit finished(). The status handler is connected through the
// event queue, so it runs only after stop() has cleared the reply pointer, and returns at once.
void deleteReplyLater(QNetworkReply* reply)
{
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace

TaskMonitorClient::TaskMonitorClient(QObject* parent, MultiVehicleManager* manager, int pollIntervalMs)
    : QObject(parent)
    , _manager(manager)
{
    _pollTimer.setInterval(pollIntervalMs);
    _pollTimer.setSingleShot(false);
    connect(&_pollTimer, &QTimer::timeout, this, &TaskMonitorClient::_requestStatus, Qt::UniqueConnection);
}

TaskMonitorClient::~TaskMonitorClient()
{
    stop();
}

// On failure the previous base URL stays in place, so a start() that finds no address leaves a
// running poll as it was.
bool TaskMonitorClient::_createBaseUrl()
{
    _vehicleAddress = _manager ? vehicleNetworkAddress(_manager->activeVehicle()) : QString();
    if (_vehicleAddress.isEmpty()) {
        return false;
    }
    // The trailing slash matters: resolved() replaces whatever follows the last slash, so
    // "task-monitor/status" lands below "/api/" only because of it. For the same reason the paths
    // passed to _buildFullUrl() must not begin with a slash.
    _baseUrl = QUrl(QStringLiteral("http://%1/api/").arg(_vehicleAddress));
    return true;
}

QUrl TaskMonitorClient::_buildFullUrl(const QString& path) const
{
    return _baseUrl.resolved(QUrl(path));
}

void TaskMonitorClient::start()
{
    if (!_createBaseUrl()) {
        qCDebug(TaskMonitorClientLog) << "Vehicle has not a valid IP - aborting";
        return;
    }
    // A start while polling starts over: the previous access manager and its
    // replies go, instead of staying alive until the client is deleted.
    if (_networkAccessManager) {
        stop();
        _createBaseUrl();
    }
    // Address and vehicle are taken together and kept until the next start(). If another vehicle
    // becomes active meanwhile, requests and list entries still belong to this one.
    _vehicle = _manager->activeVehicle();
    _networkAccessManager = new OrvNetworkAccess(this);
    _successClock.start();
    // The first status request goes out one full interval from now; only the device description is
    // requested at once.
    _pollTimer.start();
    requestDeviceInfo();
}

// Can be called when nothing is running. The vehicle's list entries and the last reported request
// problem stay as they are.
void TaskMonitorClient::stop()
{
    _pollTimer.stop();
    if (_statusReply) {
        deleteReplyLater(_statusReply);
        _statusReply = nullptr;
    }
    if (_deviceInfoReply) {
        // This handler is connected directly, so without the disconnect abort() would call it from
        // here and log an error for a request that was dropped on purpose.
        _deviceInfoReply->disconnect(this);
        _deviceInfoReply->abort();
        // Has to happen before the access manager is deleted: the manager owns its replies, and
        // the shared pointer's deleter would otherwise be left with a dangling pointer.
        _deviceInfoReply.reset();
    }
    delete _networkAccessManager;
    // Null marks the client as stopped; both request methods return when they find no access
    // manager.
    _networkAccessManager = nullptr;
    _vehicle = nullptr;
}

void TaskMonitorClient::requestDeviceInfo()
{
    if (!_networkAccessManager) {
        qWarning() << "requestDeviceInfo" << "Network manager nullptr, returing";
        return;
    }
    const QUrl url = _buildFullUrl(QStringLiteral("sysinfo/v1.0/device"));
    if (!url.isValid()) {
        qWarning() << "requestDeviceInfo" << "Url not valid, returning";
        return;
    }
    QNetworkReply* reply = _networkAccessManager->get(QNetworkRequest(url));
    OrvBoundedReply::limit(reply, kMaxDeviceInfoBytes, kReplyDeadline);
    // The deleter defers the deletion, so dropping the pointer while the reply is still emitting a
    // signal does not destroy the reply under it.
    _deviceInfoReply = QSharedPointer<QNetworkReply>(reply, [](QNetworkReply* r) { r->deleteLater(); });
    connect(reply, &QNetworkReply::finished, this, &TaskMonitorClient::onRequestDeviceInfoFinished);
}

void TaskMonitorClient::onRequestDeviceInfoFinished()
{
    QNetworkReply* reply = _deviceInfoReply.data();
    if (!reply) {
        qWarning() << "onRequestDeviceInfoFinished" << "Reply nullptr, returing";
        return;
    }
    // A reply cut short (too large, too slow) keeps the status of its headers.
    if (reply->error() != QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        // Here and on the early returns below the compatibility result stays as it was, so a
        // failed request alone never marks the vehicle incompatible.
        qWarning() << "onRequestDeviceInfoFinished" << "Error reply error" << reply->errorString();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // Text that does not parse gives a null document, which counts as empty too.
    if (document.isEmpty()) {
        qWarning() << "onRequestDeviceInfoFinished" << "Error json empty, returning";
        return;
    }
    const QJsonObject object = document.object();
    // Only the presence of the key is checked, as a sign that this is a device description. A
    // top-level array ends here as well, because object() is then empty.
    if (!object.contains(QStringLiteral("device"))) {
        qWarning() << "onRequestDeviceInfoFinished" << "Error json does not contain" << "device" << "returning";
        return;
    }
    const QString release = object.value(QStringLiteral("release")).toString();
    const std::optional<QVersionNumber> version = Version::SoftwareInfo::parseOemRelease(release);
    const QVersionNumber minimum = QVersionNumber::fromString(QLatin1String(kMinimumRelease));
    // Versions compare number by number, not as text: with a minimum of 2.3.0, 2.10.0 passes
    // because 10 is greater than 3, and 2.2.9 does not.
    if (version && *version >= minimum) {
        qCDebug(TaskMonitorClientLog) << "Vehicle firmware is" << release << "- QUELVO-SKL configuration compatible";
        _setQuelvoSklVersionCompatible(true);
    } else if (version) {
        qCDebug(TaskMonitorClientLog) << "Vehicle firmware" << version->toString() << "is older than minimum required"
                                      << kMinimumRelease;
        _setQuelvoSklIncompatible(tr("The vehicle firmware v%1 is older than the minimum required v%2. Please check with "
                                     "manufacturer for the latest vehicle firmware.")
                                      .arg(version->toString(), QLatin1String(kMinimumRelease)));
    } else {
        qCDebug(TaskMonitorClientLog) << "Vehicle release" << release << "is missing or unparsable";
        // A release that is missing or not a string reads as empty and gets its own message, since
        // there is no text to quote.
        if (!release.isEmpty()) {
            _setQuelvoSklIncompatible(tr("The vehicle reported an unrecognized release version (\"%1\"). It is most likely "
                                         "running an incorrect or unofficial software build.")
                                          .arg(release));
        } else {
            _setQuelvoSklIncompatible(tr("The vehicle did not report a release version. It is most likely running an "
                                         "incorrect or unofficial software build."));
        }
    }
}

void TaskMonitorClient::_requestStatus()
{
    if (!_manager || !_manager->activeVehicle()) {
        qCDebug(TaskMonitorClientLog) << "No active vehicle, cannot request task monitor";
        return;
    }
    if (!_networkAccessManager) {
        return;
    }
    QUrl url = _buildFullUrl(QStringLiteral("task-monitor/status"));
    QUrlQuery query;
    // Read on each request, so a change of the setting shows from the next tick on.
    query.addQueryItem(QStringLiteral("app-polling"), _extendedPolling ? QStringLiteral("1") : QStringLiteral("0"));
    url.setQuery(query);
    QNetworkRequest request(url);
    util::appendJwtToken(request, _token);
    request.setTransferTimeout(kStatusTransferTimeoutMs);

    if (_statusReply) {
        // One request at a time: a tick that finds the last one unfinished is skipped, so a slow
        // vehicle does not collect a queue of requests.
        if (!_statusReply->isFinished()) {
            qCDebug(TaskMonitorClientLog) << "Task monitor request is still pending, aborting";
            return;
        }
        // A finished reply is kept until the next request or stop(), because the handler reads its
        // body, status and error text after it has finished.
        _statusReply->deleteLater();
    }
    _statusRequestClock.start();
    _statusReply = _networkAccessManager->get(request);
    OrvBoundedReply::limit(_statusReply, kMaxStatusBytes, kReplyDeadline);
    // Queued, because the handler may call stop(), which deletes the access manager and with it
    // the reply; that must not happen while the reply is still emitting finished().
    connect(_statusReply, &QNetworkReply::finished, this, &TaskMonitorClient::_taskMonitorResponseHandler, Qt::QueuedConnection);
}

void TaskMonitorClient::_taskMonitorResponseHandler()
{
    // stop() may have run, or the vehicle may have been deleted, between the end of the reply and
    // this queued call.
    if (!_vehicle || !_statusReply) {
        return;
    }
    const bool good = _statusReply->error() == QNetworkReply::NoError
                      && _statusReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (good) {
        // The text is updated before the flag, here and on failure, so a receiver of
        // requestTimedOutChanged reads the problem that belongs to the new state.
        _setRequestProblem(QString());
        _setRequestTimedOut(false);
        _successClock.restart();
        // A body that is not a JSON array gives an empty task array: the list stays unchanged and
        // the answer still counts as a success for the clock.
        _parseTask(QJsonDocument::fromJson(_statusReply->readAll()));
        return;
    }
    qCDebug(TaskMonitorClientLog) << "Task monitor request failed with error:" << _statusReply->errorString();
    _cleanProgressStatusList();
    // Must come before the stop() below, which clears the reply that the description is made from.
    _setRequestProblem(_describeFailedStatusRequest());
    _setRequestTimedOut(true);
    // With the last good answer 85 s ago a failure keeps the timer running; at 95 s polling ends
    // until start() is called again.
    if (_successClock.elapsed() > kStopPollingAfterMs) {
        qCDebug(TaskMonitorClientLog) << "Task monitor stops polling";
        stop();
    }
}

// Expects an array of objects with a string "task_name", a numeric "response_code" and a "status";
// elements of another shape are skipped without affecting the rest. Tasks absent from the answer
// keep their entries.
void TaskMonitorClient::_parseTask(const QJsonDocument& document)
{
    QJsonArray tasks = document.array();
    for (QJsonValueRef taskValue : tasks) {
        if (!taskValue.isObject()) {
            continue;
        }
        QJsonObject task = taskValue.toObject();
        if (!task.value(QStringLiteral("task_name")).isString() || !task.contains(QStringLiteral("status"))
            || !task.value(QStringLiteral("response_code")).isDouble()) {
            continue;
        }
        const QString taskName = task.value(QStringLiteral("task_name")).toString();
        // The task's own result code, separate from the HTTP status of the whole answer. A task
        // that could not be queried loses the entry filed under its name.
        if (task.value(QStringLiteral("response_code")).toInt() != 200) {
            _removeProgressStatus(taskName);
            continue;
        }
        QJsonArray statuses = task.value(QStringLiteral("status")).toArray();
        // toArray() is empty for a single status object too, so this branch takes that form and
        // files it under the task name. A truly empty array also comes here and is dropped for
        // want of a status code.
        if (statuses.isEmpty()) {
            _processGenericTask(task[QStringLiteral("status")], taskName, taskName);
            continue;
        }
        for (QJsonValueRef element : statuses) {
            // The empty id makes the description the key, so the elements of one task get separate
            // entries: descriptions "A" and "B" give two, while two elements both described as "A"
            // share one and the later replaces the earlier.
            _processGenericTask(element, taskName, QString());
        }
    }
}

void TaskMonitorClient::_processGenericTask(const QJsonValueRef& status, QStringView taskName, QString progressId)
{
    if (!_vehicle) {
        return;
    }
    const QJsonObject object = QJsonValue(status).toObject();
    const QJsonValue code = object.value(QStringLiteral("status"));
    if (code.isUndefined() || code.isNull()) {
        return;
    }
    const QString description = object.value(QStringLiteral("status_description")).toString();
    const QString errorText = object.value(QStringLiteral("error")).toString();
    const QJsonArray progress = object.value(QStringLiteral("progress")).toArray();
    if (progressId.isEmpty()) {
        progressId = description;
    }
    // Exactly three numbers mean total, completed and failed: [10, 4, 1] is 10 items, 4 completed
    // and 1 failed. With any other length the counts are not set.
    const bool counted = progress.size() == 3;
    // toInt() gives 0 for a code that is not a number, so such an entry shows as Loading.
    auto entry = std::make_unique<ProgressStatusMetadata>(progressId, statusCode(code.toInt()), this, !counted,
                                                          ProgressStatusMetadata::currentVsTotal, taskName.toString(),
                                                          description, errorText);
    if (counted) {
        entry->setTotal(progress.at(0).toInt());
        entry->setCompleted(progress.at(1).toInt());
        entry->setFailed(progress.at(2).toInt());
    }
    _updateProgressStatusList(entry);
}

// The list is changed under the vehicle's lock; every signal (the list's,
// the replaced entry's and processingFailed) goes out after the lock is
// released, so a receiver that reads the list again does not deadlock.
bool TaskMonitorClient::_updateProgressStatusList(std::unique_ptr<ProgressStatusMetadata>& newEntry)
{
    ProgressStatusMetadata* replaced = nullptr;
    // Read now, because newEntry is null once the edit below has released it into the list.
    const ProgressStatusMetadata::ProgressStatusCode newStatus = newEntry->status();
    const bool changed = _vehicle->editProgressStatusList([&](QVariantList& list) {
        for (int i = 0; i < list.size(); ++i) {
            auto* old = list.at(i).value<ProgressStatusMetadata*>();
            if (!old || old->progressID() != newEntry->progressID()) {
                continue;
            }
            if (old->status() == newEntry->status() && old->statusText() == newEntry->statusText()
                && old->total() == newEntry->total() && old->completed() == newEntry->completed()
                && old->failed() == newEntry->failed()) {
                // Nothing visible changed, so the old object stays and views keep their pointer.
                // newEntry still owns the new one, which is destroyed when the caller returns.
                return false;
            }
            // Only remembered here; it is updated and deleted after the lock is released.
            replaced = old;
            // The list holds plain pointers, so ownership leaves the unique_ptr here, and whoever
            // takes an entry out of the list has to delete it.
            list[i] = QVariant::fromValue(newEntry.release());
            return true;
        }
        list.append(QVariant::fromValue(newEntry.release()));
        return true;
    });
    if (replaced) {
        // A replacement decides processingFailed: Success clears it, Error sets it, and Loading or
        // Undefined leave it alone.
        if (newStatus == ProgressStatusMetadata::Success) {
            // The old object gets the final status too, so anything still holding it sees the
            // outcome before it goes.
            replaced->setProgressStatusCode(ProgressStatusMetadata::Success);
            _setProcessingFailed(false);
        } else if (newStatus == ProgressStatusMetadata::Error) {
            replaced->setProgressStatusCode(ProgressStatusMetadata::Error);
            _setProcessingFailed(true);
        }
        // Deferred, since receivers may still be using the old entry in this turn of the event
        // loop.
        replaced->deleteLater();
    }
    return changed;
}

void TaskMonitorClient::_removeProgressStatus(QStringView taskName)
{
    if (!_vehicle) {
        return;
    }
    // Each pass removes one entry and deletes it outside the lock, until a pass finds no match;
    // entries sharing the id all go. The lambda returns right after removeAt(), so it never goes
    // on with shifted indices.
    for (;;) {
        ProgressStatusMetadata* removed = nullptr;
        _vehicle->editProgressStatusList([&](QVariantList& list) {
            for (int i = 0; i < list.size(); ++i) {
                auto* entry = list.at(i).value<ProgressStatusMetadata*>();
                if (entry && entry->progressID() == taskName) {
                    removed = entry;
                    list.removeAt(i);
                    return true;
                }
            }
            return false;
        });
        if (!removed) {
            return;
        }
        removed->deleteLater();
    }
}

// Takes out one entry per pass, like _removeProgressStatus(). With three entries of which one has
// the reserved id, two passes remove something and the third ends the loop. List values that hold
// no entry pointer are left in place.
void TaskMonitorClient::_cleanProgressStatusList()
{
    if (!_vehicle) {
        return;
    }
    for (;;) {
        ProgressStatusMetadata* removed = nullptr;
        _vehicle->editProgressStatusList([&](QVariantList& list) {
            for (int i = 0; i < list.size(); ++i) {
                auto* entry = list.at(i).value<ProgressStatusMetadata*>();
                if (entry && entry->progressID() != kVeridonProgressId) {
                    removed = entry;
                    list.removeAt(i);
                    return true;
                }
            }
            return false;
        });
        if (!removed) {
            return;
        }
        removed->deleteLater();
    }
}

// Like the two setters below, stores the value before emitting, so receivers read the new state,
// and stays silent when nothing changes.
void TaskMonitorClient::_setProcessingFailed(bool failed)
{
    if (failed != _processingFailed) {
        _processingFailed = failed;
        emit processingFailedChanged(failed);
    }
}

void TaskMonitorClient::_setRequestTimedOut(bool timedOut)
{
    if (timedOut != _requestTimedOut) {
        _requestTimedOut = timedOut;
        emit requestTimedOutChanged(timedOut);
    }
}

void TaskMonitorClient::_setRequestProblem(const QString& problem)
{
    if (problem != _requestProblem) {
        _requestProblem = problem;
        emit requestProblemChanged();
    }
}

// The finished status request in words: the request (its address without the query),
// then no answer in time, the HTTP status it was answered with, or the network's error.
QString TaskMonitorClient::_describeFailedStatusRequest() const
{
    const QString request = QStringLiteral("GET ") + _statusReply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // Reads as 0 when no response headers arrived, which leaves only the time-out and network
    // cases below.
    const int httpStatus = _statusReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (httpStatus > 0) {
        const QString reason = _statusReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // The reason phrase is optional in HTTP: 503 with one reads "status 503 (Service
        // Unavailable)", without one just "status 503".
        return reason.isEmpty() ? tr("%1 was answered with HTTP status %2").arg(request).arg(httpStatus)
                                : tr("%1 was answered with HTTP status %2 (%3)").arg(request).arg(httpStatus).arg(reason);
    }
    // Qt ends a silent transfer by cancelling it, on a coarse timer (up to 5 % early).
    if (_statusReply->error() == QNetworkReply::OperationCanceledError && _statusRequestClock.isValid()
        && _statusRequestClock.elapsed() >= kStatusTransferTimeoutMs * 9 / 10) {
        // Reached from 9000 ms on, nine tenths of the limit: a transfer cancelled after 9.6 s is
        // reported as no answer within 10 s, one cancelled after 3 s falls through to the general
        // text.
        return tr("%1 got no answer within %2 s").arg(request).arg(kStatusTransferTimeoutMs / 1000);
    }
    return tr("%1 failed: %2").arg(request, _statusReply->errorString());
}

void TaskMonitorClient::_setQuelvoSklVersionCompatible(bool compatible)
{
    // Emitted on every result, so an incompatible vehicle is warned about each time.
    _quelvoSklVersionCompatible = compatible;
    emit quelvoSklVersionCompatibleChanged(compatible);
}

// The message goes first, so a receiver of the compatibility signal already finds the reason for
// it.
void TaskMonitorClient::_setQuelvoSklIncompatible(const QString& message)
{
    _quelvoSklVersionErrorMessage = message;
    emit quelvoSklVersionErrorMessageChanged();
    _setQuelvoSklVersionCompatible(false);
}

// Write access for the property, so that a view can replace or clear the text. It leaves the
// compatibility flag untouched.
void TaskMonitorClient::_writeQuelvoSklVersionErrorMessage(const QString& message)
{
    if (message != _quelvoSklVersionErrorMessage) {
        _quelvoSklVersionErrorMessage = message;
        emit quelvoSklVersionErrorMessageChanged();
    }
}

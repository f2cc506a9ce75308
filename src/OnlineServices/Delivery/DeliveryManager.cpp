/*
 * Runs a delivery as a small state machine around asynchronous cloud requests. _setStatus is the
 * hub: a status change also starts or stops the poll timer, so listing stops once a plan is loaded
 * and resumes when the delivery ends. The replies return through the _on...Finished methods, which
 * update the list, save the plan or move the status. _selectedMission ties the steps together:
 * accepting, status reports and removal from the list read it, so a path that ends a delivery
 * clears it only after those steps.
 */
#include "DeliveryManager.h"

#include "DeliveryMission.h"
#include "Utility/HttpRequestHelper.h"
#include "Utility/KelvraEndPoint.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QDir>
#include <QJsonArray>
#include <QMetaEnum>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

namespace {
// Values of the "status" field sent to the cloud. _setStatusMissionKelvra also compares against
// kCompleted to decide whether the mission leaves the list.
const QString kInProgress = QStringLiteral("inProgress");
const QString kCompleted = QStringLiteral("completed");
const QString kFailed = QStringLiteral("failed");

Vehicle* activeVehicle()
{
    MultiVehicleManager* vehicles = vehicleManagerInstance();
    return vehicles ? vehicles->activeVehicle() : nullptr;
}

// Gives 0 when the reply carries no HTTP status, as after a connection that never got an answer,
// because an unset attribute converts to 0.
int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A mission id as one segment of a cloud path: it cannot reach another resource.
QString pathSegment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
} // namespace

DeliveryManager::DeliveryManager(CloudSession* session, QObject* parent)
    : QObject(parent)
    , _http(new HttpRequestHelper(QString(), this))
    , _session(session)
{
    // A mission list carries whole missions, waypoints and all.
    _http->setMaxReplyBytes(kMaxReplyBytes);
    _pollTimer.setInterval(kPollIntervalMsecs);
    _pollTimer.setSingleShot(false);
    connect(&_pollTimer, &QTimer::timeout, this, &DeliveryManager::_onRequestMissions);
}

// Defined here, where QTemporaryDir is a complete type; the header only forward-declares it, and
// the unique_ptr needs the full type to delete it. The plan folder and the plans in it go with the
// manager.
DeliveryManager::~DeliveryManager() = default;

QList<QObject*> DeliveryManager::qmlMissions() const
{
    QList<QObject*> list;
    list.reserve(_missions.size());
    for (DeliveryMission* mission : _missions) {
        list.append(mission);
    }
    return list;
}

void DeliveryManager::setVehicleInfo(const VehicleInfo& info)
{
    _vehicleInfo = info;
}

QString DeliveryManager::_jwtToken() const
{
    return _session ? _session->jwtToken() : QString();
}

QString DeliveryManager::_apiBaseUrl() const
{
    return KelvraEndPoint::getCurrentConfig().apiBaseUrl;
}

// Polling follows from the numeric order of DeliveryStatus: PollingMissions (0) and SelectedPlan
// (1) allow it, WaitingMission (2) and Error (3) do not. A new status must be placed in the enum
// with that comparison in mind. Setting the current status again does nothing, so it neither
// signals nor restarts a stopped timer; the initial PollingMissions therefore needs an outside
// call to setStartPolling(true) for the first poll.
void DeliveryManager::_setStatus(DeliveryStatus status)
{
    if (status == _status) {
        return;
    }
    _status = status;
    emit statusChanged();
    setStartPolling(_allowPolling(status));
}

void DeliveryManager::setStartPolling(bool startPolling)
{
    if (!startPolling) {
        _pollTimer.stop();
        return;
    }
    // Already polling: return without an extra request. Going from PollingMissions to SelectedPlan
    // comes through here and leaves the timer's rhythm undisturbed.
    if (_pollTimer.isActive()) {
        return;
    }
    // The first request goes out at once, since the timer's first tick comes only after a full
    // interval.
    _onRequestMissions();
    _pollTimer.start();
}

// The Error status also ends polling, so a failed step stays on display until the status changes.
// The text is signalled separately and only when it differs: the same failure twice in a row, with
// a retry between, gives two statusChanged but one errorStrChanged.
void DeliveryManager::_setError(const QString& error)
{
    _setStatus(Error);
    if (error != _errorStr) {
        _errorStr = error;
        emit errorStrChanged();
    }
}

void DeliveryManager::_onRequestMissions()
{
    // The timer can be running in a status that forbids polling, because setStartPolling(true)
    // does not look at the status itself. Such ticks end here without a request. Missing vehicle
    // info or a missing token likewise skips just this tick: no error is set and the next tick
    // tries again.
    if (!_allowPolling(_status)) {
        qCInfo(DeliveryManagerLog) << "_onRequestMissions" << "Requesting delivery but the status"
                                   << QMetaEnum::fromType<DeliveryStatus>().valueToKey(_status)
                                   << "does not allow it. Returning";
        return;
    }
    if (!_vehicleInfo.isValid()) {
        qCWarning(DeliveryManagerLog) << "_onRequestMissions"
                                      << "Requesting delivery but not valid vehicle info found, returning";
        return;
    }
    const QString token = _jwtToken();
    if (token.isEmpty()) {
        qCWarning(DeliveryManagerLog) << "_onRequestMissions" << "Requesting delivery but jwt token empty, returning";
        return;
    }
    QUrl url(_apiBaseUrl() + QStringLiteral("/missions"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fcid"), _vehicleInfo.fcid);
    query.addQueryItem(QStringLiteral("uuid"), _vehicleInfo.uuid);
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("created"));
    url.setQuery(query);
    _http->authGetRequest(url.toString(QUrl::FullyEncoded),
                          [this](QNetworkReply* reply) { _onRequestMissionFinished(reply); }, token, true,
                          kRequestTimeoutMsecs);
}

// Merges the cloud's list into _missions instead of replacing it, so missions already shown keep
// their objects. With A and B listed and a reply of B and C, the new B object is discarded, C is
// appended, A is removed, and a single missionsChanged follows. A failed request sets Error and so
// stops polling, whereas a body that does not parse is only logged and the next poll goes ahead.
void DeliveryManager::_onRequestMissionFinished(QNetworkReply* reply)
{
    if (!reply) {
        qCWarning(DeliveryManagerLog) << "_onRequestMissionFinished" << "Reply is nullptr, returning";
        _setError(tr("Error Requesting Missions"));
        return;
    }
    if (!HttpRequestHelper::replyIsOk(reply)) {
        qCWarning(DeliveryManagerLog) << "_onRequestMissionFinished" << "Error from url" << reply->url()
                                      << "Error string" << reply->errorString() << "Error code" << httpStatus(reply);
        _setError(tr("Error Requesting Missions: %1").arg(reply->errorString()));
        return;
    }
    Vehicle* vehicle = activeVehicle();
    if (!vehicle) {
        _setError(tr("Error Requesting Missions: %1").arg(reply->errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (document.isNull() || document.isEmpty() || parseError.error != QJsonParseError::NoError) {
        qCWarning(DeliveryManagerLog) << "_onRequestMissionFinished" << "Error parsing json" << body << "error"
                                      << parseError.errorString();
        return;
    }

    bool changed = false;
    QSet<QString> seen;
    const QJsonArray list = document.array();
    const QGeoCoordinate position = vehicle->coordinate();
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        auto* mission = new DeliveryMission(object, position, this);
        if (mission->isValid()) {
            seen.insert(mission->id());
            // A mission already listed falls through to deleteLater below; the object from the
            // earlier poll stays, and with it the pointers that the views and _selectedMission
            // hold. Two entries with the same id in one reply are reduced to the first in the same
            // way.
            if (!_knownIds.contains(mission->id())) {
                _knownIds.insert(mission->id());
                _missions.append(mission);
                changed = true;
                continue;
            }
        } else {
            qCWarning(DeliveryManagerLog) << "_onRequestMissionFinished" << "Mission is not valid" << object;
            // An invalid mission has an id only if its parse got as far as the commands, so this
            // branch handles a listed mission whose drop-off can no longer be read. One whose
            // status is no longer "created" has no id here and is removed by the sweep below, as
            // its id was not seen.
            if (!mission->id().isEmpty() && _knownIds.contains(mission->id())) {
                qCInfo(DeliveryManagerLog) << "_onRequestMissionFinished"
                                           << "Mission Id already exist and the mission is not valid, removing it";
                _removeMissionById(mission->id(), true);
            }
        }
        mission->deleteLater();
    }
    // Iterate over a copy, because _removeMissionById takes ids out of _knownIds during the loop.
    // The removals are silent; the one signal after the loop covers them together with the
    // additions.
    const QSet<QString> known = _knownIds;
    for (const QString& id : known) {
        if (!seen.contains(id)) {
            _removeMissionById(id, false);
            changed = true;
        }
    }
    if (changed) {
        emit missionsChanged();
    }
}

// Takes the mission out of the list and the id set but does not delete the object, which remains a
// child of the manager. A selected mission that the cloud stops offering can therefore still be
// read through _selectedMission. An id that is not in the list changes nothing there and gives no
// signal.
void DeliveryManager::_removeMissionById(const QString& id, bool notify)
{
    _knownIds.remove(id);
    for (int i = 0; i < _missions.size(); i++) {
        if (_missions[i]->id() == id) {
            _missions.removeAt(i);
            if (notify) {
                emit missionsChanged();
            }
            return;
        }
    }
}

void DeliveryManager::_removeSelectedMission()
{
    if (!_selectedMission) {
        qCWarning(DeliveryManagerLog) << "_removeSelectedMission" << "Rejecting mission but it's nullptr, returning";
        return;
    }
    _removeMissionById(_selectedMission->id(), true);
}

void DeliveryManager::selectMission(int index)
{
    if (index < 0 || index >= _missions.size()) {
        qCWarning(DeliveryManagerLog) << "selectMission" << "Error, selected index" << index << "Missions size"
                                      << _missions.size() << "returning";
        return;
    }
    DeliveryMission* mission = _missions[index];
    // Picking the same mission again gives no selectedMissionChanged, but the status still moves
    // to SelectedPlan, which matters after going back to the list.
    if (mission != _selectedMission) {
        _selectedMission = mission;
        emit selectedMissionChanged();
    }
    _setStatus(SelectedPlan);
}

// Only sends the request: the status stays as it is, and polling with it, until
// _onAssignRequestFinished has the reply. Each missing precondition ends in a log entry without an
// error status.
void DeliveryManager::accept()
{
    qCDebug(DeliveryManagerLog) << "accept";
    if (!_selectedMission || !_selectedMission->isValid()) {
        qCWarning(DeliveryManagerLog) << "accept" << "Accepting a mission but nullptr or not valid, returning";
        return;
    }
    if (!_vehicleInfo.isValid()) {
        qCWarning(DeliveryManagerLog) << "accept" << "Accepting a mission but current vehicle info are not valid, returning";
        return;
    }
    const QString token = _jwtToken();
    if (token.isEmpty()) {
        qCWarning(DeliveryManagerLog) << "accept" << "Accepting a mission but jwt token empty, returning";
        return;
    }
    const QJsonObject body{ { QStringLiteral("fcid"), _vehicleInfo.fcid }, { QStringLiteral("uuid"), _vehicleInfo.uuid } };
    const QString url = _apiBaseUrl() + QStringLiteral("/missions/%1/assign").arg(pathSegment(_selectedMission->id()));
    _http->authPostRequest(url, QJsonDocument(body).toJson(QJsonDocument::Indented),
                           [this](QNetworkReply* reply) { _onAssignRequestFinished(reply); }, token, true);
}

QString DeliveryManager::_planFolder()
{
    // A folder of the station's own (mode 0700, a name nobody can guess): no other local
    // user can put a file or a link where the plan is written.
    if (!_planDir) {
        _planDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("skyloom-delivery-XXXXXX")));
    }
    // An empty result means that the folder could not be created; the caller treats it as a failed
    // save.
    return _planDir->isValid() ? _planDir->path() : QString();
}

// Checks the reply step by step, and a failure at any step before the load sets the same retry
// message and leaves _planPath at the previously saved plan. Only after the file is committed does
// the new path take effect and _loadMission run.
void DeliveryManager::_onAssignRequestFinished(QNetworkReply* reply)
{
    const QString failed = tr("Assign request failed. Please Retry");
    if (!reply) {
        qCWarning(DeliveryManagerLog) << "_onAssignRequestFinished" << "Reply is nullptr, returning";
        _setError(failed);
        return;
    }
    if (!HttpRequestHelper::replyIsOk(reply)) {
        qCWarning(DeliveryManagerLog) << "_onAssignRequestFinished" << "Error from url" << reply->url()
                                      << "Error string" << reply->errorString() << "Error code" << httpStatus(reply);
        _setError(failed);
        return;
    }
    const QByteArray body = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull() || document.isEmpty()) {
        qCWarning(DeliveryManagerLog) << "_onAssignRequestFinished" << "Failed parsing json" << body << "Error parsing"
                                      << parseError.errorString();
        _setError(failed);
        return;
    }
    const QJsonObject object = document.object();
    const QString id = object.value(QStringLiteral("id")).toString();
    // The id becomes the file name below, so one with a path separator would point to another
    // folder: "a/b" is refused, while "a-b" is saved as "a-b.plan".
    if (!object.contains(QStringLiteral("missionPlan")) || !object.contains(QStringLiteral("id"))
            || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\'))) {
        qCWarning(DeliveryManagerLog) << "_onAssignRequestFinished" << "Missing required key" << "missionPlan" << "or"
                                      << "id" << object;
        _setError(failed);
        return;
    }
    _acceptedId = id;
    const QJsonObject plan = object.value(QStringLiteral("missionPlan")).toObject();

    const QString folder = _planFolder();
    const QString path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + id + QStringLiteral(".plan");
    qCDebug(DeliveryManagerLog) << "_onAssignRequestFinished" << "Saving mission to" << path;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a write that breaks
    // off leaves no half-written plan under the final name. An empty path is never opened, as the
    // check before open() comes first.
    QSaveFile file(path);
    bool saved = !path.isEmpty() && file.open(QIODevice::WriteOnly);
    if (saved) {
        saved = file.write(QJsonDocument(plan).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
    }
    if (!saved) {
        qCWarning(DeliveryManagerLog) << "_onAssignRequestFinished" << "Error writing plan to" << path << file.errorString()
                                      << "returning";
        _setError(failed);
        return;
    }
    _planPath = path;
    // A newly accepted mission reports its own states, even where they repeat the last one's.
    _lastStatus.clear();
    _loadMission();
    if (_selectedMission) {
        _knownIds.remove(_selectedMission->id());
    }
}

void DeliveryManager::_loadMission()
{
    if (!_planPath) {
        qCWarning(DeliveryManagerLog) << "_loadMission" << "Trying to load a mission but no value found, returning";
        _setError(tr("Error loading mission"));
        return;
    }
    Vehicle* vehicle = activeVehicle();
    if (!vehicle) {
        _setError(tr("Error loading mission"));
        return;
    }
    // Follow the vehicle before handing out the plan: the flags are reset and the signals
    // connected by the time a receiver of loadMission acts. The WaitingMission status then stops
    // the polling.
    _followDeliveryVehicle(vehicle);
    emit loadMission(*_planPath);
    _setStatus(WaitingMission);
}

// Reconnects only when the vehicle differs from the one followed; loading a second plan for the
// same vehicle must not connect twice, or one arming would be handled twice. The flags are reset
// in both cases, so a flight before this load does not count for the new delivery.
void DeliveryManager::_followDeliveryVehicle(Vehicle* vehicle)
{
    if (_deliveryVehicle != vehicle) {
        if (_deliveryVehicle) {
            disconnect(_deliveryVehicle, nullptr, this, nullptr);
        }
        _deliveryVehicle = vehicle;
        connect(vehicle, &Vehicle::armedChanged, this, &DeliveryManager::_onArmVehicleChanged);
        connect(vehicle, &Vehicle::flyingChanged, this, [this](bool flying) {
            // Only a take-off is recorded. Landing leaves the flag set, since the disarm that
            // follows needs it to recognise a flown delivery.
            if (flying && _deliveryArmed) {
                _deliveryFlown = true;
            }
        });
    }
    _deliveryArmed = false;
    _deliveryFlown = false;
}

void DeliveryManager::_endDelivery()
{
    if (_deliveryVehicle) {
        disconnect(_deliveryVehicle, nullptr, this, nullptr);
    }
    _deliveryVehicle.clear();
    _deliveryArmed = false;
    _deliveryFlown = false;
}

// Tells a finished delivery from an aborted start. Arm, take off, land, disarm reports
// "inProgress" and then "completed". Arm and disarm on the ground reports "inProgress" only and
// keeps the selection and the followed vehicle; the next arming repeats "inProgress", which
// _setStatusMissionKelvra drops as a duplicate.
void DeliveryManager::_onArmVehicleChanged(bool armed)
{
    qCDebug(DeliveryManagerLog) << "_onArmVehicleChanged" << "Status mission active:" << armed;
    if (!_deliveryVehicle || !_selectedMission) {
        return;
    }
    if (armed) {
        _deliveryArmed = true;
        // Read the current state too: if the vehicle counts as flying before armedChanged arrives,
        // the flyingChanged handler has ignored that change because _deliveryArmed was still
        // false.
        _deliveryFlown = _deliveryVehicle->flying();
        _setStatus(WaitingMission);
        _setStatusMissionKelvra(kInProgress);
        return;
    }
    // A disarm with no arming since the load says nothing about this delivery, for example when
    // the plan was loaded while the vehicle was already armed.
    if (!_deliveryArmed) {
        return;
    }
    if (!_deliveryFlown) {
        // Disarmed on the ground before the delivery flew: it has not been made. The plan
        // stays loaded for the next arming.
        qCInfo(DeliveryManagerLog) << "_onArmVehicleChanged" << "Disarmed before the delivery flew, still waiting";
        _deliveryArmed = false;
        return;
    }
    _setStatus(PollingMissions);
    // The report needs _selectedMission for its URL and for the removal from the list, so the
    // selection is cleared last.
    _setStatusMissionKelvra(kCompleted);
    _endDelivery();
    _clearSelection();
}

void DeliveryManager::_setStatusMissionKelvra(const QString& status)
{
    if (status == _lastStatus) {
        return;
    }
    _lastStatus = status;
    const QString token = _jwtToken();
    if (token.isEmpty()) {
        qCWarning(DeliveryManagerLog) << "_setStatusMissionKelvra" << "Updating status mission but jwt token empty, returning";
        return;
    }
    if (!_selectedMission) {
        return;
    }
    const QJsonObject body{ { QStringLiteral("status"), status } };
    const QString url = _apiBaseUrl() + QStringLiteral("/missions/%1/status").arg(pathSegment(_selectedMission->id()));
    _http->authPutRequest(url, QJsonDocument(body).toJson(QJsonDocument::Indented),
                          [this](QNetworkReply* reply) { _onStatusRequestFinished(reply); }, token, true,
                          kRequestTimeoutMsecs);
    // The mission leaves the list and deliveryCompleted is emitted as soon as the request is
    // handed over, without waiting for the reply; _onStatusRequestFinished only shows the operator
    // a message.
    if (status == kCompleted) {
        _removeSelectedMission();
        emit deliveryCompleted();
    }
}

void DeliveryManager::_onStatusRequestFinished(QNetworkReply* reply)
{
    if (HttpRequestHelper::replyIsOk(reply)) {
        vehicleHost()->showMessage(tr("Successfully updated mission status on the Kelvra"), VehicleHost::MessageNormal,
                                   VehicleHost::MessageCategoryNone);
        return;
    }
    if (reply) {
        qCWarning(DeliveryManagerLog) << "_onStatusRequestFinished" << "Error from url" << reply->url() << "Error string"
                                      << reply->errorString() << "Error code" << httpStatus(reply);
    }
    vehicleHost()->showMessage(tr("Failed to update mission status on the Kelvra"), VehicleHost::MessageWarning,
                               VehicleHost::MessageCategoryNone);
}

void DeliveryManager::_clearSelection()
{
    // Without a signal: the views leave the selection's column with the status.
    _selectedMission = nullptr;
}

// The report and the removal come first because both read the selection. Clearing _lastStatus at
// the end lets the next rejected mission report "failed" again instead of being dropped as a
// repeat.
void DeliveryManager::reject()
{
    qCDebug(DeliveryManagerLog) << "reject";
    _setStatusMissionKelvra(kFailed);
    _removeSelectedMission();
    _setStatus(PollingMissions);
    _endDelivery();
    _clearSelection();
    _lastStatus.clear();
}

// Without deleteMission the cloud is told nothing and the mission is not taken off the list. With
// it, reject() does the work, and the two calls after it find nothing left to end or clear.
void DeliveryManager::cancel(bool deleteMission)
{
    _setStatus(PollingMissions);
    if (deleteMission) {
        reject();
    }
    _endDelivery();
    _clearSelection();
}

// Leaving Error through _setStatus restarts the polling with an immediate request. The failed step
// itself is not repeated, and the selection is kept.
void DeliveryManager::retry()
{
    _setStatus(PollingMissions);
}

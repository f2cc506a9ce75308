/*
 * Holds the plan's rally points and carries them between the editor, the plan file's section and
 * the manager vehicle's rally point manager. Edits to the list or to a point end in
 * setDirty(true), while a loaded file or the vehicle's points replace the whole list through
 * _replacePoints and leave it clean. Transfers end in a signal of the manager: _loadRequested and
 * _sendPending, set before the request, let its handler tell an answer asked for here from one
 * that was not. The constructor only stores the vehicle and its manager; start() connects their
 * signals, so it must run before any transfer.
 */
#include "RallyPointController.h"

#include "FactEnvironment.h"
#include "JsonHelper.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "RallyPoint.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include <QJsonArray>

ORV_LOGGING_CATEGORY(RallyPointControllerLog, "RallyPointControllerLog")

RallyPointController::RallyPointController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _managerVehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _rallyPointManager(_managerVehicle ? _managerVehicle->rallyPointManager() : nullptr)
{
    connect(&_points, &QmlObjectListModel::countChanged, this, &RallyPointController::_updateContainsItems);
}

void RallyPointController::start(bool flyView)
{
    if (_masterController) {
        // Called directly because the signal tells only later changes: the vehicle present now
        // would otherwise stay unconnected. A second start() adds no double connections, since the
        // handler first disconnects what it connected.
        _managerVehicleChanged(_masterController->managerVehicle());
        connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &RallyPointController::_managerVehicleChanged,
                Qt::UniqueConnection);
    }
    PlanElementController::start(flyView);
}

void RallyPointController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // Disconnecting by sender and receiver alone also removes the lambda connections below, which
    // have no slot to name. Left in place, the previous vehicle's signals would still act on this
    // plan.
    if (_rallyPointManager) {
        disconnect(_rallyPointManager, nullptr, this, nullptr);
    }
    if (_managerVehicle) {
        disconnect(_managerVehicle, nullptr, this, nullptr);
    }
    // Cleared before the early return, so that without a vehicle syncInProgress() is false,
    // editorQml() gives the generic editor and transfers do nothing.
    _rallyPointManager = nullptr;
    // A download asked of the previous vehicle asks nothing of this one.
    _loadRequested = false;

    _managerVehicle = managerVehicle;
    if (!_managerVehicle) {
        qWarning() << "RallyPointController::managerVehicleChanged managerVehicle=NULL";
        return;
    }

    _rallyPointManager = _managerVehicle->rallyPointManager();
    if (_rallyPointManager) {
        connect(_rallyPointManager, &RallyPointManager::loadComplete, this, &RallyPointController::_managerLoadComplete);
        connect(_rallyPointManager, &RallyPointManager::sendComplete, this, &RallyPointController::_managerSendComplete);
        connect(_rallyPointManager, &RallyPointManager::removeAllComplete, this, &RallyPointController::_managerRemoveAllComplete);
        connect(_rallyPointManager, &RallyPointManager::inProgressChanged, this, &RallyPointController::syncInProgressChanged);
        connect(_rallyPointManager, &RallyPointManager::rallyPointsIdChanged, this, &RallyPointController::loadFromVehicle);
    }
    // supported() rests on both the capability bits and the protocol version, which can change
    // separately after the vehicle is bound, so either one makes it be told again.
    connect(_managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
    connect(_managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });

    emit supportedChanged(supported());
}

QString RallyPointController::editorQml() const
{
    return _rallyPointManager ? _rallyPointManager->editorQml() : QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml");
}

bool RallyPointController::supported() const
{
    // Both conditions must hold: a vehicle with the rally capability but a maximum protocol
    // version of 100 is not supported, and neither is a missing vehicle.
    return _managerVehicle && (_managerVehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_RALLY)
           && _managerVehicle->maxProtoVersion() >= 200;
}

bool RallyPointController::syncInProgress() const
{
    return _rallyPointManager && _rallyPointManager->inProgress();
}

bool RallyPointController::containsItems() const
{
    return _points.count() > 0;
}

void RallyPointController::_updateContainsItems()
{
    // Follows the count, not the answer: going from two points to three tells true again.
    emit containsItemsChanged(containsItems());
}

bool RallyPointController::_offline() const
{
    // Without a master controller the plan counts as offline, which keeps every transfer below
    // from starting.
    return !_masterController || _masterController->offline();
}

// ---- current point

void RallyPointController::setCurrentRallyPoint(QObject* rallyPoint)
{
    if (rallyPoint != _currentRallyPoint) {
        _currentRallyPoint = rallyPoint;
        // Stays -1 for null or for an object that is not in the list. Pointer and index are both
        // set before either signal goes out, so a handler of one already reads the new value of
        // the other.
        _currentRallyPointIndex = -1;
        for (int i = 0; i < _points.count(); i++) {
            if (_points[i] == rallyPoint) {
                _currentRallyPointIndex = i;
                break;
            }
        }
        emit currentRallyPointIndexChanged();
        emit currentRallyPointChanged(rallyPoint);
    }
}

void RallyPointController::_setFirstPointCurrent()
{
    setCurrentRallyPoint(_points.count() ? _points[0] : nullptr);
}

// ---- editing

void RallyPointController::_watchPoint(RallyPoint* point)
{
    // Connected after the point is constructed, so the position it is made with is not taken for
    // an edit. Each point put in the list needs this once; without it, moving the point would
    // leave the plan clean.
    connect(point, &RallyPoint::coordinateChanged, this, &RallyPointController::_pointEdited);
}

void RallyPointController::_pointEdited()
{
    setDirty(true);
}

void RallyPointController::addPoint(QGeoCoordinate point)
{
    // The altitude that comes with the coordinate is always overwritten. With points present the
    // new one takes the last one's: after a point at 40, the next is also at 40. The first point
    // takes the plan view's setting for a fixed wing, otherwise the fact's default.
    double altitude;
    if (_points.count()) {
        altitude = _points.value<RallyPoint*>(_points.count() - 1)->coordinate().altitude();
    } else if (_masterController && _masterController->controllerVehicle() && _masterController->controllerVehicle()->fixedWing()) {
        SettingsManager* settings = FactEnvironment::instance()->settingsManager();
        PlanViewSettings* planView = settings ? settings->planViewSettings() : nullptr;
        altitude = planView ? planView->defaultMissionItemAltitude()->rawValue().toDouble() : RallyPoint::getDefaultFactAltitude();
    } else {
        altitude = RallyPoint::getDefaultFactAltitude();
    }
    point.setAltitude(altitude);

    auto* rallyPoint = new RallyPoint(point, this);
    _watchPoint(rallyPoint);
    // Appended before it is made current, because setCurrentRallyPoint looks up the index in the
    // list.
    _points.append(rallyPoint);
    setCurrentRallyPoint(rallyPoint);
    setDirty(true);
}

void RallyPointController::removePoint(QObject* rallyPoint)
{
    int foundIndex = -1;
    for (int i = 0; i < _points.count(); i++) {
        if (_points[i] == rallyPoint) {
            foundIndex = i;
            break;
        }
    }
    if (foundIndex != -1) {
        _points.removeAt(foundIndex);
        // Deleted on a later turn of the event loop, so the object is still there while the
        // current point moves away from it below.
        rallyPoint->deleteLater();
        setDirty(true);
    }
    if (_points.count()) {
        // The point that moved into the gap becomes current, or the new last one. Of three points,
        // removing index 0 selects index 0, and removing index 2 selects qMin(2, 1) = 1. An object
        // not in the list removes nothing, but the last point becomes current.
        const int newIndex = foundIndex == -1 ? _points.count() - 1 : qMin(foundIndex, _points.count() - 1);
        setCurrentRallyPoint(_points[newIndex]);
    } else {
        setCurrentRallyPoint(nullptr);
    }
}

void RallyPointController::removeAll()
{
    _points.clearAndDeleteContents();
    // Counts as an edit even when the list was already empty. The vehicle keeps its points until a
    // send or removeAllFromVehicle.
    setDirty(true);
    setCurrentRallyPoint(nullptr);
}

void RallyPointController::_replacePoints(const QList<QObject*>& points)
{
    // The list changes in one swap, so the model is not seen half filled. The old points go only
    // after they have left it.
    const QList<QObject*> old = _points.swapObjectList(points);
    for (QObject* point : old) {
        point->deleteLater();
    }
    setDirty(false);
    _setFirstPointCurrent();
}

// ---- dirty state

void RallyPointController::setDirty(bool dirty)
{
    // Noted before the comparison below: a plan being sent is usually dirty already, and the early
    // return would lose the edit. The successful send would then mark the plan clean although the
    // vehicle lacks that edit.
    if (dirty && _sendPending) {
        _editedDuringSend = true;
    }
    if (dirty) {
        // Told for each edit, also when the flag is already set, unlike dirtyChanged.
        emit edited();
    }
    if (dirty == this->dirty()) {
        return;
    }
    for (int i = 0; i < _points.count(); i++) {
        _points.value<RallyPoint*>(i)->setDirty(false);
    }
    DirtyState::setDirty(dirty);
    emit PlanElementController::dirtyChanged(dirty);
}

// ---- plan file section

void RallyPointController::save(QJsonObject& json)
{
    json[QLatin1String(JsonHelper::jsonVersionKey)] = _jsonCurrentVersion;
    QJsonArray points;
    for (int i = 0; i < _points.count(); i++) {
        QJsonValue point;
        JsonHelper::saveGeoCoordinate(_points.value<RallyPoint*>(i)->coordinate(), true /* writeAltitude */, point);
        points.append(point);
    }
    // Written even with no points, as an empty array, because load() refuses a section without
    // this key.
    json[QLatin1String(_jsonPointsKey)] = points;
}

bool RallyPointController::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    // The section is read in full before the plan's points change: one that fails
    // leaves them as they were. A section of the first version, whose points this
    // program no longer reads, is refused rather than read as no points.
    if (!JsonHelper::validateKeys(json, { { JsonHelper::jsonVersionKey, QJsonValue::Double, true } }, errorString)) {
        return false;
    }
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != _jsonCurrentVersion) {
        errorString = tr("Rally Points supports version %1").arg(_jsonCurrentVersion);
        return false;
    }
    // Checked after the version, so that a section of another version is refused for its version
    // and not for a missing key.
    if (!JsonHelper::validateKeys(json, { { _jsonPointsKey, QJsonValue::Array, true } }, errorString)) {
        return false;
    }
    QList<QGeoCoordinate> coordinates;
    QString pointsError;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(_jsonPointsKey)], true /* altitudeRequired */, coordinates, pointsError)) {
        errorString = tr("Rally: %1").arg(pointsError);
        return false;
    }

    QList<QObject*> points;
    for (const QGeoCoordinate& coordinate : qAsConst(coordinates)) {
        auto* point = new RallyPoint(coordinate, this);
        _watchPoint(point);
        points.append(point);
    }
    _replacePoints(points);
    return true;
}

// ---- vehicle transfers

void RallyPointController::loadFromVehicle()
{
    if (_offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        // Set before the call, so that a completion signalled from within it already counts as
        // asked for. A request refused above is not remembered for later.
        _loadRequested = true;
        _rallyPointManager->loadFromVehicle();
    }
}

void RallyPointController::sendToVehicle()
{
    if (_offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        qCDebug(RallyPointControllerLog) << "RallyPointController::sendToVehicle";
        // The plan is clean once the vehicle has taken the points, not before.
        QList<QGeoCoordinate> rgPoints;
        // The vehicle gets the positions as they are now. A point moved while the transfer runs is
        // not in this list, which is why _editedDuringSend starts afresh here.
        for (int i = 0; i < _points.count(); i++) {
            rgPoints.append(_points.value<RallyPoint*>(i)->coordinate());
        }
        _sendPending = true;
        _editedDuringSend = false;
        _rallyPointManager->sendToVehicle(rgPoints);
    }
}

void RallyPointController::_managerSendComplete(bool error)
{
    // A send that was not started here leaves the dirty flag alone. If three points are sent and
    // one is moved meanwhile, the vehicle's acceptance still leaves the plan dirty.
    const bool ours = _sendPending;
    _sendPending = false;
    if (ours) {
        if (error) {
            qCWarning(RallyPointControllerLog) << "RallyPointController: the vehicle did not take the rally points, the plan keeps its changes";
        } else if (!_editedDuringSend) {
            setDirty(false);
        }
    }
    // The fly view shows what the vehicle holds, so it takes the manager's points after any
    // successful send, its own or not.
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
}

void RallyPointController::removeAllFromVehicle()
{
    if (_offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        _rallyPointManager->removeAll();
    }
}

void RallyPointController::_managerRemoveAllComplete(bool error)
{
    // Only a successful clear changes the points here, by taking over what the manager then holds;
    // after an error they stay.
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

bool RallyPointController::showPlanFromManagerVehicle()
{
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::showPlanFromManagerVehicle called while offline";
        // True means the points were not shown now, which includes being offline; false means they
        // were taken over.
        return true;
    }
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: sync complete";
    // No download is started: the points the manager already holds are taken. The flag makes the
    // handler treat them as asked for, so they replace the list even over unsaved work.
    _loadRequested = true;
    _managerLoadComplete();
    return false;
}

void RallyPointController::_managerLoadComplete()
{
    if (!_rallyPointManager) {
        _loadRequested = false;
        return;
    }
    // A station that is not the vehicle's controlling station follows its points while
    // nothing here is unsaved; the controlling one keeps what it is editing. Unasked, the
    // vehicle's points do not join a plan that holds the operator's work.
    const bool keepsWork = !_flyView && _masterController && _masterController->unsavedWork();
    // In the plan view, an unasked download fills an empty list even on the controlling station,
    // but replaces a clean list of two points only on a station that is not controlling. Unsaved
    // work anywhere in the plan, such as in the mission, blocks both.
    if (_flyView || _loadRequested || (!keepsWork && (isEmpty() || (!dirty() && !_rallyPointManager->isController())))) {
        QList<QObject*> points;
        for (const QGeoCoordinate& coordinate : _rallyPointManager->rallyPoints()) {
            auto* point = new RallyPoint(coordinate, this);
            _watchPoint(point);
            points.append(point);
        }
        _replacePoints(points);
        emit loadComplete();
    }
    // Cleared whether or not the points were taken, so the next completion is judged on its own;
    // loadComplete goes out only when they were.
    _loadRequested = false;
}

#include "PlanMasterController.h"

#include "AirspaceFlightPlanProvider.h"
#include "AirspaceManager.h"
#include "AppSettings.h"
#include "BlankPlanCreator.h"
#include "SurveyPlanCreator.h"
#include "CorridorScanPlanCreator.h"
#include "StructureScanPlanCreator.h"
#include "FactEnvironment.h"
#include "Utility/FileUtils.h"
#include "GeoFenceManager.h"
#include "InitialConnectStateMachine.h"
#include "JsonHelper.h"
#include "KMLPlanDomDocument.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QPointer>
#include <QTimer>

#include "Utility/OffThreadRead.h"

ORV_LOGGING_CATEGORY(PlanMasterControllerLog, "PlanMasterControllerLog")

namespace {

AppSettings* appSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->appSettings() : nullptr;
}

OrvCorePlugin* corePlugin()
{
    OrvApplication* app = orvApp();
    return app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
}

void showPlanMessage(const QString& message)
{
    FactEnvironment::instance()->showAppMessage(message, QString());
}

} // namespace

PlanMasterController::PlanMasterController(QObject* parent)
    : PlanMasterController(vehicleManagerInstance() ? vehicleManagerInstance()->offlineEditingVehicle() : nullptr, parent)
{
}

PlanMasterController::PlanMasterController(Vehicle* controllerVehicle, QObject* parent)
    : DirtyState(parent)
    , _multiVehicleMgr(vehicleManagerInstance())
    , _controllerVehicle(controllerVehicle)
    , _managerVehicle(controllerVehicle)
    // A plan made for a connected vehicle is online from the start.
    , _offline(!controllerVehicle || controllerVehicle->isOfflineEditingVehicle())
    , _missionController(this)
    , _geoFenceController(this)
    , _rallyPointController(this)
{
    _wireElements();
    _bindManagerVehicle(_managerVehicle);
    if (_controllerVehicle) {
        // Items are built for the controller vehicle's type: a load must not go on for
        // another.
        connect(_controllerVehicle, &Vehicle::firmwareTypeChanged, this, &PlanMasterController::_controllerVehicleTypeChanged);
        connect(_controllerVehicle, &Vehicle::vehicleTypeChanged, this, &PlanMasterController::_controllerVehicleTypeChanged);
    }
}

PlanMasterController::~PlanMasterController()
{
    if (_loadingFile) {
        // Nothing of the file goes in; whatever the load changed goes back.
        _fileReadTicket.supersede();
        _missionController.cancelLoad();
        if (FactEnvironment* environment = FactEnvironment::instance()) {
            environment->showAppMessage(tr("%1 was not opened: the plan was closed while it loaded.").arg(_loadingFileName), QString());
        }
    }
    disconnect(_managerVehicleDestroyed);
    _disconnectManagerVehicle();
}

void PlanMasterController::_wireElements()
{
    connect(&_missionController, &PlanElementController::dirtyChanged, this, &PlanMasterController::dirtyChanged);
    connect(&_geoFenceController, &DirtyState::dirtyChanged, this, &PlanMasterController::dirtyChanged);
    connect(&_rallyPointController, &PlanElementController::dirtyChanged, this, &PlanMasterController::dirtyChanged);

    for (PlanElementController* element : std::initializer_list<PlanElementController*> { &_missionController, &_geoFenceController, &_rallyPointController }) {
        connect(element, &PlanElementController::containsItemsChanged, this, &PlanMasterController::containsItemsChanged);
        connect(element, &PlanElementController::syncInProgressChanged, this, &PlanMasterController::syncInProgressChanged);
    }

    if (_controllerVehicle) {
        connect(_controllerVehicle, &Vehicle::vehicleTypeChanged, this, &PlanMasterController::_updatePlanCreatorsList);
    }
    // The vehicle's mission in place of the plan's: it is no longer the plan of the file
    // it came from (a survey downloaded comes back as its plain items).
    connect(&_missionController, &MissionController::newItemsFromVehicle, this, &PlanMasterController::_vehiclePlanTaken);

    for (PlanElementController* element : std::initializer_list<PlanElementController*> { &_missionController, &_geoFenceController, &_rallyPointController }) {
        connect(element, &PlanElementController::edited, this, &PlanMasterController::_partEdited);
    }
    // Another plan in this one's place: what was said of the one before no longer holds.
    connect(&_missionController, &MissionController::visualItemsChanged, this, &PlanMasterController::_withdrawPlanNotices);
    connect(this, &PlanMasterController::dirtyChanged, this, &PlanMasterController::_updateUnsavedWork);
    connect(this, &PlanMasterController::syncInProgressChanged, this, &PlanMasterController::_readVehiclePlanAgainWhenIdle,
            Qt::QueuedConnection);
    connect(this, &PlanMasterController::containsItemsChanged, this, &PlanMasterController::_updateUnsavedWork);
    connect(&_missionController, &MissionController::vehicleRefusalChanged, this, &PlanMasterController::_updateUnsavedWork);
}

void PlanMasterController::_vehiclePlanTaken()
{
    _forgetOwnFile();
    // Saved, it would be saved as a plan of its own: under no other plan's name.
    if (!_currentPlanFile.isEmpty()) {
        _setCurrentPlanFile(QString());
    }
}

bool PlanMasterController::unsavedWork() const
{
    // Work lost by putting something else in the plan's place: what is neither on the
    // vehicle nor in the plan's own file.
    return _notOnVehicle() && !_heldByOwnFile();
}

bool PlanMasterController::_notOnVehicle() const
{
    return containsItems() && (dirty() || !_missionController.vehicleRefusal().isEmpty());
}

bool PlanMasterController::_heldAsWritten() const
{
    return !_ownFile.isEmpty() && !_asOpened && !_asWritten.isEmpty();
}

bool PlanMasterController::_heldByOwnFile() const
{
    if (!_ownFile.isEmpty() && _asOpened) {
        return true;
    }
    // Building the plan's text changes nothing of the plan.
    return _heldAsWritten() && const_cast<PlanMasterController*>(this)->_planJsonWithoutUuid() == _asWritten;
}

void PlanMasterController::_partEdited()
{
    // The vehicle's verdict is on the whole plan it took: a fence edited away from what it
    // refused ends that refusal as an edit of the mission does. A fence or rally points the
    // vehicle did not take leave its mission, and what it said of it, as they were.
    if (sender() != &_missionController && !_markingUnsentParts) {
        _missionController.otherPartEdited();
    }
    _asOpened = false;
    _updateUnsavedWork();
}

void PlanMasterController::_forgetOwnFile()
{
    _ownFile.clear();
    _asOpened = false;
    _asWritten = QJsonObject();
    _updateUnsavedWork();
}

void PlanMasterController::showPlanNotice(const QString& text)
{
    _planNotices.removeAll(text);
    if (_planNotices.count() >= kMaxPlanNotices) {
        _planNotices.removeFirst();
    }
    _planNotices.append(text);
    FactEnvironment::instance()->showAppMessage(text, QString());
}

void PlanMasterController::_withdrawPlanNotices()
{
    const QStringList notices = _planNotices;
    _planNotices.clear();
    for (const QString& notice : notices) {
        FactEnvironment::instance()->withdrawAppMessage(notice);
    }
}

void PlanMasterController::_tellWhenVehicleReplaced(Vehicle* vehicle)
{
    const BoundVehicle last = _lastBoundVehicle;
    _lastBoundVehicle = BoundVehicle { vehicle, vehicle->id(), static_cast<int>(vehicle->vehicleType()) };
    if (_flyView || !containsItems() || last.id != vehicle->id() || last.vehicle == vehicle
        || last.type == static_cast<int>(vehicle->vehicleType())) {
        return;
    }
    // The kinds the operator knows them by; of one kind, their types.
    QString now = vehicle->vehicleTypeString();
    QString before = Vehicle::vehicleTypeString(static_cast<MAV_TYPE>(last.type));
    if (now == before) {
        now = vehicle->vehicleTypeName();
        before = Vehicle::mavTypeName(last.type);
    }
    const QString replaced = tr("%1 is now a %2, no longer a %3.").arg(vehicle->name(), now, before);
    showPlanNotice(unsavedWork() ? tr("%1 Your edited plan is kept: upload it to send it to this vehicle, or download the "
                                      "vehicle's plan to discard your changes.").arg(replaced)
                                 : tr("%1 The plan is kept: upload it to send it to this vehicle.").arg(replaced));
}

void PlanMasterController::_updateUnsavedWork()
{
    if (_notOnVehicle() && _heldAsWritten()) {
        // Whether the plan is still the one written is told by building its whole text:
        // that is left to whoever asks (an edit may have made it so or not).
        _unsavedWorkKnown = false;
        emit unsavedWorkChanged();
        return;
    }
    const bool unsaved = unsavedWork();
    if (!_unsavedWorkKnown || unsaved != _unsavedWork) {
        _unsavedWork = unsaved;
        _unsavedWorkKnown = true;
        emit unsavedWorkChanged();
    }
}

// ---- Aggregates over the three parts

bool PlanMasterController::containsItems() const
{
    return _missionController.containsItems() || _geoFenceController.containsItems() || _rallyPointController.containsItems();
}

bool PlanMasterController::isEmpty() const
{
    return _missionController.isEmpty() && _geoFenceController.isEmpty() && _rallyPointController.isEmpty();
}

bool PlanMasterController::syncInProgress() const
{
    return _missionController.syncInProgress() || _geoFenceController.syncInProgress() || _rallyPointController.syncInProgress();
}

bool PlanMasterController::dirty() const
{
    return _missionController.dirty() || _geoFenceController.dirty() || _rallyPointController.dirty();
}

void PlanMasterController::setDirty(bool dirty)
{
    _missionController.setDirty(dirty);
    _geoFenceController.setDirty(dirty);
    _rallyPointController.setDirty(dirty);
}

int PlanMasterController::readyForSaveState()       { return _missionController.readyForSaveState(); }
QString PlanMasterController::readyForSaveText()    { return _missionController.readyForSaveText(); }
int PlanMasterController::readyForUploadState()     { return _missionController.readyForUploadState(); }
QString PlanMasterController::readyForUploadText()  { return _missionController.readyForUploadText(); }

void PlanMasterController::setPlanCreators(QmlObjectListModel* planCreators)
{
    if (planCreators != _planCreators) {
        _planCreators = planCreators;
        emit planCreatorsChanged(_planCreators);
    }
}

// ---- Starting and following the vehicle

void PlanMasterController::start()
{
    _missionController.start(_flyView);
    _geoFenceController.start(_flyView);
    _rallyPointController.start(_flyView);

    _activeVehicleChanged(_multiVehicleMgr ? _multiVehicleMgr->activeVehicle() : nullptr);
    if (_multiVehicleMgr) {
        connect(_multiVehicleMgr, &MultiVehicleManager::activeVehicleChanged, this, &PlanMasterController::_activeVehicleChanged);
    }

    _updatePlanCreatorsList();

    if (!_flyView) {
        _startFlightPlanning();
    }
}

void PlanMasterController::startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted)
{
    _deleteWhenSendCompleted = deleteWhenSendCompleted;
    _staticVehicle = true;
    _flyView = true;
    _missionController.start(_flyView);
    _geoFenceController.start(_flyView);
    _rallyPointController.start(_flyView);
    _activeVehicleChanged(vehicle);
}

void PlanMasterController::_startFlightPlanning()
{
    // The airspace service follows the mission planned here.
    OrvApplication* app = orvApp();
    AirspaceManager* airspace = app && app->toolbox() ? app->toolbox()->airspaceManager() : nullptr;
    if (airspace && airspace->connected() && airspace->flightPlan()) {
        qCDebug(PlanMasterControllerLog) << "_startFlightPlanning client connected, start flight planning";
        airspace->flightPlan()->startFlightPlanning(this);
    }
}

void PlanMasterController::_disconnectManagerVehicle()
{
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
}

void PlanMasterController::_bindManagerVehicle(Vehicle* vehicle)
{
    _disconnectManagerVehicle();
    disconnect(_managerVehicleDestroyed);
    _managerVehicle = vehicle;
    _readAgainWhenIdle = false;
    _missionAwaited = _fenceAwaited = _rallyAwaited = false;
    _awaitedOffered = false;
    _followManagerVehicle();
    if (_managerVehicle && !_managerVehicle->isOfflineEditingVehicle()) {
        MissionManager* mission = _managerVehicle->missionManager();
        GeoFenceManager* fence = _managerVehicle->geoFenceManager();
        RallyPointManager* rally = _managerVehicle->rallyPointManager();
        _managerConnections << connect(mission, &MissionManager::newMissionItemsAvailable, this, &PlanMasterController::_loadMissionComplete)
                            << connect(fence, &GeoFenceManager::loadComplete, this, &PlanMasterController::_loadGeoFenceComplete)
                            << connect(rally, &RallyPointManager::loadComplete, this, &PlanMasterController::_loadRallyPointsComplete)
                            << connect(mission, &MissionManager::sendComplete, this, &PlanMasterController::_sendMissionComplete)
                            << connect(fence, &GeoFenceManager::sendComplete, this, &PlanMasterController::_sendGeoFenceComplete)
                            << connect(rally, &RallyPointManager::sendComplete, this, &PlanMasterController::_sendRallyPointsComplete)
                            << connect(mission, &MissionManager::error, this, &PlanMasterController::_managerTransferError)
                            << connect(fence, &GeoFenceManager::error, this, &PlanMasterController::_managerTransferError)
                            << connect(rally, &RallyPointManager::error, this, &PlanMasterController::_managerTransferError)
                            << connect(mission, &MissionManager::removeAllComplete, this, &PlanMasterController::_removeAllFromVehicleComplete)
                            << connect(fence, &GeoFenceManager::removeAllComplete, this, &PlanMasterController::_removeAllFromVehicleComplete)
                            << connect(rally, &RallyPointManager::removeAllComplete, this, &PlanMasterController::_removeAllFromVehicleComplete)
                            << connect(_managerVehicle, &Vehicle::autopilotSenderChanged, this,
                                       [this](LinkInterface* link, quint64, quint64) { _managerSenderChanged(link); })
                            << connect(_managerVehicle, &Vehicle::heardAgainAfterMadeFromAnother, this,
                                       &PlanMasterController::_managerHeardAgainFromOwn, Qt::QueuedConnection)
                            << connect(_managerVehicle, &Vehicle::initialPlanRequestCompleteChanged, this,
                                       &PlanMasterController::_readVehiclePlanAgainWhenIdle, Qt::QueuedConnection);
    }
}

void PlanMasterController::setManagerVehicle(Vehicle* vehicle)
{
    if (vehicle == _managerVehicle) {
        return;
    }
    _stopFileLoad(tr("the vehicle changed while it loaded."));
    _withdrawPlanNotices();
    _bindManagerVehicle(vehicle);
    const bool offline = !_managerVehicle || _managerVehicle->isOfflineEditingVehicle();
    emit managerVehicleChanged(_managerVehicle);
    if (offline != _offline) {
        _offline = offline;
        emit offlineChanged(_offline);
    }
}

void PlanMasterController::_followManagerVehicle()
{
    // A vehicle that goes away (its link lost) no longer loads or sends the plan, and
    // the plan and its items must not keep it: the plan goes back to the vehicle it is
    // edited for (the offline-editing vehicle), or to none when that was the one.
    if (_managerVehicle) {
        _managerVehicleDestroyed = connect(_managerVehicle, &QObject::destroyed, this, [this](QObject* gone) {
            // Its managers went with it, and so did the connections to them.
            _managerConnections.clear();
            _managerVehicle = gone == _controllerVehicle ? nullptr : _controllerVehicle;
            _followManagerVehicle();
            emit managerVehicleChanged(_managerVehicle);
            if (!_offline) {
                _offline = true;
                emit offlineChanged(_offline);
            }
        });
    }
}

void PlanMasterController::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (activeVehicle == _managerVehicle) {
        return;
    }
    qCDebug(PlanMasterControllerLog) << "_activeVehicleChanged" << activeVehicle;
    // Before the settings follow the new vehicle: what the load changed goes back first.
    _stopFileLoad(tr("the vehicle changed while it loaded."));
    // What was said of the plan and the vehicle it had is not said of the next one.
    _withdrawPlanNotices();

    const bool wasOffline = _offline;
    bool newOffline = false;
    if (activeVehicle) {
        // Offline editing goes on with the kind of vehicle the operator worked with last:
        // the active one. A controller bound to another vehicle for good (one drawing that
        // vehicle's mission, or sending it a plan file) leaves the settings as they are.
        if (!_staticVehicle) {
            if (AppSettings* settings = appSettings()) {
                settings->offlineEditingFirmwareType()->setRawValue(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(activeVehicle->firmwareType()));
                settings->offlineEditingVehicleType()->setRawValue(AppSettings::offlineEditingVehicleTypeFromVehicleType(activeVehicle->vehicleType()));
            }
            if (_multiVehicleMgr) {
                _multiVehicleMgr->setKnownVehicleModelsIndex(activeVehicle);
            }
        }
        _bindManagerVehicle(activeVehicle);
    } else {
        _bindManagerVehicle(_controllerVehicle);
        newOffline = true;
    }

    // The parts rebind to the new vehicle's managers while offline still holds its
    // previous value.
    emit managerVehicleChanged(_managerVehicle);
    _offline = newOffline;
    emit containsItemsChanged(containsItems());
    emit syncInProgressChanged();
    emit dirtyChanged(dirty());
    emit offlineChanged(_offline);

    if (_flyView) {
        if (_offline) {
            qCDebug(PlanMasterControllerLog) << "_activeVehicleChanged: Fly view is offline clearing plan";
            removeAll();
        } else {
            qCDebug(PlanMasterControllerLog) << "_activeVehicleChanged: Fly view is online so loading from manager";
            _showPlanFromManagerVehicle();
        }
    } else if (!_offline && !containsItems()) {
        qCDebug(PlanMasterControllerLog) << "_activeVehicleChanged: Plan view is empty so loading from manager";
        _showPlanFromManagerVehicle();
    } else if (wasOffline && !_offline) {
        // A plan held when a vehicle comes: the parts of the vehicle's plan join it as
        // their downloads end, by each part's own rule (a part holding work keeps it).
        // The vehicle is met a moment after its first heartbeat, and on a busy station
        // some downloads may be over by then: those are offered as their ends would have
        // been, once the whole connect-time download is over, so the plan does not depend
        // on how quickly the vehicle answered.
        _offerPartsDownloadedBeforeMeeting();
    }
    // Otherwise the plan stays as it is: a plan with items is kept, dirty or not, and can
    // be sent to the new vehicle.
    if (activeVehicle) {
        _tellWhenVehicleReplaced(activeVehicle);
    }

    _updatePlanCreatorsList();
}

void PlanMasterController::_showPlanFromManagerVehicle()
{
    // While the vehicle's connect sequence runs, its plan downloads are still to come (a
    // fly view's controller meets the vehicle at its first heartbeat): the parts wait for
    // them. Once it is over and nothing transfers, the initial download ended without
    // completing and will not.
    const StateMachine* connect = _managerVehicle ? _managerVehicle->initialConnectStateMachine() : nullptr;
    if (_managerVehicle && !_managerVehicle->initialPlanRequestComplete() && !syncInProgress() && !(connect && connect->active())) {
        _managerVehicle->forceInitialPlanRequestComplete();
    }

    // A part that must wait for its manager fills itself from the manager's completion
    // signal, and the parts after it wait too.
    if (_managerVehicle && !_managerVehicle->initialPlanRequestComplete()) {
        // A part whose download ended before this controller met the vehicle (its active
        // vehicle is set a moment after the first heartbeat, and a quick vehicle's mission
        // can be in by then) has no completion signal left to come: it is filled once the
        // whole connect-time download is over. Queued, so the last part's own completion
        // has reached every receiver first. (Met only just now: binding the vehicle cleared
        // the marks and the connections.)
        _missionAwaited = _fenceAwaited = _rallyAwaited = true;
        _managerConnections << QObject::connect(_managerVehicle, &Vehicle::initialPlanRequestCompleteChanged, this,
                                                &PlanMasterController::_initialPlanRequestCompleted, Qt::QueuedConnection);
    }
    if (!_missionController.showPlanFromManagerVehicle()) {
        if (!_geoFenceController.showPlanFromManagerVehicle()) {
            _rallyPointController.showPlanFromManagerVehicle();
        }
    }
}

void PlanMasterController::_offerPartsDownloadedBeforeMeeting()
{
    if (!_managerVehicle) {
        return;
    }
    // Parts whose download ends from now on clear their mark; the others are offered.
    _missionAwaited = _fenceAwaited = _rallyAwaited = true;
    _awaitedOffered = true;
    if (_managerVehicle->initialPlanRequestComplete()) {
        QTimer::singleShot(0, this, [this, vehicle = QPointer<Vehicle>(_managerVehicle)]() {
            if (vehicle && vehicle == _managerVehicle) {
                _initialPlanRequestCompleted(true);
            }
        });
    } else {
        _managerConnections << QObject::connect(_managerVehicle, &Vehicle::initialPlanRequestCompleteChanged, this,
                                                &PlanMasterController::_initialPlanRequestCompleted, Qt::QueuedConnection);
    }
}

void PlanMasterController::_initialPlanRequestCompleted(bool complete)
{
    if (!complete || _offline || !_managerVehicle) {
        return;
    }
    const bool mission = _missionAwaited;
    const bool fence = _fenceAwaited;
    const bool rally = _rallyAwaited;
    const bool offered = _awaitedOffered;
    _missionAwaited = _fenceAwaited = _rallyAwaited = false;
    _awaitedOffered = false;
    if (mission || fence || rally) {
        qCDebug(PlanMasterControllerLog) << "_initialPlanRequestCompleted:" << (offered ? "offering" : "filling")
                                         << "parts downloaded before" << mission << fence << rally;
    }
    const auto fill = [offered](PlanElementController& part) {
        if (offered) {
            part.offerPlanFromManagerVehicle();
        } else {
            part.showPlanFromManagerVehicle();
        }
    };
    if (mission) {
        fill(_missionController);
    }
    if (fence) {
        fill(_geoFenceController);
    }
    if (rally) {
        fill(_rallyPointController);
    }
}

// ---- Download chain: geofence, mission, rally points

void PlanMasterController::loadFromVehicle()
{
    if (_offline) {
        qCWarning(PlanMasterControllerLog) << "loadFromVehicle called while offline";
        return;
    }
    if (refusedWhileLoading(tr("the plan was not downloaded from the vehicle."))) {
        return;
    }
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "loadFromVehicle called while syncInProgress";
        return;
    }

    // The vehicle's plan takes this one's place.
    _forgetOwnFile();
    _loadPasses = 0;
    _startLoadPass();
}

void PlanMasterController::_startLoadPass()
{
    _loadPasses++;
    _loadAgain = false;
    _loadFencePending = true;
    if (_geoFenceController.supported()) {
        qCDebug(PlanMasterControllerLog) << "loadFromVehicle start Geo Fence loadFromVehicle";
        _geoFenceController.loadFromVehicle();
        setDirty(false);
    } else {
        qCDebug(PlanMasterControllerLog) << "loadFromVehicle Geo Fence not supported skipping";
        _geoFenceController.removeAll();
        _loadGeoFenceComplete();
    }
}

void PlanMasterController::_loadGeoFenceComplete()
{
    _fenceAwaited = false;
    if (_flyView || !_loadFencePending) {
        return;
    }
    _loadFencePending = false;
    _loadRallyPending = true;
    qCDebug(PlanMasterControllerLog) << "_loadGeoFenceComplete start Mission loadFromVehicle";
    _missionController.loadFromVehicle();
    setDirty(false);
}

void PlanMasterController::_loadMissionComplete()
{
    _missionAwaited = false;
    if (_flyView || !_loadRallyPending) {
        return;
    }
    _loadRallyPending = false;
    _loadRallyActive = true;
    if (_rallyPointController.supported()) {
        qCDebug(PlanMasterControllerLog) << "_loadMissionComplete start Rally Points loadFromVehicle";
        _rallyPointController.loadFromVehicle();
        setDirty(false);
    } else {
        qCDebug(PlanMasterControllerLog) << "_loadMissionComplete Rally Points not supported skipping";
        _rallyPointController.removeAll();
        _loadRallyPointsComplete();
    }
}

void PlanMasterController::_loadRallyPointsComplete()
{
    _rallyAwaited = false;
    qCDebug(PlanMasterControllerLog) << "_loadRallyPointsComplete";
    if (!_loadRallyActive) {
        return;
    }
    _loadRallyActive = false;
    // Parts read from the sender the vehicle had before are not the vehicle's plan: the
    // plan is read again, whole, from the vehicle's sender now.
    if (_loadAgain && !_offline && _loadPasses < kMaxTransferPasses) {
        qCInfo(PlanMasterControllerLog) << "the vehicle's sender changed during the download: reading the plan again";
        _startLoadPass();
    }
    _loadAgain = false;
}

// ---- Upload chain: geofence, mission, rally points
//
// Each phase runs whatever the one before it gave. A part the vehicle took is marked
// clean by the part itself; a part it refused stays dirty (or is marked so again), and
// the user is told which ones, so a plan counts as on the vehicle only when every phase
// succeeded.

void PlanMasterController::sendToVehicle()
{
    if (_offline) {
        qCWarning(PlanMasterControllerLog) << "sendToVehicle called while offline";
        return;
    }
    if (refusedWhileLoading(tr("the plan was not sent to the vehicle."))) {
        return;
    }
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "sendToVehicle called while syncInProgress";
        return;
    }

    _sendFailures.clear();
    _sendCutByRemoval = false;
    _sendPasses = 0;
    _startSendPass(AllParts);
}

QString PlanMasterController::_partName(PlanPart part) const
{
    switch (part) {
    case FencePart:     return tr("geofence");
    case MissionPart:   return tr("mission");
    case RallyPart:     return tr("rally points");
    case AllParts:      break;
    }
    return QString();
}

// One pass of the upload chain over the parts given; the parts left out pass as sent.
void PlanMasterController::_startSendPass(int parts)
{
    _sendPasses++;
    _sendPassParts = parts;
    _sendAgainParts = 0;
    _sendFencePending = true;
    if (!(parts & FencePart)) {
        _sendGeoFenceComplete(false);
    } else if (_geoFenceController.supported()) {
        qCDebug(PlanMasterControllerLog) << "sendToVehicle start Geo Fence sendToVehicle";
        _geoFenceController.sendToVehicle();
        // A part that refuses to start its upload (it said why) ends its phase as failed,
        // or the chain would wait for a completion that never comes.
        if (_sendFencePending && !_geoFenceController.syncInProgress()) {
            _sendGeoFenceComplete(true);
        }
    } else {
        qCDebug(PlanMasterControllerLog) << "sendToVehicle Geo Fence not supported skipping";
        _sendGeoFenceComplete(false);
    }
}

void PlanMasterController::_sendGeoFenceComplete(bool error)
{
    if (!_sendFencePending || _geoFenceController.syncInProgress()) {
        return;
    }
    if (error) {
        _sendFailures << tr("geofence");
    }
    if (_sendEndsWithTheVehicle({ tr("mission"), tr("rally points") })) {
        return;
    }
    _sendFencePending = false;
    _sendRallyPending = true;
    if (!(_sendPassParts & MissionPart)) {
        _sendMissionComplete(false);
        return;
    }
    qCDebug(PlanMasterControllerLog) << "_sendGeoFenceComplete start Mission sendToVehicle";
    _missionController.sendToVehicle();
    if (_sendRallyPending && !_missionController.syncInProgress()) {
        _sendMissionComplete(true);
    }
}

void PlanMasterController::_sendMissionComplete(bool error)
{
    if (!_sendRallyPending || _missionController.syncInProgress()) {
        return;
    }
    _sendRallyPending = false;
    if (error) {
        _sendFailures << tr("mission");
    } else {
        // The vehicle holds this plan's mission now.
        _withdrawPlanNotices();
    }
    if (_sendEndsWithTheVehicle({ tr("rally points") })) {
        return;
    }
    _sendRallyActive = true;
    if (!(_sendPassParts & RallyPart)) {
        _sendRallyPointsComplete(false);
    } else if (_rallyPointController.supported()) {
        qCDebug(PlanMasterControllerLog) << "_sendMissionComplete start Rally Points sendToVehicle";
        _rallyPointController.sendToVehicle();
        if (_sendRallyActive && !_rallyPointController.syncInProgress()) {
            _sendRallyPointsComplete(true);
        }
    } else {
        qCDebug(PlanMasterControllerLog) << "_sendMissionComplete Rally Points not support skipping";
        _sendRallyPointsComplete(false);
    }
}

void PlanMasterController::_sendRallyPointsComplete(bool error)
{
    qCDebug(PlanMasterControllerLog) << "_sendRallyPointsComplete";
    if (_sendRallyActive) {
        _sendRallyActive = false;
        if (error) {
            _sendFailures << tr("rally points");
        }
        // The parts that went to the sender the vehicle had before go again, to the
        // vehicle's sender now, as the next phase of the same upload.
        if (_sendAgainParts && !_sendCutByRemoval && !_offline && _sendPasses < kMaxTransferPasses) {
            qCInfo(PlanMasterControllerLog) << "the vehicle's sender changed during the upload: sending again" << _sendAgainParts;
            _startSendPass(_sendAgainParts);
            return;
        }
        // After the parts' own handling of their managers' completion, which may mark
        // them clean.
        QTimer::singleShot(0, this, &PlanMasterController::_finishSend);
    } else if (_deleteWhenSendCompleted) {
        deleteLater();
    }
}

void PlanMasterController::_managerTransferError(int errorCode)
{
    if (errorCode != PlanManager::ErrVehicleRemoved) {
        return;
    }
    // The managers of the vehicle that goes each end what they had under way: what the
    // operator asked of this plan is told once, here, with what became of it.
    // The download chain stops where it is; what the editor holds stays.
    if (!_flyView && (_loadFencePending || _loadRallyPending || _loadRallyActive)) {
        QStringList notRead;
        if (_loadFencePending) {
            notRead << tr("geofence");
        }
        if (_loadFencePending || _loadRallyPending) {
            notRead << tr("mission");
        }
        notRead << tr("rally points");
        showPlanMessage(tr("The plan was not completely downloaded from the vehicle: the vehicle was removed during the download "
                           "(%1 not downloaded). The editor keeps what it held of them.").arg(notRead.join(tr(", "))));
    }
    _loadFencePending = false;
    _loadRallyPending = false;
    _loadRallyActive = false;
    _loadAgain = false;
    if (_clearPending) {
        _clearPending = false;
        showPlanMessage(tr("The vehicle's plan may not be cleared: the vehicle was removed before it confirmed the clearing."));
    }
    if (_sendFencePending || _sendRallyPending || _sendRallyActive) {
        _sendCutByRemoval = true;
    }
}

void PlanMasterController::_removeAllFromVehicleComplete()
{
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle()) {
        _clearPending = false;
        return;
    }
    if (!_managerVehicle->missionManager()->inProgress() && !_managerVehicle->geoFenceManager()->planManager()->inProgress()
        && !_managerVehicle->rallyPointManager()->planManager()->inProgress()) {
        _clearPending = false;
    }
}

void PlanMasterController::_managerSenderChanged(LinkInterface* link)
{
    if (!_managerVehicle || link != _managerVehicle->priorityLink()) {
        return;
    }
    // The part under way starts again with the new sender by itself (its plan manager);
    // the parts done before it were with the sender before.
    int done = 0;
    if (_sendRallyPending) {
        done = FencePart;
    } else if (_sendRallyActive) {
        done = FencePart | MissionPart;
    }
    done &= _sendPassParts;
    if (done) {
        qCInfo(PlanMasterControllerLog) << "the vehicle's sender changed during the upload; parts to send again" << done;
        _sendAgainParts |= done;
        // What they did with the sender before says nothing of the vehicle.
        for (PlanPart part : { FencePart, MissionPart }) {
            if (done & part) {
                _sendFailures.removeAll(_partName(part));
            }
        }
    }
    if (_loadRallyPending || _loadRallyActive) {
        _loadAgain = true;
    }
}

void PlanMasterController::_managerHeardAgainFromOwn()
{
    if (!_managerVehicle || _offline) {
        return;
    }
    qCInfo(PlanMasterControllerLog) << "the vehicle is heard from its own sender again: its plan is read again";
    // Met while another sender stood for it: the planned home was that sender's position.
    _missionController.followManagerVehicleAgain();
    // The connect sequence's reads went to the vehicle's own sender, silent then: the plan
    // shown is not what the vehicle holds. An edited plan stays as it is.
    _readAgainWhenIdle = true;
    _readVehiclePlanAgainWhenIdle();
}

void PlanMasterController::_readVehiclePlanAgainWhenIdle()
{
    if (!_readAgainWhenIdle || _offline || syncInProgress() || (_managerVehicle && !_managerVehicle->initialPlanRequestComplete())) {
        return;
    }
    _readAgainWhenIdle = false;
    if (!unsavedWork() && !_loadingFile) {
        loadFromVehicle();
    }
}

bool PlanMasterController::_sendEndsWithTheVehicle(const QStringList& notSent)
{
    if (!_sendCutByRemoval) {
        return false;
    }
    _sendFailures << notSent;
    _sendFencePending = false;
    _sendRallyPending = false;
    _sendRallyActive = true;
    _sendRallyPointsComplete(false);
    return true;
}

void PlanMasterController::_finishSend()
{
    const bool cut = _sendCutByRemoval;
    _sendCutByRemoval = false;
    if (!_sendFailures.isEmpty()) {
        const QStringList failures = _sendFailures;
        _sendFailures.clear();
        _markingUnsentParts = true;
        if (failures.contains(tr("geofence"))) {
            _geoFenceController.setDirty(true);
        }
        if (failures.contains(tr("mission"))) {
            _missionController.setDirty(true);
        }
        if (failures.contains(tr("rally points"))) {
            _rallyPointController.setDirty(true);
        }
        _markingUnsentParts = false;
        qCWarning(PlanMasterControllerLog) << "sendToVehicle failed phases" << failures;
        if (cut) {
            showPlanMessage(tr("The plan was not completely sent to the vehicle: the vehicle was removed during the upload "
                               "(%1 not sent). The plan stays in the editor.").arg(failures.join(tr(", "))));
        } else {
            showPlanMessage(tr("The plan was not completely sent to the vehicle: the %1 upload failed.").arg(failures.join(tr(", "))));
        }
    }
    if (_deleteWhenSendCompleted) {
        deleteLater();
    }
}

// ---- Clearing

void PlanMasterController::removeAll()
{
    if (refusedWhileLoading(tr("the plan was not cleared."))) {
        return;
    }
    _missionController.removeAll();
    _geoFenceController.removeAll();
    _rallyPointController.removeAll();
    _forgetOwnFile();
    if (_offline) {
        _missionController.setDirty(false);
        _geoFenceController.setDirty(false);
        _rallyPointController.setDirty(false);
    }
    // The emptied plan is no longer the file's: a save must not write it over that file.
    // Online the plan stays dirty, as it differs from what the vehicle holds.
    if (_offline || !_currentPlanFile.isEmpty()) {
        _currentPlanFile.clear();
        emit currentPlanFileChanged();
    }
}

void PlanMasterController::removeAllFromVehicle()
{
    if (_offline) {
        qWarning() << "PlanMasterController::removeAllFromVehicle called while offline";
        return;
    }
    if (refusedWhileLoading(tr("the vehicle's plan was not cleared."))) {
        return;
    }
    _clearPending = true;
    _missionController.removeAllFromVehicle();
    if (_geoFenceController.supported()) {
        _geoFenceController.removeAllFromVehicle();
    }
    if (_rallyPointController.supported()) {
        _rallyPointController.removeAllFromVehicle();
    }
    _removeAllFromVehicleComplete();
    setDirty(false);
}

// ---- Sending a plan file to a given vehicle

PlanMasterController* PlanMasterController::sendPlanToVehicle(Vehicle* vehicle, const QString& filename)
{
    auto* controller = new PlanMasterController();
    // The send lives no longer than its vehicle: its parts keep the vehicle to label and
    // predict the plan, and a vehicle that goes mid-send (or before the last completion
    // comes round the event loop) leaves nothing to finish.
    if (vehicle) {
        connect(vehicle, &QObject::destroyed, controller, [controller]() { delete controller; });
    }
    controller->startStaticActiveVehicle(vehicle, true);
    if (!controller->loadFromFile(filename)) {
        // The load told the user why; an empty or partial plan must not replace the
        // vehicle's.
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: not sent, the file did not load" << filename;
        controller->deleteLater();
        return controller;
    }
    controller->sendToVehicle();
    if (!controller->_sendFencePending && !controller->_sendRallyPending && !controller->_sendRallyActive) {
        // Refused (offline, or a transfer runs): nothing will end the send.
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: the send was refused" << filename;
        controller->deleteLater();
    }
    return controller;
}

// ---- Dubins path

void PlanMasterController::uploadDubinsPath()
{
    // The document as the last prediction left it, possibly empty; the client reports
    // what becomes of it.
    _dubinsPathPredictorClient.sendPostRequest(_managerVehicle, _missionController.dubinsPathData());
}

// ---- Plan files

QStringList PlanMasterController::loadNameFilters() const
{
    return { tr("Supported types (*.%1 *.%2 *.%3 *.%4)").arg(fileExtension(), QStringLiteral("mission"), QStringLiteral("waypoints"), QStringLiteral("txt")),
             tr("All Files (*.*)") };
}

QStringList PlanMasterController::saveNameFilters() const
{
    return { tr("Plan Files (*.%1)").arg(fileExtension()), tr("All Files (*.*)") };
}

QStringList PlanMasterController::importNameFilters() const
{
    return { tr("Supported types (*.%1 *.%2 *.%3 *.%4 *.%5)")
                 .arg(fileExtension(), QStringLiteral("gpx"), QStringLiteral("waypoints"), QStringLiteral("txt"), QStringLiteral("mission")),
             tr("Plan Files (*.%1)").arg(fileExtension()),
             tr("GPX Files (*.gpx)"),
             tr("Waypoint Lists (*.waypoints *.txt)"),
             tr("Mission Files (*.mission)"),
             tr("All Files (*.*)") };
}

bool PlanMasterController::fileTypeSupported(const QString& filename) const
{
    // As the load chooses its reader: by the suffix of the file name part.
    const QString name = FileUtils::fileName(filename);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    if (maxFileBytes(suffix) > 0) {
        return true;
    }
    _tellUnsupported(suffix);
    return false;
}

bool PlanMasterController::fileUrlTypeSupported(const QUrl& url) const
{
    return fileTypeSupported(FileUtils::toLocalFile(url));
}

void PlanMasterController::_tellUnsupported(const QString& suffix)
{
    qCWarning(PlanMasterControllerLog) << "Unsupported file type:" << suffix;
    showPlanMessage(tr("Unsupported file type (%1)").arg(suffix));
}

void PlanMasterController::_setCurrentPlanFile(const QString& path)
{
    _currentPlanFile = path;
    emit currentPlanFileChanged();
}

QJsonObject PlanMasterController::_planJsonWithoutUuid()
{
    QJsonObject planJson;
    OrvCorePlugin* plugin = corePlugin();
    if (plugin) {
        plugin->preSaveToJson(this, planJson);
    }
    JsonHelper::saveOrvJsonFileHeader(planJson, QString::fromLatin1(kPlanFileType), kPlanFileVersion);

    QJsonObject missionJson;
    if (plugin) {
        plugin->preSaveToMissionJson(this, missionJson);
    }
    _missionController.save(missionJson);
    if (plugin) {
        plugin->postSaveToMissionJson(this, missionJson);
    }
    QJsonObject fenceJson;
    _geoFenceController.save(fenceJson);
    QJsonObject rallyJson;
    _rallyPointController.save(rallyJson);

    planJson[QLatin1String(kJsonMissionObjectKey)] = missionJson;
    planJson[QLatin1String(kJsonGeoFenceObjectKey)] = fenceJson;
    planJson[QLatin1String(kJsonRallyPointsObjectKey)] = rallyJson;
    if (plugin) {
        plugin->postSaveToJson(this, planJson);
    }

    return planJson;
}

namespace {

QString planDigest(const QByteArray& textWithoutUuid)
{
    return QString::fromLatin1(QCryptographicHash::hash(textWithoutUuid, QCryptographicHash::Sha1).toHex());
}

} // namespace

QJsonDocument PlanMasterController::saveToJson()
{
    // The digest of the file's text without it.
    QJsonObject planJson = _planJsonWithoutUuid();
    planJson[QLatin1String(kJsonUuidKey)] = planDigest(QJsonDocument(planJson).toJson());
    return QJsonDocument(planJson);
}

QByteArray PlanMasterController::_planFileText()
{
    return _planFileText(_planJsonWithoutUuid());
}

QByteArray PlanMasterController::_planFileText(const QJsonObject& planWithoutUuid)
{
    // The writer lists members in key order, and "UUID" sorts before every other key
    // of the plan: the file is the text without it with its line put first, which
    // spares printing the whole plan a second time.
    const QByteArray text = QJsonDocument(planWithoutUuid).toJson();
    const QByteArray uuidLine = QByteArrayLiteral("    \"") + kJsonUuidKey + QByteArrayLiteral("\": \"") + planDigest(text).toLatin1()
                                + QByteArrayLiteral("\",\n");
    return QByteArray(text).insert(2, uuidLine);
}

QString PlanMasterController::_savePath(const QString& filename, bool justFileName) const
{
    if (filename.isEmpty()) {
        return QString();
    }
    QString planFilename = filename;
    if (justFileName) {
        // Only the name: a name from the user interface must not lead out of the folder.
        const QString name = QFileInfo(filename).fileName();
        if (name.isEmpty()) {
            return QString();
        }
        AppSettings* settings = appSettings();
        const QString folder = settings ? settings->missionSavePath() : QString();
        planFilename = folder.isEmpty() ? name : QDir(folder).filePath(name);
    }
    if (!FileUtils::fileName(planFilename).contains(QLatin1Char('.'))) {
        planFilename += QStringLiteral(".%1").arg(fileExtension());
    }
    return planFilename;
}

namespace {

// The one name of a file however it is written (relative, with "." or "..", through a
// link).
QString samePathKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString PlanMasterController::replaceQuestion(const QString& filename, bool justFileName) const
{
    const QString planFilename = _savePath(filename, justFileName);
    const QFileInfo target(planFilename);
    if (planFilename.isEmpty() || !target.exists()) {
        return QString();
    }
    if (!_ownFile.isEmpty() && samePathKey(planFilename) == samePathKey(_ownFile)) {
        return QString();
    }
    return tr("%1 already exists in %2. Replace it with this plan?")
        .arg(target.fileName(), QDir::toNativeSeparators(target.absolutePath()));
}

QString PlanMasterController::saveToFileAsked(const QString& filename, bool replaceAgreed, bool justFileName)
{
    if (!replaceAgreed && !replaceQuestion(filename, justFileName).isEmpty()) {
        qCDebug(PlanMasterControllerLog) << "saveToFileAsked" << "Not replacing unasked" << _savePath(filename, justFileName);
        return QString();
    }
    return saveToFile(filename, justFileName);
}

QString PlanMasterController::saveToFile(const QString& filename, bool justFileName)
{
    const QString planFilename = _savePath(filename, justFileName);
    if (planFilename.isEmpty()) {
        return QString();
    }
    qCDebug(PlanMasterControllerLog) << "saveToFile" << "Saving mission to " << planFilename;

    // The old file stays whole until the new one is completely written.
    QSaveFile file(planFilename);
    // Unbuffered: the one write reaches the file at once, so a short one shows in its count.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        showPlanMessage(tr("Plan save error %1 : %2").arg(filename, file.errorString()));
        _setCurrentPlanFile(QString());
        qCDebug(PlanMasterControllerLog) << "saveToFile" << "Error opening " << planFilename;
        return QString();
    }

    const QJsonObject written = _planJsonWithoutUuid();
    const QByteArray bytes = _planFileText(written);
    // A short write (a full disk, a file size limit) reports no error of its own: only
    // the whole text may replace the old file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(PlanMasterControllerLog) << "saveToFile" << "Error saving json" << file.errorString();
        file.cancelWriting();
        return QString();
    }

    // Online, dirty means that the plan differs from the vehicle: a file does not change that.
    if (_offline) {
        setDirty(false);
    }
    _ownFile = samePathKey(planFilename);
    _asOpened = false;
    _asWritten = written;
    _updateUnsavedWork();
    if (_currentPlanFile != planFilename) {
        _setCurrentPlanFile(planFilename);
    }
    return planFilename;
}

void PlanMasterController::saveToCurrent()
{
    if (!_currentPlanFile.isEmpty()) {
        saveToFile(_currentPlanFile, false);
    }
}

bool PlanMasterController::_checkPlanJson(QJsonObject& json, QString& errorString)
{
    OrvCorePlugin* plugin = corePlugin();
    if (plugin) {
        plugin->preLoadFromJson(this, json);
    }

    int version = 0;
    if (!JsonHelper::validateExternalOrvJsonFile(json, QString::fromLatin1(kPlanFileType), kPlanFileVersion, kPlanFileVersion, version, errorString)) {
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error validating keys";
        return false;
    }
    const QList<JsonHelper::KeyValidateInfo> rgKeyInfo = {
        { kJsonMissionObjectKey, QJsonValue::Object, true },
        { kJsonGeoFenceObjectKey, QJsonValue::Object, true },
        { kJsonRallyPointsObjectKey, QJsonValue::Object, true },
    };
    if (!JsonHelper::validateKeys(json, rgKeyInfo, errorString)) {
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error validating keys";
        return false;
    }

    // The sections go in together or not at all: the geofence and the rally points are
    // read into parts of their own first, so that a failing one leaves the plan whole;
    // the mission reader replaces the mission only when it read all of it.
    GeoFenceController fence(this);
    RallyPointController rally(this);
    return fence.load(json[QLatin1String(kJsonGeoFenceObjectKey)].toObject(), errorString)
           && rally.load(json[QLatin1String(kJsonRallyPointsObjectKey)].toObject(), errorString);
}

bool PlanMasterController::_loadPlanSections(QJsonObject& json, QString& errorString)
{
    if (!_geoFenceController.load(json[QLatin1String(kJsonGeoFenceObjectKey)].toObject(), errorString)
        || !_rallyPointController.load(json[QLatin1String(kJsonRallyPointsObjectKey)].toObject(), errorString)) {
        return false;
    }
    if (OrvCorePlugin* plugin = corePlugin()) {
        plugin->postLoadFromJson(this, json);
    }
    return true;
}

qint64 PlanMasterController::maxFileBytes(const QString& suffix)
{
    if (suffix == fileExtension()) {
        return kMaxPlanFileBytes;
    }
    if (suffix == QLatin1String("mission")) {
        return kMaxMissionFileBytes;
    }
    if (suffix == QLatin1String("waypoints") || suffix == QLatin1String("txt")) {
        return kMaxWaypointFileBytes;
    }
    if (suffix == QLatin1String("gpx")) {
        return kMaxGpxFileBytes;
    }
    return 0;
}

struct PlanMasterController::FileRead {
    QString filename;
    QString name;               // the file name part
    QString suffix;
    QString failure;            // set: the load fails with this text in the error template
    bool unsupported = false;
    QJsonDocument plan;         // a plan or mission file, parsed
    QByteArray text;            // a waypoint list, read
    MissionController::GpxRead gpx;
};

PlanMasterController::FileRead PlanMasterController::_readFile(const QString& filename, int gpxMaxPoints)
{
    FileRead read;
    read.filename = filename;
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        read.failure = file.errorString() + QLatin1Char(' ') + filename;
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error opening file";
        return read;
    }

    read.name = FileUtils::fileName(filename);
    const int dot = read.name.lastIndexOf(QLatin1Char('.'));
    read.suffix = dot < 0 ? QString() : read.name.mid(dot + 1);

    // A file larger than any of its kind is refused before it is read.
    const qint64 maxBytes = maxFileBytes(read.suffix);
    if (maxBytes > 0 && file.size() > maxBytes) {
        read.failure = tr("The file is %1 bytes; a .%2 file of more than %3 MiB (%4 bytes) is not read.")
                           .arg(file.size()).arg(read.suffix).arg(maxBytes / (1024 * 1024)).arg(maxBytes);
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error file too large";
        return read;
    }

    if (read.suffix == fileExtension()) {
        if (!JsonHelper::isJsonFile(file.readAll(), read.plan, read.failure)) {
            qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error is not a json file";
        }
    } else if (read.suffix == QLatin1String("gpx")) {
        read.gpx = MissionController::readGpx(file, gpxMaxPoints);
    } else if (read.suffix == QLatin1String("mission")) {
        MissionController::readJsonMission(file.readAll(), read.plan, read.failure);
    } else if (read.suffix == QLatin1String("waypoints") || read.suffix == QLatin1String("txt")) {
        read.text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            read.failure = tr("Mission: %1 %2").arg(file.errorString(), filename);
        }
    } else {
        read.unsupported = true;
    }
    return read;
}

void PlanMasterController::_applyFileRead(const FileRead& read, bool sliced, const std::function<void(bool)>& done)
{
    const QString filename = read.filename;
    const auto showLoadError = [filename](const QString& error) {
        showPlanMessage(tr("Error loading Plan file (%1). %2").arg(filename, error));
    };
    if (!read.failure.isEmpty()) {
        // Nothing was changed: the plan and its file stay as they were.
        showLoadError(read.failure);
        done(false);
        return;
    }
    if (read.unsupported) {
        _tellUnsupported(read.suffix);
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error unspported file type";
        done(false);
        return;
    }

    MissionController::FileLoad load;
    QJsonObject plan;
    const bool isPlan = read.suffix == fileExtension();
    if (isPlan) {
        plan = read.plan.object();
        QString errorString;
        if (!_checkPlanJson(plan, errorString)) {
            showLoadError(errorString);
            done(false);
            return;
        }
        load = _missionController.sectionLoad(plan[QLatin1String(kJsonMissionObjectKey)].toObject());
    } else if (read.suffix == QLatin1String("gpx")) {
        load = _missionController.gpxLoad(read.gpx);
    } else if (read.suffix == QLatin1String("mission")) {
        load = _missionController.documentLoad(read.plan);
    } else {
        load = _missionController.textLoad(read.text);
    }

    // Once the mission is in place: the plan's other sections, then the plan's file.
    const QString name = read.name;
    auto loaded = [this, isPlan, plan, filename, name, showLoadError, done](bool success, QString errorString) mutable {
        if (success && isPlan) {
            success = _loadPlanSections(plan, errorString);
        }
        if (!success) {
            if (!errorString.isEmpty()) {
                showLoadError(errorString);
            }
            // The readers leave the plan as it was on failure: so do its file and its dirty
            // state, or the next save would go elsewhere and the operator's edits would look
            // saved (or a plan in step with the vehicle would look changed).
            done(false);
            return;
        }
        const QString folder = filename.startsWith(QLatin1String("content://")) && appSettings()
                ? appSettings()->missionSavePath()
                : QFileInfo(filename).path();
        // A plan file's plan is that file's; a plan built from a file of another kind has
        // no plan file yet (one of the name it is to be saved under may hold another plan).
        _ownFile = isPlan ? samePathKey(filename) : QString();
        _setCurrentPlanFile(QStringLiteral("%1/%2.%3").arg(folder, QFileInfo(name).completeBaseName(), fileExtension()));
        if (!_offline) {
            // A plan from a file differs from the vehicle's.
            setDirty(true);
        }
        // Until an edit it is what the file holds.
        _asOpened = isPlan;
        _asWritten = QJsonObject();
        _updateUnsavedWork();
        done(true);
    };
    if (sliced) {
        _missionController.startLoad(load, loaded);
    } else {
        QString errorString;
        const bool success = _missionController.loadNow(load, errorString);
        loaded(success, errorString);
    }
}

bool PlanMasterController::loadFromFile(const QString& filename)
{
    qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Loading " << filename;
    if (filename.isEmpty()) {
        qCDebug(PlanMasterControllerLog) << "loadFromFile" << "Error filename empty";
        return false;
    }
    if (_loadingFile) {
        showPlanMessage(tr("A plan file is still loading: %1 was not opened.").arg(filename));
        return false;
    }
    bool success = false;
    _applyFileRead(_readFile(filename, _missionController.gpxMaxPoints()), false, [&success](bool loaded) { success = loaded; });
    return success;
}

void PlanMasterController::openFile(const QString& filename)
{
    qCDebug(PlanMasterControllerLog) << "openFile" << "Loading " << filename;
    if (_loadingFile) {
        showPlanMessage(tr("A plan file is still loading: %1 was not opened.").arg(filename));
        emit fileOpened(false);
        return;
    }
    if (filename.isEmpty()) {
        emit fileOpened(false);
        return;
    }
    _loadingFile = true;
    _loadingFileName = filename;
    _loadingVehicleTypes = _controllerVehicleTypes();
    emit loadingFileChanged();
    // The worker touches nothing of the plan: it reads the file into a value of its own.
    // The items are then built here a slice at a time, the plan in hand kept until the
    // file's is complete.
    const quint64 ticket = _fileReadTicket.next();
    readOffThread(
        this, [filename, gpxMaxPoints = _missionController.gpxMaxPoints()]() { return _readFile(filename, gpxMaxPoints); },
        [this, ticket](const FileRead& read) {
            if (!_fileReadTicket.isCurrent(ticket)) {
                return;
            }
            _applyFileRead(read, true, [this, ticket](bool success) {
                if (_fileReadTicket.isCurrent(ticket)) {
                    _endFileLoad(success);
                }
            });
        });
}

QPair<int, int> PlanMasterController::_controllerVehicleTypes() const
{
    return _controllerVehicle ? qMakePair(static_cast<int>(_controllerVehicle->firmwareType()), static_cast<int>(_controllerVehicle->vehicleType()))
                              : qMakePair(0, 0);
}

void PlanMasterController::_controllerVehicleTypeChanged()
{
    if (!_loadingFile) {
        return;
    }
    // The load's own change of vehicle, for a file planned for another, is part of it.
    if (_missionController.applyingLoadSettings()) {
        _loadingVehicleTypes = _controllerVehicleTypes();
    } else if (_controllerVehicleTypes() != _loadingVehicleTypes) {
        _stopFileLoad(tr("the vehicle type changed while it loaded."));
    }
}

void PlanMasterController::_endFileLoad(bool success)
{
    _fileReadTicket.supersede();
    _loadingFile = false;
    _loadingFileName.clear();
    emit loadingFileChanged();
    emit fileOpened(success);
}

void PlanMasterController::_stopFileLoad(const QString& why)
{
    if (!_loadingFile) {
        return;
    }
    _missionController.cancelLoad();
    showPlanMessage(tr("%1 was not opened: %2").arg(_loadingFileName, why));
    _endFileLoad(false);
}

bool PlanMasterController::refusedWhileLoading(const QString& what)
{
    if (!_loadingFile) {
        return false;
    }
    showPlanMessage(tr("A plan file is still loading: %1").arg(what));
    return true;
}

void PlanMasterController::openFileUrl(const QUrl& url)
{
    openFile(FileUtils::toLocalFile(url));
}

bool PlanMasterController::importFromFile(const QUrl& url)
{
    const QString path = FileUtils::toLocalFile(url);
    qCDebug(PlanMasterControllerLog) << "importFromFile" << "Importing Url" << url << "converted local file" << path;
    return loadFromFile(path);
}

void PlanMasterController::saveToKml(const QString& filename)
{
    if (filename.isEmpty()) {
        return;
    }
    QString kmlFilename = filename;
    if (!FileUtils::fileName(kmlFilename).contains(QLatin1Char('.'))) {
        kmlFilename += QStringLiteral(".%1").arg(kmlFileExtension());
    }

    QSaveFile file(kmlFilename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        showPlanMessage(tr("KML save error %1 : %2").arg(filename, file.errorString()));
        return;
    }
    KMLPlanDomDocument planKML;
    _missionController.addMissionToKML(planKML);
    const QByteArray bytes = planKML.toString(1).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        showPlanMessage(tr("KML save error %1 : %2").arg(filename, file.errorString()));
    }
}

// ---- Plan creators

void PlanMasterController::_updatePlanCreatorsList()
{
    if (_flyView) {
        return;
    }
    if (!_planCreators) {
        _planCreators = new QmlObjectListModel(this);
        _planCreators->append(new BlankPlanCreator(this, this));
        _planCreators->append(new SurveyPlanCreator(this, this));
        _planCreators->append(new CorridorScanPlanCreator(this, this));
        emit planCreatorsChanged(_planCreators);
    }
    // The structure scan is no pattern for a fixed-wing aircraft: the templates are those
    // of the vehicle the plan goes to, the connected one when there is one, whatever the
    // plan in hand was made for. A creator taken off the list stays a child of the
    // controller.
    Vehicle* vehicle = _managerVehicle ? _managerVehicle : _controllerVehicle;
    const bool fixedWing = vehicle && vehicle->fixedWing();
    if (fixedWing && _planCreators->count() == 4) {
        _planCreators->removeAt(3);
    } else if (!fixedWing && _planCreators->count() != 4) {
        _planCreators->append(new StructureScanPlanCreator(this, this));
    }
}

/*
 * Keeps one region of interest, _roi, and passes it to the providers that a subclass creates. The
 * region comes from the map view through setROI, or from _requestData, which picks the mission
 * area, the active vehicle or the station's position. A second path runs from the position timer
 * through checkBreaches, which looks up zones in a lazily rebuilt index and signals the
 * differences from the previous step. Timers gather bursts of changes into single updates. The
 * constructor prepares the timers; setToolbox must follow, as it creates the providers and
 * connects the settings that start and stop the work.
 */
#include "AirspaceManager.h"

#include "AirspaceAdvisoryProvider.h"
#include "AirspaceFlightPlanProvider.h"
#include "AirspaceRestriction.h"
#include "AirspaceRestrictionProvider.h"
#include "AirspaceRulesetsProvider.h"
#include "AirspaceVehicleManager.h"
#include "AirspaceWeatherInfoProvider.h"
#include "AppSettings.h"
#include "FactEnvironment.h"
#include "GPS/OrvPositionManager.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceSettings.h"
#include "Vehicle.h"

#include <QQmlEngine>
#include <cmath>

ORV_LOGGING_CATEGORY(AirspaceManagementLog, "AirspaceManagementLog")

namespace {

// Half the side of the box requested around a point, in degrees.
constexpr double kBoxHalfDegrees = 0.03;

OrvGeoBoundingCube boxAround(const QGeoCoordinate& centre)
{
    return OrvGeoBoundingCube(QGeoCoordinate(centre.latitude() + kBoxHalfDegrees, centre.longitude() - kBoxHalfDegrees),
                              QGeoCoordinate(centre.latitude() - kBoxHalfDegrees, centre.longitude() + kBoxHalfDegrees));
}

// May return null, which the callers here check before they reach for a settings group.
SettingsManager* settingsManager()
{
    return FactEnvironment::instance()->settingsManager();
}

} // namespace

// Sets up the timers but starts none. The providers cannot be made here, because their factories
// are pure virtual and a call from this constructor would not reach the subclass; setToolbox makes
// them.
AirspaceManager::AirspaceManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    // Both single-shot timers are restarted by each new change, so they fire once the changes have
    // paused for 2 s (rule selection) or 1 s (map region).
    _ruleUpdateTimer.setInterval(2000);
    _ruleUpdateTimer.setSingleShot(true);
    _updateTimer.setInterval(1000);
    _updateTimer.setSingleShot(true);
    // The timeout of this timer is connected in _enabledChanged, together with the other triggers
    // for a request, and disconnected there again. The position timer stays connected and is just
    // started and stopped.
    _requestTimer.setInterval(30000);
    _requestTimer.setSingleShot(false);
    _positionTimer.setInterval(1000);
    _positionTimer.setSingleShot(false);
    connect(&_ruleUpdateTimer, &QTimer::timeout, this, &AirspaceManager::_updateRulesTimeout);
    connect(&_updateTimer, &QTimer::timeout, this, &AirspaceManager::_updateTimeout);
    connect(&_positionTimer, &QTimer::timeout, this, &AirspaceManager::_vehiclePositionTimeout);
    // A zero interval fires on the next pass of the event loop, after the code that is changing
    // the lists has returned.
    _geoAwarenessTimer.setInterval(0);
    _geoAwarenessTimer.setSingleShot(true);
    connect(&_geoAwarenessTimer, &QTimer::timeout, this, [] { notifyGeoAwarenessChanged(); });

    registerQmlTypes();
}

// Uncreatable types can be named in QML, for their enumerations and as property types, but an
// attempt to instantiate one fails with the reason text.
void AirspaceManager::registerQmlTypes()
{
    const char* uri = "Orvane.Airspace";
    const QString reason = QStringLiteral("Reference only");
    qmlRegisterUncreatableType<AirspaceAdvisoryProvider>(uri, 1, 0, "AirspaceAdvisoryProvider", reason);
    qmlRegisterUncreatableType<AirspaceFlightPlanProvider>(uri, 1, 0, "AirspaceFlightPlanProvider", reason);
    qmlRegisterUncreatableType<AirspaceManager>(uri, 1, 0, "AirspaceManager", reason);
    qmlRegisterUncreatableType<AirspaceRestrictionProvider>(uri, 1, 0, "AirspaceRestrictionProvider", reason);
    qmlRegisterUncreatableType<AirspaceRule>(uri, 1, 0, "AirspaceRule", reason);
    qmlRegisterUncreatableType<AirspaceRuleFeature>(uri, 1, 0, "AirspaceRuleFeature", reason);
    qmlRegisterUncreatableType<AirspaceRuleSet>(uri, 1, 0, "AirspaceRuleSet", reason);
    qmlRegisterUncreatableType<AirspaceRulesetsProvider>(uri, 1, 0, "AirspaceRulesetsProvider", reason);
    qmlRegisterUncreatableType<AirspaceWeatherInfoProvider>(uri, 1, 0, "AirspaceWeatherInfoProvider", reason);
    qmlRegisterUncreatableType<AirspaceFlightAuthorization>(uri, 1, 0, "AirspaceFlightAuthorization", reason);
    qmlRegisterUncreatableType<AirspaceFlightInfo>(uri, 1, 0, "AirspaceFlightInfo", reason);
}

AirspaceManager::~AirspaceManager()
{
    // Withdraws the registration only while it is still this object's, so that a manager
    // registered later is not removed by the end of an earlier one.
    if (airspaceServiceSource() == this) {
        setAirspaceServiceSource(nullptr);
    }
    // Cut before the providers go, so that a shape signal sent during their teardown cannot mark
    // the index for rebuilding.
    for (const QMetaObject::Connection& connection : qAsConst(_shapeConnections)) {
        disconnect(connection);
    }
    // The records in focus belong to the restriction provider.
    _clearFocusedInfo();
    // Each pointer is set to null right after its delete, so a handler that runs during a later
    // delete finds null and skips that provider.
    delete _advisoryProvider;
    _advisoryProvider = nullptr;
    delete _weatherProvider;
    _weatherProvider = nullptr;
    delete _rulesetsProvider;
    _rulesetsProvider = nullptr;
    delete _airspaceRestrictionProvider;
    _airspaceRestrictionProvider = nullptr;
    delete _flightPlanProvider;
    _flightPlanProvider = nullptr;
}

// Stores the pointers without connecting anything. The signals are connected when _enabledChanged
// switches the feature on, so services set while it is on are not followed until it has been
// switched off and on again.
void AirspaceManager::setServices(MultiVehicleManager* multiVehicleManager, OrvPositionManager* positionManager)
{
    _multiVehicleManager = multiVehicleManager;
    _positionManager = positionManager;
}

// The order matters: services first, then the providers, then the connections that need them, and
// last the enabled state, whose first request uses all of these.
void AirspaceManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    if (toolbox) {
        // Services given through setServices beforehand are kept; the toolbox fills in just what
        // is still null.
        if (!_multiVehicleManager) {
            _multiVehicleManager = toolbox->multiVehicleManager();
        }
        if (!_positionManager) {
            _positionManager = toolbox->positionManager();
        }
    }

    // A factory may return null for a part the service does not offer, which is why uses of these
    // pointers are guarded.
    _rulesetsProvider = _instantiateRulesetsProvider();
    _weatherProvider = _instatiateAirspaceWeatherInfoProvider();
    _advisoryProvider = _instatiateAirspaceAdvisoryProvider();
    _airspaceRestrictionProvider = _instantiateAirspaceRestrictionProvider();
    _flightPlanProvider = _instantiateAirspaceFlightPlanProvider();

    if (_rulesetsProvider) {
        connect(_rulesetsProvider, &AirspaceRulesetsProvider::selectedRuleSetsChanged, this, &AirspaceManager::_rulesChanged);
    }
    _watchRestrictionLists();
    SettingsManager* settings = settingsManager();
    if (settings && settings->appSettings()) {
        Fact* enable = settings->appSettings()->enableAirspaceManagement();
        connect(enable, &Fact::rawValueChanged, this, &AirspaceManager::_enabledChanged, Qt::UniqueConnection);
        // Whether the service's zones count for arming follows both switches.
        connect(enable, &Fact::rawValueChanged, this, [] { notifyGeoAwarenessChanged(); });
        if (settings->tarvexonAirspaceSettings()) {
            connect(settings->tarvexonAirspaceSettings()->enable(), &Fact::rawValueChanged, this,
                    [] { notifyGeoAwarenessChanged(); });
        }
        // A setting that is already on when the program starts sends no change signal, so the
        // handler is called directly.
        if (enable->rawValue().toBool()) {
            _enabledChanged(enable->rawValue());
        }
    }
    setAirspaceServiceSource(this);
}

void AirspaceManager::_watchRestrictionLists()
{
    if (!_airspaceRestrictionProvider) {
        return;
    }
    // The index hands out plain pointers to the records. Without the removal and reset signals it
    // would go on returning records that the provider has already dropped.
    for (QmlObjectListModel* list : { _airspaceRestrictionProvider->polygons(), _airspaceRestrictionProvider->circles() }) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &AirspaceManager::_restrictionsChanged);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &AirspaceManager::_restrictionsChanged);
        connect(list, &QAbstractItemModel::rowsMoved, this, &AirspaceManager::_restrictionsChanged);
        connect(list, &QAbstractItemModel::modelReset, this, &AirspaceManager::_restrictionsChanged);
        connect(list, &QAbstractItemModel::layoutChanged, this, &AirspaceManager::_restrictionsChanged);
        connect(list, &QAbstractItemModel::dataChanged, this, &AirspaceManager::_restrictionsChanged);
    }
}

void AirspaceManager::_restrictionsChanged()
{
    // Marks the index without rebuilding it: a reply that adds 200 zones costs one rebuild at the
    // next lookup, not 200.
    _indexDirty = true;
    // A reply adds its zones one by one: the vehicles hear of them once.
    _geoAwarenessTimer.start();
}

// The returned reference is to the member itself, so a later call may rebuild what it shows. Use
// it for the lookups at hand and do not keep its results across a change of the lists.
const AirspaceRestrictionIndex& AirspaceManager::_restrictionIndex()
{
    if (_indexDirty) {
        // Cleared before the work, so that a change reported during the rebuild sets it again and
        // is not lost.
        _indexDirty = false;
        // Records that stay in the lists would otherwise gain one more connection with each
        // rebuild and report a single reshape several times.
        for (const QMetaObject::Connection& connection : qAsConst(_shapeConnections)) {
            disconnect(connection);
        }
        _shapeConnections.clear();
        if (_airspaceRestrictionProvider) {
            _index.rebuild(_airspaceRestrictionProvider->polygons(), _airspaceRestrictionProvider->circles());
            // A reshaped record moves in the grid: built again at the next question.
            for (QmlObjectListModel* list : { _airspaceRestrictionProvider->polygons(), _airspaceRestrictionProvider->circles() }) {
                for (QObject* object : *list) {
                    if (auto* record = qobject_cast<AirspaceRestriction*>(object)) {
                        _shapeConnections << connect(record, &AirspaceRestriction::shapeChanged, this,
                                                     &AirspaceManager::_restrictionsChanged);
                    }
                }
            }
        } else {
            _index.clear();
        }
    }
    return _index;
}

// Asks for the same two switches that the breach check needs, so zones that are not being checked
// do not count for arming either.
bool AirspaceManager::hasZones() const
{
    if (!_airspaceRestrictionProvider || !_enableAirspaceManagement() || !_serviceEnabled()) {
        return false;
    }
    return _airspaceRestrictionProvider->polygons()->count() > 0 || _airspaceRestrictionProvider->circles()->count() > 0;
}

QStringList AirspaceManager::zonesForbiddingArmingAt(const QGeoCoordinate& coordinate)
{
    QStringList names;
    if (!hasZones() || !coordinate.isValid()) {
        return names;
    }
    // One zone may consist of several records with the same advisory ID. Three prohibited records
    // sharing an ID give one entry in the result.
    QSet<QString> seen;
    // Its own list: the breach check may be going through the shared one.
    std::vector<AirspaceRestriction*> hits;
    _restrictionIndex().recordsAt(coordinate, hits);
    for (AirspaceRestriction* record : hits) {
        // Only the prohibited level holds back arming; restricted zones and those that require
        // authorization do not. A zone without a name is listed by its ID, so that the reason
        // shown is not blank.
        if (record->restrictionLevel() == LEVEL_PROHIBITED && !seen.contains(record->advisoryID())) {
            seen.insert(record->advisoryID());
            names << (record->airspaceName().isEmpty() ? record->advisoryID() : record->airspaceName());
        }
    }
    return names;
}

bool AirspaceManager::_enableAirspaceManagement()
{
    SettingsManager* settings = settingsManager();
    return settings && settings->appSettings() && settings->appSettings()->enableAirspaceManagement()->rawValue().toBool();
}

// The service's own switch, separate from the application's. Turning it off does not stop the
// position timer; _vehiclePositionTimeout asks here on each tick and returns early.
bool AirspaceManager::_serviceEnabled()
{
    SettingsManager* settings = settingsManager();
    return settings && settings->tarvexonAirspaceSettings()
           && settings->tarvexonAirspaceSettings()->enable()->rawValue().toBool();
}

void AirspaceManager::setAirspaceVisible(bool set)
{
    _airspaceVisible = set;
    emit airspaceVisibleChanged();
}

// Called by the setting's signal and once directly from setToolbox, so it has to cope with the
// same value twice in a row.
void AirspaceManager::_enabledChanged(QVariant value)
{
    if (value.toBool()) {
        qCDebug(AirspaceManagementLog) << "Enabling AirspaceManager";
        // The request timer's connection is always added, so the list is empty exactly while the
        // feature is off. The check keeps a repeated "on" from connecting everything twice and
        // doubling the requests.
        if (_enabledConnections.isEmpty()) {
            _enabledConnections << connect(&_requestTimer, &QTimer::timeout, this, &AirspaceManager::_requestData);
            if (_flightPlanProvider) {
                _enabledConnections << connect(_flightPlanProvider, &AirspaceFlightPlanProvider::missionAreaChanged, this,
                                               &AirspaceManager::_requestData);
            }
            if (_multiVehicleManager) {
                _enabledConnections << connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
                                               &AirspaceManager::_onActiveVehicleChanged);
            }
            if (_positionManager) {
                _enabledConnections << connect(_positionManager, &OrvPositionManager::gcsPositionChanged, this,
                                               &AirspaceManager::_onGcsPositionChanged);
            }
        }
        _requestTimer.start();
        _positionTimer.start();
        // Requests at once; the timer alone would leave the map without data for the first 30
        // seconds.
        _requestData();
    } else {
        qCDebug(AirspaceManagementLog) << "Disabling AirspaceManager";
        _requestTimer.stop();
        _positionTimer.stop();
        if (_airspaceRestrictionProvider) {
            // The records in focus go with the provider's lists.
            _clearFocusedInfo();
            _airspaceRestrictionProvider->clearItems();
        }
        for (const QMetaObject::Connection& connection : qAsConst(_enabledConnections)) {
            disconnect(connection);
        }
        _enabledConnections.clear();
    }
}

// Chooses the region by priority: a valid mission area, then the active vehicle, then the
// station's position. With none of them valid, _roi stays as it was and nothing is requested.
void AirspaceManager::_requestData()
{
    // Still needed although the triggers are disconnected on disabling: the wait for a vehicle's
    // coordinate, set up below, is not among _enabledConnections and can call in later.
    if (!_enableAirspaceManagement()) {
        return;
    }
    if (_flightPlanProvider && _flightPlanProvider->missionArea() && _flightPlanProvider->missionArea()->isValid()) {
        qCDebug(AirspaceManagementLog) << "Requesting data around mission";
        const OrvGeoBoundingCube* area = _flightPlanProvider->missionArea();
        // Widens the mission area by 0.03 degrees on every side. Corners at 47.10, 8.00 and 47.00,
        // 8.20 become 47.13, 7.97 and 46.97, 8.23.
        _roi.pointNW = QGeoCoordinate(area->pointNW.latitude() + kBoxHalfDegrees, area->pointNW.longitude() - kBoxHalfDegrees);
        _roi.pointSE = QGeoCoordinate(area->pointSE.latitude() - kBoxHalfDegrees, area->pointSE.longitude() + kBoxHalfDegrees);
        _updateToROI(false);
        return;
    }
    if (_activeVehicle) {
        Vehicle* vehicle = _activeVehicle.data();
        if (vehicle->coordinate().isValid()) {
            // The disconnect succeeds only if the code below had been waiting for this vehicle's
            // first valid coordinate. Ending the wait keeps each later movement from causing a
            // request; the timer takes over.
            if (disconnect(vehicle, &Vehicle::coordinateChanged, this, &AirspaceManager::_requestData)) {
                qCDebug(AirspaceManagementLog) << "Coordinate is now valid!";
            }
            qCDebug(AirspaceManagementLog) << "Requesting data around vehicle";
            _roi = boxAround(vehicle->coordinate());
            _updateToROI(false);
            return;
        }
        qCDebug(AirspaceManagementLog) << "Waiting for valid coordinate...";
        // Unique, because this line is reached again on each request while the coordinate is
        // invalid. Control then goes on to the station's position, so there is data in the
        // meantime.
        connect(vehicle, &Vehicle::coordinateChanged, this, &AirspaceManager::_requestData, Qt::UniqueConnection);
    }
    if (_positionManager && _positionManager->gcsPosition().isValid()) {
        _roi = boxAround(_positionManager->gcsPosition());
        qCDebug(AirspaceManagementLog) << "Requesting data around GCS" << _roi.center();
        _updateToROI(false);
    } else {
        qCDebug(AirspaceManagementLog) << "No valid region of interest. Not requesting data.";
    }
}

// With reset the region goes to the providers at once, even if it is unchanged; without it,
// _setROI compares it and delays the update.
void AirspaceManager::setROI(const QGeoCoordinate& pointNW, const QGeoCoordinate& pointSE, bool planView, bool reset)
{
    if (planView && _flightPlanProvider && _flightPlanProvider->flightPermitStatus() != AirspaceFlightPlanProvider::PermitNone) {
        OrvGeoBoundingCube* area = _flightPlanProvider->missionArea();
        // An area without extent falls through to the corners of the map view.
        if (area && area->isValid() && area->area() > 0.0) {
            if (reset) {
                _roi.pointNW = area->pointNW;
                _roi.pointSE = area->pointSE;
                _updateToROI(true);
            } else {
                _setROI(*area);
            }
            return;
        }
    }
    if (reset) {
        _roi.pointNW = pointNW;
        _roi.pointSE = pointSE;
        _updateToROI(true);
    } else {
        _setROI(OrvGeoBoundingCube(pointNW, pointSE));
    }
}

// Panning the map restarts the timer with each new region: changes at 0, 0.4 and 0.9 s lead to one
// update at 1.9 s. _roi itself changes immediately, so it can be ahead of the providers during
// that time.
void AirspaceManager::_setROI(const OrvGeoBoundingCube& roi)
{
    if (roi.pointNW != _roi.pointNW || roi.pointSE != _roi.pointSE) {
        _roi.pointNW = roi.pointNW;
        _roi.pointSE = roi.pointSE;
        _updateTimer.start();
    }
}

void AirspaceManager::_updateTimeout()
{
    _updateToROI(false);
}

// The advisory provider is left out on purpose of the data flow: it gets the region from
// _updateRulesTimeout, after the selection of rule sets has changed and settled.
void AirspaceManager::_updateToROI(bool reset)
{
    if (_airspaceRestrictionProvider) {
        _airspaceRestrictionProvider->setROI(_roi, reset);
    }
    if (_rulesetsProvider) {
        _rulesetsProvider->setROI(_roi, reset);
    }
    if (_weatherProvider) {
        _weatherProvider->setROI(_roi, reset);
    }
}

void AirspaceManager::_rulesChanged()
{
    _ruleUpdateTimer.start();
}

// Uses the region as it is when the timer fires, not as it was when the selection changed.
void AirspaceManager::_updateRulesTimeout()
{
    if (_advisoryProvider) {
        _advisoryProvider->setROI(_roi, true);
    }
}

void AirspaceManager::_onGcsPositionChanged(QGeoCoordinate gcsPosition)
{
    if (!gcsPosition.isValid()) {
        return;
    }
    // The distance is measured from the last position that caused a request, so slow movement adds
    // up: at 400 and 800 m nothing happens, at 1200 m data is requested. The first valid position
    // always passes, as there is nothing to compare it with.
    if (_lastGcsPosition.isValid() && _lastGcsPosition.distanceTo(gcsPosition) <= 1000.0) {
        return;
    }
    _requestData();
    _lastGcsPosition = gcsPosition;
}

void AirspaceManager::_onActiveVehicleChanged(Vehicle* vehicle)
{
    _activeVehicle = vehicle;
    if (vehicle) {
        _requestData();
        // Has to be set before the call below, which reads it to decide whether the breaches are
        // cleared.
        _vehicleFlying = vehicle->flying();
        _clearBreachDataOnLandedVahicle();
    }
}

// Runs on each tick of the position timer: derives a predicted position from the last two, runs
// the breach check, then looks for a landing.
void AirspaceManager::_vehiclePositionTimeout()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle || !vehicle->coordinate().isValid() || !_serviceEnabled() || !_airspaceRestrictionProvider) {
        return;
    }
    const QGeoCoordinate current = vehicle->coordinate();
    // A single position gives no direction, so the first one is just stored and the check begins
    // on the next tick.
    if (!_lastVehiclePosition.isValid()) {
        _lastVehiclePosition = current;
        return;
    }
    const double speed = std::fabs(vehicle->groundSpeed()->rawValue().toDouble());
    // A standing vehicle gets no prediction, since position noise would be multiplied by eight. A
    // speed that is not a number fails the comparison and also counts as standing.
    const bool moving = speed > 0.1;
    QGeoCoordinate predicted = current;
    if (moving) {
        // Extends the last step eight times, about eight seconds ahead at one tick a second. A
        // latitude going from 47.0000 to 47.0001 is predicted at 47.0009.
        predicted = QGeoCoordinate(current.latitude() + 8.0 * (current.latitude() - _lastVehiclePosition.latitude()),
                                   current.longitude() + 8.0 * (current.longitude() - _lastVehiclePosition.longitude()));
    }
    _lastVehiclePosition = current;

    checkBreaches(current, predicted, moving);

    if (vehicle->flying() != _vehicleFlying) {
        _vehicleFlying = vehicle->flying();
        _clearBreachDataOnLandedVahicle();
    }
}

void AirspaceManager::checkBreaches(const QGeoCoordinate& current, const QGeoCoordinate& predicted, bool moving)
{
    if (!_airspaceRestrictionProvider) {
        return;
    }
    // Sets of advisory IDs rather than records, so a zone made of several shapes is entered once,
    // and moving from one of its shapes to another signals nothing.
    QSet<QString> now;
    QSet<QString> future;
    const AirspaceRestrictionIndex& index = _restrictionIndex();
    index.recordsAt(current, _hits);
    for (AirspaceRestriction* record : _hits) {
        now.insert(record->advisoryID());
    }
    if (moving) {
        index.recordsAt(predicted, _hits);
        for (AirspaceRestriction* record : _hits) {
            future.insert(record->advisoryID());
        }
    }

    if (now != _breachedNow) {
        // Arming where geo-awareness is enforced depends on the zones the vehicle is in.
        notifyGeoAwarenessChanged();
    }
    // Only IDs missing from the previous step are signalled. With {A} before and {A, B} now, B is
    // reported and A is not; a zone that was left and entered again is reported again.
    for (const QString& id : now - _breachedNow) {
        emit zoneBreachNow(_lastRecord(id));
    }
    _breachedNow = now;
    // A zone the vehicle is already in does not count as ahead. With now {A, B} and future {B, C},
    // just C remains, and it is signalled if it was not ahead in the previous step.
    const QSet<QString> ahead = future - now;
    for (const QString& id : ahead - _breachedFuture) {
        emit zoneBreachFuture(_lastRecord(id));
    }
    _breachedFuture = ahead;
}

// Needs the restriction provider to exist, which checkBreaches has made sure of.
QObject* AirspaceManager::_lastRecord(const QString& id) const
{
    // The record a zone is told by: the last with its id, circles after polygons.
    for (QmlObjectListModel* list : { _airspaceRestrictionProvider->circles(), _airspaceRestrictionProvider->polygons() }) {
        // Searches from the end, so the first match is the last record. With polygons A1, A2 and
        // no circle of that ID the result is A2; a circle A3 would take precedence.
        for (auto it = list->crbegin(); it != list->crend(); ++it) {
            auto* record = qobject_cast<AirspaceRestriction*>(*it);
            if (record && record->advisoryID() == id) {
                return record;
            }
        }
    }
    return nullptr;
}

// Does nothing while the vehicle flies. On the ground both sets are forgotten, so a zone that
// still holds the vehicle is signalled anew at the next step.
void AirspaceManager::_clearBreachDataOnLandedVahicle()
{
    if (_vehicleFlying) {
        return;
    }
    _breachedNow.clear();
    _breachedFuture.clear();
    emit zoneAllBreachesCleared();
}

bool AirspaceManager::removeItem(const QString& id)
{
    if (!_airspaceRestrictionProvider) {
        return false;
    }
    return _airspaceRestrictionProvider->removeItem(id);
}

// A zoom of 0 or an invalid viewport is dropped here and does not reach the provider.
void AirspaceManager::refreshLoD(double zoom, const QGeoRectangle& viewport)
{
    if (zoom != 0.0 && viewport.isValid() && _airspaceRestrictionProvider) {
        _airspaceRestrictionProvider->refreshLoD(zoom, viewport, false);
    }
}

// Drops the connections along with the entries; otherwise repeated queries at the same place would
// pile up connections on the same records.
void AirspaceManager::_clearFocusedInfo()
{
    for (const QMetaObject::Connection& connection : qAsConst(_focusedConnections)) {
        disconnect(connection);
    }
    _focusedConnections.clear();
    _focusedInfo.clear();
}

// When destroyed is emitted, the record is no more than a QObject, so the handler may pass the
// pointer on but must not use it as a restriction.
void AirspaceManager::_addFocused(QObject* record)
{
    _focusedInfo.append(record);
    // The provider owns the records: one it deletes leaves the list at once.
    _focusedConnections << connect(record, &QObject::destroyed, this, [this](QObject* gone) { _focusedInfo.removeIfPresent(gone); });
}

// Tests the shape of each record directly instead of asking the index, and lists matches of all
// levels, polygons before circles. Several records of one zone appear as separate entries.
bool AirspaceManager::getRestrictionsAt(const QGeoCoordinate& coordinate)
{
    _clearFocusedInfo();
    if (_airspaceRestrictionProvider) {
        for (QObject* object : *_airspaceRestrictionProvider->polygons()) {
            auto* polygon = qobject_cast<AirspacePolygonRestriction*>(object);
            if (polygon && polygon->contains(coordinate)) {
                _addFocused(polygon);
            }
        }
        for (QObject* object : *_airspaceRestrictionProvider->circles()) {
            auto* circle = qobject_cast<AirspaceCircularRestriction*>(object);
            if (circle && circle->contains(coordinate)) {
                _addFocused(circle);
            }
        }
    }
    // Emitted for an empty result too, so that a view showing the previous point's restrictions is
    // updated.
    emit focusedInfoChanged();
    qCDebug(AirspaceManagementLog) << "Found" << _focusedInfo.count() << "restrictions at" << coordinate;
    return _focusedInfo.count() > 0;
}

/*
 * Keeps the state that the items of a plan have in common and signals its changes: flight values,
 * altitude modes, readiness to save or upload, and the terrain height under the item. A moved
 * coordinate first drops the known height and schedules a lookup; after the delay a query is sent,
 * and its answer is stored and signalled. NaN stands for a height that is not known, and
 * _terrainUnavailable tells a failed lookup from one still awaited. The readiness texts use that
 * difference, while subclasses supply the readiness state itself.
 */
#include "VisualMissionItem.h"

#include "FactEnvironment.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "TerrainQuery.h"
#include "Vehicle.h"

#include <cmath>

// Qt's fuzzy comparison, with a NaN on either side always counting as a change.
void VisualMissionItem::_setDouble(double& member, double value, void (VisualMissionItem::*changed)(double))
{
    // The comparison is relative, to about one part in 10^12: 100 and 100.00000000001 count as
    // equal, but 0 and any other number do not, however small. NaN needs its own test because it
    // compares unequal even to itself; setting NaN over NaN therefore signals too.
    if (std::isnan(member) || std::isnan(value) || !qFuzzyCompare(member, value)) {
        member = value;
        // The member is stored before the signal, so a slot that reads the property back gets the
        // new value.
        emit (this->*changed)(value);
    }
}

// T is deduced from the member, the value and the signal at once, so all three must have exactly
// the same type. Being defined in this source file, the template can be used only here unless it
// is instantiated explicitly.
template<typename T>
void VisualMissionItem::_setValue(T& member, T value, void (VisualMissionItem::*changed)(T))
{
    if (member != value) {
        member = value;
        emit (this->*changed)(value);
    }
}

VisualMissionItem::VisualMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : DirtyState(parent)
    , _flyView(flyView)
    , _masterController(masterController)
    , _missionController(masterController ? masterController->missionController() : nullptr)
    , _controllerVehicle(masterController ? masterController->controllerVehicle() : nullptr)
    , _amslAltAboveTerrainFact(0, QStringLiteral("Alt above terrain"), FactMetaData::Double, this)
{
    _defaultAltitudeModes = {
        { QStringLiteral("HGT"), OrvaneQmlGlobal::AltitudeModeRelative },
        { QStringLiteral("AGL"), OrvaneQmlGlobal::AltitudeModeAboveTerrain },
        { QStringLiteral("MSL"), OrvaneQmlGlobal::AltitudeModeAbsolute },
    };
    // The working list starts as a copy: removeAltitudeMode() shortens only this one, and
    // resetAltitudeModes() restores it from the default. The order matters, as the positions serve
    // as the indexes of the labels.
    _altitudeModes = _defaultAltitudeModes;
    _commonInit();
}

VisualMissionItem::~VisualMissionItem()
{
    // A query still in flight goes with the item: its answer may never come (the terrain
    // service does not answer, or the program ends), and nobody else would delete it.
    delete _currentTerrainAtCoordinateQuery.data();
}

void VisualMissionItem::_commonInit()
{
    // Without a vehicle the type is -1, which equals no MAV_TYPE, so the item is treated like one
    // of a land or air vehicle.
    const int vehicleType = _controllerVehicle ? static_cast<int>(_controllerVehicle->vehicleType()) : -1;
    const bool waterVehicle = vehicleType == MAV_TYPE_SURFACE_BOAT || vehicleType == MAV_TYPE_SUBMARINE;
    if (!waterVehicle && !FactEnvironment::instance()->runningUnitTests()) {
        // One timer for all items: the shared scheduler queries each item 500 ms after
        // its own last change.
        _watchesTerrain = true;
        // The only automatic start of a terrain lookup. For boats, submarines and unit tests it is
        // left out, but refreshTerrainAltitude() can still ask, as it does not look at
        // _watchesTerrain.
        connect(this, &VisualMissionItem::coordinateChanged, this, &VisualMissionItem::_updateTerrainAltitude);
    }

    // The upload state is derived from the save state, so a change of one is passed on as a change
    // of the other.
    connect(this, &VisualMissionItem::readyForSaveStateChanged, this, &VisualMissionItem::readyForUploadStateChanged);
    connect(&_amslAltAboveTerrainFact, &Fact::valueChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);
    connect(this, &VisualMissionItem::altitudeModeLabelsChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);

    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    if (PlanViewSettings* plan = settings ? settings->planViewSettings() : nullptr) {
        // The limits are followed as well as the default itself, so a change of any of the three
        // runs the same handler.
        connect(plan->defaultMissionItemAltitude(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
        connect(plan->defaultMissionItemAltitudeMin(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
        connect(plan->defaultMissionItemAltitudeMax(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
    }
}

void VisualMissionItem::setIsCurrentItem(bool isCurrentItem)
{
    _setValue(_isCurrentItem, isCurrentItem, &VisualMissionItem::isCurrentItemChanged);
}

void VisualMissionItem::setHasCurrentChildItem(bool hasCurrentChildItem)
{
    _setValue(_hasCurrentChildItem, hasCurrentChildItem, &VisualMissionItem::hasCurrentChildItemChanged);
}

void VisualMissionItem::setTerrainCollision(bool terrainCollision)
{
    _setValue(_terrainCollision, terrainCollision, &VisualMissionItem::terrainCollisionChanged);
}

void VisualMissionItem::setWizardMode(bool wizardMode)
{
    _setValue(_wizardMode, wizardMode, &VisualMissionItem::wizardModeChanged);
}

void VisualMissionItem::setParentItem(VisualMissionItem* parentItem)
{
    // Stores the bare pointer and takes no ownership: it must be replaced or set to null before
    // the parent item is deleted.
    _setValue(_parentItem, parentItem, &VisualMissionItem::parentItemChanged);
}

void VisualMissionItem::setDistance(double distance)
{
    _setDouble(_distance, distance, &VisualMissionItem::distanceChanged);
}

void VisualMissionItem::setDistanceFromStart(double distanceFromStart)
{
    _setDouble(_distanceFromStart, distanceFromStart, &VisualMissionItem::distanceFromStartChanged);
}

void VisualMissionItem::setAltDifference(double altDifference)
{
    _setDouble(_altDifference, altDifference, &VisualMissionItem::altDifferenceChanged);
}

void VisualMissionItem::setAltPercent(double altPercent)
{
    _setDouble(_altPercent, altPercent, &VisualMissionItem::altPercentChanged);
}

void VisualMissionItem::setTerrainPercent(double terrainPercent)
{
    _setDouble(_terrainPercent, terrainPercent, &VisualMissionItem::terrainPercentChanged);
}

void VisualMissionItem::setAzimuth(double azimuth)
{
    _setDouble(_azimuth, azimuth, &VisualMissionItem::azimuthChanged);
}

void VisualMissionItem::setMissionVehicleYaw(double vehicleYaw)
{
    _setDouble(_missionVehicleYaw, vehicleYaw, &VisualMissionItem::missionVehicleYawChanged);
}

void VisualMissionItem::setDisplayedSequenceNumber(int sequenceNumber)
{
    _setValue(_displayedSequenceNumber, sequenceNumber, &VisualMissionItem::displayedSequenceNumberChanged);
}

void VisualMissionItem::setMissionFlightStatus(MissionController::_MissionFlightStatus_t& status)
{
    // The whole status is stored without a signal; only the gimbal yaw below is announced. The
    // guard there is needed because _setDouble() counts NaN over NaN as a change and would signal
    // at every recalculation of a plan without gimbal yaw.
    _missionFlightStatus = status;
    // No gimbal yaw before and none now: nothing changed.
    if (!std::isnan(status.gimbalYaw) || !std::isnan(_missionGimbalYaw)) {
        _setDouble(_missionGimbalYaw, status.gimbalYaw, &VisualMissionItem::missionGimbalYawChanged);
    }
}

// ---- altitude modes

QStringList VisualMissionItem::getAltitudeModeLabels() const
{
    QStringList labels;
    for (const AltitudeModePair& mode : _altitudeModes) {
        labels << mode.first;
    }
    return labels;
}

int VisualMissionItem::getAltitudeModeIndex() const
{
    for (int i = 0; i < _altitudeModes.count(); ++i) {
        if (_altitudeModes[i].second == _altitudeMode) {
            return i;
        }
    }
    // The mode in use may have been removed from the list; the first entry is then reported, while
    // _altitudeMode itself stays unchanged.
    return 0;
}

QString VisualMissionItem::getAltitudeModeHelpText() const
{
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeRelative:
        return tr("Altitude relative to launch altitude");
    case OrvaneQmlGlobal::AltitudeModeAbsolute:
        return tr("Altitude above mean sea level");
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
        return tr("Altitude above terrain\nActual AMSL altitude: %1 %2")
            .arg(_amslAltAboveTerrainFact.cookedValueString(), _amslAltAboveTerrainFact.cookedUnits());
    default:
        return QString();
    }
}

void VisualMissionItem::setAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode)
{
    if (_altitudeMode != altitudeMode) {
        _altitudeMode = altitudeMode;
        // The index is derived from the mode, so both properties are signalled, after the mode is
        // stored.
        emit altitudeModeIndexChanged();
        emit altitudeModeChanged();
    }
}

void VisualMissionItem::setAltitudeModeFromIndex(int index)
{
    // An index outside the list is ignored and the mode stays, for example the -1 of a combo box
    // with nothing selected.
    if (index >= 0 && index < _altitudeModes.count()) {
        setAltitudeMode(_altitudeModes[index].second);
    }
}

void VisualMissionItem::resetAltitudeModes()
{
    if (_altitudeModes != _defaultAltitudeModes) {
        _altitudeModes = _defaultAltitudeModes;
    }
    emit altitudeModeLabelsChanged();
    // An index is a place in the list, so it can change though the mode does not. Both signals go
    // out even if the list was already the default one.
    emit altitudeModeIndexChanged();
}

void VisualMissionItem::removeAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    for (int i = 0; i < _altitudeModes.count(); ++i) {
        if (_altitudeModes[i].second == mode) {
            // Later modes move up: with HGT, AGL and MSL, removing AGL changes the index of MSL
            // from 2 to 1. The loop stops here because a mode is listed once. An item already
            // using the removed mode keeps it.
            _altitudeModes.removeAt(i);
            break;
        }
    }
    emit altitudeModeLabelsChanged();
    emit altitudeModeIndexChanged();
}

// ---- readiness

QString VisualMissionItem::readyForSaveText() const
{
    switch (readyForSaveState()) {
    case NotReadyForSaveData:
        return tr("Incomplete: Item not fully specified.");
    case NotReadyForSaveTerrain:
        // The same state has two texts: the lookup has failed, or its answer is still to come.
        return _terrainUnavailable ? terrainUnavailableText() : tr("Incomplete: Waiting on terrain data.");
    default:
        return QString();
    }
}

QString VisualMissionItem::terrainUnavailableText()
{
    return tr("Incomplete: Terrain data unavailable, so AGL altitudes cannot be set. The plan can be saved as it is; "
              "give its items an HGT or MSL altitude, or open it again once terrain data can be fetched.");
}

VisualMissionItem::ReadyForUploadState VisualMissionItem::readyForUploadState() const
{
    return defaultMapReadyToSaveToReadyToUpload(readyForSaveState());
}

QString VisualMissionItem::readyForUploadText() const
{
    switch (readyForUploadState()) {
    case NotReadyForUploadTerrain:
        return _terrainUnavailable ? terrainUnavailableText() : QStringLiteral("Incomplete: Waiting on terrain data.");
    case NotReadyForUploadData:
        return QStringLiteral("Incomplete: Item not fully specified.");
    case NotReadyForUploadGlobalPositionInvalid:
        return QStringLiteral("Incomplete: Invalid global position, please use the vehicle position reset button.");
    default:
        return QString();
    }
}

VisualMissionItem::ReadyForUploadState VisualMissionItem::defaultMapReadyToSaveToReadyToUpload(ReadyForSaveState state)
{
    // There is no default branch, so a compiler that checks enum switches can point out a state
    // added later. The return after the switch covers values outside the enum.
    switch (state) {
    case ReadyForSave:
        return ReadyForUpload;
    case NotReadyForSaveTerrain:
        return NotReadyForUploadTerrain;
    case NotReadyForSaveData:
        return NotReadyForUploadData;
    case NotReadyForSaveGlobalPositionInvalid:
        return NotReadyForUploadGlobalPositionInvalid;
    }
    return ReadyForUpload;
}

// ---- terrain

void VisualMissionItem::_updateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    if (coord.latitude() == 0 && coord.longitude() == 0) {
        // Still being placed.
        return;
    }
    // Only the altitude changed, or nothing (the planned home moved): the height under
    // the item is the one already known.
    if (!std::isnan(_terrainAltitude) && _terrainAltitude == _lastTerrainQueryHeight
        && qFuzzyCompare(coord.latitude(), _lastLatTerrainQuery) && qFuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }
    // A query for this same place already waits: it keeps its turn.
    if (_terrainQueryEntry.pending() && std::isnan(_terrainAltitude) && qFuzzyCompare(coord.latitude(), _scheduledLatTerrainQuery)
        && qFuzzyCompare(coord.longitude(), _scheduledLonTerrainQuery)) {
        return;
    }
    // Or is on its way: its answer is the one wanted (each of a long plan's waypoints hears
    // every new planned home, while its first answer is still to come).
    if (_currentTerrainAtCoordinateQuery && !_terrainQueryEntry.pending() && std::isnan(_terrainAltitude)
        && qFuzzyCompare(coord.latitude(), _lastLatTerrainQuery) && qFuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }
    _terrainUnavailable = false;
    // The old height is dropped at once, not when the answer comes, so that nothing is computed
    // meanwhile from the ground under the previous place.
    _setTerrainAltitude(qQNaN());
    if (_watchesTerrain && !_flyView && specifiesCoordinate() && coord.isValid()) {
        if (TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(_terrainQueryDelayMsecs)) {
            // Noted before scheduling, so that the next coordinate signal can recognise this
            // request. In the fly view, or for an item without a valid position, nothing is
            // scheduled and the height stays NaN.
            _scheduledLatTerrainQuery = coord.latitude();
            _scheduledLonTerrainQuery = coord.longitude();
            scheduler->schedule(_terrainQueryEntry);
        }
    }
}

void VisualMissionItem::refreshTerrainAltitude()
{
    // Skips the delay, but not the checks: a height already known for this place is not asked for
    // again.
    _reallyUpdateTerrainAltitude();
}

void VisualMissionItem::_reallyUpdateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    if (!specifiesCoordinate() || !coord.isValid()) {
        return;
    }
    // A failed answer leaves the altitude NaN, so it does not stop a new attempt at the same
    // place; a known height does.
    if (!std::isnan(_terrainAltitude) && qFuzzyCompare(coord.latitude(), _lastLatTerrainQuery)
        && qFuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }
    // The place is recorded together with a cleared height, so that an old answer cannot be taken
    // for one about the new place while the query runs.
    _lastLatTerrainQuery = coord.latitude();
    _lastLonTerrainQuery = coord.longitude();
    _lastTerrainQueryHeight = qQNaN();
    _terrainUnavailable = false;
    // The answer for the old place is of no use any more.
    delete _currentTerrainAtCoordinateQuery.data();
    auto* query = new TerrainAtCoordinateQuery(true);
    // Stored before the request is sent, so that _forgetTerrainQuery() clears the right pointer
    // even if the answer arrives within requestData().
    _currentTerrainAtCoordinateQuery = query;
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, [this](bool success, const QList<double>& heights) {
        // One coordinate is asked for, so only the first height counts. Failure and an empty list
        // both become NaN, without reading from the empty list.
        _lastTerrainQueryHeight = success && !heights.isEmpty() ? heights.first() : qQNaN();
        // Known before the item takes the answer, so that what it says then is right.
        _terrainUnavailable = std::isnan(_lastTerrainQueryHeight);
        // Has to stay the last step: the item may be deleted by what the new altitude sets off,
        // and no member may be touched after that.
        _terrainDataReceived(success, heights);
    });
    query->requestData({ coord }, Terrain::DefaultZoom);
}

void VisualMissionItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    // Forgotten first: the query deletes itself after this answer, and what the new
    // altitude sets off may delete this item or ask again.
    _forgetTerrainQuery();
    _setTerrainAltitude(success && !heights.isEmpty() ? heights.first() : qQNaN());
}

void VisualMissionItem::_setTerrainAltitude(double terrainAltitude)
{
    _terrainAltitude = terrainAltitude;
    // Signalled even if the value is the same. After a failed lookup the altitude goes from NaN to
    // NaN, and listeners still need to hear that waiting has turned into unavailable.
    emit terrainAltitudeChanged(terrainAltitude);
}

void VisualMissionItem::_forgetTerrainQuery()
{
    // Lets go of the pointer without deleting the query, which is still in the middle of emitting
    // its answer when this is called from _terrainDataReceived().
    _currentTerrainAtCoordinateQuery = nullptr;
}

// ---- for subclasses

void VisualMissionItem::_setBoundingCube(const OrvGeoBoundingCube& boundingCube)
{
    // Only the two corners are compared and copied, so an unchanged box causes no signal, and
    // anything else the cube holds is left alone.
    if (boundingCube.pointNW != _boundingCube.pointNW || boundingCube.pointSE != _boundingCube.pointSE) {
        _boundingCube.pointNW = boundingCube.pointNW;
        _boundingCube.pointSE = boundingCube.pointSE;
        emit boundingCubeChanged();
    }
}

void VisualMissionItem::_amslEntryAltChanged()
{
    // The altitude is asked for at this moment and sent along with no comparison to an earlier
    // one, so each call signals, whether or not the value has moved. The exit altitude below works
    // the same way.
    emit amslEntryAltChanged(amslEntryAlt());
}

void VisualMissionItem::_amslExitAltChanged()
{
    emit amslExitAltChanged(amslExitAlt());
}

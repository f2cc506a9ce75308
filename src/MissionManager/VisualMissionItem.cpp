#include "VisualMissionItem.h"

#include "FactEnvironment.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "TerrainQuery.h"
#include "Vehicle.h"

#include <cmath>

namespace {

// Qt's fuzzy comparison for the setters, with a NaN on either side always counting
// as a change.
bool doubleChanged(double current, double value)
{
    return std::isnan(current) || std::isnan(value) || !qFuzzyCompare(current, value);
}

} // namespace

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
    _altitudeModes = _defaultAltitudeModes;
    _commonInit();
}

VisualMissionItem::~VisualMissionItem()
{
    // A query still in flight deletes itself once it answers; it must not reach us.
    if (_currentTerrainAtCoordinateQuery) {
        disconnect(_currentTerrainAtCoordinateQuery.data(), nullptr, this, nullptr);
    }
}

void VisualMissionItem::_commonInit()
{
    const int vehicleType = _controllerVehicle ? static_cast<int>(_controllerVehicle->vehicleType()) : -1;
    const bool waterVehicle = vehicleType == MAV_TYPE_SURFACE_BOAT || vehicleType == MAV_TYPE_SUBMARINE;
    if (!waterVehicle && !FactEnvironment::instance()->runningUnitTests()) {
        _updateTerrainTimer.setInterval(500);
        _updateTerrainTimer.setSingleShot(true);
        connect(&_updateTerrainTimer, &QTimer::timeout, this, &VisualMissionItem::_reallyUpdateTerrainAltitude);
        connect(this, &VisualMissionItem::coordinateChanged, this, &VisualMissionItem::_updateTerrainAltitude);
    }

    connect(this, &VisualMissionItem::readyForSaveStateChanged, this, &VisualMissionItem::readyForUploadStateChanged);
    connect(&_amslAltAboveTerrainFact, &Fact::valueChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);
    connect(this, &VisualMissionItem::altitudeModeLabelsChanged, this, &VisualMissionItem::altitudeModeHelpTextChanged);

    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    if (PlanViewSettings* plan = settings ? settings->planViewSettings() : nullptr) {
        connect(plan->defaultMissionItemAltitude(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
        connect(plan->defaultMissionItemAltitudeMin(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
        connect(plan->defaultMissionItemAltitudeMax(), &Fact::rawValueChanged, this, &VisualMissionItem::_onDefaultMissionItemAltitudeChanged);
    }
}

void VisualMissionItem::setIsCurrentItem(bool isCurrentItem)
{
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(isCurrentItem);
    }
}

void VisualMissionItem::setHasCurrentChildItem(bool hasCurrentChildItem)
{
    if (_hasCurrentChildItem != hasCurrentChildItem) {
        _hasCurrentChildItem = hasCurrentChildItem;
        emit hasCurrentChildItemChanged(hasCurrentChildItem);
    }
}

void VisualMissionItem::setTerrainCollision(bool terrainCollision)
{
    if (_terrainCollision != terrainCollision) {
        _terrainCollision = terrainCollision;
        emit terrainCollisionChanged(terrainCollision);
    }
}

void VisualMissionItem::setWizardMode(bool wizardMode)
{
    if (_wizardMode != wizardMode) {
        _wizardMode = wizardMode;
        emit wizardModeChanged(wizardMode);
    }
}

void VisualMissionItem::setParentItem(VisualMissionItem* parentItem)
{
    if (_parentItem != parentItem) {
        _parentItem = parentItem;
        emit parentItemChanged(parentItem);
    }
}

void VisualMissionItem::setDistance(double distance)
{
    if (doubleChanged(_distance, distance)) {
        _distance = distance;
        emit distanceChanged(distance);
    }
}

void VisualMissionItem::setDistanceFromStart(double distanceFromStart)
{
    if (doubleChanged(_distanceFromStart, distanceFromStart)) {
        _distanceFromStart = distanceFromStart;
        emit distanceFromStartChanged(distanceFromStart);
    }
}

void VisualMissionItem::setAltDifference(double altDifference)
{
    if (doubleChanged(_altDifference, altDifference)) {
        _altDifference = altDifference;
        emit altDifferenceChanged(altDifference);
    }
}

void VisualMissionItem::setAltPercent(double altPercent)
{
    if (doubleChanged(_altPercent, altPercent)) {
        _altPercent = altPercent;
        emit altPercentChanged(altPercent);
    }
}

void VisualMissionItem::setTerrainPercent(double terrainPercent)
{
    if (doubleChanged(_terrainPercent, terrainPercent)) {
        _terrainPercent = terrainPercent;
        emit terrainPercentChanged(terrainPercent);
    }
}

void VisualMissionItem::setAzimuth(double azimuth)
{
    if (doubleChanged(_azimuth, azimuth)) {
        _azimuth = azimuth;
        emit azimuthChanged(azimuth);
    }
}

void VisualMissionItem::setMissionVehicleYaw(double vehicleYaw)
{
    if (doubleChanged(_missionVehicleYaw, vehicleYaw)) {
        _missionVehicleYaw = vehicleYaw;
        emit missionVehicleYawChanged(vehicleYaw);
    }
}

void VisualMissionItem::setDisplayedSequenceNumber(int sequenceNumber)
{
    if (_displayedSequenceNumber != sequenceNumber) {
        _displayedSequenceNumber = sequenceNumber;
        emit displayedSequenceNumberChanged(sequenceNumber);
    }
}

void VisualMissionItem::setMissionFlightStatus(MissionController::_MissionFlightStatus_t& status)
{
    _missionFlightStatus = status;
    const double yaw = status.gimbalYaw;
    if (std::isnan(yaw) && std::isnan(_missionGimbalYaw)) {
        return;
    }
    if (std::isnan(yaw) || std::isnan(_missionGimbalYaw) || !qFuzzyCompare(yaw, _missionGimbalYaw)) {
        _missionGimbalYaw = yaw;
        emit missionGimbalYawChanged(yaw);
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
        emit altitudeModeIndexChanged();
        emit altitudeModeChanged();
    }
}

void VisualMissionItem::setAltitudeModeFromIndex(int index)
{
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
    emit altitudeModeIndexChanged();
}

void VisualMissionItem::removeAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    for (int i = 0; i < _altitudeModes.count(); ++i) {
        if (_altitudeModes[i].second == mode) {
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
        return tr("Incomplete: Waiting on terrain data.");
    default:
        return QString();
    }
}

VisualMissionItem::ReadyForUploadState VisualMissionItem::readyForUploadState() const
{
    return defaultMapReadyToSaveToReadyToUpload(readyForSaveState());
}

QString VisualMissionItem::readyForUploadText() const
{
    switch (readyForUploadState()) {
    case NotReadyForUploadTerrain:
        return QStringLiteral("Incomplete: Waiting on terrain data.");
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
    _setTerrainAltitude(qQNaN());
    if (!_flyView && specifiesCoordinate() && coord.isValid()) {
        _updateTerrainTimer.start();
    }
}

void VisualMissionItem::refreshTerrainAltitude()
{
    _reallyUpdateTerrainAltitude();
}

void VisualMissionItem::_reallyUpdateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    if (!specifiesCoordinate() || !coord.isValid()) {
        return;
    }
    if (!std::isnan(_terrainAltitude) && qFuzzyCompare(coord.latitude(), _lastLatTerrainQuery)
        && qFuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }
    _lastLatTerrainQuery = coord.latitude();
    _lastLonTerrainQuery = coord.longitude();
    if (_currentTerrainAtCoordinateQuery) {
        disconnect(_currentTerrainAtCoordinateQuery.data(), &TerrainAtCoordinateQuery::terrainDataReceived, this,
                   &VisualMissionItem::_terrainDataReceived);
        _currentTerrainAtCoordinateQuery = nullptr;
    }
    auto* query = new TerrainAtCoordinateQuery(true);
    _currentTerrainAtCoordinateQuery = query;
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &VisualMissionItem::_terrainDataReceived);
    query->requestData({ coord }, Terrain::DefaultZoom);
}

void VisualMissionItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    _setTerrainAltitude(success && !heights.isEmpty() ? heights.first() : qQNaN());
    _forgetTerrainQuery();
}

void VisualMissionItem::_setTerrainAltitude(double terrainAltitude)
{
    _terrainAltitude = terrainAltitude;
    emit terrainAltitudeChanged(terrainAltitude);
}

void VisualMissionItem::_forgetTerrainQuery()
{
    _currentTerrainAtCoordinateQuery = nullptr;
}

// ---- for subclasses

void VisualMissionItem::_setBoundingCube(const OrvGeoBoundingCube& boundingCube)
{
    if (boundingCube.pointNW != _boundingCube.pointNW || boundingCube.pointSE != _boundingCube.pointSE) {
        _boundingCube.pointNW = boundingCube.pointNW;
        _boundingCube.pointSE = boundingCube.pointSE;
        emit boundingCubeChanged();
    }
}

void VisualMissionItem::_amslEntryAltChanged()
{
    emit amslEntryAltChanged(amslEntryAlt());
}

void VisualMissionItem::_amslExitAltChanged()
{
    emit amslExitAltChanged(amslExitAlt());
}

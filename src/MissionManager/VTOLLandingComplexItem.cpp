#include "VTOLLandingComplexItem.h"

#include <cmath>

#include "CameraSection.h"
#include "FactEnvironment.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "MultiVehicleManager.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VehicleHost.h"

const QString VTOLLandingComplexItem::name(QT_TRANSLATE_NOOP("VTOLLandingComplexItem", "VTOL Landing"));

namespace {

constexpr const char* kLoiterCoordinateKey     = "loiterCoordinate";
constexpr const char* kLoiterRadiusKey         = "loiterRadius";
constexpr const char* kLoiterClockwiseKey      = "loiterClockwise";
constexpr const char* kLandingCoordinateKey    = "landCoordinate";
constexpr const char* kStopTakingPhotosKey     = "stopTakingPhotos";
constexpr const char* kStopTakingVideoKey      = "stopVideoPhotos";
constexpr const char* kAltitudesAreRelativeKey = "altitudesAreRelative";
constexpr double kRadToDeg = 57.29577951308232;

Vehicle* activeVehicle()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->activeVehicle() : nullptr;
}

} // namespace

FactMetaData* VTOLLandingComplexItem::_meta(const char* factName)
{
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/VTOLLandingPattern.FactMetaData.json"), this);
    }
    return _metaDataMap.value(QLatin1String(factName));
}

VTOLLandingComplexItem::VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
    , _landingDistanceFact(_settingsGroup, _meta("LandingDistance"), this)
    , _loiterRadiusFact(_settingsGroup, _meta("LoiterRadius"), this)
    , _landingHeadingFact(_settingsGroup, _meta("LandingHeading"), this)
    , _stopTakingPhotosFact(_settingsGroup, _meta("StopTakingPhotos"), this)
    , _stopTakingVideoFact(_settingsGroup, _meta("StopTakingVideo"), this)
{
    _editorQml = QStringLiteral("qrc:/qml/VTOLLandingPatternEditor.qml");
    _isIncomplete = false;
    _altitudeMode = OrvaneQmlGlobal::AltitudeModeAboveTerrain;

    _loiterAltitudeFact = SettingsFact(_settingsGroup, _meta("LoiterAltitude"));
    _landingAltitudeFact = SettingsFact(_settingsGroup, _meta("LandingAltitude"));

    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_updateLoiterCoodinateAltitudeFromFact);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_amslEntryAltChanged);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_updateLandingCoodinateAltitudeFromFact);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_amslExitAltChanged);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    for (Fact* fact : { static_cast<Fact*>(&_landingDistanceFact), static_cast<Fact*>(&_landingHeadingFact) }) {
        connect(fact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_recalcFromHeadingAndDistanceChange);
        connect(fact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_setDirty);
    }
    connect(&_loiterRadiusFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_recalcFromRadiusChange);
    connect(&_loiterRadiusFact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_setDirty);
    for (Fact* fact : { static_cast<Fact*>(&_stopTakingPhotosFact), static_cast<Fact*>(&_stopTakingVideoFact) }) {
        connect(fact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_signalLastSequenceNumberChanged);
        connect(fact, &Fact::valueChanged, this, &VTOLLandingComplexItem::_setDirty);
    }
    connect(this, &LandingComplexItem::loiterClockwiseChanged, this, &VTOLLandingComplexItem::_recalcFromRadiusChange);
    connect(this, &LandingComplexItem::loiterClockwiseChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &VTOLLandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &VTOLLandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VTOLLandingComplexItem::_amslEntryAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VTOLLandingComplexItem::_amslExitAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VTOLLandingComplexItem::_onDefaultMissionItemAltitudeChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VTOLLandingComplexItem::_setDirty);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &VTOLLandingComplexItem::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &VTOLLandingComplexItem::_amslExitAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this,
                &LandingComplexItem::_updateFlightPathSegmentsSignal);
    }
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslExitAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(this, &LandingComplexItem::landingCoordSetChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);

    if (_controllerVehicle && _controllerVehicle->apmFirmware()) {
        _stopTakingPhotosFact.setRawValue(false);
        _stopTakingVideoFact.setRawValue(false);
    }

    _recalcFromHeadingAndDistanceChange();
    _onDefaultMissionItemAltitudeChanged();
    constrainLoiterRadiusForSpecialAirframes();
    setDirty(false);
}

void VTOLLandingComplexItem::_setDirty()
{
    emit anyFactChanged();
    setDirty(true);
}

void VTOLLandingComplexItem::_signalLastSequenceNumberChanged()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

int VTOLLandingComplexItem::lastSequenceNumber() const
{
    return _sequenceNumber + 2 + (_stopTakingPhotosFact.rawValue().toBool() ? 2 : 0) + (_stopTakingVideoFact.rawValue().toBool() ? 1 : 0);
}

void VTOLLandingComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

double VTOLLandingComplexItem::_mathematicAngleToHeading(double angle)
{
    return angle <= 90 ? 90 - angle : 450 - angle;
}

double VTOLLandingComplexItem::_headingToMathematicAngle(double heading)
{
    return heading + 90;
}

// ---- geometry

void VTOLLandingComplexItem::_recalcFromHeadingAndDistanceChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double distance = _landingDistanceFact.rawValue().toDouble();
    const double heading = _landingHeadingFact.rawValue().toDouble();
    const double toCentre = std::sqrt(radius * radius + distance * distance);
    double angle = std::asin(radius / toCentre) * kRadToDeg;
    if (_loiterClockwise) {
        angle = -angle;
    }
    _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, heading + 180);
    _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(toCentre, heading + 180 + angle);
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());

    _ignoreRecalcSignals = true;
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
    _ignoreRecalcSignals = false;
}

void VTOLLandingComplexItem::_recalcFromCoordinateChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double toLoiter = _landingCoordinate.distanceTo(_loiterCoordinate);
    const double azimuth = _landingCoordinate.azimuthTo(_loiterCoordinate);
    double distance = 0;
    if (radius > toLoiter) {
        _loiterTangentCoordinate = _loiterCoordinate;
        distance = _landingCoordinate.distanceTo(_loiterTangentCoordinate);
    } else {
        double angle = std::asin(radius / toLoiter) * kRadToDeg;
        if (!_loiterClockwise) {
            angle = -angle;
        }
        distance = std::sqrt(toLoiter * toLoiter - radius * radius);
        _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, azimuth + angle);
    }
    const double heading = _loiterTangentCoordinate.azimuthTo(_landingCoordinate);

    _ignoreRecalcSignals = true;
    _landingHeadingFact.setRawValue(heading);
    _landingDistanceFact.setRawValue(distance);
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    _ignoreRecalcSignals = false;
}

void VTOLLandingComplexItem::_recalcFromRadiusChange()
{
    if (_ignoreRecalcSignals) {
        return;
    }
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double distance = _landingDistanceFact.rawValue().toDouble();
    const double heading = _landingHeadingFact.rawValue().toDouble();
    const double toLoiter = _landingCoordinate.distanceTo(_loiterCoordinate);
    const double toCentre = std::sqrt(radius * radius + distance * distance);
    double angle = std::asin(radius / toCentre) * kRadToDeg;
    if (_loiterClockwise) {
        angle = -angle;
    }
    if (radius > toLoiter) {
        const QGeoCoordinate tangent = _landingCoordinate.atDistanceAndAzimuth(distance, heading + 180);
        _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(toCentre, heading + 180 + angle);
        _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
        emit loiterCoordinateChanged(_loiterCoordinate);
        emit coordinateChanged(_loiterCoordinate);
        _loiterTangentCoordinate = tangent;
        _ignoreRecalcSignals = true;
        emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
        _ignoreRecalcSignals = false;
    } else {
        _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(toCentre, heading + 180 + angle);
        _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
        _ignoreRecalcSignals = true;
        emit loiterCoordinateChanged(_loiterCoordinate);
        emit coordinateChanged(_loiterCoordinate);
        _ignoreRecalcSignals = false;
    }
}

double VTOLLandingComplexItem::getLoiterTangentToLandDistance(const QGeoCoordinate& point, const QGeoCoordinate& centre,
                                                              double radius) const
{
    const double distance = centre.distanceTo(point);
    return radius > distance ? 0 : std::sqrt(distance * distance - radius * radius);
}

QGeoCoordinate VTOLLandingComplexItem::getConstrainedLandingPoint(const QGeoCoordinate& anchor, const QGeoCoordinate& moved,
                                                                  double minimum, double maximum)
{
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double tangent = getLoiterTangentToLandDistance(anchor, moved, radius);
    if (std::isnan(tangent) || (tangent >= minimum && tangent <= maximum)) {
        return moved;
    }
    const double limit = tangent < minimum ? minimum : maximum;
    return anchor.atDistanceAndAzimuth(std::sqrt(limit * limit + radius * radius), anchor.azimuthTo(moved));
}

void VTOLLandingComplexItem::setLandCoordAndConstrainLoiterCoord(const QGeoCoordinate& landCoordinate)
{
    setLandingCoordinate(landCoordinate);
    const double minimum = _landingDistanceFact.rawMin().toDouble();
    const double maximum = _landingDistanceFact.rawMax().toDouble();
    QGeoCoordinate constrained = getConstrainedLandingPoint(landCoordinate, _loiterCoordinate, minimum, maximum);
    if (constrained != _loiterCoordinate) {
        constrained.setAltitude(_loiterCoordinate.altitude());
        setLoiterCoordinate(constrained);
    }
}

void VTOLLandingComplexItem::setLoiterCoordConstrainedToLand(const QGeoCoordinate& loiterCoordinate)
{
    setLoiterCoordinate(loiterCoordinate);
    setLandCoordAndConstrainLoiterCoord(_landingCoordinate);
}

void VTOLLandingComplexItem::_updateLoiterCoodinateAltitudeFromFact()
{
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
}

void VTOLLandingComplexItem::_updateLandingCoodinateAltitudeFromFact()
{
    _landingCoordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    emit landingCoordinateChanged(_landingCoordinate);
}

// ---- special airframes

void VTOLLandingComplexItem::constrainLoiterRadiusForSpecialAirframes()
{
    Vehicle* vehicle = activeVehicle();
    if (!vehicle || !(vehicle->vav() || vehicle->vector())) {
        return;
    }
    if (vehicle->vav()) {
        _landingDistanceFact.setMin(180);
        if (_landingDistanceFact.rawValue().toDouble() < 180) {
            _landingDistanceFact.setRawValue(180);
        }
        setLandCoordAndConstrainLoiterCoord(_landingCoordinate);
    }
    _loiterRadiusFact.setMin(60);
    _loiterRadiusFact.setMax(100);
    if (_loiterRadiusFact.rawValue().toDouble() > 100) {
        _loiterRadiusFact.setRawValue(100);
    }
    if (_loiterRadiusFact.rawValue().toDouble() < 60) {
        _loiterRadiusFact.setRawValue(60);
    }
}

void VTOLLandingComplexItem::_onDefaultMissionItemAltitudeChanged()
{
    Vehicle* vehicle = activeVehicle();
    FactMetaData* meta = _meta("LoiterAltitude");
    if (vehicle && vehicle->vector()) {
        handleLoiterAltitudeFactConstraints(10, 50);
    } else {
        handleLoiterAltitudeFactConstraints(meta->rawMin().toDouble(), meta->rawMax().toDouble());
    }
}

void VTOLLandingComplexItem::enforceConstraintsAndFactMetaDataForSpecialAirframes()
{
    _onDefaultMissionItemAltitudeChanged();
    constrainLoiterRadiusForSpecialAirframes();
}

// ---- terrain and flight path

void VTOLLandingComplexItem::_updateTerrainAltitudes()
{
    const double landTerrain = _lastQueriedLanding.altitude();
    if (!std::isnan(landTerrain)) {
        // The whole approach is flown at the loiter altitude above the landing site.
        const double amsl = _loiterAltitudeFact.rawValue().toDouble() + landTerrain;
        _amslAltAboveTerrainFact.setRawValue(amsl);
        _landingAMSLAltitudeFact.setRawValue(amsl);
        emit amslEntryAltChanged(amslEntryAlt());
        emit amslExitAltChanged(amslExitAlt());
    }
    emit _updateFlightPathSegmentsSignal();
}

void VTOLLandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    _appendFlightPathSegment(_loiterCoordinate, amslEntryAlt(), _loiterTangentCoordinate, amslEntryAlt());
    _appendFlightPathSegment(_loiterTangentCoordinate, amslEntryAlt(), _landingCoordinate, amslEntryAlt());
    _flightPathSegments.endReset();
    _onSegmentTerrainCollisionChanged();
}

// ---- mission items

MissionItem* VTOLLandingComplexItem::createDoLandStartItem(int seqNum, QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0, true, false, parent);
}

MissionItem* VTOLLandingComplexItem::createLoiterToAltItem(int seqNum, bool altRel, double loiterRadius, double lat, double lon,
                                                           double alt, QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_NAV_LOITER_TO_ALT, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL, 1,
                           loiterRadius, 0, 1, lat, lon, alt, true, false, parent);
}

MissionItem* VTOLLandingComplexItem::createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, double yaw,
                                                    QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_NAV_VTOL_LAND, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL, 0, 0, 0, yaw,
                           lat, lon, alt, true, false, parent);
}

void VTOLLandingComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    QList<MissionItem*> created;
    int seqNum = _sequenceNumber;
    created << createDoLandStartItem(seqNum++, missionItemParent);
    if (_stopTakingPhotosFact.rawValue().toBool()) {
        CameraSection::appendStopTakingPhotos(created, seqNum, missionItemParent);
    }
    if (_stopTakingVideoFact.rawValue().toBool()) {
        CameraSection::appendStopTakingVideo(created, seqNum, missionItemParent);
    }
    const bool relative = _altitudeMode == OrvaneQmlGlobal::AltitudeModeRelative;
    const bool terrain = _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    const double radius = _loiterRadiusFact.rawValue().toDouble() * (_loiterClockwise ? 1 : -1);
    created << createLoiterToAltItem(seqNum++, relative, radius, _loiterCoordinate.latitude(), _loiterCoordinate.longitude(),
                                     terrain ? _amslAltAboveTerrainFact.rawValue().toDouble() : _loiterAltitudeFact.rawValue().toDouble(),
                                     missionItemParent);
    created << createLandItem(seqNum++, relative, _landingCoordinate.latitude(), _landingCoordinate.longitude(),
                              terrain ? _landingAMSLAltitudeFact.rawValue().toDouble() : _landingAltitudeFact.rawValue().toDouble(),
                              _landingHeadingFact.rawValue().toDouble(), missionItemParent);
    for (MissionItem* item : created) {
        item->setGroupTag(groupTag);
    }
    items << created;
}

// ---- plan file

void VTOLLandingComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = 2;
    saveObject[QLatin1String(VisualMissionItem::jsonTypeKey)] = QLatin1String(VisualMissionItem::jsonTypeComplexItemValue);
    saveObject[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)] = QLatin1String(jsonComplexItemTypeValue);
    QJsonValue value;
    QGeoCoordinate coordinate = _loiterCoordinate;
    coordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kLoiterCoordinateKey)] = value;
    coordinate = _landingCoordinate;
    coordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kLandingCoordinateKey)] = value;
    saveObject[QLatin1String(kLoiterRadiusKey)] = _loiterRadiusFact.rawValue().toDouble();
    saveObject[QLatin1String(kStopTakingPhotosKey)] = _stopTakingPhotosFact.rawValue().toBool();
    saveObject[QLatin1String(kStopTakingVideoKey)] = _stopTakingVideoFact.rawValue().toBool();
    saveObject[QLatin1String(kLoiterClockwiseKey)] = _loiterClockwise;
    saveObject[QLatin1String(_jsonAltitudeModeKey)] = static_cast<int>(_altitudeMode);
    saveObject[QLatin1String(_jsonLoiterAMSLAltAboveTerrainKey)] = _amslAltAboveTerrainFact.rawValue().toDouble();
    saveObject[QLatin1String(_jsonLandAMSLAltAboveTerrainKey)] = _landingAMSLAltitudeFact.rawValue().toDouble();
    missionItems.append(saveObject);
}

bool VTOLLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> patternKeys = {
        { kLoiterCoordinateKey, QJsonValue::Array, true },
        { kLoiterRadiusKey, QJsonValue::Double, true },
        { kLoiterClockwiseKey, QJsonValue::Bool, true },
        { kLandingCoordinateKey, QJsonValue::Array, true },
        { kStopTakingPhotosKey, QJsonValue::Bool, false },
        { kStopTakingVideoKey, QJsonValue::Bool, false },
    };
    if (!_validateLoadObject(complexObject, patternKeys, jsonComplexItemTypeValue, errorString)) {
        return false;
    }
    setSequenceNumber(sequenceNumber);
    _ignoreRecalcSignals = true;

    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version == 1) {
        const QList<JsonHelper::KeyValidateInfo> v1Keys = { { kAltitudesAreRelativeKey, QJsonValue::Bool, true } };
        if (!JsonHelper::validateKeys(complexObject, v1Keys, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        setAltitudeMode(complexObject[QLatin1String(kAltitudesAreRelativeKey)].toBool() ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                                        : OrvaneQmlGlobal::AltitudeModeAbsolute);
    } else if (version == 2) {
        if (!_loadAltitudeModeAndTerrain(complexObject, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
    } else {
        errorString = tr("%1 complex item version %2 not supported").arg(QLatin1String(jsonComplexItemTypeValue)).arg(version);
        _ignoreRecalcSignals = false;
        return false;
    }

    QGeoCoordinate coordinate;
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kLoiterCoordinateKey)], true, coordinate, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    _loiterCoordinate = coordinate;
    _loiterAltitudeFact.setRawValue(coordinate.altitude());
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kLandingCoordinateKey)], true, coordinate, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    _landingCoordinate = coordinate;
    _landingAltitudeFact.setRawValue(coordinate.altitude());
    _loiterRadiusFact.setRawValue(complexObject[QLatin1String(kLoiterRadiusKey)].toDouble());
    _loiterClockwise = complexObject[QLatin1String(kLoiterClockwiseKey)].toBool();
    constrainLoiterRadiusForSpecialAirframes();
    _stopTakingPhotosFact.setRawValue(complexObject[QLatin1String(kStopTakingPhotosKey)].toBool(false));
    _stopTakingVideoFact.setRawValue(complexObject[QLatin1String(kStopTakingVideoKey)].toBool(false));

    _landingCoordSet = true;
    _ignoreRecalcSignals = false;
    _recalcFromCoordinateChange();
    emit coordinateChanged(_loiterCoordinate);
    emit altitudeModeChanged();
    return true;
}

bool VTOLLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    qCDebug(LandingComplexItemLog) << "scanForItem count" << visualItems->count();
    const int count = visualItems->count();
    if (count <= 2) {
        return false;
    }
    auto record = [visualItems](int index) -> const MissionItem* {
        auto* simple = index >= 0 && index < visualItems->count() ? visualItems->value<SimpleMissionItem*>(index) : nullptr;
        return simple ? &simple->missionItem() : nullptr;
    };
    const MissionItem* land = record(count - 1);
    if (!land || land->command() != MAV_CMD_NAV_VTOL_LAND
        || (land->frame() != MAV_FRAME_GLOBAL_RELATIVE_ALT && land->frame() != MAV_FRAME_GLOBAL) || land->param1() != 0
        || land->param2() != 0 || land->param3() != 0) {
        return false;
    }
    const int frame = land->frame();
    const MissionItem* loiter = record(count - 2);
    if (!loiter || loiter->command() != MAV_CMD_NAV_LOITER_TO_ALT || static_cast<int>(loiter->frame()) != frame
        || loiter->param1() != 1 || loiter->param3() != 0 || loiter->param4() != 1) {
        return false;
    }
    const bool stopVideo = CameraSection::scanStopTakingVideo(visualItems, count - 3, false);
    const int position = stopVideo ? count - 3 : count - 2;
    const bool stopPhotos = CameraSection::scanStopTakingPhotos(visualItems, position - 2, false);
    const int markerIndex = stopPhotos ? position - 3 : position - 1;
    const MissionItem* marker = record(markerIndex);
    if (!marker || marker->command() != MAV_CMD_DO_LAND_START || marker->frame() != MAV_FRAME_MISSION || marker->param1() != 0
        || marker->param2() != 0 || marker->param3() != 0 || marker->param4() != 0 || marker->param5() != 0 || marker->param6() != 0) {
        return false;
    }

    const double signedRadius = loiter->param2();
    const QGeoCoordinate loiterPoint(loiter->param5(), loiter->param6());
    const double loiterAlt = loiter->param7();
    const double landLat = land->param5(), landLon = land->param6(), landAlt = land->param7();

    const int removeCount = 3 + (stopPhotos ? 2 : 0) + (stopVideo ? 1 : 0);
    for (int i = 0; i < removeCount; i++) {
        visualItems->removeAt(markerIndex)->deleteLater();
    }

    auto* item = new VTOLLandingComplexItem(masterController, flyView, visualItems);
    item->_ignoreRecalcSignals = true;
    item->setAltitudeMode(frame == MAV_FRAME_GLOBAL_RELATIVE_ALT ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                 : OrvaneQmlGlobal::AltitudeModeAbsolute);
    item->_loiterRadiusFact.setRawValue(qAbs(signedRadius));
    item->_loiterClockwise = signedRadius > 0;
    item->setLoiterCoordinate(loiterPoint);
    if (frame == MAV_FRAME_GLOBAL && loiterAlt > item->_loiterAltitudeFact.rawMax().toDouble()) {
        item->_loiterAltitudeFact.setMax(loiterAlt);
    }
    item->_loiterAltitudeFact.setRawValue(loiterAlt);
    item->_landingCoordinate.setLatitude(landLat);
    item->_landingCoordinate.setLongitude(landLon);
    item->_landingAltitudeFact.setRawValue(landAlt);
    item->_stopTakingPhotosFact.setRawValue(stopPhotos);
    item->_stopTakingVideoFact.setRawValue(stopVideo);
    item->_landingCoordSet = true;
    item->_ignoreRecalcSignals = false;
    item->_recalcFromCoordinateChange();
    item->setDirty(false);
    item->constrainLoiterRadiusForSpecialAirframes();
    visualItems->append(item);
    return true;
}

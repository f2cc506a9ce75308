/*
 * Plans a straight descent to a VTOL landing through three points: descent start (the inherited
 * loiter coordinate), descent end and landing point. Edits arrive as fact or coordinate signals;
 * one recalculation derives the points from distance and heading, the other derives those two
 * facts from the points, and _ignoreRecalcSignals keeps them from calling each other. Both do
 * nothing until _landingCoordSet is true. Altitude and point changes also rerun the check of
 * descent length against the vehicle's sink rate and airspeed. appendMissionItems writes the
 * pattern as mission items, and scanForItem rebuilds it from exactly that sequence.
 */
#include "StraightLandingComplexItem.h"

#include <cmath>

#include "CameraSection.h"
#include "FactEnvironment.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SimpleMissionItem.h"
#include "TerrainQuery.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// QT_TRANSLATE_NOOP only marks the text for translation; the constant itself holds the
// untranslated string.
const QString StraightLandingComplexItem::name(QT_TRANSLATE_NOOP("StraightLandingComplexItem", "Straight Landing"));

namespace {

// These strings are the plan file format. Renaming a coordinate key makes existing plans fail to
// load; renaming a camera key makes its switch silently load as false.
constexpr const char* kDescentStartCoordinateKey = "descentStartCoordinate";
constexpr const char* kDescentEndCoordinateKey   = "descentEndCoordinate";
constexpr const char* kLandingCoordinateKey      = "landCoordinate";
constexpr const char* kStopTakingPhotosKey       = "stopTakingPhotos";
constexpr const char* kStopTakingVideoKey        = "stopVideoPhotos";
// Read from version 1 files, which have this flag in place of an altitude mode.
constexpr const char* kAltitudesAreRelativeKey   = "altitudesAreRelative";
constexpr const char* kDescentEndAMSLKey         = "descentEndAMSLAltAboveTerrain";

// The margin beyond the required distance, single precision as the original editors.
const double kDistanceMargin = static_cast<double>(0.1f);
// In metres. Replaces the lower limit of the landing distance when the active vehicle's vav() is
// true.
constexpr double kVavMinLandingDistance = 180;

// Ignores altitude. An invalid coordinate equals nothing, not even another invalid one, so a
// terrain point that was never set cannot pass for a current one. The comparison is relative: at
// latitude 47 the two may differ by about 5e-11 degrees.
bool sameHorizontal(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && qFuzzyCompare(a.latitude(), b.latitude()) && qFuzzyCompare(a.longitude(), b.longitude());
}

Vehicle* activeVehicle()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->activeVehicle() : nullptr;
}

} // namespace

// Filled on first use, because the constructor's initialiser list already asks for entries before
// its body runs. An unknown name gives a null pointer.
FactMetaData* StraightLandingComplexItem::_meta(const char* factName)
{
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/StraightLandingPattern.FactMetaData.json"), this);
    }
    return _metaDataMap.value(QLatin1String(factName));
}

StraightLandingComplexItem::StraightLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
    , _descentEndAltitudeFact(_settingsGroup, _meta("DescentEndAltitude"), this)
    , _landingDistanceFact(_settingsGroup, _meta("LandingDistance"), this)
    , _landingHeadingFact(_settingsGroup, _meta("LandingHeading"), this)
    , _stopTakingPhotosFact(_settingsGroup, _meta("StopTakingPhotos"), this)
    , _stopTakingVideoFact(_settingsGroup, _meta("StopTakingVideo"), this)
    , _descentEndAMSLAltitudeFact(0, QStringLiteral("descentEndAMSLAltAboveTerrain"), FactMetaData::Double, this)
{
    _editorQml = QStringLiteral("qrc:/qml/StraightLandingPatternEditor.qml");
    _isIncomplete = false;
    _altitudeMode = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    // NaN stands for "not known yet" in all the terrain and AMSL values here. Zero would be taken
    // for real ground at sea level.
    _descentEndAMSLAltitudeFact.setRawValue(qQNaN());
    _descentStartTerrainPoint.setAltitude(qQNaN());
    _descentEndTerrainPoint.setAltitude(qQNaN());
    _landTerrainPoint.setAltitude(qQNaN());

    _loiterAltitudeFact = SettingsFact(_settingsGroup, _meta("DescentStartAltitude"));
    _landingAltitudeFact = SettingsFact(_settingsGroup, _meta("LandingAltitude"));

    // Slots run in the order they were connected: the coordinate takes over the new altitude
    // first, so the slots after it see a point that agrees with the fact.
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_updateLoiterCoodAltitudeFromFact);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_amslEntryAltChanged);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDescentDistanceValid);

    // The AMSL altitude is refreshed before the flight path signal goes out, since the path is
    // drawn from it in the terrain modes.
    connect(&_descentEndAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_updateDescentEndCoodAltitudeFromFact);
    connect(&_descentEndAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_updateDescentEndAmslAltitudeFromFact);
    connect(&_descentEndAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_descentEndAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDescentDistanceValid);

    // The landing altitude does not trigger the descent check: the required distance depends on
    // the heights of descent start and descent end alone.
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_updateLandingCoodAltitudeFromFact);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_amslExitAltChanged);

    // Distance and heading move the two descent points and leave the landing point where it is.
    for (Fact* fact : { static_cast<Fact*>(&_landingDistanceFact), static_cast<Fact*>(&_landingHeadingFact) }) {
        connect(fact, &Fact::valueChanged, this, &StraightLandingComplexItem::_recalcFromHeadingAndDistanceChange);
        connect(fact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDirty);
    }
    for (Fact* fact : { static_cast<Fact*>(&_stopTakingPhotosFact), static_cast<Fact*>(&_stopTakingVideoFact) }) {
        // Each switch adds or removes mission items, so the numbers of the items behind this one
        // shift.
        connect(fact, &Fact::valueChanged, this, [this]() { emit lastSequenceNumberChanged(lastSequenceNumber()); });
        connect(fact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDirty);
    }
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(&_descentEndAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &StraightLandingComplexItem::_setDirty);

    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &StraightLandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &StraightLandingComplexItem::_setDescentDistanceValid);

    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &StraightLandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);

    connect(this, &StraightLandingComplexItem::descentEndCoordinateChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(this, &StraightLandingComplexItem::descentEndCoordinateChanged, this, &StraightLandingComplexItem::_setDescentDistanceValid);
    connect(this, &StraightLandingComplexItem::descentEndCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);

    // A new mode gives the same numbers another meaning, so the AMSL altitudes, the permitted
    // ranges and the flight path are all worked out again.
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &StraightLandingComplexItem::_amslEntryAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &StraightLandingComplexItem::_amslExitAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &StraightLandingComplexItem::_onDefaultMissionItemAltitudeChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &StraightLandingComplexItem::_setDirty);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    if (_missionController) {
        // Relative altitudes count from the planned home position, so moving home changes the AMSL
        // entry and exit although no fact of this item changed.
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StraightLandingComplexItem::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StraightLandingComplexItem::_amslExitAltChanged);
    }
    // The entry is taken as the top of the pattern and the exit as its bottom, so their changes
    // are passed on as changes of the maximum and minimum.
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslExitAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(this, &LandingComplexItem::landingCoordSetChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    // _terrainAltitudesMissing tests this fact for NaN, so a height that arrives or is lost can
    // change whether the item may be saved.
    connect(&_descentEndAMSLAltitudeFact, &Fact::rawValueChanged, this, &VisualMissionItem::readyForSaveStateChanged);

    if (_controllerVehicle && _controllerVehicle->apmFirmware()) {
        _stopTakingPhotosFact.setRawValue(false);
        _stopTakingVideoFact.setRawValue(false);
    }

    _recalcFromHeadingAndDistanceChange();
    _onDefaultMissionItemAltitudeChanged();
    constrainLandingDistance();
    // Must stay last: the slots connected above may already have marked the new item as changed
    // during the calls before it.
    setDirty(false);
}

// The mission controller holds one validity flag, which this item lowered while its descent was
// too short or unchecked. Deleting the item has to raise it again, or the warning would outlive
// its cause.
StraightLandingComplexItem::~StraightLandingComplexItem()
{
    if (!_descentDistanceValid && _liveMissionController) {
        _liveMissionController->setValidStraightLanding(true);
    }
}

// anyFactChanged goes out on every call, also when the item was marked as changed before.
void StraightLandingComplexItem::_setDirty()
{
    emit anyFactChanged();
    setDirty(true);
}

// The four fixed items take the numbers up to _sequenceNumber + 3; stopping photos adds two and
// stopping video one. Starting at 5 with both switches on, the last is 5 + 3 + 2 + 1 = 11. The sum
// has to match what appendMissionItems creates.
int StraightLandingComplexItem::lastSequenceNumber() const
{
    return _sequenceNumber + 3 + (_stopTakingPhotosFact.rawValue().toBool() ? 2 : 0) + (_stopTakingVideoFact.rawValue().toBool() ? 1 : 0);
}

void StraightLandingComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// The length over ground of both legs; QGeoCoordinate distances leave altitude out.
double StraightLandingComplexItem::complexDistance() const
{
    return _loiterCoordinate.distanceTo(_descentEndCoordinate) + _descentEndCoordinate.distanceTo(_landingCoordinate);
}

// Adds the descent end, which the base class does not know, to the base check. It matters only in
// the above-terrain mode, where appendMissionItems sends the AMSL value instead of the entered
// altitude.
bool StraightLandingComplexItem::_terrainAltitudesMissing() const
{
    return LandingComplexItem::_terrainAltitudesMissing()
        || (_altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain
            && std::isnan(_descentEndAMSLAltitudeFact.rawValue().toDouble()));
}

void StraightLandingComplexItem::enforceConstraints()
{
    // The distance limit comes first because it can move the descent end, which the check at the
    // end measures from.
    constrainLandingDistance();
    _onDefaultMissionItemAltitudeChanged();
    // The parameters may have arrived: the descent can be checked now.
    _setDescentDistanceValid();
}

// ---- geometry

void StraightLandingComplexItem::_recalcFromHeadingAndDistanceChange()
{
    // Rebuilds descent end and descent start from the landing point. Without a landing point there
    // is nothing to measure from, and while signals are blocked the change came from the opposite
    // calculation.
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double distance = _landingDistanceFact.rawValue().toDouble();
    // The heading is the direction of flight, so the descent points lie the opposite way. Heading
    // 90 gives azimuth 270, points to the west. The sum is not wrapped: 200 gives 380, the same
    // direction as 20.
    const double azimuth = _landingHeadingFact.rawValue().toDouble() + 180;

    _descentEndCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, azimuth);
    _descentEndCoordinate.setAltitude(_descentEndAltitudeFact.rawValue().toDouble());
    const double required = _requiredDescentDistance();
    // The descent leg is made just long enough for the check: a required 480 m is placed at 480.1
    // m, so rounding cannot push it below the limit. With the requirement unknown, the leg gets
    // the same length as the landing distance.
    _loiterCoordinate = _descentEndCoordinate.atDistanceAndAzimuth(std::isnan(required) ? distance : required + kDistanceMargin, azimuth);
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());

    // Both points are final before the first signal, because its slots read both. Without the
    // guard, loiterCoordinateChanged would write distance and heading back and start another
    // round.
    _ignoreRecalcSignals = true;
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
    emit descentEndCoordinateChanged(_descentEndCoordinate);
    _ignoreRecalcSignals = false;
}

// The reverse direction: distance and heading follow from the points. The guard stops the two
// assignments from calling _recalcFromHeadingAndDistanceChange, which would move the descent start
// away from where it was just put.
void StraightLandingComplexItem::_recalcFromCoordinateChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    _ignoreRecalcSignals = true;
    _landingDistanceFact.setRawValue(_landingCoordinate.distanceTo(_descentEndCoordinate));
    _landingHeadingFact.setRawValue(_descentEndCoordinate.azimuthTo(_landingCoordinate));
    _ignoreRecalcSignals = false;
}

// The altitude lives both in the fact and in the coordinate. The signals go out although the
// position is unchanged, so that listeners pick up the new height.
void StraightLandingComplexItem::_updateLoiterCoodAltitudeFromFact()
{
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
}

void StraightLandingComplexItem::_updateDescentEndCoodAltitudeFromFact()
{
    _descentEndCoordinate.setAltitude(_descentEndAltitudeFact.rawValue().toDouble());
    emit descentEndCoordinateChanged(_descentEndCoordinate);
}

void StraightLandingComplexItem::_updateLandingCoodAltitudeFromFact()
{
    _landingCoordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    emit landingCoordinateChanged(_landingCoordinate);
}

// With the ground height unknown the sum is NaN as well, so the AMSL altitude becomes unknown
// rather than keeping a value that belongs to the old altitude.
void StraightLandingComplexItem::_updateDescentEndAmslAltitudeFromFact()
{
    _descentEndAMSLAltitudeFact.setRawValue(_descentEndAltitudeFact.rawValue().toDouble() + _descentEndTerrainPoint.altitude());
}

// Position and altitude both count in the comparison; setting the same point again emits nothing
// and so does not mark the item as changed.
void StraightLandingComplexItem::_setDescentEndCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _descentEndCoordinate) {
        _descentEndCoordinate = coordinate;
        emit descentEndCoordinateChanged(coordinate);
    }
}

// Uses the given descent end only for its distance from the landing point, limits that to the
// range of the landing distance fact, and lays the result on the line from the landing point
// towards the descent start. With a minimum of 180 m, a point 120 m out is returned at 180 m.
QGeoCoordinate StraightLandingComplexItem::_getConstrainedDescentEndPoint(const QGeoCoordinate& descentStart,
                                                                          const QGeoCoordinate& descentEnd,
                                                                          const QGeoCoordinate& land)
{
    const double minimum = _landingDistanceFact.rawMin().toDouble();
    const double maximum = _landingDistanceFact.rawMax().toDouble();
    double distance = land.distanceTo(descentEnd);
    if (distance < minimum) {
        distance = minimum;
    } else if (distance > maximum) {
        distance = maximum;
    }
    return land.atDistanceAndAzimuth(distance, land.azimuthTo(descentStart));
}

// The start is moved first and the descent end is then swung onto the new line, keeping its
// distance from the landing point as long as that is within limits.
void StraightLandingComplexItem::setDescentStartAndConstrainDescentEnd(const QGeoCoordinate& descentStart)
{
    setLoiterCoordinate(descentStart);
    _setDescentEndCoordinate(_getConstrainedDescentEndPoint(descentStart, _descentEndCoordinate, _landingCoordinate));
}

// The landing point moves while the descent start stays. The distance is measured anew from the
// new landing point to the old descent end and then limited.
void StraightLandingComplexItem::setLandAndConstrainDescentEnd(const QGeoCoordinate& landCoordinate)
{
    setLandingCoordinate(landCoordinate);
    _setDescentEndCoordinate(_getConstrainedDescentEndPoint(_loiterCoordinate, _descentEndCoordinate, landCoordinate));
}

// Meant for small steps, such as a drag. Unlike the two methods above, it does not limit a bad
// distance but ignores the request.
void StraightLandingComplexItem::setConstrainedDescentEnd(const QGeoCoordinate& descentEnd)
{
    const double minimum = _landingDistanceFact.rawMin().toDouble();
    const double maximum = _landingDistanceFact.rawMax().toDouble();
    const double distance = _landingCoordinate.distanceTo(descentEnd);
    // The last condition refuses jumps: with a minimum of 180 m, a target 200 m from the present
    // descent end is dropped even if its distance from the landing point is fine. An accepted
    // target gives only its distance; the point stays on the line to the descent start.
    if (distance > minimum && distance < maximum && descentEnd.distanceTo(_descentEndCoordinate) < minimum) {
        _setDescentEndCoordinate(_landingCoordinate.atDistanceAndAzimuth(distance, _landingCoordinate.azimuthTo(_loiterCoordinate)));
    }
}

// ---- the descent check

double StraightLandingComplexItem::_maxSinkRate() const
{
    // NaN means unknown: offline planning, parameters not loaded yet, or a vehicle without the
    // sink rate parameter. Callers must test for it.
    Vehicle* vehicle = _masterController && !_masterController->offline() ? _masterController->managerVehicle() : nullptr;
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parametersReady() || !parameters->parameterExists(-1, QStringLiteral("FW_T_SINK_R_SP"))) {
        return qQNaN();
    }
    const double sinkSetpoint = parameters->getParameter(-1, QStringLiteral("FW_T_SINK_R_SP"))->rawValue().toDouble();
    if (parameters->parameterExists(-1, QStringLiteral("FW_T_F_ALT_ERR")) && parameters->parameterExists(-1, QStringLiteral("FW_T_SINK_MAX"))
        && parameters->getParameter(-1, QStringLiteral("FW_T_F_ALT_ERR"))->rawValue().toInt() > 0) {
        const double sinkMax = parameters->getParameter(-1, QStringLiteral("FW_T_SINK_MAX"))->rawValue().toDouble();
        // With the altitude error parameter above zero, four fifths of the span between setpoint
        // and maximum are used. A setpoint of 2 m/s and a maximum of 5 m/s give (5 - 2) * 0.8 + 2
        // = 4.4 m/s. A NaN result falls back to the setpoint.
        const double rate = (sinkMax - sinkSetpoint) * 0.8 + sinkSetpoint;
        if (!std::isnan(rate)) {
            return rate;
        }
    }
    return sinkSetpoint;
}

// Follows the same rules as _maxSinkRate: NaN while offline, before the parameters are ready or
// when the vehicle lacks this one.
double StraightLandingComplexItem::_arspTrim() const
{
    Vehicle* vehicle = _masterController && !_masterController->offline() ? _masterController->managerVehicle() : nullptr;
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parametersReady() || !parameters->parameterExists(-1, QStringLiteral("FW_AIRSPD_TRIM"))) {
        return qQNaN();
    }
    return parameters->getParameter(-1, QStringLiteral("FW_AIRSPD_TRIM"))->rawValue().toDouble();
}

// The ground covered while sinking from the start to the end altitude, plus a fifth in reserve, or
// NaN when a vehicle value is unknown. The heights 80 m and 20 m at 20 m/s airspeed and 3 m/s sink
// take 20 s, so 400 m, and 480 m with the reserve.
double StraightLandingComplexItem::_requiredDescentDistance()
{
    const double sinkRate = _maxSinkRate();
    const double airspeed = _arspTrim();
    // A rate of zero or less gives no distance at all: it counts as unknown.
    if (std::isnan(sinkRate) || std::isnan(airspeed) || !(sinkRate > 0)) {
        qCWarning(LandingComplexItemLog) << "_requiredDescentDistance" << ": Sink Rate or Air Speed invalid.";
        return qQNaN();
    }
    const double height = _loiterAltitudeFact.rawValue().toDouble() - _descentEndAltitudeFact.rawValue().toDouble();
    return airspeed * height / sinkRate * 1.2;
}

// Works out whether the descent leg is long enough and passes changes on to the mission
// controller. It is connected to several signals, so one edit can run it more than once.
void StraightLandingComplexItem::_setDescentDistanceValid()
{
    // A one-time skip requested by scanForItem: this call only clears the flag, and the next one
    // checks again.
    if (_skipNextDescentCheck) {
        _skipNextDescentCheck = false;
        return;
    }
    const double required = _requiredDescentDistance();
    bool valid = false;
    const bool known = !std::isnan(required);
    // Announced through the validity signal too, so that listeners can tell "too short" from
    // "cannot be checked" even when the verdict itself stays the same.
    if (known != _descentDistanceKnown) {
        _descentDistanceKnown = known;
        emit descentDistanceValidChanged();
    }
    if (std::isnan(required)) {
        // Without the parameters the descent cannot be checked: it does not count as
        // valid, so the upload warning stays until they are known.
        if (_warnAboutMissingParameters) {
            // A warning in the message area, not a dialog: planning goes on without the vehicle.
            vehicleHost()->showMessage(tr("Warning: parameters missing, unable to determine required landing pattern distance."),
                                       VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
            // Said once per item, since the check runs again on later edits.
            _warnAboutMissingParameters = false;
        }
        // Before a landing point is set the previous verdict stays untouched. After that, an
        // unknown requirement counts as not valid and is reported below.
        if (!_landingCoordSet) {
            return;
        }
    } else {
        // Exactly the required length is enough. Distances are measured over ground, without the
        // altitude difference.
        valid = _loiterCoordinate.distanceTo(_descentEndCoordinate) >= required;
    }
    if (valid != _descentDistanceValid) {
        qCDebug(LandingComplexItemLog) << "_setDescentDistanceValid" << (valid ? "true" : "false");
        _descentDistanceValid = valid;
        emit descentDistanceValidChanged();
        if (_missionController) {
            _missionController->setValidStraightLanding(valid);
        }
    }
}

// Asks for the active vehicle, unlike the descent check, which uses the plan's own. For other
// vehicles, or with none, neither the limit nor the points are touched.
void StraightLandingComplexItem::constrainLandingDistance()
{
    Vehicle* vehicle = activeVehicle();
    if (!vehicle || !vehicle->vav()) {
        return;
    }
    _landingDistanceFact.setMin(kVavMinLandingDistance);
    bool valueOk = false, minOk = false;
    const double value = _landingDistanceFact.rawValue().toDouble(&valueOk);
    const double minimum = _landingDistanceFact.rawMin().toDouble(&minOk);
    // The value is raised only if both conversions worked. A distance of 150 m becomes 180 m.
    if (valueOk && minOk && minimum > value) {
        _landingDistanceFact.setRawValue(minimum);
    }
    // Raising the fact does not move the points while recalculation is blocked, as it is during
    // load, so the descent end is brought within the limits here in any case.
    setLandAndConstrainDescentEnd(_landingCoordinate);
}

// Sets the permitted altitude ranges and pulls the present values into them. It also runs on each
// change of altitude mode, because the limits depend on it.
void StraightLandingComplexItem::_onDefaultMissionItemAltitudeChanged()
{
    FactMetaData* endMeta = _meta("DescentEndAltitude");
    double minimum = endMeta->rawMin().toDouble();
    double maximum = endMeta->rawMax().toDouble();
    Vehicle* manager = _masterController && !_masterController->offline() ? _masterController->managerVehicle() : nullptr;
    // A connected vehicle of this kind has a fixed range in place of the one from the metadata; an
    // offline plan keeps the metadata range.
    if (manager && manager->vector()) {
        minimum = 10;
        maximum = 50;
    }
    const double value = _descentEndAltitudeFact.rawValue().toDouble();
    // An absolute altitude includes the height of the ground, so a limit meant for height above
    // ground would cut it. With a maximum of 50, a value of 480 raises the maximum to 480 and is
    // kept; in another mode it is reduced to 50.
    if (_altitudeMode == OrvaneQmlGlobal::AltitudeModeAbsolute && value > maximum) {
        maximum = value;
    }
    // The limits are set before the value is corrected, so the corrected value already lies inside
    // the new range.
    _descentEndAltitudeFact.setMin(minimum);
    _descentEndAltitudeFact.setMax(maximum);
    if (minimum > value) {
        _descentEndAltitudeFact.setRawValue(minimum);
    } else if (value > maximum) {
        _descentEndAltitudeFact.setRawValue(maximum);
    }
    FactMetaData* startMeta = _meta("DescentStartAltitude");
    handleLoiterAltitudeFactConstraints(startMeta->rawMin().toDouble(), startMeta->rawMax().toDouble());
}

// ---- terrain

void StraightLandingComplexItem::_reallyUpdateTerrainAltitude()
{
    // One query covers all three points, so it waits until each of them is valid.
    if (!_loiterCoordinate.isValid() || !_descentEndCoordinate.isValid() || !_landingCoordinate.isValid()) {
        return;
    }
    // Only positions are compared: changing an altitude does not cause a new terrain request.
    if (sameHorizontal(_loiterCoordinate, _descentStartTerrainPoint) && sameHorizontal(_descentEndCoordinate, _descentEndTerrainPoint)
        && sameHorizontal(_landingCoordinate, _landTerrainPoint)) {
        return;
    }
    _descentStartTerrainPoint = _loiterCoordinate;
    _descentEndTerrainPoint = _descentEndCoordinate;
    _landTerrainPoint = _landingCoordinate;
    // The old heights belong to the old positions. Until the answer comes they count as unknown,
    // so a new altitude is not added to the wrong ground.
    _descentStartTerrainPoint.setAltitude(qQNaN());
    _descentEndTerrainPoint.setAltitude(qQNaN());
    _landTerrainPoint.setAltitude(qQNaN());
    // Deleting the earlier query also cuts its connection, so a late answer for the old positions
    // cannot be stored against the new ones. Deleting null is harmless.
    delete _currentTerrainAtCoordinateQuery.data();
    auto* query = new TerrainAtCoordinateQuery(true);
    _currentTerrainAtCoordinateQuery = query;
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &StraightLandingComplexItem::_terrainDataReceived);
    _setTerrainUnavailable(false);
    // The order fixes the meaning of the answer: _terrainDataReceived reads start, end and landing
    // from the indexes 0, 1 and 2.
    query->requestData({ _loiterCoordinate, _descentEndCoordinate, _landingCoordinate });
}

void StraightLandingComplexItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    _forgetTerrainQuery();
    _setTerrainUnavailable(!(success && heights.count() > 2));
    // Fewer than three heights count as a failure, because a partial list would leave at least one
    // point without ground.
    if (success && heights.count() > 2) {
        qCDebug(LandingComplexItemLog) << " received terrain altitudes: descentStart =" << heights[0] << ", descentEnd =" << heights[1]
                                       << ", land =" << heights[2];
        _descentStartTerrainPoint.setAltitude(heights[0]);
        _descentEndTerrainPoint.setAltitude(heights[1]);
        _landTerrainPoint.setAltitude(heights[2]);
    } else {
        qCDebug(LandingComplexItemLog) << "terrain query not successful";
        _descentStartTerrainPoint.setAltitude(qQNaN());
        _descentEndTerrainPoint.setAltitude(qQNaN());
        _landTerrainPoint.setAltitude(qQNaN());
        // The AMSL altitudes were for the ground the points stood on before.
        _amslAltAboveTerrainFact.setRawValue(qQNaN());
        _descentEndAMSLAltitudeFact.setRawValue(qQNaN());
        _landingAMSLAltitudeFact.setRawValue(qQNaN());
        // Said also when the altitudes were unknown already: now the reason is known.
        emit readyForSaveStateChanged();
    }
    // The 0 is sent on success and failure alike; the heights themselves are in the three terrain
    // points.
    emit terrainAltitudeChanged(0);
}

// AMSL altitude is entered altitude plus ground height: 60 m over ground at 420 m gives 480 m.
// Each point is handled by itself, and where the ground is unknown the present value stays, which
// preserves one read from a plan file.
void StraightLandingComplexItem::_updateTerrainAltitudes()
{
    if (!std::isnan(_descentStartTerrainPoint.altitude())) {
        _amslAltAboveTerrainFact.setRawValue(_loiterAltitudeFact.rawValue().toDouble() + _descentStartTerrainPoint.altitude());
    }
    if (!std::isnan(_descentEndTerrainPoint.altitude())) {
        _descentEndAMSLAltitudeFact.setRawValue(_descentEndAltitudeFact.rawValue().toDouble() + _descentEndTerrainPoint.altitude());
    }
    if (!std::isnan(_landTerrainPoint.altitude())) {
        _landingAMSLAltitudeFact.setRawValue(_landingAltitudeFact.rawValue().toDouble() + _landTerrainPoint.altitude());
    }
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
    emit _updateFlightPathSegmentsSignal();
}

// Brings the descent end to AMSL for the flight path, whatever the altitude mode. An absolute
// altitude already is AMSL and passes through.
double StraightLandingComplexItem::amslDescentEndAlt() const
{
    const double altitude = _descentEndAltitudeFact.rawValue().toDouble();
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeRelative:
        // Without a mission controller there is no home altitude to add, and the result is NaN
        // rather than a misleading number.
        return altitude + (_missionController ? _missionController->plannedHomePosition().altitude() : qQNaN());
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
    case OrvaneQmlGlobal::AltitudeModeTerrainFrame:
        return _descentEndAMSLAltitudeFact.rawValue().toDouble();
    default:
        return altitude;
    }
}

void StraightLandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The old segments are deleted and the new ones added between beginReset and endReset, so
    // views take the exchange as one change.
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    _appendFlightPathSegment(_loiterCoordinate, amslEntryAlt(), _descentEndCoordinate, amslDescentEndAlt());
    // The second leg ends at the height of the descent end, not at the landing altitude: the path
    // stays level until it is over the landing point, where the VTOL landing goes down.
    _appendFlightPathSegment(_descentEndCoordinate, amslDescentEndAlt(), _landingCoordinate, amslDescentEndAlt());
    _flightPathSegments.endReset();
    _onSegmentTerrainCollisionChanged();
}

// ---- mission items

MissionItem* StraightLandingComplexItem::createDoLandStartItem(int seqNum, QObject* parent)
{
    // The marker that opens the pattern. scanForItem demands this frame and zeros in the first six
    // parameters.
    return new MissionItem(seqNum, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0, true, false, parent);
}

// Serves both descent points. NaN in param4 leaves the heading to the vehicle. scanForItem expects
// param1 to param3 to be zero.
MissionItem* StraightLandingComplexItem::createDescentItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_NAV_WAYPOINT, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL, 0, 0, 0, qQNaN(),
                           lat, lon, alt, true, false, parent);
}

// Uses the same frame rule as the waypoints; scanForItem rejects a pattern whose three position
// items differ in frame.
MissionItem* StraightLandingComplexItem::createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_NAV_VTOL_LAND, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL, 0, 0, 0, qQNaN(),
                           lat, lon, alt, true, false, parent);
}

// The order is fixed: marker, photo stop, video stop, descent start, descent end, landing.
// scanForItem walks it backwards, so a change here needs the same change there.
void StraightLandingComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    QList<MissionItem*> created;
    int seqNum = _sequenceNumber;
    created << createDoLandStartItem(seqNum++, missionItemParent);
    if (_stopTakingPhotosFact.rawValue().toBool()) {
        // The camera helpers get seqNum itself, not a number already advanced: they have to move
        // it on by two for photos and one for video to agree with lastSequenceNumber.
        CameraSection::appendStopTakingPhotos(created, seqNum, missionItemParent);
    }
    if (_stopTakingVideoFact.rawValue().toBool()) {
        CameraSection::appendStopTakingVideo(created, seqNum, missionItemParent);
    }
    // Above-terrain altitudes are sent as AMSL in the global frame: 60 m over ground at 420 m goes
    // out as 480. These values are NaN while terrain is missing, which _terrainAltitudesMissing
    // reports.
    const bool relative = _altitudeMode == OrvaneQmlGlobal::AltitudeModeRelative;
    const bool terrain = _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    const double startAlt = terrain ? _amslAltAboveTerrainFact.rawValue().toDouble() : _loiterAltitudeFact.rawValue().toDouble();
    const double endAlt = terrain ? _descentEndAMSLAltitudeFact.rawValue().toDouble() : _descentEndAltitudeFact.rawValue().toDouble();
    const double landAlt = terrain ? _landingAMSLAltitudeFact.rawValue().toDouble() : _landingAltitudeFact.rawValue().toDouble();
    created << createDescentItem(seqNum++, relative, _loiterCoordinate.latitude(), _loiterCoordinate.longitude(), startAlt,
                                 missionItemParent);
    created << createDescentItem(seqNum++, relative, _descentEndCoordinate.latitude(), _descentEndCoordinate.longitude(), endAlt,
                                 missionItemParent);
    created << createLandItem(seqNum++, relative, _landingCoordinate.latitude(), _landingCoordinate.longitude(), landAlt,
                              missionItemParent);
    // Collected in a list of their own first, so the tag does not touch items already in the
    // caller's list.
    for (MissionItem* item : created) {
        item->setGroupTag(groupTag);
    }
    items << created;
}

// ---- plan file

void StraightLandingComplexItem::save(QJsonArray& missionItems)
{
    // Writes version 2. A changed layout needs a new number and a matching branch in load, which
    // rejects versions it does not know.
    QJsonObject saveObject;
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = 2;
    saveObject[QLatin1String(VisualMissionItem::jsonTypeKey)] = QLatin1String(VisualMissionItem::jsonTypeComplexItemValue);
    saveObject[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)] = QLatin1String(jsonComplexItemTypeValue);

    QJsonValue value;
    QGeoCoordinate coordinate = _loiterCoordinate;
    // The coordinates carry the entered altitudes in the item's altitude mode, not AMSL, which is
    // stored under separate keys below.
    coordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kDescentStartCoordinateKey)] = value;
    coordinate = _descentEndCoordinate;
    coordinate.setAltitude(_descentEndAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kDescentEndCoordinateKey)] = value;
    coordinate = _landingCoordinate;
    coordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kLandingCoordinateKey)] = value;

    saveObject[QLatin1String(kStopTakingPhotosKey)] = _stopTakingPhotosFact.rawValue().toBool();
    saveObject[QLatin1String(kStopTakingVideoKey)] = _stopTakingVideoFact.rawValue().toBool();
    saveObject[QLatin1String(_jsonAltitudeModeKey)] = static_cast<int>(_altitudeMode);
    // An unknown altitude is NaN, which JSON text cannot express and Qt writes as null.
    saveObject[QLatin1String(_jsonLoiterAMSLAltAboveTerrainKey)] = _amslAltAboveTerrainFact.rawValue().toDouble();
    saveObject[QLatin1String(kDescentEndAMSLKey)] = _descentEndAMSLAltitudeFact.rawValue().toDouble();
    saveObject[QLatin1String(_jsonLandAMSLAltAboveTerrainKey)] = _landingAMSLAltitudeFact.rawValue().toDouble();

    missionItems.append(saveObject);
}

// Accepts versions 1 and 2. A failure returns false with errorString set, but fields read up to
// that point stay changed, so a failed item should not be used further.
bool StraightLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> patternKeys = {
        { kDescentStartCoordinateKey, QJsonValue::Array, true },
        { kDescentEndCoordinateKey, QJsonValue::Array, true },
        { kLandingCoordinateKey, QJsonValue::Array, true },
        { kStopTakingPhotosKey, QJsonValue::Bool, false },
        { kStopTakingVideoKey, QJsonValue::Bool, false },
    };
    if (!_validateLoadObject(complexObject, patternKeys, jsonComplexItemTypeValue, errorString)) {
        return false;
    }

    setSequenceNumber(sequenceNumber);
    // The points arrive one by one, and each altitude assignment emits signals. Without the block,
    // distance and heading would be derived from a mix of new and old points. Every early return
    // below has to lift it again.
    _ignoreRecalcSignals = true;

    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version == 1) {
        const QList<JsonHelper::KeyValidateInfo> v1Keys = { { kAltitudesAreRelativeKey, QJsonValue::Bool, true } };
        if (!JsonHelper::validateKeys(complexObject, v1Keys, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        // The mode is set before the altitudes are read, as the file's numbers have a meaning only
        // within it.
        setAltitudeMode(complexObject[QLatin1String(kAltitudesAreRelativeKey)].toBool() ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                                        : OrvaneQmlGlobal::AltitudeModeAbsolute);
    } else if (version == 2) {
        if (!_loadAltitudeModeAndTerrain(complexObject, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        // A file without the descent end's AMSL altitude has none: NaN, never 0 m AMSL.
        const QJsonValue descentEndAmsl = complexObject.value(QLatin1String(kDescentEndAMSLKey));
        _descentEndAMSLAltitudeFact.setRawValue(descentEndAmsl.isUndefined() ? qQNaN() : JsonHelper::possibleNaNJsonValue(descentEndAmsl));
    } else {
        errorString = tr("%1 complex item version %2 not supported").arg(QLatin1String(jsonComplexItemTypeValue)).arg(version);
        _ignoreRecalcSignals = false;
        return false;
    }

    QGeoCoordinate coordinate;
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kDescentStartCoordinateKey)], true, coordinate, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    _loiterCoordinate = coordinate;
    _loiterAltitudeFact.setRawValue(coordinate.altitude());
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kDescentEndCoordinateKey)], true, coordinate, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    // The AMSL altitude read from the file stays until terrain is known here.
    const double descentEndAmsl = _descentEndAMSLAltitudeFact.rawValue().toDouble();
    _descentEndCoordinate = coordinate;
    _descentEndAltitudeFact.setRawValue(coordinate.altitude());
    // Setting the altitude just ran _updateDescentEndAmslAltitudeFromFact. With the ground unknown
    // it wrote 60 + NaN = NaN over the 480 read from the file, so the saved value is put back.
    if (std::isnan(_descentEndTerrainPoint.altitude())) {
        _descentEndAMSLAltitudeFact.setRawValue(descentEndAmsl);
    }
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kLandingCoordinateKey)], true, coordinate, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    _landingCoordinate = coordinate;
    _landingAltitudeFact.setRawValue(coordinate.altitude());

    // Has to wait until all three points are read, because it may move the descent end along the
    // line between the other two.
    constrainLandingDistance();
    _stopTakingPhotosFact.setRawValue(complexObject[QLatin1String(kStopTakingPhotosKey)].toBool(false));
    _stopTakingVideoFact.setRawValue(complexObject[QLatin1String(kStopTakingVideoKey)].toBool(false));

    // Both flags must be set before the next call, which otherwise returns without deriving
    // distance and heading.
    _landingCoordSet = true;
    _ignoreRecalcSignals = false;
    _recalcFromCoordinateChange();
    // Checks made during loading saw incomplete points, so the verdict is taken again on the
    // finished pattern.
    _setDescentDistanceValid();
    emit coordinateChanged(_loiterCoordinate);
    // Reruns the slots that depend on the mode, now with the loaded altitudes: among other things
    // the descent end's range is set again and, in absolute mode, widened to fit the loaded value.
    emit altitudeModeChanged();
    return true;
}

// ---- a downloaded mission

bool StraightLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    qCDebug(LandingComplexItemLog) << "scanForItem" << "count" << visualItems->count();
    const int count = visualItems->count();
    // Replaces the raw items of a landing pattern at the very end of the list with one complex
    // item. The shortest pattern has four items: marker, two waypoints and landing.
    if (count <= 3) {
        return false;
    }
    // Gives null for an index outside the list and for entries that are not simple items, so the
    // tests below need no bounds checks of their own.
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
    // The landing item decides the frame, because the rebuilt item has a single altitude mode for
    // all its points.
    const int frame = land->frame();
    auto isDescentWaypoint = [frame](const MissionItem* item) {
        return item && item->command() == MAV_CMD_NAV_WAYPOINT && static_cast<int>(item->frame()) == frame && item->param1() == 0
            && item->param2() == 0 && item->param3() == 0;
    };
    const MissionItem* descentEnd = record(count - 2);
    const MissionItem* descentStart = record(count - 3);
    if (!isDescentWaypoint(descentEnd) || !isDescentWaypoint(descentStart)) {
        return false;
    }
    // From here the scan moves backwards over the optional camera items. With 10 items and both
    // stops, the start is at 7, video at 6, photos at 4 and 5, and the marker at 3.
    int first = count - 3;
    const bool stopVideo = CameraSection::scanStopTakingVideo(visualItems, first - 1, false);
    if (stopVideo) {
        first -= 1;
    }
    // Tested after video and two places before the first item found so far, since the photo stop
    // takes two items. The index below zero that a short list can give is passed on to the helper.
    const bool stopPhotos = CameraSection::scanStopTakingPhotos(visualItems, first - 2, false);
    if (stopPhotos) {
        first -= 2;
    }
    const int markerIndex = first - 1;
    const MissionItem* marker = record(markerIndex);
    if (!marker || marker->command() != MAV_CMD_DO_LAND_START || marker->frame() != MAV_FRAME_MISSION || marker->param1() != 0
        || marker->param2() != 0 || marker->param3() != 0 || marker->param4() != 0 || marker->param5() != 0 || marker->param6() != 0) {
        return false;
    }

    // Everything needed is copied out now, because the records belong to items that are removed
    // below. Nothing in the list has been changed up to this point, so every refusal above leaves
    // it as it was.
    const QGeoCoordinate start(descentStart->param5(), descentStart->param6());
    const QGeoCoordinate end(descentEnd->param5(), descentEnd->param6());
    const double startAlt = descentStart->param7();
    const double endAlt = descentEnd->param7();
    const double landLat = land->param5(), landLon = land->param6(), landAlt = land->param7();

    const int removeCount = 4 + (stopPhotos ? 2 : 0) + (stopVideo ? 1 : 0);
    // The list closes up after each removal, so the same index is used throughout. In the example
    // above, seven items go, from 3 to 9.
    for (int i = 0; i < removeCount; i++) {
        visualItems->removeAt(markerIndex)->deleteLater();
    }

    auto* item = new StraightLandingComplexItem(masterController, flyView, visualItems);
    item->_ignoreRecalcSignals = true;
    // The items do not tell whether a global altitude was planned as absolute or above terrain, so
    // a pattern planned above terrain comes back with absolute altitudes.
    item->setAltitudeMode(frame == MAV_FRAME_GLOBAL_RELATIVE_ALT ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                 : OrvaneQmlGlobal::AltitudeModeAbsolute);
    item->setLoiterCoordinate(start);
    item->_setDescentEndCoordinate(end);
    if (frame == MAV_FRAME_GLOBAL) {
        // Absolute altitudes can lie well above limits meant for height over ground, so the
        // maximum is raised before each value is set. The flag makes one descent check pass while
        // the two altitudes are set one after the other.
        item->_skipNextDescentCheck = true;
        if (startAlt > item->_loiterAltitudeFact.rawMax().toDouble()) {
            item->_loiterAltitudeFact.setMax(startAlt);
        }
        if (endAlt > item->_descentEndAltitudeFact.rawMax().toDouble()) {
            item->_descentEndAltitudeFact.setMax(endAlt);
        }
    }
    item->_loiterAltitudeFact.setRawValue(startAlt);
    item->_descentEndAltitudeFact.setRawValue(endAlt);
    // Latitude and longitude are set directly, without the setter and its signals; the altitude
    // follows through the fact.
    item->_landingCoordinate.setLatitude(landLat);
    item->_landingCoordinate.setLongitude(landLon);
    item->_landingAltitudeFact.setRawValue(landAlt);
    item->_stopTakingPhotosFact.setRawValue(stopPhotos);
    item->_stopTakingVideoFact.setRawValue(stopVideo);
    item->_landingCoordSet = true;
    item->_ignoreRecalcSignals = false;
    item->_recalcFromCoordinateChange();
    // Reading a mission is not an edit. The distance limit is applied after this on purpose of
    // order: if it has to move the descent end, the item counts as changed compared with the
    // mission it came from.
    item->setDirty(false);
    item->constrainLandingDistance();
    visualItems->append(item);
    return true;
}

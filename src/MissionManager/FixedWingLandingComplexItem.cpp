/*
 * Keeps a fixed-wing landing approach consistent while its inputs change: a descent on a loiter
 * circle, then a straight leg from a tangent point of that circle to the landing point. Heading,
 * distance, slope, radius and the two coordinates depend on one another, so an edit to one fires a
 * signal whose slot recomputes the others, with _ignoreRecalcSignals stopping the updates from
 * echoing back. The same pattern can be written out as mission items, saved to and loaded from
 * JSON, or recognised at the end of a list of plain items. Recomputing from the coordinates needs
 * _landingCoordSet, so load and scanForItem raise it before their final recalculation. A connected
 * PX4 vehicle's landing angle parameter additionally drives a warning and a limit on the slope.
 */
#include "FixedWingLandingComplexItem.h"

#include <algorithm>
#include <cmath>

#include "CameraSection.h"
#include "FactEnvironment.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(FixedWingLandingComplexItemLog, "FixedWingLandingComplexItemLog")

const QString FixedWingLandingComplexItem::name(QT_TRANSLATE_NOOP("FixedWingLandingComplexItem", "Fixed Wing Landing"));

namespace {

// These strings are the keys of saved plans, so changing one makes existing plans unreadable or
// silently drops a value. That holds for "stopVideoPhotos" too, which save and load share.
constexpr const char* kLoiterCoordinateKey       = "loiterCoordinate";
constexpr const char* kLandingCoordinateKey      = "landCoordinate";
constexpr const char* kLoiterRadiusKey           = "loiterRadius";
constexpr const char* kLoiterClockwiseKey        = "loiterClockwise";
constexpr const char* kStopTakingPhotosKey       = "stopTakingPhotos";
constexpr const char* kStopTakingVideoKey        = "stopVideoPhotos";
constexpr const char* kValueSetIsDistanceKey     = "valueSetIsDistance";
// The three relative-altitude keys from here on are read for older plans and not written: the
// first belongs to version 2, the other two to version 1. Version 3 stores an altitude mode
// instead.
constexpr const char* kAltitudesAreRelativeKey   = "altitudesAreRelative";
constexpr const char* kLoiterAltitudeRelativeKey = "loiterAltitudeRelative";
constexpr const char* kLandingAltitudeRelativeKey = "landAltitudeRelative";

// The facts and QGeoCoordinate azimuths are in degrees while the std trigonometric functions work
// in radians, so the slope and tangent calculations convert through these.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

} // namespace

// The first call reads the JSON file. That call comes from the constructor's initializer list, so
// _metaDataMap has to be constructed ahead of the facts that ask for their metadata. A name that
// is not in the file gives the map's default value rather than an error.
FactMetaData* FixedWingLandingComplexItem::_meta(const char* factName)
{
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/FWLandingPattern.FactMetaData.json"), this);
    }
    return _metaDataMap.value(QLatin1String(factName));
}

// The order in the body matters: metadata first, then the signal wiring, then one initial
// calculation that relies on that wiring, then the vehicle binding, and the dirty flag cleared at
// the very end.
FixedWingLandingComplexItem::FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
    , _landingDistanceFact(_settingsGroup, _meta("LandingDistance"), this)
    , _loiterRadiusFact(_settingsGroup, _meta("LoiterRadius"), this)
    , _landingHeadingFact(_settingsGroup, _meta("LandingHeading"), this)
    , _glideSlopeFact(_settingsGroup, _meta("GlideSlope"), this)
    , _stopTakingPhotosFact(_settingsGroup, _meta("StopTakingPhotos"), this)
    , _stopTakingVideoFact(_settingsGroup, _meta("StopTakingVideo"), this)
    , _valueSetIsDistanceFact(_settingsGroup, _meta("ValueSetIsDistance"), this)
{
    _editorQml = QStringLiteral("qrc:/qml/FWLandingPatternEditor.qml");
    _isIncomplete = false;

    _loiterAltitudeFact.setMetaData(_meta("LoiterAltitude"), true);
    _landingAltitudeFact.setMetaData(_meta("LandingAltitude"), true);

    // An altitude edit is first copied into its coordinate, whose change signal then runs
    // _recalcFromCoordinateChange. That is how a new height reaches the glide slope although no
    // slot here links the two directly.
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_updateLoiterCoodinateAltitudeFromFact);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_updateLandingCoodinateAltitudeFromFact);
    connect(&_landingDistanceFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_recalcFromHeadingAndDistanceChange);
    connect(&_landingHeadingFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_recalcFromHeadingAndDistanceChange);
    // Radius and turn direction share a slot because both move the circle's centre while the
    // straight approach leg stays where it is.
    connect(&_loiterRadiusFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_recalcFromRadiusChange);
    connect(this, &LandingComplexItem::loiterClockwiseChanged, this, &FixedWingLandingComplexItem::_recalcFromRadiusChange);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &FixedWingLandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &FixedWingLandingComplexItem::_recalcFromCoordinateChange);
    connect(&_glideSlopeFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_glideSlopeChanged);
    connect(&_valueSetIsDistanceFact, &Fact::rawValueChanged, this,
            [this](const QVariant& value) { emit valueSetIsDistanceChanged(value.toBool()); });
    // The two stop options add items to the mission, so toggling one shifts the last sequence
    // number.
    connect(&_stopTakingPhotosFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_signalLastSequenceNumberChanged);
    connect(&_stopTakingVideoFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_signalLastSequenceNumberChanged);

    // The glide slope fact is not in this list: an edit of it is turned into a new landing
    // distance, which is. The casts give the braced list a single element type, which the loop
    // needs to deduce it.
    for (Fact* fact : { static_cast<Fact*>(&_loiterAltitudeFact), static_cast<Fact*>(&_landingAltitudeFact),
                        static_cast<Fact*>(&_landingDistanceFact), static_cast<Fact*>(&_landingHeadingFact),
                        static_cast<Fact*>(&_loiterRadiusFact), static_cast<Fact*>(&_stopTakingPhotosFact),
                        static_cast<Fact*>(&_stopTakingVideoFact), static_cast<Fact*>(&_valueSetIsDistanceFact) }) {
        connect(fact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_setDirty);
    }
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &FixedWingLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &FixedWingLandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::loiterClockwiseChanged, this, &FixedWingLandingComplexItem::_setDirty);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingLandingComplexItem::_setDirty);

    // An altitude above sea level depends on the mode, on the entered height and, for relative
    // heights, on the planned home, so a change of any of them is passed on. The loiter height
    // feeds the entry altitude and the landing height the exit altitude.
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingLandingComplexItem::_amslEntryAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingLandingComplexItem::_amslExitAltChanged);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_amslEntryAltChanged);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_amslExitAltChanged);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &FixedWingLandingComplexItem::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &FixedWingLandingComplexItem::_amslExitAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this,
                &LandingComplexItem::_updateFlightPathSegmentsSignal);
    }
    // The approach descends from the loiter to the landing point, so the entry altitude stands for
    // the maximum and the exit altitude for the minimum.
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslExitAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    // readyForSaveState depends on wizard mode and on the landing position, hence the two sources.
    connect(this, &LandingComplexItem::landingCoordSetChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);

    // The tangent point is watched here rather than the loiter centre. A moved centre still gets
    // through, because _recalcFromCoordinateChange emits a new tangent point once a landing
    // position is set.
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);

    // On ArduPilot both stop options start switched off, whatever value the facts came with. A
    // later load or scanForItem can still set them.
    if (_controllerVehicle && _controllerVehicle->apmFirmware()) {
        _stopTakingVideoFact.setRawValue(false);
        _stopTakingPhotosFact.setRawValue(false);
    }

    // Decides which of the two linked values leads at the start: the stored distance, from which
    // the slope follows, or the stored slope, from which the distance follows. The distance branch
    // does nothing until a landing position is set.
    if (_valueSetIsDistanceFact.rawValue().toBool()) {
        _recalcFromHeadingAndDistanceChange();
    } else {
        _glideSlopeChanged();
    }

    connect(&_glideSlopeFact, &Fact::rawValueChanged, this, &FixedWingLandingComplexItem::vehicleGlideSlopeWarningChanged);
    if (_masterController) {
        connect(_masterController, &PlanMasterController::managerVehicleChanged, this,
                &FixedWingLandingComplexItem::_bindVehicleGlideSlope);
    }
    _bindVehicleGlideSlope();

    // Has to come last: the fact writes above can reach _setDirty through the connections, and a
    // newly built item should not count as edited.
    setDirty(false);
}

// Runs again when the manager vehicle changes and when its parameters become ready, so it starts
// by undoing the previous binding. Otherwise the connections would pile up and a former vehicle
// would go on triggering the warning.
void FixedWingLandingComplexItem::_bindVehicleGlideSlope()
{
    for (const QMetaObject::Connection& connection : qAsConst(_slopeConnections)) {
        disconnect(connection);
    }
    _slopeConnections.clear();
    // Cleared before the search, so that an exit without a match leaves no pointer to the former
    // vehicle's parameter and vehicleMaxGlideSlope reports no limit.
    _vehicleSlopeFact = nullptr;
    _slopeVehicle = _masterController ? _masterController->managerVehicle() : nullptr;
    // The offline-editing vehicle has no parameters of its own to go by.
    if (_slopeVehicle && !_slopeVehicle->isOfflineEditingVehicle() && _slopeVehicle->px4Firmware()) {
        ParameterManager* parameters = _slopeVehicle->parameterManager();
        if (parameters) {
            // Parameters come in after the vehicle does.
            _slopeConnections << connect(parameters, &ParameterManager::parametersReadyChanged, this,
                                         &FixedWingLandingComplexItem::_bindVehicleGlideSlope, Qt::UniqueConnection);
            // If the parameters are not ready yet the fact stays null for now; the connection made
            // just above calls this method again when that changes.
            if (parameters->parametersReady() && parameters->parameterExists(-1, QStringLiteral("FW_LND_ANG"))) {
                _vehicleSlopeFact = parameters->getParameter(-1, QStringLiteral("FW_LND_ANG"));
                _slopeConnections << connect(_vehicleSlopeFact, &Fact::rawValueChanged, this,
                                             &FixedWingLandingComplexItem::vehicleGlideSlopeWarningChanged);
            }
        }
    }
    // Emitted even when no parameter was found, so that a warning raised against the former
    // vehicle is withdrawn.
    emit vehicleGlideSlopeWarningChanged();
}

// NaN means that no limit is known: no bound parameter, a value that does not convert to a number,
// or one that is zero or negative. Callers have to test with isnan, as an ordinary comparison with
// NaN is false.
double FixedWingLandingComplexItem::vehicleMaxGlideSlope() const
{
    if (!_vehicleSlopeFact || !_slopeVehicle) {
        return qQNaN();
    }
    bool ok = false;
    const double slope = _vehicleSlopeFact->rawValue().toDouble(&ok);
    return ok && slope > 0 ? slope : qQNaN();
}

void FixedWingLandingComplexItem::keepGlideSlopeWithinVehicle()
{
    // Half a degree below the vehicle's steepest: the vehicle measures the slope from the
    // points as it stores them, which a slope at its very limit may exceed by a rounding.
    constexpr double kMargin = 0.5;
    const double vehicleSlope = vehicleMaxGlideSlope();
    if (std::isnan(vehicleSlope)) {
        return;
    }
    // Half the limit takes over below 1 degree, where subtracting the margin would bring the slope
    // close to zero or under it. A limit of 5 gives max(4.5, 2.5) = 4.5; a limit of 0.6 gives
    // max(0.1, 0.3) = 0.3.
    const double within = std::max(vehicleSlope - kMargin, vehicleSlope / 2);
    if (_glideSlopeFact.rawValue().toDouble() > within) {
        // The write goes through _glideSlopeChanged, so lowering the slope also lengthens the
        // landing distance. A slope already within the limit is left as it is.
        _glideSlopeFact.setRawValue(within);
    }
}

QString FixedWingLandingComplexItem::vehicleGlideSlopeWarning() const
{
    const double vehicleSlope = vehicleMaxGlideSlope();
    const double slope = _glideSlopeFact.rawValue().toDouble();
    // The vehicle compares the slope it is given with its own setting; a difference below
    // the editor's one decimal is not one the operator can mend.
    if (std::isnan(vehicleSlope) || !std::isfinite(slope) || slope <= vehicleSlope + 0.05) {
        return QString();
    }
    // The second arg call fills both places marked %2, so the limit is passed once.
    return tr("The glide slope of %1\u00b0 is steeper than the vehicle's landing slope (FW_LND_ANG) of %2\u00b0: "
              "the vehicle refuses this landing. Make it %2\u00b0 or less.")
        .arg(slope, 0, 'f', 1)
        .arg(vehicleSlope, 0, 'f', 1);
}

// Must agree with what appendMissionItems creates: three fixed items (hence + 2), two for stopping
// photos and one for stopping video. Starting at 10 with both options on, the items run from 10 to
// 15.
int FixedWingLandingComplexItem::lastSequenceNumber() const
{
    int last = _sequenceNumber + 2;
    if (_stopTakingPhotosFact.rawValue().toBool()) {
        last += 2;
    }
    if (_stopTakingVideoFact.rawValue().toBool()) {
        last += 1;
    }
    return last;
}

void FixedWingLandingComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        // The last number is derived from the first, so it moves along and has to be announced as
        // well.
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// Wizard mode outranks the landing check: while it is on, the item is not ready even if the
// landing position is already set.
VisualMissionItem::ReadyForSaveState FixedWingLandingComplexItem::readyForSaveState() const
{
    if (_wizardMode) {
        return NotReadyForSaveData;
    }
    return _landingReadyForSaveState();
}

// anyFactChanged is emitted for coordinate, direction and altitude mode changes too, since their
// signals are connected to this slot as well as those of the facts.
void FixedWingLandingComplexItem::_setDirty()
{
    emit anyFactChanged();
    setDirty(true);
}

void FixedWingLandingComplexItem::_signalLastSequenceNumberChanged()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

// Two signals go out because the loiter point is also the item's own coordinate. The first one
// leads to a recalculation in which the position is unchanged but the slope takes up the new
// height.
void FixedWingLandingComplexItem::_updateLoiterCoodinateAltitudeFromFact()
{
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
}

// Does not emit coordinateChanged, since that signal stands for the loiter point, which stays put
// here.
void FixedWingLandingComplexItem::_updateLandingCoodinateAltitudeFromFact()
{
    _landingCoordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    emit landingCoordinateChanged(_landingCoordinate);
}

// Mathematical angles run counter-clockwise from east, headings clockwise from north. fmod keeps
// the sign of its argument, so a negative result is lifted into 0 to 360: an angle of 180 gives
// -90 and then 270.
double FixedWingLandingComplexItem::_mathematicAngleToHeading(double angle)
{
    const double heading = std::fmod(90.0 - angle, 360.0);
    return heading < 0 ? heading + 360.0 : heading;
}

// The conversion is its own inverse, so the formula is the same: a heading of 270 gives -180 and
// then 180.
double FixedWingLandingComplexItem::_headingToMathematicAngle(double heading)
{
    const double angle = std::fmod(90.0 - heading, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

// Holds the landing point and rebuilds the rest backwards from it: the tangent point lies the
// landing distance behind it, against the heading, and the loiter centre one radius to the side of
// that.
void FixedWingLandingComplexItem::_recalcFromHeadingAndDistanceChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double distance = _landingDistanceFact.rawValue().toDouble();
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double heading = _landingHeadingFact.rawValue().toDouble();

    _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, heading + 180);
    // The centre lies to the right of the approach for a clockwise turn and to the left otherwise.
    // For a heading of 90 the clockwise azimuth is 90 - 180 - 90 = -180, due south of the tangent
    // point; counter-clockwise it is 0, due north.
    _loiterCoordinate = _loiterTangentCoordinate.atDistanceAndAzimuth(radius, heading - 180 - (_loiterClockwise ? 90 : -90));
    // atDistanceAndAzimuth carries over the altitude of the point it starts from, here the landing
    // point's, so the loiter height has to be put back.
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());

    // Without the flag, loiterCoordinateChanged would run _recalcFromCoordinateChange, and the
    // slope written by _calcGlideSlope would come back as a new distance through
    // _glideSlopeChanged.
    _ignoreRecalcSignals = true;
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
    _calcGlideSlope();
    _ignoreRecalcSignals = false;
}

// The opposite direction to _recalcFromHeadingAndDistanceChange: both points are given, and the
// tangent point, heading and distance are derived from them.
void FixedWingLandingComplexItem::_recalcFromCoordinateChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double toLoiter = _landingCoordinate.distanceTo(_loiterCoordinate);
    const double azimuth = _landingCoordinate.azimuthTo(_loiterCoordinate);
    double distance = 0;
    // A landing point inside the circle has no tangent to it, and asin would get an argument above
    // 1. The centre itself then serves as the start of the straight leg.
    if (toLoiter < radius) {
        _loiterTangentCoordinate = _loiterCoordinate;
        distance = _landingCoordinate.distanceTo(_loiterTangentCoordinate);
    } else {
        // Landing point, tangent point and centre form a right triangle with the line to the
        // centre as its longest side. With the centre 500 m away and a radius of 300 m, the angle
        // is asin(0.6), about 36.9 degrees, and the tangent point is 400 m away.
        double angle = std::asin(radius / toLoiter) * kRadToDeg;
        if (!_loiterClockwise) {
            // A circle has two tangents through an outside point; the turn direction selects the
            // one on which the vehicle leaves the circle towards the landing point.
            angle = -angle;
        }
        distance = std::sqrt(toLoiter * toLoiter - radius * radius);
        _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, azimuth + angle);
    }
    const double heading = _loiterTangentCoordinate.azimuthTo(_landingCoordinate);

    // Both facts are connected to _recalcFromHeadingAndDistanceChange. Unguarded, the heading
    // write would move the loiter point using the old distance before the new one is stored.
    _ignoreRecalcSignals = true;
    _landingHeadingFact.setRawValue(heading);
    _landingDistanceFact.setRawValue(distance);
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    _calcGlideSlope();
    _ignoreRecalcSignals = false;
}

// Keeps the landing point, heading and distance, and moves the centre to suit the new radius or
// direction. The tangent point and slope need no update in that case, as they follow from the
// values that are kept.
void FixedWingLandingComplexItem::_recalcFromRadiusChange()
{
    if (_ignoreRecalcSignals) {
        return;
    }
    const double radius = _loiterRadiusFact.rawValue().toDouble();
    const double toLoiter = _landingCoordinate.distanceTo(_loiterCoordinate);
    // With the landing point inside the enlarged circle the centre is not moved; it becomes the
    // tangent point, as in _recalcFromCoordinateChange.
    if (toLoiter < radius) {
        _loiterTangentCoordinate = _loiterCoordinate;
        _ignoreRecalcSignals = true;
        _landingHeadingFact.setRawValue(_loiterTangentCoordinate.azimuthTo(_landingCoordinate));
        emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    } else {
        const double distance = _landingDistanceFact.rawValue().toDouble();
        const double heading = _landingHeadingFact.rawValue().toDouble();
        // The same right triangle solved from its short sides: a radius of 300 and a distance of
        // 400 put the centre 500 m away, 36.9 degrees off the reversed heading. For a heading of
        // 90 and a clockwise turn that is an azimuth of about 233.1.
        const double toCentre = std::sqrt(radius * radius + distance * distance);
        const double angle = std::asin(radius / toCentre) * kRadToDeg;
        _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(toCentre, heading + 180 + (_loiterClockwise ? -angle : angle));
        _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
        _ignoreRecalcSignals = true;
        emit loiterCoordinateChanged(_loiterCoordinate);
        emit coordinateChanged(_loiterCoordinate);
    }
    _ignoreRecalcSignals = false;
}

// Turns the slope into a distance: 40 m of height at 8 degrees gives 40 / tan(8), about 285 m. The
// flag is deliberately left down, because the distance fact's own signal is what moves the loiter
// point; that slot raises the flag before it writes the slope back.
void FixedWingLandingComplexItem::_glideSlopeChanged()
{
    if (_ignoreRecalcSignals) {
        return;
    }
    const double height = _loiterAltitudeFact.rawValue().toDouble() - _landingAltitudeFact.rawValue().toDouble();
    const double slope = _glideSlopeFact.rawValue().toDouble();
    _landingDistanceFact.setRawValue(height / std::tan(slope * kDegToRad));
}

// The inverse of _glideSlopeChanged: 40 m of height over 400 m gives atan(0.1), about 5.7 degrees.
// Callers raise _ignoreRecalcSignals first, or the slope written here would in turn rewrite the
// distance.
void FixedWingLandingComplexItem::_calcGlideSlope()
{
    const double height = _loiterAltitudeFact.rawValue().toDouble() - _landingAltitudeFact.rawValue().toDouble();
    const double distance = _landingDistanceFact.rawValue().toDouble();
    _glideSlopeFact.setRawValue(std::atan(height / distance) * kRadToDeg);
}

// Shifts the whole pattern instead of only its end. A changed landing coordinate recomputes
// heading and distance against the old loiter point, so both are remembered beforehand and written
// back, which places the loiter point anew relative to the new landing position.
void FixedWingLandingComplexItem::moveLandingPosition(const QGeoCoordinate& coordinate)
{
    const QVariant heading = _landingHeadingFact.rawValue();
    const QVariant distance = _landingDistanceFact.rawValue();
    setLandingCoordinate(coordinate);
    _landingHeadingFact.setRawValue(heading);
    _landingDistanceFact.setRawValue(distance);
}

// The order is fixed: land start, stop photos, stop video, loiter, land. scanForItem recognises
// the pattern by this order and these parameter values, so a change here needs the matching change
// there and in lastSequenceNumber.
void FixedWingLandingComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    // Collected apart from items, so that the group tag is put on this pattern's items and not on
    // those already in the list.
    QList<MissionItem*> created;
    int seqNum = _sequenceNumber;
    created << new MissionItem(seqNum++, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0, true, false,
                               missionItemParent);
    if (_stopTakingPhotosFact.rawValue().toBool()) {
        CameraSection::appendStopTakingPhotos(created, seqNum, missionItemParent);
    }
    if (_stopTakingVideoFact.rawValue().toBool()) {
        CameraSection::appendStopTakingVideo(created, seqNum, missionItemParent);
    }
    const auto frame = static_cast<MAV_FRAME>(_positionFrame());
    // In terrain mode the altitudes sent are the ones held in the AMSL facts, not the heights
    // entered above the ground.
    const bool terrain = _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    // The sign carries the turn direction, positive for clockwise: 75 m counter-clockwise is sent
    // as -75. scanForItem splits it again.
    const double radius = _loiterRadiusFact.rawValue().toDouble() * (_loiterClockwise ? 1 : -1);
    created << new MissionItem(seqNum++, MAV_CMD_NAV_LOITER_TO_ALT, frame, 1, radius, 0, 1, _loiterCoordinate.latitude(),
                               _loiterCoordinate.longitude(),
                               terrain ? _amslAltAboveTerrainFact.rawValue().toDouble() : _loiterAltitudeFact.rawValue().toDouble(),
                               true, false, missionItemParent);
    created << new MissionItem(seqNum++, MAV_CMD_NAV_LAND, frame, 0, 0, 0, 0, _landingCoordinate.latitude(),
                               _landingCoordinate.longitude(),
                               terrain ? _landingAMSLAltitudeFact.rawValue().toDouble() : _landingAltitudeFact.rawValue().toDouble(),
                               true, false, missionItemParent);
    for (MissionItem* item : created) {
        item->setGroupTag(groupTag);
    }
    items << created;
}

// Writes the version 3 layout. Heading, distance and slope are not stored, since load derives them
// again from the two coordinates, the radius and the direction.
void FixedWingLandingComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = 3;
    saveObject[QLatin1String(VisualMissionItem::jsonTypeKey)] = QLatin1String(VisualMissionItem::jsonTypeComplexItemValue);
    saveObject[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)] = QLatin1String(jsonComplexItemTypeValue);

    // Works on a copy whose altitude comes from the fact, so the stored height is the one entered
    // whatever the member coordinate carries.
    QGeoCoordinate coordinate = _loiterCoordinate;
    coordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    QJsonValue value;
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
    saveObject[QLatin1String(kValueSetIsDistanceKey)] = _valueSetIsDistanceFact.rawValue().toBool();

    missionItems.append(saveObject);
}

// Accepts versions 1 to 3 and brings the older ones to the present fields. Each failure returns
// false and lowers _ignoreRecalcSignals first, as a flag left up would stop the item from
// recalculating. Values read before a failure stay in the item.
bool FixedWingLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    // The keys common to the versions; those of a single version are checked in its branch. The
    // two stop options are optional and count as off when absent.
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
    // The fields arrive one by one; a recalculation in between would mix new values with old ones,
    // for instance the new loiter point with the old landing point.
    _ignoreRecalcSignals = true;

    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version == 1) {
        const QList<JsonHelper::KeyValidateInfo> v1Keys = {
            { kLoiterAltitudeRelativeKey, QJsonValue::Bool, true },
            { kLandingAltitudeRelativeKey, QJsonValue::Bool, true },
        };
        if (!JsonHelper::validateKeys(complexObject, v1Keys, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        const bool loiterRelative = complexObject[QLatin1String(kLoiterAltitudeRelativeKey)].toBool();
        const bool landingRelative = complexObject[QLatin1String(kLandingAltitudeRelativeKey)].toBool();
        // Version 1 had a flag for each altitude, while the item now holds one mode for both.
        // Where the flags differ, the mode becomes relative and the numbers are taken over
        // unconverted, which is why the user is told to check the plan.
        if (loiterRelative != landingRelative) {
            FactEnvironment::instance()->showAppMessage(
                tr("Fixed Wing Landing Pattern: "
                   "Setting the loiter and landing altitudes with different settings for altitude relative is no longer supported. "
                   "Both have been set to altitude relative. Be sure to adjust/check your plan prior to flight."),
                QString());
            _altitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
        } else {
            _altitudeMode = loiterRelative ? OrvaneQmlGlobal::AltitudeModeRelative : OrvaneQmlGlobal::AltitudeModeAbsolute;
        }
        // Version 1 is not asked for this key, so the distance is taken as the value that was set.
        _valueSetIsDistanceFact.setRawValue(true);
    } else if (version == 2) {
        const QList<JsonHelper::KeyValidateInfo> v2Keys = {
            { kAltitudesAreRelativeKey, QJsonValue::Bool, true },
            { kValueSetIsDistanceKey, QJsonValue::Bool, true },
        };
        if (!JsonHelper::validateKeys(complexObject, v2Keys, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        _altitudeMode = complexObject[QLatin1String(kAltitudesAreRelativeKey)].toBool() ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                                         : OrvaneQmlGlobal::AltitudeModeAbsolute;
        _valueSetIsDistanceFact.setRawValue(complexObject[QLatin1String(kValueSetIsDistanceKey)].toBool());
    } else if (version == 3) {
        if (!_loadAltitudeModeAndTerrain(complexObject, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        _valueSetIsDistanceFact.setRawValue(complexObject[QLatin1String(kValueSetIsDistanceKey)].toBool(false));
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
    // Stored ahead of the altitude fact, whose change slot writes into _loiterCoordinate and emits
    // it: listeners then receive the new position and not the former one. The landing point below
    // follows the same order.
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
    _stopTakingPhotosFact.setRawValue(complexObject[QLatin1String(kStopTakingPhotosKey)].toBool(false));
    _stopTakingVideoFact.setRawValue(complexObject[QLatin1String(kStopTakingVideoKey)].toBool(false));

    // Not tied to the version: where the key is present, it overrides the mode chosen in the
    // branches above.
    if (complexObject.contains(QLatin1String(_jsonAltitudeModeKey))) {
        _altitudeMode = static_cast<OrvaneQmlGlobal::AltitudeMode>(complexObject[QLatin1String(_jsonAltitudeModeKey)].toInt());
    }
    _amslAltAboveTerrainFact.setRawValue(JsonHelper::possibleNaNJsonValue(complexObject[QLatin1String(_jsonLoiterAMSLAltAboveTerrainKey)]));
    _landingAMSLAltitudeFact.setRawValue(JsonHelper::possibleNaNJsonValue(complexObject[QLatin1String(_jsonLandAMSLAltAboveTerrainKey)]));

    _calcGlideSlope();
    // Both lines are needed before the recalculation, which returns at once while the landing
    // position is unset or the flag is up.
    _landingCoordSet = true;
    _ignoreRecalcSignals = false;
    _recalcFromCoordinateChange();
    // _recalcFromCoordinateChange does not emit this signal, so the item's new position is
    // announced here.
    emit coordinateChanged(_loiterCoordinate);
    return true;
}

// Folds the items at the end of the list back into one landing item, the reverse of
// appendMissionItems. All checks come before the first removal, so a list that does not match is
// returned with its items in place.
bool FixedWingLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    qCDebug(FixedWingLandingComplexItemLog) << "FixedWingLandingComplexItem::scanForItem count" << visualItems->count();
    // Land start, loiter and land are the least a pattern consists of.
    if (visualItems->count() < 3) {
        return false;
    }
    const int count = visualItems->count();

    auto* landItem = visualItems->value<SimpleMissionItem*>(count - 1);
    if (!landItem) {
        return false;
    }
    const MissionItem& land = landItem->missionItem();
    const int frame = land.frame();
    // The zero parameters are those appendMissionItems writes. A landing with other values is not
    // taken over, since this item has no fields to keep them in.
    if (land.command() != MAV_CMD_NAV_LAND || (frame != MAV_FRAME_GLOBAL_RELATIVE_ALT && frame != MAV_FRAME_GLOBAL)
        || land.param1() != 0 || land.param2() != 0 || land.param3() != 0 || land.param4() != 0) {
        return false;
    }
    auto* loiterItem = visualItems->value<SimpleMissionItem*>(count - 2);
    if (!loiterItem) {
        return false;
    }
    const MissionItem& loiter = loiterItem->missionItem();
    // Both items must share a frame because the item has one altitude mode for the two. The radius
    // in param2 varies from plan to plan and is not checked.
    if (loiter.command() != MAV_CMD_NAV_LOITER_TO_ALT || static_cast<int>(loiter.frame()) != frame || loiter.param1() != 1
        || loiter.param3() != 0 || loiter.param4() != 1) {
        return false;
    }

    // Walks backwards, k being the lowest index matched so far. With six items, land is 5 and
    // loiter 4; stop video at 3 makes k = 3, the two stop photos items begin at k - 2 = 1, and j =
    // 0 is where the land start must be.
    const bool stopVideo = CameraSection::scanStopTakingVideo(visualItems, count - 3, false);
    const int k = stopVideo ? count - 3 : count - 2;
    const bool stopPhotos = CameraSection::scanStopTakingPhotos(visualItems, k - 2, false);
    const int j = (stopPhotos ? k - 2 : k) - 1;
    auto* startItem = j >= 0 ? visualItems->value<SimpleMissionItem*>(j) : nullptr;
    if (!startItem) {
        return false;
    }
    const MissionItem& start = startItem->missionItem();
    if (start.command() != MAV_CMD_DO_LAND_START || start.frame() != MAV_FRAME_MISSION || start.param1() != 0 || start.param2() != 0
        || start.param3() != 0 || start.param4() != 0 || start.param5() != 0 || start.param6() != 0) {
        return false;
    }

    // Copied out now, because loiter and land refer to items that the loop below removes and
    // schedules for deletion.
    const double loiterLat = loiter.param5(), loiterLon = loiter.param6(), loiterAlt = loiter.param7();
    const double loiterRadius = loiter.param2();
    const double landLat = land.param5(), landLon = land.param6(), landAlt = land.param7();

    // Counts the camera items too, so it relies on the scans above leaving them in the list. With
    // both options present it is 3 + 1 + 2 = 6, taken off from the end.
    const int removeCount = 3 + (stopVideo ? 1 : 0) + (stopPhotos ? 2 : 0);
    for (int i = 0; i < removeCount; i++) {
        visualItems->removeAt(visualItems->count() - 1)->deleteLater();
    }

    auto* item = new FixedWingLandingComplexItem(masterController, flyView, visualItems);
    // Held up while the fields are filled one at a time, as in load.
    item->_ignoreRecalcSignals = true;
    item->_altitudeMode = frame == MAV_FRAME_GLOBAL_RELATIVE_ALT ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                 : OrvaneQmlGlobal::AltitudeModeAbsolute;
    // Splits the signed radius: -75 becomes a radius of 75 flown counter-clockwise. A radius of 0
    // also counts as counter-clockwise.
    item->_loiterRadiusFact.setRawValue(qAbs(loiterRadius));
    item->_loiterClockwise = loiterRadius > 0;
    item->setLoiterCoordinate(QGeoCoordinate(loiterLat, loiterLon));
    // An altitude above sea level includes the height of the terrain and can exceed the fact's
    // usual maximum. The maximum is raised before the value is set, so that the value lies within
    // the range.
    if (frame == MAV_FRAME_GLOBAL && loiterAlt > item->_loiterAltitudeFact.rawMax().toDouble()) {
        item->_loiterAltitudeFact.setMax(loiterAlt);
    }
    item->_loiterAltitudeFact.setRawValue(loiterAlt);
    item->_landingCoordinate.setLatitude(landLat);
    item->_landingCoordinate.setLongitude(landLon);
    item->_landingAltitudeFact.setRawValue(landAlt);
    item->_stopTakingPhotosFact.setRawValue(stopPhotos);
    item->_stopTakingVideoFact.setRawValue(stopVideo);
    item->_calcGlideSlope();
    // From here the same closing steps as in load: the position is marked as set, the flag
    // lowered, and heading, distance and slope derived from the coordinates.
    item->_landingCoordSet = true;
    item->_ignoreRecalcSignals = false;
    item->_recalcFromCoordinateChange();
    // The writes above marked the item as changed, although it only restates what the list already
    // held.
    item->setDirty(false);
    visualItems->append(item);
    return true;
}

/*
 * Keeps a start point, a landing point, two altitudes, a heading and a distance in step with each
 * other, and turns them into mission items, plan-file JSON and settings for the landing app. Edits
 * come in as fact or coordinate signals wired in the constructor; two recalculation slots convert
 * between the points and the heading/distance pair, with _ignoreRecalcSignals stopping one from
 * setting off the other. Moves and altitude edits also lead to a check that the start point is far
 * enough out, based on the vehicle's sink rate and the app's airspeed, or on a remembered distance
 * when those are lacking. The result goes to the mission controller. The way back in is load() for
 * files and scanForItem() for a flat list of mission items.
 */
#include "FixedWingTargetLanding.h"

#include <QSettings>

#include <cmath>

#include "FactEnvironment.h"
#include "FixedWingLandingApp.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// QT_TRANSLATE_NOOP marks the text for the translators but leaves it untranslated here, so the
// value is the same in every language.
const QString FixedWingTargetLanding::name(QT_TRANSLATE_NOOP("FixedWingTargetLanding", "FW Target Landing"));

namespace {

// These strings are part of the plan file format: changing one makes existing plans fail the key
// check in load(). The altitudesAreRelative key is read from version 1 files and is not written by
// save().
constexpr const char* kStartLandCoordinateKey  = "startLandCoordinate";
constexpr const char* kLandingCoordinateKey    = "landCoordinate";
constexpr const char* kPitchAngleKey           = "pitchAngle";
constexpr const char* kAltitudesAreRelativeKey = "altitudesAreRelative";
constexpr const char* kOfflineSinkDistanceGroup = "TargetLanding/OfflineSinkDistance";
// Must lie inside the range below, since load() falls back on it without checking it again.
constexpr double kDefaultPitchAngle = -30.0;
// The pitch range the landing app flies; a reported pitch outside it is not used.
constexpr double kMinPitchAngle = -45.0;
constexpr double kMaxPitchAngle = -10.0;

// The float literal widens to about 0.1000000015. The margin lets a start point that was placed by
// calculation still pass the >= test when its distance is measured back with rounding.
const double kDistanceMargin = static_cast<double>(0.1f);

// Both ends count as usable: -45 and -10 pass, -9.9 does not. NaN and infinity are refused as
// well.
bool pitchUsable(double pitch)
{
    return std::isfinite(pitch) && pitch >= kMinPitchAngle && pitch <= kMaxPitchAngle;
}

} // namespace

FactMetaData* FixedWingTargetLanding::_meta(const char* factName)
{
    // Loaded on first use, because the constructor's initialiser list already calls this for its
    // facts. An unknown name yields a null pointer, and _onDefaultMissionItemAltitudeChanged()
    // dereferences the result, so the names used there must exist in the JSON file.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/FixedWingTargetLanding.FactMetaData.json"), this);
    }
    return _metaDataMap.value(QLatin1String(factName));
}

FixedWingTargetLanding::FixedWingTargetLanding(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
    , _landingDistanceFact(_settingsGroup, _meta("LandingDistance"), this)
    , _landingHeadingFact(_settingsGroup, _meta("LandingHeading"), this)
    , _pitchAngleFact(_settingsGroup, _meta("PitchAngle"), this)
{
    _editorQml = QStringLiteral("qrc:/qml/FixedWingTargetLandingEditor.qml");
    _isIncomplete = false;
    _altitudeMode = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    _loiterAltitudeFact = SettingsFact(_settingsGroup, _meta("StartLandAltitude"));
    _landingAltitudeFact = SettingsFact(_settingsGroup, _meta("LandingAltitude"));

    // The altitude facts have no direct link to the sink check. Their slots write the altitude
    // into the coordinate and emit its change signal, and that signal leads to the recalculation,
    // the dirty mark and the sink check.
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_updateLoiterCoodAltitudeFromFact);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_updateLandingCoodAltitudeFromFact);
    // Editing the distance or heading moves the start point around a fixed landing point; moving
    // either point, below, works the other way and rewrites distance and heading.
    connect(&_landingDistanceFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_recalcFromHeadingAndDistanceChange);
    connect(&_landingHeadingFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_recalcFromHeadingAndDistanceChange);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &FixedWingTargetLanding::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &FixedWingTargetLanding::_recalcFromCoordinateChange);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingTargetLanding::_amslEntryAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingTargetLanding::_amslExitAltChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingTargetLanding::_onDefaultMissionItemAltitudeChanged);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &FixedWingTargetLanding::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &FixedWingTargetLanding::_amslExitAltChanged);
    }
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_amslEntryAltChanged);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &FixedWingTargetLanding::_amslExitAltChanged);
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslExitAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    // The start altitude is left out of this list because its change reaches _setDirty through
    // loiterCoordinateChanged. The casts give the braced list a single element type.
    for (Fact* fact : { static_cast<Fact*>(&_landingDistanceFact), static_cast<Fact*>(&_landingAltitudeFact),
                        static_cast<Fact*>(&_landingHeadingFact), static_cast<Fact*>(&_pitchAngleFact) }) {
        connect(fact, &Fact::valueChanged, this, &FixedWingTargetLanding::_setDirty);
    }
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &FixedWingTargetLanding::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &FixedWingTargetLanding::_setDirty);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingTargetLanding::_setDirty);
    connect(this, &LandingComplexItem::landingCoordSetChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_loiterAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_landingAltitudeFact, &Fact::valueChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    // Qt runs directly connected slots in the order of connection, so distance and heading have
    // been brought up to date by the time this check runs.
    connect(this, &LandingComplexItem::loiterCoordinateChanged, this, &FixedWingTargetLanding::_setSinkDistanceValid);
    connect(this, &LandingComplexItem::landingCoordinateChanged, this, &FixedWingTargetLanding::_setSinkDistanceValid);
    connect(&_landingAMSLAltitudeFact, &Fact::valueChanged, this, &FixedWingTargetLanding::landAltModeHelpTextChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &FixedWingTargetLanding::landAltModeHelpTextChanged);

    // Runs after the wiring, so that whatever the app or the altitude limits change goes through
    // the slots above. Those changes can mark the item dirty, which is why setDirty(false) has to
    // stay last.
    _initVehicleApps();
    _recalcFromHeadingAndDistanceChange();
    _onDefaultMissionItemAltitudeChanged();
    setDirty(false);
}

// The validity flag lives on in the mission controller after this item is gone. An item that
// reported false takes the report back here, or the controller would go on refusing a landing that
// no longer exists.
FixedWingTargetLanding::~FixedWingTargetLanding()
{
    if (!_sinkDistanceValid && _liveMissionController) {
        _liveMissionController->setValidStraightLanding(true);
    }
}

void FixedWingTargetLanding::setDirty(bool dirty)
{
    // In the home position special case both setting and clearing are ignored, so the dirty state
    // stays as it was.
    if (!_homePositionSpecialCase) {
        DirtyState::setDirty(dirty);
    }
}

// Listeners of anyFactChanged are told even when setDirty() ignores the call.
void FixedWingTargetLanding::_setDirty()
{
    emit anyFactChanged();
    setDirty(true);
}

// The last number is derived from the first, so both signals go out together: moving the pattern
// to 5 makes the last number 7. Setting the same number again emits nothing.
void FixedWingTargetLanding::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// ---- the landing app

void FixedWingTargetLanding::_initVehicleApps()
{
    // An offline plan has no vehicle to ask, so it keeps the default airspeed and relies on the
    // remembered sink distance.
    if (!_masterController || _masterController->offline()) {
        return;
    }
    OrvApplication* app = orvApp();
    OrvCorePlugin* plugin = app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
    if (VehicleApps* landingApp = plugin ? plugin->fixedWingLandingApp() : nullptr) {
        attachLandingApp(landingApp);
    }
}

// Drops the connections to the previous app first, so its late replies can no longer change this
// plan; passing null just detaches. The app is held in a QPointer, which turns null when the app
// is destroyed, so updateAppSettings() then does nothing.
void FixedWingTargetLanding::attachLandingApp(VehicleApps* app)
{
    if (_landingApp) {
        disconnect(_landingApp, nullptr, this, nullptr);
    }
    _landingApp = app;
    if (!app) {
        return;
    }
    // Connected before the request below is made, so that a reply emitted during the request
    // itself is not missed.
    connect(app, &VehicleApps::fwLandingArspdTrimChanged, this, &FixedWingTargetLanding::_onFwLandingArspdTrimChanged,
            Qt::UniqueConnection);
    connect(app, &VehicleApps::fwLandingPitchAngleChanged, this, &FixedWingTargetLanding::_onFwLandingPitchAngleChanged,
            Qt::UniqueConnection);
    // The fly view does not ask for the settings, but still takes over values the app announces.
    if (!_flyView) {
        app->requestFWLandingSettings();
    }
}

void FixedWingTargetLanding::_onFwLandingArspdTrimChanged(double arspdTrim)
{
    // The app's reply is outside input: an airspeed that is no positive number would give
    // no usable sink distance.
    if (!std::isfinite(arspdTrim) || !(arspdTrim > 0)) {
        qCWarning(LandingComplexItemLog) << "Landing app trim airspeed refused:" << arspdTrim;
        return;
    }
    // A repeated value is dropped. A new one only reruns the check and does not move the start
    // point: going from 17 to 20 lengthens the required distance by about 18 percent, which can
    // turn a valid start point invalid.
    if (!qFuzzyCompare(arspdTrim, _trimAirspeed)) {
        _trimAirspeed = arspdTrim;
        _setSinkDistanceValid();
    }
}

void FixedWingTargetLanding::_onFwLandingPitchAngleChanged(double pitchAngle)
{
    // Once load() has run, the plan's pitch wins over whatever the app reports. Items built by
    // scanForItem() do not set this flag, since mission items carry no pitch, and so accept the
    // app's value.
    if (_pitchAngleFromFile) {
        return;
    }
    if (!pitchUsable(pitchAngle)) {
        qCWarning(LandingComplexItemLog) << "Landing app terminal pitch refused:" << pitchAngle;
        return;
    }
    _pitchAngleFact.setRawValue(pitchAngle);
}

void FixedWingTargetLanding::updateAppSettings()
{
    if (!_landingApp) {
        return;
    }
    const double pitch = _pitchAngleFact.rawValue().toDouble();
    // In above-terrain mode the fact holds a height over ground, so the matching altitude above
    // mean sea level is sent instead. In the other modes the fact's value goes out unchanged.
    const double altitude = _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain ? _landingAMSLAltitudeFact.rawValue().toDouble()
                                                                                       : _landingAltitudeFact.rawValue().toDouble();
    // Nothing is sent unless pitch, altitude and position are all usable, so the app keeps its
    // previous target rather than receive part of a new one.
    if (!pitchUsable(pitch) || !std::isfinite(altitude) || !_landingCoordinate.isValid()) {
        qCWarning(LandingComplexItemLog) << "updateAppSettings: no valid target to send" << pitch << altitude;
        return;
    }
    _landingApp->updateFWLandingSettings(_landingCoordinate, altitude, pitch, _sequenceNumber);
}

// ---- the sink distance

double FixedWingTargetLanding::_maxSinkRate() const
{
    // NaN stands for "not known": no connected vehicle, parameters not loaded yet, or a vehicle
    // without this parameter. _requiredSinkDistance() then turns to the remembered distance.
    Vehicle* vehicle = _masterController && !_masterController->offline() ? _masterController->managerVehicle() : nullptr;
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parametersReady() || !parameters->parameterExists(-1, QStringLiteral("FW_T_SINK_MAX"))) {
        return qQNaN();
    }
    return parameters->getParameter(-1, QStringLiteral("FW_T_SINK_MAX"))->rawValue().toDouble();
}

QString FixedWingTargetLanding::_sinkDistanceSettingsKey() const
{
    Vehicle* vehicle = nullptr;
    if (_masterController) {
        // A connected plan is keyed by the vehicle being managed, an offline one by the controller
        // vehicle it is drawn up for. An empty key means there is no vehicle at all.
        vehicle = !_masterController->offline() && _masterController->managerVehicle() ? _masterController->managerVehicle()
                                                                                        : _masterController->controllerVehicle();
    }
    if (!vehicle) {
        return QString();
    }
    const QString model = vehicle->registryModelName();
    // Without a model name the firmware and vehicle type numbers form the key, for example
    // firmware3_type1. A model named "A/B" becomes "A_B", as the slash would otherwise open a
    // subgroup.
    QString key = model.isEmpty() ? QStringLiteral("firmware%1_type%2").arg(vehicle->firmwareType()).arg(vehicle->vehicleType())
                                  : model;
    // Keys of the settings file may not hold group separators.
    key.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return key;
}

namespace {

// The plan-view setting holding the last sink distance computed from a vehicle's parameters.
Fact* planViewSinkDistance()
{
    // Any missing link in the chain gives null, which both callers accept.
    FactEnvironment* environment = FactEnvironment::instance();
    SettingsManager* settings = environment ? environment->settingsManager() : nullptr;
    PlanViewSettings* planView = settings ? settings->planViewSettings() : nullptr;
    return planView ? planView->offlineTargetLandingSinkDistance() : nullptr;
}

} // namespace

double FixedWingTargetLanding::offlineSinkDistance() const
{
    const QString key = _sinkDistanceSettingsKey();
    if (key.isEmpty()) {
        // No aircraft to look the distance up by: the last distance computed for any.
        Fact* last = planViewSinkDistance();
        bool ok = false;
        // Without the fact, ok stays false and the result is -1, the same answer as for a value
        // that is not a finite number.
        const double distance = last ? last->rawValue().toDouble(&ok) : -1;
        return ok && std::isfinite(distance) ? distance : -1;
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(kOfflineSinkDistanceGroup));
    bool ok = false;
    // An aircraft with no entry yields the default of -1. There is no fallback to the shared last
    // distance here, because that may come from a different aircraft.
    const double distance = settings.value(key, -1).toDouble(&ok);
    return ok && std::isfinite(distance) ? distance : -1;
}

void FixedWingTargetLanding::_storeOfflineSinkDistance(double distance)
{
    Fact* last = planViewSinkDistance();
    // This runs on every recalculation, also while a point is being dragged, so both stores are
    // compared first and written only when the figure has changed.
    if (last && !qFuzzyCompare(last->rawValue().toDouble(), distance)) {
        last->setRawValue(distance);
    }
    const QString key = _sinkDistanceSettingsKey();
    // Without a vehicle key only the shared plan-view setting is updated.
    if (key.isEmpty() || qFuzzyCompare(offlineSinkDistance(), distance)) {
        return;
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(kOfflineSinkDistanceGroup));
    settings.setValue(key, distance);
}

// Besides returning a figure this also stores it for later offline planning. NaN is returned when
// neither the live values nor the store give one, and callers must test for it before comparing.
double FixedWingTargetLanding::_requiredSinkDistance()
{
    const double rate = _maxSinkRate();
    const double trim = _trimAirspeed;
    // A sink rate of zero or less gives no finite distance.
    if (std::isfinite(rate) && rate > 0 && std::isfinite(trim) && trim > 0) {
        // Height divided by sink rate is the descent time, times airspeed the ground covered, and
        // 1.2 adds a fifth. Start altitude 60, landing 10, airspeed 17 and sink rate 5 give 50 *
        // 17 / 5 = 170, times 1.2 = 204.
        const double distance = (_loiterAltitudeFact.rawValue().toDouble() - _landingAltitudeFact.rawValue().toDouble()) * trim / rate * 1.2;
        if (std::isfinite(distance)) {
            _storeOfflineSinkDistance(distance);
            return distance;
        }
    }
    const double offline = offlineSinkDistance();
    // A negative figure counts as no figure, matching the -1 that offlineSinkDistance() uses for
    // "none".
    if (qFuzzyCompare(offline, -1.0) || offline < 0) {
        qCWarning(LandingComplexItemLog) << "_requiredSinkDistance"
                                         << QStringLiteral("No offline sink distance. Sink Rate(%1) or Air Speed(%2) invalid.")
                                                .arg(rate)
                                                .arg(trim);
        return qQNaN();
    }
    return offline;
}

void FixedWingTargetLanding::_setSinkDistanceValid()
{
    // A one-shot flag: the first call after it is set clears it and checks nothing, the next call
    // works normally.
    if (_skipNextSinkCheck) {
        _skipNextSinkCheck = false;
        return;
    }
    const double required = _requiredSinkDistance();
    if (!std::isnan(required)) {
        // The exact distance is enough: with 204 required, points 204 apart are valid and points
        // 200 apart are not.
        const bool valid = _loiterCoordinate.distanceTo(_landingCoordinate) >= required;
        // Signal and controller call happen on a change only. Without a mission controller the
        // flag keeps its value, and an unknown required distance leaves it untouched too.
        if (valid != _sinkDistanceValid && _missionController) {
            qCDebug(LandingComplexItemLog) << "_setSinkDistanceValid" << (valid ? "true" : "false");
            _sinkDistanceValid = valid;
            emit sinkDistanceValidChanged();
            _missionController->setValidStraightLanding(valid);
        }
    } else if (_warnAboutMissingParameters) {
        // A warning in the message area, not a dialog: planning goes on without the vehicle.
        vehicleHost()->showMessage(tr("Warning: parameters missing. Connect to drone once to calculate landing distance."),
                                   VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
        // One warning per item is enough; this check runs on every move of a point and would
        // otherwise repeat the message each time.
        _warnAboutMissingParameters = false;
    }
}

// ---- geometry

void FixedWingTargetLanding::_recalcFromHeadingAndDistanceChange()
{
    // Before a landing point exists there is nothing to measure from. The guard matters because
    // this method writes the distance fact, whose change signal is connected to this same method.
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    const double required = _requiredSinkDistance();
    const double heading = _landingHeadingFact.rawValue().toDouble();
    // Silences the two recalculation slots only. The signals emitted below still reach the dirty
    // mark, the sink check and the flight path update.
    _ignoreRecalcSignals = true;
    if (!std::isnan(required)) {
        // The start point sits just beyond the required distance; the distance shown is
        // that one, not a figure the start point does not follow.
        _landingDistanceFact.setRawValue(required + kDistanceMargin);
        // The start point lies opposite to the landing heading: for heading 90 it is placed at
        // azimuth 270, west of the landing point, and the aircraft flies in eastwards. With 204
        // required it sits 204.1 out, whatever distance was typed in.
        _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(required + kDistanceMargin, heading + 180);
    } else {
        // With no required distance known, the distance entered by the user is taken as it is.
        _loiterCoordinate = _landingCoordinate.atDistanceAndAzimuth(_landingDistanceFact.rawValue().toDouble(), heading + 180);
    }
    // atDistanceAndAzimuth() carries over the altitude of the landing point, so the start altitude
    // has to be put back.
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
    _ignoreRecalcSignals = false;
}

void FixedWingTargetLanding::_recalcFromCoordinateChange()
{
    if (_ignoreRecalcSignals || !_landingCoordSet) {
        return;
    }
    // Setting either fact would otherwise call the heading/distance slot, which would move the
    // point the user has just placed.
    _ignoreRecalcSignals = true;
    // The measured distance is shown even if it is too short; the sink check flags that case
    // instead of correcting it.
    _landingDistanceFact.setRawValue(_landingCoordinate.distanceTo(_loiterCoordinate));
    _landingHeadingFact.setRawValue(_loiterCoordinate.azimuthTo(_landingCoordinate));
    _ignoreRecalcSignals = false;
}

void FixedWingTargetLanding::_updateLoiterCoodAltitudeFromFact()
{
    // Also runs while load() or scanForItem() holds the recalculation guard: the altitude still
    // reaches the coordinate, and only distance and heading wait until the guard is released.
    _loiterCoordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    emit loiterCoordinateChanged(_loiterCoordinate);
    emit coordinateChanged(_loiterCoordinate);
}

void FixedWingTargetLanding::_updateLandingCoodAltitudeFromFact()
{
    _landingCoordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    emit landingCoordinateChanged(_landingCoordinate);
}

void FixedWingTargetLanding::moveLandingPosition(const QGeoCoordinate& coordinate)
{
    if (coordinate.isValid()) {
        setLandingCoordinate(coordinate);
    }
}

void FixedWingTargetLanding::_onDefaultMissionItemAltitudeChanged()
{
    // Called once at construction and again on each altitude mode change, since the limits that
    // apply depend on the mode.
    FactMetaData* startMeta = _meta("StartLandAltitude");
    handleLoiterAltitudeFactConstraints(startMeta->rawMin().toDouble(), startMeta->rawMax().toDouble());
    FactMetaData* landMeta = _meta("LandingAltitude");
    double minimum = landMeta->rawMin().toDouble();
    double maximum = landMeta->rawMax().toDouble();
    const double value = _landingAltitudeFact.rawValue().toDouble();
    // An altitude above sea level can rightly exceed a limit meant for heights over ground, so the
    // limit gives way to the value. With a maximum of 500 and a value of 1500, absolute mode
    // raises the maximum to 1500, while the other modes cut the value to 500.
    if (_altitudeMode == OrvaneQmlGlobal::AltitudeModeAbsolute && value > maximum) {
        maximum = value;
    }
    // The limits are set before the value is corrected, so that the new value is written under the
    // new range.
    _landingAltitudeFact.setMin(minimum);
    _landingAltitudeFact.setMax(maximum);
    if (value < minimum) {
        _landingAltitudeFact.setRawValue(minimum);
    } else if (value > maximum) {
        _landingAltitudeFact.setRawValue(maximum);
    }
}

QString FixedWingTargetLanding::landAltModeHelpText() const
{
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeAbsolute:
        return tr("Altitude above mean sea level");
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
        // This text contains a live altitude, which is why the constructor also connects the AMSL
        // altitude fact to landAltModeHelpTextChanged.
        return tr("Altitude above terrain \n Actual AMSL altitude: %1 %2")
            .arg(_landingAMSLAltitudeFact.cookedValueString(), _landingAMSLAltitudeFact.cookedUnits());
    case OrvaneQmlGlobal::AltitudeModeRelative:
        return tr("Altitude relative to launch altitude");
    default:
        return QString();
    }
}

void FixedWingTargetLanding::_updateFlightPathSegmentsDontCallDirectly()
{
    // The old segment is deleted and the new one added within a single model reset, so views do
    // not draw a half-built path.
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    // The added 1 raises the end of the displayed segment only; the land item in the mission keeps
    // the plain landing altitude.
    _appendFlightPathSegment(_loiterCoordinate, amslEntryAlt(), _landingCoordinate, amslExitAlt() + 1);
    _flightPathSegments.endReset();
    // Has to follow the rebuild, because the collision state depends on the segments now in the
    // list.
    _onSegmentTerrainCollisionChanged();
    if (_missionController) {
        emit _missionController->recalcTerrainProfile();
    }
}

// ---- mission items

void FixedWingTargetLanding::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    // Writes land-start marker, start waypoint and land command in this order, which scanForItem()
    // relies on to recognise the pattern. From sequence number 5 they get 5, 6 and 7, in line with
    // lastSequenceNumber(), so adding an item here means changing that method too.
    const auto frame = static_cast<MAV_FRAME>(_positionFrame());
    // In terrain mode both altitudes are written as their above-sea-level values, not as the
    // heights over ground the user entered.
    const bool terrain = _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    int seqNum = _sequenceNumber;
    QList<MissionItem*> created;
    created << new MissionItem(seqNum++, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0, true, false,
                               missionItemParent);
    created << new MissionItem(seqNum++, MAV_CMD_NAV_WAYPOINT, frame, 0, 0, 0, 0, _loiterCoordinate.latitude(),
                               _loiterCoordinate.longitude(),
                               terrain ? _amslAltAboveTerrainFact.rawValue().toDouble() : _loiterAltitudeFact.rawValue().toDouble(),
                               true, false, missionItemParent);
    created << new MissionItem(seqNum++, MAV_CMD_NAV_LAND, frame, 0, 0, 0, _landingHeadingFact.rawValue().toDouble(),
                               _landingCoordinate.latitude(), _landingCoordinate.longitude(),
                               terrain ? _landingAMSLAltitudeFact.rawValue().toDouble() : _landingAltitudeFact.rawValue().toDouble(),
                               true, false, missionItemParent);
    // Collected in a list of their own first, so that the group tag goes to these items and not to
    // those already in the caller's list.
    for (MissionItem* item : created) {
        item->setGroupTag(groupTag);
    }
    items << created;
}

// ---- plan file

void FixedWingTargetLanding::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = 2;
    saveObject[QLatin1String(VisualMissionItem::jsonTypeKey)] = QLatin1String(VisualMissionItem::jsonTypeComplexItemValue);
    saveObject[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)] = QLatin1String(jsonComplexItemTypeValue);
    QJsonValue value;
    // A copy takes its altitude from the fact, so the file agrees with the value shown to the
    // user. Heading and distance are not saved, because load() derives them from the two points.
    QGeoCoordinate coordinate = _loiterCoordinate;
    coordinate.setAltitude(_loiterAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kStartLandCoordinateKey)] = value;
    coordinate = _landingCoordinate;
    coordinate.setAltitude(_landingAltitudeFact.rawValue().toDouble());
    JsonHelper::saveGeoCoordinate(coordinate, true, value);
    saveObject[QLatin1String(kLandingCoordinateKey)] = value;
    // The mode is stored as its enum number, which makes those numbers part of the file format:
    // reordering the enum would change the meaning of saved plans.
    saveObject[QLatin1String(_jsonAltitudeModeKey)] = static_cast<int>(_altitudeMode);
    saveObject[QLatin1String(_jsonLoiterAMSLAltAboveTerrainKey)] = _amslAltAboveTerrainFact.rawValue().toDouble();
    saveObject[QLatin1String(_jsonLandAMSLAltAboveTerrainKey)] = _landingAMSLAltitudeFact.rawValue().toDouble();
    bool ok = false;
    const double pitch = _pitchAngleFact.rawValue().toDouble(&ok);
    saveObject[QLatin1String(kPitchAngleKey)] = ok ? pitch : kDefaultPitchAngle;
    missionItems.append(saveObject);
}

// Reads versions 1 and 2. On failure it returns false with errorString filled in, but values
// already taken over are not rolled back, so the item may then hold part of the file.
bool FixedWingTargetLanding::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> patternKeys = {
        { kStartLandCoordinateKey, QJsonValue::Array, true },
        { kLandingCoordinateKey, QJsonValue::Array, true },
        { kPitchAngleKey, QJsonValue::Double, true },
    };
    if (!_validateLoadObject(complexObject, patternKeys, jsonComplexItemTypeValue, errorString)) {
        return false;
    }
    setSequenceNumber(sequenceNumber);
    // Set ahead of the pitch itself, so that a reply from the landing app cannot replace the
    // plan's pitch.
    _pitchAngleFromFile = true;
    // The points and altitudes arrive one at a time; without the guard, distance and heading would
    // be worked out from the new start point and an old landing point. Each early return below has
    // to release it, or later edits would no longer recalculate.
    _ignoreRecalcSignals = true;

    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version == 1) {
        const QList<JsonHelper::KeyValidateInfo> v1Keys = { { kAltitudesAreRelativeKey, QJsonValue::Bool, true } };
        if (!JsonHelper::validateKeys(complexObject, v1Keys, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        // Version 1 knew only relative and absolute altitudes, so a single flag settles the mode.
        // It is assigned without a signal; altitudeModeChanged follows at the end, once the
        // altitudes are in place.
        _altitudeMode = complexObject[QLatin1String(kAltitudesAreRelativeKey)].toBool() ? OrvaneQmlGlobal::AltitudeModeRelative
                                                                                        : OrvaneQmlGlobal::AltitudeModeAbsolute;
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
    if (!JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(kStartLandCoordinateKey)], true, coordinate, errorString)) {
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

    // Both lines must come before _recalcFromCoordinateChange(), which returns at once while the
    // guard is set or the landing point counts as unset.
    _landingCoordSet = true;
    _ignoreRecalcSignals = false;
    const double pitch = JsonHelper::possibleNaNJsonValue(complexObject[QLatin1String(kPitchAngleKey)]);
    // A file without a usable pitch keeps the default one rather than send NaN on.
    _pitchAngleFact.setRawValue(pitchUsable(pitch) ? pitch : kDefaultPitchAngle);

    _recalcFromCoordinateChange();
    _setSinkDistanceValid();
    emit coordinateChanged(_loiterCoordinate);
    // Besides telling the views, this makes _onDefaultMissionItemAltitudeChanged() apply the
    // limits of the loaded mode to the loaded altitudes.
    emit altitudeModeChanged();
    return true;
}

// Replaces the last three items of the list with one landing item if they match what
// appendMissionItems() writes. The tests come before the first removal, so a result of false
// leaves the list as it was. Further items after the land command prevent a match.
bool FixedWingTargetLanding::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    qCDebug(LandingComplexItemLog) << "scanForItem" << "count" << visualItems->count();
    const int count = visualItems->count();
    if (count < 3) {
        return false;
    }
    // An item that is not a simple one yields null, which the checks below treat as no match.
    auto record = [visualItems](int index) -> const MissionItem* {
        auto* simple = visualItems->value<SimpleMissionItem*>(index);
        return simple ? &simple->missionItem() : nullptr;
    };
    const MissionItem* land = record(count - 1);
    if (!land || land->command() != MAV_CMD_NAV_LAND
        || (land->frame() != MAV_FRAME_GLOBAL_RELATIVE_ALT && land->frame() != MAV_FRAME_GLOBAL) || land->param1() != 0
        || land->param2() != 0) {
        return false;
    }
    const int frame = land->frame();
    const MissionItem* start = record(count - 2);
    // Both positions must share one frame, because the landing item has a single altitude mode for
    // its two altitudes.
    if (!start || start->command() != MAV_CMD_NAV_WAYPOINT || static_cast<int>(start->frame()) != frame) {
        return false;
    }
    const MissionItem* marker = record(count - 3);
    if (!marker || marker->command() != MAV_CMD_DO_LAND_START || marker->frame() != MAV_FRAME_MISSION || marker->param2() != 0
        || marker->param3() != 0 || marker->param4() != 0 || marker->param5() != 0 || marker->param6() != 0) {
        return false;
    }
    // The values are copied out now because start and land point into the items that are about to
    // be removed and deleted.
    const QGeoCoordinate startPoint(start->param5(), start->param6());
    const double startAlt = start->param7();
    const double landLat = land->param5(), landLon = land->param6(), landAlt = land->param7();
    // Taking the last item three times avoids index shifts; deleteLater() postpones the deletion
    // until control is back in the event loop.
    for (int i = 0; i < 3; i++) {
        visualItems->removeAt(visualItems->count() - 1)->deleteLater();
    }

    auto* item = new FixedWingTargetLanding(masterController, flyView, visualItems);
    item->_ignoreRecalcSignals = true;
    // The frame tells absolute from relative only, so the above-terrain mode that the constructor
    // sets is not kept here.
    item->_altitudeMode = frame == MAV_FRAME_GLOBAL ? OrvaneQmlGlobal::AltitudeModeAbsolute : OrvaneQmlGlobal::AltitudeModeRelative;
    item->setLoiterCoordinate(startPoint);
    if (frame == MAV_FRAME_GLOBAL) {
        // Writing the start altitude below can trigger a sink check while the landing point is
        // still empty; this makes that check pass without a result.
        item->_skipNextSinkCheck = true;
        // Widened before the value is set: with a maximum of 500, a start altitude of 1400 above
        // sea level raises the maximum to 1400.
        if (startAlt > item->_loiterAltitudeFact.rawMax().toDouble()) {
            item->_loiterAltitudeFact.setMax(startAlt);
        }
        if (landAlt > item->_landingAltitudeFact.rawMax().toDouble()) {
            item->_landingAltitudeFact.setMax(landAlt);
        }
    }
    item->_loiterAltitudeFact.setRawValue(startAlt);
    // Latitude and longitude go in before the altitude fact, whose change signal passes the
    // landing coordinate on to listeners, so they receive the complete point.
    item->_landingCoordinate.setLatitude(landLat);
    item->_landingCoordinate.setLongitude(landLon);
    item->_landingAltitudeFact.setRawValue(landAlt);
    item->_landingCoordSet = true;
    item->_ignoreRecalcSignals = false;
    item->_recalcFromCoordinateChange();
    item->_setSinkDistanceValid();
    // Filling in the values has marked the item dirty, yet the user has edited nothing. The item
    // is appended after this, so the list receives it finished.
    item->setDirty(false);
    visualItems->append(item);
    return true;
}

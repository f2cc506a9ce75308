// Flight modes, arming, the flight restrictions and every command and direct message
// the vehicle sends.

#include "Vehicle.h"

#include "RallyPointManager.h"

#include <QDateTime>

#include "FirmwarePlugin.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "ModeChangeNotice.h"
#include "MultiVehicleManager.h"
#include "RegistryUiAdapter.h"
#include "SerialLink.h"
#include "StandardModes.h"
#include "DataTypes/TimeData.h"
#include "VehicleHost.h"
#include "GeoAwareness.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Counts only the requests repeated by _updateFlightTime(). The one _updateArmed() sends on arming
// comes on top, so the two together ask a silent vehicle at most six times per arming.
constexpr int kMaxFlightInformationRequests = 5;
}

// ---- flight modes ----

void Vehicle::setFlightMode(const QString& flightMode)
{
    // Checked before anything is sent: with the setting off, the vehicle stays in its mode and the
    // user gets a dialog instead.
    if (flightMode.contains(QStringLiteral("Dubins")) && !vehicleHost()->useDubinsPath()) {
        vehicleHost()->showAppDialog(tr("Info"), tr("Dubins path is disabled in settings"), VehicleHost::InfoDialog);
        return;
    }

    uint8_t newBaseMode = 0;
    uint32_t newCustomMode = 0;
    // Translates the mode name into the base and custom mode numbers. A name it cannot translate
    // sends no mode command and only leaves a warning in the log.
    if (_setFlightModeCustom(flightMode, &newBaseMode, &newCustomMode)) {
        MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_SET_MODE);
        // Every flag the vehicle reported is carried over; bit 0 comes from the mode.
        payload.param1 = static_cast<uint8_t>((_base_mode & ~MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) | newBaseMode);
        // Two bytes of the custom mode travel as separate parameters: bits 16 to 23 here, bits 24
        // to 31 in the next. A custom mode of 0x03040000 gives param2 = 4 and param3 = 3; the low
        // 16 bits are not sent.
        payload.param2 = (newCustomMode >> 16) & 0xFF;
        payload.param3 = (newCustomMode >> 24) & 0xFF;
        // A refused switch to the mission mode is not the user's concern. Any other refusal
        // is told once (the mode notice waits for the vehicle's own reason); the queue
        // still says when the vehicle does not respond.
        const bool tellRefusal = flightMode != missionFlightMode();
        payload.showError = tellRefusal;
        payload.showRefusal = false;
        // The notice hears only of a request that really went out; otherwise it would wait for the
        // refusal of a command the vehicle never got.
        if (sendMavCommand(payload)) {
            _modeChangeNotice->requested(tellRefusal);
        }
    } else {
        qCWarning(VehicleLog) << "FirmwarePlugin::setFlightMode failed, flightMode:" << flightMode;
    }

    // For a VTOL the firmware plugin's own pause action comes on top of the mode command, and does
    // not depend on how that command fared.
    if (vtol() && _firmwarePlugin && flightMode == pauseFlightMode()) {
        _firmwarePlugin->pauseVehicle(this);
    }
}

void Vehicle::_advancedChanged(bool advanced)
{
    Q_UNUSED(advanced)
    // The mode lists hold the advanced modes only while the advanced interface is shown.
    emit flightModesChanged();
}

bool Vehicle::isHoldFlightMode() const
{
    return flightMode() == pauseFlightMode();
}

// False until the standard modes object exists and holds modes, so a caller sees the mode as
// unavailable while the list is still empty. The two checks that follow work the same way for
// their modes.
bool Vehicle::mcFollowModeAvailable() const
{
    return _standardModes && _standardModes->hasModes() && _standardModes->supportedFlightMode(mcFollowMode());
}

bool Vehicle::fwGpsModeAvailable() const
{
    return _standardModes && _standardModes->hasModes() && _standardModes->supportedFlightMode(gpsFixedWingMode());
}

bool Vehicle::fwVisualModeAvailable() const
{
    return _standardModes && _standardModes->hasModes() && _standardModes->supportedFlightMode(visualFixedWingMode());
}

void Vehicle::_initFailSafeFlightModes()
{
    _failSafeFlightModes.insert(landFlightMode());
    _failSafeFlightModes.insert(rtlFlightMode());
    _failSafeFlightModes.insert(pauseFlightMode());
}

// ---- arming ----

void Vehicle::setArmed(bool armed)
{
    // Weighed again here: the vehicle may have moved into or out of a zone since.
    if (armed) {
        _updateFlightRestrictions();
    }
    // Only arming is held back; a disarm goes out whatever the restrictions say. The text was
    // rebuilt by the _updateFlightRestrictions() call just above, so it names the reasons that
    // hold now.
    if (armed && !_canArm) {
        showAppMessage(_armingProhibitedText);
        return;
    }
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_COMPONENT_ARM_DISARM);
    payload.param1 = armed ? 1.0f : 0.0f;
    sendMavCommand(payload);
}

// Takes in a new armed state and does what hangs on the change. A repeated state returns at once,
// so the flight timer, the request count and the battery announcements are not reset by each
// report. armedChanged goes out with _armed already updated but before the rest, so directly
// connected slots run before the flight timer starts or stops.
void Vehicle::_updateArmed(bool armed)
{
    if (armed == _armed) {
        return;
    }
    qCInfo(VehicleLog) << "Vehicle" << _id << "armed changed:" << (armed ? "true" : "false");
    _armed = armed;
    emit armedChanged(armed);

    if (armed) {
        // Cleared before the request below: a zero offset is what keeps _updateFlightTime()
        // asking, and one left from the previous flight would be added to the time of the new one.
        _flightTimeOffsetMsecs = 0;
        _flightUUID = 0;
        _flightInformationRequests = 0;
        _requestFlightInformation();
        // A flight begins when the vehicle's own sender says it is armed: not when a stand-in
        // does, nor when the armed state is set back to what the own sender last said.
        if (_positionFromOwnSender && !_restoringOwnState) {
            _flightTimerStart();
        }
        // Back to the top, so that low battery levels are announced again in this flight even if
        // an earlier one had already reached lower ones.
        _lastAnnouncedLowBatteryPercent = 100;
        // Armed, the land approaches stay where they are.
        if (_homeLandApproaches) {
            _followVehicleWithLandApproaches(false);
        }
    } else {
        _flightTimerStop();
        vehicleHost()->disarmedVideoOff();
        // The approaches follow the vehicle again only while the rally point manager holds none
        // for home; ones that exist there stay put.
        if (_homeLandApproaches && _rallyPointManager && !_rallyPointManager->hasHomeLandApproaches()) {
            _followVehicleWithLandApproaches(true);
        }
    }
}

// Slot of armedChanged, connected in _initFlightRestrictions() except for the offline editing
// vehicle, which therefore stays silent. The armed position is the coordinate known at this
// moment, and disarming does not clear it here.
void Vehicle::_announceArmedChanged(bool armed)
{
    _say(QStringLiteral("%1 %2").arg(_vehicleIdSpeech(), armed ? tr("armed") : tr("disarmed")));
    if (armed) {
        _armedPosition = _coordinate;
        emit armedPositionChanged();
    }
}

// The firmware plugin names the parameter and a value above zero means on. Without a plugin, a
// parameter name or the parameter itself the answer is false.
bool Vehicle::autoDisarm()
{
    const QString name = _firmwarePlugin ? _firmwarePlugin->autoDisarmParameter(this) : QString();
    if (name.isEmpty()) {
        return false;
    }
    Fact* fact = fetchParameter(name);
    return fact && fact->rawValue().toDouble() > 0;
}

void Vehicle::_setupAutoDisarmSignalling()
{
    const QString name = _firmwarePlugin ? _firmwarePlugin->autoDisarmParameter(this) : QString();
    if (name.isEmpty()) {
        return;
    }
    if (Fact* fact = fetchParameter(name)) {
        connect(fact, &Fact::rawValueChanged, this, &Vehicle::autoDisarmChanged);
        // Sent once right away too: before the parameter could be fetched, autoDisarm() answered
        // false, and whoever read it then has to read it again.
        emit autoDisarmChanged();
    }
}

// ---- flight time ----

void Vehicle::_flightTimerStart()
{
    _flightDistanceFact.setRawValue(0);
    _flightTimeFact.setRawValue(0);
    _flightTimer.start();
    _flightTimeUpdater.start(1000);
}

void Vehicle::_flightTimerStop()
{
    // An invalid timer also stands for "no flight running": _updateFlightTime() returns on it, so
    // the flight time fact keeps showing the last flight's duration after disarming.
    _flightTimer.invalidate();
    _flightTimeUpdater.stop();
}

void Vehicle::_updateFlightTime()
{
    if (!_flightTimer.isValid()) {
        return;
    }
    // Until the vehicle tells when it armed, keep asking, a few times: a vehicle that
    // does not know FLIGHT_INFORMATION would otherwise be asked every second of the flight.
    if (_flightTimeOffsetMsecs == 0 && _flightInformationRequests < kMaxFlightInformationRequests) {
        _flightInformationRequests++;
        _requestFlightInformation();
    }
    // The offset stands for the armed time that passed before the timer was started here. Both are
    // milliseconds and the fact holds seconds: 10000 elapsed with an offset of 5000 gives 15.0.
    _flightTimeFact.setRawValue((_flightTimer.elapsed() + _flightTimeOffsetMsecs) / 1000.0);
}

QString Vehicle::flightTimeStr()
{
    // Whole seconds, in the hours-minutes-seconds text of the rest of the program ("48m 31s").
    const quint64 seconds = static_cast<quint64>(_flightTimeFact.rawValue().toDouble());
    // The cast above drops the fraction rather than rounding, so 2911.9 seconds reads as 48m 31s.
    return TimeData(static_cast<qint64>(seconds)).timeString(TIME_FORMAT_HH_MM_SS);
}

void Vehicle::_requestFlightInformation()
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_REQUEST_FLIGHT_INFORMATION);
    payload.param1 = 1;
    sendMavCommand(payload);
}

// ---- flight restrictions ----

void Vehicle::_initFlightRestrictions()
{
    _flightTimeUpdater.setInterval(1000);
    connect(&_flightTimeUpdater, &QTimer::timeout, this, &Vehicle::_updateFlightTime);
    connect(&_flightTimeFact, &Fact::rawValueChanged, this, &Vehicle::flightTimeStrChanged);

    // Each of these settings feeds checkListReady() or the geo-awareness gate. A setting without a
    // fact is skipped here, and a change of it would then not trigger a new evaluation by itself.
    for (VehicleHost::Setting setting : { VehicleHost::EnforceChecklist, VehicleHost::SkipDefaultPreflightChecklist,
                                          VehicleHost::EnforceGeoAwarenessData }) {
        if (Fact* fact = vehicleHost()->settingFact(setting)) {
            connect(fact, &Fact::rawValueChanged, this, &Vehicle::_updateFlightRestrictions);
        }
    }
    connect(this, &Vehicle::checkListStateChanged, this, &Vehicle::_updateFlightRestrictions);
    connect(this, &Vehicle::customCheckListStateChanged, this, &Vehicle::_updateFlightRestrictions);
    connect(&_healthAndArmingCheckReport, &HealthAndArmingCheckReport::supportedChanged, this, &Vehicle::_updateFlightRestrictions);
    connect(&_healthAndArmingCheckReport, &HealthAndArmingCheckReport::updated, this, &Vehicle::_updateFlightRestrictions);
    // Loading or forgetting restriction zones changes what enforced geo-awareness allows.
    connect(geoAwarenessNotifier(), &GeoAwarenessNotifier::changed, this, &Vehicle::_updateFlightRestrictions);
    if (!_offlineEditingVehicle) {
        connect(this, &Vehicle::armedChanged, this, &Vehicle::_announceArmedChanged);
    }
    _initFailSafeFlightModes();
    // Worked out now, so that arming is not refused (with an empty reason) before the
    // first change of what it depends on.
    _updateFlightRestrictions();
}

// Emits even when the state stays the same, unlike setCustomCheckListState(). Each emission makes
// _updateFlightRestrictions() run again, so the new state has to be stored first.
void Vehicle::setCheckListState(CheckList state)
{
    _checkListState = state;
    emit checkListStateChanged();
}

void Vehicle::setCustomCheckListState(CheckList state)
{
    if (state != _customCheckListState) {
        _customCheckListState = state;
        emit customCheckListStateChanged();
    }
}

// A checklist holds back arming only when the setting enforces it and the checklist URL is valid.
// Then only a state of CheckListFailed blocks; other states pass. The default checklist can be
// skipped by setting, the custom one is still looked at.
bool Vehicle::checkListReady()
{
    const bool enforced = vehicleHost()->settingValue(VehicleHost::EnforceChecklist).toBool()
                          && vehicleHost()->preFlightChecklistUrlValid();
    if (!enforced) {
        return true;
    }
    if (!vehicleHost()->settingValue(VehicleHost::SkipDefaultPreflightChecklist).toBool() && _checkListState == CheckListFailed) {
        return false;
    }
    return _customCheckListState != CheckListFailed;
}

namespace {

// What enforced geo-awareness asks before arming: zones loaded, from a zone file or
// the airspace service, and the vehicle in none where it must not arm.
struct GeoAwarenessGate {
    bool loaded = false;
    QStringList forbidding;
    bool allows() const { return loaded && forbidding.isEmpty(); }
};

// Collects what the zone sources know about a position. Either source having zones counts as
// loaded, but the names of forbidding zones come from the airspace service alone. With zones only
// in the keeper, the gate is loaded with an empty list and therefore allows arming.
GeoAwarenessGate geoAwarenessGate(const QGeoCoordinate& position)
{
    GeoAwarenessGate gate;
    GeoAwarenessSource* keeper = geoAwarenessSource();
    GeoAwarenessSource* service = airspaceServiceSource();
    // With neither source the gate keeps its defaults: not loaded, so allows() is false and
    // enforced geo-awareness blocks arming.
    if (!keeper && !service) {
        qCWarning(VehicleLog) << "checkGeoAwarenessData" << "no restriction zone keeper, returning false";
        return gate;
    }
    gate.loaded = (keeper && keeper->hasZones()) || (service && service->hasZones());
    if (service && service->hasZones()) {
        gate.forbidding = service->zonesForbiddingArmingAt(position);
    }
    return gate;
}

} // namespace

bool Vehicle::checkGeoAwarenessData()
{
    if (!vehicleHost()->settingValue(VehicleHost::EnforceGeoAwarenessData).toBool()) {
        return true;
    }
    // Enforced: arming waits until restriction zones are loaded, and for the vehicle
    // to stand outside those it must not arm in.
    return geoAwarenessGate(coordinate()).allows();
}

// Works out the three permissions from the checklist, geo-awareness and the vehicle's own arming
// report, and signals just those that changed. It runs on every change connected in
// _initFlightRestrictions() and once more in setArmed(), because the vehicle's position is not
// among those connections.
void Vehicle::_updateFlightRestrictions()
{
    const bool checklist = checkListReady();
    // Stays at its defaults when geo-awareness is not enforced. The reasons further down therefore
    // test geo first; otherwise they would complain of missing data nobody asked for.
    GeoAwarenessGate gate;
    const bool geoEnforced = vehicleHost()->settingValue(VehicleHost::EnforceGeoAwarenessData).toBool();
    if (geoEnforced) {
        gate = geoAwarenessGate(coordinate());
    }
    const bool geo = !geoEnforced || gate.allows();
    // These stay true for a vehicle that does not support the report, so that its absence alone
    // does not forbid anything.
    bool reportCanArm = true;
    bool reportCanTakeoff = true;
    bool reportCanStartMission = true;
    if (_healthAndArmingCheckReport.supported()) {
        reportCanArm = _healthAndArmingCheckReport.canArm();
        reportCanTakeoff = _healthAndArmingCheckReport.canTakeoff();
        reportCanStartMission = _healthAndArmingCheckReport.canStartMission();
    }

    const bool newCanArm = checklist && geo && reportCanArm;
    // Rebuilt in every run, even when _canArm stays false, because the reason may change while the
    // answer does not: a completed checklist can leave a vehicle issue as the only obstacle. It is
    // ready before canArmChanged goes out, so a slot reads a matching text.
    _armingProhibitedText.clear();
    if (!newCanArm) {
        _armingProhibitedText = QStringLiteral("Arming is currently prohibited.");
        if (!checklist) {
            _armingProhibitedText += QStringLiteral(" Ensure the checklist has been completed.");
        }
        if (!reportCanArm) {
            _armingProhibitedText += QStringLiteral(" Ensure no vehicle issues are reported.");
        }
        // The two geo-awareness reasons exclude each other: either no zones are loaded yet, or
        // they are and the vehicle stands in the ones listed.
        if (!geo && !gate.loaded) {
            _armingProhibitedText += QStringLiteral(" Ensure geo-awareness data are available.");
        }
        if (!geo && gate.loaded) {
            _armingProhibitedText += QStringLiteral(" The vehicle is inside prohibited airspace: %1.").arg(gate.forbidding.join(QStringLiteral(", ")));
        }
    }
    const bool newCanTakeoff = checklist && geo && reportCanTakeoff;
    // Geo-awareness is left out here, unlike for arming and takeoff: a vehicle inside a forbidding
    // zone can have canArm false and canStartMission true.
    const bool newCanStartMission = checklist && reportCanStartMission;

    if (newCanArm != _canArm) {
        _canArm = newCanArm;
        emit canArmChanged();
    }
    if (newCanTakeoff != _canTakeoff) {
        _canTakeoff = newCanTakeoff;
        emit canTakeoffChanged();
    }
    if (newCanStartMission != _canStartMission) {
        _canStartMission = newCanStartMission;
        emit canStartMissionChanged();
    }
}

// ---- commands ----

bool Vehicle::sendMavCommand(const MAVLinkProtocol::CommandPayload& payload)
{
    // False when there is no protocol object to send through; setFlightMode() relies on this to
    // decide whether a refusal can be expected.
    return _mavlink ? _mavlink->sendMavCommand(payload) : false;
}

// Sends flight termination first and then a forced disarm, without waiting for an answer to the
// first, so the motors are stopped even if the vehicle does not carry out the termination command
// but accepts the disarm. The disarm bypasses setArmed().
void Vehicle::emergencyStop()
{
    MAVLinkProtocol::CommandPayload terminate(this, MAV_CMD_DO_FLIGHTTERMINATION);
    terminate.showError = true;
    terminate.param1 = 1;
    sendMavCommand(terminate);

    MAVLinkProtocol::CommandPayload disarm(this, MAV_CMD_COMPONENT_ARM_DISARM);
    disarm.showError = true;
    disarm.param1 = 0;
    disarm.param2 = 21196;  // forced disarm
    sendMavCommand(disarm);
}

void Vehicle::abortLanding(double climbOutAltitude)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_GO_AROUND);
    // The integer form of the command is chosen only for a vehicle whose capability bits announce
    // it; others get the plain float form. The speed, position and wind commands decide the same
    // way.
    payload.commandInt = _capabilityBits & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
    payload.showError = true;
    payload.param1 = static_cast<float>(climbOutAltitude);
    sendMavCommand(payload);
}

void Vehicle::sendSpeedCommand(QVariant targetSpeed)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_CHANGE_SPEED);
    payload.commandInt = _capabilityBits & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
    payload.showError = true;
    // In MAVLink a speed type of 0 means airspeed, and a throttle of -1 further down means leave
    // the throttle as it is. A target that does not convert to a number is sent as 0.
    payload.param1 = 0;
    payload.param2 = targetSpeed.toFloat();
    payload.param3 = -1;
    sendMavCommand(payload);
}

// Sends a test for one motor and remembers the motor number, because the command result does not
// carry it. Answers are matched to tests purely by order: with motors 1 and 3 queued, an accepted
// first answer drops 1, and a denied second one emits motorTestRefused(3).
void Vehicle::motorTest(int motor, int percent, int timeoutSecs)
{
    // Connected on the first test and kept from then on; a connection per call would take several
    // motors off the list for a single answer.
    if (!_motorTestAnswers) {
        _motorTestAnswers = connect(this, &Vehicle::mavCommandResult, this,
                                    [this](int vehicleId, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                                        _motorTestAnswered(vehicleId, command, result, noResponse);
                                    });
    }
    // Queued before the sending: a test that cannot go out is answered at once.
    if (_motorTestsPending.size() >= kMotorTestsPendingMax) {
        // Drops the oldest entry so that tests which never get an answer cannot make the list grow
        // without end.
        _motorTestsPending.removeFirst();
    }
    _motorTestsPending.append(motor);
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_MOTOR_TEST);
    payload.showError = true;
    payload.param1 = motor;
    payload.param2 = MOTOR_TEST_THROTTLE_PERCENT;
    payload.param3 = percent;
    payload.param4 = timeoutSecs;
    payload.param5 = 0;
    payload.param6 = MOTOR_TEST_ORDER_BOARD;
    sendMavCommand(payload);
}

// Takes the oldest waiting motor off the list for each final answer of this vehicle. An
// in-progress result is passed over because the final one is still to come, and removing the motor
// now would shift all later answers by one.
void Vehicle::_motorTestAnswered(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noResponse)
{
    if (vehicleId != _id || command != MAV_CMD_DO_MOTOR_TEST || result == MAV_RESULT_IN_PROGRESS || _motorTestsPending.isEmpty()) {
        return;
    }
    const int motor = _motorTestsPending.takeFirst();
    // Unanswered, the test may have reached the motor: only a refusal says it did not.
    if (!noResponse && result != MAV_RESULT_ACCEPTED) {
        emit motorTestRefused(motor);
    }
}

void Vehicle::triggerCamera()
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_DIGICAM_CONTROL);
    payload.showError = true;
    payload.param5 = 1;
    payload.param7 = 1;
    sendMavCommand(payload);
}

void Vehicle::setVtolInFwdFlight(bool vtolInFwdFlight)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_VTOL_TRANSITION);
    payload.showError = true;
    payload.param1 = vtolInFwdFlight ? MAV_VTOL_STATE_FW : MAV_VTOL_STATE_MC;
    sendMavCommand(payload);
}

void Vehicle::setGripperAction(GRIPPER_ACTIONS gripperAction)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_GRIPPER);
    payload.param1 = 0;
    payload.param2 = gripperAction;
    sendMavCommand(payload);
}

void Vehicle::setWinchAction(WINCH_ACTIONS winchAction, float length, float rate)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_DO_WINCH);
    // Addressed to the winch component instead of the default target. Its acknowledgement comes
    // back through _handleCommandAck(), which releases the winch control.
    payload.compId = MAV_COMP_ID_WINCH;
    payload.showError = true;
    payload.param1 = 1;
    payload.param2 = winchAction;
    payload.param3 = length;
    payload.param4 = rate;
    sendMavCommand(payload);
}

void Vehicle::sendExternalPositionEstimate(const QGeoCoordinate& coordinate, float delaySecs)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_EXTERNAL_POSITION_ESTIMATE);
    payload.commandInt = _capabilityBits & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
    payload.showError = true;
    payload.param2 = delaySecs;
    // The claimed accuracy in metres: a loose 50 while flying, a tight 1 on the ground. It tells
    // the vehicle's estimator how much weight the position deserves.
    payload.param3 = _flying ? 50 : 1;
    payload.param5 = coordinate.latitude();
    payload.param6 = coordinate.longitude();
    // A coordinate without altitude sends NaN, MAVLink's way to say "not given"; a 0 would be
    // taken for a real altitude.
    payload.param7 = coordinate.type() == QGeoCoordinate::Coordinate3D ? static_cast<float>(coordinate.altitude())
                                                                      : static_cast<float>(kNaN);
    sendMavCommand(payload);
}

// The caller gives only speed and direction. The accuracies are fixed: 0.5 m/s for the speed in
// param2 and 20 degrees for the direction in param4.
void Vehicle::sendExternalWindEstimate(double speed, double direction)
{
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_EXTERNAL_WIND_ESTIMATE);
    payload.commandInt = _capabilityBits & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
    payload.param1 = static_cast<float>(speed);
    payload.param2 = 0.5f;
    payload.param3 = static_cast<float>(direction);
    payload.param4 = 20;
    sendMavCommand(payload);
}

void Vehicle::startMission()
{
    if (_firmwarePlugin) {
        _firmwarePlugin->startMission(this);
    }
}

void Vehicle::executeVtolTakeoff(double takeoffAltRel, QGeoCoordinate loiterCoordinate)
{
    if (_firmwarePlugin) {
        _firmwarePlugin->guidedModeVtolTakeoff(this, takeoffAltRel, loiterCoordinate.latitude(), loiterCoordinate.longitude());
    }
}

void Vehicle::publishVtolTakeoffResult(bool success)
{
    emit vtolTakeoffResult(success);
}

// ---- direct messages ----

void Vehicle::_sendMessageOnPriorityLink(mavlink_message_t& message)
{
    if (_mavlink && _priorityLink) {
        _mavlink->sendMessageOnLink(_priorityLink.data(), message);
    }
}

void Vehicle::rebootVehicle()
{
    // Set before the link check, so it holds even when there is no link to send the reboot on.
    _autoDisconnect = true;
    if (!_mavlink || !_priorityLink) {
        return;
    }
    mavlink_message_t message;
    // Packed and sent directly instead of through sendMavCommand(), so nothing here waits for an
    // answer from a vehicle that is about to restart. The first parameter, 1, asks for a reboot of
    // the autopilot.
    mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                       _priorityLink->mavlinkChannel(), &message, static_cast<uint8_t>(_id),
                                       static_cast<uint8_t>(_defaultComponentId), MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, 0,
                                       1, 0, 0, 0, 0, 0, 0);
    _sendMessageOnPriorityLink(message);
}

void Vehicle::setCurrentMissionSequence(int seq)
{
    if (!_mavlink || !_priorityLink) {
        return;
    }
    // When the home position is not sent to the vehicle as an item, its numbering starts one lower
    // than the caller's: 5 becomes 4, and 0 becomes -1, which the clamp below brings back to 0.
    if (_firmwarePlugin && !_firmwarePlugin->sendHomePositionToVehicle()) {
        seq--;
    }
    // The vehicle's first item is 0; a lower item would wrap to 65535.
    seq = qBound(0, seq, 65535);
    mavlink_message_t message;
    mavlink_msg_mission_set_current_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                              _priorityLink->mavlinkChannel(), &message, static_cast<uint8_t>(_id),
                                              static_cast<uint8_t>(_defaultComponentId), static_cast<uint16_t>(seq));
    _sendMessageOnPriorityLink(message);
}

// ---- messages from the vehicle ----

void Vehicle::_handleCommandAck(const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);
    qCDebug(VehicleLog) << QStringLiteral("_handleCommandAck command(%1) result(%2)").arg(ack.command).arg(ack.result);
    switch (ack.command) {
    case MAV_CMD_PREFLIGHT_STORAGE:
        emit sensorsParametersResetAck(ack.result == MAV_RESULT_ACCEPTED);
        break;
    case MAV_CMD_FIXED_MAG_CAL_YAW:
        emit sensorsFixedMagCalAck(ack.result == MAV_RESULT_ACCEPTED);
        break;
    case MAV_CMD_DO_WINCH:
        // Whatever the answer: the winch control waits no longer.
        vehicleHost()->winchCommandAcknowledged();
        break;
    default:
        break;
    }
}

// Handles a single command from the vehicle: the notice that it is about to reboot. Direct USB
// serial links are then closed from this side. The negated comparison also drops a NaN in param6.
void Vehicle::_handleCommandLong(const mavlink_message_t& message)
{
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    if (command.command != MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN || !(command.param6 > 0)) {
        return;
    }
    // Only a notice addressed to this station counts: anyone else on the link could
    // otherwise close the station's USB connections.
    const int ownSystemId = _mavlink ? _mavlink->getSystemId() : 255;
    // The system id has to match exactly, so a broadcast to system 0 is ignored, while a broadcast
    // to all components of this station is accepted. Without a protocol object the id 255 is
    // assumed.
    if (command.target_system != ownSystemId
        || (command.target_component != MAVLinkProtocol::kGcsComponentId && command.target_component != MAV_COMP_ID_ALL)) {
        qCDebug(VehicleLog) << "Reboot notice for another station ignored" << command.target_system << command.target_component;
        return;
    }
    LinkManager* linkManager = vehicleLinkManager();
    if (!linkManager) {
        return;
    }
    // A copy, because disconnecting a link can change _links while the loop is still running over
    // it.
    const QList<LinkInterface*> links = _links;
    for (LinkInterface* link : links) {
        auto* serial = qobject_cast<SerialLink*>(link);
        auto* config = serial ? qobject_cast<SerialConfiguration*>(serial->linkConfiguration().data()) : nullptr;
        if (config && config->usbDirect()) {
            qCDebug(VehicleLog) << "Disconnecting:" << link->getName();
            linkManager->disconnectLink(link);
            emit linksChanged();
        }
    }
}

// ---- guidance configuration ----

bool Vehicle::_gpsFusionActive()
{
    if (!_paramsSetUp) {
        return true;
    }
    if (!_gpsCtrlFact) {
        qCWarning(VehicleLog) << "_gpsFusionActive" << "no valid gps params found";
        return false;
    }
    return _gpsCtrlFact->rawValue().toInt() != 0;
}

bool Vehicle::_agpFusionActive()
{
    if (!_paramsSetUp) {
        return true;
    }
    if (!_agpCtrlFact) {
        qCWarning(VehicleLog) << "_agpFusionActive" << "no valid agp params found";
        return false;
    }
    return _agpCtrlFact->rawValue().toInt() != 0;
}

// Reduces the mask to on or off, so a change from one non-zero mask to another sends no signal.
void Vehicle::_checkGpsFused(const QVariant& sensGpsMask)
{
    const bool enabled = sensGpsMask.toInt() != 0;
    if (enabled != _gpsFusionEnabled) {
        _gpsFusionEnabled = enabled;
        emit gpsFusionEnabledChanged();
    }
}

// Vision is considered only when the registry adapter offers the handrail interface; otherwise the
// choice is between GPS and inertial only. Before the parameters are set up both fusions count as
// active, which gives GPS_AND_VISION with that interface and GPS_ONLY without it.
Vehicle::GuidanceSystemConfig Vehicle::guidanceConfig()
{
    if (!_registryUiAdapter || !_registryUiAdapter->hasHandrailUI()) {
        return _gpsFusionActive() ? GPS_ONLY : INS_ONLY;
    }
    const bool agp = _agpFusionActive();
    const bool gps = _gpsFusionActive();
    if (agp && gps) {
        return GPS_AND_VISION;
    }
    if (agp) {
        return VISION_ONLY;
    }
    return gps ? GPS_ONLY : INS_ONLY;
}

// Sets both fusions from one choice. A setter that finds its fusion already as wanted leaves the
// parameter alone. The signal follows for each valid value, even if neither parameter changed; an
// out-of-range value changes and signals nothing.
void Vehicle::setGuidanceConfig(GuidanceSystemConfig config)
{
    switch (config) {
    case GPS_AND_VISION: setGpsFusion(true);  setAGPFusion(true);  break;
    case GPS_ONLY:       setGpsFusion(true);  setAGPFusion(false); break;
    case VISION_ONLY:    setGpsFusion(false); setAGPFusion(true);  break;
    case INS_ONLY:       setGpsFusion(false); setAGPFusion(false); break;
    default:
        qCWarning(VehicleLog) << "setGuidanceConfig" << "value out of range";
        return;
    }
    emit guidanceConfigChanged();
}

void Vehicle::setGpsFusion(bool on)
{
    // Compares on and off, not masks: with fusion already on, a non-zero mask set by someone else
    // is kept and not replaced by the registry's.
    if (!_paramsSetUp || on == _gpsFusionActive()) {
        return;
    }
    // Reached only when switching on, since a missing parameter already counts as off and the
    // check above returns for that.
    if (!_gpsCtrlFact) {
        qCWarning(VehicleLog) << "setGpsFusion" << "EKF2_GPS_CTRL param invalid";
        return;
    }
    int value = 0;
    if (on) {
        // The mask for "on" comes from the registry and depends on the installation. If the lookup
        // throws, the parameter keeps its value; falling through would write 0, which means off.
        try {
            value = _registry.getValue<int>(Registry::Category::FlightController, "EKF2_GPS_CTRL_ACTIVE_BITMASK");
        } catch (const std::exception& e) {
            qCWarning(VehicleLog) << "setGpsFusion" << e.what();
            return;
        }
    }
    _gpsCtrlFact->setRawValue(value);
    qCInfo(VehicleLog) << "setGpsFusion" << "set EKF2_GPS_CTRL to" << value;
}

// Follows the same steps as setGpsFusion(), with its own parameter and registry key, so a change
// to the order of checks in one usually belongs in the other.
void Vehicle::setAGPFusion(bool on)
{
    if (!_paramsSetUp || on == _agpFusionActive()) {
        return;
    }
    if (!_agpCtrlFact) {
        qCWarning(VehicleLog) << "setAGPFusion" << "EKF2_AGP_CTRL param invalid";
        return;
    }
    int value = 0;
    if (on) {
        try {
            value = _registry.getValue<int>(Registry::Category::FlightController, "EKF2_AGP_CTRL_ACTIVE_BITMASK");
        } catch (const std::exception& e) {
            qCWarning(VehicleLog) << "setAGPFusion" << e.what();
            return;
        }
    }
    _agpCtrlFact->setRawValue(value);
    qCInfo(VehicleLog) << "setAGPFusion" << "set EKF2_AGP_CTRL to" << value;
}

// ---- motors and capabilities ----

int Vehicle::motorCount()
{
    switch (_vehicleType) {
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
        return 4;
    case MAV_TYPE_HELICOPTER:
        return 1;
    case MAV_TYPE_HEXAROTOR:
        return 6;
    case MAV_TYPE_OCTOROTOR:
        return 8;
    case MAV_TYPE_TRICOPTER:
        return 3;
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
        return 2;
    case MAV_TYPE_SUBMARINE: {
        Fact* frame = _parameterManager ? _parameterManager->getParameter(-1, QStringLiteral("FRAME_CONFIG")) : nullptr;
        // Indexed by the value of FRAME_CONFIG: 2 gives 8 motors, 4 gives 3. A missing parameter
        // becomes -1 and, like a value above 7, yields -1 for an unknown count instead of reading
        // outside the table.
        static const int subMotors[] = { 6, 6, 8, 8, 3, 4, 5, 8 };
        const int config = frame ? frame->rawValue().toInt() : -1;
        return (config >= 0 && config < 8) ? subMotors[config] : -1;
    }
    default:
        return -1;
    }
}

// A vehicle without the parameter, or with it not yet fetched, counts as one that requires arming.
bool Vehicle::_apmArmingNotRequired()
{
    Fact* fact = fetchParameter(QStringLiteral("ARMING_REQUIRE"));
    return fact && fact->rawValue().toInt() == 0;
}

// ---- low battery ----

void Vehicle::_lowBatteryAnnounce(double percent)
{
    const int announceBelow = vehicleHost()->settingValue(VehicleHost::BatteryPercentRemainingAnnounce).toInt();
    // Speaks only below the set level and below the last level spoken, so a reading that wavers up
    // and down is not repeated. The comparisons are negated so that an unknown percentage, NaN,
    // returns here too.
    if (!(percent < announceBelow) || !(percent < _lastAnnouncedLowBatteryPercent)) {
        return;
    }
    // Announcements come closer together once less than half of the set level remains: with a
    // level of 30, at least 30 seconds apart at 20 percent and 15 seconds at 14. The first one is
    // not delayed, because the timer is not yet valid.
    const qint64 interval = percent < announceBelow * 0.5 ? 15000 : 30000;
    if (_lowBatteryAnnounceTimer.isValid() && _lowBatteryAnnounceTimer.elapsed() <= interval) {
        return;
    }
    _say(tr("%1 low battery: %2 percent remaining").arg(_vehicleIdSpeech()).arg(static_cast<int>(percent)));
    _lowBatteryAnnounceTimer.start();
    _lastAnnouncedLowBatteryPercent = percent;
}

/*
 * Runs the vehicle's sensor calibrations and mirrors their course on the setup page. A calibrate
 * call subscribes to the vehicle's texts and sends the request; from then on the texts drive
 * everything. The start text switches from the plain log to the visual display and records which
 * calibration runs, side texts update the orientation flags, and a final text leads to
 * _stopCalibration(), which unsubscribes, restores the buttons and reloads parameters. Factory
 * reset and large vehicle calibration are separate commands whose outcomes arrive through their
 * own vehicle signals.
 */
#include "SensorsComponentController.h"

#include <QTime>
#include <QTimer>

#include "Fact.h"
#include "GimbalManager.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleHardwareConfig.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(SensorsComponentControllerLog, "SensorsComponentControllerLog")

namespace {
const QString kCalPrefix = QStringLiteral("[cal] ");
} // namespace

SensorsComponentController::SensorsComponentController()
{
    if (_vehicle) {
        connect(_vehicle, &Vehicle::sensorsParametersResetAck, this, &SensorsComponentController::_handleParametersReset);
        connect(_vehicle, &Vehicle::sensorsFixedMagCalAck, this, &SensorsComponentController::_handleFixedMagCalYaw);
        if (GimbalManager* gimbal = _vehicle->gimbalManager()) {
            // The connection handle is kept so that the destructor can undo exactly this link.
            _gimbalPause = connect(this, &SensorsComponentController::sensorCalibrationActive, gimbal, &GimbalManager::pauseGimbalControl);
        }
    }
}

SensorsComponentController::~SensorsComponentController()
{
    // A page closed while its calibration runs leaves the gimbal steerable again.
    if (_gimbalPaused) {
        setSensorCalibrationActive(false);
    }
    // This must follow the call above, whose signal reaches the gimbal manager through this very
    // connection.
    disconnect(_gimbalPause);
}

// Gives access to one orientation flag by side and kind: 0 done, 1 visible, 2 in progress, 3
// rotate. The rows must keep the order of Side and of the words in _sideOf(), because that index
// is cast straight to Side. For example, "front" is index 4, so flag 2 there is the nose-down
// side's in-progress flag. Neither index is checked, so callers must stay in range.
bool* SensorsComponentController::_side(Side side, int flag)
{
    bool* table[SideCount][4] = {
        { &_orientationCalDownSideDone, &_orientationCalDownSideVisible, &_orientationCalDownSideInProgress, &_orientationCalDownSideRotate },
        { &_orientationCalUpsideDownSideDone, &_orientationCalUpsideDownSideVisible, &_orientationCalUpsideDownSideInProgress, &_orientationCalUpsideDownSideRotate },
        { &_orientationCalLeftSideDone, &_orientationCalLeftSideVisible, &_orientationCalLeftSideInProgress, &_orientationCalLeftSideRotate },
        { &_orientationCalRightSideDone, &_orientationCalRightSideVisible, &_orientationCalRightSideInProgress, &_orientationCalRightSideRotate },
        { &_orientationCalNoseDownSideDone, &_orientationCalNoseDownSideVisible, &_orientationCalNoseDownSideInProgress, &_orientationCalNoseDownSideRotate },
        { &_orientationCalTailDownSideDone, &_orientationCalTailDownSideVisible, &_orientationCalTailDownSideInProgress, &_orientationCalTailDownSideRotate },
    };
    return table[side][flag];
}

// Maps the vehicle's word for a side to its row in _side(), where "up" is upside down and "back"
// is tail down. The match is exact, and -1 means an unknown word, which callers must test before
// indexing.
int SensorsComponentController::_sideOf(const QString& word)
{
    static const char* const words[SideCount] = { "down", "up", "left", "right", "front", "back" };
    for (int i = 0; i < SideCount; i++) {
        if (word == QLatin1String(words[i])) {
            return i;
        }
    }
    return -1;
}

bool SensorsComponentController::usingUDPLink()
{
    // Only the priority link counts; without a vehicle, link or configuration the answer is false.
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    return link && link->linkConfiguration() && link->linkConfiguration()->type() == LinkConfiguration::TypeUdp;
}

void SensorsComponentController::_appendStatusLog(const QString& text)
{
    if (!_statusLog) {
        qWarning() << "Internal error";
        return;
    }
    // The log item is called by method name at run time, so it must offer an "append" that takes a
    // string.
    QMetaObject::invokeMethod(_statusLog, "append", Q_ARG(QString, text));
}

void SensorsComponentController::_setProgress(double value)
{
    if (!_progressBar) {
        qWarning() << "Internal error";
        return;
    }
    // The bar takes a fraction from 0 to 1, not a percentage.
    _progressBar->setProperty("value", value);
}

void SensorsComponentController::_setHelpText(const QString& text)
{
    if (_orientationCalAreaHelpText) {
        _orientationCalAreaHelpText->setProperty("text", text);
    }
}

void SensorsComponentController::_setItemEnabled(QQuickItem* item, bool enabled)
{
    if (item) {
        item->setEnabled(enabled);
    }
}

void SensorsComponentController::_setCalibrationButtonsEnabled(bool enabled)
{
    // The cancel button is left out because it is switched the opposite way: enabled while these
    // are disabled.
    for (QQuickItem* button : { _compassButton, _gyroButton, _accelButton, _airspeedButton, _levelButton, _setOrientationsButton }) {
        _setItemEnabled(button, enabled);
    }
}

// Prepares for a calibration whose type the vehicle has not yet confirmed: only the log is shown
// and cancelling is not offered. The cancel button becomes available once the start text is
// accepted and _startVisualCalibration() runs.
void SensorsComponentController::_startLogCalibration()
{
    _showOrientationCalArea = false;
    emit showOrientationCalAreaChanged();
    if (_vehicle) {
        // The page may start a calibration again before an earlier one has ended; the unique
        // connection keeps each text from being handled twice.
        connect(_vehicle, &Vehicle::textMessageReceived, this, &SensorsComponentController::_handleUASTextMessage, Qt::UniqueConnection);
    }
    _setItemEnabled(_cancelButton, false);
}

// Marks all sides as done, not as open, and clears in progress and rotate. That suits the end of a
// successful run; a new run with orientations must clear the done flags afterwards. Visibility is
// left alone, so the sides shown during the run stay shown.
void SensorsComponentController::_resetInternalState()
{
    for (int side = 0; side < SideCount; side++) {
        *_side(static_cast<Side>(side), 0) = true;
        *_side(static_cast<Side>(side), 2) = false;
        *_side(static_cast<Side>(side), 3) = false;
    }
    emit orientationCalSidesRotateChanged();
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesInProgressChanged();
}

void SensorsComponentController::_startVisualCalibration()
{
    _setCalibrationButtonsEnabled(false);
    _setItemEnabled(_cancelButton, true);
    _resetInternalState();
    _setProgress(0);
}

void SensorsComponentController::_refreshParams()
{
    ParameterManager* parameters = parameterManagerOf(_vehicle);
    if (!parameters) {
        return;
    }
    // These names also match the "CAL_" prefix below; asking for them singly puts the compass
    // identities and rotations ahead of the bulk refresh.
    for (const char* name : { "CAL_MAG0_ID", "CAL_MAG1_ID", "CAL_MAG2_ID", "CAL_MAG0_ROT", "CAL_MAG1_ROT", "CAL_MAG2_ROT" }) {
        parameters->refreshParameter(-1, QString::fromLatin1(name));
    }
    parameters->refreshParametersPrefix(-1, QStringLiteral("CAL_"));
    parameters->refreshParametersPrefix(-1, QStringLiteral("SENS_"));
}

// Ends a run in any of its three outcomes. Unsubscribing comes first, so later texts no longer
// reach this controller, and the type flags are cleared last because the success case still reads
// them.
void SensorsComponentController::_stopCalibration(StopCalibrationCode code)
{
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::textMessageReceived, this, &SensorsComponentController::_handleUASTextMessage);
    }
    _setCalibrationButtonsEnabled(true);
    _setItemEnabled(_cancelButton, false);

    if (code == StopCalibrationSuccess) {
        // Only success marks the sides as done; after a cancel or failure their flags keep the
        // state they had reached.
        _resetInternalState();
        _setProgress(1);
    } else {
        _setProgress(0);
    }
    _waitingForCancel = false;
    emit waitingForCancelChanged();
    _refreshParams();

    switch (code) {
    case StopCalibrationSuccess:
        _setHelpText(tr("Calibration complete"));
        // Airspeed and level runs have no orientation display, so their log text is left in place.
        if (!_airspeedCalInProgress && !_levelCalInProgress) {
            emit resetStatusTextArea();
        }
        // Signalled for the compass only, and it relies on the flag that is cleared further down.
        if (_magCalInProgress) {
            emit magCalComplete();
        }
        break;
    case StopCalibrationCancelled:
        // The log stays, ending with the result: the operator sees how far the
        // calibration went and that it was cancelled.
        _appendStatusLog(tr("Calibration cancelled"));
        _showOrientationCalArea = false;
        emit showOrientationCalAreaChanged();
        break;
    case StopCalibrationFailed:
        _showOrientationCalArea = false;
        emit showOrientationCalAreaChanged();
        vehicleHost()->showAppMessage(tr("Calibration failed. Calibration log will be displayed."));
        break;
    }

    _gyroCalInProgress = false;
    _magCalInProgress = false;
    _accelCalInProgress = false;
    _airspeedCalInProgress = false;
    _levelCalInProgress = false;
}

void SensorsComponentController::calibrateGyro()
{
    // The subscription must precede the request here and in the other calibrate methods, otherwise
    // the vehicle's start text could be missed and the visual display would never begin.
    _startLogCalibration();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationGyro);
    }
}

void SensorsComponentController::calibrateCompass()
{
    _startLogCalibration();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationMag);
    }
}

void SensorsComponentController::calibrateAccel()
{
    _startLogCalibration();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationAccel);
    }
}

void SensorsComponentController::calibrateLevel()
{
    _startLogCalibration();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationLevel);
    }
}

void SensorsComponentController::calibrateAirspeed()
{
    // The in-progress flag is not set here: it follows when the vehicle's start text names
    // "airspeed". The other types work the same way.
    _startLogCalibration();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationParam6);
    }
}

// Only asks the vehicle to stop. The run stays open until the text "calibration cancelled"
// arrives, and the waiting flag then tells an operator's cancel from one the vehicle made by
// itself. Disabling the button prevents a second request meanwhile.
void SensorsComponentController::cancelCalibration()
{
    _waitingForCancel = true;
    emit waitingForCancelChanged();
    _setItemEnabled(_cancelButton, false);
    if (_vehicle) {
        _vehicle->hardwareConfig()->stopCalibration();
    }
}

void SensorsComponentController::setSensorCalibrationActive(bool bActive)
{
    // Remembered so that the destructor knows whether the gimbal must still be released.
    _gimbalPaused = bActive;
    emit sensorCalibrationActive(bActive);
}

// Sends the command and returns without a result; _handleParametersReset() tells the operator the
// outcome.
void SensorsComponentController::resetFactoryParameters()
{
    if (!_vehicle || !_vehicle->mavlinkProtocol()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_PREFLIGHT_STORAGE);
    payload.param1 = 3;
    payload.param2 = -1;
    _vehicle->mavlinkProtocol()->sendMavCommand(payload);
}

void SensorsComponentController::sendLargeVehicleCalMessage(double yawDegrees, double latitude, double longitude)
{
    if (!_vehicle || !_vehicle->mavlinkProtocol()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, static_cast<MAV_CMD>(MAV_CMD_FIXED_MAG_CAL_YAW));
    // Command parameters are floats, so the doubles are narrowed: near 47 degrees, neighbouring
    // float values lie about 0.000004 degrees apart.
    payload.param1 = static_cast<float>(yawDegrees);
    payload.param2 = 0;
    payload.param3 = static_cast<float>(latitude);
    payload.param4 = static_cast<float>(longitude);
    _vehicle->mavlinkProtocol()->sendMavCommand(payload);
}

void SensorsComponentController::_handleParametersReset(bool success)
{
    if (success) {
        vehicleHost()->showAppDialog(tr("Reset successful"), QString(), VehicleHost::InfoDialog);
        // The reload waits one second after the acknowledgement. With this object as context, the
        // call is dropped if the controller is destroyed in the meantime.
        QTimer::singleShot(1000, this, &SensorsComponentController::_refreshParams);
    } else {
        vehicleHost()->showAppDialog(tr("Reset failed"), QString(), VehicleHost::InfoDialog);
    }
}

void SensorsComponentController::_handleFixedMagCalYaw(bool success)
{
    const QString time = QTime::currentTime().toString();
    _appendStatusLog(success ? QStringLiteral("[%1] Large vehicle configuration success!").arg(time)
                             : QStringLiteral("[%1] Large vehicle configuration failed!").arg(time));
}

// Handles the vehicle's texts in a fixed order: progress, log, start, side events, end. Progress
// comes before the prefix check and returns early, so it moves the bar without filling the log.
// Other texts from this vehicle are logged, even those without the "[cal] " prefix, which go no
// further.
void SensorsComponentController::_handleUASTextMessage(int uasId, int compId, int severity, QString text)
{
    Q_UNUSED(compId)
    Q_UNUSED(severity)
    if (!_vehicle || uasId != _vehicle->id()) {
        return;
    }

    if (text.contains(QLatin1String("progress <"))) {
        // "[cal] progress <40>" leaves "40>" here and "40" after the next step, which sets the bar
        // to 0.4. A text that is not a number leaves the bar as it was.
        QString percent = text.mid(text.lastIndexOf(QLatin1Char('<')) + 1);
        percent = percent.left(percent.indexOf(QLatin1Char('>')));
        bool ok = false;
        const int value = percent.toInt(&ok);
        if (ok) {
            _setProgress(static_cast<float>(value) / 100.0f);
        }
        return;
    }

    _appendStatusLog(text);
    qCDebug(SensorsComponentControllerLog) << text;

    if (_unknownFirmwareVersion || !text.startsWith(kCalPrefix)) {
        return;
    }
    text = text.mid(kCalPrefix.length());

    const QString startedPrefix = QStringLiteral("calibration started: ");
    if (text.startsWith(startedPrefix)) {
        const QStringList parts = text.mid(startedPrefix.length()).split(QLatin1Char(' '));
        bool ok = false;
        // Accepts only version 2 followed by one type word, as in "2 mag". The order of the tests
        // matters: the count protects parts[0], and toInt() must fill ok before it is read.
        if (parts.count() != 2 || parts[0].toInt(&ok) != 2 || !ok) {
            // From now on the check above stops at the log. The calibration buttons have not been
            // disabled yet, so they stay usable.
            _unknownFirmwareVersion = true;
            _appendStatusLog(tr("Unsupported calibration firmware version, using log"));
            return;
        }
        // This must run before the flags are cleared below, since it marks all sides as done.
        _startVisualCalibration();
        const QString type = parts[1];
        if (type == QLatin1String("accel") || type == QLatin1String("mag") || type == QLatin1String("gyro")) {
            for (int side = 0; side < SideCount; side++) {
                // Clears done, visible and in progress; rotate was already cleared by the reset.
                // Each type then makes its own sides visible.
                for (int flag = 0; flag < 3; flag++) {
                    *_side(static_cast<Side>(side), flag) = false;
                }
            }
            _setHelpText(tr("Place your vehicle into one of the Incomplete orientations shown below and hold it still"));
            if (type == QLatin1String("accel")) {
                _accelCalInProgress = true;
                for (int side = 0; side < SideCount; side++) {
                    *_side(static_cast<Side>(side), 1) = true;
                }
            } else if (type == QLatin1String("mag")) {
                _magCalInProgress = true;
                ParameterManager* parameters = parameterManagerOf(_vehicle);
                // Six set bits show all six sides when the vehicle lacks the parameter. The bits
                // run in a different order from Side, so they are assigned by name: a value of 35
                // (1 + 2 + 32) shows tail down, nose down and down.
                int sides = 0x3f;
                if (parameters && parameters->parameterExists(-1, QStringLiteral("CAL_MAG_SIDES"))) {
                    sides = static_cast<int>(parameters->getParameter(-1, QStringLiteral("CAL_MAG_SIDES"))->rawValue().toFloat());
                }
                _orientationCalTailDownSideVisible   = sides & (1 << 0);
                _orientationCalNoseDownSideVisible   = sides & (1 << 1);
                _orientationCalLeftSideVisible       = sides & (1 << 2);
                _orientationCalRightSideVisible      = sides & (1 << 3);
                _orientationCalUpsideDownSideVisible = sides & (1 << 4);
                _orientationCalDownSideVisible       = sides & (1 << 5);
            } else {
                _gyroCalInProgress = true;
                // The gyro needs a single position, so only the down side is shown.
                _orientationCalDownSideVisible = true;
            }
            emit orientationCalSidesDoneChanged();
            emit orientationCalSidesVisibleChanged();
            emit orientationCalSidesInProgressChanged();
            _showOrientationCalArea = true;
            emit showOrientationCalAreaChanged();
        } else if (type == QLatin1String("airspeed")) {
            _airspeedCalInProgress = true;
        } else if (type == QLatin1String("level")) {
            _levelCalInProgress = true;
        }
        return;
    }

    if (text.endsWith(QLatin1String("orientation detected"))) {
        // The first word names the side, as in "left orientation detected". An unknown word
        // changes no flag, but the help text and signals still follow.
        const int side = _sideOf(text.section(QLatin1Char(' '), 0, 0));
        if (side >= 0) {
            *_side(static_cast<Side>(side), 2) = true;
            // Only the compass needs the vehicle turned on each side; other types are held still.
            if (_magCalInProgress) {
                *_side(static_cast<Side>(side), 3) = true;
            }
        }
        _setHelpText(_magCalInProgress ? tr("Rotate the vehicle continuously as shown in the diagram until marked as Completed")
                                       : tr("Hold still in the current orientation"));
        emit orientationCalSidesInProgressChanged();
        emit orientationCalSidesRotateChanged();
        return;
    }

    // Closes a side: it leaves in progress and rotate and becomes done, so the page can show which
    // orientations remain.
    if (text.endsWith(QLatin1String("side done, rotate to a different side"))) {
        const int side = _sideOf(text.section(QLatin1Char(' '), 0, 0));
        if (side >= 0) {
            *_side(static_cast<Side>(side), 2) = false;
            *_side(static_cast<Side>(side), 3) = false;
            *_side(static_cast<Side>(side), 0) = true;
        }
        _setHelpText(tr("Place you vehicle into one of the orientations shown below and hold it still"));
        emit orientationCalSidesInProgressChanged();
        emit orientationCalSidesDoneChanged();
        emit orientationCalSidesRotateChanged();
        return;
    }

    // Help only: the side keeps its done flag and no other state changes.
    if (text.endsWith(QLatin1String("side already completed"))) {
        _setHelpText(tr("Orientation already completed, place you vehicle into one of the incomplete orientations shown below and hold it still"));
        return;
    }

    if (text.startsWith(QLatin1String("calibration done:"))) {
        _stopCalibration(StopCalibrationSuccess);
        return;
    }
    if (text.startsWith(QLatin1String("calibration cancelled"))) {
        // The waiting flag is read here, before _stopCalibration() clears it. A cancel the
        // operator did not ask for counts as a failure and brings up the failure message.
        _stopCalibration(_waitingForCancel ? StopCalibrationCancelled : StopCalibrationFailed);
        return;
    }
    if (text.startsWith(QLatin1String("calibration failed"))) {
        _stopCalibration(StopCalibrationFailed);
    }
}

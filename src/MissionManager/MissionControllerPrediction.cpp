// MissionController: path prediction (Dubins path and simulated flight) and altitude modes.

#include "MissionController.h"

OrvaneQmlGlobal::AltitudeMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == OrvaneQmlGlobal::AltitudeModeNone ? OrvaneQmlGlobal::AltitudeModeRelative : _globalAltitudeMode;
}

void MissionController::setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    if (mode != _globalAltitudeMode) {
        _globalAltitudeMode = mode;
        emit globalAltitudeModeChanged();
    }
}

void MissionController::setValidStraightLanding(bool valid)
{
    if (valid != _validStraightLanding) {
        _validStraightLanding = valid;
        emit validStraightLandingChanged();
    }
}

void MissionController::unconditionallyClearDubinsPath()
{
}

void MissionController::unconditionallyClearPredictedPath()
{
}

void MissionController::updatePathPredictor()
{
}

void MissionController::_setAltFrameFromVehicleType()
{
}

void MissionController::_onAltFrameSettingChanged()
{
}

void MissionController::_offlineChanged()
{
}

void MissionController::_updateDubinsPathPredictor()
{
}

void MissionController::_updatePathPredictor()
{
}

void MissionController::_updateTimerForPathPredictor()
{
}

void MissionController::_onDubinsPathSettingChanged()
{
}

void MissionController::_onPredictedPathSettingChanged()
{
}

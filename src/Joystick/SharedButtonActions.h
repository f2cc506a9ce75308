#pragma once

#include <QString>
#include <QStringList>

// The button actions a joystick and the keyboard controls carry out alike, on a button or
// key press: arming, VTOL transitions, flight modes, the camera's and the gimbal's steps.
// Control is a class with the same-named signals (Joystick, BasicVehicleControl); the
// caller handles releases and the actions of its own. Returns false for any other action.
template <typename Control>
bool emitSharedButtonAction(Control* control, const QString& action, bool armed, const QStringList& flightModes,
                            const QStringList& cameraActions)
{
    auto is = [&action](const char* name) { return action == QLatin1String(name); };
    if (is("Arm") || is("Disarm") || is("Toggle Arm")) {
        emit control->setArmed(is("Arm") || (is("Toggle Arm") && !armed));
    } else if (is("VTOL: Fixed Wing") || is("VTOL: Multi-Rotor")) {
        emit control->setVtolInFwdFlight(is("VTOL: Fixed Wing"));
    } else if (flightModes.contains(action)) {
        emit control->setFlightMode(action);
    } else if (cameraActions.contains(action)) {
        emit control->cameraAction(action);
    } else if (is("Continuous Zoom In") || is("Continuous Zoom Out")) {
        emit control->startContinuousZoom(is("Continuous Zoom In") ? 1 : -1);
    } else if (is("Step Zoom In") || is("Step Zoom Out")) {
        emit control->stepZoom(is("Step Zoom In") ? 1 : -1);
    } else if (is("NADIR") || is("FPV")) {
        if (is("NADIR")) {
            emit control->setNadirGimbal();
        } else {
            emit control->setFpvGimbal();
        }
        emit control->startContinuousZoom(-1);
    } else if (is("Next Video Stream") || is("Previous Video Stream")) {
        emit control->stepStream(is("Next Video Stream") ? 1 : -1);
    } else if (is("Next Camera") || is("Previous Camera")) {
        emit control->stepCamera(is("Next Camera") ? 1 : -1);
    } else if (is("Trigger Camera")) {
        emit control->triggerCamera();
    } else if (is("Toggle Camera Mode")) {
        emit control->toggleCameraMode();
    } else if (is("Start Recording Video")) {
        emit control->startVideoRecord();
    } else if (is("Stop Recording Video")) {
        emit control->stopVideoRecord();
    } else if (is("Toggle Recording Video")) {
        emit control->toggleVideoRecord();
    } else if (is("Trigger Camera / Video")) {
        emit control->triggerCamToggleVid();
    } else if (is("Gimbal Up") || is("Gimbal Down")) {
        emit control->gimbalPitchStep(is("Gimbal Up") ? 1 : -1);
    } else if (is("Gimbal Right") || is("Gimbal Left")) {
        emit control->gimbalYawStep(is("Gimbal Right") ? 1 : -1);
    } else if (is("Gimbal Center")) {
        emit control->centerGimbal();
    } else if (is("Gimbal Pitching Up") || is("Gimbal Pitching Down")) {
        emit control->startContinuousGimbalPitch(is("Gimbal Pitching Up") ? 1 : -1);
    } else {
        return false;
    }
    return true;
}

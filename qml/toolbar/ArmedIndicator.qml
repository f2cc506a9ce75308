import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0

// Whether the active vehicle is armed. A click opens the arming panel: arm, take
// off (the vehicle's take-off chain: the take-off, then the arming, each confirmed) and
// disarm, all through the vehicle's guided actions, and the emergency actions while the
// vehicle is armed. Each is confirmed in one place: on the fly view, whose confirmation
// panel confirms every guided action, the arming panel sets the action up and gives way
// to that panel; on the other views, where that panel is not on screen, with the arming
// panel's own slider. While the vehicle is disarmed the panel
// lists what its health and arming checks report for the current mode: why it may not
// arm. An observing station (another station is in control) sends nothing.
IndicatorLabel {
    id: control
    objectName: "armedIndicator"

    readonly property bool isPilot: Orvane.isPilot !== false
    readonly property bool hasVehicle: _vehicle !== null && _vehicle !== undefined
    readonly property var report: hasVehicle ? _vehicle.healthAndArmingCheckReport : null
    /// The problems of the vehicle's checks that the panel lists.
    readonly property int problemCount: report && report.supported ? report.problemsForCurrentMode.count : 0
    // The action set up on the vehicle's guided actions and waiting for the slider:
    // "", "arm", "takeoff" or "disarm".
    property string pendingAction: ""
    readonly property var guidedActions: hasVehicle ? _vehicle.guidedActions : null
    readonly property var confirmModel: guidedActions ? guidedActions.confirm : null
    readonly property var _currentAction: guidedActions && guidedActions.controller ? guidedActions.controller.action : null
    // The step the slider confirms: the guided actions' current action.
    readonly property int confirmingAction: _currentAction ? _currentAction.id : GuidedAction.None
    readonly property bool confirmOffered: pendingAction !== "" && confirmModel !== null && confirmModel.visible
                                           && confirmModel.requiresConfirmation
    // The window shows the fly view, and with it the guided actions' confirmation panel.
    readonly property var _window: Window.window
    readonly property bool flyViewShown: _window !== null && _window.flyViewIndex !== undefined
                                         && _window.currentViewIndex === _window.flyViewIndex

    caption: qsTr("State")
    value: !hasVehicle ? "--" : _vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")
    valueTexts: [ "--", qsTr("Armed"), qsTr("Disarmed") ]
    valueColor: !hasVehicle ? pal.colorGrey : _vehicle.armed ? pal.colorOrange : pal.colorGreen

    function openPanel() {
        if (hasVehicle) {
            pendingAction = ""
            armPanel.open()
        }
    }

    function confirmText(actionId) {
        switch (actionId) {
        case GuidedAction.Arm:              return qsTr("Slide to arm")
        case GuidedAction.Disarm:           return qsTr("Slide to disarm")
        case GuidedAction.MultiRotorTakeoff:
        case GuidedAction.FixedWingTakeoff:
        case GuidedAction.VtolTakeoff:      return qsTr("Slide to take off")
        }
        return qsTr("Slide to confirm")
    }

    // Sets the action up on the vehicle's guided actions; the slider then confirms it.
    function prepare(action) {
        var ga = guidedActions
        if (!ga || !isPilot) {
            return
        }
        var ready = false
        if (action === "arm") {
            ready = ga.initializeAction(GuidedAction.Arm)
        } else if (action === "disarm") {
            ready = ga.initializeAction(GuidedAction.Disarm)
        } else if (action === "takeoff") {
            ready = ga.initializeCascade(_vehicle.fixedWing ? Cascade.FixedWingTakeoffAndArm
                                         : _vehicle.vtol ? Cascade.ModifyLandApproachesAndVtolTakeoff
                                         : Cascade.MultiRotorTakeoffAndArm)
        }
        if (ready && flyViewShown) {
            // The fly view's confirmation panel confirms it: one confirmation on screen.
            pendingAction = ""
            armPanel.close()
            return
        }
        pendingAction = ready ? action : ""
    }

    function perform() {
        if (!confirmModel || !isPilot) {
            return
        }
        confirmModel.confirm()
        pendingAction = ""
        armPanel.close()
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openPanel() }

    Popup {
        id: armPanel
        objectName: "armPanel"
        y: control.height + 6
        width: 320
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }
        // Closed without the slider: the setup is dropped.
        onClosed: {
            if (control.pendingAction !== "" && control.guidedActions) {
                control.guidedActions.discard()
            }
            control.pendingAction = ""
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                objectName: "armPanelState"
                text: !control.hasVehicle ? "" : control._vehicle.armed
                      ? (control._vehicle.flying ? qsTr("Armed, flying") : qsTr("Armed, on the ground"))
                      : qsTr("Disarmed")
                font.bold: true
                color: pal.text
            }
            Label {
                objectName: "observerNotice"
                visible: !control.isPilot
                text: qsTr("Another station controls the vehicle: request control to command it.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorOrange
            }
            Label {
                objectName: "prearmError"
                visible: control.hasVehicle && !control._vehicle.armed && control._vehicle.prearmError !== ""
                text: control.hasVehicle ? control._vehicle.prearmError : ""
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorRed
            }

            // The autopilot's own reasons, as its checks report them: errors in red,
            // warnings in orange, each with the autopilot's explanation below it.
            ColumnLayout {
                objectName: "armingProblems"
                visible: control.hasVehicle && !control._vehicle.armed && control.problemCount > 0
                spacing: 4
                Layout.fillWidth: true

                Label {
                    objectName: "armingProblemsHeading"
                    text: control.hasVehicle && control._vehicle.canArm ? qsTr("The vehicle reports:")
                                                                        : qsTr("The vehicle can't arm:")
                    font.bold: true
                    color: pal.text
                }
                Repeater {
                    objectName: "armingProblemList"
                    model: control.report && control.report.supported ? control.report.problemsForCurrentMode : null
                    delegate: ColumnLayout {
                        readonly property var problem: object
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            objectName: "armingProblem"
                            text: parent.problem ? parent.problem.message : ""
                            textFormat: Text.StyledText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                            color: parent.problem && parent.problem.severity === "error" ? pal.colorRed
                                 : parent.problem && parent.problem.severity === "warning" ? pal.colorOrange : pal.text
                        }
                        Label {
                            visible: text !== ""
                            text: parent.problem ? parent.problem.description : ""
                            textFormat: Text.StyledText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            color: pal.colorGrey
                            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.85)
                        }
                    }
                }
            }

            RowLayout {
                spacing: 6
                visible: control.isPilot
                CommandButton {
                    objectName: "armButton"
                    text: qsTr("Arm")
                    visible: control.hasVehicle && !control._vehicle.armed
                    enabled: control._vehicle && control._vehicle.canArm
                    checked: control.pendingAction === "arm"
                    onClicked: control.prepare("arm")
                }
                CommandButton {
                    objectName: "takeoffButton"
                    text: qsTr("Take off")
                    visible: control.hasVehicle && !control._vehicle.flying
                    enabled: control._vehicle && control._vehicle.takeoffFlightMode !== ""
                             && (control._vehicle.armed || control._vehicle.canArm)
                    checked: control.pendingAction === "takeoff"
                    onClicked: control.prepare("takeoff")
                }
                CommandButton {
                    objectName: "disarmButton"
                    text: qsTr("Disarm")
                    visible: control.hasVehicle && control._vehicle.armed && !control._vehicle.flying
                    checked: control.pendingAction === "disarm"
                    onClicked: control.prepare("disarm")
                }
                CommandButton {
                    objectName: "emergencyButton"
                    text: qsTr("Emergency…")
                    visible: control.hasVehicle && control._vehicle.armed
                    onClicked: {
                        control.pendingAction = ""
                        armPanel.close()
                        emergencyLoader.active = true
                        emergencyLoader.item.open()
                    }
                }
            }

            ConfirmSlider {
                objectName: "armConfirm"
                visible: control.confirmOffered
                // Until the vehicle's guided actions can execute the step.
                enabled: control.confirmOffered && control.confirmModel.executable
                text: control.confirmText(control.confirmingAction)
                Layout.fillWidth: true
                onAccepted: control.perform()
            }
        }
    }

    Loader {
        id: emergencyLoader
        objectName: "emergencyLoader"
        active: false
        source: "qrc:/maintoolbar/EmergencyActionsDialog.qml"
        onLoaded: item.vehicle = Qt.binding(function() { return control._vehicle })
    }
}

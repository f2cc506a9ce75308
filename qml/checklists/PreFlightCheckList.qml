import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's own preflight checklist: the checks every vehicle gets (its
// hardware, battery, sensors, link and flight area, each confirmed by the operator), the
// servo sweeps of a VTOL (tilt servos and control surfaces) and of a fixed wing (control
// surfaces), each started here and confirmed by the operator, the ground station's own
// battery where it has one (a low charge warns and waits for the operator's
// confirmation), the station's joystick for a vehicle flown with one (connected and set
// up), and, for a fixed-wing vehicle that lands on a target, its landing app.
// The list's state is
// the vehicle's checklist state: passed once every check shown has passed, failed
// otherwise, written whenever that changes and again when the page is hidden. Reset
// clears every check; another active vehicle starts unchecked.
ColumnLayout {
    id: control
    objectName: "preFlightCheckList"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool fixedWing: vehicle ? vehicle.fixedWing : false
    readonly property bool landingCheckShown: fixedWing && landingCheck.targetLanding
    readonly property bool vtol: vehicle ? vehicle.vtol : false
    // A VTOL sweeps its tilt servos and its control surfaces, a fixed wing its control
    // surfaces: the operator starts the sweep and confirms the servos moved freely.
    readonly property var _sweepChecks: {
        var surfaces = { title: qsTr("Control surfaces"), sweep: "controlSurfaces",
                         detail: qsTr("Sweep them and check that each moves fully and freely.") }
        if (vtol) {
            return [ { title: qsTr("Tilt servos"), sweep: "tilt",
                       detail: qsTr("Sweep them and check that each rotor tilts fully and freely.") }, surfaces ]
        }
        return fixedWing ? [ surfaces ] : []
    }
    readonly property var manualChecks: [
        { title: qsTr("Hardware"), detail: qsTr("Propellers, mounts and payload are secure and undamaged.") },
        { title: qsTr("Battery"), detail: qsTr("Charged for the flight and fastened.") },
        { title: qsTr("Sensors"), detail: qsTr("Calibrated; no sensor warning on the vehicle's status.") },
        { title: qsTr("Link"), detail: qsTr("Telemetry and the pilot's controller are received.") },
        { title: qsTr("Flight area"), detail: qsTr("Clear of people and obstacles; the airspace is allowed.") }
    ].concat(_sweepChecks)
    property int _manualPassed: 0

    // The ground station's battery: shown while the station has one (a negative charge
    // means it has none it can read). At 30 % or less, not charging, it is low: the check
    // warns and passes only once the operator has confirmed it.
    property var controllerBattery: Orvane.corePlugin ? Orvane.corePlugin.controllerBattery : null
    readonly property real controllerCharge: controllerBattery ? controllerBattery.charge : -1
    readonly property bool controllerCharging: controllerBattery ? controllerBattery.isCharging : false
    readonly property bool controllerBatteryShown: vehicle !== null && vehicle !== undefined && controllerCharge >= 0
    readonly property bool controllerBatteryLow: controllerBatteryShown && controllerCharge <= 30 && !controllerCharging
    property bool _controllerLowConfirmed: false
    // Until the page has taken over the checks the vehicle passed with it, what it shows
    // while it is being made is not the operator's.
    property bool _restored: false
    readonly property bool controllerBatteryPassed: !controllerBatteryLow || _controllerLowConfirmed
    onControllerBatteryLowChanged: _controllerLowConfirmed = false

    // The remote control of a vehicle flown with the station's joystick (its manual control
    // input is the joystick): a joystick must be there, and its setup page say it is set up.
    // The check passes by itself then; the operator cannot tick it.
    property var joystickComponent: typeof joystickManager !== "undefined" && joystickManager
                                    ? joystickManager.joystickComponent : null
    // Vehicle.RCInputMode: RCInputModeJoystick 1
    readonly property bool rcCheckShown: vehicle !== null && vehicle !== undefined && vehicle.rcInputMode === 1
    readonly property bool joystickActive: !!joystickComponent && joystickComponent.enabled
    readonly property bool rcCheckPassed: joystickActive && joystickComponent.setupComplete

    readonly property int checkCount: vehicle ? manualChecks.length + (landingCheckShown ? 1 : 0) + (controllerBatteryShown ? 1 : 0)
                                                + (rcCheckShown ? 1 : 0) : 0
    readonly property bool passed: checkCount > 0 && _manualPassed === manualChecks.length
                                   && (!landingCheckShown || landingCheck.passed)
                                   && (!controllerBatteryShown || controllerBatteryPassed)
                                   && (!rcCheckShown || rcCheckPassed)

    // Vehicle.CheckList: CheckListNotSetup 0, CheckListPassed 1, CheckListFailed 2
    function _storeState() {
        if (vehicle && checkCount > 0 && _restored) {
            vehicle.checkListState = passed ? 1 : 2
        }
    }
    function _countManual() {
        var count = 0
        for (var i = 0; i < manual.count; i++) {
            var check = manual.itemAt(i)
            if (check && check.checked) {
                count++
            }
        }
        _manualPassed = count
    }
    function resetChecks() {
        for (var i = 0; i < manual.count; i++) {
            manual.itemAt(i).checked = false
        }
        landingCheck.resetCheck()
        _controllerLowConfirmed = false
    }

    spacing: 6

    onPassedChanged: _storeState()
    onCheckCountChanged: _storeState()
    onVisibleChanged: {
        if (!visible) {
            _storeState()
        }
    }
    onVehicleChanged: resetChecks()
    // Opened again, the list shows the checks the vehicle has passed with it.
    Component.onCompleted: {
        if (vehicle && vehicle.checkListState === 1) {
            for (var i = 0; i < manual.count; i++) {
                manual.itemAt(i).checked = true
            }
            _controllerLowConfirmed = true
        }
        _restored = true
        _storeState()
    }

    OrvPalette { id: pal }

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "preFlightCheckListTitle"
            Layout.fillWidth: true
            text: qsTr("Vehicle")
            color: pal.text
            font.bold: true
        }
        Button {
            objectName: "preFlightCheckListReset"
            text: qsTr("Reset")
            visible: control.checkCount > 0
            onClicked: control.resetChecks()
        }
    }

    Repeater {
        id: manual
        model: control.vehicle ? control.manualChecks : []

        CheckBox {
            id: check
            objectName: "vehicleCheck" + index
            Layout.fillWidth: true
            text: modelData.title
            onCheckedChanged: control._countManual()

            contentItem: Column {
                leftPadding: check.indicator.width + check.spacing
                spacing: 2
                Label {
                    width: parent.width - parent.leftPadding
                    text: check.text
                    color: pal.text
                    font.bold: true
                }
                Label {
                    width: parent.width - parent.leftPadding
                    text: modelData.detail
                    color: pal.text
                    opacity: 0.7
                    wrapMode: Text.WordWrap
                }
                Button {
                    objectName: "sweep_" + (modelData.sweep ? modelData.sweep : "")
                    visible: modelData.sweep !== undefined
                    text: qsTr("Sweep")
                    // The servos are driven only on the ground, through the vehicle's
                    // actuator test.
                    enabled: control.vehicle !== null && !control.vehicle.armed
                    onClicked: control.vehicle.actuatorTest(modelData.sweep === "tilt")
                }
            }
        }
        onItemAdded: control._countManual()
        onItemRemoved: control._countManual()
    }

    CheckBox {
        id: controllerBatteryCheck
        objectName: "controllerBatteryCheck"
        Layout.fillWidth: true
        visible: control.controllerBatteryShown
        // Ticked by itself while the charge is enough; the operator confirms a low one.
        enabled: control.controllerBatteryLow
        checked: control.controllerBatteryPassed
        text: qsTr("Ground station battery")
        onToggled: {
            control._controllerLowConfirmed = checked
            checked = Qt.binding(function() { return control.controllerBatteryPassed })
        }

        contentItem: Column {
            leftPadding: controllerBatteryCheck.indicator.width + controllerBatteryCheck.spacing
            spacing: 2
            Label {
                width: parent.width - parent.leftPadding
                text: controllerBatteryCheck.text
                color: pal.text
                font.bold: true
            }
            Label {
                objectName: "controllerBatteryDetail"
                width: parent.width - parent.leftPadding
                readonly property int percent: Math.round(control.controllerCharge)
                text: control.controllerBatteryLow
                      ? qsTr("Low: %1 %. Charge the ground station or plug in its charger before the flight.").arg(percent)
                      : (control.controllerCharging ? qsTr("%1 %, charging.").arg(percent) : qsTr("%1 %.").arg(percent))
                color: control.controllerBatteryLow ? pal.warningText : pal.text
                opacity: control.controllerBatteryLow ? 1 : 0.7
                wrapMode: Text.WordWrap
            }
        }
    }

    CheckBox {
        id: rcCheck
        objectName: "rcCheck"
        Layout.fillWidth: true
        visible: control.rcCheckShown
        enabled: false
        checked: control.rcCheckPassed
        text: qsTr("Remote control")

        contentItem: Column {
            leftPadding: rcCheck.indicator.width + rcCheck.spacing
            spacing: 2
            Label {
                width: parent.width - parent.leftPadding
                text: rcCheck.text
                color: pal.text
                font.bold: true
            }
            Label {
                objectName: "rcCheckDetail"
                width: parent.width - parent.leftPadding
                readonly property var _joystick: typeof joystickManager !== "undefined" && joystickManager
                                                 ? joystickManager.activeJoystick : null
                readonly property string _name: _joystick ? _joystick.name : ""
                text: !control.joystickActive
                      ? qsTr("The vehicle is flown with a joystick, and none is connected. Connect it before the flight.")
                      : control.rcCheckPassed ? qsTr("Flown with the joystick %1, which is set up.").arg(_name)
                                              : qsTr("Flown with the joystick %1, which is not calibrated. Calibrate it in Vehicle Setup, Joystick.").arg(_name)
                color: control.rcCheckPassed ? pal.text : pal.warningText
                opacity: control.rcCheckPassed ? 0.7 : 1
                wrapMode: Text.WordWrap
            }
        }
    }

    FixedWingLandingCheck {
        id: landingCheck
        Layout.fillWidth: true
        vehicle: control.vehicle
        visible: control.landingCheckShown
    }

    Label {
        objectName: "preFlightCheckListEmpty"
        text: qsTr("No Vehicle connected.")
        visible: control.checkCount === 0
        color: pal.text
    }
}

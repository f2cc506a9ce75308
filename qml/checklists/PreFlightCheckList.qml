import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's own preflight checklist: the checks every vehicle gets (its
// hardware, battery, sensors, link and flight area, each confirmed by the operator), the
// servo sweeps of a VTOL (tilt servos and control surfaces) and of a fixed wing (control
// surfaces), each started here and confirmed by the operator, and, for a fixed-wing
// vehicle that lands on a target, its landing app. The list's state is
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
    readonly property int checkCount: vehicle ? manualChecks.length + (landingCheckShown ? 1 : 0) : 0
    readonly property bool passed: checkCount > 0 && _manualPassed === manualChecks.length
                                   && (!landingCheckShown || landingCheck.passed)

    // Vehicle.CheckList: CheckListNotSetup 0, CheckListPassed 1, CheckListFailed 2
    function _storeState() {
        if (vehicle && checkCount > 0) {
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
        }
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

    FixedWingLandingCheck {
        id: landingCheck
        Layout.fillWidth: true
        vehicle: control.vehicle
        visible: control.landingCheckShown
    }

    Label {
        objectName: "preFlightCheckListEmpty"
        text: qsTr("No vehicle connected.")
        visible: control.checkCount === 0
        color: pal.text
    }
}

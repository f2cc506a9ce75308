import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's own preflight checklist. A fixed-wing vehicle that lands on a
// target checks its landing app here. The list's state is the vehicle's checklist
// state: passed once every check shown has passed, failed otherwise, written whenever
// that changes and again when the page is hidden. A vehicle with no checks here keeps
// the state it has. Reset clears every check; another active vehicle starts unchecked.
ColumnLayout {
    id: control
    objectName: "preFlightCheckList"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool fixedWing: vehicle ? vehicle.fixedWing : false
    readonly property bool landingCheckShown: fixedWing && landingCheck.targetLanding
    readonly property int checkCount: landingCheckShown ? 1 : 0
    readonly property bool passed: checkCount > 0 && (!landingCheckShown || landingCheck.passed)

    // Vehicle.CheckList: CheckListNotSetup 0, CheckListPassed 1, CheckListFailed 2
    function _storeState() {
        if (vehicle && checkCount > 0) {
            vehicle.checkListState = passed ? 1 : 2
        }
    }
    function resetChecks() {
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

    FixedWingLandingCheck {
        id: landingCheck
        Layout.fillWidth: true
        vehicle: control.vehicle
        visible: control.landingCheckShown
    }

    Label {
        objectName: "preFlightCheckListEmpty"
        text: control.vehicle ? qsTr("No checks for this vehicle.") : qsTr("No vehicle connected.")
        visible: control.checkCount === 0
        color: pal.text
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import CustomQuickInterface 1.0

// The "Fixedwing Landing" item of the fixed-wing preflight checklist: the health check
// of the vehicle's landing app, for vehicles that land on a target. A click runs the
// check; while it runs the item turns; the app's answer marks the item passed or
// failed, and a failed check can be run again.
RowLayout {
    id: control
    objectName: "fixedWingLandingCheck"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    property var landingApp: CustomQuickInterface.vehicleApps
    readonly property bool targetLanding: vehicle && vehicle.registryUiAdapter ? vehicle.registryUiAdapter.hasTargetLanding : false

    // The app's status: None 0, Loading 1, Success 2, Failed 3.
    readonly property int status: landingApp ? landingApp.fwLandingStatus : 0
    readonly property bool passed: status === 2
    readonly property bool failed: status === 3
    readonly property string detail: status === 1 ? qsTr("Checking...")
                                   : status === 3 ? qsTr("App initialization failed.")
                                   : status === 2 ? "" : qsTr("Click to run the app health check.")

    // The checklist's reset.
    function resetCheck() {
        if (landingApp) {
            landingApp.fwLandingStatus = 0
        }
    }

    visible: targetLanding
    spacing: 8

    OrvPalette { id: pal }

    Rectangle {
        objectName: "fixedWingLandingMark"
        Layout.preferredWidth: 14
        Layout.preferredHeight: 14
        radius: 7
        color: control.passed ? "#2e9e44" : control.failed ? "#d03030" : "transparent"
        border.color: control.passed ? "#2e9e44" : control.failed ? "#d03030" : pal.text
        border.width: 2
    }

    ItemDelegate {
        id: check
        objectName: "fixedWingLandingItem"
        Layout.fillWidth: true
        padding: 4
        onClicked: {
            if (control.status === 0 && control.landingApp) {
                control.landingApp.reloadFWLandingApp()
            }
        }
        contentItem: ColumnLayout {
            spacing: 2
            Label {
                text: qsTr("Fixedwing Landing")
                color: pal.text
                font.bold: true
            }
            Label {
                objectName: "fixedWingLandingDetail"
                text: control.detail
                visible: text !== ""
                color: control.failed ? "#d03030" : pal.text
            }
        }
    }

    BusyIndicator {
        objectName: "fixedWingLandingBusy"
        running: control.status === 1
        visible: running
        Layout.preferredWidth: 28
        Layout.preferredHeight: 28
    }

    Button {
        objectName: "fixedWingLandingRetry"
        text: qsTr("Retry")
        visible: control.failed
        onClicked: {
            if (control.landingApp) {
                control.landingApp.reloadFWLandingApp()
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Starts the autopilot's in-flight tuning after a warning and follows its progress.
// Usable only while the vehicle flies (or a run lasts).
RowLayout {
    id: control

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var autotune: vehicle ? vehicle.autotune : null

    enabled: autotune ? autotune.autotuneEnabled : false
    spacing: 8

    OrvPalette { id: pal }

    Button {
        objectName: "autotuneButton"
        text: qsTr("Autotune")
        highlighted: true
        enabled: control.autotune ? !control.autotune.autotuneInProgress : false
        onClicked: confirmation.open()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "autotuneStatus"
            text: control.autotune ? control.autotune.autotuneStatus : ""
            color: pal.text
        }
        ProgressBar {
            objectName: "autotuneProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: control.autotune ? control.autotune.autotuneProgress : 0
        }
    }

    Dialog {
        id: confirmation
        objectName: "autotuneConfirmation"
        title: qsTr("Autotune")
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        parent: Overlay.overlay
        anchors.centerIn: parent

        Label {
            width: 460
            wrapMode: Text.WordWrap
            text: qsTr("WARNING!\n\nThe auto-tuning procedure should be executed with caution and requires the vehicle to fly stable enough before attempting the procedure!\n\nBefore starting the auto-tuning process, make sure that:\n1. You have read the auto-tuning guide and have followed the preliminary steps\n2. The current control gains are good enough to stabilize the drone in presence of medium disturbances\n3. You are ready to abort the auto-tuning sequence by moving the RC sticks, if anything unexpected happens.\n\nClick Ok to start the auto-tuning process.\n")
        }

        onAccepted: {
            close()
            if (control.autotune) {
                control.autotune.autotuneRequest()
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// Control handover between ground stations, shown while the vehicle's control
// service is heard: whether this station is the pilot (in control) or an observer.
// An observer asks for control from here and sees the countdown of its request;
// the pilot station is asked to hand over in a dialog with the same countdown; the
// outcome of a request comes in a short notice.
IndicatorLabel {
    id: control
    objectName: "controlIndicator"

    readonly property var gcs: Orvane.multiGCSManager ? Orvane.multiGCSManager : null
    readonly property bool isPilot: Orvane.isPilot !== false
    readonly property bool connected: gcs !== null && gcs.isConnected
    readonly property bool handoffAsked: gcs !== null && isPilot && gcs.controlRequested && gcs.notificationCount > 0
    property string feedback: ""

    visible: connected
    caption: qsTr("Control")
    value: !connected ? "--" : gcs.noOneInControl ? qsTr("No pilot") : isPilot ? qsTr("Pilot") : qsTr("Observer")
    valueColor: !connected ? pal.colorGrey : gcs.noOneInControl ? pal.colorRed : isPilot ? pal.colorGreen : pal.colorOrange
    toolTip: connected && gcs.noOneInControl ? qsTr("No station controls the vehicle") : ""

    function openRequest() {
        if (connected && !isPilot || connected && gcs.noOneInControl) {
            requestDialog.open()
        }
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openRequest() }

    onHandoffAskedChanged: {
        if (handoffAsked) {
            handoffDialog.open()
        } else {
            handoffDialog.close()
        }
    }

    Connections {
        target: control.gcs
        function onRequestControlAckChanged(ack) {
            control.feedback = ack === "" ? qsTr("Control granted: this station is the pilot.") : ack
            requestDialog.close()
            feedbackPopup.open()
        }
    }

    // Asking for control (an observer, or nobody in control).
    Dialog {
        id: requestDialog
        objectName: "requestControlDialog"
        title: qsTr("Request Control")
        modal: true
        width: 380
        y: control.height + 6
        standardButtons: Dialog.Close

        readonly property bool waiting: control.gcs !== null && control.gcs.controlRequested

        ColumnLayout {
            width: parent.width
            spacing: 8
            Label {
                objectName: "requestText"
                text: requestDialog.waiting
                      ? qsTr("Waiting for the pilot station to answer: %1 s left.").arg(control.gcs.timeoutStr)
                      : qsTr("Another station controls the vehicle. Ask it to hand control to this station?")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.text
            }
            Button {
                objectName: "requestButton"
                text: qsTr("Request Control")
                enabled: !requestDialog.waiting
                onClicked: control.gcs.requestHandoffControl(Orvane.multiVehicleManager.activeVehicle)
            }
        }
    }

    // Asked to hand control over (this station is the pilot).
    Dialog {
        id: handoffDialog
        objectName: "handoffDialog"
        title: qsTr("Control Requested")
        modal: true
        width: 380
        y: control.height + 6
        closePolicy: Popup.NoAutoClose

        ColumnLayout {
            width: parent.width
            spacing: 8
            Label {
                objectName: "handoffText"
                text: control.gcs
                      ? qsTr("%1 asks for control of the vehicle.").arg(control.gcs.requesterName !== "" ? control.gcs.requesterName : qsTr("Another station"))
                      : ""
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.text
                font.bold: true
            }
            Label {
                objectName: "handoffCountdown"
                text: control.gcs ? qsTr("Declined by itself in %1 s.").arg(control.gcs.timeoutStr) : ""
                color: pal.colorOrange
            }
            RowLayout {
                spacing: 8
                Button {
                    objectName: "acceptHandoff"
                    text: qsTr("Hand Over")
                    onClicked: control.gcs.respondHandoffControl(true)
                }
                Button {
                    objectName: "declineHandoff"
                    text: qsTr("Keep Control")
                    onClicked: control.gcs.respondHandoffControl(false)
                }
            }
        }
    }

    // The outcome of this station's request.
    Popup {
        id: feedbackPopup
        objectName: "controlFeedback"
        y: control.height + 6
        padding: 10
        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }
        onOpened: feedbackTimer.restart()
        Label {
            objectName: "feedbackText"
            text: control.feedback
            color: pal.text
        }
        Timer {
            id: feedbackTimer
            interval: 6000
            onTriggered: feedbackPopup.close()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Palette 1.0
import OnlineServices 1.0

// The cloud's deliveries for the connected vehicle: the offered missions while it polls,
// the chosen one on a map with its address to accept or reject, the wait for the flight,
// and the last error. An accepted mission's plan is loaded into the plan controller and
// uploaded to the vehicle, after the operator confirms any warning about it.
Popup {
    id: popup
    objectName: "deliveryPopup"

    property var deliveryManager: (typeof onlineService !== "undefined" && onlineService) ? onlineService.deliveryManager : null
    // The plan view's master controller that loads and uploads the delivery's plan.
    property var planMasterController: null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int _status: deliveryManager ? deliveryManager.status : DeliveryManager.PollingMissions
    readonly property var _selected: deliveryManager ? deliveryManager.selectedMission : null

    modal: true
    closePolicy: Popup.CloseOnEscape
    width: 520
    height: 460
    anchors.centerIn: Overlay.overlay

    onOpened: if (deliveryManager) deliveryManager.setStartPolling(true)
    onClosed: if (deliveryManager) deliveryManager.setStartPolling(false)

    OrvPalette { id: pal }

    background: Rectangle { color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 1); radius: 6; border.color: pal.text }

    Connections {
        target: popup.deliveryManager
        function onLoadMission(path) { popup._loadAndUpload(path) }
    }

    function _upload() {
        warning.close()
        planMasterController.sendToVehicle()
        popup.close()
    }

    // The delivery's plan opened as the plan view opens a file (read on a worker, built a
    // slice at a time); the rest follows once the plan holds it.
    property bool _opening: false
    Connections {
        target: popup.planMasterController
        function onFileOpened(success) {
            // Another open refused while this one goes on says nothing of this one.
            if (!popup._opening || (!success && popup.planMasterController.loadingFile)) {
                return
            }
            popup._opening = false
            if (success) {
                popup._loaded()
            }
        }
    }

    function _loadAndUpload(path) {
        if (!planMasterController) {
            return
        }
        if (!planMasterController.loadingFile) {
            _opening = true
        }
        // While another file loads the open is refused, and the operator told.
        planMasterController.openFile(path)
    }

    function _loaded() {
        if (planMasterController.fitViewportToItems) {
            planMasterController.fitViewportToItems()
        }
        var mission = planMasterController.missionController
        if (mission && mission.setCurrentPlanViewSeqNum) {
            mission.setCurrentPlanViewSeqNum(0, true)
        }
        if (mission && mission.managerVehicleParamReady === false) {
            warning.show(qsTr("Parameters Warning"),
                         qsTr("Waiting for Vehicle Parameters to be fully loaded.") + "\n" + qsTr("Please wait before uploading the mission."),
                         false)
        } else if (mission && mission.missionHasCollision === true) {
            warning.show(qsTr("Collision Warning"),
                         qsTr("Mission plan contains terrain collisions.") + "\n" + qsTr("Please ensure that the mission is safe to fly."),
                         true)
        } else if (mission && mission.validStraightLanding === false) {
            warning.show(qsTr("Landing Warning"), mission.missionNotReadyToUploadWarning, true)
        } else {
            _upload()
        }
    }

    Dialog {
        id: warning
        objectName: "deliveryUploadWarning"
        property alias text: warningText.text
        property bool canProceed: false
        function show(title, text, proceed) {
            warning.title = title
            warning.text = text
            warning.canProceed = proceed
            warning.open()
        }
        anchors.centerIn: parent
        modal: true
        Label { id: warningText; wrapMode: Text.WordWrap; color: pal.text }
        footer: DialogButtonBox {
            Button {
                objectName: "deliveryProceedUpload"
                text: qsTr("Proceed uploading")
                visible: warning.canProceed
                onClicked: popup._upload()
            }
            Button {
                text: qsTr("Close")
                onClicked: warning.close()
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: Math.max(0, Math.min(3, popup._status))

        // Waiting for missions
        ColumnLayout {
            objectName: "deliveryPolling"
            spacing: 8
            RowLayout {
                Label { text: qsTr("Waiting for missions"); font.bold: true; color: pal.text; Layout.fillWidth: true }
                BusyIndicator { running: popup.visible && popup._status === DeliveryManager.PollingMissions; implicitHeight: 32; implicitWidth: 32 }
            }
            ListView {
                objectName: "deliveryMissionList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: popup.deliveryManager ? popup.deliveryManager.missions : []
                ScrollBar.vertical: ScrollBar { }
                delegate: DeliveryMissionRow {
                    objectName: "deliveryMissionRow" + index
                    width: ListView.view.width
                    mission: modelData
                    onClicked: popup.deliveryManager.selectMission(index)
                }
            }
        }

        // The selected mission
        ColumnLayout {
            objectName: "deliverySelected"
            spacing: 8
            RowLayout {
                Button {
                    objectName: "deliveryBack"
                    text: "\u2190"
                    onClicked: popup.deliveryManager.cancel()
                }
                Label { text: qsTr("You received a new delivery"); font.bold: true; color: pal.text }
            }
            Map {
                id: map
                Layout.fillWidth: true
                Layout.fillHeight: true
                plugin: Plugin { name: "Orvane" }
                zoomLevel: 14
                readonly property var _location: popup._selected && popup._selected.deliveryLocation.isValid
                                                 ? popup._selected.deliveryLocation : QtPositioning.coordinate(47.3769, 8.5417)
                center: _location
                MapQuickItem {
                    coordinate: map._location
                    anchorPoint.x: pin.width / 2
                    anchorPoint.y: pin.height
                    sourceItem: Rectangle {
                        id: pin
                        width: 16; height: 16; radius: 8
                        color: "red"
                        border.color: "white"
                    }
                }
            }
            Label {
                objectName: "deliveryAddress"
                text: popup._selected ? popup._selected.address : ""
                color: pal.text
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button { objectName: "deliveryReject"; text: qsTr("Reject"); onClicked: popup.deliveryManager.reject() }
                Button { objectName: "deliveryAccept"; text: qsTr("Accept"); onClicked: popup.deliveryManager.accept() }
            }
        }

        // Waiting for the flight
        ColumnLayout {
            objectName: "deliveryWaiting"
            spacing: 8
            readonly property bool _armed: popup.vehicle ? popup.vehicle.armed : false
            Label {
                objectName: "deliveryWaitingTitle"
                text: parent._armed ? qsTr("Waiting mission") : qsTr("Waiting starting mission")
                font.bold: true
                color: pal.text
            }
            BusyIndicator { running: popup.visible && popup._status === DeliveryManager.WaitingMission }
            Button {
                objectName: "deliveryCancel"
                text: qsTr("Cancel")
                enabled: !parent._armed
                onClicked: popup.deliveryManager.cancel(true)
            }
            Item { Layout.fillHeight: true }
        }

        // The last error
        ColumnLayout {
            objectName: "deliveryError"
            spacing: 8
            Label { text: qsTr("Error occurred"); font.bold: true; color: pal.text }
            Label {
                objectName: "deliveryErrorText"
                text: popup.deliveryManager ? popup.deliveryManager.errorStr : ""
                color: pal.text
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Button { objectName: "deliveryRetry"; text: qsTr("Retry"); onClicked: popup.deliveryManager.retry() }
            Item { Layout.fillHeight: true }
        }
    }
}

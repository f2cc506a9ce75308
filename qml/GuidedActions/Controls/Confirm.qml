import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0

// The confirmation panel of the active vehicle's guided actions: the title, a hint, an
// info or a warning, and the hold-to-confirm button (or "Done Editing" for a setup that
// needs no confirmation). The close mark drops the setup.
Rectangle {
    id: panel
    objectName: "guidedConfirmPanel"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The fly view's mission controller of the vehicle's plan; may be null.
    property var missionController: null
    // Why the station opened this confirmation by itself; empty when the operator asked.
    property string offerReason: ""
    // What the vehicle said against the mission whose start this sets up; empty otherwise.
    property string missionRefusal: ""

    readonly property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var model: guidedActions ? guidedActions.confirm : null
    readonly property var controllerAdapter: guidedActions ? guidedActions.controller : null
    readonly property bool _warningShown: model !== null && model.warning !== ""
    readonly property bool _infoShown: model !== null && model.info !== "" && !_warningShown
    // The action waits for its point on the map: nothing can be confirmed yet, and the
    // panel says what is missing whatever else it shows (the hint then goes).
    readonly property var _action: controllerAdapter ? controllerAdapter.action : null
    readonly property bool _waitingForPoint: model !== null && model.requiresConfirmation && !model.executable
                                             && controllerAdapter !== null && controllerAdapter.geoAction !== null
                                             && _action !== null
                                             && (_action.state === GuidedAction.None || _action.state === GuidedAction.WaitingForUserCoordinate)
    readonly property bool _hintShown: model !== null && model.hint !== "" && !_warningShown && !_infoShown && !_waitingForPoint
    readonly property bool _requiresConfirmation: model === null || model.requiresConfirmation

    visible: model !== null && model.visible
    // A width of its own: one taken from the wrapped lines inside loops with their height.
    implicitWidth: 464
    implicitHeight: content.implicitHeight + 20
    radius: 6
    color: pal.window
    border.color: _warningShown ? "#F6921E" : _infoShown ? pal.colorBlue : Qt.darker(pal.window, 1.6)
    border.width: _warningShown || _infoShown ? 3 : 2

    function confirm() {
        if (!model) {
            return
        }
        var action = controllerAdapter && controllerAdapter.action ? controllerAdapter.action.id : GuidedAction.None
        model.confirm()
        if (!missionController) {
            console.warn("Mission controller unavailable")
            return
        }
        if (action === GuidedAction.ResumeMission || action === GuidedAction.ResumeMissionUpload) {
            console.log(action === GuidedAction.ResumeMission ? "Resuming mission at index: " + missionController.resumeMissionIndex
                                                              : "Resume mission upload")
            if (typeof missionController.resumeMission === "function") {
                missionController.resumeMission(missionController.resumeMissionIndex)
            } else {
                console.warn("Mission controller cannot resume a mission")
            }
        } else if (action === GuidedAction.SetWaypoint) {
            console.log("Setting waypoint at index: " + missionController.flyViewUserWaypointIndex)
            if (vehicle) {
                vehicle.setCurrentMissionSequence(missionController.flyViewUserWaypointIndex)
            }
        }
    }

    function discard() {
        if (model) {
            model.discard()
        }
    }

    Connections {
        target: panel.model
        ignoreUnknownSignals: true
        function onDiscarded() {
            if (panel.missionController && panel.missionController.clearFlyViewUserWaypointIndex) {
                panel.missionController.clearFlyViewUserWaypointIndex()
            }
        }
    }

    OrvPalette { id: pal }

    // Presses on the panel, and on a strip one character deep below it, reach nothing
    // underneath.
    MouseArea {
        anchors.fill: parent
        anchors.bottomMargin: -fontMetrics.averageCharacterWidth
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: wheel.accepted = true
    }
    FontMetrics { id: fontMetrics }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "guidedConfirmTitle"
                text: panel.model ? qsTr(panel.model.title) : ""
                font.bold: true
                color: pal.text
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "guidedConfirmClose"
                text: "\u2715"
                onClicked: panel.discard()
            }
        }
        Label {
            objectName: "guidedConfirmOfferReason"
            visible: panel.offerReason !== ""
            text: panel.offerReason
            wrapMode: Text.Wrap
            // Wrapped rather than widening the panel (a fixed bound: a width taken from the
            // label's own implicit width loops with its wrapped height).
            Layout.maximumWidth: 440
            Layout.fillWidth: true
            font.bold: true
            color: "#F6921E"
        }
        Label {
            objectName: "guidedConfirmMissionRefusal"
            visible: panel.missionRefusal !== ""
            text: panel.missionRefusal
            wrapMode: Text.Wrap
            Layout.maximumWidth: 440
            Layout.fillWidth: true
            font.bold: true
            color: "#F6921E"
        }
        Label {
            objectName: "guidedConfirmHint"
            visible: panel._hintShown
            text: panel.model ? qsTr(panel.model.hint) : ""
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: pal.text
        }
        Label {
            objectName: "guidedConfirmMissing"
            visible: panel._waitingForPoint
            readonly property bool _centre: panel._action !== null
                                            && (panel._action.id === GuidedAction.Orbit || panel._action.id === GuidedAction.FigureEight)
            text: _centre ? qsTr("Tap on the map to set the centre: until then there is nothing to confirm.")
                          : qsTr("Tap on the map to set the position: until then there is nothing to confirm.")
            wrapMode: Text.Wrap
            // Wrapped rather than widening the panel (a fixed bound: a width taken from the
            // label's own implicit width loops with its wrapped height).
            Layout.maximumWidth: 440
            Layout.fillWidth: true
            font.bold: true
            color: pal.text
        }
        Label {
            objectName: "guidedConfirmInfo"
            visible: panel._infoShown
            text: panel.model ? qsTr(panel.model.info) : ""
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: pal.colorBlue
        }
        Label {
            objectName: "guidedConfirmWarning"
            visible: panel._warningShown
            text: panel.model ? qsTr(panel.model.warning) : ""
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: "#F6921E"
        }
        HoldToConfirmButton {
            objectName: "holdToConfirm"
            visible: panel._requiresConfirmation
            enabled: panel.model !== null && panel.model.executable
            duration: 1000
            Layout.alignment: Qt.AlignHCenter
            onAccepted: panel.confirm()
        }
        HoldToConfirmButton {
            objectName: "doneEditing"
            visible: !panel._requiresConfirmation
            text: qsTr("Done Editing")
            duration: 0
            Layout.alignment: Qt.AlignHCenter
            onAccepted: panel.discard()
        }
    }
}

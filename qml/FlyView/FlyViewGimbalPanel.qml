import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The fly view's gimbal panel: the gimbal's pitch and yaw, steps, centre, pilot view and
// nadir, the region of interest (cleared here; set by a click on the map), and the focus
// point shared with the tactical network. Shown while the vehicle has a gimbal. A gimbal
// whose firmware is older than its model needs brings up a warning.
Rectangle {
    id: panel

    property var vehicle: null
    // The map is waiting for the click that picks the region of interest.
    property bool roiPicking: false
    // Asks the map to pick the region of interest (or to stop picking).
    signal roiPickToggled()

    readonly property var _gimbal: vehicle ? vehicle.gimbalManager : null
    readonly property var _focus: _gimbal ? _gimbal.focusPoint : null
    readonly property bool _hasGimbal: _gimbal !== null && _gimbal.hasGimbal
    readonly property int _focusMode: _focus ? _focus.focusPointMode : FocusPoint.FocusPointModeNone
    // The laser of the camera in use, when it has one.
    readonly property var _cameras: vehicle ? vehicle.dynamicCameras : null
    readonly property var _camera: _cameras ? _cameras.currentCameraInstance : null
    readonly property var _laser: _camera ? _camera.laser : null

    function _angleText(value) {
        return isNaN(value) ? "--" : value.toFixed(1) + "\u00b0"
    }

    // Yaw from the front, right positive and left negative (the manager may report a
    // full turn for straight ahead).
    function _yawText(value) {
        if (isNaN(value)) {
            return "--"
        }
        var yaw = value % 360
        if (yaw > 180) {
            yaw -= 360
        } else if (yaw <= -180) {
            yaw += 360
        }
        return _angleText(Math.abs(yaw) < 0.05 ? 0 : yaw)
    }

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    color: pal.window
    radius: 6
    border.color: pal.windowShade
    visible: _gimbal !== null

    OrvPalette { id: pal }

    // The active joystick's "Gimbal Pitching" buttons: the pitch rate of the button's
    // direction is held while the button is down; on release the rate goes back to 0.
    readonly property var _joystick: typeof joystickManager !== "undefined" && joystickManager ? joystickManager.activeJoystick : null
    property int _heldPitchRate: 0
    // Zero rates still to send after a release (the gimbal manager lets a few through).
    property int _stopsToSend: 0

    // A joystick that goes (unplugged, another chosen) while its button holds the rate
    // sends no release: the rate goes back to 0 here.
    on_JoystickChanged: {
        if (_heldPitchRate !== 0) {
            _heldPitchRate = 0
            _stopsToSend = 3
            _sendHeldPitchRate()
        }
    }

    function _sendHeldPitchRate() {
        if (_hasGimbal) {
            _gimbal.gimbalControlManual(_heldPitchRate, 0)
        }
        if (_heldPitchRate === 0 && _stopsToSend > 0) {
            _stopsToSend--
        }
    }

    Connections {
        target: panel._joystick
        ignoreUnknownSignals: true
        function onStartContinuousGimbalPitch(direction) {
            panel._heldPitchRate = direction
            panel._stopsToSend = 0
            panel._sendHeldPitchRate()
        }
        function onStopContinuousGimbalPitch() {
            panel._heldPitchRate = 0
            panel._stopsToSend = 3
            panel._sendHeldPitchRate()
        }
    }

    Timer {
        objectName: "heldPitchRateTimer"
        interval: 100
        repeat: true
        running: panel._heldPitchRate !== 0 || panel._stopsToSend > 0
        onTriggered: panel._sendHeldPitchRate()
    }

    Connections {
        target: panel._gimbal
        function onGimbalFirmwareCompatible(result) {
            if (!result) {
                firmwareDialog.open()
            }
        }
    }

    Dialog {
        id: firmwareDialog
        objectName: "gimbalFirmwareDialog"
        title: qsTr("Gimbal needs software update")
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok
        ColumnLayout {
            spacing: 8
            Label {
                text: qsTr("The current Gimbal version is outdated.")
            }
            Label {
                objectName: "gimbalFirmwareError"
                Layout.maximumWidth: 360
                wrapMode: Text.WordWrap
                text: panel._gimbal ? panel._gimbal.firmwareVersionError : ""
            }
        }
    }

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        spacing: 8

        Label {
            text: qsTr("Gimbal")
            font.bold: true
            color: pal.text
        }

        GridLayout {
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Pitch"); color: pal.text }
            Label { objectName: "pitchValue"; text: panel._hasGimbal ? panel._angleText(panel._gimbal.gimbalPitch) : "--"; color: pal.text }
            Label { text: qsTr("Yaw"); color: pal.text }
            Label { objectName: "yawValue"; text: panel._hasGimbal ? panel._yawText(panel._gimbal.gimbalYaw) : "--"; color: pal.text }
        }

        RowLayout {
            objectName: "gimbalLaser"
            visible: panel._laser !== null && panel._laser.visible
            Image {
                source: "/images/laser-icon.svg"
                sourceSize.width: 20
                sourceSize.height: 20
            }
            Label {
                objectName: "gimbalLaserState"
                text: panel._laser ? panel._laser.stateText : ""
                color: panel._laser && panel._laser.firing ? pal.warningText : pal.text
            }
        }

        Label {
            objectName: "noGimbalText"
            visible: !panel._hasGimbal
            text: qsTr("No gimbal")
            color: pal.warningText
        }

        GridLayout {
            columns: 3
            enabled: panel._hasGimbal
            Item { width: 1; height: 1 }
            Button { objectName: "pitchUp"; text: "\u25b2"; onClicked: panel._gimbal.gimbalPitchStep(1) }
            Item { width: 1; height: 1 }
            Button { objectName: "yawLeft"; text: "\u25c0"; onClicked: panel._gimbal.gimbalYawStep(-1) }
            Button { objectName: "centre"; text: qsTr("Centre"); onClicked: panel._gimbal.centerGimbal() }
            Button { objectName: "yawRight"; text: "\u25b6"; onClicked: panel._gimbal.gimbalYawStep(1) }
            Item { width: 1; height: 1 }
            Button { objectName: "pitchDown"; text: "\u25bc"; onClicked: panel._gimbal.gimbalPitchStep(-1) }
            Item { width: 1; height: 1 }
        }

        RowLayout {
            enabled: panel._hasGimbal
            Button { objectName: "pilotView"; text: qsTr("Pilot view"); onClicked: panel._gimbal.pilotView() }
            Button { objectName: "nadir"; text: qsTr("Nadir"); onClicked: panel._gimbal.toNadir() }
        }

        RowLayout {
            visible: panel._gimbal !== null && panel._gimbal.roiSupported
            Label {
                objectName: "roiText"
                text: panel.roiPicking ? qsTr("Click the map for a ROI")
                                       : (panel._gimbal && panel._gimbal.roiActive ? qsTr("ROI active") : qsTr("No ROI"))
                color: pal.text
            }
            Button {
                objectName: "roiPick"
                text: panel.roiPicking ? qsTr("Cancel") : qsTr("ROI on map")
                enabled: panel._hasGimbal
                onClicked: panel.roiPickToggled()
            }
            Button {
                objectName: "roiNone"
                text: qsTr("Clear ROI")
                enabled: panel._gimbal !== null && panel._gimbal.roiActive
                onClicked: {
                    panel._gimbal.setRoiNone()
                    if (panel._focus) {
                        panel._focus.setFocusPointMode(FocusPoint.FocusPointModeNone)
                    }
                }
            }
        }

        RowLayout {
            enabled: panel._hasGimbal
            Label { text: qsTr("Focus point"); color: pal.text }
            Button {
                objectName: "focusLock"
                text: qsTr("Lock")
                checkable: true
                checked: panel._focusMode === FocusPoint.FocusPointModeLockOnPoint
                onClicked: panel._focus.setFocusPointMode(checked ? FocusPoint.FocusPointModeLockOnPoint : FocusPoint.FocusPointModeNone)
            }
            Button {
                objectName: "focusPlace"
                text: qsTr("Place")
                onClicked: panel._focus.setFocusPointMode(FocusPoint.FocusPointModePlaceOnPoint)
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0

import CustomQuickInterface 1.0

// The camera settings popup: how the camera takes photos (single or time lapse), whether
// the camera panel shows its zoom buttons, its reset, and the vehicle's mission capture camera (the payloads that trigger during a
// survey, chosen on the vehicle's camera-management app and applied at its next reboot).
Popup {
    id: popup
    objectName: "cameraSettingsPopup"

    property var vehicle: null
    // The video manager whose payload-manager client chooses the stream's protocol.
    property var videoManager: Orvane.videoManager ? Orvane.videoManager : null

    readonly property var _camera: vehicle && vehicle.dynamicCameras ? vehicle.dynamicCameras.currentCameraInstance : null
    readonly property var _capture: vehicle ? vehicle.quillonCameraManagement : null
    readonly property bool _timeLapse: _camera !== null && _camera.photoMode === OrvCameraControl.PHOTO_CAPTURE_TIMELAPSE

    // The entry chosen in the box, waiting for the operator's confirmation.
    property int _pendingIndex: -1

    modal: true
    padding: 16
    anchors.centerIn: Overlay.overlay
    background: PopupBackground { border.color: pal.windowShade; radius: 6 }

    // Showing the settings asks the vehicle for the current mission capture choice and
    // the payload manager for the stream protocols it offers.
    onOpened: {
        if (_capture && _capture.available) {
            _capture.refresh()
        }
        if (videoManager) {
            videoManager.requestProtocolOptions()
        }
    }

    OrvPalette { id: pal }

    ColumnLayout {
        spacing: 10

        Label {
            text: qsTr("Camera Settings")
            font.bold: true
            color: pal.text
        }

        CheckBox {
            objectName: "showZoomControl"
            visible: popup._camera !== null && popup._camera.hasZoom
            text: qsTr("Show zoom control")
            checked: CustomQuickInterface.showZoomControl
            onClicked: CustomQuickInterface.showZoomControl = checked
        }

        GridLayout {
            visible: popup._camera !== null
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Photo mode"); color: pal.text }
            ComboBox {
                objectName: "photoModeChoice"
                model: [ qsTr("Single"), qsTr("Time lapse") ]
                currentIndex: popup._timeLapse ? 1 : 0
                onActivated: popup._camera.photoMode = index === 1 ? OrvCameraControl.PHOTO_CAPTURE_TIMELAPSE
                                                                   : OrvCameraControl.PHOTO_CAPTURE_SINGLE
            }
            Label { text: qsTr("Interval (s)"); color: pal.text; visible: popup._timeLapse }
            SpinBox {
                objectName: "photoLapse"
                visible: popup._timeLapse
                from: 1
                to: 3600
                value: popup._camera ? Math.round(popup._camera.photoLapse) : 1
                editable: true
                onValueModified: popup._camera.photoLapse = value
            }
            Label { text: qsTr("Settings"); color: pal.text }
            Button {
                objectName: "resetSettings"
                text: qsTr("Reset to defaults")
                onClicked: popup._camera.resetSettings()
            }
        }

        // ---- the protocol the payload manager sends the video stream with: the choice
        // goes to the vehicle when applied, and the box then shows what the camera's
        // stream reports.
        RowLayout {
            objectName: "streamProtocolSection"
            visible: popup.videoManager !== null
            Label { text: qsTr("Stream protocol"); color: pal.text }
            ComboBox {
                id: protocolChoice
                objectName: "cameraStreamProtocol"
                implicitWidth: 180
                model: popup.videoManager ? popup.videoManager.availableProtocols : []
                currentIndex: popup.videoManager ? popup.videoManager.currentProtocol : -1
                enabled: popup.videoManager !== null && !popup.videoManager.queryInProgress
            }
            Button {
                objectName: "cameraStreamProtocolApply"
                text: qsTr("Apply")
                enabled: protocolChoice.enabled && protocolChoice.currentIndex >= 0
                onClicked: {
                    popup.videoManager.setVideoStream(protocolChoice.currentText)
                    protocolChoice.currentIndex = Qt.binding(function() { return popup.videoManager ? popup.videoManager.currentProtocol : -1 })
                }
            }
        }

        // ---- the vehicle's mission capture camera
        ColumnLayout {
            objectName: "missionCaptureSection"
            visible: popup._capture !== null && popup._capture.available
            enabled: Orvane.isPilot && popup._capture !== null && !popup._capture.loading
            spacing: 6

            RowLayout {
                Label { text: qsTr("Mission Capture Camera"); color: pal.text }
                ComboBox {
                    id: captureChoice
                    objectName: "missionCaptureChoice"
                    implicitWidth: 220
                    model: popup._capture ? popup._capture.optionLabels : []
                    currentIndex: popup._capture ? popup._capture.currentIndex : -1
                    displayText: popup._capture && popup._capture.rebootRequired && currentIndex >= 0 ? currentText + " *" : currentText
                    onActivated: {
                        // The saved choice changes only when the operator confirms.
                        const chosen = index
                        currentIndex = Qt.binding(function() { return popup._capture ? popup._capture.currentIndex : -1 })
                        if (popup._capture && chosen !== popup._capture.currentIndex) {
                            popup._pendingIndex = chosen
                            confirmDialog.open()
                        }
                    }
                }
            }
            Label {
                objectName: "rebootNote"
                Layout.maximumWidth: 360
                wrapMode: Text.WordWrap
                visible: popup._capture !== null && popup._capture.rebootRequired
                text: qsTr("* Reboot the vehicle for the new mission capture camera to take effect")
                color: pal.text
            }
            Label {
                objectName: "missionCaptureError"
                Layout.maximumWidth: 360
                wrapMode: Text.WordWrap
                visible: popup._capture !== null && popup._capture.errorString !== ""
                text: popup._capture ? popup._capture.errorString : ""
                color: pal.warningText
            }
        }

        Button {
            Layout.alignment: Qt.AlignRight
            objectName: "closeSettings"
            text: qsTr("Close")
            onClicked: popup.close()
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "missionCaptureConfirm"
        title: qsTr("Mission Capture Camera")
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Cancel | Dialog.Ok
        readonly property string _label: popup._capture && popup._pendingIndex >= 0 && popup._pendingIndex < popup._capture.optionLabels.length
                                         ? popup._capture.optionLabels[popup._pendingIndex] : ""
        Label {
            objectName: "missionCaptureQuestion"
            text: qsTr("Set mission capture camera to \"%1\"?\n\nThe vehicle must be rebooted for this to take effect.").arg(confirmDialog._label)
        }
        onAccepted: {
            if (popup._capture && popup._pendingIndex >= 0 && popup._pendingIndex < popup._capture.optionValues.length) {
                popup._capture.save(popup._capture.optionValues[popup._pendingIndex])
            }
            popup._pendingIndex = -1
        }
        onRejected: popup._pendingIndex = -1
    }
}

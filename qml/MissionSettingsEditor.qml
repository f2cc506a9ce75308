import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Editor of a mission's first item: where the vehicle is planned to start (the planned
// home), the altitude offered for new items and the frame the items' altitudes are
// measured in, what the vehicle does when the mission is done, and the camera and speed
// settings that apply from the start of the mission.
// The plan view shows it for the mission settings item, given as missionItem.
Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 380

    readonly property var _plan:            missionItem ? missionItem.masterController : null
    readonly property var _vehicle:         _plan ? _plan.controllerVehicle : null
    readonly property var _managerVehicle:  _plan ? _plan.managerVehicle : null
    readonly property var _camera:          missionItem ? missionItem.cameraSection : null
    readonly property var _speed:           missionItem ? missionItem.speedSection : null
    // The end action is appended for multi-rotors and boats, and for plans made without
    // a vehicle; fixed-wing and VTOL vehicles keep their own behaviour at the end.
    readonly property bool _endActionApplies: !_managerVehicle || _managerVehicle.multiRotor || _managerVehicle.boat
    readonly property int _cameraActionValue: _camera ? _camera.cameraAction.rawValue : 0
    // The altitude frame of the mission: the item's own choices (HGT, AGL, MSL), and the
    // terrain frame for vehicles whose firmware flies it.
    readonly property int  _altitudeMode: missionItem ? missionItem.altitudeMode : 0
    readonly property bool _terrainFrameOffered: _vehicle ? _vehicle.supportsTerrainFrame : false
    readonly property var  _frameLabels: missionItem ? missionItem.altitudeModeLabels : []
    readonly property var  _altitudeFrameChoices: {
        var choices = []
        for (var i = 0; i < _frameLabels.length; i++) {
            choices.push(_frameLabels[i])
        }
        if (_terrainFrameOffered) {
            choices.push(qsTr("Terrain Frame"))
        }
        return choices
    }
    // -1 while the frame is none of the choices: no frame yet, or a terrain frame the
    // vehicle does not fly; such a frame is not given to the items.
    readonly property int  _altitudeFrameIndex: {
        if (!missionItem || _altitudeMode === 0) {
            return -1
        }
        if (_altitudeMode === 4) {
            return _terrainFrameOffered ? _frameLabels.length : -1
        }
        return missionItem.altitudeModeIndex
    }

    function _chooseAltitudeFrame(index) {
        if (index < _frameLabels.length) {
            missionItem.setAltitudeModeFromIndex(index)
        } else if (_terrainFrameOffered) {
            missionItem.altitudeMode = 4
        }
    }

    implicitWidth: availableWidth
    implicitHeight: column.height + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    // The planned home moved to a typed latitude and longitude; its altitude stays. While
    // one of the two is still empty the typed text waits for the other; a value off the
    // globe is not taken and the fields show the planned home again.
    function _setHomeFromFields() {
        if (latitudeField.text === "" || longitudeField.text === "") {
            return
        }
        var latitude = Number(latitudeField.text)
        var longitude = Number(longitudeField.text)
        if (!isNaN(latitude) && !isNaN(longitude) && latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180) {
            missionItem.coordinate = QtPositioning.coordinate(latitude, longitude, missionItem.plannedHomePositionAltitude.rawValue)
        }
        _showHomeInFields()
    }

    function _coordinateText(value) {
        return isNaN(value) ? "" : value.toFixed(7)
    }

    function _showHomeInFields() {
        latitudeField.text = Qt.binding(function() {
            return editor.missionItem && editor.missionItem.coordinate.isValid ? editor._coordinateText(editor.missionItem.coordinate.latitude) : ""
        })
        longitudeField.text = Qt.binding(function() {
            return editor.missionItem && editor.missionItem.coordinate.isValid ? editor._coordinateText(editor.missionItem.coordinate.longitude) : ""
        })
    }

    Component.onCompleted: _showHomeInFields()

    component SectionTitle: Label {
        font.bold: true
        color: pal.text
        Layout.topMargin: 6
    }

    component FieldLabel: Label {
        color: pal.text
        Layout.preferredWidth: 150
    }

    component SettingCheck: CheckBox {
        id: check
        contentItem: Label {
            leftPadding: check.indicator.width + check.spacing
            text: check.text
            color: pal.text
            verticalAlignment: Text.AlignVCenter
        }
    }

    component CoordinateField: TextField {
        id: coordinateField
        Layout.fillWidth: true
        selectByMouse: true
        color: pal.textFieldText
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 32
            color: pal.textField
            border.width: 1
            border.color: coordinateField.activeFocus ? pal.buttonHighlight : pal.textFieldBorder
            radius: 3
        }
        onEditingFinished: editor._setHomeFromFields()
        Keys.onEscapePressed: editor._showHomeInFields()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6
        enabled: editor.missionItem !== null

        SectionTitle {
            text: qsTr("Mission Start")
            Layout.topMargin: 0
        }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Mission altitude") }
            FactTextField {
                objectName: "missionAltitudeField"
                fact: editor.missionItem ? editor.missionItem.missionAltitude : null
                Layout.fillWidth: true
            }
        }

        // The mission altitude given to every item of the mission.
        Button {
            objectName: "applyMissionAltitudeButton"
            text: qsTr("Apply altitude to all items")
            enabled: editor.missionItem && editor.missionItem.masterController
            onClicked: editor.missionItem.masterController.missionController.changeMissionAltitude()
        }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Altitude frame") }
            ComboBox {
                objectName: "missionAltitudeFrameCombo"
                Layout.fillWidth: true
                model: editor._altitudeFrameChoices
                currentIndex: editor._altitudeFrameIndex
                displayText: currentIndex >= 0 ? currentText : (editor._altitudeMode === 4 ? qsTr("Terrain Frame") : qsTr("None"))
                onActivated: editor._chooseAltitudeFrame(index)
            }
        }

        // The frame given to every item of the mission, and kept as the one later plans
        // start with.
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "applyMissionAltitudeFrameButton"
                text: qsTr("Apply frame to all items")
                enabled: editor.missionItem && editor.missionItem.masterController && editor._altitudeFrameIndex >= 0
                onClicked: editor.missionItem.masterController.missionController.changeMissionAltitudeFrame()
            }
            Button {
                objectName: "saveMissionAltitudeFrameButton"
                text: qsTr("Keep for new plans")
                enabled: editor.missionItem && editor.missionItem.masterController && editor._altitudeFrameIndex >= 0
                onClicked: editor.missionItem.masterController.missionController.saveMissionAltitudeFrame()
            }
        }

        SectionTitle { text: qsTr("Planned Home Position") }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Latitude") }
            CoordinateField {
                id: latitudeField
                objectName: "plannedHomeLatitudeField"
            }

            FieldLabel { text: qsTr("Longitude") }
            CoordinateField {
                id: longitudeField
                objectName: "plannedHomeLongitudeField"
            }

            FieldLabel { text: qsTr("Altitude") }
            FactTextField {
                objectName: "plannedHomeAltitudeField"
                fact: editor.missionItem ? editor.missionItem.plannedHomePositionAltitude : null
                Layout.fillWidth: true
            }
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.text
            font.italic: true
            text: qsTr("The vehicle sets its actual home position when it arms. The planned home is used for planning only.")
        }

        SectionTitle { text: qsTr("Mission End") }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("End action") }
            FactComboBox {
                objectName: "missionEndActionCombo"
                visible: editor._endActionApplies
                fact: editor.missionItem ? editor.missionItem.missionEndAction : null
                Layout.fillWidth: true
            }
            // What such a mission does at its end: no end action is added, whatever was
            // chosen for another vehicle.
            TextField {
                objectName: "missionEndActionNone"
                visible: !editor._endActionApplies
                readOnly: true
                text: qsTr("None (vehicle's own)")
                // Its start in view, should the field be narrower than the text.
                onTextChanged: cursorPosition = 0
                Component.onCompleted: cursorPosition = 0
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: "missionEndNote"
            visible: !editor._endActionApplies
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.text
            text: qsTr("Fixed-wing and VTOL vehicles keep their own behaviour at the end of a mission: the end action is not added. Finish the mission with a landing or return item.")
        }

        SectionTitle { text: qsTr("Camera") }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Camera action") }
            FactComboBox {
                objectName: "cameraActionCombo"
                fact: editor._camera ? editor._camera.cameraAction : null
                Layout.fillWidth: true
            }

            FieldLabel {
                text: qsTr("Photo interval")
                visible: editor._cameraActionValue === 1
            }
            FactTextField {
                objectName: "photoIntervalTimeField"
                visible: editor._cameraActionValue === 1
                fact: editor._camera ? editor._camera.cameraPhotoIntervalTime : null
                Layout.fillWidth: true
            }

            FieldLabel {
                text: qsTr("Photo distance")
                visible: editor._cameraActionValue === 2
            }
            FactTextField {
                objectName: "photoIntervalDistanceField"
                visible: editor._cameraActionValue === 2
                fact: editor._camera ? editor._camera.cameraPhotoIntervalDistance : null
                Layout.fillWidth: true
            }

            SettingCheck {
                id: gimbalCheck
                objectName: "specifyGimbalCheck"
                text: qsTr("Gimbal")
                checked: editor._camera ? editor._camera.specifyGimbal : false
                onClicked: {
                    editor._camera.specifyGimbal = checked
                    checked = Qt.binding(function() { return editor._camera ? editor._camera.specifyGimbal : false })
                }
                Layout.columnSpan: 2
            }

            FieldLabel {
                text: qsTr("Pitch")
                visible: gimbalCheck.checked
            }
            FactTextField {
                objectName: "gimbalPitchField"
                visible: gimbalCheck.checked
                fact: editor._camera ? editor._camera.gimbalPitch : null
                Layout.fillWidth: true
            }

            FieldLabel {
                text: qsTr("Yaw")
                visible: gimbalCheck.checked
            }
            FactTextField {
                objectName: "gimbalYawField"
                visible: gimbalCheck.checked
                fact: editor._camera ? editor._camera.gimbalYaw : null
                Layout.fillWidth: true
            }

            SettingCheck {
                id: cameraModeCheck
                objectName: "specifyCameraModeCheck"
                text: qsTr("Camera mode")
                visible: editor._camera ? editor._camera.cameraModeSupported : false
                checked: editor._camera ? editor._camera.specifyCameraMode : false
                onClicked: {
                    editor._camera.specifyCameraMode = checked
                    checked = Qt.binding(function() { return editor._camera ? editor._camera.specifyCameraMode : false })
                }
            }
            FactComboBox {
                objectName: "cameraModeCombo"
                visible: cameraModeCheck.visible
                enabled: cameraModeCheck.checked
                fact: editor._camera ? editor._camera.cameraMode : null
                Layout.fillWidth: true
            }
        }

        SectionTitle {
            text: qsTr("Vehicle Speed")
            visible: speedGrid.visible
        }

        GridLayout {
            id: speedGrid
            objectName: "speedSectionGroup"
            visible: editor._speed ? editor._speed.available : false
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            SettingCheck {
                id: speedCheck
                objectName: "specifyFlightSpeedCheck"
                text: editor._vehicle && editor._vehicle.boat ? qsTr("Speed") : qsTr("Flight speed")
                checked: editor._speed ? editor._speed.specifyFlightSpeed : false
                onClicked: {
                    editor._speed.specifyFlightSpeed = checked
                    checked = Qt.binding(function() { return editor._speed ? editor._speed.specifyFlightSpeed : false })
                }
                Layout.preferredWidth: 150
            }
            FactTextField {
                objectName: "flightSpeedField"
                enabled: speedCheck.checked
                fact: editor._speed ? editor._speed.flightSpeed : null
                Layout.fillWidth: true
            }
        }
    }
}

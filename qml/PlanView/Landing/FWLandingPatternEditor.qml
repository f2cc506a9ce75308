import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Editor of the fixed-wing landing: loiter point altitude, radius and direction, the
// approach heading, and either the distance or the glide slope to the landing point.

Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 380

    readonly property var _plan: missionItem ? missionItem.masterController : null
    readonly property var _missionController: _plan ? _plan.missionController : null
    readonly property var _planVehicle: _plan ? _plan.controllerVehicle : null
    readonly property var _activeVehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool _placed: missionItem ? missionItem.landingCoordSet : false
    // ArduPilot plans have no camera stops in their landings.
    readonly property bool _cameraShown: !(_planVehicle && _planVehicle.apmFirmware)

    implicitWidth: availableWidth
    implicitHeight: column.height + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    component FieldLabel: Label {
        color: pal.text
        Layout.preferredWidth: 160
        wrapMode: Text.WordWrap
    }

    // Before the landing point is placed: the prompt, or the vehicle's own position.
    ColumnLayout {
        objectName: "placingColumn"
        visible: !editor._placed
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6

        Label {
            objectName: "placingPrompt"
            text: editor.missionItem ? editor.missionItem.displayTextPromptMapClick : ""
            color: pal.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            visible: editor._activeVehicle !== null
            text: qsTr("- or -")
            color: pal.text
        }
        Button {
            objectName: "placeAtVehicleButton"
            visible: editor._activeVehicle !== null
            text: qsTr("Move land to vehicle")
            onClicked: {
                editor.missionItem.landingCoordinate = editor._activeVehicle.coordinate
                editor.missionItem.landingHeading.rawValue = editor._activeVehicle.heading.rawValue
                editor.missionItem.wizardMode = false
                editor.missionItem.setLandingHeadingToTakeoffHeading()
            }
        }
    }

    ColumnLayout {
        id: column
        objectName: "patternColumn"
        visible: editor._placed
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6

        Label {
            objectName: "patternIntro"
            text: qsTr("Loiter down to specified altitude. Fly to land point on the glide slope.")
            color: pal.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Label {
            objectName: "loiterSection"
            text: qsTr("Loiter point")
            font.bold: true
            color: pal.text
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Altitude") }
            FactTextField {
                objectName: "loiterAltitudeField"
                fact: editor.missionItem ? editor.missionItem.loiterAltitude : null
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Radius") }
            FactTextField {
                objectName: "loiterRadiusField"
                fact: editor.missionItem ? editor.missionItem.loiterRadius : null
                Layout.fillWidth: true
            }
        }

        CheckBox {
            objectName: "loiterClockwiseCheck"
            text: qsTr("Loiter clockwise")
            checked: editor.missionItem ? editor.missionItem.loiterClockwise : true
            onClicked: editor.missionItem.loiterClockwise = checked
        }

        Label {
            objectName: "landingSection"
            text: qsTr("Landing point")
            font.bold: true
            color: pal.text
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Heading") }
            FactTextField {
                objectName: "landingHeadingField"
                fact: editor.missionItem ? editor.missionItem.landingHeading : null
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Altitude") }
            FactTextField {
                objectName: "landingAltitudeField"
                fact: editor.missionItem ? editor.missionItem.landingAltitude : null
                Layout.fillWidth: true
            }
        }

        ComboBox {
            objectName: "altitudeModeCombo"
            Layout.fillWidth: true
            model: editor.missionItem ? editor.missionItem.altitudeModeLabels : []
            currentIndex: editor.missionItem ? editor.missionItem.altitudeModeIndex : -1
            onActivated: editor.missionItem.setAltitudeModeFromIndex(index)
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Landing distance") }
            FactTextField {
                objectName: "landingDistanceField"
                fact: editor.missionItem ? editor.missionItem.landingDistance : null
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FieldLabel { text: qsTr("Glide slope") }
            FactTextField {
                objectName: "glideSlopeField"
                fact: editor.missionItem ? editor.missionItem.glideSlope : null
                Layout.fillWidth: true
            }
        }

        // The vehicle's own limit for the slope, once its parameters say it.
        Label {
            objectName: "glideSlopeVehicleWarning"
            Layout.fillWidth: true
            visible: text !== ""
            text: editor.missionItem && editor.missionItem.vehicleGlideSlopeWarning !== undefined
                  ? editor.missionItem.vehicleGlideSlopeWarning : ""
            color: pal.warningText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            visible: editor._activeVehicle !== null
            Button {
                objectName: "takeoffHeadingButton"
                text: qsTr("Set to takeoff heading")
                onClicked: editor.missionItem.setLandingHeadingToTakeoffHeading()
            }
            Button {
                objectName: "moveLandToVehicleButton"
                text: qsTr("Move land to vehicle")
                onClicked: editor.missionItem.moveLandingPosition(editor._activeVehicle.coordinate)
            }
        }

        // ---- camera
        Label {
            objectName: "cameraSection"
            text: qsTr("Camera")
            font.bold: true
            color: pal.text
            visible: editor._cameraShown
        }
        FactCheckBox {
            objectName: "stopTakingPhotosCheck"
            visible: editor._cameraShown
            fact: editor.missionItem ? editor.missionItem.stopTakingPhotos : null
            text: fact ? fact.shortDescription : ""
        }
        FactCheckBox {
            objectName: "stopTakingVideoCheck"
            visible: editor._cameraShown
            fact: editor.missionItem ? editor.missionItem.stopTakingVideo : null
            text: fact ? fact.shortDescription : ""
        }

        Label {
            text: qsTr("* Actual flight path will vary.")
            color: pal.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Label {
            text: qsTr("* Avoid tailwind from loiter to land.")
            color: pal.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}

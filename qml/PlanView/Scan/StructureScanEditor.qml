import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// Editor of a structure scan: the structure's outline (dragged on the map or loaded
// from a file), the camera and its distance, the structure's height and the lowest
// covered altitude, the layers they give, the entrance altitude, the gimbal pitch, the
// layer order and the entry vertex, and what the scan will take.
Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 320

    readonly property var _calc: missionItem ? missionItem.cameraCalc : null
    readonly property var _vehicle: missionItem ? missionItem.masterController.controllerVehicle : null
    readonly property var _units: Orvane.unitsConversion ? Orvane.unitsConversion : null

    // An altitude in metres in the operator's vertical units.
    function _altitude(meters) {
        if (!_units) {
            return meters.toFixed(1) + " m"
        }
        return _units.metersToAppSettingsVerticalDistanceUnits(meters).toFixed(1) + " " + _units.appSettingsVerticalDistanceUnitsString
    }

    implicitWidth: availableWidth
    implicitHeight: column.height + 16
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    component FactField: RowLayout {
        id: fieldRow
        property string title
        property var fact: null
        property bool editable: true
        Layout.fillWidth: true
        Label { text: fieldRow.title; Layout.preferredWidth: 130 }
        TextField {
            objectName: "structureField_" + fieldRow.title.replace(/ /g, "")
            Layout.fillWidth: true
            enabled: fieldRow.editable
            text: fieldRow.fact ? fieldRow.fact.valueString : ""
            onEditingFinished: fieldRow.fact.value = text
        }
        Label { text: fieldRow.fact ? fieldRow.fact.units : "" }
    }

    ColumnLayout {
        id: column
        objectName: "structureEditorColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        Label {
            objectName: "structureEditorPrompt"
            visible: missionItem ? missionItem.wizardMode : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Drag the corners of the structure's outline on the map, or load it from a KML or SHP file.")
        }
        Button {
            objectName: "structureLoadFile"
            text: qsTr("Load KML/SHP...")
            onClicked: outlineFileDialog.open()
        }
        KMLOrSHPFileDialog {
            id: outlineFileDialog
            objectName: "structureOutlineFileDialog"
            onAcceptedForLoad: missionItem.structurePolygon.openKMLOrSHPFile(file)
        }

        Label { text: qsTr("Camera"); font.bold: true }
        CameraCalcCamera {
            objectName: "structureCameraCalcCamera"
            Layout.fillWidth: true
            cameraCalc: editor._calc
            vehicle: editor._vehicle
        }
        CameraCalcGrid {
            objectName: "structureCameraCalcGrid"
            Layout.fillWidth: true
            cameraCalc: editor._calc
            distanceToSurfaceLabel: qsTr("Scan distance")
            sideDistanceLabel: qsTr("Horizontal Spacing")
        }

        Label { text: qsTr("Scan"); font.bold: true }
        FactField { title: qsTr("Structure height"); fact: missionItem ? missionItem.structureHeight : null }
        FactField { title: qsTr("Scan bottom alt"); fact: missionItem ? missionItem.scanBottomAlt : null }
        FactField { title: qsTr("Entrance/Exit alt"); fact: missionItem ? missionItem.entranceAlt : null }
        FactField {
            title: qsTr("Gimbal pitch")
            fact: missionItem ? missionItem.gimbalPitch : null
            editable: editor._calc ? editor._calc.isManualCamera : false
        }
        CheckBox {
            objectName: "structureStartFromTop"
            text: qsTr("Start scan from top")
            checked: missionItem ? missionItem.startFromTop.rawValue : true
            onClicked: missionItem.startFromTop.rawValue = checked
        }
        Button {
            objectName: "structureRotateEntryPoint"
            text: qsTr("Rotate Entry Point")
            onClicked: missionItem.rotateEntryPoint()
        }

        Label { text: qsTr("Statistics"); font.bold: true }
        GridLayout {
            columns: 2
            Label { text: qsTr("Layers") }
            Label { objectName: "structureLayers"; text: missionItem ? missionItem.layers.valueString : "" }
            Label { text: qsTr("Layer Height") }
            Label { text: editor._calc ? editor._calc.adjustedFootprintFrontal.valueString + " " + editor._calc.adjustedFootprintFrontal.units : "" }
            Label { text: qsTr("Top Layer Alt") }
            Label { objectName: "structureTopAlt"; text: missionItem ? editor._altitude(missionItem.topFlightAlt) : "" }
            Label { text: qsTr("Bottom Layer Alt") }
            Label { objectName: "structureBottomAlt"; text: missionItem ? editor._altitude(missionItem.bottomFlightAlt) : "" }
            Label { text: qsTr("Photo Count") }
            Label { objectName: "structurePhotoCount"; text: missionItem ? missionItem.cameraShots : "" }
            Label { text: qsTr("Photo Interval") }
            Label { text: missionItem ? missionItem.timeBetweenShots.toFixed(1) + " " + qsTr("secs") : "" }
        }
    }
}

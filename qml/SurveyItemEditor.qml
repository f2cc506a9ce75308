import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

import "qrc:/qml/Orvane/Controls/PolygonCircle.js" as PolygonCircle

// Editor of a survey: its area (traced on the map or loaded from a file), its camera
// and grid, the transects' angle and turnaround, the entry point, the options of the
// pattern, what it will take, and its presets.
Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 320

    readonly property var _calc: missionItem ? missionItem.cameraCalc : null
    readonly property var _polygon: missionItem ? missionItem.surveyAreaPolygon : null
    // The area replaced by a circle of that radius in metres around its middle (or the
    // first corner's place, for an area of fewer than three corners).
    function _makeCircle(radius) {
        var center = _polygon.center.isValid ? _polygon.center : (_polygon.count > 0 ? _polygon.vertexCoordinate(0) : null)
        PolygonCircle.make(_polygon, center, radius)
    }

    // The radius of the largest circle around the area's middle that reaches no corner.
    function _radiusInside() {
        var center = _polygon.center
        var nearest = 0
        for (var i = 0; center.isValid && i < _polygon.count; i++) {
            var distance = center.distanceTo(_polygon.vertexCoordinate(i))
            nearest = i === 0 ? distance : Math.min(nearest, distance)
        }
        return nearest > 0 ? nearest : 100
    }
    readonly property var _units: Orvane.unitsConversion ? Orvane.unitsConversion : null
    readonly property bool _presets: missionItem ? missionItem.presetsSupported : false
    readonly property var _presetNames: missionItem && _presets ? missionItem.presetNames : []

    // A name the settings file keeps as one preset: not blank, and no separator, which
    // would file it in a group of its own.
    function _presetNameUsable(name) {
        return name.length > 0 && name.indexOf("/") < 0 && name.indexOf("\\") < 0
    }
    // Keeps this survey's settings under the name and shows that preset as the chosen one.
    function _savePreset(name) {
        missionItem.savePreset(name)
        presetChoice.currentIndex = presetChoice.find(name)
        presetNameField.text = ""
    }
    function _deletePreset(name) {
        var at = presetChoice.currentIndex
        missionItem.deletePreset(name)
        presetChoice.currentIndex = Math.min(at, presetChoice.count - 1)
    }

    // A distance in metres in the operator's units: to the given decimals, or with the
    // precision (and the km or miles) the program shows distances in.
    function _distance(meters, decimals) {
        if (!_units) {
            return meters.toFixed(decimals === undefined ? (meters < 10 ? 1 : 0) : decimals) + " m"
        }
        if (decimals === undefined) {
            return _units.horizontalDistanceText(meters)
        }
        return _units.metersToAppSettingsHorizontalDistanceUnits(meters).toFixed(decimals) + " "
               + _units.appSettingsHorizontalDistanceUnitsString
    }
    // An area in square metres in the operator's area units.
    function _area(squareMeters) {
        if (!_units) {
            return Math.round(squareMeters) + " m²"
        }
        var value = _units.squareMetersToAppSettingsAreaUnits(squareMeters)
        var size = Math.abs(value)
        return value.toFixed(size < 10 ? 2 : (size < 1000 ? 1 : 0)) + " "
               + _units.appSettingsAreaUnitsString.replace("^2", "²")
    }

    implicitWidth: availableWidth
    implicitHeight: column.height + 16
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    ColumnLayout {
        id: column
        objectName: "surveyEditorColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        Label {
            objectName: "surveyEditorPrompt"
            visible: missionItem ? missionItem.wizardMode : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Drag the corners of the survey area on the map, trace a new outline, or load it from a KML or SHP file.")
        }
        // What is wrong with the area or the flight over it, after each rebuild.
        Label {
            objectName: "surveyAreaCrossesItself"
            visible: missionItem ? missionItem.areaCrossesItself : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: qsTr("The survey area's outline crosses itself. No transects are laid until its edges no longer cross or touch.")
        }
        Label {
            objectName: "surveyPathOutsideArea"
            visible: missionItem ? missionItem.pathOutsideArea > 0 : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            // The whole flight: along the transects and between them (from one convex piece
            // of a split area to the next above all).
            text: !missionItem ? ""
                  : missionItem.transectsOutsideArea > 0
                    ? qsTr("The flight path leaves the survey area: %1 of the transects run outside it, %2 in all with the flight between them, the longest stretch %3.")
                          .arg(editor._distance(missionItem.transectsOutsideArea)).arg(editor._distance(missionItem.pathOutsideArea))
                          .arg(editor._distance(missionItem.longestPathOutside))
                    : qsTr("The flight path leaves the survey area between transects: %1 runs outside it, the longest stretch %2.")
                          .arg(editor._distance(missionItem.pathOutsideArea)).arg(editor._distance(missionItem.longestPathOutside))
        }
        Label {
            objectName: "surveySpacingTooSmall"
            visible: missionItem ? missionItem.spacingBelowMinimum : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: missionItem
                  ? qsTr("The spacing is below %1: a single transect is laid, through the centre of the area.")
                        .arg(editor._distance(missionItem.minimumGridSpacing, 1))
                  : ""
        }
        // The area: traced by clicks on the map, or loaded from a file.
        MapShapeTraceControls {
            id: areaTrace
            objectName: "surveyAreaEditor"
            shape: missionItem ? missionItem.surveyAreaPolygon : null
            namePrefix: "survey"
            minimumPoints: 3
            prompt: qsTr("Click the map at each corner of the survey area; press Done Tracing when the outline is drawn. "
                         + "An outline of fewer than three corners leaves the area as it was.")
            Button {
                objectName: "surveyEditorLoadFile"
                text: qsTr("Load KML/SHP...")
                onClicked: areaFileDialog.open()
            }
            // Down while the area is a circle; let up, its corners are edited one by one.
            Button {
                objectName: "surveyCircle"
                text: qsTr("Circle")
                checkable: true
                checked: editor._polygon ? editor._polygon.circleMode : false
                enabled: editor._polygon ? !editor._polygon.traceMode : false
                onClicked: {
                    if (editor._polygon.circleMode) {
                        editor._polygon.circleMode = false
                    } else {
                        editor._makeCircle(editor._polygon.circleRadius > 0 ? editor._polygon.circleRadius : editor._radiusInside())
                    }
                    checked = Qt.binding(function() { return editor._polygon ? editor._polygon.circleMode : false })
                }
            }
        }
        // A circular area: its radius, applied around the area's middle.
        RowLayout {
            objectName: "surveyCircleRow"
            visible: editor._polygon ? editor._polygon.circleMode : false
            Layout.fillWidth: true
            Label {
                text: qsTr("Radius") + " (" + (editor._units ? editor._units.appSettingsHorizontalDistanceUnitsString : "m") + ")"
            }
            TextField {
                objectName: "surveyCircleRadius"
                Layout.fillWidth: true
                readonly property real _shown: editor._polygon ? (editor._units ? editor._units.metersToAppSettingsHorizontalDistanceUnits(editor._polygon.circleRadius)
                                                                                 : editor._polygon.circleRadius) : 0
                text: _shown.toFixed(1)
                onEditingFinished: {
                    var value = parseFloat(text)
                    var meters = editor._units ? editor._units.appSettingsHorizontalDistanceUnitsToMeters(value) : value
                    if (isFinite(meters) && meters > 0) {
                        editor._makeCircle(meters)
                    }
                    // What the area has, a refused entry included.
                    text = Qt.binding(function() { return _shown.toFixed(1) })
                }
            }
        }
        KMLOrSHPFileDialog {
            id: areaFileDialog
            objectName: "surveyAreaFileDialog"
            onAcceptedForLoad: {
                areaTrace.finishTrace()
                editor._polygon.openKMLOrSHPFile(file)
            }
        }
        // A file that does not load leaves the area, a circle or not, as it was.
        Connections {
            target: editor._polygon
            function onKmlOrSHPFileOpened(success) {
                if (success) {
                    editor._polygon.circleMode = false
                }
            }
        }

        Label { text: qsTr("Camera"); font.bold: true }
        CameraCalcCamera {
            objectName: "surveyCameraCalcCamera"
            Layout.fillWidth: true
            cameraCalc: editor._calc
            vehicle: missionItem ? missionItem.masterController.controllerVehicle : null
        }
        CameraCalcGrid {
            objectName: "surveyCameraCalcGrid"
            Layout.fillWidth: true
            cameraCalc: editor._calc
            distanceToSurfaceLabel: qsTr("Altitude")
            sideDistanceLabel: qsTr("Spacing")
        }

        Label { text: qsTr("Transects"); font.bold: true }
        GridLayout {
            columns: 2
            Layout.fillWidth: true
            Label { text: qsTr("Angle") }
            TextField {
                objectName: "surveyGridAngle"
                Layout.fillWidth: true
                text: missionItem ? missionItem.gridAngle.valueString : ""
                onEditingFinished: missionItem.gridAngle.value = text
            }
            Label { text: qsTr("Turnaround dist") }
            TextField {
                objectName: "surveyTurnaround"
                Layout.fillWidth: true
                text: missionItem ? missionItem.turnAroundDistance.valueString : ""
                onEditingFinished: missionItem.turnAroundDistance.value = text
            }
        }
        Button {
            objectName: "surveyRotateEntryPoint"
            text: qsTr("Rotate Entry Point")
            onClicked: missionItem.rotateEntryPoint()
        }
        CheckBox {
            objectName: "surveyHoverAndCapture"
            visible: missionItem ? missionItem.hoverAndCaptureAllowed : false
            text: qsTr("Hover and capture image")
            checked: missionItem ? missionItem.hoverAndCapture.rawValue : false
            onClicked: missionItem.hoverAndCapture.rawValue = checked
        }
        CheckBox {
            objectName: "surveyRefly90"
            text: qsTr("Refly at 90 deg offset")
            checked: missionItem ? missionItem.refly90Degrees.rawValue : false
            onClicked: missionItem.refly90Degrees.rawValue = checked
        }
        CheckBox {
            objectName: "surveyTriggerInTurnaround"
            text: qsTr("Images in turnarounds")
            checked: missionItem ? missionItem.cameraTriggerInTurnAround.rawValue : false
            onClicked: missionItem.cameraTriggerInTurnAround.rawValue = checked
        }
        CheckBox {
            objectName: "surveyFlyAlternate"
            text: qsTr("Fly alternate transects")
            checked: missionItem ? missionItem.flyAlternateTransects.rawValue : false
            onClicked: missionItem.flyAlternateTransects.rawValue = checked
        }
        CheckBox {
            objectName: "surveyFollowTerrain"
            text: qsTr("Terrain Frame")
            checked: missionItem ? missionItem.followTerrain : false
            onClicked: missionItem.followTerrain = checked
        }

        // Presets: the camera, grid and transect settings of a survey kept under a name,
        // for this survey or any later one. A preset carries no area: applying one leaves
        // the outline where it is. A kept preset is replaced or deleted only once the
        // operator has said so.
        Label {
            visible: editor._presets
            text: qsTr("Presets")
            font.bold: true
        }
        RowLayout {
            visible: editor._presets
            Layout.fillWidth: true
            ComboBox {
                id: presetChoice
                objectName: "surveyPresetChoice"
                Layout.fillWidth: true
                model: editor._presetNames
                enabled: count > 0
                displayText: count > 0 ? currentText : qsTr("No presets")
            }
            Button {
                objectName: "surveyPresetApply"
                text: qsTr("Apply")
                enabled: presetChoice.currentIndex >= 0
                onClicked: missionItem.loadPreset(presetChoice.currentText)
            }
            Button {
                objectName: "surveyPresetDelete"
                text: qsTr("Delete")
                enabled: presetChoice.currentIndex >= 0
                onClicked: {
                    presetDeleteDialog.presetName = presetChoice.currentText
                    presetDeleteDialog.open()
                }
            }
        }
        RowLayout {
            visible: editor._presets
            Layout.fillWidth: true
            TextField {
                id: presetNameField
                objectName: "surveyPresetName"
                Layout.fillWidth: true
                placeholderText: qsTr("Preset name")
            }
            Button {
                objectName: "surveyPresetSave"
                text: qsTr("Save")
                enabled: editor._presetNameUsable(presetNameField.text.trim())
                onClicked: {
                    var name = presetNameField.text.trim()
                    if (editor._presetNames.indexOf(name) >= 0) {
                        presetReplaceDialog.presetName = name
                        presetReplaceDialog.open()
                    } else {
                        editor._savePreset(name)
                    }
                }
            }
        }
        // Its line is kept while the name is fine, so the items below stay where they are.
        Label {
            objectName: "surveyPresetNameRefused"
            visible: editor._presets
            opacity: presetNameField.text.trim().length > 0 && !editor._presetNameUsable(presetNameField.text.trim()) ? 1 : 0
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: qsTr("A preset name cannot contain '/' or '\\'.")
        }

        Label { objectName: "surveyStatistics"; text: qsTr("Statistics"); font.bold: true }
        GridLayout {
            columns: 2
            Label { text: qsTr("Survey Area") }
            Label { objectName: "surveyAreaSize"; text: missionItem ? editor._area(missionItem.coveredArea) : "" }
            Label { text: qsTr("Photo Count") }
            Label { objectName: "surveyPhotoCount"; text: missionItem ? missionItem.cameraShots : "" }
            Label { text: qsTr("Photo Interval") }
            Label { text: missionItem ? missionItem.timeBetweenShots.toFixed(1) + " " + qsTr("secs") : "" }
        }
    }
    // Asked before a kept preset is written over or deleted.
    Dialog {
        id: presetReplaceDialog
        objectName: "surveyPresetReplaceDialog"
        property string presetName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Replace preset")
        contentWidth: 320
        Label {
            width: presetReplaceDialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("A preset named '%1' is kept already. Replace it with this survey's settings?").arg(presetReplaceDialog.presetName)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "surveyPresetReplaceConfirm"
                text: qsTr("Replace")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "surveyPresetReplaceCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: editor._savePreset(presetName)
    }
    Dialog {
        id: presetDeleteDialog
        objectName: "surveyPresetDeleteDialog"
        property string presetName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete preset")
        contentWidth: 320
        Label {
            width: presetDeleteDialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("Delete the preset '%1'?").arg(presetDeleteDialog.presetName)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "surveyPresetDeleteConfirm"
                text: qsTr("Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "surveyPresetDeleteCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: editor._deletePreset(presetName)
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// Editor of a corridor scan: its centre line (traced on the map or loaded from KML), the
// camera and grid, the corridor's width, turnaround and options, the starting end, the
// camera on its own page and terrain following on a third.
Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 320

    readonly property var _calc: missionItem ? missionItem.cameraCalc : null
    readonly property var _polyline: missionItem ? missionItem.corridorPolyline : null
    readonly property var _vehicle: missionItem ? missionItem.masterController.controllerVehicle : null
    readonly property bool _boat: _vehicle ? _vehicle.boat : false
    readonly property bool _multiRotor: _vehicle ? _vehicle.multiRotor : false
    readonly property bool _payload: _calc ? _calc.isQuillonVireoLidar : false
    readonly property real _minTriggerInterval: _calc ? _calc.minTriggerInterval.rawValue : 0
    readonly property bool _advancedUI: Orvane.corePlugin ? Orvane.corePlugin.showAdvancedUI : false
    // Builds that plan in absolute altitudes offer the choice of relative altitude always.
    readonly property bool _showAbsoluteAltitude: Orvane.corePlugin && Orvane.corePlugin.options
                                                  ? Orvane.corePlugin.options.showMissionAbsoluteAltitude : false

    implicitWidth: availableWidth
    implicitHeight: column.height + 16
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    component FactSliderRow: RowLayout {
        id: sliderRow
        property string title
        property var fact: null
        property real to: 100
        property real step: 1
        // Applied while dragging, or only when the handle is let go.
        property bool live: true
        signal applied()
        Layout.fillWidth: true
        Label { text: sliderRow.title; Layout.preferredWidth: 120 }
        Slider {
            objectName: "corridorSlider_" + sliderRow.title.replace(/ /g, "")
            Layout.fillWidth: true
            from: 0; to: sliderRow.to; stepSize: sliderRow.step
            value: sliderRow.fact ? sliderRow.fact.rawValue : 0
            onMoved: if (sliderRow.live) { sliderRow.fact.rawValue = value; sliderRow.applied() }
            onPressedChanged: if (!pressed && !sliderRow.live) { sliderRow.fact.rawValue = value; sliderRow.applied() }
        }
        Label { text: sliderRow.fact ? sliderRow.fact.valueString + " " + sliderRow.fact.units : "" }
    }

    ColumnLayout {
        id: column
        objectName: "corridorEditorColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        TabBar {
            id: tabs
            objectName: "corridorEditorTabs"
            Layout.fillWidth: true
            currentIndex: 0
            TabButton { objectName: "corridorTabGrid"; icon.source: "/images/PatternGrid.png"; icon.color: "transparent" }
            TabButton { objectName: "corridorTabCamera"; icon.source: "/images/PatternCamera.png"; icon.color: "transparent" }
            TabButton { objectName: "corridorTabTerrain"; icon.source: "/images/PatternTerrain.png"; icon.color: "transparent" }
        }

        StackLayout {
            Layout.fillWidth: true
            currentIndex: tabs.currentIndex

            // ---- the corridor
            ColumnLayout {
                spacing: 6

                Label { text: qsTr("Survey area selector"); font.bold: true }
                // The centre line: traced by clicks on the map, or loaded from a file.
                ColumnLayout {
                    objectName: "corridorPolylineEditor"
                    Layout.fillWidth: true
                    MapShapeTraceControls {
                        shape: editor._polyline
                        namePrefix: "corridor"
                        prompt: qsTr("Click the map to add the corridor's points; press Done Tracing when the line is drawn.")
                        Button {
                            objectName: "corridorLoadKml"
                            text: qsTr("Load KML...")
                            onClicked: lineFileDialog.open()
                        }
                        Button {
                            objectName: "corridorClearLine"
                            text: qsTr("Clear")
                            enabled: editor._polyline ? editor._polyline.count > 0 : false
                            onClicked: editor._polyline.clear()
                        }
                    }
                    KMLOrSHPFileDialog {
                        id: lineFileDialog
                        objectName: "corridorLineFileDialog"
                        title: qsTr("Select Polyline File")
                        onAcceptedForLoad: {
                            editor._polyline.traceMode = false
                            editor._polyline.openKMLFile(file)
                        }
                    }
                }

                RowLayout {
                    visible: !editor._boat
                    Label { text: qsTr("Camera:") }
                    Label {
                        objectName: "corridorCameraName"
                        font.bold: true
                        text: editor._calc ? editor._calc.cameraName.valueString : ""
                    }
                }
                Label {
                    objectName: "corridorIntervalWarning"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: pal.warningText
                    visible: missionItem && missionItem.cameraShots > 0 && editor._minTriggerInterval !== 0
                             && editor._minTriggerInterval > missionItem.timeBetweenShots
                    text: qsTr("WARNING: Photo interval is below minimum interval (%1 secs) supported by camera.").arg(editor._minTriggerInterval.toFixed(1))
                }
                FactSliderRow {
                    objectName: "corridorFlightSpeed"
                    visible: editor._multiRotor
                    title: qsTr("Flight speed")
                    fact: missionItem ? missionItem.speedSection.flightSpeed : null
                    to: missionItem ? Math.max(1, missionItem.maxFlightSpeed) : 20
                    step: 0.1
                    live: false
                    onApplied: missionItem.speedSection.specifyFlightSpeed = true
                }
                Switch {
                    objectName: "corridorSpeedOptimization"
                    visible: editor._multiRotor && !editor._payload
                    text: qsTr("Speed optimization")
                    checked: false
                    onReleased: missionItem.setSpeedAutoAdjustment(checked)
                }
                CameraCalcGrid {
                    objectName: "corridorCameraCalcGrid"
                    Layout.fillWidth: true
                    cameraCalc: editor._calc
                    distanceToSurfaceLabel: qsTr("Altitude")
                    sideDistanceLabel: qsTr("Spacing")
                }

                Button {
                    id: corridorHeader
                    objectName: "corridorSectionHeader"
                    property bool expanded: true
                    flat: true
                    text: (expanded ? "\u25BE " : "\u25B8 ") + qsTr("Corridor")
                    font.bold: true
                    onClicked: expanded = !expanded
                }
                ColumnLayout {
                    objectName: "corridorSection"
                    visible: corridorHeader.expanded
                    Layout.fillWidth: true
                    FactSliderRow {
                        title: qsTr("Width")
                        fact: missionItem ? missionItem.corridorWidth : null
                        to: missionItem ? missionItem.maxCorridorWidth : 500
                    }
                    FactSliderRow {
                        title: qsTr("Turnaround distance")
                        fact: missionItem ? missionItem.turnAroundDistance : null
                        to: 500
                    }
                    CheckBox {
                        objectName: "corridorImagesInTurnarounds"
                        visible: !editor._boat
                        enabled: missionItem ? !(missionItem.hoverAndCaptureAllowed && missionItem.hoverAndCapture.rawValue) : false
                        text: qsTr("Images in turnarounds")
                        checked: missionItem ? missionItem.cameraTriggerInTurnAround.rawValue : false
                        onClicked: missionItem.cameraTriggerInTurnAround.rawValue = checked
                    }
                    CheckBox {
                        objectName: "corridorRelativeAltitude"
                        visible: !editor._boat && missionItem && editor._calc
                                 && (editor._showAbsoluteAltitude
                                     || (!editor._calc.distanceToSurfaceRelative && !missionItem.followTerrain))
                        enabled: editor._calc ? (editor._calc.isManualCamera || (editor._payload && !missionItem.followTerrain)) : false
                        text: qsTr("Relative altitude")
                        checked: editor._calc ? editor._calc.distanceToSurfaceRelative : false
                        onClicked: editor._calc.distanceToSurfaceRelative = !editor._calc.distanceToSurfaceRelative
                    }
                }
                Button {
                    objectName: "corridorRotateEntryPoint"
                    text: qsTr("Rotate Entry Point")
                    onClicked: missionItem.rotateEntryPoint()
                }

                Label { text: qsTr("Statistics"); font.bold: true }
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Photo Count") }
                    Label { objectName: "corridorPhotoCount"; text: missionItem ? missionItem.cameraShots : "" }
                    Label { text: qsTr("Photo Interval") }
                    Label { objectName: "corridorPhotoInterval"; text: missionItem ? missionItem.timeBetweenShots.toFixed(1) + " " + qsTr("secs") : "" }
                }
            }

            // ---- the camera
            ColumnLayout {
                Label {
                    visible: editor._boat
                    text: qsTr("Not allowed for this vehicle configuration.")
                }
                CameraCalcCamera {
                    objectName: "corridorCameraCalcCamera"
                    visible: !editor._boat
                    Layout.fillWidth: true
                    cameraCalc: editor._calc
                    vehicle: editor._vehicle
                }
            }

            // ---- terrain following
            ColumnLayout {
                Label {
                    visible: editor._boat
                    text: qsTr("Not allowed for this vehicle configuration.")
                }
                ColumnLayout {
                    objectName: "corridorTerrainSection"
                    visible: !editor._boat
                    Layout.fillWidth: true
                    CheckBox {
                        objectName: "corridorFollowTerrain"
                        // A VTOL follows terrain only for an operator in the advanced interface.
                        enabled: editor._vehicle ? !editor._vehicle.vtol || editor._advancedUI : true
                        text: qsTr("Vehicle follows terrain")
                        checked: missionItem ? missionItem.followTerrain : false
                        onClicked: missionItem.followTerrain = checked
                    }
                    GridLayout {
                        columns: 2
                        enabled: missionItem ? missionItem.followTerrain : false
                        Label { text: qsTr("Tolerance") }
                        TextField {
                            objectName: "corridorTerrainTolerance"
                            text: missionItem ? missionItem.terrainAdjustTolerance.valueString : ""
                            onEditingFinished: missionItem.terrainAdjustTolerance.value = text
                        }
                        Label { text: qsTr("Max Climb Rate") }
                        TextField {
                            objectName: "corridorTerrainClimb"
                            text: missionItem ? missionItem.terrainAdjustMaxClimbRate.valueString : ""
                            onEditingFinished: missionItem.terrainAdjustMaxClimbRate.value = text
                        }
                        Label { text: qsTr("Max Descent Rate") }
                        TextField {
                            objectName: "corridorTerrainDescent"
                            text: missionItem ? missionItem.terrainAdjustMaxDescentRate.valueString : ""
                            onEditingFinished: missionItem.terrainAdjustMaxDescentRate.value = text
                        }
                    }
                }
            }
        }
    }
}

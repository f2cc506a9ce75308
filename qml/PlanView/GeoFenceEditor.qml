import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Editor of a plan's geofence, given as geoFenceController: one row per polygon and per
// circle, each an area the vehicle must stay in (inclusion) or keep out of; a polygon
// can be edited on the map (its corners dragged) or taken from a KML or SHP file; a
// circle's radius is typed; any shape can be deleted. Below them the breach return
// point, where the vehicle goes when it breaches the fence, and its altitude; and the
// vehicle's own circular fence when it has one.
Rectangle {
    id: editor

    property var geoFenceController: null
    property real availableWidth: 320

    readonly property var _polygons: geoFenceController ? geoFenceController.polygons : null
    readonly property var _circles: geoFenceController ? geoFenceController.circles : null
    readonly property int _polygonCount: _polygons ? _polygons.count : 0
    readonly property int _circleCount: _circles ? _circles.count : 0
    readonly property bool _breachReturnValid: geoFenceController ? geoFenceController.breachReturnPoint.isValid : false
    // The polygon whose KML or SHP file is being chosen.
    property var _polygonForFile: null

    implicitWidth: availableWidth
    implicitHeight: column.height + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    KMLOrSHPFileDialog {
        id: polygonFileDialog
        objectName: "fencePolygonFileDialog"
        onAcceptedForLoad: {
            if (editor._polygonForFile) {
                editor._polygonForFile.openKMLOrSHPFile(file)
            }
            editor._polygonForFile = null
        }
        onRejected: editor._polygonForFile = null
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6

        Label {
            Layout.fillWidth: true
            text: qsTr("Geofence")
            color: pal.text
            font.bold: true
        }
        Label {
            objectName: "fenceHint"
            Layout.fillWidth: true
            visible: editor._polygonCount === 0 && editor._circleCount === 0
            text: qsTr("Add a polygon or a circle with the tool strip. An inclusion fence keeps the vehicle inside, an exclusion fence keeps it out.")
            color: pal.text
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "fenceNotSupported"
            Layout.fillWidth: true
            visible: editor.geoFenceController !== null && !editor.geoFenceController.supported
            text: qsTr("The vehicle does not take a geofence: it stays in the plan file only.")
            color: pal.warningText
            wrapMode: Text.WordWrap
        }

        // ---- polygons
        Repeater {
            model: editor._polygons
            delegate: Rectangle {
                objectName: "fencePolygonRow_" + index
                readonly property var polygon: object
                Layout.fillWidth: true
                implicitHeight: polygonColumn.implicitHeight + 8
                color: "transparent"
                border.color: polygon.interactive ? pal.buttonHighlight : pal.text
                border.width: 1
                radius: 3

                ColumnLayout {
                    id: polygonColumn
                    anchors.fill: parent
                    anchors.margins: 4
                    RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Polygon %1 (%2 points)").arg(index + 1).arg(polygon.count)
                            color: pal.text
                        }
                        CheckBox {
                            objectName: "fencePolygonInclusion_" + index
                            text: qsTr("Inclusion")
                            checked: polygon.inclusion
                            onClicked: editor.geoFenceController.changePolygonInclusion(index, checked)
                        }
                    }
                    RowLayout {
                        Button {
                            objectName: "fencePolygonEdit_" + index
                            text: polygon.interactive ? qsTr("Done") : qsTr("Edit")
                            onClicked: {
                                var editing = !polygon.interactive
                                editor.geoFenceController.clearAllInteractive()
                                polygon.interactive = editing
                            }
                        }
                        Button {
                            objectName: "fencePolygonFile_" + index
                            text: qsTr("Load KML/SHP...")
                            onClicked: {
                                editor._polygonForFile = polygon
                                polygonFileDialog.open()
                            }
                        }
                        Button {
                            objectName: "fencePolygonDelete_" + index
                            text: qsTr("Delete")
                            onClicked: editor.geoFenceController.deletePolygon(index)
                        }
                    }
                }
            }
        }

        // ---- circles
        Repeater {
            model: editor._circles
            delegate: Rectangle {
                objectName: "fenceCircleRow_" + index
                readonly property var circle: object
                Layout.fillWidth: true
                implicitHeight: circleColumn.implicitHeight + 8
                color: "transparent"
                border.color: circle.interactive ? pal.buttonHighlight : pal.text
                border.width: 1
                radius: 3

                ColumnLayout {
                    id: circleColumn
                    anchors.fill: parent
                    anchors.margins: 4
                    RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Circle %1").arg(index + 1)
                            color: pal.text
                        }
                        CheckBox {
                            objectName: "fenceCircleInclusion_" + index
                            text: qsTr("Inclusion")
                            checked: circle.inclusion
                            onClicked: editor.geoFenceController.changeCircleInclusion(index, checked)
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Radius")
                            color: pal.text
                        }
                        FactTextField {
                            objectName: "fenceCircleRadius_" + index
                            Layout.fillWidth: true
                            fact: circle.radius
                        }
                    }
                    RowLayout {
                        Button {
                            objectName: "fenceCircleEdit_" + index
                            text: circle.interactive ? qsTr("Done") : qsTr("Edit")
                            onClicked: {
                                var editing = !circle.interactive
                                editor.geoFenceController.clearAllInteractive()
                                circle.interactive = editing
                            }
                        }
                        Button {
                            objectName: "fenceCircleDelete_" + index
                            text: qsTr("Delete")
                            onClicked: editor.geoFenceController.deleteCircle(index)
                        }
                    }
                }
            }
        }

        // ---- breach return point
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: qsTr("Breach Return Point")
            color: pal.text
            font.bold: true
        }
        Label {
            objectName: "fenceBreachReturnText"
            Layout.fillWidth: true
            text: editor._breachReturnValid
                  ? editor.geoFenceController.breachReturnPoint.latitude.toFixed(7) + ", "
                    + editor.geoFenceController.breachReturnPoint.longitude.toFixed(7)
                  : qsTr("None: choose the breach return tool and click the map.")
            color: pal.text
            wrapMode: Text.WordWrap
        }
        RowLayout {
            visible: editor._breachReturnValid
            Label {
                text: qsTr("Altitude")
                color: pal.text
            }
            FactTextField {
                objectName: "fenceBreachReturnAltitude"
                Layout.fillWidth: true
                fact: editor.geoFenceController ? editor.geoFenceController.breachReturnAltitude : null
            }
            Button {
                objectName: "fenceBreachReturnClear"
                text: qsTr("Remove")
                onClicked: editor.geoFenceController.breachReturnPoint = QtPositioning.coordinate()
            }
        }

        Label {
            objectName: "fenceCircularParameter"
            Layout.fillWidth: true
            visible: editor.geoFenceController !== null && editor.geoFenceController.paramCircularFence > 0
            text: visible ? qsTr("The vehicle also keeps within %1 of home.")
                                   .arg(Orvane.unitsConversion ? Orvane.unitsConversion.horizontalDistanceText(editor.geoFenceController.paramCircularFence)
                                                               : Number(editor.geoFenceController.paramCircularFence).toFixed(0) + " m") : ""
            color: pal.text
            wrapMode: Text.WordWrap
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Drawing a map shape (a polygon's outline, a polyline's points) by clicks on the map.
// Trace puts the shape in trace mode, in which the plan view appends a point to it for
// each click on the map; Done Tracing ends that. A shape that needs a number of points
// to be one (a polygon's three corners) is traced afresh: its old points go when the
// trace starts, and come back when the trace ends with too few for a shape.
//
// Buttons given as children go in the row after the trace button.
ColumnLayout {
    id: controls

    // The OrvMapPolygon or OrvMapPolyline traced.
    property var shape: null
    // Start of the controls' object names ("<prefix>Trace", "<prefix>TracePrompt").
    property string namePrefix: ""
    property string prompt: ""
    // Points the shape needs; 0 when a trace goes on from the points the shape has.
    property int minimumPoints: 0

    default property alias buttons: buttonRow.data

    readonly property bool tracing: shape ? shape.traceMode : false
    // The points the shape had when its trace started afresh.
    property var _before: []

    function startTrace() {
        if (!shape || tracing) {
            return
        }
        if (minimumPoints > 0) {
            _before = shape.path
            shape.clear()
        }
        // A traced polygon is no circle.
        if (shape.circleMode === true) {
            shape.circleMode = false
        }
        shape.traceMode = true
    }

    function finishTrace() {
        if (!shape || !tracing) {
            return
        }
        shape.traceMode = false
        if (minimumPoints > 0 && shape.count < minimumPoints && _before.length >= minimumPoints) {
            shape.beginReset()
            shape.clear()
            shape.appendVertices(_before)
            shape.endReset()
        }
        _before = []
    }

    Layout.fillWidth: true

    Label {
        objectName: controls.namePrefix + "TracePrompt"
        visible: controls.tracing
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: controls.prompt
    }
    RowLayout {
        id: buttonRow
        Button {
            objectName: controls.namePrefix + "Trace"
            text: controls.tracing ? qsTr("Done Tracing") : qsTr("Trace")
            onClicked: controls.tracing ? controls.finishTrace() : controls.startTrace()
        }
    }

    // An editor that goes (its item no longer the selected one) takes an unfinished
    // outline with it: the shape is not left taking clicks nobody sees.
    Component.onDestruction: if (minimumPoints > 0) finishTrace()
}

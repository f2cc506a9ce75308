import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// An arrow on the map at a point, turned to a bearing (degrees from north).
MapQuickItem {
    id: indicator

    property real bearing: 0
    property color color: "orange"
    property bool clickable: false
    property real size: 18
    // The map's own bearing, so that the arrow keeps its bearing when the map turns.
    property real mapBearing: 0

    signal clicked()

    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2
    z: 25

    sourceItem: Item {
        width: indicator.size
        height: indicator.size
        Canvas {
            anchors.fill: parent
            rotation: indicator.bearing - indicator.mapBearing
            property color fill: indicator.color
            onFillChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                ctx.moveTo(width / 2, 1)
                ctx.lineTo(width - 2, height - 2)
                ctx.lineTo(width / 2, height * 0.65)
                ctx.lineTo(2, height - 2)
                ctx.closePath()
                ctx.fillStyle = fill
                ctx.strokeStyle = "black"
                ctx.lineWidth = 1
                ctx.fill()
                ctx.stroke()
            }
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            enabled: indicator.clickable
            visible: enabled
            onClicked: indicator.clicked()
        }
    }
}

import QtQuick 2.15
import QtLocation 5.15

// A mission item's marker on a map: a round badge with the item's number (or a short
// name, the badge then widens) standing on the item's coordinate, with an optional
// caption beside it. A click on the badge reports itself. Where the marker may be moved,
// dragging the badge reports each coordinate its centre is dragged to; the owner moves
// its item there and the marker follows the item's coordinate.
MapQuickItem {
    id: marker

    property string label
    property string caption
    // The item the user works on: drawn highlighted.
    property bool current: false
    property bool draggable: false
    // Clicks pass to what lies under the marker (the map's own click area).
    property bool clickThrough: false
    // The map the marker stands on; by default the one it was added to.
    property Item map: parent
    readonly property bool dragging: mouse.dragging

    signal clicked()
    signal dragged(var coordinate)

    anchorPoint.x: badge.width / 2
    anchorPoint.y: badge.height / 2

    sourceItem: Item {
        width: badge.width + (captionText.visible ? captionText.implicitWidth + 4 : 0)
        height: badge.height

        Rectangle {
            id: badge
            objectName: "badge"
            width: Math.max(22, labelText.implicitWidth + 10)
            height: 22
            radius: 11
            color: marker.current ? "#f9a825" : "#37474f"
            border.color: "white"
            border.width: 2
            Text {
                id: labelText
                anchors.centerIn: parent
                text: marker.label
                color: "white"
                font.bold: true
                font.pixelSize: 11
            }
        }

        Text {
            id: captionText
            visible: marker.caption !== ""
            x: badge.width + 4
            anchors.verticalCenter: badge.verticalCenter
            text: marker.caption
            color: "white"
            style: Text.Outline
            styleColor: "black"
            font.bold: true
            font.pixelSize: 11
        }

        MouseArea {
            id: mouse
            anchors.fill: badge
            enabled: !marker.clickThrough
            // The map must not take a drag of the marker for a pan.
            preventStealing: marker.draggable
            cursorShape: marker.draggable ? Qt.SizeAllCursor : Qt.ArrowCursor

            property bool dragging: false
            // A press that became a drag is no click.
            property bool _dragged: false
            property point _pressedAt
            // Where in the badge it was taken, from its centre: the centre keeps that offset
            // to the pointer while it moves.
            property point _grabOffset

            onPressed: {
                dragging = false
                _dragged = false
                _pressedAt = Qt.point(mouse.x, mouse.y)
                _grabOffset = Qt.point(mouse.x - badge.width / 2, mouse.y - badge.height / 2)
            }
            onPositionChanged: {
                if (!marker.draggable || !marker.map) {
                    return
                }
                if (!dragging) {
                    var moved = Math.abs(mouse.x - _pressedAt.x) + Math.abs(mouse.y - _pressedAt.y)
                    if (moved < Qt.styleHints.startDragDistance) {
                        return
                    }
                    dragging = true
                    _dragged = true
                }
                var centre = badge.mapToItem(marker.map, mouse.x - _grabOffset.x, mouse.y - _grabOffset.y)
                var coordinate = marker.map.toCoordinate(centre, false)
                if (coordinate.isValid) {
                    marker.dragged(coordinate)
                }
            }
            onReleased: dragging = false
            onCanceled: dragging = false
            onClicked: {
                if (!_dragged) {
                    marker.clicked()
                }
            }
        }
    }
}

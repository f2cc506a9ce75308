import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0

// The MGRS grid over a map: zone boundaries, 100 km squares and a finer grid, each
// line drawn twice (a wide dark stroke under a narrow light one), with labels added
// in small batches so that a redraw never stalls the view.
Item {
    id: root
    objectName: "mgrsGrid"

    property var map: null
    readonly property int lineCount: _lines.length / 2
    readonly property int labelCount: _labels.length

    property var _lines: []
    property var _labels: []
    property var _pendingLabels: []

    MapGrid {
        id: grid
        onValuesChanged: root._rebuild()
    }

    function update(force) {
        if (!map || !visible || map.width <= 0 || map.height <= 0) {
            return
        }
        grid.geometryChanged(map.zoomLevel,
                             map.toCoordinate(Qt.point(0, 0), false),
                             map.toCoordinate(Qt.point(map.width, map.height), false),
                             force === true)
    }

    onVisibleChanged: {
        if (visible) {
            update(true)
        } else {
            _clear()
        }
    }
    onMapChanged: update(true)

    Connections {
        target: root.map
        function onZoomLevelChanged() { root.update(false) }
        function onCenterChanged() { root.update(false) }
        function onWidthChanged() { root.update(false) }
        function onHeightChanged() { root.update(false) }
    }

    Component {
        id: lineComponent
        MapPolyline { }
    }

    Component {
        id: labelComponent
        MapQuickItem {
            property alias text: labelText.text
            property alias textColor: labelText.color
            property alias backgroundColor: labelBackground.color
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            sourceItem: Rectangle {
                id: labelBackground
                width: labelText.implicitWidth + 6
                height: labelText.implicitHeight + 2
                radius: 2
                Text {
                    id: labelText
                    anchors.centerIn: parent
                    font.pixelSize: 11
                }
            }
        }
    }

    function _clear() {
        labelTimer.stop()
        _pendingLabels = []
        var all = _lines.concat(_labels)
        for (var i = 0; i < all.length; i++) {
            if (map) {
                map.removeMapItem(all[i])
            }
            all[i].destroy()
        }
        _lines = []
        _labels = []
    }

    function _rebuild() {
        _clear()
        var values = grid.values
        if (!map || !values || !values.lines) {
            return
        }
        var lines = []
        for (var i = 0; i < values.lines.length; i++) {
            var line = values.lines[i]
            var path = []
            for (var p = 0; p < line.points.length; p++) {
                path.push(QtPositioning.coordinate(line.points[p].lat, line.points[p].lng))
            }
            var under = lineComponent.createObject(map, { "path": path, "line.color": line.color1, "line.width": line.width1, "z": 20 })
            var over = lineComponent.createObject(map, { "path": path, "line.color": line.color2, "line.width": line.width2, "z": 21 })
            map.addMapItem(under)
            map.addMapItem(over)
            lines.push(under)
            lines.push(over)
        }
        _lines = lines
        _pendingLabels = values.labels ? values.labels.slice() : []
        if (_pendingLabels.length > 0) {
            labelTimer.start()
        }
    }

    Timer {
        id: labelTimer
        interval: 50
        repeat: true
        onTriggered: {
            var labels = root._labels
            var count = Math.min(40, root._pendingLabels.length)
            for (var i = 0; i < count; i++) {
                var label = root._pendingLabels.shift()
                var item = labelComponent.createObject(root.map, {
                    "coordinate": QtPositioning.coordinate(label.lat, label.lng),
                    "text": label.text,
                    "textColor": label.foregroundColor,
                    "backgroundColor": label.backgroundColor,
                    "z": 22
                })
                root.map.addMapItem(item)
                labels.push(item)
            }
            root._labels = labels
            if (root._pendingLabels.length === 0) {
                stop()
            }
        }
    }

    Component.onDestruction: _clear()
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The scale of a map: a bar of a round length (1, 2 or 5 times a power of ten) in the
// user's horizontal distance unit, no longer than `maxBarWidth`, measured on the map
// where the bar stands. It follows the map's zoom, centre and size; without a
// measurable map (no size yet, or the bar off the earth) it hides.
Item {
    id: scale
    objectName: "mapScale"

    property var map: null
    property real maxBarWidth: 140

    // What the bar shows, for readers and tests: its length on the ground in metres and
    // on the screen in pixels.
    readonly property real barMeters: _barMeters
    readonly property real barWidth: _barWidth
    readonly property string text: _text

    property real _barMeters: 0
    property real _barWidth: 0
    property string _text: ""

    readonly property var _units: Orvane.unitsConversion ? Orvane.unitsConversion : null

    visible: _barWidth > 0
    implicitWidth: Math.max(_barWidth, label.implicitWidth)
    implicitHeight: label.implicitHeight + 12

    OrvPalette { id: pal }

    // A round value of at most `value`: 1, 2 or 5 times a power of ten.
    function _roundDown(value) {
        var power = Math.pow(10, Math.floor(Math.log(value) / Math.LN10))
        var first = value / power
        return (first >= 5 ? 5 : (first >= 2 ? 2 : 1)) * power
    }

    function update() {
        if (!map || map.width <= 0 || maxBarWidth <= 0) {
            _barWidth = 0
            return
        }
        // Measured across the map's middle at the bar's height: the map's scale changes
        // with the latitude only, and the bar's own place follows its width.
        var y = scale.mapToItem(map, 0, height / 2).y
        var x = (map.width - maxBarWidth) / 2
        var left = map.toCoordinate(Qt.point(x, y), false)
        var right = map.toCoordinate(Qt.point(x + maxBarWidth, y), false)
        if (!left.isValid || !right.isValid) {
            _barWidth = 0
            return
        }
        var maxMeters = left.distanceTo(right)
        if (!(maxMeters > 0)) {
            _barWidth = 0
            return
        }
        // The user's unit, and its larger one above 1000 m or 5280 ft.
        var unitsPerMeter = _units ? Number(_units.metersToAppSettingsHorizontalDistanceUnits(1)) : 1
        var unit = _units ? _units.appSettingsHorizontalDistanceUnitsString : "m"
        var perLarge = unit === "ft" ? 5280 : 1000
        var largeUnit = unit === "ft" ? "mi" : "km"
        var maxValue = maxMeters * unitsPerMeter
        var large = maxValue >= perLarge
        var value = _roundDown(large ? maxValue / perLarge : maxValue)
        var meters = (large ? value * perLarge : value) / unitsPerMeter
        _barMeters = meters
        _barWidth = maxBarWidth * meters / maxMeters
        _text = value + " " + (large ? largeUnit : unit)
    }

    // A new unit shows at once.
    Connections {
        target: Orvane.settingsManager && Orvane.settingsManager.unitsSettings
                ? Orvane.settingsManager.unitsSettings.horizontalDistanceUnits : null
        ignoreUnknownSignals: true
        function onRawValueChanged() { scale.update() }
    }
    Connections {
        target: scale.map
        ignoreUnknownSignals: true
        function onZoomLevelChanged() { scale.update() }
        function onCenterChanged() { scale.update() }
        function onWidthChanged() { scale.update() }
        function onHeightChanged() { scale.update() }
    }
    onMapChanged: update()
    onMaxBarWidthChanged: update()
    onYChanged: update()
    Component.onCompleted: update()

    Label {
        id: label
        objectName: "mapScaleText"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.bottom: bar.top
        anchors.bottomMargin: 8
        text: scale._text
        color: "white"
        style: Text.Outline
        styleColor: "black"
    }

    // The bar, with end ticks, in white edged with black so it reads on any tiles.
    Rectangle {
        id: bar
        objectName: "mapScaleBar"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: scale._barWidth
        height: 4
        color: "white"
        border.color: "black"
        border.width: 1
    }
    Rectangle {
        anchors.left: bar.left
        anchors.bottom: bar.bottom
        width: 3
        height: 10
        color: "white"
        border.color: "black"
        border.width: 1
    }
    Rectangle {
        anchors.right: bar.right
        anchors.bottom: bar.bottom
        width: 3
        height: 10
        color: "white"
        border.color: "black"
        border.width: 1
    }
}

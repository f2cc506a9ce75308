import QtQuick 2.15

import Orvane 1.0
import Orvane.Vehicle 1.0

// The obstacles around the vehicle as rings of coloured sectors over the video: twelve
// sectors (four ahead, four behind, two on either side), each with an outer, middle
// and inner ring that fill from the outside in as an obstacle comes closer. Shown while
// the avoidance sensors are healthy and the video is the main view.
Canvas {
    id: overlay
    objectName: "obstacleDistanceOverlay"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    property bool mainIsMap: Orvane.corePlugin ? Orvane.corePlugin.mainIsMap : false
    readonly property var avoidance: vehicle ? vehicle.objectAvoidance : null
    readonly property var rings: avoidance ? avoidance.colorDistances : []
    readonly property bool shown: avoidance !== null && rings.length > 0
                                  && avoidance.statusColor === VehicleObjectAvoidance.OA_COLOR_GREEN && !mainIsMap

    // Sector spans in degrees clockwise from ahead, in the order of the ring list: the
    // front, the rear, then the right and the left side.
    readonly property var sectors: [
        [300, 330], [330, 360], [0, 30], [30, 60],
        [120, 150], [150, 180], [180, 210], [210, 240],
        [60, 90], [90, 120],
        [240, 270], [270, 300]
    ]
    readonly property var ringColors: [
        "transparent",
        Qt.rgba(215 / 255, 41 / 255, 41 / 255, 0.75),
        Qt.rgba(215 / 255, 176 / 255, 41 / 255, 0.75),
        Qt.rgba(41 / 255, 215 / 255, 169 / 255, 0.75)
    ]

    visible: shown
    anchors.fill: parent

    onRingsChanged: requestPaint()
    // Drawn afresh when it comes into view: the rings may have changed while it was hidden.
    onShownChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        if (!shown) {
            return
        }
        // Laid out for a 1280 x 720 frame and scaled to the view.
        var scale = Math.min(width / 1280, height / 720)
        var cx = width / 2
        var cy = height / 2
        var outer = 300 * scale
        var band = 34 * scale
        var gap = 6 * scale
        for (var s = 0; s < sectors.length; s++) {
            var side = s >= 8
            var from = (sectors[s][0] - 90 + 1.5) * Math.PI / 180
            var to = (sectors[s][1] - 90 - 1.5) * Math.PI / 180
            for (var r = 0; r < 3; r++) {
                if (side && r > 0) {
                    break
                }
                var value = rings[s * 3 + r]
                if (!value) {
                    continue
                }
                var radius = outer - r * (band + gap) - band / 2
                ctx.beginPath()
                ctx.lineWidth = band
                ctx.strokeStyle = ringColors[value]
                ctx.arc(cx, cy, radius, from, to, false)
                ctx.stroke()
            }
        }
    }
}

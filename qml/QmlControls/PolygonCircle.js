.pragma library

// A map polygon drawn as a circle: its corners replaced by points of a circle of that
// radius in metres around that centre, one every ten degrees clockwise from north, and
// the polygon put in circle mode with that radius. Nothing changes for a centre that is
// not valid or a radius that is not above 0.
var corners = 36

function make(polygon, center, radius) {
    if (!polygon || !center || !center.isValid || !(radius > 0) || !isFinite(radius)) {
        return false
    }
    var points = []
    for (var i = 0; i < corners; i++) {
        points.push(center.atDistanceAndAzimuth(radius, i * 360 / corners))
    }
    polygon.beginReset()
    polygon.clear()
    polygon.appendVertices(points)
    polygon.endReset()
    polygon.circleRadius = radius
    polygon.circleMode = true
    return true
}

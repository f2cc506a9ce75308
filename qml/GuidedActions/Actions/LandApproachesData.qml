import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import GuidedActions 1.0

// The land approaches around home: one triangle per sector, the selected ones filled.
// Shown while the vehicle shows them or a return is being set up; while a return is
// being set up a button on the ring starts editing them.
GeoActionData {
    id: view
    objectName: "landApproachesData"
    labelVisible: false
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.landApproaches : null

    readonly property var _controller: guidedActions ? guidedActions.controller : null
    readonly property bool _rtlHeld: _controller !== null && _controller.action !== null && _controller.action.id === GuidedAction.Rtl
    readonly property bool _hiddenByEditing: _controller !== null && (_controller.landApproaches !== null || _controller.vtolTakeoff !== null)

    // What is drawn: the record's, or the editing view's.
    property var centre: coordinate
    property int numSectors: adapter && adapter.numSectors !== undefined ? adapter.numSectors : 8
    property real sectorsAzimuth: adapter && typeof adapter.azimuth === "number" ? adapter.azimuth : 0
    property real sectorsRadius: adapter && typeof adapter.radius === "number" ? adapter.radius : 0
    property var selectedSectors: adapter && adapter.selectedSectors ? adapter.selectedSectors : []
    // The ring's area opacity. A selected sector is a light wash over the map (0.15 of the
    // area opacity) unless it collides with the terrain, which shows at the full area opacity.
    property real baseOpacity: 0.8
    // The colour of a selected sector and whether it collides; the editing view takes both
    // from the terrain check.
    property var selectedColor: function(index) { return view.color }
    property var sectorColliding: function(index) { return false }
    property bool shown: adapter !== null && (adapter.visible || _rtlHeld) && !_hiddenByEditing

    readonly property bool _drawn: shown && centre && centre.isValid && sectorsRadius > 0 && numSectors > 0

    function sectorFill(i) {
        var c = selectedColor(i)
        return Qt.rgba(c.r, c.g, c.b, sectorColliding(i) ? 1.0 : 0.15)
    }

    function sectorPath(i) {
        var step = 360 / numSectors
        return [centre,
                centre.atDistanceAndAzimuth(sectorsRadius, sectorsAzimuth + i * step),
                centre.atDistanceAndAzimuth(sectorsRadius, sectorsAzimuth + (i + 1) * step)]
    }

    MapItemView {
        objectName: "landApproachSectors"
        model: view._drawn ? view.numSectors : 0
        delegate: MapPolygon {
            objectName: "landApproachSector_" + index
            readonly property bool selected: index < view.selectedSectors.length && view.selectedSectors[index] === true
            path: view.sectorPath(index)
            color: selected ? view.sectorFill(index) : "#808080"
            opacity: view.baseOpacity
            border.color: "black"
            border.width: 1
            z: 18
        }
    }

    MapQuickItem {
        objectName: "landApproachesEditButton"
        visible: !view.editing && view._rtlHeld && view.mapIsMainView && view.adapter !== null
                 && view.adapter.editButtonCoordinate !== undefined && view.adapter.editButtonCoordinate.isValid
        coordinate: visible ? view.adapter.editButtonCoordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 27
        sourceItem: Rectangle {
            width: 28
            height: 28
            radius: 14
            color: view.color
            border.color: "black"
            Image {
                objectName: "landApproachesEditButtonImage"
                anchors.centerIn: parent
                width: 18
                height: 18
                sourceSize.width: width
                sourceSize.height: height
                source: "/images/edit-icon.svg"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.guidedActions.initializeCascade(Cascade.ModifyLandApproachesAndRtl)
            }
        }
    }
}

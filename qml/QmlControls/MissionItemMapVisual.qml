import QtQuick 2.15

// The base of a plan item's map visual: it puts the map items it lists on the map it is
// given, moves them when it is given another map, and takes them off when it goes.
Item {
    id: visual

    // The map the items are put on, and the plan item they show.
    property Item map: null
    property var missionItem: null
    // The visual's map items (markers, lines), children of the visual.
    property var mapItems: []
    // A tool of the map's host is chosen: a click on a marker is a click on the map
    // there, for the tool (a take-off put at the planned home, say).
    property bool toolActive: false
    // The item waits for a click on the map to be placed (its landing point, its launch
    // point): the visual takes the map's clicks meanwhile.
    property bool placing: false

    // A marker was clicked: the host makes this item the selected one.
    signal clicked(int sequenceNumber)
    // A handle of one of the item's shapes (polygon corner, polyline point) was clicked:
    // the host offers what can be done with that vertex.
    signal vertexClicked(var shape, int vertex)

    readonly property bool hasItem: missionItem !== null && missionItem !== undefined
    // The plan is being edited (not flown) and this item is the selected one: its
    // points may be moved.
    readonly property bool editable: hasItem && missionItem.isCurrentItem && !missionItem.flyView

    property Item _onMap: null
    function _place() {
        if (_onMap === map) {
            return
        }
        _remove()
        _onMap = map
        if (map) {
            for (var i = 0; i < mapItems.length; i++) {
                map.addMapItem(mapItems[i])
            }
        }
    }
    function _remove() {
        if (_onMap) {
            for (var i = 0; i < mapItems.length; i++) {
                _onMap.removeMapItem(mapItems[i])
            }
        }
        _onMap = null
    }
    onMapChanged: _place()
    Component.onCompleted: _place()
    Component.onDestruction: _remove()
}

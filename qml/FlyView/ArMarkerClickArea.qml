import QtQuick 2.15

// While a marker affiliation is chosen for placing, a click on the map places an AR
// marker there.
MouseArea {
    objectName: "arMarkerPlaceArea"
    property var map: null
    readonly property var controller: typeof arMarkerController !== "undefined" ? arMarkerController : null

    anchors.fill: parent
    enabled: controller !== null && controller.affiliationType !== 0 && map !== null
    visible: enabled
    cursorShape: Qt.CrossCursor
    z: 21
    onClicked: controller.addArMarkerMap(map.toCoordinate(Qt.point(mouse.x, mouse.y)))
}

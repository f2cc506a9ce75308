import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15
import Orvane 1.0

// The AR markers placed at this station on the fly-view map: each marker's symbol at its
// position with its name under it; selected markers are ringed. Markers from the
// tactical network are not drawn again here: their entities have their own map icons,
// which also show when they go stale. Those of a large list are drawn in part: the
// markers inside the map's region, up to the model's bound, the selected ones first.
MapItemView {
    id: view
    objectName: "arMarkerMapItems"
    // The map the markers are drawn on.
    property var map: null
    readonly property var controller: typeof arMarkerController !== "undefined" ? arMarkerController : null
    model: ArMarkerMapModel {
        objectName: "arMarkerMapModel"
        markers: view.controller ? view.controller.model : null
        region: view.map ? view.map.visibleRegion : QtPositioning.shape()
    }

    delegate: MapQuickItem {
        objectName: "arMarkerMapItem_" + index
        coordinate: position
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: symbol.height / 2
        z: 16
        sourceItem: Column {
            spacing: 2
            Rectangle {
                id: symbol
                anchors.horizontalCenter: parent.horizontalCenter
                width: 30
                height: 30
                radius: 15
                color: icon === "" ? "#c0ffffff" : "transparent"
                border.color: selected ? "#ffd600" : "transparent"
                border.width: 2
                Image {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    source: icon === "" ? "" : "qrc:" + icon
                    fillMode: Image.PreserveAspectFit
                }
            }
            Label {
                objectName: "arMarkerMapName"
                anchors.horizontalCenter: parent.horizontalCenter
                text: name
                color: "white"
                font.pixelSize: 11
                background: Rectangle { color: "#b0000000"; radius: 2 }
                padding: 2
            }
        }
    }
}

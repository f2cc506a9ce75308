import QtQuick 2.15
import QtGraphicalEffects 1.15

// The pin of an asset, in the asset's colour.
Item {
    property color color: "red"

    implicitWidth: 32
    implicitHeight: 32

    Image {
        id: shape
        anchors.fill: parent
        source: "/images/map-pin-solid.svg"
        sourceSize: Qt.size(width, height)
        visible: false
    }
    ColorOverlay {
        anchors.fill: parent
        source: shape
        color: parent.color
    }
}

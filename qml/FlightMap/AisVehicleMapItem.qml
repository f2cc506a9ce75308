import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

// One AIS vessel on the map: the ship icon turned to its heading, half transparent
// while its last report is over two minutes old, its call sign (or MMSI) below; a
// click shows the vessel's details.
MapQuickItem {
    id: root

    // The vessel shown (an AISVehicle); nothing is shown without one.
    property var aisVehicle: null
    property real size: _metrics.height

    readonly property string labelText: aisVehicle
                                        ? (aisVehicle.callsign !== "" ? aisVehicle.callsign : String(aisVehicle.mmsi))
                                        : ""

    coordinate: aisVehicle ? aisVehicle.location : QtPositioning.coordinate()
    visible: coordinate.isValid
    opacity: aisVehicle && aisVehicle.tslc > 120 ? 0.5 : 1.0
    anchorPoint.x: icon.width / 2
    anchorPoint.y: icon.height / 2

    FontMetrics { id: _metrics }

    function openPopup() { popup.open() }

    sourceItem: Item {
        width: icon.width
        height: icon.height

        Image {
            id: icon
            objectName: "aisIcon"
            source: "/images/ais-ship.svg"
            width: root.size
            height: root.size
            sourceSize.width: root.size
            sourceSize.height: root.size
            fillMode: Image.PreserveAspectFit
            transformOrigin: Item.Center
            rotation: root.aisVehicle && !isNaN(root.aisVehicle.heading) ? root.aisVehicle.heading : 0

            MouseArea {
                anchors.fill: parent
                onClicked: popup.open()
            }
        }

        Text {
            objectName: "aisLabel"
            anchors.top: icon.bottom
            anchors.horizontalCenter: icon.horizontalCenter
            visible: text !== ""
            text: root.labelText
            color: "black"
            style: Text.Normal
            font.pointSize: Qt.application.font.pointSize * 0.75 * 1.2
        }

        Popup {
            id: popup
            objectName: "aisPopup"
            x: (icon.width - width) / 2
            y: icon.height + _metrics.height / 2
            margins: _metrics.height
            padding: 0
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            focus: true
            background: Item {}
            contentWidth: info.width
            contentHeight: info.height

            AisInfoPopup {
                id: info
                aisVehicle: root.aisVehicle
            }
        }
    }
}

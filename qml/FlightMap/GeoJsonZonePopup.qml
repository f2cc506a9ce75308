import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The restriction zones under a click on the map: each zone's name and type code,
// opening on a click to the zone's limits, level, reason and authority. Closing
// forgets the zones it listed.
Popup {
    id: popup
    objectName: "geoJsonZonePopup"

    FontMetrics { id: metrics }

    width: metrics.height * 20
    height: metrics.height * 14
    padding: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    property var zones: []

    // Adds a zone's map object once.
    function addZone(display) {
        if (zones.indexOf(display) < 0) {
            const list = zones.slice()
            list.push(display)
            zones = list
        }
    }

    function openAt(x, y) {
        popup.x = Math.max(0, Math.min(x, parent ? parent.width - width : x))
        popup.y = Math.max(0, Math.min(y, parent ? parent.height - height : y))
        open()
    }

    onClosed: zones = []

    background: Rectangle {
        color: "#e0202020"
        border.color: "#808080"
        radius: 4
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "geoJsonZonePopupTitle"
                Layout.fillWidth: true
                text: qsTr("Restricted Zone(s)")
                font.bold: true
                color: "white"
            }
            ToolButton {
                objectName: "geoJsonZonePopupClose"
                text: "\u2715"
                onClicked: popup.close()
            }
        }

        ListView {
            objectName: "geoJsonZoneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: popup.zones
            delegate: Column {
                id: entry
                objectName: "geoJsonZoneEntry_" + index
                width: ListView.view.width
                property bool expanded: false

                Label {
                    objectName: "geoJsonZoneHeading"
                    width: parent.width
                    text: qsTr("%1 : %2").arg(modelData.name).arg(modelData.typeCode)
                    font.bold: true
                    color: "white"
                    elide: Text.ElideRight
                    MouseArea {
                        anchors.fill: parent
                        onClicked: entry.expanded = !entry.expanded
                    }
                }
                Label {
                    objectName: "geoJsonZoneDetails"
                    visible: entry.expanded
                    width: parent.width
                    text: modelData.detailString
                    color: "white"
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}

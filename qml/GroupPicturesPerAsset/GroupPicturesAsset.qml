import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// One row of the assets list: its pin and its name, on blue while it is the selected
// asset. A click on the row selects it.
Rectangle {
    id: row

    property var asset: null

    signal clicked()

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 8
    radius: 3
    color: asset && asset.selected ? "#1e5bb8" : "transparent"

    OrvPalette { id: pal }

    RowLayout {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 6
        spacing: 6
        AssetPin {
            color: "red"
            implicitWidth: 20
            implicitHeight: 20
        }
        Label {
            text: row.asset ? row.asset.name : ""
            font.bold: true
            color: row.asset && row.asset.selected ? "white" : pal.text
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// One advisory of the airspace panel: its type as a title in the advisory's colour,
// and its text below.
Rectangle {
    id: regulation

    property color  contentColor: "#ffffff"
    property string regulationTitle: ""
    property string regulationText: ""

    implicitWidth: 240
    implicitHeight: content.implicitHeight + 8
    color: "transparent"
    border.color: contentColor
    radius: 3

    OrvPalette { id: pal }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 6
        spacing: 2

        Label {
            objectName: "regulationTitle"
            width: parent.width
            text: regulation.regulationTitle
            color: regulation.contentColor
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            objectName: "regulationText"
            width: parent.width
            text: regulation.regulationText
            color: pal.text
            wrapMode: Text.WordWrap
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Shows one menu page; a page the program does not carry shows a short notice instead.
Item {
    id: area

    property alias source: loader.source
    property string title: ""
    readonly property alias item: loader.item
    readonly property bool missing: loader.status === Loader.Error

    OrvPalette { id: pal }

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: 8
    }

    Label {
        objectName: "menuPageNotAvailable"
        anchors.centerIn: parent
        visible: area.missing
        color: pal.text
        text: qsTr("%1 is not available").arg(area.title)
    }
}

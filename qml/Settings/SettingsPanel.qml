import QtQuick 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Shaded block that holds a column of controls.
Rectangle {
    default property alias content: inner.data
    property alias spacing: inner.spacing

    Layout.fillWidth: true
    implicitHeight: inner.implicitHeight + 20
    implicitWidth: inner.implicitWidth + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    ColumnLayout {
        id: inner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6
    }
}

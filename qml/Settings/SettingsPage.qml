import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Frame of a settings page: themed background, a heading and a scrolling
// column that the page fills.
Rectangle {
    id: page

    property string title: ""
    property real   contentMaxWidth: 900
    default property alias content: column.data
    readonly property alias contentColumn: column

    color: pal.window
    implicitWidth: 700
    implicitHeight: 500

    OrvPalette { id: pal }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 12, page.contentMaxWidth)
            spacing: 10

            Label {
                visible: page.title !== ""
                text: page.title
                font.pointSize: Qt.application.font.pointSize * 1.5
                font.bold: true
                color: pal.text
            }
        }
    }
}

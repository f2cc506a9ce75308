import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A menu list beside the page of its chosen row.
RowLayout {
    id: page

    property var    model: null
    property int    currentRow: -1
    property string currentContent: ""
    property string currentTitle: ""
    property string hint: ""
    /// An entry of the page's own below the rows of the model (a MenuRow).
    property Component footer: null
    readonly property real listWidth: list.width

    function openRow(row, content, title) {
        currentRow = row
        currentTitle = title
        currentContent = content
    }

    spacing: 8

    OrvPalette { id: pal }

    ListView {
        id: list
        objectName: "menuList"
        Layout.preferredWidth: 320
        Layout.fillHeight: true
        clip: true
        model: page.model
        footer: page.footer
        delegate: MenuRow {
            width: list.width
            rowTitle: model.title
            rowDescription: model.description
            rowIcon: model.icon
            rowStatus: model.status
            rowClickable: model.clickable
            selected: page.currentRow === index
            onClicked: page.openRow(index, model.content, model.title)
        }
    }

    Rectangle {
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        color: pal.windowShade
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        Label {
            anchors.centerIn: parent
            visible: page.currentContent === "" && page.hint !== ""
            text: page.hint
            color: pal.text
        }

        MenuPageLoader {
            objectName: "menuSubPage"
            anchors.fill: parent
            source: page.currentContent
            title: page.currentTitle
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import "qrc:/qml/Orvane/Controls"
import Orvane.Palette 1.0

// Instrument page "Values": the active vehicle's values in the value-page grid, each
// cell its label above its value. Unlocked, a cell opens its editor when clicked and
// the grid offers to add and remove rows and columns.
Rectangle {
    id: page
    objectName: "valuePage"

    property bool settingsUnlocked: false

    color: pal.window
    implicitWidth: 360
    implicitHeight: _layout.implicitHeight + 16

    OrvPalette { id: pal }

    ColumnLayout {
        id: _layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Values")
                color: pal.text
                font.bold: true
            }
            Button {
                objectName: "valuePageLock"
                Layout.alignment: Qt.AlignRight
                text: page.settingsUnlocked ? qsTr("Lock") : qsTr("Edit")
                onClicked: page.settingsUnlocked = !page.settingsUnlocked
            }
        }

        VerticalFactValueGrid {
            id: grid
            objectName: "valuePageGrid"
            Layout.fillWidth: true
            defaultSettingsGroup: valuePageDefaultSettingsGroup
            userSettingsGroup: valuePageUserSettingsGroup
            settingsUnlocked: page.settingsUnlocked
            onCellClicked: {
                editor.instrumentValueData = instrumentValueData
                editor.open()
            }
        }
    }

    InstrumentValueEditDialog {
        id: editor
    }
}

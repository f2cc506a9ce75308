import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The radio settings of a paired vehicle, one block per radio.
ColumnLayout {
    id: editor
    objectName: "connectionManagerVehicleEditor"

    property string vehicleName: ""
    property var model: []
    signal accept()

    spacing: 8

    OrvPalette { id: pal }

    Label {
        text: editor.vehicleName
        font.bold: true
        font.pointSize: Qt.application.font.pointSize * 1.2
        color: pal.text
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 12
            Repeater {
                model: editor.model
                ConnectionManagerVehicleSettings {
                    Layout.fillWidth: true
                    instance: modelData
                }
            }
        }
    }
    Button {
        objectName: "vehicleEditorAcceptButton"
        Layout.alignment: Qt.AlignRight
        text: "\u2713 " + qsTr("Accept")
        highlighted: true
        onClicked: editor.accept()
    }
}

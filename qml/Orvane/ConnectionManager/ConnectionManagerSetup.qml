import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The pairing key and this station's radios with their pairing settings.
ColumnLayout {
    id: page
    objectName: "connectionManagerSetup"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property var radios: connectionManager ? connectionManager.pairingInstancesMerged : []
    signal next()

    spacing: 8

    OrvPalette { id: pal }

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: qsTr("Encryption key:")
            color: pal.text
        }
        TextField {
            objectName: "encryptionKeyField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            text: page.connectionManager ? page.connectionManager.pairingKey : ""
            onEditingFinished: if (page.connectionManager) page.connectionManager.pairingKey = text
        }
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
                model: page.radios
                ConnectionManagerRadio {
                    Layout.fillWidth: true
                    instance: modelData.instance
                    status: modelData.status
                }
            }
        }
    }

    Button {
        id: nextButton
        objectName: "setupNextButton"
        Layout.alignment: Qt.AlignRight
        text: qsTr("Next")
        highlighted: true
        enabled: page.radios.length > 0
        onClicked: {
            // A field being edited gives up the focus and commits its value first.
            nextButton.forceActiveFocus()
            page.next()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The radio types to pair through: the common ones, or all on request.
ColumnLayout {
    id: page
    objectName: "connectionManagerSelector"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    signal radioSelected(string type)

    spacing: 8

    Flow {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 8
        Repeater {
            model: page.connectionManager ? page.connectionManager.availableDrivers : []
            Button {
                objectName: "radioType_" + modelData
                text: "\u25B2 " + qsTr(modelData)
                onClicked: page.radioSelected(modelData)
            }
        }
    }
    Button {
        objectName: "moreRadiosButton"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        text: page.connectionManager && page.connectionManager.showAllRadios ? qsTr("Fewer Radios...") : qsTr("More Radios...")
        onClicked: if (page.connectionManager) page.connectionManager.showAllRadios = !page.connectionManager.showAllRadios
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

// A row's own action: load its plan, outside edit mode.
Row {
    id: root

    property var entry: null
    property bool editMode: false

    signal loadRequested()

    spacing: 6

    Button {
        objectName: "missionLoadButton"
        text: qsTr("Load")
        enabled: !root.editMode
        onClicked: root.loadRequested()
    }
}

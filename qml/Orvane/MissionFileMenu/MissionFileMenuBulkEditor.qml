import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The edit mode's actions over the selected missions.
RowLayout {
    id: root
    objectName: "missionBulkEditor"

    property var menu: null
    readonly property bool _hasSelection: menu ? menu.selection.length > 0 : false

    spacing: 6

    Button {
        objectName: "missionBulkCancel"
        text: qsTr("Cancel")
        onClicked: if (root.menu) root.menu.editMode = false
    }
    Item { Layout.fillWidth: true }
    Button {
        objectName: "missionBulkUpload"
        text: qsTr("Upload")
        enabled: root._hasSelection
        onClicked: root.menu.askUpload()
    }
    Button {
        objectName: "missionBulkExport"
        text: qsTr("Export")
        enabled: root._hasSelection
        onClicked: root.menu.askExport()
    }
    Button {
        id: deleteButton
        objectName: "missionBulkDelete"
        text: qsTr("Delete")
        enabled: root._hasSelection
        palette.buttonText: "red"
        onClicked: root.menu.askDelete()
    }
}

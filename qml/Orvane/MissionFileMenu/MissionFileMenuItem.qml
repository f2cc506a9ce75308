import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One row of the mission list and the divider under it.
Item {
    id: root
    objectName: "missionFileMenuItem_" + (entry ? entry.name : "")

    property var entry: null
    property bool editMode: false

    signal clicked()
    signal loadRequested()

    implicitHeight: column.implicitHeight

    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        MissionFileMenuMainItem {
            Layout.fillWidth: true
            entry: root.entry
            editMode: root.editMode
            onLoadRequested: root.loadRequested()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#808080"
        }
    }
}

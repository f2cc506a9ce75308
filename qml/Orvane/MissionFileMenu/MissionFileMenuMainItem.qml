import QtQuick 2.15
import QtQuick.Layouts 1.15

// A mission's picture, its name, place and date, and its controls.
RowLayout {
    id: root

    property var entry: null
    property bool editMode: false

    signal loadRequested()

    spacing: 10

    MissionFileMenuImage {
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        Layout.margins: 6
        entry: root.entry
        editMode: root.editMode
    }
    MissionFileMenuInfo {
        Layout.fillWidth: true
        entry: root.entry
    }
    MissionFileMenuControls {
        entry: root.entry
        editMode: root.editMode
        onLoadRequested: root.loadRequested()
    }
}

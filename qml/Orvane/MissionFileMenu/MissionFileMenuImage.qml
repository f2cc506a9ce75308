import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Outside edit mode where the object lives (saved here or on the cloud); in edit mode
// whether it is selected. Reads only `isSelected` and `isFromCloud` of its entry.
Item {
    id: root

    property var entry: null
    property bool editMode: false

    OrvPalette { id: pal }

    Label {
        objectName: "missionImageIcon"
        anchors.centerIn: parent
        visible: !root.editMode
        font.pointSize: 16
        color: pal.globalTheme === OrvPalette.Light ? "#303030" : "#f0f0f0"
        text: root.entry && root.entry.isFromCloud ? "\u2601" : "\u25A3"
    }

    Rectangle {
        objectName: "missionSelectionCircle"
        anchors.centerIn: parent
        visible: root.editMode
        width: 20
        height: 20
        radius: 10
        border.width: 2
        border.color: "#3daee9"
        color: root.entry && root.entry.isSelected ? "#3daee9" : "transparent"
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A mission's name, the place of its home position and its date.
ColumnLayout {
    id: root

    property var entry: null

    spacing: 2

    Label {
        objectName: "missionName"
        Layout.fillWidth: true
        elide: Text.ElideRight
        font.bold: true
        text: root.entry ? root.entry.name : ""
    }
    Label {
        objectName: "missionLocation"
        Layout.fillWidth: true
        elide: Text.ElideRight
        text: root.entry && root.entry.locationName !== "" ? root.entry.locationName : qsTr("unknown")
    }
    Label {
        objectName: "missionDate"
        Layout.fillWidth: true
        text: root.entry ? root.entry.date + " - " + root.entry.time : ""
    }
}

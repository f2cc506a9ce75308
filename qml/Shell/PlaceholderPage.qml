import QtQuick 2.15
import QtQuick.Controls 2.15

// A page whose content comes with its subsystem.
Rectangle {
    property string title

    color: ShellStyle.windowColor
    implicitWidth: 400
    implicitHeight: 300

    Column {
        anchors.centerIn: parent
        spacing: ShellStyle.margin
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: title
            color: ShellStyle.textColor
            font.pointSize: 16
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nothing to show here yet")
            color: ShellStyle.dimTextColor
        }
    }
}

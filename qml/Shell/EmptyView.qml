import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A view without content yet: its name and an honest status line.
Rectangle {
    property string title
    property string message

    color: ShellStyle.windowColor

    ColumnLayout {
        anchors.centerIn: parent
        spacing: ShellStyle.margin

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: title
            color: ShellStyle.dimTextColor
            font.pointSize: 14
        }
        Label {
            objectName: "emptyViewMessage"
            Layout.alignment: Qt.AlignHCenter
            text: message
            color: ShellStyle.textColor
            font.pointSize: 20
        }
    }
}

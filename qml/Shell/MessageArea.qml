import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Short messages of the application, newest at the bottom; each can be dismissed.
Column {
    id: area

    readonly property int maxMessages: 5
    readonly property alias count: messages.count

    function add(text, severity) {
        messages.append({ "text": text, "severity": severity === undefined ? 2 : severity })
        while (messages.count > maxMessages) {
            messages.remove(0)
        }
    }

    spacing: ShellStyle.margin / 2

    ListModel { id: messages }

    Repeater {
        model: messages
        delegate: Rectangle {
            width: area.width
            height: messageRow.implicitHeight + ShellStyle.margin
            radius: 4
            color: ShellStyle.panelColor
            border.color: model.severity >= 3 ? ShellStyle.errorColor : (model.severity === 2 ? ShellStyle.warningColor : ShellStyle.normalColor)

            RowLayout {
                id: messageRow
                anchors.fill: parent
                anchors.margins: ShellStyle.margin / 2
                Label {
                    Layout.fillWidth: true
                    text: model.text
                    color: ShellStyle.textColor
                    wrapMode: Text.WordWrap
                }
                ToolButton {
                    text: "\u2715"
                    onClicked: messages.remove(index)
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The active vehicle's status messages: the number of unread ones, coloured by the
// worst of them (red for errors, orange for warnings). A click opens the message
// list, newest first; opening it marks everything read, and messages that arrive
// while it is open are not counted as unread.
IndicatorLabel {
    id: control
    objectName: "messageIndicator"

    readonly property var handler: _vehicle ? _vehicle.messageHandler : null
    readonly property int unread: handler ? handler.unreadMessageCount : 0

    caption: qsTr("Messages")
    // The unread messages' count; once every message is read, "All read".
    value: !handler ? "--" : unread > 0 ? unread.toString() : handler.messageCount > 0 ? qsTr("All read") : qsTr("None")
    valueTexts: [ "--", "888", qsTr("All read"), qsTr("None") ]
    valueColor: !handler || unread === 0 ? pal.text
              : handler.messageTypeError ? pal.colorRed
              : handler.messageTypeWarning ? pal.colorOrange : pal.colorGreen
    toolTip: handler ? qsTr("%1 messages, %2 unread").arg(handler.messageCount).arg(unread) : ""
    enabled: handler !== null && handler !== undefined

    function openList() {
        if (handler) {
            messagePopup.open()
        }
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openList() }

    Popup {
        id: messagePopup
        objectName: "messageList"
        y: control.height + 6
        x: Math.min(0, (control.parent ? control.parent.width : 600) - width - control.x)
        width: 520
        height: 360
        padding: 8
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onOpened: {
            control.handler.resetMessages()
            control.handler.addNewMessagesAsUnread(false)
        }
        onClosed: {
            if (control.handler) {
                control.handler.addNewMessagesAsUnread(true)
            }
        }

        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("Vehicle Messages")
                    font.bold: true
                    color: pal.text
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "clearMessages"
                    text: qsTr("Clear")
                    enabled: control.handler && control.handler.messageCount > 0
                    onClicked: control.handler.clearMessages()
                }
            }

            Label {
                objectName: "noMessages"
                visible: !control.handler || control.handler.messageCount === 0
                text: qsTr("No messages from the vehicle")
                color: pal.colorGrey
            }

            ListView {
                id: list
                objectName: "messageListView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                // Only while shown: a closed list does no work for the texts that come.
                model: control.handler && messagePopup.visible ? control.handler.messages : null
                ScrollBar.vertical: ScrollBar { }
                // Rows made cheaply, and reused as they scroll out: a vehicle that floods
                // the list (100 texts a second) moves every row down with each text.
                reuseItems: true
                delegate: Item {
                    id: row
                    readonly property var message: object
                    width: list.width - 12
                    height: Math.max(timeLabel.implicitHeight, textLabel.implicitHeight)
                    Label {
                        id: timeLabel
                        text: row.message ? row.message.messageTime : ""
                        color: pal.colorGrey
                    }
                    Label {
                        id: textLabel
                        objectName: "messageText"
                        x: timeLabel.width + 8
                        width: row.width - x
                        text: row.message ? row.message.message : ""
                        // The vehicle's texts come escaped, with line breaks and links.
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        color: !row.message ? pal.text : row.message.type === 3 ? pal.colorRed
                             : row.message.type === 2 ? pal.colorOrange : pal.text
                    }
                }
            }
        }
    }
}

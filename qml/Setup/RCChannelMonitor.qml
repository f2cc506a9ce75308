import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// "Channel Monitor": one bar per receiver channel with the channel's value as a dot
// between 800 and 2200 microseconds.
ColumnLayout {
    id: monitor
    objectName: "channelMonitor"
    spacing: 4

    readonly property alias controller: controller

    OrvPalette { id: pal }
    RCChannelMonitorController { id: controller }

    Label { text: qsTr("Channel Monitor"); color: pal.text; font.bold: true }

    Repeater {
        id: rows
        model: controller.channelCount
        delegate: RowLayout {
            property int rcValue: 1500
            objectName: "channelRow_" + (index + 1)
            spacing: 6
            Label { Layout.preferredWidth: 24; text: index + 1; color: pal.text }
            Rectangle {
                Layout.preferredWidth: 220
                Layout.preferredHeight: 6
                radius: 3
                color: pal.windowShade
                border.color: pal.text
                Rectangle {
                    width: 10; height: 10; radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    x: Math.max(0, Math.min(1, (parent.parent.rcValue - 800) / (2200 - 800))) * parent.width - width / 2
                    color: pal.text
                }
            }
            Label { Layout.preferredWidth: 40; text: parent.rcValue; color: pal.text; opacity: 0.7 }
        }
    }

    Connections {
        target: controller
        enabled: monitor.visible
        function onChannelRCValueChanged(channel, rcValue) {
            var row = rows.itemAt(channel)
            if (row) {
                row.rcValue = rcValue
            }
        }
    }
}

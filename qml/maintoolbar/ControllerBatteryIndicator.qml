import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The charge of the computer the station runs on: a battery icon filled to its level,
// coloured by it, with a bolt while charging. Not shown when the program has no
// battery reader; a negative charge means not available (grey, half opacity).
RowLayout {
    id: control
    objectName: "controllerBatteryIndicator"

    property var controllerBattery: Orvane.corePlugin ? Orvane.corePlugin.controllerBattery : null

    readonly property real  charge:     controllerBattery ? controllerBattery.charge : -1
    readonly property bool  charging:   controllerBattery ? controllerBattery.isCharging : false
    readonly property bool  available:  charge >= 0
    readonly property color levelColor: charge > 70 ? pal.colorGreen
                                      : charge > 30 ? pal.colorOrange
                                      : charge >= 0 ? pal.colorRed : pal.colorGrey

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: controllerBattery !== null && controllerBattery !== undefined
    visible: shown
    spacing: 4
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Item {
        objectName: "controllerBatteryIcon"
        implicitWidth: 30
        implicitHeight: 16
        opacity: control.available ? 1.0 : 0.5

        Rectangle {
            id: body
            width: 26
            height: parent.height
            radius: 2
            color: "transparent"
            border.color: control.levelColor
            border.width: 2

            Rectangle {
                objectName: "controllerBatteryLevel"
                x: 3
                y: 3
                height: parent.height - 6
                width: control.available ? (parent.width - 6) * Math.min(control.charge, 100) / 100 : 0
                color: control.levelColor
            }
        }
        Rectangle {
            anchors.left: body.right
            anchors.verticalCenter: body.verticalCenter
            width: 3
            height: 6
            color: control.levelColor
        }
        Text {
            objectName: "controllerBatteryCharging"
            anchors.centerIn: body
            visible: control.charging
            text: "\u26A1"
            color: pal.text
            font.pixelSize: 12
        }
    }

    Label {
        objectName: "controllerBatteryText"
        text: control.available ? Math.round(control.charge) + " %" : "--"
        color: control.available ? control.levelColor : pal.colorGrey
    }
}

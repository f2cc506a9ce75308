import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Instrument page "Vibration": the active vehicle's vibration levels on the three axes
// as bars (green below 30 m/s², orange below 60, red above; the scale ends at 90) and
// the accelerometers' clipping counts.
Rectangle {
    id: page
    objectName: "vibrationPage"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var group: vehicle ? vehicle.vibration : null
    readonly property real maxLevel: 90
    readonly property real warningLevel: 30
    readonly property real badLevel: 60

    function value(name) {
        if (!group || !group.factExists(name)) {
            return NaN
        }
        return Number(group.getFact(name).rawValue)
    }

    color: pal.window
    implicitWidth: 300
    implicitHeight: _layout.implicitHeight + 16

    OrvPalette { id: pal }

    ColumnLayout {
        id: _layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        Label {
            text: qsTr("Vibration")
            color: pal.text
            font.bold: true
        }

        RowLayout {
            spacing: 16
            Repeater {
                model: [ { name: "xAxis", label: "X" }, { name: "yAxis", label: "Y" }, { name: "zAxis", label: "Z" } ]
                ColumnLayout {
                    objectName: "vibration" + modelData.label
                    readonly property real level: page.value(modelData.name)
                    readonly property bool known: !isNaN(level)
                    readonly property color barColor: !known ? pal.colorGrey
                                                     : level < page.warningLevel ? pal.colorGreen
                                                     : level < page.badLevel ? pal.colorOrange : pal.colorRed
                    spacing: 2

                    Rectangle {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 100
                        color: "transparent"
                        border.color: pal.text
                        border.width: 1
                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 1
                            height: parent.known ? (parent.height - 2) * Math.min(parent.level, page.maxLevel) / page.maxLevel : 0
                            color: parent.barColor
                        }
                        readonly property real level: parent.level
                        readonly property bool known: parent.known
                        readonly property color barColor: parent.barColor
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: modelData.label
                        color: pal.text
                    }
                    Label {
                        objectName: "vibrationValue"
                        Layout.alignment: Qt.AlignHCenter
                        text: parent.known ? parent.level.toFixed(1) : "--"
                        color: parent.barColor
                    }
                }
            }
        }

        Label {
            text: qsTr("Clip count")
            color: pal.text
        }
        RowLayout {
            spacing: 12
            Repeater {
                model: [ "clipCount1", "clipCount2", "clipCount3" ]
                Label {
                    objectName: modelData
                    readonly property real count: page.value(modelData)
                    text: (index + 1) + ": " + (isNaN(count) ? "--" : count.toFixed(0))
                    color: pal.text
                }
            }
        }
    }
}

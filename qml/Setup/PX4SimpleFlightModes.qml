import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The transmitter channel that selects flight modes, the mode of each of its six
// positions with the one the switch selects now highlighted, and the channels of the
// single-purpose switches, shown on while their channel is past its threshold.
Rectangle {
    id: page
    objectName: "simpleFlightModes"

    readonly property alias controller: controller
    readonly property var vehicle: controller.vehicle

    color: pal.window
    implicitWidth: 900
    implicitHeight: 600

    OrvPalette { id: pal }
    PX4SimpleFlightModesController { id: controller }

    function _fact(name) { return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null }
    function _switchOn(name, thresholdName) {
        var channelFact = _fact(name)
        if (!channelFact || channelFact.rawValue <= 0) {
            return false
        }
        var channel = channelFact.rawValue - 1
        if (channel >= controller.rcChannelValues.length) {
            return false
        }
        var thresholdFact = thresholdName !== "" ? _fact(thresholdName) : null
        var threshold = thresholdFact ? thresholdFact.rawValue : 0.5
        var limit = 1000 + 1000 * Math.abs(threshold)
        var value = controller.rcChannelValues[channel]
        return threshold >= 0 ? value > limit : value <= limit
    }

    // Each switch: its name, its channel parameter and its threshold parameter (the flaps
    // channel has none: it counts as on above the middle of the range).
    function _switch(name) { return { name: name, parameter: "RC_MAP_" + name + "_SW", threshold: "RC_" + name + "_TH" } }
    readonly property var switches: {
        var list = ["ARM", "GEAR", "KILL", "LOITER", "OFFB", "RETURN", "TERM"].map(_switch)
        if (vehicle && vehicle.fixedWing) { list.push(_switch("MAN")) }
        if (vehicle && vehicle.vtol) { list.push(_switch("TRANS")) }
        if (vehicle && vehicle.fixedWing) { list.push({ name: "FLAPS", parameter: "RC_MAP_FLAPS", threshold: "" }) }
        return list
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 32

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Label {
                text: qsTr("Flight Mode Settings")
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.3
            }
            RowLayout {
                visible: !page._fact("RC_MAP_FLTM_BTN") || page._fact("RC_MAP_FLTM_BTN").rawValue === 0
                Label { text: qsTr("Mode channel"); color: pal.text; Layout.preferredWidth: 140 }
                ActuatorFactControl { objectName: "modeChannel"; fact: page._fact("RC_MAP_FLTMODE") }
            }
            Repeater {
                model: 6
                delegate: RowLayout {
                    readonly property bool active: controller.activeFlightMode === index + 1
                    Label {
                        objectName: "flightModeLabel_" + (index + 1)
                        Layout.preferredWidth: 140
                        text: qsTr("Flight Mode %1").arg(index + 1)
                        color: active ? pal.buttonHighlightText : pal.text
                        font.bold: active
                        background: Rectangle { color: active ? pal.buttonHighlight : "transparent"; radius: 3 }
                        padding: 4
                    }
                    ActuatorFactControl { fact: page._fact("DUV_FLTMODE" + (index + 1)) }
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Label {
                text: qsTr("Switch Settings")
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.3
            }
            Repeater {
                model: page.switches
                delegate: RowLayout {
                    readonly property string parameter: modelData.parameter
                    visible: page._fact(parameter) !== null
                    Rectangle {
                        objectName: "switchState_" + modelData.name
                        readonly property bool on: page._switchOn(parameter, modelData.threshold)
                        width: 12; height: 12; radius: 6
                        color: on ? pal.colorGreen : pal.windowShade
                        border.color: pal.text
                    }
                    Label { Layout.preferredWidth: 160; text: parameter; color: pal.text }
                    ActuatorFactControl { fact: page._fact(parameter) }
                }
            }
        }
    }
}

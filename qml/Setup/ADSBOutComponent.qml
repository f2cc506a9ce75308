import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The ADS-B transponder: callsign, squawk code, emergency state and the link it is on.
Rectangle {
    id: page
    objectName: "adsbOutPage"

    property var vehicleComponent: null
    readonly property alias controller: controller
    property bool callsignError: false

    color: pal.window
    implicitWidth: 800
    implicitHeight: 420

    OrvPalette { id: pal }
    ADSBOutComponentController { id: controller }

    function _fact(name) { return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null }
    readonly property var _part1: _fact("ADSB_CALLSIGN_1")
    readonly property var _part2: _fact("ADSB_CALLSIGN_2")

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("ADS-B Out"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3 }
        RowLayout {
            Label { text: qsTr("Callsign"); color: pal.text; Layout.preferredWidth: 140 }
            TextField {
                id: callsign
                objectName: "callsignField"
                text: page._part1 && page._part2 ? controller.fromParamsToString(page._part1.rawValue, page._part2.rawValue) : ""
                maximumLength: 8
                onEditingFinished: page.callsignError = !controller.fromStringtoParams(text)
            }
        }
        Label {
            objectName: "callsignHint"
            text: page.callsignError ? qsTr("Error! Enter callsign (Max. eight characters, A-Z, 0-9).")
                                     : qsTr("Enter callsign (Max. eight characters, A-Z, 0-9).")
            color: page.callsignError ? pal.colorRed : pal.text
        }
        RowLayout {
            Label { text: qsTr("Squawk"); color: pal.text; Layout.preferredWidth: 140 }
            FactTextField { fact: page._fact("ADSB_SQUAWK") }
        }
        RowLayout {
            Label { text: qsTr("Emergency"); color: pal.text; Layout.preferredWidth: 140 }
            ActuatorFactControl { fact: page._fact("ADSB_EMERGC") }
        }
        RowLayout {
            Label { text: qsTr("Transponder link"); color: pal.text; Layout.preferredWidth: 140 }
            ActuatorFactControl { fact: page._fact("MAV_2_CONFIG") }
        }
        Label { text: qsTr("Vehicle reboot required for changes to take place."); color: pal.colorOrange }
    }
}

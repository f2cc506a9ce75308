import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// What the active vehicle's winch last reported: line length, speed and tension, its
// flags and the extra status.
Rectangle {
    id: panel
    objectName: "winchStatusPanel"

    property var vehicle: null
    readonly property var adapter: vehicle ? vehicle.winchStatusUiAdapter : null

    color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 0.85)
    radius: 6
    implicitWidth: layout.implicitWidth + 24
    implicitHeight: layout.implicitHeight + 24

    OrvPalette { id: pal }

    function _value(name) {
        return (adapter ? adapter[name] : 0).toFixed(2)
    }

    component Flag: RowLayout {
        property string label
        property bool set: false
        spacing: 6
        Rectangle {
            objectName: "winchFlag_" + parent.label
            width: 14; height: 14; radius: 7
            color: parent.set ? "green" : "red"
        }
        Label { text: parent.label; color: pal.text }
    }

    ColumnLayout {
        id: layout
        anchors.centerIn: parent
        spacing: 6

        Label {
            text: qsTr("Winch Control")
            font.bold: true
            color: pal.text
        }
        GridLayout {
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Line Length (m)"); color: pal.text }
            Label { objectName: "winchLineLength"; text: panel._value("lineLenght"); color: pal.text }
            Label { text: qsTr("Speed (m/s)"); color: pal.text }
            Label { objectName: "winchSpeed"; text: panel._value("speed"); color: pal.text }
            Label { text: qsTr("Tension (kg)"); color: pal.text }
            Label { objectName: "winchTension"; text: panel._value("tension"); color: pal.text }
        }
        GridLayout {
            columns: 2
            columnSpacing: 12
            Flag { label: qsTr("Healthy"); set: panel.adapter ? panel.adapter.healthy : false }
            Flag { label: qsTr("Moving"); set: panel.adapter ? panel.adapter.moving : false }
            Flag { label: qsTr("Load Payload"); set: panel.adapter ? panel.adapter.loadPayload : false }
            Flag { label: qsTr("Arresting"); set: panel.adapter ? panel.adapter.arrested : false }
        }
        RowLayout {
            Label { text: qsTr("Extra Status"); color: pal.text }
            Label { objectName: "winchExtraStatus"; text: panel.adapter ? panel.adapter.extraStatus : ""; color: pal.text }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Instrument page "Health": the sensors the active vehicle reports unhealthy, or that
// all are well.
Rectangle {
    id: page
    objectName: "healthPage"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var sensors: vehicle ? vehicle.sensors : null
    readonly property var unhealthy: sensors ? sensors.unhealthySensors : []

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
        spacing: 4

        Label {
            text: qsTr("Health")
            color: pal.text
            font.bold: true
        }
        Label {
            objectName: "healthSummary"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: !page.vehicle ? qsTr("No Vehicle connected")
                : page.unhealthy.length === 0 ? qsTr("All sensors healthy")
                : qsTr("Unhealthy sensors:")
            color: !page.vehicle ? pal.colorGrey : page.unhealthy.length === 0 ? pal.colorGreen : pal.colorRed
        }
        Repeater {
            objectName: "healthSensors"
            model: page.unhealthy
            Label {
                Layout.leftMargin: 12
                text: modelData
                color: pal.colorRed
            }
        }
    }
}

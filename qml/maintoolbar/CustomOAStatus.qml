import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0

// Whether the vehicle's obstacle-avoidance sensors are present, enabled and healthy.
// Shown while the vehicle reports the sensors present.
RowLayout {
    id: control
    objectName: "oaStatusIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var avoidance: vehicle ? vehicle.objectAvoidance : null
    readonly property color statusColor: !avoidance ? pal.text
                                       : avoidance.statusColor === VehicleObjectAvoidance.OA_COLOR_RED ? pal.colorRed
                                       : avoidance.statusColor === VehicleObjectAvoidance.OA_COLOR_ORANGE ? pal.colorOrange
                                       : avoidance.statusColor === VehicleObjectAvoidance.OA_COLOR_GREEN ? pal.colorGreen : pal.text

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: avoidance ? avoidance.present : false
    visible: shown
    spacing: 4
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    // A radar sweep: two arcs in front of a dot.
    Item {
        objectName: "oaStatusIcon"
        implicitWidth: 20
        implicitHeight: 20
        opacity: control.avoidance && control.avoidance.statusColor === VehicleObjectAvoidance.OA_COLOR_GREY ? 0.5 : 1.0

        Repeater {
            model: 2
            Rectangle {
                anchors.centerIn: parent
                width: 8 + index * 8
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: control.statusColor
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 4
            height: 4
            radius: 2
            color: control.statusColor
        }
    }

    ColumnLayout {
        spacing: 0
        Label {
            text: qsTr("Obstacle Avoidance Status")
            color: pal.text
            opacity: 0.65
            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
        }
        Label {
            objectName: "oaStatusText"
            text: control.avoidance ? control.avoidance.statusText : ""
            color: control.statusColor
        }
    }
}

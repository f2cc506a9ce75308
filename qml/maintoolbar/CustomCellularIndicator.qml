import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's cellular modem: signal quality in percent. Shown once the
// vehicle has reported its modem's state.
ColumnLayout {
    id: control
    objectName: "customCellularIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.cellularStatus ? vehicle.cellularStatus : null
    readonly property var _quality: _group && _group.factExists("quality") ? _group.getFact("quality") : null
    property bool _heard: false
    readonly property bool known: _heard && _quality !== null && !isNaN(_quality.rawValue)
    readonly property real quality: known ? Number(_quality.rawValue) : -1

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: known
    visible: shown
    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Connections {
        target: control._quality
        function onValueChanged() { control._heard = true }
    }
    onVehicleChanged: _heard = false

    Label {
        text: qsTr("Cellular")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "cellularQuality"
        text: control.known ? Math.round(control.quality) + " %" : "--"
        color: control.quality > 50 ? pal.colorGreen : control.quality > 20 ? pal.colorOrange : pal.colorRed
    }
}

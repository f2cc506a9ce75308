import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The vehicle's battery charge, and for a tethered vehicle the state of its ground
// generator (red unless it charges). While communication with the vehicle is lost the
// charge is the last one heard, greyed and slanted.
ColumnLayout {
    id: control
    objectName: "customBatteryIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.batterySummary ? vehicle.batterySummary : null
    readonly property var _percent: _group && _group.factExists("percentRemaining") ? _group.getFact("percentRemaining") : null
    readonly property bool _percentValid: _percent !== null && !isNaN(_percent.rawValue)
    readonly property real _pct: _percentValid ? Number(_percent.rawValue) : -1
    readonly property var generator: vehicle ? vehicle.generatorStatus : null
    // GeneratorStatus.STATUS_NONE
    readonly property bool showGenerator: generator !== null && generator !== undefined && generator.status !== 0
    readonly property bool stale: vehicle !== null && vehicle !== undefined && vehicle.connectionLost

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: qsTr("Battery")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "batteryValue"
        text: control._percentValid ? Math.round(control._pct) + " %" : "--"
        color: !control._percentValid || control.stale ? pal.colorGrey
             : control._pct > 50 ? pal.colorGreen : control._pct > 20 ? pal.colorOrange : pal.colorRed
        font.italic: control.stale
    }
    Label {
        objectName: "generatorStatus"
        visible: control.showGenerator
        text: control.showGenerator ? qsTr("Generator: %1").arg(control.generator.statusString) : ""
        color: control.showGenerator && control.generator.charging ? pal.text : pal.colorRed
    }
}

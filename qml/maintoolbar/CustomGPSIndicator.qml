import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's GPS: satellites in view, the fix and the horizontal dilution.
// While communication with the vehicle is lost they are the last ones heard, greyed and
// slanted.
ColumnLayout {
    id: control
    objectName: "customGpsIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.gps ? vehicle.gps : null
    readonly property var _count: _group && _group.factExists("count") ? _group.getFact("count") : null
    readonly property var _lock: _group && _group.factExists("lock") ? _group.getFact("lock") : null
    readonly property var _hdop: _group && _group.factExists("hdop") ? _group.getFact("hdop") : null
    readonly property int lock: _lock && !isNaN(_lock.rawValue) ? Number(_lock.rawValue) : 0
    readonly property int satellites: _count && !isNaN(_count.rawValue) ? Number(_count.rawValue) : 0
    readonly property bool stale: vehicle !== null && vehicle !== undefined && vehicle.connectionLost
    readonly property color fixColor: !_group || stale ? pal.colorGrey : lock >= 3 ? pal.colorGreen : lock === 2 ? pal.colorOrange : pal.colorRed

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: qsTr("GPS")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "gpsSatellites"
        text: control._group ? control.satellites + " " + qsTr("sats") : "--"
        color: control.fixColor
        font.italic: control.stale
    }
    Label {
        objectName: "gpsHdop"
        visible: control._hdop !== null && !isNaN(control._hdop.rawValue)
        text: visible ? qsTr("HDOP %1").arg(Number(control._hdop.rawValue).toFixed(1)) : ""
        color: pal.text
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
}

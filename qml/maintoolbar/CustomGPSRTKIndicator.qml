import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Whether the active vehicle's GPS runs on RTK corrections: shown while its fix is an
// RTK float (5) or fixed (6) solution.
ColumnLayout {
    id: control
    objectName: "customGpsRtkIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.gps ? vehicle.gps : null
    readonly property var _lock: _group && _group.factExists("lock") ? _group.getFact("lock") : null
    readonly property int lock: _lock && !isNaN(_lock.rawValue) ? Number(_lock.rawValue) : 0

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: lock === 5 || lock === 6
    visible: shown
    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: qsTr("RTK")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "rtkState"
        text: control.lock === 6 ? qsTr("Fixed") : control.lock === 5 ? qsTr("Float") : ""
        color: control.lock === 6 ? pal.colorGreen : pal.colorOrange
    }
}

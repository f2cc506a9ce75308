import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// Link state: how many configured links are connected, or the active vehicle's
// priority link.
IndicatorLabel {
    id: indicator
    objectName: "linkIndicator"

    readonly property var _linkManager: Orvane.linkManager
    readonly property var _model: _linkManager ? _linkManager.linkConfigurations : null
    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    property int connectedCount: 0

    function _recount() {
        var n = 0
        for (var i = 0; i < watchers.count; i++) {
            var w = watchers.itemAt(i)
            if (w && w.connected) {
                n++
            }
        }
        connectedCount = n
    }

    caption: qsTr("Link")
    value: _vehicle && _vehicle.priorityLinkName ? _vehicle.priorityLinkName
         : connectedCount === 0 ? qsTr("Disconnected")
         : connectedCount === 1 ? qsTr("1 connected") : qsTr("%1 connected").arg(connectedCount)
    valueColor: _vehicle && _vehicle.connectionLost ? pal.colorRed
              : connectedCount > 0 ? pal.colorGreen : pal.colorGrey

    OrvPalette { id: pal }

    Repeater {
        id: watchers
        model: indicator._model
        onItemRemoved: indicator._recount()
        delegate: Item {
            readonly property bool connected: object && object.link !== null && object.link !== undefined
            visible: false
            width: 0
            height: 0
            onConnectedChanged: indicator._recount()
            Component.onCompleted: indicator._recount()
        }
    }
}

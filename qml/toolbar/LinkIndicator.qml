import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// Link state: the active vehicle's priority link (red while communication is lost);
// without a vehicle, whether the station listens on open links or has none.
IndicatorLabel {
    id: indicator
    objectName: "linkIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int connectedCount: openLinks.count

    caption: qsTr("Link")
    stale: false
    // Link names can be long ("Default UDP Link (AutoConnect)"): the tool bar keeps
    // room for the other indicators.
    valueMaximumWidth: 140
    value: _vehicle && _vehicle.priorityLinkName ? _vehicle.priorityLinkName
         : connectedCount === 0 ? qsTr("Disconnected")
         : qsTr("Listening")
    valueColor: _vehicle && _vehicle.connectionLost ? pal.colorRed
              : _vehicle ? pal.colorGreen
              : connectedCount > 0 ? pal.text : pal.colorGrey
    toolTip: _vehicle ? (_vehicle.connectionLost ? qsTr("Nothing heard from the vehicle on this link") : "")
           : connectedCount === 0 ? qsTr("No link is open")
           : qsTr("No vehicle heard yet on %1").arg(openLinks.names.join(", "))

    OrvPalette { id: pal }
    OpenLinks { id: openLinks }
}

import QtQuick 2.15

import Orvane 1.0

// How a VTOL vehicle flies now, as it reports it: as a fixed wing, as a multi-rotor, or
// changing between the two. Other vehicles do not show it.
IndicatorLabel {
    id: control
    objectName: "vtolModeIndicator"

    /// The tool bar gives the indicator room only for a VTOL vehicle.
    readonly property bool shown: _vehicle !== null && _vehicle !== undefined && _vehicle.vtol

    visible: shown
    caption: qsTr("VTOL")
    value: !shown ? "" : _vehicle.vtolInTransition ? qsTr("Transition")
                       : _vehicle.vtolInFwdFlight ? qsTr("Fixed Wing") : qsTr("Multi-Rotor")
}

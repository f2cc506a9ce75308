import QtQuick 2.15

// The flight-mode and kill switches' channels.
ParameterSummary {
    rows: [
        { label: qsTr("Mode switch"), name: "RC_MAP_FLTMODE", channel: true },
        { label: qsTr("Kill switch"), name: "RC_MAP_KILL_SW", channel: true }
    ]
}

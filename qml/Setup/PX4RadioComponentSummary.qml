import QtQuick 2.15

// Which RC channel each flight control uses (0: none).
ParameterSummary {
    rows: [
        { label: qsTr("Roll"),     name: "RC_MAP_ROLL",     channel: true },
        { label: qsTr("Pitch"),    name: "RC_MAP_PITCH",    channel: true },
        { label: qsTr("Yaw"),      name: "RC_MAP_YAW",      channel: true },
        { label: qsTr("Throttle"), name: "RC_MAP_THROTTLE", channel: true }
    ]
}

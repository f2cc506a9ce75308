import QtQuick 2.15

// How the camera is triggered and how the gimbal takes its commands.
ParameterSummary {
    rows: [
        { label: qsTr("Trigger mode"),  name: "TRIG_MODE" },
        { label: qsTr("Gimbal input"),  name: "MNT_MODE_IN" }
    ]
}

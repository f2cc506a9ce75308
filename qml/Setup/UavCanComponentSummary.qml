import QtQuick 2.15

// Whether the UAVCAN bus is in use.
ParameterSummary {
    rows: [ { label: qsTr("UAVCAN"), name: "UAVCAN_ENABLE" } ]
}

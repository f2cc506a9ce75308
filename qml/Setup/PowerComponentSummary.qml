import QtQuick 2.15

// The first battery's cells and per-cell voltages.
ParameterSummary {
    rows: [
        { label: qsTr("Cells"),        name: "BAT1_N_CELLS" },
        { label: qsTr("Full voltage"), name: "BAT1_V_CHARGED" },
        { label: qsTr("Empty voltage"), name: "BAT1_V_EMPTY" }
    ]
}

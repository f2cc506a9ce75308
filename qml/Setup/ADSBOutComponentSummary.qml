import QtQuick 2.15

// The transponder's squawk code.
ParameterSummary {
    rows: [ { label: qsTr("Squawk"), name: "ADSB_SQUAWK" } ]
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.GeneratorStatus 1.0
import Orvane.Palette 1.0

// The vehicle's battery charge, and for a tethered vehicle the status text of its ground
// generator (red unless it charges). While communication with the vehicle is lost the
// charge is the last one heard, greyed and slanted. A click opens the battery details
// below the indicator.
ColumnLayout {
    id: control
    objectName: "customBatteryIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.batterySummary ? vehicle.batterySummary : null
    readonly property var _percent: _group && _group.factExists("percentRemaining") ? _group.getFact("percentRemaining") : null
    readonly property bool _percentValid: _percent !== null && !isNaN(_percent.rawValue)
    readonly property real _pct: _percentValid ? Number(_percent.rawValue) : -1
    readonly property var generator: vehicle ? vehicle.generatorStatus : null
    readonly property bool showGenerator: generator !== null && generator !== undefined
                                          && generator.status !== GeneratorStatus.STATUS_NONE
    readonly property bool stale: vehicle !== null && vehicle !== undefined && vehicle.connectionLost

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: qsTr("Battery")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "batteryValue"
        text: control._percentValid ? Math.round(control._pct) + " %" : "--"
        color: !control._percentValid || control.stale ? pal.colorGrey
             : control._pct > 50 ? pal.colorGreen : control._pct > 20 ? pal.colorOrange : pal.colorRed
        font.italic: control.stale
    }
    Label {
        objectName: "generatorStatus"
        visible: control.showGenerator
        text: control.showGenerator ? control.generator.statusString : ""
        color: control.showGenerator && control.generator.charging ? pal.text : pal.colorRed
    }

    TapHandler { onTapped: batteryDetails.open() }

    IndicatorDetails {
        id: batteryDetails
        objectName: "batteryDetails"
        title: qsTr("Battery Status")

        Label {
            objectName: "batteryNoData"
            visible: !control._group
            text: qsTr("No Vehicle connected")
            color: pal.text
        }
        // Name and value of each fact: the charge first, then the load and its state.
        GridLayout {
            objectName: "batteryDetailsGrid"
            visible: !!control._group
            columns: 2
            columnSpacing: 16
            rowSpacing: 4
            Repeater {
                id: batteryRows
                readonly property var names: [ "percentRemaining", "voltage", "current", "mahConsumed", "instantPower", "temperature", "timeRemaining", "chargeState" ]
                model: names.length * 2
                delegate: Label {
                    readonly property string factName: batteryRows.names[Math.floor(index / 2)]
                    readonly property bool isName: index % 2 === 0
                    readonly property var fact: control._group && control._group.factExists(factName) ? control._group.getFact(factName) : null
                    objectName: isName ? "" : "batteryValue_" + factName
                    text: !fact ? "" : isName ? fact.shortDescription
                        : (factName === "chargeState" ? fact.enumStringValue : control.factText(fact))
                    // A fact the vehicle's group does not have takes no row.
                    visible: fact !== null
                    color: pal.text
                    font.bold: !isName
                }
            }
            Label {
                visible: control.showGenerator
                text: qsTr("Generator")
                color: pal.text
            }
            Label {
                objectName: "batteryDetailsGenerator"
                visible: control.showGenerator
                text: control.showGenerator ? control.generator.statusString : ""
                color: control.showGenerator && control.generator.charging ? pal.text : pal.colorRed
                font.bold: true
            }
        }
    }

    /// The fact's value with its units; "--" while it is not known.
    function factText(fact) {
        if (!fact) {
            return "--"
        }
        var raw = fact.rawValue
        if (raw === undefined || raw === null || (typeof raw === "number" && isNaN(raw)) || String(fact.valueString) === "") {
            return "--"
        }
        return fact.valueString + (fact.units !== "" ? " " + fact.units : "")
    }
}

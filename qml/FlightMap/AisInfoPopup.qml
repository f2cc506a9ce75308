import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The details of one AIS vessel: its name (or call sign, or MMSI) and a table of what
// it last reported.
Rectangle {
    id: root
    objectName: "aisInfoPopup"

    // The vessel shown (an AISVehicle); nothing is shown without one.
    property var aisVehicle: null

    readonly property real _h: _metrics.height
    readonly property real _w: _metrics.averageCharacterWidth
    readonly property int _flags: aisVehicle ? aisVehicle.flags : 0
    readonly property bool _validCallsign: (_flags & 2048) !== 0
    readonly property bool _validName: (_flags & 4096) !== 0
    readonly property bool _validDimensions: (_flags & 64) !== 0

    readonly property string title: !aisVehicle ? ""
                                   : _validName ? aisVehicle.name
                                   : _validCallsign ? aisVehicle.callsign
                                   : String(aisVehicle.mmsi)

    function formatDegrees(value) {
        return isNaN(value) ? qsTr("N/A") : value.toFixed(1) + "°"
    }
    function speedText(metersPerSecond) {
        return isNaN(metersPerSecond) ? qsTr("N/A") : (metersPerSecond * 1.94384).toFixed(1) + qsTr(" kts")
    }
    function dimensionsText(vessel) {
        if (!vessel || !_validDimensions || (vessel.dimensionBow === 0 && vessel.dimensionStern === 0)) {
            return qsTr("N/A")
        }
        return qsTr("%1 m x %2 m").arg(vessel.dimensionBow + vessel.dimensionStern)
                                  .arg(vessel.dimensionPort + vessel.dimensionStarboard)
    }
    function navStatusText(status) {
        var texts = [ qsTr("Under way"), qsTr("At anchor"), qsTr("Not under command"), qsTr("Restricted maneuverability"),
                      qsTr("Constrained by draught"), qsTr("Moored"), qsTr("Aground"), qsTr("Fishing"),
                      qsTr("Under way sailing"), qsTr("Reserved (HSC)"), qsTr("Reserved (WIG)"), qsTr("Reserved"),
                      qsTr("Reserved"), qsTr("Reserved"), qsTr("AIS-SART active"), qsTr("Not defined") ]
        if (status >= 0 && status < texts.length) {
            return texts[status]
        }
        return status + " (" + qsTr("Unknown") + ")"
    }
    function vesselTypeText(type) {
        if (type === 0) {
            return qsTr("Unknown")
        }
        if (type >= 1 && type <= 19) {
            return qsTr("Reserved")
        }
        var single = {
            30: qsTr("Fishing"), 31: qsTr("Towing"), 32: qsTr("Towing (Large)"), 33: qsTr("Dredging/Uwater Ops"),
            34: qsTr("Diving Ops"), 35: qsTr("Military Ops"), 36: qsTr("Sailing"), 37: qsTr("Pleasure Craft"),
            38: qsTr("Reserved"), 39: qsTr("Reserved"),
            50: qsTr("Pilot Vessel"), 51: qsTr("SAR"), 52: qsTr("Tug"), 53: qsTr("Port Tender"),
            54: qsTr("Anti-Pollution"), 55: qsTr("Law Enforcement"), 56: qsTr("Spare - Local"), 57: qsTr("Spare - Local"),
            58: qsTr("Medical Transport"), 59: qsTr("Noncombatant")
        }
        if (single[type] !== undefined) {
            return single[type]
        }
        var groups = { 2: qsTr("WIG"), 4: qsTr("HSC"), 6: qsTr("Passenger"), 7: qsTr("Cargo"), 8: qsTr("Tanker"), 9: qsTr("Other Type") }
        var group = Math.floor(type / 10)
        if (type >= 20 && type <= 99 && groups[group] !== undefined) {
            var base = groups[group]
            var digit = type % 10
            if (group === 2 && digit >= 5) {
                return base + qsTr(" (Reserved)")
            }
            if (digit === 0) {
                return base
            }
            if (digit >= 1 && digit <= 4) {
                return base + [ qsTr(" (Haz A)"), qsTr(" (Haz B)"), qsTr(" (Haz C)"), qsTr(" (Haz D)") ][digit - 1]
            }
            if (digit >= 5 && digit <= 8) {
                return base + qsTr(" (Reserved)")
            }
            return base + qsTr(" (Unknown)")
        }
        return type + " (" + qsTr("Unknown") + ")"
    }

    readonly property var rows: aisVehicle ? [
        [ qsTr("MMSI:"),        String(aisVehicle.mmsi) ],
        [ qsTr("Callsign:"),    _validCallsign ? aisVehicle.callsign : qsTr("N/A") ],
        [ qsTr("Name:"),        _validName ? aisVehicle.name : qsTr("N/A") ],
        [ qsTr("Speed:"),       speedText(aisVehicle.velocity) ],
        [ qsTr("COG:"),         formatDegrees(aisVehicle.cog) ],
        [ qsTr("Heading:"),     formatDegrees(aisVehicle.heading) ],
        [ qsTr("Nav Status:"),  navStatusText(aisVehicle.navigationalStatus) ],
        [ qsTr("Vessel Type:"), vesselTypeText(aisVehicle.vesselType) ],
        [ qsTr("Dimensions:"),  dimensionsText(aisVehicle) ],
        [ qsTr("Last Update:"), qsTr("%1 sec ago").arg(aisVehicle.tslc) ]
    ] : []

    width: column.width + 3 * _w
    height: column.height + 2 * _h
    radius: _h / 2
    color: _palette.window
    border.width: 1
    border.color: _palette.windowShade

    FontMetrics { id: _metrics }
    OrvPalette { id: _palette }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: root._h / 2

        Text {
            objectName: "aisPopupTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            font.bold: true
            font.weight: Font.DemiBold
            color: _palette.text
        }

        GridLayout {
            objectName: "aisPopupGrid"
            columns: 2
            columnSpacing: root._h
            rowSpacing: 0

            Repeater {
                model: root.rows.length * 2
                Text {
                    objectName: "aisPopupCell_" + index
                    text: root.rows[Math.floor(index / 2)][index % 2]
                    color: _palette.text
                }
            }
        }
    }
}

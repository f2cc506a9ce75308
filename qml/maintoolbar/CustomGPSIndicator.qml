import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's GPS: satellites in view, the fix and the horizontal dilution.
// While communication with the vehicle is lost they are the last ones heard, greyed and
// slanted. A click opens the GPS details below the indicator.
ColumnLayout {
    id: control
    objectName: "customGpsIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: vehicle && vehicle.gps ? vehicle.gps : null
    readonly property var _count: _group && _group.factExists("count") ? _group.getFact("count") : null
    readonly property var _lock: _group && _group.factExists("lock") ? _group.getFact("lock") : null
    readonly property var _hdop: _group && _group.factExists("hdop") ? _group.getFact("hdop") : null
    readonly property int lock: _lock && !isNaN(_lock.rawValue) ? Number(_lock.rawValue) : 0
    readonly property int satellites: _count && !isNaN(_count.rawValue) ? Number(_count.rawValue) : 0
    // The vehicle keeps its MGRS position only while coordinates are shown as MGRS.
    readonly property var _unitsSettings: Orvane.settingsManager ? Orvane.settingsManager.unitsSettings : null
    readonly property bool _mgrsKept: _unitsSettings !== null && _unitsSettings.coordinateUnits.rawValue === 1
    readonly property bool stale: vehicle !== null && vehicle !== undefined && vehicle.connectionLost
    readonly property color fixColor: !_group || stale ? pal.colorGrey : lock >= 3 ? pal.colorGreen : lock === 2 ? pal.colorOrange : pal.colorRed

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: qsTr("GPS")
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "gpsSatellites"
        text: control._group ? control.satellites + " " + qsTr("sats") : "--"
        color: control.fixColor
        font.italic: control.stale
    }
    Label {
        objectName: "gpsHdop"
        visible: control._hdop !== null && !isNaN(control._hdop.rawValue)
        text: visible ? qsTr("HDOP %1").arg(Number(control._hdop.rawValue).toFixed(1)) : ""
        color: pal.text
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }

    TapHandler { onTapped: gpsDetails.open() }

    IndicatorDetails {
        id: gpsDetails
        objectName: "gpsDetails"
        title: qsTr("GPS Status")

        Label {
            objectName: "gpsNoData"
            visible: !control._group
            text: qsTr("No Vehicle connected")
            color: pal.text
        }
        // Name and value of each fact: the fix first, then what it is worth, then where.
        GridLayout {
            objectName: "gpsDetailsGrid"
            visible: !!control._group
            columns: 2
            columnSpacing: 16
            rowSpacing: 4
            Repeater {
                id: gpsRows
                readonly property var names: [ "count", "lock", "hdop", "vdop", "hacc", "vacc", "courseOverGround", "latDms", "lonDms", "mgrs" ]
                model: names.length * 2
                delegate: Label {
                    readonly property string factName: gpsRows.names[Math.floor(index / 2)]
                    readonly property bool isName: index % 2 === 0
                    readonly property var fact: control._group && control._group.factExists(factName) ? control._group.getFact(factName) : null
                    objectName: isName ? "" : "gpsValue_" + factName
                    text: !fact ? "" : isName ? fact.shortDescription
                        : (factName === "lock" ? fact.enumStringValue
                           : control.factText(fact))
                    // A fact the vehicle's group does not have takes no row, nor the MGRS
                    // position while the vehicle does not keep it.
                    visible: fact !== null && (factName !== "mgrs" || control._mgrsKept)
                    color: pal.text
                    font.bold: !isName
                }
            }
        }
        // The GPS settings page of the quick vehicle menu.
        Button {
            objectName: "gpsAdvancedSettings"
            visible: !!control._group
            text: qsTr("Advanced")
            onClicked: {
                if (Orvane.quickVehicleMenu && Orvane.quickVehicleMenu.openGpsSubMenu()) {
                    gpsDetails.close()
                }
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

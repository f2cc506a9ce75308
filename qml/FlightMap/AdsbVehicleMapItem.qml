import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0

// One ADS-B aircraft on the map: its icon turned to its heading (the alert icon while
// it is flagged) and its altitude in the user's vertical units below it.
MapQuickItem {
    id: root

    property double altitude: Number.NaN
    property string callsign: ""
    property double heading: 0
    property bool alert: false
    property real size: _metrics.height * 0.6

    readonly property var _units: Orvane.unitsConversion
    readonly property string altitudeText: {
        if (isNaN(altitude) || altitude === 0) {
            return "-"
        }
        var converted = _units ? _units.metersToAppSettingsVerticalDistanceUnits(altitude) : altitude
        var unit = _units ? _units.appSettingsVerticalDistanceUnitsString : "m"
        return Math.round(converted) + " " + unit
    }

    visible: coordinate.isValid
    anchorPoint.x: icon.width / 2
    anchorPoint.y: icon.height / 2

    FontMetrics { id: _metrics }

    sourceItem: Item {
        width: icon.width
        height: icon.height

        Image {
            id: icon
            objectName: "adsbIcon"
            source: root.alert ? "/images/AlertAircraft.svg" : "/images/AwarenessAircraft.svg"
            width: root.size
            height: root.size
            sourceSize.width: root.size
            sourceSize.height: root.size
            fillMode: Image.PreserveAspectFit
            transformOrigin: Item.Center
            rotation: root.heading
        }

        Text {
            objectName: "adsbAltitudeLabel"
            anchors.top: icon.bottom
            anchors.horizontalCenter: icon.horizontalCenter
            font.pointSize: Qt.application.font.pointSize * 0.75
            text: root.altitudeText
            style: Text.Outline
            styleColor: "white"
            color: "black"
        }
    }
}

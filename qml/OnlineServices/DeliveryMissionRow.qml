import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// One offered delivery: a pin, its address and its distance in the operator's units.
ItemDelegate {
    id: row

    property var mission: null

    OrvPalette { id: pal }

    function distanceText(metres) {
        var units = Orvane.settingsManager ? Orvane.settingsManager.unitsSettings.horizontalDistanceUnits.rawValue : 0
        // UnitsSettings.HorizontalDistanceUnitsFeet
        var feet = Orvane.settingsManager !== null && units === 0
        var value = Orvane.unitsConversion ? Orvane.unitsConversion.metersToAppSettingsHorizontalDistanceUnits(metres) : metres
        if (feet) {
            return value > 5280 ? (value / 5280).toFixed(1) + " " + qsTr("mi") : value.toFixed(1) + " " + qsTr("ft")
        }
        return value > 1000 ? (value / 1000).toFixed(1) + " " + qsTr("km") : value.toFixed(1) + " " + qsTr("m")
    }

    contentItem: RowLayout {
        spacing: 8
        Image {
            source: "/images/map-pin-solid.svg"
            sourceSize.height: 20
            fillMode: Image.PreserveAspectFit
            Layout.preferredHeight: 20
            Layout.preferredWidth: 20
        }
        Label {
            text: row.mission ? row.mission.address : ""
            font.bold: true
            color: row.hovered ? "blue" : pal.text
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Label {
            text: qsTr("(Distance %1)").arg(row.distanceText(row.mission ? row.mission.distance : 0))
            color: pal.text
        }
    }
}

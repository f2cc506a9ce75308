import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The weather at the flight's area as the airspace service tells it: its icon and the
// temperature in the unit of the user's temperature setting. Nothing is shown while
// there is no weather (no weather service, or no valid report).
Row {
    id: weather

    property var weatherInfo: null

    readonly property bool valid: weatherInfo !== null && weatherInfo !== undefined && weatherInfo.valid
    readonly property var _unitFact: Orvane.settingsManager && Orvane.settingsManager.unitsSettings
                                     ? Orvane.settingsManager.unitsSettings.temperatureUnits : null
    readonly property bool fahrenheit: _unitFact !== null && _unitFact !== undefined && _unitFact.rawValue === 1
    readonly property string temperatureText: {
        if (!valid) {
            return ""
        }
        var value = weatherInfo.temperature
        return fahrenheit ? Math.round(value * 1.8 + 32) + "\u00B0F" : Math.round(value) + "\u00B0C"
    }

    spacing: 4
    visible: valid

    OrvPalette { id: pal }

    Image {
        objectName: "weatherIcon"
        width: temperature.height
        height: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: weather.valid && weather.weatherInfo.icon !== "" ? weather.weatherInfo.icon : "unknown.svg"
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        id: temperature
        objectName: "weatherTemperature"
        text: weather.temperatureText
        color: pal.text
        anchors.verticalCenter: parent.verticalCenter
    }
}

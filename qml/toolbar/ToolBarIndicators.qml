import QtQuick 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The tool bar's status indicators, left to right: link, flight mode, the active
// vehicle's other mode indicators as its firmware plugin lists them (the region of
// interest while one is set, the VTOL state of a VTOL), armed state and messages; then
// the active vehicle's own indicators, as its firmware plugin lists them
// (for this build's vehicles: obstacle avoidance, GPS, link quality, cellular modem,
// RTK fix, battery and the station's own battery), or the battery and GPS showing "--"
// while there is no vehicle; then the core plugin's indicators (RTK corrections while
// there are any), and control handover while a control service is heard.
RowLayout {
    id: indicators
    objectName: "toolBarIndicators"
    spacing: 12

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The message indicator has its own place.
    readonly property string _messageIndicator: "qrc:/toolbar/MessageIndicator.qml"
    readonly property var vehicleIndicators: {
        if (!_vehicle) {
            return [ "qrc:/toolbar/BatteryIndicator.qml", "qrc:/toolbar/GPSIndicator.qml" ]
        }
        var list = []
        var urls = _vehicle.toolIndicators
        for (var i = 0; i < urls.length; i++) {
            if (String(urls[i]) !== _messageIndicator) {
                list.push(urls[i])
            }
        }
        return list
    }
    // The mode indicators the bar places itself, or the tool bar holds elsewhere.
    readonly property var _placedModeIndicators: [
        "qrc:/toolbar/LinkIndicator.qml", "qrc:/toolbar/ModeIndicator.qml",
        "qrc:/toolbar/ArmedIndicator.qml", "qrc:/toolbar/MultiVehicleSelector.qml"
    ]
    readonly property var modeIndicators: {
        var list = []
        var urls = _vehicle ? _vehicle.modeIndicators : []
        for (var i = 0; i < urls.length; i++) {
            if (_placedModeIndicators.indexOf(String(urls[i])) < 0) {
                list.push(urls[i])
            }
        }
        return list
    }
    readonly property var pluginIndicators: Orvane.corePlugin ? Orvane.corePlugin.toolBarIndicators : []

    LinkIndicator { }
    ModeIndicator { }

    Repeater {
        objectName: "modeIndicators"
        model: indicators.modeIndicators
        Loader {
            Layout.alignment: Qt.AlignVCenter
            source: modelData
            // A hidden indicator takes no room.
            visible: item !== null && (item.shown === undefined || item.shown)
        }
    }

    ArmedIndicator { }
    MessageIndicator { }

    Repeater {
        objectName: "vehicleIndicators"
        model: indicators.vehicleIndicators
        Loader {
            Layout.alignment: Qt.AlignVCenter
            source: modelData
            // A hidden indicator takes no room.
            visible: item !== null && (item.shown === undefined || item.shown)
        }
    }

    Repeater {
        objectName: "pluginIndicators"
        model: indicators.pluginIndicators
        Loader {
            Layout.alignment: Qt.AlignVCenter
            source: modelData
            // A hidden indicator takes no room.
            visible: item !== null && (item.shown === undefined || item.shown)
        }
    }

    ControlIndicator { }
    PairIndicator { }
}

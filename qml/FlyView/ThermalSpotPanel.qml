import QtQuick 2.15
import QtQuick.Controls 2.15

// The thermal camera's spot temperatures over the video: shown while the
// stream reports them.
Rectangle {
    id: panel
    objectName: "thermalSpotPanel"

    property var adapter: null

    visible: adapter !== null && adapter !== undefined && adapter.isValid
    color: "#a0000000"
    radius: 4
    width: column.implicitWidth + 16
    height: column.implicitHeight + 12

    function _degrees(value) {
        return value.toFixed(1) + " °C"
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2
        Label {
            objectName: "spotMaximum"
            text: qsTr("Max: ") + (panel.adapter ? panel._degrees(panel.adapter.spotTemperatureMax) : "")
            color: "white"
        }
        Label {
            objectName: "spotAverage"
            text: qsTr("Average: ") + (panel.adapter ? panel._degrees(panel.adapter.spotTemperatureMean) : "")
            color: "white"
        }
        Label {
            objectName: "spotMinimum"
            text: qsTr("Min: ") + (panel.adapter ? panel._degrees(panel.adapter.spotTemperatureMin) : "")
            color: "white"
        }
    }
}

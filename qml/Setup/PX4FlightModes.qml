import QtQuick 2.15
import QtQuick.Controls 2.15

// The flight-mode page of a PX4 vehicle: the mode switch and its six positions.
Loader {
    id: page
    objectName: "flightModesPage"
    property var vehicleComponent: null
    source: "qrc:/qml/PX4SimpleFlightModes.qml"
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The fly view, first cut: the active vehicle's instrument panel, or a plain
// notice while no vehicle is connected. The map comes with the map subsystem.
Rectangle {
    id: view
    objectName: "flyViewContent"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null

    color: pal.windowShadeDark
    implicitWidth: 800
    implicitHeight: 600

    OrvPalette { id: pal }

    Label {
        objectName: "noVehicleNotice"
        visible: !view.vehicle
        anchors.centerIn: parent
        text: qsTr("No vehicle connected. Add and connect a link in Settings, Comm Links.")
        color: pal.text
    }

    FlyViewInstrumentPanel {
        objectName: "instrumentPanel"
        visible: view.vehicle !== null && view.vehicle !== undefined
        vehicle: view.vehicle
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
    }
}

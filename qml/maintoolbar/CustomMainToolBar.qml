import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

import "qrc:/qml/Shell"
import "qrc:/QuickVehicleMenu" as QuickMenu

// The main tool bar of this build; the plan view shows it too. Its vehicle button
// opens the quick vehicle menu.
MainToolBar {
    id: bar

    customItems: [
        ToolButton {
            objectName: "quickVehicleMenuButton"
            text: qsTr("Vehicle")
            icon.source: "qrc:/images/vehicle.svg"
            icon.width: 20
            icon.height: 20
            visible: Orvane.quickVehicleMenu !== null
            onClicked: quickVehicleMenu.open()
        }
    ]

    QuickMenu.QuickVehicleMenu {
        id: quickVehicleMenu
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

import "qrc:/qml/Shell"
import "qrc:/QuickVehicleMenu" as QuickMenu

// The main tool bar of this build; the plan view shows it too. A click on the vehicle
// status opens the quick vehicle menu.
MainToolBar {
    id: bar

    vehicleStatusClickable: Orvane.quickVehicleMenu !== null && Orvane.quickVehicleMenu !== undefined
    onVehicleStatusClicked: quickVehicleMenu.open()

    QuickMenu.QuickVehicleMenu {
        id: quickVehicleMenu
    }
}

import QtQuick 2.15

import Orvane 1.0

// The Overview tab: the active vehicle's status rows.
MenuListPage {
    objectName: "overviewMenuPage"
    model: Orvane.quickVehicleMenu ? Orvane.quickVehicleMenu.statusMenuModel : null
    hint: Orvane.multiVehicleManager && Orvane.multiVehicleManager.activeVehicle ? qsTr("Choose a row for its details")
                                                                                  : qsTr("No Vehicle connected")
}

import QtQuick 2.15

import Orvane 1.0

// The preflight checklist tab: the vehicle's checklist and the operator's own, the
// first open at once.
MenuListPage {
    id: page
    objectName: "preFlightMenuPage"
    readonly property var proxy: Orvane.quickVehicleMenu ? Orvane.quickVehicleMenu.preflightCheckListMenuModel : null
    model: proxy
    Component.onCompleted: {
        var first = proxy ? proxy.get(0) : ({})
        if (first.content !== undefined) {
            openRow(0, first.content, first.title)
        }
    }
}

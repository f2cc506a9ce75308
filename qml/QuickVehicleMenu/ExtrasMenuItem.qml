import QtQuick 2.15

import Orvane 1.0

// The More tab: the extras rows; the menu may ask for one of them to be opened.
MenuListPage {
    id: page
    objectName: "extrasMenuPage"
    readonly property var menu: Orvane.quickVehicleMenu
    model: menu ? menu.extrasMenuModel : null

    function _openAsked() {
        if (!menu || menu.extraMenuCurrentIndex < 0) {
            return
        }
        var row = menu.extrasMenuModel.get(menu.extraMenuCurrentIndex)
        if (row.content !== undefined && row.content !== "") {
            openRow(menu.extraMenuCurrentIndex, row.content, row.title)
        }
    }

    Connections {
        target: page.menu
        function onExtraMenuCurrentIndexChanged() { page._openAsked() }
        function onManuallyOpenQuickVehicleSubMenu() { page._openAsked() }
    }
    Component.onCompleted: _openAsked()
}

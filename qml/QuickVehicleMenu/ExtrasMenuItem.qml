import QtQuick 2.15

import Orvane 1.0

// The More tab: the extras rows, then the About entry of the page's own; the menu may
// ask for one of the rows to be opened.
MenuListPage {
    id: page
    objectName: "extrasMenuPage"
    readonly property var menu: Orvane.quickVehicleMenu
    model: menu ? menu.extrasMenuModel : null

    // Not a row of the menu's list: it takes a place of its own after them.
    readonly property int _aboutRow: -2
    readonly property string _aboutPage: "qrc:/QuickVehicleMenu/AboutMenuItem.qml"
    footer: MenuRow {
        width: page.listWidth
        rowTitle: qsTr("About")
        rowIcon: "qrc:/images/circle-info-solid.svg"
        rowStatus: QuickVehicleMenuItem.None
        selected: page.currentRow === page._aboutRow
        onClicked: page.openRow(page._aboutRow, page._aboutPage, rowTitle)
    }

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

import QtQuick 2.15
import QtQuick.Dialogs 1.3

import Orvane 1.0

// The preflight checklist tab: the vehicle's checklist and the operator's own, the
// first open at once. Below them the operator imports a checklist of their own from a
// file, or removes it.
MenuListPage {
    id: page
    objectName: "preFlightMenuPage"
    readonly property var proxy: Orvane.quickVehicleMenu ? Orvane.quickVehicleMenu.preflightCheckListMenuModel : null
    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _custom: _vehicle ? _vehicle.customPreflightCheckList : null
    model: proxy
    function openVehicleChecklist() {
        var first = proxy ? proxy.get(0) : ({})
        if (first.content !== undefined) {
            openRow(0, first.content, first.title)
        }
    }
    Component.onCompleted: openVehicleChecklist()

    // The operator's own checklist removed: its row goes, and the vehicle's checklist
    // takes its place.
    Connections {
        target: page._custom
        function onDeletedPreflightCheckList() { page.openVehicleChecklist() }
    }

    footer: Column {
        width: page.listWidth
        MenuRow {
            objectName: "importCustomChecklist"
            width: parent.width
            rowTitle: qsTr("Import Checklist")
            rowIcon: "qrc:/images/subMenuButtonImage.png"
            rowStatus: QuickVehicleMenuItem.None
            rowClickable: page._custom !== null
            onClicked: importDialog.open()
        }
        MenuRow {
            objectName: "removeCustomChecklist"
            width: parent.width
            rowTitle: qsTr("Remove Checklist")
            rowIcon: "qrc:/images/subMenuButtonImage.png"
            rowStatus: QuickVehicleMenuItem.None
            rowClickable: page._custom !== null && page._custom.preflightCheckList.length > 0
            onClicked: page._custom.deletePreflightCheckList()
        }
    }

    FileDialog {
        id: importDialog
        objectName: "importCustomChecklistDialog"
        title: qsTr("Import a preflight checklist")
        selectExisting: true
        nameFilters: [ qsTr("Checklists (*.json)"), qsTr("All files (*)") ]
        folder: shortcuts.home
        onAccepted: {
            if (page._custom) {
                page._custom.importPreflightCheckList(fileUrl)
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import CustomQuickInterface 1.0
import Orvane.Controls 1.0

// The saved missions of the mission folder, cloud plans among them: load one into the
// plan, import a file, and in edit mode upload, export or delete a selection.
Popup {
    id: root
    objectName: "missionFileMenu"

    readonly property var missionFileManager: CustomQuickInterface.missionFileManager
    readonly property var filterModel: missionFileManager ? missionFileManager.filterModel : null
    property bool editMode: false
    readonly property alias selection: missionList.selection

    // To the plan view, which loads or imports the file into the current plan.
    signal loadMissionFile(string file)
    signal importMissionFile(url file)

    modal: true
    focus: true
    padding: 12
    width: parent ? Math.min(parent.width - 40, 640) : 640
    height: parent ? parent.height - 80 : 480
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    onOpened: {
        if (missionFileManager) {
            missionFileManager.updateMissionList()
        }
    }
    onClosed: {
        editMode = false
        missionList.clearSelection()
    }
    onEditModeChanged: {
        if (!editMode) {
            header.selectAll = false
            missionList.clearSelection()
        }
    }

    function askLoad(entry) {
        loadDialog.entry = entry
        loadDialog.open()
    }

    function askDelete() {
        deleteDialog.count = selection.length
        deleteDialog.open()
    }

    function askUpload() {
        var local = []
        for (var i = 0; i < selection.length; i++) {
            if (!selection[i].isFromCloud) {
                local.push(selection[i])
            }
        }
        if (local.length === 0) {
            noSelectionDialog.open()
            return
        }
        uploadDialog.missions = local
        uploadDialog.open()
    }

    function askExport() {
        exportDialog.open()
    }

    function askImport() {
        importDialog.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        MissionFileMenuHeader {
            id: header
            Layout.fillWidth: true
            menu: root
            onSelectAllChanged: missionList.selectAll(selectAll)
        }

        MissionFileMenuList {
            id: missionList
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: count > 0
            menu: root
        }

        Label {
            objectName: "missionFileMenuEmpty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: missionList.count === 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("No missions available.")
        }

        MissionFileMenuBulkEditor {
            Layout.fillWidth: true
            visible: root.editMode
            menu: root
        }
    }

    Dialog {
        id: loadDialog
        objectName: "missionLoadDialog"
        property var entry: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Confirm loading mission")
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Do you want to load %1 ?").arg(loadDialog.entry ? loadDialog.entry.name : "") }
        onAccepted: {
            if (entry) {
                root.loadMissionFile(entry.filePath)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "missionDeleteDialog"
        property int count: 0
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Confirm deleting missions")
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Do you want to delete %1 missions?").arg(deleteDialog.count) }
        onAccepted: {
            if (root.missionFileManager) {
                root.missionFileManager.deleteMissions(root.selection)
            }
            root.editMode = false
        }
        onRejected: root.editMode = false
    }

    Dialog {
        id: noSelectionDialog
        objectName: "missionNoSelectionDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("No Missions Selected")
        standardButtons: Dialog.Ok
        Label { text: qsTr("To perform an action, select any mission file first.") }
        onClosed: root.editMode = false
    }

    Dialog {
        id: uploadDialog
        objectName: "missionUploadDialog"
        property var missions: []
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Confirm uploading missions to cloud")
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Do you want to upload to cloud %1 missions?").arg(uploadDialog.missions.length) }
        onAccepted: {
            if (root.missionFileManager) {
                root.missionFileManager.uploadToCloud(missions)
            }
            root.editMode = false
            root.close()
        }
        onRejected: root.editMode = false
    }

    SKLFileDialog {
        id: exportDialog
        objectName: "missionExportDialog"
        title: qsTr("Export missions to")
        selectFolder: true
        onAccepted: {
            if (root.missionFileManager) {
                root.missionFileManager.exportMissions(root.selection, fileUrl.toString())
            }
            root.editMode = false
        }
        onRejected: root.editMode = false
    }

    SKLFileDialog {
        id: importDialog
        objectName: "missionImportDialog"
        title: qsTr("Import mission")
        nameFilters: [ qsTr("Mission files (*.plan)"), qsTr("Garmin files (*.gpx)") ]
        onAccepted: root.importMissionFile(fileUrl)
    }
}

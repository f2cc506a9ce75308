import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The AR marker menu of the fly view: its button opens the panel, where the operator
// picks the affiliation of the markers the next clicks on the map or in the video place
// (or stops placing), sees the markers, edits them (names, affiliation, deletions, saved
// at once), imports and exports marker files and removes them all. Import and export
// problems and duplicate uids of an import are asked about in dialogs.
Item {
    id: menu
    objectName: "arMarkerMenu"
    readonly property var controller: typeof arMarkerController !== "undefined" ? arMarkerController : null
    property bool editMode: false
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property string _folder: _appSettings ? "file://" + _appSettings.markersSavePath : ""
    readonly property var _names: [qsTr("None"), qsTr("Friendly"), qsTr("Hostile"), qsTr("Neutral"), qsTr("Unknown")]

    width: button.width + (panel.visible ? panel.width + 8 : 0)
    height: Math.max(button.height, panel.visible ? panel.height : 0)

    OrvPalette { id: pal }

    function setEditMode(on) {
        if (!controller) {
            return
        }
        controller.resetBuffer()
        controller.toggleSelectAllBufferMarkers(false)
        editMode = on
    }

    Button {
        id: button
        objectName: "arMarkerButton"
        text: qsTr("Markers")
        checkable: true
        checked: panel.visible
        onClicked: {
            panel.visible = !panel.visible
            if (!panel.visible && menu.controller) {
                menu.controller.affiliationType = 0
                menu.editMode = false
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "arMarkerPanel"
        visible: false
        anchors.left: button.right
        anchors.leftMargin: 8
        width: Math.max(320, column.implicitWidth + 16)
        height: column.implicitHeight + 16
        color: pal.window
        opacity: 0.95
        radius: 4
        border.color: pal.text

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            Label {
                text: qsTr("Place markers")
                font.bold: true
                color: pal.text
            }
            RowLayout {
                spacing: 4
                Repeater {
                    model: [1, 2, 3, 4]
                    delegate: Button {
                        objectName: "arMarkerPlace_" + menu._names[modelData]
                        text: menu._names[modelData]
                        checkable: true
                        checked: menu.controller !== null && menu.controller.affiliationType === modelData
                        onClicked: menu.controller.affiliationType = checked ? modelData : 0
                    }
                }
            }
            Label {
                objectName: "arMarkerPlaceHint"
                visible: menu.controller !== null && menu.controller.affiliationType !== 0
                text: qsTr("Click the map or the video to place a %1 marker.").arg(menu.controller
                          ? menu._names[menu.controller.affiliationType] : "")
                color: pal.text
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            RowLayout {
                Label {
                    text: menu.editMode ? qsTr("Edit markers") : qsTr("Markers: %1").arg(menu.controller ? menu.controller.model.size : 0)
                    font.bold: true
                    color: pal.text
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "arMarkerEditButton"
                    text: menu.editMode ? qsTr("Cancel") : qsTr("Edit")
                    enabled: menu.controller !== null
                    onClicked: menu.setEditMode(!menu.editMode)
                }
            }

            // The markers, or the edit buffer in edit mode.
            ListView {
                id: list
                objectName: "arMarkerList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 220)
                clip: true
                model: menu.controller ? (menu.editMode ? menu.controller.buffer : menu.controller.model) : null
                delegate: RowLayout {
                    width: list.width
                    spacing: 4
                    CheckBox {
                        objectName: "arMarkerSelect_" + index
                        visible: menu.editMode
                        checked: selected
                        onToggled: selected = checked
                    }
                    Image {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        source: icon === "" ? "" : "qrc:" + icon
                        fillMode: Image.PreserveAspectFit
                    }
                    Label {
                        visible: !menu.editMode
                        objectName: "arMarkerListName_" + index
                        text: name + (isLocal ? "" : qsTr(" (network)"))
                        color: pal.text
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    TextField {
                        objectName: "arMarkerNameField_" + index
                        visible: menu.editMode
                        text: name
                        Layout.fillWidth: true
                        onEditingFinished: if (text !== name) name = text
                    }
                    ComboBox {
                        objectName: "arMarkerAffiliation_" + index
                        visible: menu.editMode
                        model: menu._names
                        currentIndex: affiliationType
                        Layout.preferredWidth: 100
                        onActivated: affiliationType = index
                    }
                }
            }

            RowLayout {
                visible: menu.editMode
                Button {
                    objectName: "arMarkerDeleteButton"
                    text: qsTr("Delete selected")
                    onClicked: menu.controller.bufferRemoveSelected()
                }
                Button {
                    objectName: "arMarkerSaveButton"
                    text: qsTr("Save")
                    onClicked: {
                        menu.controller.saveChanges()
                        menu.setEditMode(false)
                    }
                }
            }
            RowLayout {
                visible: !menu.editMode
                Button {
                    objectName: "arMarkerImportButton"
                    text: qsTr("Import...")
                    onClicked: menu._openInMarkers(importDialog)
                }
                Button {
                    objectName: "arMarkerExportButton"
                    text: qsTr("Export...")
                    onClicked: menu._openInMarkers(exportDialog)
                }
                Button {
                    objectName: "arMarkerRemoveAllButton"
                    text: qsTr("Remove all")
                    onClicked: menu.controller.removeAllArMarker()
                }
            }
        }
    }

    // The desktop's dialog is made by the first open and starts in the working folder; it
    // takes the folder only once it exists.
    function _openInMarkers(dialog) {
        dialog.open()
        dialog.folder = _folder !== "" ? _folder : dialog.shortcuts.home
    }

    Dialogs.FileDialog {
        id: importDialog
        objectName: "arMarkerImportDialog"
        title: qsTr("Import markers")
        selectExisting: true
        nameFilters: [qsTr("Marker files (*.csv)")]
        onAccepted: menu.controller.openMarkerFile(fileUrl)
    }

    Dialogs.FileDialog {
        id: exportDialog
        objectName: "arMarkerExportDialog"
        title: qsTr("Export markers")
        selectExisting: false
        defaultSuffix: "csv"
        nameFilters: [qsTr("Marker files (*.csv)")]
        onAccepted: menu.controller.exportMarkers(fileUrl)
    }

    Dialog {
        objectName: "arMarkerMessageDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Import/Export Error")
        visible: menu.controller !== null && menu.controller.showPopup
        Label {
            objectName: "arMarkerMessageText"
            text: menu.controller ? menu.controller.popupMessage : ""
            wrapMode: Text.WordWrap
            width: 360
        }
        footer: DialogButtonBox {
            Button {
                objectName: "arMarkerMessageDismiss"
                text: qsTr("Dismiss")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onClosed: if (menu.controller) menu.controller.showPopup = false
    }

    Dialog {
        id: conflictDialog
        objectName: "arMarkerConflictDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Conflicting Markers Ids")
        visible: menu.controller !== null && menu.controller.showIoConflict
        property bool answered: false
        onOpened: answered = false
        ColumnLayout {
            Label {
                text: menu.controller ? menu.controller.conflictMessage : ""
                wrapMode: Text.WordWrap
                Layout.preferredWidth: 360
            }
            Switch {
                id: applyToAll
                objectName: "arMarkerApplyToAll"
                text: qsTr("Apply to all")
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "arMarkerConflictSkip"
                text: qsTr("Skip")
                onClicked: {
                    conflictDialog.answered = true
                    menu.controller.ioConflictResponse(1, applyToAll.checked)
                }
            }
            Button {
                objectName: "arMarkerConflictReplace"
                text: qsTr("Replace")
                onClicked: {
                    conflictDialog.answered = true
                    menu.controller.ioConflictResponse(2, applyToAll.checked)
                }
            }
        }
        // Closed while the question is open: skip for all.
        onClosed: if (!answered && menu.controller && menu.controller.showIoConflict) menu.controller.ioConflictResponse(1, true)
    }
}

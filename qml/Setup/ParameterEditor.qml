import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The vehicle's parameters: categories and groups on the left, the chosen group's
// parameters (or what the search found) on the right. A parameter opens in an
// editor that checks the typed value against the parameter's metadata; only a
// valid value goes to the vehicle. A parameter file is compared with the vehicle
// first: what would change and what is refused are shown, and nothing is sent
// until the operator says so.
Rectangle {
    id: page
    objectName: "parameterEditor"

    readonly property alias controller: controller
    readonly property var parameterList: parameterList
    readonly property bool hasParameters: controller.categories.count > 0
    readonly property bool searching: controller.searchText.trim() !== "" || controller.showModifiedOnly
    // Set once an edit made here touched a parameter that needs a vehicle reboot.
    property bool rebootRequired: false
    readonly property int refusedCount: _refusedCount()
    // Parameter files are saved to and loaded from the Parameters save folder (the
    // home folder when there are no settings).
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property string parameterFolder: _appSettings && _appSettings.parameterSavePath !== ""
                                              ? _folderUrl(_appSettings.parameterSavePath) : ""

    // A refresh asked here: the whole set is read again and its progress shown until it ends.
    property bool refreshing: false
    property real refreshProgress: 0
    property bool _refreshProgressSeen: false
    readonly property var _parameterManager: controller.vehicle ? controller.vehicle.parameterManager : null

    function refresh() {
        refreshProgress = 0
        _refreshProgressSeen = false
        refreshing = true
        refreshTimeout.restart()
        controller.refresh()
    }

    function _folderUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/")
    }

    // Opens the editor for a parameter fact.
    function editParameter(fact) {
        if (!fact) {
            return
        }
        editDialog.fact = fact
        editDialog.startValue = fact.rawValue
        editDialog.open()
    }

    // Compares a parameter file with the vehicle and shows the result once the file is
    // read; nothing is sent. False when the file cannot be read at all.
    function loadFromFile(fileUrl) {
        return controller.buildDiffFromFile(fileUrl)
    }
    Connections {
        target: controller
        function onDiffBuilt(ok) {
            if (ok) {
                loadDialog.open()
            }
        }
    }

    // Sends the ticked, acceptable differences of the reviewed file.
    function sendLoadedParameters() {
        controller.sendDiff()
        controller.clearDiff()
        loadDialog.close()
    }

    function cancelLoad() {
        controller.clearDiff()
        loadDialog.close()
    }

    function saveToFile(fileUrl) {
        controller.saveToFile(fileUrl)
    }

    // The file dialogs of the tools menu, opened in the Parameters folder. The folder
    // is given once the dialog shows: one given before is not kept. Each returns the
    // dialog it opened.
    function openLoadDialog() {
        return _openFileDialog(openDialogLoader)
    }
    function openSaveDialog() {
        return _openFileDialog(saveDialogLoader)
    }
    function _openFileDialog(loader) {
        loader.active = true
        var dialog = loader.item
        dialog.open()
        dialog.folder = page.parameterFolder !== "" ? page.parameterFolder : dialog.shortcuts.home
        return dialog
    }

    function _prefixOf(name) {
        var cut = name.indexOf("_")
        return cut > 0 ? name.substring(0, cut) : name
    }

    function _refusedCount() {
        var n = 0
        var list = controller.diffList
        for (var i = 0; i < list.count; i++) {
            if (list.get(i).refusedReason !== "") {
                n++
            }
        }
        return n
    }

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 700

    OrvPalette { id: pal }

    ParameterEditorController { id: controller }

    // Parameters that arrive after the page was made: the first group is shown
    // once there is one, unless the operator has chosen or is searching. A new
    // category is listed before its first group is, so the choice waits until the
    // parameter has been placed.
    function _selectFirstGroup() {
        if (!controller.currentGroup && !page.searching && controller.categories.count > 0) {
            controller.currentCategory = controller.categories.get(0)
        }
    }
    Connections {
        target: controller.categories
        function onCountChanged() { Qt.callLater(page._selectFirstGroup) }
    }

    // The load progress runs up to 1 as the values come in and drops to 0 when the
    // last one is in.
    Connections {
        target: page.refreshing ? page._parameterManager : null
        function onLoadProgressChanged(value) {
            if (value > 0) {
                page._refreshProgressSeen = true
                page.refreshProgress = value
                refreshTimeout.restart()
            } else if (page._refreshProgressSeen) {
                page.refreshing = false
            }
        }
    }
    // A vehicle that does not answer: the refresh is not shown for ever.
    Timer {
        id: refreshTimeout
        interval: 15000
        onTriggered: page.refreshing = false
    }

    // ---- refresh and notices ----
    // They lie over the bottom of the list while they show, so that no row of the list
    // moves under the pointer when one comes or goes.
    Column {
        objectName: "parameterNotices"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 6
        z: 1

        Rectangle {
            visible: page.refreshing
            width: parent.width
            implicitHeight: refreshRow.implicitHeight + 12
            color: pal.window
            border.color: pal.windowShade
            radius: 3
            // Over the list: it takes the clicks that land on it.
            MouseArea { anchors.fill: parent }

            RowLayout {
                id: refreshRow
                objectName: "refreshProgressRow"
                visible: page.refreshing
                anchors.fill: parent
                anchors.margins: 6
                spacing: 8
                Label {
                    text: qsTr("Reading the parameters from the vehicle")
                    color: pal.text
                }
                ProgressBar {
                    id: refreshProgressBar
                    objectName: "refreshProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: page.refreshProgress
                    indeterminate: page.refreshProgress <= 0
                }
                Label {
                    text: page.refreshProgress > 0 ? Math.floor(page.refreshProgress * 100) + " %" : ""
                    color: pal.text
                }
            }
        }

        Rectangle {
            objectName: "rebootNotice"
            visible: page.rebootRequired
            width: parent.width
            implicitHeight: rebootRow.implicitHeight + 12
            color: pal.alertBackground
            border.color: pal.alertBorder
            radius: 3
            MouseArea { anchors.fill: parent }

            RowLayout {
                id: rebootRow
                anchors.fill: parent
                anchors.margins: 6
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Changed parameters require a vehicle reboot to take effect.")
                    color: pal.alertText
                    wrapMode: Text.WordWrap
                }
                Button {
                    text: qsTr("Dismiss")
                    onClicked: page.rebootRequired = false
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        // ---- search and tools ----
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextField {
                id: searchField
                objectName: "parameterSearch"
                Layout.preferredWidth: 280
                placeholderText: qsTr("Search name or description")
                selectByMouse: true
                color: pal.textFieldText
                onTextChanged: controller.searchText = text
                Keys.onEscapePressed: text = ""
                background: Rectangle {
                    implicitHeight: 36
                    color: pal.textField
                    border.color: searchField.activeFocus ? pal.buttonHighlight : pal.textFieldBorder
                    radius: 3
                }
            }
            Button {
                objectName: "clearSearchButton"
                text: qsTr("Clear")
                enabled: searchField.text !== ""
                onClicked: searchField.text = ""
            }
            CheckBox {
                objectName: "modifiedOnlyCheck"
                text: qsTr("Show modified only")
                checked: controller.showModifiedOnly
                onToggled: controller.showModifiedOnly = checked
                contentItem: Label {
                    leftPadding: parent.indicator.width + parent.spacing
                    text: parent.text
                    color: pal.text
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Item { Layout.fillWidth: true }

            Button {
                objectName: "refreshButton"
                text: page.refreshing ? qsTr("Refreshing...") : qsTr("Refresh")
                enabled: !page.refreshing && page.hasParameters
                onClicked: page.refresh()
            }
            Button {
                id: toolsButton
                objectName: "toolsButton"
                text: qsTr("Tools")
                onClicked: toolsMenu.open()

                Menu {
                    id: toolsMenu
                    objectName: "toolsMenu"
                    y: toolsButton.height
                    // As wide as its longest entry, opened towards the window's inside and
                    // kept within it, so no entry is cut.
                    width: {
                        var widest = 0
                        for (var i = 0; i < count; i++) {
                            var entry = itemAt(i)
                            widest = Math.max(widest, entry ? entry.implicitWidth : 0)
                        }
                        return widest + leftPadding + rightPadding
                    }
                    x: toolsButton.width - width
                    margins: 4
                    MenuItem {
                        text: qsTr("Load from file...")
                        enabled: page.hasParameters
                        onTriggered: page.openLoadDialog()
                    }
                    MenuItem {
                        text: qsTr("Save to file...")
                        enabled: page.hasParameters
                        onTriggered: page.openSaveDialog()
                    }
                    MenuSeparator { }
                    MenuItem {
                        text: qsTr("Reset all to firmware's defaults")
                        enabled: page.hasParameters
                        onTriggered: resetDialog.ask(false)
                    }
                    MenuItem {
                        text: qsTr("Reset to vehicle's configuration defaults")
                        enabled: page.hasParameters
                        onTriggered: resetDialog.ask(true)
                    }
                }
            }
        }

        Label {
            objectName: "waitingNotice"
            visible: !page.hasParameters
            Layout.fillWidth: true
            Layout.topMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("The vehicle has not sent any parameters yet.")
            color: pal.text
        }

        // ---- categories and parameters ----
        RowLayout {
            visible: page.hasParameters
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 220
                color: pal.windowShade
                radius: 3

                ListView {
                    id: categoryList
                    objectName: "categoryList"
                    anchors.fill: parent
                    anchors.margins: 4
                    clip: true
                    model: controller.categories
                    ScrollBar.vertical: ScrollBar { }
                    delegate: Column {
                        readonly property var category: object
                        width: categoryList.width

                        Label {
                            width: parent.width
                            topPadding: 8
                            bottomPadding: 2
                            leftPadding: 6
                            text: category.name
                            color: pal.text
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Repeater {
                            model: category.groups
                            delegate: ItemDelegate {
                                readonly property var group: object
                                readonly property bool current: controller.parameters === group.facts
                                objectName: "groupButton_" + category.name + "_" + group.name
                                width: categoryList.width
                                implicitHeight: 32
                                leftPadding: 18
                                // Choosing a group ends a search: the list is the group's.
                                onClicked: {
                                    searchField.text = ""
                                    controller.showModifiedOnly = false
                                    controller.currentCategory = category
                                    controller.currentGroup = group
                                }
                                background: Rectangle {
                                    color: current ? pal.buttonHighlight : (parent.hovered ? pal.hoverColor : "transparent")
                                    radius: 3
                                }
                                contentItem: Label {
                                    text: group.name
                                    color: current ? pal.buttonHighlightText : pal.text
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 2

                Label {
                    objectName: "listHeading"
                    Layout.fillWidth: true
                    // The selection is dropped silently when a search starts; the list
                    // itself tells which one is shown.
                    readonly property bool browsing: controller.parameters !== null && controller.currentGroup !== null
                                                     && controller.parameters === controller.currentGroup.facts
                    text: browsing && controller.currentCategory
                          ? controller.currentCategory.name + " / " + controller.currentGroup.name
                          : page.searching ? qsTr("Parameters found: %1").arg(parameterList.count) : ""
                    color: pal.text
                    font.bold: true
                    elide: Text.ElideRight
                }

                // Column titles.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Label { Layout.preferredWidth: 200; leftPadding: 8; text: qsTr("Name"); color: pal.text; opacity: 0.7 }
                    Label { Layout.preferredWidth: 180; text: qsTr("Value"); color: pal.text; opacity: 0.7 }
                    Label { Layout.fillWidth: true; text: qsTr("Description"); color: pal.text; opacity: 0.7 }
                }

                ListView {
                    id: parameterList
                    objectName: "parameterList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: controller.parameters
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { }

                    // Long lists are broken up by the names' prefixes (the text before
                    // the first "_"), the way autopilots name their parameter families.
                    // The row's height is set at once (a positioner would set it only at
                    // the next polish, and the view would make a row for every parameter
                    // to fill its height with rows of height zero). The rows' bindings
                    // read the row's own fact and the view's model only (not the view's
                    // count, which the view updates while it lays the rows out): while the page
                    // switches lists or a search result is rebuilt a row may briefly
                    // hold no fact, or have no row before it.
                    delegate: Item {
                        id: rowItem
                        readonly property var fact: object
                        readonly property var previousFact: index > 0 && parameterList.model ? parameterList.model.get(index - 1) : null
                        readonly property bool modified: !!fact && fact.defaultValueAvailable && !fact.valueEqualsDefault
                        readonly property string prefix: fact ? page._prefixOf(fact.name) : ""
                        readonly property bool startsPrefix: !!fact && !!parameterList.model && parameterList.model.count >= 12
                                                             && (index === 0 || (!!previousFact && page._prefixOf(previousFact.name) !== prefix))
                        width: parameterList.width
                        height: (startsPrefix ? prefixHeading.implicitHeight : 0) + parameterRow.implicitHeight

                        Label {
                            id: prefixHeading
                            objectName: "prefixHeading"
                            visible: rowItem.startsPrefix
                            width: parent.width
                            topPadding: index === 0 ? 2 : 10
                            bottomPadding: 2
                            leftPadding: 8
                            text: rowItem.prefix
                            color: pal.text
                            opacity: 0.7
                            font.bold: true
                        }

                        ItemDelegate {
                            id: parameterRow
                            objectName: !!rowItem.fact ? "parameterRow_" + rowItem.fact.name : ""
                            y: rowItem.startsPrefix ? prefixHeading.implicitHeight : 0
                            width: parent.width
                            implicitHeight: 34
                            padding: 0
                            onClicked: page.editParameter(rowItem.fact)
                            background: Rectangle {
                                color: parent.hovered ? pal.hoverColor : (index % 2 ? pal.windowShade : "transparent")
                            }
                            contentItem: RowLayout {
                                spacing: 12
                                Label {
                                    Layout.preferredWidth: 200
                                    leftPadding: 8
                                    text: !!rowItem.fact ? rowItem.fact.name : ""
                                    color: rowItem.modified ? pal.colorOrange : pal.text
                                    font.bold: rowItem.modified
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "parameterValue"
                                    Layout.preferredWidth: 180
                                    text: !rowItem.fact ? ""
                                          : rowItem.fact.enumOrValueString + (rowItem.fact.units !== "" ? " " + rowItem.fact.units : "")
                                    color: pal.text
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: !rowItem.fact ? ""
                                          : (rowItem.fact.vehicleRebootRequired ? qsTr("[reboot] ") : "") + rowItem.fact.shortDescription
                                    color: pal.text
                                    opacity: 0.8
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- one parameter ----
    Dialog {
        id: editDialog
        objectName: "parameterEditDialog"

        property var fact: null
        property var startValue
        readonly property var valueEditor: editor.item

        title: fact ? fact.name : ""
        modal: true
        width: Math.min(page.width - 40, 560)
        x: (page.width - width) / 2
        y: Math.max(20, (page.height - height) / 3)
        // A typed value is written with Save (or Enter); choices are written at once.
        function save() {
            if (editor.kind === "text" && editor.item && !editor.item.commit()) {
                return false
            }
            close()
            return true
        }

        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "saveValueButton"
                visible: editor.kind === "text" && editDialog.fact !== null && !editDialog.fact.readOnly
                text: qsTr("Save")
                onClicked: editDialog.save()
            }
            Button {
                objectName: "closeEditButton"
                text: qsTr("Close")
                onClicked: editDialog.close()
            }
        }

        onClosed: {
            if (fact && fact.vehicleRebootRequired && fact.rawValue !== startValue) {
                page.rebootRequired = true
            }
            fact = null
        }

        ColumnLayout {
            width: editDialog.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: editDialog.fact ? editDialog.fact.shortDescription : ""
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: editDialog.fact && editDialog.fact.longDescription !== editDialog.fact.shortDescription
                      ? editDialog.fact.longDescription : ""
                wrapMode: Text.WordWrap
                opacity: 0.85
            }

            FactEditor {
                id: editor
                objectName: "parameterValueEditor"
                Layout.fillWidth: true
                fact: editDialog.fact
            }

            Label {
                objectName: "parameterRange"
                Layout.fillWidth: true
                visible: text !== ""
                opacity: 0.8
                text: {
                    var f = editDialog.fact
                    if (!f || f.typeIsString || f.enumStrings.length > 0) {
                        return ""
                    }
                    var parts = []
                    if (!f.minIsDefaultForType || !f.maxIsDefaultForType) {
                        parts.push(qsTr("Range: %1 to %2").arg(f.minString).arg(f.maxString) + (f.units !== "" ? " " + f.units : ""))
                    }
                    if (f.defaultValueAvailable) {
                        parts.push(qsTr("Default: %1").arg(f.defaultValueString))
                    }
                    return parts.join("    ")
                }
            }
            Label {
                objectName: "parameterRebootNote"
                Layout.fillWidth: true
                visible: editDialog.fact !== null && editDialog.fact.vehicleRebootRequired
                text: qsTr("A change of this parameter takes effect after the vehicle is rebooted.")
                color: pal.colorOrange
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                visible: editDialog.fact !== null && editDialog.fact.readOnly
                text: qsTr("This parameter is read only.")
                wrapMode: Text.WordWrap
            }
            Button {
                objectName: "resetToDefaultButton"
                visible: editDialog.fact !== null && editDialog.fact.defaultValueAvailable && !editDialog.fact.readOnly
                enabled: editDialog.fact !== null && !editDialog.fact.valueEqualsDefault
                text: qsTr("Reset to default")
                onClicked: editDialog.fact.value = editDialog.fact.defaultValue
            }
            CheckBox {
                id: advancedCheck
                objectName: "parameterAdvancedCheck"
                text: qsTr("Advanced settings")
                checked: false
            }
            Button {
                objectName: "setRcToParamButton"
                visible: advancedCheck.checked && editDialog.fact !== null && !editDialog.fact.readOnly
                         && !editDialog.fact.typeIsString && !editDialog.fact.typeIsBool
                text: qsTr("Set RC to Param")
                onClicked: page.openRcToParam(editDialog.fact)
            }
        }
        onOpened: advancedCheck.checked = false
    }

    // ---- binding a parameter to an RC tuning channel ----
    property var rcToParamDialog: null
    function openRcToParam(fact) {
        if (rcToParamDialog) {
            rcToParamDialog.destroy()
        }
        rcToParamDialog = rcToParamComponent.createObject(page, { fact: fact })
        rcToParamDialog.open()
        return rcToParamDialog
    }
    Component {
        id: rcToParamComponent
        RCToParamDialog {
            onClosed: {
                page.rcToParamDialog = null
                destroy()
            }
        }
    }

    // ---- a parameter file against the vehicle ----
    Dialog {
        id: loadDialog
        objectName: "parameterLoadDialog"

        readonly property int entryCount: controller.diffList.count
        readonly property int sendCount: {
            var n = 0
            var list = controller.diffList
            for (var i = 0; i < list.count; i++) {
                var entry = list.get(i)
                if (entry && entry.load && entry.refusedReason === "") {
                    n++
                }
            }
            return n
        }

        title: qsTr("Load Parameters From File")
        modal: true
        closePolicy: Popup.NoAutoClose
        width: Math.min(page.width - 40, 760)
        height: Math.min(page.height - 40, 560)
        x: (page.width - width) / 2
        y: (page.height - height) / 2

        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "sendLoadedButton"
                text: loadDialog.sendCount > 0 ? qsTr("Send %1 to vehicle").arg(loadDialog.sendCount) : qsTr("Send")
                enabled: loadDialog.sendCount > 0
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "cancelLoadButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: page.sendLoadedParameters()
        onRejected: page.cancelLoad()

        ColumnLayout {
            anchors.fill: parent
            spacing: 6

            Label {
                objectName: "loadSummary"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: loadDialog.entryCount === 0
                      ? qsTr("The file holds no values that differ from the vehicle's.")
                      : qsTr("Values that differ from the vehicle's: %1. To be sent: %2. Refused, never sent: %3.")
                            .arg(loadDialog.entryCount).arg(loadDialog.sendCount).arg(page.refusedCount)
            }
            Label {
                objectName: "repeatedLinesNote"
                visible: controller.diffRepeatedLines > 0
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Lines that name a parameter again: %1. The last line of each parameter is the one used.")
                          .arg(controller.diffRepeatedLines)
                color: pal.warningText
            }
            Label {
                objectName: "missingNote"
                visible: controller.diffMissingCount > 0
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Parameters the vehicle does not have, never sent: %1.").arg(controller.diffMissingCount)
                      + (controller.diffMissingNotListed > 0
                         ? " " + qsTr("%1 of them are not listed.").arg(controller.diffMissingNotListed) : "")
                color: pal.warningText
            }
            Label {
                objectName: "otherVehicleWarning"
                visible: controller.diffOtherVehicle
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This file was saved from a vehicle with another system id. Check every value before sending.")
                color: pal.warningText
            }
            Label {
                objectName: "multipleComponentsWarning"
                visible: controller.diffMultipleComponents
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("The file holds parameters of more than one component.")
                color: pal.warningText
            }

            // Rows are made as they come into view: a file may differ in every parameter.
            ListView {
                id: diffRows
                objectName: "diffRows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                visible: loadDialog.entryCount > 0
                spacing: 2
                model: controller.diffList
                ScrollBar.vertical: ScrollBar { }
                delegate: RowLayout {
                    readonly property var entry: object
                    readonly property bool refused: entry.refusedReason !== ""
                    objectName: "diffRow_" + entry.name
                    width: ListView.view.width - 16
                    spacing: 8

                    CheckBox {
                        checked: entry.load
                        enabled: !refused
                        onToggled: entry.load = checked
                    }
                    Label {
                        Layout.preferredWidth: 200
                        text: entry.componentId + ":" + entry.name
                        elide: Text.ElideRight
                        font.bold: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "diffValues"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: (entry.noVehicleValue ? qsTr("not on the vehicle") : entry.vehicleValue)
                                  + "  \u2192  " + entry.fileValue + (entry.units !== "" ? " " + entry.units : "")
                        }
                        Label {
                            objectName: "diffRefusal"
                            visible: refused
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Refused: %1").arg(entry.refusedReason)
                            color: pal.colorRed
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetParametersDialog"
        property bool vehicleConfiguration: false
        function ask(toVehicleConfiguration) {
            vehicleConfiguration = toVehicleConfiguration
            open()
        }
        title: qsTr("Reset Parameters")
        modal: true
        width: Math.min(page.width - 40, 460)
        x: (page.width - width) / 2
        y: (page.height - height) / 3
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: resetDialog.availableWidth
            wrapMode: Text.WordWrap
            text: resetDialog.vehicleConfiguration
                  ? qsTr("Reset all parameters to the vehicle's configuration defaults? The vehicle may need a reboot.")
                  : qsTr("Reset all parameters to the firmware's defaults? Every setting of the vehicle is lost, including its calibration. The vehicle may need a reboot.")
        }
        onAccepted: {
            if (vehicleConfiguration) {
                controller.resetAllToVehicleConfiguration()
            } else {
                controller.resetAllToDefaults()
            }
        }
    }

    // The file dialogs are made when first used: each costs more to make than the rest
    // of the page.
    Loader {
        id: openDialogLoader
        active: false
        sourceComponent: Component {
            Dialogs.FileDialog {
                objectName: "loadParametersDialog"
                title: qsTr("Load Parameters")
                selectExisting: true
                nameFilters: [ qsTr("Parameter files (*.%1)").arg(Orvane.parameterFileExtension || "params"), qsTr("All files (*)") ]
                onAccepted: page.loadFromFile(fileUrl)
            }
        }
    }

    Loader {
        id: saveDialogLoader
        active: false
        sourceComponent: Component {
            Dialogs.FileDialog {
                objectName: "saveParametersDialog"
                title: qsTr("Save Parameters")
                selectExisting: false
                defaultSuffix: Orvane.parameterFileExtension || "params"
                nameFilters: [ qsTr("Parameter files (*.%1)").arg(Orvane.parameterFileExtension || "params"), qsTr("All files (*)") ]
                onAccepted: page.saveToFile(fileUrl)
            }
        }
    }
}

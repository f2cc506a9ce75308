import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "AnalyzeView"

// The vehicle's logs as a table; the chosen ones are downloaded into a folder.
AnalyzePage {
    id: logDownloadPage
    objectName: "logDownloadPage"

    // Given by the analyze view.
    property var logController: null
    readonly property var _model: logController ? logController.model : null
    readonly property bool _busy: logController ? (logController.requestingList || logController.downloadingLogs) : false
    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property bool _mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    // Rows chosen in the table.
    property var selectedRows: []
    readonly property alias messageDialog: messageDialog
    readonly property alias eraseDialog: eraseDialog

    pageName: qsTr("Log Download")
    pageDescription: qsTr("Log Download allows you to download binary log files from your vehicle. Click Refresh to get list of available logs.")

    OrvPalette { id: pal }

    function toggleRow(row) {
        var rows = selectedRows.slice()
        var at = rows.indexOf(row)
        if (at === -1) {
            rows.push(row)
        } else {
            rows.splice(at, 1)
        }
        selectedRows = rows
    }

    function _syncSelection() {
        var rows = []
        if (_model) {
            for (var i = 0; i < _model.count; i++) {
                if (_model.get(i).selected) {
                    rows.push(i)
                }
            }
        }
        selectedRows = rows
    }

    function refresh() {
        if (!_vehicle || _vehicle.isOfflineEditingVehicle) {
            messageDialog.title = qsTr("Log Refresh")
            messageDialog.text = qsTr("You must be connected to a vehicle in order to download logs.")
            messageDialog.open()
            return
        }
        selectedRows = []
        logController.refresh()
    }

    function download() {
        for (var i = 0; i < _model.count; i++) {
            _model.get(i).selected = false
        }
        for (var j = 0; j < selectedRows.length; j++) {
            var entry = _model.get(selectedRows[j])
            if (entry) {
                entry.selected = true
            }
        }
        if (_mobile) {
            logController.download()
            return
        }
        folderDialog.open()
        // The desktop's dialog is made by the first open and starts in the working
        // folder; it takes the folder only once it exists.
        folderDialog.folder = _appSettings && _appSettings.logSavePath !== ""
                ? "file://" + _appSettings.logSavePath : folderDialog.shortcuts.home
    }

    function _dateText(entry) {
        if (!entry || !entry.received) {
            return ""
        }
        if (entry.time.getUTCFullYear() < 2010) {
            return qsTr("Date Unknown")
        }
        return entry.time.toLocaleString(Qt.locale(), Locale.ShortFormat)
    }

    Connections {
        target: logDownloadPage.logController
        ignoreUnknownSignals: true
        function onSelectionChanged() { logDownloadPage._syncSelection() }
    }

    Dialogs.FileDialog {
        id: folderDialog
        title: qsTr("Select save directory")
        selectFolder: true
        selectExisting: true
        onAccepted: logDownloadPage.logController.download(String(fileUrl).replace(/^file:\/\//, ""))
    }

    Dialog {
        id: messageDialog
        objectName: "logMessageDialog"
        property alias text: messageLabel.text
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        Label { id: messageLabel; wrapMode: Text.WordWrap }
    }

    Dialog {
        id: eraseDialog
        objectName: "eraseDialog"
        title: qsTr("Delete All Log Files")
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("All log files will be erased permanently. Is this really what you want?"); wrapMode: Text.WordWrap }
        onAccepted: logDownloadPage.logController.eraseAll()
    }

    pageComponent: Component {
        RowLayout {
            width: logDownloadPage.availableWidth
            height: logDownloadPage.availableHeight
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Row {
                    id: headerRow
                    Layout.fillWidth: true
                    Repeater {
                        model: [ qsTr("Id"), qsTr("Date"), qsTr("Size"), qsTr("Status") ]
                        Label {
                            width: [ 60, 220, 110, 200 ][index]
                            text: modelData
                            font.bold: true
                            color: pal.text
                        }
                    }
                }

                ListView {
                    id: logList
                    objectName: "logTable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: logDownloadPage._model
                    delegate: Rectangle {
                        readonly property var entry: logEntry
                        readonly property bool chosen: logDownloadPage.selectedRows.indexOf(index) !== -1
                        width: logList.width
                        height: rowContent.height + 6
                        color: chosen ? pal.buttonHighlight : (index % 2 ? pal.windowShade : pal.window)
                        Row {
                            id: rowContent
                            anchors.verticalCenter: parent.verticalCenter
                            Label { width: 60;  text: entry ? entry.id : ""; color: chosen ? pal.buttonHighlightText : pal.text }
                            Label { width: 220; text: logDownloadPage._dateText(entry); color: chosen ? pal.buttonHighlightText : pal.text }
                            Label { width: 110; text: entry && entry.received ? entry.sizeStr : ""; color: chosen ? pal.buttonHighlightText : pal.text }
                            Label { width: 200; text: entry ? entry.status : ""; color: chosen ? pal.buttonHighlightText : pal.text }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: logDownloadPage.toggleRow(index)
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Button {
                    id: refreshButton
                    objectName: "refreshButton"
                    Layout.fillWidth: true
                    text: qsTr("Refresh")
                    enabled: logDownloadPage.logController !== null && !logDownloadPage._busy
                    onClicked: logDownloadPage.refresh()
                }
                Button {
                    id: downloadButton
                    objectName: "downloadButton"
                    Layout.fillWidth: true
                    text: qsTr("Download")
                    enabled: logDownloadPage.logController !== null && !logDownloadPage._busy && logDownloadPage.selectedRows.length > 0
                    onClicked: logDownloadPage.download()
                }
                Button {
                    id: eraseButton
                    objectName: "eraseAllButton"
                    Layout.fillWidth: true
                    text: qsTr("Erase All")
                    enabled: logDownloadPage.logController !== null && !logDownloadPage._busy
                             && logDownloadPage._model !== null && logDownloadPage._model.count > 0
                    onClicked: eraseDialog.open()
                }
                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    Layout.fillWidth: true
                    text: qsTr("Cancel")
                    enabled: logDownloadPage._busy
                    onClicked: logDownloadPage.logController.cancel()
                }
            }
        }
    }
}

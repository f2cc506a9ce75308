import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Streaming the flight log of a PX4 vehicle into the station, the form that goes with
// an upload to the flight-log review service, and the list of streamed logs with
// their upload, delete and cancel actions. Works on the log manager it is given.
ColumnLayout {
    id: section
    objectName: "flightLogSection"

    // The flight-log manager (the QML global's mavlinkLogManager).
    property var manager: null
    readonly property var _files: manager ? manager.logFiles : null
    // Counted again whenever an entry is selected or the list changes.
    property int selectedCount: 0
    // What the last upload came to.
    property string resultText: ""
    readonly property bool canUpload: manager !== null && selectedCount > 0 && !manager.uploading
                                      && manager.emailAddress !== "" && manager.uploadURL !== ""

    // The values the review service knows, with the texts shown for them.
    readonly property var ratings: [
        { value: "notset",         text: qsTr("Not set") },
        { value: "crash_pilot",    text: qsTr("Crash (pilot error)") },
        { value: "crash_sw_hw",    text: qsTr("Crash (software or hardware issue)") },
        { value: "unsatisfactory", text: qsTr("Unsatisfactory") },
        { value: "good",           text: qsTr("Good") },
        { value: "great",          text: qsTr("Great") }
    ]
    readonly property var windSpeeds: [
        { value: -1, text: qsTr("Not set") },
        { value: 0,  text: qsTr("Calm") },
        { value: 5,  text: qsTr("Breeze") },
        { value: 8,  text: qsTr("Gale") },
        { value: 10, text: qsTr("Storm") }
    ]

    spacing: 10
    Layout.fillWidth: true

    OrvPalette { id: pal }

    function countSelected() {
        var n = 0
        if (_files) {
            for (var i = 0; i < _files.count; i++) {
                var entry = _files.get(i)
                if (entry && entry.selected) {
                    n++
                }
            }
        }
        selectedCount = n
    }

    function selectAll(selected) {
        if (!_files) {
            return
        }
        for (var i = 0; i < _files.count; i++) {
            var entry = _files.get(i)
            if (entry && !entry.writing) {
                entry.selected = selected
            }
        }
    }

    function indexOfValue(list, value) {
        for (var i = 0; i < list.length; i++) {
            if (list[i].value === value) {
                return i
            }
        }
        return 0
    }

    function sizeText(bytes) {
        if (bytes < 1024) {
            return qsTr("%1 B").arg(bytes)
        }
        if (bytes < 1024 * 1024) {
            return qsTr("%1 KB").arg((bytes / 1024).toFixed(1))
        }
        return qsTr("%1 MB").arg((bytes / (1024 * 1024)).toFixed(1))
    }

    function statusText(entry) {
        if (!entry) {
            return ""
        }
        if (entry.writing) {
            return qsTr("Logging")
        }
        if (entry.uploading) {
            return qsTr("Uploading %1%").arg(Math.round(entry.progress * 100))
        }
        return entry.uploaded ? qsTr("Uploaded") : ""
    }

    Component.onCompleted: countSelected()

    Connections {
        target: section.manager
        ignoreUnknownSignals: true
        function onSelectedCountChanged() { section.countSelected() }
        function onLogFilesChanged() { section.countSelected() }
    }
    Connections {
        target: section._files
        ignoreUnknownSignals: true
        function onCountChanged() { section.countSelected() }
    }

    // ---- streaming ----
    SettingsHeading { text: qsTr("Flight Log Streaming (PX4)") }
    SettingsPanel {
        objectName: "logStreamingPanel"
        RowLayout {
            spacing: 12
            Button {
                objectName: "startLoggingButton"
                text: qsTr("Start Logging")
                enabled: section.manager !== null && section.manager.canStartLog && !section.manager.logRunning
                onClicked: section.manager.startLogging()
            }
            Button {
                objectName: "stopLoggingButton"
                text: qsTr("Stop Logging")
                enabled: section.manager !== null && section.manager.logRunning
                onClicked: section.manager.stopLogging()
            }
            Label {
                objectName: "loggingStateLabel"
                Layout.fillWidth: true
                color: pal.text
                elide: Text.ElideRight
                text: !section.manager ? ""
                      : section.manager.logRunning ? qsTr("The vehicle's log is being streamed.")
                      : section.manager.canStartLog ? qsTr("Ready to stream the vehicle's log.")
                      : qsTr("Streaming needs a connected PX4 vehicle that accepts it.")
            }
        }
        CheckBox {
            objectName: "autoStartCheck"
            palette.windowText: pal.text
            text: qsTr("Start logging on arming, stop on disarming")
            checked: section.manager !== null && section.manager.enableAutoStart
            onClicked: section.manager.enableAutoStart = checked
        }
        CheckBox {
            objectName: "autoUploadCheck"
            palette.windowText: pal.text
            text: qsTr("Upload each log when it is closed")
            checked: section.manager !== null && section.manager.enableAutoUpload
            onClicked: section.manager.enableAutoUpload = checked
        }
    }

    // ---- upload form ----
    SettingsHeading { text: qsTr("Flight Log Upload") }
    SettingsPanel {
        objectName: "logUploadPanel"
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            Label { text: qsTr("E-mail address"); color: pal.text; Layout.preferredWidth: 200 }
            TextField {
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: qsTr("The review service sends the log's address here")
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: section.manager ? section.manager.emailAddress : ""
                onEditingFinished: if (section.manager && text !== section.manager.emailAddress) section.manager.emailAddress = text
            }

            Label { text: qsTr("Upload address"); color: pal.text }
            TextField {
                objectName: "uploadUrlField"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhUrlCharactersOnly
                text: section.manager ? section.manager.uploadURL : ""
                // An empty address goes back to the default service.
                onEditingFinished: {
                    if (section.manager && text !== section.manager.uploadURL) {
                        section.manager.uploadURL = text
                        text = Qt.binding(function() { return section.manager ? section.manager.uploadURL : "" })
                    }
                }
            }

            Label { text: qsTr("Description"); color: pal.text }
            TextField {
                objectName: "descriptionField"
                Layout.fillWidth: true
                text: section.manager ? section.manager.description : ""
                onEditingFinished: if (section.manager && text !== section.manager.description) section.manager.description = text
            }

            Label { text: qsTr("Video address"); color: pal.text }
            TextField {
                objectName: "videoUrlField"
                Layout.fillWidth: true
                placeholderText: qsTr("Optional: a video of the flight")
                inputMethodHints: Qt.ImhUrlCharactersOnly
                text: section.manager ? section.manager.videoURL : ""
                onEditingFinished: if (section.manager && text !== section.manager.videoURL) section.manager.videoURL = text
            }

            Label { text: qsTr("Wind speed"); color: pal.text }
            ComboBox {
                objectName: "windSpeedCombo"
                Layout.preferredWidth: 260
                model: section.windSpeeds
                textRole: "text"
                currentIndex: section.manager ? section.indexOfValue(section.windSpeeds, section.manager.windSpeed) : 0
                onActivated: section.manager.windSpeed = section.windSpeeds[index].value
            }

            Label { text: qsTr("Flight rating"); color: pal.text }
            ComboBox {
                objectName: "ratingCombo"
                Layout.preferredWidth: 260
                model: section.ratings
                textRole: "text"
                currentIndex: section.manager ? section.indexOfValue(section.ratings, section.manager.rating) : 0
                onActivated: section.manager.rating = section.ratings[index].value
            }

            Label { text: qsTr("Feedback"); color: pal.text; Layout.alignment: Qt.AlignTop }
            TextArea {
                objectName: "feedbackField"
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                wrapMode: TextEdit.Wrap
                color: pal.textFieldText
                background: Rectangle { color: pal.textField; border.color: pal.textFieldBorder; border.width: 1 }
                placeholderText: qsTr("What happened in this flight (sent with the next upload)")
                text: section.manager ? section.manager.feedback : ""
                onEditingFinished: if (section.manager && text !== section.manager.feedback) section.manager.feedback = text
            }
        }
        CheckBox {
            objectName: "publicLogCheck"
            palette.windowText: pal.text
            text: qsTr("Make uploaded logs public")
            checked: section.manager !== null && section.manager.publicLog
            onClicked: section.manager.publicLog = checked
        }
        CheckBox {
            objectName: "deleteAfterUploadCheck"
            palette.windowText: pal.text
            text: qsTr("Delete a log once it is uploaded")
            checked: section.manager !== null && section.manager.deleteAfterUpload
            onClicked: section.manager.deleteAfterUpload = checked
        }
        Label {
            Layout.fillWidth: true
            visible: section.manager !== null && section.manager.emailAddress === ""
            text: qsTr("Logs are uploaded only with an e-mail address.")
            color: pal.warningText
            wrapMode: Text.WordWrap
        }
    }

    // ---- the logs ----
    SettingsHeading { text: qsTr("Streamed Logs") }
    SettingsPanel {
        objectName: "logListPanel"
        Label {
            objectName: "noLogsLabel"
            visible: !section._files || section._files.count === 0
            text: qsTr("No streamed logs.")
            color: pal.text
        }
        Repeater {
            id: logRows
            objectName: "logRows"
            model: section._files
            delegate: RowLayout {
                readonly property var entry: object
                objectName: "logRow_" + index
                Layout.fillWidth: true
                spacing: 12
                CheckBox {
                    objectName: "logSelect_" + index
                    palette.windowText: pal.text
                    checked: entry ? entry.selected : false
                    // The log being written is not complete yet.
                    enabled: entry ? !entry.writing && !entry.uploading : false
                    onClicked: entry.selected = checked
                }
                Label {
                    Layout.fillWidth: true
                    text: entry ? entry.name : ""
                    color: pal.text
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "logSize_" + index
                    Layout.preferredWidth: 90
                    horizontalAlignment: Text.AlignRight
                    text: entry ? section.sizeText(entry.size) : ""
                    color: pal.text
                }
                Label {
                    objectName: "logStatus_" + index
                    Layout.preferredWidth: 120
                    text: section.statusText(entry)
                    color: pal.text
                }
                ProgressBar {
                    Layout.preferredWidth: 100
                    visible: entry ? entry.uploading : false
                    value: entry ? entry.progress : 0
                }
            }
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "selectAllLogsButton"
                text: qsTr("Check All")
                enabled: section._files !== null && section._files.count > 0
                onClicked: section.selectAll(true)
            }
            Button {
                objectName: "selectNoLogsButton"
                text: qsTr("Check None")
                enabled: section.selectedCount > 0
                onClicked: section.selectAll(false)
            }
            Button {
                objectName: "deleteLogsButton"
                text: qsTr("Delete Selected")
                enabled: section.selectedCount > 0 && section.manager !== null && !section.manager.uploading
                onClicked: deleteDialog.open()
            }
            Button {
                objectName: "uploadLogsButton"
                text: qsTr("Upload Selected")
                enabled: section.canUpload
                onClicked: section.manager.uploadLog()
            }
            Button {
                objectName: "cancelUploadButton"
                text: qsTr("Cancel Upload")
                enabled: section.manager !== null && section.manager.uploading
                onClicked: section.manager.cancelUpload()
            }
        }
        Label {
            objectName: "uploadResultLabel"
            Layout.fillWidth: true
            visible: text !== ""
            text: section.resultText
            color: pal.text
            wrapMode: Text.WordWrap
        }
    }

    Connections {
        target: section.manager
        ignoreUnknownSignals: true
        function onSucceed() { section.resultText = qsTr("Log uploaded.") }
        function onFailed() { section.resultText = qsTr("The log upload failed.") }
    }


    Dialog {
        id: deleteDialog
        objectName: "deleteLogsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete Logs")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            objectName: "deleteLogsText"
            text: qsTr("Delete the %1 selected logs from this computer?").arg(section.selectedCount)
            wrapMode: Text.WordWrap
        }
        onAccepted: section.manager.deleteLog()
    }
}

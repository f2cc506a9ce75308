import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

// Editor of a log replay link configuration: the telemetry log to play.
ColumnLayout {
    id: editor

    property var editConfig: null
    readonly property bool hasError: false
    readonly property bool _isReplay: editConfig !== null && editConfig.fileName !== undefined

    function apply() {
        if (_isReplay) {
            editConfig.fileName = fileField.text.trim()
        }
        return true
    }

    spacing: 8

    Label { text: qsTr("Log File:") }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: fileField
            objectName: "logFileField"
            Layout.fillWidth: true
            text: editor._isReplay ? editor.editConfig.fileName : ""
        }
        Button {
            objectName: "logFileBrowse"
            text: qsTr("Browse")
            onClicked: fileDialog.open()
        }
    }

    Dialogs.FileDialog {
        id: fileDialog
        title: qsTr("Please choose a file")
        folder: shortcuts.home
        selectExisting: true
        onAccepted: {
            var path = String(fileUrl).replace("file://", "")
            fileField.text = path
            if (editor._isReplay) {
                editor.editConfig.fileName = path
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "Settings"
import "Settings/PortCheck.js" as PortCheck

// Editor of a TCP link configuration: the server's address and port.
ColumnLayout {
    id: editor

    property var editConfig: null
    readonly property bool hasError: hostField.hasError || portField.hasError

    function apply() {
        if (!hostField.validateNow() || !portField.validateNow()) {
            return false
        }
        editConfig.host = hostField.text.trim()
        editConfig.port = parseInt(portField.text, 10)
        return true
    }

    spacing: 8

    ValidatedField {
        id: hostField
        objectName: "tcpHostField"
        Layout.fillWidth: true
        label: qsTr("Server Address")
        text: editor.editConfig ? editor.editConfig.host : ""
        check: function(text) { return text.trim() === "" ? qsTr("Enter the server address") : "" }
        onAccepted: editor.editConfig.host = text.trim()
    }

    ValidatedField {
        id: portField
        objectName: "tcpPortField"
        Layout.fillWidth: true
        label: qsTr("Port")
        text: editor.editConfig ? String(editor.editConfig.port) : ""
        check: function(text) { return PortCheck.portError(text, false) }
        onAccepted: editor.editConfig.port = parseInt(text, 10)
    }
}

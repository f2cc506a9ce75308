import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

import "Settings"
import "Settings/PortCheck.js" as PortCheck

// Editor of a UDP link configuration: the local port it listens on and the
// target hosts it sends to.
ColumnLayout {
    id: editor

    property var editConfig: null
    readonly property bool hasError: portField.hasError || hostField.hasError

    // Writes what is still typed but not yet accepted; false when it is invalid.
    function apply() {
        if (!portField.validateNow()) {
            return false
        }
        editConfig.localPort = parseInt(portField.text, 10)
        if (hostField.text.trim() !== "") {
            return addHost()
        }
        return true
    }

    function addHost() {
        if (!hostField.validateNow()) {
            return false
        }
        editConfig.addHost(hostField.text.trim())
        hostField.text = ""
        return true
    }

    spacing: 8

    OrvPalette { id: pal }

    ValidatedField {
        id: portField
        objectName: "udpPortField"
        Layout.fillWidth: true
        label: qsTr("Port")
        text: editor.editConfig ? String(editor.editConfig.localPort) : ""
        check: function(text) { return PortCheck.portError(text, true) }
        onAccepted: editor.editConfig.localPort = parseInt(text, 10)
    }

    Label {
        text: qsTr("Target hosts")
        color: pal.text
        font.bold: true
    }

    Label {
        visible: !editor.editConfig || editor.editConfig.hostList.length === 0
        text: qsTr("None: replies go to whoever sends to this port")
        color: pal.text
        opacity: 0.7
    }

    Repeater {
        objectName: "udpHostList"
        model: editor.editConfig ? editor.editConfig.hostList : []
        delegate: RowLayout {
            spacing: 8
            Label {
                Layout.preferredWidth: 220
                text: modelData
                color: pal.text
            }
            Button {
                objectName: "removeHost" + index
                text: qsTr("Remove")
                onClicked: editor.editConfig.removeHost(modelData)
            }
        }
    }

    RowLayout {
        spacing: 8
        ValidatedField {
            id: hostField
            objectName: "udpHostField"
            Layout.fillWidth: true
            label: qsTr("Add host")
            field.placeholderText: qsTr("address:port")
            check: function(text) {
                var t = text.trim()
                if (t === "") {
                    return ""
                }
                var colon = t.lastIndexOf(":")
                if (colon <= 0) {
                    return qsTr("Enter the host as address:port")
                }
                return PortCheck.portError(t.substring(colon + 1), false)
            }
        }
        Button {
            objectName: "addHostButton"
            Layout.alignment: Qt.AlignTop
            text: qsTr("Add")
            enabled: hostField.text.trim() !== ""
            onClicked: editor.addHost()
        }
    }
}

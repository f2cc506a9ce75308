import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "Settings"

// The "Comm Links" page: the link configurations, each with its state and
// Connect/Disconnect, Edit and Delete; Add makes a new UDP, TCP or serial link.
// A link object runs on its own thread, so the page reads only the
// configuration (whether it has a link), never the link's own properties.
// Editing always works on a copy from the link manager: the copy is applied on
// Save and thrown away on Cancel, so a half-edited link never reaches a live one.
SettingsPage {
    id: page
    objectName: "linkSettingsPage"
    title: qsTr("Comm Links")

    readonly property var linkManager: Orvane.linkManager
    readonly property var _model: linkManager ? linkManager.linkConfigurations : null

    // Link types this page can make (values of the configuration's type).
    readonly property int typeSerial: 0
    readonly property int typeUdp:    1
    readonly property int typeTcp:    2
    readonly property int typeBluetooth: 3
    // Bluetooth links are offered only where the machine has an adapter.
    readonly property var creatableTypes: linkManager && linkManager.isBluetoothAvailable
                                          ? [ typeUdp, typeTcp, typeSerial, typeBluetooth ]
                                          : [ typeUdp, typeTcp, typeSerial ]
    readonly property var _editorFiles: [ "UdpSettings.qml", "TcpSettings.qml", "SerialSettings.qml", "BluetoothSettings.qml", "LogReplaySettings.qml" ]

    // The configuration being edited (a copy, or a new unlisted one) and the
    // listed configuration it belongs to (null while creating).
    property var editConfig:     null
    property var originalConfig: null
    readonly property bool editing: editConfig !== null
    property string editError: ""
    readonly property string _fieldsError: qsTr("Correct the marked fields first")

    function typeName(type) {
        return linkManager && type >= 0 && type < linkManager.linkTypeStrings.length ? linkManager.linkTypeStrings[type] : ""
    }

    function startCreate(type) {
        if (!linkManager || editing) {
            return null
        }
        var config = linkManager.createConfiguration(type, "Unnamed")
        if (!config) {
            return null
        }
        originalConfig = null
        editError = ""
        nameField.text = ""
        editConfig = config
        return config
    }

    function startEdit(config) {
        if (!linkManager || editing || !config) {
            return null
        }
        var copy = linkManager.startConfigurationEditing(config)
        if (!copy) {
            return null
        }
        originalConfig = config
        editError = ""
        nameField.text = copy.name === "Unnamed" ? "" : copy.name
        editConfig = copy
        return copy
    }

    function cancelEdit() {
        if (!editing) {
            return
        }
        var config = editConfig
        editConfig = null
        originalConfig = null
        editError = ""
        linkManager.cancelConfigurationEditing(config)
    }

    // Applies the editor; false (and an error shown) when something is invalid.
    function saveEdit() {
        if (!editing) {
            return false
        }
        var name = nameField.text.trim()
        if (editorLoader.item && editorLoader.item.apply && !editorLoader.item.apply()) {
            editError = _fieldsError
            return false
        }
        if (name !== "" && _nameTaken(name, originalConfig)) {
            editError = qsTr("A link named \"%1\" already exists").arg(name)
            return false
        }
        editConfig.name = name === "" ? "Unnamed" : name
        var config = editConfig
        var original = originalConfig
        editConfig = null
        originalConfig = null
        editError = ""
        if (original) {
            linkManager.endConfigurationEditing(original, config)
        } else {
            linkManager.endCreateConfiguration(config)
        }
        return true
    }

    function connectLink(config) {
        if (!linkManager || !config || config.link) {
            return
        }
        linkManager.setUserDisconnect(config, false)
        linkManager.createConnectedLink(config)
    }

    function disconnectLink(config) {
        if (!linkManager || !config || !config.link) {
            return
        }
        linkManager.setUserDisconnect(config, true)
        linkManager.disconnectLink(config.link)
    }

    function removeLink(config) {
        if (linkManager && config) {
            linkManager.removeConfiguration(config)
        }
    }

    function _nameTaken(name, except) {
        if (!_model) {
            return false
        }
        for (var i = 0; i < _model.count; i++) {
            var c = _model.get(i)
            if (c && c !== except && c.name === name) {
                return true
            }
        }
        return false
    }

    // A page left while editing drops its copy.
    Component.onDestruction: if (editing && linkManager) linkManager.cancelConfigurationEditing(editConfig)

    OrvPalette { id: pal }

    Label {
        visible: !page.linkManager
        text: qsTr("Links are not available")
        color: pal.warningText
    }

    // ---- list of configurations ----
    ColumnLayout {
        objectName: "linkList"
        visible: !page.editing && page.linkManager !== null
        Layout.fillWidth: true
        spacing: 6

        Label {
            visible: page._model !== null && page._model.count === 0
            text: qsTr("No links configured. Add one below.")
            color: pal.text
            opacity: 0.8
        }

        Repeater {
            id: linkRepeater
            model: page._model
            delegate: Rectangle {
                readonly property var config: object
                readonly property bool connected: config && config.link !== null && config.link !== undefined
                objectName: "linkRow_" + (config ? config.name : "")
                Layout.fillWidth: true
                implicitHeight: row.implicitHeight + 16
                color: pal.windowShade
                radius: 4

                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 10

                    Rectangle {
                        width: 12; height: 12; radius: 6
                        color: connected ? pal.colorGreen : pal.colorGrey
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: config ? config.name : ""
                            color: pal.text
                            font.bold: true
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "linkState"
                            text: page.typeName(config ? config.linkType : -1) + " - "
                                  + (connected ? qsTr("Connected") : qsTr("Disconnected"))
                                  + (config && config.autoConnect ? " - " + qsTr("Automatically connect on start") : "")
                            color: pal.text
                            opacity: 0.8
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "connectButton"
                        text: connected ? qsTr("Disconnect") : qsTr("Connect")
                        onClicked: connected ? page.disconnectLink(config) : page.connectLink(config)
                    }
                    Button {
                        objectName: "editButton"
                        text: qsTr("Edit")
                        enabled: config && !config.dynamic
                        onClicked: page.startEdit(config)
                    }
                    Button {
                        objectName: "deleteButton"
                        text: qsTr("Delete")
                        enabled: config && !config.dynamic
                        onClicked: {
                            removeDialog.config = config
                            removeDialog.open()
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            Layout.topMargin: 8
            Label { text: qsTr("Add"); color: pal.text }
            Repeater {
                model: page.creatableTypes
                delegate: Button {
                    objectName: "addButton" + modelData
                    text: page.typeName(modelData)
                    onClicked: page.startCreate(modelData)
                }
            }
        }
    }

    // ---- editor of one configuration ----
    ColumnLayout {
        objectName: "linkEditor"
        visible: page.editing
        Layout.fillWidth: true
        spacing: 8

        SettingsHeading {
            text: page.editConfig ? page.editConfig.settingsTitle : ""
        }

        SettingsPanel {
            ValidatedField {
                id: nameField
                objectName: "linkNameField"
                Layout.fillWidth: true
                label: qsTr("Name")
                field.placeholderText: qsTr("Chosen from the settings when empty")
            }
            RowLayout {
                spacing: 12
                Label { text: qsTr("Type"); color: pal.text; Layout.preferredWidth: 160 }
                Label { text: page.typeName(page.editConfig ? page.editConfig.linkType : -1); color: pal.text }
            }
            CheckBox {
                objectName: "autoConnectCheck"
                palette.windowText: pal.text
                visible: page.editConfig !== null && page.editConfig.autoConnectAllowed
                text: qsTr("Automatically connect on start")
                checked: page.editConfig ? page.editConfig.autoConnect : false
                onClicked: page.editConfig.autoConnect = checked
            }
            CheckBox {
                objectName: "highLatencyCheck"
                palette.windowText: pal.text
                visible: page.editConfig !== null && page.editConfig.highLatencyAllowed
                text: qsTr("High latency")
                checked: page.editConfig ? page.editConfig.highLatency : false
                onClicked: page.editConfig.highLatency = checked
            }
            CheckBox {
                objectName: "lowBandwidthCheck"
                palette.windowText: pal.text
                visible: page.editConfig !== null
                text: qsTr("Low bandwidth")
                checked: page.editConfig ? page.editConfig.lowBandwidth : false
                onClicked: page.editConfig.lowBandwidth = checked
            }
        }

        SettingsPanel {
            Loader {
                id: editorLoader
                objectName: "linkTypeEditor"
                Layout.fillWidth: true
                readonly property bool known: page.editConfig !== null && page._editorFiles.indexOf(page.editConfig.settingsURL) >= 0
                source: known ? page.editConfig.settingsURL : ""
                onLoaded: item.editConfig = Qt.binding(function() { return page.editConfig })
            }
            // The fields once marked are put right: the form no longer asks for it.
            Connections {
                target: editorLoader.item
                ignoreUnknownSignals: true
                function onHasErrorChanged() {
                    if (editorLoader.item && !editorLoader.item.hasError && page.editError === page._fieldsError) {
                        page.editError = ""
                    }
                }
            }
            Label {
                visible: page.editConfig !== null && !editorLoader.known
                text: qsTr("This link type has no editor yet")
                color: pal.text
            }
        }

        Label {
            objectName: "editError"
            visible: page.editError !== ""
            text: page.editError
            color: pal.warningText
        }

        RowLayout {
            spacing: 8
            Button {
                objectName: "saveButton"
                text: qsTr("OK")
                highlighted: true
                onClicked: page.saveEdit()
            }
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: page.cancelEdit()
            }
        }
    }

    Dialog {
        id: removeDialog
        property var config: null
        objectName: "removeLinkDialog"
        title: qsTr("Remove Link")
        modal: true
        x: 40
        y: 40
        width: 420
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: removeDialog.availableWidth
            wrapMode: Text.WordWrap
            text: removeDialog.config ? qsTr("Remove the link \"%1\"?").arg(removeDialog.config.name) : ""
        }
        onAccepted: {
            page.removeLink(config)
            config = null
        }
        onRejected: config = null
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The keyboard tab's pages: "Key Assignment" binds printable keys to vehicle actions,
// "Flight" binds the flight keys to stick actions, "Tracker Control" the arrow keys to
// the camera tracker's rates. Each control keeps its bindings in the settings.
Item {
    id: pages
    objectName: "keyboardPages"

    property string page: ""
    property var keyboard: null

    readonly property var keyList: keyboard ? keyboard.getKeyboardControlByIndex(0) : null
    readonly property var manual: keyboard ? keyboard.getKeyboardControlByIndex(1) : null
    readonly property var tracker: keyboard ? keyboard.getKeyboardControlByIndex(2) : null
    readonly property var appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null

    // The rows shown, made again only when the keys change: choosing an action keeps
    // its row (and the open list) in place.
    property var shownKeys: []
    function _updateShownKeys() {
        var list = keyList ? keyList.assignedKeysList : []
        var keys = []
        for (var i = 0; i < list.length; i++) {
            keys.push(list[i])
        }
        if (keys.join("\n") !== shownKeys.join("\n")) {
            shownKeys = keys
        }
    }
    onKeyListChanged: _updateShownKeys()

    // Moves a row to another key or gives it another action. The rows are made again
    // when the keys change, so the row that asks does nothing after a success.
    function removeKey(position) {
        keyError.text = ""
        keyList.removeKeyboardKey(position)
    }
    function updateKey(oldCode, newCode, action) {
        var error = keyList.updateKeyboardKey(oldCode - 32, newCode - 32, action)
        keyError.text = error
        return error
    }
    Connections {
        target: pages.keyList
        function onAssignedKeysChanged() { pages._updateShownKeys() }
    }

    OrvPalette { id: pal }

    // One key of a control with a fixed set of keys: its name and the action bound to it.
    component MappedKey: RowLayout {
        property var control: null
        property int key: 0
        property string label: ""
        Label {
            text: parent.label
            color: pal.text
            Layout.preferredWidth: 60
        }
        ComboBox {
            objectName: "mappedKey_" + parent.label
            Layout.preferredWidth: 220
            model: parent.control ? parent.control.assignableActionTitles : []
            readonly property int button: parent.control ? parent.control.indexOfSupportedKey(parent.key) : -1
            readonly property string bound: parent.control && button >= 0 ? parent.control.buttonActions[button] : ""
            // Found again once the list has its entries.
            currentIndex: count > 0 && bound !== "" ? Math.max(0, find(bound)) : 0
            onActivated: parent.control.setMappedButtonAction(parent.key, textAt(index), true)
        }
    }

    // Key Assignment: rows of a key and its action, added and removed by the user.
    ScrollView {
        anchors.fill: parent
        anchors.margins: 8
        visible: pages.page === qsTr("Key Assignment")
        clip: true

        ColumnLayout {
            objectName: "keyAssignmentPage"
            spacing: 6
            width: pages.width - 16

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: qsTr("Type a key and choose its action. W, A, S, D and Tab are kept for flight.")
            }
            Label {
                id: keyError
                objectName: "keyAssignmentError"
                Layout.fillWidth: true
                visible: text !== ""
                wrapMode: Text.WordWrap
                color: pal.warningText
            }

            Repeater {
                model: pages.shownKeys
                delegate: RowLayout {
                    id: row
                    objectName: "keyRow_" + modelData
                    readonly property int code: modelData.charCodeAt(0)
                    readonly property string action: pages.keyList ? pages.keyList.buttonActions[code - 32] : ""

                    TextField {
                        id: keyField
                        objectName: "keyField_" + modelData
                        Layout.preferredWidth: 48
                        horizontalAlignment: Text.AlignHCenter
                        maximumLength: 1
                        text: modelData
                        selectByMouse: true
                        onTextEdited: {
                            if (text.length !== 1) {
                                return
                            }
                            // Qt names a letter key by its capital.
                            var typed = text.toUpperCase().charCodeAt(0)
                            if (typed === row.code) {
                                return
                            }
                            if (typed < 32 || typed > 126) {
                                text = modelData
                                return
                            }
                            if (pages.updateKey(row.code, typed, row.action) !== "") {
                                text = modelData
                            }
                        }
                    }
                    ComboBox {
                        objectName: "keyAction_" + modelData
                        Layout.preferredWidth: 260
                        model: pages.keyList ? pages.keyList.assignableActionTitles : []
                        currentIndex: count > 0 ? Math.max(0, find(row.action)) : 0
                        onActivated: pages.updateKey(row.code, row.code, textAt(index))
                    }
                    ToolButton {
                        objectName: "keyRemove_" + modelData
                        text: "\u2715"
                        onClicked: pages.removeKey(index)
                    }
                }
            }

            Button {
                objectName: "addButtonAction"
                text: qsTr("Add Button Action")
                enabled: pages.keyList !== null
                onClicked: {
                    keyError.text = ""
                    pages.keyList.newKeyboardKey()
                }
            }
        }
    }

    // Flight: the stick actions of W, A, S, D, and of the arrow keys where the vehicle
    // lets them fly.
    ColumnLayout {
        objectName: "keyboardFlightPage"
        anchors.fill: parent
        anchors.margins: 8
        visible: pages.page === qsTr("Flight")
        spacing: 6

        FactCheckBox {
            objectName: "enableKeyboardFlight"
            text: qsTr("Enable Keyboard Flight Control")
            fact: pages.appSettings ? pages.appSettings.enableKBFlightControl : null
        }
        MappedKey { control: pages.manual; key: Qt.Key_W; label: "W" }
        MappedKey { control: pages.manual; key: Qt.Key_A; label: "A" }
        MappedKey { control: pages.manual; key: Qt.Key_S; label: "S" }
        MappedKey { control: pages.manual; key: Qt.Key_D; label: "D" }
        ColumnLayout {
            objectName: "arrowKeys"
            visible: pages.manual !== null && pages.manual.arrowControlsEnabled
            MappedKey { control: pages.manual; key: Qt.Key_Up; label: qsTr("Up") }
            MappedKey { control: pages.manual; key: Qt.Key_Left; label: qsTr("Left") }
            MappedKey { control: pages.manual; key: Qt.Key_Down; label: qsTr("Down") }
            MappedKey { control: pages.manual; key: Qt.Key_Right; label: qsTr("Right") }
        }
        Item { Layout.fillHeight: true }
    }

    // Tracker Control: the arrow keys steer the camera's tracker while the control is on.
    ColumnLayout {
        objectName: "trackerControlPage"
        anchors.fill: parent
        anchors.margins: 8
        visible: pages.page === qsTr("Tracker Control")
        spacing: 6

        FactCheckBox {
            objectName: "enableTrackerControl"
            text: qsTr("Enable Tracker Control")
            fact: pages.appSettings ? pages.appSettings.enablePIPControl : null
        }
        ColumnLayout {
            enabled: pages.tracker !== null && pages.tracker.active
            MappedKey { control: pages.tracker; key: Qt.Key_Up; label: qsTr("Up") }
            MappedKey { control: pages.tracker; key: Qt.Key_Left; label: qsTr("Left") }
            MappedKey { control: pages.tracker; key: Qt.Key_Down; label: qsTr("Down") }
            MappedKey { control: pages.tracker; key: Qt.Key_Right; label: qsTr("Right") }
        }
        Item { Layout.fillHeight: true }
    }
}

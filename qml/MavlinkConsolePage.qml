import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

import "AnalyzeView"

// The vehicle's shell: its output above, the command being typed after the "> ".
// Enter sends the command, Up and Down recall earlier ones; pasted lines are sent only
// once the operator confirms them. Whenever the page shows, the keys typed go to the
// command: no click into it first.
AnalyzePage {
    id: consolePage
    objectName: "mavlinkConsolePage"

    // The page's own console; tests hand in one of theirs.
    property var consoleController: ownController
    readonly property bool _mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property string prompt: "> "
    // Where the output ends and the typed command begins in the text area.
    property int _commandStart: prompt.length
    property var _textArea: null

    pageName: qsTr("MAVLink Console")
    pageDescription: qsTr("Provides a connection to the vehicle's system shell.")

    OrvPalette { id: pal }
    MavlinkConsoleController { id: ownController }

    function _typedCommand() {
        return _textArea ? _textArea.getText(_commandStart, _textArea.length) : ""
    }

    function _setTypedCommand(command) {
        if (!_textArea) {
            return
        }
        _textArea.remove(_commandStart, _textArea.length)
        _textArea.insert(_commandStart, command)
        _textArea.cursorPosition = _textArea.length
    }

    // The keyboard to the command being typed, while the page shows (also when the
    // analyze view shows it again).
    function takeKeys() {
        if (_textArea && !_mobile && visible) {
            _textArea.forceActiveFocus()
        }
    }
    onVisibleChanged: takeKeys()

    function sendTyped() {
        var command = _typedCommand()
        _setTypedCommand("")
        consoleController.sendCommand(command)
    }

    function refreshOutput() {
        if (!_textArea) {
            return
        }
        var typed = _typedCommand()
        var output = consoleController.text
        _textArea.text = ""
        _textArea.insert(0, output === "" ? consolePage.prompt : output + "<br>" + consolePage.prompt)
        // The rich text's length counts the characters as shown.
        _commandStart = _textArea.length
        _textArea.insert(_commandStart, typed)
        _textArea.cursorPosition = _textArea.length
    }

    Timer {
        id: refreshTimer
        interval: 30
        onTriggered: {
            if (consolePage._atBottom()) {
                consolePage.refreshOutput()
            } else {
                restart()
            }
        }
    }

    // The operator reading further up is not pulled down by new output.
    function _atBottom() {
        var bar = scrollHolder.bar
        return !bar || bar.size <= 0 || bar.size >= 1 || bar.position + bar.size >= 0.999
    }

    Item { id: scrollHolder; property var bar: null }

    Connections {
        target: consolePage.consoleController
        function onDataChanged(topLeft, bottomRight, roles) { if (!refreshTimer.running) refreshTimer.start() }
        function onRowsInserted(parent, first, last) { if (!refreshTimer.running) refreshTimer.start() }
        function onModelReset() { if (!refreshTimer.running) refreshTimer.start() }
        function onPendingPasteChanged(pending) { if (pending !== "") pasteDialog.open() }
    }

    Dialog {
        id: pasteDialog
        objectName: "pasteDialog"
        title: qsTr("Send pasted lines")
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Yes | Dialog.No
        ColumnLayout {
            Label { text: qsTr("These lines will run on the vehicle, one command each:") }
            Label {
                text: consolePage.consoleController ? consolePage.consoleController.pendingPaste : ""
                font.family: "monospace"
                color: pal.text
            }
        }
        onAccepted: consolePage.consoleController.confirmPaste()
        onRejected: consolePage.consoleController.discardPaste()
    }

    pageComponent: Component {
        ColumnLayout {
            width: consolePage.availableWidth
            height: consolePage.availableHeight

            ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                Component.onCompleted: scrollHolder.bar = ScrollBar.vertical

                TextArea {
                    id: shellText
                    objectName: "consoleText"
                    textFormat: TextEdit.RichText
                    font.family: "monospace"
                    wrapMode: TextEdit.WrapAnywhere
                    readOnly: consolePage._mobile
                    selectByMouse: true
                    color: pal.text
                    background: Rectangle { color: pal.windowShade }
                    Component.onCompleted: {
                        consolePage._textArea = shellText
                        consolePage.refreshOutput()
                        consolePage.takeKeys()
                    }
                    Component.onDestruction: {
                        if (consolePage._textArea === shellText) {
                            consolePage._textArea = null
                        }
                    }
                    // The output part cannot be edited: the caret stays in the command.
                    onCursorPositionChanged: {
                        if (cursorPosition < consolePage._commandStart && selectionStart === selectionEnd) {
                            cursorPosition = consolePage._commandStart
                        }
                    }
                    Keys.onPressed: {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            consolePage.sendTyped()
                            event.accepted = true
                        } else if (event.key === Qt.Key_Up && event.modifiers === Qt.NoModifier) {
                            consolePage._setTypedCommand(consolePage.consoleController.historyUp(consolePage._typedCommand()))
                            event.accepted = true
                        } else if (event.key === Qt.Key_Down && event.modifiers === Qt.NoModifier) {
                            consolePage._setTypedCommand(consolePage.consoleController.historyDown(consolePage._typedCommand()))
                            event.accepted = true
                        } else if (event.matches(StandardKey.Paste)) {
                            var caret = cursorPosition - consolePage._commandStart
                            var typed = consolePage._typedCommand()
                            var rest = consolePage.consoleController.handleClipboard(typed.substring(0, caret))
                            consolePage._setTypedCommand(rest + typed.substring(caret))
                            event.accepted = true
                        } else if (event.key === Qt.Key_Backspace && cursorPosition <= consolePage._commandStart) {
                            event.accepted = true
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: consolePage._mobile
                TextField {
                    id: mobileCommand
                    Layout.fillWidth: true
                    onAccepted: { consolePage.consoleController.sendCommand(text); text = "" }
                }
                Button {
                    text: qsTr("Send")
                    onClicked: { consolePage.consoleController.sendCommand(mobileCommand.text); mobileCommand.text = "" }
                }
            }
        }
    }
}

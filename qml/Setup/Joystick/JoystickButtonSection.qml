import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Buttons: the action of each, its repeat, and the secondary actions (double, long and
// two-button presses) as a table. The actions come with the vehicle. A button held down
// lights its number.
ScrollView {
    id: section
    objectName: "buttonSection"

    property var joystickState: null
    readonly property var joystick: joystickState ? joystickState.joystick : null
    readonly property var pressedButtons: joystickState ? joystickState.pressedButtons : []

    // What the joystick last said of each custom action row: [row, binds something]
    // pairs, for the rows it still lists. A row it has said nothing of yet is judged by
    // what the row holds.
    property var _rowReports: []

    function rowComplete(row) {
        for (var i = 0; i < _rowReports.length; i++) {
            if (_rowReports[i][0] === row) {
                return _rowReports[i][1]
            }
        }
        return !!row && row.secondaryActionType !== 0 && row.action !== "No Action" && row.button1 > 0
    }

    Connections {
        target: section.joystick
        ignoreUnknownSignals: true
        function onButtonCustomActionChanged(customActionIndex, set) {
            var rows = section.joystick.customActions
            var row = rows[customActionIndex]
            var reports = [ [ row, set ] ]
            for (var i = 0; i < section._rowReports.length; i++) {
                var earlier = section._rowReports[i]
                if (earlier[0] !== row && rows.indexOf(earlier[0]) >= 0) {
                    reports.push(earlier)
                }
            }
            section._rowReports = reports
        }
    }

    clip: true

    ColumnLayout {
        width: section.availableWidth
        spacing: 4

        OrvPalette { id: pal }

        Label { text: qsTr("Button Assignment"); color: pal.text; font.bold: true }
        Repeater {
            model: section.joystick ? section.joystick.totalButtonCount : 0
            delegate: RowLayout {
                id: buttonRow
                spacing: 6
                readonly property int button: index
                readonly property string action: section.joystick ? section.joystick.buttonActions[button] : ""
                Rectangle {
                    width: 24; height: 24; radius: 4
                    color: section.pressedButtons.indexOf(buttonRow.button) >= 0 ? pal.colorGreen : "transparent"
                    border.color: pal.text
                    Label { anchors.centerIn: parent; text: buttonRow.button; color: pal.text }
                }
                ComboBox {
                    objectName: "buttonAction" + buttonRow.button
                    Layout.preferredWidth: 240
                    model: section.joystick ? section.joystick.assignableActionTitles : []
                    currentIndex: Math.max(0, model.indexOf(buttonRow.action))
                    onActivated: section.joystick.setButtonAction(buttonRow.button, currentText, true)
                }
                CheckBox {
                    objectName: "buttonRepeat" + buttonRow.button
                    text: qsTr("Repeat")
                    readonly property var entry: section.joystick ? section.joystick.getAssignableAction(buttonRow.action) : null
                    enabled: entry !== null && entry.canRepeat && section.joystick.calibrated
                    checked: section.joystick !== null && section.joystick.buttonActions.length > 0
                             && section.joystick.getButtonRepeat(buttonRow.button)
                    onClicked: section.joystick.setButtonRepeat(buttonRow.button, checked)
                }
            }
        }

        Label { text: qsTr("Custom Actions"); color: pal.text; font.bold: true; Layout.topMargin: 8 }
        Repeater {
            model: section.joystick ? section.joystick.customActions : []
            delegate: RowLayout {
                id: customRow
                objectName: "customAction" + index
                spacing: 4
                readonly property int position: index
                readonly property var row: modelData
                function send() {
                    section.joystick.updateCustomActions(position, first.currentText, second.visible ? second.currentText : "",
                                                         actionChoice.currentText, kind.currentIndex)
                }
                Label { text: "C" + customRow.position; color: pal.text }
                ComboBox {
                    id: actionChoice
                    objectName: "customActionAction" + index
                    Layout.preferredWidth: 150
                    model: section.joystick ? section.joystick.assignableActionTitles : []
                    currentIndex: model.indexOf(customRow.row.action)
                    onActivated: customRow.send()
                }
                ComboBox {
                    id: kind
                    objectName: "customActionKind" + index
                    Layout.preferredWidth: 90
                    model: [ "", "DOUBLE", "LONG", "COMBO" ]
                    currentIndex: customRow.row.secondaryActionType
                    onActivated: customRow.send()
                }
                ComboBox {
                    id: first
                    objectName: "customActionFirst" + index
                    Layout.preferredWidth: 60
                    model: customRow.row.buttonOptions
                    currentIndex: customRow.row.selectedButtonIndex1
                    onActivated: customRow.send()
                }
                ComboBox {
                    id: second
                    objectName: "customActionSecond" + index
                    visible: kind.currentIndex === 3
                    Layout.preferredWidth: 60
                    model: customRow.row.buttonOptions
                    currentIndex: customRow.row.selectedButtonIndex2
                    onActivated: customRow.send()
                }
                Button { text: "\u2715"; onClicked: section.joystick.removeCustomAction(customRow.position) }
                // Last in the row: its text changes, nothing after it moves.
                Label {
                    objectName: "customActionMark" + index
                    readonly property bool complete: section.rowComplete(customRow.row)
                    text: complete ? qsTr("Ready") : qsTr("Incomplete")
                    color: complete ? pal.colorGreen : pal.colorOrange
                }
            }
        }
        Button {
            objectName: "addCustomAction"
            text: qsTr("Add Custom Action")
            onClicked: section.joystick.newCustomAction()
        }
    }
}

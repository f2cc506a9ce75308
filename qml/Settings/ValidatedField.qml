import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A labelled text field for a value that is not a fact (link editors). The
// check function returns an error text or ""; only a valid text is accepted.
RowLayout {
    id: control

    property string label:       ""
    property alias  text:        field.text
    property alias  field:       field
    property var    check:       function(text) { return "" }
    property string error:       ""
    property real   labelWidth:  160
    readonly property bool hasError: error !== ""

    signal accepted(string text)

    function validateNow() {
        error = check(field.text)
        return error === ""
    }

    spacing: 12

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    Label {
        Layout.preferredWidth: control.labelWidth
        Layout.alignment: Qt.AlignTop
        topPadding: 6
        text: control.label
        color: pal.text
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        TextField {
            id: field
            Layout.fillWidth: true
            Layout.preferredWidth: 220
            selectByMouse: true
            color: pal.textFieldText
            background: Rectangle {
                implicitHeight: 32
                color: pal.textField
                border.width: control.hasError ? 2 : 1
                border.color: control.hasError ? pal.warningText : (field.activeFocus ? pal.buttonHighlight : pal.textFieldBorder)
                radius: 3
            }
            // What the user types is checked as it is typed: an emptied or wrong
            // value is marked at once, and the mark goes as soon as it is right.
            onTextEdited: control.validateNow()
            onEditingFinished: {
                if (control.validateNow()) {
                    control.accepted(field.text)
                }
            }
        }
        Label {
            objectName: "validationMessage"
            visible: control.hasError
            text: control.error
            color: pal.warningText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Text entry for a fact. The typed text is checked against the fact's metadata
// when editing ends: a valid value is written, an invalid one is kept in the
// field, not written, and the metadata's message is shown under the field.
ColumnLayout {
    id: control

    property var    fact:               null
    property bool   showUnits:          true
    property string validationError:    ""
    readonly property bool hasError:    validationError !== ""
    property alias  textField:          field
    property alias  text:               field.text
    property real   fieldWidth:         field.implicitWidth

    signal updated()

    spacing: 2
    enabled: fact !== null && !fact.readOnly

    // Checks the field's text and writes it when it is valid; true when written.
    function commit() {
        if (!fact) {
            return false
        }
        var error = fact.validate(field.text, false)
        if (error !== "") {
            validationError = error
            return false
        }
        validationError = ""
        fact.value = field.text
        field.text = Qt.binding(function() { return control.fact ? control.fact.valueString : "" })
        updated()
        return true
    }

    function revert() {
        validationError = ""
        field.text = Qt.binding(function() { return control.fact ? control.fact.valueString : "" })
    }

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    RowLayout {
        spacing: 4
        Layout.fillWidth: true

        TextField {
            id: field
            objectName: "factTextField"
            Layout.fillWidth: true
            Layout.preferredWidth: control.fieldWidth
            text: control.fact ? control.fact.valueString : ""
            selectByMouse: true
            color: pal.textFieldText
            inputMethodHints: control.fact && !control.fact.typeIsString ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
            background: Rectangle {
                implicitWidth: 120
                implicitHeight: 32
                color: pal.textField
                border.width: control.hasError ? 2 : 1
                border.color: control.hasError ? pal.warningText : (field.activeFocus ? pal.buttonHighlight : pal.textFieldBorder)
                radius: 3
            }
            onEditingFinished: control.commit()
            Keys.onEscapePressed: control.revert()
        }

        Label {
            objectName: "factUnits"
            visible: control.showUnits && control.fact !== null && control.fact.units !== ""
            text: control.fact ? control.fact.units : ""
            color: pal.text
        }
    }

    Label {
        objectName: "factValidationMessage"
        visible: control.hasError
        Layout.fillWidth: true
        Layout.maximumWidth: Math.max(field.width, 200)
        text: control.validationError
        color: pal.warningText
        wrapMode: Text.WordWrap
    }
}

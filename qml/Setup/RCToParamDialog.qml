import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// Binds the parameter to one of the vehicle's RC tuning channels. The values are
// editable once a fresh value of the parameter has come from the vehicle; OK sends
// the binding when every value passes its check, otherwise the dialog says why and
// stays open.
Dialog {
    id: dialog
    objectName: "rcToParamDialog"

    property var fact: null
    readonly property alias controller: controller
    property string refusal: ""

    title: qsTr("RC To Param")
    modal: true
    width: 480
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(20, (parent.height - height) / 3) : 0

    function accept() {
        refusal = controller.sendParamMapRC(scaleField.text, centerField.text, tuningCombo.currentIndex,
                                            minField.text, maxField.text)
        if (refusal === "") {
            close()
            return true
        }
        return false
    }

    OrvPalette { id: pal }

    RCToParamDialogController {
        id: controller
        tuningFact: dialog.fact
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "rcToParamCancelButton"
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "rcToParamOkButton"
            text: qsTr("OK")
            enabled: controller.ready
            onClicked: dialog.accept()
        }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Bind an RC Channel to a parameter value. Tuning IDs can be mapped to an RC Channel from Radio Setup page.")
        }
        Label {
            objectName: "rcToParamWaiting"
            Layout.fillWidth: true
            visible: !controller.ready
            wrapMode: Text.WordWrap
            color: pal.colorOrange
            text: qsTr("Waiting on parameter update from Vehicle.")
        }

        GridLayout {
            objectName: "rcToParamGrid"
            Layout.fillWidth: true
            columns: 2
            enabled: controller.ready

            Label { text: qsTr("Parameter") }
            Label {
                objectName: "rcToParamName"
                text: dialog.fact ? dialog.fact.name : ""
            }

            Label { text: qsTr("Tuning ID") }
            ComboBox {
                id: tuningCombo
                objectName: "rcToParamTuningId"
                Layout.fillWidth: true
                model: [ "1", "2", "3" ]
                currentIndex: 0
            }

            Label { text: qsTr("Scale") }
            TextField {
                id: scaleField
                objectName: "rcToParamScale"
                Layout.fillWidth: true
                text: controller.scale.valueString
            }

            Label { text: qsTr("Center Value") }
            TextField {
                id: centerField
                objectName: "rcToParamCenter"
                Layout.fillWidth: true
                text: controller.center.valueString
            }

            Label { text: qsTr("Min Value") }
            TextField {
                id: minField
                objectName: "rcToParamMin"
                Layout.fillWidth: true
                text: controller.min.valueString
            }

            Label { text: qsTr("Max Value") }
            TextField {
                id: maxField
                objectName: "rcToParamMax"
                Layout.fillWidth: true
                text: controller.max.valueString
            }
        }

        Label {
            objectName: "rcToParamRefusal"
            Layout.fillWidth: true
            visible: dialog.refusal !== ""
            wrapMode: Text.WordWrap
            color: pal.colorRed
            text: dialog.refusal
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Double check that all values are correct prior to confirming dialog.")
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The calibration's instructions and its Cancel and Start/Next/Finish buttons. Items
// declared inside join the row of buttons.
ColumnLayout {
    id: section
    objectName: "joystickCalibrationControls"

    property var joystickState: null
    readonly property var controller: joystickState ? joystickState.controller : null
    readonly property bool endStep: controller !== null && controller.statusText === controller.endStateText
    default property alias buttons: buttonRow.data

    spacing: 8

    OrvPalette { id: pal }

    Label {
        objectName: "calibrationStatus"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: section.controller ? section.controller.statusText : ""
        color: pal.text
    }
    RowLayout {
        id: buttonRow
        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            enabled: section.controller !== null && section.controller.calibrating
            onClicked: section.controller.cancelButtonClicked()
        }
        Button {
            objectName: "nextButton"
            readonly property bool calibrating: section.controller !== null && section.controller.calibrating
            text: !calibrating ? qsTr("Start") : (section.endStep ? qsTr("Finish") : qsTr("Next"))
            enabled: section.controller !== null && (!calibrating || section.controller.nextEnabled)
            onClicked: section.controller.nextButtonClicked()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// A heading over one editable row per named vehicle parameter that exists (default
// component), each with the control its metadata calls for; shown once the parameters
// are in.
ColumnLayout {
    id: rows

    property string heading
    property var    names: []

    spacing: 6

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    readonly property bool ready: controller.vehicle && controller.vehicle.parameterManager
                                  && controller.vehicle.parameterManager.parametersReady

    Label {
        text: rows.heading
        font.bold: true
        font.pointSize: 14
        color: pal.text
    }
    Label {
        visible: !rows.ready
        text: qsTr("Waiting for the vehicle's parameters")
        color: pal.text
    }
    Repeater {
        model: rows.ready ? rows.names : []
        RowLayout {
            objectName: "parameterRow_" + modelData
            visible: controller.parameterExists(-1, modelData)
            readonly property var fact: visible ? controller.getParameterFact(-1, modelData, false) : null
            Label {
                text: fact ? (fact.shortDescription !== "" ? fact.shortDescription : fact.name) : modelData
                color: pal.text
                Layout.preferredWidth: 320
                wrapMode: Text.WordWrap
            }
            // The control the parameter's metadata calls for: an action parameter shows
            // its choices by name, as the parameter editor does.
            FactEditor {
                objectName: "parameterEditor_" + modelData
                fact: parent.fact
                enabled: Orvane.isPilot !== false
                Layout.preferredWidth: kind === "enum" || kind === "bitmask" ? -1 : 160
            }
        }
    }
}

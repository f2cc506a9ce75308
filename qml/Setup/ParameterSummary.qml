import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// A setup page's summary: a few of its parameters by name with their current values
// (the choice's text where the parameter has choices); a parameter the vehicle lacks
// reads "Not available".
ColumnLayout {
    id: summary

    // [{ label: "...", name: "PARAM" }, ...]; an entry with channel: true names an RC
    // channel number (0: not set).
    property var rows: []

    spacing: 2

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    function _fact(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
    }

    Repeater {
        model: summary.rows
        delegate: RowLayout {
            readonly property var fact: summary._fact(modelData.name)
            spacing: 12
            Label {
                Layout.preferredWidth: 130
                text: modelData.label
                color: pal.text
                opacity: 0.7
            }
            Label {
                objectName: "summaryValue_" + modelData.name
                text: !fact ? qsTr("Not available")
                            : modelData.channel ? (fact.rawValue === 0 ? qsTr("Not set") : qsTr("Channel %1").arg(fact.rawValue))
                            : fact.enumOrValueString
                color: pal.text
            }
        }
    }
}

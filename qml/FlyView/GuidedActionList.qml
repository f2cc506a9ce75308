import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The action list: for each offered entry its text and a button with its title, which
// closes the list and starts the entry's function key on the controller.
Popup {
    id: list
    objectName: "guidedActionList"

    // The fly view's guided-actions controller.
    property var controller: null
    // Entries: { text, title, functionKey, visible }.
    property var model: []
    readonly property int visibleCount: {
        var n = 0
        for (var i = 0; i < model.length; i++) {
            if (model[i].visible) {
                n++
            }
        }
        return n
    }

    padding: 10
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: pal.window; radius: 6; border.color: pal.colorGrey }

    OrvPalette { id: pal }

    ColumnLayout {
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Select Action"); font.bold: true; color: pal.text; Layout.fillWidth: true }
            ToolButton {
                objectName: "guidedActionListClose"
                text: "\u2715"
                onClicked: list.close()
            }
        }
        Repeater {
            model: list.model
            delegate: RowLayout {
                visible: modelData.visible
                spacing: 8
                Label { text: modelData.text; color: pal.text; wrapMode: Text.Wrap; Layout.preferredWidth: 220 }
                Button {
                    objectName: "guidedListEntry" + modelData.functionKey
                    text: modelData.title
                    onClicked: {
                        list.close()
                        if (list.controller) {
                            list.controller.initialize(modelData.functionKey)
                        }
                    }
                }
            }
        }
    }
}

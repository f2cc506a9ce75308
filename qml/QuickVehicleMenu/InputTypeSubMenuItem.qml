import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// The controller input type: one picture per device kind; a click chooses it.
Item {
    id: page
    objectName: "inputTypePage"

    readonly property var images: [ "", "/images/QUVO_INPUT_TYPE_1.png", "/images/QUVO_INPUT_TYPE_2.png",
        "/images/QUVO_INPUT_TYPE_3.png", "/images/QUVO_INPUT_TYPE_4.png", "/images/QUVO_INPUT_TYPE_5.png",
        "/images/QUVO_INPUT_TYPE_6.png" ]
    readonly property bool ready: controller.vehicle !== null && controller.vehicle !== undefined
                                  && controller.vehicle.parameterManager !== null
                                  && controller.vehicle.parameterManager.parametersReady
    readonly property var fact: ready && controller.parameterExists(-1, "QUVO_INPUT_TYPE")
                                ? controller.getParameterFact(-1, "QUVO_INPUT_TYPE") : null

    function imageOf(index) {
        return index >= 1 && index < images.length ? images[index] : images[1]
    }

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    GridLayout {
        anchors.fill: parent
        columns: 4
        columnSpacing: 10
        rowSpacing: 10
        Repeater {
            model: page.fact ? page.fact.enumStrings.length - 1 : 0
            Rectangle {
                readonly property int choice: index + 1
                objectName: "inputType_" + choice
                Layout.preferredWidth: 150
                Layout.preferredHeight: 170
                color: "transparent"
                border.width: 3
                border.color: mouse.containsMouse ? pal.colorOrange
                            : page.fact && page.fact.enumIndex === choice ? pal.colorGreen : "transparent"
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 6
                    Image {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        fillMode: Image.PreserveAspectFit
                        source: page.imageOf(choice)
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        color: pal.text
                        text: page.fact ? page.fact.enumStrings[choice] : ""
                    }
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: Orvane.isPilot !== false
                    onClicked: page.fact.rawValue = choice
                }
            }
        }
    }
}

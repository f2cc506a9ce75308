import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// The Syslink radio of a Crazyflie: channel, address and data rate.
Rectangle {
    id: page
    objectName: "syslinkPage"

    property var vehicleComponent: null
    readonly property alias controller: controller

    color: pal.window
    implicitWidth: 700
    implicitHeight: 360

    OrvPalette { id: pal }
    SyslinkComponentController { id: controller }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Radio Settings"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3 }
        RowLayout {
            Label { text: qsTr("Channel"); color: pal.text; Layout.preferredWidth: 120 }
            SpinBox {
                objectName: "channelSpin"
                from: 0
                to: 125
                value: controller.radioChannel
                onValueModified: controller.radioChannel = value
            }
        }
        RowLayout {
            Label { text: qsTr("Address"); color: pal.text; Layout.preferredWidth: 120 }
            TextField {
                objectName: "addressField"
                text: controller.radioAddress
                placeholderText: "E7E7E7E7E7"
                validator: RegularExpressionValidator { regularExpression: /[0-9A-Fa-f]{0,16}/ }
                onEditingFinished: controller.radioAddress = text
            }
        }
        RowLayout {
            Label { text: qsTr("Data Rate"); color: pal.text; Layout.preferredWidth: 120 }
            ComboBox {
                objectName: "rateCombo"
                model: controller.radioRates
                currentIndex: controller.radioRate
                onActivated: controller.radioRate = index
            }
        }
        Button {
            text: qsTr("Restore Defaults")
            onClicked: controller.resetDefaults()
        }
    }
}

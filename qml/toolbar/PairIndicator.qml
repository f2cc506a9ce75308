import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0

// Kestrum radio pairing: shown while the radios of the radio box and the
// vehicle need attention. The popup lists each radio with its state, takes the
// encryption key and pairs the radio box's radios with it. It opens by itself
// when the radios turn out to be unpaired.
IndicatorLabel {
    id: pairIndicator
    objectName: "pairIndicator"

    readonly property var manager: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.pairingManager : null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int status: manager ? manager.pairingStatus : PairingManager.UNKNOWN
    readonly property bool kestrumVehicle: vehicle !== null && vehicle !== undefined && vehicle.isKestrum

    visible: manager !== null && !kestrumVehicle && status !== PairingManager.UNKNOWN && status !== PairingManager.PAIRED
    caption: qsTr("Radio")
    value: qsTr("Pair")
    valueColor: status === PairingManager.ERROR || status === PairingManager.UNPAIRED ? pal.colorRed
              : status === PairingManager.PAIRING ? pal.colorOrange : pal.text

    OrvPalette { id: pal }

    TapHandler { onTapped: pairPopup.open() }

    onStatusChanged: {
        if (status === PairingManager.UNPAIRED) {
            pairPopup.open()
        }
    }

    Popup {
        id: pairPopup
        objectName: "pairPopup"
        y: pairIndicator.height + 6
        width: 380
        // Kept inside the window: the indicator may sit at the tool bar's right end.
        margins: 6
        padding: 12
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        readonly property bool waiting: pairIndicator.status === PairingManager.UNKNOWN
                                        || (pairIndicator.status === PairingManager.NO_VEHICLE_INFO
                                            && pairIndicator.vehicle !== null && pairIndicator.vehicle !== undefined
                                            && pairIndicator.manager && pairIndicator.manager.encryptionKey === "")

        background: PopupBackground { border.color: pal.text; border.width: 1; radius: 4 }

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                text: qsTr("Radio Pairing")
                font.bold: true
                color: pal.text
            }

            Repeater {
                objectName: "pairRadios"
                model: pairIndicator.manager ? pairIndicator.manager.radiosPairingInfo : null
                delegate: RowLayout {
                    objectName: "pairRadio" + index
                    Layout.fillWidth: true
                    Label { text: object.name; color: pal.text; Layout.fillWidth: true }
                    Label {
                        objectName: "pairRadioStatus" + index
                        text: object.pairingStatus
                        color: pal.text
                        font.bold: true
                    }
                }
            }

            Label {
                objectName: "pairWaiting"
                visible: pairPopup.waiting
                text: qsTr("Waiting for pairing information...")
                color: pal.text
            }

            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: keyField
                    objectName: "pairKeyField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Encryption key")
                    echoMode: revealCheck.checked ? TextInput.Normal : TextInput.Password
                    text: pairIndicator.manager ? pairIndicator.manager.encryptionKey : ""
                    onTextEdited: pairIndicator.manager.encryptionKey = text
                }
                CheckBox {
                    id: revealCheck
                    objectName: "pairRevealKey"
                    text: qsTr("Show")
                    palette.windowText: pal.text
                }
            }

            RowLayout {
                Button {
                    objectName: "pairButton"
                    text: qsTr("Pair")
                    visible: pairIndicator.status !== PairingManager.PAIRED
                             && pairIndicator.status !== PairingManager.MANUALLY_PAIRED
                    enabled: pairIndicator.manager !== null && pairIndicator.manager.encryptionKey !== ""
                             && pairIndicator.status !== PairingManager.PAIRING
                    onClicked: pairIndicator.manager.pair()
                }
                BusyIndicator {
                    objectName: "pairBusy"
                    running: pairIndicator.status === PairingManager.PAIRING
                    visible: running
                    implicitWidth: 28
                    implicitHeight: 28
                }
            }
        }
    }
}

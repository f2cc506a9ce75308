import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The vehicle's LTE modem: its discovery state and, with a modem, its settings, sent
// in one transaction with Submit.
ColumnLayout {
    id: page
    objectName: "lteSettings"

    property var lte: null
    // LTEControl.ModemState: Searching 0, ModemFound 1, NoModemFound 2, ModemDisabled 3
    readonly property int discovery: lte ? lte.modemDiscoveryState : 3
    readonly property bool found: discovery === 1
    readonly property bool lteOn: lte !== null && lte.modemEnabled !== null && Number(lte.modemEnabled.rawValue) !== 0
    readonly property bool controlsEnabled: (Orvane.isPilot !== false) && lte !== null && !lte.committingTransaction && lteOn
    readonly property bool pukRequired: lte !== null && lte.pukCodeRequired
    readonly property bool pinOn: lte !== null && lte.pinEnabled !== null && Number(lte.pinEnabled.rawValue) !== 0
    // Whether the PIN is asked for, as the control judges it: when the modem wants a PIN
    // or a PUK, while a connected modem's PIN use is being switched, and else while PIN use
    // is on.
    readonly property bool pinShown: lte !== null && lte.pinVisible
    readonly property var digits: /^[0-9]{1,15}$/

    spacing: 6

    OrvPalette { id: pal }

    RowLayout {
        visible: page.discovery === 0
        Label { text: qsTr("Searching for modem:"); color: pal.text }
        BusyIndicator { running: parent.visible; implicitWidth: 24; implicitHeight: 24 }
    }
    Label {
        objectName: "lteDiscovery"
        visible: page.discovery === 2
        text: qsTr("Modem discovery status: ") + qsTr("No modem found")
        color: pal.text
    }
    Label {
        visible: page.discovery === 3
        text: qsTr("Modem disabled or not available on this vehicle")
        color: pal.text
    }

    GridLayout {
        visible: page.found
        columns: 2
        Label { text: qsTr("LTE:"); color: pal.text }
        Switch {
            objectName: "lteSwitch"
            enabled: (Orvane.isPilot !== false) && page.lte !== null && !page.lte.committingTransaction
            checked: page.lteOn
            onToggled: {
                page.lte.modemEnabled.rawValue = checked ? 1 : 0
                page.lte.commitTransaction()
            }
        }
        Label { visible: !page.pukRequired; text: qsTr("APN:"); color: pal.text }
        TextField {
            id: apnField
            objectName: "lteApn"
            visible: !page.pukRequired
            enabled: page.controlsEnabled
            maximumLength: 31
            text: page.lte && page.lte.apn ? page.lte.apn.valueString : ""
            onEditingFinished: if (page.lte) page.lte.apn.rawValue = text
        }
        Label { visible: !page.pukRequired; text: qsTr("Allow Roaming:"); color: pal.text }
        CheckBox {
            visible: !page.pukRequired
            enabled: page.controlsEnabled
            checked: page.lte && page.lte.roaming ? Number(page.lte.roaming.rawValue) !== 0 : false
            onClicked: page.lte.roaming.rawValue = checked ? 1 : 0
        }
        Label { visible: !page.pukRequired; text: qsTr("Enable PIN:"); color: pal.text }
        CheckBox {
            objectName: "ltePinEnabled"
            visible: !page.pukRequired
            enabled: page.controlsEnabled
            checked: page.pinOn
            onClicked: {
                page.lte.pinEnabled.rawValue = checked ? 1 : 0
                page.lte.determinePinVisible(true)
            }
        }
        Label { visible: page.pukRequired; text: qsTr("PUK Code:"); color: pal.text }
        TextField {
            id: pukField
            objectName: "ltePuk"
            visible: page.pukRequired
            enabled: page.controlsEnabled
            validator: RegularExpressionValidator { regularExpression: page.digits }
            onEditingFinished: page.lte.puk.rawValue = text
        }
        Label { visible: page.pinShown; text: page.pukRequired ? qsTr("New PIN Code:") : qsTr("PIN Code:"); color: pal.text }
        TextField {
            id: pinField
            objectName: "ltePin"
            visible: page.pinShown
            enabled: page.controlsEnabled
            echoMode: TextInput.Password
            validator: RegularExpressionValidator { regularExpression: page.digits }
            onEditingFinished: page.lte.pin.rawValue = text
        }
        Label { text: qsTr("Status:"); color: pal.text }
        Label {
            objectName: "lteStatus"
            readonly property bool good: page.lte && page.lte.modemStatus ? Number(page.lte.modemStatus.rawValue) === 0 : false
            text: page.controlsEnabled ? (page.lte ? page.lte.modemStatusText : "") : qsTr("Idle")
            color: !page.controlsEnabled ? pal.text : good ? pal.colorGreen : pal.colorRed
        }
    }
    Button {
        objectName: "lteSubmit"
        visible: page.found
        text: page.lte && page.lte.committingTransaction ? qsTr("Submitting ...") : qsTr("Submit")
        enabled: page.lte !== null && page.lte.inTransaction && page.controlsEnabled
                 && page.lte.modemStatus !== null && Number(page.lte.modemStatus.rawValue) !== 20
                 && (!apnField.visible || apnField.acceptableInput)
                 && (!pukField.visible || pukField.acceptableInput)
                 && (!pinField.visible || pinField.acceptableInput)
        onClicked: page.lte.commitTransaction()
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// Where missions and flight logs are kept and whether the vehicle runs in secure
// mode; the choices are written together with Apply.
Loader {
    id: loader
    objectName: "storagePage"
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    active: vehicle !== null && vehicle.paramsSetUp
    sourceComponent: storageComponent

    Component {
        id: storageComponent
        ColumnLayout {
            id: page
            spacing: 8

            OrvPalette { id: pal }
            FactPanelController { id: controller }

            function factOf(name) {
                return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
            }
            readonly property var missionFact: factOf("SYS_DM_BACKEND")
            readonly property var logFact: factOf("SDLOG_MODE")
            readonly property var positionFact: factOf("SDLOG_NO_POS_DAT")
            readonly property var secureFact: factOf("DUV_SEC_MODE_EN") ? factOf("DUV_SEC_MODE_EN") : factOf("MAV_STL_MODE_EN")

            // The values chosen and not yet written, by parameter.
            property var pending: ({})
            property bool rebootRequired: false
            property bool rebootDialogShown: false

            function chosenValue(fact) {
                if (!fact) {
                    return undefined
                }
                return pending[fact.name] !== undefined ? pending[fact.name] : Number(fact.rawValue)
            }
            function choose(fact, value) {
                var p = Object.assign({}, pending)
                p[fact.name] = value
                pending = p
            }
            readonly property bool dirty: {
                var facts = [ missionFact, logFact, positionFact, secureFact ]
                for (var i = 0; i < facts.length; i++) {
                    var f = facts[i]
                    if (f && pending[f.name] !== undefined && pending[f.name] !== Number(f.rawValue)) {
                        return true
                    }
                }
                return false
            }
            function apply() {
                var facts = [ missionFact, logFact, positionFact, secureFact ]
                for (var i = 0; i < facts.length; i++) {
                    var f = facts[i]
                    if (f && pending[f.name] !== undefined && pending[f.name] !== Number(f.rawValue)) {
                        f._setIgnoreVehicleRebootRequired(true)
                        f.rawValue = pending[f.name]
                        f._setIgnoreVehicleRebootRequired(false)
                    }
                }
                pending = ({})
            }
            function markReboot() {
                rebootRequired = true
                if (!rebootDialogShown && page.visible) {
                    rebootDialogShown = true
                    rebootDialog.open()
                }
            }
            Connections { target: page.missionFact; function onRawValueChanged() { page.markReboot() } }
            Connections { target: page.logFact; function onRawValueChanged() { page.markReboot() } }
            Connections { target: page.positionFact; function onRawValueChanged() { page.markReboot() } }

            readonly property bool logOff: page.chosenValue(page.logFact) !== undefined && page.chosenValue(page.logFact) < 0

            Label { text: qsTr("Storage Settings"); font.bold: true; font.pointSize: 14; color: pal.text }

            GridLayout {
                columns: 3
                columnSpacing: 12

                Label { visible: page.missionFact !== null; text: qsTr("Mission Storage:"); color: pal.text }
                ComboBox {
                    objectName: "missionStorageCombo"
                    visible: page.missionFact !== null
                    enabled: Orvane.isPilot !== false
                    model: [ qsTr("Enabled"), qsTr("Disabled") ]
                    currentIndex: page.chosenValue(page.missionFact) === 0 ? 0 : 1
                    onActivated: page.choose(page.missionFact, index === 0 ? 0 : 1)
                }
                Label {
                    visible: page.missionFact !== null
                    readonly property bool warn: page.chosenValue(page.missionFact) !== 0
                    text: warn ? qsTr("Warning: Missions are lost after power cycling the vehicle.") : qsTr("Missions are stored on the vehicle.")
                    color: warn ? pal.warningText : pal.text
                }

                Label { visible: page.logFact !== null; text: qsTr("Flight Log:"); color: pal.text }
                ComboBox {
                    objectName: "flightLogCombo"
                    visible: page.logFact !== null
                    enabled: Orvane.isPilot !== false
                    model: [ qsTr("Enabled"), qsTr("Disabled") ]
                    currentIndex: page.chosenValue(page.logFact) >= 0 ? 0 : 1
                    onActivated: page.choose(page.logFact, index === 0 ? 1 : -1)
                }
                Label {
                    visible: page.logFact !== null
                    readonly property int v: page.chosenValue(page.logFact) === undefined ? 0 : page.chosenValue(page.logFact)
                    text: v < 0 ? qsTr("Warning: Flight logs are neither recorded nor uploaded.")
                        : v === 0 ? qsTr("A flight log is recorded when armed until disarmed.")
                        : v === 1 ? qsTr("A flight log is recorded from boot until disarm.")
                        : v === 2 ? qsTr("A flight log is recorded from boot until shutdown.")
                        : qsTr("Flight log recording depending on AUX1 RC channel.")
                    color: v < 0 ? pal.warningText : pal.text
                }

                Label { visible: page.logFact !== null; text: qsTr("Log Location Data:"); color: pal.text }
                ComboBox {
                    objectName: "logLocationCombo"
                    readonly property bool usable: !page.logOff && page.positionFact !== null && Orvane.isPilot !== false
                    visible: page.logFact !== null
                    enabled: usable
                    model: usable ? [ qsTr("Enabled"), qsTr("Only Local Position"), qsTr("Disabled") ] : [ qsTr("Enabled") ]
                    currentIndex: usable ? Math.min(2, Math.max(0, page.chosenValue(page.positionFact))) : 0
                    onActivated: page.choose(page.positionFact, index)
                }
                Label {
                    visible: page.logFact !== null
                    readonly property var v: page.chosenValue(page.positionFact)
                    readonly property bool off: page.logOff || page.positionFact === null
                    text: off ? qsTr("Flight log must be enabled before setting this parameter.")
                        : v === 0 ? qsTr("Location data is recorded.")
                        : v === 1 ? qsTr("Warning: Location data is recorded without global reference.")
                        : qsTr("Warning: Location data is not recorded.")
                    color: !off && v !== 0 ? pal.warningText : pal.text
                }

                Label { visible: page.secureFact !== null; text: qsTr("Secure Mode:"); color: pal.text }
                ComboBox {
                    objectName: "secureModeCombo"
                    visible: page.secureFact !== null
                    enabled: Orvane.isPilot !== false
                    model: [ qsTr("Disabled"), qsTr("Enabled") ]
                    currentIndex: page.chosenValue(page.secureFact) === 1 ? 1 : 0
                    onActivated: page.choose(page.secureFact, index)
                }
                Label {
                    visible: page.secureFact !== null
                    readonly property bool on: page.chosenValue(page.secureFact) === 1
                    text: on ? qsTr("Takeoff and target location data is not streamed") : qsTr("Takeoff and target location data is streamed")
                    color: on ? pal.warningText : pal.text
                }
            }

            Button {
                objectName: "storageApply"
                text: qsTr("Apply")
                enabled: page.dirty
                onClicked: page.apply()
            }
            Label {
                visible: page.rebootRequired
                text: qsTr("Vehicle reboot required!")
                color: pal.warningText
            }

            Dialog {
                id: rebootDialog
                objectName: "storageRebootDialog"
                title: qsTr("Reboot Required")
                modal: true
                standardButtons: Dialog.Ok
                Label { text: qsTr("Vehicle reboot required for changes to take place.") }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Asks once which vehicle the planner plans for while no vehicle is connected. The
// choice is one of the multi-vehicle manager's known models; the manager stores it and
// the offline-editing vehicle takes the model's firmware and vehicle type.
Dialog {
    id: prompt

    readonly property var _manager: Orvane.multiVehicleManager
    readonly property var _vehicle: _manager ? _manager.offlineEditingVehicle : null

    title: qsTr("Vehicle Information")
    modal: true
    anchors.centerIn: parent
    standardButtons: Dialog.Close
    palette.window: pal.window
    palette.windowText: pal.text

    OrvPalette { id: pal }

    ColumnLayout {
        spacing: 12

        Label {
            Layout.maximumWidth: 420
            wrapMode: Text.WordWrap
            color: pal.text
            text: qsTr("Choose the vehicle you plan missions for while no vehicle is connected. Plans made offline use the commands, speeds and limits of this vehicle. A vehicle that connects later becomes the choice.")
        }

        RowLayout {
            Label {
                text: qsTr("Vehicle model:")
                color: pal.text
            }
            ComboBox {
                id: modelCombo
                objectName: "vehicleModelCombo"
                Layout.minimumWidth: 200
                model: prompt._manager ? prompt._manager.knownVehicleModels : []
                currentIndex: _managerIndex()
                function _managerIndex() {
                    return prompt._manager ? prompt._manager.knownVehicleModelsIndex : -1
                }
                // Shows the manager's choice again: after an activation (also one the
                // manager refused) and after a model learnt later rebuilt the list.
                function _followManager() {
                    currentIndex = Qt.binding(_managerIndex)
                }
                onActivated: {
                    prompt._manager.knownVehicleModelsIndex = index
                    _followManager()
                }
                onModelChanged: _followManager()
            }
        }

        Label {
            objectName: "offlineVehicleSummary"
            visible: prompt._vehicle !== null
            color: pal.text
            text: prompt._vehicle ? qsTr("Firmware: %1").arg(prompt._vehicle.firmwareTypeString) : ""
        }
    }
}

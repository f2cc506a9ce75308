import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// GNSS-denied and mobile-operation settings of the station and the vehicle.
Flickable {
    id: page
    objectName: "gpsSettingsPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var flyView: Orvane.settingsManager ? Orvane.settingsManager.flyViewSettings : null
    readonly property bool deniedOn: flyView !== null && flyView.displayGNSSDeniedFeatures.rawValue === true
    readonly property bool paramsReady: vehicle !== null && vehicle.parameterManager !== null && vehicle.parameterManager.parametersReady
    readonly property var fallbackFact: paramsReady && controller.parameterExists(-1, "DUV_DLL_GNSS_CTL")
                                        ? controller.getParameterFact(-1, "DUV_DLL_GNSS_CTL", false) : null
    readonly property var noGpsArmFact: paramsReady && controller.parameterExists(-1, "DUV_ARM_WO_GPS")
                                        ? controller.getParameterFact(-1, "DUV_ARM_WO_GPS", false) : null
    // The camera the vehicle's video-to-ROS bridge feeds to visual navigation, for
    // vehicles with the handrail interface.
    readonly property bool visionChoice: vehicle !== null && vehicle.video2RosAppPresent
                                         && vehicle.registryUiAdapter !== null && vehicle.registryUiAdapter.hasHandrailUI
    readonly property var visionSystems: [ { text: qsTr("Electro-optical"), value: 0 }, { text: qsTr("Infrared"), value: 1 } ]
    readonly property var modes: {
        var map = vehicle && vehicle.registryUiAdapter ? vehicle.registryUiAdapter.navigationModes : ({})
        var list = []
        for (var name in map) {
            list.push({ text: name, value: map[name] })
        }
        list.sort(function(a, b) { return a.value - b.value })
        return list
    }

    contentHeight: column.implicitHeight
    clip: true

    onDeniedOnChanged: {
        if (!deniedOn && fallbackFact && Number(fallbackFact.rawValue) !== 0) {
            fallbackFact.rawValue = 0
        }
    }

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 8

        Label { text: qsTr("GNSS denied settings"); font.bold: true; font.pointSize: 14; color: pal.text }
        FactCheckBox {
            objectName: "gnssDeniedSwitch"
            enabled: Orvane.isPilot !== false
            text: qsTr("Enable manual selection of navigation mode,\nshow raw GPS position and accuracy radius,\nand allow manual position reset.")
            fact: page.flyView ? page.flyView.displayGNSSDeniedFeatures : null
        }
        FactCheckBox {
            visible: page.deniedOn
            text: qsTr("Visualize raw GPS Position and Auxiliary Global Position on the map, if available.")
            fact: page.flyView ? page.flyView.visualiseFusionRawPositions : null
        }
        Label { text: qsTr("Select Navigation Mode.\nThis setting resets to default value on vehicle reboot."); color: pal.text }
        ComboBox {
            objectName: "navigationModeCombo"
            enabled: page.deniedOn && (Orvane.isPilot !== false) && page.vehicle !== null
            textRole: "text"
            model: page.modes
            currentIndex: {
                var config = page.vehicle ? page.vehicle.guidanceConfig : 0
                for (var i = 0; i < page.modes.length; i++) {
                    if (page.modes[i].value === config) {
                        return i
                    }
                }
                return -1
            }
            onActivated: page.vehicle.setGuidanceConfig(page.modes[index].value)
        }
        Label { visible: page.visionChoice; text: qsTr("Select Vision System"); color: pal.text }
        ComboBox {
            id: visionCombo
            objectName: "visionSystemCombo"
            visible: page.visionChoice
            enabled: Orvane.isPilot !== false
            textRole: "text"
            model: page.visionSystems
            currentIndex: {
                var device = page.visionChoice ? Number(page.vehicle.video2RosDevice) : -1
                for (var i = 0; i < page.visionSystems.length; i++) {
                    if (page.visionSystems[i].value === device) {
                        return i
                    }
                }
                return -1
            }
            delegate: ItemDelegate {
                objectName: "visionSystem_" + modelData.value
                width: visionCombo.width
                text: modelData.text
                highlighted: visionCombo.highlightedIndex === index
            }
            onActivated: page.vehicle.setVideo2RosDevice(page.visionSystems[index].value)
        }
        FactCheckBox {
            visible: page.fallbackFact !== null
            enabled: page.deniedOn && Orvane.isPilot !== false
            text: qsTr("Enable GPS fallback on link loss.")
            fact: page.fallbackFact
        }
        FactCheckBox {
            enabled: Orvane.isPilot !== false
            text: qsTr("Manually set the wind direction and speed before takeoff.")
            fact: page.flyView ? page.flyView.windEstimateEnabled : null
        }
        CheckBox {
            visible: page.noGpsArmFact !== null
            enabled: Orvane.isPilot !== false
            text: qsTr("Allow takeoff without a GPS lock.")
            checked: page.noGpsArmFact !== null && Number(page.noGpsArmFact.rawValue) !== 0
            onClicked: page.noGpsArmFact.rawValue = checked ? 1 : 0
        }

        Label { text: qsTr("Mobile operations"); font.bold: true; font.pointSize: 14; color: pal.text }
        FactCheckBox {
            enabled: Orvane.isPilot !== false
            text: qsTr("Manually set the vehicle's Home Position.")
            fact: page.flyView ? page.flyView.vehicleHomePositionFeature : null
        }
    }
}

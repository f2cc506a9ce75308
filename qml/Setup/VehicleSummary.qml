import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The active vehicle at a glance: what it runs, what it is, how it is reached,
// whether its parameters have arrived and whether it is set up to fly (its own setup
// pages and the station's joystick); and the autopilot's in-flight tuning,
// which can be started while the vehicle flies.
Rectangle {
    id: page
    objectName: "vehicleSummary"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _params: vehicle && vehicle.parameterManager ? vehicle.parameterManager : null
    // The setup plugin's pages, once the parameters they are built from are in.
    readonly property var components: vehicle && vehicle.autopilot && _params && _params.parametersReady
                                      ? vehicle.autopilot.vehicleComponents : []

    function _version() {
        if (!vehicle || vehicle.firmwareMajorVersion < 0) {
            return qsTr("Unknown")
        }
        var text = vehicle.firmwareMajorVersion + "." + vehicle.firmwareMinorVersion + "." + vehicle.firmwarePatchVersion
        if (vehicle.firmwareVersionTypeString !== "") {
            text += " " + vehicle.firmwareVersionTypeString
        }
        return text
    }

    readonly property string firmwareText: vehicle ? vehicle.firmwareTypeString : ""
    readonly property string versionText: vehicle ? _version() : ""
    readonly property string vehicleTypeText: vehicle ? vehicle.vehicleTypeString : ""
    readonly property string systemIdText: vehicle ? String(vehicle.id) : ""
    readonly property string linkText: vehicle ? (vehicle.priorityLinkName !== "" ? vehicle.priorityLinkName : qsTr("None"))
                                               + (vehicle.connectionLost ? " " + qsTr("(communication lost)") : "") : ""
    readonly property string parametersText: !_params ? qsTr("Not available")
                                           : _params.missingParameters ? qsTr("Loaded, some are missing")
                                           : _params.parametersReady ? qsTr("Loaded") : qsTr("Loading...")

    // Whether the vehicle is set up to fly: its setup plugin's verdict over its own pages,
    // and the station's joystick page (a station without a joystick counts as set up). The
    // plugin judges only once the parameters are in.
    readonly property var joystickComponent: typeof joystickManager !== "undefined" && joystickManager
                                             ? joystickManager.joystickComponent : null
    readonly property bool setupKnown: !!vehicle && !!vehicle.autopilot && !!_params && _params.parametersReady
    readonly property bool vehicleSetupComplete: setupKnown && vehicle.autopilot.setupComplete
    readonly property bool joystickSetupComplete: !joystickComponent || joystickComponent.setupComplete
    readonly property bool setupComplete: vehicleSetupComplete && joystickSetupComplete
    // The pages still to set up, by name: the vehicle's, then the joystick's.
    readonly property var setupNeeded: {
        var names = []
        if (!setupKnown) {
            return names
        }
        for (var i = 0; i < components.length; i++) {
            var component = components[i]
            if (component && component.requiresSetup && !component.setupComplete) {
                names.push(component.name)
            }
        }
        if (!joystickSetupComplete) {
            names.push(joystickComponent.name)
        }
        return names
    }
    readonly property string setupText: !vehicle ? ""
                                      : !setupKnown ? qsTr("Waiting for the parameters")
                                      : setupComplete ? qsTr("Complete")
                                      : setupNeeded.length > 0 ? qsTr("Setup required: %1").arg(setupNeeded.join(", "))
                                      : qsTr("Setup required")

    color: pal.window
    implicitWidth: 700
    implicitHeight: 400

    OrvPalette { id: pal }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        width: Math.min(parent.width - 32, 640)
        spacing: 12

        Label {
            text: qsTr("Summary")
            color: pal.text
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.5
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: grid.implicitHeight + 24
            color: pal.windowShade
            radius: 4

            ColumnLayout {
                id: grid
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 8

                Repeater {
                    model: [
                        { key: "firmware",    label: qsTr("Firmware"),       value: page.firmwareText },
                        { key: "version",     label: qsTr("Version"),        value: page.versionText },
                        { key: "vehicleType", label: qsTr("Vehicle type"),   value: page.vehicleTypeText },
                        { key: "systemId",    label: qsTr("System id"),      value: page.systemIdText },
                        { key: "link",        label: qsTr("Link"),           value: page.linkText },
                        { key: "parameters",  label: qsTr("Parameters"),     value: page.parametersText },
                        { key: "setup",       label: qsTr("Setup"),          value: page.setupText }
                    ]
                    delegate: RowLayout {
                        Layout.fillWidth: true
                        spacing: 24
                        Label {
                            Layout.preferredWidth: 140
                            text: modelData.label
                            color: pal.text
                            opacity: 0.7
                        }
                        Label {
                            objectName: "summary_" + modelData.key
                            Layout.fillWidth: true
                            text: modelData.value
                            // The setup state in green once complete, in red while a page needs it.
                            color: modelData.key !== "setup" || !page.setupKnown ? pal.text
                                   : page.setupComplete ? pal.colorGreen : pal.colorRed
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Label {
            visible: page.vehicle !== null && page.vehicle !== undefined
            text: qsTr("Tuning")
            color: pal.text
            font.bold: true
        }
        Autotune {
            objectName: "autotunePanel"
            Layout.fillWidth: true
            visible: page.vehicle !== null && page.vehicle !== undefined
            vehicle: page.vehicle
        }

        // One tile per setup page: whether it still needs setting up, and what it holds.
        Label {
            visible: page.components.length > 0
            text: qsTr("Setup")
            color: pal.text
            font.bold: true
        }
        Flow {
            objectName: "componentSummaries"
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: page.components
                delegate: Rectangle {
                    readonly property var component: modelData
                    // A page list rebuilt (advanced mode switched) deletes the old pages
                    // before their tiles go.
                    objectName: "componentSummary_" + (component ? component.name : "")
                    visible: !!component && component.summaryQmlSource.toString() !== ""
                    width: 300
                    height: tile.implicitHeight + 16
                    color: pal.windowShade
                    radius: 4
                    ColumnLayout {
                        id: tile
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 8
                        spacing: 4
                        RowLayout {
                            Label { text: component ? component.name : ""; color: pal.text; font.bold: true }
                            Label {
                                objectName: "componentState"
                                readonly property bool _needed: !!component && component.requiresSetup && !component.setupComplete
                                text: _needed ? qsTr("Setup required") : qsTr("Ready")
                                color: _needed ? pal.colorRed : pal.colorGreen
                            }
                        }
                        Loader {
                            objectName: "componentSummaryLoader"
                            source: component ? component.summaryQmlSource : ""
                        }
                    }
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The vehicle setup view: the active vehicle's setup pages on the left (its
// summary and its parameters), the chosen page on the right. Without a vehicle
// it says so. A page is made anew for every vehicle that becomes active.
Rectangle {
    id: view
    objectName: "setupViewContent"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool hasVehicle: vehicle !== null && vehicle !== undefined
    readonly property var autopilot: hasVehicle && vehicle.autopilot ? vehicle.autopilot : null
    // The setup plugin builds its pages once the vehicle's parameters are in, and says
    // when it builds them again (advanced mode switched); it is not asked before.
    readonly property bool parametersReady: hasVehicle && vehicle.parameterManager ? vehicle.parameterManager.parametersReady : false
    // The setup pages of the vehicle's setup plugin that have a page of their own.
    readonly property var components: {
        var list = []
        var all = autopilot && parametersReady ? autopilot.vehicleComponents : []
        for (var i = 0; i < all.length; i++) {
            if (all[i] && all[i].setupSource.toString() !== "") {
                list.push(all[i])
            }
        }
        return list
    }
    readonly property var joystickComponent: typeof joystickManager !== "undefined" && joystickManager
                                             ? joystickManager.joystickComponent : null
    // Whether the vehicle is set up to fly, as its summary tells it: the setup plugin's
    // verdict over its pages, known once the parameters are in, and the station's joystick
    // page (a station without a joystick counts as set up).
    readonly property bool setupKnown: autopilot !== null && parametersReady
    readonly property bool setupComplete: setupKnown && autopilot.setupComplete
                                          && (!joystickComponent || joystickComponent.setupComplete)
    readonly property var pages: {
        var list = [ { name: "summary", title: qsTr("Summary"), source: "VehicleSummary.qml", component: null } ]
        // PX4 vehicles calibrate their sensors from here.
        if (hasVehicle && vehicle.px4Firmware) {
            list.push({ name: "sensors", title: qsTr("Sensors"), source: "qrc:/qml/SensorsComponent.qml", component: null })
        }
        for (var i = 0; i < components.length; i++) {
            list.push({ name: components[i].name, title: components[i].name, source: components[i].setupSource, component: components[i] })
        }
        // The station's joystick page, while a joystick is chosen.
        if (joystickComponent && joystickComponent.enabled) {
            list.push({ name: "joystick", title: joystickComponent.name, source: joystickComponent.setupSource, component: joystickComponent })
        }
        list.push({ name: "parameters", title: qsTr("Parameters"), source: "ParameterEditor.qml", component: null })
        return list
    }
    // The setup pages this version has; the others say that they are not available.
    readonly property var availablePages: [
        "VehicleSummary.qml", "ParameterEditor.qml", "qrc:/qml/SensorsComponent.qml", "qrc:/qml/ActuatorComponent.qml",
        "qrc:/qml/MotorComponent.qml", "qrc:/qml/PX4FlightModes.qml", "qrc:/qml/PowerComponent.qml",
        "qrc:/qml/UavCanComponent.qml", "qrc:/qml/RadioComponent.qml", "qrc:/qml/ADSBOutComponent.qml", "qrc:/qml/SyslinkComponent.qml",
        "qrc:/qml/FirmwareUpgrade.qml", "qrc:/qml/PX4TuningComponentCopter.qml", "qrc:/qml/PX4TuningComponentPlane.qml",
        "qrc:/qml/PX4TuningComponentVTOL.qml", "qrc:/qml/PX4FlightBehaviorCopter.qml", "qrc:/qml/CameraComponent.qml",
        "qrc:/qml/PX4FlowSensor.qml", "qrc:/qml/JoystickConfig.qml", "qrc:/qml/CustomJoystickConfig.qml"
    ]
    readonly property bool pageAvailable: currentIndex < pages.length
                                          && availablePages.indexOf(pages[currentIndex].source.toString()) >= 0
    // Bumped whenever a page's setup state changes, so the prerequisite is asked again.
    property int _setupStateVersion: 0
    property int currentIndex: 0
    // The page shown, by name: it stays shown when pages come or go around it.
    property string _currentName: "summary"
    readonly property var currentPage: pageLoader.item
    readonly property var currentComponent: currentIndex < pages.length ? pages[currentIndex].component : null
    // The page that must be set up before the chosen one; empty when none.
    readonly property string prerequisite: {
        var version = _setupStateVersion
        // The joystick page belongs to the station: the vehicle's plugin asks nothing before it.
        return currentComponent && autopilot && components.indexOf(currentComponent) >= 0
               ? autopilot.prerequisiteSetup(currentComponent) : ""
    }

    function showPage(name) {
        for (var i = 0; i < pages.length; i++) {
            if (pages[i].name === name) {
                currentIndex = i
                return true
            }
        }
        return false
    }

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 700

    OrvPalette { id: pal }

    onCurrentIndexChanged: {
        if (currentIndex < pages.length) {
            _currentName = pages[currentIndex].name
        }
    }

    onPagesChanged: {
        for (var i = 0; i < pages.length; i++) {
            if (pages[i].name === _currentName) {
                currentIndex = i
                return
            }
        }
        // Gone: the summary.
        currentIndex = 0
        _currentName = pages[0].name
    }

    // A rebuilt list has new page objects; the page on screen is handed its new one.
    onCurrentComponentChanged: {
        if (pageLoader.item && currentComponent && pageLoader.item.hasOwnProperty("vehicleComponent")) {
            pageLoader.item.vehicleComponent = currentComponent
        }
    }

    onVehicleChanged: {
        // The pages hold controllers built for one vehicle.
        pageLoader.active = false
        pageLoader.active = Qt.binding(function() { return view.hasVehicle })
    }

    Column {
        objectName: "noVehicleNotice"
        visible: !view.hasVehicle
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 560)
        spacing: 10

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No Vehicle connected")
            color: pal.text
            font.pointSize: Qt.application.font.pointSize * 1.6
            font.bold: true
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Vehicle setup works on a connected vehicle. Add and connect a link in Settings, Comm Links; the vehicle's summary and parameters appear here once it is heard.")
            color: pal.text
            opacity: 0.8
        }
    }

    RowLayout {
        visible: view.hasVehicle
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 200
            color: pal.windowShade

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    text: view.hasVehicle ? qsTr("Vehicle %1").arg(view.vehicle.id) : ""
                    color: pal.text
                    opacity: 0.7
                    elide: Text.ElideRight
                }

                Repeater {
                    model: view.pages
                    delegate: ItemDelegate {
                        objectName: "setupPageButton_" + modelData.name
                        Layout.fillWidth: true
                        implicitHeight: 40
                        highlighted: index === view.currentIndex
                        onClicked: view.currentIndex = index
                        background: Rectangle {
                            color: highlighted ? pal.buttonHighlight : (parent.hovered ? pal.hoverColor : "transparent")
                            radius: 3
                        }
                        enabled: !modelData.component || modelData.component.enabled
                        contentItem: RowLayout {
                            spacing: 6
                            // Green when set up, red when a page that needs setting up is not.
                            Connections {
                                target: modelData.component
                                ignoreUnknownSignals: true
                                function onSetupCompleteChanged() { view._setupStateVersion++ }
                            }
                            // The summary's mark is the vehicle's setup as a whole.
                            Rectangle {
                                objectName: "setupState_" + modelData.name
                                readonly property bool _summary: modelData.name === "summary"
                                readonly property bool complete: _summary ? view.setupComplete
                                                                          : !modelData.component || modelData.component.setupComplete
                                visible: _summary ? view.setupKnown
                                                  : modelData.component !== null && modelData.component.requiresSetup
                                Layout.preferredWidth: 10
                                Layout.preferredHeight: 10
                                radius: 5
                                color: complete ? pal.colorGreen : pal.colorRed
                            }
                            // The page's own picture, where its component has one.
                            Image {
                                objectName: "setupIcon_" + modelData.name
                                source: modelData.component ? modelData.component.iconResource : ""
                                visible: source.toString() !== ""
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 20
                                sourceSize.width: 40
                                sourceSize.height: 40
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                opacity: enabled ? 1 : 0.5
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.title
                                color: highlighted ? pal.buttonHighlightText : pal.text
                                opacity: enabled ? 1 : 0.5
                                font.bold: highlighted
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                        }
                    }
                }

                Item { Layout.fillHeight: true }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: pageLoader
                objectName: "setupPageLoader"
                anchors.fill: parent
                active: view.hasVehicle && view.prerequisite === "" && view.pageAvailable
                // A page may not be changed while the vehicle is armed or flying unless
                // it says so (rovers do not fly).
                enabled: !view.currentComponent
                         || ((!view.vehicle.armed || view.currentComponent.allowSetupWhileArmed)
                             && (!view.vehicle.flying || view.vehicle.rover || view.currentComponent.allowSetupWhileFlying))
                source: view.pageAvailable ? view.pages[view.currentIndex].source : ""
                // A page knows the setup page it shows.
                onLoaded: {
                    if (item && view.currentComponent && item.hasOwnProperty("vehicleComponent")) {
                        item.vehicleComponent = view.currentComponent
                    }
                }
            }

            Label {
                objectName: "prerequisiteNotice"
                visible: view.hasVehicle && view.prerequisite !== ""
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 520)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: pal.text
                text: qsTr("%1 setup must be completed prior to %2 setup.").arg(view.prerequisite)
                      .arg(view.currentComponent ? view.currentComponent.name : "")
            }

            Label {
                objectName: "pageUnavailableNotice"
                visible: view.hasVehicle && view.prerequisite === "" && (!view.pageAvailable || pageLoader.status === Loader.Error)
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 520)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: pal.text
                text: qsTr("The %1 page is not available in this version.").arg(view.currentComponent ? view.currentComponent.name : "")
            }
        }
    }
}

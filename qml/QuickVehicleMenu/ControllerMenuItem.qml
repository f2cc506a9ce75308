import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "qrc:/qml/Joystick"

// The controller view: a tab for the active joystick, one for the keyboard (desktop,
// with a vehicle) and one for the radio transmitter (once the vehicle's parameters
// are in). The joystick's pages are made of the joystick setup's own sections.
Item {
    id: view
    objectName: "controllerView"

    // The joystick setup page this view was opened from gives its own calibration and
    // monitors; otherwise the view keeps its own while the Joystick tab shows.
    property var joystickState: null
    readonly property var joystickShared: joystickState !== null ? joystickState : ownJoystickState.item

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The program's joystick manager is the root context's "joystickManager".
    readonly property var joysticks: typeof joystickManager !== "undefined" && joystickManager ? joystickManager
                                   : (Orvane.joystickManager !== undefined ? Orvane.joystickManager : null)
    readonly property var joystick: joysticks ? joysticks.activeJoystick : null
    readonly property var keyboard: Orvane.keyboardInputManager !== undefined ? Orvane.keyboardInputManager : null
    readonly property bool mobile: Orvane.corePlugin && Orvane.corePlugin.isMobile === true
    readonly property bool advanced: Orvane.corePlugin ? Orvane.corePlugin.showAdvancedUI : false
    readonly property bool armed: vehicle !== null && vehicle.armed

    readonly property var tabs: {
        var list = []
        if (joystick) {
            list.push("Joystick")
        }
        if (keyboard && !mobile && vehicle) {
            list.push("Keyboard")
        }
        if (vehicle && vehicle.parameterManager && vehicle.parameterManager.parametersReady) {
            list.push("Radio")
        }
        return list
    }
    readonly property var joystickPages: {
        if (!joystick) {
            return []
        }
        if (Orvane.corePlugin && Orvane.corePlugin.isHerelink) {
            return [ qsTr("Buttons Configuration"), qsTr("Settings") ]
        }
        if (joystick.isQuillonHelmora === true) {
            return [ qsTr("General"), qsTr("Buttons Configuration"), qsTr("Settings"), qsTr("Calibration") ]
        }
        var pages = [ qsTr("General"), qsTr("Button Assignment") ]
        if (advanced) {
            pages.push(qsTr("Slider Assignment"))
        }
        if (joystick.axisCount > 0 && !joystick.isGamePad) {
            pages.push(qsTr("Calibration"))
        }
        if (advanced) {
            pages.push(qsTr("Settings"))
        }
        return pages
    }
    readonly property var keyboardPages: {
        var pages = [ qsTr("Key Assignment") ]
        if (vehicle && vehicle.registryUiAdapter && vehicle.registryUiAdapter.hasKeyboardControls) {
            pages.push(qsTr("Flight"))
        }
        if (keyboard && keyboard.trackerControlVisible) {
            pages.push(qsTr("Tracker Control"))
        }
        return pages
    }

    OrvPalette { id: pal }

    Rectangle { anchors.fill: parent; color: pal.window }

    Loader {
        id: ownJoystickState
        active: view.joystickState === null && area.tab === "Joystick"
        sourceComponent: Component { JoystickPageState { } }
    }

    Label {
        anchors.centerIn: parent
        visible: view.tabs.length === 0
        text: qsTr("No controller")
        color: pal.text
    }

    ColumnLayout {
        anchors.fill: parent
        visible: view.tabs.length > 0

        TabBar {
            id: tabBar
            objectName: "controllerTabs"
            Layout.fillWidth: true
            Repeater {
                model: view.tabs
                TabButton { objectName: "controllerTab_" + modelData; text: qsTranslate("ControllerMenuItem", modelData) }
            }
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string tab: view.tabs[tabBar.currentIndex] !== undefined ? view.tabs[tabBar.currentIndex] : ""

            // Sub-page choice of the joystick and keyboard tabs.
            ColumnLayout {
                anchors.fill: parent
                visible: area.tab === "Joystick" || area.tab === "Keyboard"
                TabBar {
                    id: subPages
                    objectName: "controllerSubPages"
                    Layout.fillWidth: true
                    Repeater {
                        model: area.tab === "Joystick" ? view.joystickPages : view.keyboardPages
                        TabButton {
                            objectName: "controllerSubPage_" + modelData
                            text: modelData
                            enabled: area.tab !== "Joystick" || view.vehicle !== null
                                     || (modelData !== qsTr("Button Assignment") && modelData !== qsTr("Slider Assignment"))
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // The joystick page chosen; it takes no input while its tab is disabled.
                    Loader {
                        id: joystickPageLoader
                        objectName: "joystickPagesLoader"
                        anchors.fill: parent
                        active: area.tab === "Joystick" && view.joystickShared !== null
                        enabled: subPages.currentItem === null || subPages.currentItem.enabled
                        readonly property string page: view.joystickPages[subPages.currentIndex] !== undefined
                                                       ? view.joystickPages[subPages.currentIndex] : ""
                        sourceComponent: {
                            switch (page) {
                            case qsTr("General"):
                                return generalPage
                            case qsTr("Button Assignment"):
                            case qsTr("Buttons Configuration"):
                                return buttonPage
                            case qsTr("Slider Assignment"):
                                return sliderPage
                            case qsTr("Calibration"):
                                return calibrationPage
                            case qsTr("Settings"):
                                return settingsPage
                            }
                            return null
                        }
                    }
                    Loader {
                        id: keyboardLoader
                        objectName: "keyboardPagesLoader"
                        anchors.fill: parent
                        active: area.tab === "Keyboard"
                        source: "qrc:/QuickVehicleMenu/KeyboardPages.qml"
                    }
                    Binding {
                        target: keyboardLoader.item
                        when: keyboardLoader.item !== null
                        property: "keyboard"
                        value: view.keyboard
                    }
                    Binding {
                        target: keyboardLoader.item
                        when: keyboardLoader.item !== null
                        property: "page"
                        value: view.keyboardPages[subPages.currentIndex] !== undefined ? view.keyboardPages[subPages.currentIndex] : ""
                    }
                }
            }

            Loader {
                anchors.fill: parent
                active: area.tab === "Radio"
                source: "qrc:/qml/RadioComponent.qml"
            }

            // Dimmed while the vehicle is armed (the radio tab also without a vehicle).
            Rectangle {
                anchors.fill: parent
                readonly property bool shut: area.tab === "Radio" ? (view.vehicle === null || view.armed)
                                                     : area.tab === "Joystick" ? (view.vehicle !== null && view.armed && Orvane.isPilot !== false)
                                           : false
                visible: shut
                color: "#a0000000"
                MouseArea { anchors.fill: parent }
                Label {
                    anchors.centerIn: parent
                    text: qsTr("(Disabled while the vehicle is armed)")
                    color: "white"
                }
            }
        }
    }

    // The joystick's pages.
    Component {
        id: generalPage
        ScrollView {
            id: generalScroll
            objectName: "joystickGeneralPage"
            clip: true
            ColumnLayout {
                width: generalScroll.availableWidth
                spacing: 8
                JoystickGeneralSection { Layout.margins: 8; joystickState: view.joystickShared }
                JoystickAxisMonitor { Layout.margins: 8; joystickState: view.joystickShared }
            }
        }
    }
    Component {
        id: buttonPage
        JoystickButtonSection {
            objectName: "joystickButtonPage"
            padding: 8
            joystickState: view.joystickShared
        }
    }
    Component {
        id: sliderPage
        JoystickSliderSection {
            objectName: "joystickSliderPage"
            padding: 8
            joystickState: view.joystickShared
        }
    }
    Component {
        id: calibrationPage
        ScrollView {
            id: calibrationScroll
            objectName: "joystickCalibrationPage"
            clip: true
            RowLayout {
                width: calibrationScroll.availableWidth
                spacing: 24
                JoystickCalibrationControls {
                    Layout.margins: 8
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 360
                    joystickState: view.joystickShared
                }
                JoystickStickPictures {
                    Layout.margins: 8
                    Layout.alignment: Qt.AlignTop
                    joystickState: view.joystickShared
                }
            }
        }
    }
    Component {
        id: settingsPage
        ScrollView {
            id: settingsScroll
            objectName: "joystickSettingsPage"
            clip: true
            ColumnLayout {
                width: settingsScroll.availableWidth
                spacing: 8
                JoystickStickOptions { Layout.margins: 8; joystickState: view.joystickShared }
                JoystickAxisMonitor { Layout.margins: 8; joystickState: view.joystickShared }
            }
        }
    }
}

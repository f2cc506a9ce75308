import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import CustomQuickInterface 1.0

// The quick vehicle menu: a full-window pop-up with one tab per visible row of the
// menu's tab list; each tab shows its row's page. The menu asks it to open, and which
// tab to show.
Popup {
    id: popup
    objectName: "quickVehicleMenu"

    readonly property var menu: Orvane.quickVehicleMenu
    property string currentContent: ""
    property string currentTitle: ""

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    // The vehicle's cloud status is polled only while the menu is shown, and the vehicle
    // computer's task monitor is asked for the apps' tasks too.
    onVisibleChanged: {
        var status = CustomQuickInterface.kelvraStatus
        if (status) {
            status.enableKelvraStatusPoll = visible
            status.enableInternetStatusPoll = visible
        }
        var vehicles = Orvane.multiVehicleManager
        if (vehicles && vehicles.taskMonitorClient) {
            vehicles.taskMonitorClient.setExtendedPolling(visible)
        }
    }

    function showTab(index) {
        if (index >= 0 && index < tabs.count) {
            tabBar.setCurrentIndex(index)
        }
    }

    Connections {
        target: popup.menu
        function onOpenQuickVehicleMenu() { if (!popup.opened) popup.open() }
        function onManuallyOpenQuickVehicleMenu() {
            if (!popup.opened) popup.open()
            popup.showTab(popup.menu.currentIndex)
        }
        function onCurrentIndexChanged() { popup.showTab(popup.menu.currentIndex) }
    }

    OrvPalette { id: pal }

    background: Rectangle { color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 1) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            TabBar {
                id: tabBar
                objectName: "quickMenuTabBar"
                Layout.fillWidth: true
                Repeater {
                    id: tabs
                    model: popup.menu ? popup.menu.menuModel : null
                    TabButton {
                        objectName: "quickMenuTab_" + model.title
                        text: model.title
                        icon.source: model.icon
                        icon.width: 20
                        icon.height: 20
                        enabled: model.clickable
                        width: implicitWidth
                        onCheckedChanged: {
                            if (checked) {
                                popup.currentContent = model.content
                                popup.currentTitle = model.title
                            }
                        }
                        Component.onCompleted: {
                            if (checked) {
                                popup.currentContent = model.content
                                popup.currentTitle = model.title
                            }
                        }
                    }
                }
            }
            ToolButton {
                objectName: "quickVehicleMenuClose"
                text: qsTr("Close")
                onClicked: popup.close()
            }
        }

        MenuPageLoader {
            objectName: "quickMenuPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: popup.opened ? popup.currentContent : ""
            title: popup.currentTitle
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The MAVLink inspector as a drawer of the fly view, offered while the fly-view setting
// "Show MAVLink inspector" is on: a tab at the left edge slides the inspector in over
// the map and out again; a second tab slides in the compact inspector, a chart of one
// field. Each runs only while its panel is open, and one panel is open at a time.
Item {
    id: drawer
    objectName: "mavlinkInspectorDrawer"

    readonly property var _setting: Orvane.settingsManager && Orvane.settingsManager.flyViewSettings
                                    ? Orvane.settingsManager.flyViewSettings.mavlinkInspector : null
    readonly property bool offered: _setting !== null && _setting.rawValue === true
    property bool open: false
    property bool chartOpen: false
    readonly property alias inspectorPage: pageLoader.item
    readonly property alias inspectorWidget: widgetLoader.item

    visible: offered
    // Over the fly view's other controls while open.
    z: 10
    // Switched off while open: closed, so that it is closed when offered again.
    onOfferedChanged: if (!offered) { open = false; chartOpen = false }
    onOpenChanged: if (open) chartOpen = false
    onChartOpenChanged: if (chartOpen) open = false

    OrvPalette { id: pal }

    Rectangle {
        id: panel
        objectName: "mavlinkInspectorDrawerPanel"
        width: Math.min(drawer.width * 0.7, 900)
        height: drawer.height
        x: drawer.open ? 0 : -width
        visible: x > -width
        // The palette's window colour is see-through; the drawer is not.
        color: pal.changeAlpha(pal.window, 1.0)
        Behavior on x { NumberAnimation { duration: 150 } }

        // The map under the drawer takes no clicks or drags meant for the inspector.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            id: pageLoader
            objectName: "mavlinkInspectorDrawerLoader"
            anchors.fill: parent
            anchors.margins: 8
            active: drawer.open
            source: "qrc:/qml/MAVLinkInspectorPage.qml"
            // A drawer has no window to pop out into.
            onLoaded: item.poped = true
        }
    }

    Button {
        id: tab
        objectName: "mavlinkInspectorDrawerButton"
        anchors.left: drawer.chartOpen ? chartPanel.right : panel.right
        anchors.verticalCenter: parent.verticalCenter
        text: drawer.open ? qsTr("Close Inspector") : qsTr("MAVLink Inspector")
        checkable: true
        checked: drawer.open
        onClicked: drawer.open = !drawer.open
    }

    Rectangle {
        id: chartPanel
        objectName: "mavlinkChartDrawerPanel"
        width: Math.min(drawer.width * 0.6, 700)
        height: Math.min(drawer.height * 0.5, 420)
        anchors.verticalCenter: parent.verticalCenter
        x: drawer.chartOpen ? 0 : -width
        visible: x > -width
        color: pal.changeAlpha(pal.window, 1.0)
        Behavior on x { NumberAnimation { duration: 150 } }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            id: widgetLoader
            objectName: "mavlinkChartDrawerLoader"
            anchors.fill: parent
            anchors.margins: 8
            active: drawer.chartOpen
            source: "qrc:/qml/FlyView/CustomMAVLinkInspector.qml"
        }
    }

    Button {
        id: chartTab
        objectName: "mavlinkChartDrawerButton"
        anchors.left: drawer.open ? panel.right : chartPanel.right
        anchors.top: tab.bottom
        anchors.topMargin: 8
        text: drawer.chartOpen ? qsTr("Close Chart") : qsTr("MAVLink Chart")
        checkable: true
        checked: drawer.chartOpen
        onClicked: drawer.chartOpen = !drawer.chartOpen
    }
}

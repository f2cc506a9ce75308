import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The MAVLink inspector as a drawer of the fly view, offered while the fly-view setting
// "Show MAVLink inspector" is on: a tab at the left edge slides the inspector in over
// the map and out again; a second tab slides in the compact inspector, a chart of one
// field. Each runs only while its panel is open, and one panel is open at a time.
// Closed, the tabs are two round buttons at the bottom of the map's left tool column
// (which keeps above tabsRoom), above whatever takes bottomInset there: they lie over
// none of the map's buttons. Open, they stand with their names in a strip at the open
// panel's right edge, inside it: they lie over nothing of the view beside the panel.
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
    /// The room something else takes at the bottom of the view's left edge (the small
    /// video, the replay bar): the closed tabs stand above it.
    property real bottomInset: 0
    /// The room the closed tabs take above bottomInset, with their margins (none while
    /// the drawer is not offered).
    readonly property real tabsRoom: offered ? tabs.height + _margin : 0
    // The closed tabs in the line of the map's tool column, below it.
    readonly property real _left: 12
    readonly property real _margin: 8
    // The strip an open panel keeps at its right edge for the tabs.
    readonly property real _tabStrip: tabs.width + 2 * _margin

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
            anchors.rightMargin: drawer._tabStrip
            active: drawer.open
            source: "qrc:/qml/MAVLinkInspectorPage.qml"
            // A drawer has no window to pop out into.
            onLoaded: item.poped = true
        }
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
            anchors.rightMargin: drawer._tabStrip
            active: drawer.chartOpen
            source: "qrc:/qml/FlyView/CustomMAVLinkInspector.qml"
        }
    }

    // A tab: closed, a round button of the map's kind with the tab's name as its tip;
    // beside its open panel, the name itself.
    component DrawerTab: Button {
        readonly property bool round: !tabs._beside
        width: round ? 44 : implicitWidth
        height: round ? 44 : implicitHeight
        display: round ? AbstractButton.IconOnly : AbstractButton.TextOnly
        icon.color: pal.buttonText
        checkable: true
        ToolTip.visible: round && hovered
        ToolTip.text: text
        background: Rectangle {
            radius: parent.round ? width / 2 : 2
            color: parent.down || parent.checked ? pal.buttonHighlight : pal.button
            border.color: pal.buttonBorder
            border.width: 1
        }
    }

    Column {
        id: tabs
        objectName: "mavlinkInspectorDrawerTabs"
        readonly property bool _beside: drawer.open || drawer.chartOpen
        x: drawer.open ? panel.x + panel.width - width - drawer._margin
                       : drawer.chartOpen ? chartPanel.x + chartPanel.width - width - drawer._margin : drawer._left
        y: _beside ? (drawer.height - height) / 2 : drawer.height - drawer.bottomInset - drawer._margin - height
        spacing: 6

        DrawerTab {
            id: tab
            objectName: "mavlinkInspectorDrawerButton"
            text: drawer.open ? qsTr("Close Inspector") : qsTr("MAVLink Inspector")
            icon.source: "/toolstrip/inspector.svg"
            checked: drawer.open
            onClicked: drawer.open = !drawer.open
        }
        DrawerTab {
            id: chartTab
            objectName: "mavlinkChartDrawerButton"
            text: drawer.chartOpen ? qsTr("Close Chart") : qsTr("MAVLink Chart")
            icon.source: "/toolstrip/chart.svg"
            checked: drawer.chartOpen
            onClicked: drawer.chartOpen = !drawer.chartOpen
        }
    }
}

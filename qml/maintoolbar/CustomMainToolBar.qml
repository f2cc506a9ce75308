import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0 as Controls
import Orvane.ConnectionManager 1.0 as ConnectionManager
import Orvane.Kelvra 1.0
import Orvane.OnlineServices 1.0

import "qrc:/qml/Shell"
import "qrc:/QuickVehicleMenu" as QuickMenu
import "qrc:/toolbar" as Indicators

// The main tool bar of this build; the plan view shows it too. Its drawer holds the
// user-profile entry: the pilot profile (sign in, the signed-in user and the
// certificates) and the user account. A click on the vehicle status opens the quick
// vehicle menu.
MainToolBar {
    id: customToolBar

    vehicleStatusClickable: Orvane.quickVehicleMenu !== null && Orvane.quickVehicleMenu !== undefined
    /// The main window's controller view, which the drawer opens; -1: none.
    property int controllerViewIndex: -1
    /// The user-account panel; the window lays its folded strip out below the tool bar.
    readonly property alias accountPanel: accountPanel
    onVehicleStatusClicked: quickVehicleMenu.open()

    QuickMenu.QuickVehicleMenu {
        id: quickVehicleMenu
    }

    ConnectionManager.ConnectionManagerPopup {
        id: connectionManagerPopup
        parent: Overlay.overlay
    }

    // The vehicle selector, where the bar has room for it; the station's link service,
    // while it runs and names links; the radio connection manager, while it is switched on.
    customItemsShown: vehicleSelector.shown || linkChooserLoader.active || connectionEntry.shown
    customItems: [
        Indicators.MultiVehicleSelector {
            id: vehicleSelector
            // On a bar narrower than this the tabs and the vehicle status leave the
            // indicators no room beside it: it gives way there.
            readonly property bool shown: customToolBar.width >= 800
            visible: shown
            // A long name from the vehicle's cloud settings is cut, not the bar widened.
            Layout.maximumWidth: 200
            Layout.alignment: Qt.AlignVCenter
        },
        RowLayout {
            id: connectionEntry
            objectName: "connectionManagerEntry"
            readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
            readonly property bool shown: connectionManager !== null && connectionManager.usePairing
            visible: shown
            Layout.fillHeight: true
            ToolButton {
                objectName: "connectToVehicleButton"
                visible: !customToolBar.activeVehicle
                Layout.fillHeight: true
                text: qsTr("Connect to vehicle")
                onClicked: connectionManagerPopup.open()
            }
            ConnectionManager.ConnectionManagerIndicator {
                visible: shown && !!customToolBar.activeVehicle
                onOpenConnectionManager: connectionManagerPopup.open()
            }
        },
        Loader {
            id: linkChooserLoader
            objectName: "simpleLinkChooserLoader"
            readonly property var chooser: Orvane.corePlugin ? Orvane.corePlugin.simpleLinkChooser : null
            active: chooser !== null && chooser !== undefined && chooser.availableLinks.length > 0
            visible: active
            Layout.fillHeight: true
            sourceComponent: Controls.SimpleLinkChooser { }
        }
    ]

    // The drawer button, at the bar's left edge at every width; the drawer also opens
    // with a swipe from the window's left edge.
    leadingComponent: ToolButton {
        objectName: "toolBarDrawerButton"
        text: "\u2630"
        font.pointSize: 14
        leftPadding: 2
        rightPadding: 2
        implicitWidth: Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding
        onClicked: drawer.open()
    }

    Drawer {
        id: drawer
        objectName: "toolBarDrawer"
        parent: Overlay.overlay
        edge: Qt.LeftEdge
        width: 280
        // The pop-up an entry chose opens once the drawer is gone, so that it, not the
        // window behind, has the keyboard (Escape closes it).
        property var _opensNext: null
        function openAfterClosing(popup) {
            _opensNext = popup
            close()
        }
        onClosed: {
            var next = _opensNext
            _opensNext = null
            if (next) {
                next.open()
            }
        }
        height: parent ? parent.height : 0
        background: Rectangle { color: ShellStyle.toolbarColor }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: ShellStyle.margin
            spacing: ShellStyle.margin

            ItemDelegate {
                objectName: "userProfileEntry"
                Layout.fillWidth: true
                // The pilot profile belongs to the vehicle's cloud connection: not offered
                // while the vehicle has it disabled.
                visible: KelvraStatus.kelvraSettings.kelvraConnectionEnabled
                readonly property var user: (typeof onlineService !== "undefined" && onlineService) ? onlineService.user : null
                text: user && !user.loggedOut ? user.name : qsTr("Sign in")
                icon.color: ShellStyle.textColor
                onClicked: drawer.openAfterClosing(loginPopup)
            }
            ItemDelegate {
                objectName: "userAccountEntry"
                Layout.fillWidth: true
                text: qsTr("User Account")
                onClicked: drawer.openAfterClosing(accountPanel)
            }
            ItemDelegate {
                objectName: "controllerViewEntry"
                Layout.fillWidth: true
                visible: customToolBar.controllerViewIndex >= 0
                text: qsTr("Controllers")
                onClicked: { drawer.close(); customToolBar.viewSelected(customToolBar.controllerViewIndex) }
            }
            // The support page of the vehicle's cloud record (an https address only),
            // in the system browser.
            ItemDelegate {
                objectName: "getSupportEntry"
                Layout.fillWidth: true
                readonly property var menu: Orvane.quickVehicleMenu ? Orvane.quickVehicleMenu : null
                visible: menu !== null && menu.supportUrlValid
                text: qsTr("Get Support")
                onClicked: { drawer.close(); Qt.openUrlExternally(menu.supportUrl) }
            }
            Item { Layout.fillHeight: true }
        }
    }

    LoginKelvra {
        id: loginPopup
        parent: Overlay.overlay
    }

    OnlineStatus {
        id: accountPanel
        parent: Overlay.overlay
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.1

import Orvane 1.0

import CustomQuickInterface 1.0

import "Shell"
import "FlyView" as Fly
import Orvane.OnlineServices 1.0 as OnlineServices
import "qrc:/maintoolbar" as BuildToolBar

// The main window: tool bar, the view area (fly, plan, vehicle setup, settings,
// photo gallery, analyze), the short-message area and the message dialogs. The
// application object calls showMessage, showMessageDialog, showAppDialog,
// showSetupView and attemptWindowClose by name. At the start it shows the first-run
// prompts the core plugin lists, one after the other, and then, when the settings ask
// for it, the preflight checklist.
ThemedWindow {
    id: mainWindow
    objectName: "mainRootWindow"

    readonly property int flyViewIndex: 0
    readonly property int planViewIndex: 1
    readonly property int setupViewIndex: 2
    readonly property int settingsViewIndex: 3
    readonly property int photoGalleryViewIndex: 4
    readonly property int analyzeViewIndex: 5
    readonly property int controllerViewIndex: 6
    property bool _analyzeShown: false
    property bool _planShown: false
    onCurrentViewIndexChanged: {
        if (currentViewIndex === analyzeViewIndex) {
            _analyzeShown = true
        } else if (currentViewIndex === planViewIndex) {
            _planShown = true
        }
    }

    property int currentViewIndex: flyViewIndex
    // The fly view's plan of the active vehicle.
    readonly property var flyViewActiveVehiclePlanMapItemsPlanMasterController: flyView.planMasterController
    property var activeVehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The build's QML interface, made with the window: it follows the vehicles from the start.
    readonly property var customQuickInterface: CustomQuickInterface

    // First-run prompts still to show after the one on screen, and that one.
    property var _firstRunPromptIds: []
    property var firstRunPrompt: null
    /// The start's prompts have all been closed (at once when there were none).
    property bool firstRunPromptsDone: false

    /// Dialogs waiting behind the one on screen; each is { title, text, type }.
    property var _pendingDialogs: []
    readonly property int pendingDialogCount: _pendingDialogs.length
    readonly property bool messageDialogOpen: messageDialog.visible
    readonly property string messageDialogTitle: messageDialog.title
    readonly property string messageDialogText: messageDialog.text

    visible: true
    // The first window fits its screen and the desktop's free area (what panels and docks
    // leave of it), with room above it for the window manager's title bar.
    readonly property int _titleBarRoom: 40
    width: Math.min(1280, Screen.width, Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : Screen.width)
    height: Math.min(800, Math.min(Screen.height, Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : Screen.height)
                          - _titleBarRoom)
    // Narrower than its tool bar's least the window does not go (the bar's least follows
    // the application's font), and never wider than the screen's free area.
    minimumWidth: Math.max(640, Math.min(Math.ceil(mainToolBar.minimumWidth),
                                         Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : Screen.width))
    minimumHeight: 400
    title: Qt.application.name

    function showMessage(message, severity, category) {
        messageArea.add(message, severity, category)
    }

    function withdrawMessages(messages) {
        messageArea.withdraw(messages)
    }

    function showMessageDialog(title, text) {
        _enqueueDialog(title, text, -1)
    }

    function showAppDialog(title, message, dialogType) {
        _enqueueDialog(title, message, dialogType)
    }

    // A dialog whose text no longer holds (a sender refused, then taken as the vehicle)
    // leaves the screen, and the queue when it waits there; the next one shows.
    function withdrawMessageDialog(text) {
        var queue = _pendingDialogs.filter(function(dialog) { return dialog.text !== text })
        if (queue.length !== _pendingDialogs.length) {
            _pendingDialogs = queue
        }
        if (messageDialog.visible && messageDialog.text === text) {
            messageDialog.close()
        }
    }

    function showSetupView() {
        currentViewIndex = setupViewIndex
    }

    // The settings view on the page of that address (the page list's entry chosen), once
    // the view is made.
    property url _pendingSettingsPage: ""
    function showSettingsPage(url) {
        currentViewIndex = settingsViewIndex
        if (settingsViewLoader.item) {
            settingsViewLoader.item.showPage(url)
        } else {
            _pendingSettingsPage = url
        }
    }

    // The cloud's delivery popup (the cloud page's "Delivery" button): an accepted delivery's
    // plan goes into the plan view's plan, so the plan view is made for it when it was not
    // shown yet.
    function openDeliveryPopup() {
        _planShown = true
        deliveryPopupLoader.active = true
        if (deliveryPopupLoader.item) {
            deliveryPopupLoader.item.open()
        }
    }

    function showPhotoGalleryView() {
        currentViewIndex = photoGalleryViewIndex
    }

    // The controller view: the joystick's, the keyboard's and the transmitter's pages.
    function showControllerView() {
        currentViewIndex = controllerViewIndex
    }

    function attemptWindowClose() {
        mainWindow.close()
    }

    // The names of the vehicles that are armed now, in the vehicle manager's order.
    readonly property var armedVehicleNames: {
        var manager = Orvane.multiVehicleManager
        var vehicles = manager ? manager.vehicles : null
        var names = []
        for (var i = 0; vehicles && i < vehicles.count; i++) {
            var vehicle = vehicles.get(i)
            if (vehicle && vehicle.armed) {
                names.push(vehicle.name)
            }
        }
        return names
    }
    // Set only for the close the operator confirmed in the question below.
    property bool _closeConfirmed: false

    function _namesText(names) {
        if (names.length < 2) {
            return names.length === 1 ? names[0] : ""
        }
        return qsTr("%1 and %2").arg(names.slice(0, -1).join(", ")).arg(names[names.length - 1])
    }

    /// Shows these first-run prompts (their ids) one after the other.
    function showFirstRunPrompts(promptIds) {
        firstRunPromptsDone = false
        _firstRunPromptIds = promptIds.slice()
        _showNextFirstRunPrompt()
    }

    function _showNextFirstRunPrompt() {
        var plugin = Orvane.corePlugin
        while (plugin && _firstRunPromptIds.length > 0) {
            var ids = _firstRunPromptIds
            var promptId = ids.shift()
            _firstRunPromptIds = ids
            var component = Qt.createComponent(plugin.firstRunPromptResource(promptId))
            if (component.status !== Component.Ready) {
                console.warn("First-run prompt", promptId, component.errorString())
                continue
            }
            var prompt = component.createObject(Overlay.overlay)
            if (!prompt) {
                continue
            }
            prompt.closed.connect(function() { mainWindow._firstRunPromptClosed(prompt, promptId) })
            firstRunPrompt = prompt
            // While a prompt is up the quick vehicle menu holds back the pages it opens by
            // itself (an available update, the preflight checklist).
            if (Orvane.quickVehicleMenu) {
                Orvane.quickVehicleMenu.setIsFirstRunSkl(true)
            }
            prompt.open()
            return
        }
        firstRunPrompt = null
        firstRunPromptsDone = true
        // The prompts are done: the menu now opens the update page it held back, or else
        // its checklist tab when the settings ask for it.
        if (Orvane.quickVehicleMenu) {
            Orvane.quickVehicleMenu.setIsFirstRunSkl(false)
        }
    }

    function _firstRunPromptClosed(prompt, promptId) {
        var appSettings = Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
        if (appSettings) {
            appSettings.firstRunPromptIdsMarkIdAsShown(promptId)
        }
        prompt.destroy()
        _showNextFirstRunPrompt()
    }

    Component.onCompleted: {
        _restorePlace()
        showFirstRunPrompts(Orvane.corePlugin ? Orvane.corePlugin.firstRunPromptsToShow() : [])
    }

    // The window's size and place, and whether it was maximised, are kept from one run
    // to the next while the build's options ask for it. A place no screen shows any
    // more (a screen removed since) is moved back onto the desktop.
    readonly property bool _keepsPlace: Orvane.corePlugin && Orvane.corePlugin.options
                                        ? Orvane.corePlugin.options.enableSaveMainWindowPosition === true : false
    property bool _placeRestored: false
    Settings {
        id: windowPlace
        category: "MainWindowState"
        property bool saved: false
        property int windowX: 0
        property int windowY: 0
        property int windowWidth: 0
        property int windowHeight: 0
        property bool maximized: false
    }

    function _restorePlace() {
        if (_keepsPlace && windowPlace.saved && windowPlace.windowWidth > 0 && windowPlace.windowHeight > 0) {
            var desktopWidth = Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : windowPlace.windowWidth
            var desktopHeight = Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : windowPlace.windowHeight
            var w = Math.max(minimumWidth, Math.min(windowPlace.windowWidth, desktopWidth))
            var h = Math.max(minimumHeight, Math.min(windowPlace.windowHeight, desktopHeight))
            mainWindow.width = w
            mainWindow.height = h
            mainWindow.x = Math.max(0, Math.min(windowPlace.windowX, desktopWidth - w))
            mainWindow.y = Math.max(0, Math.min(windowPlace.windowY, desktopHeight - h))
            if (windowPlace.maximized) {
                mainWindow.visibility = Window.Maximized
            }
        }
        _placeRestored = true
    }

    function _storePlace() {
        if (!_keepsPlace || !_placeRestored) {
            return
        }
        if (visibility === Window.Windowed) {
            windowPlace.windowX = x
            windowPlace.windowY = y
            windowPlace.windowWidth = width
            windowPlace.windowHeight = height
            windowPlace.maximized = false
            windowPlace.saved = true
        } else if (visibility === Window.Maximized) {
            windowPlace.maximized = true
            windowPlace.saved = true
        }
    }
    onXChanged: _storePlace()
    onYChanged: _storePlace()
    onWidthChanged: _storePlace()
    onHeightChanged: _storePlace()
    onVisibilityChanged: _storePlace()

    // Keyboard flight: keys reach the vehicle in the fly and plan views while a vehicle
    // is active, and never while a text field has the focus.
    function _updateKeyboardFilter() {
        var keyboard = Orvane.keyboardInputManager
        if (keyboard) {
            keyboard.setupEventFilter((currentViewIndex === flyViewIndex || currentViewIndex === planViewIndex)
                                      && activeVehicle !== null, mainWindow)
        }
    }
    onActiveVehicleChanged: _updateKeyboardFilter()
    Connections {
        target: mainWindow
        function onCurrentViewIndexChanged() { mainWindow._updateKeyboardFilter() }
    }
    onActiveFocusItemChanged: {
        var keyboard = Orvane.keyboardInputManager
        if (keyboard) {
            var item = activeFocusItem
            keyboard.setTextFieldInFocus(item !== null && item.inputMethodHints !== undefined)
        }
    }

    // Messages raised in a burst are shown one after the other, none is lost.
    // A dialog that says what the one on screen or a waiting one says already (a
    // refusal repeated command after command) is not shown again.
    function _enqueueDialog(title, text, type) {
        if (messageDialog.visible && messageDialog.title === title && messageDialog.text === text && messageDialog.dialogType === type) {
            return
        }
        var queue = _pendingDialogs
        for (var i = 0; i < queue.length; i++) {
            if (queue[i].title === title && queue[i].text === text && queue[i].type === type) {
                return
            }
        }
        queue.push({ title: title, text: text, type: type })
        _pendingDialogs = queue
        if (!messageDialog.visible) {
            _showNextDialog()
        }
    }

    function _showNextDialog() {
        if (_pendingDialogs.length === 0) {
            return
        }
        var queue = _pendingDialogs
        var next = queue.shift()
        _pendingDialogs = queue
        messageDialog.title = next.title
        messageDialog.text = next.text
        messageDialog.dialogType = next.type
        messageDialog.open()
    }

    Loader {
        id: deliveryPopupLoader
        objectName: "deliveryPopupLoader"
        active: false
        source: "qrc:/qml/OnlineServices/DeliveryPopup.qml"
        Binding {
            target: deliveryPopupLoader.item
            when: deliveryPopupLoader.item !== null
            property: "planMasterController"
            value: planViewLoader.item ? planViewLoader.item.planMasterController : null
        }
    }

    // The tool bar, and below it the user-account panel while it is kept open folded:
    // the views start below both.
    header: Column {
        objectName: "windowHeader"
        BuildToolBar.CustomMainToolBar {
            id: mainToolBar
            width: parent.width
            currentViewIndex: mainWindow.currentViewIndex
            vehicleConnected: mainWindow.activeVehicle !== null
            activeVehicle: mainWindow.activeVehicle
            controllerViewIndex: mainWindow.controllerViewIndex
            onViewSelected: {
                if (index === mainWindow.photoGalleryViewIndex) {
                    mainWindow.showPhotoGalleryView()
                } else {
                    mainWindow.currentViewIndex = index
                }
            }
        }
        OnlineServices.OnlineStatusStrip {
            width: parent.width
            height: implicitHeight
            panel: mainToolBar.accountPanel
        }
    }

    // The short messages have a band of their own at the top of the view area, always
    // there and always of one height, whether a message shows or not: the view lies
    // below it, so a message covers none of a page's heading, progress bars or notices,
    // and nothing of a page moves under the operator's pointer when a message comes or
    // goes. A longer message scrolls within the band.
    Item {
        id: messageBand
        objectName: "messageBand"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: messageArea.oneLineHeight + ShellStyle.margin
    }

    StackLayout {
        id: viewArea
        objectName: "viewArea"
        anchors.top: messageBand.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: mainWindow.currentViewIndex

        Fly.FlyView {
            id: flyView
            objectName: "flyView"
        }
        // Made when first shown: its plan follows the active vehicle from then on.
        Loader {
            id: planViewLoader
            objectName: "planViewLoader"
            active: mainWindow._planShown
            source: "qrc:/qml/PlanView/PlanView.qml"
        }
        // The views that are not shown at start are made once the window is up, a
        // little between frames, so the first frame does not wait for them. A view still
        // being made takes no clicks: its bindings take their first values only when it
        // is complete, and would undo what a click had chosen (the settings page, say).
        Loader {
            objectName: "setupViewLoader"
            asynchronous: true
            enabled: status === Loader.Ready
            source: "qrc:/qml/Setup/SetupView.qml"
            onLoaded: item.objectName = "setupView"
        }
        Loader {
            id: settingsViewLoader
            objectName: "settingsViewLoader"
            asynchronous: true
            enabled: status === Loader.Ready
            source: "qrc:/qml/Shell/SettingsView.qml"
            onLoaded: {
                item.objectName = "settingsView"
                if (mainWindow._pendingSettingsPage.toString() !== "") {
                    item.showPage(mainWindow._pendingSettingsPage)
                    mainWindow._pendingSettingsPage = ""
                }
            }
        }
        // Made with the window: its downloader follows the vehicles' cameras from the
        // start, and fetches while the page is shown.
        Loader {
            objectName: "photoGalleryViewLoader"
            asynchronous: true
            enabled: status === Loader.Ready
            source: "qrc:/qml/PhotoGalleryView.qml"
        }
        // Made when first shown: its controllers follow the vehicle from then on.
        Loader {
            objectName: "analyzeViewLoader"
            active: mainWindow._analyzeShown
            source: "qrc:/qml/AnalyzeView/AnalyzeView.qml"
        }
        // Made while shown. With no joystick left and no keyboard to set up there is
        // nothing to show: back to the fly view.
        Loader {
            id: controllerViewLoader
            objectName: "mainControllerViewLoader"
            active: mainWindow.currentViewIndex === mainWindow.controllerViewIndex
            source: "qrc:/QuickVehicleMenu/ControllerMenuItem.qml"
            Connections {
                target: controllerViewLoader.item
                function onTabsChanged() {
                    var view = controllerViewLoader.item
                    if (view && !view.joystick && view.tabs.indexOf("Keyboard") < 0) {
                        mainWindow.currentViewIndex = mainWindow.flyViewIndex
                    }
                }
            }
        }
    }

    // One short message at a time, in its band above the view (scrolling there when it
    // needs more lines). While the video fills the screen the messages wait.
    MessageArea {
        id: messageArea
        objectName: "messageArea"
        anchors.top: messageBand.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: ShellStyle.margin / 2
        width: Math.min(parent.width - 2 * ShellStyle.margin, 640)
        held: Orvane.videoManager ? Orvane.videoManager.fullScreen === true : false
    }

    MessageDialog {
        id: messageDialog
        objectName: "messageDialog"
        anchors.centerIn: Overlay.overlay
        onClosed: mainWindow._showNextDialog()
    }

    // Ctrl+Q quits the way the window's close button does: through the close request.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        onActivated: mainWindow.attemptWindowClose()
    }

    // Closing the station while a vehicle is armed (it may be flying), or while the plan
    // view's plan holds work that is neither saved nor on the vehicle, asks first; Cancel
    // keeps the station as it was. A second close request while the question is up ends
    // the program, like a quit signal, unless the plan's work would go with it: that is
    // lost only when the operator says so.
    Dialog {
        id: closeQuestionDialog
        objectName: "closeQuestionDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 480, 520)
        modal: true
        closePolicy: Popup.CloseOnEscape
        // The vehicles armed, and what of the plan would be lost, when the close was asked for.
        property var names: []
        property string planWork: ""
        title: names.length > 1 ? qsTr("Vehicles Armed") : names.length === 1 ? qsTr("Vehicle Armed") : qsTr("Unsaved Plan")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: standardButton(Dialog.Ok).text = qsTr("Close Anyway")
        Label {
            objectName: "closeQuestionText"
            width: closeQuestionDialog.availableWidth
            wrapMode: Text.Wrap
            text: {
                var names = closeQuestionDialog.names
                var parts = []
                if (names.length > 1) {
                    parts.push(qsTr("%1 are armed. Closing %2 now ends this station's link to them: no telemetry, no guided actions and no return command from here.")
                                   .arg(mainWindow._namesText(names)).arg(Qt.application.name))
                } else if (names.length === 1) {
                    parts.push(qsTr("%1 is armed. Closing %2 now ends this station's link to it: no telemetry, no guided actions and no return command from here.")
                                   .arg(mainWindow._namesText(names)).arg(Qt.application.name))
                }
                if (closeQuestionDialog.planWork !== "") {
                    parts.push(qsTr("%1 Closing %2 now loses this work.").arg(closeQuestionDialog.planWork).arg(Qt.application.name))
                }
                parts.push(qsTr("Close anyway?"))
                return parts.join(" ")
            }
        }
        onAccepted: {
            mainWindow._closeConfirmed = true
            mainWindow.close()
            mainWindow._closeConfirmed = false
        }
    }

    // The plan view's plan, while it holds work a close would lose: what the plan view says
    // of that work; empty otherwise (only the plan view edits plans, and until it is first
    // shown it holds none).
    function _planWorkText() {
        var planView = planViewLoader.item
        var plan = planView ? planView.planMasterController : null
        return plan && plan.unsavedWork ? planView.unsavedWorkText() : ""
    }

    onClosing: {
        var planWork = _planWorkText()
        if (_closeConfirmed || (armedVehicleNames.length === 0 && planWork === "")
                || (closeQuestionDialog.visible && planWork === "")) {
            close.accepted = true
            closeQuestionDialog.close()
            return
        }
        close.accepted = false
        if (closeQuestionDialog.visible) {
            return
        }
        closeQuestionDialog.names = armedVehicleNames
        closeQuestionDialog.planWork = planWork
        closeQuestionDialog.open()
    }
}

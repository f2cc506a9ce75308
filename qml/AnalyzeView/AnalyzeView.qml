import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

import "qrc:/qml/Shell"

// The analysis tools: a column of page buttons and the chosen page; each page can pop
// out into a window of its own. The log download and geotagging controllers live as
// long as the view; the console and inspector pages make their own.
Rectangle {
    id: analyzeView
    objectName: "analyzeView"

    // The core plugin gives the pages (more of them while the advanced interface is shown).
    property var corePlugin: Orvane.corePlugin ? Orvane.corePlugin : null
    readonly property var pages: corePlugin ? corePlugin.analyzePages : _logDownloadOnly
    readonly property var _logDownloadOnly: [ { title: qsTr("Log Download"), url: "qrc:/qml/LogDownloadPage.qml", icon: "qrc:/images/LogDownloadIcon" } ]
    property int currentIndex: 0
    readonly property alias logDownloadController: logController
    readonly property alias geoTagController: geoController
    readonly property alias panel: panelLoader
    property real _buttonWidth: 0
    // The title of the page last popped out while the panel is empty.
    property string _popedTitle: ""
    readonly property bool _shortScreen: height > 0 && height < 360

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 700

    OrvPalette { id: pal }
    FontMetrics { id: fontMetrics }
    LogDownloadController { id: logController }
    GeoTagController { id: geoController }

    function _pageUrl(index) {
        return index >= 0 && index < pages.length ? String(pages[index].url) : ""
    }

    function showPage(index) {
        currentIndex = index
        panelLoader.source = _pageUrl(index)
        // A page that takes typing has the keyboard once shown, not its button.
        var page = panelLoader.item
        if (page && typeof page.takeKeys === "function") {
            page.takeKeys()
        }
    }

    function _updateButtonWidth() {
        var widest = 0
        for (var i = 0; i < buttonRepeater.count; i++) {
            var button = buttonRepeater.itemAt(i)
            if (button) {
                widest = Math.max(widest, button.implicitWidth)
            }
        }
        _buttonWidth = widest
    }

    // A page is handed the view's controllers when it has a place for them.
    function _attach(page) {
        if (!page) {
            return
        }
        if (page.hasOwnProperty("logController")) {
            page.logController = logController
        }
        if (page.hasOwnProperty("geoController")) {
            page.geoController = geoController
        }
        if (page.hasOwnProperty("popout")) {
            page.popout.connect(function() { analyzeView._popout(analyzeView.currentIndex) })
        }
    }

    function _popout(index) {
        var button = buttonRepeater.itemAt(index)
        if (!button) {
            return
        }
        panelLoader.source = ""
        _popedTitle = pages[index].title
        button.window.title = pages[index].title
        button.window.visible = true
        button.windowLoader.source = _pageUrl(index)
        button.visible = false
        // In front of the main window, where the operator looks for it.
        button.window.raise()
        button.window.requestActivate()
    }

    Connections {
        target: analyzeView.corePlugin
        ignoreUnknownSignals: true
        function onShowAdvancedUIChanged() { Qt.callLater(analyzeView._updateButtonWidth) }
    }

    Flickable {
        id: buttonScroll
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: fontMetrics.height / 2
        width: analyzeView._buttonWidth
        contentHeight: buttonColumn.height
        clip: true

        Column {
            id: buttonColumn
            width: parent.width
            spacing: fontMetrics.height / 2

            Label {
                text: qsTr("Analyze")
                color: pal.text
                font.pointSize: 14
                visible: !analyzeView._shortScreen
            }

            ButtonGroup { id: pageGroup }

            Repeater {
                id: buttonRepeater
                model: analyzeView.pages
                onItemAdded: Qt.callLater(analyzeView._updateButtonWidth)

                delegate: Button {
                    id: pageButton
                    objectName: "analyzePageButton" + index
                    width: analyzeView._buttonWidth
                    text: modelData.title
                    icon.source: modelData.icon
                    display: AbstractButton.TextUnderIcon
                    checkable: true
                    checked: index === analyzeView.currentIndex
                    ButtonGroup.group: pageGroup

                    property alias window: popoutWindow
                    property alias windowLoader: windowLoader

                    onClicked: analyzeView.showPage(index)

                    // Themed like the main window: its controls, pop-ups and file
                    // dialogs in the colour scheme's colours.
                    ThemedWindow {
                        id: popoutWindow
                        objectName: "analyzePopoutWindow" + index
                        width: fontMetrics.averageCharacterWidth * 100
                        height: fontMetrics.height * 40
                        visible: false

                        Loader {
                            id: windowLoader
                            anchors.fill: parent
                            anchors.margins: fontMetrics.height / 2
                            onLoaded: {
                                analyzeView._attach(item)
                                item.poped = true
                            }
                        }
                        onClosing: {
                            visible = false
                            windowLoader.source = ""
                            pageButton.visible = true
                            analyzeView.showPage(index)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.left: buttonScroll.right
        anchors.leftMargin: fontMetrics.height / 2
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: pal.text
        opacity: 0.3
    }

    // The panel stays empty while its page runs in a window of its own: it says where
    // the page went.
    Label {
        objectName: "analyzePanelNote"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: fontMetrics.height
        visible: panelLoader.source == "" && analyzeView._popedTitle !== ""
        text: qsTr("%1 is open in a window of its own. Closing that window brings it back here.").arg(analyzeView._popedTitle)
        color: pal.text
        wrapMode: Text.WordWrap
    }

    Loader {
        id: panelLoader
        objectName: "analyzePanel"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: fontMetrics.height / 2
        source: "qrc:/qml/LogDownloadPage.qml"
        onLoaded: analyzeView._attach(item)
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The settings view: the core plugin's page list on the left, the chosen page on
// the right. The list follows the plugin (it changes with advanced mode).
Rectangle {
    id: settingsView

    readonly property var pages: Orvane.corePlugin ? Orvane.corePlugin.settingsPages : []
    property int currentIndex: Orvane.corePlugin ? Orvane.corePlugin.defaultSettings : 0
    readonly property url currentPageUrl: currentIndex >= 0 && currentIndex < pages.length ? pages[currentIndex].url : ""

    color: ShellStyle.windowColor

    onPagesChanged: if (currentIndex >= pages.length) currentIndex = 0

    /// Shows the page of that address when the list has one; true then.
    function showPage(url) {
        for (var i = 0; i < pages.length; i++) {
            if (String(pages[i].url) === String(url)) {
                currentIndex = i
                return true
            }
        }
        return false
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 220
            color: ShellStyle.panelColor

            ListView {
                id: pageList
                objectName: "settingsPageList"
                anchors.fill: parent
                anchors.margins: ShellStyle.margin
                spacing: ShellStyle.margin / 2
                clip: true
                model: settingsView.pages
                delegate: ItemDelegate {
                    objectName: "settingsPage" + index
                    width: pageList.width
                    highlighted: index === settingsView.currentIndex
                    onClicked: settingsView.currentIndex = index
                    // A button's text reads "&" as the mark of a shortcut key; in a title it is the character.
                    text: modelData.title.replace(/&/g, "&&")
                    // The icons are drawn in the entry's text colour, so they show on
                    // the highlight and in both colour schemes.
                    icon.source: modelData.icon
                    icon.width: 18
                    icon.height: 18
                    icon.color: highlighted ? ShellStyle.highlightTextColor : ShellStyle.textColor
                    palette.text: ShellStyle.textColor
                    palette.highlightedText: ShellStyle.highlightTextColor
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 3
                        color: parent.highlighted ? ShellStyle.highlightColor
                             : parent.hovered ? ShellStyle.hoverColor : "transparent"
                    }
                }
            }
        }

        Loader {
            objectName: "settingsPageLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: settingsView.currentPageUrl
        }
    }
}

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
                    width: pageList.width
                    highlighted: index === settingsView.currentIndex
                    onClicked: settingsView.currentIndex = index
                    contentItem: RowLayout {
                        spacing: ShellStyle.margin
                        Image {
                            visible: modelData.icon.toString() !== ""
                            source: modelData.icon
                            sourceSize.width: 18
                            sourceSize.height: 18
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.title
                            color: highlighted ? ShellStyle.highlightColor : ShellStyle.textColor
                            elide: Text.ElideRight
                        }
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

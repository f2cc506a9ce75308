import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "Settings"

// The "Help" page: which program and version this is and where it keeps its files.
SettingsPage {
    id: page
    objectName: "helpSettingsPage"
    title: qsTr("Help")

    readonly property var _plugin: Orvane.corePlugin
    readonly property var _app: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null

    OrvPalette { id: pal }

    SettingsPanel {
        GridLayout {
            columns: 2
            columnSpacing: 16
            rowSpacing: 6

            Label { text: qsTr("Application"); color: pal.text; font.bold: true }
            Label { objectName: "appName"; text: Orvane.appName !== undefined ? Orvane.appName : Qt.application.name; color: pal.text }

            Label { text: qsTr("Version"); color: pal.text; font.bold: true }
            Label {
                objectName: "appVersion"
                text: page._plugin && page._plugin.customVersion ? page._plugin.customVersion
                                                                 : (Orvane.orvVersion !== undefined ? Orvane.orvVersion : Qt.application.version)
                color: pal.text
            }

            Label {
                visible: page._plugin && page._plugin.variantVersion ? true : false
                text: qsTr("Variant"); color: pal.text; font.bold: true
            }
            Label {
                visible: page._plugin && page._plugin.variantVersion ? true : false
                text: page._plugin && page._plugin.variantVersion ? page._plugin.variantVersion : ""
                color: pal.text
            }

            Label { text: qsTr("Save folder"); color: pal.text; font.bold: true; visible: page._app !== null }
            Label {
                visible: page._app !== null
                text: page._app ? (page._app.savePath.valueString !== "" ? page._app.savePath.valueString : qsTr("not set")) : ""
                color: pal.text
            }

            Label { text: qsTr("Application logs"); color: pal.text; font.bold: true; visible: page._app !== null }
            Label { visible: page._app !== null; text: page._app ? page._app.logSavePath : ""; color: pal.text }
        }
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("To report a problem, include the version above and the application log (\"Save App Log\" on the Console page, shown in advanced mode).")
        color: pal.text
        wrapMode: Text.WordWrap
    }
}

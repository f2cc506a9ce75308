import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The assets that pictures are grouped under: imported from a JSON file, one chosen
// from the list (or by its pin on the map), and grouping started and stopped; while it
// runs the current camera files its pictures under the chosen asset's name.
Rectangle {
    id: panel

    property var manager: null

    readonly property var _assets: manager ? manager.assets : []
    readonly property bool _grouping: manager !== null && manager.enableGroupPicturesPerAsset

    implicitWidth: Math.max(content.implicitWidth, 220) + 24
    implicitHeight: content.implicitHeight + 24
    color: pal.window
    radius: 6
    border.color: pal.windowShade

    OrvPalette { id: pal }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Label {
                text: qsTr("Assets List")
                font.bold: true
                color: pal.text
                Layout.fillWidth: true
            }
            Button {
                objectName: "importAssets"
                icon.source: "/images/file-import.svg"
                icon.color: pal.buttonText
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Import assets")
                onClicked: fileDialog.open()
            }
        }

        Label {
            objectName: "noAssetsText"
            visible: panel._assets.length === 0
            text: qsTr("Import an assets file")
            color: pal.text
        }

        ColumnLayout {
            objectName: "assetRows"
            visible: panel._assets.length > 0
            spacing: 2
            Repeater {
                model: panel._assets
                delegate: GroupPicturesAsset {
                    objectName: "assetRow" + index
                    asset: modelData
                    Layout.fillWidth: true
                    onClicked: panel.manager.currentIndex = index
                }
            }
        }

        Button {
            objectName: "groupingButton"
            Layout.fillWidth: true
            text: panel._grouping ? qsTr("Stop Grouping") : qsTr("Start Grouping")
            enabled: panel.manager !== null && panel._assets.length > 0 && panel.manager.currentIndex !== -1
            onClicked: panel.manager.enableGroupPicturesPerAsset = !panel.manager.enableGroupPicturesPerAsset
        }
    }

    Dialogs.FileDialog {
        id: fileDialog
        objectName: "assetsFileDialog"
        title: qsTr("Import assets")
        selectExisting: true
        nameFilters: [ qsTr("Assets (*.json)") ]
        onAccepted: panel.manager.importAssets(fileUrl)
    }
}

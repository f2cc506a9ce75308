import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The details of one offline tile set: name (editable for a set of this station),
// type, zooms, region, totals and download state, with resume, pause, delete, save
// and close.
Rectangle {
    id: info
    objectName: "mapTileSetInfo"

    property var tileSet: null
    property var manager: Orvane.mapEngineManager
    signal closed()

    readonly property bool _isDefault: tileSet !== null && tileSet.defaultSet
    readonly property bool _isLocal: tileSet !== null && tileSet.isLocal
    readonly property bool _isElevation: tileSet !== null && tileSet.isElevation()
    readonly property bool _complete: tileSet !== null && tileSet.complete
    readonly property var _units: Orvane.unitsConversion ? Orvane.unitsConversion : null

    color: pal.window
    radius: 6
    implicitWidth: 380
    implicitHeight: column.implicitHeight + 24

    OrvPalette { id: pal }

    function _distance(meters) {
        if (!_units) {
            return Math.round(meters) + " m"
        }
        return Math.round(_units.metersToAppSettingsHorizontalDistanceUnits(meters)) + " "
               + _units.appSettingsHorizontalDistanceUnitsString
    }

    function _area(squareMeters) {
        if (!_units) {
            return (squareMeters / 1000000).toFixed(2) + " km\u00B2"
        }
        return Number(_units.squareMetersToAppSettingsAreaUnits(squareMeters)).toFixed(2) + " "
               + _units.appSettingsAreaUnitsString
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Label {
            objectName: "tileSetNameLabel"
            visible: info._isDefault || !info._isLocal
            text: info.tileSet ? info.tileSet.name : ""
            color: pal.text
            font.bold: true
        }
        TextField {
            id: nameField
            objectName: "tileSetNameField"
            visible: !info._isDefault && info._isLocal
            Layout.fillWidth: true
            text: info.tileSet ? info.tileSet.name : ""
        }

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 4

            Label { text: qsTr("Type:"); color: pal.text }
            Label {
                objectName: "tileSetType"
                text: info._isDefault ? qsTr("System Wide Tile Cache")
                                      : (!info._isLocal ? qsTr("Bramtel TileSet") : (info.tileSet ? info.tileSet.mapTypeStr : ""))
                color: pal.text
            }
            Label { visible: !info._isDefault; text: qsTr("Zoom Levels:"); color: pal.text }
            Label {
                visible: !info._isDefault
                text: info.tileSet ? info.tileSet.minZoom + " - " + info.tileSet.maxZoom : ""
                color: pal.text
            }
            Label { visible: !info._isDefault && !info._isElevation; text: qsTr("Region width:"); color: pal.text }
            Label {
                visible: !info._isDefault && !info._isElevation
                text: info.tileSet ? info._distance(info.tileSet.distanceWidth) : ""
                color: pal.text
            }
            Label { visible: !info._isDefault && !info._isElevation; text: qsTr("Region height:"); color: pal.text }
            Label {
                visible: !info._isDefault && !info._isElevation
                text: info.tileSet ? info._distance(info.tileSet.distanceHeight) : ""
                color: pal.text
            }
            Label { visible: !info._isDefault && !info._isElevation; text: qsTr("Region area:"); color: pal.text }
            Label {
                visible: !info._isDefault && !info._isElevation
                text: info.tileSet ? info._area(info.tileSet.area) : ""
                color: pal.text
            }
            Label { visible: !info._isDefault && info._isLocal; text: qsTr("Total:"); color: pal.text }
            Label {
                objectName: "tileSetTotal"
                visible: !info._isDefault && info._isLocal
                text: info.tileSet ? info.tileSet.totalTileCountStr + " (" + info.tileSet.totalTilesSizeStr + ")" : ""
                color: pal.text
            }
            Label { visible: !info._isDefault && info._isLocal && !info._complete; text: qsTr("Downloaded:"); color: pal.text }
            Label {
                objectName: "tileSetDownloaded"
                visible: !info._isDefault && info._isLocal && !info._complete
                text: info.tileSet ? info.tileSet.savedTileCountStr + " (" + info.tileSet.savedTileSizeStr + ")" : ""
                color: pal.text
            }
            Label {
                visible: !info._isDefault && info._isLocal && !info._complete && info.tileSet && info.tileSet.errorCount > 0
                text: qsTr("Error Count:")
                color: pal.text
            }
            Label {
                objectName: "tileSetErrors"
                visible: !info._isDefault && info._isLocal && !info._complete && info.tileSet && info.tileSet.errorCount > 0
                text: info.tileSet ? info.tileSet.errorCountStr : ""
                color: pal.text
            }
            // What the count alone does not say: why the tiles failed.
            Label {
                visible: tileSetLastError.visible
                text: qsTr("Last error:")
                color: pal.text
                Layout.alignment: Qt.AlignTop
            }
            Label {
                id: tileSetLastError
                objectName: "tileSetLastError"
                visible: !info._isDefault && info._isLocal && !info._complete && info.tileSet && info.tileSet.errorCount > 0
                         && info.tileSet.lastError !== ""
                text: info.tileSet ? info.tileSet.lastError : ""
                Layout.fillWidth: true
                Layout.maximumWidth: 240
                wrapMode: Text.WordWrap
                color: pal.warningText
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 6
            Button {
                objectName: "resumeDownloadButton"
                text: qsTr("Resume Download")
                visible: info.tileSet !== null && !info._complete && !info.tileSet.downloading && info._isLocal && !info._isDefault
                onClicked: info.tileSet.resumeDownloadTask()
            }
            Button {
                objectName: "pauseDownloadButton"
                text: qsTr("Pause Download")
                visible: info.tileSet !== null && !info._complete && info.tileSet.downloading && info._isLocal && !info._isDefault
                onClicked: info.tileSet.cancelDownloadTask()
            }
            Button {
                objectName: "deleteTileSetButton"
                text: qsTr("Delete")
                onClicked: deleteDialog.open()
            }
            Button {
                objectName: "saveTileSetButton"
                text: qsTr("Save")
                visible: info._isLocal && !info._isDefault
                enabled: nameField.text !== "" && info.tileSet !== null && nameField.text !== info.tileSet.name
                onClicked: {
                    info.manager.renameTileSet(info.tileSet, nameField.text)
                    info.closed()
                }
            }
            Button {
                objectName: "closeTileSetButton"
                text: qsTr("Close")
                onClicked: info.closed()
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteTileSetDialog"
        title: qsTr("Confirm deleting map tileset")
        modal: true
        standardButtons: Dialog.Yes | Dialog.No
        anchors.centerIn: parent
        // A width of its own: the wrapped text would otherwise take its width from the
        // dialog's, and the dialog its width from the text's.
        contentWidth: 320
        Label {
            width: deleteDialog.availableWidth
            text: qsTr("Are you sure you want to delete %1 and all of it's data?").arg(info.tileSet ? info.tileSet.name : qsTr("Unknown"))
            wrapMode: Text.WordWrap
        }
        onAccepted: {
            info.manager.deleteTileSet(info.tileSet)
            info.closed()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// One entry of the offline tile-set list: the set's name and, on the right, its state
// ("Loading...", "Deleting..." or the download status with the tile count), a dot that
// is green once the set is complete, and a mark for a set kept here or on the vehicle.
AbstractButton {
    id: control
    objectName: "offlineMapButton"

    property var tileSet: null
    readonly property string statusText: {
        if (!tileSet) {
            return ""
        }
        if (tileSet.processing) {
            return qsTr("Loading...")
        }
        if (tileSet.deleting) {
            return qsTr("Deleting...")
        }
        var text = tileSet.downloadStatus
        if (tileSet.totalTileCount > 0) {
            text += " (" + tileSet.totalTileCountStr + qsTr(" tiles)")
        }
        return text
    }

    implicitWidth: 420
    implicitHeight: 40
    hoverEnabled: true

    OrvPalette { id: pal }

    background: Rectangle {
        color: control.down ? pal.buttonHighlight : (control.hovered ? Qt.lighter(pal.button, 1.15) : pal.button)
        radius: 4
        opacity: control.enabled ? 1 : 0.5
    }

    contentItem: RowLayout {
        spacing: 8
        Label {
            objectName: "tileSetName"
            Layout.fillWidth: true
            text: control.tileSet ? control.tileSet.name : ""
            color: pal.buttonText
            elide: Text.ElideRight
        }
        Label {
            objectName: "tileSetStatus"
            text: control.statusText
            color: pal.buttonText
        }
        Rectangle {
            objectName: "completeDot"
            width: 10
            height: 10
            radius: 5
            color: control.tileSet && control.tileSet.complete ? "green" : "red"
        }
        Label {
            objectName: "storageMark"
            // A disc for a set kept here, a vehicle for one on the vehicle.
            text: control.tileSet && !control.tileSet.isLocal ? "\u2708" : "\u25CE"
            color: pal.buttonText
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Progress of the active vehicle's initial connect sequence (identity, versions,
// parameters, mission, ...), as a bar along the tool bar's lower edge with its label
// at the right end. It shows while the sequence runs and is not all but done.
Item {
    id: bar
    objectName: "connectProgressBar"

    property var vehicle: null
    readonly property real progress: vehicle && vehicle.loadProgress !== undefined ? vehicle.loadProgress : 0
    readonly property bool running: progress > 0 && progress < 0.98

    visible: running
    implicitHeight: 4

    OrvPalette { id: pal }

    Rectangle {
        anchors.fill: parent
        color: pal.windowShadeDark
        opacity: 0.6
    }
    Rectangle {
        objectName: "connectProgressFill"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * Math.max(0, Math.min(1, bar.progress))
        color: pal.colorGreen
    }
    Label {
        objectName: "connectProgressText"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.bottom: parent.top
        text: qsTr("Synchronizing vehicle information..")
        color: pal.text
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
}

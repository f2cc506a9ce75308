import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0
import OnlineServices 1.0

// About the vehicle: the software release its computer reports, while the record is
// fetched, once it came, or "Unknown" when the station has none for this connection.
Rectangle {
    id: page
    objectName: "aboutMenuPage"

    readonly property var service: typeof onlineService !== "undefined" ? onlineService : null
    readonly property var identity: service ? service.vehicleInfoManager : null
    readonly property int requestState: identity ? identity.requestState : VehicleInfoManager.UNDEFINED
    readonly property string releaseVersion: identity ? identity.currentVehicle.releaseVersion : ""
    // A version is shown as "v1.2"; one that carries its own "v" or "V" as it is. A
    // record without a release names no version.
    readonly property string releaseText: {
        if (requestState === VehicleInfoManager.IN_PROGRESS) {
            return qsTr("Waiting for data...")
        }
        if (requestState === VehicleInfoManager.SUCCESS && releaseVersion !== "") {
            return /^[vV]/.test(releaseVersion) ? releaseVersion : "v" + releaseVersion
        }
        return qsTr("Unknown")
    }

    color: pal.window
    implicitWidth: 480
    implicitHeight: 200

    OrvPalette { id: pal }

    GridLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        columns: 2
        columnSpacing: 16
        rowSpacing: 8

        Label {
            objectName: "quillonReleaseLabel"
            text: qsTr("Quillon Release")
            color: pal.text
            font.bold: true
        }
        Label {
            objectName: "quillonReleaseValue"
            Layout.fillWidth: true
            text: page.releaseText
            color: pal.text
            elide: Text.ElideRight
        }
    }
}

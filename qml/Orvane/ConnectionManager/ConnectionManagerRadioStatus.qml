import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The status of one radio a vehicle is connected through, with the choice to carry the
// vehicle's video over it.
Rectangle {
    id: chip
    objectName: "connectionManagerRadioStatus"

    property int driverId: 0
    property string vehicleName: ""
    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    // A copy of the radio's status line, fetched again whenever the lines change.
    property var _status: null

    signal clickedUseDriverInstanceForStreaming()

    function _fetch() {
        _status = connectionManager ? connectionManager.getConnectedRadioInstanceStatusByID(driverId) : null
    }

    color: "#808080"
    radius: 6
    implicitHeight: layout.implicitHeight + 8
    implicitWidth: layout.implicitWidth + 12

    Component.onCompleted: _fetch()
    onDriverIdChanged: _fetch()

    Connections {
        target: chip.connectionManager
        function onEnabledInstancesStatusChanged() { chip._fetch() }
        function onRadioInstanceTelemetryChanged() { chip._fetch() }
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 4
        anchors.leftMargin: 6
        Label {
            objectName: "radioStatusText"
            Layout.fillWidth: true
            text: qsTr("Radio: %1 Status: %2").arg(chip._status ? chip._status.name : "").arg(chip._status ? chip._status.fullStatus : "")
            color: "white"
            elide: Text.ElideRight
        }
        Button {
            objectName: "useForStreamingButton"
            text: "\u25A3 " + qsTr("Use For streaming")
            onClicked: {
                chip.clickedUseDriverInstanceForStreaming()
                if (chip.connectionManager) {
                    chip.connectionManager.useDriverInstanceForStreaming(chip.vehicleName, chip.driverId)
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The vehicle's payload manager: on or off, and the protocol its video stream
// is sent with.
ColumnLayout {
    id: controls
    objectName: "payloadManagerControls"

    property var videoManager: null
    property bool vehicleActive: false

    OrvPalette { id: pal }

    Switch {
        id: payloadSwitch
        objectName: "payloadManagerSwitch"
        text: qsTr("Payload manager")
        checked: controls.videoManager ? controls.videoManager.payloadManagerRunning : false
        enabled: controls.videoManager !== null && !controls.videoManager.queryInProgress && controls.vehicleActive
        onClicked: {
            controls.videoManager.togglePayloadManagerOnOff()
            // The switch shows what the vehicle reports, not the click.
            checked = Qt.binding(function() { return controls.videoManager.payloadManagerRunning })
        }
        onVisibleChanged: if (visible && controls.videoManager) controls.videoManager.requestPayloadManagerStatus()
        Component.onCompleted: if (visible && controls.videoManager) controls.videoManager.requestPayloadManagerStatus()
    }

    RowLayout {
        Label {
            text: qsTr("Stream protocol")
            color: pal.text
        }
        ComboBox {
            id: protocolBox
            objectName: "streamProtocolCombo"
            Layout.preferredWidth: 180
            model: controls.videoManager ? controls.videoManager.availableProtocols : []
            currentIndex: controls.videoManager ? controls.videoManager.currentProtocol : -1
            onVisibleChanged: if (visible && controls.videoManager) controls.videoManager.requestProtocolOptions()
            Component.onCompleted: if (visible && controls.videoManager) controls.videoManager.requestProtocolOptions()
        }
        Button {
            objectName: "applyProtocolButton"
            text: qsTr("Apply")
            enabled: controls.videoManager !== null && protocolBox.currentIndex >= 0
            onClicked: {
                controls.videoManager.setVideoStream(protocolBox.currentText)
                protocolBox.currentIndex = Qt.binding(function() { return controls.videoManager.currentProtocol })
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The vehicle's payload manager, switched on or off. The protocol its video stream is
// sent with is chosen in the fly view's camera settings.
ColumnLayout {
    id: controls
    objectName: "payloadManagerControls"

    property var videoManager: null
    property bool vehicleActive: false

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
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

// The warning that the active vehicle's Remote ID has lost its Wi-Fi module (the
// module fault bit of the Remote ID status flags): raised when the bit comes, gone
// when it goes.
Item {
    id: notice
    objectName: "remoteIdNotice"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var remoteId: vehicle ? vehicle.remoteIDManager : null
    readonly property int wifiModuleFault: 32
    readonly property bool wifiFault: remoteId !== null && remoteId !== undefined
                                      && (remoteId.statusFlags & wifiModuleFault) !== 0

    onWifiFaultChanged: wifiFault ? dialog.open() : dialog.close()
    Component.onCompleted: if (wifiFault) dialog.open()

    Dialog {
        id: dialog
        objectName: "remoteIdErrorDialog"
        title: qsTr("RemoteID Error")
        modal: true
        anchors.centerIn: parent
        width: Math.min(460, notice.width - 40)
        standardButtons: Dialog.Ok
        Label {
            objectName: "remoteIdErrorText"
            width: dialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("The Wi-Fi module is not responding. Power cycle the vehicle to fix the problem.")
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Kelvra 1.0

import "qrc:/qml/Shell"

// Which vehicle the station works with: the active vehicle by its name in the cloud when
// the vehicle has one there, else by its own name; without a vehicle, the last one the
// cloud named (kept from an earlier connection), or that none is connected.
Label {
    id: selector
    objectName: "multiVehicleSelector"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The cloud's name of the vehicle; empty while the cloud has given none.
    readonly property string cloudName: {
        var name = KelvraStatus.kelvraSettings.vehicleKelvraName
        return name === undefined || name === null ? "" : String(name)
    }

    text: vehicle ? (cloudName !== "" ? cloudName : vehicle.name)
                  : (cloudName !== "" ? qsTr("Last Vehicle connected\n%1").arg(cloudName) : qsTr("No Vehicle\nconnected"))
    color: vehicle ? ShellStyle.textColor : ShellStyle.dimTextColor
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    maximumLineCount: 2
    elide: Text.ElideRight
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The Safety tab: the vehicle's failsafe parameters, as the vehicle has them.
Flickable {
    id: page
    objectName: "safetyMenuPage"
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    contentHeight: column.implicitHeight
    clip: true

    OrvPalette { id: pal }

    ParameterRows {
        id: column
        width: page.width
        heading: qsTr("Safety")
        names: [ "COM_RC_LOSS_T", "NAV_RCL_ACT", "NAV_DLL_ACT", "COM_LOW_BAT_ACT", "GF_ACTION", "RTL_RETURN_ALT", "COM_OBL_RC_ACT" ]
    }
}

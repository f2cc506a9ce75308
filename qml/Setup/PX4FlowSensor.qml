import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The optical-flow sensor: the latest picture its camera sent (to focus the lens on a
// textured surface) and the sensor's settings.
ParameterSetupPage {
    id: flowPage
    objectName: "px4FlowPage"
    heading: qsTr("PX4Flow")
    description: qsTr("Point the sensor at a textured surface at about 3 m and turn the lens until the picture is sharp.")
    sections: [
        { title: qsTr("Sensor"), names: [ "SENS_EN_PX4FLOW", "SENS_FLOW_ROT", "SENS_FLOW_MINHGT", "SENS_FLOW_MAXHGT",
                                          "SENS_FLOW_MAXR" ] }
    ]

    readonly property var vehicle: controller.vehicle
    readonly property int imageIndex: vehicle ? vehicle.flowImageIndex : 0

    OrvPalette { id: flowPal }

    Label {
        objectName: "flowWaiting"
        visible: flowPage.imageIndex === 0
        text: qsTr("No picture from the flow sensor yet.")
        color: flowPal.text
    }
    Image {
        objectName: "flowImage"
        visible: flowPage.imageIndex > 0
        width: 320
        height: 320
        fillMode: Image.PreserveAspectFit
        cache: false
        // A new index for every picture the vehicle assembled.
        source: flowPage.imageIndex > 0 ? "image://OrvImages/" + flowPage.vehicle.id + "/" + flowPage.imageIndex : ""
    }
}

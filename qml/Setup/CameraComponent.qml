import QtQuick 2.15

// The camera trigger and the gimbal (mount) settings of the vehicle.
ParameterSetupPage {
    objectName: "cameraPage"
    heading: qsTr("Camera")
    description: qsTr("Camera setup is used to adjust camera and gimbal settings.")
    sections: [
        { title: qsTr("Camera trigger"), names: [ "TRIG_MODE", "TRIG_INTERFACE", "TRIG_INTERVAL", "TRIG_DISTANCE",
                                                  "TRIG_ACT_TIME", "TRIG_POLARITY", "CAM_CAP_FBACK" ] },
        { title: qsTr("Gimbal"), names: [ "MNT_MODE_IN", "MNT_MODE_OUT", "MNT_MAN_PITCH", "MNT_MAN_ROLL", "MNT_MAN_YAW",
                                          "MNT_RANGE_PITCH", "MNT_RANGE_ROLL", "MNT_RANGE_YAW" ] }
    ]
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The camera of a grid pattern: the manual entry, the custom entry or a known camera,
// with the orientation and, for the custom entry, the camera's geometry.
ColumnLayout {
    id: section

    property var cameraCalc: null
    property var vehicle: null

    readonly property var _knownCameras: vehicle ? vehicle.staticCameraList : []
    readonly property var _names: {
        var names = [ cameraCalc ? cameraCalc.manualCameraName : "", cameraCalc ? cameraCalc.customCameraName : "" ]
        for (var i = 0; i < _knownCameras.length; i++) {
            names.push(_knownCameras[i].name)
        }
        return names
    }
    readonly property bool _fixed: cameraCalc ? cameraCalc.fixedOrientation.rawValue : false

    spacing: 4

    ComboBox {
        id: cameraCombo
        objectName: "cameraCalcCameraCombo"
        Layout.fillWidth: true
        model: section._names.map(function(name) { return cameraCalc ? cameraCalc.cameraDisplayName(name) : name })
        currentIndex: {
            if (!cameraCalc) {
                return 0
            }
            var index = section._names.indexOf(cameraCalc.cameraName.rawValue)
            if (index < 0) {
                console.warn("Internal error: Known camera not found", cameraCalc.cameraName.rawValue)
                return 1
            }
            return index
        }
        onActivated: cameraCalc.cameraName.rawValue = section._names[index]
    }

    // The orientation can be chosen wherever the camera does not fix it.
    RowLayout {
        visible: cameraCalc !== null && !section._fixed
        RadioButton {
            objectName: "cameraCalcLandscape"
            text: qsTr("Landscape")
            checked: cameraCalc ? cameraCalc.landscape.rawValue : true
            onClicked: cameraCalc.landscape.rawValue = 1
        }
        RadioButton {
            objectName: "cameraCalcPortrait"
            text: qsTr("Portrait")
            checked: cameraCalc ? !cameraCalc.landscape.rawValue : false
            onClicked: cameraCalc.landscape.rawValue = 0
        }
    }

    GridLayout {
        visible: cameraCalc ? cameraCalc.isCustomCamera : false
        columns: 2
        Repeater {
            model: cameraCalc ? [ [ qsTr("Sensor Width"), cameraCalc.sensorWidth, 300, 0.1 ],
                                  [ qsTr("Sensor Height"), cameraCalc.sensorHeight, 300, 0.1 ],
                                  [ qsTr("Image Width"), cameraCalc.imageWidth, 20000, 1 ],
                                  [ qsTr("Image Height"), cameraCalc.imageHeight, 20000, 1 ],
                                  [ qsTr("Focal Length"), cameraCalc.focalLength, 300, 0.1 ] ] : []
            delegate: RowLayout {
                Layout.columnSpan: 2
                Label { text: modelData[0]; Layout.preferredWidth: 100 }
                Slider {
                    Layout.fillWidth: true
                    from: 0; to: modelData[2]; stepSize: modelData[3]
                    value: modelData[1].rawValue
                    onMoved: modelData[1].rawValue = value
                }
                Label { text: modelData[1].valueString + " " + modelData[1].units }
            }
        }
    }
}

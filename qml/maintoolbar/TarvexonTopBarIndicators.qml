import QtQuick 2.15
import QtQuick.Layouts 1.15

// The maker's top bar: the build's indicators in their order.
RowLayout {
    objectName: "topBarIndicators"
    spacing: 12

    Repeater {
        model: [
            "qrc:/maintoolbar/CustomOAStatus.qml",
            "qrc:/maintoolbar/CustomGPSIndicator.qml",
            "qrc:/maintoolbar/CustomRCRSSIIndicator.qml",
            "qrc:/maintoolbar/CustomCellularIndicator.qml",
            "qrc:/maintoolbar/CustomGPSRTKIndicator.qml",
            "qrc:/maintoolbar/CustomBatteryIndicator.qml",
            "qrc:/maintoolbar/ControllerBatteryIndicator.qml"
        ]
        Loader {
            Layout.alignment: Qt.AlignVCenter
            source: modelData
            // A hidden indicator takes no room.
            visible: item !== null && (item.shown === undefined || item.shown)
        }
    }
}

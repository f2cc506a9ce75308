import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// RTK corrections for the vehicles: the station's RTK base receiver (survey-in,
// its accuracy, satellites) and the NTRIP stream of the active vehicle. Shown
// while a base receiver is connected or the NTRIP stream runs or failed; a
// click opens the details.
Item {
    id: root
    objectName: "gpsRtkIndicator"

    readonly property var _rtk: Orvane.gpsRtk !== undefined ? Orvane.gpsRtk : null
    readonly property var _ntrip: typeof ntripManager !== "undefined" ? ntripManager : null
    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null

    readonly property bool baseConnected: _rtk !== null && _rtk.connected.rawValue === true
    readonly property bool surveyInActive: baseConnected && _rtk.active.rawValue === true
    readonly property bool baseValid: baseConnected && _rtk.valid.rawValue === true
    // Error -1, Loading 0, Success 1, Undefined 2 (the stream is not enabled).
    readonly property int ntripStatus: _ntrip !== null && _vehicle !== null ? _ntrip.rtcmStatus : 2
    readonly property bool ntripShown: ntripStatus === 1 || ntripStatus === -1

    readonly property string accuracyText: baseConnected && !isNaN(_rtk.currentAccuracy.rawValue)
                                           ? _rtk.currentAccuracy.valueString + " " + _rtk.currentAccuracy.units : "--"
    readonly property string ntripText: {
        if (_ntrip === null || _vehicle === null) {
            return qsTr("No active vehicle")
        }
        if (_ntrip.useVehicleConnectivity) {
            return qsTr("Fetched by the vehicle")
        }
        switch (ntripStatus) {
        case 1:  return qsTr("Receiving corrections")
        case 0:  return qsTr("Connecting")
        case -1: return _ntrip.rtcmStatusErrorStr !== "" ? _ntrip.rtcmStatusErrorStr : qsTr("Not Connected")
        default: return qsTr("Off")
        }
    }

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: baseConnected || ntripShown
    visible: shown
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    IndicatorLabel {
        id: label
        anchors.fill: parent
        stale: false
        caption: qsTr("RTK")
        value: {
            if (root.surveyInActive) {
                return qsTr("Survey-in %1").arg(root.accuracyText)
            }
            if (root.baseValid) {
                return qsTr("Base ready")
            }
            if (root.baseConnected) {
                return qsTr("Base")
            }
            return root.ntripStatus === 1 ? qsTr("NTRIP") : qsTr("NTRIP error")
        }
        valueColor: root.baseValid || (!root.baseConnected && root.ntripStatus === 1) ? pal.colorGreen
                    : root.surveyInActive || root.baseConnected ? pal.colorOrange : pal.colorRed
    }

    MouseArea {
        objectName: "gpsRtkIndicatorArea"
        anchors.fill: parent
        onClicked: details.open()
    }

    Popup {
        id: details
        objectName: "gpsRtkDetails"
        y: root.height + 6
        padding: 12

        background: PopupBackground {
            border.color: pal.text
            border.width: 1
            radius: 4
        }

        contentItem: GridLayout {
            columns: 2
            columnSpacing: 16
            rowSpacing: 4

            Label {
                Layout.columnSpan: 2
                text: qsTr("RTK Base Station")
                color: pal.text
                font.bold: true
            }
            Label { text: qsTr("Status"); color: pal.text }
            Label {
                objectName: "rtkBaseStatus"
                color: pal.text
                text: !root.baseConnected ? qsTr("Not connected")
                      : root.surveyInActive ? qsTr("Survey-in in progress")
                      : root.baseValid ? qsTr("Position valid") : qsTr("Connected")
            }
            Label { text: qsTr("Duration"); color: pal.text; visible: root.baseConnected }
            Label {
                objectName: "rtkDuration"
                visible: root.baseConnected
                color: pal.text
                text: root.baseConnected ? root._rtk.currentDuration.valueString + " " + root._rtk.currentDuration.units : ""
            }
            Label { text: qsTr("Accuracy"); color: pal.text; visible: root.baseConnected }
            Label {
                objectName: "rtkAccuracy"
                visible: root.baseConnected
                color: pal.text
                text: root.accuracyText
            }
            Label { text: qsTr("Satellites"); color: pal.text; visible: root.baseConnected }
            Label {
                objectName: "rtkSatellites"
                visible: root.baseConnected
                color: pal.text
                text: root.baseConnected ? root._rtk.numSatellites.valueString : ""
            }
            Label { text: qsTr("Position"); color: pal.text; visible: root.baseValid }
            Label {
                objectName: "rtkPosition"
                visible: root.baseValid
                color: pal.text
                text: root.baseValid ? root._rtk.currentLatitude.valueString + ", " + root._rtk.currentLongitude.valueString : ""
            }

            Label {
                Layout.columnSpan: 2
                Layout.topMargin: 6
                text: qsTr("NTRIP Corrections")
                color: pal.text
                font.bold: true
            }
            Label { text: qsTr("Status"); color: pal.text }
            Label {
                objectName: "rtkNtripStatus"
                color: root.ntripStatus === -1 ? pal.colorRed : pal.text
                text: root.ntripText
            }
        }
    }
}

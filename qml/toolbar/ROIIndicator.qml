import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The region of interest the active vehicle's gimbal points at, shown while one is set
// (from the map, from the camera image or by a mission item). A click opens where it
// lies; the pilot station cancels it from there. The gimbal is then asked to stop
// pointing, and the indicator goes once the vehicle has accepted that: a vehicle that
// refuses keeps it shown, as its gimbal keeps pointing.
IndicatorLabel {
    id: control
    objectName: "roiIndicator"

    readonly property var gimbal: _vehicle && _vehicle.gimbalManager ? _vehicle.gimbalManager : null
    readonly property bool active: gimbal !== null && gimbal.roiActive
    /// The tool bar gives the indicator room only while a region of interest is set.
    readonly property bool shown: active
    readonly property bool isPilot: Orvane.isPilot !== false
    // The gimbal is asked to stop only where it can point at places at all.
    readonly property bool canCancel: active && isPilot && gimbal.roiSupported
    readonly property var coordinate: active ? gimbal.roiCoordinate : null

    visible: shown
    caption: qsTr("ROI")
    value: qsTr("Active")
    valueColor: pal.colorOrange

    function openPanel() {
        if (active) {
            roiPanel.open()
        }
    }

    onActiveChanged: {
        if (!active) {
            roiPanel.close()
        }
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openPanel() }

    Popup {
        id: roiPanel
        objectName: "roiPanel"
        y: control.height + 6
        width: 300
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                text: qsTr("Region of interest")
                font.bold: true
                color: pal.text
            }
            Label {
                objectName: "roiPosition"
                // Before the gimbal reports where it looks, the place is not known yet.
                text: control.coordinate && control.coordinate.isValid
                      ? control.coordinate.latitude.toFixed(7) + ", " + control.coordinate.longitude.toFixed(7)
                      : qsTr("Position not known yet")
                color: pal.text
            }
            Label {
                objectName: "roiObserverNotice"
                visible: !control.isPilot
                text: qsTr("Another station controls the vehicle: request control to cancel it.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorOrange
            }
            Button {
                objectName: "cancelRoi"
                text: qsTr("Cancel ROI")
                enabled: control.canCancel
                Layout.fillWidth: true
                onClicked: {
                    control.gimbal.setRoiNone()
                    // The focus point goes with the region of interest.
                    if (control.gimbal.focusPoint) {
                        control.gimbal.focusPoint.setFocusPointMode(FocusPoint.FocusPointModeNone)
                    }
                }
            }
        }
    }
}

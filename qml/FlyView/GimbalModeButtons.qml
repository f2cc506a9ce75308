import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Quick gimbal-mode buttons of the vehicle's current camera: one round button per system
// mode the operator may choose, labelled with the mode's name. The button of the chosen
// mode is checked (ringed); the one of the mode the camera reports is filled with the active
// colour, and a chosen mode that waits for a tap on the video (tracking, point of
// interest) is filled half-transparent until the camera takes it. A click on the chosen
// mode cancels it; a click on another mode chooses that one.
Item {
    id: root

    property var vehicle: null

    readonly property var _manager: vehicle ? vehicle.dynamicCameras : null
    readonly property var _camera: _manager ? _manager.currentCameraInstance : null
    // Only the build's gimbal cameras have system modes.
    readonly property bool _hasModes: _camera !== null && _camera.hasSystemModes === true

    implicitWidth: modes.item ? modes.item.implicitWidth : 0
    implicitHeight: modes.item ? modes.item.implicitHeight : 0
    width: implicitWidth
    height: implicitHeight
    visible: _hasModes

    OrvPalette { id: pal }

    Loader {
        id: modes
        active: root._hasModes
        sourceComponent: Column {
            spacing: 8

            Repeater {
                model: root._camera ? root._camera.systemModeList : []

                delegate: RoundButton {
                    id: modeButton

                    // The operator's choice. Not the button's own checked state: a button
                    // that is set checked turns checkable and would toggle itself on a click.
                    readonly property bool chosen: root._camera !== null && index === root._camera.userSystemModeIndex
                    readonly property bool cameraMode: root._camera !== null && index === root._camera.cameraSystemModeIndex
                    // The chosen mode waits for the operator's tap on the video.
                    readonly property bool awaitingTap: chosen && !cameraMode
                                                        && root._camera !== null && root._camera.requiresUserInput(index)

                    objectName: "gimbalMode_" + modelData.name
                    visible: modelData.userMode
                    width: 64
                    height: 64
                    text: modelData.name
                    font.pixelSize: 11

                    contentItem: Label {
                        text: modeButton.text
                        font: modeButton.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: modeButton.cameraMode || modeButton.awaitingTap ? pal.buttonHighlightText : pal.buttonText
                    }
                    background: Rectangle {
                        objectName: "gimbalModeFill"
                        radius: width / 2
                        // Half-transparent fill, the ring stays whole.
                        color: modeButton.awaitingTap ? Qt.rgba(pal.buttonHighlight.r, pal.buttonHighlight.g, pal.buttonHighlight.b, 0.5)
                                                      : (modeButton.cameraMode ? pal.buttonHighlight : pal.button)
                        border.width: modeButton.chosen ? 3 : 1
                        border.color: modeButton.chosen ? pal.buttonHighlight : pal.buttonBorder
                    }

                    onClicked: {
                        if (chosen) {
                            root._camera.cancelUserMode(index)
                        } else {
                            // Tracking and a point of interest take the clicks on the video:
                            // marker placing ends first.
                            if ((modelData.name === "Track" || modelData.name === "POI")
                                    && typeof arMarkerController !== "undefined" && arMarkerController !== null) {
                                arMarkerController.affiliationType = 0
                            }
                            root._camera.userSystemModeIndex = index
                        }
                    }
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// The firmware page: plug the board in over USB, choose what to flash, and follow the
// upgrade in the log and on the progress bar.
Rectangle {
    id: page
    objectName: "firmwarePage"

    property var vehicleComponent: null
    readonly property alias controller: controller
    readonly property alias dialog: firmwareDialog

    readonly property var _options: Orvane.corePlugin ? Orvane.corePlugin.options : null
    readonly property bool _singleFirmwareMode: _options ? _options.firmwareUpgradeSingleURL.length > 0 : false
    readonly property string _highlightPrefix: "<font color=\"" + pal.warningText + "\">"
    readonly property string _highlightSuffix: "</font>"
    readonly property string _dashLine: "------------------------------------------"
    property bool _searchingFirstPass: true

    color: pal.window
    implicitWidth: 900
    implicitHeight: 600

    OrvPalette { id: pal }

    FirmwareUpgradeController {
        id: controller
        progressBar: progressBar
        statusLog: statusLog

        onNoBoardFound: page._plugPrompt()
        onBoardGone: page._plugPrompt()
        onBoardFound: {
            if (page._searchingFirstPass) {
                statusLog.append(page._highlightPrefix + qsTr("Please disconnect all vehicle connections and unplug the board from USB before continuing.") + page._highlightSuffix)
                var names = controller.availableBoardsName()
                if (names.length > 1) {
                    statusLog.append(page._highlightPrefix + qsTr("Multiple devices detected! Remove all detected devices to perform the firmware upgrade.") + page._highlightSuffix)
                    statusLog.append(qsTr("Detected [%1]: ").arg(names.length) + names.join(", "))
                }
            } else {
                statusLog.append(qsTr("Found device") + ": " + controller.boardType)
                if (controller.px4FlowBoard) {
                    firmwareDialog.open()
                }
            }
        }
        onBootloaderFound: {
            if (controller.pixhawkBoard) {
                firmwareDialog.open()
            }
        }
        onError: {
            firmwareDialog.close()
            statusLog.append(page._highlightPrefix + qsTr("If the upgrade does not go through, connect the board directly to a powered USB port on your computer, not through a USB hub, and try again.") + page._highlightSuffix)
        }
        onFlashComplete: page._searchingFirstPass = true
    }

    function _plugPrompt() {
        page._searchingFirstPass = false
        if (!Orvane.multiVehicleManager || !Orvane.multiVehicleManager.activeVehicle) {
            statusLog.append(qsTr("Plug in your device via USB to start the firmware upgrade."))
        }
    }

    Component.onCompleted: {
        if (_singleFirmwareMode) {
            statusLog.append(qsTr("Update the autopilot firmware to the latest version"))
        } else {
            statusLog.append(qsTr("%1 can upgrade the firmware on Pixhawk devices, SiK Radios and PX4 Flow Smart Cameras.").arg(Qt.application.name))
        }
        controller.startBoardSearch()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            text: qsTr("Firmware")
            color: pal.text
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.3
        }

        ProgressBar {
            id: progressBar
            objectName: "firmwareProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
        }

        // The log of the upgrade; the controller appends rich-text lines to it.
        Rectangle {
            id: statusLog
            objectName: "firmwareStatusLog"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: pal.windowShade
            border.color: pal.text
            border.width: 1

            readonly property alias text: statusText.text

            function append(line) {
                statusText.append(line)
                return null
            }

            ScrollView {
                anchors.fill: parent
                anchors.margins: 4
                TextArea {
                    id: statusText
                    objectName: "firmwareStatusText"
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    color: pal.text
                    background: null
                }
            }
        }
    }

    // What to flash on the board that was found.
    Dialog {
        id: firmwareDialog
        objectName: "firmwareDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Firmware Setup")
        palette.windowText: pal.text
        palette.window: pal.windowShade
        background: PopupBackground { border.color: pal.text; border.width: 1 }
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: Math.min(page.width - 40, 560)

        readonly property bool _custom: buildTypeCombo.currentIndex === 3

        onAboutToShow: buildTypeCombo.currentIndex = controller.selectedFirmwareBuildType
        onAccepted: {
            if (page._singleFirmwareMode) {
                controller.flashSingleFirmwareMode(controller.selectedFirmwareBuildType)
            } else if (_custom) {
                customFileDialog.open()
            } else {
                var stack = controller.px4FlowBoard ? FirmwareUpgradeController.PX4FlowPX4 : FirmwareUpgradeController.AutoPilotStackPX4
                controller.flash(stack, controller.selectedFirmwareBuildType, FirmwareUpgradeController.DefaultVehicleFirmware)
            }
        }
        onRejected: {
            statusLog.append(page._highlightPrefix + qsTr("Upgrade cancelled") + page._highlightSuffix)
            statusLog.append(page._dashLine)
            controller.cancel()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: page._singleFirmwareMode ? qsTr("You are about to upgrade your vehicle to the latest firmware.")
                                               : qsTr("Detected %1 board. You can select from the following firmware:").arg(controller.boardType)
            }
            Label {
                objectName: "firmwareChoiceLabel"
                color: pal.text
                font.bold: true
                visible: !page._singleFirmwareMode
                text: qsTr("PX4 Pro ") + (buildTypeCombo.currentIndex === 0 ? controller.px4StableVersion
                                                                            : buildTypeCombo.currentIndex === 1 ? controller.px4BetaVersion : "")
            }
            RowLayout {
                visible: !page._singleFirmwareMode
                Label { text: qsTr("Build"); color: pal.text }
                ComboBox {
                    id: buildTypeCombo
                    objectName: "buildTypeCombo"
                    Layout.preferredWidth: 280
                    model: [ qsTr("Standard Version (stable)"), qsTr("Beta Testing (beta)"), qsTr("Developer Build (master)"),
                             qsTr("Custom firmware file...") ]
                    onActivated: controller.selectedFirmwareBuildType = index
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.warningText
                visible: buildTypeCombo.currentIndex === 2
                text: qsTr("WARNING: Developer builds are not tested for flight and may crash your vehicle.")
            }
        }
    }

    Dialogs.FileDialog {
        id: customFileDialog
        title: qsTr("Select Firmware File")
        nameFilters: [ qsTr("Firmware Files (*.px4 *.apj *.bin *.ihx)"), qsTr("All Files (*)") ]
        selectExisting: true
        onAccepted: {
            customConfirm.file = String(fileUrl).replace("file://", "")
            customConfirm.open()
        }
        onRejected: controller.cancel()
    }

    // A file of the user's own is not checked against any published checksum: ask once more.
    Dialog {
        id: customConfirm
        objectName: "customFirmwareConfirm"
        property string file: ""
        anchors.centerIn: parent
        modal: true
        title: qsTr("Flash Custom Firmware")
        palette.windowText: pal.text
        palette.window: pal.windowShade
        background: PopupBackground { border.color: pal.text; border.width: 1 }
        standardButtons: Dialog.Yes | Dialog.No
        width: Math.min(page.width - 40, 520)
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            color: pal.text
            text: qsTr("The file %1 is not official firmware and cannot be checked before it is flashed. Flash it only if you trust where it came from. Flash it now?").arg(customConfirm.file)
        }
        onAccepted: controller.flashFirmwareUrl(file)
        onRejected: controller.cancel()
    }
}

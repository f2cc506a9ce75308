import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import OnlineServices 1.0

// The quick vehicle menu's "Software Update" page: one row per updatable software
// with its versions, hints, status and progress, and the actions it offers.
Item {
    id: page
    objectName: "softwareUpdatePage"
    implicitWidth: 760
    implicitHeight: 420

    // The online service's update list; the menu may hand another one.
    property var softwareUpdateManager: (typeof onlineService !== "undefined" && onlineService)
                                        ? onlineService.softwareUpdateManager : null
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null

    OrvPalette { id: pal }

    Rectangle {
        anchors.fill: parent
        color: pal.window
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        ListView {
            id: softwareList
            objectName: "softwareList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: page.softwareUpdateManager ? page.softwareUpdateManager.softwares : []
            ScrollBar.vertical: ScrollBar { }

            // A pane sizes itself to its content: the row's height follows its texts
            // without a height binding of its own.
            delegate: Pane {
                id: row
                objectName: "softwareRow"
                width: softwareList.width
                padding: 8
                background: Rectangle {
                    radius: 4
                    color: pal.windowShade
                }

                readonly property var component: modelData
                readonly property var checker: component ? component.checkerUpdate : null
                readonly property var installer: component ? component.softwareUpdater : null
                readonly property var downloader: component ? component.fileDownloaderManager : null
                readonly property bool feasible: component && component.softwareUpdateFeasible
                                                 ? component.softwareUpdateFeasible.updateFeasible : true
                readonly property int status: component ? component.status : SoftwareUpdate.Idle
                readonly property bool isOs: component && component.type === SoftwareType.TarvexonOs
                readonly property bool updateAvailable: checker ? checker.updateAvailable : false
                readonly property bool busy: status === SoftwareUpdate.CheckingUpdate
                                             || (isOs && status === SoftwareUpdate.Updating
                                                 && installer && installer.statusString !== "Installing")
                readonly property bool running: status === SoftwareUpdate.Downloading || status === SoftwareUpdate.Updating

                function sizeText() {
                    var done = downloader ? downloader.downloadedMBytes : 0
                    var total = checker ? checker.updateSizeMb : 0
                    if (total >= 1000) {
                        return qsTr("%1/%2 %3").arg(done / 1000).arg(total / 1000).arg("GB")
                    }
                    return qsTr("%1/%2 %3").arg(done).arg(total).arg("MB")
                }

                ColumnLayout {
                    id: rowColumn
                    width: row.availableWidth
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        // Icon and name.
                        Image {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            sourceSize.width: 40
                            sourceSize.height: 40
                            source: row.isOs ? (pal.globalTheme === OrvPalette.Light ? "qrc:/SoftwareUpdater/TarvexonOsLight.svg"
                                                                                    : "qrc:/SoftwareUpdater/TarvexonOsDark.svg")
                                             : (row.component && row.component.type === SoftwareType.Skl
                                                ? "qrc:/SoftwareUpdater/Skl.svg" : "qrc:/SoftwareUpdater/Vehicle.svg")
                        }

                        ColumnLayout {
                            Layout.preferredWidth: 220
                            spacing: 2

                            Label {
                                text: row.component ? row.component.softwareName : ""
                                font.bold: true
                                color: pal.text
                            }
                            Label {
                                objectName: "versionText"
                                visible: row.status !== SoftwareUpdate.Error
                                text: row.updateAvailable
                                      ? qsTr("New version available: %1").arg(row.checker.newVersion)
                                      : qsTr("Up to date: %1").arg(row.checker ? row.checker.currentVersion : "") + " \u2713"
                                color: row.updateAvailable ? "#2f7fd8" : "#2e9d4a"
                            }
                            Button {
                                objectName: "whatsNewButton"
                                visible: row.status !== SoftwareUpdate.Error && row.updateAvailable
                                         && row.checker && row.checker.changeLog.toString() !== ""
                                text: qsTr("See what's new!")
                                flat: true
                                onClicked: Qt.openUrlExternally(row.checker.changeLog)
                            }
                        }

                        // Hints, or why the update cannot be offered here. The texts wrap
                        // at a fixed width: a width that followed their height would loop.
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 300
                            spacing: 2

                            Label {
                                objectName: "usbHint"
                                visible: row.isOs && !row.feasible
                                Layout.preferredWidth: 300
                                wrapMode: Text.WordWrap
                                text: qsTr("Connect the vehicle to a computer via USB-C to update firmware.")
                                color: pal.text
                            }
                            Label {
                                objectName: "infoText"
                                // Why a check failed is told whether or not the update
                                // could run from here.
                                visible: (row.status === SoftwareUpdate.Error || !(row.isOs && !row.feasible))
                                         && row.component && (row.component.infoString !== ""
                                                              || (row.installer && row.installer.infoString !== ""))
                                Layout.preferredWidth: 300
                                wrapMode: Text.WordWrap
                                font.italic: true
                                color: pal.text
                                text: {
                                    var lines = []
                                    if (row.component && row.component.infoString !== "") {
                                        lines.push(row.component.infoString)
                                    }
                                    if (row.installer && row.installer.infoString !== "") {
                                        lines.push(row.installer.infoString)
                                    }
                                    return lines.join("\n")
                                }
                            }
                            Label {
                                objectName: "warrantyWarning"
                                visible: !(row.isOs && !row.feasible) && row.checker && row.checker.warrantyDate !== ""
                                         && row.updateAvailable && !row.running
                                Layout.preferredWidth: 300
                                wrapMode: Text.WordWrap
                                color: pal.warningText
                                text: qsTr("The vehicle warranty will be void for flights after %1 with outdated software.")
                                      .arg(row.checker ? row.checker.warrantyDate : "")
                            }
                        }

                        // Status, time left and progress.
                        ColumnLayout {
                            visible: row.feasible
                            Layout.preferredWidth: 150
                            spacing: 2

                            Label {
                                objectName: "statusText"
                                visible: row.component && row.component.showStatusString
                                text: row.component ? row.component.statusString : ""
                                color: pal.text
                            }
                            Label {
                                objectName: "timeLeftText"
                                visible: row.running && row.component && row.component.timeLeft !== ""
                                text: row.component ? row.component.timeLeft : ""
                                color: pal.text
                            }
                            Label {
                                objectName: "downloadProgressText"
                                visible: row.status === SoftwareUpdate.Downloading
                                text: row.sizeText()
                                color: pal.text
                            }
                        }

                        BusyIndicator {
                            objectName: "busyIndicator"
                            visible: row.busy
                            running: visible
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                        }

                        // Circular progress of the download or the installation.
                        Canvas {
                            id: progressCircle
                            objectName: "progressCircle"
                            visible: row.running && !row.busy
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            property real value: row.component ? row.component.percentageStatus : 0
                            onValueChanged: requestPaint()
                            onPaint: {
                                var ctx = getContext("2d")
                                ctx.reset()
                                ctx.lineWidth = 4
                                ctx.strokeStyle = pal.windowShadeDark
                                ctx.beginPath()
                                ctx.arc(width / 2, height / 2, width / 2 - 3, 0, 2 * Math.PI)
                                ctx.stroke()
                                ctx.strokeStyle = "#2f7fd8"
                                ctx.beginPath()
                                ctx.arc(width / 2, height / 2, width / 2 - 3, -Math.PI / 2,
                                        -Math.PI / 2 + 2 * Math.PI * Math.max(0, Math.min(100, value)) / 100)
                                ctx.stroke()
                            }
                            Label {
                                anchors.centerIn: parent
                                text: Math.round(progressCircle.value) + "%"
                                font.pixelSize: 10
                                color: pal.text
                            }
                        }

                        Label {
                            objectName: "errorMark"
                            visible: row.status === SoftwareUpdate.Error
                            text: "\u2716"
                            font.pixelSize: 24
                            color: pal.colorRed
                        }

                        // The split button: its face runs the first choice, the arrow
                        // lists the others.
                        Row {
                            objectName: "actionButton"
                            visible: row.feasible && !(row.isOs && row.status === SoftwareUpdate.Updating)
                                     && !(row.component && row.component.isEndStatus && row.status !== SoftwareUpdate.Error)
                                     && row.component && row.component.actionChoices.length > 0
                            enabled: row.component ? row.component.enableAction : false
                            spacing: 1

                            Button {
                                objectName: "actionMain"
                                text: row.component && row.component.actionChoices.length > 0
                                      ? row.component.actionChoices[0] : ""
                                onClicked: row.component.action(0)
                            }
                            Button {
                                objectName: "actionMore"
                                visible: row.component && row.component.actionChoices.length > 1
                                text: "\u25BE"
                                width: 28
                                onClicked: choicesMenu.open()

                                Menu {
                                    id: choicesMenu
                                    y: parent.height
                                    Repeater {
                                        model: row.component ? row.component.actionChoices : []
                                        MenuItem {
                                            text: modelData
                                            onTriggered: row.component.action(index)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Label {
                        objectName: "doNotUnplug"
                        visible: row.isOs && row.status === SoftwareUpdate.Updating
                        text: qsTr("Do not unplug or turn off the vehicle or minimize SKL.")
                        font.bold: true
                        color: pal.text
                    }
                }
            }
        }

        CheckBox {
            objectName: "dontShowAgain"
            text: qsTr("Don't show this again")
            checked: page._appSettings ? page._appSettings.dontOpenSoftwareUpdate.rawValue : false
            onClicked: {
                if (page._appSettings) {
                    page._appSettings.dontOpenSoftwareUpdate.rawValue = checked
                }
            }
        }
    }
}

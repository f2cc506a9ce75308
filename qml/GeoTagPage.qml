import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

import "AnalyzeView"

// Geotagging: a flight log, a folder of survey pictures and where the tagged copies go.
AnalyzePage {
    id: geoTagPage
    objectName: "geoTagPage"

    // Given by the analyze view.
    property var geoController: null
    readonly property bool _inProgress: geoController ? geoController.inProgress : false
    readonly property real _progress: geoController ? geoController.progress : 0
    readonly property string _error: geoController ? geoController.errorMessage : ""

    pageName: qsTr("GeoTag Images")
    pageDescription: qsTr("GeoTag Images is used to tag a set of images from a survey mission with gps coordinates. You must provide the binary log from the flight as well as the directory which contains the images to tag.")

    OrvPalette { id: pal }

    Dialogs.FileDialog {
        id: logFileDialog
        title: qsTr("Select log file")
        nameFilters: [ qsTr("ULog file (*.ulg)"), qsTr("PX4 log file (*.px4log)"), qsTr("All Files (*.*)") ]
        selectExisting: true
        folder: shortcuts.home
        onAccepted: geoTagPage.geoController.logFile = String(fileUrl)
    }
    Dialogs.FileDialog {
        id: imageDirDialog
        title: qsTr("Select image directory")
        selectFolder: true
        selectExisting: true
        folder: shortcuts.home
        onAccepted: geoTagPage.geoController.imageDirectory = String(fileUrl)
    }
    Dialogs.FileDialog {
        id: saveDirDialog
        title: qsTr("(Optionally) Select save directory")
        selectFolder: true
        selectExisting: true
        folder: shortcuts.home
        onAccepted: geoTagPage.geoController.saveDirectory = String(fileUrl)
    }

    pageComponent: Component {
        GridLayout {
            width: geoTagPage.availableWidth
            columns: 2
            columnSpacing: 12
            rowSpacing: 10

            Label {
                objectName: "geoTagError"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                text: geoTagPage._error
                color: pal.colorRed
                wrapMode: Text.WordWrap
                visible: text !== ""
            }

            ProgressBar {
                objectName: "geoTagProgress"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                from: 0
                to: 100
                value: geoTagPage._progress
            }
            BusyIndicator {
                objectName: "geoTagBusy"
                Layout.columnSpan: 2
                running: geoTagPage._progress > 0 && geoTagPage._progress < 100 && geoTagPage._error === ""
                visible: running
            }

            Button {
                objectName: "selectLogButton"
                text: qsTr("Select log file")
                enabled: geoTagPage.geoController !== null && !geoTagPage._inProgress
                onClicked: logFileDialog.open()
            }
            Label {
                objectName: "logFileText"
                Layout.fillWidth: true
                text: geoTagPage.geoController ? geoTagPage.geoController.logFile : ""
                color: pal.text
                elide: Text.ElideMiddle
            }

            Button {
                objectName: "selectImagesButton"
                text: qsTr("Select image directory")
                enabled: geoTagPage.geoController !== null && !geoTagPage._inProgress
                onClicked: imageDirDialog.open()
            }
            Label {
                objectName: "imageDirectoryText"
                Layout.fillWidth: true
                text: geoTagPage.geoController ? geoTagPage.geoController.imageDirectory : ""
                color: pal.text
                elide: Text.ElideMiddle
            }

            Button {
                objectName: "selectSaveButton"
                text: qsTr("(Optionally) Select save directory")
                enabled: geoTagPage.geoController !== null && !geoTagPage._inProgress
                onClicked: saveDirDialog.open()
            }
            Label {
                objectName: "saveDirectoryText"
                Layout.fillWidth: true
                color: pal.text
                elide: Text.ElideMiddle
                text: {
                    var c = geoTagPage.geoController
                    if (c && c.saveDirectory !== "") {
                        return c.saveDirectory
                    }
                    if (c && c.imageDirectory !== "") {
                        return c.imageDirectory + "/TAGGED"
                    }
                    return qsTr("/TAGGED folder in your image folder")
                }
            }

            Button {
                objectName: "tagButton"
                Layout.columnSpan: 2
                text: geoTagPage._inProgress ? qsTr("Cancel Tagging") : qsTr("Start Tagging")
                enabled: geoTagPage.geoController !== null
                         && (geoTagPage._inProgress || (geoTagPage.geoController.imageDirectory !== "" && geoTagPage.geoController.logFile !== ""))
                onClicked: {
                    if (geoTagPage._inProgress) {
                        geoTagPage.geoController.cancelTagging()
                    } else {
                        geoTagPage.geoController.startTagging()
                    }
                }
            }
        }
    }
}

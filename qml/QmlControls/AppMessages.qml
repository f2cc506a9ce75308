import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import Orvane.ScreenToolsController 1.0

// The application's log page: every line of the in-app log in a fixed-width font,
// and "Save App Log" to copy this run's log file elsewhere.
Item {
    id: _root

    OrvPalette { id: _palette }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: _palette.windowShade

            ListView {
                id: _lines
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                model: debugMessageModel
                delegate: Text {
                    width: _lines.width
                    text: display
                    color: _palette.text
                    font.family: ScreenToolsController.fixedFontFamily
                    wrapMode: Text.NoWrap
                }
                // Follow the newest line while the view sits at the end.
                property bool _atEnd: true
                onMovementEnded: _atEnd = atYEnd
                onCountChanged: if (_atEnd) positionViewAtEnd()
                ScrollBar.vertical: ScrollBar { }
            }
        }

        Button {
            Layout.alignment: Qt.AlignRight
            text: qsTr("Save App Log")
            onClicked: {
                _saveDialog.open()
                // The desktop's dialog is made by the first open and starts in the working
                // folder; it takes the folder only once it exists.
                _saveDialog.folder = Orvane.settingsManager && Orvane.settingsManager.appSettings
                        ? "file://" + Orvane.settingsManager.appSettings.logSavePath : _saveDialog.shortcuts.home
            }
        }
    }

    FileDialog {
        id: _saveDialog
        title: qsTr("Save App Log")
        selectExisting: false
        nameFilters: [ qsTr("Log files (*.log)") ]
        defaultSuffix: "log"
        onAccepted: debugMessageModel.copyLogTo(fileUrl)
    }
}

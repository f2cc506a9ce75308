import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// Shown instead of the main window when a start-up check fails.
ApplicationWindow {
    id: errorWindow
    objectName: "exitWithErrorWindow"

    property string errorMessage
    property string errorSuggestion

    readonly property bool _narrowScreen: Screen.pixelDensity > 0 && (Screen.width / Screen.pixelDensity) < 120
    readonly property real _columnWidth: _narrowScreen ? Screen.width * 0.8 : 600

    visible: true
    visibility: _narrowScreen ? Window.FullScreen : Window.Windowed
    color: "black"
    title: Qt.application.name
    width: messageColumn.width + 60
    height: messageColumn.implicitHeight + 60
    minimumWidth: messageColumn.width + 60
    minimumHeight: messageColumn.implicitHeight + 60

    ColumnLayout {
        id: messageColumn
        anchors.centerIn: parent
        width: errorWindow._columnWidth
        spacing: 16

        Label {
            Layout.fillWidth: true
            text: errorWindow.errorMessage
            textFormat: Text.RichText
            color: "#eecc44"
            wrapMode: Text.WordWrap
        }

        TextArea {
            Layout.fillWidth: true
            text: errorWindow.errorSuggestion
            textFormat: TextEdit.RichText
            color: "#eecc44"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WordWrap
            background: null
        }

        Button {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Close")
            highlighted: true
            onClicked: errorWindow.close()
        }
    }
}

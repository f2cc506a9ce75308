import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// Said where the operator signs in when the system would start no browser for the
// login page: what failed, and the page's address to open in a browser by hand.
ColumnLayout {
    id: notice
    property string url: ""
    spacing: ShellStyle.margin / 2

    Label {
        objectName: "browserNotStartedText"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: ShellStyle.errorColor
        text: qsTr("No web browser could be started for the log-in page. Open this address in a browser on this computer:")
    }
    TextEdit {
        objectName: "browserNotStartedUrl"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        color: ShellStyle.textColor
        text: notice.url
    }
}

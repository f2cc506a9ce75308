import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A result page of discovery or pairing that did not succeed.
ColumnLayout {
    id: page
    objectName: "connectionManagerFailed"

    property string errorMessage: ""
    signal goBackSetup()
    signal tryAgain()

    spacing: 12

    Item { Layout.fillHeight: true }
    ConnectionManagerWaitingStatus {
        Layout.fillWidth: true
        kind: "failure"
        text: page.errorMessage
    }
    Item { Layout.fillHeight: true }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 12
        Button {
            objectName: "changeConnectionDetailsButton"
            text: qsTr("Change connection details")
            onClicked: page.goBackSetup()
        }
        Button {
            objectName: "tryAgainButton"
            text: qsTr("Try Again")
            highlighted: true
            onClicked: page.tryAgain()
        }
    }
}

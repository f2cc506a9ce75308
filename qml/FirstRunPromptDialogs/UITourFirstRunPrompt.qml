import QtQuick 2.15
import QtQuick.Controls 2.15

Dialog {
    title: qsTr("Tour")
    modal: true
    standardButtons: Dialog.Close
    Label {
        text: qsTr("Nothing to show here yet")
    }
}

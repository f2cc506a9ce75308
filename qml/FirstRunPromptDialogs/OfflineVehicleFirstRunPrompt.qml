import QtQuick 2.15
import QtQuick.Controls 2.15

Dialog {
    title: qsTr("Vehicle Information")
    modal: true
    standardButtons: Dialog.Close
    Label {
        text: qsTr("Nothing to show here yet")
    }
}

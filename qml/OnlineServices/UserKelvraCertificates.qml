import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// The signed-in user's certificates, one row each.
ColumnLayout {
    id: list
    objectName: "userCertificates"
    spacing: ShellStyle.margin

    Label {
        text: qsTr("Certificates")
        color: ShellStyle.textColor
        font.bold: true
        font.pointSize: 14
    }
    Repeater {
        model: (typeof onlineService !== "undefined" && onlineService) && onlineService.user ? onlineService.user.certificateList : []
        delegate: OperatorCertificate {
            objectName: "certificateRow" + index
            Layout.fillWidth: true
            certificate: modelData
        }
    }
}

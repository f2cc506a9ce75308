import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// One certificate of the signed-in user: an icon by type, the name, the expiration
// and a button that opens the certificate's file.
RowLayout {
    id: row
    property var certificate: null
    spacing: ShellStyle.margin

    // Insurance: a shield; pilot licence: an identity card; anything else: a file.
    Rectangle {
        objectName: "certificateIcon"
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        radius: row.certificate && row.certificate.type === 1 ? 16 : 4
        color: "transparent"
        border.color: ShellStyle.textColor
        Label {
            anchors.centerIn: parent
            color: ShellStyle.textColor
            font.bold: true
            text: !row.certificate ? "" : row.certificate.type === 1 ? "\u26E8" : row.certificate.type === 2 ? "ID" : "\u2263"
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            objectName: "certificateName"
            text: row.certificate ? row.certificate.name : ""
            color: ShellStyle.textColor
            font.bold: true
        }
        Label {
            objectName: "certificateExpiration"
            visible: row.certificate !== null && row.certificate.expiration !== ""
            text: qsTr("Expiration %1").arg(row.certificate ? row.certificate.expiration : "")
            color: ShellStyle.dimTextColor
        }
    }

    Button {
        objectName: "viewCertificateButton"
        text: qsTr("View certificate")
        enabled: row.certificate !== null && row.certificate.fileAvailable
        onClicked: row.certificate.openCertificate()
    }
}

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

    // Insurance: a shield; pilot licence: an identity card; anything else: a file
    // with a folded corner.
    Canvas {
        id: icon
        objectName: "certificateIcon"
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        readonly property int kind: row.certificate ? row.certificate.type : 0
        onKindChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = ShellStyle.textColor
            ctx.lineWidth = 2
            ctx.beginPath()
            if (kind === 1) {
                ctx.moveTo(16, 3); ctx.lineTo(28, 8); ctx.lineTo(26, 20)
                ctx.lineTo(16, 29); ctx.lineTo(6, 20); ctx.lineTo(4, 8); ctx.closePath()
            } else if (kind === 2) {
                ctx.rect(2, 7, 28, 18)
                ctx.moveTo(8, 20); ctx.arc(11, 14, 3, 0, 2 * Math.PI)
                ctx.moveTo(18, 12); ctx.lineTo(27, 12); ctx.moveTo(18, 17); ctx.lineTo(27, 17)
            } else {
                ctx.moveTo(7, 3); ctx.lineTo(20, 3); ctx.lineTo(26, 9); ctx.lineTo(26, 29)
                ctx.lineTo(7, 29); ctx.closePath(); ctx.moveTo(20, 3); ctx.lineTo(20, 9); ctx.lineTo(26, 9)
            }
            ctx.stroke()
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

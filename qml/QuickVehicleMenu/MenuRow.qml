import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// One row of a menu list: its status badge (or its own icon), title and status text.
ItemDelegate {
    id: row
    objectName: "menuRow_" + rowTitle

    property string rowTitle
    property string rowDescription
    property string rowIcon
    property int    rowStatus: QuickVehicleMenuItem.None
    property bool   rowClickable: true
    property bool   selected: false

    enabled: rowClickable
    highlighted: selected
    implicitHeight: 56

    OrvPalette { id: pal }

    contentItem: RowLayout {
        spacing: 10
        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            BusyIndicator {
                anchors.fill: parent
                visible: row.rowStatus === QuickVehicleMenuItem.Processing
                running: visible
            }
            Image {
                objectName: "menuRowBadge"
                anchors.fill: parent
                visible: row.rowStatus !== QuickVehicleMenuItem.Processing
                sourceSize.width: 24
                sourceSize.height: 24
                source: row.rowStatus === QuickVehicleMenuItem.Success ? "qrc:/images/circle-check.svg"
                      : row.rowStatus === QuickVehicleMenuItem.Failure ? "qrc:/images/circle-x.svg"
                      : row.rowStatus === QuickVehicleMenuItem.Warning ? "qrc:/images/warning_critical.svg"
                      : row.rowIcon !== "" ? row.rowIcon : "qrc:/images/question.svg"
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                opacity: 0.35
                visible: row.rowStatus !== QuickVehicleMenuItem.None && row.rowStatus !== QuickVehicleMenuItem.Processing
                color: row.rowStatus === QuickVehicleMenuItem.Success ? pal.colorGreen
                     : row.rowStatus === QuickVehicleMenuItem.Failure ? pal.colorRed : pal.colorOrange
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: row.rowTitle
                font.bold: true
                color: pal.text
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "menuRowDescription"
                text: row.rowDescription
                visible: text !== ""
                color: pal.text
                opacity: 0.8
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// What the vehicle computer's task monitor reports: the warning that the
// vehicle's software does not suit this station (again at each such result),
// and the progress of the jobs running on the vehicle with "Processing failed"
// while one of them failed.
Item {
    id: notices
    objectName: "vehicleTasksNotices"

    readonly property var client: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.taskMonitorClient : null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var entries: vehicle ? vehicle.progressStatusList : []

    OrvPalette { id: pal }

    Connections {
        target: notices.client
        function onQuelvoSklVersionCompatibleChanged(compatible) {
            if (!compatible) {
                incompatibleDialog.open()
            }
        }
    }

    Dialog {
        id: incompatibleDialog
        objectName: "softwareNotCompatibleDialog"
        title: qsTr("Software Not Compatible")
        modal: true
        anchors.centerIn: parent
        width: Math.min(460, notices.width - 40)
        standardButtons: Dialog.Ok
        Label {
            objectName: "softwareNotCompatibleText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: notices.client ? notices.client.quelvoSklVersionErrorMessage : ""
        }
    }

    // The vehicle's jobs, while there are any.
    Rectangle {
        objectName: "vehicleTasksPanel"
        visible: notices.entries.length > 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        width: Math.min(420, notices.width - 40)
        height: tasksColumn.implicitHeight + 16
        radius: 4
        color: pal.window
        opacity: 0.92

        ColumnLayout {
            id: tasksColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4

            Label {
                text: qsTr("Vehicle tasks: do not turn the vehicle off while they run")
                color: pal.text
                font.bold: true
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Repeater {
                model: notices.entries
                delegate: RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: modelData.statusName + ": " + modelData.statusText
                        color: modelData.status === -1 ? pal.colorRed : pal.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        visible: !modelData.indeterminate
                        text: modelData.completed + " / " + modelData.total
                        color: pal.text
                    }
                }
            }
            Label {
                objectName: "processingFailed"
                visible: notices.client !== null && notices.client.processingFailed
                text: qsTr("Processing failed")
                color: pal.colorRed
                font.bold: true
            }
        }
    }
}

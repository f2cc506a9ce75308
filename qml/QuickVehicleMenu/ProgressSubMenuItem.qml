import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The tasks that run on the vehicle, each with its state and progress.
ColumnLayout {
    id: page
    objectName: "progressPage"
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var monitor: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.taskMonitorClient : null
    spacing: 6

    OrvPalette { id: pal }

    Label {
        text: qsTr("Active Tasks")
        font.bold: true
        font.pointSize: 14
        color: pal.text
    }
    // The vehicle computer's task list could not be read: which request, and why.
    ColumnLayout {
        objectName: "progressRequestProblem"
        visible: page.monitor !== null && page.monitor.requestTimedOut
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: qsTr("Request timed out")
            font.bold: true
            color: pal.colorOrange
        }
        Label {
            objectName: "progressRequestProblemText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.text
            text: page.monitor && page.monitor.requestProblem !== ""
                  ? qsTr("The task list of the vehicle's computer could not be read: %1.").arg(page.monitor.requestProblem)
                  : qsTr("The task list of the vehicle's computer could not be read.")
        }
    }
    ListView {
        objectName: "progressList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 6
        model: page.vehicle ? page.vehicle.progressStatusList : []
        delegate: ColumnLayout {
            readonly property var record: modelData
            // ProgressStatusCode: Error -1, Loading 0, Success 1, Undefined 2; Percentage 0.
            readonly property bool loading: record.status === 0
            width: ListView.view.width
            RowLayout {
                Item {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    BusyIndicator { anchors.fill: parent; visible: loading; running: visible }
                    Image {
                        anchors.fill: parent
                        visible: !loading
                        sourceSize.width: 20
                        sourceSize.height: 20
                        source: record.status === 1 ? "/images/circle-check.svg"
                              : record.status === -1 ? "/images/circle-x.svg" : "/images/question.svg"
                    }
                    // A finished task in green, a failed one in red.
                    Rectangle {
                        objectName: "progressStatusTint"
                        anchors.fill: parent
                        radius: width / 2
                        opacity: 0.35
                        visible: record.status === 1 || record.status === -1
                        color: record.status === 1 ? pal.colorGreen : pal.colorRed
                    }
                }
                Label { text: record.statusName; color: pal.text; font.bold: true; Layout.fillWidth: true }
                Label {
                    visible: !record.indeterminate && record.total !== 0
                    color: pal.text
                    text: record.progressType === 0 ? Math.round(100 * record.completed / record.total) + "%"
                                                    : record.completed + "/" + record.total
                }
            }
            ProgressBar {
                visible: loading && !record.indeterminate
                Layout.fillWidth: true
                from: 0
                to: record.total !== 0 ? record.total : 1
                value: record.completed
            }
            Label { visible: record.errorText !== ""; text: record.errorText; color: pal.colorRed; wrapMode: Text.WordWrap; Layout.fillWidth: true }
            Label { visible: record.statusText !== ""; text: record.statusText; color: pal.text; wrapMode: Text.WordWrap; Layout.fillWidth: true }
        }
    }
}

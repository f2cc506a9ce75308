import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/toolbar" as Indicators

// The main tool bar: view selection on the left, vehicle status on the right.
ToolBar {
    id: toolBar

    property int currentViewIndex: 0
    property bool vehicleConnected: false
    property var  activeVehicle: null
    signal viewSelected(int index)

    height: ShellStyle.toolbarHeight
    background: Rectangle { color: ShellStyle.toolbarColor }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: ShellStyle.margin
        anchors.rightMargin: ShellStyle.margin
        spacing: ShellStyle.margin

        Label {
            text: Qt.application.name
            color: ShellStyle.textColor
            font.bold: true
            Layout.rightMargin: ShellStyle.margin * 2
        }

        Repeater {
            model: [ qsTr("Fly"), qsTr("Plan"), qsTr("Vehicle Setup"), qsTr("Settings"), qsTr("Photos"), qsTr("Analyze") ]
            delegate: ToolButton {
                id: viewButton
                objectName: "viewButton" + index
                text: modelData
                checkable: true
                checked: toolBar.currentViewIndex === index
                onClicked: toolBar.viewSelected(index)
                // As wide as the bold (selected) text always, so the tabs keep their places.
                implicitWidth: Math.max(64, boldText.advanceWidth + leftPadding + rightPadding)
                TextMetrics {
                    id: boldText
                    font.bold: true
                    font.pointSize: viewButton.font.pointSize
                    font.family: viewButton.font.family
                    text: viewButton.text
                }
                contentItem: Label {
                    text: parent.text
                    color: parent.checked ? ShellStyle.textColor : ShellStyle.dimTextColor
                    font.bold: parent.checked
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 64
                    color: parent.hovered ? ShellStyle.panelColor : "transparent"
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 3
                        color: ShellStyle.highlightColor
                        visible: parent.parent.checked
                    }
                }
            }
        }

        Item { Layout.fillWidth: true }

        Indicators.ToolBarIndicators {
            Layout.rightMargin: ShellStyle.margin * 2
        }

        Label {
            objectName: "vehicleStatus"
            readonly property bool lost: toolBar.vehicleConnected && toolBar.activeVehicle && toolBar.activeVehicle.connectionLost
            text: !toolBar.vehicleConnected ? qsTr("No vehicle connected")
                : lost ? qsTr("Communication lost")
                : connectProgress.running ? qsTr("Connecting %1%").arg(Math.round(connectProgress.progress * 100))
                : qsTr("Vehicle connected")
            color: !toolBar.vehicleConnected ? ShellStyle.dimTextColor
                 : lost ? ShellStyle.errorColor : ShellStyle.normalColor
            font.bold: lost
        }
    }

    Indicators.ConnectProgressBar {
        id: connectProgress
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        vehicle: toolBar.activeVehicle
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The main tool bar: view selection on the left, vehicle status on the right.
ToolBar {
    id: toolBar

    property int currentViewIndex: 0
    property bool vehicleConnected: false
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
            model: [ qsTr("Fly"), qsTr("Plan"), qsTr("Vehicle Setup"), qsTr("Settings") ]
            delegate: ToolButton {
                objectName: "viewButton" + index
                text: modelData
                checkable: true
                checked: toolBar.currentViewIndex === index
                onClicked: toolBar.viewSelected(index)
                contentItem: Label {
                    text: parent.text
                    color: parent.checked ? ShellStyle.highlightColor : ShellStyle.textColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Item { Layout.fillWidth: true }

        Label {
            objectName: "vehicleStatus"
            text: toolBar.vehicleConnected ? qsTr("Vehicle connected") : qsTr("No vehicle connected")
            color: toolBar.vehicleConnected ? ShellStyle.normalColor : ShellStyle.dimTextColor
        }
    }
}

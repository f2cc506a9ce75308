import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active link of the station's link service with its signal strength; a click
// opens the list of links to choose the active one from, and the automatic switching.
Item {
    id: control
    objectName: "simpleLinkChooser"

    property var chooser: Orvane.corePlugin ? Orvane.corePlugin.simpleLinkChooser : null
    readonly property var links: chooser ? chooser.availableLinks : []
    property string activeName: ""
    property int activePercent: 0

    implicitHeight: parent ? parent.height : 40
    implicitWidth: implicitHeight
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    function _refresh() {
        for (var i = links.length - 1; i >= 0; --i) {
            if (links[i].active) {
                activeName = links[i].name
                activePercent = links[i].signal_strength_normed * 100
                return
            }
        }
    }
    onLinksChanged: _refresh()
    Component.onCompleted: _refresh()
    Connections {
        target: control.chooser
        function onAvailableLinksChanged() { control._refresh() }
    }

    Column {
        anchors.centerIn: parent
        Label {
            objectName: "activeLinkName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.activeName
            color: pal.text
            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
        }
        Label {
            objectName: "activeLinkSignal"
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.activePercent + "%"
            color: pal.text
            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
        }
    }

    MouseArea {
        objectName: "simpleLinkChooserButton"
        anchors.fill: parent
        enabled: control.links.length > 0
        onClicked: chooserPopup.open()
    }

    Popup {
        id: chooserPopup
        objectName: "chooseActiveLinkPopup"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        readonly property real _charWidth: fontMetrics.averageCharacterWidth
        width: parent ? Math.min(parent.width * 2 / 3, _charWidth * 40) : 300
        height: parent ? parent.height / 2 : 300
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        background: Rectangle {
            color: pal.globalTheme === OrvPalette.Light ? Qt.rgba(1, 1, 1, 0.95) : Qt.rgba(0, 0, 0, 0.75)
            border.color: pal.text
            radius: 6
        }
        FontMetrics { id: fontMetrics }

        ColumnLayout {
            anchors.fill: parent
            spacing: 6
            Label {
                text: qsTr("Choose Active Link")
                font.bold: true
                color: pal.text
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: linkColumn.implicitHeight
                Column {
                    id: linkColumn
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: control.links
                        Button {
                            objectName: "linkButton_" + modelData.name
                            width: linkColumn.width
                            enabled: modelData.available
                            readonly property bool current: modelData.active && modelData.available
                            background: Rectangle {
                                color: "transparent"
                                border.color: current ? "green" : pal.text
                                border.width: current ? 2 : 1
                                radius: 4
                            }
                            contentItem: ColumnLayout {
                                Label {
                                    text: modelData.name
                                    color: current ? "green" : pal.text
                                    font.bold: true
                                }
                                GridLayout {
                                    columns: 3
                                    Label { text: qsTr("Bitrate"); color: pal.text }
                                    Label { text: modelData.bitrate; color: pal.text }
                                    Label { text: qsTr("Kbps"); color: pal.text }
                                    Label { text: qsTr("Bandwidth"); color: pal.text }
                                    Label { text: modelData.bandwidth; color: pal.text }
                                    Label { text: qsTr("Kbps"); color: pal.text }
                                    Label { text: qsTr("Signal"); color: pal.text }
                                    Label { text: modelData.signal_strength_normed; color: pal.text }
                                    Label { text: "%"; color: pal.text }
                                }
                            }
                            onClicked: {
                                control.chooser.requestActive(modelData.id)
                                chooserPopup.close()
                            }
                        }
                    }
                }
            }
            RowLayout {
                Label { text: qsTr("Auto Switch"); color: pal.text }
                CheckBox {
                    objectName: "autoSwitchCheck"
                    checked: control.chooser ? control.chooser.autoSwitchEnabled : false
                    onClicked: control.chooser.requestAutoSwitch(checked)
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1

import "qrc:/qml/Shell"

// The wired Kestrum radio box: its web page, offered while the box answers on the cable.
Rectangle {
    id: page
    objectName: "radioSettingsPage"

    property string title: qsTr("Radio")
    /// Whether the box answered the last probe.
    property bool wired: false
    readonly property string _boxUrl: "http://" + boxSettings.radioBoxAddress
    property var _probe: null

    color: ShellStyle.windowColor
    implicitWidth: 400
    implicitHeight: 300

    // The box's address, as the rest of the program reads it.
    Settings {
        id: boxSettings
        category: "Kestrum"
        property string radioBoxAddress: "192.168.168.1"
    }

    function _probeBox() {
        if (_probe) {
            // The last probe got no answer within the probe period: a box that does not
            // answer is not on the cable.
            _probe.onreadystatechange = null
            _probe.abort()
            _probe = null
            page.wired = false
        }
        var request = new XMLHttpRequest()
        _probe = request
        request.onreadystatechange = function() {
            if (request.readyState === XMLHttpRequest.DONE) {
                page.wired = request.status >= 200 && request.status <= 399
                if (page._probe === request) {
                    page._probe = null
                }
            }
        }
        request.open("HEAD", _boxUrl + "/api/sysinfo/v1.0/radio_wired_status")
        request.send()
    }

    Timer {
        objectName: "radioBoxProbeTimer"
        interval: 3000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: page._probeBox()
    }

    Component.onDestruction: {
        if (_probe) {
            _probe.onreadystatechange = null
            _probe.abort()
            _probe = null
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: ShellStyle.margin * 2
        spacing: ShellStyle.margin

        Label {
            text: qsTr("Kestrum Radio")
            color: ShellStyle.textColor
            font.pointSize: 16
            font.bold: true
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: boxColumn.implicitHeight + ShellStyle.margin * 2
            color: ShellStyle.panelColor
            radius: 4
            ColumnLayout {
                id: boxColumn
                anchors.fill: parent
                anchors.margins: ShellStyle.margin
                Button {
                    objectName: "radioBoxSettingsButton"
                    text: qsTr("Radio Settings")
                    highlighted: true
                    enabled: page.wired
                    onClicked: Qt.openUrlExternally(page._boxUrl + "/radio-status")
                }
                Label {
                    objectName: "radioBoxNotWired"
                    visible: !page.wired
                    text: qsTr("Settings page not available. Check cable connection.")
                    color: "white"
                    font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.85)
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The airspace restrictions under a click on the map, as the airspace manager found
// them: each zone's name and type, opening on a click to its details.
Popup {
    id: popup
    objectName: "airspacePopup"

    FontMetrics { id: metrics }
    FontMetrics { id: smallMetrics; font.pointSize: Qt.application.font.pointSize * 0.8 }
    OrvPalette { id: orvPalette }

    readonly property real _h: metrics.height
    readonly property real _w: metrics.averageCharacterWidth
    readonly property real _margin: _h / 2
    readonly property var _manager: Orvane.airspaceManager

    width: _h * 20
    height: _h * 14
    padding: 0
    modal: false
    focus: true
    // Above the fly view's panels.
    z: 1000
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // The dark window shade without its see-through: the popup lies over the fly view's
    // panels, which must not show through it.
    background: Rectangle {
        objectName: "airspacePopupBackground"
        readonly property color _shade: orvPalette.windowShadeDark
        color: Qt.rgba(_shade.r, _shade.g, _shade.b, 1)
        radius: popup._w
    }

    Item {
        objectName: "airspacePopupClose"
        width: popup._h
        height: popup._h
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: popup._margin / 2
        Image {
            id: closeImage
            anchors.fill: parent
            source: "/res/XDelete.svg"
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            visible: false
        }
        ColorOverlay {
            anchors.fill: closeImage
            source: closeImage
            color: orvPalette.text
        }
        MouseArea {
            anchors.fill: parent
            onClicked: popup.close()
        }
    }

    Label {
        id: title
        objectName: "airspacePopupTitle"
        anchors.top: parent.top
        anchors.topMargin: popup._margin
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("No Fly Zone")
        font.bold: true
        color: orvPalette.text
    }

    ListView {
        id: list
        objectName: "airspaceList"
        anchors.top: title.bottom
        anchors.topMargin: popup._margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: popup._margin
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: popup._margin
        anchors.rightMargin: popup._margin
        clip: true
        spacing: popup._h / 2
        model: popup._manager ? popup._manager.focusedInfo : []

        delegate: Rectangle {
            id: entry
            objectName: "airspaceEntry_" + index
            property bool expanded: false
            width: list.width
            height: content.height + popup._margin
            color: orvPalette.windowShade
            radius: popup._w
            Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

            Image {
                objectName: "airspaceEntryArrow"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: popup._margin
                width: popup._h
                height: popup._h
                source: "qrc:/images/angle-right-solid.svg"
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
                rotation: entry.expanded ? 270 : 90
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }

            Column {
                id: content
                anchors.top: parent.top
                anchors.topMargin: popup._margin / 2
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: popup._margin
                anchors.rightMargin: popup._margin + popup._h
                spacing: popup._margin / 2

                Label {
                    objectName: "airspaceEntryTitle"
                    width: parent.width
                    text: qsTr("%1 : %2").arg(object.airspaceName).arg(object.airspaceType)
                    font.bold: true
                    font.pointSize: smallMetrics.font.pointSize
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: orvPalette.text
                }
                Label {
                    objectName: "airspaceEntryDetails"
                    width: parent.width
                    text: entry.expanded ? object.airspaceDetails : ""
                    visible: entry.expanded
                    font.pointSize: smallMetrics.font.pointSize
                    wrapMode: Text.WordWrap
                    color: orvPalette.text
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: entry.expanded = !entry.expanded
            }
        }
    }
}

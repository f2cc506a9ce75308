import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// System health: the problems of the current flight mode, then those that affect
// only other modes. A problem with a description opens to show it.
Flickable {
    id: page
    objectName: "armingCheckPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var report: vehicle ? vehicle.healthAndArmingCheckReport : null

    contentHeight: column.implicitHeight
    clip: true

    OrvPalette { id: pal }

    Component {
        id: problemDelegate
        Rectangle {
            id: problem
            property bool expanded: false
            readonly property bool hasDescription: object.description !== ""
            width: column.width
            height: problemColumn.implicitHeight + 8
            color: "transparent"
            clip: true
            Behavior on height { NumberAnimation { duration: 100 } }

            ColumnLayout {
                id: problemColumn
                x: 4
                y: 4
                width: parent.width - 8
                RowLayout {
                    // The severity icon in its colour, as the menu's rows colour theirs: red
                    // for an error, orange for a warning.
                    Item {
                        implicitWidth: 18
                        implicitHeight: 18
                        Image {
                            anchors.fill: parent
                            sourceSize.width: 18
                            sourceSize.height: 18
                            source: object.severity === "error" ? "qrc:/images/circle-x.svg" : "qrc:/images/warning_critical.svg"
                        }
                        Rectangle {
                            objectName: "problemIconTint"
                            anchors.fill: parent
                            radius: width / 2
                            opacity: 0.35
                            color: object.severity === "error" ? pal.colorRed : pal.colorOrange
                        }
                    }
                    Label {
                        objectName: "problemMessage"
                        text: object.message
                        font.bold: true
                        color: object.severity === "error" ? pal.colorRed : pal.colorOrange
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        visible: problem.hasDescription
                        text: problem.expanded ? "\u25b4" : "\u25be"
                        color: pal.text
                    }
                }
                Label {
                    visible: problem.expanded
                    text: object.description
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    color: pal.text
                    Layout.fillWidth: true
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: problem.hasDescription
                onClicked: problem.expanded = !problem.expanded
            }
        }
    }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 4

        Label {
            text: qsTr("System Health")
            font.bold: true
            font.pointSize: 14
            color: pal.text
        }
        Repeater {
            objectName: "currentModeProblems"
            model: page.report ? page.report.problemsForCurrentMode : null
            delegate: problemDelegate
        }
        Rectangle {
            visible: otherModes.count > 0
            Layout.fillWidth: true
            height: 1
            color: pal.windowShade
        }
        Label {
            objectName: "otherModesHeader"
            visible: otherModes.count > 0
            text: qsTr("Affecting %1, other Auto modes").arg(page.vehicle ? page.vehicle.otherModeFamilyLabels.join(", ") : "")
            font.bold: true
            color: pal.colorOrange
        }
        Repeater {
            id: otherModes
            model: page.report ? page.report.problemsForOtherModes : null
            delegate: problemDelegate
        }
    }
}

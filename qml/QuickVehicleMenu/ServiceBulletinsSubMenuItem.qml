import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0
import OnlineServices 1.0

// The service bulletins of the current vehicle: a header with the list's state,
// "Mark all as read" and "Refresh", and one row per bulletin that opens on a click
// to its text and a "Mark as read" button.
Rectangle {
    id: page
    objectName: "serviceBulletinsPage"

    readonly property var service: typeof onlineService !== "undefined" ? onlineService : null
    readonly property var manager: service ? service.serviceBulletinsManager : null
    readonly property var identity: service ? service.vehicleInfoManager : null
    readonly property bool online: service ? service.internetConnection : false
    readonly property bool hasVehicle: identity ? identity.currentVehicle.isValid : false
    readonly property string vehicleUuid: identity ? identity.currentVehicle.uuid : ""
    readonly property int listState: manager ? manager.getListState : ServiceBulletinsManager.UNDEFINED
    readonly property bool ackInProgress: manager ? manager.ackState === ServiceBulletinsManager.IN_PROGRESS : false
    // One of "noVehicle", "loading", "error", "ready".
    readonly property string state_: !hasVehicle ? "noVehicle"
                                   : listState === ServiceBulletinsManager.IN_PROGRESS ? "loading"
                                   : listState === ServiceBulletinsManager.FAIL ? "error" : "ready"
    property int currentRow: -1

    color: pal.window
    implicitWidth: 480
    implicitHeight: 400

    OrvPalette { id: pal }

    Component.onCompleted: {
        if (manager && online && hasVehicle) {
            manager.refresh()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        RowLayout {
            objectName: "bulletinsHeader"
            visible: page.state_ !== "noVehicle"
            Layout.fillWidth: true
            spacing: 8

            BusyIndicator {
                visible: page.state_ === "loading"
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Label {
                visible: page.state_ !== "loading"
                text: page.state_ === "error" ? "\u2298" : "\u2713"
                color: page.state_ === "error" ? pal.colorRed : pal.colorGreen
                font.bold: true
            }
            Label {
                objectName: "bulletinsStatus"
                Layout.fillWidth: true
                color: pal.text
                elide: Text.ElideRight
                text: page.state_ === "loading" ? qsTr("Updating...")
                    : page.state_ === "error" ? qsTr("Network request failed") + (page.online ? "" : qsTr(" — no Internet connection"))
                    : qsTr("Last updated: ") + (page.manager ? page.manager.lastUpdated : "")
            }
            Button {
                objectName: "markAllAsReadButton"
                text: qsTr("Mark all as read")
                onClicked: if (page.manager) page.manager.markAllAsRead()
            }
            Button {
                objectName: "refreshButton"
                text: qsTr("Refresh")
                onClicked: if (page.manager) page.manager.refresh()
            }
        }

        Label {
            objectName: "bulletinsCentreText"
            visible: text !== ""
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: pal.text
            text: {
                if (page.state_ === "noVehicle") {
                    var requestState = page.identity ? page.identity.requestState : VehicleInfoManager.UNDEFINED
                    if (requestState === VehicleInfoManager.IN_PROGRESS) {
                        return qsTr("Waiting for vehicle information...")
                    }
                    if (requestState === VehicleInfoManager.FAIL) {
                        return qsTr("Cannot retrieve vehicle information")
                    }
                    return qsTr("Connect to a vehicle to load service bulletins")
                }
                if (page.state_ === "ready" && bulletinList.count === 0) {
                    return qsTr("No service bulletins available")
                }
                return ""
            }
        }

        ListView {
            id: bulletinList
            objectName: "bulletinList"
            visible: page.state_ === "error" || page.state_ === "ready"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: page.manager ? page.manager.bulletins : null

            delegate: Rectangle {
                id: row
                objectName: "bulletinRow"
                width: bulletinList.width
                height: rowLayout.implicitHeight + 12
                color: pal.windowShade
                radius: 4

                // The view's row of this bulletin and its row in the manager's list.
                readonly property var sourceIndex: page.manager ? page.manager.bulletins.mapToSource(page.manager.bulletins.index(index, 0)) : null

                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        page.currentRow = index
                        model.expanded = !model.expanded
                    }
                }

                ColumnLayout {
                    id: rowLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 6
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            text: model.acknowledged ? "\u2713" : "\u26a0"
                            color: model.acknowledged ? pal.colorGreen : pal.colorOrange
                            font.bold: true
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "bulletinTitle"
                                Layout.fillWidth: true
                                text: model.title
                                textFormat: Text.PlainText
                                font.bold: true
                                color: pal.text
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                color: pal.text
                                elide: Text.ElideRight
                                text: qsTr("Issued by ") + model.manufacturerDisplayName + "  "
                                      + qsTr("Model ") + model.vehicleModel
                                      + (model.type === "vehicles" ? qsTr(" — Vehicle ") + page.vehicleUuid : "")
                            }
                        }
                        Label {
                            color: pal.text
                            textFormat: Text.PlainText
                            text: dateHover.containsMouse ? model.updatedAt : model.updatedAtFormatted
                            MouseArea {
                                id: dateHover
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.NoButton
                            }
                        }
                        Label {
                            text: "\u25b8"
                            color: pal.text
                            rotation: model.expanded ? 90 : 0
                        }
                    }

                    // The bulletin's text only: its markup, images and links are not
                    // rendered.
                    Label {
                        objectName: "bulletinBody"
                        visible: model.expanded
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: pal.text
                        text: page.manager ? page.manager.bodyText(model.body) : ""
                    }

                    Button {
                        objectName: "markAsReadButton"
                        visible: model.expanded && !model.acknowledged
                        enabled: page.online && !page.ackInProgress
                        text: enabled ? qsTr("Mark as read") : ""
                        onClicked: {
                            page.currentRow = index
                            page.manager.markAsRead(row.sourceIndex)
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: page.ackInProgress && page.currentRow === index
                            running: visible
                            height: parent.height
                            width: height
                        }
                    }
                }
            }
        }
    }
}

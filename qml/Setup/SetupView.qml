import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The vehicle setup view: the active vehicle's setup pages on the left (its
// summary and its parameters), the chosen page on the right. Without a vehicle
// it says so. A page is made anew for every vehicle that becomes active.
Rectangle {
    id: view
    objectName: "setupViewContent"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool hasVehicle: vehicle !== null && vehicle !== undefined
    readonly property var pages: [
        { name: "summary",    title: qsTr("Summary"),    source: "VehicleSummary.qml" },
        { name: "parameters", title: qsTr("Parameters"), source: "ParameterEditor.qml" }
    ]
    property int currentIndex: 0
    readonly property var currentPage: pageLoader.item

    function showPage(name) {
        for (var i = 0; i < pages.length; i++) {
            if (pages[i].name === name) {
                currentIndex = i
                return true
            }
        }
        return false
    }

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 700

    OrvPalette { id: pal }

    onVehicleChanged: {
        // The pages hold controllers built for one vehicle.
        pageLoader.active = false
        pageLoader.active = Qt.binding(function() { return view.hasVehicle })
    }

    Column {
        objectName: "noVehicleNotice"
        visible: !view.hasVehicle
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 560)
        spacing: 10

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No vehicle connected")
            color: pal.text
            font.pointSize: Qt.application.font.pointSize * 1.6
            font.bold: true
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Vehicle setup works on a connected vehicle. Add and connect a link in Settings, Comm Links; the vehicle's summary and parameters appear here once it is heard.")
            color: pal.text
            opacity: 0.8
        }
    }

    RowLayout {
        visible: view.hasVehicle
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 200
            color: pal.windowShade

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    text: view.hasVehicle ? qsTr("Vehicle %1").arg(view.vehicle.id) : ""
                    color: pal.text
                    opacity: 0.7
                    elide: Text.ElideRight
                }

                Repeater {
                    model: view.pages
                    delegate: ItemDelegate {
                        objectName: "setupPageButton_" + modelData.name
                        Layout.fillWidth: true
                        implicitHeight: 40
                        highlighted: index === view.currentIndex
                        onClicked: view.currentIndex = index
                        background: Rectangle {
                            color: highlighted ? pal.buttonHighlight : (parent.hovered ? pal.hoverColor : "transparent")
                            radius: 3
                        }
                        contentItem: Label {
                            text: modelData.title
                            color: highlighted ? pal.buttonHighlightText : pal.text
                            font.bold: highlighted
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }

                Item { Layout.fillHeight: true }
            }
        }

        Loader {
            id: pageLoader
            objectName: "setupPageLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: view.hasVehicle
            source: view.pages[view.currentIndex].source
        }
    }
}

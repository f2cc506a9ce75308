import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Palette 1.0

import "qrc:/maintoolbar" as BuildToolBar

// Link state: the active vehicle's priority link (red while communication is lost);
// without a vehicle, whether the station listens on open links or has none. A click opens
// the links below the indicator: the vehicle's, the one in use first, each with whether it
// is heard, or the links the station listens on; and the way to the Comm Links settings.
IndicatorLabel {
    id: indicator
    objectName: "linkIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int connectedCount: openLinks.count

    caption: qsTr("Link")
    stale: false
    // Link names can be long ("Default UDP Link (AutoConnect)"): the tool bar keeps
    // room for the other indicators.
    valueMaximumWidth: 140
    value: _vehicle && _vehicle.priorityLinkName ? _vehicle.priorityLinkName
         : connectedCount === 0 ? qsTr("Disconnected")
         : qsTr("Listening")
    valueColor: _vehicle && _vehicle.connectionLost ? pal.colorRed
              : _vehicle ? pal.colorGreen
              : connectedCount > 0 ? pal.text : pal.colorGrey
    toolTip: _vehicle ? (_vehicle.connectionLost ? qsTr("Nothing heard from the vehicle on this link") : "")
           : connectedCount === 0 ? qsTr("No link is open")
           : qsTr("No vehicle heard yet on %1").arg(openLinks.names.join(", "))

    OrvPalette { id: pal }
    OpenLinks { id: openLinks }

    TapHandler { onTapped: details.open() }

    BuildToolBar.IndicatorDetails {
        id: details
        objectName: "linkDetails"
        title: qsTr("Links")

        // The links' states are read each time the list opens.
        property int _shown: 0
        onAboutToShow: _shown++

        // The vehicle's links, the one in use first.
        readonly property var _links: {
            var list = indicator._vehicle ? indicator._vehicle.links : []
            var inUse = indicator._vehicle ? indicator._vehicle.priorityLinkName : ""
            var ordered = []
            for (var i = 0; i < list.length; i++) {
                if (list[i] && list[i].getName() === inUse) {
                    ordered.unshift(list[i])
                } else if (list[i]) {
                    ordered.push(list[i])
                }
            }
            return ordered
        }

        Label {
            objectName: "linkDetailsNoVehicle"
            visible: !indicator._vehicle
            text: indicator.connectedCount === 0 ? qsTr("No link is open")
                                                 : qsTr("No vehicle heard yet on %1").arg(openLinks.names.join(", "))
            color: pal.text
        }
        GridLayout {
            objectName: "linkDetailsList"
            visible: !!indicator._vehicle
            columns: 2
            columnSpacing: 16
            rowSpacing: 4
            Repeater {
                model: details._links.length * 2
                delegate: Label {
                    readonly property var link: details._links[Math.floor(index / 2)]
                    readonly property bool isName: index % 2 === 0
                    readonly property bool inUse: !!indicator._vehicle && !!link && link.getName() === indicator._vehicle.priorityLinkName
                    readonly property bool heard: details._shown >= 0 && !!indicator._vehicle && !!link
                                                  && link.link_active(indicator._vehicle.id)
                    objectName: link ? (isName ? "linkName_" : "linkState_") + link.getName() : ""
                    text: !link ? "" : isName ? link.getName()
                        : inUse ? (indicator._vehicle.connectionLost ? qsTr("In use, nothing heard") : qsTr("In use"))
                        : heard ? qsTr("Heard") : qsTr("Nothing heard")
                    color: isName ? pal.text
                         : inUse && indicator._vehicle.connectionLost ? pal.colorRed
                         : inUse || heard ? pal.colorGreen : pal.colorGrey
                    font.bold: isName && inUse
                }
            }
        }
        Button {
            objectName: "linkDetailsCommLinks"
            text: qsTr("Comm Links")
            onClicked: {
                details.close()
                if (indicator.Window.window && indicator.Window.window.showSettingsPage) {
                    indicator.Window.window.showSettingsPage("qrc:/qml/LinkSettings.qml")
                }
            }
        }
    }
}

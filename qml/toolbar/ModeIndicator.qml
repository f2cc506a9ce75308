import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's flight mode. A click opens the list of the modes the vehicle
// can be switched to; choosing one asks the vehicle for it, and the indicator shows
// the mode once the vehicle reports it. An observing station (another station is
// in control) can't change the mode.
IndicatorLabel {
    id: control
    objectName: "modeIndicator"

    readonly property bool isPilot: Orvane.isPilot !== false
    readonly property bool canChange: _vehicle !== null && _vehicle !== undefined && _vehicle.flightModeSetAvailable && isPilot

    caption: qsTr("Flight Mode")
    value: _vehicle && _vehicle.flightMode ? _vehicle.flightMode : "--"
    // A mode of a shorter name than one shown before leaves the room as it was.
    keepsWidestValue: true
    valueColor: _vehicle ? pal.text : pal.colorGrey
    toolTip: _vehicle && !isPilot ? qsTr("Another station controls the vehicle") : ""

    function openMenu() {
        if (canChange) {
            modeMenu.popup(control, 0, control.height + 4)
        }
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openMenu() }

    Menu {
        id: modeMenu
        objectName: "modeMenu"
    }

    Instantiator {
        model: control._vehicle ? control._vehicle.flightModes : []
        delegate: MenuItem {
            objectName: "mode_" + modelData
            text: modelData
            checkable: true
            checked: control._vehicle !== null && control._vehicle !== undefined && modelData === control._vehicle.flightMode
            onTriggered: control._vehicle.flightMode = modelData
        }
        onObjectAdded: modeMenu.insertItem(index, object)
        onObjectRemoved: modeMenu.removeItem(object)
    }
}

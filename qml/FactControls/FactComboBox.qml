import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0
import "."

// Choice among a fact's enumeration texts; the choice is written at once. A page that
// offers only some of the choices names the values to keep (`keptValues`) and the panel
// controller that serves the fact (`controller`): the others are filtered out of the
// fact's choices. Every choice the operator makes is logged.
ComboBox {
    id: control

    property var fact: null
    property var controller: null
    property var keptValues: null

    readonly property bool filtered: fact !== null && controller !== null && keptValues !== null
    property var _strings: []
    property var _values: []

    function _refresh() {
        // From the properties themselves: the binding of `filtered` may not have followed yet.
        if (fact !== null && controller !== null && keptValues !== null) {
            controller.applyFilter(fact, keptValues)
            _strings = fact.enumStringsFiltered
            _values = fact.enumValuesFiltered
        } else {
            _strings = fact ? fact.enumStrings : []
            _values = fact ? fact.enumValues : []
        }
    }

    function _indexOfValue(value) {
        for (var i = 0; i < _values.length; i++) {
            if (_values[i] == value) {
                return i
            }
        }
        return -1
    }

    onFactChanged: _refresh()
    onControllerChanged: _refresh()
    onKeptValuesChanged: _refresh()
    Component.onCompleted: _refresh()

    Connections {
        target: control.fact
        function onEnumsChanged() { control._refresh() }
    }

    model: _strings
    currentIndex: !fact ? -1 : filtered ? _indexOfValue(fact.rawValue) : fact.enumIndex
    enabled: fact !== null && !fact.readOnly
    implicitWidth: Math.max(160, _widestText + leftPadding + rightPadding + (indicator ? indicator.width : 0) + 8)

    // Wide enough for the longest choice, so no choice is cut.
    readonly property real _widestText: {
        var widest = 0
        for (var i = 0; i < _strings.length; i++) {
            widest = Math.max(widest, metrics.advanceWidth(_strings[i]))
        }
        return widest
    }

    FontMetrics { id: metrics; font: control.font }

    onActivated: {
        if (!fact) {
            return
        }
        var before = fact.enumStringValue
        if (filtered) {
            fact.rawValue = _values[index]
        } else {
            fact.enumIndex = index
        }
        console.warn(QmlLogger.category, "Option " + fact.name + " changed from " + before + " to " + _strings[index])
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// A tool-bar indicator: a small caption over its value, the value coloured by state.
// While communication with the active vehicle is lost the value is the last one
// heard: it is shown greyed and slanted, and says so in its tool tip.
ColumnLayout {
    id: control

    property string caption: ""
    property string value:   ""
    property color  valueColor: pal.text
    property string toolTip: ""
    /// The value is cut with an ellipsis beyond this width (none when negative); its
    /// tool tip then shows it whole.
    property real   valueMaximumWidth: -1
    /// The texts the value takes by turns (the states it tells): the value keeps the room
    /// of the widest of them, so that nothing beside the indicator moves as it changes.
    property var    valueTexts: []
    /// The value keeps the room of the widest it has shown for the active vehicle (a value
    /// whose texts are not known beforehand, such as the vehicle's own mode names).
    property bool   keepsWidestValue: false
    /// The value is the vehicle's last known one; indicators of the link itself clear this.
    property bool   stale: _vehicle !== null && _vehicle !== undefined && _vehicle.connectionLost
    /// The colour the value is drawn in.
    readonly property color shownValueColor: stale ? pal.colorGrey : valueColor

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property string _shownToolTip: stale ? qsTr("Last value before communication was lost")
                                          : toolTip !== "" ? toolTip
                                          : valueLabel.truncated ? value : ""

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: control.caption
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    // The value's font, upright: a slanted (stale) value takes the room of an upright one.
    FontMetrics {
        id: valueMetrics
        font.family: valueLabel.font.family
        font.pointSize: valueLabel.font.pointSize
        font.bold: true
        // Another font size: what was shown is measured anew.
        onFontChanged: {
            control._widestShown = 0
            control._noteShown()
        }
    }
    readonly property real _reservedValueWidth: {
        var widest = keepsWidestValue ? _widestShown : 0
        for (var i = 0; i < valueTexts.length; i++) {
            widest = Math.max(widest, valueMetrics.advanceWidth(String(valueTexts[i])))
        }
        return Math.ceil(widest)
    }
    // The widest value shown for the active vehicle, upright.
    property real _widestShown: 0
    function _noteShown() {
        if (keepsWidestValue) {
            _widestShown = Math.max(_widestShown, valueMetrics.advanceWidth(value))
        }
    }
    onValueChanged: _noteShown()
    on_VehicleChanged: {
        _widestShown = 0
        _noteShown()
    }
    Component.onCompleted: _noteShown()

    Label {
        id: valueLabel
        objectName: "indicatorValue"
        Layout.minimumWidth: Math.min(Math.max(implicitWidth, control._reservedValueWidth), Layout.maximumWidth)
        Layout.preferredWidth: Layout.minimumWidth
        Layout.maximumWidth: control.valueMaximumWidth >= 0 ? control.valueMaximumWidth : Number.POSITIVE_INFINITY
        elide: Text.ElideRight
        text: control.value
        color: control.shownValueColor
        font.bold: true
        font.italic: control.stale
    }

    ToolTip.visible: _shownToolTip !== "" && hover.hovered
    ToolTip.text: _shownToolTip
    HoverHandler { id: hover }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A tool-bar indicator: a small caption over its value, the value coloured by state.
ColumnLayout {
    id: control

    property string caption: ""
    property string value:   ""
    property color  valueColor: pal.text
    property string toolTip: ""

    spacing: 0
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    Label {
        text: control.caption
        color: pal.text
        opacity: 0.65
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
    Label {
        objectName: "indicatorValue"
        text: control.value
        color: control.valueColor
        font.bold: true
    }

    ToolTip.visible: toolTip !== "" && hover.hovered
    ToolTip.text: toolTip
    HoverHandler { id: hover }
}

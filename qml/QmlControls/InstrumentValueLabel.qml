import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The label of a value-grid cell: the cell's icon (range icon or fixed icon) or its text.
Item {
    id: control

    property var instrumentValueData
    property real fontPointSize: Qt.application.font.pointSize
    property color textColor: _palette.text

    readonly property bool _rangeIcon: !!instrumentValueData && instrumentValueData.rangeType === InstrumentValueData.IconSelectRange
    readonly property string _iconName: instrumentValueData ? (_rangeIcon ? instrumentValueData.currentIcon : instrumentValueData.icon) : ""
    readonly property bool _showIcon: _rangeIcon || (!!instrumentValueData && instrumentValueData.icon !== "")
    readonly property color _color: !!instrumentValueData && instrumentValueData.isValidColor(instrumentValueData.currentColor)
                                    ? instrumentValueData.currentColor : textColor

    implicitWidth: _showIcon ? _icon.width : _text.implicitWidth
    implicitHeight: _showIcon ? _icon.height : _text.implicitHeight

    OrvPalette { id: _palette }

    Image {
        id: _icon
        visible: control._showIcon && control._iconName !== ""
        width: _text.font.pixelSize > 0 ? _text.font.pixelSize * 1.4 : _metrics.height * 1.4
        height: width
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        opacity: control.instrumentValueData ? control.instrumentValueData.currentOpacity : 1
        source: control._iconName !== "" ? "qrc:/InstrumentValueIcons/" + control._iconName : ""
    }

    Text {
        id: _text
        visible: !control._showIcon
        text: control.instrumentValueData ? control.instrumentValueData.text : ""
        color: control._color
        opacity: control.instrumentValueData ? control.instrumentValueData.currentOpacity : 1
        font.pointSize: control.fontPointSize
    }

    FontMetrics { id: _metrics; font: _text.font }
}

pragma Singleton
import QtQuick 2.15

import Orvane.Palette 1.0

// Colours and metrics of the shell's own items. The colours are the palette's, so
// the shell follows the colour scheme like every page.
QtObject {
    property OrvPalette _pal: OrvPalette { }

    readonly property color windowColor: _pal.window
    readonly property color toolbarColor: _pal.toolbarBackground
    readonly property color panelColor: _pal.windowShade
    readonly property color textColor: _pal.text
    readonly property color dimTextColor: _pal.colorGrey
    readonly property color highlightColor: _pal.buttonHighlight
    readonly property color highlightTextColor: _pal.buttonHighlightText
    readonly property color hoverColor: _pal.hoverColor
    readonly property color warningColor: _pal.colorOrange
    readonly property color errorColor: _pal.colorRed
    readonly property color normalColor: _pal.colorGreen
    readonly property real margin: 8
    readonly property real toolbarHeight: 48
}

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
    // Tall enough for a tool-bar indicator of three lines (its caption, in the captions'
    // smaller size, over two lines of values) at the application's font: 48 pixels at the
    // smaller sizes, more at the larger ones.
    readonly property real toolbarHeight: Math.max(48, Math.ceil(_captionMetrics.height) + 2 * Math.ceil(_textMetrics.height) + 4)

    property FontMetrics _textMetrics: FontMetrics { font: Qt.application.font }
    property FontMetrics _captionMetrics: FontMetrics {
        font.family: Qt.application.font.family
        // The indicators' captions: three quarters of the font, 7 pt at the least.
        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
    }
}

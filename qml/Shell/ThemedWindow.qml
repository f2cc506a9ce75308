import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A window whose controls, pop-ups and dialogs draw in the palette's colours of the
// current colour scheme: the standard controls read these roles, and every item and
// pop-up of the window inherits them.
ApplicationWindow {
    id: themedWindow

    readonly property bool _light: themePalette.globalTheme === OrvPalette.Light

    // The window colour without its transparency, which lets the map show through the
    // fly view's panels: a window, and the pop-ups, menus, combo lists and dialogs that
    // draw their background in the palette's window role, hide what lies beneath.
    readonly property color _windowColor: themePalette.changeAlpha(themePalette.window, 1.0)

    OrvPalette { id: themePalette }

    color: _windowColor
    background: Rectangle { color: themedWindow._windowColor }

    palette.window:          _windowColor
    palette.windowText:      themePalette.text
    palette.base:            themePalette.windowShade
    palette.alternateBase:   themePalette.windowShadeDark
    palette.text:            themePalette.text
    // Plain buttons and combo boxes stand out from the window and from its shaded
    // panels: in the light scheme the button colour is the window's own white.
    palette.button:          _light ? themePalette.windowShadeDark : themePalette.button
    palette.buttonText:      themePalette.buttonText
    // Checked and highlighted (default) buttons.
    palette.dark:            themePalette.primaryButton
    palette.brightText:      themePalette.primaryButtonText
    palette.mid:             themePalette.colorGrey
    palette.midlight:        themePalette.windowShadeDark
    palette.light:           themePalette.windowShade
    palette.shadow:          "#000000"
    palette.highlight:       themePalette.colorBlue
    palette.highlightedText: themePalette.text
    palette.toolTipBase:     themePalette.windowShade
    palette.toolTipText:     themePalette.text
    palette.link:            themePalette.colorLightBlue
    palette.linkVisited:     themePalette.colorLightBlue
}

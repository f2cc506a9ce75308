import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A window whose controls, pop-ups and dialogs draw in the palette's colours of the
// current colour scheme: the standard controls read these roles, and every item and
// pop-up of the window inherits them.
ApplicationWindow {
    id: themedWindow

    readonly property bool _light: themePalette.globalTheme === OrvPalette.Light

    OrvPalette { id: themePalette }

    color: themePalette.window
    background: Rectangle { color: themePalette.window }

    palette.window:          themePalette.window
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

import QtQuick 2.15

import Orvane.Palette 1.0

// The background of a pop-up or dialog: the window colour without its transparency.
// The window colour lets the map show through the fly view's panels; a pop-up hides
// whatever lies beneath it.
Rectangle {
    color: _pal.changeAlpha(_pal.window, 1.0)

    property OrvPalette _pal: OrvPalette { }
}

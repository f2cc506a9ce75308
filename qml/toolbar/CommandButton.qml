import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A button of the vehicle panels (arm, take off, the emergency actions). The window's
// palette gives the standard controls one colour for every state, so a disabled
// button would look like an enabled one: this one takes its text colour from the
// palette's disabled colours while it is disabled, and is dimmed as well.
Button {
    id: control

    /// How much a disabled button is dimmed.
    readonly property real disabledOpacity: 0.5

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    palette.buttonText: pal.buttonText
    opacity: enabled ? 1 : disabledOpacity
}

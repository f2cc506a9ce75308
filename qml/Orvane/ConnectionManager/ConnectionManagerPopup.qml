import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// The connection wizard in a modal pop-up; only Escape closes it, so an operator does
// not lose a pairing under way by a stray click.
Popup {
    id: popup
    objectName: "connectionManagerPopup"

    readonly property real _fontHeight: fontMetrics.height
    readonly property alias wizard: wizard

    modal: true
    focus: true
    // Above the views' own overlay texts.
    z: 100
    closePolicy: Popup.CloseOnEscape
    height: _fontHeight * 26
    width: height * 4 / 3
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: _fontHeight / 2

    FontMetrics { id: fontMetrics }
    OrvPalette { id: pal }

    background: Rectangle {
        color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 1)
        border.color: pal.text
        radius: popup._fontHeight / 3
    }

    onOpened: {
        wizard.open()
        // Escape reaches the pop-up whatever opened it.
        wizard.forceActiveFocus()
    }
    onClosed: wizard.close()

    ConnectionManagerWizard {
        id: wizard
        anchors.fill: parent
        onFinished: popup.close()
    }
}

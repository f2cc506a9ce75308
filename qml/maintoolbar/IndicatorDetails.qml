import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The details pop-up of a tool-bar indicator: opened below the indicator that holds it,
// centred on it and kept inside the window, so it never lands on the tool bar's other
// entries or at a corner of the window. It closes with Escape or a press outside.
Popup {
    id: details

    /// The indicator the pop-up belongs to (its parent item).
    readonly property Item indicator: parent
    /// The pop-up's heading.
    property string title: ""
    default property alias content: body.data

    // Centred under the indicator; the margins keep it inside the window.
    x: indicator ? Math.round((indicator.width - width) / 2) : 0
    y: indicator ? indicator.height + 6 : 0
    margins: 8
    padding: 12
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    OrvPalette { id: pal }

    background: PopupBackground {
        border.color: pal.text
        border.width: 1
        radius: 4
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            objectName: "indicatorDetailsTitle"
            text: details.title
            color: pal.text
            font.bold: true
        }
        ColumnLayout {
            id: body
            spacing: 4
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Title of a block of a settings page.
Label {
    font.bold: true
    font.pointSize: Qt.application.font.pointSize * 1.15
    color: pal.text
    Layout.topMargin: 8

    OrvPalette { id: pal }
}

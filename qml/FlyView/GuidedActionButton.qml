import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A button of the guided-action tool strips: hands its function key to the bar.
Button {
    property int functionKey: -1
    // A view strip's button drops the current setup before it starts its own.
    property bool viewStrip: false

    signal triggered(int functionKey, bool viewStrip)

    implicitWidth: Math.max(116, implicitContentWidth + leftPadding + rightPadding)
    Layout.fillWidth: true
    // A button that can't be used now looks so.
    opacity: enabled ? 1 : 0.45
    onClicked: triggered(functionKey, viewStrip)
}

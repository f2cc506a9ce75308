pragma Singleton
import QtQuick 2.15

// Colours and metrics of the shell's own items.
QtObject {
    readonly property color windowColor: "#0b1420"
    readonly property color toolbarColor: "#0b1420"
    readonly property color panelColor: "#222a35"
    readonly property color textColor: "#ffffff"
    readonly property color dimTextColor: "#8b90a0"
    readonly property color highlightColor: "#1c7ed6"
    readonly property color warningColor: "#f6921e"
    readonly property color errorColor: "#e03131"
    readonly property color normalColor: "#0ca678"
    readonly property real margin: 8
    readonly property real toolbarHeight: 48
}

import QtQuick 2.15
import QtQuick.Layouts 1.15

import Orvane.Templates 1.0 as T

// Value-page grid: each cell shows its label above its value.
T.VerticalFactValueGrid {
    id: _root

    property bool settingsUnlocked: false
    readonly property var _fontSizes: [1.0, 0.8, 1.2, 1.6]
    readonly property real _pointSize: Qt.application.font.pointSize * _fontSizes[Math.max(0, Math.min(3, fontSize))]

    implicitWidth: _content.implicitWidth
    implicitHeight: _content.implicitHeight

    signal cellClicked(var instrumentValueData)

    ColumnLayout {
        id: _content

        GridLayout {
            id: _grid
            rowSpacing: 2
            columnSpacing: 6
            columns: Math.max(1, _root.columnCount)

            Repeater {
                model: _root.rows
                delegate: Repeater {
                    readonly property int _row: index
                    model: object
                    delegate: InstrumentValueLabel {
                        Layout.row: _row * 2
                        Layout.column: index
                        instrumentValueData: object
                        fontPointSize: _root._pointSize
                        MouseArea { anchors.fill: parent; enabled: _root.settingsUnlocked; onClicked: _root.cellClicked(object) }
                    }
                }
            }
            Repeater {
                model: _root.rows
                delegate: Repeater {
                    readonly property int _row: index
                    model: object
                    delegate: InstrumentValueValue {
                        Layout.row: _row * 2 + 1
                        Layout.column: index
                        instrumentValueData: object
                        fontPointSize: _root._pointSize
                        MouseArea { anchors.fill: parent; enabled: _root.settingsUnlocked; onClicked: _root.cellClicked(object) }
                    }
                }
            }
        }

        RowLayout {
            visible: _root.settingsUnlocked
            ValueGridEditButtons { grid: _root; forRows: true }
            ValueGridEditButtons { grid: _root; forRows: false }
        }
    }
}

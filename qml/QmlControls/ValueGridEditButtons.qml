import QtQuick 2.15
import QtQuick.Controls 2.15

// "+" and "-" buttons that add and remove rows or columns of an unlocked value grid.
Row {
    id: control

    property var grid
    property bool forRows: true

    spacing: 2

    Button {
        text: "+"
        enabled: !!control.grid
        onClicked: control.forRows ? control.grid.appendRow() : control.grid.appendColumn()
    }
    Button {
        text: "-"
        enabled: !!control.grid && (control.forRows ? control.grid.rows.count > 1 : control.grid.columnCount > 1)
        onClicked: control.forRows ? control.grid.deleteLastRow() : control.grid.deleteLastColumn()
    }
}

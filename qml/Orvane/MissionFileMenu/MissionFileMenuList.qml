import QtQuick 2.15
import QtQuick.Controls 2.15

// The filtered missions, one row each; in edit mode a click selects or deselects a row.
ListView {
    id: root
    objectName: "missionFileMenuList"

    property var menu: null
    // The selected entries, in the order they were selected.
    property var selection: []
    readonly property bool _editMode: menu ? menu.editMode : false

    clip: true
    spacing: 0
    model: menu ? menu.filterModel : null

    function toggle(entry) {
        if (!entry) {
            return
        }
        var list = selection.slice()
        var at = list.indexOf(entry)
        if (at >= 0) {
            list.splice(at, 1)
            entry.isSelected = false
        } else {
            list.push(entry)
            entry.isSelected = true
        }
        selection = list
    }

    function selectAll(on) {
        clearSelection()
        if (!on || !model) {
            return
        }
        var list = []
        for (var i = 0; i < count; i++) {
            var entry = model.get(i)
            if (entry) {
                entry.isSelected = true
                list.push(entry)
            }
        }
        selection = list
    }

    function clearSelection() {
        for (var i = 0; i < selection.length; i++) {
            if (selection[i]) {
                selection[i].isSelected = false
            }
        }
        selection = []
    }

    delegate: MissionFileMenuItem {
        width: root.width
        entry: object
        editMode: root._editMode
        onClicked: if (root._editMode) root.toggle(entry)
        onLoadRequested: if (root.menu) root.menu.askLoad(entry)
    }

    ScrollBar.vertical: ScrollBar { }
}

import QtQuick 2.15

import Orvane 1.0

// The link manager's configurations whose link is open: their number and names,
// kept current as links open and close.
Item {
    id: openLinks

    readonly property var _model: Orvane.linkManager ? Orvane.linkManager.linkConfigurations : null
    property int count: 0
    property var names: []

    visible: false
    width: 0
    height: 0

    function _recount() {
        var list = []
        for (var i = 0; i < watchers.count; i++) {
            var w = watchers.itemAt(i)
            if (w && w.connected) {
                list.push(w.name)
            }
        }
        names = list
        count = list.length
    }

    Repeater {
        id: watchers
        model: openLinks._model
        onItemRemoved: openLinks._recount()
        delegate: Item {
            readonly property bool connected: object && object.link !== null && object.link !== undefined
            readonly property string name: object ? object.name : ""
            onConnectedChanged: openLinks._recount()
            onNameChanged: openLinks._recount()
            Component.onCompleted: openLinks._recount()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The operator's own checklist: one group titled with the list's title, one manual
// check per item (its title as the label, its description under it). Hidden while the
// list is empty. The group's state is the vehicle's custom checklist state, where the
// vehicle has one.
ColumnLayout {
    id: control
    objectName: "customPreflightCheckList"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var checklist: vehicle ? vehicle.customPreflightCheckList : null
    readonly property var items: checklist ? checklist.preflightCheckList : []
    readonly property bool passed: _checkedCount === items.length && items.length > 0
    property int _checkedCount: 0

    // Vehicle.CheckList: CheckListNotSetup 0, CheckListPassed 1, CheckListFailed 2
    function _storeState() {
        if (vehicle && vehicle.customCheckListState !== undefined) {
            vehicle.customCheckListState = passed ? 1 : 2
        }
    }
    function _countChecked() {
        var count = 0
        for (var i = 0; i < checks.count; i++) {
            var check = checks.itemAt(i)
            if (check && check.checked) {
                count++
            }
        }
        _checkedCount = count
    }
    function resetChecks() {
        for (var i = 0; i < checks.count; i++) {
            checks.itemAt(i).checked = false
        }
    }

    visible: items.length > 0
    spacing: 4

    onPassedChanged: _storeState()
    onVisibleChanged: {
        if (!visible) {
            _storeState()
        } else if (vehicle && vehicle.customCheckListState !== undefined) {
            if (vehicle.customCheckListState === 1) {
                for (var i = 0; i < checks.count; i++) {
                    checks.itemAt(i).checked = true
                }
            } else if (passed) {
                resetChecks()
            }
        }
    }

    OrvPalette { id: pal }

    Label {
        objectName: "customChecklistTitle"
        text: control.checklist ? control.checklist.title : ""
        color: pal.text
        font.bold: true
    }

    Repeater {
        id: checks
        model: control.items

        CheckBox {
            id: check
            objectName: "customCheck" + index
            Layout.fillWidth: true
            text: modelData.title
            ToolTip.text: modelData.description
            ToolTip.visible: hovered && modelData.description !== ""
            onCheckedChanged: control._countChecked()

            // The description under the item's title, within the list's width.
            contentItem: Column {
                leftPadding: check.indicator.width + check.spacing
                spacing: 2
                Label {
                    width: parent.width - parent.leftPadding
                    text: check.text
                    color: pal.text
                    wrapMode: Text.WordWrap
                }
                Label {
                    objectName: "customCheckDescription"
                    width: parent.width - parent.leftPadding
                    visible: text !== ""
                    text: modelData.description
                    color: pal.text
                    opacity: 0.7
                    wrapMode: Text.WordWrap
                }
            }
        }
        onItemAdded: control._countChecked()
        onItemRemoved: control._countChecked()
    }
}

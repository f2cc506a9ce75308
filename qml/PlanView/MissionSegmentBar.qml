import QtQml 2.15
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// The mission's start, its items and its end, from the mission controller's segment
// model: choosing a part selects its item; the items between start and end are listed by
// name with steps back and forth; the end offers a final loiter or a landing.
ColumnLayout {
    id: bar

    property var missionController: null
    // The landing patterns the plan's vehicle flies, by name.
    property var landingPatternNames: []
    // Where a landing pattern is put first.
    property var mapCenter: QtPositioning.coordinate()

    readonly property var segments: missionController ? missionController.missionSegmentModel : null
    readonly property int part: partBar.currentIndex

    // Without an end item of its own the mission ends as Mission Start says: the end
    // action added after the last item, for the vehicles that are given one.
    readonly property var _startItem: missionController ? missionController.settingsItem : null
    readonly property var _managerVehicle: _startItem && _startItem.masterController ? _startItem.masterController.managerVehicle : null
    readonly property bool _endActionApplies: !_managerVehicle || _managerVehicle.multiRotor || _managerVehicle.boat
    readonly property string _endActionText: {
        var action = _startItem ? _startItem.missionEndAction : null
        // Hold adds no item.
        if (!action || !_endActionApplies || action.rawValue == 0) {
            return qsTr("No end action")
        }
        return qsTr("End action: %1").arg(action.enumStringValue)
    }

    readonly property var _currentItem: missionController ? missionController.currentPlanViewItem : null
    readonly property string _currentItemName: !_currentItem ? ""
                                               : _currentItem.isMissionSettingsItem ? _currentItem.commandDescription
                                               : _currentItem.commandName

    spacing: 2

    OrvPalette { id: pal }

    function _select(segment) {
        if (segments) {
            segments.adjustMissionIndexBasedOnEditingLayer(segment)
        }
    }

    function _landType(name) {
        switch (name) {
        case "Fixed Wing Landing":
        case "VTOL Landing":
            return MissionSegmentModel.OrbitLand
        case "Straight Landing":
            return MissionSegmentModel.VtolStraightLand
        case "FW Target Landing":
            return MissionSegmentModel.FixedWingTargetLand
        }
        return MissionSegmentModel.None
    }

    // The list's choice follows the selected item, however it was selected.
    function _showCurrent() {
        itemChoice.currentIndex = segments ? segments.getCurrentVisualItemsIndex() : -1
    }

    Connections {
        target: bar.missionController
        function onCurrentPlanViewSeqNumChanged() { bar._showCurrent() }
    }
    Connections {
        target: bar.segments
        function onVisualItemNamesChanged() { bar._showCurrent() }
    }

    TabBar {
        id: partBar
        objectName: "planSegmentBar"
        Layout.fillWidth: true
        TabButton { objectName: "planSegmentStart"; text: qsTr("Start"); onClicked: bar._select(MissionSegmentModel.Settings) }
        TabButton { objectName: "planSegmentMission"; text: qsTr("Items"); onClicked: bar._select(MissionSegmentModel.Mission) }
        TabButton { objectName: "planSegmentEnd"; text: qsTr("End"); onClicked: bar._select(MissionSegmentModel.End) }
    }

    RowLayout {
        objectName: "planSegmentItemsRow"
        visible: bar.part === 1
        Layout.fillWidth: true
        Button {
            objectName: "planSegmentPrevious"
            text: "<"
            enabled: itemChoice.count > 0
            onClicked: bar.segments.choosePreviousMissionItem()
        }
        ComboBox {
            id: itemChoice
            objectName: "planSegmentItems"
            Layout.fillWidth: true
            model: bar.segments ? bar.segments.visualItemNames : []
            // The start's items are not among the listed ones: the selected one is named.
            displayText: currentIndex >= 0 ? currentText : bar._currentItemName
            onActivated: bar.segments.visualMissionItemSelected(index)
            Component.onCompleted: bar._showCurrent()
        }
        Button {
            objectName: "planSegmentNext"
            text: ">"
            enabled: itemChoice.count > 0
            onClicked: bar.segments.chooseNextMissionItem()
        }
    }

    ColumnLayout {
        objectName: "planSegmentEndRow"
        visible: bar.part === 2
        Layout.fillWidth: true
        spacing: 2
        Label {
            objectName: "planSegmentEndItem"
            Layout.fillWidth: true
            color: pal.text
            elide: Text.ElideRight
            text: bar.segments && bar.segments.endMissionItem ? bar.segments.endMissionItem.commandName : bar._endActionText
        }
        Flow {
            Layout.fillWidth: true
            spacing: 4
            Button {
                objectName: "planEndLoiter"
                text: qsTr("Loiter")
                onClicked: bar.segments.insertLoiterEndAction()
            }
            Repeater {
                model: bar.landingPatternNames
                Button {
                    objectName: "planEndLand_" + modelData.replace(/ /g, "")
                    text: modelData
                    onClicked: bar.segments.insertLandPatternEndAction(bar._landType(modelData), bar.mapCenter)
                }
            }
            Button {
                objectName: "planEndReturn"
                text: qsTr("Return")
                onClicked: bar.segments.insertLandPatternEndAction(MissionSegmentModel.None, bar.mapCenter)
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Editor of one mission command (a waypoint, a loiter, a land, a delay, a user action)
// and of the mission's takeoff: the command itself, the parameters its metadata shows,
// its altitude and how that altitude is measured, and for the takeoff where the
// vehicle is launched. The plan view shows it for simple and takeoff items, given as
// missionItem.
Rectangle {
    id: editor

    property var missionItem: null
    property real availableWidth: 380

    readonly property var _plan:        missionItem ? missionItem.masterController : null
    readonly property var _vehicle:     _plan ? _plan.controllerVehicle : null
    readonly property var _commandTree: Orvane.missionCommandTree
    readonly property bool _takeoff:    missionItem ? missionItem.isTakeoffItem : false
    readonly property bool _rawEdit:    missionItem ? missionItem.rawEdit : false
    // The user command that runs one of the vehicle's own actions (the code in param1).
    readonly property bool _customActionCommand: missionItem ? missionItem.command === 31000 : false
    readonly property var  _customActions: missionItem ? missionItem.vavActionModel : []
    // The plan-view setting that lets actions be chosen by name at all.
    readonly property var  _customActionSetting: Orvane.settingsManager ? Orvane.settingsManager.planViewSettings.vavCustomAction : null
    readonly property bool _customActionsEnabled: _customActionSetting ? _customActionSetting.rawValue === true : false
    // With a list to choose from, the action is chosen by name, not typed as a code.
    readonly property bool _customActionByName: _customActionCommand && !_rawEdit && _customActionsEnabled && _customActions.length > 0
    // The terrain frame (4) is never offered: it comes with downloaded items and plans.
    readonly property bool _altitudeModeOffered: missionItem ? missionItem.altitudeMode !== 4 && missionItem.altitudeMode !== 0 : false
    // Fixed-wing and VTOL vehicles take off away from where they are launched.
    readonly property bool _launchMayBeTakeoff: !_vehicle || (!_vehicle.fixedWing && !_vehicle.vtol)

    implicitWidth: availableWidth
    implicitHeight: column.height + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    function _coordinateText(value) {
        return isNaN(value) ? "" : value.toFixed(7)
    }

    function _showLaunchInFields() {
        launchLatitudeField.text = Qt.binding(function() {
            return editor._takeoff && editor.missionItem.launchCoordinate.isValid ? editor._coordinateText(editor.missionItem.launchCoordinate.latitude) : ""
        })
        launchLongitudeField.text = Qt.binding(function() {
            return editor._takeoff && editor.missionItem.launchCoordinate.isValid ? editor._coordinateText(editor.missionItem.launchCoordinate.longitude) : ""
        })
    }

    // The launch point moved to a typed latitude and longitude, keeping its altitude. A
    // takeoff from the launch point moves with it; a takeoff away from it keeps its
    // distance as the vehicle needs. While one field is still empty the other waits; a
    // value off the globe is not taken.
    function _setLaunchFromFields() {
        if (launchLatitudeField.text === "" || launchLongitudeField.text === "") {
            return
        }
        var latitude = Number(launchLatitudeField.text)
        var longitude = Number(launchLongitudeField.text)
        if (!isNaN(latitude) && !isNaN(longitude) && latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180) {
            var launch = missionItem.launchCoordinate
            var point = QtPositioning.coordinate(latitude, longitude, launch.isValid ? launch.altitude : NaN)
            if (missionItem.launchTakeoffAtSameLocation) {
                missionItem.coordinate = point
            } else {
                missionItem.launchCoordinate = point
            }
        }
        _showLaunchInFields()
    }

    // The value a parameter that may stay unchanged gets when the operator gives it one.
    function _givenValue(fact) {
        var value = Number(fact.defaultValue)
        return fact.defaultValueAvailable && !isNaN(value) ? value : 0
    }

    Component.onCompleted: _showLaunchInFields()

    component FieldLabel: Label {
        color: pal.text
        Layout.preferredWidth: 140
        wrapMode: Text.WordWrap
    }

    component SettingCheck: CheckBox {
        id: check
        contentItem: Label {
            leftPadding: check.indicator.width + check.spacing
            text: check.text
            color: pal.text
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }
    }

    component CoordinateField: TextField {
        id: coordinateField
        Layout.fillWidth: true
        selectByMouse: true
        color: pal.textFieldText
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 32
            color: pal.textField
            border.width: 1
            border.color: coordinateField.activeFocus ? pal.buttonHighlight : pal.textFieldBorder
            radius: 3
        }
        onEditingFinished: editor._setLaunchFromFields()
        Keys.onEscapePressed: editor._showLaunchInFields()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6
        enabled: editor.missionItem !== null

        // ---- the command
        Button {
            id: commandButton
            objectName: "commandButton"
            visible: !editor._takeoff && !(editor.missionItem && editor.missionItem.homePosition)
            text: editor.missionItem ? editor.missionItem.commandName : ""
            Layout.fillWidth: true
            onClicked: commandPicker.open()
        }

        Label {
            objectName: "commandNameLabel"
            visible: !commandButton.visible
            text: editor.missionItem ? editor.missionItem.commandName : ""
            font.bold: true
            color: pal.text
        }

        Label {
            objectName: "commandDescription"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.text
            font.italic: true
            text: editor.missionItem ? editor.missionItem.commandDescription : ""
            visible: text !== ""
        }

        // ---- what keeps the item from being saved or flown, and the map prompt
        Label {
            id: mapClickPrompt
            objectName: "mapClickPrompt"
            visible: editor.missionItem ? editor.missionItem.wizardMode : false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: editor.missionItem ? editor.missionItem.displayTextPromptMapClick : ""
        }

        Label {
            objectName: "readinessText"
            visible: text !== "" && !mapClickPrompt.visible
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: {
                if (!editor.missionItem) {
                    return ""
                }
                return editor.missionItem.readyForSaveText !== "" ? editor.missionItem.readyForSaveText : editor.missionItem.readyForUploadText
            }
        }

        // ---- the vehicle's own action of the user command
        RowLayout {
            visible: editor._customActionCommand && !editor._rawEdit
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Action") }
            ComboBox {
                id: customActionCombo
                objectName: "customActionCombo"
                Layout.fillWidth: true
                model: editor._customActions
                enabled: editor._customActionByName
                currentIndex: editor.missionItem && editor.missionItem.vavCustomAction < editor._customActions.length ? editor.missionItem.vavCustomAction : -1
                // A code of no action in the list is shown as the code it is.
                displayText: currentIndex >= 0 ? currentText
                                               : (actionCodeFact.fact ? qsTr("Action code %1").arg(actionCodeFact.fact.valueString) : "")
                onActivated: editor.missionItem.vavCustomAction = index
            }
        }

        // The parameter that holds the action's code.
        QtObject {
            id: actionCodeFact
            readonly property var fact: {
                if (!editor._customActionCommand || !editor.missionItem) {
                    return null
                }
                var facts = editor.missionItem.textFieldFacts
                for (var i = 0; i < facts.count; i++) {
                    if (facts.get(i) && facts.get(i).name === "Action #") {
                        return facts.get(i)
                    }
                }
                return null
            }
        }

        // ---- the command's parameters
        GridLayout {
            objectName: "parameterFields"
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            Repeater {
                model: editor.missionItem ? editor.missionItem.comboboxFacts : null
                delegate: RowLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    // All values show the command and the frame, which carry no name of their own.
                    readonly property string label: !object ? "" : (object.name !== "" ? object.name : (index === 0 ? qsTr("Command") : qsTr("Frame")))
                    FieldLabel { text: parent.label }
                    FactComboBox {
                        objectName: "paramCombo " + parent.label
                        fact: object
                        Layout.fillWidth: true
                    }
                }
            }

            Repeater {
                model: editor.missionItem ? editor.missionItem.textFieldFacts : null
                delegate: RowLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    readonly property string label: object ? object.name : ""
                    visible: !(editor._customActionByName && label === "Action #")
                    FieldLabel { text: parent.label }
                    FactTextField {
                        objectName: "paramField " + parent.label
                        fact: object
                        Layout.fillWidth: true
                    }
                }
            }

            // Parameters the vehicle may leave as they are: unchecked, the item carries none.
            Repeater {
                model: editor.missionItem ? editor.missionItem.nanFacts : null
                delegate: RowLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    readonly property string label: object ? object.name : ""
                    readonly property bool given: object ? !isNaN(Number(object.rawValue)) : false
                    SettingCheck {
                        objectName: "paramCheck " + parent.label
                        text: parent.label
                        checked: parent.given
                        Layout.preferredWidth: 140
                        onClicked: {
                            object.rawValue = checked ? editor._givenValue(object) : NaN
                            checked = Qt.binding(function() { return !isNaN(Number(object.rawValue)) })
                        }
                    }
                    FactTextField {
                        objectName: "paramField " + parent.label
                        fact: object
                        enabled: parent.given
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // ---- the altitude
        GridLayout {
            objectName: "altitudeGroup"
            visible: editor.missionItem ? editor.missionItem.specifiesAltitude && !editor._rawEdit : false
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            ComboBox {
                id: altitudeModeCombo
                objectName: "altitudeModeCombo"
                Layout.preferredWidth: 140
                model: editor.missionItem ? editor.missionItem.altitudeModeLabels : []
                currentIndex: editor.missionItem && editor._altitudeModeOffered ? editor.missionItem.altitudeModeIndex : -1
                displayText: currentIndex >= 0 ? currentText : qsTr("Terrain frame")
                onActivated: editor.missionItem.setAltitudeModeFromIndex(index)
            }
            FactTextField {
                objectName: "altitudeField"
                fact: editor.missionItem ? editor.missionItem.altitude : null
                Layout.fillWidth: true
            }

            Label {
                objectName: "altitudeModeHelp"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: {
                    if (!editor.missionItem) {
                        return ""
                    }
                    if (!editor._altitudeModeOffered) {
                        return qsTr("Altitude above terrain, kept by the vehicle from its own terrain data")
                    }
                    return editor.missionItem.altitudeModeHelpText
                }
            }
        }

        // ---- where the vehicle is launched for its takeoff
        GridLayout {
            objectName: "launchGroup"
            visible: editor._takeoff
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            SettingCheck {
                objectName: "launchSameLocationCheck"
                visible: editor._launchMayBeTakeoff
                text: qsTr("Take off where the vehicle is launched")
                checked: editor._takeoff ? editor.missionItem.launchTakeoffAtSameLocation : false
                Layout.columnSpan: 2
                onClicked: {
                    editor.missionItem.launchTakeoffAtSameLocation = checked
                    checked = Qt.binding(function() { return editor._takeoff ? editor.missionItem.launchTakeoffAtSameLocation : false })
                }
            }

            FieldLabel { text: qsTr("Launch latitude") }
            CoordinateField {
                id: launchLatitudeField
                objectName: "launchLatitudeField"
            }

            FieldLabel { text: qsTr("Launch longitude") }
            CoordinateField {
                id: launchLongitudeField
                objectName: "launchLongitudeField"
            }
        }

        SettingCheck {
            objectName: "rawEditCheck"
            text: qsTr("Show all values")
            enabled: editor.missionItem ? editor.missionItem.friendlyEditAllowed : false
            checked: editor._rawEdit
            onClicked: {
                editor.missionItem.rawEdit = checked
                checked = Qt.binding(function() { return editor._rawEdit })
            }
        }
    }

    // The commands offered for the plan's vehicle, by category.
    Popup {
        id: commandPicker
        objectName: "commandPicker"
        x: 0
        y: 0
        width: editor.width
        height: Math.min(480, Math.max(300, editor.height))
        modal: true
        focus: true

        // Without the advanced interface only the commands the vehicle's model supports
        // are offered, in one list.
        readonly property bool advanced: Orvane.corePlugin ? Orvane.corePlugin.showAdvancedUI : false
        readonly property var categories: editor._commandTree && editor._vehicle ? editor._commandTree.categoriesForVehicle(editor._vehicle) : []
        property string category: ""
        property var modelCommands: []
        readonly property var commands: !advanced ? modelCommands
                                        : editor._commandTree && editor._vehicle && category !== ""
                                          ? editor._commandTree.getCommandsForCategory(editor._vehicle, category, true) : []

        onAboutToShow: {
            var own = editor.missionItem ? editor.missionItem.category : ""
            category = categories.indexOf(own) >= 0 ? own : (categories.length > 0 ? categories[0] : "")
            // The model's list changes when the vehicle's type becomes known: read at each opening.
            var model = editor._vehicle ? editor._vehicle.makeModel : null
            modelCommands = editor._commandTree && model
                    ? editor._commandTree.getCommandsByRawName(editor._vehicle, model.supportedCommands) : []
        }

        background: PopupBackground {
            border.color: pal.text
            radius: 4
        }

        ColumnLayout {
            id: pickerColumn
            anchors.fill: parent
            spacing: 4

            ComboBox {
                objectName: "commandCategoryCombo"
                visible: commandPicker.advanced
                Layout.fillWidth: true
                model: commandPicker.categories
                currentIndex: commandPicker.categories.indexOf(commandPicker.category)
                onActivated: commandPicker.category = commandPicker.categories[index]
            }

            ListView {
                objectName: "commandList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: commandPicker.commands
                delegate: ItemDelegate {
                    id: commandEntry
                    objectName: "command " + modelData.friendlyName
                    width: ListView.view.width
                    text: modelData.friendlyName
                    highlighted: editor.missionItem ? editor.missionItem.command === modelData.command : false
                    contentItem: Label {
                        text: commandEntry.text
                        color: commandEntry.highlighted ? pal.buttonHighlightText : pal.text
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        color: commandEntry.highlighted ? pal.buttonHighlight : (commandEntry.hovered ? pal.windowShade : "transparent")
                    }
                    onClicked: {
                        editor.missionItem.command = modelData.command
                        commandPicker.close()
                    }
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

import "../AnalyzeView"

// The fly view's compact inspector: one chart of one field, the message and the field
// chosen in a popup opened from the settings icon. It has an inspector of its own.
Item {
    id: widget
    objectName: "customMavlinkInspector"

    readonly property var inspectorController: ownController
    readonly property var curVehicle: ownController.activeVehicle
    readonly property var curMessage: curVehicle && curVehicle.messages.count ? curVehicle.messages.get(curVehicle.selected) : null
    // The field on the chart, and its position among its message's fields.
    property var curField: null
    property int curFieldIndex: 0
    readonly property alias chart: chart
    readonly property alias settingsPopup: popup

    OrvPalette { id: pal }
    MAVLinkInspectorController { id: ownController }

    function _removeField() {
        if (curField) {
            chart.delDimension(curField)
            curField = null
        }
    }

    // The field at the given position of the chosen message, when it can be charted.
    function _addField(fieldIndex) {
        curFieldIndex = fieldIndex
        if (!curMessage || fieldIndex < 0 || fieldIndex >= curMessage.fields.count) {
            return
        }
        var field = curMessage.fields.get(fieldIndex)
        if (field && field.selectable && field.series === null) {
            chart.addDimension(field)
            curField = field
        }
    }

    function selectMessage(messageIndex) {
        if (!curVehicle || messageIndex < 0 || messageIndex >= curVehicle.messages.count) {
            return
        }
        _removeField()
        curVehicle.selected = messageIndex
        _addField(curFieldIndex)
    }

    function selectField(fieldIndex) {
        _removeField()
        _addField(fieldIndex)
    }

    // Another vehicle, or none: its fields leave the chart while they still exist.
    onCurVehicleChanged: {
        _removeField()
        curFieldIndex = 0
    }

    MAVLinkChart {
        id: chart
        objectName: "customInspectorChart"
        anchors.fill: parent
        visible: chartController !== null
        inspectorController: ownController
    }

    Label {
        objectName: "customInspectorHint"
        anchors.centerIn: parent
        visible: chart.chartController === null
        text: widget.curVehicle ? qsTr("Select MAVLink message to show") : qsTr("Connect a vehicle to enable MAVLink inspector")
        color: pal.text
    }

    ToolButton {
        id: settingsButton
        objectName: "customInspectorSettingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        icon.source: "qrc:/res/gear-white.svg"
        icon.color: pal.text
        onClicked: popup.opened ? popup.close() : popup.open()
    }

    Popup {
        id: popup
        objectName: "customInspectorPopup"
        // A fixed width, so that where it stands does not hang on what it shows.
        width: 340
        x: Math.max(0, widget.width - 340 - settingsButton.width)
        y: settingsButton.height
        padding: 10
        background: Rectangle {
            color: pal.changeAlpha(pal.window, 1.0)
            border.color: pal.text
            radius: 4
        }

        ColumnLayout {
            width: parent.width
            spacing: 6

            Label {
                objectName: "customInspectorNoVehicle"
                visible: widget.curVehicle === null
                text: qsTr("There is no vehicle connected")
                color: pal.text
            }

            Label {
                visible: widget.curVehicle !== null
                text: qsTr("Select mavlink message")
                color: pal.text
            }
            ComboBox {
                id: messageCombo
                objectName: "customInspectorMessageCombo"
                visible: widget.curVehicle !== null
                Layout.fillWidth: true
                model: widget.curVehicle ? widget.curVehicle.messages : []
                textRole: ""
                currentIndex: widget.curVehicle ? widget.curVehicle.selected : -1
                displayText: widget.curMessage ? widget.curMessage.name + " " + widget.curMessage.id : ""
                delegate: ItemDelegate {
                    width: messageCombo.width
                    objectName: "customInspectorMessage_" + (object ? object.name : "")
                    text: object ? object.name + " " + object.id : ""
                    highlighted: messageCombo.highlightedIndex === index
                }
                onActivated: widget.selectMessage(index)
            }

            Label {
                visible: widget.curMessage !== null
                text: qsTr("Select field")
                color: pal.text
            }
            ComboBox {
                id: fieldCombo
                objectName: "customInspectorFieldCombo"
                visible: widget.curMessage !== null
                Layout.fillWidth: true
                model: widget.curMessage ? widget.curMessage.fields : []
                textRole: ""
                currentIndex: widget.curField ? widget.curFieldIndex : -1
                displayText: widget.curField ? widget.curField.name : ""
                delegate: ItemDelegate {
                    width: fieldCombo.width
                    objectName: "customInspectorField_" + (object ? object.name : "")
                    text: object ? object.name : ""
                    highlighted: fieldCombo.highlightedIndex === index
                }
                onActivated: widget.selectField(index)
            }
        }
    }
}

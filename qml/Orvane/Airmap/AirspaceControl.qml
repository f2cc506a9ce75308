import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Airspace 1.0
import Orvane.Palette 1.0

// The airspace panel of the fly and plan views: collapsed, the advisory count in the
// colour of the airspace, and the weather; opened, the advisories of the selected rule
// sets, the rule sets and their chooser, and the way to the flight plan's details and
// brief while the airspace service handles a permit. Opening the panel shows the
// airspace on the map, closing it hides it. Providers the service does not have (null)
// count as having nothing to show.
Rectangle {
    id: control

    // The plan view files a flight plan; the fly view shows its brief.
    property bool planView: false
    property var  manager: Orvane.airspaceManager ? Orvane.airspaceManager : null
    property bool expanded: false

    readonly property bool _hasManager: manager !== null && manager !== undefined
    readonly property bool connected: _hasManager && manager.connected
    readonly property var  _advisories: _hasManager && manager.advisories ? manager.advisories : null
    readonly property var  _ruleSets: _hasManager && manager.ruleSets ? manager.ruleSets : null
    readonly property var  _flightPlan: _hasManager && manager.flightPlan ? manager.flightPlan : null
    readonly property var  _weather: _hasManager && manager.weatherInfo ? manager.weatherInfo : null
    readonly property bool _validAdvisories: _advisories !== null && _advisories.valid
    readonly property int  advisoryCount: _validAdvisories && _advisories.advisories ? _advisories.advisories.count : 0
    readonly property string selectedRuleSetsText: _ruleSets !== null && _ruleSets.selectedRuleSets !== ""
                                                   ? _ruleSets.selectedRuleSets : qsTr("None")
    readonly property bool showFlightButton: _flightPlan !== null
                                             && _flightPlan.flightPermitStatus !== AirspaceFlightPlanProvider.PermitNone
    readonly property color airspaceColour: (!connected || !_validAdvisories) ? "#808080"
                                                                              : advisoryColour(_advisories.airspaceColor)

    function advisoryColour(advisoryColor) {
        switch (advisoryColor) {
        case AirspaceAdvisoryProvider.Green:  return "#1c9b3c"
        case AirspaceAdvisoryProvider.Yellow: return "#e6c619"
        case AirspaceAdvisoryProvider.Orange: return "#f08a24"
        case AirspaceAdvisoryProvider.Red:    return "#d9352b"
        }
        return "#808080"
    }

    function expand() {
        expanded = true
        if (_hasManager) {
            manager.airspaceVisible = true
        }
    }

    function collapse() {
        expanded = false
        if (_hasManager) {
            manager.airspaceVisible = false
        }
    }

    // The rule sets of one selection type.
    function _ruleSetsOf(selectionType) {
        var found = []
        var list = _ruleSets !== null ? _ruleSets.ruleSets : null
        for (var i = 0; list && i < list.count; i++) {
            var ruleSet = list.get(i)
            if (ruleSet && ruleSet.selectionType === selectionType) {
                found.push(ruleSet)
            }
        }
        return found
    }

    implicitWidth: 260
    implicitHeight: layout.implicitHeight + 12
    width: implicitWidth
    height: implicitHeight
    color: pal.window
    radius: 4
    border.color: airspaceColour

    OrvPalette { id: pal }

    Column {
        id: layout
        x: 6
        y: 6
        width: control.width - 12
        spacing: 4

        // The header: always shown.
        RowLayout {
            width: parent.width
            spacing: 6
            Rectangle {
                objectName: "airspaceColourBar"
                Layout.preferredWidth: 6
                Layout.preferredHeight: 36
                color: control.airspaceColour
            }
            Image {
                source: "advisory-icon.svg"
                sourceSize.height: 20
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Label {
                    objectName: "airspaceTitle"
                    text: qsTr("Airspace")
                    color: pal.text
                    font.bold: true
                }
                Label {
                    objectName: "advisoryCount"
                    text: control.advisoryCount + qsTr(" Advisories")
                    color: pal.text
                }
            }
            AirspaceWeather {
                objectName: "airspaceWeather"
                weatherInfo: control._weather
            }
            ToolButton {
                objectName: "airspaceToggleButton"
                icon.source: control.expanded ? "colapse.svg" : "expand.svg"
                icon.color: pal.buttonText
                onClicked: control.expanded ? control.collapse() : control.expand()
            }
        }

        // The opened panel.
        Column {
            objectName: "airspaceDetails"
            visible: control.expanded
            width: parent.width
            spacing: 4

            Label {
                objectName: "airspaceNotConnected"
                visible: !control.connected
                text: qsTr("Not Connected")
                color: pal.warningText
            }

            Label { text: qsTr("Airspace Regulations"); color: pal.text; font.bold: true }
            Label {
                width: parent.width
                text: qsTr("Advisories based on the selected rules.")
                color: pal.text
                wrapMode: Text.WordWrap
            }
            Repeater {
                model: control._validAdvisories ? control._advisories.advisories : null
                delegate: AirspaceRegulation {
                    objectName: "airspaceRegulation_" + index
                    width: parent ? parent.width : implicitWidth
                    contentColor: object ? control.advisoryColour(object.color) : "#808080"
                    regulationTitle: object ? object.typeStr : ""
                    regulationText: object ? object.name : ""
                }
            }

            RowLayout {
                width: parent.width
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label { text: qsTr("Rule sets"); color: pal.text; font.bold: true }
                    Label {
                        objectName: "selectedRuleSets"
                        text: control.selectedRuleSetsText
                        color: pal.text
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                ToolButton {
                    objectName: "ruleSetChooserButton"
                    icon.source: "pencil.svg"
                    icon.color: pal.buttonText
                    enabled: control._ruleSets !== null
                    onClicked: ruleChooser.open()
                }
            }

            Button {
                objectName: "flightPlanButton"
                visible: control.showFlightButton
                width: parent.width
                text: control.planView ? qsTr("File Flight Plan") : qsTr("Flight Brief")
                onClicked: flightPopup.open()
            }
        }
    }

    // The rule-set chooser.
    Popup {
        id: ruleChooser
        objectName: "ruleSetChooser"
        x: control.width + 4
        width: 280
        padding: 8
        background: Rectangle { color: pal.window; radius: 4; border.color: pal.windowShade }

        contentItem: ColumnLayout {
            spacing: 4
            Label { text: qsTr("Airspace Regulation Options"); color: pal.text; font.bold: true }
            Repeater {
                model: [
                    { title: qsTr("PICK ONE REGULATION"), type: AirspaceRuleSet.Pickone },
                    { title: qsTr("OPTIONAL"),            type: AirspaceRuleSet.Optional },
                    { title: qsTr("REQUIRED"),            type: AirspaceRuleSet.Required }
                ]
                delegate: ColumnLayout {
                    readonly property var sets: ruleChooser.opened ? control._ruleSetsOf(modelData.type) : []
                    Layout.fillWidth: true
                    spacing: 0
                    Label { text: modelData.title; color: pal.text; font.bold: true }
                    Repeater {
                        model: parent.sets
                        delegate: RuleSelector {
                            Layout.fillWidth: true
                            rule: modelData
                        }
                    }
                }
            }
        }
    }

    // The flight plan's details (when filing it from the plan view) and its brief.
    Popup {
        id: flightPopup
        objectName: "flightPlanPopup"
        x: control.width + 4
        padding: 0
        background: Item {}
        contentItem: RowLayout {
            spacing: 4
            FlightDetails {
                objectName: "flightDetails"
                visible: control.planView
                flightPlan: control._flightPlan
                Layout.alignment: Qt.AlignTop
            }
            FlightBrief {
                objectName: "flightBrief"
                flightPlan: control._flightPlan
                Layout.alignment: Qt.AlignTop
                onCloseRequested: flightPopup.close()
            }
        }
    }
}

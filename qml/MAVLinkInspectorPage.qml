import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Controllers 1.0
import Orvane.Palette 1.0

import "AnalyzeView"

// Every MAVLink message the station receives: the active system's messages with their
// rates, the chosen message's fields, and two charts of fields.
AnalyzePage {
    id: inspectorPage
    objectName: "mavlinkInspectorPage"

    // The page's own inspector; tests hand in one of theirs.
    property var inspectorController: ownController
    readonly property var curVehicle: inspectorController ? inspectorController.activeVehicle : null
    property int curCompID: 0
    readonly property var curMessage: curVehicle && curVehicle.messages.count ? curVehicle.messages.get(curVehicle.selected) : null
    property var _charts: []

    pageName: qsTr("MAVLink Inspector")
    headerComponent: Component {
        RowLayout {
            Label {
                text: qsTr("Inspect real time MAVLink messages.")
                color: pal.text
                Layout.fillWidth: true
            }
            Label {
                text: qsTr("Component ID:")
                color: pal.text
                visible: inspectorPage.curVehicle !== null && inspectorPage.curVehicle.compIDsStr.length > 2
            }
            ComboBox {
                objectName: "componentCombo"
                visible: inspectorPage.curVehicle !== null && inspectorPage.curVehicle.compIDsStr.length > 2
                model: inspectorPage.curVehicle ? inspectorPage.curVehicle.compIDsStr : []
                onActivated: inspectorPage.curCompID = index === 0 ? 0 : inspectorPage.curVehicle.compIDs[index - 1]
            }
        }
    }

    OrvPalette { id: pal }
    MAVLinkInspectorController { id: ownController }

    function chartItem(chartIndex) {
        return _charts.length > chartIndex ? _charts[chartIndex] : null
    }

    pageComponent: Component {
        RowLayout {
            width: inspectorPage.availableWidth
            height: inspectorPage.availableHeight
            spacing: 8

            // The message buttons.
            ScrollView {
                Layout.preferredWidth: 280
                Layout.fillHeight: true
                clip: true
                ColumnLayout {
                    width: 270
                    spacing: 2
                    Repeater {
                        model: inspectorPage.curVehicle ? inspectorPage.curVehicle.messages : []
                        delegate: Button {
                            readonly property var message: object
                            objectName: "messageButton_" + (message ? message.name : "")
                            Layout.fillWidth: true
                            visible: inspectorPage.curCompID === 0 || (message && inspectorPage.curCompID === message.cid)
                            Layout.preferredHeight: visible ? implicitHeight : 0
                            checkable: true
                            checked: inspectorPage.curVehicle && inspectorPage.curVehicle.selected === index
                            text: message ? (message.cid + ": " + message.name + (message.fieldSelected ? " *" : "")
                                             + "  " + message.messageHz.toFixed(1) + "Hz") : ""
                            onClicked: inspectorPage.curVehicle.selected = index
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: inspectorPage.curMessage !== null

                GridLayout {
                    columns: 2
                    Label { text: qsTr("Message:"); color: pal.text }
                    Label {
                        objectName: "messageTitle"
                        color: pal.text
                        text: inspectorPage.curMessage ? inspectorPage.curMessage.name + " (" + inspectorPage.curMessage.id + ") "
                                                        + inspectorPage.curMessage.messageHz.toFixed(1) + "Hz" : ""
                    }
                    Label { text: qsTr("Component:"); color: pal.text }
                    Label { text: inspectorPage.curMessage ? inspectorPage.curMessage.cid : ""; color: pal.text }
                    Label { text: qsTr("Count:"); color: pal.text }
                    Label { objectName: "messageCount"; text: inspectorPage.curMessage ? inspectorPage.curMessage.count : ""; color: pal.text }
                }

                // The fields fill the column while no chart shows; a chart takes the
                // lower part of the page from its first field to its last.
                ScrollView {
                    id: fieldList
                    objectName: "fieldList"
                    readonly property bool _chartsShown: chart1.visible || chart2.visible
                    Layout.fillWidth: true
                    Layout.fillHeight: !_chartsShown
                    // Of the page's height, not of the column this layout arranges: that
                    // would change while the column is arranged.
                    Layout.preferredHeight: _chartsShown ? inspectorPage.availableHeight * 0.45 : -1
                    clip: true
                    GridLayout {
                        id: fieldGrid
                        columns: 5
                        columnSpacing: 12
                        Label { text: qsTr("Name"); font.bold: true; color: pal.text }
                        Label { text: qsTr("Value"); font.bold: true; color: pal.text }
                        Label { text: qsTr("Type"); font.bold: true; color: pal.text }
                        Label { text: qsTr("Plot 1"); font.bold: true; color: pal.text }
                        Label { text: qsTr("Plot 2"); font.bold: true; color: pal.text }
                        Repeater {
                            model: inspectorPage.curMessage ? inspectorPage.curMessage.fields : []
                            delegate: Label { Layout.row: index + 1; Layout.column: 0; text: object.name; color: pal.text }
                        }
                        Repeater {
                            model: inspectorPage.curMessage ? inspectorPage.curMessage.fields : []
                            delegate: Label {
                                Layout.row: index + 1; Layout.column: 1
                                Layout.maximumWidth: 300
                                objectName: "fieldValue_" + object.name
                                text: object.value
                                elide: Text.ElideRight
                                color: pal.text
                            }
                        }
                        Repeater {
                            model: inspectorPage.curMessage ? inspectorPage.curMessage.fields : []
                            delegate: Label { Layout.row: index + 1; Layout.column: 2; text: object.type; color: pal.text }
                        }
                        Repeater {
                            model: inspectorPage.curMessage ? 2 * inspectorPage.curMessage.fields.count : 0
                            delegate: CheckBox {
                                readonly property int chartIndex: index % 2
                                readonly property var field: inspectorPage.curMessage.fields.get(Math.floor(index / 2))
                                readonly property var chart: chartIndex === 0 ? chart1 : chart2
                                objectName: "plot" + (chartIndex + 1) + "_" + field.name
                                Layout.row: Math.floor(index / 2) + 1
                                Layout.column: 3 + chartIndex
                                // Whether the field is on this column's chart: the tick and what a
                                // click does follow the chart, not the box's own toggled state
                                // (which would disable the box before its click is taken).
                                readonly property bool charted: field.series !== null && field.chartIndex === chart.chartIndexShown
                                checked: charted
                                enabled: charted || (field.selectable && field.series === null && chart.seriesCount < chart.maxSeriesCount)
                                onClicked: {
                                    if (charted) {
                                        chart.delDimension(field)
                                    } else {
                                        chart.addDimension(field)
                                    }
                                    checked = Qt.binding(function() { return charted })
                                }
                            }
                        }
                    }
                }

                MAVLinkChart {
                    id: chart1
                    objectName: "chart1"
                    visible: chartController !== null
                    // A chart not made yet holds no field: no field's index matches it.
                    readonly property int chartIndexShown: chartController ? chartController.chartIndex : -1
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    inspectorController: inspectorPage.inspectorController
                }
                MAVLinkChart {
                    id: chart2
                    objectName: "chart2"
                    visible: chartController !== null
                    // A chart not made yet holds no field: no field's index matches it.
                    readonly property int chartIndexShown: chartController ? chartController.chartIndex : -1
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    inspectorController: inspectorPage.inspectorController
                }
            }
        }
    }
}

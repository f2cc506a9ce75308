import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.15

import Orvane.Palette 1.0

// One chart of the inspector: the view makes its chart controller with its first field
// and deletes it with its last. At most six fields, one colour each.
Item {
    id: chartItem

    property var inspectorController: null
    property var chartController: null
    property int seriesCount: 0
    readonly property var seriesColors: [ Qt.rgba(0, 224 / 255, 75 / 255, 1), Qt.rgba(222 / 255, 133 / 255, 0, 1),
                                          Qt.rgba(243 / 255, 40 / 255, 54 / 255, 1), Qt.rgba(191 / 255, 191 / 255, 191 / 255, 1),
                                          Qt.rgba(83 / 255, 109 / 255, 1, 1), Qt.rgba(238 / 255, 204 / 255, 68 / 255, 1) ]
    readonly property int maxSeriesCount: seriesColors.length
    readonly property bool _openGL: GraphicsInfo.api !== GraphicsInfo.Software

    OrvPalette { id: pal }

    function addDimension(field) {
        if (!chartController) {
            chartController = inspectorController.createChart()
        }
        var color = seriesColors[chartView.count]
        var series = chartView.createSeries(ChartView.SeriesTypeLine, field.label, axisX, axisY)
        series.useOpenGL = _openGL
        series.width = 1
        series.color = color
        chartController.addSeries(field, series)
        seriesCount = chartView.count
    }

    function delDimension(field) {
        if (chartController) {
            chartView.removeSeries(field.series)
            chartController.delSeries(field)
            seriesCount = chartView.count
            if (chartView.count === 0) {
                inspectorController.deleteChart(chartController)
                chartController = null
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true
            visible: chartItem.chartController !== null
            Label { text: qsTr("Scale:"); color: pal.text }
            ComboBox {
                objectName: "timeScaleCombo"
                model: chartItem.inspectorController ? chartItem.inspectorController.timeScales : []
                currentIndex: chartItem.chartController ? chartItem.chartController.rangeXIndex : 0
                onActivated: chartItem.chartController.rangeXIndex = index
            }
            Label { text: qsTr("Range:"); color: pal.text }
            ComboBox {
                objectName: "rangeCombo"
                model: chartItem.inspectorController ? chartItem.inspectorController.rangeList : []
                currentIndex: chartItem.chartController ? chartItem.chartController.rangeYIndex : 0
                onActivated: chartItem.chartController.rangeYIndex = index
            }
            Repeater {
                model: chartItem.chartController ? chartItem.chartController.chartFields : []
                Label {
                    text: modelData.label
                    color: chartItem.seriesColors[index]
                }
            }
        }

        ChartView {
            id: chartView
            Layout.fillWidth: true
            Layout.fillHeight: true
            theme: ChartView.ChartThemeDark
            antialiasing: true
            animationOptions: ChartView.NoAnimation
            legend.visible: false
            backgroundColor: pal.window
            margins.top: 0
            margins.bottom: 0

            DateTimeAxis {
                id: axisX
                min: chartItem.chartController ? chartItem.chartController.rangeXMin : new Date(0)
                max: chartItem.chartController ? chartItem.chartController.rangeXMax : new Date(5000)
                format: "<br/>mm:ss"
                tickCount: 5
                gridVisible: true
                labelsFont.pointSize: 8
            }
            ValueAxis {
                id: axisY
                min: chartItem.chartController ? chartItem.chartController.rangeYMin : 0
                max: chartItem.chartController ? chartItem.chartController.rangeYMax : 1
                labelsFont.pointSize: 8
            }
        }
    }
}

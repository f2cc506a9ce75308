import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The details of a flight plan: when it starts (now, or at a date and time), how long
// it lasts, and the answers to the questions its rules ask.
Rectangle {
    id: details

    property var flightPlan: null

    readonly property bool _valid: flightPlan !== null && flightPlan !== undefined
    readonly property bool _startsNow: _valid && flightPlan.flightStartsNow
    // The plan's start, or the present moment while the plan has none.
    readonly property var _start: _valid && flightPlan.flightStartTime && !isNaN(flightPlan.flightStartTime.getTime())
                                  ? flightPlan.flightStartTime : new Date()

    // The start from the date and time fields, in local time.
    function _writeStart() {
        if (!_valid) {
            return
        }
        // A day past the month's end is the month's last day, not one of the next month.
        var lastDay = new Date(yearBox.value, monthBox.value, 0).getDate()
        var start = new Date(yearBox.value, monthBox.value - 1, Math.min(dayBox.value, lastDay),
                             hourBox.value, minuteBox.value, 0)
        flightPlan.flightStartTime = start
    }

    implicitWidth: 320
    implicitHeight: layout.implicitHeight + 16
    color: pal.window
    radius: 4

    OrvPalette { id: pal }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        Label {
            objectName: "flightDetailsTitle"
            text: qsTr("Flight Details")
            color: pal.text
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }

        Label { text: qsTr("Flight Date & Time"); color: pal.text; font.bold: true }
        CheckBox {
            objectName: "startsNowCheck"
            text: qsTr("Now")
            checked: details._startsNow
            enabled: details._valid
            onClicked: details.flightPlan.flightStartsNow = checked
        }
        RowLayout {
            objectName: "startDate"
            enabled: details._valid && !details._startsNow
            SpinBox {
                id: dayBox
                objectName: "startDay"
                from: 1; to: 31
                value: details._start.getDate()
                onValueModified: details._writeStart()
            }
            SpinBox {
                id: monthBox
                objectName: "startMonth"
                from: 1; to: 12
                value: details._start.getMonth() + 1
                onValueModified: details._writeStart()
            }
            SpinBox {
                id: yearBox
                objectName: "startYear"
                from: 2000; to: 2100
                value: details._start.getFullYear()
                textFromValue: function(value) { return String(value) }
                onValueModified: details._writeStart()
            }
        }
        RowLayout {
            objectName: "startTime"
            enabled: details._valid && !details._startsNow
            SpinBox {
                id: hourBox
                objectName: "startHour"
                from: 0; to: 23
                value: details._start.getHours()
                onValueModified: details._writeStart()
            }
            Label { text: ":"; color: pal.text }
            SpinBox {
                id: minuteBox
                objectName: "startMinute"
                from: 0; to: 59
                value: details._start.getMinutes()
                textFromValue: function(value) { return (value < 10 ? "0" : "") + value }
                onValueModified: details._writeStart()
            }
        }

        Label { text: qsTr("Duration"); color: pal.text; font.bold: true }
        RowLayout {
            SpinBox {
                id: durationBox
                objectName: "durationMinutes"
                enabled: details._valid
                from: 1; to: 24 * 60
                value: details._valid ? Math.max(1, Math.round(details.flightPlan.flightDuration / 60)) : 1
                // Minutes here, seconds in the plan.
                onValueModified: details.flightPlan.flightDuration = value * 60
            }
            Label { text: qsTr("min"); color: pal.text }
        }

        Label { text: qsTr("Flight Context"); color: pal.text; font.bold: true }
        Repeater {
            model: details._valid ? details.flightPlan.briefFeatures : null
            delegate: FlightFeature {
                objectName: "briefFeature_" + index
                Layout.fillWidth: true
                feature: object
            }
        }
    }
}

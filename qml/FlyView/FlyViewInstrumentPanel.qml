import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The fly view's instrument panel: attitude, heading and the main values of the
// vehicle, each value in the units the user chose; below them the instrument pages of
// the core plugin (values, camera, video stream, health, vibration), one at a time,
// opened and closed by their titles.
Rectangle {
    id: panel

    property var vehicle: null
    // The title of the page shown, empty while none is.
    property string pageTitle: ""

    readonly property var _pages: Orvane.corePlugin ? Orvane.corePlugin.instrumentPages : []
    readonly property url _pageUrl: {
        for (var i = 0; i < _pages.length; i++) {
            if (_pages[i].title === pageTitle) {
                return _pages[i].url
            }
        }
        return ""
    }

    readonly property bool _hasVehicle: vehicle !== null && vehicle !== undefined
    function _fact(name) {
        return _hasVehicle && vehicle[name] ? vehicle[name] : null
    }
    // Telemetry is read through `value`, which changes once per update period with the
    // vehicle's batch; `rawValue` changes with every message and would redraw the
    // instruments at the message rate, out of step with the rest of the view.
    function _valid(fact) {
        return fact !== null && !isNaN(fact.value)
    }
    // Seconds as "m:ss", or "h:mm:ss" from an hour on; a part second counts as a whole one.
    function _clockText(seconds) {
        var total = isFinite(seconds) && seconds > 0 ? Math.ceil(seconds) : 0
        var h = Math.floor(total / 3600)
        var m = Math.floor((total % 3600) / 60)
        var s = total % 60
        var ss = (s < 10 ? "0" : "") + s
        return h > 0 ? h + ":" + (m < 10 ? "0" : "") + m + ":" + ss : m + ":" + ss
    }

    readonly property var _roll:    _fact("roll")
    readonly property var _pitch:   _fact("pitch")
    readonly property var _heading: _fact("heading")

    // The compass's other marks come from the vehicle's compass adapter, rounded and in
    // batches: the direction home, the wind, the camera's view and the distance sensor.
    readonly property var _compass: _hasVehicle && vehicle.compassUiAdapter ? vehicle.compassUiAdapter : null
    readonly property var _windSpeed: _hasVehicle && vehicle.wind ? vehicle.wind.speed : null
    readonly property var _range: _hasVehicle && vehicle.distanceSensorApp ? vehicle.distanceSensorApp.maxDistance : null
    readonly property var _homeDistance: _fact("distanceToHome")

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    color: pal.window
    radius: 6
    border.color: pal.windowShade

    OrvPalette { id: pal }

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        spacing: 10

        // The vehicle's state in one line, in its colour: ready to fly, or the most
        // important reason why not. The line keeps its height while it is empty.
        Label {
            objectName: "vehicleStateText"
            Layout.fillWidth: true
            Layout.maximumWidth: valuesGrid.implicitWidth
            Layout.preferredHeight: implicitHeight
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: panel._hasVehicle && panel.vehicle.stateText ? panel.vehicle.stateText : " "
            color: panel._hasVehicle && panel.vehicle.stateColor && panel.vehicle.stateColor.a > 0 ? panel.vehicle.stateColor : pal.text
            font.bold: true
        }

        RowLayout {
            spacing: 10
            AttitudeIndicator {
                objectName: "attitudeIndicator"
                roll: panel._valid(panel._roll) ? panel._roll.value : 0
                pitch: panel._valid(panel._pitch) ? panel._pitch.value : 0
                valid: panel._valid(panel._roll) && panel._valid(panel._pitch)
            }
            CompassDial {
                objectName: "compassDial"
                heading: panel._valid(panel._heading) ? panel._heading.value : 0
                valid: panel._valid(panel._heading)
                viewYaw: panel._compass ? panel._compass.gimbalYaw : 0
                fieldOfView: panel._compass && Orvane.videoManager ? Orvane.videoManager.hfov : 0
                // Within a metre of home there is no direction to it.
                homeVisible: panel._compass !== null && panel.vehicle.homePositionValid
                             && panel._valid(panel._homeDistance) && panel._homeDistance.value > 1
                homeBearing: panel._compass ? panel._compass.headingToHome + 90 : 0
                windVisible: panel._compass !== null && panel._compass.windSpeed > 0
                windDirection: panel._compass ? panel._compass.windDirection : 0
                windText: panel._compass && panel._windSpeed
                          ? panel._compass.windSpeed.toFixed(1) + " " + panel._windSpeed.units : ""
                // Shown once a distance sensor has told its range.
                rangeText: panel._compass && panel._range && Number(panel._range.rawValue) > 0
                           ? panel._compass.currDistanceSensor + " " + (panel._compass.showDistanceSensorMeter ? qsTr("m") : qsTr("ft"))
                           : ""
                missionTimeText: panel._hasVehicle && panel.vehicle.missionTimerActive
                                 ? panel._clockText(panel.vehicle.remainingMissionTime) : ""
            }
        }

        GridLayout {
            id: valuesGrid
            objectName: "valuesGrid"
            columns: 2
            columnSpacing: 16
            rowSpacing: 4
            Layout.alignment: Qt.AlignHCenter

            Repeater {
                model: [
                    [ qsTr("Altitude (Rel)"),  "altitudeRelative" ],
                    [ qsTr("Altitude (AMSL)"), "altitudeAMSL" ],
                    [ qsTr("Ground Speed"),    "groundSpeed" ],
                    [ qsTr("Air Speed"),       "airSpeed" ],
                    [ qsTr("Climb Rate"),      "climbRate" ],
                    [ qsTr("Distance to Home"), "distanceToHome" ],
                    [ qsTr("Flight Distance"), "flightDistance" ],
                    [ qsTr("Throttle"),        "throttlePct" ]
                ]
                // The caption over the value. The cell keeps its size while the value's text
                // grows and shrinks (a sign, a digit more): the grid is not laid out again,
                // and no frame is drawn for that, with each new value.
                delegate: Item {
                    id: cell
                    readonly property var fact: panel._fact(modelData[1])
                    implicitWidth: 130
                    implicitHeight: caption.implicitHeight + valueLabel.implicitHeight
                    Label {
                        id: caption
                        text: modelData[0]
                        color: pal.text
                        opacity: 0.7
                        font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.8)
                    }
                    FactValueLabel {
                        id: valueLabel
                        objectName: "value_" + modelData[1]
                        anchors.top: caption.bottom
                        fact: cell.fact
                        font.bold: true
                        font.pointSize: Qt.application.font.pointSize * 1.2
                    }
                }
            }
        }

        Flow {
            objectName: "instrumentPageButtons"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.max(valuesGrid.implicitWidth, 300)
            spacing: 4
            visible: panel._pages.length > 0

            Repeater {
                model: panel._pages
                ToolButton {
                    objectName: "instrumentPageButton_" + modelData.title
                    text: modelData.title
                    checkable: true
                    checked: panel.pageTitle === modelData.title
                    onClicked: panel.pageTitle = checked ? modelData.title : ""
                }
            }
        }

        Loader {
            objectName: "instrumentPageLoader"
            Layout.fillWidth: true
            // Takes no room while no page is open.
            visible: status === Loader.Ready
            active: panel._pageUrl.toString() !== ""
            source: panel._pageUrl
        }
    }
}

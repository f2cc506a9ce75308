import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The fly view's instrument panel: the vehicle's state line, the combined compass
// instrument (attitude, heading, home, wind, camera direction and distance sensor on the
// dial, speeds, altitudes and distance to home beside it), each value in the units the
// user chose; below them the instrument pages of
// the core plugin (values, camera, video stream, health, vibration), one at a time,
// opened and closed by their titles. Taller than the room the view gives it (a large font,
// a tall page), the panel scrolls.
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
    // Seconds as "m:ss", or "h:mm:ss" from an hour on; a part second counts as a whole one.
    function _clockText(seconds) {
        var total = isFinite(seconds) && seconds > 0 ? Math.ceil(seconds) : 0
        var h = Math.floor(total / 3600)
        var m = Math.floor((total % 3600) / 60)
        var s = total % 60
        var ss = (s < 10 ? "0" : "") + s
        return h > 0 ? h + ":" + (m < 10 ? "0" : "") + m + ":" + ss : m + ":" + ss
    }

    // The combined compass instrument (the horizon, the dial and the values beside them)
    // is fed by the vehicle's compass adapter: each value rounded for display, and all of
    // them told in one batch every 150 ms, so the instrument is drawn at most once a batch
    // and not at all while the rounded values stay the same.
    readonly property var _compass: _hasVehicle && vehicle.compassUiAdapter ? vehicle.compassUiAdapter : null
    function _compassValue(name) {
        return _compass ? _compass[name] : NaN
    }
    readonly property bool _attitudeValid: _compass !== null && !isNaN(_compass.roll) && !isNaN(_compass.pitch)
    readonly property bool _headingValid: _compass !== null && !isNaN(_compass.heading)
    // Altitudes above 10 come in whole units, the other values in tenths; a value that reads
    // zero has no sign.
    function _compassText(name, wholeAbove10) {
        var value = _compassValue(name)
        if (value === undefined || isNaN(value)) {
            return "--"
        }
        var text = wholeAbove10 && value > 10 ? value.toFixed(0) : value.toFixed(1)
        return /^-0(\.0+)?$/.test(text) ? text.substring(1) : text
    }
    readonly property var _windSpeed: _hasVehicle && vehicle.wind ? vehicle.wind.speed : null
    readonly property var _range: _hasVehicle && vehicle.distanceSensorApp ? vehicle.distanceSensorApp.maxDistance : null

    // The most the panel may take of the view's height: what does not fit scrolls (large
    // fonts on a small screen, a tall page open).
    property real maximumHeight: Number.POSITIVE_INFINITY

    // An opened page is scrolled into view, its top first where it is taller than the view;
    // while it is being laid out (its height still growing), until the operator scrolls.
    property bool _bringingPage: false
    function _showPage() {
        var wanted = Math.min(pageLoader.y, pageLoader.y + pageLoader.height - flick.height)
        if (wanted > flick.contentY) {
            flick.contentY = Math.min(wanted, Math.max(0, flick.contentHeight - flick.height))
        }
    }
    Timer {
        id: pageOpening
        interval: 1000
        onTriggered: panel._bringingPage = false
    }

    implicitWidth: content.implicitWidth + 24
    implicitHeight: Math.min(content.implicitHeight + 24, maximumHeight)
    // A shade short of opaque, as the eye cannot tell: the scene graph then draws the panel
    // after the map in the map's own order, over it. Drawn as opaque, the panel came before
    // the map's lines (a mission leg running under the panel was drawn across it).
    color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 254 / 255)
    radius: 6
    border.color: pal.windowShade

    OrvPalette { id: pal }

    Flickable {
        id: flick
        objectName: "instrumentPanelFlick"
        anchors.fill: parent
        anchors.margins: 12
        contentWidth: width
        contentHeight: content.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: panelScrollBar
        onMovementStarted: panel._bringingPage = false

        ColumnLayout {
            id: content
            width: flick.width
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
                    roll: panel._attitudeValid ? panel._compass.roll : 0
                    pitch: panel._attitudeValid ? panel._compass.pitch : 0
                    valid: panel._attitudeValid
                }
                CompassDial {
                    id: compassDial
                    objectName: "compassDial"
                    heading: panel._headingValid ? panel._compass.heading : 0
                    valid: panel._headingValid
                    viewYaw: panel._compass ? panel._compass.gimbalYaw : 0
                    fieldOfView: panel._compass && Orvane.videoManager ? Orvane.videoManager.hfov : 0
                    // Within a metre of home there is no direction to it.
                    homeVisible: panel._compass !== null && panel.vehicle.homePositionValid && panel._compass.distanceToHome > 1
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

            // The widest value a cell makes room for: a sign, three digits, a tenth and long units.
            TextMetrics {
                id: longValue
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.2
                text: "-888.8 km/h"
            }

            GridLayout {
                id: valuesGrid
                objectName: "valuesGrid"
                columns: 2
                columnSpacing: 16
                rowSpacing: 4
                Layout.alignment: Qt.AlignHCenter

                // The compass adapter's speeds, altitudes and distance to home, in the units
                // of the vehicle's facts; the flight distance and the throttle as the facts give
                // them. The height above the ground only while the vehicle knows the terrain.
                Repeater {
                    model: [
                        { caption: qsTr("Altitude (Rel)"),   name: "altitudeRelative", compass: true, whole: true },
                        { caption: qsTr("Altitude (AMSL)"),  name: "altitudeAMSL",     compass: true, whole: true },
                        { caption: qsTr("Altitude (AGL)"),   name: "altitudeAGL",      compass: true, whole: true, known: true },
                        { caption: qsTr("Ground Speed"),     name: "groundSpeed",      compass: true },
                        { caption: qsTr("Air Speed"),        name: "airSpeed",         compass: true },
                        { caption: qsTr("Climb Rate"),       name: "climbRate",        compass: true },
                        { caption: qsTr("Distance to Home"), name: "distanceToHome",   compass: true },
                        { caption: qsTr("Flight Distance"),  name: "flightDistance" },
                        { caption: qsTr("Throttle"),         name: "throttlePct" }
                    ]
                    // The caption over the value. The cell keeps its size while the value's text
                    // grows and shrinks (a sign, a digit more): the grid is not laid out again,
                    // and no frame is drawn for that, with each new value.
                    delegate: Item {
                        id: cell
                        readonly property var fact: panel._fact(modelData.name)
                        readonly property bool fromCompass: modelData.compass === true
                        visible: modelData.known !== true || !isNaN(panel._compassValue(modelData.name))
                        // Wide enough for its caption and a long value at the font's size.
                        implicitWidth: Math.max(130, caption.implicitWidth, longValue.width)
                        implicitHeight: caption.implicitHeight + Math.max(valueLabel.implicitHeight, factLabel.implicitHeight)
                        Label {
                            id: caption
                            text: modelData.caption
                            color: pal.text
                            opacity: 0.7
                            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.8)
                        }
                        Label {
                            id: valueLabel
                            objectName: cell.fromCompass ? "value_" + modelData.name : ""
                            visible: cell.fromCompass
                            anchors.top: caption.bottom
                            // An unknown value without units.
                            readonly property string _value: cell.fromCompass ? panel._compassText(modelData.name, modelData.whole === true) : ""
                            text: _value === "--" || !cell.fact || cell.fact.units === "" ? _value : _value + " " + cell.fact.units
                            color: pal.text
                            font.bold: true
                            font.pointSize: Qt.application.font.pointSize * 1.2
                        }
                        FactValueLabel {
                            id: factLabel
                            objectName: cell.fromCompass ? "" : "value_" + modelData.name
                            visible: !cell.fromCompass
                            anchors.top: caption.bottom
                            fact: cell.fromCompass ? null : cell.fact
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
                id: pageLoader
                objectName: "instrumentPageLoader"
                Layout.fillWidth: true
                // Takes no room while no page is open.
                visible: status === Loader.Ready
                active: panel._pageUrl.toString() !== ""
                source: panel._pageUrl
                onLoaded: {
                    panel._bringingPage = true
                    pageOpening.restart()
                    Qt.callLater(panel._showPage)
                }
                onHeightChanged: if (panel._bringingPage) Qt.callLater(panel._showPage)
            }
        }
    }

    // In the panel's margin, beside the values.
    ScrollBar {
        id: panelScrollBar
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.margins: 2
        width: 8
        policy: flick.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: pal.text
            opacity: 0.5
        }
    }
}

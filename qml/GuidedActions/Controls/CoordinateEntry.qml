import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0

// The coordinate of the geo action being set up: its distances and times, and the point
// typed in the units setting's notation (decimal degrees, MGRS or degrees, minutes and
// seconds). Position resets also take an altitude.
Rectangle {
    id: root
    objectName: "guidedCoordinateEntry"

    // The fly view's map, fitted to the typed point and the vehicle after "Set".
    property var map: null
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null

    readonly property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var controllerAdapter: guidedActions ? guidedActions.controller : null
    readonly property var geoAction: controllerAdapter ? controllerAdapter.geoAction : null
    readonly property var _follow: guidedActions && guidedActions.copilot ? guidedActions.copilot.followController : null
    readonly property bool _followInitializing: _follow !== null && _follow.state === FollowController.Initializing
    readonly property int _actionId: controllerAdapter && controllerAdapter.action ? controllerAdapter.action.id : GuidedAction.None
    readonly property bool positionReset: _actionId === GuidedAction.HomePosition
                                          || (_actionId === GuidedAction.VehiclePosition && vehicle && !vehicle.armed)
    readonly property var _unitsFact: Orvane.settingsManager ? Orvane.settingsManager.unitsSettings.coordinateUnits : null
    // 0 decimal degrees, 1 MGRS, 2 degrees minutes seconds.
    readonly property int units: _unitsFact ? _unitsFact.rawValue : 0
    readonly property var _conversion: Orvane.unitsConversion
    readonly property var _actionCoordinate: geoAction ? geoAction.coordinate.value : QtPositioning.coordinate()
    // Read only while the panel shows: the typed texts mean nothing before.
    readonly property var typedCoordinate: visible ? _typed() : QtPositioning.coordinate()
    property bool editOpen: false
    // The readouts measured for this action's point; before that (no point chosen yet, or
    // the last action's values) they read "N/A".
    readonly property bool _measured: controllerAdapter !== null && controllerAdapter.readoutsMeasured
    function _readout(text) {
        return _measured ? text : qsTr("N/A")
    }

    visible: geoAction !== null && geoAction.mapClicksEnabled && !_followInitializing
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 16
    radius: 6
    color: pal.window
    opacity: 0.95

    // The altitude typed, in metres; NaN while the field holds no number.
    function _typedAltitude() {
        var text = altitudeField.text.trim()
        if (text === "" || isNaN(Number(text))) {
            return NaN
        }
        var value = Number(text)
        return _conversion ? Number(_conversion.appSettingsVerticalDistanceUnitsToMeters(value)) : value
    }

    function _dmsValid(text) {
        return /^\s*-?\d{1,3}\s+\d{1,2}\s+\d{1,2}(\.\d{1,6})?\s*$/.test(text)
    }

    function _typed() {
        var c
        if (units === 1) {
            c = mgrsField.text.trim() === "" ? null : Orvane.mgrsToPositionFormat(mgrsField.text)
        } else if (units === 2) {
            if (!_dmsValid(latField.text) || !_dmsValid(lonField.text)) {
                return QtPositioning.coordinate()
            }
            c = Orvane.dmsStringToPositionFormat(latField.text, lonField.text)
        } else {
            var lat = latField.text.trim() === "" ? NaN : Number(latField.text)
            var lon = lonField.text.trim() === "" ? NaN : Number(lonField.text)
            c = QtPositioning.coordinate(lat, lon)
        }
        if (!c || !c.isValid) {
            return QtPositioning.coordinate()
        }
        var result = QtPositioning.coordinate(c.latitude, c.longitude)
        if (positionReset) {
            var altitude = _typedAltitude()
            if (!isNaN(altitude)) {
                result.altitude = altitude
            }
        } else if (_actionCoordinate && !isNaN(_actionCoordinate.altitude)) {
            result.altitude = _actionCoordinate.altitude
        }
        return result
    }

    function refreshFields() {
        var c = _actionCoordinate
        if (!c || !c.isValid) {
            return
        }
        var texts = units === 0 ? [] : Orvane.getDisplayCoordinate(c)
        if (units === 1) {
            mgrsField.text = texts.length > 0 ? texts[0] : ""
        } else if (units === 2) {
            latField.text = texts.length > 0 ? texts[0] : ""
            lonField.text = texts.length > 1 ? texts[1] : ""
        } else {
            latField.text = c.latitude.toFixed(6)
            lonField.text = c.longitude.toFixed(6)
        }
        altitudeField.text = isNaN(c.altitude) ? ""
                           : (_conversion ? Number(_conversion.metersToAppSettingsVerticalDistanceUnits(c.altitude)) : c.altitude).toFixed(1)
    }

    function set() {
        var c = typedCoordinate
        if (!geoAction || !c.isValid) {
            return
        }
        geoAction.coordinate.value = c
        refreshFields()
        var here = vehicle ? vehicle.coordinate : null
        if (map && here && here.isValid && c.distanceTo(here) > 1 && map.fitViewportToCoordinates) {
            map.fitViewportToCoordinates([c, here])
        }
    }

    on_ActionCoordinateChanged: if (visible && _actionCoordinate && _actionCoordinate.isValid) refreshFields()
    onUnitsChanged: if (visible) refreshFields()
    onGeoActionChanged: { editOpen = false; if (visible) refreshFields() }
    onVisibleChanged: if (visible) refreshFields()

    OrvPalette { id: pal }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        Label {
            text: root.controllerAdapter && root.controllerAdapter.action ? root.controllerAdapter.action.name : ""
            font.bold: true
            color: pal.text
        }
        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 2
            Label { text: qsTr("Distance from Vehicle:"); color: pal.text }
            Label {
                objectName: "distanceToEntryPoint"
                text: root._readout(root.controllerAdapter ? root.controllerAdapter.distanceToEntryPoint : "")
                color: !root.controllerAdapter || root.controllerAdapter.distanceToEntryPointExceeded ? pal.colorRed : pal.text
            }
            Label { visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo; text: qsTr("Distance from Home:"); color: pal.text }
            Label {
                objectName: "distanceToHome"
                visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo
                text: root._readout(root.controllerAdapter ? root.controllerAdapter.distanceToHome : "")
                color: pal.text
            }
            Label { visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo; text: qsTr("Time to action:"); color: pal.text }
            Label {
                visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo
                text: root._readout(root.controllerAdapter ? root.controllerAdapter.timeToEntryPoint : "")
                color: pal.text
            }
            Label { visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo; text: qsTr("Station time:"); color: pal.text }
            Label {
                visible: root.controllerAdapter && root.controllerAdapter.showAdditionalInfo
                text: root._readout(root.controllerAdapter ? root.controllerAdapter.stationTime : "")
                color: pal.text
            }
        }
        // "Center POI:" and, after it, the switch: the indicator follows its label, drawn in
        // the panel's colours, grey (and still seen) while the vehicle can point at nothing.
        Switch {
            id: centerPoi
            objectName: "centerPoiSwitch"
            visible: root._actionId === GuidedAction.Orbit
            LayoutMirroring.enabled: true
            indicator: Rectangle {
                objectName: "centerPoiIndicator"
                implicitWidth: 40
                implicitHeight: 20
                x: centerPoi.mirrored ? centerPoi.width - width - centerPoi.rightPadding : centerPoi.leftPadding
                y: centerPoi.topPadding + (centerPoi.availableHeight - height) / 2
                radius: height / 2
                color: centerPoi.checked ? pal.buttonHighlight : "transparent"
                border.width: 1
                border.color: centerPoi.enabled ? pal.text : pal.colorGrey
                Rectangle {
                    width: parent.height - 6
                    height: width
                    radius: width / 2
                    y: 3
                    x: centerPoi.checked ? parent.width - width - 3 : 3
                    color: centerPoi.enabled ? (centerPoi.checked ? pal.buttonHighlightText : pal.text) : pal.colorGrey
                }
            }
            text: qsTr("Center POI:")
            checked: false
            enabled: root.vehicle && root.vehicle.gimbalManager ? root.vehicle.gimbalManager.roiSupported : false
            onToggled: if (root.guidedActions && root.guidedActions.cascadeController) root.guidedActions.cascadeController.orbitPoi = checked
        }
        Button {
            objectName: "editPositionToggle"
            visible: !root.positionReset
            text: qsTr("Edit Position")
            checkable: true
            checked: root.editOpen
            onToggled: root.editOpen = checked
        }
        ColumnLayout {
            visible: root.editOpen || root.positionReset
            spacing: 4
            Label {
                text: root.units === 1 ? qsTr("MGRS coordinates:") : root.units === 2 ? qsTr("DMS coordinates") : qsTr("WGS84 coordinates")
                color: pal.text
            }
            RowLayout {
                visible: root.units !== 1
                Label { text: qsTr("Lat:"); color: pal.text }
                TextField {
                    id: latField
                    objectName: "latitudeField"
                    placeholderText: root.units === 2 ? qsTr("example: -11 30 6") : ""
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                visible: root.units !== 1
                Label { text: qsTr("Lon:"); color: pal.text }
                TextField {
                    id: lonField
                    objectName: "longitudeField"
                    placeholderText: root.units === 2 ? qsTr("example: -11 30 6") : ""
                    Layout.fillWidth: true
                }
            }
            TextField {
                id: mgrsField
                objectName: "mgrsField"
                visible: root.units === 1
                color: text !== "" && !root.typedCoordinate.isValid ? pal.colorRed : pal.text
                Layout.fillWidth: true
            }
            // Only a position reset takes a typed altitude.
            RowLayout {
                objectName: "altitudeRow"
                visible: root.positionReset
                Label {
                    text: qsTr("Alt:")
                    color: pal.text
                }
                TextField {
                    id: altitudeField
                    objectName: "altitudeField"
                    Layout.fillWidth: true
                    onEditingFinished: {
                        if (!root.geoAction) {
                            return
                        }
                        // The typed altitude, decimals kept, leads while the point is written.
                        var altitude = root._typedAltitude()
                        if (!isNaN(altitude)) {
                            root.geoAction.setPriorityAltitude(altitude)
                        }
                        if (root.typedCoordinate.isValid) {
                            root.geoAction.coordinate.value = root.typedCoordinate
                        }
                        root.geoAction.setPriorityAltitude(NaN)
                    }
                }
                Label {
                    text: root._conversion && !isNaN(root._actionCoordinate.altitude) ? root._conversion.appSettingsVerticalDistanceUnitsString : ""
                    color: pal.text
                }
            }
            Button {
                objectName: "setCoordinate"
                text: qsTr("Set")
                enabled: root.typedCoordinate.isValid
                onClicked: root.set()
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0

// The fly view's guided-action bar: one view tool strip and, below it, one flight-tools
// strip for the active vehicle's kind (multi-rotor, tethered, boat, or fixed wing and
// VTOL), with the positioning panel ("Set Value") and the action list ("Select Action").
// Every button hands its function key to the guided-actions controller.
Item {
    id: bar
    objectName: "guidedActionBar"

    // The fly view's guided-actions controller; the strips exist once it is given.
    property var controller: null
    // The fly view's map, whose measuring a VTOL view strip switches off.
    property var map: null
    // The map is the main view (not the video).
    property bool mapIsMain: true
    /// The height the bar may take (0: as tall as its strips): strips that do not fit
    /// below each other stand side by side.
    property real maximumHeight: 0

    readonly property var vehicle: controller ? controller.activeVehicle : null
    readonly property bool hasVehicle: vehicle !== null && vehicle !== undefined
    readonly property string kind: !hasVehicle || (vehicle.multiRotor && !vehicle.tethered) ? "multiRotor"
                                 : vehicle.tethered ? "tethered"
                                 : vehicle.boat ? "boat" : "vtol"
    readonly property bool _live: hasVehicle && !vehicle.connectionLost
    readonly property bool stripsEnabled: _live && controller !== null && controller.isPilot
    readonly property bool _terminated: controller !== null && controller._vehicleTerminated
    // Flying as the tools that need flight see it: a terminated flight offers none of them.
    readonly property bool _flying: hasVehicle && vehicle.flying && !_terminated
    readonly property bool _armed: hasVehicle && vehicle.armed
    // A fixed wing is always in forward flight; a VTOL when it says so.
    readonly property bool _fwdFlight: hasVehicle && (vehicle.fixedWing || vehicle.vtolInFwdFlight)
    // A take-off under way, also one that has not left the ground: it can always be ended
    // by a return, a hold or (for vehicles that land where they are) a landing.
    readonly property bool _takeoffUnderWay: controller !== null && controller._takeoffUnderWay
    readonly property bool _roiSupported: hasVehicle && vehicle.gimbalManager ? vehicle.gimbalManager.roiSupported : false
    readonly property var _flyViewSettings: Orvane.settingsManager ? Orvane.settingsManager.flyViewSettings : null
    readonly property bool _positionResetShown: _flyViewSettings !== null
                                                && ((_flyViewSettings.displayGNSSDeniedFeatures && _flyViewSettings.displayGNSSDeniedFeatures.rawValue === true)
                                                    || (_flyViewSettings.vehicleHomePositionFeature && _flyViewSettings.vehicleHomePositionFeature.rawValue === true))
    readonly property bool _homeFeature: _flyViewSettings !== null && _flyViewSettings.vehicleHomePositionFeature
                                         && _flyViewSettings.vehicleHomePositionFeature.rawValue === true
    readonly property bool _advancedUi: Orvane.corePlugin ? Orvane.corePlugin.showAdvancedUI : false
    readonly property var _followController: controller !== null && controller.guidedActions && controller.guidedActions.copilot
                                             ? controller.guidedActions.copilot.followController : null
    readonly property bool _following: _followController !== null && _followController.state === FollowController.Enabled
    readonly property bool _canTakeoff: hasVehicle && vehicle.canTakeoff
    readonly property bool _canStartMission: hasVehicle && vehicle.canStartMission
    readonly property bool _anyResume: controller !== null
                                       && (controller.showResumeMission || controller.showLandAbort || controller.showContinueMission)
    readonly property bool _anyStartOrResume: controller !== null && (controller.showStartMission || _anyResume)
    readonly property bool _missionButtonVisible: controller !== null
                                                  && (!controller._vehicleInMissionMode || (!_armed && controller._missionItemCount > 0))
    readonly property var _winchControl: (typeof onlineService !== "undefined" && onlineService) ? onlineService.deliveryControl : null
    readonly property bool _winchOffered: Orvane.settingsManager !== null && Orvane.settingsManager.appSettings.enableWinchControl
                                          && Orvane.settingsManager.appSettings.enableWinchControl.rawValue === true
    readonly property bool _vtolTakeoffEnabled: hasVehicle && controller !== null && vehicle.homePositionValid && controller.showTakeoff && _canTakeoff
                                                && vehicle.parameterManager && vehicle.parameterManager.parametersReady

    implicitWidth: stripsLoader.item ? stripsLoader.item.implicitWidth : 0
    implicitHeight: stripsLoader.item ? stripsLoader.item.implicitHeight : 0

    function run(functionKey, viewStrip) {
        if (!controller) {
            return
        }
        if (viewStrip) {
            if (controller.guidedActions) {
                controller.guidedActions.discard()
            }
            if (kind === "vtol" && map) {
                if (map.measureMode !== undefined) {
                    map.measureMode = ""
                }
                if (map.boatMeasureClicks !== undefined) {
                    map.boatMeasureClicks = false
                }
            }
        }
        if (functionKey === controller.functionKeyGpsFixedwingLanding) {
            gpsLandingConfirm.open()
            return
        }
        controller.initialize(functionKey)
    }

    OrvPalette { id: pal }

    Loader {
        id: stripsLoader
        active: bar.controller !== null && bar.controller !== undefined
        sourceComponent: stripsComponent
    }

    Component {
        id: stripsComponent

    Flow {
        id: strips
        flow: Flow.TopToBottom
        spacing: 10
        // A height of the flow's own makes the strips that do not fit below each other
        // wrap into the next column; the bar is as large as the strips it shows.
        height: bar.maximumHeight > 0 ? bar.maximumHeight : 100000

        // The view tool strips.
        ColumnLayout {
            id: multiRotorViewStrip
            objectName: "multiRotorViewStrip"
            visible: bar.kind === "multiRotor"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedTakeoff"; text: qsTr("Takeoff"); viewStrip: true
                functionKey: bar.controller.functionKeyMultiRotorTakeoff
                visible: bar.controller.showTakeoff
                enabled: bar.controller.showTakeoff && bar._canTakeoff
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedLand"; text: qsTr("Land"); viewStrip: true
                functionKey: bar.controller.functionKeyLand
                visible: bar.controller.showLand && !bar.controller.showTakeoff
                enabled: bar.controller.showLand
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedPauseMission"; text: qsTr("Pause Mission"); viewStrip: true
                functionKey: bar.controller.functionKeyPause
                // Only a mission is paused as a mission: climbing in the take-off mode or
                // landing, the plain "Pause" below holds the vehicle.
                visible: bar.controller.showPause && !bar.controller.showTakeoff && bar.controller._vehicleInMissionMode
                enabled: bar.controller.showPause
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedMission"; text: qsTr("Mission"); viewStrip: true
                functionKey: bar.controller.functionKeyMission
                visible: bar._missionButtonVisible
                enabled: (bar._anyStartOrResume && bar._canStartMission) || (bar._flying && bar._anyResume)
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedReturn"; text: qsTr("Return"); viewStrip: true
                functionKey: bar.controller.functionKeyRTL
                visible: bar.controller.showRTL
                enabled: bar._armed && (bar._flying || bar._takeoffUnderWay) && bar.controller.showRTL
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedPause"; text: qsTr("Pause"); viewStrip: true
                functionKey: bar.controller.functionKeyPause
                visible: bar.controller.showPause && !bar.controller._vehicleInMissionMode && !bar.controller.showAbort
                enabled: bar.controller.showPause
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedAbort"; text: qsTr("Abort"); viewStrip: true
                functionKey: bar.controller.functionKeyAbort
                visible: bar.controller.showAbort
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedWinchControl"; text: qsTr("Winch Control"); viewStrip: true
                functionKey: bar.controller.functionKeyWinchControl
                // On while the winch panels show, whoever opened them.
                checked: bar._winchControl !== null && bar._winchControl !== undefined && bar._winchControl.showFlyView
                visible: bar._winchOffered
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        ColumnLayout {
            id: vtolViewStrip
            objectName: "vtolViewStrip"
            visible: bar.kind === "vtol"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedVtolTakeoff"; text: qsTr("VTOL Takeoff"); viewStrip: true
                functionKey: bar.controller.functionKeyModifyLandApproachesAndVtolTakeoff
                visible: bar.hasVehicle && bar.vehicle.vtol && bar.mapIsMain && (bar.controller.showTakeoff || !bar.controller.showLand)
                enabled: bar._vtolTakeoffEnabled
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedFwTakeoff"; text: qsTr("FW Takeoff"); viewStrip: true
                functionKey: bar.controller.functionKeyFixedWingTakeoff
                visible: bar.hasVehicle && bar.vehicle.fixedWing && bar.mapIsMain
                enabled: bar._vtolTakeoffEnabled
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolReturn"; text: qsTr("Return"); viewStrip: true
                functionKey: bar.controller.functionKeyRTLOrLandApproaches
                visible: bar.controller.showRTL
                enabled: bar._armed && bar.controller.showRTL && ((bar._flying && bar._fwdFlight) || bar._takeoffUnderWay)
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolPause"; text: qsTr("Pause"); viewStrip: true
                functionKey: bar.controller.functionKeyPause
                visible: bar.controller.showPause && !bar.controller.showAbort
                enabled: bar.controller.showPause && (bar._fwdFlight || bar._takeoffUnderWay)
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolAbort"; text: qsTr("Abort"); viewStrip: true
                functionKey: bar.controller.functionKeyAbort
                visible: bar.controller.showAbort
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolMission"; text: qsTr("Mission"); viewStrip: true
                functionKey: bar.controller.functionKeyMission
                visible: bar._missionButtonVisible
                enabled: ((bar._anyStartOrResume && bar._canStartMission) || (bar._flying && bar._anyResume)) && bar.controller.isPilot
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        ColumnLayout {
            id: boatViewStrip
            objectName: "boatViewStrip"
            visible: bar.kind === "boat"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedBoatMission"; text: qsTr("Mission"); viewStrip: true
                functionKey: bar.controller.functionKeyMission
                visible: bar._missionButtonVisible
                enabled: (bar._anyStartOrResume && bar._canStartMission) || (bar._armed && bar._anyResume)
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedBoatPause"; text: qsTr("Pause"); viewStrip: true
                functionKey: bar.controller.functionKeyPause
                visible: bar.controller.showPause
                enabled: bar.controller.showPause
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedBoatReturn"; text: qsTr("Return"); viewStrip: true
                functionKey: bar.controller.functionKeyRTL
                visible: bar.controller.showRTL
                enabled: bar._armed && bar.controller.showRTL
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        ColumnLayout {
            id: tetheredViewStrip
            objectName: "tetheredViewStrip"
            visible: bar.kind === "tethered"
            enabled: bar._live
            spacing: 4
            GuidedActionButton {
                objectName: "guidedTetheredTakeoff"; text: qsTr("Takeoff"); viewStrip: true
                functionKey: bar.controller.functionKeyMultiRotorTakeoff
                visible: !bar._flying
                enabled: !bar._flying && bar.controller.isPilot && !bar._terminated
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedTetheredLand"; text: qsTr("Land"); viewStrip: true
                functionKey: bar.controller.functionKeyLand
                visible: bar._flying
                enabled: bar._flying && bar.controller.isPilot
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedTetheredPause"; text: qsTr("Pause"); viewStrip: true
                functionKey: bar.controller.functionKeyPause
                visible: bar._flying
                enabled: bar._flying && bar.controller.isPilot
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        // Under the Mission key: what keeps the vehicle's mission from being started.
        Label {
            objectName: "guidedMissionBlocked"
            visible: text !== "" && bar.kind !== "tethered" && bar._missionButtonVisible
            text: bar.controller.missionStartBlocked
            width: 200
            wrapMode: Text.WordWrap
            color: pal.warningText
        }

        // The flight-tools strips.
        ColumnLayout {
            id: multiRotorFlightTools
            objectName: "multiRotorFlightTools"
            visible: bar.kind === "multiRotor"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedPositionReset"; text: qsTr("Position && Heading Reset")
                visible: bar._positionResetShown
                onClicked: positionPanel.open()
            }
            GuidedActionButton {
                objectName: "guidedPoi"; text: qsTr("POI")
                functionKey: bar.controller.functionKeyPoi
                visible: bar.mapIsMain && bar._roiSupported
                enabled: bar._roiSupported
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedGoTo"; text: qsTr("Goto")
                functionKey: bar.controller.functionKeyGoTo
                visible: bar.mapIsMain
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedOrbit"; text: qsTr("Orbit")
                functionKey: bar.controller.functionKeyOrbit
                visible: bar.mapIsMain && bar.controller.showOrbit
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedChangeAltitude"; text: qsTr("Set Altitude")
                functionKey: bar.controller.functionKeyChangeAltitude
                visible: bar.controller.showChangeAlt
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedChangeSpeed"; text: qsTr("Change Speed")
                functionKey: bar.controller.functionKeyChangeSpeed
                visible: bar.controller.showChangeSpeed
                enabled: bar.controller.showChangeSpeed
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        ColumnLayout {
            id: vtolFlightTools
            objectName: "vtolFlightTools"
            visible: bar.kind === "vtol"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedVtolPositionReset"; text: qsTr("Position && Heading Reset")
                visible: bar._positionResetShown
                onClicked: positionPanel.open()
            }
            GuidedActionButton {
                objectName: "guidedVtolPoi"; text: qsTr("POI")
                functionKey: bar.controller.functionKeyPoi
                visible: bar.mapIsMain
                enabled: bar._roiSupported
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolOrbit"; text: qsTr("Orbit")
                functionKey: bar.controller.functionKeyOrbit
                visible: bar.mapIsMain && bar.controller.showOrbit && bar.hasVehicle
                         && ((bar.vehicle.vtol && bar._fwdFlight) || bar.vehicle.fixedWing)
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedFigureEight"; text: qsTr("Fig 8")
                functionKey: bar.controller.functionKeyFigureEight
                visible: bar.mapIsMain && bar.controller.showFigureEight && bar.hasVehicle
                         && ((bar.vehicle.vtol && bar._fwdFlight) || bar.vehicle.fixedWing)
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolChangeSpeed"; text: qsTr("Change Speed")
                functionKey: bar.controller.functionKeyChangeSpeed
                // Not offered for the Dudaro model.
                visible: bar._flying && !bar.vehicle.vector
                enabled: bar.controller.showChangeSpeed
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedVtolLand"; text: qsTr("Land")
                functionKey: bar.controller.functionKeyLand
                // Beyond the advanced interface while a take-off is under way: the bar always
                // offers the way to end it.
                visible: bar.controller.showLand && !bar.controller.showTakeoff && (bar._advancedUi || bar._takeoffUnderWay)
                enabled: bar.controller.showLand && (bar._advancedUi || bar._takeoffUnderWay)
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedFollow"; text: qsTr("Follow")
                functionKey: bar.controller.functionKeyFollow
                visible: bar.controller._followVisible && !bar.controller._hasTargetLanding && !bar._following
                enabled: bar._fwdFlight
                onTriggered: bar.run(functionKey, viewStrip)
            }
            // While the vehicle follows, the same place ends follow mode.
            GuidedActionButton {
                objectName: "guidedFollowDisable"; text: qsTr("Follow")
                visible: bar._following
                highlighted: true
                onClicked: {
                    if (bar.controller.guidedActions) {
                        bar.controller.guidedActions.disableFollowMode()
                    }
                }
            }
            GuidedActionButton {
                objectName: "guidedGpsFixedwingLanding"; text: qsTr("GPS Fixedwing Landing")
                functionKey: bar.controller.functionKeyGpsFixedwingLanding
                visible: bar.controller._hasTargetLanding && bar.hasVehicle && bar.vehicle.gpsFixedWingMode !== ""
                         && bar.vehicle.flightModes.indexOf(bar.vehicle.gpsFixedWingMode) >= 0
                enabled: !bar.controller._vehicleInGpsFixedWingMode
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedTransition"; text: qsTr("Transition")
                functionKey: bar.controller.functionKeyVtolTransition
                // Into forward flight only a VTOL that flies on: not one landing or in Land
                // (as PX4 reports a tailsitter that tipped over on the ground, armed), nor one
                // in its take-off (which ends in forward flight by itself, and may not have
                // left the ground), which are offered only the way back to hover from
                // forward flight.
                visible: bar.hasVehicle && bar.vehicle.vtol && bar._flying
                         && (bar._fwdFlight || !(bar.controller._vehicleLanding || bar.controller._vehicleInLandMode
                                                 || bar._takeoffUnderWay))
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }

        ColumnLayout {
            id: boatFlightTools
            objectName: "boatFlightTools"
            visible: bar.kind === "boat"
            enabled: bar.stripsEnabled
            spacing: 4
            GuidedActionButton {
                objectName: "guidedBoatGoTo"; text: qsTr("Goto")
                functionKey: bar.controller.functionKeyGoTo
                visible: bar.mapIsMain
                enabled: bar._armed
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedBoatChangeSpeed"; text: qsTr("Change Speed")
                functionKey: bar.controller.functionKeyChangeSpeed
                visible: bar.controller.showChangeSpeedBoat
                enabled: bar.controller.showChangeSpeedBoat
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedBoatLatLonBearing"; text: qsTr("Lat/lon Bearing")
                // The map's own clicks, switched on and off here: no guided action.
                checked: bar.map !== null && bar.map.boatMeasureClicks === true
                onClicked: if (bar.map && bar.map.boatMeasureClicks !== undefined) bar.map.boatMeasureClicks = !bar.map.boatMeasureClicks
            }
        }

        ColumnLayout {
            id: tetheredFlightTools
            objectName: "tetheredFlightTools"
            visible: bar.kind === "tethered"
            enabled: bar._live
            spacing: 4
            GuidedActionButton {
                objectName: "guidedTetheredPoi"; text: qsTr("POI")
                functionKey: bar.controller.functionKeyPoi
                visible: bar.mapIsMain && bar._roiSupported
                onTriggered: bar.run(functionKey, viewStrip)
            }
            GuidedActionButton {
                objectName: "guidedTetheredChangeAltitude"; text: qsTr("Set Altitude")
                functionKey: bar.controller.functionKeyChangeAltitude
                visible: bar._flying
                enabled: bar._flying
                onTriggered: bar.run(functionKey, viewStrip)
            }
        }
    }

    }

    // The positioning panel.
    Popup {
        id: positionPanel
        objectName: "setValuePanel"
        x: stripsLoader.width + 8
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: pal.window; radius: 6; border.color: pal.colorGrey }
        ColumnLayout {
            spacing: 6
            Label { text: qsTr("Set Value"); font.bold: true; color: pal.text }
            Button {
                objectName: "setHomePosition"
                text: qsTr("Home Position")
                enabled: bar._homeFeature && bar.hasVehicle && bar.vehicle.isGpsGlobalOriginSet
                Layout.fillWidth: true
                onClicked: { positionPanel.close(); if (bar.controller.guidedActions) bar.controller.guidedActions.initializeAction(GuidedAction.HomePosition) }
            }
            Button {
                objectName: "setVehiclePosition"
                text: qsTr("Vehicle Position")
                enabled: bar.controller !== null && bar.controller.vehiclePositionAvailable
                Layout.fillWidth: true
                onClicked: { positionPanel.close(); if (bar.controller.guidedActions) bar.controller.guidedActions.initializeAction(GuidedAction.VehiclePosition) }
            }
            Button {
                objectName: "setCfovPosition"
                text: qsTr("CFoV Position")
                Layout.fillWidth: true
                onClicked: { positionPanel.close(); if (bar.controller.guidedActions) bar.controller.guidedActions.initializeAction(GuidedAction.CfovPosition) }
            }
            Button {
                objectName: "setVehicleHeading"
                text: qsTr("Vehicle Heading")
                visible: false
                Layout.fillWidth: true
                onClicked: { positionPanel.close(); if (bar.controller.guidedActions) bar.controller.guidedActions.initializeAction(GuidedAction.VehicleHeading) }
            }
        }
    }

    // The GPS fixed-wing landing changes the vehicle's mode: held to confirm like every
    // guided action, by the pilot station only.
    Popup {
        id: gpsLandingConfirm
        objectName: "gpsLandingConfirm"
        x: stripsLoader.width + 8
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: pal.window; radius: 6; border.color: pal.colorGrey }
        ColumnLayout {
            spacing: 6
            Label { text: qsTr("GPS Fixedwing Landing"); font.bold: true; color: pal.text }
            HoldToConfirmButton {
                objectName: "gpsLandingHold"
                enabled: bar.controller !== null && bar.controller.isPilot
                onAccepted: {
                    gpsLandingConfirm.close()
                    if (bar.controller) {
                        bar.controller.initialize(bar.controller.functionKeyGpsFixedwingLanding)
                    }
                }
            }
        }
    }
}

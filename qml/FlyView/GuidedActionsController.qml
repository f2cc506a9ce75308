import QtQuick 2.15

import Orvane 1.0
import GuidedActions 1.0

// Which guided actions suit the active vehicle's state, and which call of its guided
// actions each function key of the fly view's tool strips makes. No user interface of
// its own: the confirmation panel and the action views take over after a call.
QtObject {
    id: controller

    // The fly view's mission controller of the current plan; may be null.
    property var missionController: null
    // The action-list dialog and the altitude slider of the fly view.
    property var actionList: null
    property var altitudeSlider: null

    readonly property var activeVehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var guidedActions: activeVehicle ? activeVehicle.guidedActions : null
    readonly property var _capabilities: guidedActions ? guidedActions.vehicleCapabilities : null
    readonly property var _registry: activeVehicle ? activeVehicle.registryUiAdapter : null

    readonly property int functionKeyPause: 0
    readonly property int functionKeyMission: 1
    readonly property int functionKeyLand: 3
    readonly property int functionKeyVtolTransition: 4
    readonly property int functionKeyPoi: 8
    readonly property int functionKeyGoTo: 9
    readonly property int functionKeyOrbit: 10
    readonly property int functionKeyFigureEight: 11
    readonly property int functionKeyChangeAltitude: 12
    readonly property int functionKeyChangeSpeed: 13
    readonly property int functionKeyMultiRotorTakeoff: 14
    readonly property int functionKeyRTL: 15
    readonly property int functionKeyFixedWingTakeoff: 16
    readonly property int functionKeyBoatOrbit: 17
    readonly property int functionKeyModifyLandApproachesAndVtolTakeoff: 20
    readonly property int functionKeyRTLOrLandApproaches: 21
    readonly property int functionKeyFollow: 30
    readonly property int functionKeyGpsFixedwingLanding: 51
    readonly property int functionKeyAbort: 53
    readonly property int functionKeyWinchControl: 60

    readonly property int actionMVStartMission: 1
    readonly property int actionMVPause: 2

    // A vehicle whose flight the autopilot has terminated flies no more: nothing is offered
    // for it.
    readonly property bool _vehicleTerminated: activeVehicle ? activeVehicle.flightTerminated === true : false
    readonly property bool _guidedActionsEnabled: activeVehicle !== null && activeVehicle !== undefined && !_vehicleTerminated
    readonly property bool _vehicleArmed: activeVehicle ? activeVehicle.armed : false
    readonly property bool _vehicleFlying: activeVehicle ? activeVehicle.flying : false
    readonly property bool _vehicleLanding: activeVehicle ? activeVehicle.landing : false
    readonly property string _flightMode: activeVehicle ? activeVehicle.flightMode : ""
    readonly property bool _vehiclePaused: activeVehicle ? _flightMode === activeVehicle.pauseFlightMode : false
    readonly property bool _vehicleInRTLMode: activeVehicle ? (_flightMode === activeVehicle.rtlFlightMode
                                                               || _flightMode === activeVehicle.smartRTLFlightMode) : false
    readonly property bool _vehicleInLandMode: activeVehicle ? _flightMode === activeVehicle.landFlightMode : false
    readonly property bool _vehicleInOrbitMode: activeVehicle ? _flightMode === activeVehicle.orbitFlightMode : false
    readonly property bool _vehicleInTakeoffMode: activeVehicle ? _flightMode === activeVehicle.takeoffFlightMode : false
    readonly property bool _vehicleInMissionMode: activeVehicle ? _flightMode === activeVehicle.missionFlightMode : false
    // A take-off under way: armed in a take-off mode, also while the vehicle still rolls
    // or waits for its launch on the ground; or armed in the mission while it has not left
    // its take-off: still on the ground (a launch that does not leave it, a plane's run),
    // or with the mission's take-off item, or one before it, the current one.
    readonly property bool _takeoffUnderWay: _vehicleArmed && !_vehicleTerminated
                                             && (_vehicleInTakeoffMode
                                                 || (activeVehicle ? _flightMode === activeVehicle.vtolTakeoffFlightMode : false)
                                                 || _missionTakeoffUnderWay)
    readonly property var _missionTakeoffItem: missionController ? missionController.takeoffMissionItem : null
    readonly property bool _missionTakeoffUnderWay: _vehicleInMissionMode
                                                    && (!_vehicleFlying
                                                        || (_missionTakeoffItem !== null && _currentMissionIndex >= 0
                                                            && _currentMissionIndex <= _missionTakeoffItem.sequenceNumber))
    readonly property bool _hasTargetLanding: _registry ? _registry.hasTargetLanding : false
    readonly property bool _hasCombatControls: _registry ? _registry.hasCombatControls : false
    readonly property bool _vehicleInGpsFixedWingMode: _hasTargetLanding && activeVehicle
                                                       && _flightMode === activeVehicle.gpsFixedWingMode
    // Set by a landing, cleared when the next flight starts: a resume is offered only
    // for the flight that ended last.
    property bool _vehicleWasFlying: false
    readonly property int _missionItemCount: missionController && missionController.visualItems ? missionController.visualItems.count : 0
    readonly property int _currentMissionIndex: missionController && missionController.currentMissionIndex !== undefined ? missionController.currentMissionIndex : -1
    readonly property int _resumeMissionIndex: missionController && missionController.resumeMissionIndex !== undefined ? missionController.resumeMissionIndex : -1
    // The mission settings come first among the plan's items: a mission has more.
    readonly property bool _missionAvailable: _missionItemCount > 1
    readonly property bool _missionActive: _vehicleArmed && (_vehicleInTakeoffMode || _vehicleInLandMode
                                                             || _vehicleInRTLMode || _vehicleInMissionMode)
    readonly property bool _isVTOL: activeVehicle ? activeVehicle.vtol : false
    readonly property bool _fixedWing: activeVehicle ? (activeVehicle.fixedWing || (activeVehicle.vtol && activeVehicle.vtolInFwdFlight)) : false
    readonly property bool _fixedWingOnApproach: activeVehicle ? activeVehicle.fixedWing && _vehicleLanding : false
    readonly property bool _pauseSupported: _capabilities ? _capabilities.pauseVehicleSupported : false
    readonly property bool _guidedModeSupported: _capabilities ? _capabilities.guidedModeSupported : false
    readonly property bool _takeoffSupported: _capabilities ? _capabilities.takeoffVehicleSupported : false
    // Orbit and figure eight are offered only where the vehicle's firmware flies them.
    readonly property bool showOrbit: _capabilities ? _capabilities.orbitModeSupported : false
    readonly property bool showFigureEight: _capabilities ? _capabilities.figureEightSupported : false
    // A take-off under way is held where it is, also on the ground.
    readonly property bool _allowedPauseModesVTOL: _pauseSupported && (_vehicleFlying || _takeoffUnderWay) && !_fixedWingOnApproach
    readonly property bool _allowedPauseModesMC: (_missionActive || _vehicleInOrbitMode) && _pauseSupported
                                                 && (_vehicleFlying || _takeoffUnderWay) && !_vehiclePaused
    readonly property bool _showChangeAltVehicle: activeVehicle && activeVehicle.multiRotor ? _vehiclePaused : !_missionActive
    readonly property bool _speedLimitsAvailable: activeVehicle
                                                  ? (_fixedWing ? activeVehicle.haveFWSpeedLimits
                                                                : activeVehicle.haveMCSpeedLimits && (_vehicleInRTLMode || _vehiclePaused))
                                                  : false
    readonly property var _currentCamera: activeVehicle && activeVehicle.dynamicCameras ? activeVehicle.dynamicCameras.currentCameraInstance : null
    readonly property bool _followVisible: _currentCamera ? _currentCamera.hasTracking === true : false
    readonly property bool _gnssDenied: activeVehicle ? (activeVehicle.guidanceConfig === 3 || activeVehicle.guidanceConfig === 2) : false
    readonly property bool _enforceSetWind: _registry ? _registry.enforceSetWindEstimate && _gnssDenied : false
    readonly property var _flyViewSettings: Orvane.settingsManager ? Orvane.settingsManager.flyViewSettings : null
    readonly property bool _gnssDeniedFeatures: _flyViewSettings !== null
                                                && _flyViewSettings.displayGNSSDeniedFeatures.rawValue === true
    // The operator places the vehicle's position estimate only for a vehicle that
    // navigates without satellites (vision or inertial only).
    readonly property bool vehiclePositionAvailable: _gnssDeniedFeatures && _gnssDenied
    // Knows nowhere it is: no position estimate and no satellite position, and no GPS
    // fusion that would bring one. The station sets the position estimate up by itself.
    readonly property bool _vehiclePositionUnknown: vehiclePositionAvailable && isPilot
                                                    && guidedActions !== null && guidedActions.enabled
                                                    && !activeVehicle.vehicleCoordinateValid
                                                    && !(activeVehicle.gps && activeVehicle.gps.rawGpsCoordValid)
    readonly property bool _missionHasTakeoff: missionController && missionController.takeoffMissionItem ? true : false
    // The vehicle's verdict on the mission it holds: its own words against it (empty while
    // it said none), and whether its verdict on a mission just sent is still to come.
    readonly property var _missionVerdict: missionController && missionController.vehicleVerdict ? missionController.vehicleVerdict : null
    readonly property string missionRefusal: _missionVerdict ? _missionVerdict.refusal : ""
    readonly property bool _missionVerdictAwaited: _missionVerdict ? _missionVerdict.awaiting : false

    readonly property bool isPilot: Orvane.isPilot !== false
    property bool holdPressed: false

    readonly property bool showRTL: _guidedActionsEnabled && _guidedModeSupported && !_vehicleInRTLMode
    readonly property bool showTakeoff: _guidedActionsEnabled && !_vehicleFlying && _takeoffSupported && !_takeoffUnderWay
    // A take-off under way can always be ended by a landing, also while the vehicle is
    // still on the ground (a launch that does not leave it).
    readonly property bool showLand: _guidedActionsEnabled && _vehicleArmed && _guidedModeSupported
                                     && !(activeVehicle && activeVehicle.fixedWing) && !_vehicleInLandMode
                                     && (_vehicleFlying || _takeoffUnderWay)
    readonly property bool showStartMission: _guidedActionsEnabled && _missionAvailable && !_missionActive && !_vehicleFlying
                                             && (_missionHasTakeoff || !_isVTOL)
    // The start offered and the vehicle's flight restrictions allowing it now: what the
    // Mission key and the action list set up. While they do not, the bar says why instead
    // (missionStartBlocked) and no start is held out for confirmation.
    readonly property bool _canStartMission: activeVehicle ? activeVehicle.canStartMission === true : false
    readonly property bool startMissionAllowed: showStartMission && _canStartMission
    // Why the mission the vehicle holds on the ground is not there to start: empty when it
    // is, or when there is none to start.
    readonly property string missionStartBlocked: {
        if (!_guidedActionsEnabled || !isPilot || !_missionAvailable || _missionActive || _vehicleFlying) {
            return ""
        }
        if (_isVTOL && !_missionHasTakeoff) {
            return qsTr("The mission has no take-off: %1 starts a mission on the ground only with its VTOL take-off. Add one in the plan view and upload the plan.")
                       .arg(activeVehicle.name)
        }
        if (!activeVehicle.canStartMission) {
            return qsTr("%1 does not allow a mission start now: its arming checks or the pre-flight checklist stop it.")
                       .arg(activeVehicle.name)
        }
        return ""
    }
    readonly property bool showContinueMission: _guidedActionsEnabled && _missionAvailable && !_missionActive && _vehicleArmed
                                                && _vehicleFlying && _currentMissionIndex < _missionItemCount
                                                && (!_isVTOL || (activeVehicle && activeVehicle.vtolInFwdFlight))
    readonly property bool showPause: _guidedActionsEnabled && _vehicleArmed && (_isVTOL ? _allowedPauseModesVTOL : _allowedPauseModesMC)
    readonly property bool showChangeAlt: _guidedActionsEnabled && _vehicleFlying && _guidedModeSupported && _vehicleArmed
                                          && _showChangeAltVehicle
    readonly property bool showChangeSpeed: _guidedActionsEnabled && _vehicleFlying && _guidedModeSupported && _vehicleArmed
                                            && _speedLimitsAvailable
    readonly property bool showChangeSpeedBoat: _guidedActionsEnabled && _vehicleArmed && _guidedModeSupported
                                                && (activeVehicle ? activeVehicle.haveBoatSpeedLimits : false)
    readonly property bool showLandAbort: _guidedActionsEnabled && _vehicleFlying && _fixedWingOnApproach
    readonly property bool showAbort: _guidedActionsEnabled && _vehicleFlying && !_vehicleInTakeoffMode && _hasCombatControls
    readonly property bool showResumeMission: activeVehicle !== null && activeVehicle !== undefined && !_vehicleTerminated && !_vehicleArmed
                                              && _vehicleWasFlying && _missionAvailable
                                              && _resumeMissionIndex > 0 && _resumeMissionIndex < _missionItemCount - 2

    // The vehicle has flown with the plan in hand: when that flight ends, the plan's start
    // is not set up unasked (the Mission key still offers it). A plan that arrives later
    // is offered again.
    property bool _flownWithThisPlan: false

    on_VehicleFlyingChanged: {
        if (!_vehicleFlying && activeVehicle) {
            _vehicleWasFlying = true
        } else if (_vehicleFlying) {
            _vehicleWasFlying = false
            _flownWithThisPlan = true
        }
    }
    onActiveVehicleChanged: {
        _vehicleWasFlying = false
        _flownWithThisPlan = false
        if (_offerVehicle !== activeVehicle) {
            _offerText = ""
        }
        if (_vehiclePositionUnknown) {
            Qt.callLater(_offerVehiclePosition)
        }
    }

    // Why the confirmation on screen was opened by the station itself, not by the
    // operator's key (empty then): the panel says so. It goes with that confirmation of
    // that vehicle.
    readonly property string offerReason: _offerVehicle === activeVehicle ? _offerText : ""
    property string _offerText: ""
    property var _offerVehicle: null
    property Connections _offerClosed: Connections {
        target: controller.guidedActions ? controller.guidedActions.confirm : null
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (!controller.guidedActions.confirm.visible) {
                controller._offerText = ""
                controller._startSetUp = false
            }
        }
    }
    // The mission's start is what the confirmation on screen sets up (asked for or offered).
    property bool _startSetUp: false
    // What the panel says over a start of a mission the vehicle refused: the vehicle's words.
    readonly property string startRefusal: _startSetUp && missionRefusal !== "" && activeVehicle
                                           ? qsTr("%1 refused this mission: \"%2\". It is not expected to start it: mend the plan and upload it again.")
                                                 .arg(activeVehicle.name).arg(missionRefusal)
                                           : ""
    property Connections _offerReplaced: Connections {
        target: controller.guidedActions ? controller.guidedActions.controller : null
        ignoreUnknownSignals: true
        function onActionIdChanged() { controller._offerText = "" }
    }
    function _offered(opened, reason) {
        if (opened) {
            _offerText = reason
            _offerVehicle = activeVehicle
        }
    }
    property Connections _planChanges: Connections {
        target: controller.missionController
        ignoreUnknownSignals: true
        function onVisualItemsChanged() { controller._flownWithThisPlan = false }
    }

    // Starts what the function key stands for on the active vehicle's guided actions.
    function initialize(functionKey) {
        var ga = guidedActions
        if (!activeVehicle || !ga) {
            return
        }
        _offerText = ""
        _startSetUp = false
        switch (functionKey) {
        case functionKeyPause:
            ga.initializeAction(GuidedAction.Pause)
            break
        case functionKeyMission:
            if (showStartMission) {
                if (_canStartMission) {
                    _startSetUp = _enforceSetWind ? ga.initializeCascade(Cascade.SetWindAndStartMission)
                                                  : ga.initializeAction(GuidedAction.StartMission)
                }
            } else if (showContinueMission) {
                ga.initializeAction(GuidedAction.ContinueMission)
            } else if (showLandAbort) {
                ga.initializeAction(GuidedAction.LandAbort)
            } else if (showResumeMission) {
                ga.initializeAction(GuidedAction.ResumeMission)
            } else {
                console.warn("Unknown mission action")
            }
            break
        case functionKeyLand:
            ga.initializeAction(GuidedAction.Land)
            break
        case functionKeyPoi:
            // Choosing a point of interest ends placing an augmented-reality marker by hand.
            if (typeof arMarkerController !== "undefined" && arMarkerController !== null) {
                arMarkerController.affiliationType = 0
            }
            ga.initializeAction(GuidedAction.Poi)
            break
        case functionKeyGoTo:
            ga.initializeAction(GuidedAction.GoTo)
            break
        case functionKeyOrbit:
            ga.initializeCascade(Cascade.OrbitAndPoi)
            break
        case functionKeyFigureEight:
            ga.initializeAction(GuidedAction.FigureEight)
            break
        case functionKeyChangeAltitude:
            ga.initializeAction(GuidedAction.ChangeAltitude)
            break
        case functionKeyChangeSpeed:
            ga.initializeAction(GuidedAction.ChangeSpeed)
            break
        case functionKeyMultiRotorTakeoff:
            ga.initializeCascade(Cascade.MultiRotorTakeoffAndArm)
            break
        case functionKeyFixedWingTakeoff:
            ga.initializeCascade(Cascade.FixedWingTakeoffAndArm)
            break
        case functionKeyBoatOrbit:
            ga.initializeAction(GuidedAction.Orbit)
            break
        case functionKeyModifyLandApproachesAndVtolTakeoff:
            ga.initializeCascade(_enforceSetWind ? Cascade.ModifyLandApproachesSetWindAndVtolTakeoff
                                                 : Cascade.ModifyLandApproachesAndVtolTakeoff)
            break
        case functionKeyRTL:
        case functionKeyRTLOrLandApproaches:
            ga.initializeAction(GuidedAction.Rtl)
            break
        case functionKeyVtolTransition:
            ga.initializeAction(activeVehicle.vtolInFwdFlight ? GuidedAction.VtolTransitionToHover
                                                              : GuidedAction.VtolTransitionToAero)
            break
        case functionKeyFollow:
            ga.initializeFollowMode()
            break
        case functionKeyGpsFixedwingLanding:
            // A mode change like the others: the pilot station only, after the operator's
            // confirmation (the strip asks for it before calling here).
            if (isPilot && activeVehicle.gpsFixedWingMode !== "") {
                activeVehicle.flightMode = activeVehicle.gpsFixedWingMode
            }
            break
        case functionKeyAbort:
            ga.initializeAction(GuidedAction.Abort)
            break
        case functionKeyWinchControl:
            // Shows or hides the winch panels of the delivery control.
            if (typeof onlineService !== "undefined" && onlineService && onlineService.deliveryControl) {
                onlineService.deliveryControl.showFlyView = !onlineService.deliveryControl.showFlyView
            }
            break
        default:
            console.warn("Unknown function key", functionKey)
            break
        }
    }

    // Acts on every vehicle of the multi-vehicle manager.
    function executeMVAction(actionCode, actionData, optionChecked) {
        var vehicles = Orvane.multiVehicleManager ? Orvane.multiVehicleManager.vehicles : null
        if (!vehicles) {
            return
        }
        for (var i = 0; i < vehicles.count; i++) {
            var vehicle = vehicles.get(i)
            var ga = vehicle ? vehicle.guidedActions : null
            if (!ga) {
                continue
            }
            if (actionCode === actionMVStartMission) {
                // Through each vehicle's own guided actions: its pilot check and its flight
                // restrictions decide; the multi-vehicle list's confirmation was the operator's.
                if (vehicle.canStartMission && ga.initializeAction(GuidedAction.StartMission)) {
                    ga.confirmAction()
                }
            } else if (actionCode === actionMVPause) {
                ga.executeAction(GuidedAction.Pause)
            } else {
                console.warn("Internal error: unknown actionCode", actionCode)
                return
            }
        }
    }

    // Fly-view reactions to the offers.
    property bool _continueAtNextModeUpdate: false
    // Looked at once the change that brought the offer has settled: a new plan clears
    // _flownWithThisPlan in the same turn as it makes the offer. A mission the vehicle
    // refused is not offered; one just sent is offered once the vehicle has had its time to
    // refuse it, unless the operator set something up meanwhile.
    onShowStartMissionChanged: if (showStartMission) Qt.callLater(_offerStartMission)
    on_MissionVerdictAwaitedChanged: if (!_missionVerdictAwaited && showStartMission) Qt.callLater(_offerStartMissionAfterVerdict)
    function _offerStartMissionAfterVerdict() {
        if (!(guidedActions && guidedActions.confirm && guidedActions.confirm.visible)) {
            _offerStartMission()
        }
    }
    function _offerStartMission() {
        if (showStartMission && !_flownWithThisPlan && missionRefusal === "" && !_missionVerdictAwaited
                && activeVehicle && activeVehicle.canStartMission && guidedActions) {
            var opened = _enforceSetWind ? guidedActions.initializeCascade(Cascade.SetWindAndStartMission)
                                         : guidedActions.initializeAction(GuidedAction.StartMission)
            _offered(opened, qsTr("Offered without being asked: %1 holds a mission and is on the ground. Close this unless you mean to fly the mission now.")
                                 .arg(activeVehicle.name))
            _startSetUp = opened
        }
    }
    // No longer allowed while its start waits for confirmation (offered or asked for): the
    // confirmation goes, as the bar now says why the start is not allowed.
    on_CanStartMissionChanged: {
        if (!_canStartMission && _startSetUp && guidedActions && guidedActions.confirm && guidedActions.confirm.visible) {
            guidedActions.discard()
        }
    }
    // Refused while its start is offered unasked: the offer goes.
    onMissionRefusalChanged: {
        if (missionRefusal !== "" && _startSetUp && _offerText !== "" && guidedActions) {
            guidedActions.discard()
        }
    }
    // Offered once the position is unknown, unless the operator has something set up.
    on_VehiclePositionUnknownChanged: if (_vehiclePositionUnknown) Qt.callLater(_offerVehiclePosition)
    function _offerVehiclePosition() {
        if (_vehiclePositionUnknown && !(guidedActions.confirm && guidedActions.confirm.visible)) {
            _offered(guidedActions.initializeAction(GuidedAction.VehiclePosition),
                     qsTr("Offered without being asked: %1 does not know where it is.")
                         .arg(activeVehicle.name))
        }
    }
    onShowLandAbortChanged: {
        if (showLandAbort && guidedActions) {
            _offered(guidedActions.initializeAction(GuidedAction.LandAbort),
                     qsTr("Offered without being asked: %1 is on its landing approach.").arg(activeVehicle.name))
        }
    }
    on_CurrentMissionIndexChanged: _continueAtNextModeUpdate = true

    property Connections _modeUpdates: Connections {
        target: controller.activeVehicle
        ignoreUnknownSignals: true
        function onFlightModeUpdated() {
            if (!controller._continueAtNextModeUpdate) {
                return
            }
            controller._continueAtNextModeUpdate = false
            if (controller.showContinueMission && controller.guidedActions) {
                controller._offered(controller.guidedActions.initializeAction(controller._currentMissionIndex < 2
                                                                              ? GuidedAction.StartMission
                                                                              : GuidedAction.ContinueMission),
                                    qsTr("Offered without being asked: the current mission item of %1 changed while it flies outside the mission.")
                                        .arg(controller.activeVehicle.name))
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Controls 1.0 as OrvControls
import Orvane.Palette 1.0

import Orvane.GroupPicturesPerAsset 1.0
import Orvane.Airmap 1.0
import GuidedActions 1.0
import GuidedActions.Controls 1.0 as GuidedControls

import "qrc:/toolbar" as Toolbar

// The fly view: the map with the active vehicle, its instrument panel, or a
// notice while no vehicle is connected: that the station waits for one while it
// listens on open links or auto-connect reopens its link, else how to add a link; the
// live video, small or filling the view, with the obstacles the vehicle senses drawn over it
// while it fills the view.
// The replay status bar plays a telemetry log back when the operator wants it.
// The guided-action bar at the left edge offers what suits the vehicle's state; the
// confirmation panel at the bottom centre and the sliders at the right edge take over.
Rectangle {
    id: view
    objectName: "flyViewContent"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // Pictures grouped per asset (the program's one manager).
    readonly property var groupPictures: groupPicturesPerAssetManager
    // The active vehicle's plan as the vehicle holds it: the guided-action bar offers
    // starting, continuing and resuming its mission.
    readonly property var planMasterController: flyPlanMasterController

    color: pal.windowShadeDark
    implicitWidth: 800
    implicitHeight: 600

    /// Opens the preflight checklists.
    function openChecklist() {
        checklist.open()
    }

    OrvPalette { id: pal }
    Toolbar.OpenLinks { id: openLinks }

    // A vehicle that stays silent after its communication was lost is let go, unless it
    // is armed: then its links stay open and the operator is warned, until it is heard again.
    function _warnOfArmedVehicleLost(lostVehicle) {
        const window = Window.window
        if (!lostVehicle || !lostVehicle.armed || !window || !window.showMessage) {
            return
        }
        const text = qsTr("Communication lost to armed vehicle %1: its links stay open while the station waits for it.").arg(lostVehicle.id)
        window.showMessage(text, 2, 0)
        const regained = function(lost) {
            if (!lost) {
                lostVehicle.connectionLostChanged.disconnect(regained)
                if (window.withdrawMessages) {
                    window.withdrawMessages([text])
                }
            }
        }
        lostVehicle.connectionLostChanged.connect(regained)
    }
    Connections {
        target: Orvane.multiVehicleManager
        function onCommLossTimeout(lostVehicle) { view._warnOfArmedVehicleLost(lostVehicle) }
    }

    // The top of the panels at the top of the map (the coordinate panel, the sliders):
    // below the room of the map's "No network" notice, so that neither hides it nor its
    // close button, and neither moves when it comes or goes.
    readonly property real _panelsTop: 12 + (flyVideo.isMain ? 0 : flyMap.topNoticeRoom)

    // Leaving the fly view drops whatever guided action is being set up.
    onVisibleChanged: if (!visible && vehicle && vehicle.guidedActions) vehicle.guidedActions.discard()

    FlyViewMap {
        id: flyMap
        anchors.fill: parent
        // The map's left tool column keeps above the small video and, while the inspector is
        // offered, above its tabs too.
        controlsBottomInset: inspectorDrawer.offered ? inspectorDrawer.bottomInset + inspectorDrawer.tabsRoom
                                                     : flyVideo.cornerHeight
        // The notices at the map's top keep clear of the action bar and the payload panels
        // at the left and of the instrument panel at the right.
        noticeLeftInset: Math.max(guidedColumn.visible ? guidedColumn.x + guidedColumn.width : 0,
                                  payloadPanels.visible ? payloadPanels.x + payloadPanels.width : 0)
        noticeRightInset: instrumentPanel.visible ? view.width - instrumentPanel.x : 0
        vehicle: view.vehicle
        missionController: flyPlanMasterController.missionController
        groupPictures: view.groupPictures
    }

    FlyViewVideo {
        id: flyVideo
        objectName: "videoArea"
        anchors.fill: parent
    }

    // The obstacles around the vehicle, over the video while the video is the main view.
    ObstacleDistanceOverlay {
        vehicle: view.vehicle
    }

    Label {
        objectName: "noVehicleNotice"
        visible: !view.vehicle
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 24)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        padding: 8
        background: Rectangle { color: pal.windowShadeDark; opacity: 0.85; radius: 4 }
        // Between a lost vehicle's link closing and the next auto-connect pass no link is
        // open, but the station still waits for the vehicle: the pass opens the link again.
        readonly property bool autoConnectUDP: Orvane.linkManager ? Orvane.linkManager.autoConnectUDPActive : false
        text: openLinks.count > 0
              ? qsTr("Waiting for a vehicle. Listening on %1; a vehicle that sends there is connected by itself.").arg(openLinks.names.join(", "))
              : autoConnectUDP
                ? qsTr("Waiting for a vehicle. Reconnecting the auto-connect UDP link; a vehicle that sends there is connected by itself.")
                : qsTr("No Vehicle connected. Add and connect a link in Settings, Comm Links.")
        color: pal.text
    }

    FlyViewInstrumentPanel {
        id: instrumentPanel
        objectName: "instrumentPanel"
        visible: view.vehicle !== null && view.vehicle !== undefined
        vehicle: view.vehicle
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        // Above the map tools at the bottom right (and the map's position readout below them).
        maximumHeight: Math.max(0, mapTools.y - (mapTools.height > 0 ? 8 : 0) - y)
    }

    // The widget column below the instrument panel: the airspace panel, shown only where
    // the build supports that airspace service (the program's global says so).
    Column {
        id: widgetColumn
        objectName: "flyViewWidgets"
        anchors.right: parent.right
        anchors.top: instrumentPanel.visible ? instrumentPanel.bottom : parent.top
        anchors.margins: 12
        spacing: 8

        AirspaceControl {
            objectName: "airspaceControl"
            planView: false
            visible: Orvane.airmapSupported === true
        }
    }

    // The vehicle's cameras and its gimbal, each shown while the vehicle has one: right of
    // the guided-action bar, which keeps its place at the top whatever the vehicle carries,
    // and above the small video; taller than that room (a large font, both panels), they
    // scroll.
    Flickable {
        id: payloadPanels
        objectName: "payloadPanels"
        x: guidedColumn.x + guidedColumn.width + 8
        y: 12
        width: payloadColumn.implicitWidth + (interactive ? 12 : 0)
        // Down to the small video where it lies below them, else to the view's bottom.
        readonly property real _bottom: !flyVideo.visible || flyVideo.isMain || x >= flyVideo.cornerRight + 8
                                        ? view.height - 12 : view.height - flyVideo.cornerHeight - 8
        height: Math.max(0, Math.min(payloadColumn.implicitHeight, _bottom - y))
        contentWidth: payloadColumn.implicitWidth
        contentHeight: payloadColumn.implicitHeight
        clip: interactive
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        visible: view.vehicle !== null && view.vehicle !== undefined && payloadColumn.implicitHeight > 0
        ScrollBar.vertical: ScrollBar {
            policy: payloadPanels.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            width: 8
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: pal.text
                opacity: 0.5
            }
        }

        Column {
            id: payloadColumn
            spacing: 8

            FlyViewCameraPanel {
                objectName: "cameraPanel"
                vehicle: view.vehicle
                addsStationRecordings: true
                visible: _camera !== null
            }
            FlyViewGimbalPanel {
                objectName: "gimbalPanel"
                vehicle: view.vehicle
                visible: _hasGimbal
                roiPicking: flyMap.roiPicking
                onRoiPickToggled: flyMap.roiPicking = !flyMap.roiPicking
            }
        }
    }

    ArMarkerPanel { id: arMarkers; anchors.left: parent.left; anchors.top: parent.verticalCenter; anchors.leftMargin: 64; anchors.topMargin: 12; z: 5 }

    // The gimbal camera's system modes, at the right edge between the instrument panel and
    // the map tools, or left of the instrument panel where that room is too short for them.
    GimbalModeButtons {
        id: gimbalModes
        objectName: "gimbalModeButtons"
        vehicle: view.vehicle
        readonly property real _roomTop: instrumentPanel.visible ? instrumentPanel.y + instrumentPanel.height + 8 : 12
        readonly property real _roomBottom: mapTools.y - (mapTools.height > 0 ? 8 : 0)
        readonly property bool _besidePanel: _roomBottom - _roomTop < height
        x: _besidePanel ? instrumentPanel.x - width - 12 : view.width - width - 12
        y: _besidePanel ? Math.max(12, (view.height - height) / 2)
                        : Math.max(_roomTop, Math.min((view.height - height) / 2, _roomBottom - height))
    }

    // Map tools, at the right edge above the map's position readout: the vehicle's
    // preflight checklists, the winch panels while the settings offer winch control, and
    // the asset layer while the current camera can group its pictures. A tool strip of
    // these actions.
    OrvControls.ToolStripActionList {
        id: mapToolActions
        objectName: "mapToolActions"
        model: [
            OrvControls.ToolStripAction {
                objectName: "checklistAction"
                visible: view.vehicle !== null && view.vehicle !== undefined && checklist.vehicleChecklistUrl.toString() !== ""
                text: qsTr("Checklist")
                checkable: true
                checked: checklist.opened
                onTriggered: checklist.opened ? checklist.close() : checklist.open()
            },
            OrvControls.ToolStripAction {
                objectName: "winchControlAction"
                readonly property var _control: (typeof onlineService !== "undefined" && onlineService) ? onlineService.deliveryControl : null
                readonly property var _setting: Orvane.settingsManager ? Orvane.settingsManager.appSettings.enableWinchControl : null
                visible: _control !== null && _control !== undefined && _setting !== null && _setting.rawValue === true
                text: qsTr("Winch Control")
                iconSource: "/toolstrip/winch.svg"
                checkable: true
                checked: _control !== null && _control !== undefined && _control.showFlyView
                onTriggered: _control.showFlyView = !_control.showFlyView
            },
            OrvControls.ToolStripAction {
                objectName: "assetTagAction"
                visible: view.groupPictures !== null && view.groupPictures.available
                text: qsTr("Asset Tag")
                iconSource: "/toolstrip/picture.svg"
                // The asset layer's state, toggled here.
                checkable: true
                checked: view.groupPictures !== null && view.groupPictures.showGroupPicturePerAsset
                onTriggered: view.groupPictures.showGroupPicturePerAsset = !view.groupPictures.showGroupPicturePerAsset
            }
        ]
    }

    OrvControls.ToolStrip {
        id: mapTools
        objectName: "mapTools"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 12
        // Above the map's position readout, however many lines it takes at the font's size.
        anchors.bottomMargin: Math.max(64, flyMap.readoutRoom + 8)
        model: mapToolActions.model
        iconColor: pal.buttonText
    }

    PlanMasterController {
        id: flyPlanMasterController
        objectName: "flyViewPlanMasterController"
        flyView: true
        Component.onCompleted: start()
    }

    GuidedActionsController {
        id: guidedController
        objectName: "guidedActionsController"
        missionController: flyPlanMasterController.missionController
        actionList: guidedActionList
        altitudeSlider: guidedAltitudeSlider
    }

    // The guided-action bar at the left edge, beside the map's own controls, ending above
    // the marker menu: on a short view its strips stand side by side rather than running
    // under the menu or out of the view.
    Column {
        id: guidedColumn
        objectName: "guidedActionColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 72
        anchors.topMargin: 12
        spacing: 6
        visible: view.vehicle !== null && view.vehicle !== undefined

        GuidedActionBar {
            id: guidedBar
            controller: guidedController
            map: flyMap
            mapIsMain: !flyVideo.isMain
            maximumHeight: Math.max(0, arMarkers.y - 8 - guidedColumn.y
                                       - (actionListButton.visible ? actionListButton.height + guidedColumn.spacing : 0))
        }
        Button {
            id: actionListButton
            objectName: "guidedActionListButton"
            text: qsTr("Actions")
            width: 116
            visible: guidedActionList.visibleCount > 0
            enabled: guidedBar.stripsEnabled
            // Grey with the strips' buttons while it can't be used (communication lost).
            opacity: enabled ? 1 : 0.45
            onClicked: guidedActionList.open()
            // The list open when the vehicle stops answering (or the station gives up the
            // pilot role) offers nothing more.
            onEnabledChanged: if (!enabled) guidedActionList.close()
        }
    }

    GuidedActionList {
        id: guidedActionList
        controller: guidedController
        // Beside the bar, and below the room kept for the map's "No network" notice, as
        // the top panels: the list lies over neither the notice nor its close button.
        x: guidedColumn.x + guidedColumn.width + 8
        y: Math.max(guidedColumn.y, view._panelsTop)
        model: [
            { text: qsTr("Start the vehicle's mission."), title: qsTr("Start Mission"),
              functionKey: guidedController.functionKeyMission, visible: guidedController.startMissionAllowed },
            { text: qsTr("Continue the mission from its current item."), title: qsTr("Continue Mission"),
              functionKey: guidedController.functionKeyMission, visible: !guidedController.showStartMission && guidedController.showContinueMission },
            { text: qsTr("Resume the mission where the last flight ended."), title: qsTr("Resume Mission"),
              functionKey: guidedController.functionKeyMission,
              visible: !guidedController.showStartMission && !guidedController.showContinueMission && !guidedController.showLandAbort
                       && guidedController.showResumeMission },
            { text: qsTr("Abort the landing approach."), title: qsTr("Land Abort"),
              functionKey: guidedController.functionKeyMission,
              visible: !guidedController.showStartMission && !guidedController.showContinueMission && guidedController.showLandAbort },
            { text: qsTr("Change the vehicle's altitude."), title: qsTr("Set Altitude"),
              functionKey: guidedController.functionKeyChangeAltitude, visible: guidedController.showChangeAlt },
            { text: qsTr("Change the vehicle's speed."), title: qsTr("Change Speed"),
              functionKey: guidedController.functionKeyChangeSpeed, visible: guidedController.showChangeSpeed }
        ]
    }

    // The coordinate of the action being set up, at the top centre of the map.
    GuidedControls.CoordinateEntry {
        map: flyMap
        vehicle: view.vehicle
        visible: geoAction !== null && geoAction.mapClicksEnabled && !_followInitializing && !flyVideo.isMain
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: view._panelsTop
    }

    // The sliders and dials of the action being set up, at the right edge beside the
    // instrument panel.
    Row {
        objectName: "guidedSliders"
        anchors.right: instrumentPanel.visible ? instrumentPanel.left : parent.right
        anchors.top: parent.top
        anchors.margins: 12
        anchors.topMargin: view._panelsTop
        spacing: 8
        GuidedControls.WindDirectionSlider { vehicle: view.vehicle }
        GuidedControls.HeadingSlider { vehicle: view.vehicle }
        GuidedControls.WindSlider { vehicle: view.vehicle }
        GuidedControls.SpeedSlider { vehicle: view.vehicle }
        GuidedControls.AltitudeSlider { id: guidedAltitudeSlider; vehicle: view.vehicle }
    }

    // The confirmation panel, at the bottom centre.
    GuidedControls.Confirm {
        vehicle: view.vehicle
        missionController: guidedController.missionController
        offerReason: guidedController.offerReason
        missionRefusal: guidedController.startRefusal
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
    }

    FlyViewChecklist {
        id: checklist
        vehicle: view.vehicle
        x: mapTools.x - width - 8
        // Placed by the size its rows ask for: placed by its height, a list that opens
        // small (its page still loading) would keep the place, and the height, it opened
        // with.
        y: Math.max(8, mapTools.y + mapTools.height - implicitHeight)
    }

    GroupPictures {
        objectName: "groupPicturesPanel"
        manager: view.groupPictures
        visible: view.groupPictures !== null && view.groupPictures.showGroupPicturePerAsset
        anchors.right: mapTools.left
        anchors.bottom: mapTools.bottom
        anchors.rightMargin: 8
    }

    // The build's own overlay of the fly view.
    Loader {
        objectName: "flyViewOverlay"
        anchors.fill: parent
        source: Orvane.corePlugin && Orvane.corePlugin.options ? Orvane.corePlugin.options.flyViewOverlay : ""
        onLoaded: item.vehicle = Qt.binding(function() { return view.vehicle })
    }

    // The vehicle computer's jobs and the software compatibility warning.
    VehicleTasksNotices {
        anchors.fill: parent
    }

    // The MAVLink inspector, while the fly-view setting offers it.
    FlyViewInspectorDrawer {
        id: inspectorDrawer
        anchors.fill: parent
        // Its closed tabs above the small video and the replay bar.
        bottomInset: Math.max(flyVideo.cornerHeight, replayBar.visible ? replayBar.height : 0)
    }

    RemoteIdNotice {
        anchors.fill: parent
    }

    // Shown while the fly-view setting asks for it.
    LogReplayStatusBar {
        id: replayBar
        readonly property var _fact: Orvane.settingsManager && Orvane.settingsManager.flyViewSettings
                                     ? Orvane.settingsManager.flyViewSettings.showLogReplayStatusBar : null
        visible: _fact !== null && _fact.rawValue === true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0

import "qrc:/qml/Shell"

// Tool bar of the plan view: the plan's files (open, import, save, save as, KML
// export), its transfers with the vehicle (upload, download, clear), and where the plan
// stands: saved or not, in step with the vehicle or not, a transfer's progress, what
// keeps it from being saved or uploaded, and what the vehicle said of an upload it
// took but will not fly.
Rectangle {
    id: toolBar
    objectName: "planToolBar"

    property var planMasterController: null

    readonly property var _plan: planMasterController
    readonly property var _mission: _plan ? _plan.missionController : null
    readonly property var _vehicle: _plan ? _plan.managerVehicle : null
    readonly property bool _offline: _plan ? _plan.offline : true
    readonly property bool _syncing: _plan ? _plan.syncInProgress : false
    readonly property bool _dirty: _plan ? _plan.dirty : false
    readonly property bool _hasItems: _plan ? _plan.containsItems : false
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property var _planViewSettings: Orvane.settingsManager ? Orvane.settingsManager.planViewSettings : null

    // The readiness texts are answers of the plan, asked again whenever it changes.
    property string readyForSaveText: ""
    property string readyForUploadText: ""
    property int readyForUploadState: 0
    // What the vehicle's own settings will refuse in the plan, said before the upload.
    property string vehicleSettingsWarning: ""
    // What in the plan looks like a slip (an item thousands of kilometres off, a survey of
    // hundreds of thousands of photos, a far start without a take-off), asked again with
    // the readiness.
    property var implausibilityWarnings: []
    // What the vehicle said of the mission it holds: PX4 acknowledges a plan and then
    // checks it, and says so when it will not fly it (right after the upload, or once its
    // position has settled, which may be long after). A refusal of this plan stays with it
    // until it is edited, replaced or sent again, also once the vehicle holds another
    // mission; other warnings (its sensors settling) are not about the plan.
    readonly property var _verdict: _mission ? _mission.vehicleVerdict : null
    readonly property string vehicleRefusal: _mission && !_syncing ? _mission.vehicleRefusal : ""
    property bool _uploading: false
    property bool _downloading: false
    // A transfer the vehicle started by itself (its plan changed elsewhere), once its
    // first plan is in; and whether it brought the vehicle's plan into this one.
    property bool _vehicleTransfer: false
    property bool _vehiclePlanTaken: false
    // The vehicle this plan was last sent to or taken from, unedited since: a plan opened
    // from a file or kept from another vehicle is not on this one.
    property var _inStepWith: null
    // What became of this plan when the vehicle's changed elsewhere.
    property string notice: ""

    // The plan was made for another kind of vehicle or autopilot than the connected one
    // (a plan opened from a file keeps the vehicle it was made for). Asked again when
    // either vehicle's kind or the vehicle's state changes.
    readonly property var _planVehicle: _plan ? _plan.controllerVehicle : null
    readonly property bool vehicleMismatch: {
        if (!_mission || _offline || !_planVehicle || !_vehicle) {
            return false
        }
        var asked = [ _planVehicle.vehicleTypeString, _planVehicle.firmwareTypeString, _vehicle.vehicleTypeString,
                      _vehicle.firmwareTypeString, _vehicle.armed, _vehicle.flightMode ]
        return asked.length > 0 && _mission.sendToVehiclePreCheck() === 2
    }
    readonly property string vehicleMismatchText: vehicleMismatch
        ? qsTr("Plan made for %1 (%2); vehicle is %3 (%4)")
              .arg(_planVehicle.vehicleTypeString).arg(_planVehicle.firmwareTypeString)
              .arg(_vehicle.vehicleTypeString).arg(_vehicle.firmwareTypeString)
        : ""

    readonly property string syncStateText: {
        if (!_plan) {
            return ""
        }
        if (_syncing) {
            return qsTr("Syncing with vehicle")
        }
        if (_offline) {
            return _dirty ? qsTr("Unsaved changes") : (_hasItems ? qsTr("Saved") : qsTr("Empty plan"))
        }
        // The vehicle took the plan but said it will not fly it: not on the vehicle, whatever
        // the vehicle holds now.
        if (vehicleRefusal !== "") {
            return qsTr("Refused by vehicle")
        }
        if (!_dirty && _inStepWith !== null && _inStepWith === _vehicle) {
            // Right after an upload the vehicle may still refuse the plan. Both read at
            // once: the verdict's refusal ends its awaiting in the same change.
            if (_verdict && _verdict.refusal !== "") {
                return qsTr("Refused by vehicle")
            }
            return _verdict && _verdict.awaiting ? qsTr("Uploaded, awaiting the vehicle's check") : qsTr("In sync with vehicle")
        }
        return _hasItems ? qsTr("Not uploaded") : qsTr("Empty plan")
    }

    signal openRequested()
    signal importRequested()
    signal saveAsRequested()
    // Save to the plan's file (the plan view asks first when that would replace a file
    // unasked).
    signal saveRequested(string file)
    signal exportKmlRequested()
    signal missionsRequested()
    // The vehicle's plan, or a cleared one (and the vehicle's cleared too), in place of this
    // plan: the plan view asks first while the plan holds work it would lose.
    signal downloadRequested()
    signal clearRequested(bool vehicleToo)

    implicitHeight: ShellStyle.toolbarHeight
    color: ShellStyle.toolbarColor

    // The mission distance the readiness texts were last asked for.
    property real _checkedDistance: NaN

    // The readiness texts walk the whole plan: a burst of changes (a plan of thousands of
    // items being built) asks for them once, after the burst, and in a turn of their own
    // (a call posted by a change would be made in the change's turn).
    function _refreshSoon() {
        if (!refreshTimer.running) {
            refreshTimer.start()
        }
    }

    // The readiness first, the implausibility check (another walk of the plan) in the turn
    // after its answer. The plan answers a check within the call, or for a large plan once
    // it has walked it a slice a turn: the texts shown until then stay.
    Timer {
        id: refreshTimer
        interval: 1
        onTriggered: toolBar._checkReadiness()
    }
    Timer {
        id: implausibilityTimer
        interval: 1
        onTriggered: toolBar._checkImplausibility()
    }

    function _planStarted() {
        return _plan && _mission && _mission.visualItems
    }

    function _checkReadiness() {
        if (_planStarted()) {
            _mission.checkReadiness()
        } else {
            _showReadiness(null)
            implausibilityTimer.start()
        }
    }

    function _checkImplausibility() {
        if (_planStarted()) {
            _mission.checkImplausibility()
        } else {
            implausibilityWarnings = []
        }
    }

    // The readiness asked and answered within the call, whatever the plan's size: the
    // upload goes by it. The implausibility check, which also weighs every leg of the plan
    // against its fence, answers within the call for a plan that one slice walks and a
    // slice a turn for a larger one, as it does after an edit.
    function refreshReadiness() {
        _refreshReadinessTexts()
        _checkImplausibility()
    }

    function _refreshReadinessTexts() {
        // Nothing to ask before the plan has started and holds its item list. The readiness
        // answers in one walk of the plan.
        _showReadiness(_planStarted() ? _mission.readiness() : null)
    }

    function _showReadiness(readiness) {
        readyForSaveText = readiness ? readiness.saveText : ""
        readyForUploadText = readiness ? readiness.uploadText : ""
        readyForUploadState = readiness ? readiness.uploadState : 0
        vehicleSettingsWarning = readiness ? readiness.vehicleSettingsWarning : ""
    }

    // The Upload button: a plan that cannot go says why; an empty one would clear the
    // vehicle's plan, which the operator confirms first.
    function requestUpload() {
        if (!_plan || _offline || _syncing) {
            return
        }
        refreshReadiness()
        if (readyForUploadState !== 0) {
            notReadyDialog.text = readyForUploadText !== "" ? readyForUploadText : readyForSaveText
            notReadyDialog.open()
            return
        }
        if (!_hasItems) {
            emptyUploadDialog.open()
            return
        }
        if (vehicleMismatch) {
            mismatchUploadDialog.open()
            return
        }
        upload()
    }

    function upload() {
        if (!_plan || _offline || _syncing) {
            return
        }
        notice = ""
        _uploading = true
        _plan.sendToVehicle()
        // The vehicle's path app takes the predicted path beside the mission.
        var registry = _vehicle ? _vehicle.registryUiAdapter : null
        if (registry && registry.hasDubinsPath && _planViewSettings && _planViewSettings.useDubinsPath.rawValue === true) {
            _plan.uploadDubinsPath()
        }
    }

    function download() {
        if (!_plan || _offline || _syncing) {
            return
        }
        notice = ""
        _downloading = true
        _plan.loadFromVehicle()
    }

    function save() {
        if (!_plan) {
            return
        }
        if (_plan.currentPlanFile === "") {
            saveAsRequested()
        } else {
            saveRequested(_plan.currentPlanFile)
        }
    }

    // The vehicle's plan changed elsewhere: an edited plan stays as it is, an unedited one
    // shows the vehicle's.
    function _transferSettled() {
        if (_syncing) {
            return
        }
        if ((_downloading || _uploading) && !_dirty) {
            _inStepWith = _vehicle
        }
        _downloading = false
        _uploading = false
        if (_vehicleTransfer) {
            _vehicleTransfer = false
            // Another station is named only when one showed itself; otherwise the vehicle
            // may have changed its plan by itself, or a station it alone hears did.
            var byStation = _mission && _mission.otherStationSeen()
            if (_vehiclePlanTaken) {
                notice = byStation ? qsTr("The vehicle's plan was changed by another station and is shown here.")
                                   : qsTr("The vehicle's plan changed and is shown here.")
            } else if (_dirty || vehicleRefusal !== "") {
                var kept = _dirty ? qsTr("this edited plan is kept") : qsTr("this plan, which the vehicle refused, is kept")
                notice = (byStation ? qsTr("The vehicle's plan was changed by another station; %1.") : qsTr("The vehicle's plan changed; %1."))
                             .arg(kept) + " " + qsTr("Upload it to replace the vehicle's, or download the vehicle's.")
            }
        }
        refreshReadiness()
    }

    onPlanMasterControllerChanged: _refreshSoon()
    Component.onCompleted: refreshReadiness()

    Connections {
        target: toolBar._plan
        ignoreUnknownSignals: true
        function onDirtyChanged() {
            toolBar._refreshSoon()
            if (toolBar._dirty) {
                toolBar._inStepWith = null
            }
        }
        // What was said of another vehicle's plan is not said of this one's.
        function onManagerVehicleChanged() {
            toolBar._inStepWith = null
            toolBar.notice = ""
        }
        function onContainsItemsChanged() { toolBar._refreshSoon() }
        function onSyncInProgressChanged() {
            toolBar._refreshSoon()
            if (toolBar._syncing) {
                if (!toolBar._uploading && !toolBar._downloading && toolBar._vehicle
                        && toolBar._vehicle.initialPlanRequestComplete) {
                    toolBar._vehicleTransfer = true
                    toolBar._vehiclePlanTaken = false
                }
                return
            }
            // A plan moves in phases (fence, mission, rally points), each starting as the
            // one before ends; the transfer has ended when no next phase starts, and the
            // plan has taken what a download brought by then.
            Qt.callLater(toolBar._transferSettled)
        }
    }
    Connections {
        target: toolBar._mission
        ignoreUnknownSignals: true
        function onVisualItemsChanged() {
            toolBar._refreshSoon()
            // Another plan in hand (a file, a template, a clear, the vehicle's plan): what was
            // said of the one before is gone; what is said of the vehicle's plan that came
            // in follows once its transfer has settled.
            toolBar.notice = ""
        }
        function onReadinessChanged() { toolBar._refreshSoon() }
        function onWaypointPathChanged() { toolBar._refreshSoon() }
        function onMissionItemCountChanged() { toolBar._refreshSoon() }
        function onPlannedHomePositionChanged() { toolBar._refreshSoon() }
        function onTakeoffMissionItemChanged() { toolBar._refreshSoon() }
        // Each recalculation tells the distance, changed or not (a terrain answer for a
        // large plan's items, again and again): the plan is checked again when it changed.
        function onMissionDistanceChanged(missionDistance) {
            if (missionDistance !== toolBar._checkedDistance) {
                toolBar._checkedDistance = missionDistance
                toolBar._refreshSoon()
            }
        }
        function onImplausibilityWarningsChanged() { toolBar._refreshSoon() }
        function onReadinessChecked(readiness) {
            toolBar._showReadiness(readiness)
            implausibilityTimer.start()
        }
        function onImplausibilityChecked(warnings) { toolBar.implausibilityWarnings = warnings }
        function onNewItemsFromVehicle() {
            if (toolBar._vehicleTransfer) {
                toolBar._vehiclePlanTaken = true
            }
            // The vehicle's own plan, as it holds it.
            toolBar._inStepWith = toolBar._vehicle
        }
    }
    // Items added to or taken from the mission change what it is ready for.
    Connections {
        target: toolBar._mission ? toolBar._mission.visualItems : null
        ignoreUnknownSignals: true
        function onCountChanged() { toolBar._refreshSoon() }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: ShellStyle.margin
        anchors.rightMargin: ShellStyle.margin
        spacing: ShellStyle.margin

        Button {
            id: fileButton
            objectName: "planFileButton"
            text: qsTr("File")
            onClicked: fileMenu.open()

            Menu {
                id: fileMenu
                objectName: "planFileMenu"
                y: fileButton.height
                MenuItem {
                    objectName: "planOpenItem"
                    text: qsTr("Open...")
                    enabled: !toolBar._syncing
                    onTriggered: toolBar.openRequested()
                }
                MenuItem {
                    objectName: "planImportItem"
                    text: qsTr("Import...")
                    enabled: !toolBar._syncing
                    onTriggered: toolBar.importRequested()
                }
                MenuItem {
                    objectName: "planSaveItem"
                    text: qsTr("Save")
                    enabled: toolBar._hasItems && !toolBar._syncing
                    onTriggered: toolBar.save()
                }
                MenuItem {
                    objectName: "planSaveAsItem"
                    text: qsTr("Save As...")
                    enabled: toolBar._hasItems && !toolBar._syncing
                    onTriggered: toolBar.saveAsRequested()
                }
                MenuItem {
                    objectName: "planExportKmlItem"
                    text: qsTr("Save Mission As KML...")
                    enabled: toolBar._hasItems && !toolBar._syncing
                    onTriggered: toolBar.exportKmlRequested()
                }
            }
        }

        Button {
            objectName: "planMissionsButton"
            text: qsTr("Missions")
            onClicked: toolBar.missionsRequested()
        }
        Button {
            objectName: "planUploadButton"
            text: qsTr("Upload")
            // A plan not ready to go still takes the click, to say why.
            enabled: toolBar._plan !== null && !toolBar._offline && !toolBar._syncing
            highlighted: enabled && (toolBar._dirty || toolBar.vehicleRefusal !== "") && toolBar.readyForUploadState === 0
            onClicked: toolBar.requestUpload()
        }
        Button {
            objectName: "planDownloadButton"
            text: qsTr("Download")
            enabled: toolBar._plan !== null && !toolBar._offline && !toolBar._syncing
            onClicked: toolBar.downloadRequested()
        }
        Button {
            objectName: "planClearButton"
            text: qsTr("Clear")
            enabled: toolBar._plan !== null && !toolBar._syncing && (toolBar._hasItems || !toolBar._offline)
            onClicked: clearMenu.open()

            Menu {
                id: clearMenu
                objectName: "planClearMenu"
                y: parent.height
                MenuItem {
                    objectName: "planClearLocalItem"
                    text: qsTr("Clear Plan")
                    onTriggered: toolBar.clearRequested(false)
                }
                MenuItem {
                    objectName: "planClearVehicleItem"
                    text: qsTr("Clear Plan And Vehicle")
                    enabled: !toolBar._offline
                    onTriggered: toolBar.clearRequested(true)
                }
            }
        }

        // Where the plan stands, a line a thing to say: as many lines a column as the bar is
        // high, the lines after them in a column beside, each column as wide as the next, so
        // that every line is shown whole inside the bar (none under the map below it).
        GridLayout {
            id: statusLines
            objectName: "planStatusLines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            flow: GridLayout.TopToBottom
            rowSpacing: 0
            columnSpacing: ShellStyle.margin
            readonly property real _lineHeight: Math.max(1, syncStateLine.implicitHeight)
            rows: Math.max(1, Math.floor(toolBar.height / _lineHeight))

            Label {
                id: syncStateLine
                objectName: "planSyncState"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: toolBar.syncStateText
                color: toolBar._dirty ? ShellStyle.warningColor : ShellStyle.textColor
                elide: Text.ElideRight
            }
            ProgressBar {
                objectName: "planSyncProgress"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: toolBar._syncing
                from: 0
                to: 1
                value: toolBar._mission ? toolBar._mission.progressPct : 0
            }
            Label {
                objectName: "planReadiness"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                text: toolBar.readyForUploadText !== "" ? toolBar.readyForUploadText : toolBar.readyForSaveText
                color: ShellStyle.warningColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "planVehicleSettingsWarning"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                text: toolBar.vehicleSettingsWarning
                color: ShellStyle.warningColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "planVehicleMismatch"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                text: toolBar.vehicleMismatchText
                color: ShellStyle.warningColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "planImplausibilityWarning"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                // The first warning; the others, when there are more, on hover.
                text: toolBar.implausibilityWarnings.length === 0 ? ""
                      : toolBar.implausibilityWarnings.length === 1 ? toolBar.implausibilityWarnings[0]
                      : qsTr("%1 (and %2 more)").arg(toolBar.implausibilityWarnings[0]).arg(toolBar.implausibilityWarnings.length - 1)
                color: ShellStyle.warningColor
                elide: Text.ElideRight
                ToolTip.visible: implausibilityHover.hovered && text !== ""
                ToolTip.text: toolBar.implausibilityWarnings.join("\n")
                HoverHandler { id: implausibilityHover }
            }
            Label {
                objectName: "planVehicleRefusal"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                text: toolBar.vehicleRefusal !== "" ? qsTr("Vehicle: %1").arg(toolBar.vehicleRefusal) : ""
                color: ShellStyle.errorColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "planNotice"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: text !== ""
                text: toolBar.notice
                color: ShellStyle.warningColor
                elide: Text.ElideRight
            }
        }

        Label {
            objectName: "planFileName"
            Layout.maximumWidth: 260
            text: toolBar._plan && toolBar._plan.currentPlanFile !== "" ? toolBar._plan.currentPlanFile.split("/").pop() : ""
            color: ShellStyle.dimTextColor
            elide: Text.ElideMiddle
        }
    }

    // Why the plan cannot be uploaded yet.
    Dialog {
        id: notReadyDialog
        objectName: "planNotReadyDialog"
        property alias text: notReadyText.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 480, 480)
        modal: true
        title: qsTr("Plan Not Ready")
        standardButtons: Dialog.Ok
        Label {
            id: notReadyText
            width: notReadyDialog.availableWidth
            wrapMode: Text.Wrap
        }
    }

    // An empty plan uploaded clears what the vehicle holds.
    Dialog {
        id: emptyUploadDialog
        objectName: "planEmptyUploadDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 480, 480)
        modal: true
        title: qsTr("Upload Empty Plan")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: emptyUploadDialog.availableWidth
            wrapMode: Text.Wrap
            text: qsTr("The plan is empty. Uploading it clears the vehicle's mission, fence and rally points. Upload it?")
        }
        onAccepted: toolBar.upload()
    }

    // A plan made for another kind of vehicle goes to this one only when the operator
    // says so.
    Dialog {
        id: mismatchUploadDialog
        objectName: "planMismatchUploadDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 480, 480)
        modal: true
        title: qsTr("Plan For Another Vehicle")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            objectName: "planMismatchUploadText"
            width: mismatchUploadDialog.availableWidth
            wrapMode: Text.Wrap
            text: toolBar.vehicleMismatch
                  ? qsTr("This plan was made for a %1 vehicle (%2); the connected vehicle is %3 (%4). Upload it anyway?")
                        .arg(toolBar._planVehicle.vehicleTypeString).arg(toolBar._planVehicle.firmwareTypeString)
                        .arg(toolBar._vehicle.vehicleTypeString).arg(toolBar._vehicle.firmwareTypeString)
                  : ""
        }
        onAccepted: toolBar.upload()
    }
}

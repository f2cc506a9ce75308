import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0

// How a VTOL vehicle flies now, as it reports it: as a fixed wing, as a multi-rotor, or
// changing between the two. Other vehicles do not show it. A click opens its panel, from
// which the pilot station sets up the change to the other way of flying while the vehicle
// is in the air, through the vehicle's guided actions. On the fly view that view's
// confirmation panel confirms it; elsewhere the panel's own slider does.
IndicatorLabel {
    id: control
    objectName: "vtolModeIndicator"

    /// The tool bar gives the indicator room only for a VTOL vehicle.
    readonly property bool shown: _vehicle !== null && _vehicle !== undefined && _vehicle.vtol
    readonly property bool isPilot: Orvane.isPilot !== false
    readonly property var guidedActions: shown ? _vehicle.guidedActions : null
    readonly property var confirmModel: guidedActions ? guidedActions.confirm : null
    readonly property var _currentAction: guidedActions && guidedActions.controller ? guidedActions.controller.action : null
    /// The change offered: to the fixed wing while hovering, to the multi-rotor in forward
    /// flight; none on the ground or while a change is under way.
    readonly property int offeredTransition: !shown || !_vehicle.flying || _vehicle.vtolInTransition ? GuidedAction.None
                                             : _vehicle.vtolInFwdFlight ? GuidedAction.VtolTransitionToHover
                                             : GuidedAction.VtolTransitionToAero
    // The change set up from this panel and waiting for its slider.
    property bool pending: false
    readonly property bool confirmOffered: pending && confirmModel !== null && confirmModel.visible
                                           && confirmModel.requiresConfirmation && _currentAction !== null
                                           && (_currentAction.id === GuidedAction.VtolTransitionToAero
                                               || _currentAction.id === GuidedAction.VtolTransitionToHover)
    readonly property var _window: Window.window
    readonly property bool flyViewShown: _window !== null && _window.flyViewIndex !== undefined
                                         && _window.currentViewIndex === _window.flyViewIndex

    visible: shown
    caption: qsTr("VTOL")
    value: !shown ? "" : _vehicle.vtolInTransition ? qsTr("Transition")
                       : _vehicle.vtolInFwdFlight ? qsTr("Fixed Wing") : qsTr("Multi-Rotor")

    function openPanel() {
        if (shown) {
            pending = false
            vtolPanel.open()
        }
    }

    // Sets the change up on the vehicle's guided actions.
    function prepare() {
        var ga = guidedActions
        if (!ga || !isPilot || offeredTransition === GuidedAction.None) {
            return
        }
        var ready = ga.initializeAction(offeredTransition)
        if (ready && flyViewShown) {
            // The fly view's confirmation panel confirms it: one confirmation on screen.
            pending = false
            vtolPanel.close()
            return
        }
        pending = ready
    }

    function perform() {
        if (!confirmOffered || !isPilot) {
            return
        }
        confirmModel.confirm()
        pending = false
        vtolPanel.close()
    }

    onShownChanged: {
        if (!shown) {
            vtolPanel.close()
        }
    }
    // A change no longer offered (landed, or already under way) is not confirmed from here.
    onOfferedTransitionChanged: {
        if (pending && guidedActions) {
            guidedActions.discard()
        }
        pending = false
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openPanel() }

    Popup {
        id: vtolPanel
        objectName: "vtolPanel"
        y: control.height + 6
        width: 300
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }
        // Closed without the slider: the setup is dropped.
        onClosed: {
            if (control.pending && control.guidedActions) {
                control.guidedActions.discard()
            }
            control.pending = false
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                objectName: "vtolPanelState"
                text: qsTr("Flying as: %1").arg(control.value)
                font.bold: true
                color: pal.text
            }
            Label {
                objectName: "vtolObserverNotice"
                visible: !control.isPilot
                text: qsTr("Another station controls the vehicle: request control to command it.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorOrange
            }
            CommandButton {
                objectName: "vtolTransitionButton"
                visible: control.isPilot && control.offeredTransition !== GuidedAction.None
                text: control.offeredTransition === GuidedAction.VtolTransitionToHover ? qsTr("Transition to Multi-Rotor")
                                                                                        : qsTr("Transition to Fixed Wing")
                checked: control.pending
                onClicked: control.prepare()
            }
            ConfirmSlider {
                objectName: "vtolTransitionConfirm"
                visible: control.confirmOffered
                enabled: control.confirmOffered && control.confirmModel.executable
                text: qsTr("Slide to change")
                Layout.fillWidth: true
                onAccepted: control.perform()
            }
        }
    }
}

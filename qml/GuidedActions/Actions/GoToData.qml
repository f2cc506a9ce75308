import QtQuick 2.15

import GuidedActions 1.0

// The go-to the vehicle reports; a click starts a new go-to.
GeoActionData {
    id: view
    objectName: "goToData"
    text: "GoTo"
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.goTo : null
    onClicked: guidedActions.initializeAction(GuidedAction.GoTo)
}

import QtQuick 2.15

import GuidedActions 1.0

// The gimbal's point of interest; hidden while a point of interest is being set up.
GeoActionData {
    id: view
    objectName: "poiData"
    text: "POI"
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.poi : null
    labelVisible: !(guidedActions && guidedActions.controller && guidedActions.controller.poi)
    onClicked: guidedActions.initializeAction(GuidedAction.Poi)
}

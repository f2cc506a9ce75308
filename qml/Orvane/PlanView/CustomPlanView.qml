import QtQuick 2.15

import CustomQuickInterface 1.0
import Orvane.MissionFileMenu 1.0

// The plan view's overlay: the mission popup its tool bar opens, and the plan the
// popup hands over loaded or imported through the plan view's controllers.
Item {
    id: root
    objectName: "customPlanView"

    // Set by the plan view that loads the overlay.
    property var planView: null
    readonly property var _planMasterController: planView ? planView.planMasterController : null
    readonly property var _missionFileManager: CustomQuickInterface.missionFileManager
    readonly property var _appSettings: planView ? planView._appSettings : null

    function openMissionFiles() {
        missionFileMenu.open()
    }

    // The plan view saved its plan to this file.
    function planSaved(path) {
        if (path && path !== "" && _missionFileManager && _appSettings && _appSettings.enableMissionCloud.rawValue === true) {
            _missionFileManager.saveToCloud(path)
        }
    }

    function _showLoadedPlan() {
        if (planView) {
            planView._showWholePlan()
        }
        var mission = _planMasterController ? _planMasterController.missionController : null
        if (mission) {
            mission.setCurrentPlanViewSeqNum(0, true)
        }
    }

    MissionFileMenu {
        id: missionFileMenu
        parent: root.planView ? root.planView : root

        onLoadMissionFile: {
            if (root._planMasterController) {
                root._planMasterController.loadFromFile(file)
                root._showLoadedPlan()
            }
            close()
        }
        onImportMissionFile: {
            if (root._planMasterController && root._planMasterController.importFromFile(file)) {
                if (root._missionFileManager) {
                    root._missionFileManager.importMission(file)
                }
                root._showLoadedPlan()
                close()
            }
        }
    }
}

import QtQuick 2.15

import CustomQuickInterface 1.0
import Orvane.MissionFileMenu 1.0

// The plan view's overlay: the mission popup its tool bar opens, and the plan the
// popup hands over opened or imported through the plan view's controllers. A file is
// opened as the plan view's Open does it: read on a worker and built a slice at a time,
// the plan on show kept until the file's is complete.
Item {
    id: root
    objectName: "customPlanView"

    // Set by the plan view that loads the overlay.
    property var planView: null
    readonly property var _planMasterController: planView ? planView.planMasterController : null
    readonly property var _missionFileManager: CustomQuickInterface.missionFileManager
    readonly property var _appSettings: planView ? planView._appSettings : null

    // The open the popup asked for and not yet told of, and the file it imports (empty
    // for a load).
    property bool _opening: false
    property url _importing: ""

    function openMissionFiles() {
        missionFileMenu.open()
    }

    // The plan view saved its plan to this file.
    function planSaved(path) {
        if (path && path !== "" && _missionFileManager && _appSettings && _appSettings.enableMissionCloud.rawValue === true) {
            _missionFileManager.saveToCloud(path)
        }
    }

    // The plan view shows the whole of a plan opened; the first item is the current one
    // (as the plan made it when it took the file's list: not walked through again).
    function _showLoadedPlan() {
        var mission = _planMasterController ? _planMasterController.missionController : null
        if (mission) {
            mission.setCurrentPlanViewSeqNum(0, false)
        }
    }

    // As the plan view's Open and Import: a file of a kind the plan does not read is
    // refused before anything is asked, and work the plan holds is replaced only when the
    // operator says so.
    function _open(file, importing) {
        var supported = importing ? _planMasterController.fileUrlTypeSupported(file) : _planMasterController.fileTypeSupported(file)
        if (!supported) {
            return
        }
        var path = file.toString()
        var name = decodeURIComponent(path.substring(path.lastIndexOf("/") + 1))
        planView.askBeforeReplacing(importing ? qsTr("Import Plan") : qsTr("Open Plan"),
                                    qsTr("Replace it with the plan of %1?").arg(name), function() {
            if (!_planMasterController.loadingFile) {
                _opening = true
                _importing = importing ? file : ""
            }
            // While another file loads the open is refused, and the operator told.
            if (importing) {
                _planMasterController.openFileUrl(file)
            } else {
                _planMasterController.openFile(file)
            }
        })
    }

    Connections {
        target: root._planMasterController
        function onFileOpened(success) {
            // Another open refused while this one goes on says nothing of this one.
            if (!root._opening || (!success && root._planMasterController.loadingFile)) {
                return
            }
            var imported = root._importing
            root._opening = false
            root._importing = ""
            if (!success) {
                return
            }
            if (imported.toString() !== "") {
                if (root._missionFileManager) {
                    root._missionFileManager.importMission(imported)
                }
                missionFileMenu.close()
            }
            root._showLoadedPlan()
        }
    }

    MissionFileMenu {
        id: missionFileMenu
        parent: root.planView ? root.planView : root

        onLoadMissionFile: {
            if (root._planMasterController) {
                root._open(file, false)
            }
            close()
        }
        onImportMissionFile: {
            if (root._planMasterController) {
                root._open(file, true)
            }
        }
    }
}

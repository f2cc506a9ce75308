import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.MissionCloudManager 1.0

// The popup's title, the cloud's state while mission cloud is on, and the controls
// over the list: edit mode, import and the name filter.
ColumnLayout {
    id: root
    objectName: "missionFileMenuHeader"

    property var menu: null
    readonly property var _manager: menu ? menu.missionFileManager : null
    readonly property var _cloud: _manager ? _manager.missionCloudManager : null
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property bool _cloudEnabled: _appSettings ? _appSettings.enableMissionCloud.rawValue === true : false
    readonly property int _state: _cloud ? _cloud.missionsListRequestState : MissionCloudManager.RequestState.Idle
    property alias selectAll: selectAllSwitch.checked

    spacing: 4

    Label {
        objectName: "missionFileMenuTitle"
        text: qsTr("Missions")
        font.bold: true
        font.pointSize: 14
    }

    RowLayout {
        objectName: "missionCloudStatus"
        visible: root._cloudEnabled
        spacing: 6
        Label {
            visible: root._state === MissionCloudManager.RequestState.Error
            text: "\u26A0"
            color: "red"
        }
        BusyIndicator {
            visible: root._state === MissionCloudManager.RequestState.InProgress
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Label {
            visible: root._state !== MissionCloudManager.RequestState.Error && root._state !== MissionCloudManager.RequestState.InProgress
            text: "\u2601"
        }
        Label {
            objectName: "missionCloudStatusText"
            text: root._state === MissionCloudManager.RequestState.Error ? qsTr("Can not communicate to Cloud Kelvra")
                  : root._state === MissionCloudManager.RequestState.InProgress ? qsTr("Connecting to Cloud Kelvra")
                  : qsTr("Connected to Cloud Kelvra")
        }
    }

    RowLayout {
        spacing: 6
        Switch {
            id: selectAllSwitch
            objectName: "missionSelectAll"
            visible: root.menu ? root.menu.editMode : false
            text: qsTr("Select All")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "missionEditButton"
            text: qsTr("Edit")
            checkable: true
            checked: root.menu ? root.menu.editMode : false
            onClicked: if (root.menu) root.menu.editMode = !root.menu.editMode
        }
        Button {
            objectName: "missionImportButton"
            text: qsTr("Import")
            onClicked: if (root.menu) root.menu.askImport()
        }
        Button {
            objectName: "missionSearchButton"
            text: qsTr("Search")
            enabled: false
        }
    }

    TextField {
        objectName: "missionFilterField"
        Layout.fillWidth: true
        placeholderText: qsTr("Filter by name")
        onTextEdited: if (root._manager) root._manager.filterModel.setProxyFilterByName(text)
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The connection wizard: the paired vehicles, then choosing a radio, its settings,
// discovering a vehicle and pairing it; or the radio settings of a paired vehicle.
Item {
    id: wizard
    objectName: "connectionManagerWizard"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    property int currentPage: 0
    property string title: qsTr("Connection Manager")
    property string _lastVehicle: ""
    property bool _editSettingsVisible: false
    // What "Try Again" repeats: discovery, or pairing _lastVehicle.
    property bool _retryPairing: false
    property int _unpairedCount: connectionManager ? connectionManager.unpairedDevices.length : 0
    property int _previousUnpairedCount: 0
    /// The pause before discovery and pairing give up (2 and 3 minutes).
    property int discoveryTimeout: 120000
    property int pairingTimeout: 180000

    signal finished()

    OrvPalette { id: pal }

    function open() {
        if (!connectionManager || connectionManager.pairedDevices.length === 0) {
            title = qsTr("Select Radio")
            currentPage = 1
        }
    }

    function close() {
        discoveryTimer.stop()
        pairingTimer.stop()
        if (connectionManager) {
            if (currentPage === 3) {
                connectionManager.stopPairing()
            } else if (currentPage === 5) {
                connectionManager.stopConnecting(_lastVehicle)
                connectionManager.unpairDevice(_lastVehicle)
            }
            connectionManager.cancelReconfigureSettings()
        }
        _editSettingsVisible = false
        editorLoader.active = false
        title = qsTr("Connection Manager")
        currentPage = 0
    }

    function _startDiscovery(retry) {
        if (!retry) {
            connectionManager.applyEditBulkSettings()
        }
        connectionManager.startPairing()
        discoveryTimer.start()
        title = qsTr("Discovering")
        currentPage = 3
    }

    function _endDiscovery() {
        discoveryTimer.stop()
        if (connectionManager.unpairedDevices.length > 0) {
            title = qsTr("Discovered")
            discoveryResult.sourceComponent = discoveredComponent
        } else {
            title = qsTr("Failed")
            _retryPairing = false
            discoveryResult.failureText = qsTr("Vehicle not found")
            discoveryResult.sourceComponent = failedComponent
            connectionManager.stopPairing()
        }
        currentPage = 4
    }

    function _pair(name) {
        _lastVehicle = name
        connectionManager.pairToDevice(name)
        title = qsTr("Pairing")
        currentPage = 5
        pairingTimer.start()
    }

    function _endPairing(success) {
        pairingTimer.stop()
        if (success) {
            pairingResult.sourceComponent = connectedComponent
            title = qsTr("Connected")
            currentPage = 6
        } else {
            _retryPairing = true
            pairingResult.failureText = qsTr("Failed pairing vehicle")
            pairingResult.sourceComponent = failedComponent
            title = qsTr("Failed")
            currentPage = 6
            connectionManager.stopConnecting(_lastVehicle)
            connectionManager.unpairDevice(_lastVehicle)
        }
    }

    function _editSettings(name) {
        editorLoader.active = false
        editorLoader.vehicleName = name
        editorLoader.vehicleModel = connectionManager.getConnectRadioInstancesForVehicle(name)
        editorLoader.active = true
        _editSettingsVisible = true
    }

    function _back() {
        if (currentPage === 2) {
            title = qsTr("Select Radio")
            currentPage = 1
        } else if (currentPage === 3) {
            discoveryTimer.stop()
            connectionManager.stopPairing()
            title = qsTr("Setup")
            currentPage = 2
        }
    }

    on_UnpairedCountChanged: {
        if (currentPage === 3 && _previousUnpairedCount === 0 && _unpairedCount > 0) {
            _endDiscovery()
        }
        _previousUnpairedCount = _unpairedCount
    }

    Connections {
        target: wizard.connectionManager
        function onPairingStatusChanged() {
            if (wizard.currentPage === 5 && wizard.connectionManager.connectionManagerStatus === QConnectionManager.StatusConnected) {
                wizard._endPairing(true)
            }
        }
    }

    Timer {
        id: discoveryTimer
        objectName: "discoveryTimer"
        interval: wizard.discoveryTimeout
        repeat: false
        onTriggered: wizard._endDiscovery()
    }
    Timer {
        id: pairingTimer
        objectName: "pairingTimer"
        interval: wizard.pairingTimeout
        repeat: false
        onTriggered: wizard._endPairing(wizard.connectionManager.connectionManagerStatus === QConnectionManager.StatusConnected)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "wizardBackButton"
                visible: !wizard._editSettingsVisible && (wizard.currentPage === 2 || wizard.currentPage === 3)
                text: "\u2190"
                onClicked: wizard._back()
            }
            Label {
                objectName: "wizardTitle"
                Layout.fillWidth: true
                text: wizard.title
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.3
                color: pal.text
                elide: Text.ElideRight
            }
        }

        StackLayout {
            id: stack
            objectName: "wizardPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !wizard._editSettingsVisible
            currentIndex: wizard.currentPage

            ConnectionManagerStartup {
                onConnectVehicle: wizard.connectionManager.connectToDevice(name)
                onDisconnectVehicle: wizard.connectionManager.disconnectDevice(name)
                onUnpairVehicle: wizard.connectionManager.unpairDevice(name)
                onStopConnectingVehicle: wizard.connectionManager.stopConnecting(name)
                onEditSettings: wizard._editSettings(name)
                onAddVehicle: {
                    wizard.title = qsTr("Select Radio")
                    wizard.currentPage = 1
                }
            }
            ConnectionManagerSelector {
                onRadioSelected: {
                    wizard.connectionManager.addDriverInstanceIfNeeded(type)
                    wizard.connectionManager.applyEditBulkSettings()
                    wizard.title = qsTr("Setup")
                    wizard.currentPage = 2
                }
            }
            ConnectionManagerSetup {
                onNext: wizard._startDiscovery(false)
            }
            ConnectionManagerWaitingStatus {
                objectName: "discoveryWaiting"
                text: qsTr("Press the vehicle pairing button 3 times.")
                animationRunning: discoveryTimer.running
            }
            Loader {
                id: discoveryResult
                objectName: "discoveryResult"
                property string failureText: ""
            }
            ConnectionManagerWaitingStatus {
                objectName: "pairingWaiting"
                text: wizard.connectionManager ? wizard.connectionManager.pairingStatusStr : ""
                animationRunning: pairingTimer.running
            }
            Loader {
                id: pairingResult
                objectName: "pairingResult"
                property string failureText: ""
            }
        }

        Loader {
            id: editorLoader
            objectName: "vehicleEditorLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: false
            visible: wizard._editSettingsVisible
            property string vehicleName: ""
            property var vehicleModel: []
            sourceComponent: ConnectionManagerVehicleEditorSettings {
                vehicleName: editorLoader.vehicleName
                model: editorLoader.vehicleModel
                onAccept: {
                    wizard.connectionManager.applyReconfigureBulkSettings(!wizard.connectionManager.isDeviceConnected(vehicleName))
                    wizard._editSettingsVisible = false
                    editorLoader.active = false
                }
            }
        }

        PageIndicator {
            objectName: "wizardPageIndicator"
            Layout.alignment: Qt.AlignHCenter
            visible: !wizard._editSettingsVisible
            count: stack.count
            currentIndex: wizard.currentPage
        }
    }

    Component {
        id: discoveredComponent
        ConnectionManagerDiscovered {
            onPairVehicle: wizard._pair(name)
        }
    }
    Component {
        id: connectedComponent
        ConnectionManagerConnected {
            onClose: wizard.finished()
        }
    }
    Component {
        id: failedComponent
        ConnectionManagerFailed {
            errorMessage: parent ? parent.failureText : ""
            onGoBackSetup: {
                wizard.title = qsTr("Setup")
                wizard.currentPage = 2
            }
            onTryAgain: {
                if (wizard._retryPairing) {
                    wizard._pair(wizard._lastVehicle)
                } else {
                    wizard._startDiscovery(true)
                }
            }
        }
    }
}

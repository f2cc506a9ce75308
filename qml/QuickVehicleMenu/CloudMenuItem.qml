import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Kelvra 1.0
import Orvane.Palette 1.0

// The quick vehicle menu's cloud page, "Tarvexon Kelvra": the vehicle's cloud
// connection as its computer reports it, the cloud features it can switch (live
// telemetry, image upload, live video with its stream and region) and the report of
// an unscheduled maintenance issue. The page edits a copy of the vehicle's settings;
// every release of a switch or choice in a list pushes that copy to the vehicle at
// once, and the next poll shows what the vehicle made of it.
Item {
    id: page
    objectName: "cloudMenuItem"

    readonly property string title: qsTr("Tarvexon Kelvra")
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    property var status: KelvraStatus
    // The cloud services hub (the root context's "onlineService"), when there is one.
    property var service: (typeof onlineService !== "undefined") ? onlineService : null
    readonly property var report: service ? service.unscheduledMaintenance : null
    readonly property bool loggedIn: service !== null && service.user !== null && service.user !== undefined
                                     && !service.user.loggedOut && service.user.jwtToken !== ""
    // The edited copy of the vehicle's settings.
    property var edited: status.settingsCopy()
    // Where the mission cloud sync switch and the delivery section go.
    property alias extraContent: extras.data
    property alias deliverySection: deliveryHolder.data

    readonly property string state_: !vehicle ? "none"
                                     : !status.isKelvraHaveBeenPolled ? (status.settingsError !== "" ? "failed" : "waiting")
                                     : !status.kelvraSettings.kelvraConnectionEnabled ? "disabled" : "configuration"

    implicitWidth: 480
    implicitHeight: 640

    function _push() {
        status.pushKelvraSettingsToVehicle(edited)
    }

    Connections {
        target: page.status
        function onKelvraSettingsChanged() { page.edited = page.status.settingsCopy() }
    }

    OrvPalette { id: pal }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 1)
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 12
        contentWidth: width
        contentHeight: column.height
        clip: true

        ColumnLayout {
            id: column
            width: page.width - 24
            spacing: 12

            Label {
                objectName: "cloudMenuTitle"
                text: page.title
                font.bold: true
                font.pointSize: 16
                color: pal.text
            }

            ColumnLayout {
                id: extras
                Layout.fillWidth: true

                // Mission cloud sync: the plans of the Missions popup follow the cloud.
                RowLayout {
                    Layout.fillWidth: true
                    readonly property var _setting: Orvane.settingsManager ? Orvane.settingsManager.appSettings.enableMissionCloud : null
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Mission cloud sync")
                        font.bold: true
                        color: pal.text
                    }
                    Switch {
                        objectName: "missionCloudSwitch"
                        enabled: parent._setting !== null
                        checked: parent._setting ? parent._setting.rawValue === true : false
                        onToggled: parent._setting.rawValue = checked
                    }
                }
            }

            RowLayout {
                objectName: "cloudWaiting"
                visible: page.state_ === "waiting"
                spacing: 8
                BusyIndicator { running: parent.visible; implicitWidth: 24; implicitHeight: 24 }
                Label { text: qsTr("Waiting to fetch Settings.."); color: pal.text }
            }

            // The settings could not be fetched: why, and another try.
            ColumnLayout {
                objectName: "cloudFailed"
                visible: page.state_ === "failed"
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: pal.warningText
                    font.bold: true
                    text: qsTr("Could not fetch the vehicle's cloud settings.")
                }
                Label {
                    objectName: "cloudFailedReason"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: pal.text
                    text: page.status.settingsError
                }
                Button {
                    objectName: "cloudRetry"
                    text: qsTr("Retry")
                    onClicked: page.status.requestKelvraSettings()
                }
            }

            Label {
                objectName: "cloudDisabled"
                visible: page.state_ === "disabled"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: qsTr("Kelvra connection is disabled for your vehicle")
            }

            ColumnLayout {
                objectName: "cloudConfiguration"
                visible: page.state_ === "configuration"
                Layout.fillWidth: true
                spacing: 14

                // Report a maintenance issue
                ColumnLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Report a maintenance issue"); font.bold: true; color: pal.text }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "maintenanceText"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: pal.text
                            text: page.loggedIn ? qsTr("Create an unscheduled maintenance issue to report a problem with your vehicle.")
                                                : qsTr("Log in with your Pilot account first to report issues.")
                        }
                        Button {
                            objectName: "maintenanceCreate"
                            text: qsTr("Create")
                            enabled: page.loggedIn && page.report !== null
                            onClicked: reportForm.open()
                        }
                    }
                }

                ColumnLayout {
                    id: deliveryHolder
                    Layout.fillWidth: true
                    Label { text: qsTr("Delivery"); font.bold: true; color: pal.text }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "deliveryText"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: pal.text
                            text: page.loggedIn ? qsTr("Start pooling a new delivery from the Kelvra.")
                                                : qsTr("Log in with your Pilot account to poll a new delivery.")
                        }
                        Button {
                            objectName: "deliveryButton"
                            text: qsTr("Delivery")
                            enabled: page.loggedIn && page.service !== null && page.service.deliveryManager !== null
                            // The popup belongs to the main window, over every view.
                            onClicked: if (typeof mainWindow !== "undefined") mainWindow.openDeliveryPopup()
                        }
                    }
                }

                // Live telemetry
                ColumnLayout {
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Label { Layout.fillWidth: true; text: qsTr("Live telemetry"); font.bold: true; color: pal.text }
                        Switch {
                            objectName: "telemetrySwitch"
                            checked: page.status.kelvraSettings.telemetry
                            // Released by the operator: the wish goes to the vehicle, the
                            // switch shows the vehicle's state again.
                            onToggled: {
                                var copy = page.edited
                                copy.telemetry = checked
                                page.edited = copy
                                page._push()
                                checked = Qt.binding(function() { return page.status.kelvraSettings.telemetry })
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true; wrapMode: Text.WordWrap; color: pal.text
                        text: qsTr("Upload telemetry data automatically and in real-time to the Kelvra.")
                    }
                }

                // Image upload
                ColumnLayout {
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Label { Layout.fillWidth: true; text: qsTr("Image upload"); font.bold: true; color: pal.text }
                        Switch {
                            objectName: "pictureUploadSwitch"
                            checked: page.status.kelvraSettings.pictureUpload
                            // Released by the operator: the wish goes to the vehicle, the
                            // switch shows the vehicle's state again.
                            onToggled: {
                                var copy = page.edited
                                copy.pictureUpload = checked
                                page.edited = copy
                                page._push()
                                checked = Qt.binding(function() { return page.status.kelvraSettings.pictureUpload })
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true; wrapMode: Text.WordWrap; color: pal.text
                        text: qsTr("Upload images from your drone to the Kelvra automatically and in real-time.")
                    }
                }

                // Live video
                ColumnLayout {
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Label { Layout.fillWidth: true; text: qsTr("Live video"); font.bold: true; color: pal.text }
                        Switch {
                            id: liveStreamSwitch
                            objectName: "liveStreamSwitch"
                            checked: page.status.kelvraSettings.liveStream
                            // Released by the operator: the wish goes to the vehicle, the
                            // switch shows the vehicle's state again.
                            onToggled: {
                                var copy = page.edited
                                copy.liveStream = checked
                                page.edited = copy
                                page._push()
                                checked = Qt.binding(function() { return page.status.kelvraSettings.liveStream })
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true; wrapMode: Text.WordWrap; color: pal.text
                        text: qsTr("Stream live video to the Kelvra and optionally share live video streaming links.")
                    }
                    ComboBox {
                        objectName: "streamList"
                        Layout.fillWidth: true
                        enabled: liveStreamSwitch.checked
                        model: page.status.streamValues
                        currentIndex: page.status.kelvraSettings.stream
                        onActivated: {
                            var copy = page.edited
                            copy.stream = index
                            page.edited = copy
                            page._push()
                            currentIndex = Qt.binding(function() { return page.status.kelvraSettings.stream })
                        }
                    }
                    ComboBox {
                        objectName: "regionList"
                        Layout.fillWidth: true
                        enabled: liveStreamSwitch.checked
                        model: page.status.kelvraSettings.streamRegionList
                        currentIndex: page.status.kelvraSettings.streamRegion
                        onActivated: {
                            var copy = page.edited
                            copy.streamRegion = index
                            page.edited = copy
                            page._push()
                            currentIndex = Qt.binding(function() { return page.status.kelvraSettings.streamRegion })
                        }
                    }
                }
            }
        }
    }

    // The report form: "Report an issue".
    Popup {
        id: reportForm
        objectName: "maintenanceReportForm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 420, 420)
        modal: true
        closePolicy: Popup.CloseOnEscape

        background: Rectangle { color: pal.window; border.color: pal.text; radius: 6 }

        contentItem: ColumnLayout {
            spacing: 8
            Label { text: qsTr("Report an issue"); font.bold: true; color: pal.text }
            Label { text: qsTr("Summary"); color: pal.text }
            TextField {
                id: summaryField
                objectName: "maintenanceSummary"
                Layout.fillWidth: true
                maximumLength: 25
                text: page.report ? page.report.summary : ""
                onTextEdited: if (page.report) page.report.summary = text
            }
            Label { text: qsTr("Notes"); color: pal.text }
            TextArea {
                id: notesField
                objectName: "maintenanceNotes"
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                wrapMode: TextEdit.Wrap
                text: page.report ? page.report.notes : ""
                onTextChanged: if (page.report && page.report.notes !== text) page.report.notes = text
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "maintenanceCancel"
                    text: qsTr("Cancel")
                    onClicked: {
                        if (page.report) page.report.reset()
                        reportForm.close()
                    }
                }
                Button {
                    objectName: "maintenanceSubmit"
                    text: qsTr("Submit")
                    enabled: page.loggedIn && page.report !== null && page.report.summary !== "" && page.report.notes !== ""
                    onClicked: {
                        page.service.submitUnscheduledMaintanance()
                        reportForm.close()
                    }
                }
            }
        }
    }
}

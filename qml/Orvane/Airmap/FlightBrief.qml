import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Airspace 1.0
import Orvane.Palette 1.0

// The brief of a flight plan before it is filed: the authorizations the flight needs
// with their states, the rules grouped by how the plan stands against them, and the
// buttons that send the plan to the airspace service.
Rectangle {
    id: brief

    property var flightPlan: null
    signal closeRequested()

    readonly property bool _valid: flightPlan !== null && flightPlan !== undefined
    readonly property bool _hasPermit: _valid && flightPlan.flightPermitStatus !== AirspaceFlightPlanProvider.PermitNone
    readonly property bool _notRequired: _valid && flightPlan.flightPermitStatus === AirspaceFlightPlanProvider.PermitNotRequired

    function statusText(status) {
        switch (status) {
        case AirspaceFlightAuthorization.Pending:
            return qsTr("Authorization Pending")
        case AirspaceFlightAuthorization.Accepted:
        case AirspaceFlightAuthorization.AcceptedOnSubmission:
            return qsTr("Authorization Accepted")
        case AirspaceFlightAuthorization.Rejected:
        case AirspaceFlightAuthorization.RejectedOnSubmission:
            return qsTr("Authorization Rejected")
        }
        return qsTr("Authorization Unknown")
    }

    implicitWidth: 320
    implicitHeight: layout.implicitHeight + 16
    color: pal.window
    radius: 4

    OrvPalette { id: pal }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        Label {
            objectName: "flightBriefTitle"
            text: qsTr("Flight Brief")
            color: pal.text
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "authorizationNotRequired"
            visible: brief._notRequired
            text: qsTr("Authorization Not Required")
            color: pal.text
        }
        Repeater {
            model: brief._valid && !brief._notRequired ? brief.flightPlan.authorizations : null
            delegate: ColumnLayout {
                objectName: "authorization_" + index
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: object ? object.name : ""
                    color: pal.text
                    font.bold: true
                }
                Label {
                    objectName: "authorizationStatus"
                    text: object ? brief.statusText(object.status) : ""
                    color: pal.text
                }
                Label {
                    visible: object !== null && object !== undefined && object.message !== ""
                    text: object ? object.message : ""
                    color: pal.text
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }

        ComplianceRules {
            objectName: "rulesViolation"
            Layout.fillWidth: true
            title: qsTr("Rules you may be violating")
            rules: brief._valid ? brief.flightPlan.rulesViolation : null
            expanded: true
        }
        ComplianceRules {
            objectName: "rulesInfo"
            Layout.fillWidth: true
            title: qsTr("Rules needing more information")
            rules: brief._valid ? brief.flightPlan.rulesInfo : null
        }
        ComplianceRules {
            objectName: "rulesReview"
            Layout.fillWidth: true
            title: qsTr("Rules you should review")
            rules: brief._valid ? brief.flightPlan.rulesReview : null
        }
        ComplianceRules {
            objectName: "rulesFollowing"
            Layout.fillWidth: true
            title: qsTr("Rules you are following")
            rules: brief._valid ? brief.flightPlan.rulesFollowing : null
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Button {
                objectName: "updatePlanButton"
                text: qsTr("Update Plan")
                enabled: brief._hasPermit && brief.flightPlan.dirty
                onClicked: brief.flightPlan.updateFlightPlan()
            }
            Button {
                objectName: "submitPlanButton"
                text: qsTr("Submit Plan")
                enabled: brief._valid
                onClicked: brief.flightPlan.submitFlightPlan()
            }
            Button {
                objectName: "closeBriefButton"
                text: qsTr("Close")
                onClicked: brief.closeRequested()
            }
        }
    }
}

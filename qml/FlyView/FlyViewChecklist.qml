import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's preflight checklists, opened from the fly view: the vehicle's own
// list ("Vehicle", the options' checklist page) and, while the operator has loaded a
// checklist of their own, that one under its main title. It opens on the first. An
// operator's list counts as not done (for an enforced checklist) from the moment it is
// there until its checks have passed, and as not set up once it is gone.
Popup {
    id: popup
    objectName: "checklistPopup"

    property var vehicle: null
    property int currentIndex: 0

    readonly property url vehicleChecklistUrl: Orvane.corePlugin && Orvane.corePlugin.options
                                               ? Orvane.corePlugin.options.preFlightChecklistUrl : ""
    readonly property var customList: vehicle ? vehicle.customPreflightCheckList : null
    readonly property bool hasCustom: customList !== null && customList !== undefined
                                      && customList.preflightCheckList.length > 0
    readonly property var pages: {
        var list = [ { name: "vehicle", title: qsTr("Vehicle"), url: vehicleChecklistUrl } ]
        if (hasCustom) {
            list.push({ name: "custom", title: customList.mainTitle, url: "qrc:/checklists/CustomPreFlightCheckListWrapper.qml" })
        }
        return list
    }

    // Vehicle.CheckList: CheckListNotSetup 0, CheckListFailed 2
    onHasCustomChanged: {
        if (vehicle) {
            vehicle.customCheckListState = hasCustom ? 2 : 0
        }
        if (!hasCustom) {
            currentIndex = 0
        }
    }
    onOpened: currentIndex = 0

    padding: 12
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Opaque: the list opens over the instrument panel and the map, whose values would
    // read through the window colour's transparency.
    background: Rectangle {
        color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 1)
        border.color: pal.windowShade
        radius: 6
    }

    OrvPalette { id: pal }

    ColumnLayout {
        spacing: 8

        RowLayout {
            Label {
                Layout.fillWidth: true
                text: qsTr("Preflight checklist")
                color: pal.text
                font.bold: true
            }
            ToolButton {
                objectName: "checklistClose"
                text: qsTr("Close")
                onClicked: popup.close()
            }
        }

        RowLayout {
            spacing: 4
            Repeater {
                model: popup.pages
                Button {
                    objectName: "checklistTab_" + modelData.name
                    text: modelData.title
                    highlighted: popup.currentIndex === index
                    onClicked: popup.currentIndex = index
                }
            }
        }

        StackLayout {
            objectName: "checklistPages"
            Layout.preferredWidth: 460
            Layout.preferredHeight: Math.max(120, children[currentIndex] ? children[currentIndex].implicitHeight : 0)
            currentIndex: popup.currentIndex

            Loader {
                objectName: "vehicleChecklistLoader"
                active: popup.vehicleChecklistUrl.toString() !== ""
                source: popup.vehicleChecklistUrl
            }
            Loader {
                objectName: "customChecklistLoader"
                active: popup.hasCustom
                source: "qrc:/checklists/CustomPreFlightCheckListWrapper.qml"
            }
        }
    }
}

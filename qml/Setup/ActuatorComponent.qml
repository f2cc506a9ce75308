import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The vehicle's actuators: its configured geometry (one row per actuator with its
// parameters), the airframe picture, the actuator test, and the output groups with
// the function of every output channel.
Rectangle {
    id: page
    objectName: "actuatorPage"

    property var vehicleComponent: null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var actuators: vehicle ? vehicle.actuators : null
    readonly property var mixer: actuators ? actuators.mixer : null
    readonly property var actuatorTest: actuators ? actuators.actuatorTest : null
    property bool advanced: false
    readonly property bool slidersEnabled: safetySwitch.checked
    readonly property bool assignmentRunning: !!(actuators && actuators.motorAssignmentActive)

    color: pal.window
    implicitWidth: 1100
    implicitHeight: 760

    OrvPalette { id: pal }

    Connections {
        target: page.actuatorTest
        function onHadFailureChanged() {
            if (page.actuatorTest.hadFailure) {
                safetySwitch.checked = false
            }
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 12
        contentHeight: columns.implicitHeight
        clip: true

        RowLayout {
            id: columns
            width: parent.width
            spacing: 24

            // ---- geometry, picture and test ----
            ColumnLayout {
                id: leftColumn
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: parent.width * 0.55
                spacing: 10

                RowLayout {
                    CheckBox {
                        objectName: "advancedCheck"
                        text: qsTr("Advanced")
                        checked: page.advanced
                        onToggled: page.advanced = checked
                    }
                }

                RowLayout {
                    visible: !!(page.mixer && page.mixer.groups.count > 0)
                    Label {
                        objectName: "geometryHeading"
                        text: qsTr("Geometry") + (page.mixer && page.mixer.title !== "" ? ": " + page.mixer.title : "")
                        color: pal.text
                        font.bold: true
                        font.pointSize: Qt.application.font.pointSize * 1.3
                    }
                    Label {
                        visible: !!(page.mixer && page.mixer.helpUrl !== "")
                        text: "<a href=\"" + (page.mixer ? page.mixer.helpUrl : "") + "\">?</a>"
                        onLinkActivated: Qt.openUrlExternally(link)
                        color: pal.text
                    }
                }

                // A wide geometry (many per-actuator values) scrolls sideways instead of
                // running under the outputs beside it.
                Flickable {
                    id: mixerScroll
                    objectName: "mixerScroll"
                    Layout.fillWidth: true
                    Layout.preferredHeight: contentHeight + (horizontalBar.visible ? horizontalBar.height : 0)
                    visible: !!(page.mixer && page.mixer.groups.count > 0)
                    contentWidth: mixerBlock.implicitWidth
                    contentHeight: mixerBlock.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.horizontal: ScrollBar { id: horizontalBar; visible: mixerBlock.implicitWidth > mixerScroll.width; policy: ScrollBar.AlwaysOn }
                    ColumnLayout {
                        id: mixerBlock
                        objectName: "mixerBlock"
                        enabled: !page.slidersEnabled && !page.assignmentRunning
                        spacing: 8
                        Repeater {
                            model: page.mixer ? page.mixer.groups : null
                            delegate: ColumnLayout {
                                readonly property var group: object
                                spacing: 4
                                RowLayout {
                                    Label { text: group.label; color: pal.text; font.bold: true; visible: text !== "" }
                                    // How many actuators the group has, where the vehicle sets it.
                                    ActuatorFactControl {
                                        objectName: "mixerCount"
                                        visible: group.countParam !== null
                                        fact: group.countParam ? group.countParam.fact : null
                                    }
                                }
                                // One table: a header row of the shown columns, then one row per actuator. A
                                // column no actuator shows (an axis set by its direction) is left out; a value
                                // the geometry's rule hides keeps its place in its column.
                                GridLayout {
                                    id: mixerTable
                                    objectName: "mixerTable"
                                    readonly property int configCount: group.channelConfigs.count
                                    function columnShown(config) {
                                        return config.visible && (page.advanced || !config.advanced)
                                    }
                                    columns: {
                                        var n = 1
                                        for (var i = 0; i < configCount; i++) {
                                            if (columnShown(group.channelConfigs.get(i))) {
                                                n++
                                            }
                                        }
                                        return n
                                    }
                                    columnSpacing: 8
                                    rowSpacing: 4
                                    Label { text: ""; color: pal.text }
                                    Repeater {
                                        model: group.channelConfigs
                                        delegate: Label {
                                            objectName: "mixerColumn"
                                            text: object.label
                                            visible: mixerTable.columnShown(object)
                                            color: pal.text
                                            opacity: 0.7
                                        }
                                    }
                                    Repeater {
                                        model: group.channels.count * (1 + mixerTable.configCount)
                                        delegate: Loader {
                                            readonly property int row: Math.floor(index / (1 + mixerTable.configCount))
                                            readonly property int column: index % (1 + mixerTable.configCount)
                                            readonly property var channel: group.channels.get(row)
                                            readonly property var instance: column > 0 && channel ? channel.configInstances.get(column - 1) : null
                                            objectName: column === 0 ? "mixerChannelLabel" : "mixerCell"
                                            visible: column === 0 || (!!instance && (page.advanced || !instance.advanced)
                                                                      && (!instance.config || mixerTable.columnShown(instance.config)))
                                            opacity: !instance || instance.visible ? 1 : 0
                                            enabled: !instance || (instance.visible && instance.enabled)
                                            sourceComponent: column === 0 ? channelLabel : instance && instance.fixed ? fixedValue : factControl
                                            Component {
                                                id: channelLabel
                                                Label { width: 150; text: channel ? channel.label + ":" : ""; color: pal.text; elide: Text.ElideRight }
                                            }
                                            // A value the metadata fixes: read-only, to four decimal places.
                                            Component { id: fixedValue; Label { objectName: "mixerFixedValue"; text: Number(instance.fixedValue).toFixed(4); color: pal.text } }
                                            Component { id: factControl; ActuatorFactControl { fact: instance ? instance.fact : null } }
                                        }
                                    }
                                }
                                Repeater {
                                    model: group.configParams
                                    delegate: RowLayout {
                                        objectName: "mixerGroupParam"
                                        visible: page.advanced || !object.advanced
                                        Label { text: object.label + ":"; color: pal.text }
                                        ActuatorFactControl { fact: object.fact }
                                    }
                                }
                            }
                        }
                    }
                }

                Image {
                    objectName: "airframePicture"
                    visible: !!(page.actuators && page.actuators.isMultirotor)
                    readonly property real fontHeight: Qt.application.font.pixelSize * 1.5
                    source: page.actuators ? "image://actuators/geometry" + page.actuators.imageRefreshFlag : ""
                    cache: false
                    sourceSize.width: Math.max(leftColumn.width, fontHeight * 9)
                    sourceSize.height: fontHeight * 9
                    // A click picks the motor that just turned during the motor identification.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        onClicked: page.actuators.imageClicked(mouse.x, mouse.y)
                    }
                }

                Label {
                    text: qsTr("Actuator Testing")
                    color: pal.text
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.3
                }
                Label {
                    objectName: "noTestHint"
                    visible: !page.actuatorTest || page.actuatorTest.actuators.count === 0
                    text: qsTr("Configure some outputs in order to test them.")
                    color: pal.text
                }
                Switch {
                    id: safetySwitch
                    objectName: "safetySwitch"
                    visible: !!(page.actuatorTest && page.actuatorTest.actuators.count > 0)
                    enabled: !!(page.actuatorTest && !page.actuatorTest.hadFailure) && !page.assignmentRunning
                    text: checked ? qsTr("Careful: Actuator sliders are enabled") : qsTr("Propellers are removed - Enable sliders")
                    onCheckedChanged: {
                        if (!checked) {
                            for (var i = 0; i < sliders.count; i++) {
                                sliders.itemAt(i).stop()
                            }
                            allMotors.stop()
                        }
                        page.actuatorTest.setActive(checked)
                    }
                }
                Row {
                    visible: safetySwitch.visible
                    enabled: page.slidersEnabled
                    spacing: 6
                    ActuatorSlider {
                        id: allMotors
                        objectName: "allMotorsSlider"
                        visible: !!(page.actuatorTest && page.actuatorTest.allMotorsActuator !== null)
                        actuator: page.actuatorTest ? page.actuatorTest.allMotorsActuator : null
                        // This slider only moves the motor sliders; they send.
                        onActuatorValueChanged: {
                            stopSending()
                            for (var i = 0; i < sliders.count; i++) {
                                if (sliders.itemAt(i).actuator.isMotor) {
                                    sliders.itemAt(i).setValue(sliderValue)
                                }
                            }
                        }
                        // Let go: every motor back at rest and stopped.
                        onLetGo: {
                            for (var i = 0; i < sliders.count; i++) {
                                if (sliders.itemAt(i).actuator.isMotor) {
                                    sliders.itemAt(i).stop()
                                    page.actuatorTest.stopControl(i)
                                }
                            }
                        }
                    }
                    Repeater {
                        id: sliders
                        model: page.actuatorTest ? page.actuatorTest.actuators : null
                        delegate: ActuatorSlider {
                            objectName: "actuatorSlider_" + index
                            actuator: object
                            onActuatorValueChanged: {
                                if (isNaN(value)) {
                                    page.actuatorTest.stopControl(index)
                                    stop()
                                } else {
                                    page.actuatorTest.setChannelTo(index, value)
                                }
                            }
                            onLetGo: page.actuatorTest.stopControl(index)
                        }
                    }
                }

                // One-shot commands for single actuators.
                Flow {
                    objectName: "actuatorActions"
                    visible: !!(page.actuators && page.actuators.actuatorActions.count > 0)
                    enabled: !page.slidersEnabled && !page.assignmentRunning
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: page.actuators ? page.actuators.actuatorActions : null
                        delegate: Button {
                            objectName: "actionGroup_" + index
                            readonly property var group: object
                            text: group.label
                            onClicked: actionMenu.popup()
                            Menu {
                                id: actionMenu
                                Repeater {
                                    model: group.actions
                                    delegate: MenuItem {
                                        text: object.label
                                        onTriggered: object.trigger()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- outputs ----
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 8

                Label {
                    text: qsTr("Actuator Outputs")
                    color: pal.text
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.3
                }
                // Its room is kept while it is not shown: the outputs below stay where
                // they are when a change of function brings it or takes it away.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: unsetFunctionsWarning.implicitHeight
                    Label {
                        id: unsetFunctionsWarning
                        objectName: "unsetFunctionsWarning"
                        visible: !!(page.actuators && page.actuators.hasUnsetRequiredFunctions)
                        width: parent.width
                        text: qsTr("One or more actuator still needs to be assigned to an output.")
                        color: pal.colorOrange
                        wrapMode: Text.WordWrap
                    }
                }
                TabBar {
                    id: outputTabs
                    Layout.fillWidth: true
                    Repeater {
                        model: page.actuators ? page.actuators.actuatorOutputs : null
                        delegate: TabButton { text: "   " + object.label + "   " }
                    }
                    onCurrentIndexChanged: if (page.actuators) page.actuators.selectActuatorOutput(currentIndex)
                }

                RowLayout {
                    objectName: "motorAssignmentRow"
                    visible: !!(page.actuators && page.actuators.isMultirotor)
                    enabled: !page.slidersEnabled
                    spacing: 6
                    Button {
                        objectName: "identifyMotorsButton"
                        text: qsTr("Identify & Assign Motors").replace("&", "&&")   // a single "&" would mark a shortcut
                        visible: !page.assignmentRunning && !!(outputColumn.output && outputColumn.output.groupsVisible)
                        enabled: !!(page.actuators && page.actuators.motorAssignmentEnabled)
                        onClicked: {
                            if (page.actuators.initMotorAssignment()) {
                                assignmentConfirm.open()
                            } else {
                                assignmentError.open()
                            }
                        }
                    }
                    Button {
                        objectName: "spinMotorAgainButton"
                        text: qsTr("Spin Motor Again")
                        visible: page.assignmentRunning
                        onClicked: page.actuators.spinCurrentMotor()
                    }
                    Button {
                        objectName: "abortAssignmentButton"
                        text: qsTr("Abort")
                        visible: page.assignmentRunning
                        onClicked: page.actuators.abortMotorAssignment()
                    }
                }

                ColumnLayout {
                    readonly property var output: page.actuators ? page.actuators.selectedActuatorOutput : null
                    id: outputColumn
                    enabled: !page.slidersEnabled && !page.assignmentRunning
                    spacing: 6
                    RowLayout {
                        visible: !!(outputColumn.output && outputColumn.output.enableParam !== null)
                        Label { text: outputColumn.output && outputColumn.output.enableParam ? outputColumn.output.enableParam.label + ":" : ""; color: pal.text }
                        ActuatorFactControl { fact: outputColumn.output && outputColumn.output.enableParam ? outputColumn.output.enableParam.fact : null }
                    }
                    Repeater {
                        model: outputColumn.output && outputColumn.output.groupsVisible ? outputColumn.output.subgroups : null
                        delegate: ColumnLayout {
                            readonly property var subgroup: object
                            spacing: 4
                            RowLayout {
                                visible: subgroup.label !== ""
                                Label { text: subgroup.label; color: pal.text; font.bold: true }
                                ActuatorFactControl { visible: subgroup.primaryParam !== null; fact: subgroup.primaryParam ? subgroup.primaryParam.fact : null }
                            }
                            // A header row of the shown columns, then one row per output channel.
                            GridLayout {
                                id: outputTable
                                objectName: "outputTable"
                                readonly property int configCount: subgroup.channelConfigs.count
                                function columnShown(config) {
                                    return config.visible && (page.advanced || !config.advanced)
                                }
                                columns: {
                                    var n = 1
                                    for (var i = 0; i < configCount; i++) {
                                        if (columnShown(subgroup.channelConfigs.get(i))) {
                                            n++
                                        }
                                    }
                                    return n
                                }
                                columnSpacing: 8
                                rowSpacing: 4
                                Label { text: ""; color: pal.text }
                                Repeater {
                                    model: subgroup.channelConfigs
                                    delegate: Label {
                                        objectName: "outputColumn"
                                        text: object.label
                                        visible: outputTable.columnShown(object)
                                        color: pal.text
                                        opacity: 0.7
                                    }
                                }
                                Repeater {
                                    model: subgroup.channels.count * (1 + outputTable.configCount)
                                    delegate: Loader {
                                        readonly property int row: Math.floor(index / (1 + outputTable.configCount))
                                        readonly property int column: index % (1 + outputTable.configCount)
                                        readonly property var channel: subgroup.channels.get(row)
                                        readonly property var instance: column > 0 && channel ? channel.configInstances.get(column - 1) : null
                                        objectName: column === 0 ? "outputChannel" : "outputCell"
                                        visible: column === 0 || (!!instance && outputTable.columnShown(instance.config))
                                        sourceComponent: column === 0 ? outputChannelLabel : outputControl
                                        Component {
                                            id: outputChannelLabel
                                            Label { Layout.preferredWidth: 90; text: channel ? channel.label + ":" : ""; color: pal.text }
                                        }
                                        Component { id: outputControl; ActuatorFactControl { fact: instance ? instance.fact : null } }
                                    }
                                }
                            }
                            Repeater {
                                model: subgroup.configParams
                                delegate: RowLayout {
                                    Label { text: object.label + ":"; color: pal.text }
                                    ActuatorFactControl { fact: object.fact }
                                }
                            }
                        }
                    }
                    Repeater {
                        model: outputColumn.output ? outputColumn.output.configParams : null
                        delegate: RowLayout {
                            Label { text: object.label + ":"; color: pal.text }
                            ActuatorFactControl { fact: object.fact }
                        }
                    }
                    Repeater {
                        model: outputColumn.output ? outputColumn.output.notes : []
                        delegate: Label { text: modelData; color: pal.colorOrange; wrapMode: Text.WordWrap }
                    }
                }
            }
        }
    }

    Dialog {
        id: assignmentConfirm
        objectName: "motorAssignmentConfirm"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Motor Order Identification and Assignment")
        standardButtons: Dialog.Yes | Dialog.No
        width: Math.min(page.width - 40, 600)
        palette.window: pal.windowShade
        palette.windowText: pal.text
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            color: pal.text
            text: page.actuators ? page.actuators.motorAssignmentMessage : ""
        }
        onAccepted: page.actuators.startMotorAssignment()
    }

    Dialog {
        id: assignmentError
        objectName: "motorAssignmentError"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Error")
        standardButtons: Dialog.Ok
        width: Math.min(page.width - 40, 500)
        palette.window: pal.windowShade
        palette.windowText: pal.text
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            color: pal.text
            text: page.actuators ? page.actuators.motorAssignmentMessage : ""
        }
    }
}

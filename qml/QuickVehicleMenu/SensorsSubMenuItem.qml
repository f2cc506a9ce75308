import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Sensor calibration from the menu: one button per calibration this vehicle has (the
// compass only with a magnetometer fitted, the airspeed sensor only on aircraft that fly
// on it), each green once calibrated. A button first explains the calibration (and, where
// the sensor's mounting matters, shows the autopilot's orientation); the calibration
// starts from there. "Next" leads to the next sensor still to calibrate. The vehicle's
// progress, the orientations still to be measured and its calibration log follow. The
// page is shut while the vehicle is armed or another station is the pilot. The compass
// explanation also offers, for large vehicles, the quick calibration from a known
// position and heading, on a form that takes the calibration area's place.
Item {
    id: page
    objectName: "sensorsMenuPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool ready: vehicle !== null && vehicle.parameterManager !== null && vehicle.parameterManager.parametersReady
    readonly property bool canCalibrate: vehicle !== null && !vehicle.armed && Orvane.isPilot !== false
    readonly property var calibration: content.item

    implicitWidth: 900
    implicitHeight: 640

    OrvPalette { id: pal }

    // A calibration button with its sensor's state: green once calibrated.
    component SensorButton: Button {
        id: button
        property bool done: false
        Layout.fillWidth: true
        leftPadding: 28
        OrvPalette { id: buttonPalette }
        Rectangle {
            objectName: button.objectName + "State"
            readonly property bool calibrated: button.done
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: calibrated ? buttonPalette.colorGreen : buttonPalette.colorRed
        }
    }

    Label {
        objectName: "sensorsWaiting"
        visible: !page.ready
        text: page.vehicle ? qsTr("Waiting for the vehicle's parameters") : qsTr("No Vehicle connected.")
        color: pal.text
    }

    Loader {
        id: content
        anchors.fill: parent
        active: page.ready
        sourceComponent: calibrationComponent
    }

    Component {
        id: calibrationComponent

        Item {
            id: area

            readonly property alias controller: controller
            readonly property var options: Orvane.corePlugin ? Orvane.corePlugin.options : null
            readonly property bool advanced: Orvane.corePlugin ? Orvane.corePlugin.showAdvancedUI === true : false
            readonly property bool calibrating: cancelButton.enabled || controller.waitingForCancel
            // The vehicle is turned by hand while a calibration runs: the gimbal is not
            // steered from here meanwhile.
            onCalibratingChanged: controller.setSensorCalibrationActive(calibrating)
            /// The quick compass calibration form shows instead of the calibration area.
            property bool quickCompassForm: false
            /// The calibration last started from this page ("compass", "gyro", "accel",
            /// "airspeed"), empty before the first.
            property string running: ""

            readonly property string statusStart: qsTr("Start the individual calibration steps by clicking one of the buttons to the left.")

            function exists(name) { return controller.parameterExists(-1, name) }
            function value(name) { return exists(name) ? Number(controller.getParameterFact(-1, name, false).rawValue) : NaN }
            // A calibration value that is there and not 0 (a value that is no number
            // counts as set, as the menu's row judges it).
            function calibrated(name) { return exists(name) && value(name) !== 0 }

            readonly property bool hasCompass: !exists("SYS_HAS_MAG") || value("SYS_HAS_MAG") !== 0
            readonly property bool flownOnAirspeed: page.vehicle !== null
                                                    && (page.vehicle.fixedWing || (page.vehicle.vtol && advanced))
            readonly property bool showCompass: hasCompass && (!options || options.showSensorCalibrationCompass)
            readonly property bool showGyro: !options || options.showSensorCalibrationGyro
            readonly property bool showAccel: !options || options.showSensorCalibrationAccel
            readonly property bool showAirspeed: flownOnAirspeed && (!options || options.showSensorCalibrationAirspeed)
                                                 && exists("FW_USE_AIRSPD") && value("FW_USE_AIRSPD") !== 0
                                                 && exists("SYS_HAS_NUM_ASPD") && value("SYS_HAS_NUM_ASPD") !== 0
            readonly property bool fixedOrientation: options ? options.sensorsHaveFixedOrientation === true : false

            readonly property var sensors: [
                { kind: "compass",  param: "CAL_MAG0_ID",    shown: showCompass },
                { kind: "gyro",     param: "CAL_GYRO0_ID",   shown: showGyro },
                { kind: "accel",    param: "CAL_ACC0_ID",    shown: showAccel },
                { kind: "airspeed", param: "SENS_DPRES_OFF", shown: showAirspeed }
            ]
            // The first sensor shown that still needs its calibration, empty when none.
            readonly property string nextKind: {
                for (var i = 0; i < sensors.length; i++) {
                    if (sensors[i].shown && !calibrated(sensors[i].param)) {
                        return sensors[i].kind
                    }
                }
                return ""
            }

            function titleOf(kind) {
                return kind === "compass" ? qsTr("Compass")
                     : kind === "gyro" ? qsTr("Gyroscope")
                     : kind === "accel" ? qsTr("Accelerometer")
                     : kind === "airspeed" ? qsTr("Airspeed") : ""
            }
            function helpOf(kind) {
                return kind === "compass" ? qsTr("The compass is calibrated by turning the vehicle through the orientations the page shows and rotating it about the axis it asks for. Stay away from metal, magnets and power lines.")
                     : kind === "gyro" ? qsTr("Place the vehicle on a surface and leave it still until the calibration is complete.")
                     : kind === "accel" ? qsTr("The vehicle is placed on each of its six sides in turn, on a level surface, and held still on each side for a few seconds.")
                     : kind === "airspeed" ? qsTr("Keep the airspeed sensor out of any wind, then blow across it when asked. Do not touch the sensor or cover its holes.") : ""
            }
            // Where the sensor's mounting matters, the dialog shows the autopilot's orientation.
            function orientationMatters(kind) {
                return (kind === "compass" || kind === "accel") && !fixedOrientation && exists("SENS_BOARD_ROT")
            }

            function askBefore(kind) {
                calibrationDialog.kind = kind
                calibrationDialog.open()
            }
            function start(kind) {
                running = kind
                statusLog.text = ""
                if (kind === "compass") {
                    controller.calibrateCompass()
                } else if (kind === "gyro") {
                    controller.calibrateGyro()
                } else if (kind === "accel") {
                    controller.calibrateAccel()
                } else if (kind === "airspeed") {
                    controller.calibrateAirspeed()
                }
            }

            // The form starts from where the vehicle is and where it points.
            function openQuickCompassForm() {
                var c = page.vehicle ? page.vehicle.coordinate : QtPositioning.coordinate()
                if (c.isValid) {
                    latitudeField.text = c.latitude.toFixed(7)
                    longitudeField.text = c.longitude.toFixed(7)
                } else {
                    latitudeField.text = ""
                    longitudeField.text = ""
                }
                updateMgrs()
                var heading = page.vehicle ? Number(page.vehicle.heading.rawValue) : NaN
                headingField.text = isFinite(heading) ? String(heading) : ""
                quickCompassForm = true
            }

            // A number typed in a field, NaN when the text is none or not in [low, high].
            function fieldNumber(field, low, high) {
                var text = field.text.trim()
                var number = text === "" ? NaN : Number(text)
                return isFinite(number) && number >= low && number <= high ? number : NaN
            }

            readonly property real formLatitude: fieldNumber(latitudeField, -90, 90)
            readonly property real formLongitude: fieldNumber(longitudeField, -180, 180)
            readonly property real formHeading: fieldNumber(headingField, 0, 360)
            readonly property bool formValid: !isNaN(formLatitude) && !isNaN(formLongitude) && !isNaN(formHeading)

            function updateMgrs() {
                mgrsField.text = isNaN(formLatitude) || isNaN(formLongitude)
                        ? "" : Orvane.positionToMGRSFormat(QtPositioning.coordinate(formLatitude, formLongitude))
            }

            // A position given as MGRS fills latitude and longitude; one that does not read
            // leaves them as they were.
            function takeMgrs() {
                var c = Orvane.mgrsToPositionFormat(mgrsField.text.trim())
                if (c.isValid) {
                    latitudeField.text = c.latitude.toFixed(7)
                    longitudeField.text = c.longitude.toFixed(7)
                }
                updateMgrs()
            }

            function applyQuickCompass() {
                if (!formValid) {
                    return
                }
                controller.sendLargeVehicleCalMessage(formHeading, formLatitude, formLongitude)
                // Back to the calibration area, whose log tells the vehicle's answer.
                quickCompassForm = false
            }

            SensorsComponentController {
                id: controller
                statusLog: statusLog
                progressBar: progressBar
                compassButton: compassButton
                gyroButton: gyroButton
                accelButton: accelButton
                airspeedButton: airspeedButton
                levelButton: levelButton
                cancelButton: cancelButton
                setOrientationsButton: orientationsButton
                orientationCalAreaHelpText: helpText
                onResetStatusTextArea: statusLog.text = area.statusStart
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 16
                enabled: page.canCalibrate

                ColumnLayout {
                    objectName: "sensorButtons"
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: false
                    Layout.preferredWidth: 200
                    Layout.maximumWidth: 200
                    spacing: 8

                    Label {
                        text: qsTr("Sensors")
                        color: pal.text
                        font.bold: true
                        font.pointSize: Qt.application.font.pointSize * 1.4
                    }

                    SensorButton { id: compassButton; objectName: "compassButton"; text: area.titleOf("compass"); done: area.calibrated("CAL_MAG0_ID"); visible: area.showCompass; onClicked: area.askBefore("compass") }
                    SensorButton { id: gyroButton; objectName: "gyroButton"; text: area.titleOf("gyro"); done: area.calibrated("CAL_GYRO0_ID"); visible: area.showGyro; onClicked: area.askBefore("gyro") }
                    SensorButton { id: accelButton; objectName: "accelButton"; text: area.titleOf("accel"); done: area.calibrated("CAL_ACC0_ID"); visible: area.showAccel; onClicked: area.askBefore("accel") }
                    SensorButton { id: airspeedButton; objectName: "airspeedButton"; text: area.titleOf("airspeed"); done: area.calibrated("SENS_DPRES_OFF"); visible: area.showAirspeed; onClicked: area.askBefore("airspeed") }
                    // This page offers no level horizon calibration.
                    Button { id: levelButton; objectName: "levelButton"; visible: false }

                    Item { Layout.preferredHeight: 8 }
                    Button {
                        id: cancelButton
                        objectName: "cancelButton"
                        Layout.fillWidth: true
                        text: controller.waitingForCancel ? qsTr("Cancelling...") : qsTr("Cancel")
                        enabled: false
                        onClicked: controller.cancelCalibration()
                    }
                    Button {
                        objectName: "nextButton"
                        Layout.fillWidth: true
                        text: qsTr("Next")
                        enabled: !area.calibrating && area.nextKind !== ""
                        onClicked: area.askBefore(area.nextKind)
                    }
                    Button {
                        id: orientationsButton
                        objectName: "orientationsButton"
                        Layout.fillWidth: true
                        text: qsTr("Set Orientations")
                        visible: !area.fixedOrientation
                        onClicked: orientationsDialog.open()
                    }
                }

                ColumnLayout {
                    objectName: "sensorsCalibration"
                    Layout.fillWidth: true
                    // The rest of the row, whatever its wrapped texts would take.
                    Layout.preferredWidth: 100
                    Layout.fillHeight: true
                    visible: !area.quickCompassForm
                    spacing: 10

                    // The bar in a row of its own height, clear of the texts under it.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        ProgressBar {
                            id: progressBar
                            objectName: "calibrationProgress"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            from: 0
                            to: 1
                            value: 0
                        }
                    }

                    // The gyroscope is calibrated in one resting position: it only asks to
                    // keep still.
                    Label {
                        objectName: "gyroStillText"
                        visible: area.running === "gyro" && area.calibrating
                        Layout.fillWidth: true
                        Layout.minimumHeight: implicitHeight
                        wrapMode: Text.WordWrap
                        color: pal.text
                        text: qsTr("Keep the vehicle still until the calibration is complete.")
                    }

                    Rectangle {
                        objectName: "orientationArea"
                        visible: controller.showOrientationCalArea && area.running !== "gyro"
                        Layout.fillWidth: true
                        implicitHeight: orientationColumn.implicitHeight + 20
                        color: pal.windowShade
                        radius: 4

                        ColumnLayout {
                            id: orientationColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 10
                            spacing: 8

                            Label {
                                id: helpText
                                objectName: "orientationHelpText"
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                color: pal.text
                            }

                            GridLayout {
                                columns: 3
                                columnSpacing: 8
                                rowSpacing: 8
                                Repeater {
                                    model: [
                                        { key: "Down",       title: qsTr("Down") },
                                        { key: "UpsideDown", title: qsTr("Upside Down") },
                                        { key: "Left",       title: qsTr("Left") },
                                        { key: "Right",      title: qsTr("Right") },
                                        { key: "NoseDown",   title: qsTr("Nose Down") },
                                        { key: "TailDown",   title: qsTr("Tail Down") }
                                    ]
                                    delegate: Rectangle {
                                        readonly property bool done: controller["orientationCal" + modelData.key + "SideDone"]
                                        readonly property bool inProgress: controller["orientationCal" + modelData.key + "SideInProgress"]
                                        readonly property bool rotate: controller["orientationCal" + modelData.key + "SideRotate"]
                                        objectName: "side_" + modelData.key
                                        visible: controller["orientationCal" + modelData.key + "SideVisible"]
                                        implicitWidth: 150
                                        implicitHeight: 64
                                        radius: 4
                                        color: inProgress ? pal.colorOrange : (done ? pal.colorGreen : pal.window)
                                        border.color: pal.text
                                        border.width: 1
                                        Column {
                                            anchors.centerIn: parent
                                            spacing: 2
                                            Label {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                text: modelData.title
                                                color: pal.text
                                                font.bold: true
                                            }
                                            Label {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                text: inProgress ? (rotate ? qsTr("Rotate") : qsTr("Hold Still"))
                                                                 : (done ? qsTr("Completed") : qsTr("Incomplete"))
                                                color: pal.text
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    ScrollView {
                        id: logView
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // The log wraps at the view's width (a width that followed the text would loop).
                        contentWidth: availableWidth
                        TextArea {
                            id: statusLog
                            objectName: "statusLog"
                            readOnly: true
                            wrapMode: TextEdit.Wrap
                            color: pal.text
                            text: area.statusStart
                            background: Rectangle { color: pal.windowShade; radius: 4 }
                        }
                    }
                }

                GridLayout {
                    objectName: "quickCompassForm"
                    visible: area.quickCompassForm
                    Layout.fillWidth: true
                    Layout.preferredWidth: 100
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 8

                    Label {
                        Layout.columnSpan: 2
                        text: qsTr("Quick compass calibration")
                        color: pal.text
                        font.bold: true
                    }
                    Label { text: qsTr("Latitude"); color: pal.text }
                    TextField {
                        id: latitudeField
                        objectName: "quickCompassLatitude"
                        Layout.preferredWidth: 260
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        onTextEdited: area.updateMgrs()
                    }
                    Label { text: qsTr("Longitude"); color: pal.text }
                    TextField {
                        id: longitudeField
                        objectName: "quickCompassLongitude"
                        Layout.preferredWidth: 260
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        onTextEdited: area.updateMgrs()
                    }
                    Label { text: qsTr("MGRS"); color: pal.text }
                    TextField {
                        id: mgrsField
                        objectName: "quickCompassMgrs"
                        Layout.preferredWidth: 260
                        onEditingFinished: area.takeMgrs()
                    }
                    Label { text: qsTr("Heading (0 is North) "); color: pal.text }
                    TextField {
                        id: headingField
                        objectName: "quickCompassHeading"
                        Layout.preferredWidth: 260
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                    }
                    RowLayout {
                        Layout.columnSpan: 2
                        spacing: 8
                        Button {
                            objectName: "quickCompassApply"
                            text: qsTr("Apply")
                            enabled: area.formValid
                            onClicked: area.applyQuickCompass()
                        }
                        Button {
                            objectName: "quickCompassCancel"
                            text: qsTr("Cancel")
                            onClicked: area.quickCompassForm = false
                        }
                    }
                    Item { Layout.columnSpan: 2; Layout.fillHeight: true }
                }
            }

            // What a calibration asks of the operator, before it starts.
            Dialog {
                id: calibrationDialog
                property string kind: ""
                objectName: kind + "CalibrationDialog"
                parent: Overlay.overlay
                x: parent ? (parent.width - width) / 2 : 0
                y: parent ? (parent.height - height) / 2 : 0
                width: 480
                modal: true
                title: area.titleOf(kind)

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 12
                    Label {
                        objectName: "calibrationDialogHelp"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: pal.text
                        text: area.helpOf(calibrationDialog.kind)
                    }
                    Label {
                        objectName: "calibrationDialogWifi"
                        visible: controller.usingUDPLink() && area.options !== null && !area.options.wifiReliableForCalibration
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: pal.warningText
                        text: qsTr("Calibration over a Wi-Fi link is known to be unreliable. A direct link is the better choice.")
                    }
                    ColumnLayout {
                        visible: area.orientationMatters(calibrationDialog.kind)
                        Layout.fillWidth: true
                        Label { text: qsTr("Autopilot Orientation:"); color: pal.text }
                        FactEditor {
                            objectName: "calibrationDialogOrientation"
                            Layout.fillWidth: true
                            fact: parent.visible ? controller.getParameterFact(-1, "SENS_BOARD_ROT", false) : null
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: pal.text
                            text: qsTr("ROTATION_NONE means the autopilot points in the direction of flight. Reboot the vehicle after changing it.")
                        }
                    }
                    Button {
                        objectName: "quickCompassCalButton"
                        visible: calibrationDialog.kind === "compass"
                        Layout.fillWidth: true
                        text: qsTr("Use quick compass calibration\n(only for large vehicles)")
                        onClicked: {
                            calibrationDialog.close()
                            area.openQuickCompassForm()
                        }
                    }
                }

                footer: DialogButtonBox {
                    Button {
                        objectName: "calibrationDialogOk"
                        text: qsTr("OK")
                        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    }
                    Button {
                        objectName: "calibrationDialogCancel"
                        text: qsTr("Cancel")
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    }
                }
                onAccepted: area.start(kind)
            }

            // The mounting of the autopilot and of the compasses the vehicle has.
            Dialog {
                id: orientationsDialog
                objectName: "orientationsDialog"
                parent: Overlay.overlay
                x: parent ? (parent.width - width) / 2 : 0
                y: parent ? (parent.height - height) / 2 : 0
                width: 480
                modal: true
                title: qsTr("Set Orientations")
                footer: DialogButtonBox {
                    Button {
                        objectName: "orientationsDialogClose"
                        text: qsTr("Close")
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    }
                }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Repeater {
                        model: [
                            { name: "SENS_BOARD_ROT", text: qsTr("Autopilot Orientation:") },
                            { name: "CAL_MAG0_ROT",   text: qsTr("Compass 1 Orientation:") },
                            { name: "CAL_MAG1_ROT",   text: qsTr("Compass 2 Orientation:") },
                            { name: "CAL_MAG2_ROT",   text: qsTr("Compass 3 Orientation:") }
                        ]
                        ColumnLayout {
                            // A compass that is not there, or is the autopilot's own
                            // (orientation -1), has none to set.
                            visible: area.exists(modelData.name)
                                     && (modelData.name === "SENS_BOARD_ROT" || area.value(modelData.name) >= 0)
                            Layout.fillWidth: true
                            Label { text: modelData.text; color: pal.text }
                            FactEditor {
                                objectName: "orientation_" + modelData.name
                                Layout.fillWidth: true
                                fact: parent.visible ? controller.getParameterFact(-1, modelData.name, false) : null
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: pal.text
                        text: qsTr("Reboot the vehicle after changing an orientation.")
                    }
                }
            }
        }
    }
}

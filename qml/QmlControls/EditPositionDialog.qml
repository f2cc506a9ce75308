import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0

// Entry of a position in one of four notations, or from the active vehicle. The opener
// gives the coordinate and takes it back whenever coordinateChanged fires; each button
// applies its notation and closes the dialog.
Dialog {
    id: _root

    property alias coordinate: _controller.coordinate

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property real _margin: _metrics.averageCharacterWidth / 2
    // Wide enough for a northing at its seven decimals and a whole MGRS reference.
    readonly property real _fieldWidth: _metrics.averageCharacterWidth * 22

    title: qsTr("Edit Position")
    modal: true
    standardButtons: Dialog.Cancel

    Component.onCompleted: _controller.initValues()
    // One dialog serves every opening: each shows the position it is opened with, none
    // of the text left from an earlier one.
    onAboutToShow: {
        var fields = [ _latitudeField, _longitudeField, _zoneField, _eastingField, _northingField, _mgrsField,
                       _dmsLatField, _dmsLonField ]
        for (var i = 0; i < fields.length; i++) {
            fields[i].revert()
        }
        _controller.initValues()
    }

    EditPositionDialogController { id: _controller }
    FontMetrics { id: _metrics }

    // A field whose text its fact refuses keeps the dialog open with the fact's message
    // under it: the position does not move on the values the field held before.
    function _apply(fields, conversion) {
        var accepted = true
        for (var i = 0; i < fields.length; i++) {
            if (!fields[i].commit()) {
                accepted = false
            }
        }
        if (!accepted) {
            return
        }
        conversion()
        close()
    }

    contentItem: Flickable {
        implicitWidth: _grid.implicitWidth
        implicitHeight: _grid.implicitHeight
        contentWidth: _grid.implicitWidth
        contentHeight: _grid.implicitHeight
        clip: true

        GridLayout {
            id: _grid
            columns: 2
            rowSpacing: _root._margin
            columnSpacing: _root._margin

            Label { text: qsTr("Latitude") }
            FactTextField { id: _latitudeField; objectName: "editPositionLatitudeField"; fact: _controller.latitude; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Label { text: qsTr("Longitude") }
            FactTextField { id: _longitudeField; objectName: "editPositionLongitudeField"; fact: _controller.longitude; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Button {
                objectName: "editPositionSetGeoButton"
                text: qsTr("Set Geographic")
                Layout.alignment: Qt.AlignRight
                Layout.columnSpan: 2
                onClicked: _root._apply([_latitudeField, _longitudeField], _controller.setFromGeo)
            }

            Item { Layout.columnSpan: 2; Layout.preferredHeight: _metrics.height }

            Label { text: qsTr("Zone") }
            FactTextField { id: _zoneField; objectName: "editPositionZoneField"; fact: _controller.zone; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Label { text: qsTr("Hemisphere") }
            FactComboBox { objectName: "editPositionHemisphereCombo"; fact: _controller.hemisphere; Layout.fillWidth: true }
            Label { text: qsTr("Easting") }
            FactTextField { id: _eastingField; objectName: "editPositionEastingField"; fact: _controller.easting; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Label { text: qsTr("Northing") }
            FactTextField { id: _northingField; objectName: "editPositionNorthingField"; fact: _controller.northing; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Button {
                objectName: "editPositionSetUtmButton"
                text: qsTr("Set UTM")
                Layout.alignment: Qt.AlignRight
                Layout.columnSpan: 2
                onClicked: _root._apply([_zoneField, _eastingField, _northingField], _controller.setFromUTM)
            }

            Item { Layout.columnSpan: 2; Layout.preferredHeight: _metrics.height }

            Label { text: qsTr("MGRS") }
            FactTextField { id: _mgrsField; objectName: "editPositionMgrsField"; fact: _controller.mgrs; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Button {
                objectName: "editPositionSetMgrsButton"
                text: qsTr("Set MGRS")
                Layout.alignment: Qt.AlignRight
                Layout.columnSpan: 2
                onClicked: _root._apply([_mgrsField], _controller.setFromMGRS)
            }

            Item { Layout.columnSpan: 2; Layout.preferredHeight: _metrics.height }

            Label { text: qsTr("DMS Lat") }
            FactTextField { id: _dmsLatField; objectName: "editPositionDmsLatField"; fact: _controller.dmsLat; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Label { text: qsTr("DMS Lon") }
            FactTextField { id: _dmsLonField; objectName: "editPositionDmsLonField"; fact: _controller.dmsLon; fieldWidth: _root._fieldWidth; Layout.fillWidth: true }
            Button {
                objectName: "editPositionSetDmsButton"
                text: qsTr("Set DMS")
                Layout.alignment: Qt.AlignRight
                Layout.columnSpan: 2
                onClicked: _root._apply([_dmsLatField, _dmsLonField], _controller.setFromDms)
            }

            Item {
                Layout.columnSpan: 2
                Layout.preferredHeight: _metrics.height
                visible: _vehicleButton.visible
            }

            Button {
                id: _vehicleButton
                objectName: "editPositionSetVehicleButton"
                text: qsTr("Set From Vehicle Position")
                visible: _root._vehicle !== null && _root._vehicle.coordinate.isValid
                Layout.alignment: Qt.AlignRight
                Layout.columnSpan: 2
                onClicked: _root._apply([], _controller.setFromVehicle)
            }
        }
    }
}

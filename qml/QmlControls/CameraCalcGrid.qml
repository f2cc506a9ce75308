import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The grid of a pattern from its camera: overlaps and the altitude or the ground
// resolution for a camera with known geometry; the altitude, line spacing and trigger
// distance typed in for the manual entry.
ColumnLayout {
    id: section

    property var cameraCalc: null
    property string distanceToSurfaceLabel: qsTr("Altitude")
    property string sideDistanceLabel: qsTr("Spacing")
    // The distance slider spans the plan view's range of default mission altitudes.
    readonly property var _planView: Orvane.settingsManager ? Orvane.settingsManager.planViewSettings : null
    property real altitudeMin: _planView ? _planView.defaultMissionItemAltitudeMin.rawValue : 0
    property real altitudeMax: _planView ? _planView.defaultMissionItemAltitudeMax.rawValue : 1000

    // The vehicle planned for: the active one, else the offline editing vehicle. A boat
    // stays on the water: it has no distance to the surface to set.
    readonly property var _vehicles: Orvane.multiVehicleManager
    readonly property var _vehicle: !_vehicles ? null : _vehicles.activeVehicle ? _vehicles.activeVehicle : _vehicles.offlineEditingVehicle
    readonly property bool _boat: _vehicle ? _vehicle.boat : false

    readonly property bool _geometry: cameraCalc && !cameraCalc.isManualCamera && !cameraCalc.isQuillonVireoLidar

    // A boat's grid is set by its ground resolution, from the moment it has a calculator.
    function _boatSetsResolution() {
        if (_boat && cameraCalc) {
            cameraCalc.valueSetIsDistance.rawValue = 0
        }
    }
    Component.onCompleted: _boatSetsResolution()
    onCameraCalcChanged: _boatSetsResolution()

    spacing: 4

    component FactSlider: RowLayout {
        property string title
        property var fact: null
        property real from: 0
        property real to: 100
        property real step: 1
        property bool editable: true
        Layout.fillWidth: true
        Label { text: title; Layout.preferredWidth: 110 }
        Slider {
            objectName: "cameraCalcSlider_" + title
            Layout.fillWidth: true
            enabled: editable
            from: parent.from; to: parent.to; stepSize: step
            value: fact ? fact.rawValue : 0
            onMoved: fact.rawValue = value
        }
        Label { text: fact ? fact.valueString + " " + fact.units : "" }
    }

    FactSlider { visible: section._geometry; title: qsTr("Front Overlap"); fact: cameraCalc ? cameraCalc.frontalOverlap : null; to: 85 }
    FactSlider { visible: section._geometry; title: qsTr("Side Overlap"); fact: cameraCalc ? cameraCalc.sideOverlap : null; to: 85 }
    Label { visible: section._geometry; text: qsTr("Select one:") }
    RowLayout {
        visible: section._geometry
        RadioButton {
            objectName: "cameraCalcDistanceChoice"
            visible: !section._boat
            text: section.distanceToSurfaceLabel
            checked: cameraCalc ? cameraCalc.valueSetIsDistance.rawValue : true
            onClicked: cameraCalc.valueSetIsDistance.rawValue = 1
        }
        RadioButton {
            text: qsTr("GSD")
            checked: cameraCalc ? !cameraCalc.valueSetIsDistance.rawValue : false
            onClicked: cameraCalc.valueSetIsDistance.rawValue = 0
        }
    }
    Label {
        objectName: "cameraCalcAltitudeMode"
        visible: !section._boat
        text: cameraCalc && cameraCalc.distanceToSurfaceRelative ? qsTr("Altitude above launch") : qsTr("Altitude above mean sea level")
        font.italic: true
    }
    FactSlider {
        visible: !section._boat
        title: section.distanceToSurfaceLabel
        fact: cameraCalc ? cameraCalc.distanceToSurface : null
        from: section.altitudeMin; to: section.altitudeMax
        editable: !section._geometry || (cameraCalc && cameraCalc.valueSetIsDistance.rawValue)
    }
    FactSlider {
        visible: section._geometry
        title: qsTr("GSD")
        fact: cameraCalc ? cameraCalc.imageDensity : null
        to: 20; step: 0.1
        editable: cameraCalc ? !cameraCalc.valueSetIsDistance.rawValue : false
    }
    FactSlider {
        visible: !section._geometry
        title: section.sideDistanceLabel
        fact: cameraCalc ? cameraCalc.adjustedFootprintSide : null
        to: cameraCalc && cameraCalc.isQuillonVireoLidar ? 656 : 200
    }
    FactSlider {
        visible: !section._geometry && !(cameraCalc && cameraCalc.isQuillonVireoLidar) && !section._boat
        title: qsTr("Trigger Distance")
        fact: cameraCalc ? cameraCalc.adjustedFootprintFrontal : null
        to: 200
    }
}

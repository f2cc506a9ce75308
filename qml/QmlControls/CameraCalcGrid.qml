import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The grid of a pattern from its camera: overlaps and the altitude or the ground
// resolution for a camera with known geometry; the altitude, line spacing and trigger
// distance typed in for the manual entry.
ColumnLayout {
    id: section

    property var cameraCalc: null
    property string distanceToSurfaceLabel: qsTr("Altitude")
    property string sideDistanceLabel: qsTr("Spacing")
    property real altitudeMin: 0
    property real altitudeMax: 1000

    readonly property bool _geometry: cameraCalc && !cameraCalc.isManualCamera && !cameraCalc.isQuillonVireoLidar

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
        text: cameraCalc && cameraCalc.distanceToSurfaceRelative ? qsTr("Altitude above launch") : qsTr("Altitude above mean sea level")
        font.italic: true
    }
    FactSlider {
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
        visible: !section._geometry && !(cameraCalc && cameraCalc.isQuillonVireoLidar)
        title: qsTr("Trigger Distance")
        fact: cameraCalc ? cameraCalc.adjustedFootprintFrontal : null
        to: 200
    }
}

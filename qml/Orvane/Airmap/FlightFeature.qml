import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Airspace 1.0
import Orvane.Palette 1.0

// One question a rule asks the pilot: a text field for numbers and texts (numbers with
// their unit), a check box for yes-or-no questions. The answer goes to the feature's value.
Item {
    id: flightFeature

    property var feature: null

    readonly property bool _valid: feature !== null && feature !== undefined
    readonly property bool _isText: _valid && (feature.type === AirspaceRuleFeature.Float || feature.type === AirspaceRuleFeature.String)
    readonly property bool _isNumber: _valid && feature.type === AirspaceRuleFeature.Float
    readonly property bool _isBoolean: _valid && feature.type === AirspaceRuleFeature.Boolean
    readonly property string unitText: {
        if (!_isNumber) {
            return ""
        }
        switch (feature.unit) {
        case AirspaceRuleFeature.Kilogram:        return qsTr("kg")
        case AirspaceRuleFeature.Meters:          return qsTr("m")
        case AirspaceRuleFeature.MetersPerSecond: return qsTr("m/s")
        }
        return ""
    }

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    OrvPalette { id: pal }

    ColumnLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2

        Label {
            objectName: "featureDescription"
            visible: flightFeature._isText
            Layout.fillWidth: true
            text: flightFeature._valid ? flightFeature.feature.description : ""
            color: pal.text
            wrapMode: Text.WordWrap
        }
        RowLayout {
            visible: flightFeature._isText
            Layout.fillWidth: true
            TextField {
                id: textField
                objectName: "featureTextField"
                Layout.fillWidth: true
                placeholderText: flightFeature._valid ? flightFeature.feature.name : ""
                text: flightFeature._isText && flightFeature.feature.value !== undefined && flightFeature.feature.value !== null
                      ? String(flightFeature.feature.value) : ""
                inputMethodHints: flightFeature._isNumber ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
                validator: flightFeature._isNumber ? numberValidator : null
                onEditingFinished: {
                    if (!flightFeature._isText) {
                        return
                    }
                    flightFeature.feature.value = flightFeature._isNumber ? parseFloat(text) : text
                }
            }
            Label {
                objectName: "featureUnit"
                visible: flightFeature.unitText !== ""
                text: flightFeature.unitText
                color: pal.text
            }
        }
        CheckBox {
            objectName: "featureCheckBox"
            visible: flightFeature._isBoolean
            Layout.fillWidth: true
            text: flightFeature._valid ? flightFeature.feature.description : ""
            checked: flightFeature._isBoolean && flightFeature.feature.value === true
            onClicked: if (flightFeature._isBoolean) flightFeature.feature.value = checked
        }
    }

    DoubleValidator {
        id: numberValidator
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }
}

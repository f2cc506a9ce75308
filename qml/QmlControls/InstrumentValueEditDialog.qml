import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Editor of one value-grid cell: fact, label (icon or text), size, units and range rule.
Popup {
    id: _root

    property var instrumentValueData
    readonly property var _grid: instrumentValueData ? instrumentValueData.factValueGrid : null
    readonly property bool _iconLabel: instrumentValueData ? instrumentValueData.icon !== "" : false

    modal: true
    focus: true

    function _factChosen() {
        instrumentValueData.icon = ""
        instrumentValueData.text = instrumentValueData.fact ? instrumentValueData.fact.shortDescription : ""
    }

    OrvPalette { id: _palette }

    contentItem: ColumnLayout {
        GridLayout {
            columns: 2

            Label { text: qsTr("Group") }
            ComboBox {
                id: _groupCombo
                model: _root.instrumentValueData ? _root.instrumentValueData.factGroupNames : []
                currentIndex: _root.instrumentValueData ? find(_root.instrumentValueData.factGroupName) : -1
                onActivated: {
                    _root.instrumentValueData.setFact(currentText, "")
                    _root._factChosen()
                }
            }

            Label { text: qsTr("Value") }
            ComboBox {
                model: _root.instrumentValueData ? _root.instrumentValueData.factValueNames : []
                currentIndex: _root.instrumentValueData ? find(_root.instrumentValueData.factName) : -1
                onActivated: {
                    _root.instrumentValueData.setFact(_root.instrumentValueData.factGroupName, currentText)
                    _root._factChosen()
                }
            }

            Label { text: qsTr("Label") }
            RowLayout {
                RadioButton {
                    text: qsTr("Icon")
                    checked: _root._iconLabel
                    onClicked: {
                        _root.instrumentValueData.text = ""
                        _root.instrumentValueData.icon = _root._grid && _root._grid.iconNames.length ? _root._grid.iconNames[0] : ""
                    }
                }
                RadioButton {
                    text: qsTr("Text")
                    checked: !_root._iconLabel
                    onClicked: {
                        _root.instrumentValueData.icon = ""
                        _root.instrumentValueData.text = _root.instrumentValueData.fact ? _root.instrumentValueData.fact.shortDescription : qsTr("Label")
                    }
                }
            }

            Label { text: _root._iconLabel ? qsTr("Icon") : qsTr("Text") }
            Loader {
                sourceComponent: _root._iconLabel ? _iconChoice : _textEntry
            }

            Label { text: qsTr("Size") }
            ComboBox {
                model: _root._grid ? _root._grid.fontSizeNames : []
                currentIndex: _root._grid ? _root._grid.fontSize : 0
                onActivated: _root._grid.fontSize = index
            }

            Label { text: qsTr("Units") }
            CheckBox {
                text: qsTr("Show units")
                checked: _root.instrumentValueData ? _root.instrumentValueData.showUnits : true
                onClicked: _root.instrumentValueData.showUnits = checked
            }

            Label { text: qsTr("Range") }
            ComboBox {
                model: _root.instrumentValueData ? _root.instrumentValueData.rangeTypeNames : []
                currentIndex: _root.instrumentValueData ? _root.instrumentValueData.rangeType : 0
                onActivated: _root.instrumentValueData.rangeType = index
            }
        }

        Repeater {
            model: _root.instrumentValueData && _root.instrumentValueData.rangeType !== InstrumentValueData.NoRangeInfo
                   ? _root.instrumentValueData.rangeValues : []
            delegate: RowLayout {
                readonly property int _index: index
                Label { text: index === 0 ? qsTr("Up to") : qsTr("Then up to") }
                TextField {
                    text: modelData
                    onEditingFinished: {
                        var values = _root.instrumentValueData.rangeValues
                        values[_index] = parseFloat(text)
                        _root.instrumentValueData.rangeValues = values
                    }
                }
                Loader {
                    property int entryIndex: _index
                    sourceComponent: _entryEditor
                }
                Button {
                    text: "-"
                    enabled: _root.instrumentValueData.rangeValues.length > 1
                    onClicked: _root.instrumentValueData.removeRangeValue(_index)
                }
            }
        }

        RowLayout {
            visible: !!_root.instrumentValueData && _root.instrumentValueData.rangeType !== InstrumentValueData.NoRangeInfo
            Label { text: qsTr("Above") }
            Loader {
                property int entryIndex: _root.instrumentValueData ? _root.instrumentValueData.rangeValues.length : 0
                sourceComponent: _entryEditor
            }
            Button {
                text: "+"
                onClicked: _root.instrumentValueData.addRangeValue()
            }
        }

        Button {
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: _root.close()
        }
    }

    Component {
        id: _iconChoice
        ComboBox {
            model: _root._grid ? _root._grid.iconNames : []
            currentIndex: find(_root.instrumentValueData.icon)
            onActivated: _root.instrumentValueData.icon = currentText
        }
    }

    Component {
        id: _textEntry
        TextField {
            text: _root.instrumentValueData ? _root.instrumentValueData.text : ""
            onEditingFinished: _root.instrumentValueData.text = text
        }
    }

    // Editor of the entry of one range for the cell's range type.
    Component {
        id: _entryEditor
        Loader {
            readonly property int _entry: parent ? parent.entryIndex : 0
            readonly property int _type: _root.instrumentValueData ? _root.instrumentValueData.rangeType : 0
            sourceComponent: _type === InstrumentValueData.ColorRange ? _colorEntry
                           : _type === InstrumentValueData.OpacityRange ? _opacityEntry
                           : _type === InstrumentValueData.IconSelectRange ? _iconEntry : null

            Component {
                id: _colorEntry
                CheckBox {
                    text: qsTr("Colour")
                    readonly property var _color: _root.instrumentValueData.rangeColors[_entry]
                    checked: _color !== undefined && _root.instrumentValueData.isValidColor(_color)
                    onClicked: {
                        var colors = _root.instrumentValueData.rangeColors
                        colors[_entry] = checked ? "green" : _root.instrumentValueData.invalidColor()
                        _root.instrumentValueData.rangeColors = colors
                    }
                }
            }
            Component {
                id: _opacityEntry
                TextField {
                    text: _root.instrumentValueData.rangeOpacities[_entry]
                    onEditingFinished: {
                        var opacities = _root.instrumentValueData.rangeOpacities
                        opacities[_entry] = Math.max(0, Math.min(1, parseFloat(text)))
                        _root.instrumentValueData.rangeOpacities = opacities
                    }
                }
            }
            Component {
                id: _iconEntry
                ComboBox {
                    model: _root._grid ? _root._grid.iconNames : []
                    currentIndex: find(_root.instrumentValueData.rangeIcons[_entry])
                    onActivated: {
                        var icons = _root.instrumentValueData.rangeIcons
                        icons[_entry] = currentText
                        _root.instrumentValueData.rangeIcons = icons
                    }
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// A setup page made of sections of vehicle parameters. Each parameter the vehicle has
// gets its row with the control its metadata calls for, and every edit is checked
// against that metadata before it goes to the vehicle; parameters the vehicle lacks are
// left out, a section without any is left out, and a page without any says so.
Rectangle {
    id: page

    property var vehicleComponent: null
    property string heading: ""
    property string description: ""
    // [{ title: "...", names: [ "PARAM", ... ] }, ...]
    property var sections: []
    // Items shown between the description and the sections.
    default property alias content: extra.data
    readonly property alias controller: controller
    readonly property int shownCount: _shownCount()

    color: pal.window
    implicitWidth: 900
    implicitHeight: 600

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    function fact(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
    }
    function _present(names) {
        var found = []
        for (var i = 0; i < names.length; i++) {
            if (controller.parameterExists(-1, names[i])) {
                found.push(names[i])
            }
        }
        return found
    }
    function _shownCount() {
        var n = 0
        for (var i = 0; i < sections.length; i++) {
            n += _present(sections[i].names).length
        }
        return n
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 12
        contentWidth: width
        contentHeight: column.height
        clip: true
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: column
            width: flick.width
            spacing: 10

            Label {
                text: page.heading
                visible: text !== ""
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.3
            }
            Label {
                width: parent.width
                text: page.description
                visible: text !== ""
                color: pal.text
                wrapMode: Text.WordWrap
            }
            Column {
                id: extra
                width: parent.width
                spacing: 6
            }
            Label {
                objectName: "noParametersNotice"
                visible: page.shownCount === 0
                text: qsTr("This vehicle has none of the parameters of this page.")
                color: pal.text
            }

            Repeater {
                model: page.sections
                delegate: Column {
                    readonly property var names: page._present(modelData.names)
                    objectName: "parameterSection"
                    visible: names.length > 0
                    width: parent.width
                    spacing: 6
                    Label {
                        text: modelData.title
                        color: pal.text
                        font.bold: true
                    }
                    Repeater {
                        model: parent.names
                        delegate: FactRow {
                            objectName: "parameterRow_" + modelData
                            fact: page.fact(modelData)
                            labelWidth: 300
                        }
                    }
                }
            }
        }
    }
}

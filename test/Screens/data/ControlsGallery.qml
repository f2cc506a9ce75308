import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// Every kind of standard control the pages use, in the program's themed window,
// with one of its pop-ups open on request: "dialog", "menu" or "combo".
ThemedWindow {
    id: gallery

    property string show: ""

    width: 900
    height: 620
    visible: true

    function openPopups() {
        if (show === "dialog") {
            dialog.open()
        } else if (show === "menu") {
            menu.open()
        } else if (show === "combo") {
            combo.popup.open()
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 16
        columns: 3
        columnSpacing: 24
        rowSpacing: 12

        Button { text: qsTr("Button") }
        Button { text: qsTr("Default button"); highlighted: true }
        Button { text: qsTr("Disabled"); enabled: false }

        ToolButton { text: qsTr("Tool button") }
        Button { text: qsTr("Checked"); checkable: true; checked: true }
        RoundButton { text: "+" }

        ComboBox { id: combo; model: [ qsTr("Square Meters"), qsTr("Hectares"), qsTr("Acres") ]; Layout.preferredWidth: 200 }
        ComboBox { model: [ qsTr("Disabled combo") ]; enabled: false; Layout.preferredWidth: 200 }
        ComboBox { editable: true; model: [ "57600", "115200" ]; Layout.preferredWidth: 200 }

        TextField { placeholderText: qsTr("Text field"); Layout.preferredWidth: 200 }
        TextField { text: qsTr("Typed text"); Layout.preferredWidth: 200 }
        SpinBox { value: 42 }

        CheckBox { text: qsTr("Check box"); checked: true }
        RadioButton { text: qsTr("Radio button"); checked: true }
        Switch { text: qsTr("Switch"); checked: true }

        Slider { value: 0.4; Layout.preferredWidth: 200 }
        ProgressBar { value: 0.6; Layout.preferredWidth: 200 }
        BusyIndicator { running: true }

        ItemDelegate { text: qsTr("List entry"); Layout.preferredWidth: 200 }
        ItemDelegate { text: qsTr("Selected entry"); highlighted: true; Layout.preferredWidth: 200 }
        Label { text: qsTr("Label text") }

        GroupBox {
            title: qsTr("Group box")
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Label { text: qsTr("Inside a group") }
        }
        Frame { Label { text: qsTr("Frame") } }

        TabBar {
            Layout.columnSpan: 3
            TabButton { text: qsTr("First tab") }
            TabButton { text: qsTr("Second tab") }
        }
    }

    Menu {
        id: menu
        x: 300
        y: 120
        MenuItem { text: qsTr("Load from file...") }
        MenuItem { text: qsTr("Disabled entry"); enabled: false }
        MenuSeparator { }
        MenuItem { text: qsTr("Checkable entry"); checkable: true; checked: true }
    }

    Dialog {
        id: dialog
        title: qsTr("Dialog")
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label { text: qsTr("A dialog's text in the colour scheme.") }
    }
}

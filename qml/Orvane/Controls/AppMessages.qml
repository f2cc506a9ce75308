import QtQuick 2.15

import "qrc:/qml/Shell"

PlaceholderPage {
    title: qsTr("Console")
}

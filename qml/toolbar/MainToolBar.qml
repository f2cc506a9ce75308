import QtQuick 2.15

import "qrc:/qml/Shell"

// The main tool bar.
MainToolBar {
}

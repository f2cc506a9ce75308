import QtQuick 2.15

import "qrc:/qml/Shell"

// Tool bar of the plan view.
MainToolBar {
}

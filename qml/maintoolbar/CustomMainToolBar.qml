import QtQuick 2.15

import "qrc:/qml/Shell"

// The main tool bar of this build; the plan view shows it too.
MainToolBar {
}

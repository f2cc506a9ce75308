import QtQuick 2.15

import "qrc:/qml"

// This build edits the mission settings item with the standard editor.
MissionSettingsEditor {
    id: customEditor
}

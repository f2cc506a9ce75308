import QtQuick 2.15
import QtQuick.Controls 2.15

// A tool strip: a column of buttons, one for each action of its model (a
// ToolStripActionList's model), in the model's order. A button shows its action's text
// and icon (the alternate icon while the action asks for it), is shown, enabled and
// checked as the action says, and a click emits the action's triggered signal with the
// button as its source. An action with a drop panel opens it beside the strip, level with
// its button; a second click, or a click elsewhere, closes it.
//
// Each button is named after its action: an action named "...Action" gives a button named
// "...Tool".
Column {
    id: strip

    property var model: []
    // The colour the buttons' icons are drawn in (none: the buttons' own).
    property var iconColor: undefined
    // The drop panels open to the left of the strip (a strip at the right edge), or to
    // its right.
    property bool panelsToTheLeft: true

    spacing: 6

    Repeater {
        id: buttons
        model: strip.model

        delegate: Button {
            id: button
            readonly property var stripAction: modelData
            readonly property string _icon: stripAction.showAlternateIcon && stripAction.alternateIconSource !== "" ? stripAction.alternateIconSource
                                                                                                          : stripAction.iconSource

            objectName: stripAction.objectName !== "" ? stripAction.objectName.replace(/Action$/, "Tool") : ""
            visible: stripAction.visible
            enabled: stripAction.enabled
            text: stripAction.text
            icon.source: _icon
            icon.color: strip.iconColor !== undefined ? strip.iconColor : palette.buttonText
            display: _icon !== "" ? AbstractButton.TextUnderIcon : AbstractButton.TextOnly
            checkable: stripAction.checkable
            checked: stripAction.checkable && stripAction.checked

            onClicked: {
                // What is checked is the action's to say: a click asks the action, which
                // answers through its own state.
                checked = Qt.binding(function() { return stripAction.checkable && stripAction.checked })
                if (stripAction.dropPanelComponent) {
                    strip._toggleDropPanel(button)
                }
                stripAction.triggered(button)
            }
        }
    }

    function _toggleDropPanel(button) {
        if (dropPanel.opened && dropPanel.button === button) {
            dropPanel.close()
            return
        }
        dropPanel.button = button
        dropPanelLoader.sourceComponent = button.stripAction.dropPanelComponent
        dropPanel.open()
    }

    Popup {
        id: dropPanel
        objectName: "toolStripDropPanel"

        // The button whose panel is open.
        property var button: null

        x: strip.panelsToTheLeft ? -width - strip.spacing : strip.width + strip.spacing
        y: button ? button.y : 0
        padding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        contentItem: Loader {
            id: dropPanelLoader
            objectName: "toolStripDropPanelLoader"
        }

        onClosed: {
            dropPanelLoader.sourceComponent = null
            button = null
        }
    }
}

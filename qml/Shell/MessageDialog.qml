import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A message with an OK button. dialogType: -1 plain message, otherwise the
// application dialog kind (0 information, 1 warning, 2 error).
// It lies over the window without taking a click meant for a control beside it: a press
// outside its own box goes to what lies under it and leaves the message up. OK, Enter
// or Escape closes it; Enter wherever the focus is (a button clicked beside it, Upload or
// Hold to Confirm, takes no Enter itself), but for a field the operator types in.
Dialog {
    id: dialog

    property string text
    property int dialogType: -1

    modal: false
    closePolicy: Popup.CloseOnEscape
    focus: true
    standardButtons: Dialog.Ok
    width: Math.min(parent ? parent.width * 0.8 : 480, 560)

    Item {
        objectName: "messageDialogBody"
        width: dialog.availableWidth
        implicitHeight: messageText.implicitHeight
        focus: true
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()

        // Within the dialog, so that its own closing on Escape does not hold it back.
        readonly property var _focused: Window.activeFocusItem
        Shortcut {
            objectName: "messageDialogEnter"
            sequences: ["Return", "Enter"]
            enabled: dialog.visible && !(parent._focused && parent._focused.cursorPosition !== undefined
                                         && parent._focused.inputMethodHints !== undefined)
            onActivated: dialog.accept()
        }

        Label {
            id: messageText
            width: parent.width
            text: (dialog.dialogType === 2 ? "\u26d4 " : (dialog.dialogType === 1 ? "\u26a0 " : (dialog.dialogType === 0 ? "\u2139 " : ""))) + dialog.text
            textFormat: Text.StyledText
            wrapMode: Text.WordWrap
        }
    }
}

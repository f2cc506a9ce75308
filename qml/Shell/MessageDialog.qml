import QtQuick 2.15
import QtQuick.Controls 2.15

// A modal message with an OK button. dialogType: -1 plain message, otherwise the
// application dialog kind (0 information, 1 warning, 2 error).
Dialog {
    id: dialog

    property string text
    property int dialogType: -1

    modal: true
    standardButtons: Dialog.Ok
    width: Math.min(parent ? parent.width * 0.8 : 480, 560)

    Label {
        width: dialog.availableWidth
        text: (dialog.dialogType === 2 ? "\u26d4 " : (dialog.dialogType === 1 ? "\u26a0 " : (dialog.dialogType === 0 ? "\u2139 " : ""))) + dialog.text
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
    }
}

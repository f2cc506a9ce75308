import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs

import Orvane.Controllers 1.0

// The program's file dialog: the desktop's file dialog opened in a folder of the
// program, reporting the chosen file as a local path. Without name filters it offers
// the files of its extensions (both when it has two).
Item {
    id: root
    visible: false

    property string folder                  // absolute path of the folder it opens in
    property string title
    property bool   selectExisting: true
    property var    nameFilters: []
    property string fileExtension           // primary extension, without the dot
    property string fileExtension2          // secondary extension, empty when there is none
    // A save dialog's proposal when it opens: a path, or a name in the folder; no name
    // when empty.
    property string proposedFile

    // An existing file was chosen (selectExisting true).
    signal acceptedForLoad(string file)
    // A file to write was chosen, the primary extension appended when it had none.
    signal acceptedForSave(string file)
    signal rejected()

    // The dialog on show: the one below for a file to open; a save dialog is made anew at
    // each opening, so that it proposes proposedFile (or no name), not the name typed
    // into it the time before.
    property var _shown: null

    function open() {
        if (root.selectExisting) {
            _shown = _dialog
        } else {
            if (_shown && _shown !== _dialog) {
                _shown.destroy()
            }
            _shown = _saveDialog.createObject(root)
        }
        _shown.open()
        // The desktop's dialog is made by the first open and starts in the working
        // folder; it takes the folder only once it exists.
        _shown.folder = _folderUrl()
        if (!root.selectExisting) {
            _controller.proposeFile(root.title, root.proposedFile)
        }
    }

    function close() {
        if (_shown) {
            _shown.close()
        }
    }

    function _folderUrl() {
        return folder !== "" ? "file://" + folder : _dialog.shortcuts.home
    }

    function _extensionFilters() {
        const patterns = []
        if (fileExtension !== "") {
            patterns.push("*." + fileExtension)
        }
        if (fileExtension2 !== "") {
            patterns.push("*." + fileExtension2)
        }
        return patterns.length ? [ patterns.join(" ") ] : []
    }

    OrvFileDialogController { id: _controller }

    function _accepted(fileUrl) {
        if (root.selectExisting) {
            root.acceptedForLoad(_controller.urlToLocalFile(fileUrl))
        } else {
            const url = root.fileExtension !== "" ? _controller.addExtension(fileUrl, root.fileExtension) : fileUrl
            root.acceptedForSave(_controller.urlToLocalFile(url))
        }
    }

    Dialogs.FileDialog {
        id: _dialog
        objectName: "platformFileDialog"
        title: root.title
        folder: root._folderUrl()
        selectExisting: root.selectExisting
        nameFilters: root.nameFilters.length ? root.nameFilters : root._extensionFilters()
        onAccepted: root._accepted(fileUrl)
        onRejected: root.rejected()
    }
    Component {
        id: _saveDialog
        Dialogs.FileDialog {
            title: root.title
            folder: root._folderUrl()
            selectExisting: false
            nameFilters: root.nameFilters.length ? root.nameFilters : root._extensionFilters()
            onAccepted: root._accepted(fileUrl)
            onRejected: root.rejected()
        }
    }
}

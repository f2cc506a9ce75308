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

    // An existing file was chosen (selectExisting true).
    signal acceptedForLoad(string file)
    // A file to write was chosen, the primary extension appended when it had none.
    signal acceptedForSave(string file)
    signal rejected()

    function open() {
        _dialog.open()
        // The desktop's dialog is made by the first open and starts in the working
        // folder; it takes the folder only once it exists.
        _dialog.folder = _folderUrl()
    }

    function close() {
        _dialog.close()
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

    Dialogs.FileDialog {
        id: _dialog
        objectName: "platformFileDialog"
        title: root.title
        folder: root._folderUrl()
        selectExisting: root.selectExisting
        nameFilters: root.nameFilters.length ? root.nameFilters : root._extensionFilters()
        onAccepted: {
            if (root.selectExisting) {
                root.acceptedForLoad(_controller.urlToLocalFile(fileUrl))
            } else {
                const url = root.fileExtension !== "" ? _controller.addExtension(fileUrl, root.fileExtension) : fileUrl
                root.acceptedForSave(_controller.urlToLocalFile(url))
            }
        }
        onRejected: root.rejected()
    }
}

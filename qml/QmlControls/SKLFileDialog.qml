import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs

import Orvane.Controllers 1.0

// The platform's file dialog with the program's settings: it opens in a local folder,
// and a file chosen for saving gets the default suffix when it lacks it.
Item {
    id: root
    visible: false

    property string defaultSuffix
    property url    fileUrl
    property var    fileUrls: []
    property string folder                  // local path the dialog opens in
    property var    nameFilters: []
    property string title
    property bool   selectExisting: true
    property bool   selectFolder: false
    property bool   selectMultiple: false
    readonly property string selectedNameFilter: _dialog.selectedNameFilter

    // Set by callers for mobile platforms; no effect on the desktop.
    property bool   importFromDevice: false
    property var    extensionOptions: []
    property string chosenExtension
    property string mimeType
    property string suggestedFilename

    signal accepted()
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

    OrvFileDialogController { id: _controller }

    // A platform document picker's answers, where the platform has one (this desktop
    // build's never answers): a chosen document is taken, anything else is a refusal.
    SafDocumentCreator {
        id: _documents
        objectName: "documentCreator"
        function _take(uri) {
            root.fileUrl = uri
            root.fileUrls = [ uri ]
            root.accepted()
        }
        onDocumentCreated: _take(uri)
        onDocumentOpened: _take(uri)
        onDocumentCreationCancelled: root.rejected()
        onDocumentCreationError: root.rejected()
        onDocumentOpenCancelled: root.rejected()
        onDocumentOpenError: root.rejected()
    }

    Dialogs.FileDialog {
        id: _dialog
        objectName: "platformFileDialog"
        title: root.title
        folder: root._folderUrl()
        nameFilters: root.nameFilters
        selectExisting: root.selectExisting
        selectFolder: root.selectFolder
        selectMultiple: root.selectMultiple
        onAccepted: {
            if (!root.selectExisting && root.defaultSuffix !== "") {
                var chosen = _controller.addExtension(fileUrl, root.defaultSuffix)
                root.fileUrl = chosen
                root.fileUrls = [ chosen ]
            } else {
                root.fileUrl = fileUrl
                root.fileUrls = fileUrls
            }
            root.accepted()
        }
        onRejected: root.rejected()
    }
}

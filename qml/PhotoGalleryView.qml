import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// The photo gallery: the painted grid of the vehicles' photos, one photo at a
// time with its metadata, full-size downloads and deletion.
PhotoGallery {
    id: gallery
    objectName: "PhotoGalleryView"

    readonly property var _app: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property var _activeVehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _cameraManager: _activeVehicle && _activeVehicle.dynamicCameras !== undefined
                                          ? _activeVehicle.dynamicCameras : null
    readonly property var _downloader: vehicleConnection.photoDownloader
    readonly property bool _desktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    readonly property real _margin: 10

    property PhotoFileStore store: PhotoFileStore {
        objectName: "PhotoFileStore"
        location: gallery._app ? gallery._app.photoSavePath : ""
        videoLocation: gallery._app ? gallery._app.videoSavePath : ""
    }
    property PhotoGalleryVehicleConnection vehicleConnection: PhotoGalleryVehicleConnection {
        objectName: "PhotoGalleryVehicleConnection"
        manager: Orvane.multiVehicleManager
        store: gallery.store
    }
    property PhotoGalleryModel galleryModel: PhotoGalleryModel {
        objectName: "PhotoGalleryModel"
        store: gallery.store
        onAdded: gallery.scrollToLatestImage()
    }

    model: galleryModel
    onVisibleChanged: scrollToLatestImage()

    Binding {
        target: gallery._downloader
        property: "downloadEnabled"
        value: gallery.visible
    }

    OrvPalette { id: pal }

    // The photo of the single-image view, zoomed and panned by the operator.
    Flickable {
        id: singleView
        objectName: "singleImageView"
        anchors.fill: parent
        visible: gallery.isSingleView
        clip: true
        contentWidth: Math.max(width, singleImage.width * singleImage.scale)
        contentHeight: Math.max(height, singleImage.height * singleImage.scale)
        boundsBehavior: Flickable.StopAtBounds

        Image {
            id: singleImage
            objectName: "singleImage"
            width: singleView.width
            height: singleView.height
            x: (singleView.contentWidth - width) / 2
            y: (singleView.contentHeight - height) / 2
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            source: gallery.currentImageSource !== "" ? "file:" + gallery.currentImageSource : ""
            transformOrigin: Item.Center
        }
        PinchHandler {
            target: singleImage
            minimumScale: 1
            maximumScale: 8
        }
        WheelHandler {
            target: singleImage
            property: "scale"
            acceptedModifiers: Qt.NoModifier
            onWheel: singleImage.scale = Math.max(1, Math.min(8, singleImage.scale))
        }
        onVisibleChanged: singleImage.scale = 1
    }

    ColumnLayout {
        objectName: "downloadProgress"
        anchors.top: parent.top
        anchors.topMargin: gallery._margin
        anchors.horizontalCenter: parent.horizontalCenter
        visible: gallery._downloader.downloadInProgress
        spacing: 4

        ProgressBar {
            id: progressBar
            Layout.preferredWidth: Math.min(gallery.width * 0.5, 400)
            from: 0
            to: 100
            value: gallery._downloader.downloadProgress
            contentItem: Item {
                implicitHeight: 8
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: pal.colorGreen
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Downloading pictures")
            color: "white"
        }
        Button {
            objectName: "stopDownloadsButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Stop downloads")
            onClicked: gallery._downloader.cancelAllDownloads()
        }
    }

    Label {
        objectName: "hintLabel"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: gallery._margin
        width: gallery.width * 0.4
        visible: !gallery.isSingleView && !filterBar.visible
        wrapMode: Text.WordWrap
        color: "white"
        text: gallery._app && gallery._app.downloadNewPhotosOnly.rawValue
              ? qsTr("Download New Photos Only is on. Photos already on the vehicle are not downloaded (change in Settings › General › Photos View).")
              : qsTr("Photos view slow? Use Stop downloads to halt the current download, or enable Settings › General › Photos View › \"Download New Photos Only\" to skip the vehicle's existing photos on the next connection.")
    }

    MouseArea {
        objectName: "nextPhotoArea"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 60
        height: 120
        visible: gallery.isSingleView && gallery.showNextButton
        onClicked: gallery.nextPhoto()
        Image {
            anchors.centerIn: parent
            width: 36
            height: 36
            source: "qrc:/images/angle-right-solid.svg"
        }
    }

    MouseArea {
        objectName: "previousPhotoArea"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 60
        height: 120
        visible: gallery.isSingleView && gallery.showPrevButton
        onClicked: gallery.previousPhoto()
        Image {
            anchors.centerIn: parent
            width: 36
            height: 36
            source: "qrc:/images/angle-left-solid.svg"
        }
    }

    // Above the command toolbar, which would hide its last rows.
    Rectangle {
        objectName: "metadataBox"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: gallery._margin
        anchors.bottomMargin: commandBar.visible ? commandBar.height + 2 * gallery._margin : gallery._margin
        width: metadataText.implicitWidth + 2 * gallery._margin
        height: metadataText.implicitHeight + 2 * gallery._margin
        radius: 6
        color: pal.windowShade
        visible: gallery.isSingleView && gallery.showMetadata
        Label {
            id: metadataText
            objectName: "metadataText"
            anchors.centerIn: parent
            text: gallery.metadata
            color: pal.text
        }
    }

    ToolButton {
        objectName: "closeSingleViewButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: gallery._margin
        visible: gallery.isSingleView
        icon.source: "qrc:/images/x_sign.svg"
        icon.color: "white"
        onClicked: gallery.exitSingleImageView()
    }

    Rectangle {
        id: filterBar
        objectName: "filterBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: filterRow.implicitHeight + 2 * gallery._margin
        color: "#D8000000"
        visible: Orvane.galleryFiltering === true && !gallery.isSingleView

        RowLayout {
            id: filterRow
            anchors.fill: parent
            anchors.margins: gallery._margin
            Repeater {
                model: gallery.selectedGroups
                delegate: Button {
                    id: groupButton
                    text: (hovered || pressed || checked) ? "" : modelData
                    icon.source: (hovered || pressed || checked) ? "qrc:/res/XDelete.svg" : ""
                    onClicked: gallery.rmGroupFilter(modelData)
                }
            }
            Button {
                text: "+ " + qsTr("Add Filter ")
                onClicked: filterMenu.open()
                Menu {
                    id: filterMenu
                    Repeater {
                        model: gallery.unselectedGroups
                        delegate: MenuItem {
                            text: modelData
                            onTriggered: {
                                filterMenu.close()
                                gallery.addGroupFilter(modelData)
                            }
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }

    Rectangle {
        id: commandBar
        objectName: "toolbar"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: gallery._margin
        anchors.horizontalCenter: parent.horizontalCenter
        width: toolRow.implicitWidth + 2 * gallery._margin
        height: toolRow.implicitHeight + 2 * gallery._margin
        radius: 6
        color: pal.windowShade
        visible: gallery.photosSelectedNum > 0

        RowLayout {
            id: toolRow
            anchors.centerIn: parent
            Button {
                objectName: "selectAllButton"
                text: qsTr("Select all")
                visible: !gallery.isSingleView
                onClicked: gallery.selectAllImages()
            }
            Button {
                objectName: "deselectAllButton"
                text: qsTr("Deselect all")
                visible: !gallery.isSingleView
                onClicked: gallery.deselectAllImages()
            }
            Button {
                objectName: "downloadButton"
                text: qsTr("Download ") + (gallery._cameraManager && gallery._cameraManager.imagesToDownload > 0
                                           ? gallery._cameraManager.downloadStatus : "")
                visible: gallery.photosToDownloadNum > 0 && gallery.currentImageDownloadable
                onClicked: downloadConfirmation.open()
            }
            Button {
                objectName: "externalEditorButton"
                text: qsTr("Open with external editor")
                // Only a picture is handed to the desktop's default application.
                visible: gallery._desktop && gallery.isSingleView && /\.jpe?g$/i.test(gallery.currentImagePath)
                onClicked: Qt.openUrlExternally("file:" + gallery.currentImagePath)
            }
            Button {
                objectName: "deleteButton"
                text: qsTr("Delete")
                onClicked: deleteConfirmation.open()
            }
            Button {
                objectName: "metadataButton"
                text: gallery.showMetadata ? qsTr("Hide metadata") : qsTr("Show metadata")
                visible: gallery.isSingleView
                onClicked: gallery.showMetadata = !gallery.showMetadata
            }
        }
    }

    Row {
        objectName: "folderButtons"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: gallery._margin
        spacing: gallery._margin
        visible: gallery._desktop && !gallery.isSingleView
        ToolButton {
            objectName: "photosFolderButton"
            icon.source: "qrc:/images/photos_folder.svg"
            icon.color: "transparent"
            icon.width: 36
            icon.height: 36
            onClicked: Qt.openUrlExternally("file:" + galleryModel.photosPath())
        }
        ToolButton {
            objectName: "videosFolderButton"
            icon.source: "qrc:/images/videos_folder.svg"
            icon.color: "transparent"
            icon.width: 36
            icon.height: 36
            onClicked: Qt.openUrlExternally("file:" + galleryModel.videosPath())
        }
    }

    Dialog {
        id: downloadConfirmation
        objectName: "downloadConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: qsTr("Photo Gallery")
        Label { text: qsTr("Confirm downloading ") + gallery.photosToDownloadNum + qsTr(" photos") }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmDownloadButton"
                text: qsTr("Confirm")
                onClicked: {
                    gallery.downloadFullSizePhotos()
                    downloadConfirmation.close()
                }
            }
            Button {
                text: qsTr("Cancel")
                onClicked: downloadConfirmation.close()
            }
        }
    }

    Dialog {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: qsTr("Photo Gallery")
        Label {
            objectName: "deleteConfirmationText"
            text: qsTr("Confirm deleting ") + gallery.photosSelectedNum + qsTr(" photos")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmDeleteButton"
                text: qsTr("Confirm")
                onClicked: {
                    gallery.deleteImages()
                    deleteConfirmation.close()
                }
            }
            Button {
                text: qsTr("Cancel")
                onClicked: deleteConfirmation.close()
            }
        }
    }
}

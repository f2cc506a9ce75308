import QtQuick 2.15
import QtQuick.Controls 2.15
import Orvane 1.0

// The AR markers over the video: each marker whose place in the picture lies inside it.
// While a marker affiliation is chosen for placing, a click in the picture places a
// marker where the camera's line of sight through that point meets the ground.
Item {
    id: overlay
    objectName: "arMarkerVideoOverlay"
    readonly property var controller: typeof arMarkerController !== "undefined" ? arMarkerController : null

    Repeater {
        // The markers whose place lies in the picture, up to the model's bound.
        model: ArMarkerMapModel {
            objectName: "arMarkerVideoModel"
            markers: overlay.controller ? overlay.controller.model : null
            picture: true
            localOnly: false
        }
        delegate: Item {
            objectName: "arMarkerVideoItem_" + uid
            readonly property bool inPicture: videoPosition.x > 0 && videoPosition.x < 1
                                              && videoPosition.y > 0 && videoPosition.y < 1
            visible: inPicture
            x: videoPosition.x * overlay.width - 15
            y: videoPosition.y * overlay.height - 15
            width: 30
            height: 30
            Image {
                anchors.fill: parent
                source: icon === "" ? "" : "qrc:" + icon
                fillMode: Image.PreserveAspectFit
            }
            Label {
                anchors.top: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                text: name
                color: highAccuracy ? "#00e676" : "white"
                font.pixelSize: 11
                background: Rectangle { color: "#b0000000"; radius: 2 }
                padding: 2
            }
        }
    }

    MouseArea {
        objectName: "arMarkerVideoPlaceArea"
        anchors.fill: parent
        enabled: overlay.controller !== null && overlay.controller.affiliationType !== 0
        visible: enabled
        cursorShape: Qt.CrossCursor
        onClicked: overlay.controller.addArMarkerVideo(Qt.point(mouse.x / width, mouse.y / height))
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// The frame of every analysis page: heading and description (or a header of the page's
// own), the float icon that pops the page out into a window, and the page's content.
Item {
    id: analyzePage

    property alias  pageComponent:      pageLoader.sourceComponent
    property string pageName
    property string pageDescription
    property Component headerComponent: null
    property real   availableWidth:     width
    property real   availableHeight:    height - pageLoader.anchors.topMargin
    property bool   poped:              false
    readonly property bool _mobile:     Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property bool _shortScreen: height > 0 && height < 360
    readonly property real _fontHeight: fontMetrics.height

    signal popout()

    OrvPalette { id: pal }
    FontMetrics { id: fontMetrics }

    Item {
        id: headingArea
        anchors.left: parent.left
        anchors.right: parent.right
        // Added up rather than the children's rectangle, which a window still taking
        // its size changes while it is read.
        height: visible ? (heading.visible ? heading.height : 0) + description.height : 0
        visible: !analyzePage._shortScreen && analyzePage.headerComponent === null

        Label {
            id: heading
            objectName: "pageHeading"
            anchors.left: parent.left
            text: analyzePage.pageName
            font.pointSize: 18
            color: pal.text
            visible: !analyzePage.poped
        }
        Label {
            id: description
            anchors.top: heading.visible ? heading.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: floatIcon.width
            text: analyzePage.pageDescription
            wrapMode: Text.WordWrap
            color: pal.text
        }
    }

    Loader {
        id: headerLoader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: floatIcon.width
        sourceComponent: analyzePage.headerComponent
        visible: !analyzePage._shortScreen && analyzePage.headerComponent !== null
    }

    ToolButton {
        id: floatIcon
        objectName: "popoutButton"
        anchors.top: parent.top
        anchors.right: parent.right
        visible: !analyzePage.poped && !analyzePage._mobile
        // A drawn icon: the fonts at hand have no glyph for a window mark.
        icon.source: "qrc:/images/PopoutIcon.svg"
        icon.color: pal.text
        display: AbstractButton.IconOnly
        text: qsTr("Open in a window of its own")
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Open in a window of its own")
        onClicked: analyzePage.popout()
    }

    Loader {
        id: pageLoader
        objectName: "pageContent"
        clip: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: analyzePage._shortScreen ? 0
                           : (headerLoader.visible ? headerLoader.height : headingArea.height) + analyzePage._fontHeight
    }
}

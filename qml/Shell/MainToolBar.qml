import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/toolbar" as Indicators

// The main tool bar: view selection on the left, vehicle status on the right.
ToolBar {
    id: toolBar

    property int currentViewIndex: 0
    property bool vehicleConnected: false
    property var  activeVehicle: null
    signal viewSelected(int index)
    // An entry of the build's own before the application's name (its drawer button);
    // it stays at every width.
    property Component leadingComponent: null
    /// Items of the build's own tool bar, placed before the vehicle status.
    property alias customItems: customRow.data
    /// Whether the build's items show; a build whose items come and go says when.
    property bool customItemsShown: customRow.children.length > 0
    /// The vehicle status opens the build's vehicle menu (vehicleStatusClicked) when set.
    property bool vehicleStatusClickable: false
    signal vehicleStatusClicked()

    height: ShellStyle.toolbarHeight
    background: Rectangle { color: ShellStyle.toolbarColor }

    // What the bar needs to show everything at full width. A narrower window drops
    // the application's name and narrows the view tabs to their texts; then the
    // indicators give way: they scroll under the tabs, which, like the build's entry
    // and the vehicle status, always stay whole; arrows at the ends of their area
    // (and the wheel, or a drag) bring the others into view. Measured again after a
    // change of any width it adds up, not bound to them: the layouts report their widths
    // while they lay their items out.
    property real _fullWidth: 0
    function _measure() {
        var tabs = ShellStyle.margin * Math.max(0, tabRepeater.count - 1)
        var narrowTabs = 2 * Math.max(0, tabRepeater.count - 1)
        for (var i = 0; i < tabRepeater.count; i++) {
            var tab = tabRepeater.itemAt(i)
            tabs += tab ? tab.fullWidth : 0
            narrowTabs += tab ? tab.narrowWidth : 0
        }
        var status = 0
        for (var j = 0; j < _statusTexts.length; j++) {
            status = Math.max(status, Math.ceil(_statusTexts[j].advanceWidth))
        }
        _statusWidth = status
        _fullWidth = leadingLoader.implicitWidth + (leadingLoader.item ? ShellStyle.margin : 0)
                     + nameLabel.implicitWidth + nameLabel.Layout.rightMargin + tabs
                     + indicatorRow.implicitWidth + indicatorArea.Layout.leftMargin
                     + indicatorArea.Layout.rightMargin + status
                     + customRow.implicitWidth + (customItemsShown ? ShellStyle.margin : 0)
                     + ShellStyle.margin * 5
        _minimumWidth = Math.ceil(leadingLoader.implicitWidth + (leadingLoader.item ? ShellStyle.margin : 0) + narrowTabs
                                  + indicatorArea.Layout.leftMargin + indicatorArea.Layout.rightMargin
                                  + 2 * scrollBack.implicitWidth + indicatorArea.widestIndicator()
                                  + customRow.implicitWidth + (customItemsShown ? ShellStyle.margin : 0)
                                  + status + ShellStyle.margin * 4)
    }
    Component.onCompleted: _measure()
    readonly property bool _roomy: _fullWidth > 0 && width >= _fullWidth

    /// The narrowest the bar can be: the build's entry, the tabs at their texts' width,
    /// the build's items shown and the vehicle status in the widest of its texts (so that
    /// no change of the vehicle's state asks for more), and between them room for the
    /// arrows and the widest indicator shown, so that every indicator can be brought into
    /// view whole. The window is not made narrower than this.
    readonly property real minimumWidth: _minimumWidth
    property real _minimumWidth: 0
    // The vehicle status takes the room of the widest of its texts whatever it reads, so
    // that nothing beside it moves as the vehicle's state changes.
    property real _statusWidth: 0
    // Every text the vehicle status shows, as it shows it.
    property list<TextMetrics> _statusTexts: [
        TextMetrics { font.family: statusLabel.font.family; font.pointSize: statusLabel.font.pointSize; text: qsTr("No Vehicle connected") },
        TextMetrics { font.family: statusLabel.font.family; font.pointSize: statusLabel.font.pointSize; font.bold: true; text: qsTr("Communication lost") },
        TextMetrics { font.family: statusLabel.font.family; font.pointSize: statusLabel.font.pointSize; text: qsTr("Connecting %1%").arg(100) },
        TextMetrics { font.family: statusLabel.font.family; font.pointSize: statusLabel.font.pointSize; text: qsTr("Vehicle connected") }
    ]
    // A window resized shows the indicators as they are first shown, at its new width.
    onWidthChanged: indicatorArea._atFirstView = true

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: ShellStyle.margin
        anchors.rightMargin: ShellStyle.margin
        spacing: ShellStyle.margin

        Loader {
            id: leadingLoader
            active: toolBar.leadingComponent !== null
            visible: active
            sourceComponent: toolBar.leadingComponent
            Layout.fillHeight: true
            onImplicitWidthChanged: Qt.callLater(toolBar._measure)
        }

        Label {
            id: nameLabel
            objectName: "applicationName"
            visible: toolBar._roomy
            text: Qt.application.name
            color: ShellStyle.textColor
            font.bold: true
            Layout.rightMargin: ShellStyle.margin
            onImplicitWidthChanged: Qt.callLater(toolBar._measure)
        }

        // Narrower than the full width, the tabs close up to their texts with little
        // padding, which leaves the indicators room.
        RowLayout {
            id: tabRow
            spacing: toolBar._roomy ? ShellStyle.margin : 2
            Layout.fillHeight: true

            Repeater {
                id: tabRepeater
                model: [ qsTr("Fly"), qsTr("Plan"), qsTr("Vehicle Setup"), qsTr("Settings"), qsTr("Photos"), qsTr("Analyze") ]
                delegate: ToolButton {
                    id: viewButton
                    objectName: "viewButton" + index
                    text: modelData
                    checkable: true
                    checked: toolBar.currentViewIndex === index
                    onClicked: toolBar.viewSelected(index)
                    Layout.fillHeight: true
                    // As wide as the bold (selected) text always, so the tabs keep their places.
                    readonly property real _fullPadding: 8
                    readonly property real _narrowPadding: 4
                    leftPadding: toolBar._roomy ? _fullPadding : _narrowPadding
                    rightPadding: toolBar._roomy ? _fullPadding : _narrowPadding
                    readonly property real narrowWidth: Math.ceil(boldText.advanceWidth) + 2 * _narrowPadding
                    readonly property real fullWidth: Math.max(64, Math.ceil(boldText.advanceWidth) + 2 * _fullPadding)
                    onFullWidthChanged: Qt.callLater(toolBar._measure)
                    onNarrowWidthChanged: Qt.callLater(toolBar._measure)
                    implicitWidth: toolBar._roomy ? fullWidth : narrowWidth
                    TextMetrics {
                        id: boldText
                        font.bold: true
                        font.pointSize: viewButton.font.pointSize
                        font.family: viewButton.font.family
                        text: viewButton.text
                    }
                    contentItem: Label {
                        text: parent.text
                        color: parent.checked ? ShellStyle.textColor : ShellStyle.dimTextColor
                        font.bold: parent.checked
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitWidth: 64
                        color: parent.hovered ? ShellStyle.panelColor : "transparent"
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 3
                            color: ShellStyle.highlightColor
                            visible: parent.parent.checked
                        }
                    }
                }
            }
        }

        // The indicators keep to the right; when the room left is too small they scroll
        // sideways into view: by the arrows at the area's ends, the wheel or a drag. The
        // area's left edge always comes to rest at an indicator's start, so none is cut
        // at its start (the link's name never loses its first letters); at rest the one
        // that the right edge would cut at its end is not drawn.
        Item {
            id: indicatorArea
            objectName: "toolBarIndicatorArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: indicatorRow.implicitWidth
            Layout.leftMargin: ShellStyle.margin / 2
            Layout.rightMargin: ShellStyle.margin / 2
            clip: indicatorFlick.contentWidth > indicatorFlick.width

            readonly property bool overflows: indicatorRow.implicitWidth > width
            readonly property real _arrowWidth: overflows ? scrollBack.implicitWidth : 0
            // The width of the widest indicator shown.
            function widestIndicator() {
                var widest = 0
                var children = indicatorRow.children
                for (var i = 0; i < children.length; i++) {
                    var child = children[i]
                    if (child.visible && child.delegate === undefined) {
                        widest = Math.max(widest, child.implicitWidth)
                    }
                }
                return widest
            }
            // Whether the indicators stand where they are first shown: the operator has not
            // moved them since (or the window was resized). While they do, a change of
            // their room or of the indicators shows them so again; else the operator's
            // place is kept, as far as the room leaves it.
            property bool _atFirstView: true

            // Where the indicators shown start in the row, in order, from their own widths:
            // the row places its children only before it is drawn, so their x may not
            // have followed a change yet. A repeater takes no place of its own.
            function _starts() {
                var starts = []
                var at = 0
                var children = indicatorRow.children
                for (var i = 0; i < children.length; i++) {
                    var child = children[i]
                    if (!child.visible || child.delegate !== undefined) {
                        continue
                    }
                    starts.push(at)
                    at += child.implicitWidth + indicatorRow.spacing
                }
                return starts.length > 0 ? starts : [0]
            }
            // The start of an indicator nearest x: at or before it (direction -1), at or
            // after it (+1), or either (0); never beyond the first start that shows the
            // last indicator whole.
            function _wholeStart(x, direction) {
                var starts = _starts()
                var end = Math.max(0, indicatorFlick.contentWidth - indicatorFlick.width)
                var count = 1
                while (count < starts.length && starts[count - 1] < end - 0.5) {
                    count++
                }
                var best = starts[0]
                for (var i = 0; i < count; i++) {
                    var start = starts[i]
                    if (direction > 0) {
                        best = start
                        if (start >= x - 0.5) {
                            break
                        }
                    } else if (direction < 0) {
                        if (start > x + 0.5) {
                            break
                        }
                        best = start
                    } else if (Math.abs(start - x) < Math.abs(best - x)) {
                        best = start
                    }
                }
                return best
            }
            // Brings the indicators to rest at an indicator's start, the next one the way
            // they were moved (direction -1 towards the first, +1 towards the last).
            function settle(direction) {
                _atFirstView = false
                indicatorFlick.contentX = indicatorFlick.interactive ? _wholeStart(indicatorFlick.contentX, direction) : 0
            }
            // After the room or the indicators changed: where they are first shown, or no
            // farther right than the last indicator needs, at an indicator's start.
            function _keepInRoom() {
                if (_atFirstView) {
                    showFirstView()
                    return
                }
                var end = Math.max(0, indicatorFlick.contentWidth - indicatorFlick.width)
                indicatorFlick.contentX = indicatorFlick.interactive ? _wholeStart(Math.min(indicatorFlick.contentX, end), -1) : 0
            }
            function showFirstView() {
                _atFirstView = true
                indicatorFlick.contentX = indicatorFlick.interactive ? _firstView() : 0
            }
            // Where the indicators are first shown: as far right as the first in view is
            // whole, and is in view whole; else the rightmost whole.
            function _firstView() {
                var end = Math.max(0, indicatorFlick.contentWidth - indicatorFlick.width)
                var start = _wholeStart(end, -1)
                var next = _wholeStart(start + 1, 1)
                if (next > start && next - indicatorRow.spacing > start + indicatorFlick.width) {
                    start = _wholeStart(end, 1)
                }
                return start
            }
            // The next indicator's start in direction.
            function step(direction) {
                _atFirstView = false
                var from = indicatorFlick.contentX
                indicatorFlick.contentX = _wholeStart(direction < 0 ? from - 1 : from + 1, direction)
            }

            // Scrolls the indicators by most of the area's width, towards the first
            // (direction -1) or the last (+1), to the start of an indicator.
            function scrollBy(direction) {
                _atFirstView = false
                var distance = Math.max(24, indicatorFlick.width * 0.8)
                var from = indicatorFlick.contentX
                var target = _wholeStart(from + direction * distance, direction)
                if (Math.abs(target - from) < 0.5) {
                    step(direction)
                } else {
                    indicatorFlick.contentX = target
                }
            }

            ToolButton {
                id: scrollBack
                objectName: "toolBarIndicatorsBack"
                visible: indicatorArea.overflows
                enabled: indicatorFlick.contentX > 0
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                text: "\u2039"
                font.bold: true
                leftPadding: 4
                rightPadding: 4
                implicitWidth: Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding
                onImplicitWidthChanged: Qt.callLater(toolBar._measure)
                onClicked: indicatorArea.scrollBy(-1)
            }

            // The room the indicators scroll in, right of the back arrow and up to the
            // forward one.
            readonly property real _room: Math.min(width - 2 * _arrowWidth, indicatorRow.implicitWidth)
            // How far from the room's left edge the indicators shown whole reach; the whole
            // room while none fits in it whole. From where the row placed them: it is bound
            // to, and the row's own sizes asked for while it lays itself out would ask it to
            // lay out again.
            function _wholeWidth() {
                var from = indicatorFlick.contentX
                var to = from + indicatorFlick.width
                var end = from
                var children = indicatorRow.children
                for (var i = 0; i < children.length; i++) {
                    var child = children[i]
                    if (!child.visible || child.delegate !== undefined) {
                        continue
                    }
                    var childEnd = child.x + child.width
                    if (child.x >= from - 0.5 && childEnd <= to + 0.5) {
                        end = Math.max(end, childEnd)
                    }
                }
                return end > from ? Math.min(indicatorFlick.width, end - from) : indicatorFlick.width
            }

            // At rest the room ends after the last indicator shown whole: one that its right
            // edge would cut is not drawn in part (its place stays empty until the indicators
            // are moved to show it); while they move, the whole room shows.
            Item {
                id: indicatorView
                objectName: "toolBarIndicatorView"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                x: (scrollForward.visible ? scrollForward.x : indicatorArea.width) - indicatorArea._room
                width: indicatorFlick.interactive && !indicatorFlick.moving ? indicatorArea._wholeWidth() : indicatorArea._room
                clip: indicatorFlick.interactive

                Flickable {
                    id: indicatorFlick
                    objectName: "toolBarIndicatorFlick"
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    x: 0
                    width: indicatorArea._room
                    contentWidth: indicatorRow.implicitWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    clip: interactive
                    // As far right as the first indicator in view is whole: the rightmost
                    // (battery, GPS, control) in view first, as far as that leaves room.
                    onInteractiveChanged: indicatorArea.showFirstView()
                    onWidthChanged: indicatorArea._keepInRoom()
                    onContentWidthChanged: indicatorArea._keepInRoom()
                    property real _movedFrom: 0
                    onMovementStarted: _movedFrom = contentX
                    onMovementEnded: indicatorArea.settle(contentX < _movedFrom ? -1 : 1)

                    // A wheel turned over the indicators scrolls them sideways.
                    WheelHandler {
                        enabled: indicatorFlick.interactive
                        onWheel: {
                            var delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                            if (delta !== 0) {
                                indicatorArea.step(delta > 0 ? -1 : 1)
                            }
                        }
                    }

                    Indicators.ToolBarIndicators {
                        id: indicatorRow
                        height: indicatorFlick.height
                        onImplicitWidthChanged: Qt.callLater(toolBar._measure)
                    }
                }
            }

            ToolButton {
                id: scrollForward
                objectName: "toolBarIndicatorsForward"
                visible: indicatorArea.overflows
                enabled: indicatorFlick.contentX < indicatorFlick.contentWidth - indicatorFlick.width - 0.5
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                text: "\u203A"
                font.bold: true
                leftPadding: 4
                rightPadding: 4
                implicitWidth: Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding
                onClicked: indicatorArea.scrollBy(1)
            }
        }

        RowLayout {
            id: customRow
            objectName: "toolBarCustomItems"
            Layout.fillHeight: true
            spacing: ShellStyle.margin
            // Without items shown it takes no room, not even the layout's spacing.
            visible: toolBar.customItemsShown
            onImplicitWidthChanged: Qt.callLater(toolBar._measure)
        }

        Label {
            id: statusLabel
            objectName: "vehicleStatus"
            readonly property bool lost: toolBar.vehicleConnected && toolBar.activeVehicle && toolBar.activeVehicle.connectionLost
            text: !toolBar.vehicleConnected ? qsTr("No Vehicle connected")
                : lost ? qsTr("Communication lost")
                : connectProgress.running ? qsTr("Connecting %1%").arg(Math.round(connectProgress.progress * 100))
                : qsTr("Vehicle connected")
            color: !toolBar.vehicleConnected ? ShellStyle.dimTextColor
                 : lost ? ShellStyle.errorColor : ShellStyle.normalColor
            font.bold: lost
            Layout.minimumWidth: Math.max(implicitWidth, toolBar._statusWidth)
            Layout.preferredWidth: Layout.minimumWidth
            onImplicitWidthChanged: Qt.callLater(toolBar._measure)

            MouseArea {
                objectName: "vehicleStatusButton"
                anchors.fill: parent
                enabled: toolBar.vehicleStatusClickable
                visible: enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: toolBar.vehicleStatusClicked()
            }
        }
    }

    Indicators.ConnectProgressBar {
        id: connectProgress
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        vehicle: toolBar.activeVehicle
    }
}

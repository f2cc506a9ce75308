import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The window's short messages (the application's showMessage): one on screen at a
// time, in the order they came, each for showMsecs or until its close button is
// pressed; the others wait behind it. At most maxWaiting messages wait: when one more
// comes, the least important of them goes (a warning before an error, the oldest of
// equals first; every vehicle message stays in the vehicle's message list). A message that repeats the one on screen or a waiting one (the same
// text, type and category) is not added again but counted on that one ("×3"); the
// one on screen stays up while it keeps coming and nothing else waits. While held
// (the video fills the screen) nothing is shown: the messages wait and their time
// starts when they are shown. The mark and the border follow the type; the
// restriction-zone categories colour the whole area. A message of more lines than the
// area's one-line height holds stays within that height: its text scrolls (the wheel or
// a drag over it), from its first line for every message shown.
Item {
    id: area

    /// How long a message stays on screen, in milliseconds.
    property int showMsecs: 5000
    /// How many messages may wait behind the one on screen.
    property int maxWaiting: 4
    /// Nothing is shown while held.
    property bool held: false

    /// Messages on screen or waiting.
    readonly property int count: _count
    /// Whether a message is on screen, and which.
    readonly property bool showing: !held && _count > 0
    property string shownText: ""
    property int shownType: 0
    property int shownCategory: 0
    property int shownRepeats: 0
    readonly property int waitingCount: showing ? _count - 1 : _count

    // The numbers of VehicleMessage's types and categories.
    readonly property int _typeWarning: 2
    readonly property int _typeError: 3
    readonly property int _categoryGeoJson: 1
    readonly property int _categoryGeoJsonError: 2

    // The messages, the one on screen first: { serial, text, type, category, repeats }.
    // A plain array changed in place, so a flood of messages costs little.
    property var _queue: []
    property int _count: 0
    property int _nextSerial: 1
    // The message whose time runs on screen (0: none).
    property int _timedSerial: 0

    function add(text, type, category) {
        var message = text === undefined || text === null ? "" : String(text)
        var messageType = type === undefined ? _typeWarning : Number(type)
        var messageCategory = category === undefined ? 0 : Number(category)
        for (var i = 0; i < _queue.length; i++) {
            var entry = _queue[i]
            if (entry.text === message && entry.type === messageType && entry.category === messageCategory) {
                entry.repeats++
                if (i === 0 && _queue.length === 1 && !held) {
                    shownTimer.restart()
                }
                _update()
                return
            }
        }
        _queue.push({ "serial": _nextSerial++, "text": message, "type": messageType,
                      "category": messageCategory, "repeats": 1 })
        while (_queue.length > maxWaiting + 1) {
            // The least important waiting message makes room, the oldest of them first.
            var drop = 1
            for (var j = 2; j < _queue.length; j++) {
                if (_queue[j].type < _queue[drop].type) {
                    drop = j
                }
            }
            _queue.splice(drop, 1)
        }
        _update()
    }

    /// Takes the message on screen away; the next one shows at once.
    function dismiss() {
        if (_queue.length > 0) {
            _queue.shift()
            _update()
        }
    }

    /// Takes away every message on screen or waiting whose text is one of texts (what
    /// a source says no longer holds); the next one shows at once.
    function withdraw(texts) {
        if (!texts || texts.length === 0) {
            return
        }
        var kept = []
        for (var i = 0; i < _queue.length; i++) {
            if (texts.indexOf(_queue[i].text) < 0) {
                kept.push(_queue[i])
            }
        }
        if (kept.length !== _queue.length) {
            _queue = kept
            _update()
        }
    }

    function _update() {
        _count = _queue.length
        // From the state itself: a binding on it may not have followed yet.
        var first = !held && _queue.length > 0 ? _queue[0] : null
        if (!first) {
            shownTimer.stop()
            _timedSerial = 0
        } else if (first.serial !== _timedSerial) {
            _timedSerial = first.serial
            shownTimer.restart()
        }
        shownText = first ? first.text : ""
        shownType = first ? first.type : 0
        shownCategory = first ? first.category : 0
        shownRepeats = first ? first.repeats : 0
    }

    onHeldChanged: _update()

    implicitHeight: showing ? panel.height : 0
    height: implicitHeight
    /// The height of a one-line message: what a window keeps for the area so that its
    /// views do not move when a message comes or goes.
    readonly property real oneLineHeight: Math.max(20, dismissButton.implicitHeight, lineMetrics.height + ShellStyle.margin) + ShellStyle.margin
    FontMetrics { id: lineMetrics }

    Timer {
        id: shownTimer
        objectName: "shownTimer"
        interval: area.showMsecs
        repeat: false
        onTriggered: area.dismiss()
    }

    Rectangle {
        id: panel
        objectName: "shownMessage"
        visible: area.showing
        width: area.width
        // The room a window keeps for the area, whatever the message's length: a longer
        // text scrolls within it rather than reaching over the view below.
        height: area.oneLineHeight
        radius: 4
        readonly property color typeColor: area.shownType >= area._typeError ? ShellStyle.errorColor
                                         : area.shownType === area._typeWarning ? ShellStyle.warningColor
                                         : ShellStyle.normalColor
        readonly property bool zoneColoured: area.shownCategory === area._categoryGeoJson
                                             || area.shownCategory === area._categoryGeoJsonError
        color: area.shownCategory === area._categoryGeoJson ? "orange"
             : area.shownCategory === area._categoryGeoJsonError ? "#C46210" : ShellStyle.panelColor
        border.color: typeColor
        border.width: 2
        // Shown over the map and the video: it takes the clicks that land on it.
        MouseArea { anchors.fill: parent }

        RowLayout {
            id: messageRow
            anchors.fill: parent
            anchors.leftMargin: ShellStyle.margin
            anchors.rightMargin: ShellStyle.margin / 2
            spacing: ShellStyle.margin

            Rectangle {
                objectName: "messageTypeMark"
                width: 20
                height: 20
                radius: 10
                color: panel.zoneColoured ? "black" : panel.typeColor
                Layout.alignment: Qt.AlignVCenter
                Label {
                    anchors.centerIn: parent
                    text: area.shownType >= area._typeWarning ? "!" : "i"
                    color: "white"
                    font.bold: true
                }
            }
            Flickable {
                id: textView
                objectName: "messageTextView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: ShellStyle.margin / 4
                Layout.bottomMargin: ShellStyle.margin / 4
                clip: true
                contentWidth: width
                contentHeight: Math.max(height, messageText.height)
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool scrolls: messageText.height > height
                interactive: scrolls
                ScrollBar.vertical: ScrollBar {
                    objectName: "messageScrollBar"
                    policy: textView.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Label {
                    id: messageText
                    objectName: "messageText"
                    // A short text in the middle of its line, a long one from its top.
                    y: Math.max(0, (textView.height - height) / 2)
                    width: textView.width - (textView.scrolls ? ShellStyle.margin : 0)
                    text: area.shownText
                    // The vehicle's texts come escaped, with line breaks.
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    color: panel.zoneColoured ? "black" : ShellStyle.textColor
                }

                // Every message shown starts at its first line.
                Connections {
                    target: area
                    function onShownTextChanged() { textView.contentY = 0 }
                }
            }
            Label {
                objectName: "messageRepeats"
                visible: area.shownRepeats > 1
                text: qsTr("×%1").arg(area.shownRepeats)
                color: panel.zoneColoured ? "black" : ShellStyle.textColor
                font.bold: true
            }
            Label {
                objectName: "messagesWaiting"
                visible: area.waitingCount > 0
                text: qsTr("+%1").arg(area.waitingCount)
                color: panel.zoneColoured ? "black" : ShellStyle.dimTextColor
                ToolTip.visible: waitingHover.hovered
                ToolTip.text: qsTr("%n more message(s) waiting", "", area.waitingCount)
                HoverHandler { id: waitingHover }
            }
            ToolButton {
                id: dismissButton
                objectName: "dismissMessage"
                text: "\u2715"
                onClicked: area.dismiss()
            }
        }
    }
}

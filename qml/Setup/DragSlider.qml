import QtQuick 2.15
import QtQuick.Controls 2.15

// A vertical slider of the vehicle tests, worked by dragging alone. While the button is
// held the value follows the pointer's motion since the press, measured in the window,
// so a slider that moves under a still pointer takes nothing from it; the release
// itself sets nothing, and neither does a press let go without motion or a click on the
// track. The value changes while held; letGo tells when the pointer lets go.
Slider {
    id: control
    orientation: Qt.Vertical

    /// The pointer holds the slider.
    readonly property bool held: dragArea.pressed
    /// The value the slider had when the pointer took it.
    readonly property real valueAtPress: dragArea.valueAtPress
    /// The pointer let go of the slider, or lost it (the slider disabled or hidden).
    signal letGo()

    MouseArea {
        id: dragArea
        objectName: "sliderDragArea"
        anchors.fill: parent
        preventStealing: true

        property real valueAtPress: 0
        property real _positionAtPress: 0
        property real _sceneYAtPress: 0
        // Set once the pointer has moved past the drag distance: a press that only
        // trembles is not a drag.
        property bool _dragging: false

        function _sceneY(mouse) {
            return mapToItem(null, mouse.x, mouse.y).y
        }
        function _end() {
            control.pressed = false
            control.letGo()
        }

        onPressed: {
            valueAtPress = control.value
            _positionAtPress = control.position
            _sceneYAtPress = _sceneY(mouse)
            _dragging = false
            control.pressed = true
        }
        onPositionChanged: {
            // Upwards is towards the top of the range.
            var moved = _sceneYAtPress - _sceneY(mouse)
            if (!_dragging && Math.abs(moved) < Qt.styleHints.startDragDistance) {
                return
            }
            _dragging = true
            var travel = control.availableHeight - (control.handle ? control.handle.height : 0)
            if (travel <= 0) {
                return
            }
            control.value = control.valueAt(Math.max(0, Math.min(1, _positionAtPress + moved / travel)))
        }
        onReleased: _end()
        onCanceled: _end()
    }
}

import QtQuick 2.15

// The fixed-wing take-off being set up, drawn and edited as the VTOL take-off.
VtolTakeoffEditing {
    objectName: "fixedWingTakeoffEditing"
    editedAdapter: controller ? controller.fwTakeoffUiAdapter : null
}

import QtQuick 2.15

// MGRS grid: an overlay layer without items yet.
Item {
}

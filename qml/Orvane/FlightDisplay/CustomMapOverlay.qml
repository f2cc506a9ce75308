import QtQuick 2.15

// Map overlay: an overlay layer without items yet.
Item {
}

import QtQuick 2.15

// Fly view overlay: an overlay layer without items yet.
Item {
}

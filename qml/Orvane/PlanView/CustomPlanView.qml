import QtQuick 2.15

// Plan view overlay: an overlay layer without items yet.
Item {
}

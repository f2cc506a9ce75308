import QtQuick 2.15

// RTK base-station indicator: an overlay layer without items yet.
Item {
}

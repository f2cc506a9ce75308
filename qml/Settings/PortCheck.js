.pragma library

// Error text for a port number typed by the user, "" when it is valid.
function portError(text, allowZero) {
    var trimmed = String(text).trim()
    if (!/^[0-9]+$/.test(trimmed)) {
        return qsTr("Enter a port number")
    }
    var value = parseInt(trimmed, 10)
    var low = allowZero ? 0 : 1
    if (value < low || value > 65535) {
        return qsTr("The port must be between %1 and 65535").arg(low)
    }
    return ""
}

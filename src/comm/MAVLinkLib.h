#pragma once

// The program's MAVLink dialect (generated headers) and the meta-types under
// which its records travel in signals, also across threads. Include this rather
// than <mavlink.h> wherever a MAVLink type appears in a signal or slot.

#include <QMetaType>

#include <mavlink.h>

Q_DECLARE_METATYPE(mavlink_message_t)
Q_DECLARE_METATYPE(MAV_CMD)
Q_DECLARE_METATYPE(MAV_RESULT)

#pragma once

#include <cstdint>

#include <mavlink.h>

#include "connection_manager/export.h"

// A copy of `msg` readdressed to `new_target_system`: every message type that
// names a target system gets the new id and is framed again through
// `mavlink_channel` (below 16), with that channel's next sequence number, framing
// and signing. Messages without a target system, and broadcasts (target 0), come
// back unchanged. Advances the channel's transmit sequence: callers that share a
// channel across threads serialise their calls.
VORLINK_EXPORT mavlink_message_t change_mavlink_target_system_id(const mavlink_message_t& msg,
                                                                 uint8_t new_target_system, uint8_t mavlink_channel);

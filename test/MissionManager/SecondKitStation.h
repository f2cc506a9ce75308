#pragma once

// A second ground station for the tests against the PX4 autopilot kit, on the kit's API
// link: standard library and POSIX UDP only, as the benchmarks' minimal client.

#include "MinimalMavlinkClient.h"

#include <QGeoCoordinate>

#include <cmath>
#include <vector>

// A second ground station (system 254) on the kit's API link: the autopilot listens on
// UDP 14580+N and sends to 14540+N. Standard library and POSIX UDP only.
class SecondStation : public MinimalMavlinkClient
{
public:
    static constexpr uint8_t kSystemId = 254;

    explicit SecondStation(int instance)
        : MinimalMavlinkClient(static_cast<uint8_t>(instance + 1), static_cast<uint16_t>(14540 + instance),
                               static_cast<uint16_t>(14580 + instance))
    {
    }

    // Uploads the waypoints as the mission; true when the autopilot accepted them, with
    // the identity its acknowledgement gave.
    bool uploadMission(const std::vector<QGeoCoordinate>& waypoints, uint32_t* opaqueId)
    {
        const auto count = static_cast<uint16_t>(waypoints.size());
        mavlink_message_t countMessage;
        mavlink_msg_mission_count_pack_chan(kSystemId, MAV_COMP_ID_MISSIONPLANNER, _channel, &countMessage, _target, MAV_COMP_ID_AUTOPILOT1,
                                            count, MAV_MISSION_TYPE_MISSION, 0);
        send(countMessage);
        int silences = 0;
        bool requested = false;
        while (silences < 20) {
            mavlink_message_t m;
            if (!receive({ MAVLINK_MSG_ID_MISSION_REQUEST_INT, MAVLINK_MSG_ID_MISSION_REQUEST, MAVLINK_MSG_ID_MISSION_ACK }, m, 500)) {
                silences++;
                if (!requested) {
                    send(countMessage);
                }
                continue;
            }
            if (m.msgid == MAVLINK_MSG_ID_MISSION_ACK) {
                mavlink_mission_ack_t ack;
                mavlink_msg_mission_ack_decode(&m, &ack);
                if (ack.target_system != kSystemId || ack.mission_type != MAV_MISSION_TYPE_MISSION) {
                    continue;
                }
                *opaqueId = ack.opaque_id;
                return ack.type == MAV_MISSION_ACCEPTED;
            }
            // Both request forms carry the target, sequence number and mission type in the same place.
            mavlink_mission_request_int_t request;
            mavlink_msg_mission_request_int_decode(&m, &request);
            if (request.target_system != kSystemId || request.mission_type != MAV_MISSION_TYPE_MISSION || request.seq >= count) {
                continue;
            }
            requested = true;
            const QGeoCoordinate& point = waypoints[request.seq];
            mavlink_message_t item;
            mavlink_msg_mission_item_int_pack_chan(kSystemId, MAV_COMP_ID_MISSIONPLANNER, _channel, &item, _target, MAV_COMP_ID_AUTOPILOT1,
                                                   request.seq, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, MAV_CMD_NAV_WAYPOINT,
                                                   request.seq == 0, 1, 0, 0, 0, 0,
                                                   static_cast<int32_t>(lrint(point.latitude() * 1e7)),
                                                   static_cast<int32_t>(lrint(point.longitude() * 1e7)),
                                                   static_cast<float>(point.altitude()), MAV_MISSION_TYPE_MISSION);
            send(item);
        }
        return false;
    }

    // Clears the vehicle's mission; true when the autopilot accepted.
    bool clearMission()
    {
        mavlink_message_t clear;
        mavlink_msg_mission_clear_all_pack_chan(kSystemId, MAV_COMP_ID_MISSIONPLANNER, _channel, &clear, _target, MAV_COMP_ID_AUTOPILOT1,
                                                MAV_MISSION_TYPE_MISSION);
        for (int attempt = 0; attempt < 10; attempt++) {
            send(clear);
            mavlink_message_t m;
            while (receive({ MAVLINK_MSG_ID_MISSION_ACK }, m, 500)) {
                mavlink_mission_ack_t ack;
                mavlink_msg_mission_ack_decode(&m, &ack);
                // PX4 answers a clear to no station in particular.
                if ((ack.target_system == kSystemId || ack.target_system == 0) && ack.mission_type == MAV_MISSION_TYPE_MISSION) {
                    return ack.type == MAV_MISSION_ACCEPTED;
                }
            }
        }
        return false;
    }
};

/*
 * Plays the vehicle's end of the MAVLink mission protocol for the different plan types. In a
 * download the station drives, and its requests are answered from _items. In an upload this side
 * drives: a count opens the session, an expected item leads to a request for the next, and after
 * the last one an accepted upload moves from _uploadItems to _items and is acknowledged. One
 * upload runs at a time, its state held in the _upload members and the station's ids. The switches
 * in _faults bend these steps, and those that count down wear off after that many messages.
 */
#include "FakeMissionPeer.h"

#include "FakeVehicle.h"

#include <cmath>

FakeMissionPeer::FakeMissionPeer(FakeVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    arduPilotHome.command = MAV_CMD_NAV_WAYPOINT;
    arduPilotHome.frame = MAV_FRAME_GLOBAL;
    arduPilotHome.x = 47.3977;
    arduPilotHome.y = 8.5456;
    arduPilotHome.z = 488;
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_LIST, [this](int t, const mavlink_message_t& m) { _onRequestList(t, m); });
    // Both request forms share one handler. It decodes either as MISSION_REQUEST_INT, since their
    // fields are laid out the same, and tells them apart by msgid.
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_REQUEST, [this](int t, const mavlink_message_t& m) { _onRequest(t, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_INT, [this](int t, const mavlink_message_t& m) { _onRequest(t, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_COUNT, [this](int t, const mavlink_message_t& m) { _onCount(t, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_ITEM, [this](int t, const mavlink_message_t& m) { _onItem(t, m, false); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_ITEM_INT, [this](int t, const mavlink_message_t& m) { _onItem(t, m, true); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_ACK, [this](int t, const mavlink_message_t& m) { _onAck(t, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_MISSION_CLEAR_ALL, [this](int t, const mavlink_message_t& m) { _onClearAll(t, m); });
}

// Reports the stored mission's item count together with the opaque ids of mission, fence and rally
// points, from which a station can notice that a plan changed. These messages are numbered by
// their own sequence counter.
void FakeMissionPeer::sendMissionCurrent(uint16_t seq, bool mavlink1)
{
    mavlink_message_t m;
    mavlink_msg_mission_current_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                     seq, static_cast<uint16_t>(_items.value(MAV_MISSION_TYPE_MISSION).count()), 0, 0,
                                     _opaqueIds.value(MAV_MISSION_TYPE_MISSION), _opaqueIds.value(MAV_MISSION_TYPE_FENCE),
                                     _opaqueIds.value(MAV_MISSION_TYPE_RALLY));
    FakeVehicle::finalize(m, static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()),
                          _missionCurrentSequence++, mavlink1);
    _vehicle->sendMessage(m);
}

void FakeMissionPeer::_onRequestList(int transport, const mavlink_message_t& message)
{
    mavlink_mission_request_list_t request;
    mavlink_msg_mission_request_list_decode(&message, &request);
    const auto type = static_cast<MAV_MISSION_TYPE>(request.mission_type);
    // Counted before the faults apply, so ignored requests show up too.
    _requestLists[type]++;
    if (_faults.ignoreRequestLists > 0) {
        _faults.ignoreRequestLists--;
        return;
    }
    if (_faults.sendArduPilotHomeItem && type == MAV_MISSION_TYPE_MISSION) {
        // The -1 makes _sendItem() send the home position. It reaches the station ahead of the
        // count, before any item was asked for.
        _sendItem(transport, message.sysid, message.compid, type, -1, true);
    }
    mavlink_message_t m;
    mavlink_msg_mission_count_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                   message.sysid, message.compid, static_cast<uint16_t>(_items.value(type).count()), type,
                                   _opaqueIds.value(type));
    _vehicle->finalize(m);
    _vehicle->sendMessageOn(transport, m);
}

void FakeMissionPeer::_onRequest(int transport, const mavlink_message_t& message)
{
    mavlink_mission_request_int_t request;
    mavlink_msg_mission_request_int_decode(&message, &request);
    const auto type = static_cast<MAV_MISSION_TYPE>(request.mission_type);

    if (_faults.ackDuringDownload) {
        _sendAck(transport, message.sysid, message.compid, type, MAV_MISSION_ACCEPTED, 0);
        return;
    }
    if (_faults.dropItemReplies > 0) {
        _faults.dropItemReplies--;
        return;
    }
    const bool asInt = message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_INT;
    // With five items and a request for 2, item 3 goes out before item 2. The last item has no
    // successor, so a request for 4 gets no early item.
    if (_faults.sendNextItemFirst && request.seq + 1 < _items.value(type).count()) {
        _sendItem(transport, message.sysid, message.compid, type, request.seq + 1, asInt);
    }
    _sendItem(transport, message.sysid, message.compid, type, request.seq, asInt);
    if (_faults.duplicateItems) {
        _sendItem(transport, message.sysid, message.compid, type, request.seq, asInt);
    }
}

// Sends stored item seq in integer or float form. A negative seq selects arduPilotHome, which goes
// out as item 0; a seq past the end sends neither an item nor an ack.
void FakeMissionPeer::_sendItem(int transport, uint8_t targetSystem, uint8_t targetComponent, MAV_MISSION_TYPE type, int seq, bool asInt)
{
    Item item;
    if (seq >= 0) {
        if (seq >= _items.value(type).count()) {
            return;
        }
        item = _items.value(type).at(seq);
    } else {
        // ArduPilot's home position, as item 0 of the mission.
        seq = 0;
        item = arduPilotHome;
    }
    mavlink_message_t m;
    if (asInt) {
        // In MAV_FRAME_MISSION x and y are plain parameters and go out unscaled. Otherwise they
        // are multiplied by 1e7, so 47.3977 becomes 473977000. Rounding comes before the cast
        // because a product just under the whole number would be cut to 473976999.
        const bool missionFrame = item.frame == MAV_FRAME_MISSION;
        mavlink_msg_mission_item_int_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                          targetSystem, targetComponent, static_cast<uint16_t>(seq), item.frame, item.command,
                                          item.current, item.autocontinue, item.param1, item.param2, item.param3, item.param4,
                                          static_cast<int32_t>(missionFrame ? item.x : std::llround(item.x * 1e7)),
                                          static_cast<int32_t>(missionFrame ? item.y : std::llround(item.y * 1e7)),
                                          item.z, type);
    } else {
        mavlink_msg_mission_item_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                      targetSystem, targetComponent, static_cast<uint16_t>(seq), item.frame, item.command,
                                      item.current, item.autocontinue, item.param1, item.param2, item.param3, item.param4,
                                      static_cast<float>(item.x), static_cast<float>(item.y), item.z, type);
    }
    _vehicle->finalize(m);
    _vehicle->sendMessageOn(transport, m);
}

void FakeMissionPeer::_sendAck(int transport, uint8_t targetSystem, uint8_t targetComponent, MAV_MISSION_TYPE type, int result, uint32_t opaqueId)
{
    mavlink_message_t m;
    mavlink_msg_mission_ack_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                 targetSystem, targetComponent, static_cast<uint8_t>(result), type, opaqueId);
    _vehicle->finalize(m);
    _vehicle->sendMessageOn(transport, m);
}

void FakeMissionPeer::_onCount(int transport, const mavlink_message_t& message)
{
    mavlink_mission_count_t count;
    mavlink_msg_mission_count_decode(&message, &count);
    _lastUploadCount = count.count;
    if (_faults.ignoreCounts > 0) {
        _faults.ignoreCounts--;
        return;
    }
    // A new count replaces an upload still in progress and discards its items. The sender's ids
    // are kept because the later requests and acks are addressed to them.
    _uploading = true;
    _uploadType = static_cast<MAV_MISSION_TYPE>(count.mission_type);
    _uploadCount = count.count;
    _uploadNext = 0;
    _uploadItems.clear();
    _stationSystem = message.sysid;
    _stationComponent = message.compid;
    // No item will arrive to finish an empty upload, so it is answered here.
    if (_uploadCount == 0) {
        _uploading = false;
        if (_uploadType == _faults.deniedUploadType) {
            _sendAck(transport, _stationSystem, _stationComponent, _uploadType, MAV_MISSION_DENIED, _opaqueIds[_uploadType]);
            return;
        }
        _items[_uploadType].clear();
        _opaqueIds[_uploadType]++;
        _sendAck(transport, _stationSystem, _stationComponent, _uploadType, _faults.finalResult, _opaqueIds[_uploadType]);
        emit uploadComplete(_uploadType);
        return;
    }
    _requestNext(transport);
}

void FakeMissionPeer::_requestNext(int transport)
{
    if (_faults.sendArduPilotHomeItem && _uploadType == MAV_MISSION_TYPE_MISSION) {
        _sendItem(transport, _stationSystem, _stationComponent, _uploadType, -1, true);
    }
    int seq = _uploadNext;
    // With five items and requestOutOfRangeAt 2, items 0 and 1 are requested normally and then 5,
    // one past the last valid index. A negative value turns this off.
    if (_faults.requestOutOfRangeAt >= 0 && _uploadNext >= _faults.requestOutOfRangeAt) {
        seq = _uploadCount;
    }
    mavlink_message_t m;
    if (_faults.requestWithoutInt) {
        mavlink_msg_mission_request_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                         _stationSystem, _stationComponent, static_cast<uint16_t>(seq), _uploadType);
    } else {
        mavlink_msg_mission_request_int_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_vehicle->componentId()), &m,
                                             _stationSystem, _stationComponent, static_cast<uint16_t>(seq), _uploadType);
    }
    _vehicle->finalize(m);
    _vehicle->sendMessageOn(transport, m);
}

void FakeMissionPeer::_onItem(int transport, const mavlink_message_t& message, bool isInt)
{
    if (!_uploading) {
        return;
    }
    Item item;
    int seq;
    if (isInt) {
        mavlink_mission_item_int_t in;
        mavlink_msg_mission_item_int_decode(&message, &in);
        seq = in.seq;
        item.command = in.command; item.frame = in.frame; item.current = in.current; item.autocontinue = in.autocontinue;
        item.param1 = in.param1; item.param2 = in.param2; item.param3 = in.param3; item.param4 = in.param4;
        // Undoes the scaling of _sendItem(), so that items are stored in the same units whichever
        // message form brought them: 473977000 is kept as 47.3977.
        const bool missionFrame = in.frame == MAV_FRAME_MISSION;
        item.x = missionFrame ? in.x : in.x * 1e-7;
        item.y = missionFrame ? in.y : in.y * 1e-7;
        item.z = in.z;
        item.receivedAsInt = true;
    } else {
        mavlink_mission_item_t in;
        mavlink_msg_mission_item_decode(&message, &in);
        seq = in.seq;
        item.command = in.command; item.frame = in.frame; item.current = in.current; item.autocontinue = in.autocontinue;
        item.param1 = in.param1; item.param2 = in.param2; item.param3 = in.param3; item.param4 = in.param4;
        item.x = in.x; item.y = in.y; item.z = in.z;
        item.receivedAsInt = false;
    }
    // Only the awaited item counts. A repeat of item 2 while 3 is awaited is dropped without a new
    // request, so it is neither stored twice nor moves the upload on.
    if (seq != _uploadNext) {
        return;
    }
    _uploadItems.append(item);
    _uploadNext++;

    // Acknowledges right after the first item. Nothing is committed, so _items and the opaque id
    // keep their old values, and later items are ignored because _uploading is false.
    if (_faults.acceptBeforeAllRequested) {
        _uploading = false;
        _sendAck(transport, _stationSystem, _stationComponent, _uploadType, MAV_MISSION_ACCEPTED, _opaqueIds.value(_uploadType));
        return;
    }
    // Goes quiet with the upload still open, sending neither request nor ack. If the value equals
    // the item count, all items arrive and only the final ack is missing.
    if (_faults.stopRequestingAfter >= 0 && _uploadNext >= _faults.stopRequestingAfter) {
        return;
    }
    if (_uploadNext < _uploadCount) {
        _requestNext(transport);
        return;
    }

    _uploading = false;
    const int result = _uploadResult();
    // Until this point the items sit in _uploadItems, so a refused upload leaves the previous plan
    // as it was.
    if (result == MAV_MISSION_ACCEPTED) {
        _items[_uploadType] = _uploadItems;
        // Changed before the ack is sent so that the ack carries the new id; a refused upload
        // reports the old one.
        _opaqueIds[_uploadType] = _opaqueIds.value(_uploadType) + 0x101;
    }
    // ackToOtherStation changes only the target system of the ack. An accepted upload is still
    // stored and signalled.
    _sendAck(transport, _faults.ackToOtherStation ? 42 : _stationSystem, _stationComponent, _uploadType, result, _opaqueIds.value(_uploadType));
    if (result == MAV_MISSION_ACCEPTED) {
        emit uploadComplete(_uploadType);
    }
}

// The denied type takes precedence over finalResult, which holds for the other types.
int FakeMissionPeer::_uploadResult() const
{
    return _uploadType == _faults.deniedUploadType ? MAV_MISSION_DENIED : _faults.finalResult;
}

void FakeMissionPeer::_onAck(int, const mavlink_message_t&)
{
    // The station's ack ends a download; nothing to do.
}

void FakeMissionPeer::_onClearAll(int transport, const mavlink_message_t& message)
{
    mavlink_mission_clear_all_t clear;
    mavlink_msg_mission_clear_all_decode(&message, &clear);
    if (_faults.ignoreClearAlls > 0) {
        _faults.ignoreClearAlls--;
        return;
    }
    const auto type = static_cast<MAV_MISSION_TYPE>(clear.mission_type);
    // Items go and the id returns to 0 only when the scripted result is ACCEPTED; any other result
    // is reported with the plan untouched. The ack is sent before cleared() is emitted, so a
    // directly connected slot runs after the reply.
    if (_faults.clearResult == MAV_MISSION_ACCEPTED) {
        _items[type].clear();
        _opaqueIds[type] = 0;
    }
    _sendAck(transport, message.sysid, message.compid, type, _faults.clearResult, 0);
    if (_faults.clearResult == MAV_MISSION_ACCEPTED) {
        emit cleared(type);
    }
}

#pragma once

#include <QHash>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QTimer>

#include "MAVLinkLib.h"

class FakeVehicle;

// The vehicle's end of the MAVLink mission protocol for mission, geofence and rally
// points, on a FakeVehicle. It stores what it is sent, answers downloads, uploads
// and clears, keeps a plan identity per type, and misbehaves on request the ways a
// real autopilot does not: dropped, duplicated and reordered replies, silence,
// requests out of range, a refusal at the end of an upload, ArduPilot's unrequested
// home item.
class FakeMissionPeer : public QObject
{
    Q_OBJECT

public:
    struct Item {
        uint16_t command = MAV_CMD_NAV_WAYPOINT;
        uint8_t  frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
        uint8_t  current = 0;
        uint8_t  autocontinue = 1;
        float    param1 = 0, param2 = 0, param3 = 0, param4 = 0;
        double   x = 0, y = 0;      // degrees (or plain numbers in frame 2)
        float    z = 0;
        bool     receivedAsInt = true;
    };

    // Ways to misbehave; each applies to every transfer until changed.
    struct Faults {
        int      ignoreRequestLists = 0;    // leave this many MISSION_REQUEST_LIST unanswered
        int      ignoreCounts = 0;          // leave this many upload MISSION_COUNTs unanswered
        int      ignoreClearAlls = 0;       // leave this many MISSION_CLEAR_ALLs unanswered
        int      dropItemReplies = 0;       // drop this many item replies of a download
        bool     duplicateItems = false;    // send every downloaded item twice
        bool     sendNextItemFirst = false; // answer a request for n with n+1, then n
        int      stopRequestingAfter = -1;  // upload: stop requesting after this many items
        int      requestOutOfRangeAt = -1;  // upload: after this many items request index count
        bool     acceptBeforeAllRequested = false;  // upload: accept after the first request
        int      finalResult = MAV_MISSION_ACCEPTED;    // result of an upload's final ack
        int      deniedUploadType = -1;     // uploads of this MAV_MISSION_TYPE end with MAV_MISSION_DENIED
        int      clearResult = MAV_MISSION_ACCEPTED;
        bool     ackDuringDownload = false;  // end a download with an ack instead of the first item
        bool     sendArduPilotHomeItem = false;  // an unrequested seq-0 item (arduPilotHome) before
                                                 // each count it sends and each request
        bool     requestWithoutInt = false;  // upload: ask with MISSION_REQUEST (float items)
        bool     ackToOtherStation = false;  // address the final ack to system 42
    };

    explicit FakeMissionPeer(FakeVehicle* vehicle, QObject* parent = nullptr);

    // ArduPilot's home position, sent as mission item 0 (see Faults).
    Item arduPilotHome;

    void setFaults(const Faults& faults) { _faults = faults; }
    Faults& faults() { return _faults; }

    QList<Item>& items(MAV_MISSION_TYPE type) { return _items[type]; }
    void setItems(MAV_MISSION_TYPE type, const QList<Item>& items) { _items[type] = items; }
    uint32_t opaqueId(MAV_MISSION_TYPE type) const { return _opaqueIds.value(type); }
    void setOpaqueId(MAV_MISSION_TYPE type, uint32_t id) { _opaqueIds[type] = id; }

    // MISSION_CURRENT with the current sequence and the three identities; mavlink1
    // sends the short two-byte form.
    void sendMissionCurrent(uint16_t seq, bool mavlink1 = false);

    int requestListCount(MAV_MISSION_TYPE type) const { return _requestLists.value(type); }
    // The count of the last upload's MISSION_COUNT, answered or not (-1: none yet).
    int lastUploadCount() const { return _lastUploadCount; }

signals:
    void uploadComplete(int missionType);
    void cleared(int missionType);

private:
    void _onRequestList(int transport, const mavlink_message_t& message);
    void _onRequest(int transport, const mavlink_message_t& message);
    void _onCount(int transport, const mavlink_message_t& message);
    void _onItem(int transport, const mavlink_message_t& message, bool isInt);
    void _onAck(int transport, const mavlink_message_t& message);
    int  _uploadResult() const;
    void _onClearAll(int transport, const mavlink_message_t& message);
    void _sendItem(int transport, uint8_t targetSystem, uint8_t targetComponent, MAV_MISSION_TYPE type, int seq, bool asInt);
    void _sendAck(int transport, uint8_t targetSystem, uint8_t targetComponent, MAV_MISSION_TYPE type, int result, uint32_t opaqueId);
    void _requestNext(int transport);

    FakeVehicle*                        _vehicle;
    Faults                              _faults;
    QHash<int, QList<Item>>             _items;
    QHash<int, uint32_t>                _opaqueIds;
    QHash<int, int>                     _requestLists;
    uint8_t                             _missionCurrentSequence = 0;   // a report repeated is not a duplicate

    // Upload in progress.
    bool                                _uploading = false;
    MAV_MISSION_TYPE                    _uploadType = MAV_MISSION_TYPE_MISSION;
    int                                 _uploadCount = 0;
    int                                 _lastUploadCount = -1;
    int                                 _uploadNext = 0;
    uint8_t                             _stationSystem = 0;
    uint8_t                             _stationComponent = 0;
    QList<Item>                         _uploadItems;
    int                                 _countsIgnored = 0;
};
Q_DECLARE_METATYPE(FakeMissionPeer::Item)

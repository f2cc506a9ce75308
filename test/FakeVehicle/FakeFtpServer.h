#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include "MAVLinkLib.h"
#include "MavlinkFTP.h"

class FakeVehicle;

// The file server of a FakeVehicle component, speaking MAVLink FTP: open, read,
// burst read, terminate and reset. It serves files from memory and can lose or
// reorder burst replies, answer with wrong sequence numbers or offsets past the
// file, Nak the open, end a file early, answer reads with no data or stay silent.
// Every request is recorded, with the time it came.
class FakeFtpServer : public QObject
{
    Q_OBJECT

public:
    struct ReceivedRequest {
        uint8_t     senderComponent;
        uint8_t     targetComponent;
        uint16_t    seqNumber;
        uint8_t     opcode;
        uint8_t     session;
        uint8_t     size;
        uint32_t    offset;
        QByteArray  data;
        qint64      receivedMsecs = 0;  // since the server was made
    };

    FakeFtpServer(FakeVehicle* vehicle, int componentId = MAV_COMP_ID_AUTOPILOT1, QObject* parent = nullptr);

    void addFile(const QString& path, const QByteArray& contents) { _files[path] = contents; }
    // A file announced with this size whose reads and bursts never reach an end: every
    // offset is answered with a full block, for ever.
    void addEndlessFile(const QString& path, uint32_t announcedSize) { _endlessFiles[path] = announcedSize; }
    int componentId() const { return _componentId; }

    // ---- faults ----
    // Burst replies at these offsets are not sent the first time they come up.
    QSet<uint32_t>  dropBurstOffsetsOnce;
    // Burst replies go out in swapped pairs.
    bool            reorderBurst = false;
    // Replies per burst before burstComplete (0: to the end of the file).
    int             burstLength = 0;
    // Added to every reply's sequence number (only to replies to requests of
    // seqNumberBiasOpcode when that is set).
    int             seqNumberBias = 0;
    int             seqNumberBiasOpcode = -1;
    // Added to the offset of the burst reply at this offset (once).
    int             burstOffsetFaultAt = -1;
    uint32_t        burstOffsetFault = 0;
    // The open is answered with this Nak code (0: no Nak).
    int             openNakCode = 0;
    // The open announces this many bytes more than the file holds.
    uint32_t        announceExtraBytes = 0;
    // The open announces this many bytes fewer than the file holds.
    uint32_t        announceFewerBytes = 0;
    // Requests of these opcodes are not answered (the first n of each, -1 all).
    QMap<int, int>  ignoreOpcode;
    // Replies are sent as coming from this component (-1: the server's own).
    int             replyComponentId = -1;
    bool            silent = false;
    // Once this many file bytes are served, reads and bursts go unanswered (-1: never).
    qint64          stallAfterBytes = -1;
    // Reads and bursts at this offset or past it are answered with an Ack of no data at
    // the asked offset (a burst with one such reply, its last) instead of the file's bytes
    // or its end (-1: never); only the first emptyReadCount of them (-1: all).
    qint64          emptyReadsFrom = -1;
    int             emptyReadCount = -1;
    // Only requests of this opcode are answered so (-1: reads and bursts).
    int             emptyReadsOpcode = -1;
    // Reads and bursts answered with no data so far.
    int             emptyReplies() const { return _emptyReplies; }

    // Handles one FILE_TRANSFER_PROTOCOL message (for a dispatcher that serves
    // several components of one vehicle).
    void handle(int transport, const mavlink_message_t& message) { _onMessage(transport, message); }

    const QList<ReceivedRequest>& requests() const { return _requests; }
    int requestCount(int opcode) const;
    void clearRequests() { _requests.clear(); }
    // File bytes sent in read and burst replies so far.
    qint64 bytesServed() const { return _bytesServed; }

private:
    void _onMessage(int transport, const mavlink_message_t& message);
    void _sendReply(int transport, const MavlinkFTP::Request& reply, uint8_t targetSystem, uint8_t targetComponent);
    void _ack(int transport, const MavlinkFTP::Request& request, MavlinkFTP::Request& reply, uint8_t ts, uint8_t tc);
    void _nak(int transport, const MavlinkFTP::Request& request, uint8_t code, uint8_t ts, uint8_t tc);
    void _burst(int transport, const MavlinkFTP::Request& request, uint8_t ts, uint8_t tc);
    uint16_t _replySeq(const MavlinkFTP::Request& request) const;

    FakeVehicle*                _vehicle;
    int                         _componentId;
    // A block of the open file at offset (count bytes at most); false past its end.
    bool _block(uint32_t offset, int maxCount, MavlinkFTP::Request& reply);
    // Answers the read or burst with no data when the fault says so.
    bool _answerEmpty(int transport, const MavlinkFTP::Request& request, uint8_t ts, uint8_t tc);

    QMap<QString, QByteArray>   _files;
    QMap<QString, uint32_t>     _endlessFiles;
    QByteArray                  _openFile;
    bool                        _openEndless = false;
    qint64                      _bytesServed = 0;
    bool                        _sessionOpen = false;
    uint8_t                     _session = 0;
    QList<ReceivedRequest>      _requests;
    QMap<int, int>              _ignored;
    int                         _emptyReplies = 0;
    QElapsedTimer               _clock;
};

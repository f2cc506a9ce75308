/*
 * Answers MAVLink FTP requests from files held in memory, with faults that can be switched on
 * between requests. A request is recorded, passed through the silence and ignore checks, and then
 * handled by opcode; the reply returns to the sender on the same transport. One session exists at
 * a time: an open selects the file and a new session number, and reads and bursts must carry that
 * number. _bytesServed, _emptyReplies and _ignored carry over from one session to the next, so
 * fault limits count over the server's whole life.
 */
#include "FakeFtpServer.h"

#include <cstring>

#include "FakeVehicle.h"

FakeFtpServer::FakeFtpServer(FakeVehicle* vehicle, int componentId, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    // Zero point of the receivedMsecs stamped on each recorded request.
    _clock.start();
    vehicle->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL,
                               [this](int transport, const mavlink_message_t& m) { _onMessage(transport, m); });
}

// Counts what was recorded since the last clearRequests, requests left unanswered included.
int FakeFtpServer::requestCount(int opcode) const
{
    int count = 0;
    for (const ReceivedRequest& r : _requests) {
        count += r.opcode == opcode ? 1 : 0;
    }
    return count;
}

void FakeFtpServer::_onMessage(int transport, const mavlink_message_t& message)
{
    mavlink_file_transfer_protocol_t ftp;
    mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
    MavlinkFTP::Request request;
    memcpy(&request, ftp.payload, sizeof(request));
    const uint8_t targetComponent = ftp.target_component;
    // Requests for other components are not even recorded, so a dispatcher can hand the same
    // message to several servers and only the addressed one reacts.
    if (targetComponent != _componentId) {
        return;
    }
    _requests.append({ message.compid, targetComponent, request.hdr.seqNumber, request.hdr.opcode, request.hdr.session, request.hdr.size,
                       request.hdr.offset, QByteArray(reinterpret_cast<const char*>(request.data), request.hdr.size),
                       _clock.elapsed() });
    // Comes after recording, so a silent server still shows what was asked, and before the ignore
    // counters, so silence does not use them up.
    if (silent) {
        return;
    }
    if (ignoreOpcode.contains(request.hdr.opcode)) {
        const int limit = ignoreOpcode.value(request.hdr.opcode);
        // With a limit of 2, the first two requests of the opcode are dropped and the third is
        // answered; a negative limit drops them all.
        if (limit < 0 || _ignored[request.hdr.opcode] < limit) {
            _ignored[request.hdr.opcode]++;
            return;
        }
    }
    const uint8_t replySystem = message.sysid;
    const uint8_t replyComponent = message.compid;

    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    switch (request.hdr.opcode) {
    case MavlinkFTP::kCmdOpenFileRO: {
        QString path = QString::fromUtf8(reinterpret_cast<const char*>(request.data), request.hdr.size);
        // As on a file system, repeated slashes name the same file.
        while (path.contains(QStringLiteral("//"))) {
            path.replace(QStringLiteral("//"), QStringLiteral("/"));
        }
        // Checked before the lookup, so the forced code is also given for paths that do not exist.
        if (openNakCode) {
            _nak(transport, request, static_cast<uint8_t>(openNakCode), replySystem, replyComponent);
        } else if (_endlessFiles.contains(path)) {
            _openFile.clear();
            _openEndless = true;
            _sessionOpen = true;
            // A new number for each open makes requests still carrying the previous session's
            // number fail with an invalid session. The first open gets 1, and 255 is followed by
            // 0.
            _session = static_cast<uint8_t>(_session + 1);
            reply.hdr.session = _session;
            // The data of an open reply is the file length, a 32-bit number, hence 4 bytes.
            reply.hdr.size = 4;
            reply.openFileLength = _endlessFiles.value(path);
            _ack(transport, request, reply, replySystem, replyComponent);
        } else if (!_files.contains(path)) {
            _nak(transport, request, MavlinkFTP::kErrFailFileNotFound, replySystem, replyComponent);
        } else {
            _openFile = _files.value(path);
            _openEndless = false;
            _sessionOpen = true;
            _session = static_cast<uint8_t>(_session + 1);
            reply.hdr.session = _session;
            reply.hdr.size = 4;
            // Only the announcement is altered; reads go by the real size. A file of 1000 bytes
            // announced with 100 fewer reports 900, yet a read at 900 still returns data.
            reply.openFileLength = static_cast<uint32_t>(_openFile.size()) + announceExtraBytes - announceFewerBytes;
            _ack(transport, request, reply, replySystem, replyComponent);
        }
        break;
    }
    case MavlinkFTP::kCmdReadFile:
        if (!_sessionOpen || request.hdr.session != _session) {
            // The limit is tested before a block is served, never within one: with a limit of 1
            // the first read still gets its whole block and the second gets no answer.
            _nak(transport, request, MavlinkFTP::kErrInvalidSession, replySystem, replyComponent);
        } else if (stallAfterBytes >= 0 && _bytesServed >= stallAfterBytes) {
            break;
        } else if (_answerEmpty(transport, request, replySystem, replyComponent)) {
            break;
        } else if (!_block(request.hdr.offset, MavlinkFTP::kMaxDataLength, reply)) {
            _nak(transport, request, MavlinkFTP::kErrEOF, replySystem, replyComponent);
        } else {
            reply.hdr.session = _session;
            _bytesServed += reply.hdr.size;
            _ack(transport, request, reply, replySystem, replyComponent);
        }
        break;
    case MavlinkFTP::kCmdBurstReadFile:
        if (!_sessionOpen || request.hdr.session != _session) {
            _nak(transport, request, MavlinkFTP::kErrInvalidSession, replySystem, replyComponent);
        } else if (_answerEmpty(transport, request, replySystem, replyComponent)) {
            break;
        } else if (stallAfterBytes < 0 || _bytesServed < stallAfterBytes) {
            _burst(transport, request, replySystem, replyComponent);
        }
        break;
    case MavlinkFTP::kCmdTerminateSession:
    case MavlinkFTP::kCmdResetSessions:
        // The session number in the request is not compared. _session keeps its value, so the next
        // open still gets a different number.
        _sessionOpen = false;
        _ack(transport, request, reply, replySystem, replyComponent);
        break;
    default:
        _nak(transport, request, MavlinkFTP::kErrUnknownCommand, replySystem, replyComponent);
        break;
    }
}

// A reply carries the request's number plus one, wrapping at 16 bits: 65535 is answered with 0.
// The bias applies to Acks and Naks alike.
uint16_t FakeFtpServer::_replySeq(const MavlinkFTP::Request& request) const
{
    const bool biased = seqNumberBiasOpcode < 0 || seqNumberBiasOpcode == request.hdr.opcode;
    return static_cast<uint16_t>(request.hdr.seqNumber + 1 + (biased ? seqNumberBias : 0));
}

void FakeFtpServer::_ack(int transport, const MavlinkFTP::Request& request, MavlinkFTP::Request& reply, uint8_t ts, uint8_t tc)
{
    reply.hdr.opcode = MavlinkFTP::kRspAck;
    reply.hdr.req_opcode = request.hdr.opcode;
    reply.hdr.seqNumber = _replySeq(request);
    _sendReply(transport, reply, ts, tc);
}

void FakeFtpServer::_nak(int transport, const MavlinkFTP::Request& request, uint8_t code, uint8_t ts, uint8_t tc)
{
    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    reply.hdr.opcode = MavlinkFTP::kRspNak;
    reply.hdr.req_opcode = request.hdr.opcode;
    reply.hdr.session = request.hdr.session;
    reply.hdr.seqNumber = _replySeq(request);
    reply.hdr.size = 1;
    reply.data[0] = code;
    _sendReply(transport, reply, ts, tc);
}

// True means the request has been answered and the caller must send nothing more. With
// emptyReadsFrom 500 and emptyReadCount 2, a read at 499 is served normally, the first two at 500
// or later come back empty, and the third gets file data again. Reads and bursts share the one
// counter.
bool FakeFtpServer::_answerEmpty(int transport, const MavlinkFTP::Request& request, uint8_t ts, uint8_t tc)
{
    if (emptyReadsFrom < 0 || request.hdr.offset < emptyReadsFrom || (emptyReadCount >= 0 && _emptyReplies >= emptyReadCount)
        || (emptyReadsOpcode >= 0 && request.hdr.opcode != emptyReadsOpcode)) {
        return false;
    }
    _emptyReplies++;
    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    reply.hdr.session = _session;
    reply.hdr.offset = request.hdr.offset;
    reply.hdr.size = 0;
    // A burst needs its completion flag even when empty, as no further reply follows.
    reply.hdr.burstComplete = request.hdr.opcode == MavlinkFTP::kCmdBurstReadFile ? 1 : 0;
    _ack(transport, request, reply, ts, tc);
    return true;
}

// Fills data, offset and size only; the rest of the header is the caller's. With 500 bytes and a
// maxCount of 200, offset 400 yields the last 100 bytes and offset 500 yields false.
bool FakeFtpServer::_block(uint32_t offset, int maxCount, MavlinkFTP::Request& reply)
{
    if (_openEndless) {
        memset(reply.data, 'E', static_cast<size_t>(maxCount));
        reply.hdr.offset = offset;
        reply.hdr.size = static_cast<uint8_t>(maxCount);
        return true;
    }
    if (offset >= static_cast<uint32_t>(_openFile.size())) {
        return false;
    }
    const int count = qMin<int>(_openFile.size() - static_cast<int>(offset), maxCount);
    memcpy(reply.data, _openFile.constData() + offset, static_cast<size_t>(count));
    reply.hdr.offset = offset;
    reply.hdr.size = static_cast<uint8_t>(count);
    return true;
}

void FakeFtpServer::_burst(int transport, const MavlinkFTP::Request& request, uint8_t ts, uint8_t tc)
{
    // Besides reporting the end, this guarantees that the loop below collects at least one reply,
    // which replies.last() relies on.
    if (!_openEndless && request.hdr.offset >= static_cast<uint32_t>(_openFile.size())) {
        _nak(transport, request, MavlinkFTP::kErrEOF, ts, tc);
        return;
    }
    // An endless file is sent in bursts of a bounded length all the same.
    const int length = burstLength > 0 ? burstLength : (_openEndless ? 20 : 0);
    // Replies are collected first and sent afterwards, because the last one has to be flagged and
    // pairs may have to be swapped. A length of 0 means up to the end of the file.
    QList<MavlinkFTP::Request> replies;
    uint16_t seq = _replySeq(request);
    uint32_t offset = request.hdr.offset;
    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    while ((length <= 0 || replies.count() < length) && _block(offset, MavlinkFTP::kMaxDataLength, reply)) {
        reply.hdr.opcode = MavlinkFTP::kRspAck;
        reply.hdr.req_opcode = MavlinkFTP::kCmdBurstReadFile;
        reply.hdr.session = _session;
        // Each reply takes the next number: a request numbered 10 is answered with 11, 12, 13 and
        // so on.
        reply.hdr.seqNumber = seq++;
        offset += reply.hdr.size;
        // Only the offset written in this reply is shifted; the running offset has already moved
        // on, so later blocks stay correct. Setting the trigger to -1 makes the fault happen once.
        if (burstOffsetFaultAt >= 0 && reply.hdr.offset == static_cast<uint32_t>(burstOffsetFaultAt)) {
            reply.hdr.offset += burstOffsetFault;
            burstOffsetFaultAt = -1;
        }
        replies.append(reply);
        // Clears the old data, so that a short last block does not carry bytes of the previous one
        // behind its own.
        memset(&reply, 0, sizeof(reply));
    }
    replies.last().hdr.burstComplete = 1;

    // The completion flag was set before the swap and travels with its reply: four replies go out
    // as 2, 1, 4, 3, so the flagged one is third. With an odd count the last reply stays last.
    if (reorderBurst) {
        for (int i = 0; i + 1 < replies.count(); i += 2) {
            replies.swapItemsAt(i, i + 1);
        }
    }
    for (const MavlinkFTP::Request& reply : replies) {
        // remove() is true only while the offset is in the set, so a resend of the same block gets
        // through. The offset compared is the one in the reply, after any shift. Dropped replies
        // do not count as served.
        if (dropBurstOffsetsOnce.remove(reply.hdr.offset)) {
            continue;
        }
        _bytesServed += reply.hdr.size;
        _sendReply(transport, reply, ts, tc);
    }
}

// The whole Request struct goes out as the payload, which is why the reply builders zero it before
// filling it in.
void FakeFtpServer::_sendReply(int transport, const MavlinkFTP::Request& reply, uint8_t targetSystem, uint8_t targetComponent)
{
    const uint8_t component = static_cast<uint8_t>(replyComponentId >= 0 ? replyComponentId : _componentId);
    mavlink_message_t m;
    mavlink_msg_file_transfer_protocol_pack_chan(static_cast<uint8_t>(_vehicle->systemId()), component, MAVLINK_COMM_0, &m, 0, targetSystem,
                                                 targetComponent, reinterpret_cast<const uint8_t*>(&reply));
    _vehicle->finalize(m);
    _vehicle->sendMessageOn(transport, m);
}

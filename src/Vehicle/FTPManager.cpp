/*
 * Fetches one file from a vehicle by walking through a fixed list of states: open, burst read,
 * re-read of holes, session reset, completion. A state is a triple of functions that send its
 * request, take its Ack or Nak and handle its timeout, and _stepIndex picks the current one.
 * Incoming messages are filtered in _mavlinkMessageReceived and handed to the current state, which
 * moves on, asks again or ends the download. Requests are numbered from _nextReplySeq, so that
 * late answers can be told from the awaited one. Every ending passes through _downloadComplete,
 * which empties the list and so allows the next download.
 */
#include "FTPManager.h"

#include <QRegularExpression>

#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "OrvFileDownload.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(FTPManagerLog, "FTPManagerLog")

FTPManager::FTPManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    // Fires once per start. It is started by each request and again by a burst reply after which
    // more are awaited.
    _replyTimer.setSingleShot(true);
    _replyTimer.setInterval(kReplyTimeoutMsecs);
    connect(&_replyTimer, &QTimer::timeout, this, &FTPManager::_ackOrNakTimeout);
    _noDataPauseTimer.setSingleShot(true);
    _noDataPauseTimer.setInterval(kNoDataPauseMsecs);
    // After the pause the current state is started again with _stepIndex unchanged: the burst goes
    // on at expectedOffset, the hole state at its first hole. The range check covers -1, the index
    // while nothing runs.
    connect(&_noDataPauseTimer, &QTimer::timeout, this, [this]() {
        if (_stepIndex >= 0 && _stepIndex < _steps.count()) {
            (this->*_steps[_stepIndex].startFn)();
        }
    });
}

bool FTPManager::download(const QString& fromURI, const QString& toDir, qint64 maxFileSize)
{
    qCDebug(FTPManagerLog) << "download fromURI:" << fromURI << "to:" << toDir;

    // The filled step list doubles as the busy flag. This test has to stand before the reset,
    // which would close the file and wipe the offsets of the download that is still running.
    if (!_steps.isEmpty()) {
        qCDebug(FTPManagerLog) << "Cannot download. Already in another operation";
        return false;
    }

    // Also clears the too-large mark of the previous download, which therefore stays readable
    // until the next call that gets past the busy test.
    _downloadState.reset();
    _downloadState.localDir.setPath(toDir);
    // A negative limit becomes 0, which lets only empty files through, and a limit of 20 MiB is
    // cut to the 16 MiB of kMaxFileSize.
    _downloadState.maxFileSize = qBound<qint64>(0, maxFileSize, kMaxFileSize);

    uint8_t compId = MAV_COMP_ID_AUTOPILOT1;
    if (!_parseURI(fromURI, _downloadState.fullPathOnVehicle, compId)) {
        qCWarning(FTPManagerLog) << "_parseURI failed";
        return false;
    }
    // Requests are addressed to this component and replies from others are dropped, so it has to
    // be set before the first state sends anything.
    _serverComponent = compId;

    // The local name comes from the vehicle: only a plain name is written, never a path.
    const int lastSlash = _downloadState.fullPathOnVehicle.lastIndexOf(QLatin1Char('/'));
    // For "/logs/a.txt" the part handed on is "a.txt"; a path without a slash is handed on whole.
    _downloadState.fileName = OrvFileDownload::sanitizedFileName(
        lastSlash < 0 ? _downloadState.fullPathOnVehicle : _downloadState.fullPathOnVehicle.mid(lastSlash + 1));

    // The order of the rows is the order of the steps. The last row sends nothing and so has no
    // reply or timeout function, which is why both are tested for null before they are called.
    static const StateFunctions_t rgDownloadStates[] = {
        { &FTPManager::_openFileROBegin,          &FTPManager::_openFileROAckOrNak,         &FTPManager::_openFileROTimeout },
        { &FTPManager::_burstReadFileBegin,       &FTPManager::_burstReadFileAckOrNak,      &FTPManager::_burstReadFileTimeout },
        { &FTPManager::_fillMissingBlocksBegin,   &FTPManager::_fillMissingBlocksAckOrNak,  &FTPManager::_fillMissingBlocksTimeout },
        { &FTPManager::_resetSessionsBegin,       &FTPManager::_resetSessionsAckOrNak,      &FTPManager::_resetSessionsTimeout },
        { &FTPManager::_downloadCompleteNoError,  nullptr,                                  nullptr },
    };
    for (const StateFunctions_t& state : rgDownloadStates) {
        _steps.append(state);
    }
    // From -1 the advance lands on step 0, so the open request is made before this method returns.
    // Everything after it is driven by replies and timers.
    _stepIndex = -1;
    _advanceStateMachine();
    return true;
}

// Splits a URI into path and component id: "[;comp=25]/log.bin" gives 25 and "/log.bin", and
// without a marker the id is that of the autopilot. A plain path without a scheme is accepted too.
// Both outputs are written even when the result is false, so they count only on true.
bool FTPManager::_parseURI(const QString& uri, QString& path, uint8_t& compId)
{
    path = uri;
    compId = MAV_COMP_ID_AUTOPILOT1;

    const QString prefix = QLatin1String(mavlinkFTPScheme) + QStringLiteral("://");
    if (path.startsWith(prefix, Qt::CaseInsensitive)) {
        // The prefix goes except its final "/".
        path = path.right(path.length() - prefix.length() + 1);
    }
    // A "://" still present here belongs to another scheme or to a repeated one, and neither can
    // be a path on the vehicle.
    if (path.contains(QStringLiteral("://"))) {
        qCWarning(FTPManagerLog) << "Incorrect uri scheme or format" << uri;
        return false;
    }

    // Tied to the start of the path, with an optional slash in front because removing the scheme
    // leaves one there.
    static const QRegularExpression componentMarker(QStringLiteral("^/??\\[\\;comp\\=(\\d+)\\]"));
    static const QRegularExpression anyComponentMarker(QStringLiteral("\\[\\;comp\\=\\d+\\]"));
    const QRegularExpressionMatch match = componentMarker.match(path);
    if (match.hasMatch()) {
        bool ok = false;
        const uint value = match.captured(1).toUInt(&ok);
        // The pattern sets no limit on the digits, so a number too large for a uint, such as
        // 99999999999, ends up here.
        if (!ok) {
            qCWarning(FTPManagerLog) << "Incorrect format for component id" << uri;
            return false;
        }
        compId = static_cast<uint8_t>(value & 0xFF);
        // Once a leading marker is found, every marker in the path is removed. Without a leading
        // one this is not reached, and a marker further along stays part of the path.
        path.remove(anyComponentMarker);
    }
    return true;
}

void FTPManager::cancel()
{
    // The file size outlives the download it belongs to, so the step list is tested as well;
    // otherwise a late cancel would signal completion a second time. Until downloadComplete the
    // local file counts as unfinished: a cancel during the session reset still removes it.
    if (_downloadState.fileSize == 0 || _steps.isEmpty()) {
        return;
    }
    _abort(QStringLiteral("Aborted"));
}

// The text must not be empty, because _downloadComplete takes an empty one as success and would
// keep the partial file.
void FTPManager::_abort(const QString& errorMsg)
{
    _steps.clear();

    MavlinkFTP::Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode = MavlinkFTP::kCmdTerminateSession;
    _sendRequestExpectAck(&request);
    // The answer to the terminate request is not awaited. Sending has just started the timer, so
    // it is stopped again, and with the step index back at -1 a late answer is dropped on arrival.
    _replyTimer.stop();
    _downloadComplete(errorMsg);
}

// The start function runs inside this call. That of the last step signals the end of the download
// before this returns.
void FTPManager::_advanceStateMachine()
{
    ++_stepIndex;
    if (_stepIndex >= 0 && _stepIndex < _steps.count()) {
        (this->*_steps[_stepIndex].startFn)();
    }
}

void FTPManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // An index of -1 means that nothing is running, so late replies to a finished or aborted
    // download stop here.
    if (message.msgid != MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL || message.compid != _serverComponent || _stepIndex == -1) {
        return;
    }

    MavlinkFTP::Request reply;
    uint8_t targetSystem = 0;
    MavlinkFTP::requestFromMessage(message, &reply, &targetSystem);
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    // A reply names the system it is meant for. An answer to another ground station must not move
    // this download on.
    if (!protocol || targetSystem != protocol->getSystemId()) {
        return;
    }

    // Only older numbers are dropped here. A newer one has to pass, because in a burst a jump in
    // the numbers just means that replies were lost; states that need the exact number test it in
    // _checkReply.
    if (MavlinkFTP::seqAge(_nextReplySeq, reply.hdr.seqNumber) > 0) {
        qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: Received old packet seqNum expected:actual" << _nextReplySeq << reply.hdr.seqNumber;
        return;
    }

    qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: hdr.opcode:hdr.req_opcode:seqNumber"
                           << MavlinkFTP::opCodeToString(static_cast<MavlinkFTP::OpCode_t>(reply.hdr.opcode))
                           << MavlinkFTP::opCodeToString(static_cast<MavlinkFTP::OpCode_t>(reply.hdr.req_opcode))
                           << reply.hdr.seqNumber;

    if (reply.hdr.opcode != MavlinkFTP::kRspAck && reply.hdr.opcode != MavlinkFTP::kRspNak) {
        // Neither Ack nor Nak: disregarded, so the reply timer still ends the step.
        qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: reply is neither Ack nor Nak, disregarded" << reply.hdr.opcode;
        return;
    }
    if (_stepIndex < _steps.count() && _steps[_stepIndex].replyFn) {
        (this->*_steps[_stepIndex].replyFn)(&reply);
    }
}

// Runs when nothing usable came within kReplyTimeoutMsecs. The state decides whether to send again
// or to give up.
void FTPManager::_ackOrNakTimeout()
{
    if (_stepIndex >= 0 && _stepIndex < _steps.count() && _steps[_stepIndex].expiryFn) {
        (this->*_steps[_stepIndex].expiryFn)();
    }
}

void FTPManager::_sendRequestExpectAck(MavlinkFTP::Request* request)
{
    // Whatever goes out now replaces a request still waiting for its turn.
    _noDataPauseTimer.stop();
    // Started before the link is looked up, so that a missing link runs into the state's timeout
    // instead of leaving the download waiting forever.
    _replyTimer.start();

    // The request takes the stored number plus one and its reply is expected one higher: from 0
    // the request goes out as 1 and the answer must carry 2. The casts let the 16-bit count wrap,
    // so 65535 is followed by request 0 and reply 1.
    request->hdr.seqNumber = static_cast<uint16_t>(_nextReplySeq + 1);
    _nextReplySeq = static_cast<uint16_t>(_nextReplySeq + 2);

    qCDebug(FTPManagerLog) << "_sendRequestExpectAck opcode:seqNumber"
                           << MavlinkFTP::opCodeToString(static_cast<MavlinkFTP::OpCode_t>(request->hdr.opcode)) << request->hdr.seqNumber;

    LinkInterface* link = _vehicle->priorityLink();
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    if (!link || !protocol) {
        // Nothing can go out; the reply timer ends the step.
        qCDebug(FTPManagerLog) << "_sendRequestExpectAck: no vehicle link, request not sent";
        return;
    }
    mavlink_message_t message;
    // The request struct itself is the payload. Callers zero it before filling it, or leftover
    // stack bytes would be sent.
    mavlink_msg_file_transfer_protocol_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                                 link->mavlinkChannel(), &message, 0, static_cast<uint8_t>(_vehicle->id()),
                                                 _serverComponent, reinterpret_cast<const uint8_t*>(request));
    protocol->sendMessageOnLink(link, message);
}

// The strict test for states in which one request has one reply. After a mismatch the reply timer
// keeps running, so the right answer can still arrive. The session is not checked for the open,
// whose reply first brings the session id, nor for the reset, which is sent with session 0.
bool FTPManager::_checkReply(const MavlinkFTP::Request* reply, MavlinkFTP::OpCode_t requestOpcode, bool checkSession)
{
    if (reply->hdr.req_opcode != requestOpcode) {
        qCDebug(FTPManagerLog) << "Ack/Nak for another request disregarded: req_opcode" << reply->hdr.req_opcode << "expected" << requestOpcode;
        return false;
    }
    if (reply->hdr.seqNumber != _nextReplySeq) {
        qCDebug(FTPManagerLog) << "Ack/Nak with unexpected sequence number disregarded: expected:actual" << _nextReplySeq << reply->hdr.seqNumber;
        return false;
    }
    if (checkSession && reply->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "Ack/Nak for another session disregarded: expected:actual" << _downloadState.sessionId << reply->hdr.session;
        return false;
    }
    return true;
}

QString FTPManager::_nakText(const MavlinkFTP::Request* nak)
{
    // The first data byte is the error code. kErrFailErrno needs a second byte with the errno, so
    // that code followed by 5 gives "errno 5"; any other code must stand alone.
    const uint8_t code = nak->data[0];
    if (code == MavlinkFTP::kErrFailErrno && nak->hdr.size == 2) {
        return QStringLiteral("errno %1").arg(nak->data[1]);
    }
    if (code != MavlinkFTP::kErrFailErrno && nak->hdr.size == 1) {
        return MavlinkFTP::errorCodeToString(static_cast<MavlinkFTP::ErrorCode_t>(code));
    }
    return QStringLiteral("Invalid Nak format");
}

// Writes the block at its own offset, which may lie past the current end of the local file, so
// blocks behind a hole need not wait for it. On false the download has already been ended and
// signalled: the caller must return without starting a timer or a request.
bool FTPManager::_writeBlock(const MavlinkFTP::Request* reply)
{
    // The offset comes from the vehicle: nothing is written past the size it announced.
    const quint64 end = static_cast<quint64>(reply->hdr.offset) + reply->hdr.size;
    // The sum is formed in 64 bits, so an offset near the 32-bit limit cannot wrap to a small end.
    // With a file size of 1000, offset 900 takes 100 bytes but not 101.
    if (reply->hdr.size > MavlinkFTP::kMaxDataLength || end > _downloadState.fileSize) {
        qCDebug(FTPManagerLog) << "Block past the end of the file: offset:size:fileSize"
                               << reply->hdr.offset << reply->hdr.size << _downloadState.fileSize;
        _downloadComplete(QObject::tr("Download failed"));
        return false;
    }
    // A short write, as on a full disk, counts as a failure too.
    if (!_downloadState.file.seek(reply->hdr.offset)
        || _downloadState.file.write(reinterpret_cast<const char*>(reply->data), reply->hdr.size) != reply->hdr.size) {
        qCDebug(FTPManagerLog) << "File write failed" << _downloadState.file.errorString();
        _downloadComplete(QObject::tr("Download failed: Error saving file"));
        return false;
    }
    _downloadState.bytesWritten += reply->hdr.size;
    // An empty block passes the tests above and writes nothing. It must leave the count alone, or
    // _takeReplyWithoutData would never see a row of them.
    if (reply->hdr.size > 0) {
        _downloadState.repliesWithoutData = 0;
    }
    return true;
}

bool FTPManager::_takeReplyWithoutData()
{
    // Five empty replies in a row are put up with; the sixth ends the download.
    if (++_downloadState.repliesWithoutData > kMaxRepliesWithoutData) {
        qCDebug(FTPManagerLog) << "No data in" << _downloadState.repliesWithoutData << "replies in a row at offset"
                               << _downloadState.expectedOffset;
        _downloadComplete(QObject::tr("Download failed"));
        return false;
    }
    return true;
}

// ---- open ----

void FTPManager::_openFileROBegin()
{
    MavlinkFTP::Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = 0;
    request.hdr.opcode = MavlinkFTP::kCmdOpenFileRO;
    request.hdr.offset = 0;
    _fillRequestDataWithString(&request, _downloadState.fullPathOnVehicle);
    _sendRequestExpectAck(&request);
}

void FTPManager::_openFileROAckOrNak(const MavlinkFTP::Request* ackOrNak)
{
    if (!_checkReply(ackOrNak, MavlinkFTP::kCmdOpenFileRO, false)) {
        return;
    }
    _replyTimer.stop();

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        // The length of the file arrives as a 32-bit number, so with any other size openFileLength
        // does not hold a usable value.
        if (ackOrNak->hdr.size != sizeof(uint32_t)) {
            qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack with wrong size" << ackOrNak->hdr.size;
            _downloadComplete(QObject::tr("Download failed"));
            return;
        }
        // Stored before the size test, because _abort names this session in its terminate request.
        _downloadState.sessionId = ackOrNak->hdr.session;
        _downloadState.expectedOffset = 0;
        _downloadState.fileSize = ackOrNak->openFileLength;
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack - sessionId:fileSize" << _downloadState.sessionId << _downloadState.fileSize;

        if (_downloadState.fileSize > _downloadState.maxFileSize) {
            // Nothing of it is read: the session the server opened for it is ended.
            qCWarning(FTPManagerLog) << "File" << _downloadState.fullPathOnVehicle << "announced with" << _downloadState.fileSize
                                     << "bytes, more than the" << _downloadState.maxFileSize << "taken: refused";
            _downloadState.tooLarge = true;
            _abort(QObject::tr("Download failed: file larger than %1 bytes").arg(_downloadState.maxFileSize));
            return;
        }
        _downloadState.file.setFileName(_downloadState.localDir.filePath(_downloadState.fileName));
        // Opened only after the vehicle has accepted the request and the size is allowed, so a
        // refused download leaves an existing local file of that name untouched.
        if (_downloadState.file.open(QFile::WriteOnly | QFile::Truncate)) {
            _advanceStateMachine();
        } else {
            qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Failed to open local file" << _downloadState.file.errorString();
            _downloadComplete(QObject::tr("Download failed"));
        }
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Nak -" << _nakText(ackOrNak);
        _downloadComplete(QObject::tr("Download failed"));
    }
}

// The open is not sent again: one unanswered request ends the download.
void FTPManager::_openFileROTimeout()
{
    qCDebug(FTPManagerLog) << "_openFileROTimeout";
    _downloadComplete(QObject::tr("Download failed"));
}

// ---- burst read ----

void FTPManager::_burstReadFileBegin()
{
    _burstReadFileWorker(true);
}

void FTPManager::_burstReadFileWorker(bool firstRequest)
{
    qCDebug(FTPManagerLog) << "_burstReadFileWorker: starting burst at offset:firstRequest:retryCount"
                           << _downloadState.expectedOffset << firstRequest << _downloadState.retryCount;

    MavlinkFTP::Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode = MavlinkFTP::kCmdBurstReadFile;
    // This is the end of the data taken so far, so a resend picks up where the replies broke off
    // and not at the start of the burst.
    request.hdr.offset = _downloadState.expectedOffset;
    request.hdr.size = sizeof(request.data);

    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        // The resend takes the number of the lost request again.
        _nextReplySeq = static_cast<uint16_t>(_nextReplySeq - 2);
    }
    _sendRequestExpectAck(&request);
}

// One burst request draws many replies with rising numbers, so the exact match of _checkReply is
// not used for Acks here.
void FTPManager::_burstReadFileAckOrNak(const MavlinkFTP::Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != MavlinkFTP::kCmdBurstReadFile) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: disregarding reply to another request" << ackOrNak->hdr.req_opcode;
        return;
    }
    if (ackOrNak->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: disregarding reply of another session" << ackOrNak->hdr.session;
        return;
    }

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        if (MavlinkFTP::seqAge(_nextReplySeq, ackOrNak->hdr.seqNumber) > 0) {
            return;
        }
        // From here on each path has to start a timer, send a request or end the download;
        // otherwise nothing would wake it again.
        _replyTimer.stop();

        // This data has been passed already. Writing it again would count its bytes twice, and
        // bytesWritten is what decides later whether the file is complete.
        if (ackOrNak->hdr.offset < _downloadState.expectedOffset) {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: received offset less than expected offset"
                                   << ackOrNak->hdr.offset << _downloadState.expectedOffset;
            _replyTimer.start();
            return;
        }
        // Replies in between were lost. With 400 expected and 1000 received, the hole is offset
        // 400 with 600 bytes; it is left for the next state while the burst goes on.
        if (ackOrNak->hdr.offset > _downloadState.expectedOffset) {
            MissingData_t missing;
            missing.offset = _downloadState.expectedOffset;
            missing.cBytesMissing = ackOrNak->hdr.offset - _downloadState.expectedOffset;
            qCDebug(FTPManagerLog) << "_handleBurstReadFileAck: adding missing data offset:cBytesMissing" << missing.offset << missing.cBytesMissing;
            _downloadState.holes.append(missing);
        }

        if (!_writeBlock(ackOrNak)) {
            return;
        }
        _downloadState.expectedOffset = ackOrNak->hdr.offset + ackOrNak->hdr.size;
        const bool withoutData = ackOrNak->hdr.size == 0;
        if (withoutData && !_takeReplyWithoutData()) {
            return;
        }

        if (ackOrNak->hdr.burstComplete) {
            // The next request is numbered from the last reply of the burst: after reply 8 it goes
            // out as 9 and expects 10. Within a burst the reply after 8 is simply 9.
            _nextReplySeq = ackOrNak->hdr.seqNumber;
            if (withoutData) {
                // The server has nothing at this offset now: asked again after a pause,
                // not at the pace of its answers.
                _noDataPauseTimer.start();
            } else {
                _burstReadFileWorker(true);
            }
        } else {
            _nextReplySeq = static_cast<uint16_t>(ackOrNak->hdr.seqNumber + 1);
            _replyTimer.start();
        }

        if (_downloadState.fileSize != 0) {
            emit commandProgress(static_cast<float>(_downloadState.bytesWritten) / static_cast<float>(_downloadState.fileSize));
        }
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        // A Nak with another number is dropped while the timer keeps running, so the burst is then
        // asked for again after the timeout.
        if (ackOrNak->hdr.seqNumber != _nextReplySeq) {
            return;
        }
        _replyTimer.stop();
        // Reading past the end is the normal way out of the burst state. Whether the file is
        // complete is checked in the next one.
        if (ackOrNak->data[0] == MavlinkFTP::kErrEOF) {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak EOF";
            _advanceStateMachine();
        } else {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Nak -" << _nakText(ackOrNak);
            _downloadComplete(QObject::tr("Download failed"));
        }
    }
}

void FTPManager::_burstReadFileTimeout()
{
    // The count goes back to 0 with a new burst request, not with each block received. Five
    // resends are made; the timeout after the fifth ends the download.
    if (++_downloadState.retryCount > kMaxRetries) {
        qCDebug(FTPManagerLog) << "_burstReadFileTimeout: retries exceeded";
        _downloadComplete(QObject::tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_burstReadFileTimeout: retrying - retryCount(%1) offset(%2)")
                                      .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
        _burstReadFileWorker(false);
    }
}

// ---- fill missing blocks ----

void FTPManager::_fillMissingBlocksBegin()
{
    _fillMissingBlocksWorker(true);
}

// Sends one read for the first hole. With no hole left it decides on the outcome instead, by
// comparing the bytes written with the announced size.
void FTPManager::_fillMissingBlocksWorker(bool firstRequest)
{
    if (_downloadState.holes.isEmpty()) {
        if (_downloadState.bytesWritten == _downloadState.fileSize) {
            _advanceStateMachine();
        } else {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksWorker: no missing blocks but file still incomplete - bytesWritten:fileSize"
                                   << _downloadState.bytesWritten << _downloadState.fileSize;
            _downloadComplete(QObject::tr("Download failed"));
        }
        return;
    }

    const MissingData_t& hole = _downloadState.holes.first();
    MavlinkFTP::Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode = MavlinkFTP::kCmdReadFile;
    request.hdr.offset = hole.offset;
    // A hole larger than the data array is closed in several rounds. The smaller of the two values
    // fits the 8-bit size field.
    request.hdr.size = static_cast<uint8_t>(qMin<uint32_t>(hole.cBytesMissing, sizeof(request.data)));
    // In this state the field holds the offset of the read under way, against which the Ack is
    // compared.
    _downloadState.expectedOffset = hole.offset;

    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        _nextReplySeq = static_cast<uint16_t>(_nextReplySeq - 2);
    }
    qCDebug(FTPManagerLog) << "_fillMissingBlocksWorker: offset:size:retryCount" << request.hdr.offset << request.hdr.size << _downloadState.retryCount;
    _sendRequestExpectAck(&request);
}

void FTPManager::_fillMissingBlocksAckOrNak(const MavlinkFTP::Request* ackOrNak)
{
    if (!_checkReply(ackOrNak, MavlinkFTP::kCmdReadFile, true)) {
        return;
    }
    _replyTimer.stop();

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        if (ackOrNak->hdr.offset == _downloadState.expectedOffset && !_downloadState.holes.isEmpty()) {
            MissingData_t& hole = _downloadState.holes.first();
            // A block larger than the hole would overwrite data already received.
            if (ackOrNak->hdr.size > hole.cBytesMissing) {
                qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: block larger than the hole" << ackOrNak->hdr.size << hole.cBytesMissing;
                _downloadComplete(QObject::tr("Download failed"));
                return;
            }
            if (!_writeBlock(ackOrNak)) {
                return;
            }
            // Handled before the hole is adjusted: an empty reply would leave the hole as it is,
            // and the same read would go out again at once, without the pause.
            if (ackOrNak->hdr.size == 0) {
                if (_takeReplyWithoutData()) {
                    _noDataPauseTimer.start();
                }
                return;
            }
            // A hole of 600 bytes at 400 that gets 200 becomes 400 bytes at 600. Only a block that
            // covers all that is left removes it, so no hole of length 0 stays in the list.
            if (ackOrNak->hdr.size == hole.cBytesMissing) {
                _downloadState.holes.removeFirst();
            } else {
                hole.offset += ackOrNak->hdr.size;
                hole.cBytesMissing -= ackOrNak->hdr.size;
            }
            _fillMissingBlocksWorker(true);
            if (_downloadState.fileSize != 0) {
                emit commandProgress(static_cast<float>(_downloadState.bytesWritten) / static_cast<float>(_downloadState.fileSize));
            }
        } else {
            // Wrong offsets and timeouts share one retry count, so a mix of both cannot go on
            // without end.
            if (++_downloadState.retryCount > kMaxRetries) {
                qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: offset mismatch, retries exceeded";
                _downloadComplete(QObject::tr("Download failed"));
            } else {
                qCDebug(FTPManagerLog) << QStringLiteral("_fillMissingBlocksAckOrNak: Ack offset mismatch retry, retryCount(%1) offset(%2)")
                                              .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
                _fillMissingBlocksWorker(false);
            }
        }
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        if (ackOrNak->data[0] == MavlinkFTP::kErrEOF && _downloadState.bytesWritten == _downloadState.fileSize) {
            _advanceStateMachine();
        } else {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Nak -" << _nakText(ackOrNak);
            _downloadComplete(QObject::tr("Download failed"));
        }
    }
}

void FTPManager::_fillMissingBlocksTimeout()
{
    if (++_downloadState.retryCount > kMaxRetries) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksTimeout: retries exceeded";
        _downloadComplete(QObject::tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksTimeout: retrying - retryCount" << _downloadState.retryCount;
        _fillMissingBlocksWorker(false);
    }
}

// ---- reset sessions ----

void FTPManager::_resetSessionsBegin()
{
    MavlinkFTP::Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = 0;
    request.hdr.opcode = MavlinkFTP::kCmdResetSessions;
    _sendRequestExpectAck(&request);
}

void FTPManager::_resetSessionsAckOrNak(const MavlinkFTP::Request* ackOrNak)
{
    if (!_checkReply(ackOrNak, MavlinkFTP::kCmdResetSessions, false)) {
        return;
    }
    _replyTimer.stop();
    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        _advanceStateMachine();
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Nak -" << _nakText(ackOrNak);
        // The data is complete by now, so a refused reset, like an unanswered one, still counts as
        // success.
        _downloadCompleteNoError();
    }
}

void FTPManager::_resetSessionsTimeout()
{
    qCDebug(FTPManagerLog) << "_resetSessionsTimeout";
    _downloadCompleteNoError();
}

// ---- completion ----

void FTPManager::_downloadComplete(const QString& errorMsg)
{
    qCDebug(FTPManagerLog) << "_downloadComplete: errorMsg" << errorMsg;

    const QString file = _downloadState.localDir.absoluteFilePath(_downloadState.fileName);
    // The timers, the list and the index are cleared before the signal goes out, so a slot
    // connected to it can start the next download directly.
    _replyTimer.stop();
    _noDataPauseTimer.stop();
    _steps.clear();
    _stepIndex = -1;
    // Still open means that this download created or truncated the file, so only then may a
    // failure remove it.
    if (_downloadState.file.isOpen()) {
        _downloadState.file.close();
        if (!errorMsg.isEmpty()) {
            _downloadState.file.remove();
        }
    }
    emit downloadComplete(file, errorMsg);
}

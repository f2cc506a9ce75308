/*
 * Downloads one file at a time from the vehicle over MAVLink FTP, holding the bytes in memory
 * until the local file can be written in one go. downloadFile() sends the open request; after that
 * receiveMessage() drives the work, with one request outstanding: the open reply starts the reads,
 * a read reply leads to the next read, and the end of the file leads to the write and a terminate
 * request. _currentOperation holds the phase, _resendRequest the last request with its sequence
 * number, and _resendTimer repeats that request until it is answered or the tries run out. Results
 * go out as signals.
 */
#include "MAVLinkFTPManager.h"

#include <QFile>

#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(MAVLinkFTPManagerLog, "MAVLinkFTPManagerLog")

MAVLinkFTPManager::MAVLinkFTPManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    // The zeroed sequence number is the start of the count: the first request carries 1 and its
    // reply must carry 2, the second request 3, and so on.
    memset(&_resendRequest, 0, sizeof(_resendRequest));
    _onIsLowBandwidthLinkChanged(vehicle->lowBandwidth());
    connect(vehicle, &Vehicle::lowBandwidthChanged, this, &MAVLinkFTPManager::_onIsLowBandwidthLinkChanged);

    // Repeating on purpose: _ackTimeout() resends without starting the timer again and relies on
    // the next tick to count the next try.
    _resendTimer.setSingleShot(false);
    connect(&_resendTimer, &QTimer::timeout, this, &MAVLinkFTPManager::_ackTimeout);
    _readPaceTimer.setSingleShot(true);
    connect(&_readPaceTimer, &QTimer::timeout, this, [this]() {
        // The operation may have ended during the pause, for instance by a Nak that led to no new
        // request; a read sent then would go to a session no longer in use.
        if (_currentOperation == StateReading) {
            _requestNextRead();
        }
    });

    _vehicleSystemId = static_cast<uint8_t>(vehicle->id());
    if (MAVLinkProtocol* protocol = vehicle->mavlinkProtocol()) {
        // The id is both the sender of the requests and the filter for replies in
        // receiveMessage(), so it has to follow a change of the protocol's system id, or the
        // replies would be dropped.
        _senderSystemId = static_cast<uint8_t>(protocol->getSystemId());
        connect(protocol, &MAVLinkProtocol::systemIdChanged, this,
                [this](int systemId) { _senderSystemId = static_cast<uint8_t>(systemId); });
    }
}

void MAVLinkFTPManager::_onIsLowBandwidthLinkChanged(bool lowBandwidth)
{
    _replyIntervalMs = lowBandwidth ? kLowBandwidthReplyIntervalMsecs : kReplyIntervalMsecs;
    // On a running QTimer setInterval() restarts the wait with the new interval, so a change of
    // bandwidth also applies to the request now waiting. The number of tries already used stays as
    // it is.
    _resendTimer.setInterval(_replyIntervalMs);
}

QString MAVLinkFTPManager::errorString(uint8_t errorCode)
{
    switch (errorCode) {
    case MavlinkFTP::kErrNone:                  return QStringLiteral("no error");
    case MavlinkFTP::kErrFail:                  return QStringLiteral("command failed");
    case MavlinkFTP::kErrFailErrno:             return QStringLiteral("command failed with a system error");
    case MavlinkFTP::kErrInvalidDataSize:       return QStringLiteral("invalid data size");
    case MavlinkFTP::kErrInvalidSession:        return QStringLiteral("invalid session");
    case MavlinkFTP::kErrNoSessionsAvailable:   return QStringLiteral("no sessions available");
    case MavlinkFTP::kErrEOF:                   return QStringLiteral("read beyond end of file");
    case MavlinkFTP::kErrUnknownCommand:        return QStringLiteral("unknown command");
    case MavlinkFTP::kErrFailFileExists:        return QStringLiteral("File already exists on target");
    case MavlinkFTP::kErrFailFileProtected:     return QStringLiteral("File is write protected");
    case MavlinkFTP::kErrFailFileNotFound:      return QStringLiteral("file not found");
    default:                                    return QStringLiteral("unknown error code");
    }
}

bool MAVLinkFTPManager::downloadFile(const QString& vehicleFilePath, const QString& localFilePath, uint8_t compId)
{
    // Session, resend buffer and received bytes exist once, so a second operation cannot run
    // beside the first. Closing the previous session counts as busy too. The caller learns of this
    // from the return value alone, as no error signal is sent.
    if (_currentOperation != StateIdle) {
        qCDebug(MAVLinkFTPManagerLog) << "downloadFile: busy with another operation" << _currentOperation;
        return false;
    }
    _serverComponent = compId;
    // The link is kept for the whole operation, resends included; priorityLinkMoved() is what
    // changes it midway.
    _operationLink = _vehicle->priorityLink();
    if (!_operationLink) {
        _emitErrorMessage(QObject::tr("Command not sent. No Vehicle links."));
        return false;
    }
    qCDebug(MAVLinkFTPManagerLog) << "downloadFile vehicleFilePath:" << vehicleFilePath << "to:" << localFilePath;
    _downloadWorker(vehicleFilePath, localFilePath);
    return true;
}

void MAVLinkFTPManager::priorityLinkMoved(LinkInterface* from, LinkInterface* to)
{
    // An operation on a link other than the one being left stays where it is, and with no new link
    // the old one is kept. Sequence number and session carry over, so the next request or resend
    // simply goes out on the new link.
    if (to && _operationLink && _operationLink.data() == from) {
        qCDebug(MAVLinkFTPManagerLog) << "operation moves to link" << to->getName();
        _operationLink = to;
    }
}

void MAVLinkFTPManager::_downloadWorker(const QString& vehiclePath, const QString& localPath)
{
    if (vehiclePath.isEmpty()) {
        return;
    }
    _destinationPath = localPath;
    _currentOperation = StateOpening;

    Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _openSession;
    request.hdr.opcode = MavlinkFTP::kCmdOpenFileRO;
    request.hdr.offset = 0;
    _fillRequestWithString(&request, vehiclePath);
    _sendRequest(&request);
}

// Filters by addressee, then by sequence number, and then acts on the reply. Whatever is dropped
// before the timer is stopped leaves the pending request waiting and being resent.
void MAVLinkFTPManager::receiveMessage(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL) {
        return;
    }
    Request reply;
    uint8_t targetSystem = 0;
    uint8_t targetComponent = 0;
    MavlinkFTP::requestFromMessage(message, &reply, &targetSystem, &targetComponent);

    // Target system 0 is a broadcast and is accepted.
    if (targetSystem != 0 && targetSystem != _senderSystemId) {
        return;
    }
    // Only the server this client talks to, answering this client (component 0):
    // replies to the vehicle's other FTP client are not ours.
    if (message.compid != _serverComponent || (targetComponent != 0 && targetComponent != MAV_COMP_ID_ALL)) {
        return;
    }

    const uint16_t expected = static_cast<uint16_t>(_resendRequest.hdr.seqNumber + 1);
    const uint16_t received = reply.hdr.seqNumber;
    // A resent request can be answered twice. Say request 5 was answered by 6 and request 7 is
    // out, expecting 8: the second 6 is late and is ignored without disturbing the wait for 8.
    if (MavlinkFTP::seqAge(expected, received) > 0) {
        qDebug() << "Received old packet: expected seq:" << expected << "got:" << received;
        return;
    }

    _clearAckTimeout();
    qCDebug(MAVLinkFTPManagerLog) << "receiveMessage" << MavlinkFTP::opCodeToString(static_cast<MavlinkFTP::OpCode_t>(reply.hdr.opcode));

    if (received != expected) {
        switch (_currentOperation) {
        case StateOpening:
            // _sendTerminateCommand() does nothing unless the state is idle, so the state has to
            // be reset first.
            _currentOperation = StateIdle;
            _sendTerminateCommand();
            break;
        case StateReading:
            _closeDownloadSession(false);
            break;
        default:
            _currentOperation = StateIdle;
            break;
        }
        _emitErrorMessage(QObject::tr("Bad sequence number on received message: expected(%1) received(%2)").arg(expected).arg(received));
        return;
    }

    // The next request counts on from the reply: after reply 6 is stored here, _sendRequest()
    // sends 7.
    _resendRequest.hdr.seqNumber = received;

    if (reply.hdr.opcode == MavlinkFTP::kRspAck) {
        switch (reply.hdr.req_opcode) {
        case MavlinkFTP::kCmdOpenFileRO:
        case MavlinkFTP::kCmdOpenFileWO:
            _openAckResponse(&reply);
            break;
        case MavlinkFTP::kCmdReadFile:
            _downloadAckResponse(&reply);
            break;
        // The acknowledgement of a terminate request ends here: the closing phase is over and
        // downloadFile() accepts work again.
        default:
            _currentOperation = StateIdle;
            break;
        }
    } else if (reply.hdr.opcode == MavlinkFTP::kRspNak) {
        // The phase is remembered before it is reset, because the end-of-file Nak is the normal
        // end of a download only while reading. A refused open has no session to close and just
        // returns to idle.
        const OperationState previous = _currentOperation;
        _currentOperation = StateIdle;
        const uint8_t errorCode = reply.data[0];
        if (reply.hdr.req_opcode == MavlinkFTP::kCmdReadFile && previous == StateReading) {
            if (errorCode == MavlinkFTP::kErrEOF) {
                _closeDownloadSession(true);
            } else {
                _closeDownloadSession(false);
                _emitErrorMessage(QObject::tr("Nak received, error: %1").arg(errorString(errorCode)));
            }
        } else {
            _emitErrorMessage(QObject::tr("Nak received, error: %1").arg(errorString(errorCode)));
        }
    } else {
        _emitErrorMessage(QObject::tr("Unknown opcode returned from server: %1").arg(reply.hdr.opcode));
        // The operation goes on waiting for a proper reply: the last request is resent
        // and the resend limit ends the operation, so the client cannot stay busy.
        if (_currentOperation != StateIdle) {
            // Started directly and not through _setupAckTimeout(), which would set _expiryCount
            // back to 0 and let a server that keeps sending such replies hold the operation open
            // for ever.
            _resendTimer.start();
        }
    }
}

void MAVLinkFTPManager::_openAckResponse(const Request* ack)
{
    qCDebug(MAVLinkFTPManagerLog) << QStringLiteral("_openAckResponse: _currentOperation(%1) _readFileLength(%2)")
                                         .arg(_currentOperation).arg(ack->openFileLength);
    _currentOperation = StateReading;
    // Stored before the size check, so that the terminate request for a file that is too large
    // names the session just opened.
    _openSession = ack->hdr.session;
    if (ack->openFileLength > kMaxFileLength) {
        _currentOperation = StateIdle;
        _sendTerminateCommand();
        _emitErrorMessage(QObject::tr("Download failed: file larger than %1 bytes").arg(kMaxFileLength));
        return;
    }
    _readFileLength = ack->openFileLength;
    _downloadOffset = 0;
    _readsWithoutData = 0;
    _receivedBytes.clear();
    _rereadingTail = false;
    // The first read asks for a full block whatever the file length. For an empty file the
    // server's end-of-file Nak, or an answer without data, then completes the download with an
    // empty local file.
    _requestRead(0, MavlinkFTP::kMaxDataLength);
}

void MAVLinkFTPManager::_requestRead(uint32_t offset, uint8_t size)
{
    Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _openSession;
    request.hdr.opcode = MavlinkFTP::kCmdReadFile;
    request.hdr.offset = offset;
    request.hdr.size = size;
    _sendRequest(&request);
}

void MAVLinkFTPManager::_downloadAckResponse(const Request* ack)
{
    if (ack->hdr.session != _openSession) {
        _closeDownloadSession(false);
        _emitErrorMessage(QObject::tr("Download: Incorrect session returned"));
        return;
    }
    // Reads run strictly in order, so the reply has to continue exactly where the received bytes
    // end; anything else would put data in the wrong place.
    if (ack->hdr.offset != _downloadOffset) {
        _closeDownloadSession(false);
        _emitErrorMessage(QObject::tr("Download: Offset returned (%1) differs from offset requested/expected (%2)")
                              .arg(ack->hdr.offset).arg(_downloadOffset));
        return;
    }
    // The file stays in memory: no more than the announced size is taken.
    const uint8_t size = static_cast<uint8_t>(qMin<int>(ack->hdr.size, MavlinkFTP::kMaxDataLength));
    // Added in 64 bits so the sum cannot wrap. With 900 of 1000 bytes in hand a reply of 100 is
    // taken and one of 101 ends the download. This also keeps _downloadOffset from passing
    // _readFileLength, which _requestNextRead() depends on.
    if (static_cast<quint64>(_downloadOffset) + size > _readFileLength) {
        _closeDownloadSession(false);
        _emitErrorMessage(QObject::tr("Download: more data returned than the file size (%1)").arg(_readFileLength));
        return;
    }

    if (size == 0) {
        if (_downloadOffset == _readFileLength) {
            // The read of nothing at the end answered with nothing: the file is whole.
            _closeDownloadSession(true);
            return;
        }
        // No progress: the server is asked again after a pause, and only a few times, so
        // that it is not flooded with reads at the pace of its answers.
        if (++_readsWithoutData > kMaxReadsWithoutData) {
            _closeDownloadSession(false);
            _emitErrorMessage(QObject::tr("Download: no data returned at offset %1").arg(_downloadOffset));
            return;
        }
        qCDebug(MAVLinkFTPManagerLog) << "_downloadAckResponse: no data at offset" << _downloadOffset << "- read" << _readsWithoutData;
        // The resend timer was stopped when the reply came in, so this timer alone carries the
        // download on. The state stays StateReading meanwhile.
        _readPaceTimer.start(_replyIntervalMs);
        return;
    }
    // The limit is for empty answers in a row; data in between starts the count afresh.
    _readsWithoutData = 0;

    _receivedBytes.append(reinterpret_cast<const char*>(ack->data), size);
    _downloadOffset += size;
    if (_readFileLength != 0) {
        // Progress is a percentage: 250 of 1000 bytes gives 25.
        emit ftpCommandProgress(static_cast<float>(_receivedBytes.size()) / static_cast<float>(_readFileLength) * 100.0f);
    }
    _requestNextRead();
}

void MAVLinkFTPManager::_requestNextRead()
{
    // Cannot wrap, as the offset never exceeds the length. With 100 bytes left the read asks for
    // 100; with none left it asks for 0, and the server's end-of-file Nak or empty answer closes
    // the download.
    const uint32_t remaining = _readFileLength - _downloadOffset;
    _requestRead(_downloadOffset, remaining < 240 ? static_cast<uint8_t>(remaining) : MavlinkFTP::kMaxDataLength);
}

// A true success says that the server reported the end of the file, not yet that all bytes are
// here; that is checked below. A false one discards the data and closes the session, leaving the
// error message to the caller.
void MAVLinkFTPManager::_closeDownloadSession(bool success)
{
    qCDebug(MAVLinkFTPManagerLog) << QStringLiteral("_closeDownloadSession: success(%1) missingBytes(%2)").arg(success).arg(0);
    _currentOperation = StateIdle;

    if (!success) {
        _receivedBytes.clear();
        _sendTerminateCommand();
        return;
    }

    // If 1000 bytes were announced and the file ends at 700, the read is tried once more from 700.
    // A second early end fails the download. _rereadingTail is cleared by the next open reply.
    if (static_cast<uint32_t>(_receivedBytes.size()) < _readFileLength) {
        if (_rereadingTail) {
            // The server ended the file early twice: the file is shorter than it said.
            _receivedBytes.clear();
            _sendTerminateCommand();
            _emitErrorMessage(QObject::tr("Download: file ended after %1 of %2 bytes").arg(_downloadOffset).arg(_readFileLength));
            return;
        }
        _rereadingTail = true;
        _downloadOffset = static_cast<uint32_t>(_receivedBytes.size());
        qCDebug(MAVLinkFTPManagerLog) << QStringLiteral("_requestMissingData: missing parts done, downloadOffset(%1) downloadFileSize(%2)")
                                             .arg(_downloadOffset).arg(_readFileLength);
        _currentOperation = StateReading;
        _requestRead(_downloadOffset, MavlinkFTP::kMaxDataLength);
        return;
    }

    // The local file is first touched here, so a download that fails on the way leaves an existing
    // file of that name as it was.
    QFile file(_destinationPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _emitErrorMessage(QObject::tr("Unable to open local file for writing (%1)").arg(_destinationPath));
        return;
    }
    if (file.write(_receivedBytes) != _receivedBytes.size()) {
        file.close();
        _emitErrorMessage(QObject::tr("Unable to write data to local file (%1)").arg(_destinationPath));
        return;
    }
    file.close();
    // The state is idle during this signal, so a directly connected slot may start the next
    // download at once. The terminate request below is then left out, because
    // _sendTerminateCommand() finds the client busy.
    emit ftpCommandComplete();
    _receivedBytes.clear();
    _sendTerminateCommand();
}

void MAVLinkFTPManager::_sendTerminateCommand()
{
    // Sending now would overwrite the running operation's request in _resendRequest, and its reply
    // would no longer match the expected number.
    if (_currentOperation != StateIdle) {
        return;
    }
    qCDebug(MAVLinkFTPManagerLog) << "_sendTerminateCommand";
    // The client stays busy until the server answers or the tries run out.
    _currentOperation = StateClosing;
    Request request;
    memset(&request, 0, sizeof(request));
    request.hdr.session = _openSession;
    request.hdr.opcode = MavlinkFTP::kCmdTerminateSession;
    _sendRequest(&request);
}

void MAVLinkFTPManager::_setupAckTimeout()
{
    // A new request gets the full number of tries, however many the one before it used.
    _expiryCount = 0;
    _resendTimer.start(_replyIntervalMs);
}

void MAVLinkFTPManager::_clearAckTimeout()
{
    _resendTimer.stop();
}

void MAVLinkFTPManager::_ackTimeout()
{
    qCDebug(MAVLinkFTPManagerLog) << "_ackTimeout";
    // With a limit of 3, for example, the request goes out four times in all, and the fourth tick
    // without an answer gives up.
    if (++_expiryCount <= kMaxResends) {
        qCDebug(MAVLinkFTPManagerLog) << "ack timeout - retrying";
        // The stored request goes out with its old sequence number, so an answer to any of the
        // copies fits. _sendRequest() would take a new number and reset the count of tries.
        _sendRequestNoAck(&_resendRequest);
        return;
    }

    _clearAckTimeout();
    switch (_currentOperation) {
    case StateOpening:
        _currentOperation = StateIdle;
        _sendTerminateCommand();
        _emitErrorMessage(QObject::tr("Timeout waiting for ack: Download failed"));
        break;
    case StateReading:
        _closeDownloadSession(false);
        _emitErrorMessage(QObject::tr("Timeout waiting for ack: Download failed"));
        break;
    // The terminate request sent after a failed download can itself go unanswered, so this error
    // may follow the one that reported the failure, a full round of tries later.
    case StateClosing:
        _currentOperation = StateIdle;
        _emitErrorMessage(QObject::tr("Timeout waiting for ack: Reset failed"));
        break;
    default:
        _currentOperation = StateIdle;
        break;
    }
}

void MAVLinkFTPManager::_emitErrorMessage(const QString& msg)
{
    qCDebug(MAVLinkFTPManagerLog) << "Error:" << msg;
    emit ftpCommandError(msg);
}

void MAVLinkFTPManager::_sendRequest(Request* request)
{
    // Whatever goes out now replaces a read still waiting for its turn.
    _readPaceTimer.stop();
    // Armed before sending, so that a request that cannot go out for want of a link still runs
    // into the resend limit.
    _setupAckTimeout();

    // The cast makes the count wrap from 65535 to 0, the same 16-bit arithmetic receiveMessage()
    // uses for the expected number.
    _resendRequest.hdr.seqNumber = static_cast<uint16_t>(_resendRequest.hdr.seqNumber + 1);
    request->hdr.seqNumber = _resendRequest.hdr.seqNumber;
    if (request->hdr.size <= MavlinkFTP::kMaxDataLength) {
        memcpy(&_resendRequest.hdr, &request->hdr, sizeof(request->hdr));
        // Clears what the request before left behind, such as the file path of the open request,
        // so that resends carry nothing but the current data.
        memset(_resendRequest.data, 0, sizeof(_resendRequest.data));
        memcpy(_resendRequest.data, request->data, request->hdr.size);
    } else {
        qCCritical(MAVLinkFTPManagerLog) << "request length too long:" << request->hdr.size;
    }
    qCDebug(MAVLinkFTPManagerLog) << "_sendRequest opcode:" << request->hdr.opcode << "seqNumber:" << request->hdr.seqNumber;
    _sendRequestNoAck(request);
}

void MAVLinkFTPManager::_sendRequestNoAck(Request* request)
{
    // An operation whose link is gone goes on over the vehicle's present priority link.
    LinkInterface* link = _operationLink ? _operationLink.data() : _vehicle->priorityLink();
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    if (!link || !protocol) {
        // Nothing can go out; the resend limit ends the operation.
        qCDebug(MAVLinkFTPManagerLog) << "_sendRequestNoAck: no vehicle link";
        return;
    }
    mavlink_message_t message;
    // Component 0 is the sender here, and receiveMessage() accepts replies addressed to it. The
    // request is handed over as raw bytes, so the memory layout of Request is the layout on the
    // wire.
    mavlink_msg_file_transfer_protocol_pack_chan(_senderSystemId, 0, link->mavlinkChannel(), &message, 0, _vehicleSystemId,
                                                 _serverComponent, reinterpret_cast<const uint8_t*>(request));
    protocol->sendMessageOnLink(link, message);
}

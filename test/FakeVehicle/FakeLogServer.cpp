/*
 * Answers log requests and a line-based shell on behalf of a FakeVehicle. Both classes register
 * message handlers on the vehicle, record what arrives, then reply from scripted data. List
 * entries go through _queueEntry(), which sends at once or leaves them for a timer to send in
 * batches, while log data goes out straight from the request handler. The loss and silence
 * settings act after recording, so unanswered requests still show up.
 */
#include "FakeLogServer.h"

#include "FakeVehicle.h"

#include <algorithm>

FakeLogServer::FakeLogServer(FakeVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    vehicle->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_LIST, [this](int transport, const mavlink_message_t& m) { _listRequest(transport, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_DATA, [this](int transport, const mavlink_message_t& m) { _dataRequest(transport, m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_LOG_ERASE, [this](int, const mavlink_message_t&) {
        _erased++;
        _logs.clear();
        _logsById.clear();
    });
    _pacer.setInterval(1);
    connect(&_pacer, &QTimer::timeout, this, &FakeLogServer::_sendPending);
}

// The vehicle is also the parent. When it is being destroyed and deletes this child, the QPointer
// already reads null, so no handler is removed from a half-destroyed object.
FakeLogServer::~FakeLogServer()
{
    // A server that goes before its vehicle answers nothing more.
    if (_vehicle) {
        _vehicle->removeMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_LIST);
        _vehicle->removeMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_DATA);
        _vehicle->removeMessageHandler(MAVLINK_MSG_ID_LOG_ERASE);
    }
}

void FakeLogServer::_listRequest(int transport, const mavlink_message_t& message)
{
    mavlink_log_request_list_t request;
    mavlink_msg_log_request_list_decode(&message, &request);
    _listRequests.append({ request.start, request.end });
    if (_listSilent) {
        return;
    }
    // Taken and cleared together, so only this answer has the gaps. A silent server returns
    // earlier and keeps the set for later.
    const QSet<int> drop = _dropEntriesOnce;
    _dropEntriesOnce.clear();
    const int numLogs = _numLogs();
    if (numLogs == 0) {
        // An empty list still gets one entry, with num_logs 0, so that the station can tell it
        // from silence. It bypasses the pacing and is not counted in _entriesSent.
        mavlink_message_t entry;
        mavlink_msg_log_entry_pack_chan(0, 0, MAVLINK_COMM_0, &entry, 0, 0, 0, 0, 0);
        _vehicle->finalize(entry);
        _vehicle->sendMessageOn(transport, entry);
        return;
    }
    const int last = _firstId + numLogs - 1;
    // Clips the requested range to the ids listed: with _firstId 1 and three logs, a request for 0
    // to 65535 covers 1, 2 and 3. The drop set holds positions from 0, hence the subtraction
    // below.
    for (int id = qMax<int>(request.start, _firstId); id <= qMin<int>(request.end, last); id++) {
        if (!drop.contains(id - _firstId)) {
            _queueEntry(transport, id);
        }
    }
}

void FakeLogServer::sendEntries(const QList<int>& ids)
{
    for (int id : ids) {
        _queueEntry(-1, id);
    }
}

void FakeLogServer::_queueEntry(int transport, int id)
{
    if (_entriesPerTick <= 0) {
        _sendEntry(transport, id);
        return;
    }
    _pending.append({ transport, id });
    // A running timer is left alone, since restarting it would put off the entries already
    // waiting.
    if (!_pacer.isActive()) {
        _pacer.start();
    }
}

void FakeLogServer::_sendPending()
{
    for (int i = 0; i < _entriesPerTick && !_pending.isEmpty(); i++) {
        const QPair<int, int> next = _pending.takeFirst();
        _sendEntry(next.first, next.second);
    }
    if (_pending.isEmpty()) {
        _pacer.stop();
    }
}

// Looks the log up when the entry leaves, not when it is queued, so changes made in between show.
// A held log overrides the made-up values, which for id 5 are size 1005 and time 1700000300.
void FakeLogServer::_sendEntry(int transport, int id)
{
    if (!_vehicle || (!_describedIds.isEmpty() && !_describedIds.contains(id))) {
        return;
    }
    uint32_t size = _unheldEmpty ? 0 : listedSize(id);
    uint32_t time = listedTime(id);
    if (const Log* log = _log(id)) {
        size = log->listedSize == 0xffffffff ? static_cast<uint32_t>(log->data.size()) : log->listedSize;
        time = log->timeUtc;
    }
    mavlink_message_t entry;
    mavlink_msg_log_entry_pack_chan(0, 0, MAVLINK_COMM_0, &entry, static_cast<uint16_t>(id), static_cast<uint16_t>(_numLogs()),
                                    static_cast<uint16_t>(_firstId + _numLogs() - 1), time, size);
    _vehicle->finalize(entry);
    if (transport < 0) {
        _vehicle->sendMessage(entry);
    } else {
        _vehicle->sendMessageOn(transport, entry);
    }
    _entriesSent++;
}

// A log in _logs wins over one set for the same id in _logsById. The pointer leads into these
// containers, so use it before they change.
const FakeLogServer::Log* FakeLogServer::_log(int id) const
{
    const int position = id - _firstId;
    if (position >= 0 && position < _logs.count()) {
        return &_logs[position];
    }
    auto found = _logsById.constFind(id);
    return found != _logsById.constEnd() ? &found.value() : nullptr;
}

void FakeLogServer::_dataRequest(int transport, const mavlink_message_t& message)
{
    mavlink_log_request_data_t request;
    mavlink_msg_log_request_data_decode(&message, &request);
    _dataRequests.append({ request.id, request.ofs, request.count });
    const Log* log = _log(request.id);
    if (_dataSilent || !log) {
        return;
    }
    const QByteArray& data = log->data;
    QList<uint32_t> offsets;
    // Summed in 64 bits because offset plus count can exceed 32. With ofs 180, count 200 and 300
    // bytes held, end is 300 and the bins start at 180 and 270, the last one 30 bytes long.
    const uint32_t end = static_cast<uint32_t>(qMin<qint64>(qint64(request.ofs) + request.count, data.size()));
    for (uint32_t ofs = request.ofs; ofs < end; ofs += MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN) {
        offsets.append(ofs);
        if (_maxBins > 0 && offsets.count() >= _maxBins) {
            break;
        }
    }
    if (_reverse) {
        // Reversed after the cap, so a limited answer still covers the start of the range.
        std::reverse(offsets.begin(), offsets.end());
    }
    for (uint32_t ofs : qAsConst(offsets)) {
        // Dropped bins count too: with _dropEvery 3, bins 3, 6 and 9 are lost, counted across
        // requests.
        _dataSent++;
        if (_dropDataOnce.remove(ofs) || (_dropEvery > 0 && _dataSent % _dropEvery == 0)) {
            continue;
        }
        QByteArray bin = data.mid(static_cast<int>(ofs), MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        if (qint64(ofs) == _shortBinAt) {
            bin.truncate(bin.size() / 2);
        }
        uint8_t bytes[MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN] = {};
        memcpy(bytes, bin.constData(), static_cast<size_t>(bin.size()));
        mavlink_message_t reply;
        mavlink_msg_log_data_pack_chan(0, 0, MAVLINK_COMM_0, &reply, request.id, ofs, static_cast<uint8_t>(bin.size()), bytes);
        _vehicle->finalize(reply);
        _vehicle->sendMessageOn(transport, reply);
    }
}

FakeShell::FakeShell(FakeVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    vehicle->setMessageHandler(MAVLINK_MSG_ID_SERIAL_CONTROL, [this](int transport, const mavlink_message_t& m) { _serialControl(transport, m); });
}

FakeShell::~FakeShell()
{
    if (_vehicle) {
        _vehicle->removeMessageHandler(MAVLINK_MSG_ID_SERIAL_CONTROL);
    }
}

// chunk must be from 1 to 70, as a message holds 70 bytes and pos advances by chunk. Empty input
// sends nothing.
void FakeShell::sendOutput(const QByteArray& bytes, int chunk, uint8_t device)
{
    for (int pos = 0; pos < bytes.size(); pos += chunk) {
        const QByteArray part = bytes.mid(pos, chunk);
        uint8_t data[70] = {};
        memcpy(data, part.constData(), static_cast<size_t>(part.size()));
        mavlink_message_t msg;
        mavlink_msg_serial_control_pack_chan(0, 0, MAVLINK_COMM_0, &msg, device, SERIAL_CONTROL_FLAG_REPLY, 0, 0,
                                             static_cast<uint8_t>(part.size()), data, 0, 0);
        _vehicle->finalize(msg);
        _vehicle->sendMessage(msg);
    }
}

void FakeShell::_serialControl(int, const mavlink_message_t& message)
{
    mavlink_serial_control_t control;
    mavlink_msg_serial_control_decode(&message, &control);
    const QByteArray data(reinterpret_cast<const char*>(control.data), qMin<int>(control.count, 70));
    _received.append({ control.device, control.flags, control.count, control.target_system, control.target_component,
                       message.compid, data });
    if (control.device != SERIAL_CONTROL_DEV_SHELL) {
        return;
    }
    // A line may be split over several messages, so whatever follows the last newline waits in
    // _line: "ver\nls" runs ver and keeps ls.
    _line.append(data);
    int end;
    while ((end = _line.indexOf('\n')) != -1) {
        const QByteArray command = _line.left(end);
        _line.remove(0, end + 1);
        _commands.append(command);
        // Testing contains() lets a command be scripted with empty output. An unscripted empty
        // line gives only the prompt.
        QByteArray output = _outputs.contains(command) ? _outputs.value(command)
                                                       : (command.isEmpty() ? QByteArray() : "nsh: " + command + ": command not found\n");
        sendOutput(output + "nsh> ");
    }
}

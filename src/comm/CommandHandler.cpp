/*
 * Queues MAVLink commands until they are acknowledged, resends them on timeout and reports results
 * through the protocol object. A payload is sent as soon as it is queued; a periodic check then
 * resends it until an ack removes it or its tries run out. Acks from senders not judged yet are
 * held aside, and the judgement either feeds them into the normal ack path or discards them.
 * Entries are addressed by index, and calls out of this class may change the queue, so an index
 * must be checked again after such a call.
 */
#include "CommandHandler.h"

#include "LinkInterface.h"
#include "LinkManager.h"

#include <QDebug>

CommandHandler::CommandHandler(const MAVLinkProtocol::CommandPayload& payload, MAVLinkProtocol* protocol)
    : QObject(protocol)
    , _ackTimeoutMsecs(protocol->_ackTimeoutMsecs)
    , _protocol(protocol)
{
    // On the steady clock, as the vehicles judge their senders' silence.
    _checkTimer.setInterval(protocol->_commandCheckIntervalMsecs);
    // The timer is restarted before the check runs, so a clear() triggered during the check leaves
    // it stopped.
    connect(&_checkTimer, &SteadyTimer::timeout, this, [this]() {
        _checkTimer.start();
        _sendMavCommandResponseTimeoutCheck();
    });
    _checkTimer.start();

    // A payload without a link counts as not high-latency; it is discarded at its first send.
    setHighLatency(payload.link ? payload.link->highLatency() : false);

    // Sending comes last, when timer and timeout are set up. It can already remove the entry again
    // if the link is gone.
    _queue.append(payload);
    _sendCommand(_queue.count() - 1);
}

void CommandHandler::setHighLatency(bool highLatency)
{
    // One timeout serves the whole queue, and the check reads it on every tick, so a change also
    // applies to commands already waiting.
    _ackTimeoutMsecs = highLatency ? _protocol->_highLatencyAckTimeoutMsecs : _protocol->_ackTimeoutMsecs;
}

// Returns the oldest match, as new entries go to the end. Where duplicates are allowed, an ack
// therefore settles the earliest one first.
int CommandHandler::findMavCommandListEntryIndex(MAV_CMD command) const
{
    for (int i = 0; i < _queue.count(); i++) {
        if (_queue[i].command == command) {
            return i;
        }
    }
    return -1;
}

bool CommandHandler::append(const MAVLinkProtocol::CommandPayload& payload)
{
    // An ack names the command but not the request it answers, so normally only one entry of a
    // kind may wait. The result tells that the payload was accepted, not that it went out: a
    // missing link still discards it.
    if (findMavCommandListEntryIndex(payload.command) == -1 || MAVLinkProtocol::canDuplicateCommand(payload.command)) {
        _queue.append(payload);
        _sendCommand(_queue.count() - 1);
        return true;
    }

    // A duplicate is refused on every repeat of a request: its text only when it is shown.
    if (!MAVLinkProtocolLog().isDebugEnabled()) {
        return false;
    }
    QString text = QString::asprintf("CommandHandler::append failing, duplicate sysID:compID:cmd %d %d %s",
                                     payload.sysId, payload.compId,
                                     qPrintable(_protocol->_hostOrDefault()->commandRawName(payload.command)));
    if (payload.command == MAV_CMD_REQUEST_MESSAGE) {
        text += QString::asprintf(", msgId %d", static_cast<int>(payload.param1));
    }
    qCDebug(MAVLinkProtocolLog).noquote() << text;
    return false;
}

void CommandHandler::moveLink(LinkInterface* from, LinkInterface* to)
{
    // Try counts and timers are left alone, so the next resend simply goes out on the new link.
    for (MAVLinkProtocol::CommandPayload& payload : _queue) {
        if (payload.link == from) {
            payload.link = to;
        }
    }
}

void CommandHandler::_sendCommand(int index)
{
    if (index < 0 || index >= _queue.count()) {
        return;
    }
    // The system's traffic may move to another link first: this payload's link moves with it.
    _protocol->_beforeCommandTo(_queue[index].sysId);
    // The call above may have shortened the queue, so the index is checked again before a
    // reference is taken.
    if (index >= _queue.count()) {
        return;
    }
    MAVLinkProtocol::CommandPayload& payload = _queue[index];

    // A command whose link is gone leaves the queue without a result signal. Its held acks go too,
    // or they could answer a later command of the same kind.
    if (!_protocol->_linkHeld(payload.link)) {
        qWarning().noquote() << "CommandHandler::_sendCommand(): Invalid link (deleted) - Command " + QString::number(payload.command) + " discarded.";
        _dropHeldAcks(payload.command);
        _queue.removeAt(index);
        return;
    }

    // Holds the number of earlier tries. With maxTries 3 and a count starting at 0, calls one to
    // three send with 0, 1 and 2, and the fourth goes on to the failure handling.
    const int tryNumber = payload.tryCount++;
    if (tryNumber < payload.maxTries) {
        payload.timer.start();
        _protocol->_sendMavCommand(payload);
        return;
    }

    // Out of tries. While the vehicle's answer may come from a sender not judged yet (its
    // replies are kept until then), the command waits for that judgement, for a while.
    if (_protocol->_repliesHeld(payload.sysId)) {
        if (!payload.heldSince.isValid()) {
            payload.heldSince.start();
        }
        if (payload.heldSince.elapsed() < _protocol->_replyHoldMsecs) {
            // Takes back the increment above. The ack timer is not restarted, so it stays expired
            // and the next check returns here, until the sender is judged or the hold time has
            // passed.
            payload.tryCount = payload.maxTries;
            return;
        }
    }

    // The vehicle never answered.
    const MAVLinkProtocol::CommandPayload failed = payload;
    // The copy is needed because removal invalidates the reference. Removing the entry before
    // anything is reported lets a receiver queue the same command again without being refused as a
    // duplicate.
    _queue.removeAt(index);
    _dropHeldAcks(failed.command);

    if (failed.showError) {
        _protocol->_hostOrDefault()->showErrorMessage(
            tr("Vehicle did not respond to command: %1").arg(_protocol->_hostOrDefault()->commandFriendlyName(failed.command)));
    }

    // No ack exists here, so a zeroed one with a failed result takes its place. The true passed in
    // each branch marks a missing response; handleCommandAck passes false there.
    if (failed.command == MAV_CMD_REQUEST_MESSAGE) {
        mavlink_command_ack_t ack;
        memset(&ack, 0, sizeof(ack));
        ack.result = MAV_RESULT_FAILED;
        _protocol->_messageRequestHandler(static_cast<int>(failed.param1), failed.sysId, failed.compId, ack, true);
    } else if (failed.command == MAV_CMD_PARAM_TRANSACTION) {
        emit _protocol->mavCommandParamResult(failed.sysId, MAV_CMD_PARAM_TRANSACTION, MAV_RESULT_FAILED, true,
                                              static_cast<int>(failed.param1), static_cast<int>(failed.param3));
    } else {
        emit _protocol->mavCommandResult(failed.sysId, failed.compId, failed.command, MAV_RESULT_FAILED, true, 0);
    }
}

void CommandHandler::_sendMavCommandResponseTimeoutCheck()
{
    // From the end, so that removing one keeps the indices of the rest valid.
    for (int i = _queue.count() - 1; i >= 0; i--) {
        // A resend may run receivers that remove further entries, which can leave i past the end.
        if (i >= _queue.count()) {
            continue;
        }
        const MAVLinkProtocol::CommandPayload& payload = _queue[i];
        // The timer is invalid until the first send. The reference must not be used after
        // _sendCommand, which can remove the entry.
        if (payload.timer.isValid() && payload.timer.elapsed() > _ackTimeoutMsecs) {
            _sendCommand(i);
        }
    }
}

void CommandHandler::handleCommandAck(const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);

    const MAV_CMD command = static_cast<MAV_CMD>(ack.command);
    const int index = findMavCommandListEntryIndex(command);

    if (index == -1) {
        qCDebug(MAVLinkProtocolLog) << "_handleCommandAck Ack for command not in queue sysID:compID:cmd" << message.sysid << message.compid
                                    << _protocol->_hostOrDefault()->commandRawName(command);
        return;
    }

    // Autotune is the exception: its in-progress ack goes on below, removes the entry and is
    // reported together with its progress value.
    if (ack.result == MAV_RESULT_IN_PROGRESS && command != MAV_CMD_DO_AUTOTUNE_ENABLE) {
        // Holds the timeout off; the command keeps waiting.
        _queue[index].timer.start();
        return;
    }

    // Taken out before any receiver runs, so that a receiver can queue the same command again.
    const MAVLinkProtocol::CommandPayload payload = _queue.takeAt(index);
    // Kept answers from elsewhere belong to this command: a later one of its kind is asked anew.
    _dropHeldAcks(command);

    if (!_protocol->_linkHeld(payload.link)) {
        qWarning().noquote() << "CommandHandler::handleCommandAck: Invalid link (deleted) - Command " + QString::number(payload.command) + " discarded.";
        return;
    }

    if (payload.showError && payload.showRefusal) {
        // An empty text means there is nothing to show.
        const QString text = _protocol->commandRefusalText(command, static_cast<MAV_RESULT>(ack.result));
        if (!text.isEmpty()) {
            _protocol->_hostOrDefault()->showAppMessage(text);
        }
    }

    if (command == MAV_CMD_REQUEST_MESSAGE) {
        _protocol->_messageRequestHandler(static_cast<int>(payload.param1), message.sysid, message.compid, ack, false);
    } else if (command == MAV_CMD_PARAM_TRANSACTION) {
        emit _protocol->mavCommandParamResult(payload.sysId, MAV_CMD_PARAM_TRANSACTION, static_cast<MAV_RESULT>(ack.result), false,
                                              static_cast<int>(payload.param1), static_cast<int>(payload.param3));
    } else {
        emit _protocol->mavCommandResult(payload.sysId, message.compid, command, static_cast<MAV_RESULT>(ack.result), false, ack.progress);
    }
}

void CommandHandler::holdCommandAck(LinkInterface* link, const mavlink_message_t& message)
{
    const MAV_CMD command = static_cast<MAV_CMD>(mavlink_msg_command_ack_get_command(&message));
    // An ack that matches no waiting command is not kept.
    if (!link || findMavCommandListEntryIndex(command) < 0) {
        return;
    }
    const quint64 source = link->receiveSource();
    // Keeps one ack per link, source and command, the newest. If a sender reports in progress and
    // then accepted, only accepted remains.
    for (int i = _heldAcks.count() - 1; i >= 0; i--) {
        const HeldAck& held = _heldAcks[i];
        if (held.link == link && held.source == source && mavlink_msg_command_ack_get_command(&held.message) == command) {
            _heldAcks.remove(i);
        }
    }
    // Bounds the list while senders stay unjudged; the oldest ack makes room.
    if (_heldAcks.count() >= kMaxHeldAcks) {
        _heldAcks.removeFirst();
    }
    _heldAcks.append(HeldAck{ link, source, message });
}

void CommandHandler::senderJudged(LinkInterface* link, quint64 source, bool isSystem)
{
    QVector<mavlink_message_t> answers;
    // Walking backwards keeps the unvisited indices valid, and prepending restores the order of
    // arrival: A, B, C are visited as C, B, A and come out as A, B, C.
    for (int i = _heldAcks.count() - 1; i >= 0; i--) {
        if (_heldAcks[i].link == link && _heldAcks[i].source == source) {
            answers.prepend(_heldAcks.takeAt(i).message);
        }
    }
    // The answers are already out of _heldAcks, which matters because handleCommandAck removes
    // entries from that list. For a sender that is not the system they are simply discarded.
    if (isSystem) {
        for (const mavlink_message_t& answer : qAsConst(answers)) {
            handleCommandAck(answer);
        }
    }
}

// Matches by command alone, whatever the link or source, since the command they could answer is
// gone.
void CommandHandler::_dropHeldAcks(MAV_CMD command)
{
    for (int i = _heldAcks.count() - 1; i >= 0; i--) {
        if (mavlink_msg_command_ack_get_command(&_heldAcks[i].message) == command) {
            _heldAcks.remove(i);
        }
    }
}

// Commands still waiting are forgotten without a result, and stopping the timer ends the resends.
void CommandHandler::clear()
{
    _heldAcks.clear();
    _queue.clear();
    _checkTimer.stop();
}

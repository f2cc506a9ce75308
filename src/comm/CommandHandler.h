#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

#include "MAVLinkProtocol.h"

// The command queue of one target system and component: sends each command at
// once, resends it when its acknowledgement is late, and reports the outcome
// through the protocol service.
class CommandHandler : public QObject
{
    Q_OBJECT

public:
    CommandHandler(const MAVLinkProtocol::CommandPayload& payload, MAVLinkProtocol* protocol);

    // Queues and sends the payload; returns false when it was refused as a
    // duplicate of a command that still waits.
    bool append(const MAVLinkProtocol::CommandPayload& payload);
    void handleCommandAck(const mavlink_message_t& message);
    // An acknowledgement of a queued command from a sender on link that does not count
    // yet (MAVLinkProtocol::setReplyHold): kept, the latest per sender, until the sender
    // is judged. Handled as if it came now when the sender is the system's
    // (isSystem), dropped otherwise.
    void holdCommandAck(LinkInterface* link, const mavlink_message_t& message);
    void senderJudged(LinkInterface* link, quint64 source, bool isSystem);
    int  findMavCommandListEntryIndex(MAV_CMD command) const;
    void setHighLatency(bool highLatency);
    // The queued commands on link from are sent on link to from their next try on.
    void moveLink(LinkInterface* from, LinkInterface* to);
    // Forgets every queued command without a result and stops resending.
    void clear();

    int  ackTimeoutMsecs() const { return _ackTimeoutMsecs; }
    int  checkIntervalMsecs() const { return _checkTimer.interval(); }
    int  count() const { return _queue.count(); }

private slots:
    void _sendCommand(int index);
    void _sendMavCommandResponseTimeoutCheck();

private:
    struct HeldAck {
        LinkInterface*      link;
        quint64             source;
        mavlink_message_t   message;
    };
    static constexpr int kMaxHeldAcks = 8;
    void _dropHeldAcks(MAV_CMD command);

    QList<MAVLinkProtocol::CommandPayload>  _queue;
    QVector<HeldAck>                        _heldAcks;
    SteadyTimer                             _checkTimer;    // restarted at each check: every interval
    int                                     _ackTimeoutMsecs;
    MAVLinkProtocol*                        _protocol;
};

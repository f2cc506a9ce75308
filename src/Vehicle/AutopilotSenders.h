#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QVarLengthArray>
#include <QVector>
#include <QtGlobal>

class LinkInterface;

// Who on each of a vehicle's links is the vehicle itself. A link that hears several peers
// at once (UDP) names the sender of what it is delivering (LinkInterface::receiveSource);
// protocol replies count only from the vehicle's own sender, and the link keeps that
// sender as a reply target (LinkInterface::keepReplyTarget).
//
// The sender that first brings the autopilot's heartbeat on a link is the vehicle's. It
// follows the vehicle when its heartbeats move to another sender (a relay or router
// between vehicle and station restarted and sends from a new port, the autopilot running
// on): a new sender becomes the vehicle's on one of the vehicle's heartbeats from it once
//   (a) nothing of the vehicle has come from the known sender for the silence bound (any
//       message counts, not only heartbeats: a copy of a heartbeat that another sender
//       got in first is dropped as a duplicate, the vehicle's telemetry is not),
//   (b) the new one keeps sending the heartbeats: this is not its first, and its last came
//       within the silence bound, and
//   (c) it has not sent them side by side with the known sender: the known sender went on
//       for less than the silence bound after the new one's first heartbeat. One heard
//       beside the vehicle's own for longer is another program using the vehicle's system
//       id; it does not take over, however long the vehicle then goes quiet. (A relay
//       started before the old one stopped overlaps it only briefly.)
// So a stranger cannot take the vehicle's place while the vehicle's messages still come
// from the known sender, nor after it has shown itself beside them.
class AutopilotSenders
{
public:
    // Senders other than the known one remembered per link; when more send, the one
    // heard longest ago is forgotten.
    static constexpr int kMaxCandidates = 8;

    enum class Heartbeat {
        First,      // the first on the link: its sender is the vehicle's from now on
        Known,      // from the vehicle's sender
        Adopted,    // from a new sender, which is now the vehicle's
        Other,      // from another sender, which is not the vehicle's
    };

    AutopilotSenders();
    ~AutopilotSenders();
    AutopilotSenders(const AutopilotSenders&) = delete;
    AutopilotSenders& operator=(const AutopilotSenders&) = delete;

    // A heartbeat of the vehicle's autopilot (component 1, the vehicle's type) from source
    // on link. silenceMsecs: the bound of (a) to (c). nowMsecs: any monotonic clock, the
    // same for all calls; the calls without it take the object's own.
    Heartbeat heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs);
    Heartbeat heartbeatAt(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs);
    // Any message of the vehicle from source on link (after heartbeat() for a heartbeat):
    // whether it is from the vehicle's own sender, as isOwn(), which is then heard.
    bool    fromVehicle(LinkInterface* link, quint64 source);
    bool    fromVehicleAt(LinkInterface* link, quint64 source, qint64 nowMsecs);

    // Whether a sender is known on the link.
    bool    knows(LinkInterface* link) const;
    // Whether source is the vehicle's own on link; true on a link with no sender known yet.
    bool    isOwn(LinkInterface* link, quint64 source) const;
    // The vehicle's sender on link; 0 when none is known (and on links with one peer).
    quint64 source(LinkInterface* link) const;
    // The vehicle has left the link: its sender is forgotten and no longer kept as a reply
    // target (when the link is still there).
    void    remove(LinkInterface* link);

private:
    struct Candidate {
        quint64 source;
        qint64  firstHeardMsecs;    // its first heartbeat
        qint64  lastHeardMsecs;     // its last heartbeat
    };
    struct Entry {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;
        quint64                 source;
        qint64                  lastHeardMsecs;     // anything of the vehicle from source
        QVarLengthArray<Candidate, kMaxCandidates> candidates;
    };

    int  _indexOf(LinkInterface* link) const;
    static void _release(const Entry& entry);

    QVector<Entry>  _entries;       // a vehicle has a few links
    QElapsedTimer   _clock;
};

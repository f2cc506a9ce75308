#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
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
// on), but only once the new sender has shown that it is the same aircraft. A new sender
// becomes pending on one of its heartbeats once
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
// The caller judges a pending sender (its autopilot and vehicle type, its first position
// against the vehicle's) and then follows it, which makes it the vehicle's, or refuses it
// as another aircraft. A refused sender stays refused while it goes on sending heartbeats;
// once quiet for the silence bound it is judged afresh. Anything of the vehicle from the
// known sender ends every pending state: the vehicle is back where it was.
//
// A follow is made only because the known sender fell silent: when the sender the vehicle
// was followed from speaks again (any message), the vehicle is its own again at once, and
// the followed sender is refused as another aircraft (takeBack). While the vehicle's
// sender is silent, a sender the vehicle had before is weighed as any new one, never
// refused for having been heard beside it. A new sender heard beside the vehicle's own
// for the silence bound is refused, and its heartbeat says so once (Beside).
// So a stranger cannot take the vehicle's place while the vehicle's messages still come
// from the known sender, nor after it has shown itself beside them, nor far from it.
class AutopilotSenders
{
public:
    // Senders other than the known one remembered per link; when more send, the one
    // heard longest ago is forgotten.
    static constexpr int kMaxCandidates = 8;

    enum class Heartbeat {
        First,      // the first on the link: its sender is the vehicle's from now on
        Known,      // from the vehicle's sender
        Pending,    // from a new sender that may be the vehicle's now: follow() or refuse()
        Other,      // from another sender, which is not the vehicle's
        Beside,     // from another sender heard beside the vehicle's for the silence bound:
                    // refused as another aircraft from now on (said once per sender)
    };

    AutopilotSenders();
    ~AutopilotSenders();
    AutopilotSenders(const AutopilotSenders&) = delete;
    AutopilotSenders& operator=(const AutopilotSenders&) = delete;

    // A heartbeat of the vehicle's autopilot (component 1) from source on link. silenceMsecs: the bound of (a) to (c). nowMsecs: any monotonic clock, the
    // same for all calls; the calls without it take the object's own.
    Heartbeat heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs);
    Heartbeat heartbeatAt(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs);
    // Any message of the vehicle from source on link (after heartbeat() for a heartbeat):
    // whether it is from the vehicle's own sender, as isOwn(), which is then heard.
    bool    fromVehicle(LinkInterface* link, quint64 source);
    bool    fromVehicleAt(LinkInterface* link, quint64 source, qint64 nowMsecs);

    // A pending sender on link becomes the vehicle's there (true), or is refused as another
    // aircraft (true when this begins its refusal). Either does nothing (false) for a sender
    // that is not pending.
    bool    follow(LinkInterface* link, quint64 source);
    bool    refuse(LinkInterface* link, quint64 source);
    // Anything from source on link (before heartbeat() and fromVehicle()): when source is
    // the sender the vehicle's present one was followed from, the vehicle is its own
    // there again, and the followed sender (*followed) is refused. True then.
    bool    takeBack(LinkInterface* link, quint64 source, quint64* followed = nullptr);
    bool    takeBackAt(LinkInterface* link, quint64 source, qint64 nowMsecs, quint64* followed = nullptr);
    // Whether source is the sender the vehicle's present one on link was followed from.
    bool    isFormerSender(LinkInterface* link, quint64 source) const;
    // Whether source is refused on link as another aircraft with the vehicle's id.
    bool    isRefused(LinkInterface* link, quint64 source) const;
    // Whether source is pending on link; whether it sends the autopilot's heartbeats there
    // without being the vehicle's sender (pending, refused or any other).
    bool    isPending(LinkInterface* link, quint64 source) const;
    bool    isOtherSender(LinkInterface* link, quint64 source) const;

    // Whether a sender may become the vehicle's before long: on a link where nothing of
    // the vehicle has come from its sender for half the silence bound, another sender
    // that is not refused, nor was heard beside it, has sent the autopilot's heartbeats
    // since, the last within the silence bound. The vehicle's replies may come from it.
    bool    awaitsJudgement(qint64 silenceMsecs) const;
    bool    awaitsJudgementAt(qint64 silenceMsecs, qint64 nowMsecs) const;

    // A sender as the operator reads it: "host:port" of a datagram's sender, else its key.
    static QString senderName(quint64 source);

    // Whether a sender is known on the link.
    bool    knows(LinkInterface* link) const;
    // Whether source is the vehicle's own on link; true on a link with no sender known yet.
    bool    isOwn(LinkInterface* link, quint64 source) const;
    // The vehicle's sender on link; 0 when none is known (and on links with one peer).
    quint64 source(LinkInterface* link) const;
    // The link's name when its first heartbeat came (also once the link is gone).
    QString linkName(LinkInterface* link) const;
    // The senders on link that what the station addresses to the vehicle goes to: its own
    // and the pending ones (each may be the vehicle), never a refused or any other one.
    // Empty on a link with no sender known (and on links with one peer).
    using Destinations = QVarLengthArray<quint64, kMaxCandidates + 1>;
    Destinations destinations(LinkInterface* link) const;
    // The vehicle has left the link: its sender is forgotten and no longer kept as a reply
    // target (when the link is still there).
    void    remove(LinkInterface* link);

private:
    struct Candidate {
        quint64 source;
        qint64  firstHeardMsecs;    // its first heartbeat
        qint64  lastHeardMsecs;     // its last heartbeat
        bool    pending;
        bool    refused;
        bool    formerOwn = false;      // it was the vehicle's sender on the link
        bool    besideTold = false;     // told as heard beside the vehicle's sender
        qint64  refusedMsecs = 0;       // when its refusal began
    };
    struct Entry {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;
        QString                 linkName;
        quint64                 source;
        qint64                  lastHeardMsecs;     // anything of the vehicle from source
        bool                    followed = false;   // source was followed from formerSource
        quint64                 formerSource = 0;
        QVarLengthArray<Candidate, kMaxCandidates> candidates;
    };

    int  _indexOf(LinkInterface* link) const;
    const Candidate* _candidate(LinkInterface* link, quint64 source) const;
    static void _release(const Entry& entry);
    static void _forgetOldest(Entry& entry);

    QVector<Entry>  _entries;       // a vehicle has a few links
    QElapsedTimer   _clock;
};

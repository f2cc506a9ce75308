#pragma once

#include <QGeoCoordinate>
#include <QPointer>
#include <QString>
#include <QVarLengthArray>
#include <QVector>
#include <QtGlobal>

#include <limits>

#include "SameIdAircraft.h"

class LinkInterface;

// What a vehicle's own senders last told of it (Vehicle::ownState()): where it was (on the
// steady clock), its home, its armed state and mode.
struct OwnSendersState {
    bool            known = false;
    QGeoCoordinate  position;
    qint64          positionMsecs = 0;
    QGeoCoordinate  home;
    bool            armed = false;
    quint8          baseMode = 0;
    quint32         customMode = 0;
    bool            silent = false;     // its own senders had been quiet for the silence bound
};

// Which senders are the vehicle, over all of its links and ports at once. A link that hears
// several peers (UDP) names the sender of what it is delivering (LinkInterface::
// receiveSource); a sender here is a link and a sender key on it (0 on a link with one
// peer). The vehicle has one identity, whatever link it is heard on. One rule decides:
//
// - Its own senders are the sender it was first heard from in this run, and only those
//   proven to carry the same aircraft since: a sender whose frames are copies of an own
//   sender's (the same bytes, whichever arrives first, on any link: a path, PathJoined),
//   and a sender that carries on an own sender's frame sequence where that one stopped (a
//   router or radio bridge restarted on a new port, Resumed). Being the first sender heard
//   on another link proves nothing: it is weighed as any other sender. The own senders
//   outlive this object (identities(), and setIdentities() on the vehicle made again after
//   a removal).
// - While any own sender has spoken within the silence bound, no other sender with the id
//   is the vehicle, on any link. Whenever one speaks, a stand-in followed meanwhile is
//   another aircraft from then on (TakenBack).
// - Any other sender of the autopilot's heartbeats is at most a stand-in, one at a time:
//   it may be followed only while every own sender has been silent for the silence bound
//   and no stand-in already followed still speaks, it keeps sending, and only while each
//   of its position reports lies within reach of the anchor: the last position an own
//   sender reported, the reach growing with its age (report(); the caller keeps the
//   anchor, and never moves it with a stand-in's reports). A report beyond ends the follow
//   (Ended). A sender called another aircraft before is weighed in the same terms, and
//   its follow says so (Change::toldOtherBefore). One of another vehicle type or
//   autopilot is never a stand-in while it goes on (refuseKind()).
// - An own sender proven since (not the first) whose position lies beyond reach is none
//   any more (PathLeft).
// - What the station addresses to the vehicle goes to its own senders on the link
//   (destinations()); a stand-in, or a sender that may become one, gets it beside them
//   there, never alone.
//
// The caller feeds every message of the vehicle's system on its links (message()), the
// autopilot's heartbeats (heartbeat()), position reports (report()) and what the duplicate
// test sees of copies, on any two links (copy()), and carries out the changes handed
// back: telling the operator, and what the change means for the vehicle's state.
class AutopilotSenders
{
public:
    // Own senders kept (the first and those proven since, over all links; the one heard
    // longest ago, never the first, makes room), other senders remembered (the one heard
    // longest ago makes room), and identities handed to the vehicle made again.
    static constexpr int kMaxOwn = 8;
    static constexpr int kMaxCandidates = 16;
    static constexpr int kMaxIdentities = kMaxOwn;
    // Copies: of a sender's last kCopyWindowFrames frames (at least kCopyMinFrames), this
    // many in a hundred copied the vehicle's own, or were copied by them, each within
    // kMaxCopyLag frames of the first (a copy on its way beside the first; two aircraft
    // that send alike frames now and then share a number at any distance).
    static constexpr int kCopyWindowFrames = 64;
    static constexpr int kCopyMinFrames = 24;
    static constexpr int kCopyPercent = 70;
    static constexpr quint32 kMaxCopyLag = 8;
    // Carried on where the vehicle's own stopped, the same autopilot: its first autopilot
    // frame after the vehicle's last one (within the silence bound) took up the vehicle's
    // sequence number, as far on as the vehicle's frames of that time would have gone, the
    // frames after it go on with it while no own sender speaks, and the time since boot one
    // of them carries goes on from the vehicle's (within kBootToleranceMsecs). One that
    // happens to number its frames alike, or runs on another clock, is not taken.
    // Frames in a row that carry the sequence on, with no frame of the vehicle's own between
    // them: a copy's first frame ahead of the vehicle's own copy of it carries nothing on.
    // A sender whose frames have been copies of the vehicle's, each after the vehicle's own
    // sender brought it, more of them with the frame that takes them on than a copy may lag
    // behind its first (a stretch of the vehicle's frames carried, not a few sent again) and
    // as large a share of its frames as a path proven by its copies brings (the vehicle's new
    // port, or its port in turn, behind a copier that got each of its frames in first),
    // carries the sequence on from its first such frame. A sender whose copies, beside
    // them, are the frames by which another is taken as carrying the sequence on (a port
    // behind a copier that gets each frame in first) carries it on as much.
    static constexpr int kResumeFrames = 2;
    static constexpr int kCarriedBehindFrames = int(kMaxCopyLag) + 1;
    // Taken as carrying on, it is told so only after this many more of its frames with no
    // copy of them from another of the vehicle's own senders between: a copy of a frame may
    // come that many frames after it (kMaxCopyLag), and one that comes shows the two carry
    // the same frames (a path, PathJoined), however they interleaved.
    static constexpr int kResumeSettleFrames = int(kMaxCopyLag);
    static constexpr int kMaxSequenceGap = 3;
    static constexpr int kMaxResumeGap = 64;
    static constexpr qint64 kBootToleranceMsecs = 500;
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 4;
    // A destination that is no peer: what is addressed to the vehicle goes out to no one
    // on a link that carries none of its own senders.
    static constexpr quint64 kNobody = std::numeric_limits<quint64>::max();

    struct Identity {
        QString linkName;
        quint64 source;
        bool operator==(const Identity& other) const { return linkName == other.linkName && source == other.source; }
        // The same sender heard on link onLink: the same network address on any of the
        // station's links; one without an address (0: a serial link), on that link only.
        bool sameSender(const QString& onLink, quint64 from) const { return sameSender(linkName, source, onLink, from); }
        static bool sameSender(const QString& heldLink, quint64 heldSource, const QString& onLink, quint64 from)
        {
            return heldSource == from && (from != 0 || heldLink == onLink);
        }
    };

    // What a sender is to the vehicle.
    enum class Role {
        Own,        // the sender it was first heard from (also anything before its first heartbeat)
        Path,       // another of its own senders, proven since (copies, its sequence carried on)
        StandIn,    // followed while its own senders are silent
        Pending,    // may be followed: its next position report within reach decides
        Other,      // another sender of the autopilot's heartbeats
        Unknown,    // has sent no heartbeat of the autopilot
    };

    enum class Heartbeat {
        First,          // the vehicle's first: its sender is its own
        FirstStandIn,   // the vehicle's first, made again from another sender than any of
                        // its own before: a stand-in
        Own,            // from one of its own senders
        StandIn,        // from the stand-in followed
        Pending,        // from a sender that may be followed now
        Other,          // from another sender
        Beside,         // from another sender heard together with the vehicle's own for the
                        // silence bound: another aircraft (said once per sender)
    };

    // A change for the caller to carry out. link and source: the sender the change is
    // about; sourceLink for TakenBack the own sender's link.
    struct Change {
        enum Kind {
            Followed,       // source is followed as a stand-in (other: the sender the vehicle was heard from)
            TakenBack,      // source, an own sender on sourceLink, speaks: the stand-in other on link is another aircraft
            Ended,          // source, the stand-in, reported a position beyond reach: not followed any more
            CalledOther,    // source, pending, reported a position beyond reach: another aircraft
            PathJoined,     // source carries copies of the vehicle's frames: one of its own senders
            PathLeft,       // source, an own sender proven since, reported a position beyond reach: not one any more
            Resumed,        // source carries on the vehicle's sequence where other stopped: one of its own senders
                            // (handed back once no copy of its frames can be on its way)
        };
        Kind            kind;
        LinkInterface*  link;
        quint64         source;
        quint64         other = 0;              // Followed: the sender before; TakenBack: the stand-in; Resumed: the one before
        bool            toldOtherBefore = false; // Followed: source was called another aircraft before
        double          distanceMeters = 0;     // Ended, CalledOther, PathLeft
        LinkInterface*  sourceLink = nullptr;   // TakenBack: the own sender's link (null: link)
        LinkInterface*  otherLink = nullptr;    // Followed: the link of other when it was a stand-in followed before
    };
    using Changes = QVarLengthArray<Change, 2>;

    AutopilotSenders() = default;
    ~AutopilotSenders();
    AutopilotSenders(const AutopilotSenders&) = delete;
    AutopilotSenders& operator=(const AutopilotSenders&) = delete;

    // The sender whose message made the vehicle: before the vehicle's first heartbeat, what
    // it sends is the vehicle's (when it is one of the vehicle's own, or none is known yet),
    // and nothing that another sends.
    void setMaker(LinkInterface* link, quint64 source);
    // The vehicle's own senders, by their link's name, the first first; set before the first
    // heartbeat, those of an earlier vehicle with its id.
    QVector<Identity> identities() const;
    void setIdentities(const QVector<Identity>& identities);
    // A sender's copies of the vehicle's frames, by its link's name: on a link the vehicle
    // left that stays, and of senders not proven yet when the vehicle is removed.
    struct CopyTally {
        QString linkName;
        quint64 source = 0;
        quint16 frames = 0;
        quint16 matched = 0;
    };
    // What the senders not proven yet brought of copies of the vehicle's frames: handed to
    // the vehicle made again after a removal with its own senders (set before its first
    // heartbeat), so that a sender carrying the vehicle's frames is not judged afresh.
    QVector<CopyTally> copyTallies() const;
    void setCopyTallies(const QVector<CopyTally>& tallies);
    // The vehicle closes its links as it is removed: what its senders not proven yet brought
    // on each of them is kept for copyTallies(), though the links go first.
    void keepCopyTallies();
    // The autopilot's time since boot as its own senders last told it, and when, and how fast
    // its frames' sequence ran: handed to the vehicle made again after a removal, so that a new
    // port carrying its sequence on is checked against the same clock before any of its own
    // frames with the time is heard again, and against the same pace before two of its own
    // frames are heard in a row.
    struct BootClock {
        qint64 bootMsecs = -1;   // none told
        qint64 atMsecs = 0;
        double msecsPerSequence = 0;    // how fast its frames' sequence ran (0: not known)
    };
    BootClock bootClock() const { return BootClock{ _ownBootMsecs, _ownBootAtMsecs, _msecsPerSequence }; }
    void setBootClock(const BootClock& clock);
    // The network addresses whose last position report lay beyond reach: handed to the vehicle
    // made again after a removal (set before its first heartbeat), so that what is meant for
    // it goes to none of them before it reports from within reach.
    QVector<quint64> farSenders() const;
    void setFarSenders(const QVector<quint64>& senders);
    // Made again from a frame of one of its own senders (its kind known from before): the
    // vehicle's run starts with that frame, as it would with the sender's heartbeat. False
    // when it has started already or source on link is none of its own.
    bool startWithOwn(LinkInterface* link, quint64 source, qint64 nowMsecs);

    // Any message of the vehicle's system from source on link, at nowMsecs (any monotonic
    // clock, the same for all calls). sequence: the frame's sequence number when it is the
    // autopilot's (only its frames count as evidence), else -1; bootMsecs: the autopilot's
    // time since boot the frame carries, else -1. Before heartbeat() for a heartbeat.
    Role message(LinkInterface* link, quint64 source, int sequence, qint64 bootMsecs, qint64 nowMsecs, Changes* changes);
    Role message(LinkInterface* link, quint64 source, int sequence, qint64 nowMsecs, Changes* changes)
    {
        return message(link, source, sequence, -1, nowMsecs, changes);
    }
    // A heartbeat of the vehicle's autopilot from source on link. silenceMsecs: the
    // silence bound (also for message() from then on). Made again from another sender than
    // any of its own (FirstStandIn) whose last position report before this heartbeat lay
    // beyond reach: its follow ends at once, as at a jump (Ended in changes).
    Heartbeat heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs, Changes* changes = nullptr);
    // The pending sender source is of another vehicle type or autopilot: never a stand-in
    // while it goes on sending heartbeats (judged afresh once quiet for the silence
    // bound). True when this begins its refusal.
    bool refuseKind(LinkInterface* link, quint64 source);
    // A position report from source on link, reach as SameIdAircraft::reach() judges it
    // against the anchor (distanceMeters the distance for Far). Whether the report is the
    // vehicle's.
    bool report(LinkInterface* link, quint64 source, SameIdAircraft::Reach reach, double distanceMeters, qint64 nowMsecs,
                Changes* changes);
    // The duplicate test: a frame of the autopilot from copySource on link was dropped as a
    // copy of one that came first from firstSource on firstLink, lag frames before. sequence
    // and bootMsecs: the frame's sequence number and the time since boot it carries (-1:
    // unknown, none).
    void copy(LinkInterface* link, quint64 copySource, LinkInterface* firstLink, quint64 firstSource, quint32 lag, qint64 nowMsecs,
              Changes* changes, int sequence = -1, qint64 bootMsecs = -1);

    Role    role(LinkInterface* link, quint64 source) const;
    // Whether one of the vehicle's own senders brought the frame of this sequence number
    // lately, though another sender got it in first: a copy of it is a copy of the vehicle's
    // frame. Lately: within as many frames handed in since as a copy may lag behind its
    // first (a copy on another link may come after the next frame of the one ahead).
    bool    ownBrought(int sequence) const
    {
        for (const OwnBroughtFrame& brought : _ownBrought) {
            if (sequence >= 0 && brought.sequence == sequence && _order - brought.order <= kMaxCopyLag) {
                return true;
            }
        }
        return false;
    }
    // Whether source on link is one of the vehicle's own senders (true before its first heartbeat).
    bool    isOwn(LinkInterface* link, quint64 source) const;
    // isKnownOwn, and also one of its own senders known by the name of a link not heard
    // since the vehicle was made again (that link is joined when it speaks there).
    bool    isOwnOnLinkNamed(LinkInterface* link, quint64 source) const;
    // One of the vehicle's own senders (a network address) heard on another of the
    // station's links, now sending on link: the same sender, the vehicle's there too.
    bool    isOwnFromAnotherLink(LinkInterface* link, quint64 source) const;
    // The stand-in, or a sender weighed for the vehicle, with this network address on another
    // of the station's links than link.
    bool    knowsElsewhere(LinkInterface* link, quint64 source) const;
    // A position report of a sender heard only on a link the vehicle does not hold (a
    // network address known nowhere else yet): where it reported from last is kept for that
    // address, so that heard later on one of the vehicle's links it is weighed from there.
    void    reportedOnUnheldLink(LinkInterface* link, quint64 source, SameIdAircraft::Reach reach);
    // Whether source on link has been heard as one of the vehicle's own senders (false
    // before any is known: nothing is then proven of a link the vehicle never joined).
    bool    isKnownOwn(LinkInterface* link, quint64 source) const;
    // Whether source on the link named linkName is one of the vehicle's own senders, also
    // on a link the vehicle has not been heard on since it was made again.
    bool    isOwnByName(const QString& linkName, quint64 source) const;
    // Whether what comes from source now is the vehicle's: its own senders, the stand-in.
    bool    isVehicle(LinkInterface* link, quint64 source) const;
    bool    isPending(LinkInterface* link, quint64 source) const;
    // Whether source on link made the vehicle again, none of its own senders, and its first
    // heartbeat has not come yet: its position reports are weighed (report()) until then.
    bool    isMakerAwaited(LinkInterface* link, quint64 source) const;
    // Whether the vehicle was made again from a sender that is none of its own, and neither
    // that sender's heartbeat nor a frame of one of its own has come since.
    bool    awaitsMaker() const;
    bool    isPath(LinkInterface* link, quint64 source) const;
    // Whether source sends the autopilot's heartbeats on link without being the vehicle's
    // sender now (pending or any other).
    bool    isOtherSender(LinkInterface* link, quint64 source) const;
    // Whether source has been called another aircraft on link and not followed since.
    bool    isCalledOther(LinkInterface* link, quint64 source) const;

    // Whether the vehicle's own senders have all been silent for silenceMsecs.
    bool    vehicleSilent(qint64 silenceMsecs, qint64 nowMsecs) const { return nowMsecs - _vehicleHeardMsecs >= silenceMsecs; }
    // Whether link carries one of the vehicle's own senders (heard on it, or known by the
    // link's name and not heard since the vehicle was made again).
    bool    carriesOwn(LinkInterface* link) const;
    // Whether a sender on link, none of the vehicle's own yet, speaks now (within the
    // silence bound) and has lately sent copies of the vehicle's frames, nearly all its
    // frames being copies: it may be proven a path before long.
    bool    carriesCopies(LinkInterface* link, qint64 nowMsecs) const;
    // When an own sender on link last spoke (kNever: none).
    qint64  ownHeardOn(LinkInterface* link) const;
    // Whether a sender may become the vehicle's stand-in before long: the vehicle has been
    // silent for half the silence bound, no stand-in speaks, and another sender, not of
    // another kind, has sent the autopilot's heartbeats since, the last within the bound.
    // The vehicle's replies may come from it.
    bool    awaitsJudgement(qint64 silenceMsecs, qint64 nowMsecs) const;

    // A sender as the operator reads it: "host:port" of a datagram's sender, else its key.
    static QString senderName(quint64 source);

    bool    knows(LinkInterface* link) const;
    // The sender the vehicle is heard from on link now: the stand-in while one is followed
    // there, else the own sender there (the first, or one that carried on its sequence)
    // heard last, else a path there; 0 when none is known (and on links with one peer).
    quint64 source(LinkInterface* link) const;
    // The vehicle's own sender on link as source() names it, else the first.
    quint64 ownSource(LinkInterface* link) const;
    quint64 standIn(LinkInterface* link) const;
    LinkInterface* standInLink() const { return _standIn.link; }
    // The link's name when a sender was first heard on it (also once the link is gone).
    QString linkName(LinkInterface* link) const;
    // The senders on link that what the station addresses to the vehicle goes to: its own
    // senders there, and beside them (never alone) the stand-in and the senders that may
    // stand in now there, whose last report (there, or from the same network address on
    // another link) was not beyond reach; never another aircraft.
    // kNobody alone on a link that carries none of its own senders; empty on a link never
    // heard (and links with one peer send everything to it).
    using Destinations = QVarLengthArray<quint64, kMaxOwn + kMaxCandidates + 1>;
    Destinations destinations(LinkInterface* link) const;
    // The vehicle's own senders on link alone (kNobody when it has none there): what is
    // meant for the vehicle goes to them once it has left the link, and none else.
    Destinations ownDestinations(LinkInterface* link) const;
    // Whether the destinations on link changed since the last call (true for a new link).
    bool    takeDestinationsChanged(LinkInterface* link);
    // The vehicle has left the link: its senders there are forgotten (its own stay its own,
    // by their link's name) and no longer kept as reply targets (when the link is still there).
    // linkStays: the link is still there (refused, or only inactive): the copies of the
    // vehicle's frames its senders brought still count once the vehicle joins it again.
    void    remove(LinkInterface* link, bool linkStays = false);

private:
    enum class OwnKind : quint8 { First, Copies, Resumed };
    // One of the vehicle's own senders' last autopilot frames: its sequence number, and the
    // frames handed in when it came (_order).
    struct OwnBroughtFrame {
        int     sequence = -1;
        quint64 order = 0;
    };
    struct Own {
        LinkInterface*          link = nullptr;     // null: known by its link's name only, not heard since
        QString                 linkName;
        quint64                 source = 0;
        OwnKind                 kind = OwnKind::First;
        qint64                  lastMsecs = kNever;
        quint64                 lastOrder = 0;      // the frames handed in when it last spoke (_order)
        // Resumed: its frames still to come before that stands (0: it stands), and the own
        // sender it carried on from.
        quint8                  settling = 0;
        quint64                 resumedFrom = 0;
        // Taken as carrying on by frames that another of the vehicle's own senders, taken as
        // carrying on by them too, got in first: a path of that one, whose copies of them say
        // nothing of whether that one carries on.
        bool                    behindResumed = false;
    };
    struct Candidate {
        LinkInterface*  link = nullptr;
        quint64         source = 0;
        qint64  firstHeartbeatMsecs = kNever;   // kNever: none yet (known from copies or its sequence only)
        qint64  lastHeartbeatMsecs = kNever;
        qint64  stretchMsecs = kNever;          // when its heartbeats began again after a pause
        qint64  lastMessageMsecs = kNever;
        quint64 lastFrameOrder = 0;
        quint64 lastSequenceOrder = 0;      // its last frame of the autopilot's sequence
        bool    pending = false;
        bool    calledOther = false;        // told as another aircraft, not followed since
        bool    everCalledOther = false;
        bool    besideTold = false;
        bool    otherKind = false;          // another vehicle type or autopilot
        bool    farLast = false;            // its last position report lay beyond reach
        // Evidence that it carries the vehicle: frames in the current window and copies
        // among them, all frames and copies (saturating), a run on the vehicle's sequence.
        quint16 frames = 0;
        quint16 matched = 0;
        quint16 matchedBehind = 0;  // of matched, its copies of frames an own sender brought first
        quint16 totalFrames = 0;
        quint16 totalMatched = 0;
        qint16  lastSequence = -1;
        qint16  copiedSequence = -1;    // its last frame counted as copied by the vehicle's own senders
        quint8  run = 0;
        bool    bootMatched = false;    // in the run, a frame's time since boot went on from the vehicle's
        bool    numbersBeside = false;  // its frames number a sequence of their own beside the vehicle's
    };
    struct LinkRecord {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;      // a link deleted took its reply targets with it
        QString                 name;
        quint64                 version;    // of the destinations last taken
    };

    bool _onLink(const Own& own, LinkInterface* link) const;
    int  _ownIndex(LinkInterface* link, quint64 source);
    int  _ownIndexConst(LinkInterface* link, quint64 source) const;
    int  _candidateIndex(LinkInterface* link, quint64 source) const;
    int  _lastSequenceOf(LinkInterface* link, quint64 source) const;   // a candidate's or the stand-in's last frame number
    bool _isStandIn(LinkInterface* link, quint64 source) const { return _standIn.link && _standIn.link == link && _standIn.source == source; }
    bool _started() const { return _startedRun; }
    // Whether source on link is one of the vehicle's own senders, speaking while the vehicle
    // made again from another sender awaits that one's first heartbeat.
    bool _ownBeforeMaker(LinkInterface* link, quint64 source) const;
    // Before the first heartbeat: whether what source on link sends is the vehicle's.
    bool _fromMaker(LinkInterface* link, quint64 source) const;
    // Keeps tally in tallies, in place of one of the same sender there, the oldest dropped
    // past the bound.
    template <typename Tallies>
    static void _keepTally(Tallies& tallies, const CopyTally& tally)
    {
        for (int i = int(tallies.size()) - 1; i >= 0; i--) {
            if (tallies[i].linkName == tally.linkName && tallies[i].source == tally.source) {
                tallies.remove(i);
            }
        }
        if (tallies.size() >= kMaxCandidates) {
            tallies.remove(0);
        }
        tallies.append(tally);
    }
    static Role _roleOf(const Candidate& candidate);
    Role _ownRole(int index) const { return _own[index].kind == OwnKind::First ? Role::Own : Role::Path; }
    void _note(LinkInterface* link);
    void _changed() { _version++; }
    int  _candidateFor(LinkInterface* link, quint64 source, qint64 nowMsecs);
    void _forgetOldest();
    int  _addOwn(LinkInterface* link, quint64 source, OwnKind kind, qint64 nowMsecs);
    void _vehicleHeard(int ownIndex, qint64 nowMsecs, Changes* changes);
    void _ownFrame(int sequence, qint64 bootMsecs, qint64 nowMsecs);
    void _candidateFrame(Candidate& candidate, int sequence, qint64 bootMsecs, qint64 nowMsecs);
    // source on link is one of the vehicle's own senders heard on another link: its index
    // there now (-1: it is none).
    int  _ownFromAnotherLink(LinkInterface* link, quint64 source, qint64 nowMsecs);
    // The index of that own sender as known on the other link (-1: none).
    int  _ownOnAnotherLink(LinkInterface* link, quint64 source) const;
    bool _resumes(int sequence, qint64 nowMsecs) const;
    bool _clockGoesOn(qint64 bootMsecs, qint64 nowMsecs) const;
    static bool _continues(int sequence, int previous);
    // Whether candidate's frames carry the vehicle's sequence on (see kResumeFrames);
    // carriedBehind: its frames before were the vehicle's, carried behind its own senders.
    static bool _carriesSequenceOn(const Candidate& candidate, bool carriedBehind);
    // broughtFirst: the candidate's last frame came first, no copy of another sender's.
    bool _promoteIfOwn(int index, qint64 nowMsecs, Changes* changes, bool broughtFirst = false);
    // A frame of own sender index, taken as carrying on and not yet standing: Resumed once it stands.
    void _settleResumed(int index, Changes* changes);
    // Own sender index, taken as carrying on, sent the same frame as another own sender
    // other: a path of it (PathJoined) while that has not stood yet.
    void _resumedIsCopy(int index, int other, Changes* changes);
    void _endStandIn(bool calledOther);
    // The stand-in reported from distanceMeters, beyond reach: its follow ends (Ended), as at a jump.
    void _endFarStandIn(double distanceMeters, Changes* changes);
    void _clearPending();
    bool _standInSpeaking(qint64 silenceMsecs, qint64 nowMsecs) const;
    int  _lastHeardOwn() const;
    // The own sender on link that names the vehicle there (see source()); -1: none.
    int  _namingOwn(LinkInterface* link) const;
    void _keep(LinkInterface* link, quint64 source);
    void _release(LinkInterface* link, quint64 source);
    // A new candidate whose network address is heard on another link is that sender: its
    // last report there beyond reach (heard there now, or before the vehicle left that link)
    // is its last until it reports here, and numbers that ran beside the vehicle's there,
    // while it goes on, run beside them here.
    void _knownElsewhere(Candidate& candidate, qint64 nowMsecs);
    // source on link reported a position, beyond reach (far) or within: that is its last
    // report wherever the same network address is heard (see _knownElsewhere()).
    void _reportedFrom(LinkInterface* link, quint64 source, bool far);
    void _claimCopy(LinkInterface* firstLink, quint64 firstSource, int sequence, qint64 nowMsecs, Changes* changes);

    QVarLengthArray<Own, kMaxOwn>               _own;
    QVarLengthArray<Candidate, kMaxCandidates>  _candidates;
    QVarLengthArray<CopyTally, kMaxCandidates>  _copyTallies;   // see remove()
    QVarLengthArray<quint64, kMaxCandidates>    _farSenders;    // see remove(), _knownElsewhere() and _reportedFrom()
    Candidate                                   _standIn;       // link null: none followed
    QVarLengthArray<LinkRecord, 8>              _links;         // links a sender was heard on
    quint64                                     _version = 1;
    bool                                        _startedRun = false;
    LinkInterface*                              _makerLink = nullptr;       // see setMaker()
    quint64                                     _makerSource = 0;
    // The maker that is none of its own: its last report before its first heartbeat lay
    // beyond reach (how far), to be weighed at that heartbeat.
    bool                                        _makerFar = false;
    double                                      _makerFarMeters = 0;
    qint64                                      _silenceMsecs = 3500;
    qint64                                      _vehicleHeardMsecs = kNever;    // its own senders, any link
    // The vehicle's last autopilot frame from an own sender, and how fast its sequence runs.
    int                                         _ownSequence = -1;
    qint64                                      _ownFrameMsecs = kNever;
    quint64                                     _ownFrameOrder = 0;
    OwnBroughtFrame                             _ownBrought[kMaxCopyLag];  // see ownBrought(), in turn
    int                                         _ownBroughtNext = 0;
    double                                      _msecsPerSequence = 0;
    qint64                                      _ownBootMsecs = -1;     // the last time since boot of an own frame
    qint64                                      _ownBootAtMsecs = kNever;
    quint64                                     _order = 0;     // of frames handed in
    // The copies of the last frame whose first sender is not the vehicle's own, one no own
    // sender had brought yet: an own sender's copy of that same frame coming after them shows
    // it was the vehicle's frame, and so each of these copiers' too (as many as are weighed).
    struct UnclaimedCopier {
        LinkInterface*  link = nullptr;
        quint64         source = 0;
        bool operator==(const UnclaimedCopier& other) const { return link == other.link && source == other.source; }
    };
    static constexpr int kMaxUnclaimed = kMaxCandidates;
    QVarLengthArray<UnclaimedCopier, kMaxUnclaimed> _unclaimed;
    LinkInterface*                              _unclaimedFirstLink = nullptr;
    quint64                                     _unclaimedFirstSource = 0;
    int                                         _unclaimedSequence = -1;
    quint64                                     _unclaimedOrder = 0;
};

#pragma once

#include <QPointer>
#include <QString>
#include <QVarLengthArray>
#include <QVector>
#include <QtGlobal>

#include <limits>

#include "SameIdAircraft.h"

class LinkInterface;

// Which sender on each of a vehicle's links is the vehicle. A link that hears several
// peers at once (UDP) names the sender of what it is delivering (LinkInterface::
// receiveSource); everything here is keyed by link and sender. One rule decides:
//
// - The sender the vehicle was first heard from on a link is its own there, for as long
//   as the program runs: the identities outlive this object (identities(), and
//   setIdentities() on the vehicle made again after a removal). Whenever its own sender
//   speaks, the vehicle is its own at once; a stand-in followed meanwhile is another
//   aircraft from then on (TakenBack).
// - Any other sender of the autopilot's heartbeats is at most a stand-in: it may be
//   followed only while the vehicle's own senders are all silent (for the silence bound)
//   and no stand-in already followed still speaks, it keeps sending, and only while each
//   of its position reports lies within the same-aircraft reach of the vehicle's last
//   believed position (report()). A report beyond it ends the follow (Ended). A sender
//   called another aircraft before is weighed in the same terms, and its follow says so
//   (Change::toldOtherBefore). One of another vehicle type or autopilot is never a
//   stand-in while it goes on (refuseKind()).
// - A sender whose frames are copies of the vehicle's own (the same bytes, whichever
//   arrives first), or which carries one sequence of frames with the vehicle's own sender
//   in turn (each takes up the other's sequence numbers while the other is silent), is
//   another path to the vehicle (PathJoined): what it sends is the vehicle's, and what is
//   addressed to the vehicle goes to it too. A stranger has its own sequence and its own
//   frames. A path whose position lies beyond reach is not one (PathLeft).
//
// The caller feeds every message of the vehicle's system on its links (message()), the
// autopilot's heartbeats (heartbeat()), position reports (report()) and what the duplicate
// test sees of copies (copy()), and carries out the changes
// handed back: telling the operator, and what the change means for the vehicle's state.
class AutopilotSenders
{
public:
    // Other senders remembered per link (the one heard longest ago makes room), paths
    // per link, and links whose first sender is remembered.
    static constexpr int kMaxCandidates = 8;
    static constexpr int kMaxPaths = 4;
    static constexpr int kMaxIdentities = 8;
    // Copies: of a sender's last kCopyWindowFrames frames (at least kCopyMinFrames), this
    // many in a hundred copied the vehicle's own, or were copied by them, each within
    // kMaxCopyLag frames of the first (a copy on its way beside the first; two aircraft
    // that send alike frames now and then share a number at any distance).
    static constexpr int kCopyWindowFrames = 64;
    static constexpr int kCopyMinFrames = 24;
    static constexpr int kCopyPercent = 70;
    static constexpr quint32 kMaxCopyLag = 8;
    // One sequence in turn: kPathRoundTrips times on end, the other sender took up the
    // sequence of the vehicle's own (its next number, at most kMaxSequenceGap on), went on
    // with it for kRunFrames frames while the vehicle's own was silent, and the vehicle's
    // own then took up the other's in the same way.
    static constexpr int kRunFrames = 5;
    static constexpr int kPathRoundTrips = 2;
    static constexpr int kMaxSequenceGap = 3;
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 4;

    struct Identity {
        QString linkName;
        quint64 source;
        bool operator==(const Identity& other) const { return linkName == other.linkName && source == other.source; }
    };

    // What a sender is to the vehicle on a link.
    enum class Role {
        Own,        // its own sender (also on a link that has named no sender yet)
        Path,       // another path to it
        StandIn,    // followed while its own senders are silent
        Pending,    // may be followed: its next position report within reach decides
        Other,      // another sender of the autopilot's heartbeats
        Unknown,    // has sent no heartbeat of the autopilot there
    };

    enum class Heartbeat {
        First,          // the first on the link: its sender is the vehicle's own there
        FirstStandIn,   // the first on the link, from another sender than the vehicle's
                        // own there before (the vehicle made again): a stand-in
        Own,            // from its own sender or a path
        StandIn,        // from the stand-in followed
        Pending,        // from a sender that may be followed now
        Other,          // from another sender
        Beside,         // from another sender heard beside the vehicle for the silence
                        // bound: another aircraft (said once per sender)
    };

    // A change for the caller to carry out.
    struct Change {
        enum Kind {
            Followed,       // source is followed as a stand-in (before: the sender the vehicle was heard from)
            TakenBack,      // source, the vehicle's own on link, speaks: the stand-in other is another aircraft
            Ended,          // source, the stand-in, reported a position beyond reach: not followed any more
            CalledOther,    // source, pending, reported a position beyond reach: another aircraft
            PathJoined,     // source is another path to the vehicle
            PathLeft,       // source, a path, reported a position beyond reach: not a path any more
        };
        Kind            kind;
        LinkInterface*  link;
        quint64         source;
        quint64         other = 0;              // Followed: the sender before; TakenBack: the stand-in
        bool            toldOtherBefore = false; // Followed: source was called another aircraft before
        double          distanceMeters = 0;     // Ended, CalledOther, PathLeft
    };
    using Changes = QVarLengthArray<Change, 2>;

    AutopilotSenders() = default;
    ~AutopilotSenders();
    AutopilotSenders(const AutopilotSenders&) = delete;
    AutopilotSenders& operator=(const AutopilotSenders&) = delete;

    // The first sender of each link the vehicle was heard on, by the link's name; set
    // before the first heartbeat on a link, those of an earlier vehicle with its id.
    QVector<Identity> identities() const { return _identities; }
    void setIdentities(const QVector<Identity>& identities);

    // Any message of the vehicle's system from source on link, at nowMsecs (any monotonic
    // clock, the same for all calls). sequence: the frame's sequence number when it is the
    // autopilot's (only its frames count as evidence of paths), else -1. Before
    // heartbeat() for a heartbeat.
    Role message(LinkInterface* link, quint64 source, int sequence, qint64 nowMsecs, Changes* changes);
    // A heartbeat of the vehicle's autopilot from source on link. silenceMsecs: the
    // silence bound.
    Heartbeat heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs);
    // The pending sender source is of another vehicle type or autopilot: never a stand-in
    // while it goes on sending heartbeats (judged afresh once quiet for the silence
    // bound). True when this begins its refusal.
    bool refuseKind(LinkInterface* link, quint64 source);
    // A position report from source on link, reach as SameIdAircraft::reach() judges it
    // against the vehicle's last believed position (distanceMeters the distance for Far).
    // Whether the report is the vehicle's.
    bool report(LinkInterface* link, quint64 source, SameIdAircraft::Reach reach, double distanceMeters, qint64 nowMsecs,
                Changes* changes);
    // The duplicate test: a frame of the autopilot from copySource on link was dropped as a
    // copy of one that came first from firstSource there, lag frames before.
    void copy(LinkInterface* link, quint64 copySource, quint64 firstSource, quint32 lag, qint64 nowMsecs, Changes* changes);

    Role    role(LinkInterface* link, quint64 source) const;
    // Whether the vehicle's own sender (or a path) is source; true on a link with no sender known.
    bool    isOwn(LinkInterface* link, quint64 source) const;
    // Whether what comes from source now is the vehicle's: its own, a path, the stand-in.
    bool    isVehicle(LinkInterface* link, quint64 source) const;
    bool    isPending(LinkInterface* link, quint64 source) const;
    bool    isPath(LinkInterface* link, quint64 source) const;
    // Whether source sends the autopilot's heartbeats on link without being the vehicle's
    // sender now (pending or any other).
    bool    isOtherSender(LinkInterface* link, quint64 source) const;
    // Whether source has been called another aircraft on link and not followed since.
    bool    isCalledOther(LinkInterface* link, quint64 source) const;

    // Whether the vehicle's own senders and paths have all been silent for silenceMsecs.
    bool    vehicleSilent(qint64 silenceMsecs, qint64 nowMsecs) const { return nowMsecs - _vehicleHeardMsecs >= silenceMsecs; }
    // Whether a sender may become the vehicle's stand-in before long: the vehicle has been
    // silent for half the silence bound, no stand-in speaks, and another sender, not of
    // another kind, has sent the autopilot's heartbeats since, the last within the bound.
    // The vehicle's replies may come from it.
    bool    awaitsJudgement(qint64 silenceMsecs, qint64 nowMsecs) const;

    // A sender as the operator reads it: "host:port" of a datagram's sender, else its key.
    static QString senderName(quint64 source);

    bool    knows(LinkInterface* link) const;
    // The sender the vehicle is heard from on link now: the stand-in while one is followed,
    // else its own; 0 when none is known (and on links with one peer).
    quint64 source(LinkInterface* link) const;
    quint64 ownSource(LinkInterface* link) const;
    quint64 standIn(LinkInterface* link) const;
    // The link's name when its first heartbeat came (also once the link is gone).
    QString linkName(LinkInterface* link) const;
    // The senders on link that what the station addresses to the vehicle goes to: its own,
    // its paths, the stand-in and the pending senders (each may be the vehicle) whose last
    // report was not beyond reach, never another aircraft. Empty on a link with no sender
    // known (and on links with one peer).
    using Destinations = QVarLengthArray<quint64, kMaxCandidates + kMaxPaths + 2>;
    Destinations destinations(LinkInterface* link) const;
    // Whether the destinations on link changed since the last call (true for a new link).
    bool    takeDestinationsChanged(LinkInterface* link);
    // The vehicle has left the link: its senders there are forgotten (its identity is not)
    // and no longer kept as reply targets (when the link is still there).
    void    remove(LinkInterface* link);

private:
    struct Candidate {
        quint64 source = 0;
        qint64  firstHeartbeatMsecs = kNever;   // kNever: none yet (known from copies only)
        qint64  lastHeartbeatMsecs = kNever;
        qint64  lastMessageMsecs = kNever;
        bool    pending = false;
        bool    calledOther = false;        // told as another aircraft, not followed since
        bool    everCalledOther = false;
        bool    besideTold = false;
        bool    otherKind = false;          // another vehicle type or autopilot
        bool    farLast = false;            // its last position report lay beyond reach
        // Evidence of a path: frames in the current window and copies among them, all
        // frames and copies (saturating), runs in turn.
        quint16 frames = 0;
        quint16 matched = 0;
        quint16 totalFrames = 0;
        quint16 totalMatched = 0;
        qint16  lastSequence = -1;
        quint8  run = 0;        // frames in turn since it took up the vehicle's sequence
        quint8  roundTrips = 0; // on end
    };
    struct Path {
        quint64 source;
        qint64  lastMsecs;
    };
    struct Entry {
        LinkInterface*          link = nullptr;
        QPointer<LinkInterface> alive;
        QString                 linkName;
        quint64                 own = 0;
        qint64                  ownLastMsecs = kNever;
        qint16                  ownSequence = -1;   // the last of its own or its paths
        QVarLengthArray<Path, kMaxPaths> paths;
        quint64                 standIn = 0;
        qint64                  standInLastMsecs = kNever;
        Candidate               standInRecord;
        QVarLengthArray<Candidate, kMaxCandidates> candidates;
        bool                    destinationsChanged = true;
    };

    int  _indexOf(LinkInterface* link) const;
    static int _pathIndex(const Entry& entry, quint64 source);
    static int _candidateIndex(const Entry& entry, quint64 source);
    static bool _ownOrPath(const Entry& entry, quint64 source);
    static Role _roleOf(const Candidate& candidate);
    int  _candidateFor(Entry& entry, quint64 source, qint64 nowMsecs);
    static void _forgetOldest(Entry& entry);
    void _vehicleHeard(Entry& entry, quint64 source, qint64 nowMsecs, Changes* changes);
    void _ownFrame(Entry& entry, int sequence, qint64 nowMsecs, Changes* changes);
    static void _candidateFrame(const Entry& entry, Candidate& candidate, int sequence);
    static bool _continues(int sequence, int previous);
    bool _promoteIfPath(Entry& entry, int index, qint64 nowMsecs, Changes* changes);
    void _endStandIn(Entry& entry, bool calledOther);
    void _clearPending();
    bool _standInSpeaking(qint64 silenceMsecs, qint64 nowMsecs) const;
    static void _release(const Entry& entry);

    QVector<Entry>      _entries;       // a vehicle has a few links
    QVector<Identity>   _identities;
    qint64              _vehicleHeardMsecs = kNever;   // its own senders or paths, any link
};

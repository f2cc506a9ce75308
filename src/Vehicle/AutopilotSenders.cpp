#include "AutopilotSenders.h"

#include "LinkInterface.h"
#include "UDPLink.h"

AutopilotSenders::~AutopilotSenders()
{
    for (const Entry& entry : qAsConst(_entries)) {
        _release(entry);
    }
}

void AutopilotSenders::setIdentities(const QVector<Identity>& identities)
{
    _identities = identities;
    while (_identities.count() > kMaxIdentities) {
        _identities.removeFirst();
    }
}

// ---- what comes in ----

AutopilotSenders::Role AutopilotSenders::message(LinkInterface* link, quint64 source, int sequence, qint64 nowMsecs, Changes* changes)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return Role::Own;
    }
    Entry& entry = _entries[index];
    if (_ownOrPath(entry, source)) {
        _vehicleHeard(entry, source, nowMsecs, changes);
        if (sequence >= 0) {
            _ownFrame(entry, sequence, nowMsecs, changes);
        }
        return source == entry.own ? Role::Own : Role::Path;
    }
    if (entry.standIn != 0 && source == entry.standIn) {
        if (sequence >= 0) {
            _candidateFrame(entry, entry.standInRecord, sequence);
        }
        entry.standInLastMsecs = nowMsecs;
        entry.standInRecord.lastMessageMsecs = nowMsecs;
        // The stand-in speaks: no other sender may stand in now.
        _clearPending();
        return Role::StandIn;
    }
    int candidate = _candidateIndex(entry, source);
    if (candidate < 0) {
        if (sequence < 0 || !_continues(sequence, entry.ownSequence) || entry.ownLastMsecs == kNever) {
            return Role::Unknown;
        }
        // A new sender that takes up the vehicle's sequence: it may carry it in turn.
        candidate = _candidateFor(entry, source, entry.ownLastMsecs);
    }
    if (sequence >= 0) {
        _candidateFrame(entry, entry.candidates[candidate], sequence);
    }
    entry.candidates[candidate].lastMessageMsecs = nowMsecs;
    if (sequence >= 0 && _promoteIfPath(entry, candidate, nowMsecs, changes)) {
        // A path now: the vehicle speaks.
        _vehicleHeard(entry, source, nowMsecs, changes);
        return Role::Path;
    }
    return _roleOf(entry.candidates[candidate]);
}

AutopilotSenders::Heartbeat AutopilotSenders::heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs)
{
    const int index = _indexOf(link);
    if (index < 0) {
        Entry entry;
        entry.link = link;
        entry.alive = link;
        entry.linkName = link ? link->getName() : QString();
        bool known = false;
        entry.own = source;
        for (const Identity& identity : qAsConst(_identities)) {
            if (identity.linkName == entry.linkName) {
                entry.own = identity.source;
                known = true;
                break;
            }
        }
        if (!known) {
            if (_identities.count() >= kMaxIdentities) {
                _identities.removeFirst();
            }
            _identities.append(Identity{ entry.linkName, source });
        }
        if (link) {
            link->keepReplyTarget(entry.own);
        }
        Heartbeat heard = Heartbeat::First;
        if (entry.own == source) {
            entry.ownLastMsecs = nowMsecs;
            _vehicleHeardMsecs = nowMsecs;
        } else {
            // Made again from another sender than its own: that one holds only until the
            // vehicle's own speaks.
            entry.standIn = source;
            entry.standInLastMsecs = nowMsecs;
            entry.standInRecord.source = source;
            entry.standInRecord.firstHeartbeatMsecs = nowMsecs;
            entry.standInRecord.lastHeartbeatMsecs = nowMsecs;
            entry.standInRecord.lastMessageMsecs = nowMsecs;
            if (link) {
                link->keepReplyTarget(source);
            }
            heard = Heartbeat::FirstStandIn;
        }
        _entries.append(entry);
        return heard;
    }

    Entry& entry = _entries[index];
    if (_ownOrPath(entry, source)) {
        return Heartbeat::Own;
    }
    if (entry.standIn != 0 && source == entry.standIn) {
        entry.standInRecord.lastHeartbeatMsecs = nowMsecs;
        return Heartbeat::StandIn;
    }
    const int found = _candidateIndex(entry, source);
    if (found < 0) {
        if (entry.candidates.count() >= kMaxCandidates) {
            _forgetOldest(entry);
        }
        Candidate candidate;
        candidate.source = source;
        candidate.firstHeartbeatMsecs = nowMsecs;
        candidate.lastHeartbeatMsecs = nowMsecs;
        candidate.lastMessageMsecs = nowMsecs;
        entry.candidates.append(candidate);
        return Heartbeat::Other;
    }
    Candidate& candidate = entry.candidates[found];
    if (candidate.firstHeartbeatMsecs == kNever) {
        // Known from copies so far: this is its first heartbeat.
        candidate.firstHeartbeatMsecs = nowMsecs;
        candidate.lastHeartbeatMsecs = nowMsecs;
        return Heartbeat::Other;
    }
    if (candidate.otherKind && nowMsecs - candidate.lastHeartbeatMsecs >= silenceMsecs) {
        // Quiet for the silence bound: judged afresh.
        candidate.otherKind = false;
    }
    const bool keepsSending = nowMsecs - candidate.lastHeartbeatMsecs <= silenceMsecs;
    candidate.lastHeartbeatMsecs = nowMsecs;

    const bool wasPending = candidate.pending;
    candidate.pending = !candidate.otherKind && keepsSending && vehicleSilent(silenceMsecs, nowMsecs)
                        && !_standInSpeaking(silenceMsecs, nowMsecs);
    if (candidate.pending != wasPending) {
        entry.destinationsChanged = true;
    }
    if (candidate.pending) {
        return Heartbeat::Pending;
    }
    // Heard for the silence bound while the vehicle also speaks, with frames of its own: a
    // sender that copies the vehicle's frames, or carries its sequence in turn with it, is
    // one of its paths, not beside it.
    const qint64 vehicleLast = qMax(entry.ownLastMsecs, entry.standIn != 0 ? entry.standInLastMsecs : kNever);
    const bool ownFrames = int(candidate.totalMatched) * 2 < int(candidate.totalFrames) && candidate.run == 0 && candidate.roundTrips == 0;
    if (!candidate.besideTold && !candidate.calledOther && keepsSending && ownFrames
        && vehicleLast - candidate.firstHeartbeatMsecs >= silenceMsecs) {
        candidate.besideTold = true;
        candidate.calledOther = true;
        candidate.everCalledOther = true;
        return Heartbeat::Beside;
    }
    return Heartbeat::Other;
}

bool AutopilotSenders::refuseKind(LinkInterface* link, quint64 source)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    Entry& entry = _entries[index];
    const int found = _candidateIndex(entry, source);
    if (found < 0) {
        return false;
    }
    Candidate& candidate = entry.candidates[found];
    if (candidate.pending) {
        candidate.pending = false;
        entry.destinationsChanged = true;
    }
    const bool begins = !candidate.otherKind;
    candidate.otherKind = true;
    candidate.calledOther = true;
    candidate.everCalledOther = true;
    return begins;
}

bool AutopilotSenders::report(LinkInterface* link, quint64 source, SameIdAircraft::Reach reach, double distanceMeters, qint64 nowMsecs,
                              Changes* changes)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return true;
    }
    Entry& entry = _entries[index];
    if (source == entry.own) {
        return true;
    }
    const int path = _pathIndex(entry, source);
    if (path >= 0) {
        if (reach != SameIdAircraft::Reach::Far) {
            return true;
        }
        // Not where the vehicle can be: its frames are not the vehicle's after all.
        if (entry.alive) {
            entry.alive->releaseReplyTarget(source);
        }
        entry.paths.remove(path);
        const int candidate = _candidateFor(entry, source, nowMsecs);
        entry.candidates[candidate].calledOther = true;
        entry.candidates[candidate].everCalledOther = true;
        entry.candidates[candidate].farLast = true;
        entry.destinationsChanged = true;
        if (changes) {
            changes->append(Change{ Change::PathLeft, link, source, entry.own, false, distanceMeters });
        }
        return false;
    }
    if (entry.standIn != 0 && source == entry.standIn) {
        if (reach != SameIdAircraft::Reach::Far) {
            entry.standInLastMsecs = nowMsecs;
            return true;
        }
        if (changes) {
            changes->append(Change{ Change::Ended, link, source, entry.own, false, distanceMeters });
        }
        _endStandIn(entry, true);
        entry.candidates[_candidateIndex(entry, source)].farLast = true;
        return false;
    }
    const int found = _candidateIndex(entry, source);
    if (found < 0) {
        return false;
    }
    Candidate& candidate = entry.candidates[found];
    if (!candidate.pending) {
        // Not weighed now; where it reports from is kept for when it may be.
        if (reach != SameIdAircraft::Reach::Unknown) {
            candidate.farLast = reach == SameIdAircraft::Reach::Far;
        }
        return false;
    }
    switch (reach) {
    case SameIdAircraft::Reach::Unknown:
        // Nothing shows where the vehicle is: the sender waits.
        return false;
    case SameIdAircraft::Reach::Far:
        candidate.pending = false;
        candidate.farLast = true;
        entry.destinationsChanged = true;
        if (!candidate.calledOther) {
            candidate.calledOther = true;
            candidate.everCalledOther = true;
            if (changes) {
                changes->append(Change{ Change::CalledOther, link, source, 0, false, distanceMeters });
            }
        }
        return false;
    case SameIdAircraft::Reach::Near:
        break;
    }

    const quint64 before = entry.standIn != 0 ? entry.standIn : entry.own;
    Candidate record = candidate;
    const bool toldBefore = record.everCalledOther;
    record.pending = false;
    record.calledOther = false;
    record.farLast = false;
    entry.candidates.remove(found);
    // The stand-in followed before has gone quiet.
    _endStandIn(entry, false);
    entry.standIn = source;
    entry.standInLastMsecs = nowMsecs;
    entry.standInRecord = record;
    if (entry.alive) {
        entry.alive->keepReplyTarget(source);
    }
    _clearPending();
    entry.destinationsChanged = true;
    if (changes) {
        changes->append(Change{ Change::Followed, link, source, before, toldBefore, 0 });
    }
    // One stand-in at a time: one followed before on another link has gone quiet as well.
    for (int i = 0; i < _entries.count(); i++) {
        if (i != index) {
            _endStandIn(_entries[i], false);
        }
    }
    return true;
}

void AutopilotSenders::_clearPending()
{
    for (Entry& entry : _entries) {
        for (Candidate& candidate : entry.candidates) {
            if (candidate.pending) {
                candidate.pending = false;
                entry.destinationsChanged = true;
            }
        }
    }
}

void AutopilotSenders::copy(LinkInterface* link, quint64 copySource, quint64 firstSource, quint32 lag, qint64 nowMsecs, Changes* changes)
{
    const int index = _indexOf(link);
    if (index < 0 || copySource == firstSource) {
        return;
    }
    Entry& entry = _entries[index];
    const bool copyOwn = _ownOrPath(entry, copySource);
    const bool firstOwn = _ownOrPath(entry, firstSource);
    if (copyOwn) {
        // The vehicle's own sender speaks, though another got its frame in first.
        _vehicleHeard(entry, copySource, nowMsecs, changes);
        _ownFrame(entry, -1, nowMsecs, changes);
    }
    if (copyOwn == firstOwn) {
        return;
    }
    const quint64 other = copyOwn ? firstSource : copySource;
    if (entry.standIn != 0 && other == entry.standIn) {
        return;
    }
    const int found = _candidateFor(entry, other, nowMsecs);
    Candidate& candidate = entry.candidates[found];
    if (!copyOwn) {
        // The copy is a frame of the other sender, dropped before anything else saw it.
        _candidateFrame(entry, candidate, -1);
        candidate.lastMessageMsecs = nowMsecs;
    }
    if (lag > kMaxCopyLag) {
        // Alike, but not a copy on its way beside the first.
        return;
    }
    candidate.matched++;
    if (candidate.totalMatched < 0xFFFF) {
        candidate.totalMatched++;
    }
    _promoteIfPath(entry, found, nowMsecs, changes);
}



// ---- the rule's parts ----

void AutopilotSenders::_vehicleHeard(Entry& entry, quint64 source, qint64 nowMsecs, Changes* changes)
{
    _vehicleHeardMsecs = nowMsecs;
    if (source == entry.own) {
        entry.ownLastMsecs = nowMsecs;
    } else {
        const int path = _pathIndex(entry, source);
        if (path >= 0) {
            entry.paths[path].lastMsecs = nowMsecs;
        }
    }
    _clearPending();
    for (Entry& other : _entries) {
        if (other.standIn != 0) {
            // Whenever the vehicle speaks it is the vehicle: the stand-in is another aircraft.
            if (changes) {
                changes->append(Change{ Change::TakenBack, other.link, &other == &entry ? source : other.own, other.standIn, false, 0 });
            }
            _endStandIn(other, true);
        }
    }
}

void AutopilotSenders::_ownFrame(Entry& entry, int sequence, qint64 nowMsecs, Changes* changes)
{
    QVarLengthArray<quint64, kMaxCandidates> promoted;
    for (Candidate& candidate : entry.candidates) {
        if (candidate.run == 0) {
            continue;
        }
        // Its run ends: the vehicle's own speaks. Taking up where the other left off, it
        // makes a round trip of one sequence; any other way, the round trips start over.
        if (candidate.run >= kRunFrames && sequence >= 0 && _continues(sequence, candidate.lastSequence)) {
            if (candidate.roundTrips < 0xFF && ++candidate.roundTrips >= kPathRoundTrips) {
                promoted.append(candidate.source);
            }
        } else {
            candidate.roundTrips = 0;
        }
        candidate.run = 0;
    }
    if (sequence >= 0) {
        entry.ownSequence = static_cast<qint16>(sequence);
    }
    for (quint64 source : promoted) {
        const int found = _candidateIndex(entry, source);
        if (found >= 0) {
            _promoteIfPath(entry, found, nowMsecs, changes);
        }
    }
}

void AutopilotSenders::_candidateFrame(const Entry& entry, Candidate& candidate, int sequence)
{
    if (candidate.frames < 0xFFFF) {
        candidate.frames++;
    }
    if (candidate.totalFrames < 0xFFFF) {
        candidate.totalFrames++;
    }
    if (sequence < 0) {
        return;
    }
    if (candidate.run != 0) {
        // In turn, its frames go on with the one sequence; a jump is a sequence of its own.
        if (_continues(sequence, candidate.lastSequence)) {
            candidate.run = static_cast<quint8>(qMin(candidate.run + 1, 0xFF));
        } else {
            candidate.run = 0;
            candidate.roundTrips = 0;
        }
    } else if (entry.ownSequence >= 0 && entry.ownLastMsecs >= candidate.lastMessageMsecs
               && _continues(sequence, entry.ownSequence)) {
        // It takes up the vehicle's sequence where the vehicle's own left off.
        candidate.run = 1;
    } else {
        // A frame of its own beside the vehicle's: not one sequence in turn with it.
        candidate.roundTrips = 0;
    }
    candidate.lastSequence = static_cast<qint16>(sequence);
}

bool AutopilotSenders::_continues(int sequence, int previous)
{
    const int gap = (sequence - previous) & 0xFF;
    return previous >= 0 && gap >= 1 && gap <= kMaxSequenceGap;
}

bool AutopilotSenders::_promoteIfPath(Entry& entry, int index, qint64 nowMsecs, Changes* changes)
{
    Candidate& candidate = entry.candidates[index];
    const bool copies = candidate.frames >= kCopyMinFrames && int(candidate.matched) * 100 >= int(candidate.frames) * kCopyPercent;
    const bool inTurn = candidate.roundTrips >= kPathRoundTrips;
    if (candidate.frames >= kCopyWindowFrames && !copies) {
        candidate.frames = 0;
        candidate.matched = 0;
    }
    if (!copies && !inTurn) {
        return false;
    }
    if (entry.paths.count() >= kMaxPaths) {
        int oldest = 0;
        for (int i = 1; i < entry.paths.count(); i++) {
            if (entry.paths[i].lastMsecs < entry.paths[oldest].lastMsecs) {
                oldest = i;
            }
        }
        if (entry.alive) {
            entry.alive->releaseReplyTarget(entry.paths[oldest].source);
        }
        entry.paths.remove(oldest);
    }
    const quint64 source = candidate.source;
    entry.paths.append(Path{ source, nowMsecs });
    entry.candidates.remove(index);
    entry.destinationsChanged = true;
    if (entry.alive) {
        entry.alive->keepReplyTarget(source);
    }
    if (changes) {
        changes->append(Change{ Change::PathJoined, entry.link, source, entry.own, false, 0 });
    }
    return true;
}

void AutopilotSenders::_endStandIn(Entry& entry, bool calledOther)
{
    if (entry.standIn == 0) {
        return;
    }
    Candidate record = entry.standInRecord;
    record.source = entry.standIn;
    record.pending = false;
    if (calledOther) {
        record.calledOther = true;
        record.everCalledOther = true;
    }
    if (entry.alive) {
        entry.alive->releaseReplyTarget(entry.standIn);
    }
    entry.standIn = 0;
    entry.standInLastMsecs = kNever;
    entry.standInRecord = Candidate();
    const int found = _candidateIndex(entry, record.source);
    if (found >= 0) {
        entry.candidates.remove(found);
    }
    if (entry.candidates.count() >= kMaxCandidates) {
        _forgetOldest(entry);
    }
    entry.candidates.append(record);
    entry.destinationsChanged = true;
}

bool AutopilotSenders::_standInSpeaking(qint64 silenceMsecs, qint64 nowMsecs) const
{
    for (const Entry& entry : _entries) {
        if (entry.standIn != 0 && nowMsecs - entry.standInLastMsecs < silenceMsecs) {
            return true;
        }
    }
    return false;
}

bool AutopilotSenders::awaitsJudgement(qint64 silenceMsecs, qint64 nowMsecs) const
{
    if (nowMsecs - _vehicleHeardMsecs < silenceMsecs / 2 || _standInSpeaking(silenceMsecs, nowMsecs)) {
        return false;
    }
    for (const Entry& entry : _entries) {
        for (const Candidate& candidate : entry.candidates) {
            if (!candidate.otherKind && !candidate.farLast && candidate.lastHeartbeatMsecs != kNever
                && candidate.lastHeartbeatMsecs > _vehicleHeardMsecs && nowMsecs - candidate.lastHeartbeatMsecs <= silenceMsecs) {
                return true;
            }
        }
    }
    return false;
}

// ---- what is asked ----

AutopilotSenders::Role AutopilotSenders::role(LinkInterface* link, quint64 source) const
{
    const int index = _indexOf(link);
    if (index < 0) {
        return Role::Own;
    }
    const Entry& entry = _entries[index];
    if (source == entry.own) {
        return Role::Own;
    }
    if (_pathIndex(entry, source) >= 0) {
        return Role::Path;
    }
    if (entry.standIn != 0 && source == entry.standIn) {
        return Role::StandIn;
    }
    const int found = _candidateIndex(entry, source);
    if (found < 0) {
        return Role::Unknown;
    }
    return _roleOf(entry.candidates[found]);
}

AutopilotSenders::Role AutopilotSenders::_roleOf(const Candidate& candidate)
{
    // Known only from its frames' copies or sequence, it has sent no autopilot heartbeat.
    if (candidate.firstHeartbeatMsecs == kNever) {
        return Role::Unknown;
    }
    return candidate.pending ? Role::Pending : Role::Other;
}

bool AutopilotSenders::isOwn(LinkInterface* link, quint64 source) const
{
    const Role heard = role(link, source);
    return heard == Role::Own || heard == Role::Path;
}

bool AutopilotSenders::isVehicle(LinkInterface* link, quint64 source) const
{
    const Role heard = role(link, source);
    return heard == Role::Own || heard == Role::Path || heard == Role::StandIn;
}

bool AutopilotSenders::isPending(LinkInterface* link, quint64 source) const
{
    return knows(link) && role(link, source) == Role::Pending;
}

bool AutopilotSenders::isPath(LinkInterface* link, quint64 source) const
{
    return knows(link) && role(link, source) == Role::Path;
}

bool AutopilotSenders::isOtherSender(LinkInterface* link, quint64 source) const
{
    const Role heard = role(link, source);
    return knows(link) && (heard == Role::Pending || heard == Role::Other);
}

bool AutopilotSenders::isCalledOther(LinkInterface* link, quint64 source) const
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    const int found = _candidateIndex(_entries[index], source);
    return found >= 0 && _entries[index].candidates[found].calledOther;
}

QString AutopilotSenders::senderName(quint64 source)
{
    const QString host = UDPLink::sourceHost(source);
    return host.isEmpty() ? QString::number(source) : QStringLiteral("%1:%2").arg(host).arg(UDPLink::sourcePort(source));
}

bool AutopilotSenders::knows(LinkInterface* link) const
{
    return _indexOf(link) >= 0;
}

quint64 AutopilotSenders::source(LinkInterface* link) const
{
    const int index = _indexOf(link);
    if (index < 0) {
        return 0;
    }
    return _entries[index].standIn != 0 ? _entries[index].standIn : _entries[index].own;
}

quint64 AutopilotSenders::ownSource(LinkInterface* link) const
{
    const int index = _indexOf(link);
    return index < 0 ? 0 : _entries[index].own;
}

quint64 AutopilotSenders::standIn(LinkInterface* link) const
{
    const int index = _indexOf(link);
    return index < 0 ? 0 : _entries[index].standIn;
}

QString AutopilotSenders::linkName(LinkInterface* link) const
{
    const int index = _indexOf(link);
    return index < 0 ? QString() : _entries[index].linkName;
}

AutopilotSenders::Destinations AutopilotSenders::destinations(LinkInterface* link) const
{
    Destinations destinations;
    const int index = _indexOf(link);
    if (index < 0 || _entries[index].own == 0) {
        return destinations;
    }
    const Entry& entry = _entries[index];
    destinations.append(entry.own);
    for (const Path& path : entry.paths) {
        destinations.append(path.source);
    }
    if (entry.standIn != 0) {
        destinations.append(entry.standIn);
    }
    for (const Candidate& candidate : entry.candidates) {
        // Pending and not yet shown elsewhere than the vehicle can be.
        if (candidate.pending && !candidate.otherKind && !candidate.farLast) {
            destinations.append(candidate.source);
        }
    }
    return destinations;
}

bool AutopilotSenders::takeDestinationsChanged(LinkInterface* link)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    const bool changed = _entries[index].destinationsChanged;
    _entries[index].destinationsChanged = false;
    return changed;
}

void AutopilotSenders::remove(LinkInterface* link)
{
    const int index = _indexOf(link);
    if (index >= 0) {
        _release(_entries[index]);
        _entries.remove(index);
    }
}

// ---- bookkeeping ----

int AutopilotSenders::_indexOf(LinkInterface* link) const
{
    for (int i = 0; i < _entries.count(); i++) {
        if (_entries[i].link == link) {
            return i;
        }
    }
    return -1;
}

int AutopilotSenders::_pathIndex(const Entry& entry, quint64 source)
{
    for (int i = 0; i < entry.paths.count(); i++) {
        if (entry.paths[i].source == source) {
            return i;
        }
    }
    return -1;
}

int AutopilotSenders::_candidateIndex(const Entry& entry, quint64 source)
{
    for (int i = 0; i < entry.candidates.count(); i++) {
        if (entry.candidates[i].source == source) {
            return i;
        }
    }
    return -1;
}

bool AutopilotSenders::_ownOrPath(const Entry& entry, quint64 source)
{
    return source == entry.own || _pathIndex(entry, source) >= 0;
}

int AutopilotSenders::_candidateFor(Entry& entry, quint64 source, qint64 nowMsecs)
{
    const int found = _candidateIndex(entry, source);
    if (found >= 0) {
        return found;
    }
    if (entry.candidates.count() >= kMaxCandidates) {
        _forgetOldest(entry);
    }
    Candidate candidate;
    candidate.source = source;
    candidate.lastMessageMsecs = nowMsecs;
    entry.candidates.append(candidate);
    return entry.candidates.count() - 1;
}

void AutopilotSenders::_forgetOldest(Entry& entry)
{
    auto heard = [](const Candidate& candidate) { return qMax(candidate.lastHeartbeatMsecs, candidate.lastMessageMsecs); };
    int oldest = 0;
    for (int i = 1; i < entry.candidates.count(); i++) {
        if (heard(entry.candidates[i]) < heard(entry.candidates[oldest])) {
            oldest = i;
        }
    }
    if (entry.candidates[oldest].pending) {
        entry.destinationsChanged = true;
    }
    entry.candidates.remove(oldest);
}

void AutopilotSenders::_release(const Entry& entry)
{
    // A link already gone took its reply targets with it.
    if (!entry.alive) {
        return;
    }
    entry.alive->releaseReplyTarget(entry.own);
    for (const Path& path : entry.paths) {
        entry.alive->releaseReplyTarget(path.source);
    }
    if (entry.standIn != 0) {
        entry.alive->releaseReplyTarget(entry.standIn);
    }
}

#include "AutopilotSenders.h"

#include "LinkInterface.h"
#include "UDPLink.h"

#include <algorithm>
#include <cmath>

AutopilotSenders::~AutopilotSenders()
{
    for (const Own& own : qAsConst(_own)) {
        if (own.link) {
            _release(own.link, own.source);
        }
    }
    if (_standIn.link) {
        _release(_standIn.link, _standIn.source);
    }
}

void AutopilotSenders::setMaker(LinkInterface* link, quint64 source)
{
    if (source == 0) {
        // No sender named (a link with one peer, or no datagram being delivered): whatever
        // comes first is the vehicle's, as before any sender is known.
        return;
    }
    _makerLink = link;
    _makerSource = source;
    // What is meant for the vehicle goes out there to its own senders from the start.
    _note(link);
}

QVector<AutopilotSenders::Identity> AutopilotSenders::identities() const
{
    QVector<Identity> identities;
    identities.reserve(_own.count());
    for (const Own& own : _own) {
        identities.append(Identity{ own.linkName, own.source });
    }
    return identities;
}

void AutopilotSenders::setIdentities(const QVector<Identity>& identities)
{
    for (const Identity& identity : identities) {
        if (_own.count() >= kMaxOwn) {
            break;
        }
        Own own;
        own.linkName = identity.linkName;
        own.source = identity.source;
        // The first of them is the sender the vehicle was first heard from.
        own.kind = _own.isEmpty() ? OwnKind::First : OwnKind::Copies;
        _own.append(own);
    }
    // The sender that made the vehicle is no longer the only one it may be: where what is
    // meant for the vehicle goes is judged afresh on every link.
    _changed();
}

QVector<AutopilotSenders::CopyTally> AutopilotSenders::copyTallies() const
{
    QVector<CopyTally> tallies(_copyTallies.begin(), _copyTallies.end());
    for (const Candidate& candidate : _candidates) {
        const QString name = linkName(candidate.link);
        if (candidate.matched == 0 || name.isEmpty()) {
            continue;
        }
        // What it brought since on the link stands for what it brought before.
        _keepTally(tallies, CopyTally{ name, candidate.source, candidate.frames, candidate.matched });
    }
    return tallies;
}

void AutopilotSenders::setCopyTallies(const QVector<CopyTally>& tallies)
{
    for (const CopyTally& tally : tallies) {
        _keepTally(_copyTallies, tally);
    }
}

void AutopilotSenders::keepCopyTallies()
{
    for (const Candidate& candidate : _candidates) {
        const QString name = linkName(candidate.link);
        if (candidate.matched == 0 || name.isEmpty()) {
            continue;
        }
        _keepTally(_copyTallies, CopyTally{ name, candidate.source, candidate.frames, candidate.matched });
    }
}


QVector<quint64> AutopilotSenders::farSenders() const
{
    QVector<quint64> senders(_farSenders.begin(), _farSenders.end());
    for (const Candidate& candidate : _candidates) {
        if (candidate.farLast && candidate.source != 0 && !senders.contains(candidate.source)) {
            senders.append(candidate.source);
        }
    }
    return senders;
}

void AutopilotSenders::setFarSenders(const QVector<quint64>& senders)
{
    for (const quint64 source : senders) {
        if (source == 0 || _farSenders.contains(source)) {
            continue;
        }
        if (_farSenders.count() >= kMaxCandidates) {
            _farSenders.remove(0);
        }
        _farSenders.append(source);
    }
}

bool AutopilotSenders::startWithOwn(LinkInterface* link, quint64 source, qint64 nowMsecs)
{
    if (_started()) {
        return false;
    }
    int own = _ownIndex(link, source);
    if (own < 0) {
        own = _ownFromAnotherLink(link, source, nowMsecs);
    }
    if (own < 0) {
        return false;
    }
    _note(link);
    _startedRun = true;
    _changed();
    _own[own].lastMsecs = nowMsecs;
    _vehicleHeardMsecs = nowMsecs;
    return true;
}

// ---- what comes in ----

AutopilotSenders::Role AutopilotSenders::message(LinkInterface* link, quint64 source, int sequence, qint64 bootMsecs, qint64 nowMsecs,
                                                 Changes* changes)
{
    if (!_started()) {
        if (!_ownBeforeMaker(link, source)) {
            // Before the vehicle's first heartbeat: the sender that made it is it.
            if (!_fromMaker(link, source)) {
                return Role::Unknown;
            }
            if (sequence >= 0) {
                // Its frames tell where its sequence stands (its first heartbeat may be all
                // that is heard of it before a new port carries the sequence on).
                _order++;
                _ownFrame(sequence, bootMsecs, nowMsecs);
            }
            return Role::Own;
        }
        // Made again from another sender, whose heartbeat has not come yet, and one of the
        // vehicle's own speaks first: the vehicle begins with its own, the maker is weighed
        // as any other sender from now on.
        _startedRun = true;
        _changed();
    }
    _note(link);
    _order++;
    int own = _ownIndex(link, source);
    if (own < 0) {
        own = _ownFromAnotherLink(link, source, nowMsecs);
    }
    if (own >= 0) {
        _vehicleHeard(own, nowMsecs, changes);
        if (sequence >= 0) {
            _ownFrame(sequence, bootMsecs, nowMsecs);
            _settleResumed(own, changes);
        }
        return _ownRole(own);
    }
    if (_isStandIn(link, source)) {
        _candidateFrame(_standIn, sequence, bootMsecs, nowMsecs);
        _standIn.lastMessageMsecs = nowMsecs;
        _standIn.lastFrameOrder = _order;
        if (sequence >= 0) {
            _standIn.lastSequenceOrder = _order;
        }
        // The stand-in speaks: no other sender may stand in now.
        _clearPending();
        if (_carriesSequenceOn(_standIn, false)) {
            // It carries the vehicle's sequence on where the vehicle's own left off: one of
            // the vehicle's own senders, not a stand-in. One whose numbers ran beside the
            // vehicle's stays what it is, a stand-in.
            Candidate record = _standIn;
            _endStandIn(false);
            const int index = _candidateIndex(record.link, record.source);
            if (index >= 0) {
                _candidates[index].run = record.run;
                _candidates[index].bootMatched = record.bootMatched;
                if (_promoteIfOwn(index, nowMsecs, changes)) {
                    return Role::Path;
                }
            }
        }
        return Role::StandIn;
    }
    int candidate = _candidateIndex(link, source);
    if (candidate < 0) {
        if (sequence < 0 || !_resumes(sequence, nowMsecs)) {
            return Role::Unknown;
        }
        // A new sender that takes up the vehicle's sequence: it may carry it on.
        candidate = _candidateFor(link, source, nowMsecs);
    }
    Candidate& record = _candidates[candidate];
    _candidateFrame(record, sequence, bootMsecs, nowMsecs);
    record.lastMessageMsecs = nowMsecs;
    record.lastFrameOrder = _order;
    if (sequence >= 0) {
        record.lastSequenceOrder = _order;
    }
    if (sequence >= 0 && _promoteIfOwn(candidate, nowMsecs, changes, true)) {
        return Role::Path;
    }
    return _roleOf(_candidates[candidate]);
}

AutopilotSenders::Heartbeat AutopilotSenders::heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs,
                                                        Changes* changes)
{
    _silenceMsecs = silenceMsecs;
    if (!_started() && _makerLink && (link != _makerLink || source != _makerSource)
        && !_ownBeforeMaker(link, source)) {
        // The vehicle begins with the heartbeat of the sender that made it (or of one of its
        // own, when it was made again from another). The link is one of the vehicle's all the
        // same (it joins it on this heartbeat): what is meant for the vehicle goes out there
        // to its own senders alone, never to every peer.
        _note(link);
        return Heartbeat::Other;
    }
    _note(link);
    if (!_started()) {
        _startedRun = true;
        _changed();
        if (_own.isEmpty()) {
            _addOwn(link, source, OwnKind::First, nowMsecs);
            _vehicleHeardMsecs = nowMsecs;
            return Heartbeat::First;
        }
        // One of its own, or the address of one now sending to another of the station's
        // links: the same sender.
        int own = _ownIndex(link, source);
        if (own < 0) {
            own = _ownFromAnotherLink(link, source, nowMsecs);
        }
        if (own >= 0) {
            _own[own].lastMsecs = nowMsecs;
            _vehicleHeardMsecs = nowMsecs;
            return Heartbeat::First;
        }
        // Made again from another sender than any of its own: that one holds only until an
        // own sender speaks.
        _standIn = Candidate();
        _standIn.link = link;
        _standIn.source = source;
        _standIn.firstHeartbeatMsecs = nowMsecs;
        _standIn.lastHeartbeatMsecs = nowMsecs;
        _standIn.stretchMsecs = nowMsecs;
        _standIn.lastMessageMsecs = nowMsecs;
        _keep(link, source);
        if (_makerFar) {
            // It reported from beyond reach since it was found near: not the vehicle after all.
            _endFarStandIn(_makerFarMeters, changes);
        }
        return Heartbeat::FirstStandIn;
    }

    if (_ownIndex(link, source) >= 0) {
        return Heartbeat::Own;
    }
    if (_isStandIn(link, source)) {
        _standIn.lastHeartbeatMsecs = nowMsecs;
        return Heartbeat::StandIn;
    }
    const int found = _candidateIndex(link, source);
    if (found < 0) {
        // A new sender here, with the copies of the vehicle's frames its network address
        // brought before the vehicle left this link or on another of the station's links (a
        // copier whose output moved here, its heartbeat ahead of the vehicle's own copy of it).
        Candidate& candidate = _candidates[_candidateFor(link, source, nowMsecs)];
        candidate.firstHeartbeatMsecs = nowMsecs;
        candidate.lastHeartbeatMsecs = nowMsecs;
        candidate.stretchMsecs = nowMsecs;
        return Heartbeat::Other;
    }
    Candidate& candidate = _candidates[found];
    if (candidate.firstHeartbeatMsecs == kNever) {
        // Known from copies or its sequence so far: this is its first heartbeat.
        candidate.firstHeartbeatMsecs = nowMsecs;
        candidate.lastHeartbeatMsecs = nowMsecs;
        candidate.stretchMsecs = nowMsecs;
        return Heartbeat::Other;
    }
    if (candidate.otherKind && nowMsecs - candidate.lastHeartbeatMsecs >= silenceMsecs) {
        // Quiet for the silence bound: judged afresh.
        candidate.otherKind = false;
    }
    const bool keepsSending = nowMsecs - candidate.lastHeartbeatMsecs <= silenceMsecs;
    if (!keepsSending) {
        candidate.stretchMsecs = nowMsecs;
        candidate.numbersBeside = false;
    }
    candidate.lastHeartbeatMsecs = nowMsecs;

    const bool wasPending = candidate.pending;
    candidate.pending = !candidate.otherKind && keepsSending && vehicleSilent(silenceMsecs, nowMsecs)
                        && !_standInSpeaking(silenceMsecs, nowMsecs);
    if (candidate.pending != wasPending) {
        _changed();
    }
    if (candidate.pending) {
        return Heartbeat::Pending;
    }
    // Heard together with the vehicle's own senders for the silence bound (they spoke that
    // long after its heartbeats began), with frames of its own: another aircraft. One that
    // copies the vehicle's frames is one of its own, not beside it; one that began after the
    // vehicle's own fell silent was never beside it.
    const bool ownFrames = int(candidate.totalMatched) * 2 < int(candidate.totalFrames) && candidate.run == 0;
    if (!candidate.besideTold && !candidate.calledOther && keepsSending && ownFrames
        && _vehicleHeardMsecs - candidate.stretchMsecs >= silenceMsecs) {
        candidate.besideTold = true;
        candidate.calledOther = true;
        candidate.everCalledOther = true;
        return Heartbeat::Beside;
    }
    return Heartbeat::Other;
}

bool AutopilotSenders::refuseKind(LinkInterface* link, quint64 source)
{
    const int found = _candidateIndex(link, source);
    if (found < 0) {
        return false;
    }
    Candidate& candidate = _candidates[found];
    if (candidate.pending) {
        candidate.pending = false;
        _changed();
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
    if (!_started()) {
        // The maker's network address heard on another of the station's links is the same
        // sender: where it reports from there counts as much.
        const bool makerElsewhere = source != 0 && awaitsMaker() && link != _makerLink && source == _makerSource;
        if (isMakerAwaited(link, source) || makerElsewhere) {
            // Nothing of it is the vehicle's before its heartbeat; where it reports from then
            // decides whether it is followed.
            if (reach != SameIdAircraft::Reach::Unknown) {
                _makerFar = reach == SameIdAircraft::Reach::Far;
                _makerFarMeters = distanceMeters;
            }
            return false;
        }
        return true;
    }
    const int own = _ownIndex(link, source);
    if (own >= 0) {
        if (_own[own].kind == OwnKind::First || reach != SameIdAircraft::Reach::Far) {
            return true;
        }
        // Not where the vehicle can be: its frames are not the vehicle's after all.
        _release(link, source);
        _own.remove(own);
        const int candidate = _candidateFor(link, source, nowMsecs);
        _candidates[candidate].calledOther = true;
        _candidates[candidate].everCalledOther = true;
        _candidates[candidate].farLast = true;
        _changed();
        if (changes) {
            changes->append(Change{ Change::PathLeft, link, source, ownSource(link), false, distanceMeters });
        }
        return false;
    }
    if (reach != SameIdAircraft::Reach::Unknown) {
        _reportedFrom(link, source, reach == SameIdAircraft::Reach::Far);
    }
    if (reach == SameIdAircraft::Reach::Far && source != 0 && _standIn.link && _standIn.link != link && _standIn.source == source) {
        // The stand-in's own socket, heard on another link, reports from beyond reach: one
        // sender, so its follow ends as at a jump.
        _endFarStandIn(distanceMeters, changes);
    }
    if (_isStandIn(link, source)) {
        if (reach != SameIdAircraft::Reach::Far) {
            _standIn.lastMessageMsecs = nowMsecs;
            return true;
        }
        _endFarStandIn(distanceMeters, changes);
        return false;
    }
    const int found = _candidateIndex(link, source);
    if (found < 0) {
        return false;
    }
    Candidate& candidate = _candidates[found];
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
        _changed();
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

    const quint64 before = _standIn.link ? _standIn.source : ownSource(link);
    LinkInterface* beforeLink = _standIn.link;
    Candidate record = candidate;
    const bool toldBefore = record.everCalledOther;
    record.pending = false;
    record.calledOther = false;
    record.farLast = false;
    _candidates.remove(found);
    // One stand-in at a time: the one followed before has gone quiet.
    _endStandIn(false);
    _standIn = record;
    _standIn.lastMessageMsecs = nowMsecs;
    _keep(link, source);
    _clearPending();
    _changed();
    if (changes) {
        Change change{ Change::Followed, link, source, before, toldBefore, 0 };
        change.otherLink = beforeLink;
        changes->append(change);
    }
    return true;
}

void AutopilotSenders::copy(LinkInterface* link, quint64 copySource, LinkInterface* firstLink, quint64 firstSource, quint32 lag,
                            qint64 nowMsecs, Changes* changes, int sequence, qint64 bootMsecs)
{
    if (link == firstLink && copySource == firstSource) {
        return;
    }
    // The vehicle holds both links (it joins a link on a copy of its frame), its run begun or
    // not: what is meant for the vehicle goes out there to its own senders alone, never to
    // every peer.
    _note(link);
    _note(firstLink);
    if (!_started()) {
        if (!_ownBeforeMaker(link, copySource)) {
            return;
        }
        // Made again from another sender, whose heartbeat has not come yet, and one of the
        // vehicle's own speaks first, in a copy of a frame another sender got in first: the
        // vehicle begins with its own, as when its own frame comes first, and the maker is
        // weighed as any other sender from now on.
        _startedRun = true;
        _changed();
    }
    int copyOwn = _ownIndex(link, copySource);
    if (copyOwn < 0) {
        copyOwn = _ownFromAnotherLink(link, copySource, nowMsecs);
    }
    const int firstOwnIndex = _ownIndex(firstLink, firstSource);
    const bool firstOwn = firstOwnIndex >= 0;
    if (copyOwn >= 0) {
        // The vehicle's own sender speaks, though another got its frame in first: this is
        // the vehicle's frame, with the sequence number the first copy had. A sender that
        // took up its sequence meanwhile, the one whose frame this copies too, was beside it
        // and carries nothing on.
        _vehicleHeard(copyOwn, nowMsecs, changes);
        _ownFrame(sequence >= 0 ? sequence : _lastSequenceOf(firstLink, firstSource), bootMsecs, nowMsecs);
    }
    if (copyOwn >= 0 && firstOwn && lag <= kMaxCopyLag) {
        // Two of the vehicle's own senders carry the same frame: one taken as carrying on the
        // other's sequence got its frames in ahead of the other's copies of them, a path. One
        // taken as carrying on by its copies of the other's frames is that one's path, and
        // that one still carries on.
        _resumedIsCopy(copyOwn, firstOwnIndex, changes);
        if (!_own[copyOwn].behindResumed) {
            _resumedIsCopy(firstOwnIndex, copyOwn, changes);
        }
        return;
    }
    if (copyOwn >= 0 && sequence >= 0) {
        // A frame of it that another sender got in first (a forwarder ahead of it) is one of
        // its frames all the same.
        _settleResumed(copyOwn, changes);
    }
    // A frame that another sender got in first, and that one of the vehicle's own senders
    // brought too before this copy came (no frame first since): this copies the vehicle's
    // frame as much as a copy of one its own sender got in first does.
    const bool ownCopied = !firstOwn && copyOwn < 0 && ownBrought(sequence);
    if ((copyOwn >= 0) == (firstOwn || ownCopied)) {
        if (copyOwn < 0 && !firstOwn && sequence >= 0 && lag <= kMaxCopyLag) {
            // Each sender that copies this frame before an own sender does: another frame got
            // in first, or another first sender, begins the list anew.
            if (_unclaimedOrder != _order || _unclaimedSequence != sequence || _unclaimedFirstLink != firstLink
                || _unclaimedFirstSource != firstSource) {
                _unclaimed.clear();
                _unclaimedFirstLink = firstLink;
                _unclaimedFirstSource = firstSource;
                _unclaimedSequence = sequence;
                _unclaimedOrder = _order;
            }
            const UnclaimedCopier copier{ link, copySource };
            if (_unclaimed.count() < kMaxUnclaimed && !_unclaimed.contains(copier)) {
                _unclaimed.append(copier);
            }
        }
        if (copyOwn < 0 && sequence >= 0 && !_isStandIn(link, copySource)) {
            // Neither is the vehicle's own: the copy is still a frame its sender brought, one
            // that another sender got in first. A sender that carries the vehicle's sequence
            // on where its own left it (the vehicle's new port, each of whose frames a
            // forwarder brings first on another link) shows it by these frames too.
            int index = _candidateIndex(link, copySource);
            if (index < 0 && !_resumes(sequence, nowMsecs)) {
                return;
            }
            if (index < 0) {
                index = _candidateFor(link, copySource, nowMsecs);
            }
            Candidate& candidate = _candidates[index];
            _candidateFrame(candidate, sequence, bootMsecs, nowMsecs);
            candidate.lastMessageMsecs = nowMsecs;
            candidate.lastFrameOrder = _order;
            if (sequence >= 0) {
                candidate.lastSequenceOrder = _order;
            }
            _promoteIfOwn(index, nowMsecs, changes);
        }
        return;
    }
    if (copyOwn >= 0 && lag <= kMaxCopyLag) {
        _claimCopy(firstLink, firstSource, sequence, nowMsecs, changes);
    }
    LinkInterface* otherLink = copyOwn >= 0 ? firstLink : link;
    const quint64 other = copyOwn >= 0 ? firstSource : copySource;
    if (_isStandIn(otherLink, other)) {
        return;
    }
    const int found = _candidateFor(otherLink, other, nowMsecs);
    Candidate& candidate = _candidates[found];
    bool carriesOn = false;
    if (copyOwn < 0) {
        // The copy is a frame of the other sender, dropped before anything else saw it. One
        // that took up the vehicle's sequence where its own left it goes on with it by this
        // frame too: the same frame that proved the sender it copies the vehicle's, another
        // port that carries the sequence on as much as the one that got it in first. On its
        // way beside the first it is the same frame, with the same sequence number and time
        // since boot: a sender that brings the frames by which another was just taken as
        // carrying the vehicle's sequence on (a new port or a port in turn behind a copier
        // that gets each frame in first), each going on from its own last one, carries the
        // sequence on as much.
        carriesOn = candidate.run > 0;
        const bool beside = lag <= kMaxCopyLag;
        // So does one first heard in a copy of such a frame (the new port starting as the
        // copier ahead of it is taken as carrying on): its own first frame is that frame.
        const bool carriesOnBeside = beside && sequence >= 0 && firstOwnIndex >= 0 && _own[firstOwnIndex].kind == OwnKind::Resumed
                                     && _own[firstOwnIndex].settling > 0
                                     && (_continues(sequence, candidate.lastSequence) || candidate.lastSequence < 0);
        const bool withSequence = carriesOn || beside;
        _candidateFrame(candidate, withSequence ? sequence : -1, withSequence ? bootMsecs : -1, nowMsecs);
        candidate.lastMessageMsecs = nowMsecs;
        if (carriesOnBeside && _clockGoesOn(bootMsecs, nowMsecs)) {
            candidate.run = static_cast<quint8>(qMax<int>(candidate.run, kResumeFrames));
            candidate.bootMatched = true;
        }
    }
    if (lag > kMaxCopyLag) {
        // Alike, but not a copy on its way beside the first.
        return;
    }
    if (copyOwn >= 0 && sequence >= 0) {
        // Its frame, which the vehicle's own senders copied: one frame of it however many of
        // them brought it (two aircraft that send alike frames now and then share a number, and
        // each of the vehicle's paths copies that one frame).
        if (candidate.copiedSequence == sequence) {
            return;
        }
        candidate.copiedSequence = static_cast<qint16>(sequence);
    }
    candidate.matched++;
    if (copyOwn < 0) {
        candidate.matchedBehind++;
    }
    if (candidate.totalMatched < 0xFFFF) {
        candidate.totalMatched++;
    }
    if (_promoteIfOwn(found, nowMsecs, changes) && carriesOn) {
        const int promoted = _ownIndexConst(otherLink, other);
        if (promoted >= 0 && _own[promoted].kind == OwnKind::Resumed) {
            _own[promoted].behindResumed = true;
        }
    }
}

// ---- the rule's parts ----

void AutopilotSenders::_claimCopy(LinkInterface* firstLink, quint64 firstSource, int sequence, qint64 nowMsecs, Changes* changes)
{
    // One of the vehicle's own senders copies the frame others copied just before it (no
    // frame handed in since): all carry the vehicle's frame, the earlier copiers as much as
    // one that copies a frame an own sender brought first.
    if (_unclaimed.isEmpty() || sequence < 0 || _unclaimedOrder != _order || _unclaimedSequence != sequence
        || _unclaimedFirstLink != firstLink || _unclaimedFirstSource != firstSource) {
        return;
    }
    const QVarLengthArray<UnclaimedCopier, kMaxUnclaimed> copiers = _unclaimed;
    _unclaimed.clear();
    for (const UnclaimedCopier& copier : copiers) {
        if (_isStandIn(copier.link, copier.source) || _ownIndexConst(copier.link, copier.source) >= 0) {
            continue;
        }
        const int found = _candidateFor(copier.link, copier.source, nowMsecs);
        Candidate& candidate = _candidates[found];
        if (candidate.lastFrameOrder != _order) {
            _candidateFrame(candidate, -1, -1, nowMsecs);
        }
        candidate.lastMessageMsecs = nowMsecs;
        candidate.matched++;
        candidate.matchedBehind++;
        if (candidate.totalMatched < 0xFFFF) {
            candidate.totalMatched++;
        }
        _promoteIfOwn(found, nowMsecs, changes);
    }
}

int AutopilotSenders::_ownOnAnotherLink(LinkInterface* link, quint64 source) const
{
    if (source == 0 || _isStandIn(link, source)) {
        return -1;
    }
    // One of the vehicle's own senders (a network address) that now sends to another of
    // the station's links: the same sender, and so the vehicle's there too.
    for (int i = 0; i < _own.count(); i++) {
        const Own& known = _own[i];
        if (known.source == source && (known.link ? known.link != link : known.linkName != linkName(link))) {
            return i;
        }
    }
    return -1;
}

int AutopilotSenders::_ownFromAnotherLink(LinkInterface* link, quint64 source, qint64 nowMsecs)
{
    const int known = _ownOnAnotherLink(link, source);
    const int own = known >= 0 ? _addOwn(link, source, _own[known].kind == OwnKind::First ? OwnKind::Copies : _own[known].kind, nowMsecs) : -1;
    if (own >= 0) {
        const int candidate = _candidateIndex(link, source);
        if (candidate >= 0) {
            _candidates.remove(candidate);
        }
    }
    return own;
}

void AutopilotSenders::_vehicleHeard(int ownIndex, qint64 nowMsecs, Changes* changes)
{
    _vehicleHeardMsecs = nowMsecs;
    Own& own = _own[ownIndex];
    own.lastMsecs = nowMsecs;
    own.lastOrder = _order;
    _clearPending();
    if (_standIn.link) {
        // Whenever the vehicle speaks it is the vehicle: the stand-in is another aircraft.
        if (changes) {
            Change change{ Change::TakenBack, _standIn.link, own.source, _standIn.source, false, 0 };
            change.sourceLink = own.link;
            changes->append(change);
        }
        _endStandIn(true);
    }
}

void AutopilotSenders::_ownFrame(int sequence, qint64 bootMsecs, qint64 nowMsecs)
{
    // The vehicle's own speaks: a sender that took up its sequence meanwhile carries it on
    // no more, it was beside it. A sender that, since the vehicle's last frame, sent a number
    // this frame of the vehicle's now comes behind numbers a sequence of its own beside the
    // vehicle's (another autopilot whose numbers and clock run alongside by chance): while it
    // goes on, its frames never carry the vehicle's sequence on.
    for (Candidate& candidate : _candidates) {
        if (sequence >= 0 && candidate.run != 0 && candidate.lastSequenceOrder > _ownFrameOrder) {
            const int behind = (candidate.lastSequence - sequence) & 0xFF;
            if (behind >= 1 && behind <= kMaxResumeGap) {
                candidate.numbersBeside = true;
            }
        }
        candidate.run = 0;
        candidate.bootMatched = false;
    }
    _standIn.run = 0;
    _standIn.bootMatched = false;
    if (bootMsecs >= 0) {
        _ownBootMsecs = bootMsecs;
        _ownBootAtMsecs = nowMsecs;
    }
    if (sequence < 0) {
        return;
    }
    if (_ownSequence >= 0 && _ownFrameMsecs != kNever) {
        const int gap = (sequence - _ownSequence) & 0xFF;
        const qint64 elapsed = nowMsecs - _ownFrameMsecs;
        if (gap >= 1 && gap <= kMaxResumeGap && elapsed >= 0 && elapsed < 1000) {
            const double sample = double(elapsed) / gap;
            _msecsPerSequence = _msecsPerSequence <= 0 ? sample : _msecsPerSequence * 0.9 + sample * 0.1;
        }
    }
    _ownSequence = sequence;
    _ownFrameMsecs = nowMsecs;
    _ownFrameOrder = _order;
    _ownBrought[_ownBroughtNext] = OwnBroughtFrame{ sequence, _order };
    _ownBroughtNext = (_ownBroughtNext + 1) % int(kMaxCopyLag);
}

void AutopilotSenders::_candidateFrame(Candidate& candidate, int sequence, qint64 bootMsecs, qint64 nowMsecs)
{
    // A frame heard while all of the vehicle's own senders are silent had nothing to copy:
    // it says nothing of whether its sender carries their frames (the vehicle's new port,
    // heard before any of its own speaks again), and is no part of the window its copies
    // are weighed in.
    if (candidate.frames < 0xFFFF && !vehicleSilent(_silenceMsecs, nowMsecs)) {
        candidate.frames++;
    }
    if (candidate.totalFrames < 0xFFFF) {
        candidate.totalFrames++;
    }
    if (sequence < 0) {
        return;
    }
    if (candidate.run != 0) {
        // Carried on, its frames go on with the one sequence; a jump is a sequence of its own.
        candidate.run = _continues(sequence, candidate.lastSequence) ? static_cast<quint8>(qMin(candidate.run + 1, 0xFF)) : 0;
    } else if (_ownFrameOrder > candidate.lastSequenceOrder && _resumes(sequence, nowMsecs)) {
        // Its first frame of the sequence since the vehicle's own last one takes up the
        // vehicle's sequence where it stopped (a frame of another of its components between
        // carries no sequence of the autopilot's and changes nothing).
        candidate.run = 1;
        candidate.bootMatched = false;
    }
    candidate.lastSequence = static_cast<qint16>(sequence);
    if (candidate.run == 0 || bootMsecs < 0 || _ownBootMsecs < 0) {
        return;
    }
    // The same autopilot's clock, or another's.
    if (_clockGoesOn(bootMsecs, nowMsecs)) {
        candidate.bootMatched = true;
    } else {
        candidate.run = 0;
        candidate.bootMatched = false;
    }
}

int AutopilotSenders::_lastSequenceOf(LinkInterface* link, quint64 source) const
{
    if (_isStandIn(link, source)) {
        return _standIn.lastSequence;
    }
    const int index = _candidateIndex(link, source);
    return index >= 0 ? _candidates[index].lastSequence : -1;
}

void AutopilotSenders::setBootClock(const BootClock& clock)
{
    // The clock its own senders tell from now on stands over one handed on.
    if (_ownBootMsecs < 0 && clock.bootMsecs >= 0) {
        _ownBootMsecs = clock.bootMsecs;
        _ownBootAtMsecs = clock.atMsecs;
    }
    // So does the pace of its frames: a sender heard first a few frames on from the
    // vehicle's last one (its frames before went over a link the vehicle had not joined
    // yet) is weighed by how far on the vehicle's own would have gone meanwhile.
    if (_msecsPerSequence <= 0 && clock.msecsPerSequence > 0) {
        _msecsPerSequence = clock.msecsPerSequence;
    }
}

bool AutopilotSenders::_clockGoesOn(qint64 bootMsecs, qint64 nowMsecs) const
{
    return bootMsecs >= 0 && _ownBootMsecs >= 0 && qAbs(bootMsecs - (_ownBootMsecs + (nowMsecs - _ownBootAtMsecs))) <= kBootToleranceMsecs;
}

bool AutopilotSenders::_resumes(int sequence, qint64 nowMsecs) const
{
    if (_ownSequence < 0 || _ownFrameMsecs == kNever) {
        return false;
    }
    const qint64 elapsed = qMax<qint64>(0, nowMsecs - _ownFrameMsecs);
    if (elapsed > _silenceMsecs) {
        return false;
    }
    // As far on as the vehicle's frames would have gone since its last one, and a little more.
    int allowed = kMaxSequenceGap;
    if (_msecsPerSequence > 0) {
        allowed += int(std::ceil(1.5 * double(elapsed) / _msecsPerSequence));
    }
    allowed = qMin(allowed, kMaxResumeGap);
    const int gap = (sequence - _ownSequence) & 0xFF;
    return gap >= 1 && gap <= allowed;
}

bool AutopilotSenders::_continues(int sequence, int previous)
{
    const int gap = (sequence - previous) & 0xFF;
    return previous >= 0 && gap >= 1 && gap <= kMaxSequenceGap;
}

bool AutopilotSenders::_carriesSequenceOn(const Candidate& candidate, bool carriedBehind)
{
    // One whose last report put it beyond reach is another aircraft, whatever its numbers;
    // so is one whose numbers ran beside the vehicle's.
    return candidate.bootMatched && !candidate.farLast && !candidate.numbersBeside
           && (candidate.run >= kResumeFrames || (candidate.run >= 1 && carriedBehind));
}

bool AutopilotSenders::_promoteIfOwn(int index, qint64 nowMsecs, Changes* changes, bool broughtFirst)
{
    Candidate& candidate = _candidates[index];
    const bool copies = candidate.frames >= kCopyMinFrames && int(candidate.matched) * 100 >= int(candidate.frames) * kCopyPercent;
    // It has carried the vehicle's frames behind its own senders, nearly all its frames as
    // a path proven by its copies would have: the first frame it brings first, on from
    // where they stopped, is the vehicle's (see kResumeFrames). That frame, taking the
    // stretch on, is one of the stretch.
    const bool carriedBehind = broughtFirst && int(candidate.matchedBehind) + 1 >= kCarriedBehindFrames
                               && int(candidate.matchedBehind) * 100 >= int(candidate.frames) * kCopyPercent;
    const bool resumed = _carriesSequenceOn(candidate, carriedBehind);
    if (candidate.frames >= kCopyWindowFrames && !copies) {
        candidate.frames = 0;
        candidate.matched = 0;
        candidate.matchedBehind = 0;
    }
    if (!copies && !resumed) {
        return false;
    }
    LinkInterface* link = candidate.link;
    const quint64 source = candidate.source;
    const int before = _lastHeardOwn();
    const quint64 previous = before >= 0 ? _own[before].source : 0;
    _candidates.remove(index);
    const int own = _addOwn(link, source, copies ? OwnKind::Copies : OwnKind::Resumed, nowMsecs);
    if (!copies && own >= 0) {
        // Its frames are the vehicle's from now on; that it carries on where the other
        // stopped stands once no copy of its frames from the other can still be on its way.
        _own[own].settling = static_cast<quint8>(kResumeSettleFrames);
        _own[own].resumedFrom = previous;
    } else if (changes) {
        changes->append(Change{ copies ? Change::PathJoined : Change::Resumed, link, source, previous, false, 0 });
    }
    if (own >= 0) {
        _vehicleHeard(own, nowMsecs, changes);
    }
    return true;
}

void AutopilotSenders::_settleResumed(int index, Changes* changes)
{
    Own& own = _own[index];
    if (own.kind != OwnKind::Resumed || own.settling == 0) {
        return;
    }
    own.settling--;
    if (own.settling == 0 && changes) {
        changes->append(Change{ Change::Resumed, own.link, own.source, own.resumedFrom, false, 0 });
    }
}

void AutopilotSenders::_resumedIsCopy(int index, int other, Changes* changes)
{
    Own& own = _own[index];
    if (own.kind != OwnKind::Resumed || own.settling == 0) {
        return;
    }
    own.kind = OwnKind::Copies;
    own.settling = 0;
    _changed();
    if (changes) {
        changes->append(Change{ Change::PathJoined, own.link, own.source, _own[other].source, false, 0 });
    }
}

int AutopilotSenders::_addOwn(LinkInterface* link, quint64 source, OwnKind kind, qint64 nowMsecs)
{
    if (_own.count() >= kMaxOwn) {
        // The own sender heard longest ago makes room; never the first.
        int oldest = -1;
        for (int i = 0; i < _own.count(); i++) {
            if (_own[i].kind != OwnKind::First && (oldest < 0 || _own[i].lastMsecs < _own[oldest].lastMsecs)) {
                oldest = i;
            }
        }
        if (oldest < 0) {
            return -1;
        }
        if (_own[oldest].link) {
            _release(_own[oldest].link, _own[oldest].source);
        }
        _own.remove(oldest);
    }
    Own own;
    own.link = link;
    own.linkName = linkName(link);
    own.source = source;
    own.kind = kind;
    own.lastMsecs = nowMsecs;
    _own.append(own);
    _keep(link, source);
    _changed();
    return _own.count() - 1;
}

void AutopilotSenders::_endStandIn(bool calledOther)
{
    if (!_standIn.link) {
        return;
    }
    Candidate record = _standIn;
    record.pending = false;
    if (calledOther) {
        record.calledOther = true;
        record.everCalledOther = true;
    }
    _release(_standIn.link, _standIn.source);
    _standIn = Candidate();
    const int found = _candidateIndex(record.link, record.source);
    if (found >= 0) {
        _candidates.remove(found);
    }
    if (_candidates.count() >= kMaxCandidates) {
        _forgetOldest();
    }
    _candidates.append(record);
    _changed();
}

void AutopilotSenders::_endFarStandIn(double distanceMeters, Changes* changes)
{
    LinkInterface* const link = _standIn.link;
    const quint64 source = _standIn.source;
    if (changes) {
        changes->append(Change{ Change::Ended, link, source, ownSource(link), false, distanceMeters });
    }
    _endStandIn(true);
    const int index = _candidateIndex(link, source);
    if (index >= 0) {
        _candidates[index].farLast = true;
    }
}

void AutopilotSenders::_clearPending()
{
    for (Candidate& candidate : _candidates) {
        if (candidate.pending) {
            candidate.pending = false;
            _changed();
        }
    }
}

bool AutopilotSenders::_standInSpeaking(qint64 silenceMsecs, qint64 nowMsecs) const
{
    return _standIn.link && nowMsecs - _standIn.lastMessageMsecs < silenceMsecs;
}

bool AutopilotSenders::awaitsJudgement(qint64 silenceMsecs, qint64 nowMsecs) const
{
    if (!_started() || nowMsecs - _vehicleHeardMsecs < silenceMsecs / 2 || _standInSpeaking(silenceMsecs, nowMsecs)) {
        return false;
    }
    for (const Candidate& candidate : _candidates) {
        if (!candidate.otherKind && !candidate.farLast && candidate.lastHeartbeatMsecs != kNever
            && candidate.lastHeartbeatMsecs > _vehicleHeardMsecs && nowMsecs - candidate.lastHeartbeatMsecs <= silenceMsecs) {
            return true;
        }
    }
    return false;
}

int AutopilotSenders::_lastHeardOwn() const
{
    int last = -1;
    for (int i = 0; i < _own.count(); i++) {
        if (last < 0 || _own[i].lastMsecs > _own[last].lastMsecs) {
            last = i;
        }
    }
    return last;
}

// ---- what is asked ----

bool AutopilotSenders::_fromMaker(LinkInterface* link, quint64 source) const
{
    if (!_makerLink) {
        // Made with no sender named (a link with one peer, a test): what comes is the vehicle's.
        return true;
    }
    if (link != _makerLink || source != _makerSource) {
        return false;
    }
    // Made again from a sender that is none of its own: a stand-in, weighed once its heartbeat came.
    for (const Own& own : _own) {
        if (Identity::sameSender(own.linkName, own.source, linkName(link), source)) {
            return true;
        }
    }
    return _own.isEmpty();
}

bool AutopilotSenders::awaitsMaker() const
{
    return _makerLink && isMakerAwaited(_makerLink, _makerSource);
}

bool AutopilotSenders::_ownBeforeMaker(LinkInterface* link, quint64 source) const
{
    // Its own are known by their link's name until heard: the link may not be known yet. One
    // of them that now sends to another of the station's links is the same sender there.
    return link && awaitsMaker()
           && (isOwnByName(knows(link) ? linkName(link) : link->getName(), source) || _ownOnAnotherLink(link, source) >= 0);
}

bool AutopilotSenders::isMakerAwaited(LinkInterface* link, quint64 source) const
{
    return !_started() && _makerLink && link == _makerLink && source == _makerSource && !_fromMaker(link, source);
}

AutopilotSenders::Role AutopilotSenders::role(LinkInterface* link, quint64 source) const
{
    if (!_started()) {
        return _fromMaker(link, source) ? Role::Own : Role::Unknown;
    }
    const int own = _ownIndexConst(link, source);
    if (own >= 0) {
        return _ownRole(own);
    }
    if (_isStandIn(link, source)) {
        return Role::StandIn;
    }
    const int found = _candidateIndex(link, source);
    if (found < 0) {
        return Role::Unknown;
    }
    return _roleOf(_candidates[found]);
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

bool AutopilotSenders::isOwnOnLinkNamed(LinkInterface* link, quint64 source) const
{
    if (isKnownOwn(link, source)) {
        return true;
    }
    if (!link || knows(link)) {
        return false;
    }
    const QString name = link->getName();
    for (const Own& own : _own) {
        if (!own.link && own.source == source && own.linkName == name) {
            return true;
        }
    }
    return false;
}

bool AutopilotSenders::isOwnFromAnotherLink(LinkInterface* link, quint64 source) const
{
    return link && _ownOnAnotherLink(link, source) >= 0;
}

void AutopilotSenders::reportedOnUnheldLink(LinkInterface* link, quint64 source, SameIdAircraft::Reach reach)
{
    if (source == 0 || reach == SameIdAircraft::Reach::Unknown || knowsElsewhere(link, source)) {
        return;
    }
    for (const Own& own : _own) {
        if (own.source == source) {
            return;
        }
    }
    _reportedFrom(link, source, reach == SameIdAircraft::Reach::Far);
}

bool AutopilotSenders::knowsElsewhere(LinkInterface* link, quint64 source) const
{
    if (source == 0) {
        return false;
    }
    if (_standIn.link && _standIn.link != link && _standIn.source == source) {
        return true;
    }
    for (const Candidate& candidate : _candidates) {
        if (candidate.link != link && candidate.source == source) {
            return true;
        }
    }
    return false;
}

bool AutopilotSenders::isKnownOwn(LinkInterface* link, quint64 source) const
{
    return _ownIndexConst(link, source) >= 0;
}

bool AutopilotSenders::isOwnByName(const QString& linkName, quint64 source) const
{
    for (const Own& own : _own) {
        if (own.source == source && own.linkName == linkName) {
            return true;
        }
    }
    return false;
}

bool AutopilotSenders::isVehicle(LinkInterface* link, quint64 source) const
{
    const Role heard = role(link, source);
    return heard == Role::Own || heard == Role::Path || heard == Role::StandIn;
}

bool AutopilotSenders::isPending(LinkInterface* link, quint64 source) const
{
    return _started() && role(link, source) == Role::Pending;
}

bool AutopilotSenders::isPath(LinkInterface* link, quint64 source) const
{
    return _started() && role(link, source) == Role::Path;
}

bool AutopilotSenders::isOtherSender(LinkInterface* link, quint64 source) const
{
    const Role heard = role(link, source);
    return _started() && (heard == Role::Pending || heard == Role::Other);
}

bool AutopilotSenders::isCalledOther(LinkInterface* link, quint64 source) const
{
    const int found = _candidateIndex(link, source);
    return found >= 0 && _candidates[found].calledOther;
}

bool AutopilotSenders::_onLink(const Own& own, LinkInterface* link) const
{
    // Not heard since the vehicle was made again: on the link of its name (as it was when
    // the link was first heard: the link may be gone by now).
    return link && (own.link == link || (!own.link && knows(link) && own.linkName == linkName(link)));
}

bool AutopilotSenders::carriesOwn(LinkInterface* link) const
{
    for (const Own& own : _own) {
        if (_onLink(own, link)) {
            return true;
        }
    }
    return false;
}

bool AutopilotSenders::carriesCopies(LinkInterface* link, qint64 nowMsecs) const
{
    for (const Candidate& candidate : _candidates) {
        if (candidate.link == link && candidate.matched > 0 && nowMsecs - candidate.lastMessageMsecs < _silenceMsecs
            && int(candidate.matched) * 100 >= int(candidate.frames) * kCopyPercent) {
            return true;
        }
    }
    return false;
}

qint64 AutopilotSenders::ownHeardOn(LinkInterface* link) const
{
    qint64 heard = kNever;
    for (const Own& own : _own) {
        if (link && own.link == link) {
            heard = qMax(heard, own.lastMsecs);
        }
    }
    return heard;
}

QString AutopilotSenders::senderName(quint64 source)
{
    const QString host = UDPLink::sourceHost(source);
    return host.isEmpty() ? QString::number(source) : QStringLiteral("%1:%2").arg(host).arg(UDPLink::sourcePort(source));
}

bool AutopilotSenders::knows(LinkInterface* link) const
{
    for (const LinkRecord& record : _links) {
        if (record.link == link) {
            return true;
        }
    }
    return false;
}

int AutopilotSenders::_namingOwn(LinkInterface* link) const
{
    int best = -1;
    for (int i = 0; link && i < _own.count(); i++) {
        const Own& own = _own[i];
        if (!_onLink(own, link)) {
            continue;
        }
        // A path by copies names the vehicle only where no other of its own is; of the
        // others, the one heard last (of two heard in one millisecond, the one whose frame
        // came later).
        const bool copies = own.kind == OwnKind::Copies;
        const bool bestCopies = best >= 0 && _own[best].kind == OwnKind::Copies;
        const bool later = best >= 0
                           && (own.lastMsecs > _own[best].lastMsecs
                               || (own.lastMsecs == _own[best].lastMsecs && own.lastOrder > _own[best].lastOrder));
        if (best < 0 || (bestCopies && !copies) || (bestCopies == copies && later)) {
            best = i;
        }
    }
    return best;
}

quint64 AutopilotSenders::source(LinkInterface* link) const
{
    if (_standIn.link && _standIn.link == link) {
        return _standIn.source;
    }
    const int own = knows(link) ? _namingOwn(link) : -1;
    return own >= 0 ? _own[own].source : 0;
}

quint64 AutopilotSenders::ownSource(LinkInterface* link) const
{
    const int own = _namingOwn(link);
    if (own >= 0) {
        return _own[own].source;
    }
    return _own.isEmpty() ? 0 : _own.first().source;
}

quint64 AutopilotSenders::standIn(LinkInterface* link) const
{
    return _standIn.link && _standIn.link == link ? _standIn.source : 0;
}

QString AutopilotSenders::linkName(LinkInterface* link) const
{
    for (const LinkRecord& record : _links) {
        if (record.link == link) {
            return record.name;
        }
    }
    return QString();
}

AutopilotSenders::Destinations AutopilotSenders::destinations(LinkInterface* link) const
{
    Destinations destinations;
    if (!link || !knows(link)) {
        return destinations;
    }
    for (const Own& own : _own) {
        if (_onLink(own, link)) {
            destinations.append(own.source);
        }
    }
    if (!_started() && link == _makerLink && _fromMaker(link, _makerSource) && !destinations.contains(_makerSource)) {
        // Before its first heartbeat: the sender that made it.
        destinations.append(_makerSource);
    }
    if (destinations.isEmpty()) {
        // Nothing of the vehicle's own here: what is meant for it goes to no sender here.
        destinations.append(kNobody);
        return destinations;
    }
    if (_standIn.link == link) {
        destinations.append(_standIn.source);
    }
    for (const Candidate& candidate : _candidates) {
        // Beside them, never alone: a sender that may stand in now (the vehicle's own all
        // silent), not yet shown elsewhere than the vehicle can be; the vehicle's answer may
        // come from it.
        if (candidate.link == link && candidate.pending && !candidate.otherKind && !candidate.farLast) {
            destinations.append(candidate.source);
        }
    }
    return destinations;
}

AutopilotSenders::Destinations AutopilotSenders::ownDestinations(LinkInterface* link) const
{
    Destinations destinations;
    for (const Own& own : _own) {
        if (_onLink(own, link)) {
            destinations.append(own.source);
        }
    }
    if (destinations.isEmpty()) {
        destinations.append(kNobody);
    }
    return destinations;
}

bool AutopilotSenders::takeDestinationsChanged(LinkInterface* link)
{
    for (LinkRecord& record : _links) {
        if (record.link == link) {
            const bool changed = record.version != _version;
            record.version = _version;
            return changed;
        }
    }
    return false;
}

void AutopilotSenders::remove(LinkInterface* link, bool linkStays)
{
    if (_unclaimedFirstLink == link) {
        _unclaimed.clear();
    }
    for (int i = _unclaimed.count() - 1; i >= 0; i--) {
        if (_unclaimed[i].link == link) {
            _unclaimed.remove(i);
        }
    }
    if (linkStays) {
        // A sender carrying the vehicle's frames there is not judged afresh for the time
        // the vehicle was away from the link (refused for another aircraft heard there).
        for (const Candidate& candidate : _candidates) {
            if (candidate.link != link || candidate.matched == 0 || linkName(link).isEmpty()) {
                continue;
            }
            _keepTally(_copyTallies, CopyTally{ linkName(link), candidate.source, candidate.frames, candidate.matched });
        }
    }
    for (Own& own : _own) {
        if (own.link == link) {
            _release(link, own.source);
            own.link = nullptr;
        }
    }
    if (_standIn.link == link) {
        _release(_standIn.link, _standIn.source);
        _standIn = Candidate();
    }
    for (int i = _candidates.count() - 1; i >= 0; i--) {
        if (_candidates[i].link == link) {
            // A sender last heard from beyond reach (the aircraft a link is refused for) may
            // send on another link from the same address: it is weighed from that report there.
            const quint64 far = _candidates[i].farLast ? _candidates[i].source : 0;
            if (far != 0 && !_farSenders.contains(far)) {
                if (_farSenders.count() >= kMaxCandidates) {
                    _farSenders.remove(0);
                }
                _farSenders.append(far);
            }
            _candidates.remove(i);
        }
    }
    for (int i = _links.count() - 1; i >= 0; i--) {
        if (_links[i].link == link) {
            _links.remove(i);
        }
    }
    _changed();
}

// ---- bookkeeping ----

void AutopilotSenders::_note(LinkInterface* link)
{
    if (!link || knows(link)) {
        return;
    }
    if (_links.count() >= 64) {
        return;
    }
    _links.append(LinkRecord{ link, QPointer<LinkInterface>(link), link->getName(), 0 });
    // The vehicle's own senders known by this link's name (the vehicle made again, or back
    // on a link it had left) are on it: what is meant for the vehicle goes to them there.
    for (Own& own : _own) {
        if (!own.link && own.linkName == _links.last().name) {
            own.link = link;
            _keep(link, own.source);
            _changed();
        }
    }
}

int AutopilotSenders::_ownIndexConst(LinkInterface* link, quint64 source) const
{
    if (!link) {
        return -1;
    }
    for (int i = 0; i < _own.count(); i++) {
        const Own& own = _own[i];
        if (own.source == source && _onLink(own, link)) {
            return i;
        }
    }
    return -1;
}

int AutopilotSenders::_ownIndex(LinkInterface* link, quint64 source)
{
    const int index = _ownIndexConst(link, source);
    if (index >= 0 && !_own[index].link) {
        // Known by its link's name: heard on this link now.
        Own& own = _own[index];
        own.link = link;
        _note(link);
        _keep(link, source);
        _changed();
    }
    return index;
}

int AutopilotSenders::_candidateIndex(LinkInterface* link, quint64 source) const
{
    for (int i = 0; i < _candidates.count(); i++) {
        if (_candidates[i].link == link && _candidates[i].source == source) {
            return i;
        }
    }
    return -1;
}

int AutopilotSenders::_candidateFor(LinkInterface* link, quint64 source, qint64 nowMsecs)
{
    const int found = _candidateIndex(link, source);
    if (found >= 0) {
        return found;
    }
    if (_candidates.count() >= kMaxCandidates) {
        _forgetOldest();
    }
    Candidate candidate;
    candidate.link = link;
    candidate.source = source;
    candidate.lastMessageMsecs = nowMsecs;
    const QString name = linkName(link);
    for (int i = 0; !name.isEmpty() && i < _copyTallies.count(); i++) {
        if (Identity::sameSender(_copyTallies[i].linkName, _copyTallies[i].source, name, source)) {
            // Its copies before the vehicle left the link and joined it again; a network
            // address is the same sender on any of the station's links.
            candidate.frames = _copyTallies[i].frames;
            candidate.matched = _copyTallies[i].matched;
            _copyTallies.remove(i);
            break;
        }
    }
    for (int i = 0; candidate.source != 0 && candidate.matched == 0 && i < _candidates.count(); i++) {
        Candidate& other = _candidates[i];
        if (other.link != link && other.source == source && other.matched > 0) {
            // One network address is one sender on every link: the copies it brought on
            // another of the station's links go on counting here (a copier whose output
            // moved to this link), and count once.
            candidate.frames = other.frames;
            candidate.matched = other.matched;
            candidate.matchedBehind = other.matchedBehind;
            other.frames = 0;
            other.matched = 0;
            other.matchedBehind = 0;
            break;
        }
    }
    _knownElsewhere(candidate, nowMsecs);
    _candidates.append(candidate);
    return _candidates.count() - 1;
}

void AutopilotSenders::_knownElsewhere(Candidate& candidate, qint64 nowMsecs)
{
    if (candidate.source == 0) {
        // No address: a sender of that link alone.
        return;
    }
    for (const Candidate& other : _candidates) {
        if (other.link != candidate.link && other.source == candidate.source && other.numbersBeside
            && nowMsecs - qMax(other.lastHeartbeatMsecs, other.lastMessageMsecs) <= _silenceMsecs) {
            // Its numbers ran beside the vehicle's there, and it goes on: another autopilot
            // here too, carrying nothing on.
            candidate.numbersBeside = true;
        }
    }
    for (const Candidate& other : _candidates) {
        if (other.link != candidate.link && other.source == candidate.source && other.farLast) {
            candidate.farLast = true;
            return;
        }
    }
    for (int i = 0; i < _farSenders.count(); i++) {
        if (_farSenders[i] == candidate.source) {
            candidate.farLast = true;
            _farSenders.remove(i);
            return;
        }
    }
}

void AutopilotSenders::_reportedFrom(LinkInterface* link, quint64 source, bool far)
{
    if (source == 0) {
        // No address: a sender of that link alone.
        return;
    }
    // One network address is one sender on every link: where it reported from last holds
    // for it on the station's other links too, and for it not known here yet (no
    // heartbeat of the autopilot from it, or none since it was forgotten).
    for (Candidate& other : _candidates) {
        if (other.link != link && other.source == source && other.farLast != far) {
            other.farLast = far;
            if (other.pending) {
                _changed();
            }
        }
    }
    const int kept = int(std::find(_farSenders.begin(), _farSenders.end(), source) - _farSenders.begin());
    if (!far && kept < _farSenders.count()) {
        _farSenders.remove(kept);
    } else if (far && kept == _farSenders.count() && _candidateIndex(link, source) < 0) {
        if (_farSenders.count() >= kMaxCandidates) {
            _farSenders.remove(0);
        }
        _farSenders.append(source);
    }
}

void AutopilotSenders::_forgetOldest()
{
    auto heard = [](const Candidate& candidate) { return qMax(candidate.lastHeartbeatMsecs, candidate.lastMessageMsecs); };
    int oldest = 0;
    for (int i = 1; i < _candidates.count(); i++) {
        if (heard(_candidates[i]) < heard(_candidates[oldest])) {
            oldest = i;
        }
    }
    if (_candidates[oldest].pending) {
        _changed();
    }
    _candidates.remove(oldest);
}

void AutopilotSenders::_keep(LinkInterface* link, quint64 source)
{
    for (const LinkRecord& record : _links) {
        if (record.link == link && record.alive) {
            record.alive->keepReplyTarget(source);
            return;
        }
    }
}

void AutopilotSenders::_release(LinkInterface* link, quint64 source)
{
    // A link already gone took its reply targets with it.
    for (const LinkRecord& record : _links) {
        if (record.link == link && record.alive) {
            record.alive->releaseReplyTarget(source);
            return;
        }
    }
}

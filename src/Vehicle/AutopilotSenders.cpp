#include "AutopilotSenders.h"

#include "LinkInterface.h"
#include "UDPLink.h"

AutopilotSenders::AutopilotSenders()
{
    _clock.start();
}

AutopilotSenders::~AutopilotSenders()
{
    for (const Entry& entry : qAsConst(_entries)) {
        _release(entry);
    }
}

AutopilotSenders::Heartbeat AutopilotSenders::heartbeat(LinkInterface* link, quint64 source, qint64 silenceMsecs)
{
    return heartbeatAt(link, source, silenceMsecs, _clock.elapsed());
}

AutopilotSenders::Heartbeat AutopilotSenders::heartbeatAt(LinkInterface* link, quint64 source, qint64 silenceMsecs, qint64 nowMsecs)
{
    const int index = _indexOf(link);
    if (index < 0) {
        Entry entry;
        entry.link = link;
        entry.alive = link;
        entry.linkName = link ? link->getName() : QString();
        entry.source = source;
        entry.lastHeardMsecs = nowMsecs;
        _entries.append(entry);
        if (link) {
            link->keepReplyTarget(source);
        }
        return Heartbeat::First;
    }
    Entry& entry = _entries[index];
    if (source == entry.source) {
        fromVehicleAt(link, source, nowMsecs);
        return Heartbeat::Known;
    }

    int found = -1;
    for (int i = 0; i < entry.candidates.count(); i++) {
        if (entry.candidates[i].source == source) {
            found = i;
            break;
        }
    }
    if (found >= 0 && entry.candidates[found].refused && !entry.candidates[found].besideTold
        && nowMsecs - entry.candidates[found].lastHeardMsecs >= silenceMsecs) {
        // Quiet for the silence bound: judged afresh, as a sender not heard before. One
        // that was heard beside the vehicle's stays what it was.
        entry.candidates.remove(found);
        found = -1;
    }
    if (found < 0) {
        if (entry.candidates.count() >= kMaxCandidates) {
            _forgetOldest(entry);
        }
        entry.candidates.append(Candidate{ source, nowMsecs, nowMsecs, false, false });
        return Heartbeat::Other;
    }

    Candidate& candidate = entry.candidates[found];
    const bool knownSilent = nowMsecs - entry.lastHeardMsecs >= silenceMsecs;
    const bool keepsSending = nowMsecs - candidate.lastHeardMsecs <= silenceMsecs;
    // A sender the vehicle had before is weighed afresh once the vehicle's present one is
    // silent (after anything heard from that one since its refusal), whatever it sent
    // beside it.
    if (candidate.formerOwn && knownSilent && candidate.refused && candidate.refusedMsecs <= entry.lastHeardMsecs) {
        candidate.refused = false;
    }
    const bool besideKnown = entry.lastHeardMsecs - candidate.firstHeardMsecs >= silenceMsecs && !(candidate.formerOwn && knownSilent);
    candidate.lastHeardMsecs = nowMsecs;
    if (besideKnown && keepsSending && !candidate.refused && !candidate.besideTold) {
        candidate.pending = false;
        candidate.refused = true;
        candidate.besideTold = true;
        candidate.refusedMsecs = nowMsecs;
        return Heartbeat::Beside;
    }
    candidate.pending = !candidate.refused && knownSilent && keepsSending && !besideKnown;
    return candidate.pending ? Heartbeat::Pending : Heartbeat::Other;
}

void AutopilotSenders::_forgetOldest(Entry& entry)
{
    int oldest = 0;
    for (int i = 1; i < entry.candidates.count(); i++) {
        if (entry.candidates[i].lastHeardMsecs < entry.candidates[oldest].lastHeardMsecs) {
            oldest = i;
        }
    }
    entry.candidates.remove(oldest);
}

bool AutopilotSenders::takeBack(LinkInterface* link, quint64 source, quint64* followed)
{
    return takeBackAt(link, source, _clock.elapsed(), followed);
}

bool AutopilotSenders::takeBackAt(LinkInterface* link, quint64 source, qint64 nowMsecs, quint64* followed)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    Entry& entry = _entries[index];
    if (!entry.followed || source != entry.formerSource || source == entry.source) {
        return false;
    }
    const quint64 given = entry.source;
    for (int i = entry.candidates.count() - 1; i >= 0; i--) {
        if (entry.candidates[i].source == source || entry.candidates[i].source == given) {
            entry.candidates.remove(i);
        }
    }
    if (entry.candidates.count() >= kMaxCandidates) {
        _forgetOldest(entry);
    }
    // The followed sender is another aircraft from now on; the operator has been told of it.
    Candidate other{ given, entry.lastHeardMsecs, entry.lastHeardMsecs, false, true };
    other.formerOwn = true;
    other.besideTold = true;
    other.refusedMsecs = nowMsecs;
    entry.candidates.append(other);
    for (Candidate& candidate : entry.candidates) {
        candidate.pending = false;
    }
    entry.source = source;
    entry.followed = false;
    entry.formerSource = 0;
    entry.lastHeardMsecs = nowMsecs;
    if (entry.alive) {
        entry.alive->keepReplyTarget(source);
        entry.alive->releaseReplyTarget(given);
    }
    if (followed) {
        *followed = given;
    }
    return true;
}

bool AutopilotSenders::isFormerSender(LinkInterface* link, quint64 source) const
{
    const int index = _indexOf(link);
    return index >= 0 && _entries[index].followed && _entries[index].formerSource == source && _entries[index].source != source;
}

bool AutopilotSenders::isRefused(LinkInterface* link, quint64 source) const
{
    const Candidate* candidate = _candidate(link, source);
    return candidate && candidate->refused;
}

bool AutopilotSenders::follow(LinkInterface* link, quint64 source)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    Entry& entry = _entries[index];
    for (int i = 0; i < entry.candidates.count(); i++) {
        const Candidate& candidate = entry.candidates[i];
        if (candidate.source != source || !candidate.pending) {
            continue;
        }
        const quint64 previous = entry.source;
        entry.lastHeardMsecs = candidate.lastHeardMsecs;
        entry.candidates.remove(i);
        entry.followed = true;
        entry.formerSource = previous;
        entry.source = source;
        for (Candidate& other : entry.candidates) {
            other.pending = false;
        }
        if (entry.alive) {
            entry.alive->keepReplyTarget(source);
            entry.alive->releaseReplyTarget(previous);
        }
        return true;
    }
    return false;
}

bool AutopilotSenders::refuse(LinkInterface* link, quint64 source)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return false;
    }
    for (Candidate& candidate : _entries[index].candidates) {
        if (candidate.source == source && candidate.pending) {
            candidate.pending = false;
            candidate.refused = true;
            candidate.refusedMsecs = candidate.lastHeardMsecs;
            return true;
        }
    }
    return false;
}

const AutopilotSenders::Candidate* AutopilotSenders::_candidate(LinkInterface* link, quint64 source) const
{
    const int index = _indexOf(link);
    if (index < 0) {
        return nullptr;
    }
    for (const Candidate& candidate : _entries[index].candidates) {
        if (candidate.source == source) {
            return &candidate;
        }
    }
    return nullptr;
}

bool AutopilotSenders::isPending(LinkInterface* link, quint64 source) const
{
    const Candidate* candidate = _candidate(link, source);
    return candidate && candidate->pending;
}

bool AutopilotSenders::isOtherSender(LinkInterface* link, quint64 source) const
{
    return _candidate(link, source) != nullptr;
}

bool AutopilotSenders::fromVehicle(LinkInterface* link, quint64 source)
{
    return fromVehicleAt(link, source, _clock.elapsed());
}

bool AutopilotSenders::fromVehicleAt(LinkInterface* link, quint64 source, qint64 nowMsecs)
{
    const int index = _indexOf(link);
    if (index < 0) {
        return true;
    }
    Entry& entry = _entries[index];
    if (entry.source != source) {
        return false;
    }
    entry.lastHeardMsecs = nowMsecs;
    // The vehicle is heard where it was: no new sender takes its place now.
    for (Candidate& candidate : entry.candidates) {
        candidate.pending = false;
    }
    return true;
}

bool AutopilotSenders::awaitsJudgement(qint64 silenceMsecs) const
{
    return awaitsJudgementAt(silenceMsecs, _clock.elapsed());
}

bool AutopilotSenders::awaitsJudgementAt(qint64 silenceMsecs, qint64 nowMsecs) const
{
    for (const Entry& entry : _entries) {
        if (nowMsecs - entry.lastHeardMsecs < silenceMsecs / 2) {
            continue;
        }
        for (const Candidate& candidate : entry.candidates) {
            const bool besideKnown = entry.lastHeardMsecs - candidate.firstHeardMsecs >= silenceMsecs && !candidate.formerOwn;
            if (!candidate.refused && !besideKnown && candidate.lastHeardMsecs > entry.lastHeardMsecs
                && nowMsecs - candidate.lastHeardMsecs <= silenceMsecs) {
                return true;
            }
        }
    }
    return false;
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

bool AutopilotSenders::isOwn(LinkInterface* link, quint64 source) const
{
    const int index = _indexOf(link);
    return index < 0 || _entries[index].source == source;
}

quint64 AutopilotSenders::source(LinkInterface* link) const
{
    const int index = _indexOf(link);
    return index < 0 ? 0 : _entries[index].source;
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
    if (index < 0 || _entries[index].source == 0) {
        return destinations;
    }
    const Entry& entry = _entries[index];
    destinations.append(entry.source);
    for (const Candidate& candidate : entry.candidates) {
        if (candidate.pending && !candidate.refused) {
            destinations.append(candidate.source);
        }
    }
    return destinations;
}

void AutopilotSenders::remove(LinkInterface* link)
{
    const int index = _indexOf(link);
    if (index >= 0) {
        _release(_entries[index]);
        _entries.remove(index);
    }
}

int AutopilotSenders::_indexOf(LinkInterface* link) const
{
    for (int i = 0; i < _entries.count(); i++) {
        if (_entries[i].link == link) {
            return i;
        }
    }
    return -1;
}

void AutopilotSenders::_release(const Entry& entry)
{
    // A link already gone took its reply targets with it.
    if (entry.alive) {
        entry.alive->releaseReplyTarget(entry.source);
    }
}

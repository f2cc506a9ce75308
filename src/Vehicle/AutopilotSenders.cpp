#include "AutopilotSenders.h"

#include "LinkInterface.h"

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
        _entries.append(Entry{ link, QPointer<LinkInterface>(link), source, nowMsecs, {} });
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
    if (found >= 0 && entry.candidates[found].refused && nowMsecs - entry.candidates[found].lastHeardMsecs >= silenceMsecs) {
        // Quiet for the silence bound: judged afresh, as a sender not heard before.
        entry.candidates.remove(found);
        found = -1;
    }
    if (found < 0) {
        if (entry.candidates.count() >= kMaxCandidates) {
            int oldest = 0;
            for (int i = 1; i < entry.candidates.count(); i++) {
                if (entry.candidates[i].lastHeardMsecs < entry.candidates[oldest].lastHeardMsecs) {
                    oldest = i;
                }
            }
            entry.candidates.remove(oldest);
        }
        entry.candidates.append(Candidate{ source, nowMsecs, nowMsecs, false, false });
        return Heartbeat::Other;
    }

    Candidate& candidate = entry.candidates[found];
    const bool knownSilent = nowMsecs - entry.lastHeardMsecs >= silenceMsecs;
    const bool keepsSending = nowMsecs - candidate.lastHeardMsecs <= silenceMsecs;
    const bool besideKnown = entry.lastHeardMsecs - candidate.firstHeardMsecs >= silenceMsecs;
    candidate.lastHeardMsecs = nowMsecs;
    candidate.pending = !candidate.refused && knownSilent && keepsSending && !besideKnown;
    return candidate.pending ? Heartbeat::Pending : Heartbeat::Other;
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
            const bool besideKnown = entry.lastHeardMsecs - candidate.firstHeardMsecs >= silenceMsecs;
            if (!candidate.refused && !besideKnown && candidate.lastHeardMsecs > entry.lastHeardMsecs
                && nowMsecs - candidate.lastHeardMsecs <= silenceMsecs) {
                return true;
            }
        }
    }
    return false;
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

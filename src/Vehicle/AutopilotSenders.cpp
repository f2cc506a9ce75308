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
        entry.lastHeardMsecs = nowMsecs;
        return Heartbeat::Known;
    }

    int found = -1;
    for (int i = 0; i < entry.candidates.count(); i++) {
        if (entry.candidates[i].source == source) {
            found = i;
            break;
        }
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
        entry.candidates.append(Candidate{ source, nowMsecs, nowMsecs });
        return Heartbeat::Other;
    }

    Candidate& candidate = entry.candidates[found];
    const bool knownSilent = nowMsecs - entry.lastHeardMsecs >= silenceMsecs;
    const bool keepsSending = nowMsecs - candidate.lastHeardMsecs <= silenceMsecs;
    const bool besideKnown = entry.lastHeardMsecs - candidate.firstHeardMsecs >= silenceMsecs;
    candidate.lastHeardMsecs = nowMsecs;
    if (!knownSilent || !keepsSending || besideKnown) {
        return Heartbeat::Other;
    }

    const quint64 previous = entry.source;
    entry.candidates.remove(found);
    entry.source = source;
    entry.lastHeardMsecs = nowMsecs;
    if (entry.alive) {
        entry.alive->keepReplyTarget(source);
        entry.alive->releaseReplyTarget(previous);
    }
    return Heartbeat::Adopted;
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
    return true;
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

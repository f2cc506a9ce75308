/*
 * Judges by distance and elapsed time whether a link's positions belong to the vehicle. position()
 * compares a pending link with the last position taken, using reach(), and each position it takes
 * becomes the reference for the next. It only returns the verdict: dropping the link and
 * remembering it is the work of refuse(). Links and refusals are kept in separate lists, so a
 * refusal outlasts the link's entry.
 */
#include "SameIdAircraft.h"

#include "LinkInterface.h"

void SameIdAircraft::addConfirmed(LinkInterface* link)
{
    const int index = _linkIndex(link);
    if (index >= 0) {
        // Confirms a pending link in place; addPending(), by contrast, leaves a known link alone,
        // so it cannot undo a confirmation.
        _links[index].confirmed = true;
    } else {
        _links.append(Link{ link, true });
    }
}

void SameIdAircraft::addPending(LinkInterface* link)
{
    if (_linkIndex(link) < 0) {
        _links.append(Link{ link, false });
    }
}

void SameIdAircraft::remove(LinkInterface* link)
{
    const int index = _linkIndex(link);
    if (index >= 0) {
        _links.remove(index);
    }
}

bool SameIdAircraft::isPending(LinkInterface* link) const
{
    const int index = _linkIndex(link);
    return index >= 0 && !_links[index].confirmed;
}

SameIdAircraft::Position SameIdAircraft::position(LinkInterface* link, const QGeoCoordinate& coordinate, qint64 nowMsecs,
                                                  double* distanceMeters)
{
    // An invalid coordinate says nothing about whose it is: the link is not confirmed by it and
    // the reference stays.
    if (!coordinate.isValid()) {
        return Position::Take;
    }
    const int index = _linkIndex(link);
    if (index >= 0 && !_links[index].confirmed) {
        switch (reach(coordinate, nowMsecs, distanceMeters)) {
        case Reach::Unknown:
            // With no reference and no confirmed link left, nothing contradicts this link, so it
            // is confirmed and its position becomes the first reference.
            if (_hasConfirmed()) {
                return Position::Hold;
            }
            break;
        case Reach::Far:
            return Position::Refuse;
        case Reach::Near:
            break;
        }
        _links[index].confirmed = true;
    }
    _lastPosition = coordinate;
    _lastPositionMsecs = nowMsecs;
    return Position::Take;
}

SameIdAircraft::Reach SameIdAircraft::reach(const QGeoCoordinate& coordinate, qint64 nowMsecs, double* distanceMeters) const
{
    if (!_lastPosition.isValid() || !coordinate.isValid()) {
        return Reach::Unknown;
    }
    const double distance = _lastPosition.distanceTo(coordinate);
    if (distance > reachMeters(nowMsecs - _lastPositionMsecs)) {
        if (distanceMeters) {
            *distanceMeters = distance;
        }
        return Reach::Far;
    }
    return Reach::Near;
}

double SameIdAircraft::reachMeters(qint64 ageMsecs)
{
    // For a position 10 s old this gives 1000 + 150 * 10 = 2500 m. A negative age counts as zero,
    // so the result is at least 1000 m.
    return kSameAircraftMeters + kMaxSpeedMetersPerSec * (qMax<qint64>(0, ageMsecs) / 1000.0);
}

bool SameIdAircraft::refuse(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs)
{
    remove(link);
    // Must come before the lookup: a new link can be allocated at a deleted one's address and
    // would otherwise inherit its refusal.
    _dropDeadRefusals();
    const int index = _refusalIndex(link);
    if (index >= 0) {
        Refusal& refusal = _refusals[index];
        // Worked out before the time is overwritten. With a lapse of 5000 and a last heartbeat at
        // 1000, a call at 5999 returns false and one at 6000 returns true.
        const bool lapsed = nowMsecs - refusal.lastHeardMsecs >= lapseMsecs;
        refusal.lastHeardMsecs = nowMsecs;
        return lapsed;
    }
    if (_refusals.count() >= kMaxRefused) {
        int oldest = 0;
        for (int i = 1; i < _refusals.count(); i++) {
            if (_refusals[i].lastHeardMsecs < _refusals[oldest].lastHeardMsecs) {
                oldest = i;
            }
        }
        _refusals.remove(oldest);
    }
    _refusals.append(Refusal{ link, QPointer<LinkInterface>(link), nowMsecs });
    return true;
}

bool SameIdAircraft::refusedHeartbeat(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs)
{
    if (!isRefused(link, nowMsecs, lapseMsecs)) {
        return false;
    }
    // A lapsed refusal never gets here, so a late heartbeat cannot revive it. The index is valid
    // because isRefused() has just found the entry.
    _refusals[_refusalIndex(link)].lastHeardMsecs = nowMsecs;
    return true;
}

bool SameIdAircraft::isRefused(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs) const
{
    const int index = _refusalIndex(link);
    return index >= 0 && _refusals[index].alive && nowMsecs - _refusals[index].lastHeardMsecs < lapseMsecs;
}

int SameIdAircraft::_linkIndex(LinkInterface* link) const
{
    for (int i = 0; i < _links.count(); i++) {
        if (_links[i].link == link) {
            return i;
        }
    }
    return -1;
}

int SameIdAircraft::_refusalIndex(LinkInterface* link) const
{
    for (int i = 0; i < _refusals.count(); i++) {
        if (_refusals[i].link == link) {
            return i;
        }
    }
    return -1;
}

void SameIdAircraft::_dropDeadRefusals()
{
    // Backwards, so a removal shifts only entries already visited.
    for (int i = _refusals.count() - 1; i >= 0; i--) {
        if (!_refusals[i].alive) {
            _refusals.remove(i);
        }
    }
}

bool SameIdAircraft::_hasConfirmed() const
{
    for (const Link& entry : _links) {
        if (entry.confirmed) {
            return true;
        }
    }
    return false;
}

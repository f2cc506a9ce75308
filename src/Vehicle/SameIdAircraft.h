#pragma once

#include <QGeoCoordinate>
#include <QPointer>
#include <QVector>
#include <QtGlobal>

class LinkInterface;

// Whether each of a vehicle's links carries the vehicle itself or another aircraft that
// uses the same system id (two aircraft set up alike, each on its own radio).
//
// The link that brought the vehicle is the vehicle's. A link that joins later with
// heartbeats of the vehicle's type may carry the vehicle over a second path, or another
// aircraft: it is pending until it brings a position. A position close to the one the
// vehicle last took (how close depends on how old that is: the vehicle can have flown
// on since) confirms it; one far from it shows another aircraft, and the link is
// refused. While the vehicle has taken no position yet, the positions of a pending link
// are held back as long as a confirmed link remains: they may be another aircraft's.
//
// A refused link (also one whose heartbeats announce another vehicle type) stays
// refused while it goes on bringing that system id's heartbeats; once it has been quiet
// for the lapse the caller gives, it is judged afresh.
class SameIdAircraft
{
public:
    // How far apart two positions of the same aircraft can be at the same moment (two
    // receivers, rounding, a position estimate against a raw fix), and how fast an
    // aircraft can have flown on since the vehicle's last position.
    static constexpr double kSameAircraftMeters   = 1000.0;
    static constexpr double kMaxSpeedMetersPerSec = 150.0;
    // Refused links remembered at most; the one heard longest ago makes room.
    static constexpr int    kMaxRefused = 16;

    enum class Position {
        Take,       // the vehicle's: take it
        Hold,       // not known yet whose: do not take it
        Refuse,     // another aircraft's: the link is refused (refuse() has been called)
    };

    // The link that brought the vehicle, and links that joined it since.
    void addConfirmed(LinkInterface* link);
    void addPending(LinkInterface* link);
    // The link has left the vehicle (its refusal, if any, stays).
    void remove(LinkInterface* link);
    bool isPending(LinkInterface* link) const;

    // A position from link at nowMsecs (any monotonic clock, the same for all calls).
    // For Refuse, *distanceMeters is the distance to the vehicle's position.
    Position position(LinkInterface* link, const QGeoCoordinate& coordinate, qint64 nowMsecs, double* distanceMeters = nullptr);
    // The vehicle's position (the last taken) and when it was taken; invalid before one.
    QGeoCoordinate lastPosition() const { return _lastPosition; }
    qint64 lastPositionMsecs() const { return _lastPositionMsecs; }
    // The vehicle's position taken back to an earlier one (what came since was another's).
    void setLastPosition(const QGeoCoordinate& coordinate, qint64 msecs)
    {
        _lastPosition = coordinate;
        _lastPositionMsecs = msecs;
    }
    // How far from its last position an aircraft can be ageMsecs after it.
    static double reachMeters(qint64 ageMsecs);

    // Whether an aircraft at coordinate at nowMsecs can be the vehicle, judged from the
    // vehicle's last position and its age (taking nothing). For Far, *distanceMeters is
    // the distance to the vehicle's position.
    enum class Reach {
        Unknown,    // the vehicle has taken no position yet (or coordinate is invalid)
        Near,       // within reach: can be the vehicle
        Far,        // beyond reach: another aircraft
    };
    Reach reach(const QGeoCoordinate& coordinate, qint64 nowMsecs, double* distanceMeters = nullptr) const;

    // Refuses the link (or notes one more heartbeat of a link refused already). True
    // when this begins a refusal: the first, or the first after it lapsed.
    bool refuse(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs);
    // Whether the link is refused at nowMsecs; a heartbeat on it keeps it so.
    bool refusedHeartbeat(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs);
    bool isRefused(LinkInterface* link, qint64 nowMsecs, qint64 lapseMsecs) const;

private:
    struct Link {
        LinkInterface*  link;
        bool            confirmed;
    };
    struct Refusal {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;      // a link deleted takes its refusal with it
        qint64                  lastHeardMsecs;
    };

    int  _linkIndex(LinkInterface* link) const;
    int  _refusalIndex(LinkInterface* link) const;
    void _dropDeadRefusals();
    bool _hasConfirmed() const;

    QVector<Link>       _links;
    QVector<Refusal>    _refusals;
    QGeoCoordinate      _lastPosition;
    qint64              _lastPositionMsecs = 0;
};

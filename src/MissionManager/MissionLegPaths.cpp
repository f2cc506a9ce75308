#include "MissionLegPaths.h"

#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"

#include <QElapsedTimer>

namespace {

// Ends that meet: the same place on the map (a leg's altitudes play no part in the line).
bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.latitude() == b.latitude() && a.longitude() == b.longitude();
}

} // namespace

MissionLegPaths::MissionLegPaths(QObject* parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, [this]() {
        if (_stale) {
            _rebuild();
        } else {
            _watchMore();
        }
    });
}

void MissionLegPaths::setSegments(QmlObjectListModel* segments)
{
    if (segments == _segments) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_modelConnections)) {
        disconnect(connection);
    }
    _modelConnections.clear();
    for (const Watch& watch : qAsConst(_watched)) {
        disconnect(watch.coordinate1);
        disconnect(watch.coordinate2);
    }
    _watched.clear();
    _unwatched.clear();
    _segments = segments;
    if (_segments) {
        _modelConnections << connect(_segments, &QAbstractItemModel::modelReset, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsInserted, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsRemoved, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsMoved, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QObject::destroyed, this, &MissionLegPaths::_schedule);
    }
    emit segmentsChanged();
    _rebuild();
}

void MissionLegPaths::_schedule()
{
    _stale = true;
    if (!_timer.isActive()) {
        _timer.start();
    }
}

// Follows the ends of the next segments of the list not yet followed. An end may move
// without the list being built again (a pattern laid out anew moves its exit, and the leg
// out of it follows). A list of thousands of new segments is followed over several turns:
// a segment whose ends are no longer where the runs were joined from has the runs joined
// again.
void MissionLegPaths::_watchMore()
{
    QElapsedTimer clock;
    clock.start();
    int followed = 0;
    while (!_unwatched.isEmpty()) {
        if (followed >= kWatchSliceSegments && clock.elapsed() >= kWatchSliceMsecs) {
            _timer.start();
            return;
        }
        // The list is as it was when the indexes were taken: any change of it makes the
        // runs stale and they are built anew before any more is followed.
        const QPair<int, int> next = _unwatched.takeLast();
        auto* segment = static_cast<FlightPathSegment*>(_segments->get(next.first));
        Watch& watch = _watched[segment];
        if (watch.build == _build) {
            continue;   // listed twice
        }
        watch.build = _build;
        watch.coordinate1 = connect(segment, &FlightPathSegment::coordinate1Changed, this, &MissionLegPaths::_schedule);
        watch.coordinate2 = connect(segment, &FlightPathSegment::coordinate2Changed, this, &MissionLegPaths::_schedule);
        ++followed;
        const Leg& joined = _legs.at(next.second);
        if (!samePlace(segment->coordinate1(), joined.from) || !samePlace(segment->coordinate2(), joined.to)) {
            _schedule();
        }
    }
}

QVector<QGeoPath> MissionLegPaths::joinLegs(const QVector<Leg>& legs)
{
    QVector<QGeoPath> runs;
    QList<QGeoCoordinate> run;
    const auto endRun = [&runs, &run]() {
        if (run.count() >= 2) {
            runs.append(QGeoPath(run));
        }
        run.clear();
    };
    for (const Leg& leg : legs) {
        if (!leg.from.isValid() || !leg.to.isValid()) {
            endRun();
            continue;
        }
        if (run.isEmpty() || !samePlace(run.last(), leg.from)) {
            endRun();
            run.append(leg.from);
        }
        run.append(leg.to);
    }
    endRun();
    return runs;
}

void MissionLegPaths::_rebuild()
{
    _timer.stop();
    _stale = false;
    _unwatched.clear();
    // The segments followed and still in the list are marked with this build's number.
    ++_build;
    QVector<Leg> legs;
    const int count = _segments ? _segments->count() : 0;
    legs.reserve(count);
    for (int i = 0; i < count; i++) {
        auto* segment = qobject_cast<FlightPathSegment*>(_segments->get(i));
        if (!segment) {
            continue;
        }
        legs.append({ segment->coordinate1(), segment->coordinate2() });
        const auto followed = _watched.find(segment);
        if (followed != _watched.end() && followed->coordinate1) {
            followed->build = _build;
        } else {
            _unwatched.append({ i, legs.count() - 1 });
        }
    }
    // Segments no longer in the list are no longer followed (nor those gone, whose
    // addresses new ones may have).
    for (auto it = _watched.begin(); it != _watched.end();) {
        if (it->build == _build) {
            ++it;
            continue;
        }
        disconnect(it->coordinate1);
        disconnect(it->coordinate2);
        it = _watched.erase(it);
    }
    _legs = legs;
    _watchMore();

    QVector<QGeoPath> paths = joinLegs(legs);
    if (paths == _paths) {
        return;
    }
    _paths = paths;
    _published.clear();
    _published.reserve(_paths.count());
    for (const QGeoPath& path : qAsConst(_paths)) {
        _published.append(QVariant::fromValue(path));
    }
    emit pathsChanged();
}

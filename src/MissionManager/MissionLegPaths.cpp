#include "MissionLegPaths.h"

#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"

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
    connect(&_timer, &QTimer::timeout, this, &MissionLegPaths::_rebuild);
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
    if (!_timer.isActive()) {
        _timer.start();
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
    QVector<Leg> legs;
    QHash<QObject*, Watch> watched;
    const int count = _segments ? _segments->count() : 0;
    legs.reserve(count);
    watched.reserve(count);
    for (int i = 0; i < count; i++) {
        auto* segment = qobject_cast<FlightPathSegment*>(_segments->get(i));
        if (!segment) {
            continue;
        }
        legs.append({ segment->coordinate1(), segment->coordinate2() });
        Watch& watch = watched[segment];
        if (watch.coordinate1) {
            continue;   // listed twice
        }
        const auto followed = _watched.find(segment);
        if (followed != _watched.end() && followed->coordinate1) {
            watch = *followed;
            _watched.erase(followed);
            continue;
        }
        // An end may move without the list being built again (a pattern laid out anew
        // moves its exit, and the leg out of it follows).
        watch.coordinate1 = connect(segment, &FlightPathSegment::coordinate1Changed, this, &MissionLegPaths::_schedule);
        watch.coordinate2 = connect(segment, &FlightPathSegment::coordinate2Changed, this, &MissionLegPaths::_schedule);
    }
    // Segments no longer in the list are no longer followed.
    for (const Watch& watch : qAsConst(_watched)) {
        disconnect(watch.coordinate1);
        disconnect(watch.coordinate2);
    }
    _watched.swap(watched);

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

#include "MissionLegPaths.h"

#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"
#include "Utility/LoopPass.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Ends that meet: the same place on the map (a leg's altitudes play no part in the line).
bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.latitude() == b.latitude() && a.longitude() == b.longitude();
}

} // namespace

void MissionLegPaths::Cutter::add(const QGeoCoordinate& from, const QGeoCoordinate& to, bool highlighted)
{
    if (!from.isValid() || !to.isValid()) {
        endRun();
        return;
    }
    if (piece.isEmpty() || !samePlace(piece.last(), from) || highlighted != special) {
        endRun();
        piece.append(from);
        special = highlighted;
    }
    piece.append(to);
    if (piece.count() >= piecePoints) {
        pieces.append({ QGeoPath(piece), runs, special });
        // The next piece begins where this one ends.
        piece = QList<QGeoCoordinate>();
        piece.append(to);
    }
}

void MissionLegPaths::Cutter::endRun()
{
    if (piece.isEmpty()) {
        return;
    }
    // A run is two points at the least; a lone point is where its last piece ended.
    if (piece.count() >= 2) {
        pieces.append({ QGeoPath(piece), runs, special });
    }
    ++runs;
    piece = QList<QGeoCoordinate>();
}

QVector<QGeoPath> MissionLegPaths::joinLegs(const QVector<Leg>& legs)
{
    Cutter cutter(INT_MAX);
    for (const Leg& leg : legs) {
        cutter.add(leg.from, leg.to, leg.special);
    }
    cutter.endRun();
    QVector<QGeoPath> runs;
    runs.reserve(cutter.pieces.count());
    for (const Piece& piece : qAsConst(cutter.pieces)) {
        runs.append(piece.path);
    }
    return runs;
}

MissionLegPaths::MissionLegPaths(QObject* parent)
    : QAbstractListModel(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, &MissionLegPaths::_step);
}

MissionLegPaths::~MissionLegPaths() = default;

int MissionLegPaths::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _shown.count();
}

QVariant MissionLegPaths::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _shown.count()) {
        return QVariant();
    }
    const Piece& piece = _shown.at(index.row());
    switch (role) {
    case PathRole:
        return QVariant::fromValue(piece.path);
    case RunRole:
        return piece.run;
    case SpecialRole:
        return piece.special;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MissionLegPaths::roleNames() const
{
    return { { PathRole, "piecePath" }, { RunRole, "run" }, { SpecialRole, "special" } };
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
    _segments = segments;
    if (_segments) {
        _modelConnections << connect(_segments, &QAbstractItemModel::modelReset, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsInserted, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsRemoved, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QAbstractItemModel::rowsMoved, this, &MissionLegPaths::_schedule)
                          << connect(_segments, &QObject::destroyed, this, &MissionLegPaths::_schedule);
    }
    emit segmentsChanged();
    // The segments of the list before are let go as the new list is followed.
    _stale = true;
    _step();
}

void MissionLegPaths::_schedule()
{
    _stale = true;
    if (!_timer.isActive()) {
        _timer.start();
    }
}

// Begins to join the list as it is now. What a build before this one left unfinished is
// dropped, except the segments it began to follow.
void MissionLegPaths::_startBuild()
{
    _stale = false;
    ++_build;
    if (_phase == Phase::Sweep) {
        // Those looked at and let go leave a gap in the middle.
        _watched.erase(_watched.begin() + _sweepKept, _watched.begin() + _sweepRead);
    }
    _fold();
    _cutter = Cutter();
    _changed = false;
    _next = 0;
    _phase = Phase::Walk;
}

// A turn's share of the work: the join, handing the pieces to the map, letting go of the
// segments no longer in the list.
void MissionLegPaths::_step()
{
    _timer.stop();
    SliceClock clock;
    if (_stale) {
        _startBuild();
    }
    if (_phase == Phase::Walk) {
        if (!_walk(clock)) {
            _timer.start();
            return;
        }
        _phase = Phase::Apply;
        _next = 0;
    }
    if (_phase == Phase::Apply) {
        if (!_apply(clock)) {
            _timer.start();
            return;
        }
        _cutter = Cutter();
        if (_changed) {
            emit pathsChanged();
        }
        _phase = Phase::Sweep;
        _sweepRead = 0;
        _sweepKept = 0;
        // A slot of pathsChanged may have changed the plan.
        if (_stale) {
            _timer.start();
            return;
        }
    }
    if (_phase == Phase::Sweep) {
        if (!_sweep(clock)) {
            _timer.start();
            return;
        }
        _phase = Phase::Fold;
        if (clock.over(kSliceMsecs)) {
            _timer.start();
            return;
        }
    }
    if (_phase == Phase::Fold) {
        _fold();
        _phase = Phase::Idle;
    }
}

// Whether the segment is followed already; the entry found is marked with this build.
bool MissionLegPaths::_followed(QObject* segment)
{
    auto it = std::lower_bound(_watched.begin(), _watched.end(), segment,
                               [](const Watch& watch, QObject* key) { return watch.segment < key; });
    for (; it != _watched.end() && it->segment == segment; ++it) {
        if (it->coordinate1) {
            it->build = _build;
            return true;
        }
    }
    return false;
}

// Joins the next segments of the list, and follows the ends of those not yet followed:
// an end that moves after it was read has the lines joined again. True once the whole
// list is joined.
bool MissionLegPaths::_walk(const SliceClock& clock)
{
    const int count = _segments ? _segments->count() : 0;
    int joined = 0;
    // The list is as it was when the build began: any change of it makes the lines stale
    // and the build begins again before any more is joined.
    while (_next < count) {
        if (joined >= kSliceSegments && clock.over(kSliceMsecs)) {
            return false;
        }
        auto* segment = qobject_cast<FlightPathSegment*>(_segments->get(_next++));
        ++joined;
        if (!segment) {
            continue;
        }
        _cutter.add(segment->coordinate1(), segment->coordinate2(), segment->specialVisual());
        if (!_followed(segment)) {
            Watch watch;
            watch.segment = segment;
            watch.coordinate1 = connect(segment, &FlightPathSegment::coordinate1Changed, this, &MissionLegPaths::_schedule);
            watch.coordinate2 = connect(segment, &FlightPathSegment::coordinate2Changed, this, &MissionLegPaths::_schedule);
            watch.special = connect(segment, &FlightPathSegment::specialVisualChanged, this, &MissionLegPaths::_schedule);
            watch.build = _build;
            _fresh.append(std::move(watch));
        }
    }
    _cutter.endRun();
    return true;
}

// Hands the joined pieces to the map, those that differ from what it has, kApplyPoints
// points a turn at the most (the map lays each piece it gets out anew in the frame that
// follows). True once the map has them all.
bool MissionLegPaths::_apply(const SliceClock& clock)
{
    const QVector<Piece>& pieces = _cutter.pieces;
    int points = 0;    // points handed over
    int compared = 0;  // and compared with what the map has
    const auto spent = [&points, &compared, &clock]() {
        return points >= kApplyPoints || (compared >= kApplyPoints && clock.over(kSliceMsecs));
    };
    // Those in both: the changed ones, a run of rows at a time.
    const int common = std::min(pieces.count(), _shown.count());
    while (_next < common) {
        if (spent()) {
            return false;
        }
        compared += pieces.at(_next).path.size();
        if (_shown.at(_next) == pieces.at(_next)) {
            ++_next;
            continue;
        }
        const int first = _next;
        while (_next < common && !spent()
               && !(_shown.at(_next) == pieces.at(_next))) {
            points += pieces.at(_next).path.size();
            _shown[_next] = pieces.at(_next);
            ++_next;
        }
        _changed = true;
        emit dataChanged(index(first), index(_next - 1), { PathRole, RunRole, SpecialRole });
    }
    // New rows at the end.
    while (_shown.count() < pieces.count()) {
        if (spent()) {
            return false;
        }
        const int first = _shown.count();
        int last = first;
        for (int pointsThere = points; last < pieces.count() && (last == first || pointsThere < kApplyPoints); last++) {
            pointsThere += pieces.at(last).path.size();
        }
        beginInsertRows(QModelIndex(), first, last - 1);
        for (int i = first; i < last; i++) {
            points += pieces.at(i).path.size();
            _shown.append(pieces.at(i));
        }
        endInsertRows();
        _changed = true;
    }
    // Rows no longer wanted, from the end.
    while (_shown.count() > pieces.count()) {
        if (spent()) {
            return false;
        }
        int first = _shown.count();
        while (first > pieces.count() && (first == _shown.count() || points < kApplyPoints)) {
            --first;
            points += _shown.at(first).path.size();
        }
        beginRemoveRows(QModelIndex(), first, _shown.count() - 1);
        _shown.erase(_shown.begin() + first, _shown.end());
        endRemoveRows();
        _changed = true;
    }
    return true;
}

// Lets go of the segments this build did not find in the list (and of those gone), a
// slice a turn. True when done.
bool MissionLegPaths::_sweep(const SliceClock& clock)
{
    int looked = 0;
    while (_sweepRead < _watched.count()) {
        if (looked >= kSliceSegments && clock.over(kSliceMsecs)) {
            return false;
        }
        ++looked;
        Watch& watch = _watched[_sweepRead++];
        if (watch.build == _build && watch.coordinate1) {
            if (_sweepKept != _sweepRead - 1) {
                _watched[_sweepKept] = std::move(watch);
            }
            ++_sweepKept;
            continue;
        }
        disconnect(watch.coordinate1);
        disconnect(watch.coordinate2);
        disconnect(watch.special);
        watch = Watch();
    }
    _watched.resize(_sweepKept);
    return true;
}

// The segments a build began to follow join those followed, in the order of addresses.
void MissionLegPaths::_fold()
{
    if (_fresh.isEmpty()) {
        return;
    }
    const auto byAddress = [](const Watch& a, const Watch& b) { return a.segment < b.segment; };
    std::sort(_fresh.begin(), _fresh.end(), byAddress);
    QVector<Watch> all;
    all.reserve(_watched.count() + _fresh.count());
    std::merge(std::make_move_iterator(_watched.begin()), std::make_move_iterator(_watched.end()),
               std::make_move_iterator(_fresh.begin()), std::make_move_iterator(_fresh.end()), std::back_inserter(all),
               byAddress);
    _watched.swap(all);
    _fresh.clear();
}

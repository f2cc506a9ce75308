/*
 * Offers a chosen part of another list model as a model of its own: the markers inside a map
 * region or inside the video picture, thinned to a maximum number with selected ones preferred.
 * The shown rows are persistent indexes into the source, kept in source order, and data is read
 * through them. Changes to settings or source start a timer, whose _update compares wantedRows
 * with what is shown, removes first and then inserts in timed shares. Removals, reorders, resets
 * and destruction of the source act on the shown rows at once.
 */
#include "ArMarkerMapModel.h"

#include "Utility/LoopPass.h"

#include <QGeoCoordinate>
#include <QPointF>
#include <QtQml>

#include <algorithm>

namespace {

// Up to count of rows, spread evenly over them (all of them when they are no more).
QVector<int> spread(const QVector<int>& rows, int count)
{
    if (rows.count() <= count) {
        return rows;
    }
    QVector<int> chosen;
    // No room left gives an empty choice, and the division below never meets a zero.
    if (count <= 0) {
        return chosen;
    }
    chosen.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Ten rows and a count of 4 give the places 0, 2, 5 and 7. As there are more rows than
        // places, no row is chosen twice. The 64-bit product keeps large lists from overflowing
        // int.
        chosen.append(rows.at(int(qint64(i) * rows.count() / count)));
    }
    return chosen;
}

} // namespace

ArMarkerMapModel::ArMarkerMapModel(QObject* parent)
    : QAbstractListModel(parent)
{
    _updateTimer.setSingleShot(true);
    // An interval of zero puts the update off to the event loop, so that many changes made in one
    // turn cost a single pass.
    _updateTimer.setInterval(0);
    connect(&_updateTimer, &QTimer::timeout, this, &ArMarkerMapModel::_update);
}

void ArMarkerMapModel::registerQmlType()
{
    qmlRegisterType<ArMarkerMapModel>("Orvane", 1, 0, "ArMarkerMapModel");
}

int ArMarkerMapModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _shown.count();
}

QVariant ArMarkerMapModel::data(const QModelIndex& index, int role) const
{
    if (!_markers || !index.isValid() || index.row() >= _shown.count()) {
        return {};
    }
    return _markers->data(_shown.at(index.row()), role);
}

// The roles are the source's own, so a delegate written for the full list can read this one by the
// same names.
QHash<int, QByteArray> ArMarkerMapModel::roleNames() const
{
    return _markers ? _markers->roleNames() : QHash<int, QByteArray>();
}

void ArMarkerMapModel::setMarkers(QAbstractItemModel* markers)
{
    if (markers == _markers) {
        return;
    }
    // Only the connections made in _connectMarkers are cut; others that link the two objects stay.
    for (const QMetaObject::Connection& connection : qAsConst(_connections)) {
        disconnect(connection);
    }
    _connections.clear();
    const int countBefore = _shown.count();
    beginResetModel();
    // The old indexes belong to the old source and must be gone before the new one is set, as
    // data() would hand them to the wrong model.
    _shown.clear();
    _markers = markers;
    const QHash<int, QByteArray> roles = roleNames();
    // A role the source doesn't have becomes -1. Without the position role of the current mode
    // nothing is shown; without isLocal or selected, that distinction is simply not made.
    _positionRole = roles.key(QByteArrayLiteral("position"), -1);
    _localRole = roles.key(QByteArrayLiteral("isLocal"), -1);
    _selectedRole = roles.key(QByteArrayLiteral("selected"), -1);
    _videoPositionRole = roles.key(QByteArrayLiteral("videoPosition"), -1);
    endResetModel();
    _connectMarkers();
    emit markersChanged();
    if (countBefore != 0) {
        emit countChanged();
    }
    _schedule();
}

void ArMarkerMapModel::setRegion(const QGeoShape& region)
{
    if (region == _region) {
        return;
    }
    _region = region;
    emit regionChanged();
    _schedule();
}

void ArMarkerMapModel::setMaxMarkers(int maxMarkers)
{
    // A negative maximum counts as 0, which shows nothing. Clamping before the comparison means
    // that setting -5 over 0 is no change.
    maxMarkers = std::max(0, maxMarkers);
    if (maxMarkers == _maxMarkers) {
        return;
    }
    _maxMarkers = maxMarkers;
    emit maxMarkersChanged();
    _schedule();
}

void ArMarkerMapModel::setPicture(bool picture)
{
    if (picture == _picture) {
        return;
    }
    _picture = picture;
    emit pictureChanged();
    _schedule();
}

void ArMarkerMapModel::setLocalOnly(bool localOnly)
{
    if (localOnly == _localOnly) {
        return;
    }
    _localOnly = localOnly;
    emit localOnlyChanged();
    _schedule();
}

// Works out, from the source as it is now, which of its rows should be shown, in ascending order.
// It changes nothing, so _update can call it anew for every share.
QVector<int> ArMarkerMapModel::wantedRows() const
{
    QVector<int> selected;
    QVector<int> others;
    if (!_markers || (_picture ? _videoPositionRole : _positionRole) < 0) {
        return selected;
    }
    // An unset or empty region sets no limit: every marker with a valid position qualifies.
    const bool everywhere = !_region.isValid() || _region.isEmpty();
    const int count = _markers->rowCount();
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = _markers->index(row, 0);
        if (_localOnly && _localRole >= 0 && !_markers->data(index, _localRole).toBool()) {
            continue;
        }
        if (_picture) {
            const QPointF place = _markers->data(index, _videoPositionRole).toPointF();
            // Only places strictly inside the picture pass; (0, 0) doesn't. The negated form also
            // drops NaN coordinates, for which every comparison is false.
            if (!(place.x() > 0 && place.x() < 1 && place.y() > 0 && place.y() < 1)) {
                continue;
            }
        } else {
            const QGeoCoordinate position = _markers->data(index, _positionRole).value<QGeoCoordinate>();
            if (!position.isValid() || !(everywhere || _region.contains(position))) {
                continue;
            }
        }
        if (_selectedRole >= 0 && _markers->data(index, _selectedRole).toBool()) {
            selected.append(row);
        } else {
            others.append(row);
        }
    }
    // The selected markers first; the others share what room is left.
    QVector<int> wanted = spread(selected, _maxMarkers);
    // With a maximum of 100, 30 selected and 500 others give all 30 and 70 spread over the others.
    // With 150 selected, 100 of them take all the room.
    wanted += spread(others, _maxMarkers - wanted.count());
    // The two groups interleave in the source. The merge in _update and the binary search in
    // _shownRowsOf both need ascending rows.
    std::sort(wanted.begin(), wanted.end());
    return wanted;
}

void ArMarkerMapModel::_connectMarkers()
{
    if (!_markers) {
        return;
    }
    QAbstractItemModel* markers = _markers;
    // Handled before the removal, while the indexes still have their row numbers. Afterwards they
    // would be invalid with row -1, and the search by row would no longer find them.
    _connections << connect(markers, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (!parent.isValid()) {
                                    _removeShownOf(first, last);
                                }
                            });
    // Shown indexes shift by themselves when rows are inserted above them, so only the choice has
    // to be made again.
    _connections << connect(markers, &QAbstractItemModel::rowsInserted, this, &ArMarkerMapModel::_schedule);
    _connections << connect(markers, &QAbstractItemModel::rowsRemoved, this, &ArMarkerMapModel::_schedule);
    _connections << connect(markers, &QAbstractItemModel::dataChanged, this, &ArMarkerMapModel::_forwardDataChanged);
    // A list that reorders or resets itself is shown anew: the rows' order is the list's.
    const auto shownAnew = [this]() {
        const bool hadRows = !_shown.isEmpty();
        beginResetModel();
        _shown.clear();
        endResetModel();
        if (hadRows) {
            emit countChanged();
        }
        _schedule();
    };
    _connections << connect(markers, &QAbstractItemModel::rowsMoved, this, shownAnew);
    _connections << connect(markers, &QAbstractItemModel::layoutChanged, this, shownAnew);
    // The reset is opened here and closed in modelReset, spanning that of the source. In between
    // _resetting keeps _update from asking a source that is changing.
    _connections << connect(markers, &QAbstractItemModel::modelAboutToBeReset, this, [this]() {
        _resetting = true;
        beginResetModel();
        _shown.clear();
    });
    _connections << connect(markers, &QAbstractItemModel::modelReset, this, [this]() {
        _resetting = false;
        endResetModel();
        // The count before the reset isn't kept, so the signal is sent even if the list was empty.
        emit countChanged();
        _schedule();
    });
    // By the time destroyed is sent the source can no longer be used as a model, so only the rows
    // held here are touched and no update is scheduled.
    _connections << connect(markers, &QObject::destroyed, this, [this]() {
        const bool hadRows = !_shown.isEmpty();
        beginResetModel();
        _shown.clear();
        endResetModel();
        _connections.clear();
        _resetting = false;
        if (hadRows) {
            emit countChanged();
        }
        _setFilling(false);
    });
}

void ArMarkerMapModel::_schedule()
{
    if (!_markers) {
        return;
    }
    _setFilling(true);
    // A timer already running isn't started again, so a steady stream of changes can't keep
    // pushing the update back.
    if (!_updateTimer.isActive()) {
        _updateTimer.start();
    }
}

// Brings the shown rows in line with wantedRows. Removals are done in full in one pass; insertions
// may take several, with filling true until the last.
void ArMarkerMapModel::_update()
{
    if (!_markers || _resetting) {
        // Giving up loses nothing during a reset, as modelReset schedules an update of its own.
        _setFilling(false);
        return;
    }
    SliceClock clock;
    const int countBefore = _shown.count();
    const QVector<int> wanted = wantedRows();
    // One flag per source row, so that each shown row is checked without searching the wanted
    // list.
    QVector<char> isWanted(_markers->rowCount(), 0);
    for (int row : wanted) {
        isWanted[row] = 1;
    }
    // Rows no longer wanted go first, a run of them at a time from the end.
    for (int last = _shown.count() - 1; last >= 0;) {
        const auto unwanted = [&](int row) {
            const int source = _shown.at(row).row();
            // An index that has lost its source row reports -1 and counts as unwanted.
            return source < 0 || source >= isWanted.count() || !isWanted.at(source);
        };
        if (!unwanted(last)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && unwanted(first - 1)) {
            --first;
        }
        _removeRows(first, last);
        last = first - 1;
    }
    // Then the new ones, in the list's order, for the share of the turn.
    bool more = false;
    // What is left is an ordered part of the wanted rows, so one walk finds the gaps. With 2 and 9
    // shown and 2, 5, 9 wanted, 2 matches at place 0, 5 is inserted at 1 and 9 matches at 2.
    int at = 0;
    int inserted = 0;
    for (int source : wanted) {
        if (at < _shown.count() && _shown.at(at).row() == source) {
            ++at;
            continue;
        }
        // At least one row goes in on each pass, so filling advances even when a single insertion
        // uses up the whole share.
        if (inserted > 0 && clock.over(kInsertMsecs)) {
            more = true;
            break;
        }
        beginInsertRows(QModelIndex(), at, at);
        _shown.insert(at, QPersistentModelIndex(_markers->index(source, 0)));
        endInsertRows();
        ++at;
        ++inserted;
    }
    if (_shown.count() != countBefore) {
        emit countChanged();
    }
    if (more) {
        // The next pass works out the wanted rows afresh, so changes made in the meantime are
        // taken in.
        _updateTimer.start();
    } else {
        _setFilling(false);
    }
}

// Sends no countChanged; that is left to the callers, so _update can tell of the count once for
// the whole pass.
void ArMarkerMapModel::_removeRows(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    _shown.remove(first, last - first + 1);
    endRemoveRows();
}

// Finds the places of the shown rows whose source rows lie in the given range, both ends included.
// With sources 2, 5, 9 shown, 4 to 9 gives {1, 2}, while 3 to 4 gives {1, 0}: a first above the
// second means none.
QPair<int, int> ArMarkerMapModel::_shownRowsOf(int firstSource, int lastSource) const
{
    // The rows are in the list's order: those of a run of the list's rows are one run.
    const auto begin = std::lower_bound(_shown.cbegin(), _shown.cend(), firstSource,
                                        [](const QPersistentModelIndex& shown, int row) { return shown.row() < row; });
    auto end = begin;
    while (end != _shown.cend() && end->row() <= lastSource) {
        ++end;
    }
    return { int(begin - _shown.cbegin()), int(end - _shown.cbegin()) - 1 };
}

// Drops rows the source is about to remove. Others may take up the freed room in the update that
// rowsRemoved schedules.
void ArMarkerMapModel::_removeShownOf(int firstSource, int lastSource)
{
    const QPair<int, int> rows = _shownRowsOf(firstSource, lastSource);
    if (rows.first > rows.second) {
        return;
    }
    _removeRows(rows.first, rows.second);
    emit countChanged();
}

void ArMarkerMapModel::_forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QVector<int>& roles)
{
    if (topLeft.parent().isValid()) {
        return;
    }
    const QPair<int, int> rows = _shownRowsOf(topLeft.row(), bottomRight.row());
    if (rows.first <= rows.second) {
        emit dataChanged(index(rows.first, 0), index(rows.second, 0), roles);
    }
    // A marker moved (on the map or in the picture), selected or no longer local may change
    // what is shown.
    if (roles.isEmpty() || roles.contains(_picture ? _videoPositionRole : _positionRole) || roles.contains(_localRole)
        || roles.contains(_selectedRole)) {
        _schedule();
    }
}

void ArMarkerMapModel::_setFilling(bool filling)
{
    if (filling != _filling) {
        _filling = filling;
        emit fillingChanged();
    }
}

#include "MissionMapItemsModel.h"

#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr int kRegionSettleMsecs = 50;

} // namespace

MissionMapItemsModel::MissionMapItemsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &MissionMapItemsModel::_update);
}

int MissionMapItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _rows.count();
}

QVariant MissionMapItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.count()) {
        return QVariant();
    }
    return role == ObjectRole ? QVariant::fromValue(_rows.at(index.row())) : QVariant();
}

QHash<int, QByteArray> MissionMapItemsModel::roleNames() const
{
    return { { ObjectRole, "object" } };
}

void MissionMapItemsModel::setItems(QmlObjectListModel* items)
{
    if (items == _items) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_itemConnections)) {
        disconnect(connection);
    }
    _itemConnections.clear();
    _forgetFillWanted();
    // The visuals of the list let go go at once: its items go soon after.
    if (!_rows.isEmpty()) {
        beginResetModel();
        _rows.clear();
        endResetModel();
        emit countChanged();
    }
    _items = items;
    if (_items) {
        // At once: a plan of no more than maxItems shows its list as it stands, and an
        // item taken from a larger one loses its visual before it goes.
        const auto changed = [this]() {
            _forgetFillWanted();
            _update();
        };
        _itemConnections << connect(_items, &QAbstractItemModel::rowsInserted, this, changed)
                         << connect(_items, &QAbstractItemModel::rowsRemoved, this, changed)
                         << connect(_items, &QAbstractItemModel::rowsMoved, this, changed)
                         << connect(_items, &QAbstractItemModel::modelReset, this, changed)
                         << connect(_items, &QAbstractItemModel::layoutChanged, this, changed)
                         << connect(_items, &QObject::destroyed, this, [this]() { setItems(nullptr); });
    }
    emit itemsChanged();
    if (_items && _items->count() <= _maxItems) {
        _update();
    } else {
        _schedule(0);
    }
}

void MissionMapItemsModel::setRegion(const QGeoShape& region)
{
    if (region == _region) {
        return;
    }
    _region = region;
    _forgetFillWanted();
    emit regionChanged();
    // Only a plan shown in part follows the region; a pan or zoom is followed once it
    // settles.
    if (_items && _items->count() > _maxItems) {
        _schedule(kRegionSettleMsecs);
    }
}

void MissionMapItemsModel::setCurrentItem(QObject* item)
{
    if (item == _currentItem) {
        return;
    }
    _currentItem = item;
    _forgetFillWanted();
    emit currentItemChanged();
    if (_items && _items->count() > _maxItems) {
        _schedule(0);
    }
}

void MissionMapItemsModel::setMaxItems(int maxItems)
{
    maxItems = std::max(1, maxItems);
    if (maxItems == _maxItems) {
        return;
    }
    _maxItems = maxItems;
    _forgetFillWanted();
    emit maxItemsChanged();
    _schedule(0);
}

void MissionMapItemsModel::_schedule(int delayMsecs)
{
    // A timer, not a posted call: one update for all the changes of a turn (or of a pan).
    if (!_timer.isActive() || delayMsecs < _timer.remainingTime()) {
        _timer.start(delayMsecs);
    }
}

void MissionMapItemsModel::_forgetFillWanted()
{
    _fillWanted.clear();
    _fillWantedValid = false;
}

void MissionMapItemsModel::_setFilling(bool filling)
{
    if (filling != _filling) {
        _filling = filling;
        emit fillingChanged();
    }
}

QVector<QObject*> MissionMapItemsModel::wantedItems() const
{
    QVector<QObject*> wanted;
    if (!_items) {
        return wanted;
    }
    const int count = _items->count();
    if (count <= _maxItems) {
        wanted.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (QObject* object = _items->get(i)) {
                wanted.append(object);
            }
        }
        return wanted;
    }

    // Those always shown, and those in the region; of the latter every stride-th, so that
    // the shown ones spread over the region as the items do.
    const QGeoRectangle bounds = _region.isValid() ? _region.boundingGeoRectangle() : QGeoRectangle();
    QVector<char> always(count, 0);
    QVector<int> inRegion;
    int alwaysCount = 0;
    for (int i = 0; i < count; ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_items->get(i));
        if (!item) {
            continue;
        }
        if (i == 0 || item == _currentItem || !item->isSimpleItem()) {
            always[i] = 1;
            ++alwaysCount;
            continue;
        }
        const QGeoCoordinate coordinate = item->coordinate();
        if (bounds.isValid() && coordinate.isValid() && bounds.contains(coordinate)) {
            inRegion.append(i);
        }
    }
    const int room = std::max(0, _maxItems - alwaysCount);
    const int stride = room == 0 ? 0 : std::max(1, (inRegion.count() + room - 1) / room);
    QVector<char> take = always;
    for (int k = 0; stride > 0 && k < inRegion.count(); k += stride) {
        take[inRegion.at(k)] = 1;
    }
    wanted.reserve(std::min(count, _maxItems + alwaysCount));
    for (int i = 0; i < count; ++i) {
        if (take.at(i)) {
            wanted.append(_items->get(i));
        }
    }
    return wanted;
}

void MissionMapItemsModel::_update()
{
    _timer.stop();
    // A fill's next batch comes to the items wanted when it started, the list, the region,
    // the selection and the bound being as they were then (the model follows those, not
    // the items' positions): a large plan is not walked again for every batch.
    const QVector<QObject*> wanted = _fillWantedValid ? _fillWanted : wantedItems();
    _forgetFillWanted();
    const int countBefore = _rows.count();

    // Rows no longer wanted go, in runs from the end.
    const QSet<QObject*> wantedSet(wanted.cbegin(), wanted.cend());
    for (int last = _rows.count() - 1; last >= 0;) {
        if (wantedSet.contains(_rows.at(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wantedSet.contains(_rows.at(first - 1))) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // The rows left are in the list's order unless its items were moved: then all anew.
    int w = 0;
    bool ordered = true;
    for (QObject* row : qAsConst(_rows)) {
        while (w < wanted.count() && wanted.at(w) != row) {
            ++w;
        }
        if (w == wanted.count()) {
            ordered = false;
            break;
        }
        ++w;
    }
    if (!ordered) {
        beginResetModel();
        _rows.clear();
        endResetModel();
    }

    // The wanted ones not shown go in at their places, all of them for a plan shown whole
    // and a batch a turn for one shown in part.
    const bool whole = !_items || _items->count() <= _maxItems;
    int inserted = 0;
    bool more = false;
    int row = 0;
    for (QObject* object : wanted) {
        if (row < _rows.count() && _rows.at(row) == object) {
            ++row;
            continue;
        }
        if (!whole && inserted == kInsertBatch) {
            more = true;
            break;
        }
        beginInsertRows(QModelIndex(), row, row);
        _rows.insert(row, object);
        endInsertRows();
        ++row;
        ++inserted;
    }
    if (_rows.count() != countBefore || !ordered) {
        emit countChanged();
    }
    // Kept before filling is said: what its receivers change asks anew.
    if (more) {
        _fillWanted = wanted;
        _fillWantedValid = true;
    }
    _setFilling(more);
    if (more) {
        _schedule(0);
    }
}

#include "MissionMapItemsModel.h"

#include "QmlObjectListModel.h"
#include "Utility/LoopPass.h"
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
    _setList(items);
}

void MissionMapItemsModel::_setList(QmlObjectListModel* items)
{
    for (const QMetaObject::Connection& connection : qAsConst(_itemConnections)) {
        disconnect(connection);
    }
    _itemConnections.clear();
    _forgetWanted();
    _leaving.clear();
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
        const auto leaving = [this](const QModelIndex&, int first, int last) {
            const QSet<QObject*> shown(_rows.cbegin(), _rows.cend());
            for (int i = first; i <= last && !shown.isEmpty(); ++i) {
                QObject* object = _items->get(i);
                if (shown.contains(object)) {
                    _leaving.append(object);
                }
            }
        };
        const auto added = [this]() { _listChanged(KeptRows); };
        const auto removed = [this]() { _listChanged(LeavingRows); };
        const auto reset = [this]() { _listChanged(UnlistedRows); };
        _itemConnections << connect(_items, &QAbstractItemModel::rowsAboutToBeRemoved, this, leaving)
                         << connect(_items, &QAbstractItemModel::rowsInserted, this, added)
                         << connect(_items, &QAbstractItemModel::rowsRemoved, this, removed)
                         << connect(_items, &QAbstractItemModel::rowsMoved, this, added)
                         << connect(_items, &QAbstractItemModel::modelReset, this, reset)
                         << connect(_items, &QAbstractItemModel::layoutChanged, this, reset)
                         // The guard is empty by then: let go of the rows all the same.
                         << connect(_items, &QObject::destroyed, this, [this]() { _setList(nullptr); });
    }
    emit itemsChanged();
    if (_items && _items->count() <= _maxItems) {
        _update();
    } else {
        _schedule(0);
    }
}

void MissionMapItemsModel::_listChanged(GoneRows gone)
{
    _forgetWanted();
    if (gone != KeptRows && _items && _items->count() > _maxItems && !_rows.isEmpty()) {
        const int countBefore = _rows.count();
        // The rows of a plan shown in part stay until the walk is whole, but none of an
        // item no longer in the list: those a removal took, or after a reset those not in
        // the list any more.
        if (gone == LeavingRows) {
            const QSet<QObject*> leaving(_leaving.cbegin(), _leaving.cend());
            _removeRows([&](QObject* row) { return leaving.contains(row); });
        } else {
            QSet<QObject*> listed;
            listed.reserve(_items->count());
            for (int i = 0; i < _items->count(); ++i) {
                listed.insert(_items->get(i));
            }
            _removeRows([&](QObject* row) { return !listed.contains(row); });
        }
        _leaving.clear();
        if (_rows.count() != countBefore) {
            emit countChanged();
        }
    }
    _leaving.clear();
    _update();
}

void MissionMapItemsModel::setRegion(const QGeoShape& region)
{
    if (region == _region) {
        return;
    }
    _region = region;
    const bool choosing = _choosing;
    _forgetWanted();
    emit regionChanged();
    // Only a plan shown in part follows the region; a pan or zoom is followed once it
    // settles, a walk begun before starting again then.
    if (_items && _items->count() > _maxItems) {
        if (choosing) {
            _timer.stop();
        }
        _schedule(kRegionSettleMsecs);
    }
}

void MissionMapItemsModel::setCurrentItem(QObject* item)
{
    if (item == _currentItem) {
        return;
    }
    _currentItem = item;
    _forgetWanted();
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
    _forgetWanted();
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

void MissionMapItemsModel::_forgetWanted()
{
    ++_asks;
    _fillWanted.clear();
    _fillWantedValid = false;
    _choice = Choice();
    _choosing = false;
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
    Choice choice;
    _startChoice(choice);
    _walkChoice(choice, count);
    return _chosen(choice);
}

void MissionMapItemsModel::_startChoice(Choice& choice) const
{
    choice = Choice();
    choice.bounds = _region.isValid() ? _region.boundingGeoRectangle() : QGeoRectangle();
    choice.always.fill(0, _items->count());
}

void MissionMapItemsModel::_walkChoice(Choice& choice, int end) const
{
    // Those always shown, and those in the region.
    for (int i = choice.next; i < end; ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_items->get(i));
        if (!item) {
            continue;
        }
        if (i == 0 || item == _currentItem || !item->isSimpleItem() || item->isTakeoffItem()) {
            choice.always[i] = 1;
            ++choice.alwaysCount;
            continue;
        }
        const QGeoCoordinate coordinate = item->coordinate();
        if (choice.bounds.isValid() && coordinate.isValid() && choice.bounds.contains(coordinate)) {
            choice.inRegion.append(i);
        }
    }
    choice.next = std::max(choice.next, end);
}

QVector<QObject*> MissionMapItemsModel::_chosen(const Choice& choice) const
{
    // Of those in the region every stride-th, so that the shown ones spread over the
    // region as the items do.
    const int count = choice.always.count();
    const int room = std::max(0, _maxItems - choice.alwaysCount);
    const int stride = room == 0 ? 0 : std::max(1, (choice.inRegion.count() + room - 1) / room);
    QVector<char> take = choice.always;
    for (int k = 0; stride > 0 && k < choice.inRegion.count(); k += stride) {
        take[choice.inRegion.at(k)] = 1;
    }
    QVector<QObject*> wanted;
    wanted.reserve(std::min(count, _maxItems + choice.alwaysCount));
    for (int i = 0; i < count; ++i) {
        if (take.at(i)) {
            wanted.append(_items->get(i));
        }
    }
    return wanted;
}

template<typename Gone>
void MissionMapItemsModel::_removeRows(Gone gone)
{
    // In runs from the end.
    for (int last = _rows.count() - 1; last >= 0;) {
        if (!gone(_rows.at(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && gone(_rows.at(first - 1))) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void MissionMapItemsModel::_update()
{
    _timer.stop();
    const bool whole = !_items || _items->count() <= _maxItems;
    // A fill's next rows come to the items wanted when it started, the list, the region,
    // the selection and the bound being as they were then (the model follows those, not
    // the items' positions): a large plan is not walked again for every turn of rows.
    QVector<QObject*> wanted;
    if (_fillWantedValid) {
        wanted = _fillWanted;
    } else if (whole) {
        wanted = wantedItems();
    } else {
        // A plan shown in part is walked a slice a turn; its rows change once the walk is
        // whole.
        if (!_choosing) {
            _startChoice(_choice);
            _choosing = true;
        }
        const int count = _items->count();
        _walkChoice(_choice, std::min(count, _choice.next + kChoiceSlice));
        if (_choice.next < count) {
            _schedule(0);
            _setFilling(true);
            return;
        }
        wanted = _chosen(_choice);
    }
    _forgetWanted();
    const int asks = _asks;
    const int countBefore = _rows.count();

    // Rows no longer wanted go.
    const QSet<QObject*> wantedSet(wanted.cbegin(), wanted.cend());
    _removeRows([&](QObject* row) { return !wantedSet.contains(row); });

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
    // and for one shown in part while the share of the turn for them lasts (their visuals
    // are made as they go in).
    SliceClock clock;
    int inserted = 0;
    bool more = false;
    int row = 0;
    for (QObject* object : wanted) {
        if (row < _rows.count() && _rows.at(row) == object) {
            ++row;
            continue;
        }
        if (!whole && inserted > 0 && clock.over(kInsertMsecs)) {
            more = true;
            break;
        }
        beginInsertRows(QModelIndex(), row, row);
        _rows.insert(row, object);
        endInsertRows();
        ++row;
        ++inserted;
    }
    // Kept before the count and filling are said: what their receivers change asks anew,
    // and then its own update follows (or has run).
    if (more && asks == _asks) {
        _fillWanted = wanted;
        _fillWantedValid = true;
    }
    if (_rows.count() != countBefore || !ordered) {
        emit countChanged();
    }
    if (asks != _asks) {
        return;
    }
    _setFilling(more);
    if (more) {
        _schedule(0);
    }
}

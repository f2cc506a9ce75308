/*
 * Holds Wi-Fi networks as rows of a flat Qt list model and gives their display order. Rows are
 * read and changed through roles, and each structural change is bracketed by Qt's begin and end
 * calls so that attached views and proxies stay in step. The find methods return an index that can
 * go straight to setData or remove, which refuse the empty index of a failed search.
 */
#include "WifiModel.h"

WifiModel::WifiModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

WifiModel::~WifiModel() = default;

int WifiModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(_items.size());
}

// An empty QModelIndex has row and column -1 and no model, so it fails here. With 3 items, rows 0
// to 2 pass and 3 fails.
bool WifiModel::isIndexValid(const QModelIndex& index) const
{
    return index.row() >= 0 && index.column() >= 0 && index.model() != nullptr && index.row() < rowCount();
}

QVariant WifiModel::data(const QModelIndex& index, int role) const
{
    if (!isIndexValid(index)) {
        return QVariant();
    }
    // The cast must follow the check: a negative row would wrap to a huge size_t.
    const WifiModelItem& item = *_items.at(static_cast<size_t>(index.row()));
    switch (role) {
    case InUseRole:    return item.inUse();
    case SecurityRole: return item.security();
    case SignalRole:   return item.signal();
    case SsidRole:     return item.ssid();
    case PskRole:      return item.psk();
    default:           return QVariant();
    }
}

bool WifiModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isIndexValid(index)) {
        return false;
    }
    WifiModelItem& item = *_items.at(static_cast<size_t>(index.row()));
    bool changed = false;
    switch (role) {
    case InUseRole:    changed = item.setInUse(value.toBool()); break;
    case SecurityRole: changed = item.setSecurity(value.toString()); break;
    case SignalRole:   changed = item.setSignal(value.toInt()); break;
    case SsidRole:     changed = item.setSsid(value.toString()); break;
    case PskRole:      changed = item.setPsk(value.toString()); break;
    default:           return false;
    }
    if (changed) {
        // An empty role list tells Qt that every role may have changed.
        emit dataChanged(index, index, {});
    }
    // False also means that the value was already the same.
    return changed;
}

QHash<int, QByteArray> WifiModel::roleNames() const
{
    return {
        { InUseRole, "inUse" }, { SecurityRole, "security" }, { SignalRole, "signal" }, { SsidRole, "ssid" }, { PskRole, "psk" },
    };
}

// Takes ownership of the item, which must not be null because the other methods dereference each
// row.
void WifiModel::append(WifiModelItem* item)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    _items.emplace_back(item);
    endInsertRows();
}

bool WifiModel::remove(const QModelIndex& index)
{
    if (!isIndexValid(index)) {
        return false;
    }
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    _items.erase(_items.begin() + index.row());
    endRemoveRows();
    return true;
}

void WifiModel::clear()
{
    // An empty list causes no reset, so views keep their state.
    if (_items.empty()) {
        return;
    }
    beginResetModel();
    _items.clear();
    endResetModel();
}

// The match is exact and case-sensitive; among duplicates the first row wins.
QModelIndex WifiModel::findBySsid(const QString& ssid) const
{
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i]->ssid() == ssid) {
            return index(static_cast<int>(i), 0);
        }
    }
    return QModelIndex();
}

QModelIndex WifiModel::findInUse() const
{
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i]->inUse()) {
            return index(static_cast<int>(i), 0);
        }
    }
    return QModelIndex();
}

// True places left first: in use at 20 precedes unused at 90, and then 70 precedes 40.
bool WifiSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* source = sourceModel();
    const bool leftInUse = source->data(left, WifiModel::InUseRole).toBool();
    const bool rightInUse = source->data(right, WifiModel::InUseRole).toBool();
    if (leftInUse != rightInUse) {
        return leftInUse;
    }
    const int leftSignal = source->data(left, WifiModel::SignalRole).toInt();
    const int rightSignal = source->data(right, WifiModel::SignalRole).toInt();
    if (leftSignal != rightSignal) {
        return leftSignal > rightSignal;
    }
    return source->data(left, WifiModel::SsidRole).toString().toLower()
           < source->data(right, WifiModel::SsidRole).toString().toLower();
}

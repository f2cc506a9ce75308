/*
 * Filters the mission list by name and maps the visible rows back to their entries.
 */
#include "FilterProxyModel.h"

#include "CustomMissionFileInfo.h"
#include "QmlObjectListModel.h"

QObject* FilterProxyModel::get(int i)
{
    // Row i counts visible rows only: if the filter hides source row 0, get(0) returns source row
    // 1. An out-of-range row gives nullptr.
    const QModelIndex source = mapToSource(index(i, 0));
    auto* list = qobject_cast<QmlObjectListModel*>(sourceModel());
    if (!source.isValid() || !list) {
        return nullptr;
    }
    return list->get(source.row());
}

void FilterProxyModel::setProxyFilterByName(QString filterByName)
{
    const QString lower = filterByName.toLower();
    if (lower == _filterByName) {
        return;
    }
    // Stored in lower case because filterAcceptsRow compares it with lowered names.
    _filterByName = lower;
    invalidateFilter();
}

bool FilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (_filterByName.isEmpty()) {
        return true;
    }
    auto* list = qobject_cast<QmlObjectListModel*>(sourceModel());
    if (!list) {
        return false;
    }
    auto* entry = qobject_cast<CustomMissionFileInfo*>(list->get(sourceRow));
    return entry && entry->name().toLower().contains(_filterByName);
}

#pragma once

#include <QtCore/QSortFilterProxyModel>

// The mission list as the popup shows it: the rows whose entry's name holds the
// filter text, in any case; rows keep the list's order.
class FilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    Q_INVOKABLE QObject* get(int i);
    Q_INVOKABLE void setProxyFilterByName(QString filterByName);

    QString filterByName() const { return _filterByName; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString _filterByName;
};

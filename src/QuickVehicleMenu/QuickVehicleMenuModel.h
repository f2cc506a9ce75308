#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "QuickVehicleMenuItem.h"

// The ordered rows of one menu list, owned here: a row is deleted when it is removed
// or when the model goes. Each row's change announcement becomes a change of its row.
class QuickVehicleMenuModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        TitleRole = Qt::UserRole,       // 256
        DescriptionRole,
        IconRole,
        ContentRole,
        StatusRole,
        VisibleRole,
        ClickableRole,                  // 262
    };

    explicit QuickVehicleMenuModel(QObject* parent = nullptr);
    ~QuickVehicleMenuModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Takes the row; row lies between 0 and rowCount().
    void insert(QuickVehicleMenuItem* item, int row);
    void append(QuickVehicleMenuItem* item);
    QModelIndex find(const QVariant& value, int role) const;
    QModelIndex find(const QuickVehicleMenuItem* item) const;
    /// The first row whose untranslated title is key; invalid when none.
    QModelIndex findKey(const QString& key) const;
    bool isIndexValid(const QModelIndex& index) const;
    bool clear();

    // The row object at a row, null outside the model.
    QuickVehicleMenuItem* itemAt(int row) const;

private slots:
    void _childDataChanged(const QuickVehicleMenuItem* child);

private:
    struct Deleter {
        void operator()(QuickVehicleMenuItem* item) const { delete item; }
    };
    std::vector<std::unique_ptr<QuickVehicleMenuItem, Deleter>> _items;
};

// A filtered menu view with one call for QML: a whole row as a map of its role names.
class ExtraMenuProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ExtraMenuProxyModel(QObject* parent = nullptr);

    Q_INVOKABLE QVariantMap get(int index) const;
};

// Shows only the rows whose visible value reads "true".
void setMenuVisibilityFilter(QSortFilterProxyModel* proxy, QuickVehicleMenuModel* source);

#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ServiceBulletinsLog)

// A notice the cloud publishes for a vehicle model or one vehicle: issuer, title,
// dates, an HTML body (fetched separately) and whether the user has read it.
class ServiceBulletin : public QObject
{
    Q_OBJECT

public:
    explicit ServiceBulletin(QObject* parent = nullptr);
    ServiceBulletin(const QJsonObject& json, QObject* parent);

    QString   id() const { return _id; }
    QString   vehicleModel() const { return _vehicleModel; }
    QString   title() const { return _title; }
    QDateTime createdAtDateTime() const { return _createdAt; }
    QDateTime updatedAtDateTime() const { return _updatedAt; }
    QString   createdAt() const;
    QString   updatedAt() const;
    QString   createdAtFormatted() const;
    QString   updatedAtFormatted() const;
    QString   manufacturerDisplayName() const { return _manufacturerDisplayName; }
    bool      acknowledged() const { return _acknowledged; }
    QString   type() const { return _type; }
    QString   body() const { return _body; }
    bool      expanded() const { return _expanded; }

    void setAcknowledged(bool acknowledged);
    void setBody(const QString& body);
    void setExpanded(bool expanded);

    QJsonObject toJson() const;

private:
    QString   _id;
    QString   _vehicleModel;
    QString   _title;
    QDateTime _createdAt;
    QDateTime _updatedAt;
    QString   _manufacturerDisplayName;
    bool      _acknowledged = false;
    QString   _type;
    QString   _body;
    bool      _expanded = false;
};
Q_DECLARE_METATYPE(ServiceBulletin*)

// The bulletins of the current vehicle in the order they arrived. The records'
// parent is the manager; the model deletes them later when it is cleared.
class ServiceBulletinsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        VehicleModelRole,
        TitleRole,
        CreatedAtRole,
        CreatedAtFormattedRole,
        CreatedAtDateTimeRole,
        UpdatedAtRole,
        UpdatedAtFormattedRole,
        UpdatedAtDateTimeRole,
        ManufacturerDisplayNameRole,
        AcknowledgedRole,
        TypeRole,
        BodyRole,
        ExpandedRole,
        PtrRole,
    };

    explicit ServiceBulletinsModel(QObject* parent = nullptr);
    ~ServiceBulletinsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    void addItem(ServiceBulletin* bulletin);
    void clear();
    QModelIndex indexOf(ServiceBulletin* bulletin) const;
    ServiceBulletin* at(const QModelIndex& index) const { return at(index.row()); }
    // The record at a row of this model; null for a row outside it.
    ServiceBulletin* at(int row) const;

private:
    QList<ServiceBulletin*> _bulletins;
};

// Unread bulletins first, newest first, while a list loads; 200 ms after the last
// row arrived the order is kept, so rows do not jump while the user reads them.
class SortedServiceBulletinsModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    static constexpr int kFreezeDelayMs = 200;

    explicit SortedServiceBulletinsModel(QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool sortingEnabled() const { return _sortingEnabled; }

    Q_INVOKABLE QModelIndex mapToSource(const QModelIndex& proxyIndex) const override
    {
        return QSortFilterProxyModel::mapToSource(proxyIndex);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool   _sortingEnabled = true;
    QTimer _freezeTimer;
};

/*
 * Turns bulletin JSON into records, offers them as list rows and orders those rows for display. A
 * record reads its fields from JSON once and writes them back under the same keys; the list model
 * maps each role to one getter. The record setters emit nothing, so a change that views must see
 * goes through setData(), which reports it with dataChanged. The sorting proxy compares records
 * through the source model's roles, and its sorting switches off shortly after rows stop arriving
 * and on again at a model reset.
 */
#include "ServiceBulletinsModel.h"

#include "Utility/DateUtils.h"

ORV_LOGGING_CATEGORY(ServiceBulletinsLog, "ServiceBulletinsLog")

namespace {
// The constructor of the object declared here runs during static initialisation, so the pointer
// type is registered by name without any explicit call.
struct RegisterBulletinPointer {
    RegisterBulletinPointer() { qRegisterMetaType<ServiceBulletin*>("ServiceBulletin*"); }
} registerBulletinPointer;

// A missing key or a value that is not a JSON string gives an empty string: a numeric id of 42 is
// read as "".
QString text(const QJsonObject& json, const char* key)
{
    return json.value(QLatin1String(key)).toString();
}

// Text that is not an ISO date, including the empty text of a missing key, gives an invalid
// QDateTime.
QDateTime dateTime(const QJsonObject& json, const char* key)
{
    return QDateTime::fromString(text(json, key), Qt::ISODate);
}
} // namespace

ServiceBulletin::ServiceBulletin(QObject* parent)
    : QObject(parent)
{
}

// No field is required. A bulletin without a boolean "acknowledged" counts as unread, and the
// expanded state is not read, so a new record starts collapsed.
ServiceBulletin::ServiceBulletin(const QJsonObject& json, QObject* parent)
    : QObject(parent)
    , _id(text(json, "id"))
    , _vehicleModel(text(json, "vehicleModelDisplayName"))
    , _title(text(json, "title"))
    , _createdAt(dateTime(json, "createdAt"))
    , _updatedAt(dateTime(json, "updatedAt"))
    , _manufacturerDisplayName(text(json, "manufacturerDisplayName"))
    , _acknowledged(json.value(QStringLiteral("acknowledged")).toBool(false))
    , _type(text(json, "type"))
    , _body(text(json, "body"))
{
}

QString ServiceBulletin::createdAt() const { return DateUtils::toLocaleDate(_createdAt); }
QString ServiceBulletin::updatedAt() const { return DateUtils::toLocaleDate(_updatedAt); }
QString ServiceBulletin::createdAtFormatted() const { return DateUtils::toRelativeDate(_createdAt, 7); }
QString ServiceBulletin::updatedAtFormatted() const { return DateUtils::toRelativeDate(_updatedAt, 7); }

void ServiceBulletin::setAcknowledged(bool acknowledged)
{
    if (acknowledged == _acknowledged) {
        return;
    }
    qCDebug(ServiceBulletinsLog) << "setAcknowledged" << "Marking bulletin" << _id << "as"
                                 << (acknowledged ? "read" : "not read");
    _acknowledged = acknowledged;
}

void ServiceBulletin::setBody(const QString& body)
{
    if (body != _body) {
        _body = body;
    }
}

void ServiceBulletin::setExpanded(bool expanded)
{
    if (expanded != _expanded) {
        _expanded = expanded;
    }
}

// The keys must match those of the JSON constructor, or a saved record loses fields when it is
// read back. Qt::ISODate writes whole seconds, so 10:15:30.250 returns as 10:15:30; an invalid
// date is written as an empty string and is invalid again when read.
QJsonObject ServiceBulletin::toJson() const
{
    return QJsonObject{
        { QStringLiteral("id"), _id },
        { QStringLiteral("vehicleModelDisplayName"), _vehicleModel },
        { QStringLiteral("title"), _title },
        { QStringLiteral("createdAt"), _createdAt.toString(Qt::ISODate) },
        { QStringLiteral("updatedAt"), _updatedAt.toString(Qt::ISODate) },
        { QStringLiteral("manufacturerDisplayName"), _manufacturerDisplayName },
        { QStringLiteral("acknowledged"), _acknowledged },
        { QStringLiteral("type"), _type },
        { QStringLiteral("body"), _body },
    };
}

ServiceBulletinsModel::ServiceBulletinsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// The records must still be alive here, because clear() calls into each of them. The manager holds
// this model as a member, and members go before QObject deletes its children.
ServiceBulletinsModel::~ServiceBulletinsModel()
{
    clear();
}

int ServiceBulletinsModel::rowCount(const QModelIndex&) const
{
    return _bulletins.size();
}

QVariant ServiceBulletinsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _bulletins.size()) {
        return QVariant();
    }
    const ServiceBulletin* bulletin = _bulletins.at(index.row());
    switch (role) {
    case IdRole: return bulletin->id();
    case VehicleModelRole: return bulletin->vehicleModel();
    case TitleRole: return bulletin->title();
    case CreatedAtRole: return bulletin->createdAt();
    case CreatedAtFormattedRole: return bulletin->createdAtFormatted();
    case CreatedAtDateTimeRole: return bulletin->createdAtDateTime();
    case UpdatedAtRole: return bulletin->updatedAt();
    case UpdatedAtFormattedRole: return bulletin->updatedAtFormatted();
    case UpdatedAtDateTimeRole: return bulletin->updatedAtDateTime();
    case ManufacturerDisplayNameRole: return bulletin->manufacturerDisplayName();
    case AcknowledgedRole: return bulletin->acknowledged();
    case TypeRole: return bulletin->type();
    case BodyRole: return bulletin->body();
    case ExpandedRole: return bulletin->expanded();
    // The variant carries a bare pointer without ownership; it must not be kept past clear(),
    // which schedules the record's deletion.
    case PtrRole: return QVariant::fromValue(const_cast<ServiceBulletin*>(bulletin));
    default: return QVariant();
    }
}

// Three roles can be written. dataChanged follows even if the value was already set, since the
// setters drop an equal value without telling; it names just the written role.
bool ServiceBulletinsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _bulletins.size()) {
        return false;
    }
    ServiceBulletin* bulletin = _bulletins.at(index.row());
    switch (role) {
    case AcknowledgedRole:
        bulletin->setAcknowledged(value.toBool());
        break;
    case BodyRole:
        bulletin->setBody(value.toString());
        break;
    case ExpandedRole:
        bulletin->setExpanded(value.toBool());
        break;
    default:
        qCDebug(ServiceBulletinsLog) << "setData" << "Unsupported role";
        return false;
    }
    emit dataChanged(index, index, { role });
    return true;
}

QHash<int, QByteArray> ServiceBulletinsModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { VehicleModelRole, "vehicleModel" },
        { TitleRole, "title" },
        { CreatedAtRole, "createdAt" },
        { CreatedAtFormattedRole, "createdAtFormatted" },
        { CreatedAtDateTimeRole, "createdAtDateTime" },
        { UpdatedAtRole, "updatedAt" },
        { UpdatedAtFormattedRole, "updatedAtFormatted" },
        { UpdatedAtDateTimeRole, "updatedAtDateTime" },
        { ManufacturerDisplayNameRole, "manufacturerDisplayName" },
        { AcknowledgedRole, "acknowledged" },
        { TypeRole, "type" },
        { BodyRole, "body" },
        { ExpandedRole, "expanded" },
        { PtrRole, "ptr" },
    };
}

// The new row's number is the size before the append: with three bulletins, first and last are
// both 3. The bulletin must not be null, as data() uses it unchecked.
void ServiceBulletinsModel::addItem(ServiceBulletin* bulletin)
{
    beginInsertRows(QModelIndex(), _bulletins.size(), _bulletins.size());
    _bulletins.append(bulletin);
    endInsertRows();
}

// The list is emptied inside the reset, so views drop their indexes before the rows are gone.
// deleteLater() leaves the records valid for code still running with a pointer to one; they go
// when control is back in the event loop.
void ServiceBulletinsModel::clear()
{
    beginResetModel();
    for (ServiceBulletin* bulletin : qAsConst(_bulletins)) {
        bulletin->deleteLater();
    }
    _bulletins.clear();
    endResetModel();
}

// Compares pointers, not ids. A bulletin from before a clear() gives an invalid index, which
// setData() refuses.
QModelIndex ServiceBulletinsModel::indexOf(ServiceBulletin* bulletin) const
{
    const int row = _bulletins.indexOf(bulletin);
    return row < 0 ? QModelIndex() : index(row, 0);
}

ServiceBulletin* ServiceBulletinsModel::at(int row) const
{
    return row >= 0 && row < _bulletins.size() ? _bulletins.at(row) : nullptr;
}

SortedServiceBulletinsModel::SortedServiceBulletinsModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    _freezeTimer.setSingleShot(true);
    _freezeTimer.setInterval(kFreezeDelayMs);
    connect(this, &QAbstractItemModel::modelReset, this, [this]() { _sortingEnabled = true; });
    // Each insertion restarts the single-shot timer: rows at 0, 50 and 120 ms freeze the order at
    // 320 ms.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this]() { _freezeTimer.start(); });
    connect(&_freezeTimer, &QTimer::timeout, this, [this]() { _sortingEnabled = false; });
}

void SortedServiceBulletinsModel::sort(int column, Qt::SortOrder order)
{
    QSortFilterProxyModel::sort(column, order);
}

bool SortedServiceBulletinsModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // False in both directions makes any two rows equal, so marking a bulletin as read no longer
    // moves it.
    if (!_sortingEnabled) {
        return false;
    }
    QAbstractItemModel* source = sourceModel();
    const bool leftRead = source->data(left, ServiceBulletinsModel::AcknowledgedRole).toBool();
    const bool rightRead = source->data(right, ServiceBulletinsModel::AcknowledgedRole).toBool();
    if (leftRead != rightRead) {
        // An old unread bulletin comes before a new read one; dates count just between bulletins
        // of the same read state.
        return !leftRead;
    }
    const QDateTime leftUpdated = source->data(left, ServiceBulletinsModel::UpdatedAtDateTimeRole).toDateTime();
    const QDateTime rightUpdated = source->data(right, ServiceBulletinsModel::UpdatedAtDateTimeRole).toDateTime();
    // The operands are swapped to put the later date first in ascending order. Equal dates give
    // false both ways, as a sort comparison must.
    return rightUpdated < leftUpdated;
}

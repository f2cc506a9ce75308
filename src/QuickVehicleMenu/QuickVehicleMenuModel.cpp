/*
 * Presents a vector of menu row objects to Qt views and QML by role, and tells the views of
 * changes. A row is edited through setData() or directly on the row object; in the second case the
 * row's own signal arrives in _childDataChanged(), which looks up the row's present position.
 * insert() and removeRows() announce their changes with Qt's begin and end calls, and clear() goes
 * through removeRows(). On top, setMenuVisibilityFilter() narrows a proxy to the visible rows and
 * ExtraMenuProxyModel::get() hands out one filtered row as a map.
 */
#include "QuickVehicleMenuModel.h"

#include <QDebug>

QuickVehicleMenuModel::QuickVehicleMenuModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QuickVehicleMenuModel::~QuickVehicleMenuModel()
{
    // The rows go before the model's own signals do: nothing relays a row's last words.
    for (auto& item : _items) {
        disconnect(item.get(), nullptr, this, nullptr);
    }
    _items.clear();
}

int QuickVehicleMenuModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(_items.size());
}

bool QuickVehicleMenuModel::isIndexValid(const QModelIndex& index) const
{
    // isValid() already rules out a negative row, so only the upper end is compared. With 3 rows,
    // row 2 passes, while an index for row 3 kept from before a removal does not.
    return index.isValid() && index.row() < rowCount();
}

QuickVehicleMenuItem* QuickVehicleMenuModel::itemAt(int row) const
{
    return row >= 0 && row < rowCount() ? _items[static_cast<size_t>(row)].get() : nullptr;
}

QVariant QuickVehicleMenuModel::data(const QModelIndex& index, int role) const
{
    // Must come before itemAt(), which gives null outside the list; the switch reads through the
    // pointer without asking.
    if (!isIndexValid(index)) {
        return QVariant();
    }
    const QuickVehicleMenuItem* item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:         return item->title();
    case DescriptionRole:   return item->description();
    case IconRole:          return item->iconPath();
    case ContentRole:       return item->contentPath();
    case StatusRole:        return static_cast<int>(item->status());
    case VisibleRole:       return item->visible();
    case ClickableRole:     return item->clickable();
    default:                return QVariant();
    }
}

bool QuickVehicleMenuModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isIndexValid(index)) {
        return false;
    }
    QuickVehicleMenuItem* item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:         item->setTitle(value.toString()); break;
    case DescriptionRole:   item->setDescription(value.toString()); break;
    case IconRole:          item->setIconPath(value.toString()); break;
    case ContentRole:       item->setContentPath(value.toString()); break;
    case VisibleRole:       item->setVisible(value.toBool()); break;
    case ClickableRole:     item->setClickable(value.toBool()); break;
    case StatusRole: {
        QuickVehicleMenuItem::PageStatus status = QuickVehicleMenuItem::Success;
        // A value of the enum's own type is taken as it is, and one that converts to a number is
        // cast. Text such as "abc" does neither, so ok stays false and the row gets Success.
        if (value.userType() == qMetaTypeId<QuickVehicleMenuItem::PageStatus>()) {
            status = value.value<QuickVehicleMenuItem::PageStatus>();
        } else {
            bool ok = false;
            const int number = value.toInt(&ok);
            if (ok) {
                status = static_cast<QuickVehicleMenuItem::PageStatus>(number);
            }
        }
        item->setStatus(status);
        break;
    }
    default:
        return false;
    }
    // An empty role list means that any role may have changed, so views read the whole row again.
    // Unknown roles have returned false before this point and announce nothing.
    emit dataChanged(index, index, {});
    return true;
}

QHash<int, QByteArray> QuickVehicleMenuModel::roleNames() const
{
    return {
        { TitleRole, "title" },
        { DescriptionRole, "description" },
        { IconRole, "icon" },
        { ContentRole, "content" },
        { StatusRole, "status" },
        { VisibleRole, "visible" },
        { ClickableRole, "clickable" },
    };
}

bool QuickVehicleMenuModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // With 5 rows, row 3 and count 2 end exactly at 5 and pass; count 3 would reach 6 and is
    // refused before anything is announced.
    if (row < 0 || row >= rowCount() || count < 0 || row + count > rowCount()) {
        return false;
    }
    // The announced range includes its last row, hence the minus one: row 3 and count 2 announce 3
    // to 4. The erase has to lie between the two calls, and it also deletes the row objects.
    beginRemoveRows(parent, row, row + count - 1);
    _items.erase(_items.begin() + row, _items.begin() + row + count);
    endRemoveRows();
    return true;
}

// The model owns item from here on, so the caller must neither delete it nor insert it a second
// time. The caller also keeps row in range, since it goes straight into the iterator arithmetic;
// rowCount() itself means the end, as append() uses it.
void QuickVehicleMenuModel::insert(QuickVehicleMenuItem* item, int row)
{
    beginInsertRows(QModelIndex(), row, row);
    connect(item, &QuickVehicleMenuItem::dataChanged, this, &QuickVehicleMenuModel::_childDataChanged, Qt::DirectConnection);
    _items.insert(_items.begin() + row, std::unique_ptr<QuickVehicleMenuItem, Deleter>(item));
    endInsertRows();
}

void QuickVehicleMenuModel::append(QuickVehicleMenuItem* item)
{
    insert(item, rowCount());
}

QModelIndex QuickVehicleMenuModel::findKey(const QString& key) const
{
    for (int row = 0; row < rowCount(); row++) {
        if (itemAt(row)->key() == key) {
            return index(row, 0);
        }
    }
    return QModelIndex();
}

// Compares as text, so only the four string roles can match, and the first match from the top
// wins. Qt::DisplayRole finds nothing here, although data() answers it with the title.
QModelIndex QuickVehicleMenuModel::find(const QVariant& value, int role) const
{
    for (int row = 0; row < rowCount(); row++) {
        const QuickVehicleMenuItem* item = itemAt(row);
        switch (role) {
        case TitleRole:
            if (value.toString() == item->title()) {
                return index(row, 0);
            }
            break;
        case DescriptionRole:
            if (value.toString() == item->description()) {
                return index(row, 0);
            }
            break;
        case IconRole:
            if (value.toString() == item->iconPath()) {
                return index(row, 0);
            }
            break;
        case ContentRole:
            if (value.toString() == item->contentPath()) {
                return index(row, 0);
            }
            break;
        case StatusRole:
        case VisibleRole:
        case ClickableRole:
            qWarning() << "QuickVehicleMenuModel::find: Cannot search by these roles, keep index invalid";
            break;
        default:
            return QModelIndex();
        }
    }
    return QModelIndex();
}

QModelIndex QuickVehicleMenuModel::find(const QuickVehicleMenuItem* item) const
{
    for (int row = 0; row < rowCount(); row++) {
        // Compares addresses, so two rows with equal texts stay distinct.
        if (itemAt(row) == item) {
            return index(row, 0);
        }
    }
    return QModelIndex();
}

bool QuickVehicleMenuModel::clear()
{
    // Each pass removes the top row, so the count falls by one until the loop ends and views hear
    // of each removal.
    while (rowCount() > 0) {
        if (!removeRows(0, 1)) {
            return false;
        }
    }
    return true;
}

void QuickVehicleMenuModel::_childDataChanged(const QuickVehicleMenuItem* child)
{
    // The position is looked up at each signal because insertions and removals above a row shift
    // it. A sender that is not in the list gives an invalid index and nothing is announced.
    const QModelIndex idx = find(child);
    if (idx.isValid()) {
        emit dataChanged(idx, idx, {});
    }
}

ExtraMenuProxyModel::ExtraMenuProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

// Here row counts the rows left after filtering, not those of the source model. The keys are the
// role names, such as "title" or "visible"; a row out of range gives an empty map.
QVariantMap ExtraMenuProxyModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= rowCount()) {
        return map;
    }
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        map.insert(QString::fromLatin1(it.value()), data(index(row, 0), it.key()));
    }
    return map;
}

void setMenuVisibilityFilter(QSortFilterProxyModel* proxy, QuickVehicleMenuModel* source)
{
    proxy->setSourceModel(source);
    proxy->setFilterRole(QuickVehicleMenuModel::VisibleRole);
    // The filter works on text: a bool reads as "true" or "false", and only the first contains
    // this pattern.
    proxy->setFilterFixedString(QStringLiteral("true"));
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A row is tested again when the source announces a change, so one that turns visible appears
    // by itself.
    proxy->setDynamicSortFilter(true);
}

/*
 * Keeps an ordered list of QObject pointers, announces its changes to the views as a Qt model, and
 * listens to the members it links. Objects come in through insert, which links their signals,
 * stores the pointer and marks the list dirty; removeAt undoes the links before the row goes. The
 * flag _resetOpen, set between beginReset and endReset, silences row notices, as the views reread
 * everything at the end. Changes reported by linked members arrive at the two _child slots and go
 * on as signals of the list.
 */
#include "QmlObjectListModel.h"

#include <QDebug>
#include <QMetaMethod>
#include <QQmlEngine>

namespace {

// Looks the signal up by name at run time, so an object of any QObject class can be a member: a
// class without the signal gives an invalid method, and the callers then skip the connection. The
// signature must be in normalized form, as indexOfSignal compares text.
QMetaMethod signalOf(const QObject* object, const char* normalizedSignature)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfSignal(normalizedSignature);
    return index == -1 ? QMetaMethod() : meta->method(index);
}

QMetaMethod slotOf(const QObject* object, const char* normalizedSignature)
{
    const QMetaObject* meta = object->metaObject();
    // There is no test for a missing slot here, because the callers pass the list itself and name
    // slots that it declares.
    return meta->method(meta->indexOfSlot(normalizedSignature));
}

// What a list holds its own members under, knowing the list.
class MemberHolder : public QObject
{
public:
    explicit MemberHolder(QmlObjectListModel* list)
        : list(list)
    {
    }
    // The way back from a member to its list: owningList reads it when an object's parent turns
    // out to be a holder.
    QmlObjectListModel* const list;
};

} // namespace

QmlObjectListModel::QmlObjectListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QmlObjectListModel::~QmlObjectListModel()
{
    // Without a holder no member was set apart, and members that are children of the list go with
    // it in the QObject destructor.
    if (!_memberHolder) {
        return;
    }
    // As the list's children they would go once it said it is going, and with their links
    // to it cut: the views let go of them first, then they go without a word to the list.
    if (!_objectList.isEmpty()) {
        beginResetModel();
        _objectList.clear();
        endResetModel();
    }
    // This is a copy of the child list, and it includes objects already taken out of the rows,
    // since removal does not change their parent.
    const QObjectList held = _memberHolder->children();
    for (QObject* object : held) {
        disconnect(object, nullptr, this, nullptr);
    }
    // The holder has no parent that would delete it, and its own destructor deletes the members
    // under it.
    delete _memberHolder;
}

QmlObjectListModel* QmlObjectListModel::owningList(const QObject* object)
{
    QObject* parent = object ? object->parent() : nullptr;
    // MemberHolder has no Q_OBJECT macro, so qobject_cast could not tell it from a plain QObject;
    // dynamic_cast can. A null parent passes through both casts and gives null.
    if (const auto* holder = dynamic_cast<const MemberHolder*>(parent)) {
        return holder->list;
    }
    return qobject_cast<QmlObjectListModel*>(parent);
}

QObject* QmlObjectListModel::get(int index)
{
    // Null means an index out of range or a row that holds a null pointer, as insert accepts null
    // objects.
    return isIndexValid(index) ? _objectList[index] : nullptr;
}

QObject* QmlObjectListModel::operator[](int index)
{
    return isIndexValid(index) ? _objectList[index] : nullptr;
}

const QObject* QmlObjectListModel::operator[](int index) const
{
    return isIndexValid(index) ? _objectList[index] : nullptr;
}

int QmlObjectListModel::count() const
{
    return rowCount();
}

int QmlObjectListModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: items have no children.
    return parent.isValid() ? 0 : _objectList.count();
}

QVariant QmlObjectListModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || !isIndexValid(index.row())) {
        return QVariant();
    }
    QObject* object = _objectList[index.row()];
    switch (role) {
    case ObjectRole:
        return QVariant::fromValue(object);
    case TextRole:
        return object ? QVariant::fromValue(object->objectName()) : QVariant();
    default:
        return QVariant();
    }
}

bool QmlObjectListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || role != ObjectRole
        || !isIndexValid(index.row())) {
        return false;
    }
    // A value that does not hold a QObject pointer converts to null, and the row then stays in the
    // list with a null object.
    _objectList.replace(index.row(), value.value<QObject*>());
    emit dataChanged(index, index);
    return true;
}

QHash<int, QByteArray> QmlObjectListModel::roleNames() const
{
    return {{ObjectRole, "object"}, {TextRole, "text"}};
}

// Cuts the request down to the rows that exist. With 6 rows, position 4 and rows 5 give first 4
// and last min(9, 6) - 1 = 5, so two rows go after a warning. Position -1 with rows 3 gives rows 0
// and 1. A request that matches no row returns true and changes nothing.
bool QmlObjectListModel::removeRows(int position, int rows, const QModelIndex& /*parent*/)
{
    const int currentCount = _objectList.count();
    if (position < 0 || position >= currentCount) {
        qWarning() << "Invalid position position:count" << position << currentCount;
    } else if (position + rows > currentCount) {
        qWarning() << "Invalid rows position:rows:count" << position << rows << currentCount;
    }

    // Only rows that exist are removed, and only those are announced to views.
    int first = qMax(position, 0);
    int last = qMin(position + rows, currentCount) - 1;
    if (rows <= 0 || first > last) {
        return true;
    }

    if (!_resetOpen) {
        beginRemoveRows(QModelIndex(), first, last);
    }
    for (int i = first; i <= last; ++i) {
        // The index stays at first because each removal moves the following rows down by one.
        _objectList.removeAt(first);
    }
    if (!_resetOpen) {
        endRemoveRows();
    }
    emit countChanged(count());
    return true;
}

void QmlObjectListModel::_linkObject(QObject* object, int index)
{
    // Without this, the QML engine could take an object without a parent that get() returns to a
    // script as its own, and collect it while the list still points to it.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    // Only an object whose parent is this list moves to the holder; one with another parent keeps
    // it. On a second linking the parent is already the holder, so nothing moves.
    if (_holdsMembersApart && object->parent() == this) {
        if (!_memberHolder) {
            _memberHolder = new MemberHolder(this);
        }
        object->setParent(_memberHolder);
    }
    const QMetaMethod dirtySignal = signalOf(object, "dirtyChanged(bool)");
    if (dirtySignal.isValid()) {
        // Once: clear() keeps the links of the objects it lets go, and an object put
        // back into the list must not be heard twice.
        connect(object, dirtySignal, this, slotOf(this, "_childDirtyChanged(bool)"), Qt::UniqueConnection);
    }
    // The object in row 0 is not heard for anyFactChanged, so the index passed in has to be the
    // row where the object ends up.
    if (index != 0) {
        const QMetaMethod factSignal = signalOf(object, "anyFactChanged()");
        if (factSignal.isValid()) {
            connect(object, factSignal, this, slotOf(this, "_childAnyFactChanged()"), Qt::UniqueConnection);
        }
    }
}

void QmlObjectListModel::_unlinkObject(QObject* object, int index)
{
    const QMetaMethod dirtySignal = signalOf(object, "dirtyChanged(bool)");
    if (dirtySignal.isValid()) {
        disconnect(object, dirtySignal, this, slotOf(this, "_childDirtyChanged(bool)"));
    }
    if (index != 0) {
        const QMetaMethod factSignal = signalOf(object, "anyFactChanged()");
        if (factSignal.isValid()) {
            disconnect(object, factSignal, this, slotOf(this, "_childAnyFactChanged()"));
        }
    }
}

void QmlObjectListModel::insert(int index, QObject* object)
{
    if (!isInsertIndexValid(index)) {
        qWarning() << "Invalid index index:count" << index << count();
        // Keep the list intact: an index outside the list goes to the nearest end.
        index = qBound(0, index, _objectList.count());
    }

    if (object) {
        // The object is linked before its row is announced, so a view that reads it at once finds
        // ownership and parent already settled.
        _linkObject(object, index);
    }

    // Inside an open reset the views read the whole list when it ends; rows announced one
    // by one meanwhile would each make them rebuild what the reset rebuilds anyway.
    if (!_resetOpen) {
        beginInsertRows(QModelIndex(), index, index);
    }
    _objectList.insert(index, object);
    if (!_resetOpen) {
        endInsertRows();
    }

    emit countChanged(count());
    setDirty(true);
}

void QmlObjectListModel::insert(int index, const containerType& objects)
{
    if (!isInsertIndexValid(index)) {
        qWarning() << "Invalid index index:count" << index << count();
        index = qBound(0, index, _objectList.count());
    }

    // An empty list would announce a last row before the first one, so the row notices are
    // skipped; countChanged and the dirty mark still follow.
    if (!objects.isEmpty()) {
        if (!_resetOpen) {
            beginInsertRows(QModelIndex(), index, index + objects.count() - 1);
        }
        // Each object is linked with its final row: three objects inserted at 2 are announced as
        // rows 2 to 4 and linked as 2, 3 and 4.
        int j = index;
        for (QObject* object : objects) {
            if (object) {
                _linkObject(object, j);
            }
            _objectList.insert(j, object);
            ++j;
        }
        if (!_resetOpen) {
            endInsertRows();
        }
    }

    emit countChanged(count());
    setDirty(true);
}

void QmlObjectListModel::append(QObject* object)
{
    insert(_objectList.count(), object);
}

void QmlObjectListModel::append(const containerType& objects)
{
    insert(_objectList.count(), objects);
}

void QmlObjectListModel::appendIfNotPresent(QObject* object)
{
    if (!_objectList.contains(object)) {
        append(object);
    }
}

// Hands the object back without deleting it or changing its parent. An object made with the list
// as its parent therefore still goes with the list, unless the caller gives it a new parent.
QObject* QmlObjectListModel::removeAt(int index)
{
    if (!isIndexValid(index)) {
        qWarning() << "Invalid index index:count" << index << count();
        return nullptr;
    }

    QObject* removed = _objectList[index];
    if (removed) {
        _unlinkObject(removed, index);
    }
    removeRows(index, 1);
    setDirty(true);
    return removed;
}

QObject* QmlObjectListModel::removeIfPresent(QObject* object)
{
    const int index = _objectList.indexOf(object);
    return index == -1 ? nullptr : removeAt(index);
}

void QmlObjectListModel::move(int from, int to)
{
    const int n = _objectList.count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) {
        return;
    }

    // Qt refuses a move whose destination is directly behind the moved row, so move(2, 3) is
    // announced as row 3 going before row 2, with the same result. A longer move down such as
    // move(1, 4) announces destination 5.
    if (to == from + 1) {
        // Equivalent upward move of the neighbour: the row at 'to' goes before 'from'.
        beginMoveRows(QModelIndex(), to, to, QModelIndex(), from);
        _objectList.move(to, from);
    } else if (to > from) {
        // Views take the destination as "insert before", one past the target row.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to + 1);
        _objectList.move(from, to);
    } else {
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
        _objectList.move(from, to);
    }
    endMoveRows();
}

// Drops the pointers only: the objects live on, and their signal links stay. Inside an open reset
// countChanged is not sent from here.
void QmlObjectListModel::clear()
{
    if (!_resetOpen) {
        beginResetModel();
    }
    _objectList.clear();
    if (!_resetOpen) {
        endResetModel();
        emit countChanged(count());
    }
}

void QmlObjectListModel::clearAndDeleteContents()
{
    // Inside an open reset the views hear of it once, when the reset ends.
    if (!_resetOpen) {
        beginResetModel();
    }
    for (QObject* object : qAsConst(_objectList)) {
        if (object) {
            // Deletion waits for the event loop, so the objects still exist while the views let go
            // of their rows.
            object->deleteLater();
        }
    }
    clear();
    if (!_resetOpen) {
        endResetModel();
    }
}

void QmlObjectListModel::deleteListAndContents()
{
    for (QObject* object : qAsConst(_objectList)) {
        if (object) {
            object->deleteLater();
        }
    }
    deleteLater();
}

// Exchanges the whole content in one reset and returns the previous pointers, whose objects are
// neither deleted nor unlinked. Inside an open reset it sends no notice of its own, countChanged
// included.
QmlObjectListModel::containerType QmlObjectListModel::swapObjectList(const containerType& newList)
{
    containerType oldList(_objectList);
    if (_resetOpen) {
        if (_objectList != newList) {
            _objectList = newList;
        }
    } else {
        beginResetModel();
        if (_objectList != newList) {
            _objectList = newList;
        }
        endResetModel();
        emit countChanged(count());
    }
    return oldList;
}

void QmlObjectListModel::linkAhead(const containerType& objects, int firstIndex)
{
    int index = firstIndex;
    for (QObject* object : objects) {
        if (object) {
            _linkObject(object, index);
        }
        // A null entry still takes up a row, so it counts towards the index of those after it.
        ++index;
    }
}

// Setting the flag concerns the list alone, while clearing it also reaches into the members.
void QmlObjectListModel::setDirty(bool dirty)
{
    if (_dirty == dirty) {
        return;
    }
    _dirty = dirty;
    if (!dirty) {
        // Clean the members too; iterate a copy, members may react synchronously.
        const containerType members(_objectList);
        for (QObject* object : members) {
            // Members without a "dirty" property are passed over, since setProperty would
            // otherwise add a dynamic one to them.
            if (object && object->property("dirty").isValid()) {
                object->setProperty("dirty", false);
            }
        }
    }
    // Sends the field and not the argument, because a member may have reported itself dirty during
    // the loop and set the flag again.
    emit dirtyChanged(_dirty);
}

void QmlObjectListModel::clearOwnDirty()
{
    if (_dirty) {
        _dirty = false;
        emit dirtyChanged(false);
    }
}

void QmlObjectListModel::_childDirtyChanged(bool dirty)
{
    // A member can raise the flag but not lower it: with the list dirty, a member reporting false
    // leaves it dirty. The signal goes out on each report, also when the value stays the same.
    _dirty = _dirty || dirty;
    emit dirtyChanged(_dirty);
}

void QmlObjectListModel::_childAnyFactChanged()
{
    emit anyFactChanged();
}

void QmlObjectListModel::beginReset()
{
    if (_resetOpen) {
        qWarning() << "QmlObjectListModel::beginReset already set";
    }
    // The flag is a plain bool and counts no nesting, so the first endReset closes the reset.
    _resetOpen = true;
    beginResetModel();
}

void QmlObjectListModel::endReset()
{
    if (!_resetOpen) {
        qWarning() << "QmlObjectListModel::endReset begin not set";
    }
    _resetOpen = false;
    endResetModel();
}

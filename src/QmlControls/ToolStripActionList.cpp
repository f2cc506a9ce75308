/*
 * Exposes a list of object pointers to QML through the four callbacks of QQmlListProperty, which
 * lets QML append, count, read and clear.
 */
#include "ToolStripActionList.h"

ToolStripActionList::ToolStripActionList(QObject* parent)
    : QObject(parent)
{
}

QQmlListProperty<QObject> ToolStripActionList::model()
{
    // The second argument becomes list->data, which the static callbacks cast back to reach this
    // object's _objectList.
    return QQmlListProperty<QObject>(this, this, &ToolStripActionList::_append, &ToolStripActionList::_count,
                                     &ToolStripActionList::_at, &ToolStripActionList::_clear);
}

void ToolStripActionList::_append(QQmlListProperty<QObject>* list, QObject* object)
{
    static_cast<ToolStripActionList*>(list->data)->_objectList.append(object);
}

int ToolStripActionList::_count(QQmlListProperty<QObject>* list)
{
    return static_cast<ToolStripActionList*>(list->data)->_objectList.count();
}

QObject* ToolStripActionList::_at(QQmlListProperty<QObject>* list, int index)
{
    const auto& objects = static_cast<ToolStripActionList*>(list->data)->_objectList;
    // An index outside the list gives null instead of an out-of-range access.
    return index >= 0 && index < objects.count() ? objects.at(index) : nullptr;
}

// Forgets the pointers without deleting the objects.
void ToolStripActionList::_clear(QQmlListProperty<QObject>* list)
{
    static_cast<ToolStripActionList*>(list->data)->_objectList.clear();
}

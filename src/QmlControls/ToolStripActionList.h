#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>

// An ordered list of tool strip actions, the model of a tool strip. The list
// does not own its actions.
class ToolStripActionList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QObject> model READ model NOTIFY modelChanged)

public:
    explicit ToolStripActionList(QObject* parent = nullptr);

    QQmlListProperty<QObject> model();

signals:
    void modelChanged();

private:
    static void _append(QQmlListProperty<QObject>* list, QObject* object);
    static int _count(QQmlListProperty<QObject>* list);
    static QObject* _at(QQmlListProperty<QObject>* list, int index);
    static void _clear(QQmlListProperty<QObject>* list);

    QList<QObject*> _objectList;
};

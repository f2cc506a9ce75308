#pragma once

#include <QtCore/QObject>

// A QObject with a dirty flag: set when its content changed since the last
// save, cleared by its owner. The property writes through setDirty, so an owner
// list that is cleaned cleans its members as well.
class DirtyState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

public:
    explicit DirtyState(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool dirty() const { return _dirty; }
    virtual void setDirty(bool dirty);

signals:
    void dirtyChanged(bool dirty);

private:
    bool _dirty = false;
};

#pragma once

// A test's own count of its thread's event-loop passes, from the dispatcher's signals (a
// pass begins as the loop is about to block and as it wakes), and a busy wait that stands
// for a slow piece of work.

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

#include <vector>

inline void burnMsecs(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
    }
}

class PassCounter
{
public:
    PassCounter()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const auto begin = [this]() { ++_pass; };
        _connections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, begin));
        _connections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, begin));
    }
    ~PassCounter()
    {
        for (const auto& connection : _connections) {
            QObject::disconnect(connection);
        }
    }
    PassCounter(const PassCounter&) = delete;
    PassCounter& operator=(const PassCounter&) = delete;
    quint64 pass() const { return _pass; }

private:
    quint64 _pass = 0;
    std::vector<QMetaObject::Connection> _connections;
};

/*
 * Ties a value to a reader-writer lock, reached through guards that lock when made and unlock when
 * destroyed. Concurrent derives from the value's type, while RwLock keeps the value as a private
 * member. A temporary guard, as in x.read()->f(), holds the lock to the end of the full
 * expression, and a reference taken from it must not be used after that. A thread must drop its
 * guard before asking the same object for a write guard, since std::shared_mutex is not recursive.
 */
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace utility {

// A value guarded by a reader-writer lock: read() holds the lock shared, write()
// exclusively, each for the guard's lifetime.
template <typename T>
class Concurrent : public T {
public:
    using T::T;
    Concurrent() = default;

    class SafeReader {
    public:
        SafeReader(const T& value, std::shared_mutex& m) : _value(value), _lock(m) {}
        const T& operator*() const { return _value; }
        const T* operator->() const { return &_value; }

    private:
        const T& _value;
        std::shared_lock<std::shared_mutex> _lock;
    };

    class SafeWriter {
    public:
        SafeWriter(T& value, std::shared_mutex& m) : _value(value), _lock(m) {}
        T& operator*() const { return _value; }
        T* operator->() const { return &_value; }

    private:
        T& _value;
        std::unique_lock<std::shared_mutex> _lock;
    };

    SafeReader read() const { return SafeReader(*this, mutex_); }
    SafeWriter write() { return SafeWriter(*this, mutex_); }

    // Mutable so that the const read() can lock it. T being a public base, a direct call to its
    // members takes no lock.
    mutable std::shared_mutex mutex_;
};

// A value held beside its reader-writer lock (for types one cannot derive from).
template <typename T>
class RwLock {
public:
    RwLock() = default;
    explicit RwLock(T value) : _value(std::move(value)) {}

    class Reader {
    public:
        Reader(const T& v, std::shared_mutex& m) : _v(v), _lock(m) {}
        const T& operator*() const { return _v; }
        const T* operator->() const { return &_v; }

    private:
        const T& _v;
        std::shared_lock<std::shared_mutex> _lock;
    };
    class Writer {
    public:
        Writer(T& v, std::shared_mutex& m) : _v(v), _lock(m) {}
        T& operator*() const { return _v; }
        T* operator->() const { return &_v; }

    private:
        T& _v;
        std::unique_lock<std::shared_mutex> _lock;
    };

    Reader read() const { return Reader(_value, _mutex); }
    Writer write() { return Writer(_value, _mutex); }

private:
    // Value-initialised, so a default RwLock<int> starts at 0.
    T _value{};
    mutable std::shared_mutex _mutex;
};

} // namespace utility

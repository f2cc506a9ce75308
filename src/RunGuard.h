#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QSystemSemaphore>

/// Keeps a second instance of the program from starting. An 8-byte shared-memory
/// segment exists exactly while an instance runs; a system semaphore serialises the
/// attach, create and detach steps between processes.
class RunGuard
{
public:
    explicit RunGuard(const QString& key);
    ~RunGuard();

    bool isAnotherRunning();
    bool tryToRun();
    void release();

    /// The SHA-1 of key + suffix as 40 lower-case hexadecimal characters.
    static QString generateKeyHash(const QString& key, const QString& suffix);

private:
    const QString _key;
    const QString _memLockKey;
    const QString _sharedmemKey;

    QSharedMemory    _sharedMem;
    QSystemSemaphore _memLock;

    Q_DISABLE_COPY(RunGuard)
};

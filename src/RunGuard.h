#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QSystemSemaphore>

/// Keeps a second instance of the program from starting. An 8-byte shared-memory
/// segment exists exactly while an instance runs; a system semaphore serialises the
/// attach, create and detach steps between processes.
///
/// What decides is a lock on a file of the user's own (in the runtime folder, or a
/// private folder of the user's without one), which the system drops when the process
/// ends however it ends: a segment left behind, or one of another key that the
/// system's key derivation happens to give the same number, never refuses a start.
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

    /// The lock file of a key.
    static QString lockFilePath(const QString& key);

private:
    bool _lockHeldElsewhere();
    bool _takeLock();

    const QString _key;
    const QString _memLockKey;
    const QString _sharedmemKey;

    QSharedMemory    _sharedMem;
    QSystemSemaphore _memLock;
    int              _lockFd = -1;
    bool             _lockTaken = false;

    Q_DISABLE_COPY(RunGuard)
};

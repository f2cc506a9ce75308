#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

/// Keeps a second instance of the program from starting.
///
/// What decides is a lock on a file of the user's own (in the runtime folder, or a
/// private folder of the user's without one), which the system drops when the process
/// ends however it ends. Nothing in a place other users can write is used: no
/// system-wide semaphore or shared-memory key (which another user can make first, and
/// hold at zero so that every start waits for ever), no file in the shared temporary
/// folder. The check never waits on a lock; tryToRunWithin() also bounds the time the
/// file system may take to answer.
class RunGuard
{
public:
    explicit RunGuard(const QString& key);
    ~RunGuard();

    bool isAnotherRunning();
    bool tryToRun();
    void release();

    enum class Start {
        Run,                ///< this is the only instance; the guard holds the lock
        AnotherRunning,     ///< another instance of the user holds the lock
        TimedOut,           ///< the lock file did not answer in time (a hung file system)
    };
    /// tryToRun(), given at most @p limit: a lock folder on a file system that does not
    /// answer ends the start with a message instead of a hang.
    Start tryToRunWithin(std::chrono::milliseconds limit);

    /// The SHA-1 of key + suffix as 40 lower-case hexadecimal characters.
    static QString generateKeyHash(const QString& key, const QString& suffix);

    /// The lock file of a key.
    static QString lockFilePath(const QString& key);

    /// The guard's lock, shared with a check that timed out (internal).
    struct State;

private:
    // Shared with a check that timed out and still runs on its own thread.
    std::shared_ptr<State> _state;
    bool                   _abandoned = false;

    Q_DISABLE_COPY(RunGuard)
};

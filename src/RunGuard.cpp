#include "RunGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QDebug>
#include <QStandardPaths>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString RunGuard::generateKeyHash(const QString& key, const QString& suffix)
{
    QByteArray data;
    data.append(key.toUtf8());
    data.append(suffix.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

struct RunGuard::State {
    QString key;
    int     lockFd = -1;
    bool    lockTaken = false;
};

RunGuard::RunGuard(const QString& key)
    : _state(std::make_shared<State>())
{
    _state->key = key;
}

RunGuard::~RunGuard()
{
    if (_abandoned) {
        return;     // the timed-out check still owns the state
    }
    release();
    if (_state->lockFd >= 0) {
        ::close(_state->lockFd);
    }
}

namespace {

// A folder only this user can write in: a directory (not a link) of the user's own,
// closed to everybody else.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// Where the lock file of this user lives: the runtime folder the session gives, else a
// folder of the user's own in the temporary folder, made private here, else the user's
// cache folder. A name anybody can foresee in a folder everybody writes in would let
// another user make the file first and hold it.
QString privateLockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QFile::encodeName(runtime))) {
        return runtime;
    }
    const QString ownTemp = QDir(QDir::tempPath()).filePath(QStringLiteral("skyloom-%1").arg(::geteuid()));
    const QByteArray ownTempPath = QFile::encodeName(ownTemp);
    ::mkdir(ownTempPath.constData(), 0700);
    if (isPrivateFolder(ownTempPath)) {
        return ownTemp;
    }
    // Somebody else made that folder, or opened it up: the home folder is the user's alone.
    const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("skyloom"));
    QDir().mkpath(cache);
    QFile::setPermissions(cache, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return cache;
}

} // namespace

QString RunGuard::lockFilePath(const QString& key)
{
    return QDir(privateLockFolder()).filePath(QStringLiteral("skyloom-%1.lock").arg(generateKeyHash(key, QStringLiteral("_lockFile")).left(16)));
}

namespace {

// Opens the user's lock file once; -1 when none can be had (or it is not the user's).
int openLockFile(RunGuard::State& state)
{
    if (state.lockFd < 0) {
        state.lockFd = ::open(QFile::encodeName(RunGuard::lockFilePath(state.key)).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A lock file of another user's is never taken as this user's lock.
        struct stat info;
        if (state.lockFd >= 0 && (::fstat(state.lockFd, &info) != 0 || info.st_uid != ::geteuid())) {
            ::close(state.lockFd);
            state.lockFd = -1;
        }
        if (state.lockFd < 0) {
            qWarning() << "RunGuard: no lock file of the user's own can be opened; a second instance cannot be told apart";
        }
    }
    return state.lockFd;
}

bool lockHeldElsewhere(RunGuard::State& state)
{
    if (state.lockTaken || openLockFile(state) < 0) {
        return false;
    }
    if (::flock(state.lockFd, LOCK_EX | LOCK_NB) != 0) {
        return true;
    }
    ::flock(state.lockFd, LOCK_UN);
    return false;
}

bool takeLock(RunGuard::State& state)
{
    if (state.lockTaken) {
        return true;
    }
    if (openLockFile(state) < 0) {
        return true;    // nothing can tell: the start is not refused for it
    }
    if (::flock(state.lockFd, LOCK_EX | LOCK_NB) == 0) {
        state.lockTaken = true;
    }
    return state.lockTaken;
}

} // namespace

bool RunGuard::isAnotherRunning()
{
    return !_abandoned && lockHeldElsewhere(*_state);
}

bool RunGuard::tryToRun()
{
    // One non-blocking lock attempt: held elsewhere means another instance runs.
    return !_abandoned && takeLock(*_state);
}

RunGuard::Start RunGuard::tryToRunWithin(std::chrono::milliseconds limit)
{
    if (_abandoned) {
        return Start::TimedOut;
    }
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> result = promise->get_future();
    std::thread worker([state = _state, promise]() { promise->set_value(takeLock(*state)); });
    if (result.wait_for(limit) != std::future_status::ready) {
        // The thread keeps the state alive; this guard no longer touches it.
        worker.detach();
        _abandoned = true;
        return Start::TimedOut;
    }
    worker.join();
    return result.get() ? Start::Run : Start::AnotherRunning;
}

void RunGuard::release()
{
    if (_abandoned) {
        return;
    }
    if (_state->lockTaken) {
        ::flock(_state->lockFd, LOCK_UN);
        _state->lockTaken = false;
    }
}

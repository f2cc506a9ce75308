#include "RunGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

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

RunGuard::RunGuard(const QString& key)
    : _key(key)
    , _memLockKey(generateKeyHash(key, QStringLiteral("_memLockKey")))
    , _sharedmemKey(generateKeyHash(key, QStringLiteral("_sharedmemKey")))
    , _sharedMem(_sharedmemKey)
    , _memLock(_memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment left behind by an instance that died without releasing it loses
    // its last attachment here and disappears, so a crash does not block the next start.
    _memLock.acquire();
    {
        QSharedMemory fix(_sharedmemKey);
        if (fix.attach()) {
            fix.detach();
        }
    }
    _memLock.release();
}

RunGuard::~RunGuard()
{
    release();
    if (_lockFd >= 0) {
        ::close(_lockFd);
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

bool RunGuard::_lockHeldElsewhere()
{
    if (_lockTaken) {
        return false;
    }
    if (_lockFd < 0) {
        _lockFd = ::open(QFile::encodeName(lockFilePath(_key)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A lock file of another user's is never taken as this user's lock.
        struct stat info;
        if (_lockFd >= 0 && (::fstat(_lockFd, &info) != 0 || info.st_uid != ::geteuid())) {
            ::close(_lockFd);
            _lockFd = -1;
        }
    }
    if (_lockFd < 0) {
        return false;   // no lock file can be had: the segment alone decides
    }
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
        return true;
    }
    ::flock(_lockFd, LOCK_UN);
    return false;
}

bool RunGuard::_takeLock()
{
    if (_lockTaken) {
        return true;
    }
    if (_lockFd >= 0 && ::flock(_lockFd, LOCK_EX | LOCK_NB) == 0) {
        _lockTaken = true;
    }
    return _lockTaken;
}

bool RunGuard::isAnotherRunning()
{
    if (_sharedMem.isAttached() || _lockTaken) {
        return false;
    }
    if (_lockHeldElsewhere()) {
        return true;
    }
    if (_lockFd >= 0) {
        return false;   // nobody holds the lock: a segment found would be a left-over
    }
    _memLock.acquire();
    const bool isRunning = _sharedMem.attach();
    if (isRunning) {
        _sharedMem.detach();
    }
    _memLock.release();
    return isRunning;
}

bool RunGuard::tryToRun()
{
    if (isAnotherRunning()) {
        return false;
    }
    const bool locked = _lockFd >= 0 && _takeLock();
    if (_lockFd >= 0 && !locked) {
        return false;   // another instance took the lock just now
    }
    _memLock.acquire();
    const bool result = _sharedMem.create(8);
    _memLock.release();
    if (!result && !locked) {
        release();
        return false;
    }
    // With the lock held this is the only instance of the user: a segment that
    // could not be made (a left-over one, or another key's) does not stop it.
    return true;
}

void RunGuard::release()
{
    _memLock.acquire();
    if (_sharedMem.isAttached()) {
        _sharedMem.detach();
    }
    _memLock.release();
    if (_lockTaken) {
        ::flock(_lockFd, LOCK_UN);
        _lockTaken = false;
    }
}

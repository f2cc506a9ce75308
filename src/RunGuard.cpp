#include "RunGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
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

QString RunGuard::lockFilePath(const QString& key)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("skyloom-%1.lock").arg(generateKeyHash(key, QStringLiteral("_lockFile")).left(16)));
}

bool RunGuard::_lockHeldElsewhere()
{
    if (_lockTaken) {
        return false;
    }
    if (_lockFd < 0) {
        _lockFd = ::open(QFile::encodeName(lockFilePath(_key)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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

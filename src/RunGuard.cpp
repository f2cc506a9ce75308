#include "RunGuard.h"

#include <QCryptographicHash>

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
}

bool RunGuard::isAnotherRunning()
{
    if (_sharedMem.isAttached()) {
        return false;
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
    _memLock.acquire();
    const bool result = _sharedMem.create(8);
    _memLock.release();
    if (!result) {
        release();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    _memLock.acquire();
    if (_sharedMem.isAttached()) {
        _sharedMem.detach();
    }
    _memLock.release();
}

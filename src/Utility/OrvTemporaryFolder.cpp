/*
 * Keeps one set of folder paths for the whole process, guarded by a mutex. Constructors add to it,
 * destructors take out, and removeAll empties it and deletes what is left on disk.
 */
#include "OrvTemporaryFolder.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

struct Registry {
    QMutex          lock;
    QSet<QString>   paths;
};

Registry& registry()
{
    // Never destroyed: a folder may go after the program's statics have.
    static Registry* instance = new Registry;
    return *instance;
}

} // namespace

OrvTemporaryFolder::OrvTemporaryFolder()
{
    _register();
}

// This body runs before _dir is destroyed, so the path can still be read.
OrvTemporaryFolder::~OrvTemporaryFolder()
{
    // QTemporaryDir removes the folder itself.
    _unregister();
}

void OrvTemporaryFolder::_register()
{
    if (_dir.isValid()) {
        QMutexLocker locker(&registry().lock);
        registry().paths.insert(_dir.path());
    }
}

void OrvTemporaryFolder::_unregister()
{
    if (_dir.isValid()) {
        QMutexLocker locker(&registry().lock);
        registry().paths.remove(_dir.path());
    }
}

int OrvTemporaryFolder::removeAll()
{
    QSet<QString> paths;
    {
        QMutexLocker locker(&registry().lock);
        // Taking the whole set at once lets the lock go before the slow deletion. An owner
        // destroyed later finds its path gone from the set, which does no harm.
        paths.swap(registry().paths);
    }
    int removed = 0;
    for (const QString& path : qAsConst(paths)) {
        QDir dir(path);
        if (dir.exists()) {
            dir.removeRecursively();
            removed++;
        }
    }
    return removed;
}

/*
 * Keeps downloaded files on disk under a tag and evicts the least recently used when there are too
 * many. The order lives in _cachedFiles, a map from access counter to tag, and is mirrored in the
 * meta files, from which the constructor rebuilds it. Both access() and insert() give an entry the
 * next counter value, so the smallest key marks the entry unused for longest. insert() then trims
 * the cache to its limit. Nothing here locks, so calls must not overlap across threads.
 */
#include "ComponentInformationCache.h"
#include "Utility/FileUtils.h"

#include <QFile>
#include <QStandardPaths>

#include <cstring>
#include <limits>

ORV_LOGGING_CATEGORY(ComponentInformationCacheLog, "ComponentInformationCacheLog")

ComponentInformationCache::ComponentInformationCache(const QDir& directory, int maxNumFiles)
    : _path(directory)
    , _maxNumFiles(maxNumFiles)
{
    initializeDirectory();
}

// The tag names two files in the cache folder: it has to be a plain file name there.
bool ComponentInformationCache::_plainTag(const QString& fileTag)
{
    // Refusing a leading dot rules out names such as "..", and both kinds of slash are refused on
    // every platform. "00001a2b_01_0" passes, "a/b" and ".x" do not.
    return !fileTag.isEmpty() && !fileTag.startsWith(QLatin1Char('.')) && !fileTag.contains(QLatin1Char('/'))
           && !fileTag.contains(QLatin1Char('\\'));
}

ComponentInformationCache& ComponentInformationCache::defaultInstance()
{
    // Built on the first call, which is therefore the one that scans the folder and removes what
    // does not belong there.
    static ComponentInformationCache cache(
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/OrvCompInfoCache")), 50);
    return cache;
}

QString ComponentInformationCache::access(const QString& fileTag)
{
    if (!_plainTag(fileTag)) {
        qCWarning(ComponentInformationCacheLog) << "Not a file tag" << fileTag;
        return QString();
    }
    const QString meta = metaFileName(fileTag);
    const QString data = dataFileName(fileTag);
    // An entry counts only with both of its files; one half alone is a miss.
    if (!QFile::exists(meta) || !QFile::exists(data)) {
        qCDebug(ComponentInformationCacheLog) << "Cache miss for" << fileTag;
        return QString();
    }
    qCDebug(ComponentInformationCacheLog) << "Cache hit for" << fileTag;

    // The largest value stands for "old counter not known". It stays when the meta file cannot be
    // opened or read, and the map is then not searched for an old key.
    quint64 previousCounter = std::numeric_limits<quint64>::max();
    QFile file(meta);
    if (!file.open(QIODevice::ReadWrite)) {
        qCWarning(ComponentInformationCacheLog) << "Failed to open" << meta << file.errorString();
    } else {
        MetaData record;
        if (file.read(reinterpret_cast<char*>(&record), sizeof(record)) != sizeof(record)) {
            qCWarning(ComponentInformationCacheLog) << "Meta read failed" << meta << file.errorString();
        } else {
            previousCounter = record.accessCounter;
            record.accessCounter = _nextAccessCounter;
            // Reading moved the position to byte 16. Without going back, the new record would land
            // behind the old one and the old counter would still be read at the next start.
            file.seek(0);
            if (file.write(reinterpret_cast<const char*>(&record), sizeof(record)) != sizeof(record)) {
                qCWarning(ComponentInformationCacheLog) << "Meta write failed" << meta << file.errorString();
            }
        }
        file.close();
    }

    if (previousCounter != std::numeric_limits<quint64>::max()) {
        // The entry moves from its old key to a new one; left under both, its tag would come up
        // for eviction while still recently used.
        _cachedFiles.remove(previousCounter);
    }
    _cachedFiles[_nextAccessCounter] = fileTag;
    ++_nextAccessCounter;
    return data;
}

QString ComponentInformationCache::insert(const QString& fileTag, const QString& fileName)
{
    if (!_plainTag(fileTag)) {
        qCWarning(ComponentInformationCacheLog) << "Not a file tag" << fileTag;
        return QString();
    }
    const QString meta = metaFileName(fileTag);
    const QString data = dataFileName(fileTag);
    if (QFile::exists(meta) || QFile::exists(data)) {
        qCDebug(ComponentInformationCacheLog) << "Not inserting, entry already exists" << fileTag;
        // The caller gives the offered file away in this case too, so it must not use fileName
        // afterwards, only the returned path.
        QFile::remove(fileName);
        return data;
    }
    if (!QFile::rename(fileName, data)) {
        qCWarning(ComponentInformationCacheLog) << "File rename failed from:to" << fileName << data;
        return QString();
    }
    // What the vehicle described of itself stays the user's, like the parameter cache.
    (void)FileUtils::makePrivate(data);

    MetaData record;
    record.magic = kMagic;
    record.version = kVersion;
    // The same counter value goes into the meta file and, below, into the map, so that a restart
    // finds the order this run had.
    record.accessCounter = _nextAccessCounter;
    QFile file(meta);
    if (!FileUtils::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(ComponentInformationCacheLog) << "Failed to open" << meta << file.errorString();
    } else {
        if (file.write(reinterpret_cast<const char*>(&record), sizeof(record)) != sizeof(record)) {
            qCWarning(ComponentInformationCacheLog) << "Meta write failed" << meta << file.errorString();
        }
        file.close();
    }

    _cachedFiles[_nextAccessCounter] = fileTag;
    ++_nextAccessCounter;
    ++_numFiles;
    // The new entry has the highest counter, so older ones are evicted before it.
    removeOldEntries();
    return data;
}

void ComponentInformationCache::initializeDirectory()
{
    if (!_path.exists() && !_path.mkpath(QStringLiteral("."))) {
        qCWarning(ComponentInformationCacheLog) << "Failed to create dir" << _path.path();
    }

    // By name: of two meta files with the same counter the later one is kept, and which is
    // later must not depend on the file system's listing order.
    const QStringList names = _path.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = _path.filePath(name);
        if (path.endsWith(QLatin1String(".meta"))) {
            const QString base = path.left(path.length() - 5);
            const bool dataExists = QFile::exists(base + QStringLiteral(".cache"));
            MetaData record;
            memset(&record, 0, sizeof(record));
            bool valid = false;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                // A short read, a foreign magic or version, or a missing data file makes the entry
                // invalid, and both of its files are then removed.
                valid = file.read(reinterpret_cast<char*>(&record), sizeof(record)) == sizeof(record) && record.magic == kMagic
                        && record.version == kVersion && dataExists;
                file.close();
            }
            if (valid) {
                const QString tag = QFileInfo(path).fileName();
                _cachedFiles[record.accessCounter] = tag.left(tag.length() - 5);
                qCDebug(ComponentInformationCacheLog) << "Found cached file:counter" << path << record.accessCounter;
                // The next counter ends one above the highest found: after files with 7 and 12 it
                // is 13. New accesses thus sort behind those of earlier runs.
                if (record.accessCounter >= _nextAccessCounter) {
                    _nextAccessCounter = record.accessCounter + 1;
                }
            } else {
                qCWarning(ComponentInformationCacheLog) << "Validation failed, removing cache files" << path;
                QFile::remove(path);
                QFile::remove(base + QStringLiteral(".cache"));
            }
        } else if (path.endsWith(QLatin1String(".cache"))) {
            // A data file without its meta file is left alone and not counted.
        } else {
            // Files with any other ending are deleted, so the folder has to belong to this cache
            // alone.
            QFile::remove(path);
        }
    }

    // Counted from the map, not from the files. The limit may be lower than in an earlier run,
    // hence the trimming that follows.
    _numFiles = _cachedFiles.size();
    removeOldEntries();
}

void ComponentInformationCache::removeOldEntries()
{
    while (_numFiles > _maxNumFiles && !_cachedFiles.isEmpty()) {
        // QMap keeps its keys sorted, so the first one is the smallest counter. With keys 3, 8 and
        // 9 and a limit of 2, the entry under 3 goes.
        const auto first = _cachedFiles.begin();
        qCDebug(ComponentInformationCacheLog) << "Removing cache entry num:counter:file" << _numFiles << first.key() << first.value();
        QFile::remove(metaFileName(first.value()));
        QFile::remove(dataFileName(first.value()));
        _cachedFiles.erase(first);
        --_numFiles;
    }
}

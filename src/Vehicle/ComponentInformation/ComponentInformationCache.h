#pragma once

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ComponentInformationCacheLog)

// A small on-disk cache of files downloaded from vehicles (component metadata, and
// through ParameterCache the parameter sets). Each entry is a data file "<tag>.cache"
// and a 16-byte "<tag>.meta" holding the entry's last access counter, so the least
// recently used order survives restarts without an index file. At most a fixed
// number of entries is kept; an insertion over the limit evicts the oldest.
class ComponentInformationCache : public QObject
{
    Q_OBJECT

public:
    ComponentInformationCache(const QDir& directory, int maxNumFiles);

    // The process-wide cache of component metadata ("/OrvCompInfoCache" in the
    // cache location, 50 entries).
    static ComponentInformationCache& defaultInstance();

    // Path of the cached data file, or empty on a miss. A hit becomes most recent.
    QString access(const QString& fileTag);
    // Moves fileName into the cache under fileTag and returns the cached path; empty
    // when the move fails. A tag already cached keeps its file and the offered one goes.
    QString insert(const QString& fileTag, const QString& fileName);

    int numFiles() const { return _numFiles; }
    quint64 nextAccessCounter() const { return _nextAccessCounter; }

    static constexpr uint32_t kMagic = 0x9A9CAD0E;
    static constexpr uint32_t kVersion = 0;

private:
    struct MetaData {
        uint32_t    magic;
        uint32_t    version;
        quint64     accessCounter;
    };
    static_assert(sizeof(MetaData) == 16, "meta file record is 16 bytes");

    static bool _plainTag(const QString& fileTag);
    QString metaFileName(const QString& fileTag) const { return _path.filePath(fileTag + QStringLiteral(".meta")); }
    QString dataFileName(const QString& fileTag) const { return _path.filePath(fileTag + QStringLiteral(".cache")); }
    void removeOldEntries();
    void initializeDirectory();

    QDir                    _path;
    int                     _maxNumFiles;
    quint64                 _nextAccessCounter = 0;
    int                     _numFiles = 0;
    QMap<quint64, QString>  _cachedFiles;
};

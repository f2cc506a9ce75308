#pragma once

#include <QDir>
#include <QString>

// The station's own store of parameter sets it has downloaded: one file per tag
// (parameter hash and component id) in one folder, at most maxFiles of them. Looking
// a tag up counts as a use; beyond the limit the least recently used files go.
class ParameterCache
{
public:
    ParameterCache(const QDir& dir, int maxFiles);

    // The cached file of a tag, or empty when the tag is not cached.
    QString access(const QString& tag);
    // Moves fileName into the cache under tag and returns the cached path. A tag already
    // cached keeps its file: the offered file is deleted and the existing path returned.
    // Empty when the move fails.
    QString insert(const QString& tag, const QString& fileName);

    int maxFiles() const { return _maxFiles; }
    QDir dir() const { return _dir; }

    // "ParamCache" beside the settings file.
    static QString parameterCacheDir();
    // The cache every manager shares, made on first use.
    static ParameterCache* defaultInstance();

private:
    QString _pathForTag(const QString& tag) const;
    void    _touch(const QString& path);
    void    _evict();

    QDir    _dir;
    int     _maxFiles;
};

#include "ParameterCache.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include "OrvLoggingCategory.h"

namespace {
const char* kSuffix = ".params";

// Tags are made by the manager ("%08x_%02i"); anything else is refused so that a tag
// can never name a path outside the folder.
bool validTag(const QString& tag)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-zA-Z_]{1,64}$"));
    return re.match(tag).hasMatch();
}
} // namespace

ParameterCache::ParameterCache(const QDir& dir, int maxFiles)
    : _dir(dir)
    , _maxFiles(maxFiles)
{
    if (!_dir.exists()) {
        _dir.mkpath(QStringLiteral("."));
    }
}

QString ParameterCache::_pathForTag(const QString& tag) const
{
    return _dir.absoluteFilePath(tag + QLatin1String(kSuffix));
}

void ParameterCache::_touch(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    }
}

QString ParameterCache::access(const QString& tag)
{
    if (!validTag(tag)) {
        return QString();
    }
    const QString path = _pathForTag(tag);
    if (!QFileInfo(path).isFile()) {
        return QString();
    }
    _touch(path);
    return path;
}

QString ParameterCache::insert(const QString& tag, const QString& fileName)
{
    if (!validTag(tag)) {
        QFile::remove(fileName);
        return QString();
    }
    const QString path = _pathForTag(tag);
    if (QFileInfo(path).isFile()) {
        qCDebug(ParameterManagerLog) << "Not inserting, entry already exists";
        QFile::remove(fileName);
        return path;
    }
    if (!_dir.exists()) {
        _dir.mkpath(QStringLiteral("."));
    }
    if (!QFile::rename(fileName, path)) {
        if (!QFile::copy(fileName, path)) {
            QFile::remove(fileName);
            return QString();
        }
        QFile::remove(fileName);
    }
    _touch(path);
    _evict();
    return QFileInfo(path).isFile() ? path : QString();
}

void ParameterCache::_evict()
{
    QFileInfoList files = _dir.entryInfoList(QStringList() << (QStringLiteral("*") + QLatin1String(kSuffix)), QDir::Files, QDir::Time | QDir::Reversed);
    // Oldest first.
    while (files.count() > _maxFiles) {
        QFile::remove(files.takeFirst().absoluteFilePath());
    }
}

QString ParameterCache::parameterCacheDir()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).absoluteDir().absolutePath() + QDir::separator() + QStringLiteral("ParamCache");
}

ParameterCache* ParameterCache::defaultInstance()
{
    static ParameterCache instance(QDir(parameterCacheDir()), 200);
    return &instance;
}

#include "ParameterCache.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Where the sets of an earlier version wait while the cache scans its folder (the scan
// deletes files of other kinds and leaves folders alone).
const char* kEarlierSetsFolder = "earlier-sets";

// Before the cache existed in this form, each set was the file "<tag>.params". They are
// moved aside before the scan and inserted afterwards, oldest first.
QDir setEarlierSetsAside(const QDir& dir)
{
    const QFileInfoList earlier = dir.entryInfoList({ QStringLiteral("*.params") }, QDir::Files | QDir::NoDotAndDotDot);
    if (!earlier.isEmpty() && dir.mkpath(QLatin1String(kEarlierSetsFolder))) {
        const QDir aside(dir.filePath(QLatin1String(kEarlierSetsFolder)));
        for (const QFileInfo& file : earlier) {
            QFile::rename(file.absoluteFilePath(), aside.filePath(file.fileName()));
        }
    }
    return dir;
}

} // namespace

ParameterCache::ParameterCache(const QDir& dir, int maxFiles)
    : ComponentInformationCache(setEarlierSetsAside(dir), maxFiles)
{
    QDir aside(dir.filePath(QLatin1String(kEarlierSetsFolder)));
    if (!aside.exists()) {
        return;
    }
    // Only names the manager made ("%08x_%02i"); the least recently used first, as the
    // file times of the earlier store said.
    static const QRegularExpression tagForm(QStringLiteral("^[0-9a-f]{8}_[0-9]{2,3}$"));
    const QFileInfoList earlier = aside.entryInfoList({ QStringLiteral("*.params") }, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : earlier) {
        if (tagForm.match(file.completeBaseName()).hasMatch()) {
            insert(file.completeBaseName(), file.absoluteFilePath());
        }
    }
    aside.removeRecursively();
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

#pragma once

#include "OrvLoggingCategory.h"
#include "Result.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

ORV_DECLARE_LOGGING_CATEGORY(FileUtilsLog)

// File operations shared by the program. Failures are logged in FileUtilsLog and
// reported through the result; nothing is shown to the user.
class FileUtils
{
public:
    FileUtils() = delete;

    // Local path of a file URL (as from a QML file dialog); empty for other URLs.
    static QString toLocalFile(const QUrl& url);
    // The part of the path after the last separator.
    static QString fileName(const QString& path);

    // Copies over the destination; on failure the old destination is restored.
    static bool safeCopy(const QString& source, const QString& destination);
    // Copies in chunks. The destination is replaced only when the whole source was
    // copied; on failure an existing destination stays as it was.
    static bool copyFile(const QString& source, const QString& destination, qint64 chunkSize);

    // Removes the folder's (non-hidden) files and its sub-folders; the folder stays.
    static bool clearDir(const QString& path);

    // Files below `path` (sub-folders included) whose names match the wildcard pattern.
    static QDirIterator getIteratorFilesPattern(const QString& path, const QString& pattern);
    static QStringList getListFilesPattern(const QString& path, const QString& pattern);

    // Opens the file as QFile::open would, but a file it creates is readable by its
    // owner only (0600), and an existing file of the user's own is made so. Logs,
    // telemetry and the settings file hold what other users of the machine must
    // not read. The final path component is never followed if it is a link.
    static bool openPrivate(QFile& file, QIODevice::OpenMode mode);
    // Creates the file (empty) readable by its owner only, or makes an existing
    // file of the user's own so; true when the file is private afterwards.
    static bool makePrivate(const QString& path);

    // The whole of a local file that is a regular file of at most maxBytes. The file is
    // opened without blocking and checked once open: a named pipe, a socket or a device
    // at the path is refused at once rather than waited on. Call it off the GUI thread.
    static Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
    // Opens `file` read-only on the path when it names a regular file, in the same way;
    // the file's size as it was opened.
    static Result<qint64> openRegularFile(const QString& path, QFile& file);

    // A null document when the file cannot be read or does not parse.
    static QJsonDocument loadJsonDocument(const QString& path);
    // Writes indented JSON; the file is replaced only when the whole text was written.
    static bool saveJsonDocument(const QJsonDocument& document, QString path);
};

namespace util {

// Keeps the folder's files with the given extension down to `keep`: the names that
// sort highest (newest time stamps) are kept. Of the others only files named the way
// the program names its logs ("yyyy-MM-dd_hh-mm-ss.<extension>", optionally followed
// by a numeric suffix) are deleted; files with other names are never touched.
void removeOldFiles(const QDir& folder, const QString& extension, uint8_t keep);

} // namespace util

/*
 * Copies, reads, writes, lists and clears files, on top of Qt and, where rights or file kinds
 * matter, POSIX calls. Private files and regular-file reads start from a raw descriptor that is
 * checked with fstat rather than by name. copyFile and saveJsonDocument write through QSaveFile,
 * whose commit() puts the finished file in place, while safeCopy moves the old destination aside
 * and puts it back on failure. Nothing but a compiled name pattern is kept between calls.
 */
#include "FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ORV_LOGGING_CATEGORY(FileUtilsLog, "FileUtilsLog")

QString FileUtils::toLocalFile(const QUrl& url)
{
    return url.toLocalFile();
}

QString FileUtils::fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

bool FileUtils::safeCopy(const QString& source, const QString& destination)
{
    qCDebug(FileUtilsLog) << "safeCopy" << "Safe copy" << source << "-->" << destination;

    if (!QFile::exists(source)) {
        qCWarning(FileUtilsLog) << "safeCopy" << "Src path does not exist" << source;
        return false;
    }

    // QFile::copy refuses to overwrite, so an existing destination is first renamed: "a.db" waits
    // as "a.db.tmp" until the copy has succeeded.
    const QString backup = destination + QStringLiteral(".tmp");
    // Also stays false when the destination exists but could not be renamed. The copy then fails
    // on the existing file, and there is nothing to restore because the old file never left its
    // place.
    bool movedAside = false;
    if (QFile::exists(destination)) {
        movedAside = QFile::rename(destination, backup);
    }

    if (!QFile::copy(source, destination)) {
        qCWarning(FileUtilsLog) << "safeCopy" << "Failed to copy to the dest path, restoring the old file"
                                << destination;
        if (movedAside) {
            // A partial copy has to go first, since QFile::rename does not replace an existing
            // file.
            QFile::remove(destination);
            QFile::rename(backup, destination);
        }
        return false;
    }

    if (movedAside) {
        QFile::remove(backup);
    }
    return true;
}

namespace {

// Creates or opens the file with owner-only rights. -1 on failure (errno set).
int openPrivateDescriptor(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the call fail when the last component is a symbolic link. The mode applies
    // only to a file created here; an existing one keeps its rights until the check below.
    const int fd = ::open(name.constData(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    // An existing 0644 file has 0044 left under the group and other masks, which is not zero, so
    // its rights are cut to 0600. A file owned by someone else is left alone, and the descriptor
    // is returned either way.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    return fd;
}

} // namespace

bool FileUtils::makePrivate(const QString& path)
{
    const int fd = openPrivateDescriptor(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    // The rights are read again because the helper does not report whether fchmod worked. A file
    // of another user that is open to others therefore gives false.
    const bool isPrivate = ::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    ::close(fd);
    return isPrivate;
}

bool FileUtils::openPrivate(QFile& file, QIODevice::OpenMode mode)
{
    const bool write = mode & QIODevice::WriteOnly;
    // Only the access direction is translated; Truncate is left to the file.open() call at the
    // end.
    int flags = (mode & QIODevice::ReadOnly) && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (mode & QIODevice::NewOnly) {
        flags |= O_EXCL;
    }
    const int fd = openPrivateDescriptor(file.fileName(), flags);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    // The file exists now with its rights in place: Qt opens it as asked (it was
    // created just now when NewOnly was given).
    return file.open(mode & ~QIODevice::OpenMode(QIODevice::NewOnly));
}

namespace {

// Reads errno, so call it straight after the failing system call. The three-argument arg() fills
// all places in one pass, so a "%3" inside a path stays as it is.
util::Error fileError(const char* what, const QString& path)
{
    return util::Error(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno))));
}

} // namespace

Result<qint64> FileUtils::openRegularFile(const QString& path, QFile& file)
{
    const QByteArray local = QFile::encodeName(path);
    // O_NONBLOCK lets the call return at once on a named pipe without a writer, and O_NOCTTY keeps
    // a terminal at the path from becoming the controlling one. Links are followed here, unlike in
    // openPrivateDescriptor.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return tl::make_unexpected(fileError("Error opening", path));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The message is built before close(), which may overwrite errno.
        const util::Error error = fileError("Error reading", path);
        ::close(fd);
        return tl::make_unexpected(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return tl::make_unexpected(util::Error(QStringLiteral("Not a regular file: %1").arg(path)));
    }
    // AutoCloseHandle passes the descriptor to `file`, which closes it from here on; up to this
    // point each failing path has to close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return tl::make_unexpected(util::Error(QStringLiteral("Error opening %1: %2").arg(path, file.errorString())));
    }
    return static_cast<qint64>(info.st_size);
}

Result<QByteArray> FileUtils::readRegularFile(const QString& path, qint64 maxBytes)
{
    QFile file;
    const Result<qint64> size = openRegularFile(path, file);
    if (!size) {
        return tl::make_unexpected(size.error());
    }
    if (*size > maxBytes) {
        return tl::make_unexpected(util::Error(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes)));
    }
    // The size it had when opened, and a byte more to tell a file that grew past the bound.
    QByteArray bytes = file.read(qMin(*size, maxBytes) + 1);
    // read() returns an empty array both at the end of the file and on an error, so the error
    // state tells the two apart.
    if (file.error() != QFileDevice::NoError) {
        return tl::make_unexpected(util::Error(QStringLiteral("Error reading %1: %2").arg(path, file.errorString())));
    }
    // With maxBytes 100 and a file of 100 bytes, 101 are asked for; getting all 101 means that the
    // file grew after it was opened.
    if (bytes.size() > maxBytes) {
        return tl::make_unexpected(util::Error(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes)));
    }
    return bytes;
}

// 2500 bytes with a chunkSize of 1000 go over as 1000, 1000 and 500. chunkSize must be positive:
// with 0 the first chunk is empty, and a non-empty source is reported as failed.
bool FileUtils::copyFile(const QString& source, const QString& destination, qint64 chunkSize)
{
    qCDebug(FileUtilsLog) << "copyFile" << "Safe copy" << source << "-->" << destination;

    if (!QFile::exists(source)) {
        qCWarning(FileUtilsLog) << "copyFile" << "Source file does not exist:" << source;
        return false;
    }

    QFile sourceFile(source);
    if (!sourceFile.open(QIODevice::ReadOnly)) {
        qCWarning(FileUtilsLog) << "copyFile" << "Failed to open source file" << source;
        return false;
    }

    // The copy goes to a temporary file beside the destination, which takes the
    // destination's place only once every byte is written.
    QSaveFile destinationFile(destination);
    if (!destinationFile.open(QIODevice::WriteOnly)) {
        qCWarning(FileUtilsLog) << "copyFile" << "Failed to open destination file" << destination;
        sourceFile.close();
        return false;
    }

    const qint64 sourceSize = sourceFile.size();
    qint64 copied = 0;

    while (!sourceFile.atEnd()) {
        const QByteArray chunk = sourceFile.read(chunkSize);
        // Leaving on an empty chunk avoids spinning when a read fails before the end; the byte
        // count below turns that into a failure.
        if (chunk.isEmpty()) {
            break;
        }
        if (destinationFile.write(chunk) < chunk.size()) {
            qCWarning(FileUtilsLog) << "copyFile" << "Write error during file copy" << destination;
            destinationFile.cancelWriting();
            sourceFile.close();
            return false;
        }
        copied += chunk.size();
    }
    sourceFile.close();

    // The size was taken before the loop, so a source that grew or shrank meanwhile is refused
    // too.
    if (copied != sourceSize) {
        qCWarning(FileUtilsLog) << "copyFile" << "Copied" << copied << "of" << sourceSize << "bytes" << source;
        destinationFile.cancelWriting();
        return false;
    }
    if (!destinationFile.commit()) {
        qCWarning(FileUtilsLog) << "copyFile" << "Write error during file copy" << destination
                                << destinationFile.errorString();
        return false;
    }
    return true;
}

// QDir takes an empty path as the current directory, so callers must pass a real one. A failure
// stops only its own group: sub-folders are still tried after a file could not be removed, and the
// result is true only if both groups went.
bool FileUtils::clearDir(const QString& path)
{
    qCDebug(FileUtilsLog) << "clearDir" << "Cleaning directory" << path;

    QDir dir(path);
    bool filesRemoved = true;
    const QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        if (!dir.remove(file)) {
            qCWarning(FileUtilsLog) << "clearDir" << "Failed to remove" << dir.filePath(file);
            filesRemoved = false;
            break;
        }
    }

    bool foldersRemoved = true;
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (!QDir(dir.filePath(folder)).removeRecursively()) {
            qCWarning(FileUtilsLog) << "clearDir" << "Failed to remove" << dir.filePath(folder);
            foldersRemoved = false;
            break;
        }
    }

    return filesRemoved && foldersRemoved;
}

QDirIterator FileUtils::getIteratorFilesPattern(const QString& path, const QString& pattern)
{
    qCDebug(FileUtilsLog) << "getIteratorFilesPattern" << "Getting Files from" << path;
    qCDebug(FileUtilsLog) << "getIteratorFilesPattern" << "With file pattern" << pattern;
    // QDirIterator cannot be copied; returning the temporary itself builds it directly in the
    // caller's object.
    return QDirIterator(path, QStringList{pattern}, QDir::Files, QDirIterator::Subdirectories);
}

QStringList FileUtils::getListFilesPattern(const QString& path, const QString& pattern)
{
    qCDebug(FileUtilsLog) << "getListFilesPattern" << "Getting List files from" << path;
    qCDebug(FileUtilsLog) << "getListFilesPattern" << "With file pattern" << pattern;

    QStringList files;
    QDirIterator it(path, QStringList{pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }

    qCDebug(FileUtilsLog) << "getListFilesPattern" << "Found" << files.count() << "files";
    return files;
}

QJsonDocument FileUtils::loadJsonDocument(const QString& path)
{
    qCDebug(FileUtilsLog) << "loadJsonDocument" << "Loading Json" << path;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(FileUtilsLog) << "loadJsonDocument" << "Error opening file" << file.errorString();
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(file.readAll());
}

bool FileUtils::saveJsonDocument(const QJsonDocument& document, QString path)
{
    qCDebug(FileUtilsLog) << "saveJsonDocument" << "Saving JSON to" << path;

    // Written beside the file and moved into place when complete, so that a failed
    // save leaves the previous document intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(FileUtilsLog) << "saveJsonDocument" << "Error opening file" << file.errorString();
        return false;
    }

    const QByteArray text = document.toJson(QJsonDocument::Indented);
    // A short write counts as a failure: cancelWriting() gives up the temporary file, and the old
    // document stays.
    if (file.write(text) != text.size()) {
        qCWarning(FileUtilsLog) << "saveJsonDocument" << "Error writing file" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(FileUtilsLog) << "saveJsonDocument" << "Error writing file" << file.errorString();
        return false;
    }
    return true;
}

namespace util {

namespace {

// Whether `fileName` is a name the program gives its rotated files: the UTC time
// stamp "yyyy-MM-dd_hh-mm-ss", an optional numeric suffix, then the extension.
bool isRotatedFileName(const QString& fileName, const QString& extension)
{
    // Only the digit layout is checked, not whether it is a real date. The stamp alone or with
    // "-1", "_2" or ".3" behind it matches; the stamp with "-copy" does not.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(?:[-_.]\\d+)?$"));

    const QString suffix = QLatin1Char('.') + extension;
    if (!fileName.endsWith(suffix, Qt::CaseInsensitive)) {
        return false;
    }
    return stamp.match(fileName.left(fileName.length() - suffix.length())).hasMatch();
}

} // namespace

// The stamps are zero-padded from year to second, so reversed name order puts the newest first.
// With keep 2 and five files, entries 0 and 1 stay and 2 to 4 are candidates. Counting ignores the
// name pattern, so a differently named file can take one of the kept places.
void removeOldFiles(const QDir& folder, const QString& extension, uint8_t keep)
{
    const QFileInfoList files = folder.entryInfoList(QStringList{QStringLiteral("*.") + extension}, QDir::Files,
                                                     QDir::Name | QDir::Reversed);
    if (files.count() <= keep) {
        return;
    }

    qCInfo(ApplicationLog).nospace().noquote() << "Removing " << (files.count() - keep) << " old files";
    for (int i = keep; i < files.count(); i++) {
        const QFileInfo& info = files.at(i);
        if (!isRotatedFileName(info.fileName(), extension)) {
            qCInfo(ApplicationLog).nospace().noquote() << "Keeping " << info.absoluteFilePath()
                                                       << ": not a file this program rotates";
            continue;
        }
        qCInfo(ApplicationLog).nospace().noquote() << "Removing " << info.absoluteFilePath();
        QFile::remove(info.absoluteFilePath());
    }
}

} // namespace util

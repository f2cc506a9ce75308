#include "PhotoFileStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "AsyncPhotoDownload.h"
#include "JPEGMetadata.h"

const char* const PhotoFileStore::thumbnailPrefix = "thumb";

static_assert(PhotoFileStore::maxReadBytes >= AsyncPhotoDownload::maxPhotoBytes, "every photo the downloader stores is read back");

namespace {
// Only pictures are kept: a body that is no JPEG image is not written.
bool _isJpeg(const QByteArray& data)
{
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xff &&
           static_cast<unsigned char>(data[1]) == 0xd8 && static_cast<unsigned char>(data[2]) == 0xff;
}
}

PhotoFileStore::PhotoFileStore(QObject* parent) : PhotoFileStoreInterface(parent) {}

PhotoFileStore::PhotoFileStore(QString location, QObject* parent) : PhotoFileStoreInterface(parent)
{
    setLocation(location);
}

QString PhotoFileStore::_fullSizeFileName(const QString& path)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    if (name.startsWith(QLatin1String(thumbnailPrefix))) {
        name.remove(0, int(strlen(thumbnailPrefix)));
    }
    return info.path() + QLatin1Char('/') + name;
}

QString PhotoFileStore::_thumbnailPath(const QString& id)
{
    const int slash = id.lastIndexOf(QLatin1Char('/'));
    return id.left(slash + 1) + QLatin1String(thumbnailPrefix) + id.mid(slash + 1);
}

bool PhotoFileStore::_inside(const QString& relativePath) const
{
    if (relativePath.isEmpty() || relativePath.contains(QChar(0)) || QDir::isAbsolutePath(relativePath) ||
        relativePath.startsWith(QLatin1Char('/'))) {
        return false;
    }
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\'))) {
            return false;
        }
    }
    const QString root = QDir::cleanPath(QDir(_location).absolutePath());
    const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(relativePath));
    return target.startsWith(root + QLatin1Char('/'));
}

void PhotoFileStore::_rescan()
{
    QSet<QString> previous;
    QSet<QString> found;
    {
        QMutexLocker locker(&_lock);
        previous = QSet<QString>(_entries.keyBegin(), _entries.keyEnd());
        _entries.clear();
        if (!_location.isEmpty()) {
            const QDir root(_location);
            QDirIterator it(_location, {QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                const QString id = root.relativeFilePath(_fullSizeFileName(QFileInfo(file).absoluteFilePath()));
                _entries.insert(id, PhotoEntry());
            }
        }
        found = QSet<QString>(_entries.keyBegin(), _entries.keyEnd());
    }
    emit removed(previous);
    emit added(found);
}

QString PhotoFileStore::add(QUrl uri, QString vehicleName, QByteArray data)
{
    QString relativePath;
    QString id;
    {
        QMutexLocker locker(&_lock);
        if (_location.isEmpty() || !_isJpeg(data)) {
            return QString();
        }
        const std::map<QString, QString> metadata = extractJPEGMetadata(data);
        QString folder = vehicleName.replace(QLatin1Char(' '), QLatin1Char('_'));
        const auto uuid = metadata.find(QStringLiteral("PX4:vehicle_uuid"));
        if (uuid != metadata.end()) {
            folder += QLatin1Char('_') + uuid->second;
        }
        const auto flight = metadata.find(QStringLiteral("PX4:flight_uid"));
        if (flight != metadata.end()) {
            folder += QLatin1Char('/') + flight->second;
        }
        QString fileName = uri.fileName(QUrl::FullyDecoded);
        if (uri.toString().contains(QLatin1String("width="))) {
            fileName.prepend(QLatin1String(thumbnailPrefix));
        }
        relativePath = folder + QLatin1Char('/') + fileName;
        // The vehicle's name, its metadata and the URL are outside input: the
        // file they name must stay inside the photo folder.
        if (fileName.isEmpty() || !_inside(relativePath)) {
            return QString();
        }
        QDir(_location).mkpath(folder);
        QFile file(QDir(_location).filePath(relativePath));
        if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            return QString();
        }
        if (file.write(data) != data.size()) {
            file.close();
            file.remove();
            return QString();
        }
        file.close();
        id = _fullSizeFileName(relativePath);
        if (!_entries.contains(id)) {
            _entries.insert(id, PhotoEntry{uri.adjusted(QUrl::RemoveQuery).toString(), vehicleName,
                                           uuid != metadata.end() ? uuid->second : QString(), true});
        }
    }
    emit added(QSet<QString>{id});
    return relativePath;
}

bool PhotoFileStore::exists(QUrl uri, const QString& vehicleName)
{
    QMutexLocker locker(&_lock);
    const QString fileName = uri.fileName(QUrl::FullyDecoded);
    // A photo of this vehicle: its folder is the vehicle's (with or without the
    // vehicle's uuid); another vehicle's photo of the same name is another photo.
    const QString folder = QString(vehicleName).replace(QLatin1Char(' '), QLatin1Char('_'));
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (QFileInfo(it.key()).fileName() == fileName && _sameVehicle(it.key(), it.value(), folder)) {
            it->uri = uri.adjusted(QUrl::RemoveQuery).toString();
            it->vehicleName = vehicleName;
            return true;
        }
    }
    return false;
}

// The vehicle folder of @p id is the vehicle's @p folder as a whole, or that and "_"
// and the uuid the photo carries: "Alpha_2" is vehicle "Alpha 2", or vehicle "Alpha"
// only for a photo of uuid "2". Called with the lock held.
bool PhotoFileStore::_sameVehicle(const QString& id, PhotoEntry& entry, const QString& folder) const
{
    if (!id.contains(QLatin1Char('/'))) {
        return false;
    }
    if (!entry.vehicleName.isEmpty()) {
        return QString(entry.vehicleName).replace(QLatin1Char(' '), QLatin1Char('_')) == folder;
    }
    const QString vehicleFolder = id.section(QLatin1Char('/'), 0, 0);
    if (vehicleFolder == folder) {
        return true;
    }
    if (!vehicleFolder.startsWith(folder + QLatin1Char('_'))) {
        return false;
    }
    if (!entry.vehicleUuidKnown) {
        entry.vehicleUuid = _vehicleUuidOnDisk(id);
        entry.vehicleUuidKnown = true;
    }
    return !entry.vehicleUuid.isEmpty() && vehicleFolder == folder + QLatin1Char('_') + entry.vehicleUuid;
}

// The uuid in the metadata of the photo's file (the full-size one, else its thumbnail):
// its segments come before the image data, so the start of the file is enough.
QString PhotoFileStore::_vehicleUuidOnDisk(const QString& id) const
{
    constexpr qint64 kMetadataBytes = 512 * 1024;
    const QDir root(_location);
    for (const QString& path : {root.absoluteFilePath(id), root.absoluteFilePath(_thumbnailPath(id))}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const std::map<QString, QString> metadata = extractJPEGMetadata(file.read(kMetadataBytes));
            const auto uuid = metadata.find(QStringLiteral("PX4:vehicle_uuid"));
            return uuid != metadata.end() ? uuid->second : QString();
        }
    }
    return QString();
}

QString PhotoFileStore::filePath(const QString& id) const
{
    QMutexLocker locker(&_lock);
    if (_location.isEmpty()) {
        return QString();
    }
    const QDir root(_location);
    const QString full = root.absoluteFilePath(id);
    return QFile::exists(full) ? full : root.absoluteFilePath(_thumbnailPath(id));
}

QSet<QString> PhotoFileStore::ids() const
{
    QMutexLocker locker(&_lock);
    return QSet<QString>(_entries.keyBegin(), _entries.keyEnd());
}

void PhotoFileStore::remove(const QSet<QString>& ids)
{
    {
        QMutexLocker locker(&_lock);
        if (_location.isEmpty()) {
            return;
        }
        const QDir root(_location);
        for (const QString& id : ids) {
            if (!_entries.contains(id)) {
                continue;
            }
            _entries.remove(id);
            QFile::remove(root.absoluteFilePath(id));
            QFile::remove(root.absoluteFilePath(_thumbnailPath(id)));
            QString folder = id.left(id.lastIndexOf(QLatin1Char('/')));
            while (!folder.isEmpty() && id.contains(QLatin1Char('/'))) {
                if (!root.rmdir(folder)) {
                    break;
                }
                const int slash = folder.lastIndexOf(QLatin1Char('/'));
                folder = slash > 0 ? folder.left(slash) : QString();
            }
        }
    }
    emit removed(ids);
}

QVariant PhotoFileStore::read(const QString& id, bool& thumbnail) const
{
    QString full;
    QString thumb;
    PhotoEntry entry;
    bool known = false;
    {
        QMutexLocker locker(&_lock);
        if (_location.isEmpty()) {
            return QVariant();
        }
        const QDir root(_location);
        full = root.absoluteFilePath(id);
        thumb = root.absoluteFilePath(_thumbnailPath(id));
        known = _entries.contains(id);
        entry = _entries.value(id);
    }
    if (!thumbnail && !QFile::exists(full) && known) {
        emit fullSizePhotoNeeded(entry.uri, entry.vehicleName);
    }
    thumbnail = false;
    QString chosen = full;
    if (!QFile::exists(full)) {
        chosen = thumb;
        thumbnail = true;
    }
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        thumbnail = true;
        return QVariant();
    }
    // Never more than a photo's worth is read, also of a file that grows meanwhile.
    const qint64 size = file.size();
    if (size > maxReadBytes) {
        thumbnail = true;
        return QVariant();
    }
    QByteArray data(static_cast<int>(size), Qt::Uninitialized);
    const qint64 read = file.read(data.data(), size);
    if (read < 0) {
        thumbnail = true;
        return QVariant();
    }
    data.resize(static_cast<int>(read));
    return QVariant(data);
}

bool PhotoFileStore::isDownloadable(const QString& id)
{
    QMutexLocker locker(&_lock);
    return !_location.isEmpty() && _entries.contains(id) && !_entries.value(id).uri.isEmpty();
}

void PhotoFileStore::setLocation(QString location)
{
    {
        QMutexLocker locker(&_lock);
        if (location == _location) {
            return;
        }
        _location = location;
    }
    _rescan();
}

void PhotoFileStore::setVideoLocation(QString location)
{
    {
        QMutexLocker locker(&_lock);
        if (location == _videoLocation) {
            return;
        }
        _videoLocation = location;
    }
    _rescan();
}

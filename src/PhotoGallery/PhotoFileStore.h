#pragma once

#include <QMap>
#include <QMutex>

#include "PhotoFileStoreInterface.h"

/// The gallery's photos as plain files below one folder: location / vehicle
/// [_uuid] / [flight] / [thumb]name. Every file it writes stays inside the folder.
class PhotoFileStore : public PhotoFileStoreInterface
{
    Q_OBJECT

public:
    explicit PhotoFileStore(QObject* parent = nullptr);
    PhotoFileStore(QString location, QObject* parent = nullptr);

    QString add(QUrl uri, QString vehicleName, QByteArray data) override;
    bool exists(QUrl uri, const QString& vehicleName) override;
    QString filePath(const QString& id) const override;
    QSet<QString> ids() const override;
    void remove(const QSet<QString>& ids) override;
    QVariant read(const QString& id, bool& thumbnail) const override;
    bool isDownloadable(const QString& id) override;
    void setLocation(QString location) override;
    const QString& location() const override { return _location; }
    void setVideoLocation(QString location) override;
    const QString& videoLocation() const override { return _videoLocation; }

    static const char* const thumbnailPrefix;
    // The largest file read as a photo (as large as the downloader takes one): a larger
    // file in the folder is listed, but read as no photo.
    static constexpr qint64 maxReadBytes = 64 * 1024 * 1024;

    struct PhotoEntry
    {
        QString uri;
        QString vehicleName;
        // The vehicle uuid of the photo's metadata (empty: none), once known.
        QString vehicleUuid;
        bool vehicleUuidKnown = false;
    };

private:
    bool _sameVehicle(const QString& id, PhotoEntry& entry, const QString& folder) const;
    QString _vehicleUuidOnDisk(const QString& id) const;
    void _rescan();
    static QString _fullSizeFileName(const QString& path);
    static QString _thumbnailPath(const QString& id);
    bool _inside(const QString& relativePath) const;

    QMap<QString, PhotoEntry> _entries;
    QString _location;
    QString _videoLocation;
    mutable QMutex _lock;
};

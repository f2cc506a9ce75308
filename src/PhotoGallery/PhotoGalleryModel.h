/*
 * Serves photos by position, while the loading behind them is described by small value types: a
 * request names a photo and a size, and a cache entry holds what came of it. The store reports
 * changes as sets of ids, and the model announces them as sets of indices. The model and its
 * loader threads share one mutex and its wait conditions.
 */
#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "PhotoFileStoreInterface.h"

using PhotoGalleryModelIndex = quint64;

class PhotoGalleryModel;

/// One of the model's two loader threads.
class PhotoLoaderThread : public QThread
{
    Q_OBJECT
public:
    explicit PhotoLoaderThread(PhotoGalleryModel* model);

protected:
    void run() override;

private:
    PhotoGalleryModel* _model;
};

/// The photos of a store, sorted by file name, with their images and metadata
/// loaded on two loader threads into a small cache: painting never waits.
class PhotoGalleryModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PhotoFileStoreInterface* store READ store WRITE setStore)

    friend class PhotoLoaderThread;

public:
    using Metadata = std::map<QString, QString>;

    struct Item
    {
        QString id;
        // Null in a default Item, as is the metadata, so test before use. Holding the pointer
        // keeps the image alive after its cache entry is evicted.
        std::shared_ptr<QImage> image;
        std::shared_ptr<Metadata> metadata;
    };

    // QCache owns its entries and may delete them on a later insert: copy the shared pointers out
    // instead of keeping a pointer to the entry.
    struct CacheItem
    {
        std::shared_ptr<QImage> image;
        std::shared_ptr<Metadata> metadata;
        bool thumbnail = true;
    };

    struct LoadItem
    {
        QString id;
        bool thumbnail = true;
        bool operator==(const LoadItem& other) const { return id == other.id && thumbnail == other.thumbnail; }
        // The strict order std::set needs: by id, then full size before thumbnail, since false <
        // true. For one id, {a, false} and {a, true} are separate entries.
        bool operator<(const LoadItem& other) const
        {
            return id < other.id || (id == other.id && thumbnail < other.thumbnail);
        }
    };

    /// At most this many loads are cached.
    static constexpr int cacheEntries = 50;
    /// Cached images are scaled into this size. The grid paints from them; the
    /// single-image view shows the file itself.
    static constexpr int maxImageWidth = 1280;
    // At four bytes a pixel, a full 1280 x 720 image takes 3,686,400 bytes, so 50 of them take
    // about 176 MiB.
    static constexpr int maxImageHeight = 720;

    explicit PhotoGalleryModel(QObject* parent = nullptr);
    PhotoGalleryModel(PhotoFileStoreInterface* store, QObject* parent = nullptr);
    ~PhotoGalleryModel() override;

    PhotoFileStoreInterface* store() const { return _store; }
    void setStore(PhotoFileStoreInterface* store);

    size_t numPhotos() const { return _ids.size(); }
    QString getId(PhotoGalleryModelIndex index) const;
    QString filePath(PhotoGalleryModelIndex index) const;
    Item data(PhotoGalleryModelIndex index);
    Item dataSync(PhotoGalleryModelIndex index);
    void remove(const QSet<QString>& ids);
    void clear();

signals:
    void added(std::set<PhotoGalleryModelIndex> indices);
    void removed(std::set<PhotoGalleryModelIndex> indices);
    void loaded();

public slots:
    QString photosPath();
    QString videosPath();
    void downloadFullSizePhotos(QSet<QString> photos);
    bool isThumbnail(QString id);

private slots:
    void addedByStore(QSet<QString> ids);
    void removedByStore(QSet<QString> ids);

private:
    void loadAsync(const QString& id, bool thumbnail);
    void loaderFunction();

    PhotoFileStoreInterface* _store = nullptr;
    std::vector<QString> _ids;
    QCache<QString, CacheItem> _cache;
    // Members are destroyed in reverse order, so the mutex, conditions and queue below go before
    // these threads: they must have finished by the end of the destructor's body.
    std::vector<std::unique_ptr<QThread>> _threads;
    std::deque<LoadItem> _queue;
    std::set<LoadItem> _pending;
    bool _stop = false;
    QWaitCondition _work;
    size_t _idle = 0;
    QWaitCondition _idleCondition;
    QWaitCondition _loadedCondition;
    // Mutable so that const methods can lock it too.
    mutable QMutex _mutex;
};

Q_DECLARE_METATYPE(std::set<PhotoGalleryModelIndex>)

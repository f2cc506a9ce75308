/*
 * Keeps a list of photo ids in step with a store and loads their images and metadata on two worker
 * threads. A lookup that misses the cache queues a request; a worker reads and decodes it without
 * holding the lock, caches the result and emits loaded. One mutex guards the cache, the queue, the
 * pending set and the idle and stop state, while the workers never touch the id list. Setting a
 * store empties the model first, and later changes arrive through the store's signals.
 */
#include "PhotoGalleryModel.h"

#include <QDir>

#include <algorithm>

#include "JPEGMetadata.h"
#include "Utility/OrvImageBound.h"

PhotoLoaderThread::PhotoLoaderThread(PhotoGalleryModel* model) : QThread(model), _model(model) {}

void PhotoLoaderThread::run()
{
    _model->loaderFunction();
}

PhotoGalleryModel::PhotoGalleryModel(QObject* parent) : QObject(parent)
{
    // A queued signal can carry this set only if its type is registered; the static makes that
    // happen once for all models.
    static const int registered = qRegisterMetaType<std::set<PhotoGalleryModelIndex>>();
    Q_UNUSED(registered)
    _cache.setMaxCost(cacheEntries);
    for (int i = 0; i < 2; ++i) {
        _threads.emplace_back(new PhotoLoaderThread(this));
        _threads.back()->start();
    }
}

PhotoGalleryModel::PhotoGalleryModel(PhotoFileStoreInterface* store, QObject* parent) : PhotoGalleryModel(parent)
{
    setStore(store);
}

PhotoGalleryModel::~PhotoGalleryModel()
{
    {
        // The flag is set under the lock so that a worker can't check it, miss the wake-up and
        // then sleep for good.
        QMutexLocker locker(&_mutex);
        _stop = true;
        _work.wakeAll();
    }
    // The workers use this object's members, so they must have ended before those are destroyed.
    for (auto& thread : _threads) {
        thread->wait();
    }
    _threads.clear();
}

QString PhotoGalleryModel::getId(PhotoGalleryModelIndex index) const
{
    return index < _ids.size() ? _ids[index] : QString();
}

QString PhotoGalleryModel::filePath(PhotoGalleryModelIndex index) const
{
    if (index >= _ids.size() || !_store) {
        return QString();
    }
    return QDir::cleanPath(_store->filePath(_ids[index]));
}

// Never waits for a load: on a miss it returns the id without an image and queues a thumbnail, to
// be picked up by a later call after loaded. An index past the end gives an empty Item.
PhotoGalleryModel::Item PhotoGalleryModel::data(PhotoGalleryModelIndex index)
{
    if (index >= _ids.size()) {
        return Item();
    }
    Item item;
    item.id = _ids[index];
    QMutexLocker locker(&_mutex);
    // The cache owns this entry and may drop it once the lock is released, so the shared pointers
    // are copied out here.
    if (CacheItem* cached = _cache.object(item.id)) {
        item.image = cached->image;
        item.metadata = cached->metadata;
    } else {
        loadAsync(item.id, true);
    }
    return item;
}

// Blocks until the photo is cached. An unreadable photo ends the wait too, because the worker
// caches an empty item for it.
PhotoGalleryModel::Item PhotoGalleryModel::dataSync(PhotoGalleryModelIndex index)
{
    if (index >= _ids.size()) {
        return Item();
    }
    Item item;
    item.id = _ids[index];
    QMutexLocker locker(&_mutex);
    while (true) {
        if (CacheItem* cached = _cache.object(item.id)) {
            item.image = cached->image;
            item.metadata = cached->metadata;
            return item;
        }
        // Any finished load wakes this thread, so the cache is checked again each time. Asking
        // again is harmless while the request is pending, and needed if the entry was evicted
        // before this thread woke.
        loadAsync(item.id, true);
        _loadedCondition.wait(&_mutex);
    }
}

// Leaves the list alone; the ids go when the store's removed signal reaches removedByStore.
void PhotoGalleryModel::remove(const QSet<QString>& ids)
{
    if (_store) {
        _store->remove(ids);
    }
}

void PhotoGalleryModel::clear()
{
    {
        QMutexLocker locker(&_mutex);
        _queue.clear();
        _pending.clear();
        // A worker may still be loading a request it took earlier. Waiting until all are idle
        // keeps its result from landing in the cache after it is cleared.
        while (_idle != _threads.size()) {
            _idleCondition.wait(&_mutex);
        }
        _cache.clear();
    }
    if (_store) {
        disconnect(_store, &PhotoFileStoreInterface::added, this, &PhotoGalleryModel::addedByStore);
        disconnect(_store, &PhotoFileStoreInterface::removed, this, &PhotoGalleryModel::removedByStore);
    }
    std::set<PhotoGalleryModelIndex> positions;
    for (size_t i = 0; i < _ids.size(); ++i) {
        positions.insert(i);
    }
    _ids.clear();
    emit removed(positions);
}

void PhotoGalleryModel::setStore(PhotoFileStoreInterface* store)
{
    clear();
    _store = store;
    if (_store) {
        addedByStore(_store->ids());
        connect(_store, &PhotoFileStoreInterface::added, this, &PhotoGalleryModel::addedByStore);
        connect(_store, &PhotoFileStoreInterface::removed, this, &PhotoGalleryModel::removedByStore);
    }
}

QString PhotoGalleryModel::photosPath()
{
    return _store ? _store->location() : QString();
}

QString PhotoGalleryModel::videosPath()
{
    return _store ? _store->videoLocation() : QString();
}

void PhotoGalleryModel::downloadFullSizePhotos(QSet<QString> photos)
{
    QMutexLocker locker(&_mutex);
    for (const QString& id : photos) {
        CacheItem* cached = _cache.object(id);
        if (!cached || cached->thumbnail) {
            loadAsync(id, false);
        }
    }
}

// A photo that is not cached counts as a thumbnail.
bool PhotoGalleryModel::isThumbnail(QString id)
{
    QMutexLocker locker(&_mutex);
    CacheItem* cached = _cache.object(id);
    return !cached || cached->thumbnail;
}

void PhotoGalleryModel::addedByStore(QSet<QString> ids)
{
    std::set<QString> appended;
    for (const QString& id : ids) {
        // A known id keeps its place and is not reported as added; its cached copy is dropped and
        // a full-size load is queued.
        if (std::find(_ids.begin(), _ids.end(), id) != _ids.end()) {
            QMutexLocker locker(&_mutex);
            _cache.remove(id);
            loadAsync(id, false);
        } else {
            _ids.push_back(id);
            appended.insert(id);
        }
    }
    // Sorts by the part after the last slash, so the folder has no effect. Without a slash,
    // lastIndexOf gives -1 and the whole id is used.
    const auto fileName = [](const QString& id) { return id.mid(id.lastIndexOf(QLatin1Char('/')) + 1); };
    std::sort(_ids.begin(), _ids.end(),
              [&fileName](const QString& a, const QString& b) { return fileName(a) < fileName(b); });
    // Positions are taken after sorting: adding b/1.jpg and b/5.jpg to a list holding a/3.jpg
    // reports 0 and 2.
    std::set<PhotoGalleryModelIndex> positions;
    for (size_t i = 0; i < _ids.size(); ++i) {
        if (appended.count(_ids[i])) {
            positions.insert(i);
        }
    }
    emit added(positions);
}

void PhotoGalleryModel::removedByStore(QSet<QString> ids)
{
    std::set<PhotoGalleryModelIndex> positions;
    {
        QMutexLocker locker(&_mutex);
        // Going backwards keeps the lower positions valid while erasing: removing a and c from a,
        // b, c erases 2, then 0, and reports both as they were before.
        for (size_t i = _ids.size(); i-- > 0;) {
            if (ids.contains(_ids[i])) {
                positions.insert(i);
                _cache.remove(_ids[i]);
                _ids.erase(_ids.begin() + long(i));
            }
        }
    }
    emit removed(positions);
}

// Caller holds the mutex.
void PhotoGalleryModel::loadAsync(const QString& id, bool thumbnail)
{
    const LoadItem item{id, thumbnail};
    if (_pending.count(item)) {
        return;
    }
    _pending.insert(item);
    _queue.push_back(item);
    _work.wakeOne();
}

void PhotoGalleryModel::loaderFunction()
{
    while (true) {
        QMutexLocker locker(&_mutex);
        while (_queue.empty()) {
            if (_stop) {
                return;
            }
            ++_idle;
            _idleCondition.wakeOne();
            _work.wait(&_mutex);
            --_idle;
        }
        // Reached with work still queued: stopping abandons it.
        if (_stop) {
            return;
        }
        const LoadItem request = _queue.front();
        _queue.pop_front();
        PhotoFileStoreInterface* store = _store;
        // Reading and decoding are slow, so they run unlocked to let the other worker and data()
        // go on.
        locker.unlock();

        bool thumbnail = request.thumbnail;
        const QVariant bytes = store ? store->read(request.id, thumbnail) : QVariant();
        auto* item = new CacheItem;
        if (bytes.canConvert<QByteArray>() && bytes.isValid()) {
            const QByteArray data = bytes.toByteArray();
            // Bytes that fail to decode leave a null QImage behind a valid pointer, while a failed
            // read leaves the pointer itself unset.
            item->image = std::make_shared<QImage>();
            item->metadata = std::make_shared<Metadata>();
            item->thumbnail = thumbnail;
            // A photo's header can declare a size far beyond what its bytes hold.
            Result<QImage> decoded = image_bound::decode(data, image_bound::kImage);
            if (decoded) {
                *item->image = std::move(*decoded);
                if (item->image->width() > maxImageWidth || item->image->height() > maxImageHeight) {
                    *item->image = item->image->scaled(maxImageWidth, maxImageHeight, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation);
                }
                *item->metadata = extractJPEGMetadata(data);
            }
        }

        locker.relock();
        if (!_cache.contains(request.id)) {
            // The cache takes ownership. A cost of 1 each makes its limit a number of entries, not
            // bytes.
            _cache.insert(request.id, item, 1);
        } else {
            delete item;
        }
        _pending.erase(request);
        _loadedCondition.wakeAll();
        locker.unlock();
        // Emitted after unlocking, since a directly connected slot may call data(), which takes
        // the same mutex.
        emit loaded();
    }
}

/*
 * Drives PhotoGalleryModel over real stores and JPEG files. The model turns the store's ids into
 * positions sorted by file name, loads an image in the background when data() asks for one it
 * lacks, and keeps the results in a bounded cache; dataSync() returns with the item loaded. A
 * store that counts and can delay its reads shows whether an answer came from the cache. Since
 * background loads finish later, the tests wait in the event loop for the loaded signal or for a
 * counter.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>

#include <atomic>

#include "PhotoFileStore.h"
#include "PhotoGalleryModel.h"
#include "Utility/ImageHeaders.h"
#include "Utility/PeakResidentMemory.h"

namespace {
QByteArray jpegOf(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 50);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The real store, counting the reads its loaders make.
class CountingStore : public PhotoFileStore
{
public:
    using PhotoFileStore::PhotoFileStore;
    // Loaders call this off the test's thread, hence the atomic counter, which is mutable because
    // read() is const. The sleep comes before the real read and holds a load open for as long as a
    // test needs.
    QVariant read(const QString& id, bool& thumbnail) const override
    {
        ++reads;
        if (slowReadMs > 0) {
            QThread::msleep(ulong(slowReadMs));
        }
        return PhotoFileStore::read(id, thumbnail);
    }
    mutable std::atomic<int> reads{0};
    int slowReadMs = 0;
};

std::set<PhotoGalleryModelIndex> indices(const QSignalSpy& spy, int at)
{
    return spy.at(at).at(0).value<std::set<PhotoGalleryModelIndex>>();
}
}

class PhotoGalleryModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSet<QString>>(); }

    void sortedByFileNameWhateverTheFolder()
    {
        QTemporaryDir dir;
        // Names compare as text, not as numbers: IMG_1.jpg comes before IMG_10.jpg because "."
        // sorts before "0", and IMG_10.jpg before IMG_2.jpg because "1" sorts before "2". Sorting
        // by folder would give the reverse order for a and c.
        for (const char* id : {"b/IMG_2.jpg", "a/IMG_10.jpg", "c/IMG_1.jpg"}) {
            QVERIFY(writeFile(QDir(dir.path()).filePath(id), jpegOf(8, 6)));
        }
        PhotoFileStore store(dir.path());
        PhotoGalleryModel model;
        QSignalSpy added(&model, &PhotoGalleryModel::added);
        model.setStore(&store);
        QCOMPARE(model.numPhotos(), size_t(3));
        QCOMPARE(model.getId(0), QString("c/IMG_1.jpg"));
        QCOMPARE(model.getId(1), QString("a/IMG_10.jpg"));
        QCOMPARE(model.getId(2), QString("b/IMG_2.jpg"));
        QCOMPARE(model.getId(3), QString());
        QCOMPARE(model.filePath(0), QDir::cleanPath(QDir(dir.path()).filePath("c/IMG_1.jpg")));
        QCOMPARE(model.filePath(7), QString());
        QCOMPARE(model.photosPath(), dir.path());

        // A new photo lands in its place; the store reporting one the model
        // holds adds no position.
        QVERIFY(writeFile(QDir(dir.path()).filePath("d/IMG_11.jpg"), jpegOf(8, 6)));
        // The file just written to d/ is not noticed, as the store does not scan again here: three
        // photos plus this one make the 4 checked below.
        store.add(QUrl("http://127.0.0.1/IMG_0.jpg"), "V", jpegOf(8, 6));
        QCOMPARE(model.getId(0), QString("V/IMG_0.jpg"));
        QCOMPARE(indices(added, added.count() - 1), std::set<PhotoGalleryModelIndex>({0}));
        emit store.added(QSet<QString>{"c/IMG_1.jpg"});
        // The signal still comes, with an empty set, so a listener has to accept that.
        QCOMPARE(indices(added, added.count() - 1), std::set<PhotoGalleryModelIndex>());
        QCOMPARE(model.numPhotos(), size_t(4));
    }

    void paintingAskedManyTimesLoadsOnce()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(QDir(dir.path()).filePath("V/IMG_1.jpg"), jpegOf(64, 48, Qt::blue)));
        CountingStore store(dir.path());
        // Keeps the first read busy while the loop below asks twenty times; a model that forgot
        // its running load would start more of them.
        store.slowReadMs = 100;
        PhotoGalleryModel model(&store);
        QSignalSpy loaded(&model, &PhotoGalleryModel::loaded);

        const PhotoGalleryModel::Item none = model.data(5);
        QVERIFY(none.id.isEmpty() && !none.image && !none.metadata);
        for (int i = 0; i < 20; ++i) {
            const PhotoGalleryModel::Item item = model.data(0);
            QCOMPARE(item.id, QString("V/IMG_1.jpg"));
            QVERIFY(!item.image);
        }
        // wait() runs the event loop. The further 200 ms are longer than one slowed read, so a
        // second load would show in the counter.
        QVERIFY(loaded.wait(5000));
        QTest::qWait(200);
        QCOMPARE(store.reads.load(), 1);
        const PhotoGalleryModel::Item item = model.data(0);
        QVERIFY(item.image && item.metadata);
        QCOMPARE(item.image->size(), QSize(64, 48));
        QCOMPARE(QColor(item.image->pixel(10, 10)).blue() > 200, true);
        // Read from the full-size file: nothing left to download.
        QVERIFY(!model.isThumbnail("V/IMG_1.jpg"));
        model.downloadFullSizePhotos({"V/IMG_1.jpg"});
        QTest::qWait(300);
        QCOMPARE(store.reads.load(), 1);
        // An id the model has not loaded counts as a thumbnail.
        QVERIFY(model.isThumbnail("never/loaded.jpg"));
        QCOMPARE(model.dataSync(0).image->size(), QSize(64, 48));
    }

    void imagesAreScaledIntoTheCacheBound_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("cached");
        // The bound is 1280 x 720 and the shape is kept, so the tighter side sets the scale: 720 /
        // 3000 = 0.24 gives 960 x 720.
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(960, 720);
        QTest::newRow("at the bound") << QSize(1280, 720) << QSize(1280, 720);
        // 720 x 1280 / 1281 = 719.4 gives 719; in the next row 1280 x 720 / 721 = 1278.2 gives
        // 1278.
        QTest::newRow("one pixel wider") << QSize(1281, 720) << QSize(1280, 719);
        QTest::newRow("one pixel higher") << QSize(1280, 721) << QSize(1278, 720);
    }

    void imagesAreScaledIntoTheCacheBound()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, cached);
        QTemporaryDir dir;
        QVERIFY(writeFile(QDir(dir.path()).filePath("V/P.jpg"), jpegOf(photo.width(), photo.height())));
        PhotoFileStore store(dir.path());
        PhotoGalleryModel model(&store);
        QCOMPARE(model.dataSync(0).image->size(), cached);
    }

    void theLeastRecentlyUsedGoesFirst()
    {
        QTemporaryDir dir;
        const int count = PhotoGalleryModel::cacheEntries + 1;
        for (int i = 0; i < count; ++i) {
            // Padding to three digits makes text order equal to number order, so position i is
            // photo i.
            QVERIFY(writeFile(QDir(dir.path()).filePath(QString("V/P%1.jpg").arg(i, 3, 10, QChar('0'))), jpegOf(4, 3)));
        }
        CountingStore store(dir.path());
        PhotoGalleryModel model(&store);
        for (int i = 0; i < count - 1; ++i) {
            QVERIFY(model.dataSync(PhotoGalleryModelIndex(i)).image);
        }
        // Photo 0 is used again, so photo 1 is the oldest when the 51st comes.
        QVERIFY(model.data(0).image);
        // One entry too many, so photo 1 goes. The reads are counted after this load, so that the
        // checks below see just what they cause themselves.
        QVERIFY(model.dataSync(PhotoGalleryModelIndex(count - 1)).image);
        const int reads = store.reads.load();
        QVERIFY(model.data(0).image);
        // A miss returns no image and starts a load in the background, which is the one further
        // read awaited.
        QVERIFY(!model.data(1).image);
        QTRY_COMPARE(store.reads.load(), reads + 1);
    }

    void photoWithoutFilesIsCachedEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(QDir(dir.path()).filePath("V/GONE.jpg"), jpegOf(4, 3)));
        QVERIFY(writeFile(QDir(dir.path()).filePath("V/BROKEN.jpg"), QByteArray("\xff\xd8\xff not really", 14)));
        CountingStore store(dir.path());
        PhotoGalleryModel model(&store);
        // Deleted after the model has listed it, so the id exists without a file.
        QFile::remove(QDir(dir.path()).filePath("V/GONE.jpg"));
        const int gone = model.getId(1) == "V/GONE.jpg" ? 1 : 0;
        const PhotoGalleryModel::Item missing = model.dataSync(PhotoGalleryModelIndex(gone));
        // There are two kinds of empty: without bytes both pointers are null, while bytes that do
        // not decode give a null QImage and an empty map behind valid pointers. Both are cached,
        // as the unchanged read count at the end shows.
        QVERIFY(!missing.image && !missing.metadata);
        QVERIFY(model.isThumbnail("V/GONE.jpg"));
        const PhotoGalleryModel::Item broken = model.dataSync(PhotoGalleryModelIndex(1 - gone));
        QVERIFY(broken.image && broken.image->isNull());
        QVERIFY(broken.metadata && broken.metadata->empty());
        const int reads = store.reads.load();
        model.data(0);
        model.data(1);
        QTest::qWait(200);
        QCOMPARE(store.reads.load(), reads);
    }

    void photoDeclaringAHugeSizeIsCachedEmpty()
    {
        // A JPEG of some hundred bytes whose frame header declares 20000 x 20000 pixels
        // (1.6 GB decoded): the loader refuses it from its header, as a photo it cannot read.
        QTemporaryDir dir;
        QVERIFY(writeFile(QDir(dir.path()).filePath("V/HUGE.jpg"), image_headers::jpegDeclaring(20000, 20000)));
        PhotoFileStore store(dir.path());
        PhotoGalleryModel model(&store);
        const qint64 peakBefore = peakResidentBytes();
        const PhotoGalleryModel::Item huge = model.dataSync(0);
        QVERIFY(huge.image && huge.image->isNull());
        QVERIFY2(peakResidentBytes() - peakBefore < 64ll * 1024 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));
    }

    void aThumbnailAsksForTheFullSizePhoto()
    {
        QTemporaryDir dir;
        CountingStore store(dir.path());
        PhotoGalleryModel model(&store);
        QSignalSpy needed(&store, &PhotoFileStoreInterface::fullSizePhotoNeeded);
        store.add(QUrl("http://127.0.0.1/DCIM/T.jpg?width=2048"), "V", jpegOf(40, 30));
        QVERIFY(model.dataSync(0).image);
        QVERIFY(model.isThumbnail("V/T.jpg"));
        // Showing the thumbnail asks for nothing more; downloadFullSizePhotos() is what leads the
        // store to emit fullSizePhotoNeeded, with the width query gone from the address.
        QCOMPARE(needed.count(), 0);
        model.downloadFullSizePhotos({"V/T.jpg"});
        QTRY_COMPARE(needed.count(), 1);
        QCOMPARE(needed.first().at(0).toString(), QString("http://127.0.0.1/DCIM/T.jpg"));
        QCOMPARE(needed.first().at(1).toString(), QString("V"));
        // The full-size file arrives: the thumbnail leaves the cache and the
        // full-size photo is read.
        store.add(QUrl("http://127.0.0.1/DCIM/T.jpg"), "V", jpegOf(400, 300));
        // An id that is not loaded counts as a thumbnail, so this passes once the full-size photo
        // has been read. 400 x 300 is within the cache bound and stays unscaled.
        QTRY_VERIFY(!model.isThumbnail("V/T.jpg"));
        QCOMPARE(model.data(0).image->size(), QSize(400, 300));
    }

    void removalsAndStoreChanges()
    {
        QTemporaryDir dir;
        for (const char* id : {"V/A.jpg", "V/B.jpg", "V/C.jpg"}) {
            QVERIFY(writeFile(QDir(dir.path()).filePath(id), jpegOf(8, 6)));
        }
        CountingStore store(dir.path());
        PhotoGalleryModel model(&store);
        QSignalSpy removed(&model, &PhotoGalleryModel::removed);
        emit store.removed(QSet<QString>{"V/X.jpg"});
        QCOMPARE(indices(removed, 0), std::set<PhotoGalleryModelIndex>());
        model.remove({"V/B.jpg"});
        QCOMPARE(indices(removed, 1), std::set<PhotoGalleryModelIndex>({1}));
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath("V/B.jpg")));
        QCOMPARE(model.getId(1), QString("V/C.jpg"));

        // Another store while loads are running: returns when they are done;
        // every former position is reported gone.
        store.slowReadMs = 300;
        model.data(0);
        model.data(1);
        // Gives the loaders time to enter their 300 ms reads, so that setStore() meets them at
        // work. It has to wait for them, as they still use the old store.
        QTest::qWait(50);
        QTemporaryDir other;
        PhotoFileStore second(other.path());
        model.setStore(&second);
        QCOMPARE(indices(removed, 2), std::set<PhotoGalleryModelIndex>({0, 1}));
        QCOMPARE(model.numPhotos(), size_t(0));
        // The first store no longer feeds the model.
        store.add(QUrl("http://127.0.0.1/D.jpg"), "V", jpegOf(8, 6));
        QCOMPARE(model.numPhotos(), size_t(0));
        // The second store is declared after the model and so destroyed before it; the model has
        // to let go of it first.
        model.setStore(nullptr);
        QCOMPARE(model.photosPath(), QString());
    }
};

QTEST_GUILESS_MAIN(PhotoGalleryModelTest)
#include "PhotoGalleryModelTest.moc"

/*
 * Puts a PhotoGallery item in a window over a real store and model, sends it mouse and wheel
 * events, and checks both its state and grabbed pixels. A photo passes from the store through the
 * model's cache to the gallery, so tests that look at images first wait until the model has them.
 * The gallery has two views: a grid, where a click opens a photo and a long press selects it, and
 * a single view that follows one photo. The metadata rows and group filters are tested without a
 * window.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "PhotoFileStore.h"
#include "PhotoGallery.h"
#include "PhotoGalleryQmlTypes.h"
#include "PhotoTestJpeg.h"
#include "Utility/ImageHeaders.h"

namespace {
// A photo of one colour with a stripe of another at its left edge.
QByteArray photo(int width, int height, QColor color, int stripe = 0, QColor stripeColor = Qt::blue,
                 const QByteArray& xmp = QByteArray())
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    if (stripe > 0) {
        // The temporary painter is destroyed at the end of the statement, so painting on the image
        // has ended before it is saved.
        QPainter(&image).fillRect(0, 0, stripe, height, stripeColor);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    if (!xmp.isEmpty()) {
        // The XMP packet right after SOI.
        bytes.insert(2, phototest::xmpSegment(phototest::xmpPacket(QString::fromUtf8(xmp))));
    }
    return bytes;
}

bool near(QColor a, QColor b)
{
    // JPEG loss and scaling shift colours a little, so each channel may differ by up to 39.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// An offscreen window with the gallery filling 800 x 600, over a real store.
struct GalleryRig
{
    // The order of the members matters. The store needs the directory's path and the gallery the
    // window's content item; in destruction the window goes before the model, the model before the
    // store, and the directory last.
    QTemporaryDir dir;
    PhotoFileStore store{dir.path()};
    PhotoGalleryModel model;
    QQuickWindow window;
    PhotoGallery* gallery = new PhotoGallery(window.contentItem());

    GalleryRig()
    {
        window.resize(800, 600);
        gallery->setSize(QSizeF(800, 600));
        model.setStore(&store);
        gallery->setModel(&model);
        window.show();
        // A QVERIFY here would return from the constructor and let the test run on, so the result
        // is kept for the test to check.
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    bool exposed = false;
    void add(const QString& name, const QByteArray& body, bool thumbnail = false)
    {
        store.add(QUrl("http://127.0.0.1/DCIM/" + name + (thumbnail ? "?width=2048" : "")), "V", body);
    }
    bool loaded(int count)
    {
        for (int i = 0; i < count; ++i) {
            // data() starts a load when the image is missing, so polling this with QTRY_VERIFY
            // also drives the loading.
            if (!model.data(PhotoGalleryModelIndex(i)).image) {
                return false;
            }
        }
        return true;
    }
    QImage grab()
    {
        gallery->update();
        // The grab is finished with a later frame, so its ready signal is awaited for up to 3 s.
        // If the grab cannot start, the result is null and a null image is returned.
        QSharedPointer<QQuickItemGrabResult> result = window.contentItem()->grabToImage();
        if (!result) {
            return QImage();
        }
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        ready.wait(3000);
        return result->image().convertToFormat(QImage::Format_RGB32);
    }
    void click(QPoint point, int holdMs = 0)
    {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, point);
        if (holdMs > 0) {
            // Waiting in the event loop between press and release lets the gallery notice the
            // hold; a plain sleep would keep its events from running.
            QTest::qWait(holdMs);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, point);
    }
    void wheel(int notches)
    {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &event);
        }
    }
};
}

class PhotoGalleryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSet<QString>>();
        registerPhotoGalleryQmlTypes();
    }

    void gridGeometry()
    {
        GalleryRig rig;
        QCOMPARE(rig.gallery->computeCellSize(QSizeF(800, 600), 4), QSizeF(200, 150));
        PhotoGallery::GalleryViewState state;
        // Index 5 in 4 columns is row 1, column 1: x = 1 x 200, y = 1 x 150.
        QCOMPARE(rig.gallery->imageIndexToScreen(state, QSizeF(800, 600), 5), QRectF(200, 150, 200, 150));
        // The column is not limited to the 4 of the grid: 810 / 200 gives column 4 in row 0, so 0
        // x 4 + 4 = 4.
        QCOMPARE(rig.gallery->screenToImageIndex(state, QSizeF(800, 600), QPointF(810, 10)), 4);
        // An empty grid stays at the top, clicks do nothing.
        rig.gallery->scrollToLatestImage();
        QCOMPARE(rig.gallery->viewState().gallery.offset, 0.0);
        rig.click(QPoint(100, 75));
        QVERIFY(!rig.gallery->isSingleView());

        for (int i = 0; i < 30; ++i) {
            rig.add(QString("P%1.jpg").arg(i, 2, 10, QChar('0')), photo(40, 30, Qt::gray));
        }
        rig.gallery->scrollToLatestImage();
        // Offsets count rows. 30 photos in 4 columns fill 8 rows and 600 / 150 = 4 rows are
        // visible, so the last row is in view at 8 - 4 = 4.
        QCOMPARE(rig.gallery->viewState().gallery.offset, 4.0);
        // Dragging down at the top leaves it there; dragging up by one row scrolls one row.
        GalleryRig small;
        for (int i = 0; i < 30; ++i) {
            small.add(QString("P%1.jpg").arg(i, 2, 10, QChar('0')), photo(40, 30, Qt::gray));
        }
        QTest::mousePress(&small.window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        // 150 px is the height of one row. This drag downwards would give -1 and is held at 0; the
        // one upwards below gives 1.
        QTest::mouseMove(&small.window, QPoint(400, 450));
        QTest::mouseRelease(&small.window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 450));
        QCOMPARE(small.gallery->viewState().gallery.offset, 0.0);
        QTest::mousePress(&small.window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QTest::mouseMove(&small.window, QPoint(400, 150));
        QTest::mouseRelease(&small.window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
        QCOMPARE(small.gallery->viewState().gallery.offset, 1.0);
        QVERIFY(!small.gallery->isSingleView());

        GalleryRig nine;
        for (int i = 0; i < 9; ++i) {
            nine.add(QString("P%1.jpg").arg(i), photo(40, 30, Qt::gray));
        }
        nine.gallery->scrollToLatestImage();
        // Nine photos fill 3 rows of the 4 visible; 3 - 4 = -1 is held at 0.
        QCOMPARE(nine.gallery->viewState().gallery.offset, 0.0);
    }

    void paintedThumbnailsAndSelectionMarks()
    {
        GalleryRig rig;
        // Wider than the cell: cropped to its middle, the stripe falls away.
        rig.add("A.jpg", photo(1920, 1080, Qt::red, 200));
        // Exactly the cell's shape: drawn whole, the stripe shows.
        rig.add("B.jpg", photo(4000, 3000, Qt::green, 400));
        // For A, a 4:3 cut of 1920 x 1080 is 1440 wide and starts near x = 240, beyond the 200 px
        // stripe. B's stripe is a tenth of its width, some 19 px on screen from x = 203, so the
        // sample at x = 208 hits it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.loaded(2), 10000);
        QVERIFY(rig.exposed);
        QImage shot = rig.grab();
        QCOMPARE(shot.size(), QSize(800, 600));
        // Black background around the 3 pixel inset; the photo inside it.
        QVERIFY(near(shot.pixelColor(1, 1), Qt::black));
        QVERIFY(near(shot.pixelColor(100, 1), Qt::black));
        QVERIFY(near(shot.pixelColor(5, 75), Qt::red));
        QVERIFY(near(shot.pixelColor(100, 75), Qt::red));
        QVERIFY(near(shot.pixelColor(208, 75), Qt::blue));
        QVERIFY(near(shot.pixelColor(300, 75), Qt::green));
        // Beyond the photos: black.
        QVERIFY(near(shot.pixelColor(500, 75), Qt::black));
        QVERIFY(near(shot.pixelColor(100, 300), Qt::black));

        // A still press of 300 ms selects; its release opens nothing.
        rig.click(QPoint(100, 75), 450);
        QVERIFY(!rig.gallery->isSingleView());
        QCOMPARE(rig.gallery->selectedIds(), QSet<QString>({"V/A.jpg"}));
        QCOMPARE(rig.gallery->photosSelectedNum(), 1);
        shot = rig.grab();
        // The white 27 x 27 squares at (right - 36, top + 9) of each target.
        for (QPoint corner : {QPoint(161, 12), QPoint(187, 12), QPoint(161, 38), QPoint(187, 38), QPoint(361, 12)}) {
            // The target is the cell less its 3 px inset. Cell A ends at 200, so its right is 197:
            // 197 - 36 = 161, the top is 3 + 9 = 12, and 27 pixels reach to 187 and 38. B's square
            // starts at 400 - 3 - 36 = 361.
            QVERIFY2(near(shot.pixelColor(corner), Qt::white), qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
        }
        // Just outside the square, on its left, right and lower side, the photo has to show again.
        QVERIFY(near(shot.pixelColor(160, 25), Qt::red));
        QVERIFY(near(shot.pixelColor(189, 25), Qt::red));
        QVERIFY(near(shot.pixelColor(174, 40), Qt::red));
        // The selected one carries the check mark, the other an empty square.
        bool checkMark = false;
        for (int x = 162; x < 187; ++x) {
            for (int y = 13; y < 38; ++y) {
                checkMark = checkMark || !near(shot.pixelColor(x, y), Qt::white);
            }
        }
        QVERIFY(checkMark);
        for (int x = 362; x < 387; ++x) {
            for (int y = 13; y < 38; ++y) {
                QVERIFY(near(shot.pixelColor(x, y), Qt::white));
            }
        }
        // In selection mode a short click toggles.
        rig.click(QPoint(300, 75));
        QCOMPARE(rig.gallery->selectedIds(), QSet<QString>({"V/A.jpg", "V/B.jpg"}));
        rig.gallery->deselectAllImages();
        QVERIFY(near(rig.grab().pixelColor(174, 25), Qt::red));
    }

    void singleViewShowsOnlyPhotosWithinTheBound()
    {
        // B's frame header declares 20000 x 20000 pixels (1.6 GB decoded): the single view
        // is not given it to decode, while its path stays for the commands that act on it.
        GalleryRig rig;
        rig.add("A.jpg", photo(80, 60, Qt::red));
        rig.add("B.jpg", image_headers::jpegDeclaring(20000, 20000));
        // B is never decoded, yet the wait ends: the model caches a null image for it, and
        // loaded() tests the pointer and not the picture.
        QTRY_VERIFY_WITH_TIMEOUT(rig.loaded(2), 10000);
        QTest::mouseClick(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
        QVERIFY(rig.gallery->isSingleView());
        const QString a = QDir::cleanPath(QDir(rig.dir.path()).filePath("V/A.jpg"));
        QCOMPARE(rig.gallery->currentImagePath(), a);
        QCOMPARE(rig.gallery->property("currentImageSource").toString(), a);
        rig.gallery->nextPhoto();
        QCOMPARE(rig.gallery->currentImagePath(), QDir::cleanPath(QDir(rig.dir.path()).filePath("V/B.jpg")));
        QCOMPARE(rig.gallery->property("currentImageSource").toString(), QString());
    }

    void clickOpensOnePhotoAndTheWheelGoesBack()
    {
        GalleryRig rig;
        rig.add("A.jpg", photo(80, 60, Qt::red, 0, Qt::blue,
                              "<rdf:Description xmlns:Pixhawk=\"http://pixhawk.org/\" Pixhawk:CameraPitchDegree=\"-900/10\"/>"));
        rig.add("B.jpg", photo(80, 60, Qt::green));
        QTRY_VERIFY_WITH_TIMEOUT(rig.loaded(2), 10000);
        QSignalSpy single(rig.gallery, &PhotoGallery::isSingleViewChanged);
        // A press with three moves, each 40 px from the press point, is no click.
        QTest::mousePress(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
        // At 40 px from the press the number of moves decides: three make a drag, one still leaves
        // a click.
        for (QPoint point : {QPoint(140, 75), QPoint(100, 115), QPoint(140, 75)}) {
            QTest::mouseMove(&rig.window, point);
        }
        QTest::mouseRelease(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(140, 75));
        QVERIFY(!rig.gallery->isSingleView());
        // One move 40 px away is still a click.
        QTest::mousePress(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
        QTest::mouseMove(&rig.window, QPoint(140, 75));
        QTest::mouseRelease(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(140, 75));
        QVERIFY(rig.gallery->isSingleView());
        QCOMPARE(single.count(), 1);
        QCOMPARE(rig.gallery->currentImagePath(), QDir::cleanPath(QDir(rig.dir.path()).filePath("V/A.jpg")));
        // The photo shown counts as selected while the single view is open, and no longer once the
        // grid is back.
        QCOMPARE(rig.gallery->photosSelectedNum(), 1);
        QVERIFY(!rig.gallery->showMetadata());
        // The XMP gives the pitch as a fraction; -900/10 is shown as -90 with a degree sign.
        QCOMPARE(rig.gallery->readMetadata(), QString("Gimbal Pitch: -90%1").arg(QChar(0x00b0)));
        QVERIFY(rig.gallery->nextPhotoAvailable());
        QVERIFY(!rig.gallery->prevPhotoAvailable());
        // The single view paints only black: the page shows the photo.
        QVERIFY(near(rig.grab().pixelColor(100, 75), Qt::black));

        // Three notches towards the user (0.5) are not enough; four are.
        rig.wheel(3);
        QTest::qWait(400);
        QVERIFY(rig.gallery->isSingleView());
        rig.wheel(4);
        QTRY_VERIFY(!rig.gallery->isSingleView());
        QCOMPARE(rig.gallery->photosSelectedNum(), 0);
        // In the grid the wheel does nothing.
        rig.wheel(4);
        QTest::qWait(400);
        QCOMPARE(rig.gallery->viewState().gallery.columns, 4);
    }

    void singleViewCommandsActOnThePhotoShown()
    {
        GalleryRig rig;
        rig.add("B.jpg", photo(80, 60, Qt::red));
        rig.add("C.jpg", photo(80, 60, Qt::green));
        QTRY_VERIFY_WITH_TIMEOUT(rig.loaded(2), 10000);
        rig.click(QPoint(300, 75));
        QVERIFY(rig.gallery->isSingleView());
        const QString shown = rig.gallery->currentImagePath();
        QVERIFY(shown.endsWith("V/C.jpg"));
        // A photo arrives in front of the one shown.
        rig.add("A.jpg", photo(80, 60, Qt::blue));
        // A sorts before B and C and so moves C from position 1 to 2. The view has to follow the
        // photo and not the position, or the deletion below would take B.
        QCOMPARE(rig.gallery->currentImagePath(), shown);
        rig.gallery->deleteImages();
        QVERIFY(!rig.gallery->isSingleView());
        QCOMPARE(rig.store.ids(), QSet<QString>({"V/A.jpg", "V/B.jpg"}));
        QVERIFY(!QFile::exists(shown));
        // Deleting in the grid with nothing selected does nothing.
        rig.gallery->deleteImages();
        QCOMPARE(rig.store.ids().size(), 2);
        rig.gallery->selectAllImages();
        QCOMPARE(rig.gallery->photosSelectedNum(), 2);
        rig.gallery->deleteImages();
        QVERIFY(rig.store.ids().isEmpty());
        QCOMPARE(rig.gallery->photosSelectedNum(), 0);
    }

    void photosToDownloadAreTheThumbnails()
    {
        GalleryRig rig;
        rig.add("A.jpg", photo(80, 60, Qt::red), true);
        rig.add("B.jpg", photo(80, 60, Qt::red), true);
        rig.add("C.jpg", photo(80, 60, Qt::red));
        QTRY_VERIFY_WITH_TIMEOUT(rig.loaded(3), 10000);
        // With nothing selected, the thumbnails among all photos are counted; with a selection,
        // those within it.
        QCOMPARE(rig.gallery->photosToDownloadNum(), 2);
        rig.click(QPoint(500, 75), 450);   // select C, loaded at full size
        QCOMPARE(rig.gallery->photosToDownloadNum(), 0);
        rig.click(QPoint(100, 75));        // and A
        QCOMPARE(rig.gallery->photosToDownloadNum(), 1);
        // False in the grid, though a thumbnail is selected.
        QVERIFY(!rig.gallery->currentImageDownloadable());
        QSignalSpy needed(&rig.store, &PhotoFileStoreInterface::fullSizePhotoNeeded);
        rig.gallery->downloadFullSizePhotos();
        // The request comes from a background load, hence the wait. B is a thumbnail too but not
        // selected, so just A is asked for.
        QTRY_COMPARE(needed.count(), 1);
        QCOMPARE(needed.first().at(0).toString(), QString("http://127.0.0.1/DCIM/A.jpg"));
    }

    void metadataRows_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("text");
        const QString deg = QString(QChar(0x00b0));
        QTest::newRow("table order") << QVariantMap{{"Pixhawk:CameraPitchDegree", "-900/10"}, {"Exif:Make", "Acme"}}
                                     << "Make: Acme\nGimbal Pitch: -90" + deg;
        // beta has a single number and is left out. The labels count the groups shown, so gamma is
        // Group2 and not Group3.
        QTest::newRow("groups") << QVariantMap{{"PX4:groups", "alpha:1:2,beta:3,gamma:4:5:6"}}
                                << "Group1: alpha\nGroup2: gamma";
        QTest::newRow("none of the keys") << QVariantMap{{"Other", "x"}} << "No: metadata";
        // A division by zero gives no value: the row is dropped and, with no row left, the one
        // line "No: metadata" stands in.
        QTest::newRow("zero denominator") << QVariantMap{{"Exif:FocalLength", "35/0"}} << "No: metadata";
        QTest::newRow("plain value") << QVariantMap{{"Exif:FocalLength", "4.5 mm"}} << "Focal Length: 4.5 mm";
        QTest::newRow("third") << QVariantMap{{"Exif:GPSAltitude", "1/3"}} << "GPS Altitude: 0.333333" + deg;
        // A slash makes a value a fraction whichever of these keys it has; when it is not two
        // numbers around one slash the row goes, even for Make.
        QTest::newRow("not fractions") << QVariantMap{{"Exif:Make", "a/b"}, {"Exif:Model", "1/2/3"}, {"Exif:DateTime", "/"}}
                                       << "No: metadata";
    }

    void metadataRows()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QString, text);
        std::map<QString, QString> metadata;
        for (auto it = map.begin(); it != map.end(); ++it) {
            metadata[it.key()] = it.value().toString();
        }
        QStringList lines;
        for (const auto& row : PhotoGallery::formatMetadata(metadata)) {
            lines << row.first + ": " + row.second;
        }
        QCOMPARE(lines.join('\n'), text);
    }

    void groupFilters()
    {
        // There is no model and no window here, and readMetadata() answers with an empty string.
        PhotoGallery gallery;
        gallery.addGroupFilter("alpha");
        gallery.addGroupFilter("alpha");
        gallery.rmGroupFilter("alpha");
        // Filters are not made unique: two adds keep two entries and one removal takes one of
        // them, so alpha is left once.
        QCOMPARE(gallery.selectedGroups(), QStringList({"alpha"}));
        gallery.updateUnselectedGroups();
        QVERIFY(gallery.unselectedGroups().isEmpty());
        QVERIFY(gallery.readMetadata().isEmpty());
    }
};

// QQuickWindow needs a GUI application, so the guiless main used for the store and model tests
// would not do here.
QTEST_MAIN(PhotoGalleryTest)
#include "PhotoGalleryTest.moc"

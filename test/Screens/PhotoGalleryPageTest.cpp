/*
 * Runs the gallery page from QML in a real window and checks it through named child objects,
 * synthetic clicks and the colours of grabbed pixels. One settings object, reached through
 * ScreensGlobal, serves both tests, and its save path decides which photo folder the page lists.
 * The first test works on two red pictures written during setup and deletes one. The second moves
 * the save path to a folder of its own, lets a fake vehicle and a loopback HTTP server supply one
 * blue picture, and puts the path back at the end. Loading, downloading and grabbing need the
 * event loop, so their results are waited for.
 */
#include "VehicleScreen.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "AppSettings.h"
#include "FakeCamera.h"
#include "LoopbackHttpServer.h"
#include "OrvCameraManager.h"
#include "PhotoFileStore.h"
#include "PhotoGallery.h"
#include "PhotoGalleryModel.h"
#include "PhotoTestJpeg.h"

// The gallery page over the photo folder of real settings: its overlays, texts
// and commands, with pictures of it read back from grabs; photos a fake vehicle's
// camera reports, downloaded from its loopback photo service, with their metadata.
class PhotoGalleryPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The environment comes before the settings made under it, and cleanupTestCase() takes
        // them down in the opposite order.
        _env = new ScreensEnvironment(QStringLiteral("PhotoGalleryPageTest"));
        ScreensGlobal::settings = makeSettingsManager();
        AppSettings* app = ScreensGlobal::settings->appSettings();
        app->savePath()->setRawValue(_save.path());
        // The pictures go in a subfolder, so the count of two found later also shows that the
        // gallery looks below the photo folder itself.
        QVERIFY(QDir().mkpath(app->photoSavePath() + "/Alpha_1"));
        for (const char* name : {"IMG_1.jpg", "IMG_2.jpg"}) {
            // 1600 x 1200 has the 4:3 shape of a 250 x 187.5 grid cell. The plain fill lets one
            // pixel stand for the whole picture.
            QImage image(1600, 1200, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 40));
            QVERIFY(image.save(app->photoSavePath() + "/Alpha_1/" + name, "JPG"));
        }
    }

    void cleanupTestCase()
    {
        delete ScreensGlobal::settings;
        // The pointer is global, so it is cleared as well as deleted and nothing can reach the
        // dead settings through it.
        ScreensGlobal::settings = nullptr;
        delete _env;
    }

    void browseOpenAndDelete()
    {
        RecordingEngine engine;
        QQuickWindow window;
        window.resize(1000, 700);
        QString error;
        auto* page = qobject_cast<PhotoGallery*>(engine.create(QUrl("qrc:/qml/PhotoGalleryView.qml"), &error));
        QVERIFY2(page, qPrintable(error));
        QCOMPARE(page->objectName(), QString("PhotoGalleryView"));
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(1000, 700));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* store = qobject_cast<PhotoFileStore*>(findNamed(page, "PhotoFileStore"));
        QVERIFY(store);
        QCOMPARE(store->location(), ScreensGlobal::settings->appSettings()->photoSavePath());
        QCOMPARE(store->videoLocation(), ScreensGlobal::settings->appSettings()->videoSavePath());
        QVERIFY(findNamed(page, "PhotoGalleryModel"));
        QObject* connection = findNamed(page, "PhotoGalleryVehicleConnection");
        QVERIFY(connection);
        QObject* downloader = connection->property("photoDownloader").value<QObject*>();
        QVERIFY(downloader);
        // Shown: the downloader may fetch.
        QTRY_VERIFY(downloader->property("downloadEnabled").toBool());
        QCOMPARE(page->model()->numPhotos(), size_t(2));

        QObject* hint = findNamed(page, "hintLabel");
        QVERIFY(hint->property("visible").toBool());
        QVERIFY(hint->property("text").toString().startsWith("Photos view slow? Use Stop downloads"));
        // The hint follows the setting while the page is open: the text is compared straight after
        // the change, with no wait. The setting is shared with the next test, so it is switched
        // back below.
        ScreensGlobal::settings->appSettings()->downloadNewPhotosOnly()->setRawValue(true);
        QCOMPARE(hint->property("text").toString(),
                 QString("Download New Photos Only is on. Photos already on the vehicle are not downloaded (change "
                         "in Settings › General › Photos View)."));
        ScreensGlobal::settings->appSettings()->downloadNewPhotosOnly()->setRawValue(false);
        QVERIFY(!findNamed(page, "downloadProgress")->property("visible").toBool());
        QVERIFY(!findNamed(page, "filterBar")->property("visible").toBool());
        QObject* toolbar = findNamed(page, "toolbar");
        QVERIFY(!toolbar->property("visible").toBool());

        // The grid: the photos painted in their cells (250 x 187.5 at 4 columns).
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->data(0).image && page->model()->data(1).image, 10000);
        QImage shot = grab(window);
        // The second test saves its pictures to the same directory without creating it. The checks
        // read the image in memory, not the saved file.
        QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
        shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/photoGallery-grid.png"));
        // Columns are 250 wide, so x = 125, 375 and 625 are the middles of the first three, and y
        // = 150 lies in the first row, which ends at 187.5. Two photos fill two cells, leaving the
        // third black. The black at x = 1 shows that a photo does not reach the edge of its cell.
        QVERIFY(nearRed(shot.pixelColor(125, 150)));
        QVERIFY(nearRed(shot.pixelColor(375, 150)));
        QCOMPARE(shot.pixelColor(625, 150), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(1, 150), QColor(Qt::black));

        // One photo opened: the page shows it, with its commands.
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(375, 100));
        QVERIFY(page->isSingleView());
        QVERIFY(toolbar->property("visible").toBool());
        QVERIFY(!findNamed(page, "selectAllButton")->property("visible").toBool());
        QVERIFY(findNamed(page, "deleteButton")->property("visible").toBool());
        QObject* metadataButton = findNamed(page, "metadataButton");
        QCOMPARE(metadataButton->property("text").toString(), QString("Show metadata"));
        QVERIFY(!findNamed(page, "downloadButton")->property("visible").toBool());
        QVERIFY(findNamed(page, "closeSingleViewButton")->property("visible").toBool());
        QVERIFY(findNamed(page, "previousPhotoArea")->property("visible").toBool());
        QVERIFY(!findNamed(page, "nextPhotoArea")->property("visible").toBool());
        QObject* image = findNamed(page, "singleImage");
        QCOMPARE(image->property("source").toUrl(), QUrl::fromLocalFile(page->currentImagePath()));
        QTRY_COMPARE(image->property("status").toInt(), 1);   // Image.Ready
        shot = grab(window);
        shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/photoGallery-single.png"));
        QVERIFY(nearRed(shot.pixelColor(500, 350)));
        // Emitting the button's signal runs its handler without depending on where the button lies
        // in the window.
        QMetaObject::invokeMethod(metadataButton, "clicked");
        QVERIFY(page->showMetadata());
        QCOMPARE(metadataButton->property("text").toString(), QString("Hide metadata"));
        QVERIFY(findNamed(page, "metadataBox")->property("visible").toBool());
        // These pictures were written by QImage::save() with no camera data added, so the box
        // shows its text for an empty result.
        QCOMPARE(findNamed(page, "metadataText")->property("text").toString(), QString("No: metadata"));

        // Delete asks first, then removes the photo shown.
        QMetaObject::invokeMethod(findNamed(page, "deleteButton"), "clicked");
        QObject* confirmation = findNamed(page, "deleteConfirmation");
        QTRY_VERIFY(confirmation->property("visible").toBool());
        QCOMPARE(confirmation->property("title").toString(), QString("Photo Gallery"));
        QCOMPARE(findNamed(page, "deleteConfirmationText")->property("text").toString(),
                 QString("Confirm deleting 1 photos"));
        // Read before confirming, because the page leaves the single view on deletion and the path
        // of the removed photo is needed for the check on disk.
        const QString shown = page->currentImagePath();
        QMetaObject::invokeMethod(findNamed(page, "confirmDeleteButton"), "clicked");
        QTRY_VERIFY(!confirmation->property("visible").toBool());
        QVERIFY(!page->isSingleView());
        QVERIFY(!QFile::exists(shown));
        QCOMPARE(page->model()->numPhotos(), size_t(1));

        // Hidden (another view in front): downloads stop.
        page->setVisible(false);
        QTRY_VERIFY(!downloader->property("downloadEnabled").toBool());
        QCOMPARE(engine.messages, QStringList());
        // Locals are destroyed in reverse order, the window and then the engine, so the page is
        // deleted while both still exist.
        delete page;
    }


    // The vehicle's camera reports a photo (CAMERA_IMAGE_CAPTURED with its address at
    // the vehicle's photo service); the gallery brings it down on its own, shows it in
    // the grid and, opened, with the metadata its EXIF carries.
    void downloadedPhotoShowsItsMetadata()
    {
        // A photo folder of its own: only the downloaded photo is in the gallery.
        QTemporaryDir save;
        AppSettings* app = ScreensGlobal::settings->appSettings();
        const QString earlierSave = app->savePath()->rawValue().toString();
        app->savePath()->setRawValue(save.path());

        // The photo service: a real picture with EXIF of the camera's own.
        phototest::Exif exif;
        exif.make = "Skyloom Optics";
        exif.model = "SO-12";
        exif.dateTime = "2026:12:27 14:05:09";
        exif.focalLength = 4.5;
        exif.latitude = true;
        // The degrees expected in the metadata text, 47° 22' 11.52'', are not set here; only the N
        // after them is. The altitude reference 0 is the one shown as AboveNull.
        exif.latitudeRef = "N";
        exif.altitude = 512.5;
        exif.altitudeRef = 0;
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(QColor(40, 60, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "JPG"));
        // A JPEG starts with the two-byte marker FF D8, and the EXIF segment has to come after it,
        // hence offset 2.
        jpeg.insert(2, phototest::exifSegment(exif));
        // The lambda copies the bytes when it is created, so the EXIF must already be inserted.
        // Paths outside /DCIM/ get a short plain answer instead of the picture.
        LoopbackHttpServer service([jpeg](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            response.body = request.path.startsWith("/DCIM/") ? jpeg : QByteArray("ok");
            return response;
        });

        VehicleScreen screen;
        screen.openFixture();
        // Vehicle id 7 and flight uid 77 both return in the stored name: Vehicle_7/77_IMG_0.jpg.
        FakeVehicle fake(7, MAV_COMP_ID_AUTOPILOT1);
        FakeCamera camera(&fake);
        camera.setPhotoFolder(service.url("/DCIM").toUtf8());
        camera.setFlightUid(77);
        QVERIFY(screen.fixture->connectVehicle(fake, "camera"));
        fake.startHeartbeats(100);
        camera.startHeartbeats(200);
        Vehicle* vehicle = screen.fixture->waitForVehicle(7);
        QVERIFY(vehicle);
        // The camera manager may turn up later than the vehicle, so it gets a wait of its own
        // before the page is created.
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager(), 10000);

        QQuickWindow window;
        window.resize(1000, 700);
        QCOMPARE(screen.create(QUrl("qrc:/qml/PhotoGalleryView.qml")), QString());
        auto* page = qobject_cast<PhotoGallery*>(screen.item);
        QVERIFY(page);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(1000, 700));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject* connection = findNamed(page, "PhotoGalleryVehicleConnection");
        QTRY_VERIFY(connection->property("photoDownloader").value<QObject*>()->property("downloadEnabled").toBool());
        // Starting from zero proves that the one photo counted below came through the download.
        QCOMPARE(page->model()->numPhotos(), size_t(0));

        // The photo is added before it is announced, so index 0 exists when the capture message
        // names it.
        camera.addPhotos(1);
        camera.sendImageCaptured(0);
        QTRY_COMPARE_WITH_TIMEOUT(page->model()->numPhotos(), size_t(1), 15000);
        QStringList asked;
        for (const LoopbackHttpServer::Request& request : service.requests) {
            asked << QString::fromUtf8(request.path);
        }
        // Looks for the one request among those recorded, so other requests to the service do not
        // matter. The width in the address shows that a reduced picture was asked for.
        QVERIFY2(asked.contains("/DCIM/77_IMG_0.jpg?width=2048"), qPrintable(asked.join(", ")));
        // Kept in the vehicle's folder of the photo folder.
        auto* store = qobject_cast<PhotoFileStore*>(findNamed(page, "PhotoFileStore"));
        QVERIFY(store);
        QCOMPARE(store->location(), app->photoSavePath());
        // The id carries the plain photo name, while the file on disk has the prefix "thumb". Code
        // that needs the file must go through filePath() and not join the id to the location.
        QCOMPARE(store->ids(), QSet<QString>({"Vehicle_7/77_IMG_0.jpg"}));
        // The thumbnail the service sent (a full-size download is asked for apart).
        const QString kept = store->filePath("Vehicle_7/77_IMG_0.jpg");
        QCOMPARE(kept, store->location() + "/Vehicle_7/thumb77_IMG_0.jpg");
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->data(0).image, 10000);
        QImage shot = grab(window);
        shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/photoGallery-downloaded-grid.png"));
        QVERIFY(nearBlue(shot.pixelColor(125, 95)));

        // Opened, with its metadata shown.
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(125, 95));
        QVERIFY(page->isSingleView());
        QCOMPARE(page->currentImagePath(), kept);
        QTRY_COMPARE(findNamed(page, "singleImage")->property("status").toInt(), 1);   // Image.Ready
        QMetaObject::invokeMethod(findNamed(page, "metadataButton"), "clicked");
        QVERIFY(findNamed(page, "metadataBox")->property("visible").toBool());
        const QString deg = QString(QChar(0x00b0));
        QCOMPARE(findNamed(page, "metadataText")->property("text").toString(),
                 "Make: Skyloom Optics\nModel: SO-12\nFocal Length: 4.5 mm\nGPS Latitude: 47" + deg +
                     " 22' 11.52'' N\nGPS Altitude: 512.5\nGPS AltitudeRef: AboveNull\nTimestamp: 2026:12:27 14:05:09");
        // A thumbnail: its full size can be asked for.
        QTRY_VERIFY(findNamed(page, "downloadButton")->property("visible").toBool());
        shot = grab(window);
        shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/photoGallery-downloaded-metadata.png"));
        // Every row readable: the box clear of the command toolbar.
        auto* box = qobject_cast<QQuickItem*>(findNamed(page, "metadataBox"));
        auto* toolbar = qobject_cast<QQuickItem*>(findNamed(page, "toolbar"));
        QVERIFY(box && toolbar && toolbar->isVisible());
        // Both rectangles are brought to scene coordinates, since each item's own start at 0,0 and
        // could not be compared. Rectangles that only share an edge do not count as intersecting.
        const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        const QRectF toolbarRect = toolbar->mapRectToScene(QRectF(0, 0, toolbar->width(), toolbar->height()));
        QVERIFY2(!boxRect.intersects(toolbarRect), qPrintable(QString("box %1,%2 %3x%4, toolbar %5,%6 %7x%8")
                                                                .arg(boxRect.x()).arg(boxRect.y()).arg(boxRect.width()).arg(boxRect.height())
                                                                .arg(toolbarRect.x()).arg(toolbarRect.y()).arg(toolbarRect.width()).arg(toolbarRect.height())));
        QVERIFY(QRectF(0, 0, 1000, 700).contains(boxRect));
        QVERIFY(nearBlue(shot.pixelColor(700, 600)));

        // The page is the screen's item, while the window is a local of this test. It is taken out
        // of the window before the screen closes.
        page->setParentItem(nullptr);
        QCOMPARE(screen.close(), QStringList());
        // Later users of the shared settings must not be left with a path to the temporary folder,
        // which is removed when this function returns.
        app->savePath()->setRawValue(earlierSave);
    }

private:
    // Wide limits absorb the small colour shifts of JPEG and scaling. The fill 40, 60, 200 passes
    // with 200 > 150, 40 < 100 and 60 < 110; black fails both this and nearRed().
    static bool nearBlue(QColor color) { return color.blue() > 150 && color.red() < 100 && color.green() < 110; }
    static bool nearRed(QColor color) { return color.red() > 150 && color.green() < 90 && color.blue() < 90; }

    static QImage grab(QQuickWindow& window)
    {
        // The grab is only scheduled here and finishes in the event loop, so the spy is in place
        // before the signal can come. If the grab cannot start or does not finish within 3
        // seconds, the image returned is null and the colour checks on it fail. RGB32 has no
        // transparency, so a spot where nothing was painted reads as opaque black.
        QSharedPointer<QQuickItemGrabResult> result = window.contentItem()->grabToImage();
        if (!result) {
            return QImage();
        }
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        ready.wait(3000);
        return result->image().convertToFormat(QImage::Format_RGB32);
    }

    ScreensEnvironment* _env = nullptr;
    // Belongs to the test object, so the folder stays until after cleanupTestCase() and is then
    // removed with its contents.
    QTemporaryDir _save;
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for its meta-object to be built.
QTEST_MAIN(PhotoGalleryPageTest)
#include "PhotoGalleryPageTest.moc"

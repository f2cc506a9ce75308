#include "ScreensTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "AppSettings.h"
#include "PhotoFileStore.h"
#include "PhotoGallery.h"

// The gallery page over the photo folder of real settings: its overlays, texts
// and commands, with pictures of it read back from grabs.
class PhotoGalleryPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        _env = new ScreensEnvironment(QStringLiteral("PhotoGalleryPageTest"));
        ScreensGlobal::settings = makeSettingsManager();
        AppSettings* app = ScreensGlobal::settings->appSettings();
        app->savePath()->setRawValue(_save.path());
        QVERIFY(QDir().mkpath(app->photoSavePath() + "/Alpha_1"));
        for (const char* name : {"IMG_1.jpg", "IMG_2.jpg"}) {
            QImage image(1600, 1200, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 40));
            QVERIFY(image.save(app->photoSavePath() + "/Alpha_1/" + name, "JPG"));
        }
    }

    void cleanupTestCase()
    {
        delete ScreensGlobal::settings;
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
        QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
        shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/photoGallery-grid.png"));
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
        QMetaObject::invokeMethod(metadataButton, "clicked");
        QVERIFY(page->showMetadata());
        QCOMPARE(metadataButton->property("text").toString(), QString("Hide metadata"));
        QVERIFY(findNamed(page, "metadataBox")->property("visible").toBool());
        QCOMPARE(findNamed(page, "metadataText")->property("text").toString(), QString("No: metadata"));

        // Delete asks first, then removes the photo shown.
        QMetaObject::invokeMethod(findNamed(page, "deleteButton"), "clicked");
        QObject* confirmation = findNamed(page, "deleteConfirmation");
        QTRY_VERIFY(confirmation->property("visible").toBool());
        QCOMPARE(confirmation->property("title").toString(), QString("Photo Gallery"));
        QCOMPARE(findNamed(page, "deleteConfirmationText")->property("text").toString(),
                 QString("Confirm deleting 1 photos"));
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
        delete page;
    }

private:
    static bool nearRed(QColor color) { return color.red() > 150 && color.green() < 90 && color.blue() < 90; }

    static QImage grab(QQuickWindow& window)
    {
        QSharedPointer<QQuickItemGrabResult> result = window.contentItem()->grabToImage();
        if (!result) {
            return QImage();
        }
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        ready.wait(3000);
        return result->image().convertToFormat(QImage::Format_RGB32);
    }

    ScreensEnvironment* _env = nullptr;
    QTemporaryDir _save;
};

QTEST_MAIN(PhotoGalleryPageTest)
#include "PhotoGalleryPageTest.moc"

// The software update page in the running program: the page of the quick vehicle
// menu shown over the main window with the program's own QML engine, for a fake
// vehicle on the program's UDP port 14550 (its computer on the cable-link address),
// the cloud's software service and a slow image server on loopback ports. The
// operator's clicks take the update from "New version available" through the
// download with its progress to the checked package ready to install, and a damaged
// image is refused. The menu's own entry to the page is added with the menu.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a
// network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SoftwareUpdateEnvironment.h"
#include "SoftwareUpdateManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Utility/KelvraEndPoint.h"
#include "Utility/LoopbackHttpServer.h"
#include "Vehicle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Guards g_qmlProblems, because Qt calls a message handler on whichever thread logs. It is not
// recursive, so nothing that could log through recordQmlProblems may run while it is held.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

// Stands in front of the earlier handler between initTestCase and cleanupTestCase. Errors in QML
// bindings only reach the log, so a page that looks right can still be broken; collecting them
// here lets cleanupTestCase fail the run.
void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages never count. Of the rest, a message is kept if it names the page's
    // QML file or carries one of the two script errors, whichever QML file that error came from.
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("SoftwareUpdateSubMenuItem")) || message.contains(QLatin1String("ReferenceError"))
            || message.contains(QLatin1String("TypeError")))) {
        // The lock ends with this block, before the message is passed on, so the earlier handler
        // never runs with the mutex held.
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The image is 65536 * 48 = 3145728 bytes, exactly 3 * 1024 * 1024. The "3 MB" texts the tests
// expect rest on this product, so change those texts together with either number.
constexpr int kChunk = 65536;
constexpr int kChunks = 48; // about 3 MB

// Gives the same bytes at every call: 5, 18, 31 and so on, wrapping at 256. The image server
// repeats this one chunk, and imageMd5 can hash the whole image without ever holding it in memory.
QByteArray imageChunk()
{
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (int i = 0; i < kChunk; ++i) {
        chunk[i] = char(i * 13 + 5);
    }
    return chunk;
}

// The checksum the cloud announces, not one taken from the bytes sent. The image server sends the
// same image in both tests; for the damaged case one more byte goes into the hash, so the size
// still agrees and only the checksum differs.
QString imageMd5(bool damaged)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int i = 0; i < kChunks; ++i) {
        hash.addData(imageChunk());
    }
    if (damaged) {
        hash.addData("x");
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

class SoftwareUpdatePageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateFoundAndDownloaded();
    void damagedImageIsRefused();
    void cleanupTestCase();

private:
    // The search starts at the page, not the window, so an item of the same name elsewhere in the
    // program is not found. _page must point to a live page.
    QObject* _object(const QString& name) const { return findNamed(_page, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    // A missing item reads as an empty text, so a comparison fails with a message instead of
    // crashing on null.
    QString _text(const QString& name) const { return _object(name) ? _object(name)->property("text").toString() : QString(); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    // On a timeout the macro returns from this helper only: the test is marked failed, yet the
    // calling test function goes on with its next line.
    void _click(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_shown(name) && _item(name)->isEnabled(), qPrintable(name), 15000);
        clickItem(_window, _item(name));
    }
    void _picture(const QString& name);
    void _showPageFor(quint64 id, const QString& md5);

    QQuickWindow* _window = nullptr;
    // Owned by the test and deleted by hand, as the window's content item is only its visual
    // parent. It holds a plain pointer to _manager, so it has to go before the manager does.
    QQuickItem* _page = nullptr;
    QTemporaryDir _updates;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    std::unique_ptr<LoopbackHttpServer> _images;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<SoftwareUpdateManager> _manager;
    // Read by the cloud's handler at each request, so a new value counts from the next update
    // check on.
    QString _md5;
};

void SoftwareUpdatePageTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("softwareUpdate_%1.png").arg(name)).isNull());
}

void SoftwareUpdatePageTest::initTestCase()
{
    // Installed before the program boots, so problems logged while the main window loads are
    // recorded too.
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(_updates.isValid());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    // The cloud's software service of the local environment, answering what the
    // current test sets in _md5.
    _cloud = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        if (request.path.startsWith("/api/software/check-update")) {
            LoopbackHttpServer::Response response;
            response.body = QJsonDocument(QJsonObject{ { "updateAvailable", true },
                                                { "urn", "urn:sw:7" },
                                                { "version", "v2.4.0" },
                                                { "fileSizeBytes", QString::number(qint64(kChunk) * kChunks) },
                                                { "vehicleModel", "KS1" },
                                                { "changelogUrl", "https://example.invalid/changes" },
                                                { "warrantyDate", "2027-03-31T00:00:00Z" },
                                                { "checksumMd5", _md5 } })
                                .toJson();
            return response;
        }
        // Every path other than the update check is answered with the image's address. _images is
        // looked up only when a request comes, which is why it may be created after this handler.
        LoopbackHttpServer::Response response;
        response.body = QJsonDocument(QJsonObject{ { "downloadUrl", _images->url(QStringLiteral("/os.img")) } }).toJson();
        return response;
    });
    _images = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        // The announced length has to equal streamMaxBytes below, or the download would end short
        // of it or run past it.
        response.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qint64(kChunk) * kChunks) + "\r\n\r\n";
        response.streamChunk = imageChunk();
        // At one chunk per interval the image takes about 48 * 40 = 1920 ms, long enough for the
        // test to look at the page in the middle of the download.
        response.streamIntervalMs = 40;
        response.streamMaxBytes = qint64(kChunk) * kChunks;
        return response;
    });
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->url(QStringLiteral("/api")));
    settings.sync();
    // Shows that both settings took effect before a manager exists to ask the cloud for anything.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _cloud->url(QStringLiteral("/api")));

    // What the online service does once it exists: the update's QML types, the
    // internet state, the folder.
    SoftwareUpdateManager::registerQmlTypes();
    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    environment->setInternetAvailable(true);
    environment->setUpdatesFolder(_updates.path());
    // The fake vehicle's packets come from loopback, so naming that address as the wired one makes
    // it count as linked by cable. The expected "actionMore" button and the absent "usbHint"
    // depend on it.
    environment->setWiredVehicleAddress(QStringLiteral("127.0.0.1"));

    _vehicle = std::make_unique<FakeVehicle>(51, 1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_vehicle->addUdpTransport(14550) >= 0);
    _vehicle->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    // The vehicle appears only once its heartbeats have been handled, and its address may follow
    // later, hence two waits.
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == 51, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(SoftwareUpdateEnvironment::vehicleAddress(vehicles->activeVehicle()), QStringLiteral("127.0.0.1"), 15000);
}

void SoftwareUpdatePageTest::_showPageFor(quint64 id, const QString& md5)
{
    // Set before the manager is made, so that no update check can be answered with the previous
    // test's checksum.
    _md5 = md5;
    // The old page goes before the next line destroys the manager it points to.
    delete _page;
    _manager = std::make_unique<SoftwareUpdateManager>();
    // The vehicle's computer does not answer here; the stored identity lets the
    // check ask the cloud.
    QVERIFY(_manager->addSoftware(SoftwareType::Type::TarvexonOs, id,
                                  QJsonObject{ { "release", "tarvexon-os:2.3.0" }, { "uuid", "U-1" }, { "fcid", "FC-1" },
                                               { "device", "kestrel" } }));
    QQmlComponent component(orvApp()->qmlEngine(), QUrl(QStringLiteral("qrc:/QuickVehicleMenu/SoftwareUpdateSubMenuItem.qml")));
    QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(component.errorString()));
    QObject* made = component.beginCreate(orvApp()->qmlEngine()->rootContext());
    QVERIFY(made);
    // The page is completed before it gets its manager, so its bindings first run without one. A
    // TypeError from that moment is recorded as well.
    component.completeCreate();
    // As the menu hands its list to the page.
    made->setProperty("softwareUpdateManager", QVariant::fromValue<QObject*>(_manager.get()));
    _page = qobject_cast<QQuickItem*>(made);
    QVERIFY(_page);
    _page->setParentItem(_window->contentItem());
    // Lifts the page above the main window's own items, which would otherwise cover it or take its
    // clicks.
    _page->setZ(1000);
    _page->setPosition(QPointF(40, 80));
    _page->setSize(QSizeF(840, 420));
}

void SoftwareUpdatePageTest::updateFoundAndDownloaded()
{
    _showPageFor(1001, imageMd5(false));
    SoftwareUpdateComponent* software = _manager->components().first();
    QTRY_COMPARE_WITH_TIMEOUT(software->status(), SoftwareUpdate::Status::UpdateAvailable, 15000);
    QTRY_COMPARE(_text(QStringLiteral("versionText")), QStringLiteral("New version available: 2.4.0"));
    QVERIFY(_shown(QStringLiteral("whatsNewButton")));
    QVERIFY(_shown(QStringLiteral("warrantyWarning")));
    QVERIFY(_text(QStringLiteral("warrantyWarning")).contains(QLatin1String("03-31-2027")));
    QVERIFY(!_shown(QStringLiteral("usbHint")));
    QCOMPARE(_text(QStringLiteral("actionMain")), QStringLiteral("Download Only"));
    QVERIFY(_shown(QStringLiteral("actionMore"))); // "Download and Install" on the cable link
    QVERIFY(_text(QStringLiteral("infoText")).startsWith(QLatin1String("Update size is 3 MB.")));
    _picture(QStringLiteral("available"));

    _click(QStringLiteral("actionMain"));
    QTRY_COMPARE(software->status(), SoftwareUpdate::Status::Downloading);
    // One of three megabytes leaves roughly two thirds of the download to go. The checks below
    // look once without waiting, so they need the transfer to be still running; a faster image
    // server would break them.
    QTRY_VERIFY_WITH_TIMEOUT(software->fileDownloaderManager()->downloadedMBytes() >= 1, 15000);
    QVERIFY(_shown(QStringLiteral("downloadProgressText")));
    QVERIFY(_text(QStringLiteral("downloadProgressText")).endsWith(QLatin1String("/3 MB")));
    QVERIFY(_shown(QStringLiteral("progressCircle")));
    QCOMPARE(_text(QStringLiteral("statusText")), QStringLiteral("Downloading"));
    QCOMPARE(_text(QStringLiteral("actionMain")), QStringLiteral("Cancel"));
    QVERIFY(!_shown(QStringLiteral("warrantyWarning")));
    _picture(QStringLiteral("downloading"));

    QTRY_COMPARE_WITH_TIMEOUT(software->status(), SoftwareUpdate::Status::Downloaded, 30000);
    QTRY_COMPARE(_text(QStringLiteral("actionMain")), QStringLiteral("Start Update"));
    QCOMPARE(_text(QStringLiteral("infoText")), QStringLiteral("Ready to update (3 Mb)."));
    QVERIFY(QFile::exists(software->fileManager().fullPathFileUpdate(false)));
    _picture(QStringLiteral("downloaded"));
}

void SoftwareUpdatePageTest::damagedImageIsRefused()
{
    _showPageFor(1002, imageMd5(true));
    SoftwareUpdateComponent* software = _manager->components().first();
    QTRY_COMPARE_WITH_TIMEOUT(software->status(), SoftwareUpdate::Status::UpdateAvailable, 15000);
    _click(QStringLiteral("actionMain"));
    QTRY_COMPARE_WITH_TIMEOUT(software->status(), SoftwareUpdate::Status::Error, 30000);
    QTRY_VERIFY(_shown(QStringLiteral("errorMark")));
    QCOMPARE(_text(QStringLiteral("infoText")), QStringLiteral("The downloaded update is damaged (checksum mismatch), please retry."));
    QCOMPARE(_text(QStringLiteral("actionMain")), QStringLiteral("Retry"));
    QVERIFY(!_shown(QStringLiteral("versionText")));
    // The refused image must not stay under the name where the first test finds its finished
    // download.
    QVERIFY(!QFile::exists(software->fileManager().fullPathFileUpdate(false)));
    _picture(QStringLiteral("damaged"));
}

void SoftwareUpdatePageTest::cleanupTestCase()
{
    delete _page;
    _page = nullptr;
    _manager.reset();
    _vehicle.reset();
    // Lets the event loop turn while the recorder is still installed, so late messages from the
    // teardown are caught.
    QTest::qWait(50);
    // Put back before the lock is taken: a failing check logs, and through recordQmlProblems that
    // could wait for the mutex held here.
    qInstallMessageHandler(g_previousHandler);
    QMutexLocker locker(&g_qmlMutex);
    QVERIFY2(g_qmlProblems.isEmpty(), qPrintable(g_qmlProblems.join('\n')));
}

int main(int argc, char* argv[])
{
    // The application sees only the program name, while QTest gets the full command line. The test
    // object lives inside the lambda, so its servers are destroyed before the lambda returns.
    return runInsideApplication({ argv[0] }, [&]() {
        SoftwareUpdatePageTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "SoftwareUpdatePageTest.moc"

#include <QtTest>

#include "FakeCamera.h"
#include "LoopbackHttpServer.h"
#include "OrvCameraManager.h"
#include "PhotoFileStore.h"
#include "PhotoGalleryVehicleConnection.h"
#include "PhotoTestJpeg.h"
#include "SerialLink.h"
#include "VehicleAddress.h"
#include "VehicleTestSupport.h"

// The gallery's downloader fed by real vehicles: fake vehicles over UDP loopback
// and the multi-vehicle manager, the photo service on a loopback HTTP server.
namespace {
// A station, a photo store in a folder of its own and the gallery's vehicle connection
// storing there; the connection follows the station's vehicles unless told not to yet.
struct GalleryStation {
    explicit GalleryStation(bool followVehicles = true)
    {
        connection.setStore(&store);
        if (followVehicles) {
            connection.setMultiVehicleManager(&f.manager);
        }
    }
    VehicleFixture                f;
    QTemporaryDir                 dir;
    PhotoFileStore                store{ dir.path() };
    PhotoGalleryVehicleConnection connection;
};
} // namespace

class PhotoGalleryVehicleConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSet<QString>>(); }

    void followsVehiclesConnectedBeforeAndAfterTheManagerIsSet()
    {
        VehicleFixture f;
        FakeVehicle early(3, 1);
        early.setArmed(true);
        QVERIFY(f.connectVehicle(early, "early"));
        early.startHeartbeats(100);
        Vehicle* earlyVehicle = f.waitForVehicle(3);
        QVERIFY(earlyVehicle);
        QTRY_VERIFY(earlyVehicle->armed());

        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        PhotoGalleryVehicleConnection connection;
        connection.setStore(&store);
        QCOMPARE(connection.store(), static_cast<PhotoFileStoreInterface*>(&store));
        connection.setMultiVehicleManager(&f.manager);
        QCOMPARE(connection.vehicleCount(), 1);
        // The same manager set again (a binding evaluated anew) takes nothing twice.
        connection.setMultiVehicleManager(&f.manager);
        QCOMPARE(connection.vehicleCount(), 1);

        FakeVehicle late(4, 1);
        late.setArmed(true);
        QVERIFY(f.connectVehicle(late, "late"));
        late.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(4);
        QVERIFY(vehicle);
        QCOMPARE(connection.vehicleCount(), 2);
        QTRY_VERIFY(vehicle->armed());

        // Each vehicle's photos come from its own address (the loopback it sends
        // from), under the armed send-rate limit; the vehicle that was there
        // before the manager was set is one of them.
        LoopbackHttpServer service([](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            response.body = request.path.startsWith("/DCIM/") ? phototest::jpeg({}) : QByteArray("ok");
            return response;
        });
        AsyncPhotoDownload* downloader = connection.photoDownloader();
        downloader->setDownloadEnabled(true);
        downloader->downloadThumbnail(service.url("/DCIM/IMG_3.jpg"), earlyVehicle->name());
        QTRY_COMPARE_WITH_TIMEOUT(store.ids(), QSet<QString>({"Vehicle_3/IMG_3.jpg"}), 10000);
        QCOMPARE(service.requests.first().path, QByteArray("/set?send-rate=500000"));
        downloader->downloadThumbnail(service.url("/DCIM/IMG_7.jpg"), vehicle->name());
        QTRY_COMPARE_WITH_TIMEOUT(store.ids(), QSet<QString>({"Vehicle_3/IMG_3.jpg", "Vehicle_4/IMG_7.jpg"}), 10000);

        // Disarming lifts the limit.
        late.setArmed(false);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(service.requests.last().path, QByteArray("/set?send-rate=2147483647"), 5000);

        // A photo URL at another host is not fetched for this vehicle.
        const int before = service.requests.size();
        downloader->downloadThumbnail(QString("http://127.0.0.2:%1/DCIM/X.jpg").arg(service.port()), vehicle->name());
        QCOMPARE(downloader->queueLength(), 0);
        QTest::qWait(300);
        QCOMPARE(service.requests.size(), before);

        // The list forgets a removed vehicle; removing one it does not hold
        // changes nothing.
        connection.removeVehicle(earlyVehicle);
        QCOMPARE(connection.vehicleCount(), 1);
        connection.removeVehicle(earlyVehicle);
        QCOMPARE(connection.vehicleCount(), 1);
        connection.removeVehicle(vehicle);
        QCOMPARE(connection.vehicleCount(), 0);
    }

    void cameraManagerIsWired_data()
    {
        QTest::addColumn<bool>("vehicleFirst");
        QTest::newRow("vehicle joins after the manager is set") << false;
        QTest::newRow("vehicle and its cameras there before") << true;
    }

    // The vehicle's own camera manager feeds the downloader and hears back.
    void cameraManagerIsWired()
    {
        QFETCH(bool, vehicleFirst);
        GalleryStation station(false);
        auto& [f, dir, store, connection] = station;
        if (!vehicleFirst) {
            connection.setMultiVehicleManager(&f.manager);
        }
        FakeVehicle fake(7, 1);
        QVERIFY(f.connectVehicle(fake, "camera"));
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(7);
        QVERIFY(vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager(), 10000);
        if (vehicleFirst) {
            connection.setMultiVehicleManager(&f.manager);
        }
        OrvCameraManager* cameras = vehicle->cameraManager();

        LoopbackHttpServer service([](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            response.body = request.path.startsWith("/DCIM/") ? phototest::jpeg({}) : QByteArray("ok");
            return response;
        });
        AsyncPhotoDownload* downloader = connection.photoDownloader();
        downloader->setDownloadEnabled(true);
        QSignalSpy status(downloader, &AsyncPhotoDownload::photoDownloadStatusSignal);
        QSignalSpy downloadStatus(cameras, &OrvCameraManager::downloadStatusChanged);
        // The cameras change now and then; the manager stays wired once.
        emit vehicle->dynamicCamerasChanged();
        emit vehicle->dynamicCamerasChanged();
        // A capture the camera manager reports comes down as a thumbnail.
        emit cameras->imageCaptured(service.url("/DCIM/IMG_9.jpg"), vehicle->name());
        QTRY_COMPARE_WITH_TIMEOUT(store.ids(), QSet<QString>({"Vehicle_7/IMG_9.jpg"}), 10000);
        QVERIFY(std::any_of(service.requests.begin(), service.requests.end(),
                            [](const LoopbackHttpServer::Request& r) { return r.path == "/DCIM/IMG_9.jpg?width=2048"; }));
        // The camera manager hears the progress.
        QVERIFY(status.count() > 0);
        QVERIFY(downloadStatus.count() > 0);
        QCOMPARE(cameras->downloadStatus(), QString("100%"));
        QCOMPARE(cameras->imagesToDownload(), 0);
        // Its removal request reaches the vehicle's service.
        emit cameras->removePhotosWithURI({QUrl(service.url("/DCIM/IMG_9.jpg"))});
        QTRY_VERIFY(service.requests.last().path.startsWith("/remove?filename="));
        QTest::qWait(300);
        QCOMPARE(int(std::count_if(service.requests.begin(), service.requests.end(),
                                   [](const LoopbackHttpServer::Request& r) { return r.path.startsWith("/remove?filename="); })),
                 1);
    }

    // The camera reports a capture that failed: the download that hangs (the
    // service never answers it) is given up at once instead of after its stall
    // time-out, and the next photo comes down; the one given up is tried again later.
    void aFailedCaptureCancelsTheHangingDownload()
    {
        GalleryStation station;
        auto& [f, dir, store, connection] = station;
        LoopbackHttpServer service([](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.path.startsWith("/DCIM/5_IMG_0.jpg")) {
                response.status = -1;   // never answered
            }
            response.body = request.path.startsWith("/DCIM/") ? phototest::jpeg({}) : QByteArray("ok");
            return response;
        });
        FakeVehicle fake(8, 1);
        FakeCamera camera(&fake);
        camera.setPhotoFolder(service.url("/DCIM").toUtf8());
        camera.setFlightUid(5);
        QVERIFY(f.connectVehicle(fake, "camera"));
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(8);
        QVERIFY(vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager(), 10000);
        AsyncPhotoDownload* downloader = connection.photoDownloader();
        downloader->setDownloadEnabled(true);

        camera.addPhotos(2);
        camera.sendImageCaptured(0);
        QTRY_VERIFY_WITH_TIMEOUT(downloader->replyActive(), 10000);
        camera.sendImageCaptured(1);
        QTRY_COMPARE(downloader->queueLength(), 2);
        QTest::qWait(500);
        QVERIFY(store.ids().isEmpty());
        camera.sendImageCaptured(1, 0);   // a capture that failed
        QTRY_COMPARE_WITH_TIMEOUT(store.ids(), QSet<QString>({"Vehicle_8/5_IMG_1.jpg"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(service.requests.begin(), service.requests.end(),
                                               [](const LoopbackHttpServer::Request& r) {
                                                   return r.path.startsWith("/DCIM/5_IMG_0.jpg");
                                               }) >= 2,
                                 10000);
        downloader->cancelAllDownloads();
    }

    // Several senders on one UDP link (an auto-connect port): a vehicle's photos come from
    // the address its own autopilot sends from, not from whoever the link heard last.
    void photosComeFromTheAutopilotsAddressNotTheNewestSender()
    {
        GalleryStation station;
        auto& [f, dir, store, connection] = station;
        LoopbackHttpServer service(
            [](const LoopbackHttpServer::Request& request) {
                LoopbackHttpServer::Response response;
                response.body = request.path.startsWith("/DCIM/") ? phototest::jpeg({}) : QByteArray("ok");
                return response;
            },
            QHostAddress(QStringLiteral("127.0.0.3")), 0);
        QVERIFY(service.isListening());

        quint16 port = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.localPort();
        }
        LinkInterface* link = f.listenForAutopilot(port);
        QVERIFY(link);
        FakeVehicle fake(3, 1);
        FakeCamera camera(&fake);
        camera.setPhotoFolder(QStringLiteral("http://127.0.0.3:%1/DCIM").arg(service.port()).toUtf8());
        QVERIFY(fake.addUdpTransport(port, 0, QStringLiteral("127.0.0.3")) >= 0);
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(3);
        QVERIFY(vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager(), 10000);

        // A second vehicle on the same port, from another address: the link's peer is now it.
        FakeVehicle other(4, 1);
        QVERIFY(other.addUdpTransport(port, 0, QStringLiteral("127.0.0.4")) >= 0);
        other.startHeartbeats(100);
        QVERIFY(f.waitForVehicle(4));
        QTRY_COMPARE(endpointHost(link->targetEndpoint()), QStringLiteral("127.0.0.4"));
        QCOMPARE(vehicleOwnAddresses(vehicle), QStringList { QStringLiteral("127.0.0.3") });

        AsyncPhotoDownload* downloader = connection.photoDownloader();
        downloader->setDownloadEnabled(true);
        camera.addPhotos(1);
        camera.sendImageCaptured(0);
        QTRY_COMPARE_WITH_TIMEOUT(store.ids().count(), 1, 10000);
        QVERIFY(store.ids().values().first().startsWith(QStringLiteral("Vehicle_3/")));

        // A photo the vehicle's camera says is at the other sender's address is not fetched.
        const int before = service.requests.size();
        emit vehicle->cameraManager()->imageCaptured(QStringLiteral("http://127.0.0.4:%1/DCIM/X.jpg").arg(service.port()),
                                                     vehicle->name());
        QCOMPARE(downloader->queueLength(), 0);
        QCOMPARE(service.requests.size(), before);
        other.stopHeartbeats();
        fake.stopHeartbeats();
    }

    void serialVehicle_data()
    {
        QTest::addColumn<QString>("vehicleComputer");   // the vehicle computer's address setting
        QTest::addColumn<bool>("fetched");
        QTest::newRow("from the vehicle computer's address")        << "127.0.0.5" << true;
        QTest::newRow("the setting's port is not the photo service's") << "127.0.0.5:8080" << true;
        QTest::newRow("the vehicle computer elsewhere")              << "127.0.0.6" << false;
        QTest::newRow("no vehicle computer address")                 << "" << false;
    }

    // A vehicle whose MAVLink comes over a serial radio has no network address of its own
    // on the link: its photos come from the vehicle computer's address of the settings.
    void serialVehicle()
    {
        QFETCH(QString, vehicleComputer);
        QFETCH(bool, fetched);
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()) {
            QSKIP("socat is needed for the serial link of this test");
        }
        GalleryStation station(false);
        auto& [f, dir, store, connection] = station;
        f.host.vehicleComputerAddressValue = vehicleComputer;
        connection.setMultiVehicleManager(&f.manager);
        LoopbackHttpServer service(
            [](const LoopbackHttpServer::Request& request) {
                LoopbackHttpServer::Response response;
                response.body = request.path.startsWith("/DCIM/") ? phototest::jpeg({}) : QByteArray("ok");
                return response;
            },
            QHostAddress(QStringLiteral("127.0.0.5")), 0);
        QVERIFY(service.isListening());

        FakeVehicle fake(9, 1);
        FakeCamera camera(&fake);
        camera.setPhotoFolder(QStringLiteral("http://127.0.0.5:%1/DCIM").arg(service.port()).toUtf8());
        const int pty = fake.addPtyTransport();
        QVERIFY(pty >= 0);
        auto* config = new SerialConfiguration(QStringLiteral("radio"));
        config->setPortName(fake.stationPtyPath(pty));
        config->setUsbDirect(true);
        QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
        QVERIFY(f.linkManager.createConnectedLink(shared));
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(9);
        QVERIFY(vehicle);
        QVERIFY(vehicleOwnAddresses(vehicle).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager(), 10000);

        AsyncPhotoDownload* downloader = connection.photoDownloader();
        downloader->setDownloadEnabled(true);
        QSignalSpy captured(vehicle->cameraManager(), &OrvCameraManager::imageCaptured);
        camera.addPhotos(1);
        camera.sendImageCaptured(0);
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
        if (fetched) {
            QTRY_COMPARE_WITH_TIMEOUT(store.ids().count(), 1, 10000);
            QVERIFY(store.ids().values().first().startsWith(QStringLiteral("Vehicle_9/")));
        } else {
            // The capture reached the downloader, which refused it at once.
            QCOMPARE(downloader->queueLength(), 0);
            QVERIFY(service.requests.isEmpty());
        }
        fake.stopHeartbeats();
    }

    void aJoiningDisarmedVehicleDisarmsTheDownloader()
    {
        GalleryStation station;
        auto& [f, dir, store, connection] = station;

        FakeVehicle first(5, 1);
        first.setArmed(true);
        QVERIFY(f.connectVehicle(first, "first"));
        first.startHeartbeats(100);
        Vehicle* armed = f.waitForVehicle(5);
        QVERIFY(armed);
        QTRY_VERIFY(armed->armed());

        LoopbackHttpServer service([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); });
        AsyncPhotoDownload* downloader = connection.photoDownloader();
        // A base address known: the send rate follows each arming report at once.
        downloader->downloadPhoto(service.url("/DCIM/A.jpg"), armed->name());
        QTRY_COMPARE(service.requests.size(), 1);
        QCOMPARE(service.requests.last().path, QByteArray("/set?send-rate=500000"));

        FakeVehicle second(6, 1);
        QVERIFY(f.connectVehicle(second, "second"));
        second.startHeartbeats(100);
        QVERIFY(f.waitForVehicle(6));
        QTRY_COMPARE(service.requests.size(), 2);
        QCOMPARE(service.requests.last().path, QByteArray("/set?send-rate=2147483647"));
        QCOMPARE(connection.vehicleCount(), 2);
        downloader->cancelAllDownloads();
    }
};

QTEST_GUILESS_MAIN(PhotoGalleryVehicleConnectionTest)
#include "PhotoGalleryVehicleConnectionTest.moc"

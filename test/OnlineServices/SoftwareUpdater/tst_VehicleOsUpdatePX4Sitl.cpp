#include "CustomFirmwarePlugin.h"
#include "Px4Kit.h"
#include "SoftwareUpdateEnvironment.h"
#include "TarvexonOsCheckerUpdate.h"
#include "TarvexonOsUpdater.h"
#include "UpdateFakes.h"
#include "Utility/VehicleTlsTrust.h"
#include "VehicleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

// The update of the vehicle's operating system with the PX4 autopilot kit
// (../shared/px4-sitl, SIH quadrotor) as the vehicle: the autopilot's link gives the
// address of the vehicle's computer (a stand-in on port 80 of that address, as PX4 has
// no companion computer) and its identity; the checker asks that computer for the
// vehicle's identity once the autopilot is the active vehicle, and the updater uploads
// an image to it and follows its statuses to the end, then once more over HTTPS with
// the advanced-mode tokens, to the certificate pinned for that address. The case runs itself again in a
// network namespace of its own (UDP 14550 and port 80 meet nothing else there); it
// skips without the kit or where no namespace can be made.
class VehicleOsUpdatePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void checkAndInstallOnTheAutopilotsAddress();
};

void VehicleOsUpdatePX4SitlTest::checkAndInstallOnTheAutopilotsAddress()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    QTemporaryDir work;
    VehicleFixture f;
    FakeVehicleComputer computer(QStringLiteral("127.0.0.1"));
    QVERIFY(computer.isListening());
    computer.statuses = { QByteArray("{\"status\": 0, \"status_key\": \"INSTALLING\", \"total_bytes\": 4, \"downloaded_bytes\": 1}"),
                          QByteArray("{\"status\": 1, \"status_key\": \"SUCCEED\"}") };
    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    environment->setMultiVehicleManager(&f.manager);
    environment->setNetworkAccessManager(QSharedPointer<QNetworkAccessManager>::create());

    // Both follow the active vehicle from before it exists, as in the program.
    TarvexonOsCheckerUpdate checker(nullptr);
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(50);
    QVERIFY(checker.vehicleBaseUrl().isEmpty());
    QSignalSpy identity(&checker, &CheckerUpdate::requestInfoVehicleFinished);

    QVERIFY(f.listenForAutopilot(14550));
    Px4Kit kit(work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 30000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.activeVehicle(), vehicle, 15000);

    QTRY_VERIFY_WITH_TIMEOUT(identity.count() >= 1, 15000);
    QCOMPARE(checker.vehicleBaseUrl(), QUrl(QStringLiteral("http://127.0.0.1/api/sysinfo/v1.0/")));
    QCOMPARE(checker.currentVersion(), QStringLiteral("2.3.0"));
    QCOMPARE(checker.fcid(), QStringLiteral("FC-1"));
    QVERIFY(!computer.requestsTo("/api/sysinfo/v1.0/device").isEmpty());

    QCOMPARE(updater.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1/api/local-updater/")));
    QFile image(work.filePath(QStringLiteral("image-2.4.tar")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(100000, 'i'));
    image.close();
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image.fileName());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
    QCOMPARE(updater.statusString(), QStringLiteral("Succeed"));
    const auto uploads = computer.requestsTo("/api/local-updater/v1.2/update");
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads.first().body.contains("form-data; tarvexonos=\"image-2.4.tar\""));

    // Its advanced mode behind the login: the next upload carries the tokens, over HTTPS
    // only, to the certificate pinned for the autopilot's address.
    QSslCertificate certificate;
    QSslKey key;
    if (QSslSocket::supportsSsl() && LoopbackHttpsServer::makeCertificate(work.path(), QStringLiteral("vehicle"), &certificate, &key)) {
        QVERIFY(computer.serveTls(certificate, key));
        VehicleTlsTrust::instance()->pinCertificate(QStringLiteral("127.0.0.1"), certificate);
        FakeAdvancedModeLogin login;
        environment->setAdvancedModeLogin(&login);
        login.setLoginRequired(true);
        emit login.jwtChanged(QStringLiteral("jwt-k"));
        emit login.csfrChanged(QStringLiteral("csrf-k"));
        QVERIFY(updater.canUpdate());
        computer.clearRequests();
        updater.update(image.fileName());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.at(1).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
        QVERIFY(computer.requestsTo("/api/local-updater/v1.2/update").isEmpty());
        const auto secure = computer.secureRequestsTo("/api/local-updater/v1.2/update");
        QCOMPARE(secure.size(), 1);
        QCOMPARE(secure.first().headers.value("cookie"), QByteArray("access_token_cookie=jwt-k; csrf_access_token=csrf-k"));
        environment->setAdvancedModeLogin(nullptr);
        VehicleTlsTrust::instance()->forget(QStringLiteral("127.0.0.1"));
    } else {
        qWarning("No TLS support or no openssl tool: the upload over HTTPS is not tried");
    }

    kit.stop();
    environment->setMultiVehicleManager(nullptr);
    environment->setNetworkAccessManager({});
}

QTEST_GUILESS_MAIN(VehicleOsUpdatePX4SitlTest)
#include "tst_VehicleOsUpdatePX4Sitl.moc"

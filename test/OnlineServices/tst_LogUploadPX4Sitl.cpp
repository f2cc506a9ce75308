// A flight log of the PX4 kit on its way to the cloud. The autopilot writes a ULog
// while it is armed and closes it on disarming; the station takes it from the
// autopilot with its log download (the autopilot refuses the station's own log
// streaming) into the log folder and hands it over as the flight-log manager hands a
// log it closed. The cloud's upload service, a loopback fake, receives it as a
// multipart upload: the file part byte for byte the autopilot's file, with the
// signed-in user's token and the identity the vehicle's device information service
// gives for this vehicle. Runs itself again in a network namespace of its own (the
// vehicle's device information answers on port 80 of the autopilot's address) and
// skips without the kit.

#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "KitLogDownload.h"
#include "LogFileKelvraUpload.h"
#include "LogUploadCloud.h"
#include "LoopbackHttpServer.h"
#include "MAVLinkLogManager.h"
#include "Px4Kit.h"
#include "Utility/KelvraEndPoint.h"
#include "VehicleInfoManager.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>


class LogUploadPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kitLogArrivesMultipart();
};

void LogUploadPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void LogUploadPX4SitlTest::kitLogArrivesMultipart()
{
    PX4KIT_IN_OWN_NAMESPACE(200000);

    VehicleFixture f;
    QTemporaryDir work;
    QTemporaryDir station;
    const QString logFolder = station.filePath(QStringLiteral("Logs"));
    QVERIFY(QDir().mkpath(logFolder));

    // The cloud's upload service, and the local cloud environment pointing at it.
    LoopbackHttpServer cloud([](const LoopbackHttpServer::Request&) { return logupload::created(); });
    QVERIFY(cloud.isListening());
    {
        QSettings settings;
        settings.beginGroup(QString::fromLatin1(KelvraEndPoint::kSettingsGroup));
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingValueEnviroment), 2);
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingLocalApiBaseUrl), cloud.url(QString()));
    }
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, cloud.url(QString()));

    // The vehicle's device information service, where the autopilot's link comes from.
    const QJsonObject device{ { "uuid", "kit-uuid-3" }, { "fcid", "kit-fc-3" }, { "device", "bramtel-s" },
                              { "release", "tarvexon:2.4.1" } };
    LoopbackHttpServer deviceInfo(
        [&device](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.path == "/api/sysinfo/v1.0/device") {
                response.body = QJsonDocument(device).toJson();
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress(QHostAddress::LocalHost), 80);
    QVERIFY2(deviceInfo.isListening(), "port 80 of 127.0.0.1 is taken");

    // The station's side of the path: the flight-log manager following the active
    // vehicle, the vehicle identity, the signed-in user and the uploader fed by the
    // log manager, as the online service wires them.
    MAVLinkLogManager logManager(nullptr, nullptr);
    logManager.setEnableAutoUpload(false);
    logManager.setEnableAutoStart(false);
    logManager.setServices(logFolder, false, &f.manager, &f.protocol);
    const QString identityFolder = station.filePath(QStringLiteral("VehicleInfo"));
    QVERIFY(QDir().mkpath(identityFolder));
    VehicleInfoManager identity(&f.manager, [identityFolder]() { return identityFolder; });
    logupload::SignedInSession session;
    session.token = QStringLiteral("pilot-token-9");
    LogFileKelvraUpload uploader(&session, &identity, logFolder, nullptr);
    uploader.takeFlightLogsFrom(&logManager);
    QSignalSpy uploaded(&uploader, &LogFileKelvraUpload::uploadSucceeded);

    QVERIFY(f.listenForAutopilot(14550));
    Px4Kit kit(work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 20000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.activeVehicle(), vehicle, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(identity.currentVehicle().uuid, QStringLiteral("kit-uuid-3"), 15000);
    QVERIFY(uploader.hasVehicleInfo());

    // Armed for a few seconds and disarmed: the autopilot writes one log and closes it.
    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid(), 60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    for (int attempt = 0; attempt < 5 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 5000);
    }
    QVERIFY2(vehicle->armed(), "the autopilot does not arm");
    QTest::qWait(3000);
    vehicle->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 10000);
    QStringList written;
    WAIT_UNTIL(!(written = filesUnder(kit.rootfs() + QStringLiteral("/log"), QStringLiteral("*.ulg"))).isEmpty(), 10000);
    QVERIFY2(!written.isEmpty(), "the autopilot wrote no log");
    // Closed once its size holds still.
    qint64 size = -1;
    for (int still = 0; still < 10 && QFileInfo(written.last()).size() != size; still++) {
        size = QFileInfo(written.last()).size();
        QTest::qWait(500);
    }
    const QByteArray expected = readWholeFile(written.last());
    QVERIFY2(expected.size() > 1000 && expected.startsWith(QByteArray("ULog", 4)), qPrintable(QString::number(expected.size())));

    // The station takes the log from the autopilot into its log folder.
    QString why;
    const QString downloaded = downloadLogOfSize(&f.manager, &f.protocol, expected.size(), logFolder, 60000, &why);
    QVERIFY2(!downloaded.isEmpty(), qPrintable(why));
    QVERIFY2(readWholeFile(downloaded) == expected, "the downloaded log differs from the autopilot's file");

    // Handed over as a closed flight log: it goes up at once.
    emit logManager.logFileClosed(downloaded);
    QCOMPARE(uploader.pendingLogs() + uploaded.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.size(), 1, 20000);
    QCOMPARE(uploaded.first().first().toString(), downloaded);

    QCOMPARE(cloud.requests.size(), 1);
    const LoopbackHttpServer::Request& request = cloud.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/flights"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer pilot-token-9"));
    QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    const QList<logupload::Part> parts = logupload::multipartParts(request);
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).disposition, QByteArray("form-data; name=\"uuid\""));
    QCOMPARE(parts.at(0).body, QByteArray("kit-uuid-3"));
    QCOMPARE(parts.at(1).disposition, QByteArray("form-data; name=\"fcid\""));
    QCOMPARE(parts.at(1).body, QByteArray("kit-fc-3"));
    QCOMPARE(parts.at(2).disposition,
             QByteArray("form-data; name=\"file\"; filename=\"") + QFileInfo(downloaded).fileName().toUtf8() + '"');
    QVERIFY2(parts.at(2).body == expected, "the uploaded file part differs from the autopilot's log");
    QCOMPARE(uploader.pendingLogs(), 0);

    kit.stop();
    f.linkManager.disconnectAll();
    QTest::qWait(300);
}

QTEST_GUILESS_MAIN(LogUploadPX4SitlTest)
#include "tst_LogUploadPX4Sitl.moc"

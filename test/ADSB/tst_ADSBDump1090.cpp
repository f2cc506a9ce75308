// A real SBS-1 server: dump1090 in its network mode, fed Mode S frames of the test's
// own encoder on its raw input, read by the station's ADS-B list on its SBS-1 output.
// A position needs both CPR formats; an identification or a velocity alone makes no
// aircraft. A stopped server is reported and found again when it is back.

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include "ADSBTCPLink.h"
#include "ADSBVehicleManager.h"
#include "ModeSEncoder.h"
#include "QmlObjectListModel.h"

namespace {
// Both ports are fixed, so the server's arguments, feed() and the readers in the tests agree on
// them. A server must have ended before the next one can listen there.
constexpr quint16 kRawInputPort = 30001;
constexpr quint16 kSbsPort = 30003;
} // namespace

// A test starts its own server and makes its own manager; cleanup() ends the server again, so no
// aircraft or half-decoded position is carried into the next test.
class ADSBDump1090Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void encoderParity();
    void positionFromBothFormats();
    void loneFramesMakeNoAircraft();
    void stoppedServerReportedThenFound();

private:
    bool startServer();
    void stopServer();
    bool feed(const QList<QByteArray>& frames);

    QString                   _program;
    // Null while no server is wanted: startServer() fills it, stopServer() empties it.
    std::unique_ptr<QProcess> _server;
};

void ADSBDump1090Test::initTestCase()
{
    _program = QStandardPaths::findExecutable(QStringLiteral("dump1090-mutability"));
    if (_program.isEmpty()) {
        // A skip in initTestCase() skips the whole test case, so the tests below can rely on
        // _program being set.
        QSKIP("dump1090-mutability is not installed (scripts/deps.sh installs it)");
    }
}

void ADSBDump1090Test::cleanup()
{
    // QtTest calls this after a failed test too. A failing QVERIFY leaves its test at once, and
    // without this the server would go on holding the two ports.
    stopServer();
}

bool ADSBDump1090Test::startServer()
{
    _server = std::make_unique<QProcess>();
    _server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _server->setStandardOutputFile(QProcess::nullDevice());
    _server->start(_program, { "--net-only", "--net-bind-address", "127.0.0.1", "--net-ri-port", QString::number(kRawInputPort),
                               "--net-sbs-port", QString::number(kSbsPort), "--net-ro-port", "0", "--net-bi-port", "0",
                               "--net-bo-port", "0", "--net-heartbeat", "0", "--quiet" });
    if (!_server->waitForStarted(5000)) {
        return false;
    }
    // A started process does not listen yet. Up to 50 tries, each with at most 100 ms to connect
    // and a 100 ms pause, give it about 10 s before the start counts as failed.
    for (int i = 0; i < 50; i++) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), kRawInputPort);
        if (probe.waitForConnected(100)) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void ADSBDump1090Test::stopServer()
{
    if (_server && _server->state() != QProcess::NotRunning) {
        _server->terminate();
        // Waiting for the end matters as much as asking for it: stoppedServerReportedThenFound()
        // starts a new server on the same ports right afterwards.
        if (!_server->waitForFinished(3000)) {
            _server->kill();
            _server->waitForFinished(3000);
        }
    }
    _server.reset();
}

bool ADSBDump1090Test::feed(const QList<QByteArray>& frames)
{
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), kRawInputPort);
    if (!raw.waitForConnected(2000)) {
        return false;
    }
    for (const QByteArray& f : frames) {
        // The line feed ends the frame for the raw input, and the pause below hands the frames
        // over one by one in the given order.
        raw.write(f + "\n");
        raw.waitForBytesWritten(1000);
        QTest::qWait(50);
    }
    raw.disconnectFromHost();
    return true;
}

void ADSBDump1090Test::encoderParity()
{
    // A well-known even position frame of the aircraft 40621D.
    QCOMPARE(ModeS::crc24(QByteArray::fromHex("8D40621D58C382D690C8AC")), 0x2863A7u);
    // The first 16 characters are the star and 15 hex digits, which cover address, type code,
    // altitude and the top latitude bits. For 38000 ft the encoder gets (38000 + 1000) / 25 = 1560
    // = 0x618, and with the Q bit put in 0xC38, the C38 after 58.
    QCOMPARE(ModeS::position(0x40621D, 52.2572, 3.91937, 38000, false).left(16), QByteArray("*8D40621D58C382D"));
    QCOMPARE(ModeS::frame(0x40621D, 0x58C382D690C8ACull), QByteArray("*8D40621D58C382D690C8AC2863A7;"));
}

void ADSBDump1090Test::positionFromBothFormats()
{
    QVERIFY(startServer());
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), kSbsPort);
    // The server's own SBS-1 text beside the station's reader.
    QTcpSocket sbs;
    sbs.connectToHost(QStringLiteral("127.0.0.1"), kSbsPort);
    QVERIFY(sbs.waitForConnected(2000));
    // The manager connects on its own thread; frames fed before it is connected would be missing
    // from its stream.
    QTest::qWait(300);

    QVERIFY(feed({ ModeS::position(0x40621D, 52.26578, 3.93891, 38000, false),
                   ModeS::position(0x40621D, 52.26578, 3.93891, 38000, true),
                   ModeS::identification(0x40621D, QStringLiteral("KLM1023")),
                   ModeS::velocity(0x40621D, 100, 100, 0) }));

    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), 1, 5000);
    ADSBVehicle* aircraft = manager.vehicle(0x40621D);
    QVERIFY(aircraft);
    // CPR rounds the position: an even latitude step is 6 / 131072, about 0.00005 degrees, so an
    // exact comparison would fail.
    QVERIFY(qAbs(aircraft->coordinate().latitude() - 52.26578) < 1e-4);
    QVERIFY(qAbs(aircraft->coordinate().longitude() - 3.93891) < 1e-4);
    QVERIFY(qAbs(aircraft->altitude() - 38000 * 0.3048) < 1e-6);
    // North-east at equal speeds: a track of 45 degrees.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(aircraft->heading() - 45.0) < 0.5, 5000);
    // The encoder pads the call sign to eight characters, so it can arrive as "KLM1023" and a
    // blank.
    QTRY_COMPARE_WITH_TIMEOUT(aircraft->callsign().trimmed(), QStringLiteral("KLM1023"), 5000);

    QTRY_VERIFY_WITH_TIMEOUT(sbs.bytesAvailable() > 0, 3000);
    QTest::qWait(300);
    const QString text = QString::fromLatin1(sbs.readAll());
    // The server's text has the altitude in feet, while the aircraft above has it in metres. The
    // last digit of both coordinates is left open because of the CPR rounding.
    QVERIFY2(text.contains(QRegularExpression("MSG,3,[^\\n]*,40621D,[^\\n]*,38000,,,52\\.2657\\d,3\\.9389\\d")), qPrintable(text));
}

void ADSBDump1090Test::loneFramesMakeNoAircraft()
{
    QVERIFY(startServer());
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), kSbsPort);
    QTest::qWait(500);

    // The three frames carry three different addresses, so none can complete another's report.
    QVERIFY(feed({ ModeS::identification(0xABC001, QStringLiteral("EZY82TQ")) }));
    QVERIFY(feed({ ModeS::velocity(0xABC002, -200, 50, 640) }));
    // One position format alone gives no position either.
    QVERIFY(feed({ ModeS::position(0xABC003, 48.1, 11.5, 5000, false) }));
    // Nothing signals that no aircraft came, so the test has to wait a fixed time before it
    // counts.
    QTest::qWait(2000);
    QCOMPARE(manager.adsbVehicles()->count(), 0);

    // The same aircraft once positioned are listed.
    QVERIFY(feed({ ModeS::position(0xABC003, 48.1, 11.5, 5000, true) }));
    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), 1, 5000);
    // The odd frame completes the even one sent over two seconds earlier; the other two addresses
    // still have no position and stay out of the list.
    QVERIFY(manager.vehicle(0xABC003));
}

void ADSBDump1090Test::stoppedServerReportedThenFound()
{
    QVERIFY(startServer());
    ADSBVehicleManager manager(nullptr, nullptr);
    QSignalSpy errors(&manager, &ADSBVehicleManager::serverError);
    manager.connectToServer(QStringLiteral("127.0.0.1"), kSbsPort);
    QTest::qWait(500);
    QCOMPARE(errors.count(), 0);

    stopServer();
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("ADSB Server Error: ")));

    QVERIFY(startServer());
    // The reader finds the server again on its own; then the feed goes on.
    QTest::qWait(ADSBTCPLink::reconnectIntervalMs + ADSBTCPLink::connectTimeoutMs + 500);
    QVERIFY(feed({ ModeS::position(0x4CA7F1, 53.35, -6.26, 12000, false), ModeS::position(0x4CA7F1, 53.35, -6.26, 12000, true) }));
    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), 1, 8000);
    QVERIFY(qAbs(manager.vehicle(0x4CA7F1)->coordinate().longitude() + 6.26) < 1e-4);
    // Still the one error of the stop: neither the tries in between nor the new connection added
    // another.
    QCOMPARE(errors.count(), 1);
}

QTEST_GUILESS_MAIN(ADSBDump1090Test)
#include "tst_ADSBDump1090.moc"

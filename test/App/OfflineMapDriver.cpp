// Runs the in-process program (AppInProcessTest, OfflineMapTest.cpp) as the unprivileged
// test user in this test's network namespace, which has only loopback: no route leads
// anywhere, so the real map services and the internet test reach nothing. A loopback tile
// service here stands for the map services while the test gives the program its network.
// The program runs on an X server of its own (map views need OpenGL). This side reads the
// program's log: Qt Location's per-tile "Failed to fetch tile" never appears, and the loss
// of the network is told once, its return once.

#include "InProcessDriver.h"
#include "LoopbackHttpServer.h"
#include "MapServiceAnswers.h"

#include <QProcess>

namespace {

// The service's tiles: one colour, with their path written on them.
const QColor kTileColour(0xb8, 0xd8, 0xf0);
// Flat ground for the offline set's elevation set.
constexpr double kTerrainHeight = 372.0;

} // namespace

class OfflineMapDriver : public QObject
{
    Q_OBJECT

private slots:
    void mapWithoutNetwork();
};

void OfflineMapDriver::mapWithoutNetwork()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    // No route: only loopback answers here (the test runs in a namespace of its own).
    QFile routes(QStringLiteral("/proc/net/route"));
    QVERIFY(routes.open(QIODevice::ReadOnly));
    if (routes.readAll().count('\n') > 1) {
        QSKIP("This test needs a network namespace without routes (scripts/own-netns.sh, as root)");
    }

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program's pictures, written as the test user.
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    LoopbackHttpServer services([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? MapServiceAnswers::flatCarpet(request.path, kTerrainHeight)
                                                                   : MapServiceAnswers::labelledTile(request.path, kTileColour);
        return response;
    });

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_OFFLINE_MAP_DIR"), out);
    env.insert(QStringLiteral("SKYLOOM_OFFLINE_MAP_SET_COLOUR"), kTileColour.name());
    env.insert(QStringLiteral("SKYLOOM_MAP_SERVICES_URL"), QStringLiteral("http://127.0.0.1:%1").arg(services.port()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&program, &QProcess::readyRead, this, [&]() {
        const QByteArray chunk = program.readAll();
        log += chunk;
        fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        fflush(stdout);
    });
    // Map views need OpenGL: an X server of the test's own (Mesa).
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1280x800"));
    QVERIFY(program.waitForStarted(10000));
    // The service answers on this thread: the wait runs the event loop.
    const bool finished = InProcessDriver::waitForEnd(program, 360000);
    log += program.readAll();

    // The pictures go to the build tree whatever the outcome.
    InProcessDriver::keepPictures(out, QStringLiteral("offlineMap_*.png"));
    QVERIFY2(finished, "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The set was made from the service.
    QVERIFY(!services.requests.isEmpty());

    // The log: one outage, told once, and no warning for any tile.
    const QStringList lines = QString::fromUtf8(log).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("Failed to fetch tile")).count(), 0);
    QCOMPARE(lines.filter(QStringLiteral("No network: the maps show tiles")).count(), 1);
    QCOMPARE(lines.filter(QStringLiteral("The network is back")).count(), 1);
    qInfo() << "log lines of the run:" << lines.count();
}

QTEST_MAIN(OfflineMapDriver)
#include "OfflineMapDriver.moc"

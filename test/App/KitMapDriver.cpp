// Starts the PX4 autopilot kit, loopback stand-ins for the map tile and terrain
// services, and then the in-process program (AppInProcessTest, KitMapTest.cpp) as the
// unprivileged test user on an X server of its own, all in one network namespace. The
// program starts fresh (a home of its own: no settings, an empty tile cache), shows the
// kit's vehicle on its map, downloads and exports an offline set and reads MGRS and the
// terrain height; this side then checks what the services were asked and reads the
// exported files back with the sqlite3 tool.

#include "InProcessDriver.h"
#include "LoopbackHttpServer.h"
#include "MapServiceAnswers.h"
#include "Px4Kit.h"

#include <QProcess>

namespace {

// What the loopback services serve: tiles of one colour (with their path written on
// them) and flat ground at this height.
const QColor kTileColour(0xcf, 0xe3, 0xf5);
constexpr double kTerrainHeight = 57.0;
// Where PX4's simulation (SIH) puts the vehicle.
constexpr double kHomeLat = 45.467116;
constexpr double kHomeLon = -73.757837;

// One value of the sqlite3 tool's answer; empty on failure.
QString sqlite(const QString& file, const QString& sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), { QStringLiteral("-readonly"), file, sql });
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

class KitMapDriver : public QObject
{
    Q_OBJECT

private slots:
    void maps();
};

void KitMapDriver::maps()
{
    // Checked before the namespace's run, so that a missing tool shows as a skip here.
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        QSKIP("xvfb-run and sqlite3 are needed (scripts/deps.sh installs them)");
    }
    PX4KIT_IN_OWN_NAMESPACE(420000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program's pictures and exported files, written as the test user.
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    LoopbackHttpServer services([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? MapServiceAnswers::flatCarpet(request.path, kTerrainHeight)
                                                                   : MapServiceAnswers::labelledTile(request.path, kTileColour);
        return response;
    });

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_MAP_DIR"), out);
    env.insert(QStringLiteral("SKYLOOM_KIT_TILE_COLOUR"), kTileColour.name());
    env.insert(QStringLiteral("SKYLOOM_KIT_TERRAIN_HEIGHT"), QString::number(kTerrainHeight));
    env.insert(QStringLiteral("SKYLOOM_MAP_SERVICES_URL"), QStringLiteral("http://127.0.0.1:%1").arg(services.port()));
    // Map views need OpenGL: an X server of the test's own (Mesa).
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1600x900"));
    QVERIFY(program.waitForStarted(10000));
    // The pictures go to the build tree whatever the outcome.
    const QString failed = InProcessDriver::endOfRun(program, 380000, out, QStringLiteral("kitMap_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The map's tiles and the terrain heights came from the loopback services, the
    // heights for the ground under the vehicle.
    int tileRequests = 0;
    bool homeCarpet = false;
    for (const LoopbackHttpServer::Request& request : qAsConst(services.requests)) {
        if (!request.path.startsWith("/api/v1/carpet")) {
            ++tileRequests;
            continue;
        }
        const QStringList p = MapServiceAnswers::carpetCorners(request.path);
        homeCarpet |= p.value(0).toDouble() <= kHomeLat && kHomeLat <= p.value(2).toDouble()
                      && p.value(1).toDouble() <= kHomeLon && kHomeLon <= p.value(3).toDouble();
    }
    QVERIFY(tileRequests > 0);
    QVERIFY(homeCarpet);

    // The exported files read back: every tile of the set.
    QFile countFile(QDir(out).filePath(QStringLiteral("kit-field.tiles")));
    QVERIFY(countFile.open(QIODevice::ReadOnly));
    const int tiles = countFile.readAll().toInt();
    QVERIFY(tiles > 0);
    const QString mbtiles = QDir(out).filePath(QStringLiteral("kit-field.mbtiles"));
    QCOMPARE(sqlite(mbtiles, QStringLiteral("SELECT COUNT(*) FROM tiles")).toInt(), tiles);
    // MBTiles names the set by its file.
    QCOMPARE(sqlite(mbtiles, QStringLiteral("SELECT value FROM metadata WHERE name = 'name'")), QStringLiteral("kit-field"));
    QVERIFY(sqlite(mbtiles, QStringLiteral("SELECT COUNT(*) FROM tiles WHERE length(tile_data) > 0")).toInt() == tiles);
    // The program's own file holds the set with the elevation set downloaded beside it
    // (terrain heights from the loopback terrain service).
    const QString own = QDir(out).filePath(QStringLiteral("kit-field.orvtiledb"));
    QCOMPARE(sqlite(own, QStringLiteral("SELECT name FROM TileSets WHERE defaultSet = 0 ORDER BY name")),
             QStringLiteral("Kit field\nKit field Elevation"));
    const QString linked = QStringLiteral("SELECT COUNT(*) FROM SetTiles JOIN TileSets USING (setID) WHERE name = '%1'");
    QCOMPARE(sqlite(own, linked.arg(QStringLiteral("Kit field"))).toInt(), tiles);
    const int heights = sqlite(own, linked.arg(QStringLiteral("Kit field Elevation"))).toInt();
    QVERIFY(heights > 0);
    QCOMPARE(sqlite(own, QStringLiteral("SELECT COUNT(*) FROM Tiles")).toInt(), tiles + heights);
    kit.stop();
}

QTEST_MAIN(KitMapDriver)
#include "KitMapDriver.moc"

// Starts the PX4 autopilot kit, loopback stand-ins for the map tile and terrain
// services, and then the in-process program (AppInProcessTest, KitMapTest.cpp) as the
// unprivileged test user on an X server of its own, all in one network namespace. The
// program starts fresh (a home of its own: no settings, an empty tile cache), shows the
// kit's vehicle on its map, downloads and exports an offline set and reads MGRS and the
// terrain height; this side then checks what the services were asked and reads the
// exported files back with the sqlite3 tool.

#include "LoopbackHttpServer.h"
#include "Px4Kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtGui/QImage>
#include <QtTest>

namespace {

// What the loopback services serve: tiles of one colour (with their path written on
// them) and flat ground at this height.
const QColor kTileColour(0xcf, 0xe3, 0xf5);
constexpr double kTerrainHeight = 57.0;
// Where PX4's simulation (SIH) puts the vehicle.
constexpr double kHomeLat = 45.467116;
constexpr double kHomeLon = -73.757837;

QByteArray labelledTile(const QByteArray& path)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(kTileColour);
    QPainter painter(&image);
    painter.setPen(Qt::darkBlue);
    painter.drawText(QRect(8, 8, 240, 240), Qt::AlignCenter | Qt::TextWrapAnywhere, QString::fromUtf8(path));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The terrain service's answer for a carpet whose south-west corner the request names.
QByteArray flatCarpet(const QByteArray& path)
{
    const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(path)).query()).queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
    const double south = p.value(0).toDouble();
    const double west = p.value(1).toDouble();
    const double north = p.value(2).toDouble();
    const double east = p.value(3).toDouble();
    QJsonArray rows;
    for (int r = 0; r < 11; ++r) {
        QJsonArray row;
        for (int c = 0; c < 11; ++c) {
            row.append(kTerrainHeight);
        }
        rows.append(row);
    }
    const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { south, west } }, { "ne", QJsonArray { north, east } } } },
                             { "stats", QJsonObject { { "min", kTerrainHeight }, { "max", kTerrainHeight }, { "avg", kTerrainHeight } } },
                             { "carpet", rows } };
    return QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson(QJsonDocument::Compact);
}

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
    QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther | QFile::ExeOther));
    // The program's pictures and exported files, written as the test user.
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("chown"), { QStringLiteral("skyloom-test:skyloom-test"), out }) == 0);

    LoopbackHttpServer services([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? flatCarpet(request.path) : labelledTile(request.path);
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
    // Map views need OpenGL: an X server of the test's own (Mesa), which only this
    // namespace's processes reach; the program runs as the test user, who cannot read
    // root's authority file, so the server takes local clients without one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("xvfb-run"),
                  { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-ac -nolisten tcp -screen 0 1600x900x24"),
                    QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("XAUTHORITY"), QStringLiteral("bash"),
                    qEnvironmentVariable("SKYLOOM_RUN_AS_TEST_USER"), qEnvironmentVariable("SKYLOOM_IN_PROCESS_TEST") });
    QVERIFY(program.waitForStarted(10000));
    // The services answer on this thread: wait with the event loop running.
    const bool finished = QTest::qWaitFor([&]() { return program.state() == QProcess::NotRunning; }, 380000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }

    // The pictures go to the build tree whatever the outcome.
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    for (const QString& picture : QDir(out).entryList({ QStringLiteral("kitMap_*.png") })) {
        QFile::remove(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
        QFile::copy(QDir(out).filePath(picture), QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
    }
    QVERIFY2(finished, "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The map's tiles and the terrain heights came from the loopback services, the
    // heights for the ground under the vehicle.
    int tileRequests = 0;
    bool homeCarpet = false;
    for (const LoopbackHttpServer::Request& request : qAsConst(services.requests)) {
        if (!request.path.startsWith("/api/v1/carpet")) {
            ++tileRequests;
            continue;
        }
        const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(request.path)).query()).queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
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

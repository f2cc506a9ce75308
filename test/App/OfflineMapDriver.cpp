// Runs the in-process program (AppInProcessTest, OfflineMapTest.cpp) as the unprivileged
// test user in this test's network namespace, which has only loopback: no route leads
// anywhere, so the real map services and the internet test reach nothing. A loopback tile
// service here stands for the map services while the test gives the program its network.
// The program runs on an X server of its own (map views need OpenGL). This side reads the
// program's log: Qt Location's per-tile "Failed to fetch tile" never appears, and the loss
// of the network is told once, its return once.

#include "LoopbackHttpServer.h"

#include <QBuffer>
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

// The service's tiles: one colour, with their path written on them.
const QColor kTileColour(0xb8, 0xd8, 0xf0);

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

// Flat ground for the offline set's elevation set.
QByteArray flatCarpet(const QByteArray& path)
{
    const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(path)).query()).queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
    QJsonArray rows;
    for (int r = 0; r < 11; ++r) {
        QJsonArray row;
        for (int c = 0; c < 11; ++c) {
            row.append(372.0);
        }
        rows.append(row);
    }
    const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { p.value(0).toDouble(), p.value(1).toDouble() } },
                                                       { "ne", QJsonArray { p.value(2).toDouble(), p.value(3).toDouble() } } } },
                             { "stats", QJsonObject { { "min", 372.0 }, { "max", 372.0 }, { "avg", 372.0 } } },
                             { "carpet", rows } };
    return QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson(QJsonDocument::Compact);
}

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
    QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther | QFile::ExeOther));
    // The program's pictures, written as the test user.
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("chown"), { QStringLiteral("skyloom-test:skyloom-test"), out }) == 0);

    LoopbackHttpServer services([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? flatCarpet(request.path) : labelledTile(request.path);
        return response;
    });

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_OFFLINE_MAP_DIR"), out);
    env.insert(QStringLiteral("SKYLOOM_OFFLINE_MAP_SET_COLOUR"), kTileColour.name());
    env.insert(QStringLiteral("SKYLOOM_MAP_SERVICES_URL"), QStringLiteral("http://127.0.0.1:%1").arg(services.port()));
    // The program runs as the test user, who cannot read root's authority file: the X
    // server, which only this namespace's processes reach, takes local clients without one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&program, &QProcess::readyRead, this, [&]() {
        const QByteArray chunk = program.readAll();
        log += chunk;
        fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        fflush(stdout);
    });
    program.start(QStringLiteral("xvfb-run"),
                  { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-ac -nolisten tcp -screen 0 1280x800x24"),
                    QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("XAUTHORITY"), QStringLiteral("bash"),
                    qEnvironmentVariable("SKYLOOM_RUN_AS_TEST_USER"), qEnvironmentVariable("SKYLOOM_IN_PROCESS_TEST") });
    QVERIFY(program.waitForStarted(10000));
    // The service answers on this thread: wait with the event loop running.
    const bool finished = QTest::qWaitFor([&]() { return program.state() == QProcess::NotRunning; }, 360000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    log += program.readAll();

    // The pictures go to the build tree whatever the outcome.
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    for (const QString& picture : QDir(out).entryList({ QStringLiteral("offlineMap_*.png") })) {
        QFile::remove(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
        QFile::copy(QDir(out).filePath(picture), QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
    }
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

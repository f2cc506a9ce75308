// Starts the PX4 autopilot kit, loopback stand-ins for the map tile and terrain services,
// and then the in-process program (AppInProcessTest, KitGuidedMapTest.cpp) as the
// unprivileged test user on an X server of its own, all in one network namespace: the
// program takes off, flies to a point tapped on its fly view's map and orbits another,
// moves home to a third, returns there and lands.

#include "InProcessDriver.h"
#include "LoopbackHttpServer.h"
#include "MapServiceAnswers.h"
#include "Px4Kit.h"

#include <QProcess>

namespace {
// The ground height of PX4's simulation (SIH) at its home: the loopback terrain lies
// there, so that a home set on the terrain is on the vehicle's ground.
constexpr double kGroundHeight = 32.34;
} // namespace

class KitGuidedMapDriver : public QObject
{
    Q_OBJECT

private slots:
    void guidedActionsOnTheMap();
};

void KitGuidedMapDriver::guidedActionsOnTheMap()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(330000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    // Flat ground at the simulation's home height: the terrain checks pass.
    LoopbackHttpServer services([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? MapServiceAnswers::flatCarpet(request.path, kGroundHeight)
                                                                   : MapServiceAnswers::labelledTile(request.path, QColor(0xdd, 0xe8, 0xd0));
        return response;
    });

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_GUIDED_MAP_DIR"), out);
    env.insert(QStringLiteral("SKYLOOM_KIT_TERRAIN_HEIGHT"), QString::number(kGroundHeight));
    env.insert(QStringLiteral("SKYLOOM_MAP_SERVICES_URL"), QStringLiteral("http://127.0.0.1:%1").arg(services.port()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1600x900"));
    QVERIFY(program.waitForStarted(10000));
    // The pictures go to the build tree whatever the outcome.
    const QString failed = InProcessDriver::endOfRun(program, 290000, out, QStringLiteral("kitGuidedMap_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    kit.stop();
}

QTEST_MAIN(KitGuidedMapDriver)
#include "KitGuidedMapDriver.moc"

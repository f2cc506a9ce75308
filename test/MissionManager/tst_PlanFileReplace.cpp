// Saving a plan over a file that is there already: written at once only over the plan's
// own file (the one it was opened from or last saved to, nothing having taken its place
// since); over any other file only once the operator agreed, the file's bytes untouched
// until then. Each way a plan comes to be saved under an existing name: Save As onto
// another plan, Save after a clear, a template, an import of a file of another kind, and
// a download from the fake vehicle (UDP loopback). Plan files in a private folder.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "BlankPlanCreator.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

namespace {

constexpr int kTransferTimeout = 30000;

} // namespace

class PlanFileReplaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveOverAnExistingFile_data();
    void saveOverAnExistingFile();
    void nothingToAskForANewFile();

private:
    void _station();
    void _startPlan();
    // The plan of the file that must not be lost: three waypoints, an inclusion circle,
    // two rally points; written by a plan of its own.
    QByteArray _writeRichPlan(const QString& path);
    void _addWaypoint(double north);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<PlanStation> _st;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<QTemporaryDir> _dir;
};

void PlanFileReplaceTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void PlanFileReplaceTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void PlanFileReplaceTest::init()
{
    _bed.resetForEditing();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _station();
}

void PlanFileReplaceTest::cleanup()
{
    _plan.reset();
    _st.reset();
    _dir.reset();
}

void PlanFileReplaceTest::_station()
{
    _st = std::make_unique<PlanStation>();
    // The manager's offline-editing vehicle, as the toolbox set-up makes it.
    _st->fixture.manager.setToolbox(nullptr);
    QVERIFY(_st->fixture.manager.offlineEditingVehicle());
}

void PlanFileReplaceTest::_startPlan()
{
    _plan = std::make_unique<PlanMasterController>();
    _plan->setFlyView(false);
    _plan->start();
}

void PlanFileReplaceTest::_addWaypoint(double north)
{
    MissionController* mission = _plan->missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.3980, 8.5460).atDistanceAndAzimuth(north, 0),
                                             mission->visualItems()->count()));
}

QByteArray PlanFileReplaceTest::_writeRichPlan(const QString& path)
{
    PlanMasterController rich;
    rich.setFlyView(false);
    rich.start();
    MissionController* mission = rich.missionController();
    for (int i = 0; i < 3; i++) {
        mission->insertSimpleMissionItem(QGeoCoordinate(47.3985 + 0.0007 * i, 8.5462), mission->visualItems()->count());
    }
    rich.geoFenceController()->addCircle(QGeoCoordinate(47.401, 8.543), QGeoCoordinate(47.395, 8.551));
    rich.rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
    rich.rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    if (rich.saveToFile(path) != path) {
        return QByteArray();
    }
    return readFile(path);
}

// How the plan in hand came to be saved under the name of an existing file (the file
// "site.plan", a plan of its own), and whether that save asks first.
void PlanFileReplaceTest::saveOverAnExistingFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("asks");

    // The plan's own file: saved again at once.
    QTest::newRow("opened from it, edited, Save") << "opened" << false;
    QTest::newRow("saved to it, edited, Save") << "saved" << false;
    QTest::newRow("opened from it, Save As under its name without extension") << "opened, no extension" << false;
    QTest::newRow("opened from it, Save As through another spelling of its path") << "opened, other spelling" << false;
    // Another plan's file.
    QTest::newRow("Save As onto another plan's file") << "another plan" << true;
    QTest::newRow("Save As onto another plan's file, without extension") << "another plan, no extension" << true;
    QTest::newRow("cleared, refilled, Save As under the old name") << "cleared" << true;
    QTest::newRow("a template in its place, Save As under the old name") << "template" << true;
    QTest::newRow("a GPX file of the same name imported, Save") << "gpx" << true;
    QTest::newRow("a waypoint list of the same name opened, Save") << "waypoints" << true;
    QTest::newRow("the vehicle's plan downloaded, Save As under the old name") << "download" << true;
}

void PlanFileReplaceTest::saveOverAnExistingFile()
{
    QFETCH(QString, way);
    QFETCH(bool, asks);

    const QString site = _dir->filePath(QStringLiteral("site.plan"));
    QString target = site;
    if (way == QLatin1String("download")) {
        // The vehicle holds a mission of two waypoints of its own.
        _st->peer.setItems(MAV_MISSION_TYPE_MISSION,
                           { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3900, 8.5400, 30),
                             peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3910, 8.5410, 30) });
    }
    _startPlan();

    if (way == QLatin1String("saved")) {
        _addWaypoint(100);
        QCOMPARE(_plan->saveToFile(site), site);
    } else {
        QVERIFY(!_writeRichPlan(site).isEmpty());
    }
    const QByteArray before = readFile(site);

    if (way.startsWith(QLatin1String("opened"))) {
        QVERIFY(_plan->loadFromFile(site));
        _addWaypoint(300);
        if (way.endsWith(QLatin1String("no extension"))) {
            target = _dir->filePath(QStringLiteral("site"));
        } else if (way.endsWith(QLatin1String("other spelling"))) {
            QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("sub")));
            target = _dir->filePath(QStringLiteral("sub/../site.plan"));
        }
    } else if (way == QLatin1String("saved")) {
        _addWaypoint(300);
        target = _plan->currentPlanFile();
    } else if (way.startsWith(QLatin1String("another plan"))) {
        _addWaypoint(300);
        QCOMPARE(_plan->saveToFile(_dir->filePath(QStringLiteral("mine.plan"))), _dir->filePath(QStringLiteral("mine.plan")));
        _addWaypoint(400);
        if (way.endsWith(QLatin1String("no extension"))) {
            target = _dir->filePath(QStringLiteral("site"));
        }
    } else if (way == QLatin1String("cleared")) {
        QVERIFY(_plan->loadFromFile(site));
        _plan->removeAll();
        _addWaypoint(300);
    } else if (way == QLatin1String("template")) {
        QVERIFY(_plan->loadFromFile(site));
        BlankPlanCreator blank(_plan.get(), nullptr);
        blank.createPlan(QGeoCoordinate(47.3980, 8.5460));
        _addWaypoint(300);
    } else if (way == QLatin1String("gpx")) {
        const QString gpx = _dir->filePath(QStringLiteral("site.gpx"));
        QVERIFY(writeFile(gpx, "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                               "<wpt lat=\"47.398\" lon=\"8.546\"><ele>30</ele></wpt>\n"
                               "<wpt lat=\"47.399\" lon=\"8.547\"><ele>31</ele></wpt>\n</gpx>\n"));
        QVERIFY(_plan->importFromFile(QUrl::fromLocalFile(gpx)));
        target = _plan->currentPlanFile();
    } else if (way == QLatin1String("waypoints")) {
        const QString list = _dir->filePath(QStringLiteral("site.waypoints"));
        QVERIFY(writeFile(list, "ORV WPL 110\n"
                                "0\t1\t0\t16\t0\t0\t0\t0\t47.397742\t8.545594\t488.0\t1\n"
                                "1\t0\t3\t16\t0\t0\t0\t0\t47.398\t8.546\t30.0\t1\n"));
        QVERIFY(_plan->loadFromFile(list));
        target = _plan->currentPlanFile();
    } else if (way == QLatin1String("download")) {
        QVERIFY(_plan->loadFromFile(site));
        QVERIFY(_st->start());
        QTRY_COMPARE_WITH_TIMEOUT(_plan->managerVehicle(), _st->vehicle, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!_plan->syncInProgress(), kTransferTimeout);
        // The opened plan was kept when the vehicle came.
        QCOMPARE(_plan->missionController()->visualItems()->count(), 4);
        _plan->loadFromVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 3, kTransferTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!_plan->syncInProgress(), kTransferTimeout);
        // The vehicle's plan is no file's: Save asks for a name, and Save As proposes none.
        QCOMPARE(_plan->currentPlanFile(), QString());
    }
    // The save goes to the file of the plan that must not be lost.
    const QString written = target.endsWith(QLatin1String(".plan")) ? target : target + QStringLiteral(".plan");
    QCOMPARE(QFileInfo(written).canonicalFilePath(), QFileInfo(site).canonicalFilePath());
    _bed.settings->env.messages.clear();

    const QString question = _plan->replaceQuestion(target);
    if (!asks) {
        QCOMPARE(question, QString());
        QCOMPARE(_plan->saveToFileAsked(target, false), written);
        QVERIFY(readFile(site) != before);
        return;
    }

    // Named in the question: the file and its folder.
    QVERIFY2(question.contains(QStringLiteral("site.plan")) && question.contains(QDir::toNativeSeparators(_dir->path())),
             qPrintable(question));
    const QString planFileBefore = _plan->currentPlanFile();
    // Not agreed: nothing written, the plan's file name as it was.
    QCOMPARE(_plan->saveToFileAsked(target, false), QString());
    QCOMPARE(readFile(site), before);
    QCOMPARE(_plan->currentPlanFile(), planFileBefore);
    QCOMPARE(_bed.settings->env.messages, QStringList());
    // Agreed: the plan in hand replaces the file, which is then its own.
    QCOMPARE(_plan->saveToFileAsked(target, true), site);
    const QByteArray after = readFile(site);
    QVERIFY(after != before);
    QCOMPARE(_plan->currentPlanFile(), site);
    QCOMPARE(_plan->replaceQuestion(target), QString());
    _addWaypoint(500);
    QCOMPARE(_plan->saveToFileAsked(target, false), site);
    QVERIFY(readFile(site) != after);
}

// A name no file has yet, or a file that went since it was opened: written at once.
void PlanFileReplaceTest::nothingToAskForANewFile()
{
    _startPlan();
    const QString site = _dir->filePath(QStringLiteral("site.plan"));
    QVERIFY(!_writeRichPlan(site).isEmpty());
    QVERIFY(_plan->loadFromFile(site));
    _plan->removeAll();
    _addWaypoint(300);
    const QString fresh = _dir->filePath(QStringLiteral("fresh.plan"));
    QCOMPARE(_plan->replaceQuestion(fresh), QString());
    QCOMPARE(_plan->saveToFileAsked(fresh, false), fresh);
    QVERIFY(QFile::remove(site));
    QCOMPARE(_plan->replaceQuestion(site), QString());
    QCOMPARE(_plan->saveToFileAsked(site, false), site);
    QVERIFY(QFile::exists(site));
    // An empty name is no file.
    QCOMPARE(_plan->replaceQuestion(QString()), QString());
    QCOMPARE(_plan->saveToFileAsked(QString(), false), QString());
}

QTEST_MAIN(PlanFileReplaceTest)
#include "tst_PlanFileReplace.moc"

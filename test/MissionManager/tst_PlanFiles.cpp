// Plan files: the envelope and its digest, the names a plan is saved under, the checks a
// file must pass before it replaces the plan, the older mission files read by their
// extension, and the KML export; plans of offline vehicles, files in a private folder.

#include "PlanItemTestSupport.h"

#include "AppSettings.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "MissionSettingsItem.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtXml/QDomDocument>

#include <memory>

#include <csignal>
#include <sys/resource.h>

// Checks how a PlanMasterController writes, reads and refuses files, using real files and
// comparing bytes, JSON, signals and the messages shown to the operator. One bed, command tree and
// quadrotor serve the whole run, while init() gives every data row a reset bed and an empty
// folder. A test builds plans with _newPlan(), usually gives them content with _fill(), saves
// under _path() and looks at the result. Messages gather in _bed.settings->env.messages, so a test
// that expects an exact count clears the list after any earlier step that may have added to it.
class PlanFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void envelopeAndDigest();
    void savedTwiceIsIdentical();
    void savedFileMatchesReference_data();
    void savedFileMatchesReference();
    void saveNames_data();
    void saveNames();
    void nameFromInterfaceStaysInMissionFolder_data();
    void nameFromInterfaceStaysInMissionFolder();
    void saveOpenFailure();
    void saveKeepsOldFileUntilComplete();
    void saveToCurrent();
    void roundTrip();
    void refusedFileLeavesPlanUntouched_data();
    void refusedFileLeavesPlanUntouched();
    void failingSectionLeavesOldPlanWhole_data();
    void failingSectionLeavesOldPlanWhole();
    void loadBySuffix_data();
    void loadBySuffix();
    void unreadableFile();
    void sizeLimits_data();
    void sizeLimits();
    void openOnWorkerKeepsGuiTurning_data();
    void openOnWorkerKeepsGuiTurning();
    void secondOpenWhileLoadingRefused();
    void failedImportKeepsFileAndDirtyState_data();
    void failedImportKeepsFileAndDirtyState();
    void importFromUrl();
    void kmlExport();
    void dialogFilters();

private:
    std::unique_ptr<PlanMasterController> _newPlan();
    void _fill(PlanMasterController& plan);
    void _fillReference(PlanMasterController& plan);
    // The mission folder of the application settings, not the private folder of the test: what a
    // test writes here outlives _dir and has to be removed by that test.
    QString _missionFolder() const { return _bed.settings->manager->appSettings()->missionSavePath(); }
    // Only joins the name to the private folder's path; neither the file nor a folder within the
    // name is created, so "missing/plan" is a path whose folder does not exist.
    QString _path(const QString& name) const { return _dir->filePath(name); }

    PlanItemTestBed _bed;
    // Built from the bed's plugins, so it is made after the bed starts and destroyed before the
    // bed stops.
    std::unique_ptr<MissionCommandTree> _tree;
    // Borrowed from the bed and never deleted here; every plan of _newPlan() is made for this one
    // vehicle.
    Vehicle* _quad = nullptr;
    // Replaced before each row and dropped after it, which deletes the folder with whatever the
    // row left in it.
    std::unique_ptr<QTemporaryDir> _dir;
};

// Runs once, in a fixed order: the command tree takes the plugins that the started bed holds, and
// the vehicle comes from the same bed.
void PlanFilesTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

// Undoes initTestCase() in reverse: the tree was given the bed's plugins and must go while they
// still exist.
void PlanFilesTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

// Runs before every data row, not only before every test function, so rows can reuse a name such
// as "current" without meeting each other's files. If the folder can't be made the check fails
// here and the row's body is not run.
void PlanFilesTest::init()
{
    // Tests such as roundTrip() compare the message list with an exact content without clearing it
    // first, so they count on a fresh start from here.
    _bed.reset();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void PlanFilesTest::cleanup()
{
    _dir.reset();
}

// Hands over a started editor plan for the shared quadrotor. The caller owns it, and several may
// live side by side on the same vehicle, as source, plan and reference do in the tests below. Fly
// view is turned off before start(), so a caller can insert items or load a file straight away.
std::unique_ptr<PlanMasterController> PlanFilesTest::_newPlan()
{
    auto plan = std::make_unique<PlanMasterController>(_quad);
    plan->setFlyView(false);
    plan->start();
    return plan;
}

// Two waypoints, an inclusion circle and a rally point.
void PlanFilesTest::_fill(PlanMasterController& plan)
{
    MissionController* mission = plan.missionController();
    // The indexes 1 and 2 presume a plan just made by _newPlan(), whose list holds only the
    // settings item at 0. After this the visual items count 3, which is why later additions in the
    // tests go in at index 3.
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3980, 8.5460), 1);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3990, 8.5470), 2);
    plan.geoFenceController()->addCircle(QGeoCoordinate(47.401, 8.543), QGeoCoordinate(47.395, 8.551));
    plan.rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
    // A failing check here leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    QVERIFY(plan.containsItems());
}

// A mission of every part a file holds: takeoff, waypoints with a camera and a speed
// section, another altitude mode, a region of interest and its end, a hold, the end
// action; an inclusion polygon, an exclusion circle and two rally points.
void PlanFilesTest::_fillReference(PlanMasterController& plan)
{
    // Inserting at count() appends, so the list ends up as 0 settings, 1 takeoff, 2 to 5 the four
    // waypoints, 6 the region of interest, 7 a waypoint, 8 the end of the region and 9 the hold.
    // The reference files and the indexes used in savedFileMatchesReference() depend on this
    // order.
    MissionController* mission = plan.missionController();
    mission->insertTakeoffItem(QGeoCoordinate(47.39780, 8.54560), false);
    // Latitude climbs by 0.0007 a step while longitude alternates between two values: i = 1 gives
    // 47.3992, 8.5466 and i = 3 gives 47.4006, 8.5466.
    for (int i = 0; i < 4; i++) {
        mission->insertSimpleMissionItem(QGeoCoordinate(47.3985 + 0.0007 * i, 8.5462 + 0.0004 * (i % 2)),
                                         mission->visualItems()->count());
    }
    mission->insertROIMissionItem(QGeoCoordinate(47.4001, 8.5490), mission->visualItems()->count());
    mission->insertSimpleMissionItem(QGeoCoordinate(47.4012, 8.5471), mission->visualItems()->count());
    mission->insertCancelROIMissionItem(mission->visualItems()->count());
    VisualMissionItem* hold = mission->insertSimpleMissionItem(QGeoCoordinate(47.4020, 8.5466), mission->visualItems()->count());
    QVERIFY(hold);
    QmlObjectListModel* items = mission->visualItems();
    // Indexes 3, 4 and 5 are the second, third and fourth waypoint, since settings and takeoff
    // take 0 and 1 and the first waypoint is at 2. The first one is left plain here so that the
    // edited row can turn a section on in it.
    auto* second = items->value<SimpleMissionItem*>(3);
    auto* third = items->value<SimpleMissionItem*>(4);
    auto* fourth = items->value<SimpleMissionItem*>(5);
    auto* last = qobject_cast<SimpleMissionItem*>(hold);
    // Each cast gives null when the item is of another type, so this one check covers both a wrong
    // order in the list and a wrong kind of item before anything is set through the pointers.
    QVERIFY(second && third && fourth && last);
    second->cameraSection()->setSpecifyGimbal(true);
    second->cameraSection()->gimbalPitch()->setRawValue(-45.0);
    second->cameraSection()->gimbalYaw()->setRawValue(10.0);
    second->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhotosIntervalTime);
    second->cameraSection()->cameraPhotoIntervalTime()->setRawValue(5);
    third->speedSection()->setSpecifyFlightSpeed(true);
    third->speedSection()->flightSpeed()->setRawValue(8.5);
    fourth->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    fourth->altitude()->setRawValue(535.0);
    last->missionItem().param1Fact()->setRawValue(4.0);    // a hold of 4 s
    mission->settingsItem()->missionEndAction()->setRawValue(MissionSettingsItem::ReturnToLaunch);

    GeoFenceController* fence = plan.geoFenceController();
    // The two points are the north-west and south-east corners of a box: 47.4040 down to 47.3950
    // in latitude, 8.5420 across to 8.5520 in longitude.
    fence->addPolygon(QGeoCoordinate(47.4040, 8.5420), QGeoCoordinate(47.3950, 8.5520));
    fence->addCircle(QGeoCoordinate(47.4005, 8.5430), QGeoCoordinate(47.3995, 8.5440));
    plan.rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
    plan.rallyPointController()->addPoint(QGeoCoordinate(47.3990, 8.5500));
}

// The file a plan is written to, byte for byte: made in the editor, loaded as it was
// written, and loaded and then edited (an item moved, an altitude changed, a section
// turned off and another on, an item removed).
void PlanFilesTest::savedFileMatchesReference_data()
{
    QTest::addColumn<bool>("built");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("reference");
    // The first two rows share one reference, so building the plan in the editor and loading it
    // from its file must lead to the very same bytes. Any intended change of the written format
    // needs both reference files brought up to date.
    QTest::newRow("made in the editor") << true << false << QStringLiteral("reference.plan");
    QTest::newRow("loaded") << false << false << QStringLiteral("reference.plan");
    QTest::newRow("loaded and edited") << false << true << QStringLiteral("reference-edited.plan");
}

void PlanFilesTest::savedFileMatchesReference()
{
    // Gets a plan by building or by loading, edits it if the row says so, saves it and compares
    // the text with the stored reference.
    QFETCH(bool, built);
    QFETCH(bool, edited);
    QFETCH(QString, reference);
    // The macro has to be a string literal supplied by the build, as QStringLiteral takes nothing
    // else; it names the folder holding both reference files.
    const QString references = QStringLiteral(SKYLOOM_PLAN_REFERENCES);

    auto plan = _newPlan();
    if (built) {
        _fillReference(*plan);
        // QVERIFY inside _fillReference() returns from that helper only. Without this look at the
        // test state a half-built plan would go on to the comparison and bury the real cause under
        // a difference in the text.
        if (QTest::currentTestFailed()) {
            return;
        }
    } else {
        QVERIFY(plan->loadFromFile(references + QStringLiteral("/reference.plan")));
    }
    if (edited) {
        // The list positions are those set up in _fillReference(), here found again after a load:
        // 2, 3 and 4 are the first three waypoints.
        QmlObjectListModel* items = plan->missionController()->visualItems();
        auto* second = items->value<SimpleMissionItem*>(3);
        auto* third = items->value<SimpleMissionItem*>(4);
        auto* first = items->value<SimpleMissionItem*>(2);
        QVERIFY(first && second && third);
        // The sections were read back from the items behind their waypoints.
        QVERIFY(second->cameraSection()->specifyGimbal());
        QCOMPARE(second->cameraSection()->gimbalPitch()->rawValue().toDouble(), -45.0);
        QVERIFY(third->speedSection()->specifyFlightSpeed());
        // The edits cover both directions: the second and third waypoint lose the section they
        // were loaded with, and the first gains a speed section it never had. A writer that only
        // copied the loaded items through would miss one or the other.
        first->setCoordinate(QGeoCoordinate(47.39862, 8.54655));
        first->altitude()->setRawValue(42.0);
        second->cameraSection()->setSpecifyGimbal(false);
        third->speedSection()->setSpecifyFlightSpeed(false);
        first->speedSection()->setSpecifyFlightSpeed(true);
        first->speedSection()->flightSpeed()->setRawValue(6.0);
        // Position 6 is the region of interest. It goes last, after the edits made through
        // pointers to items 2, 3 and 4, so no index used above shifts under them.
        plan->missionController()->removeVisualItem(6);
        QVERIFY(plan->dirty());
    }
    // The name handed to readFile() is the one saveToFile() returns, not the one asked for, so the
    // bytes compared are those of the file the plan says it wrote.
    const QByteArray written = readFile(plan->saveToFile(_path(QStringLiteral("saved.plan"))));
    QVERIFY(!written.isEmpty());
    const QByteArray expected = readFile(references + QLatin1Char('/') + reference);
    QVERIFY(!expected.isEmpty());
    // The plain comparison decides; the split below only makes the failure readable. Splitting
    // loses nothing but the separators, so two different texts must differ in a line or in the
    // number of lines, and one of the checks below then fails.
    if (written != expected) {
        // The whole texts in the log: the first differing line is what matters.
        const QList<QByteArray> a = written.split('\n');
        const QList<QByteArray> b = expected.split('\n');
        for (int i = 0; i < qMin(a.count(), b.count()); i++) {
            QVERIFY2(a[i] == b[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                                 .arg(i + 1).arg(QString::fromUtf8(a[i]), QString::fromUtf8(b[i]))));
        }
        // Reached when one text is the beginning of the other: all the shared lines agree, and
        // only the count tells that lines are missing or extra.
        QCOMPARE(a.count(), b.count());
    }
}

void PlanFilesTest::envelopeAndDigest()
{
    auto plan = _newPlan();
    _fill(*plan);
    // The name goes in without an extension and comes back with ".plan", so the returned path, not
    // the one asked for, is the one to read.
    const QString written = plan->saveToFile(_path(QStringLiteral("envelope")));
    QCOMPARE(written, _path(QStringLiteral("envelope.plan")));
    const QByteArray text = readFile(written);

    // Qt's indented writer: members in key order, four spaces a level.
    QJsonParseError parseError;
    const QJsonObject json = QJsonDocument::fromJson(text, &parseError).object();
    // A text that doesn't parse gives an empty object, so the error is checked before the members;
    // otherwise a syntax fault would show up as missing keys.
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // QJsonObject keeps its keys sorted, and capitals sort before small letters, which puts UUID
    // first. The exact list also fails if a new top-level member is written.
    QCOMPARE(json.keys(), QStringList({ "UUID", "fileType", "geoFence", "groundStation", "mission", "rallyPoints", "version" }));
    QCOMPARE(json.value("fileType").toString(), QStringLiteral("Plan"));
    QCOMPARE(json.value("groundStation").toString(), QStringLiteral("Orvane"));
    QCOMPARE(json.value("version").toDouble(), 1.0);
    QCOMPARE(json.value("geoFence").toObject().value("circles").toArray().count(), 1);
    QCOMPARE(json.value("rallyPoints").toObject().value("points").toArray().count(), 1);
    QVERIFY(json.value("mission").toObject().value("items").toArray().count() >= 2);
    // Parsing the text and writing it again must give the same bytes. This fixes the layout
    // itself, indentation and final line end included, which the member checks above can't see.
    QCOMPARE(text, QJsonDocument(json).toJson());

    // The digest: SHA-1 of the same writer's text of the plan without it, in lower-case hex.
    const QString uuid = json.value("UUID").toString();
    // SHA-1 gives 20 bytes, two hex digits each, hence exactly 40 characters.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(uuid).hasMatch(), qPrintable(uuid));
    // The digest can't cover itself, so it is taken out of a copy before hashing. The hash runs
    // over the indented text, so the compact form of the same plan would give another value.
    QJsonObject withoutUuid = json;
    withoutUuid.remove(QStringLiteral("UUID"));
    QCOMPARE(uuid, QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(withoutUuid).toJson(), QCryptographicHash::Sha1).toHex()));
}

void PlanFilesTest::savedTwiceIsIdentical()
{
    // Two names and two moments of saving must give equal bytes: neither the file name nor the
    // time may find its way into the text or the digest.
    auto plan = _newPlan();
    _fill(*plan);
    const QByteArray first = readFile(plan->saveToFile(_path(QStringLiteral("a.plan"))));
    const QByteArray second = readFile(plan->saveToFile(_path(QStringLiteral("b.plan"))));
    QVERIFY(!first.isEmpty());
    QCOMPARE(second, first);

    // A change in any section gives another digest.
    const auto uuidOf = [](const QByteArray& text) { return QJsonDocument::fromJson(text).object().value("UUID").toString(); };
    // Starts with the digest of the plan as filled and gains one after each change: a rally point,
    // a fence circle, a waypoint. Each save holds the earlier changes as well.
    QStringList uuids { uuidOf(first) };
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    uuids << uuidOf(readFile(plan->saveToFile(_path(QStringLiteral("c.plan")))));
    plan->geoFenceController()->addCircle(QGeoCoordinate(47.402, 8.542), QGeoCoordinate(47.394, 8.552));
    uuids << uuidOf(readFile(plan->saveToFile(_path(QStringLiteral("d.plan")))));
    plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.4000, 8.5480), 3);
    uuids << uuidOf(readFile(plan->saveToFile(_path(QStringLiteral("e.plan")))));
    // The list has four digests, and a set of the same size means that no two of them are equal,
    // not just that neighbours differ.
    QCOMPARE(QSet<QString>(uuids.begin(), uuids.end()).count(), 4);
}

void PlanFilesTest::saveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension") << "mission1" << "mission1.plan";
    QTest::newRow("own extension kept") << "mission1.json" << "mission1.json";
    QTest::newRow("plan extension") << "mission1.plan" << "mission1.plan";
    // The dot belongs to the folder "a.b", not to the file name, so ".plan" must still be added.
    // Looking for a dot in the whole path would leave the name as it is.
    QTest::newRow("dot only in the folder") << "a.b/mission1" << "a.b/mission1.plan";
}

void PlanFilesTest::saveNames()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    // Saving doesn't create folders, as saveOpenFailure() shows, so the folder of the last row is
    // made first. The other rows just don't use it.
    QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("a.b")));

    auto plan = _newPlan();
    _fill(*plan);
    QVERIFY(plan->dirty());
    // Watching starts after the plan was filled and before the first save, so the count of 1 below
    // belongs to that save alone.
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    const QString result = plan->saveToFile(_path(name));
    QCOMPARE(result, _path(written));
    QVERIFY(QFileInfo::exists(_path(written)));
    QCOMPARE(plan->currentPlanFile(), _path(written));
    QCOMPARE(fileChanged.count(), 1);
    // Offline a saved plan is clean.
    QVERIFY(!plan->dirty());

    // The same name again: the current file does not change, so it is not announced.
    QCOMPARE(plan->saveToFile(_path(name)), _path(written));
    QCOMPARE(fileChanged.count(), 1);
}

// Names as an operator may type them, with the file expected in the mission folder. Folder parts
// are dropped and only the last part counts: "sub/../../up.json" becomes "up.json", which keeps
// its own extension, while "../../escaped" gains ".plan".
void PlanFilesTest::nameFromInterfaceStaysInMissionFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << "survey1" << "survey1.plan";
    QTest::newRow("parent folders") << "../../escaped" << "escaped.plan";
    QTest::newRow("absolute") << "/tmp/elsewhere/abs.plan" << "abs.plan";
    QTest::newRow("folder and parent") << "sub/../../up.json" << "up.json";
}

void PlanFilesTest::nameFromInterfaceStaysInMissionFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);

    const QString folder = _missionFolder();
    QVERIFY(!folder.isEmpty());
    auto plan = _newPlan();
    _fill(*plan);
    // The second argument makes the difference to saveNames(): with true the name is reduced to
    // its file part and put in the mission folder, without it the path is used as given.
    const QString result = plan->saveToFile(name, true);
    QCOMPARE(result, QDir(folder).filePath(fileName));
    QVERIFY(QFileInfo::exists(result));
    // Checks the folder of the file actually found, made absolute, in addition to the path text
    // returned by the save.
    QCOMPARE(QFileInfo(result).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // This file is outside the private folder, so cleanup() doesn't remove it.
    QVERIFY(QFile::remove(result));
}

void PlanFilesTest::saveOpenFailure()
{
    auto plan = _newPlan();
    _fill(*plan);
    // The plan gets a current file first; only then can the failed save below be seen to change
    // it.
    QVERIFY(!plan->saveToFile(_path(QStringLiteral("first"))).isEmpty());
    QVERIFY(!plan->currentPlanFile().isEmpty());
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    QVERIFY(plan->dirty());

    // A folder that does not exist.
    const QString target = _path(QStringLiteral("missing/plan"));
    // Set up after the first save, so that save's own announcement is not counted.
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    QCOMPARE(plan->saveToFile(target), QString());
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    // Only the beginning is fixed: the system's reason follows the colon and differs between
    // platforms. The path told is the one asked for, without the ".plan" a successful save would
    // have added.
    QVERIFY2(_bed.settings->env.messages.first().startsWith(QStringLiteral("Plan save error %1 : ").arg(target)),
             qPrintable(_bed.settings->env.messages.first()));
    QCOMPARE(_bed.settings->env.titles.first(), QString());
    // When the target can't be opened the plan is left without a current file, and that is
    // announced once. A write that fails later keeps the name instead, as
    // saveKeepsOldFileUntilComplete() expects.
    QCOMPARE(plan->currentPlanFile(), QString());
    QCOMPARE(fileChanged.count(), 1);
    // Nothing was written: the edits are still unsaved.
    QVERIFY(plan->dirty());

    // An empty name ends in the same empty result as a failure, so callers can test the returned
    // path alone.
    QCOMPARE(plan->saveToFile(QString()), QString());
}

void PlanFilesTest::saveKeepsOldFileUntilComplete()
{
    // The plan is written beside the target and put in place when complete: a write that
    // fails part-way keeps the old file's content, and the plan stays unsaved.
    auto plan = _newPlan();
    _fill(*plan);
    const QString target = plan->saveToFile(_path(QStringLiteral("kept.plan")));
    const QByteArray before = readFile(target);
    // The old text must be well over the 256 bytes allowed below, or the new one might fit and the
    // save would not fail.
    QVERIFY(before.size() > 512);
    // Twenty more points, from latitude 47.3960 down to 47.3865, make the new text differ from the
    // old and longer than it, so an overwritten or cut file can't pass for the kept one.
    for (int i = 0; i < 20; i++) {
        plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960 - i * 0.0005, 8.5440));
    }
    QVERIFY(plan->dirty());

    // Files of this process may grow to 256 bytes only for the one save: the write of
    // the new text fails with EFBIG (SIGXFSZ ignored) whatever the file system.
    struct rlimit previous;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process. Ignoring it turns the exceeded limit into an
    // ordinary write error that the save can report.
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit goes down. The hard limit stays as it was, since a process without
    // privileges could not raise that again afterwards.
    small.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString result = plan->saveToFile(target);
    // Limit and handler go back before any check on the outcome: a failing QCOMPARE returns at
    // once, and the rest of the run, a log written to a file included, would be left with 256
    // bytes a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);

    QCOMPARE(result, QString());
    QCOMPARE(readFile(target), before);
    QVERIFY(plan->dirty());
    // The file is still there and still the plan's own, so the next save can go to the same place.
    QCOMPARE(plan->currentPlanFile(), target);
    // No half-written file is left beside it.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList({ "kept.plan" }));
}

void PlanFilesTest::saveToCurrent()
{
    auto plan = _newPlan();
    _fill(*plan);
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    // No current file: nothing is written anywhere.
    plan->saveToCurrent();
    // Without a current file the call must be without effect: no name is made up, no file appears,
    // and the plan stays dirty so that the edits are not taken for saved.
    QCOMPARE(fileChanged.count(), 0);
    QVERIFY(QDir(_dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(plan->dirty());

    const QString path = plan->saveToFile(_path(QStringLiteral("current")));
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    plan->saveToCurrent();
    QVERIFY(!plan->dirty());
    // One rally point from _fill() and the one added after the first save make two, which proves
    // that the second save reached the file and not just the dirty state.
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object().value("rallyPoints").toObject().value("points").toArray().count(), 2);
}

void PlanFilesTest::roundTrip()
{
    auto plan = _newPlan();
    _fill(*plan);
    const QString path = plan->saveToFile(_path(QStringLiteral("trip")));
    // Taken from the plan in memory, not from the file, so the comparison at the end covers
    // writing and reading together.
    const QJsonObject saved = planWithoutUuid(*plan);

    auto other = _newPlan();
    QSignalSpy fileChanged(other.get(), &PlanMasterController::currentPlanFileChanged);
    QVERIFY(other->loadFromFile(path));
    QCOMPARE(_bed.settings->env.messages, QStringList());
    QCOMPARE(other->currentPlanFile(), path);
    // Loading announces the new current file once, however many sections are taken in.
    QCOMPARE(fileChanged.count(), 1);
    QCOMPARE(other->missionController()->visualItems()->count(), plan->missionController()->visualItems()->count());
    QCOMPARE(other->geoFenceController()->circles()->count(), 1);
    QCOMPARE(other->rallyPointController()->points()->count(), 1);
    // Offline a loaded plan is what its file holds.
    QVERIFY(!other->dirty());
    QCOMPARE(planWithoutUuid(*other), saved);
}

void PlanFilesTest::refusedFileLeavesPlanUntouched_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // A complete envelope with empty sections. Each row but the last spoils one member of it, so
    // the message told can come from that member alone.
    const QJsonObject good = QJsonObject {
        { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 },
        { "mission", QJsonObject() }, { "geoFence", QJsonObject() }, { "rallyPoints", QJsonObject() },
    };
    // Gives the text of the good envelope with one member changed, or removed when the value is
    // undefined. The change is made to a copy, so the rows don't affect each other.
    const auto with = [&good](const QString& key, const QJsonValue& value) {
        QJsonObject json = good;
        if (value.isUndefined()) {
            json.remove(key);
        } else {
            json[key] = value;
        }
        return QJsonDocument(json).toJson();
    };
    QTest::newRow("version 2") << with("version", 2) << "File version 2 is newer than current supported version 1";
    QTest::newRow("version 0") << with("version", 0) << "File version 0 is no longer supported";
    QTest::newRow("mission file type") << with("fileType", "Mission") << "Incorrect file type key expected:Plan actual:Mission";
    QTest::newRow("no ground station") << with("groundStation", QJsonValue::Undefined) << "The following required keys are missing: groundStation";
    QTest::newRow("no geofence") << with("geoFence", QJsonValue::Undefined) << "The following required keys are missing: geoFence";
    // The array is empty like the object it replaces, so it is the type that gets it refused, not
    // what it holds.
    QTest::newRow("rally points not an object") << with("rallyPoints", QJsonArray()) << "Incorrect value type - key:type:expected rallyPoints:Array:Object";
    // Broken off after the first member. The reason comes from the JSON parser, so the row leaves
    // the error empty and the test asks only for some text after the prefix.
    QTest::newRow("not json") << QByteArray("{ \"fileType\": \"Plan\", ") << QString();
}

void PlanFilesTest::refusedFileLeavesPlanUntouched()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    auto plan = _newPlan();
    _fill(*plan);
    // Saving first gives the plan a current file and a clean state, the two things a refused load
    // must leave alone besides the content.
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    const QJsonObject before = planWithoutUuid(*plan);

    const QString bad = _path(QStringLiteral("bad.plan"));
    QVERIFY(writeFile(bad, text));
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    QVERIFY(!plan->loadFromFile(bad));
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    const QString prefix = QStringLiteral("Error loading Plan file (%1). ").arg(bad);
    QVERIFY2(_bed.settings->env.messages.first().startsWith(prefix), qPrintable(_bed.settings->env.messages.first()));
    if (!error.isEmpty()) {
        QCOMPARE(_bed.settings->env.messages.first(), prefix + error);
    } else {
        // Longer than the prefix means that a reason was given, whatever its wording.
        QVERIFY(_bed.settings->env.messages.first().size() > prefix.size());
    }
    QCOMPARE(plan->currentPlanFile(), current);
    QCOMPARE(fileChanged.count(), 0);
    QVERIFY(!plan->dirty());
    QCOMPARE(planWithoutUuid(*plan), before);
}

// Here the envelope is in order and a section inside it is not, so the error comes up only while
// the sections are read. None of them may have reached the plan by then.
void PlanFilesTest::failingSectionLeavesOldPlanWhole_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("geofence version") << "geoFence" << QJsonValue(QJsonObject { { "version", 3 }, { "circles", QJsonArray() }, { "polygons", QJsonArray() } })
                                      << "GeoFence supports version 2";
    QTest::newRow("geofence circle") << "geoFence" << QJsonValue(QJsonObject { { "version", 2 }, { "circles", QJsonArray { 5 } }, { "polygons", QJsonArray() } })
                                     << "GeoFence circle not stored as object";
    QTest::newRow("rally version") << "rallyPoints" << QJsonValue(QJsonObject { { "version", 3 }, { "points", QJsonArray() } })
                                   << "Rally Points supports version 2";
    // The value is not used in this row: the test damages the list of items itself, because it
    // needs the rest of a real mission around the bad entry.
    QTest::newRow("mission item") << "mission" << QJsonValue() << "Mission: ";
}

void PlanFilesTest::failingSectionLeavesOldPlanWhole()
{
    QFETCH(QString, section);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    // A file with a good mission of three waypoints, fence and rally points, broken in one section.
    auto source = _newPlan();
    _fill(*source);
    // The file gets three waypoints while the plan under test has two. If the file's mission were
    // taken over before the failure, the item count at the end would tell.
    source->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.4000, 8.5480), 3);
    QJsonObject json = source->saveToJson().object();
    if (section == QLatin1String("mission")) {
        QJsonObject mission = json.value("mission").toObject();
        QJsonArray items = mission.value("items").toArray();
        // A number where an item object belongs, placed last, so the good items come before it in
        // the list and the failure arrives as late as possible.
        items.append(5);
        mission["items"] = items;
        json["mission"] = mission;
    } else {
        json[section] = value;
    }
    const QString bad = _path(QStringLiteral("broken.plan"));
    QVERIFY(writeFile(bad, QJsonDocument(json).toJson()));

    auto plan = _newPlan();
    _fill(*plan);
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    const QJsonObject before = planWithoutUuid(*plan);
    const int itemCount = plan->missionController()->visualItems()->count();

    QVERIFY(!plan->loadFromFile(bad));
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QVERIFY2(_bed.settings->env.messages.first().startsWith(QStringLiteral("Error loading Plan file (%1). %2").arg(bad, error)),
             qPrintable(_bed.settings->env.messages.first()));
    // Mission, fence and rally points are all the old ones.
    QCOMPARE(plan->missionController()->visualItems()->count(), itemCount);
    QCOMPARE(planWithoutUuid(*plan), before);
    QCOMPARE(plan->currentPlanFile(), current);
    QVERIFY(!plan->dirty());
}

void PlanFilesTest::loadBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("waypoints");     // items after the settings item
    QTest::addColumn<QString>("message");   // loaded: the one message told, if any

    // Twelve tab-separated fields a line. Of the three lines the one with index 0 does not become
    // an item, hence the 2 waypoints in the rows that use this text.
    const QByteArray wpl110 = "ORV WPL 110\n"
                              "0\t1\t0\t16\t0\t0\t0\t0\t47.397742\t8.545594\t488.0\t1\n"
                              "1\t0\t3\t16\t0\t0\t0\t0\t47.398\t8.546\t30.0\t1\n"
                              "2\t0\t3\t16\t0\t0\t0\t0\t47.399\t8.547\t30.0\t1\n";
    const QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<wpt lat=\"47.398\" lon=\"8.546\"><ele>30</ele></wpt>\n<wpt lat=\"47.399\" lon=\"8.547\"><ele>31</ele></wpt>\n"
                           "<wpt lat=\"47.400\" lon=\"8.548\"><ele>32</ele></wpt>\n</gpx>\n";
    QTest::newRow("waypoints") << "route.waypoints" << wpl110 << true << 2 << QString();
    QTest::newRow("txt") << "route.txt" << wpl110 << true << 2 << QString();
    // A take-off and the three waypoints; what was imported, and the end action it brought
    // instead of the plan's return, is told.
    QTest::newRow("gpx") << "track.gpx" << gpx << true << 4
                         << "GPX import: 3 waypoints became 3 waypoints. 3 with an elevation fly at it, above mean sea "
                            "level. A take-off was added first. The planned home was put 30 m north of the first point, "
                            "at its elevation of 30 m: move it to the launch point. The end action is now Hold (it was "
                            "Return to Launch).";
    QTest::newRow("waypoints header broken") << "route.waypoints" << QByteArray("ORV WPL 130\n") << false << 0 << "Error loading Plan file (%1). Mission: ";
    // The extension is compared as it is written, so ".PLAN" is not ".plan"; the message repeats
    // it in the same capitals.
    QTest::newRow("upper-case suffix") << "route.PLAN" << QByteArray("{}") << false << 0 << "Unsupported file type (PLAN)";
    // The content is a good waypoint list and is refused all the same: the extension alone decides
    // how a file is read.
    QTest::newRow("no suffix") << "route" << wpl110 << false << 0 << "Unsupported file type ()";
    QTest::newRow("json") << "route.json" << QByteArray("{}") << false << 0 << "Unsupported file type (json)";
}

void PlanFilesTest::loadBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(bool, loaded);
    QFETCH(int, waypoints);
    QFETCH(QString, message);

    const QString path = _path(name);
    QVERIFY(writeFile(path, text));
    auto plan = _newPlan();
    // A plan saved before, so that a failed load is seen clearing the current file.
    plan->saveToFile(_path(QStringLiteral("before")));
    QVERIFY(!plan->currentPlanFile().isEmpty());
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);

    const QString before = plan->currentPlanFile();
    QCOMPARE(plan->loadFromFile(path), loaded);
    // A load that succeeds announces the new file name once; one that fails announces nothing.
    QCOMPARE(fileChanged.count(), loaded ? 1 : 0);
    if (loaded) {
        QCOMPARE(_bed.settings->env.messages, message.isEmpty() ? QStringList() : QStringList { message });
        // Saved next to its source, as a plan file.
        QCOMPARE(plan->currentPlanFile(), _dir->path() + QStringLiteral("/") + QFileInfo(name).completeBaseName() + QStringLiteral(".plan"));
        // The settings item is always in the list, so a plan of two waypoints counts 3.
        QCOMPARE(plan->missionController()->visualItems()->count(), 1 + waypoints);
    } else {
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        // Only some rows carry the place for the path. Calling arg() on a text without one would
        // do nothing but log a warning.
        const QString expected = message.contains(QLatin1String("%1")) ? message.arg(path) : message;
        QVERIFY2(_bed.settings->env.messages.first().startsWith(expected), qPrintable(_bed.settings->env.messages.first()));
        // The plan keeps its file.
        QCOMPARE(plan->currentPlanFile(), before);
        QCOMPARE(plan->missionController()->visualItems()->count(), 1);
    }
}

void PlanFilesTest::failedImportKeepsFileAndDirtyState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("edited");   // unsaved edits before the import

    // A complete line of twelve fields. The row of eleven fields puts a shortened line after it,
    // so the reader meets a good item before the bad one.
    const QByteArray wplLine = "1\t0\t3\t16\t0\t0\t0\t0\t47.398\t8.546\t30.0\t1\n";
    const QByteArray gpxHead = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">";
    // Plain records, so each broken file is written down once and used for two rows: seven files
    // make fourteen rows.
    const struct {
        const char* row;
        const char* name;
        QByteArray text;
    } files[] = {
        { ".mission not JSON", "bad.mission", "{ \"version\": 2, " },
        { ".mission of a newer version", "bad.mission",
          "{ \"fileType\": \"Mission\", \"groundStation\": \"Orvane\", \"version\": 3 }" },
        { "WPL header broken", "bad.waypoints", QByteArray("ORV WPL 130\n") + wplLine },
        { "WPL line of eleven fields", "bad.txt", QByteArray("ORV WPL 120\n") + wplLine + "2\t0\t3\t16\t0\t0\t0\t0\t47.398\t8.546\t30.0\n" },
        { "GPX of route names only", "bad.gpx", gpxHead + "<rte><name>r</name></rte></gpx>\n" },
        { "GPX broken off in a point", "bad.gpx", gpxHead + "<wpt lat=\"47.398\" lon=\"8.546\"><ele>3" },
        { "unsupported suffix", "bad.json", "{}" },
    };
    for (const auto& file : files) {
        QTest::addRow("%s, saved plan", file.row) << QString::fromLatin1(file.name) << file.text << false;
        QTest::addRow("%s, edited plan", file.row) << QString::fromLatin1(file.name) << file.text << true;
    }
}

void PlanFilesTest::failedImportKeepsFileAndDirtyState()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(bool, edited);

    // A plan opened from its file, then either left as it is or edited.
    auto source = _newPlan();
    _fill(*source);
    const QString saved = source->saveToFile(_path(QStringLiteral("opened")));
    QVERIFY(!saved.isEmpty());
    auto plan = _newPlan();
    QVERIFY(plan->loadFromFile(saved));
    QCOMPARE(plan->currentPlanFile(), saved);
    if (edited) {
        plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
        QVERIFY(plan->dirty());
    } else {
        // Sets the clean state outright, so the row doesn't depend on how loading leaves the flag.
        plan->setDirty(false);
    }
    const QJsonObject before = planWithoutUuid(*plan);
    const int itemCount = plan->missionController()->visualItems()->count();
    // Drops whatever saving and loading the good file may have told, since exactly one message is
    // expected from the import.
    _bed.settings->env.messages.clear();

    const QString bad = _path(name);
    QVERIFY(writeFile(bad, text));
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    // The flag's final value alone would not show a change there and back. The count of this
    // signal does, and such a flicker would already reach whatever listens to it.
    QSignalSpy dirtyChanged(plan.get(), &PlanMasterController::dirtyChanged);
    QVERIFY(!plan->loadFromFile(bad));
    // Told why, and nothing else changed: the next save still goes to the opened file.
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QCOMPARE(plan->currentPlanFile(), saved);
    QCOMPARE(fileChanged.count(), 0);
    QCOMPARE(plan->dirty(), edited);
    QCOMPARE(dirtyChanged.count(), 0);
    QCOMPARE(plan->missionController()->visualItems()->count(), itemCount);
    QCOMPARE(planWithoutUuid(*plan), before);
}

void PlanFilesTest::sizeLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");   // padded with line ends to the size
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("message");   // the start of the one message; empty: loads without one

    // A 64-bit value, so the products and the byte past the limit are worked out in the type of
    // the column.
    const qint64 mib = 1024 * 1024;
    const QByteArray mission = "{ \"fileType\": \"Mission\", \"groundStation\": \"Orvane\", \"version\": 2, \"firmwareType\": 12,"
                               " \"vehicleType\": 2, \"items\": [ { \"type\": \"SimpleItem\", \"command\": 16, \"frame\": 3,"
                               " \"autoContinue\": true, \"doJumpId\": 1, \"params\": [0, 0, 0, null, 47.398, 8.546, 30] } ] }";
    const QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"47.398\" lon=\"8.546\"><ele>30</ele></wpt></gpx>";
    // PATH is a plain word because the folder is not known until the test runs, and a fifth
    // numbered place would be filled by mistake if an arg() were left out. With 64 MiB and a byte
    // the text reads 67108865 bytes against a limit of 67108864.
    const QString tooLarge = QStringLiteral("Error loading Plan file (PATH). The file is %1 bytes; a .%2 file of more than %3 MiB (%4 bytes) is not read.");
    QTest::newRow(".plan of 64 MiB") << "big.plan" << QByteArray() << 64 * mib << QString();
    QTest::newRow(".plan of 64 MiB and a byte") << "big.plan" << QByteArray() << 64 * mib + 1
                                                << tooLarge.arg(64 * mib + 1).arg("plan").arg(64).arg(64 * mib);
    QTest::newRow(".mission of 64 MiB") << "big.mission" << mission << 64 * mib << QString();
    QTest::newRow(".mission of 64 MiB and a byte") << "big.mission" << mission << 64 * mib + 1
                                                   << tooLarge.arg(64 * mib + 1).arg("mission").arg(64).arg(64 * mib);
    // Blank lines are item lines of a waypoint list: at the bound it is read, and has too
    // many of them.
    QTest::newRow(".waypoints of 16 MiB") << "big.waypoints" << QByteArray("ORV WPL 120") << 16 * mib
                                          << "Error loading Plan file (PATH). Mission: The mission would hold 16777204 items;";
    QTest::newRow(".txt of 16 MiB and a byte") << "big.txt" << QByteArray("ORV WPL 120") << 16 * mib + 1
                                               << tooLarge.arg(16 * mib + 1).arg("txt").arg(16).arg(16 * mib);
    // A message that is no refusal: an import tells what it made, so the outcome can't be read
    // from whether there is a message.
    QTest::newRow(".gpx of 64 MiB") << "big.gpx" << gpx << 64 * mib << "GPX import: 1 waypoints became 1 waypoints.";
    QTest::newRow(".gpx of 64 MiB and a byte") << "big.gpx" << gpx << 64 * mib + 1
                                               << tooLarge.arg(64 * mib + 1).arg("gpx").arg(64).arg(64 * mib);
}

void PlanFilesTest::sizeLimits()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(qint64, bytes);
    QFETCH(QString, message);

    if (text.isEmpty()) {
        // A plan of this build.
        auto source = _newPlan();
        _fill(*source);
        text = source->saveToJson().toJson();
    }
    // The padding length below must be positive; a text already over the size would make the row
    // test something else.
    QVERIFY(text.size() < bytes);
    // Line ends after a JSON or XML document are white space, so the size grows while the content
    // stays. In a waypoint list they count: 16 MiB is 16777216 bytes, less 11 for the header
    // leaves 16777205 line ends, the first of which closes the header, so 16777204 blank item
    // lines remain.
    text.append(QByteArray(int(bytes - text.size()), '\n'));
    const QString path = _path(name);
    QVERIFY(writeFile(path, text));
    // Lets go of up to 64 MiB before the load reads the same bytes back into memory.
    text.clear();

    auto plan = _newPlan();
    _fill(*plan);
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    const QJsonObject before = planWithoutUuid(*plan);
    _bed.settings->env.messages.clear();
    // The row has no column of its own for the outcome. An error text means refused; an empty
    // message or an import report means loaded.
    const bool refused = !message.isEmpty() && message.contains(QLatin1String("Error loading"));

    QCOMPARE(plan->loadFromFile(path), !refused);
    if (message.isEmpty()) {
        QCOMPARE(_bed.settings->env.messages, QStringList());
    } else {
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        const QString expected = QString(message).replace(QLatin1String("PATH"), path);
        QVERIFY2(_bed.settings->env.messages.first().startsWith(expected), qPrintable(_bed.settings->env.messages.first()));
    }
    if (refused) {
        QCOMPARE(plan->currentPlanFile(), current);
        QCOMPARE(planWithoutUuid(*plan), before);
    } else {
        // All rows use the base name "big", so a loaded plan is to be saved as "big.plan",
        // whatever kind of file it came from.
        QCOMPARE(plan->currentPlanFile(), _dir->path() + QStringLiteral("/big.plan"));
    }
}

void PlanFilesTest::openOnWorkerKeepsGuiTurning_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");   // empty: a large plan of this build
    QTest::addColumn<bool>("loads");

    // A track whose points carry what recorders add, some 30 MB.
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n";
    // 500 points with 60000 filler bytes each make the 30 MB, while the mission stays small:
    // reading takes long, building the items does not.
    const QByteArray extensions = "<extensions>" + QByteArray(60000, 'x') + "</extensions>";
    for (int i = 0; i < 500; ++i) {
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.546\"><ele>%2</ele>").arg(47.398 + i * 1e-4, 0, 'f', 6).arg(400 + i).toUtf8()
               + extensions + "</trkpt>\n";
    }
    // These closing tags and the line end are 22 bytes. The row that cuts off 20 keeps all 500
    // points whole and ends in "</", so the error is met only at the very end.
    gpx += "</trkseg></trk></gpx>\n";
    // A mission file of one item made large by a member no reader takes, holding a long
    // array; and a waypoint list whose last line, 12 MB of blanks, is not an item.
    QByteArray mission = "{ \"fileType\": \"Mission\", \"groundStation\": \"Orvane\", \"version\": 2, \"firmwareType\": 12,"
                         " \"vehicleType\": 2, \"items\": [ { \"type\": \"SimpleItem\", \"command\": 16, \"frame\": 3,"
                         " \"autoContinue\": true, \"doJumpId\": 1, \"params\": [0, 0, 0, null, 47.398, 8.546, 30] } ], \"notes\": [";
    for (int i = 0; i < 2000000; ++i) {
        mission += QByteArray::number(i * 1.25) + ',';
    }
    // Every number above is followed by a comma, and JSON allows none before the closing bracket,
    // so a last 0 ends the list.
    mission += "0] }";
    const QByteArray waypoints = QByteArray("ORV WPL 120\n0\t1\t0\t16\t0\t0\t0\t0\t47.397\t8.545\t488.0\t1\n"
                                            "1\t0\t3\t16\t0\t0\t0\t0\t47.398\t8.546\t30.0\t1\n")
                                 + QByteArray(12 * 1024 * 1024, ' ') + "\n";
    QTest::newRow("plan file") << "large.plan" << QByteArray() << true;
    QTest::newRow("mission file") << "large.mission" << mission << true;
    QTest::newRow("waypoint list, a broken line") << "large.waypoints" << waypoints << false;
    QTest::newRow("GPX track") << "large.gpx" << gpx << true;
    // The same track broken off at its end: nothing of it is taken.
    QTest::newRow("GPX broken off") << "broken.gpx" << gpx.left(gpx.size() - 20) << false;
}

// A file opened on the worker: the main thread's events go on while it is read, the plan
// stays until the file's is ready, and the outcome is the synchronous load's.
void PlanFilesTest::openOnWorkerKeepsGuiTurning()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(bool, loads);

    if (text.isEmpty()) {
        // A plan of this build with a member no reader knows, holding a long array: some
        // 40 MB to parse, a few items to build.
        auto source = _newPlan();
        _fill(*source);
        QJsonObject json = source->saveToJson().object();
        QJsonArray padding;
        for (int i = 0; i < 3000000; ++i) {
            padding.append(i * 1.25);
        }
        // The UUID member still holds the digest of the plan without these notes, and the row
        // expects the file to load all the same.
        json["notes"] = padding;
        text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    }
    const QString path = _path(name);
    QVERIFY(writeFile(path, text));
    text.clear();

    // The synchronous load, for reference.
    auto reference = _newPlan();
    // Filled like the plan opened on the worker, so that both start from the same content and can
    // be compared whether the file loads or not.
    _fill(*reference);
    const QString referenceFile = reference->saveToFile(_path(QStringLiteral("reference")));
    QCOMPARE(reference->loadFromFile(path), loads);
    // A copy, taken before the list is cleared. The messages contain the path, which is the same
    // for both ways of opening, so the lists can be compared as they are.
    const QStringList referenceMessages = _bed.settings->env.messages;
    _bed.settings->env.messages.clear();

    auto plan = _newPlan();
    _fill(*plan);
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    const QJsonObject before = planWithoutUuid(*plan);

    // The plan's own items (the planned home's height comes later, from the terrain).
    const auto itemsOf = [&plan]() {
        // Collects the object addresses of waypoints, rally points and circles. They are only
        // compared, never followed, so the list may outlive the items; a plan rebuilt with equal
        // values still counts as changed.
        QList<QObject*> items;
        for (QmlObjectListModel* list : { plan->missionController()->visualItems(), plan->rallyPointController()->points(),
                                          plan->geoFenceController()->circles() }) {
            for (int i = 0; i < list->count(); ++i) {
                items << list->get(i);
            }
        }
        return items;
    };
    const QList<QObject*> itemsBefore = itemsOf();
    int ticks = 0;
    bool planKept = true;
    QTimer timer;
    // An interval of 0 fires on every turn of the event loop, so each tick stands for one moment
    // at which the interface could have reacted.
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&]() {
        ++ticks;
        // Once false it stays false, so a plan that was cleared and put back during the load is
        // caught as well.
        planKept = planKept && itemsOf() == itemsBefore && plan->currentPlanFile() == current;
    });
    // Counting ends as the file's plan is put in place.
    connect(plan.get(), &PlanMasterController::fileOpened, &timer, &QTimer::stop);
    // Connected after the timer's stop, and slots run in the order they were connected: the ticks
    // have ended by the time the spy records the signal.
    QSignalSpy opened(plan.get(), &PlanMasterController::fileOpened);
    QSignalSpy loadingChanged(plan.get(), &PlanMasterController::loadingFileChanged);
    timer.start();
    plan->openFile(path);
    // The call has returned with the load still going on. That also makes the wait below
    // meaningful, since it only sees a signal that comes after it began.
    QVERIFY(plan->loadingFile());
    QCOMPARE(plan->currentPlanFile(), current);
    QVERIFY(opened.wait(60000));
    // Read as soon as the wait is over, so the number covers the time of loading and nothing
    // later.
    const int ticksWhileLoading = ticks;
    timer.stop();

    // The main thread turned while the file was read, and the old plan stayed meanwhile.
    QVERIFY2(ticksWhileLoading > 0, "no event was processed while the file loaded");
    QVERIFY(planKept);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toBool(), loads);
    // Once when loading starts and once when it ends, in the failing rows too.
    QCOMPARE(loadingChanged.count(), 2);
    QVERIFY(!plan->loadingFile());
    // The same plan, file and messages as the synchronous load.
    QCOMPARE(_bed.settings->env.messages, referenceMessages);
    // The planned home's height comes from the terrain, whenever its answer arrives.
    const auto withoutHomeHeight = [](QJsonObject json) {
        // JSON values are copies: changing the array alone would leave the plan as it was, so it
        // is put back level by level. The height is the last of the home position's numbers.
        QJsonObject mission = json["mission"].toObject();
        QJsonArray home = mission["plannedHomePosition"].toArray();
        home.removeLast();
        mission["plannedHomePosition"] = home;
        json["mission"] = mission;
        return json;
    };
    if (loads) {
        // Both plans lose their home height, since either may have got its answer from the terrain
        // while the other still waits.
        QCOMPARE(withoutHomeHeight(planWithoutUuid(*plan)), withoutHomeHeight(planWithoutUuid(*reference)));
        QCOMPARE(plan->currentPlanFile(), reference->currentPlanFile());
        QCOMPARE(plan->dirty(), reference->dirty());
    } else {
        QCOMPARE(withoutHomeHeight(planWithoutUuid(*plan)), withoutHomeHeight(before));
        QCOMPARE(plan->currentPlanFile(), current);
        QCOMPARE(reference->currentPlanFile(), referenceFile);
    }
}

void PlanFilesTest::secondOpenWhileLoadingRefused()
{
    auto source = _newPlan();
    _fill(*source);
    const QString first = source->saveToFile(_path(QStringLiteral("first")));
    // The second file has two rally points and the first only one, which is how the last check
    // tells which of them was loaded.
    source->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    const QString second = source->saveToFile(_path(QStringLiteral("second")));

    auto plan = _newPlan();
    QSignalSpy opened(plan.get(), &PlanMasterController::fileOpened);
    plan->openFile(first);
    // Follows without a turn of the event loop in between, so the first file can't have been
    // finished by then. That is why the one signal counted next must be the refusal.
    plan->openFile(second);
    // The second is refused at once, and said so; the first goes on.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toBool(), false);
    QCOMPARE(_bed.settings->env.messages, QStringList { QStringLiteral("A plan file is still loading: %1 was not opened.").arg(second) });
    // The first load needs the event loop to deliver its result, and this check keeps it running
    // while it waits.
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, 30000);
    QCOMPARE(opened[1][0].toBool(), true);
    QCOMPARE(plan->currentPlanFile(), first);
    QCOMPARE(plan->rallyPointController()->points()->count(), 1);
}

void PlanFilesTest::unreadableFile()
{
    auto plan = _newPlan();
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    const QString missing = _path(QStringLiteral("nothere.plan"));
    QSignalSpy fileChanged(plan.get(), &PlanMasterController::currentPlanFileChanged);
    // A missing file is treated like a refused one: it is told, and the plan keeps its current
    // file without announcing a change.
    QVERIFY(!plan->loadFromFile(missing));
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QVERIFY2(_bed.settings->env.messages.first().startsWith(QStringLiteral("Error loading Plan file (%1). ").arg(missing)),
             qPrintable(_bed.settings->env.messages.first()));
    // The reason ends with the path as well, so the name appears both in the prefix and after the
    // system's text.
    QVERIFY(_bed.settings->env.messages.first().endsWith(QLatin1Char(' ') + missing));
    QCOMPARE(plan->currentPlanFile(), current);
    QCOMPARE(fileChanged.count(), 0);

    // An empty name: nothing happens, nothing is shown.
    QVERIFY(!plan->loadFromFile(QString()));
    // Still the one message of the missing file.
    QCOMPARE(_bed.settings->env.messages.count(), 1);
}

void PlanFilesTest::importFromUrl()
{
    auto plan = _newPlan();
    _fill(*plan);
    // The space in the name is on purpose: it has to survive the way through the URL and back to a
    // local path.
    const QString path = plan->saveToFile(_path(QStringLiteral("by url")));
    auto other = _newPlan();
    QVERIFY(other->importFromFile(QUrl::fromLocalFile(path)));
    QCOMPARE(other->currentPlanFile(), path);
    QCOMPARE(other->rallyPointController()->points()->count(), 1);
    // Not a file URL: no local path to read.
    QVERIFY(!other->importFromFile(QUrl(QStringLiteral("http://127.0.0.1/plan.plan"))));
}

void PlanFilesTest::kmlExport()
{
    auto plan = _newPlan();
    _fill(*plan);
    const QString current = plan->saveToFile(_path(QStringLiteral("current")));
    // An unsaved change, so that an export which wrongly marked the plan as saved would be noticed
    // below.
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    QVERIFY(plan->dirty());

    // Follows the naming of a plan save with its own extension: "export" becomes "export.kml",
    // while "own.xml" below keeps its name.
    plan->saveToKml(_path(QStringLiteral("export")));
    const QByteArray text = readFile(_path(QStringLiteral("export.kml")));
    QDomDocument document;
    // Fails on anything that is not well-formed XML, before the names of the elements are looked
    // at.
    QVERIFY(document.setContent(text));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("kml"));
    QVERIFY(document.elementsByTagName(QStringLiteral("Placemark")).count() >= 2);
    // An export is not a save of the plan.
    QCOMPARE(plan->currentPlanFile(), current);
    QVERIFY(plan->dirty());

    plan->saveToKml(_path(QStringLiteral("own.xml")));
    QVERIFY(QFileInfo::exists(_path(QStringLiteral("own.xml"))));

    plan->saveToKml(_path(QStringLiteral("missing/export")));
    // One message in all, so the two exports that worked told nothing.
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QVERIFY2(_bed.settings->env.messages.first().startsWith(QStringLiteral("KML save error %1 : ").arg(_path(QStringLiteral("missing/export")))),
             qPrintable(_bed.settings->env.messages.first()));
}

void PlanFilesTest::dialogFilters()
{
    auto plan = _newPlan();
    QCOMPARE(plan->loadNameFilters(), QStringList({ "Supported types (*.plan *.mission *.waypoints *.txt)", "All Files (*.*)" }));
    QCOMPARE(plan->saveNameFilters(), QStringList({ "Plan Files (*.plan)", "All Files (*.*)" }));
    // Asked for by name, as the interface does it: renaming the property would still compile and
    // be seen only here.
    QCOMPARE(plan->property("fileExtension").toString(), QStringLiteral("plan"));
    QCOMPARE(plan->property("kmlFileExtension").toString(), QStringLiteral("kml"));
}

// Makes the main function, with an application object for the event loop that timers and the
// worker's answers need. The moc file is included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(PlanFilesTest)
#include "tst_PlanFiles.moc"

// The plan's rally points: the altitude a new point gets, the current point, the dirty
// rules for points added here, read from a plan file or downloaded from the vehicle, the
// plan file section and the sections it refuses (which keep the points as they were),
// and the transfers against the fake vehicle's mission peer. The PX4 kit's round trip
// of a whole plan's rally points is in the geofence controller's test.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "RallyPoint.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"
#include "VehicleTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Looks the point up by its place in the list on each call, so an index means another point after
// a removal: once index 0 is removed, pointAt(rally, 0) gives the former second point.
RallyPoint* pointAt(RallyPointController* rally, int index)
{
    return rally->points()->value<RallyPoint*>(index);
}

// Goes through save(), so comparing two results checks the number, order and coordinates of the
// points in one step. The current point and the dirty mark are not compared this way; cases that
// care check them separately.
QJsonObject sectionOf(RallyPointController* rally)
{
    QJsonObject json;
    rally->save(json);
    return json;
}

// Each point is latitude, longitude, altitude. All nine numbers differ, so a swapped, lost or
// reordered value shows up in a comparison. Loading this leaves the plan clean with index 0
// current, which several cases use as their starting state.
QJsonObject threePoints()
{
    return QJsonDocument::fromJson(R"({"version":2,"points":[[47.1,8.1,20],[47.2,8.2,30.5],[47.3,8.3,40]]})").object();
}

} // namespace

// The cases fall into two groups. Those built on _offlineVehicle() exercise the controller alone,
// while those built on a PlanStation run real transfers and wait for signals with a 20 second
// limit. Each case makes its own plan, so points, current index and dirty mark do not carry over
// between cases; the shared station does, and init() restores it.
class RallyPointControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void newController();
    void addPointAltitude_data();
    void addPointAltitude();
    void currentPointAfterRemoval();
    void editsMarkDirty_data();
    void editsMarkDirty();
    void cleaningReportsTwice();
    void sectionRoundTrip();
    void badSectionsKeepPoints_data();
    void badSectionsKeepPoints();
    void offlineTransfersRefused();
    void transfersWithFakeVehicle();
    void refusedUploadStaysDirty();
    void unrequestedDownload_data();
    void unrequestedDownload();
    void supportNeedsRallyCapability();
    void noManagerVehicleKeepsPoints();

private:
    std::unique_ptr<PlanMasterController> _plan(Vehicle* vehicle);
    // The type matters only to addPointAltitude, where it decides the altitude of the first point;
    // the other cases take the quadrotor.
    Vehicle* _offlineVehicle(MAV_TYPE type = MAV_TYPE_QUADROTOR) { return _bed.vehicle(MAV_AUTOPILOT_PX4, type); }
    // 0 stands for the station's own default capabilities, not for a vehicle without any.
    std::unique_ptr<PlanStation> _station(uint64_t capabilities = 0);
    // The fake vehicle most cases share (its connect takes seconds): no faults, this
    // station in control, at the start of each case.
    PlanStation* _sharedStation();

    PlanItemTestBed _bed;
    // Empty until a case first asks for it through _sharedStation(), so a run of offline cases
    // alone does not pay for the connect. Declared after _bed, it would also be destroyed before
    // it.
    std::unique_ptr<PlanStation> _shared;
};

void RallyPointControllerTest::initTestCase()
{
    _bed.start();
}

void RallyPointControllerTest::cleanupTestCase()
{
    // The station goes first, while the bed it was started under is still running.
    _shared.reset();
    _bed.stop();
}

// Qt Test runs this before each test function and before each data row, so rows are isolated too.
// It undoes what refusedUploadStaysDirty (faults) and unrequestedDownload (station in control)
// leave on the shared station. The peer's mission items are not set here: a case that needs
// particular items uploads them or calls setItems.
void RallyPointControllerTest::init()
{
    _bed.reset();
    if (_shared) {
        _shared->peer.setFaults(FakeMissionPeer::Faults());
        _shared->rally()->setIsController(true);
    }
}

// Returns null if the station did not start. _shared then stays empty, so the next case tries
// again; callers must check the pointer before using it. The fixture keeps ownership.
PlanStation* RallyPointControllerTest::_sharedStation()
{
    if (!_shared) {
        _shared = _station();
    }
    return _shared.get();
}

std::unique_ptr<PlanMasterController> RallyPointControllerTest::_plan(Vehicle* vehicle)
{
    auto plan = std::make_unique<PlanMasterController>(vehicle);
    // false starts the controller for the plan view, the mode whose rules unrequestedDownload
    // checks. Only the rally point controller is started here.
    plan->rallyPointController()->start(false);
    return plan;
}

// Hands back a station only after start() succeeded; on failure the half-made one is destroyed and
// the caller gets null.
std::unique_ptr<PlanStation> RallyPointControllerTest::_station(uint64_t capabilities)
{
    auto station = capabilities ? std::make_unique<PlanStation>(capabilities) : std::make_unique<PlanStation>();
    if (!station->start()) {
        return nullptr;
    }
    return station;
}

void RallyPointControllerTest::newController()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    QCOMPARE(rally->points()->count(), 0);
    // With no points the current point is null and its index is -1; the two go together, as they
    // do again when currentPointAfterRemoval empties the list.
    QVERIFY(!rally->currentRallyPoint());
    QCOMPARE(rally->currentRallyPointIndex(), -1);
    QVERIFY(!rally->dirty());
    QVERIFY(!rally->containsItems());
    QCOMPARE(rally->editorQml(), QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml"));
    QVERIFY(rally->supported());
}

// The first point has no predecessor to copy from, so its altitude depends on the kind of vehicle:
// 0 m for a multirotor, 50 m for a fixed wing.
void RallyPointControllerTest::addPointAltitude_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<double>("firstAltitude");
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR) << 0.0;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << 50.0;
}

void RallyPointControllerTest::addPointAltitude()
{
    QFETCH(int, vehicleType);
    QFETCH(double, firstAltitude);
    auto plan = _plan(_offlineVehicle(MAV_TYPE(vehicleType)));
    RallyPointController* rally = plan->rallyPointController();
    QSignalSpy containsItems(rally, &PlanElementController::containsItemsChanged);
    QSignalSpy current(rally, &RallyPointController::currentRallyPointChanged);

    // The 999 must be ignored: only the latitude and longitude of the given coordinate are used,
    // so the point ends up at 0 or 50 m.
    rally->addPoint(QGeoCoordinate(47.1, 8.1, 999));
    QCOMPARE(rally->points()->count(), 1);
    QCOMPARE(pointAt(rally, 0)->coordinate().altitude(), firstAltitude);
    QCOMPARE(pointAt(rally, 0)->coordinate().latitude(), 47.1);
    QCOMPARE(rally->currentRallyPoint(), pointAt(rally, 0));
    QCOMPARE(rally->currentRallyPointIndex(), 0);
    QCOMPARE(current.count(), 1);
    QCOMPARE(containsItems.last()[0].toBool(), true);
    QVERIFY(rally->dirty());

    // Every further point takes the altitude of the last point in the list.
    pointAt(rally, 0)->setCoordinate(QGeoCoordinate(47.1, 8.1, 33));
    // The altitude is read from the last point as it is now, not as it was when added: the first
    // point began at 0 or 50 m and was moved to 33 m, so the second gets 33.
    rally->addPoint(QGeoCoordinate(47.2, 8.2));
    QCOMPARE(pointAt(rally, 1)->coordinate().altitude(), 33.0);
    QCOMPARE(rally->currentRallyPointIndex(), 1);
}

void RallyPointControllerTest::currentPointAfterRemoval()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    QString error;
    QVERIFY2(rally->load(threePoints(), error), qPrintable(error));
    QCOMPARE(rally->currentRallyPointIndex(), 0);
    // Taken before anything is removed, because the indices shift: the third point is at index 2
    // here and at index 1 after the first removal.
    RallyPoint* second = pointAt(rally, 1);
    RallyPoint* third = pointAt(rally, 2);

    rally->removePoint(pointAt(rally, 0));
    QCOMPARE(rally->points()->count(), 2);
    // The removed point was current at index 0. The index stays and the point that moved into that
    // place becomes current.
    QCOMPARE(rally->currentRallyPoint(), second);
    QCOMPARE(rally->currentRallyPointIndex(), 0);
    QVERIFY(rally->dirty());

    // The last one gone: the one now last is current.
    rally->setCurrentRallyPoint(third);
    QCOMPARE(rally->currentRallyPointIndex(), 1);
    rally->removePoint(third);
    QCOMPARE(rally->currentRallyPoint(), second);
    QCOMPARE(rally->currentRallyPointIndex(), 0);

    // An object that is not one of the points changes nothing but the current point.
    QObject stranger;
    // Cleaned first, since the earlier removals left the plan dirty and would hide a mark wrongly
    // set by the next call.
    rally->setDirty(false);
    rally->removePoint(&stranger);
    QCOMPARE(rally->points()->count(), 1);
    QVERIFY(!rally->dirty());
    QCOMPARE(rally->currentRallyPoint(), second);

    // Removing the only point is still an edit: the plan ends up empty and dirty, with no current
    // point.
    rally->removePoint(second);
    QCOMPARE(rally->points()->count(), 0);
    QVERIFY(!rally->currentRallyPoint());
    QCOMPARE(rally->currentRallyPointIndex(), -1);
    QVERIFY(rally->dirty());
}

void RallyPointControllerTest::editsMarkDirty_data()
{
    QTest::addColumn<bool>("fromFile");
    // Selects the case in the switch of editsMarkDirty; the two must be kept in step.
    QTest::addColumn<int>("edit");
    QTest::newRow("added, dragged") << false << 0;
    QTest::newRow("added, altitude typed") << false << 1;
    QTest::newRow("from file, dragged") << true << 0;
    QTest::newRow("from file, latitude typed") << true << 2;
    QTest::newRow("from file, altitude typed") << true << 1;
    QTest::newRow("from file, removed") << true << 3;
    QTest::newRow("from file, all removed") << true << 4;
    QTest::newRow("from file, one added") << true << 5;
}

// Every change of a point, by drag on the map or in the editor's fields, is an edit of
// the plan, whether the point was added here or read from a plan file.
void RallyPointControllerTest::editsMarkDirty()
{
    QFETCH(bool, fromFile);
    QFETCH(int, edit);
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    if (fromFile) {
        QString error;
        QVERIFY2(rally->load(threePoints(), error), qPrintable(error));
    } else {
        // Two points, because the edits below work on index 1. Adding marks the plan dirty, hence
        // the explicit cleaning; a load ends clean by itself.
        rally->addPoint(QGeoCoordinate(47.1, 8.1));
        rally->addPoint(QGeoCoordinate(47.2, 8.2));
        rally->setDirty(false);
    }
    QVERIFY(!rally->dirty());
    QSignalSpy dirty(rally, &DirtyState::dirtyChanged);
    // The controller has two signals named dirtyChanged, one from each base. The class in the
    // member pointer picks which one is watched, and both must fire.
    QSignalSpy elementDirty(rally, &PlanElementController::dirtyChanged);

    RallyPoint* point = pointAt(rally, 1);
    // The editor's text fields: longitude, latitude, altitude.
    const QVariantList fields = point->textFieldFacts();
    switch (edit) {
    // A drag on the map changes latitude and longitude only, so the point's present altitude is
    // passed back in.
    case 0: point->setCoordinate(QGeoCoordinate(47.25, 8.25, point->coordinate().altitude())); break;
    // The rally point's own test shows that a typed value emits coordinateChanged but leaves the
    // point itself clean. The controller therefore cannot rely on the points' dirty marks alone to
    // notice this edit.
    case 1: fields[2].value<Fact*>()->setRawValue(77.0); break;
    case 2: fields[1].value<Fact*>()->setRawValue(47.201); break;
    // Cases 3 and 4 take the point out of the list, so neither point nor fields may be used after
    // the switch.
    case 3: rally->removePoint(point); break;
    case 4: rally->removeAll(); break;
    case 5: rally->addPoint(QGeoCoordinate(47.4, 8.4)); break;
    }
    QVERIFY(rally->dirty());
    // One edit gives one report on each signal, even where it both moves a point and marks that
    // point dirty.
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(elementDirty.count(), 1);
    QCOMPARE(elementDirty[0][0].toBool(), true);
}

// The plan master listens to the element's own dirty signal: a clean plan hears of it too.
void RallyPointControllerTest::cleaningReportsTwice()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    // Moving the point makes the point dirty as well as the plan, so that the cleaning below has
    // both to clear.
    pointAt(rally, 0)->setCoordinate(QGeoCoordinate(47.2, 8.2, 0));
    QVERIFY(pointAt(rally, 0)->dirty());
    QSignalSpy dirty(rally, &DirtyState::dirtyChanged);
    QSignalSpy elementDirty(rally, &PlanElementController::dirtyChanged);
    // Cleaning the plan must reach down to its points. A point left dirty would have no change of
    // state to report at its next drag.
    rally->setDirty(false);
    QVERIFY(!pointAt(rally, 0)->dirty());
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(elementDirty.count(), 1);
    QCOMPARE(elementDirty[0][0].toBool(), false);
    // Already clean, so nothing changes and the count stays at 1.
    rally->setDirty(false);
    QCOMPARE(elementDirty.count(), 1);
}

void RallyPointControllerTest::sectionRoundTrip()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    // Set before the second point is added, so that 25.5 is inherited and must appear in both
    // saved points.
    pointAt(rally, 0)->setCoordinate(QGeoCoordinate(47.1, 8.1, 25.5));
    rally->addPoint(QGeoCoordinate(47.2, 8.2));
    const QJsonObject json = sectionOf(rally);
    QCOMPARE(json[QStringLiteral("version")].toInt(), 2);
    const QJsonArray points = json[QStringLiteral("points")].toArray();
    QCOMPARE(points.count(), 2);
    // The file puts latitude first, whereas textFieldFacts() begins with longitude.
    QCOMPARE(points[1].toArray(), QJsonArray({ 47.2, 8.2, 25.5 }));

    auto loadedPlan = _plan(_offlineVehicle());
    RallyPointController* loaded = loadedPlan->rallyPointController();
    // Gives the load something to replace: the count must become 2, not 3. It also makes this plan
    // dirty, so the clean state after loading is a change and elementDirty fires once.
    loaded->addPoint(QGeoCoordinate(40, 9));
    QSignalSpy elementDirty(loaded, &PlanElementController::dirtyChanged);
    QString error;
    QVERIFY2(loaded->load(json, error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(loaded->points()->count(), 2);
    QCOMPARE(pointAt(loaded, 0)->coordinate(), QGeoCoordinate(47.1, 8.1, 25.5));
    QCOMPARE(pointAt(loaded, 1)->coordinate(), QGeoCoordinate(47.2, 8.2, 25.5));
    QCOMPARE(loaded->currentRallyPoint(), pointAt(loaded, 0));
    QVERIFY(!loaded->dirty());
    QCOMPARE(elementDirty.count(), 1);
    // Saving what was just loaded gives the same section again, so nothing is lost or rounded on
    // the way through.
    QCOMPARE(sectionOf(loaded), json);
}

void RallyPointControllerTest::badSectionsKeepPoints_data()
{
    QTest::addColumn<QByteArray>("section");
    // A text ending in ": " is only the expected beginning, as the rest describes the detail; the
    // other texts must match in full.
    QTest::addColumn<QString>("error");
    QTest::newRow("no version") << QByteArray(R"({"points":[[47.5,8.5,10]]})")
                                << QStringLiteral("The following required keys are missing: version");
    QTest::newRow("version 1") << QByteArray(R"({"version":1,"points":[[47.5,8.5,10]]})") << QStringLiteral("Rally Points supports version 2");
    // The points are missing here too, yet the version is what gets reported: it is checked before
    // the other keys.
    QTest::newRow("version 1, nothing else") << QByteArray(R"({"version":1})") << QStringLiteral("Rally Points supports version 2");
    QTest::newRow("version 3") << QByteArray(R"({"version":3,"points":[]})") << QStringLiteral("Rally Points supports version 2");
    QTest::newRow("points missing") << QByteArray(R"({"version":2})") << QStringLiteral("The following required keys are missing: points");
    // The first point is good and the second is not, so adding points while still reading would
    // leave 47.5, 8.5 in the plan.
    QTest::newRow("point without altitude") << QByteArray(R"({"version":2,"points":[[47.5,8.5,10],[47.6,8.6]]})") << QStringLiteral("Rally: ");
    QTest::newRow("point not an array") << QByteArray(R"({"version":2,"points":[[47.5,8.5,10],"x"]})") << QStringLiteral("Rally: ");
}

// A section that cannot be read keeps the plan's points, its current point and its
// dirty state, and says why.
void RallyPointControllerTest::badSectionsKeepPoints()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, error);
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    QString errorString;
    QVERIFY2(rally->load(threePoints(), errorString), qPrintable(errorString));
    // A load makes index 0 current, so index 2 is chosen here: a refused load that reset the
    // current point would be seen.
    rally->setCurrentRallyPoint(pointAt(rally, 2));
    const QJsonObject before = sectionOf(rally);

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(section, &parse);
    // Guards the table itself. Text that is not JSON would give an empty object, and the load
    // would then fail for the wrong reason.
    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable(parse.errorString()));
    QSignalSpy containsItems(rally, &PlanElementController::containsItemsChanged);
    QSignalSpy dirty(rally, &DirtyState::dirtyChanged);
    QVERIFY(!rally->load(document.object(), errorString));
    if (error.endsWith(QLatin1String(": "))) {
        QVERIFY2(errorString.startsWith(error) && errorString.length() > error.length(), qPrintable(errorString));
    } else {
        QCOMPARE(errorString, error);
    }
    QCOMPARE(sectionOf(rally), before);
    QCOMPARE(rally->currentRallyPointIndex(), 2);
    QVERIFY(!rally->dirty());
    // Comparing before and after would miss a list that was cleared and refilled; the silent
    // signals show that nothing was touched in between.
    QCOMPARE(containsItems.count(), 0);
    QCOMPARE(dirty.count(), 0);
}

void RallyPointControllerTest::offlineTransfersRefused()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    // Each expected warning has to be announced before the call that logs it, and the case fails
    // if one does not come.
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::sendToVehicle called while offline");
    rally->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::loadFromVehicle called while offline");
    rally->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::removeAllFromVehicle called while offline");
    rally->removeAllFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::showPlanFromManagerVehicle called while offline");
    // Offline this returns true, and like the three calls above it leaves the point and the dirty
    // mark as they were.
    QVERIFY(rally->showPlanFromManagerVehicle());
    QVERIFY(rally->dirty());
    QCOMPARE(rally->points()->count(), 1);
}

// Up to the fake vehicle and back: clean once the vehicle took the points; downloaded
// points are edits of the plan when moved.
void RallyPointControllerTest::transfersWithFakeVehicle()
{
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    RallyPointController* rally = plan->rallyPointController();
    QVERIFY(rally->supported());
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    // The second point inherits this altitude, which is why both downloaded points are expected at
    // 45 m.
    pointAt(rally, 0)->setCoordinate(QGeoCoordinate(47.1, 8.1, 45));
    rally->addPoint(QGeoCoordinate(47.2, 8.2));

    // Watches the manager, which reports the end of the transfer, and is connected before the
    // upload starts so that the report cannot be missed.
    QSignalSpy sent(station->rally(), &RallyPointManager::sendComplete);
    rally->sendToVehicle();
    QVERIFY(rally->syncInProgress());
    // Starting the upload does not clean the plan; that waits for the vehicle's answer.
    QVERIFY(rally->dirty());
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    // The argument is an error flag: false means the vehicle took the points.
    QCOMPARE(sent[0][0].toBool(), false);
    QVERIFY(!rally->dirty());
    QCOMPARE(station->peer.items(MAV_MISSION_TYPE_RALLY).count(), 2);

    // A second plan on the same vehicle. The first one did not ask for this download and is clean
    // with this station in control, so by the rule in unrequestedDownload it keeps its points, and
    // they can serve as the reference below.
    auto other = _plan(station->vehicle);
    RallyPointController* downloaded = other->rallyPointController();
    QSignalSpy loaded(downloaded, &RallyPointController::loadComplete);
    downloaded->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(downloaded->points()->count(), 2);
    for (int i = 0; i < 2; i++) {
        // distanceTo gives metres, so 5 cm is allowed for what the position loses in transfer. The
        // altitude of 45 has to come back exactly.
        QVERIFY(pointAt(downloaded, i)->coordinate().distanceTo(pointAt(rally, i)->coordinate()) < 0.05);
        QCOMPARE(pointAt(downloaded, i)->coordinate().altitude(), 45.0);
    }
    QCOMPARE(downloaded->currentRallyPointIndex(), 0);
    QVERIFY(!downloaded->dirty());
    pointAt(downloaded, 1)->setCoordinate(QGeoCoordinate(47.3, 8.3, 45));
    QVERIFY(downloaded->dirty());

    // Cleared on the vehicle: the plan follows.
    QSignalSpy removed(station->rally(), &RallyPointManager::removeAllComplete);
    rally->removeAllFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 20000);
    QCOMPARE(removed[0][0].toBool(), false);
    // Waited for separately, so the case does not depend on the plan being emptied by the time the
    // manager's signal arrives.
    QTRY_COMPARE_WITH_TIMEOUT(rally->points()->count(), 0, 20000);
    QVERIFY(!rally->dirty());
}

// The vehicle refuses the points: the plan stays dirty, says so in the log, and keeps them.
void RallyPointControllerTest::refusedUploadStaysDirty()
{
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    RallyPointController* rally = plan->rallyPointController();
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    const QJsonObject planned = sectionOf(rally);
    // Set on the shared station, so it would spoil later cases if init() did not reset the faults.
    station->peer.faults().finalResult = MAV_MISSION_DENIED;

    QSignalSpy sent(station->rally(), &RallyPointManager::sendComplete);
    QSignalSpy dirty(rally, &DirtyState::dirtyChanged);
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController: the vehicle did not take the rally points, the plan keeps its changes");
    rally->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent[0][0].toBool(), true);
    QVERIFY(rally->dirty());
    // No signal at all: the plan must stay dirty throughout, not turn clean on sending and dirty
    // again on the refusal.
    QCOMPARE(dirty.count(), 0);
    QCOMPARE(sectionOf(rally), planned);

    // An edit while the next upload runs keeps the plan dirty although it went through.
    station->peer.faults().finalResult = MAV_MISSION_ACCEPTED;
    rally->sendToVehicle();
    QVERIFY(rally->syncInProgress());
    // Made after the upload began, so the vehicle has accepted an older position than the plan now
    // holds. Cleaning the plan on success would hide that difference.
    pointAt(rally, 0)->setCoordinate(QGeoCoordinate(47.15, 8.15, 0));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 20000);
    QCOMPARE(sent[1][0].toBool(), false);
    QVERIFY(rally->dirty());
}

void RallyPointControllerTest::unrequestedDownload_data()
{
    QTest::addColumn<bool>("controlHere");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("replaced");
    // The only row in which both conditions hold; each of the other two breaks just one of them,
    // so either is shown to be enough to keep the points.
    QTest::newRow("clean, another station in control") << false << false << true;
    QTest::newRow("clean, this station in control") << true << false << false;
    QTest::newRow("dirty, another station in control") << false << true << false;
}

// In the plan view, points that arrive without a request from this plan replace the
// plan's points only when the plan is clean and another station is the vehicle's
// controlling station.
void RallyPointControllerTest::unrequestedDownload()
{
    QFETCH(bool, controlHere);
    QFETCH(bool, dirty);
    QFETCH(bool, replaced);
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    // One point against the plan's three, at another place and altitude, so a replaced plan cannot
    // be mistaken for a kept one.
    station->peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.39, 8.54, 60, 1),
    });
    auto plan = _plan(station->vehicle);
    RallyPointController* rally = plan->rallyPointController();
    QString error;
    QVERIFY2(rally->load(threePoints(), error), qPrintable(error));
    // Has to follow the load, which leaves the plan clean.
    rally->setDirty(dirty);
    const QJsonObject local = sectionOf(rally);
    station->rally()->setIsController(controlHere);

    // The manager's signal proves that the download arrived; the controller's own one tells
    // whether this plan took it. Without the first, a download that failed to come would pass for
    // one that was rightly ignored.
    QSignalSpy managerLoaded(station->rally(), &RallyPointManager::loadComplete);
    QSignalSpy loaded(rally, &RallyPointController::loadComplete);
    // Asked of the manager directly, past the plan's controller, which is what makes the download
    // unrequested for this plan.
    station->rally()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(managerLoaded.count(), 1, 20000);
    QCOMPARE(loaded.count(), replaced ? 1 : 0);
    if (replaced) {
        QCOMPARE(rally->points()->count(), 1);
        QVERIFY(pointAt(rally, 0)->coordinate().distanceTo(QGeoCoordinate(47.39, 8.54)) < 0.05);
        QCOMPARE(pointAt(rally, 0)->coordinate().altitude(), 60.0);
        QCOMPARE(rally->currentRallyPoint(), pointAt(rally, 0));
        QVERIFY(!rally->dirty());
    } else {
        QCOMPARE(sectionOf(rally), local);
        QCOMPARE(rally->dirty(), dirty);
    }
}

void RallyPointControllerTest::supportNeedsRallyCapability()
{
    // A station of its own, since the shared one has the rally capability.
    // MAV_PROTOCOL_CAPABILITY_MISSION_RALLY is left out of the list; missions and geofences
    // remain. It is declared before the plan, so the plan using its vehicle is destroyed first.
    std::unique_ptr<PlanStation> station = _station(MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                                                    | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE);
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    QVERIFY(!plan->rallyPointController()->supported());

    PlanStation* withRally = _sharedStation();
    QVERIFY(withRally);
    QSignalSpy supported(plan->rallyPointController(), &PlanElementController::supportedChanged);
    // Support is judged anew for each manager vehicle: it goes from false to true here, and the
    // signal carries the new value.
    plan->setManagerVehicle(withRally->vehicle);
    QVERIFY(plan->rallyPointController()->supported());
    QVERIFY(!supported.isEmpty());
    QCOMPARE(supported.last()[0].toBool(), true);
}

void RallyPointControllerTest::noManagerVehicleKeepsPoints()
{
    auto plan = _plan(_offlineVehicle());
    RallyPointController* rally = plan->rallyPointController();
    QString error;
    QVERIFY2(rally->load(threePoints(), error), qPrintable(error));
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::managerVehicleChanged managerVehicle=NULL");
    // The points belong to the plan rather than to the vehicle, so losing the vehicle takes away
    // support and transfers but not the three points.
    plan->setManagerVehicle(nullptr);
    QCOMPARE(rally->points()->count(), 3);
    QVERIFY(!rally->supported());
    QVERIFY(!rally->syncInProgress());
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::loadFromVehicle called while offline");
    // Without a manager vehicle the controller counts as offline: the request is refused with the
    // same warning as in offlineTransfersRefused, and does not clear the list first.
    rally->loadFromVehicle();
    QCOMPARE(rally->points()->count(), 3);
}

QTEST_MAIN(RallyPointControllerTest)
#include "tst_RallyPointController.moc"

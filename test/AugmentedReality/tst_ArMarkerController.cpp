// The marker controller with a fake vehicle over UDP loopback (its camera, its gimbal as
// gimbal manager and its visual position service) and the loopback terrain service:
// markers projected into the picture every cycle, the setting that hides them, placing
// from the map at the home altitude, and placing from a click in the video through the
// terrain, refined by the vehicle's answer when it offers one.

#include "ArMarkerController.h"
#include "AppSettings.h"
#include "FakeCamera.h"
#include "FakeGimbal.h"
#include "FakePixelToLla.h"
#include "GeoToImage.h"
#include "GimbalManager.h"
#include "GimbalSettings.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "PlanItemTestSupport.h"
#include "SettingsManager.h"
#include "Terrain/TerrainIntersection.h"
#include "VehicleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
// Height the loopback terrain service is given, and the altitude that markers set on the ground
// must end up with. With the vehicle at 488 m the camera is 488 - 432.5 = 55.5 m above it.
constexpr double kTerrainHeight = 432.5;    // the fake vehicle flies at 488 m AMSL
}

// The tests share one connected vehicle, controller and set of fakes, built once in initTestCase.
// init clears the markers and messages and restores the service answer and gimbal angle before
// each test. The registry flag, the home position and the count of service requests carry over, so
// tests that depend on the flag set it first and tests that count requests compare with a number
// taken at their start.
class ArMarkerControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void markersAreProjectedIntoThePicture();
    void hidingMarkersStopsTheProjection();
    void mapPlacementTakesTheHomeAltitude();
    void videoClickPlacesOnTheTerrain();
    void visualSolutionRefinesTheMarker();
    void failedVisualSolutionKeepsTheMarker();
    void registryWithoutTheFlagOffersNoVisualSolution();
    void clickAboveTheHorizonPlacesNothing();

private:
    ArMarkerModel* model() const { return _controller->getModel(); }
    // Goes from uid to row to model index and reads the role through data(), as a view would.
    QGeoCoordinate position(const QString& uid) const
    {
        return model()->data(model()->getIndex(model()->_getIndexByUid(uid)), ArMarkerModel::PositionRole).value<QGeoCoordinate>();
    }
    // Takes the newest marker to be in the last row. Call it only with at least one marker,
    // because an empty model would ask for row -1.
    QString lastUid() const { return model()->data(model()->getIndex(model()->rowCount() - 1), ArMarkerModel::UidRole).toString(); }
    // Edits the vehicle's registry directly, emits the change signal itself, then waits until the
    // controller reports the same flag, so a click made afterwards takes the intended path.
    void setVisualSolution(bool offered)
    {
        // The value goes in unquoted, as a JSON boolean: true gives "value": true, not the string
        // "true".
        _vehicle->registry().update(QStringLiteral(R"({"Apps": {"HasPrecisionPlotting": {"type": "Bool", "value": %1}}})")
                                        .arg(offered ? "true" : "false")
                                        .toStdString());
        emit _vehicle->registryChanged(_vehicle);
        QTRY_COMPARE(_controller->supportsVisualSolution(), offered);
    }

    PlanItemTestBed _bed;
    std::unique_ptr<VehicleFixture> _f;
    // The camera, gimbal and service below are built on a raw pointer to this object, so it has to
    // outlive them.
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeCamera> _camera;
    std::unique_ptr<FakeGimbal> _gimbal;
    std::unique_ptr<FakePixelToLla> _service;
    std::unique_ptr<ArMarkerController> _controller;
    // Not owned here: it comes from the fixture and is of use only while _f exists.
    Vehicle* _vehicle = nullptr;
    QStringList _messages;
};

void ArMarkerControllerTest::initTestCase()
{
    // Qt can carry this type in queued signals and recorded signal arguments only once it is
    // registered.
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
    _bed.reset();
    _bed.terrainHeight = kTerrainHeight;
    _bed.settings->manager->appSettings()->showMarkersInVideo()->setRawValue(true);
    _f = std::make_unique<VehicleFixture>();
    _f->host.appSettingsValue = _bed.settings->manager->appSettings();

    ArMarkerController::Environment env;
    env.vehicles = &_f->manager;
    env.markerFilterTime = _bed.settings->manager->gimbalSettings()->markerFilterTime();
    env.showMarkersInVideo = _bed.settings->manager->appSettings()->showMarkersInVideo();
    // A fixed frame time, so that visualSolutionRefinesTheMarker can look for exactly this number
    // in the request.
    env.frameTimestamp = []() -> quint64 { return 1700000000777ULL; };
    env.showMessage = [this](const QString& text, int) { _messages << text; };
    _controller = std::make_unique<ArMarkerController>(env);
    // The environment holds a pointer to the settings Fact, so this writes the shared setting
    // itself although the controller already exists.
    env.markerFilterTime->setRawValue(300);

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _camera = std::make_unique<FakeCamera>(_fake.get());
    _gimbal = std::make_unique<FakeGimbal>(_fake.get());
    _service = std::make_unique<FakePixelToLla>(_fake.get(), MAV_COMP_ID_CAMERA);
    // Looking straight down.
    _gimbal->setAttitude(0, -90, 0);
    // The devices exist and the gimbal points down before the link opens; telemetry, heartbeats
    // and gimbal messages start after it.
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startTelemetry(50);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    _camera->startHeartbeats(200);
    _gimbal->start(100);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid(), 10000);
    // currentCameraInstance() is dereferenced below, so both the manager and the instance must be
    // there first.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->cameraManager() && _vehicle->cameraManager()->currentCameraInstance(), 15000);
    OrvCameraControl* camera = _vehicle->cameraManager()->currentCameraInstance();
    // Projection needs a real field of view and gimbal orientation. Waiting for both here keeps
    // connection time out of the timeouts of the single tests.
    QTRY_VERIFY_WITH_TIMEOUT(camera->currentFov().width() > 1 && camera->currentFov().height() > 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->gimbalManager()->hasGimbal() && _vehicle->gimbalManager()->absoluteOrientation(), 15000);
    QVERIFY(_controller->projectionRunning());
}

// Takes things down from user to used: the controller before the vehicle manager and settings it
// points to, the devices before the fake vehicle they were built on, and the test bed last,
// because the fixture's host refers to its settings.
void ArMarkerControllerTest::cleanupTestCase()
{
    _controller.reset();
    _service.reset();
    _gimbal.reset();
    _camera.reset();
    _fake.reset();
    _f.reset();
    _bed.stop();
}

void ArMarkerControllerTest::init()
{
    _controller->removeAllArMarker();
    _controller->setAffiliationType(OrvaneQmlGlobal::Hostile);
    _messages.clear();
    // Undoes the Reject answer that failedVisualSolutionKeepsTheMarker leaves behind.
    _service->setAnswer(FakePixelToLla::Answer::AcceptAndLocate);
    _gimbal->setAttitude(0, -90, 0);
}

void ArMarkerControllerTest::markersAreProjectedIntoThePicture()
{
    const QGeoCoordinate vehicle = _vehicle->coordinate();
    // Straight below the camera, and far behind and above it.
    _controller->addCoTMarker(QStringLiteral("Below"), QStringLiteral("below"), OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate(vehicle.latitude(), vehicle.longitude(), kTerrainHeight));
    // 3000 m due north and 500 m higher than the vehicle: from 488 m that is 988 m, while the
    // camera looks at the ground.
    _controller->addCoTMarker(QStringLiteral("Away"), QStringLiteral("away"), OrvaneQmlGlobal::Neutral, QString(),
                              vehicle.atDistanceAndAzimuth(3000, 0, 500));
    ArMarker* below = model()->markerByUid(QStringLiteral("below"));
    ArMarker* away = model()->markerByUid(QStringLiteral("away"));
    // The views hear of the new places on the main thread only: the pool computes them,
    // the model is written here.
    int changes = 0;
    int offThread = 0;
    // The direct connection runs the lambda in whichever thread emits. The default type would
    // queue a signal from a pool thread to the main thread, and offThread would stay 0 even for a
    // wrong write.
    QMetaObject::Connection watch = connect(model(), &QAbstractItemModel::dataChanged, this,
                                            [&](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                                                if (roles.contains(ArMarkerModel::VideoPositionRole)) {
                                                    ++changes;
                                                    offThread += QThread::currentThread() != qApp->thread() ? 1 : 0;
                                                }
                                            }, Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(below->getVideoPosition() != QPointF(0, 0), 3000);
    // One change could come from a single pass; more than 20 show that the projection keeps
    // repeating.
    QTRY_VERIFY(changes > 20);
    // The lambda holds references to local counters, so it must be cut off before they go out of
    // scope.
    disconnect(watch);
    QCOMPARE(offThread, 0);
    // The marker under a camera looking straight down belongs in the middle: each coordinate
    // between 0.48 and 0.52.
    QTRY_VERIFY(std::abs(below->getVideoPosition().x() - 0.5) < 0.02 && std::abs(below->getVideoPosition().y() - 0.5) < 0.02);
    // Outside the picture (whose edges are 0 and 1), so the video does not show it.
    QTRY_VERIFY(away->getVideoPosition() != QPointF(0, 0));
    const QPointF p = away->getVideoPosition();
    // One coordinate outside 0 to 1 is enough: a point such as (0.5, 1.7) is out of the picture.
    QVERIFY2(p.y() < 0 || p.y() > 1 || p.x() < 0 || p.x() > 1, qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
}

void ArMarkerControllerTest::hidingMarkersStopsTheProjection()
{
    _controller->addCoTMarker(QStringLiteral("Below"), QStringLiteral("below"), OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate(_vehicle->coordinate().latitude(), _vehicle->coordinate().longitude(), kTerrainHeight));
    ArMarker* marker = model()->markerByUid(QStringLiteral("below"));
    QTRY_VERIFY(marker->getVideoPosition() != QPointF(0, 0));
    Fact* show = _bed.settings->manager->appSettings()->showMarkersInVideo();
    show->setRawValue(false);
    // Compared without waiting: the position must be back at (0, 0), the value for "not in the
    // picture", by the time setRawValue returns.
    QCOMPARE(marker->getVideoPosition(), QPointF(0, 0));
    QVERIFY(!_controller->projectionRunning());
    // Leaves time for a projection already under way to deliver a late result, which must not
    // bring the position back.
    QTest::qWait(150);
    QCOMPARE(marker->getVideoPosition(), QPointF(0, 0));
    show->setRawValue(true);
    QVERIFY(_controller->projectionRunning());
    QTRY_VERIFY(marker->getVideoPosition() != QPointF(0, 0));
}

void ArMarkerControllerTest::mapPlacementTakesTheHomeAltitude()
{
    mavlink_message_t home;
    const float q[4] = {1, 0, 0, 0};
    // MAVLink carries degrees times 1e7 and millimetres: 473977420 is 47.397742 degrees and 470000
    // is 470 m.
    mavlink_msg_home_position_pack(1, 1, &home, 473977420, 85455940, 470000, 0, 0, 0, q, 0, 0, 0, 0);
    _fake->finalize(home);
    _fake->sendMessage(home);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->homePosition().isValid(), 5000);
    QCOMPARE(_vehicle->homePosition().altitude(), 470.0);

    // The 10 m given here differs from both the home altitude and the terrain, so the checks show
    // that it is replaced.
    _controller->addArMarkerMap(QGeoCoordinate(47.3981, 8.5461, 10));
    const QString uid = lastUid();
    // Read with no wait in between, because the terrain answer later changes 470 to 432.5.
    QCOMPARE(position(uid).altitude(), 470.0);
    QCOMPARE(model()->markerByUid(uid)->getAffiliationType(), OrvaneQmlGlobal::Hostile);
    // Then the ground's height there.
    QTRY_COMPARE_WITH_TIMEOUT(position(uid).altitude(), kTerrainHeight, 5000);
}

void ArMarkerControllerTest::videoClickPlacesOnTheTerrain()
{
    setVisualSolution(false);
    const int requests = _service->requests().count();
    const QGeoCoordinate vehicle = _vehicle->coordinate();
    _controller->addArMarkerVideo(QPointF(0.5, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
    const QGeoCoordinate placed = position(lastUid());
    // distanceTo ignores altitude, so this checks the horizontal place only; the height has its
    // own check next.
    QVERIFY2(placed.distanceTo(QGeoCoordinate(vehicle.latitude(), vehicle.longitude())) < 10, qPrintable(placed.toString()));
    QVERIFY2(std::abs(placed.altitude() - kTerrainHeight) < 1.0, qPrintable(placed.toString()));
    // A request would arrive over UDP after the marker appears, so the count is compared only
    // after a pause.
    QTest::qWait(200);
    QCOMPARE(_service->requests().count(), requests);
    QVERIFY(!model()->data(model()->getIndex(0), ArMarkerModel::HighAccuracyRole).toBool());
}

void ArMarkerControllerTest::visualSolutionRefinesTheMarker()
{
    setVisualSolution(true);
    // 433.75 m is not the terrain's 432.5 m, so the final position can only come from the service.
    _service->setPosition(47.39791, 8.54572, 433.75);
    const int requests = _service->requests().count();
    // Different x and y would reveal swapped axes, and both values are exact in float, so the
    // request fields can be compared directly.
    _controller->addArMarkerVideo(QPointF(0.5, 0.25));
    QTRY_COMPARE_WITH_TIMEOUT(_service->requests().count(), requests + 1, 10000);
    const mavlink_pixel_to_lla_request_t sent = _service->requests().last();
    QCOMPARE(sent.camera_id, uint8_t(MAV_COMP_ID_CAMERA));
    QCOMPARE(sent.img_unix_ts, 1700000000777ULL);
    QCOMPARE(sent.img_rel_x, 0.5f);
    QCOMPARE(sent.img_rel_y, 0.25f);
    // The marker is already in the model when the request has gone out; the answer then moves this
    // same uid instead of adding a second row.
    QCOMPARE(model()->rowCount(), 1);
    const QString uid = lastUid();
    QTRY_VERIFY(model()->data(model()->getIndex(0), ArMarkerModel::HighAccuracyRole).toBool());
    QCOMPARE(position(uid), QGeoCoordinate(47.39791, 8.54572, 433.75));
    QVERIFY(_messages.contains(QStringLiteral("Visual marker solution succeeded")));
    QCOMPARE(_controller->visualSolutionWaitCount(), 0);
}

void ArMarkerControllerTest::failedVisualSolutionKeepsTheMarker()
{
    setVisualSolution(true);
    _service->setAnswer(FakePixelToLla::Answer::Reject);
    _service->setErrorText("no features");
    const int requests = _service->requests().count();
    _controller->addArMarkerVideo(QPointF(0.5, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(_service->requests().count(), requests + 1, 10000);
    // contains() on a string list matches whole entries, so the message must be exactly this text.
    QTRY_VERIFY(_messages.contains(QStringLiteral("Visual marker solution failed")));
    QCOMPARE(model()->rowCount(), 1);
    QVERIFY(std::abs(position(lastUid()).altitude() - kTerrainHeight) < 1.0);
    QVERIFY(!model()->data(model()->getIndex(0), ArMarkerModel::HighAccuracyRole).toBool());
}

void ArMarkerControllerTest::registryWithoutTheFlagOffersNoVisualSolution()
{
    // Starts from true, so that the false below is the effect of the cleared registry and not a
    // leftover.
    setVisualSolution(true);
    // A registry that lacks the flag: no visual solution, and nothing thrown at the slot.
    _vehicle->registry().clear();
    emit _vehicle->registryChanged(_vehicle);
    QCOMPARE(_controller->supportsVisualSolution(), false);
}

void ArMarkerControllerTest::clickAboveTheHorizonPlacesNothing()
{
    setVisualSolution(true);
    _gimbal->setAttitude(0, 20, 0);
    // The click is projected with the orientation the vehicle reports, so wait until the upward
    // tilt has arrived; 10 is well on the way from -90 to 20.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->gimbalManager()->gimbalPitch() > 10, 5000);
    const int requests = _service->requests().count();
    _controller->addArMarkerVideo(QPointF(0.5, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(_messages.contains(QStringLiteral("Failed to add marker: No intersection with terrain found")), 15000);
    QCOMPARE(model()->rowCount(), 0);
    // Even with the visual solution offered, a click that finds no ground must not reach the
    // service, so late requests get time to show up.
    QTest::qWait(200);
    QCOMPARE(_service->requests().count(), requests);
}

// Supplies main() with an application object, whose thread is the one the projection test compares
// against. The moc include after it is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(ArMarkerControllerTest)
#include "tst_ArMarkerController.moc"

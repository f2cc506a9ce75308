// A mission planned and flown against the PX4 autopilot kit from the program's own
// window: the main tool bar's Plan button, a take-off, two waypoints and a return made
// by clicks on the plan view's map around the vehicle, the plan uploaded from the plan
// tool bar, then the fly view, where the vehicle is armed from the arming panel and its
// mission started from the action bar's Mission key, held on its confirmation panel; the
// vehicle's current mission item steps through the items and the vehicle comes back,
// lands and disarms.
//
// The plan view opens before the vehicle is there, with a plan made offline for a
// generic autopilot; once the operator downloads the vehicle's plan in its place, the
// plan is the vehicle's own: its firmware and vehicle type, so that the commands are
// those PX4 takes and the upload is not refused as made for another vehicle, and its
// planned home at the vehicle rather than beside the first item.
//
// KitPlanDriver.cpp starts the kit and then this program as the test user, in one
// network namespace, on an X server of its own (map views need OpenGL).
// SKYLOOM_KIT_PLAN_DIR is the folder for the window's pictures; the program tells the
// driver there that its plan view is open ("planViewOpen"), and the driver then starts
// the kit and names its vehicle's system id ("kitSystemId").

#include "InProcessTests.h"

#include "FirmwarePlugin.h"

#include "MissionController.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "AppSettings.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

QString listText(const QList<int>& values)
{
    QStringList texts;
    for (int value : values) {
        texts << QString::number(value);
    }
    return texts.join(QLatin1Char(','));
}

} // namespace

class KitPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missionPlannedAndFlown();

private:
    QQuickItem* _item(const QString& name) const;
    void _dismissMessages();
    void _click(const QString& name);
    void _slide(const QString& name);
    // Holds the item (the confirmation panel's button) down past its hold time.
    void _hold(const QString& name);
    void _clickMap(const QPointF& fraction);
    void _picture(const QString& name);

    QQuickWindow* _window = nullptr;
};

void KitPlanTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

QQuickItem* KitPlanTest::_item(const QString& name) const
{
    // Pop-ups put their contents into the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

// The autopilot's messages pile up at the bottom of the window, over the buttons: closed
// as the operator closes them.
void KitPlanTest::_dismissMessages()
{
    acceptMessageDialog();
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = nullptr;
        QList<QQuickItem*> pending { area };
        while (!pending.isEmpty() && !close) {
            QQuickItem* next = pending.takeFirst();
            if (next->isVisible() && next->property("text").toString() == QStringLiteral("\u2715")) {
                close = next;
            }
            pending << next->childItems();
        }
        if (!close) {
            break;
        }
        clickItem(_window, close);
    }
}

void KitPlanTest::_click(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, item);
}

void KitPlanTest::_hold(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    QQuickItem* item = _item(name);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::qWait(1300);
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, centre);
}

void KitPlanTest::_slide(const QString& name)
{
    // The arming slider works once the vehicle's guided actions can execute the step.
    QTRY_VERIFY2(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name));
    QVERIFY(slideItem(_window, _item(name), 1.0));
}

void KitPlanTest::_clickMap(const QPointF& fraction)
{
    _dismissMessages();
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map && map->isVisible());
    const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QTest::qWait(50);
}

void KitPlanTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR");
    QTest::qWait(200);
    // The window's root item: the contents with the pop-ups above them.
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QSharedPointer<QQuickItemGrabResult> grab = root->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QVERIFY2(!grab->image().isNull(), qPrintable(name));
    QVERIFY(grab->image().save(QDir(dir).filePath(QStringLiteral("kitPlan_%1.png").arg(name))));
}

void KitPlanTest::missionPlannedAndFlown()
{
    const QDir out(qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR"));
    QVERIFY(out.exists());

    // The plan view from the main tool bar, before the vehicle is there: a plan edited
    // offline for the generic autopilot the operator chose in the settings.
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    appSettings->offlineEditingFirmwareType()->setRawValue(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(MAV_AUTOPILOT_GENERIC));
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* plan = findNamed(_window, QStringLiteral("planMasterController"));
    QVERIFY(plan);
    QVERIFY(plan->property("offline").toBool());
    auto* controllerVehicle = plan->property("controllerVehicle").value<Vehicle*>();
    QVERIFY(controllerVehicle);
    QCOMPARE(int(controllerVehicle->firmwareType()), int(MAV_AUTOPILOT_GENERIC));
    auto* mission = plan->property("missionController").value<MissionController*>();
    QVERIFY(mission);
    QmlObjectListModel* items = mission->visualItems();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.5, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 2, 15000);
    // The driver starts the autopilot now.
    QFile ready(out.filePath(QStringLiteral("planViewOpen")));
    QVERIFY(ready.open(QIODevice::WriteOnly));
    ready.close();

    QTRY_VERIFY_WITH_TIMEOUT(out.exists(QStringLiteral("kitSystemId")), 90000);
    QFile idFile(out.filePath(QStringLiteral("kitSystemId")));
    QVERIFY(idFile.open(QIODevice::ReadOnly));
    const int systemId = idFile.readAll().toInt();
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->px4Firmware());
    QTRY_VERIFY(!plan->property("offline").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    // The offline plan is kept, made for the other autopilot.
    QCOMPARE(mission->visualItems()->count(), 2);
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
    // The operator takes the vehicle's plan instead (its empty mission) with the tool
    // bar's Download: the plan is now the vehicle's, edited for PX4.
    _click(QStringLiteral("planDownloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(mission->visualItems()->count() == 1 && !plan->property("syncInProgress").toBool(), 30000);
    items = mission->visualItems();
    QCOMPARE(int(controllerVehicle->firmwareType()), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(int(controllerVehicle->vehicleType()), int(vehicle->vehicleType()));
    // The estimator's position and the home it sets.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 90000);
    const QGeoCoordinate home = vehicle->homePosition();
    qInfo() << "the vehicle's home:" << home;

    // A low mission keeps the flight short: new items fly at 10 m.
    PlanViewSettings* planSettings = orvApp()->toolbox()->settingsManager()->planViewSettings();
    planSettings->defaultMissionItemAltitude()->setRawValue(10);
    // The map opened where no vehicle was yet: the operator brings the vehicle's field
    // into view.
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    map->setProperty("center", QVariant::fromValue(vehicle->coordinate()));
    map->setProperty("zoomLevel", 17);
    QTest::qWait(500);

    // Take-off, two waypoints and the return, clicked around the vehicle (the map opens
    // on it): each click adds one item.
    struct Click {
        QString tool;
        QPointF where;
        int command;
    };
    const QList<Click> clicks {
        { QStringLiteral("planToolTakeoff"), QPointF(0.55, 0.45), MAV_CMD_NAV_TAKEOFF },
        { QStringLiteral("planToolWaypoint"), QPointF(0.62, 0.38), MAV_CMD_NAV_WAYPOINT },
        { QString(), QPointF(0.50, 0.34), MAV_CMD_NAV_WAYPOINT },
        { QStringLiteral("planToolLand"), QPointF(0.45, 0.55), MAV_CMD_NAV_RETURN_TO_LAUNCH },
    };
    for (const Click& click : clicks) {
        const int before = items->count();
        if (!click.tool.isEmpty()) {
            _click(click.tool);
        }
        _clickMap(click.where);
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
        QCOMPARE(items->get(before)->property("command").toInt(), click.command);
    }
    for (int i = 1; i < 3; i++) {
        const QGeoCoordinate point = items->get(i + 1)->property("coordinate").value<QGeoCoordinate>();
        QVERIFY2(point.distanceTo(home) < 400, qPrintable(point.toString()));
    }
    // The planned home is where the vehicle is (its position when the plan took it, a few
    // metres from the home the estimator set), not 30 m beside the first item.
    const QGeoCoordinate plannedHome = mission->plannedHomePosition();
    QVERIFY2(plannedHome.distanceTo(home) < 10.0,
             qPrintable(QStringLiteral("%1 against %2").arg(plannedHome.toString(), home.toString())));
    QCOMPARE(controllerVehicle->firmwareType(), vehicle->firmwareType());
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateOk);
    _picture(QStringLiteral("planned"));

    // Upload from the plan tool bar: the plan is then the vehicle's.
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool() && !plan->property("dirty").toBool(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planSyncState"))->property("text").toString(),
                              QStringLiteral("In sync with vehicle"), 15000);
    QCOMPARE(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString(), QString());
    const int missionCount = vehicle->missionManager()->vehicleItems().count();
    qInfo() << "mission items on the vehicle:" << missionCount;
    QVERIFY(missionCount >= 4);
    _picture(QStringLiteral("uploaded"));

    // The fly view: armed from the arming panel, then the mission started.
    QList<int> currents { vehicle->missionManager()->currentIndex() };
    connect(vehicle->missionManager(), &MissionManager::currentIndexChanged, this, [&currents](int index) {
        if (currents.isEmpty() || currents.last() != index) {
            currents << index;
        }
    });
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 60000);
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("armButton"));
    _slide(QStringLiteral("armConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    // The fly view's own plan is the vehicle's mission: the bar offers starting it.
    _click(QStringLiteral("guidedMission"));
    QTRY_VERIFY(_item(QStringLiteral("guidedConfirmPanel")) && _item(QStringLiteral("guidedConfirmPanel"))->isVisible());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _picture(QStringLiteral("startMission"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), vehicle->missionFlightMode(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    _picture(QStringLiteral("flying"));

    // The current item steps through the mission to its last item, then the vehicle
    // returns, lands and disarms.
    const int last = missionCount - 1;
    QTRY_VERIFY2_WITH_TIMEOUT(!currents.isEmpty() && currents.last() >= last, qPrintable(listText(currents)), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 120000);
    qInfo() << "current items during the flight:" << currents;
    for (int seq = vehicle->firmwarePlugin()->sendHomePositionToVehicle() ? 1 : 0; seq <= last; seq++) {
        QVERIFY2(currents.contains(seq), qPrintable(listText(currents)));
    }
    for (int i = 1; i < currents.count(); i++) {
        QVERIFY2(currents[i] >= currents[i - 1] || currents[i] == 0, qPrintable(listText(currents)));
    }
    QVERIFY2(vehicle->coordinate().distanceTo(home) < 10.0, qPrintable(vehicle->coordinate().toString()));
    _picture(QStringLiteral("landed"));
}

QObject* createKitPlanTest()
{
    return new KitPlanTest;
}

#include "KitPlanTest.moc"

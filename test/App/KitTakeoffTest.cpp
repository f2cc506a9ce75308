// A take-off of the PX4 autopilot kit stopped from the fly view's guided-action bar: the
// kit's tailsitter in its mission's VTOL take-off, started from the bar's Mission key.
// While the take-off is under way, on the ground or lifting (on a busy machine the
// simulated tailsitter tips over at full throttle and stays there), the bar offers the
// ways to end it (its landing, its return and its hold) and neither a second take-off nor
// a transition to forward flight; the one the driver names is held on the confirmation
// panel, and PX4 takes it: its own state, read through its shell by the driver, shows the
// mode.
//
// KitTakeoffDriver.cpp starts the kit and then this program as the test user, in one
// network namespace, on an X server of its own. SKYLOOM_KIT_TAKEOFF_DIR is the folder the
// two share: the driver names the vehicle there ("kitSystemId") and answers the program's
// questions to PX4's shell ("ask-N": the command and its arguments, one a line; the
// driver writes "answer-N"), and SKYLOOM_PICTURES_DIR is that folder too, for the window's
// pictures. SKYLOOM_KIT_TAKEOFF_STOP names the bar's button that stops the take-off.

#include "InProcessTests.h"

#include "MissionController.h"
#include "MissionManager.h"
#include "MissionVerdict.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"
#include "../Support/WindowPictures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

class KitTakeoffTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeoffStoppedFromTheBar();

private:
    QQuickItem* _item(const QString& name) const;
    bool _offered(const QString& name) const;
    void _dismissMessages();
    void _click(const QString& name);
    void _hold(const QString& name);
    void _picture(const QString& name);
    QString _confirmTitle() const;
    // PX4's shell, through the driver: what the command printed.
    QString _askKit(const QStringList& command);
    // PX4's own navigation state (vehicle_status nav_state), -1 when it could not be read.
    int _kitNavState();
    // A plan of a VTOL take-off from home, a waypoint and a VTOL landing; the file's path.
    QString _writePlan(Vehicle* vehicle);
    // The bar's buttons the operator sees, and which of them work.
    QString _barState() const;

    QQuickWindow* _window = nullptr;
    QDir _shared;
    int _asked = 0;
};

namespace {

const QStringList kBarButtons { "guidedTakeoff", "guidedLand", "guidedPauseMission", "guidedMission", "guidedReturn",
                                "guidedPause", "guidedVtolTakeoff", "guidedFwTakeoff", "guidedVtolReturn", "guidedVtolPause",
                                "guidedVtolMission", "guidedVtolLand", "guidedTransition", "guidedVtolChangeSpeed",
                                "guidedVtolOrbit", "guidedFigureEight" };

QJsonObject simpleItem(int id, int command, const QGeoCoordinate& at, double altitude, const QJsonArray& firstParams)
{
    QJsonArray params = firstParams;
    params << at.latitude() << at.longitude() << altitude;
    return QJsonObject { { "AMSLAltAboveTerrain", QJsonValue() }, { "Altitude", altitude }, { "AltitudeMode", 1 },
                         { "autoContinue", true }, { "command", command }, { "doJumpId", id }, { "frame", 3 },
                         { "params", params }, { "type", "SimpleItem" } };
}

} // namespace

void KitTakeoffTest::initTestCase()
{
    _shared = QDir(qEnvironmentVariable("SKYLOOM_KIT_TAKEOFF_DIR"));
    QVERIFY(_shared.exists());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    // A laptop's screen.
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

QQuickItem* KitTakeoffTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findInWindow(_window, name));
}

bool KitTakeoffTest::_offered(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item && item->isVisible() && item->isEnabled();
}

void KitTakeoffTest::_dismissMessages()
{
    acceptMessageDialog();
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = _item(QStringLiteral("dismissMessage"));
        if (!close || !close->isVisible()) {
            break;
        }
        clickItem(_window, close);
    }
}

void KitTakeoffTest::_click(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_offered(name), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

void KitTakeoffTest::_hold(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_offered(name), qPrintable(name), 15000);
    QVERIFY2(holdUntilAccepted(_window, _item(name)), qPrintable(QStringLiteral("%1: the hold did not complete").arg(name)));
}

void KitTakeoffTest::_picture(const QString& name)
{
    QTest::qWait(200);
    // The window's root item: the contents with the pop-ups above them.
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QVERIFY(!takePicture(root, QStringLiteral("kitTakeoff_%1.png").arg(name)).isNull());
}

QString KitTakeoffTest::_confirmTitle() const
{
    QQuickItem* panel = _item(QStringLiteral("guidedConfirmPanel"));
    QQuickItem* title = _item(QStringLiteral("guidedConfirmTitle"));
    return panel && title && panel->isVisible() ? title->property("text").toString() : QString();
}

QString KitTakeoffTest::_askKit(const QStringList& command)
{
    const int number = ++_asked;
    const QString asked = _shared.filePath(QStringLiteral("ask-%1").arg(number));
    QFile question(asked + QStringLiteral(".part"));
    if (!question.open(QIODevice::WriteOnly)) {
        return QString();
    }
    question.write(command.join(QLatin1Char('\n')).toUtf8());
    question.close();
    QFile::rename(question.fileName(), asked);
    const QString answered = _shared.filePath(QStringLiteral("answer-%1").arg(number));
    if (!QTest::qWaitFor([&]() { return QFile::exists(answered); }, 20000)) {
        return QString();
    }
    QFile answer(answered);
    return answer.open(QIODevice::ReadOnly) ? QString::fromUtf8(answer.readAll()) : QString();
}

int KitTakeoffTest::_kitNavState()
{
    const QString status = _askKit({ QStringLiteral("listener"), QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") });
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^\\s*nav_state: (\\d+)"), QRegularExpression::MultilineOption).match(status);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString KitTakeoffTest::_writePlan(Vehicle* vehicle)
{
    const QGeoCoordinate home = vehicle->homePosition();
    const QJsonArray none { 0, 0, 0, QJsonValue() };
    const QJsonArray items { simpleItem(1, MAV_CMD_NAV_VTOL_TAKEOFF, home.atDistanceAndAzimuth(150, 0), 40, none),
                             simpleItem(2, MAV_CMD_NAV_WAYPOINT, home.atDistanceAndAzimuth(600, 20), 40, none),
                             simpleItem(3, MAV_CMD_NAV_VTOL_LAND, home.atDistanceAndAzimuth(100, 90), 40, none) };
    const QJsonObject mission { { "cruiseSpeed", 0 }, { "firmwareType", MAV_AUTOPILOT_PX4 }, { "globalPlanAltitudeMode", 1 },
                                { "hoverSpeed", 0 }, { "items", items },
                                { "plannedHomePosition", QJsonArray { home.latitude(), home.longitude(), home.altitude() } },
                                { "vehicleType", int(vehicle->vehicleType()) }, { "version", 2 } };
    const QJsonObject plan { { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 }, { "mission", mission },
                             { "geoFence", QJsonObject { { "circles", QJsonArray() }, { "polygons", QJsonArray() }, { "version", 2 } } },
                             { "rallyPoints", QJsonObject { { "points", QJsonArray() }, { "version", 2 } } } };
    const QString path = _shared.filePath(QStringLiteral("takeoff.plan"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(plan).toJson()) < 0) {
        return QString();
    }
    return path;
}

QString KitTakeoffTest::_barState() const
{
    QStringList shown;
    for (const QString& name : kBarButtons) {
        QQuickItem* item = _item(name);
        if (item && item->isVisible()) {
            shown << (item->isEnabled() ? name : name + QStringLiteral("(grey)"));
        }
    }
    return shown.join(QLatin1Char(' '));
}

void KitTakeoffTest::takeoffStoppedFromTheBar()
{
    const QString stop = qEnvironmentVariable("SKYLOOM_KIT_TAKEOFF_STOP");
    QTRY_VERIFY_WITH_TIMEOUT(_shared.exists(QStringLiteral("kitSystemId")), 90000);
    QFile idFile(_shared.filePath(QStringLiteral("kitSystemId")));
    QVERIFY(idFile.open(QIODevice::ReadOnly));
    const int systemId = idFile.readAll().toInt();
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePositionValid(), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 90000);

    // The plan, opened in the plan view and uploaded from its tool bar.
    const QString file = _writePlan(vehicle);
    QVERIFY(!file.isEmpty());
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* plan = findNamed(_window, QStringLiteral("planMasterController"));
    QVERIFY(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 30000);
    bool loaded = false;
    QVERIFY(QMetaObject::invokeMethod(plan, "loadFromFile", Q_RETURN_ARG(bool, loaded), Q_ARG(QString, file)));
    QVERIFY(loaded);
    _click(QStringLiteral("planUploadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planSyncState"))->property("text").toString(), QStringLiteral("In sync with vehicle"), 60000);
    MissionVerdict* verdict = vehicle->missionManager()->verdict();
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), 30000);
    QCOMPARE(verdict->refusal(), QString());

    // The fly view: the mission started from the bar's Mission key, held on the panel.
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planView"))->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canStartMission(), 60000);
    // Offered unasked once the plan is in, or asked for with the Mission key.
    if (_confirmTitle() != QLatin1String("Start Mission")) {
        _click(QStringLiteral("guidedVtolMission"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(_confirmTitle(), QStringLiteral("Start Mission"), 15000);
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->flightMode() == vehicle->missionFlightMode(), 30000);

    // The take-off under way, still at its first item: the bar offers its landing, its
    // return and its hold, and neither a second take-off nor a transition to forward
    // flight, whether the tailsitter climbs or tips over.
    const QStringList stops { "guidedVtolLand", "guidedVtolReturn", "guidedVtolPause" };
    QVERIFY(stops.contains(stop));
    const auto takeoffOffers = [&]() {
        for (const QString& name : stops) {
            if (!_offered(name)) {
                return false;
            }
        }
        QQuickItem* transition = _item(QStringLiteral("guidedTransition"));
        return !(transition && transition->isVisible()) && !_offered(QStringLiteral("guidedVtolTakeoff"));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(takeoffOffers(), qPrintable(_barState()), 10000);
    qInfo() << "the take-off under way: flying" << vehicle->flying() << "at" << vehicle->altitudeRelative()->rawValue().toDouble()
            << "m, item" << vehicle->missionManager()->currentIndex() << "| bar:" << _barState();
    QCOMPARE(vehicle->missionManager()->currentIndex(), 0);
    QVERIFY(!vehicle->vtolInFwdFlight());
    _picture(QStringLiteral("underWay_%1").arg(stop));

    // The operator stops it from the bar, held on the panel; PX4 takes it.
    const QMap<QString, QPair<QString, int>> expected {
        { QStringLiteral("guidedVtolLand"), { QStringLiteral("Land"), 18 } },      // AUTO_LAND
        { QStringLiteral("guidedVtolReturn"), { QStringLiteral("Return"), 5 } },   // AUTO_RTL
        { QStringLiteral("guidedVtolPause"), { QStringLiteral("Pause"), 4 } },     // AUTO_LOITER
    };
    QCOMPARE(_kitNavState(), 3);    // AUTO_MISSION
    _click(stop);
    QTRY_COMPARE_WITH_TIMEOUT(_confirmTitle(), expected.value(stop).first, 10000);
    _hold(QStringLiteral("holdToConfirm"));
    int navState = -1;
    QTRY_VERIFY2_WITH_TIMEOUT((navState = _kitNavState()) == expected.value(stop).second,
                              qPrintable(QStringLiteral("PX4's navigation state %1").arg(navState)), 20000);
    qInfo() << "PX4 took" << expected.value(stop).first << ": navigation state" << navState << "; the program shows" << vehicle->flightMode();
    _picture(QStringLiteral("stopped_%1").arg(expected.value(stop).first));
}

QObject* createKitTakeoffTest()
{
    return new KitTakeoffTest;
}

#include "KitTakeoffTest.moc"

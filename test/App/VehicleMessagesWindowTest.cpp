// What the operator is told of a vehicle that goes, in the running program at 1280x800: a
// vehicle removed for its silence while the plan view's upload runs gives one message,
// the plan's, which Enter closes; a message about a vehicle since removed leaves the
// screen with it, and what is told of the vehicle made again on the port stands alone.
// Fake PX4 quadrotors talk to the program's own UDP port 14550.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own. Pictures go to SKYLOOM_PICTURES_DIR.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kPosition = 3u << 16;    // PX4's position mode: main mode in byte 2
constexpr double kGround = 488.0;
const QGeoCoordinate kAt(47.3977, 8.5456, kGround);

// Every message dialog the window opens, in order, with its text.
class ShownDialogs : public QObject
{
    Q_OBJECT

public:
    explicit ShownDialogs(QObject* root)
        : _root(root)
    {
        connect(root, SIGNAL(messageDialogOpenChanged()), this, SLOT(_changed()));
        connect(root, SIGNAL(messageDialogTextChanged()), this, SLOT(_changed()));
    }
    QStringList texts;
    QString joined() const { return texts.join(QStringLiteral(" | ")); }

private slots:
    void _changed()
    {
        if (_root->property("messageDialogOpen").toBool()) {
            const QString text = _root->property("messageDialogText").toString();
            if (texts.isEmpty() || texts.last() != text || !_open) {
                texts << text;
            }
        }
        _open = _root->property("messageDialogOpen").toBool();
    }

private:
    QObject* _root;
    bool     _open = false;
};

} // namespace

class VehicleMessagesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void removalDuringAnUploadToldOnce();
    void messageOfAVehicleGoneLeavesWithIt();
    void queuedMessagesEachClosedByEnter_data();
    void queuedMessagesEachClosedByEnter();
    void enterClosesTheMessageAfterAnUploadClick();

private:
    struct Fake {
        std::unique_ptr<FakeVehicle>         vehicle;
        std::unique_ptr<FakeParameterServer> params;
        std::unique_ptr<FakeMissionPeer>     missions;
    };
    // A fake PX4 quad on the program's port; with answering false it gives no parameters.
    void _addFake(Fake& fake, bool answering);
    void _sendTelemetry();
    Vehicle* _vehicle() const { return orvApp()->toolbox()->multiVehicleManager()->getVehicleById(1); }
    int _vehicleCount() const { return orvApp()->toolbox()->multiVehicleManager()->vehicles()->count(); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(findInWindow(_window, name)); }
    void _click(const QString& name);
    void _picture(const QString& name);
    // Whether a message dialog saying that is on screen or waits to be.
    bool _dialogHolds(const QString& part) const;

    QQuickWindow* _window = nullptr;
    QObject*      _root = nullptr;
    Fake          _fake;
    QTimer        _telemetry;
};

void VehicleMessagesWindowTest::_addFake(Fake& fake, bool answering)
{
    fake.vehicle = std::make_unique<FakeVehicle>(1, 1);
    fake.vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    fake.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    if (answering) {
        fake.params = std::make_unique<FakeParameterServer>(fake.vehicle.get());
        fake.params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
        fake.params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
        fake.params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
        fake.params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
        fake.missions = std::make_unique<FakeMissionPeer>(fake.vehicle.get());
    }
    QVERIFY(fake.vehicle->addUdpTransport(14550) >= 0);
    fake.vehicle->startHeartbeats(200);
}

void VehicleMessagesWindowTest::_sendTelemetry()
{
    FakeVehicle* vehicle = _fake.vehicle.get();
    if (!vehicle) {
        return;
    }
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(kAt.latitude() * 1e7)),
                                              int32_t(qRound64(kAt.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(kAt.latitude() * 1e7)),
                                        int32_t(qRound64(kAt.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
}

void VehicleMessagesWindowTest::_click(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    QQuickItem* item = _item(name);
    QVERIFY(waitUntilPlaced(item));
    clickItem(_window, item);
}

void VehicleMessagesWindowTest::_picture(const QString& name)
{
    QTest::qWait(200);
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        _window->grabWindow().save(QDir(dir).filePath(QStringLiteral("vehicleMessages-%1.png").arg(name)));
    }
}

bool VehicleMessagesWindowTest::_dialogHolds(const QString& part) const
{
    if (_root->property("messageDialogOpen").toBool() && _root->property("messageDialogText").toString().contains(part)) {
        return true;
    }
    const QVariantList pending = _root->property("_pendingDialogs").toList();
    for (const QVariant& dialog : pending) {
        if (dialog.toMap().value(QStringLiteral("text")).toString().contains(part)) {
            return true;
        }
    }
    return false;
}

void VehicleMessagesWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _root = _window;
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // A vehicle's parameter requests time out sooner, as on a fast link.
    connect(orvApp()->toolbox()->multiVehicleManager(), &MultiVehicleManager::vehicleAdded, this,
            [](Vehicle* vehicle) { vehicle->parameterManager()->setTimeScaleForTesting(20); });
    connect(&_telemetry, &QTimer::timeout, this, &VehicleMessagesWindowTest::_sendTelemetry);
    _telemetry.start(200);
}

void VehicleMessagesWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    if (_fake.vehicle) {
        _fake.vehicle->stopHeartbeats();
    }
    _fake = Fake();
}

// The disarmed vehicle falls silent as the plan view's upload starts and is removed: the
// operator is told once, by the plan, what was not sent; Enter closes the message.
void VehicleMessagesWindowTest::removalDuringAnUploadToldOnce()
{
    _addFake(_fake, true);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle() && _vehicle()->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle()->initialPlanRequestComplete(), 60000);
    acceptMessageDialogs();

    // The plan view from the main tool bar, a plan of two waypoints, a fence and a rally point.
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* plan = findInWindow(_window, QStringLiteral("planMasterController"));
    QVERIFY(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 30000);
    auto* mission = plan->property("missionController").value<QObject*>();
    auto* fence = plan->property("geoFenceController").value<QObject*>();
    auto* rally = plan->property("rallyPointController").value<QObject*>();
    QVERIFY(mission && fence && rally);
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(QMetaObject::invokeMethod(mission, "insertSimpleMissionItem", Q_ARG(QGeoCoordinate, kAt.atDistanceAndAzimuth(100.0 * i, 30)),
                                          Q_ARG(int, i), Q_ARG(bool, false)));
    }
    QVERIFY(QMetaObject::invokeMethod(fence, "addCircle", Q_ARG(QGeoCoordinate, kAt.atDistanceAndAzimuth(500, 315)),
                                      Q_ARG(QGeoCoordinate, kAt.atDistanceAndAzimuth(500, 135))));
    QVERIFY(QMetaObject::invokeMethod(rally, "addPoint", Q_ARG(QGeoCoordinate, kAt.atDistanceAndAzimuth(80, 200))));
    acceptMessageDialogs();

    // Silent from the moment the fence's count comes.
    FakeVehicle* fake = _fake.vehicle.get();
    connect(fake, &FakeVehicle::messageReceived, this, [fake](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_MISSION_COUNT) {
            fake->setMuted(true);
        }
    });
    ShownDialogs shown(_root);
    _click(QStringLiteral("planUploadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicleCount(), 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(_root->property("messageDialogOpen").toBool(), qPrintable(shown.joined()), 10000);
    // Whatever else the removal would bring comes in the turns after it.
    QTest::qWait(500);
    QVERIFY2(shown.texts.count() == 1 && _root->property("pendingDialogCount").toInt() == 0, qPrintable(shown.joined()));
    QVERIFY2(shown.texts.first().contains(QStringLiteral("The plan was not completely sent to the vehicle: the vehicle was removed")),
             qPrintable(shown.joined()));
    _picture(QStringLiteral("removed-during-upload"));

    // Enter closes it: nothing else is left to click away.
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!_root->property("messageDialogOpen").toBool());
    QCOMPARE(_root->property("pendingDialogCount").toInt(), 0);
    QCOMPARE(shown.texts.count(), 1);
    _telemetry.stop();
    fake->stopHeartbeats();
    _fake = Fake();
    _click(QStringLiteral("viewButton0"));
}

// A vehicle that never gives its parameters is told of; it falls silent and is removed:
// that message leaves the screen with it (Enter or a click no longer needed). The vehicle
// made again on the port, which answers, brings no word of parameters; what is told of
// it, Enter closes.
void VehicleMessagesWindowTest::messageOfAVehicleGoneLeavesWithIt()
{
    acceptMessageDialogs();
    QCOMPARE(_vehicleCount(), 0);
    const QString noParameters = QStringLiteral("Vehicle 1 did not respond to request for parameters");
    Fake silent;
    _addFake(silent, false);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_dialogHolds(noParameters), 30000);
    _picture(QStringLiteral("no-parameters"));

    // Gone: so is what was said of it.
    silent.vehicle->stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(_vehicleCount(), 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_dialogHolds(noParameters), 5000);
    QVERIFY(!_dialogHolds(QStringLiteral("Vehicle 1 is made again")));

    // The vehicle on the port, answering.
    ShownDialogs shown(_root);
    _addFake(_fake, true);
    _telemetry.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle() && _vehicle()->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle()->initialPlanRequestComplete(), 60000);
    QVERIFY2(!_dialogHolds(noParameters), qPrintable(shown.joined()));
    for (const QString& text : qAsConst(shown.texts)) {
        QVERIFY2(!text.contains(noParameters), qPrintable(shown.joined()));
    }
    // What is on screen now is of this vehicle; Enter closes each in turn.
    for (int i = 0; i < 10 && _root->property("messageDialogOpen").toBool(); ++i) {
        const int waiting = _root->property("pendingDialogCount").toInt();
        const QString text = _root->property("messageDialogText").toString();
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY2(_root->property("pendingDialogCount").toInt() < waiting
                         || (!_root->property("messageDialogOpen").toBool() && waiting == 0),
                     qPrintable(text));
    }
    QVERIFY(!_root->property("messageDialogOpen").toBool());
    _picture(QStringLiteral("vehicle-back"));
}

void VehicleMessagesWindowTest::queuedMessagesEachClosedByEnter_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("clickBeside");  // the operator clicks the view beside the message first
    QTest::newRow("fly view") << "viewButton0" << false;
    QTest::newRow("plan view") << "viewButton1" << false;
    QTest::newRow("fly view, a click on the map beside it") << "viewButton0" << true;
    QTest::newRow("plan view, a click on the map beside it") << "viewButton1" << true;
}

// Messages that come at once wait behind each other; Enter closes the one on screen and
// the next shows, until none is left.
void VehicleMessagesWindowTest::queuedMessagesEachClosedByEnter()
{
    QFETCH(QString, view);
    QFETCH(bool, clickBeside);
    acceptMessageDialogs();
    _click(view);
    const QStringList texts = { QStringLiteral("First of three."), QStringLiteral("Second of three."), QStringLiteral("Third of three.") };
    for (const QString& text : texts) {
        orvApp()->showAppMessage(text);
    }
    for (const QString& text : texts) {
        QTRY_VERIFY2(_root->property("messageDialogOpen").toBool() && _root->property("messageDialogText").toString() == text,
                     qPrintable(_root->property("messageDialogText").toString()));
        if (clickBeside) {
            // Near the window's lower left corner, on the map, away from the message and the tools.
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(_window->width() / 3, _window->height() - 120));
            QVERIFY(_root->property("messageDialogOpen").toBool());
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY2(!_root->property("messageDialogOpen").toBool() || _root->property("messageDialogText").toString() != text, qPrintable(text));
    }
    QTRY_VERIFY(!_root->property("messageDialogOpen").toBool());
    QCOMPARE(_root->property("pendingDialogCount").toInt(), 0);
}

// A message is up while the operator clicks the plan view's Upload beside it: the upload
// goes, the button has the focus, and Enter closes the message all the same.
void VehicleMessagesWindowTest::enterClosesTheMessageAfterAnUploadClick()
{
    _addFake(_fake, true);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle() && _vehicle()->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle()->initialPlanRequestComplete(), 60000);
    _telemetry.start(200);
    acceptMessageDialogs();
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* plan = findInWindow(_window, QStringLiteral("planMasterController"));
    QVERIFY(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 30000);
    auto* mission = plan->property("missionController").value<QObject*>();
    QVERIFY(mission);
    QVERIFY(QMetaObject::invokeMethod(mission, "insertSimpleMissionItem", Q_ARG(QGeoCoordinate, kAt.atDistanceAndAzimuth(100.0, 30)),
                                      Q_ARG(int, 1), Q_ARG(bool, false)));
    acceptMessageDialogs();

    // The operator's window, which the keyboard reaches.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    const QString text = QStringLiteral("A message beside the plan.");
    orvApp()->showAppMessage(text);
    QTRY_VERIFY(_root->property("messageDialogOpen").toBool() && _root->property("messageDialogText").toString() == text);
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY(_item(QStringLiteral("planUploadButton"))->hasActiveFocus());
    QVERIFY(_root->property("messageDialogOpen").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!_fake.missions->items(MAV_MISSION_TYPE_MISSION).isEmpty(), 30000);

    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!_root->property("messageDialogOpen").toBool());
    QCOMPARE(_root->property("pendingDialogCount").toInt(), 0);
    _telemetry.stop();
    _fake.vehicle->stopHeartbeats();
    _fake = Fake();
    QTRY_COMPARE_WITH_TIMEOUT(_vehicleCount(), 0, 30000);
    _click(QStringLiteral("viewButton0"));
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        VehicleMessagesWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "VehicleMessagesWindowTest.moc"

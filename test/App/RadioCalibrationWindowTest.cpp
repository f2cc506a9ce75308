// The radio calibration of the running program's controller view, worked as the operator
// does: the tool bar's drawer, "Controllers", the Radio tab, then Calibrate and Next
// while the fake vehicle's receiver reports the sticks moved step by step. The vehicle is
// an ArduPilot quadrotor on the program's own UDP port 14550, which cannot fly with a
// reversed throttle: a calibration that finds the throttle reversed says so in a dialog
// and writes nothing, where a normal one writes the channels' ranges.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "Support/WindowTestItems.h"
#include "Vehicle.h"

#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

using quick_menu_navigation::shownItem;

namespace {

constexpr int kChannels = 8;
// The sticks centred and the switches in the middle; the throttle (channel 3) at rest.
const QList<int> kCentred { 1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500 };

} // namespace

class RadioCalibrationWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void calibrationWithTheThrottle_data();
    void calibrationWithTheThrottle();
    void cleanupTestCase();

private:
    QQuickItem* _openRadioTab();
    // Holds the sticks at these values until the calibration asks for the next move.
    bool _holdUntilAsked(const QList<int>& values, const QString& nextText);
    QString _status() const;
    // Clicks the button once the page has laid itself out around the step's text.
    void _click(QQuickItem* button);

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    QTimer                               _receiver;
    QList<int>                           _sticks = kCentred;
};

void RadioCalibrationWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    for (const char* name : { "RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE" }) {
        _params->addParameter(1, QLatin1String(name), MAV_PARAM_TYPE_INT8, 0);
    }
    // Those the station reads for its return and fence limits.
    for (const char* name : { "RTL_RETURN_ALT", "RTL_DESCEND_ALT", "GF_MAX_VER_DIST" }) {
        _params->addParameter(1, QLatin1String(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
    for (int n = 1; n <= 14; ++n) {
        _params->addParameter(1, QStringLiteral("RC%1_MIN").arg(n), MAV_PARAM_TYPE_INT16, 1000);
        _params->addParameter(1, QStringLiteral("RC%1_MAX").arg(n), MAV_PARAM_TYPE_INT16, 2000);
        _params->addParameter(1, QStringLiteral("RC%1_TRIM").arg(n), MAV_PARAM_TYPE_INT16, 1500);
        _params->addParameter(1, QStringLiteral("RC%1_REVERSED").arg(n), MAV_PARAM_TYPE_INT8, 0);
    }
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(100);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle()->parameterManager()->parametersReady(), 60000);
    acceptMessageDialogs();

    // The receiver reports the sticks twenty times a second, as a vehicle streams them.
    connect(&_receiver, &QTimer::timeout, this, [this]() {
        uint16_t raw[18];
        for (int i = 0; i < 18; ++i) {
            raw[i] = i < _sticks.size() ? uint16_t(_sticks[i]) : UINT16_MAX;
        }
        mavlink_message_t message;
        mavlink_msg_rc_channels_pack(uint8_t(_fake->systemId()), 1, &message, 0, uint8_t(kChannels), raw[0], raw[1], raw[2],
                                     raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11], raw[12],
                                     raw[13], raw[14], raw[15], raw[16], raw[17], 200);
        _fake->sendMessage(message);
    });
    _receiver.start(50);
}

void RadioCalibrationWindowTest::cleanupTestCase()
{
    _receiver.stop();
    if (_fake) {
        _fake->stopHeartbeats();
    }
}

QQuickItem* RadioCalibrationWindowTest::_openRadioTab()
{
    acceptMessageDialogs();
    if (!shownItem(_window, QStringLiteral("controllerView"), 100)) {
        openToolBarDrawer(_window);
        QQuickItem* entry = shownItem(_window, QStringLiteral("controllerViewEntry"), 10000);
        if (!entry) {
            return nullptr;
        }
        clickItem(_window, entry);
        QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
        if (!drawer || !QTest::qWaitFor([drawer]() { return !drawer->property("visible").toBool(); }, 5000)) {
            return nullptr;
        }
    }
    QQuickItem* tab = shownItem(_window, QStringLiteral("controllerTab_Radio"), 10000);
    if (!tab) {
        return nullptr;
    }
    clickItem(_window, tab);
    return shownItem(_window, QStringLiteral("radioPage"), 10000);
}

QString RadioCalibrationWindowTest::_status() const
{
    QObject* status = findNamed(_window->contentItem(), QStringLiteral("calibrationStatus"));
    return status ? status->property("text").toString() : QString();
}

void RadioCalibrationWindowTest::_click(QQuickItem* button)
{
    QPointF at(-1, -1);
    QTRY_VERIFY(button->isEnabled());
    QTRY_VERIFY(waitForNextFrame(_window) && std::exchange(at, button->mapToScene(QPointF(0, 0))) == button->mapToScene(QPointF(0, 0)));
    // A message of the program (a parameter the page looked for and the vehicle does not
    // have) would take the click.
    acceptMessageDialogs();
    clickItem(_window, button);
}

bool RadioCalibrationWindowTest::_holdUntilAsked(const QList<int>& values, const QString& nextText)
{
    _sticks = values;
    return QTest::qWaitFor([&]() { return _status().startsWith(nextText); }, 15000);
}

void RadioCalibrationWindowTest::calibrationWithTheThrottle_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("reversed") << true;
    QTest::newRow("normal") << false;
}

void RadioCalibrationWindowTest::calibrationWithTheThrottle()
{
    QFETCH(bool, reversed);
    // Up is the throttle's high end; a reversed channel reads it low, and its rest high.
    const int high = reversed ? 1100 : 1900;
    const int low = reversed ? 1900 : 1100;
    QList<int> v = kCentred;
    v[2] = low;
    _sticks = v;
    QQuickItem* page = _openRadioTab();
    QVERIFY2(page, "the Radio tab did not open");
    QQuickItem* next = shownItem(_window, QStringLiteral("nextButton"), 10000);
    QVERIFY(next);
    QTRY_COMPARE(next->property("text").toString(), QStringLiteral("Calibrate"));
    // What the vehicle has before.
    const int minimumBefore = _params->value(1, QStringLiteral("RC3_MIN")).toInt();
    _params->clearRecords();

    _click(next);
    QTRY_VERIFY(_status().startsWith(QStringLiteral("Lower the Throttle stick all the way down")));
    _click(next);                   // the trims taken at the centre
    QTRY_VERIFY(_status().startsWith(QStringLiteral("Move the Throttle stick all the way up")));

    v[2] = high;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Throttle stick all the way down")));
    v[2] = low;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Yaw stick all the way to the right")));
    v[3] = 1900;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Yaw stick all the way to the left")));
    v[3] = 1100;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Roll stick all the way to the right")));
    v[3] = 1500;
    v[0] = 1900;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Roll stick all the way to the left")));
    v[0] = 1100;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Pitch stick all the way up")));
    v[0] = 1500;
    v[1] = 1900;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move the Pitch stick all the way down")));
    v[1] = 1100;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Allow the Pitch stick to move back to center")));
    v[1] = 1500;
    QVERIFY(_holdUntilAsked(v, QStringLiteral("Move all the transmitter switches")));
    _click(next);
    QTRY_VERIFY2(_status().startsWith(QStringLiteral("All settings have been captured. Click Next to write the new parameters")),
                 qPrintable(_status()));
    _click(next);                   // write
    QTRY_COMPARE(next->property("text").toString(), QStringLiteral("Calibrate"));

    QObject* dialog = findNamed(_window->contentItem(), QStringLiteral("throttleReversedDialog"));
    QVERIFY(dialog);
    if (reversed) {
        // Told, not ended as if saved; the vehicle keeps what it had.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject* text = findNamed(dialog, QStringLiteral("throttleReversedText"));
        QVERIFY(text);
        QVERIFY(text->property("text").toString().startsWith(QStringLiteral("The throttle channel is reversed.")));
        QVERIFY(text->property("visible").toBool());
        // Time for any write the station might still send: its own heartbeats pass.
        const int beats = _fake->messageCount(MAVLINK_MSG_ID_HEARTBEAT);
        QTRY_VERIFY_WITH_TIMEOUT(_fake->messageCount(MAVLINK_MSG_ID_HEARTBEAT) >= beats + 2, 10000);
        QVERIFY2(_params->receivedSets().isEmpty(),
                 qPrintable(QStringLiteral("%1 parameters written").arg(_params->receivedSets().size())));
        QCOMPARE(_params->value(1, QStringLiteral("RC3_MIN")).toInt(), minimumBefore);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(_params->value(1, QStringLiteral("RCMAP_THROTTLE")).toInt(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_params->value(1, QStringLiteral("RC3_MIN")).toInt(), 1100, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_params->value(1, QStringLiteral("RC3_MAX")).toInt(), 1900, 10000);
        QVERIFY(!dialog->property("visible").toBool());
    }
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        RadioCalibrationWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "RadioCalibrationWindowTest.moc"

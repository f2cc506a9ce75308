/*
 * Runs the tuning dialog's controller and the channel monitor against a station with one or two
 * fake vehicles, and checks the result on the vehicle side where messages are involved. A
 * connected vehicle is built afresh before each test and data row, and the controllers are locals
 * of the tests, so they are gone before that vehicle is torn down. Tests of what was sent first
 * clear the fake's record, then act, then decode the PARAM_MAP_RC messages that arrived. The tests
 * with two vehicles add the second one through a helper that hands back control with the first
 * still active.
 */
#include <QtTest>

#include "PX4FirmwarePlugin.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"
#include "SetupTestSupport.h"

// Binding a parameter to an RC tuning channel, against a fake PX4 vehicle whose
// parameters the station loaded: the dialog's values come from the parameter, the
// dialog waits for a fresh value from the vehicle, and only values that pass the
// dialog's checks reach the vehicle as PARAM_MAP_RC. Also the channel monitor with two
// vehicles, when the active one changes.

class RCToParamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void prefillAndWaitForTheVehicle();
    void bindingReachesTheVehicle_data();
    void bindingReachesTheVehicle();
    void bindingGoesToTheParametersVehicle();
    void channelMonitorFollowsTheActiveVehicle();

private:
    QList<mavlink_param_map_rc_t> _bindings(FakeVehicle& fake) const;
    // A second vehicle on the station, with the first one still active; null on failure.
    Vehicle* _secondVehicle(FakeVehicle& fake, FakeParameterServer& server);

    std::unique_ptr<SetupVehicle> _sv;
};

// Qt Test runs this once before the first init, so the plugin is in place before a vehicle
// connects.
void RCToParamTest::initTestCase()
{
    SetupTestFactory::instance()->plugin = new PX4FirmwarePlugin();
}

void RCToParamTest::init()
{
    _sv = std::make_unique<SetupVehicle>();
    // Parameters are added before connecting, so the station finds them when it loads the list.
    // The 0.5 returns later as the dialog's prefilled centre.
    _sv->add({ { "MC_ROLL_P", MAV_PARAM_TYPE_REAL32, 0.5f }, { "MPC_XY_VEL_MAX", MAV_PARAM_TYPE_REAL32, 12.0f } });
    QVERIFY(_sv->connect());
    // The monitor works on the active vehicle and the second-vehicle tests start from it, so init
    // does not end until this vehicle is active. The comparison after the wait decides whether the
    // test goes on.
    WAIT_UNTIL(_sv->fixture.manager.activeVehicle() == _sv->vehicle, 5000);
    QCOMPARE(_sv->fixture.manager.activeVehicle(), _sv->vehicle);
}

void RCToParamTest::cleanup()
{
    _sv.reset();
}

// Goes through the fake's record since its last clearReceived and keeps the order of arrival.
// Other traffic, such as parameter reads, is skipped by message id.
QList<mavlink_param_map_rc_t> RCToParamTest::_bindings(FakeVehicle& fake) const
{
    QList<mavlink_param_map_rc_t> bindings;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_PARAM_MAP_RC) {
            mavlink_param_map_rc_t binding;
            mavlink_msg_param_map_rc_decode(&message, &binding);
            bindings << binding;
        }
    }
    return bindings;
}

void RCToParamTest::prefillAndWaitForTheVehicle()
{
    Fact* fact = _sv->fact("MC_ROLL_P");
    QVERIFY(fact);
    // The limits are set on the fact before the dialog gets it, since its minimum and maximum
    // fields are filled from them.
    fact->setMin(0.0f);
    fact->setMax(1.0f);
    // The vehicle keeps quiet for a while: the dialog waits.
    _sv->server.component(1).silent = true;
    // Loading the parameters may already have read this one by name, so the test looks for an
    // increase and not for a fixed count.
    const int readsBefore = _sv->server.readByNameCount(QStringLiteral("MC_ROLL_P"));

    RCToParamDialogController controller;
    QSignalSpy ready(&controller, &RCToParamDialogController::readyChanged);
    controller.setTuningFact(fact);
    QCOMPARE(controller.tuningFact(), fact);
    QCOMPARE(controller.scale()->rawValue().toDouble(), 1.0);
    // The centre is the parameter's current value, 0.5, while the scale starts at 1. Their display
    // texts differ in precision: one decimal for the scale, seven for the centre.
    QCOMPARE(controller.center()->rawValue().toDouble(), 0.5);
    QCOMPARE(controller.min()->rawValue().toDouble(), 0.0);
    QCOMPARE(controller.max()->rawValue().toDouble(), 1.0);
    QCOMPARE(controller.scale()->cookedValueString(), QStringLiteral("1.0"));
    QCOMPARE(controller.center()->cookedValueString(), QStringLiteral("0.5000000"));

    // The parameter is read again from the vehicle.
    QTRY_VERIFY(_sv->server.readByNameCount(QStringLiteral("MC_ROLL_P")) > readsBefore);
    // A request has gone out but no answer can come, so this pause gives a dialog that became
    // ready too early the time to show it.
    QTest::qWait(300);
    QVERIFY(!controller.ready());
    QCOMPARE(ready.count(), 0);

    // The answer makes the dialog ready.
    _sv->server.component(1).silent = false;
    // The earlier read met a silent vehicle, so the test asks again instead of relying on a retry.
    _sv->vehicle->parameterManager()->refreshParameter(-1, QStringLiteral("MC_ROLL_P"));
    QTRY_VERIFY(controller.ready());
    QCOMPARE(ready.first().first().toBool(), true);
}

// The index is zero-based and the tuning id in the row names is one higher: index 2 is id 3, and
// index 3 is id 4, which is refused.
void RCToParamTest::bindingReachesTheVehicle_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("center");
    QTest::addColumn<int>("tuningIndex");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("refusedField");   // empty: sent

    QTest::newRow("tuning id 3")        << "0.5" << "0.25"  << 2 << "0"   << "1"   << "";
    // Takes the lower ends of scale and centre, -1 and -180, which are still accepted, together
    // with a negative minimum.
    QTest::newRow("tuning id 1")        << "-1"  << "-180"  << 0 << "-5"  << "5"   << "";
    QTest::newRow("scale beyond one")   << "1.5" << "0.25"  << 0 << "0"   << "1"   << "Scale";
    // Qt parses "nan" and "-inf" as numbers, so a check that the text converts would let them
    // through. These rows need the value itself to be tested, unlike "abc" or an empty text, which
    // fail to convert.
    QTest::newRow("scale not a number") << "nan" << "0.25"  << 0 << "0"   << "1"   << "Scale";
    QTest::newRow("centre beyond 180")  << "1"   << "200"   << 0 << "0"   << "1"   << "Center Value";
    QTest::newRow("centre text")        << "1"   << "abc"   << 0 << "0"   << "1"   << "Center Value";
    QTest::newRow("minimum infinite")   << "1"   << "0.5"   << 0 << "-inf" << "1"  << "Min Value";
    QTest::newRow("maximum empty")      << "1"   << "0.5"   << 0 << "0"   << ""    << "Max Value";
    QTest::newRow("tuning id 4")        << "1"   << "0.5"   << 3 << "0"   << "1"   << "Tuning ID";
}

void RCToParamTest::bindingReachesTheVehicle()
{
    QFETCH(QString, scale);
    QFETCH(QString, center);
    QFETCH(int, tuningIndex);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, refusedField);

    RCToParamDialogController controller;
    controller.setTuningFact(_sv->fact("MC_ROLL_P"));
    // Giving the dialog its fact causes a parameter read, so the record is emptied after that and
    // before sending.
    _sv->fake.clearReceived();

    const QString refusal = controller.sendParamMapRC(scale, center, tuningIndex, min, max);
    // A fixed wait suits both outcomes: a refused row must show that nothing arrives, and an
    // accepted one that no second message follows.
    QTest::qWait(300);
    const QList<mavlink_param_map_rc_t> bindings = _bindings(_sv->fake);
    if (!refusedField.isEmpty()) {
        // The refusal text starts with the name of the offending field and a colon, which tells
        // apart the checks on the five inputs.
        QVERIFY2(refusal.startsWith(refusedField + QStringLiteral(":")), qPrintable(refusal));
        QCOMPARE(bindings.count(), 0);
        return;
    }
    QCOMPARE(refusal, QString());
    QCOMPARE(bindings.count(), 1);
    const mavlink_param_map_rc_t& binding = bindings.first();
    // MAVLink leaves out the terminating zero when a parameter name fills the whole field, so the
    // length is bounded by the field's size.
    QCOMPARE(QString::fromLatin1(binding.param_id, int(qstrnlen(binding.param_id, sizeof(binding.param_id)))), QStringLiteral("MC_ROLL_P"));
    QCOMPARE(int(binding.target_system), _sv->vehicle->id());
    QCOMPARE(int(binding.parameter_rc_channel_index), tuningIndex);
    // The message carries floats, so the expected texts are converted to float as well and round
    // the same way.
    QCOMPARE(binding.scale, scale.toFloat());
    QCOMPARE(binding.param_value0, center.toFloat());
    QCOMPARE(binding.param_value_min, min.toFloat());
    QCOMPARE(binding.param_value_max, max.toFloat());
}

// The caller owns the fake and its server and must keep them alive while the vehicle is in use.
Vehicle* RCToParamTest::_secondVehicle(FakeVehicle& fake, FakeParameterServer& server)
{
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    // The second vehicle has a parameter of the same name, so a binding sent to the wrong one
    // would not stand out by its name.
    server.addParameter(1, QStringLiteral("MC_ROLL_P"), MAV_PARAM_TYPE_REAL32, 0.7f);
    if (!_sv->fixture.connectVehicle(fake, QStringLiteral("Second link"))) {
        return nullptr;
    }
    // The station learns of a vehicle from its heartbeats, so they must run before the wait for
    // it.
    fake.startHeartbeats(100);
    Vehicle* vehicle = _sv->fixture.waitForVehicle(fake.systemId());
    // The first vehicle stays (or becomes again) the active one.
    _sv->fixture.manager.setActiveVehicle(_sv->vehicle);
    WAIT_UNTIL(_sv->fixture.manager.activeVehicle() == _sv->vehicle, 5000);
    return _sv->fixture.manager.activeVehicle() == _sv->vehicle ? vehicle : nullptr;
}

void RCToParamTest::bindingGoesToTheParametersVehicle()
{
    FakeVehicle otherFake(2, 1);
    FakeParameterServer otherServer(&otherFake);
    Vehicle* other = _secondVehicle(otherFake, otherServer);
    QVERIFY(other);

    RCToParamDialogController controller;
    controller.setTuningFact(_sv->fact("MC_ROLL_P"));
    // The operator switches vehicles while the dialog is open: the binding still goes to
    // the vehicle whose parameter the dialog shows.
    _sv->fixture.manager.setActiveVehicle(other);
    QTRY_COMPARE(_sv->fixture.manager.activeVehicle(), other);
    _sv->fake.clearReceived();
    otherFake.clearReceived();
    QCOMPARE(controller.sendParamMapRC(QStringLiteral("1"), QStringLiteral("0.5"), 1, QStringLiteral("0"), QStringLiteral("1")), QString());
    // The wait for the right vehicle ends as soon as the message arrives. The pause after it
    // leaves time for a stray copy to reach the other one.
    QTRY_COMPARE(_bindings(_sv->fake).count(), 1);
    QTest::qWait(200);
    QCOMPARE(_bindings(otherFake).count(), 0);
}

void RCToParamTest::channelMonitorFollowsTheActiveVehicle()
{
    FakeVehicle otherFake(2, 1);
    FakeParameterServer otherServer(&otherFake);
    Vehicle* other = _secondVehicle(otherFake, otherServer);
    QVERIFY(other);

    RCChannelMonitorController monitor;
    QSignalSpy count(&monitor, &RCChannelMonitorController::channelCountChanged);
    QSignalSpy values(&monitor, &RCChannelMonitorController::channelRCValueChanged);
    int pwm[Vehicle::cMaxRcChannels];
    // The whole array is filled, beyond the channels reported, so no entry is left uninitialised.
    std::fill(std::begin(pwm), std::end(pwm), 1200);
    emit _sv->vehicle->rcChannelsChanged(8, pwm);
    QCOMPARE(monitor.channelCount(), 8);
    QCOMPARE(values.count(), 8);

    // The active vehicle changes: the monitor starts over with the new vehicle's channels
    // and no longer shows the old one's.
    _sv->fixture.manager.setActiveVehicle(other);
    // The switch may finish later, so the test waits for the monitor itself to move on before it
    // checks the count.
    QTRY_COMPARE(monitor.vehicle(), other);
    QCOMPARE(monitor.channelCount(), 0);
    values.clear();
    // Sent by the vehicle that is no longer active, so not one value may pass.
    emit _sv->vehicle->rcChannelsChanged(8, pwm);
    QCOMPARE(values.count(), 0);
    // A different value and a count of 6 instead of 8 show that what the monitor now holds comes
    // from the new vehicle.
    std::fill(std::begin(pwm), std::end(pwm), 1700);
    emit other->rcChannelsChanged(6, pwm);
    QCOMPARE(monitor.channelCount(), 6);
    QCOMPARE(values.count(), 6);
    QCOMPARE(values.last().at(1).toInt(), 1700);
}

QTEST_MAIN(RCToParamTest)
#include "tst_RCToParam.moc"

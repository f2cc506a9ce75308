/*
 * Gives a VehicleMobileOperations object made-up station and radio positions and checks which
 * DO_SET_HOME commands arrive at a fake vehicle. _connect() brings the vehicle online with a
 * position and, if asked, a home; a case then creates the operations object, switches the setting
 * on, emits positions and counts commands with _setHomeCommands(). The commands cross a real
 * socket, so an expected one is waited for, while an expected absence gets a fixed wait. A refusal
 * shows in the setting, which turns itself off again, and in the dialogs that the host records.
 */
#include "VehicleTestSupport.h"

#include <cmath>

#include "FakeParameterServer.h"
#include "Fact.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "VehicleHost.h"
#include "VehicleMobileOperations.h"

#include <QTemporaryDir>

// Mobile operations against the fake vehicle over UDP loopback: the home follows the
// station's position with DO_SET_HOME once it moved more than 2 m, never with a NaN
// altitude, and switching off or losing the vehicle's position stops it.

namespace {

// The station's position source as the vehicle sees it: its one signal.
class StationPositionSource : public QObject
{
    Q_OBJECT
signals:
    // The type is local to this test, so the class under test can reach it only through the
    // meta-object. The name and argument type of the signal therefore have to stay as they are.
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
};

// The radio front end as the vehicle sees it: where its radio box is, and whether it
// knows.
class RadioPositionSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool radioCoordinateValid READ radioCoordinateValid NOTIFY radioCoordinateValidChanged)
public:
    bool radioCoordinateValid() const { return valid; }
    // The value is stored before the signal goes out, so a slot that reads the property instead of
    // the argument sees the new state.
    void setValid(bool v)
    {
        valid = v;
        emit radioCoordinateValidChanged(v);
    }
    // Public so that a case can set the starting state without a signal, before anything is
    // connected.
    bool valid = false;
signals:
    void radioCoordinateValidChanged(bool valid);
    void radioCoordinateChanged(QGeoCoordinate coordinate);
};

const uint8_t kSys = 9;
// Sent both as the vehicle's position and as its home, so distances in the cases are measured from
// one point.
const QGeoCoordinate kHome(47.3977420, 8.5455940, 488.0);

} // namespace

class VehicleMobileOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void homeAltitude_data();
    void homeAltitude();
    void followsTheStation_data();
    void followsTheStation();
    void switchedOffSendsNothing();
    void noVehiclePositionSwitchesItOff();
    void homeParameterOffRefusesIt_data();
    void homeParameterOffRefusesIt();
    void radioPositionTakesOver_data();
    void radioPositionTakesOver();

private:
    bool _connect(bool withHome);
    void _send(const mavlink_message_t& message) { _fake->sendMessage(message); }
    QList<FakeVehicle::ReceivedCommand> _setHomeCommands() const;

    // The objects from here down are made in init() and deleted in cleanup(), except the vehicle,
    // which belongs to the fixture and goes with it.
    RecordingVehicleHost*   _host = nullptr;
    VehicleFixture*         _f = nullptr;
    FakeVehicle*            _fake = nullptr;
    Vehicle*                _vehicle = nullptr;
    Fact*                   _enabled = nullptr;
    StationPositionSource*  _source = nullptr;
};

void VehicleMobileOperationsTest::init()
{
    _f = new VehicleFixture;
    // After the station's fixture, which installs a host of its own.
    _host = new RecordingVehicleHost;
    _fake = new FakeVehicle(kSys, 1);
    _enabled = new Fact(0, QStringLiteral("mobileOperationsEnabled"), FactMetaData::Bool);
    // Off at the start, so that each case decides whether it is switched on before or after the
    // operations object exists.
    _enabled->setRawValue(false);
    _source = new StationPositionSource;
}

void VehicleMobileOperationsTest::cleanup()
{
    _fake->stopHeartbeats();
    _fake->stopTelemetry();
    // The fixture goes first and takes the vehicle with it, so the vehicle does not outlive the
    // host, the setting or the source deleted below. The operations objects are locals of the
    // cases and are gone by now.
    delete _f;
    _f = nullptr;
    _vehicle = nullptr;
    delete _fake;
    delete _enabled;
    delete _source;
    delete _host;
}

// Returns a bool that the caller wraps in QVERIFY. The macro cannot be used in here, because on
// failure it returns without a value.
bool VehicleMobileOperationsTest::_connect(bool withHome)
{
    if (!_f->connectVehicle(*_fake, QStringLiteral("udp"))) {
        return false;
    }
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kSys);
    if (!_vehicle) {
        return false;
    }
    mavlink_message_t m;
    // MAVLink takes degrees times 1e7 and millimetres: latitude 47.3977420 goes as 473977420 and
    // 488 m as 488000. The 10000 is a height above home of 10 m.
    mavlink_msg_global_position_int_pack(kSys, 1, &m, 0, qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                         qRound(kHome.altitude() * 1000), 10000, 0, 0, 0, 0);
    _send(m);
    // Without this message the vehicle has a position but no home, which is the state that
    // noVehiclePositionSwitchesItOff() needs.
    if (withHome) {
        const float q[4] = { 1, 0, 0, 0 };
        mavlink_msg_home_position_pack(kSys, 1, &m, qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                       qRound(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        _send(m);
    }
    // The wait ends at its time limit without reporting it, so the condition is evaluated once
    // more for the result.
    WAIT_UNTIL(_vehicle->coordinate().isValid() && (!withHome || _vehicle->homePosition().isValid()), 15000);
    return _vehicle->coordinate().isValid() && (!withHome || _vehicle->homePosition().isValid());
}

// Goes through all commands received since the fake vehicle was made, in order of arrival, so the
// cases compare totals and not what is new.
QList<FakeVehicle::ReceivedCommand> VehicleMobileOperationsTest::_setHomeCommands() const
{
    QList<FakeVehicle::ReceivedCommand> commands;
    for (const FakeVehicle::ReceivedCommand& c : _fake->receivedCommands()) {
        if (c.command == MAV_CMD_DO_SET_HOME) {
            commands << c;
        }
    }
    return commands;
}

void VehicleMobileOperationsTest::homeAltitude_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("terrain");
    QTest::addColumn<double>("expected");
    // The higher of the two heights is used, which keeps the home from lying below the ground: 70
    // over 60 stays 70, while 50 under 60 becomes 60.
    QTest::newRow("above the terrain") << 70.0 << 60.0 << 70.0;
    QTest::newRow("below the terrain") << 50.0 << 60.0 << 60.0;
    // NaN stands for a terrain height that is not known; the position's own altitude is then used
    // and the NaN is not passed on.
    QTest::newRow("no terrain height known") << 50.0 << qQNaN() << 50.0;
}

void VehicleMobileOperationsTest::homeAltitude()
{
    QFETCH(double, position);
    QFETCH(double, terrain);
    QFETCH(double, expected);
    QCOMPARE(VehicleMobileOperations::homeAltitude(position, terrain), expected);
}

void VehicleMobileOperationsTest::followsTheStation_data()
{
    QTest::addColumn<double>("distance");       // from the vehicle's home, metres; < 0: not a position
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("altitude");       // NaN: a position without altitude
    QTest::addColumn<bool>("sent");
    // This row and the next lie 0.1 m on either side of the 2 m limit.
    QTest::newRow("1.9 m from home") << 1.9 << 90.0 << 488.0 << false;
    QTest::newRow("2.1 m from home") << 2.1 << 90.0 << 488.0 << true;
    QTest::newRow("300 m away, below home") << 300.0 << 200.0 << 420.0 << true;
    // At 50 m the distance alone would be enough, so it is the missing altitude that holds the
    // command back.
    QTest::newRow("no altitude") << 50.0 << 0.0 << qQNaN() << false;
    // A negative distance leaves the station a default QGeoCoordinate, which is not valid.
    QTest::newRow("not a position") << -1.0 << 0.0 << 488.0 << false;
}

void VehicleMobileOperationsTest::followsTheStation()
{
    QFETCH(double, distance);
    QFETCH(double, azimuth);
    QFETCH(double, altitude);
    QFETCH(bool, sent);

    QVERIFY(_connect(true));
    QGeoCoordinate station;
    if (distance >= 0) {
        // Measured from the home the vehicle reports and not from kHome, so that the rounding on
        // the way, about a centimetre, does not eat into the 0.1 m margin of the first two rows.
        station = _vehicle->homePosition().atDistanceAndAzimuth(distance, azimuth);
        station.setAltitude(altitude);
    }
    VehicleMobileOperations operations(_vehicle, _enabled, _source);
    _enabled->setRawValue(true);
    QVERIFY(operations.enabled());

    emit _source->gcsPositionChanged(station);
    if (sent) {
        WAIT_UNTIL(!_setHomeCommands().isEmpty(), 15000);
        QCOMPARE(_setHomeCommands().count(), 1);
        const FakeVehicle::ReceivedCommand c = _setHomeCommands().first();
        // The command has to be a COMMAND_INT. It carries latitude and longitude as 32-bit
        // integers, whereas a float has about seven digits and 473977420 has nine.
        QVERIFY(c.commandInt);
        QCOMPARE(int(c.targetSystem), int(kSys));
        QCOMPARE(int(c.frame), int(MAV_FRAME_GLOBAL));
        // In DO_SET_HOME a param1 of 0 means the given location; 1 would mean the vehicle's
        // current one. The NaN in param4 leaves the yaw open.
        QCOMPARE(c.param1, 0.0f);
        QVERIFY(std::isnan(c.param4));
        // Degrees go as integers of 1e-7 degree (about a centimetre).
        QVERIFY2(qAbs(c.param5 - station.latitude() * 1e7) <= 1, qPrintable(QString::number(c.param5, 'f', 1)));
        QVERIFY2(qAbs(c.param6 - station.longitude() * 1e7) <= 1, qPrintable(QString::number(c.param6, 'f', 1)));
        // No terrain height is known here: the station's own altitude goes, never NaN.
        QVERIFY(!std::isnan(c.param7));
        // The altitude is sent even if it is below the home: in the row with 420 m, the 420 is
        // sent although the home is at 488 m.
        QCOMPARE(c.param7, float(station.altitude()));
    } else {
        // That nothing comes cannot be waited for as an event, so half a second is allowed for a
        // command to arrive.
        QTest::qWait(500);
        QVERIFY(_setHomeCommands().isEmpty());
    }
    // A station position that cannot be used is passed over. It neither switches the setting off
    // nor brings up a dialog.
    QVERIFY(_enabled->rawValue().toBool());
    QVERIFY(_host->dialogs.isEmpty());
}

void VehicleMobileOperationsTest::switchedOffSendsNothing()
{
    QVERIFY(_connect(true));
    _enabled->setRawValue(true);
    // Already on when the vehicle arrives: it follows from the start.
    VehicleMobileOperations operations(_vehicle, _enabled, _source);
    // The point keeps kHome's altitude of 488 m, so the rule about missing altitudes does not
    // apply.
    emit _source->gcsPositionChanged(kHome.atDistanceAndAzimuth(100, 0));
    WAIT_UNTIL(_setHomeCommands().count() == 1, 15000);
    QCOMPARE(_setHomeCommands().count(), 1);

    _enabled->setRawValue(false);
    QVERIFY(!operations.enabled());
    // This is 100 m beyond the last position, far more than the 2 m limit, so only the
    // switched-off setting keeps the count at 1.
    emit _source->gcsPositionChanged(kHome.atDistanceAndAzimuth(200, 0));
    QTest::qWait(500);
    QCOMPARE(_setHomeCommands().count(), 1);
}

void VehicleMobileOperationsTest::noVehiclePositionSwitchesItOff()
{
    // The vehicle has reported its position but no home.
    QVERIFY(_connect(false));
    VehicleMobileOperations operations(_vehicle, _enabled, _source);
    _enabled->setRawValue(true);
    emit _source->gcsPositionChanged(kHome.atDistanceAndAzimuth(100, 0));

    QVERIFY(!_enabled->rawValue().toBool());
    QVERIFY(!operations.enabled());
    // The whole list is compared, so the reason must have been given exactly once.
    QCOMPARE(_host->dialogs, QStringList { QStringLiteral("Mobile Operations: Feature disabled, requires a valid global position.") });
    QTest::qWait(300);
    QVERIFY(_setHomeCommands().isEmpty());
}

void VehicleMobileOperationsTest::homeParameterOffRefusesIt_data()
{
    QTest::addColumn<int>("homeEnabled");       // DUV_HOME_EN as the vehicle holds it
    QTest::addColumn<bool>("stays");
    QTest::newRow("DUV_HOME_EN 0") << 0 << false;
    QTest::newRow("DUV_HOME_EN 1") << 1 << true;
}

void VehicleMobileOperationsTest::homeParameterOffRefusesIt()
{
    QFETCH(int, homeEnabled);
    QFETCH(bool, stays);
    // The parameters are in place before the vehicle connects, so the station can load them from
    // the start.
    FakeParameterServer server(_fake);
    server.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    server.addParameter(1, QStringLiteral("DUV_HOME_EN"), MAV_PARAM_TYPE_INT32, homeEnabled);
    QVERIFY(_connect(true));
    // An empty directory of its own keeps values cached by another run out of this case;
    // DUV_HOME_EN must come from the server above.
    QTemporaryDir cacheDir;
    ParameterCache cache(QDir(cacheDir.path()), 10);
    ParameterManager* parameters = _vehicle->parameterManager();
    QVERIFY(parameters);
    parameters->setParameterCache(&cache);
    parameters->checkParamCache(0);
    QTRY_VERIFY_WITH_TIMEOUT(parameters->parametersReady(), 20000);
    // Makes sure that a refusal below comes from the value 0 and not from a parameter that is
    // missing. The other cases add no parameters, and there the home does follow.
    QVERIFY(parameters->parameterExists(parameters->defaultComponentId(), QStringLiteral("DUV_HOME_EN")));

    VehicleMobileOperations operations(_vehicle, _enabled, _source);
    _enabled->setRawValue(true);
    // The setting is checked right after it was written: the refusal happens within setRawValue(),
    // before any position has come in.
    QCOMPARE(_enabled->rawValue().toBool(), stays);
    QCOMPARE(operations.enabled(), stays);
    if (stays) {
        QVERIFY(_host->dialogs.isEmpty());
    } else {
        // The setting itself turns back off, with the reason as information.
        QCOMPARE(_host->dialogs, QStringList { QStringLiteral("Mobile Operations: Feature requires DUV_HOME_EN enabled to set the home position automatically.") });
        QCOMPARE(_host->dialogTypes, QList<int> { int(VehicleHost::InfoDialog) });
    }

    // Refused, nothing follows the station; allowed, the home moves with it.
    emit _source->gcsPositionChanged(kHome.atDistanceAndAzimuth(100, 0));
    // The row that stays on shows that the parameters by themselves do not stop the following, as
    // DUV_HOME_EN is present in both rows.
    if (stays) {
        QTRY_COMPARE_WITH_TIMEOUT(_setHomeCommands().count(), 1, 15000);
    } else {
        QTest::qWait(500);
        QVERIFY(_setHomeCommands().isEmpty());
    }
}

void VehicleMobileOperationsTest::radioPositionTakesOver_data()
{
    QTest::addColumn<bool>("useRadio");         // the radio front end is in use
    QTest::addColumn<bool>("validAtStart");     // it knows its radio box's position when switched on
    QTest::addColumn<bool>("radioFollowed");

    QTest::newRow("radio known from the start") << true << true << true;
    QTest::newRow("radio known later") << true << false << true;
    // The radio knows its position here, yet it must be ignored because the setting for the front
    // end is off.
    QTest::newRow("front end not in use") << false << true << false;
}

// With the radio front end in use, the home follows the radio box as soon as its
// position is known, and keeps following it when that position is lost again; the
// station's own position then moves nothing.
void VehicleMobileOperationsTest::radioPositionTakesOver()
{
    QFETCH(bool, useRadio);
    QFETCH(bool, validAtStart);
    QFETCH(bool, radioFollowed);

    QVERIFY(_connect(true));
    RadioPositionSource radio;
    // Set directly, since the operations object does not exist yet and has to read the state when
    // it starts.
    radio.valid = validAtStart;
    Fact useRadioSetting(0, QStringLiteral("useConnectionManager"), FactMetaData::Bool);
    useRadioSetting.setRawValue(useRadio);
    VehicleMobileOperations operations(_vehicle, _enabled, _source, &radio, &useRadioSetting);
    _enabled->setRawValue(true);
    // The command queue takes the next DO_SET_HOME once the last one is answered.
    QSignalSpy answers(_vehicle, &Vehicle::mavCommandResult);
    // Counts only the answers to DO_SET_HOME; the signal's third argument is the command, and
    // answers to other commands may come in as well.
    auto homeAnswers = [&answers]() {
        int count = 0;
        for (const QList<QVariant>& answer : qAsConst(answers)) {
            count += answer.at(2).value<MAV_CMD>() == MAV_CMD_DO_SET_HOME ? 1 : 0;
        }
        return count;
    };
    auto answered = [&homeAnswers](int count) {
        WAIT_UNTIL(homeAnswers() >= count, 15000);
        return homeAnswers() >= count;
    };

    // The station is 100 m north of the home and the radio box 100 m south. Their latitudes differ
    // by about 18000 units of 1e-7 degree, so param5 alone tells which one was followed.
    QGeoCoordinate station = kHome.atDistanceAndAzimuth(100, 0);
    station.setAltitude(kHome.altitude());
    QGeoCoordinate radioBox = kHome.atDistanceAndAzimuth(100, 180);
    radioBox.setAltitude(kHome.altitude());
    if (!validAtStart) {
        // Until the radio box is located, the station's position serves.
        emit _source->gcsPositionChanged(station);
        WAIT_UNTIL(_setHomeCommands().count() == 1, 15000);
        QCOMPARE(_setHomeCommands().count(), 1);
        QVERIFY(answered(1));
        // From this signal on the radio is the source, although the home was last set from the
        // station.
        radio.setValid(true);
    }
    // This is 1 in the row where the radio is located later, because the station was followed
    // first, and 0 in the others.
    const int before = _setHomeCommands().count();

    // Both sources report, and just one more command may follow: the one from the source that is
    // not in use must add nothing.
    emit radio.radioCoordinateChanged(radioBox);
    emit _source->gcsPositionChanged(station);
    WAIT_UNTIL(_setHomeCommands().count() == before + 1, 15000);
    QCOMPARE(_setHomeCommands().count(), before + 1);
    const FakeVehicle::ReceivedCommand sent = _setHomeCommands().last();
    const QGeoCoordinate expected = radioFollowed ? radioBox : station;
    QVERIFY2(qAbs(sent.param5 - expected.latitude() * 1e7) <= 1, qPrintable(QString::number(sent.param5, 'f', 1)));
    // Without the answer the queue would not yet take the next DO_SET_HOME, and the part below
    // would depend on timing.
    QVERIFY(answered(before + 1));

    if (radioFollowed) {
        // The radio position lost: the radio stays the source.
        radio.setValid(false);
        QGeoCoordinate further = kHome.atDistanceAndAzimuth(200, 180);
        further.setAltitude(kHome.altitude());
        // The station moves first, to 150 m north. If it were followed again, its command would
        // come before the radio's and the latitude check would fail.
        emit _source->gcsPositionChanged(station.atDistanceAndAzimuth(50, 0, 0));
        emit radio.radioCoordinateChanged(further);
        WAIT_UNTIL(_setHomeCommands().count() == before + 2, 15000);
        QCOMPARE(_setHomeCommands().count(), before + 2);
        // The last command must hold the new radio position, 200 m south of the home, which shows
        // that the radio is still followed after its position was lost.
        QVERIFY(qAbs(_setHomeCommands().last().param5 - further.latitude() * 1e7) <= 1);
    }
}

QTEST_GUILESS_MAIN(VehicleMobileOperationsTest)
#include "tst_VehicleMobileOperations.moc"

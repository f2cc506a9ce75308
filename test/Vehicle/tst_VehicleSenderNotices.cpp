#include "SenderTestSupport.h"

// What the operator is told of the vehicle's senders and what the station asks of them: after
// each change of the sender the vehicle is heard from, only what holds of it now is on screen,
// and what the station asks by itself after a loss (the parameter it reads again) is asked of
// the vehicle's own sender, not of a stand-in.
class VehicleSenderNoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheDialogsOfTheSenderStateNow();
    void noParameterReadThroughAStandIn();
};

using namespace sender_test;
using namespace same_id_test;

namespace {

// The dialogs shown and not withdrawn since, in the order shown.
QStringList currentDialogs(const RecordingVehicleHost& host)
{
    QStringList current = host.appMessages;
    for (const QString& withdrawn : host.withdrawnAppMessages) {
        current.removeOne(withdrawn);
    }
    return current;
}

// The aircraft, with the vehicle's id, sends to the station's port.
quint16 startOn(Aircraft& aircraft, quint16 stationPort)
{
    const int transport = aircraft.fake.addUdpTransport(stationPort);
    if (transport < 0) {
        return 0;
    }
    aircraft.start();
    return aircraft.fake.udpLocalPort(transport);
}

} // namespace

// Two other aircraft with the vehicle's id, each told as beside the vehicle; the vehicle falls
// silent; the first stands in (told as taken as the vehicle), goes quiet, and the second stands
// in; then the vehicle speaks again. After each change only what holds of it now is on screen:
// what was told of a sender followed since, or of a stand-in replaced, is withdrawn.
void VehicleSenderNoticesTest::onlyTheDialogsOfTheSenderStateNow()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;

    // Each in a state of its own (their heartbeats are not alike byte for byte).
    Aircraft first(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
    Aircraft second(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, false);
    // One after the other: frames of their own, not alike in number.
    const quint16 firstPort = startOn(first, station.stationPort);
    QVERIFY(firstPort);
    QTRY_COMPARE_WITH_TIMEOUT(currentDialogs(f.host).count(), 1, 10000);
    const quint16 secondPort = startOn(second, station.stationPort);
    QVERIFY(secondPort);
    QTRY_COMPARE_WITH_TIMEOUT(currentDialogs(f.host).count(), 2, 10000);
    for (const QString& text : currentDialogs(f.host)) {
        QVERIFY2(text.contains(QStringLiteral("at the same time as the vehicle")), qPrintable(text));
    }

    // ---- the vehicle silent: the first stands in ----
    second.fake.setMuted(true);
    real.fake.setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), firstPort, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(currentDialogs(f.host).count(), 2, 5000);
    QStringList now = currentDialogs(f.host);
    QVERIFY2(now.last().contains(QStringLiteral("is taken as vehicle 1 while")) && now.last().contains(senderText(firstPort)),
             qPrintable(now.join(QLatin1Char('|'))));
    QVERIFY2(now.first().contains(senderText(secondPort)), qPrintable(now.join(QLatin1Char('|'))));

    // ---- it goes quiet; the second stands in ----
    first.fake.setMuted(true);
    second.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), secondPort, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(currentDialogs(f.host).count(), 1, 5000);
    now = currentDialogs(f.host);
    QVERIFY2(now.first().contains(QStringLiteral("is taken as vehicle 1 while")) && now.first().contains(senderText(secondPort)),
             qPrintable(now.join(QLatin1Char('|'))));

    // ---- the vehicle speaks again ----
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(currentDialogs(f.host).count() == 1 && currentDialogs(f.host).first().contains(QStringLiteral("is heard again")),
                             5000);
    now = currentDialogs(f.host);
    QVERIFY2(now.first().contains(senderText(station.realPort)) && now.first().contains(senderText(secondPort)),
             qPrintable(now.join(QLatin1Char('|'))));
    real.fake.stopTelemetry();
    first.fake.stopTelemetry();
    second.fake.stopTelemetry();
}

// Communication comes back through a stand-in (another aircraft followed while the vehicle is
// silent): the parameter the station reads again after a loss is not asked of it, and nothing
// is told of it failing once the stand-in stops. The vehicle's own sender heard again is asked.
void VehicleSenderNoticesTest::noParameterReadThroughAStandIn()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    const auto readsOf = [](const FakeVehicle& fake) {
        int count = 0;
        for (const mavlink_message_t& message : fake.receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_REQUEST_READ) {
                char id[MAVLINK_MSG_PARAM_REQUEST_READ_FIELD_PARAM_ID_LEN + 1] = {};
                mavlink_msg_param_request_read_get_param_id(&message, id);
                count += QLatin1String(id) == QLatin1String("EKF2_GPS_CTRL") ? 1 : 0;
            }
        }
        return count;
    };

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    const quint16 otherPort = startOn(other, station.stationPort);
    QVERIFY(otherPort);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    // Long enough for the read and all its tries.
    const int sent = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 20 * 3, 10000);
    QCOMPARE(readsOf(other.fake), 0);

    // ---- the stand-in stops; the vehicle speaks again ----
    other.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    const int readsBefore = readsOf(real.fake);
    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(real.fake) > readsBefore, 10000);
    const int later = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > later + 20 * 3, 10000);
    QCOMPARE(readsOf(other.fake), 0);
    for (const QString& text : qAsConst(f.host.appMessages)) {
        QVERIFY2(!text.contains(QStringLiteral("Parameter read failed")), qPrintable(text));
    }
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

QTEST_GUILESS_MAIN(VehicleSenderNoticesTest)
#include "tst_VehicleSenderNotices.moc"

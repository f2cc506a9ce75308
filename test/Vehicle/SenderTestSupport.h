#pragma once

// The station with one vehicle on a UDP port of its own, and further aircraft with the
// vehicle's system id that send to that port: what the tests of the vehicle's senders share.

#include "VehicleTestSupport.h"

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "PlanManager.h"
#include "SameIdTestSupport.h"

#include <memory>
#include <vector>

namespace sender_test {

// The silence after which the station counts the vehicle as lost.
inline constexpr unsigned kSilenceMsecs = 1000;
using namespace same_id_test;

inline constexpr uint8_t kCustom = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
inline constexpr uint32_t kPosition = 3u << 16;       // PX4 main mode 3: position
inline constexpr uint32_t kStabilized = 7u << 16;     // PX4 main mode 7: stabilized
inline constexpr uint32_t kRequested = MAVLINK_MSG_ID_PROTOCOL_VERSION;    // a message only asked for

inline QGeoCoordinate north(double km)
{
    return QGeoCoordinate(latNorth(km) / 1e7, kLonE7 / 1e7);
}

inline QString senderText(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

inline int countContaining(const QList<RecordingVehicleHost::Message>& messages, const QString& text)
{
    int count = 0;
    for (const RecordingVehicleHost::Message& message : messages) {
        count += message.text.contains(text) ? 1 : 0;
    }
    return count;
}

// The parameter reads of name that fake received.
inline int parameterReads(const FakeVehicle& fake, const char* name)
{
    int count = 0;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_PARAM_REQUEST_READ) {
            mavlink_param_request_read_t read;
            mavlink_msg_param_request_read_decode(&message, &read);
            count += qstrncmp(read.param_id, name, sizeof(read.param_id)) == 0 ? 1 : 0;
        }
    }
    return count;
}

// The messages' texts, a line each (for a failure's account).
inline QString messageTexts(const QList<RecordingVehicleHost::Message>& messages)
{
    QStringList texts;
    for (const RecordingVehicleHost::Message& message : messages) {
        texts.append(message.text);
    }
    return texts.join(QLatin1Char('\n'));
}

// The servo command, sent to the vehicle: fake received it once (on transport, when one is
// named: another of its transports may have it too), and its answer is the vehicle's,
// accepted. Another request of the vehicle's may be answered meanwhile (the one it makes
// at its first heartbeat).
inline void servoCommandAnsweredBy(Vehicle* vehicle, FakeVehicle& fake, int transport = -1)
{
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    const auto servoResults = [&results]() {
        QList<QList<QVariant>> found;
        for (const QList<QVariant>& result : qAsConst(results)) {
            if (result[2].toInt() == int(kServoCommand)) {
                found << result;
            }
        }
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(servoResults().count(), 1, 10000);
    QCOMPARE(servoResults().first()[3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!servoResults().first()[4].toBool());
    int received = 0;
    for (const FakeVehicle::ReceivedCommand& command : fake.receivedCommands()) {
        received += command.command == kServoCommand && (transport < 0 || command.transport == transport) ? 1 : 0;
    }
    QCOMPARE(received, 1);
}

// An aircraft with system id 1 on the loopback interface that sends to the station's port:
// heartbeats every 200 ms, telemetry with its position, its parameters and a mission peer.
struct Aircraft {
    Aircraft(MAV_TYPE type, MAV_AUTOPILOT autopilot, double northKm, bool armed)
        : fake(1, 1)
        , peer(&fake)
        , params(&fake)
    {
        params.addGeneratedParameters(1, 5);
        // Read again whenever the station hears the vehicle again after a loss.
        params.addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, 7);
        fake.answerFilesMissing(VehicleFixture::kRegistryComponentId);
        fake.setVehicleType(type, autopilot);
        fake.setTelemetryPosition(latNorth(northKm), kLonE7);
        fake.setArmed(armed);
        fake.setHeartbeatMode(armed ? kCustom | MAV_MODE_FLAG_SAFETY_ARMED : kCustom, armed ? kPosition : kStabilized);
    }
    void start()
    {
        fake.startHeartbeats(200);
        fake.startTelemetry(20);
    }

    FakeVehicle         fake;
    FakeMissionPeer     peer;
    FakeParameterServer params;
};

// A plan of one waypoint 100 m north, 20 m up, after its planned home: plannedHome keeps
// that item (an upload takes the others).
inline QList<MissionItem*> oneWaypointPlan(std::unique_ptr<MissionItem>& plannedHome)
{
    plannedHome.reset(new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), north(0).latitude(),
                                      north(0).longitude(), 0, true, false));
    return { plannedHome.get(), new MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                                north(0.1).latitude(), north(0.1).longitude(), 20, true, false) };
}

// Four waypoints uploaded to the vehicle: the aircraft's mission peer holds them.
inline void missionUploadedTo(Vehicle* vehicle, Aircraft& aircraft)
{
    // The planned home item stays with the caller; the upload takes the others.
    auto waypointAt = [](int seq, double km, double altitude) {
        return new MissionItem(seq, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), north(km).latitude(),
                               north(km).longitude(), altitude, true, false);
    };
    std::unique_ptr<MissionItem> plannedHome(waypointAt(0, 0, 0));
    QList<MissionItem*> items{ plannedHome.get() };
    for (int i = 1; i <= 4; i++) {
        items << waypointAt(i, 0.1 * i, 20 + i);
    }
    QSignalSpy errors(vehicle->missionManager(), &PlanManager::error);
    QSignalSpy uploaded(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 30000);
    QCOMPARE(uploaded[0][0].toBool(), false);
    QCOMPARE(errors.count(), 0);
    const QList<FakeMissionPeer::Item>& stored = aircraft.peer.items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(stored.count(), 4);
    QCOMPARE(stored.last().z, 24.f);
}

// The station with the vehicle, armed and flying (or on the ground), on its UDP port.
struct Station {
    explicit Station(bool armed = true)
        : real(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.0, armed)
        , armed(armed)
    {
        QObject::connect(&f.manager, &MultiVehicleManager::vehicleAdded, &f.manager,
                         [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    }
    // Whether the vehicle is there, connected, with its position.
    bool start()
    {
        stationPort = freePort();
        const int transport = real.fake.addUdpTransport(0);
        if (!stationPort || transport < 0) {
            return false;
        }
        realPort = real.fake.udpLocalPort(transport);
        link = f.addUdpLink(QStringLiteral("shared"), realPort, false, stationPort);
        if (!link) {
            return false;
        }
        real.start();
        vehicle = f.waitForVehicle(1);
        if (!vehicle) {
            return false;
        }
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
        WAIT_UNTIL(vehicle->coordinate().isValid() && vehicle->armed() == armed, 5000);
        return vehicle->initialPlanRequestComplete() && vehicle->armed() == armed && vehicle->coordinate().distanceTo(north(0)) < 100
               && UDPLink::sourcePort(vehicle->autopilotSource(link)) == realPort;
    }

    VehicleFixture  f{ kSilenceMsecs };
    Aircraft        real;
    bool            armed;
    quint16         stationPort = 0;
    quint16         realPort = 0;
    LinkInterface*  link = nullptr;
    Vehicle*        vehicle = nullptr;
};


// As many further vehicles (ids 2 on) as a link makes from heartbeats alone, sending to the
// station's port, each kilometres north and made: whether all of them are.
inline bool crowdOn(VehicleFixture& f, quint16 stationPort, std::vector<std::unique_ptr<FakeVehicle>>& crowd)
{
    for (int i = 0; i < MultiVehicleManager::kHeartbeatVehiclesPerLink; i++) {
        const int id = 2 + i;
        crowd.push_back(std::make_unique<FakeVehicle>(id, 1));
        FakeVehicle& fake = *crowd.back();
        fake.answerFilesMissing(VehicleFixture::kRegistryComponentId);
        if (fake.addUdpTransport(stationPort) < 0) {
            return false;
        }
        fake.setTelemetryPosition(latNorth(2.0 + i), kLonE7);
        fake.startHeartbeats(200);
        fake.startTelemetry(5);
        if (!f.waitForVehicle(id, 10000)) {
            return false;
        }
    }
    return true;
}

// The fake answers a request for kRequested with a PROTOCOL_VERSION of its own.
inline void answerRequested(FakeVehicle& fake)
{
    FakeVehicle* sender = &fake;
    fake.setRequestableMessage(kRequested, [sender]() {
        mavlink_message_t message;
        mavlink_msg_protocol_version_pack_chan(1, 1, MAVLINK_COMM_0, &message, 200, 100, 200, nullptr, nullptr);
        sender->finalize(message);
        return message;
    });
}

// The outcomes of the servo command or of a request for kRequested, as they come:
// (accepted, or the message came; the vehicle answered).
inline void recordOutcomes(QObject* context, Vehicle* vehicle, MAVLinkProtocol& protocol, QList<QPair<bool, bool>>& outcomes)
{
    QObject::connect(vehicle, &Vehicle::mavCommandResult, context, [&outcomes](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse) {
        if (command == kServoCommand) {
            outcomes.append(qMakePair(result == MAV_RESULT_ACCEPTED, !noResponse));
        }
    });
    QObject::connect(&protocol, &MAVLinkProtocol::mavRequestMessageResult, context,
                     [&outcomes](MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t code, const mavlink_message_t& message) {
                         if (message.msgid == kRequested) {
                             outcomes.append(qMakePair(code == MAVLinkProtocol::RequestMessageSucceeded,
                                                       code != MAVLinkProtocol::RequestMessageCommandNotAcked));
                         }
                     });
}

// The tries of the servo command (or of the request for kRequested) that fake received.
inline int servoOrRequestTries(const FakeVehicle& fake, bool request)
{
    const MAV_CMD sent = request ? MAV_CMD_REQUEST_MESSAGE : kServoCommand;
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& command : fake.receivedCommands()) {
        count += (command.command == sent && (!request || qRound(command.param1) == int(kRequested))) ? 1 : 0;
    }
    return count;
}

// Sends the servo command, or a request for kRequested, tried tries times: whether it went out.
inline bool sendServoOrRequest(Vehicle* vehicle, MAVLinkProtocol& protocol, bool request, int tries)
{
    if (request) {
        protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(vehicle, kRequested), tries);
        return true;
    }
    MAVLinkProtocol::CommandPayload payload(vehicle, kServoCommand);
    payload.param1 = 5;
    payload.param2 = 1500;
    payload.maxTries = tries;
    return vehicle->sendMavCommand(payload);
}

} // namespace sender_test

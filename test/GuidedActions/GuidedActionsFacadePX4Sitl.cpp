#include "ActionsTestSupport.h"
#include "ControlTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/GuidedActions.h"
#include "GimbalManager.h"
#include "Px4Kit.h"

#include <QSignalSpy>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;
using CascadeState = CascadeController::State;
using CommandResult = ActionsController::CommandResult;

// The operator's way through guided actions against the PX4 autopilot kit (SIH
// quadrotor): take off and arm as one chain, each step confirmed on the panel, then go
// to a point and land, each settled by what the autopilot answers; and a point of
// interest for the gimbal of a hovering copter. Each case runs itself
// again in a network namespace of its own; it skips without the kit.
class GuidedActionsFacadePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeOffGoToAndLand();
    void pointOfInterestPointsGimbalNotHeading();

private:
    // The program's guided actions over the kit's vehicle, built as the fly view builds
    // them; facade is null when a part could not be made.
    struct KitFlight {
        explicit KitFlight(Vehicle* vehicle);
        TestPorts ports;
        QSharedPointer<ActionsController> controller;
        QSharedPointer<CascadeController> cascades;
        std::unique_ptr<GuidedActions> facade;
        std::unique_ptr<QSignalSpy> results;
    };

    // The result the actions controller gave the action, once it comes (-1: none in 8 s).
    static int settledResult(const QSignalSpy& results, Action::Id id);
    // Starts the kit and waits until its vehicle is ready to arm where it stands.
    void _startKit(VehicleFixture& f, Vehicle** vehicle);
    // Take off, then arm: one confirmation, the arming follows the accepted take-off.
    static void _takeOffAndArm(KitFlight& flight);

    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GuidedActionsFacadePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    qRegisterMetaType<ActionsController::CommandResult>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

int GuidedActionsFacadePX4SitlTest::settledResult(const QSignalSpy& results, Action::Id id)
{
    auto find = [&]() {
        for (const auto& r : results) {
            if (r.at(1).value<QSharedPointer<ActionData>>()->id() == id) {
                return static_cast<int>(r.at(0).value<CommandResult>());
            }
        }
        return -1;
    };
    WAIT_UNTIL(find() != -1, 8000);
    return find();
}

GuidedActionsFacadePX4SitlTest::KitFlight::KitFlight(Vehicle* vehicle)
    : ports(vehicle)
{
    ports.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    controller = makeController(ports, Milliseconds(3000));
    if (!controller) {
        return;
    }
    auto made = CascadeController::createShared(controller, ports.vehicleData);
    if (!made) {
        return;
    }
    cascades = *made;
    facade = std::make_unique<GuidedActions>(QSharedPointer<VehicleData>(ports.vehicleData),
                                             QSharedPointer<AppSettingsData>(ports.appSettings),
                                             QSharedPointer<ActionsController>(controller), QSharedPointer<Copilot>(),
                                             QSharedPointer<CascadeController>(cascades));
    results = std::make_unique<QSignalSpy>(controller.data(), &ActionsController::commandResult);
}

void GuidedActionsFacadePX4SitlTest::_startKit(VehicleFixture& f, Vehicle** vehicle)
{
    QVERIFY(f.listenForAutopilot());
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    *vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(*vehicle);
    Vehicle* v = *vehicle;
    WAIT_UNTIL(v->canArm() && v->coordinate().isValid() && v->homePosition().isValid(), 60000);
    QVERIFY2(v->canArm(), qPrintable(v->armingProhibitedText()));
}

void GuidedActionsFacadePX4SitlTest::_takeOffAndArm(KitFlight& flight)
{
    QVERIFY(flight.facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    QSharedPointer<Confirm> panel = flight.facade->confirm();
    QVERIFY(panel && panel->visible());
    QVERIFY(flight.ports.slider->setValue(10));
    WAIT_UNTIL(panel->executable(), 3000);
    panel->confirm();
    QCOMPARE(settledResult(*flight.results, Action::Id::MultiRotorTakeoff), int(CommandResult::Success));
    QCOMPARE(settledResult(*flight.results, Action::Id::Arm), int(CommandResult::Success));
}

void GuidedActionsFacadePX4SitlTest::takeOffGoToAndLand()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);

    VehicleFixture f;
    Vehicle* vehicle = nullptr;
    _startKit(f, &vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }

    KitFlight flight(vehicle);
    QVERIFY(flight.facade);
    TestPorts& p = flight.ports;
    GuidedActions& facade = *flight.facade;
    QSharedPointer<ActionsController> controller = flight.controller;
    const QGeoCoordinate start = *p.telemetry->position();
    QVERIFY(facade.enabled());
    auto settled = [&](Action::Id id) { return settledResult(*flight.results, id); };

    _takeOffAndArm(flight);
    if (QTest::currentTestFailed()) {
        return;
    }
    WAIT_UNTIL(flight.cascades->state() == CascadeState::None, 3000);
    WAIT_UNTIL(vehicle->armed() && vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    QVERIFY(vehicle->armed());
    QVERIFY(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0);

    // Go to a point 40 m north, confirmed on the panel and accepted by the autopilot.
    QVERIFY(facade.initializeAction(Action::Id::GoTo));
    QSharedPointer<Confirm> panel = facade.confirm();
    QVERIFY(panel && panel->visible());
    QCOMPARE(panel->hint(), QStringLiteral("Tap on map to set position"));
    QVERIFY(p.slider->setValue(15));
    QVERIFY(controller->setActionCoordinate(start.atDistanceAndAzimuth(40, 0)));
    QVERIFY(panel->executable());
    panel->confirm();
    QCOMPARE(settled(Action::Id::GoTo), int(CommandResult::Success));
    QVERIFY(!controller->action());

    // Land as the emergency action: no panel, the autopilot switches to landing.
    QVERIFY(facade.initializeEmergencyAction(Action::Id::Land));
    QVERIFY(!facade.confirm());
    QVERIFY(facade.confirmEmergencyAction());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->landFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->landFlightMode());
}

// The point-of-interest action against PX4 with its gimbal module running (MAVLink input,
// AUX output), the only way PX4 announces a gimbal manager that can point at a location:
// the station sends the location to that manager (component 1), PX4 accepts it and
// points the gimbal at the spot, while the copter hovering in Hold keeps its heading.
void GuidedActionsFacadePX4SitlTest::pointOfInterestPointsGimbalNotHeading()
{
    PX4KIT_IN_OWN_NAMESPACE(150000);

    VehicleFixture f;
    Vehicle* vehicle = nullptr;
    _startKit(f, &vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }

    const QList<QPair<QString, QStringList>> gimbalStart = {
        { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_IN"), QStringLiteral("4") } },
        { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_OUT"), QStringLiteral("0") } },
        { QStringLiteral("gimbal"), { QStringLiteral("start") } },
    };
    for (const auto& command : gimbalStart) {
        int exitCode = -1;
        const QString out = _kit->command(command.first, command.second, 10000, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(command.first + QLatin1Char(' ') + command.second.join(QLatin1Char(' ')) + QStringLiteral(": ") + out));
    }
    GimbalManager* gimbal = vehicle->gimbalManager();
    WAIT_UNTIL(gimbal->hasGimbal() && gimbal->roiSupported(), 30000);
    QVERIFY(gimbal->roiSupported());

    KitFlight flight(vehicle);
    QVERIFY(flight.facade);
    GuidedActions& facade = *flight.facade;
    QSharedPointer<ActionsController> controller = flight.controller;

    // Up to a hover in Hold.
    _takeOffAndArm(flight);
    if (QTest::currentTestFailed()) {
        return;
    }
    WAIT_UNTIL(vehicle->armed() && vehicle->altitudeRelative()->rawValue().toDouble() > 8.0
                   && vehicle->flightMode() == vehicle->pauseFlightMode(), 40000);
    QVERIFY2(vehicle->armed(), qPrintable(vehicle->flightMode()));
    QCOMPARE(vehicle->flightMode(), vehicle->pauseFlightMode());

    // The autopilot's own answer and attitude, as they come.
    int ackResult = -1;
    int ackFrom = -1;
    double yaw = qQNaN();          // degrees, 0 to 360
    quint32 bootMs = 0;
    QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&](const mavlink_message_t& message) {
        if (message.compid != MAV_COMP_ID_AUTOPILOT1) {
            return;
        }
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_ACK) {
            mavlink_command_ack_t ack;
            mavlink_msg_command_ack_decode(&message, &ack);
            if (ack.command == MAV_CMD_DO_SET_ROI_LOCATION) {
                ackResult = ack.result;
                ackFrom = message.compid;
            }
        } else if (message.msgid == MAVLINK_MSG_ID_ATTITUDE) {
            mavlink_attitude_t attitude;
            mavlink_msg_attitude_decode(&message, &attitude);
            yaw = std::fmod(qRadiansToDegrees(double(attitude.yaw)) + 360.0, 360.0);
            bootMs = attitude.time_boot_ms;
        }
    });
    WAIT_UNTIL(!std::isnan(yaw), 5000);
    QVERIFY(!std::isnan(yaw));
    const double yawBefore = yaw;
    auto angleBetween = [](double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); };

    // The point 60 m off the nose's right side, on the ground at home's height.
    const QGeoCoordinate from = vehicle->coordinate();
    QGeoCoordinate point = from.atDistanceAndAzimuth(60, std::fmod(yawBefore + 90.0, 360.0));
    point.setAltitude(vehicle->homePosition().altitude());
    QVERIFY(facade.initializeAction(Action::Id::Poi));
    QSharedPointer<Confirm> panel = facade.confirm();
    QVERIFY(panel && panel->visible());
    QVERIFY(controller->setActionCoordinate(point));
    WAIT_UNTIL(panel->executable(), 3000);
    panel->confirm();

    WAIT_UNTIL(ackResult != -1, 10000);
    qInfo() << "Point of interest: acknowledgement" << ackResult << "from component" << ackFrom;
    QCOMPARE(ackResult, int(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(gimbal->roiActive(), 3000);
    QVERIFY(gimbal->roiActive());

    // The gimbal looks at the spot: its yaw (reported against the vehicle's nose) plus the
    // heading gives the bearing to it, its pitch the angle down to it.
    const double bearing = from.azimuthTo(point);
    const double depression = -qRadiansToDegrees(std::atan2(vehicle->coordinate().altitude() - point.altitude(), from.distanceTo(point)));
    auto gimbalBearing = [&]() { return std::fmod(yaw + gimbal->gimbalYaw() + 720.0, 360.0); };
    WAIT_UNTIL(angleBetween(gimbalBearing(), bearing) < 3.0 && std::fabs(gimbal->gimbalPitch() - depression) < 2.0, 15000);
    qInfo() << "Gimbal yaw" << gimbal->gimbalYaw() << "pitch" << gimbal->gimbalPitch() << "vehicle yaw" << yaw
            << "bearing to the point" << bearing << "angle down to it" << depression;
    QVERIFY2(angleBetween(gimbalBearing(), bearing) < 3.0, qPrintable(QString::number(gimbalBearing())));
    QVERIFY2(std::fabs(gimbal->gimbalPitch() - depression) < 2.0, qPrintable(QString::number(gimbal->gimbalPitch())));

    // Eight seconds of the autopilot's own time later the copter still faces where it did.
    const quint32 pointedAt = bootMs;
    double furthest = 0;
    QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_ATTITUDE && message.compid == MAV_COMP_ID_AUTOPILOT1) {
            furthest = std::max(furthest, angleBetween(yaw, yawBefore));
        }
    });
    WAIT_UNTIL(bootMs >= pointedAt + 8000, 30000);
    QVERIFY(bootMs >= pointedAt + 8000);
    qInfo() << "Vehicle yaw before" << yawBefore << "furthest turn" << furthest << "mode" << vehicle->flightMode();
    QVERIFY2(furthest < 10.0, qPrintable(QString::number(furthest)));
    QCOMPARE(vehicle->flightMode(), vehicle->pauseFlightMode());
    _kit->stop();
}

QTEST_GUILESS_MAIN(GuidedActionsFacadePX4SitlTest)
#include "GuidedActionsFacadePX4Sitl.moc"

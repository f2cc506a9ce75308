// The vehicle identity and the arming record against the PX4 autopilot kit, in one
// autopilot start: the identity fetched from a vehicle REST fake carries the
// autopilot's own unique id, and arming the autopilot sends the record ten times as
// STATUSTEXT, seen on the wire between station and autopilot.

#include "CustomFirmwarePlugin.h"
#include "CustomQuickInterface.h"
#include "LoopbackHttpServer.h"
#include "ParameterManager.h"
#include "Px4Kit.h"
#include "VehicleInfoManager.h"
#include "VehicleTestSupport.h"
#include "comm/LossyUdpProxy.h"

#include <cmath>

class ArmingIdentityPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identityAndArmingRecord();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void ArmingIdentityPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    QVERIFY(_work.isValid());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void ArmingIdentityPX4SitlTest::identityAndArmingRecord()
{
    PX4KIT_IN_OWN_NAMESPACE(180000);

    VehicleFixture f;
    // What the station sends to the autopilot, as MAVLink messages.
    LossyUdpProxy proxy(14550, 0, 1);
    QVERIFY(proxy.bound());
    QList<mavlink_message_t> toAutopilot;
    // The last MAVLink channel: the station's one link uses the first.
    const uint8_t parseChannel = MAVLINK_COMM_NUM_BUFFERS - 1;
    mavlink_status_t parseStatus{};
    Q_UNUSED(parseStatus)
    proxy.setTap([&](LossyUdpProxy::Direction direction, const QByteArray& data) {
        if (direction != LossyUdpProxy::ToVehicle) {
            return;
        }
        mavlink_message_t message;
        for (char byte : data) {
            if (mavlink_parse_char(parseChannel, uint8_t(byte), &message, &parseStatus) == MAVLINK_FRAMING_OK) {
                toAutopilot << message;
            }
        }
    });
    QVERIFY(f.listenForAutopilot(14550));

    // The vehicle's REST service answers once the autopilot has told its id.
    QPointer<Vehicle> vehicle;
    LoopbackHttpServer rest(
        [&](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            if (!vehicle || !vehicle->parameterManager()->parametersReady()) {
                response.status = 503;
                return response;
            }
            response.body = QJsonDocument(QJsonObject{ { "uuid", "kit-uuid" }, { "fcid", "kit-fc" },
                                                       { "device", "bramtel-s" }, { "release", "q:s:1.2" } })
                                .toJson();
            return response;
        },
        QHostAddress::LocalHost, 80);
    QVERIFY2(rest.isListening(), "port 80 of the namespace");

    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    const QString folder = cache.path();
    VehicleInfoManager identity(&f.manager, [folder]() { return folder; });
    identity.setRetryIntervalMs(1000);
    CustomQuickInterface quick(nullptr, nullptr);
    quick.setUiActionsLogIntervalMs(200);
    quick.init(&f.manager);

    QString error;
    QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_quadx"), proxy.vehiclePort()), qPrintable(error));
    vehicle = f.waitForVehicle(_kit->systemId(), 30000);
    QVERIFY(vehicle);

    QTRY_COMPARE_WITH_TIMEOUT(identity.requestState(), VehicleInfoManager::SUCCESS, 30000);
    QCOMPARE(identity.currentVehicle().uuid, QStringLiteral("kit-uuid"));
    QCOMPARE(identity.currentVehicle().uniqueId, vehicle->autopilotUid());
    qInfo() << "The autopilot's unique id:" << vehicle->autopilotUid();

    // Arm the autopilot once its estimator lets it.
    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 90000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(1000);
    auto records = [&toAutopilot]() {
        QList<mavlink_statustext_t> result;
        for (const mavlink_message_t& message : toAutopilot) {
            if (message.msgid == MAVLINK_MSG_ID_STATUSTEXT && message.compid == MAV_COMP_ID_MISSIONPLANNER) {
                mavlink_statustext_t statustext;
                mavlink_msg_statustext_decode(&message, &statustext);
                result << statustext;
            }
        }
        return result;
    };
    QVERIFY(records().isEmpty());
    vehicle->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 10, 15000);
    const QByteArray expected = CustomQuickInterface::uiActionsLogRecord(QString(), false, vehicle->checkListReady(), {});
    for (const mavlink_statustext_t& statustext : records()) {
        QCOMPARE(int(statustext.severity), int(MAV_SEVERITY_NOTICE));
        QCOMPARE(QByteArray(statustext.text, int(qstrnlen(statustext.text, sizeof(statustext.text)))), expected);
    }
    vehicle->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 15000);
    _kit->stop();
}

QTEST_MAIN(ArmingIdentityPX4SitlTest)
#include "ArmingIdentityPX4Sitl.moc"

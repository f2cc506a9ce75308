#include "VehicleTestSupport.h"

#include "CursorOnTargetSettings.h"
#include "FakeControlService.h"
#include "MultiGCSManager.h"

#include <QProcess>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>

// Control handover between ground stations against a fake vehicle whose companion
// computer runs the control service. The station under test (system 255) lives in
// this process; a second station (system 254) is this program run again as a
// station of its own, on its own link to the same vehicle, driven through its
// standard input and reporting its state on its standard output.

namespace {

constexpr uint8_t kVehicleId     = 1;
constexpr uint8_t kStationA      = 255;
constexpr uint8_t kStationB      = 254;
const char* const kMachineIdA    = "0123456789abcdef0123456789abcdef";
const char* const kSecondStationEnv = "SKYLOOM_HANDOVER_SECOND_STATION_PORT";

QByteArray fieldBytes(const char* field, int size)
{
    return QByteArray(field, size);
}

// ---- the second station ----

int runSecondStation(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = static_cast<quint16>(qEnvironmentVariableIntValue(kSecondStationEnv));
    VehicleFixture fixture;
    fixture.protocol.setSystemId(kStationB);
    CursorOnTargetSettings cursorOnTarget;
    cursorOnTarget.cursorOnTargetControllerCallsign()->setRawValue(QStringLiteral("Station B"));
    MultiGCSManager gcs(&fixture.protocol, &fixture.manager, &cursorOnTarget, QStringLiteral("fedcba9876543210fedcba9876543210"));

    auto say = [](const QString& line) {
        std::cout << line.toStdString() << std::endl;
    };
    QObject::connect(&gcs, &MultiGCSManager::isControllerChanged, [&](bool controller) { say(QStringLiteral("controller %1").arg(controller)); });
    QObject::connect(&gcs, &MultiGCSManager::isConnectedChanged, [&]() { say(QStringLiteral("connected %1").arg(gcs.isConnected())); });
    QObject::connect(&gcs, &MultiGCSManager::controlRequestedChanged, [&]() { say(QStringLiteral("requested %1").arg(gcs.controlRequested())); });
    QObject::connect(&gcs, &MultiGCSManager::requestControlAckChanged, [&](const QString& ack) { say(QStringLiteral("ack [%1]").arg(ack)); });
    QObject::connect(&fixture.manager, &MultiVehicleManager::activeVehicleChanged, [&](Vehicle* vehicle) {
        if (vehicle) {
            say(QStringLiteral("vehicle %1").arg(vehicle->id()));
        }
    });

    if (!fixture.addUdpLink(QStringLiteral("Second station"), port)) {
        say(QStringLiteral("no link"));
        return 1;
    }
    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        char buffer[128];
        if (!fgets(buffer, sizeof(buffer), stdin)) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QString command = QString::fromLatin1(buffer).trimmed();
        if (command == QLatin1String("request")) {
            gcs.requestHandoffControl(fixture.manager.activeVehicle());
        } else if (command == QLatin1String("accept") || command == QLatin1String("decline")) {
            gcs.respondHandoffControl(command == QLatin1String("accept"));
        } else if (command == QLatin1String("quit")) {
            app.quit();
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}

class SecondStation
{
public:
    bool start(quint16 vehiclePort)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSecondStationEnv), QString::number(vehiclePort));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this]() {
            while (_process.canReadLine()) {
                lines << QString::fromUtf8(_process.readLine()).trimmed();
            }
        });
        _process.start(QCoreApplication::applicationFilePath(), QStringList());
        return _process.waitForStarted(5000) && waitFor(QStringLiteral("ready"), 10000);
    }

    ~SecondStation()
    {
        if (_process.state() != QProcess::NotRunning) {
            send("quit");
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(2000);
            }
        }
    }

    void send(const char* command)
    {
        _process.write(command);
        _process.write("\n");
        _process.waitForBytesWritten(1000);
    }

    bool waitFor(const QString& line, int timeoutMsecs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!lines.contains(line) && timer.elapsed() < timeoutMsecs) {
            QTest::qWait(20);
        }
        return lines.contains(line);
    }

    QStringList lines;

private:
    QProcess _process;
};

} // namespace

class MultiGCSManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stationStartsAsController();
    void identifierAndNobodyInControl();
    void identifierOnlyForThisStation_data();
    void identifierOnlyForThisStation();
    void serviceLostAndBack();
    void onlyTheServiceIsBelieved();
    void requestAnswers_data();
    void requestAnswers();
    void requestFields_data();
    void requestFields();
    void roleChangeCancelsRequest();
    void repeatedHandoffRequests();
    void handoverGranted();
    void handoverRefused();
    void handoverTimesOut();

private:
    // The fake vehicle with its control service and station A connected and active.
    bool _startVehicle();
    // Then station B on a second link of the vehicle, A in control and the service
    // reporting every reportMsecs; B has seen the vehicle and that it is not in control.
    bool _startSecondStation(SecondStation& b, int reportMsecs);
    Vehicle* _vehicleA() const { return _fixture ? _fixture->manager.activeVehicle() : nullptr; }

    std::unique_ptr<VehicleFixture>         _fixture;
    std::unique_ptr<FakeVehicle>            _vehicle;
    std::unique_ptr<FakeControlService>     _service;
    std::unique_ptr<CursorOnTargetSettings> _cursorOnTarget;
    std::unique_ptr<MultiGCSManager>        _gcs;
    int                                     _transportA = -1;
};

void MultiGCSManagerTest::init()
{
    _fixture = std::make_unique<VehicleFixture>();
    _cursorOnTarget = std::make_unique<CursorOnTargetSettings>();
    _cursorOnTarget->cursorOnTargetControllerCallsign()->setRawValue(QStringLiteral("Station A"));
    _gcs = std::make_unique<MultiGCSManager>(&_fixture->protocol, &_fixture->manager, _cursorOnTarget.get(),
                                             QString::fromLatin1(kMachineIdA));
}

void MultiGCSManagerTest::cleanup()
{
    _gcs.reset();
    _service.reset();
    _vehicle.reset();
    _fixture.reset();
    _cursorOnTarget.reset();
    _transportA = -1;
}

bool MultiGCSManagerTest::_startVehicle()
{
    _vehicle = std::make_unique<FakeVehicle>(kVehicleId, 1);
    _transportA = _vehicle->addUdpTransport(0);
    if (_transportA < 0 || !_fixture->addUdpLink(QStringLiteral("Station A"), _vehicle->udpLocalPort(_transportA))) {
        return false;
    }
    _service = std::make_unique<FakeControlService>(*_vehicle);
    _service->addStation(_transportA, kStationA);
    _vehicle->startHeartbeats(200);
    if (!_fixture->waitForVehicle(kVehicleId)) {
        return false;
    }
    WAIT_UNTIL(_vehicleA(), 5000);
    return _vehicleA() != nullptr;
}

bool MultiGCSManagerTest::_startSecondStation(SecondStation& b, int reportMsecs)
{
    if (!_startVehicle()) {
        return false;
    }
    const int transportB = _vehicle->addUdpTransport(0);
    if (transportB < 0) {
        return false;
    }
    _service->addStation(transportB, kStationB);
    _service->setController(kStationA);
    if (!b.start(_vehicle->udpLocalPort(transportB)) || !b.waitFor(QStringLiteral("vehicle 1"))) {
        return false;
    }
    _service->startReports(reportMsecs);
    return b.waitFor(QStringLiteral("controller 0"));
}

// Before any report of a control service the station counts as the controller,
// unconnected, with nothing to tell.
void MultiGCSManagerTest::stationStartsAsController()
{
    QVERIFY(_startVehicle());
    QVERIFY(_gcs->isController());
    QVERIFY(!_gcs->isConnected());
    QVERIFY(!_gcs->controlRequested());
    QVERIFY(!_gcs->noOneInControl());
    QCOMPARE(_gcs->notificationCount(), 0);
    QCOMPARE(_gcs->timeoutStr(), QStringLiteral("30"));
}

// A report naming nobody counts only once the station has told the service who it
// is, half a second after its answer.
void MultiGCSManagerTest::identifierAndNobodyInControl()
{
    QVERIFY(_startVehicle());
    QSignalSpy connected(_gcs.get(), &MultiGCSManager::isConnectedChanged);
    _service->startReports(200);
    QTRY_VERIFY(_gcs->isConnected());
    QCOMPARE(connected.count(), 1);
    QTest::qWait(600);
    QVERIFY(!_gcs->noOneInControl());
    QCOMPARE(_gcs->notificationCount(), 0);

    QSignalSpy identified(_service.get(), &FakeControlService::identifierReceived);
    _service->requestIdentifier(kStationA, kStationA, MAV_COMP_ID_MISSIONPLANNER);
    QVERIFY(identified.wait(3000));
    const FakeControlService::Identifier& answer = _service->identifiers.first();
    QCOMPARE(answer.station, kStationA);
    QCOMPARE(answer.senderComponent, uint8_t(MAV_COMP_ID_MISSIONPLANNER));
    QCOMPARE(answer.uuid, QByteArray(kMachineIdA));

    QTRY_VERIFY_WITH_TIMEOUT(_gcs->noOneInControl(), 3000);
    QCOMPARE(_gcs->notificationCount(), 1);
    QVERIFY(_gcs->isController());

    // Someone takes control: the alert goes.
    _service->setController(kStationA);
    QTRY_VERIFY(!_gcs->noOneInControl());
    QCOMPARE(_gcs->notificationCount(), 0);
}

void MultiGCSManagerTest::identifierOnlyForThisStation_data()
{
    QTest::addColumn<int>("targetSystem");
    QTest::addColumn<int>("targetComponent");
    QTest::addColumn<double>("requestedId");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("answered");

    const double id = MAVLINK_MSG_ID_UNIQUE_IDENTIFIER;
    QTest::newRow("this station")             << int(kStationA) << 190 << id << 512 << true;
    QTest::newRow("every component of it")    << int(kStationA) << 0   << id << 512 << true;
    QTest::newRow("another station")          << int(kStationB) << 190 << id << 512 << false;
    QTest::newRow("every system")             << 0              << 0   << id << 512 << false;
    QTest::newRow("another component")        << int(kStationA) << 1   << id << 512 << false;
    QTest::newRow("another message")          << int(kStationA) << 190 << id + 1 << 512 << false;
    QTest::newRow("another command")          << int(kStationA) << 190 << id << 511 << false;
}

// The station's identifier goes only to a request for it, addressed to this station.
void MultiGCSManagerTest::identifierOnlyForThisStation()
{
    QFETCH(int, targetSystem);
    QFETCH(int, targetComponent);
    QFETCH(double, requestedId);
    QFETCH(int, command);
    QFETCH(bool, answered);

    QVERIFY(_startVehicle());
    QSignalSpy identified(_service.get(), &FakeControlService::identifierReceived);
    _service->requestIdentifier(kStationA, static_cast<uint8_t>(targetSystem), static_cast<uint8_t>(targetComponent),
                                static_cast<float>(requestedId), static_cast<uint16_t>(command));
    QCOMPARE(identified.wait(answered ? 3000 : 700), answered);
    if (!answered) {
        // Nor does a later report of nobody in control count.
        _service->startReports(100);
        QTest::qWait(800);
        QVERIFY(!_gcs->noOneInControl());
    }
}

// Reports that stop for five seconds leave the station unconnected; the next report
// connects it again, and the identifier must be asked for and given again before a
// report of nobody in control counts.
void MultiGCSManagerTest::serviceLostAndBack()
{
    QVERIFY(_startVehicle());
    _service->setController(kStationA);
    _service->startReports(200);
    QTRY_VERIFY(_gcs->isConnected());
    QSignalSpy identified(_service.get(), &FakeControlService::identifierReceived);
    _service->requestIdentifier(kStationA, kStationA, MAV_COMP_ID_MISSIONPLANNER);
    QVERIFY(identified.wait(3000));
    QTest::qWait(600);

    _service->stopReports();
    QElapsedTimer silence;
    silence.start();
    QTRY_VERIFY_WITH_TIMEOUT(!_gcs->isConnected(), 8000);
    QVERIFY2(silence.elapsed() >= 4500, qPrintable(QString::number(silence.elapsed())));
    QVERIFY(_gcs->isController());

    _service->setController(0);
    _service->startReports(200);
    QTRY_VERIFY(_gcs->isConnected());
    QTest::qWait(800);
    QVERIFY(!_gcs->noOneInControl());
    _service->requestIdentifier(kStationA, kStationA, MAV_COMP_ID_MISSIONPLANNER);
    QVERIFY(identified.wait(3000));
    QTRY_VERIFY_WITH_TIMEOUT(_gcs->noOneInControl(), 3000);
}

// Once the service has reported, reports, answers and handoff requests of other
// components of the vehicle are not believed.
void MultiGCSManagerTest::onlyTheServiceIsBelieved()
{
    QVERIFY(_startVehicle());
    _service->setController(kStationA);
    _service->startReports(200);
    QTRY_VERIFY(_gcs->isConnected());

    QSignalSpy role(_gcs.get(), &MultiGCSManager::isControllerChanged);
    QSignalSpy acks(_gcs.get(), &MultiGCSManager::requestControlAckChanged);
    _service->sendReportTo(kStationA, 2, MAV_COMP_ID_AUTOPILOT1);
    _service->sendHandoffTo(kStationA, "Intruder", "take it", MAV_COMP_ID_AUTOPILOT1);
    _service->sendAckTo(kStationA, 1, MAV_COMP_ID_CAMERA);
    QTest::qWait(600);
    QCOMPARE(role.count(), 0);
    QVERIFY(_gcs->isController());
    QVERIFY(!_gcs->controlRequested());
    QCOMPARE(_gcs->notificationCount(), 0);
    QCOMPARE(_gcs->requesterName(), QString());
    QCOMPARE(acks.count(), 0);

    // The service itself is heard.
    _service->sendHandoffTo(kStationA, "Station C", "please");
    QTRY_COMPARE(_gcs->notificationCount(), 1);
    QCOMPARE(_gcs->requesterName(), QStringLiteral("Station C"));
}

void MultiGCSManagerTest::requestAnswers_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QString>("text");
    QTest::newRow("granted")            << 0 << true << "";
    QTest::newRow("denied")             << 1 << true << "The request has been denied by the target system.";
    QTest::newRow("timed out")          << 2 << true << "Timeout on the handoff request.";
    QTest::newRow("another in process") << 3 << true << "Another control request is in process.";
    QTest::newRow("no authority")       << 4 << true << "Not enough authority to take control ownership.";
    QTest::newRow("no priority")        << 5 << true << "Not enough priority to take control ownership.";
    QTest::newRow("unknown code")       << 6 << false << "";
}

// The service's answer ends the pending request, with the feedback text of its code.
void MultiGCSManagerTest::requestAnswers()
{
    QFETCH(int, errorCode);
    QFETCH(bool, signalled);
    QFETCH(QString, text);

    QVERIFY(_startVehicle());
    _service->setController(kStationB);
    _service->startReports(200);
    QTRY_VERIFY(!_gcs->isController());
    _service->setRequestMode(FakeControlService::RequestMode::FixedAnswer, static_cast<uint8_t>(errorCode));

    QSignalSpy acks(_gcs.get(), &MultiGCSManager::requestControlAckChanged);
    _gcs->requestHandoffControl(_vehicleA());
    QVERIFY(_gcs->controlRequested());
    QTRY_VERIFY(!_gcs->controlRequested());
    QCOMPARE(_gcs->timeoutStr(), QStringLiteral("30"));
    QTest::qWait(100);
    QCOMPARE(acks.count(), signalled ? 1 : 0);
    if (signalled) {
        QCOMPARE(acks.first().first().toString(), text);
    }
}

void MultiGCSManagerTest::requestFields_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QByteArray>("requesterId");
    const QString forty = QString(40, QLatin1Char('x'));
    QTest::newRow("short callsign, padded") << "Station A" << QByteArray("Station A").leftJustified(40, '\0');
    QTest::newRow("40 characters, no zero") << forty << forty.toLatin1();
    QTest::newRow("41 characters, first 39") << QString(41, QLatin1Char('y')) << QByteArray(39, 'y').leftJustified(40, '\0');
}

// REQUEST_CONTROL carries the station's callsign and the reason, from this station.
void MultiGCSManagerTest::requestFields()
{
    QFETCH(QString, callsign);
    QFETCH(QByteArray, requesterId);

    QVERIFY(_startVehicle());
    _service->setRequestMode(FakeControlService::RequestMode::Unanswered);
    _cursorOnTarget->cursorOnTargetControllerCallsign()->setRawValue(callsign);
    QSignalSpy received(_service.get(), &FakeControlService::requestReceived);
    _gcs->requestHandoffControl(_vehicleA());
    QVERIFY(received.wait(3000));

    const mavlink_message_t& message = _service->requests.first();
    QCOMPARE(message.sysid, kStationA);
    QCOMPARE(message.compid, uint8_t(MAV_COMP_ID_MISSIONPLANNER));
    mavlink_request_control_t request;
    mavlink_msg_request_control_decode(&message, &request);
    QCOMPARE(request.control_target, uint8_t(0));
    QCOMPARE(request.request_priority, uint8_t(0));
    QCOMPARE(fieldBytes(request.requester_id, sizeof(request.requester_id)), requesterId);
    const QByteArray reason = QStringLiteral("Request Handoff, GCS requesting vehicle %1").arg(_vehicleA()->name()).toUtf8();
    QCOMPARE(fieldBytes(request.reason, sizeof(request.reason)), reason.leftJustified(100, '\0'));

    // Nothing for no vehicle.
    _gcs->requestHandoffControl(nullptr);
    QTest::qWait(300);
    QCOMPARE(_service->requests.count(), 1);
}

// A report of another role ends a pending request.
void MultiGCSManagerTest::roleChangeCancelsRequest()
{
    QVERIFY(_startVehicle());
    _service->setController(kStationB);
    _service->setRequestMode(FakeControlService::RequestMode::Unanswered);
    _service->startReports(200);
    QTRY_VERIFY(!_gcs->isController());

    QSignalSpy role(_gcs.get(), &MultiGCSManager::isControllerChanged);
    _gcs->requestHandoffControl(_vehicleA());
    QTRY_COMPARE(_service->requests.count(), 1);
    QVERIFY(_gcs->controlRequested());
    _service->setController(kStationA);
    QTRY_COMPARE(role.count(), 1);
    QCOMPARE(role.first().first().toBool(), true);
    QVERIFY(!_gcs->controlRequested());
}

// Two handoff requests in a row: two notifications, the later requester, one countdown.
void MultiGCSManagerTest::repeatedHandoffRequests()
{
    QVERIFY(_startVehicle());
    _service->setController(kStationA);
    _service->startReports(200);
    QTRY_VERIFY(_gcs->isConnected());

    QSignalSpy ticks(_gcs.get(), &MultiGCSManager::timeoutStrChanged);
    _service->sendHandoffTo(kStationA, "Station B", "first");
    QTRY_COMPARE(_gcs->notificationCount(), 1);
    QCOMPARE(_gcs->requesterName(), QStringLiteral("Station B"));
    QTest::qWait(1200);
    _service->sendHandoffTo(kStationA, QByteArray(40, 'z'), "second");
    QTRY_COMPARE(_gcs->notificationCount(), 2);
    QCOMPARE(_gcs->requesterName(), QString(40, QLatin1Char('z')));
    QVERIFY(_gcs->controlRequested());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 5000);
    // One countdown: the second request did not start it again.
    QCOMPARE(_gcs->timeoutStr(), QString::number(30 - ticks.count()));

    // Declining answers the service and clears the request.
    QSignalSpy responded(_service.get(), &FakeControlService::responseReceived);
    _gcs->respondHandoffControl(false);
    QVERIFY(responded.wait(3000));
    const mavlink_message_t& response = _service->responses.first();
    QCOMPARE(response.sysid, kStationA);
    QCOMPARE(response.compid, uint8_t(MAV_COMP_ID_MISSIONPLANNER));
    QCOMPARE(mavlink_msg_handoff_respond_get_handoff_decision(&response), uint8_t(1));
    QCOMPARE(mavlink_msg_handoff_respond_get_control_target(&response), uint8_t(0));
    QVERIFY(!_gcs->controlRequested());
    QCOMPARE(_gcs->notificationCount(), 0);
    QCOMPARE(_gcs->timeoutStr(), QStringLiteral("30"));
}

// Station B asks for the vehicle that station A controls; A hands it over.
void MultiGCSManagerTest::handoverGranted()
{
    SecondStation b;
    QVERIFY(_startSecondStation(b, 200));
    QTRY_VERIFY(_gcs->isConnected());
    QVERIFY(_gcs->isController());

    QSignalSpy roleA(_gcs.get(), &MultiGCSManager::isControllerChanged);
    b.send("request");
    QVERIFY(b.waitFor(QStringLiteral("requested 1")));
    QTRY_COMPARE(_gcs->notificationCount(), 1);
    QCOMPARE(_gcs->requesterName(), QStringLiteral("Station B"));
    QVERIFY(_gcs->controlRequested());
    const mavlink_message_t request = _service->requests.first();
    QCOMPARE(request.sysid, kStationB);

    _gcs->respondHandoffControl(true);
    QVERIFY(b.waitFor(QStringLiteral("ack []")));
    QVERIFY(b.waitFor(QStringLiteral("requested 0")));
    QVERIFY(b.waitFor(QStringLiteral("controller 1")));
    QTRY_COMPARE(roleA.count(), 1);
    QCOMPARE(roleA.first().first().toBool(), false);
    QVERIFY(!_gcs->isController());
    QCOMPARE(_gcs->notificationCount(), 0);
    QCOMPARE(_service->controller(), kStationB);
    QCOMPARE(mavlink_msg_handoff_respond_get_handoff_decision(&_service->responses.first()), uint8_t(0));
}

// Station A keeps the vehicle: B is told it was refused.
void MultiGCSManagerTest::handoverRefused()
{
    SecondStation b;
    QVERIFY(_startSecondStation(b, 200));

    b.send("request");
    QTRY_COMPARE(_gcs->notificationCount(), 1);
    _gcs->respondHandoffControl(false);
    QVERIFY(b.waitFor(QStringLiteral("ack [The request has been denied by the target system.]")));
    QVERIFY(b.waitFor(QStringLiteral("requested 0")));
    QTest::qWait(500);
    QVERIFY(_gcs->isController());
    QVERIFY(!b.lines.contains(QStringLiteral("controller 1")));
    QCOMPARE(_service->controller(), kStationA);
}

// Nobody answers: after 30 seconds B's request times out with its text, and A's
// unanswered handoff request lapses without anything sent. A's countdown shows every
// second.
void MultiGCSManagerTest::handoverTimesOut()
{
    SecondStation b;
    QVERIFY(_startSecondStation(b, 500));

    QStringList shown;
    connect(_gcs.get(), &MultiGCSManager::timeoutStrChanged, this, [&]() { shown << _gcs->timeoutStr(); });
    b.send("request");
    QTRY_COMPARE(_gcs->notificationCount(), 1);
    QVERIFY(b.waitFor(QStringLiteral("ack [Timeout on the handoff request.]"), 40000));
    QVERIFY(b.waitFor(QStringLiteral("requested 0")));
    QTRY_VERIFY_WITH_TIMEOUT(!_gcs->controlRequested(), 5000);
    QCOMPARE(_gcs->notificationCount(), 0);
    QCOMPARE(_service->responses.count(), 0);
    QStringList expected;
    for (int left = 29; left >= 0; --left) {
        expected << QString::number(left);
    }
    expected << QStringLiteral("30");
    QCOMPARE(shown, expected);
    QVERIFY(_gcs->isController());
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kSecondStationEnv)) {
        return runSecondStation(argc, argv);
    }
    QCoreApplication app(argc, argv);
    MultiGCSManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MultiGCSManager.moc"

#include <QPointer>
#include <QtTest>

#include "AutoPilotPlugin.h"
#include "CustomQuickInterface.h"
#include "KelvraStatus.h"
#include "FakeParameterExtServer.h"
#include "LTEControl.h"
#include "ParameterExt.h"
#include "ParameterExtManager.h"
#include "VehicleTestSupport.h"

// The LTE modem control and its owner, against a fake vehicle whose onboard computer
// (component 191) holds the modem's extended parameters and answers the parameter
// transactions; the vehicle, the links and the command queue are the program's own.

namespace {

constexpr int kModem = MAV_COMP_ID_ONBOARD_COMPUTER;

// The fake's modem: its nine parameters, and the answer to each transaction action.
struct FakeModem
{
    enum Answer { Accept, Fail, Deny, Silent };

    explicit FakeModem(FakeVehicle& vehicle)
        : fake(vehicle)
        , ext(&vehicle)
    {
        setValue(LTEControl::kLTE_APN, FactMetaData::String, QStringLiteral("internet"));
        setValue(LTEControl::kLTE_PIN_ENABLED, FactMetaData::Bool, false);
        setValue(LTEControl::kLTE_ROAMING, FactMetaData::Bool, true);
        setValue(LTEControl::kLTE_PIN_ATTEMPTS, FactMetaData::Uint32, 3);
        setValue(LTEControl::kLTE_PUK_ATTEMPTS, FactMetaData::Uint32, 10);
        setValue(LTEControl::kLTE_STATUS, FactMetaData::Uint8, 0);
        setValue(LTEControl::kLTE_ENABLED, FactMetaData::Bool, true);

        fake.setComponentCommandHandler(kModem, [this](int, const FakeVehicle::ReceivedCommand& command) {
            if (command.command != MAV_CMD_PARAM_TRANSACTION) {
                return;
            }
            transactions.append(command);
            const int action = static_cast<int>(command.param1);
            ++copies[action];
            switch (answers.value(action, Accept)) {
            case Accept:    fake.sendCommandAck(command, MAV_RESULT_ACCEPTED, kModem); break;
            case Fail:      fake.sendCommandAck(command, MAV_RESULT_FAILED, kModem); break;
            case Deny:      fake.sendCommandAck(command, MAV_RESULT_DENIED, kModem); break;
            case Silent:    break;
            }
        });
    }

    void setValue(const char* name, FactMetaData::ValueType_t type, const QVariant& value)
    {
        ext.setValue(kModem, QString::fromLatin1(name), ParameterExt::extTypeFor(type),
                     ParameterExt::encodeValue(type, value));
    }

    // A heartbeat of the onboard computer (or of another component).
    void heartbeat(int componentId = kModem)
    {
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack(static_cast<uint8_t>(fake.systemId()), static_cast<uint8_t>(componentId), &message,
                                   MAV_TYPE_ONBOARD_CONTROLLER, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        fake.finalize(message);
        fake.sendMessage(message);
    }

    // The transactions that arrived with one action (every copy counts).
    int count(int action) const
    {
        int n = 0;
        for (const FakeVehicle::ReceivedCommand& command : transactions) {
            n += static_cast<int>(command.param1) == action ? 1 : 0;
        }
        return n;
    }

    FakeVehicle&                        fake;
    FakeParameterExtServer              ext;
    QMap<int, Answer>                   answers;
    QMap<int, int>                      copies;
    QList<FakeVehicle::ReceivedCommand> transactions;
};

struct ModemVehicle
{
    explicit ModemVehicle(int systemId)
        : fake(systemId, 1)
        , modem(fake)
    {
        fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    }

    FakeVehicle fake;
    FakeModem   modem;
};

const char* kLteRegistry    = R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})";
const char* kNoLteRegistry  = R"({"UI":{"HasLTE":{"type":"Bool","value":false}}})";

} // namespace

class LTEControlTest : public QObject
{
    Q_OBJECT

private slots:
    void controlFollowsRegistryAndHeartbeat_data();
    void controlFollowsRegistryAndHeartbeat();
    void controlGoesWithItsVehicle();
    void beforeParametersEverythingIsUnknown();
    void modemStatus_data();
    void modemStatus();
    void pinFieldFollowsTheUser();
    void transactionRoundTrip();
    void answersThatGoWrong_data();
    void answersThatGoWrong();
    void commitNeverAnswered_data();
    void commitNeverAnswered();
    void resultsOfOtherTransactionsAreNotTheModems();
    void discoveryBudgetPerControl();
    void cloudSettingsRebuildTheSetupComponents();

private:
    // Connects the vehicle, gives it a registry and, when wanted, its modem control.
    Vehicle*    _connect(VehicleFixture& f, ModemVehicle& v, CustomQuickInterface& owner, const char* registry = kLteRegistry);
    LTEControl* _control(Vehicle* vehicle, ModemVehicle& v, CustomQuickInterface& owner);
    // The control of a connected vehicle once the modem's parameters are in, or null.
    LTEControl* _readyControl(VehicleFixture& f, ModemVehicle& v, CustomQuickInterface& owner);
};

Vehicle* LTEControlTest::_connect(VehicleFixture& f, ModemVehicle& v, CustomQuickInterface& owner, const char* registry)
{
    owner.init(&f.manager);
    f.protocol.setCommandTimeouts(50, 300, 300);
    if (!f.connectVehicle(v.fake, QStringLiteral("modem%1").arg(v.fake.systemId()))) {
        return nullptr;
    }
    v.fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(v.fake.systemId());
    if (!vehicle) {
        return nullptr;
    }
    WAIT_UNTIL(f.manager.activeVehicle() == vehicle, 5000);
    vehicle->parameterExtManager()->setTimeScaleForTesting(10);
    if (registry) {
        vehicle->registry().update(registry);
        vehicle->setRegistryLoaded(true);
    }
    return vehicle;
}

LTEControl* LTEControlTest::_control(Vehicle* vehicle, ModemVehicle& v, CustomQuickInterface& owner)
{
    if (!vehicle) {
        return nullptr;
    }
    v.modem.heartbeat();
    WAIT_UNTIL(owner.lteControl(), 5000);
    return owner.lteControl();
}

LTEControl* LTEControlTest::_readyControl(VehicleFixture& f, ModemVehicle& v, CustomQuickInterface& owner)
{
    LTEControl* control = _control(_connect(f, v, owner), v, owner);
    if (control) {
        WAIT_UNTIL(control->paramComplete(), 5000);
    }
    return control && control->paramComplete() ? control : nullptr;
}

void LTEControlTest::controlFollowsRegistryAndHeartbeat_data()
{
    QTest::addColumn<QString>("registry");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("created");

    QTest::newRow("registry has LTE, onboard computer")   << QString::fromLatin1(kLteRegistry) << kModem << true;
    QTest::newRow("registry without LTE")                 << QString::fromLatin1(kNoLteRegistry) << kModem << false;
    QTest::newRow("registry not loaded yet")              << QString() << kModem << false;
    QTest::newRow("heartbeat of another component")       << QString::fromLatin1(kLteRegistry) << int(MAV_COMP_ID_CAMERA) << false;
}

void LTEControlTest::controlFollowsRegistryAndHeartbeat()
{
    QFETCH(QString, registry);
    QFETCH(int, component);
    QFETCH(bool, created);

    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    const QByteArray registryText = registry.toUtf8();
    Vehicle* vehicle = _connect(f, v, owner, registry.isEmpty() ? nullptr : registryText.constData());
    QVERIFY(vehicle);
    QSignalSpy changed(&owner, &CustomQuickInterface::lteControllerChanged);

    for (int i = 0; i < 3; i++) {
        v.modem.heartbeat(component);
        QTest::qWait(100);
    }
    QCOMPARE(owner.lteControl() != nullptr, created);
    if (!created) {
        QCOMPARE(changed.count(), 0);
        // A heartbeat before the registry said so creates nothing; the next one after it does.
        if (registry.isEmpty()) {
            vehicle->registry().update(kLteRegistry);
            vehicle->setRegistryLoaded(true);
            v.modem.heartbeat();
            QTRY_VERIFY(owner.lteControl());
        }
        return;
    }
    // Exactly one control, however many heartbeats follow.
    QCOMPARE(changed.count(), 1);
    LTEControl* control = owner.lteControl();
    QCOMPARE(control->parent(), &owner);
    v.modem.heartbeat();
    QTest::qWait(100);
    QCOMPARE(owner.lteControl(), control);
    QCOMPARE(changed.count(), 1);
    // The control reads the modem's parameters from the onboard computer.
    QTRY_VERIFY(control->paramComplete());
    QCOMPARE(control->apn()->rawValue().toString(), QStringLiteral("internet"));
    QCOMPARE(control->modemStatusText(), QStringLiteral("Active"));
}

void LTEControlTest::controlGoesWithItsVehicle()
{
    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    Vehicle* vehicle = _connect(f, v, owner);
    QPointer<LTEControl> control = _control(vehicle, v, owner);
    QVERIFY(control);
    QVERIFY(vehicle->parameterExtManager()->hasCompID(kModem));

    QSignalSpy changed(&owner, &CustomQuickInterface::lteControllerChanged);
    ParameterExtManager* manager = vehicle->parameterExtManager();
    emit f.manager.vehicleRemoved(vehicle);
    QVERIFY(changed.count() >= 1);
    QVERIFY(!owner.lteControl());
    // Detached from the vehicle's parameters at once, deleted later.
    QVERIFY(!manager->hasCompID(kModem));
    QTRY_VERIFY(!control);
}

void LTEControlTest::beforeParametersEverythingIsUnknown()
{
    VehicleFixture f;
    ModemVehicle v(1);
    v.modem.ext.setSilentReads(true);
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _control(_connect(f, v, owner), v, owner);
    QVERIFY(control);

    QTest::qWait(300);
    QVERIFY(!control->paramComplete());
    const QList<Fact*> facts = { control->pin(), control->apn(), control->puk(), control->pinEnabled(), control->roaming(),
                                 control->pinAttempts(), control->pukAttempts(), control->modemStatus(), control->modemEnabled() };
    for (Fact* fact : facts) {
        QVERIFY(!fact);
    }
    QVERIFY(!control->pukCodeRequired());
    QVERIFY(!control->pinVisible());
    QCOMPARE(control->modemStatusText(), QStringLiteral("Unknown error with code -1"));
    QCOMPARE(control->modemDiscoveryState(), LTEControl::Searching);
}

void LTEControlTest::modemStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("discovery");
    QTest::addColumn<bool>("pukRequired");
    QTest::addColumn<bool>("pinVisible");

    QTest::newRow("active")         << 0   << "Active"                              << int(LTEControl::ModemFound)    << false << false;
    QTest::newRow("internal error") << 12  << "Internal error with code 12"         << int(LTEControl::ModemFound)    << false << false;
    QTest::newRow("disabled")       << 14  << "Modem disabled"                      << int(LTEControl::ModemDisabled) << false << false;
    QTest::newRow("switched off")   << 50  << "Unknown error with code 50"          << int(LTEControl::ModemDisabled) << false << false;
    QTest::newRow("not in table")   << 30  << "Unknown error with code 30"          << int(LTEControl::ModemFound)    << false << false;
    QTest::newRow("wrong pin")      << 22  << "Wrong pin code. Please try again"    << int(LTEControl::ModemFound)    << false << true;
    QTest::newRow("pin required")   << 25  << "PIN code required"                   << int(LTEControl::ModemFound)    << false << true;
    QTest::newRow("wrong puk")      << 23  << "Wrong puk code. Please try again"    << int(LTEControl::ModemFound)    << true  << true;
    QTest::newRow("sim blocked")    << 24  << "SIM card blocked"                    << int(LTEControl::ModemFound)    << true  << true;
    QTest::newRow("internal 999")   << 999 << "Internal error with code 999"        << int(LTEControl::ModemFound)    << false << false;
}

void LTEControlTest::modemStatus()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, discovery);
    QFETCH(bool, pukRequired);
    QFETCH(bool, pinVisible);

    VehicleFixture f;
    ModemVehicle v(1);
    // The status travels as a 16-bit number here so that 999 fits; the control reads it as a number.
    v.modem.setValue(LTEControl::kLTE_STATUS, status > 255 ? FactMetaData::Uint16 : FactMetaData::Uint8, status);
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _control(_connect(f, v, owner), v, owner);
    QVERIFY(control);

    QTRY_VERIFY(control->paramComplete());
    QTRY_COMPARE(int(control->modemDiscoveryState()), discovery);
    QCOMPARE(control->modemStatusText(), text);
    QCOMPARE(control->pukCodeRequired(), pukRequired);
    QCOMPARE(control->pinVisible(), pinVisible);
}

void LTEControlTest::pinFieldFollowsTheUser()
{
    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _readyControl(f, v, owner);
    QVERIFY(control);
    QVERIFY(!control->pinVisible());

    // A connected modem: the user's box shows the field, a second click hides it, and
    // anything but the user hides it again.
    control->determinePinVisible(true);
    QVERIFY(control->pinVisible());
    control->determinePinVisible(true);
    QVERIFY(!control->pinVisible());
    control->determinePinVisible(true);
    control->determinePinVisible(false);
    QVERIFY(!control->pinVisible());

    // The PIN is written, never read back.
    QVERIFY(control->pin()->writeOnly());
    QTest::qWait(200);
    QCOMPARE(v.modem.ext.readCount(QString::fromLatin1(LTEControl::kLTE_PIN)), 0);
    QCOMPARE(v.modem.ext.readCount(QString::fromLatin1(LTEControl::kLTE_PUK)), 0);
}

void LTEControlTest::transactionRoundTrip()
{
    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _readyControl(f, v, owner);
    QVERIFY(control);

    // Commit and cancel outside a transaction send nothing.
    control->commitTransaction();
    control->cancelTransaction();
    QVERIFY(!control->committingTransaction());

    control->startTransaction();
    QTRY_VERIFY(control->inTransaction());
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_START), 1);
    const FakeVehicle::ReceivedCommand start = v.modem.transactions.first();
    QCOMPARE(int(start.targetComponent), kModem);
    QCOMPARE(start.param2, 1.0f);                                   // over extended parameters
    QCOMPARE(start.param3, float(LTEControl::kTransactionId));
    // Already open: a second start sends nothing.
    control->startTransaction();
    QTest::qWait(200);
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_START), 1);

    // The edit goes to the modem as an extended parameter.
    control->apn()->setRawValue(QStringLiteral("m2m.example"));
    QTRY_COMPARE(v.modem.ext.setCount(QString::fromLatin1(LTEControl::kLTE_APN)), 1);

    // Commit: running until accepted, then the next transaction opens at once.
    QSignalSpy committing(control, &LTEControl::committingTransactionChanged);
    control->commitTransaction();
    QVERIFY(control->committingTransaction());
    QTRY_VERIFY(!control->committingTransaction());
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_COMMIT), 1);
    QTRY_COMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_START), 2);
    QTRY_VERIFY(control->inTransaction());

    // Cancel leaves the transaction at once, without waiting for the answer.
    control->cancelTransaction();
    QVERIFY(!control->inTransaction());
    QVERIFY(!control->committingTransaction());
    QTRY_COMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_CANCEL), 1);
    QTest::qWait(300);
    QVERIFY(!control->inTransaction());
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_START), 2);
}

void LTEControlTest::answersThatGoWrong_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("inTransactionAfter");
    QTest::addColumn<int>("startsAfter");

    // A start whose answer is lost (the queue sends it once) leaves the control outside.
    QTest::newRow("start unanswered")   << int(PARAM_TRANSACTION_ACTION_START)  << int(FakeModem::Silent)    << false << 1;
    // A start refused with FAILED outside a transaction changes nothing.
    QTest::newRow("start failed")       << int(PARAM_TRANSACTION_ACTION_START)  << int(FakeModem::Fail)      << false << 1;
    // A failed commit ends the transaction and opens a fresh one.
    QTest::newRow("commit failed")      << int(PARAM_TRANSACTION_ACTION_COMMIT) << int(FakeModem::Fail)      << true  << 2;
    // A denied commit is over; the transaction stays open for another try.
    QTest::newRow("commit denied")      << int(PARAM_TRANSACTION_ACTION_COMMIT) << int(FakeModem::Deny)      << true  << 1;
}

void LTEControlTest::answersThatGoWrong()
{
    QFETCH(int, action);
    QFETCH(int, answer);
    QFETCH(bool, inTransactionAfter);
    QFETCH(int, startsAfter);

    VehicleFixture f;
    ModemVehicle v(1);
    v.modem.answers[action] = static_cast<FakeModem::Answer>(answer);
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _readyControl(f, v, owner);
    QVERIFY(control);

    control->startTransaction();
    if (action == PARAM_TRANSACTION_ACTION_COMMIT) {
        QTRY_VERIFY(control->inTransaction());
        control->commitTransaction();
        QVERIFY(control->committingTransaction());
    }
    // Long enough for the command queue's give-up.
    QTRY_VERIFY_WITH_TIMEOUT(v.modem.copies.value(action) >= 1, 5000);
    QTest::qWait(1500);
    QVERIFY(!control->committingTransaction());
    QCOMPARE(control->inTransaction(), inTransactionAfter);
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_START), startsAfter);

    // Once the modem answers again, the page's next start opens the transaction.
    v.modem.answers.clear();
    control->startTransaction();
    QTRY_VERIFY(control->inTransaction());
}

void LTEControlTest::commitNeverAnswered_data()
{
    QTest::addColumn<int>("ackTimeoutMsecs");
    QTest::addColumn<int>("commitTimeoutMsecs");

    // The command queue waits for the answer, then gives up and says so.
    QTest::newRow("queue gives up")     << 300   << int(LTEControl::kDefaultCommitTimeoutMsecs);
    // No result comes at all within the control's own time limit.
    QTest::newRow("no result at all")   << 60000 << 300;
}

void LTEControlTest::commitNeverAnswered()
{
    QFETCH(int, ackTimeoutMsecs);
    QFETCH(int, commitTimeoutMsecs);

    VehicleFixture f;
    ModemVehicle v(1);
    v.modem.answers[PARAM_TRANSACTION_ACTION_COMMIT] = FakeModem::Silent;
    CustomQuickInterface owner(nullptr, nullptr);
    LTEControl* control = _readyControl(f, v, owner);
    QVERIFY(control);
    f.protocol.setCommandTimeouts(50, ackTimeoutMsecs, ackTimeoutMsecs);
    control->setCommitTimeout(commitTimeoutMsecs);
    control->startTransaction();
    QTRY_VERIFY(control->inTransaction());

    // The page stops showing the commit as running and the control reads back what
    // the modem holds.
    const int readsBefore = v.modem.ext.readCount(QString::fromLatin1(LTEControl::kLTE_APN));
    control->commitTransaction();
    QVERIFY(control->committingTransaction());
    QTRY_VERIFY_WITH_TIMEOUT(!control->committingTransaction(), 5000);
    QTRY_VERIFY(v.modem.ext.readCount(QString::fromLatin1(LTEControl::kLTE_APN)) > readsBefore);
    QCOMPARE(v.modem.count(PARAM_TRANSACTION_ACTION_COMMIT), 1);
    // Still inside the transaction: the page can commit again.
    QVERIFY(control->inTransaction());
}

void LTEControlTest::resultsOfOtherTransactionsAreNotTheModems()
{
    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    Vehicle* vehicle = _connect(f, v, owner);
    LTEControl* control = _control(vehicle, v, owner);
    QVERIFY(control);
    QTRY_VERIFY(control->paramComplete());
    QSignalSpy inTransaction(control, &LTEControl::inTransactionChanged);

    // Another transaction with the same component, under its own id: accepted, but not the modem's.
    vehicle->parameterExtManager()->sendParameterTransaction(kModem, PARAM_TRANSACTION_ACTION_START, 124);
    QTRY_COMPARE(v.modem.copies.value(PARAM_TRANSACTION_ACTION_START), 1);
    QTest::qWait(300);
    QCOMPARE(inTransaction.count(), 0);
    QVERIFY(!control->inTransaction());

    // The modem's own id is taken.
    control->startTransaction();
    QTRY_VERIFY(control->inTransaction());
    // A cancel under another id does not end the modem's transaction.
    vehicle->parameterExtManager()->sendParameterTransaction(kModem, PARAM_TRANSACTION_ACTION_CANCEL, 7);
    QTRY_COMPARE(v.modem.copies.value(PARAM_TRANSACTION_ACTION_CANCEL), 1);
    QTest::qWait(300);
    QVERIFY(control->inTransaction());
}

void LTEControlTest::discoveryBudgetPerControl()
{
    VehicleFixture f;
    ModemVehicle a(1);
    ModemVehicle b(2);
    // No modem answers yet: the status is "no modem discovered".
    a.modem.setValue(LTEControl::kLTE_STATUS, FactMetaData::Uint8, 10);
    b.modem.setValue(LTEControl::kLTE_STATUS, FactMetaData::Uint8, 10);
    // The modems keep quiet until the test has set the controls' timing.
    a.modem.ext.setSilentReads(true);
    b.modem.ext.setSilentReads(true);
    CustomQuickInterface owner(nullptr, nullptr);

    Vehicle* va = _connect(f, a, owner);
    LTEControl* first = _control(va, a, owner);
    QVERIFY(first);
    first->setDiscoveryTiming(100, 400);
    a.modem.ext.setSilentReads(false);
    QTRY_COMPARE_WITH_TIMEOUT(first->modemDiscoveryState(), LTEControl::NoModemFound, 5000);
    // Each shot asked the modem again.
    QVERIFY(a.modem.ext.readCount(QString::fromLatin1(LTEControl::kLTE_STATUS)) >= 4);

    // A second vehicle's control searches on its own budget.
    Vehicle* vb = nullptr;
    {
        if (!f.connectVehicle(b.fake, QStringLiteral("modem2"))) {
            QFAIL("second vehicle link");
        }
        b.fake.startHeartbeats(100);
        vb = f.waitForVehicle(2);
        QVERIFY(vb);
        f.manager.setActiveVehicle(vb);
        QTRY_COMPARE(f.manager.activeVehicle(), vb);
        vb->parameterExtManager()->setTimeScaleForTesting(10);
        vb->registry().update(kLteRegistry);
        vb->setRegistryLoaded(false);
        vb->setRegistryLoaded(true);
    }
    LTEControl* second = _control(vb, b, owner);
    QVERIFY(second);
    QVERIFY(second != first);
    second->setDiscoveryTiming(100, 400);
    b.modem.ext.setSilentReads(false);
    QTest::qWait(250);
    QCOMPARE(second->modemDiscoveryState(), LTEControl::Searching);
    // The modem comes up: found.
    b.modem.setValue(LTEControl::kLTE_STATUS, FactMetaData::Uint8, 0);
    QTRY_COMPARE_WITH_TIMEOUT(second->modemDiscoveryState(), LTEControl::ModemFound, 5000);
    QCOMPARE(second->modemStatusText(), QStringLiteral("Active"));
    // The first vehicle's control stays its own.
    QCOMPARE(first->modemDiscoveryState(), LTEControl::NoModemFound);
}

// Changed cloud settings change which setup pages the active vehicle offers: its setup
// components are built anew.
void LTEControlTest::cloudSettingsRebuildTheSetupComponents()
{
    KelvraStatus* cloud = KelvraStatus::getInstance();
    QVERIFY(cloud);
    QVERIFY(CustomQuickInterface::cloudStatusProvider());
    VehicleFixture f;
    ModemVehicle v(1);
    CustomQuickInterface owner(nullptr, nullptr);
    Vehicle* vehicle = _connect(f, v, owner);
    QVERIFY(vehicle);
    QVERIFY(vehicle->autopilotPlugin());
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("CustomLog.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("CustomLog")) {
                lines << text;
            }
        });
    emit cloud->kelvraSettingsChanged();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(lines, QStringList{QStringLiteral("Reset vehicle components")});
}

QTEST_GUILESS_MAIN(LTEControlTest)
#include "tst_LTEControl.moc"

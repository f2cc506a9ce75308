/*
 * The tests drive a ParameterExtManager for one camera component against a scripted fake component
 * that answers list, read and write requests. Each test declares parameters through a container,
 * sets what the fake component holds or how it answers a write, and then waits for the manager to
 * settle. The checks compare three things: the messages the component counted, the value the
 * station shows, and the signals raised. Time-outs are shortened by kTimeDivisor, so delays
 * written in a test are divided by the same factor. A few tests skip the link and hand encoded
 * messages straight to the manager, or call the static encoding functions alone.
 */
#include "ParameterTestSupport.h"

// Extended parameters against a fake camera component: the 128-byte encoding, reads,
// writes and their answers, parameters the component adds, secrets kept out of logs.
namespace {

constexpr uint8_t kCameraId = 100;

// Records the component id each time the manager reports a component's parameters as done. Tests
// clear the list before their own request, because init() has already sent one for the same
// component.
class TestContainer : public ParameterExtContainer
{
public:
    using ParameterExtContainer::ParameterExtContainer;
    QList<int> done;

protected:
    void _parametersDone(uint8_t compID) override { done.append(compID); }
};

// Globals, because qInstallMessageHandler takes a plain function pointer that cannot carry state.
QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Keeps a copy of each message and passes it on to the handler that was installed before, so the
// test's normal output is not swallowed while capturing.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_log.append(message);
    if (g_previous) {
        g_previous(type, context, message);
    }
}

} // namespace

// QtTest runs init() and cleanup() around every data row, so each row starts with a new manager,
// container and fake component.
class ParameterExtTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void encodeValue_data();
    void encodeValue();
    void decodeValue_data();
    void decodeValue();
    void typesOfReportedParameters_data();
    void typesOfReportedParameters();
    void readAllAndWriteAccepted();
    void writeAnswers_data();
    void writeAnswers();
    void writeInProgressThenAccepted();
    void newerValueWhileWriteUnanswered_data();
    void newerValueWhileWriteUnanswered();
    void unansweredReadGivesUp();
    void undeclaredParametersAndForeignSystems();
    void undeclaredParametersAreBounded();
    void secretsStayOutOfLogs();
    void transactionCommand();
    void duplicateAndRemovedComponent();

private:
    // Returns nullptr when the name is already declared for the camera. An invalid defaultValue
    // leaves the metadata's own default untouched. The metadata stays owned by _metaData, also
    // when the declaration is refused.
    ParameterExt* _declare(const QString& name, FactMetaData::ValueType_t type, const QVariant& defaultValue = QVariant());
    // CAM_ISO (default 100) read from the component, which holds 200; nullptr if it was not.
    ParameterExt* _isoReadFromCamera();

    // Created once for the test object and kept across all tests, unlike the fixture below. It is
    // declared first, so it is destroyed after the fixture and the container.
    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    std::unique_ptr<ParamFixture> _f;
    std::unique_ptr<TestContainer> _container;
    // Owns the metadata that the declared parameters were created from. The list holds raw
    // pointers, so cleanup() has to delete them itself.
    QList<FactMetaData*> _metaData;
};

void ParameterExtTest::init()
{
    _f = std::make_unique<ParamFixture>();
    QVERIFY(_f->vehicle.link);
    _f->extManager = std::make_unique<ParameterExtManager>(&_f->vehicle);
    // Set before the container exists and before the first request, so that all waiting in a test
    // runs on the shortened scale.
    _f->extManager->setTimeScaleForTesting(kTimeDivisor);
    _container = std::make_unique<TestContainer>(nullptr, &_f->vehicle, _f->extManager.get(), kCameraId);
    // The fake vehicle learns the station's port from the station's first message.
    _f->extManager->requestAllParametersExt(kCameraId);
    // The wait only bounds the time. The comparison after it is what fails the test, and it then
    // prints the count that was reached.
    PARAM_WAIT_UNTIL(_f->extServer.listCount() == 1, 5000);
    QCOMPARE(_f->extServer.listCount(), 1);
}

// The order matters: the container is prepared for deletion and destroyed while the manager it was
// given, which lives in the fixture, still exists. The metadata goes last, after everything that
// was created with a pointer to it.
void ParameterExtTest::cleanup()
{
    _container->prepareDelete();
    _container.reset();
    _f.reset();
    qDeleteAll(_metaData);
    _metaData.clear();
}

ParameterExt* ParameterExtTest::_declare(const QString& name, FactMetaData::ValueType_t type, const QVariant& defaultValue)
{
    // The default is set before createParamExt() sees the metadata, so the parameter starts out
    // with it. For example, CAM_ISO shows 100 until a read brings the camera's 200.
    auto* metaData = new FactMetaData(type, name);
    if (defaultValue.isValid()) {
        metaData->setRawDefaultValue(defaultValue);
    }
    _metaData.append(metaData);
    return _f->extManager->createParamExt(_container.get(), kCameraId, metaData);
}

// Each row gives the expected type number on the wire and the leading bytes, lowest byte first:
// 513 is 0x0201 and becomes 01 02, and 1.5f is 0x3fc00000 and becomes 00 00 c0 3f. A Bool travels
// as type 1, the same as an 8-bit unsigned number. The text of 130 characters is cut to 128, which
// fills the field and leaves no room for a terminator.
void ParameterExtTest::encodeValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("extType");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("Float 1.5")     << int(FactMetaData::Float)  << QVariant(1.5f)      << 9  << QByteArray::fromHex("0000c03f");
    QTest::newRow("String abc")    << int(FactMetaData::String) << QVariant("abc")     << 11 << QByteArray("abc");
    QTest::newRow("Int8 -1")       << int(FactMetaData::Int8)   << QVariant(-1)        << 2  << QByteArray::fromHex("ff");
    QTest::newRow("Uint16 513")    << int(FactMetaData::Uint16) << QVariant(513)       << 3  << QByteArray::fromHex("0102");
    QTest::newRow("Int16 -2")      << int(FactMetaData::Int16)  << QVariant(-2)        << 4  << QByteArray::fromHex("feff");
    QTest::newRow("Uint32")        << int(FactMetaData::Uint32) << QVariant(0xdeadbeefu) << 5 << QByteArray::fromHex("efbeadde");
    QTest::newRow("Int64 -1")      << int(FactMetaData::Int64)  << QVariant(qlonglong(-1)) << 8 << QByteArray::fromHex("ffffffffffffffff");
    QTest::newRow("Uint64")        << int(FactMetaData::Uint64) << QVariant(qulonglong(0x0102030405060708ull)) << 7 << QByteArray::fromHex("0807060504030201");
    QTest::newRow("Double 1.0")    << int(FactMetaData::Double) << QVariant(1.0)       << 10 << QByteArray::fromHex("000000000000f03f");
    QTest::newRow("Bool true")     << int(FactMetaData::Bool)   << QVariant(true)      << 1  << QByteArray::fromHex("01");
    QTest::newRow("String of 130") << int(FactMetaData::String) << QVariant(QString(130, 'x')) << 11 << QByteArray(128, 'x');
}

void ParameterExtTest::encodeValue()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(int, extType);
    QFETCH(QByteArray, prefix);
    const auto t = static_cast<FactMetaData::ValueType_t>(type);
    QCOMPARE(int(ParameterExt::extTypeFor(t)), extType);
    const QByteArray bytes = ParameterExt::encodeValue(t, value);
    QCOMPARE(bytes.size(), 128);
    // The whole field is compared, so bytes left over after the value would be noticed. Hex keeps
    // a mismatch readable.
    QCOMPARE(bytes.toHex(), FakeParameterExtServer::pad(prefix).toHex());
    // What the component would report back decodes to the same value.
    if (t != FactMetaData::String && t != FactMetaData::Bool) {
        // Compared as text because the variants may differ in type while the number is the same.
        // Strings are left out because they decode to the full 128-byte field, and Bool because it
        // comes back as a number, "1" and not "true".
        QCOMPARE(ParameterExt::_valueFromMessage(bytes.constData(), static_cast<uint8_t>(extType)).toString(), value.toString());
    }
}

// The same bytes read differently by type: c8 is 200 unsigned but 200 - 256 = -56 as INT8, and
// eight ff bytes are -1 or 18446744073709551615. CUSTOM returns the full padded field and does not
// stop after "abc". Types 0 and 12 lie just outside the range 1 to 11 and give 0, although the
// first byte is 05.
void ParameterExtTest::decodeValue_data()
{
    QTest::addColumn<int>("paramType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("INT64 all set")  << 8  << QByteArray(8, char(0xff)) << QVariant(qlonglong(-1));
    QTest::newRow("UINT64 all set") << 7  << QByteArray(8, char(0xff)) << QVariant(qulonglong(18446744073709551615ull));
    QTest::newRow("UINT8 200")      << 1  << QByteArray::fromHex("c8") << QVariant(200);
    QTest::newRow("INT8 200")       << 2  << QByteArray::fromHex("c8") << QVariant(-56);
    QTest::newRow("REAL32 1.5")     << 9  << QByteArray::fromHex("0000c03f") << QVariant(1.5f);
    QTest::newRow("CUSTOM abc")     << 11 << QByteArray("abc") << QVariant(FakeParameterExtServer::pad("abc"));
    QTest::newRow("type 0")         << 0  << QByteArray::fromHex("05") << QVariant(0);
    QTest::newRow("type 12")        << 12 << QByteArray::fromHex("05") << QVariant(0);
}

void ParameterExtTest::decodeValue()
{
    QFETCH(int, paramType);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    const QByteArray field = FakeParameterExtServer::pad(bytes);
    const QVariant v = ParameterExt::_valueFromMessage(field.constData(), static_cast<uint8_t>(paramType));
    // Checked separately because QVariant's comparison converts between numeric types and would
    // accept the right number in the wrong type.
    QCOMPARE(v.userType(), expected.userType());
    QCOMPARE(v, expected);
}

// A type number outside the known range, such as 0 or 40, falls back to Custom, the same result as
// for CUSTOM itself.
void ParameterExtTest::typesOfReportedParameters_data()
{
    QTest::addColumn<int>("extType");
    QTest::addColumn<int>("factType");
    QTest::newRow("UINT8")  << 1  << int(FactMetaData::Uint8);
    QTest::newRow("INT16")  << 4  << int(FactMetaData::Int16);
    QTest::newRow("INT64")  << 8  << int(FactMetaData::Int64);
    QTest::newRow("REAL64") << 10 << int(FactMetaData::Double);
    QTest::newRow("CUSTOM") << 11 << int(FactMetaData::Custom);
    QTest::newRow("0")      << 0  << int(FactMetaData::Custom);
    QTest::newRow("40")     << 40 << int(FactMetaData::Custom);
}

void ParameterExtTest::typesOfReportedParameters()
{
    QFETCH(int, extType);
    QFETCH(int, factType);
    QCOMPARE(int(ParameterExtManager::_getParamType(extType)), factType);
}

ParameterExt* ParameterExtTest::_isoReadFromCamera()
{
    ParameterExt* iso = _declare(QStringLiteral("CAM_ISO"), FactMetaData::Uint32, 100u);
    // The bytes c8 00 00 00 are 200, lowest byte first. The value differs from the default of 100,
    // so a successful read can be told from a default that was never replaced.
    _f->extServer.setValue(kCameraId, QStringLiteral("CAM_ISO"), MAV_PARAM_EXT_TYPE_UINT32, QByteArray::fromHex("c8000000"));
    iso->paramRequest(true);
    PARAM_WAIT_UNTIL(iso->done(), 5000);
    // Being done is not enough, since a read that gives up also finishes and keeps the default.
    // Failure is returned as nullptr because QVERIFY can only be used in a function returning
    // void, so callers must check the result.
    return iso->done() && iso->value().toUInt() == 200u ? iso : nullptr;
}

// CAM_EXTRA is held by the component but never declared, so the list request has to both fill the
// two declared parameters and create the third.
void ParameterExtTest::readAllAndWriteAccepted()
{
    ParameterExt* ev = _declare(QStringLiteral("CAM_EV"), FactMetaData::Float, 0.0f);
    ParameterExt* mode = _declare(QStringLiteral("CAM_MODE"), FactMetaData::Uint8, 0);
    QVERIFY(ev && mode);
    _f->extServer.setValue(kCameraId, QStringLiteral("CAM_EV"), MAV_PARAM_EXT_TYPE_REAL32, QByteArray::fromHex("0000803f"));
    _f->extServer.setValue(kCameraId, QStringLiteral("CAM_MODE"), MAV_PARAM_EXT_TYPE_UINT8, QByteArray::fromHex("02"));
    _f->extServer.setValue(kCameraId, QStringLiteral("CAM_EXTRA"), MAV_PARAM_EXT_TYPE_INT32, QByteArray::fromHex("07000000"));

    _container->done.clear();
    _f->extManager->requestAllParametersExt(kCameraId);
    PARAM_WAIT_UNTIL(ev->done() && mode->done() && _f->extManager->getParamExt(kCameraId, "CAM_EXTRA"), 5000);
    QVERIFY(ev->done() && mode->done());
    QCOMPARE(ev->value().toFloat(), 1.0f);
    QCOMPARE(mode->value().toInt(), 2);
    QVERIFY(_container->done.contains(kCameraId));
    // The names come back sorted and not in order of creation: CAM_EXTRA was added last but stands
    // before CAM_MODE.
    QCOMPARE(_f->extManager->getParameterNames(kCameraId), QStringList() << "CAM_EV" << "CAM_EXTRA" << "CAM_MODE");

    QSignalSpy errors(ev, &ParameterExt::paramExtError);
    QVERIFY(ev->setValue(1.5f));
    // Checked straight after setValue(), before the event loop can deliver the component's answer.
    QVERIFY(ev->paramSetInProgress());
    PARAM_WAIT_UNTIL(!ev->paramSetInProgress(), 5000);
    QVERIFY(!ev->paramSetInProgress());
    QCOMPARE(_f->extServer.setCount(QStringLiteral("CAM_EV")), 1);
    const auto set = _f->extServer.receivedSets().last();
    QCOMPARE(int(set.type), 9);
    QCOMPARE(set.targetComponent, int(kCameraId));
    QCOMPARE(set.bytes.toHex(), FakeParameterExtServer::pad(QByteArray::fromHex("0000c03f")).toHex());
    QCOMPARE(ev->value().toFloat(), 1.5f);
    QCOMPARE(errors.count(), 0);
}

// The sends column counts the first write and its repeats: silence leads to 4 sends and a failure
// answer to 3, while an unsupported value is refused for good after 1. Silence is reported to the
// user with the same code as a failure.
void ParameterExtTest::writeAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("error");
    QTest::newRow("no answer")         << int(FakeParameterExtServer::Silent)      << 4 << int(PARAM_ACK_FAILED);
    QTest::newRow("failed")            << int(FakeParameterExtServer::Fail)        << 3 << int(PARAM_ACK_FAILED);
    QTest::newRow("value unsupported") << int(FakeParameterExtServer::Unsupported) << 1 << int(PARAM_ACK_VALUE_UNSUPPORTED);
    // The component has the write: it is not sent again while its result is awaited.
    QTest::newRow("in progress, then nothing") << int(FakeParameterExtServer::InProgress) << 1 << int(PARAM_ACK_FAILED);
}

void ParameterExtTest::writeAnswers()
{
    QFETCH(int, answer);
    QFETCH(int, sends);
    QFETCH(int, error);
    ParameterExt* iso = _isoReadFromCamera();
    QVERIFY(iso);

    _f->extServer.setWriteAnswer(QStringLiteral("CAM_ISO"), static_cast<FakeParameterExtServer::WriteAnswer>(answer));
    QSignalSpy errors(iso, &ParameterExt::paramExtError);
    QVERIFY(iso->setValue(800u));
    PARAM_WAIT_UNTIL(errors.count() > 0, 10000);
    QCOMPARE(errors.count(), 1);
    // The signal carries the fact concerned and the result code, in that order.
    QCOMPARE(errors.first().at(0).value<Fact*>(), iso->fact());
    QCOMPARE(errors.first().at(1).toInt(), error);
    QCOMPARE(_f->extServer.setCount(QStringLiteral("CAM_ISO")), sends);
    // The fact shows what the component has, not the refused or unconfirmed value.
    QCOMPARE(iso->value().toUInt(), 200u);
    QVERIFY(!iso->paramSetInProgress());
    // Two more write time-outs pass, to show that no late repeat is sent and the error is raised
    // only once.
    QTest::qWait(2 * 3000 / kTimeDivisor);
    QCOMPARE(_f->extServer.setCount(QStringLiteral("CAM_ISO")), sends);
    QCOMPARE(errors.count(), 1);
}

// A component that reports the write in progress and accepts it well after a write
// time-out: one send, no error, and the accepted value stays.
void ParameterExtTest::writeInProgressThenAccepted()
{
    ParameterExt* iso = _isoReadFromCamera();
    QVERIFY(iso);

    _f->extServer.setWriteAnswer(QStringLiteral("CAM_ISO"), FakeParameterExtServer::InProgressThenAccept);
    // The result comes two write time-outs after the write, so a manager that kept its normal
    // time-out running would send again or report an error by then.
    _f->extServer.setResultDelay(2 * 3000 / kTimeDivisor);
    QSignalSpy errors(iso, &ParameterExt::paramExtError);
    QVERIFY(iso->setValue(800u));
    QVERIFY(iso->paramSetInProgress());
    PARAM_WAIT_UNTIL(!iso->paramSetInProgress(), 10000);
    QVERIFY(!iso->paramSetInProgress());
    QCOMPARE(_f->extServer.setCount(QStringLiteral("CAM_ISO")), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(iso->value().toUInt(), 800u);
    // 800 is 0x320, so the component must hold 20 03 00 00.
    QCOMPARE(FakeParameterExtServer::pad(QByteArray::fromHex("20030000")).toHex(),
             _f->extServer.value(kCameraId, QStringLiteral("CAM_ISO")).bytes.toHex());
}

// The final column is what the fact shows once both writes are settled: 800, the second value,
// when they are accepted, or the camera's original 200 when both are refused, with one error for
// each write.
void ParameterExtTest::newerValueWhileWriteUnanswered_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("errors");
    QTest::addColumn<uint>("final");
    QTest::newRow("accepted")                  << int(FakeParameterExtServer::Accept)               << 0 << 800u;
    QTest::newRow("in progress, then accepted") << int(FakeParameterExtServer::InProgressThenAccept) << 0 << 800u;
    // Each write is refused on its own: the fact ends at what the component has.
    QTest::newRow("value unsupported")         << int(FakeParameterExtServer::Unsupported)          << 2 << 200u;
}

// A second value set before the component answered the first write: both reach the
// component in the order they were set, and the answer to the first does not undo the
// second.
void ParameterExtTest::newerValueWhileWriteUnanswered()
{
    QFETCH(int, answer);
    QFETCH(int, errors);
    QFETCH(uint, final);
    ParameterExt* iso = _isoReadFromCamera();
    QVERIFY(iso);

    _f->extServer.setWriteAnswer(QStringLiteral("CAM_ISO"), static_cast<FakeParameterExtServer::WriteAnswer>(answer));
    // Half a write time-out, so a delayed result arrives before the wait for it could run out.
    _f->extServer.setResultDelay(3000 / kTimeDivisor / 2);
    QSignalSpy errorSpy(iso, &ParameterExt::paramExtError);
    QVERIFY(iso->setValue(400u));
    QVERIFY(iso->paramSetInProgress());
    // Set without returning to the event loop, so the first write is still unanswered. The fact
    // shows the newer value at once.
    QVERIFY(iso->setValue(800u));
    QCOMPARE(iso->value().toUInt(), 800u);
    // All three conditions are needed. In the accepted rows the error count is right from the
    // start, and the first write alone could settle before the second has been counted.
    PARAM_WAIT_UNTIL(_f->extServer.setCount(QStringLiteral("CAM_ISO")) == 2 && !iso->paramSetInProgress() && errorSpy.count() == errors, 10000);
    QStringList written;
    for (const FakeParameterExtServer::ReceivedSet& set : _f->extServer.receivedSets()) {
        if (set.name == QLatin1String("CAM_ISO")) {
            // A UINT32 uses only the first four bytes of the field: 400 is 0x190 and appears as
            // 90010000, and 800 appears as 20030000. The list is compared in order, so swapped
            // writes would fail.
            written << QString::fromLatin1(set.bytes.left(4).toHex());
        }
    }
    QCOMPARE(written, QStringList({ "90010000", "20030000" }));
    QVERIFY(!iso->paramSetInProgress());
    QCOMPARE(errorSpy.count(), errors);
    QCOMPARE(iso->value().toUInt(), final);
    if (errors == 0) {
        QCOMPARE(_f->extServer.value(kCameraId, QStringLiteral("CAM_ISO")).bytes.toHex(),
                 FakeParameterExtServer::pad(QByteArray::fromHex("20030000")).toHex());
    }
}

// A silent component must not hold up the rest: the read of CAM_QUIET is tried 3 times, the
// default of 5 stays, and the container is still told once that the component is done.
void ParameterExtTest::unansweredReadGivesUp()
{
    _f->extServer.setSilentReads(true);
    ParameterExt* p = _declare(QStringLiteral("CAM_QUIET"), FactMetaData::Int32, 5);
    ParameterExt* w = nullptr;
    {
        // Built by hand and not with _declare(), because the write-only mark has to be set before
        // the parameter is created.
        auto* metaData = new FactMetaData(FactMetaData::Int32, QStringLiteral("CAM_TRIGGER"));
        metaData->setWriteOnly(true);
        _metaData.append(metaData);
        w = _f->extManager->createParamExt(_container.get(), kCameraId, metaData);
    }
    // There is nothing to read for a write-only parameter, so it counts as done from the start and
    // the later request for all parameters sends no read for it.
    QVERIFY(w->done());
    QSignalSpy done(p, &ParameterExt::paramExtDone);
    _container->done.clear();
    _f->extManager->requestAllParametersExt(kCameraId);
    PARAM_WAIT_UNTIL(done.count() == 1, 5000);
    QCOMPARE(done.count(), 1);
    QCOMPARE(_f->extServer.readCount(QStringLiteral("CAM_QUIET")), 3);
    QCOMPARE(_f->extServer.readCount(QStringLiteral("CAM_TRIGGER")), 0);
    QCOMPARE(p->value().toInt(), 5);
    QCOMPARE(_container->done, QList<int>() << kCameraId);
    // A write-only parameter is still written.
    QVERIFY(w->setValue(1));
    PARAM_WAIT_UNTIL(_f->extServer.setCount(QStringLiteral("CAM_TRIGGER")) == 1, 5000);
    QCOMPARE(_f->extServer.setCount(QStringLiteral("CAM_TRIGGER")), 1);
}

void ParameterExtTest::undeclaredParametersAndForeignSystems()
{
    // Encodes a value message and gives it directly to the manager, so sender ids that the fake
    // component does not use can be tried. The name field has 16 bytes: shorter names are followed
    // by zeros from the memset, and a name of 16 characters fills it without a terminator.
    auto inject = [this](int sysId, int compId, const char* name, uint8_t type, const QByteArray& bytes) {
        mavlink_param_ext_value_t r;
        memset(&r, 0, sizeof(r));
        memcpy(r.param_id, name, qMin<size_t>(16, strlen(name)));
        memcpy(r.param_value, FakeParameterExtServer::pad(bytes).constData(), 128);
        r.param_type = type;
        r.param_count = 1;
        mavlink_message_t m;
        mavlink_msg_param_ext_value_encode_chan(static_cast<uint8_t>(sysId), static_cast<uint8_t>(compId), MAVLINK_COMM_0, &m, &r);
        _f->extManager->_mavlinkMessageReceived(m);
    };
    _container->done.clear();
    // Neither message may create a parameter: the first has the camera's component id but comes
    // from system 2, and the second comes from the right system but from a component that no
    // container registered.
    inject(2, kCameraId, "OTHER_SYS", MAV_PARAM_EXT_TYPE_INT32, QByteArray::fromHex("01"));
    inject(1, 77, "UNREGISTERED", MAV_PARAM_EXT_TYPE_INT32, QByteArray::fromHex("01"));
    QVERIFY(_f->extManager->getParameterNames(kCameraId).isEmpty());
    QVERIFY(_f->extManager->getParameterNames(77).isEmpty());

    // A name of exactly 16 characters has no terminating zero in the message, so the manager has
    // to stop at the field's length. The bytes fe ff are -2 as INT16.
    inject(1, kCameraId, "ABCDEFGHIJKLMNOP", MAV_PARAM_EXT_TYPE_INT16, QByteArray::fromHex("feff"));
    Fact* fact = _f->extManager->getFact(kCameraId, QStringLiteral("ABCDEFGHIJKLMNOP"));
    QVERIFY(fact);
    QCOMPARE(int(fact->type()), int(FactMetaData::Int16));
    QCOMPARE(fact->rawValue().toInt(), -2);
    QCOMPARE(fact->shortDescription(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    // The manager is the parent of a parameter it added itself, so the parameter is deleted with
    // it at the latest.
    QCOMPARE(_f->extManager->getParamExt(kCameraId, "ABCDEFGHIJKLMNOP")->parent(), _f->extManager.get());
    // One entry only: the two ignored messages did not report anything as done.
    QCOMPARE(_container->done, QList<int>() << kCameraId);
    QVERIFY(!_f->extManager->getFact(kCameraId, QStringLiteral("nothing")));
    QVERIFY(!_f->extManager->isParamExtSetInProgress(kCameraId, QStringLiteral("nothing")));
}

void ParameterExtTest::undeclaredParametersAreBounded()
{
    // Ten names more than the limit, all different (N0, N1 and so on), so each message asks for a
    // new parameter. The ones beyond the limit are dropped and the count stays at the limit.
    for (int i = 0; i < ParameterExtManager::kMaxUndeclaredPerComponent + 10; i++) {
        mavlink_message_t m;
        char id[16] = {};
        const QByteArray name = QStringLiteral("N%1").arg(i).toLatin1();
        memcpy(id, name.constData(), static_cast<size_t>(name.size()));
        mavlink_msg_param_ext_value_pack_chan(1, kCameraId, MAVLINK_COMM_0, &m, id, FakeParameterExtServer::pad("").constData(), MAV_PARAM_EXT_TYPE_INT32, 1, 0);
        _f->extManager->_mavlinkMessageReceived(m);
    }
    QCOMPARE(_f->extManager->getParameterNames(kCameraId).count(), ParameterExtManager::kMaxUndeclaredPerComponent);
    // Declared parameters are not limited by what the component added.
    QVERIFY(_declare(QStringLiteral("CAM_DECLARED"), FactMetaData::Int32, 1));
}

void ParameterExtTest::secretsStayOutOfLogs()
{
    QVERIFY(ParameterExt::isSecretName(QStringLiteral("LTE_PIN")));
    QVERIFY(ParameterExt::isSecretName(QStringLiteral("WIFI_PASSWORD")));
    QVERIFY(!ParameterExt::isSecretName(QStringLiteral("CAM_EV")));
    // Debug output of this category must be on, or the log would stay empty of values and the test
    // would prove nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("ParameterExtLog.debug=true"));
    g_log.clear();
    // Installed before the parameters are declared, so messages written while creating them are
    // captured too.
    g_previous = qInstallMessageHandler(captureLog);
    ParameterExt* pin = _declare(QStringLiteral("LTE_PIN"), FactMetaData::String, QStringLiteral("0000"));
    ParameterExt* apn = _declare(QStringLiteral("LTE_APN_NAME"), FactMetaData::String, QStringLiteral("apn"));
    pin->setValue(QStringLiteral("4711"));
    apn->setValue(QStringLiteral("internet9"));
    PARAM_WAIT_UNTIL(!pin->paramSetInProgress() && !apn->paramSetInProgress(), 5000);
    // The handler and the filter rules are put back before the checks, because a failed check
    // returns from the function at once and would leave them in place for the tests that follow.
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(_f->extServer.setCount(QStringLiteral("LTE_PIN")), 1);
    // The PIN was set first, so its write is the first one received. The component gets the real
    // text; only the log must not show it.
    QCOMPARE(_f->extServer.receivedSets().first().bytes.left(4), QByteArray("4711"));
    const QString all = g_log.join('\n');
    // The name may be logged but not its value. The APN text is the counter-check: it shows that
    // ordinary values are logged, so the missing PIN text is not due to silent logging.
    QVERIFY(all.contains(QStringLiteral("LTE_PIN")));
    QVERIFY(!all.contains(QStringLiteral("4711")));
    QVERIFY(all.contains(QStringLiteral("internet9")));
}

// The request goes out as a command to the camera component itself and not to the autopilot.
// Command parameters are floats, so the whole number 124 arrives as 124.0f.
void ParameterExtTest::transactionCommand()
{
    _f->extManager->sendParameterTransaction(kCameraId, 1, 124);
    PARAM_WAIT_UNTIL(_f->fake.commandCount(MAV_CMD_PARAM_TRANSACTION) == 1, 5000);
    QCOMPARE(_f->fake.commandCount(MAV_CMD_PARAM_TRANSACTION), 1);
    const FakeVehicle::ReceivedCommand c = _f->fake.lastCommand(MAV_CMD_PARAM_TRANSACTION);
    QCOMPARE(int(c.targetSystem), 1);
    QCOMPARE(int(c.targetComponent), int(kCameraId));
    QCOMPARE(c.param1, 1.0f);
    QCOMPARE(c.param2, 1.0f);
    QCOMPARE(c.param3, 124.0f);
}

void ParameterExtTest::duplicateAndRemovedComponent()
{
    ParameterExt* first = _declare(QStringLiteral("CAM_DUP"), FactMetaData::Int32, 1);
    QVERIFY(first);
    // The second declaration is refused and the first parameter stays the one that lookups find.
    QVERIFY(!_declare(QStringLiteral("CAM_DUP"), FactMetaData::Int32, 2));
    QCOMPARE(_f->extManager->getParamExt(kCameraId, QStringLiteral("CAM_DUP")), first);
    // Removing the component makes its parameters unknown to lookups, so the test does not use the
    // first pointer after this.
    _f->extManager->removeCompID(kCameraId);
    QVERIFY(!_f->extManager->hasCompID(kCameraId));
    QVERIFY(!_f->extManager->getParamExt(kCameraId, QStringLiteral("CAM_DUP")));
    // The container must cope with a manager that has already forgotten its component, and with a
    // second call, since cleanup() prepares it for deletion again.
    _container->prepareDelete();
}

QTEST_GUILESS_MAIN(ParameterExtTest)
#include "ParameterExtTest.moc"

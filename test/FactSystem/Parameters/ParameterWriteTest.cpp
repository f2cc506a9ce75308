#include "ParameterTestSupport.h"

// Writing parameters: PARAM_SET encoding of every type, confirmation, resends, the
// write-failed message, refused 64-bit values and write progress.
class ParameterWriteTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typeConversions_data();
    void typeConversions();
    void writesEncodeEveryType_data();
    void writesEncodeEveryType();
    void wideTypesAreRefused_data();
    void wideTypesAreRefused();
    void unconfirmedWriteFailsAndShowsVehicleValue_data();
    void unconfirmedWriteFailsAndShowsVehicleValue();
    void vehicleRefusingAWriteShowsItsValue();
    void writeProgressAndPendingWrites();
    void elevenResendsPerTimeout();
    void failuresOfOneTimeoutToldOnce();

private:
    void _loadWith(const QString& name, MAV_PARAM_TYPE type, const QVariant& value);
    void _confirm(const QString& name, MAV_PARAM_TYPE type, const QVariant& value, int count, int index);

    // Declared before _f, so the temporary folders outlive the fixture, and shared by all rows of
    // the run.
    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    std::unique_ptr<ParamFixture> _f;
};

void ParameterWriteTest::init()
{
    _f = std::make_unique<ParamFixture>();
    // A failure here makes Qt Test skip the test function, so the tests use the link without
    // checking it.
    QVERIFY(_f->vehicle.link);
    // With this firmware the server leaves the hash request unanswered.
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

void ParameterWriteTest::cleanup()
{
    _f.reset();
}

// The four generated parameters take indexes 0 to 3, so the named one is the last of five, at
// index 4; _confirm() calls have to match that count and index.
void ParameterWriteTest::_loadWith(const QString& name, MAV_PARAM_TYPE type, const QVariant& value)
{
    _f->server.addGeneratedParameters(1, 4);
    _f->server.addParameter(1, name, type, value);
    QVERIFY(_f->load());
}

// Plays the vehicle's answer by handing a PARAM_VALUE straight to the manager. Nothing crosses the
// link, so the effect is complete on return and progress can be checked after each single
// confirmation.
void ParameterWriteTest::_confirm(const QString& name, MAV_PARAM_TYPE type, const QVariant& value, int count, int index)
{
    uint8_t bytes[4];
    FakeParameterServer::encode(type, value, bytes);
    float f;
    // The message carries the value in a float field. Copying the bytes keeps the encoded pattern,
    // whereas assigning an integer would convert it to a different one.
    memcpy(&f, bytes, 4);
    char id[16] = {};
    // The id field holds 16 bytes and has no terminator when a name fills it; shorter names are
    // padded with the zeros set above.
    memcpy(id, name.toUtf8().constData(), static_cast<size_t>(qMin(16, name.toUtf8().size())));
    mavlink_message_t msg;
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, f, type, static_cast<uint16_t>(count), static_cast<uint16_t>(index));
    _f->manager->processParamValueMsg(&msg);
}

// Each row is checked in both directions, so the pairs must be one to one.
void ParameterWriteTest::typeConversions_data()
{
    QTest::addColumn<int>("factType");
    QTest::addColumn<int>("mavType");
    QTest::newRow("Uint8")  << int(FactMetaData::Uint8)  << int(MAV_PARAM_TYPE_UINT8);
    QTest::newRow("Int8")   << int(FactMetaData::Int8)   << int(MAV_PARAM_TYPE_INT8);
    QTest::newRow("Uint16") << int(FactMetaData::Uint16) << int(MAV_PARAM_TYPE_UINT16);
    QTest::newRow("Int16")  << int(FactMetaData::Int16)  << int(MAV_PARAM_TYPE_INT16);
    QTest::newRow("Uint32") << int(FactMetaData::Uint32) << int(MAV_PARAM_TYPE_UINT32);
    QTest::newRow("Int32")  << int(FactMetaData::Int32)  << int(MAV_PARAM_TYPE_INT32);
    QTest::newRow("Uint64") << int(FactMetaData::Uint64) << int(MAV_PARAM_TYPE_UINT64);
    QTest::newRow("Int64")  << int(FactMetaData::Int64)  << int(MAV_PARAM_TYPE_INT64);
    QTest::newRow("Float")  << int(FactMetaData::Float)  << int(MAV_PARAM_TYPE_REAL32);
    QTest::newRow("Double") << int(FactMetaData::Double) << int(MAV_PARAM_TYPE_REAL64);
}

void ParameterWriteTest::typeConversions()
{
    QFETCH(int, factType);
    QFETCH(int, mavType);
    QCOMPARE(int(ParameterManager::factTypeToMavType(static_cast<FactMetaData::ValueType_t>(factType))), mavType);
    QCOMPARE(int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType))), factType);
    // The fallbacks work in one direction only and so are not in the table: a string fact is sent
    // as INT32, and 0, which is no MAV_PARAM_TYPE, is read as Int32.
    QCOMPARE(int(ParameterManager::factTypeToMavType(FactMetaData::String)), int(MAV_PARAM_TYPE_INT32));
    QCOMPARE(int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(0))), int(FactMetaData::Int32));
}

// The expected bytes are little-endian and filled up with zeros to four: 513 is 0x0201 and gives
// 01 02 00 00. Negative narrow values are not sign-extended: -2 as Int16 gives fe ff 00 00, while
// -5 as Int32 uses all four bytes.
void ParameterWriteTest::writesEncodeEveryType_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Uint8 200")     << int(MAV_PARAM_TYPE_UINT8)  << QVariant(1) << QVariant(200)           << QByteArray::fromHex("c8000000");
    QTest::newRow("Int8 -1")       << int(MAV_PARAM_TYPE_INT8)   << QVariant(1) << QVariant(-1)            << QByteArray::fromHex("ff000000");
    QTest::newRow("Uint16 513")    << int(MAV_PARAM_TYPE_UINT16) << QVariant(1) << QVariant(513)           << QByteArray::fromHex("01020000");
    QTest::newRow("Int16 -2")      << int(MAV_PARAM_TYPE_INT16)  << QVariant(1) << QVariant(-2)            << QByteArray::fromHex("feff0000");
    QTest::newRow("Uint32 3e9")    << int(MAV_PARAM_TYPE_UINT32) << QVariant(1) << QVariant(3000000000u)   << QByteArray::fromHex("005ed0b2");
    QTest::newRow("Int32 -5")      << int(MAV_PARAM_TYPE_INT32)  << QVariant(1) << QVariant(-5)            << QByteArray::fromHex("fbffffff");
    QTest::newRow("Float 1.5")     << int(MAV_PARAM_TYPE_REAL32) << QVariant(1.0f) << QVariant(1.5f)       << QByteArray::fromHex("0000c03f");
}

void ParameterWriteTest::writesEncodeEveryType()
{
    QFETCH(int, mavType);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, written);
    QFETCH(QByteArray, bytes);
    const MAV_PARAM_TYPE type = static_cast<MAV_PARAM_TYPE>(mavType);
    _loadWith(QStringLiteral("TARGET"), type, initial);
    Fact* fact = _f->manager->getParameter(1, QStringLiteral("TARGET"));
    // Created after the load, so it counts only signals of the write below.
    QSignalSpy pending(_f->manager.get(), &ParameterManager::pendingWritesChanged);

    fact->setRawValue(written);
    // The write counts as pending as soon as setRawValue() returns, before the event loop has run.
    QVERIFY(_f->manager->pendingWrites());
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("TARGET")) == 1, 5000);
    QCOMPARE(_f->server.setCount(QStringLiteral("TARGET")), 1);
    const FakeParameterServer::ReceivedSet set = _f->server.receivedSets().last();
    QCOMPARE(int(set.type), mavType);
    QCOMPARE(set.targetComponent, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(set.bytes), 4).toHex(), bytes.toHex());

    // The vehicle's confirmation ends the write; the fact holds the vehicle's value.
    PARAM_WAIT_UNTIL(!_f->manager->pendingWrites(), 5000);
    QVERIFY(!_f->manager->pendingWrites());
    // At least one signal for the start of the write and one for its end; the last must say false.
    QVERIFY(pending.count() >= 2);
    QCOMPARE(pending.last().at(0).toBool(), false);
    QCOMPARE(_f->server.value(1, QStringLiteral("TARGET")), FakeParameterServer::decode(type, reinterpret_cast<const uint8_t*>(bytes.constData())));
    QCOMPARE(fact->rawValue().toDouble(), written.toDouble());
    // Waits past one time-out: a write still awaited would be sent again and raise the count to 2.
    QTest::qWait(_f->manager->waitingParamTimeoutMsecs() + 100);
    QCOMPARE(_f->server.setCount(QStringLiteral("TARGET")), 1);
    QVERIFY(_f->vehicle.messages.isEmpty());
}

void ParameterWriteTest::wideTypesAreRefused_data()
{
    QTest::addColumn<int>("mavType");
    QTest::newRow("UINT64") << int(MAV_PARAM_TYPE_UINT64);
    QTest::newRow("INT64")  << int(MAV_PARAM_TYPE_INT64);
    QTest::newRow("REAL64") << int(MAV_PARAM_TYPE_REAL64);
}

// Loading such a parameter works and keeps its type; only writing is refused. The fact must fall
// back to its old value, and nothing may be sent, neither at once nor after a time-out.
void ParameterWriteTest::wideTypesAreRefused()
{
    QFETCH(int, mavType);
    _loadWith(QStringLiteral("WIDE"), static_cast<MAV_PARAM_TYPE>(mavType), 0);
    Fact* fact = _f->manager->getParameter(1, QStringLiteral("WIDE"));
    QCOMPARE(int(fact->type()), int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType))));
    const QVariant before = fact->rawValue();

    fact->setRawValue(3);
    // Hands a fractional value directly to the worker, without going through the fact. Together
    // with the write above that makes two refusals, hence two messages.
    _f->manager->_factRawValueUpdateWorker(1, QStringLiteral("WIDE"), fact->type(), 2.7);
    QTest::qWait(_f->manager->waitingParamTimeoutMsecs() + 100);
    QCOMPARE(_f->server.setCount(QStringLiteral("WIDE")), 0);
    QVERIFY(!_f->manager->pendingWrites());
    QCOMPARE(fact->rawValue(), before);
    QCOMPARE(_f->vehicle.messages.count(), 2);
    QVERIFY(_f->vehicle.messages.first().startsWith(QStringLiteral("Parameter write refused: veh:1 comp:1 param:WIDE")));
}

// The counts include the first send: 6 is one send and five resends, 11 is one send and ten
// resends.
void ParameterWriteTest::unconfirmedWriteFailsAndShowsVehicleValue_data()
{
    QTest::addColumn<bool>("lowBandwidth");
    QTest::addColumn<int>("expectedSends");
    QTest::newRow("normal link") << false << 6;
    QTest::newRow("low bandwidth") << true << 11;
}

void ParameterWriteTest::unconfirmedWriteFailsAndShowsVehicleValue()
{
    QFETCH(bool, lowBandwidth);
    QFETCH(int, expectedSends);
    // Set before the load, which creates the manager, so the flag holds for the manager's whole
    // life.
    _f->vehicle.lowBw = lowBandwidth;
    _loadWith(QStringLiteral("NOCONFIRM"), MAV_PARAM_TYPE_INT32, 4);
    _f->server.component(1).confirmWrites = false;
    Fact* fact = _f->manager->getParameter(1, QStringLiteral("NOCONFIRM"));
    QSignalSpy pending(_f->manager.get(), &ParameterManager::pendingWritesChanged);
    QSignalSpy updated(fact, &Fact::vehicleUpdated);

    fact->setRawValue(9);
    // The fact shows the new value at once; it returns to 4 only when the last resend has gone
    // unanswered.
    QCOMPARE(fact->rawValue().toInt(), 9);
    PARAM_WAIT_UNTIL(!_f->vehicle.messages.isEmpty(), 30000);
    QCOMPARE(_f->vehicle.messages, QStringList() << QStringLiteral("Parameter write failed: veh:1 comp:1 param:NOCONFIRM"));
    QCOMPARE(_f->server.setCount(QStringLiteral("NOCONFIRM")), expectedSends);
    QCOMPARE(fact->rawValue().toInt(), 4);
    // The one update is the fall back to the vehicle's value, as the spy was created after the
    // load.
    QCOMPARE(updated.count(), 1);
    QVERIFY(!_f->manager->pendingWrites());
    QCOMPARE(pending.last().at(0).toBool(), false);
    // Two more time-outs show that the write was given up for good: no further send and no second
    // message.
    QTest::qWait(2 * _f->manager->waitingParamTimeoutMsecs());
    QCOMPARE(_f->server.setCount(QStringLiteral("NOCONFIRM")), expectedSends);
    QCOMPARE(_f->vehicle.messages.count(), 1);
}

// The vehicle answers the write, but with its old value. Any answer ends the write, so the fact
// returns to 2.5 and no failure is shown, unlike a write that gets no answer.
void ParameterWriteTest::vehicleRefusingAWriteShowsItsValue()
{
    _loadWith(QStringLiteral("KEEP"), MAV_PARAM_TYPE_REAL32, 2.5f);
    _f->server.component(1).keepValueOnWrite.insert(QStringLiteral("KEEP"));
    Fact* fact = _f->manager->getParameter(1, QStringLiteral("KEEP"));
    fact->setRawValue(7.0f);
    PARAM_WAIT_UNTIL(!_f->manager->pendingWrites(), 5000);
    QVERIFY(!_f->manager->pendingWrites());
    QCOMPARE(fact->rawValue().toFloat(), 2.5f);
    QVERIFY(_f->vehicle.messages.isEmpty());
}

void ParameterWriteTest::writeProgressAndPendingWrites()
{
    _loadWith(QStringLiteral("W_C"), MAV_PARAM_TYPE_INT32, 0);
    ParameterManager* m = _f->manager.get();
    // The server now answers nothing, so confirmations come only from _confirm(), in the order the
    // test chooses.
    _f->server.component(1).silent = true;
    QList<float> progress;
    connect(m, &ParameterManager::loadProgressChanged, this, [&progress](float v) { progress.append(v); });
    QSignalSpy pending(m, &ParameterManager::pendingWritesChanged);

    m->getParameter(1, QStringLiteral("PARAM_0000"))->setRawValue(11);
    m->getParameter(1, QStringLiteral("PARAM_0000"))->setRawValue(12);    // same name: one awaited entry
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("PARAM_0000")) == 2, 5000);
    QCOMPARE(_f->server.setCount(QStringLiteral("PARAM_0000")), 2);
    QCOMPARE(progress, QList<float>() << 0.5f);
    // From here on the event loop does not run, so no time-out can add a resend or a progress
    // value. Each newly awaited name reports 1 / (n + 1): one gives 1/2, two give 1/3, three give
    // 1/4.
    m->getParameter(1, QStringLiteral("PARAM_0003"))->setRawValue(13);
    m->getParameter(1, QStringLiteral("W_C"))->setRawValue(14);
    QCOMPARE(progress, QList<float>() << 0.5f << (1.0f / 3.0f) << 0.25f);
    QVERIFY(m->pendingWrites());

    // A confirmation reports the confirmed writes divided by the three started plus one: 1/4 after
    // the first, 2/4 after the second. The third leaves nothing pending and resets the progress to
    // 0.
    _confirm(QStringLiteral("PARAM_0000"), MAV_PARAM_TYPE_INT32, 12, 5, 0);
    QCOMPARE(progress.last(), 0.25f);
    _confirm(QStringLiteral("PARAM_0003"), MAV_PARAM_TYPE_INT16, 13, 5, 3);
    QCOMPARE(progress.last(), 0.5f);
    QVERIFY(m->pendingWrites());
    _confirm(QStringLiteral("W_C"), MAV_PARAM_TYPE_INT32, 14, 5, 4);
    QCOMPARE(progress.last(), 0.0f);
    QVERIFY(!m->pendingWrites());
    QCOMPARE(pending.last().at(0).toBool(), false);
    QCOMPARE(m->getParameter(1, QStringLiteral("PARAM_0000"))->rawValue().toInt(), 12);
}

// One time-out resends at most eleven of the pending writes. Twelve unconfirmed writes therefore
// make 12 + 11 = 23 messages, after which the server must see no more until the next time-out.
void ParameterWriteTest::elevenResendsPerTimeout()
{
    _f->server.addGeneratedParameters(1, 12);
    QVERIFY(_f->load());
    ParameterManager* m = _f->manager.get();
    _f->server.component(1).confirmWrites = false;
    // Drops what was recorded so far, so the counts below start at zero.
    _f->server.clearRecords();
    for (int i = 0; i < 12; i++) {
        // The zero-padded number makes name order equal to index order; unpadded, 10 would sort
        // before 2.
        Fact* fact = m->getParameter(1, QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0')));
        // 77 fits every integer type, even Int8 with its maximum of 127.
        fact->setRawValue(fact->type() == FactMetaData::Float ? QVariant(100.5f) : QVariant(77));
    }
    PARAM_WAIT_UNTIL(_f->server.receivedSets().count() >= 12 + 11, 10000);
    // Long enough for a surplus resend to arrive, yet well short of the next time-out, which would
    // resend rightly.
    QTest::qWait(m->waitingParamTimeoutMsecs() / 3);
    QCOMPARE(_f->server.receivedSets().count(), 12 + 11);
    // The twelfth (last in name order) waits for the next time-out.
    QCOMPARE(_f->server.setCount(QStringLiteral("PARAM_0011")), 1);
    QCOMPARE(_f->server.setCount(QStringLiteral("PARAM_0000")), 2);
}

// Writes that run out of resends at one time-out are one message with their count; the
// facts go back to what the vehicle reported.
void ParameterWriteTest::failuresOfOneTimeoutToldOnce()
{
    // Below the eleven resends of one time-out, so all eight writes are resent together each round
    // and run out at the same one.
    constexpr int kWrites = 8;
    _f->server.addGeneratedParameters(1, kWrites);
    QVERIFY(_f->load());
    ParameterManager* m = _f->manager.get();
    _f->server.component(1).confirmWrites = false;
    QList<QVariant> reported;
    for (int i = 0; i < kWrites; i++) {
        Fact* fact = m->getParameter(1, QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0')));
        // Taken before the write, because setRawValue() replaces the value at once.
        reported.append(fact->rawValue());
        fact->setRawValue(fact->type() == FactMetaData::Float ? QVariant(100.5f) : QVariant(77));
    }
    PARAM_WAIT_UNTIL(!m->pendingWrites(), 30000);
    QVERIFY(!m->pendingWrites());
    // The message names the first five parameters and counts the rest: with eight writes it ends
    // in "and 3 more". The vehicle id appears once, the component with each name.
    QCOMPARE(_f->vehicle.messages,
             QStringList{QStringLiteral("Parameter write failed for %1 parameters: veh:1 comp:1 param:PARAM_0000, comp:1 param:PARAM_0001, "
                                        "comp:1 param:PARAM_0002, comp:1 param:PARAM_0003, comp:1 param:PARAM_0004 and %2 more")
                             .arg(kWrites).arg(kWrites - 5)});
    for (int i = 0; i < kWrites; i++) {
        QCOMPARE(m->getParameter(1, QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0')))->rawValue(), reported.at(i));
    }
}

// Runs the tests with a QCoreApplication and no GUI. The moc include has to follow the class,
// since the class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(ParameterWriteTest)
#include "ParameterWriteTest.moc"

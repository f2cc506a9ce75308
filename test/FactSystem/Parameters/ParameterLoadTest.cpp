/*
 * Checks how ParameterManager collects a vehicle's parameters over MAVLink and what it does when
 * some never come. Tests either let the fixture's server answer real requests, with chosen indices
 * dropped or components silenced, or pack PARAM_VALUE messages and hand them straight to
 * processParamValueMsg. The first way exercises the timers and is judged by the requests the
 * server counted; the second fixes the exact order, count and index of each message. Signal spies
 * must be connected before the load starts, which is why many tests make the manager first and
 * call load() afterwards.
 */
#include "ParameterTestSupport.h"

// Loading a vehicle's parameters: the list stream, index batches, retries, give-ups,
// the default component, progress and the lookups.
class ParameterLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decodeParamValue_data();
    void decodeParamValue();
    void fullStreamInOrderNeedsNoReRequest_data();
    void fullStreamInOrderNeedsNoReRequest();
    void missingIndicesAreReRequestedInBatchesOf11();
    void missingIndicesArriveOnReRequest();
    void indexGivenUpAfterRetriesIsReported_data();
    void indexGivenUpAfterRetriesIsReported();
    void silentVehicleGetsFourRequestListsThenAMessage_data();
    void silentVehicleGetsFourRequestListsThenAMessage();
    void silentDefaultComponentEndsTheLoadWithAMessage();
    void unrequestedNameAnswerBeforeListIsIgnored();
    void laterLargerCountKeepsTheFirst();
    void onlyTheVehiclesOwnComponentsAreBooked_data();
    void onlyTheVehiclesOwnComponentsAreBooked();
    void namesBeyondTheLimitAreNotBooked();
    void indexBatchesOfManyLargeComponents();
    void missingParameterGivesPlaceholderAndReport();
    void resetToVehicleConfigurationLeavesPlaceholderAlone();
    void refreshParameterCountsNewNamesOnly();
    void remappedNames_data();
    void remappedNames();
    void componentIdsAscending();
    void hashCheckOfOtherFirmwareIsAParameter();
    void defaultComponentUnknown();
    void lowBandwidthIntervals_data();
    void lowBandwidthIntervals();
    void refreshRemappedName();

private:
    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    std::unique_ptr<ParamFixture> _f;
};

// The firmware is left to the tests, since it decides how a hash message is treated and whether a
// silent vehicle is reported.
void ParameterLoadTest::init()
{
    _f = std::make_unique<ParamFixture>();
    QVERIFY(_f->vehicle.link);
}

void ParameterLoadTest::cleanup()
{
    _f.reset();
}

// The value travels in four little-endian bytes, and narrow types use the leading ones only. For
// example 01 02 ff ff as UINT16 gives 0x0201 = 513, and fe ff as INT16 gives 0xfffe = -2. The
// 64-bit types do not fit and must give an invalid QVariant.
void ParameterLoadTest::decodeParamValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("uint8 0xff")        << int(MAV_PARAM_TYPE_UINT8)  << QByteArray::fromHex("ffaabbcc") << QVariant(255);
    QTest::newRow("int8 0xff")         << int(MAV_PARAM_TYPE_INT8)   << QByteArray::fromHex("ff000000") << QVariant(-1);
    QTest::newRow("uint16 0x0201")     << int(MAV_PARAM_TYPE_UINT16) << QByteArray::fromHex("0102ffff") << QVariant(513);
    QTest::newRow("int16 0xfffe")      << int(MAV_PARAM_TYPE_INT16)  << QByteArray::fromHex("feff0000") << QVariant(-2);
    QTest::newRow("uint32 max")        << int(MAV_PARAM_TYPE_UINT32) << QByteArray::fromHex("ffffffff") << QVariant(4294967295u);
    QTest::newRow("int32 -5")          << int(MAV_PARAM_TYPE_INT32)  << QByteArray::fromHex("fbffffff") << QVariant(-5);
    QTest::newRow("real32 1.5")        << int(MAV_PARAM_TYPE_REAL32) << QByteArray::fromHex("0000c03f") << QVariant(1.5f);
    QTest::newRow("real64 invalid")    << int(MAV_PARAM_TYPE_REAL64) << QByteArray::fromHex("00000000") << QVariant();
    QTest::newRow("int64 invalid")     << int(MAV_PARAM_TYPE_INT64)  << QByteArray::fromHex("01000000") << QVariant();
}

void ParameterLoadTest::decodeParamValue()
{
    QFETCH(int, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    const QVariant v = ParameterManager::decodeParamValue(static_cast<MAV_PARAM_TYPE>(type), reinterpret_cast<const uint8_t*>(bytes.constData()));
    QCOMPARE(v.isValid(), expected.isValid());
    if (expected.isValid()) {
        // QVariant compares numbers of different types by value, so the type is checked on its
        // own: 255 held as an unsigned int would otherwise pass for the int expected.
        QCOMPARE(v.userType(), expected.userType());
        QCOMPARE(v, expected);
    }
}

void ParameterLoadTest::fullStreamInOrderNeedsNoReRequest_data()
{
    QTest::addColumn<int>("firmware");
    QTest::newRow("PX4, hash answered, nothing cached") << int(MAV_AUTOPILOT_PX4);
    QTest::newRow("ArduPilot, no hash, list after time-out") << int(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

void ParameterLoadTest::fullStreamInOrderNeedsNoReRequest()
{
    QFETCH(int, firmware);
    _f->setFirmware(static_cast<MAV_AUTOPILOT>(firmware));
    // With the 16-character name below this makes 1001 parameters, the denominator of the progress
    // values at the end.
    _f->server.addGeneratedParameters(1, 1000);
    // One 16-character name, which fills param_id without a terminating zero.
    _f->server.addParameter(1, QStringLiteral("ABCDEFGHIJKLMNOP"), MAV_PARAM_TYPE_INT32, 7);
    // Made before load() so that the spies and the progress list see the first signal.
    ParameterManager* m = _f->makeManager();
    QList<float> progress;
    connect(m, &ParameterManager::loadProgressChanged, this, [&progress](float v) { progress.append(v); });
    QSignalSpy ready(m, &ParameterManager::parametersReadyChanged);
    QSignalSpy missing(m, &ParameterManager::missingParametersChanged);

    QVERIFY(_f->load());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(missing.count(), 1);
    // The signal also comes after a complete load, carrying false, so a listener learns the
    // outcome either way.
    QCOMPARE(missing.at(0).at(0).toBool(), false);
    QVERIFY(!m->missingParameters());
    QCOMPARE(_f->vehicle.preChecks, 1);
    // A stream without gaps must cause no read by index, and the list is requested once whichever
    // way the load began.
    QCOMPARE(_f->server.totalReadByIndexCount(), 0);
    QCOMPARE(_f->server.requestListCount(), 1);
    QCOMPARE(m->parameterNames(1).count(), 1001);
    // Component -1 stands for the vehicle's default component, here 1.
    QVERIFY(m->parameterExists(-1, QStringLiteral("ABCDEFGHIJKLMNOP")));
    QCOMPARE(m->getParameter(1, QStringLiteral("PARAM_0001"))->rawValue().toFloat(), 0.25f);
    QCOMPARE(m->getParameter(1, QStringLiteral("PARAM_0999"))->rawValue().toInt(), 99);
    QVERIFY(_f->vehicle.messages.isEmpty());

    QVERIFY(progress.count() >= 3);
    QCOMPARE(progress.first(), 1.0f / 1001.0f);
    // The entry before the last belongs to the 1000th value. The 1001st completes the load, and
    // progress goes back to 0 instead of showing 1.
    QCOMPARE(progress.at(progress.count() - 2), 1000.0f / 1001.0f);
    QCOMPARE(progress.last(), 0.0f);
}

void ParameterLoadTest::missingIndicesAreReRequestedInBatchesOf11()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->server.addGeneratedParameters(1, 100);
    // Indices 40 to 69 stay missing for good, so there are 30 gaps, more than two batches of 11.
    for (int i = 40; i < 70; i++) {
        _f->server.component(1).neverAnswered.insert(i);
    }
    ParameterManager* m = _f->makeManager();
    // The load is started by hand because the test looks at its middle, long before the missing
    // indices are settled.
    m->checkParamCache(0);
    // The first waiting time-out asks for 11 of the 30, and only for missing ones.
    PARAM_WAIT_UNTIL(_f->server.totalReadByIndexCount() >= 11, 10000);
    // Half a time-out is long enough for a surplus request to show and too short for the next
    // batch to fall due.
    QTest::qWait(m->waitingParamTimeoutMsecs() / 2);
    QCOMPARE(_f->server.totalReadByIndexCount(), 11);
    // The batch takes the lowest missing indices, 40 to 50.
    for (int i = 40; i < 51; i++) {
        QCOMPARE(_f->server.readByIndexCount(1, i), 1);
    }
    QCOMPARE(_f->server.readByIndexCount(1, 39), 0);
    // Unanswered, the next time-out asks for the same batch again.
    PARAM_WAIT_UNTIL(_f->server.totalReadByIndexCount() >= 22, 10000);
    QTest::qWait(m->waitingParamTimeoutMsecs() / 2);
    QCOMPARE(_f->server.totalReadByIndexCount(), 22);
    // An unanswered index keeps its place in the batch, so 50 is asked for twice while 51 still
    // waits for a free place.
    QCOMPARE(_f->server.readByIndexCount(1, 50), 2);
    QCOMPARE(_f->server.readByIndexCount(1, 51), 0);
}

void ParameterLoadTest::missingIndicesArriveOnReRequest()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->server.addGeneratedParameters(1, 200);
    for (int i = 0; i < 30; i++) {
        // Drops indices 5, 11, 17 and so on up to 179, all below the 200 announced.
        _f->server.component(1).droppedFromStream.insert(5 + i * 6);
    }
    QVERIFY(_f->load());
    QVERIFY(!_f->manager->missingParameters());
    QCOMPARE(_f->manager->parameterNames(1).count(), 200);
    // Each missing index was asked for exactly once: every answer tops the batch up.
    QCOMPARE(_f->server.totalReadByIndexCount(), 30);
    for (int i = 0; i < 30; i++) {
        QCOMPARE(_f->server.readByIndexCount(1, 5 + i * 6), 1);
    }
    QCOMPARE(_f->server.requestListCount(), 1);
}

// Each row gives how often one index is requested before it is given up: 5 times on a normal link,
// 10 times on a slow one.
void ParameterLoadTest::indexGivenUpAfterRetriesIsReported_data()
{
    QTest::addColumn<bool>("lowBandwidth");
    QTest::addColumn<int>("expectedRequests");
    QTest::newRow("normal link") << false << 5;
    QTest::newRow("low bandwidth") << true << 10;
}

void ParameterLoadTest::indexGivenUpAfterRetriesIsReported()
{
    QFETCH(bool, lowBandwidth);
    QFETCH(int, expectedRequests);
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->vehicle.lowBw = lowBandwidth;
    _f->server.addGeneratedParameters(1, 50);
    _f->server.component(1).neverAnswered.insert(37);
    ParameterManager* m = _f->makeManager();
    QSignalSpy missing(m, &ParameterManager::missingParametersChanged);
    // Every one of up to ten requests has to run into its time-out, hence the long limit. The load
    // still ends as ready; the gap is told by missingParameters().
    QVERIFY(_f->load(60000));
    QVERIFY(m->missingParameters());
    QCOMPARE(missing.count(), 1);
    QCOMPARE(missing.at(0).at(0).toBool(), true);
    QCOMPARE(_f->server.readByIndexCount(1, 37), expectedRequests);
    // The total equals the count for index 37, so none of the 49 received indices was asked for
    // again.
    QCOMPARE(_f->server.totalReadByIndexCount(), expectedRequests);
    QCOMPARE(_f->vehicle.messages.count(), 1);
    QVERIFY(_f->vehicle.messages.first().startsWith(QStringLiteral("Skyloom was unable to retrieve the full set of parameters from vehicle 1.")));
    // One lost index costs only its own parameter; the other 49 stay usable.
    QCOMPARE(m->parameterNames(1).count(), 49);
}

void ParameterLoadTest::silentVehicleGetsFourRequestListsThenAMessage_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("message");
    QTest::newRow("PX4") << int(MAV_AUTOPILOT_PX4) << true;
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << true;
    // Generic firmware gets the same requests, but its silence is not reported to the user.
    QTest::newRow("generic") << int(MAV_AUTOPILOT_GENERIC) << false;
}

void ParameterLoadTest::silentVehicleGetsFourRequestListsThenAMessage()
{
    QFETCH(int, firmware);
    QFETCH(bool, message);
    _f->setFirmware(static_cast<MAV_AUTOPILOT>(firmware));
    _f->server.addGeneratedParameters(1, 10);
    _f->server.component(1).silent = true;
    ParameterManager* m = _f->makeManager();
    m->checkParamCache(0);
    // The first period passes with the hash read and the next four with one list request each,
    // which makes five until the manager gives up. The extra period waited below would reveal a
    // fifth list request.
    const int fiveExpiries = 5 * m->initialRequestTimeoutMsecs();
    QTest::qWait(fiveExpiries + m->initialRequestTimeoutMsecs());
    QCOMPARE(_f->server.requestListCount(), 4);
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("_HASH_CHECK")), 1);
    // A vehicle that sent nothing never becomes ready, unlike one with a few gaps.
    QVERIFY(!m->parametersReady());
    if (message) {
        QCOMPARE(_f->vehicle.messages, QStringList() << QStringLiteral("Vehicle 1 did not respond to request for parameters. This will cause Skyloom to be unable to display its full user interface."));
    } else {
        QVERIFY(_f->vehicle.messages.isEmpty());
    }
}

// Another component answers in full while the default one says nothing. The load must end all the
// same, marked as incomplete, instead of waiting for component 1 forever.
void ParameterLoadTest::silentDefaultComponentEndsTheLoadWithAMessage()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->server.addGeneratedParameters(1, 20);
    _f->server.component(1).silent = true;
    _f->server.addGeneratedParameters(154, 15);
    ParameterManager* m = _f->makeManager();
    QSignalSpy ready(m, &ParameterManager::parametersReadyChanged);
    QVERIFY(_f->load(20000));
    QCOMPARE(ready.count(), 1);
    QVERIFY(m->missingParameters());
    QCOMPARE(m->parameterNames(154).count(), 15);
    // The lookup through -1 stays with component 1 and does not fall back to the names held for
    // 154.
    QVERIFY(!m->parameterExists(-1, QStringLiteral("PARAM_0001")));
    QCOMPARE(_f->vehicle.messages.count(), 1);
    QVERIFY(_f->vehicle.messages.first().startsWith(QStringLiteral("Vehicle 1 did not send the parameters of its component 1.")));
}

void ParameterLoadTest::unrequestedNameAnswerBeforeListIsIgnored()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    ParameterManager* m = _f->makeManager();
    m->checkParamCache(0);  // starts the initial request timer
    mavlink_message_t msg;
    char id[16] = "STRAY";
    // Index 65535 marks an answer to a read by name, not a list entry. No name was asked for and
    // no list has begun, so neither the parameter nor its component may be booked.
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 3.0f, MAV_PARAM_TYPE_REAL32, 10, 65535);
    m->processParamValueMsg(&msg);
    QVERIFY(!m->parameterExists(1, QStringLiteral("STRAY")));
    QVERIFY(m->componentIds().isEmpty());
    // The same value answering an index is taken.
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 3.0f, MAV_PARAM_TYPE_REAL32, 10, 4);
    m->processParamValueMsg(&msg);
    QVERIFY(m->parameterExists(1, QStringLiteral("STRAY")));
}

// The count first reported decides when the component is complete. A says 2, so indices 0 and 1
// finish the load even though B already says 5.
void ParameterLoadTest::laterLargerCountKeepsTheFirst()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    ParameterManager* m = _f->makeManager();
    auto send = [m](const char* name, int count, int index) {
        mavlink_message_t msg;
        char id[16] = {};
        // At most 15 characters are copied into a zeroed buffer, which leaves a terminating zero.
        strncpy(id, name, 15);
        mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 0.0f, MAV_PARAM_TYPE_REAL32, static_cast<uint16_t>(count), static_cast<uint16_t>(index));
        m->processParamValueMsg(&msg);
    };
    QSignalSpy ready(m, &ParameterManager::parametersReadyChanged);
    send("A", 2, 0);
    send("B", 5, 1);    // completes the 2 the component first reported
    QCOMPARE(ready.count(), 1);
    // Index 4 lies outside the two awaited, so it no longer affects completion, yet its value is
    // kept.
    send("C", 5, 4);    // beyond the count: still a fact
    QVERIFY(m->parameterExists(1, QStringLiteral("C")));
    QCOMPARE(m->parameterNames(1), QStringList() << "A" << "B" << "C");
}

namespace {
// Passes one REAL32 value from system 1 to the manager, without server or event loop. The effect
// can be checked as soon as it returns.
void sendValue(ParameterManager* m, int componentId, const QString& name, int count, int index)
{
    mavlink_message_t msg;
    char id[16] = {};
    const QByteArray latin1 = name.toLatin1();
    // A full 16 characters may be copied, as param_id needs no terminating zero at that length;
    // shorter names keep the zeros of the buffer.
    memcpy(id, latin1.constData(), static_cast<size_t>(qMin(latin1.size(), 16)));
    mavlink_msg_param_value_pack_chan(1, static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &msg, id, 2.0f, MAV_PARAM_TYPE_REAL32,
                                      static_cast<uint16_t>(count), static_cast<uint16_t>(index));
    m->processParamValueMsg(&msg);
}
} // namespace

void ParameterLoadTest::onlyTheVehiclesOwnComponentsAreBooked_data()
{
    QTest::addColumn<int>("componentId");
    QTest::addColumn<QString>("known");     // "", "heartbeat", "asked", "asked all", "other system"
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("booked");
    const int limit = ParameterManager::kMaxParameterCount;
    QTest::newRow("default component") << 1 << "" << 20 << true;
    // The limit itself is still accepted and one more is refused. 65535 is the largest count the
    // message can carry.
    QTest::newRow("default component at the limit") << 1 << "" << limit << true;
    QTest::newRow("default component beyond the limit") << 1 << "" << limit + 1 << false;
    QTest::newRow("default component, 65535") << 1 << "" << 65535 << false;
    QTest::newRow("unknown component") << 154 << "" << 20 << false;
    QTest::newRow("component heard") << 154 << "heartbeat" << 20 << true;
    QTest::newRow("component heard, beyond the limit") << 154 << "heartbeat" << limit + 1 << false;
    QTest::newRow("component asked by its id") << 154 << "asked" << 20 << true;
    // A request to component 0 addresses everyone and names nobody, so it does not vouch for 154
    // as a request to 154 itself does.
    QTest::newRow("all components asked") << 154 << "asked all" << 20 << false;
    QTest::newRow("component heard of another system") << 154 << "other system" << 20 << false;
}

// A value books its component only when the vehicle announced the component, it is
// the vehicle's default one or the station asked it, and its count is believable.
void ParameterLoadTest::onlyTheVehiclesOwnComponentsAreBooked()
{
    QFETCH(int, componentId);
    QFETCH(QString, known);
    QFETCH(int, count);
    QFETCH(bool, booked);
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    ParameterManager* m = _f->makeManager();
    // The component has to be made known before the values are sent, since each value is judged
    // when it arrives.
    if (known == QLatin1String("heartbeat")) {
        emit _f->protocol.vehicleHeartbeatInfo(_f->vehicle.link, 1, componentId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA);
    } else if (known == QLatin1String("other system")) {
        // Same component id, but system 2: a heartbeat counts only for the vehicle's own system.
        emit _f->protocol.vehicleHeartbeatInfo(_f->vehicle.link, 2, componentId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA);
    } else if (known == QLatin1String("asked")) {
        m->refreshAllParameters(static_cast<uint8_t>(componentId));
    } else if (known == QLatin1String("asked all")) {
        m->refreshAllParameters(0);
    }
    sendValue(m, componentId, QStringLiteral("FIRST"), count, 0);
    sendValue(m, componentId, QStringLiteral("SECOND"), count, 1);
    QCOMPARE(m->componentIds().contains(componentId), booked);
    QCOMPARE(m->parameterExists(componentId, QStringLiteral("SECOND")), booked);
    // A refused value leaves no trace, neither a component id nor a name.
    QCOMPARE(m->parameterNames(componentId).count(), booked ? 2 : 0);
}

// A component holds no more names than it may announce.
void ParameterLoadTest::namesBeyondTheLimitAreNotBooked()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    ParameterManager* m = _f->makeManager();
    const int limit = ParameterManager::kMaxParameterCount;
    // The announced count stays at 10 and the indices repeat from 0 to 9, so the count is
    // believable throughout and only the number of different names grows past the limit.
    for (int i = 0; i < limit + 50; i++) {
        sendValue(m, 1, QStringLiteral("N%1").arg(i), 10, i % 10);
    }
    QCOMPARE(m->parameterNames(1).count(), limit);
    // A name already held is still updated.
    QVERIFY(m->parameterExists(1, QStringLiteral("N0")));
    // Names run from N0 to N(limit - 1); the first one over is refused, as are the 49 after it.
    QVERIFY(!m->parameterExists(1, QStringLiteral("N%1").arg(limit)));
}

// Several components of large sets with indices missing here and there: each answer
// tops the batch up, indices of the lower component first; every missing index is
// asked for and the load completes.
void ParameterLoadTest::indexBatchesOfManyLargeComponents()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    const int count = 3000;
    for (int comp : { 1, 100, 154 }) {
        _f->server.addGeneratedParameters(comp, count);
        // Gives 31 gaps per component, at 0, 97, up to 2910, shifted by the component id modulo 7:
        // by 1 for component 1, by 2 for 100 and by 0 for 154.
        for (int i = 0; i < count; i += 97) {
            _f->server.component(comp).droppedFromStream.insert(i + comp % 7);
        }
    }
    // The very last index is lost as well, so the end of this stream cannot be told from its final
    // entry. That makes 32 + 31 + 31 = 94 requests in all.
    _f->server.component(1).droppedFromStream.insert(count - 1);
    _f->server.setStreamPace(50, 1);
    ParameterManager* m = _f->makeManager();
    QVERIFY(_f->load(30000));
    QVERIFY(!m->missingParameters());
    for (int comp : { 1, 100, 154 }) {
        // load() returning is not taken to mean that components 100 and 154 are complete, so each
        // is awaited before its requests are counted.
        PARAM_WAIT_UNTIL(m->parameterNames(comp).count() == count, 10000);
        QCOMPARE(m->parameterNames(comp).count(), count);
        // Each dropped index was asked for once, no index twice.
        for (int i : _f->server.component(comp).droppedFromStream) {
            QCOMPARE(_f->server.readByIndexCount(comp, i), 1);
        }
    }
    // Equal totals show that no index that did arrive was requested in addition.
    QCOMPARE(_f->server.totalReadByIndexCount(),
             _f->server.component(1).droppedFromStream.count() + _f->server.component(100).droppedFromStream.count()
                 + _f->server.component(154).droppedFromStream.count());
}

void ParameterLoadTest::missingParameterGivesPlaceholderAndReport()
{
    ParameterManager* m = _f->makeManager();
    // An unknown name still yields a Fact, so the caller gets an object instead of null, and the
    // vehicle is told of the miss.
    Fact* a = m->getParameter(1, QStringLiteral("NOPE"));
    QVERIFY(a);
    // -1 is resolved to component 1 before the placeholder is looked up, so both calls return the
    // same object and both are reported as 1:NOPE.
    Fact* b = m->getParameter(-1, QStringLiteral("NOPE"));
    QCOMPARE(a, b);
    QCOMPARE(_f->vehicle.missing, QStringList() << "1:NOPE" << "1:NOPE");
    QVERIFY(m->parameterNames(3).isEmpty());
}

void ParameterLoadTest::resetToVehicleConfigurationLeavesPlaceholderAlone()
{
    ParameterManager* m = _f->makeManager();
    const QVariant before = m->getParameter(1, QStringLiteral("SYS_AUTOCONFIG"))->rawValue();
    // The vehicle has no SYS_AUTOCONFIG, so a lookup gives only a placeholder. Writing to that
    // would change what later lookups return without reaching a vehicle, so its value has to stay
    // as it was.
    m->resetAllToVehicleConfiguration();
    QCOMPARE(m->getParameter(1, QStringLiteral("SYS_AUTOCONFIG"))->rawValue(), before);
    QVERIFY(m->getParameter(1, QStringLiteral("SYS_AUTOCONFIG"))->rawValue() != QVariant(1));
    QVERIFY(_f->vehicle.missing.contains(QStringLiteral("1:SYS_AUTOCONFIG")));
    QTest::qWait(50);
    QCOMPARE(_f->server.receivedSets().count(), 0);
}

void ParameterLoadTest::refreshParameterCountsNewNamesOnly()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->server.addGeneratedParameters(1, 5);
    QVERIFY(_f->load());
    ParameterManager* m = _f->manager.get();
    // Silenced after the load, so that the refreshes below stay unanswered and the names remain
    // awaited.
    _f->server.component(1).silent = true;
    QList<float> progress;
    connect(m, &ParameterManager::loadProgressChanged, this, [&progress](float v) { progress.append(v); });
    m->refreshParameter(1, QStringLiteral("PARAM_0001"));
    m->refreshParameter(1, QStringLiteral("PARAM_0001"));
    // Three calls give two progress values. With n names awaited and none answered the value is 1
    // / (n + 1): 0.5 for one name, 1/3 for two. The repeated name leaves it at 0.5, which is not
    // signalled again.
    m->refreshParameter(1, QStringLiteral("PARAM_0002"));
    // batch 1 of 1, then again 1 of 1 (same name), then 2 names awaited of 2.
    QCOMPARE(progress, QList<float>() << 0.5f << (1.0f / 3.0f));
    // The name is re-read up to five times, then reported.
    PARAM_WAIT_UNTIL(_f->vehicle.messages.count() >= 2, 20000);
    // Both explicit refreshes are sent although the name is the same, and five re-reads follow, 7
    // in all.
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("PARAM_0001")), 2 + 5);
    QVERIFY(_f->vehicle.messages.contains(QStringLiteral("Parameter read failed: veh:1 comp:1 param:PARAM_0001")));
    QVERIFY(_f->vehicle.messages.contains(QStringLiteral("Parameter read failed: veh:1 comp:1 param:PARAM_0002")));
    // Giving up must also clear the progress, or it would stay at a fraction with nothing left to
    // wait for.
    QCOMPARE(m->loadProgress(), 0.0f);
}

void ParameterLoadTest::remappedNames_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("lookedUp");
    QTest::newRow("version unknown") << -1 << -1 << "A";
    QTest::newRow("4.0") << 4 << 0 << "C";
    QTest::newRow("4.1") << 4 << 1 << "B";
    QTest::newRow("4.2") << 4 << 2 << "A";
    QTest::newRow("4.5") << 4 << 5 << "A";
    QTest::newRow("no tables for 3") << 3 << 0 << "A";
}

void ParameterLoadTest::remappedNames()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, lookedUp);
    _f->vehicle.major = major;
    _f->vehicle.minor = minor;
    // Each table maps a name of that version to the one used before it. For firmware 4.0 the newer
    // tables are applied from the highest down: 4.2 turns A into B, then 4.1 turns B into C. For
    // 4.1 only the 4.2 table applies, giving B.
    _f->vehicle.remap[4][2][QStringLiteral("A")] = QStringLiteral("B");
    _f->vehicle.remap[4][1][QStringLiteral("B")] = QStringLiteral("C");
    ParameterManager* m = _f->makeManager();
    for (const char* name : { "A", "B", "C" }) {
        mavlink_message_t msg;
        char id[16] = {};
        id[0] = name[0];
        // Indices 0, 1 and 2 of 3. All three names exist, so the name of the Fact shows which one
        // was looked up.
        mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 0.0f, MAV_PARAM_TYPE_INT32, 3, static_cast<uint16_t>(name[0] - 'A'));
        m->processParamValueMsg(&msg);
    }
    QCOMPARE(m->getParameter(1, QStringLiteral("r.A"))->name(), lookedUp);
    // Names without the prefix are never changed.
    QCOMPARE(m->getParameter(1, QStringLiteral("A"))->name(), QStringLiteral("A"));
}

void ParameterLoadTest::componentIdsAscending()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    // Added out of order on purpose, so that ascending ids cannot come from the order of arrival
    // alone.
    _f->server.addGeneratedParameters(154, 3);
    _f->server.addGeneratedParameters(1, 3);
    _f->server.addGeneratedParameters(100, 3);
    QVERIFY(_f->load());
    PARAM_WAIT_UNTIL(_f->manager->componentIds().count() == 3, 5000);
    QCOMPARE(_f->manager->componentIds(), QList<int>() << 1 << 100 << 154);
}

void ParameterLoadTest::hashCheckOfOtherFirmwareIsAParameter()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    ParameterManager* m = _f->makeManager();
    mavlink_message_t msg;
    char id[16] = "_HASH_CHECK";
    // Count 1 and index 0 make this the component's whole set, so taking it as a parameter also
    // completes the load.
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 0.0f, MAV_PARAM_TYPE_UINT32, 1, 0);
    m->processParamValueMsg(&msg);
    QVERIFY(m->parameterExists(1, QStringLiteral("_HASH_CHECK")));
    QVERIFY(m->parametersReady());
    // From PX4 the same message is the hash, not a parameter.
    _f->setFirmware(MAV_AUTOPILOT_PX4);
    // A new manager under PX4 receives the very same message, so the different outcome is due to
    // the firmware alone.
    ParameterManager* px4 = _f->makeManager();
    px4->processParamValueMsg(&msg);
    QVERIFY(!px4->parameterExists(1, QStringLiteral("_HASH_CHECK")));
    QVERIFY(px4->componentIds().isEmpty());
}

void ParameterLoadTest::defaultComponentUnknown()
{
    // With no default component known, -1 cannot be resolved. It stays in the report as -1:X, and
    // the caller still gets a placeholder.
    _f->vehicle.defaultComponent = -1;
    ParameterManager* m = _f->makeManager();
    QVERIFY(m->getParameter(-1, QStringLiteral("X")));
    QCOMPARE(_f->vehicle.missing, QStringList() << "-1:X");
    QVERIFY(!m->parameterExists(-1, QStringLiteral("X")));
}

// The rows hold full intervals in milliseconds; the test build divides them by kTimeDivisor so
// that time-outs pass quickly.
void ParameterLoadTest::lowBandwidthIntervals_data()
{
    QTest::addColumn<bool>("lowBandwidth");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("waiting");
    QTest::newRow("normal") << false << 5000 << 3000;
    QTest::newRow("low bandwidth") << true << 12000 << 5000;
}

void ParameterLoadTest::lowBandwidthIntervals()
{
    QFETCH(bool, lowBandwidth);
    QFETCH(int, initial);
    QFETCH(int, waiting);
    ParameterManager* m = _f->makeManager();
    // The slot is called directly, so the change must take effect on a manager that already
    // exists.
    m->_onIsLowBandwidthLinkChanged(lowBandwidth);
    QCOMPARE(m->initialRequestTimeoutMsecs(), initial / kTimeDivisor);
    QCOMPARE(m->waitingParamTimeoutMsecs(), waiting / kTimeDivisor);
}

void ParameterLoadTest::refreshRemappedName()
{
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    _f->vehicle.major = 4;
    _f->vehicle.minor = 1;
    // Firmware 4.1 is older than the rename in 4.2, so it knows the parameter only as OLD_NAME.
    _f->vehicle.remap[4][2][QStringLiteral("NEW_NAME")] = QStringLiteral("OLD_NAME");
    _f->server.addParameter(1, QStringLiteral("OLD_NAME"), MAV_PARAM_TYPE_INT32, 5);
    QVERIFY(_f->load());
    ParameterManager* m = _f->manager.get();
    QCOMPARE(m->getParameter(-1, QStringLiteral("r.NEW_NAME"))->name(), QStringLiteral("OLD_NAME"));
    // The first read asks under the given name, the re-read under the firmware's name.
    m->refreshParameter(1, QStringLiteral("r.NEW_NAME"));
    PARAM_WAIT_UNTIL(_f->server.readByNameCount(QStringLiteral("OLD_NAME")) == 1, 5000);
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("r.NEW_NAME")), 1);
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("OLD_NAME")), 1);
    PARAM_WAIT_UNTIL(m->loadProgress() == 0.0f, 5000);
    // Waits past one more time-out. The answer comes under OLD_NAME and must settle the entry made
    // for the refresh, or another read would follow here.
    QTest::qWait(m->waitingParamTimeoutMsecs() + 100);
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("OLD_NAME")), 1);
    QVERIFY(_f->vehicle.messages.isEmpty());
}

QTEST_GUILESS_MAIN(ParameterLoadTest)
#include "ParameterLoadTest.moc"

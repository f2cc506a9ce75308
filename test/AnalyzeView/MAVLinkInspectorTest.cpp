/*
 * Feeds hand-packed MAVLink messages to the inspector controller and checks what its lists,
 * decoded fields and charts then hold. Most tests build an Inspector, emit messages through its
 * protocol object and read the result straight after, so they rely on delivery within the emit.
 * The first message of a kind creates its entry with a count of 0, and later ones update it, which
 * is why many tests feed one message before they measure anything. Chart tests take a field from
 * such an entry, add it to a chart with a line series and feed more values. The tests that need
 * vehicles to come and go use a real vehicle manager, and the last one listens to a simulated
 * vehicle.
 */
#include "AnalyzeTestSupport.h"
#include "MAVLinkInspectorController.h"

#include <QtCharts/QLineSeries>
#include <QtTest>

// Qt Charts classes live in their own namespace in Qt 5; this lets QLineSeries be written
// unqualified below.
QT_CHARTS_USE_NAMESPACE

class MAVLinkInspectorTest : public QObject
{
    Q_OBJECT

private slots:
    void firstMessage();
    void unknownMessage();
    void kindsPerSystemBounded();
    void rates();
    void components();
    void selectionKeptWhenSorted();
    void decodeOnlySelected();
    void systemTime();
    void charArrays();
    void removedVehicleCleared();
    void chartColumns();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
    // so the two names must change together.
    void chartAutoRange_data();
    void chartAutoRange();
    void chartFixedRange();
    void chartRing();
    void chartLastFieldRemoved();
    void chartedFieldOfAVehicleThatGoes_data();
    void chartedFieldOfAVehicleThatGoes();
    void chartDeletedWhileItsFieldsStay();
    void controllerDeletedWhileAFieldIsCharted();
    void liveVehicle();

private:
    // The inspector fed through the station's protocol service, as every link feeds it.
    struct Inspector {
        // Declaration order matters: members are destroyed in reverse, and the controller is built
        // on the address of the protocol, so it has to be declared after it.
        VehicleTestEnvironment environment;
        MAVLinkProtocol protocol{ nullptr, nullptr };
        std::unique_ptr<MAVLinkInspectorController> controller;
        Inspector() { controller = std::make_unique<MAVLinkInspectorController>(nullptr, &protocol); }
        // The controller goes before the protocol it was given. Reverse member order would do the
        // same; the explicit reset keeps that true if the members are ever reordered.
        ~Inspector() { controller.reset(); }
        // Emits the signal itself with no link, so no socket or parser takes part. Callers look at
        // the lists as soon as this returns.
        void feed(const mavlink_message_t& message) { emit protocol.messageReceived(nullptr, message); }
        OrvMAVLinkVehicle* vehicle(int i = 0) { return qobject_cast<OrvMAVLinkVehicle*>(controller->vehicles()->get(i)); }
        // The vehicle must be listed already, because the result of vehicle() is used at once. The
        // index is a position in a list sorted by name, so the same index can give another message
        // after a new kind arrives.
        OrvMAVLinkMessage* message(int i, int vehicleIndex = 0) { return qobject_cast<OrvMAVLinkMessage*>(vehicle(vehicleIndex)->messages()->get(i)); }
        // Searches the first vehicle only and returns the first match, or null. If two components
        // send the same message, the name alone does not tell their entries apart.
        OrvMAVLinkMessage* byName(const QString& name)
        {
            for (int i = 0; i < vehicle()->messages()->count(); i++) {
                if (message(i)->name() == name) {
                    return message(i);
                }
            }
            return nullptr;
        }
        // A linear search by field name, null when there is no such field. The pointer belongs to
        // the message's field list and goes when that message does.
        OrvMAVLinkMessageField* field(OrvMAVLinkMessage* m, const QString& name)
        {
            for (int i = 0; i < m->fields()->count(); i++) {
                auto* f = qobject_cast<OrvMAVLinkMessageField*>(m->fields()->get(i));
                if (f->name() == name) {
                    return f;
                }
            }
            return nullptr;
        }
    };

    // Only the roll varies between calls; the boot time is fixed at 1000, which decodeOnlySelected
    // expects to read back as text.
    static mavlink_message_t attitude(uint8_t sys, uint8_t comp, float roll)
    {
        mavlink_message_t m;
        mavlink_msg_attitude_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 1000, roll, 0.2f, 0.3f, 0, 0, 0);
        return m;
    }
    static mavlink_message_t heartbeat(uint8_t sys, uint8_t comp) { return vmsgs::heartbeat(sys, comp); }
};

void MAVLinkInspectorTest::firstMessage()
{
    Inspector in;
    QSignalSpy active(in.controller.get(), &MAVLinkInspectorController::activeVehiclesChanged);
    in.feed(heartbeat(7, 1));
    QCOMPARE(in.controller->vehicles()->count(), 1);
    QCOMPARE(in.controller->vehicleNames(), QStringList{ "Vehicle 7" });
    QCOMPARE(in.controller->activeVehicle(), in.vehicle());
    // One signal for the move from no active vehicle to vehicle 7.
    QCOMPARE(active.count(), 1);
    QCOMPARE(in.message(0)->name(), QStringLiteral("HEARTBEAT"));
    // The message that creates the entry is not counted, so a count of n means n + 1 messages
    // arrived.
    QCOMPARE(in.message(0)->count(), quint64(0));
    // The first message of a vehicle is selected without a call to setSelected. Several tests
    // below depend on this to have their only message decoded.
    QVERIFY(in.message(0)->selected());
    QCOMPARE(in.message(0)->fields()->count(), 6);
    // A second system does not take the active place.
    in.feed(heartbeat(8, 1));
    QCOMPARE(in.controller->vehicles()->count(), 2);
    QCOMPARE(in.controller->activeVehicle()->id(), quint8(7));
}

void MAVLinkInspectorTest::unknownMessage()
{
    Inspector in;
    mavlink_message_t m = heartbeat(1, 1);
    // The id is overwritten after packing, so the message is well formed but has no description to
    // look up.
    m.msgid = 60000;
    // Has to be registered before the feed that causes the warning; an expected warning that never
    // comes fails the test. The inner quotes are part of the text, as qWarning prints a QString in
    // quotes.
    QTest::ignoreMessage(QtWarningMsg, "\"OrvMAVLinkMessage NULL msgInfo msgid(60000)\"");
    in.feed(m);
    QCOMPARE(in.message(0)->name(), QString());
    QCOMPARE(in.message(0)->fields()->count(), 0);
    QTest::ignoreMessage(QtWarningMsg, "\"OrvMAVLinkMessage::update NULL msgInfo msgid(60000)\"");
    in.feed(m);
    // A message without a description has no name or fields, yet it is still listed and counted.
    QCOMPARE(in.message(0)->count(), quint64(1));
}

// Every peer feeds the list: a system lists a bounded number of kinds of message, and
// says so once; the kinds it has keep counting.
void MAVLinkInspectorTest::kindsPerSystemBounded()
{
    Inspector in;
    const int limit = MAVLinkInspectorController::kMaxMessageKinds;
    // The pattern spells out 1000, and the loops below make 1024 kinds. A change to the limit has
    // to keep both in step: a limit of 1024 or more would never be reached here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sends more than 1000 kinds of message")));
    // Four messages from each of 256 components: 1024 kinds.
    for (int kind = 0; kind < 4; kind++) {
        // An entry is a pair of message id and component, so one id from 256 components fills 256
        // places. Three ids take 768, the fourth fills the remaining 232, and its last 24
        // components find no room.
        for (int comp = 0; comp < 256; comp++) {
            mavlink_message_t m = heartbeat(3, uint8_t(comp));
            if (kind == 1) {
                m = attitude(3, uint8_t(comp), 0.1f);
            } else if (kind == 2) {
                mavlink_msg_system_time_pack_chan(3, uint8_t(comp), MAVLINK_COMM_0, &m, 1, 2);
            } else if (kind == 3) {
                mavlink_msg_vfr_hud_pack_chan(3, uint8_t(comp), MAVLINK_COMM_0, &m, 1, 2, 3, 4, 5, 6);
            }
            in.feed(m);
        }
    }
    QCOMPARE(in.vehicle()->messages()->count(), limit);
    // The kinds listed keep counting; another system has a list of its own.
    OrvMAVLinkMessage* first = in.vehicle()->findMessage(MAVLINK_MSG_ID_HEARTBEAT, 0);
    QVERIFY(first);
    in.feed(heartbeat(3, 0));
    QCOMPARE(first->count(), quint64(1));
    in.feed(heartbeat(4, 1));
    QCOMPARE(in.vehicle(1)->messages()->count(), 1);
}

void MAVLinkInspectorTest::rates()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    OrvMAVLinkMessage* m = in.message(0);
    // Each refresh keeps a fifth of the old rate and adds four fifths of the new count. With 10
    // messages a round: 0.8 * 10 = 8, then 0.2 * 8 + 8 = 9.6, then 0.2 * 9.6 + 8 = 9.92.
    const QList<double> expected = { 8.0, 9.6, 9.92 };
    for (double hz : expected) {
        for (int i = 0; i < 10; i++) {
            in.feed(attitude(1, 1, 0));
        }
        // Called by hand so that exactly 10 messages fall in each round, whatever the speed of the
        // machine. The message fed before the loop adds nothing, as it only created the entry.
        in.controller->_refreshFrequency();
        QVERIFY2(qAbs(m->messageHz() - hz) < 1e-9, qPrintable(QString::number(m->messageHz())));
    }
}

void MAVLinkInspectorTest::components()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    QCOMPARE(in.vehicle()->compIDsStr(), (QStringList{ "All", "1" }));
    in.feed(attitude(1, 154, 0));
    // The same message id from another component is a separate entry, not an update of the first.
    QCOMPARE(in.vehicle()->messages()->count(), 2);
    QCOMPARE(in.vehicle()->compIDs(), (QList<int>{ 1, 154 }));
    QCOMPARE(in.vehicle()->compIDsStr(), (QStringList{ "All", "1", "154" }));
}

void MAVLinkInspectorTest::selectionKeptWhenSorted()
{
    Inspector in;
    in.feed(heartbeat(1, 1));
    in.feed(attitude(1, 1, 0));
    QCOMPARE(in.message(0)->name(), QStringLiteral("ATTITUDE"));
    // HEARTBEAT came first, but ATTITUDE sorts ahead of it, so index 1 is HEARTBEAT here.
    in.vehicle()->setSelected(1);
    QVERIFY(in.message(1)->selected());
    QSignalSpy selected(in.vehicle(), &OrvMAVLinkVehicle::selectedChanged);
    mavlink_message_t a;
    mavlink_msg_altitude_pack_chan(1, 1, MAVLINK_COMM_0, &a, 0, 1, 2, 3, 4, 5, 6);
    in.feed(a);      // ALTITUDE sorts between the two
    QCOMPARE(in.message(2)->name(), QStringLiteral("HEARTBEAT"));
    // The selection follows the message, not the row: HEARTBEAT moves from 1 to 2 and the selected
    // index moves with it, announced by one signal.
    QCOMPARE(in.vehicle()->selected(), 2);
    QVERIFY(in.message(2)->selected());
    QCOMPARE(selected.count(), 1);
    // An index past the end is ignored; a negative one selects nothing.
    in.vehicle()->setSelected(9);
    QCOMPARE(in.vehicle()->selected(), 2);
    in.vehicle()->setSelected(-1);
    QVERIFY(!in.message(2)->selected());
}

void MAVLinkInspectorTest::decodeOnlySelected()
{
    Inspector in;
    in.feed(heartbeat(1, 1));
    in.feed(attitude(1, 1, 0.5f));
    OrvMAVLinkMessage* att = in.byName(QStringLiteral("ATTITUDE"));
    // The heartbeat arrived first and holds the selection, so ATTITUDE starts unselected.
    QVERIFY(!att->selected());
    QSignalSpy changed(att, &OrvMAVLinkMessage::messageChanged);
    in.feed(attitude(1, 1, 0.75f));
    QCOMPARE(changed.count(), 0);
    // An unselected message is counted but not decoded: its fields stay empty and messageChanged
    // is not emitted.
    QCOMPARE(att->count(), quint64(1));
    QCOMPARE(in.field(att, QStringLiteral("roll"))->value(), QString());

    // Goes through findMessage to get the current row, since the list is sorted and arrival order
    // says nothing about it.
    in.vehicle()->setSelected(in.vehicle()->findMessage(att));
    in.feed(attitude(1, 1, 0.125f));
    QCOMPARE(changed.count(), 1);
    // 0.125 is exact in binary, so the float prints without rounding digits. Use such values when
    // adding checks on text.
    QCOMPARE(in.field(att, QStringLiteral("roll"))->value(), QStringLiteral("0.125"));
    QCOMPARE(in.field(att, QStringLiteral("time_boot_ms"))->value(), QStringLiteral("1000"));
    QCOMPARE(in.field(att, QStringLiteral("roll"))->type(), QStringLiteral("float"));
    QCOMPARE(in.field(att, QStringLiteral("roll"))->label(), QStringLiteral("ATTITUDE: roll"));
}

void MAVLinkInspectorTest::systemTime()
{
    Inspector in;
    // The field is in microseconds and Qt gives milliseconds, hence the factor of 1000. UTC is
    // given explicitly so the expected text does not depend on the machine's time zone.
    const quint64 unixUs = quint64(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::UTC).toMSecsSinceEpoch()) * 1000;
    mavlink_message_t m;
    // 3 h 25 min 9 s is 12309 s, sent as 12309000 ms and expected back as 03:25:09.
    mavlink_msg_system_time_pack_chan(1, 1, MAVLINK_COMM_0, &m, unixUs, (3 * 3600 + 25 * 60 + 9) * 1000);
    in.feed(m);
    in.feed(m);
    OrvMAVLinkMessage* st = in.message(0);
    QCOMPARE(in.field(st, QStringLiteral("time_unix_usec"))->value(), QStringLiteral("2024 03 05 06:07:08"));
    QCOMPARE(in.field(st, QStringLiteral("time_boot_ms"))->value(), QStringLiteral("03:25:09"));
}

void MAVLinkInspectorTest::charArrays()
{
    Inspector in;
    char text[50];
    memset(text, 'x', sizeof(text));       // no terminating zero
    mavlink_message_t m;
    mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_SEVERITY_INFO, text, 0, 0);
    in.feed(m);
    in.feed(m);
    OrvMAVLinkMessageField* f = in.field(in.message(0), QStringLiteral("text"));
    // 50 characters go in and 49 come out: the last place is given up for the terminating zero, so
    // a full array cannot be read past its end.
    QCOMPARE(f->value(), QString(49, QLatin1Char('x')));
    QCOMPARE(f->type(), QStringLiteral("char"));
    QVERIFY(!f->selectable());

    // A numeric array: its elements joined.
    Inspector in2;
    float q[4] = { 1, 0.5f, 0.25f, 0 };
    mavlink_message_t aq;
    mavlink_msg_attitude_quaternion_cov_pack_chan(1, 1, MAVLINK_COMM_0, &aq, 0, q, 0, 0, 0, nullptr);
    in2.feed(aq);
    in2.feed(aq);
    QCOMPARE(in2.field(in2.message(0), QStringLiteral("q"))->value(), QStringLiteral("1, 0.5, 0.25, 0"));
}

void MAVLinkInspectorTest::removedVehicleCleared()
{
    SinkVehicle sink;
    QVERIFY(sink.start(QStringLiteral("sink"), 5));
    // Built after the vehicle fixture, so it is destroyed before the manager and protocol it
    // listens to.
    MAVLinkInspectorController controller(&sink.fixture->manager, &sink.fixture->protocol);
    emit sink.fixture->protocol.messageReceived(sink.link, heartbeat(5, 1));
    QVERIFY(controller.activeVehicle());
    QSignalSpy active(&controller, &MAVLinkInspectorController::activeVehiclesChanged);
    // Only the signal is emitted; the vehicle itself stays until stop() below. The inspector must
    // clear its entry, the names and the active vehicle on the signal alone.
    emit sink.fixture->manager.vehicleRemoved(sink.vehicle);
    QCOMPARE(controller.activeVehicle(), nullptr);
    QCOMPARE(active.count(), 1);
    QCOMPARE(controller.vehicles()->count(), 0);
    QVERIFY(controller.vehicleNames().isEmpty());
    sink.stop();
}

void MAVLinkInspectorTest::chartColumns()
{
    Inspector in;
    MAVLinkChartController* first = in.controller->createChart();
    MAVLinkChartController* second = in.controller->createChart();
    QCOMPARE(first->chartIndex(), 0);
    QCOMPARE(second->chartIndex(), 1);
    in.controller->deleteChart(first);
    // The next chart takes the free first column, not the count of charts.
    MAVLinkChartController* third = in.controller->createChart();
    // With one chart left, its count would give column 1, which the second chart still holds.
    QCOMPARE(third->chartIndex(), 0);
    QCOMPARE(in.controller->charts()->count(), 2);
    QSignalSpy charts(in.controller.get(), &MAVLinkInspectorController::chartsChanged);
    in.controller->deleteChart(nullptr);
    // Deleting null changes nothing, so no signal is sent.
    QCOMPARE(charts.count(), 0);
}

void MAVLinkInspectorTest::chartAutoRange_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // Minimum and maximum must come from the data. A range that started at 0 would give 0 to 5
    // here, and a maximum of 0 in the next row.
    QTest::newRow("constant") << QList<double>{ 5, 5, 5 } << 5.0 << 5.0;
    QTest::newRow("negative only") << QList<double>{ -3, -7, -1.5 } << -7.0 << -1.5;
    QTest::newRow("both signs") << QList<double>{ -2, 4, 1 } << -2.0 << 4.0;
}

void MAVLinkInspectorTest::chartAutoRange()
{
    QFETCH(QList<double>, values);
    QFETCH(double, min);
    QFETCH(double, max);
    Inspector in;
    in.feed(attitude(1, 1, 0));
    OrvMAVLinkMessage* att = in.message(0);
    // Deselected on purpose: being on a chart has to be enough to keep the message decoded.
    att->setSelected(false);
    MAVLinkChartController* chart = in.controller->createChart();
    QLineSeries series;
    OrvMAVLinkMessageField* roll = in.field(att, QStringLiteral("roll"));
    chart->addSeries(roll, &series);
    QVERIFY(att->fieldSelected());
    QCOMPARE(roll->series(), &series);
    for (double v : values) {
        in.feed(attitude(1, 1, static_cast<float>(v)));
    }
    QCOMPARE(chart->rangeYMin(), min);
    QCOMPARE(chart->rangeYMax(), max);
    // The range follows each value at once, but the series is filled by the chart's own periodic
    // refresh, so this waits. The message fed before the field was charted adds no point.
    QTRY_COMPARE(series.count(), values.count());
}

void MAVLinkInspectorTest::chartFixedRange()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    MAVLinkChartController* chart = in.controller->createChart();
    QLineSeries series;
    chart->addSeries(in.field(in.message(0), QStringLiteral("roll")), &series);
    chart->setRangeYIndex(4);       // "10"
    in.feed(attitude(1, 1, 123.0f));
    // A fixed range does not stretch: 123 lies outside and the limits stay at 10 either side of
    // zero.
    QCOMPARE(chart->rangeYMin(), -10.0);
    QCOMPARE(chart->rangeYMax(), 10.0);
    // The list has 10 entries, 0 to 9, so 10 is the first index out of range and the choice of 4
    // stands.
    chart->setRangeYIndex(10);      // past the list: ignored
    QCOMPARE(chart->rangeYIndex(), quint32(4));
    QCOMPARE(in.controller->rangeList().count(), 10);
    QCOMPARE(in.controller->timeScales(), (QStringList{ "5 Sec", "10 Sec", "30 Sec", "60 Sec" }));
    chart->setRangeXIndex(2);
    // Index 2 is "30 Sec", so the time axis spans 30000 ms.
    QCOMPARE(chart->rangeXMax().toMSecsSinceEpoch() - chart->rangeXMin().toMSecsSinceEpoch(), qint64(30000));
}

void MAVLinkInspectorTest::chartRing()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    MAVLinkChartController* chart = in.controller->createChart();
    QLineSeries series;
    OrvMAVLinkMessageField* roll = in.field(in.message(0), QStringLiteral("roll"));
    chart->addSeries(roll, &series);
    // 250 more than the buffer holds, so it wraps and the start of the data is no longer at its
    // first slot.
    const int total = OrvMAVLinkMessageField::kMaxPoints + 250;
    for (int i = 0; i < total; i++) {
        in.feed(attitude(1, 1, static_cast<float>(i)));
    }
    QCOMPARE(roll->values().count(), OrvMAVLinkMessageField::kMaxPoints);
    // Called directly so the check does not depend on the refresh timer.
    chart->_refreshSeries();
    const QVector<QPointF> points = series.pointsVector();
    QCOMPARE(points.count(), OrvMAVLinkMessageField::kMaxPoints);
    // The oldest 250 were overwritten; the series runs from oldest to newest.
    QCOMPARE(points.first().y(), 250.0);
    QCOMPARE(points.last().y(), double(total - 1));
    for (int i = 1; i < points.count(); i++) {
        // Each value is one more than the last, so a step of any other size would show the place
        // where the buffer wraps was joined in the wrong order.
        QVERIFY(points[i].y() == points[i - 1].y() + 1);
    }
}

void MAVLinkInspectorTest::chartLastFieldRemoved()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    MAVLinkChartController* chart = in.controller->createChart();
    QLineSeries a, b;
    OrvMAVLinkMessageField* roll = in.field(in.message(0), QStringLiteral("roll"));
    OrvMAVLinkMessageField* pitch = in.field(in.message(0), QStringLiteral("pitch"));
    chart->addSeries(roll, &a);
    chart->addSeries(pitch, &b);
    chart->addSeries(roll, &b);     // already charted
    QCOMPARE(chart->chartFields().count(), 2);
    // The refresh runs while at least one field is charted, and stops when the last one is taken
    // off, not the first.
    QVERIFY(chart->refreshing());
    in.feed(attitude(1, 1, 1));
    chart->delSeries(roll);
    QVERIFY(chart->refreshing());
    QCOMPARE(roll->series(), nullptr);
    // Taking a field off drops both its series and its stored points.
    QVERIFY(roll->values().isEmpty());
    chart->delSeries(pitch);
    QVERIFY(!chart->refreshing());
    QVERIFY(!in.message(0)->fieldSelected());
    in.controller->deleteChart(chart);
    QCOMPARE(in.controller->charts()->count(), 0);
    // Charted again, the field starts with no points.
    MAVLinkChartController* again = in.controller->createChart();
    again->addSeries(roll, &a);
    QVERIFY(roll->values().isEmpty());
}

void MAVLinkInspectorTest::chartedFieldOfAVehicleThatGoes_data()
{
    // removed: the vehicle manager removes the vehicle (it lost its only link);
    // added: a vehicle appears for a system the inspector already lists, which empties
    // that system's messages.
    QTest::addColumn<bool>("removed");
    QTest::newRow("vehicle removed") << true;
    QTest::newRow("vehicle added for a listed system") << false;
}

// A field on a chart whose message goes with its vehicle: the chart lets go of it at
// once, so its refresh, which keeps running for the other charted fields, never reads
// the freed field.
void MAVLinkInspectorTest::chartedFieldOfAVehicleThatGoes()
{
    QFETCH(bool, removed);
    const uint8_t sysId = 5;
    VehicleFixture station;
    QUdpSocket sink;
    // Port 0 lets the system choose a free port; the link then has a real local address to send
    // to.
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = station.addUdpLink(QStringLiteral("sink"), sink.localPort());
    QVERIFY(link);
    MAVLinkInspectorController controller(&station.manager, &station.protocol);
    if (removed) {
        // In the removed case the vehicle has to exist before the messages, so that there is
        // something to remove. In the other case it appears only after the field is charted.
        emit station.protocol.vehicleHeartbeatInfo(link, sysId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        QVERIFY(station.manager.getVehicleById(sysId));
    }
    emit station.protocol.messageReceived(link, attitude(sysId, 1, 0.5f));
    emit station.protocol.messageReceived(link, attitude(7, 1, 0.25f));   // another system, charted too
    auto* own = qobject_cast<OrvMAVLinkVehicle*>(controller.vehicles()->get(0));
    auto* other = qobject_cast<OrvMAVLinkVehicle*>(controller.vehicles()->get(1));
    QVERIFY(own && other);
    QCOMPARE(own->id(), sysId);
    auto rollOf = [](OrvMAVLinkVehicle* v) -> OrvMAVLinkMessageField* {
        auto* m = qobject_cast<OrvMAVLinkMessage*>(v->messages()->get(0));
        for (int i = 0; m && i < m->fields()->count(); i++) {
            auto* f = qobject_cast<OrvMAVLinkMessageField*>(m->fields()->get(i));
            if (f->name() == QLatin1String("roll")) {
                return f;
            }
        }
        return nullptr;
    };
    // A guarded pointer, which turns null when the field is destroyed; that is how the test sees
    // the field really freed.
    QPointer<OrvMAVLinkMessageField> roll = rollOf(own);
    OrvMAVLinkMessageField* otherRoll = rollOf(other);
    QVERIFY(roll && otherRoll);

    MAVLinkChartController* chart = controller.createChart();
    QLineSeries series, otherSeries;
    chart->addSeries(roll, &series);
    chart->addSeries(otherRoll, &otherSeries);
    for (int i = 0; i < 3; i++) {
        emit station.protocol.messageReceived(link, attitude(sysId, 1, float(i)));
        emit station.protocol.messageReceived(link, attitude(7, 1, float(i)));
    }
    QTRY_COMPARE(series.count(), 3);
    QCOMPARE(chart->chartFields().count(), 2);
    QSignalSpy fieldsChanged(chart, &MAVLinkChartController::chartFieldsChanged);

    if (removed) {
        Vehicle* vehicle = station.manager.getVehicleById(sysId);
        QSignalSpy gone(&station.manager, &MultiVehicleManager::vehicleRemoved);
        // Invoked by name through the meta-object system. The vehicle lives in this thread, so the
        // call runs before the next line and the removal can be checked at once.
        QMetaObject::invokeMethod(vehicle, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
        QCOMPARE(gone.count(), 1);
    } else {
        emit station.protocol.vehicleHeartbeatInfo(link, sysId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        QVERIFY(station.manager.getVehicleById(sysId));
        QCOMPARE(own->messages()->count(), 0);
    }
    // Off the chart before it is freed; the other system's field stays and is drawn on.
    QCOMPARE(chart->chartFields().count(), 1);
    QCOMPARE(qvariant_cast<OrvMAVLinkMessageField*>(chart->chartFields().first()), otherRoll);
    QVERIFY(fieldsChanged.count() >= 1);
    QCOMPARE(series.count(), 0);
    QVERIFY(chart->refreshing());
    // The field may outlive its removal from the chart until the event loop runs, hence the wait.
    QTRY_VERIFY(roll.isNull());
    emit station.protocol.messageReceived(link, attitude(7, 1, 9.0f));
    chart->_refreshSeries();
    QCOMPARE(otherSeries.pointsVector().last().y(), 9.0);
    // A few of the chart's own refreshes run with the field gone.
    QSignalSpy rangeMoved(chart, &MAVLinkChartController::rangeXMaxChanged);
    QTRY_VERIFY(rangeMoved.count() >= 3);
    QCOMPARE(chart->chartFields().count(), 1);
    // Three points from the loop and the one with 9: the extra refreshes repeat none of them.
    QCOMPARE(otherSeries.count(), 4);
}

// A chart deleted while it still draws fields: the fields forget it and go on taking
// values without drawing, and a new chart takes them.
void MAVLinkInspectorTest::chartDeletedWhileItsFieldsStay()
{
    Inspector in;
    in.feed(attitude(1, 1, 0));
    MAVLinkChartController* chart = in.controller->createChart();
    QLineSeries series;
    OrvMAVLinkMessageField* roll = in.field(in.message(0), QStringLiteral("roll"));
    chart->addSeries(roll, &series);
    in.feed(attitude(1, 1, 1));
    QCOMPARE(roll->chart(), chart);
    // Keeps the message decoded once no chart needs it; otherwise the value "2" below would not be
    // read.
    in.message(0)->setSelected(true);
    in.controller->deleteChart(chart);
    QCOMPARE(roll->chart(), nullptr);
    QCOMPARE(roll->series(), nullptr);
    QVERIFY(!in.message(0)->fieldSelected());
    in.feed(attitude(1, 1, 2));
    QCOMPARE(roll->value(), QStringLiteral("2"));
    // The value is current but no point is stored, since points are kept only for a chart.
    QVERIFY(roll->values().isEmpty());
    MAVLinkChartController* again = in.controller->createChart();
    again->addSeries(roll, &series);
    in.feed(attitude(1, 1, 3));
    QCOMPARE(roll->values().count(), 1);
}

// A view that goes away with a field on its chart deletes its inspector first: the
// charts let go of their fields, and the series the view still holds is emptied.
void MAVLinkInspectorTest::controllerDeletedWhileAFieldIsCharted()
{
    // Declared outside the block so it outlives the inspector, as a series owned by a view would.
    QLineSeries series;
    QPointer<MAVLinkChartController> chart;
    {
        Inspector in;
        in.feed(attitude(1, 1, 0));
        chart = in.controller->createChart();
        chart->addSeries(in.field(in.message(0), QStringLiteral("roll")), &series);
        in.feed(attitude(1, 1, 1));
        in.feed(attitude(1, 1, 2));
        chart->_refreshSeries();
        QCOMPARE(series.count(), 2);
    }
    // The controller owns its charts, so the guarded pointer is null once the controller is gone.
    QVERIFY(chart.isNull());
    QCOMPARE(series.count(), 0);
}

void MAVLinkInspectorTest::liveVehicle()
{
    AnalyzeFixture fixture;
    // Connected before the vehicle starts, so its first messages are seen too.
    MAVLinkInspectorController controller(&fixture.station.manager, &fixture.station.protocol);
    QVERIFY(fixture.start());
    fixture.fake.startTelemetry(50);
    QTRY_VERIFY_WITH_TIMEOUT(controller.activeVehicle() && controller.activeVehicle()->messages()->count() >= 6, 10000);
    // Gives the controller's own timer time to compute rates. Real timing varies, so only a loose
    // lower bound is checked below; the exact figures are in rates().
    QTest::qWait(3500);
    OrvMAVLinkVehicle* v = controller.activeVehicle();
    QStringList names;
    for (int i = 0; i < v->messages()->count(); i++) {
        auto* m = qobject_cast<OrvMAVLinkMessage*>(v->messages()->get(i));
        names << m->name();
        if (m->name() == QLatin1String("ATTITUDE")) {
            QVERIFY2(m->messageHz() > 1.0, qPrintable(QString::number(m->messageHz())));
        }
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Messages arrive in whatever order the vehicle sends them, so equality with a sorted copy
    // shows that the list orders itself.
    QCOMPARE(names, sorted);
    QVERIFY(names.contains(QStringLiteral("HEARTBEAT")));
    QVERIFY(names.contains(QStringLiteral("GLOBAL_POSITION_INT")));
    fixture.fake.stopTelemetry();
}

// Creates the application object that timers and the waiting checks need.
QTEST_MAIN(MAVLinkInspectorTest)
#include "MAVLinkInspectorTest.moc"

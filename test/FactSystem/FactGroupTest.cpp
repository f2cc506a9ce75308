/*
 * Checks how a group of facts batches its change signals and how it finds facts by name. Setting a
 * raw value signals the raw change at once, while valueChanged waits for the group's periodic tick
 * unless the group is in live mode or has no positive rate. The first slot writes a metadata file
 * that each later test passes to its groups. Timing tests spin the event loop, since ticks can
 * fire only there; the others use rate 0 and need no waiting.
 */
#include "FactGroup.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// A telemetry-like group: facts added in its constructor, a child group.
class TestGroup : public FactGroup
{
    Q_OBJECT
public:
    // The facts are members and also children of the group. That is sound because members are
    // destroyed before the QObject base, and so leave the child list before it is deleted. The
    // lookup test relies on this parent to tell which group a fact came from.
    TestGroup(int rate, const QString& metaDataFile, QObject* parent = nullptr)
        : FactGroup(rate, metaDataFile, parent)
        , speed(0, QStringLiteral("speed"), FactMetaData::Double, this)
        , heading(0, QStringLiteral("heading"), FactMetaData::Double, this)
        , upper(0, QStringLiteral("Upper"), FactMetaData::Double, this)
    {
        _addFact(&speed, QStringLiteral("speed"));
        _addFact(&heading, QStringLiteral("heading"));
        _addFact(&upper, QStringLiteral("Upper"));
    }

    // These forward to the base class calls, so that tests can make them from outside the group.
    void addFact(Fact* fact, const QString& name) { _addFact(fact, name); }
    void addGroup(FactGroup* group, const QString& name) { _addFactGroup(group, name); }
    void setTelemetry(bool available) { _setTelemetryAvailable(available); }

    Fact speed;
    Fact heading;
    Fact upper;
};

class FactGroupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchedValueChanged();
    void unchangedFactEmitsNothing();
    void liveUpdates();
    void groupsOfOnePeriodSignalTogether();
    void rateZeroSignalsAtOnce_data();
    void rateZeroSignalsAtOnce();
    void metaDataFromResourceSetsDefault();
    void lookups_data();
    void lookups();
    void duplicateAdditionsIgnored();
    void nameLists();
    void telemetryAvailable();

private:
    QString _metaDataFile;
    // Removed together with the test object, so the metadata file lasts through all the tests.
    QTemporaryDir _dir;
};

// Qt Test runs this once, before the other slots. The file is closed when the function returns, so
// its content is complete before a group reads it. "Upper" is left out of it on purpose for the
// metadata test.
void FactGroupTest::initTestCase()
{
    _metaDataFile = _dir.filePath(QStringLiteral("group.json"));
    QFile file(_metaDataFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"fileType": "FactMetaData", "version": 1, "Orv.MetaData.Facts": [
        {"name": "speed", "type": "double", "units": "m/s", "default": 7.5, "decimalPlaces": 1},
        {"name": "heading", "type": "double", "units": "deg"}
    ]})");
}

void FactGroupTest::batchedValueChanged()
{
    TestGroup group(100, _metaDataFile);
    QSignalSpy valueSpy(&group.speed, &Fact::valueChanged);
    QSignalSpy rawSpy(&group.speed, &Fact::rawValueChanged);
    // The loop never returns to the event loop, so no tick can come in between. The five changes
    // give five raw signals and later a single valueChanged carrying the last value, 5.
    for (int i = 1; i <= 5; i++) {
        group.speed.setRawValue(double(i));
    }
    QCOMPARE(rawSpy.count(), 5);
    QCOMPARE(valueSpy.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(valueSpy.count(), 1, 2000);
    QCOMPARE(valueSpy.at(0).at(0).toDouble(), 5.0);
    // The next tick has nothing pending for this fact.
    QTest::qWait(250);
    QCOMPARE(valueSpy.count(), 1);
}

void FactGroupTest::unchangedFactEmitsNothing()
{
    TestGroup group(50, _metaDataFile);
    QSignalSpy headingSpy(&group.heading, &Fact::valueChanged);
    group.speed.setRawValue(1.0);
    QTest::qWait(200);
    QCOMPARE(headingSpy.count(), 0);
}

void FactGroupTest::liveUpdates()
{
    // A period of a minute keeps the tick out of the test, so any valueChanged seen here comes
    // from live mode.
    TestGroup group(60000, _metaDataFile);
    QSignalSpy valueSpy(&group.speed, &Fact::valueChanged);
    group.speed.setRawValue(1.0);
    QCOMPARE(valueSpy.count(), 0);
    group.setLiveUpdates(true);
    // A change pending at the switch goes out with the next change.
    QCOMPARE(valueSpy.count(), 0);
    group.speed.setRawValue(2.0);
    QCOMPARE(valueSpy.count(), 1);
    group.setLiveUpdates(false);
    group.speed.setRawValue(3.0);
    // Back in batched mode the change waits for the tick again.
    QCOMPARE(valueSpy.count(), 1);
}

// Groups made at different moments (a vehicle's groups, one made on its first message)
// still send their batches in one pass of the event loop, so one frame shows them all;
// a group in live mode, or one destroyed, leaves the others ticking.
void FactGroupTest::groupsOfOnePeriodSignalTogether()
{
    auto first = std::make_unique<TestGroup>(100, _metaDataFile);
    // Shifts the second group by almost half a period. Timers started separately for each group
    // would then fire in different passes.
    QTest::qWait(45);
    TestGroup second(100, _metaDataFile);
    TestGroup live(100, _metaDataFile);
    live.setLiveUpdates(true);

    // Counts the passes of the event loop: a zero timer fires once in each.
    int blocks = 0;
    QTimer passes;
    passes.setInterval(0);
    connect(&passes, &QTimer::timeout, this, [&]() { ++blocks; });
    passes.start();
    // -1 means not signalled yet; each round resets both, so an old pass number cannot satisfy the
    // wait.
    int firstAt = -1;
    int secondAt = -1;
    connect(&first->speed, &Fact::valueChanged, this, [&]() { firstAt = blocks; });
    connect(&second.speed, &Fact::valueChanged, this, [&]() { secondAt = blocks; });
    for (int round = 0; round < 3; ++round) {
        firstAt = secondAt = -1;
        // Each round needs a new value, as the test is about changes: 1, 2 and 3 all differ from
        // the default 7.5.
        first->speed.setRawValue(double(round + 1));
        second.speed.setRawValue(double(round + 1));
        QTRY_VERIFY_WITH_TIMEOUT(firstAt >= 0 && secondAt >= 0, 2000);
        // Equal pass numbers mean that both batches went out before the event loop came round
        // again.
        QCOMPARE(firstAt, secondAt);
    }

    QSignalSpy liveSpy(&live.speed, &Fact::valueChanged);
    live.speed.setRawValue(3.0);
    QCOMPARE(liveSpy.count(), 1);
    live.setLiveUpdates(false);
    // Leaving live mode puts the group back on the tick: nothing is signalled at once, then the
    // second signal follows.
    live.speed.setRawValue(4.0);
    QCOMPARE(liveSpy.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(liveSpy.count(), 2, 2000);

    // Destroying one group must not stop the tick that the remaining groups depend on.
    first.reset();
    QSignalSpy secondSpy(&second.speed, &Fact::valueChanged);
    second.speed.setRawValue(9.0);
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.count(), 1, 2000);
}

void FactGroupTest::rateZeroSignalsAtOnce_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("zero") << 0;
    // No timer runs for a negative rate either, so nothing may wait for one.
    QTest::newRow("negative") << -1;
}

void FactGroupTest::rateZeroSignalsAtOnce()
{
    QFETCH(int, rate);
    TestGroup group(rate, _metaDataFile);
    QSignalSpy valueSpy(&group.speed, &Fact::valueChanged);
    // Even with live updates explicitly off, a group without a timer has to signal directly, or
    // the change would never be seen.
    group.setLiveUpdates(false);
    group.speed.setRawValue(4.0);
    QCOMPARE(valueSpy.count(), 1);
}

void FactGroupTest::metaDataFromResourceSetsDefault()
{
    TestGroup group(0, _metaDataFile);
    // The default in the metadata becomes the fact's value, although nothing has set it.
    QCOMPARE(group.speed.rawValue().toDouble(), 7.5);
    QCOMPARE(group.speed.cookedUnits(), QStringLiteral("m/s"));
    QCOMPARE(group.speed.decimalPlaces(), 1);
    // Not listed in the resource: keeps the metadata it was built with.
    QCOMPARE(group.upper.cookedUnits(), QString());
}

void FactGroupTest::lookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("plain") << "speed" << "speed" << QStringList();
    QTest::newRow("camel cased") << "Speed" << "speed" << QStringList();
    // Lookups turn the first letter to lower case, so "Upper" is searched as "upper" and misses
    // the fact added under "Upper".
    QTest::newRow("added upper case never found") << "Upper" << "" << QStringList({ "Unknown Fact" });
    QTest::newRow("dotted child") << "wind.speed" << "speed" << QStringList();
    QTest::newRow("dotted camel") << "Wind.Speed" << "speed" << QStringList();
    // One dot separates a group from its fact; a name with more parts is refused with a warning.
    QTest::newRow("three parts") << "a.b.c" << "" << QStringList({ "Only single level of hierarchy supported" });
    // A single lookup in an unknown group logs the warning twice, and each one needs its own entry
    // here.
    QTest::newRow("unknown group") << "gps.speed" << "" << QStringList({ "Unknown FactGroup", "Unknown FactGroup" });
    QTest::newRow("unknown fact") << "nothing" << "" << QStringList({ "Unknown Fact" });
}

void FactGroupTest::lookups()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QFETCH(QStringList, warnings);
    TestGroup vehicle(0, _metaDataFile);
    TestGroup wind(0, _metaDataFile);
    vehicle.addGroup(&wind, QStringLiteral("wind"));
    // Expected warnings must be announced before the lookup. A test fails if an announced message
    // does not come, so the rows also prove that the warnings are issued.
    for (const QString& warning : warnings) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + warning));
    }
    Fact* fact = vehicle.getFact(name);
    if (found.isEmpty()) {
        QVERIFY(!fact);
    } else {
        QVERIFY(fact);
        QCOMPARE(fact->name(), found);
        // Both groups have a fact named speed, so only the parent shows that a dotted name went to
        // the child.
        QCOMPARE(fact->parent(), name.contains('.') ? static_cast<QObject*>(&wind) : static_cast<QObject*>(&vehicle));
    }
}

void FactGroupTest::duplicateAdditionsIgnored()
{
    TestGroup group(0, _metaDataFile);
    Fact other(0, QStringLiteral("speed"), FactMetaData::Double);
    QSignalSpy namesSpy(&group, &FactGroup::factNamesChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Duplicate Fact"));
    // The first fact under a name wins: the second is dropped with a warning, the names do not
    // change and the lookup still gives the original.
    group.addFact(&other, QStringLiteral("speed"));
    QCOMPARE(namesSpy.count(), 0);
    QCOMPARE(group.getFact(QStringLiteral("speed")), &group.speed);
    QCOMPARE(group.factNames().count(), 3);

    TestGroup child(0, _metaDataFile);
    group.addGroup(&child, QStringLiteral("child"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Duplicate FactGroup"));
    group.addGroup(&child, QStringLiteral("child"));
    QCOMPARE(group.factGroupNames(), QStringList({ QStringLiteral("child") }));
}

void FactGroupTest::nameLists()
{
    TestGroup group(0, _metaDataFile);
    QCOMPARE(group.factNames(), QStringList({ "speed", "heading", "Upper" }));
    TestGroup b(0, _metaDataFile);
    TestGroup a(0, _metaDataFile);
    group.addGroup(&b, QStringLiteral("zeta"));
    group.addGroup(&a, QStringLiteral("alpha"));
    // Group names come back sorted, not in the order added, whereas fact names above keep their
    // order of addition.
    QCOMPARE(group.factGroupNames(), QStringList({ "alpha", "zeta" }));
    // factExists accepts the same spellings as getFact, including a capital first letter and a
    // dotted child.
    QVERIFY(group.factExists(QStringLiteral("Heading")));
    QVERIFY(!group.factExists(QStringLiteral("nothing")));
    QVERIFY(group.factExists(QStringLiteral("alpha.speed")));
}

void FactGroupTest::telemetryAvailable()
{
    TestGroup group(0, _metaDataFile);
    QSignalSpy spy(&group, &FactGroup::telemetryAvailableChanged);
    // The flag starts out false, so setting false is no change; only a real change signals, which
    // is why the repeated true below counts once.
    group.setTelemetry(false);
    QCOMPARE(spy.count(), 0);
    group.setTelemetry(true);
    group.setTelemetry(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(group.telemetryAvailable());
}

QTEST_GUILESS_MAIN(FactGroupTest)
#include "FactGroupTest.moc"

// The plan item base, the complex item base and the leg labels: the terrain height
// under an item (debounced, from a loopback terrain service), altitude modes, the
// values the mission controller pushes, readiness, presets in the settings file, the
// pattern's terrain collisions as the plan counts them, and the label of a leg.

#include "PlanItemTestSupport.h"

#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "TerrainQueryScheduler.h"
#include "UnitsSettings.h"
#include "Utility/LoopPass.h"
#include "VisualMissionItem.h"
#include "WaypointLabel.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// The smallest plan item: a coordinate, and a save state the test sets.
class PointItem : public VisualMissionItem
{
    Q_OBJECT
public:
    // The flyView flag is passed to the base unchanged; itemsThatNeverWatchTheirCoordinate sets it
    // to see the height forgotten on a move with no query following. The base gets null as its
    // last argument, so the tests own their items, on the stack or in a unique_ptr.
    PointItem(PlanMasterController* plan, bool flyView = false)
        : VisualMissionItem(plan, flyView, nullptr)
    {
    }

    bool isSimpleItem() const override { return true; }
    bool isStandaloneCoordinate() const override { return false; }
    bool specifiesCoordinate() const override { return true; }
    bool specifiesAltitudeOnly() const override { return false; }
    QString commandDescription() const override { return QString(); }
    QString commandName() const override { return QString(); }
    QString abbreviation() const override { return QString(); }
    QGeoCoordinate coordinate() const override { return _coordinate; }
    QGeoCoordinate exitCoordinate() const override { return _coordinate; }
    double amslEntryAlt() const override { return qQNaN(); }
    double amslExitAlt() const override { return qQNaN(); }
    int sequenceNumber() const override { return 0; }
    double specifiedFlightSpeed() override { return qQNaN(); }
    double specifiedGimbalYaw() override { return qQNaN(); }
    double specifiedGimbalPitch() override { return qQNaN(); }
    bool exitCoordinateSameAsEntry() const override { return true; }
    // Emits even when the new coordinate equals the old one. The tests of unmoved items depend on
    // this: it is left to the base to tell a real move from the same place sent again, and a
    // comparison here would hide that from them.
    void setCoordinate(const QGeoCoordinate& coordinate) override
    {
        // Stored before the signal goes out, so a listener that calls coordinate() from its slot
        // already reads the new place.
        _coordinate = coordinate;
        emit coordinateChanged(coordinate);
    }
    void setSequenceNumber(int) override {}
    int lastSequenceNumber() const override { return 0; }
    ReadyForSaveState readyForSaveState() const override { return saveState; }
    void save(QJsonArray&) override {}
    QString mapVisualQML() const override { return QString(); }
    void appendMissionItems(QList<MissionItem*>&, QObject*, int) override {}
    void applyNewAltitude(double) override {}
    void applyNewAltitudeMode(OrvaneQmlGlobal::AltitudeMode) override {}
    double additionalTimeDelay() const override { return 0; }

    // Hands an answer straight to the base's receiving function, so a test can deliver a height or
    // a failure at once, without the delay or the terrain service.
    void answerTerrain(bool success, const QList<double>& heights) { _terrainDataReceived(success, heights); }
    void setBoundingCube(const OrvGeoBoundingCube& cube) { _setBoundingCube(cube); }

    // Plain data without a signal of its own: a test that changes it must also emit
    // readyForSaveStateChanged, as readiness() does, before the base takes notice.
    ReadyForSaveState saveState = ReadyForSave;
    int defaultAltitudeChanges = 0;
    // Counts how often the base's query step was entered, which is not the same as requests
    // reaching the service: those are counted by the bed's carpetRequests(), and a cached tile can
    // answer without one.
    int queries = 0;
    // Run as each query starts, before the base asks the terrain service.
    std::function<void()> onQuery;

protected slots:
    // Replaces the base's reaction with a counter, so the test can see that a settings change
    // arrived without any altitude being involved.
    void _onDefaultMissionItemAltitudeChanged() override { ++defaultAltitudeChanges; }
    // This is the step that runs once the delay is over. The counter and the hook come first and
    // the base second, so what a hook does directly happens before the question is out; a hook
    // that wants to act after it has to post its work to a later turn of the event loop.
    void _reallyUpdateTerrainAltitude() override
    {
        ++queries;
        // Most tests leave the hook empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (onQuery) {
            onQuery();
        }
        VisualMissionItem::_reallyUpdateTerrainAltitude();
    }

private:
    QGeoCoordinate _coordinate;
};

// A pattern made of straight legs, with presets in a settings group of the test's choice.
class LegsPattern : public StubComplexItem
{
    Q_OBJECT
public:
    // Leaving out the group gives an empty string, which the base takes as a pattern without
    // presets; patternWithoutPresets uses that case.
    LegsPattern(PlanMasterController* plan, const QString& presetsGroup = QString())
        : StubComplexItem(plan, nullptr)
        , _presetsGroup(presetsGroup)
    {
    }

    // Rebuilds the legs: each pair of points is one leg at the given AMSL altitude.
    void setLegs(const QList<QPair<QGeoCoordinate, QGeoCoordinate>>& legs, double amslAltitude)
    {
        // The reset pair encloses both the removal of the old segments and the adding of the new
        // ones, so the list is replaced as one change. The old segments are deleted here, so a
        // pointer taken from the list before a call to setLegs must not be used after it.
        _flightPathSegments.beginReset();
        _flightPathSegments.clearAndDeleteContents();
        for (const auto& leg : legs) {
            // Both ends get the same altitude, so a leg is level and its collision depends just on
            // whether the terrain along it reaches that height.
            _appendFlightPathSegment(leg.first, amslAltitude, leg.second, amslAltitude);
        }
        _flightPathSegments.endReset();
        // Works out the pattern's collision state again right after the rebuild. The deleted
        // segments may have been the colliding ones, and segmentCollisionsReachThePlan expects
        // terrainCollision() and the plan's count to have dropped as soon as setLegs returns,
        // without a turn of the event loop.
        _onSegmentTerrainCollisionChanged();
    }

    // The two preset functions open the base's JSON storage to the tests, which can then write and
    // read an object without the pattern having settings of its own to save.
    void savePresetObject(const QString& name, const QJsonObject& object) { _savePresetJson(name, object); }
    QJsonObject loadPresetObject(const QString& name) { return _loadPresetJson(name); }

    QString patternName() const override { return QStringLiteral("Legs"); }
    QString presetsSettingsGroup() override { return _presetsGroup; }

private:
    QString _presetsGroup;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row; init()
// runs before each of these runs, so rows do not inherit settings from one another.
class VisualMissionItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void terrainQueryWaitsForTheLastMove();
    void unmovedItemKeepsItsTerrain();
    void unmovedItemAwaitsTheAnswerOnItsWay();
    void manyItemsAreAskedForOnceEach();
    void itemsDestroyedWhileWaitingAreNeverAsked();
    void queriesDueTogetherShareTheEventLoop();
    void queriesStopInAPassOthersHaveSpent();
    void placingAtZeroChangesNothing();
    void refreshAsksOnlyWhenNeeded();
    void terrainAnswers_data();
    void terrainAnswers();
    void itemsThatNeverWatchTheirCoordinate_data();
    void itemsThatNeverWatchTheirCoordinate();
    void altitudeModes();
    void altitudeModeHelpTexts_data();
    void altitudeModeHelpTexts();
    void controllerValues_data();
    void controllerValues();
    void flightStatusGimbalYaw_data();
    void flightStatusGimbalYaw();
    void readiness_data();
    void readiness();
    void defaultAltitudeSettingsReachTheItem();
    void boundingCube();

    void presetsInTheSettingsFile();
    void patternWithoutPresets();
    void emptyPresetNameDeletesNothing();
    void segmentCollisionsReachThePlan();
    void boatPatternsNeverCollide();
    void destroyingACollidingPatternBalancesThePlan();
    void closingAPlanWithACollidingPattern();

    void labelOfALeg_data();
    void labelOfALeg();
    void labelEquality_data();
    void labelEquality();
    void labelCopies();

private:
    // One bed serves the whole run: it provides the vehicles, the settings and the loopback
    // terrain service. It is started and stopped once and reset before each test.
    PlanItemTestBed _bed;
    // Obtained from the bed once in initTestCase and shared by most tests; nothing in this class
    // deletes it.
    Vehicle* _quad = nullptr;
};

void VisualMissionItemTest::initTestCase()
{
    _bed.start();
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void VisualMissionItemTest::cleanupTestCase()
{
    _bed.stop();
}

void VisualMissionItemTest::init()
{
    // Tests compare carpetRequests() with plain numbers such as 0 and 1 and change settings
    // without restoring them, so they depend on this reset having run just before.
    _bed.reset();
}

// Each move forgets the height at once; one query follows the last move.
void VisualMissionItemTest::terrainQueryWaitsForTheLastMove()
{
    // The plan is declared before its item here and in the other tests, so that the item,
    // destroyed in reverse order, goes while its plan still exists.
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);

    const QGeoCoordinate start(47.3705, 8.5505);
    // Three moves 100 ms apart, to 0, 10 and 20 m east of the start. The gaps are well under the
    // 500 ms delay, so each move puts the query off again.
    for (int i = 0; i < 3; ++i) {
        item.setCoordinate(start.atDistanceAndAzimuth(10 * i, 90));
        // Read directly after the move, with no event loop in between: the height has to be
        // forgotten synchronously, not when the query starts.
        QCOMPARE(terrain.count(), i + 1);
        QVERIFY(std::isnan(terrain.last().at(0).toDouble()));
        QTest::qWait(100);
    }
    // About 100 ms have passed since the last move but some 300 ms since the first. The service
    // has still not been asked, and a delay counted from the first move would not be over either,
    // so the single request checked at the end is the stronger proof.
    QCOMPARE(_bed.carpetRequests(), 0);

    // Three signals carried NaN, one for each move; the fourth brings the height.
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 4, 15000);
    QCOMPARE(terrain.last().at(0).toDouble(), 432.5);
    QCOMPARE(item.terrainAltitude(), 432.5);
    // Longer than the 500 ms delay, so a second query left over from one of the earlier moves
    // would have had time to run and to show in the two counts that follow.
    QTest::qWait(800);
    QCOMPARE(terrain.count(), 4);
    QCOMPARE(_bed.carpetRequests(), 1);
}

// The same place again (another altitude, or the coordinate only sent again when the
// planned home moves) keeps the height known and asks nothing.
void VisualMissionItemTest::unmovedItemKeepsItsTerrain()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    const QGeoCoordinate place(47.3705, 8.5505, 30);
    QSignalSpy waiting(&item, &VisualMissionItem::terrainAltitudeChanged);
    TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(500);
    // The scheduler for 500 ms is shared, so its queue may hold entries that are not this item's.
    // The test compares with the count found at the start instead of assuming an empty queue.
    const int before = scheduler->pendingCount();
    item.setCoordinate(place);
    QCOMPARE(scheduler->pendingCount(), before + 1);
    // While its query waits, the same place again keeps the one query and says nothing.
    item.setCoordinate(QGeoCoordinate(place.latitude(), place.longitude(), 60));
    QCOMPARE(scheduler->pendingCount(), before + 1);
    // The one signal is the NaN of the first placing. The second call changed the altitude from 30
    // to 60 m and nothing else, which does not count as a move.
    QCOMPARE(waiting.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);
    QCOMPARE(item.queries, 1);
    QCOMPARE(scheduler->pendingCount(), before);

    // A second spy, started once the height is known, so that it counts from zero for the part
    // that follows.
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.setCoordinate(QGeoCoordinate(place.latitude(), place.longitude(), 80));
    item.setCoordinate(place);
    QCOMPARE(terrain.count(), 0);
    QCOMPARE(scheduler->pendingCount(), before);
    QCOMPARE(item.terrainAltitude(), 432.5);

    // Moved, it is asked for again.
    item.setCoordinate(place.atDistanceAndAzimuth(20, 90));
    // A move of 20 m is enough to forget the height: one NaN signal at once, and one entry back in
    // the queue.
    QCOMPARE(terrain.count(), 1);
    QVERIFY(std::isnan(item.terrainAltitude()));
    QCOMPARE(scheduler->pendingCount(), before + 1);
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);
    QCOMPARE(item.queries, 2);
}

// The same place sent again while its question is already out (the planned home moved
// before the first answer came) waits for that answer: nothing forgotten, nothing asked
// again.
void VisualMissionItemTest::unmovedItemAwaitsTheAnswerOnItsWay()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    const QGeoCoordinate place(47.3705, 8.5505, 30);
    // Counts the repeats, to show that the same place really was sent during the wait; otherwise
    // the test could pass without having tried the case.
    int sentAgain = 0;
    // In the turn after the question goes out: the service takes 20 ms to answer.
    item.onQuery = [&]() {
        // Posted with a delay of 0 because the hook runs before the base asks; sent directly from
        // the hook, the coordinate would arrive before the question is out. The item is the
        // timer's context, so the call is dropped if the item is gone by then.
        QTimer::singleShot(0, &item, [&]() {
            ++sentAgain;
            item.setCoordinate(place);
        });
    };
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.setCoordinate(place);
    QCOMPARE(terrain.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);
    QCOMPARE(sentAgain, 1);
    // One signal for the NaN of the placing and one for the height. A third would mean that the
    // repeated place had made the item forget again.
    QCOMPARE(terrain.count(), 2);
    QCOMPARE(item.queries, 1);
    QCOMPARE(_bed.carpetRequests(), 1);

    // Moved while its question is out, it asks for the new place.
    item.onQuery = [&]() {
        QTimer::singleShot(0, &item, [&]() { item.setCoordinate(place.atDistanceAndAzimuth(30, 0)); });
    };
    // Query 2 asks for the place 30 m east. Its hook then moves the item 30 m north, which leads
    // to query 3. The hook runs for that one too, but sends the place the item already has, so the
    // chain ends there.
    item.setCoordinate(place.atDistanceAndAzimuth(30, 90));
    QTRY_COMPARE_WITH_TIMEOUT(item.queries, 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(item.queries, 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);
}

// Many items moving at once: each is asked for once, the delay after its own last move,
// in the order of their last moves; the later moves of some hold none of the others back.
void VisualMissionItemTest::manyItemsAreAskedForOnceEach()
{
    PlanMasterController plan(_quad);
    constexpr int count = 200;
    // The delay of the shared scheduler in nanoseconds: 500 ms times 1,000,000 gives 500,000,000,
    // the unit in which clock reads its stamps.
    constexpr qint64 delayNs = 500 * 1000000LL;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<PointItem>> items;
    QVector<qint64> lastMove(count, -1);
    QVector<qint64> askedAt(count, -1);
    QVector<int> heights(count, 0);
    QVector<int> order;
    for (int i = 0; i < count; ++i) {
        items.push_back(std::make_unique<PointItem>(&plan));
        // The index is captured by value, since the loop variable changes and then ends, while the
        // clock and the result lists are captured by reference and filled in as the queries run.
        items.back()->onQuery = [&, i]() {
            askedAt[i] = clock.nsecsElapsed();
            order << i;
        };
        // Counts answers only. Each move also emits the signal, with NaN for the forgotten height,
        // and those must not be taken for an answer.
        connect(items.back().get(), &VisualMissionItem::terrainAltitudeChanged, this, [&heights, i](double height) {
            heights[i] += std::isnan(height) ? 0 : 1;
        });
    }
    const QGeoCoordinate start(47.3705, 8.5505);
    const auto move = [&](int i, double metres) {
        // Stamped before the move, so the scheduler's own delay cannot begin earlier than this
        // moment. The later check that at least 500 ms lie between move and query therefore cannot
        // fail because of the order of the two lines.
        lastMove[i] = clock.nsecsElapsed();
        items[i]->setCoordinate(start.atDistanceAndAzimuth(metres, 90));
    };

    // The first half moves three times in a burst; later the second half moves, and
    // every tenth item of the first half moves once more.
    for (int burst = 0; burst < 3; ++burst) {
        for (int i = 0; i < count / 2; ++i) {
            // Item 7, for example, goes to 35, 36 and 37 m, so every round is a real move for
            // every item and restarts its delay.
            move(i, 5 * i + burst);
        }
    }
    // Shorter than the 500 ms delay, so the first half is still waiting when the next moves come.
    // An item moved again, such as item 10 going to 53 m, thus puts off its one query instead of
    // causing a second.
    QTest::qWait(400);
    const qint64 secondHalf = clock.nsecsElapsed();
    for (int i = count / 2; i < count; ++i) {
        move(i, 5 * i);
    }
    for (int i = 0; i < count / 2; i += 10) {
        move(i, 5 * i + 3);
    }

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(heights.cbegin(), heights.cend(), [](int n) { return n > 0; }), 15000);
    // Another wait longer than the delay, so that a surplus query would have shown up before the
    // counts are compared.
    QTest::qWait(700);
    QCOMPARE(order.count(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(items[i]->queries, 1);
        QCOMPARE(heights[i], 1);
        QCOMPARE(items[i]->terrainAltitude(), 432.5);
        QVERIFY2(askedAt[i] - lastMove[i] >= delayNs, qPrintable(QString::number(i)));
    }
    for (int k = 1; k < count; ++k) {
        // Follows the items in the order they were asked for and checks that their last moves came
        // in the same order. Equal stamps are allowed, since two moves may fall on the same clock
        // reading.
        QVERIFY(lastMove[order[k - 1]] <= lastMove[order[k]]);
    }
    // The first half, but for those moved again, was asked for before the delay of the
    // second half's moves was over.
    for (int i = 1; i < count / 2; ++i) {
        // Items 0, 10, 20 and so on up to 90 moved again with the second half, so this upper limit
        // does not hold for them.
        if (i % 10 != 0) {
            // This is what tells a delay for each item from one common delay: if the later moves
            // restarted a timer shared by all, none of the first half could be asked for before
            // secondHalf plus 500 ms.
            QVERIFY2(askedAt[i] < secondHalf + delayNs, qPrintable(QString::number(i)));
        }
    }
    // Waits until the shared queue is empty, so that no entry is carried over into the test that
    // follows.
    QTRY_COMPARE_WITH_TIMEOUT(TerrainQueryScheduler::shared(500)->pendingCount(), 0, 5000);
}

// An item destroyed while it waits is never asked for, whether it stood first in the
// queue, in its middle, or went while another item's query ran in the same round; the
// queue goes on for the others, also after it ran empty.
void VisualMissionItemTest::itemsDestroyedWhileWaitingAreNeverAsked()
{
    PlanMasterController plan(_quad);
    QStringList asked;
    // The map owns the items, so erasing a name destroys the item at once, whatever state its
    // query is in.
    std::map<QString, std::unique_ptr<PointItem>> items;
    const QGeoCoordinate start(47.3705, 8.5505);
    const auto add = [&](const QString& name, double metres) {
        auto item = std::make_unique<PointItem>(&plan);
        item->onQuery = [&asked, name]() { asked << name; };
        // The item enters the queue here, before it goes into the map. Moving the unique_ptr
        // passes on ownership only; the item keeps its address, so an entry waiting for it stays
        // valid.
        item->setCoordinate(start.atDistanceAndAzimuth(metres, 0));
        items[name] = std::move(item);
    };
    TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(500);
    const int before = scheduler->pendingCount();
    for (const char* name : { "a", "b", "c", "d", "e" }) {
        // The map's size grows with each item, so a to e stand at 0, 10, 20, 30 and 40 m, and they
        // queue in that order.
        add(name, 10.0 * items.size());
    }
    QCOMPARE(scheduler->pendingCount(), before + 5);
    // Replaces the hook of d so that its query destroys e, the next in the queue. Both moved
    // within moments of each other and are due together, so the scheduler has to cope with its
    // queue shrinking while it works through it.
    items["d"]->onQuery = [&]() {
        asked << QStringLiteral("d");
        items.erase(QStringLiteral("e"));
    };
    items.erase(QStringLiteral("a"));
    items.erase(QStringLiteral("c"));
    // Five less the first and the middle one: destroying an item takes its entry out of the queue
    // immediately, not when it falls due.
    QCOMPARE(scheduler->pendingCount(), before + 3);

    QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList({ "b", "d" }), 5000);
    // The item whose hook destroyed a neighbour still gets its own height.
    QTRY_COMPARE_WITH_TIMEOUT(items["d"]->terrainAltitude(), 432.5, 15000);
    QTest::qWait(700);
    QCOMPARE(asked, QStringList({ "b", "d" }));
    // Makes sure nothing else is queued, so that b is the only waiting entry in the step that
    // follows.
    QTRY_COMPARE_WITH_TIMEOUT(scheduler->pendingCount(), 0, 5000);

    // The only waiting item goes, and the queue with it; the next move is asked for.
    items["b"]->setCoordinate(start.atDistanceAndAzimuth(100, 0));
    items.erase(QStringLiteral("b"));
    // Queued right after the queue lost its last entry. If the scheduler still relied on a timer
    // or a position belonging to b, this item would not be asked for.
    add(QStringLiteral("f"), 200);
    QTRY_COMPARE_WITH_TIMEOUT(items["f"]->terrainAltitude(), 432.5, 15000);
    QCOMPARE(asked, QStringList({ "b", "d", "f" }));
}

// Many queries due at once run over several turns of the event loop: between two turns
// the loop gets to what else waits (here a 0 ms timer counting the turns), and each turn
// starts queries for no longer than the scheduler's slice. All of them still run, once
// each and in their order.
void VisualMissionItemTest::queriesDueTogetherShareTheEventLoop()
{
    // A scheduler of the test's own with a delay of 20 ms, independent of the shared one. It is
    // declared before the entries, so they are destroyed first and can still leave the queue of a
    // living scheduler.
    TerrainQueryScheduler scheduler(20);
    constexpr int count = 12;
    // Each query holds the thread for more than a third of the slice: at most three
    // start in one turn.
    const qint64 holdNsecs = TerrainQueryScheduler::sliceNsecs * 3 / 8;
    int turn = 0;
    QList<int> ranInTurn;
    QList<int> order;
    std::vector<std::unique_ptr<TerrainQueryScheduler::Entry>> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(std::make_unique<TerrainQueryScheduler::Entry>([&, i]() {
            order << i;
            ranInTurn << turn;
            QElapsedTimer hold;
            hold.start();
            // Keeps the thread busy on purpose. Waiting through an event loop would let other
            // events run and would not use up the turn's time.
            while (hold.nsecsElapsed() < holdNsecs) {
            }
        }));
        // The queue is given a reference to the entry itself, which is why entries are held by
        // unique_ptr: the vector may move its pointers as it grows, but the entries stay where
        // they are.
        scheduler.schedule(*entries.back());
    }
    QTimer turns;
    // A timer with interval 0 fires each time the event loop comes round, so the counter moves on
    // only if the scheduler returns to the loop between its queries.
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, this, [&turn]() { ++turn; });
    turns.start();

    QTRY_COMPARE_WITH_TIMEOUT(order.count(), count, 5000);
    // More than twice the scheduler's delay, enough for an entry that was wrongly queued again to
    // run and raise the count.
    QTest::qWait(50);
    QCOMPARE(order.count(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(order[i], i);
    }
    QMap<int, int> perTurn;
    for (int value : ranInTurn) {
        ++perTurn[value];
    }
    // Twelve queries with at most three in a turn need at least 12 / 3 = 4 turns.
    QVERIFY2(perTurn.count() >= count / 3, qPrintable(QStringLiteral("%1 turns").arg(perTurn.count())));
    for (auto it = perTurn.cbegin(); it != perTurn.cend(); ++it) {
        // One query holds the thread for 3/8 of the slice. After two, 6/8 are used and a third may
        // still start; after three, 9/8 are used and the slice is over, so a fourth has to wait
        // for the next turn.
        QVERIFY2(it.value() <= 3, qPrintable(QStringLiteral("%1 queries in one turn").arg(it.value())));
    }
    QCOMPARE(scheduler.pendingCount(), 0);
}

// The scheduler is one of several jobs that may be due in the same pass of the event loop:
// after what another job spent of that pass, it starts one query there and the rest in the
// passes that follow, a shared share each.
void VisualMissionItemTest::queriesStopInAPassOthersHaveSpent()
{
    quint64 pass = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto begin = [&pass]() { ++pass; };
    // Both signals of the dispatcher raise the number, so it may grow by more than one between two
    // passes. That does no harm, since the test only asks which queries ran under the same number,
    // never how many passes there were.
    const QMetaObject::Connection blocking = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, begin);
    const QMetaObject::Connection awake = connect(dispatcher, &QAbstractEventDispatcher::awake, this, begin);

    const auto hold = [](qint64 msecs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msecs) {
        }
    };
    TerrainQueryScheduler scheduler(20);
    constexpr int count = 8;
    // Eight queries of 2 ms could run together if the scheduler looked at nothing but its own
    // slice, so it is the time spent by the other job that has to stop it.
    constexpr int msecsEach = 2;      // well inside the scheduler's own slice
    QList<quint64> ranInPass;
    std::vector<std::unique_ptr<TerrainQueryScheduler::Entry>> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(std::make_unique<TerrainQueryScheduler::Entry>([&]() {
            ranInPass << pass;
            hold(msecsEach);
        }));
        scheduler.schedule(*entries.back());
    }
    quint64 spentPass = 0;
    // The other job of the pass. It notes which pass it ran in, then overruns the time that jobs
    // share in a pass by 5 ms, so nothing is left of it when the scheduler's turn comes.
    QTimer::singleShot(0, Qt::PreciseTimer, this, [&]() {
        spentPass = pass;
        LoopPass::msecsSpent();
        hold(LoopPass::kSharedMsecs + 5);
    });
    // Both due when the loop next looks: the other job's first.
    hold(30);
    QTRY_COMPARE_WITH_TIMEOUT(ranInPass.count(), count, 5000);
    // The dispatcher and the test object both outlive this function, while the lambda refers to
    // the local pass counter. The connections must end here, or the next pass of the loop would
    // write to a variable that is gone.
    disconnect(blocking);
    disconnect(awake);

    // Exactly one, so two things are checked: a pass already spent stops the scheduler after its
    // first query, yet does not stop it altogether, so the queue moves on even when other jobs are
    // busy.
    QCOMPARE(ranInPass.count(spentPass), 1);
    QCOMPARE(scheduler.pendingCount(), 0);
}

// The coordinate 0, 0 is not taken as a place to ask about: the item keeps the height it had,
// emits nothing and starts no query. The wait of 800 ms covers the 500 ms delay.
void VisualMissionItemTest::placingAtZeroChangesNothing()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    item.setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);

    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.setCoordinate(QGeoCoordinate(0, 0));
    QTest::qWait(800);
    QCOMPARE(terrain.count(), 0);
    QCOMPARE(item.terrainAltitude(), 432.5);
}

void VisualMissionItemTest::refreshAsksOnlyWhenNeeded()
{
    _bed.settings->env.unitTestMode = true;     // no coordinate watch: only refreshes ask
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    item.setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);

    item.refreshTerrainAltitude();              // NaN height: asks
    // A single signal, the answer. The height was NaN from the start, so the refresh had nothing
    // to forget first.
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 1, 15000);
    QCOMPARE(item.terrainAltitude(), 432.5);

    item.refreshTerrainAltitude();              // same place, height known: nothing
    QTest::qWait(300);
    QCOMPARE(terrain.count(), 1);

    // The service would now answer 99, so the height that comes back shows where it came from:
    // 432.5 at the end means the tile fetched before was used.
    _bed.terrainHeight = 99.0;
    item.answerTerrain(false, {});              // the height is lost: the next refresh asks again
    // A failed answer counts as a change as well: the signal goes out and the height becomes NaN,
    // which is what makes the next refresh ask.
    QCOMPARE(terrain.count(), 2);
    item.refreshTerrainAltitude();
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 3, 15000);
    QCOMPARE(item.terrainAltitude(), 432.5);    // the cached tile answered
}

void VisualMissionItemTest::terrainAnswers_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<double>("expected");       // NaN: no height
    // Of several heights the first is taken, here 12.5 and not 80.
    QTest::newRow("a height") << true << QList<double>{ 12.5, 80.0 } << 12.5;
    QTest::newRow("success without heights") << true << QList<double>{} << qQNaN();
    // With a failure the heights are ignored even if some came along.
    QTest::newRow("failure") << false << QList<double>{ 12.5 } << qQNaN();
}

void VisualMissionItemTest::terrainAnswers()
{
    QFETCH(bool, success);
    QFETCH(QList<double>, heights);
    QFETCH(double, expected);
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    // Gives the item a known height first. Starting from NaN, the rows that expect no height would
    // pass even if the answer had been ignored.
    item.answerTerrain(true, { 7.0 });
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.answerTerrain(success, heights);
    QCOMPARE(terrain.count(), 1);
    if (std::isnan(expected)) {
        QVERIFY(std::isnan(item.terrainAltitude()));
    } else {
        QCOMPARE(item.terrainAltitude(), expected);
    }
}

void VisualMissionItemTest::itemsThatNeverWatchTheirCoordinate_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("unitTestMode");
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<int>("forgotten");     // terrainAltitudeChanged on the move
    QTest::newRow("boat") << int(MAV_TYPE_SURFACE_BOAT) << false << false << 0;
    QTest::newRow("submarine") << int(MAV_TYPE_SUBMARINE) << false << false << 0;
    QTest::newRow("application in its unit tests") << int(MAV_TYPE_QUADROTOR) << true << false << 0;
    // The item still hears of the move and emits once for the lost height, but unlike a plan item
    // it does not ask again by itself.
    QTest::newRow("fly view: the old height is forgotten") << int(MAV_TYPE_QUADROTOR) << false << true << 1;
}

void VisualMissionItemTest::itemsThatNeverWatchTheirCoordinate()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, unitTestMode);
    QFETCH(bool, flyView);
    QFETCH(int, forgotten);
    // Set before the plan and the item are constructed, so that both see the mode from the
    // beginning.
    _bed.settings->env.unitTestMode = unitTestMode;
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType)));
    PointItem item(&plan, flyView);
    QSignalSpy terrain(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    QCOMPARE(terrain.count(), forgotten);
    // Twice the query delay, so a watch that should not exist would have led to a request by now.
    QTest::qWait(1000);
    QCOMPARE(terrain.count(), forgotten);
    QCOMPARE(_bed.carpetRequests(), 0);

    // A refresh still asks.
    item.refreshTerrainAltitude();
    QTRY_COMPARE_WITH_TIMEOUT(item.terrainAltitude(), 432.5, 15000);
}

void VisualMissionItemTest::altitudeModes()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    QCOMPARE(item.getAltitudeModeLabels(), QStringList({ "HGT", "AGL", "MSL" }));
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(item.getAltitudeModeIndex(), 0);

    QSignalSpy mode(&item, &VisualMissionItem::altitudeModeChanged);
    QSignalSpy index(&item, &VisualMissionItem::altitudeModeIndexChanged);
    item.setAltitudeModeFromIndex(1);
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QCOMPARE(item.property("altitudeModeIndex").toInt(), 1);
    QCOMPARE(mode.count(), 1);
    QCOMPARE(index.count(), 1);

    // The valid indexes are 0 to 2. Both 3 and -1 leave the mode as it is instead of being moved
    // to the nearest valid index.
    item.setAltitudeModeFromIndex(3);           // three modes offered: ignored
    item.setAltitudeModeFromIndex(-1);
    item.setAltitudeModeFromIndex(1);           // unchanged: no signal
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QCOMPARE(mode.count(), 1);

    // A mode no longer offered reads as index 0.
    QSignalSpy labels(&item, &VisualMissionItem::altitudeModeLabelsChanged);
    // The item's mode stays above terrain although the list no longer has it; the index is looked
    // up in the list and falls back to 0.
    item.removeAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QCOMPARE(item.getAltitudeModeLabels(), QStringList({ "HGT", "MSL" }));
    QCOMPARE(item.getAltitudeModeIndex(), 0);
    QCOMPARE(labels.count(), 1);
    item.removeAltitudeMode(OrvaneQmlGlobal::AltitudeModeTerrainFrame);     // not offered: the list stays
    QCOMPARE(item.getAltitudeModes().count(), 2);
    // The signal is sent on each call, even when the mode was not in the list and nothing was
    // removed.
    QCOMPARE(labels.count(), 2);
    // An index counts within the modes currently offered. With only HGT and MSL left, 1 means
    // absolute, where earlier it meant above terrain.
    item.setAltitudeModeFromIndex(1);
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeAbsolute);

    item.resetAltitudeModes();
    QCOMPARE(item.getAltitudeModes(), item.getDefaultAltitudeModes());
    // The mode has stayed absolute; its index goes from 1 to 2 because the list has its middle
    // entry back.
    QCOMPARE(item.getAltitudeModeIndex(), 2);
    QCOMPARE(labels.count(), 3);
}

void VisualMissionItemTest::altitudeModeHelpTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("relative") << int(OrvaneQmlGlobal::AltitudeModeRelative) << "Altitude relative to launch altitude";
    QTest::newRow("absolute") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << "Altitude above mean sea level";
    // This text alone carries a number, which comes from the item's AMSL fact and is formatted by
    // the metadata set in the test: unit m and one decimal place give 472.5 m.
    QTest::newRow("above terrain") << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain)
                                   << "Altitude above terrain\nActual AMSL altitude: 472.5 m";
    QTest::newRow("terrain frame") << int(OrvaneQmlGlobal::AltitudeModeTerrainFrame) << "";
    QTest::newRow("none") << int(OrvaneQmlGlobal::AltitudeModeNone) << "";
}

void VisualMissionItemTest::altitudeModeHelpTexts()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    FactMetaData metaData(FactMetaData::Double, &item);
    metaData.setRawUnits(QStringLiteral("m"));
    metaData.setDecimalPlaces(1);
    item.amslAltAboveTerrain()->setMetaData(&metaData);
    QSignalSpy help(&item, &VisualMissionItem::altitudeModeHelpTextChanged);
    // The item is still in its default relative mode here, whose text has no number. The help text
    // is nonetheless announced as changed, whatever mode is selected.
    item.amslAltAboveTerrain()->setRawValue(472.5);
    QCOMPARE(help.count(), 1);
    item.setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(mode));
    QCOMPARE(item.getAltitudeModeHelpText(), text);
}

void VisualMissionItemTest::controllerValues_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("emits");
    // A relative comparison such as qFuzzyCompare allows a difference in proportion to the smaller
    // value, and with 0 that is nothing. The step from 1e-13 to 0 is therefore a change, however
    // small.
    QTest::newRow("distance 1e-13 to 0") << QByteArray("distance") << 1e-13 << 0.0 << true;
    QTest::newRow("distance unchanged") << QByteArray("distance") << 120.0 << 120.0 << false;
    // The difference of 1e-12 is far below what a relative comparison allows at 120 (about
    // 1.2e-10), so the new value is dropped and the old one kept.
    QTest::newRow("distance within fuzz") << QByteArray("distance") << 120.0 << 120.0 + 1e-12 << false;
    // NaN equals nothing, itself included, so setting it again is announced each time. The gimbal
    // yaw further down behaves differently.
    QTest::newRow("azimuth NaN to NaN") << QByteArray("azimuth") << qQNaN() << qQNaN() << true;
    QTest::newRow("azimuth changed") << QByteArray("azimuth") << 10.0 << 11.0 << true;
    QTest::newRow("distance from start") << QByteArray("distanceFromStart") << 5.0 << 6.0 << true;
    QTest::newRow("alt difference unchanged") << QByteArray("altDifference") << -3.0 << -3.0 << false;
    QTest::newRow("alt percent") << QByteArray("altPercent") << 0.5 << 0.25 << true;
    QTest::newRow("terrain percent NaN") << QByteArray("terrainPercent") << 0.5 << qQNaN() << true;
}

void VisualMissionItemTest::controllerValues()
{
    QFETCH(QByteArray, property);
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(bool, emits);
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    // setProperty returns true only for a property declared in the class. For a misspelt name it
    // would create a dynamic property and return false, which this check catches.
    QVERIFY(item.setProperty(property, before));
    // The property and its notify signal are looked up by name, so that one test body serves all
    // the properties in the table.
    const QMetaProperty meta = item.metaObject()->property(item.metaObject()->indexOfProperty(property));
    QSignalSpy changed(&item, meta.notifySignal());
    QVERIFY(item.setProperty(property, after));
    QCOMPARE(changed.count(), emits ? 1 : 0);
    const double now = item.property(property).toDouble();
    // If nothing was emitted the value must be exactly the old one: in the row within fuzz that is
    // 120.0, not 120.0 plus 1e-12.
    QVERIFY(std::isnan(after) ? std::isnan(now) : now == (emits ? after : before));
}

void VisualMissionItemTest::flightStatusGimbalYaw_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<bool>("emits");
    QTest::newRow("30 to NaN") << 30.0 << qQNaN() << true;
    // Two NaN yaws count as equal here, so an item without a yaw is not announced again with each
    // recalculation.
    QTest::newRow("NaN to NaN") << qQNaN() << qQNaN() << false;
    QTest::newRow("NaN to 30") << qQNaN() << 30.0 << true;
    QTest::newRow("30 to 30") << 30.0 << 30.0 << false;
    QTest::newRow("30 to 31") << 30.0 << 31.0 << true;
}

void VisualMissionItemTest::flightStatusGimbalYaw()
{
    QFETCH(double, before);
    QFETCH(double, yaw);
    QFETCH(bool, emits);
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    MissionController::_MissionFlightStatus_t status;
    status.gimbalYaw = before;
    item.setMissionFlightStatus(status);
    QSignalSpy changed(&item, &VisualMissionItem::missionGimbalYawChanged);
    status.gimbalYaw = yaw;
    // Changed in every row, also in those where the yaw stays the same. This shows that the record
    // is stored even when no yaw signal goes out.
    status.vehicleSpeed = 7.5;
    item.setMissionFlightStatus(status);
    QCOMPARE(changed.count(), emits ? 1 : 0);
    QCOMPARE(std::isnan(item.missionGimbalYaw()), std::isnan(yaw));
    QCOMPARE(item.missionFlightStatus().vehicleSpeed, 7.5);     // the record is kept whole
}

void VisualMissionItemTest::readiness_data()
{
    QTest::addColumn<int>("saveState");
    QTest::addColumn<QString>("saveText");
    QTest::addColumn<int>("uploadState");
    QTest::addColumn<QString>("uploadText");
    QTest::newRow("ready") << 0 << "" << 0 << "";
    QTest::newRow("terrain") << 1 << "Incomplete: Waiting on terrain data." << 1 << "Incomplete: Waiting on terrain data.";
    QTest::newRow("data") << 2 << "Incomplete: Item not fully specified." << 2 << "Incomplete: Item not fully specified.";
    // An invalid position gives a text for the upload but none for saving; in the other rows the
    // two texts agree.
    QTest::newRow("position") << 3 << "" << 3
                              << "Incomplete: Invalid global position, please use the vehicle position reset button.";
}

void VisualMissionItemTest::readiness()
{
    QFETCH(int, saveState);
    QFETCH(QString, saveText);
    QFETCH(int, uploadState);
    QFETCH(QString, uploadText);
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    QSignalSpy upload(&item, &VisualMissionItem::readyForUploadStateChanged);
    // The state is set before the signal is emitted, since whoever receives the signal reads the
    // state from the item.
    item.saveState = static_cast<VisualMissionItem::ReadyForSaveState>(saveState);
    emit item.readyForSaveStateChanged();
    // The upload state has no setter in this test: its change signal follows from that of the save
    // state.
    QCOMPARE(upload.count(), 1);
    QCOMPARE(item.readyForSaveText(), saveText);
    QCOMPARE(int(item.readyForUploadState()), uploadState);
    QCOMPARE(item.readyForUploadText(), uploadText);
    QCOMPARE(item.property("readyForUploadText").toString(), uploadText);
}

void VisualMissionItemTest::defaultAltitudeSettingsReachTheItem()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    PlanViewSettings* settings = _bed.planView();
    // The new values are taken relative to the present ones, so each write is a real change
    // whatever the settings hold. The maximum is raised first, then the minimum, then the altitude
    // itself.
    settings->defaultMissionItemAltitudeMax()->setRawValue(settings->defaultMissionItemAltitudeMax()->rawValue().toDouble() + 10);
    settings->defaultMissionItemAltitudeMin()->setRawValue(settings->defaultMissionItemAltitudeMin()->rawValue().toDouble() + 1);
    settings->defaultMissionItemAltitude()->setRawValue(settings->defaultMissionItemAltitude()->rawValue().toDouble() + 2);
    // At least one call for each of the three settings. The exact number is left open, because one
    // write may be reported more than once.
    QVERIFY(item.defaultAltitudeChanges >= 3);
}

void VisualMissionItemTest::boundingCube()
{
    PlanMasterController plan(_quad);
    PointItem item(&plan);
    QVERIFY(!item.boundingCube()->isValid());
    QSignalSpy changed(&item, &VisualMissionItem::boundingCubeChanged);
    const OrvGeoBoundingCube cube(QGeoCoordinate(47.4, 8.5), QGeoCoordinate(47.3, 8.6));
    item.setBoundingCube(cube);
    item.setBoundingCube(cube);
    // Setting the same cube a second time is not a change and emits nothing.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(item.boundingCube()->pointNW, QGeoCoordinate(47.4, 8.5));
    QCOMPARE(item.boundingCube()->pointSE, QGeoCoordinate(47.3, 8.6));
}

void VisualMissionItemTest::presetsInTheSettingsFile()
{
    PlanMasterController plan(_quad);
    LegsPattern pattern(&plan, QStringLiteral("Legs"));
    QVERIFY(pattern.property("presetsSupported").toBool());
    QSignalSpy names(&pattern, &ComplexMissionItem::presetNamesChanged);

    pattern.savePresetObject(QStringLiteral("A"), QJsonObject{ { "x", 1 } });
    QCOMPARE(names.count(), 1);
    QVERIFY(pattern.presetNames().contains(QStringLiteral("A")));
    QCOMPARE(pattern.loadPresetObject(QStringLiteral("A")), (QJsonObject{ { "x", 1 } }));
    // Stored as compact JSON text in the pattern's group.
    QCOMPARE(QSettings().value(QStringLiteral("Legs/_presets/A")).toByteArray(), QByteArray("{\"x\":1}"));

    // A preset that is missing, text that breaks off and valid JSON that is a list instead of an
    // object all read as an empty object, so a caller has one case to check for.
    QVERIFY(pattern.loadPresetObject(QStringLiteral("never saved")).isEmpty());
    QSettings().setValue(QStringLiteral("Legs/_presets/broken"), QByteArray("{\"x\":"));
    QVERIFY(pattern.loadPresetObject(QStringLiteral("broken")).isEmpty());
    QSettings().setValue(QStringLiteral("Legs/_presets/list"), QByteArray("[1,2]"));
    QVERIFY(pattern.loadPresetObject(QStringLiteral("list")).isEmpty());

    pattern.deletePreset(QStringLiteral("no such preset"));
    // Deleting a name that does not exist still announces the names, although the list is the same
    // as before.
    QCOMPARE(names.count(), 2);
    // A, broken and list: names come from the keys in the settings file, so entries whose content
    // cannot be used are listed too.
    QCOMPARE(pattern.presetNames().count(), 3);
    pattern.deletePreset(QStringLiteral("A"));
    QCOMPARE(names.count(), 3);
    QVERIFY(!pattern.presetNames().contains(QStringLiteral("A")));
    QVERIFY(_bed.settings->env.messages.isEmpty());
}

// An empty name names no preset: the pattern's kept presets, and the other groups of the
// settings file, stay as they were.
void VisualMissionItemTest::emptyPresetNameDeletesNothing()
{
    PlanMasterController plan(_quad);
    LegsPattern pattern(&plan, QStringLiteral("Fields"));
    pattern.savePresetObject(QStringLiteral("North"), QJsonObject{ { "x", 1 } });
    pattern.savePresetObject(QStringLiteral("South"), QJsonObject{ { "x", 2 } });
    // A setting in the pattern's group but outside its presets, to show how far a deletion
    // reaches.
    QSettings().setValue(QStringLiteral("Fields/Angle"), 30);

    // QSettings::remove with an empty key removes everything in the current group, so an empty
    // name has to be turned away before it gets that far.
    pattern.deletePreset(QString());
    QCOMPARE(QSettings().value(QStringLiteral("Fields/_presets/North")).toByteArray(), QByteArray("{\"x\":1}"));
    QCOMPARE(QSettings().value(QStringLiteral("Fields/_presets/South")).toByteArray(), QByteArray("{\"x\":2}"));
    QCOMPARE(QSettings().value(QStringLiteral("Fields/Angle")).toInt(), 30);
    QCOMPARE(pattern.presetNames().count(), 2);
}

void VisualMissionItemTest::patternWithoutPresets()
{
    PlanMasterController plan(_quad);
    LegsPattern pattern(&plan);
    QVERIFY(!pattern.property("presetsSupported").toBool());
    QVERIFY(pattern.isIncomplete());
    QSignalSpy names(&pattern, &ComplexMissionItem::presetNamesChanged);
    // Both calls end with a message to the user and touch nothing: the names are not announced as
    // changed.
    pattern.loadPreset(QStringLiteral("A"));
    pattern.savePreset(QStringLiteral("A"));
    QCOMPARE(_bed.settings->env.messages,
             QStringList({ "This Pattern does not support Presets.", "This Pattern does not support Presets." }));
    QCOMPARE(names.count(), 0);
}

// Terrain at 432.5 m: legs at 400 m collide, legs at 600 m do not.
void VisualMissionItemTest::segmentCollisionsReachThePlan()
{
    PlanMasterController plan(_quad);
    MissionController* mission = plan.missionController();
    QSignalSpy profile(mission, &MissionController::recalcTerrainProfile);
    LegsPattern low(&plan);
    const QGeoCoordinate a(47.3705, 8.5505);
    const QGeoCoordinate b = a.atDistanceAndAzimuth(200, 90);
    const QGeoCoordinate c = b.atDistanceAndAzimuth(200, 0);

    low.setLegs({ { a, b }, { b, c } }, 400);
    // The heights along a leg come from the terrain service some time after the leg is built, so a
    // collision can only be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(low.terrainCollision(), 30000);
    // Both legs lie below the terrain, yet the count is 1: the plan counts colliding patterns, not
    // legs.
    QCOMPARE(mission->complexItemsCollidingCount(), 1);
    // The plan's terrain profile hears of the segments' changes through a queued call.
    QTRY_VERIFY_WITH_TIMEOUT(profile.count() > 0, 30000);

    low.setLegs({ { b, c } }, 600);
    // Checked without waiting. The new segments have no terrain heights yet, so the state has to
    // come from the recalculation at the end of setLegs.
    QVERIFY(!low.terrainCollision());
    QCOMPARE(mission->complexItemsCollidingCount(), 0);
    // Time for the heights of the new leg to arrive. At 600 m it is 167.5 m above the terrain, so
    // they must not bring the collision back.
    QTest::qWait(1000);
    QCOMPARE(mission->complexItemsCollidingCount(), 0);

    // Building the colliding list twice counts the pattern once.
    low.setLegs({ { a, b } }, 400);
    QTRY_VERIFY_WITH_TIMEOUT(low.terrainCollision(), 30000);
    // Rebuilt while the pattern is already counted. The old segments must be taken off the plan's
    // count before the new ones add to it, or it would end at 2.
    low.setLegs({ { a, b } }, 400);
    QTRY_VERIFY_WITH_TIMEOUT(low.terrainCollision(), 30000);
    QTest::qWait(500);
    QCOMPARE(mission->complexItemsCollidingCount(), 1);
}

void VisualMissionItemTest::boatPatternsNeverCollide()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT));
    LegsPattern pattern(&plan);
    const QGeoCoordinate a(47.3705, 8.5505);
    // At an altitude of 0 the leg is 432.5 m below the terrain and would collide for a quadrotor,
    // so it is the type of vehicle that decides.
    pattern.setLegs({ { a, a.atDistanceAndAzimuth(200, 90) } }, 0);
    auto* segment = pattern.flightPathSegments()->value<FlightPathSegment*>(0);
    QVERIFY(segment);
    // Waits for the segment's heights first; without them there is no collision for any vehicle,
    // and the check that follows would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!segment->amslTerrainHeights().isEmpty(), 30000);
    QTest::qWait(500);
    QVERIFY(!pattern.terrainCollision());
    QCOMPARE(plan.missionController()->complexItemsCollidingCount(), 0);
}

void VisualMissionItemTest::destroyingACollidingPatternBalancesThePlan()
{
    PlanMasterController plan(_quad);
    MissionController* mission = plan.missionController();
    const QGeoCoordinate a(47.3705, 8.5505);
    // Both patterns live on the heap so that the test can destroy them one by one, in the order it
    // needs.
    auto clear = std::make_unique<LegsPattern>(&plan);
    clear->setLegs({ { a, a.atDistanceAndAzimuth(200, 90) } }, 600);
    auto colliding = std::make_unique<LegsPattern>(&plan);
    colliding->setLegs({ { a, a.atDistanceAndAzimuth(200, 90) } }, 400);
    QTRY_VERIFY_WITH_TIMEOUT(colliding->terrainCollision(), 30000);
    QCOMPARE(mission->complexItemsCollidingCount(), 1);

    clear.reset();
    // Destroying a pattern that did not collide must not lower the count, which belongs to the
    // other one.
    QCOMPARE(mission->complexItemsCollidingCount(), 1);
    colliding.reset();
    QCOMPARE(mission->complexItemsCollidingCount(), 0);
}

// A plan closed while a colliding pattern is among its items: the pattern goes with the
// mission controller's list, after the controller itself, and must not report to it.
void VisualMissionItemTest::closingAPlanWithACollidingPattern()
{
    auto plan = std::make_unique<PlanMasterController>(_quad);
    MissionController* mission = plan->missionController();
    const QGeoCoordinate a(47.3705, 8.5505);
    // A QPointer becomes null when its object is destroyed, so it can be looked at after the plan
    // is gone. The test must not delete the pattern itself.
    QPointer<LegsPattern> colliding = new LegsPattern(plan.get());
    // Makes the mission controller's item list the owner, which sets the order of destruction this
    // test is about.
    colliding->setParent(mission->visualItems());
    colliding->setLegs({ { a, a.atDistanceAndAzimuth(200, 90) } }, 400);
    QTRY_VERIFY_WITH_TIMEOUT(colliding->terrainCollision(), 30000);
    QCOMPARE(mission->complexItemsCollidingCount(), 1);

    plan.reset();
    // Shows that the pattern went with the list; had it outlived the plan, its destructor would
    // not have run and the test would have shown nothing.
    QVERIFY(colliding.isNull());
}

void VisualMissionItemTest::labelOfALeg_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("heading");
    QTest::addColumn<QString>("distance");
    QTest::newRow("1000 m east, metres") << 90.0 << 1000.0 << int(UnitsSettings::HorizontalDistanceUnitsMeters) << 90 << "1000m";
    // 1000 m are 3280.84 ft, shown rounded to whole feet as 3281.
    QTest::newRow("1000 m east, feet") << 90.0 << 1000.0 << int(UnitsSettings::HorizontalDistanceUnitsFeet) << 90 << "3281ft";
    // The heading is cut and not rounded, which keeps it below 360: rounding 359.7 would give 360.
    QTest::newRow("heading 359.7 cut to 359") << 359.7 << 250.0 << int(UnitsSettings::HorizontalDistanceUnitsMeters) << 359 << "250m";
}

void VisualMissionItemTest::labelOfALeg()
{
    QFETCH(double, azimuth);
    QFETCH(double, length);
    QFETCH(int, units);
    QFETCH(int, heading);
    QFETCH(QString, distance);
    // Set before the label is built, since its distance text is made in the chosen unit.
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(units);
    FactMetaData metres(FactMetaData::Double);
    metres.setRawUnits(QStringLiteral("m"));     // the unit choice takes effect as metadata reads it
    QCOMPARE(FactMetaData::getAppSettingsHorizonDistanceUnits(), units);

    const QGeoCoordinate from(47.3705, 8.5505, 480);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(length, azimuth);
    const WaypointLabel label(from, to, TimeData(95), TimeData(3725), true);
    QVERIFY(label.isLocationValid());
    // The label stands at 30 % of the leg, measured from its start. On a leg of 1000 m that is 300
    // m from the start and 700 m from the end, each checked to 1 cm.
    QVERIFY(qAbs(from.distanceTo(label.location()) - 0.3 * length) < 0.01);
    QVERIFY(qAbs(to.distanceTo(label.location()) - 0.7 * length) < 0.01);
    QCOMPARE(label.location().altitude(), 480.0);
    QCOMPARE(label.heading(), heading);
    QCOMPARE(label.distanceText(), distance);
    // 95 seconds are one minute and 35 seconds.
    QCOMPARE(label.timeText(), QStringLiteral("1m 35s"));
    QCOMPARE(label.stationTimeText(), TimeData(3725).timeString(TIME_FORMAT_MM_SS));
    QCOMPARE(label.endPoint(), to);
    QVERIFY(label.offline());

    // QML reads the label as a gadget.
    const QVariant value = QVariant::fromValue(label);
    const QMetaObject& meta = WaypointLabel::staticMetaObject;
    // Reads the property from the raw data inside the QVariant, in the way QML reads a gadget, so
    // a property that is missing or renamed shows here even if the C++ getters still work.
    QCOMPARE(meta.property(meta.indexOfProperty("distance")).readOnGadget(value.constData()).toString(), distance);
    QCOMPARE(meta.property(meta.indexOfProperty("heading")).readOnGadget(value.constData()).toInt(), heading);
}

void VisualMissionItemTest::labelEquality_data()
{
    QTest::addColumn<qint64>("eta");
    QTest::addColumn<qint64>("stationTime");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("equal");
    // The row that matches the first label: 60 s, 600 s and not offline. Each of the others
    // differs from it in one value, so that a field left out of the comparison is found.
    QTest::newRow("same") << qint64(60) << qint64(600) << false << true;
    QTest::newRow("other ETA") << qint64(61) << qint64(600) << false << false;
    QTest::newRow("other station time") << qint64(60) << qint64(601) << false << false;
    QTest::newRow("other offline flag") << qint64(60) << qint64(600) << true << false;
}

// A label whose station time moved on is a new label: the published list must change.
void VisualMissionItemTest::labelEquality()
{
    QFETCH(qint64, eta);
    QFETCH(qint64, stationTime);
    QFETCH(bool, offline);
    QFETCH(bool, equal);
    const QGeoCoordinate from(47.3705, 8.5505);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(500, 45);
    const WaypointLabel first(from, to, TimeData(60), TimeData(600), false);
    const WaypointLabel second(from, to, TimeData(eta), TimeData(stationTime), offline);
    QCOMPARE(first == second, equal);
    QCOMPARE(first != second, !equal);
    // QList compares its elements with their own operator, so a list holding a changed label
    // differs from the old list and counts as new.
    QCOMPARE(QList<WaypointLabel>{ first } == QList<WaypointLabel>{ second }, equal);
}

void VisualMissionItemTest::labelCopies()
{
    const QGeoCoordinate from(47.3705, 8.5505);
    const WaypointLabel leg(from, from.atDistanceAndAzimuth(500, 45), TimeData(60), TimeData(600), true);
    const WaypointLabel copy(leg);
    QVERIFY(copy == leg);
    QCOMPARE(copy.distanceText(), leg.distanceText());
    QCOMPARE(copy.stationTimeText(), leg.stationTimeText());

    // A label with an invalid start has no location; its heading is then 0 and its distance -1,
    // but the time text is still made.
    const WaypointLabel noStart(QGeoCoordinate(), from, TimeData(60), TimeData(600), true);
    QVERIFY(!noStart.isLocationValid());
    QCOMPARE(noStart.heading(), 0);
    QCOMPARE(noStart.distanceValue().getData(), -1.0);
    QVERIFY(!noStart.timeText().isEmpty());

    // A label without a place copies as an empty label, whatever its texts.
    WaypointLabel empty(noStart);
    QVERIFY(!empty.endPoint().isValid());
    QVERIFY(empty.timeText().isEmpty());
    QVERIFY(empty.distanceText().isEmpty());
    QVERIFY(!empty.eta().isValid());
    QVERIFY(!empty.offline());
    // A label emptied by the copy can be filled again: assignment takes over the whole leg, not
    // only the fields that were set before.
    empty = leg;
    QVERIFY(empty == leg);
    // The other direction: assigning a label without a place clears everything the leg had left,
    // so no old text or end point stays behind.
    empty = noStart;
    QVERIFY(!empty.endPoint().isValid());
    QVERIFY(empty.stationTimeText().isEmpty());
}

// Creates the application and runs the test class. The moc output has to be included at the end
// because the classes with Q_OBJECT are declared in this source and not in a header.
QTEST_MAIN(VisualMissionItemTest)
#include "tst_VisualMissionItem.moc"

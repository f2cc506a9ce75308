/*
 * Runs a TerrainFetcher against the loopback terrain service of a shared test bed and checks the
 * state, the result and the order of the signals that announce them. The bed starts once, is reset
 * before each test and stops after the last one, while each test builds its own fetcher with a
 * timeout to suit the case. A query is accepted or refused at once, and its outcome arrives later
 * through the event loop, so the tests wait with QTRY_COMPARE or qWait. Success, service failure,
 * timeout, clearing and a second query during a fetch are each driven separately.
 */
#include "PlanItemTestSupport.h"

#include "GuidedActions/Ports/TerrainFetcher.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QSignalSpy>
#include <QtTest>

using guided_actions::TerrainFetcher;
using State = TerrainFetcher::State;
using Code = guided_actions::Error::Code;
using namespace std::chrono_literals;

// The terrain height under one point, from the loopback terrain service.
class TerrainFetcherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void invalidCoordinateChangesNothing();
    void heightReplacesQueriedAltitude();
    void serviceFailureEndsInError();
    void samePointWhileRunningStartsNothing();
    void samePointAfterSuccessFetchesAgain();
    void invalidQueryDuringFetchEndsInError();
    void clearDuringFetchIgnoresLateAnswer();
    void timeoutIgnoresLateAnswer();
    void setTimeoutWhileRunning();

private:
    static QList<State> states(const QSignalSpy& spy);

    PlanItemTestBed _bed;
    // The altitude of 900 differs on purpose from the 432.5 the tests expect back, so a result
    // that merely kept the queried altitude would fail.
    const QGeoCoordinate _point{47.3977419, 8.5455938, 900.0};
};

void TerrainFetcherTest::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so the types the signals carry are
    // registered before the first spy is built.
    qRegisterMetaType<State>();
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
}

void TerrainFetcherTest::cleanupTestCase()
{
    _bed.stop();
}

void TerrainFetcherTest::init()
{
    // serviceFailureEndsInError sets the bed's failing flag and never clears it, and another test
    // counts requests from zero, so both depend on this reset.
    _bed.reset();
}

// Turns a spy on stateChanged into the plain sequence of states, oldest first, by taking the first
// argument of each recorded emission.
QList<State> TerrainFetcherTest::states(const QSignalSpy& spy)
{
    QList<State> list;
    for (const auto& arguments : spy) {
        list << arguments.at(0).value<State>();
    }
    return list;
}

void TerrainFetcherTest::invalidCoordinateChangesNothing()
{
    TerrainFetcher fetcher(3000ms);
    QSignalSpy stateSpy(&fetcher, &TerrainFetcher::stateChanged);
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    // Latitude 91 lies outside -90 to 90, so the query is refused in its return value, with
    // neither a state change nor a result signal.
    const auto result = fetcher.query(QGeoCoordinate(91.0, 8.0));
    QVERIFY(!result);
    QCOMPARE(result.error().toString(), util::Error(Code::CoordinateInvalid).toString());
    QCOMPARE(fetcher.state(), State::Idle);
    QVERIFY(!fetcher.result());
    QCOMPARE(stateSpy.count(), 0);
    QCOMPARE(resultSpy.count(), 0);
}

void TerrainFetcherTest::heightReplacesQueriedAltitude()
{
    TerrainFetcher fetcher(3000ms);
    QSignalSpy stateSpy(&fetcher, &TerrainFetcher::stateChanged);
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    QStringList order;
    // Both signals write to one list, because two separate spies could not show which signal came
    // first.
    connect(&fetcher, &TerrainFetcher::stateChanged, this, [&]() { order << QStringLiteral("state"); });
    connect(&fetcher, &TerrainFetcher::resultChanged, this, [&]() { order << QStringLiteral("result"); });
    QVERIFY(fetcher.query(_point));
    QCOMPARE(fetcher.state(), State::InProgress);
    QTRY_COMPARE(fetcher.state(), State::Success);
    QCOMPARE(states(stateSpy), (QList<State>{State::InProgress, State::Success}));
    QCOMPARE(resultSpy.count(), 1);
    // On success the state is announced before the result. The first "state" is InProgress and the
    // second is Success.
    QCOMPARE(order, (QStringList{"state", "state", "result"}));
    QVERIFY(fetcher.result());
    QCOMPARE(fetcher.result()->latitude(), _point.latitude());
    QCOMPARE(fetcher.result()->longitude(), _point.longitude());
    QCOMPARE(fetcher.result()->altitude(), 432.5);
}

void TerrainFetcherTest::serviceFailureEndsInError()
{
    _bed.failing = true;
    TerrainFetcher fetcher(5000ms);
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    QVERIFY(fetcher.query(_point));
    QTRY_COMPARE_WITH_TIMEOUT(fetcher.state(), State::Error, 5000);
    QVERIFY(!fetcher.result());
    // The result signal fires once on failure too, even though there is no height to show.
    QCOMPARE(resultSpy.count(), 1);
}

void TerrainFetcherTest::samePointWhileRunningStartsNothing()
{
    TerrainFetcher fetcher(3000ms);
    QSignalSpy stateSpy(&fetcher, &TerrainFetcher::stateChanged);
    QVERIFY(fetcher.query(_point));
    // Within a millimetre, whatever the altitude.
    QVERIFY(fetcher.query(QGeoCoordinate(_point.latitude(), _point.longitude() + 1e-9, 0.0)));
    QTRY_COMPARE(fetcher.state(), State::Success);
    QCOMPARE(states(stateSpy), (QList<State>{State::InProgress, State::Success}));
    // The second query is 1e-9 degrees further east, about 0.08 mm at this latitude, and 900 m
    // lower. It is accepted but joins the running fetch, so the service sees one request.
    QCOMPARE(_bed.carpetRequests(), 1);
}

void TerrainFetcherTest::samePointAfterSuccessFetchesAgain()
{
    TerrainFetcher fetcher(3000ms);
    QVERIFY(fetcher.query(_point));
    QTRY_COMPARE(fetcher.state(), State::Success);
    // The spies are attached after the first success, so they record the second fetch alone.
    QSignalSpy stateSpy(&fetcher, &TerrainFetcher::stateChanged);
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    QVERIFY(fetcher.query(_point));
    // The result signal comes after the Success state, so once it is here both states are already
    // in the other spy.
    QTRY_COMPARE(resultSpy.count(), 1);
    QCOMPARE(states(stateSpy), (QList<State>{State::InProgress, State::Success}));
    QCOMPARE(fetcher.result()->altitude(), 432.5);
}

void TerrainFetcherTest::invalidQueryDuringFetchEndsInError()
{
    TerrainFetcher fetcher(3000ms);
    QVERIFY(fetcher.query(_point));
    QVERIFY(!fetcher.query(QGeoCoordinate()));
    // The refused query leaves the fetch running, so the state does not change yet. Its effect
    // shows only when the answer comes in.
    QCOMPARE(fetcher.state(), State::InProgress);
    // The height arrives but the point it was for was dropped.
    QTRY_COMPARE(fetcher.state(), State::Error);
    QVERIFY(!fetcher.result());
}

void TerrainFetcherTest::clearDuringFetchIgnoresLateAnswer()
{
    TerrainFetcher fetcher(3000ms);
    QVERIFY(fetcher.query(_point));
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    QStringList order;
    connect(&fetcher, &TerrainFetcher::stateChanged, this, [&]() { order << QStringLiteral("state"); });
    connect(&fetcher, &TerrainFetcher::resultChanged, this, [&]() { order << QStringLiteral("result"); });
    fetcher.clear();
    // Clearing emits within the call and in the reverse order of a success: first the result, then
    // the state.
    QCOMPARE(order, (QStringList{"result", "state"}));
    QCOMPARE(fetcher.state(), State::Idle);
    QTest::qWait(300);
    QCOMPARE(fetcher.state(), State::Idle);
    QVERIFY(!fetcher.result());
    // The single signal is the one from clear(), so the late answer added none.
    QCOMPARE(resultSpy.count(), 1);
}

void TerrainFetcherTest::timeoutIgnoresLateAnswer()
{
    // With 1 ms the fetcher gives up long before the service replies, which makes the timeout
    // certain to win.
    TerrainFetcher fetcher(1ms);
    QSignalSpy resultSpy(&fetcher, &TerrainFetcher::resultChanged);
    QVERIFY(fetcher.query(_point));
    QTRY_COMPARE(fetcher.state(), State::Timeout);
    QVERIFY(!fetcher.result());
    // The service answers after 20 ms; that answer is not heard.
    QTest::qWait(300);
    QCOMPARE(fetcher.state(), State::Timeout);
    QCOMPARE(resultSpy.count(), 1);
}

void TerrainFetcherTest::setTimeoutWhileRunning()
{
    TerrainFetcher fetcher(3000ms);
    QVERIFY(fetcher.setTimeout(2000ms));
    QVERIFY(fetcher.query(_point));
    // Setting the value already in force is accepted during a fetch. A different one is refused
    // with TimerCurrentlyActive, and is accepted again once the fetch has ended.
    QVERIFY(fetcher.setTimeout(2000ms));
    const auto refused = fetcher.setTimeout(1000ms);
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), util::Error(Code::TimerCurrentlyActive).toString());
    QTRY_COMPARE(fetcher.state(), State::Success);
    QVERIFY(fetcher.setTimeout(1000ms));
}

QTEST_MAIN(TerrainFetcherTest)
#include "TerrainFetcherTest.moc"

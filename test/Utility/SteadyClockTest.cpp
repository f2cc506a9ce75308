#include "Utility/SteadyClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The steady clock driven by hand and running on its own: timers fire when their time
// has come, in the order of their deadlines, and carry what they have left from one to
// the other.
class SteadyClockTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void drivenTimersFireInDeadlineOrder_data();
    void drivenTimersFireInDeadlineOrder();
    void timerStartedByATimeoutFiresWithinTheAdvance();
    void stoppedOrDeletedTimerDoesNotFire();
    void timeLeftGoesOverToTheClockRunningOnItsOwn();
    void timeLeftGoesOverToTheDrivenClock();
};

void SteadyClockTest::cleanup()
{
    SteadyClock::setManual(false);
}

void SteadyClockTest::drivenTimersFireInDeadlineOrder_data()
{
    QTest::addColumn<QList<int>>("intervals");
    QTest::addColumn<int>("advance");
    QTest::addColumn<QString>("fired");     // the timers by index, in the order they fire
    QTest::newRow("in one step, by deadline") << QList<int>{ 300, 100, 200 } << 300 << "1 2 0";
    QTest::newRow("one step short of the last") << QList<int>{ 300, 100, 200 } << 299 << "1 2";
    QTest::newRow("equal deadlines, as started") << QList<int>{ 50, 50, 10 } << 60 << "2 0 1";
    QTest::newRow("nothing due") << QList<int>{ 100 } << 99 << "";
}

void SteadyClockTest::drivenTimersFireInDeadlineOrder()
{
    QFETCH(QList<int>, intervals);
    QFETCH(int, advance);
    QFETCH(QString, fired);

    SteadyClock::setManual(true);
    const qint64 start = SteadyClock::msecs();
    std::vector<std::unique_ptr<SteadyTimer>> timers;
    QStringList order;
    QList<qint64> at;
    for (int i = 0; i < intervals.count(); i++) {
        timers.push_back(std::make_unique<SteadyTimer>());
        connect(timers.back().get(), &SteadyTimer::timeout, this, [&order, &at, i]() {
            order << QString::number(i);
            at << SteadyClock::msecs();
        });
        timers.back()->start(intervals[i]);
    }
    SteadyClock::advance(advance);
    QCOMPARE(order.join(QLatin1Char(' ')), fired);
    // Each fired at its own deadline; the clock stands at the end of the advance.
    for (int k = 0; k < order.count(); k++) {
        QCOMPARE(at[k] - start, qint64(intervals[order[k].toInt()]));
        QVERIFY(!timers[order[k].toInt()]->isActive());
    }
    QCOMPARE(SteadyClock::msecs() - start, qint64(advance));
}

// A timer that starts itself again from its timeout (a repeating check) fires as often as
// the advance holds its interval.
void SteadyClockTest::timerStartedByATimeoutFiresWithinTheAdvance()
{
    SteadyClock::setManual(true);
    SteadyTimer timer;
    timer.setInterval(500);
    int fired = 0;
    connect(&timer, &SteadyTimer::timeout, this, [&]() {
        fired++;
        timer.start();
    });
    timer.start();
    SteadyClock::advance(1600);
    QCOMPARE(fired, 3);
    QVERIFY(timer.isActive());
    SteadyClock::advance(400);
    QCOMPARE(fired, 4);
}

void SteadyClockTest::stoppedOrDeletedTimerDoesNotFire()
{
    SteadyClock::setManual(true);
    SteadyTimer stopped;
    QSignalSpy stoppedFired(&stopped, &SteadyTimer::timeout);
    stopped.start(100);
    auto deleted = std::make_unique<SteadyTimer>();
    deleted->start(100);
    // One deleted by another's timeout, before its own time.
    SteadyTimer deleter;
    connect(&deleter, &SteadyTimer::timeout, this, [&]() { deleted.reset(); });
    deleter.start(50);
    stopped.stop();
    QVERIFY(!stopped.isActive());
    SteadyClock::advance(1000);
    QCOMPARE(stoppedFired.count(), 0);
    QVERIFY(!deleted);
}

// Driven, then running on its own: the clock goes on from where it was driven to, and a
// timer started while driven fires after what it had left, in real time.
void SteadyClockTest::timeLeftGoesOverToTheClockRunningOnItsOwn()
{
    SteadyClock::setManual(true);
    SteadyTimer timer;
    QSignalSpy fired(&timer, &SteadyTimer::timeout);
    timer.start(100000);
    SteadyClock::advance(99950);
    const qint64 driven = SteadyClock::msecs();
    SteadyClock::setManual(false);
    QVERIFY(SteadyClock::msecs() >= driven);
    QVERIFY(timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 5000);
    // A coarse timer may fire a little early (5 % of its interval).
    QVERIFY(SteadyClock::msecs() - driven >= 45);
}

// Running on its own, then driven: a timer started before waits for the driven time of
// what it had left, not for the real time.
void SteadyClockTest::timeLeftGoesOverToTheDrivenClock()
{
    SteadyTimer timer;
    QSignalSpy fired(&timer, &SteadyTimer::timeout);
    timer.start(60000);
    SteadyClock::setManual(true);
    SteadyClock::advance(59000);
    QCOMPARE(fired.count(), 0);
    SteadyClock::advance(1100);
    QCOMPARE(fired.count(), 1);
}

QTEST_GUILESS_MAIN(SteadyClockTest)
#include "SteadyClockTest.moc"

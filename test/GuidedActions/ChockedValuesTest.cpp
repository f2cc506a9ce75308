/*
 * Checks values that limit how often writes are committed. A write moves the UI value at once; the
 * committed value follows immediately if no hold is running, otherwise when the hold ends, and
 * then with the last write. Pausing holds commits back, and forceValue() bypasses the limit.
 * ChockedReal adds clamping and NaN handling, ChockedCoordinate typed access to a point. The tests
 * mix synchronous checks with waits that run the event loop, since a hold can end only there.
 */
#include "GuidedActions/Controls/ChockedValues.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace guided_actions;
using namespace std::chrono_literals;

class ChockedValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void burstCommitsFirstAndLast();
    void equalWriteWithStoppedTimerStartsNothing();
    void pauseFreezesCommitUntilResume();
    void forceValueCancelsPendingCommit();
    void realClampsAndIgnoresNan_data();
    void realClampsAndIgnoresNan();
    void newRealReadsNan();
    void boundsSignalEveryTime();
    void coordinateComparesByValue();
};

void ChockedValuesTest::burstCommitsFirstAndLast()
{
    // All three writes happen without the event loop turning, so they fall into one hold. 1 is
    // committed at once, 2 is shown but skipped, and 3 is committed when the 100 ms are over.
    ChockedVariant value(QVariant(0), 100ms);
    QSignalSpy committed(&value, &ChockedVariant::valueChanged);
    QSignalSpy shown(&value, &ChockedVariant::uiValueChanged);
    value.setValue(1);
    value.setValue(2);
    value.setValue(3);
    QCOMPARE(shown.count(), 3);
    QCOMPARE(value.uiValue().toInt(), 3);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(value.value().toInt(), 1);
    QTRY_COMPARE(value.value().toInt(), 3);
    // The commit of the last write restarts the hold; nothing else is pending.
    QTest::qWait(250);
    QCOMPARE(committed.count(), 2);
}

void ChockedValuesTest::equalWriteWithStoppedTimerStartsNothing()
{
    ChockedVariant value(QVariant(5), 100ms);
    QSignalSpy committed(&value, &ChockedVariant::valueChanged);
    QSignalSpy shown(&value, &ChockedVariant::uiValueChanged);
    value.setValue(5);
    QCOMPARE(committed.count(), 0);
    QCOMPARE(shown.count(), 0);
    // No hold was started: the next different write commits at once.
    value.setValue(6);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(value.value().toInt(), 6);
}

void ChockedValuesTest::pauseFreezesCommitUntilResume()
{
    ChockedVariant value(QVariant(0), 100ms);
    QSignalSpy committed(&value, &ChockedVariant::valueChanged);
    QSignalSpy paused(&value, &ChockedVariant::pausedChanged);
    // The repeated call changes nothing and so must not signal again.
    value.setPaused(true);
    value.setPaused(true);
    QCOMPARE(paused.count(), 1);
    value.setValue(1);
    value.setValue(2);
    value.setValue(7);
    // Waiting longer than the 100 ms hold shows that the pause, not a running hold, keeps back the
    // commit. Even the first write stays uncommitted.
    QTest::qWait(150);
    QCOMPARE(committed.count(), 0);
    QCOMPARE(value.uiValue().toInt(), 7);
    value.setPaused(false);
    // Resuming commits inside setPaused() without waiting for the event loop, and just the latest
    // value: 1 and 2 never reach the committed side.
    QCOMPARE(committed.count(), 1);
    QCOMPARE(value.value().toInt(), 7);
    // Resuming started the hold: a write now moves only the UI value.
    value.setValue(8);
    QCOMPARE(value.value().toInt(), 7);
    QTRY_COMPARE(value.value().toInt(), 8);
}

void ChockedValuesTest::forceValueCancelsPendingCommit()
{
    ChockedVariant value(QVariant(0), 100ms);
    value.setValue(1);
    value.setValue(2); // pending
    // The spies are created after the two writes so that they count nothing but the signals of
    // forceValue().
    QSignalSpy committed(&value, &ChockedVariant::valueChanged);
    QSignalSpy shown(&value, &ChockedVariant::uiValueChanged);
    value.forceValue(1);
    // Both signals even though the committed value did not change.
    QCOMPARE(committed.count(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(value.uiValue().toInt(), 1);
    // This outlasts the original hold; if the pending 2 had survived, it would be committed here
    // and replace the 1.
    QTest::qWait(150);
    QCOMPARE(value.value().toInt(), 1);
    value.setValue(4);
    QCOMPARE(value.value().toInt(), 4);
}

void ChockedValuesTest::realClampsAndIgnoresNan_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("committed");

    QTest::newRow("above max") << 25.0 << 20.0;
    QTest::newRow("below min") << 5.0 << 10.0;
    QTest::newRow("inside") << 12.5 << 12.5;
    QTest::newRow("NaN ignored") << std::numeric_limits<double>::quiet_NaN() << 15.0;
}

void ChockedValuesTest::realClampsAndIgnoresNan()
{
    QFETCH(double, written);
    QFETCH(double, committed);

    ChockedReal real(0ms);
    real.setMin(10.0);
    real.setMax(20.0);
    // Starting from 15, inside the bounds and different from both, lets the NaN row show that the
    // old value stays. The bounds are set first so that they apply to setReal().
    real.forceValue(15.0);
    real.setReal(written);
    QCOMPARE(real.real(), committed);
    QCOMPARE(real.uiReal(), committed);
}

// NaN stands for "not set", for the value as well as for a bound. It also shows that the first
// write over an unset value counts as a change.
void ChockedValuesTest::newRealReadsNan()
{
    ChockedReal real(100ms);
    QVERIFY(std::isnan(real.real()));
    QVERIFY(std::isnan(real.uiReal()));
    QVERIFY(std::isnan(real.min()));
    // Without bounds nothing is clamped.
    QSignalSpy ui(&real, &ChockedReal::uiRealChanged);
    real.setReal(-1e6);
    QCOMPARE(real.real(), -1e6);
    QCOMPARE(ui.count(), 1);
    QCOMPARE(ui.at(0).at(0).toDouble(), -1e6);
}

void ChockedValuesTest::boundsSignalEveryTime()
{
    ChockedReal real(0ms);
    // The value is forced before there are bounds, so 50 can later lie outside them.
    real.forceValue(50.0);
    QSignalSpy min(&real, &ChockedReal::minChanged);
    real.setMin(10.0);
    real.setMin(10.0);
    // Setting the same bound twice signals twice, unlike setValue(), which ignores an equal write.
    QCOMPARE(min.count(), 2);
    // The current value is not re-clamped by a new bound.
    real.setMax(20.0);
    QCOMPARE(real.real(), 50.0);
}

void ChockedValuesTest::coordinateComparesByValue()
{
    ChockedCoordinate coordinate(100ms);
    QVERIFY(!coordinate.coordinate().isValid());
    QSignalSpy committed(&coordinate, &ChockedVariant::valueChanged);
    QSignalSpy ui(&coordinate, &ChockedCoordinate::uiCoordinateChanged);
    coordinate.forceValue(QVariant::fromValue(QGeoCoordinate(47.0, 8.0, 400.0)));
    // Forcing the start value emits signals itself, so the spies are emptied before the real
    // checks.
    committed.clear();
    ui.clear();
    // An equal point made anew is no change.
    coordinate.setCoordinate(QGeoCoordinate(47.0, 8.0, 400.0));
    QCOMPARE(committed.count(), 0);
    QCOMPARE(ui.count(), 0);
    coordinate.setCoordinate(QGeoCoordinate(47.001, 8.0, 400.0));
    // The commit comes at once although the hold is 100 ms and the value was forced just before:
    // forceValue() leaves no hold running.
    QCOMPARE(committed.count(), 1);
    QCOMPARE(ui.count(), 1);
    QCOMPARE(ui.at(0).at(0).value<QGeoCoordinate>(), QGeoCoordinate(47.001, 8.0, 400.0));
    QCOMPARE(coordinate.coordinate(), QGeoCoordinate(47.001, 8.0, 400.0));
}

QTEST_GUILESS_MAIN(ChockedValuesTest)
#include "ChockedValuesTest.moc"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "ParameterIndexSet.h"

// The awaited-index set of a component against a plain ordered set doing the same
// removals: membership, counts and the next awaited index from any position, at the
// sizes where the set's words and its summary words end.
class ParameterIndexSetTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesAnOrderedSet_data();
    void matchesAnOrderedSet();
    void retriesCountPerIndexAndRestart();
};

void ParameterIndexSetTest::matchesAnOrderedSet_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keep");  // indices left awaited, the others answered
    for (int size : { 0, 1, 63, 64, 65, 4095, 4096, 4097, 10000, 65535 }) {
        QTest::addRow("%d, all awaited", size) << size << size;
        QTest::addRow("%d, a few left", size) << size << qMin(size, 5);
        QTest::addRow("%d, none left", size) << size << 0;
    }
}

void ParameterIndexSetTest::matchesAnOrderedSet()
{
    QFETCH(int, size);
    QFETCH(int, keep);
    ParameterIndexSet set;
    set.awaitAll(size);
    // Answered in a random order.
    std::vector<int> order(static_cast<size_t>(size));
    std::iota(order.begin(), order.end(), 0);
    QRandomGenerator random(static_cast<quint32>(size * 31 + keep));
    std::shuffle(order.begin(), order.end(), random);
    for (int i = 0; i < size - keep; i++) {
        QVERIFY(set.remove(order[static_cast<size_t>(i)]));
        QVERIFY(!set.remove(order[static_cast<size_t>(i)]));
    }
    const std::set<int> reference(order.begin() + (size - keep), order.end());
    QCOMPARE(set.count(), static_cast<int>(reference.size()));
    QCOMPARE(set.isEmpty(), reference.empty());
    QVERIFY(!set.contains(-1));
    QVERIFY(!set.contains(size));
    QVERIFY(!set.remove(size));

    QList<int> froms = { -5, 0, 1, 62, 63, 64, 65, 4095, 4096, 4097, size - 1, size, size + 1 };
    for (int i = 0; i < 50; i++) {
        froms << (size > 0 ? random.bounded(size) : 0);
    }
    for (int from : froms) {
        const auto it = reference.lower_bound(qMax(from, 0));
        QCOMPARE(set.next(from), it == reference.end() ? -1 : *it);
    }
    const QList<int> expected(reference.begin(), reference.end());
    QCOMPARE(set.indices(), expected);
}

void ParameterIndexSetTest::retriesCountPerIndexAndRestart()
{
    ParameterIndexSet set;
    set.awaitAll(130);
    QCOMPARE(set.addRetry(129), 1);
    QCOMPARE(set.addRetry(129), 2);
    QCOMPARE(set.retries(128), 0);
    QVERIFY(set.remove(128));
    QCOMPARE(set.addRetry(128), 0);     // no longer awaited
    // Awaiting everything again restarts every count.
    set.awaitAll(130);
    QCOMPARE(set.count(), 130);
    QCOMPARE(set.retries(129), 0);
    QVERIFY(set.contains(128));
}

QTEST_GUILESS_MAIN(ParameterIndexSetTest)
#include "ParameterIndexSetTest.moc"

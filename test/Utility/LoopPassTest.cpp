// The share of an event-loop pass the sliced jobs have used: counted from the first look in
// the pass, across the jobs whose timers are due together, and started again in the next
// pass. A timed deletion stops when another job has spent the pass before it.

#include "Utility/DeleteInBatches.h"
#include "Utility/LoopPass.h"
#include "Support/PassCounter.h"

#include <QtTest/QtTest>

#include <thread>
#include <vector>

namespace {

// An object whose deletion takes a while, noting the pass it went in.
class SlowToGo : public QObject
{
public:
    SlowToGo(const PassCounter& passes, std::vector<quint64>& wentIn, int msecs, QObject* parent)
        : QObject(parent), _passes(passes), _wentIn(wentIn), _msecs(msecs)
    {
    }
    ~SlowToGo() override
    {
        burnMsecs(_msecs);
        _wentIn.push_back(_passes.pass());
    }

private:
    const PassCounter& _passes;
    std::vector<quint64>& _wentIn;
    int _msecs;
};

} // namespace

class LoopPassTest : public QObject
{
    Q_OBJECT

private slots:
    void countedFromTheFirstLookOfEachPass();
    void jobsDueTogetherShareOnePass();
    void timedDeletionStopsInASpentPass();
};

void LoopPassTest::countedFromTheFirstLookOfEachPass()
{
    qint64 first = -1;
    qint64 later = -1;
    bool spentLater = false;
    qint64 nextPass = -1;
    QTimer::singleShot(0, this, [&]() {
        first = LoopPass::msecsSpent();
        burnMsecs(25);
        later = LoopPass::msecsSpent();
        spentLater = LoopPass::spent(20);
        // A call posted from here is delivered in a pass of its own.
        QMetaObject::invokeMethod(this, [&]() { nextPass = LoopPass::msecsSpent(); }, Qt::QueuedConnection);
    });
    QTRY_VERIFY(nextPass >= 0);
    QCOMPARE(first, 0);
    QVERIFY2(later >= 25, qPrintable(QString::number(later)));
    QVERIFY(spentLater);
    QCOMPARE(nextPass, 0);

    // A thread without an event dispatcher counts nothing.
    qint64 offLoop = -1;
    std::thread bare([&]() {
        LoopPass::msecsSpent();
        burnMsecs(5);
        offLoop = LoopPass::msecsSpent();
    });
    bare.join();
    QCOMPARE(offLoop, 0);
}

void LoopPassTest::jobsDueTogetherShareOnePass()
{
    PassCounter passes;
    quint64 firstPass = 0;
    quint64 secondPass = 1;
    qint64 seenBySecond = -1;
    bool clockPastShare = false;
    bool wholeWalkGoesOn = false;
    QTimer::singleShot(0, Qt::PreciseTimer, this, [&]() {
        firstPass = passes.pass();
        LoopPass::msecsSpent();
        burnMsecs(LoopPass::kSharedMsecs + 5);
    });
    QTimer::singleShot(0, Qt::PreciseTimer, this, [&]() {
        secondPass = passes.pass();
        seenBySecond = LoopPass::msecsSpent();
        // Its own turn's share not yet used: the pass is. A walk asked for whole goes on.
        SliceClock own;
        clockPastShare = own.over(10);
        wholeWalkGoesOn = !own.over(1000000);
    });
    QTRY_VERIFY(seenBySecond >= 0);
    // Both ran in one pass, the second seeing what the first spent.
    QCOMPARE(secondPass, firstPass);
    QVERIFY2(seenBySecond >= LoopPass::kSharedMsecs, qPrintable(QString::number(seenBySecond)));
    QVERIFY(clockPastShare);
    QVERIFY(wholeWalkGoesOn);
}

void LoopPassTest::timedDeletionStopsInASpentPass()
{
    PassCounter passes;
    std::vector<quint64> wentIn;
    constexpr int kObjects = 8;
    constexpr int kMsecsEach = 10;
    auto* owner = new QObject;
    QList<QObject*> objects;
    for (int i = 0; i < kObjects; i++) {
        objects.append(new SlowToGo(passes, wentIn, kMsecsEach, owner));
    }
    // A share far larger than all of them take: only the pass stops the deletion.
    BatchDeletion::startTimed(owner, objects, 10000);
    quint64 burnerPass = 0;
    QTimer::singleShot(0, Qt::PreciseTimer, this, [&]() {
        burnerPass = passes.pass();
        LoopPass::msecsSpent();
        burnMsecs(LoopPass::kSharedMsecs + 5);
    });
    // Both timers due when the loop next looks: the burner's first.
    burnMsecs(3);
    QTRY_COMPARE(int(wentIn.size()), kObjects);
    delete owner;

    // In the burner's pass the deletion did the least it must: one object.
    QCOMPARE(std::count(wentIn.begin(), wentIn.end(), burnerPass), 1L);
    // Later passes each took what fits in the shared share, and then one more at most.
    for (const quint64 pass : wentIn) {
        const long inPass = std::count(wentIn.begin(), wentIn.end(), pass);
        QVERIFY2(inPass <= LoopPass::kSharedMsecs / kMsecsEach + 1,
                 qPrintable(QStringLiteral("%1 deleted in one pass").arg(inPass)));
    }
}

QTEST_GUILESS_MAIN(LoopPassTest)
#include "LoopPassTest.moc"

// Objects let go a batch a turn: none before the turn after the call, a batch each turn,
// in the order given (a parent after its children), an object deleted meanwhile skipped.
// Let go a share of a turn at a time: the same order, then what goes with them, a part at a
// time; the rest passed over once their owner has gone.

#include "Utility/DeleteInBatches.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>

#include <algorithm>
#include <vector>

class DeleteInBatchesTest : public QObject
{
    Q_OBJECT

private slots:
    void aBatchATurnInOrder_data();
    void aBatchATurnInOrder();
    void objectDeletedMeanwhileIsSkipped();
    void timedOnePerTurnAtNoShareInOrder();
    void timedLeftoversGoAPartAtATime_data();
    void timedLeftoversGoAPartAtATime();
    void timedRestPassedOverOnceTheOwnerIsGone();
};

namespace {

// Counts the values let go.
int g_valuesLetGo = 0;

struct Counted {
    Counted() = default;
    Counted(const Counted&) = default;
    Counted& operator=(const Counted&) = default;
    ~Counted() { ++g_valuesLetGo; }
};

// Runs the event loop a pass at a time until done() or a generous bound of passes; returns
// the passes run.
template <typename Done>
int runPassesUntil(Done done)
{
    int passes = 0;
    for (; !done() && passes < 10000000; ++passes) {
        QCoreApplication::processEvents();
    }
    return passes;
}

} // namespace

void DeleteInBatchesTest::aBatchATurnInOrder_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("batch");
    QTest::newRow("several batches, the last one short") << 1050 << 100;
    QTest::newRow("fewer than a batch") << 7 << 100;
    QTest::newRow("one at a time") << 5 << 1;
}

void DeleteInBatchesTest::aBatchATurnInOrder()
{
    QFETCH(int, children);
    QFETCH(int, batch);

    auto* parent = new QObject;
    QList<QObject*> objects;
    for (int i = 0; i < children; ++i) {
        objects.append(new QObject(parent));
    }
    objects.append(parent);
    std::vector<int> order;
    for (int i = 0; i < objects.count(); ++i) {
        connect(objects.at(i), &QObject::destroyed, this, [&order, i]() { order.push_back(i); });
    }

    BatchDeletion::start(objects, batch);
    QCOMPARE(order.size(), size_t(0));

    // Each pass of the deferred deletions takes one batch; the next batch is handed on when
    // the event loop next runs its timers.
    const size_t total = size_t(objects.count());
    for (int turn = 0; turn < 2000; ++turn) {
        const size_t before = order.size();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(order.size(), std::min(before + size_t(batch), total));
        if (order.size() == total) {
            break;
        }
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    QCOMPARE(order.size(), size_t(objects.count()));
    for (int i = 0; i < objects.count(); ++i) {
        QCOMPARE(order[size_t(i)], i);
    }
}

void DeleteInBatchesTest::objectDeletedMeanwhileIsSkipped()
{
    QList<QObject*> objects;
    std::vector<QPointer<QObject>> watched;
    for (int i = 0; i < 250; ++i) {
        objects.append(new QObject);
        watched.emplace_back(objects.last());
    }
    BatchDeletion::start(objects, 100);
    // Owners let some go first: in the first batch, and in later ones.
    delete objects.at(3);
    delete objects.at(150);
    delete objects.at(249);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(watched.begin(), watched.end(), [](const QPointer<QObject>& object) { return object.isNull(); }),
                             5000);
}

// With no share of the turn, each turn takes one object, in the order given, none in the
// call's turn; a leftover goes after the last of them.
void DeleteInBatchesTest::timedOnePerTurnAtNoShareInOrder()
{
    auto* owner = new QObject;
    QList<QObject*> objects;
    for (int i = 0; i < 6; ++i) {
        objects.append(new QObject(owner));
    }
    std::vector<int> order;
    std::vector<int> passAtDeletion;
    int passes = 0;
    for (int i = 0; i < objects.count(); ++i) {
        connect(objects.at(i), &QObject::destroyed, this, [&, i]() {
            order.push_back(i);
            passAtDeletion.push_back(passes);
        });
    }
    bool leftoverDone = false;
    size_t deletedBeforeLeftover = 0;
    std::vector<BatchDeletion::Leftover> leftovers;
    leftovers.push_back([&](const QDeadlineTimer&) {
        deletedBeforeLeftover = order.size();
        leftoverDone = true;
        return false;
    });

    BatchDeletion::startTimed(owner, objects, 0, std::move(leftovers));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(order.size(), size_t(0));

    for (; !leftoverDone && passes < 10000000; ++passes) {
        QCoreApplication::processEvents();
    }
    QVERIFY(leftoverDone);
    QCOMPARE(deletedBeforeLeftover, size_t(objects.count()));
    QCOMPARE(order.size(), size_t(objects.count()));
    for (int i = 0; i < objects.count(); ++i) {
        QCOMPARE(order[size_t(i)], i);
        if (i > 0) {
            // Each in a pass of the event loop of its own.
            QVERIFY2(passAtDeletion[size_t(i)] > passAtDeletion[size_t(i - 1)], qPrintable(QString::number(i)));
        }
    }
    QCOMPARE(owner->children().count(), 0);
    delete owner;
}

void DeleteInBatchesTest::timedLeftoversGoAPartAtATime_data()
{
    QTest::addColumn<bool>("hash");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("shared");
    QTest::newRow("hash, many parts") << true << 1000 << false;
    QTest::newRow("hash, empty") << true << 0 << false;
    QTest::newRow("hash, shared with a copy") << true << 1000 << true;
    QTest::newRow("list, many parts") << false << 1000 << false;
    QTest::newRow("list, less than a part") << false << 10 << false;
    QTest::newRow("list, shared with a copy") << false << 1000 << true;
}

// A leftover past its share lets go of a part (at least one entry, far fewer than all) and
// tells that some is left, until all its entries have gone; one shared with another copy
// leaves that copy whole and is done at once.
void DeleteInBatchesTest::timedLeftoversGoAPartAtATime()
{
    QFETCH(bool, hash);
    QFETCH(int, entries);
    QFETCH(bool, shared);

    QHash<int, Counted> values;
    QList<Counted> list;
    for (int i = 0; i < entries; ++i) {
        if (hash) {
            values.insert(i, Counted());
        } else {
            list.append(Counted());
        }
    }
    const QHash<int, Counted> valuesCopy = shared ? values : QHash<int, Counted>();
    const QList<Counted> listCopy = shared ? list : QList<Counted>();
    g_valuesLetGo = 0;
    BatchDeletion::Leftover leftover = hash ? BatchDeletion::hashLeftover(std::move(values)) : BatchDeletion::listLeftover(std::move(list));
    QCOMPARE(g_valuesLetGo, 0);

    const QDeadlineTimer shareOver(0);
    int parts = 0;
    int before = 0;
    bool left = true;
    while (left && parts <= entries + 1) {
        left = leftover(shareOver);
        ++parts;
        if (!shared && left) {
            QVERIFY(g_valuesLetGo > before);
            QVERIFY2(g_valuesLetGo - before < qMax(2, entries / 4), qPrintable(QString::number(g_valuesLetGo - before)));
        }
        before = g_valuesLetGo;
    }
    QVERIFY(!left);
    if (shared) {
        QCOMPARE(parts, 1);
        QCOMPARE(g_valuesLetGo, 0);
        QCOMPARE(hash ? valuesCopy.count() : listCopy.count(), entries);
    } else {
        QCOMPARE(g_valuesLetGo, entries);
        QVERIFY(entries < 100 || parts > 4);
    }
}

// The objects of an owner that goes meanwhile went with it: the rest are not touched again
// (a sanitized build would see a second delete), and the leftovers still go.
void DeleteInBatchesTest::timedRestPassedOverOnceTheOwnerIsGone()
{
    auto* owner = new QObject;
    QList<QObject*> objects;
    for (int i = 0; i < 50; ++i) {
        objects.append(new QObject(owner));
    }
    int deleted = 0;
    for (QObject* object : objects) {
        connect(object, &QObject::destroyed, this, [&deleted]() { ++deleted; });
    }
    bool leftoverDone = false;
    std::vector<BatchDeletion::Leftover> leftovers;
    leftovers.push_back([&leftoverDone](const QDeadlineTimer&) {
        leftoverDone = true;
        return false;
    });
    BatchDeletion::startTimed(owner, objects, 0, std::move(leftovers));
    runPassesUntil([&deleted]() { return deleted >= 3; });
    QVERIFY(deleted >= 3);
    QVERIFY(deleted < objects.count());
    delete owner;
    QCOMPARE(deleted, objects.count());
    runPassesUntil([&leftoverDone]() { return leftoverDone; });
    QVERIFY(leftoverDone);
    QCOMPARE(deleted, objects.count());
}

QTEST_GUILESS_MAIN(DeleteInBatchesTest)
#include "DeleteInBatchesTest.moc"

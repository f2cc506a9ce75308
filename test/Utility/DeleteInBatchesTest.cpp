// Objects let go a batch a turn: none before the turn after the call, a batch each turn,
// in the order given (a parent after its children), an object deleted meanwhile skipped.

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
};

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

QTEST_GUILESS_MAIN(DeleteInBatchesTest)
#include "DeleteInBatchesTest.moc"

#include <QSignalSpy>
#include <QtTest>

#include "DirtyState.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"

// A plan's lists and their members keep one dirty state: a member's edit marks its
// list, cleaning the list (after an upload or a save) cleans its members, and the
// members' next edit marks the list again.
class DirtyListMembersTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanedListCleansItsMembers_data();
    void cleanedListCleansItsMembers();
    void propertyWritesThroughTheOverride();
};

void DirtyListMembersTest::cleanedListCleansItsMembers_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("edited");

    QTest::newRow("one member") << 1 << 0;
    QTest::newRow("last of three") << 3 << 2;
    QTest::newRow("first of three") << 3 << 0;
}

void DirtyListMembersTest::cleanedListCleansItsMembers()
{
    QFETCH(int, members);
    QFETCH(int, edited);

    QmlObjectListModel list;
    QList<DirtyState*> states;
    for (int i = 0; i < members; i++) {
        auto* state = new DirtyState(&list);
        states << state;
        list.append(state);
    }
    states[edited]->setDirty(true);
    QVERIFY(list.dirty());

    list.setDirty(false);
    for (DirtyState* state : states) {
        QVERIFY(!state->dirty());
    }
    QSignalSpy marked(&list, &QmlObjectListModel::dirtyChanged);
    states[edited]->setDirty(true);
    QVERIFY(list.dirty());
    QCOMPARE(marked.count(), 1);
    QCOMPARE(marked.first().first().toBool(), true);
}

// Written as a property (as the list and QML write it), the flag takes the class's own
// setDirty: a rally point's coordinate change marks it, the write cleans it.
void DirtyListMembersTest::propertyWritesThroughTheOverride()
{
    RallyPoint point(QGeoCoordinate(47.1, 8.5, 30), nullptr);
    QVERIFY(point.dirty());
    QVERIFY(point.metaObject()->property(point.metaObject()->indexOfProperty("dirty")).isWritable());
    QVERIFY(point.setProperty("dirty", false));
    QVERIFY(!point.dirty());
    point.setCoordinate(QGeoCoordinate(47.2, 8.5, 30));
    QVERIFY(point.dirty());
}

QTEST_GUILESS_MAIN(DirtyListMembersTest)
#include "tst_DirtyListMembers.moc"

/*
 * Qt Test suite that pins down what QmlObjectListModel shows to the outside: which signals it
 * emits, in what order and how often, when its dirty flag moves, and which objects live or die
 * with it. Every test builds its own model, fills it, and then compares spy counts, flags and
 * rows, so no state passes from one test to the next. A few small QObject subclasses serve as
 * members and emit the signals that the model may relay. Inserting leaves a model dirty, so many
 * tests call setDirty(false) after filling it to make a later change visible. Where a
 * QAbstractItemModelTester is attached, it checks the model's row signals alongside the test's own
 * comparisons.
 */
#include "QmlObjectListModel.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

// A member that declares both relayed signals and a writable dirty property.
class DirtyMember : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)
public:
    using QObject::QObject;
    bool dirty() const { return _dirty; }
    void setDirty(bool dirty)
    {
        // Signals a real change only, so writing the same value twice emits once; the tests that
        // count dirtyChanged rely on this.
        if (_dirty != dirty) {
            _dirty = dirty;
            emit dirtyChanged(dirty);
        }
    }
    int cleanWrites = 0;
signals:
    void dirtyChanged(bool dirty);
    void anyFactChanged();
private:
    bool _dirty = false;
};

// A member that only declares anyFactChanged.
class FactOnlyMember : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void anyFactChanged();
};

// A member that still says it changed as it goes.
class LoudMember : public DirtyMember
{
    Q_OBJECT
public:
    using DirtyMember::DirtyMember;
    // Runs before the base destructors, so the object's connections still exist and any receiver
    // still linked hears true, whatever _dirty holds at that moment.
    ~LoudMember() override { emit dirtyChanged(true); }
};

class QmlObjectListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void newModelIsEmptyAndClean();
    void appendEmitsRowsCountThenDirty();
    // Qt Test pairs a slot with its "_data" slot by name and runs the test once per row added
    // there, so both names must change together.
    void relayDependsOnInsertIndex_data();
    void relayDependsOnInsertIndex();
    void listInsertSkipsRelayOnlyAtIndexZero();
    void emptyListInsertStillCountsAndDirties();
    void setDirtyFalseCleansMembers();
    void setDirtyOnCleanModelIsSilent();
    void memberTurningCleanNeverClearsModel();
    void removeAtUnlinksAndReturnsObject();
    void removeAtUsesRemovalIndexForAnyFactLink();
    void removeIfPresentMissingIsSilent();
    void clearResetsAndKeepsDirty();
    void clearedObjectStillRelaysDirty();
    void openResetSuppressesClearSignals();
    void moveRows_data();
    void moveRows();
    void moveOutOfRangeDoesNothing_data();
    void moveOutOfRangeDoesNothing();
    void swapObjectListReturnsOldAndDoesNotLink();
    void swapDuringOpenResetIsSilent();
    void setDataRoles();
    void dataAndRoleNames();
    void outOfRangeInsertClampsAndWarns_data();
    void outOfRangeInsertClampsAndWarns();
    void removeRowsOutsideListKeepsListIntact();
    void unmatchedResetCallsWarn();
    void clearAndDeleteContentsDefersDeletion();
    void insertedObjectsAreProgramOwned();
    void valueCastsToClass();
    void appendIfNotPresentSkipsDuplicates();
    void deleteListAndContentsDefersEverything();
    void membersHeldApartFromTheListsParent_data();
    void membersHeldApartFromTheListsParent();
    void heldMembersGoWithTheListAfterTheViews();
};

void QmlObjectListModelTest::newModelIsEmptyAndClean()
{
    QmlObjectListModel model;
    QCOMPARE(model.count(), 0);
    QVERIFY(model.empty());
    QCOMPARE(model.dirty(), false);
    // Reading past the end gives a null pointer from both get() and operator[], and an invalid
    // QVariant from data(), so callers can probe an empty model.
    QCOMPARE(model.get(0), nullptr);
    QCOMPARE(model[0], nullptr);
    QVERIFY(!model.data(model.index(0, 0), QmlObjectListModel::ObjectRole).isValid());
}

void QmlObjectListModelTest::appendEmitsRowsCountThenDirty()
{
    QmlObjectListModel model;
    // Listens to the model's signals and runs consistency checks as they arrive; the QtTest mode
    // turns a violation into a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // All three lambdas write into one list, which shows the order between different signals;
    // separate spies would give counts only.
    QStringList order;
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        order << QStringLiteral("rows %1-%2").arg(first).arg(last);
    });
    connect(&model, &QmlObjectListModel::countChanged, this, [&](int c) { order << QStringLiteral("count %1").arg(c); });
    connect(&model, &QmlObjectListModel::dirtyChanged, this, [&](bool d) { order << QStringLiteral("dirty %1").arg(d); });

    QObject object;
    model.append(&object);

    // Views learn of the row first, then the count changes, then the flag. One object appended to
    // an empty model gives row 0-0, count 1 and dirty true, which prints as 1.
    QCOMPARE(order, QStringList({"rows 0-0", "count 1", "dirty 1"}));
    QCOMPARE(model.get(0), &object);
}

void QmlObjectListModelTest::relayDependsOnInsertIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("relaysAnyFact");
    QTest::newRow("index 0 relays dirty only") << 0 << false;
    QTest::newRow("index 1 relays both") << 1 << true;
}

void QmlObjectListModelTest::relayDependsOnInsertIndex()
{
    QFETCH(int, index);
    QFETCH(bool, relaysAnyFact);

    QmlObjectListModel model;
    QObject filler;
    // Fills row 0 so that index 1 is in range; in an empty model the insert would be clamped to
    // row 0 and the second case would test the first one again.
    if (index == 1) {
        model.append(&filler);
    }
    DirtyMember member;
    model.insert(index, &member);
    // The insert has made the model dirty. Cleaning it before the spies exist means the one
    // dirtyChanged counted below comes from the member.
    model.setDirty(false);

    QSignalSpy anySpy(&model, &QmlObjectListModel::anyFactChanged);
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    emit member.anyFactChanged();
    member.setDirty(true);

    // The row given at insert decides this link: at index 0 the member's anyFactChanged stays
    // unheard, at index 1 it is relayed once. The dirty relay works in both cases.
    QCOMPARE(anySpy.count(), relaysAnyFact ? 1 : 0);
    QCOMPARE(dirtySpy.count(), 1);
    QCOMPARE(dirtySpy.at(0).at(0).toBool(), true);
    QVERIFY(model.dirty());
}

void QmlObjectListModelTest::listInsertSkipsRelayOnlyAtIndexZero()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FactOnlyMember a, b, c;
    QSignalSpy rowsSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    // A list goes in as one block: a single rowsInserted for rows 0 to 2 and a single countChanged
    // carrying 3, not one of each per object.
    model.insert(0, QmlObjectListModel::containerType{&a, &b, &c});

    QCOMPARE(rowsSpy.count(), 1);
    QCOMPARE(rowsSpy.at(0).at(1).toInt(), 0);
    QCOMPARE(rowsSpy.at(0).at(2).toInt(), 2);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.at(0).at(0).toInt(), 3);

    // The row each object lands on counts, not the index passed for the whole list: a is at row 0
    // and is not relayed, while b at row 1 and c at row 2 are, which makes two signals.
    QSignalSpy anySpy(&model, &QmlObjectListModel::anyFactChanged);
    emit a.anyFactChanged();
    QCOMPARE(anySpy.count(), 0);
    emit b.anyFactChanged();
    emit c.anyFactChanged();
    QCOMPARE(anySpy.count(), 2);
    QCOMPARE(model.get(0), &a);
    QCOMPARE(model.get(2), &c);
}

void QmlObjectListModelTest::emptyListInsertStillCountsAndDirties()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy rowsSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    // Naming the container type selects the list overload. With nothing to insert no row signal
    // goes out, yet countChanged is emitted once and the model turns dirty.
    model.append(QmlObjectListModel::containerType{});
    QCOMPARE(rowsSpy.count(), 0);
    QCOMPARE(countSpy.count(), 1);
    QVERIFY(model.dirty());
}

void QmlObjectListModelTest::setDirtyFalseCleansMembers()
{
    QmlObjectListModel model;
    DirtyMember a, b;
    // Has no dirty property and sits between two members that do, so cleaning must pass over it
    // and still reach b.
    QObject plain;
    model.append(&a);
    model.append(&plain);
    model.append(&b);
    a.setDirty(true);
    b.setDirty(true);
    QVERIFY(model.dirty());

    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    model.setDirty(false);

    QVERIFY(!a.dirty());
    QVERIFY(!b.dirty());
    QVERIFY(!model.dirty());
    // Members relaying their clean state re-announce false; the last one is the model's own.
    QVERIFY(dirtySpy.count() >= 1);
    // Listeners must not see a true while the members are being cleaned, even though each member's
    // own change is relayed during the call.
    for (const auto& args : dirtySpy) {
        QCOMPARE(args.at(0).toBool(), false);
    }
}

void QmlObjectListModelTest::setDirtyOnCleanModelIsSilent()
{
    QmlObjectListModel model;
    DirtyMember a;
    model.append(&a);
    model.setDirty(false);
    a.setDirty(true);  // makes the model dirty again
    model.setDirty(false);
    QVERIFY(!a.dirty());

    // Model clean now; a dirty member that the model did not hear about stays dirty.
    QmlObjectListModel other;
    DirtyMember unlinked;
    // swapObjectList does not link the new objects, so the model stays clean when this one turns
    // dirty on the next line.
    other.swapObjectList({&unlinked});
    unlinked.setDirty(true);
    QSignalSpy spy(&other, &QmlObjectListModel::dirtyChanged);
    // On a model that is already clean this call stops short of the members: no signal is emitted
    // and the member keeps its true.
    other.setDirty(false);
    QCOMPARE(spy.count(), 0);
    QVERIFY(unlinked.dirty());
}

void QmlObjectListModelTest::memberTurningCleanNeverClearsModel()
{
    QmlObjectListModel model;
    DirtyMember a;
    // Done before the append, so the model has heard nothing from this member except through the
    // spy test below.
    a.setDirty(true);
    model.append(&a);
    QVERIFY(model.dirty());

    QSignalSpy spy(&model, &QmlObjectListModel::dirtyChanged);
    // The member announces false, but the relayed signal carries the model's own flag, which is
    // still true. Only setDirty(false) on the model itself cleans it here.
    a.setDirty(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(model.dirty());
}

void QmlObjectListModelTest::removeAtUnlinksAndReturnsObject()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Takes row 0 so that the member sits at row 1, where both of its signals are linked and the
    // removal has two links to undo.
    QObject first;
    DirtyMember a;
    model.append(&first);
    model.append(&a);
    model.setDirty(false);

    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    // The object is handed back to the caller and not deleted; here it lives on the stack. The
    // removal itself counts as a change and makes the model dirty.
    QObject* removed = model.removeAt(1);
    QCOMPARE(removed, &a);
    QCOMPARE(model.count(), 1);
    QCOMPARE(countSpy.count(), 1);
    QVERIFY(model.dirty());

    // Cleaned again so that a leftover link would show up both as a counted signal and as a true
    // flag.
    model.setDirty(false);
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    QSignalSpy anySpy(&model, &QmlObjectListModel::anyFactChanged);
    a.setDirty(true);
    emit a.anyFactChanged();
    QCOMPARE(dirtySpy.count(), 0);
    QCOMPARE(anySpy.count(), 0);
    QVERIFY(!model.dirty());
}

void QmlObjectListModelTest::removeAtUsesRemovalIndexForAnyFactLink()
{
    // Inserted at 1 (linked), moved to 0, removed at 0: the anyFactChanged link stays.
    QmlObjectListModel model;
    QObject first;
    FactOnlyMember member;
    model.append(&first);
    model.append(&member);
    // Moving changes the row but not the links made at insert, so the member now sits at row 0
    // while its anyFactChanged is still relayed.
    model.move(1, 0);
    QCOMPARE(model.get(0), &member);
    model.removeAt(0);

    QSignalSpy anySpy(&model, &QmlObjectListModel::anyFactChanged);
    emit member.anyFactChanged();
    QCOMPARE(anySpy.count(), 1);
}

void QmlObjectListModelTest::removeIfPresentMissingIsSilent()
{
    QmlObjectListModel model;
    QObject in, out;
    model.append(&in);
    model.setDirty(false);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    // An object that is not in the list gives null and leaves count and flag untouched; a present
    // one is removed and returned, as the next call shows.
    QCOMPARE(model.removeIfPresent(&out), nullptr);
    QCOMPARE(countSpy.count(), 0);
    QCOMPARE(dirtySpy.count(), 0);
    QCOMPARE(model.removeIfPresent(&in), &in);
    QCOMPARE(model.count(), 0);
}

void QmlObjectListModelTest::clearResetsAndKeepsDirty()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject a, b;
    model.append(&a);
    model.append(&b);
    QVERIFY(model.dirty());

    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    // Clearing is reported as one reset and one countChanged with 0. The flag keeps the true left
    // by the appends, and no dirtyChanged is emitted.
    model.clear();
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.at(0).at(0).toInt(), 0);
    QCOMPARE(dirtySpy.count(), 0);
    QVERIFY(model.dirty());
}

void QmlObjectListModelTest::clearedObjectStillRelaysDirty()
{
    QmlObjectListModel model;
    DirtyMember a;
    model.append(&a);
    // Unlike removeAt, clear leaves the dirty link in place, so an object that outlives the
    // clearing can still make this model dirty.
    model.clear();
    model.setDirty(false);
    a.setDirty(true);
    QVERIFY(model.dirty());
}

void QmlObjectListModelTest::openResetSuppressesClearSignals()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject old1, a, b;
    model.append(&old1);

    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    QSignalSpy insertSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removeSpy(&model, &QAbstractItemModel::rowsRemoved);
    // From here to endReset the row signals and the reset signal of clear are held back, so views
    // are told once that the whole list changed.
    model.beginReset();
    model.clear();
    QCOMPARE(countSpy.count(), 0);
    model.append(&a);
    model.append(&b);
    // Added and removed again inside the reset, to show that a removal is kept from the views just
    // like an insert.
    QObject dropped;
    model.append(&dropped);
    model.removeAt(2);
    model.endReset();

    // The views hear of the rebuilt list once, by the reset, not row by row inside it.
    QCOMPARE(insertSpy.count(), 0);
    QCOMPARE(removeSpy.count(), 0);
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(model.count(), 2);
    // The count still follows each change.
    QList<int> counts;
    // QSignalSpy is a QList, and qAsConst keeps the range loop from detaching it.
    for (const QList<QVariant>& each : qAsConst(countSpy)) {
        counts << each.at(0).toInt();
    }
    // The clear adds no entry. The three appends give 1, 2 and 3, and the removal brings it back
    // to 2.
    QCOMPARE(counts, QList<int>({ 1, 2, 3, 2 }));
    QCOMPARE(model.get(0), &a);
    QCOMPARE(model.get(1), &b);
}

void QmlObjectListModelTest::moveRows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expectedOrder");
    // The reported rows are the arguments of rowsMoved. Qt's destination is the row, counted
    // before the move, in front of which the item lands. A move down therefore reports one more
    // than the target: 0 to 2 turns abcd into bcad and reports 3.
    QTest::addColumn<int>("reportedSource");
    QTest::addColumn<int>("reportedDestination");
    // A step down by one is reported as its mirror image: instead of c going from 2 to 3, d goes
    // from 3 to in front of 2. Both give abdc.
    QTest::newRow("neighbours 2->3") << 2 << 3 << "abdc" << 3 << 2;
    QTest::newRow("up 3->0") << 3 << 0 << "dabc" << 3 << 0;
    QTest::newRow("down 0->2") << 0 << 2 << "bcad" << 0 << 3;
    QTest::newRow("down 0->3") << 0 << 3 << "bcda" << 0 << 4;
}

void QmlObjectListModelTest::moveRows()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expectedOrder);
    QFETCH(int, reportedSource);
    QFETCH(int, reportedDestination);

    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject objects[4];
    const QString names = QStringLiteral("abcd");
    for (int i = 0; i < 4; ++i) {
        objects[i].setObjectName(names.at(i));
        model.append(&objects[i]);
    }
    model.setDirty(false);

    // A proxy-free view mirror: apply the reported move and compare with the model.
    QStringList view;
    for (int i = 0; i < 4; ++i) {
        view << names.at(i);
    }
    QSignalSpy moveSpy(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    model.move(from, to);

    QCOMPARE(moveSpy.count(), 1);
    // The arguments of rowsMoved are parent, first, last, destination parent and destination row,
    // hence the positions 1 and 4.
    const int src = moveSpy.at(0).at(1).toInt();
    const int dst = moveSpy.at(0).at(4).toInt();
    QCOMPARE(src, reportedSource);
    QCOMPARE(dst, reportedDestination);
    const QString moved = view.takeAt(src);
    // Taking the item out shifts everything behind it up by one, so a destination below the source
    // drops by one. For 0 to 3 the reported 4 becomes 3, which gives bcda.
    view.insert(dst > src ? dst - 1 : dst, moved);

    QString actual;
    for (int i = 0; i < 4; ++i) {
        actual += model.get(i)->objectName();
    }
    QCOMPARE(actual, expectedOrder);
    // Checks the signal and not just the list: a view that follows the reported move must end in
    // the same order as the model.
    QCOMPARE(view.join(QString()), expectedOrder);
    QCOMPARE(model.get(to), &objects[from]);
    // Reordering changes neither the count nor the dirty flag, so a caller that treats order as
    // data to save must mark the model itself.
    QCOMPARE(countSpy.count(), 0);
    QCOMPARE(dirtySpy.count(), 0);
}

void QmlObjectListModelTest::moveOutOfRangeDoesNothing_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("same") << 1 << 1;
    QTest::newRow("negative from") << -1 << 0;
    // The target is a row and not a gap between rows: with four objects the last valid one is 3,
    // so 4 is refused.
    QTest::newRow("to past end") << 0 << 4;
}

void QmlObjectListModelTest::moveOutOfRangeDoesNothing()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QmlObjectListModel model;
    QObject objects[4];
    for (auto& o : objects) {
        model.append(&o);
    }
    QSignalSpy moveSpy(&model, &QAbstractItemModel::rowsMoved);
    model.move(from, to);
    QCOMPARE(moveSpy.count(), 0);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(model.get(i), &objects[i]);
    }
}

void QmlObjectListModelTest::swapObjectListReturnsOldAndDoesNotLink()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject a;
    DirtyMember fresh;
    model.append(&a);
    model.setDirty(false);

    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    // The old objects come back to the caller, and the views get one reset and one countChanged.
    const auto old = model.swapObjectList({&fresh});
    QCOMPARE(old, QmlObjectListModel::containerType({&a}));
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(model.get(0), &fresh);

    // The new object was not linked and the swap did not touch the flag, so the model stays clean.
    fresh.setDirty(true);
    QVERIFY(!model.dirty());
}

void QmlObjectListModelTest::swapDuringOpenResetIsSilent()
{
    QmlObjectListModel model;
    QObject a;
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.beginReset();
    // Inside an open reset the count goes from 0 to 1 without countChanged, and endReset does not
    // make up for it; listeners have to read count() after the reset.
    model.swapObjectList({&a});
    QCOMPARE(countSpy.count(), 0);
    model.endReset();
    QCOMPARE(countSpy.count(), 0);
    QCOMPARE(model.count(), 1);
}

void QmlObjectListModelTest::setDataRoles()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject a, b, replacement;
    model.append(&a);
    model.append(&b);

    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    // The text role cannot be written: the call returns false, emits nothing and leaves the row as
    // it was.
    QVERIFY(!model.setData(model.index(1, 0), QVariant::fromValue<QObject*>(&replacement), QmlObjectListModel::TextRole));
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(model.get(1), &b);

    // The object role swaps the pointer in place, and dataChanged covers row 1 alone.
    QVERIFY(model.setData(model.index(1, 0), QVariant::fromValue<QObject*>(&replacement), QmlObjectListModel::ObjectRole));
    QCOMPARE(model.get(1), &replacement);
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(changedSpy.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changedSpy.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(model.get(0), &a);
}

void QmlObjectListModelTest::dataAndRoleNames()
{
    QmlObjectListModel model;
    QObject a;
    a.setObjectName(QStringLiteral("alpha"));
    model.append(&a);
    const auto roles = model.roleNames();
    // The numbers are written out, starting at Qt::UserRole, so renumbering the roles in the model
    // fails here. Role 257 yields the objectName.
    QCOMPARE(roles.value(256), QByteArray("object"));
    QCOMPARE(roles.value(257), QByteArray("text"));
    QCOMPARE(roles.count(), 2);
    QCOMPARE(model.data(model.index(0, 0), 256).value<QObject*>(), &a);
    QCOMPARE(model.data(model.index(0, 0), 257).toString(), QStringLiteral("alpha"));
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), 256).isValid());
}

void QmlObjectListModelTest::outOfRangeInsertClampsAndWarns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedRow");
    QTest::newRow("negative") << -3 << 0;
    // With two objects in the list, 7 is pulled back to 2, which appends, and -3 is raised to 0.
    QTest::newRow("past end") << 7 << 2;
}

void QmlObjectListModelTest::outOfRangeInsertClampsAndWarns()
{
    QFETCH(int, index);
    QFETCH(int, expectedRow);
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject a, b, c;
    model.append(&a);
    model.append(&b);
    // Must be registered before the call that warns; Qt Test also fails the test if the message
    // does not come. The text carries the requested index and the count before the insert.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Invalid index index:count %1 2").arg(index)));
    model.insert(index, &c);
    QCOMPARE(model.count(), 3);
    QCOMPARE(model.get(expectedRow), &c);
}

void QmlObjectListModelTest::removeRowsOutsideListKeepsListIntact()
{
    QmlObjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject a, b, c;
    model.append(QmlObjectListModel::containerType{&a, &b, &c});

    QTest::ignoreMessage(QtWarningMsg, "Invalid rows position:rows:count 1 5 3");
    // Five rows from row 1 would reach past the three present, so the removal is cut to rows 1 and
    // 2 and still returns true.
    QVERIFY(model.removeRows(1, 5));
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.get(0), &a);

    QTest::ignoreMessage(QtWarningMsg, "Invalid position position:count 4 1");
    // The position lies outside the one remaining row: nothing is removed, yet the result is true,
    // so it does not tell a caller whether rows went away.
    QVERIFY(model.removeRows(4, 1));
    QCOMPARE(model.count(), 1);

    QTest::ignoreMessage(QtWarningMsg, "Invalid index index:count 3 1");
    QCOMPARE(model.removeAt(3), nullptr);
    QCOMPARE(model.count(), 1);
}

void QmlObjectListModelTest::unmatchedResetCallsWarn()
{
    QmlObjectListModel model;
    QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::endReset begin not set");
    model.endReset();
    model.beginReset();
    // Resets do not nest: a second beginReset while one is open draws a warning.
    QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::beginReset already set");
    model.beginReset();
    model.endReset();
}

void QmlObjectListModelTest::clearAndDeleteContentsDefersDeletion()
{
    QmlObjectListModel model;
    // QPointer turns null when its object is destroyed, which lets the test ask whether the object
    // still lives.
    QPointer<QObject> a = new QObject;
    QPointer<QObject> b = new QObject;
    model.append(a.data());
    model.append(b.data());
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.clearAndDeleteContents();
    QCOMPARE(model.count(), 0);
    QCOMPARE(countSpy.count(), 1);
    QVERIFY(a);  // still alive until the event loop runs deferred deletes
    // No event loop runs inside a test slot, so the pending deletes have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    QVERIFY(!b);
}

void QmlObjectListModelTest::insertedObjectsAreProgramOwned()
{
    QmlObjectListModel model;
    QObject a;
    // Starts from the opposite ownership so that the check proves the append changed it. With C++
    // ownership the QML engine does not garbage-collect the object.
    QQmlEngine::setObjectOwnership(&a, QQmlEngine::JavaScriptOwnership);
    model.append(&a);
    QCOMPARE(QQmlEngine::objectOwnership(&a), QQmlEngine::CppOwnership);
}

void QmlObjectListModelTest::valueCastsToClass()
{
    QmlObjectListModel model;
    DirtyMember member;
    QObject plain;
    model.append(&member);
    model.append(&plain);
    QCOMPARE(model.value<DirtyMember*>(0), &member);
    // The typed accessor gives null for a member of another class instead of a wrongly typed
    // pointer.
    QCOMPARE(model.value<DirtyMember*>(1), nullptr);
}

void QmlObjectListModelTest::appendIfNotPresentSkipsDuplicates()
{
    QmlObjectListModel model;
    QObject a, b;
    model.appendIfNotPresent(&a);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.appendIfNotPresent(&a);
    QCOMPARE(countSpy.count(), 0);
    model.appendIfNotPresent(&b);
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.get(1), &b);
}

void QmlObjectListModelTest::deleteListAndContentsDefersEverything()
{
    // On the heap because deleteListAndContents also deletes the model itself.
    auto* model = new QmlObjectListModel;
    QPointer<QmlObjectListModel> modelGuard(model);
    QPointer<QObject> a = new QObject;
    model->append(a.data());
    QSignalSpy resetSpy(model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(model, &QmlObjectListModel::countChanged);
    model->deleteListAndContents();
    QVERIFY(a);
    QVERIFY(modelGuard);
    // The call only schedules the deletes: list and member are both alive afterwards, and neither
    // a reset nor a count change has been announced yet.
    QCOMPARE(resetSpy.count(), 0);
    QCOMPARE(countSpy.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    QVERIFY(!modelGuard);
}

void QmlObjectListModelTest::membersHeldApartFromTheListsParent_data()
{
    QTest::addColumn<bool>("apart");
    QTest::newRow("held apart") << true;
    QTest::newRow("default") << false;
}

// What the script engine's collector walks from the list's parent: the members held apart
// are not there, and still belong to the list; objects of others stay where they are.
void QmlObjectListModelTest::membersHeldApartFromTheListsParent()
{
    QFETCH(bool, apart);
    QObject owner;
    QObject other;
    auto* list = new QmlObjectListModel(&owner);
    // Set before any member goes in, so that both the append and the list insert below run with
    // the chosen mode.
    list->setHoldsMembersApart(apart);
    auto* first = new DirtyMember(list);
    auto* second = new DirtyMember(list);
    // A child of the list that is not inserted; it has to stay visible under the owner in both
    // modes.
    auto* notPutIn = new DirtyMember(list);
    auto* foreign = new DirtyMember(&other);
    list->append(first);
    list->insert(0, QList<QObject*> { second, foreign });

    // findChildren searches recursively by default, so it reaches the list's own children through
    // the owner.
    const QList<DirtyMember*> underOwner = owner.findChildren<DirtyMember*>();
    QCOMPARE(underOwner.contains(first), !apart);
    QCOMPARE(underOwner.contains(second), !apart);
    QVERIFY(underOwner.contains(notPutIn));
    QVERIFY(!underOwner.contains(foreign));
    QCOMPARE(foreign->parent(), &other);
    for (QObject* member : { static_cast<QObject*>(first), static_cast<QObject*>(second), static_cast<QObject*>(notPutIn) }) {
        // Ownership can be asked for in the same way whether a member is held apart, is an
        // ordinary child, or was not put in at all.
        QCOMPARE(QmlObjectListModel::owningList(member), list);
    }
    // Being in the list does not make the list its owner: this one belongs to another parent, so
    // the answer is null, as it is for a null argument.
    QCOMPARE(QmlObjectListModel::owningList(foreign), nullptr);
    QCOMPARE(QmlObjectListModel::owningList(nullptr), nullptr);

    // Still relayed as any member.
    list->setDirty(false);
    first->setDirty(true);
    QVERIFY(list->dirty());
}

// The list gone: the views were told while its members still lived, the members go with
// it (one taken out of it as well), a word of theirs as they go no longer reaches it, and
// objects of others stay.
void QmlObjectListModelTest::heldMembersGoWithTheListAfterTheViews()
{
    // Declared first so that it outlives the list; it owns the foreign member and is the context
    // object for the two connections below.
    QObject other;
    auto* list = new QmlObjectListModel;
    list->setHoldsMembersApart(true);
    QPointer<QObject> kept = new LoudMember(list);
    QPointer<QObject> takenOut = new LoudMember(list);
    QPointer<QObject> foreign = new LoudMember(&other);
    list->append(kept.data());
    list->append(takenOut.data());
    list->append(foreign.data());
    // Leaves the rows but still belongs to the list, which must therefore destroy it later on.
    QCOMPARE(list->removeAt(1), takenOut.data());
    list->setDirty(false);

    int resets = 0;
    bool aliveAtReset = false;
    connect(list, &QAbstractItemModel::modelReset, &other, [&]() {
        ++resets;
        // When the reset arrives the rows are already gone while both owned members still exist,
        // so a view can let go of them before they are destroyed.
        aliveAtReset = kept && takenOut && list->count() == 0;
    });
    int listDirtied = 0;
    // Counts into a local variable, which can still be read after the sender has been deleted.
    connect(list, &QmlObjectListModel::dirtyChanged, &other, [&](bool dirty) { listDirtied += dirty ? 1 : 0; });
    delete list;
    QCOMPARE(resets, 1);
    QVERIFY(aliveAtReset);
    QVERIFY(!kept);
    QVERIFY(!takenOut);
    QVERIFY(foreign);
    // Each LoudMember emits true from its destructor, so zero shows that the list no longer
    // relayed its members when they went.
    QCOMPARE(listDirtied, 0);
}

// Creates a QCoreApplication without any GUI, which is enough for the posted deletes above. The
// moc include that follows is needed because the Q_OBJECT classes are declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(QmlObjectListModelTest)
#include "QmlObjectListModelTest.moc"

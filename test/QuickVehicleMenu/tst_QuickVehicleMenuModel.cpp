// The menu's rows, their list model and the filtered views, and the menu's tables.

#include "QuickVehicleMenu/QuickVehicleMenuModel.h"
#include "QuickVehicleMenu/QuickVehicleMenuTables.h"
#include "QuickVehicleMenu/VehicleStatusMenuItems.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using Status = QuickVehicleMenuItem::PageStatus;

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per table row. Models and items are created
// inside the test that uses them, so no test depends on rows left by another.
class QuickVehicleMenuModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test, so the registration is in place for
    // all of them.
    void initTestCase() { QuickVehicleMenuItem::registerMetaType(); }
    void settersAnnounceOnlyChanges_data();
    void settersAnnounceOnlyChanges();
    void setDataNotifiesEvenWithoutChange();
    void statusRoleConverts_data();
    void statusRoleConverts();
    void rolesAndDisplayRole();
    void findByTextRolesOnly();
    void removeRowsRanges_data();
    void removeRowsRanges();
    void removedRowIsDeletedAndDisconnected();
    void clearEmptyModel();
    void hiddenRowsLeaveTheViewAndGetAddressesVisibleRows();
    void tables();

private:
    // Builds a row with no QObject parent, so the caller has to hand it to a model. It starts with
    // status Success, which matters to tests that check a status change.
    static QuickVehicleMenuItem* row(const QString& title, bool visible = true)
    {
        return new QuickVehicleMenuItem(nullptr, title, QStringLiteral("icon"), QStringLiteral("page"), true, QString(),
                                        QuickVehicleMenuItem::Success, visible);
    }
};

void QuickVehicleMenuModelTest::settersAnnounceOnlyChanges_data()
{
    QTest::addColumn<int>("setter");
    // The numbers 0 to 6 are the switch cases in the test. A further setter needs both a higher
    // bound here and its own case there; without the case, apply(true) would do nothing and the
    // count of 1 would fail.
    for (int i = 0; i < 7; i++) {
        QTest::newRow(QByteArray::number(i).constData()) << i;
    }
}

void QuickVehicleMenuModelTest::settersAnnounceOnlyChanges()
{
    QFETCH(int, setter);
    QuickVehicleMenuItem item(nullptr, QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("c"), true,
                              QStringLiteral("d"), QuickVehicleMenuItem::Success, true);
    QList<const QuickVehicleMenuItem*> spy;
    connect(&item, &QuickVehicleMenuItem::dataChanged, this, [&spy](const QuickVehicleMenuItem* row) { spy << row; });
    // With change false, the setter gets back whatever the item holds at that moment, so the same
    // call works before and after the real change. For setter 0 that is first "t" over "t", later
    // "t2" over "t2".
    auto apply = [&](bool change) {
        switch (setter) {
        case 0: item.setTitle(change ? QStringLiteral("t2") : item.title()); break;
        case 1: item.setIconPath(change ? QStringLiteral("i2") : item.iconPath()); break;
        case 2: item.setContentPath(change ? QStringLiteral("c2") : item.contentPath()); break;
        case 3: item.setDescription(change ? QStringLiteral("d2") : item.description()); break;
        case 4: item.setStatus(change ? QuickVehicleMenuItem::Failure : item.status()); break;
        case 5: item.setVisible(change ? false : item.visible()); break;
        case 6: item.setClickable(change ? false : item.clickable()); break;
        }
    };
    apply(false);
    QCOMPARE(spy.count(), 0);
    apply(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), &item);
    apply(false);
    QCOMPARE(spy.count(), 1);
}

void QuickVehicleMenuModelTest::setDataNotifiesEvenWithoutChange()
{
    QuickVehicleMenuModel model;
    model.append(row(QStringLiteral("a")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex idx = model.index(0, 0);
    QVERIFY(model.setData(idx, QStringLiteral("new"), QuickVehicleMenuModel::DescriptionRole));
    QCOMPARE(changed.count(), 2);   // the row's own announcement, then setData's
    QCOMPARE(model.data(idx, QuickVehicleMenuModel::DescriptionRole).toString(), QStringLiteral("new"));
    QVERIFY(model.setData(idx, QStringLiteral("new"), QuickVehicleMenuModel::DescriptionRole));
    // The repeated text makes the item's setter stay silent, but setData still emits its own
    // signal: 2 + 1 = 3.
    QCOMPARE(changed.count(), 3);
    // Qt::UserRole + 20 is 276, beyond the last role at 262. This write and the one to row 1 of a
    // one-row model return false and emit nothing.
    QVERIFY(!model.setData(idx, 1, Qt::UserRole + 20));
    QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("x"), QuickVehicleMenuModel::TitleRole));
    QCOMPARE(changed.count(), 3);
    QVERIFY(!model.data(model.index(3, 0), QuickVehicleMenuModel::TitleRole).isValid());
}

void QuickVehicleMenuModelTest::statusRoleConverts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("integer") << QVariant(3) << int(QuickVehicleMenuItem::Warning);
    QTest::newRow("enum") << QVariant::fromValue(QuickVehicleMenuItem::Processing) << int(QuickVehicleMenuItem::Processing);
    QTest::newRow("number text") << QVariant(QStringLiteral("2")) << int(QuickVehicleMenuItem::Failure);
    // Text without a number is not refused: setData still returns true and the status becomes
    // Success.
    QTest::newRow("no number") << QVariant(QStringLiteral("abc")) << int(QuickVehicleMenuItem::Success);
}

void QuickVehicleMenuModelTest::statusRoleConverts()
{
    QFETCH(QVariant, value);
    QFETCH(int, status);
    QuickVehicleMenuModel model;
    QuickVehicleMenuItem* item = row(QStringLiteral("a"));
    // row() creates items with Success, so without this reset the "no number" case would pass even
    // if setData never touched the status.
    item->setStatus(QuickVehicleMenuItem::None);
    model.append(item);
    QVERIFY(model.setData(model.index(0, 0), value, QuickVehicleMenuModel::StatusRole));
    QCOMPARE(int(item->status()), status);
    QCOMPARE(model.data(model.index(0, 0), QuickVehicleMenuModel::StatusRole).toInt(), status);
}

void QuickVehicleMenuModelTest::rolesAndDisplayRole()
{
    QuickVehicleMenuModel model;
    model.append(row(QStringLiteral("Overview")));
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.size(), 7);
    // The display role is answered by data() with the title, yet it is not listed among the role
    // names.
    QVERIFY(!roles.contains(Qt::DisplayRole));
    // Qt::UserRole is 256, so the seven roles run from 256 to 262. Inserting a role in between
    // shifts the numbers checked here.
    QCOMPARE(roles.value(256), QByteArray("title"));
    QCOMPARE(roles.value(262), QByteArray("clickable"));
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole), model.data(model.index(0, 0), 256));
    QVERIFY(!model.data(model.index(0, 0), 300).isValid());
}

void QuickVehicleMenuModelTest::findByTextRolesOnly()
{
    QuickVehicleMenuModel empty;
    empty.find(true, QuickVehicleMenuModel::VisibleRole);     // no row, no warning

    QuickVehicleMenuModel model;
    model.append(row(QStringLiteral("Overviews")));
    model.append(row(QStringLiteral("Overview")));
    model.append(row(QStringLiteral("Overview")));
    // Row 0 holds "Overviews", so a prefix match would return 0. Rows 1 and 2 have equal titles,
    // and the first one wins.
    QCOMPARE(model.find(QStringLiteral("Overview"), QuickVehicleMenuModel::TitleRole).row(), 1);
    QVERIFY(!model.find(QStringLiteral("overview"), QuickVehicleMenuModel::TitleRole).isValid());
    // Searching by pointer tells apart rows with the same title.
    QCOMPARE(model.find(model.itemAt(2)).row(), 2);
    for (int i = 0; i < 3; i++) {
        // Qt Test fails a test when an announced message does not arrive, so the two searches
        // below must log this warning at least three times between them.
        QTest::ignoreMessage(QtWarningMsg, "QuickVehicleMenuModel::find: Cannot search by these roles, keep index invalid");
    }
    QVERIFY(!model.find(true, QuickVehicleMenuModel::VisibleRole).isValid());
    QVERIFY(!model.find(QStringLiteral("Overview"), Qt::DisplayRole).isValid());
}

void QuickVehicleMenuModelTest::removeRowsRanges_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("left");
    QTest::newRow("past the end") << 2 << 1 << false << 2;
    QTest::newRow("negative row") << -1 << 1 << false << 2;
    // The model has two rows, and 1 + 2 = 3 reaches past the end. The call removes nothing instead
    // of trimming the range to the one row that exists.
    QTest::newRow("too many") << 1 << 2 << false << 2;
    QTest::newRow("negative count") << 0 << -1 << false << 2;
    QTest::newRow("both") << 0 << 2 << true << 0;
    QTest::newRow("last") << 1 << 1 << true << 1;
}

void QuickVehicleMenuModelTest::removeRowsRanges()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, removed);
    QFETCH(int, left);
    QuickVehicleMenuModel model;
    // The fetched int named row hides the helper, hence this->row. A QPointer turns null when its
    // object is deleted, which lets the test count survivors.
    QPointer<QuickVehicleMenuItem> first = this->row(QStringLiteral("a"));
    QPointer<QuickVehicleMenuItem> second = this->row(QStringLiteral("b"));
    model.append(first);
    model.append(second);
    QCOMPARE(model.removeRows(row, count), removed);
    QCOMPARE(model.rowCount(), left);
    // No event loop runs in between, so removed items must be deleted before removeRows returns.
    QCOMPARE(int(!first.isNull()) + int(!second.isNull()), left);
}

void QuickVehicleMenuModelTest::removedRowIsDeletedAndDisconnected()
{
    QObject owner;
    QuickVehicleMenuModel model;
    QPointer<QuickVehicleMenuItem> item = new QuickVehicleMenuItem(&owner, QStringLiteral("a"), QString(), QString(), true,
                                                                   QString(), QuickVehicleMenuItem::Success, true);
    model.insert(item, 0);
    // Inserting at 0 again pushes the first item down to row 1.
    model.insert(row(QStringLiteral("b")), 0);
    QCOMPARE(model.find(item.data()).row(), 1);
    // The item is still its owner's child, so insert does not take over the parent.
    QCOMPARE(owner.children().size(), 1);
    QVERIFY(model.removeRows(1, 1));
    QVERIFY(item.isNull());
    // Deleting a QObject takes it out of its parent's child list, so the owner will not delete it
    // again.
    QVERIFY(owner.children().isEmpty());
}

void QuickVehicleMenuModelTest::clearEmptyModel()
{
    QuickVehicleMenuModel model;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Clearing an empty model counts as success and announces no removal.
    QVERIFY(model.clear());
    QCOMPARE(removed.count(), 0);
    model.append(row(QStringLiteral("a")));
    model.append(row(QStringLiteral("b")));
    QVERIFY(model.clear());
    QCOMPARE(model.rowCount(), 0);
    // Two rows give two signals, so clear removes them one at a time and not as one range.
    QCOMPARE(removed.count(), 2);
}

void QuickVehicleMenuModelTest::hiddenRowsLeaveTheViewAndGetAddressesVisibleRows()
{
    QuickVehicleMenuModel model;
    ExtraMenuProxyModel proxy;
    setMenuVisibilityFilter(&proxy, &model);
    model.append(row(QStringLiteral("a")));
    model.append(row(QStringLiteral("b")));
    model.append(row(QStringLiteral("c"), false));
    QCOMPARE(proxy.rowCount(), 2);
    // Hiding a row after it was added must refilter the view at once: "a" leaves, and view row 0
    // now stands for model row 1, "b".
    model.itemAt(0)->setVisible(false);
    QCOMPARE(proxy.rowCount(), 1);
    const QVariantMap first = proxy.get(0);
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("b"));
    // One key for each of the seven roles.
    QCOMPARE(first.keys().size(), 7);
    QCOMPARE(first.value(QStringLiteral("content")).toString(), QStringLiteral("page"));
    QVERIFY(proxy.get(-1).isEmpty());
    QVERIFY(proxy.get(proxy.rowCount()).isEmpty());
    model.itemAt(2)->setVisible(true);
    // The view now holds "b" and "c", so view row 1 is model row 2.
    QCOMPARE(proxy.get(1).value(QStringLiteral("title")).toString(), QStringLiteral("c"));
    QCOMPARE(model.rowCount(), 3);
}

void QuickVehicleMenuModelTest::tables()
{
    using namespace quick_vehicle_menu;
    // Names must match a whole entry; an unknown one gives an empty string.
    QVERIFY(contentFor(QStringLiteral("Checklist")).isEmpty());
    QCOMPARE(contentFor(QStringLiteral("Preflight checklist")), QStringLiteral("qrc:/QuickVehicleMenu/PreFlightMenuItem.qml"));
    QCOMPARE(contentFor(QStringLiteral("Vehicle")), QStringLiteral("qrc:/checklists/PreFlightCheckList.qml"));
    QCOMPARE(kMapContentItem.size(), 10);
    QCOMPARE(kTabAlwaysClickable, (QSet<QString> { "Overview", "More", "Cloud" }));
    // List comparison also checks the order, unlike the set above.
    QCOMPARE(kStorageRequiredParameters, (QStringList { "SYS_DM_BACKEND", "SDLOG_MODE", "SDLOG_NO_POS_DAT", "MAV_STL_MODE_EN" }));
    QCOMPARE(SensorsMenuItem::_deviceIDs, (QStringList { "CAL_GYRO0_ID", "CAL_ACC0_ID" }));
}

// The .moc include below is needed because a Q_OBJECT class is declared in a .cpp file; without it
// the class's meta-object code would be missing at link time.
QTEST_MAIN(QuickVehicleMenuModelTest)
#include "tst_QuickVehicleMenuModel.moc"

// The plan view's editing layers: the mission's items sorted into start, mission and
// end, the names of the mission layer's selection box, the current item moved through
// the layers and the items, and the two end-of-mission inserts.

#include "PlanItemTestSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSegmentModel.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

constexpr double kLat = 47.3977;
constexpr double kLon = 8.5456;

// One item of a test mission: a command, or -1 for a landing pattern; marked as the end
// item or not.
struct Entry {
    int command;
    bool markedEnd = false;
};

class LandingPatternItem : public StubComplexItem
{
public:
    using StubComplexItem::StubComplexItem;
    QString commandName() const override { return QStringLiteral("Landing Pattern"); }
    QString patternName() const override { return QStringLiteral("Landing Pattern"); }
    int sequenceNumber() const override { return _sequence; }
    int lastSequenceNumber() const override { return _sequence + 2; }
    void setSequenceNumber(int sequenceNumber) override { _sequence = sequenceNumber; }

private:
    int _sequence = 0;
};

// Whether the layer list hears a change of the item once: it is linked to the item once.
bool heardOnce(QmlObjectListModel* layers, VisualMissionItem* item)
{
    item->setDirty(false);
    layers->setDirty(false);
    QSignalSpy layerDirty(layers, &QmlObjectListModel::dirtyChanged);
    item->setDirty(true);
    return layerDirty.count() == 1;
}

} // namespace

Q_DECLARE_METATYPE(QList<Entry>)

class MissionSegmentModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layers_data();
    void layers();
    void selection();
    void currentEntryFollowsEdits_data();
    void currentEntryFollowsEdits();
    void layerChangesMoveTheCurrentItem();
    void endOfMissionInserts();
    void sortingAgainHearsEachItemOnce();
    void selectionKeepsTheLayers();
    void layersSortedAhead_data();
    void layersSortedAhead();
    void layersSortedAheadOfARenumbering();

private:
    // A started plan-view plan holding the entries after its settings item.
    void _fill(PlanMasterController& master, const QList<Entry>& entries);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    Vehicle* _quad = nullptr;
};

void MissionSegmentModelTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void MissionSegmentModelTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionSegmentModelTest::init()
{
    _bed.reset();
}

void MissionSegmentModelTest::_fill(PlanMasterController& master, const QList<Entry>& entries)
{
    MissionController* controller = master.missionController();
    QmlObjectListModel* items = controller->visualItems();
    for (int i = 0; i < entries.count(); i++) {
        const Entry& entry = entries[i];
        VisualMissionItem* item = nullptr;
        const double lat = kLat + 0.001 * (i + 1);
        if (entry.command == -1) {
            item = new LandingPatternItem(&master, items);
        } else if (entry.command == MAV_CMD_NAV_TAKEOFF) {
            item = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, &master, false, controller->settingsItem(), items);
            item->setCoordinate(QGeoCoordinate(lat, kLon, 20));
        } else {
            const bool positioned = entry.command != MAV_CMD_DO_SET_ROI_NONE;
            MissionItem record(0, static_cast<MAV_CMD>(entry.command), MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                               positioned ? lat : 0, positioned ? kLon : 0, 30, true, false);
            item = new SimpleMissionItem(&master, false, record, items);
        }
        item->setIsMissionEndItem(entry.markedEnd);
        items->append(item);
    }
    QVERIFY(QMetaObject::invokeMethod(controller, "_recalcAll"));
}

// Each item goes to one layer; the mission layer's names are the command names, a
// waypoint's with its displayed number.
void MissionSegmentModelTest::layers_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("endPosition");      // in the controller's list; -1: none
    QTest::addColumn<bool>("takeoff");

    QTest::newRow("takeoff, three waypoints, final loiter")
        << QList<Entry>({ { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT },
                          { MAV_CMD_NAV_LOITER_UNLIM } })
        << QStringList({ "Waypoint 2", "Waypoint 3", "Waypoint 4" }) << 5 << true;
    QTest::newRow("loiter not last stays in the mission")
        << QList<Entry>({ { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_LOITER_UNLIM }, { MAV_CMD_NAV_WAYPOINT } })
        << QStringList({ "Waypoint 1", "Orbit", "Waypoint 3" }) << -1 << false;
    QTest::newRow("marked end item")
        << QList<Entry>({ { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_RETURN_TO_LAUNCH, true } })
        << QStringList({ "Waypoint 1" }) << 2 << false;
    QTest::newRow("landing pattern, ROI named by command")
        << QList<Entry>({ { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_DO_SET_ROI_LOCATION }, { MAV_CMD_NAV_WAYPOINT }, { -1 } })
        << QStringList({ "Point of Interest", "Waypoint 2" }) << 4 << true;
    QTest::newRow("settings item only") << QList<Entry>() << QStringList() << -1 << false;
}

void MissionSegmentModelTest::layers()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QStringList, names);
    QFETCH(int, endPosition);
    QFETCH(bool, takeoff);

    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, entries);
    MissionSegmentModel* model = controller->missionSegmentModel();
    QSignalSpy namesChanged(model, &MissionSegmentModel::visualItemNamesChanged);
    QSignalSpy itemsChanged(model, &MissionSegmentModel::visualMissionItemsChanged);
    QSignalSpy rowsInserted(model->visualMissionItems(), &QAbstractItemModel::rowsInserted);
    QSignalSpy countChanged(model->visualMissionItems(), &QmlObjectListModel::countChanged);
    model->_controllerVisualItemsChanged();

    QCOMPARE(namesChanged.count(), 1);
    QCOMPARE(itemsChanged.count(), 1);
    // The mission layer is filled in one insert, not one per item.
    QCOMPARE(rowsInserted.count(), names.isEmpty() ? 0 : 1);
    if (!names.isEmpty()) {
        QCOMPARE(rowsInserted.first().at(1).toInt(), 0);
        QCOMPARE(rowsInserted.first().at(2).toInt(), names.count() - 1);
    }
    // Nothing to show in a list that showed nothing is no change of its count.
    QCOMPARE(countChanged.count(), names.isEmpty() ? 0 : 2);
    QCOMPARE(model->visualItemNames(), names);
    QCOMPARE(model->visualMissionItems()->count(), names.count());
    QCOMPARE(model->settingsItem(), static_cast<VisualMissionItem*>(controller->settingsItem()));
    QCOMPARE(model->endMissionItem(),
             endPosition < 0 ? nullptr : controller->visualItems()->value<VisualMissionItem*>(endPosition));
    QCOMPARE(model->vtolTakeoffItem(), takeoff ? static_cast<VisualMissionItem*>(controller->takeoffMissionItem()) : nullptr);
    for (int i = 0; i < model->visualMissionItems()->count(); i++) {
        QCOMPARE(model->getVIForIndex(i), model->visualMissionItems()->value<VisualMissionItem*>(i));
        QVERIFY(model->getVIForIndex(i) != model->endMissionItem());
    }
    QCOMPARE(model->getVIForIndex(-1), nullptr);
    QCOMPARE(model->getVIForIndex(names.count()), nullptr);
    QVERIFY(!model->isMissionEndItem(nullptr, 0));
}

// Stepping goes through the take-off, the mission layer and the end item in the plan's
// order, wrapping at both ends; from the settings item it goes to the first or the last of
// them. Selections outside the mission layer by its index change nothing.
void MissionSegmentModelTest::selection()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT },
                    { MAV_CMD_NAV_LOITER_UNLIM } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    // Selecting sorts the layers again.
    controller->setCurrentPlanViewSeqNum(0, true);
    QCOMPARE(model->visualMissionItems()->count(), 3);
    QCOMPARE(model->getCurrentVisualItemsIndex(), -1);

    // From the settings item (not stepped through): the first of the items, or the last.
    model->chooseNextMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 1);
    controller->setCurrentPlanViewSeqNum(0, false);
    model->choosePreviousMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 5);
    // From the end item, past the end to the take-off, and back.
    model->chooseNextMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 1);
    model->choosePreviousMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 5);
    model->choosePreviousMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 4);

    model->visualMissionItemSelected(0);
    QCOMPARE(controller->currentPlanViewSeqNum(), 2);
    QCOMPARE(model->getCurrentVisualItemsIndex(), 0);
    model->choosePreviousMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 1);
    model->chooseNextMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 2);
    model->chooseNextMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
    QCOMPARE(model->getCurrentVisualItemsIndex(), 1);

    model->visualMissionItemSelected(-1);
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
    model->visualMissionItemSelected(3);
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
}

// The bar's choice names the entry with the current number, whatever was done to the plan
// since it was selected.
void MissionSegmentModelTest::currentEntryFollowsEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("nothing") << QString();
    QTest::newRow("an item before it removed") << QStringLiteral("remove before");
    QTest::newRow("an item inserted before it") << QStringLiteral("insert before");
    QTest::newRow("an item inserted after it") << QStringLiteral("insert after");
    QTest::newRow("the current item removed") << QStringLiteral("remove current");
    QTest::newRow("the settings item selected") << QStringLiteral("settings");
    QTest::newRow("the end item selected") << QStringLiteral("end");
    // Numbers changed under the controller, which has not looked again: the entry now
    // holding the current number is the one named.
    QTest::newRow("numbers swapped unseen") << QStringLiteral("swap");
    QTest::newRow("current item renumbered unseen") << QStringLiteral("renumber");
}

void MissionSegmentModelTest::currentEntryFollowsEdits()
{
    QFETCH(QString, edit);
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT },
                    { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_LOITER_UNLIM } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    QmlObjectListModel* items = controller->visualItems();
    // The third waypoint: settings 0, takeoff 1, waypoints 2..5, loiter 6.
    controller->setCurrentPlanViewSeqNum(4, true);
    auto* current = items->value<VisualMissionItem*>(4);
    QCOMPARE(model->getCurrentVisualItemsIndex(), 2);

    const QGeoCoordinate near(kLat + 0.0105, kLon);
    if (edit == QLatin1String("remove before")) {
        controller->removeVisualItem(2);
    } else if (edit == QLatin1String("insert before")) {
        controller->insertSimpleMissionItem(near, 3, false);
    } else if (edit == QLatin1String("insert after")) {
        controller->insertSimpleMissionItem(near, 5, false);
    } else if (edit == QLatin1String("remove current")) {
        controller->removeVisualItem(4);
    } else if (edit == QLatin1String("settings")) {
        controller->setCurrentPlanViewSeqNum(0, false);
    } else if (edit == QLatin1String("end")) {
        controller->setCurrentPlanViewSeqNum(items->value<VisualMissionItem*>(items->count() - 1)->sequenceNumber(), false);
    } else if (edit == QLatin1String("swap")) {
        auto* next = items->value<VisualMissionItem*>(5);
        current->setSequenceNumber(5);
        next->setSequenceNumber(4);
    } else if (edit == QLatin1String("renumber")) {
        current->setSequenceNumber(40);
    }

    // The entry the test finds by number itself.
    int expected = -1;
    QmlObjectListModel* entries = model->visualMissionItems();
    for (int i = 0; expected < 0 && i < entries->count(); i++) {
        if (entries->value<VisualMissionItem*>(i)->sequenceNumber() == controller->currentPlanViewSeqNum()) {
            expected = i;
        }
    }
    QCOMPARE(model->getCurrentVisualItemsIndex(), expected);
    if (edit == QLatin1String("swap")) {
        QCOMPARE(expected, 3);
    } else if (edit == QLatin1String("settings") || edit == QLatin1String("end") || edit == QLatin1String("renumber")) {
        QCOMPARE(expected, -1);
    }
}

void MissionSegmentModelTest::layerChangesMoveTheCurrentItem()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_LOITER_UNLIM } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    controller->setCurrentPlanViewSeqNum(0, true);

    model->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::End);
    QCOMPARE(controller->currentPlanViewSeqNum(), 4);
    model->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::Settings);
    QCOMPARE(controller->currentPlanViewSeqNum(), 1);      // the takeoff before the settings item
    model->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::Mission);
    QCOMPARE(controller->currentPlanViewSeqNum(), 2);
    // A waypoint already current stays so.
    model->chooseNextMissionItem();
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
    model->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::Mission);
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
    model->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::Extras);
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);
    model->adjustMissionIndexBasedOnEditingLayer(42);
    QCOMPARE(controller->currentPlanViewSeqNum(), 3);

    // Without a takeoff, the start layer selects the settings item.
    PlanMasterController bare(_quad);
    bare.missionController()->start(false);
    _fill(bare, { { MAV_CMD_NAV_WAYPOINT } });
    bare.missionController()->setCurrentPlanViewSeqNum(1, true);
    bare.missionController()->missionSegmentModel()->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::Settings);
    QCOMPARE(bare.missionController()->currentPlanViewSeqNum(), 0);
    // Nor an end item: the end layer changes nothing.
    bare.missionController()->missionSegmentModel()->adjustMissionIndexBasedOnEditingLayer(MissionSegmentModel::End);
    QCOMPARE(bare.missionController()->currentPlanViewSeqNum(), 0);
}

// A loiter without limit, or a landing, appended as the mission's end and selected.
void MissionSegmentModelTest::endOfMissionInserts()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_TAKEOFF }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    controller->setCurrentPlanViewSeqNum(2, true);
    QCOMPARE(controller->currentMissionIndex(), -1);

    model->insertLoiterEndAction();
    QCOMPARE(controller->visualItems()->count(), 5);
    auto* loiter = controller->visualItems()->value<SimpleMissionItem*>(4);
    QVERIFY(loiter);
    QCOMPARE(loiter->command(), int(MAV_CMD_NAV_LOITER_UNLIM));
    QVERIFY(loiter->isMissionEndItem());
    QCOMPARE(model->endMissionItem(), static_cast<VisualMissionItem*>(loiter));
    QCOMPARE(controller->currentPlanViewSeqNum(), loiter->sequenceNumber());
    QCOMPARE(model->visualMissionItems()->count(), 2);

    controller->removeVisualItem(4);
    model->insertLandPatternEndAction(MissionSegmentModel::None, QGeoCoordinate(kLat + 0.01, kLon));
    QCOMPARE(controller->visualItems()->count(), 5);
    auto* land = controller->visualItems()->value<SimpleMissionItem*>(4);
    QVERIFY(land);
    // A multirotor's landing of no pattern is a return to launch.
    QCOMPARE(land->command(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QVERIFY(land->isMissionEndItem());
    QCOMPARE(model->endMissionItem(), static_cast<VisualMissionItem*>(land));
    QCOMPARE(controller->currentPlanViewSeqNum(), land->sequenceNumber());
}

// The layers are sorted again on every selection: an item's dirty change still reaches
// the mission layer once, however often it was sorted into it.
void MissionSegmentModelTest::sortingAgainHearsEachItemOnce()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    for (int i = 0; i < 4; i++) {
        controller->setCurrentPlanViewSeqNum(1 + i % 3, true);
    }
    QCOMPARE(model->visualMissionItems()->count(), 3);

    auto* item = model->visualMissionItems()->value<VisualMissionItem*>(1);
    QVERIFY(item);
    QVERIFY(heardOnce(model->visualMissionItems(), item));
}

// Choosing another item of the same plan leaves the layer list as it stands (its views
// are not built again, nor its items linked anew); a plan that changed sorts it anew.
void MissionSegmentModelTest::selectionKeepsTheLayers()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    QmlObjectListModel* layers = model->visualMissionItems();
    controller->setCurrentPlanViewSeqNum(1, true);
    QList<QObject*> before;
    for (int i = 0; i < layers->count(); i++) {
        before << layers->get(i);
    }
    QCOMPARE(before.count(), 3);

    QSignalSpy reset(layers, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(layers, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(layers, &QAbstractItemModel::rowsRemoved);
    QSignalSpy names(model, &MissionSegmentModel::visualItemNamesChanged);
    for (int seq : { 2, 3, 1 }) {
        controller->setCurrentPlanViewSeqNum(seq, true);
    }
    QCOMPARE(reset.count() + inserted.count() + removed.count(), 0);
    QList<QObject*> after;
    for (int i = 0; i < layers->count(); i++) {
        after << layers->get(i);
    }
    QCOMPARE(after, before);
    QCOMPARE(names.count(), 3);
    QCOMPARE(model->visualItemNames().count(), 3);

    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.002, kLon + 0.002), controller->visualItems()->count(), true);
    QCOMPARE(layers->count(), 4);
    QVERIFY(reset.count() + inserted.count() + removed.count() > 0);
}

void MissionSegmentModelTest::layersSortedAhead_data()
{
    layers_data();
}

// A list sorted ahead an item at a time (as a long plan is while it is prepared) goes in
// with the layers the walk gives, its mission layer in one swap and its items heard by it
// as the walk's are.
void MissionSegmentModelTest::layersSortedAhead()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QStringList, names);
    QFETCH(int, endPosition);
    QFETCH(bool, takeoff);

    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, entries);
    MissionSegmentModel* model = controller->missionSegmentModel();
    QmlObjectListModel* items = controller->visualItems();
    MissionSegmentModel::Layers ahead;
    for (int upTo = 1; upTo <= items->count(); upTo++) {
        model->sortAhead(items, ahead, upTo);
    }
    QSignalSpy reset(model->visualMissionItems(), &QAbstractItemModel::modelReset);
    QSignalSpy rowsInserted(model->visualMissionItems(), &QAbstractItemModel::rowsInserted);
    model->useLayers(&ahead);
    model->_controllerVisualItemsChanged();
    model->useLayers(nullptr);

    QCOMPARE(model->visualItemNames(), names);
    QCOMPARE(model->visualMissionItems()->count(), names.count());
    QCOMPARE(rowsInserted.count(), 0);
    QCOMPARE(reset.count(), names.isEmpty() ? 0 : 1);
    QCOMPARE(model->settingsItem(), static_cast<VisualMissionItem*>(controller->settingsItem()));
    QCOMPARE(model->endMissionItem(), endPosition < 0 ? nullptr : items->value<VisualMissionItem*>(endPosition));
    QCOMPARE(model->vtolTakeoffItem(), takeoff ? static_cast<VisualMissionItem*>(controller->takeoffMissionItem()) : nullptr);
    QCOMPARE(model->visualMissionItems()->dirty(), !names.isEmpty());
    // Each item of the mission layer is heard once, as after the walk.
    for (int i = 0; i < model->visualMissionItems()->count(); i++) {
        QVERIFY2(heardOnce(model->visualMissionItems(), model->visualMissionItems()->value<VisualMissionItem*>(i)),
                 qPrintable(QString::number(i)));
    }
}

// Layers sorted before the items were numbered anew are not taken: the names are those of
// the numbers the items hold.
void MissionSegmentModelTest::layersSortedAheadOfARenumbering()
{
    PlanMasterController master(_quad);
    MissionController* controller = master.missionController();
    controller->start(false);
    _fill(master, { { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT }, { MAV_CMD_NAV_WAYPOINT } });
    MissionSegmentModel* model = controller->missionSegmentModel();
    QmlObjectListModel* items = controller->visualItems();
    MissionSegmentModel::Layers ahead;
    model->sortAhead(items, ahead, items->count());
    QCOMPARE(ahead.names, QStringList({ "Waypoint 1", "Waypoint 2", "Waypoint 3" }));
    items->value<VisualMissionItem*>(2)->setDisplayedSequenceNumber(7);

    model->useLayers(&ahead);
    model->_controllerVisualItemsChanged();
    model->useLayers(nullptr);
    QCOMPARE(model->visualItemNames(), QStringList({ "Waypoint 1", "Waypoint 7", "Waypoint 3" }));
    QCOMPARE(model->visualMissionItems()->count(), 3);
}

QTEST_GUILESS_MAIN(MissionSegmentModelTest)
#include "tst_MissionSegmentModel.moc"

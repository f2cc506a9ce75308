// What QML and the plan controllers bind to and connect to on the plan transfer
// managers, the command metadata, rally points and the fence shapes: base class,
// properties in declaration order with type, access and notify signal, methods in
// meta-object order (signals, slots, invokable methods) with parameter names,
// enumerations. Then what those names do on live objects.
#include "PlanItemTestSupport.h"

#include "MetaObjectTable.h"

#include "GeoFenceManager.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionManager.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "OrvLoggingCategory.h"
#include "OrvMapCircle.h"
#include "PlanElementController.h"
#include "PlanManager.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Pins the names that QML and other code reach through Qt's meta-object system by comparing text
// rows with what the compiled classes report. The interface_data table holds the expected rows,
// and the tag of a data row is also the class name that interface() looks up in this hash, so a
// new class needs an entry in both places. The later tests use live objects taken from the shared
// test bed, which starts once, is reset before every test function, and stops after the command
// tree built on its plugin manager has been released.
const QHash<QString, const QMetaObject*>& metaObjects()
{
    // Built on the first call and kept for the whole run. The values point to static meta-objects,
    // so they stay valid and no instance of the classes has to exist. The keys must be spelled
    // exactly like the class names, because interface() compares the two.
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("PlanElementController"), &PlanElementController::staticMetaObject },
        { QStringLiteral("PlanManager"), &PlanManager::staticMetaObject },
        { QStringLiteral("MissionManager"), &MissionManager::staticMetaObject },
        { QStringLiteral("GeoFenceManager"), &GeoFenceManager::staticMetaObject },
        { QStringLiteral("RallyPointManager"), &RallyPointManager::staticMetaObject },
        { QStringLiteral("RallyPointController"), &RallyPointController::staticMetaObject },
        { QStringLiteral("RallyPoint"), &RallyPoint::staticMetaObject },
        { QStringLiteral("MissionCommandTree"), &MissionCommandTree::staticMetaObject },
        { QStringLiteral("MissionCommandList"), &MissionCommandList::staticMetaObject },
        { QStringLiteral("MissionCommandUIInfo"), &MissionCommandUIInfo::staticMetaObject },
        { QStringLiteral("MissionCmdParamInfo"), &MissionCmdParamInfo::staticMetaObject },
        { QStringLiteral("OrvMapCircle"), &OrvMapCircle::staticMetaObject },
        { QStringLiteral("OrvFenceCircle"), &OrvFenceCircle::staticMetaObject },
        { QStringLiteral("OrvFencePolygon"), &OrvFencePolygon::staticMetaObject },
    };
    return objects;
}

// PlanManager and MissionManager both declare these two slots themselves, so the rows are shared.
// MissionManager's table entry consists of nothing else.
const QStringList kTransferSlots = {
    "protected slot void _mavlinkMessageReceived(mavlink_message_t message)",
    "protected slot void _handleMissionCurrent(mavlink_message_t message)",
};

// Joins eleven signals, the two shared slots and one private slot into fourteen rows. The order of
// the pieces matters for the table: signals come first, then slots in the order the class declares
// them.
QStringList planManagerMethods()
{
    return QStringList {
               "signal void newMissionItemsAvailable()",
               "signal void inProgressChanged(bool inProgress)",
               "signal void error(int errorCode, QString errorMsg)",
               "signal void currentIndexChanged(int currentIndex)",
               "signal void lastCurrentIndexChanged(int lastCurrentIndex)",
               "signal void progressPct(double progressPercentPct)",
               "signal void removeAllComplete(bool error)",
               "signal void sendComplete(bool error)",
               "signal void resumeMissionReady()",
               "signal void resumeMissionUploadFail()",
               "signal void opaqueIdChanged()",
           }
           + kTransferSlots + QStringList { "private slot void _ackTimeout()" };
}

// A row reads type, name, access, notify signal, with "-" where there is no notify signal. For
// example, "int count read-only countChanged" can be bound to but not assigned. A constant pointer
// such as radius means that the Fact object stays the same, not that the value inside it does.
QStringList mapCircleProperties()
{
    return {
        "QGeoCoordinate center read/write centerChanged",
        "int count read-only countChanged",
        "Fact* radius constant -",
        "QVariantList coordinates constant -",
        "bool interactive read/write interactiveChanged",
        "bool showRotation read/write showRotationChanged",
        "bool clockwiseRotation read/write clockwiseRotationChanged",
        "QString radiusUnits read-only radiusUnitsChanged",
        "QmlObjectListModel* circlesModel constant -",
    };
}

// Signals come first, then the slot, then the invokable methods, which carry the word "method".
// Parameter names are part of the text, so renaming a parameter in the header breaks the row too.
QStringList mapCircleMethods()
{
    return {
        "signal void centerChanged(QGeoCoordinate center)",
        "signal void interactiveChanged(bool interactive)",
        "signal void showRotationChanged(bool showRotation)",
        "signal void clockwiseRotationChanged(bool clockwiseRotation)",
        "signal void radiusUnitsChanged()",
        "signal void countChanged()",
        "private slot void _setDirty()",
        "method void clear()",
        "method void appendVertices(QList<QGeoCoordinate> coordinates)",
        "method void constrainRadiusToLoiterRadius(Vehicle* vehicle)",
    };
}

// Shared by the fence circle and the fence polygon. Their bases differ (OrvMapCircle and
// OrvMapPolygon), so both classes declare inclusion themselves, and only what they add to their
// base is listed.
const QStringList kFenceShapeProperties = { "bool inclusion read/write inclusionChanged" };
// _setDirty also stands in the rows of OrvMapCircle: the fence circle has a private slot of its
// own with that name, so it shows up in both classes.
const QStringList kFenceShapeMethods = {
    "signal void inclusionChanged(bool inclusion)",
    "private slot void _setDirty()",
};

} // namespace

// QtTest runs the private slots as tests in the order they are declared. initTestCase,
// cleanupTestCase and init are names it calls by itself, and interface_data feeds interface
// through the _data suffix.
class PlanManagerInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void interface_data();
    void interface();
    void staticData();
    void commandTreeIsAToolOfTheToolbox();
    void commandTreeInvokablesFromQml();
    void rallyPointReportsItsDirtyFlag();
    void rallyManagerAnswers();

private:
    // Declared before _tree because members are destroyed in reverse order: the bed then outlives
    // a tree that is still held.
    PlanItemTestBed _bed;
    // A pointer rather than a plain member, so that the tree can be made after the bed has started
    // and released before it stops.
    std::unique_ptr<MissionCommandTree> _tree;
};

void PlanManagerInterfacesTest::initTestCase()
{
    _bed.start();
    // The tree gets a raw pointer; the plugin manager still belongs to the bed.
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void PlanManagerInterfacesTest::cleanupTestCase()
{
    // Released before the bed stops, because the tree was given the bed's plugin manager.
    _tree.reset();
    _bed.stop();
}

// Runs before every test function and, for interface(), before each of its fourteen data rows, so
// no test may rely on bed state left by the one before.
void PlanManagerInterfacesTest::init()
{
    _bed.reset();
    // Set after the reset, so that the reset cannot undo it.
    _bed.settings->env.unitTestMode = true;
}

void PlanManagerInterfacesTest::interface_data()
{
    // The columns must be declared before the first row, and the values streamed into a row must
    // follow their order and types: base class, properties, methods, enumerations. QFETCH finds
    // them again by these names.
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    // Empty in every row below, which is itself a check: an enumeration registered in one of these
    // classes makes its row fail.
    QTest::addColumn<QStringList>("enums");

    // dirtyChanged is listed although DirtyState has a signal of that name, because this class
    // declares it again. Members that are only inherited get no row.
    QTest::newRow("PlanElementController") << "DirtyState"
        << QStringList {
               "PlanMasterController* masterController constant -",
               "bool supported read-only supportedChanged",
               "bool containsItems read-only containsItemsChanged",
               "bool syncInProgress read-only syncInProgressChanged",
           }
        << QStringList {
               "signal void supportedChanged(bool supported)",
               "signal void containsItemsChanged(bool containsItems)",
               "signal void syncInProgressChanged(bool syncInProgress)",
               "signal void dirtyChanged(bool dirty)",
               "signal void sendComplete()",
               "signal void removeAllComplete()",
               // The operator's edits, which tell a plan its own file still holds from one
               // it no longer holds.
               "signal void edited()",
           }
        << QStringList();
    QTest::newRow("PlanManager") << "QObject" << QStringList() << planManagerMethods() << QStringList();
    // The signals come from PlanManager and are covered by its row. Together with the base class
    // check, two slots are enough here.
    QTest::newRow("MissionManager") << "PlanManager" << QStringList() << kTransferSlots << QStringList();
    // Derives from QObject, not from PlanManager, so progress, error and completion signals are
    // its own and have to be listed in full.
    QTest::newRow("GeoFenceManager") << "QObject" << QStringList()
        << QStringList {
               "signal void loadComplete()",
               "signal void inProgressChanged(bool inProgress)",
               "signal void error(int errorCode, QString errorMsg)",
               "signal void removeAllComplete(bool error)",
               "signal void sendComplete(bool error)",
               "signal void fenceIdChanged()",
               "private slot void _sendComplete(bool error)",
               "private slot void _planManagerLoadComplete()",
           }
        << QStringList();
    QTest::newRow("RallyPointManager") << "QObject"
        << QStringList { "bool hasHomeLandApproaches read-only hasHomeLandApproachesChanged" }
        << QStringList {
               "signal void loadComplete()",
               "signal void inProgressChanged(bool inProgress)",
               "signal void error(int errorCode, QString errorMsg)",
               "signal void removeAllComplete(bool error)",
               "signal void sendComplete(bool error)",
               "signal void hasHomeLandApproachesChanged(bool hasHomeLandApproaches)",
               "signal void rallyPointsIdChanged()",
               "private slot void _sendComplete(bool error)",
               "private slot void _planManagerLoadFailed()",
               "private slot void _planManagerLoadComplete()",
               "private slot void _updateHasHomeLandApproaches()",
           }
        << QStringList();
    // The points list notifies through currentRallyPointChanged, so bindings to the list are
    // evaluated again when the current point changes. Only currentRallyPoint is writable; the
    // index is read-only and has a signal of its own.
    QTest::newRow("RallyPointController") << "PlanElementController"
        << QStringList {
               "QString editorQml constant -",
               "QmlObjectListModel* points read-only currentRallyPointChanged",
               "int currentRallyPointIndex read-only currentRallyPointIndexChanged",
               "QObject* currentRallyPoint read/write currentRallyPointChanged",
           }
        << QStringList {
               "signal void currentRallyPointChanged(QObject* rallyPoint)",
               "signal void loadComplete()",
               "signal void currentRallyPointIndexChanged()",
               "private slot void _managerLoadComplete()",
               "private slot void _managerSendComplete(bool error)",
               "private slot void _managerRemoveAllComplete(bool error)",
               "private slot void _setFirstPointCurrent()",
               "private slot void _updateContainsItems()",
               "private slot void _managerVehicleChanged(Vehicle* managerVehicle)",
               "method void addPoint(QGeoCoordinate point)",
               "method void removePoint(QObject* rallyPoint)",
           }
        << QStringList();
    QTest::newRow("RallyPoint") << "DirtyState"
        << QStringList {
               "QGeoCoordinate coordinate read/write coordinateChanged",
               "QVariantList textFieldFacts constant -",
           }
        << QStringList {
               "signal void coordinateChanged(QGeoCoordinate coordinate)",
               "signal void dirtyChanged(bool dirty)",
               "private slot void _sendCoordinateChanged()",
           }
        << QStringList();
    // These methods are found by name at run time. A rename still compiles and would only show up
    // when QML makes the call, which is why the full signatures are kept here.
    QTest::newRow("MissionCommandTree") << "OrvTool" << QStringList()
        << QStringList {
               "method QStringList categoriesForVehicle(Vehicle* vehicle)",
               "method QVariantList getCommandsForCategory(Vehicle* vehicle, QString category, bool showFlyThroughCommands)",
               "method QVariantList getCommandsByRawName(Vehicle* vehicle, QStringList raw_name_list)",
           }
        << QStringList();
    // Empty on purpose of the table: the class adds no properties, methods or enumerations to
    // QObject, and the row fails as soon as one is added.
    QTest::newRow("MissionCommandList") << "QObject" << QStringList() << QStringList() << QStringList();
    // Every property is constant and there are no signals, so a QML binding reads these values
    // without ever being told of a change.
    QTest::newRow("MissionCommandUIInfo") << "QObject"
        << QStringList {
               "QString category constant -",
               "QString description constant -",
               "bool friendlyEdit constant -",
               "QString friendlyName constant -",
               "QString rawName constant -",
               "bool isStandaloneCoordinate constant -",
               "bool specifiesCoordinate constant -",
               "bool specifiesAltitudeOnly constant -",
               "bool isLandCommand constant -",
               "bool isTakeoffCommand constant -",
               "int command constant -",
           }
        << QStringList() << QStringList();
    QTest::newRow("MissionCmdParamInfo") << "QObject"
        << QStringList {
               "int decimalPlaces constant -",
               "double defaultValue constant -",
               "double minValue constant -",
               "double maxValue constant -",
               "QStringList enumStrings constant -",
               "QVariantList enumValues constant -",
               "QString label constant -",
               "int param constant -",
               "QString units constant -",
               "bool nanUnchanged constant -",
           }
        << QStringList() << QStringList();
    // The map circle's rows are not repeated for OrvFenceCircle below, which names OrvMapCircle as
    // its base and lists just its own additions.
    QTest::newRow("OrvMapCircle") << "DirtyState" << mapCircleProperties() << mapCircleMethods() << QStringList();
    QTest::newRow("OrvFenceCircle") << "OrvMapCircle" << kFenceShapeProperties << kFenceShapeMethods << QStringList();
    QTest::newRow("OrvFencePolygon") << "OrvMapPolygon" << kFenceShapeProperties << kFenceShapeMethods << QStringList();
}

// Runs once per data row: finds the meta-object by the row's tag, checks the class and its base,
// then compares property, method and enumeration rows. A failed check ends that row only; the
// remaining rows still run.
void PlanManagerInterfacesTest::interface()
{
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    const QMetaObject* mo = metaObjects().value(className);
    // The lookup gives null for a tag that has no entry in metaObjects(), so a class added only to
    // the table stops here instead of being dereferenced.
    QVERIFY(mo);
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    // superClass() would be null only for QObject itself, so the classes listed must derive from
    // it, directly or not.
    QCOMPARE(QString::fromLatin1(mo->superClass()->className()), superClass);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));
    // Only the expected method rows are put into canonical form first, with the class name as
    // context. Property and enumeration rows are compared as they are written.
    QVERIFY(metatable::sameRows(metatable::methodRows(*mo), metatable::canonicalMethodRows(methods, className), mo->className()));
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), enums, mo->className()));
}

// The logging categories the log settings list, and the command categories that boats
// see under another name.
void PlanManagerInterfacesTest::staticData()
{
    const QStringList registered = OrvLoggingCategoryRegister::instance()->registeredCategories();
    for (const char* name : { "PlanManagerLog", "MissionManagerLog", "GeoFenceManagerLog", "RallyPointManagerLog",
                              "CameraSectionLog", "MissionSettingsComplexItemLog" }) {
        // The name serves as the failure message. The first missing category ends the test, so
        // later names in the list are then not checked.
        QVERIFY2(registered.contains(QString::fromLatin1(name)), name);
    }
    // The boat and copter tests below repeat these texts as literals, so a change of wording has
    // to be made there as well.
    QCOMPARE(QString::fromLatin1(MissionCommandTree::FLIGHT_CONTROL_CATEGORY), QStringLiteral("Flight control"));
    QCOMPARE(QString::fromLatin1(MissionCommandTree::BOAT_CONTROL_CATEGORY), QStringLiteral("Boat control"));
}

// The command tree is one of the toolbox's tools: made without an application, it
// still answers from the firmware plugin manager it was given.
void PlanManagerInterfacesTest::commandTreeIsAToolOfTheToolbox()
{
    // Owns the tree as its parent and deletes it when the function returns, also when a failed
    // check returns early.
    QObject owner;
    auto* tree = new MissionCommandTree(_bed.plugins.get(), &owner);
    QCOMPARE(tree->parent(), &owner);
    // Compiles only while MissionCommandTree derives publicly from OrvTool.
    OrvTool* tool = tree;
    QCOMPARE(tool->toolbox(), nullptr);
    Vehicle* boat = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT);
    const QStringList categories = tree->categoriesForVehicle(boat);
    // Both checks are needed: the boat's name must replace the general one, not stand beside it.
    // The copter in the next test is the counterpart and does get "Flight control".
    QVERIFY(categories.contains(QStringLiteral("Boat control")));
    QVERIFY(!categories.contains(QStringLiteral("Flight control")));
}

// QML calls the tree's invokables by name with its own argument types.
void PlanManagerInterfacesTest::commandTreeInvokablesFromQml()
{
    Vehicle* copter = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVariantList commands;
    // invokeMethod matches the method name and the argument type names as text and returns false
    // when nothing fits, so the surrounding check catches a changed signature. The call is direct,
    // so the result is filled in when it returns.
    QVERIFY(QMetaObject::invokeMethod(_tree.get(), "getCommandsByRawName", Q_RETURN_ARG(QVariantList, commands),
                                      Q_ARG(Vehicle*, copter),
                                      Q_ARG(QStringList, QStringList({ QStringLiteral("MAV_CMD_NAV_WAYPOINT"),
                                                                       QStringLiteral("MAV_CMD_NAV_LAND") }))));
    QCOMPARE(commands.size(), 2);
    // The variant yields null if it holds another type, hence the check before use. The first
    // entry is the waypoint and the second the land command, the order in which the names were
    // asked for.
    auto* waypoint = commands.at(0).value<MissionCommandUIInfo*>();
    QVERIFY(waypoint);
    // Read through property(), as QML does, so the property's name is tested along with its value.
    QCOMPARE(waypoint->property("command").toInt(), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(waypoint->property("rawName").toString(), QStringLiteral("MAV_CMD_NAV_WAYPOINT"));
    QCOMPARE(waypoint->property("specifiesCoordinate").toBool(), true);
    QCOMPARE(commands.at(1).value<MissionCommandUIInfo*>()->property("isLandCommand").toBool(), true);

    QStringList categories;
    QVERIFY(QMetaObject::invokeMethod(_tree.get(), "categoriesForVehicle", Q_RETURN_ARG(QStringList, categories),
                                      Q_ARG(Vehicle*, copter)));
    QVERIFY(categories.contains(QStringLiteral("Flight control")));
}

// The rally point's own dirtyChanged comes with every change of the flag, as the base's
// does, for receivers connected to either.
void PlanManagerInterfacesTest::rallyPointReportsItsDirtyFlag()
{
    RallyPoint point(QGeoCoordinate(47.3, 8.5, 40));
    // Cleared before the spies are attached, so that the flag's state after construction cannot
    // add to their counts.
    point.setDirty(false);
    QSignalSpy own(&point, &RallyPoint::dirtyChanged);
    QSignalSpy base(&point, &DirtyState::dirtyChanged);
    // Connecting by text looks through the most derived class first, so this spy finds
    // RallyPoint's own signal, as a receiver using the SIGNAL macro would.
    QSignalSpy byName(&point, SIGNAL(dirtyChanged(bool)));
    QVERIFY(own.isValid() && base.isValid() && byName.isValid());

    // The latitude moves from 47.3 to 47.31, a real change: the flag goes from false to true, and
    // all three spies count one signal.
    point.setCoordinate(QGeoCoordinate(47.31, 8.5, 40));
    QVERIFY(point.dirty());
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.first().first().toBool(), true);
    QCOMPARE(base.count(), 1);
    QCOMPARE(byName.count(), 1);

    // The flag is already true, so nothing is emitted and the count stays at 1. Clearing it next
    // is a change and brings the count to 2, with false as the argument.
    point.setDirty(true);
    QCOMPARE(own.count(), 1);
    point.setDirty(false);
    QCOMPARE(own.count(), 2);
    QCOMPARE(own.last().first().toBool(), false);
    QCOMPARE(base.count(), 2);
    QCOMPARE(point.property("dirty").toBool(), false);
}

void PlanManagerInterfacesTest::rallyManagerAnswers()
{
    Vehicle* copter = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    RallyPointManager* manager = copter->rallyPointManager();
    QVERIFY(manager);
    QCOMPARE(manager->editorQml(), QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml"));
    // Compares the property with the C++ getter without fixing which value this vehicle gives.
    QCOMPARE(manager->property("hasHomeLandApproaches").toBool(), manager->hasHomeLandApproaches());
    GeoFenceManager* fence = copter->geoFenceManager();
    QVERIFY(fence);
    QCOMPARE(fence->polygonEnabled(), true);
}

// Supplies main() with the application object. The .moc include after it is needed because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(PlanManagerInterfacesTest)
#include "tst_PlanManagerInterfaces.moc"

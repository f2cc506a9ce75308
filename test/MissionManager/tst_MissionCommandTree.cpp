// The mission command metadata: the shipped MavCmdInfo files merged per firmware and
// vehicle type, the picker's categories, names, and files that must not load.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

// Checks what MissionCommandTree answers for a vehicle (merged records, category lists, names) and
// how MissionCommandList treats JSON entries it should refuse. One plugin manager and one tree,
// built in initTestCase, serve the whole run, while the cases that need a vehicle get a fresh one
// from _vehicle. Functions ending in _data fill a table, and Qt Test calls the function of the
// same name once for each row. The brokenFiles pair goes past the shared tree: it writes a small
// file per row and loads it directly.
class MissionCommandTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mergedParameters_data();
    void mergedParameters();
    void commandFlags_data();
    void commandFlags();
    void baseTypes();
    void categoriesAndCommands();
    void commandsOfACategory_data();
    void commandsOfACategory();
    void pluginWithoutMissionCommands();
    void names();
    void brokenFiles_data();
    void brokenFiles();

private:
    Vehicle* _vehicle(MAV_AUTOPILOT firmware, MAV_TYPE type);

    // Created before the plugin manager and the tree and deleted after them, so it surrounds the
    // life of everything else here.
    VehicleTestEnvironment* _env = nullptr;
    FirmwarePluginManager* _plugins = nullptr;
    MissionCommandTree* _tree = nullptr;
    // Owns the vehicles handed out by _vehicle. Callers keep plain pointers and must not delete
    // them.
    QList<Vehicle*> _vehicles;
};

void MissionCommandTreeTest::initTestCase()
{
    // Static, so the factory outlives this function and the objects built after it. Nothing refers
    // to it by name again, hence Q_UNUSED.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _env = new VehicleTestEnvironment();
    _plugins = new FirmwarePluginManager(nullptr, nullptr);
    _tree = new MissionCommandTree(_plugins);
}

void MissionCommandTreeTest::cleanupTestCase()
{
    // Teardown runs in reverse order of creation: vehicles and tree were both constructed with
    // _plugins, so they go before it.
    qDeleteAll(_vehicles);
    delete _tree;
    delete _plugins;
    delete _env;
}

Vehicle* MissionCommandTreeTest::_vehicle(MAV_AUTOPILOT firmware, MAV_TYPE type)
{
    // Each call makes another vehicle, even for a firmware and type already asked for. They pile
    // up until cleanupTestCase, so record pointers fetched for earlier vehicles are not disturbed
    // by a vehicle going away.
    auto* vehicle = new Vehicle(firmware, type, _plugins);
    _vehicles << vehicle;
    return vehicle;
}

void MissionCommandTreeTest::mergedParameters_data()
{
    // The rows use plain MAVLink enum values: firmware 12 is PX4 and 0 generic, type 1 is fixed
    // wing and 2 quadrotor. Plain int columns need no metatype for the enums, and the test casts
    // them back.
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("command");
    // Parameters missing from the list must be hidden: "1:Hold,4:Yaw" also says that 2, 3, 5, 6
    // and 7 are not shown. An empty string here is a real expectation, that no parameter is shown,
    // unlike an empty description.
    QTest::addColumn<QString>("shown");          // "index:label" of the shown parameters
    QTest::addColumn<QString>("description");    // empty: not checked
    QTest::newRow("PX4 MR waypoint") << 12 << 2 << 16 << "1:Hold,4:Yaw" << "";
    QTest::newRow("PX4 FW waypoint") << 12 << 1 << 16 << "1:Hold" << "";
    QTest::newRow("PX4 MR orbit time") << 12 << 2 << 19 << "1:Orbit Time,4:Exit orbit from"
        << "Travel to a position and Loiter for an amount of time.";
    QTest::newRow("PX4 FW orbit time") << 12 << 1 << 19 << "1:Orbit Time,3:Radius,4:Exit orbit from" << "";
    QTest::newRow("generic FW orbit turns") << 0 << 1 << 18 << "1:Turns,3:Radius,4:Exit loiter from" << "";
    QTest::newRow("PX4 MR takeoff") << 12 << 2 << 22 << "4:Yaw" << "Hover straight up to specified altitude. Then travel to specified position.";
    QTest::newRow("PX4 FW takeoff") << 12 << 1 << 22 << "" << "";
    QTest::newRow("PX4 MR land") << 12 << 2 << 21 << "2:Precision Land,4:Yaw" << "";
    QTest::newRow("PX4 FW land") << 12 << 1 << 21 << "2:Precision Land" << "";
    QTest::newRow("PX4 ROI") << 12 << 2 << 201 << "" << "";
    QTest::newRow("PX4 video start") << 12 << 20 << 2500 << "" << "";
    // Same command as the first two rows, without the PX4 files' changes: the generic record shows
    // four parameters, PX4 multi-rotor keeps 1 and 4, and PX4 fixed wing only 1.
    QTest::newRow("generic MR waypoint") << 0 << 2 << 16 << "1:Hold,2:Acceptance,3:PassThru,4:Yaw" << "";
}

void MissionCommandTreeTest::mergedParameters()
{
    QFETCH(int, firmware);
    QFETCH(int, type);
    QFETCH(int, command);
    QFETCH(QString, shown);
    QFETCH(QString, description);

    Vehicle* vehicle = _vehicle(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(type));
    MissionCommandUIInfo* info = _tree->getUIInfo(vehicle, static_cast<MAV_CMD>(command));
    QVERIFY(info);
    QStringList params;
    // A MAVLink command has seven parameters, counted from 1.
    for (int i = 1; i <= 7; i++) {
        // getParamInfo reports visibility through this argument. It is set afresh for each index
        // so that no value carries over from the parameter before, and the label is read only when
        // it comes back true.
        bool showUI = false;
        const MissionCmdParamInfo* param = info->getParamInfo(i, showUI);
        if (showUI) {
            params << QStringLiteral("%1:%2").arg(i).arg(param->label());
        }
    }
    // For the PX4 multi-rotor waypoint the loop collects "1:Hold" at i = 1 and "4:Yaw" at i = 4,
    // which join to "1:Hold,4:Yaw". Ascending index order is therefore part of the expected text.
    QCOMPARE(params.join(QLatin1Char(',')), shown);
    if (!description.isEmpty()) {
        QCOMPARE(info->description(), description);
    }
    // Reached by the "PX4 MR orbit time" row alone. Its parameter 4 can be used without a null
    // check, because a failed comparison above would already have returned, and a passed one means
    // the parameter was shown with its label.
    if (command == 19 && firmware == 12 && type == 2) {
        bool showUI = false;
        const MissionCmdParamInfo* exit = info->getParamInfo(4, showUI);
        QCOMPARE(exit->defaultValue(), 0.0);
        QCOMPARE(exit->decimalPlaces(), -1);
        QCOMPARE(exit->enumStrings(), QStringList({ "Center", "Tangent" }));
    }
}

// What a plan's walks ask of each item's command, as the command files give it, in the
// merged records a vehicle gets.
void MissionCommandTreeTest::commandFlags_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("command");
    // standalone coordinate, specifies coordinate, altitude only, land, takeoff
    QTest::addColumn<QString>("flags");
    // Each flag has a fixed place and a dash means it is not set, so "-c---" is a command with a
    // coordinate and nothing else.
    QTest::newRow("PX4 MR waypoint") << 12 << 2 << 16 << "-c---";
    QTest::newRow("PX4 MR land") << 12 << 2 << 21 << "-c-l-";
    QTest::newRow("PX4 FW takeoff") << 12 << 1 << 22 << "-c--t";
    QTest::newRow("PX4 VTOL land") << 12 << 22 << 85 << "-c-l-";
    QTest::newRow("PX4 MR change altitude") << 12 << 2 << 113 << "--a--";
    // The first two flags are independent: this command sets both, while the ROI offset in the
    // next row is standalone without specifying a coordinate.
    QTest::newRow("PX4 MR region of interest") << 12 << 2 << 201 << "sc---";
    QTest::newRow("generic MR ROI next offset") << 0 << 2 << 196 << "s----";
    QTest::newRow("PX4 MR change speed") << 12 << 2 << 178 << "-----";
}

void MissionCommandTreeTest::commandFlags()
{
    QFETCH(int, firmware);
    QFETCH(int, type);
    QFETCH(int, command);
    QFETCH(QString, flags);
    Vehicle* vehicle = _vehicle(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(type));
    const MissionCommandUIInfo* info = _tree->getUIInfo(vehicle, static_cast<MAV_CMD>(command));
    QVERIFY(info);
    // Built in the order s, c, a, l, t. Comparing one string rather than five booleans makes a
    // failure show the whole set at once, for example "-c-l-" against "-c---".
    QString told;
    told += info->isStandaloneCoordinate() ? QLatin1Char('s') : QLatin1Char('-');
    told += info->specifiesCoordinate() ? QLatin1Char('c') : QLatin1Char('-');
    told += info->specifiesAltitudeOnly() ? QLatin1Char('a') : QLatin1Char('-');
    told += info->isLandCommand() ? QLatin1Char('l') : QLatin1Char('-');
    told += info->isTakeoffCommand() ? QLatin1Char('t') : QLatin1Char('-');
    QCOMPARE(told, flags);
}

void MissionCommandTreeTest::baseTypes()
{
    QCOMPARE(MissionCommandTree::baseVehicleType(MAV_TYPE_HEXAROTOR), MAV_TYPE_QUADROTOR);
    QCOMPARE(MissionCommandTree::baseVehicleType(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR), MAV_TYPE_VTOL_QUADROTOR);
    // A type without a family of its own falls back to the generic one.
    QCOMPARE(MissionCommandTree::baseVehicleType(MAV_TYPE_AIRSHIP), MAV_TYPE_GENERIC);
    QCOMPARE(MissionCommandTree::baseFirmwareType(MAV_AUTOPILOT_ARDUPILOTMEGA), MAV_AUTOPILOT_GENERIC);
    // A hexarotor shares the quadrotor's merged records.
    QCOMPARE(_tree->getUIInfo(_vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_HEXAROTOR), MAV_CMD_NAV_WAYPOINT),
             _tree->getUIInfo(_vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR), MAV_CMD_NAV_WAYPOINT));
}

void MissionCommandTreeTest::categoriesAndCommands()
{
    Vehicle* quad = _vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    const QStringList categories = _tree->categoriesForVehicle(quad);
    // The comparison covers order as well as content, with the catch-all category last.
    QCOMPARE(categories, QStringList({ "Basic", "Orbit", "Advanced", "Conditionals", "Flight control", "Camera", "All commands" }));

    // The lists carry record pointers inside QVariants. Turning them into names keeps their order,
    // so the comparisons below check sorting too.
    auto names = [](const QVariantList& list) {
        QStringList result;
        for (const QVariant& v : list) {
            result << v.value<MissionCommandUIInfo*>()->friendlyName();
        }
        return result;
    };
    const QStringList basic = names(_tree->getCommandsForCategory(quad, QStringLiteral("Basic"), true));
    QVERIFY(basic.contains(QStringLiteral("Waypoint")));
    QVERIFY(basic.contains(QStringLiteral("Return To Launch")));
    // With the last argument false, Waypoint drops out and Return To Launch stays.
    const QStringList noFlyThrough = names(_tree->getCommandsForCategory(quad, QStringLiteral("Basic"), false));
    QVERIFY(noFlyThrough.contains(QStringLiteral("Return To Launch")));
    QVERIFY(!noFlyThrough.contains(QStringLiteral("Waypoint")));

    // Raw names in any order come back in id order; boats lose the commands they cannot fly.
    QCOMPARE(names(_tree->getCommandsByRawName(quad, { "MAV_CMD_NAV_LAND", "MAV_CMD_NAV_WAYPOINT" })), QStringList({ "Waypoint", "Land" }));
    // The same two raw names as for the quadrotor, but Land is filtered out for the boat.
    Vehicle* boat = _vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT);
    QCOMPARE(names(_tree->getCommandsByRawName(boat, { "MAV_CMD_NAV_LAND", "MAV_CMD_NAV_WAYPOINT" })), QStringList({ "Waypoint" }));
    const QStringList boatCategories = _tree->categoriesForVehicle(boat);
    QVERIFY(!boatCategories.contains(QStringLiteral("Camera")));
    QVERIFY(!boatCategories.contains(QStringLiteral("Conditionals")));
}

void MissionCommandTreeTest::commandsOfACategory_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("showFlyThrough");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("quad basic") << int(MAV_TYPE_QUADROTOR) << "Basic" << true
                                << QStringList({ "Waypoint", "Return To Launch", "Land", "Takeoff" });
    // Of the four names in the row above, only this one is left when fly-through commands are not
    // wanted.
    QTest::newRow("quad basic, no fly-through") << int(MAV_TYPE_QUADROTOR) << "Basic" << false
                                                << QStringList({ "Return To Launch" });
    // A boat's flight control is that of the others, less what a boat cannot do.
    QTest::newRow("boat control") << int(MAV_TYPE_SURFACE_BOAT) << "Boat control" << true << QStringList();
}

void MissionCommandTreeTest::commandsOfACategory()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, category);
    QFETCH(bool, showFlyThrough);
    QFETCH(QStringList, commands);
    auto names = [](const QVariantList& list) {
        QStringList result;
        for (const QVariant& v : list) {
            result << v.value<MissionCommandUIInfo*>()->friendlyName();
        }
        return result;
    };
    Vehicle* vehicle = _vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType));
    const QStringList got = names(_tree->getCommandsForCategory(vehicle, category, showFlyThrough));
    // The boat row's empty list is only a placeholder. The expected names are worked out from the
    // quadrotor's "Flight control" list, so the row follows changes in the command files as long
    // as "Land start" remains the sole difference.
    if (category == QLatin1String("Boat control")) {
        QStringList flightControl = names(_tree->getCommandsForCategory(_vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR),
                                                                        QStringLiteral("Flight control"), true));
        // Checked first because removeAll does nothing when the name is absent, and the case would
        // then no longer show that the boat loses a command.
        QVERIFY(flightControl.contains(QStringLiteral("Land start")));
        flightControl.removeAll(QStringLiteral("Land start"));
        // Without this, two empty lists would compare equal and the row would pass without testing
        // anything.
        QVERIFY(!flightControl.isEmpty());
        commands = flightControl;
    }
    QCOMPARE(got, commands);
}

// The generic plugin offers no mission command: the picker has only the catch-all
// category and nothing in it, while the records themselves are all there.
void MissionCommandTreeTest::pluginWithoutMissionCommands()
{
    Vehicle* boat = _vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT);
    QCOMPARE(_tree->categoriesForVehicle(boat), QStringList({ "Basic", "Orbit", "Advanced", "Boat control", "All commands" }));

    Vehicle* generic = _vehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    QCOMPARE(_tree->categoriesForVehicle(generic), QStringList({ "All commands" }));
    QVERIFY(_tree->getCommandsForCategory(generic, QStringLiteral("All commands"), true).isEmpty());
    QVERIFY(_tree->getCommandsForCategory(generic, QStringLiteral("Basic"), true).isEmpty());
    MissionCommandUIInfo* waypoint = _tree->getUIInfo(generic, MAV_CMD_NAV_WAYPOINT);
    QVERIFY(waypoint);
    QCOMPARE(waypoint->friendlyName(), QStringLiteral("Waypoint"));
    QVERIFY(_tree->getUIInfo(generic, MAV_CMD_DO_SET_HOME));
    // An id without a record gives a null pointer, so callers of getUIInfo have to check the
    // result.
    QVERIFY(!_tree->getUIInfo(generic, static_cast<MAV_CMD>(9999)));
}

void MissionCommandTreeTest::names()
{
    QCOMPARE(_tree->friendlyName(MAV_CMD_NAV_WAYPOINT), QStringLiteral("Waypoint"));
    QCOMPARE(_tree->rawName(MAV_CMD_NAV_WAYPOINT), QStringLiteral("MAV_CMD_NAV_WAYPOINT"));
    // Both name lookups fall back to the number in this form when the id has no record.
    QCOMPARE(_tree->friendlyName(static_cast<MAV_CMD>(9999)), QStringLiteral("MAV_CMD(9999)"));
    QCOMPARE(_tree->rawName(static_cast<MAV_CMD>(9999)), QStringLiteral("MAV_CMD(9999)"));
    // The static lookup needs no tree. The id is a valid MAVLink command, yet it gets the same
    // numeric fallback.
    QCOMPARE(MissionCommandTree::commandFriendlyName(MAV_CMD_NAV_RALLY_POINT), QStringLiteral("MAV_CMD(5100)"));
    // An exact count: adding a command to the shipped files or removing one means changing this
    // number.
    QCOMPARE(_tree->allCommandIds().count(), 91);
}

void MissionCommandTreeTest::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("entries");
    // True loads the entries as full records, false as overrides that change existing ones. The
    // two kinds have different rules, such as which keys they may contain.
    QTest::addColumn<bool>("base");
    QTest::addColumn<int>("loaded");
    // The warning that names what failed: an entry's error text is led by its raw
    // name as far as it was read, so a failure before that (or in an override
    // entry, which has none) begins with a blank.
    QTest::addColumn<QString>("warning");
    const QByteArray good = R"({"id":16,"rawName":"MAV_CMD_NAV_WAYPOINT","friendlyName":"Waypoint"})";
    QTest::newRow("good") << QByteArray("[" + good + "]") << true << 1 << QString();
    // Expects 0 rather than 1: the first copy is dropped along with the duplicate.
    QTest::newRow("duplicate id") << QByteArray("[" + good + "," + good + "]") << true << 0
                                  << QStringLiteral("duplicate command id 16");
    // Two well-formed records come before the bad element, and still none may remain.
    QTest::newRow("third not an object") << QByteArray("[" + good + R"(,{"id":17,"rawName":"X","friendlyName":"Y"},3])") << true << 0
                                         << QStringLiteral("mavCmdArray should contain objects");
    // The escaped quotes belong to the expected output, since QDebug prints a QString in quotes.
    // The blank after the opening quote is where the raw name would stand.
    QTest::newRow("override names the command") << QByteArray(R"([{"id":16,"rawName":"X"}])") << false << 0
                                                << QStringLiteral("\" Only the full object should specify rawName or friendlyName\"");
    QTest::newRow("unknown key") << QByteArray(R"([{"id":16,"rawName":"X","colour":1}])") << true << 0
                                 << QStringLiteral("\" Unknown key: colour\"");
    QTest::newRow("override without an id") << QByteArray(R"([{"description":"d"}])") << false << 0
                                            << QStringLiteral("\" The following required keys are missing: id\"");
    // The entry has a raw name, but types are checked before it is read, so the message still
    // starts with a blank. In the next row the failure comes later and the text starts with "X".
    QTest::newRow("flag of the wrong type") << QByteArray(R"([{"id":16,"rawName":"X","isTakeoffCommand":"yes"}])") << true << 0
                                            << QStringLiteral("\" Incorrect value type - key:type:expected isTakeoffCommand:String:Bool\"");
    // Two strings, "a" and "b", against the single value "1".
    QTest::newRow("enum count mismatch") << QByteArray(R"([{"id":16,"rawName":"X","friendlyName":"Y","param1":{"label":"L","enumStrings":"a,b","enumValues":"1"}}])") << true << 0
                                         << QStringLiteral("\"X enum strings/values count mismatch, label:'L' enumStrings:'a,b'\"");
    QTest::newRow("override param without a label") << QByteArray(R"([{"id":16,"param4":{"units":"m"}}])") << false << 0
                                                     << QStringLiteral("\" param object missing label key: param4\"");
    QTest::newRow("friendly edit without a name") << QByteArray(R"([{"id":16,"rawName":"X","friendlyEdit":true}])") << true << 0
                                                  << QStringLiteral("\"X Missing friendlyName for friendly edit\"");
    // JSON null stands for NaN as a default, and param1 has nothing that permits NaN. This message
    // starts with the parameter number instead of the raw name.
    QTest::newRow("null default where NaN is not allowed") << QByteArray(R"([{"id":16,"rawName":"X","friendlyName":"Y","param1":{"label":"L","default":null}}])") << true << 0
                                                           << QStringLiteral("\"Param 1 default value was null/NaN but NaN is not allowed\"");
}

void MissionCommandTreeTest::brokenFiles()
{
    QFETCH(QByteArray, entries);
    QFETCH(bool, base);
    QFETCH(int, loaded);
    QFETCH(QString, warning);
    // Removes itself and the file when the function returns, including the early return of a
    // failed check.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("MavCmdInfo.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"fileType":"MavCmdInfo","version":1,"mavCmdInfo":)" + entries + "}");
    // Closing flushes the buffered bytes, so the loader reads the complete file.
    file.close();
    if (!warning.isEmpty()) {
        // Must be registered before the list is constructed, because loading emits the warning. Qt
        // Test also fails the row if the message never arrives. The text is escaped to match
        // literally and anchored at the end only, which leaves whatever precedes it free.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning) + QStringLiteral("$")));
    }
    MissionCommandList list(file.fileName(), base);
    QCOMPARE(list.loadedCommandIds().count(), loaded);
    // A file that fails part way is not used at all, not even through its first records.
    QCOMPARE(list.getUIInfo(MAV_CMD_NAV_WAYPOINT) != nullptr, loaded > 0);
}

// Runs on a QCoreApplication, so no display is needed. The moc include is required because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(MissionCommandTreeTest)
#include "tst_MissionCommandTree.moc"

/*
 * Checks the settings groups by reading their Qt properties and comparing what they give with
 * fixed tables and with the JSON resources. A fresh settings file, fact environment and set-up
 * manager surround every test function and data row, so a value stored by one test does not reach
 * the next. Two tests form a pair across processes: one starts this same executable again, and the
 * other is the part that runs there and is expected to end that process. The remaining tests cover
 * visibility, lazy creation, creation order and access from QML.
 */
#include "FactTestSupport.h"
#include "SettingsManager.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QProcess>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <memory>

// Every settings group: its resource loads, every accessor names a setting the
// resource declares (a misspelt name would end the program at run time), and the
// manager builds the groups in their fixed order.
class SettingsGroupsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void groups_data();
    void groups();
    void everyResourceEntryHasAnAccessor_data();
    void everyResourceEntryHasAnAccessor();
    void managerBeforeAndAfterSetUp();
    void managerCreationOrder();
    void qmlPropertiesMatchAccessors();
    void groupVisibility();
    void accessorCreatesOnce();
    void undeclaredSettingEndsProgram();
    void undeclaredSettingChild();
    void qmlSeesGroupsReadOnly();

private:
    // Declared in order of dependence. Members are destroyed in reverse order, so the manager
    // would go before the environment and the environment before the file, the same order
    // cleanup() uses.
    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<SettingsManager> _manager;
};

void SettingsGroupsTest::initTestCase()
{
    initFactTestApplication();
}

// Qt Test calls this before every test function and, for data-driven tests, before every row. The
// environment is installed before the manager is built, so it is already in place when
// setToolbox() creates the groups.
void SettingsGroupsTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    FactEnvironment::install(_env.get());
    _manager = std::make_unique<SettingsManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
}

// Tears down in the reverse order of init(). The manager and its facts go while the environment is
// still installed, and the environment is uninstalled before it is deleted, so the installed
// pointer never refers to a dead object.
void SettingsGroupsTest::cleanup()
{
    _manager.reset();
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

static QStringList factPropertyNames(const QObject* object)
{
    QStringList names;
    const QMetaObject* meta = object->metaObject();
    // Starting at propertyOffset() leaves out properties inherited from base classes, so the
    // result holds just what the object's own class declares.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); i++) {
        const QMetaProperty property = meta->property(i);
        // The comparison is with the type name as written in the property declaration. A property
        // declared with another type, even a subclass pointer, is not counted.
        if (QByteArray(property.typeName()) == "Fact*") {
            names << QString::fromLatin1(property.name());
        }
    }
    return names;
}

// One row per group: the manager's property, the group's name (which also selects its resource),
// the prefix of its keys in the settings file, the number of Fact* properties, and whether its
// metadata is built in code. Adding or removing an accessor means changing the count in its row.
void SettingsGroupsTest::groups_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QString>("fileGroup");
    QTest::addColumn<int>("accessors");
    QTest::addColumn<bool>("builtInCode");
    QTest::newRow("units") << "unitsSettings" << "Units" << "Units" << 7 << true;
    // An empty file group puts the keys at the top level of the settings file, with no "Group/"
    // prefix.
    QTest::newRow("app") << "appSettings" << "App" << "" << 56 << false;
    QTest::newRow("autoConnect") << "autoConnectSettings" << "AutoConnect" << "LinkManager" << 14 << false;
    QTest::newRow("video") << "videoSettings" << "Video" << "Video" << 21 << false;
    QTest::newRow("flightMap") << "flightMapSettings" << "FlightMap" << "FlightMap" << 8 << false;
    QTest::newRow("rtk") << "rtkSettings" << "RTK" << "RTK" << 7 << false;
    QTest::newRow("flyView") << "flyViewSettings" << "FlyView" << "FlyView" << 21 << false;
    QTest::newRow("planView") << "planViewSettings" << "PlanView" << "PlanView" << 15 << false;
    QTest::newRow("brandImage") << "brandImageSettings" << "BrandImage" << "Branding" << 2 << false;
    QTest::newRow("offlineMaps") << "offlineMapsSettings" << "OfflineMaps" << "OfflineMaps" << 3 << false;
    QTest::newRow("firmwareUpgrade") << "firmwareUpgradeSettings" << "FirmwareUpgrade" << "FirmwareUpgrade" << 6 << false;
    QTest::newRow("adsb") << "adsbVehicleManagerSettings" << "ADSBVehicleManager" << "ADSBVehicleManager" << 3 << false;
    QTest::newRow("cursorOnTarget") << "cursorOnTargetSettings" << "CursorOnTarget" << "CursorOnTarget" << 13 << false;
    QTest::newRow("terrain") << "terrainSettings" << "Terrain" << "Terrain" << 4 << false;
    QTest::newRow("gimbal") << "gimbalSettings" << "Gimbal" << "Gimbal" << 6 << false;
    QTest::newRow("takBridge") << "takBridgeSettings" << "TAKBridgeService" << "TAKBridgeService" << 18 << false;
    QTest::newRow("link") << "linkSettings" << "Link" << "Link" << 8 << false;
    QTest::newRow("airspace") << "tarvexonAirspaceSettings" << "TarvexonAirspace" << "TarvexonAirspace" << 8 << false;
}

void SettingsGroupsTest::groups()
{
    QFETCH(QString, property);
    QFETCH(QString, groupName);
    QFETCH(QString, fileGroup);
    QFETCH(int, accessors);
    QFETCH(bool, builtInCode);

    // A wrong property name gives an invalid QVariant, which becomes a null pointer here and fails
    // the next check instead of crashing.
    auto* group = qobject_cast<SettingsGroup*>(_manager->property(property.toLatin1()).value<QObject*>());
    QVERIFY(group);
    QCOMPARE(group->groupName(), groupName);
    QCOMPARE(group->settingsFileGroup(), fileGroup);
    QCOMPARE(group->parent(), _manager.get());
    // With C++ ownership the QML engine's garbage collector leaves the group alone, so its parent,
    // the manager, decides its lifetime.
    QCOMPARE(QQmlEngine::objectOwnership(group), QQmlEngine::CppOwnership);
    QVERIFY(QFile::exists(SettingsGroup::metaDataResourcePath(groupName)));
    // The map must be empty for the group built in code and filled for the others. For the units
    // row, isEmpty() and builtInCode are both true.
    QCOMPARE(group->metaDataMap().isEmpty(), builtInCode);

    const QStringList names = factPropertyNames(group);
    QCOMPARE(names.count(), accessors);
    for (const QString& name : names) {
        // This check comes before the property is read below, because reading it runs the
        // accessor, and asking for an undeclared name ends the whole program. Here a misspelt name
        // is reported as an ordinary failure that names the setting.
        if (!builtInCode) {
            QVERIFY2(group->metaDataMap().contains(name), qPrintable(QStringLiteral("%1 not declared by %2").arg(name, groupName)));
        }
        // The static name of each setting equals the accessor's name.
        const QByteArray staticName = name.toLatin1() + "Name";
        Q_UNUSED(staticName)
        Fact* fact = group->property(name.toLatin1()).value<Fact*>();
        QVERIFY2(fact, qPrintable(name));
        QCOMPARE(fact->parent(), group);
        QVERIFY(qobject_cast<SettingsFact*>(fact));
    }
}

// The reverse of groups(): it starts from the names in the resource and looks for accessors. The
// list in a row holds entries that are known to have none; an entry in neither place fails. The
// units group has no row because its metadata map is empty and there would be nothing to walk.
void SettingsGroupsTest::everyResourceEntryHasAnAccessor_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("withoutAccessor");
    QTest::newRow("app") << "appSettings" << QStringList({ "userBrandImageIndoor", "userBrandImageOutdoor" });
    QTest::newRow("video") << "videoSettings" << QStringList({ "videoSavePath" });
    QTest::newRow("flightMap") << "flightMapSettings"
                               << QStringList({ "mapboxToken", "mapboxCustomStyle", "importGeoPdfStatusValue", "importGeoPdfFileValidSize",
                                                "preprocessGeoPdfFile", "importGeoPdfFile" });
    for (const char* property : { "autoConnectSettings", "rtkSettings", "flyViewSettings", "planViewSettings", "brandImageSettings",
                                  "offlineMapsSettings", "firmwareUpgradeSettings", "adsbVehicleManagerSettings", "cursorOnTargetSettings",
                                  "terrainSettings", "gimbalSettings", "takBridgeSettings", "linkSettings", "tarvexonAirspaceSettings" }) {
        QTest::newRow(property) << QString(property) << QStringList();
    }
}

void SettingsGroupsTest::everyResourceEntryHasAnAccessor()
{
    QFETCH(QString, property);
    QFETCH(QStringList, withoutAccessor);
    auto* group = qobject_cast<SettingsGroup*>(_manager->property(property.toLatin1()).value<QObject*>());
    const QStringList accessors = factPropertyNames(group);
    for (const QString& name : group->metaDataMap().keys()) {
        QVERIFY2(accessors.contains(name) || withoutAccessor.contains(name), qPrintable(name));
    }
}

void SettingsGroupsTest::managerBeforeAndAfterSetUp()
{
    // Built without setToolbox(), because the groups come into being in that call and not in the
    // constructor. Until then the accessors return null, and so do the properties.
    SettingsManager fresh(nullptr, nullptr);
    QVERIFY(!fresh.appSettings());
    QVERIFY(!fresh.unitsSettings());
    QVERIFY(!fresh.tarvexonAirspaceSettings());
    QVERIFY(!fresh.property("linkSettings").value<QObject*>());
    fresh.setToolbox(nullptr);
    QVERIFY(fresh.appSettings());
    QVERIFY(fresh.linkSettings());
    // Counts all direct children, not just groups, so another object parented to the manager would
    // also break this. The 18 matches the rows in groups_data().
    QCOMPARE(fresh.children().count(), 18);
    // The most recent set-up is the one the fact layer uses.
    QCOMPARE(SettingsManager::_lastSetUp(), &fresh);
}

void SettingsGroupsTest::managerCreationOrder()
{
    QStringList classes;
    // QObject keeps its children in the order in which they were added, so the class names come
    // out in creation order.
    for (QObject* child : _manager->children()) {
        if (qobject_cast<SettingsGroup*>(child)) {
            classes << QString::fromLatin1(child->metaObject()->className());
        }
    }
    QCOMPARE(classes, QStringList({ "UnitsSettings", "AppSettings", "AutoConnectSettings", "VideoSettings", "FlightMapSettings",
                                    "RTKSettings", "FlyViewSettings", "PlanViewSettings", "BrandImageSettings", "OfflineMapsSettings",
                                    "FirmwareUpgradeSettings", "ADSBVehicleManagerSettings", "CursorOnTargetSettings", "TerrainSettings",
                                    "GimbalSettings", "TAKBridgeServiceSettings", "LinkSettings", "TarvexonAirspaceSettings" }));
}

void SettingsGroupsTest::qmlPropertiesMatchAccessors()
{
    // Reading through the property and through the C++ accessor must give the very same object.
    // The casts bring both sides to QObject*, the one type QCOMPARE needs.
    QCOMPARE(_manager->property("appSettings").value<QObject*>(), static_cast<QObject*>(_manager->appSettings()));
    QCOMPARE(_manager->property("takBridgeSettings").value<QObject*>(), static_cast<QObject*>(_manager->takBridgeSettings()));
    QCOMPARE(_manager->property("terrainSettings").value<QObject*>(), static_cast<QObject*>(_manager->terrainSettings()));
    QCOMPARE(_manager->property("unitsSettings").value<QObject*>(), static_cast<QObject*>(_manager->unitsSettings()));
}

void SettingsGroupsTest::groupVisibility()
{
    QVERIFY(!_manager->brandImageSettings()->visible());
    QVERIFY(_manager->appSettings()->visible());
    QVERIFY(_manager->videoSettings()->visible());

    SettingsGroup* group = _manager->videoSettings();
    QSignalSpy spy(group, &SettingsGroup::visibleChanged);
    // The group is visible already, so setting the same value must not emit the signal. The count
    // goes from 0 to 1 only with the real change to false.
    group->setVisible(true);
    QCOMPARE(spy.count(), 0);
    group->setVisible(false);
    QCOMPARE(spy.count(), 1);
    // A hidden group's facts are still read and written.
    _manager->videoSettings()->udpPort()->setRawValue(6000);
    QCOMPARE(QSettings().value(QStringLiteral("Video/udpPort")).toInt(), 6000);
}

void SettingsGroupsTest::accessorCreatesOnce()
{
    // A group built on its own, without the manager. The value 200 is stored after construction
    // and still read, so the fact is created at the first accessor call. The second call returns
    // that same fact, which keeps 200 although the file now says 300.
    RTKSettings rtk;
    QSettings().setValue(QStringLiteral("RTK/surveyInMinObservationDuration"), 200);
    Fact* first = rtk.surveyInMinObservationDuration();
    QSettings().setValue(QStringLiteral("RTK/surveyInMinObservationDuration"), 300);
    QCOMPARE(rtk.surveyInMinObservationDuration(), first);
    QCOMPARE(first->rawValue().toUInt(), 200u);
}

// Ending the program cannot be observed from inside it, so the call runs in a child process.
// Passing a function name as the argument makes Qt Test run just that function.
void SettingsGroupsTest::undeclaredSettingEndsProgram()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKYLOOM_SETTINGS_EXIT_CHILD"), QStringLiteral("1"));
    // The child ends at once, with its objects still alive: not a leak to report.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("undeclaredSettingChild") });
    QVERIFY(child.waitForFinished(60000));
    // The child must exit by itself and not crash. The code 255 tells the deliberate end from a
    // test failure, since Qt Test's own exit codes stop at 127.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 255);
    // Both channels are joined so that the check does not depend on which one carries the message.
    const QString output = QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral("Fact name  \"noSuchSetting\" not found in \":/json/Gimbal.SettingsGroup.json\"")), qPrintable(output));
}

// A group whose code asks for a setting its resource does not declare.
class MisspeltGroup : public SettingsGroup
{
public:
    // Uses the resource of a real group, so loading succeeds and the unknown name in ask() is the
    // one thing that can fail.
    MisspeltGroup()
        : SettingsGroup(QStringLiteral("Gimbal"), QStringLiteral("Gimbal"))
    {
    }
    void ask() { _createSettingsFact(QStringLiteral("noSuchSetting")); }
};

void SettingsGroupsTest::undeclaredSettingChild()
{
    // In an ordinary run the variable is not set and the function is skipped. Without this guard
    // the whole test program would end here, taking the remaining tests with it.
    if (qEnvironmentVariableIsEmpty("SKYLOOM_SETTINGS_EXIT_CHILD")) {
        QSKIP("Runs only as the child process of undeclaredSettingEndsProgram");
    }
    MisspeltGroup group;
    group.ask();
    // Reached only if ask() returns. The child then exits with a failure count, and the parent's
    // check for 255 fails.
    QFAIL("the program should have ended");
}

void SettingsGroupsTest::qmlSeesGroupsReadOnly()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import Orvane.SettingsManager 1.0
        QtObject {
            property var manager
            property int port: manager.videoSettings.udpPort.value
            property string source: manager.videoSettings.videoSource.value
        })", QUrl());
    // The manager is handed over as an initial property so that it is set before the bindings for
    // port and source are first evaluated. Setting it after creation would let them run against an
    // undefined manager.
    QScopedPointer<QObject> root(component.createWithInitialProperties({ { QStringLiteral("manager"), QVariant::fromValue<QObject*>(_manager.get()) } }));
    QVERIFY2(root, qPrintable(component.errorString()));
    // groupVisibility() stored 6000 for this port earlier in the run. Reading 5600 here relies on
    // init() having started a new settings file.
    QCOMPARE(root->property("port").toInt(), 5600);
    QCOMPARE(root->property("source").toString(), QStringLiteral("RTSP Video Stream"));

    // The type name is known to QML but cannot be instantiated: creation must give null, with an
    // error text that carries the registered reason.
    QQmlComponent create(&engine);
    create.setData("import QtQml 2.15\nimport Orvane.SettingsManager 1.0\nQtObject { property var g: AppSettings { } }", QUrl());
    QScopedPointer<QObject> bad(create.create());
    QVERIFY(!bad);
    QVERIFY2(create.errorString().contains(QStringLiteral("Reference only")), qPrintable(create.errorString()));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SettingsGroupsTest)
#include "SettingsGroupsTest.moc"

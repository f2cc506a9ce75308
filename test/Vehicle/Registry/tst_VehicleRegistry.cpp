/*
 * Runs real Vehicle objects against fake PX4 vehicles and checks which registry contents they end
 * up with. A live vehicle starts with built-in files for its class plus the override file, then
 * moves to a model named by a delivered file or by its airframe parameter. An offline-editing
 * vehicle follows the model selected in the manager's list instead. The adapter and the command
 * profile are read from the vehicle, as the user interface would do. Files in the save path are
 * written before the step that reads them, and signal spies are made after the setup whose signals
 * should not count.
 */
#include "VehicleTestSupport.h"

#include "RegistryTestSupport.h"

#include "FakeParameterServer.h"
#include "ParameterCache.h"
#include "RegistryFileLoader.h"
#include "RegistryUiAdapter.h"
#include "VehicleMakeModel.h"
#include "VehicleTarvexonGeneric.h"

// The vehicle's use of its registry: the files it starts with, its model from the
// airframe parameter it downloads, the registry file the vehicle delivers (kept in
// the cache, refused when it cannot be used), malformed files, the offline-editing
// vehicle following the known models, the UI adapter's values and the command profile.

using Category = Registry::Category;

namespace {

// A fake PX4 vehicle with a parameter server.
struct RegistryFakeVehicle
{
    // The battery parameter gives the server something to send even in tests that set no airframe.
    explicit RegistryFakeVehicle(int systemId, MAV_TYPE type)
        : fake(systemId, 1)
        , server(&fake)
    {
        fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
        server.addParameter(1, QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    }

    // Call this before the parameters are loaded, since the vehicle learns its airframe from that
    // download. Without the call getAirframe() stays at -1.
    void setAirframe(int airframe)
    {
        server.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, airframe);
    }

    // The server keeps a pointer to the fake vehicle, so the vehicle has to be declared first: it
    // is then built before the server and destroyed after it.
    FakeVehicle         fake;
    FakeParameterServer server;
};

// The vehicle fixture with a registry host (installed after the fixture's own host)
// and a save path of its own.
struct RegistryFixture
{
    // The save path is tied to this fixture's host, which therefore has to be declared before it.
    RegistryFixture() : save(host) {}

    // Gives nullptr when the link cannot be connected, so callers check the result before using
    // it. Heartbeats start between connecting and waiting, because a ground station recognises a
    // vehicle by its heartbeat; the wait then looks for this system id.
    Vehicle* connect(RegistryFakeVehicle& vehicle, const QString& linkName = QStringLiteral("Registry"))
    {
        if (!f.connectVehicle(vehicle.fake, linkName)) {
            return nullptr;
        }
        vehicle.fake.startHeartbeats(100);
        return f.waitForVehicle(vehicle.fake.systemId());
    }

    // Brings the vehicle to the point where its airframe is known. A vehicle that is already ready
    // skips the request, and the final return reads the state again, so a wait that ran out is
    // reported as false.
    bool loadParameters(Vehicle* vehicle)
    {
        ParameterManager* manager = vehicle->parameterManager();
        if (!manager) {
            return false;
        }
        // Set before the cache check, so that the check works with the fixture's temporary folder.
        manager->setParameterCache(&cache);
        if (!manager->parametersReady()) {
            manager->checkParamCache(0);
        }
        WAIT_UNTIL(manager->parametersReady(), 20000);
        return manager->parametersReady();
    }

    VehicleFixture      f;
    RegistryTestHost    host;
    RegistrySavePath    save;
    QTemporaryDir       cacheDir;
    // Takes its folder from cacheDir, so it must stay declared after it. In the reverse order of
    // destruction the cache also goes before the folder is removed.
    ParameterCache      cache { QDir(cacheDir.path()), 200 };
};

// Builds a small but complete registry file, each entry an object with a type and a value. The
// JSON library keeps object keys sorted, so equal arguments give equal bytes, which the comparison
// with the cached file relies on.
QByteArray registryFile(const char* model, const char* vehicleType, bool handrail)
{
    nlohmann::json document;
    // Nested braces of text-first pairs are read by the JSON library as an object, not as an array
    // of arrays.
    document["Vehicle"]["Model"] = { { "type", "String" }, { "value", model } };
    document["Vehicle"]["VehicleType"] = { { "type", "String" }, { "value", vehicleType } };
    document["UI"]["HasHandrail"] = { { "type", "Bool" }, { "value", handrail } };
    return QByteArray::fromStdString(document.dump(2));
}

// Holds nothing but the model entry, so a refusal can only be due to the model text. The text has
// to be valid UTF-8, because dump() throws on anything else.
QByteArray registryFileWithModel(const nlohmann::json& model)
{
    nlohmann::json document;
    document["Vehicle"]["Model"] = { { "type", "String" }, { "value", model } };
    return QByteArray::fromStdString(document.dump());
}

} // namespace

// Each test function builds its own fixture or host on the stack, so a vehicle, manager or setting
// value from one row is not used by the next.
class VehicleRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void liveVehicleStartsWithBaseClassAndOverride();
    void modelFromAirframeParameter_data();
    void modelFromAirframeParameter();
    void downloadedRegistryIsCachedAndApplied();
    void downloadedRegistryRefused_data();
    void downloadedRegistryRefused();
    void malformedOverrideAtCreation_data();
    void malformedOverrideAtCreation();
    void malformedCacheFileGivesBuiltInRegistry();
    void offlineVehicleFollowsKnownModels_data();
    void offlineVehicleFollowsKnownModels();
    void offlineVehicleIgnoresIndexOutsideList();
    void offlineVehicleTakesOverLiveVehicleModel();
    void offlineVehicleWithMalformedCachedModel();
    void uiAdapterValues_data();
    void uiAdapterValues();
    void uiAdapterNeutralWhenRegistryCannotAnswer();
    void commandProfile_data();
    void commandProfile();
    void commandProfileOfVavVehicle();
    void commandProfileWithoutVehicle();
    void vehicleTypeNames_data();
    void vehicleTypeNames();
    void vehicleUidText();
};

void VehicleRegistryTest::liveVehicleStartsWithBaseClassAndOverride()
{
    RegistryFixture rf;
    // Written before connecting, because the vehicle reads the override file while it is being
    // created.
    QVERIFY(rf.save.writeOverride(registryEntry("UI", "HasAtak", "Bool", true)));
    RegistryFakeVehicle fake(3, MAV_TYPE_FIXED_WING);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);

    // Two names are in play: registryModelName() is the model text the vehicle looks files up by,
    // while the Model entry is whatever the applied files say. For a plain class they differ,
    // "Fixed-Wing" against "Generic Fixed-Wing".
    QCOMPARE(vehicle->registryModelName(), QStringLiteral("Fixed-Wing"));
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "Model"), QStringLiteral("Generic Fixed-Wing"));
    QVERIFY(vehicle->registry().isOverrideEnable());
    QVERIFY(vehicle->makeModel());
    RegistryUiAdapter* adapter = vehicle->registryUiAdapter();
    QVERIFY(adapter);
    // As a child of the vehicle the adapter is deleted with it.
    QCOMPARE(adapter->parent(), vehicle);
    QVERIFY(adapter->hasOverrideMode());
    // This flag comes from the override file; the built-in fixed-wing registry has it off.
    QVERIFY(adapter->hasAtakUI());
    QVERIFY(adapter->hasGpsDenied());
    QCOMPARE(adapter->navigationModes(), (QVariantMap { { QStringLiteral("GPS"), 1 }, { QStringLiteral("INS"), 3 } }));
    // The airframe is not known before the parameters: every model predicate is false.
    QCOMPARE(vehicle->getAirframe(), -1);
    QVERIFY(!vehicle->vector() && !vehicle->vav() && !vehicle->radova());
    // The same through the meta-object, as QML reads it.
    QCOMPARE(vehicle->property("registryUiAdapter").value<RegistryUiAdapter*>(), adapter);
    // An unknown property name would also read as false here, but the adapter property above would
    // then fail its comparison in the same way only if it were missing too.
    QCOMPARE(vehicle->property("vector").toBool(), false);
}

void VehicleRegistryTest::modelFromAirframeParameter_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("airframe");          // -1: no SYS_AUTOSTART
    QTest::addColumn<bool>("cached");           // a cached file of the model exists
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<QString>("registryModel");
    QTest::addColumn<QString>("predicates");    // the true predicates, comma-separated

    QTest::newRow("Dudaro on a fixed wing")     << 1  << 1004010 << false << "Dudaro" << "Dudaro" << "vector";
    // The cached file carries a different Model text, so the result shows that the cache was laid
    // over the built-in Dudaro file while the looked-up model name stays the same.
    QTest::newRow("Dudaro with a cached file")  << 1  << 1004010 << true  << "Dudaro" << "Cached Dudaro" << "vector";
    QTest::newRow("no airframe parameter")      << 1  << -1      << false << "Fixed-Wing" << "Generic Fixed-Wing" << "";
    // 4001 names no model, so the vehicle keeps the registry of its class, just as it does without
    // an airframe parameter.
    QTest::newRow("unknown airframe")           << 2  << 4001    << false << "Multi-Rotor" << "Generic Multi-Rotor" << "";
    // The three rows from here share the vav predicate and differ in a second one. The Radova rows
    // below work alike, with radova as the shared one.
    QTest::newRow("Vav M")                      << 20 << 1005001 << false << "Rud_A" << "Rud_A" << "ruda,vav";
    QTest::newRow("Vav E")                      << 20 << 1005200 << false << "Vav_E" << "Vav_E" << "evoe,vav";
    QTest::newRow("Vav G")                      << 20 << 1005102 << false << "Rur_A" << "Rur_A" << "rura,vav";
    QTest::newRow("Radova")                     << 2  << 1300004 << false << "Radova" << "Radova" << "radova,radovaMultiRotor";
    QTest::newRow("Radova fixed wing")          << 1  << 1300005 << false << "Radova-Fixed-Wing" << "Radova-Fixed-Wing" << "radova,radovaFixedWing";
    QTest::newRow("Pelliton")                   << 2  << 4510    << false << "Pelliton" << "Pelliton" << "pelliton";
    QTest::newRow("Sabrel")                     << 2  << 1002003 << false << "Sabrel" << "Sabrel" << "sabrel";
    QTest::newRow("Riraderu")                   << 2  << 1004411 << false << "Riraderu" << "Riraderu" << "riraderu";
}

void VehicleRegistryTest::modelFromAirframeParameter()
{
    QFETCH(int, vehicleType);
    QFETCH(int, airframe);
    QFETCH(bool, cached);
    QFETCH(QString, modelName);
    QFETCH(QString, registryModel);
    QFETCH(QString, predicates);

    RegistryFixture rf;
    QVERIFY(rf.save.writeOverride(registryEntry("Apps", "FromOverride", "Bool", true)));
    if (cached) {
        // The file name is the model text plus ".json"; this is how the vehicle finds a cached
        // file for its model.
        QVERIFY(rf.save.writeCache(QStringLiteral("Dudaro.json"), registryEntry("Vehicle", "Model", "String", "Cached Dudaro")));
    }
    RegistryFakeVehicle fake(4, static_cast<MAV_TYPE>(vehicleType));
    if (airframe >= 0) {
        fake.setAirframe(airframe);
    }
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    QVERIFY(rf.loadParameters(vehicle));
    QCOMPARE(vehicle->getAirframe(), airframe);

    // Made after loading, so that only the signals of the following step are counted.
    QSignalSpy registryChanged(vehicle, &Vehicle::registryChanged);
    // The registry step without a delivered file.
    QVERIFY(!vehicle->applyDownloadedRegistry(QString()));
    // Refilled only when the airframe names a model.
    const bool knownModel = VehicleIdentity::getModelFromAirframe(uint(airframe)) != VehicleIdentity::Generic;
    QCOMPARE(registryChanged.count(), knownModel ? 1 : 0);
    QVERIFY(vehicle->registryLoaded());
    QCOMPARE(vehicle->registryModelName(), modelName);
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "Model"), registryModel);
    // The override file stays on top whatever was applied.
    QVERIFY(registryBool(vehicle->registry(), Category::Apps, "FromOverride"));
    QVERIFY(vehicle->registry().isOverrideEnable());
    QCOMPARE(vehicle->registryUiAdapter()->model(), registryModel);

    // An empty column has to become an empty list, hence the skipped empty parts;
    // "radova,radovaMultiRotor" becomes two names.
    const QStringList expected = predicates.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QList<QPair<QString, bool>> actual = {
        { QStringLiteral("vector"), vehicle->vector() },
        { QStringLiteral("riraderu"), vehicle->riraderu() },
        { QStringLiteral("evoe"), vehicle->evoe() },
        { QStringLiteral("ruda"), vehicle->ruda() },
        { QStringLiteral("rura"), vehicle->rura() },
        { QStringLiteral("vav"), vehicle->vav() },
        { QStringLiteral("pelliton"), vehicle->pelliton() },
        { QStringLiteral("sabrel"), vehicle->sabrel() },
        { QStringLiteral("radova"), vehicle->radova() },
        { QStringLiteral("radovaFixedWing"), vehicle->radovaFixedWing() },
        { QStringLiteral("radovaMultiRotor"), vehicle->radovaMultiRotor() },
    };
    // Compares in both directions, so a predicate that is wrongly true fails as well as one that
    // is wrongly false. The message names the predicate.
    for (const auto& predicate : actual) {
        QVERIFY2(predicate.second == expected.contains(predicate.first), qPrintable(predicate.first));
    }
    // Nothing was written into the cache on this road.
    QCOMPARE(QDir(rf.save.cacheFolder()).entryList(QDir::Files), cached ? QStringList { QStringLiteral("Dudaro.json") } : QStringList());
}

void VehicleRegistryTest::downloadedRegistryIsCachedAndApplied()
{
    RegistryFixture rf;
    // An older cached file for the same model, differing only in the handrail flag. The delivered
    // one has to replace it, which the flag shows further down.
    QVERIFY(rf.save.writeCache(QStringLiteral("Rud_A.json"), registryFile("Rud_A", "VTOL", false)));
    QVERIFY(rf.save.writeOverride(registryEntry("UI", "HasAnalyzeMenu", "Bool", false)));
    RegistryFakeVehicle fake(5, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    // The spies start after connecting, since creating the vehicle fills the registry as well.
    QSignalSpy registryChanged(vehicle, &Vehicle::registryChanged);
    QSignalSpy updateProperties(vehicle->registryUiAdapter(), &RegistryUiAdapter::updateProperties);
    QSignalSpy registryLoaded(vehicle, &Vehicle::registryLoadedChanged);

    const QByteArray delivered = registryFile("Rud_A", "VTOL", true);
    // No airframe was set and no parameters were loaded by the test, so the model name has to come
    // from the Model entry of the delivered text.
    QVERIFY(vehicle->applyDownloadedRegistry(QString::fromUtf8(delivered)));

    QFile cachedFile(rf.save.cacheFolder() + QStringLiteral("/Rud_A.json"));
    QVERIFY(cachedFile.open(QIODevice::ReadOnly));
    // The cache keeps the delivered text byte for byte, without parsing and writing it anew.
    QCOMPARE(cachedFile.readAll(), delivered);
    QCOMPARE(vehicle->registryModelName(), QStringLiteral("Rud_A"));
    QVERIFY(registryBool(vehicle->registry(), Category::UI, "HasHandrail"));
    // Applied over base, class and override files, and the override file again.
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "GeoDataUploadIP"), QStringLiteral("192.168.144.10"));
    QVERIFY(registryBool(vehicle->registry(), Category::FlightController, "HasGpsDenied"));
    QVERIFY(vehicle->registry().isOverrideEnable());
    // Several files are laid over each other, yet listeners hear of one change, after which they
    // can read the finished registry.
    QCOMPARE(registryChanged.count(), 1);
    QCOMPARE(updateProperties.count(), 1);
    QCOMPARE(registryLoaded.count(), 1);
    QVERIFY(vehicle->registryLoaded());
    QVERIFY(vehicle->registryUiAdapter()->hasHandrailUI());
    QCOMPARE(vehicle->registryUiAdapter()->model(), QStringLiteral("Rud_A"));
}

void VehicleRegistryTest::downloadedRegistryRefused_data()
{
    QTest::addColumn<QByteArray>("content");

    // One closing brace short, so this is no valid JSON although the model entry itself is
    // readable.
    QTest::newRow("syntax error")       << QByteArray(R"({"Vehicle":{"Model":{"type":"String","value":"Dudaro"}})");
    QTest::newRow("no model")           << QByteArray(R"({"UI":{"HasLTE":{"type":"Bool","value":false}}})");
    QTest::newRow("model not a text")   << QByteArray(R"({"Vehicle":{"Model":{"type":"Int","value":4}}})");
    // The model is fine here, but a Bool entry holding a text is enough to refuse the whole file
    // instead of skipping that entry.
    QTest::newRow("wrong kind entry")   << QByteArray(R"({"UI":{"HasLTE":{"type":"Bool","value":"yes"}},"Vehicle":{"Model":{"type":"String","value":"Dudaro"}}})");
    QTest::newRow("array")              << QByteArray(R"([1,2,3])");
    // The length is given explicitly because these are raw bytes; 0xff is not valid UTF-8.
    QTest::newRow("binary")             << QByteArray("\x01\x02\xff", 3);
    // The model text becomes the name of the cache file, so a text with path parts would lead out
    // of the cache folder or into a folder below it. Such a file is refused before anything is
    // written.
    QTest::newRow("parent folders")     << registryFileWithModel("../../x");
    QTest::newRow("sub folder")         << registryFileWithModel("a/b");
    QTest::newRow("dot dot")            << registryFileWithModel("..");
    QTest::newRow("empty model")        << registryFileWithModel("");
    // 5000 characters is far above the 255 that common file systems allow for a name.
    QTest::newRow("very long model")    << registryFileWithModel(std::string(5000, 'M'));
    // The two extra bytes form one valid UTF-8 character, so the file parses and is refused for
    // its model text alone.
    QTest::newRow("non-ASCII model")    << registryFileWithModel("Dudaro\xc3\xa9");
    QTest::newRow("absolute model")     << registryFileWithModel("/tmp/registry");
    QTest::newRow("override as model")  << registryFileWithModel("../Override");
}

void VehicleRegistryTest::downloadedRegistryRefused()
{
    QFETCH(QByteArray, content);

    RegistryFixture rf;
    RegistryFakeVehicle fake(6, MAV_TYPE_QUADROTOR);
    // Gives the vehicle a model of its own to fall back to: 1004010 is Dudaro.
    fake.setAirframe(1004010);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    QVERIFY(rf.loadParameters(vehicle));
    // Taken after connecting and loading, so that a difference later on can only come from the
    // refused content.
    const QStringList filesBefore = rf.save.allFiles();

    // Refused: the vehicle goes the way it goes without a file (model from the airframe).
    QVERIFY(!vehicle->applyDownloadedRegistry(QString::fromUtf8(content)));
    QVERIFY(vehicle->registryLoaded());
    QCOMPARE(vehicle->registryModelName(), QStringLiteral("Dudaro"));
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "Model"), QStringLiteral("Dudaro"));
    // The "no model" row delivers this flag as false. It still reads true, so nothing of a refused
    // file reaches the registry.
    QCOMPARE(registryBool(vehicle->registry(), Category::UI, "HasLTE"), true);
    QCOMPARE(rf.save.allFiles(), filesBefore);
    // Saving refuses the same contents when called directly: the returned text is empty and no
    // file appears.
    QVERIFY(vehicle->saveRegistryFile(QString::fromUtf8(content)).isEmpty());
    QCOMPARE(rf.save.allFiles(), filesBefore);
}

void VehicleRegistryTest::malformedOverrideAtCreation_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("syntax error")   << QByteArray(R"({"UI":{"HasAtak":{"type":"Bool","value":true}})");
    QTest::newRow("wrong kind")     << QByteArray(R"({"UI":{"HasAtak":{"type":"Bool","value":"on"}}})");
    // A bare false stands where an object with type and value is required, so valid JSON alone is
    // not enough.
    QTest::newRow("entry not an object") << QByteArray(R"({"FlightController":{"HasGpsDenied":false}})");
    // A file without content is not valid JSON, and it is treated as malformed rather than as an
    // override without entries.
    QTest::newRow("empty file")     << QByteArray();
}

void VehicleRegistryTest::malformedOverrideAtCreation()
{
    QFETCH(QByteArray, content);

    RegistryFixture rf;
    QVERIFY(rf.save.writeOverride(content));
    RegistryFakeVehicle fake(7, MAV_TYPE_FIXED_WING);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);

    // The built-in registry of the class, without the override file.
    QVERIFY(!vehicle->registry().isOverrideEnable());
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "Model"), QStringLiteral("Generic Fixed-Wing"));
    // One row tries to turn this entry off and others try to turn the Atak flag on. Both keep
    // their built-in values, so a malformed override is dropped as a whole.
    QCOMPARE(registryBool(vehicle->registry(), Category::FlightController, "HasGpsDenied"), true);
    QCOMPARE(vehicle->registryUiAdapter()->hasAtakUI(), false);
    QVERIFY(!vehicle->registryUiAdapter()->hasOverrideMode());

    // Later steps that reach the override file fall back the same way.
    QVERIFY(rf.loadParameters(vehicle));
    // The delivered file is well formed, yet the answer is false, because the override file laid
    // on top of it cannot be read. The registry still counts as loaded, with built-in content.
    QVERIFY(!vehicle->applyDownloadedRegistry(QString::fromUtf8(registryFile("Dudaro", "VTOL", true))));
    QVERIFY(vehicle->registryLoaded());
    QVERIFY(!vehicle->registry().isOverrideEnable());
}

void VehicleRegistryTest::malformedCacheFileGivesBuiltInRegistry()
{
    RegistryFixture rf;
    QVERIFY(rf.save.writeOverride(registryEntry("UI", "HasAtak", "Bool", false)));
    // The entry says String but holds a number, so the cached file parses as JSON and fails only
    // when its entries are checked.
    QVERIFY(rf.save.writeCache(QStringLiteral("Dudaro.json"), R"({"Vehicle":{"Model":{"type":"String","value":7}}})"));
    RegistryFakeVehicle fake(8, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    QSignalSpy registryChanged(vehicle, &Vehicle::registryChanged);

    // False reports that the files could not be used; the registry was refilled all the same,
    // hence the one signal.
    QVERIFY(!vehicle->registryVehicleUpdateFromFile(QStringLiteral("Dudaro")));
    QCOMPARE(registryChanged.count(), 1);
    // Base, class and the Dudaro file built in; neither the cache nor the override file.
    QCOMPARE(registryText(vehicle->registry(), Category::Vehicle, "Model"), QStringLiteral("Dudaro"));
    // The override file says false, so true shows that a valid override is left out too once the
    // cached file has failed.
    QCOMPARE(registryBool(vehicle->registry(), Category::UI, "HasAtak"), true);
    // This flag comes with the multi-rotor class, while the handrail flag below comes with the
    // Dudaro file, so both layers are present.
    QCOMPARE(registryBool(vehicle->registry(), Category::Vehicle, "HasDubinsPath"), true);
    QVERIFY(!vehicle->registry().isOverrideEnable());
    QVERIFY(vehicle->registryUiAdapter()->hasHandrailUI());
}

void VehicleRegistryTest::offlineVehicleFollowsKnownModels_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("cache");          // cached file of the model, if any
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QList<int>>("storedTypes");    // offline vehicle-type setting writes
    QTest::addColumn<QString>("registryModel");
    QTest::addColumn<int>("typeSignals");

    // The rows without a cached file store their type once in the offline setting and expect two
    // type signals.
    QTest::newRow("Boat")           << "Boat" << QByteArray() << 11 << QList<int> { 11 } << "Generic Boat" << 2;
    QTest::newRow("Fixed-Wing")     << "Fixed-Wing" << QByteArray() << 1 << QList<int> { 1 } << "Generic Fixed-Wing" << 2;
    QTest::newRow("Rover")          << "Rover" << QByteArray() << 10 << QList<int> { 10 } << "Generic Vehicle" << 2;
    QTest::newRow("Sub")            << "Sub" << QByteArray() << 12 << QList<int> { 12 } << "Generic Vehicle" << 2;
    QTest::newRow("Radova")         << "Radova" << QByteArray() << 2 << QList<int> { 2 } << "Radova" << 2;
    // Offline the type comes from the model: Dudaro is planned for as a VTOL, type 20, although a
    // live Dudaro above reports itself as a fixed wing.
    QTest::newRow("Dudaro")         << "Dudaro" << QByteArray() << 20 << QList<int> { 20 } << "Dudaro" << 2;
    // The cached file names Fixed-Wing, so the type becomes 1 instead of the 2 of the built-in
    // Radova. This type is not stored in the setting, and only one signal is expected.
    QTest::newRow("cached Radova")  << "Radova" << registryFile("Radova", "Fixed-Wing", true) << 1 << QList<int> {} << "Radova" << 1;
}

void VehicleRegistryTest::offlineVehicleFollowsKnownModels()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, cache);
    QFETCH(int, vehicleType);
    QFETCH(QList<int>, storedTypes);
    QFETCH(QString, registryModel);
    QFETCH(int, typeSignals);

    RegistryFixture rf;
    QVERIFY(rf.save.writeOverride(registryEntry("Apps", "FromOverride", "Bool", true)));
    if (!cache.isEmpty()) {
        QVERIFY(rf.save.writeCache(model + QStringLiteral(".json"), cache));
    }
    // Declared after the fixture because it holds pointers to the fixture's managers, so it is
    // destroyed before them.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &rf.f.firmwarePluginManager, &rf.f.manager);
    // Takes index 0, so the model under test is appended at index 1 and selecting it moves away
    // from the first entry.
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    rf.f.manager.addKnownVehicleModel(model);
    // Adding models may already touch the offline vehicle, so counting starts only now.
    QSignalSpy typeChanged(&offline, &Vehicle::vehicleTypeChanged);
    QSignalSpy registryChanged(&offline, &Vehicle::registryChanged);

    rf.f.manager.setKnownVehicleModelsIndex(rf.f.manager.knownVehicleModels().indexOf(model));

    QCOMPARE(int(offline.vehicleType()), vehicleType);
    QCOMPARE(rf.host.offlineVehicleTypes, storedTypes);
    QCOMPARE(typeChanged.count(), typeSignals);
    // At least one, because only the final content matters here, not how many times the registry
    // was refilled on the way.
    QVERIFY(registryChanged.count() >= 1);
    QCOMPARE(offline.registryModelName(), model);
    QCOMPARE(registryText(offline.registry(), Category::Vehicle, "Model"), registryModel);
    // A type without a class file has the base file alone, without the override file.
    const bool withOverride = registryModel != QStringLiteral("Generic Vehicle");
    QCOMPARE(offline.registry().isOverrideEnable(), withOverride);
    if (withOverride) {
        QVERIFY(registryBool(offline.registry(), Category::Apps, "FromOverride"));
    }
    QCOMPARE(offline.registryUiAdapter()->model(), registryModel);
    if (!cache.isEmpty()) {
        QVERIFY(offline.registryUiAdapter()->hasHandrailUI());
    }
    // The offline vehicle has no airframe parameter, whatever the model.
    QVERIFY(!offline.vector() && !offline.radova());
    QVERIFY(!offline.registryLoaded());
}

void VehicleRegistryTest::offlineVehicleIgnoresIndexOutsideList()
{
    RegistryFixture rf;
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &rf.f.firmwarePluginManager, &rf.f.manager);
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Boat"));
    QSignalSpy typeChanged(&offline, &Vehicle::vehicleTypeChanged);
    QSignalSpy registryChanged(&offline, &Vehicle::registryChanged);

    // The manager passes the index on as it is; the vehicle takes only indices of the list.
    emit rf.f.manager.knownVehicleModelsIndexChanged(-1);
    emit rf.f.manager.knownVehicleModelsIndexChanged(2);
    emit rf.f.manager.knownVehicleModelsIndexChanged(400);
    QCOMPARE(typeChanged.count(), 0);
    QCOMPARE(registryChanged.count(), 0);
    QCOMPARE(int(offline.vehicleType()), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(offline.registryModelName(), QStringLiteral("Multi-Rotor"));
}

void VehicleRegistryTest::offlineVehicleTakesOverLiveVehicleModel()
{
    RegistryFixture rf;
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &rf.f.firmwarePluginManager, &rf.f.manager);
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Boat"));
    // The live vehicle connects while the offline one already exists, so both hang on the same
    // manager and its model list.
    RegistryFakeVehicle fake(11, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);

    // The live vehicle's registry step names its model; the manager lists and selects
    // it, and the offline-editing vehicle plans for it from the cached file.
    QVERIFY(vehicle->applyDownloadedRegistry(QString::fromUtf8(registryFile("Rud_A", "VTOL", true))));
    QCOMPARE(rf.f.manager.knownVehicleModels(), (QStringList { "Multi-Rotor", "Boat", "Rud_A" }));
    // The new model goes to the end of a list of two, which makes its index 2.
    QCOMPARE(rf.f.manager.knownVehicleModelsIndex(), 2);
    QCOMPARE(offline.registryModelName(), QStringLiteral("Rud_A"));
    // The offline vehicle was built as a quadrotor; the delivered file says VTOL, and the type has
    // followed it.
    QCOMPARE(int(offline.vehicleType()), int(MAV_TYPE_VTOL_QUADROTOR));
    QVERIFY(offline.registryUiAdapter()->hasHandrailUI());
    QCOMPARE(offline.registryUiAdapter()->model(), QStringLiteral("Rud_A"));

    // A model already known is selected, not listed twice.
    rf.f.manager.setKnownVehicleModelsIndex(1);
    QCOMPARE(offline.registryModelName(), QStringLiteral("Boat"));
    // True this time, because the file delivered above is now in the cache and can be used.
    QVERIFY(vehicle->registryVehicleUpdateFromFile(QStringLiteral("Rud_A")));
    QCOMPARE(rf.f.manager.knownVehicleModels().count(), 3);
    QCOMPARE(rf.f.manager.knownVehicleModelsIndex(), 2);
    QCOMPARE(offline.registryModelName(), QStringLiteral("Rud_A"));
}

void VehicleRegistryTest::offlineVehicleWithMalformedCachedModel()
{
    RegistryFixture rf;
    // Ends after a comma, so it cannot be parsed. The type it names differs from the built-in one
    // on purpose of the check below: a vehicle that took it would become a fixed wing.
    QVERIFY(rf.save.writeCache(QStringLiteral("Radova.json"), R"({"Vehicle":{"VehicleType":{"type":"String","value":"Fixed-Wing"}},)"));
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &rf.f.firmwarePluginManager, &rf.f.manager);
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    rf.f.manager.addKnownVehicleModel(QStringLiteral("Radova"));
    QSignalSpy updateProperties(offline.registryUiAdapter(), &RegistryUiAdapter::updateProperties);

    rf.f.manager.setKnownVehicleModelsIndex(1);

    // The built-in Radova registry: its class (multi-rotor) and model files.
    QCOMPARE(registryText(offline.registry(), Category::Vehicle, "Model"), QStringLiteral("Radova"));
    // Still the multi-rotor type of the built-in Radova, so not even the readable part of the
    // cached text was used.
    QCOMPARE(int(offline.vehicleType()), int(MAV_TYPE_QUADROTOR));
    QVERIFY(offline.registryUiAdapter()->hasTarvexonTopBar());
    QVERIFY(updateProperties.count() >= 1);
}

void VehicleRegistryTest::uiAdapterValues_data()
{
    QTest::addColumn<QString>("model");
    // Lists only the flags that must be true; the test expects false for the others it knows.
    QTest::addColumn<QStringList>("trueFlags");
    QTest::addColumn<QVariantMap>("modes");
    QTest::addColumn<QString>("registryModel");

    // A QVariantMap sorts its keys, so the adapter hands out the modes by name and not by number:
    // "Disabled" (3) comes before "GPS" (1).
    const QVariantMap gpsIns { { QStringLiteral("GPS"), 1 }, { QStringLiteral("INS"), 3 } };
    const QVariantMap base { { QStringLiteral("Disabled"), 3 }, { QStringLiteral("GPS"), 1 } };
    QTest::newRow("Multi-Rotor") << "Multi-Rotor"
        << QStringList { "hasMobileOperations", "hasDubinsPath", "storeMediaOnBoard" } << base << "Generic Multi-Rotor";
    QTest::newRow("Fixed-Wing") << "Fixed-Wing"
        << QStringList { "hasGpsDenied", "hasMobileOperations", "storeMediaOnBoard" } << gpsIns << "Generic Fixed-Wing";
    QTest::newRow("Boat") << "Boat"
        << QStringList { "storeMediaOnBoard" } << base << "Generic Boat";
    // Keeps the base modes although its GPS-denied flag is on, so the mode list does not follow
    // from that flag.
    QTest::newRow("Radova") << "Radova"
        << QStringList { "hasTargetLanding", "hasGpsDenied", "hasCombatControls", "hasKeyboardControls", "hasAtakUI",
                         "hasTarvexonTopBar", "hasDubinsPath" } << base << "Radova";
    QTest::newRow("Dudaro") << "Dudaro"
        << QStringList { "hasGpsDenied", "hasMobileOperations", "hasPrecisionPlotting", "hasAtakUI", "hasAnalyzeMenuUI", "hasHandrailUI" }
        << QVariantMap { { QStringLiteral("GPS"), 1 }, { QStringLiteral("GPS + VIS (default)"), 0 }, { QStringLiteral("INS"), 3 }, { QStringLiteral("VIS"), 2 } }
        << "Dudaro";
}

void VehicleRegistryTest::uiAdapterValues()
{
    QFETCH(QString, model);
    QFETCH(QStringList, trueFlags);
    QFETCH(QVariantMap, modes);
    QFETCH(QString, registryModel);

    RegistryFixture rf;
    // The generic type matches none of the tested models, so the expected values have to come from
    // selecting the model.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_GENERIC, &rf.f.firmwarePluginManager, &rf.f.manager);
    // Fills index 0 with a model that no row tests, so every row selects index 1.
    rf.f.manager.addKnownVehicleModel(QStringLiteral("VTOL"));
    rf.f.manager.addKnownVehicleModel(model);
    rf.f.manager.setKnownVehicleModelsIndex(rf.f.manager.knownVehicleModels().indexOf(model));

    RegistryUiAdapter* adapter = offline.registryUiAdapter();
    const QStringList flags = { "hasTargetLanding", "hasGpsDenied", "hasMobileOperations", "hasCombatControls",
                                "hasPrecisionPlotting", "enforceSetWindEstimate", "hasKeyboardControls", "hasAtakUI",
                                "hasTarvexonTopBar", "hasAnalyzeMenuUI", "hasHandrailUI", "hasDubinsPath", "storeMediaOnBoard" };
    for (const QString& flag : flags) {
        const QVariant value = adapter->property(flag.toLatin1().constData());
        // Reading an unknown property gives an invalid QVariant, which converts to false. Without
        // this check a misspelt or missing flag would pass wherever false is expected.
        QVERIFY2(value.isValid(), qPrintable(flag));
        QVERIFY2(value.toBool() == trueFlags.contains(flag), qPrintable(flag));
    }
    QCOMPARE(adapter->property("navigationModes").toMap(), modes);
    QCOMPARE(adapter->navigationModes().keys(), modes.keys());
    QCOMPARE(adapter->property("model").toString(), registryModel);
    QCOMPARE(adapter->property("hasOverrideMode").toBool(), false);
}

void VehicleRegistryTest::uiAdapterNeutralWhenRegistryCannotAnswer()
{
    RegistryFixture rf;
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING, &rf.f.firmwarePluginManager, &rf.f.manager);
    RegistryUiAdapter* adapter = offline.registryUiAdapter();
    // Shows that the flag is on at first, so the false further down is a real change.
    QVERIFY(adapter->hasGpsDenied());

    // Entries of another kind, and then no entries at all.
    offline.registry().update(std::string(R"({"FlightController":{"HasGpsDenied":{"type":"String","value":"yes"},
                                                                  "NavigationModes":{"type":"Bool","value":true}},
                                               "Vehicle":{"Model":{"type":"Flag","value":"x"}}})"));
    QCOMPARE(adapter->hasGpsDenied(), false);
    QCOMPARE(adapter->navigationModes(), QVariantMap());
    QCOMPARE(adapter->model(), QString());
    // With no entries left the adapter has to stay usable, since the interface may read it at any
    // moment. It reads the registry's present content, so the flags drop without a new adapter.
    offline.registry().clear();
    QCOMPARE(adapter->hasAtakUI(), false);
    QCOMPARE(adapter->hasPrecisionPlotting(), false);
    QCOMPARE(adapter->hasOverrideMode(), false);
    QCOMPARE(adapter->property("storeMediaOnBoard").toBool(), false);
}

void VehicleRegistryTest::commandProfile_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("vavCustomAction");
    QTest::addColumn<QStringList>("supported");
    QTest::addColumn<QList<int>>("crosscheck");

    // The custom action is on, yet only the waypoint command is supported: the setting has no
    // effect on a multi-rotor.
    QTest::newRow("multi-rotor") << 2 << true << QStringList { "MAV_CMD_NAV_WAYPOINT" } << QList<int> { 16, 178, 195, 197, 20, 21 };
    QTest::newRow("rover") << 10 << false << QStringList { "MAV_CMD_NAV_WAYPOINT" } << QList<int> { 16, 178, 195, 197, 20, 21 };
    // The custom action adds MAV_CMD_WAYPOINT_USER_1 to the supported commands but not to the
    // cross-check list, which is the same in both fixed-wing rows.
    QTest::newRow("fixed wing, custom action on") << 1 << true
        << QStringList { "MAV_CMD_NAV_WAYPOINT", "MAV_CMD_NAV_LOITER_TO_ALT", "MAV_CMD_NAV_LOITER_TIME", "MAV_CMD_WAYPOINT_USER_1" }
        << QList<int> { 16, 178, 195, 197, 22, 31, 19, 17 };
    QTest::newRow("fixed wing, custom action off") << 1 << false
        << QStringList { "MAV_CMD_NAV_WAYPOINT", "MAV_CMD_NAV_LOITER_TO_ALT", "MAV_CMD_NAV_LOITER_TIME" }
        << QList<int> { 16, 178, 195, 197, 22, 31, 19, 17 };
    QTest::newRow("VTOL, custom action off") << 20 << false
        << QStringList { "MAV_CMD_NAV_WAYPOINT", "MAV_CMD_NAV_LOITER_TO_ALT", "MAV_CMD_NAV_LOITER_TIME" }
        << QList<int> { 16, 178, 195, 197, 84, 31, 19, 17 };
    // Only a VTOL with the custom action on gets 31000, the number of MAV_CMD_WAYPOINT_USER_1, and
    // it stands at the end of the list. Type 21 also shows that type 20 is not the only VTOL.
    QTest::newRow("VTOL, custom action on") << 21 << true
        << QStringList { "MAV_CMD_NAV_WAYPOINT", "MAV_CMD_NAV_LOITER_TO_ALT", "MAV_CMD_NAV_LOITER_TIME", "MAV_CMD_WAYPOINT_USER_1" }
        << QList<int> { 16, 178, 195, 197, 84, 31, 19, 17, 31000 };
}

void VehicleRegistryTest::commandProfile()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, vavCustomAction);
    QFETCH(QStringList, supported);
    QFETCH(QList<int>, crosscheck);

    RegistryFixture rf;
    // Set before the vehicle is built, because its profile already has the supported commands
    // right after construction.
    rf.host.vavCustomActionValue = vavCustomAction;
    Vehicle offline(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType), &rf.f.firmwarePluginManager, &rf.f.manager);
    VehicleMakeModel* profile = offline.makeModel();
    QVERIFY(profile);
    QCOMPARE(profile->parent(), &offline);
    QCOMPARE(profile->supportedCommands(), supported);
    // Until the first type change the upload is not checked.
    QVERIFY(profile->crosscheckCommands().empty());

    // Emitted by hand with the type unchanged: the signal alone makes the profile fill its
    // cross-check list, and the supported commands must come out the same as before.
    emit offline.vehicleTypeChanged();
    QCOMPARE(profile->property("supportedCommands").toStringList(), supported);
    QList<int> commands;
    // Turned into plain numbers to compare with the table; the order of the commands counts too.
    for (MAV_CMD command : profile->crosscheckCommands()) {
        commands << int(command);
    }
    QCOMPARE(commands, crosscheck);
    // Not a Vav vehicle: the setting is left as it was.
    QCOMPARE(rf.host.vavCustomActionWrites, 0);
    QCOMPARE(rf.host.vavCustomActionValue, vavCustomAction);
}

void VehicleRegistryTest::commandProfileOfVavVehicle()
{
    RegistryFixture rf;
    // Starts switched off, so that a later true can only have been written by the profile.
    rf.host.vavCustomActionValue = false;
    RegistryFakeVehicle fake(9, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    fake.setAirframe(1005001);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    VehicleMakeModel* profile = vehicle->makeModel();
    // Three commands, as for a VTOL with the custom action off: the airframe is still unknown, so
    // the vehicle does not count as vav yet.
    QCOMPARE(profile->supportedCommands().count(), 3);

    // Parameters ready: the vehicle announces its type again and the airframe is known.
    QVERIFY(rf.loadParameters(vehicle));
    QVERIFY(vehicle->vav());
    QCOMPARE(profile->supportedCommands(), (QStringList { "MAV_CMD_NAV_WAYPOINT", "MAV_CMD_NAV_LOITER_TO_ALT",
                                                          "MAV_CMD_NAV_LOITER_TIME", "MAV_CMD_WAYPOINT_USER_1" }));
    // For a vav vehicle the profile writes the setting itself, where the other vehicles above
    // leave it alone. The fourth command follows from that.
    QVERIFY(rf.host.vavCustomActionValue);
    QVERIFY(rf.host.vavCustomActionWrites >= 1);
    // Checked for being empty first, because back() on an empty vector is undefined.
    const std::vector<MAV_CMD> crosscheck = profile->crosscheckCommands();
    QVERIFY(!crosscheck.empty());
    QCOMPARE(int(crosscheck.back()), 31000);
}

void VehicleRegistryTest::commandProfileWithoutVehicle()
{
    RegistryTestHost host;
    // Switched on, so the empty lists below are due to the lacking vehicle and not to the setting.
    host.vavCustomActionValue = true;
    QObject parent;
    // The parent is a plain QObject, not a Vehicle. The profile then has no type to go by and must
    // leave its lists empty instead of using the parent.
    VehicleTarvexonGeneric profile(&parent);
    profile.updateSupportedCommands();
    QVERIFY(profile.supportedCommands().isEmpty());
    QVERIFY(profile.crosscheckCommands().empty());
    // The same without any parent, where there is not even an object to look at.
    VehicleTarvexonGeneric orphan;
    orphan.updateSupportedCommands();
    QVERIFY(orphan.supportedCommands().isEmpty());
}

void VehicleRegistryTest::vehicleTypeNames_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("name");
    QTest::newRow("0")  << 0  << "Generic micro air vehicle";
    QTest::newRow("1")  << 1  << "Fixed wing aircraft";
    QTest::newRow("4")  << 4  << "Normal helicopter with tail rotor.";
    QTest::newRow("6")  << 6  << "Operator control unit / ground control station";
    QTest::newRow("20") << 20 << "Quad-rotor VTOL using a V-shaped quad config in vertical operation. Tailsitter";
    QTest::newRow("25") << 25 << "VTOL reserved 5";
    QTest::newRow("27") << 27 << "Onboard ADSB peripheral";
    // Names end at 27; from 28 on the answer is an empty text, not a placeholder.
    QTest::newRow("28") << 28 << "";
    QTest::newRow("40") << 40 << "";
}

void VehicleRegistryTest::vehicleTypeNames()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, name);
    RegistryFixture rf;
    Vehicle offline(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType), &rf.f.firmwarePluginManager, &rf.f.manager);
    QCOMPARE(offline.vehicleTypeName(), name);
    QString invoked;
    // Calls the method by name, as QML does. This fails if the method is no longer known to the
    // meta-object, even while the direct call still compiles.
    QVERIFY(QMetaObject::invokeMethod(&offline, "vehicleTypeName", Q_RETURN_ARG(QString, invoked)));
    QCOMPARE(invoked, name);
}

void VehicleRegistryTest::vehicleUidText()
{
    RegistryFixture rf;
    // No version heard: zeros.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &rf.f.firmwarePluginManager, &rf.f.manager);
    QCOMPARE(offline.vehicleUIDStr(), QStringLiteral("00:00:00:00:00:00:00:00"));
    RegistryFakeVehicle fake(10, MAV_TYPE_QUADROTOR);
    FakeVehicle::AutopilotVersion version;
    // Eight different bytes, so the text shows their order: the lowest byte, 08, is written first
    // and the highest, 01, last.
    version.uid = 0x0102030405060708ULL;
    // Set before connecting, because the fake may be asked for its version as soon as the vehicle
    // exists.
    fake.fake.setAutopilotVersion(version);
    Vehicle* vehicle = rf.connect(fake);
    QVERIFY(vehicle);
    // Until the autopilot's version arrives (it may have already: the fake answers at once).
    if (vehicle->vehicleUID() == 0) {
        QCOMPARE(vehicle->vehicleUIDStr(), QStringLiteral("00:00:00:00:00:00:00:00"));
    }
    // Keeps the event loop running while it waits, up to ten seconds, since the version comes in
    // as a message.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->vehicleUID(), qulonglong(0x0102030405060708ULL), 10000);
    QCOMPARE(vehicle->vehicleUIDStr(), QStringLiteral("08:07:06:05:04:03:02:01"));
    QCOMPARE(vehicle->property("vehicleUIDStr").toString(), QStringLiteral("08:07:06:05:04:03:02:01"));
}

// Creates a full application object with an event loop, unlike the main without a GUI used for the
// identity test.
QTEST_MAIN(VehicleRegistryTest)
#include "tst_VehicleRegistry.moc"

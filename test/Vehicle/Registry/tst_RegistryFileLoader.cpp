/*
 * Checks how the loader layers registry files by running it against real built-in resources and a
 * temporary save folder. Most tests follow one path: write cache or override files first, call
 * loadFromBaseType, then loadFromVehicleModel where a model matters, and read values back through
 * the registry helpers. The order counts, because the base load empties the registry and the model
 * load builds on what it left. The tests share no members; each creates its own RegistryTestHost,
 * and data functions supply the rows for the table-driven ones. Failures are expected either as
 * exceptions from malformed files or as quiet refusals of bad cache names.
 */
#include "RegistryTestSupport.h"

#include "RegistryFileLoader.h"
#include "VehicleIdentity.h"

// Filling a registry from the built-in files, the cache folder and the override file
// under a temporary save path: the order of the layers, which file each vehicle type
// and model gets, malformed files, and cache file names that would leave the cache
// folder.

using Category = Registry::Category;
using VehicleIdentity::VehicleModel;

// Qt Test runs each private slot as a test, except those ending in _data, which run first and fill
// the table for the slot of the same name. QFETCH finds a column by its name and type, so a change
// in addColumn must be repeated in the matching QFETCH.
class RegistryFileLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void builtInFilesParseWithTheBaseTypes_data();
    void builtInFilesParseWithTheBaseTypes();
    void classFileByVehicleType_data();
    void classFileByVehicleType();
    void modelFiles_data();
    void modelFiles();
    void precedence_data();
    void precedence();
    void overrideFlag();
    void genericModelsChangeNothing_data();
    void genericModelsChangeNothing();
    void malformedFileAtEachLevel_data();
    void malformedFileAtEachLevel();
    void saveToCacheCreatesFolderAndReplaces();
    void hostileCacheNames_data();
    void hostileCacheNames();
    void withoutSavePathNothingIsWritten();

private:
    // The ":/" prefix addresses Qt's compiled-in resources, so the file can be opened without any
    // save path.
    QString _builtIn(const QString& name) const { return QStringLiteral(":/registry/") + name + QStringLiteral(".json"); }
};

void RegistryFileLoaderTest::builtInFilesParseWithTheBaseTypes_data()
{
    QTest::addColumn<QString>("name");
    // These are file names without the extension, so spelling and case must match the resources.
    // "Radova-Fixed-Wing" is a file of its own, separate from both "Radova" and "Fixed-Wing".
    for (const char* name : { "base", "Fixed-Wing", "Multi-Rotor", "VTOL", "Boat", "Pelliton", "Sabrel", "Dudaro",
                              "Riraderu", "Vav_E", "Rud_A", "Rur_A", "Radova", "Radova-Fixed-Wing" }) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void RegistryFileLoaderTest::builtInFilesParseWithTheBaseTypes()
{
    QFETCH(QString, name);
    // Makes the resources known.
    RegistryTestHost host;
    Registry base;
    // The generic type loads the base file alone, which makes this registry the reference for
    // which keys exist and what type each one has.
    RegistryFileLoader::loadFromBaseType(base, MAV_TYPE_GENERIC);

    QFile file(_builtIn(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
    const nlohmann::json document = nlohmann::json::parse(file.readAll().toStdString());
    QVERIFY(document.is_object());
    Registry registry;
    // Applied to an empty registry rather than over the base, so an entry found here can only come
    // from the file under test.
    registry.update(document);

    // Every entry has the base file's type text and a usable value.
    int entries = 0;
    for (const auto& [section, keys] : document.items()) {
        for (const auto& [key, entry] : keys.items()) {
            // Section names are matched to categories by hand. A section that matches none of the
            // four names below is looked up under FlightController.
            Category category = Category::FlightController;
            if (section == "UI") category = Category::UI;
            else if (section == "Mission") category = Category::Mission;
            else if (section == "Vehicle") category = Category::Vehicle;
            else if (section == "Apps") category = Category::Apps;
            const SettingValue* baseEntry = base.findEntry(category, key);
            // Guards the dereference on the next line, since QVERIFY2 leaves the function on
            // failure. It also enforces that a class or model file introduces no key the base file
            // lacks.
            QVERIFY2(baseEntry, key.c_str());
            QCOMPARE(registry.findEntry(category, key)->type, baseEntry->type);
            QVERIFY2(registry.findEntry(category, key)->value.index() != 0, key.c_str());
            entries++;
        }
    }
    // An empty JSON object would pass through both loops without a single check, so the count
    // makes sure something was compared.
    QVERIFY(entries > 0);
    // Class and model files must name their own model, or the text from a lower layer would show
    // through. The base file's Model is checked by the "generic" row of classFileByVehicleType.
    if (name != QStringLiteral("base")) {
        QCOMPARE(registryText(registry, Category::Vehicle, "Model").isEmpty(), false);
    }
}

void RegistryFileLoaderTest::classFileByVehicleType_data()
{
    // Vehicle types are kept as plain MAV_TYPE numbers and cast back in the test, which avoids
    // registering the enum with Qt's meta-type system.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("vehicleType");
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("takeoffMin");
    QTest::addColumn<bool>("gpsDenied");

    // The values must have exactly the column's type, hence the "u" on the altitudes: Qt Test
    // rejects an int streamed into a uint column. Types 0, 7, 10 and 12 expect "Base" because they
    // have no class file.
    QTest::newRow("generic")        << 0  << "Base"        << "Generic Vehicle"     << 1u  << false;
    // The minimum takeoff altitude is 1 in the base file; fixed wing raises it to 10 and VTOL to
    // 15. The same two classes are the ones that expect HasGpsDenied to be true.
    QTest::newRow("fixed wing")     << 1  << "Fixed-Wing"  << "Generic Fixed-Wing"  << 10u << true;
    QTest::newRow("quadrotor")      << 2  << "Multi-Rotor" << "Generic Multi-Rotor" << 1u  << false;
    QTest::newRow("helicopter")     << 4  << "Multi-Rotor" << "Generic Multi-Rotor" << 1u  << false;
    QTest::newRow("tricopter")      << 15 << "Multi-Rotor" << "Generic Multi-Rotor" << 1u  << false;
    QTest::newRow("rover")          << 10 << "Base"        << "Generic Vehicle"     << 1u  << false;
    QTest::newRow("boat")           << 11 << "Boat"        << "Generic Boat"        << 1u  << false;
    QTest::newRow("submarine")      << 12 << "Base"        << "Generic Vehicle"     << 1u  << false;
    QTest::newRow("vtol 19")        << 19 << "VTOL"        << "Generic VTOL"        << 15u << true;
    QTest::newRow("vtol 25")        << 25 << "VTOL"        << "Generic VTOL"        << 15u << true;
    QTest::newRow("airship")        << 7  << "Base"        << "Generic Vehicle"     << 1u  << false;
}

void RegistryFileLoaderTest::classFileByVehicleType()
{
    QFETCH(int, type);
    QFETCH(QString, vehicleType);
    QFETCH(QString, model);
    QFETCH(uint, takeoffMin);
    QFETCH(bool, gpsDenied);

    RegistryTestHost host;
    // The save folder is empty here, so no override file can change the values and the results
    // come from built-in files alone.
    RegistrySavePath save(host);
    Registry registry(R"({"UI":{"Leftover":{"type":"Bool","value":true}}})");
    RegistryFileLoader::loadFromBaseType(registry, static_cast<MAV_TYPE>(type));

    QCOMPARE(registryText(registry, Category::Vehicle, "VehicleType"), vehicleType);
    QCOMPARE(registryText(registry, Category::Vehicle, "Model"), model);
    QCOMPARE(registry.getValue<RangedValue<uint32_t>>(Category::Mission, "TakeoffAltitude").min, takeoffMin);
    QCOMPARE(registryBool(registry, Category::FlightController, "HasGpsDenied"), gpsDenied);
    // Two expectations derived from the row instead of having columns: only the boat (type 11)
    // lacks mobile operations, and only types 2, 4 and 15, which map to Multi-Rotor, have the
    // Dubins path.
    QCOMPARE(registryBool(registry, Category::FlightController, "HasMobileOperations"), type != 11);
    QCOMPARE(registryBool(registry, Category::Vehicle, "HasDubinsPath"), vehicleType == QStringLiteral("Multi-Rotor"));
    // The base file starts afresh: nothing of before stays.
    QVERIFY(!registry.findEntry(Category::UI, "Leftover"));
    // Expected alike in every row, so a class file that changed either bitmask would fail here.
    QCOMPARE(registry.getValue<int32_t>(Category::FlightController, "EKF2_GPS_CTRL_ACTIVE_BITMASK"), 5);
    QCOMPARE(registry.getValue<int32_t>(Category::FlightController, "EKF2_AGP_CTRL_ACTIVE_BITMASK"), 1);
    QVERIFY(!registryText(registry, Category::Vehicle, "GeoDataUploadIP").isEmpty());
}

void RegistryFileLoaderTest::modelFiles_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("vehicleType");
    QTest::addColumn<bool>("targetLanding");
    QTest::addColumn<bool>("atak");
    QTest::addColumn<bool>("lte");
    QTest::addColumn<bool>("storeMedia");
    QTest::addColumn<bool>("analyze");

    QTest::newRow("Pelliton")           << int(VehicleIdentity::Pelliton)        << "Multi-Rotor" << false << false << false << true  << false;
    QTest::newRow("Sabrel")             << int(VehicleIdentity::Sabrel)          << "Multi-Rotor" << false << false << true  << true  << false;
    QTest::newRow("Dudaro")             << int(VehicleIdentity::Dudaro)          << "VTOL"        << false << true  << true  << false << true;
    QTest::newRow("Riraderu")           << int(VehicleIdentity::Riraderu)        << "Multi-Rotor" << false << true  << true  << true  << false;
    QTest::newRow("Vav_E")              << int(VehicleIdentity::VavE)            << "VTOL"        << false << false << true  << true  << true;
    // The row label is the model's text and file name, which differs from the enumerator for this
    // row and the next: VavM goes with "Rud_A" and VavG with "Rur_A". Only the enumerator reaches
    // the test.
    QTest::newRow("Rud_A")              << int(VehicleIdentity::VavM)            << "VTOL"        << false << true  << true  << false << true;
    QTest::newRow("Rur_A")              << int(VehicleIdentity::VavG)            << "VTOL"        << false << true  << true  << true  << true;
    QTest::newRow("Radova")             << int(VehicleIdentity::Radova)          << "Multi-Rotor" << true  << true  << false << false << false;
    // Differs from the row above in the vehicle type alone; all five flags are the same.
    QTest::newRow("Radova-Fixed-Wing")  << int(VehicleIdentity::RadovaFixedWing) << "Fixed-Wing"  << true  << true  << false << false << false;
}

void RegistryFileLoaderTest::modelFiles()
{
    QFETCH(int, model);
    QFETCH(QString, vehicleType);
    QFETCH(bool, targetLanding);
    QFETCH(bool, atak);
    QFETCH(bool, lte);
    QFETCH(bool, storeMedia);
    QFETCH(bool, analyze);

    RegistryTestHost host;
    RegistrySavePath save(host);
    Registry registry;
    // Every model starts from the quadrotor class, even VTOL and fixed-wing ones, so that class
    // and model values can be told apart. For Dudaro the class sets VehicleType to "Multi-Rotor"
    // and the model file must turn it into "VTOL", while HasDubinsPath stays true although the
    // VTOL class alone gives false.
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_QUADROTOR);
    RegistryFileLoader::loadFromVehicleModel(registry, static_cast<VehicleModel>(model));

    QCOMPARE(registryText(registry, Category::Vehicle, "Model"), QString::fromLatin1(VehicleIdentity::modelToString(static_cast<VehicleModel>(model))));
    QCOMPARE(registryText(registry, Category::Vehicle, "VehicleType"), vehicleType);
    QCOMPARE(registryBool(registry, Category::FlightController, "HasTargetLanding"), targetLanding);
    QCOMPARE(registryBool(registry, Category::UI, "HasAtak"), atak);
    QCOMPARE(registryBool(registry, Category::UI, "HasLTE"), lte);
    QCOMPARE(registryBool(registry, Category::Vehicle, "StoreMediaOnBoard"), storeMedia);
    QCOMPARE(registryBool(registry, Category::UI, "HasAnalyzeMenu"), analyze);
    // Applied over the multi-rotor class file, not in place of it.
    QCOMPARE(registryBool(registry, Category::Vehicle, "HasDubinsPath"), true);
    QVERIFY(!registry.isOverrideEnable());
}

void RegistryFileLoaderTest::precedence_data()
{
    // Each layer (base < class < model < cache < override) may set the key; the last
    // one that does gives its value.
    QTest::addColumn<bool>("inCache");
    QTest::addColumn<bool>("inOverride");
    QTest::addColumn<QString>("model");     // HasHandrail of the Dudaro file is true
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("class file over base")       << false << false << "Generic Fixed-Wing" << "Model" << "Generic Fixed-Wing";
    QTest::newRow("model file over class")      << false << false << "Dudaro" << "Model" << "Dudaro";
    QTest::newRow("cache over model file")      << true  << false << "Dudaro" << "Model" << "Cached";
    // Traced through the layers, Model becomes "Generic Vehicle", "Generic Fixed-Wing", "Dudaro",
    // "Cached" and finally "Override". The base load already applies the override file, so the
    // model load has to apply it again after the cache for this result to hold.
    QTest::newRow("override over cache")        << true  << true  << "Dudaro" << "Model" << "Override";
    QTest::newRow("override over model file")   << false << true  << "Dudaro" << "Model" << "Override";
    QTest::newRow("override over class file")   << false << true  << "Generic Fixed-Wing" << "Model" << "Override";
    // The cached file does not mention VehicleType, so files are merged key by key: "Fixed-Wing"
    // from the class gives way to "VTOL" from the model file, and the cache leaves that alone.
    QTest::newRow("cache keeps other keys")     << true  << false << "Dudaro" << "VehicleType" << "VTOL";
    QTest::newRow("override keeps other keys")  << true  << true  << "Dudaro" << "GeoDataUploadIP" << "192.168.144.10";
    QTest::newRow("cache adds a key")           << true  << false << "Dudaro" << "CacheOnly" << "cache";
    // An empty expected text means that the key must be absent, not that its value is empty.
    QTest::newRow("no cache without model")     << true  << false << "Generic Fixed-Wing" << "CacheOnly" << "";
}

void RegistryFileLoaderTest::precedence()
{
    QFETCH(bool, inCache);
    QFETCH(bool, inOverride);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    RegistryTestHost host;
    RegistrySavePath save(host);
    if (inCache) {
        // The cache file is found by the model's name plus ".json", and it must be on disk before
        // the loads below.
        QVERIFY(save.writeCache(QStringLiteral("Dudaro.json"),
            R"({"Vehicle":{"Model":{"type":"String","value":"Cached"},"CacheOnly":{"type":"String","value":"cache"}}})"));
    }
    if (inOverride) {
        QVERIFY(save.writeOverride(R"({"Vehicle":{"Model":{"type":"String","value":"Override"}}})"));
    }

    Registry registry;
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    // Rows with the generic name skip the model load. As that is the step which reads the cache, a
    // cache file present on disk has no effect on them.
    if (model == QStringLiteral("Dudaro")) {
        RegistryFileLoader::loadFromVehicleModel(registry, VehicleIdentity::Dudaro);
    }
    if (expected.isEmpty()) {
        // Asking for a key that no layer has set throws instead of giving a default value.
        QVERIFY_EXCEPTION_THROWN(registry.getValue<std::string>(Category::Vehicle, key.toStdString()), std::runtime_error);
    } else {
        QCOMPARE(registryText(registry, Category::Vehicle, key.toLatin1().constData()), expected);
    }
    // The flag follows the presence of the override file, also in rows that stop after the class
    // file, because loadFromBaseType applies the override for a type with a class file.
    QCOMPARE(registry.isOverrideEnable(), inOverride);
}

void RegistryFileLoaderTest::overrideFlag()
{
    RegistryTestHost host;
    RegistrySavePath save(host);
    QVERIFY(save.writeOverride(R"({"UI":{"HasAtak":{"type":"Bool","value":true}}})"));

    // One registry goes through all the loads below, so each check also shows that the flag and
    // the value of the previous load do not linger.
    Registry registry;
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    QVERIFY(registry.isOverrideEnable());
    QCOMPARE(registryBool(registry, Category::UI, "HasAtak"), true);

    // A type without a class file gets the base file alone, without the override file.
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_GENERIC);
    QVERIFY(!registry.isOverrideEnable());
    QCOMPARE(registryBool(registry, Category::UI, "HasAtak"), false);
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_GROUND_ROVER);
    QCOMPARE(registryText(registry, Category::Vehicle, "VehicleType"), QStringLiteral("Base"));
    QVERIFY(!registry.isOverrideEnable());

    // The override file may be applied any number of times.
    RegistryFileLoader::loadFromOverrideFile(registry);
    RegistryFileLoader::loadFromOverrideFile(registry);
    QVERIFY(registry.isOverrideEnable());
    QCOMPARE(registryBool(registry, Category::UI, "HasAtak"), true);
}

void RegistryFileLoaderTest::genericModelsChangeNothing_data()
{
    QTest::addColumn<int>("model");
    // Rows come from the list in VehicleIdentity, so a generic model added there is covered
    // without a change here.
    for (VehicleModel model : VehicleIdentity::genericVehicleModels()) {
        QTest::newRow(VehicleIdentity::modelToString(model)) << int(model);
    }
}

void RegistryFileLoaderTest::genericModelsChangeNothing()
{
    QFETCH(int, model);
    RegistryTestHost host;
    RegistrySavePath save(host);
    // Both files are bait. Reading the override would turn HasAtak true and reading the cache
    // would turn HasLTE false, the opposite of the base values checked at the end.
    QVERIFY(save.writeOverride(R"({"UI":{"HasAtak":{"type":"Bool","value":true}}})"));
    QVERIFY(save.writeCache(QString::fromLatin1(VehicleIdentity::modelToString(static_cast<VehicleModel>(model))) + QStringLiteral(".json"),
                            R"({"UI":{"HasLTE":{"type":"Bool","value":false}}})"));

    Registry registry;
    // The generic type matters here: its load skips the override file, so an override that shows
    // up could only come from the model load.
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_GENERIC);
    RegistryFileLoader::loadFromVehicleModel(registry, static_cast<VehicleModel>(model));
    QVERIFY(!registry.isOverrideEnable());
    QCOMPARE(registryBool(registry, Category::UI, "HasAtak"), false);
    QCOMPARE(registryBool(registry, Category::UI, "HasLTE"), true);
}

void RegistryFileLoaderTest::malformedFileAtEachLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("syntax");       // syntax error (runtime error) rather than a type error

    // One closing brace short, so parsing fails at the end of the text, after the HasLTE entry has
    // been read in full.
    const QByteArray broken = R"({"UI":{"HasLTE":{"type":"Bool","value":false}})";
    // Well-formed JSON whose value does not fit its declared type, so the error arises only when
    // the entry is converted.
    const QByteArray wrongKind = R"({"UI":{"HasLTE":{"type":"Bool","value":"no"}}})";
    QTest::newRow("cache, syntax")          << "cache" << broken << true;
    QTest::newRow("cache, wrong kind")      << "cache" << wrongKind << false;
    // The explicit length is needed because the first byte is zero; without it QByteArray would
    // stop there and hold nothing.
    QTest::newRow("cache, binary")          << "cache" << QByteArray("\x00\xff\xfe", 3) << true;
    QTest::newRow("override, syntax")       << "override" << broken << true;
    QTest::newRow("override, wrong kind")   << "override" << wrongKind << false;
}

void RegistryFileLoaderTest::malformedFileAtEachLevel()
{
    QFETCH(QString, level);
    QFETCH(QByteArray, content);
    QFETCH(bool, syntax);

    RegistryTestHost host;
    RegistrySavePath save(host);
    if (level == QStringLiteral("cache")) {
        QVERIFY(save.writeCache(QStringLiteral("Dudaro.json"), content));
    } else {
        QVERIFY(save.writeOverride(content));
    }

    // The loader reports the file's error to its caller and leaves the registry with
    // what came before the file.
    Registry registry;
    // Both loads sit in one callable because the exception comes from a different one per level: a
    // bad override already throws in the base load, a bad cache file in the model load.
    auto load = [&]() {
        RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_QUADROTOR);
        RegistryFileLoader::loadFromVehicleModel(registry, VehicleIdentity::Dudaro);
    };
    if (syntax) {
        // nlohmann's own parse_error does not derive from std::runtime_error, so the loader has to
        // report syntax errors as its own exception. Type errors reach the caller as nlohmann
        // throws them.
        QVERIFY_EXCEPTION_THROWN(load(), std::runtime_error);
    } else {
        QVERIFY_EXCEPTION_THROWN(load(), nlohmann::json::type_error);
    }
    // The malformed files that name HasLTE set it to false or "no", so true shows that nothing of
    // them was applied in part.
    QCOMPARE(registryBool(registry, Category::UI, "HasLTE"), true);
    QVERIFY(!registry.isOverrideEnable());
    // Shows how far loading got. With a bad cache file the Dudaro model file was already applied,
    // giving "VTOL"; with a bad override the base load threw after the class file, so the model
    // load never ran.
    QCOMPARE(registryText(registry, Category::Vehicle, "VehicleType"), level == QStringLiteral("cache") ? QStringLiteral("VTOL") : QStringLiteral("Multi-Rotor"));
}

void RegistryFileLoaderTest::saveToCacheCreatesFolderAndReplaces()
{
    RegistryTestHost host;
    RegistrySavePath save(host);
    // Makes sure the folder is absent at first, so that saveToCache has to create it, and that
    // isCached copes with a missing folder.
    QVERIFY(!QDir(save.cacheFolder()).exists());
    QVERIFY(!RegistryFileLoader::isCached(QStringLiteral("Rud_A.json")));

    // Longer than the text that replaces it, so a write that failed to truncate would leave a tail
    // of the old content behind.
    RegistryFileLoader::saveToCache(QStringLiteral("Rud_A.json"), QStringLiteral("{\"old\": \"Ünïcode\", \"longer\": true}"));
    QVERIFY(RegistryFileLoader::isCached(QStringLiteral("Rud_A.json")));
    RegistryFileLoader::saveToCache(QStringLiteral("Rud_A.json"), QStringLiteral("{\"Ä\": 1}"));

    QFile file(save.cacheFolder() + QStringLiteral("/Rud_A.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares raw bytes to pin the encoding: the text has 8 characters but takes 9 bytes in
    // UTF-8, as "Ä" needs two.
    QCOMPARE(file.readAll(), QStringLiteral("{\"Ä\": 1}").toUtf8());
    // The loader's path ends in a slash while cacheFolder() does not; callers can append a file
    // name directly.
    QCOMPARE(RegistryFileLoader::getSettingsRegistryCachePath(), save.cacheFolder() + QStringLiteral("/"));
    // A full listing, so a temporary or backup file left over from either save would also fail the
    // test.
    QCOMPARE(save.allFiles(), QStringList { QStringLiteral("save/Config/RegistryCache/Rud_A.json") });
}

void RegistryFileLoaderTest::hostileCacheNames_data()
{
    QTest::addColumn<QString>("model");
    // From save/Config/RegistryCache this climbs two levels and would end at save/x.json.
    QTest::newRow("parent folders")     << "../../x";
    QTest::newRow("one parent")         << "../Override";
    QTest::newRow("sub folder")         << "a/b";
    // With the extension added the file name becomes "...json", and the "empty" row gives ".json".
    // Neither leaves the folder, but the model name behind them must still be refused.
    QTest::newRow("dot dot")            << "..";
    QTest::newRow("dot")                << ".";
    QTest::newRow("hidden")             << ".hidden";
    QTest::newRow("empty")              << "";
    QTest::newRow("very long")          << QString(300, QLatin1Char('A'));
    // The shortest length over the limit, which catches an off-by-one that the row of 300
    // characters would miss.
    QTest::newRow("one too long")       << QString(RegistryFileLoader::kMaxModelNameLength + 1, QLatin1Char('b'));
    QTest::newRow("non-ASCII")          << QString::fromUtf8("Dudaro\xc3\xa9");
    // The literal is split because "b" is a hex digit: written together, the escape would be read
    // as \x8fb.
    QTest::newRow("fullwidth slash")    << QString::fromUtf8("a\xef\xbc\x8f" "b");
    QTest::newRow("backslash")          << "a\\b";
    QTest::newRow("absolute")           << "/tmp/x";
    QTest::newRow("home")               << "~/x";
    // The length of 3 keeps the embedded zero; without it the string would end at "a", an ordinary
    // name.
    QTest::newRow("nul")                << QString::fromLatin1("a\0b", 3);
    QTest::newRow("newline")            << "a\nb";
    QTest::newRow("list separator")     << "a|b";
}

void RegistryFileLoaderTest::hostileCacheNames()
{
    QFETCH(QString, model);
    RegistryTestHost host;
    RegistrySavePath save(host);
    const QString fileName = model + QStringLiteral(".json");

    QVERIFY(!RegistryFileLoader::isValidModelName(model));
    QVERIFY(!RegistryFileLoader::isValidCacheFileName(fileName));
    // A refused name is dropped without an exception, so the empty file listing is the only sign
    // of it. That check must come before the writes further down, which add files of their own.
    RegistryFileLoader::saveToCache(fileName, QStringLiteral("{}"));
    QCOMPARE(save.allFiles(), QStringList());
    QVERIFY(!RegistryFileLoader::isCached(fileName));

    // A file that such a name would reach is not read either.
    QVERIFY(save.writeOverride(R"({"UI":{"HasAtak":{"type":"Bool","value":true}}})"));
    // Placed at the root, three levels above the cache folder, which is exactly where
    // "../../../x.json" leads.
    QVERIFY(RegistrySavePath::write(save.root() + QStringLiteral("/x.json"), R"({"UI":{"HasLTE":{"type":"Bool","value":false}}})"));
    Registry registry;
    // Refusal is reported as false, not as an exception. The registry starts empty, so a missing
    // HasLTE entry proves that the planted file was not read.
    QVERIFY(!RegistryFileLoader::loadFromCache(registry, fileName));
    QVERIFY(!RegistryFileLoader::loadFromCache(registry, QStringLiteral("../Override.json")));
    QVERIFY(!RegistryFileLoader::loadFromCache(registry, QStringLiteral("../../../x.json")));
    QVERIFY(!registry.isOverrideEnable());
    QVERIFY(!registry.findEntry(Category::UI, "HasLTE"));
}

void RegistryFileLoaderTest::withoutSavePathNothingIsWritten()
{
    RegistryTestHost host;
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    // With no save path set, a path built from an empty prefix would be relative and land in the
    // working directory. Moving to an empty temporary folder makes such a stray write visible.
    QDir::setCurrent(working.path());

    RegistryFileLoader::saveToCache(QStringLiteral("Dudaro.json"), QStringLiteral("{}"));
    QVERIFY(!RegistryFileLoader::isCached(QStringLiteral("Dudaro.json")));
    Registry registry;
    // Fixed wing has a class file, so this load also reaches the override step, which must pass
    // quietly when there is no save path.
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    QVERIFY(!registry.isOverrideEnable());
    QVERIFY(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Restored before the temporary folder is deleted at the end of the scope, so the process does
    // not stay in a folder that is gone.
    QDir::setCurrent(previous);
}

// Runs on QCoreApplication, so no display is needed. The .moc include after it is required because
// a Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(RegistryFileLoaderTest)
#include "tst_RegistryFileLoader.moc"

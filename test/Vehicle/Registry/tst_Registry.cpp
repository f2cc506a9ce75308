/*
 * Checks how Registry turns JSON text into typed settings and what it does when that text is
 * wrong. Each test builds its own Registry, feeds it one or more documents through the constructor
 * or update(), then reads back with findEntry(), which gives null for an absent key, or
 * getValue<T>(), which throws. The kind of exception is part of what is checked: nlohmann's errors
 * for a malformed entry, std::runtime_error for bad syntax or an absent key,
 * std::bad_variant_access for a value read as the wrong type. No state passes from one test to
 * another.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "Registry.h"

// The registry value type: how entries of each kind are read from a document, what a
// malformed document does, layering by update, lookups and their failures.

Q_DECLARE_METATYPE(std::string)

namespace {

using Category = Registry::Category;

// Gives the text of a document holding a single entry. The entry may be any JSON value, even a
// bare true, so entries of the wrong shape can be built too; broken syntax cannot, and
// syntaxErrorAppliesNothing() writes its texts by hand for that reason.
std::string entryDocument(const char* section, const char* key, const nlohmann::json& entry)
{
    nlohmann::json document;
    // Indexing a null JSON value with a text key turns it into an object, so both levels come into
    // being here. A float stays a float through dump(): 1e12 is not written as an integer, and the
    // rows about floats do test floats.
    document[section][key] = entry;
    return document.dump();
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, so
// the two must keep matching names, and the column names must match the QFETCH variables.
class RegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void entryKinds_data();
    void entryKinds();
    void malformedEntries_data();
    void malformedEntries();
    void malformedEntryKeepsEarlierEntries();
    void integerEntriesAtTheirLimits_data();
    void integerEntriesAtTheirLimits();
    void documentsThatAddNothing_data();
    void documentsThatAddNothing();
    void syntaxErrorAppliesNothing();
    void laterFileReplacesWholeEntry();
    void lookupFailures();
    void unknownTypeIsStoredEmpty();
    void clearRemovesCategoriesAndOverride();
    void copiesAreIndependent();
};

void RegistryTest::entryKinds_data()
{
    QTest::addColumn<std::string>("type");
    QTest::addColumn<std::string>("value");     // JSON text of "value"
    QTest::addColumn<int>("kind");              // index of the held alternative

    QTest::newRow("Bool")                   << std::string("Bool") << std::string("true") << 1;
    QTest::newRow("Int")                    << std::string("Int") << std::string("-7") << 2;
    // The fraction is cut off, not rounded: 5.9 is read as 5.
    QTest::newRow("Int from a float")       << std::string("Int") << std::string("5.9") << 2;
    QTest::newRow("Float")                  << std::string("Float") << std::string("2.5") << 3;
    QTest::newRow("String")                 << std::string("String") << std::string("\"Dudaro\"") << 4;
    QTest::newRow("List")                   << std::string("List") << std::string("[\"a\",\"b\"]") << 5;
    QTest::newRow("Map")                    << std::string("Map<String,Int>") << std::string("{\"GPS\":1,\"INS\":3}") << 6;
    QTest::newRow("RangedDouble")           << std::string("RangedDouble") << std::string("{\"min\":0.5,\"max\":2,\"default\":1}") << 7;
    QTest::newRow("RangedSignedInteger")    << std::string("RangedSignedInteger") << std::string("{\"min\":-5,\"max\":5,\"default\":0}") << 8;
    QTest::newRow("RangedUnsignedInteger")  << std::string("RangedUnsignedInteger") << std::string("{\"min\":1,\"max\":100,\"default\":3}") << 9;
    // In these last three rows the type text and the shape of the value disagree: an object where
    // the type takes none, or no object where it needs one. That is no error; the entry is stored
    // with nothing in it, index 0. A wrong value within the right shape throws instead, see
    // malformedEntries_data().
    QTest::newRow("ranged type, plain value") << std::string("RangedDouble") << std::string("5") << 0;
    QTest::newRow("Bool type, object value")  << std::string("Bool") << std::string("{\"min\":1}") << 0;
    QTest::newRow("Map type, array value")    << std::string("Map<String,Int>") << std::string("[1]") << 0;
}

void RegistryTest::entryKinds()
{
    QFETCH(std::string, type);
    QFETCH(std::string, value);
    QFETCH(int, kind);

    Registry registry(entryDocument("Mission", "Key", { { "type", type }, { "value", nlohmann::json::parse(value) } }));
    const SettingValue* entry = registry.findEntry(Category::Mission, "Key");
    QVERIFY(entry);
    // The type text is kept as written, also for the rows whose value is stored empty.
    QCOMPARE(entry->type, type);
    // The numbers are positions in the variant, so reordering its alternatives breaks this table
    // even if reading still works.
    QCOMPARE(int(entry->value.index()), kind);

    switch (kind) {
    case 1: QCOMPARE(registry.getValue<bool>(Category::Mission, "Key"), true); break;
    // Two rows share this kind: -7 is read back as it is, and the other row's 5.9 as 5.
    case 2: QCOMPARE(registry.getValue<int32_t>(Category::Mission, "Key"), value == "-7" ? -7 : 5); break;
    case 3: QCOMPARE(registry.getValue<double>(Category::Mission, "Key"), 2.5); break;
    case 4: QCOMPARE(registry.getValue<std::string>(Category::Mission, "Key"), std::string("Dudaro")); break;
    // The doubled parentheses are needed: the preprocessor does not treat braces or angle brackets
    // as grouping, and the comma in the list would split the macro's argument. The map below goes
    // through a local variable, which keeps the comma of its type out of the macros.
    case 5: QVERIFY((registry.getValue<std::vector<std::string>>(Category::Mission, "Key") == std::vector<std::string>{ "a", "b" })); break;
    case 6: {
        const auto map = registry.getValue<std::unordered_map<std::string, int32_t>>(Category::Mission, "Key");
        QCOMPARE(int(map.size()), 2);
        QCOMPARE(map.at("GPS"), 1);
        QCOMPARE(map.at("INS"), 3);
        break;
    }
    case 7: QVERIFY((registry.getValue<RangedValue<double>>(Category::Mission, "Key") == RangedValue<double>{ 0.5, 2, 1 })); break;
    case 8: QVERIFY((registry.getValue<RangedValue<int32_t>>(Category::Mission, "Key") == RangedValue<int32_t>{ -5, 5, 0 })); break;
    case 9: QVERIFY((registry.getValue<RangedValue<uint32_t>>(Category::Mission, "Key") == RangedValue<uint32_t>{ 1, 100, 3 })); break;
    default:
        // An empty entry is found but holds no type, so even the Bool row cannot be read as bool.
        QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::Mission, "Key"), std::bad_variant_access);
        break;
    }
}

// The flag follows one rule: a JSON value of the wrong type gives a type error, while a missing
// member or a number outside the integer's range gives an out-of-range error.
void RegistryTest::malformedEntries_data()
{
    QTest::addColumn<std::string>("entry");     // JSON text of the entry
    QTest::addColumn<bool>("typeError");        // type error (else out-of-range error)

    QTest::newRow("Bool from a number")         << std::string(R"({"type":"Bool","value":1})") << true;
    QTest::newRow("Int from a text")            << std::string(R"({"type":"Int","value":"5"})") << true;
    // nlohmann's own conversion to a 32-bit int accepts a boolean and gives 1 for true, so
    // refusing it takes a check of the registry's own.
    QTest::newRow("Int from a boolean")         << std::string(R"({"type":"Int","value":true})") << true;
    QTest::newRow("Float from a text")          << std::string(R"({"type":"Float","value":"x"})") << true;
    QTest::newRow("String from a number")       << std::string(R"({"type":"String","value":5})") << true;
    QTest::newRow("List of numbers")            << std::string(R"({"type":"List","value":[1,2]})") << true;
    QTest::newRow("List from a text")           << std::string(R"({"type":"List","value":"a"})") << true;
    QTest::newRow("Map member not a number")    << std::string(R"({"type":"Map<String,Int>","value":{"GPS":"1"}})") << true;
    QTest::newRow("ranged bound not a number")  << std::string(R"({"type":"RangedDouble","value":{"min":"0","max":1,"default":1}})") << true;
    QTest::newRow("ranged without default")     << std::string(R"({"type":"RangedUnsignedInteger","value":{"min":0,"max":1}})") << false;
    QTest::newRow("type not a text")            << std::string(R"({"type":3,"value":true})") << true;
    QTest::newRow("entry not an object")        << std::string(R"(true)") << true;
    QTest::newRow("no type")                    << std::string(R"({"value":true})") << false;
    QTest::newRow("no value")                   << std::string(R"({"type":"Bool"})") << false;
    // Numbers the entry's integer type cannot hold.
    QTest::newRow("Int beyond its range")       << std::string(R"({"type":"Int","value":5000000000})") << false;
    // Converting a float that is out of the integer's range is undefined behaviour in C++, so the
    // range has to be checked before the conversion.
    QTest::newRow("Int from a huge float")      << std::string(R"({"type":"Int","value":1e12})") << false;
    QTest::newRow("Int below its range")        << std::string(R"({"type":"Int","value":-2147483649})") << false;
    QTest::newRow("Map member beyond range")    << std::string(R"({"type":"Map<String,Int>","value":{"GPS":3e9}})") << false;
    QTest::newRow("signed bound beyond range")  << std::string(R"({"type":"RangedSignedInteger","value":{"min":-5,"max":2147483648,"default":0}})") << false;
    QTest::newRow("unsigned bound negative")    << std::string(R"({"type":"RangedUnsignedInteger","value":{"min":-1,"max":5,"default":1}})") << false;
    // Cut to a whole number this is -1, still below zero and refused; -0.5 becomes 0 and is
    // accepted, see integerEntriesAtTheirLimits_data().
    QTest::newRow("unsigned bound negative float") << std::string(R"({"type":"RangedUnsignedInteger","value":{"min":-1.5,"max":5,"default":1}})") << false;
    QTest::newRow("unsigned bound beyond range") << std::string(R"({"type":"RangedUnsignedInteger","value":{"min":0,"max":4294967296,"default":1}})") << false;
}

void RegistryTest::malformedEntries()
{
    QFETCH(std::string, entry);
    QFETCH(bool, typeError);

    Registry registry;
    const std::string document = entryDocument("UI", "Key", nlohmann::json::parse(entry));
    // Both classes derive from nlohmann's common exception but not from each other, so an error of
    // the other kind fails the test. This out_of_range is also not the std::out_of_range that a
    // lookup can throw.
    if (typeError) {
        QVERIFY_EXCEPTION_THROWN(registry.update(document), nlohmann::json::type_error);
    } else {
        QVERIFY_EXCEPTION_THROWN(registry.update(document), nlohmann::json::out_of_range);
    }
    // The failed entry must not stay behind half read, not even with its type text alone.
    QVERIFY(!registry.findEntry(Category::UI, "Key"));
}

// update() is not all or nothing once the text has parsed. Here Mission's M and UI's A are stored,
// B throws because 1 is no boolean, and C and the Vehicle section are never reached. The text
// lists Vehicle first and B before A, so the result also shows that the order in the file does not
// matter.
void RegistryTest::malformedEntryKeepsEarlierEntries()
{
    // Sections go FlightController, Mission, UI, Vehicle, Apps; keys in byte order.
    const std::string document = R"({
        "Vehicle": { "Model": { "type": "String", "value": "X" } },
        "UI": { "B": { "type": "Bool", "value": 1 },
                "A": { "type": "Bool", "value": true },
                "C": { "type": "Bool", "value": true } },
        "Mission": { "M": { "type": "Int", "value": 4 } }
    })";
    Registry registry;
    QVERIFY_EXCEPTION_THROWN(registry.update(document), nlohmann::json::type_error);
    QCOMPARE(registry.getValue<int32_t>(Category::Mission, "M"), 4);
    QCOMPARE(registry.getValue<bool>(Category::UI, "A"), true);
    QVERIFY(!registry.findEntry(Category::UI, "B"));
    QVERIFY(!registry.findEntry(Category::UI, "C"));
    QVERIFY(!registry.findEntry(Category::Vehicle, "Model"));
}

void RegistryTest::integerEntriesAtTheirLimits_data()
{
    QTest::addColumn<std::string>("type");
    QTest::addColumn<std::string>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("Int maximum")                << std::string("Int") << std::string("2147483647") << qint64(2147483647);
    QTest::newRow("Int minimum")                << std::string("Int") << std::string("-2147483648") << qint64(-2147483647 - 1);
    // The limit applies to the number after its fraction is cut: 2147483647.5 lies above the
    // maximum but becomes 2147483647, which fits. The row below does the same at the minimum.
    QTest::newRow("Int from a float near max")  << std::string("Int") << std::string("2147483647.5") << qint64(2147483647);
    QTest::newRow("Int from a float near min")  << std::string("Int") << std::string("-2147483648.5") << qint64(-2147483647 - 1);
    QTest::newRow("unsigned maximum")           << std::string("RangedUnsignedInteger") << std::string("4294967295") << qint64(4294967295);
    QTest::newRow("unsigned from a small negative fraction") << std::string("RangedUnsignedInteger") << std::string("-0.5") << qint64(0);
}

void RegistryTest::integerEntriesAtTheirLimits()
{
    QFETCH(std::string, type);
    QFETCH(std::string, value);
    QFETCH(qint64, expected);

    const nlohmann::json number = nlohmann::json::parse(value);
    const bool ranged = type != "Int";
    // A ranged entry gets the same number as all three members, so each is converted at the limit,
    // and a range with equal bounds has to be accepted.
    const nlohmann::json entryValue = ranged ? nlohmann::json{ { "min", number }, { "max", number }, { "default", number } } : number;
    Registry registry(entryDocument("Mission", "Key", { { "type", type }, { "value", entryValue } }));
    if (ranged) {
        const auto read = registry.getValue<RangedValue<uint32_t>>(Category::Mission, "Key");
        QCOMPARE(qint64(read.min), expected);
        QCOMPARE(qint64(read.max), expected);
        QCOMPARE(qint64(read.defaultValue), expected);
    } else {
        QCOMPARE(qint64(registry.getValue<int32_t>(Category::Mission, "Key")), expected);
    }
}

void RegistryTest::documentsThatAddNothing_data()
{
    QTest::addColumn<std::string>("document");
    QTest::newRow("array")                  << std::string(R"([{"UI":{"HasLTE":{"type":"Bool","value":false}}}])");
    QTest::newRow("number")                 << std::string("4");
    // Section names are case-sensitive: "ui" is not "UI", and its false must not replace the
    // stored true. Unknown sections are passed over without an error.
    QTest::newRow("no known section")       << std::string(R"({"ui":{"HasLTE":{"type":"Bool","value":false}},"Other":{}})");
    QTest::newRow("empty object")           << std::string("{}");
}

void RegistryTest::documentsThatAddNothing()
{
    QFETCH(std::string, document);
    Registry registry(R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})");
    registry.update(document);
    QCOMPARE(registry.getValue<bool>(Category::UI, "HasLTE"), true);
    QVERIFY(!registry.findEntry(Category::UI, "Other"));
    // std::out_of_range is a logic_error, not a runtime_error, so this check also proves that the
    // Apps category exists although no document named it.
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::Apps, "HasLTE"), std::runtime_error);
}

void RegistryTest::syntaxErrorAppliesNothing()
{
    Registry registry(R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})");
    // Where a text sets HasLTE, it sets it to false, so anything applied before the error was
    // noticed would show in the check after each attempt.
    const char* const documents[] = {
        R"({"UI":{"HasLTE":{"type":"Bool","value":false}},})",          // trailing comma
        R"({"UI":{"HasLTE":{"type":"Bool","value":false}}} // comment)",
        R"({"UI":{"HasLTE":{"type":"Bool","value":false})",             // cut short
        "",
    };
    for (const char* document : documents) {
        try {
            registry.update(document);
            QFAIL(document);
        } catch (const std::runtime_error& error) {
            QVERIFY2(QByteArray(error.what()).startsWith("Failed to parse input JSON: "), error.what());
        }
        QCOMPARE(registry.getValue<bool>(Category::UI, "HasLTE"), true);
    }
}

void RegistryTest::laterFileReplacesWholeEntry()
{
    // Replacement works per entry: the second document's map takes the place of the first one's,
    // so GPS and Disabled are gone rather than merged with INS, while Other in the same section
    // keeps its 9.
    Registry registry(R"({"FlightController":{"NavigationModes":{"type":"Map<String,Int>","value":{"GPS":1,"Disabled":3}},
                                              "Other":{"type":"Int","value":9}}})");
    registry.update(R"({"FlightController":{"NavigationModes":{"type":"Map<String,Int>","value":{"INS":3}}}})");
    const auto modes = registry.getValue<std::unordered_map<std::string, int32_t>>(Category::FlightController, "NavigationModes");
    QCOMPARE(int(modes.size()), 1);
    QCOMPARE(modes.at("INS"), 3);
    QCOMPARE(registry.getValue<int32_t>(Category::FlightController, "Other"), 9);

    // Type text and value go together: an entry of another kind replaces the old one.
    registry.update(R"({"FlightController":{"Other":{"type":"String","value":"nine"}}})");
    QCOMPARE(registry.findEntry(Category::FlightController, "Other")->type, std::string("String"));
    QVERIFY_EXCEPTION_THROWN(registry.getValue<int32_t>(Category::FlightController, "Other"), std::bad_variant_access);
}

void RegistryTest::lookupFailures()
{
    Registry registry;
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::Apps, "HasPrecisionPlotting"), std::out_of_range);
    try {
        registry.getValue<bool>(Category::UI, "HasLTE");
        QFAIL("no error");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("Setting not found: HasLTE"));
    }

    // After any update every category exists; keys are case-sensitive and per category.
    registry.update(R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})");
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::Apps, "HasLTE"), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::UI, "haslte"), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(registry.getValue<int32_t>(Category::UI, "HasLTE"), std::bad_variant_access);
    // Reading documents does not switch the override on; in these tests only setOverride() does.
    QVERIFY(!registry.isOverrideEnable());
}

void RegistryTest::unknownTypeIsStoredEmpty()
{
    // A type text the registry does not know is no error, so the entries after it are still read.
    // The entry can be found, but reading it fails with std::bad_variant_access, not as an absent
    // key.
    Registry registry(R"({"Apps":{"Thing":{"type":"Flag","value":true}}})");
    const SettingValue* entry = registry.findEntry(Category::Apps, "Thing");
    QVERIFY(entry);
    QCOMPARE(entry->type, std::string("Flag"));
    QCOMPARE(int(entry->value.index()), 0);
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::Apps, "Thing"), std::bad_variant_access);
}

void RegistryTest::clearRemovesCategoriesAndOverride()
{
    Registry registry(R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})");
    registry.setOverride();
    QVERIFY(registry.isOverrideEnable());
    registry.clear();
    QVERIFY(!registry.isOverrideEnable());
    // clear() removes the category itself, not just its entries, so the lookup fails with
    // std::out_of_range instead of the runtime_error for an absent key.
    QVERIFY_EXCEPTION_THROWN(registry.getValue<bool>(Category::UI, "HasLTE"), std::out_of_range);
}

void RegistryTest::copiesAreIndependent()
{
    Registry registry(R"({"Vehicle":{"Model":{"type":"String","value":"A"}}})");
    // The copy is taken before the update, so it must still hold "A" when the original already
    // holds "B".
    Registry copy = registry;
    registry.update(R"({"Vehicle":{"Model":{"type":"String","value":"B"}}})");
    QCOMPARE(copy.getValue<std::string>(Category::Vehicle, "Model"), std::string("A"));
    QCOMPARE(registry.getValue<std::string>(Category::Vehicle, "Model"), std::string("B"));
}

// The .moc include after this line is needed because a class with Q_OBJECT is declared in a source
// file; without it the class's meta-object code is not linked in.
QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_Registry.moc"

/*
 * Checks how FactMetaData::createMapFromJsonFile turns a JSON file into a map of metadata objects
 * keyed by fact name. Apart from the file level cases, which write raw bytes, a test builds
 * objects with fact(), adds the keys it is about and hands them to _load, which wraps them in a
 * root object, saves that through _write and returns the loaded map. Expected warnings are
 * registered with ignoreMessage before the load, because QtTest fails a test when a registered
 * message does not arrive.
 */
#include "Fact.h"
#include "FactMetaData.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>

// QtTest runs the private slots on a single instance, so _dir, _fileCount and _owner carry over
// between tests. A slot ending in _data is not a test itself: it fills the table for the slot of
// the same name, which then runs once per row.
class FactMetaDataJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void fileLevelFailures_data();
    void fileLevelFailures();
    void typeNames();
    void minGivenAsTextRefusesObject();
    void badObjectsAreSkipped();
    void duplicateNameKeepsFirst();
    void nullDefaults();
    void defaultOutsideDeclaredRangeIsRefused();
    void defaultInsideRangeKept();
    void decimalPlacesBounded_data();
    void decimalPlacesBounded();
    void enumStringsParsing();
    void enumValueOutOfTypeRangeDropped();
    void valuesArrayWinsOverEnumStrings();
    void brokenValuesArrayHandsOver_data();
    void brokenValuesArrayHandsOver();
    void bitmaskIndex();
    void definesReplaceWholeText();
    void keysThatSetNothing();
    void flagsAndTexts();

private:
    QString _write(const QByteArray& content);
    QMap<QString, FactMetaData*> _load(const QJsonArray& facts, const QJsonObject& defines = QJsonObject());

    QTemporaryDir _dir;
    int _fileCount = 0;
    // Parent of the loaded metadata, which is freed when the test object is destroyed; the tests
    // do not delete map entries themselves.
    QObject _owner;
};

// The counter goes up before use, so the files are meta1.json, meta2.json and so on, and no load
// overwrites an earlier file. A failed open gives back an empty path.
QString FactMetaDataJsonTest::_write(const QByteArray& content)
{
    const QString path = _dir.filePath(QStringLiteral("meta%1.json").arg(++_fileCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // The bytes may still sit in QFile's buffer here; its destructor closes the file on return,
    // which flushes them before the caller reads the path.
    file.write(content);
    return path;
}

// The three fixed root entries must be right for a test of single facts to mean anything:
// fileLevelFailures shows that a wrong type, a missing version or a missing facts array yields an
// empty map.
QMap<QString, FactMetaData*> FactMetaDataJsonTest::_load(const QJsonArray& facts, const QJsonObject& defines)
{
    QJsonObject root;
    root[QStringLiteral("fileType")] = QStringLiteral("FactMetaData");
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("Orv.MetaData.Facts")] = facts;
    if (!defines.isEmpty()) {
        root[QStringLiteral("Orv.MetaData.Defines")] = defines;
    }
    return FactMetaData::createMapFromJsonFile(_write(QJsonDocument(root).toJson()), &_owner);
}

static QJsonObject fact(const char* name, const char* type)
{
    QJsonObject o;
    o[QStringLiteral("name")] = QString(name);
    o[QStringLiteral("type")] = QString(type);
    return o;
}

// The rows fall into two groups by the start of the warning: input that does not parse or has a
// wrong root, type or version is an internal error, while a good header with missing or non-array
// facts gives the format message.
void FactMetaDataJsonTest::fileLevelFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    const QByteArray facts = R"("Orv.MetaData.Facts": [{"name": "a", "type": "Int32"}])";
    QTest::newRow("wrong file type") << QByteArray(R"({"fileType": "MavCmdInfo", "version": 1, )" + facts + "}") << "Internal Error: ";
    QTest::newRow("newer version") << QByteArray(R"({"fileType": "FactMetaData", "version": 2, )" + facts + "}") << "Internal Error: ";
    QTest::newRow("version missing") << QByteArray(R"({"fileType": "FactMetaData", )" + facts + "}") << "Internal Error: ";
    QTest::newRow("not json") << QByteArray("{ nope") << "Internal Error: ";
    QTest::newRow("array root") << QByteArray("[1, 2]") << "Internal Error: ";
    QTest::newRow("facts missing") << QByteArray(R"({"fileType": "FactMetaData", "version": 1})") << "Json document incorrect format:";
    QTest::newRow("facts not array") << QByteArray(R"({"fileType": "FactMetaData", "version": 1, "Orv.MetaData.Facts": {}})")
                                     << "Json document incorrect format:";
}

void FactMetaDataJsonTest::fileLevelFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    const QMap<QString, FactMetaData*> map = FactMetaData::createMapFromJsonFile(_write(content), &_owner);
    QVERIFY(map.isEmpty());
}

// Type names match without regard to case, so uInt16 gives Uint16. The unknown int24 drops only
// its own fact.
void FactMetaDataJsonTest::typeNames()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown type"));
    const auto map = _load({ fact("t1", "elapsedSeconds"), fact("t2", "uInt16"), fact("t3", "int24") });
    QCOMPARE(map.value("t1")->type(), FactMetaData::ElapsedSeconds);
    QCOMPARE(map.value("t2")->type(), FactMetaData::Uint16);
    QVERIFY(!map.contains("t3"));
    QCOMPARE(map.count(), 2);
}

// min has to be a JSON number. Given as text it refuses the whole fact, not just the limit, while
// the next fact still loads. In defaultInsideRangeKept a default given as text is accepted.
void FactMetaDataJsonTest::minGivenAsTextRefusesObject()
{
    QJsonObject o = fact("limit", "Double");
    o["min"] = QStringLiteral("5");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Incorrect value type - key:type:expected min:String:Double"));
    const auto map = _load({ o, fact("other", "Int32") });
    QVERIFY(!map.contains("limit"));
    QVERIFY(map.contains("other"));
}

void FactMetaDataJsonTest::badObjectsAreSkipped()
{
    // Two broken objects must not hide each other or end up under an empty name.
    QJsonObject noName;
    noName["type"] = QStringLiteral("Int32");
    QJsonObject noType;
    noType["name"] = QStringLiteral("untyped");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The following required keys are missing: name"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Skipping invalid fact object at index 0"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The following required keys are missing: type"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Skipping invalid fact object at index 1"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("JsonValue at index 2 not an object"));
    const auto map = _load({ noName, noType, QJsonValue(3), fact("good", "Bool") });
    QCOMPARE(map.keys(), QStringList({ QStringLiteral("good") }));
    QVERIFY(!map.contains(QString()));
}

// The second entry differs in both type and description, so the checks can tell a kept first entry
// from an overwritten or merged one.
void FactMetaDataJsonTest::duplicateNameKeepsFirst()
{
    QJsonObject first = fact("dup", "Int32");
    first["shortDesc"] = QStringLiteral("first");
    QJsonObject second = fact("dup", "Double");
    second["shortDesc"] = QStringLiteral("second");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Duplicate fact name:"));
    const auto map = _load({ first, second });
    QCOMPARE(map.count(), 1);
    QCOMPARE(map.value("dup")->shortDescription(), QStringLiteral("first"));
    QCOMPARE(map.value("dup")->type(), FactMetaData::Int32);
}

// A JSON null default means NaN for a Double and counts as available. An Int32 cannot hold NaN, so
// that fact loads without a default.
void FactMetaDataJsonTest::nullDefaults()
{
    QJsonObject d = fact("d", "Double");
    d["default"] = QJsonValue::Null;
    QJsonObject i = fact("i", "Int32");
    i["default"] = QJsonValue::Null;
    const auto map = _load({ d, i });
    QVERIFY(map.value("d")->defaultValueAvailable());
    QVERIFY(std::isnan(map.value("d")->rawDefaultValue().toDouble()));
    QVERIFY(!map.value("i")->defaultValueAvailable());
}

// 0 fits an Int32 but lies below the declared 5..10, so the refusal shows that the default is
// checked against the limits from the file and not just those of the type. The fact itself stays,
// with its min of 5.
void FactMetaDataJsonTest::defaultOutsideDeclaredRangeIsRefused()
{
    QJsonObject o = fact("alt", "Int32");
    // QJsonObject keeps its keys sorted, so default is written ahead of max and min whatever the
    // order of these assignments.
    o["default"] = 0;
    o["min"] = 5;
    o["max"] = 10;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid default value, name: \"alt\""));
    const auto map = _load({ o });
    FactMetaData* metaData = map.value("alt");
    // value() returns a null pointer for a missing name, so this stops the test before the pointer
    // is used.
    QVERIFY(metaData);
    QVERIFY(!metaData->defaultValueAvailable());
    QCOMPARE(metaData->rawMin().toInt(), 5);
}

// The text 12 becomes the number 12.0, which lies within 2..18. decimalPlaces 1.5 is not a whole
// number and ends up as 0 places, not as 1 or 2.
void FactMetaDataJsonTest::defaultInsideRangeKept()
{
    QJsonObject o = fact("alt", "Double");
    o["default"] = QStringLiteral("12");
    o["min"] = 2;
    o["max"] = 18;
    o["increment"] = 0.5;
    o["decimalPlaces"] = 1.5;
    const auto map = _load({ o });
    FactMetaData* metaData = map.value("alt");
    QCOMPARE(metaData->rawDefaultValue(), QVariant(12.0));
    QCOMPARE(metaData->rawIncrement(), 0.5);
    QCOMPARE(metaData->decimalPlaces(), 0);
    QVERIFY(!metaData->minIsDefaultForType());
}

// The request is held as a double because 1e300 does not fit an int. Requests above 18 come out as
// 18 and negative ones as -1, which leaves 2.5 without padding.
void FactMetaDataJsonTest::decimalPlacesBounded_data()
{
    QTest::addColumn<double>("asked");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("shown");
    QTest::newRow("3") << 3.0 << 3 << QStringLiteral("2.500");
    QTest::newRow("the most") << 18.0 << 18 << QStringLiteral("2.500000000000000000");
    // A vehicle's metadata asking for more: the station would build a string of that
    // many digits for each value it shows.
    QTest::newRow("19") << 19.0 << 18 << QStringLiteral("2.500000000000000000");
    QTest::newRow("1693965333") << 1693965333.0 << 18 << QStringLiteral("2.500000000000000000");
    QTest::newRow("past an int") << 1e300 << 18 << QStringLiteral("2.500000000000000000");
    QTest::newRow("negative") << -7.0 << -1 << QStringLiteral("2.5");
    QTest::newRow("far below an int") << -1e300 << -1 << QStringLiteral("2.5");
}

void FactMetaDataJsonTest::decimalPlacesBounded()
{
    QFETCH(double, asked);
    QFETCH(int, places);
    QFETCH(QString, shown);
    QJsonObject o = fact("v", "Double");
    o["decimalPlaces"] = asked;
    const auto map = _load({ o });
    FactMetaData* metaData = map.value("v");
    QVERIFY(metaData);
    QCOMPARE(metaData->decimalPlaces(), places);
    Fact value(1, QStringLiteral("v"), FactMetaData::Double);
    value.setMetaData(metaData);
    value.setRawValue(2.5);
    QCOMPARE(value.cookedValueString(), shown);
}

// Empty parts between commas are dropped but blanks are kept, so the text gives three strings to
// match the three values, the last with a leading space.
void FactMetaDataJsonTest::enumStringsParsing()
{
    QJsonObject o = fact("e", "Uint8");
    o["enumStrings"] = QStringLiteral("One,,Two, Three");
    o["enumValues"] = QStringLiteral("1,2,3");
    const auto map = _load({ o });
    QCOMPARE(map.value("e")->enumStrings(), QStringList({ "One", "Two", " Three" }));
    QCOMPARE(map.value("e")->enumValues(), QVariantList({ QVariant(1u), QVariant(2u), QVariant(3u) }));

    // Two strings cannot be paired with one value, so the choices are discarded while the fact
    // stays in the map.
    QJsonObject bad = fact("bad", "Uint8");
    bad["enumStrings"] = QStringLiteral("a,b");
    bad["enumValues"] = QStringLiteral("1");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Enum strings/values count mismatch - strings:values 2:1"));
    const auto badMap = _load({ bad });
    QVERIFY(badMap.value("bad")->enumStrings().isEmpty());
}

// 300 exceeds the 255 a Uint8 can hold, so the entry named high is left out and its neighbours
// remain.
void FactMetaDataJsonTest::enumValueOutOfTypeRangeDropped()
{
    QJsonObject o = fact("e", "Uint8");
    o["enumStrings"] = QStringLiteral("low,high,ok");
    o["enumValues"] = QStringLiteral("1,300,3");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("convertAndValidateRaw on enum value for"));
    const auto map = _load({ o });
    QCOMPARE(map.value("e")->enumStrings(), QStringList({ "low", "ok" }));
}

void FactMetaDataJsonTest::valuesArrayWinsOverEnumStrings()
{
    QJsonObject o = fact("v", "Int32");
    o["values"] = QJsonArray({ QJsonObject({ { "description", "Zero" }, { "value", 0 } }),
                               QJsonObject({ { "description", "Nine" }, { "value", 9 } }) });
    o["enumStrings"] = QStringLiteral("x,y,z");
    o["enumValues"] = QStringLiteral("1,2,3");
    const auto map = _load({ o });
    QCOMPARE(map.value("v")->enumStrings(), QStringList({ "Zero", "Nine" }));
    QCOMPARE(map.value("v")->enumValues(), QVariantList({ QVariant(0), QVariant(9) }));

    // This entry has no value key and no other source is given, so the fact loads without choices.
    QJsonObject broken = fact("broken", "Int32");
    broken["values"] = QJsonArray({ QJsonObject({ { "description", "Zero" } }) });
    // The log shows the message as a quoted string, so its inner quotes arrive with a backslash in
    // front. Matching that backslash takes two in the pattern and four in the C++ literal.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Object at index 0 in \\\\\"values\\\\\" array failed validation"));
    const auto brokenMap = _load({ broken });
    QVERIFY(brokenMap.value("broken")->enumStrings().isEmpty());
}

// The first and third rows hold the same two objects in opposite order, so only the position of
// the broken one decides the outcome.
void FactMetaDataJsonTest::brokenValuesArrayHandsOver_data()
{
    const QJsonObject good({ { "description", "Zero" }, { "value", 0 } });
    const QJsonObject bad({ { "description", "Nameless" } });
    QTest::addColumn<QJsonArray>("values");
    QTest::addColumn<QJsonArray>("bitmask");
    QTest::addColumn<QStringList>("enumStrings");
    QTest::addColumn<QStringList>("bitmaskStrings");

    // Nothing read from "values": the next source is read and its choices count.
    QTest::newRow("first value broken, enumStrings used")
        << QJsonArray({ bad, good }) << QJsonArray() << QStringList({ "x", "y" }) << QStringList();
    QTest::newRow("first value broken, bitmask used")
        << QJsonArray({ bad }) << QJsonArray({ QJsonObject({ { "description", "bit0" }, { "index", 0 } }) })
        << QStringList() << QStringList({ "bit0" });
    // "values" gave an entry before failing: it is the last source read, so no choices.
    QTest::newRow("second value broken, no choices")
        << QJsonArray({ good, bad }) << QJsonArray() << QStringList() << QStringList();
}

void FactMetaDataJsonTest::brokenValuesArrayHandsOver()
{
    QFETCH(QJsonArray, values);
    QFETCH(QJsonArray, bitmask);
    QFETCH(QStringList, enumStrings);
    QFETCH(QStringList, bitmaskStrings);

    QJsonObject o = fact("c", "Int32");
    o["values"] = values;
    // An empty bitmask column selects enumStrings as the fallback, so the third row does supply x
    // and y, and its empty expectation shows that they were not used.
    if (bitmask.isEmpty()) {
        o["enumStrings"] = QStringLiteral("x,y");
        o["enumValues"] = QStringLiteral("1,2");
    } else {
        o["bitmask"] = bitmask;
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("in \\\\\"values\\\\\" array failed validation"));
    const auto map = _load({ o });
    QVERIFY(map.contains("c"));
    QCOMPARE(map.value("c")->enumStrings(), enumStrings);
    QCOMPARE(map.value("c")->bitmaskStrings(), bitmaskStrings);
}

// The expected values are 1 shifted left by the index modulo 32: index 3 gives 8, 31 gives the top
// bit, and 33 gives 1 << 1 = 2.
void FactMetaDataJsonTest::bitmaskIndex()
{
    QJsonObject o = fact("b", "Uint32");
    o["bitmask"] = QJsonArray({ QJsonObject({ { "description", "three" }, { "index", 3 } }),
                                QJsonObject({ { "description", "top" }, { "index", 31 } }),
                                QJsonObject({ { "description", "wrap" }, { "index", 33 } }) });
    o["units"] = QStringLiteral("m");
    const auto map = _load({ o });
    QCOMPARE(map.value("b")->bitmaskStrings(), QStringList({ "three", "top", "wrap" }));
    QCOMPARE(map.value("b")->bitmaskValues(), QVariantList({ QVariant(8), QVariant(int(0x80000000u)), QVariant(2) }));
    QCOMPARE(map.value("b")->cookedUnits(), QStringLiteral("m"));
}

// A define is put in only where its full name is the whole text. The first fact becomes Slow,Fast
// and is then split; in the second the name is one part of a longer text and stays as a literal
// choice.
void FactMetaDataJsonTest::definesReplaceWholeText()
{
    QJsonObject defines;
    defines["Rates"] = QStringLiteral("Slow,Fast");
    defines["RateValues"] = QStringLiteral("1,10");
    QJsonObject whole = fact("whole", "Uint8");
    whole["enumStrings"] = QStringLiteral("Orv.MetaData.Defines.Rates");
    whole["enumValues"] = QStringLiteral("Orv.MetaData.Defines.RateValues");
    QJsonObject partial = fact("partial", "Uint8");
    partial["enumStrings"] = QStringLiteral("Orv.MetaData.Defines.Rates,Other");
    partial["enumValues"] = QStringLiteral("1,2");
    const auto map = _load({ whole, partial }, defines);
    QCOMPARE(map.value("whole")->enumStrings(), QStringList({ "Slow", "Fast" }));
    QCOMPARE(map.value("partial")->enumStrings(), QStringList({ "Orv.MetaData.Defines.Rates", "Other" }));
}

// The description keys that count are shortDesc and longDesc, as flagsAndTexts shows.
// mobiledefault is the opposite of default, so the final false shows which of the two was used.
void FactMetaDataJsonTest::keysThatSetNothing()
{
    QJsonObject o = fact("k", "Bool");
    o["shortDescription"] = QStringLiteral("ignored");
    o["longDescription"] = QStringLiteral("ignored too");
    o["mobiledefault"] = true;
    o["default"] = false;
    const auto map = _load({ o });
    QCOMPARE(map.value("k")->shortDescription(), QString());
    QCOMPARE(map.value("k")->longDescription(), QString());
    QCOMPARE(map.value("k")->rawDefaultValue(), QVariant(false));
}

void FactMetaDataJsonTest::flagsAndTexts()
{
    QJsonObject o = fact("f", "Float");
    o["shortDesc"] = QStringLiteral("Short");
    o["longDesc"] = QStringLiteral("Long");
    o["control"] = false;
    o["rebootRequired"] = true;
    o["orvRebootRequired"] = true;
    o["volatile"] = true;
    o["saveUserOverride"] = true;
    o["category"] = QStringLiteral("Cat");
    o["group"] = QStringLiteral("Grp");
    const auto map = _load({ o, fact("plain", "Int32") });
    FactMetaData* metaData = map.value("f");
    QCOMPARE(metaData->shortDescription(), QStringLiteral("Short"));
    QCOMPARE(metaData->longDescription(), QStringLiteral("Long"));
    QVERIFY(!metaData->hasControl());
    QVERIFY(metaData->vehicleRebootRequired());
    QVERIFY(metaData->orvRebootRequired());
    QVERIFY(metaData->volatileValue());
    // No key asks for read only here; it comes with volatile.
    QVERIFY(metaData->readOnly());
    QVERIFY(metaData->saveUserOverride());
    QCOMPARE(metaData->category(), QStringLiteral("Cat"));
    QCOMPARE(metaData->group(), QStringLiteral("Grp"));
    // A fact with just a name and type shows what the loader fills in when the optional keys are
    // absent.
    FactMetaData* plain = map.value("plain");
    QVERIFY(plain->hasControl());
    QCOMPARE(plain->category(), QStringLiteral("Other"));
    QCOMPARE(plain->group(), QStringLiteral("Misc"));
    QCOMPARE(plain->parent(), &_owner);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to come
// after the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(FactMetaDataJsonTest)
#include "FactMetaDataJsonTest.moc"

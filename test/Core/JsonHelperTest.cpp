/*
 * Exercises the JSON helpers from the outside: header and key checks, coordinates read and
 * written, parse errors, and resource files opened with their texts translated. Most tests hand
 * the helper a sentinel error text and preset outputs, then check what it set and what it left
 * alone. Table-driven tests come in pairs, the one ending in _data filling the rows that its
 * partner fetches. A message handler installed for the whole run collects debug output in a global
 * list. Before each test function and each data row that list is emptied and the shared translator
 * set again, so a test may replace the translator without affecting the next.
 */
#include "JsonHelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonParseError>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cmath>

namespace {

// Debug messages since the last init(); isJsonBytesSnippet() compares the whole list, so a
// leftover line would fail it.
QStringList gDebugLines;
// Handler that was active before captureDebug(). It is assigned just after captureDebug() goes
// live, so it can still be null when a message arrives.
QtMessageHandler gPreviousHandler = nullptr;

// Keeps debug messages for the tests and passes the rest on, so that warnings from openResource()
// and the fatal message of writeFile() still reach the test log.
void captureDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg) {
        gDebugLines.append(message);
        return;
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

// Parses a row's text to an object. Malformed text or an array at the root gives an empty object,
// so a typo in a row shows up as missing required keys.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The value under "v" of {"v": <json>}.
QJsonValue value(const QByteArray& json)
{
    // Wrapped in an object because a document has an object or array at its root, while the rows
    // also pass a bare string.
    const QJsonDocument doc = QJsonDocument::fromJson("{\"v\": " + json + "}");
    // Stops at a malformed row in builds with assertions on; the lookup below would otherwise just
    // give an undefined value.
    Q_ASSERT(doc.isObject());
    return doc.object().value("v");
}

// Exact comparison in which two NaNs count as equal. NaN differs from itself under ==, so rows
// that expect a null to read as NaN would fail without the first half.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Placed in the error string before a call. Finding it there afterwards proves that success does
// not write to the error; an empty string could not tell "cleared" from "not touched".
const QString kUntouched = QStringLiteral("untouched");

// A metadata resource with texts at several depths, marked texts and arrays that
// hold other things than objects.
const QByteArray kFactMetaData = R"({
    "fileType": "FactMetaData",
    "version": 1,
    "shortDescription": "Speed",
    "label": "Speed",
    "facts": [
        { "name": "a", "shortDescription": "Speed", "longDescription": "#loc.disambiguation#vehicle#Speed",
          "enumStrings": "Low,High", "enumValues": "0,1", "units": "m/s" },
        { "name": "b", "shortDescription": "Untranslated text", "longDescription": "#loc.disambiguation#nohit#Plain text",
          "nested": { "enumStrings": "Low", "count": 3 } },
        "Speed", 7, false, null
    ],
    "enumStrings": ["Low", "High", 3, true, null, ["Low", 1.5], {"shortDescription": "Speed"}],
    "values": [1, 2.5, "Speed"]
})";

} // namespace

// The temporary directory and the translator are members, so they last for the whole run and are
// shared by the tests.
class JsonHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void saveHeader();
    void validateInternal_data();
    void validateInternal();
    void validateExternal_data();
    void validateExternal();
    void validateKeys_data();
    void validateKeys();
    void loadGeoCoordinate_data();
    void loadGeoCoordinate();
    void saveGeoCoordinate();
    void nanSurvivesFileRoundTrip();
    void loadGeoCoordinateArray();
    void loadGeoCoordinateArrayFailure();
    void saveGeoCoordinateArray();
    void possibleNaN();
    void isJsonBytes();
    void isJsonBytesSnippet_data();
    void isJsonBytesSnippet();
    void isJsonFileByName();
    void openInternalErrors_data();
    void openInternalErrors();
    void openInternalTranslatesDefaultKeys();
    void openInternalOwnTranslateKeys();
    void openInternalMavCmdInfo();
    void openInternalOtherTypeNotTranslated();
    void openInternalBookkeepingKeys_data();
    void openInternalBookkeepingKeys();
    void openInternalWithoutTranslator();
    void translationContextIsFileName();

private:
    QString writeFile(const QString& name, const QByteArray& contents);
    QJsonObject openResource(const QString& name, const QByteArray& contents, const QString& fileType);

    // Holds the files the tests write and removes them when the test object goes. Names are shared
    // between tests, and writing a name again replaces its contents.
    QTemporaryDir _dir;
    // The helper is given a pointer to this, so it has to outlive its use there; cleanupTestCase()
    // takes the pointer back.
    QTranslator _translator;
};

// Runs once. A failed check here keeps the test functions from running, since without the
// directory or the translations their results would mean nothing.
void JsonHelperTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    // The macro comes from the build and must expand to a string literal, as QStringLiteral needs
    // one. The French texts expected further down are in the file it names.
    QVERIFY2(_translator.load(QStringLiteral(SKYLOOM_JSON_TEST_QM)), SKYLOOM_JSON_TEST_QM);
    gPreviousHandler = qInstallMessageHandler(captureDebug);
}

// Also runs after a failed initTestCase(). The saved handler may then still be null, which makes
// Qt put back its default handler.
void JsonHelperTest::cleanupTestCase()
{
    qInstallMessageHandler(gPreviousHandler);
    JsonHelper::setJsonTranslator(nullptr);
}

// Runs before each data row as well as each plain test, which is what lets
// openInternalWithoutTranslator() drop the translator without putting it back.
void JsonHelperTest::init()
{
    JsonHelper::setJsonTranslator(&_translator);
    gDebugLines.clear();
}

// Writes the bytes into the temporary directory and returns the full path. The file is closed when
// the local QFile goes out of scope, so the contents are complete by the time the caller opens the
// path.
QString JsonHelperTest::writeFile(const QString& name, const QByteArray& contents)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    // Opening for writing truncates an existing file. The size check catches a short write as well
    // as the -1 of a failed one.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        // QVERIFY contains a plain return and so does not fit a function that returns a value;
        // ending the run is the way to report this.
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Writes a resource and opens it through the helper, accepting version 1 alone. The name matters
// beyond the path, because the texts are looked up under it, as translationContextIsFileName()
// shows.
QJsonObject JsonHelperTest::openResource(const QString& name, const QByteArray& contents, const QString& fileType)
{
    int version = -1;
    QString error;
    const QJsonObject result =
        JsonHelper::openInternalOrvJsonFile(writeFile(name, contents), fileType, 1, 1, version, error);
    if (!error.isEmpty()) {
        // An error is logged rather than failed here; the caller then gets an empty object and
        // fails on its own comparisons, with this warning in the log to explain why.
        qWarning() << "unexpected error" << error;
    }
    return result;
}

// The header is added to an object that already has content, and the result must pass the check
// applied to external files.
void JsonHelperTest::saveHeader()
{
    QJsonObject json{{"mission", QJsonObject{{"items", QJsonArray{}}}}};
    JsonHelper::saveOrvJsonFileHeader(json, "Plan", 1);

    QCOMPARE(json.value("groundStation"), QJsonValue("Orvane"));
    QCOMPARE(json.value("fileType"), QJsonValue("Plan"));
    QVERIFY(json.value("version").isDouble());
    QCOMPARE(json.value("version").toInt(), 1);
    QVERIFY(json.contains("mission"));
    // One key that was there before plus the three of the header: nothing was dropped and nothing
    // else was added.
    QCOMPARE(json.count(), 4);

    // Starts from 0 so that the 1 compared below must have been read from the object.
    int version = 0;
    QString error = kUntouched;
    QVERIFY(JsonHelper::validateExternalOrvJsonFile(json, "Plan", 1, 1, version, error));
    QCOMPARE(version, 1);
    QCOMPARE(error, kUntouched);
}

// The version column is -1, the preset of the test, where the check fails before it hands a
// version out. A version outside the range is still handed out along with the failure.
void JsonHelperTest::validateInternal_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("minVersion");
    QTest::addColumn<int>("maxVersion");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("error");

    QTest::newRow("valid") << QByteArray(R"({"fileType":"Plan","version":2})") << 1 << 3 << true << 2
                           << kUntouched;
    // Missing keys are gathered into one message instead of stopping at the first.
    QTest::newRow("missing both") << QByteArray(R"({"other":1})") << 1 << 2 << false << -1
                                  << "The following required keys are missing: fileType, version";
    QTest::newRow("missing version") << QByteArray(R"({"fileType":"Plan"})") << 1 << 2 << false << -1
                                     << "The following required keys are missing: version";
    QTest::newRow("version string") << QByteArray(R"({"fileType":"Plan","version":"1"})") << 1 << 2 << false << -1
                                    << "Incorrect value type - key:type:expected version:String:Double";
    QTest::newRow("file type number") << QByteArray(R"({"fileType":5,"version":1})") << 1 << 2 << false << -1
                                      << "Incorrect value type - key:type:expected fileType:Double:String";
    // The file type is compared with case.
    QTest::newRow("file type case") << QByteArray(R"({"fileType":"plan","version":1})") << 1 << 2 << false << -1
                                    << "Incorrect file type key expected:Plan actual:plan";
    // Version 3 against a maximum of 2 fails, yet the caller receives the 3.
    QTest::newRow("newer") << QByteArray(R"({"fileType":"Plan","version":3})") << 1 << 2 << false << 3
                           << "File version 3 is newer than current supported version 2";
    // The same version 3 is too old once the minimum is 4, and the wording of the error changes
    // with the side it falls on.
    QTest::newRow("older") << QByteArray(R"({"fileType":"Plan","version":3})") << 4 << 5 << false << 3
                           << "File version 3 is no longer supported";
    // 2.5 passes the type check as a number, but reading it as an integer gives 0. That is below
    // the minimum of 1, so it is reported as version 0, not 2.
    QTest::newRow("not whole reads 0") << QByteArray(R"({"fileType":"Plan","version":2.5})") << 1 << 5 << false
                                       << 0 << "File version 0 is no longer supported";
    // Null is accepted where a number is expected and reads as 0. The minimum of 0 in this row
    // lets that through; a minimum of 1 would turn it down like the row above.
    QTest::newRow("null version") << QByteArray(R"({"fileType":"Plan","version":null})") << 0 << 5 << true << 0
                                  << kUntouched;
}

void JsonHelperTest::validateInternal()
{
    QFETCH(QByteArray, json);
    QFETCH(int, minVersion);
    QFETCH(int, maxVersion);
    QFETCH(bool, ok);
    QFETCH(int, version);
    QFETCH(QString, error);

    // A value none of the rows uses as a version in its JSON, so it shows whether the helper wrote
    // to the output.
    int actualVersion = -1;
    QString actualError = kUntouched;
    QCOMPARE(JsonHelper::validateInternalOrvJsonFile(object(json), "Plan", minVersion, maxVersion, actualVersion,
                                                     actualError),
             ok);
    QCOMPARE(actualError, error);
    QCOMPARE(actualVersion, version);
}

// External files need a "groundStation" text on top of the internal header. Its presence and type
// count, not its value: a file of another writer is accepted.
void JsonHelperTest::validateExternal_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("other writer") << QByteArray(R"({"groundStation":"OtherGCS","fileType":"Plan","version":1})")
                                  << true << kUntouched;
    // The other two keys are present, so the message names the writer alone.
    QTest::newRow("no writer") << QByteArray(R"({"fileType":"Plan","version":1})") << false
                               << "The following required keys are missing: groundStation";
    QTest::newRow("writer not string") << QByteArray(R"({"groundStation":1,"fileType":"Plan","version":1})")
                                       << false << "Incorrect value type - key:type:expected groundStation:Double:String";
    // With the writer in order, the file type and version are still checked: 9 is above the
    // maximum of 1 used by the test.
    QTest::newRow("header checked too") << QByteArray(R"({"groundStation":"Orvane","fileType":"Plan","version":9})")
                                        << false << "File version 9 is newer than current supported version 1";
}

void JsonHelperTest::validateExternal()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    int version = -1;
    QString actualError = kUntouched;
    QCOMPARE(JsonHelper::validateExternalOrvJsonFile(object(json), "Plan", 1, 1, version, actualError), ok);
    QCOMPARE(actualError, error);
}

// Covers both stages: required keys that are absent, then the types of the keys that are present,
// optional ones included.
void JsonHelperTest::validateKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    // Declared keys: name (String, required), count (Double, required),
    // flag (Bool, optional), items (Array, optional), meta (Object, optional).
    QTest::newRow("all present") << QByteArray(R"({"name":"x","count":1,"flag":true,"items":[],"meta":{}})") << true
                                 << kUntouched;
    QTest::newRow("optional absent") << QByteArray(R"({"name":"x","count":1})") << true << kUntouched;
    // Null stands in for a number, since NaN is saved as null. The "null string" row shows that a
    // text has no such exception.
    QTest::newRow("null number") << QByteArray(R"({"name":"x","count":null})") << true << kUntouched;
    QTest::newRow("extra keys ignored") << QByteArray(R"({"name":"x","count":1,"zzz":"?"})") << true << kUntouched;
    // The names follow the order of the declared list. Sorted by key, as QJsonObject keeps its
    // members, "count" would come before "name".
    QTest::newRow("missing in list order") << QByteArray(R"({"flag":true})") << false
                                           << "The following required keys are missing: name, count";
    QTest::newRow("null string") << QByteArray(R"({"name":null,"count":1})") << false
                                 << "Incorrect value type - key:type:expected name:NULL:String";
    // Being optional excuses a key from being there, not from having the right type.
    QTest::newRow("bool for array") << QByteArray(R"({"name":"x","count":1,"items":false})") << false
                                    << "Incorrect value type - key:type:expected items:Bool:Array";
    QTest::newRow("array for object") << QByteArray(R"({"name":"x","count":1,"meta":[]})") << false
                                      << "Incorrect value type - key:type:expected meta:Array:Object";
    QTest::newRow("object for bool") << QByteArray(R"({"name":"x","count":1,"flag":{}})") << false
                                     << "Incorrect value type - key:type:expected flag:Object:Bool";
    // Both values have the wrong type, but the report stops at the first in declared order,
    // "name".
    QTest::newRow("first wrong type reported") << QByteArray(R"({"name":1,"count":"1"})") << false
                                               << "Incorrect value type - key:type:expected name:Double:String";
}

void JsonHelperTest::validateKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    // The last field of each entry says whether the key is required: "name" and "count" are, the
    // other three are not.
    const QList<JsonHelper::KeyValidateInfo> keys = {
        {"name", QJsonValue::String, true}, {"count", QJsonValue::Double, true}, {"flag", QJsonValue::Bool, false},
        {"items", QJsonValue::Array, false}, {"meta", QJsonValue::Object, false},
    };
    QString actualError = kUntouched;
    QCOMPARE(JsonHelper::validateKeys(object(json), keys, actualError), ok);
    QCOMPARE(actualError, error);
}

// The altitude column asks for three elements instead of two. In rows that fail, the three
// expected numbers are placeholders that loadGeoCoordinate() does not compare.
void JsonHelperTest::loadGeoCoordinate_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("altitude");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("alt");
    QTest::addColumn<QString>("error");

    const double nan = std::nan("");
    // Without an altitude in the array the coordinate's altitude is NaN, not 0.
    QTest::newRow("2d") << QByteArray("[1.5, 2.5]") << false << true << 1.5 << 2.5 << nan << kUntouched;
    QTest::newRow("3d") << QByteArray("[-33.5, 151.25, 120]") << true << true << -33.5 << 151.25 << 120.0
                        << kUntouched;
    // Each null becomes NaN by itself and the latitude must survive. QGeoCoordinate's constructor
    // would not do here: given one invalid part it sets none of them.
    QTest::newRow("null longitude") << QByteArray("[1.5, null, 3]") << true << true << 1.5 << nan << 3.0
                                    << kUntouched;
    QTest::newRow("null altitude") << QByteArray("[1.5, 2.5, null]") << true << true << 1.5 << 2.5 << nan
                                   << kUntouched;
    // The element count must match exactly; a missing altitude is an error, as is a surplus one in
    // the next row.
    QTest::newRow("2d needs 3") << QByteArray("[1.5, 2.5]") << true << false << 0.0 << 0.0 << 0.0
                                << "Coordinate array must contain 3 values";
    QTest::newRow("3d needs 2") << QByteArray("[1, 2, 3]") << false << false << 0.0 << 0.0 << 0.0
                                << "Coordinate array must contain 2 values";
    // The number in the message is the QJsonValue type of the offending element: 3 for a string,
    // and in the next rows 5 for an object and 1 for a bool.
    QTest::newRow("string element") << QByteArray("[\"1\", 2]") << false << false << 0.0 << 0.0 << 0.0
                                    << "Coordinate array may only contain double values, found: 3";
    QTest::newRow("object element") << QByteArray("[1, {}]") << false << false << 0.0 << 0.0 << 0.0
                                    << "Coordinate array may only contain double values, found: 5";
    QTest::newRow("bool element") << QByteArray("[1, 2, true]") << true << false << 0.0 << 0.0 << 0.0
                                  << "Coordinate array may only contain double values, found: 1";
    QTest::newRow("object") << QByteArray("{\"lat\": 1}") << false << false << 0.0 << 0.0 << 0.0
                            << "value for coordinate is not array";
    // The edges of the earth hold; past them nothing is a place.
    QTest::newRow("poles and date line") << QByteArray("[-90, 180, -100000]") << true << true << -90.0 << 180.0 << -100000.0
                                         << kUntouched;
    // Nulls stand for absent values, so the range check does not turn them down.
    QTest::newRow("all null") << QByteArray("[null, null, null]") << true << true << nan << nan << nan << kUntouched;
    // Both numbers are out of range; the latitude is the one reported.
    QTest::newRow("latitude 95") << QByteArray("[95, 400]") << false << false << 0.0 << 0.0 << 0.0
                                 << "Coordinate out of range: latitude 95 is outside -90 to 90";
    QTest::newRow("latitude -90.5") << QByteArray("[-90.5, 8]") << false << false << 0.0 << 0.0 << 0.0
                                    << "Coordinate out of range: latitude -90.5 is outside -90 to 90";
    // A finite number that JSON can carry, so it gets past the parser and must be stopped by the
    // range check. The message prints it in the short form, 1e+308.
    QTest::newRow("longitude 1e308") << QByteArray("[1, 1e308]") << false << false << 0.0 << 0.0 << 0.0
                                     << "Coordinate out of range: longitude 1e+308 is outside -180 to 180";
    // Altitude has limits too, 100000 m either way, and its message carries the unit. The "poles
    // and date line" row sits exactly on the lower limit and passes.
    QTest::newRow("altitude -1e308") << QByteArray("[1, 2, -1e308]") << true << false << 0.0 << 0.0 << 0.0
                                     << "Coordinate out of range: altitude -1e+308 m is outside -100000 to 100000 m";
    // A text that looks like a coordinate is not parsed as one.
    QTest::newRow("text") << QByteArray("\"1,2\"") << false << false << 0.0 << 0.0 << 0.0
                          << "value for coordinate is not array";
}

void JsonHelperTest::loadGeoCoordinate()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, altitude);
    QFETCH(bool, ok);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, alt);
    QFETCH(QString, error);

    // A recognisable starting value: after a failure the coordinate must equal it in full, so no
    // part may be stored before the whole array has been checked.
    const QGeoCoordinate before(10, 20, 30);
    QGeoCoordinate coordinate = before;
    QString actualError = kUntouched;
    QCOMPARE(JsonHelper::loadGeoCoordinate(value(json), altitude, coordinate, actualError), ok);
    QCOMPARE(actualError, error);
    if (ok) {
        // The parts are compared one by one through sameDouble(), as several rows expect NaN; the
        // message shows the number actually read.
        QVERIFY2(sameDouble(coordinate.latitude(), lat), qPrintable(QString::number(coordinate.latitude())));
        QVERIFY2(sameDouble(coordinate.longitude(), lon), qPrintable(QString::number(coordinate.longitude())));
        QVERIFY2(sameDouble(coordinate.altitude(), alt), qPrintable(QString::number(coordinate.altitude())));
    } else {
        QCOMPARE(coordinate, before);
    }
}

// The flag alone decides whether the altitude is written: the same coordinate gives two elements
// without it and three with it. The value from the first call is reused, so the second call has to
// replace it.
void JsonHelperTest::saveGeoCoordinate()
{
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinate(QGeoCoordinate(47.25, 8.5, 410.5), false, jsonValue);
    QCOMPARE(jsonValue, QJsonValue(QJsonArray{47.25, 8.5}));

    JsonHelper::saveGeoCoordinate(QGeoCoordinate(47.25, 8.5, 410.5), true, jsonValue);
    QCOMPARE(jsonValue, QJsonValue(QJsonArray{47.25, 8.5, 410.5}));
}

// A coordinate without an altitude holds NaN there, which JSON text cannot express. The test goes
// through a real file because the conversion to null shows once the value has been written as text
// and parsed again.
void JsonHelperTest::nanSurvivesFileRoundTrip()
{
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinate(QGeoCoordinate(47.25, 8.5), true, jsonValue);
    const QJsonDocument doc(QJsonObject{{"coordinate", jsonValue}});
    const QString path = writeFile("nan.json", doc.toJson());

    QJsonDocument loaded;
    QString error;
    QVERIFY(JsonHelper::isJsonFile(path, loaded, error));
    // The third element is there and null, not left out, so the array still has the three elements
    // that reading with altitude requires.
    QCOMPARE(loaded.object().value("coordinate").toArray().at(2).type(), QJsonValue::Null);

    QGeoCoordinate coordinate;
    QVERIFY(JsonHelper::loadGeoCoordinate(loaded.object().value("coordinate"), true, coordinate, error));
    QCOMPARE(coordinate.latitude(), 47.25);
    QCOMPARE(coordinate.longitude(), 8.5);
    QVERIFY(std::isnan(coordinate.altitude()));
}

void JsonHelperTest::loadGeoCoordinateArray()
{
    const QJsonValue json = value("[[1, 2, 3], [4, 5, 6]]");
    QString error = kUntouched;

    // The stale entry shows that loading replaces the list: with appending the count would be 3,
    // not 2.
    QVariantList variants{QVariant(42)};
    QVERIFY(JsonHelper::loadGeoCoordinateArray(json, true, variants, error));
    QCOMPARE(variants.count(), 2);
    QCOMPARE(variants[1].value<QGeoCoordinate>(), QGeoCoordinate(4, 5, 6));

    QList<QGeoCoordinate> coordinates{QGeoCoordinate(9, 9)};
    QVERIFY(JsonHelper::loadGeoCoordinateArray(json, true, coordinates, error));
    QCOMPARE(coordinates, QList<QGeoCoordinate>({QGeoCoordinate(1, 2, 3), QGeoCoordinate(4, 5, 6)}));
    QCOMPARE(error, kUntouched);

    // An empty array is a success and empties the two coordinates loaded above.
    QVERIFY(JsonHelper::loadGeoCoordinateArray(value("[]"), true, coordinates, error));
    QVERIFY(coordinates.isEmpty());
}

// The two overloads differ on failure. The third point holds a text, so the variant list ends up
// with the two points read before it, its old entry gone, while the coordinate list keeps its
// previous contents.
void JsonHelperTest::loadGeoCoordinateArrayFailure()
{
    const QJsonValue json = value("[[1, 2], [3, 4], [5, \"x\"], [7, 8]]");

    QVariantList variants{QVariant(42)};
    QString error;
    QVERIFY(!JsonHelper::loadGeoCoordinateArray(json, false, variants, error));
    QCOMPARE(error, QStringLiteral("Coordinate array may only contain double values, found: 3"));
    QCOMPARE(variants.count(), 2);
    QCOMPARE(variants[0].value<QGeoCoordinate>(), QGeoCoordinate(1, 2));

    const QList<QGeoCoordinate> before{QGeoCoordinate(9, 9)};
    QList<QGeoCoordinate> coordinates = before;
    QVERIFY(!JsonHelper::loadGeoCoordinateArray(json, false, coordinates, error));
    QCOMPARE(coordinates, before);

    // Emptied so that the text compared next must come from this call.
    error.clear();
    QVERIFY(!JsonHelper::loadGeoCoordinateArray(value("{\"a\": 1}"), false, coordinates, error));
    QCOMPARE(error, QStringLiteral("value for coordinate array is not array"));
    QCOMPARE(coordinates, before);
}

// The middle entry is no coordinate. It is saved as three nulls instead of being skipped, so the
// points after it keep their positions.
void JsonHelperTest::saveGeoCoordinateArray()
{
    const QVariantList points{QVariant::fromValue(QGeoCoordinate(1, 2, 3)), QVariant(QStringLiteral("not a point")),
                              QVariant::fromValue(QGeoCoordinate(4, 5))};
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinateArray(points, true, jsonValue);

    // Through text and back, as a saved file would go.
    const QJsonDocument doc = QJsonDocument::fromJson(QJsonDocument(QJsonObject{{"p", jsonValue}}).toJson());
    const QJsonArray array = doc.object().value("p").toArray();
    QCOMPARE(array.count(), 3);
    QCOMPARE(array[0].toArray(), QJsonArray({1, 2, 3}));
    QCOMPARE(array[1].toArray(), QJsonArray({QJsonValue(), QJsonValue(), QJsonValue()}));
    QCOMPARE(array[2].toArray().at(0).toDouble(), 4.0);
    // The last point was made without an altitude and gets a null for it, though its latitude is
    // intact.
    QCOMPARE(array[2].toArray().at(2).type(), QJsonValue::Null);

    QList<QGeoCoordinate> loaded;
    QString error;
    // The all-null entry loads without an error but yields an invalid coordinate, so a successful
    // load does not mean that each point is usable; callers have to check isValid().
    QVERIFY(JsonHelper::loadGeoCoordinateArray(doc.object().value("p"), true, loaded, error));
    QCOMPARE(loaded[0], QGeoCoordinate(1, 2, 3));
    QVERIFY(!loaded[1].isValid());
}

// The reading side of the null convention: null becomes NaN and a number passes through unchanged.
void JsonHelperTest::possibleNaN()
{
    QVERIFY(std::isnan(JsonHelper::possibleNaNJsonValue(QJsonValue(QJsonValue::Null))));
    QCOMPARE(JsonHelper::possibleNaNJsonValue(QJsonValue(2.5)), 2.5);
}

// The overload that takes the bytes themselves. Success must leave the error alone; failure must
// give the parser's own text.
void JsonHelperTest::isJsonBytes()
{
    QJsonDocument doc;
    QString error = kUntouched;
    QVERIFY(JsonHelper::isJsonFile(QByteArray(R"({"a": [1, 2]})"), doc, error));
    QCOMPARE(doc.object().value("a").toArray().count(), 2);
    QCOMPARE(error, kUntouched);

    // The array is not closed before the brace. The expected error is taken from Qt's parser on
    // the same bytes, so the test does not depend on Qt's wording.
    const QByteArray bad("{\"a\": [1, 2}");
    QJsonParseError parseError;
    QJsonDocument::fromJson(bad, &parseError);
    QVERIFY(!JsonHelper::isJsonFile(bad, doc, error));
    QCOMPARE(error, parseError.errorString());
    // The document still held the result of the good parse above; a failure must not leave that
    // old content for the caller to use.
    QVERIFY(doc.isNull());
}

// On a parse error the helper logs the text around the fault: up to 200 bytes, starting 100 before
// the offset but not before the beginning.
void JsonHelperTest::isJsonBytesSnippet_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("snippet");

    // Long enough on both sides that the window is cut at neither end of the text.
    const QByteArray padding(400, ' ');
    QTest::newRow("error near start") << QByteArray("{ x: 1 }") << QByteArray("{ x: 1 }");
    // The opening takes 5 bytes and the padding 400, so the "x" is byte 405 and the window begins
    // about 100 bytes earlier, well inside the padding.
    const QByteArray far = "{\"k\":" + padding + "x" + padding + "}";
    QJsonParseError parseError;
    QJsonDocument::fromJson(far, &parseError);
    // The offset is asked of the parser rather than written down, as it is the parser that decides
    // where exactly the error lies.
    QTest::newRow("error far in") << far << far.mid(parseError.offset - 100, 200);
}

void JsonHelperTest::isJsonBytesSnippet()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, snippet);

    QJsonDocument doc;
    QString error;
    QVERIFY(!JsonHelper::isJsonFile(bytes, doc, error));
    // Comparing the whole list also proves that a single debug line was written for the failure.
    QCOMPARE(gDebugLines, QStringList{QStringLiteral("Json read error '%1'").arg(QString::fromUtf8(snippet))});
}

// The overload that takes a path. A QString argument picks it, a QByteArray the one that parses
// bytes, so the type passed decides what the text means.
void JsonHelperTest::isJsonFileByName()
{
    QJsonDocument doc;
    QString error = kUntouched;
    const QString good = writeFile("good.json", R"({"x": true})");
    QVERIFY(JsonHelper::isJsonFile(good, doc, error));
    QCOMPARE(doc.object().value("x"), QJsonValue(true));
    QCOMPARE(error, kUntouched);

    const QString missing = _dir.filePath("missing.json");
    QVERIFY(!JsonHelper::isJsonFile(missing, doc, error));
    // Opens the same missing path to learn the system's error text, which differs between
    // platforms and languages. The open has to fail, or there would be no text to compare.
    QFile probe(missing);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    QCOMPARE(error, QStringLiteral("File open failed: file:error %1 %2").arg(missing, probe.errorString()));

    const QString broken = writeFile("broken.json", "{");
    QVERIFY(!JsonHelper::isJsonFile(broken, doc, error));
    QVERIFY(!error.isEmpty());
    // The file could be opened, so the error must be the parser's and not carry the prefix for an
    // unreadable file.
    QVERIFY(!error.startsWith("File open failed"));
}

// Patterns hold %1 for the path, known once the file is written. An empty name means that no file
// is written at all.
void JsonHelperTest::openInternalErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("errorPattern");

    QTest::newRow("missing file") << "" << QByteArray() << "Unable to open file: '%1', error: ";
    QTest::newRow("bad json") << "bad.json" << QByteArray("{\"fileType\": }")
                              << "Unable to parse json file: %1 error: %2 offset: %3";
    QTest::newRow("root array") << "array.json" << QByteArray("[1, 2]") << "Root of json file is not object: %1";
    // Errors of the header check come back with the file's path put in front of them.
    QTest::newRow("wrong type") << "plan.json" << QByteArray(R"({"fileType":"Plan","version":1})")
                                << "Json file: '%1'. Incorrect file type key expected:FactMetaData actual:Plan";
    QTest::newRow("too new") << "new.json" << QByteArray(R"({"fileType":"FactMetaData","version":2})")
                             << "Json file: '%1'. File version 2 is newer than current supported version 1";
}

void JsonHelperTest::openInternalErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, errorPattern);

    const QString path = name.isEmpty() ? _dir.filePath("does-not-exist.json") : writeFile(name, contents);
    int version = 0;
    QString error;
    const QJsonObject result = JsonHelper::openInternalOrvJsonFile(path, "FactMetaData", 1, 1, version, error);
    QVERIFY(result.isEmpty());

    // Fills the lowest placeholder, %1, first; the parser's text and offset then take %2 and %3,
    // which the "bad json" row alone contains.
    QString expected = errorPattern.arg(path);
    if (expected.contains("%2")) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(contents, &parseError);
        expected = expected.arg(parseError.errorString()).arg(parseError.offset);
    }
    // Checked as a prefix because the text for the missing file ends with the system's own words;
    // the other rows are compared in full below.
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    if (name.isEmpty()) {
        QVERIFY(error.length() > expected.length()); // the file's own error text follows
    } else {
        QCOMPARE(error, expected);
    }
}

// The file names no keys of its own, so the defaults of its type apply: shortDescription,
// longDescription and enumStrings, at whatever depth they occur.
void JsonHelperTest::openInternalTranslatesDefaultKeys()
{
    const QJsonObject root = openResource("Test.FactMetaData.json", kFactMetaData, "FactMetaData");
    QVERIFY(!root.isEmpty());

    QCOMPARE(root.value("shortDescription").toString(), QStringLiteral("Vitesse"));
    QCOMPARE(root.value("label").toString(), QStringLiteral("Speed")); // not a key of this type
    QCOMPARE(root.value("fileType").toString(), QStringLiteral("FactMetaData"));

    const QJsonArray facts = root.value("facts").toArray();
    QCOMPARE(facts.count(), 6);
    const QJsonObject a = facts[0].toObject();
    QCOMPARE(a.value("shortDescription").toString(), QStringLiteral("Vitesse"));
    // The source text is "Speed" as in the line above, but the word between the marker's # signs,
    // "vehicle", selects another translation of it.
    QCOMPARE(a.value("longDescription").toString(), QString::fromUtf8("Vitesse du véhicule"));
    QCOMPARE(a.value("enumStrings").toString(), QStringLiteral("Bas,Haut")); // one text, not split
    QCOMPARE(a.value("enumValues").toString(), QStringLiteral("0,1"));
    QCOMPARE(a.value("units").toString(), QStringLiteral("m/s"));
    QCOMPARE(a.value("name").toString(), QStringLiteral("a"));

    const QJsonObject b = facts[1].toObject();
    // A text without a translation stays as written. The next line is the same case for a marked
    // text, which loses its marker even so.
    QCOMPARE(b.value("shortDescription").toString(), QStringLiteral("Untranslated text"));
    QCOMPARE(b.value("longDescription").toString(), QStringLiteral("Plain text"));
    // Objects inside objects are followed too, and their other members are kept.
    QCOMPARE(b.value("nested").toObject().value("enumStrings").toString(), QStringLiteral("Bas"));
    QCOMPARE(b.value("nested").toObject().value("count").toInt(), 3);

    // Elements that are not objects stay what they are; "facts" is not a translated key.
    QCOMPARE(facts[2], QJsonValue("Speed"));
    QCOMPARE(facts[3], QJsonValue(7));
    QCOMPARE(facts[4], QJsonValue(false));
    QCOMPARE(facts[5], QJsonValue(QJsonValue::Null));

    // Strings in an array under a translated key are translated; other elements stay.
    const QJsonArray enumStrings = root.value("enumStrings").toArray();
    QCOMPARE(enumStrings.count(), 7);
    QCOMPARE(enumStrings[0], QJsonValue("Bas"));
    QCOMPARE(enumStrings[1], QJsonValue("Haut"));
    QCOMPARE(enumStrings[2], QJsonValue(3));
    QCOMPARE(enumStrings[3], QJsonValue(true));
    QCOMPARE(enumStrings[4], QJsonValue(QJsonValue::Null));
    // Arrays within the array still count as being under the translated key, so "Low" changes and
    // 1.5 does not.
    QCOMPARE(enumStrings[5].toArray(), QJsonArray({"Bas", 1.5}));
    // An object inside the array is handled by its own keys again, which include shortDescription.
    QCOMPARE(enumStrings[6].toObject().value("shortDescription"), QJsonValue("Vitesse"));

    // The same word "Speed" stays in English here, since what decides is the key it stands under.
    QCOMPARE(root.value("values").toArray(), QJsonArray({1, 2.5, "Speed"}));
}

// Keys named by the file replace the defaults rather than add to them: shortDescription stays
// English at the root and in the fact, although it is a default key of this type.
void JsonHelperTest::openInternalOwnTranslateKeys()
{
    const QByteArray json = R"({
        "fileType": "FactMetaData", "version": 1, "translateKeys": "StreamRateEnumStrings",
        "shortDescription": "Speed",
        "facts": [ { "StreamRateEnumStrings": "Slow,Fast", "shortDescription": "Speed" } ]
    })";
    const QJsonObject root = openResource("Streams.FactMetaData.json", json, "FactMetaData");

    QCOMPARE(root.value("shortDescription").toString(), QStringLiteral("Speed"));
    const QJsonObject fact = root.value("facts").toArray().at(0).toObject();
    // The comma-separated list is looked up as one text, so the translation must exist for
    // "Slow,Fast" as a whole.
    QCOMPARE(fact.value("StreamRateEnumStrings").toString(), QStringLiteral("Lent,Rapide"));
    QCOMPARE(fact.value("shortDescription").toString(), QStringLiteral("Speed"));
}

// The command type has its own default keys, with label, friendlyName, description and category
// among them.
void JsonHelperTest::openInternalMavCmdInfo()
{
    const QByteArray json = R"({
        "fileType": "MavCmdInfo", "version": 1,
        "mavCmdInfo": [ { "id": 22, "label": "Takeoff", "friendlyName": "Takeoff", "description": "Speed",
                          "category": "Navigation", "shortDescription": "Speed", "rawName": "Takeoff" } ]
    })";
    const QJsonObject root = openResource("Commands.MavCmdInfo.json", json, "MavCmdInfo");
    const QJsonObject command = root.value("mavCmdInfo").toArray().at(0).toObject();

    QCOMPARE(command.value("label").toString(), QString::fromUtf8("Décollage"));
    QCOMPARE(command.value("friendlyName").toString(), QString::fromUtf8("Décollage"));
    QCOMPARE(command.value("description").toString(), QStringLiteral("Vitesse"));
    QCOMPARE(command.value("category").toString(), QStringLiteral("Navigation FR"));
    // A default key for fact metadata but not for commands, so it stays although "Speed" has a
    // translation two lines up.
    QCOMPARE(command.value("shortDescription").toString(), QStringLiteral("Speed"));
    // The same word as the label, left alone because rawName identifies the entry and is not a
    // text to show.
    QCOMPARE(command.value("rawName").toString(), QStringLiteral("Takeoff"));
    QCOMPARE(command.value("id").toInt(), 22);
}

void JsonHelperTest::openInternalOtherTypeNotTranslated()
{
    // Another resource type: its own "translateKeys" is not read.
    const QByteArray json = R"({
        "fileType": "Other", "version": 1, "translateKeys": "shortDescription",
        "shortDescription": "Speed", "longDescription": "#loc.disambiguation#x#Speed"
    })";
    const QJsonObject root = openResource("Plan.Other.json", json, "Other");
    QCOMPARE(root.value("shortDescription").toString(), QStringLiteral("Speed"));
    // Even the marker stays: for other types the texts are not gone through at all, so a marked
    // text would show with it.
    QCOMPARE(root.value("longDescription").toString(), QStringLiteral("#loc.disambiguation#x#Speed"));
}

// An absent member reads as Undefined from QJsonObject::value(), so Undefined in a row means that
// the root must not have the key. Key lists are compared as texts, order included.
void JsonHelperTest::openInternalBookkeepingKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QJsonValue>("translateKeys");
    QTest::addColumn<QJsonValue>("arrayIDKeys");
    QTest::newRow("metadata, defaults")
        << QByteArray(R"({ "fileType": "FactMetaData", "version": 1 })") << "FactMetaData"
        << QJsonValue("shortDescription,longDescription,enumStrings") << QJsonValue("name");
    QTest::newRow("metadata, own keys kept")
        << QByteArray(R"({ "fileType": "FactMetaData", "version": 1, "translateKeys": "label", "_arrayIDKeys": "id" })")
        << "FactMetaData" << QJsonValue("label") << QJsonValue("id");
    // The two members are filled in separately: a file that brings one still gets the default for
    // the other.
    QTest::newRow("metadata, own translate keys only")
        << QByteArray(R"({ "fileType": "FactMetaData", "version": 1, "translateKeys": "label" })")
        << "FactMetaData" << QJsonValue("label") << QJsonValue("name");
    QTest::newRow("commands, defaults")
        << QByteArray(R"({ "fileType": "MavCmdInfo", "version": 1 })") << "MavCmdInfo"
        << QJsonValue("label,enumStrings,friendlyName,description,category") << QJsonValue("rawName,comment");
    QTest::newRow("other type, nothing added")
        << QByteArray(R"({ "fileType": "Other", "version": 1 })") << "Other"
        << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
}

// The opened root says which keys its localisation used, the file's own or its type's.
void JsonHelperTest::openInternalBookkeepingKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fileType);
    QFETCH(QJsonValue, translateKeys);
    QFETCH(QJsonValue, arrayIDKeys);
    // A file name for each type; the rows hold no texts to translate, so no translation has to
    // exist under these names.
    const QJsonObject root = openResource("Keys." + fileType + ".json", json, fileType);
    QCOMPARE(root.value("fileType").toString(), fileType);
    QCOMPARE(root.value("translateKeys"), translateKeys);
    QCOMPARE(root.value("_arrayIDKeys"), arrayIDKeys);
}

// Without a translator the resource opens as usual with its source texts.
void JsonHelperTest::openInternalWithoutTranslator()
{
    // Not put back here; init() does so before the next test.
    JsonHelper::setJsonTranslator(nullptr);
    QCOMPARE(JsonHelper::jsonTranslator(), nullptr);

    const QJsonObject root = openResource("Test.FactMetaData.json", kFactMetaData, "FactMetaData");
    QCOMPARE(root.value("shortDescription").toString(), QStringLiteral("Speed"));
    const QJsonObject a = root.value("facts").toArray().at(0).toObject();
    QCOMPARE(a.value("enumStrings").toString(), QStringLiteral("Low,High"));
    // A marked text shows without its marker.
    QCOMPARE(a.value("longDescription").toString(), QStringLiteral("Speed"));
    QCOMPARE(root.value("enumStrings").toArray().at(0), QJsonValue("Low"));

    // A translator that goes away is not used afterwards.
    {
        // Destroyed at the closing brace while still set in the helper. The check after it asks
        // for null without a further call to set one, so a translator's owner need not unregister
        // it first.
        QTranslator shortLived;
        QVERIFY(shortLived.load(QStringLiteral(SKYLOOM_JSON_TEST_QM)));
        JsonHelper::setJsonTranslator(&shortLived);
        QCOMPARE(JsonHelper::jsonTranslator(), &shortLived);
    }
    QCOMPARE(JsonHelper::jsonTranslator(), nullptr);
}

// Identical contents gave "Vitesse" under the name Test.FactMetaData.json. Renaming a resource
// therefore loses its translations until they are filed under the new name.
void JsonHelperTest::translationContextIsFileName()
{
    // The same resource under another file name finds no texts of its context.
    const QJsonObject root = openResource("Renamed.FactMetaData.json", kFactMetaData, "FactMetaData");
    QCOMPARE(root.value("shortDescription").toString(), QStringLiteral("Speed"));
    const QJsonObject a = root.value("facts").toArray().at(0).toObject();
    // The marker is removed although neither its word nor the text was found, so it does not reach
    // the user.
    QCOMPARE(a.value("longDescription").toString(), QStringLiteral("Speed"));
}

// Runs with a core application alone, so no display is needed. The include after it brings in the
// generated meta-object code, which a Q_OBJECT class defined in a source file needs in order to
// link.
QTEST_GUILESS_MAIN(JsonHelperTest)
#include "JsonHelperTest.moc"

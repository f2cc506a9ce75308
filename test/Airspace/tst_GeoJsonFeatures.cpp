// Zones of restriction-zone files: the three property dialects read from authored
// files, the fields each dialect takes, the features that fail and are named, the map
// objects and their texts, and which zones hold a vehicle at a position and altitude.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

#include "GeoJsonDialects.h"
#include "GeoJsonDisplay.h"
#include "GeoJsonFeature.h"

namespace {

QJsonObject readFile(const QString& name)
{
    QFile file(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Malformed text yields an empty object and no error, so a typo in a data row surfaces only as an
// unexpected result of the test that uses it.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Features leave their map objects to whoever collects them.
void deleteDisplays(const GeoJsonFeatureCollection& collection)
{
    for (const auto& feature : collection.getFeatures()) {
        qDeleteAll(feature->getDisplayObjects());
        // The list is emptied after its objects are deleted, so that the feature is not left
        // holding pointers to destroyed displays.
        feature->getDisplayObjects().clear();
    }
}

// The largest float means "no upper limit". The parsers return exactly this value, so the rows can
// compare with it directly, and the map text for it reads "unlimited".
constexpr float kNoLimit = std::numeric_limits<float>::max();
// Stands for an altitude the vehicle does not know.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

using Level = AirspaceManager::RestrictionLevel;
// Registers the enum with Qt's meta-type system, so that it can be a column type in addColumn()
// and be fetched back by QTEST and QFETCH.
Q_DECLARE_METATYPE(AltitudeFrame)
Q_DECLARE_METATYPE(AirspaceManager::RestrictionLevel)

class GeoJsonFeaturesTest : public QObject
{
    Q_OBJECT

private slots:
    // The _data slots hold the rows for the test that follows each of them; Qt Test finds the pair
    // by name and runs the test once per row.
    void dialectFields_data();
    void dialectFields();
    void failedFeatures_data();
    void failedFeatures();
    void germanReading_data();
    void germanReading();
    void cypriotAndSwissReading_data();
    void cypriotAndSwissReading();
    void frames_data();
    void frames();
    void helpers();
    void collectionShape_data();
    void collectionShape();
    void dialectStoppedEarlyKeepsGeometry();
    void limitTexts_data();
    void limitTexts();
    void detailStrings_data();
    void detailStrings();
    void breachesBetweenLimits_data();
    void breachesBetweenLimits();
    void breachRecordsCollapse();
    void breachesOfManyZonesMatchEachZone();
    void levelTexts();
};

void GeoJsonFeaturesTest::dialectFields_data()
{
    QTest::addColumn<QString>("file");
    // Counts among the kept features, not among the entries of the file. Features that failed are
    // not in the collection and take up no index.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typeCode");
    QTest::addColumn<Level>("level");
    QTest::addColumn<float>("lower");
    QTest::addColumn<float>("upper");
    QTest::addColumn<AltitudeFrame>("lowerFrame");
    QTest::addColumn<AltitudeFrame>("upperFrame");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("authority");
    // Map objects per zone, not zones: a polygon with a hole is one, while the multipolygon row
    // expects one for each of its two parts.
    QTest::addColumn<int>("displays");

    // The dialects fill in this text themselves when a file gives no reason, so an empty details
    // field is not what a silent file produces.
    const QString noReason = QStringLiteral("No reason for limitation given");
    QTest::newRow("german polygon with a hole") << "german.geojson" << 0 << "DE-PLANT" << "Kraftwerk Nord" << "power_plant"
        << AirspaceManager::LEVEL_PROHIBITED << 0.0f << kNoLimit << AltitudeFrame::AGL << AltitudeFrame::AGL << noReason << "" << 1;
    // 400 feet become 400 * 0.3048 = 121.92 m. Limits are held in metres whatever unit the file
    // uses.
    QTest::newRow("german multipolygon in feet") << "german.geojson" << 1 << "DE-PARK" << "Naturpark" << "nature"
        << AirspaceManager::LEVEL_ALTITUDE << 0.0f << 400 * 0.3048f << AltitudeFrame::AGL << AltitudeFrame::AGL << noReason << "" << 2;
    // The level, limits and circle come from the first volume of the zone; further volumes are
    // ignored. The blank lines in the expected authority text are part of the result and must be
    // matched exactly.
    QTest::newRow("cypriot circle, first volume only") << "cypriot.geojson" << 0 << "CY-AIRPORT" << "Larnaca approach"
        << "REQ_AUTHORISATION_ZONE" << AirspaceManager::LEVEL_PROHIBITED << 0.0f << 120.0f << AltitudeFrame::AGL << AltitudeFrame::AGL
        << "Airport vicinity"
        << "Name: Civil Aviation\nEmail: uas@example.cy\nPhone: +357 0000\nPurpose: AUTHORIZATION\n\n\nContact Name: Duty officer\n" << 1;
    QTest::newRow("cypriot polygon in feet above sea level") << "cypriot.geojson" << 1 << "CY-HIGH" << "High corridor" << "Feature"
        << AirspaceManager::LEVEL_REQ_AUTHORIZATION << 1000 * 0.3048f << 2000 * 0.3048f << AltitudeFrame::MSL << AltitudeFrame::MSL
        << noReason << "" << 1;
    // Lower and upper limit each have their own frame. Here the floor is measured from the ground
    // and the ceiling from sea level, so one must not be derived from the other.
    QTest::newRow("swiss polygon, lower-case type") << "swiss.geojson" << 0 << "CH-BERN" << "Bern Stadt" << "USPACE"
        << AirspaceManager::LEVEL_CONDITIONAL << 0.0f << 150.0f << AltitudeFrame::AGL << AltitudeFrame::MSL << "Events in the old town"
        << "Autority Name: FOCA\nEmail: drones@example.ch\nWebsite: https://example.ch\nContact Name: Desk\n" << 1;
    // The contact data in this feature is dropped because no authority is named, which leaves the
    // authority text empty.
    QTest::newRow("swiss line, contact without authority") << "swiss.geojson" << 1 << "CH-LINE" << "Cable car" << "Unknown"
        << AirspaceManager::LEVEL_UNKNOWN << 0.0f << 500 * 0.3048f << AltitudeFrame::AGL << AltitudeFrame::AGL << noReason << "" << 1;
}

void GeoJsonFeaturesTest::dialectFields()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    GeoJsonFeatureCollection collection;
    // parse() reports whether the document as a whole could be read. It returns true for the
    // german file even though two of its features fail.
    QVERIFY(collection.parse(readFile(file)));
    QVERIFY(index < collection.count());
    const GeoJsonFeature& feature = *collection.getFeatures().at(static_cast<size_t>(index));
    QTEST(feature.getId(), "id");
    QTEST(feature.getName(), "name");
    QTEST(feature.typeCode(), "typeCode");
    QTEST(feature.getRestrictionLevel(), "level");
    QTEST(feature.lowerAltitude(), "lower");
    QTEST(feature.upperAltitude(), "upper");
    QTEST(feature.lowerAltitudeFrame(), "lowerFrame");
    QTEST(feature.upperAltitudeFrame(), "upperFrame");
    QTEST(feature.details(), "details");
    QTEST(feature.authority(), "authority");
    // The cast lets the non-const getter be called through the const reference. The size is
    // converted to int because QTEST needs the same type as the column.
    QTEST(static_cast<int>(const_cast<GeoJsonFeature&>(feature).getDisplayObjects().size()), "displays");
    deleteDisplays(collection);
}

void GeoJsonFeaturesTest::failedFeatures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("failed");
    // Failed features are listed by their ids, in the order expected here, so that a user can be
    // told which zones are absent from the map.
    QTest::newRow("german") << "german.geojson" << 2 << QStringList{ "DE-BROKEN", "DE-COLLECTION" };
    QTest::newRow("cypriot") << "cypriot.geojson" << 2 << QStringList{ "CY-LOWERCASE" };
    QTest::newRow("swiss") << "swiss.geojson" << 2 << QStringList{};
}

void GeoJsonFeaturesTest::failedFeatures()
{
    QFETCH(QString, file);
    GeoJsonFeatureCollection collection;
    QVERIFY(collection.parse(readFile(file)));
    QTEST(collection.count(), "kept");
    QTEST(collection.getFailedImports(), "failed");
    deleteDisplays(collection);
    // The displays are deleted before this call, since clear() drops the features and with them
    // the way to reach those objects. Afterwards the list of failures must be empty as well as the
    // list of zones.
    collection.clear();
    QCOMPARE(collection.count(), 0);
    QVERIFY(collection.getFailedImports().isEmpty());
}

void GeoJsonFeaturesTest::germanReading_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("name");
    QTest::addColumn<float>("lower");
    QTest::addColumn<float>("upper");
    QTest::addColumn<Level>("level");
    // Without any limit the zone reaches from the ground to no ceiling and counts as prohibited.
    // As the next rows show, one usable limit is enough to turn the level into LEVEL_ALTITUDE.
    QTest::newRow("no limits") << QByteArray(R"({"name":"A"})") << "A" << 0.0f << kNoLimit << AirspaceManager::LEVEL_PROHIBITED;
    // There is no name in these properties, so the empty name column is not compared; the test
    // checks the preset name instead.
    QTest::newRow("upper 120") << QByteArray(R"({"upper_limit_altitude":120,"lower_limit_altitude":0})") << "" << 0.0f << 120.0f
        << AirspaceManager::LEVEL_ALTITUDE;
    QTest::newRow("only lower 50") << QByteArray(R"({"lower_limit_altitude":50})") << "" << 50.0f << kNoLimit
        << AirspaceManager::LEVEL_ALTITUDE;
    // 100 feet give 100 * 0.3048 = 30.48 m. The unit belongs to the lower limit alone and leaves
    // the missing upper limit at its default.
    QTest::newRow("lower in FT") << QByteArray(R"({"lower_limit_altitude":100,"lower_limit_unit":"FT"})") << "" << 30.48f << kNoLimit
        << AirspaceManager::LEVEL_ALTITUDE;
    // "Feet" is understood as well as "FT", and each limit follows its own unit: 10 feet become
    // 3.048 m while 90 stays 90 m.
    QTest::newRow("lower in feet, m upper") << QByteArray(R"({"lower_limit_altitude":10,"lower_limit_unit":"Feet","upper_limit_altitude":90,"upper_limit_unit":"m"})")
        << "" << 3.048f << 90.0f << AirspaceManager::LEVEL_ALTITUDE;
    // A number written as text is not converted. The limit counts as absent, so the zone also
    // stays prohibited and does not become an altitude zone.
    QTest::newRow("lower as a string") << QByteArray(R"({"lower_limit_altitude":"100"})") << "" << 0.0f << kNoLimit
        << AirspaceManager::LEVEL_PROHIBITED;
    // Of several names the first is taken.
    QTest::newRow("name array") << QByteArray(R"({"name":["first","second"]})") << "first" << 0.0f << kNoLimit
        << AirspaceManager::LEVEL_PROHIBITED;
    QTest::newRow("empty name array") << QByteArray(R"({"name":[]})") << "" << 0.0f << kNoLimit << AirspaceManager::LEVEL_PROHIBITED;
    QTest::newRow("numeric name") << QByteArray(R"({"name":12})") << "" << 0.0f << kNoLimit << AirspaceManager::LEVEL_PROHIBITED;
    QTest::newRow("object name") << QByteArray(R"({"name":{"de":"x"}})") << "" << 0.0f << kNoLimit << AirspaceManager::LEVEL_PROHIBITED;
}

void GeoJsonFeaturesTest::germanReading()
{
    QFETCH(QByteArray, properties);
    QJsonObject feature{ { QStringLiteral("geometry"), object(R"({"type":"Point","coordinates":[8,47]})") },
                         { QStringLiteral("properties"), object(properties) } };
    GermanStyleFeature parser;
    // A preset value makes it visible whether parse() writes to the name at all. A fresh parser
    // could not tell "left alone" from "set to empty".
    parser.name = QStringLiteral("kept when absent");
    QVERIFY(parser.parse(feature));
    // A missing name member leaves the field as it was. A member that is present but has no usable
    // text, such as 12 or an empty array, overwrites the field with an empty string.
    if (!object(properties).contains(QStringLiteral("name"))) {
        QCOMPARE(parser.name, QStringLiteral("kept when absent"));
    } else {
        QTEST(parser.name, "name");
    }
    QTEST(parser.lowerAltitude, "lower");
    QTEST(parser.upperAltitude, "upper");
    QTEST(parser.restrictionLevel, "level");
    QCOMPARE(parser.details, QStringLiteral("No reason for limitation given"));
}

void GeoJsonFeaturesTest::cypriotAndSwissReading_data()
{
    QTest::addColumn<bool>("swiss");
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("authority");
    // Restriction words are matched with their case: "prohibited" in small letters is not
    // recognised and gives LEVEL_UNKNOWN, not LEVEL_PROHIBITED.
    QTest::newRow("cypriot lower-case restriction") << false << QByteArray(R"({"restriction":"prohibited"})")
        << AirspaceManager::LEVEL_UNKNOWN << "";
    QTest::newRow("cypriot no restriction member") << false << QByteArray(R"({})") << AirspaceManager::LEVEL_UNKNOWN << "";
    // The spelling with S in the file maps to the level spelled with Z in the code.
    QTest::newRow("cypriot authorisation") << false << QByteArray(R"({"restriction":"REQ_AUTHORISATION"})")
        << AirspaceManager::LEVEL_REQ_AUTHORIZATION << "";
    // The empty block and the number 7 contribute no text, only the blank lines after the email
    // line. An entry of the wrong type does not make the zone fail.
    QTest::newRow("cypriot email then empty block") << false
        << QByteArray(R"({"restriction":"NO_RESTRICTION","zoneAuthority":[{"email":"a@b"},{},7]})")
        << AirspaceManager::LEVEL_NO_RESTRICTION << "Email: a@b\n\n\n";
    QTest::newRow("cypriot empty authority array") << false << QByteArray(R"({"zoneAuthority":[]})") << AirspaceManager::LEVEL_UNKNOWN << "";
    QTest::newRow("swiss lower-case restriction") << true << QByteArray(R"({"restriction":"prohibited"})")
        << AirspaceManager::LEVEL_UNKNOWN << "";
    QTest::newRow("swiss conditional") << true << QByteArray(R"({"restriction":"CONDITIONAL"})") << AirspaceManager::LEVEL_CONDITIONAL << "";
    // Email and phone are given, yet the text stays empty: the Swiss reading writes contacts only
    // together with an authority name.
    QTest::newRow("swiss contacts without authority name") << true << QByteArray(R"({"email":"a@b","phone":"1"})")
        << AirspaceManager::LEVEL_UNKNOWN << "";
    // The empty email produces no line at all, not a label without a value.
    QTest::newRow("swiss authority with phone") << true << QByteArray(R"({"authorityName":"X","phone":"1","email":""})")
        << AirspaceManager::LEVEL_UNKNOWN << "Autority Name: X\nPhone: 1\n";
}

void GeoJsonFeaturesTest::cypriotAndSwissReading()
{
    QFETCH(bool, swiss);
    QFETCH(QByteArray, members);
    const QJsonObject geometry = object(R"({"type":"Circle","center":[8,47],"radius":10})");
    // The same members go to different places: inside "properties" for the Swiss parser, directly
    // on the feature for the Cypriot one.
    QJsonObject extra = object(members);
    if (swiss) {
        extra.insert(QStringLiteral("uomDimensions"), QStringLiteral("m"));
        SwissStyleFeature parser;
        QVERIFY(parser.parse(QJsonObject{ { QStringLiteral("geometry"), geometry }, { QStringLiteral("properties"), extra } }));
        QTEST(parser.restrictionLevel, "level");
        QTEST(parser.authority, "authority");
    } else {
        QJsonObject feature = extra;
        // A Cypriot geometry is an array of volumes, each wrapping its shape in
        // "horizontalProjection".
        feature.insert(QStringLiteral("geometry"), QJsonArray{ QJsonObject{ { QStringLiteral("horizontalProjection"), geometry } } });
        CypriotStyleFeature parser;
        QVERIFY(parser.parse(feature));
        QTEST(parser.restrictionLevel, "level");
        QTEST(parser.authority, "authority");
        // The parser has to unwrap the volume, so that the code building the shape receives a
        // plain geometry object, as it does from the other dialects.
        QCOMPARE(parser.geometryObject, geometry);
    }
}

void GeoJsonFeaturesTest::frames_data()
{
    QTest::addColumn<QJsonValue>("reference");
    QTest::addColumn<AltitudeFrame>("generalRule");
    // The Swiss reading differs for strings: only the exact "AGL" means above ground and other
    // text means sea level. The Cypriot reading also takes "agl" and the empty string as above
    // ground.
    QTest::addColumn<AltitudeFrame>("swissRule");
    QTest::newRow("AGL") << QJsonValue(QStringLiteral("AGL")) << AltitudeFrame::AGL << AltitudeFrame::AGL;
    QTest::newRow("agl") << QJsonValue(QStringLiteral("agl")) << AltitudeFrame::AGL << AltitudeFrame::MSL;
    QTest::newRow("empty") << QJsonValue(QString()) << AltitudeFrame::AGL << AltitudeFrame::MSL;
    // A reference that is no string is treated like a missing one, and both dialects then fall
    // back to above ground.
    QTest::newRow("number") << QJsonValue(3) << AltitudeFrame::AGL << AltitudeFrame::AGL;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << AltitudeFrame::AGL << AltitudeFrame::AGL;
    QTest::newRow("MSL") << QJsonValue(QStringLiteral("MSL")) << AltitudeFrame::MSL << AltitudeFrame::MSL;
    QTest::newRow("AMSL") << QJsonValue(QStringLiteral("AMSL")) << AltitudeFrame::MSL << AltitudeFrame::MSL;
}

void GeoJsonFeaturesTest::frames()
{
    QFETCH(QJsonValue, reference);
    QJsonObject limits{ { QStringLiteral("uomDimensions"), QStringLiteral("m") } };
    // The "missing" row leaves both members out altogether, which is a different input from an
    // empty string and, for the Swiss parser, has a different result.
    if (!reference.isUndefined()) {
        limits.insert(QStringLiteral("lowerVerticalReference"), reference);
        limits.insert(QStringLiteral("upperVerticalReference"), reference);
    }
    const QJsonObject geometry = object(R"({"type":"Point","coordinates":[8,47]})");

    CypriotStyleFeature cypriot;
    QJsonObject volume = limits;
    volume.insert(QStringLiteral("horizontalProjection"), geometry);
    // The Cypriot limits sit inside the volume next to the projection, while the Swiss ones below
    // sit in the properties.
    QVERIFY(cypriot.parse(QJsonObject{ { QStringLiteral("geometry"), QJsonArray{ volume } } }));
    QTEST(cypriot.lowerAltitudeFrame, "generalRule");
    QTEST(cypriot.upperAltitudeFrame, "generalRule");

    SwissStyleFeature swiss;
    QVERIFY(swiss.parse(QJsonObject{ { QStringLiteral("geometry"), geometry }, { QStringLiteral("properties"), limits } }));
    QTEST(swiss.lowerAltitudeFrame, "swissRule");
    QTEST(swiss.upperAltitudeFrame, "swissRule");
}

void GeoJsonFeaturesTest::helpers()
{
    GermanStyleFeature parser;
    const QJsonObject o = object(R"({"a":"","b":"second","c":5,"ft":1000,"unitFT":"FT","unitM":"m","text":"1000"})");
    // The keys are tried in the order given: "a" is empty and "c" is a number, so both are passed
    // over and "b" supplies the value.
    QCOMPARE(parser.getStringVal(o, QStringList{ "a", "c", "b" }).value_or(QString()), QStringLiteral("second"));
    // An empty string counts as no value. This is what lets a later key, or a default, take over.
    QVERIFY(!parser.getStringVal(o, QStringLiteral("a")));
    QVERIFY(!parser.getStringVal(o, QStringLiteral("c")));
    // 1000 feet are 304.8 m. The fallback of -1 cannot be mistaken for a value read from this
    // object, so the checks below show clearly when it was used.
    QCOMPARE(parser.getAltitudeInMeters(o, "ft", "unitFT", -1.0f), 304.8f);
    QCOMPARE(parser.getAltitudeInMeters(o, "ft", "unitM", -1.0f), 1000.0f);
    QCOMPARE(parser.getAltitudeInMeters(o, "text", "unitM", -1.0f), -1.0f);
    QCOMPARE(parser.getAltitudeInMeters(o, "none", "unitM", -1.0f), -1.0f);

    // German: empty id texts give way to the external reference.
    QVERIFY(parser.parse(object(R"({"geometry":{"type":"Point"},"properties":{"id":"","identifier":"","external_reference":"EXT"}})")));
    // Both "id" and "identifier" are empty here. The geometry has a type but no coordinates, and
    // the dialect's parse() accepts it all the same: at this stage the geometry is only picked up,
    // not checked.
    QCOMPARE(parser.id, QStringLiteral("EXT"));
}

void GeoJsonFeaturesTest::collectionShape_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("failed");
    // Without a features array parse() returns false. An empty array, two rows on, is a valid file
    // with no zones and returns true.
    QTest::newRow("no features") << QByteArray(R"({"type":"FeatureCollection"})") << false << 0 << QStringList{};
    QTest::newRow("features object") << QByteArray(R"({"features":{}})") << false << 0 << QStringList{};
    QTest::newRow("empty array") << QByteArray(R"({"features":[]})") << true << 0 << QStringList{};
    // The feature does have the id "X" but is reported as "unknown", because it fails for want of
    // a geometry before its id is taken over.
    QTest::newRow("feature without geometry") << QByteArray(R"({"features":[{"properties":{"id":"X"}}]})") << true << 0
        << QStringList{ "unknown" };
    QTest::newRow("non-object element") << QByteArray(R"({"features":[3]})") << true << 0 << QStringList{ "unknown" };
    QTest::newRow("geometry of another kind") << QByteArray(R"({"features":[{"geometry":5,"properties":{"id":"X"}}]})") << true
        << 0 << QStringList{ "unknown" };
    // The type "polygon" in small letters is accepted here, and so is a ring of three points that
    // does not repeat the first. The GeometryCollection fails only after its id was read and can
    // therefore be named "G".
    QTest::newRow("lower-case polygon kept, collection named") << QByteArray(R"({"features":[
        {"geometry":{"type":"polygon","coordinates":[[[8,47],[8.1,47],[8.1,47.1]]]},"properties":{"id":"P"}},
        {"geometry":{"type":"GeometryCollection"},"properties":{"id":"G"}}]})") << true << 1 << QStringList{ "G" };
}

void GeoJsonFeaturesTest::collectionShape()
{
    QFETCH(QByteArray, json);
    GeoJsonFeatureCollection collection;
    QTEST(collection.parse(object(json)), "ok");
    QTEST(collection.count(), "kept");
    QTEST(collection.getFailedImports(), "failed");
    deleteDisplays(collection);
}

// A German feature without properties stops early; the geometry it had read is still
// used and the zone kept.
void GeoJsonFeaturesTest::dialectStoppedEarlyKeepsGeometry()
{
    GeoJsonFeature feature;
    QVERIFY(feature.parse(object(R"({"geometry":{"type":"Circle","center":[8,47],"radius":50}})")));
    QVERIFY(feature.getGeometry());
    QCOMPARE(feature.getGeometry()->type(), GeoJsonType::Circle);
    // The level stays at its initial value. A German zone whose properties are present but empty
    // would be LEVEL_PROHIBITED instead.
    QCOMPARE(feature.getRestrictionLevel(), AirspaceManager::LEVEL_UNKNOWN);
    // A zone kept this way still takes part in the breach check, with limits that let an altitude
    // of 10 m through.
    QVERIFY(feature.contains(QGeoCoordinate(47, 8), 10, 10));
    qDeleteAll(feature.getDisplayObjects());
}

void GeoJsonFeaturesTest::limitTexts_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::newRow("default limits") << QByteArray(R"({})") << "0 AGL" << "unlimited AGL";
    // 20000 m is still written as a number, while 20000.5 in the next row already reads
    // "unlimited". The two rows together fix the boundary and show that 20000 itself belongs to
    // the numbers.
    QTest::newRow("upper 20000") << QByteArray(R"({"upper_limit_altitude":20000,"upper_limit_alt_ref":"MSL"})") << "0 AGL" << "20000 MSL";
    QTest::newRow("upper 20000.5") << QByteArray(R"({"upper_limit_altitude":20000.5})") << "0 AGL" << "unlimited AGL";
    // 1234.5 feet are 376.2756 m, shown with six significant digits as 376.276. The text carries
    // the frame after the number but no unit.
    QTest::newRow("feet, six digits") << QByteArray(R"({"lower_limit_altitude":1234.5,"lower_limit_unit":"ft","lower_limit_alt_ref":"MSL","upper_limit_altitude":120})")
        << "376.276 MSL" << "120 AGL";
}

void GeoJsonFeaturesTest::limitTexts()
{
    QFETCH(QByteArray, properties);
    GeoJsonFeature feature;
    QJsonObject json{ { QStringLiteral("geometry"), object(R"({"type":"Circle","center":[8,47],"radius":50})") },
                      { QStringLiteral("properties"), object(properties) } };
    QVERIFY(feature.parse(json));
    QCOMPARE(feature.getDisplayObjects().size(), 1);
    GeoJsonDisplay* display = feature.getDisplayObjects().first();
    QTEST(display->lowerText(), "lower");
    QTEST(display->upperText(), "upper");
    // The expected colour is built with the same setAlphaF call, so the rounding of 0.3 cannot
    // cause a difference. The rows cover prohibited and altitude zones, which share this fill.
    QCOMPARE(display->color(), [] { QColor c(QStringLiteral("#BF0442")); c.setAlphaF(0.3f); return c; }());
    // The border is fully opaque, unlike the fill, so that the outline stays visible over the map.
    QCOMPARE(display->borderColor().alpha(), 255);
    qDeleteAll(feature.getDisplayObjects());
}

void GeoJsonFeaturesTest::detailStrings_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("expected");
    // An empty part leaves out its whole line, here the upper limit and the details. The line feed
    // at the end comes from the authority text and is kept.
    QTest::newRow("level, lower, authority") << "prohibited" << "" << "Name: X\n" << "0 AGL" << ""
        << "Restriction Level: prohibited\nLower Altitude Limit: 0 AGL\nZone Authority:\nName: X\n";
    // The line feed belongs to the start of the details part, so it is there even when nothing
    // comes before it.
    QTest::newRow("details only") << "" << "Why" << "" << "" << "" << "\nDetails: Why";
    QTest::newRow("everything") << "restricted" << "Why" << "A" << "1 MSL" << "2 MSL"
        << "Restriction Level: restricted\nLower Altitude Limit: 1 MSL\nUpper Altitude Limit: 2 MSL\nDetails: Why\nZone Authority:\nA";
    QTest::newRow("nothing") << "" << "" << "" << "" << "" << "";
}

void GeoJsonFeaturesTest::detailStrings()
{
    QFETCH(QString, level);
    QFETCH(QString, details);
    QFETCH(QString, authority);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    const QGeoCoordinate c(47, 8);
    // The display is built directly, without a feature, so that the row's texts reach it
    // unchanged. With an empty string each part can be switched off on its own.
    GeoJsonDisplay display(QVariant::fromValue(c), QVariant::fromValue(c), QVariant::fromValue(c), GeoJsonType::Point, Qt::red,
                           Qt::blue, QStringLiteral("Z"), QStringLiteral("T"), level, details, authority, lower, upper,
                           QGeoRectangle(c, c), nullptr);
    QTEST(display.detailString(), "expected");
    QCOMPARE(display.shape(), QVariant::fromValue(c));
    QCOMPARE(display.resolution(), PolygonResolution::High);
}

void GeoJsonFeaturesTest::breachesBetweenLimits_data()
{
    // Zones: an AGL circle of 500 m, 0 to 120 m (CY-AIRPORT); an MSL polygon 304.8 m to
    // 609.6 m (CY-HIGH).
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    // Both altitudes are passed to each check, and each limit is compared with the one its own
    // frame asks for. Many rows choose the other value so that using it would give the wrong
    // answer.
    QTest::addColumn<double>("agl");
    QTest::addColumn<double>("amsl");
    QTest::addColumn<QStringList>("zones");
    QTest::newRow("in the circle, low") << 34.87 << 33.63 << 50.0 << 60.0 << QStringList{ "CY-AIRPORT" };
    // The ceiling belongs to the zone: exactly 120 m is still a breach, 121 m in the next row is
    // not.
    QTest::newRow("in the circle, at the ceiling") << 34.87 << 33.63 << 120.0 << 130.0 << QStringList{ "CY-AIRPORT" };
    // The altitude above sea level is only 10 m and would be below the ceiling, but the circle's
    // limits are above ground, so 121 m decides.
    QTest::newRow("above the circle's ceiling") << 34.87 << 33.63 << 121.0 << 10.0 << QStringList{};
    // Height above ground can read slightly negative on the ground. With a floor of 0 m the
    // vehicle at -0.4 m must still count as inside.
    QTest::newRow("in the circle, on the ground reading below zero") << 34.87 << 33.63 << -0.4 << 9.6 << QStringList{ "CY-AIRPORT" };
    // An unknown altitude cannot rule a zone out, so the breach is reported. The known 5000 m
    // above sea level is not used in its place.
    QTest::newRow("circle, height above ground unknown") << 34.87 << 33.63 << kNaN << 5000.0 << QStringList{ "CY-AIRPORT" };
    // 0.01 degrees of latitude are about 1.1 km, more than the whole diameter of the 500 m circle.
    QTest::newRow("beside the circle") << 34.88 << 33.63 << 50.0 << 60.0 << QStringList{};
    // 500 m above ground would fall between the corridor's limits, but these refer to sea level,
    // and 300 m is below the floor of 304.8 m.
    QTest::newRow("below the corridor") << 34.91 << 33.61 << 500.0 << 300.0 << QStringList{};
    QTest::newRow("in the corridor") << 34.91 << 33.61 << 5.0 << 400.0 << QStringList{ "CY-HIGH" };
    // 610 m is just over the ceiling of 609.6 m, which is 2000 feet.
    QTest::newRow("above the corridor") << 34.91 << 33.61 << 5.0 << 610.0 << QStringList{};
    QTest::newRow("corridor, sea-level altitude unknown") << 34.91 << 33.61 << 5.0 << kNaN << QStringList{ "CY-HIGH" };
}

void GeoJsonFeaturesTest::breachesBetweenLimits()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, agl);
    QFETCH(double, amsl);
    QFETCH(QStringList, zones);
    GeoJsonFeatureCollection collection;
    QVERIFY(collection.parse(readFile(QStringLiteral("cypriot.geojson"))));
    const QSet<BreachInfo> breaches = collection.checkForBreaches(QGeoCoordinate(lat, lon), agl, amsl);
    QStringList ids;
    for (const BreachInfo& b : breaches) {
        ids << b.id;
    }
    // A QSet has no defined order, so the ids are sorted before they are compared with the list.
    ids.sort();
    QCOMPARE(ids, zones);
    deleteDisplays(collection);
}

void GeoJsonFeaturesTest::breachRecordsCollapse()
{
    // The %1 marks the place where further properties can be added; it is replaced by nothing for
    // the plain zones.
    const QByteArray zone = R"({"geometry":{"type":"Circle","center":[8,47],"radius":100},"properties":{"id":"Z","name":"Zone"%1}})";
    // replace() changes the array it is called on, hence a copy of the template for each zone. The
    // third zone gets an upper limit, which makes it an altitude zone under the same id and name.
    const QByteArray json = "{\"features\":[" + QByteArray(zone).replace("%1", "") + "," + QByteArray(zone).replace("%1", "")
                            + "," + QByteArray(zone).replace("%1", ",\"upper_limit_altitude\":5000") + "]}";
    GeoJsonFeatureCollection collection;
    QVERIFY(collection.parse(object(json)));
    QCOMPARE(collection.count(), 3);
    const QSet<BreachInfo> breaches = collection.checkForBreaches(QGeoCoordinate(47, 8), 10, 10);
    // All three zones hold the position, but a record consists only of id, name and level. The two
    // equal zones become one record and the third differs by its level, which makes 2.
    QCOMPARE(breaches.size(), 2);
    QVERIFY(breaches.contains(BreachInfo{ "Z", "Zone", AirspaceManager::LEVEL_PROHIBITED }));
    QVERIFY(breaches.contains(BreachInfo{ "Z", "Zone", AirspaceManager::LEVEL_ALTITUDE }));
    deleteDisplays(collection);
}

// The collection answers from a grid over the zones' boxes; every answer is the one a
// test of each zone in turn gives, inside the grid, on its edges and outside it.
void GeoJsonFeaturesTest::breachesOfManyZonesMatchEachZone()
{
    // The fixed seed gives the same zones and positions on each run, so a failure can be repeated.
    QRandomGenerator random(38);
    QJsonArray features;
    for (int i = 0; i < 300; ++i) {
        const double lat = 46.0 + random.generateDouble() * 2.0;
        const double lon = 7.0 + random.generateDouble() * 3.0;
        QJsonObject geometry;
        // Every third zone is a circle, which gives 100 circles of 200 to 3199 m radius and 200
        // polygons of 3 to 42 corners.
        if (i % 3 == 0) {
            geometry = QJsonObject{ { "type", "Circle" }, { "center", QJsonArray{ lon, lat } }, { "radius", 200 + random.bounded(3000) } };
        } else {
            QJsonArray ring;
            const int corners = 3 + random.bounded(40);
            const QGeoCoordinate centre(lat, lon);
            for (int k = 0; k < corners; ++k) {
                // The corners go round the centre in even steps of azimuth at distances from 300
                // to 5299 m. The ring therefore never crosses itself but is often jagged, with
                // plenty of room in its box that is outside the polygon.
                const QGeoCoordinate c = centre.atDistanceAndAzimuth(300 + random.bounded(5000), 360.0 * k / corners);
                ring.append(QJsonArray{ c.longitude(), c.latitude() });
            }
            geometry = QJsonObject{ { "type", "Polygon" }, { "coordinates", QJsonArray{ ring } } };
        }
        features.append(QJsonObject{ { "geometry", geometry },
                                     { "properties", QJsonObject{ { "id", QString::number(i) }, { "name", "Zone" } } } });
    }
    // One zone across the date line and a point zone.
    features.append(QJsonObject{ { "geometry", QJsonObject{ { "type", "Circle" }, { "center", QJsonArray{ 179.999, 10.0 } }, { "radius", 5000 } } },
                                 { "properties", QJsonObject{ { "id", "dateline" } } } });
    // The point zone must be kept and counted but never appear among the breaches, even for the
    // position 47.0, 8.0 tested below.
    features.append(QJsonObject{ { "geometry", QJsonObject{ { "type", "Point" }, { "coordinates", QJsonArray{ 8.0, 47.0 } } } },
                                 { "properties", QJsonObject{ { "id", "point" } } } });
    GeoJsonFeatureCollection collection;
    QVERIFY(collection.parse(QJsonObject{ { "features", features } }));
    // The 300 random zones plus the date line circle and the point. Were some zones to fail
    // unnoticed, the comparison below would cover fewer shapes than intended.
    QCOMPARE(collection.count(), 302);

    QList<QGeoCoordinate> positions;
    for (int i = 0; i < 4000; ++i) {
        // Positions reach 0.1 degrees beyond the range of the zones' centres on each side, so that
        // some fall at or past the outer zones.
        positions << QGeoCoordinate(45.9 + random.generateDouble() * 2.2, 6.9 + random.generateDouble() * 3.2);
    }
    // The extra positions are both sides of the date line, the point zone itself, a place far from
    // all zones and an invalid coordinate. For the last one too, both ways of asking must agree.
    positions << QGeoCoordinate(10.0, 179.999) << QGeoCoordinate(10.0, -179.99) << QGeoCoordinate(47.0, 8.0)
              << QGeoCoordinate(0.0, 0.0) << QGeoCoordinate();
    int inside = 0;
    for (const QGeoCoordinate& position : positions) {
        QSet<BreachInfo> expected;
        for (const auto& feature : collection.getFeatures()) {
            // The slow way serves as the reference: each zone is asked on its own, without the
            // grid.
            if (feature->contains(position, 10, 10)) {
                expected.insert(BreachInfo{ feature->getId(), feature->getName(), feature->getRestrictionLevel() });
            }
        }
        // Both sides are sets, so the order in which the grid visits zones does not matter. The
        // zones have distinct ids, so a zone missed or reported in excess cannot hide behind
        // another's record.
        QCOMPARE(collection.checkForBreaches(position, 10, 10), expected);
        inside += expected.isEmpty() ? 0 : 1;
    }
    // Guards the comparison itself: if nearly all positions lay outside the zones, two empty sets
    // would match over and over and prove little.
    QVERIFY(inside > 100);
    // From 179.999 to -179.99 the way across the date line is 0.011 degrees, about 1.2 km at this
    // latitude and well within 5000 m. The zone has no name, so its record carries an empty one.
    QVERIFY(collection.checkForBreaches(QGeoCoordinate(10.0, -179.99), 10, 10).contains(BreachInfo{ "dateline", "", AirspaceManager::LEVEL_PROHIBITED }));
    deleteDisplays(collection);
}

void GeoJsonFeaturesTest::levelTexts()
{
    QCOMPARE(restrictionLevelToText().size(), 7);
    // An unknown level is shown as "restricted", so that a zone whose level could not be read does
    // not look free to the user.
    QCOMPARE(restrictionLevelText(AirspaceManager::LEVEL_UNKNOWN), QStringLiteral("restricted"));
    QCOMPARE(restrictionLevelText(AirspaceManager::LEVEL_PROHIBITED), QStringLiteral("prohibited"));
    QCOMPARE(restrictionLevelText(AirspaceManager::LEVEL_REQ_AUTHORIZATION), QStringLiteral("requires-authorization"));
    // LEVEL_NO_RESTRICTION is 6, so 7 lies outside the enum. The lookup must answer with an empty
    // string for a value it does not know.
    QCOMPARE(restrictionLevelText(static_cast<Level>(7)), QString());
    // QML reads the levels by name.
    const QMetaEnum levels = QMetaEnum::fromType<AirspaceManager::RestrictionLevel>();
    // The names and numbers are reachable through the meta-object, so renaming or renumbering a
    // level here also changes what QML sees. A new level needs its text as well, since both counts
    // are pinned to 7.
    QCOMPARE(levels.keyCount(), 7);
    QCOMPARE(levels.keyToValue("LEVEL_NO_RESTRICTION"), 6);
}

QTEST_GUILESS_MAIN(GeoJsonFeaturesTest)
#include "tst_GeoJsonFeatures.moc"

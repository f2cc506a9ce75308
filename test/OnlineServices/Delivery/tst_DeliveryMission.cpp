// One delivery offer as the cloud's mission list gives it: which objects make a valid
// record, and the drop-off, address and distance read from them.

#include "DeliveryMission.h"

#include <QJsonDocument>
#include <QtTest>

// Runs a table of mission objects, plus two cases outside it, through records built from a JSON
// object and a vehicle position. Qt Test calls parse() once for each row that parse_data() adds,
// pairing the two by the "_data" suffix, so the names must stay in step. The expected columns are
// independent of each other: a refused record may still hold what was read before the refusal. The
// cases outside the table check the distance and the log output.
class DeliveryMissionTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void distanceFromTheVehicle();
    void otherStatusLogsNothing();
};

namespace {
// The drop-off in distanceFromTheVehicle() lies exactly 0.01 degree north of this point, so moving
// it changes the range expected there.
const QGeoCoordinate kVehicle(47.3977, 8.5456, 488);

QJsonObject json(const char* text)
{
    // Malformed text gives an empty object here rather than an error, so a typo in a row shows up
    // as a refused record.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

void DeliveryMissionTest::parse_data()
{
    QTest::addColumn<QJsonObject>("mission");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("address");
    // Tells whether the record ends with a valid drop-off position, which can differ from "valid"
    // in both directions.
    QTest::addColumn<bool>("located");

    // The take-off carries no position and must not spoil the record. The address is put together
    // as city, street, postal code, whatever the order of the keys.
    QTest::newRow("street address") << json(R"({"id": "m-1", "status": "created", "commands": [
            {"commandType": "takeOff"},
            {"commandType": "dropOff", "lat": 47.397742, "lon": 8.545594, "alt": 500,
             "metadata": {"address": {"address": {"street": "1 Main Street", "postalCode": "12345", "city": "Springfield"}}}}]})")
        << true << QStringLiteral("m-1") << QStringLiteral("Springfield, 1 Main Street 12345") << true;
    // The fallback text keeps six significant digits: 47.397742 becomes 47.3977 and 8.545594
    // becomes 8.54559.
    QTest::newRow("no metadata: the coordinates") << json(R"({"id": "m-2", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 47.397742, "lon": 8.545594, "alt": 500}]})")
        << true << QStringLiteral("m-2") << QStringLiteral("[lat: 47.3977 , lon: 8.54559]") << true;
    QTest::newRow("metadata without address") << json(R"({"id": "m-3", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": -33.5, "lon": 151.25, "alt": 5, "metadata": {}}]})")
        << true << QStringLiteral("m-3") << QStringLiteral("[lat: -33.5 , lon: 151.25]") << true;
    QTest::newRow("outer address without inner") << json(R"({"id": "m-4", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 1, "lon": 2, "alt": 3, "metadata": {"address": {}}}]})")
        << true << QStringLiteral("m-4") << QStringLiteral("[lat: 1 , lon: 2]") << true;
    QTest::newRow("no commands at all") << json(R"({"id": "m-5", "status": "created", "commands": []})")
        << true << QStringLiteral("m-5") << QString() << false;
    // A "commands" value of the wrong type counts as present and empty, unlike the row below that
    // lacks the key.
    QTest::newRow("commands not an array") << json(R"({"id": "m-6", "status": "created", "commands": 7})")
        << true << QStringLiteral("m-6") << QString() << false;
    // The key has to exist but need not be text: a number reads as an empty string.
    QTest::newRow("numeric id is empty but valid") << json(R"({"id": 12, "status": "created", "commands": []})")
        << true << QString() << QString() << false;
    QTest::newRow("last drop-off wins") << json(R"({"id": "m-7", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 1, "lon": 2, "alt": 3},
            {"commandType": "dropOff", "lat": 4, "lon": 5, "alt": 6}]})")
        << true << QStringLiteral("m-7") << QStringLiteral("[lat: 4 , lon: 5]") << true;
    // The expected id is empty although the object has one: a record refused for its status takes
    // nothing over.
    QTest::newRow("other status word") << json(R"({"id": "m-8", "status": "assigned", "commands": []})")
        << false << QString() << QString() << false;
    QTest::newRow("status in other letter case") << json(R"({"id": "m-9", "status": "Created", "commands": []})")
        << false << QString() << QString() << false;
    QTest::newRow("no id") << json(R"({"status": "created", "commands": []})")
        << false << QString() << QString() << false;
    QTest::newRow("no status") << json(R"({"id": "m-10", "commands": []})")
        << false << QString() << QString() << false;
    QTest::newRow("no commands key") << json(R"({"id": "m-11", "status": "created"})")
        << false << QString() << QString() << false;
    // The refusal comes after the id was read, so the id stays while address and position remain
    // unset.
    QTest::newRow("drop-off without alt") << json(R"({"id": "m-12", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 1, "lon": 2}]})")
        << false << QStringLiteral("m-12") << QString() << false;
    // The position was already accepted when the incomplete address refuses the record, so the
    // coordinate text and a valid location remain.
    QTest::newRow("address without city") << json(R"({"id": "m-13", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 1, "lon": 2, "alt": 3,
             "metadata": {"address": {"address": {"street": "1 Main Street", "postalCode": "12345"}}}}]})")
        << false << QStringLiteral("m-13") << QStringLiteral("[lat: 1 , lon: 2]") << true;
}

void DeliveryMissionTest::parse()
{
    // The name and type must match the column added in parse_data().
    QFETCH(QJsonObject, mission);
    QObject parent;
    DeliveryMission record(mission, kVehicle, &parent);
    QTEST(record.isValid(), "valid");
    QTEST(record.id(), "id");
    QTEST(record.address(), "address");
    QTEST(record.deliveryLocation().isValid(), "located");
    if (!record.deliveryLocation().isValid()) {
        // Holds for valid records without a drop-off too, such as "m-5".
        QCOMPARE(record.distance(), 0.0);
    }
    // Reads through the meta-object, so a renamed or dropped property fails on the rows with an
    // address.
    QCOMPARE(record.property("address").toString(), record.address());
}

void DeliveryMissionTest::distanceFromTheVehicle()
{
    const QJsonObject mission = json(R"({"id": "d", "status": "created", "commands": [
            {"commandType": "dropOff", "lat": 47.4077, "lon": 8.5456, "alt": 490}]})");
    DeliveryMission located(mission, kVehicle);
    QVERIFY(located.isValid());
    // Equality of coordinates includes the altitude, so 490 must have been carried over as well.
    QCOMPARE(located.deliveryLocation(), QGeoCoordinate(47.4077, 8.5456, 490));
    // 0.01 degree of latitude.
    QVERIFY(qAbs(located.distance() - kVehicle.distanceTo(QGeoCoordinate(47.4077, 8.5456))) < 0.5);
    // A degree of latitude is about 111.2 km, so 0.01 degree is about 1112 m. Fixed bounds catch a
    // wrong unit, which the comparison above could share.
    QVERIFY(located.distance() > 1100 && located.distance() < 1115);

    // An unknown vehicle position leaves the record valid and the distance zero.
    DeliveryMission noPosition(mission, QGeoCoordinate());
    QVERIFY(noPosition.isValid());
    QCOMPARE(noPosition.distance(), 0.0);
}

void DeliveryMissionTest::otherStatusLogsNothing()
{
    // Static because the handler must be a plain function pointer, and a lambda converts to one
    // only without captures.
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("DeliveryManagerLog.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    DeliveryMission other(json(R"({"id": "x", "status": "inProgress", "commands": []})"), kVehicle);
    DeliveryMission cased(json(R"({"id": "x", "status": "CREATED", "commands": []})"), kVehicle);
    DeliveryMission missing(json(R"({"id": "x", "commands": []})"), kVehicle);
    // Restored before the checks, since a failing check returns from the function at once and
    // would leave the handler installed.
    qInstallMessageHandler(previous);
    QVERIFY(!other.isValid());
    QVERIFY(!cased.isValid());
    QVERIFY(!missing.isValid());
    // Only the object without a status says why.
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(QStringLiteral("Missing")), qPrintable(logged.first()));
}

QTEST_GUILESS_MAIN(DeliveryMissionTest)
#include "tst_DeliveryMission.moc"

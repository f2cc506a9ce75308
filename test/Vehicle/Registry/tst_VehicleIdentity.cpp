/*
 * Checks the lookups between model numbers, model texts, vehicle-type numbers and airframe ids.
 * The _data functions fill Qt Test tables, and the test of the same name runs once for each row,
 * fetching the columns by name; the two tests without a table check fixed lists and sizes. Enum
 * values go through the tables as plain ints, so a row pins the number itself as well as the name.
 */
#include <QtTest>

#include "VehicleIdentity.h"

// Model texts, vehicle-class texts and the airframe ids that name the models.

using namespace VehicleIdentity;

class VehicleIdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void modelTexts_data();
    void modelTexts();
    void modelFromOtherTexts_data();
    void modelFromOtherTexts();
    void vehicleTypeTexts_data();
    void vehicleTypeTexts();
    void genericModels();
    void airframeToModel_data();
    void airframeToModel();
    void airframeTableIsComplete();
};

void VehicleIdentityTest::modelTexts_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("generic");

    QTest::newRow("0")  << 0  << "Generic"           << true;
    QTest::newRow("1")  << 1  << "Fixed-Wing"        << true;
    QTest::newRow("2")  << 2  << "Multi-Rotor"       << true;
    QTest::newRow("3")  << 3  << "VTOL"              << true;
    QTest::newRow("4")  << 4  << "Rover"             << true;
    QTest::newRow("5")  << 5  << "Boat"              << true;
    QTest::newRow("6")  << 6  << "Sub"               << true;
    QTest::newRow("7")  << 7  << "Pelliton"          << false;
    QTest::newRow("8")  << 8  << "Sabrel"            << false;
    QTest::newRow("9")  << 9  << "Dudaro"            << false;
    QTest::newRow("10") << 10 << "Riraderu"          << false;
    QTest::newRow("11") << 11 << "Vav_E"             << false;
    QTest::newRow("12") << 12 << "Rud_A"             << false;
    QTest::newRow("13") << 13 << "Rur_A"             << false;
    QTest::newRow("14") << 14 << "Radova"            << false;
    // Together the rows cover 0 to 15 without a gap. Rows 0 to 6 are the generic ones, so the flag
    // changes between "Sub" (6) and "Pelliton" (7).
    QTest::newRow("15") << 15 << "Radova-Fixed-Wing" << false;
}

void VehicleIdentityTest::modelTexts()
{
    QFETCH(int, model);
    QFETCH(QString, text);
    QFETCH(bool, generic);

    // The text has to survive the round trip: 9 gives "Dudaro", and "Dudaro" gives 9 again. Two
    // models sharing one text would break the second comparison.
    QCOMPARE(QString::fromLatin1(modelToString(static_cast<VehicleModel>(model))), text);
    QCOMPARE(int(modelFromString(text.toStdString())), model);
    QCOMPARE(isGenericModel(static_cast<VehicleModel>(model)), generic);
}

// Only the exact model text counts. Another case, a trailing space or a name used elsewhere for a
// model falls back to Generic instead of being matched loosely.
void VehicleIdentityTest::modelFromOtherTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty")          << "";
    QTest::newRow("property name")  << "vector";
    QTest::newRow("lower case")     << "dudaro";
    QTest::newRow("display name")   << "Vav M";
    QTest::newRow("trailing space") << "Dudaro ";
    QTest::newRow("unknown")        << "Unknown";
}

void VehicleIdentityTest::modelFromOtherTexts()
{
    QFETCH(QString, text);
    QCOMPARE(modelFromString(text.toStdString()), Generic);
}

void VehicleIdentityTest::vehicleTypeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("Fixed-Wing")     << "Fixed-Wing"  << 1;
    QTest::newRow("Multi-Rotor")    << "Multi-Rotor" << 2;
    // Generic class texts give the MAVLink type number, which differs from the model number:
    // "VTOL" is model 3 but type 20. Any text that is no class text, "Dudaro" among them, gives 0.
    QTest::newRow("VTOL")           << "VTOL"        << 20;
    QTest::newRow("Rover")          << "Rover"       << 10;
    QTest::newRow("Boat")           << "Boat"        << 11;
    QTest::newRow("Sub")            << "Sub"         << 12;
    QTest::newRow("Base")           << "Base"        << 0;
    QTest::newRow("Generic")        << "Generic"     << 0;
    QTest::newRow("model text")     << "Dudaro"      << 0;
    QTest::newRow("lower case")     << "vtol"        << 0;
}

void VehicleIdentityTest::vehicleTypeTexts()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QCOMPARE(int(vehicleTypeFromString(text.toStdString())), type);
}

void VehicleIdentityTest::genericModels()
{
    // The list comparison also checks the order: Rover comes last here although its model number,
    // 4, is lower than that of Boat and Submarine.
    QCOMPARE(genericVehicleModels(), (QList<VehicleModel> { Generic, FixedWing, MultiRotor, VTOL, Boat, Submarine, Rover }));
    // 16 and -1 lie just outside the numbered models on either side. They give "Unknown", not
    // "Generic", and 16 does not count as generic.
    QCOMPARE(QString::fromLatin1(modelToString(static_cast<VehicleModel>(16))), QStringLiteral("Unknown"));
    QCOMPARE(QString::fromLatin1(modelToString(static_cast<VehicleModel>(-1))), QStringLiteral("Unknown"));
    QVERIFY(!isGenericModel(static_cast<VehicleModel>(16)));
}

void VehicleIdentityTest::airframeToModel_data()
{
    QTest::addColumn<uint>("airframe");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("radova");    // -1: none

    QTest::newRow("4510")       << 4510u    << int(Pelliton)        << -1;
    QTest::newRow("1002003")    << 1002003u << int(Sabrel)          << -1;
    QTest::newRow("1004010")    << 1004010u << int(Dudaro)          << -1;
    QTest::newRow("1004021")    << 1004021u << int(Dudaro)          << -1;
    // Ids of this kind are matched one by one, not as a range: 1004021 is a Dudaro while its
    // neighbour 1004020 names no model.
    QTest::newRow("1004020")    << 1004020u << int(Generic)         << -1;
    QTest::newRow("1004900")    << 1004900u << int(Riraderu)        << -1;
    QTest::newRow("1005202")    << 1005202u << int(VavE)            << -1;
    QTest::newRow("1005000")    << 1005000u << int(VavM)            << -1;
    QTest::newRow("1005102")    << 1005102u << int(VavG)            << -1;
    QTest::newRow("1299999")    << 1299999u << int(Generic)         << -1;
    // Radova ids are ranges with an exception inside: 1300000 to 1399999 is Radova except 1300005
    // and 1300006, which are fixed wing like 1400000 to 1499999. The rows stand on both sides of
    // each border.
    QTest::newRow("1300000")    << 1300000u << int(Radova)          << int(Radova);
    QTest::newRow("1300004")    << 1300004u << int(Radova)          << int(Radova);
    QTest::newRow("1300005")    << 1300005u << int(RadovaFixedWing) << int(RadovaFixedWing);
    QTest::newRow("1300006")    << 1300006u << int(RadovaFixedWing) << int(RadovaFixedWing);
    QTest::newRow("1300007")    << 1300007u << int(Radova)          << int(Radova);
    QTest::newRow("1399999")    << 1399999u << int(Radova)          << int(Radova);
    QTest::newRow("1400000")    << 1400000u << int(RadovaFixedWing) << int(RadovaFixedWing);
    QTest::newRow("1499999")    << 1499999u << int(RadovaFixedWing) << int(RadovaFixedWing);
    QTest::newRow("1500000")    << 1500000u << int(Generic)         << -1;
    QTest::newRow("0")          << 0u       << int(Generic)         << -1;
    // The largest 32-bit value is what an airframe of -1 becomes when cast to unsigned, so a
    // missing parameter ends up as Generic.
    QTest::newRow("missing")    << 4294967295u << int(Generic)      << -1;
}

void VehicleIdentityTest::airframeToModel()
{
    QFETCH(uint, airframe);
    QFETCH(int, model);
    QFETCH(int, radova);

    QCOMPARE(int(getModelFromAirframe(airframe)), model);
    // The match also has to hold for ids without a model, where the expected model is Generic.
    QVERIFY(match(airframe, static_cast<VehicleModel>(model)));
    const std::optional<VehicleModel> radovaModel = getRadovaFromAirFrame(airframe);
    QCOMPARE(radovaModel.has_value(), radova >= 0);
    // An empty optional must not be dereferenced, so the value is compared only for ids in the
    // Radova ranges.
    if (radovaModel) {
        QCOMPARE(int(*radovaModel), radova);
    }
}

void VehicleIdentityTest::airframeTableIsComplete()
{
    const QHash<unsigned, VehicleModel> table = getAirframeToVehicleModelMap();
    // The exact size makes an added or dropped id fail here even when no row above names it.
    QCOMPARE(table.size(), 21);
    QCOMPARE(table.value(1004412u), Riraderu);
    QCOMPARE(table.value(1005101u), VavG);
    // A copy: changing it leaves the table alone.
    QHash<unsigned, VehicleModel> copy = table;
    copy.clear();
    QCOMPARE(getAirframeToVehicleModelMap().size(), 21);
}

// Needs no window system: this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(VehicleIdentityTest)
#include "tst_VehicleIdentity.moc"

/*
 * Checks how raw fact values and units turn into the cooked ones shown to a user, and back. Each
 * test builds a Fact or FactMetaData, or calls a static FactMetaData conversion, under the units
 * settings of a SettingsManager rebuilt by init(). Tests that depend on a setting write it through
 * _setUnits before they give units to a fact or convert a number. The _data slots supply rows to
 * the slots of the same name, and the remaining tests cover cases where translation must stay off,
 * switch on late or reorder limits.
 */
#include "Fact.h"
#include "FactTestSupport.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"

#include <QtTest/QtTest>

#include <memory>

class UnitTranslatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void horizontalDistance_data();
    void horizontalDistance();
    void integerFactKeepsIdentity();
    void enumKeepsIdentity();
    void builtInRows_data();
    void builtInRows();
    void secondsToMinutesOnlyOnRequest();
    void gimbalLimitsStayOrdered();
    void degreesToCentiDegrees_data();
    void degreesToCentiDegrees();
    void staticConversions_data();
    void staticConversions();
    void squareMilesRoundTrip();
    void unknownUnitsStayAsWritten();

private:
    // Takes a pointer to a UnitsSettings accessor, so one helper can write any of the unit
    // settings. The value is the raw setting number, not a unit name.
    void _setUnits(Fact* (UnitsSettings::*accessor)(), uint value);

    // Members are destroyed in reverse order of declaration, so the manager goes before the
    // environment and the settings file last. That matches cleanup().
    std::unique_ptr<TestSettingsFile> _settingsFile;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<SettingsManager> _manager;
};

void UnitTranslatorTest::initTestCase()
{
    initFactTestApplication();
}

// Qt Test runs this before each test function and again for each data row, so a unit chosen by one
// row does not carry over in these objects.
void UnitTranslatorTest::init()
{
    _settingsFile = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    // Only a plain pointer is handed over; _env keeps ownership. The environment is installed
    // before the manager is built, so it is already in place while the settings are created.
    FactEnvironment::install(_env.get());
    _manager = std::make_unique<SettingsManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
}

void UnitTranslatorTest::cleanup()
{
    // Teardown mirrors init(). The manager goes while the environment is still installed, and the
    // environment is uninstalled before it is deleted, so the installed pointer never dangles.
    _manager.reset();
    FactEnvironment::install(nullptr);
    _env.reset();
    _settingsFile.reset();
}

void UnitTranslatorTest::_setUnits(Fact* (UnitsSettings::*accessor)(), uint value)
{
    (_manager->unitsSettings()->*accessor)()->setRawValue(value);
}

void UnitTranslatorTest::horizontalDistance_data()
{
    // Column types must match the QFETCH types exactly, which is why the settings are written 0u
    // and 1u rather than 0 and 1.
    QTest::addColumn<uint>("setting");
    QTest::addColumn<QString>("rawUnits");
    QTest::addColumn<QString>("cookedUnits");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("cooked");
    // Setting 0 selects feet: 3.048 / 0.3048 = 10. The capital M and the word "meters" in the next
    // row must both be recognised as metres.
    QTest::newRow("feet, capital M") << 0u << "M" << "ft" << 3.048 << 10.0;
    QTest::newRow("feet, meters") << 0u << "meters" << "ft" << 0.3048 << 1.0;
    QTest::newRow("meters") << 1u << "m" << "m" << 3.048 << 3.048;
    // The distance setting also governs ground resolution: 2.54 cm/px becomes 1 in/px under feet
    // and stays as it is under metres.
    QTest::newRow("cm/px under feet") << 0u << "cm/px" << "in/px" << 2.54 << 1.0;
    QTest::newRow("cm/px under meters") << 1u << "cm/px" << "cm/px" << 2.54 << 2.54;
}

// Goes through the whole Fact in both directions: raw in and cooked out, then cooked in and raw
// out. The tolerance is there because factors such as 0.3048 have no exact binary form.
void UnitTranslatorTest::horizontalDistance()
{
    QFETCH(uint, setting);
    QFETCH(QString, rawUnits);
    QFETCH(QString, cookedUnits);
    QFETCH(double, raw);
    QFETCH(double, cooked);
    _setUnits(&UnitsSettings::horizontalDistanceUnits, setting);

    Fact fact(1, QStringLiteral("distance"), FactMetaData::Double);
    fact.setUnits(rawUnits);
    QCOMPARE(fact.cookedUnits(), cookedUnits);
    fact.setRawValue(raw);
    QVERIFY(qAbs(fact.cookedValue().toDouble() - cooked) < 1e-9);
    fact.setCookedValue(cooked);
    QVERIFY(qAbs(fact.rawValue().toDouble() - raw) < 1e-9);
}

// An integer fact must keep its own units even with feet selected. Translated, 10 m would be about
// 32.8 ft, which an Int32 cannot hold.
void UnitTranslatorTest::integerFactKeepsIdentity()
{
    _setUnits(&UnitsSettings::horizontalDistanceUnits, UnitsSettings::HorizontalDistanceUnitsFeet);
    Fact fact(1, QStringLiteral("distance"), FactMetaData::Int32);
    fact.setUnits(QStringLiteral("m"));
    QCOMPARE(fact.cookedUnits(), QStringLiteral("m"));
    fact.setRawValue(10);
    QCOMPARE(fact.cookedValue(), QVariant(10));
}

void UnitTranslatorTest::enumKeepsIdentity()
{
    _setUnits(&UnitsSettings::speedUnits, UnitsSettings::SpeedUnitsKnots);
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("speed"));
    metaData.setEnumInfo({ QStringLiteral("slow"), QStringLiteral("fast") }, { 1.0, 10.0 });
    metaData.setRawUnits(QStringLiteral("m/s"));
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("m/s"));
    QCOMPARE(metaData.rawTranslator()(QVariant(10.0)).toDouble(), 10.0);
}

// These rows depend on no units setting, so the test never calls _setUnits. The gimbal row only
// flips the sign, and "RAD" checks that case is ignored.
void UnitTranslatorTest::builtInRows_data()
{
    QTest::addColumn<QString>("rawUnits");
    QTest::addColumn<QString>("cookedUnits");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("cooked");
    QTest::newRow("centi-degrees") << "centi-degrees" << "deg" << 4550.0 << 45.5;
    QTest::newRow("radians") << "radians" << "deg" << 3.141592653589793 << 180.0;
    QTest::newRow("rad") << "RAD" << "deg" << 1.5707963267948966 << 90.0;
    QTest::newRow("gimbal") << "gimbal-degrees" << "deg" << 30.0 << -30.0;
    QTest::newRow("norm") << "norm" << "%" << 0.25 << 25.0;
}

void UnitTranslatorTest::builtInRows()
{
    QFETCH(QString, rawUnits);
    QFETCH(QString, cookedUnits);
    QFETCH(double, raw);
    QFETCH(double, cooked);
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("x"));
    metaData.setRawUnits(rawUnits);
    QCOMPARE(metaData.cookedUnits(), cookedUnits);
    QVERIFY(qAbs(metaData.rawTranslator()(QVariant(raw)).toDouble() - cooked) < 1e-9);
    // Starts from the expected cooked value, not from the result above, so each direction is
    // checked on its own.
    QVERIFY(qAbs(metaData.cookedTranslator()(QVariant(cooked)).toDouble() - raw) < 1e-9);
}

void UnitTranslatorTest::secondsToMinutesOnlyOnRequest()
{
    Fact fact(1, QStringLiteral("t"), FactMetaData::Double);
    fact.setUnits(QStringLiteral("secs"));
    QCOMPARE(fact.cookedUnits(), QStringLiteral("secs"));
    fact.setRawValue(120.0);
    QCOMPARE(fact.cookedValue().toDouble(), 120.0);
    // The switch is made after units and value are set, and the same fact must follow it without
    // being given either again: 120 s now reads as 2 min.
    fact.metaData()->setUseTimeSeconds(false);
    QCOMPARE(fact.cookedUnits(), QStringLiteral("min"));
    QCOMPARE(fact.cookedValue().toDouble(), 2.0);
}

// Negation reverses order, so the limits must swap: raw -90..45 becomes 90 and -45, and the cooked
// minimum has to come from the raw maximum.
void UnitTranslatorTest::gimbalLimitsStayOrdered()
{
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("pitch"));
    metaData.setRawMin(-90.0);
    metaData.setRawMax(45.0);
    metaData.setRawUnits(QStringLiteral("gimbal-degrees"));
    QCOMPARE(metaData.cookedMin().toDouble(), -45.0);
    QCOMPARE(metaData.cookedMax().toDouble(), 90.0);
}

void UnitTranslatorTest::degreesToCentiDegrees_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("centi");
    QTest::newRow("1.234") << 1.234 << 123;
    // 0.125 is exact in binary, so 12.5 is a true tie. Ties go toward positive infinity: 12.5
    // gives 13 and -12.5 gives -12, where rounding away from zero would give -13.
    QTest::newRow("0.125 up") << 0.125 << 13;
    QTest::newRow("-0.125 toward +inf") << -0.125 << -12;
    QTest::newRow("-1.5") << -1.5 << -150;
}

void UnitTranslatorTest::degreesToCentiDegrees()
{
    QFETCH(double, degrees);
    QFETCH(int, centi);
    const QVariant result = FactMetaData::_degreesToCentiDegrees(QVariant(degrees));
    // The type is checked first because toInt() would also convert a double, and an unrounded
    // 123.4 would then pass as 123.
    QCOMPARE(result.userType(), int(QMetaType::Int));
    QCOMPARE(result.toInt(), centi);
}

void UnitTranslatorTest::staticConversions_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<uint>("setting");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("units");
    // which: 0 area to units, 1 area to m^2, 2 speed, 3 weight, 4 vertical distance, 5 horizontal back to metres
    QTest::newRow("hectares") << 0 << 3u << 20000.0 << 2.0 << "ha";
    QTest::newRow("hectares back") << 1 << 3u << 2.0 << 20000.0 << "ha";
    QTest::newRow("square km") << 0 << 2u << 3000000.0 << 3.0 << "km^2";
    QTest::newRow("square meters") << 0 << 1u << 42.0 << 42.0 << "m^2";
    // One knot is 1852 m per hour, hence 1852 / 3600 m/s as input.
    QTest::newRow("knots") << 2 << 4u << 1852.0 / 3600.0 << 1.0 << "kn";
    QTest::newRow("km/h") << 2 << 3u << 10.0 << 36.0 << "km/h";
    QTest::newRow("pounds") << 3 << 3u << 453.592 << 1.0 << "lbs";
    QTest::newRow("grams") << 3 << 0u << 12.0 << 12.0 << "g";
    QTest::newRow("vertical feet") << 4 << 0u << 3.048 << 10.0 << "ft";
    QTest::newRow("vertical meters") << 4 << 1u << 3.048 << 3.048 << "m";
    // The units column names the selected setting, not the unit of the result: 10 ft gives 3.048
    // m, yet the string stays "ft".
    QTest::newRow("horizontal feet to meters") << 5 << 0u << 10.0 << 3.048 << "ft";
}

void UnitTranslatorTest::staticConversions()
{
    QFETCH(int, which);
    QFETCH(uint, setting);
    QFETCH(double, input);
    QFETCH(double, expected);
    QFETCH(QString, units);
    double result = 0;
    QString text;
    // The static conversions take no units argument, so each case writes its setting before
    // converting and then reads the matching unit string.
    switch (which) {
    case 0:
    case 1:
        _setUnits(&UnitsSettings::areaUnits, setting);
        result = (which == 0 ? FactMetaData::squareMetersToAppSettingsAreaUnits(input) : FactMetaData::appSettingsAreaUnitsToSquareMeters(input)).toDouble();
        text = FactMetaData::appSettingsAreaUnitsString();
        break;
    case 2:
        _setUnits(&UnitsSettings::speedUnits, setting);
        result = FactMetaData::metersPerSecondToAppSettingsSpeedUnits(input).toDouble();
        text = FactMetaData::appSettingsSpeedUnitsString();
        break;
    case 3:
        _setUnits(&UnitsSettings::weightUnits, setting);
        result = FactMetaData::gramsToAppSettingsWeightUnits(input).toDouble();
        text = FactMetaData::appSettingsWeightUnitsString();
        break;
    case 4:
        _setUnits(&UnitsSettings::verticalDistanceUnits, setting);
        result = FactMetaData::metersToAppSettingsVerticalDistanceUnits(input).toDouble();
        text = FactMetaData::appSettingsVerticalDistanceUnitsString();
        break;
    case 5:
        _setUnits(&UnitsSettings::horizontalDistanceUnits, setting);
        result = FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(input).toDouble();
        text = FactMetaData::appSettingsHorizontalDistanceUnitsString();
        break;
    }
    // Seventeen significant digits identify a double uniquely, so a failure message shows the
    // exact result.
    QVERIFY2(qAbs(result - expected) < 1e-6, qPrintable(QString::number(result, 'g', 17)));
    QCOMPARE(text, units);
}

// Checks that the two area conversions undo each other, without fixing the factor itself;
// 5,000,000 square metres is about 1.93 square miles.
void UnitTranslatorTest::squareMilesRoundTrip()
{
    _setUnits(&UnitsSettings::areaUnits, UnitsSettings::AreaUnitsSquareMiles);
    const double squareMiles = FactMetaData::squareMetersToAppSettingsAreaUnits(5000000.0).toDouble();
    QVERIFY(qAbs(FactMetaData::appSettingsAreaUnitsToSquareMeters(squareMiles).toDouble() - 5000000.0) < 1e-6);
    QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), QStringLiteral("mi^2"));
}

// Units with no translation must pass through with both text and value untouched.
void UnitTranslatorTest::unknownUnitsStayAsWritten()
{
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("volts"));
    metaData.setRawUnits(QStringLiteral("V"));
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("V"));
    QCOMPARE(metaData.rawTranslator()(QVariant(12.5)).toDouble(), 12.5);
}

// Generates a main() with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(UnitTranslatorTest)
#include "UnitTranslatorTest.moc"

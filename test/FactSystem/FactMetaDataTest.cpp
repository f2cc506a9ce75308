/*
 * Exercises FactMetaData directly, without loading files: conversion and validation of raw and
 * cooked values, type names and sizes, limits, defaults, decimal places, clamping, copying and
 * enum lists. Tests with a table read one row with QFETCH, build a local metadata object, apply
 * limits or settings and compare the result with the row. No state is shared between tests, so
 * they can run in any order. Where a refusal is logged as a warning, the message is registered
 * just before the call that causes it.
 */
#include "FactMetaData.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

// Lets a test table hold the enum as a column of its own type, which convertRaw relies on. The
// other tables carry the type as an int and cast or compare it that way.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)

class FactMetaDataTest : public QObject
{
    Q_OBJECT

private slots:
    void convertRaw_data();
    void convertRaw();
    void convertCookedUsesCookedLimits();
    void customValidatorRunsFirst();
    void stringToType_data();
    void stringToType();
    void typeToString();
    void typeToSize_data();
    void typeToSize();
    void isValidIP_data();
    void isValidIP();
    void setRawMinRefusesBelowType();
    void setRawMaxRefusesAboveType();
    void setRawDefaultValue_data();
    void setRawDefaultValue();
    void nanPassesLimitTestsButFailsRange();
    void decimalPlaces_data();
    void decimalPlaces();
    void clampValue_data();
    void clampValue();
    void copyKeepsEverythingButValidator();
    void volatileSetsReadOnly();
    void enumAndBitmaskLists();
};

// One row per case: type, raw min/max (invalid QVariant = type limits), input,
// convert-only flag, expected success, expected error text and typed value.
void FactMetaDataTest::convertRaw_data()
{
    // The typed column also pins the storage type. Small integers are held as plain int or
    // unsigned int, so a Uint8 gives 300u when range checks are skipped, and text that is no
    // number gives 0 of that type.
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("convertOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariant>("typed");

    const QVariant none;
    QTest::newRow("uint8 300 converts only") << FactMetaData::Uint8 << none << none << QVariant("300") << true << true << QString() << QVariant(300u);
    QTest::newRow("uint8 300 out of range") << FactMetaData::Uint8 << none << none << QVariant("300") << false << false
                                            << QStringLiteral("Value must be within 0 and 255") << QVariant(300u);
    QTest::newRow("uint8 abc") << FactMetaData::Uint8 << none << none << QVariant("abc") << false << false << QStringLiteral("Invalid number") << QVariant(0u);
    // Text is read as a decimal number, so a hex prefix is refused even when only conversion is
    // asked for.
    QTest::newRow("uint8 hex refused") << FactMetaData::Uint8 << none << none << QVariant("0x10") << true << false << QStringLiteral("Invalid number") << QVariant(0u);
    QTest::newRow("int8 -129") << FactMetaData::Int8 << none << none << QVariant("-129") << false << false
                               << QStringLiteral("Value must be within -128 and 127") << QVariant(-129);
    QTest::newRow("int16 in range") << FactMetaData::Int16 << none << none << QVariant("-32768") << false << true << QString() << QVariant(-32768);
    // Only min is set, so the upper end of the message is still the type's own 65535. The int 80
    // comes back as 80u, since conversion happens before the range check and its result is handed
    // over even on failure.
    QTest::newRow("uint16 min 1025") << FactMetaData::Uint16 << QVariant(1025) << none << QVariant(80) << false << false
                                     << QStringLiteral("Value must be within 1025 and 65535") << QVariant(80u);
    QTest::newRow("uint32 full width") << FactMetaData::Uint32 << QVariant(5u) << none << QVariant(1) << false << false
                                       << QStringLiteral("Value must be within 5 and 4294967295") << QVariant(1u);
    QTest::newRow("int32 limits text") << FactMetaData::Int32 << QVariant(1000) << QVariant(5000) << QVariant("999") << false << false
                                       << QStringLiteral("Value must be within 1000 and 5000") << QVariant(999);
    // The largest 64 bit values pass exactly. A detour through double would lose the last digits,
    // because a double holds only 53 bits of precision.
    QTest::newRow("int64 max") << FactMetaData::Int64 << none << none << QVariant("9223372036854775807") << false << true << QString()
                               << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("uint64 max") << FactMetaData::Uint64 << none << none << QVariant("18446744073709551615") << false << true << QString()
                                << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("double limits g") << FactMetaData::Double << QVariant(0.01) << QVariant(10.5) << QVariant("11") << false << false
                                     << QStringLiteral("Value must be within 0.01 and 10.5") << QVariant(11.0);
    QTest::newRow("double C locale") << FactMetaData::Double << none << none << QVariant("2.5") << false << true << QString() << QVariant(2.5);
    QTest::newRow("double comma refused") << FactMetaData::Double << none << none << QVariant("2,5") << false << false << QStringLiteral("Invalid number")
                                          << QVariant(0.0);
    QTest::newRow("float") << FactMetaData::Float << none << none << QVariant("1.5") << false << true << QString() << QVariant(1.5f);
    QTest::newRow("elapsed negative") << FactMetaData::ElapsedSeconds << none << none << QVariant(-1) << false << false
                                      << QStringLiteral("Value must be within 0 and 1.7976931348623157e+308") << QVariant(-1.0);
    QTest::newRow("string anything") << FactMetaData::String << none << none << QVariant("x,y") << false << true << QString() << QVariant("x,y");
    QTest::newRow("bool text") << FactMetaData::Bool << none << none << QVariant("true") << false << true << QString() << QVariant(true);
    QTest::newRow("ip valid") << FactMetaData::IPAddress << none << none << QVariant("10.0.0.5") << false << true << QString() << QVariant("10.0.0.5");
    QTest::newRow("ip invalid") << FactMetaData::IPAddress << none << none << QVariant("256.1.1.1") << false << false << QStringLiteral("Invalid number")
                                << QVariant("256.1.1.1");
    // The address check belongs to the conversion and not to the range check, so three parts are
    // refused although the convert-only flag is set. The text is still handed back unchanged.
    QTest::newRow("ip three parts") << FactMetaData::IPAddress << none << none << QVariant("1.2.3") << true << false << QStringLiteral("Invalid number")
                                    << QVariant("1.2.3");
}

void FactMetaDataTest::convertRaw()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(QVariant, input);
    QFETCH(bool, convertOnly);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QVariant, typed);

    FactMetaData metaData(type, QStringLiteral("test"));
    // Skipping the setter for an invalid QVariant leaves the limit that came with the type.
    if (min.isValid()) {
        metaData.setRawMin(min);
    }
    if (max.isValid()) {
        metaData.setRawMax(max);
    }
    QVariant typedValue;
    QString errorString;
    QCOMPARE(metaData.convertAndValidateRaw(input, convertOnly, typedValue, errorString), ok);
    QCOMPARE(errorString, error);
    QCOMPARE(typedValue, typed);
    // QVariant compares numbers by value, so an int 300 equals an unsigned 300. Comparing the type
    // ids as well catches a result stored in the wrong type.
    QCOMPARE(static_cast<int>(typedValue.userType()), static_cast<int>(typed.userType()));
}

// Setting the raw units is enough to bring in the conversion to degrees. The text 100 would pass
// as a raw value, since 100 is below 9000, but it is refused as a cooked one against 0..90, and
// the message quotes the cooked limits.
void FactMetaDataTest::convertCookedUsesCookedLimits()
{
    // Raw centi-degrees 0..9000 are 0..90 degrees for the user.
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("angle"));
    metaData.setRawMin(0.0);
    metaData.setRawMax(9000.0);
    metaData.setRawUnits(QStringLiteral("centi-degrees"));
    QVariant typed;
    QString error;
    QVERIFY(metaData.convertAndValidateCooked(QVariant("45"), false, typed, error));
    QVERIFY(!metaData.convertAndValidateCooked(QVariant("100"), false, typed, error));
    QCOMPARE(error, QStringLiteral("Value must be within 0 and 90"));
}

// Follows the validator contract: a message refuses the value and QString() lets it through. Text
// that is no number converts to 0 and so is not refused here.
static QString rejectSeven(const QVariant& value)
{
    return value.toInt() == 7 ? QStringLiteral("seven is taken") : QString();
}

// 7 lies well within the Int32 range, so the refusal and its message can only come from the
// validator.
void FactMetaDataTest::customValidatorRunsFirst()
{
    FactMetaData metaData(FactMetaData::Int32, QStringLiteral("v"));
    metaData.setCustomCookedValidator(rejectSeven);
    QVariant typed;
    QString error;
    QVERIFY(!metaData.convertAndValidateCooked(QVariant(7), false, typed, error));
    QCOMPARE(error, QStringLiteral("seven is taken"));
    // Convert-only skips the validator.
    QVERIFY(metaData.convertAndValidateCooked(QVariant(7), true, typed, error));
    QVERIFY(metaData.convertAndValidateCooked(QVariant(8), false, typed, error));
}

// Case does not matter, but an unknown name is not an error by itself: the result is Double and
// only the flag tells it apart from a real double. IPAddress is unknown by name although the type
// exists.
void FactMetaDataTest::stringToType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("unknown");
    QTest::newRow("elapsedSeconds") << "elapsedSeconds" << int(FactMetaData::ElapsedSeconds) << false;
    QTest::newRow("double") << "double" << int(FactMetaData::Double) << false;
    QTest::newRow("Uint32") << "Uint32" << int(FactMetaData::Uint32) << false;
    QTest::newRow("UINT8") << "UINT8" << int(FactMetaData::Uint8) << false;
    QTest::newRow("custom") << "custom" << int(FactMetaData::Custom) << false;
    QTest::newRow("Int24") << "Int24" << int(FactMetaData::Double) << true;
    QTest::newRow("IPAddress never") << "IPAddress" << int(FactMetaData::Double) << true;
}

void FactMetaDataTest::stringToType()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(bool, unknown);
    // Starts as the opposite of the expected answer, so the test fails if stringToType leaves the
    // flag untouched.
    bool unknownType = !unknown;
    QCOMPARE(int(FactMetaData::stringToType(text, unknownType)), type);
    QCOMPARE(unknownType, unknown);
}

// IPAddress has no name of its own and gives a fallback text. Since stringToType does not know it
// either, this type cannot make the round trip through text.
void FactMetaDataTest::typeToString()
{
    QCOMPARE(FactMetaData::typeToString(FactMetaData::ElapsedSeconds), QStringLiteral("ElapsedSeconds"));
    QCOMPARE(FactMetaData::typeToString(FactMetaData::Uint8), QStringLiteral("Uint8"));
    QCOMPARE(FactMetaData::typeToString(FactMetaData::IPAddress), QStringLiteral("UnknownType14"));
}

// Sizes are in bytes. String and Bool are unsupported and give 0 with a warning, so a caller has
// to treat 0 as no fixed size.
void FactMetaDataTest::typeToSize_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::newRow("uint8") << int(FactMetaData::Uint8) << 1;
    QTest::newRow("int16") << int(FactMetaData::Int16) << 2;
    QTest::newRow("float") << int(FactMetaData::Float) << 4;
    QTest::newRow("int64") << int(FactMetaData::Int64) << 8;
    QTest::newRow("double") << int(FactMetaData::Double) << 8;
    QTest::newRow("custom") << int(FactMetaData::Custom) << 128;
    QTest::newRow("string") << int(FactMetaData::String) << 0;
    QTest::newRow("bool") << int(FactMetaData::Bool) << 0;
}

void FactMetaDataTest::typeToSize()
{
    QFETCH(int, type);
    QFETCH(int, size);
    // Registered only for the unsupported types, because QtTest would fail the other rows for a
    // message that does not arrive.
    if (size == 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unsupported fact value type"));
    }
    QCOMPARE(int(FactMetaData::typeToSize(static_cast<FactMetaData::ValueType_t>(type))), size);
}

// An address needs exactly four parts of 0 to 255 and nothing around them, so one trailing blank
// is enough to refuse it. Leading zeros are accepted: 001 and 010 pass.
void FactMetaDataTest::isValidIP_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("valid");
    QTest::newRow("leading zeros") << "192.168.001.010" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("broadcast") << "255.255.255.255" << true;
    QTest::newRow("256") << "256.1.1.1" << false;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("trailing blank") << "1.2.3.4 " << false;
    QTest::newRow("host name") << "localhost" << false;
    QTest::newRow("empty") << "" << false;
}

void FactMetaDataTest::isValidIP()
{
    QFETCH(QString, ip);
    QFETCH(bool, valid);
    QCOMPARE(FactMetaData::_isValidIP(ip), valid);
}

// A min the type cannot hold is replaced by the type's minimum and not ignored: -5 on a Uint16
// gives 0. The flag turns false only when a min is accepted, as with 10, so after the second
// refusal the min is 0 again while the flag still says it was set.
void FactMetaDataTest::setRawMinRefusesBelowType()
{
    FactMetaData metaData(FactMetaData::Uint16, QStringLiteral("port"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Attempt to set min below allowable value"));
    metaData.setRawMin(-5);
    QCOMPARE(metaData.rawMin(), QVariant(0));
    QVERIFY(metaData.minIsDefaultForType());

    metaData.setRawMin(10);
    QCOMPARE(metaData.rawMin().toInt(), 10);
    QVERIFY(!metaData.minIsDefaultForType());
    // A later refusal resets to the type minimum but keeps the flag.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Attempt to set min below allowable value"));
    metaData.setRawMin(-1);
    QCOMPARE(metaData.rawMin(), QVariant(0));
    QVERIFY(!metaData.minIsDefaultForType());
}

// Mirrors the minimum: 300 is above what a Uint8 can hold, so the max becomes 255 and still counts
// as the type's own.
void FactMetaDataTest::setRawMaxRefusesAboveType()
{
    FactMetaData metaData(FactMetaData::Uint8, QStringLiteral("byte"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Attempt to set max above allowable value"));
    metaData.setRawMax(300);
    QCOMPARE(metaData.rawMax(), QVariant(255));
    QVERIFY(metaData.maxIsDefaultForType());
}

// No limits are set here, so the numeric rows are judged by the type's range alone: 255 is the
// last value a Uint8 takes.
void FactMetaDataTest::setRawDefaultValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("uint8 300") << int(FactMetaData::Uint8) << QVariant(300) << false;
    QTest::newRow("uint8 255") << int(FactMetaData::Uint8) << QVariant(255) << true;
    QTest::newRow("uint16 -1") << int(FactMetaData::Uint16) << QVariant(-1) << false;
    QTest::newRow("string") << int(FactMetaData::String) << QVariant("x") << true;
    QTest::newRow("ip any text") << int(FactMetaData::IPAddress) << QVariant("239.2.3.1") << true;
}

void FactMetaDataTest::setRawDefaultValue()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    FactMetaData metaData(static_cast<FactMetaData::ValueType_t>(type), QStringLiteral("d"));
    if (!accepted) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Attempt to set default value which is outside min/max range"));
    }
    metaData.setRawDefaultValue(value);
    QCOMPARE(metaData.defaultValueAvailable(), accepted);
    if (accepted) {
        QCOMPARE(metaData.rawDefaultValue(), value);
    } else {
        // After a refusal there is no default to read. Asking for it anyway logs this second
        // warning and returns 0, so callers need to check defaultValueAvailable first.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Attempt to access unavailable default value for fact"));
        QCOMPARE(metaData.rawDefaultValue(), QVariant(0));
    }
}

// Ordered comparisons with NaN are false, so the outcome depends on how a check is put. The two
// single limit checks let NaN through, while the full validation reports it as outside 0 and 10.
// The two must not be swapped for one another where NaN can occur.
void FactMetaDataTest::nanPassesLimitTestsButFailsRange()
{
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("d"));
    metaData.setRawMin(0.0);
    metaData.setRawMax(10.0);
    const QVariant nan(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(metaData.isInRawMinLimit(nan));
    QVERIFY(metaData.isInRawMaxLimit(nan));
    QVariant typed;
    QString error;
    QVERIFY(!metaData.convertAndValidateRaw(nan, false, typed, error));
    QCOMPARE(error, QStringLiteral("Value must be within 0 and 10"));
}

void FactMetaDataTest::decimalPlaces_data()
{
    QTest::addColumn<double>("increment");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("nothing") << nan << -1 << -1;
    QTest::newRow("stored only") << nan << 4 << 4;
    QTest::newRow("increment 1") << 1.0 << -1 << 0;
    QTest::newRow("increment 0.01") << 0.01 << -1 << 2;
    QTest::newRow("increment 0.05") << 0.05 << -1 << 1;
    QTest::newRow("increment 0.5") << 0.5 << -1 << 0;
    QTest::newRow("increment 0.25") << 0.25 << -1 << 0;
    QTest::newRow("increment 0.1") << 0.1 << -1 << 1;
    // In this row and the next the result is the stored 3, which is also larger than the 2 or 0
    // that the increment would give.
    QTest::newRow("stored wins") << 0.01 << 3 << 3;
    QTest::newRow("whole increment keeps stored") << 2.0 << 3 << 3;
}

void FactMetaDataTest::decimalPlaces()
{
    QFETCH(double, increment);
    QFETCH(int, stored);
    QFETCH(int, expected);
    FactMetaData metaData(FactMetaData::Double, QStringLiteral("d"));
    metaData.setRawIncrement(increment);
    metaData.setDecimalPlaces(stored);
    QCOMPARE(metaData.decimalPlaces(), expected);
}

// Numbers outside 0..10 move to the nearer limit and still count as success, so 12 gives 10 and -3
// gives 0. Only input that cannot be converted fails, leaving 0 for a number and the original text
// for an address.
void FactMetaDataTest::clampValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("typed");
    QTest::newRow("double above") << int(FactMetaData::Double) << "12" << true << QVariant(10.0);
    QTest::newRow("double below") << int(FactMetaData::Double) << "-3" << true << QVariant(0.0);
    QTest::newRow("double inside") << int(FactMetaData::Double) << "4.5" << true << QVariant(4.5);
    QTest::newRow("double text") << int(FactMetaData::Double) << "x" << false << QVariant(0.0);
    QTest::newRow("int above") << int(FactMetaData::Int32) << "11" << true << QVariant(10.0);
    QTest::newRow("ip valid") << int(FactMetaData::IPAddress) << "10.1.1.1" << true << QVariant("10.1.1.1");
    QTest::newRow("ip invalid") << int(FactMetaData::IPAddress) << "10.1.1" << false << QVariant("10.1.1");
}

void FactMetaDataTest::clampValue()
{
    QFETCH(int, type);
    QFETCH(QString, input);
    QFETCH(bool, ok);
    QFETCH(QVariant, typed);
    FactMetaData metaData(static_cast<FactMetaData::ValueType_t>(type), QStringLiteral("c"));
    // Numeric limits make no sense for an address, so those rows run without them.
    if (type != FactMetaData::IPAddress) {
        metaData.setRawMin(0);
        metaData.setRawMax(10);
    }
    QVariant typedValue;
    QCOMPARE(metaData.clampValue(QVariant(input), typedValue), ok);
    // Only the value is compared here, not the type id as in convertRaw, so the expected 10.0 of
    // the Int32 row says nothing about how the result is stored.
    QCOMPARE(typedValue, typed);
}

// The settings differ from what a new object would have, so a member left out of the copy shows up
// in the checks. The validator is the exception: a copy starts without one, and code that needs it
// must set it again.
void FactMetaDataTest::copyKeepsEverythingButValidator()
{
    FactMetaData original(FactMetaData::Uint16, QStringLiteral("orig"));
    original.setRawMin(5);
    original.setRawMax(50);
    original.setEnumInfo({ QStringLiteral("a"), QStringLiteral("b") }, { QVariant(5u), QVariant(6u) });
    original.setOrvRebootRequired(true);
    original.setSaveUserOverride(true);
    original.setTranslators(FactMetaData::_metersToFeet, FactMetaData::_feetToMeters);
    original.setCustomCookedValidator(rejectSeven);

    // Both objects are locals, so the copy gets no parent and is destroyed with the scope.
    FactMetaData copy(original, nullptr);
    QCOMPARE(copy.type(), FactMetaData::Uint16);
    QCOMPARE(copy.name(), QStringLiteral("orig"));
    QCOMPARE(copy.rawMin().toInt(), 5);
    QCOMPARE(copy.rawMax().toInt(), 50);
    QCOMPARE(copy.enumStrings(), original.enumStrings());
    QVERIFY(copy.orvRebootRequired());
    QVERIFY(copy.saveUserOverride());
    QVERIFY(copy.rawTranslator() == FactMetaData::Translator(FactMetaData::_metersToFeet));
    QVERIFY(copy.customCookedValidator() == nullptr);
}

// Volatile switches read only on, but clearing it does not switch it off again. Code that turns
// volatile off and wants the fact writable has to reset read only itself.
void FactMetaDataTest::volatileSetsReadOnly()
{
    FactMetaData metaData(FactMetaData::Int32);
    metaData.setVolatileValue(true);
    QVERIFY(metaData.readOnly());
    metaData.setVolatileValue(false);
    QVERIFY(metaData.readOnly());
    QVERIFY(!metaData.volatileValue());
}

// One string without a value is refused as a whole, so the list stays empty.
void FactMetaDataTest::enumAndBitmaskLists()
{
    FactMetaData metaData(FactMetaData::Uint8);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Count mismatch strings:values"));
    metaData.setEnumInfo({ QStringLiteral("a") }, {});
    QVERIFY(metaData.enumStrings().isEmpty());

    metaData.setEnumInfo({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, { 1, 2, 3 });
    // The 2 is matched as a value and not as a position: it hides b, whereas position 2 would be
    // c. Filtering changes only the filtered list, and the full one keeps its three entries.
    metaData.filterOutEnumInfo(2);
    QCOMPARE(metaData.enumStringsFiltered(), QStringList({ QStringLiteral("a"), QStringLiteral("c") }));
    QCOMPARE(metaData.enumStrings().count(), 3);

    // The argument type picks the overload: a QVariant removes by value and a plain int by index.
    // Here value 1 removes a; a bare 1 would mean the second entry, b.
    metaData.removeEnumInfo(QVariant(1));
    QCOMPARE(metaData.enumStrings(), QStringList({ QStringLiteral("b"), QStringLiteral("c") }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Index does not exist in fact:"));
    // Two entries are left, so index 7 is out of range and gives a warning. The unknown value 42
    // below is reported with a message of its own.
    metaData.removeEnumInfo(7);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Value does not exist in fact:"));
    metaData.removeEnumInfo(QVariant(42));
}

// Runs under a QCoreApplication without a display. The moc include must stay below the class,
// since Q_OBJECT is used in this source file.
QTEST_GUILESS_MAIN(FactMetaDataTest)
#include "FactMetaDataTest.moc"

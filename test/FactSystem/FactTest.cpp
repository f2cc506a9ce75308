/*
 * Exercises Fact, its metadata and its slider model from C++: conversion, signals, texts, choices,
 * reboot notices, limits and copying. The tests build facts on the stack, change them and then
 * compare values, texts and the signal counts taken by QSignalSpy. Around every test function and
 * data row, init installs a fresh TestFactEnvironment and cleanup removes it. Reboot notices
 * raised by a fact land in that environment's lists, which the tests read through _env. A function
 * with a _data partner runs once per row of its table.
 */
#include "Fact.h"
#include "FactTestSupport.h"
#include "FactValueSliderListModel.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

// Lets the enum travel inside a QVariant, which addColumn and QFETCH need for the "type" columns.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)

class FactTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setRawValueConvertsOnly();
    void forceSetRawValueSignalOrder();
    void ipFactIgnoresInvalidText();
    void deferredValueChanged();
    void containerSetRawValue();
    void text_data();
    void text();
    void fullPrecisionText_data();
    void fullPrecisionText();
    void enumUnknownValueStaysWithFact();
    void removeUnknownsKeepsCurrent();
    void doubleEnumTolerance();
    void noEnumValues();
    void setEnumIndexOutOfRange();
    void bitmaskTexts_data();
    void bitmaskTexts();
    void rebootNotices();
    void validateAndClamp();
    void withoutMetaData();
    void assignmentCopiesMetaDataObject();
    void changedMetaDataStaysWithFact_data();
    void changedMetaDataStaysWithFact();
    void sliderModel_data();
    void sliderModel();
    void sliderModelKeepsWindowForSameValue();
    void sliderModelPrecision();

private:
    // Owned by the test: made in init, deleted in cleanup, and null in between.
    TestFactEnvironment* _env = nullptr;
};

// Qt Test calls this before each test function and each data row, so message lists and the unit
// test flag never carry over from one to the next.
void FactTest::init()
{
    _env = new TestFactEnvironment;
    FactEnvironment::install(_env);
}

// The environment is uninstalled before it is deleted, so that the installed pointer never refers
// to a dead object.
void FactTest::cleanup()
{
    FactEnvironment::install(nullptr);
    delete _env;
    _env = nullptr;
}

// Setting converts to the fact's type first and compares afterwards: the text "5" becomes the 5
// already held and changes nothing, while "abc" fails to convert and is dropped without a signal.
void FactTest::setRawValueConvertsOnly()
{
    Fact fact(1, QStringLiteral("p"), FactMetaData::Int32);
    fact.metaData()->setRawMin(0);
    fact.metaData()->setRawMax(10);
    fact.setRawValue(5);

    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);

    fact.setRawValue(QStringLiteral("5"));
    QCOMPARE(rawSpy.count(), 0);
    fact.setRawValue(QStringLiteral("abc"));
    QCOMPARE(rawSpy.count(), 0);
    QCOMPARE(fact.rawValue(), QVariant(5));

    // Limits are not enforced on set.
    fact.setRawValue(500);
    // 500 is stored although the metadata says 0 to 10. Callers that want the limits have to use
    // validate or clamp.
    QCOMPARE(fact.rawValue(), QVariant(500));
    // The spies were made after the first 5 was set, so of the three later sets this one change is
    // what they count.
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(rawSpy.count(), 1);
}

// A forced set signals even when the value stays at 5. Listeners see valueChanged first, then
// _containerRawValueChanged, then rawValueChanged, and the test fixes that order.
void FactTest::forceSetRawValueSignalOrder()
{
    Fact fact(1, QStringLiteral("p"), FactMetaData::Int32);
    fact.setRawValue(5);
    QStringList order;
    // Sender and receiver share a thread, so the lambdas run directly during the emit and the list
    // records the true order.
    connect(&fact, &Fact::valueChanged, this, [&order]() { order << QStringLiteral("value"); });
    connect(&fact, &Fact::_containerRawValueChanged, this, [&order]() { order << QStringLiteral("container"); });
    connect(&fact, &Fact::rawValueChanged, this, [&order]() { order << QStringLiteral("raw"); });
    fact.forceSetRawValue(5);
    QCOMPARE(order, QStringList({ QStringLiteral("value"), QStringLiteral("container"), QStringLiteral("raw") }));
}

void FactTest::ipFactIgnoresInvalidText()
{
    Fact fact(0, QStringLiteral("ip"), FactMetaData::IPAddress);
    fact.setRawValue(QStringLiteral("10.0.0.1"));
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    // 256 does not fit in one part of an IPv4 address, so this text is refused just like the one
    // without numbers, and the old address stays.
    fact.setRawValue(QStringLiteral("10.0.0.256"));
    fact.setRawValue(QStringLiteral("not an address"));
    QCOMPARE(rawSpy.count(), 0);
    QCOMPARE(fact.rawValue().toString(), QStringLiteral("10.0.0.1"));
}

// With sending switched off, valueChanged is held back while rawValueChanged still goes out for
// each change. Three sets therefore give three raw signals and one pending change.
void FactTest::deferredValueChanged()
{
    Fact fact(1, QStringLiteral("t"), FactMetaData::Double);
    fact.setSendValueChangedSignals(false);
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    fact.setRawValue(1.0);
    fact.setRawValue(2.0);
    fact.setRawValue(3.0);
    QCOMPARE(rawSpy.count(), 3);
    QCOMPARE(valueSpy.count(), 0);
    fact.sendDeferredValueChangedSignal();
    QCOMPARE(valueSpy.count(), 1);
    // The deferred signal carries the latest value; 1.0 and 2.0 are never reported through
    // valueChanged.
    QCOMPARE(valueSpy.at(0).at(0).toDouble(), 3.0);
    // The first call cleared the pending change, so a second call has nothing to send.
    fact.sendDeferredValueChangedSignal();
    QCOMPARE(valueSpy.count(), 1);

    // Switching sending back on does not flush a pending change.
    fact.setRawValue(4.0);
    fact.setSendValueChangedSignals(true);
    QCOMPARE(valueSpy.count(), 1);
    // The change to 4.0 is still marked as pending. Code that switches sending back on must call
    // sendDeferredValueChangedSignal itself if listeners should hear of it.
    QVERIFY(fact.deferredValueChangeSignal());
}

// _containerSetRawValue is the way in for values coming from the container side. It reports
// vehicleUpdated even when the value is the same, but neither signals the container back nor asks
// for a reboot.
void FactTest::containerSetRawValue()
{
    Fact fact(1, QStringLiteral("SYS_X"), FactMetaData::Int32);
    fact.metaData()->setVehicleRebootRequired(true);
    fact.setRawValue(3);
    // The setRawValue(3) above raised a reboot notice of its own, which would spoil the isEmpty
    // check at the end.
    _env->messages.clear();

    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy vehicleSpy(&fact, &Fact::vehicleUpdated);
    QSignalSpy containerSpy(&fact, &Fact::_containerRawValueChanged);

    fact._containerSetRawValue(3);
    QCOMPARE(vehicleSpy.count(), 1);
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(rawSpy.count(), 0);

    fact._containerSetRawValue(4);
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(rawSpy.count(), 1);
    // Two in total: one for the unchanged 3 and one for the 4.
    QCOMPARE(vehicleSpy.count(), 2);
    // An echo of _containerRawValueChanged here would send the container a value it has just
    // delivered.
    QCOMPARE(containerSpy.count(), 0);
    QVERIFY(_env->messages.isEmpty());
}

// A decimal count of -1 stands for "not set". Floating point values then use the short general
// form, while a count of zero or more gives fixed decimals.
void FactTest::text_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("float 2 decimals") << FactMetaData::Float << QVariant(1.5f) << 2 << "1.50";
    QTest::newRow("float no count") << FactMetaData::Float << QVariant(1.5f) << -1 << "1.5";
    QTest::newRow("float nan") << FactMetaData::Float << QVariant(std::numeric_limits<float>::quiet_NaN()) << 2 << "--.--";
    // Six significant digits are kept: 1234567 becomes 1.23457 times ten to the sixth.
    QTest::newRow("double g 6") << FactMetaData::Double << QVariant(1234567.0) << -1 << "1.23457e+06";
    QTest::newRow("double 0 decimals") << FactMetaData::Double << QVariant(2.4) << 0 << "2";
    QTest::newRow("double nan") << FactMetaData::Double << QVariant(nan) << 3 << "--.--";
    // The fraction is cut off, not rounded: 3725 s is 1 h (3600 s) with 125 s left, which is 2 min
    // 5 s. Rounding would give 01:02:06.
    QTest::newRow("elapsed 3725") << FactMetaData::ElapsedSeconds << QVariant(3725.9) << -1 << "01:02:05";
    // Hours do not wrap at a day: 90000 / 3600 = 25.
    QTest::newRow("elapsed past a day") << FactMetaData::ElapsedSeconds << QVariant(90000.0) << -1 << "25:00:00";
    QTest::newRow("elapsed zero") << FactMetaData::ElapsedSeconds << QVariant(0.0) << -1 << "00:00:00";
    QTest::newRow("elapsed nan") << FactMetaData::ElapsedSeconds << QVariant(nan) << -1 << "--:--:--";
    QTest::newRow("bool") << FactMetaData::Bool << QVariant(true) << -1 << "true";
    // The decimal count has no effect on integers or strings, so the 2 here leaves the text alone.
    QTest::newRow("int") << FactMetaData::Int32 << QVariant(-42) << 2 << "-42";
    QTest::newRow("string") << FactMetaData::String << QVariant("abc") << 2 << "abc";
}

void FactTest::text()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    Fact fact(1, QStringLiteral("x"), type);
    fact.metaData()->setDecimalPlaces(decimals);
    // A plain setRawValue would skip a value equal to the one already held, so the set is forced
    // to treat all rows alike.
    fact.forceSetRawValue(value);
    QCOMPARE(fact.cookedValueString(), expected);
    // No translation is set up between raw and cooked values here, so both texts must agree.
    QCOMPARE(fact.rawValueString(), expected);
}

// Ordinary values are written with 18 decimals, which exposes the stored binary value: 0.2f is
// really 0.20000000298..., and the double 0.1 ends in a 6 after rounding.
void FactTest::fullPrecisionText_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("float 0.2") << FactMetaData::Float << QVariant(0.2f) << "0.200000002980232239";
    QTest::newRow("float negative") << FactMetaData::Float << QVariant(-1.5f) << "-1.500000000000000000";
    QTest::newRow("float zero") << FactMetaData::Float << QVariant(0.0f) << "0.000000000000000000";
    QTest::newRow("double 0.1") << FactMetaData::Double << QVariant(0.1) << "0.100000000000000006";
    // About 1.18e-38, which would be nothing but zeros at 18 decimals. The text switches to
    // general form with 9 significant digits, enough to restore any float.
    QTest::newRow("float smallest normal") << FactMetaData::Float << QVariant(std::numeric_limits<float>::min())
                                           << QString::number(static_cast<double>(std::numeric_limits<float>::min()), 'g', 9);
    // The same switch for a double, where 17 significant digits are needed to read back the exact
    // value.
    QTest::newRow("double 1e-30") << FactMetaData::Double << QVariant(1e-30) << QString::number(1e-30, 'g', 17);
    QTest::newRow("float nan") << FactMetaData::Float << QVariant(std::numeric_limits<float>::quiet_NaN()) << "--.--";
    QTest::newRow("int") << FactMetaData::Int32 << QVariant(-7) << "-7";
}

void FactTest::fullPrecisionText()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    Fact fact(1, QStringLiteral("x"), type);
    fact.forceSetRawValue(value);
    const QString text = fact.rawValueStringFullPrecision();
    QCOMPARE(text, expected);
    // Whatever the form, the text reads back as the same value.
    if (type == FactMetaData::Float && text != QStringLiteral("--.--")) {
        // The NaN row is left out above because "--.--" does not parse as a number.
        QCOMPARE(text.toFloat(), value.toFloat());
    } else if (type == FactMetaData::Double) {
        QCOMPARE(text.toDouble(), value.toDouble());
    }
}

void FactTest::enumUnknownValueStaysWithFact()
{
    // Two facts share one metadata object, as parameters of one kind do.
    FactMetaData shared(FactMetaData::Uint8, QStringLiteral("MODE"));
    shared.setEnumInfo({ QStringLiteral("Off"), QStringLiteral("On") }, { QVariant(0u), QVariant(1u) });
    Fact first(1, QStringLiteral("MODE"), FactMetaData::Uint8);
    Fact second(2, QStringLiteral("MODE"), FactMetaData::Uint8);
    first.setMetaData(&shared);
    second.setMetaData(&shared);
    // 7 is not among the choices 0 and 1, whereas the 1 given to the second fact is.
    first.setRawValue(7);
    second.setRawValue(1);

    QSignalSpy enumsSpy(&first, &Fact::enumsChanged);
    // Asking for the index has a side effect: a value missing from the choices is appended as an
    // extra entry, here third after "Off" and "On", and enumsChanged is emitted.
    QCOMPARE(first.enumIndex(), 2);
    QCOMPARE(enumsSpy.count(), 1);
    QCOMPARE(first.enumStrings().last(), QStringLiteral("Unknown: 7"));
    QCOMPARE(first.enumStringValue(), QStringLiteral("Unknown: 7"));
    // The entry now exists, so a repeated query finds it and must not signal again; otherwise a
    // view that re-reads the index on enumsChanged could loop.
    QCOMPARE(first.enumIndex(), 2);
    QCOMPARE(enumsSpy.count(), 1);
    QVERIFY(first.hasUnknowns());

    // The shared metadata and the other fact never see the entry.
    QCOMPARE(shared.enumStrings().count(), 2);
    QCOMPARE(second.enumStrings().count(), 2);
    QVERIFY(!second.hasUnknowns());
}

void FactTest::removeUnknownsKeepsCurrent()
{
    Fact fact(1, QStringLiteral("e"), FactMetaData::Int32);
    fact.setEnumInfo({ QStringLiteral("a"), QStringLiteral("b") }, { 1, 2 });
    fact.setRawValue(7);
    QCOMPARE(fact.enumIndex(), 2);
    fact.removeUnknowns();
    // The fact still holds 7, so its entry survives: two known choices plus one. Dropping it would
    // leave the current value without an index.
    QCOMPARE(fact.enumStrings().count(), 3);

    fact.setRawValue(8);
    // The entry for 7 is still in the list at index 2, so the new one for 8 lands at 3.
    QCOMPARE(fact.enumIndex(), 3);
    fact.removeUnknowns();
    // Now 7 is stale and goes, while 8 is kept because it is the current value.
    QCOMPARE(fact.enumStrings(), QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Unknown: 8") }));
}

void FactTest::doubleEnumTolerance()
{
    Fact fact(1, QStringLiteral("d"), FactMetaData::Double);
    fact.setEnumInfo({ QStringLiteral("tenth"), QStringLiteral("half") }, { 0.1, 0.5 });
    // Off from 0.1 by 1e-10. Doubles are matched to choices with a tolerance, so this is the first
    // choice and not an unknown value.
    fact.setRawValue(0.1000000001);
    QCOMPARE(fact.enumIndex(), 0);
    QCOMPARE(fact.enumStringValue(), QStringLiteral("tenth"));
}

void FactTest::noEnumValues()
{
    Fact fact(1, QStringLiteral("v"), FactMetaData::Double);
    fact.metaData()->setDecimalPlaces(1);
    fact.setRawValue(2.26);
    // With no choices at all, nothing is appended as unknown: the index is -1 and the choice text
    // is empty.
    QCOMPARE(fact.enumIndex(), -1);
    QCOMPARE(fact.enumStringValue(), QString());
    // With no choice text to show, the value text takes its place, and 2.26 at one decimal gives
    // 2.3.
    QCOMPARE(fact.enumOrValueString(), QStringLiteral("2.3"));
}

void FactTest::setEnumIndexOutOfRange()
{
    Fact fact(1, QStringLiteral("e"), FactMetaData::Uint8);
    fact.setEnumInfo({ QStringLiteral("a"), QStringLiteral("b") }, { QVariant(3u), QVariant(4u) });
    fact.setEnumIndex(1);
    QCOMPARE(fact.rawValue().toUInt(), 4u);
    // ignoreMessage must be set up before the call that logs, and the test fails if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Enum index out of range"));
    fact.setEnumIndex(5);
    // An index outside the two choices is refused as a whole, so the 4 from index 1 remains.
    QCOMPARE(fact.rawValue().toUInt(), 4u);
    fact.setEnumStringValue(QStringLiteral("a"));
    QCOMPARE(fact.rawValue().toUInt(), 3u);
    // Choice names are matched by exact case: "A" finds nothing and the value stays at 3.
    fact.setEnumStringValue(QStringLiteral("A"));
    QCOMPARE(fact.rawValue().toUInt(), 3u);
}

// A name is listed when its bit is set in the raw value: 5 = 1 + 4 selects A and C.
void FactTest::bitmaskTexts_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("5") << 5 << QStringList({ "A", "C" });
    QTest::newRow("7") << 7 << QStringList({ "A", "B", "C" });
    QTest::newRow("0") << 0 << QStringList({ "Not value selected" });
    // 8 matches none of the masks 1, 2 and 4, so the result is the same placeholder as for 0.
    QTest::newRow("8 unknown bit") << 8 << QStringList({ "Not value selected" });
}

void FactTest::bitmaskTexts()
{
    QFETCH(int, raw);
    QFETCH(QStringList, expected);
    Fact fact(1, QStringLiteral("b"), FactMetaData::Uint32);
    fact.metaData()->setBitmaskInfo({ "A", "B", "C" }, { 1, 2, 4 });
    fact.setRawValue(raw);
    QCOMPARE(fact.selectedBitmaskStrings(), expected);
}

void FactTest::rebootNotices()
{
    Fact fact(1, QStringLiteral("SYS_AUTOSTART"), FactMetaData::Int32);
    fact.metaData()->setVehicleRebootRequired(true);
    fact.setRawValue(1);
    // The notice names the parameter and goes out with an empty title.
    QCOMPARE(_env->messages, QStringList(QStringLiteral("Change of parameter SYS_AUTOSTART requires a Vehicle reboot to take effect.")));
    QCOMPARE(_env->titles, QStringList(QString()));
    // Setting the same value again is no change, so no second notice appears.
    fact.setRawValue(1);
    QCOMPARE(_env->messages.count(), 1);
    fact.setRawValue(2);
    QCOMPARE(_env->messages.count(), 2);

    // The flag silences the notice for this fact alone; the value is still set.
    fact._setIgnoreVehicleRebootRequired(true);
    fact.setRawValue(3);
    QCOMPARE(_env->messages.count(), 2);
    fact._setIgnoreVehicleRebootRequired(false);

    // The environment's unit test flag suppresses notices too. The fact reads it at the time of
    // the change, so it can be switched while the fact exists.
    _env->unitTestMode = true;
    fact.setRawValue(4);
    QCOMPARE(_env->messages.count(), 2);
    _env->unitTestMode = false;

    // A fact whose signals are blocked says nothing of the change either.
    fact.blockSignals(true);
    fact.setRawValue(5);
    fact.blockSignals(false);
    QCOMPARE(fact.rawValue().toInt(), 5);
    QCOMPARE(_env->messages.count(), 2);

    // A restart of the application is announced by a different route: a logged warning that uses
    // the short description, not an entry in the environment's messages.
    Fact restart(0, QStringLiteral("units"), FactMetaData::Uint32);
    restart.metaData()->setOrvRebootRequired(true);
    restart.metaData()->setShortDescription(QStringLiteral("Speed units"));
    QTest::ignoreMessage(QtWarningMsg, "Change of 'Speed units' value requires restart of Skyloom to take effect.");
    restart.setRawValue(2);
    QCOMPARE(_env->messages.count(), 2);
}

void FactTest::validateAndClamp()
{
    Fact fact(1, QStringLiteral("v"), FactMetaData::Uint8);
    QCOMPARE(fact.validate(QStringLiteral("300"), false), QStringLiteral("Value must be within 0 and 255"));
    // With true as second argument the text only has to convert, so 300 passes although it lies
    // outside 0 to 255.
    QCOMPARE(fact.validate(QStringLiteral("300"), true), QString());
    QCOMPARE(fact.validate(QStringLiteral("x"), false), QStringLiteral("Invalid number"));
    fact.setMax(100);
    // 150 is pulled down to the new maximum of 100.
    QCOMPARE(fact.clamp(QStringLiteral("150")).toDouble(), 100.0);
    fact.setRawValue(42);
    // Text that is not a number cannot be clamped, so the fact's current value comes back instead.
    QCOMPARE(fact.clamp(QStringLiteral("nope")), QVariant(42u));
}

void FactTest::withoutMetaData()
{
    Fact fact(1, QStringLiteral("bare"), FactMetaData::Int32);
    // Without metadata the fact keeps working on fallbacks. Each query below logs one warning, so
    // each needs its own ignoreMessage just before it.
    fact.setMetaData(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Meta data pointer missing"));
    QCOMPARE(fact.validate(QStringLiteral("1"), false), QStringLiteral("Internal error: Meta data pointer missing"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Meta data pointer missing"));
    QCOMPARE(fact.decimalPlaces(), 3);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Meta data pointer missing"));
    // The fallback maximum is the plain number 1, not the limit of the fact's Int32 type.
    QCOMPARE(fact.rawMax(), QVariant(1));
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Meta data pointer missing"));
    fact.setRawValue(5);
    // A set needs the metadata to convert the value, so without it the call is dropped and no
    // signal is sent.
    QCOMPARE(rawSpy.count(), 0);
}

void FactTest::assignmentCopiesMetaDataObject()
{
    Fact source(3, QStringLiteral("src"), FactMetaData::Uint16);
    source.metaData()->setRawMax(99);
    source.setRawValue(7);
    Fact target(1, QStringLiteral("dst"), FactMetaData::Uint16);
    // Kept so that the test can tell whether assignment swaps the metadata object or fills the
    // existing one.
    FactMetaData* targetMetaData = target.metaData();
    target = source;
    QCOMPARE(target.name(), QStringLiteral("src"));
    QCOMPARE(target.componentId(), 3);
    QCOMPARE(target.rawValue().toUInt(), 7u);
    // Assignment copies the contents into the target's own object. Pointers to it that were taken
    // earlier stay valid and see the new limits.
    QCOMPARE(target.metaData(), targetMetaData);
    QCOMPARE(target.rawMax().toInt(), 99);
    // The two objects are separate after the copy: lowering the target's maximum to 5 leaves the
    // source at 99.
    targetMetaData->setRawMax(5);
    QCOMPARE(source.rawMax().toInt(), 99);
}

// Facts built without metadata of their own start out alike; whatever changes one
// fact's metadata (its own calls, its metadata object, a copy into it) changes that
// fact only, not the facts of the same type made before or after it.
void FactTest::changedMetaDataStaysWithFact_data()
{
    // The number picks the case of the switch in the test, so a new row needs a matching case
    // there.
    QTest::addColumn<int>("change");
    QTest::newRow("minimum") << 0;
    QTest::newRow("maximum") << 1;
    QTest::newRow("default") << 2;
    QTest::newRow("units") << 3;
    QTest::newRow("choices") << 4;
    QTest::newRow("metadata object") << 5;
    QTest::newRow("copied into") << 6;
    QTest::newRow("choice filtered out") << 7;
}

void FactTest::changedMetaDataStaysWithFact()
{
    QFETCH(int, change);
    // One fact is made before the change and another after it, so the test catches both a change
    // that reaches existing facts and one that alters the defaults for new ones.
    Fact before(0, QStringLiteral("before"), FactMetaData::Double);
    Fact changed(0, QStringLiteral("changed"), FactMetaData::Double);
    Fact source(0, QStringLiteral("source"), FactMetaData::Double);
    source.metaData()->setRawUnits(QStringLiteral("m/s"));
    source.metaData()->setDecimalPlaces(1);
    // Compares with a fresh metadata object instead of fixed numbers, so the type's own limits
    // need not be repeated here. A failing QCOMPARE returns from the lambda only; the test
    // function runs on but is still marked as failed.
    const auto untouched = [](Fact& fact) {
        FactMetaData fresh(FactMetaData::Double);
        QCOMPARE(fact.rawMin(), fresh.rawMin());
        QCOMPARE(fact.rawMax(), fresh.rawMax());
        QCOMPARE(fact.defaultValueAvailable(), false);
        QCOMPARE(fact.rawUnits(), QString());
        QCOMPARE(fact.decimalPlaces(), fresh.decimalPlaces());
        QCOMPARE(fact.enumStrings(), QStringList());
        QCOMPARE(fact.type(), FactMetaData::Double);
    };

    switch (change) {
    case 0:
        changed.setMin(-5.0);
        QCOMPARE(changed.rawMin().toDouble(), -5.0);
        break;
    case 1:
        changed.setMax(5.0);
        QCOMPARE(changed.rawMax().toDouble(), 5.0);
        break;
    case 2:
        changed.setDefault(2.5);
        QVERIFY(changed.defaultValueAvailable());
        QCOMPARE(changed.rawDefaultValue().toDouble(), 2.5);
        break;
    case 3:
        changed.setUnits(QStringLiteral("m"));
        QCOMPARE(changed.rawUnits(), QStringLiteral("m"));
        break;
    case 4:
        changed.setEnumInfo({ QStringLiteral("One"), QStringLiteral("Two") }, { 1.0, 2.0 });
        QCOMPARE(changed.enumStrings(), QStringList({ QStringLiteral("One"), QStringLiteral("Two") }));
        break;
    case 5:
        changed.metaData()->setDecimalPlaces(6);
        QCOMPARE(changed.decimalPlaces(), 6);
        break;
    case 6:
        changed = source;
        QCOMPARE(changed.rawUnits(), QStringLiteral("m/s"));
        QCOMPARE(changed.decimalPlaces(), 1);
        // Copying takes over the contents, never the pointer, or later edits to one fact would
        // show in the other.
        QVERIFY(changed.metaData() != source.metaData());
        break;
    case 7:
        changed.setEnumInfo({ QStringLiteral("One"), QStringLiteral("Two") }, { 1.0, 2.0 });
        changed.filterOutValue(1.0);
        // Filtering takes the choice out of the filtered list, so just "Two" remains there.
        QCOMPARE(changed.enumStringsFiltered(), QStringList({ QStringLiteral("Two") }));
        break;
    }
    // Has to be built after the switch; made earlier, it could not show whether the change leaked
    // into the defaults.
    Fact after(0, QStringLiteral("after"), FactMetaData::Double);
    untouched(before);
    untouched(after);
    // Each fact's own metadata object is its own.
    QVERIFY(before.metaData() != after.metaData());
    QVERIFY(before.metaData() != changed.metaData());
    // A write through one fact's metadata object must not reach another fact of the same type.
    before.metaData()->setRawUnits(QStringLiteral("s"));
    QCOMPARE(after.rawUnits(), QString());
}

// The row count is the number of values plus one marker row at each end. 0 to 20 in steps of 1 is
// 21 values, so 23 rows, and 5 sits at row 6: one marker and the five values 0 to 4 come before
// it.
void FactTest::sliderModel_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("initialRow");
    QTest::newRow("5 in 0..20") << 5.0 << 0.0 << 20.0 << 23 << 6;
    // At most 100 steps are offered on each side of the value: 100 + 1 + 100 + 2 markers = 203
    // rows, with the value at row 101.
    QTest::newRow("capped both sides") << 0.0 << -10000.0 << 10000.0 << 203 << 101;
    // Nothing lies below the minimum, so the value comes right after the first marker; 0 to 3 plus
    // two markers is 6 rows.
    QTest::newRow("at the minimum") << 0.0 << 0.0 << 3.0 << 6 << 1;
}

void FactTest::sliderModel()
{
    QFETCH(double, value);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, rows);
    QFETCH(int, initialRow);
    Fact fact(1, QStringLiteral("s"), FactMetaData::Double);
    fact.metaData()->setRawMin(min);
    fact.metaData()->setRawMax(max);
    fact.metaData()->setRawIncrement(1.0);
    fact.metaData()->setDecimalPlaces(0);
    fact.setRawValue(value);
    FactValueSliderListModel* model = fact.valueSliderModel();
    // The model is made once per fact, so views that ask again share the same one.
    QCOMPARE(fact.valueSliderModel(), model);
    QCOMPARE(model->resetInitialValue(), initialRow);
    QCOMPARE(model->rowCount(), rows);
    const QModelIndex first = model->index(0, 0);
    QCOMPARE(model->data(first, Qt::UserRole).toString(), QStringLiteral(">>>"));
    QCOMPARE(model->data(model->index(rows - 1, 0), Qt::UserRole).toString(), QStringLiteral("<<<"));
    QCOMPARE(model->valueAtModelIndex(initialRow), value);
    // Row 1 holds the lowest value on offer: 5 - (6 - 1) = 0 in the first data row, and 0 - (101 -
    // 1) = -100 in the capped one.
    QCOMPARE(model->valueAtModelIndex(1), initialRow == 1 ? value : value - (initialRow - 1));
    // The texts are served under the user role; the display role yields nothing.
    QVERIFY(!model->data(first, Qt::DisplayRole).isValid());
}

void FactTest::sliderModelKeepsWindowForSameValue()
{
    Fact fact(1, QStringLiteral("s"), FactMetaData::Double);
    fact.metaData()->setRawMin(0.0);
    fact.metaData()->setRawMax(20.0);
    fact.setRawValue(5.0);
    FactValueSliderListModel* model = fact.valueSliderModel();
    QCOMPARE(model->resetInitialValue(), 6);
    // Created after the first reset, so it records only rows taken out by the later ones.
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QCOMPARE(model->resetInitialValue(), 6);
    // No rows were removed, which means that an unchanged value leaves the window as it is and a
    // view keeps its position.
    QCOMPARE(removed.count(), 0);
    fact.setRawValue(6.0);
    QCOMPARE(model->resetInitialValue(), 7);
    // A new value rebuilds the window, and the old rows go in a single removal.
    QCOMPARE(removed.count(), 1);
}

void FactTest::sliderModelPrecision()
{
    Fact big(1, QStringLiteral("big"), FactMetaData::Double);
    big.metaData()->setDecimalPlaces(2);
    big.setRawValue(1234.56);
    FactValueSliderListModel* bigModel = big.valueSliderModel();
    const int bigRow = bigModel->resetInitialValue();
    // At this size the model works in whole numbers despite the two decimal places: 1234.56 rounds
    // to 1235.
    QCOMPARE(bigModel->valueAtModelIndex(bigRow), 1235.0);
    QCOMPARE(bigModel->initialValueAtPrecision(), 1235.0);

    Fact small(1, QStringLiteral("small"), FactMetaData::Double);
    small.metaData()->setDecimalPlaces(2);
    small.metaData()->setRawMin(0.0);
    small.metaData()->setRawMax(20.0);
    small.setRawValue(12.375);
    FactValueSliderListModel* smallModel = small.valueSliderModel();
    const int smallRow = smallModel->resetInitialValue();
    // The rows go in tenths here, so 12.375 is offered as 12.4.
    QCOMPARE(smallModel->valueAtModelIndex(smallRow), 12.4);
    // The precise initial value keeps the two decimal places of the metadata, 12.38, and so can
    // differ from the value in its row.
    QCOMPARE(smallModel->initialValueAtPrecision(), 12.38);
}

QTEST_GUILESS_MAIN(FactTest)
#include "FactTest.moc"

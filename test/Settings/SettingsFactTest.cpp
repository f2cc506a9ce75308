/*
 * Checks which value a SettingsFact takes at construction, from the settings file or from its
 * metadata, and what later changes write back. Construction does the reading, so a test that needs
 * a stored value, a special environment or unit test mode sets it up first, then builds the fact
 * and compares both the fact and QSettings. init() and cleanup() give every run its own file,
 * environment and owner object, so nothing stored by one test reaches the next. Functions ending
 * in _data supply rows to the test of the same name.
 */
#include "FactTestSupport.h"
#include "SettingsFact.h"

#include <QtTest/QtTest>

#include <memory>

class SettingsFactTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase() runs once before everything else, init()
    // and cleanup() around each test function and, for a data-driven one, around each row.
    void initTestCase();
    void init();
    void cleanup();

    void defaultWritesNothing();
    void storedValueTheMetadataRefuses_data();
    void storedValueTheMetadataRefuses();
    void refusedValueGivesWayToTheGivenOne();
    void storedValueWinsOverDefault();
    void hiddenSettingTakesDefault();
    void noDefaultNeitherReadNorWritten();
    void sameValueWritesNothing();
    void rootGroupKeysAtFileRoot();
    void userOverride_data();
    void userOverride();
    void userOverrideReadBack();
    void unitTestModeNeverTouchesFile();
    void sessionValueLeavesTheFileAlone();

private:
    // Builds metadata owned by _owner, so callers never delete it. An invalid QVariant as
    // defaultValue means "no default at all", which is different from a default of zero.
    FactMetaData* _metaData(FactMetaData::ValueType_t type, const char* name, const QVariant& defaultValue, bool saveUserOverride = false);

    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
    // Raw pointer, valid only between init() and cleanup(). The facts in the tests are locals and
    // are gone before cleanup() deletes it.
    QObject* _owner = nullptr;
};

void SettingsFactTest::initTestCase()
{
    initFactTestApplication();
}

void SettingsFactTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    FactEnvironment::install(_env.get());
    _owner = new QObject;
}

void SettingsFactTest::cleanup()
{
    // The order matters: the objects under _owner go while the environment is still installed, the
    // installed pointer is cleared before the environment it points to is destroyed, and the
    // settings file goes last.
    delete _owner;
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

FactMetaData* SettingsFactTest::_metaData(FactMetaData::ValueType_t type, const char* name, const QVariant& defaultValue, bool saveUserOverride)
{
    auto* metaData = new FactMetaData(type, QString(name), _owner);
    // Without this check an invalid variant would be handed over as a default, and
    // noDefaultNeitherReadNorWritten() relies on none being set.
    if (defaultValue.isValid()) {
        metaData->setRawDefaultValue(defaultValue);
    }
    metaData->setSaveUserOverride(saveUserOverride);
    return metaData;
}

void SettingsFactTest::defaultWritesNothing()
{
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Uint32, "count", 7u), _owner);
    // With no key in the file the default is only held in memory. The key appears with the first
    // real change, here from 7 to 9.
    QCOMPARE(fact.rawValue(), QVariant(7u));
    QVERIFY(!QSettings().contains(QStringLiteral("Group/count")));
    fact.setRawValue(9);
    QCOMPARE(QSettings().value(QStringLiteral("Group/count")).toUInt(), 9u);
    // Looks at the raw text as well, which pins the layout: the group becomes the section and the
    // metadata name the key.
    QVERIFY(_file->text().contains(QStringLiteral("[Group]\ncount=9")));
}

namespace {

// How the metadata of a row limits its setting.
struct Limits {
    // An invalid min or max leaves that side unset, and empty lists add no choices or bits.
    QVariant min;
    QVariant max;
    QVariantList choices;
    QVariantList bits;
};

} // namespace
// Lets a Limits travel through a QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope, hence outside the namespace.
Q_DECLARE_METATYPE(Limits)

// The settings file as another program (an editor, an older version) leaves it: one
// value under [Group], read by a setting of the row's type and metadata. A value the
// metadata allows is taken as stored; any other is refused, named in the log, and the
// default is taken and written into the file in its place.
void SettingsFactTest::storedValueTheMetadataRefuses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("expected");
    // Text the log gives as the reason. An empty string marks a row whose stored value is
    // accepted.
    QTest::addColumn<QString>("refusal");

    // Held as int because a value streamed into a row must have exactly the type of its column;
    // the test casts it back to the enum.
    const int u32 = FactMetaData::Uint32;
    const int u16 = FactMetaData::Uint16;
    const int i32 = FactMetaData::Int32;
    const int dbl = FactMetaData::Double;
    const Limits none;
    const Limits range{ 1000u, 5000u, {}, {} };
    const Limits signedRange{ -10, 10, {}, {} };
    const Limits oneToHundred{ 1.0, 100.0, {}, {} };
    const Limits choices{ QVariant(), QVariant(), { 0u, 1u, 2u }, {} };
    const Limits named{ QVariant(), QVariant(), { QStringLiteral("north"), QStringLiteral("south") }, {} };
    // Single bits that may be combined: together they cover 0 to 7, so 5 (4 + 1) is allowed
    // although it is not listed itself.
    const Limits bits{ QVariant(), QVariant(), {}, { 1u, 2u, 4u } };
    const QString number = QStringLiteral("Invalid number");
    const QString within = QStringLiteral("Value must be within 1000 and 5000");

    // Below the minimum, above the maximum, at both ends.
    QTest::newRow("below min") << u32 << range << QVariant(3500u) << "0" << QVariant(3500u) << within;
    QTest::newRow("just below min") << u32 << range << QVariant(3500u) << "999" << QVariant(3500u) << within;
    QTest::newRow("min kept") << u32 << range << QVariant(3500u) << "1000" << QVariant(1000u) << "";
    QTest::newRow("max kept") << u32 << range << QVariant(3500u) << "5000" << QVariant(5000u) << "";
    QTest::newRow("above max") << u32 << range << QVariant(3500u) << "5001" << QVariant(3500u) << within;
    QTest::newRow("signed below min") << i32 << signedRange << QVariant(0) << "-11" << QVariant(0) << "Value must be within -10 and 10";
    QTest::newRow("signed min kept") << i32 << signedRange << QVariant(0) << "-10" << QVariant(-10) << "";
    // No limits are set here, so the refusal comes from the range of the 16-bit type itself: 70000
    // is above 65535.
    QTest::newRow("above the type") << u16 << none << QVariant(14550u) << "70000" << QVariant(14550u) << "Value must be within 0 and 65535";
    QTest::newRow("double below min") << dbl << oneToHundred << QVariant(2.0) << "0.5" << QVariant(2.0) << "Value must be within 1 and 100";
    QTest::newRow("double kept") << dbl << oneToHundred << QVariant(2.0) << "1.5" << QVariant(1.5) << "";
    // Every ordered comparison with NaN is false, so a plain "below min or above max" test would
    // let it through. This row makes sure it is refused.
    QTest::newRow("double nan") << dbl << oneToHundred << QVariant(2.0) << "nan" << QVariant(2.0) << "Value must be within 1 and 100";
    // Not of the type.
    QTest::newRow("text for a number") << u32 << none << QVariant(7u) << "abc" << QVariant(7u) << number;
    // Refused as a number, not as out of range: the text has to convert to the unsigned type
    // before the limits are looked at.
    QTest::newRow("negative for unsigned") << u32 << range << QVariant(3500u) << "-1" << QVariant(3500u) << number;
    // 1500.5 lies between 1000 and 5000, yet it is refused instead of being rounded or cut to
    // 1500.
    QTest::newRow("fraction for integer") << u32 << range << QVariant(3500u) << "1500.5" << QVariant(3500u) << number;
    // A key that is present with nothing after the equals sign counts as a stored value and is
    // refused, unlike a missing key, which takes the default silently.
    QTest::newRow("empty for a number") << u32 << range << QVariant(3500u) << "" << QVariant(3500u) << number;
    QTest::newRow("word for bool") << int(FactMetaData::Bool) << none << QVariant(false) << "maybe" << QVariant(false) << "Not true or false";
    QTest::newRow("bool kept") << int(FactMetaData::Bool) << none << QVariant(false) << "true" << QVariant(true) << "";
    QTest::newRow("not an ip") << int(FactMetaData::IPAddress) << none << QVariant(QStringLiteral("127.0.0.1")) << "10.0.0.300"
                               << QVariant(QStringLiteral("127.0.0.1")) << "Not an IP address";
    QTest::newRow("any text") << int(FactMetaData::String) << none << QVariant(QStringLiteral("x")) << "any text at all"
                              << QVariant(QStringLiteral("any text at all")) << "";
    // Not one of the choices.
    QTest::newRow("not a choice") << u32 << choices << QVariant(0u) << "5" << QVariant(0u) << "Not one of the choices";
    QTest::newRow("choice kept") << u32 << choices << QVariant(0u) << "2" << QVariant(2u) << "";
    QTest::newRow("not a named choice") << int(FactMetaData::String) << named << QVariant(QStringLiteral("north")) << "east"
                                        << QVariant(QStringLiteral("north")) << "Not one of the choices";
    // 9 is 8 + 1. Bit 1 is known but 8 is not, and one unknown bit refuses the whole value; the
    // known part is not kept.
    QTest::newRow("bits beside the choices") << u32 << bits << QVariant(1u) << "9" << QVariant(1u) << "Holds bits that are none of the choices";
    QTest::newRow("bits kept") << u32 << bits << QVariant(1u) << "5" << QVariant(5u) << "";
}

void SettingsFactTest::storedValueTheMetadataRefuses()
{
    QFETCH(int, type);
    QFETCH(Limits, limits);
    QFETCH(QVariant, defaultValue);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);
    QFETCH(QString, refusal);

    auto* metaData = new FactMetaData(static_cast<FactMetaData::ValueType_t>(type), QStringLiteral("value"), _owner);
    if (limits.min.isValid()) {
        metaData->setRawMin(limits.min);
    }
    if (limits.max.isValid()) {
        metaData->setRawMax(limits.max);
    }
    // The names are made up from the index, since only the values decide whether a stored value is
    // accepted.
    for (int i = 0; i < limits.choices.size(); i++) {
        metaData->addEnumInfo(QStringLiteral("choice %1").arg(i), limits.choices[i]);
    }
    for (int i = 0; i < limits.bits.size(); i++) {
        metaData->addBitmaskInfo(QStringLiteral("bit %1").arg(i), limits.bits[i]);
    }
    metaData->setRawDefaultValue(defaultValue);
    // Written as plain text and before the fact exists, so the stored form is exactly that of the
    // row, even where QSettings would not write it that way.
    _file->writeText(QStringLiteral("[Group]\nvalue=%1\n").arg(stored));

    if (!refusal.isEmpty()) {
        // Must be registered before the constructor logs. It also acts as a check, because Qt Test
        // fails the test if the announced message never arrives. For the row "below min" it reads:
        // Settings value Group/value refused: "0" Value must be within 1000 and 5000 - the default
        // 3500 is used.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Settings value Group/value refused: \"%1\" %2 - the default %3 is used")
                                                          .arg(stored, refusal, defaultValue.toString())));
    }
    SettingsFact fact(QStringLiteral("Group"), metaData, _owner);
    QCOMPARE(fact.rawValue(), expected);
    // The file holds the value taken: the default in place of a refused one, the stored
    // text as it was otherwise.
    QSettings().sync();
    QSettings reread(_file->iniPath(), QSettings::IniFormat);
    // Compared as text, so an accepted value must keep its spelling. The row "double kept" still
    // reads 1.5, while "double below min" now reads 2, the text form of the default 2.0.
    QCOMPARE(reread.value(QStringLiteral("Group/value")).toString(), refusal.isEmpty() ? stored : defaultValue.toString());
}

// A setting with a replacement of its own for a refused value takes that one, not its
// default.
void SettingsFactTest::refusedValueGivesWayToTheGivenOne()
{
    FactMetaData* metaData = _metaData(FactMetaData::String, "source", QStringLiteral("stream"));
    metaData->setEnumInfo({ QStringLiteral("off"), QStringLiteral("stream") }, { QStringLiteral("off"), QStringLiteral("stream") });
    _file->writeText(QStringLiteral("[Group]\nsource=camera\n"));
    QTest::ignoreMessage(QtWarningMsg, "Settings value Group/source refused: \"camera\" Not one of the choices - off is used");
    // The fourth argument is the replacement. The default "stream" is a valid choice too, so
    // getting "off" shows which of the two wins, and the log text then leaves out "the default".
    SettingsFact fact(QStringLiteral("Group"), metaData, _owner, QStringLiteral("off"));
    QCOMPARE(fact.rawValue().toString(), QStringLiteral("off"));
    QVERIFY(_file->text().contains(QStringLiteral("source=off")));
}

void SettingsFactTest::storedValueWinsOverDefault()
{
    // 0.25 has an exact binary form, so the trip through the settings can be compared without a
    // tolerance.
    QSettings().setValue(QStringLiteral("Group/ratio"), 0.25);
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Double, "ratio", 1.0), _owner);
    QCOMPARE(fact.rawValue(), QVariant(0.25));
}

// An environment whose core plugin hides one setting and changes its default.
class HidingEnvironment : public TestFactEnvironment
{
public:
    // The return value decides whether the setting is visible. The metadata comes by reference, so
    // the default set here is the one the fact goes on to use; every other setting passes
    // unchanged and visible.
    bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData) override
    {
        if (settingsGroup == QLatin1String("LinkManager") && metaData.name() == QLatin1String("udpListenPort")) {
            metaData.setRawDefaultValue(14551u);
            return false;
        }
        return true;
    }
};

void SettingsFactTest::hiddenSettingTakesDefault()
{
    HidingEnvironment hiding;
    // Has to be installed before the fact is built, since the constructor is where the metadata
    // gets adjusted.
    FactEnvironment::install(&hiding);
    QSettings().setValue(QStringLiteral("LinkManager/udpListenPort"), 15000);
    SettingsFact fact(QStringLiteral("LinkManager"), _metaData(FactMetaData::Uint32, "udpListenPort", 14550u), _owner);
    QVERIFY(!fact.visible());
    // 15000 was stored and is a valid number, but a hidden setting ignores it. The adjusted
    // default 14551 replaces both the 14550 given in the metadata and the 15000 in the file.
    QCOMPARE(fact.rawValue(), QVariant(14551u));
    QCOMPARE(QSettings().value(QStringLiteral("LinkManager/udpListenPort")).toUInt(), 14551u);
    // The local environment dies at the end of this function, so the shared one is put back first.
    FactEnvironment::install(_env.get());
}

void SettingsFactTest::noDefaultNeitherReadNorWritten()
{
    QSettings().setValue(QStringLiteral("Group/free"), 42);
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Int32, "free", QVariant()), _owner);
    // The stored 42 is not picked up, and the fact starts at the zero of its type. Later changes
    // are stored as usual.
    QCOMPARE(fact.rawValue(), QVariant(0));
    fact.setRawValue(3);
    QCOMPARE(QSettings().value(QStringLiteral("Group/free")).toInt(), 3);
}

void SettingsFactTest::sameValueWritesNothing()
{
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Int32, "same", 4), _owner);
    fact.setRawValue(4);
    QVERIFY(!QSettings().contains(QStringLiteral("Group/same")));
    // setRawValue() stops when the value equals the one held, while the forced variant writes
    // regardless. That is the way to get a value equal to the default into the file.
    fact.forceSetRawValue(4);
    QCOMPARE(QSettings().value(QStringLiteral("Group/same")).toInt(), 4);
}

void SettingsFactTest::rootGroupKeysAtFileRoot()
{
    SettingsFact fact(QString(), _metaData(FactMetaData::String, "savePath", QStringLiteral("")), _owner);
    fact.setRawValue(QStringLiteral("/tmp/x"));
    // An empty group gives the bare key, with no group prefix or section.
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), QStringLiteral("/tmp/x"));
    QVERIFY(!QSettings().childGroups().contains(QStringLiteral("App")));
}

void SettingsFactTest::userOverride_data()
{
    QTest::addColumn<bool>("saveUserOverride");
    QTest::addColumn<bool>("guiEdit");
    // Whether the separate _UserOverride key is expected. It takes both conditions: metadata that
    // asks for it and an edit through a Gui setter.
    QTest::addColumn<bool>("keyWritten");
    QTest::newRow("gui edit with override") << true << true << true;
    QTest::newRow("code set with override") << true << false << false;
    QTest::newRow("gui edit without override") << false << true << false;
}

void SettingsFactTest::userOverride()
{
    QFETCH(bool, saveUserOverride);
    QFETCH(bool, guiEdit);
    QFETCH(bool, keyWritten);
    SettingsFact fact(QStringLiteral("PlanView"), _metaData(FactMetaData::Uint32, "missionAltitudeMode", 0u, saveUserOverride), _owner);
    // Attached before the edit, so the single change of the flag is counted.
    QSignalSpy overrideSpy(&fact, &SettingsFact::userOverrideChanged);
    if (guiEdit) {
        fact.setCookedValueGui(2);
    } else {
        fact.setCookedValue(2);
    }
    QSettings settings;
    // The value itself is stored in all three rows; only the flag depends on where the edit came
    // from.
    QCOMPARE(settings.value(QStringLiteral("PlanView/missionAltitudeMode")).toUInt(), 2u);
    QCOMPARE(settings.contains(QStringLiteral("PlanView/missionAltitudeMode_UserOverride")), keyWritten);
    if (keyWritten) {
        QCOMPARE(settings.value(QStringLiteral("PlanView/missionAltitudeMode_UserOverride")).toBool(), true);
    }
    QCOMPARE(fact.userOverride(), saveUserOverride && guiEdit);
    QCOMPARE(overrideSpy.count(), (saveUserOverride && guiEdit) ? 1 : 0);
}

void SettingsFactTest::userOverrideReadBack()
{
    {
        // The inner scope ends this fact before the second one is built, so what the second one
        // knows can only come from the settings.
        SettingsFact fact(QStringLiteral("PlanView"), _metaData(FactMetaData::Uint32, "missionAltitudeMode", 0u, true), _owner);
        // An edit to the value already held sets the flag in memory only...
        fact.setEnumIndexGui(0);
        QVERIFY(fact.userOverride());
        QVERIFY(!QSettings().contains(QStringLiteral("PlanView/missionAltitudeMode_UserOverride")));
        // ...and the key is written with the next stored change, from code or not.
        fact.setRawValue(3);
        QVERIFY(QSettings().value(QStringLiteral("PlanView/missionAltitudeMode_UserOverride")).toBool());
    }
    SettingsFact reread(QStringLiteral("PlanView"), _metaData(FactMetaData::Uint32, "missionAltitudeMode", 0u, true), _owner);
    // Both parts survive: the flag from its own key and the value 3 from the main one.
    QVERIFY(reread.userOverride());
    QCOMPARE(reread.rawValue(), QVariant(3u));
}

void SettingsFactTest::unitTestModeNeverTouchesFile()
{
    // Set before construction, because the read is skipped there as well: the fact shows its
    // default 7, not the stored 5, and the later 8 never reaches the settings.
    _env->unitTestMode = true;
    QSettings().setValue(QStringLiteral("Group/count"), 5);
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Uint32, "count", 7u), _owner);
    QCOMPARE(fact.rawValue(), QVariant(7u));
    fact.setRawValue(8);
    QCOMPARE(QSettings().value(QStringLiteral("Group/count")).toInt(), 5);
}

// A value for this run only: the file keeps what the operator stored, and the stored
// value comes back on request; the operator's next own change is stored as usual.
void SettingsFactTest::sessionValueLeavesTheFileAlone()
{
    QSettings().setValue(QStringLiteral("PlanView/altitude"), 50.0);
    SettingsFact fact(QStringLiteral("PlanView"), _metaData(FactMetaData::Double, "altitude", 20.0), _owner);
    QCOMPARE(fact.rawValue().toDouble(), 50.0);
    // Created after construction, so taking the stored 50 is not counted as a change.
    QSignalSpy changed(&fact, &Fact::rawValueChanged);

    fact.setRawValueForSession(100.0);
    QCOMPARE(fact.rawValue().toDouble(), 100.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("PlanView/altitude")).toDouble(), 50.0);
    // Read again, as at the next start: the stored value.
    SettingsFact again(QStringLiteral("PlanView"), _metaData(FactMetaData::Double, "altitude", 20.0), _owner);
    QCOMPARE(again.rawValue().toDouble(), 50.0);

    fact.revertToStoredValue();
    QCOMPARE(fact.rawValue().toDouble(), 50.0);
    QCOMPARE(changed.count(), 2);
    // The stored value is already held, so a second revert changes nothing and sends no signal.
    fact.revertToStoredValue();
    QCOMPARE(changed.count(), 2);

    // The operator's own change while a session value holds is stored, and is what a
    // revert keeps.
    fact.setRawValueForSession(100.0);
    // A normal set ends the session value and becomes the new stored one, so the revert below
    // stays at 120 and does not go back to 50.
    fact.setRawValue(120.0);
    QCOMPARE(QSettings().value(QStringLiteral("PlanView/altitude")).toDouble(), 120.0);
    fact.revertToStoredValue();
    QCOMPARE(fact.rawValue().toDouble(), 120.0);
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(SettingsFactTest)

#include "SettingsFactTest.moc"

#include "FactTestSupport.h"
#include "SettingsFact.h"

#include <QtTest/QtTest>

#include <memory>

class SettingsFactTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultWritesNothing();
    void storedTextThatDoesNotConvert();
    void storedEnumValueOutsideChoicesKept();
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
    FactMetaData* _metaData(FactMetaData::ValueType_t type, const char* name, const QVariant& defaultValue, bool saveUserOverride = false);

    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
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
    delete _owner;
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

FactMetaData* SettingsFactTest::_metaData(FactMetaData::ValueType_t type, const char* name, const QVariant& defaultValue, bool saveUserOverride)
{
    auto* metaData = new FactMetaData(type, QString(name), _owner);
    if (defaultValue.isValid()) {
        metaData->setRawDefaultValue(defaultValue);
    }
    metaData->setSaveUserOverride(saveUserOverride);
    return metaData;
}

void SettingsFactTest::defaultWritesNothing()
{
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Uint32, "count", 7u), _owner);
    QCOMPARE(fact.rawValue(), QVariant(7u));
    QVERIFY(!QSettings().contains(QStringLiteral("Group/count")));
    fact.setRawValue(9);
    QCOMPARE(QSettings().value(QStringLiteral("Group/count")).toUInt(), 9u);
    QVERIFY(_file->text().contains(QStringLiteral("[Group]\ncount=9")));
}

void SettingsFactTest::storedTextThatDoesNotConvert()
{
    QSettings().setValue(QStringLiteral("Group/count"), QStringLiteral("abc"));
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Uint32, "count", 7u), _owner);
    QCOMPARE(fact.rawValue(), QVariant(0u));
    QCOMPARE(QSettings().value(QStringLiteral("Group/count")).toString(), QStringLiteral("abc"));
}

void SettingsFactTest::storedEnumValueOutsideChoicesKept()
{
    FactMetaData* metaData = _metaData(FactMetaData::Uint32, "mode", 0u);
    metaData->setEnumInfo({ QStringLiteral("a"), QStringLiteral("b") }, { QVariant(0u), QVariant(1u) });
    QSettings().setValue(QStringLiteral("Group/mode"), 5);
    SettingsFact fact(QStringLiteral("Group"), metaData, _owner);
    QCOMPARE(fact.rawValue(), QVariant(5u));
    QCOMPARE(fact.enumStringValue(), QStringLiteral("Unknown: 5"));
}

void SettingsFactTest::storedValueWinsOverDefault()
{
    QSettings().setValue(QStringLiteral("Group/ratio"), 0.25);
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Double, "ratio", 1.0), _owner);
    QCOMPARE(fact.rawValue(), QVariant(0.25));
}

// An environment whose core plugin hides one setting and changes its default.
class HidingEnvironment : public TestFactEnvironment
{
public:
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
    FactEnvironment::install(&hiding);
    QSettings().setValue(QStringLiteral("LinkManager/udpListenPort"), 15000);
    SettingsFact fact(QStringLiteral("LinkManager"), _metaData(FactMetaData::Uint32, "udpListenPort", 14550u), _owner);
    QVERIFY(!fact.visible());
    QCOMPARE(fact.rawValue(), QVariant(14551u));
    QCOMPARE(QSettings().value(QStringLiteral("LinkManager/udpListenPort")).toUInt(), 14551u);
    FactEnvironment::install(_env.get());
}

void SettingsFactTest::noDefaultNeitherReadNorWritten()
{
    QSettings().setValue(QStringLiteral("Group/free"), 42);
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Int32, "free", QVariant()), _owner);
    QCOMPARE(fact.rawValue(), QVariant(0));
    fact.setRawValue(3);
    QCOMPARE(QSettings().value(QStringLiteral("Group/free")).toInt(), 3);
}

void SettingsFactTest::sameValueWritesNothing()
{
    SettingsFact fact(QStringLiteral("Group"), _metaData(FactMetaData::Int32, "same", 4), _owner);
    fact.setRawValue(4);
    QVERIFY(!QSettings().contains(QStringLiteral("Group/same")));
    fact.forceSetRawValue(4);
    QCOMPARE(QSettings().value(QStringLiteral("Group/same")).toInt(), 4);
}

void SettingsFactTest::rootGroupKeysAtFileRoot()
{
    SettingsFact fact(QString(), _metaData(FactMetaData::String, "savePath", QStringLiteral("")), _owner);
    fact.setRawValue(QStringLiteral("/tmp/x"));
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), QStringLiteral("/tmp/x"));
    QVERIFY(!QSettings().childGroups().contains(QStringLiteral("App")));
}

void SettingsFactTest::userOverride_data()
{
    QTest::addColumn<bool>("saveUserOverride");
    QTest::addColumn<bool>("guiEdit");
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
    QSignalSpy overrideSpy(&fact, &SettingsFact::userOverrideChanged);
    if (guiEdit) {
        fact.setCookedValueGui(2);
    } else {
        fact.setCookedValue(2);
    }
    QSettings settings;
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
    QVERIFY(reread.userOverride());
    QCOMPARE(reread.rawValue(), QVariant(3u));
}

void SettingsFactTest::unitTestModeNeverTouchesFile()
{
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
    fact.revertToStoredValue();
    QCOMPARE(changed.count(), 2);

    // The operator's own change while a session value holds is stored, and is what a
    // revert keeps.
    fact.setRawValueForSession(100.0);
    fact.setRawValue(120.0);
    QCOMPARE(QSettings().value(QStringLiteral("PlanView/altitude")).toDouble(), 120.0);
    fact.revertToStoredValue();
    QCOMPARE(fact.rawValue().toDouble(), 120.0);
}

QTEST_GUILESS_MAIN(SettingsFactTest)

#include "SettingsFactTest.moc"

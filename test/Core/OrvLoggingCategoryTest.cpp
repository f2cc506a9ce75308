/*
 * Checks the logging category register from outside, through the filter rule text it reports and
 * through what the installed rules do to real categories. A message handler catches that text as
 * it is logged and keeps the latest one in gLastRules, which the tests compare with text built by
 * expectedRules(). A typical test stores flags in an INI file or through the register, calls
 * setFilterRulesFromSettings() and then looks at gLastRules or isDebugEnabled(). Settings are
 * replaced for each test, but the register instance lives for the whole run, so the order of the
 * tests matters.
 */
#include "OrvLoggingCategory.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Categories of this test, registered statically like every program unit does.
ORV_LOGGING_CATEGORY(AlphaTestLog, "AlphaTestLog")
ORV_LOGGING_CATEGORY(BetaTestLog, "BetaTestLog")

namespace {

// Rule text of the latest rebuild, without the message prefix. init() empties it, so a test can't
// pass on the text left by the one before.
QString gLastRules;
QtMessageHandler gPreviousHandler = nullptr;

// Takes debug messages that start with the prefix and swallows them; everything else goes on to
// the handler that was installed before. The prefix must match the register's message exactly,
// including the trailing space, or gLastRules stays empty.
void captureRules(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString prefix = QStringLiteral("Filter rules ");
    if (type == QtDebugMsg && message.startsWith(prefix)) {
        gLastRules = message.mid(prefix.length());
        return;
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

// The text that the rules must have for the current registry order, with the
// categories in `on` switched on in the settings.
QString expectedRules(const QStringList& categories, const QStringList& on, const QString& tail)
{
    QString rules = QStringLiteral("*Log.debug=false\n");
    for (const QString& category : categories) {
        if (on.contains(category)) {
            rules += category + QStringLiteral(".debug=true\n");
        }
    }
    return rules + tail;
}

} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each test
// and each data row. Categories registered by one test are still present in the following ones, so
// moving a slot can change what another test sees.
class OrvLoggingCategoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void registrationOrderBeforeSorting();
    void freshSettingsSwitchEveryCategoryOff();
    void registeredCategoriesSorted();
    void metaObjectInterface();
    void flagsReadFromIniFile();
    void flagsWrittenToIniFile();
    void settingFlagDoesNotRebuildRules();
    void commandLineOptions_data();
    void commandLineOptions();
    void emptyOptionsKeepStoredOnes();
    void exampleWithFullForm();
    void installedRulesGovernCategories();
    void duplicateRegistration();

private:
    // Resolved anew on each call, because the path depends on the folder that init() set last.
    QString settingsFile() const { return QSettings().fileName(); }
    void writeIni(const QByteArray& text);

    // Owns the folder of the running test; destroying the object also deletes the folder from
    // disk.
    std::unique_ptr<QTemporaryDir> _settingsDir;
};

void OrvLoggingCategoryTest::initTestCase()
{
    // Names and default format have to be set before a default-constructed QSettings is used,
    // since it derives its file from them. The INI format also makes the store a plain file that
    // writeIni() can produce.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvLoggingCategoryTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    gPreviousHandler = qInstallMessageHandler(captureRules);
}

void OrvLoggingCategoryTest::init()
{
    // A fresh settings folder per test: no flags stored, nothing shared with the user.
    _settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(_settingsDir->isValid());
    // Affects only QSettings objects created afterwards. The file then lies below the temporary
    // folder, in SkyloomTest/OrvLoggingCategoryTest.ini.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
    // Stops the test before anything is written if the redirection did not take effect.
    QVERIFY(settingsFile().startsWith(_settingsDir->path()));
    gLastRules.clear();
}

void OrvLoggingCategoryTest::cleanup()
{
    _settingsDir.reset();
}

void OrvLoggingCategoryTest::cleanupTestCase()
{
    qInstallMessageHandler(gPreviousHandler);
}

// Replaces the whole settings file with the given text. The file is closed when the function
// returns, so the content is on disk before the caller goes on to the register.
void OrvLoggingCategoryTest::writeIni(const QByteArray& text)
{
    QFile file(settingsFile());
    // The folder named after the organization does not exist yet in a fresh temporary folder, and
    // open() would not create it.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), qint64(text.size()));
}

void OrvLoggingCategoryTest::registrationOrderBeforeSorting()
{
    // Must run first: registeredCategories() sorts the list for good.
    writeIni("[LoggingFilters]\nApplicationLog=true\nWarrantyLog=true\nFirmwareUpgradeLog=true\nFirmwareUpgradeVerboseLog=true\n"
             "MissionCommandsLog=true\nMissionItemLog=true\nParameterManagerLog=true\nGeotaggingLog=true\nRTKGPSLog=true\n"
             "ADSBVehicleManagerLog=true\nOnlineServicesLog=true\nLocalizationLog=true\nAlphaTestLog=true\nBetaTestLog=true\n");
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    QVERIFY(gLastRules.startsWith(QLatin1String("*Log.debug=false\n")));

    QStringList ruleNames;
    for (const QString& line : gLastRules.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Keeps what stands before the first dot: "AlphaTestLog.debug=true" becomes
        // "AlphaTestLog". The leading wildcard rule yields "*Log" at index 0.
        ruleNames.append(line.section(QLatin1Char('.'), 0, 0));
    }

    const QStringList shellCategories = {
        "ApplicationLog",     "WarrantyLog",         "FirmwareUpgradeLog",  "FirmwareUpgradeVerboseLog",
        "MissionCommandsLog", "MissionItemLog",      "ParameterManagerLog", "GeotaggingLog",
        "RTKGPSLog",          "ADSBVehicleManagerLog", "OnlineServicesLog", "LocalizationLog",
    };
    // Starting at -1 makes a missing first name fail too, as indexOf() then returns -1, which is
    // not greater. Other categories may stand between the listed ones; only the relative order
    // counts.
    int previous = -1;
    for (const QString& name : shellCategories) {
        const int index = ruleNames.indexOf(name);
        QVERIFY2(index > previous, qPrintable(name));
        previous = index;
    }
    // Needed before the order check, where an index of -1 would count as smaller than any real
    // one.
    QVERIFY(ruleNames.indexOf("AlphaTestLog") >= 0);
    // Static objects of one source file are initialized in the order of their definition, so Alpha
    // registers ahead of Beta.
    QVERIFY(ruleNames.indexOf("AlphaTestLog") < ruleNames.indexOf("BetaTestLog"));
}

void OrvLoggingCategoryTest::freshSettingsSwitchEveryCategoryOff()
{
    // Nothing stored: no debug output of any category, however many are registered.
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    QCOMPARE(registry->categoryLoggingOn("ApplicationLog"), false);
    // A name that was never registered reads as off, just like a registered one without a stored
    // flag.
    QCOMPARE(registry->categoryLoggingOn("NoSuchLog"), false);
    registry->setFilterRulesFromSettings(QString());
    // The exact comparison also requires that no command line options are in force yet, so this
    // test belongs before those that pass some.
    QCOMPARE(gLastRules, QStringLiteral("*Log.debug=false\n"));
    QVERIFY(!ApplicationLog().isDebugEnabled());
    QVERIFY(!ParameterManagerLog().isDebugEnabled());
    QVERIFY(!AlphaTestLog().isDebugEnabled());
    // Warnings stay on.
    QVERIFY(ApplicationLog().isWarningEnabled());

    // Switched on by the user, a category logs once the rules are rebuilt.
    registry->setCategoryLoggingOn("AlphaTestLog", true);
    registry->setFilterRulesFromSettings(QString());
    QCOMPARE(gLastRules, QStringLiteral("*Log.debug=false\nAlphaTestLog.debug=true\n"));
    QVERIFY(AlphaTestLog().isDebugEnabled());
    QVERIFY(!BetaTestLog().isDebugEnabled());
}

void OrvLoggingCategoryTest::registeredCategoriesSorted()
{
    OrvLoggingCategoryRegister::instance()->registerCategory("lowercaseTestLog");
    const QStringList categories = OrvLoggingCategoryRegister::instance()->registeredCategories();

    // The second letters decide: 'D' is 0x44 and 'p' is 0x70, so a case-insensitive sort would
    // give the same order here.
    QVERIFY(categories.indexOf("ADSBVehicleManagerLog") < categories.indexOf("ApplicationLog"));
    // Code-unit order: every upper-case initial before a lower-case one.
    QCOMPARE(categories.last(), QStringLiteral("lowercaseTestLog"));
    QStringList sorted = categories;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(categories, sorted);

    // The registry itself is now sorted: the rules follow the same order.
    for (const QString& category : categories) {
        // With all flags on, each category has its line, which makes the full order visible in the
        // text.
        OrvLoggingCategoryRegister::instance()->setCategoryLoggingOn(category, true);
    }
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    QCOMPARE(gLastRules, expectedRules(categories, categories, QString()));
}

void OrvLoggingCategoryTest::metaObjectInterface()
{
    const QMetaObject* meta = OrvLoggingCategoryRegister::instance()->metaObject();
    QStringList ownMethods;
    // Starting at methodOffset() skips what is inherited from QObject. The list holds signals,
    // slots and invokable methods, so registerCategory() and setFilterRulesFromSettings() must
    // stay ordinary C++ methods for this test to pass.
    for (int i = meta->methodOffset(); i < meta->methodCount(); i++) {
        ownMethods.append(QString::fromLatin1(meta->method(i).methodSignature()));
    }
    ownMethods.sort();
    QCOMPARE(ownMethods, QStringList({"categoryLoggingOn(QString)", "registeredCategories()",
                                      "setCategoryLoggingOn(QString,bool)"}));
    // Equal values mean that the class adds no properties to those of its base.
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
}

void OrvLoggingCategoryTest::flagsReadFromIniFile()
{
    writeIni("[LoggingFilters]\nApplicationLog=false\nWarrantyLog=true\nNoSuchLog=false\n");
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();

    QCOMPARE(registry->categoryLoggingOn("ApplicationLog"), false);
    QCOMPARE(registry->categoryLoggingOn("WarrantyLog"), true);
    QCOMPARE(registry->categoryLoggingOn("MissionItemLog"), false); // no key: off

    registry->setFilterRulesFromSettings(QString());
    const QStringList categories = registry->registeredCategories();
    QCOMPARE(gLastRules, expectedRules(categories, {"WarrantyLog"}, QString()));
    // The file has a key for this name, yet no rule mentions it, as it is not a registered
    // category.
    QVERIFY(!gLastRules.contains("NoSuchLog"));
}

void OrvLoggingCategoryTest::flagsWrittenToIniFile()
{
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->setCategoryLoggingOn("GeotaggingLog", false);
    registry->setCategoryLoggingOn("RTKGPSLog", true);
    QCOMPARE(registry->categoryLoggingOn("GeotaggingLog"), false);

    QSettings reread(settingsFile(), QSettings::IniFormat);
    QCOMPARE(reread.childGroups(), QStringList{"LoggingFilters"});
    reread.beginGroup("LoggingFilters");
    QCOMPARE(reread.value("GeotaggingLog").toBool(), false);
    QCOMPARE(reread.value("RTKGPSLog").toBool(), true);
}

// Storing a flag and applying it are separate steps: a category keeps its old state until the
// rules are rebuilt.
void OrvLoggingCategoryTest::settingFlagDoesNotRebuildRules()
{
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->setFilterRulesFromSettings(QString());
    QVERIFY(!ApplicationLog().isDebugEnabled());

    registry->setCategoryLoggingOn("ApplicationLog", true);
    QVERIFY(!ApplicationLog().isDebugEnabled());

    registry->setFilterRulesFromSettings(QString());
    QVERIFY(ApplicationLog().isDebugEnabled());
}

// Each row pairs an option string with the rules it must add after the stored flags. "full" has
// its special meaning only as the first entry and in lower case; the names after it are then
// switched off instead of on. Names need not be registered, and parts are taken literally,
// including empty ones and leading spaces.
void OrvLoggingCategoryTest::commandLineOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("tail");

    QTest::newRow("list") << "Foo,Bar" << "Foo.debug=true\nBar.debug=true\n";
    QTest::newRow("full alone") << "full" << "*Log.debug=true\n";
    QTest::newRow("full with exclusions") << "full,Foo,Bar" << "*Log.debug=true\nFoo.debug=false\nBar.debug=false\n";
    QTest::newRow("Full is not full") << "Full,Foo" << "Full.debug=true\nFoo.debug=true\n";
    QTest::newRow("empty part") << "A,,B" << "A.debug=true\n.debug=true\nB.debug=true\n";
    QTest::newRow("no trimming") << "A, B" << "A.debug=true\n B.debug=true\n";
    QTest::newRow("full later is a name") << "Foo,full" << "Foo.debug=true\nfull.debug=true\n";
}

void OrvLoggingCategoryTest::commandLineOptions()
{
    QFETCH(QString, options);
    QFETCH(QString, tail);

    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->setFilterRulesFromSettings(options);
    // init() runs before each row, so no flag is stored and the tail directly follows the wildcard
    // rule.
    QCOMPARE(gLastRules, expectedRules(registry->registeredCategories(), {}, tail));
}

void OrvLoggingCategoryTest::emptyOptionsKeepStoredOnes()
{
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    const QStringList categories = registry->registeredCategories();

    registry->setFilterRulesFromSettings("Foo");
    // An empty string means no new options, not a reset: the rule for Foo is still there after
    // this call.
    registry->setFilterRulesFromSettings(QString());
    QCOMPARE(gLastRules, expectedRules(categories, {}, "Foo.debug=true\n"));

    // New options replace the earlier ones rather than adding to them, so Foo disappears.
    registry->setFilterRulesFromSettings("Bar");
    QCOMPARE(gLastRules, expectedRules(categories, {}, "Bar.debug=true\n"));
    registry->setFilterRulesFromSettings(QString());
    QCOMPARE(gLastRules, expectedRules(categories, {}, "Bar.debug=true\n"));
}

void OrvLoggingCategoryTest::exampleWithFullForm()
{
    // Flag of AlphaTestLog stored false, nothing stored for BetaTestLog, options full,BetaTestLog.
    writeIni("[LoggingFilters]\nAlphaTestLog=false\n");
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->setFilterRulesFromSettings("full,BetaTestLog");

    QVERIFY(!gLastRules.contains("AlphaTestLog"));
    const QStringList lines = gLastRules.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("*Log.debug=false"));
    QCOMPARE(lines, QStringList({"*Log.debug=false", "*Log.debug=true", "BetaTestLog.debug=false"}));

    // Qt applies the later rules: full turns every *Log on except the excluded one.
    QVERIFY(AlphaTestLog().isDebugEnabled());
    // BetaTestLog matches all three lines in turn, off, on, off, and the last one decides.
    // AlphaTestLog matches just the first two and ends up on.
    QVERIFY(!BetaTestLog().isDebugEnabled());
    QVERIFY(ApplicationLog().isDebugEnabled());
    // Warnings are never filtered by these rules.
    QVERIFY(BetaTestLog().isWarningEnabled());
}

void OrvLoggingCategoryTest::installedRulesGovernCategories()
{
    writeIni("[LoggingFilters]\nBetaTestLog=false\nAlphaTestLog=true\n");
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->setFilterRulesFromSettings("ParameterManagerLog");

    // Three sources meet here: Alpha is on through its stored flag, ParameterManagerLog through
    // the options, and Beta stays off under the wildcard rule.
    QVERIFY(AlphaTestLog().isDebugEnabled());
    QVERIFY(!BetaTestLog().isDebugEnabled());
    QVERIFY(ParameterManagerLog().isDebugEnabled());
    // A category outside the "*Log" naming is not touched by the rules.
    QLoggingCategory other("skyloom.test.other");
    QVERIFY(other.isDebugEnabled());
}

// The register keeps both entries of a repeated name. They stay in the shared instance, which is a
// reason to keep this test at the end.
void OrvLoggingCategoryTest::duplicateRegistration()
{
    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    registry->registerCategory("TwiceTestLog");
    registry->registerCategory("TwiceTestLog");
    const QStringList categories = registry->registeredCategories();
    QCOMPARE(categories.count("TwiceTestLog"), 2);
    // The flag is stored by name, so this one call switches on both entries and the same rule is
    // written twice.
    registry->setCategoryLoggingOn("TwiceTestLog", true);

    registry->setFilterRulesFromSettings(QString());
    QCOMPARE(gLastRules.count("TwiceTestLog.debug=true\n"), 2);
}

// Provides a main() with a QCoreApplication, enough for tests without a GUI. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(OrvLoggingCategoryTest)
#include "OrvLoggingCategoryTest.moc"

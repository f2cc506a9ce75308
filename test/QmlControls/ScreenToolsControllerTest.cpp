/*
 * Checks what ScreenToolsController and QmlUnitsConversion report about the platform, fonts and
 * units. QtTest runs initTestCase() first, which turns settings storage to a temporary folder and
 * then builds the one SettingsManager the cases share. The font and unit cases write a raw value
 * through that manager and then construct a new object without handing it the manager, so the
 * answer has to come from the shared settings. Language and fake-mobile cases put their value
 * back; unit cases leave theirs, so each row sets its own unit first.
 */
#include "AppSettings.h"
#include "QmlUnitsConversion.h"
#include "ScreenToolsController.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"

#include <QFontDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// QtTest runs the slots in the order declared here and calls a slot once for each row of the slot
// with the same name plus _data.
class ScreenToolsControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void platformFacts();
    void fakeMobile_data();
    void fakeMobile();
    void fontFamiliesByLanguage_data();
    void fontFamiliesByLanguage();
    void fontResourcesShipped_data();
    void fontResourcesShipped();
    void defaultFontDescentIsWhole();
    void angleConversionsAreExact();
    void unitConversionsFollowSettings_data();
    void unitConversionsFollowSettings();
    void distanceTextInChosenUnits_data();
    void distanceTextInChosenUnits();

private:
    // Outlives the settings manager, which cleanupTestCase() deletes while this member still
    // exists; the folder is removed with the test object.
    QTemporaryDir _dir;
    // Owned by this class. It stays null if initTestCase() stops early, and deleting null does
    // nothing.
    SettingsManager* _settingsManager = nullptr;
};

void ScreenToolsControllerTest::initTestCase()
{
    // Resources linked in from a static library may not register themselves, so this does it by
    // name. The ":/fonts/" paths checked below depend on it.
    Q_INIT_RESOURCE(OrvFonts);
    QVERIFY(_dir.isValid());
    // All of this has to come before the manager is built, because setPath() does not affect
    // QSettings objects that already exist. With these names the user's file is
    // SkyloomTest/ScreenToolsTest.ini inside the temporary folder, and a developer's own settings
    // stay untouched.
    qputenv("HOME", _dir.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ScreenToolsTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());

    _settingsManager = new SettingsManager(nullptr, nullptr);
    _settingsManager->setToolbox(nullptr);
    // Later cases use both groups without a null check. A failure in initTestCase() keeps QtTest
    // from running them.
    QVERIFY(_settingsManager->appSettings());
    QVERIFY(_settingsManager->unitsSettings());
}

void ScreenToolsControllerTest::cleanupTestCase()
{
    delete _settingsManager;
}

void ScreenToolsControllerTest::platformFacts()
{
    ScreenToolsController controller;
    // These expectations describe one kind of build: Linux, not debug, with serial ports
    // available.
    QVERIFY(controller.isLinux());
    QVERIFY(!controller.isAndroid());
    QVERIFY(!controller.isiOS());
    QVERIFY(!controller.isMacOS());
    QVERIFY(!controller.isWindows());
    QVERIFY(!controller.isWindowsRuntime());
    QVERIFY(!controller.isDebug());
    QVERIFY(controller.isSerialAvailable());
    QVERIFY(controller.iOSDevice().isEmpty());
    // Compared with what Qt reports on this machine, as the fixed font's name differs between
    // systems.
    QCOMPARE(controller.fixedFontFamily(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Read through the meta-object as QML does.
    QCOMPARE(controller.property("isLinux").toBool(), true);
    QCOMPARE(controller.property("iOSDevice").toString(), QString());
}

void ScreenToolsControllerTest::fakeMobile_data()
{
    QTest::addColumn<bool>("fake");
    QTest::newRow("--fake-mobile") << true;
    QTest::newRow("desktop") << false;
}

void ScreenToolsControllerTest::fakeMobile()
{
    QFETCH(bool, fake);
    // The flag is static and is set before the controller is made, so the controller sees it from
    // the start.
    ScreenToolsController::setFakeMobile(fake);
    ScreenToolsController controller;
    QCOMPARE(controller.isMobile(), fake);
    // The desktop row can run on a machine with a real touch screen, and there hasTouch() must
    // still be true while isMobile() is false.
    const bool touchScreen = !QTouchDevice::devices().isEmpty();
    QCOMPARE(controller.hasTouch(), fake || touchScreen);
    // The static flag outlives the controller and would otherwise carry over into later cases.
    ScreenToolsController::setFakeMobile(false);
}

void ScreenToolsControllerTest::fontFamiliesByLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("bold");
    // Language 0 and language 12 expect the same pair of fonts; of the three rows, 6 alone expects
    // another.
    QTest::newRow("system") << 0 << "opensans" << "opensans-demibold";
    QTest::newRow("Korean") << 6 << "fonts/NanumGothic-Regular" << "NanumGothic-Bold";
    QTest::newRow("language 12") << 12 << "opensans" << "opensans-demibold";
}

void ScreenToolsControllerTest::fontFamiliesByLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, normal);
    QFETCH(QString, bold);
    _settingsManager->appSettings()->language()->setRawValue(language);
    ScreenToolsController controller;
    QCOMPARE(controller.normalFontFamily(), normal);
    QCOMPARE(controller.boldFontFamily(), bold);
    // Back to 0, the value of the "system" row, so later cases do not run in this row's language.
    _settingsManager->appSettings()->language()->setRawValue(0);
}

void ScreenToolsControllerTest::fontResourcesShipped_data()
{
    QTest::addColumn<QString>("resource");
    QTest::newRow("opensans") << ":/fonts/opensans";
    QTest::newRow("opensans-demibold") << ":/fonts/opensans-demibold";
    QTest::newRow("NanumGothic-Regular") << ":/fonts/NanumGothic-Regular";
    QTest::newRow("NanumGothic-Bold") << ":/fonts/NanumGothic-Bold";
}

void ScreenToolsControllerTest::fontResourcesShipped()
{
    QFETCH(QString, resource);
    // Checked apart from loading, so a failure tells an absent resource from one that is no usable
    // font, for which addApplicationFont() returns -1.
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    const int id = QFontDatabase::addApplicationFont(resource);
    QVERIFY2(id >= 0, qPrintable(resource));
    QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
}

void ScreenToolsControllerTest::defaultFontDescentIsWhole()
{
    ScreenToolsController controller;
    for (int size : {8, 12, 17}) {
        const double descent = controller.defaultFontDescent(size);
        // Equal to its own floor means a whole number: 3.0 passes, while 3.5 would be compared
        // with 3 and fail.
        QCOMPARE(descent, std::floor(descent));
        QVERIFY(descent >= 0);
    }
    // Measured here and not written as a number, since the descent in pixels depends on the fonts
    // and screen resolution of the machine.
    QCOMPARE(controller.defaultFontDescent(12), double(QFontMetrics(QFont("opensans", 12)).descent()));
}

void ScreenToolsControllerTest::angleConversionsAreExact()
{
    QmlUnitsConversion conversion;
    // QCOMPARE on doubles allows a relative difference of about one part in 10^12. Against an
    // expected 0 that allowance is nothing, so the last line of this case needs exactly 0.
    QCOMPARE(conversion.degreesToRadians(180), 3.141592653589793);
    QCOMPARE(conversion.radiansToDegrees(3.141592653589793), 180.0);
    QCOMPARE(conversion.degreesToRadians(0), 0.0);
}

void ScreenToolsControllerTest::unitConversionsFollowSettings_data()
{
    QTest::addColumn<int>("horizontalUnits");
    QTest::addColumn<double>("oneMeter");
    QTest::addColumn<QString>("label");
    // The cast matches the int column, as QtTest checks each value's type against its column.
    QTest::newRow("feet") << int(UnitsSettings::HorizontalDistanceUnitsFeet) << 3.28084 << "ft";
    QTest::newRow("meters") << int(UnitsSettings::HorizontalDistanceUnitsMeters) << 1.0 << "m";
}

void ScreenToolsControllerTest::unitConversionsFollowSettings()
{
    QFETCH(int, horizontalUnits);
    QFETCH(double, oneMeter);
    QFETCH(QString, label);
    _settingsManager->unitsSettings()->horizontalDistanceUnits()->setRawValue(horizontalUnits);
    QmlUnitsConversion conversion;
    const double converted = conversion.metersToAppSettingsHorizontalDistanceUnits(1.0).toDouble();
    // The looser limit allows for the rounded 3.28084 in the row; one metre is 3.2808399 ft. The
    // way back starts from the unrounded result, so it has to return to 1 within 1e-9.
    QVERIFY2(qAbs(converted - oneMeter) < 1e-4, qPrintable(QString::number(converted)));
    QVERIFY(qAbs(conversion.appSettingsHorizontalDistanceUnitsToMeters(converted).toDouble() - 1.0) < 1e-9);
    QCOMPARE(conversion.appSettingsHorizontalDistanceUnitsString(), label);
}

// Distances as the plan view shows them: in the chosen units, the larger unit from one
// of it on, and no exponent however far.
void ScreenToolsControllerTest::distanceTextInChosenUnits_data()
{
    QTest::addColumn<int>("horizontalUnits");
    QTest::addColumn<double>("meters");
    QTest::addColumn<QString>("text");
    const int m = UnitsSettings::HorizontalDistanceUnitsMeters;
    const int ft = UnitsSettings::HorizontalDistanceUnitsFeet;
    // The rows fix the rounding: one decimal for 4.26, none for 487.4, and in kilometres three
    // digits until the whole part needs four, so 42195 m is 42.2 km and 5047440 m is 5047 km.
    QTest::newRow("short, one decimal") << m << 4.26 << "4.3 m";
    QTest::newRow("metres") << m << 487.4 << "487 m";
    QTest::newRow("just under a km") << m << 999.4 << "999 m";
    QTest::newRow("one km") << m << 1000.0 << "1.00 km";
    QTest::newRow("tens of km") << m << 42195.0 << "42.2 km";
    QTest::newRow("across a continent") << m << 5047440.0 << "5047 km";
    QTest::newRow("mission distance") << m << 4009490.0 << "4009 km";
    // The unit follows the size without the sign, so -2500 m is shown in kilometres.
    QTest::newRow("negative") << m << -2500.0 << "-2.50 km";
    QTest::newRow("no distance") << m << qQNaN() << "N/A";
    QTest::newRow("feet") << ft << 100.0 << "328 ft";
    // 1609 m is 5278.9 ft, just short of the 5280 ft in a mile, so it stays in feet. 5000 m is
    // 16404 ft, and divided by 5280 that gives 3.11 mi.
    QTest::newRow("just under a mile") << ft << 1609.0 << "5279 ft";
    QTest::newRow("miles") << ft << 5000.0 << "3.11 mi";
    QTest::newRow("far in miles") << ft << 5047440.0 << "3136 mi";
}

void ScreenToolsControllerTest::distanceTextInChosenUnits()
{
    QFETCH(int, horizontalUnits);
    QFETCH(double, meters);
    QFETCH(QString, text);
    _settingsManager->unitsSettings()->horizontalDistanceUnits()->setRawValue(horizontalUnits);
    QmlUnitsConversion conversion;
    QCOMPARE(conversion.horizontalDistanceText(meters), text);
}

// Provides main() with the application object that Qt's font classes need before they can be used.
QTEST_MAIN(ScreenToolsControllerTest)
#include "ScreenToolsControllerTest.moc"

/*
 * Proves for a list of logging categories that a flag in the settings file turns on their debug
 * output. Each row carries a category function and its expected name, and the test takes it
 * through three stages: registered, off with no flag stored, on once the flag is in the file.
 * Settings go to a temporary directory that init creates and cleanup removes, so no row sees
 * another's flag. The filter rules and the register belong to the whole process, which is why
 * cleanup resets the rules as well.
 */
#include "OrvLoggingCategory.h"

#include "Vehicle.h"

#include "CameraCalc.h"
#include "CorridorScanComplexItem.h"
#include "FixedWingLandingComplexItem.h"
#include "Joystick/BasicVehicleControl.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickConfigController.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardButtonListControl.h"
#include "Joystick/KeyboardControl.h"
#include "Joystick/KeyboardInputManager.h"
#include "Joystick/KeyboardManualControl.h"
#include "Joystick/KeyboardPIPControl.h"
#include "JoystickComponent.h"
#include "LandingComplexItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "TransectStyleComplexItem.h"
#include "Vehicle/Actuators/Common.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The categories of the joystick, keyboard, mission-item and actuator units, as the
// program links them: a flag stored in the logging settings switches each one on.
using CategoryFunction = const QLoggingCategory& (*)();
// Lets a function pointer travel through a test column, which stores its cells as QVariant-style
// data. It must stand before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(CategoryFunction)

class ProgramLoggingCategoriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedFlagSwitchesCategoryOn_data();
    void storedFlagSwitchesCategoryOn();

private:
    // Holds the settings of the current row. Destroying the object deletes the directory with its
    // contents.
    std::unique_ptr<QTemporaryDir> _settingsDir;
};

void ProgramLoggingCategoriesTest::initTestCase()
{
    // Sends standard locations to test paths, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ProgramLoggingCategoriesTest"));
    // A QSettings built without arguments takes this format and the two names above, so the test
    // and the code it calls open the same file.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void ProgramLoggingCategoriesTest::init()
{
    _settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(_settingsDir->isValid());
    // Affects only QSettings objects created afterwards, so it has to precede any use of settings
    // in the row.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
}

void ProgramLoggingCategoriesTest::cleanup()
{
    // Otherwise the category switched on by this row would stay on in the next.
    QLoggingCategory::setFilterRules(QString());
    _settingsDir.reset();
}

void ProgramLoggingCategoriesTest::storedFlagSwitchesCategoryOn_data()
{
    QTest::addColumn<CategoryFunction>("category");
    QTest::addColumn<QString>("name");

    // One string serves as row label, expected category name and settings key. Taking a function's
    // address also makes the link fail if its unit is not built in.
    const struct {
        CategoryFunction function;
        const char* name;
    } rows[] = {
        {&ActuatorsConfigLog, "ActuatorsConfigLog"},
        {&JoystickComponentLog, "JoystickComponentLog"},
        {&LandingComplexItemLog, "LandingComplexItemLog"},
        {&CameraCalcLog, "CameraCalcLog"},
        {&SurveyComplexItemLog, "SurveyComplexItemLog"},
        {&FixedWingLandingComplexItemLog, "FixedWingLandingComplexItemLog"},
        {&StructureScanComplexItemLog, "StructureScanComplexItemLog"},
        {&TransectStyleComplexItemLog, "TransectStyleComplexItemLog"},
        {&CorridorScanComplexItemLog, "CorridorScanComplexItemLog"},
        {&KeyboardPIPControlLog, "KeyboardPIPControlLog"},
        {&KeyboardInputManagerLog, "KeyboardInputManagerLog"},
        {&BasicVehicleControlLog, "BasicVehicleControlLog"},
        {&KeyboardManualControlLog, "KeyboardManualControlLog"},
        {&JoystickLog, "JoystickLog"},
        {&JoystickValuesLog, "JoystickValuesLog"},
        {&KeyboardButtonListControlLog, "KeyboardButtonListControlLog"},
        {&JoystickManagerLog, "JoystickManagerLog"},
        {&KeyboardControlLog, "KeyboardControlLog"},
        {&JoystickConfigControllerLog, "JoystickConfigControllerLog"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << row.function << QString::fromLatin1(row.name);
    }
}

void ProgramLoggingCategoriesTest::storedFlagSwitchesCategoryOn()
{
    QFETCH(CategoryFunction, category);
    QFETCH(QString, name);
    // Checked first because the key written below is this name, and a mismatch would make the
    // later failure misleading.
    QCOMPARE(QString::fromLatin1(category().categoryName()), name);

    OrvLoggingCategoryRegister* registry = OrvLoggingCategoryRegister::instance();
    QVERIFY2(registry->registeredCategories().contains(name), "not listed in the logging settings");

    // Nothing stored: off, like every other category.
    registry->setFilterRulesFromSettings(QString());
    // Without this check a category that is on by default would pass the test with no flag read.
    QVERIFY(!category().isDebugEnabled());

    // The flag as the logging settings store it, in the settings file itself.
    {
        // Used only to learn the file's path; nothing is set through it. The block closes the
        // file, so the text is on disk before the register reads it.
        QSettings settings;
        QFile file(settings.fileName());
        // The temporary directory starts empty, and the file lies in a subdirectory that a plain
        // open would not create.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // For CameraCalcLog the file reads [LoggingFilters], then CameraCalcLog=true. Writing it
        // by hand pins the group and key names, which a round trip through QSettings would not.
        const QByteArray text = "[LoggingFilters]\n" + name.toLatin1() + "=true\n";
        QCOMPARE(file.write(text), qint64(text.size()));
    }
    registry->setFilterRulesFromSettings(QString());
    QVERIFY(category().isDebugEnabled());
    QVERIFY(category().isWarningEnabled());
}

QTEST_GUILESS_MAIN(ProgramLoggingCategoriesTest)
#include "ProgramLoggingCategoriesTest.moc"

/*
 * Tests that settings survive from one process to the next and that units start from the locale.
 * The reading test starts this executable again as a writer and passes it a temporary directory
 * through an environment variable. The writer changes the settings, then saves what they hold to
 * record.json beside the settings file. Once it has ended, the reader builds its own manager on
 * that directory and compares fact by fact. The units test stands apart and works in an empty
 * directory of its own.
 */
#include "FactTestSupport.h"
#include "SecretSettingsFact.h"
#include "SettingsManager.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

// One run changes every setting of every group; the next run, a separate process
// reading the same settings file, must find each value unchanged.
class SettingsPersistenceTest : public QObject
{
    Q_OBJECT

private slots:
    // In an ordinary run writeRun() skips itself; its work happens in the child process that
    // nextRunReadsWhatThisRunWrote() starts.
    void initTestCase();
    void nextRunReadsWhatThisRunWrote();
    void writeRun();
    void unitsFollowLocale();
};

// Serves as both switch and data: when set, it tells writeRun() to do its work and names the
// directory the two processes share.
static const char* kDirVariable = "SKYLOOM_PERSISTENCE_DIR";

// Lists facts under paths made of two property names, such as "videoSettings.udpPort". These paths
// are the keys of the record and the names changedValue() tests for. The manager must already be
// set up, because its groups are null before that and are dereferenced here.
static QList<QPair<QString, Fact*>> allFacts(SettingsManager* manager)
{
    QList<QPair<QString, Fact*>> facts;
    const QMetaObject* managerMeta = manager->metaObject();
    for (int i = managerMeta->propertyOffset(); i < managerMeta->propertyCount(); i++) {
        QObject* group = managerMeta->property(i).read(manager).value<QObject*>();
        const QMetaObject* meta = group->metaObject();
        for (int j = meta->propertyOffset(); j < meta->propertyCount(); j++) {
            const QMetaProperty property = meta->property(j);
            if (QByteArray(property.typeName()) == "Fact*") {
                facts << qMakePair(QString::fromLatin1(managerMeta->property(i).name()) + QLatin1Char('.') + QString::fromLatin1(property.name()),
                                   property.read(group).value<Fact*>());
            }
        }
    }
    return facts;
}

// A value that differs from the current one and that the setting accepts.
static QVariant changedValue(const QString& path, Fact* fact, const QString& dir)
{
    FactMetaData* metaData = fact->metaData();
    const QVariant current = fact->rawValue();
    // Settings with special rules are matched by path first, then those with a list of values,
    // then the rest by type. An invalid QVariant as the result tells the caller to leave the
    // setting as it is.
    if (path == QLatin1String("appSettings.savePath")) {
        return QDir(dir).filePath(QStringLiteral("save-next"));
    }
    if (path == QLatin1String("appSettings.firstRunPromptIdsShown")) {
        return QStringLiteral("4,9");
    }
    if (path == QLatin1String("adsbVehicleManagerSettings.adsbServerPort")) {
        return QStringLiteral("30010");
    }
    if (path == QLatin1String("autoConnectSettings.nmeaUdpSender")) {
        return QStringLiteral("10.1.2.3"); // an address: the setting refuses any other text
    }
    // Must stay ahead of the pattern test below: "terrainSettings.userProvider" also ends in
    // "Provider" and would otherwise be passed over as a derived value.
    if (path == QLatin1String("terrainSettings.userProvider")) {
        return QStringLiteral("Mapbox Elevation");
    }
    if (path.startsWith(QLatin1String("terrainSettings.")) && path.endsWith(QLatin1String("Provider"))) {
        return QVariant(); // derived from the user's choice
    }
    // A setting with a list takes the first entry that differs from its present value. If there is
    // none, it stays unchanged.
    if (!fact->enumValues().isEmpty()) {
        for (const QVariant& value : fact->enumValues()) {
            if (value != current) {
                return value;
            }
        }
        return QVariant();
    }
    switch (metaData->type()) {
    case FactMetaData::IPAddress:
        return QStringLiteral("10.1.2.3");
    case FactMetaData::String:
        // The equals sign, comma and semicolon have a meaning of their own in INI files, so this
        // text also tests that such characters come back intact.
        return QStringLiteral("changed %1 = a, b; c").arg(fact->name());
    case FactMetaData::Bool:
        return !current.toBool();
    case FactMetaData::Float:
    case FactMetaData::Double:
    case FactMetaData::ElapsedSeconds: {
        // A step of 1.25 is exact in binary. If it leaves the range, a point a quarter of the way
        // up is used: with a range of 0 to 1 and a present value of 0.5, 1.75 is too large and
        // 0.25 is returned.
        double value = current.toDouble() + 1.25;
        const double min = metaData->rawMin().toDouble();
        const double max = metaData->rawMax().toDouble();
        if (value > max || value < min) {
            value = min + (max - min) / 4;
        }
        return value;
    }
    default: {
        // Steps up by one and goes round to the minimum at the top: with a range of 1 to 10, 4
        // becomes 5 and 10 becomes 1.
        qlonglong value = current.toLongLong() + 1;
        if (value > metaData->rawMax().toLongLong()) {
            value = metaData->rawMin().toLongLong();
        }
        return value;
    }
    }
}

void SettingsPersistenceTest::initTestCase()
{
    initFactTestApplication();
}

void SettingsPersistenceTest::writeRun()
{
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty()) {
        QSKIP("Runs only as the writing process of nextRunReadsWhatThisRunWrote");
    }
    // The reader sets the same path, which is how both processes come to use one settings file. It
    // has to happen before the first QSettings object below is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    // Stored before the manager exists, so the app settings find a save path inside the temporary
    // directory when they are created. The key has no prefix because that group writes at the top
    // level.
    QSettings().setValue(QStringLiteral("savePath"), QDir(dir).filePath(QStringLiteral("save")));
    TestFactEnvironment env;
    FactEnvironment::install(&env);
    {
        // The inner block destroys the manager and its facts before the environment is
        // uninstalled.
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        manager.flightMapSettings()->init();
        const auto facts = allFacts(&manager);
        for (const auto& entry : facts) {
            auto* settingsFact = qobject_cast<SettingsFact*>(entry.second);
            // Hidden and secret settings keep their values but are still recorded below, since the
            // reader expects as many entries as there are facts.
            if (!settingsFact->visible() || qobject_cast<SecretSettingsFact*>(entry.second)) {
                continue;
            }
            const QVariant value = changedValue(entry.first, entry.second, dir);
            if (value.isValid()) {
                entry.second->setRawValue(value);
            }
        }
        // What this run holds at the end, after the groups' own reactions.
        QJsonObject record;
        // A second pass, made after all changes, because setting one fact can alter another that
        // was visited earlier.
        for (const auto& entry : facts) {
            record[entry.first] = entry.second->rawValue().toString();
        }
        QFile out(QDir(dir).filePath(QStringLiteral("record.json")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(record).toJson());
    }
    FactEnvironment::install(nullptr);
}

void SettingsPersistenceTest::nextRunReadsWhatThisRunWrote()
{
    QTemporaryDir dir;
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString(kDirVariable), dir.path());
    writer.setProcessEnvironment(environment);
    writer.start(QCoreApplication::applicationFilePath(), { QStringLiteral("writeRun") });
    // The writer must have ended before anything is read, so that the values can come from the
    // file alone. Its exit code is Qt Test's count of failures, so 0 means no check failed there.
    QVERIFY(writer.waitForFinished(120000));
    QVERIFY2(writer.exitCode() == 0, writer.readAllStandardOutput().constData());

    QFile in(dir.filePath(QStringLiteral("record.json")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(in.readAll()).object();
    // Keeps an empty or cut-off record from passing as a success.
    QVERIFY(record.count() > 200);

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    TestFactEnvironment env;
    FactEnvironment::install(&env);
    SettingsManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    // The writer made the same call before changing anything, so both runs compare settings in the
    // same state.
    manager.flightMapSettings()->init();
    int changed = 0;
    const auto facts = allFacts(&manager);
    // Catches a setting that is present in one run and absent in the other.
    QCOMPARE(facts.count(), record.count());
    for (const auto& entry : facts) {
        if (qobject_cast<SecretSettingsFact*>(entry.second)) {
            continue;
        }
        const QString written = record.value(entry.first).toString();
        // Compared as text, since a number or boolean may come back from an INI file as a string.
        // Both sides go through the same conversion.
        QVERIFY2(entry.second->rawValue().toString() == written,
                 qPrintable(QStringLiteral("%1: wrote \"%2\", read \"%3\"").arg(entry.first, written, entry.second->rawValue().toString())));
        changed += entry.second->valueEqualsDefault() ? 0 : 1;
    }
    // Most settings really were changed away from their defaults.
    QVERIFY2(changed > 190, qPrintable(QString::number(changed)));
    FactEnvironment::install(nullptr);
}

void SettingsPersistenceTest::unitsFollowLocale()
{
    // The directory is new and holds no stored units, so the values read below are the defaults
    // chosen for the locale.
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    TestFactEnvironment env;
    FactEnvironment::install(&env);
    UnitsSettings units;
    // The order here (horizontal, vertical, area, speed, temperature, weight, coordinates) is also
    // the order of the expected lists below.
    const QList<uint> values = {
        units.horizontalDistanceUnits()->rawValue().toUInt(), units.verticalDistanceUnits()->rawValue().toUInt(),
        units.areaUnits()->rawValue().toUInt(), units.speedUnits()->rawValue().toUInt(),
        units.temperatureUnits()->rawValue().toUInt(), units.weightUnits()->rawValue().toUInt(),
        units.coordinateUnits()->rawValue().toUInt(),
    };
    // Lets whoever starts the test under a chosen locale state which system must be found. When it
    // is empty, any system is accepted and just the matching values are checked.
    const QString expectedSystem = qEnvironmentVariable("SKYLOOM_EXPECT_MEASUREMENT");
    QList<uint> expected;
    switch (units.localeMeasurementSystem()) {
    case QLocale::ImperialUSSystem:
        expected = { 0, 0, 5, 2, 1, 2, 2 };
        QVERIFY(expectedSystem.isEmpty() || expectedSystem == QLatin1String("us"));
        break;
    case QLocale::ImperialUKSystem:
        // Differs from the US list in the sixth place alone, the weight unit: 0 instead of 2.
        expected = { 0, 0, 5, 2, 1, 0, 2 };
        QVERIFY(expectedSystem.isEmpty() || expectedSystem == QLatin1String("uk"));
        break;
    default:
        expected = { 1, 1, 1, 1, 0, 0, 0 };
        QVERIFY(expectedSystem.isEmpty() || expectedSystem == QLatin1String("metric"));
        break;
    }
    QCOMPARE(values, expected);

    // The coordinate list shows MGRS first with the value 1.
    QCOMPARE(units.coordinateUnits()->enumStrings().first(), QStringLiteral("MGRS"));
    // An index is a position in the list, not the stored value. MGRS is at index 0 with the value
    // 1, while index 1 has the value 0, and it is the value that reaches the settings file.
    units.coordinateUnits()->setEnumIndex(1);
    QCOMPARE(units.coordinateUnits()->rawValue().toUInt(), 0u);
    QCOMPARE(QSettings().value(QStringLiteral("Units/coordinateUnits")).toUInt(), 0u);
    QVERIFY(!units.coordinateUnits()->orvRebootRequired());
    QVERIFY(units.speedUnits()->orvRebootRequired());

    // A stored value wins over the locale.
    QSettings().setValue(QStringLiteral("Units/speedUnits"), 4);
    UnitsSettings again;
    QCOMPARE(again.speedUnits()->rawValue().toUInt(), 4u);
    FactEnvironment::install(nullptr);
}

QTEST_GUILESS_MAIN(SettingsPersistenceTest)
#include "SettingsPersistenceTest.moc"

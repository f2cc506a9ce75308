/*
 * Runs the Linux battery reader against invented power-supply folders in temporary directories. A
 * helper turns a list of entries into such a tree, and the reader takes its root and reads once
 * while it is constructed. Later readings are triggered by invoking "_read" by name, so no test
 * waits for a timer. The logging tests collect critical messages in a global list, and their
 * handler has to be installed before the reader exists, or the message of the first reading would
 * be missed.
 */
#include "ControllerBattery.h"

#include <QtTest/QtTest>

// One entry of a power-supply folder: its name, its "type" text and its other files.
struct SupplyEntry {
    QString                 name;
    // A null string means that the entry gets no "type" file at all; an empty one would create an
    // empty file.
    QString                 type;
    QMap<QString, QString>  files;
};
// Qt Test passes the data columns as QVariant, which needs the list type registered here.
Q_DECLARE_METATYPE(QList<SupplyEntry>)

class ControllerBatteryTest : public QObject
{
    Q_OBJECT

private slots:
    void level_data();
    void level();
    void firstBatteryByName_data();
    void firstBatteryByName();
    void noFolderIsNotAvailableLoggedOnce();
    void noBatteryIsNotAvailableLoggedOnce();
    void everyTickAnnounced();
    void neverCharging();

private:
    // The helpers stand outside the slots section because Qt Test would otherwise run them as test
    // functions.
    static void _write(const QString& path, const QString& text);
    static QString _makeTree(const QTemporaryDir& dir, const QList<SupplyEntry>& entries);
};

namespace {
// Global because a Qt message handler is a plain function without an object; each logging test
// clears it first.
QStringList g_critical;
void recordCritical(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg) {
        g_critical << message;
    }
}
} // namespace

// Opening for writing truncates, so a second call replaces the old text. The file is closed on
// return, so a reading that follows sees the new content.
void ControllerBatteryTest::_write(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Folders are made in list order, which the test of the battery order depends on. The tree
// vanishes with the caller's temporary directory, so that must outlive the readings.
QString ControllerBatteryTest::_makeTree(const QTemporaryDir& dir, const QList<SupplyEntry>& entries)
{
    const QString root = dir.filePath(QStringLiteral("power_supply"));
    QDir().mkpath(root);
    for (const SupplyEntry& entry : entries) {
        const QString folder = root + QLatin1Char('/') + entry.name;
        QDir().mkpath(folder);
        if (!entry.type.isNull()) {
            _write(folder + QStringLiteral("/type"), entry.type);
        }
        for (auto it = entry.files.cbegin(); it != entry.files.cend(); ++it) {
            _write(folder + QLatin1Char('/') + it.key(), it.value());
        }
    }
    return root;
}

void ControllerBatteryTest::level_data()
{
    QTest::addColumn<QList<SupplyEntry>>("entries");
    QTest::addColumn<double>("charge");

    const QString battery = QStringLiteral("Battery\n");
    QTest::newRow("capacity") << QList<SupplyEntry>{ { "BAT0", battery, { { "capacity", "57\n" } } } } << 57.0;
    // The pair alone would give 1 of 2, or 50, so 57 shows that "capacity" is preferred.
    QTest::newRow("capacity wins over charge")
        << QList<SupplyEntry>{ { "BAT0", battery, { { "capacity", "57" }, { "charge_now", "1" }, { "charge_full", "2" } } } } << 57.0;
    QTest::newRow("charge") << QList<SupplyEntry>{ { "BAT0", battery, { { "charge_now", "2500000" }, { "charge_full", "5000000" } } } } << 50.0;
    // A full value of 0 can't be divided by; the reader then reports 100.
    QTest::newRow("charge full 0") << QList<SupplyEntry>{ { "BAT0", battery, { { "charge_now", "2500000" }, { "charge_full", "0" } } } } << 100.0;
    QTest::newRow("energy") << QList<SupplyEntry>{ { "BAT0", battery, { { "energy_now", "45000000" }, { "energy_full", "50000000" } } } } << 90.0;
    // Products beyond 32 bits: 30 Wh of 40 Wh in microwatt-hours.
    QTest::newRow("large energy") << QList<SupplyEntry>{ { "BAT0", battery, { { "energy_now", "30000000000" }, { "energy_full", "40000000000" } } } } << 75.0;
    QTest::newRow("energy full 0") << QList<SupplyEntry>{ { "BAT0", battery, { { "energy_now", "5" }, { "energy_full", "0" } } } } << 100.0;
    // One file of a pair is no use without the other, and -1 is the value for "not available".
    QTest::newRow("half of the charge pair") << QList<SupplyEntry>{ { "BAT0", battery, { { "charge_now", "5" } } } } << -1.0;
    QTest::newRow("nothing readable") << QList<SupplyEntry>{ { "BAT0", battery, {} } } << -1.0;
    // Text that is no number counts as 0, not as a missing value, which would be -1.
    QTest::newRow("not a number") << QList<SupplyEntry>{ { "BAT0", battery, { { "capacity", "full" } } } } << 0.0;
    QTest::newRow("above 100") << QList<SupplyEntry>{ { "BAT0", battery, { { "capacity", "104" } } } } << 100.0;
    // The first entry is passed over for its name although its type fits, the second for its type.
    // The third is accepted in spite of the capitals in its type, which leaves 64.
    QTest::newRow("hid devices skipped")
        << QList<SupplyEntry>{ { "hid-mouse-battery", battery, { { "capacity", "12" } } },
                               { "AC", "Mains\n", { { "capacity", "99" } } },
                               { "CMB1", "BATTERY\n", { { "capacity", "64" } } } } << 64.0;
    QTest::newRow("entry without type") << QList<SupplyEntry>{ { "BAT0", QString(), { { "capacity", "12" } } } } << -1.0;
}

void ControllerBatteryTest::level()
{
    QFETCH(QList<SupplyEntry>, entries);
    QFETCH(double, charge);

    // Declared before the reader, so the folder is removed only after the reader is gone.
    QTemporaryDir dir;
    ControllerBatteryLinux controllerBattery(_makeTree(dir, entries));
    QCOMPARE(controllerBattery.charge(), charge);
    // Read again through the meta-object, the way QML sees the property.
    QCOMPARE(controllerBattery.property("charge").toDouble(), charge);
}

void ControllerBatteryTest::firstBatteryByName_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QList<SupplyEntry>>("entries");

    // Made in this order: tmpfs lists the newest entry first, a disk by hash. BAT0 is shown
    // either way.
    const QList<SupplyEntry> bat0First { { "BAT0", "Battery", { { "capacity", "80" } } },
                                         { "BAT1", "Battery", { { "capacity", "30" } } } };
    const QList<SupplyEntry> bat1First { bat0First[1], bat0First[0] };
    QTest::newRow("disk, BAT0 made first") << QDir::tempPath() << bat0First;
    QTest::newRow("disk, BAT1 made first") << QDir::tempPath() << bat1First;
    QTest::newRow("tmpfs, BAT0 made first") << QStringLiteral("/dev/shm") << bat0First;
    QTest::newRow("tmpfs, BAT1 made first") << QStringLiteral("/dev/shm") << bat1First;
}

void ControllerBatteryTest::firstBatteryByName()
{
    QFETCH(QString, parent);
    QFETCH(QList<SupplyEntry>, entries);
    // The shared memory folder does not exist on every system, so its rows are skipped there
    // instead of failing.
    if (!QFileInfo(parent).isDir()) {
        QSKIP("No such folder here");
    }
    QTemporaryDir dir(parent + QStringLiteral("/ControllerBatteryTest-XXXXXX"));
    QVERIFY(dir.isValid());
    ControllerBatteryLinux controllerBattery(_makeTree(dir, entries));
    // 80 belongs to BAT0; a reader that took the first entry in directory order could return 30.
    QCOMPARE(controllerBattery.charge(), 80.0);
}

void ControllerBatteryTest::noFolderIsNotAvailableLoggedOnce()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nothing-here"));
    g_critical.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordCritical);
    ControllerBatteryLinux controllerBattery(missing);
    // With the reading in the constructor this makes three failed attempts, and a single message
    // is expected for all of them.
    QMetaObject::invokeMethod(&controllerBattery, "_read");
    QMetaObject::invokeMethod(&controllerBattery, "_read");
    // The old handler comes back before the comparisons, because a failing QCOMPARE leaves the
    // function at once.
    qInstallMessageHandler(previous);
    QCOMPARE(controllerBattery.charge(), -1.0);
    QCOMPARE(g_critical, QStringList{ QStringLiteral("Linux ACPI path inaccessible: %1").arg(missing) });
}

void ControllerBatteryTest::noBatteryIsNotAvailableLoggedOnce()
{
    QTemporaryDir dir;
    const QString root = _makeTree(dir, { { "AC", "Mains", { { "online", "1" } } } });
    g_critical.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordCritical);
    ControllerBatteryLinux controllerBattery(root);
    QMetaObject::invokeMethod(&controllerBattery, "_read");
    qInstallMessageHandler(previous);
    QCOMPARE(controllerBattery.charge(), -1.0);
    QCOMPARE(g_critical, QStringList{ QStringLiteral("Unable to find any ACPI battery entry.") });
}

void ControllerBatteryTest::everyTickAnnounced()
{
    QTemporaryDir dir;
    const QString root = _makeTree(dir, { { "BAT1", "Battery", { { "capacity", "40" } } } });
    ControllerBatteryLinux controllerBattery(root);
    // The spy is attached after construction, so the first reading is not counted and the counts
    // below start from 0.
    QSignalSpy changed(&controllerBattery, &ControllerBattery::chargeChanged);
    // Unchanged values are announced as well.
    QMetaObject::invokeMethod(&controllerBattery, "_read");
    QCOMPARE(changed.count(), 1);
    _write(root + QStringLiteral("/BAT1/capacity"), QStringLiteral("39"));
    QMetaObject::invokeMethod(&controllerBattery, "_read");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(controllerBattery.charge(), 39.0);
}

void ControllerBatteryTest::neverCharging()
{
    QTemporaryDir dir;
    // The "status" file says "Charging", yet the reader is expected to answer false: the charging
    // state is not taken from it.
    ControllerBatteryLinux controllerBattery(_makeTree(dir, { { "BAT1", "Battery", { { "capacity", "40" }, { "status", "Charging" } } } }));
    QCOMPARE(controllerBattery.isCharging(), false);
    QCOMPARE(controllerBattery.property("isCharging").toBool(), false);
}

QTEST_GUILESS_MAIN(ControllerBatteryTest)
#include "ControllerBatteryTest.moc"

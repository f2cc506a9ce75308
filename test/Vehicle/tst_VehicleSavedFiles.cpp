/*
 * Runs a vehicle and checklist objects against a temporary save folder, then reads back what lands
 * on disk and compares it with what was fed in. Qt Test calls init() before a test function or
 * data row and cleanup() after it, so settings and fixture are new each time while the folder
 * stays the same. The CSV tests set the two logging switches, make a vehicle by emitting a
 * heartbeat signal on the protocol object, and let the event loop run until a file appears. The
 * checklist tests write JSON into the folder, import it, and look at the object's state, its
 * signals and the dialogs recorded by the fixture's host.
 */
#include "AppSettings.h"
#include "CustomPreflightCheckList.h"
#include "FactTestSupport.h"
#include "VehicleTestSupport.h"

// What a vehicle writes to the save folder: the telemetry CSV log and the imported
// custom checklist. The application settings are real, in a folder of the test's own.
class VehicleSavedFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void csvOffWritesNothing();
    void csvWaitsForArming();
    void csvWhenNotArmedAllowed();
    void csvFieldsQuoted();

    void checklistImported();
    void checklistItemsWithoutDescriptionDropped();
    void checklistImportErrors_data();
    void checklistImportErrors();
    void checklistLoadedAtStart();
    void checklistDeleted();
    void checklistDeletedWithoutFile();

private:
    Vehicle* _startVehicle(uint8_t sysId = 6);
    QStringList _csvFiles() const;
    QString _writeFile(const QString& name, const QByteArray& text);

    // Lives as long as the test object, not one test: files left by an earlier test are still
    // here, which is why init() clears the telemetry folder and the imported checklist.
    QTemporaryDir                           _save;
    std::unique_ptr<VehicleFixture>         _f;
    std::unique_ptr<TestFactEnvironment>    _env;
    std::unique_ptr<AppSettings>            _settings;
    // Holds a local UDP port open as the link's target. Nothing reads from it; the tests put
    // messages in through the protocol's signals.
    std::unique_ptr<QUdpSocket>             _sink;
};

void VehicleSavedFilesTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _env = std::make_unique<TestFactEnvironment>();
    _settings = std::make_unique<AppSettings>();
    QVERIFY(_save.isValid());
    // Set before the telemetry and parameter folders are asked for below, because those get
    // emptied and must lie in the temporary folder.
    _settings->savePath()->setRawValue(_save.path());
    _f->host.appSettingsValue = _settings.get();
    // Start with no CSV files: the tests wait for a count of exactly 1, and a log from the test
    // before would satisfy or spoil that.
    QDir(_settings->telemetrySavePath()).removeRecursively();
    QDir().mkpath(_settings->telemetrySavePath());
    // A checklist left in the parameter folder would be picked up by vehicles made later, and
    // checklistDeletedWithoutFile() needs it gone.
    QFile::remove(QDir(_settings->parameterSavePath()).filePath(QString::fromLatin1(CustomPreflightCheckList::kLocalFileName)));
}

void VehicleSavedFilesTest::cleanup()
{
    // The fixture goes first: its host holds a plain pointer to the settings, and its link sends
    // to the sink. The fact environment was made before the settings and outlives them.
    _f.reset();
    _sink.reset();
    _settings.reset();
    _env.reset();
}

// Makes a vehicle without any traffic: the emitted heartbeat info stands for component 1 of a PX4
// quadrotor. The manager is asked right after the emit, so this relies on the vehicle being
// created inside that call. Returns null when the socket or the link fails, so callers check the
// result before using it.
Vehicle* VehicleSavedFilesTest::_startVehicle(uint8_t sysId)
{
    _sink = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port, so parallel test runs don't collide.
    if (!_sink->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        return nullptr;
    }
    LinkInterface* link = _f->addUdpLink(QStringLiteral("files"), _sink->localPort());
    if (!link) {
        return nullptr;
    }
    emit _f->protocol.vehicleHeartbeatInfo(link, sysId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    return _f->manager.getVehicleById(sysId);
}

QStringList VehicleSavedFilesTest::_csvFiles() const
{
    return QDir(_settings->telemetrySavePath()).entryList({ QStringLiteral("*.csv") }, QDir::Files);
}

// A file of the same name is overwritten, and empty text leaves an empty file, which the "empty
// file" import row uses.
QString VehicleSavedFilesTest::_writeFile(const QString& name, const QByteArray& text)
{
    const QString path = QDir(_save.path()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

void VehicleSavedFilesTest::csvOffWritesNothing()
{
    _settings->saveCsvTelemetry()->setRawValue(false);
    // Logging while disarmed is allowed here, so a missing file can only come from the CSV switch
    // being off, not from the vehicle being disarmed.
    _settings->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(_startVehicle());
    QTest::qWait(1300);
    QVERIFY(_csvFiles().isEmpty());
}

void VehicleSavedFilesTest::csvWaitsForArming()
{
    _settings->saveCsvTelemetry()->setRawValue(true);
    Vehicle* vehicle = _startVehicle(6);
    QVERIFY(vehicle);
    // Same wait as in csvOffWritesNothing(), but with CSV on: this time the disarmed state alone
    // must hold the file back.
    QTest::qWait(1300);
    QVERIFY(_csvFiles().isEmpty());

    // Armed by its heartbeat: the header and the first row in the same tick.
    emit _f->protocol.messageReceived(vehicle->priorityLink(), vmsgs::heartbeat(6, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4,
                                                                                 MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
    QVERIFY(vehicle->armed());
    QTRY_COMPARE_WITH_TIMEOUT(_csvFiles().count(), 1, 2000);
    const QString fileName = _csvFiles().first();
    // The time in the file name has hyphens because Windows allows no colons there; the row
    // timestamps checked further down do have colons, and milliseconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d vehicle6\\.csv$")).match(fileName).hasMatch(),
             qPrintable(fileName));

    // Disarmed, the rows keep coming.
    emit _f->protocol.messageReceived(vehicle->priorityLink(), vmsgs::heartbeat(6, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4,
                                                                                 MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
    QVERIFY(!vehicle->armed());
    // Long enough for further rows. The check below wants three lines, the header and two rows, so
    // at least one row must follow the one written on arming.
    QTest::qWait(2200);

    QFile file(QDir(_settings->telemetrySavePath()).filePath(fileName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The last line ends in a newline, which would otherwise give an empty extra entry that fails
    // the field count.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.count() >= 3, qPrintable(QString::number(lines.count())));
    const QStringList header = csvFields(lines.first());
    QCOMPARE(header.mid(0, 4), (QStringList{ "Timestamp", "roll", "pitch", "heading" }));
    QVERIFY(header.contains(QStringLiteral("hobbs")));
    QVERIFY(header.contains(QStringLiteral("battery1.voltage")) || header.contains(QStringLiteral("battery1.percentRemaining")));
    // Groups in name order: battery1 before gps1 before wind.
    const int battery = header.indexOf(QRegularExpression(QStringLiteral("battery1\\..*")));
    // indexOf() with a regular expression must match the whole column name, hence the trailing
    // ".*".
    const int gps = header.indexOf(QRegularExpression(QStringLiteral("gps1\\..*")));
    const int wind = header.indexOf(QRegularExpression(QStringLiteral("wind\\..*")));
    // A group that is missing gives -1. Battery above 0 rules that out, and the chain then proves
    // that the other two are present as well as in order.
    QVERIFY2(battery > 0 && gps > battery && wind > gps, qPrintable(header.join(QLatin1Char(','))));
    for (int i = 1; i < lines.count(); ++i) {
        const QStringList row = csvFields(lines.at(i));
        QCOMPARE(row.count(), header.count());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(row.first()).hasMatch());
    }
}

// No arming heartbeat is sent: the second switch alone must start the log. Id 7 must show up in
// the file name.
void VehicleSavedFilesTest::csvWhenNotArmedAllowed()
{
    _settings->saveCsvTelemetry()->setRawValue(true);
    _settings->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(_startVehicle(7));
    QTRY_COMPARE_WITH_TIMEOUT(_csvFiles().count(), 1, 2000);
    QVERIFY(_csvFiles().first().endsWith(QStringLiteral(" vehicle7.csv")));
}

void VehicleSavedFilesTest::csvFieldsQuoted()
{
    _settings->saveCsvTelemetry()->setRawValue(true);
    _settings->telemetrySaveNotArmed()->setRawValue(true);
    Vehicle* vehicle = _startVehicle(8);
    QVERIFY(vehicle);
    // A text value with a separator and a quote in it keeps its column.
    vehicle->hobbs()->setRawValue(QStringLiteral("12,5 \"h\""));
    QTRY_COMPARE_WITH_TIMEOUT(_csvFiles().count(), 1, 2000);
    QTest::qWait(1100);
    QFile file(QDir(_settings->telemetrySavePath()).filePath(_csvFiles().first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.count() >= 2);
    const QStringList header = csvFields(lines.first());
    // The first data row already carries the text, since it was set before the event loop could
    // run a tick.
    const QStringList row = csvFields(lines.at(1));
    QCOMPARE(row.count(), header.count());
    QCOMPARE(row.at(header.indexOf(QStringLiteral("hobbs"))), QStringLiteral("12,5 \"h\""));
    // The raw line shows the quoting itself: 12,5 "h" is wrapped in quotes and its inner quotes
    // are doubled. Unquoted, the comma would split it and make the row one field longer than the
    // header.
    QVERIFY(lines.at(1).contains(QStringLiteral("\"12,5 \"\"h\"\"\"")));
}

// Five entries, of which three survive: an entry needs both keys, but their values may be of
// another type. "No description" and "No title" are dropped; the entry with title 5 stays.
static const QByteArray kChecklist = R"({
    "mainTitle": "Field checks",
    "title": "Before take-off",
    "preflightCheckList": [
        { "title": "Props", "description": "Tight and undamaged" },
        { "title": "No description" },
        { "description": "No title" },
        { "title": "Payload", "description": "Secured", "extra": 1 },
        { "title": 5, "description": "Not a text" }
    ]
})";

void VehicleSavedFilesTest::checklistImported()
{
    CustomPreflightCheckList checklist(nullptr);
    QSignalSpy changed(&checklist, &CustomPreflightCheckList::preflightCheckListChanged);
    checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("mine.json"), kChecklist)));
    QVERIFY(_f->host.dialogs.isEmpty());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checklist.mainTitle(), QStringLiteral("Field checks"));
    QCOMPARE(checklist.title(), QStringLiteral("Before take-off"));
    QCOMPARE(checklist.preflightCheckList().count(), 3);
    // Copied into the parameter folder.
    QCOMPARE(checklist.localFile(), QDir(_settings->parameterSavePath()).path() + QDir::separator()
                                        + QStringLiteral("customPreflightCheckList.preflightCheckList"));
    QFile local(checklist.localFile());
    QVERIFY(local.open(QIODevice::ReadOnly));
    // The copy is the source byte for byte, so it still holds the entries that the loaded list
    // leaves out.
    QCOMPARE(local.readAll(), kChecklist);
}

void VehicleSavedFilesTest::checklistItemsWithoutDescriptionDropped()
{
    CustomPreflightCheckList checklist(nullptr);
    checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("mine.json"), kChecklist)));
    const QList<QVariantMap> items = checklist.preflightCheckList();
    QCOMPARE(items.at(0), (QVariantMap{ { "title", "Props" }, { "description", "Tight and undamaged" } }));
    QCOMPARE(items.at(1), (QVariantMap{ { "title", "Payload" }, { "description", "Secured" } }));
    // The number 5 is not a JSON string, so the title becomes empty while the entry is kept. In
    // the entry before it, the unknown key "extra" is gone.
    QCOMPARE(items.at(2), (QVariantMap{ { "title", "" }, { "description", "Not a text" } }));
}

void VehicleSavedFilesTest::checklistImportErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("empty file") << QByteArray() << "Error import: Imported file is invalid.";
    QTest::newRow("not json") << QByteArray("title: x") << "Error import: Imported file is invalid.";
    QTest::newRow("no title") << QByteArray(R"({"mainTitle": "m", "preflightCheckList": []})")
                              << "Error import: Error missing key: 'title' in json.";
    // The list is missing here too, yet the main title is the one reported: a single dialog names
    // one missing key.
    QTest::newRow("no main title") << QByteArray(R"({"title": "t"})") << "Error import: Error missing key: 'mainTitle' in json.";
    QTest::newRow("no list") << QByteArray(R"({"mainTitle": "m", "title": "t"})")
                             << "Error import: Error missing key: 'preflightCheckList' in json.";
}

void VehicleSavedFilesTest::checklistImportErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, dialog);
    CustomPreflightCheckList checklist(nullptr);
    checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("good.json"), kChecklist)));
    // Created after the good import, so a count of 0 speaks for the failed import alone. The
    // dialog list is compared whole, which also proves that the good import raised none.
    QSignalSpy changed(&checklist, &CustomPreflightCheckList::preflightCheckListChanged);
    checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("bad.json"), text)));
    QCOMPARE(_f->host.dialogs, QStringList{ dialog });
    // The checklist before stays.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(checklist.title(), QStringLiteral("Before take-off"));
    QCOMPARE(checklist.preflightCheckList().count(), 3);

    // Cleared so that the next comparison sees only the dialog for a file that can't be opened,
    // which has a message of its own.
    _f->host.dialogs.clear();
    checklist.importPreflightCheckList(QUrl::fromLocalFile(QDir(_save.path()).filePath(QStringLiteral("missing.json"))));
    QCOMPARE(_f->host.dialogs, QStringList{ QStringLiteral("Error import: Error opening import file.") });
}

void VehicleSavedFilesTest::checklistLoadedAtStart()
{
    {
        // The block destroys this checklist before the vehicle is made, so the vehicle can only
        // get the content from the copy on disk.
        CustomPreflightCheckList checklist(nullptr);
        checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("mine.json"), kChecklist)));
    }
    // Every vehicle made afterwards shows it.
    Vehicle* vehicle = _startVehicle(9);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->customPreflightCheckList()->title(), QStringLiteral("Before take-off"));
    QCOMPARE(vehicle->customPreflightCheckList()->preflightCheckList().count(), 3);
}

void VehicleSavedFilesTest::checklistDeleted()
{
    CustomPreflightCheckList checklist(nullptr);
    checklist.importPreflightCheckList(QUrl::fromLocalFile(_writeFile(QStringLiteral("mine.json"), kChecklist)));
    // Set to true first, so that false at the end shows that deleting resets it.
    _settings->skipDefaultPreflightChecklist()->setRawValue(true);
    // One list for both signals, because two separate spies would give counts but not the order.
    QList<QByteArray> order;
    connect(&checklist, &CustomPreflightCheckList::preflightCheckListChanged, this, [&order]() { order << "changed"; });
    connect(&checklist, &CustomPreflightCheckList::deletedPreflightCheckList, this, [&order]() { order << "deleted"; });
    checklist.deletePreflightCheckList();
    QCOMPARE(order, (QList<QByteArray>{ "changed", "deleted" }));
    QVERIFY(!QFile::exists(checklist.localFile()));
    QVERIFY(checklist.title().isEmpty());
    QVERIFY(checklist.mainTitle().isEmpty());
    QVERIFY(checklist.preflightCheckList().isEmpty());
    QCOMPARE(_settings->skipDefaultPreflightChecklist()->rawValue().toBool(), false);
}

// With no file to remove, both signals still come once each, so listeners are told the same way.
void VehicleSavedFilesTest::checklistDeletedWithoutFile()
{
    CustomPreflightCheckList checklist(nullptr);
    QSignalSpy changed(&checklist, &CustomPreflightCheckList::preflightCheckListChanged);
    QSignalSpy deleted(&checklist, &CustomPreflightCheckList::deletedPreflightCheckList);
    checklist.deletePreflightCheckList();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(deleted.count(), 1);
}

// The tests need an event loop for timers and sockets but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(VehicleSavedFilesTest)
#include "tst_VehicleSavedFiles.moc"

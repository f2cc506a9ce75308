/*
 * Checks AppSettings through its facts, the folders on disk, the settings file and a fake secret
 * store. Most tests first seed the settings or the store and then build an AppSettings, because
 * construction is where stored values are picked up; building a second one on the same file and
 * store plays the next program start. Each test function and data row gets a new settings file and
 * fact environment from init(). The home folder is shared by the whole run, so tests that use the
 * documents or fallback folder clear it first.
 */
#include "FactTestSupport.h"
#include "SecretSettingsFact.h"
#include "SettingsManager.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartChoosesSaveFolder();
    void storedSaveFolderIsCreated();
    void saveFolderTree_data();
    void saveFolderTree();
    void folderRecreatedWhenDeleted();
    void unusableSaveFolder_data();
    void unusableSaveFolder();
    void fallbackFolderThatIsALinkIsRefused();
    void savePathChange();
    void themeFollowsPalette();
    void languageChangeHandedOver();
    void languageIdReadStraightFromFile();
    void firstRunPrompts_data();
    void firstRunPrompts();
    void offlineEditingVehicleType_data();
    void offlineEditingVehicleType();
    void offlineEditingFirmwareType();
    void coreDefaults();

    void legacyTokenMovedToStore();
    void legacyTokenKeptWhenStoreFails();
    void tokenWrittenToStoreOnly();
    void tokenFromStoreArrivesLater();
    void clearedTokenRemovedFromStore();
    void tokenMaskedForQml();

private:
    // Each call stands for one program start on the current settings file and store. The caller
    // owns the result, and it must not outlive cleanup(), which removes the environment.
    std::unique_ptr<AppSettings> _app();

    std::unique_ptr<TestSettingsFile> _file;
    // Records themes and language calls and holds the fake store. FactEnvironment is given only a
    // raw pointer to it, so ownership stays here.
    std::unique_ptr<TestFactEnvironment> _env;
    QString _documents;
};

void AppSettingsTest::initTestCase()
{
    initFactTestApplication();
}

void AppSettingsTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    FactEnvironment::install(_env.get());
    _documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void AppSettingsTest::cleanup()
{
    // Uninstalled before it is destroyed, so that the global pointer never refers to a deleted
    // environment.
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

std::unique_ptr<AppSettings> AppSettingsTest::_app()
{
    return std::make_unique<AppSettings>();
}

void AppSettingsTest::firstStartChoosesSaveFolder()
{
    // The folder must go into the test's own documents folder (see main()).
    QVERIFY(_documents.startsWith(QDir::tempPath()) || qEnvironmentVariable("HOME").startsWith(QDir::tempPath()));
    const QString expected = QDir(_documents).filePath(QStringLiteral("Skyloom"));
    // The home folder outlives a single test, so a leftover folder would make the exists() check
    // below pass without anything having been created.
    QDir(expected).removeRecursively();

    auto app = _app();
    QCOMPARE(app->savePath()->rawValue().toString(), expected);
    // The chosen default is also written to the settings, not just held in the fact.
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), expected);
    QVERIFY(QDir(expected).exists());
}

void AppSettingsTest::storedSaveFolderIsCreated()
{
    // None of the three levels exists yet, so the whole path has to be made, not just its last
    // folder.
    const QString saveFolder = _file->dir.filePath(QStringLiteral("a/b/c"));
    QSettings().setValue(QStringLiteral("savePath"), saveFolder);
    auto app = _app();
    QVERIFY(QDir(saveFolder).exists());
    // Sub-folders appear only when asked for.
    QVERIFY(!QDir(saveFolder + QStringLiteral("/Missions")).exists());
}

// Each row pairs a getter's name with the folder it must return, relative to the save folder.
void AppSettingsTest::saveFolderTree_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("folder");
    QTest::newRow("missions") << "missionSavePath" << "Missions";
    QTest::newRow("parameters") << "parameterSavePath" << "Parameters";
    QTest::newRow("telemetry") << "telemetrySavePath" << "Telemetry";
    QTest::newRow("logs") << "logSavePath" << "Logs";
    QTest::newRow("video") << "videoSavePath" << "Video";
    QTest::newRow("crash") << "crashSavePath" << "CrashLogs";
    QTest::newRow("photos") << "photoSavePath" << "Photos";
    // The one nested folder: its parent Photos does not exist in this row either, so the getter
    // has to make both levels.
    QTest::newRow("gcs photos") << "gcsPhotoSavePath" << "Photos/Local";
    QTest::newRow("resources") << "resourcesSavePath" << ".Resources";
    QTest::newRow("markers") << "markersSavePath" << "Markers";
    QTest::newRow("map tiles") << "mapTilesSavePath" << "MapTiles";
    QTest::newRow("geopdf") << "geoPdfTilesSavePath" << "GeoPdfTiles";
    QTest::newRow("software updates") << "softwareUpdatesPath" << "SoftwareUpdates";
    QTest::newRow("service bulletins") << "serviceBulletinsPath" << "ServiceBulletins";
    QTest::newRow("vehicle info") << "vehicleInfoPath" << "VehicleInfo";
    QTest::newRow("param cache") << "paramCachePath" << "ParamCache";
    QTest::newRow("tak") << "takPath" << "TAK";
}

void AppSettingsTest::saveFolderTree()
{
    QFETCH(QString, getter);
    QFETCH(QString, folder);
    const QString saveFolder = _file->dir.filePath(QStringLiteral("save"));
    QSettings().setValue(QStringLiteral("savePath"), saveFolder);
    auto app = _app();

    // Maps the row's text to a call. The lambdas capture app by reference and are called only
    // within this function.
    QMap<QString, std::function<QString()>> getters = {
        { "missionSavePath", [&] { return app->missionSavePath(); } },
        { "parameterSavePath", [&] { return app->parameterSavePath(); } },
        { "telemetrySavePath", [&] { return app->telemetrySavePath(); } },
        { "logSavePath", [&] { return app->logSavePath(); } },
        { "videoSavePath", [&] { return app->videoSavePath(); } },
        { "crashSavePath", [&] { return app->crashSavePath(); } },
        { "photoSavePath", [&] { return app->photoSavePath(); } },
        { "gcsPhotoSavePath", [&] { return app->gcsPhotoSavePath(); } },
        { "resourcesSavePath", [&] { return app->resourcesSavePath(); } },
        { "markersSavePath", [&] { return app->markersSavePath(); } },
        { "mapTilesSavePath", [&] { return app->mapTilesSavePath(); } },
        { "geoPdfTilesSavePath", [&] { return app->geoPdfTilesSavePath(); } },
        { "softwareUpdatesPath", [&] { return app->softwareUpdatesPath(); } },
        { "serviceBulletinsPath", [&] { return app->serviceBulletinsPath(); } },
        { "vehicleInfoPath", [&] { return app->vehicleInfoPath(); } },
        { "paramCachePath", [&] { return app->paramCachePath(); } },
        { "takPath", [&] { return app->takPath(); } },
    };
    // Catches a row that has no entry here; operator[] would insert an empty function, and calling
    // that throws.
    QVERIFY(getters.contains(getter));
    const QString expected = QDir(saveFolder).filePath(folder);
    // The folder must be absent before the first call, which proves that the getter makes it. The
    // second call covers the folder that already exists.
    QVERIFY(!QDir(expected).exists());
    QCOMPARE(getters[getter](), expected);
    QVERIFY(QDir(expected).exists());
    QCOMPARE(getters[getter](), expected);
    // The ten QML folder properties read the same.
    const QByteArray propertyName = getter.toLatin1();
    // Not every getter has a property of the same name; indexOfProperty() gives -1 for those and
    // the check is passed over.
    if (app->metaObject()->indexOfProperty(propertyName) >= 0) {
        QCOMPARE(app->property(propertyName).toString(), expected);
    }
}

// The getter has to look at the disk on every call: one that only remembered having made the
// folder would return a path that is gone.
void AppSettingsTest::folderRecreatedWhenDeleted()
{
    QSettings().setValue(QStringLiteral("savePath"), _file->dir.filePath(QStringLiteral("save")));
    auto app = _app();
    const QString missions = app->missionSavePath();
    QVERIFY(QDir(missions).removeRecursively());
    QCOMPARE(app->missionSavePath(), missions);
    QVERIFY(QDir(missions).exists());
}

namespace {
// A Qt message handler is a plain function and cannot capture, so the warnings are gathered in a
// variable at file level. Clear it before each use.
QStringList gWarnings;
// Keeps warnings and drops every other message type while it is installed, so it should stay
// installed only as long as needed.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg) {
        gWarnings << message;
    }
}
} // namespace

// The kind selects how the bad path is built in the test; the reason is the exact text that
// saveFolderProblem() must return.
void AppSettingsTest::unusableSaveFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing, cannot be made") << "under a file" << "it does not exist and cannot be created";
    QTest::newRow("a file") << "file" << "it is a file, not a folder";
    QTest::newRow("not writable") << "read-only" << "this user may not write in it";
    QTest::newRow("not set") << "empty" << "no save folder is set";
}

namespace {
// Gives the permission bits alone, or -1 if the path cannot be examined. lstat() looks at a link
// itself instead of following it, so a link to a private folder does not pass for one.
int folderMode(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

void AppSettingsTest::unusableSaveFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Permission bits do not stop root, so the read-only folder would count as usable.
    if (kind == QLatin1String("read-only") && ::geteuid() == 0) {
        QSKIP("root writes into any folder");
    }
    const QString fallback = AppSettings::fallbackSavePath();
    QVERIFY(fallback.startsWith(qEnvironmentVariable("HOME")));
    QDir(fallback).removeRecursively();

    // A regular file where the save folder should be, or a folder nobody may write.
    const QString blocker = _file->dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString readOnly = _file->dir.filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(readOnly));
    // Read and execute without write: the folder can be entered and listed, but nothing can be
    // created in it.
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The last case gives a path such as blocker/save. Its parent is a regular file, so no folder
    // can be made there.
    const QString savePath = kind == QLatin1String("file")        ? blocker
                             : kind == QLatin1String("read-only") ? readOnly
                             : kind == QLatin1String("empty")     ? QString()
                                                                  : blocker + QStringLiteral("/save");
    auto app = _app();
    app->savePath()->setRawValue(savePath);

    // Every folder is made in the private fallback folder; the setting is kept, and
    // the problem is told once, not once per request (the log asks for its folder
    // with every line).
    gWarnings.clear();
    // The previous handler is kept so that it can be put back as soon as the counted calls are
    // done.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (int i = 0; i < 1000; i++) {
        const QString path = app->missionSavePath();
        // Checked by hand instead of with QCOMPARE, because a failing check returns at once and
        // the handler has to be restored before that.
        if (path != QDir(fallback).filePath(QStringLiteral("Missions"))) {
            qInstallMessageHandler(previous);
            QFAIL(qPrintable(path));
        }
    }
    QCOMPARE(app->logSavePath(), QDir(fallback).filePath(QStringLiteral("Logs")));
    QCOMPARE(app->telemetrySavePath(), QDir(fallback).filePath(QStringLiteral("Telemetry")));
    // Copied because the second round below clears and refills the shared list.
    const QStringList firstRun = gWarnings;
    qInstallMessageHandler(previous);
    QVERIFY(QDir(app->telemetrySavePath()).exists());
    QCOMPARE(folderMode(fallback), 0700);
    // Falling back changes only where folders are made. Both the fact and the settings file keep
    // the value that was set, so it can take effect again once it becomes usable.
    QCOMPARE(app->savePath()->rawValue().toString(), savePath);
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), savePath);
    QCOMPARE(app->saveFolderProblem(), reason);
    QCOMPARE(app->usableSavePath(), fallback);
    // 1000 mission requests and two for other folders have been made by now, yet one warning is
    // allowed, and it must name both the reason and the fallback folder.
    QCOMPARE(firstRun.size(), 1);
    QVERIFY2(firstRun.first().contains(reason) && firstRun.first().contains(fallback), qPrintable(firstRun.first()));

    // A new unusable value is told about afresh.
    const QString otherBad = blocker + QStringLiteral("/other");
    gWarnings.clear();
    qInstallMessageHandler(collectWarnings);
    // This path differs from the value in every data row, so it is a real change for each of them.
    // Two requests follow, and again a single warning may come.
    app->savePath()->setRawValue(otherBad);
    QCOMPARE(app->missionSavePath(), QDir(fallback).filePath(QStringLiteral("Missions")));
    QCOMPARE(app->missionSavePath(), QDir(fallback).filePath(QStringLiteral("Missions")));
    const QStringList secondRun = gWarnings;
    qInstallMessageHandler(previous);
    QCOMPARE(secondRun.size(), 1);
    QVERIFY2(secondRun.first().contains(otherBad), qPrintable(secondRun.first()));

    // A usable value is used again at once.
    const QString good = _file->dir.filePath(QStringLiteral("good"));
    // This folder does not exist yet, but it can be created, which is enough to count as usable;
    // the problem text becomes empty.
    app->savePath()->setRawValue(good);
    QCOMPARE(app->saveFolderProblem(), QString());
    QCOMPARE(app->missionSavePath(), QDir(good).filePath(QStringLiteral("Missions")));
    // Write permission is given back so that the temporary folder can be removed without trouble.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A fallback folder that is not the user's own private folder (here a link to
// another folder) is not used: the folders are then refused as before.
void AppSettingsTest::fallbackFolderThatIsALinkIsRefused()
{
    const QString fallback = AppSettings::fallbackSavePath();
    QDir(fallback).removeRecursively();
    // Takes away a link or file left at that path, which would make creating the link below fail.
    QFile::remove(fallback);
    // The link needs an existing parent folder, and the fallback folder's parent may not have been
    // made yet in this home.
    QVERIFY(QDir().mkpath(QFileInfo(fallback).absolutePath()));
    const QString elsewhere = _file->dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, fallback));

    auto app = _app();
    app->savePath()->setRawValue(QString());
    // With no save folder set and the fallback refused, nothing is left to use. Callers get an
    // empty string and must be ready for it.
    QCOMPARE(app->usableSavePath(), QString());
    QCOMPARE(app->missionSavePath(), QString());
    // Looks behind the link: the refusal has to come before anything is created through it.
    QVERIFY(!QDir(QDir(elsewhere).filePath(QStringLiteral("Missions"))).exists());
    // Removes only the link; the folder it points to stays.
    QFile::remove(fallback);

    // Made afresh, it is private even where the user's umask would open it.
    const mode_t oldMask = ::umask(0);
    // The same AppSettings object now succeeds, so the earlier refusal must not have been
    // remembered.
    QCOMPARE(app->missionSavePath(), QDir(fallback).filePath(QStringLiteral("Missions")));
    ::umask(oldMask);
    QCOMPARE(folderMode(fallback), 0700);
}

void AppSettingsTest::savePathChange()
{
    QSettings().setValue(QStringLiteral("savePath"), _file->dir.filePath(QStringLiteral("old")));
    auto app = _app();
    // A file in the old tree shows that changing the path neither moves nor deletes what is
    // already there.
    QFile marker(app->missionSavePath() + QStringLiteral("/keep.plan"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    QSignalSpy spy(app.get(), &AppSettings::savePathsChanged);
    const QString newFolder = _file->dir.filePath(QStringLiteral("new/tree"));
    app->savePath()->setRawValue(newFolder);
    // One change gives one signal, and the new folder is made at once, before any getter asks for
    // a sub-folder.
    QCOMPARE(spy.count(), 1);
    QVERIFY(QDir(newFolder).exists());
    QVERIFY(QFile::exists(marker.fileName()));
    QCOMPARE(app->missionSavePath(), newFolder + QStringLiteral("/Missions"));
}

void AppSettingsTest::themeFollowsPalette()
{
    auto app = _app();
    // Nothing stored: the core plugin's default 1 (indoor, dark).
    QCOMPARE(_env->themes, QList<int>({ 1 }));
    app->indoorPalette()->setRawValue(0);
    app->indoorPalette()->setRawValue(1);
    // One entry from construction and one for each change: 1, then 0, then 1.
    QCOMPARE(_env->themes, QList<int>({ 1, 0, 1 }));

    QSettings().setValue(QStringLiteral("indoorPalette"), 0);
    // Only the list of recorded themes is emptied. The second object must then apply the stored 0
    // directly, without going through the default 1 first.
    _env->themes.clear();
    auto second = _app();
    QCOMPARE(_env->themes, QList<int>({ 0 }));
}

void AppSettingsTest::languageChangeHandedOver()
{
    auto app = _app();
    // Building the settings must not count as a language change; only the later edit is handed
    // over.
    QCOMPARE(_env->languageCalls, 0);
    app->language()->setRawValue(6);
    QCOMPARE(_env->languageCalls, 1);
    QCOMPARE(AppSettings::_languageID(), 6);
    QCOMPARE(app->language()->enumStringValue(), QStringLiteral("Français (French)"));
    // The leading space is part of this label, so a lookup by text has to include it.
    QCOMPARE(app->language()->enumStrings().at(9), QStringLiteral(" עברית (Hebrew)"));
    QCOMPARE(app->language()->enumStrings().count(), 20);
}

void AppSettingsTest::languageIdReadStraightFromFile()
{
    // No AppSettings is built here: the static function has to work before one exists, and it
    // gives 0 when nothing is stored.
    QCOMPARE(AppSettings::_languageID(), 0);
    QSettings().setValue(QStringLiteral("language"), 12);
    QCOMPARE(AppSettings::_languageID(), 12);
}

void AppSettingsTest::firstRunPrompts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("append") << "3,7" << 5 << "3,7,5";
    QTest::newRow("already shown") << "3,7,5" << 5 << "3,7,5";
    QTest::newRow("empty") << "" << 5 << "5";
    // The empty piece is dropped and the letter reads as the number 0, so 3,,x becomes 3,0 and the
    // new id 4 goes at the end.
    QTest::newRow("empty pieces and letters") << "3,,x" << 4 << "3,0,4";
}

void AppSettingsTest::firstRunPrompts()
{
    QFETCH(QString, stored);
    QFETCH(int, id);
    QFETCH(QString, expected);
    QSettings().setValue(QStringLiteral("firstRunPromptIdsShown"), stored);
    auto app = _app();
    // An id is added only if it is not in the list yet, and the order of the ids already there is
    // kept.
    app->firstRunPromptIdsMarkIdAsShown(id);
    QCOMPARE(app->firstRunPromptIdsShown()->rawValue().toString(), expected);
    QCOMPARE(QSettings().value(QStringLiteral("firstRunPromptIdsShown")).toString(), stored == expected ? stored : expected);
}

// The inputs are MAVLink vehicle type numbers. Each is reduced to one of the few types offered for
// offline editing, and whatever has no class of its own, such as 4, 7 or 99, becomes the quadrotor
// 2.
void AppSettingsTest::offlineEditingVehicleType_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("expected");
    QTest::newRow("fixed wing") << 1 << 1;
    QTest::newRow("quadrotor") << 2 << 2;
    QTest::newRow("helicopter") << 4 << 2;
    QTest::newRow("airship") << 7 << 2;
    QTest::newRow("rover") << 10 << 10;
    QTest::newRow("boat") << 11 << 11;
    QTest::newRow("submarine") << 12 << 12;
    // 19 and 25 are the two ends of the range that maps to 20, so a bound that is off by one shows
    // up here.
    QTest::newRow("vtol first") << 19 << 20;
    QTest::newRow("vtol last") << 25 << 20;
    QTest::newRow("unknown") << 99 << 2;
}

void AppSettingsTest::offlineEditingVehicleType()
{
    QFETCH(int, mavType);
    QFETCH(int, expected);
    QCOMPARE(AppSettings::offlineEditingVehicleTypeFromVehicleType(mavType), expected);
}

void AppSettingsTest::offlineEditingFirmwareType()
{
    // 12 and 3 map to themselves; a type that is not supported, such as 8, becomes 0.
    QCOMPARE(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(12), 12);
    QCOMPARE(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(3), 3);
    QCOMPARE(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(0), 0);
    QCOMPARE(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(8), 0);
}

void AppSettingsTest::coreDefaults()
{
    auto app = _app();
    QCOMPARE(app->appFontPointSize()->rawValue().toUInt(), 11u);
    QCOMPARE(app->forwardMavlinkHostName()->rawValue().toString(), QStringLiteral("localhost:14445"));
    QCOMPARE(app->offlineEditingHoverSpeed()->rawMax().toDouble(), 20.0);
    // The labels after the first keep their leading space, so comparing with a trimmed text would
    // fail.
    QCOMPARE(app->defaultAltitudeType()->enumStrings(), QStringList({ "HGT", " MSL", " AGL" }));
    QCOMPARE(app->antiAliasingSamples()->enumValues(), QVariantList({ QVariant(2u), QVariant(4u), QVariant(8u) }));
    QVERIFY(app->apmStartMavlinkStreams()->orvRebootRequired());
}

// ---- secrets

void AppSettingsTest::legacyTokenMovedToStore()
{
    // Seeds the token in clear in the settings file. Building AppSettings has to copy it to the
    // store and then remove it from the file.
    QSettings().setValue(QStringLiteral("mapboxToken"), QStringLiteral("pk.legacy-secret"));
    auto app = _app();
    QCOMPARE(app->mapboxToken()->rawValue().toString(), QStringLiteral("pk.legacy-secret"));
    QCOMPARE(_env->store.secret(QStringLiteral("mapboxToken")), QStringLiteral("pk.legacy-secret"));
    QVERIFY(!QSettings().contains(QStringLiteral("mapboxToken")));
    // Searches the file's whole text, so a copy left under some other key is found as well.
    QVERIFY(!_file->text().contains(QStringLiteral("pk.legacy-secret")));

    // The next start reads it from the store.
    auto next = _app();
    QCOMPARE(next->mapboxToken()->rawValue().toString(), QStringLiteral("pk.legacy-secret"));
}

void AppSettingsTest::legacyTokenKeptWhenStoreFails()
{
    // With writes failing, the clear entry is the only lasting copy, so it may be removed only
    // after the store has accepted the token.
    _env->store.setFailWrites(true);
    QSettings().setValue(QStringLiteral("esriToken"), QStringLiteral("esri-legacy"));
    {
        // The block ends the first start before the second one begins, so the two objects never
        // work on the same entry together.
        auto app = _app();
        QCOMPARE(app->esriToken()->rawValue().toString(), QStringLiteral("esri-legacy"));
        // Not lost: it stays where it was until the store takes it.
        QCOMPARE(QSettings().value(QStringLiteral("esriToken")).toString(), QStringLiteral("esri-legacy"));
    }
    _env->store.setFailWrites(false);
    // The next start tries the move again, now with a store that accepts it, and only then does
    // the clear entry go.
    auto app = _app();
    QCOMPARE(app->esriToken()->rawValue().toString(), QStringLiteral("esri-legacy"));
    QVERIFY(!QSettings().contains(QStringLiteral("esriToken")));
}

void AppSettingsTest::tokenWrittenToStoreOnly()
{
    auto app = _app();
    app->mapboxToken()->setRawValue(QStringLiteral("pk.new-secret"));
    QCOMPARE(_env->store.secret(QStringLiteral("mapboxToken")), QStringLiteral("pk.new-secret"));
    QVERIFY(!_file->text().contains(QStringLiteral("pk.new-secret")));
    QVERIFY(!QSettings().contains(QStringLiteral("mapboxToken")));

    // Without a working store the value lives for this session only, never in clear.
    _env->store.setFailWrites(true);
    app->mapboxToken()->setRawValue(QStringLiteral("pk.other"));
    // The fact still holds the new value, so the token works until the program ends even though
    // nothing could be saved.
    QCOMPARE(app->mapboxToken()->rawValue().toString(), QStringLiteral("pk.other"));
    QVERIFY(!_file->text().contains(QStringLiteral("pk.other")));
}

void AppSettingsTest::tokenFromStoreArrivesLater()
{
    _env->store.setAsynchronous(true);
    _env->store.writeSecret(QStringLiteral("mapboxToken"), QStringLiteral("pk.async"), nullptr, {});
    // The store completes its writes later in this mode, so the test waits for the token to be
    // there before the settings ask for it.
    QTRY_VERIFY(_env->store.contains(QStringLiteral("mapboxToken")));
    auto app = _app();
    auto* fact = qobject_cast<SecretSettingsFact*>(app->mapboxToken());
    QVERIFY(fact);
    // Reading must not wait for the store: until the answer arrives the value is empty, and users
    // of the token have to follow rawValueChanged.
    QCOMPARE(fact->rawValue().toString(), QString());
    // Connected before QTRY_VERIFY runs the event loop, so the arrival of the token cannot be
    // missed.
    QSignalSpy rawSpy(fact, &Fact::rawValueChanged);
    QTRY_VERIFY(fact->secretLoaded());
    QCOMPARE(fact->rawValue().toString(), QStringLiteral("pk.async"));
    QCOMPARE(rawSpy.count(), 1);
    // A token that arrives from the store must not be written into the settings file as if the
    // user had typed it.
    QVERIFY(!QSettings().contains(QStringLiteral("mapboxToken")));
}

void AppSettingsTest::clearedTokenRemovedFromStore()
{
    _env->store.writeSecret(QStringLiteral("mapboxToken"), QStringLiteral("pk.gone"), nullptr, {});
    auto app = _app();
    QCOMPARE(app->mapboxToken()->rawValue().toString(), QStringLiteral("pk.gone"));
    // An empty value deletes the entry instead of storing an empty secret.
    app->mapboxToken()->setRawValue(QString());
    QVERIFY(!_env->store.contains(QStringLiteral("mapboxToken")));
}

void AppSettingsTest::tokenMaskedForQml()
{
    _env->store.writeSecret(QStringLiteral("mapboxToken"), QStringLiteral("pk.hidden"), nullptr, {});
    auto app = _app();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Reads the token through the three properties a screen could bind to, and offers a function
    // that writes it the way an edit field would.
    component.setData(R"(
        import QtQml 2.15
        QtObject {
            property var app
            property string shown: app.mapboxToken.valueString
            property var value: app.mapboxToken.value
            property var raw: app.mapboxToken.rawValue
            function edit(text) { app.mapboxToken.value = text }
        })", QUrl());
    // The object is passed as an initial property, so the bindings already find it when they are
    // first evaluated. The settings object stays owned by this test.
    QScopedPointer<QObject> root(component.createWithInitialProperties({ { QStringLiteral("app"), QVariant::fromValue<QObject*>(app.get()) } }));
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("shown").toString(), QStringLiteral("********"));
    QCOMPARE(root->property("value").toString(), QStringLiteral("********"));
    QCOMPARE(root->property("raw").toString(), QStringLiteral("********"));
    // QML can still set a new token; the change signals QML may handle carry the mask.
    QSignalSpy valueSpy(app->mapboxToken(), &Fact::valueChanged);
    QSignalSpy rawSpy(app->mapboxToken(), &Fact::rawValueChanged);
    // The parameter of the QML function has no type, so the text has to be passed as a QVariant
    // for the call to match.
    QMetaObject::invokeMethod(root.data(), "edit", Q_ARG(QVariant, QVariant(QStringLiteral("pk.typed"))));
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(valueSpy.at(0).at(0).toString(), QStringLiteral("********"));
    QCOMPARE(rawSpy.at(0).at(0).toString(), QStringLiteral("********"));
    // Only QML sees the mask; C++ reads the real value from the same fact.
    QCOMPARE(app->mapboxToken()->rawValue().toString(), QStringLiteral("pk.typed"));
    QCOMPARE(_env->store.secret(QStringLiteral("mapboxToken")), QStringLiteral("pk.typed"));
}

// Documents and settings of this test live in a temporary home.
int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last and the folder is removed after the application
    // object and the test are gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    // Variables set in the user's session could take precedence over HOME and lead the paths back
    // to the real home. All of this has to happen before any code asks for a standard path or
    // opens the settings.
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("XDG_DATA_HOME");
    QCoreApplication app(argc, argv);
    AppSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppSettingsTest.moc"

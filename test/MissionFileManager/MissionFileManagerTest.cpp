// The mission list over a real mission folder: plans and GPX files below it with their
// dates, place names from a loopback geocoding service and cloud flags; the name filter;
// the watcher; import, export, delete and upload (to a loopback cloud).

#include "AppSettings.h"
#include "CloudSession.h"
#include "CustomMissionFileInfo.h"
#include "FactTestSupport.h"
#include "Utility/FileUtils.h"
#include "FilterProxyModel.h"
#include "Utility/GeoCoordinateSearch.h"
#include "Utility/KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "MissionFileManager.h"

#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <memory>

namespace {

// A signed-in user on demand: an empty token stands for nobody signed in, and a test can change it
// while a manager is already using the session.
class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
    QString token;
};

// Builds the content of a small plan file. An empty home array gives a plan without a position,
// which starts no place lookup; "createdAt" is left out, not written empty, when no date is given.
// The mission object is filled before it goes into the root, because insert() stores a copy.
QJsonObject plan(const QString& uuid, const QJsonArray& home, const QString& createdAt = QString())
{
    QJsonObject mission;
    mission.insert(QStringLiteral("plannedHomePosition"), home);
    QJsonObject root;
    root.insert(QStringLiteral("fileType"), QStringLiteral("Plan"));
    root.insert(QStringLiteral("UUID"), uuid);
    root.insert(QStringLiteral("mission"), mission);
    if (!createdAt.isEmpty()) {
        root.insert(QStringLiteral("createdAt"), createdAt);
    }
    return root;
}

// Reads the entry names in row order from either the plain list or the filter model, which is
// asked through its own get() because its rows can differ from those of the list. A row without an
// entry gives an empty string, so an index in the result is also the row number; the delete test
// relies on this.
QStringList names(QAbstractItemModel* model)
{
    QStringList result;
    auto* filter = qobject_cast<FilterProxyModel*>(model);
    for (int i = 0; i < model->rowCount(); i++) {
        auto* entry = qobject_cast<CustomMissionFileInfo*>(filter ? filter->get(i) : qobject_cast<QmlObjectListModel*>(model)->get(i));
        result << (entry ? entry->name() : QString());
    }
    return result;
}

} // namespace

class MissionFileManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsPlansThenGpxBelowTheFolder();
    void entryDates_data();
    void entryDates();
    void placeNamesFromTheHomePosition_data();
    void placeNamesFromTheHomePosition();
    void filterIgnoresCase();
    void watcherFollowsTheFolderOnly();
    void importCopiesIntoTheFolder();
    void exportWritesThePlans();
    void cancelledFolderChoiceExportsNothing();
    void deleteRemovesFileEntryAndCloudMapping();
    void uploadMarksTheEntry();
    void listsFromQmlArrays();

private:
    std::unique_ptr<MissionFileManager> _manager();
    QString _write(const QString& relative, const QJsonObject& object);
    QString _folder() const { return _settings->missionSavePath(); }

    // The two servers live for the whole run and are shared by the tests; the settings, folder and
    // environment are made anew for each one.
    std::unique_ptr<LoopbackHttpServer> _cloud;
    std::unique_ptr<LoopbackHttpServer> _geocoder;
    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<AppSettings> _settings;
    std::unique_ptr<QTemporaryDir> _save;
    TestSession _session;
    // JSON members of the address object that the geocoder sends, for example
    // "country":"Switzerland"; read when a request arrives.
    QByteArray _address;
};

void MissionFileManagerTest::initTestCase()
{
    initFactTestApplication();
    // Plays the cloud: 201 for a POST, 200 for other methods, and an empty JSON list as the body
    // of a GET. The handler keeps no state; the tests read the server's list of requests instead.
    _cloud = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.status = request.method == "POST" ? 201 : 200;
        response.body = request.method == "GET" ? QByteArray("[]") : QByteArray();
        return response;
    });
    // Captures the test object so that each answer is put together from the current _address. With
    // "country":"Switzerland" the middle part becomes "address":{"country":"Switzerland"}.
    _geocoder = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        response.body = R"({"place_id":1,"lat":"47.3769","lon":"8.5417","display_name":"Somewhere",
            "address":{)" + _address + R"(},"boundingbox":["47.3760","47.3780","8.5400","8.5430"]})";
        return response;
    });
    QVERIFY(_cloud->isListening() && _geocoder->isListening());
    _file = std::make_unique<TestSettingsFile>();
    QSettings settings;
    settings.beginGroup(QLatin1String(KelvraEndPoint::kSettingsGroup));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingValueEnviroment), int(KelvraEndPoint::Local));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalApiBaseUrl), _cloud->url(QString()));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalWebUrl), _cloud->url(QString()));
    settings.endGroup();
    // init() does not write these keys again, so this check must hold before a test makes a cloud
    // request.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _cloud->url(QString()));
}

// Runs before each test and each data row. The environment is installed before the settings are
// built, and the values a test may have changed, the address and the token, are put back.
void MissionFileManagerTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    QSettings().setValue(QLatin1String(OsmGeocoding::hostSettingsKey), _geocoder->url(QString()));
    _env = std::make_unique<TestFactEnvironment>();
    _env->unitTestMode = true;
    FactEnvironment::install(_env.get());
    _save = std::make_unique<QTemporaryDir>();
    QVERIFY(_save->isValid());
    _settings = std::make_unique<AppSettings>();
    _settings->savePath()->setRawValue(_save->path());
    _settings->enableMissionCloud()->setRawValue(true);
    _address = R"("city":"Zurich","country":"Switzerland")";
    _session.token = QStringLiteral("token");
    // The servers outlive a test, so their requests are dropped here; otherwise a check for
    // exactly one request would also see earlier ones.
    _cloud->requests.clear();
    _geocoder->requests.clear();
}

// The managers are local to the tests and already gone. The settings go before the folder and the
// environment they were built on.
void MissionFileManagerTest::cleanup()
{
    _settings.reset();
    _save.reset();
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

// A test first writes the files it wants listed, because the list is expected to be filled when
// this returns. The manager borrows the settings and the session; it has no parent, so the
// returned pointer is its one owner.
std::unique_ptr<MissionFileManager> MissionFileManagerTest::_manager()
{
    auto manager = std::make_unique<MissionFileManager>(nullptr, _settings.get());
    manager->missionCloudManager()->setCloudSession(&_session);
    return manager;
}

// Saves a plan below the mission folder, creating subfolders such as "sub" on the way. Returns the
// full path, or an empty string if saving failed.
QString MissionFileManagerTest::_write(const QString& relative, const QJsonObject& object)
{
    const QString path = QDir(_folder()).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!FileUtils::saveJsonDocument(QJsonDocument(object), path)) {
        return QString();
    }
    return path;
}

// Every plan below the mission folder comes before every GPX file; a GPX file has its
// modification time, no place and no cloud flag; a local plan names the picture beside it.
void MissionFileManagerTest::listsPlansThenGpxBelowTheFolder()
{
    const QString top = _write(QStringLiteral("Top.field.plan"), plan(QStringLiteral("u1"), QJsonArray()));
    _write(QStringLiteral("sub/Deep.plan"), plan(QStringLiteral("u2"), QJsonArray()));
    QFile gpx(QDir(_folder()).filePath(QStringLiteral("Track.gpx")));
    QVERIFY(gpx.open(QIODevice::WriteOnly));
    gpx.write("<gpx></gpx>");
    gpx.close();
    // A plan that does not parse is still listed, which makes the expected number 4.
    QFile broken(QDir(_folder()).filePath(QStringLiteral("Broken.plan")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();

    auto manager = _manager();
    QStringList listed = names(manager->missionFiles());
    QCOMPARE(listed.size(), 4);
    QCOMPARE(listed.last(), QStringLiteral("Track.gpx"));
    // The order among the plans is left open, so they are sorted before the comparison; only the
    // track's place at the end is fixed.
    listed.removeLast();
    listed.sort();
    QCOMPARE(listed, QStringList({QStringLiteral("Broken.plan"), QStringLiteral("Deep.plan"), QStringLiteral("Top.field.plan")}));
    QCOMPARE(manager->filterModel()->rowCount(), 4);

    CustomMissionFileInfo* entry = nullptr;
    CustomMissionFileInfo* track = nullptr;
    for (int i = 0; i < manager->missionFiles()->count(); i++) {
        auto* e = qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(i));
        if (e->name() == QLatin1String("Top.field.plan")) {
            entry = e;
        } else if (e->name() == QLatin1String("Track.gpx")) {
            track = e;
        }
    }
    QVERIFY(entry && track);
    QCOMPARE(entry->filePath(), QFileInfo(top).absoluteFilePath());
    // The picture name stops at the first dot: "Top.field.plan" gives "Top.png", not
    // "Top.field.png".
    QCOMPARE(entry->imagePath(), QFileInfo(top).absolutePath() + QStringLiteral("/Top.png"));
    QVERIFY(!entry->isFromCloud());
    QVERIFY(!entry->isSelected());
    const QDateTime modified = QFileInfo(gpx.fileName()).lastModified();
    QCOMPARE(track->date(), modified.date().toString(Qt::TextDate));
    QCOMPARE(track->time(), modified.time().toString(Qt::TextDate));
    QVERIFY(!track->coordinate().isValid());
    QVERIFY(!track->isFromCloud());
    // None of the plans has a home position, so no lookup may have been sent; the wait gives a
    // wrongly sent one time to arrive.
    QTest::qWait(100);
    QVERIFY(_geocoder->requests.isEmpty());
}

void MissionFileManagerTest::entryDates_data()
{
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // The milliseconds are part of the accepted form but not of the shown time: 14:05:09.123
    // becomes 14:05:09.
    QTest::newRow("cloud form") << "2026-03-07T14:05:09.123Z" << QDate(2026, 3, 7).toString(Qt::TextDate) << "14:05:09";
    QTest::newRow("no milliseconds") << "2026-03-07T14:05:09Z" << "" << "";
    QTest::newRow("not a date") << "yesterday" << "" << "";
}

// "createdAt" as written, without a time-zone conversion; any other form gives no date.
void MissionFileManagerTest::entryDates()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const QString path = _write(QStringLiteral("Dated.plan"), plan(QStringLiteral("u"), QJsonArray(), createdAt));
    CustomMissionFileInfo entry(nullptr, nullptr, FileUtils::loadJsonDocument(path).object(), QFileInfo(path));
    QCOMPARE(entry.date(), date);
    QCOMPARE(entry.time(), time);
}

void MissionFileManagerTest::placeNamesFromTheHomePosition_data()
{
    QTest::addColumn<QJsonArray>("home");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("place");
    QTest::newRow("country and city") << QJsonArray{47.3769, 8.5417, 400.0} << QByteArray(R"("city":"Zurich","country":"Switzerland")") << true
                                      << "Switzerland-Zurich";
    QTest::newRow("no city") << QJsonArray{47.3769, 8.5417, 400.0} << QByteArray(R"("country":"Switzerland")") << true << "";
    // A position needs at least latitude and longitude; with one number the coordinate stays
    // invalid and no request goes out.
    QTest::newRow("one number") << QJsonArray{47.3769} << QByteArray(R"("city":"Zurich","country":"Switzerland")") << false << "";
}

// The planned home position is looked up once; the place is "country-city" when both
// are known.
void MissionFileManagerTest::placeNamesFromTheHomePosition()
{
    QFETCH(QJsonArray, home);
    QFETCH(QByteArray, address);
    QFETCH(bool, asked);
    QFETCH(QString, place);
    // Set before the entry exists, because building it already starts the lookup.
    _address = address;
    const QString path = _write(QStringLiteral("Home.plan"), plan(QStringLiteral("u"), home));
    CustomMissionFileInfo entry(nullptr, nullptr, FileUtils::loadJsonDocument(path).object(), QFileInfo(path));
    // Early enough, though the lookup is already under way: the answer is handled only when the
    // event loop runs.
    QSignalSpy named(&entry, &CustomMissionFileInfo::locationNameChanged);
    QCOMPARE(entry.coordinate().isValid(), asked);
    if (asked) {
        QTRY_COMPARE_WITH_TIMEOUT(_geocoder->requests.size(), 1, 5000);
        QVERIFY(_geocoder->requests.first().path.contains("lat=47.3769"));
        if (!place.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(named.count(), 1, 5000);
        } else {
            // No name means no signal to wait for, so the answer gets a fixed time to be handled.
            QTest::qWait(300);
        }
    } else {
        QTest::qWait(100);
        QVERIFY(_geocoder->requests.isEmpty());
    }
    QCOMPARE(entry.locationName(), place);
    // The same position again asks nothing more.
    entry.setCoordinate(entry.coordinate());
    QTest::qWait(50);
    QCOMPARE(_geocoder->requests.size(), asked ? 1 : 0);
}

void MissionFileManagerTest::filterIgnoresCase()
{
    for (const QString& name : {QStringLiteral("North Field"), QStringLiteral("south field"), QStringLiteral("Harbour")}) {
        _write(name + QStringLiteral(".plan"), plan(name, QJsonArray()));
    }
    auto manager = _manager();
    FilterProxyModel* filter = manager->filterModel();
    filter->setProxyFilterByName(QStringLiteral("FIELD"));
    QStringList shown = names(filter);
    shown.sort();
    QCOMPARE(shown, QStringList({QStringLiteral("North Field.plan"), QStringLiteral("south field.plan")}));
    // The filter keeps its text in lower case, so "FIELD" and "field" are the same filter.
    QCOMPARE(filter->filterByName(), QStringLiteral("field"));
    QSignalSpy layout(filter, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(filter, &QAbstractItemModel::rowsRemoved);
    filter->setProxyFilterByName(QStringLiteral("field"));
    // Setting an equal filter must not rebuild the rows; either signal would show that it did.
    QCOMPARE(layout.count() + removed.count(), 0);
    filter->setProxyFilterByName(QStringLiteral("HARB"));
    QCOMPARE(names(filter), QStringList({QStringLiteral("Harbour.plan")}));
    QVERIFY(!filter->get(5));
    filter->setProxyFilterByName(QString());
    QCOMPARE(filter->rowCount(), 3);
}

// A file added to the mission folder is listed; one added to a subfolder only with the
// next change of the folder itself.
void MissionFileManagerTest::watcherFollowsTheFolderOnly()
{
    // The subfolder exists before the manager does, so the later write adds a file to it and does
    // not change the mission folder itself.
    _write(QStringLiteral("sub/First.plan"), plan(QStringLiteral("u1"), QJsonArray()));
    auto manager = _manager();
    QCOMPARE(manager->missionFiles()->count(), 1);
    QSignalSpy changed(manager.get(), &MissionFileManager::missionFilesChanged);
    _write(QStringLiteral("sub/Second.plan"), plan(QStringLiteral("u2"), QJsonArray()));
    QTest::qWait(300);
    QCOMPARE(manager->missionFiles()->count(), 1);
    _write(QStringLiteral("Third.plan"), plan(QStringLiteral("u3"), QJsonArray()));
    // The count goes from 1 to 3: the change at the top lists the folder again and finds
    // Second.plan as well.
    QTRY_COMPARE_WITH_TIMEOUT(manager->missionFiles()->count(), 3, 5000);
    // One write can reach the watcher as several changes, so the number of signals has only a
    // lower limit.
    QVERIFY(changed.count() >= 1);
}

// A file is copied into the mission folder under its name, never over a file there.
void MissionFileManagerTest::importCopiesIntoTheFolder()
{
    QTemporaryDir outside;
    const QString source = QDir(outside.path()).filePath(QStringLiteral("Imported.plan"));
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(plan(QStringLiteral("new"), QJsonArray())), source));
    auto manager = _manager();
    QVERIFY(manager->importMission(QUrl::fromLocalFile(source)));
    QCOMPARE(FileUtils::loadJsonDocument(QDir(_folder()).filePath(QStringLiteral("Imported.plan"))).object(),
             plan(QStringLiteral("new"), QJsonArray()));
    // The entry may come through the folder watcher, which needs the event loop, so the list is
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(manager->missionFiles()->count(), 1, 5000);

    // The same name with other content: the refusal must leave the first copy as it is.
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(plan(QStringLiteral("other"), QJsonArray())), source));
    QVERIFY(!manager->importMission(QUrl::fromLocalFile(source)));
    QCOMPARE(FileUtils::loadJsonDocument(QDir(_folder()).filePath(QStringLiteral("Imported.plan"))).object(),
             plan(QStringLiteral("new"), QJsonArray()));
    QVERIFY(!manager->importMission(QUrl::fromLocalFile(QDir(outside.path()).filePath(QStringLiteral("missing.plan")))));
    // Only a local file can be copied; a web address is refused.
    QVERIFY(!manager->importMission(QUrl(QStringLiteral("https://example.invalid/x.plan"))));
}

// Plans go to a folder given as a file URL or a path, under their names; an empty list
// exports nothing and succeeds.
void MissionFileManagerTest::exportWritesThePlans()
{
    const QString a = _write(QStringLiteral("A.plan"), plan(QStringLiteral("a"), QJsonArray()));
    _write(QStringLiteral("B.plan"), plan(QStringLiteral("b"), QJsonArray()));
    auto manager = _manager();
    CustomMissionFileInfoList all;
    for (int i = 0; i < manager->missionFiles()->count(); i++) {
        all << qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(i));
    }
    QTemporaryDir target;
    QVERIFY(manager->exportMissions(all, QUrl::fromLocalFile(target.path()).toString()));
    QCOMPARE(FileUtils::loadJsonDocument(QDir(target.path()).filePath(QStringLiteral("B.plan"))).object(),
             plan(QStringLiteral("b"), QJsonArray()));
    QTemporaryDir plain;
    QVERIFY(manager->exportMission(a, plain.path()));
    QVERIFY(QFile::exists(QDir(plain.path()).filePath(QStringLiteral("A.plan"))));
    QVERIFY(manager->exportMissions({}, target.path()));
    QVERIFY(!manager->exportMission(QDir(_folder()).filePath(QStringLiteral("Unknown.plan")), plain.path()));
    // On Linux no folder can be created below /proc, so the export fails even with full rights.
    QVERIFY(!manager->exportMissions(all, QStringLiteral("/proc/no-such-folder")));
}

// Without a folder the operator is asked for one; closing the chooser without a choice
// exports nothing and says so. Before, the plans went to the empty folder path, that is
// the root of the file system.
void MissionFileManagerTest::cancelledFolderChoiceExportsNothing()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QSKIP("the folder chooser needs a widget application");
    }
    // The process number makes it unlikely that the name matches a file that already lies in the
    // root folder.
    const QString name = QStringLiteral("CancelledExport-%1.plan").arg(QCoreApplication::applicationPid());
    QVERIFY(!_write(name, plan(QStringLiteral("c"), QJsonArray())).isEmpty());
    const QString stray = QDir::root().filePath(name);
    // Runs on every return from the test, including the early one of a failed check.
    const auto removeStray = qScopeGuard([&stray]() { QFile::remove(stray); });
    auto manager = _manager();
    CustomMissionFileInfoList all;
    for (int i = 0; i < manager->missionFiles()->count(); i++) {
        all << qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(i));
    }
    QCOMPARE(all.size(), 1);

    // The chooser is the platform's modal folder dialog: it is closed as soon as it shows.
    int closed = 0;
    // exportMissions() blocks in the dialog's own event loop, and the timer fires from within it.
    // It repeats because the dialog may not be up at the first tick.
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, &closer, [&closed]() {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            closed++;
        }
    });
    closer.start();
    QVERIFY(!manager->exportMissions(all, QString()));
    closer.stop();
    // Once means the refusal is final: the operator is not asked again.
    QCOMPARE(closed, 1);
    QVERIFY(!QFile::exists(stray));
}

// Deleting a listed file removes file and entry; a file already gone still loses its
// cloud mapping and reports false; an empty list succeeds.
void MissionFileManagerTest::deleteRemovesFileEntryAndCloudMapping()
{
    const QString kept = _write(QStringLiteral("Kept.plan"), plan(QStringLiteral("k"), QJsonArray()));
    const QString gone = _write(QStringLiteral("Gone.plan"), plan(QStringLiteral("cloud-uuid"), QJsonArray()));
    QSettings settings;
    // The mapping is two lists matched by position: mission "m1" belongs to UUID "cloud-uuid". It
    // is stored before the manager is built, so that Gone.plan is marked as a cloud plan from the
    // start.
    settings.beginGroup(QLatin1String(MissionCloudManager::kMapSettingsGroup));
    settings.setValue(QLatin1String(MissionCloudManager::kMapMissionIdsKey), QStringList({QStringLiteral("m1")}));
    settings.setValue(QLatin1String(MissionCloudManager::kMapMissionUUIDsKey), QStringList({QStringLiteral("cloud-uuid")}));
    settings.endGroup();
    auto manager = _manager();
    QCOMPARE(manager->missionFiles()->count(), 2);
    auto* cloudEntry = qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(
        names(manager->missionFiles()).indexOf(QStringLiteral("Gone.plan"))));
    QVERIFY(cloudEntry->isFromCloud());
    QCOMPARE(cloudEntry->imagePath(), QString());

    QFile::remove(gone);
    // The event loop has not run since the file was removed, so its entry is still listed, while
    // its UUID can no longer be read from disk.
    QVERIFY(!manager->deleteMission(gone));
    QVERIFY(!manager->missionCloudManager()->isFromCloud(QStringLiteral("cloud-uuid")));
    QTRY_COMPARE_WITH_TIMEOUT(_cloud->requests.size(), 1, 5000);
    QCOMPARE(_cloud->requests.first().method, QByteArray("DELETE"));
    // The request names the cloud's mission id "m1" from the mapping, not the UUID.
    QCOMPARE(_cloud->requests.first().path, QByteArray("/api/mission-plans/m1"));

    QTRY_COMPARE_WITH_TIMEOUT(manager->missionFiles()->count(), 1, 5000);
    auto* entry = qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(0));
    QSignalSpy changed(manager.get(), &MissionFileManager::missionFilesChanged);
    QVERIFY(manager->deleteMissions({entry}));
    QVERIFY(!QFile::exists(kept));
    // Checked without waiting: the call itself takes the entry out, before the watcher can react.
    QCOMPARE(manager->missionFiles()->count(), 0);
    QVERIFY(changed.count() >= 1);
    QVERIFY(manager->deleteMissions({}));
}

// An upload that went out marks the entry as a cloud plan; one that could not go out
// (nobody signed in) leaves it; an empty file goes nowhere.
void MissionFileManagerTest::uploadMarksTheEntry()
{
    const QString path = _write(QStringLiteral("Up.plan"), plan(QStringLiteral("up"), QJsonArray()));
    auto manager = _manager();
    auto* entry = qobject_cast<CustomMissionFileInfo*>(manager->missionFiles()->get(0));
    _session.token.clear();
    manager->uploadToCloud(path);
    QVERIFY(!entry->isFromCloud());

    _session.token = QStringLiteral("token");
    QSignalSpy flag(entry, &CustomMissionFileInfo::isFromCloudChanged);
    QSignalSpy answer(manager->missionCloudManager(), &MissionCloudManager::cloudResponseReceived);
    manager->uploadToCloud(CustomMissionFileInfoList{entry});
    // The mark is set within the call, before the cloud has answered; the answer is awaited
    // further down.
    QVERIFY(entry->isFromCloud());
    QCOMPARE(flag.count(), 1);
    QVERIFY(answer.wait(5000));
    QCOMPARE(manager->missionCloudManager()->cloudResponse(), MissionCloudManager::Success);
    // The plan is addressed by its file name without the ending: "Up.plan" becomes "Up".
    QCOMPARE(_cloud->requests.last().path, QByteArray("/mission-plans/Up"));

    QFile empty(QDir(_folder()).filePath(QStringLiteral("Empty.plan")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Taken after the earlier upload was answered, so an unchanged number means the empty file
    // caused no request.
    const int sent = _cloud->requests.size();
    manager->uploadToCloud(empty.fileName());
    QTest::qWait(100);
    QCOMPARE(_cloud->requests.size(), sent);
}

// QML hands its arrays of entries to the list operations.
void MissionFileManagerTest::listsFromQmlArrays()
{
    _write(QStringLiteral("One.plan"), plan(QStringLiteral("1"), QJsonArray()));
    _write(QStringLiteral("Two.plan"), plan(QStringLiteral("2"), QJsonArray()));
    auto manager = _manager();
    QJSEngine engine;
    // The manager has no parent, so the script engine would otherwise take ownership and could
    // delete an object the unique_ptr also deletes.
    QQmlEngine::setObjectOwnership(manager.get(), QQmlEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("manager"), engine.newQObject(manager.get()));
    // The two filter rows become a script array, which has to convert to the list type that
    // deleteMissions() takes.
    QJSValue result = engine.evaluate(QStringLiteral(
        "var list = manager.filterModel; manager.deleteMissions([list.get(0), list.get(1)])"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toBool(), true);
    QCOMPARE(manager->missionFiles()->count(), 0);
}

// With the widgets module this makes a QApplication; without it the folder chooser test skips
// itself.
QTEST_MAIN(MissionFileManagerTest)
#include "MissionFileManagerTest.moc"

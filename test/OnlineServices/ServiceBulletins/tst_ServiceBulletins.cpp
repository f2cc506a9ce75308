/*
 * Runs the bulletin classes on in-memory data and then the manager end to end over HTTP on the
 * loopback interface. One server and one network access manager live for the whole run, while
 * init() gives each test a new folder, an empty request log and the default answers. A test
 * usually builds the vehicle identity, then a manager on that folder, calls refresh() and waits in
 * the event loop, since replies arrive asynchronously. It then compares three views of the
 * outcome: the manager's state and model, the requests the server recorded, and the JSON cache on
 * disk. Setting _handler changes the server's answers midway through a test.
 */
#include "ServiceBulletinsManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest>

#include "CloudSession.h"
#include "LoopbackHttpServer.h"
#include "PeakResidentMemory.h"
#include "VehicleInfoManager.h"

// The service bulletin record, its list model and sorting proxy, and the manager
// against a loopback fake of the cloud's bulletin service.
namespace {

// Supplies the bearer token that listDetailsAndCache() looks for in the requests. Its
// currentVehicle() is a default VehicleInfo, so the ids expected in requests must come from the
// VehicleInfoManager that identity() builds.
class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
    QString token = QStringLiteral("token-b");
};

// Builds a record as the cloud sends it, with eight members and no body, because bodies come from
// the details requests. createdAt is the same in each record, so sorting tests can tell records
// apart by updatedAt and acknowledged.
QJsonObject bulletinJson(const QString& id, bool acknowledged, const QString& updatedAt)
{
    return QJsonObject{
        { "id", id },
        { "vehicleModelDisplayName", "Bramtel S" },
        { "title", "Bulletin " + id },
        { "createdAt", "2026-01-02T10:00:00Z" },
        { "updatedAt", updatedAt },
        { "manufacturerDisplayName", "Tarvexon" },
        { "acknowledged", acknowledged },
        { "type", "vehicles" },
    };
}

// Leaves the other fields of the response at their defaults; a test that needs a delay sets
// delayMs on the result.
LoopbackHttpServer::Response reply(int status, const QByteArray& body = QByteArray())
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson();
}

} // namespace

// Qt Test runs the private slots in the order declared here, with init() and cleanup() around each
// test and once more for each row of a _data slot.
class ServiceBulletinsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordFromAndToJson();
    void modelDataAndSetData();
    void sortingFreezesAfterLoading();

    void listDetailsAndCache();
    void unusableListKeepsTheBulletins_data();
    void unusableListKeepsTheBulletins();
    void acknowledge_data();
    void acknowledge();
    void markAllSendsOnePutEach();
    void cacheStates_data();
    void cacheStates();
    void vehicleChangeStartsOver();
    void bodyIsPlainText_data();
    void bodyIsPlainText();
    void repliesThatNeverEndAreCut_data();
    void repliesThatNeverEndAreCut();
    void cacheIsPrivate();

private:
    // Writes VehicleInfo.json into a subfolder of the test's folder and points a new
    // VehicleInfoManager at it. The space and the ampersand in the uuid are deliberate: they
    // survive a query string only when percent-encoded. The manager under test gets a raw pointer
    // to the result, so callers declare the identity first and it is destroyed last.
    std::unique_ptr<VehicleInfoManager> identity()
    {
        const QString folder = _dir->filePath(QStringLiteral("identity"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/VehicleInfo.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{ { "uuid", "uuid 9&x" }, { "fcid", "FC-9" } }).toJson());
        file.close();
        // Has to be registered before the constructor runs. Qt Test also fails a test when an
        // announced message does not come, so each call of identity() expects this critical
        // message once.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to initialize")));
        return std::make_unique<VehicleInfoManager>(nullptr, [folder]() { return folder; });
    }
    // The folder passed here is where ServiceBulletins.json lives, so a second manager made within
    // one test starts from what the first one saved.
    std::unique_ptr<ServiceBulletinsManager> manager(VehicleInfoManager* identity)
    {
        return std::make_unique<ServiceBulletinsManager>(identity, &_session, _dir->path(), _nam);
    }
    // Reads the file anew at each call, so it can be polled. A missing or unparsable file gives an
    // empty object, whose lookups yield empty values and zeros instead of stopping the test.
    QJsonObject cache() const
    {
        QFile file(_dir->filePath(QStringLiteral("ServiceBulletins.json")));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Filters the server's log by method and keeps the order of arrival, so acknowledgements can
    // be counted apart from list and details requests.
    QList<LoopbackHttpServer::Request> requests(const QByteArray& method) const
    {
        QList<LoopbackHttpServer::Request> result;
        for (const auto& request : _cloud->requests) {
            if (request.method == method) {
                result << request;
            }
        }
        return result;
    }
    // Three bulletins, the middle one read, and their bodies.
    LoopbackHttpServer::Response standardCloud(const LoopbackHttpServer::Request& request)
    {
        // The GET requests carry the vehicle's ids as a query, which has to go before the path is
        // compared.
        const QByteArray path = request.path.left(request.path.indexOf('?'));
        if (request.method == "GET" && path == "/service-bulletins") {
            return reply(200, json({ bulletinJson("b1", false, "2026-03-01T10:00:00Z"),
                                     bulletinJson("b2", true, "2026-03-05T10:00:00Z"),
                                     bulletinJson("b3", false, "2026-03-09T10:00:00Z") }));
        }
        if (request.method == "GET" && path.startsWith("/service-bulletins/")) {
            // 19 is the length of "/service-bulletins/", so "/service-bulletins/b2" leaves "b2".
            const QByteArray id = path.mid(19);
            return reply(200, QJsonDocument(QJsonObject{ { "body", "<p>Body of " + QString::fromLatin1(id) + "</p>" } }).toJson());
        }
        // Matches on the method alone; acknowledge() checks the path and the body of the PUT
        // itself.
        if (request.method == "PUT") {
            return reply(_ackStatus);
        }
        return reply(404);
    }

    // Holds the settings for the whole run, unlike _dir, which is replaced for each test.
    QTemporaryDir _settingsDir;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    // When set, it answers in place of standardCloud(). Some tests store lambdas that capture
    // their locals by reference, so init() must empty it before the next test sends anything.
    LoopbackHttpServer::Handler _handler;
    QSharedPointer<QNetworkAccessManager> _nam;
    TestSession _session;
    // The status given to each PUT. 204 is the one the manager takes as success, as the rows of
    // acknowledge_data() show.
    int _ackStatus = 204;
};

// The order matters: QSettings::setPath() affects only objects created afterwards, and the server
// must be listening before its address can be written to the settings.
void ServiceBulletinsTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("BulletinsTest"));
    // Both formats are redirected, so settings written by the tests land in the temporary folder
    // rather than in the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    _cloud = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        // Looks at _handler for each request, not once at start, so a test can load a good list
        // first and then switch the answers.
        return _handler ? _handler(request) : standardCloud(request);
    });
    QVERIFY(_cloud->isListening());
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    // A path on the base address is replaced by the bulletin paths.
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->url(QStringLiteral("/api/v2")));
    _nam = QSharedPointer<QNetworkAccessManager>::create();
}

void ServiceBulletinsTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    // The tests compare exact request counts, so the log must start empty.
    _cloud->requests.clear();
    _handler = nullptr;
    _ackStatus = 204;
}

void ServiceBulletinsTest::cleanup()
{
    // Removes the folder together with the cache and the identity file. The managers are locals of
    // the test functions and are already gone by now.
    _dir.reset();
}

void ServiceBulletinsTest::recordFromAndToJson()
{
    QJsonObject json = bulletinJson(QStringLiteral("b1"), true, QStringLiteral("2026-03-01T10:00:00Z"));
    json.insert("body", "<p>x</p>");
    const ServiceBulletin bulletin(json, nullptr);
    QCOMPARE(bulletin.id(), QStringLiteral("b1"));
    QCOMPARE(bulletin.vehicleModel(), QStringLiteral("Bramtel S"));
    QVERIFY(bulletin.acknowledged());
    QCOMPARE(bulletin.updatedAtDateTime(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    QVERIFY(!bulletin.expanded());
    // Parsing a record's own output must give the same output again, because the cache is written
    // and reloaded across restarts.
    QCOMPARE(ServiceBulletin(bulletin.toJson(), nullptr).toJson(), bulletin.toJson());
    // Nine are the eight members of bulletinJson() plus the body added above. A display state such
    // as expanded, if it were written too, would make it ten.
    QCOMPARE(bulletin.toJson().size(), 9);

    // Missing or mistyped members give empty values; null dates write empty texts.
    const ServiceBulletin sparse(QJsonObject{ { "id", "b2" }, { "acknowledged", "yes" }, { "title", 5 } }, nullptr);
    QVERIFY(!sparse.acknowledged());
    QVERIFY(sparse.title().isEmpty());
    QVERIFY(sparse.updatedAtDateTime().isNull());
    // A missing key would give an undefined value, which differs from an empty string, so this
    // also checks that the key is written.
    QCOMPARE(sparse.toJson().value("createdAt"), QJsonValue(""));
    QCOMPARE(sparse.toJson().value("updatedAt"), QJsonValue(""));
}

void ServiceBulletinsTest::modelDataAndSetData()
{
    QObject owner;
    ServiceBulletinsModel model;
    auto* bulletin = new ServiceBulletin(bulletinJson("b1", false, "2026-03-01T10:00:00Z"), &owner);
    model.addItem(bulletin);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(model.roleNames().value(ServiceBulletinsModel::AcknowledgedRole), QByteArray("acknowledged"));
    // Pins the numeric role values: Qt::UserRole is 256, so these are offsets 11 and 15. Inserting
    // or reordering roles ahead of them fails here.
    QCOMPARE(int(ServiceBulletinsModel::AcknowledgedRole), 267);
    QCOMPARE(int(ServiceBulletinsModel::PtrRole), 271);
    QCOMPARE(model.data(index, ServiceBulletinsModel::PtrRole).value<ServiceBulletin*>(), bulletin);
    QCOMPARE(model.data(index, ServiceBulletinsModel::TitleRole).toString(), QStringLiteral("Bulletin b1"));
    QVERIFY(!model.data(model.index(1, 0), ServiceBulletinsModel::TitleRole).isValid());
    // 256 + 40 = 296 lies beyond the model's roles and must give an invalid variant, not some
    // default value.
    QVERIFY(!model.data(index, Qt::UserRole + 40).isValid());
    QCOMPARE(model.indexOf(bulletin).row(), 0);
    QVERIFY(!model.indexOf(nullptr).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The writable roles notify even when the value stays.
    QVERIFY(model.setData(index, true, ServiceBulletinsModel::ExpandedRole));
    QVERIFY(model.setData(index, true, ServiceBulletinsModel::ExpandedRole));
    QCOMPARE(changed.size(), 2);
    // The third argument of dataChanged is the list of changed roles; naming just the one role
    // spares views from refreshing the whole row.
    QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int>{ ServiceBulletinsModel::ExpandedRole });
    QVERIFY(model.setData(index, QStringLiteral("<b>b</b>"), ServiceBulletinsModel::BodyRole));
    QCOMPARE(bulletin->body(), QStringLiteral("<b>b</b>"));
    QVERIFY(!model.setData(index, QStringLiteral("t"), ServiceBulletinsModel::TitleRole));
    QVERIFY(!model.setData(model.index(3, 0), true, ServiceBulletinsModel::AcknowledgedRole));
    // Two writes to the expanded role and one to the body make three; the refused writes to the
    // title and to a row that does not exist must not notify.
    QCOMPARE(changed.size(), 3);

    // Clearing deletes the records later.
    QPointer<ServiceBulletin> guarded(bulletin);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // No event loop runs in this test, so the deferred deletes have to be delivered by hand. The
    // owner is still alive here, which shows that clear() deletes the record and not the parent's
    // destruction.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guarded.isNull());
}

void ServiceBulletinsTest::sortingFreezesAfterLoading()
{
    QObject owner;
    ServiceBulletinsModel model;
    SortedServiceBulletinsModel sorted;
    sorted.setSourceModel(&model);
    sorted.sort(0);
    // Despite its name it collects ids, in the order the proxy shows them.
    auto titles = [&sorted]() {
        QStringList result;
        for (int row = 0; row < sorted.rowCount(); ++row) {
            result << sorted.index(row, 0).data(ServiceBulletinsModel::IdRole).toString();
        }
        return result;
    };
    model.addItem(new ServiceBulletin(bulletinJson("old-read", true, "2026-03-01T10:00:00Z"), &owner));
    model.addItem(new ServiceBulletin(bulletinJson("old", false, "2026-03-02T10:00:00Z"), &owner));
    model.addItem(new ServiceBulletin(bulletinJson("new", false, "2026-03-09T10:00:00Z"), &owner));
    model.addItem(new ServiceBulletin(QJsonObject{ { "id", "undated" } }, &owner));
    // Unread first, newest first; no date sorts as the oldest.
    QCOMPARE(titles(), QStringList({ "new", "old", "undated", "old-read" }));

    // Nothing is called to stop the sorting; it switches itself off some time after the last
    // insertion, and this wait keeps the event loop running until it does.
    QTRY_VERIFY_WITH_TIMEOUT(!sorted.sortingEnabled(), 2000);
    // Reading the top one leaves it where it is.
    const QModelIndex top = sorted.mapToSource(sorted.index(0, 0));
    QVERIFY(model.setData(top, true, ServiceBulletinsModel::AcknowledgedRole));
    QCOMPARE(titles(), QStringList({ "new", "old", "undated", "old-read" }));

    // The next load sorts it among the read ones.
    QList<QJsonObject> again;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Kept as JSON copies, because clear() deletes the records themselves.
        again << model.at(row)->toJson();
    }
    model.clear();
    // Clearing the source model is what turns sorting on again, before the first new row comes in.
    QVERIFY(sorted.sortingEnabled());
    for (const QJsonObject& json : again) {
        model.addItem(new ServiceBulletin(json, &owner));
    }
    // "new" is read by now, so it falls behind the unread "old" and "undated", but its date of 9
    // March keeps it ahead of "old-read" of 1 March.
    QCOMPARE(titles(), QStringList({ "old", "undated", "new", "old-read" }));
}

void ServiceBulletinsTest::listDetailsAndCache()
{
    auto ids = identity();
    auto bulletins = manager(ids.get());
    // Without a cache file the state is undefined; cacheStates() shows that a file which cannot be
    // used gives a failure instead.
    QCOMPARE(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::UNDEFINED);
    QSignalSpy unread(bulletins.get(), &ServiceBulletinsManager::unreadBulletinsChanged);
    bulletins->refresh();
    QCOMPARE(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::IN_PROGRESS);
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    QCOMPARE(bulletins->unreadBulletins(), 2);
    QVERIFY(!unread.isEmpty());
    QVERIFY(bulletins->lastUpdated().startsWith(QStringLiteral("Today ")));

    // One details request per bulletin, each with the vehicle's ids and the token.
    QTRY_COMPARE_WITH_TIMEOUT(cache().value("bulletins").toArray().at(2).toObject().value("body").toString().isEmpty(),
                              false, 10000);
    const QList<LoopbackHttpServer::Request> gets = requests("GET");
    // One request for the list and three for the details.
    QCOMPARE(gets.size(), 4);
    QStringList paths;
    for (const auto& request : gets) {
        const QUrl url(QString::fromLatin1(request.path));
        paths << url.path();
        const QUrlQuery query(url);
        // An ampersand sent unencoded would end the value at "uuid 9", so this comparison proves
        // the encoding. FullyDecoded is needed to turn %26 back into the character.
        QCOMPARE(query.queryItemValue("uuid", QUrl::FullyDecoded), QStringLiteral("uuid 9&x"));
        QCOMPARE(query.queryItemValue("fcid"), QStringLiteral("FC-9"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-b"));
    }
    // Sorted so that the comparison does not depend on the order in which the details requests
    // arrive.
    paths.sort();
    QCOMPARE(paths, QStringList({ "/service-bulletins", "/service-bulletins/b1", "/service-bulletins/b2",
                                  "/service-bulletins/b3" }));
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->model()->at(0)->body(), QStringLiteral("<p>Body of b1</p>"), 10000);

    const QJsonObject saved = cache();
    QCOMPARE(saved.value("bulletins").toArray().size(), 3);
    // 3 is the stored form of SUCCESS; cacheStates() loads the same number back.
    QCOMPARE(saved.value("requestState").toInt(), 3);
    QVERIFY(!saved.value("lastUpdated").toString().isEmpty());

    // The next start shows the same list without asking the cloud.
    bulletins.reset();
    _cloud->requests.clear();
    auto restarted = manager(ids.get());
    QCOMPARE(restarted->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS);
    QCOMPARE(restarted->model()->rowCount(), 3);
    QCOMPARE(restarted->unreadBulletins(), 2);
    QCOMPARE(restarted->model()->at(2)->body(), QStringLiteral("<p>Body of b3</p>"));
    // Gives a stray request time to arrive; without the wait the next check would pass before one
    // could.
    QTest::qWait(100);
    QVERIFY(_cloud->requests.isEmpty());
}

void ServiceBulletinsTest::unusableListKeepsTheBulletins_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("object") << QByteArray("{\"items\": []}");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
}

void ServiceBulletinsTest::unusableListKeepsTheBulletins()
{
    QFETCH(QByteArray, body);
    auto ids = identity();
    auto bulletins = manager(ids.get());
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    QCOMPARE(bulletins->model()->rowCount(), 3);

    _handler = [&](const LoopbackHttpServer::Request&) { return reply(200, body); };
    // With the old file gone, the three bulletins found below must have been written by the second
    // refresh.
    QFile::remove(_dir->filePath(QStringLiteral("ServiceBulletins.json")));
    bulletins->refresh();
    // refresh() sets IN_PROGRESS before it returns, so this SUCCESS belongs to the second request.
    // A 200 with an unusable body counts as success, yet the list is left alone.
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    QCOMPARE(bulletins->model()->rowCount(), 3);
    QCOMPARE(cache().value("bulletins").toArray().size(), 3);

    // A list the cloud refuses sets the failure and keeps them too.
    _handler = [](const LoopbackHttpServer::Request&) { return reply(503); };
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::FAIL, 10000);
    QCOMPARE(bulletins->model()->rowCount(), 3);
}

void ServiceBulletinsTest::acknowledge_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("read");
    QTest::newRow("no content") << 204 << true;
    QTest::newRow("OK is not enough") << 200 << false;
    QTest::newRow("refused") << 403 << false;
}

void ServiceBulletinsTest::acknowledge()
{
    QFETCH(int, status);
    QFETCH(bool, read);
    _ackStatus = status;
    auto ids = identity();
    auto bulletins = manager(ids.get());
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    QCOMPARE(bulletins->unreadBulletins(), 2);

    ServiceBulletinsModel* model = bulletins->model();
    // Row 0 is b1, one of the two unread bulletins, so a successful acknowledgement takes the
    // count from 2 to 1.
    bulletins->markAsRead(model->index(0, 0));
    QCOMPARE(bulletins->ackState(), ServiceBulletinsManager::HttpRequestState::IN_PROGRESS);
    QTRY_VERIFY_WITH_TIMEOUT(bulletins->ackState() != ServiceBulletinsManager::HttpRequestState::IN_PROGRESS, 10000);
    QCOMPARE(bulletins->ackState(), read ? ServiceBulletinsManager::HttpRequestState::SUCCESS
                                         : ServiceBulletinsManager::HttpRequestState::FAIL);
    QCOMPARE(model->at(0)->acknowledged(), read);
    QCOMPARE(bulletins->unreadBulletins(), read ? 1 : 2);

    const QList<LoopbackHttpServer::Request> puts = requests("PUT");
    QCOMPARE(puts.size(), 1);
    // The exact match also shows that the PUT has no query; the vehicle's ids travel in its JSON
    // body instead.
    QCOMPARE(puts.at(0).path, QByteArray("/service-bulletins/b1/acknowledge"));
    QCOMPARE(puts.at(0).headers.value("content-type"), QByteArray("application/json"));
    // The parentheses around the expected object are needed, as the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    QCOMPARE(QJsonDocument::fromJson(puts.at(0).body).object(),
             (QJsonObject{ { "acknowledgedState", true }, { "uuid", "uuid 9&x" }, { "fcid", "FC-9" } }));
    // The cache must follow the model: a refused acknowledgement may not come back as read after a
    // restart.
    QCOMPARE(cache().value("bulletins").toArray().at(0).toObject().value("acknowledged").toBool(), read);
}

void ServiceBulletinsTest::markAllSendsOnePutEach()
{
    auto ids = identity();
    auto bulletins = manager(ids.get());
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    bulletins->markAllAsRead();
    // Three, although b2 is already read: markAllAsRead() does not skip it. The server logs a
    // request before the station has handled the answer, hence the separate wait for the unread
    // count.
    QTRY_COMPARE_WITH_TIMEOUT(requests("PUT").size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->unreadBulletins(), 0, 10000);
    QCOMPARE(bulletins->ackState(), ServiceBulletinsManager::HttpRequestState::SUCCESS);
}

// Each row is a cache file and what a new manager makes of it. A stored state other than success
// loads as FAIL, but its bulletins are kept: state 1 with one record gives FAIL and one row.
void ServiceBulletinsTest::cacheStates_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("dated");

    const QByteArray one = QJsonDocument(QJsonArray{ bulletinJson("b1", false, "2026-03-01T10:00:00Z") }).toJson();
    QTest::newRow("succeeded") << QByteArray("{\"requestState\": 3, \"lastUpdated\": \"2026-03-01T10:00:00\", \"bulletins\": " + one + "}")
                               << int(ServiceBulletinsManager::HttpRequestState::SUCCESS) << 1 << true;
    QTest::newRow("written while loading") << QByteArray("{\"requestState\": 1, \"lastUpdated\": \"\", \"bulletins\": " + one + "}")
                                           << int(ServiceBulletinsManager::HttpRequestState::FAIL) << 1 << false;
    QTest::newRow("after a vehicle change") << QByteArray("{\"requestState\": 0, \"lastUpdated\": \"\", \"bulletins\": []}")
                                            << int(ServiceBulletinsManager::HttpRequestState::FAIL) << 0 << false;
    QTest::newRow("not JSON") << QByteArray("garbage") << int(ServiceBulletinsManager::HttpRequestState::FAIL) << 0 << false;
}

void ServiceBulletinsTest::cacheStates()
{
    QFETCH(QByteArray, file);
    QFETCH(int, state);
    QFETCH(int, rows);
    QFETCH(bool, dated);
    // The file must be there before the manager is made, since the constructor loads it. The
    // checks follow without any wait, so that load has to stay synchronous.
    QFile cacheFile(_dir->filePath(QStringLiteral("ServiceBulletins.json")));
    QVERIFY(cacheFile.open(QIODevice::WriteOnly));
    cacheFile.write(file);
    cacheFile.close();
    auto ids = identity();
    auto bulletins = manager(ids.get());
    QCOMPARE(int(bulletins->getListState()), state);
    QCOMPARE(bulletins->model()->rowCount(), rows);
    QCOMPARE(bulletins->lastUpdated().isEmpty(), !dated);
}

void ServiceBulletinsTest::vehicleChangeStartsOver()
{
    auto ids = identity();
    auto bulletins = manager(ids.get());
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    // Waits until the old vehicle's list and details requests are all logged; one arriving after
    // the log is cleared would be counted as the new vehicle's.
    QTRY_COMPARE_WITH_TIMEOUT(requests("GET").size(), 4, 10000);

    // The list request of the new vehicle is held, to see the state before it.
    _handler = [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response = reply(200, "[]");
        response.delayMs = 300;
        return response;
    };
    _cloud->requests.clear();
    VehicleInfo other(QJsonObject{ { "uuid", "uuid-2" }, { "fcid", "FC-2" } });
    // VehicleInfo.json still holds the first vehicle, so finding "uuid-2" in the next request
    // shows that the manager takes the ids from the signal's argument.
    emit ids->currentVehicleChanged(other);
    QCOMPARE(bulletins->model()->rowCount(), 0);
    QCOMPARE(bulletins->unreadBulletins(), 0);
    QCOMPARE(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::IN_PROGRESS);
    QVERIFY(bulletins->lastUpdated().isEmpty());
    // The first vehicle's bulletins must leave the disk at once as well, or a restart before the
    // new list arrives would show them for the wrong vehicle.
    QCOMPARE(cache().value("bulletins").toArray().size(), 0);
    QCOMPARE(cache().value("requestState").toInt(), 0);
    // The new list is empty, so no details requests follow and the count stays at one.
    QTRY_COMPARE_WITH_TIMEOUT(requests("GET").size(), 1, 10000);
    QCOMPARE(QUrlQuery(QUrl(QString::fromLatin1(requests("GET").at(0).path))).queryItemValue("uuid"), QStringLiteral("uuid-2"));
}

void ServiceBulletinsTest::bodyIsPlainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<p>Replace the <b>left</b> arm.</p>" << "Replace the left arm.";
    QTest::newRow("image and link") << "<p>See <a href=\"javascript:x()\">here</a><img src=\"http://127.0.0.1:9/t.png\"></p>"
                                    << QStringLiteral("See here\ufffc");
    QTest::newRow("script") << "<script>alert(1)</script>Text" << "Text";
    QTest::newRow("plain") << "no markup" << "no markup";
}

void ServiceBulletinsTest::bodyIsPlainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // U+FFFC is the placeholder Qt's plain text conversion leaves for an image. Removing it from
    // both sides makes the test indifferent to whether it is there.
    QCOMPARE(ServiceBulletinsManager::bodyText(html).remove(QChar(0xfffc)), QString(text).remove(QChar(0xfffc)));
}

// The generated main() finds the tests through the class's meta-object, so test functions may be
// defined below it.
QTEST_MAIN(ServiceBulletinsTest)

void ServiceBulletinsTest::repliesThatNeverEndAreCut_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("trickle");
    // An endless body as fast as the station reads it, and one byte at a time that
    // never lets the transfer time-out (which counts only silence) fire.
    for (const char* which : { "list", "details", "acknowledge" }) {
        // Two rows for each name, six in all, such as "list, endless" and "list, trickling".
        QTest::newRow(qPrintable(QStringLiteral("%1, endless").arg(QLatin1String(which)))) << QString::fromLatin1(which) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, trickling").arg(QLatin1String(which)))) << QString::fromLatin1(which) << true;
    }
}

void ServiceBulletinsTest::repliesThatNeverEndAreCut()
{
    QFETCH(QString, which);
    QFETCH(bool, trickle);
    // The deadline is static and outlasts the manager, so it is set before the manager is made and
    // put back to 0 at the end.
    ServiceBulletinsManager::setReplyDeadlineMs(trickle ? 1500 : 0);

    LoopbackHttpServer::Response endless;
    // There is no Content-Length and the opening bracket is not closed, so the station cannot tell
    // from the headers or the data when the reply is complete.
    endless.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[";
    // A trickle of one byte every 200 ms brings about seven bytes before the 1500 ms deadline, far
    // from any size limit. The endless kind sends 64 KiB chunks without a pause and so runs into
    // the size limit.
    endless.streamChunk = trickle ? QByteArray(" ") : QByteArray(64 * 1024, ' ');
    endless.streamIntervalMs = trickle ? 200 : 0;
    endless.streamMaxBytes = 256LL * 1024 * 1024;   // far beyond any list; the station gives up long before
    _handler = [&](const LoopbackHttpServer::Request& request) {
        const QByteArray path = request.path.left(request.path.indexOf('?'));
        const bool endlessOne = (which == "list" && request.method == "GET" && path == "/service-bulletins")
                                || (which == "details" && request.method == "GET" && path == "/service-bulletins/b2")
                                || (which == "acknowledge" && request.method == "PUT");
        return endlessOne ? endless : standardCloud(request);
    };

    auto ids = identity();
    auto bulletins = manager(ids.get());
    // The peak is a high-water mark for the whole process, so only its growth from here on says
    // something about this test.
    const qint64 peakBefore = peakResidentBytes();
    // The expected warning tells which limit cut the reply. The deadline is printed in whole
    // seconds, so 1500 ms appears as 1. Acknowledgements have a size limit of their own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(trickle ? QStringLiteral("_isValidReply.*did not finish within 1 seconds")
                                                                 : QStringLiteral("_isValidReply.*larger than %1 bytes")
                                                                       .arg(which == "acknowledge" ? ServiceBulletinsManager::kMaxAcknowledgeReplyBytes
                                                                                                   : ServiceBulletinsManager::kMaxReplyBytes)));
    bulletins->refresh();
    if (which == "list") {
        QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::FAIL, 15000);
        // The folder is new and holds no cache, so a list that was cut leaves no rows.
        QCOMPARE(bulletins->model()->rowCount(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(bulletins->model()->at(2)->body(), QStringLiteral("<p>Body of b3</p>"), 10000);
        if (which == "details") {
            // The endless body is cut; the other bulletins have theirs.
            QTRY_VERIFY_WITH_TIMEOUT(requests("GET").size() >= 4, 10000);
            // Longer than the 1500 ms deadline for the trickle, so the cut has happened before the
            // body is checked.
            QTest::qWait(trickle ? 2500 : 500);
            QVERIFY(bulletins->model()->at(1)->body().isEmpty());
            QCOMPARE(bulletins->model()->at(0)->body(), QStringLiteral("<p>Body of b1</p>"));
        } else {
            bulletins->markAsRead(bulletins->model()->index(0, 0));
            // A plain 200 would fail as well, since only 204 counts, so it is the expected warning
            // that proves the reply was cut.
            QTRY_COMPARE_WITH_TIMEOUT(bulletins->ackState(), ServiceBulletinsManager::HttpRequestState::FAIL, 15000);
            QVERIFY(!bulletins->model()->at(0)->acknowledged());
        }
    }
    // Memory stays far below what the cloud would have sent.
    QVERIFY2(peakResidentBytes() - peakBefore < 64LL * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResidentBytes() - peakBefore)));
    ServiceBulletinsManager::setReplyDeadlineMs(0);
}

void ServiceBulletinsTest::cacheIsPrivate()
{
    // A cache an older version left readable by everyone.
    const QString path = _dir->filePath(QStringLiteral("ServiceBulletins.json"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{}");
    }
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    auto ids = identity();
    auto bulletins = manager(ids.get());
    bulletins->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(bulletins->getListState(), ServiceBulletinsManager::HttpRequestState::SUCCESS, 10000);
    // The file starts as "{}" with no bulletins, so finding three means the manager has rewritten
    // it and its permissions can be checked.
    QTRY_COMPARE_WITH_TIMEOUT(cache().value("bulletins").toArray().size(), 3, 10000);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits; what remains for group and others must be empty.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

    // A cache made afresh is private from the start.
    QFile::remove(path);
    bulletins->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000);
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
}

#include "tst_ServiceBulletins.moc"

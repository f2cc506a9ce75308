/*
 * Runs a KelvraStatus object against an HTTP and an HTTPS server that share one request handler,
 * and checks its state, its log lines, its stored settings and the requests it sends. The handler
 * builds its replies from the fixture's _served record at the moment a request arrives, so a test
 * changes that record first and triggers the request afterwards. Replies come in through the event
 * loop, which is why the tests wait on request counts, log counts or state with the QTRY macros.
 * The init() slot rebuilds the servers and clears the cached settings, the pinned certificate and
 * the recorded log, so the counts start from zero for each test row.
 */
#include "KelvraStatus.h"
#include "LoopbackHttpsServer.h"
#include "PeakResidentMemory.h"
#include "UnscheduledMaintenance.h"
#include "Utility/VehicleTlsTrust.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The cloud connection status against loopback stand-ins of the vehicle's services:
// its cloud settings and connectivity over HTTP on port 80 and the same API over HTTPS
// on port 443 (certificates made by the openssl tool), on a loopback address of its own.
namespace {

// Both servers listen on this address and the pinned certificate is stored under the same string,
// so the status object must be given exactly this value.
const QString kVehicle = QStringLiteral("127.0.0.22");

// The status object's log lines, for the ones a test counts.
QMutex           g_logMutex;
// Guarded by g_logMutex. It is emptied in init(), so a count covers one data row and not the whole
// run.
QStringList      g_log;
// The handler that was installed before recordLog; null until qInstallMessageHandler has returned,
// which is why recordLog checks it.
QtMessageHandler g_previous = nullptr;

// Qt calls a message handler on whichever thread logs, so the list is changed only under the
// mutex. The lock ends with its block, before the message is passed on, so it is not held while
// the previous handler runs. Debug messages are recorded but not passed on.
void recordLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category is a plain char pointer that may be null; wrapping it in QByteArray compares
    // the text and not the pointers.
    if (context.category && QByteArray(context.category) == "KelvraStatusLog") {
        QMutexLocker locker(&g_logMutex);
        g_log << message;
    }
    if (g_previous && type != QtDebugMsg) {
        g_previous(type, context, message);
    }
}

// Counts matching lines, not occurrences: a line that holds the text twice adds one. The match is
// case-sensitive and finds the text anywhere in the line. It takes g_logMutex itself, so a caller
// must not hold that lock.
int logged(const QString& text)
{
    QMutexLocker locker(&g_logMutex);
    int count = 0;
    for (const QString& line : g_log) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

// What the servers answer next. The defaults describe a vehicle with its cloud enabled, no
// features listed and internet available; a test overrides only the fields it is about.
struct Served {
    int settingsStatus = 200;
    QByteArray settings = R"({"cloud":{"disabled":false},"stream":"","aws_region":"us-west-2","features":{}})";
    int connectivityStatus = 200;
    QByteArray connectivity = R"({"status":"online"})";
    // The status object takes 204 as the confirmation of a push; refusedPushChangesNothing() shows
    // that even a 200 counts as an error.
    int pushStatus = 204;
    // Requests of this method and path get a body that never ends (or trickles).
    QByteArray endlessRequest;
    // Has an effect only when endlessRequest matches: one space every 500 ms in place of 64 KiB
    // chunks with an interval of 0.
    bool trickle = false;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each data row. The certificates are made once for the run, while the servers and _served
// are renewed for each row. Q_OBJECT in a .cpp file is the reason for the .moc include at the end.
class KelvraStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsBodies_data();
    void settingsBodies();
    void unreadableSettingsChangeNothing();
    void failedFetchSaysWhy_data();
    void failedFetchSaysWhy();
    void failedReplyClearsIdentityInMemoryOnly();
    void sameErrorLoggedOnceUntilASuccess();
    void notFoundStopsThePollAfterTenRequests();
    void pushesOneRequestPerChangedItem();
    void refusedPushChangesNothing();
    void connectivityReplies_data();
    void connectivityReplies();
    void firstConnectivityRequestWaitsOneInterval();
    void tokenOnlyOverTheVerifiedChannel();
    void firstStartWritesTheConnectionFlag();
    void maintenanceReport();
    void endlessRepliesAreCut_data();
    void endlessRepliesAreCut();

private:
    // Declared outside the slots section, otherwise Qt Test would try to run it as a test.
    std::unique_ptr<KelvraStatus> _status(bool polled = true);

    // Holds the settings store and the generated certificates, and removes them when the test
    // object is destroyed.
    QTemporaryDir _dir;
    // Certificate A is the one the HTTPS server shows. Certificate B is never served; it is pinned
    // to create a mismatch.
    QSslCertificate _certA;
    QSslKey _keyA;
    QSslCertificate _certB;
    QSslKey _keyB;
    std::unique_ptr<LoopbackHttpServer> _http;
    std::unique_ptr<LoopbackHttpsServer> _https;
    // The handler reads this member through the captured this pointer, so assigning a new value
    // reaches servers that are already running.
    Served _served;
};

// The settings format, path and application names must be set before the first default-constructed
// QSettings, or the tests would read and write the user's real settings.
void KelvraStatusTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.filePath(QStringLiteral("settings")));
    QCoreApplication::setOrganizationName(QStringLiteral("skyloom-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvraStatusTest"));
    if (!QSslSocket::supportsSsl()
        || !LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-a"), &_certA, &_keyA)
        || !LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-b"), &_certB, &_keyB)) {
        // A skip inside initTestCase() skips all the tests of the class, including those that use
        // no TLS.
        QSKIP("No TLS support, or the openssl tool could not make the certificates");
    }
    // Debug lines of this category must be switched on, since a message that is filtered out never
    // reaches recordLog and could not be counted.
    QLoggingCategory::setFilterRules(QStringLiteral("KelvraStatusLog.debug=true"));
    g_previous = qInstallMessageHandler(recordLog);
}

// Runs before each data row, and is also called by failedFetchSaysWhy() in the middle of a test.
// Since it resets _served and the log, a caller must set its replies again afterwards.
void KelvraStatusTest::init()
{
    _served = Served();
    auto handler = [this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // Tested first so that it overrides the normal reply for one method and path only. With
        // "PUT /api/kelvra/" endless, a GET on the same path is still answered normally.
        if (!_served.endlessRequest.isEmpty() && request.method + " " + request.path == _served.endlessRequest) {
            // There is no Content-Length, so the client cannot tell how much is to come. The body
            // opens an object and goes on with spaces, which are valid JSON whitespace, so it is
            // never complete.
            response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{";
            response.streamChunk = _served.trickle ? QByteArray(" ") : QByteArray(64 * 1024, ' ');
            response.streamIntervalMs = _served.trickle ? 500 : 0;
            // An upper bound that ends the stream even if the client reads it all. At 256 MiB it
            // is four times the memory growth that endlessRepliesAreCut() allows.
            response.streamMaxBytes = 256LL * 1024 * 1024;
        } else if (request.path == "/api/kelvra/" && request.method == "GET") {
            response.status = _served.settingsStatus;
            response.body = _served.settings;
        } else if (request.path == "/api/sysinfo/v1.0/connectivity") {
            response.status = _served.connectivityStatus;
            response.body = _served.connectivity;
        } else if (request.path.startsWith("/api/kelvra/")) {
            // Takes the pushes to the settings path as well as those to paths below it, such as
            // config/video. A GET of the settings path itself was handled above.
            response.status = _served.pushStatus;
        } else {
            response.status = 404;
        }
        return response;
    };
    _http = std::make_unique<LoopbackHttpServer>(handler, QHostAddress(kVehicle), 80);
    _https = std::make_unique<LoopbackHttpsServer>(_certA, _keyA, handler, QHostAddress(kVehicle), 443);
    // Both ports are below 1024, which many systems reserve for privileged processes. If either is
    // taken or forbidden, the row fails here and not later with a misleading timeout.
    QVERIFY2(_http->isListening() && _https->isListening(), "ports 80 and 443 of the test's own loopback address");
    // A new KelvraStatus starts from the cached settings, so values left by an earlier row would
    // show up in the next one.
    QSettings().remove(QLatin1String(KelvraStatus::kCacheGroup));
    VehicleTlsTrust::instance()->forget(kVehicle);
    // First-use pinning is allowed on purpose: tokenOnlyOverTheVerifiedChannel() shows that a
    // request with the token does not make use of it.
    VehicleTlsTrust::instance()->setTrustOnFirstUse(true);
    QMutexLocker locker(&g_logMutex);
    g_log.clear();
}

void KelvraStatusTest::cleanup()
{
    // Destroying the servers frees their ports, which the next init() has to bind again. The HTTP
    // server may already be gone here, and resetting an empty pointer does nothing.
    _http.reset();
    _https.reset();
}

// A status object on the test's vehicle; polled: its first settings reply is in.
std::unique_ptr<KelvraStatus> KelvraStatusTest::_status(bool polled)
{
    auto status = std::make_unique<KelvraStatus>(nullptr);
    // Setting the address is enough to start the first settings request. A test that cares about
    // that reply must fill _served before calling this helper.
    status->setVehicleAddress(kVehicle);
    if (polled) {
        // On failure QTRY_VERIFY executes a plain return, which does not compile in a function
        // that returns a value, so it sits in a lambda. A timeout marks the test as failed, but
        // the caller still gets the object and goes on.
        [&]() { QTRY_VERIFY(status->isKelvraHaveBeenPolled()); }();
    }
    return status;
}

void KelvraStatusTest::settingsBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("connection");
    QTest::addColumn<QVariantList>("features"); // picture upload, telemetry, live stream
    QTest::addColumn<int>("region");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QStringList>("warnings");
    const QVariantList none{ false, false, false };
    // With the cloud disabled, the missing stream and region are each warned about, but the
    // missing features are not.
    QTest::newRow("only a disabled cloud") << QByteArray(R"({"cloud":{"disabled":true}})") << false << none
        << int(KelvraSettings::undefined) << QVariant() << QVariant()
        << QStringList{ "doesn't contain key: stream", "doesn't contain key: aws_region" };
    // A cloud object without "disabled" counts as enabled. The line break inside the raw string is
    // plain JSON whitespace.
    QTest::newRow("cloud without disabled, features")
        << QByteArray(R"({"cloud":{},"stream":"cam0","aws_region":"eu-central-1",
                          "features":{"picture_upload":{"enabled":true},"telemetry":{"enabled":false},"live_stream":{"enabled":true}}})")
        << true << QVariantList{ true, false, true } << int(KelvraSettings::EUCentral) << QVariant() << QVariant() << QStringList();
    QTest::newRow("enabled without features") << QByteArray(R"({"cloud":{},"stream":"","aws_region":"us-east-1"})") << true << none
        << int(KelvraSettings::USEast) << QVariant() << QVariant() << QStringList{ "doesn't contain key: features" };
    // The text "null" is a valid way to say that no region is set, so it gives undefined without a
    // warning. A push writes undefined back as the same text.
    QTest::newRow("region null") << QByteArray(R"({"cloud":{},"stream":"","aws_region":"null","features":{}})") << true << none
        << int(KelvraSettings::undefined) << QVariant() << QVariant() << QStringList();
    // Region names are compared with their letter case; one that does not match also ends as
    // undefined, again with no warning expected.
    QTest::newRow("region in other letter case") << QByteArray(R"({"cloud":{},"stream":"","aws_region":"US-WEST-2","features":{}})")
        << true << none << int(KelvraSettings::undefined) << QVariant() << QVariant() << QStringList();
    QTest::newRow("vehicle id as text") << QByteArray(R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{},
                                                         "identity":{"vehicle_id":"42","name":"Hawk"}})")
        << true << none << int(KelvraSettings::USWest) << QVariant(42) << QVariant(QStringLiteral("Hawk")) << QStringList();
    // Only an id given as text is converted: "42" becomes 42, while the number 42 becomes 0. That
    // 0 is a valid QVariant, unlike the invalid one expected when the identity is missing
    // altogether.
    QTest::newRow("vehicle id as a number") << QByteArray(R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{},
                                                             "identity":{"vehicle_id":42}})")
        << true << none << int(KelvraSettings::USWest) << QVariant(0) << QVariant() << QStringList();
}

// The settings reply read as the vehicle writes it.
void KelvraStatusTest::settingsBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, connection);
    QFETCH(QVariantList, features);
    QFETCH(int, region);
    QFETCH(QVariant, id);
    QFETCH(QVariant, name);
    QFETCH(QStringList, warnings);
    _served.settings = body;
    auto status = _status();
    const KelvraSettings settings = status->kelvraSettings();
    QCOMPARE(settings.kelvraConnectionEnabled, connection);
    QCOMPARE(QVariantList({ settings.pictureUpload, settings.telemetry, settings.liveStream }), features);
    QCOMPARE(int(settings.streamRegion), region);
    // The stream index is 0 in every row, for "cam0" as well as for an empty or missing stream.
    QCOMPARE(settings.stream, 0);
    QCOMPARE(settings.vehicleKelvraId, id);
    QCOMPARE(settings.vehicleKelvraName, name);
    for (const QString& warning : warnings) {
        // The count is exact, so a warning that is logged twice for one reply fails the row too.
        QCOMPARE(logged(warning), 1);
    }
    if (!connection) {
        QCOMPARE(logged(QStringLiteral("doesn't contain key: features")), 0);
    }
    QCOMPARE(_http->requests.first().headers.value("content-type"), QByteArray("application/json"));
}

// Covers two kinds of unusable reply: text that is not JSON, and valid JSON without the cloud
// object. Neither may emit a change or count as a completed poll.
void KelvraStatusTest::unreadableSettingsChangeNothing()
{
    _served.settings = "not json";
    // Waiting for the first poll would time out here, because an unreadable reply never completes
    // it.
    auto status = _status(false);
    QSignalSpy changed(status.get(), &KelvraStatus::kelvraSettingsChanged);
    QTRY_COMPARE(logged(QStringLiteral("Kelvra settings json parsing failed with error")), 1);
    _served.settings = R"({"features":{}})";
    status->requestKelvraSettings();
    QTRY_COMPARE(logged(QStringLiteral("doesn't contain key: cloud")), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!status->isKelvraHaveBeenPolled());
}

void KelvraStatusTest::failedFetchSaysWhy_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server error") << 500 << QByteArray() << true << QStringLiteral("did not answer:");
    // The status and body of this row are never sent, since the test destroys the HTTP server
    // before the object connects.
    QTest::newRow("nothing listens") << 200 << QByteArray() << false << QStringLiteral("Connection refused");
    QTest::newRow("unreadable settings") << 200 << QByteArray("not json") << true << QStringLiteral("cannot read");
    QTest::newRow("settings without the cloud") << 200 << QByteArray(R"({"features":{}})") << true << QStringLiteral("cannot read");
}

// A settings fetch that fails says why, naming the vehicle's computer where it did not
// answer; the next good answer clears it.
void KelvraStatusTest::failedFetchSaysWhy()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(bool, serverUp);
    QFETCH(QString, reason);
    _served.settingsStatus = httpStatus;
    _served.settings = body;
    if (!serverUp) {
        _http.reset();
    }
    auto status = _status(false);
    QSignalSpy changed(status.get(), &KelvraStatus::settingsErrorChanged);
    QTRY_VERIFY(!status->settingsError().isEmpty());
    QVERIFY2(status->settingsError().contains(reason), qPrintable(status->settingsError()));
    // The address is expected only where no usable answer came, that is for the server error and
    // the refused connection. The "cannot read" rows did get an answer.
    if (reason.startsWith(QLatin1String("did not")) || !serverUp) {
        QVERIFY2(status->settingsError().contains(kVehicle), qPrintable(status->settingsError()));
    }
    QVERIFY(!status->isKelvraHaveBeenPolled());

    if (!serverUp) {
        // Both servers have to go before init() binds the two ports again. The status object lives
        // on through this, so the same object is seen to recover.
        cleanup();
        init();
    }
    _served.settingsStatus = 200;
    _served.settings = R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{}})";
    status->requestKelvraSettings();
    QTRY_VERIFY(status->isKelvraHaveBeenPolled());
    QCOMPARE(status->settingsError(), QString());
    // One emission sets the error and one clears it; further ones in between are accepted.
    QVERIFY(changed.count() >= 2);
}

// A failing settings service clears the vehicle's cloud id and name in memory; the
// settings file keeps the last valid ones, and the next start has them again.
void KelvraStatusTest::failedReplyClearsIdentityInMemoryOnly()
{
    _served.settings = R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{},"identity":{"vehicle_id":"7","name":"Hawk"}})";
    auto status = _status();
    QCOMPARE(status->kelvraSettings().vehicleKelvraId, QVariant(7));
    _served.settingsStatus = 500;
    status->requestKelvraSettings();
    QTRY_VERIFY(!status->kelvraSettings().vehicleKelvraId.isValid());
    QVERIFY(!status->kelvraSettings().vehicleKelvraName.isValid());
    // Opens the same store the status object writes to, because both rely on the defaults set in
    // initTestCase().
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Kelvra/vehicleKelvraId")).toInt(), 7);
    QCOMPARE(settings.value(QStringLiteral("Kelvra/vehicleKelvraName")).toString(), QStringLiteral("Hawk"));
    // This object gets no vehicle address, so what it holds comes from the settings store and not
    // from a reply.
    KelvraStatus next(nullptr);
    QCOMPARE(next.kelvraSettings().vehicleKelvraId, QVariant(7));
    QCOMPARE(next.kelvraSettings().vehicleKelvraName, QVariant(QStringLiteral("Hawk")));
}

// The replies run 200, 500, 500, 200, 500. The second 500 repeats the first and is not logged, the
// 200 in between resets that memory, and the last 500 is logged again, which makes two lines for
// three failures.
void KelvraStatusTest::sameErrorLoggedOnceUntilASuccess()
{
    auto status = _status();
    _served.settingsStatus = 500;
    status->requestKelvraSettings();
    // Waits until the request has reached the server before the status changes again; otherwise it
    // could be answered with the next step's status.
    QTRY_COMPARE(_http->requests.size(), 2);
    status->requestKelvraSettings();
    QTRY_COMPARE(_http->requests.size(), 3);
    _served.settingsStatus = 200;
    status->requestKelvraSettings();
    QTRY_COMPARE(_http->requests.size(), 4);
    _served.settingsStatus = 500;
    status->requestKelvraSettings();
    QTRY_COMPARE(logged(QStringLiteral("API Error:")), 2);
    QCOMPARE(logged(QStringLiteral("status: 500")), 2);
}

// 404 answers stop the settings poll only after more than ten unanswered requests.
void KelvraStatusTest::notFoundStopsThePollAfterTenRequests()
{
    _served.settingsStatus = 404;
    auto status = _status(false);
    QTRY_COMPARE(logged(QStringLiteral("API Error:")), 1);
    // Nine more (the poll's own first request among them): ten unanswered.
    status->setEnableKelvraStatusPoll(true);
    // The request made for the address, the poll's own first one and these eight make ten. The
    // limit must be exceeded, so the eleventh request below is the one that stops the poll.
    for (int i = 0; i < 8; i++) {
        status->requestKelvraSettings();
    }
    QTRY_COMPARE(_http->requests.size(), 10);
    // Their answers come in; none of them stops the poll.
    QTest::qWait(200);
    QCOMPARE(logged(QStringLiteral("Resource not found, stop polling.")), 0);
    QCOMPARE(logged(QStringLiteral("Stopped Kelvra status polling")), 0);
    status->requestKelvraSettings();
    QTRY_COMPARE(logged(QStringLiteral("Resource not found, stop polling.")), 1);
    QCOMPARE(logged(QStringLiteral("Stopped Kelvra status polling")), 1);
    // The property stays true after the stop, so it tells what was asked for and not whether
    // requests are still being sent.
    QVERIFY(status->enableKelvraStatusPoll());
}

// Each changed item is one request of its category, in the fixed order; an equal
// record sends nothing.
void KelvraStatusTest::pushesOneRequestPerChangedItem()
{
    _served.settings = R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{}})";
    auto status = _status();
    const int before = _http->requests.size();
    status->pushKelvraSettingsToVehicle(status->kelvraSettings());
    // Serves as a marker behind the push of an equal record: if exactly one request arrives and it
    // is a GET, the push sent nothing.
    status->requestKelvraSettings();
    QTRY_COMPARE(_http->requests.size(), before + 1);
    QCOMPARE(_http->requests.last().method, QByteArray("GET"));

    KelvraSettings changed = status->kelvraSettings();
    changed.pictureUpload = true;
    changed.telemetry = true;
    changed.streamRegion = KelvraSettings::undefined;
    status->pushKelvraSettingsToVehicle(changed);
    // One GET and three pushes came after the first count. With one request before, the total is 5
    // and the pushes sit at indexes 2 to 4, which is why the loop starts at before + 1.
    QTRY_COMPARE(_http->requests.size(), before + 4);
    QList<QByteArray> seen;
    for (int i = before + 1; i < _http->requests.size(); i++) {
        const LoopbackHttpServer::Request& request = _http->requests.at(i);
        seen << request.method + " " + request.path + " " + request.body;
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    }
    // The requests run side by side, so they arrive in any order; they were sent in
    // the fixed one.
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, QList<QByteArray>({ "POST /api/kelvra/config/video {\"region\":\"null\"}",
                                       "PUT /api/kelvra/ {\"picture_upload\":true}", "PUT /api/kelvra/ {\"telemetry\":true}" }));
    QStringList sent;
    {
        // The lock needs this inner block: logged() takes the same non-recursive mutex further
        // down and would deadlock if it were still held.
        QMutexLocker locker(&g_logMutex);
        for (const QString& line : g_log) {
            if (line.contains(QLatin1String("Push settings json to vehicle:"))) {
                // Keeps the text from the first brace on, which leaves the JSON without the log
                // prefix.
                sent << line.mid(line.indexOf(QLatin1Char('{')));
            }
        }
    }
    QCOMPARE(sent, QStringList({ R"({"region":"null"})", R"({"telemetry":true})", R"({"picture_upload":true})" }));
    // The current settings wait for the vehicle's next reply.
    QVERIFY(!status->kelvraSettings().telemetry);
    // One confirmation is logged for each 204 reply, not one for the whole push.
    QTRY_COMPARE(logged(QStringLiteral("Kelvra settings confirmed")), 3);
    QCOMPARE(logged(QStringLiteral("API Error")), 0);
}

// A refused push is logged with its status and leaves the current settings as they were, so there
// is nothing to roll back.
void KelvraStatusTest::refusedPushChangesNothing()
{
    auto status = _status();
    _served.pushStatus = 200;
    KelvraSettings changed = status->kelvraSettings();
    changed.liveStream = true;
    status->pushKelvraSettingsToVehicle(changed);
    QTRY_COMPARE(logged(QStringLiteral("API Error:")), 1);
    QCOMPARE(logged(QStringLiteral("status: 200")), 1);
    QVERIFY(!status->kelvraSettings().liveStream);
}

void KelvraStatusTest::connectivityReplies_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("online") << 200 << QByteArray(R"({"status":"online"})") << true << QString();
    QTest::newRow("offline") << 200 << QByteArray(R"({"status":"offline"})") << false << QString();
    QTest::newRow("Online is not online") << 200 << QByteArray(R"({"status":"Online"})") << false << QString();
    QTest::newRow("no status") << 200 << QByteArray(R"({"state":"online"})") << false << QStringLiteral("doesn't contain key: status");
    QTest::newRow("not json") << 200 << QByteArray("online") << false << QStringLiteral("json parsing failed");
    QTest::newRow("server error") << 500 << QByteArray() << false << QStringLiteral("API Error:");
    // The flag is true here because the test raises it first and a 404 leaves it alone. A 500 in
    // the same position clears it.
    QTest::newRow("not found keeps the flag") << 404 << QByteArray() << true << QStringLiteral("Resource not found, stop polling.");
}

// The vehicle's internet flag: true only for the status "online"; a failure clears it,
// a 404 stops the poll and keeps what it was.
void KelvraStatusTest::connectivityReplies()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(bool, available);
    QFETCH(QString, logLine);
    auto status = _status();
    // Calls the poll handler directly to avoid waiting for the timer. The first reply raises the
    // flag, so a later false is a real change and not the starting value.
    status->_pollInternetStatusHandler();
    QTRY_VERIFY(status->isInternetAvailable());
    _served.connectivityStatus = httpStatus;
    _served.connectivity = body;
    status->_pollInternetStatusHandler();
    if (!logLine.isEmpty()) {
        // Must come before the flag is compared: in the 404 row the flag is already true, and the
        // comparison would pass before the reply had arrived.
        QTRY_COMPARE(logged(logLine), 1);
    }
    QTRY_COMPARE(status->isInternetAvailable(), available);
    // One settings request and two connectivity requests. This also proves that the second one was
    // sent in the "online" row, where neither the flag nor the log changes.
    QTRY_COMPARE(_http->requests.size(), 3);
}

void KelvraStatusTest::firstConnectivityRequestWaitsOneInterval()
{
    auto status = _status();
    const int before = _http->requests.size();
    QElapsedTimer clock;
    clock.start();
    status->setEnableInternetStatusPoll(true);
    // Gives a request sent at once the chance to show up before the count is compared.
    QCoreApplication::processEvents();
    QCOMPARE(_http->requests.size(), before);
    QTRY_COMPARE_WITH_TIMEOUT(_http->requests.size(), before + 1, 4000);
    // Leaves 100 ms of slack, since a timer may fire slightly before its nominal interval.
    QVERIFY(clock.elapsed() >= KelvraStatus::kPollIntervalMs - 100);
    QCOMPARE(_http->requests.last().path, QByteArray("/api/sysinfo/v1.0/connectivity"));
    status->setEnableInternetStatusPoll(false);
}

// The advanced-mode token goes only to the vehicle's verified HTTPS service: never over
// plain HTTP, never to a peer showing another certificate than the pinned one.
void KelvraStatusTest::tokenOnlyOverTheVerifiedChannel()
{
    auto status = _status();
    status->_pollInternetStatusHandler();
    QTRY_COMPARE(_http->requests.size(), 2);
    QVERIFY(!_http->requests.last().headers.contains("authorization"));

    // Nothing pinned yet: a request with the token does not pin on first use.
    status->jwtChanged(QStringLiteral("jwt-9"));
    status->_pollInternetStatusHandler();
    QTRY_COMPARE(logged(QStringLiteral("API Error:")), 1);
    // The connection ends before any HTTP request is sent, so the server has not seen the token.
    QVERIFY(_https->requests.isEmpty());
    QVERIFY(VehicleTlsTrust::instance()->pinnedCertificate(kVehicle).isNull());

    // Pinned (the advanced-mode login's check pins it): the token goes over HTTPS.
    VehicleTlsTrust::instance()->pinCertificate(kVehicle, _certA);
    status->_pollInternetStatusHandler();
    QTRY_COMPARE(_https->requests.size(), 1);
    QCOMPARE(_https->requests.last().path, QByteArray("/api/sysinfo/v1.0/connectivity"));
    // The header carries the bare token, with no scheme word in front of it.
    QCOMPARE(_https->requests.last().headers.value("authorization"), QByteArray("jwt-9"));
    KelvraSettings changed = status->kelvraSettings();
    changed.telemetry = true;
    status->pushKelvraSettingsToVehicle(changed);
    QTRY_COMPARE(_https->requests.size(), 2);
    QCOMPARE(_https->requests.last().method + " " + _https->requests.last().body, QByteArray("PUT {\"telemetry\":true}"));
    QCOMPARE(_https->requests.last().headers.value("authorization"), QByteArray("jwt-9"));
    // Reading the settings carries no token and stays where the vehicle serves it.
    status->requestKelvraSettings();
    // Counts the first settings request, the connectivity request made without a token, and this
    // one. It also shows that the token request that failed was not repeated over plain HTTP.
    QTRY_COMPARE(_http->requests.size(), 3);
    for (const LoopbackHttpServer::Request& request : _http->requests) {
        QVERIFY(!request.headers.contains("authorization"));
    }

    // Another certificate at the vehicle's address: nothing is sent, the flag drops.
    QTRY_VERIFY(status->isInternetAvailable());
    // Replaces the pin while the server keeps showing certificate A, which makes the peer look
    // like a different one.
    VehicleTlsTrust::instance()->pinCertificate(kVehicle, _certB);
    KelvraStatus fresh(nullptr);
    fresh.setVehicleAddress(kVehicle);
    fresh.jwtChanged(QStringLiteral("jwt-9"));
    // Succeeds in spite of the mismatch, because the settings are read over plain HTTP and without
    // the token.
    QTRY_VERIFY(fresh.isKelvraHaveBeenPolled());
    fresh._pollInternetStatusHandler();
    // The first of the two errors is the attempt made earlier with nothing pinned.
    QTRY_COMPARE(logged(QStringLiteral("API Error:")), 2);
    QCOMPARE(_https->requests.size(), 2);
    QVERIFY(!fresh.isInternetAvailable());
}

// Only constructs the object and gives it no address, so what is stored here comes from the
// constructor. The connection flag is written as true, while the id, which is not known yet,
// leaves no entry.
void KelvraStatusTest::firstStartWritesTheConnectionFlag()
{
    QVERIFY(!QSettings().contains(QStringLiteral("Kelvra/kelvraConnectionEnabled")));
    KelvraStatus status(nullptr);
    QVERIFY(status.kelvraSettings().kelvraConnectionEnabled);
    QCOMPARE(QSettings().value(QStringLiteral("Kelvra/kelvraConnectionEnabled")), QVariant(true));
    QVERIFY(!QSettings().contains(QStringLiteral("Kelvra/vehicleKelvraId")));
    QCOMPARE(status.getStreamKey(3), QString());
    // Index 0 is returned here although no settings reply has come in, so 0 alone does not prove
    // that the key was found.
    QCOMPARE(status.getStreamIndexFromKey(QStringLiteral("cam0")), 0);
}

// Setting an equal text again emits nothing, so two identical calls count once. The reset then
// empties both fields and emits once for each, taking the counts from 1 to 2.
void KelvraStatusTest::maintenanceReport()
{
    UnscheduledMaintenance report;
    QSignalSpy summary(&report, &UnscheduledMaintenance::summaryChanged);
    QSignalSpy notes(&report, &UnscheduledMaintenance::notesChanged);
    report.setSummary(QStringLiteral("Prop chipped"));
    report.setSummary(QStringLiteral("Prop chipped"));
    report.setNotes(QStringLiteral("Front left"));
    QCOMPARE(summary.count(), 1);
    QCOMPARE(notes.count(), 1);
    QCOMPARE(QJsonDocument::fromJson(report.toByteArray()).object(),
             QJsonObject({ { "name", "Prop chipped" }, { "description", "Front left" } }));
    // Expects the indented form of the JSON, as the compact form has no line breaks.
    QVERIFY(report.toByteArray().contains('\n'));
    report.reset();
    QCOMPARE(report.summary(), QString());
    QCOMPARE(report.notes(), QString());
    QCOMPARE(summary.count(), 2);
    QCOMPARE(notes.count(), 2);
}

void KelvraStatusTest::endlessRepliesAreCut_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("trickle");
    QTest::newRow("settings, endless") << QByteArray("GET /api/kelvra/") << false;
    QTest::newRow("connectivity, endless") << QByteArray("GET /api/sysinfo/v1.0/connectivity") << false;
    // One byte at a time: the transfer never falls silent, the deadline ends it.
    QTest::newRow("connectivity, trickling") << QByteArray("GET /api/sysinfo/v1.0/connectivity") << true;
    QTest::newRow("settings push, endless") << QByteArray("PUT /api/kelvra/") << false;
}

// A vehicle service whose reply never ends: the request fails with the reason, as a
// refused one does, and memory stays far below what it would have sent.
void KelvraStatusTest::endlessRepliesAreCut()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, trickle);
    _served.settings = R"({"cloud":{},"stream":"","aws_region":"us-west-2","features":{},"identity":{"vehicle_id":"7","name":"Hawk"}})";
    auto status = _status();
    QCOMPARE(status->kelvraSettings().vehicleKelvraId, QVariant(7));
    status->_pollInternetStatusHandler();
    QTRY_VERIFY(status->isInternetAvailable());
    // The peak never goes down, so it is read after the normal replies and before the endless one;
    // the difference is then the growth caused by the reply under test.
    const qint64 peakBefore = peakResidentBytes();
    _served.endlessRequest = request;
    _served.trickle = trickle;
    // The two modes meet different limits. At one byte every 500 ms only about 20 bytes arrive in
    // 10 seconds, so the deadline ends the transfer; the fast stream passes the size limit first.
    const QString reason = trickle ? QStringLiteral("API Error: Download did not finish within 10 seconds")
                                   : QStringLiteral("API Error: Download refused: larger than %1 bytes").arg(KelvraStatus::kMaxReplyBytes);
    if (request.startsWith("PUT")) {
        KelvraSettings changed = status->kelvraSettings();
        changed.telemetry = true;
        status->pushKelvraSettingsToVehicle(changed);
        // The trickling row needs the full 10 seconds, longer than the 5 second default of
        // QTRY_COMPARE, hence the 15 second limit.
        QTRY_COMPARE_WITH_TIMEOUT(logged(reason), 1, 15000);
        // The endless reply does start with status 200, but a push whose reply was cut off must
        // not be taken as confirmed.
        QCOMPARE(logged(QStringLiteral("Kelvra settings confirmed")), 0);
    } else if (request.contains("connectivity")) {
        status->_pollInternetStatusHandler();
        QTRY_COMPARE_WITH_TIMEOUT(logged(reason), 1, 15000);
        QVERIFY(!status->isInternetAvailable());
    } else {
        status->requestKelvraSettings();
        QTRY_COMPARE_WITH_TIMEOUT(logged(reason), 1, 15000);
        QVERIFY(!status->kelvraSettings().vehicleKelvraId.isValid());
    }
    // Allows 64 MiB of growth for a stream of up to 256 MiB, so buffering the whole reply would
    // fail the check while ordinary allocations pass.
    QVERIFY2(peakResidentBytes() - peakBefore < 64LL * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResidentBytes() - peakBefore)));
}

// Creates a QCoreApplication, which supplies the event loop for the network and the timers and
// needs no display.
QTEST_GUILESS_MAIN(KelvraStatusTest)
#include "tst_KelvraStatus.moc"

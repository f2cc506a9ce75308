/*
 * Runs HttpRequestHelper against a loopback server in the same process, with route() picking the
 * answer from the request path. Before each test init() starts a new server and installs a
 * resolver that turns fake vehicle addresses into that server's address. A test then either emits
 * activeVehicleChanged, so that the helper can build URLs from a path, or passes a full URL and
 * needs no vehicle. Callbacks that are meant to arrive raise _callbacks, and waitForCallbacks()
 * turns the event loop until the count is reached. Callbacks that must not arrive raise a local
 * counter, which is checked after a wait longer than the delays involved.
 */
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include "LoopbackHttpServer.h"
#include "Utility/HttpRequestHelper.h"

// A forward declaration is enough, since the pointers are compared and passed on here but not
// dereferenced.
class Vehicle;

namespace {

// Stand-ins for vehicles: only their addresses are used, as keys of the
// endpoint resolver.
Vehicle* fakeVehicle(quintptr id)
{
    // Id 1 becomes address 0x1000 and id 2 becomes 0x2000, so each id gives its own non-null key.
    // Id 0 would give a null pointer, which the tests use for "no vehicle". There is no object
    // behind the address, so reading through it is undefined.
    return reinterpret_cast<Vehicle*>(id * 0x1000);
}

// Chooses the answer by looking for a marker within or at the end of the path, not by comparing
// the whole path. The same endings therefore work for a full URL such as /never and for a path
// behind the helper's base such as /api/app/never. The first match wins, and a path without a
// marker gets the body "ok".
LoopbackHttpServer::Response route(const LoopbackHttpServer::Request& request)
{
    LoopbackHttpServer::Response response;
    const QByteArray path = request.path;
    const int statusAt = path.indexOf("/status/");
    if (statusAt >= 0) {
        // The marker is 8 characters long and the code after it 3: in "/status/204" the marker is
        // at 0 and mid(8, 3) gives "204".
        response.status = path.mid(statusAt + 8, 3).toInt();
    } else if (path.endsWith("/redirect")) {
        response.status = 302;
        // The target would answer 200, so a client that followed the redirect would show up by its
        // status and by a second request.
        response.headers.append(qMakePair(QByteArray("Location"), QByteArray("/status/200")));
    } else if (path.endsWith("/slow")) {
        // Longer than the 100 ms timeouts used below, but shorter than the 500 ms the tests wait
        // to see that a dropped callback stays away.
        response.delayMs = 300;
        response.body = "slow";
    } else if (path.endsWith("/never")) {
        // Not an HTTP status. The tests count on such a request staying unanswered, so that it
        // ends by a timeout, an abort or the end of the helper.
        response.status = -1;
    } else {
        response.body = "ok";
    }
    return response;
}

} // namespace

class HttpRequestHelperTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function, and for a test with a
    // _data function around each of its rows.
    void init();
    void cleanup();

    void followsActiveVehicle();
    void emptyEndpointBeforeFirstVehicleChangesNothing();
    // QtTest finds the table by its name: the slot must be called like the test with _data
    // appended.
    void statusCodes_data();
    void statusCodes();
    void nullReplyIsNotOk();
    void methods_data();
    void methods();
    void pathSegmentsAreEncoded_data();
    void pathSegmentsAreEncoded();
    void timeoutAbortsNeverAnsweringPeer();
    void slowPeerWithinTimeout();
    void authPostAlwaysUsesDefaultTimeout();
    void abortRequestsDropsCallbacks();
    void connectionRefused();
    void destructionDropsPendingCallbacks();
    void networkErrorText_data();
    void networkErrorText();

private:
    // Runs the event loop until the callback count reaches `count`.
    bool waitForCallbacks(int count, int timeoutMs = 5000);
    void setVehicles();

    // Made anew for each test, so the list of requests starts empty and the sizes compared below
    // count the requests of one test.
    std::unique_ptr<LoopbackHttpServer> _server;
    // Counts up through a whole test and is reset in init() only. A test that waits a second time
    // must therefore pass the total, not the number of new callbacks.
    int _callbacks = 0;
};

// The server has to exist before setVehicles(), which reads its address.
void HttpRequestHelperTest::init()
{
    _server = std::make_unique<LoopbackHttpServer>(route);
    QVERIFY(_server->isListening());
    _callbacks = 0;
    setVehicles();
}

// The resolver is set through a static function and would outlive the test, still giving out the
// address of a server that is gone. It is replaced by an empty one before the server is released.
void HttpRequestHelperTest::cleanup()
{
    ActiveVehicleRelay::setEndpointResolver({});
    _server.reset();
}

void HttpRequestHelperTest::setVehicles()
{
    const QString address = _server->address();
    // The address is captured by value because the resolver is called long after this function has
    // returned.
    ActiveVehicleRelay::setEndpointResolver([address](Vehicle* vehicle) -> QString {
        if (vehicle == fakeVehicle(1) || vehicle == fakeVehicle(2)) {
            return address; // two vehicles behind the same peer
        }
        // A null vehicle matches neither key above, so it would come out here too.
        return QString(); // fakeVehicle(3): no priority link or no endpoint
    });
}

// Polls in slices of at most 20 ms until the count is reached or the time is up, and returns at
// once if it was reached before. A higher count also passes, so this cannot show that a callback
// came only once; a test that cares compares _callbacks afterwards.
bool HttpRequestHelperTest::waitForCallbacks(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (_callbacks < count && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return _callbacks >= count;
}

// Walks one helper through the changes of vehicle in order. The spy is never cleared, so each
// count is the total since the start: 1 after the first vehicle, still 1 after the second, 2 once
// there is none.
void HttpRequestHelperTest::followsActiveVehicle()
{
    HttpRequestHelper helper(QStringLiteral("zuvede/wifi"));
    QSignalSpy changed(&helper, &HttpRequestHelper::endpointIpChanged);
    QCOMPARE(helper.baseAddress(), QString());

    // The checks follow without a turn of the event loop, so the helper has to take up the new
    // endpoint during the emit itself.
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(helper.baseAddress(), QStringLiteral("http://%1/api/zuvede/wifi").arg(_server->address()));

    int status = 0;
    helper.getRequest(QStringLiteral("/station/known"), [this, &status](QNetworkReply* reply) {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        ++_callbacks;
    });
    QVERIFY(waitForCallbacks(1));
    QCOMPARE(status, 200);
    QCOMPARE(_server->requests.last().path, QByteArray("/api/zuvede/wifi/station/known"));
    QCOMPARE(_server->requests.last().method, QByteArray("GET"));

    // Another vehicle behind the same endpoint: nothing changes.
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(2));
    // Both vehicles resolve to the same address. What counts as a change is the endpoint, not the
    // vehicle.
    QCOMPARE(changed.count(), 1);

    // No vehicle, then a vehicle without endpoint: one change to a host-less base.
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(nullptr);
    QCOMPARE(changed.count(), 2);
    // Once an endpoint has been known, losing it leaves the base with an empty host, three slashes
    // in a row, and not the empty string the helper started with.
    QCOMPARE(helper.baseAddress(), QStringLiteral("http:///api/zuvede/wifi"));
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(3));
    // Vehicle 3 resolves to an empty address, as having no vehicle did, so no third signal comes.
    QCOMPARE(changed.count(), 2);

    // A request by path without a host fails in the network layer but still
    // reaches its callback.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    helper.getRequest(QStringLiteral("/station/known"), [this, &error](QNetworkReply* reply) {
        error = reply->error();
        ++_callbacks;
    });
    // The first request already raised the count to 1, so the second callback makes it 2.
    QVERIFY(waitForCallbacks(2));
    // Any error will do; which one the network layer picks for a URL without a host is left open.
    QVERIFY(error != QNetworkReply::NoError);
}

void HttpRequestHelperTest::emptyEndpointBeforeFirstVehicleChangesNothing()
{
    HttpRequestHelper helper(QStringLiteral("app"));
    QSignalSpy changed(&helper, &HttpRequestHelper::endpointIpChanged);
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(nullptr);
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(3));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(helper.baseAddress(), QString());
}

// Of the codes listed only 200, 201 and 204 count as success. The rows for 202 and 206 keep the
// check from being widened to the whole 2xx range.
void HttpRequestHelperTest::statusCodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");

    QTest::newRow("200") << "/status/200" << 200 << true;
    QTest::newRow("201") << "/status/201" << 201 << true;
    QTest::newRow("204") << "/status/204" << 204 << true;
    QTest::newRow("202 is not accepted") << "/status/202" << 202 << false;
    QTest::newRow("206 is not accepted") << "/status/206" << 206 << false;
    QTest::newRow("404") << "/status/404" << 404 << false;
    QTest::newRow("500") << "/status/500" << 500 << false;
    QTest::newRow("redirect is not followed") << "/redirect" << 302 << false;
}

void HttpRequestHelperTest::statusCodes()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, ok);

    HttpRequestHelper helper(QStringLiteral("app"));
    int seenStatus = 0;
    // Starts as the opposite of what is expected, so the comparison cannot pass on a value the
    // callback never set.
    bool seenOk = !ok;
    // A QPointer turns null when its object is destroyed, which lets the test see the release of a
    // reply it does not own.
    QPointer<QNetworkReply> seenReply;
    // The true at the end marks the target as a full URL, so this test needs no active vehicle.
    helper.getRequest(_server->url(path), [&](QNetworkReply* reply) {
        seenStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        seenOk = HttpRequestHelper::replyIsOk(reply);
        seenReply = reply;
        ++_callbacks;
    }, true);
    QVERIFY(waitForCallbacks(1));
    QCOMPARE(seenStatus, status);
    QCOMPARE(seenOk, ok);
    // A followed redirect or a repeated request would make this 2.
    QCOMPARE(_server->requests.size(), 1);

    // The reply is released once the callback has run.
    QTRY_VERIFY(seenReply.isNull());
}

void HttpRequestHelperTest::nullReplyIsNotOk()
{
    QVERIFY(!HttpRequestHelper::replyIsOk(nullptr));
}

// The columns body, contentType and authorization hold what the server must receive, not what is
// handed to the helper. An empty value means that the header or body is absent.
void HttpRequestHelperTest::methods_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("fullUrl");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("authorization");

    const QByteArray json = "application/json";
    QTest::newRow("get") << "get" << true << QByteArray("GET") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("post") << "post" << true << QByteArray("POST") << QByteArray("{\"a\":1}") << json << QByteArray();
    // The test hands the JSON body to deleteRequest() as well. The server must see no body, yet
    // still the content type.
    QTest::newRow("delete sends no body") << "delete" << true << QByteArray("DELETE") << QByteArray() << json
                                          << QByteArray();
    QTest::newRow("patch") << "patch" << true << QByteArray("PATCH") << QByteArray("{\"a\":1}") << json
                           << QByteArray();
    QTest::newRow("auth get by path") << "authGet" << false << QByteArray("GET") << QByteArray() << json
                                      << QByteArray("Bearer s3cret");
    QTest::newRow("auth post by path") << "authPost" << false << QByteArray("POST") << QByteArray("{\"a\":1}")
                                       << json << QByteArray("Bearer s3cret");
    QTest::newRow("auth put by path") << "authPut" << false << QByteArray("PUT") << QByteArray("{\"a\":1}") << json
                                      << QByteArray("Bearer s3cret");
    // The same call as the row above, but with a full http URL in place of a path. The token is
    // passed in and must not reach the server, while the request itself still succeeds.
    QTest::newRow("token withheld from plain-http URL") << "authPut" << true << QByteArray("PUT")
                                                        << QByteArray("{\"a\":1}") << json << QByteArray();
}

void HttpRequestHelperTest::methods()
{
    QFETCH(QString, operation);
    QFETCH(bool, fullUrl);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, authorization);

    HttpRequestHelper helper(QStringLiteral("app"));
    // Needed by the rows that pass a path; the rows with a full URL do not use the base.
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(1));

    const QString target = fullUrl ? _server->url(QStringLiteral("/resource")) : QStringLiteral("/resource");
    const QByteArray sent = "{\"a\":1}";
    const QString token = QStringLiteral("s3cret");
    bool ok = false;
    auto callback = [&](QNetworkReply* reply) {
        ok = HttpRequestHelper::replyIsOk(reply);
        ++_callbacks;
    };

    // ignoreMessage() does more than hide a message: the test fails if the message never comes. It
    // is therefore set only when an auth operation goes to a full URL, which in this table is the
    // last row.
    if (!authorization.isEmpty() || operation.startsWith(QLatin1String("auth"))) {
        if (fullUrl) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("authorization not sent")));
        }
    }
    // A name in the table that is missing from this chain would send nothing, and the row would
    // fail at the wait below.
    if (operation == QLatin1String("get")) {
        helper.getRequest(target, callback, fullUrl);
    } else if (operation == QLatin1String("post")) {
        helper.postRequest(target, sent, callback, fullUrl);
    } else if (operation == QLatin1String("delete")) {
        helper.deleteRequest(target, sent, callback, fullUrl);
    } else if (operation == QLatin1String("patch")) {
        helper.patchRequest(target, sent, callback, fullUrl);
    } else if (operation == QLatin1String("authGet")) {
        helper.authGetRequest(target, callback, token, fullUrl);
    } else if (operation == QLatin1String("authPost")) {
        helper.authPostRequest(target, sent, callback, token, fullUrl);
    } else if (operation == QLatin1String("authPut")) {
        helper.authPutRequest(target, sent, callback, token, fullUrl);
    }
    QVERIFY(waitForCallbacks(1));
    QVERIFY(ok);

    // There is a last request to refer to, because a successful reply has just been seen.
    const LoopbackHttpServer::Request& request = _server->requests.last();
    QCOMPARE(request.method, method);
    // By path, "/resource" is put behind the base "/api/app"; a full URL is used as it stands.
    QCOMPARE(request.path, fullUrl ? QByteArray("/resource") : QByteArray("/api/app/resource"));
    QCOMPARE(request.body, body);
    // Header names are looked up in lower case. A missing header gives an empty value, which
    // equals the empty expectation in the table.
    QCOMPARE(request.headers.value("content-type"), contentType);
    QCOMPARE(request.headers.value("authorization"), authorization);
}

void HttpRequestHelperTest::pathSegmentsAreEncoded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("seen");

    QTest::newRow("plain") << "/station/known" << QByteArray("/api/app/station/known");
    // The characters that would start a query or a fragment stay part of the segment: the blank
    // becomes %20, ? becomes %3F, = becomes %3D and # becomes %23, while the slashes still
    // separate.
    QTest::newRow("blank, query and fragment characters") << "/station/my net?x=1#y"
                                                          << QByteArray("/api/app/station/my%20net%3Fx%3D1%23y");
    // A bare percent sign is taken literally and becomes %25, not the start of an escape.
    QTest::newRow("percent sign") << "/station/100%" << QByteArray("/api/app/station/100%25");
    // The segments are "..", "..", "admin", "." and "reset". The three dot segments are dropped,
    // not resolved, so the base /api/app stays in front of what is left.
    QTest::newRow("dot segments cannot climb out") << "/../../admin/./reset"
                                                   << QByteArray("/api/app/admin/reset");
}

void HttpRequestHelperTest::pathSegmentsAreEncoded()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, seen);

    HttpRequestHelper helper(QStringLiteral("app"));
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(1));
    // One expected message covers one warning, so the two ".." and the single "." need three of
    // them.
    if (path.contains(QLatin1String(".."))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dot segment dropped")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dot segment dropped")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dot segment dropped")));
    }
    helper.getRequest(path, [this](QNetworkReply*) { ++_callbacks; });
    QVERIFY(waitForCallbacks(1));
    QCOMPARE(_server->requests.last().path, seen);
}

// Follows one request through its timeout: the callback runs once, sees a canceled reply, and
// leaves neither the reply nor a timer behind.
void HttpRequestHelperTest::timeoutAbortsNeverAnsweringPeer()
{
    HttpRequestHelper helper(QStringLiteral("app"));
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QPointer<QNetworkReply> seenReply;
    qint64 elapsed = 0;
    QElapsedTimer timer;
    timer.start();

    // Has to be announced before the message is logged, and the text must match exactly.
    QTest::ignoreMessage(QtDebugMsg, "Request aborted due to timeout.");
    helper.getRequest(_server->url(QStringLiteral("/never")), [&](QNetworkReply* reply) {
        error = reply->error();
        seenReply = reply;
        elapsed = timer.elapsed();
        ++_callbacks;
    }, true, 100);

    QVERIFY(waitForCallbacks(1, 3000));
    // The timeout works by aborting the reply, so it shows as a canceled operation and not as
    // TimeoutError.
    QCOMPARE(error, QNetworkReply::OperationCanceledError);
    QCOMPARE(HttpRequestHelper::networkErrorToString(error), QStringLiteral("Operation Canceled"));
    // Coarse Qt timers may fire about 5 % early, so a 100 ms timeout can come at 95 ms; 90 leaves
    // room for that.
    QVERIFY2(elapsed >= 90, qPrintable(QString::number(elapsed)));

    // Exactly one callback, and the reply is released after it.
    QTest::qWait(200);
    // The extra 200 ms are twice the timeout, so a second firing of the timer would have been
    // counted by now.
    QCOMPARE(_callbacks, 1);
    QVERIFY(seenReply.isNull());
    // The timeout timers are direct children of the helper. One left over would show here.
    QVERIFY(helper.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void HttpRequestHelperTest::slowPeerWithinTimeout()
{
    HttpRequestHelper helper(QStringLiteral("app"));
    QByteArray body;
    helper.getRequest(_server->url(QStringLiteral("/slow")), [&](QNetworkReply* reply) {
        // The body has to be read within the callback, as the reply is released after it.
        body = reply->readAll();
        ++_callbacks;
    }, true, 3000);
    QVERIFY(waitForCallbacks(1));
    QCOMPARE(body, QByteArray("slow"));
}

// Reads the timeouts from the timers the helper owns instead of waiting for them.
// authPostRequest() is given no timeout and must get 5000 ms; the GET with its own 1234 ms shows
// that the two are told apart.
void HttpRequestHelperTest::authPostAlwaysUsesDefaultTimeout()
{
    HttpRequestHelper helper(QStringLiteral("app"));
    emit ActiveVehicleRelay::instance()->activeVehicleChanged(fakeVehicle(1));
    helper.authPostRequest(QStringLiteral("/never"), "{}", [this](QNetworkReply*) { ++_callbacks; },
                           QStringLiteral("t"));
    helper.getRequest(QStringLiteral("/never"), [this](QNetworkReply*) { ++_callbacks; }, false, 1234);

    QList<int> intervals;
    for (QTimer* timer : helper.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        intervals << timer->interval();
    }
    // Sorted so that the comparison does not depend on the order in which the timers are found.
    std::sort(intervals.begin(), intervals.end());
    QCOMPARE(intervals, (QList<int>{1234, 5000}));
    helper.abortRequests();
}

// Puts three requests in flight that would end in different ways: one that stays open, one
// answered after 300 ms and one that times out after 100 ms. After the abort none of their
// callbacks may run.
void HttpRequestHelperTest::abortRequestsDropsCallbacks()
{
    HttpRequestHelper helper(QStringLiteral("app"));
    int dropped = 0;
    helper.getRequest(_server->url(QStringLiteral("/never")), [&](QNetworkReply*) { ++dropped; }, true, 10000);
    helper.postRequest(_server->url(QStringLiteral("/slow")), "{}", [&](QNetworkReply*) { ++dropped; }, true);
    helper.getRequest(_server->url(QStringLiteral("/never")), [&](QNetworkReply*) { ++dropped; }, true, 100);
    // Waits until the server has received all three, so that the abort meets requests under way
    // and not ones still to be sent.
    QTRY_COMPARE(_server->requests.size(), 3);

    helper.abortRequests();
    // Outlasts both the 300 ms answer and the 100 ms timeout, either of which could bring a late
    // callback.
    QTest::qWait(500);
    QCOMPARE(dropped, 0);

    // Later requests complete normally.
    bool ok = false;
    // The abort must not leave the helper unusable: the same object sends again, and the dropped
    // callbacks still stay away.
    helper.getRequest(_server->url(QStringLiteral("/status/204")), [&](QNetworkReply* reply) {
        ok = HttpRequestHelper::replyIsOk(reply);
        ++_callbacks;
    }, true);
    QVERIFY(waitForCallbacks(1));
    QVERIFY(ok);
    QCOMPARE(dropped, 0);
}

void HttpRequestHelperTest::connectionRefused()
{
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing the server again leaves a port number on
    // which nothing listens, so connecting is refused at once and no timeout is involved.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    HttpRequestHelper helper(QStringLiteral("app"));
    QString text;
    helper.getRequest(QStringLiteral("http://127.0.0.1:%1/x").arg(port), [&](QNetworkReply* reply) {
        text = HttpRequestHelper::networkErrorToString(reply->error());
        ++_callbacks;
    }, true);
    QVERIFY(waitForCallbacks(1));
    QCOMPARE(text, QStringLiteral("Connection Refused"));
}

void HttpRequestHelperTest::destructionDropsPendingCallbacks()
{
    // On the heap, so that it can be deleted in the middle of the test while its requests are
    // pending.
    auto* helper = new HttpRequestHelper(QStringLiteral("app"));
    int called = 0;
    helper->getRequest(_server->url(QStringLiteral("/never")), [&](QNetworkReply*) { ++called; }, true, 100);
    helper->getRequest(_server->url(QStringLiteral("/slow")), [&](QNetworkReply*) { ++called; }, true);
    QTRY_COMPARE(_server->requests.size(), 2);
    delete helper;
    // Long enough for the 100 ms timeout and the 300 ms answer. A callback surviving the helper
    // would raise the counter in this time.
    QTest::qWait(500);
    QCOMPARE(called, 0);
}

// The error travels through the table as an int and is cast back in the test.
void HttpRequestHelperTest::networkErrorText_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << int(QNetworkReply::NoError) << "";
    QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "Connection Refused";
    QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << "Remote Host Closed";
    QTest::newRow("host") << int(QNetworkReply::HostNotFoundError) << "Host Not Found";
    QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << "Timeout";
    QTest::newRow("canceled") << int(QNetworkReply::OperationCanceledError) << "Operation Canceled";
    QTest::newRow("ssl") << int(QNetworkReply::SslHandshakeFailedError) << "SSL Handshake Failed";
    QTest::newRow("temporary") << int(QNetworkReply::TemporaryNetworkFailureError) << "Temporary Network Failure";
    QTest::newRow("session") << int(QNetworkReply::NetworkSessionFailedError) << "Network Session Failed";
    QTest::newRow("unknown network") << int(QNetworkReply::UnknownNetworkError) << "Unknown Network Error";
    QTest::newRow("invalid operation") << int(QNetworkReply::ProtocolInvalidOperationError) << "Invalid Operation";
    QTest::newRow("internal server") << int(QNetworkReply::InternalServerError) << "Internal Server Error";
    QTest::newRow("unavailable") << int(QNetworkReply::ServiceUnavailableError) << "Service Unavailable";
    // A code without a text of its own falls back to "Unknown Error", which is not the same as the
    // "Unknown Network Error" of UnknownNetworkError.
    QTest::newRow("content not found") << int(QNetworkReply::ContentNotFoundError) << "Unknown Error";
}

void HttpRequestHelperTest::networkErrorText()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(HttpRequestHelper::networkErrorToString(QNetworkReply::NetworkError(error)), text);
}

// Supplies a main() with a QCoreApplication, whose event loop the network code needs, and no GUI.
// The moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(HttpRequestHelperTest)
#include "HttpRequestHelperTest.moc"

/*
 * Drives an AdvancedModeLogin object against a small HTTPS server and checks its status, texts,
 * tokens and signals as well as the requests the server received. A test sets the replies in _api,
 * gives the login the vehicle's address, which sends the protection check and pins the certificate
 * on first contact, and then logs in or out. The server handler reads _api when a request arrives,
 * so a test can change a reply between two requests. The certificate pins and the cloud status
 * live in process-wide singletons, so init() drops the pin and restores first-use trust before
 * each test and data row.
 */
#include "AdvancedModeLogin.h"
#include "KelvraStatus.h"
#include "LoopbackHttpsServer.h"
#include "Utility/VehicleTlsTrust.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The advanced-mode login against a loopback HTTPS stand-in of the vehicle's REST API
// on port 443 of its own loopback address, with certificates made by the openssl tool:
// the vehicle's certificate is pinned per address and nothing else is talked to.
namespace {

// The same text is the server's listening address and the key of the certificate pin, so the two
// must stay equal.
const QString kVehicle = QStringLiteral("127.0.0.21");

struct VehicleApi {
    QByteArray checkBody = "false";
    LoopbackHttpServer::Response login;
    LoopbackHttpServer::Response logout;
};

// Builds a reply with a JSON body and one header per cookie.
LoopbackHttpServer::Response jsonReply(const QJsonObject& object, const QList<QByteArray>& cookies = {})
{
    LoopbackHttpServer::Response response;
    response.body = QJsonDocument(object).toJson();
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    for (const QByteArray& cookie : cookies) {
        // Set-Cookie must be repeated for each cookie: its values may contain commas, so several
        // can't be joined into one header.
        response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(cookie)));
    }
    return response;
}

// The attributes after the first semicolon are no part of the token: from this cookie the tests
// expect exactly jwt-0123, and csrf-4567 from the next one.
const QByteArray kAccessCookie = "access_token_cookie=jwt-0123; Path=/; HttpOnly";
const QByteArray kCsrfCookie = "csrf_access_token=csrf-4567; Path=/";

} // namespace

namespace {

// Which warnings have been logged, passed on to QTest's own handler (so ignoreMessage
// still takes them): a test waits for the last warning of a request that ends in an
// error, which comes after the signal it watched.
QStringList g_warnings;
// Null until initTestCase() installs the recording handler; the handler checks for null because
// there may be nothing to pass a message on to.
QtMessageHandler g_previousHandler = nullptr;

// Records warnings but passes on messages of all types. Without that call QTest would not see the
// warnings announced with ignoreMessage and would fail the test for the missing ones.
void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        g_warnings.append(message);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// Matches any part of a recorded warning. init() clears the list, so a warning from an earlier
// test or data row can't satisfy the wait.
bool warningLogged(const QString& text)
{
    for (const QString& warning : qAsConst(g_warnings)) {
        if (warning.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

// QTest runs the private slots: initTestCase() once, init() and cleanup() around each test and
// each row of a _data function. The two helpers with an underscore are plain private methods so
// that they are not taken for tests. Certificate A is what the server shows at the start of each
// test; B plays the stranger.
class AdvancedModeLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyAddressIsIgnored();
    void checkBodies_data();
    void checkBodies();
    void vehicleCertificateTrust_data();
    void vehicleCertificateTrust();
    void changedCertificateIsRefused();
    void loginReplies_data();
    void loginReplies();
    void emptyPasswordSendsNothing();
    void logoutClearsTheToken();
    void refusedLogoutFails();

private:
    std::unique_ptr<AdvancedModeLogin> _login();
    void _loggedIn(AdvancedModeLogin* login);

    QTemporaryDir _dir;
    QSslCertificate _certA;
    QSslKey _keyA;
    QSslCertificate _certB;
    QSslKey _keyB;
    // Made again for each test, so its list of requests starts empty and tests can compare
    // absolute counts.
    std::unique_ptr<LoopbackHttpsServer> _server;
    VehicleApi _api;
};

// Prepares what all tests share. A skip here skips the whole case, since no test can work without
// TLS and the two certificates.
void AdvancedModeLoginTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    QVERIFY(_dir.isValid());
    if (!QSslSocket::supportsSsl()) {
        QSKIP("No TLS support in this Qt build");
    }
    // Settings go to the temporary directory, so a run neither reads nor changes the user's own.
    // The default format has to be INI as well, because the path is set for that format alone and
    // a plain QSettings object uses the default one. This must come before the first login object
    // is made.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.filePath(QStringLiteral("settings")));
    QCoreApplication::setOrganizationName(QStringLiteral("skyloom-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("AdvancedModeLoginTest"));
    if (!LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-a"), &_certA, &_keyA)
        || !LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-b"), &_certB, &_keyB)) {
        QSKIP("The openssl tool could not make the certificates");
    }
}

void AdvancedModeLoginTest::init()
{
    // init() also runs before each data row, so warnings and replies changed by one row don't
    // reach the next.
    g_warnings.clear();
    _api = VehicleApi();
    _api.login = jsonReply({ { "message", "Login ok" }, { "result", true } }, { kAccessCookie, kCsrfCookie });
    _api.logout = jsonReply({ { "message", "Logout ok" }, { "result", true } });
    // Method and path must both match. The lambda looks into _api for each request instead of
    // keeping copies, which is what lets refusedLogoutFails() swap the logout reply after logging
    // in.
    _server = std::make_unique<LoopbackHttpsServer>(_certA, _keyA, [this](const LoopbackHttpServer::Request& request) {
        if (request.path == "/api/sysinfo/v1.0/admin_protection" && request.method == "GET") {
            LoopbackHttpServer::Response response;
            response.body = _api.checkBody;
            return response;
        }
        if (request.path == "/api/sysinfo/v1.0/login" && request.method == "POST") {
            return _api.login;
        }
        if (request.path == "/api/sysinfo/v1.0/logout" && request.method == "POST") {
            return _api.logout;
        }
        // A request to an unexpected path gets an error and not an empty success, so a wrong path
        // in the login shows up as a failed test.
        LoopbackHttpServer::Response missing;
        missing.status = 404;
        return missing;
    }, QHostAddress(kVehicle), 443);
    // Port 443 is a privileged port on many systems, so listening can fail for lack of rights; the
    // message names the port to make that plain.
    QVERIFY2(_server->isListening(), "port 443 of the test's own loopback address");
    // The trust object outlives each test. Without these two calls a pin of certificate B, or
    // first-use trust switched off by a data row, would make later tests fail in the handshake.
    VehicleTlsTrust::instance()->forget(kVehicle);
    VehicleTlsTrust::instance()->setTrustOnFirstUse(true);
}

void AdvancedModeLoginTest::cleanup()
{
    // Frees the address and port for the next init(), which binds the same ones.
    _server.reset();
}

// Gives the caller a new login object with no address yet, so nothing is sent until
// setIpAddress(). Pins don't belong to it: a second object meets the pin that the first one
// caused.
std::unique_ptr<AdvancedModeLogin> AdvancedModeLoginTest::_login()
{
    auto login = std::make_unique<AdvancedModeLogin>();
    login->init(nullptr);
    return login;
}

// Logged in with the standard reply: both tokens held.
void AdvancedModeLoginTest::_loggedIn(AdvancedModeLogin* login)
{
    // Needs a fresh login object, no earlier request in this test and the standard login reply
    // still in _api. A failing QTRY_COMPARE returns from this helper alone, not from the test that
    // called it.
    login->setIpAddress(kVehicle);
    // The check, first contact with the vehicle, pinned its certificate.
    QTRY_COMPARE(_server->requests.size(), 1);
    login->setPassword(QStringLiteral("s3cret"));
    login->login();
    QTRY_COMPARE(login->status(), AdvancedModeLogin::Status::Success);
}

// An empty address changes nothing and asks nothing; the next real one is asked at once.
void AdvancedModeLoginTest::emptyAddressIsIgnored()
{
    auto login = _login();
    login->setIpAddress(QString());
    QCOMPARE(login->ipAddress(), QString());
    QVERIFY(login->baseUrl().isEmpty());
    login->setIpAddress(kVehicle);
    QCOMPARE(login->baseUrl(), QUrl(QStringLiteral("https://127.0.0.21/api/")));
    // The count is one although two addresses were set, and that one request is the check.
    QTRY_COMPARE(_server->requests.size(), 1);
    QCOMPARE(_server->requests.first().path, QByteArray("/api/sysinfo/v1.0/admin_protection"));
}

// A body counts as false when, with line feeds removed, it is empty, "0" or "false" in upper or
// lower case; other text counts as true. "FALSE\n" becomes "FALSE" and is false, while "false\r\n"
// becomes "false\r", which is not that word, and so is true.
void AdvancedModeLoginTest::checkBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("required");
    QTest::newRow("true and a line feed") << QByteArray("true\n") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("yes") << QByteArray("yes") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("FALSE and a line feed") << QByteArray("FALSE\n") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("false, carriage return, line feed") << QByteArray("false\r\n") << true;
    // The length of 10 (five letters, the zero byte, four letters) is given because a plain C
    // string would end at the zero byte and the rest would never be sent.
    QTest::newRow("false up to a zero byte") << QByteArray("false\0true", 10) << false;
}

// The protection flag read as Qt reads a boolean text, only line feeds removed; going
// to true asks the core plugin to leave the advanced interface, going back asks nothing.
void AdvancedModeLoginTest::checkBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, required);
    _api.checkBody = body;
    auto login = _login();
    // Starting from the opposite value makes each row a real change, so exactly one signal is due
    // even where the answer is false. The spies come afterwards so that they don't count this
    // preset.
    login->setLoginRequired(!required);
    QSignalSpy changed(login.get(), &AdvancedModeLogin::loginRequiredChanged);
    QSignalSpy leave(login.get(), &AdvancedModeLogin::requestChangeShowAdvancedUI);
    login->setIpAddress(kVehicle);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(login->loginRequired(), required);
    QCOMPARE(leave.count(), required ? 1 : 0);
    if (required) {
        QCOMPARE(leave.first().first().toBool(), false);
    }
}

// The server shows certificate A in all rows; "pinned" names the one stored beforehand, and
// "served" tells whether the vehicle should be talked to. The third row has first-use trust on and
// still fails, because that trust applies only where no pin exists.
void AdvancedModeLoginTest::vehicleCertificateTrust_data()
{
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<bool>("firstUse");
    QTest::addColumn<bool>("served");
    QTest::newRow("first use pins the certificate") << QString() << true << true;
    QTest::newRow("the pinned certificate passes") << QStringLiteral("A") << false << true;
    QTest::newRow("another certificate fails") << QStringLiteral("B") << true << false;
    QTest::newRow("none pinned without first use") << QString() << false << false;
}

// The vehicle's certificate decides whether the vehicle is talked to at all: a refused
// one gets neither the check nor the password.
void AdvancedModeLoginTest::vehicleCertificateTrust()
{
    QFETCH(QString, pinned);
    QFETCH(bool, firstUse);
    QFETCH(bool, served);
    VehicleTlsTrust* trust = VehicleTlsTrust::instance();
    trust->setTrustOnFirstUse(firstUse);
    if (!pinned.isEmpty()) {
        trust->pinCertificate(kVehicle, pinned == QLatin1String("A") ? _certA : _certB);
    }
    // With "true" as the answer, loginRequired() turns true only if the check got through; the
    // refused rows rely on this when they expect it to be still false.
    _api.checkBody = "true";
    auto login = _login();
    QSignalSpy refused(trust, &VehicleTlsTrust::certificateRefused);
    if (!served) {
        // Both warnings have to be announced before the address is set, as QTest also fails a test
        // whose announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Vehicle certificate not trusted")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error during check login required")));
    }
    login->setIpAddress(kVehicle);
    if (served) {
        QTRY_VERIFY(login->loginRequired());
        QCOMPARE(trust->pinnedCertificate(kVehicle), _certA);
        login->setPassword(QStringLiteral("s3cret"));
        login->login();
        QTRY_COMPARE(login->status(), AdvancedModeLogin::Status::Success);
        // The check and the login, nothing else.
        QCOMPARE(_server->requests.size(), 2);
        QCOMPARE(refused.count(), 0);
        return;
    }
    QTRY_COMPARE(refused.count(), 1);
    // The refusal signal comes before the check's own error. Waiting for that last warning lets
    // the first request end before the login starts a second one.
    QTRY_VERIFY(warningLogged(QStringLiteral("Error during check login required")));
    // The login makes a new connection, which is refused with a warning of its own; the earlier
    // announcement was used up by the check.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Vehicle certificate not trusted")));
    login->setPassword(QStringLiteral("s3cret"));
    login->login();
    QTRY_COMPARE(login->status(), AdvancedModeLogin::Status::Failed);
    QCOMPARE(login->statusMessage(), QStringLiteral("Error during login. Retry."));
    QVERIFY(!login->loginRequired());
    QVERIFY(_server->requests.isEmpty());
    // A refusal changes no pins: it neither stores the certificate shown nor removes the one that
    // was there.
    QCOMPARE(trust->pinnedCertificate(kVehicle).isNull(), pinned.isEmpty());
}

// After the first use pinned one certificate, a vehicle at that address showing another
// (a peer in the middle, or a replaced computer) is refused until the pin is forgotten.
void AdvancedModeLoginTest::changedCertificateIsRefused()
{
    auto first = _login();
    first->setIpAddress(kVehicle);
    QTRY_COMPARE(_server->requests.size(), 1);
    QTRY_COMPARE(VehicleTlsTrust::instance()->pinnedCertificate(kVehicle), _certA);

    // Address and server stay the same and only the certificate changes, so the pin is the one
    // thing that can cause the refusal.
    _server->setCertificate(_certB, _keyB);
    auto second = _login();
    QSignalSpy refused(VehicleTlsTrust::instance(), &VehicleTlsTrust::certificateRefused);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("differs from the one pinned")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error during check login required")));
    second->setIpAddress(kVehicle);
    QTRY_COMPARE(refused.count(), 1);
    QTRY_VERIFY(warningLogged(QStringLiteral("Error during check login required")));
    // Still the single request of the first login: the refusal comes during the handshake, before
    // any HTTP data is sent.
    QCOMPARE(_server->requests.size(), 1);
    QCOMPARE(VehicleTlsTrust::instance()->pinnedCertificate(kVehicle), _certA);
}

// Each row gives the vehicle's reply and then the status, text and tokens expected from it. Two of
// the texts differ only in the final full stop: without it the reply was good but had no cookie
// header, with it the body had no usable answer.
void AdvancedModeLoginTest::loginReplies_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QByteArray>>("cookies");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("jwt");
    QTest::addColumn<QString>("csrf");
    // Statuses travel as int, so the column needs no metatype for the enum; loginReplies()
    // converts the actual status in the same way.
    const auto ok = int(AdvancedModeLogin::Status::Success);
    const auto failed = int(AdvancedModeLogin::Status::Failed);
    QTest::newRow("both tokens") << 200 << QByteArray(R"({"message":"ok","result":true})") << QList<QByteArray>{ kAccessCookie, kCsrfCookie }
                                 << ok << QStringLiteral("Login successful") << QStringLiteral("jwt-0123") << QStringLiteral("csrf-4567");
    // The cookies come in reverse order here, so finding the tokens must not depend on their
    // order.
    QTest::newRow("result without message") << 200 << QByteArray(R"({"result":true})") << QList<QByteArray>{ kCsrfCookie, kAccessCookie }
                                            << ok << QStringLiteral("Login successful") << QStringLiteral("jwt-0123") << QStringLiteral("csrf-4567");
    // The text comes from the body although the HTTP status is an error, so the body has to be
    // read in that case too.
    QTest::newRow("refused password") << 401 << QByteArray(R"({"message":"Wrong password","result":false})") << QList<QByteArray>{}
                                      << failed << QStringLiteral("Wrong password") << QString() << QString();
    // The access token is kept and published even though the login as a whole fails for want of
    // the second one.
    QTest::newRow("access token only") << 200 << QByteArray(R"({"message":"ok","result":true})") << QList<QByteArray>{ kAccessCookie }
                                       << failed << QStringLiteral("Error in received cookies") << QStringLiteral("jwt-0123") << QString();
    QTest::newRow("other cookies only") << 200 << QByteArray(R"({"message":"ok","result":true})") << QList<QByteArray>{ "session=1" }
                                        << failed << QStringLiteral("Error in received cookies") << QString() << QString();
    QTest::newRow("no cookie header") << 200 << QByteArray(R"({"message":"ok","result":true})") << QList<QByteArray>{}
                                      << failed << QStringLiteral("Error during login. Retry") << QString() << QString();
    QTest::newRow("neither key") << 200 << QByteArray(R"({"other":1})") << QList<QByteArray>{}
                                 << failed << QStringLiteral("Error during login. Retry.") << QString() << QString();
    QTest::newRow("not json") << 500 << QByteArray("<html>error</html>") << QList<QByteArray>{}
                              << failed << QStringLiteral("Error during login. Retry.") << QString() << QString();
}

// The vehicle's answer to the password: both cookies give both tokens; the texts shown
// for every other outcome; a token found before a failure stays published.
void AdvancedModeLoginTest::loginReplies()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QList<QByteArray>, cookies);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, jwt);
    QFETCH(QString, csrf);
    // Starts from a bare reply, so the standard cookies set by init() can't slip into rows that
    // expect none.
    _api.login = LoopbackHttpServer::Response();
    _api.login.status = httpStatus;
    _api.login.body = body;
    for (const QByteArray& cookie : cookies) {
        _api.login.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(cookie)));
    }
    auto login = _login();
    QSignalSpy jwtSpy(login.get(), &AdvancedModeLogin::jwtChanged);
    login->setIpAddress(kVehicle);
    // Waiting for the check first makes the login the last request in the list, which the checks
    // on the sent password below rely on.
    QTRY_COMPARE(_server->requests.size(), 1);
    login->setPassword(QStringLiteral("s3cret"));
    // True only for the row without a cookie header, as the comparison is exact and the other text
    // has a full stop more.
    if (message == QLatin1String("Error during login. Retry")) {
        QTest::ignoreMessage(QtWarningMsg, "Error during login request - got a not valid cookie");
    }
    login->login();
    // No events have run since login(), so Progress has to be set by the call itself and not by
    // the reply.
    QCOMPARE(login->status(), AdvancedModeLogin::Status::Progress);
    QTRY_COMPARE(int(login->status()), status);
    QCOMPARE(login->statusMessage(), message);
    QCOMPARE(login->jwtToken(), jwt);
    QCOMPARE(login->csfrToken(), csrf);
    // A token that was never found must not be announced as an empty one.
    QCOMPARE(jwtSpy.count(), jwt.isEmpty() ? 0 : 1);
    // The password went as indented JSON, once, to the login path.
    const LoopbackHttpServer::Request sent = _server->requests.last();
    QCOMPARE(sent.path, QByteArray("/api/sysinfo/v1.0/login"));
    QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(sent.body).object(), QJsonObject({ { "password", "s3cret" } }));
    // Parsing hides the layout, so the line break is what shows the indented form.
    QVERIFY(sent.body.contains('\n'));
}

void AdvancedModeLoginTest::emptyPasswordSendsNothing()
{
    auto login = _login();
    login->setIpAddress(kVehicle);
    QTRY_COMPARE(_server->requests.size(), 1);
    login->login();
    // Checked without waiting: the refusal happens inside login(), before any network work.
    QCOMPARE(login->status(), AdvancedModeLogin::Status::Failed);
    QCOMPARE(login->statusMessage(), QStringLiteral("Password Empty"));
    // The next request the vehicle sees is the one that follows, not a login.
    login->checkLoginRequired();
    // Had the empty password been sent, the login would be among these requests and the count or
    // the last path would be wrong.
    QTRY_COMPARE(_server->requests.size(), 2);
    QCOMPARE(_server->requests.last().path, QByteArray("/api/sysinfo/v1.0/admin_protection"));
}

// Logging out empties the password and the token (every follower hears the empty
// token, the cloud status among them) before logoutCompleted; the session cookie went
// with the request; the CSRF token stays.
void AdvancedModeLoginTest::logoutClearsTheToken()
{
    auto login = _login();
    _loggedIn(login.get());
    QCOMPARE(KelvraStatus::getInstance()->jwt(), QStringLiteral("jwt-0123"));
    // One list takes both signals, because two separate spies would show the counts but not which
    // came first. The connections are made after the login, so the token published by the login is
    // not in it.
    QStringList order;
    connect(login.get(), &AdvancedModeLogin::jwtChanged, this, [&order](const QString& jwt) { order << QStringLiteral("jwt:") + jwt; });
    connect(login.get(), &AdvancedModeLogin::logoutCompleted, this, [&order](bool result) { order << QStringLiteral("completed:%1").arg(result); });
    login->logout();
    QCOMPARE(login->status(), AdvancedModeLogin::Status::Progress);
    QTRY_COMPARE(login->status(), AdvancedModeLogin::Status::Idle);
    QCOMPARE(order, QStringList({ QStringLiteral("jwt:"), QStringLiteral("completed:1") }));
    QCOMPARE(login->password(), QString());
    QCOMPARE(login->jwtToken(), QString());
    QCOMPARE(login->csfrToken(), QStringLiteral("csrf-4567"));
    QCOMPARE(KelvraStatus::getInstance()->jwt(), QString());
    const LoopbackHttpServer::Request sent = _server->requests.last();
    QCOMPARE(sent.path, QByteArray("/api/sysinfo/v1.0/logout"));
    QVERIFY(sent.headers.value("cookie").contains("access_token_cookie=jwt-0123"));
    // The session travels in the cookie alone.
    QVERIFY(!sent.headers.contains("authorization"));
}

// A vehicle that refuses the logout: its text with Failed, not a spinner that never ends;
// the token stays, since the vehicle still holds the session.
void AdvancedModeLoginTest::refusedLogoutFails()
{
    auto login = _login();
    _loggedIn(login.get());
    // Replaced only after the login is complete; the next logout gets this reply.
    _api.logout = jsonReply({ { "message", "Session busy" }, { "result", false } });
    QSignalSpy completed(login.get(), &AdvancedModeLogin::logoutCompleted);
    login->logout();
    QTRY_COMPARE(login->status(), AdvancedModeLogin::Status::Failed);
    QCOMPARE(login->statusMessage(), QStringLiteral("Session busy"));
    QCOMPARE(login->jwtToken(), QStringLiteral("jwt-0123"));
    QCOMPARE(completed.count(), 0);

    // This reply has an error status and no body, so there is no text of the vehicle to show and
    // the login falls back to its own.
    _api.logout = LoopbackHttpServer::Response();
    _api.logout.status = 500;
    login->logout();
    // Waits for the text and not the status, since the first refusal ended in Failed as well and
    // only the text tells the two apart.
    QTRY_COMPARE(login->statusMessage(), QStringLiteral("Error during logout. Retry."));
    QCOMPARE(login->status(), AdvancedModeLogin::Status::Failed);
}

// Runs with a QCoreApplication: the network code needs an event loop but no display.
QTEST_GUILESS_MAIN(AdvancedModeLoginTest)
#include "tst_AdvancedModeLogin.moc"

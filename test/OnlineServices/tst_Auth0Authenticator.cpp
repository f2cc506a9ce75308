/*
 * Takes Auth0Authenticator through login, refresh and logout against a fake identity provider and
 * a fake browser. logIn() hands a page address to the browser, the provider's redirect brings a
 * code to the local listener, and the authenticator trades that code for tokens and reports them
 * with authenticationSuccessful. Both fakes record what they were sent, and the tests compare
 * these records with the signals. An authenticator takes the redirect port when it is made, so
 * each test lets go of its own before the next one starts.
 */
#include "Auth0Authenticator.h"
#include "Browser.h"
#include "FakeCloud.h"

#include <QtTest>

using fakecloud::FakeCloud;

// The cloud login's authorisation-code flow, end to end: the program's browser
// opener, the identity provider over TLS and the redirect to the local listener on
// port 58728 (in a network namespace of the test's own).
class Auth0AuthenticatorTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once; a skip in it skips all tests.
    void initTestCase();
    void init();
    void cleanup();

    void loginThroughTheBrowser();
    void loginWithoutIdTokenHasNoProfile();
    void undecodableTokenFailsTheLogin();
    void refreshAnswers_data();
    void refreshAnswers();
    void logOutSendsNothing();
    void takenPortIsReported();

private:
    // Plain private methods, so QTest does not run them as tests.
    std::unique_ptr<Auth0Authenticator> makeLogin();
    bool loginOnce(Auth0Authenticator& login, QSignalSpy& success);

    std::unique_ptr<FakeCloud> _cloud;
    std::unique_ptr<TestBrowser> _browser;
};

void Auth0AuthenticatorTest::initTestCase()
{
    // The names must be set before the QSettings object below is made, since it takes its location
    // from them.
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Auth0AuthenticatorTest"));
    QStandardPaths::setTestModeEnabled(true);
    if (!QSslSocket::supportsSsl() || !fakecloud::credentials().ok) {
        QSKIP("No TLS, or the openssl tool could not make a certificate");
    }
    fakecloud::trust();
    QSettings settings;
    // Written before any test builds an authenticator. The web address returns in the tests as the
    // expected audience, with /api added.
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalWebUrl"), QStringLiteral("https://web.cloud.test"));
}

// New fakes for each test: recorded forms and opened pages start empty, and switches such as
// giveIdToken are back at their defaults.
void Auth0AuthenticatorTest::init()
{
    _cloud = std::make_unique<FakeCloud>();
    QVERIFY(_cloud->isListening());
    _browser = std::make_unique<TestBrowser>();
}

void Auth0AuthenticatorTest::cleanup()
{
    // The authenticator is a local of the test and already gone here, so the browser pointer it
    // was given is not used after this.
    _browser.reset();
    _cloud.reset();
}

// Needs init() to have run. The opener captures the plain pointer, not the member, and stays valid
// until cleanup() frees the browser.
std::unique_ptr<Auth0Authenticator> Auth0AuthenticatorTest::makeLogin()
{
    TestBrowser* browser = _browser.get();
    return std::make_unique<Auth0Authenticator>(QStringLiteral("client-77"), _cloud->host(),
                                                [browser](const QUrl& url) { browser->open(url); });
}

// The spy must watch the same login object. wait() notices only signals that arrive after it
// starts, which is enough because a login needs several network round trips. It returns false
// after ten seconds without success.
bool Auth0AuthenticatorTest::loginOnce(Auth0Authenticator& login, QSignalSpy& success)
{
    login.logIn();
    return success.wait(10000);
}

void Auth0AuthenticatorTest::loginThroughTheBrowser()
{
    auto login = makeLogin();
    QVERIFY(login->isListening());
    QSignalSpy success(login.get(), &Authenticator::authenticationSuccessful);
    QSignalSpy failed(login.get(), &Authenticator::authenticationFailed);
    QVERIFY(loginOnce(*login, success));
    QCOMPARE(failed.count(), 0);

    // The browser was sent to the provider's page with what the program adds.
    QCOMPARE(_browser->opened.size(), 1);
    const QUrl page = _browser->opened.first();
    QCOMPARE(page.scheme(), QStringLiteral("https"));
    QCOMPARE(page.path(), QStringLiteral("/authorize"));
    // A reference into the fake, so it shows the newest login. That is why the first challenge is
    // copied before the second login below; otherwise the new value would be compared with itself.
    const QUrlQuery& query = _cloud->authorizeQuery;
    // Fully decoded, because by default queryItemValue() may leave some characters
    // percent-encoded.
    QCOMPARE(query.queryItemValue("audience", QUrl::FullyDecoded), QStringLiteral("https://web.cloud.test/api"));
    QCOMPARE(query.queryItemValue("duration"), QStringLiteral("permanent"));
    QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("client-77"));
    QCOMPARE(query.queryItemValue("response_type"), QStringLiteral("code"));
    QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded),
             QStringLiteral("email openid profile offline_access user.read"));
    QCOMPARE(QUrl(query.queryItemValue("redirect_uri", QUrl::FullyDecoded)), QUrl("http://localhost:58728/login"));
    QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // S256 sends a SHA-256 hash in unpadded base64url: 32 bytes are 256 bits, and at 6 bits a
    // character that takes 43 characters.
    QCOMPARE(query.queryItemValue("code_challenge").size(), 43);

    // The token request proved the verifier (the fake refuses it otherwise), with
    // the audience and without the browser's "duration".
    QCOMPARE(_cloud->tokenForms.size(), 1);
    const QUrlQuery& form = _cloud->tokenForms.first();
    QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    QCOMPARE(form.queryItemValue("audience", QUrl::FullyDecoded), QStringLiteral("https://web.cloud.test/api"));
    QVERIFY(!form.hasQueryItem("duration"));
    QVERIFY(!form.queryItemValue("code_verifier").isEmpty());

    // The browser shows the program's page.
    QTRY_VERIFY(!_browser->landingPage.isEmpty());
    QCOMPARE(_browser->landingStatus, 200);
    QVERIFY(_browser->landingPage.contains("background:#0f2544"));
    QVERIFY(_browser->landingPage.contains("color:#ffffff"));
    QVERIFY(_browser->landingPage.contains("You are successfully authenticated with Skyloom."));

    // The signal's arguments by position: 0 user id, 1 name, 3 e-mail, 4 access token, 5 refresh
    // token, 6 expiry. The other tests use the same positions.
    const QList<QVariant> result = success.first();
    QCOMPARE(result.at(0).toString(), QString::fromLatin1(FakeCloud::kUserId));
    QCOMPARE(result.at(1).toString(), QString::fromUtf8("Jörg Pilot"));
    QCOMPARE(result.at(2).toString(), QString());
    QCOMPARE(result.at(3).toString(), QStringLiteral("jorg@example.org"));
    QCOMPARE(result.at(4).toString(), _cloud->currentAccessToken);
    QCOMPARE(result.at(5).toString(), _cloud->currentRefreshToken);
    const QDateTime expiry = result.at(6).toDateTime();
    // The expiry is a point in time, one hour after the tokens came. The 30 seconds allow for a
    // slow run: read 3 seconds later, 3597 seconds remain and the difference is 3.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(expiry) - 3600) < 30);

    // A second login makes a new proof key.
    const QString firstChallenge = query.queryItemValue("code_challenge");
    QVERIFY(loginOnce(*login, success));
    QVERIFY(_cloud->authorizeQuery.queryItemValue("code_challenge") != firstChallenge);
}

// Name and e-mail come from the ID token and stay empty without it; the user id is still there, so
// it must not depend on that token.
void Auth0AuthenticatorTest::loginWithoutIdTokenHasNoProfile()
{
    _cloud->giveIdToken = false;
    auto login = makeLogin();
    QSignalSpy success(login.get(), &Authenticator::authenticationSuccessful);
    QVERIFY(loginOnce(*login, success));
    QCOMPARE(success.first().at(0).toString(), QString::fromLatin1(FakeCloud::kUserId));
    QCOMPARE(success.first().at(1).toString(), QString());
    QCOMPARE(success.first().at(3).toString(), QString());
}

void Auth0AuthenticatorTest::undecodableTokenFailsTheLogin()
{
    _cloud->giveBadAccessToken = true;
    auto login = makeLogin();
    QSignalSpy success(login.get(), &Authenticator::authenticationSuccessful);
    QSignalSpy failed(login.get(), &Authenticator::authenticationFailed);
    login->logIn();
    // Waits for the failure, since the flow runs normally up to the token reply and breaks only
    // there.
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Unexpected error while authenticating with online services"));
    QCOMPARE(success.count(), 0);
}

// The two flags give three outcomes: granted, signed out, or neither, which stands for a passing
// failure that must not end the session.
void Auth0AuthenticatorTest::refreshAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("granted") << int(FakeCloud::RefreshAnswer::Grant) << true << false;
    QTest::newRow("refused refresh token") << int(FakeCloud::RefreshAnswer::Refuse) << false << true;
    QTest::newRow("server trouble") << int(FakeCloud::RefreshAnswer::Fail) << false << false;
}

void Auth0AuthenticatorTest::refreshAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, granted);
    QFETCH(bool, signedOut);
    auto login = makeLogin();
    QSignalSpy success(login.get(), &Authenticator::authenticationSuccessful);
    // A full login comes first, so that the refresh token is one the fake has issued.
    QVERIFY(loginOnce(*login, success));
    const QString refreshToken = success.first().at(5).toString();
    // Forgets the login's own success; the counts below are about the refresh alone.
    success.clear();

    _cloud->refreshAnswer = FakeCloud::RefreshAnswer(answer);
    QSignalSpy failed(login.get(), &Authenticator::authenticationFailed);
    QSignalSpy transient(login.get(), &Authenticator::refreshFailedTransiently);
    QSignalSpy loggedOut(login.get(), &Authenticator::logoutSuccessful);
    login->refresh(refreshToken);
    // Any of the three signals ends the wait, so a wrong outcome fails at once in the comparisons
    // below instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(success.count() + failed.count() + transient.count() > 0, 10000);
    // The last form, because the first one belongs to the login.
    QCOMPARE(_cloud->tokenForms.last().queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    QCOMPARE(_cloud->tokenForms.last().queryItemValue("refresh_token"), refreshToken);
    QCOMPARE(_cloud->tokenForms.last().queryItemValue("audience", QUrl::FullyDecoded),
             QStringLiteral("https://web.cloud.test/api"));
    QVERIFY(!_cloud->tokenForms.last().hasQueryItem("duration"));
    QCOMPARE(success.count(), granted ? 1 : 0);
    QCOMPARE(loggedOut.count(), signedOut ? 1 : 0);
    QCOMPARE(failed.count(), signedOut ? 1 : 0);
    // With "server trouble" both flags are false, so exactly one transient signal is due and
    // neither a failure nor a logout.
    QCOMPARE(transient.count(), !granted && !signedOut ? 1 : 0);
    if (granted) {
        // The new tokens, and the ID token cleared at the start of the refresh
        // came back with the reply.
        QCOMPARE(success.first().at(4).toString(), _cloud->currentAccessToken);
        QCOMPARE(success.first().at(5).toString(), _cloud->currentRefreshToken);
        QCOMPARE(success.first().at(1).toString(), QString::fromUtf8("Jörg Pilot"));
    }
    // A refused refresh token gives both signals: the failure with its text and the logout.
    if (signedOut) {
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Authentication error: 2"));
    }
    // A transient failure leaves the flow ready: the next refresh goes out and is granted.
    if (!granted && !signedOut) {
        _cloud->refreshAnswer = FakeCloud::RefreshAnswer::Grant;
        login->refresh(refreshToken);
        // The same refresh token is sent again: the failed attempt gave no new one to replace it.
        QVERIFY(success.wait(10000));
        QCOMPARE(success.count(), 1);
    }
}

void Auth0AuthenticatorTest::logOutSendsNothing()
{
    auto login = makeLogin();
    QSignalSpy loggedOut(login.get(), &Authenticator::logoutSuccessful);
    QSignalSpy logoutFailed(login.get(), &Authenticator::logoutFailed);
    login->logOut();
    // Read without waiting, as logOut() reports success before it returns.
    QCOMPARE(loggedOut.count(), 1);
    QCOMPARE(logoutFailed.count(), 0);
    QVERIFY(_cloud->tokenForms.isEmpty());
    QVERIFY(_browser->opened.isEmpty());
}

void Auth0AuthenticatorTest::takenPortIsReported()
{
    QTcpServer other;
    // Another program holds the redirect port.
    auto first = makeLogin();
    QVERIFY(first->isListening());
    // Announced before the object is made, because the warning comes from its constructor.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be taken"));
    auto second = makeLogin();
    QVERIFY(!second->isListening());
    QSignalSpy failed(second.get(), &Authenticator::authenticationFailed);
    // logIn() tries the port again and warns with a different text when it is still taken.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is taken"));
    second->logIn();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), Auth0Authenticator::listenFailedMessage());
    // No page may be opened in this state: the redirect would reach the other listener.
    QVERIFY(_browser->opened.isEmpty());

    // Once the port is free again, the next login takes it.
    first.reset();
    // The same object is used again, which shows that logIn() retries the port and needs no new
    // authenticator.
    QSignalSpy success(second.get(), &Authenticator::authenticationSuccessful);
    QVERIFY(loginOnce(*second, success));
}

QTEST_GUILESS_MAIN(Auth0AuthenticatorTest)
#include "tst_Auth0Authenticator.moc"

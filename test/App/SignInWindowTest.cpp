// Signing in to the cloud as the operator does it in the running program: the tool
// bar's drawer holds the user-profile entry, which opens the pilot profile page;
// "Login" hands the login page to the browser (here the test's, against the cloud's
// TLS stand-in on loopback), and the page then shows the user's name, e-mail,
// operator id and certificates. The drawer's user account page shows whom the
// operator is signed in as and signs out; signed out, it is kept open (folded into a
// strip below the tool bar when closed) until the operator signs in again.
//
// run-window-test.sh starts the program as the test user on an X server of its own,
// in a network namespace of its own (the login's redirect port is fixed);
// SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "OnlineServices/Browser.h"
#include "OnlineServices/FakeCloud.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "VehicleHost.h"

#include <QDir>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

using fakecloud::FakeCloud;

class SignInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void profileEntrySignsIn();
    void accountPageSignsOut();
    void loginWithoutABrowserSaysSo();
    void cleanupTestCase();

private:
    QQuickItem* _item(const QString& name) const;
    void _waitShown(const QString& name);
    void _click(const QString& name);
    QString _text(const QString& name) const { return _item(name) ? _item(name)->property("text").toString() : QString(); }
    void _picture(const QString& name);

    QQuickWindow* _window = nullptr;
    OnlineService* _service = nullptr;
    std::unique_ptr<FakeCloud> _cloud;
    TestBrowser _browser;
};

QQuickItem* SignInWindowTest::_item(const QString& name) const
{
    // The drawer and the pop-ups live on the window's overlay.
    auto* overlay = qvariant_cast<QQuickItem*>(_window->property("overlay"));
    QObject* found = overlay ? findNamed(overlay, name) : nullptr;
    if (!found) {
        found = findNamed(_window, name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void SignInWindowTest::_waitShown(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
}

void SignInWindowTest::_click(const QString& name)
{
    _waitShown(name);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    // A drawer or pop-up still moving in: the click waits for it to stand.
    QTest::qWait(400);
    clickItem(_window, item);
    QTest::qWait(100);
}

void SignInWindowTest::_picture(const QString& name)
{
    QTest::qWait(400);
    const QImage picture = _window->grabWindow();
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(QDir(dir).filePath(QStringLiteral("signIn_%1.png").arg(name)));
    }
}

void SignInWindowTest::initTestCase()
{
    if (!QSslSocket::supportsSsl() || !fakecloud::credentials().ok) {
        QSKIP("No TLS, or the openssl tool could not make a certificate");
    }
    fakecloud::trust();
    _cloud = std::make_unique<FakeCloud>();
    QVERIFY(_cloud->isListening());
    // The local cloud environment, pointed at the stand-in.
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->apiBaseUrl());
    settings.setValue(QStringLiteral("Kelvra/LocalLoginDomain"), _cloud->host());
    settings.setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    // Wide enough for the tool bar to show its drawer button.
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _service = qobject_cast<OnlineService*>(orvApp()->toolbox()->onlineService());
    QVERIFY(_service);
    QVERIFY(_service->user());
    // The browser the page hands the login to.
    connect(_service, &OnlineService::requestOpenUrl, &_browser, [this](const QUrl& url) { _browser.open(url); });
}

void SignInWindowTest::profileEntrySignsIn()
{
    _click(QStringLiteral("toolBarDrawerButton"));
    _waitShown(QStringLiteral("userProfileEntry"));
    QCOMPARE(_text(QStringLiteral("userProfileEntry")), QStringLiteral("Sign in"));
    _picture(QStringLiteral("drawer"));
    _click(QStringLiteral("userProfileEntry"));

    _waitShown(QStringLiteral("loginKelvraTitle"));
    QCOMPARE(_text(QStringLiteral("loginKelvraTitle")), QStringLiteral("Log into your Kelvra Profile"));
    _waitShown(QStringLiteral("userLoggedOut"));
    _picture(QStringLiteral("loggedOut"));

    _click(QStringLiteral("loginKelvraLogin"));
    QTRY_VERIFY_WITH_TIMEOUT(!_service->user()->loggedOut(), 15000);
    QCOMPARE(_browser.opened.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("loginKelvraTitle")), QStringLiteral("Pilot Profile"), 10000);
    _waitShown(QStringLiteral("userProfile"));
    QCOMPARE(_text(QStringLiteral("profileName")), QString::fromUtf8("Jörg Pilot"));
    QCOMPARE(_text(QStringLiteral("profileEmail")), QStringLiteral("jorg@example.org"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("profileOperatorId")), QStringLiteral("FIN87astrdge12k8"), 10000);
    _waitShown(QStringLiteral("certificateRow1"));
    QQuickItem* first = _item(QStringLiteral("certificateRow0"));
    QQuickItem* second = _item(QStringLiteral("certificateRow1"));
    QCOMPARE(findNamed(first, QStringLiteral("certificateName"))->property("text").toString(),
             QStringLiteral("Drone insurance"));
    QCOMPARE(findNamed(first, QStringLiteral("certificateExpiration"))->property("text").toString(),
             QStringLiteral("Expiration 2027-01-31"));
    QVERIFY(findNamed(first, QStringLiteral("viewCertificateButton"))->property("enabled").toBool());
    QCOMPARE(findNamed(second, QStringLiteral("certificateName"))->property("text").toString(),
             QStringLiteral("A2 licence"));
    // No file: nothing to view.
    QVERIFY(!findNamed(second, QStringLiteral("viewCertificateButton"))->property("enabled").toBool());
    _picture(QStringLiteral("profile"));

    // Remote ID's operator id is the signed-in user's.
    bool available = false;
    QCOMPARE(vehicleHost()->operatorId(&available), QStringLiteral("FIN87astrdge12k8"));
    QVERIFY(available);
    // NTRIP's cloud path has the user's token.
    QCOMPARE(orvApp()->toolbox()->onlineService()->jwtToken(), _cloud->currentAccessToken);

    _click(QStringLiteral("loginKelvraClose"));
    QTRY_VERIFY(!_item(QStringLiteral("loginKelvraTitle")) || !_item(QStringLiteral("loginKelvraTitle"))->isVisible());
}

void SignInWindowTest::accountPageSignsOut()
{
    _click(QStringLiteral("toolBarDrawerButton"));
    QTRY_COMPARE(_text(QStringLiteral("userProfileEntry")), QString::fromUtf8("Jörg Pilot"));
    _click(QStringLiteral("userAccountEntry"));
    _waitShown(QStringLiteral("userLoginView"));
    QCOMPARE(_text(QStringLiteral("loginStatusText")), QStringLiteral("You are logged in as:"));
    QCOMPARE(_text(QStringLiteral("loginStatusName")), QString::fromUtf8("Jörg Pilot"));
    _waitShown(QStringLiteral("accountLogOut"));
    _picture(QStringLiteral("account"));

    _click(QStringLiteral("accountLogOut"));
    QTRY_COMPARE(_text(QStringLiteral("loginStatusText")), QStringLiteral("You are logged out."));
    QVERIFY(_service->user()->loggedOut());
    QVERIFY(!_service->user()->exist());
    _waitShown(QStringLiteral("accountLogIn"));
    _picture(QStringLiteral("accountLoggedOut"));
    bool available = false;
    QCOMPARE(vehicleHost()->operatorId(&available), QString());

    // Signed out (in a release build, not in development mode) the panel is kept open:
    // "Close", Escape and a press outside fold it into the strip below the tool bar,
    // which still offers the login; the strip's "Open" unfolds it.
    QQuickItem* view = _item(QStringLiteral("userLoginView"));
    const QObject* plugin = orvApp()->toolbox()->corePlugin();
    if (plugin->property("isDebugBuild").toBool() || plugin->property("developmentMode").toBool()) {
        // A debug build or development mode lets it go.
        QVERIFY(_item(QStringLiteral("accountClose"))->isEnabled());
        _click(QStringLiteral("accountClose"));
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(!_item(QStringLiteral("onlineStatusStrip"))->isVisible());
        return;
    }
    QQuickItem* strip = _item(QStringLiteral("onlineStatusStrip"));
    QVERIFY(strip);
    QVERIFY(!strip->isVisible());
    _click(QStringLiteral("accountClose"));
    QTRY_VERIFY(!view->isVisible());
    QTRY_VERIFY(strip->isVisible());
    QCOMPARE(_text(QStringLiteral("onlineStatusStripText")), QStringLiteral("You are logged out."));
    _picture(QStringLiteral("accountKeptOpen"));
    // Folded, it does not block the window: the tool bar still changes views.
    _click(QStringLiteral("viewButton3"));
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), 3);
    QVERIFY(strip->isVisible());
    _click(QStringLiteral("viewButton0"));
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), 0);
    _click(QStringLiteral("onlineStatusStripOpen"));
    QTRY_VERIFY(view->isVisible());
    QTRY_VERIFY(!strip->isVisible());
    QCOMPARE(_text(QStringLiteral("loginStatusText")), QStringLiteral("You are logged out."));

    // Signed in again from the panel, it may be closed.
    _click(QStringLiteral("accountLogIn"));
    QTRY_VERIFY_WITH_TIMEOUT(!_service->user()->loggedOut(), 15000);
    QCOMPARE(_browser.opened.size(), 2);
    QTRY_COMPARE(_text(QStringLiteral("loginStatusText")), QStringLiteral("You are logged in as:"));
    _click(QStringLiteral("accountClose"));
    QTRY_VERIFY(!view->isVisible());
    // Signed in, closed is closed: no strip.
    QTest::qWait(300);
    QVERIFY(!strip->isVisible());
}

// No browser on the station (no network either, often): "Log in" hands the page to
// nobody, and the operator is told so beside the button, with the page's address.
void SignInWindowTest::loginWithoutABrowserSaysSo()
{
    for (const char* browser : { "xdg-open", "x-www-browser", "firefox", "google-chrome", "chromium", "opera", "mozilla" }) {
        if (!QStandardPaths::findExecutable(QLatin1String(browser)).isEmpty()) {
            QSKIP("this machine has a browser the system would start");
        }
    }
    // Only the system's way to a browser is left.
    disconnect(_service, &OnlineService::requestOpenUrl, &_browser, nullptr);
    _click(QStringLiteral("toolBarDrawerButton"));
    _click(QStringLiteral("userAccountEntry"));
    _waitShown(QStringLiteral("userLoginView"));
    if (!_service->user()->loggedOut()) {
        _click(QStringLiteral("accountLogOut"));
        QTRY_COMPARE(_text(QStringLiteral("loginStatusText")), QStringLiteral("You are logged out."));
    }
    QVERIFY(!_item(QStringLiteral("userLoginNoBrowser"))->isVisible());
    _click(QStringLiteral("accountLogIn"));
    _waitShown(QStringLiteral("userLoginNoBrowser"));
    QVERIFY(_text(QStringLiteral("browserNotStartedText")).startsWith(QStringLiteral("No web browser could be started")));
    const QUrl shown(_item(QStringLiteral("userLoginNoBrowser"))->property("url").toString());
    QCOMPARE(shown.authority(), _cloud->host());
    QVERIFY(_service->user()->loggedOut());
    _picture(QStringLiteral("noBrowser"));
}

void SignInWindowTest::cleanupTestCase()
{
    QSettings().remove(QStringLiteral("Kelvra"));
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        SignInWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "SignInWindowTest.moc"

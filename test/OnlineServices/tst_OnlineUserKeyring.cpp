/*
 * Follows the tokens of one signed-in user between the service, the keyring and the settings file.
 * The keyring is read by a separate process, so a token that lives only in the service's memory
 * does not count as stored. Sign-in, restart and sign-out share one slot because each step needs
 * what the one before left behind, and the two services have only the store and the settings in
 * common.
 */
#include "Browser.h"
#include "CredentialStore.h"
#include "FakeCloud.h"
#include "OnlineService.h"
#include "OnlineUser.h"

#include <QtTest>

using fakecloud::FakeCloud;

// The signed-in user's tokens in a real desktop keyring (gnome-keyring on a private
// D-Bus session, run-with-keyring.sh), read back with secret-tool: there after the
// browser sign-in and not in the settings file, read back by a restart, gone after
// the sign-out.
class OnlineUserKeyringTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tokensLiveInTheKeyringOnly();
    void cleanupTestCase();

private:
    static QString keyring(const QString& key);
    static QString keyringSearch();
    static QByteArray settingsFile();

    // Also holds the tokens it issued last, which the slot takes as the expected values.
    std::unique_ptr<FakeCloud> _cloud;
};

// The store is created with this name and both helpers search by it, so they must stay the same.
static const QString kService = QStringLiteral("SkyloomKeyringTest");

QString OnlineUserKeyringTest::keyring(const QString& key)
{
    QProcess tool;
    // An entry that is missing, a tool that does not start and a timeout all give an empty string.
    // The slot therefore first reads a token with this same call before it takes an empty answer
    // as deleted.
    tool.start(QStringLiteral("secret-tool"), { "lookup", "server", kService, "user", key });
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString OnlineUserKeyringTest::keyringSearch()
{
    QProcess tool;
    // Merged so that a secret is found on whichever channel the tool prints it; this has to be set
    // before the start.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), { "search", "--all", "server", kService });
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAll());
}

QByteArray OnlineUserKeyringTest::settingsFile()
{
    QSettings settings;
    // Writes out pending changes, since the file's own bytes are searched.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void OnlineUserKeyringTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QSKIP("No D-Bus session with a keyring (run through run-with-keyring.sh)");
    }
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("OnlineUserKeyringTest"));
    QStandardPaths::setTestModeEnabled(true);
    if (!QSslSocket::supportsSsl() || !fakecloud::credentials().ok) {
        QSKIP("No TLS, or the openssl tool could not make a certificate");
    }
    fakecloud::trust();
    _cloud = std::make_unique<FakeCloud>();
    QSettings settings;
    // A record left by a run that was cut short must not count as signed in.
    settings.remove(QStringLiteral("OnlineService"));
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->apiBaseUrl());
    settings.setValue(QStringLiteral("Kelvra/LocalLoginDomain"), _cloud->host());
    settings.setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));
}

void OnlineUserKeyringTest::cleanupTestCase()
{
    QSettings().remove(QStringLiteral("Kelvra"));
    QSettings().remove(QStringLiteral("OnlineService"));
}

void OnlineUserKeyringTest::tokensLiveInTheKeyringOnly()
{
    // Declared before both services, so it outlives them.
    KeychainCredentialStore store(kService);
    TestBrowser browser;
    {
        // The scope ends this service, so the second one cannot take anything from its memory.
        OnlineService service(nullptr, nullptr);
        service.setCredentialStore(&store);
        connect(&service, &OnlineService::requestOpenUrl, &browser, [&browser](const QUrl& url) { browser.open(url); });
        service.setToolbox(nullptr);
        QSignalSpy userChanged(&service, &OnlineService::userChanged);
        service.login();
        QVERIFY(userChanged.wait(10000));
        // The keyring is written in the background, so it is polled, and the expected token is
        // read anew at each try.
        QTRY_COMPARE_WITH_TIMEOUT(keyring(OnlineUser::kJwtTokenSecret), _cloud->currentAccessToken, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(keyring(OnlineUser::kRefreshTokenSecret), _cloud->currentRefreshToken, 10000);
        // Awaited inside the scope, because the service that receives it ends there.
        QTRY_COMPARE(service.user()->operatorId(), QStringLiteral("FIN87astrdge12k8"));
    }
    const QByteArray stored = settingsFile();
    // Shows that the file was read and holds the record; with an empty result the two searches
    // below would pass without proving anything.
    QVERIFY(stored.contains(FakeCloud::kUserId));
    QVERIFY2(!stored.contains(_cloud->currentAccessToken.toUtf8()), stored.constData());
    QVERIFY2(!stored.contains(_cloud->currentRefreshToken.toUtf8()), stored.constData());

    // A restart reads the tokens back from the keyring.
    OnlineService restarted(nullptr, nullptr);
    restarted.setCredentialStore(&store);
    restarted.setToolbox(nullptr);
    // Checked without waiting: the signed-in state must come from the settings record, before the
    // keyring has answered.
    QVERIFY(!restarted.user()->loggedOut());
    QTRY_COMPARE_WITH_TIMEOUT(restarted.jwtToken(), _cloud->currentAccessToken, 10000);
    QCOMPARE(restarted.user()->refreshToken(), _cloud->currentRefreshToken);

    // The sign-out leaves nothing in the keyring.
    restarted.logout();
    QVERIFY(restarted.user()->loggedOut());
    QTRY_VERIFY_WITH_TIMEOUT(keyring(OnlineUser::kJwtTokenSecret).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(keyring(OnlineUser::kRefreshTokenSecret).isEmpty(), 10000);
    // Searches by server name alone, so an entry left under some other key would be found as well.
    QVERIFY2(!keyringSearch().contains("secret ="), qPrintable(keyringSearch()));
}

QTEST_GUILESS_MAIN(OnlineUserKeyringTest)
#include "tst_OnlineUserKeyring.moc"

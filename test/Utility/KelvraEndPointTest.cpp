/*
 * Checks how KelvraEndPoint turns stored settings into an environment number, into the addresses
 * for a given environment, and into the one configuration the running process uses. The first two
 * are read afresh from QSettings on each call made here, while the last is chosen once and kept.
 * Settings are redirected to a temporary folder before the first test and cleared before each one,
 * so the tests do not see each other's values.
 */
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "Utility/KelvraEndPoint.h"

// The cloud environment comes from the application's settings file, written
// here in a folder of the test's own.
class KelvraEndPointTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void environment_data();
    void environment();
    void missingSettingIsStoredAsProduction();
    void localEnvironmentSignsInAgainstDevelopment();
    void localAddressesComeFromTheSettings_data();
    void localAddressesComeFromTheSettings();
    void selectionHoldsForTheProcess();

private:
    // Lives as long as the test object and removes the folder with it, so the settings path stays
    // valid for all the tests.
    QTemporaryDir _dir;
};

// All of this has to happen before the first QSettings is made. The names select the file that a
// default QSettings opens, and setPath() affects only objects created afterwards. Both formats are
// redirected, so the folder applies whichever of them is used.
void KelvraEndPointTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvraEndPointTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
}

void KelvraEndPointTest::init()
{
    // Clears the stored keys only. A configuration already chosen by getCurrentConfig() is not
    // undone by this.
    QSettings().clear();
}

void KelvraEndPointTest::environment_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("production") << QVariant(0) << 0;
    QTest::newRow("development") << QVariant(1) << 1;
    QTest::newRow("local") << QVariant(2) << 2;
    // A number may come back from a settings file as text, so "2" has to count as 2.
    QTest::newRow("local as text") << QVariant(QStringLiteral("2")) << 2;
    // This row and those below hold values that name no environment: out of range, negative, a
    // word, empty. Each falls back to 0, production.
    QTest::newRow("unknown number") << QVariant(3) << 0;
    QTest::newRow("negative") << QVariant(-1) << 0;
    QTest::newRow("a word") << QVariant(QStringLiteral("staging")) << 0;
    QTest::newRow("empty") << QVariant(QString()) << 0;
}

void KelvraEndPointTest::environment()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    const QString key = QStringLiteral("Kelvra/KelvraEnviroment");
    QSettings().setValue(key, stored);
    QCOMPARE(KelvraEndPoint::kelvraEnvironment(), expected);
    // What is stored is left as it was.
    QSettings settings;
    // Compared as text, because the rows store numbers as well as strings. An unusable value is
    // read as production but not overwritten; only a missing one is written, as the next test
    // shows.
    QCOMPARE(settings.value(key).toString(), stored.toString());
}

void KelvraEndPointTest::missingSettingIsStoredAsProduction()
{
    // This call has to come first, as reading the missing key is what stores it.
    QCOMPARE(KelvraEndPoint::kelvraEnvironment(), 0);
    QSettings settings;
    QVERIFY(settings.contains(QStringLiteral("Kelvra/KelvraEnviroment")));
    QCOMPARE(settings.value(QStringLiteral("Kelvra/KelvraEnviroment")).toInt(), 0);
}

// A null string leaves the key out of the settings, while the blank login in the last row is
// written and must count as not set.
void KelvraEndPointTest::localAddressesComeFromTheSettings_data()
{
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expectedApi");
    QTest::addColumn<QString>("expectedLogin");

    QTest::newRow("none set") << QString() << QString() << QStringLiteral("http://localhost:3000/cloud")
                              << QStringLiteral("login.dev.kelvra.invalid");
    QTest::newRow("both set") << QStringLiteral("https://127.0.0.1:8443/api") << QStringLiteral("127.0.0.1:8444")
                              << QStringLiteral("https://127.0.0.1:8443/api") << QStringLiteral("127.0.0.1:8444");
    QTest::newRow("trailing slashes and blanks") << QStringLiteral(" http://127.0.0.2:3000/cloud// ") << QStringLiteral("  ")
                                                 << QStringLiteral("http://127.0.0.2:3000/cloud")
                                                 << QStringLiteral("login.dev.kelvra.invalid");
}

void KelvraEndPointTest::localAddressesComeFromTheSettings()
{
    QFETCH(QString, api);
    QFETCH(QString, login);
    QFETCH(QString, expectedApi);
    QFETCH(QString, expectedLogin);
    QSettings settings;
    // Tests for null and not for empty, so that a row could also store an empty string.
    if (!api.isNull()) {
        settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), api);
    }
    if (!login.isNull()) {
        settings.setValue(QStringLiteral("Kelvra/LocalLoginDomain"), login);
    }
    // Writes the values out before KelvraEndPoint reads them through a QSettings of its own.
    settings.sync();
    const KelvraEndPoint::Config local = KelvraEndPoint::configFor(KelvraEndPoint::Local);
    QCOMPARE(local.apiBaseUrl, expectedApi);
    QCOMPARE(local.loginDomain, expectedLogin);
    // The other environments ignore them.
    QCOMPARE(KelvraEndPoint::configFor(KelvraEndPoint::Production).apiBaseUrl, QStringLiteral("https://api.kelvra.invalid"));
}

void KelvraEndPointTest::localEnvironmentSignsInAgainstDevelopment()
{
    const KelvraEndPoint::Config production = KelvraEndPoint::configFor(KelvraEndPoint::Production);
    const KelvraEndPoint::Config development = KelvraEndPoint::configFor(KelvraEndPoint::Development);
    const KelvraEndPoint::Config local = KelvraEndPoint::configFor(KelvraEndPoint::Local);

    // init() has cleared the settings, so this is the built-in address. Only the API differs from
    // development; the web address, client id and login domain are shared with it.
    QCOMPARE(local.apiBaseUrl, QStringLiteral("http://localhost:3000/cloud"));
    QCOMPARE(local.webUrl, development.webUrl);
    QCOMPARE(local.oauthClientId, development.oauthClientId);
    QCOMPARE(local.loginDomain, development.loginDomain);
    QVERIFY(production.oauthClientId != development.oauthClientId);
    for (const KelvraEndPoint::Config& c : { production, development, local }) {
        QCOMPARE(c.oauthClientId.size(), 32);
        // Without a trailing slash, a path that begins with one can be appended without doubling
        // it.
        QVERIFY(!c.apiBaseUrl.endsWith('/'));
        QVERIFY(!c.webUrl.endsWith('/'));
        // The login domain is a bare host, with no scheme in front.
        QVERIFY(!c.loginDomain.contains(QLatin1String("://")));
    }
    // Local is left out, as its default API address is plain http.
    for (const KelvraEndPoint::Config& c : { production, development }) {
        QVERIFY(c.apiBaseUrl.startsWith(QLatin1String("https://")));
        QVERIFY(c.webUrl.startsWith(QLatin1String("https://")));
    }
}

// Depends on no earlier test having called getCurrentConfig(), since the first call in the process
// fixes the result. A new test that calls it should not be declared before this one.
void KelvraEndPointTest::selectionHoldsForTheProcess()
{
    QSettings().setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 1);
    const QString first = KelvraEndPoint::getCurrentConfig().apiBaseUrl;
    QCOMPARE(first, KelvraEndPoint::configFor(KelvraEndPoint::Development).apiBaseUrl);
    // A change while the program runs takes effect at its next start.
    QSettings().setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 0);
    // The stored number is read afresh and already says production, while the configuration in use
    // stays with development.
    QCOMPARE(KelvraEndPoint::kelvraEnvironment(), 0);
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, first);
    // The same address twice means that callers get a reference to one shared object and not a
    // copy.
    QCOMPARE(&KelvraEndPoint::getCurrentConfig(), &KelvraEndPoint::getCurrentConfig());
}

QTEST_GUILESS_MAIN(KelvraEndPointTest)
#include "KelvraEndPointTest.moc"

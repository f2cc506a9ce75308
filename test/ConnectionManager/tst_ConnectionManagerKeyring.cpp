// The front end's secrets in a real desktop keyring (gnome-keyring's secret service on a
// private D-Bus session, run-with-keyring.sh), read back with secret-tool: the pairing
// key an earlier version left in the settings file and a radio's password move there,
// out of the file, and come back at the next start.
#include <QtTest>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "ConnectionManager/QConnectionManager.h"
#include "CredentialStore.h"
#include "Fact.h"

namespace {
// Used both by the store under test and by lookup(), which have to agree on it. A name of its own
// keeps the entries apart from those of the real program.
const char kService[] = "skyloom-connection-test";

// Asks the keyring through a separate process, so the answer is what the service really holds and
// not something the store still has in memory. A missing entry or a failed tool gives an empty
// text, which the polling checks take as "not yet".
QString lookup(const QString& key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QLatin1String(kService),
                                               QStringLiteral("user"), key});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}
} // namespace

class ConnectionManagerKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    void secretsLiveInTheKeyring();
};

void ConnectionManagerKeyringTest::secretsLiveInTheKeyring()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ConnectionManager/ConnectionManager.ini"));
    QDir().mkpath(dir.filePath(QStringLiteral("ConnectionManager")));
    {
        // The inner scope ends before the first start, so the destructor has written the file by
        // the time the manager reads it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ConnectionManager/EncryptionKey"), QStringLiteral("24680"));
        settings.setValue(QStringLiteral("ConnectionManager/ConnectionManagerSettings"),
                          QStringLiteral(R"({"machine_name":"m","drivers":[{"type":"Silvus","name":"Silvus","password":"radio-pw-7"}]})"));
    }
    KeychainCredentialStore store{QString::fromLatin1(kService)};
    Fact useConnectionManager(0, QStringLiteral("useConnectionManager"), FactMetaData::Bool);
    // Switched off: moving the secrets is part of the start itself and needs no running radio
    // library.
    useConnectionManager.setRawValue(false);
    // Starts a manager and waits until it reports ready, since the keyring answers only through
    // the event loop. Ten seconds without that give a null pointer. The store and the Fact are
    // handed over as pointers, so they are declared before the managers that use them.
    auto start = [&]() -> std::unique_ptr<QConnectionManager> {
        auto manager = std::make_unique<QConnectionManager>(nullptr, nullptr);
        QConnectionManager::Services services;
        services.useConnectionManager = &useConnectionManager;
        services.credentialStore = &store;
        services.settingsFolder = dir.path();
        bool ready = false;
        manager->start(services, [&ready]() { ready = true; });
        (void)QTest::qWaitFor([&ready]() { return ready; }, 10000);
        return ready ? std::move(manager) : nullptr;
    };

    auto first = start();
    QVERIFY(first);
    QCOMPARE(first->pairingKey(), QStringLiteral("24680"));
    // The entry may be written after the manager has reported ready, so both lookups are repeated
    // for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(lookup(QConnectionManager::pairingKeySecretName()), QStringLiteral("24680"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(lookup(QConnectionManager::driverSecretsSecretName()).contains(QLatin1String("radio-pw-7")), 10000);
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray stored = text.readAll();
    QVERIFY(!stored.contains("24680"));
    QVERIFY(!stored.contains("radio-pw-7"));
    // The rest of the configuration must still be there, or an empty file would pass the two
    // checks above.
    QVERIFY(stored.contains("Silvus"));
    first.reset();

    auto second = start();
    QVERIFY(second);
    QCOMPARE(second->pairingKey(), QStringLiteral("24680"));
    // The file was just shown to hold neither secret, and the first manager is gone, so both
    // values can come only from the keyring.
    QCOMPARE(second->settingsJson()["drivers"][0].value("password", ""), std::string("radio-pw-7"));
}

QTEST_GUILESS_MAIN(ConnectionManagerKeyringTest)
#include "tst_ConnectionManagerKeyring.moc"

/*
 * Drives OnlineUser without any network: a spy watches requestRefresh, and the test plays the
 * answering side by setting new tokens or calling refreshFailed(). A restart is played by a second
 * OnlineUser over the same _store and the same settings, so it knows only what the first one left
 * there. signIn() fills and saves the record for most slots, and init() empties both places before
 * each of them. Wherever new tokens are set, the expiration comes before the access token, so that
 * the refresh is planned from the new time.
 */
#include "CredentialStore.h"
#include "OnlineUser.h"
#include "OperatorCertificate.h"

#include <QtTest>

// The signed-in user's record: kept across restarts with the tokens in the
// credential store only, and its refresh asked for once, 10 s before expiry.
class OnlineUserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void restartFindsTheUserWithTokensOutOfTheFile_data();
    void restartFindsTheUserWithTokensOutOfTheFile();
    void plainTokensOfAnOlderRecordMoveToTheStore();
    void refreshIsScheduledBeforeExpiry_data();
    void refreshIsScheduledBeforeExpiry();
    void farExpiryIsReachedInSteps();
    void expiredStoredTokenAsksOneRefresh();
    void failedRefreshIsAskedAgainLater();
    void resetForgetsEverything();
    void unchangedValuesEmitNothing();

private:
    QString settingsText() const;
    void signIn(OnlineUser& user, qint64 expiresInMs);

    // Stands in for the keyring and outlives the users made in a slot, which hold a pointer to it.
    // That is what lets a second user find the tokens of the first.
    MemoryCredentialStore _store;
};

void OnlineUserTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("OnlineUserTest"));
    QStandardPaths::setTestModeEnabled(true);
}

void OnlineUserTest::init()
{
    // The record is split between the settings and the store, so both are emptied; a rest in
    // either could pass for an earlier sign-in.
    QSettings().remove(QStringLiteral("OnlineService"));
    _store.clear();
    // Some slots leave the store in its asynchronous mode, and the next one must not inherit that.
    _store.setAsynchronous(false);
}

void OnlineUserTest::cleanup()
{
    // Needed for the last slot, which no init() follows.
    QSettings().remove(QStringLiteral("OnlineService"));
}

QString OnlineUserTest::settingsText() const
{
    QSettings settings;
    // Pending changes are written out first, because the file itself is read here and not the
    // values in memory. Searching the raw text finds a token under whatever key it was saved. A
    // file that cannot be opened gives an empty string, so a search for something absent says
    // little unless something present is found as well.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void OnlineUserTest::signIn(OnlineUser& user, qint64 expiresInMs)
{
    // As the online service fills the user from a login.
    user.setKelvraId(QStringLiteral("auth0|pilot-7"));
    user.setName(QStringLiteral("Jörg Pilot"));
    user.setPicture(QStringLiteral("https://img.example/p.png"));
    user.setEmail(QStringLiteral("jorg@example.org"));
    // Counted from now, so a negative offset gives a token that has already expired.
    user.setExpiration(QDateTime::currentDateTimeUtc().addMSecs(expiresInMs));
    user.setRefreshToken(QStringLiteral("refresh-SECRET-1"));
    // Set after the expiry and the refresh token: a refresh that is already due is asked for
    // during signIn() and has to carry the refresh token set above.
    user.setJwtToken(QStringLiteral("access-SECRET-1"));
    user.save();
}

void OnlineUserTest::restartFindsTheUserWithTokensOutOfTheFile_data()
{
    QTest::addColumn<bool>("asynchronousStore");
    QTest::newRow("store answers at once") << false;
    QTest::newRow("store answers later, as a keyring") << true;
}

void OnlineUserTest::restartFindsTheUserWithTokensOutOfTheFile()
{
    QFETCH(bool, asynchronousStore);
    _store.setAsynchronous(asynchronousStore);
    {
        // The inner scope destroys this user before the second one is made, so nothing can pass
        // between them except through the settings and the store.
        OnlineUser user(nullptr, &_store);
        signIn(user, 3600 * 1000);
        // The certificate has the user as its parent and is deleted with it.
        QList<OperatorCertificate*> certificates{
            new OperatorCertificate(QJsonObject{ { "id", "c1" }, { "name", "Insurance" }, { "fileId", "f-1" },
                                                 { "token", "dl-SECRET" }, { "type", "insurance" },
                                                 { "expiration", "2027-01-31T00:00:00.000Z" } },
                                    &user)
        };
        // No save() follows this call and the next, yet the operator id has to be in the file
        // afterwards and the certificate has to come back after the restart.
        user.setCertificates(certificates);
        user.setOperatorId(QStringLiteral("FIN87astrdge12k8"));
        // Polled because the store may answer later, and inside the scope so that the user is
        // still alive while its tokens are being written.
        QTRY_COMPARE(_store.secret(OnlineUser::kJwtTokenSecret), QStringLiteral("access-SECRET-1"));
        QTRY_COMPARE(_store.secret(OnlineUser::kRefreshTokenSecret), QStringLiteral("refresh-SECRET-1"));
    }
    const QString text = settingsText();
    QVERIFY2(text.contains("auth0|pilot-7") && text.contains("FIN87astrdge12k8"), qPrintable(text));
    // The access token, the refresh token and the certificate's token all contain this word, so
    // one search covers the three.
    QVERIFY2(!text.contains("SECRET"), qPrintable(text));

    OnlineUser restarted(nullptr, &_store);
    // Asked before load(), so the answer has to come from the stored record and not from loaded
    // fields.
    QVERIFY(restarted.exist());
    // The spies are attached before load(), because a store that answers at once may give the
    // tokens during that call.
    QSignalSpy tokenChanged(&restarted, &OnlineUser::jwtTokenChanged);
    QSignalSpy refresh(&restarted, &OnlineUser::requestRefresh);
    restarted.load();
    QVERIFY(!restarted.loggedOut());
    QCOMPARE(restarted.name(), QStringLiteral("Jörg Pilot"));
    QCOMPARE(restarted.email(), QStringLiteral("jorg@example.org"));
    QCOMPARE(restarted.picture(), QStringLiteral("https://img.example/p.png"));
    QCOMPARE(restarted.operatorId(), QStringLiteral("FIN87astrdge12k8"));
    QCOMPARE(restarted.certificates().size(), 1);
    QCOMPARE(restarted.certificates().first()->name(), QStringLiteral("Insurance"));
    // The full timestamp given above is reported as its date only.
    QCOMPARE(restarted.certificates().first()->expiration(), QStringLiteral("2027-01-31"));
    // Only the access token is polled. The refresh token is compared directly after it, so it must
    // be there by the time the access token is.
    QTRY_COMPARE(restarted.jwtToken(), QStringLiteral("access-SECRET-1"));
    QCOMPARE(restarted.refreshToken(), QStringLiteral("refresh-SECRET-1"));
    QVERIFY(tokenChanged.count() >= 1);
    // An hour ahead: the refresh waits for its time.
    QVERIFY(restarted.refreshTimerRemaining() > 3500 * 1000);
    QCOMPARE(refresh.count(), 0);
}

void OnlineUserTest::plainTokensOfAnOlderRecordMoveToTheStore()
{
    // Writes by hand a record that keeps its tokens as plain settings values, which signIn()
    // cannot produce.
    QSettings settings;
    settings.beginGroup(QStringLiteral("OnlineService"));
    settings.setValue(QStringLiteral("currentUser"), QStringLiteral("auth0|old"));
    settings.setValue(QStringLiteral("jwtToken"), QStringLiteral("plain-SECRET-access"));
    settings.setValue(QStringLiteral("refreshToken"), QStringLiteral("plain-SECRET-refresh"));
    settings.setValue(QStringLiteral("expiration"), QDateTime::currentDateTimeUtc().addSecs(600));
    settings.endGroup();
    settings.sync();

    OnlineUser user(nullptr, &_store);
    user.load();
    // Compared without polling: the tokens must be usable as soon as load() returns.
    QCOMPARE(user.jwtToken(), QStringLiteral("plain-SECRET-access"));
    QCOMPARE(user.refreshToken(), QStringLiteral("plain-SECRET-refresh"));
    QTRY_COMPARE(_store.secret(OnlineUser::kJwtTokenSecret), QStringLiteral("plain-SECRET-access"));
    QCOMPARE(_store.secret(OnlineUser::kRefreshTokenSecret), QStringLiteral("plain-SECRET-refresh"));
    // Copying the tokens to the store is not enough; the plain values must also be gone from the
    // file.
    QVERIFY2(!settingsText().contains("SECRET"), qPrintable(settingsText()));
    QVERIFY(user.exist());
}

void OnlineUserTest::refreshIsScheduledBeforeExpiry_data()
{
    // An offset from now. The other two columns describe the state right after signIn(): how many
    // refreshes were asked, and whether a timer is left running.
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<int>("refreshesAtOnce");
    QTest::addColumn<bool>("timerArmed");
    QTest::newRow("an hour ahead") << qint64(3600 * 1000) << 0 << true;
    // 12 s less the 10 s lead leaves a timer of about 2 s, short enough for the test to wait until
    // it ends.
    QTest::newRow("12 s ahead") << qint64(12000) << 0 << true;
    // Already inside the lead, so the refresh is due at once and no timer is left.
    QTest::newRow("less than 10 s ahead") << qint64(5000) << 1 << false;
    QTest::newRow("expired") << qint64(-60000) << 1 << false;
}

void OnlineUserTest::refreshIsScheduledBeforeExpiry()
{
    QFETCH(qint64, expiresInMs);
    QFETCH(int, refreshesAtOnce);
    QFETCH(bool, timerArmed);
    OnlineUser user(nullptr, &_store);
    // Attached before signIn(), since a refresh that is due is asked for within that call.
    QSignalSpy refresh(&user, &OnlineUser::requestRefresh);
    signIn(user, expiresInMs);
    QCOMPARE(refresh.count(), refreshesAtOnce);
    if (refreshesAtOnce) {
        // The signal carries the refresh token as its first argument.
        QCOMPARE(refresh.first().first().toString(), QStringLiteral("refresh-SECRET-1"));
    }
    QCOMPARE(user.refreshTimerRemaining() > 0, timerArmed);
    if (timerArmed) {
        // The timer ends 10 s before expiry.
        QVERIFY(user.refreshTimerRemaining() <= expiresInMs - OnlineUser::kRefreshAheadMs);
        QVERIFY(user.refreshTimerRemaining() > expiresInMs - OnlineUser::kRefreshAheadMs - 1000);
    }
    if (expiresInMs == 12000) {
        // Near the expiry the refresh is asked without anyone doing anything, once.
        QTRY_COMPARE_WITH_TIMEOUT(refresh.count(), 1, 4000);
        // A short extra wait gives a wrong second request the time to show up.
        QTest::qWait(50);
        QCOMPARE(refresh.count(), 1);
    }
}

void OnlineUserTest::farExpiryIsReachedInSteps()
{
    OnlineUser user(nullptr, &_store);
    QSignalSpy refresh(&user, &OnlineUser::requestRefresh);
    // 30 days: more than a 32-bit millisecond timer holds.
    signIn(user, qint64(30) * 24 * 3600 * 1000);
    QCOMPARE(refresh.count(), 0);
    // 30 days are 2,592,000,000 ms, while a signed 32-bit number ends at 2,147,483,647; uncapped,
    // the interval would turn negative. The timer is therefore cut to its largest step, and no
    // refresh is asked.
    QCOMPARE(user.refreshTimerRemaining(), OnlineUser::kMaxTimerIntervalMs);
    // 100 days: still one step, never a wrapped (negative or short) interval.
    user.setExpiration(QDateTime::currentDateTimeUtc().addDays(100));
    user.setJwtToken(QStringLiteral("access-SECRET-2"));
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(user.refreshTimerRemaining(), OnlineUser::kMaxTimerIntervalMs);
}

void OnlineUserTest::expiredStoredTokenAsksOneRefresh()
{
    {
        OnlineUser user(nullptr, &_store);
        QSignalSpy refresh(&user, &OnlineUser::requestRefresh);
        // 20 s is outside the lead, so signing in asks for nothing. Only then is the expiry moved
        // into the past and saved, which leaves an expired record for the restarts below.
        signIn(user, 20000);
        QCOMPARE(refresh.count(), 0);
        user.setExpiration(QDateTime::currentDateTimeUtc().addSecs(-5));
        user.save();
    }
    // Both passes use the same stored record. Nobody answers the refresh of the first pass, so the
    // second finds the old refresh token again.
    for (const bool asynchronous : { false, true }) {
        _store.setAsynchronous(asynchronous);
        OnlineUser restarted(nullptr, &_store);
        QSignalSpy refresh(&restarted, &OnlineUser::requestRefresh);
        restarted.load();
        QTRY_COMPARE(restarted.refreshToken(), QStringLiteral("refresh-SECRET-1"));
        // Time for late answers of the store, so that a second request caused by them would be
        // counted.
        QTest::qWait(20);
        // One refresh: with rotating refresh tokens a second one would be refused
        // and sign the user out.
        QCOMPARE(refresh.count(), 1);
    }
}

void OnlineUserTest::failedRefreshIsAskedAgainLater()
{
    OnlineUser user(nullptr, &_store);
    // Shortened so that the retry comes within the test's waiting time.
    user.setRefreshRetryInterval(50);
    QSignalSpy refresh(&user, &OnlineUser::requestRefresh);
    // One second is inside the lead, so the first refresh is asked during signIn().
    signIn(user, 1000);
    QCOMPARE(refresh.count(), 1);
    // No answer yet: the timer or another check asks nothing more.
    user.checkTokenRefresh();
    QCOMPARE(refresh.count(), 1);
    // This reports the request as answered; only after it may the same refresh be asked again,
    // here some 50 ms later.
    user.refreshFailed();
    QTRY_COMPARE(refresh.count(), 2);
    // A failed refresh must not sign the user out, as the next try may succeed.
    QVERIFY(!user.loggedOut());
    // A granted refresh brings a new token and the next refresh is scheduled.
    user.setExpiration(QDateTime::currentDateTimeUtc().addSecs(3600));
    user.setRefreshToken(QStringLiteral("refresh-SECRET-2"));
    user.setJwtToken(QStringLiteral("access-SECRET-2"));
    QVERIFY(user.refreshTimerRemaining() > 3500 * 1000);
}

void OnlineUserTest::resetForgetsEverything()
{
    OnlineUser user(nullptr, &_store);
    signIn(user, 5000); // already due: a refresh was asked
    // Attached after signIn(), so the counts hold only what reset() causes.
    QSignalSpy refresh(&user, &OnlineUser::requestRefresh);
    QSignalSpy loggedOut(&user, &OnlineUser::loggedOutChanged);
    QVERIFY(user.exist());
    user.reset();
    // Emptying the fields must not itself look like a token that is due.
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(user.loggedOut());
    QVERIFY(user.jwtToken().isEmpty() && user.refreshToken().isEmpty() && user.name().isEmpty());
    QVERIFY(!user.exist());
    QTRY_VERIFY(!_store.contains(OnlineUser::kJwtTokenSecret));
    QVERIFY(!_store.contains(OnlineUser::kRefreshTokenSecret));
    // -1 means that no timer is running; one left over would ask for a refresh after the sign-out.
    QCOMPARE(user.refreshTimerRemaining(), -1);

    // A fresh user shows that the stored record is gone too, and not only the fields of the first
    // object.
    OnlineUser restarted(nullptr, &_store);
    QVERIFY(!restarted.exist());
}

void OnlineUserTest::unchangedValuesEmitNothing()
{
    OnlineUser user(nullptr, &_store);
    QSignalSpy loggedOut(&user, &OnlineUser::loggedOutChanged);
    QSignalSpy certificatesChanged(&user, &OnlineUser::certificatesChanged);
    user.setKelvraId(QStringLiteral("auth0|1"));
    user.setKelvraId(QStringLiteral("auth0|1"));
    // The first id ends the signed-out state and gives the one signal; the same id again changes
    // nothing.
    QCOMPARE(loggedOut.count(), 1);
    OperatorCertificate certificate(QJsonObject{ { "id", "c" }, { "name", "n" }, { "token", "t" }, { "type", 1 } });
    user.setCertificates({ &certificate });
    user.setCertificates({ &certificate });
    QCOMPARE(certificatesChanged.count(), 1);
    // certificate is declared after user and so destroyed before it. Resetting here happens while
    // both still exist.
    user.reset();
}

QTEST_GUILESS_MAIN(OnlineUserTest)
#include "tst_OnlineUser.moc"

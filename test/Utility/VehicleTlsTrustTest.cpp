/*
 * Runs VehicleTlsTrust::accept() against a table of situations and then checks that pins persist.
 * initTestCase points the default QSettings at a temporary directory and makes two certificates,
 * and init wipes the stored pins before each test function and each data row, so no case sees
 * another's pins. In the table the peer presents certificate A throughout, and the rows vary what
 * was pinned, the two permissions and the TLS error. The last test uses two trust objects that
 * share nothing but the settings.
 */
#include "LoopbackHttpsServer.h"
#include "Utility/VehicleTlsTrust.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The decisions of the vehicle certificate trust, on two certificates made by the openssl
// tool, with the pins in a settings file of the test's own.
class VehicleTlsTrustTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void decisions_data();
    void decisions();
    void pinsArePerAddressAndStored();

private:
    QTemporaryDir _dir;
    QSslCertificate _certA;
    QSslKey _keyA;
    QSslCertificate _certB;
    QSslKey _keyB;
};

void VehicleTlsTrustTest::initTestCase()
{
    // The format, path and application names must be set before any default QSettings is made,
    // since they decide which file it opens; without them the test would write to the user's real
    // settings.
    QVERIFY(_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.filePath(QStringLiteral("settings")));
    QCoreApplication::setOrganizationName(QStringLiteral("skyloom-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("VehicleTlsTrustTest"));
    // Evaluated left to right, so the openssl tool isn't run when Qt has no TLS support. A skip in
    // initTestCase skips all the tests of the class.
    if (!QSslSocket::supportsSsl()
        || !LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-a"), &_certA, &_keyA)
        || !LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-b"), &_certB, &_keyB)) {
        QSKIP("No TLS support, or the openssl tool could not make the certificates");
    }
}

void VehicleTlsTrustTest::init()
{
    QSettings().remove(QLatin1String(VehicleTlsTrust::kSettingsGroup));
}

void VehicleTlsTrustTest::decisions_data()
{
    QTest::addColumn<QString>("pinned");    // "", "A" or "B"
    QTest::addColumn<bool>("firstUse");
    QTest::addColumn<bool>("mayPin");        // the request carries no secret
    QTest::addColumn<int>("error");          // what the peer's certificate brings
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("pinnedAfter");
    // Stored as int because QTest checks each value's type against its column, and the bare enum
    // would not match. The other errors are cast for the same reason.
    const int selfSigned = QSslError::SelfSignedCertificate;
    QTest::newRow("first use pins") << "" << true << true << selfSigned << true << "A";
    // Nothing is pinned and first use is on, so mayPin alone causes the refusal, and the address
    // must stay without a pin.
    QTest::newRow("a secret never pins") << "" << true << false << selfSigned << false << "";
    QTest::newRow("first use switched off") << "" << false << true << selfSigned << false << "";
    // Both permissions are off, which shows that a matching pin is enough by itself.
    QTest::newRow("pinned passes, secret or not") << "A" << false << false << selfSigned << true << "A";
    QTest::newRow("pinned passes a host name mismatch") << "A" << true << false << int(QSslError::HostNameMismatch) << true << "A";
    // Both permissions are on, yet a differing certificate is refused and B stays: first use
    // applies only to an address without a pin.
    QTest::newRow("another certificate fails") << "B" << true << true << selfSigned << false << "B";
    // A matching pin outweighs an unknown issuer or a wrong host name, but not expiry. The refusal
    // leaves the pin in place.
    QTest::newRow("an expired pinned certificate fails") << "A" << true << true << int(QSslError::CertificateExpired) << false << "A";
}

void VehicleTlsTrustTest::decisions()
{
    QFETCH(QString, pinned);
    QFETCH(bool, firstUse);
    QFETCH(bool, mayPin);
    QFETCH(int, error);
    QFETCH(bool, accepted);
    QFETCH(QString, pinnedAfter);
    VehicleTlsTrust trust;
    trust.setTrustOnFirstUse(firstUse);
    const QString address = QStringLiteral("10.41.0.2");
    if (!pinned.isEmpty()) {
        trust.pinCertificate(address, pinned == QLatin1String("A") ? _certA : _certB);
    }
    QSignalSpy refused(&trust, &VehicleTlsTrust::certificateRefused);
    if (!accepted) {
        // Has to be announced before accept() is called. It also makes the test fail if a refusal
        // logs no such warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Vehicle certificate not trusted")));
    }
    const QList<QSslError> errors{ QSslError(QSslError::SslError(error), _certA) };
    QCOMPARE(trust.accept(address, _certA, errors, mayPin), accepted);
    // A refusal must be signalled exactly once, an acceptance not at all.
    QCOMPARE(refused.count(), accepted ? 0 : 1);
    // An empty name stands for a null certificate, which is what an address without a pin is
    // expected to return.
    const QSslCertificate expected = pinnedAfter.isEmpty() ? QSslCertificate() : pinnedAfter == QLatin1String("A") ? _certA : _certB;
    QCOMPARE(trust.pinnedCertificate(address), expected);
}

// One certificate per address, kept in the settings file: another object (the next
// start) finds it; forgetting one address leaves the others.
void VehicleTlsTrustTest::pinsArePerAddressAndStored()
{
    VehicleTlsTrust first;
    QSignalSpy pinned(&first, &VehicleTlsTrust::certificatePinned);
    // The last argument is left to its default, and the two certificatePinned signals below show
    // that this default permits pinning.
    QVERIFY(first.accept(QStringLiteral("10.41.0.2"), _certA, { QSslError(QSslError::SelfSignedCertificate, _certA) }));
    QVERIFY(first.accept(QStringLiteral("[fe80::2]:443"), _certB, { QSslError(QSslError::SelfSignedCertificate, _certB) }));
    QCOMPARE(pinned.count(), 2);
    VehicleTlsTrust next;
    QCOMPARE(next.pinnedCertificate(QStringLiteral("10.41.0.2")), _certA);
    // Looked up in upper case though pinned in lower case: letter case in an address must not
    // matter.
    QCOMPARE(next.pinnedCertificate(QStringLiteral("[FE80::2]:443")), _certB);
    QVERIFY(next.pinnedCertificate(QStringLiteral("10.41.0.3")).isNull());
    next.forget(QStringLiteral("10.41.0.2"));
    // Removed through the other object, yet gone here as well, so a pin must not be served from a
    // copy kept in the object.
    QVERIFY(first.pinnedCertificate(QStringLiteral("10.41.0.2")).isNull());
    QCOMPARE(first.pinnedCertificate(QStringLiteral("[fe80::2]:443")), _certB);
    // No certificate at all is never taken.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Vehicle certificate not trusted")));
    // The error list is empty, so the refusal has to come from the null certificate itself.
    QVERIFY(!first.accept(QStringLiteral("10.41.0.4"), QSslCertificate(), {}));
}

QTEST_GUILESS_MAIN(VehicleTlsTrustTest)
#include "VehicleTlsTrustTest.moc"

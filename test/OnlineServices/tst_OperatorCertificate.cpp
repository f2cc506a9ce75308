/*
 * Checks how OperatorCertificate turns JSON into a type, display texts and a download address, and
 * what it writes back. The _data slots supply rows, and the slot of the same name runs once for
 * each row. Settings written at the start fix the base address, and a replacement opener records
 * addresses in a shared list instead of launching them, so opening can be checked without a
 * browser.
 */
#include "OperatorCertificate.h"

#include <QtTest>

// A certificate read from the cloud's JSON, shown, written back and opened.
class OperatorCertificateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typeIsRead_data();
    void typeIsRead();
    void expirationIsReadAndWrittenBack_data();
    void expirationIsReadAndWrittenBack();
    void incompleteJsonGivesAnEmptyCertificate();
    void openingNeedsFileAndToken();
    void cloudValuesCannotChangeTheAddress_data();
    void cloudValuesCannotChangeTheAddress();
    void cleanupTestCase();

private:
    // Filled by the opener installed in initTestCase and shared by the whole run, so a test clears
    // it before counting on its content.
    QList<QUrl> _opened;
};

// Has neither fileId nor expiration; tests that need them insert them. The type is a QJsonValue so
// that rows can pass text or a number.
static QJsonObject certificateJson(const QJsonValue& type)
{
    return QJsonObject{ { "id", "c1" }, { "name", "Licence" }, { "token", "t" }, { "type", type } };
}

void OperatorCertificateTest::initTestCase()
{
    // A QSettings made without arguments takes its location from this name, so it must be set
    // before the writes below.
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QStandardPaths::setTestModeEnabled(true);
    QSettings().setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    QSettings().setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), QStringLiteral("https://cloud.test/api"));
    OperatorCertificate::setUrlOpener([this](const QUrl& url) {
        _opened << url;
        return true;
    });
}

void OperatorCertificateTest::cleanupTestCase()
{
    // The installed lambda captures this test object and must not outlive it.
    OperatorCertificate::setUrlOpener(nullptr);
    QSettings().remove(QStringLiteral("Kelvra"));
}

void OperatorCertificateTest::typeIsRead_data()
{
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("pilot_license text") << QJsonValue("pilot_license") << 2 << "Pilot License";
    QTest::newRow("number 2") << QJsonValue(2) << 2 << "Pilot License";
    QTest::newRow("number as text") << QJsonValue("1") << 1 << "Insurance";
    QTest::newRow("insurance") << QJsonValue("insurance") << 1 << "Insurance";
    QTest::newRow("other") << QJsonValue("other") << 3 << "Other";
    QTest::newRow("other letter case") << QJsonValue("Pilot_License") << 0 << "Unknown";
    // The two ends differ: 7 falls back to 0, while -1 in the next row is kept, with an empty
    // text.
    QTest::newRow("number above 3") << QJsonValue(7) << 0 << "Unknown";
    QTest::newRow("negative number has no text") << QJsonValue(-1) << -1 << "";
}

void OperatorCertificateTest::typeIsRead()
{
    QFETCH(QJsonValue, type);
    QFETCH(int, expected);
    QFETCH(QString, shown);
    OperatorCertificate certificate(certificateJson(type));
    QCOMPARE(int(certificate.type()), expected);
    QCOMPARE(certificate.typeStr(), shown);
    // The type goes out as a number even when it came in as text: "pilot_license" is written as 2.
    QCOMPARE(certificate.toJson().value("type").toInt(), expected);
}

void OperatorCertificateTest::expirationIsReadAndWrittenBack_data()
{
    QTest::addColumn<QJsonValue>("expiration"); // undefined: absent
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "" << "";
    QTest::newRow("with milliseconds") << QJsonValue("2025-01-31T00:00:00.000Z") << "2025-01-31"
                                       << "2025-01-31T00:00:00.000Z";
    // This form is not accepted, so the date is lost in both the shown and the written text.
    QTest::newRow("without milliseconds") << QJsonValue("2025-01-31T00:00:00Z") << "" << "";
}

void OperatorCertificateTest::expirationIsReadAndWrittenBack()
{
    QFETCH(QJsonValue, expiration);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    QJsonObject json = certificateJson("other");
    json.insert("fileId", "f-9");
    if (!expiration.isUndefined()) {
        json.insert("expiration", expiration);
    }
    OperatorCertificate certificate(json);
    QCOMPARE(certificate.expiration(), shown);
    const QJsonObject back = certificate.toJson();
    // An absent expiration is written as an empty string; a missing key would compare as undefined
    // and fail here.
    QCOMPARE(back.value("expiration"), QJsonValue(written));
    // What was written reads back to the same certificate.
    OperatorCertificate again(back);
    QCOMPARE(again.toJson(), back);
    QCOMPARE(again.fileId(), QStringLiteral("f-9"));
}

void OperatorCertificateTest::incompleteJsonGivesAnEmptyCertificate()
{
    QJsonObject json = certificateJson("insurance");
    // The id, name and a valid type are still there, yet one missing key must leave all of them
    // unset.
    json.remove("token");
    // Has to be registered before the constructor runs; the test also fails if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, "_parseJson failed to parse certificate json");
    OperatorCertificate certificate(json);
    QCOMPARE(certificate.type(), OperatorCertificate::Unknown);
    QVERIFY(certificate.id().isEmpty() && certificate.name().isEmpty());
    QVERIFY(!certificate.fileAvailable());
}

void OperatorCertificateTest::openingNeedsFileAndToken()
{
    _opened.clear();
    // The token "t" is present, so the missing file id alone blocks the opening.
    OperatorCertificate withoutFile(certificateJson("insurance"));
    QVERIFY(!withoutFile.fileAvailable());
    QTest::ignoreMessage(QtWarningMsg, "openCertificate Failed open certificate, fileId or token are empty!");
    withoutFile.openCertificate();
    QVERIFY(_opened.isEmpty());

    QJsonObject json = certificateJson("insurance");
    json.insert("fileId", "f-1");
    OperatorCertificate withFile(json);
    QVERIFY(withFile.fileAvailable());
    withFile.openCertificate();
    QCOMPARE(_opened, QList<QUrl>{ QUrl("https://cloud.test/api/files/f-1/download?token=t") });
}

void OperatorCertificateTest::cloudValuesCannotChangeTheAddress_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("url"); // empty: nothing is opened
    QTest::newRow("plain") << "f-1" << "abc" << "https://cloud.test/api/files/f-1/download?token=abc";
    // Each slash becomes %2F, so the whole value remains one path segment and cannot climb to
    // another folder.
    QTest::newRow("slashes stay in the segment") << "../../users/me" << "abc"
                                                 << "https://cloud.test/api/files/..%2F..%2Fusers%2Fme/download?token=abc";
    QTest::newRow("query in the file id") << "f?x=1#y" << "abc"
                                          << "https://cloud.test/api/files/f%3Fx%3D1%23y/download?token=abc";
    QTest::newRow("token cannot add items") << "f-1" << "a&admin=1#z"
                                            << "https://cloud.test/api/files/f-1/download?token=a%26admin%3D1%23z";
    // Percent-encoding leaves dots as they are, so this value cannot be escaped like the others
    // and gives an empty address.
    QTest::newRow("parent folder") << ".." << "abc" << "";
}

void OperatorCertificateTest::cloudValuesCannotChangeTheAddress()
{
    QFETCH(QString, fileId);
    QFETCH(QString, token);
    QFETCH(QString, url);
    // The arguments are all texts, so swapping file id and token would still compile.
    OperatorCertificate certificate(QStringLiteral("c"), fileId, QStringLiteral("n"), token, QStringLiteral("other"),
                                    QString());
    // FullyEncoded keeps the escapes visible; the default form may decode some of them.
    QCOMPARE(certificate.downloadUrl().toString(QUrl::FullyEncoded), url);
    if (!url.isEmpty()) {
        QCOMPARE(QUrlQuery(certificate.downloadUrl()).queryItemValue("token", QUrl::FullyDecoded), token);
        // An unescaped "a&admin=1#z" would give two items, token and admin.
        QCOMPARE(QUrlQuery(certificate.downloadUrl()).queryItems().size(), 1);
    }
}

QTEST_GUILESS_MAIN(OperatorCertificateTest)
#include "tst_OperatorCertificate.moc"

/*
 * Table-driven checks of four OnlineHelpers readers, which take a JWT as a std::string and return
 * one claim as a QString. A data row pairs a token, mostly built by fakecloud, with a pointer to
 * the reader under test, so one test body serves all readers. One table holds tokens whose claim
 * must come out unchanged, the other holds tokens for which the reader must throw.
 */
#include "FakeCloud.h"
#include "OnlineHelpers.h"

#include <QtTest>

#include <stdexcept>

// Claims read from the cloud's tokens, whose signatures are not checked.
class OnlineHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void claimsAreRead_data();
    void claimsAreRead();
    void failuresThrow_data();
    void failuresThrow();
};

using Reader = QString (*)(const std::string&);
// A QTest column holds its values by metatype, so the function pointer type has to be declared
// before addColumn<Reader> and QFETCH can use it.
Q_DECLARE_METATYPE(Reader)

void OnlineHelpersTest::claimsAreRead_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("expected");
    // One token carries three claims, so the rows that share it also show that a reader picks its
    // own claim and not a neighbour's.
    const QJsonObject idClaims{ { "name", QString::fromUtf8("Zoë Ångström 山田") },
                                { "picture", "https://img.example/p.png" },
                                { "email", "zoe@example.org" } };
    const QString idToken = fakecloud::unsignedJwt(idClaims);
    // The claim's key comes from the helper itself, and an unrelated claim sits beside it.
    QTest::newRow("user id from its namespaced claim")
        << fakecloud::unsignedJwt(QJsonObject{ { OnlineHelpers::userIdClaimName(), "auth0|42" }, { "name", "x" } })
        << Reader(&OnlineHelpers::userIdFromAccessToken) << "auth0|42";
    QTest::newRow("a name with non-ASCII letters") << idToken << Reader(&OnlineHelpers::userNameFromIdToken)
                                                   << QString::fromUtf8("Zoë Ångström 山田");
    QTest::newRow("picture") << idToken << Reader(&OnlineHelpers::pictureFromIdToken) << "https://img.example/p.png";
    QTest::newRow("e-mail") << idToken << Reader(&OnlineHelpers::emailFromIdToken) << "zoe@example.org";
    // A signature nobody checks: the claims come out all the same.
    QTest::newRow("forged signature") << fakecloud::unsignedJwt(idClaims, "Zm9yZ2Vk")
                                      << Reader(&OnlineHelpers::emailFromIdToken) << "zoe@example.org";
    QTest::newRow("an empty claim is a value") << fakecloud::unsignedJwt(QJsonObject{ { "picture", "" } })
                                               << Reader(&OnlineHelpers::pictureFromIdToken) << "";
}

void OnlineHelpersTest::claimsAreRead()
{
    QFETCH(QString, token);
    QFETCH(Reader, reader);
    QFETCH(QString, expected);
    // toStdString() encodes as UTF-8.
    QCOMPARE(reader(token.toStdString()), expected);
}

void OnlineHelpersTest::failuresThrow_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<Reader>("reader");
    // With an empty text the row checks just that something is thrown; the wording is left open.
    QTest::addColumn<QString>("message"); // part of the error's text, or empty
    QTest::newRow("a number for the name")
        << fakecloud::unsignedJwt(QJsonObject{ { "name", 17 } }) << Reader(&OnlineHelpers::userNameFromIdToken)
        << "not a string";
    QTest::newRow("access token without the user id")
        << fakecloud::unsignedJwt(QJsonObject{ { "sub", "auth0|42" } }) << Reader(&OnlineHelpers::userIdFromAccessToken)
        << "claim not found";
    // "Email" differs from the claim in case alone, and that is enough for it to count as absent.
    QTest::newRow("the claim name is matched exactly")
        << fakecloud::unsignedJwt(QJsonObject{ { "Email", "a@b" } }) << Reader(&OnlineHelpers::emailFromIdToken)
        << "claim not found";
    QTest::newRow("empty token") << QString() << Reader(&OnlineHelpers::userNameFromIdToken) << "";
    QTest::newRow("two parts") << "eyJhbGciOiJub25lIn0.eyJuYW1lIjoieCJ9" << Reader(&OnlineHelpers::userNameFromIdToken)
                               << "";
    // The form is right here, three parts with an empty signature, and the payload decodes
    // cleanly; what it decodes to, name=x, is not JSON.
    QTest::newRow("payload not JSON")
        << QString::fromLatin1(fakecloud::base64Url(R"({"alg":"none"})") + '.' + fakecloud::base64Url("name=x") + '.')
        << Reader(&OnlineHelpers::userNameFromIdToken) << "";
}

void OnlineHelpersTest::failuresThrow()
{
    QFETCH(QString, token);
    QFETCH(Reader, reader);
    QFETCH(QString, message);
    bool thrown = false;
    try {
        const QString value = reader(token.toStdString());
        // Reaching this line means the reader returned. QFAIL then reports the value it gave,
        // which tells more than a bare missing exception.
        QFAIL(qPrintable(QStringLiteral("read \"%1\" instead of failing").arg(value)));
    } catch (const std::exception& e) {
        thrown = true;
        if (!message.isEmpty()) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
    }
    QVERIFY(thrown);
}

QTEST_GUILESS_MAIN(OnlineHelpersTest)
#include "tst_OnlineHelpers.moc"

#include <QtTest>

#include "StreamUrl.h"

class StreamUrlTest : public QObject
{
    Q_OBJECT

private slots:
    void parts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::newRow("rtsp") << "rtsp://192.0.2.5:8554/live" << true << "rtsp" << "192.0.2.5" << 8554 << "/live";
        QTest::newRow("upper-case scheme") << "RTSPT://192.0.2.5:8554/a" << true << "rtspt" << "192.0.2.5" << 8554 << "/a";
        QTest::newRow("no port") << "rtsp://192.0.2.5/live" << false << "rtsp" << "192.0.2.5" << 0 << "/live";
        QTest::newRow("udp") << "udp://0.0.0.0:5600" << true << "udp" << "0.0.0.0" << 5600 << "";
        QTest::newRow("no scheme") << "192.0.2.5:5600" << false << "" << "" << 0 << "";
    }

    void parts()
    {
        QFETCH(QString, url);
        QFETCH(bool, complete);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        const StreamUrl parts = StreamUrl::Parse(url.toStdString());
        QCOMPARE(parts.complete(), complete);
        QCOMPARE(QString::fromStdString(parts.scheme), scheme);
        QCOMPARE(QString::fromStdString(parts.host), host);
        QCOMPARE(int(parts.port), port);
        QCOMPARE(QString::fromStdString(parts.path), path);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("plain") << "rtsp://192.0.2.5:8554/live" << "rtsp://192.0.2.5:8554/live" << QStringList();
        QTest::newRow("user and password") << "rtsp://admin:secret@192.0.2.5:554/live" << "rtsp://***@192.0.2.5:554/live"
                                           << QStringList({"admin:secret", "secret"});
        QTest::newRow("user alone") << "rtsp://admin@192.0.2.5/live" << "rtsp://***@192.0.2.5/live" << QStringList({"admin"});
        QTest::newRow("query") << "rtsp://192.0.2.5/live?token=abc" << "rtsp://192.0.2.5/live?***" << QStringList({"token=abc"});
        QTest::newRow("rtmp key") << "rtmp://192.0.2.9/app/streamkey123" << "rtmp://192.0.2.9/app/***"
                                  << QStringList({"streamkey123"});
        QTest::newRow("rtmp app only") << "rtmp://192.0.2.9/app" << "rtmp://192.0.2.9/app" << QStringList();
        QTest::newRow("rtmp user and key") << "rtmp://u:p@192.0.2.9:1935/live/k" << "rtmp://***@192.0.2.9:1935/live/***"
                                           << QStringList({"u:p", "p", "k"});
        QTest::newRow("rtmp key and query") << "rtmps://192.0.2.9/live/key7?auth=x" << "rtmps://192.0.2.9/live/***?***"
                                            << QStringList({"key7", "auth=x"});
    }

    void redaction()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QFETCH(QStringList, secrets);
        QCOMPARE(QString::fromStdString(RedactUrl(url.toStdString())), logged);
        QStringList found;
        for (const std::string& secret : UrlSecrets(url.toStdString())) {
            found << QString::fromStdString(secret);
        }
        QCOMPARE(found, secrets);
    }

    // A message that names a secret of an address handed over earlier, in its own
    // words, is logged without it; other messages are left as they are.
    void messagesLoseTheSecretsOfAddressesGiven()
    {
        RememberUrlSecrets("rtmp://192.0.2.9/live/Zk44-stream?sig=q9");
        RememberUrlSecrets("rtsp://op:pa55word@192.0.2.5/cam");
        std::string text = "Sending publish for 'Zk44-stream' on stream 1, then Zk44-stream again";
        QVERIFY(RedactSecrets(text));
        QCOMPARE(QString::fromStdString(text), QString("Sending publish for '***' on stream 1, then *** again"));
        text = "authenticating with pa55word; query sig=q9";
        QVERIFY(RedactSecrets(text));
        QCOMPARE(QString::fromStdString(text), QString("authenticating with ***; query ***"));
        text = "setting location to rtmp://192.0.2.9/live";
        QVERIFY(!RedactSecrets(text));
        QCOMPARE(QString::fromStdString(text), QString("setting location to rtmp://192.0.2.9/live"));
    }
};

QTEST_APPLESS_MAIN(StreamUrlTest)
#include "StreamUrlTest.moc"

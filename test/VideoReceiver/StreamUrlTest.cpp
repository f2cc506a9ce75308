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
        QTest::newRow("plain") << "rtsp://192.0.2.5:8554/live" << "rtsp://192.0.2.5:8554/live";
        QTest::newRow("user and password") << "rtsp://admin:secret@192.0.2.5:554/live" << "rtsp://***@192.0.2.5:554/live";
        QTest::newRow("query") << "rtsp://192.0.2.5/live?token=abc" << "rtsp://192.0.2.5/live?***";
        QTest::newRow("rtmp key") << "rtmp://192.0.2.9/app/streamkey123" << "rtmp://192.0.2.9/app/***";
        QTest::newRow("rtmp app only") << "rtmp://192.0.2.9/app" << "rtmp://192.0.2.9/app";
        QTest::newRow("rtmp user and key") << "rtmp://u:p@192.0.2.9:1935/live/k" << "rtmp://***@192.0.2.9:1935/live/***";
    }

    void redaction()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(RedactUrl(url.toStdString())), logged);
    }
};

QTEST_APPLESS_MAIN(StreamUrlTest)
#include "StreamUrlTest.moc"

#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "FakePayloadService.h"
#include "PayloadManagerAPI.h"

namespace {

const QString kBase = "/api/sysinfo/v1.0/";

}   // namespace

class PayloadManagerAPITest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> _service;
    std::unique_ptr<PayloadManagerAPI> _client;

private slots:
    void init()
    {
        _service = std::make_unique<FakeService>();
        _client = std::make_unique<PayloadManagerAPI>();
        _client->setVehicleIp("127.0.0.1");
        _client->setPort(_service->port());
    }

    void cleanup()
    {
        _client.reset();
        _service.reset();
    }

    void status_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("running") << 200 << QByteArray(R"({"status": true})") << 0;
        QTest::newRow("stopped") << 200 << QByteArray(R"({"status": false})") << 1;
        QTest::newRow("string") << 200 << QByteArray(R"({"status": "true"})") << 2;
        QTest::newRow("missing") << 200 << QByteArray(R"({})") << 2;
        QTest::newRow("array") << 200 << QByteArray(R"([true])") << 2;
        QTest::newRow("not json") << 200 << QByteArray("running") << 2;
        QTest::newRow("http 500") << 500 << QByteArray(R"({"status": true})") << 2;
        QTest::newRow("http 204") << 204 << QByteArray() << 2;
    }

    void status()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        _service->answers[kBase + "payload_status"] = {code, body, false};
        QSignalSpy updates(_client.get(), &IPayloadManagerAPI::statusUpdate);
        _client->requestStatus();
        QTRY_COMPARE(updates.count(), 1);
        QCOMPARE(int(updates.at(0).at(0).value<IPayloadManagerAPI::PAYLOAD_STATUS>()), status);
        QCOMPARE(_service->requests, QStringList({"GET " + kBase + "payload_status "}));
    }

    void protocols_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("success");
        QTest::newRow("mixed") << QByteArray(R"({"0": {}, "3": 1, "7": 1, "x": 1})") << QList<int>({0, 3}) << true;
        QTest::newRow("with 4") << QByteArray(R"({"1": 0, "4": 0})") << QList<int>({1, 4}) << true;
        QTest::newRow("empty") << QByteArray(R"({})") << QList<int>() << true;
        QTest::newRow("array") << QByteArray(R"([0, 1])") << QList<int>() << false;
    }

    void protocols()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, expected);
        QFETCH(bool, success);
        _service->answers[kBase + "video_protocols"] = {200, body, false};
        QSignalSpy answers(_client.get(), &IPayloadManagerAPI::getProtocolsResponse);
        _client->requestProtocols();
        QTRY_COMPARE(answers.count(), 1);
        QList<int> got;
        for (VIDEO_STREAM_TYPE type : answers.at(0).at(0).value<QSet<VIDEO_STREAM_TYPE>>()) {
            got << int(type);
        }
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
        QCOMPARE(answers.at(0).at(1).toBool(), success);
    }

    void setProtocol()
    {
        _service->answers[kBase + "set_video_protocol"] = {200, QByteArray(), false};
        QSignalSpy answers(_client.get(), &IPayloadManagerAPI::setProtocolResponse);
        _client->setStreamProtocol(VIDEO_STREAM_TYPE_MPEG_TS_H264);
        QTRY_COMPARE(answers.count(), 1);
        QVERIFY(answers.at(0).at(0).toBool());
        QCOMPARE(_service->requests, QStringList({"PUT " + kBase + "set_video_protocol { \"protocol\": 3 }"}));

        // Only 200 counts as done.
        _service->answers[kBase + "set_video_protocol"] = {204, QByteArray(), false};
        _client->setStreamProtocol(VIDEO_STREAM_TYPE_RTSP);
        QTRY_COMPARE(answers.count(), 2);
        QVERIFY(!answers.at(1).at(0).toBool());

        // A type outside the enumeration goes nowhere.
        _client->setStreamProtocol(static_cast<VIDEO_STREAM_TYPE>(5));
        QCOMPARE(answers.count(), 3);
        QVERIFY(!answers.at(2).at(0).toBool());
        QTest::qWait(200);
        QCOMPARE(_service->requests.size(), 2);
    }

    void startIsFollowedByStatus()
    {
        _service->answers[kBase + "payload_start"] = {500, QByteArray(), false};
        _service->answers[kBase + "payload_status"] = {200, QByteArray(R"({"status": true})"), false};
        QSignalSpy updates(_client.get(), &IPayloadManagerAPI::statusUpdate);
        _client->requestStart();
        QTRY_COMPARE(updates.count(), 1);
        QCOMPARE(_service->requests,
                 QStringList({"PUT " + kBase + "payload_start ", "GET " + kBase + "payload_status "}));
    }

    void newerRequestReplacesTheOlder()
    {
        _service->answers[kBase + "payload_status"] = {200, QByteArray(R"({"status": false})"), false};
        QSignalSpy updates(_client.get(), &IPayloadManagerAPI::statusUpdate);
        _client->requestStatus();
        _client->requestStatus();
        QTRY_COMPARE(updates.count(), 1);
        QTest::qWait(300);
        QCOMPARE(updates.count(), 1);
    }

    void unusableAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("with user") << "user@127.0.0.1";
        QTest::newRow("with path") << "127.0.0.1/other";
        QTest::newRow("with port") << "127.0.0.1:80";
    }

    void unusableAddressSendsNothing()
    {
        QFETCH(QString, address);
        _client->setVehicleIp(address);
        QSignalSpy updates(_client.get(), &IPayloadManagerAPI::statusUpdate);
        _client->requestStatus();
        QCOMPARE(updates.count(), 1);
        QCOMPARE(int(updates.at(0).at(0).value<IPayloadManagerAPI::PAYLOAD_STATUS>()), 2);
        QTest::qWait(200);
        QVERIFY(_service->requests.isEmpty());
    }

    void silentServiceTimesOut()
    {
        _service->answers[kBase + "payload_status"] = {200, QByteArray(), true};
        QSignalSpy updates(_client.get(), &IPayloadManagerAPI::statusUpdate);
        _client->requestStatus();
        QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, PayloadManagerAPI::kRequestTimeoutMs + 3000);
        QCOMPARE(int(updates.at(0).at(0).value<IPayloadManagerAPI::PAYLOAD_STATUS>()), 2);
    }
};

QTEST_GUILESS_MAIN(PayloadManagerAPITest)
#include "PayloadManagerAPITest.moc"

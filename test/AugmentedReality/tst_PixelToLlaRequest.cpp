// Requests for the ground position of a picture point, sent to a fake vehicle's visual
// position service over UDP loopback: the message on the wire, every kind of answer,
// time-outs, refusals and a change of vehicle.

#include "FakePixelToLla.h"
#include "PixelToLlaRequest.h"
#include "VehicleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
// The index must be below the spy's count, so callers first wait for the report they want to read.
mavlink_pixel_to_lla_result_t resultAt(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<mavlink_pixel_to_lla_result_t>();
}
} // namespace

// One vehicle connection serves all the tests, while the fake position service is made anew around
// each test function and each data row. Every test builds its own handler on the stack, so no
// outstanding request carries over into the next.
class PixelToLlaRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void requestGoesOutAsTheVehicleReadsIt();
    void everyAnswerIsReportedOnce_data();
    void everyAnswerIsReportedOnce();
    void acceptanceGivesTheResultMoreTime();
    void sameUidTwiceIsRefused();
    void noVehicleIsRefused();
    void changeOfVehicleDropsRequestsSilently();

private:
    // The time, the place and the camera id are fixed values that
    // requestGoesOutAsTheVehicleReadsIt() looks for on the wire; 0.25 and 0.75 are exact as
    // floats. The default time-out of 3000 ms outlasts the short waits, so tests that want a
    // time-out pass a smaller one.
    std::shared_ptr<PixelToLlaRequest> request(uint64_t uid, int timeoutMsecs = 3000)
    {
        return std::make_shared<PixelToLlaRequest>(uid, 1234567890123ULL, 0.25f, 0.75f, 100, timeoutMsecs);
    }

    // The service holds a plain pointer to the fake vehicle and has to go before it.
    // cleanupTestCase() resets them in that order, and the reverse order of member destruction
    // gives the same if it never runs.
    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakePixelToLla> _service;
    Vehicle* _vehicle = nullptr;
};

// The link is opened before the heartbeats start, since the vehicle is found through them. Waiting
// for the priority link as well keeps the first test from sending before there is a link to send
// on.
void PixelToLlaRequestTest::initTestCase()
{
    _f = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(100);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    QTRY_VERIFY(_vehicle->priorityLink());
}

void PixelToLlaRequestTest::cleanupTestCase()
{
    _service.reset();
    _fake.reset();
    _f.reset();
}

// A new service begins with an empty list of requests and the default answer, which the tests rely
// on when they compare absolute counts or set no answer.
void PixelToLlaRequestTest::init()
{
    _service = std::make_unique<FakePixelToLla>(_fake.get());
}

void PixelToLlaRequestTest::cleanup()
{
    _service.reset();
}

void PixelToLlaRequestTest::requestGoesOutAsTheVehicleReadsIt()
{
    PixelToLlaRequestHandler handler(_vehicle);
    // The spy has to be listening before addRequest(), or an early report would be missed.
    QSignalSpy results(&handler, &PixelToLlaRequestHandler::pixelToLlaResultAvailable);
    _service->setPosition(47.3977419, 8.5455938, 488.25);
    QVERIFY(handler.addRequest(request(1700000000001ULL)));
    QTRY_COMPARE(results.count(), 1);

    QCOMPARE(_service->requests().count(), 1);
    const mavlink_pixel_to_lla_request_t sent = _service->requests().at(0);
    QCOMPARE(sent.uid, 1700000000001ULL);
    QCOMPARE(sent.img_unix_ts, 1234567890123ULL);
    QCOMPARE(sent.img_rel_x, 0.25f);
    QCOMPARE(sent.img_rel_y, 0.75f);
    // The last field is a single byte, which makes the length checked below 8 + 8 + 4 + 4 + 1 =
    // 25.
    QCOMPARE(sent.camera_id, uint8_t(100));
    QCOMPARE(_service->requestSenderComponents().at(0), PixelToLlaRequestHandler::kSenderComponentId);
    // uid first on the wire, camera id last: 25 bytes, nothing trimmed after a non-zero id.
    QCOMPARE(_service->requestPayloadLengths().at(0), 25);

    const mavlink_pixel_to_lla_result_t result = resultAt(results, 0);
    QCOMPARE(result.uid, 1700000000001ULL);
    QCOMPARE(int(result.status), 1);
    QCOMPARE(result.latitude, 47.3977419);
    QCOMPARE(result.longitude, 8.5455938);
    QCOMPARE(result.altitude, 488.25);
    QCOMPARE(handler.outstandingCount(), 0);

    // The same answer again belongs to no request any more.
    _service->send(_service->result(1700000000001ULL, 1, 1, 2, 3, QByteArray()));
    _service->send(_service->ack(1700000000001ULL, 0, "late"));
    // That nothing is reported can't be waited for with QTRY, so the event loop runs for a fixed
    // time in which both datagrams can arrive over loopback.
    QTest::qWait(200);
    QCOMPARE(results.count(), 1);
}

void PixelToLlaRequestTest::everyAnswerIsReportedOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("errorText");
    // 0 leaves the answer at its full length; other values cut its payload to that many bytes. 16
    // keeps the uid and the latitude of a result, 8 only the uid of an acknowledgement.
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reportedText");
    QTest::addColumn<bool>("positionKnown");

    const QByteArray longText = QByteArray(120, 'r');
    QTest::newRow("located") << int(FakePixelToLla::Answer::AcceptAndLocate) << QByteArray() << 0 << 1 << QByteArray() << true;
    QTest::newRow("failed") << int(FakePixelToLla::Answer::AcceptAndFail) << QByteArray("no texture") << 0 << 0
                            << QByteArray("no texture") << false;
    QTest::newRow("rejected") << int(FakePixelToLla::Answer::Reject) << QByteArray("busy") << 0 << 0 << QByteArray("busy") << false;
    // A full 100-character field carries no end; what is reported is cut to 99 and ended.
    QTest::newRow("rejected, full text") << int(FakePixelToLla::Answer::Reject) << longText << 0 << 0 << QByteArray(99, 'r')
                                         << false;
    QTest::newRow("no answer") << int(FakePixelToLla::Answer::Silent) << QByteArray() << 0 << 0
                               << QByteArray("Request timed out") << false;
    // A result cut short after the latitude reads the rest as zeros: a failure without text.
    QTest::newRow("result cut short") << int(FakePixelToLla::Answer::AcceptAndLocate) << QByteArray() << 16 << 0 << QByteArray()
                                      << false;
    // An acknowledgement cut before its status is a rejection.
    QTest::newRow("ack cut short") << int(FakePixelToLla::Answer::Reject) << QByteArray("why") << 8 << 0 << QByteArray() << false;
}

void PixelToLlaRequestTest::everyAnswerIsReportedOnce()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, errorText);
    QFETCH(int, payloadLength);
    QFETCH(int, status);
    QFETCH(QByteArray, reportedText);
    QFETCH(bool, positionKnown);

    _service->setAnswer(static_cast<FakePixelToLla::Answer>(answer));
    _service->setErrorText(errorText);
    _service->setPayloadLength(payloadLength);
    _service->setPosition(47.5, 8.25, 420);
    PixelToLlaRequestHandler handler(_vehicle);
    QSignalSpy results(&handler, &PixelToLlaRequestHandler::pixelToLlaResultAvailable);
    QVERIFY(handler.addRequest(request(42, 300)));
    QTRY_COMPARE(results.count(), 1);
    QTest::qWait(400);  // past the request's own time-out: still one report
    QCOMPARE(results.count(), 1);
    QCOMPARE(handler.outstandingCount(), 0);

    const mavlink_pixel_to_lla_result_t result = resultAt(results, 0);
    QCOMPARE(result.uid, uint64_t(42));
    QCOMPARE(int(result.status), status);
    // The length is bounded by the field, so that a text without a terminator isn't read past its
    // end. For the full text this gives 99 characters.
    QCOMPARE(QByteArray(result.error_message, int(strnlen(result.error_message, sizeof(result.error_message)))), reportedText);
    if (positionKnown) {
        QCOMPARE(result.latitude, 47.5);
        QCOMPARE(result.altitude, 420.0);
    } else if (answer != int(FakePixelToLla::Answer::AcceptAndLocate)) {
        // Without a position the coordinates are NaN, so a failure can't be mistaken for a place
        // at 0, 0.
        QVERIFY(std::isnan(result.latitude) && std::isnan(result.longitude) && std::isnan(result.altitude));
    } else {
        // Only the cut result comes here: its latitude arrived within the 16 bytes, and the
        // longitude is the zero filled in for missing bytes, not NaN.
        QCOMPARE(result.latitude, 47.5);
        QCOMPARE(result.longitude, 0.0);
    }
}

void PixelToLlaRequestTest::acceptanceGivesTheResultMoreTime()
{
    _service->setAnswer(FakePixelToLla::Answer::AcceptOnly);
    PixelToLlaRequestHandler handler(_vehicle);
    handler.setResultTimeoutMsecs(700);
    QSignalSpy results(&handler, &PixelToLlaRequestHandler::pixelToLlaResultAvailable);
    // The test keeps its share of the request to watch the timer. It starts at 300 ms and goes to
    // 700 ms once the acceptance is handled. The 350 ms wait then outlasts the first period but
    // not the second: a report by then would mean that the old time-out was still running.
    const auto sent = request(7, 300);
    QVERIFY(handler.addRequest(sent));
    QTRY_COMPARE(sent->timerInterval(), 700);
    QTest::qWait(350);
    QCOMPARE(results.count(), 0);  // the acceptance started a new wait
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(QByteArray(resultAt(results, 0).error_message), QByteArray("Request timed out"));
    // The request ended with its time-out, so a result that comes afterwards must not add a second
    // report.
    _service->send(_service->result(7, 1, 1, 2, 3, QByteArray()));
    QTest::qWait(150);
    QCOMPARE(results.count(), 1);
}

void PixelToLlaRequestTest::sameUidTwiceIsRefused()
{
    _service->setAnswer(FakePixelToLla::Answer::Silent);
    PixelToLlaRequestHandler handler(_vehicle);
    QVERIFY(handler.addRequest(request(9)));
    const auto again = handler.addRequest(request(9));
    QVERIFY(!again);
    QCOMPARE(again.error().toString(), QStringLiteral("Request with the same UID already exists"));
    // Gives a wrongly sent second request time to reach the service. The first one is neither
    // replaced nor dropped: it stays outstanding, well within its 3000 ms.
    QTest::qWait(200);
    QCOMPARE(_service->requests().count(), 1);
    QCOMPARE(handler.outstandingCount(), 1);
}

void PixelToLlaRequestTest::noVehicleIsRefused()
{
    PixelToLlaRequestHandler handler(nullptr);
    QSignalSpy results(&handler, &PixelToLlaRequestHandler::pixelToLlaResultAvailable);
    const auto refused = handler.addRequest(request(10, 100));
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), QStringLiteral("Internal error: Vehicle is not set"));
    // Twice the request's time-out of 100 ms: a timer started in spite of the refusal would show
    // up as a report.
    QTest::qWait(200);
    QCOMPARE(results.count(), 0);
}

void PixelToLlaRequestTest::changeOfVehicleDropsRequestsSilently()
{
    _service->setAnswer(FakePixelToLla::Answer::Silent);
    PixelToLlaRequestHandler handler(_vehicle);
    QSignalSpy results(&handler, &PixelToLlaRequestHandler::pixelToLlaResultAvailable);
    QVERIFY(handler.addRequest(request(11, 200)));
    QVERIFY(handler.addRequest(request(12, 200)));
    // Both requests must have reached the vehicle before it is taken away, so that the answers
    // below carry identifiers it really received.
    QTRY_COMPARE(_service->requests().count(), 2);
    handler.setVehicle(nullptr);
    QCOMPARE(handler.outstandingCount(), 0);
    _service->send(_service->result(11, 1, 1, 2, 3, QByteArray()));
    // Longer than the 200 ms time-outs, so this covers the late result and the timers of the
    // dropped requests alike.
    QTest::qWait(350);
    QCOMPARE(results.count(), 0);

    // Back on the vehicle, answers to the dropped identifiers are still not heard.
    handler.setVehicle(_vehicle);
    _service->send(_service->ack(12, 0, "late"));
    _service->send(_service->result(12, 1, 1, 2, 3, QByteArray()));
    QTest::qWait(200);
    QCOMPARE(results.count(), 0);
}

// The UDP traffic, the timers and the QTRY waits need an application with an event loop.
QTEST_MAIN(PixelToLlaRequestTest)
#include "tst_PixelToLlaRequest.moc"

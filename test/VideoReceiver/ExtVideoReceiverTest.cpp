/*
 * Runs the receiver against senders on loopback and checks what it reports, in which order and on
 * which thread. SignalLog turns signals into text lines, so a test waits for one line and then
 * compares the lines around it; MetadataTarget does the same for metadata calls. The tests that
 * decode share one fakesink, made in initTestCase after the library is initialised and released in
 * cleanupTestCase. The last tests need no stream: they set or emit spot temperatures and read them
 * back from the UI adapter.
 */
#include <QtTest>

#include <gst/gst.h>

#include "CustomVideoReceiverUiAdapter.h"
#include "ExtVideoReceiver.h"
#include "KlvTestSender.h"
#include "VideoTestSupport.h"

using namespace videotest;

namespace {

// Takes the metadata as the video manager does, and notes the thread it arrives on.
class MetadataTarget : public QObject, public VideoMetadataTarget
{
public:
    // Two fixed decimals let a test match a scaled value as exact text, with no comparison of
    // doubles.
    void setHFOV(double value) override { note(QString("hfov %1").arg(value, 0, 'f', 2)); }
    void setTrackingCoordinate(double, double, double) override { note("coordinate"); }
    void setTrackingDistance(double) override { note("distance"); }
    void setFrameTimestamp(unsigned long long t) override { note(QString("timestamp %1").arg(t)); }
    void setFrameId(unsigned short id) override { note(QString("frameId %1").arg(id)); }

    void note(const QString& what)
    {
        events << what;
        // Once false it stays false: a single call from a thread other than the one this object
        // lives in is remembered, so one check at the end covers all earlier calls.
        onMainThread = onMainThread && QThread::currentThread() == thread();
    }
    QStringList events;
    bool onMainThread = true;
};

// Every signal of a receiver, in order, as text.
class SignalLog : public QObject
{
public:
    explicit SignalLog(VideoReceiver* receiver)
    {
        auto status = [](VideoReceiver::STATUS s) { return QString::number(int(s)); };
        // With the log as context object, Qt queues a signal raised on another thread to the log's
        // own thread. So `lines` needs no lock, but such lines appear only while events are
        // processed. A bool prints as 1 or 0, hence "streaming 1".
        connect(receiver, &VideoReceiver::streamingChanged, this, [this](bool a) { add(QString("streaming %1").arg(a)); });
        connect(receiver, &VideoReceiver::decodingChanged, this, [this](bool a) { add(QString("decoding %1").arg(a)); });
        connect(receiver, &VideoReceiver::recordingChanged, this, [this](bool a) { add(QString("recording %1").arg(a)); });
        connect(receiver, &VideoReceiver::recordingStarted, this, [this]() { add("recordingStarted"); });
        connect(receiver, &VideoReceiver::videoSizeChanged, this,
                [this](QSize s) { add(QString("size %1x%2").arg(s.width()).arg(s.height())); });
        // [=] copies the local `status` along with `this`; the connection outlives the
        // constructor, so a reference to it would dangle.
        connect(receiver, &VideoReceiver::onStartComplete, this, [=](VideoReceiver::STATUS s) { add("start " + status(s)); });
        connect(receiver, &VideoReceiver::onStopComplete, this, [=](VideoReceiver::STATUS s) { add("stop " + status(s)); });
        connect(receiver, &VideoReceiver::onStartDecodingComplete, this,
                [=](VideoReceiver::STATUS s) { add("startDecoding " + status(s)); });
        connect(receiver, &VideoReceiver::onStopDecodingComplete, this,
                [=](VideoReceiver::STATUS s) { add("stopDecoding " + status(s)); });
        connect(receiver, &VideoReceiver::onStartRecordingComplete, this,
                [=](VideoReceiver::STATUS s) { add("startRecording " + status(s)); });
        connect(receiver, &VideoReceiver::onStopRecordingComplete, this,
                [=](VideoReceiver::STATUS s) { add("stopRecording " + status(s)); });
        connect(receiver, &VideoReceiver::onTakeScreenshotComplete, this,
                [=](VideoReceiver::STATUS s) { add("screenshot " + status(s)); });
        connect(receiver, &VideoReceiver::spotTemperatureDataAvailable, this,
                [this](bool a) { add(QString("spot %1").arg(a)); });
    }
    void add(const QString& line) { lines << line; }
    // Polls in steps of 20 ms, and qWait runs the event loop that delivers queued signals. It
    // looks through the whole log, so a line logged before the call succeeds at once; a second
    // occurrence of the same line cannot be awaited this way.
    bool waitFor(const QString& line, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!lines.contains(line) && timer.elapsed() < ms) {
            QTest::qWait(20);
        }
        return lines.contains(line);
    }
    // The lines from the first of `first` on, those in `only`.
    QStringList sequence(const QStringList& only) const
    {
        // Keeps the log's order and any duplicates and drops all other lines, so unrelated signals
        // in between do not upset a comparison of order.
        QStringList out;
        for (const QString& line : lines) {
            if (only.contains(line)) {
                out << line;
            }
        }
        return out;
    }
    QStringList lines;
};

// Statuses in the form SignalLog prints them, so expected lines are built from the enum and follow
// it if its numbers change.
const QString kOk = QString::number(int(VideoReceiver::STATUS_OK));
const QString kFail = QString::number(int(VideoReceiver::STATUS_FAIL));
const QString kNotImplemented = QString::number(int(VideoReceiver::STATUS_NOT_IMPLEMENTED));
const QString kInvalidUrl = QString::number(int(VideoReceiver::STATUS_INVALID_URL));

}   // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its own receiver
// or adapter, so only _sink carries over from one to the next.
class ExtVideoReceiverTest : public QObject
{
    Q_OBJECT

private:
    GstElement* _sink = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        static char name[] = "ExtVideoReceiverTest";
        static char* argv[] = {name, nullptr};
        VideoReceiver::initializeVideoReceiver(1, argv, 2);
        // A new element comes with a floating reference. Sinking it makes the test an owner, so
        // the element survives each pipeline that takes it in and lets it go.
        _sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    }

    void cleanupTestCase() { gst_object_unref(_sink); }

    void lifecycleSignalsInOrder()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        QTemporaryDir dir;
        ExtVideoReceiver receiver;
        SignalLog log(&receiver);

        receiver.start(QString("udp://127.0.0.1:%1").arg(port), 10, 100);
        // "spot 0" is the last of the three lines expected from a start, so once it is there the
        // first three can be compared.
        QVERIFY2(log.waitFor("spot 0", 10000), qPrintable(log.lines.join(", ")));
        QCOMPARE(log.lines.mid(0, 3), QStringList({"start " + kOk, "streaming 1", "spot 0"}));

        receiver.startDecoding(_sink);
        QVERIFY(log.waitFor("size 320x240", 10000));
        // Compared through sequence() because other signals may be logged between these three.
        QCOMPARE(log.sequence({"startDecoding " + kOk, "decoding 1", "size 320x240"}),
                 QStringList({"startDecoding " + kOk, "decoding 1", "size 320x240"}));
        QVERIFY(receiver._decoding);

        // Only the MPEG transport stream is recorded.
        receiver.startRecording(dir.filePath("a.mkv"), VideoReceiver::FILE_FORMAT_MKV);
        // There is no wait here, so the refusal must be reported before startRecording returns.
        // "recording 0" is expected although no recording had begun.
        QCOMPARE(log.lines.mid(log.lines.size() - 2),
                 QStringList({"recording 0", "startRecording " + kNotImplemented}));
        receiver.startRecording(dir.filePath("a.ts"));
        QVERIFY(log.waitFor("startRecording " + kOk, 5000));
        QCOMPARE(log.lines.mid(log.lines.size() - 3),
                 QStringList({"recording 1", "recordingStarted", "startRecording " + kOk}));
        // Gives the stream a second to reach the file, whose size is checked after the stop.
        QTest::qWait(1000);
        receiver.stopRecording();
        QVERIFY(log.waitFor("stopRecording " + kOk, 8000));
        QCOMPARE(log.lines.mid(log.lines.size() - 2), QStringList({"recording 0", "stopRecording " + kOk}));
        QVERIFY(QFileInfo(dir.filePath("a.ts")).size() > 0);

        receiver.takeScreenshot(dir.filePath("shot.png"));
        // Also compared without a wait: the answer has to arrive within the call.
        QCOMPARE(log.lines.last(), "screenshot " + kNotImplemented);

        receiver.stopDecoding();
        QVERIFY(log.waitFor("stopDecoding " + kOk, 5000));
        // The size goes back to 0x0 before decoding is reported as ended, and the completion comes
        // last.
        QCOMPARE(log.lines.mid(log.lines.size() - 3), QStringList({"size 0x0", "decoding 0", "stopDecoding " + kOk}));
        QVERIFY(!receiver._decoding);

        receiver.stop();
        QVERIFY(log.waitFor("stop " + kOk, 5000));
        QCOMPARE(log.lines.mid(log.lines.size() - 2), QStringList({"streaming 0", "stop " + kOk}));
    }

    void refusedAddressIsReportedOnly()
    {
        ExtVideoReceiver receiver;
        SignalLog log(&receiver);
        receiver.start("rtsp://127.0.0.1/live");
        QVERIFY(log.waitFor("start " + kInvalidUrl, 3000));
        QVERIFY(!log.lines.contains("streaming 1"));
    }

    void streamThatFallsSilentStopsStreaming()
    {
        const quint16 port = freeUdpPort();
        // Held by pointer so that the sender can be destroyed in mid-test while the receiver keeps
        // running.
        auto sender = std::make_unique<Sender>(h264Sender(port));
        QVERIFY(sender->start());
        ExtVideoReceiver receiver;
        SignalLog log(&receiver);
        receiver.start(QString("udp://127.0.0.1:%1").arg(port), 2, 100);
        QVERIFY(log.waitFor("streaming 1", 10000));
        receiver.startDecoding(_sink);
        QVERIFY(log.waitFor("decoding 1", 10000));
        sender.reset();
        // The library closes the silent stream: the receiver no longer claims to stream or decode.
        QVERIFY2(log.waitFor("stop " + kFail, 8000), qPrintable(log.lines.join(", ")));
        QVERIFY(log.lines.contains("streaming 0"));
        // indexOf gives -1 for a missing line, which would pass this comparison; the check before
        // it rules that out.
        QVERIFY(log.lines.indexOf("streaming 0") < log.lines.indexOf("stop " + kFail));
        QVERIFY(log.lines.contains("decoding 0"));
        QVERIFY(!receiver._decoding);
    }

    void metadataReachesTheManagerOnItsThread()
    {
        const quint16 port = freeUdpPort();
        // H.264 and KLV (ST 0601 sets with the field of view) in an MPEG transport stream.
        KlvSender sender(port, {localSet(kUasKey, {{16, be16(32768)}, {21, be32(-1)}})});
        MetadataTarget target;
        // On the heap so that it can be deleted while the sender still runs. The target is
        // declared earlier and outlives it.
        auto* receiver = new ExtVideoReceiver(&target);
        SignalLog log(receiver);
        receiver->start(QString("mpegts://127.0.0.1:%1").arg(port), 10, 100);
        QVERIFY(log.waitFor("streaming 1", 10000));
        receiver->startDecoding(_sink);
        // The set carries 32768 on a scale where 65535 is 180 degrees: 32768 * 180 / 65535 =
        // 90.0014, printed as 90.00.
        QTRY_VERIFY_WITH_TIMEOUT(target.events.contains("hfov 90.00"), 10000);
        QVERIFY(target.events.contains("distance"));
        QVERIFY(target.onMainThread);
        // Once the receiver is gone, late callbacks reach nothing.
        delete receiver;
        // Delivers what was queued before the deletion, so the count taken next is a settled one.
        // The 300 ms after it span about three packets of the sender, which pushes one every 100
        // ms.
        QCoreApplication::processEvents();
        const int events = target.events.size();
        QTest::qWait(300);
        QCOMPARE(target.events.size(), events);
    }

    void spotTemperaturesRoundDown_data()
    {
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        QTest::addColumn<float>("shown");
        QTest::addColumn<int>("changes");
        // Both values round down to 36.6, so the second set changes nothing and only one signal is
        // expected.
        QTest::newRow("36.66 then 36.61") << 36.66f << 36.61f << 36.6f << 1;
        // Down means towards minus infinity: -1.23 becomes -1.3, where cutting off digits would
        // give -1.2.
        QTest::newRow("negative") << -1.23f << -1.29f << -1.3f << 1;
        // 25.37 gives 25.3 and 25.41 gives 25.4, hence two changes.
        QTest::newRow("two values") << 25.37f << 25.41f << 25.4f << 2;
    }

    void spotTemperaturesRoundDown()
    {
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(float, shown);
        QFETCH(int, changes);
        CustomVideoReceiverUiAdapter adapter;
        QSignalSpy meanChanged(&adapter, &CustomVideoReceiverUiAdapter::spotTemperatureMeanChanged);
        QSignalSpy validChanged(&adapter, &CustomVideoReceiverUiAdapter::validChanged);
        adapter.setSpotTemperatureMean(first);
        QVERIFY(adapter.isValid());
        QCOMPARE(validChanged.count(), 1);
        adapter.setSpotTemperatureMean(second);
        QCOMPARE(meanChanged.count(), changes);
        QCOMPARE(adapter.spotTemperatureMean(), shown);
        // Validity changed with the first value only; a further value must not announce it again.
        QCOMPARE(validChanged.count(), 1);
    }

    void adapterFollowsTheReceiversReports()
    {
        ExtVideoReceiver receiver;
        CustomVideoReceiverUiAdapter adapter;
        // A null receiver is accepted and leaves the adapter invalid.
        adapter.setCustomVideoReceiver(nullptr);
        QVERIFY(!adapter.isValid());
        adapter.setCustomVideoReceiver(&receiver);
        // The receiver is never started. Emitting its signals directly tests the connections made
        // by setCustomVideoReceiver, and 40.06 must come out rounded down to 40.0.
        Q_EMIT receiver.newSpotTemperatureMaxAvailable(40.06f);
        Q_EMIT receiver.spotTemperatureDataAvailable(true);
        QCOMPARE(adapter.spotTemperatureMax(), 40.0f);
        QVERIFY(adapter.isValid());
        // A new start of the stream hides the panel until the next report.
        Q_EMIT receiver.spotTemperatureDataAvailable(false);
        QVERIFY(!adapter.isValid());
    }
};

QTEST_GUILESS_MAIN(ExtVideoReceiverTest)
#include "ExtVideoReceiverTest.moc"

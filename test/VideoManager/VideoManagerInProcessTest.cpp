// The video manager inside a real application object, against gst-launch
// senders on 127.0.0.1. Runs as the unprivileged test user in a network
// namespace of its own (the program refuses root).

#include <QtTest>

#include <memory>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>

#include <QSettings>

#include <gst/gst.h>

#include "AppSettings.h"
#include "MultiVehicleManager.h"
#include "Px4Kit.h"
#include "Vehicle.h"
#include "CustomVideoReceiverUiAdapter.h"
#include "CustomVideoManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "VideoSettings.h"
#include "FakePayloadService.h"
#include "Support/InsideApplication.h"
#include "Support/MainThreadMessages.h"
#include "MediaManager.h"
#include "VehicleHost.h"
#include "../VideoReceiver/VideoTestSupport.h"

using namespace videotest;

namespace {
// Set when the kit's test function was asked for by name.
bool kitRunAskedFor = false;

// The factory names of the elements of the bin that holds `element`.
QStringList siblingFactories(GstElement* element)
{
    // Collects names by walking up to the parent bin and listing its direct children, so the
    // element itself is in the list and elements nested in deeper bins are not.
    QStringList names;
    // The parent comes back with a reference of its own, given up at the end. An element that is
    // in no bin has no parent and gives an empty list.
    GstObject* parent = gst_element_get_parent(element);
    if (!parent) {
        return names;
    }
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(parent));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        // The factory is borrowed and is not released here. An element made without one adds an
        // empty string, so the list still has an entry for it.
        names << (factory ? QString::fromUtf8(GST_OBJECT_NAME(factory)) : QString());
        // The value holds a reference to the element. Resetting drops it and leaves the value
        // ready for the next step of the iterator.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(parent);
    return names;
}
}

// Gives a channel a sink where the test has no GL video item to make one for.
class VideoManagerTestAccess
{
public:
    // Writes straight into the manager's private array without checking the index. Ownership stays
    // with the caller, who has to clear the slot before letting the sink go.
    static void setSink(VideoManager* manager, unsigned index, void* sink) { manager->_sinks[index] = sink; }
};

// Qt Test runs the private slots in the order they are declared, and they all work on the
// application's one manager and its settings. What one case leaves behind, such as an open stream
// or a port, is where the next begins, so moving a case can change what it tests.
class VideoManagerInProcessTest : public QObject
{
    Q_OBJECT

private:
    VideoManager* manager() { return orvApp()->toolbox()->videoManager(); }
    VideoSettings* settings() { return orvApp()->toolbox()->settingsManager()->videoSettings(); }

    void useUdpPort(quint16 port)
    {
        // The manager follows these settings by itself, so a change here can already close the old
        // stream and open a new one. Cases that call restartVideo() afterwards also get a fresh
        // start when the values were the same as before.
        settings()->videoSource()->setRawValue(QString(VideoSettings::videoSourceUDPH264));
        settings()->udpPort()->setRawValue(port);
    }

    // Gives the EO channel a fakesink to decode into. On leaving, whatever the outcome, the
    // channel stops and is left without the sink and with the usual options, so that the
    // next case starts from there.
    struct FakeSink
    {
        // The factory returns a floating reference. Sinking it makes this object a real owner, so
        // the sink outlives the decoding bin that it is put into and can still be examined or
        // handed out again.
        explicit FakeSink(VideoManagerInProcessTest* test_)
            : test(test_)
            , sink(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr))))
        {
            // Without a fakesink element the pointer stays null and the manager is left as it was.
            // The cases check the pointer themselves, since a constructor cannot fail a test.
            if (sink) {
                VideoManagerTestAccess::setSink(test->manager(), 0, sink);
            }
        }
        // QVERIFY and QCOMPARE leave a case by returning from it, so the cleanup sits in a
        // destructor to run after a failed check too.
        ~FakeSink()
        {
            test->manager()->stopVideo();
            // Stopping is answered later, from the stream workers. The sink may still be in the
            // pipeline until then, so the slot is cleared and the reference dropped after this
            // wait, which gives up after five seconds.
            QTest::qWaitFor([this]() { return !test->manager()->decoding() && !test->manager()->streaming(); }, 5000);
            VideoManagerTestAccess::setSink(test->manager(), 0, nullptr);
            if (sink) {
                gst_object_unref(sink);
            }
            // Set back once the channel has stopped, so that the change of options does not touch
            // a stream that is still decoding.
            test->settings()->lowLatencyMode()->setRawValue(false);
            test->settings()->useSoftwareDecoder()->setRawValue(false);
        }
        VideoManagerInProcessTest* test;
        GstElement* sink;
    };

private slots:
    // The stream workers log from their own threads.
    void initTestCase() { MainThreadMessages::install(); }
    void cleanupTestCase() { MainThreadMessages::uninstall(); }

    void managerIsTheBuildsOwn()
    {
        QVERIFY(qobject_cast<CustomVideoManager*>(manager()));
        QVERIFY(manager()->videoReceiver());
        QVERIFY(manager()->thermalVideoReceiver());
        // Both accessors have to lead to one object. The cast gives QCOMPARE two operands of the
        // same type.
        QCOMPARE(orvApp()->toolbox()->videoManagerObject(), static_cast<QObject*>(manager()));
    }

    void addressFollowsTheSettings_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("uri");
        QTest::newRow("udp h.264") << VideoSettings::videoSourceUDPH264 << "udp://0.0.0.0:5733";
        QTest::newRow("udp h.265") << VideoSettings::videoSourceUDPH265 << "udp265://0.0.0.0:5733";
        QTest::newRow("mpeg-ts") << VideoSettings::videoSourceMPEGTS << "mpegts://0.0.0.0:5733";
        QTest::newRow("rtsp") << VideoSettings::videoSourceRTSP << "rtsp://127.0.0.1:8555/cam";
        QTest::newRow("tcp") << VideoSettings::videoSourceTCP << "tcp://192.0.2.7:5600";
    }

    void addressFollowsTheSettings()
    {
        QFETCH(QString, source);
        QFETCH(QString, uri);
        // The addresses of all kinds are filled in for each row, so the source setting alone
        // decides which one is used. A mix-up between them would show up as the wrong address.
        settings()->udpPort()->setRawValue(5733);
        settings()->rtspUrl()->setRawValue("rtsp://127.0.0.1:8555/cam");
        settings()->tcpUrl()->setRawValue("192.0.2.7:5600");
        settings()->videoSource()->setRawValue(source);
        // Compared straight after the setting, with no wait: the manager has to pass the new
        // address to the receiver before setRawValue() returns.
        QCOMPARE(manager()->videoReceiver()->_uri, uri);
        QVERIFY(manager()->isGStreamer());
        QVERIFY(manager()->hasVideo());
    }

    void streamsAndObeysAForcedStop()
    {
        const quint16 port = freeUdpPort();
        // The sender is a local object, so it keeps sending until the case returns, including
        // while the channel is stopped.
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        useUdpPort(port);
        manager()->restartVideo();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 10000);

        // The argument marks the stop as forced. The stream closes later, so the state is polled
        // and not read at once.
        manager()->stopVideo(true);
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 5000);
        // A forced stop holds against a settings change ...
        const quint16 other = freeUdpPort();
        // A sender is already running on the new port. If the manager did follow the change, a
        // stream would open, so the silence checked below means something.
        Sender second(h264Sender(other));
        QVERIFY(second.start());
        settings()->udpPort()->setRawValue(other);
        // Time for a restart to happen, were the settings change to cause one.
        QTest::qWait(2500);
        QVERIFY(!manager()->streaming());
        // ... until video is asked for again.
        manager()->startVideo(true);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 10000);
        // The port changed while video was held back, yet the start uses it: the held stop blocks
        // the stream, not the new address.
        QCOMPARE(manager()->videoReceiver()->_uri, QString("udp://0.0.0.0:%1").arg(other));
    }

    void plainStopStaysStopped()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        useUdpPort(port);
        manager()->restartVideo();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 10000);
        manager()->stopVideo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 5000);
        // The sender is still running, so a restart from the manager's timer during these four
        // seconds would find a picture and show up as streaming.
        QTest::qWait(4000);
        QVERIFY(!manager()->streaming());
        // A start without the force argument is enough after a plain stop.
        manager()->startVideo();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 10000);
    }

    void recordsWithSubtitlesBeside()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        // The channel closes its old stream and opens the new one.
        QSignalSpy streamingChanged(manager(), &VideoManager::streamingChanged);
        useUdpPort(port);
        // The case before leaves its stream open, so streaming() may still be true for the old
        // port. Two changes, off and then on, show that the stream seen here is the new one.
        QTRY_VERIFY_WITH_TIMEOUT(streamingChanged.count() >= 2 && manager()->streaming(), 10000);

        QTemporaryDir dir;
        // The name is given without a suffix; the manager adds .ts for the video and .ass for the
        // subtitles.
        manager()->startRecording(dir.path(), "clip");
        // The file list is filled in by the call itself, while recording() turns true later, when
        // the receiver has begun.
        QCOMPARE(manager()->recordingFiles(), QStringList({dir.filePath("clip.ts")}));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->recording(), 5000);
        // A second start during a recording has to be ignored: the list still names clip.ts and
        // not other.ts.
        manager()->startRecording(dir.path(), "other");
        QCOMPARE(manager()->recordingFiles(), QStringList({dir.filePath("clip.ts")}));
        // Waiting for the clock to reach two seconds tests the counter and also gives the file
        // some content for the size check.
        QTRY_COMPARE_WITH_TIMEOUT(manager()->recordTimeStr(), QString("00:00:02"), 5000);
        manager()->stopRecording();
        // The file is finished after the stop has returned. Waiting also keeps the temporary
        // folder, which goes away with this case, in place until the writer is done.
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->recording(), 8000);
        QCOMPARE(manager()->recordTimeStr(), QString("00:00:00"));
        QVERIFY(QFileInfo(dir.filePath("clip.ts")).size() > 1000);
        QFile subtitles(dir.filePath("clip.ass"));
        QVERIFY(subtitles.open(QIODevice::ReadOnly));
        // Only the start of the subtitle file is checked here; the events in it are checked in the
        // case with the kit's vehicle.
        QVERIFY(subtitles.readAll().startsWith("[Script Info]\nTitle: Orvane Subtitle Telemetry file\n"));
    }

    void decodingStartsOnceWithTheChannelsOptions_data()
    {
        QTest::addColumn<bool>("lowLatency");
        QTest::addColumn<bool>("softwareDecoder");
        QTest::addColumn<bool>("streamAlreadyOpen");
        QTest::newRow("defaults") << false << false << false;
        QTest::newRow("low latency, software decoder") << true << true << false;
        // The decoder's watchdog stops decoding and leaves the stream open: the
        // next start finds it open and decoding starts again.
        QTest::newRow("stream left open") << true << true << true;
    }

    void decodingStartsOnceWithTheChannelsOptions()
    {
        QFETCH(bool, lowLatency);
        QFETCH(bool, softwareDecoder);
        QFETCH(bool, streamAlreadyOpen);
        VideoReceiver* receiver = manager()->videoReceiver();
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        // The options are in place before any stream opens, so the start under test is the one
        // that has to carry them to the decoder.
        settings()->lowLatencyMode()->setRawValue(lowLatency);
        settings()->useSoftwareDecoder()->setRawValue(softwareDecoder);
        useUdpPort(port);
        manager()->restartVideo();
        // There is no sink yet, so this first start opens the stream without decoding. Both the
        // manager's state and the receiver's flag are awaited, as the code below relies on each.
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming() && receiver->_started, 10000);
        if (!streamAlreadyOpen) {
            manager()->stopVideo();
            QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming() && !receiver->_started, 5000);
        }

        // Made after the sender, so it is destroyed first: the channel stops and lets go of the
        // sink while the sender still runs.
        FakeSink restore(this);
        GstElement* sink = restore.sink;
        QVERIFY(sink);
        // Created after the first start has finished, so the counts below cover the second start
        // alone.
        QSignalSpy starts(receiver, &VideoReceiver::onStartComplete);
        QSignalSpy decodingStarts(receiver, &VideoReceiver::onStartDecodingComplete);
        if (streamAlreadyOpen) {
            // Stands in for the watchdog: the stream is open and not decoding, and the signal is
            // sent by hand. The manager has to clear its started flag at once, although the
            // receiver's stream stays open.
            QVERIFY(!receiver->_decoding);
            emit receiver->onStopDecodingComplete(VideoReceiver::STATUS_OK);
            QVERIFY(!receiver->_started);
            manager()->restartVideo();
        } else {
            manager()->startVideo();
        }
        QTRY_VERIFY_WITH_TIMEOUT(manager()->decoding(), 10000);
        // Whatever else would follow has come by now.
        QTest::qWait(1500);
        // Exactly one start is allowed. With the stream left open the receiver answers
        // STATUS_INVALID_STATE, and the manager has to take that as open and go on to decoding.
        QCOMPARE(starts.count(), 1);
        QCOMPARE(starts.first().first().value<VideoReceiver::STATUS>(),
                 streamAlreadyOpen ? VideoReceiver::STATUS_INVALID_STATE : VideoReceiver::STATUS_OK);
        QCOMPARE(decodingStarts.count(), 1);
        QCOMPARE(decodingStarts.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_OK);
        // Begins as TRUE so that the low latency rows pass only if the property was really read as
        // off. Low latency means that the sink shows frames on arrival and does not wait for their
        // timestamps.
        gboolean sync = TRUE;
        g_object_get(sink, "sync", &sync, nullptr);
        QCOMPARE(bool(sync), !lowLatency);
        const QStringList decoder = siblingFactories(sink);
        // The sink's neighbours in its bin show which decoder was built: avdec_h264 for software
        // decoding, decodebin3 otherwise, and not both.
        QCOMPARE(decoder.contains("avdec_h264"), softwareDecoder);
        QCOMPARE(decoder.contains("decodebin3"), !softwareDecoder);
    }

    // The address changes again while the stream of the one before has not answered
    // yet: the channel ends on the last address, not on the stream still opening.
    void addressChangedWhileOpeningIsFollowed()
    {
        VideoReceiver* receiver = manager()->videoReceiver();
        const quint16 first = freeUdpPort();
        const quint16 second = freeUdpPort();
        // The two senders differ in picture size, so the decoded size tells which stream the
        // channel is on.
        Sender firstSender(h264Sender(first, 320, 240));
        Sender secondSender(h264Sender(second, 352, 288));
        QVERIFY(firstSender.start());
        QVERIFY(secondSender.start());
        FakeSink restore(this);
        QVERIFY(restore.sink);
        // Both senders' pictures decode, each at its own size.
        useUdpPort(second);
        manager()->restartVideo();
        // The sink is needed here because a size is known only once pictures decode; a channel
        // that merely streams would not tell the senders apart.
        QTRY_VERIFY_WITH_TIMEOUT(manager()->decoding() && manager()->videoSize() == QSize(352, 288), 10000);
        settings()->udpPort()->setRawValue(first);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->decoding() && manager()->videoSize() == QSize(320, 240), 10000);

        // The second address's stream is opening (a stream answers a second after it
        // opens, once its pads are known) when the address changes back.
        QSignalSpy sizes(receiver, &VideoReceiver::videoSizeChanged);
        settings()->udpPort()->setRawValue(second);
        // The flag drops when the old stream is closed. Changing the port back before that would
        // test a different moment, not a stream that is still opening.
        QTRY_VERIFY_WITH_TIMEOUT(!receiver->_started, 5000);
        settings()->udpPort()->setRawValue(first);
        // Gives the sizes reported since the second change. Empty sizes are left out, because a
        // closing stream also reports a change. The spy is captured by reference, so each call
        // sees the newest entries.
        const auto decoded = [&sizes]() {
            QList<QSize> found;
            for (const QList<QVariant>& size : sizes) {
                if (!size.first().toSize().isEmpty()) {
                    found << size.first().toSize();
                }
            }
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!decoded().isEmpty(), 10000);
        QTest::qWait(1500);
        // One entry and no more: had the second address's stream got through, 352x288 would be in
        // the list before 320x240.
        QCOMPARE(decoded(), QList<QSize>({QSize(320, 240)}));
        QVERIFY(manager()->decoding());
        QCOMPARE(manager()->videoSize(), QSize(320, 240));
        QCOMPARE(receiver->_uri, QString("udp://0.0.0.0:%1").arg(first));
    }

    void storageLimitRemovesOldestRecordings()
    {
        AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
        QDir folder(app->videoSavePath());
        QVERIFY(folder.mkpath("."));
        // The .ts files add up to 150 MB against a limit of 100. Removing the oldest leaves 110,
        // still too much; removing the next leaves 60, which fits. notes.txt is the oldest and
        // largest, but is neither removed nor counted.
        const struct { const char* name; qint64 mb; int ageSeconds; } files[] = {
            {"new.ts", 60, 10}, {"middle.ts", 50, 20}, {"old.ts", 40, 30}, {"notes.txt", 500, 40},
        };
        for (const auto& f : files) {
            QFile file(folder.filePath(f.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(f.mb * 1048576));   // sparse: no real disk used
            file.close();
            // Opened again so that the time is set after the resize is done; changing the size
            // later would set the modification time to now.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-f.ageSeconds), QFileDevice::FileModificationTime));
            file.close();
        }
        settings()->enableStorageLimit()->setRawValue(true);
        settings()->maxVideoSize()->setRawValue(100);
        // The limit is applied when a recording starts. This one goes to the temporary folder, so
        // its own file does not mix with those being counted.
        manager()->startRecording(QDir::tempPath(), "limit");
        manager()->stopRecording();
        QVERIFY(QFile::exists(folder.filePath("new.ts")));
        QVERIFY(!QFile::exists(folder.filePath("middle.ts")));
        QVERIFY(!QFile::exists(folder.filePath("old.ts")));
        QVERIFY(QFile::exists(folder.filePath("notes.txt")));
        // The limit is switched off before the last wait, so that later recordings do not delete
        // files.
        settings()->enableStorageLimit()->setRawValue(false);
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->recording(), 8000);
    }

    void payloadManagerControl()
    {
        FakeService service;
        const QString base = "/api/sysinfo/v1.0/";
        // Each entry maps a path to the HTTP status and body that the fake service returns.
        // Entries can be replaced while a case runs.
        service.answers[base + "payload_status"] = {200, R"({"status": true})", false};
        service.answers[base + "payload_stop"] = {200, QByteArray(), false};
        service.answers[base + "video_protocols"] = {200, R"({"0": 1, "3": 1, "4": 1})", false};
        auto* client = dynamic_cast<PayloadManagerAPI*>(manager()->payloadManager());
        QVERIFY(client);
        client->setPort(service.port());
        // No vehicle is connected, so the signal that would announce its address is sent by hand
        // to point the client at the fake service.
        emit manager()->vehicleIpChanged("127.0.0.1");

        manager()->requestPayloadManagerStatus();
        QTRY_VERIFY(manager()->payloadManagerRunning());
        QVERIFY(!manager()->queryInProgress());

        // Off: a stop, then the status; the answer ends the wait.
        service.answers[base + "payload_status"] = {200, R"({"status": false})", false};
        manager()->togglePayloadManagerOnOff();
        // Read before the event loop runs again: the wait has to begin inside the call, or a
        // second click could get in.
        QVERIFY(manager()->queryInProgress());
        QTRY_VERIFY(!manager()->payloadManagerRunning());
        QVERIFY(!manager()->queryInProgress());
        // The first entry is the status request made above, so it is skipped. An entry is method,
        // path and body joined by spaces, which leaves a space at the end when the body is empty.
        QCOMPARE(service.requests.mid(1), QStringList({"PUT " + base + "payload_stop ", "GET " + base + "payload_status "}));

        manager()->requestProtocolOptions();
        // The service reports three protocols and the manager offers two of them.
        QTRY_COMPARE(manager()->availableProtocols().size(), 2);
        QVERIFY(manager()->availableProtocols().contains("RTSP/RTP"));
        QVERIFY(manager()->availableProtocols().contains("MPEG-TS"));

        // A name the service does not know is not sent, and nothing waits for it.
        const int sent = service.requests.size();
        // The offered name is "MPEG-TS", so the lookup depends on upper and lower case.
        manager()->setVideoStream("mpeg-ts");
        QVERIFY(!manager()->queryInProgress());
        QTest::qWait(200);
        QCOMPARE(service.requests.size(), sent);
    }

    // The settings page's payload-manager switch on the manager of the application (the
    // stream protocol is chosen in the camera settings popup, below).
    void payloadManagerControlsOnScreen()
    {
        FakeService service;
        const QString base = "/api/sysinfo/v1.0/";
        service.answers[base + "payload_status"] = {200, R"({"status": true})", false};
        service.answers[base + "payload_stop"] = {200, QByteArray(), false};
        auto* client = dynamic_cast<PayloadManagerAPI*>(manager()->payloadManager());
        QVERIFY(client);
        client->setPort(service.port());
        emit manager()->vehicleIpChanged("127.0.0.1");

        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl("qrc:/qml/Settings/PayloadManagerControls.qml"));
        // The properties are given at creation, so the page's bindings see the manager from the
        // start. The engine is declared earlier and so outlives the page.
        std::unique_ptr<QObject> controls(component.createWithInitialProperties(
            {{"videoManager", QVariant::fromValue<QObject*>(manager())}, {"vehicleActive", true}}));
        QVERIFY2(controls, qPrintable(component.errorString()));
        QObject* toggle = controls->findChild<QObject*>("payloadManagerSwitch");
        QVERIFY(toggle);
        // Shown: it asks for the status and shows it.
        QTRY_VERIFY(toggle->property("checked").toBool());
        QTRY_VERIFY(toggle->property("enabled").toBool());

        service.answers[base + "payload_status"] = {200, R"({"status": false})", false};
        // toggle() flips the switch without the click that a user would make, so the clicked
        // signal is sent separately. The order is the one of a real click: the new state first,
        // then the signal.
        QMetaObject::invokeMethod(toggle, "toggle");
        QMetaObject::invokeMethod(toggle, "clicked");
        // While the vehicle answers the switch cannot be used.
        QVERIFY(manager()->queryInProgress());
        QVERIFY(!toggle->property("enabled").toBool());
        // The switch goes back to following the manager, whose state changes once the new status
        // has arrived.
        QTRY_VERIFY(!toggle->property("checked").toBool());
        QTRY_VERIFY(toggle->property("enabled").toBool());
        QVERIFY(!service.requests.filter("payload_stop").isEmpty());
        // The page asks nothing of the stream protocols.
        QVERIFY(service.requests.filter("video_protocols").isEmpty());
    }

    // The camera settings popup offers the payload manager's stream protocols when it
    // opens, and sends the one applied to the vehicle.
    void streamProtocolInCameraSettings()
    {
        FakeService service;
        const QString base = "/api/sysinfo/v1.0/";
        service.answers[base + "video_protocols"] = {200, R"({"0": 1, "3": 1, "4": 1})", false};
        service.answers[base + "set_video_protocol"] = {200, QByteArray(), false};
        auto* client = dynamic_cast<PayloadManagerAPI*>(manager()->payloadManager());
        QVERIFY(client);
        client->setPort(service.port());
        emit manager()->vehicleIpChanged("127.0.0.1");

        QQuickWindow window;
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQmlEngine engine;
        // The popup's modules, where the program's engine finds them.
        engine.addImportPath("qrc:/");
        engine.addImportPath("qrc:/qml");
        QQmlComponent component(&engine, QUrl("qrc:/qml/FlyView/CameraSettingsPopup.qml"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // A popup needs a window to open in, so the test window's content item is given as its
        // parent.
        std::unique_ptr<QObject> popup(component.createWithInitialProperties(
            {{"videoManager", QVariant::fromValue<QObject*>(manager())},
             {"parent", QVariant::fromValue<QObject*>(window.contentItem())}}));
        QVERIFY2(popup, qPrintable(component.errorString()));
        QObject* section = popup->findChild<QObject*>("streamProtocolSection");
        QObject* protocols = popup->findChild<QObject*>("cameraStreamProtocol");
        QObject* apply = popup->findChild<QObject*>("cameraStreamProtocolApply");
        QVERIFY(section && protocols && apply);
        // Creating the popup sends nothing; the request belongs to opening it. The search text
        // ends in "s", so it does not match set_video_protocol.
        QVERIFY(service.requests.filter("video_protocols").isEmpty());

        QMetaObject::invokeMethod(popup.get(), "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(section->property("visible").toBool());
        // Opening asks the vehicle (the manager may hold an earlier answer already).
        QTRY_COMPARE(service.requests.filter("video_protocols").size(), 1);
        QTRY_COMPARE(protocols->property("count").toInt(), 2);
        QTRY_VERIFY(!manager()->queryInProgress());

        const int index = manager()->availableProtocols().indexOf("MPEG-TS");
        QVERIFY(index >= 0);
        // The index comes from the manager's list and is used in the box, which relies on both
        // having the same order.
        protocols->setProperty("currentIndex", index);
        QTRY_VERIFY(apply->property("enabled").toBool());
        QMetaObject::invokeMethod(apply, "clicked");
        QTRY_COMPARE(service.requests.filter("set_video_protocol").size(), 1);
        QTRY_VERIFY(!manager()->queryInProgress());
        // The box shows the protocol the camera's stream reports again, not the click.
        QCOMPARE(protocols->property("currentIndex").toInt(), manager()->currentProtocol());
    }

    // The fly view's spot-temperature panel follows the manager's adapter.
    void thermalSpotPanelShowsTheSpot()
    {
        CustomVideoReceiverUiAdapter* adapter = manager()->customVideoReceiverUiAdapter();
        QVERIFY(adapter);
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl("qrc:/qml/FlyView/ThermalSpotPanel.qml"));
        std::unique_ptr<QObject> panel(
            component.createWithInitialProperties({{"adapter", QVariant::fromValue<QObject*>(adapter)}}));
        QVERIFY2(panel, qPrintable(component.errorString()));
        adapter->setValid(false);
        QVERIFY(!panel->property("visible").toBool());
        // The values are filled in while the panel is hidden, and then made valid. They are cut
        // down to a tenth and not rounded to the nearest: 36.66 shows as 36.6, and -1.23 shows as
        // -1.3, the next tenth below.
        adapter->setSpotTemperatureMax(36.66f);
        adapter->setSpotTemperatureMean(30.25f);
        adapter->setSpotTemperatureMin(-1.23f);
        adapter->setValid(true);
        QVERIFY(panel->property("visible").toBool());
        QCOMPARE(panel->findChild<QObject*>("spotMaximum")->property("text").toString(), QString("Max: 36.6 °C"));
        QCOMPARE(panel->findChild<QObject*>("spotAverage")->property("text").toString(), QString("Average: 30.2 °C"));
        QCOMPARE(panel->findChild<QObject*>("spotMinimum")->property("text").toString(), QString("Min: -1.3 °C"));
        adapter->setValid(false);
        QVERIFY(!panel->property("visible").toBool());
    }

    // With the PX4 kit's vehicle active: the recording's subtitles carry PX4's
    // values, one event a second; a channel whose sender stops restarts on its
    // timer until the picture is back. Run on its own (ctest VideoManagerPX4Sitl).
    void withTheKitsVehicle()
    {
        // A plain run of the whole program skips this case; main() sets the flag when the
        // function's name is among the arguments.
        if (!kitRunAskedFor) {
            QSKIP("Runs on its own against the PX4 kit (VideoManagerPX4Sitl)");
        }
        PX4KIT_REQUIRED();
        QTemporaryDir work;
        Px4Kit kit(work.path());
        QString error;
        QVERIFY2(kit.start(&error), qPrintable(error));
        MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kit.systemId(), 60000);
        Vehicle* vehicle = vehicles->activeVehicle();
        // Waits for a real altitude. A value not yet received, whether zero or NaN, fails the
        // comparison and keeps the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeAMSL()->rawValue().toDouble() > 1.0, 60000);
        {
            // The inner block destroys the QSettings object, which writes the values out before
            // the recording reads which ones to show.
            QSettings values;
            values.setValue("ValuesWidget/large", QStringList({"Vehicle.altitudeAMSL"}));
            values.setValue("ValuesWidget/small", QStringList({"Vehicle.heading"}));
        }

        const quint16 port = freeUdpPort();
        // Held by pointer so that the sender can be stopped in the middle of the case and replaced
        // by a new one on the same port.
        auto sender = std::make_unique<Sender>(h264Sender(port));
        QVERIFY(sender->start());
        useUdpPort(port);
        manager()->restartVideo();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 15000);
        QTemporaryDir dir;
        manager()->startRecording(dir.path(), "kit");
        QTRY_VERIFY_WITH_TIMEOUT(manager()->recording(), 5000);
        QTest::qWait(4500);
        manager()->stopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->recording(), 8000);
        QFile subtitles(dir.filePath("kit.ass"));
        QVERIFY(subtitles.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(subtitles.readAll()).split('\n');
        const QStringList clocks = lines.filter("{\\pos(10,35)}");
        // About 4.5 seconds at one event a second gives four or five clock lines. The range leaves
        // room for the time taken to start and stop.
        QVERIFY2(clocks.size() >= 3 && clocks.size() <= 6, qPrintable(lines.join('\n')));
        // One event a second.
        const auto startMs = [](const QString& line) {
            // h:mm:ss.hh
            const QStringList parts = line.section(',', 1, 1).split(QRegularExpression("[:.]"));
            // The start time is the second field of an event line. For 0:00:02.50 the parts are 0,
            // 00, 02 and 50, the last in hundredths, which gives 2000 + 500 = 2500 ms.
            return parts.value(0).toInt() * 3600000 + parts.value(1).toInt() * 60000 + parts.value(2).toInt() * 1000 +
                   parts.value(3).toInt() * 10;
        };
        for (int i = 1; i < clocks.size(); ++i) {
            QVERIFY2(std::abs(startMs(clocks[i]) - startMs(clocks[i - 1]) - 1000) <= 150, qPrintable(clocks.join('\n')));
        }
        // PX4's altitude in the first column, as the vehicle reports it.
        const QString label = vehicle->altitudeAMSL()->shortDescription() + ":";
        QVERIFY2(!lines.filter("{\\an3\\pos(295,1075)}" + label).isEmpty(), qPrintable(lines.join('\n')));
        const QStringList altitudes = lines.filter("{\\pos(305,1075)}");
        QVERIFY(!altitudes.isEmpty());
        // Takes the text after the position tag up to the first space, so "{\pos(305,1075)}488.2
        // m" gives 488.2. The last event is used as the one nearest in time to the vehicle's
        // present value, and two metres allow for drift in between.
        const double reported = altitudes.last().section('}', 1).section(' ', 0, 0).toDouble();
        QVERIFY2(std::abs(reported - vehicle->altitudeAMSL()->cookedValue().toDouble()) < 2.0,
                 qPrintable(altitudes.last()));

        // The sender stops: the channel closes and restarts on its timer; the
        // picture comes back with the sender, the kit's vehicle still active.
        sender.reset();
        // No stop is asked for here. The receiver has to notice by itself that no data arrives,
        // hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 30000);
        QSignalSpy streaming(manager(), &VideoManager::streamingChanged);
        sender = std::make_unique<Sender>(h264Sender(port));
        QVERIFY(sender->start());
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 20000);
        QCOMPARE(vehicles->activeVehicle(), vehicle);
        kit.stop();
    }

    // A camera's station photo through the program's own host while a real stream decodes:
    // an item standing in for the fly view's picture (whose GL item needs a GL display)
    // answers the announcement as the fly view does, and the photo is written at the path
    // the camera named, in the photo folder. Without decoding video nothing answers and the
    // photo is refused.
    void stationPhotoWhileVideoDecodes()
    {
        MediaManager* media = orvApp()->toolbox()->mediaManager();
        QVERIFY(media);
        const QString folder = orvApp()->toolbox()->settingsManager()->appSettings()->gcsPhotoSavePath();
        QVERIFY(!folder.isEmpty());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nRectangle { width: 80; height: 45; color: \"#00ffff\" }", QUrl());
        std::unique_ptr<QQuickItem> picture(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY(picture);
        QQuickWindow window;
        window.resize(80, 45);
        // This sets only the visual parent. The item still belongs to the unique_ptr.
        picture->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem* item = picture.get();
        // The connection's context is the test object, which lives on through later cases, while
        // the lambda holds an item that dies with this one. It therefore has to be cut before the
        // case ends.
        const QMetaObject::Connection answer = connect(manager(), &VideoManager::imageFileChanged, this, [this, media, item]() {
            if (manager()->decoding()) {
                media->takePhoto(item);
            }
        });
        // Cuts the connection on each way out of the case. Declared after the picture, it is
        // destroyed before it.
        struct Disconnect
        {
            QMetaObject::Connection connection;
            ~Disconnect() { QObject::disconnect(connection); }
        } disconnectAtEnd{answer};
        QSignalSpy taken(media, &MediaManager::photoTaken);

        // The photo folder is the application's own and outlasts a run, so the time in
        // milliseconds keeps the names apart.
        const QString refused = QString("refused-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // Announces the warnings that the refusal is expected to log. Qt Test fails the case if
        // one of them does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("VideoManager failed to take photo"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not found!"));
        QVERIFY(!manager()->decoding());
        // Nothing is decoding, so the handler above does not answer, no file appears, and the call
        // has to report the failure itself.
        QVERIFY(!vehicleHost()->takeStationPhoto(folder, refused));
        QCOMPARE(taken.count(), 0);

        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        FakeSink restore(this);
        QVERIFY(restore.sink);
        useUdpPort(port);
        manager()->restartVideo();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->decoding(), 10000);

        const QString name = QString("station-%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString path = QDir(folder).filePath(name + ".jpg");
        const int count = media->photoCount();
        QVERIFY(vehicleHost()->takeStationPhoto(folder, name));
        // wait() needs a signal that comes after it was called, so the photo has to be announced
        // from the event loop and not from within takeStationPhoto().
        QVERIFY(taken.wait(5000));
        QCOMPARE(taken.count(), 1);
        QCOMPARE(taken.first().first().toString(), path);
        QCOMPARE(media->photoCount(), count + 1);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(80, 45));
        const QColor centre = image.pixelColor(40, 22);
        // The source colour is 0, 255, 255. JPEG does not keep colours exactly, so the check
        // allows a margin on each channel.
        QVERIFY2(centre.red() < 60 && centre.green() > 200 && centre.blue() > 200, qPrintable(centre.name()));
        QVERIFY(!QFile::exists(QDir(folder).filePath(refused + ".jpg")));
        QFile::remove(path);
    }

    // The still is announced (the fly view grabs its picture into it) before the receiver
    // is asked, and the receiver writes nothing of its own.
    void stillIsAnnouncedBeforeTheReceiverIsAsked()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.jpg");
        QStringList order;
        connect(manager(), &VideoManager::imageFileChanged, this, [&order, this]() { order << "announced " + manager()->imageFile(); });
        // Both handlers add to one list, so it records the order of the two events and not just
        // that they happened.
        connect(manager()->videoReceiver(), &VideoReceiver::onTakeScreenshotComplete, this,
                [&order](VideoReceiver::STATUS status) { order << QString("receiver %1").arg(int(status)); });
        manager()->grabImage(path);
        // Lets an answer that was queued arrive before the handlers are removed.
        QTest::qWait(100);
        // The handlers refer to a local list, so they are removed before the first check that
        // could leave the case early.
        disconnect(manager(), &VideoManager::imageFileChanged, this, nullptr);
        disconnect(manager()->videoReceiver(), &VideoReceiver::onTakeScreenshotComplete, this, nullptr);
        // The receiver's answer is STATUS_NOT_IMPLEMENTED: it is asked but does not make the
        // picture, which is why no file exists at the end.
        QCOMPARE(order, QStringList({"announced " + path, QString("receiver %1").arg(int(VideoReceiver::STATUS_NOT_IMPLEMENTED))}));
        QCOMPARE(manager()->imageFile(), path);
        QVERIFY(!QFile::exists(path));
    }

    void fullScreenNeedsAVehicle()
    {
        QSignalSpy changed(manager(), &VideoManager::fullScreenChanged);
        manager()->setfullScreen(true);
        // The request is turned down, yet the change is signalled once, so that a control which
        // already shows full screen reads the value again.
        QVERIFY(!manager()->fullScreen());
        QCOMPARE(changed.count(), 1);
        // The ratio comes from the settings here, not from a vehicle's camera.
        QCOMPARE(manager()->aspectRatio(), settings()->aspectRatio()->rawValue().toDouble());
    }
};

int main(int argc, char* argv[])
{
    // The application gets the program name alone, so the test arguments do not reach its own
    // command line; Qt Test gets all of them below.
    return runInsideApplication({argv[0]}, [&]() {
        for (int i = 1; i < argc; ++i) {
            kitRunAskedFor = kitRunAskedFor || QByteArray(argv[i]) == "withTheKitsVehicle";
        }
        // Created inside the callback, when the application and its toolbox exist. The result of
        // the run is handed back as the program's exit code.
        VideoManagerInProcessTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "VideoManagerInProcessTest.moc"

// The video manager of a real application following the streams a vehicle's camera
// announces: the fake vehicle with its fake camera on the program's UDP port 14550,
// the stream addresses gst-launch senders on 127.0.0.1. Runs as the unprivileged
// test user in a network namespace of its own (the program refuses root). The
// functions build on each other, in order, over one application.

#include <QtTest>

#include <memory>

#include "CustomVideoManager.h"
#include "Support/MainThreadMessages.h"
#include "FactEnvironment.h"
#include "FakeCamera.h"
#include "FakePayloadService.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Support/InsideApplication.h"
#include "MultiVehicleManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvToolbox.h"
#include "PayloadManagerAPI.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VideoSettings.h"
#include "../VideoReceiver/VideoTestSupport.h"

using namespace videotest;

namespace {

constexpr quint16 kStationPort = 14550;

// A receiver's streaming state as it last reported it.
class StreamingWatch : public QObject
{
public:
    explicit StreamingWatch(VideoReceiver* receiver)
    {
        connect(receiver, &VideoReceiver::streamingChanged, this, [this](bool active) {
            streaming = active;
            if (active) {
                ++starts;
            }
        });
    }
    bool streaming = false;
    int starts = 0;
};

FakeCamera::Stream stream(uint8_t id, const QByteArray& name, uint8_t type, const QByteArray& uri, uint16_t width,
                          uint16_t height, uint16_t hfov, bool thermal = false)
{
    FakeCamera::Stream s;
    s.id = id;
    s.name = name;
    s.type = type;
    s.uri = uri;
    s.width = width;
    s.height = height;
    s.hfov = hfov;
    s.flags = VIDEO_STREAM_STATUS_FLAGS_RUNNING | (thermal ? VIDEO_STREAM_STATUS_FLAGS_THERMAL : 0);
    return s;
}

// A fake vehicle on the station's UDP port with a camera on component 100.
struct CameraVehicle
{
    explicit CameraVehicle(int systemId) : fake(systemId, MAV_COMP_ID_AUTOPILOT1), parameters(&fake), camera(&fake) {}

    bool start()
    {
        if (fake.addUdpTransport(kStationPort) < 0) {
            return false;
        }
        fake.startHeartbeats(200);
        camera.startHeartbeats(200);
        return true;
    }

    FakeVehicle fake;
    FakeParameterServer parameters;
    FakeCamera camera;
};

} // namespace

class VideoManagerCameraTest : public QObject
{
    Q_OBJECT

private:
    VideoManager* manager() { return orvApp()->toolbox()->videoManager(); }
    VideoSettings* settings() { return orvApp()->toolbox()->settingsManager()->videoSettings(); }
    MultiVehicleManager* vehicles() { return orvApp()->toolbox()->multiVehicleManager(); }

    Vehicle* waitForVehicle(int systemId)
    {
        Vehicle* found = nullptr;
        QTest::qWaitFor([&]() {
            found = vehicles()->getVehicleById(systemId);
            return found && found->cameraManager() && found->cameraManager()->currentCameraInstance();
        }, 20000);
        return found;
    }

    OrvCameraControl* camera(Vehicle* vehicle) { return vehicle->cameraManager()->currentCameraInstance(); }

    quint16 _eoPort = 0;
    quint16 _irPort = 0;
    quint16 _widePort = 0;
    std::unique_ptr<Sender> _eo;
    std::unique_ptr<Sender> _ir;
    std::unique_ptr<Sender> _wide;
    std::unique_ptr<CameraVehicle> _first;
    std::unique_ptr<StreamingWatch> _eoWatch;
    std::unique_ptr<StreamingWatch> _irWatch;

private slots:
    void initTestCase()
    {
        // The stream workers log from their own threads.
        MainThreadMessages::install();
        QVERIFY(qobject_cast<CustomVideoManager*>(manager()));
        _eoWatch = std::make_unique<StreamingWatch>(manager()->videoReceiver());
        _irWatch = std::make_unique<StreamingWatch>(manager()->thermalVideoReceiver());
        settings()->videoSource()->setRawValue(QString(VideoSettings::videoSourceNoVideo));
    }

    // Without a vehicle nothing is configured automatically, and a source of "No
    // Video Available" is no stream: the program's settings say so as well.
    void nothingConfiguredWithoutACamera()
    {
        QVERIFY(!manager()->autoStreamConfigured());
        QVERIFY(!FactEnvironment::instance()->videoAutoStreamConfigured());
        QVERIFY(!settings()->streamConfigured());
        QVERIFY(!manager()->hasVideo());
        QVERIFY(!manager()->isGStreamer());
        QVERIFY(!manager()->hasThermal());
        QCOMPARE(manager()->hfov(), 1.0);
        QVERIFY(manager()->videoReceiver()->_uri.isEmpty());
    }

    // The camera's main stream (RTP to a bare port) and its thermal stream (MPEG-TS,
    // announced after the others) are played on the EO and IR channels.
    void announcedStreamsArePlayed()
    {
        _eoPort = freeUdpPort();
        _irPort = freeUdpPort();
        _widePort = freeUdpPort();
        _eo = std::make_unique<Sender>(h264Sender(_eoPort));
        _ir = std::make_unique<Sender>(mpegtsSender(_irPort));
        QVERIFY(_eo->start());
        QVERIFY(_ir->start());
        _first = std::make_unique<CameraVehicle>(1);
        // The thermal stream comes last: nothing else announces a change after it.
        _first->camera.setStreams({
            stream(1, "Main", VIDEO_STREAM_TYPE_RTPUDP, QByteArray::number(_eoPort), 1280, 720, 62),
            stream(2, "Wide", VIDEO_STREAM_TYPE_MPEG_TS_H264, "127.0.0.1:" + QByteArray::number(_widePort), 1920, 1080,
                   90),
            stream(3, "Thermal", VIDEO_STREAM_TYPE_MPEG_TS_H264, "mpegts://0.0.0.0:" + QByteArray::number(_irPort), 640,
                   512, 32, true),
        });
        QSignalSpy autoConfigured(manager(), &VideoManager::autoStreamConfiguredChanged);
        QVERIFY(_first->start());
        Vehicle* vehicle = waitForVehicle(1);
        QVERIFY(vehicle);
        // The first vehicle is made active a moment after it is listed: under load its
        // camera may be known before that.
        QTRY_COMPARE_WITH_TIMEOUT(vehicles()->activeVehicle(), vehicle, 5000);

        QTRY_VERIFY_WITH_TIMEOUT(manager()->autoStreamConfigured(), 15000);
        QVERIFY(autoConfigured.count() >= 1);
        // The program's own environment answers from the manager: the settings count
        // the camera's stream as configured although the source names none.
        QVERIFY(FactEnvironment::instance()->videoAutoStreamConfigured());
        QVERIFY(settings()->streamConfigured());
        QVERIFY(manager()->isGStreamer());
        QVERIFY(manager()->hasVideo());

        // The bare port listens everywhere; the user's source follows the stream.
        QTRY_COMPARE_WITH_TIMEOUT(manager()->videoReceiver()->_uri, QString("udp://0.0.0.0:%1").arg(_eoPort), 5000);
        QCOMPARE(settings()->videoSource()->rawValue().toString(), QString(VideoSettings::videoSourceUDPH264));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming() && _eoWatch->streaming, 15000);

        QTRY_VERIFY_WITH_TIMEOUT(manager()->hasThermal(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->thermalVideoReceiver()->_uri, QString("mpegts://0.0.0.0:%1").arg(_irPort),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(_irWatch->streaming, 15000);
        // The thermal stream leaves the source setting alone.
        QCOMPARE(settings()->videoSource()->rawValue().toString(), QString(VideoSettings::videoSourceUDPH264));

        // Field of view and aspect ratios from the stream information (no frame is
        // decoded here: there is no video item to decode into).
        QCOMPARE(manager()->hfov(), 62.0);
        QCOMPARE(manager()->thermalHfov(), 32.0);
        QCOMPARE(manager()->aspectRatio(), 1280.0 / 720.0);
        QCOMPARE(manager()->thermalAspectRatio(), 640.0 / 512.0);
    }

    // The stream chosen on the station is played, of whatever type.
    void chosenStreamIsPlayed()
    {
        QVERIFY(_first);
        _wide = std::make_unique<Sender>(mpegtsSender(_widePort));
        QVERIFY(_wide->start());
        Vehicle* vehicle = vehicles()->activeVehicle();
        QVERIFY(vehicle);
        const int starts = _eoWatch->starts;
        camera(vehicle)->setCurrentStream(1);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->videoReceiver()->_uri, QString("mpegts://127.0.0.1:%1").arg(_widePort), 5000);
        QCOMPARE(settings()->videoSource()->rawValue().toString(), QString(VideoSettings::videoSourceMPEGTS));
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->starts > starts && _eoWatch->streaming && manager()->streaming(), 15000);
        QCOMPARE(manager()->hfov(), 90.0);
        QCOMPARE(manager()->aspectRatio(), 1920.0 / 1080.0);
        // The thermal channel was not disturbed.
        QVERIFY(_irWatch->streaming);
        QCOMPARE(manager()->thermalVideoReceiver()->_uri, QString("mpegts://0.0.0.0:%1").arg(_irPort));
        const int wideStarts = _eoWatch->starts;
        camera(vehicle)->setCurrentStream(0);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->videoReceiver()->_uri, QString("udp://0.0.0.0:%1").arg(_eoPort), 5000);
        QCOMPARE(settings()->videoSource()->rawValue().toString(), QString(VideoSettings::videoSourceUDPH264));
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->starts > wideStarts && _eoWatch->streaming && manager()->streaming(), 15000);
    }

    // The camera moves its main stream to another port and the old one goes silent:
    // the channel closes, asks the camera for its streams again and plays the new
    // address.
    void movedStreamIsFollowed()
    {
        QVERIFY(_first);
        const quint16 moved = freeUdpPort();
        auto sender = std::make_unique<Sender>(h264Sender(moved));
        QVERIFY(sender->start());
        QList<FakeCamera::Stream> streams = {
            stream(1, "Main", VIDEO_STREAM_TYPE_RTPUDP, "udp://0.0.0.0:" + QByteArray::number(moved), 1280, 720, 62),
            stream(2, "Wide", VIDEO_STREAM_TYPE_MPEG_TS_H264, "127.0.0.1:" + QByteArray::number(_widePort), 1920, 1080,
                   90),
            stream(3, "Thermal", VIDEO_STREAM_TYPE_MPEG_TS_H264, "mpegts://0.0.0.0:" + QByteArray::number(_irPort), 640,
                   512, 32, true),
        };
        _first->camera.setStreams(streams);
        const int requests = _first->camera.commands(MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION).count();
        _eo.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!_eoWatch->streaming, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(_first->camera.commands(MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION).count() > requests,
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->videoReceiver()->_uri, QString("udp://0.0.0.0:%1").arg(moved), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->streaming && manager()->streaming(), 15000);
        _eo = std::move(sender);
        _eoPort = moved;
    }

    // The payload manager's protocol list marks the protocol of the camera's
    // current stream.
    void protocolFollowsTheCurrentStream()
    {
        QVERIFY(_first);
        Vehicle* vehicle = vehicles()->activeVehicle();
        QVERIFY(vehicle);
        FakeService service;
        const QString base = "/api/sysinfo/v1.0/";
        service.answers[base + "video_protocols"] = {200, R"({"0": 1, "1": 1, "3": 1})", false};
        auto* client = dynamic_cast<PayloadManagerAPI*>(manager()->payloadManager());
        QVERIFY(client);
        client->setPort(service.port());
        emit manager()->vehicleIpChanged("127.0.0.1");

        QSignalSpy current(manager(), &VideoManager::currentProtocolChanged);
        manager()->requestProtocolOptions();
        QTRY_COMPARE(manager()->availableProtocols().size(), 3);
        QTRY_COMPARE(manager()->currentProtocol(), manager()->availableProtocols().indexOf("RTP"));
        QVERIFY(current.count() >= 1);

        const int starts = _eoWatch->starts;
        camera(vehicle)->setCurrentStream(1);
        manager()->requestProtocolOptions();
        QTRY_COMPARE(manager()->currentProtocol(), manager()->availableProtocols().indexOf("MPEG-TS"));
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->starts > starts && _eoWatch->streaming, 15000);

        // A protocol the service does not offer is no choice.
        service.answers[base + "video_protocols"] = {200, R"({"0": 1, "1": 1})", false};
        manager()->requestProtocolOptions();
        QTRY_COMPARE(manager()->currentProtocol(), -1);

        const int wideStarts = _eoWatch->starts;
        camera(vehicle)->setCurrentStream(0);
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->starts > wideStarts && _eoWatch->streaming, 15000);
    }

    // With a camera's stream every receive option counts: a change of retransmission
    // alone restarts the channel with it.
    void retransmissionRestartsTheCameraStream()
    {
        QVERIFY(_first);
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->streaming, 15000);
        VideoReceiver* eo = manager()->videoReceiver();
        const bool before = settings()->doRetransmission()->rawValue().toBool();
        for (const bool retransmission : {!before, before}) {
            const int starts = _eoWatch->starts;
            settings()->doRetransmission()->setRawValue(retransmission);
            QCOMPARE(eo->_doRetransmission, retransmission);
            QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->starts > starts && _eoWatch->streaming, 15000);
        }
    }

    // Buffers chosen for a vehicle model and its radio are the receiver's; the
    // user's buffer setting keeps its value. Changing the active vehicle stops the
    // old camera's stream and resumes the new one's.
    void buffersFollowTheVehicleAndItsRadio_data()
    {
        QTest::addColumn<int>("systemId");
        QTest::addColumn<int>("airframe");
        // The receiver's buffer for the streams RTP, RTSP, MPEG-TS, TCP and one of a
        // type beyond those chosen in turn; 0 stands for the user's buffer.
        QTest::addColumn<QList<int>>("buffers");
        // Dudaro: by type, where the type has a buffer of its own.
        QTest::newRow("Dudaro") << 2 << 1004010 << QList<int>({0, 17, 100, 100, 100});
        // Sabrel: 17 ms at every change of type.
        QTest::newRow("Sabrel") << 3 << 1002003 << QList<int>({17, 17, 17, 17, 17});
        QTest::newRow("other model") << 4 << 4001 << QList<int>({0, 0, 0, 0, 0});
    }

    void buffersFollowTheVehicleAndItsRadio()
    {
        QFETCH(int, systemId);
        QFETCH(int, airframe);
        QFETCH(QList<int>, buffers);
        QVERIFY(_first);
        Vehicle* first = vehicles()->getVehicleById(1);
        QVERIFY(first);
        if (vehicles()->activeVehicle() != first) {
            vehicles()->setActiveVehicle(first);
        }
        const int userBuffer = settings()->rtspBufferSizeMs()->rawValue().toInt();
        auto* bufferFact = qobject_cast<SettingsFact*>(settings()->rtspBufferSizeMs());
        QVERIFY(bufferFact);
        struct Restore
        {
            VideoManagerCameraTest* test;
            SettingsFact* fact;
            int buffer;
            ~Restore()
            {
                fact->setUserOverride(false);
                fact->setRawValue(buffer);
                if (Vehicle* first = test->vehicles()->getVehicleById(1)) {
                    test->vehicles()->setActiveVehicle(first);
                }
            }
        } restore{this, bufferFact, userBuffer};

        CameraVehicle other(systemId);
        other.parameters.addParameter(MAV_COMP_ID_AUTOPILOT1, "SYS_AUTOSTART", MAV_PARAM_TYPE_INT32, airframe);
        other.camera.setStreams({
            stream(1, "Main", VIDEO_STREAM_TYPE_RTPUDP, QByteArray::number(_eoPort), 1280, 720, 62),
            stream(2, "Rtsp", VIDEO_STREAM_TYPE_RTSP, "rtsp://127.0.0.1:1/none", 1280, 720, 62),
            stream(3, "Ts", VIDEO_STREAM_TYPE_MPEG_TS_H264, QByteArray::number(_widePort), 1920, 1080, 90),
            stream(4, "Tcp", VIDEO_STREAM_TYPE_TCP_MPEG, "tcp://127.0.0.1:1", 1920, 1080, 90),
            stream(5, "Other", 4, "udp://0.0.0.0:1", 1920, 1080, 90),
        });
        QVERIFY(other.start());
        Vehicle* vehicle = waitForVehicle(systemId);
        QVERIFY(vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->getAirframe() == airframe, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(camera(vehicle)->streamLabels().size(), 5, 10000);
        const int stopsBefore = _first->camera.commands(MAV_CMD_VIDEO_STOP_STREAMING).count();
        const int resumesBefore = other.camera.commands(MAV_CMD_VIDEO_START_STREAMING).count();
        vehicles()->setActiveVehicle(vehicle);
        QTRY_COMPARE_WITH_TIMEOUT(vehicles()->activeVehicle(), vehicle, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(_first->camera.commands(MAV_CMD_VIDEO_STOP_STREAMING).count() > stopsBefore, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(other.camera.commands(MAV_CMD_VIDEO_START_STREAMING).count() > resumesBefore, 5000);
        QVERIFY(!manager()->hasThermal());
        VideoReceiver* eo = manager()->videoReceiver();

        struct Step { const char* uri; const char* source; };
        const QString tsUri = QString("mpegts://0.0.0.0:%1").arg(_widePort);
        const Step steps[] = {
            {nullptr, VideoSettings::videoSourceUDPH264},
            {"rtsp://127.0.0.1:1/none", VideoSettings::videoSourceRTSP},
            {nullptr, VideoSettings::videoSourceMPEGTS},
            {"tcp://127.0.0.1:1", VideoSettings::videoSourceTCP},
            // A type the source setting has no name for: the address as it is, the
            // source left as it was.
            {"udp://0.0.0.0:1", VideoSettings::videoSourceTCP},
        };
        for (int i = 0; i < 5; ++i) {
            camera(vehicle)->setCurrentStream(i);
            const QString uri = steps[i].uri ? QString(steps[i].uri)
                                : i == 0     ? QString("udp://0.0.0.0:%1").arg(_eoPort)
                                             : tsUri;
            QTRY_COMPARE_WITH_TIMEOUT(eo->_uri, uri, 5000);
            QCOMPARE(int(eo->_rtspBufferMs), buffers[i] ? buffers[i] : userBuffer);
            QCOMPARE(settings()->videoSource()->rawValue().toString(), QString(steps[i].source));
            QCOMPARE(settings()->rtspBufferSizeMs()->rawValue().toInt(), userBuffer);
        }

        // A Kestrum radio: 350 ms, unless the user set the buffer himself.
        mavlink_message_t radio;
        mavlink_msg_radio_status_pack_chan(uint8_t(systemId), MAV_COMP_ID_RADIO, MAVLINK_COMM_0, &radio, 200, 180, 80, 90,
                                           80, 0, 0);
        other.fake.sendMessage(radio);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->isKestrum(), 5000);
        camera(vehicle)->setCurrentStream(0);
        QTRY_COMPARE_WITH_TIMEOUT(eo->_uri, QString("udp://0.0.0.0:%1").arg(_eoPort), 5000);
        QCOMPARE(int(eo->_rtspBufferMs), 350);
        QCOMPARE(settings()->rtspBufferSizeMs()->rawValue().toInt(), userBuffer);
        // The user's edit in the settings page.
        bufferFact->setRawValueGui(userBuffer + 40);
        QVERIFY(bufferFact->userOverride());
        QTRY_COMPARE_WITH_TIMEOUT(int(eo->_rtspBufferMs), userBuffer + 40, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(_eoWatch->streaming, 15000);

        // Back to the first vehicle: its camera's streams again, with the user's buffer.
        vehicles()->setActiveVehicle(first);
        QTRY_COMPARE_WITH_TIMEOUT(vehicles()->activeVehicle(), first, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->hasThermal(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->thermalVideoReceiver()->_uri, QString("mpegts://0.0.0.0:%1").arg(_irPort),
                                  5000);
        QCOMPARE(int(eo->_rtspBufferMs), userBuffer + 40);
    }

    void cleanupTestCase()
    {
        _first.reset();
        _eo.reset();
        _ir.reset();
        _wide.reset();
        MainThreadMessages::uninstall();
    }
};

int main(int argc, char* argv[])
{
    return runInsideApplication({argv[0]}, [&]() {
        VideoManagerCameraTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "VideoManagerCameraTest.moc"

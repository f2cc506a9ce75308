#pragma once

// A station with one vehicle over UDP loopback whose fake camera sits on component 100
// (or another camera component), the application settings the cameras read (parameter
// folder, video settings) in a folder of the test, and helpers to wait for the camera.

#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FakeCamera.h"
#include "FakeFtpServer.h"
#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "SettingsManager.h"
#include "VideoSettings.h"

#include <memory>

class CameraStation
{
public:
    explicit CameraStation(uint8_t sysId = 1)
        : fake(sysId, 1)
    {
        // The settings file of the test (photo log, capture choices) is its own.
        QSettings().clear();
        static CustomFirmwarePluginFactory factory;
        Q_UNUSED(factory)
        settings.setToolbox(nullptr);
        settings.appSettings()->savePath()->setRawValue(save.path());
        f.host.appSettingsValue = settings.appSettings();
        f.protocol.setCommandTimeouts(50, 300, 600);
        camera = std::make_unique<FakeCamera>(&fake);
        paramExt = std::make_unique<FakeParameterExtServer>(&fake);
    }

    ~CameraStation()
    {
        vehicle = nullptr;
    }

    // Connects the vehicle (heartbeats every 100 ms) and, when startCamera, the camera's
    // heartbeats; returns the vehicle.
    Vehicle* connect(bool startCamera = true)
    {
        link = f.connectVehicle(fake, QStringLiteral("udp"));
        if (!link) {
            return nullptr;
        }
        // Heartbeats with the mode the test holds for the fake vehicle.
        auto* timer = new QTimer(&fake);
        QObject::connect(timer, &QTimer::timeout, &fake, [this]() { fake.sendMessage(fake.heartbeat(baseMode, customMode)); });
        fake.sendMessage(fake.heartbeat(baseMode, customMode));
        timer->start(100);
        vehicle = f.waitForVehicle(fake.systemId());
        if (vehicle) {
            // A camera's parameter that its server never answers (a name past the 16
            // characters of the message) is given up after three tries of 3.5 s each; the
            // tests wait for that, so it is scaled down with the camera's own timings.
            vehicle->parameterExtManager()->setTimeScaleForTesting(10);
        }
        if (vehicle && startCamera) {
            camera->startHeartbeats(200);
        }
        return vehicle;
    }

    // The vehicle's own parameters and a file server where its registry would be (it has
    // none): the connect sequence then runs through in a few seconds and loads the
    // vehicle's registry, which the camera's file transfers wait for. Call before connect.
    void serveConnectSequence()
    {
        vehicleParams = std::make_unique<FakeParameterServer>(&fake);
        vehicleParams->addGeneratedParameters(1, 5);
        registryFtp = std::make_unique<FakeFtpServer>(&fake, 60);
    }

    OrvCameraManager* manager() const { return vehicle ? vehicle->cameraManager() : nullptr; }

    OrvCameraControl* waitForCamera(int timeoutMsecs = 5000)
    {
        WAIT_UNTIL(manager() && manager()->currentCameraInstance(), timeoutMsecs);
        return manager() ? manager()->currentCameraInstance() : nullptr;
    }

    QString parameterFolder() { return settings.appSettings()->parameterSavePath(); }

    // The camera on the payload link of the PX4 kit's instance (the fake binds
    // 127.0.0.1:14030+N, where the link sends from 14280+N), as component 100 of the
    // autopilot's system: it sends no autopilot heartbeat and leaves every command not
    // addressed to it unanswered. PX4 hands a message from the payload link on to the
    // station's link through a small buffer that holds two, so the camera sends one message
    // every 20 ms. The transport, or -1 when the link's port is taken.
    int standOnKitPayloadLink(int instance, int autopilotSystemId)
    {
        fake.setIdentity(autopilotSystemId, MAV_COMP_ID_CAMERA);
        FakeVehicle::CommandRule quiet;
        quiet.neverAnswer = true;
        fake.setDefaultCommandRule(quiet);
        const int transport = fake.addUdpTransport(static_cast<quint16>(14280 + instance), static_cast<quint16>(14030 + instance));
        if (transport >= 0) {
            fake.setUdpPacing(transport, 20);
        }
        return transport;
    }

    QTemporaryDir                               save;
    SettingsManager                             settings{nullptr, nullptr};
    VehicleFixture                              f;
    FakeVehicle                                 fake;
    std::unique_ptr<FakeCamera>                 camera;
    std::unique_ptr<FakeParameterExtServer>     paramExt;
    std::unique_ptr<FakeParameterServer>        vehicleParams;
    std::unique_ptr<FakeFtpServer>              registryFtp;
    LinkInterface*                              link = nullptr;
    Vehicle*                                    vehicle = nullptr;
    uint8_t                                     baseMode = 0;
    uint32_t                                    customMode = 0;
};

// The commands with the given ids the fake camera received, as "id:p1,p2,p3,p4,p5,p6,p7".
inline QStringList cameraCommands(const FakeCamera& camera, const QList<int>& ids)
{
    QStringList out;
    for (const FakeVehicle::ReceivedCommand& c : camera.commands()) {
        if (ids.contains(c.command)) {
            out << QStringLiteral("%1:%2,%3,%4,%5,%6,%7,%8").arg(c.command).arg(c.param1).arg(c.param2).arg(c.param3)
                       .arg(c.param4).arg(c.param5).arg(c.param6).arg(c.param7);
        }
    }
    return out;
}

inline QString lastCommand(const FakeCamera& camera, int id)
{
    const QStringList sent = cameraCommands(camera, { id });
    return sent.isEmpty() ? QString() : sent.last();
}

// The values of every parameter of the test camera's definition (data/testcam.xml), held
// by the camera's extended-parameter server on its component.
inline void serveTestCameraValues(FakeParameterExtServer& server, int componentId = MAV_COMP_ID_CAMERA)
{
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [](float v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u8 = [](uint8_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 1); };
    server.setValue(componentId, QStringLiteral("CAM_MODE"), MAV_PARAM_EXT_TYPE_UINT32, u32(0));
    server.setValue(componentId, QStringLiteral("CAM_EXPMODE"), MAV_PARAM_EXT_TYPE_UINT32, u32(0));
    server.setValue(componentId, QStringLiteral("CAM_EV"), MAV_PARAM_EXT_TYPE_REAL32, f32(0));
    server.setValue(componentId, QStringLiteral("CAM_ISO"), MAV_PARAM_EXT_TYPE_UINT32, u32(100));
    server.setValue(componentId, QStringLiteral("CAM_SHUTTERSPD"), MAV_PARAM_EXT_TYPE_REAL32, f32(0.01f));
    server.setValue(componentId, QStringLiteral("CAM_PHOTOFMT"), MAV_PARAM_EXT_TYPE_UINT32, u32(0));
    server.setValue(componentId, QStringLiteral("CAM_PHOTOQUAL"), MAV_PARAM_EXT_TYPE_UINT32, u32(1));
    server.setValue(componentId, QStringLiteral("CAM_VIDRES"), MAV_PARAM_EXT_TYPE_UINT32, u32(0));
    server.setValue(componentId, QStringLiteral("CAM_IMGDEST"), MAV_PARAM_EXT_TYPE_UINT8, u8(0));
    server.setValue(componentId, QStringLiteral("CAM_LASER"), MAV_PARAM_EXT_TYPE_UINT8, u8(0));
    server.setValue(componentId, QStringLiteral("CAM_VND_1"), MAV_PARAM_EXT_TYPE_UINT8, u8(0));
}

// The test camera's definition (the text of data/testcam.xml) as a gimbal camera's, under
// the given version: with the system modes Stow, Pilot, Track and POI (SYS_MODE, mode
// first) and the neutral modes Stow and Pilot (CAM_NEUTRAL).
inline QByteArray gimbalCameraDefinition(QByteArray testcam, int version, uint8_t mode)
{
    testcam.replace("version=\"12\"", "version=\"" + QByteArray::number(version) + "\"");
    testcam.replace("</parameters>",
                    "<parameter name=\"SYS_MODE\" type=\"uint8\" default=\"" + QByteArray::number(mode) + "\" control=\"0\">"
                    "<description>System Mode</description>"
                    "<options><option name=\"Stow\" value=\"0\" /><option name=\"Pilot\" value=\"1\" /><option name=\"Track\" value=\"2\" />"
                    "<option name=\"POI\" value=\"3\" /></options></parameter>"
                    "<parameter name=\"CAM_NEUTRAL\" type=\"uint8\" default=\"10\"><description>Neutral Mode</description>"
                    "<options><option name=\"Stow\" value=\"10\" /><option name=\"Pilot\" value=\"20\" /></options></parameter></parameters>");
    return testcam;
}

// The values of a camera of gimbalCameraDefinition: those of the test camera, SYS_MODE at
// mode and CAM_NEUTRAL at Stow.
inline void serveGimbalCameraValues(FakeParameterExtServer& server, uint8_t mode, int componentId = MAV_COMP_ID_CAMERA)
{
    serveTestCameraValues(server, componentId);
    const auto u8 = [](uint8_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 1); };
    server.setValue(componentId, QStringLiteral("SYS_MODE"), MAV_PARAM_EXT_TYPE_UINT8, u8(mode));
    server.setValue(componentId, QStringLiteral("CAM_NEUTRAL"), MAV_PARAM_EXT_TYPE_UINT8, u8(10));
}

// The test camera's definition has arrived and every one of its parameters has its
// value from the camera.
inline bool testCameraDefinitionLoaded(Vehicle* vehicle, OrvCameraControl* camera)
{
    if (!vehicle || !camera || camera->isBasic()) {
        return false;
    }
    ParameterExtManager* manager = vehicle->parameterExtManager();
    const QStringList names = manager->getParameterNames(static_cast<uint8_t>(camera->compID()));
    if (names.size() < 11) {
        return false;
    }
    for (const QString& name : names) {
        ParameterExt* param = manager->getParamExt(static_cast<uint8_t>(camera->compID()), name);
        if (!param || !param->done()) {
            return false;
        }
    }
    return camera->paramComplete();
}

// What the camera manager and the gimbal manager add to every message of their vehicle.
// The vehicle hands each message of its system to both through its
// mavlinkMessageReceived signal; this measures that delivery against the same delivery
// into a receiver whose slot does nothing, in the same run:
//
// BM_NoOpReceiver / BM_CameraManager / BM_CameraAndGimbal: a rotating mix of a
//   vehicle's telemetry (attitude, position, status, VFR HUD, GPS, heartbeat, battery,
//   altitude), which both managers look at and pass by; the manager has one camera.
// BM_CameraMessages: the camera's own messages (heartbeat, capture status, settings,
//   storage information, tracking image status) routed to its camera control, the
//   camera manager's heavier path.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "BenchSupport.h"
#include "MessageDispatchBench.h"
#include "CustomFirmwarePlugin.h"
#include "GimbalManager.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

namespace {

QCoreApplication* app()
{
    static CustomFirmwarePluginFactory factory;     // the build's cameras
    Q_UNUSED(factory)
    return BenchSupport::application("bench_camera_dispatch", BenchSupport::ConfigHome::Temporary);
}

constexpr int kSys = 3;
constexpr int kCamera = MAV_COMP_ID_CAMERA;


QList<mavlink_message_t> cameraMessages()
{
    QList<mavlink_message_t> list;
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack(kSys, kCamera, &m, MAV_TYPE_CAMERA, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    list << m;
    mavlink_msg_camera_capture_status_pack(kSys, kCamera, &m, 0, 0, 0, 0, 0, 0, 12, 0);
    list << m;
    mavlink_msg_camera_settings_pack(kSys, kCamera, &m, 0, CAMERA_MODE_IMAGE, 1.0f, NAN, 0);
    list << m;
    mavlink_msg_storage_information_pack(kSys, kCamera, &m, 0, 1, 1, STORAGE_STATUS_READY, 32000, 1000, 31000, 10, 20, 0, "", 0);
    list << m;
    mavlink_msg_camera_tracking_image_status_pack(kSys, kCamera, &m, 0, CAMERA_TRACKING_STATUS_FLAGS_IDLE, 0, 0, NAN, NAN, NAN,
                                                   NAN, NAN, NAN, 0);
    list << m;
    return list;
}

// A vehicle whose camera manager knows one camera on component 100.
Vehicle* vehicleWithCamera(VehicleBenchStation& station)
{
    Vehicle* vehicle = station.heardVehicle(kSys);
    if (!vehicle || !vehicle->cameraManager()) {
        return nullptr;
    }
    OrvCameraManager* manager = vehicle->cameraManager();
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack(kSys, kCamera, &m, MAV_TYPE_CAMERA, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    emit vehicle->mavlinkMessageReceived(m);
    mavlink_camera_information_t info {};
    qstrncpy(reinterpret_cast<char*>(info.vendor_name), "Skyloom Optics", sizeof(info.vendor_name));
    qstrncpy(reinterpret_cast<char*>(info.model_name), "Bench Cam", sizeof(info.model_name));
    info.flags = CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO;
    info.focal_length = 10;
    info.sensor_size_h = 6.4f;
    info.sensor_size_v = 4.8f;
    info.resolution_h = 1920;
    info.resolution_v = 1080;
    mavlink_msg_camera_information_encode(kSys, kCamera, &m, &info);
    emit vehicle->mavlinkMessageReceived(m);
    QCoreApplication::processEvents();
    return manager->cameras()->count() == 1 ? vehicle : nullptr;
}

void deliver(benchmark::State& state, const QList<QObject*>& receivers, const QList<mavlink_message_t>& messages)
{
    Emitter emitter;
    for (QObject* receiver : receivers) {
        // The managers take the vehicle's messages in protected slots, as the vehicle's
        // own connection reaches them.
        if (auto* manager = qobject_cast<OrvCameraManager*>(receiver)) {
            QObject::connect(&emitter, SIGNAL(mavlinkMessageReceived(mavlink_message_t)), manager, SLOT(_mavlinkMessageReceived(mavlink_message_t)));
        } else if (auto* gimbal = qobject_cast<GimbalManager*>(receiver)) {
            QObject::connect(&emitter, &Emitter::mavlinkMessageReceived, gimbal, &GimbalManager::handleMavlinkMessages);
        } else if (auto* noOp = qobject_cast<NoOpReceiver*>(receiver)) {
            QObject::connect(&emitter, &Emitter::mavlinkMessageReceived, noOp, &NoOpReceiver::handleMavlinkMessages);
        }
    }
    int i = 0;
    for (auto _ : state) {
        emit emitter.mavlinkMessageReceived(messages[i]);
        i = (i + 1) % messages.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NoOpReceiver(benchmark::State& state)
{
    app();
    NoOpReceiver receiver;
    deliver(state, { &receiver }, telemetryMix(kSys));
}
BENCHMARK(BM_NoOpReceiver);

void BM_CameraManager(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = vehicleWithCamera(station);
    if (!vehicle) {
        state.SkipWithError("no vehicle with a camera");
        return;
    }
    deliver(state, { vehicle->cameraManager() }, telemetryMix(kSys));
}
BENCHMARK(BM_CameraManager);

void BM_CameraAndGimbal(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = vehicleWithCamera(station);
    if (!vehicle) {
        state.SkipWithError("no vehicle with a camera");
        return;
    }
    deliver(state, { vehicle->cameraManager(), vehicle->gimbalManager() }, telemetryMix(kSys));
}
BENCHMARK(BM_CameraAndGimbal);

void BM_CameraMessages(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = vehicleWithCamera(station);
    if (!vehicle) {
        state.SkipWithError("no vehicle with a camera");
        return;
    }
    const QList<mavlink_message_t> all = cameraMessages();
    const int only = static_cast<int>(state.range(0));
    deliver(state, { vehicle->cameraManager(), vehicle->gimbalManager() }, only < 0 ? all : QList<mavlink_message_t>({ all[only] }));
}
// -1: the five in turn; 0 heartbeat, 1 capture status, 2 settings, 3 storage, 4 tracking.
BENCHMARK(BM_CameraMessages)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

} // namespace

#include "bench_CameraDispatch.moc"

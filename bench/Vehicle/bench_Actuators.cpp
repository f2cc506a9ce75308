// The actuator page's model from PX4's own quadrotor actuator metadata (the autopilot
// kit's actuators.json.xz, read at run time) over a vehicle holding a quadrotor's
// actuator parameters, and the airframe picture of its four motors.
//
// BM_ActuatorModelFromMetadata: a fresh model reads the metadata file and builds its
// output groups, geometry, picture list and actuator test (Actuators::load + init).
// BM_GeometryPicture: the 400 x 300 picture of the quadrotor's geometry.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Actuators.h"
#include "BenchSupport.h"
#include "FakeVehicle.h"
#include "GeometryImage.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

#include <cstring>

namespace {

// A GUI application (the picture is a pixmap) on the offscreen platform, with the
// run's own temporary and settings folders.
QCoreApplication* app()
{
    // Qt allows one application object per process, so the first call builds it and later calls
    // return the same one. The folder is static too, because the environment variables set below
    // name it for the rest of the run.
    static QTemporaryDir tempDir;
    static QGuiApplication* instance = nullptr;
    if (!instance) {
        // The environment has to be in place before the constructor runs: QGuiApplication picks
        // its platform plugin there, and without "offscreen" it would look for a display.
        qputenv("TMPDIR", QFile::encodeName(tempDir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tempDir.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps a reference to argc and the argv pointer, so both must live as
        // long as the application, hence static.
        static int argc = 1;
        static char name[] = "bench_actuators";
        static char* argv[] = { name, nullptr };
        instance = new QGuiApplication(argc, argv);
        BenchSupport::useProgramLogging();
    }
    return instance;
}

// The value is held as a float even for integer parameters; the flag decides how parameterStream
// encodes it.
struct Param { QByteArray name; float value; bool integer; };

// Builds 53 parameters: 5 general ones, 8 for each of 4 rotors and 16 output functions.
QList<Param> quadParameters()
{
    QList<Param> params = { { "CA_AIRFRAME", 0, true }, { "CA_ROTOR_COUNT", 4, true }, { "CA_R_REV", 0, true },
                            { "PWM_MAIN_REV", 0, true }, { "CA_SV_CS_COUNT", 0, true } };
    // Each row is x, y and the _KM value. The positions, and the sign split between the first two
    // rotors and the last two, match the geometry drawn in BM_GeometryPicture.
    const float rotors[4][3] = { { 0.15f, 0.25f, 0.05f }, { -0.15f, -0.19f, 0.05f }, { 0.15f, -0.22f, -0.05f }, { -0.15f, 0.2f, -0.05f } };
    for (int i = 0; i < 4; i++) {
        const QByteArray r = "CA_ROTOR" + QByteArray::number(i);
        params += { { r + "_PX", rotors[i][0], false }, { r + "_PY", rotors[i][1], false }, { r + "_PZ", 0, false },
                    { r + "_KM", rotors[i][2], false }, { r + "_AX", 0, false }, { r + "_AY", 0, false }, { r + "_AZ", -1, false },
                    { "CA_R" + QByteArray::number(i) + "_SLEW", 0, false } };
    }
    for (int i = 1; i <= 16; i++) {
        // Outputs 1 to 4 get 101 to 104, and outputs 5 to 16 get 0.
        params.append({ "PWM_MAIN_FUNC" + QByteArray::number(i), i <= 4 ? 100.f + i : 0.f, true });
    }
    return params;
}

// Encodes each parameter as one PARAM_VALUE frame carrying the total count and its own index,
// which is how a receiver can tell that the set is complete.
QByteArray parameterStream(uint8_t systemId, const QList<Param>& params)
{
    QByteArray bytes;
    for (int i = 0; i < params.count(); i++) {
        // The zeroed 17th byte keeps the id terminated even when strncpy copies a full 16
        // characters. The longest name here, PWM_MAIN_FUNC16, has 15.
        char id[17] = {};
        strncpy(id, params[i].name.constData(), 16);
        float wire = params[i].value;
        MAV_PARAM_TYPE type = MAV_PARAM_TYPE_REAL32;
        if (params[i].integer) {
            const int32_t n = static_cast<int32_t>(params[i].value);
            // An integer travels as its raw bits in the float field, not as a converted number: 4
            // goes out as the 32-bit integer 4, not as 4.0f. The type sent with it tells the
            // receiver which reading applies.
            memcpy(&wire, &n, 4);
            type = MAV_PARAM_TYPE_INT32;
        }
        mavlink_message_t m;
        mavlink_msg_param_value_pack_chan(systemId, 1, MAVLINK_COMM_1, &m, id, wire, type,
                                          static_cast<uint16_t>(params.count()), static_cast<uint16_t>(i));
        FakeVehicle::finalize(m, systemId, 1, static_cast<uint8_t>(i), false);
        bytes += FakeVehicle::frame(m);
    }
    return bytes;
}

// The kit's metadata unpacked into dir; empty without the kit.
QString kitMetadata(QTemporaryDir& dir)
{
    const QString packed = QStringLiteral(SKYLOOM_SOURCE_DIR "/../../shared/px4-sitl/etc/extras/actuators.json.xz");
    const QString shared = QStringLiteral("/work/shared/px4-sitl/etc/extras/actuators.json.xz");
    const QString source = QFile::exists(packed) ? packed : shared;
    if (!QFile::exists(source)) {
        return QString();
    }
    QProcess xz;
    // With -dc, xz writes the unpacked text to standard output and leaves the kit's file alone.
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), source });
    xz.waitForFinished(10000);
    QFile out(dir.filePath(QStringLiteral("actuators.json")));
    out.open(QIODevice::WriteOnly);
    out.write(xz.readAllStandardOutput());
    // The returned path lies inside dir, so the caller must keep dir alive while the file is in
    // use.
    return out.fileName();
}

// On null the benchmark state already carries its skip reason, so the caller only has to return.
Vehicle* quadVehicle(VehicleBenchStation& station, benchmark::State& state)
{
    Vehicle* vehicle = station.heardVehicle(1);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return nullptr;
    }
    // The stream uses system id 1, the same as the heartbeat above, and goes straight into the
    // protocol object rather than through a socket. Pending events then run before readiness is
    // checked.
    station.protocol.receiveBytes(station.link, parameterStream(1, quadParameters()));
    QCoreApplication::processEvents();
    if (!vehicle->parameterManager()->parametersReady()) {
        state.SkipWithError("parameters not ready");
        return nullptr;
    }
    return vehicle;
}

void BM_ActuatorModelFromMetadata(benchmark::State& state)
{
    app();
    QTemporaryDir dir;
    const QString metadata = kitMetadata(dir);
    if (metadata.isEmpty()) {
        state.SkipWithError("the PX4 autopilot kit is not here");
        return;
    }
    VehicleBenchStation station;
    Vehicle* vehicle = quadVehicle(station, state);
    if (!vehicle) {
        return;
    }
    for (auto _ : state) {
        // The model is local to the loop body, so its construction and destruction count in the
        // measured time along with load and init.
        Actuators actuators(nullptr, vehicle);
        actuators.load(metadata);
        actuators.init();
        // Four matches CA_ROTOR_COUNT; the check stops the run from reporting times for a model
        // that was not fully built.
        if (!actuators.showUi() || actuators.mixer()->geometry().count() != 4) {
            state.SkipWithError("no quadrotor geometry");
            return;
        }
    }
}
BENCHMARK(BM_ActuatorModelFromMetadata)->Unit(benchmark::kMillisecond);

void BM_GeometryPicture(benchmark::State& state)
{
    app();
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    QList<ActuatorGeometry> quad;
    const float positions[4][2] = { { 0.15f, 0.25f }, { -0.15f, -0.19f }, { 0.15f, -0.22f }, { -0.15f, 0.2f } };
    for (int i = 0; i < 4; i++) {
        ActuatorGeometry g;
        g.type = ActuatorGeometry::Type::Motor;
        g.index = i;
        g.labelIndexOffset = 1;
        g.position.x = positions[i][0];
        g.position.y = positions[i][1];
        g.spinDirection = i < 2 ? ActuatorGeometry::SpinDirection::CounterClockWise : ActuatorGeometry::SpinDirection::ClockWise;
        quad.append(g);
    }
    // The geometry is handed over once before the loop, leaving only the picture request to be
    // timed.
    provider->actuators() = quad;
    for (auto _ : state) {
        const QPixmap pixmap = provider->requestPixmap(QString(), nullptr, QSize(400, 300));
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}
BENCHMARK(BM_GeometryPicture)->Unit(benchmark::kMillisecond);

} // namespace

/*
 * Times a camera control's work on a 200-parameter definition and on a photo log read at startup
 * and extended by new photos. One station with one vehicle, built on first use, serves the
 * benchmarks that need a camera; each of them makes its own controls on that vehicle and drops
 * them again. The definition goes from generated XML into the loader, with a bare XML pass over
 * the same text as the peer. The photo log goes through the settings: it is stored first, and the
 * control takes it up when told of flight 77.
 */
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QXmlStreamReader>

#include "Fact.h"
#include "OrvCameraControl.h"
#include "ParameterExtManager.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

// Reaches the camera control's loader and option rules, as its tests do.
class OrvCameraControlTest
{
public:
    static bool load(OrvCameraControl* camera, QByteArray bytes) { return camera->_loadCameraDefinitionFile(bytes); }
    static void updateRanges(OrvCameraControl* camera, Fact* fact) { camera->_updateRanges(fact, false); }
    static void writePhotoLog(OrvCameraControl* camera) { camera->_photoLogWriteLocked(); }
};

namespace {

// A definition of 200 parameters: every fourth one has options that exclude the next
// and limit the choices of the one after it.
QByteArray definition200()
{
    QByteArray xml = "<?xml version=\"1.0\"?><mavlinkcamera><definition version=\"1\"><model>Bench</model>"
                     "<vendor>Skyloom</vendor></definition><parameters>";
    for (int i = 0; i < 200; i++) {
        const QByteArray name = "CAM_P" + QByteArray::number(i);
        xml += "<parameter name=\"" + name + "\" type=\"uint32\" default=\"0\"><description>Parameter " + QByteArray::number(i)
               + "</description><options>";
        for (int o = 0; o < 4; o++) {
            xml += "<option name=\"Option " + QByteArray::number(o) + "\" value=\"" + QByteArray::number(o) + "\">";
            // The bound keeps both named parameters inside the definition. CAM_P100, for example,
            // excludes CAM_P101 in each of its four options and limits CAM_P102 to Option 0 and
            // Option 1 while CAM_P101 is 0. The last parameter with such rules is CAM_P196, which
            // reaches as far as CAM_P198.
            if (i % 4 == 0 && i + 2 < 200) {
                xml += "<exclusions><exclude>CAM_P" + QByteArray::number(i + 1) + "</exclude></exclusions>"
                       "<parameterranges><parameterrange parameter=\"CAM_P" + QByteArray::number(i + 2)
                       + "\" condition=\"CAM_P" + QByteArray::number(i + 1) + "=0\"><roption name=\"Option 0\" value=\"0\"/>"
                       "<roption name=\"Option 1\" value=\"1\"/></parameterrange></parameterranges>";
            }
            xml += "</option>";
        }
        xml += "</options></parameter>";
    }
    xml += "</parameters></mavlinkcamera>";
    return xml;
}

struct CameraBench {
    // The order matters: the application first moves the settings to a temporary folder, the
    // logging call then writes its rules into those settings, and the station comes last, with
    // debug output already off.
    CameraBench()
    {
        BenchSupport::application("bench_camera", BenchSupport::ConfigHome::Temporary);
        BenchSupport::quietProgramLogging();
        station = std::make_unique<VehicleBenchStation>();
        vehicle = station->heardVehicle(1);
    }
    // The caller owns the control and gives it back through drop(). All fields of the information
    // but the capture flag are zero, so it names no definition file; the benchmarks pass the
    // definition in themselves.
    OrvCameraControl* camera(int compId)
    {
        mavlink_camera_information_t info{};
        info.flags = CAMERA_CAP_FLAGS_CAPTURE_IMAGE;
        return new OrvCameraControl(&info, vehicle, compId, nullptr);
    }
    void drop(OrvCameraControl* camera)
    {
        camera->prepareDelete();
        delete camera;
    }
    std::unique_ptr<VehicleBenchStation> station;
    // Borrowed from the station, so it is valid only while the station lives.
    Vehicle* vehicle = nullptr;
};

CameraBench& bench()
{
    // The process can have only one application, so the set-up is shared. Callers fetch it before
    // their timed loop, which keeps its cost out of the figures.
    static CameraBench b;
    return b;
}

void BM_DefinitionXmlReader(benchmark::State& state)
{
    const QByteArray xml = definition200();
    for (auto _ : state) {
        QXmlStreamReader reader(xml);
        int elements = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                elements++;
            }
        }
        benchmark::DoNotOptimize(elements);
    }
}
BENCHMARK(BM_DefinitionXmlReader)->Unit(benchmark::kMillisecond);

void BM_DefinitionLoad(benchmark::State& state)
{
    const QByteArray xml = definition200();
    CameraBench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        // A new control for each pass, so that no load meets the settings of the one before;
        // making and dropping it is not timed.
        OrvCameraControl* camera = b.camera(MAV_COMP_ID_CAMERA);
        state.ResumeTiming();
        const bool loaded = OrvCameraControlTest::load(camera, xml);
        state.PauseTiming();
        if (!loaded || camera->cameraSettings().size() != 200) {
            state.SkipWithError("definition not loaded");
        }
        b.drop(camera);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DefinitionLoad)->Unit(benchmark::kMillisecond);

void BM_UpdateRangesPerChange(benchmark::State& state)
{
    CameraBench& b = bench();
    OrvCameraControl* camera = b.camera(MAV_COMP_ID_CAMERA2);
    OrvCameraControlTest::load(camera, definition200());
    // 100 is a multiple of 4, so this parameter's options carry exclusions and ranges. Its value
    // runs 0, 1, 2, 3, 0 and so on, so each pass after the first changes it to another valid
    // option.
    Fact* fact = camera->getFact(QStringLiteral("CAM_P100"));
    int value = 0;
    for (auto _ : state) {
        // As the camera reports it: no write goes out.
        fact->_containerSetRawValue(value++ % 4);
        OrvCameraControlTest::updateRanges(camera, fact);
    }
    b.drop(camera);
}
BENCHMARK(BM_UpdateRangesPerChange)->Unit(benchmark::kMicrosecond);

// A stored photo log of the given number of photos of one camera, in the settings file.
void storePhotoLog(int compId, int entries)
{
    mavlink_camera_image_captured_t image{};
    image.lat = 473977420;
    image.lon = 85455940;
    QStringList log;
    for (int i = 0; i < entries; i++) {
        image.image_index = i;
        const QByteArray url = "photos/77_IMG_" + QByteArray::number(i) + ".jpg";
        // Clears what the previous name left, so that the shorter or equal text copied next ends
        // in zero bytes.
        memset(image.file_url, 0, sizeof(image.file_url));
        memcpy(image.file_url, url.constData(), size_t(url.size()));
        QByteArray record(reinterpret_cast<const char*>(&image), int(sizeof(image)));
        record.append('\0');
        log << QString::fromLatin1(record.toBase64());
    }
    // The 1 is the id of the vehicle the station heard. The call replaces the whole list, so 0
    // entries empties a log stored earlier. The application must exist by now, or the settings
    // would not be the run's own.
    QSettings().setValue(QStringLiteral("photoLog_1_%1").arg(compId), log);
}

// Without an event loop the objects a run deletes later (trigger points, timers) would
// pile up, and every later deletion searches the growing queue.
void settleEvents()
{
    // Ordinary events go first, since handling them may schedule further deletions; the second
    // call names DeferredDelete because the first does not carry those out when no event loop
    // runs.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_StartupWithPhotoLog(benchmark::State& state)
{
    CameraBench& b = bench();
    const int entries = static_cast<int>(state.range(0));
    // Stored once, as the passes only read it. Each photo benchmark has a component id of its own,
    // so their logs do not mix.
    storePhotoLog(MAV_COMP_ID_CAMERA3, entries);
    for (auto _ : state) {
        OrvCameraControl* camera = b.camera(MAV_COMP_ID_CAMERA3);
        camera->onFlightUUIDChanged(77);
        state.PauseTiming();
        if (camera->photoLogSize() != entries) {
            state.SkipWithError("photo log not loaded");
        }
        // The vehicle outlives the camera, so trigger points left on it would add up from pass to
        // pass.
        b.vehicle->clearCameraTriggerPoints();
        b.drop(camera);
        settleEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupWithPhotoLog)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new photo reported by a camera whose log already holds the given number of photos:
// with write = 0 what the report costs (its record waits for the batched write), with
// write = 1 the report and the write of the log it then makes, as after every photo of
// a slow time lapse.
void BM_AddPhotoToPhotoLog(benchmark::State& state)
{
    CameraBench& b = bench();
    const int entries = static_cast<int>(state.range(0));
    const bool write = state.range(1) != 0;
    // Stored anew on each call of this function, so photos added by an earlier call do not count
    // towards the starting size.
    storePhotoLog(MAV_COMP_ID_CAMERA4, entries);
    OrvCameraControl* camera = b.camera(MAV_COMP_ID_CAMERA4);
    camera->onFlightUUIDChanged(77);
    mavlink_camera_image_captured_t image{};
    image.lat = 473977420;
    image.lon = 85455940;
    // The stored log holds indexes 0 to 9999, so the first new photo is 10000. A repeated index
    // would not count as new, and the log grows by one photo per pass.
    int index = entries;
    for (auto _ : state) {
        state.PauseTiming();
        image.image_index = index++;
        const QByteArray url = "photos/77_IMG_" + QByteArray::number(image.image_index) + ".jpg";
        memset(image.file_url, 0, sizeof(image.file_url));
        memcpy(image.file_url, url.constData(), size_t(url.size()));
        state.ResumeTiming();
        if (!camera->handleImageCapture(image)) {
            state.SkipWithError("photo not new");
        }
        if (write) {
            OrvCameraControlTest::writePhotoLog(camera);
        }
    }
    b.vehicle->clearCameraTriggerPoints();
    b.drop(camera);
    settleEvents();
}
BENCHMARK(BM_AddPhotoToPhotoLog)->Args({ 10000, 0 })->Args({ 10000, 1 })->Unit(benchmark::kMicrosecond);

} // namespace

// The fly view's frame time with 1000 ADS-B aircraft on its map, against the same map
// empty, in one run. The map is panned a little before every frame, so each frame places
// and draws every icon anew, as while the operator drags the map or the view follows the
// vehicle; the frames come back to back (the next pan is made as a frame is shown). The
// aircraft report once a second meanwhile, each report reaching the traffic manager on
// the GUI thread as the SBS-1 reader's reports do. The figures: the frames drawn a
// second, the mean frame time, the 99th percentile and the longest frame, and, for the
// 1000 aircraft, the frame time over the empty map's.
//
// The window is drawn offscreen in software. The program refuses root: run it as the
// test user, scripts/as-test-user.sh build/bench/Screens/TrafficIconsFrameBench

#include <QGeoCoordinate>
#include <QQuickItem>

#include "ADSBVehicle.h"
#include "ADSBVehicleManager.h"
#include "GuiThreadBench.h"
#include "QmlObjectListModel.h"
#include "Support/QuickItems.h"

namespace {

constexpr int kAircraft = 1000;
constexpr int kColumns = 40;
// The aircraft lie on a grid over this corner of the map, all in view at the zoom below.
const QGeoCoordinate kCentre(50.20, 4.30);
constexpr double kZoom = 10.0;
constexpr double kSpacingDegrees = 0.012;

using GuiThreadBench::Station;
Station* g_station = nullptr;
QQuickItem* g_map = nullptr;
double g_emptyMapFrameMs = 0;

bool openWindow(Station& station)
{
    if (!orvApp()->initForNormalAppBoot()) {
        station.error = QStringLiteral("the program's window did not start");
        return false;
    }
    station.window = orvApp()->mainRootWindow();
    station.window->resize(1280, 800);
    GuiThreadBench::waitFor([&station]() { return station.window->isExposed(); }, 5000);
    GuiThreadBench::waitFor([&station]() {
        auto* map = qobject_cast<QQuickItem*>(findNamed(station.window->contentItem(), QStringLiteral("flyViewMap")));
        return map && map->isVisible() && map->width() > 0;
    }, 10000);
    g_map = qobject_cast<QQuickItem*>(findNamed(station.window->contentItem(), QStringLiteral("flyViewMap")));
    if (!g_map) {
        station.error = QStringLiteral("the fly view's map is not shown");
        return false;
    }
    g_map->setProperty("followVehicle", false);
    g_map->setProperty("zoomLevel", kZoom);
    g_map->setProperty("center", QVariant::fromValue(kCentre));
    return true;
}

ADSBVehicle::VehicleInfo_t report(int aircraft, int second)
{
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress = 0x400000u + static_cast<uint32_t>(aircraft);
    info.callsign = QStringLiteral("TFC%1").arg(aircraft, 4, 10, QLatin1Char('0'));
    const int row = aircraft / kColumns;
    const int column = aircraft % kColumns;
    // Each flies north-east at about 200 m/s.
    info.coordinate = QGeoCoordinate(kCentre.latitude() + (row - 12) * kSpacingDegrees * 0.6 + second * 0.0013,
                                     kCentre.longitude() + (column - kColumns / 2) * kSpacingDegrees + second * 0.0020);
    info.altitude = 3000 + aircraft * 5;
    info.heading = 45;
    info.alert = aircraft % 50 == 0;
    info.availability = ADSBVehicle::CallsignAvailable | ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable
                        | ADSBVehicle::HeadingAvailable | ADSBVehicle::AlertAvailable;
    return info;
}

void reportAll(int second)
{
    ADSBVehicleManager* traffic = orvApp()->toolbox()->adsbVehicleManager();
    for (int i = 0; i < kAircraft; i++) {
        traffic->adsbVehicleUpdate(report(i, second));
    }
}

void frames(benchmark::State& state, bool withTraffic)
{
    Station* opened = GuiThreadBench::openedStation(state, g_station);
    if (!opened) {
        return;
    }
    QQuickWindow* window = opened->window;
    ADSBVehicleManager* traffic = orvApp()->toolbox()->adsbVehicleManager();
    int second = 0;
    if (withTraffic) {
        reportAll(second);
        // Every aircraft has its icon on the map.
        GuiThreadBench::waitFor([]() {
            int icons = 0;
            for (QObject* child : g_map->findChildren<QObject*>()) {
                icons += child->objectName().startsWith(QLatin1String("adsbVehicle_")) ? 1 : 0;
            }
            return icons >= kAircraft;
        }, 30000);
    }
    const int aircraftShown = traffic->adsbVehicles()->count();
    if (withTraffic && aircraftShown != kAircraft) {
        state.SkipWithError("the aircraft did not all come");
        return;
    }
    const int seconds = static_cast<int>(state.range(0));

    std::vector<double> frameMs;
    frameMs.reserve(static_cast<size_t>(seconds) * 200);
    QElapsedTimer sinceFrame;
    int step = 0;
    // The next frame: the map a few pixels further, back and forth.
    auto pan = [&]() {
        const double offset = ((step++ % 40) < 20 ? 1 : -1) * 0.0004;
        const QGeoCoordinate centre = g_map->property("center").value<QGeoCoordinate>();
        g_map->setProperty("center", QVariant::fromValue(QGeoCoordinate(centre.latitude(), centre.longitude() + offset)));
        window->update();
    };
    bool measuring = false;
    const QMetaObject::Connection shown = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&]() {
        if (measuring) {
            frameMs.push_back(sinceFrame.nsecsElapsed() / 1e6);
        }
        sinceFrame.start();
        QMetaObject::invokeMethod(window, pan, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    QTimer reports;
    reports.setInterval(1000);
    QObject::connect(&reports, &QTimer::timeout, [&]() {
        if (withTraffic) {
            reportAll(++second);
        }
    });

    for (auto _ : state) {
        // A second to settle into back-to-back frames, then the measured seconds.
        pan();
        GuiThreadBench::waitFor([]() { return false; }, 1000);
        frameMs.clear();
        measuring = true;
        reports.start();
        const double wallMs = GuiThreadBench::spinEventLoop(seconds * 1000);
        measuring = false;
        reports.stop();
        state.SetIterationTime(wallMs / 1e3);
        std::vector<double> sorted = frameMs;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double ms : sorted) {
            total += ms;
        }
        const double mean = sorted.empty() ? 0 : total / double(sorted.size());
        state.counters["frames_per_s"] = double(sorted.size()) * 1000.0 / wallMs;
        state.counters["frame_ms"] = mean;
        state.counters["p99_frame_ms"] = sorted.empty() ? 0 : sorted[static_cast<size_t>(0.99 * double(sorted.size() - 1))];
        state.counters["longest_frame_ms"] = sorted.empty() ? 0 : sorted.back();
        state.counters["aircraft"] = aircraftShown;
        if (!withTraffic) {
            g_emptyMapFrameMs = mean;
        } else if (g_emptyMapFrameMs > 0) {
            state.counters["over_empty_map"] = mean / g_emptyMapFrameMs;
        }
    }
    QObject::disconnect(shown);
    // Let the last queued pan run before the counters go.
    GuiThreadBench::waitFor([]() { return false; }, 200);
}

} // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runInsideProgram<Station>(argc, argv, g_station, [](Station& station) {
        openWindow(station);
        const int seconds = 10;
        // The peer first: the map without traffic.
        benchmark::RegisterBenchmark("FlyViewFrames/empty_map", frames, false)
            ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FlyViewFrames/adsb_1000_icons", frames, true)
            ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    });
}

// One projection cycle's work for 100 and 1000 markers: the reprojection of every marker
// (done on the global thread pool every 30 ms), beside a peer that does the same through
// GeographicLib's local Cartesian frame; and the main thread's part, the smoothed places
// written into the marker model through its role.

#include "ArMarker.h"
#include "ArMarkerModel.h"
#include "GeoToImage.h"

#include <GeographicLib/LocalCartesian.hpp>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPointF>

#include <cmath>
#include <vector>

namespace {

const QGeoCoordinate kCamera(47.3977, 8.5456, 600.0);
const Eigen::Quaterniond kAttitude = Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()))
                                     * Eigen::Quaterniond(Eigen::AngleAxisd(-0.5, Eigen::Vector3d::UnitY()));

std::vector<QGeoCoordinate> markers(int count)
{
    std::vector<QGeoCoordinate> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(kCamera.atDistanceAndAzimuth(200.0 + 3.0 * i, (i * 37) % 360, -150.0));
    }
    return list;
}

void BM_Reprojection(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> list = markers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const QGeoCoordinate& marker : list) {
            const Eigen::Vector2d p =
                augmented_reality::geoCoordinateToRelativeImagePosition(marker, kCamera, kAttitude, 60.0, 34.0);
            sum += p.x() + p.y();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Reprojection)->Arg(100)->Arg(1000);

// The peer: the point in the camera's local frame from GeographicLib, then the same
// rotation and angle mapping.
void BM_ReprojectionGeographicLib(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> list = markers(static_cast<int>(state.range(0)));
    const double deg = M_PI / 180.0;
    for (auto _ : state) {
        const GeographicLib::LocalCartesian frame(kCamera.latitude(), kCamera.longitude(), kCamera.altitude());
        const Eigen::Quaterniond inverse = kAttitude.inverse();
        double sum = 0;
        for (const QGeoCoordinate& marker : list) {
            double east = 0, north = 0, up = 0;
            frame.Forward(marker.latitude(), marker.longitude(), marker.altitude(), east, north, up);
            const Eigen::Vector3d c = inverse * Eigen::Vector3d(north, east, -up);
            const double r = c.norm();
            const double azimuth = std::atan2(c.y(), c.x());
            const double polar = std::acos(c.z() / r);
            sum += azimuth / (60.0 * deg) + 0.5 + 0.5 - (polar - M_PI / 2) / (34.0 * deg);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReprojectionGeographicLib)->Arg(100)->Arg(1000);

// The main thread's part of a cycle: every marker's new place smoothed in through the
// model's role, which announces the change to the views.
void BM_ApplyToModel(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ArMarkerModel model(nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        auto* marker = new ArMarker(10);
        marker->setUid(QStringLiteral("m%1").arg(i));
        marker->setCoordinate(kCamera);
        model.addMarker(marker);
    }
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        for (int row = 0; row < count; ++row) {
            model.setData(model.getIndex(row), QPointF(0.3 + t, 0.6), ArMarkerModel::VideoPositionRole);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ApplyToModel)->Arg(100)->Arg(1000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

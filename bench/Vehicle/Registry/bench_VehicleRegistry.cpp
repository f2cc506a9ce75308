#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "Registry.h"
#include "RegistryFileLoader.h"
#include "VehicleHost.h"

// A save path with a cached model file and an override file, as a vehicle that
// delivered its registry and a user with an override have.
class BenchRegistryHost : public VehicleHost
{
public:
    BenchRegistryHost()
    {
        QDir(_dir.path()).mkpath(QStringLiteral("Config/RegistryCache"));
        write(QStringLiteral("Config/RegistryCache/Dudaro.json"),
              R"({"Vehicle":{"Model":{"type":"String","value":"Dudaro"},"VehicleType":{"type":"String","value":"VTOL"}},
                  "UI":{"HasHandrail":{"type":"Bool","value":true},"HasLTE":{"type":"Bool","value":false}},
                  "Mission":{"TakeoffAltitude":{"type":"RangedUnsignedInteger","value":{"min":15,"max":30,"default":20}}}})");
        write(QStringLiteral("Config/Override.json"), R"({"UI":{"HasAtak":{"type":"Bool","value":true}}})");
        setVehicleHost(this);
        // The loader's debug lines would be measured with it.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }
    ~BenchRegistryHost() override { setVehicleHost(nullptr); }

    QString savePath() override { return _dir.path(); }

private:
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
    }

    QTemporaryDir _dir;
};

// What a vehicle does when its model becomes known: base, class, override, model,
// cache and override files again.
static void BM_RegistryRefillForModel(benchmark::State& state)
{
    BenchRegistryHost host;
    Registry registry;
    for (auto _ : state) {
        RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
        RegistryFileLoader::loadFromVehicleModel(registry, VehicleIdentity::Dudaro);
        benchmark::DoNotOptimize(registry);
    }
}
BENCHMARK(BM_RegistryRefillForModel)->Unit(benchmark::kMicrosecond);

// What a vehicle does at creation: base, class and override files.
static void BM_RegistryBaseUpdate(benchmark::State& state)
{
    BenchRegistryHost host;
    Registry registry;
    for (auto _ : state) {
        RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_QUADROTOR);
        benchmark::DoNotOptimize(registry);
    }
}
BENCHMARK(BM_RegistryBaseUpdate)->Unit(benchmark::kMicrosecond);

// A copy of a filled registry, as readers outside the vehicle take one.
static void BM_RegistryCopy(benchmark::State& state)
{
    BenchRegistryHost host;
    Registry registry;
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    RegistryFileLoader::loadFromVehicleModel(registry, VehicleIdentity::Dudaro);
    for (auto _ : state) {
        Registry copy = registry;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RegistryCopy)->Unit(benchmark::kMicrosecond);

// One flag lookup, as every property read of the UI adapter does.
static void BM_RegistryFlagLookup(benchmark::State& state)
{
    BenchRegistryHost host;
    Registry registry;
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    const std::string key = "HasAtak";
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.getValue<bool>(Registry::Category::UI, key));
    }
}
BENCHMARK(BM_RegistryFlagLookup);

// The navigation-mode map lookup (a copy of the map).
static void BM_RegistryMapLookup(benchmark::State& state)
{
    BenchRegistryHost host;
    Registry registry;
    RegistryFileLoader::loadFromBaseType(registry, MAV_TYPE_FIXED_WING);
    RegistryFileLoader::loadFromVehicleModel(registry, VehicleIdentity::Dudaro);
    const std::string key = "NavigationModes";
    for (auto _ : state) {
        auto modes = registry.getValue<std::unordered_map<std::string, int32_t>>(Registry::Category::FlightController, key);
        benchmark::DoNotOptimize(modes);
    }
}
BENCHMARK(BM_RegistryMapLookup);

// Telemetry-rate fact updates, settings start-up and the unit conversions that
// labels call per item.

#include "Fact.h"
#include "FactEnvironment.h"
#include "FactGroup.h"
#include "SettingsManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Telemetry values change at message rate; a receiver stands for a QML binding.
void BM_FactSetRawValue(benchmark::State& state)
{
    // Argument 0 leaves the change signals on; argument 1 turns them off, and no tick follows
    // here, so the two rows compare a set with and without live signalling.
    const bool batched = state.range(0) != 0;
    Fact fact(1, QStringLiteral("altitude"), FactMetaData::Double);
    fact.setUnits(QStringLiteral("m"));
    fact.setSendValueChangedSignals(!batched);
    int received = 0;
    QObject::connect(&fact, &Fact::valueChanged, [&received](QVariant) { received++; });
    double value = 0;
    for (auto _ : state) {
        // Each pass sets a value different from the last, so no set repeats the stored one. Steps
        // of 0.5 are exact in a double.
        value += 0.5;
        fact.setRawValue(value);
    }
    // Reading the count after the loop keeps the receiver's work from being optimised away.
    benchmark::DoNotOptimize(received);
    state.SetLabel(batched ? "batched" : "live");
}
BENCHMARK(BM_FactSetRawValue)->Arg(0)->Arg(1);

// One batch tick of a group of 50 facts, half of them changed. Like a telemetry group the
// facts take their metadata from the group's metadata file, and each has a receiver
// standing for a QML binding.
QString writeGroupMetaData(const QTemporaryDir& dir, int count)
{
    // Names run f0, f1, ... and have to match those BenchGroup gives its facts, or the metadata
    // would not belong to them.
    QJsonArray facts;
    for (int i = 0; i < count; i++) {
        facts.append(QJsonObject{ { "name", QStringLiteral("f%1").arg(i) }, { "type", "double" },
                                  { "units", "m" }, { "decimalPlaces", 2 } });
    }
    const QJsonObject root{ { "fileType", "FactMetaData" }, { "version", 1 }, { "Orv.MetaData.Facts", facts } };
    const QString path = dir.filePath(QStringLiteral("Bench.FactMetaData.json"));
    QFile file(path);
    // An empty path reports a failed open or write. On success the QFile destructor closes and
    // flushes the file on return, before a group reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0) {
        return QString();
    }
    return path;
}

// Makes the group's update callable on demand, so the benchmark loop decides when a tick happens.
// The metadata file has to exist before construction, as its path goes straight to the base class.
class BenchGroup : public FactGroup
{
public:
    explicit BenchGroup(const QString& metaDataFile)
        : FactGroup(1000, metaDataFile)
    {
        for (int i = 0; i < 50; i++) {
            // The group is the QObject parent and deletes the facts; the list only borrows the
            // pointers. No units are set here, so they can only come from the metadata.
            auto* fact = new Fact(0, QStringLiteral("f%1").arg(i), FactMetaData::Double, this);
            _addFact(fact, fact->name());
            facts << fact;
        }
    }
    void tick() { _updateAllValues(); }
    QList<Fact*> facts;
};

void BM_FactGroupTick(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString metaDataFile = writeGroupMetaData(dir, 50);
    if (metaDataFile.isEmpty()) {
        state.SkipWithError("cannot write the group's metadata file");
        return;
    }
    BenchGroup group(metaDataFile);
    int received = 0;
    for (Fact* fact : group.facts) {
        QObject::connect(fact, &Fact::valueChanged, [&received](QVariant) { received++; });
    }
    double value = 0;
    for (auto _ : state) {
        value += 1;
        // Steps of two touch indices 0, 2, ... 48, which is 25 of the 50 facts.
        for (int i = 0; i < group.facts.count(); i += 2) {
            group.facts[i]->setRawValue(value);
        }
        group.tick();
    }
    // Checks the work as well as timing it: 1000 iterations must give exactly 25000 signals, so a
    // missing or doubled one fails the run. The unit "m" shows that the metadata file was applied.
    if (received != 25 * static_cast<int>(state.iterations()) || group.facts[0]->rawUnits() != QLatin1String("m")) {
        state.SkipWithError("the tick did not deliver one change per changed fact with its metadata");
    }
}
BENCHMARK(BM_FactGroupTick);

// From the toolbox hand-over to every setting of every group read from the file.
void BM_SettingsStartUp(benchmark::State& state)
{
    // The manager is built and destroyed inside the loop, so both count towards the time.
    for (auto _ : state) {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        int facts = 0;
        const QMetaObject* managerMeta = manager.metaObject();
        // Starting at propertyOffset skips properties inherited from base classes. Each remaining
        // one must hold a non-null QObject pointer, as group is used unchecked.
        for (int i = managerMeta->propertyOffset(); i < managerMeta->propertyCount(); i++) {
            QObject* group = managerMeta->property(i).read(&manager).value<QObject*>();
            const QMetaObject* meta = group->metaObject();
            for (int j = meta->propertyOffset(); j < meta->propertyCount(); j++) {
                // Properties of other types are skipped by type name; reading a matching one runs
                // its getter.
                if (QByteArray(meta->property(j).typeName()) == "Fact*") {
                    benchmark::DoNotOptimize(meta->property(j).read(group));
                    facts++;
                }
            }
        }
        state.counters["facts"] = facts;
    }
}
BENCHMARK(BM_SettingsStartUp)->Unit(benchmark::kMillisecond);

// A stored change: the write to the settings file.
void BM_SettingsFactWrite(benchmark::State& state)
{
    SettingsManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    Fact* fact = manager.flyViewSettings()->guidedMaximumAltitude();
    double value = 100;
    for (auto _ : state) {
        value += 1;
        fact->setRawValue(value);
    }
}
BENCHMARK(BM_SettingsFactWrite)->Unit(benchmark::kMicrosecond);

void BM_MetersToAppSettingsUnits(benchmark::State& state)
{
    SettingsManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    // Fixes the unit explicitly, so the result does not depend on a stored setting.
    manager.unitsSettings()->horizontalDistanceUnits()->setRawValue(0);
    double meters = 0;
    for (auto _ : state) {
        meters += 1;
        benchmark::DoNotOptimize(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters));
    }
}
BENCHMARK(BM_MetersToAppSettingsUnits);

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application object, so the directory outlives it and is removed last.
    QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("Skyloom"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Format, path and names must be set before the first QSettings object, because setPath does
    // not affect existing ones. Settings then land in the temporary directory.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    // Stored before any benchmark builds a SettingsManager.
    QSettings().setValue(QStringLiteral("savePath"), home.filePath(QStringLiteral("save")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

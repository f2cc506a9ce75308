#pragma once

// Shared by the plan item tests: settings in a private file, the map engine with a
// loopback terrain service of flat terrain (whose height and failures the test sets),
// the firmware plugins and offline vehicles of a given firmware and type, and plans
// made for them.

#include "MapTestSupport.h"

#include "ComplexMissionItem.h"
#include "CustomFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "LoopbackHttpServer.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"
#include "Vehicle.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <functional>
#include <memory>

class PlanItemTestBed
{
public:
    // Call from initTestCase.
    void start()
    {
        qputenv("HOME", _home.path().toUtf8());
        initFactTestApplication();
        server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (!request.path.startsWith("/api/v1/carpet") || failing) {
                response.status = request.path.startsWith("/api/v1/carpet") ? 500 : 404;
                return response;
            }
            const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
            const QStringList parts = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
            const double south = parts.value(0).toDouble(), west = parts.value(1).toDouble();
            const double north = parts.value(2).toDouble(), east = parts.value(3).toDouble();
            QList<QList<double>> rows;
            double lowest = terrainHeight;
            double highest = terrainHeight;
            for (int r = 0; r <= 10; ++r) {
                QList<double> row;
                for (int c = 0; c <= 10; ++c) {
                    const double height = terrainAt ? terrainAt(south + r * (north - south) / 10, west + c * (east - west) / 10)
                                                    : terrainHeight;
                    lowest = qMin(lowest, height);
                    highest = qMax(highest, height);
                    row << height;
                }
                rows << row;
            }
            response.body = carpetJson(south, west, north, east, rows, terrainAt ? lowest : terrainHeight,
                                       terrainAt ? highest : terrainHeight);
            response.delayMs = 20;
            return response;
        });
        qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(server->port()).toUtf8());
        settings = std::make_unique<MapTestSettings>();
        getOrvMapEngine()->init();
        static CustomFirmwarePluginFactory factory;
        Q_UNUSED(factory)
        plugins = std::make_unique<FirmwarePluginManager>(nullptr, nullptr);
    }

    // Call from cleanupTestCase.
    void stop()
    {
        vehicles.clear();
        plugins.reset();
        TerrainTileManager::destroyInstance();
        destroyMapEngine();
        settings.reset();
        server.reset();
    }

    // Call from init: a fresh terrain cache and service, persistence off.
    void reset()
    {
        TerrainTileManager::destroyInstance();
        terrainHeight = 432.5;
        terrainAt = nullptr;
        failing = false;
        server->requests.clear();
        settings->env.unitTestMode = false;
        settings->env.messages.clear();
        settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
        settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    }

    // Call from init of tests that edit plans: reset(), no terrain queries unless a test
    // asks for them, and new items at 50 m.
    void resetForEditing()
    {
        reset();
        settings->env.unitTestMode = true;
        planView()->defaultMissionItemAltitude()->setRawValue(50.0);
    }

    int carpetRequests() const
    {
        int count = 0;
        for (const auto& request : server->requests) {
            count += request.path.startsWith("/api/v1/carpet") ? 1 : 0;
        }
        return count;
    }

    PlanViewSettings* planView() const { return settings->manager->planViewSettings(); }

    // An offline vehicle of that firmware and type, kept until stop().
    Vehicle* vehicle(MAV_AUTOPILOT firmware, MAV_TYPE type)
    {
        vehicles.push_back(std::make_unique<Vehicle>(firmware, type, plugins.get()));
        return vehicles.back().get();
    }

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<MapTestSettings> settings;
    std::unique_ptr<FirmwarePluginManager> plugins;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    double terrainHeight = 432.5;   // flat terrain, metres AMSL
    // Terrain that is not flat: the height (metres AMSL) at a latitude and longitude.
    std::function<double(double, double)> terrainAt;
    bool failing = false;           // the service answers 500
};

// A complex item with nothing of its own: no coordinate, altitudes, distance or mission
// items, loading nothing. A test's pattern derives from it, names itself and overrides
// what the test looks at.
class StubComplexItem : public ComplexMissionItem
{
public:
    StubComplexItem(PlanMasterController* plan, QObject* parent)
        : ComplexMissionItem(plan, false, parent)
    {
    }

    double minAMSLAltitude() const override { return 0; }
    double maxAMSLAltitude() const override { return 0; }
    double complexDistance() const override { return 0; }
    bool load(const QJsonObject&, int, QString&) override { return false; }
    double greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }
    bool isSimpleItem() const override { return false; }
    bool isStandaloneCoordinate() const override { return false; }
    bool specifiesCoordinate() const override { return true; }
    bool specifiesAltitudeOnly() const override { return false; }
    QString commandDescription() const override { return QString(); }
    QString commandName() const override { return QString(); }
    QString abbreviation() const override { return QString(); }
    QGeoCoordinate coordinate() const override { return QGeoCoordinate(); }
    QGeoCoordinate exitCoordinate() const override { return QGeoCoordinate(); }
    double amslEntryAlt() const override { return qQNaN(); }
    double amslExitAlt() const override { return qQNaN(); }
    int sequenceNumber() const override { return 0; }
    double specifiedFlightSpeed() override { return qQNaN(); }
    double specifiedGimbalYaw() override { return qQNaN(); }
    double specifiedGimbalPitch() override { return qQNaN(); }
    bool exitCoordinateSameAsEntry() const override { return false; }
    void setCoordinate(const QGeoCoordinate&) override {}
    void setSequenceNumber(int) override {}
    int lastSequenceNumber() const override { return 0; }
    void save(QJsonArray&) override {}
    QString mapVisualQML() const override { return QString(); }
    void appendMissionItems(QList<MissionItem*>&, QObject*, int) override {}
    void applyNewAltitude(double) override {}
    double additionalTimeDelay() const override { return 0; }
};

// A file's bytes as they stand on disk (empty when it cannot be read), and a file
// written whole.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The i-th waypoint (1-based) of a grid plan: rows of 100, 0.0004 degrees apart, north
// of the planned home below.
inline QGeoCoordinate gridWaypoint(int i)
{
    return QGeoCoordinate(47.3978 + (i % 100) * 0.0004, 8.5456 + (i / 100) * 0.0004);
}

// A waypoint list (version 110: the planned home first) of n grid waypoints at 30 m.
inline QByteArray gridWaypointList(int n)
{
    QByteArray text = "ORV WPL 110\n0\t1\t0\t16\t0\t0\t0\t0\t47.397742\t8.545594\t488.0\t1\n";
    for (int i = 1; i <= n; ++i) {
        const QGeoCoordinate at = gridWaypoint(i);
        text += QByteArray::number(i) + "\t0\t3\t16\t0\t0\t0\t0\t" + QByteArray::number(at.latitude(), 'f', 7) + '\t'
                + QByteArray::number(at.longitude(), 'f', 7) + "\t30.0\t1\n";
    }
    return text;
}

// A plan view's plan for the bed's offline PX4 quadrotor, loaded from a list of n grid
// waypoints written into dir (null when it does not load).
inline std::unique_ptr<PlanMasterController> loadedGridPlan(PlanItemTestBed& bed, const QTemporaryDir& dir, int n)
{
    auto plan = std::make_unique<PlanMasterController>(bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    plan->setFlyView(false);
    plan->start();
    const QString path = dir.filePath(QStringLiteral("route%1.waypoints").arg(n));
    if (!writeFile(path, gridWaypointList(n)) || !plan->loadFromFile(path)) {
        return nullptr;
    }
    return plan;
}

// The plan without its digest, as the comparisons of "unchanged" need it.
inline QJsonObject planWithoutUuid(PlanMasterController& plan)
{
    QJsonObject json = plan.saveToJson().object();
    json.remove(QStringLiteral("UUID"));
    return json;
}

#include "VehicleScreen.h"

#include "CustomFirmwarePlugin.h"
#include "FakeParameterServer.h"
#include "LoopbackHttpServer.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "OrvCorePlugin.h"
#include "OrvMapEngine.h"
#include "ParameterCache.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "TerrainTileManager.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QQuickWindow>
#include <QScopeGuard>

#include <cmath>
#include <memory>

namespace {

const QString kEditor = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
// Flat ground under every item, as the loopback terrain service answers.
constexpr double kTerrain = 36.0;
const QGeoCoordinate kWaypoint(47.3977, 8.5456);
// While set, the terrain service answers every request with an error.
bool terrainFailing = false;

// Airframe ids of the models with their own actions, and of a model without.
constexpr int kRudA = 1005000;
constexpr int kVavE = 1005200;
constexpr int kGeneric = 4001;

} // namespace

// The editor of one mission command and of the takeoff, over real simple and takeoff
// items made for the offline-editing vehicle of a real multi-vehicle manager (or for a
// fake vehicle on UDP loopback where the vehicle's own airframe matters): what the
// operator types and picks lands in the item's facts and in the MAVLink item it
// appends.
class SimpleItemEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void altitudeModeSetsFrameAndAltitude_data();
    void altitudeModeSetsFrameAndAltitude();
    void terrainFrameItem();
    void waitingForTerrain();
    void waypointForTheVehicle_data();
    void waypointForTheVehicle();
    void parameterLeftAsItIs();
    void commandChosenFromTheTree();
    void modelCommandsWithoutTheAdvancedInterface_data();
    void modelCommandsWithoutTheAdvancedInterface();
    void choicesOfACommand();
    void allValuesEdited();
    void customActionChosenByName_data();
    void customActionChosenByName();
    void takeoffItem_data();
    void takeoffItem();

private:
    // The manager with its offline-editing vehicle of that model and a plan for it.
    void _startOffline(const QString& model);
    // A fake vehicle of that airframe as the station's active vehicle, and a plan for it.
    void _startConnected(int airframe);
    // The editor in a window, editing item.
    void _show(VisualMissionItem* item);
    // A new waypoint at that place for the offline-editing vehicle of that model, in the
    // editor; null when that failed.
    SimpleMissionItem* _openWaypoint(const QString& model, const QGeoCoordinate& at = kWaypoint);
    // Opens the command picker, turns to the category and clicks the command.
    void _pickCommand(const QString& category, const QString& command);
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    void _type(const QString& name, const QString& text);
    void _choose(const QString& comboName, const QString& choice);
    void _click(const QString& name);
    void _picture(const QString& name);
    // The item's MAVLink items, appended as for an upload.
    QList<MissionItem*> _append(VisualMissionItem* item);
    static QString _tag() { return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')); }

    ScreensEnvironment*                   _env = nullptr;
    // The advanced interface is on (the whole command tree offered) unless a test says.
    std::unique_ptr<OrvCorePlugin>        _plugin;
    std::unique_ptr<LoopbackHttpServer>   _terrain;
    std::unique_ptr<SettingsManager>      _settings;
    VehicleScreen                         _screen;
    std::unique_ptr<MissionCommandTree>   _tree;
    std::unique_ptr<FakeVehicle>          _fake;
    std::unique_ptr<FakeParameterServer>  _parameters;
    QTemporaryDir                         _cacheDir;
    std::unique_ptr<ParameterCache>       _cache;
    std::unique_ptr<QQuickWindow>         _window;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<MissionSettingsItem>  _settingsItem;
    std::unique_ptr<VisualMissionItem>    _item;
    QList<MissionItem*>                   _missionItems;
};

void SimpleItemEditorTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("SimpleItemEditorTest"));
    _plugin = std::make_unique<OrvCorePlugin>(nullptr, nullptr);
    _plugin->setShowAdvancedUI(true);
    ScreensGlobal::plugin = _plugin.get();
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _terrain = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (!request.path.startsWith("/api/v1/carpet") || terrainFailing) {
            response.status = request.path.startsWith("/api/v1/carpet") ? 500 : 404;
            return response;
        }
        const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(request.path)).query())
                                  .queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        QJsonArray rows;
        for (int r = 0; r < 11; ++r) {
            QJsonArray row;
            for (int c = 0; c < 11; ++c) {
                row.append(kTerrain);
            }
            rows.append(row);
        }
        const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { p.value(0).toDouble(), p.value(1).toDouble() } },
                                                           { "ne", QJsonArray { p.value(2).toDouble(), p.value(3).toDouble() } } } },
                                 { "stats", QJsonObject { { "min", kTerrain }, { "max", kTerrain }, { "avg", kTerrain } } },
                                 { "carpet", rows } };
        response.body = QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson();
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_terrain->port()).toUtf8());
    // The map engine (the terrain's) keeps the settings it starts with: one for all tests.
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
    getOrvMapEngine()->init();
}

void SimpleItemEditorTest::cleanupTestCase()
{
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    ScreensGlobal::settings = nullptr;
    ScreensGlobal::plugin = nullptr;
    _plugin.reset();
    _settings.reset();
    _terrain.reset();
    delete _env;
}

void SimpleItemEditorTest::init()
{
    terrainFailing = false;
    PlanViewSettings* planView = _settings->planViewSettings();
    planView->defaultMissionItemAltitude()->setRawValue(50.0);
    planView->vavCustomAction()->setRawValue(false);
    // The offline-editing vehicle starts as a fresh station's.
    for (Fact* fact : { _settings->appSettings()->offlineEditingVehicleModelIndex(), _settings->appSettings()->offlineEditingVehicleType(),
                        _settings->appSettings()->offlineEditingFirmwareType() }) {
        fact->setRawValue(fact->rawDefaultValue());
    }
}

void SimpleItemEditorTest::cleanup()
{
    qDeleteAll(_missionItems);
    _missionItems.clear();
    if (auto* quick = qobject_cast<QQuickItem*>(_screen.item)) {
        quick->setParentItem(nullptr);
    }
    delete _screen.item;
    _screen.item = nullptr;
    if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(_item.get())) {
        takeoff->deinit();
    }
    _item.reset();
    _settingsItem.reset();
    _plan.reset();
    _tree.reset();
    ScreensGlobal::commandTree = nullptr;
    _parameters.reset();
    _fake.reset();
    const QStringList messages = _screen.closeWindow(_window);
    _cache.reset();
    QCOMPARE(messages, QStringList());
}

void SimpleItemEditorTest::_startOffline(const QString& model)
{
    _screen.openOfflineEditingFixture(_settings->appSettings());
    MultiVehicleManager& manager = _screen.fixture->manager;
    Vehicle* vehicle = manager.offlineEditingVehicle();
    QVERIFY(vehicle);
    const int index = manager.knownVehicleModels().indexOf(model);
    QVERIFY2(index >= 0, qPrintable(model));
    manager.setKnownVehicleModelsIndex(index);
    _tree = std::make_unique<MissionCommandTree>(&_screen.fixture->firmwarePluginManager);
    ScreensGlobal::commandTree = _tree.get();
    _plan = std::make_unique<PlanMasterController>(vehicle);
    _settingsItem = std::make_unique<MissionSettingsItem>(_plan.get(), false, nullptr);
}

void SimpleItemEditorTest::_startConnected(int airframe)
{
    _screen.openOfflineEditingFixture(_settings->appSettings());
    VehicleFixture* fixture = _screen.fixture;
    _tree = std::make_unique<MissionCommandTree>(&fixture->firmwarePluginManager);
    ScreensGlobal::commandTree = _tree.get();
    _fake = std::make_unique<FakeVehicle>(7, 1);
    _parameters = std::make_unique<FakeParameterServer>(_fake.get());
    _parameters->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, airframe);
    QVERIFY(fixture->connectVehicle(*_fake, QStringLiteral("actions")));
    _fake->startHeartbeats(100);
    Vehicle* vehicle = fixture->waitForVehicle(7, 15000);
    QVERIFY(vehicle);
    _cache = std::make_unique<ParameterCache>(QDir(_cacheDir.path()), 200);
    vehicle->parameterManager()->setParameterCache(_cache.get());
    vehicle->parameterManager()->checkParamCache(0);
    // The manager makes the new vehicle the active one a little after creating it.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady() && fixture->manager.activeVehicle() == vehicle, 30000);
    _plan = std::make_unique<PlanMasterController>(vehicle);
    _settingsItem = std::make_unique<MissionSettingsItem>(_plan.get(), false, nullptr);
}

void SimpleItemEditorTest::_show(VisualMissionItem* item)
{
    _window.reset(new QQuickWindow);
    _window->resize(440, 800);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const QString error = _screen.create(QUrl(kEditor));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* editor = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(editor);
    editor->setProperty("missionItem", QVariant::fromValue<QObject*>(item));
    editor->setParentItem(_window->contentItem());
    editor->setWidth(_window->width());
}

SimpleMissionItem* SimpleItemEditorTest::_openWaypoint(const QString& model, const QGeoCoordinate& at)
{
    _startOffline(model);
    if (QTest::currentTestFailed()) {
        return nullptr;
    }
    auto* item = new SimpleMissionItem(_plan.get(), false, false, nullptr);
    _item.reset(item);
    item->setCoordinate(at);
    _show(item);
    return QTest::currentTestFailed() ? nullptr : item;
}

void SimpleItemEditorTest::_pickCommand(const QString& category, const QString& command)
{
    _click(QStringLiteral("commandButton"));
    QObject* picker = findNamed(_screen.item, QStringLiteral("commandPicker"));
    QVERIFY(picker);
    QTRY_VERIFY_WITH_TIMEOUT(picker->property("opened").toBool(), 15000);
    chooseInCombo(_window.get(), _named(QStringLiteral("commandCategoryCombo")), category);
    if (QTest::currentTestFailed()) {
        return;
    }
    _click(QStringLiteral("command ") + command);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->property("visible").toBool(), 15000);
}

void SimpleItemEditorTest::_type(const QString& name, const QString& text)
{
    QQuickItem* control = _named(name);
    QVERIFY2(control, qPrintable(name));
    typeIntoField(_window.get(), textFieldOf(control), text);
}

void SimpleItemEditorTest::_choose(const QString& comboName, const QString& choice)
{
    QQuickItem* combo = _named(comboName);
    QVERIFY2(combo, qPrintable(comboName));
    chooseInCombo(_window.get(), combo, choice);
}

void SimpleItemEditorTest::_click(const QString& name)
{
    QQuickItem* control = _named(name);
    QVERIFY2(control && control->isVisible(), qPrintable(name));
    clickItem(_window.get(), control);
}

void SimpleItemEditorTest::_picture(const QString& name)
{
    checkEditorPicture(_window.get(), qobject_cast<QQuickItem*>(_screen.item), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

QList<MissionItem*> SimpleItemEditorTest::_append(VisualMissionItem* item)
{
    qDeleteAll(_missionItems);
    _missionItems.clear();
    item->appendMissionItems(_missionItems, nullptr, 0);
    return _missionItems;
}

void SimpleItemEditorTest::altitudeModeSetsFrameAndAltitude_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param7");
    QTest::addColumn<QString>("help");

    QTest::newRow("HGT") << "HGT" << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << 80.0 << "Altitude relative to launch altitude";
    QTest::newRow("MSL") << "MSL" << int(MAV_FRAME_GLOBAL) << 80.0 << "Altitude above mean sea level";
    // Above terrain the vehicle is sent the height above sea level: terrain plus altitude.
    QTest::newRow("AGL") << "AGL" << int(MAV_FRAME_GLOBAL) << kTerrain + 80.0 << "Altitude above terrain\nActual AMSL altitude: 116.0 m";
}

void SimpleItemEditorTest::altitudeModeSetsFrameAndAltitude()
{
    QFETCH(QString, mode);
    QFETCH(int, frame);
    QFETCH(double, param7);
    QFETCH(QString, help);
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"));
    if (!item) {
        return;
    }
    QCOMPARE(_named(QStringLiteral("commandButton"))->property("text").toString(), QStringLiteral("Waypoint"));
    QCOMPARE(_named(QStringLiteral("altitudeModeCombo"))->property("model").toStringList(),
             (QStringList { QStringLiteral("HGT"), QStringLiteral("AGL"), QStringLiteral("MSL") }));
    QCOMPARE(_named(QStringLiteral("altitudeModeCombo"))->property("currentText").toString(), QStringLiteral("HGT"));
    QCOMPARE(_named(QStringLiteral("altitudeField"))->property("text").toString(), QStringLiteral("50.0"));

    _type(QStringLiteral("altitudeField"), QStringLiteral("80"));
    QCOMPARE(item->altitude()->rawValue().toDouble(), 80.0);
    if (mode != QStringLiteral("HGT")) {
        _choose(QStringLiteral("altitudeModeCombo"), mode);
    }
    QCOMPARE(int(item->altitudeMode()), int(mode == QStringLiteral("HGT") ? OrvaneQmlGlobal::AltitudeModeRelative
                                            : mode == QStringLiteral("MSL") ? OrvaneQmlGlobal::AltitudeModeAbsolute
                                                                            : OrvaneQmlGlobal::AltitudeModeAboveTerrain));
    if (mode == QStringLiteral("AGL")) {
        // Until the ground's height is known the item is not ready and says so.
        QTRY_COMPARE_WITH_TIMEOUT(item->missionItem().param7(), param7, 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(_named(QStringLiteral("altitudeModeHelp"))->property("text").toString(), help, 15000);
    QVERIFY(!_named(QStringLiteral("readinessText"))->isVisible());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    _picture(QStringLiteral("simple-item-altitude-") + _tag());

    const QList<MissionItem*> items = _append(item);
    QCOMPARE(items.count(), 1);
    QCOMPARE(int(items[0]->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(items[0]->frame()), frame);
    QCOMPARE(items[0]->param7(), param7);
    QCOMPARE(items[0]->param5(), kWaypoint.latitude());
    QCOMPARE(items[0]->param6(), kWaypoint.longitude());

    // A new altitude reaches the vehicle in the chosen mode.
    _type(QStringLiteral("altitudeField"), QStringLiteral("120"));
    QTRY_COMPARE_WITH_TIMEOUT(_append(item).first()->param7(), param7 + 40.0, 15000);
    QCOMPARE(int(_append(item).first()->frame()), frame);
}

void SimpleItemEditorTest::terrainFrameItem()
{
    _startOffline(QStringLiteral("Multi-Rotor"));
    if (QTest::currentTestFailed()) {
        return;
    }
    // A waypoint downloaded in the terrain frame: 30 m above the ground.
    const MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_TERRAIN_ALT, 0, 0, 0, qQNaN(),
                             kWaypoint.latitude(), kWaypoint.longitude(), 30, true, false, nullptr);
    auto* item = new SimpleMissionItem(_plan.get(), false, record, nullptr);
    _item.reset(item);
    _show(item);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* combo = _named(QStringLiteral("altitudeModeCombo"));
    // The selector does not pretend the item is in one of the modes it offers.
    QCOMPARE(combo->property("currentIndex").toInt(), -1);
    QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Terrain frame"));
    QCOMPARE(_named(QStringLiteral("altitudeField"))->property("text").toString(), QStringLiteral("30.0"));
    _picture(QStringLiteral("simple-item-terrain-frame"));

    // An edit in this mode is what the vehicle is sent.
    _type(QStringLiteral("altitudeField"), QStringLiteral("45"));
    QCOMPARE(int(_append(item).first()->frame()), int(MAV_FRAME_GLOBAL_TERRAIN_ALT));
    QCOMPARE(_append(item).first()->param7(), 45.0);

    // Leaving it for a mode of the selector.
    _choose(QStringLiteral("altitudeModeCombo"), QStringLiteral("HGT"));
    QCOMPARE(int(item->altitudeMode()), int(OrvaneQmlGlobal::AltitudeModeRelative));
    QCOMPARE(int(_append(item).first()->frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(_append(item).first()->param7(), 45.0);
    QCOMPARE(combo->property("displayText").toString(), QStringLiteral("HGT"));
}

void SimpleItemEditorTest::waitingForTerrain()
{
    terrainFailing = true;
    // Far from the other tests' items, so no height is known there yet.
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"), QGeoCoordinate(46.1, 7.2));
    if (!item) {
        return;
    }
    QVERIFY(!_named(QStringLiteral("readinessText"))->isVisible());
    _choose(QStringLiteral("altitudeModeCombo"), QStringLiteral("AGL"));
    // Without the ground's height the item cannot be sent, and the editor says why.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QQuickItem* readiness = _named(QStringLiteral("readinessText"));
    QVERIFY(readiness->isVisible());
    QCOMPARE(readiness->property("text").toString(), item->readyForSaveText());
    QVERIFY(!item->readyForSaveText().isEmpty());
    QVERIFY(std::isnan(_append(item).first()->param7()));
    _picture(QStringLiteral("simple-item-waiting-for-terrain"));

    // The service answers for the item's new place: the item is ready, the text gone.
    terrainFailing = false;
    item->setCoordinate(QGeoCoordinate(46.11, 7.21));
    QTRY_COMPARE_WITH_TIMEOUT(item->readyForSaveState(), VisualMissionItem::ReadyForSave, 30000);
    QVERIFY(!readiness->isVisible());
    QCOMPARE(_append(item).first()->param7(), kTerrain + 50.0);
}

void SimpleItemEditorTest::waypointForTheVehicle_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("altitudeShown");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param7");

    QTest::newRow("multi-rotor") << "Multi-Rotor" << true << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << 50.0;
    // A fixed wing's plan keeps its height above the ground by default: the vehicle gets
    // the altitude above sea level the terrain gives.
    QTest::newRow("fixed wing") << "Fixed-Wing" << true << int(MAV_FRAME_GLOBAL) << kTerrain + 50.0;
    // A boat's items carry no altitude: the editor offers none.
    QTest::newRow("boat") << "Boat" << false << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << 0.0;
}

void SimpleItemEditorTest::waypointForTheVehicle()
{
    QFETCH(QString, model);
    QFETCH(bool, altitudeShown);
    QFETCH(int, frame);
    QFETCH(double, param7);
    SimpleMissionItem* item = _openWaypoint(model);
    if (!item) {
        return;
    }
    QCOMPARE(_named(QStringLiteral("altitudeGroup"))->isVisible(), altitudeShown);
    // Every parameter the command's metadata shows has its field, and what is typed
    // into it is the parameter the vehicle gets.
    QmlObjectListModel* fields = item->textFieldFacts();
    QVERIFY(fields->count() > 0);
    for (int i = 0; i < fields->count(); ++i) {
        auto* fact = qobject_cast<Fact*>(fields->get(i));
        QQuickItem* field = _named(QStringLiteral("paramField ") + fact->name());
        QVERIFY2(field && field->isVisible(), qPrintable(fact->name()));
    }
    auto* hold = qobject_cast<Fact*>(fields->get(0));
    QCOMPARE(hold, item->missionItem().param1Fact());
    _type(QStringLiteral("paramField ") + hold->name(), QStringLiteral("7"));
    QCOMPARE(item->missionItem().param1(), 7.0);
    QVERIFY(item->dirty());
    _picture(QStringLiteral("simple-item-waypoint-") + _tag());

    // An altitude above the ground is sent once the ground's height is known.
    QTRY_COMPARE_WITH_TIMEOUT(item->readyForSaveState(), VisualMissionItem::ReadyForSave, 30000);
    const MissionItem* sent = _append(item).first();
    QCOMPARE(sent->param1(), 7.0);
    QCOMPARE(int(sent->frame()), frame);
    QCOMPARE(sent->param7(), param7);
}

void SimpleItemEditorTest::parameterLeftAsItIs()
{
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"));
    if (!item) {
        return;
    }
    // The waypoint's yaw is left to the vehicle until the operator gives one.
    QVERIFY(std::isnan(item->missionItem().param4()));
    QQuickItem* check = _named(QStringLiteral("paramCheck Yaw"));
    QVERIFY(check && check->isVisible());
    QVERIFY(!check->property("checked").toBool());
    QVERIFY(!textFieldOf(_named(QStringLiteral("paramField Yaw")))->isEnabled());

    _click(QStringLiteral("paramCheck Yaw"));
    QVERIFY(check->property("checked").toBool());
    QVERIFY(!std::isnan(item->missionItem().param4()));
    _type(QStringLiteral("paramField Yaw"), QStringLiteral("90"));
    QCOMPARE(_append(item).first()->param4(), 90.0);
    _picture(QStringLiteral("simple-item-yaw-given"));

    _click(QStringLiteral("paramCheck Yaw"));
    QVERIFY(!check->property("checked").toBool());
    QVERIFY(std::isnan(_append(item).first()->param4()));
}

void SimpleItemEditorTest::commandChosenFromTheTree()
{
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"));
    if (!item) {
        return;
    }
    const Vehicle* vehicle = _plan->controllerVehicle();
    _click(QStringLiteral("commandButton"));
    QObject* picker = findNamed(_screen.item, QStringLiteral("commandPicker"));
    QVERIFY(picker);
    QTRY_VERIFY_WITH_TIMEOUT(picker->property("opened").toBool(), 15000);
    // The picker opens on the item's own category, with the tree's categories for the vehicle.
    QQuickItem* categories = _named(QStringLiteral("commandCategoryCombo"));
    QCOMPARE(categories->property("model").toStringList(), _tree->categoriesForVehicle(const_cast<Vehicle*>(vehicle)));
    QCOMPARE(categories->property("currentText").toString(), item->category());
    chooseInCombo(_window.get(), categories, QStringLiteral("Basic"));
    if (QTest::currentTestFailed()) {
        return;
    }
    _picture(QStringLiteral("simple-item-command-picker"));
    _click(QStringLiteral("command Land"));
    QTRY_VERIFY_WITH_TIMEOUT(!picker->property("visible").toBool(), 15000);
    QCOMPARE(item->command(), int(MAV_CMD_NAV_LAND));
    QCOMPARE(_named(QStringLiteral("commandButton"))->property("text").toString(), QStringLiteral("Land"));
    QCOMPARE(_named(QStringLiteral("commandDescription"))->property("text").toString(), item->commandDescription());

    // A command without a position: no altitude, and the delay the operator types.
    _pickCommand(QStringLiteral("Advanced"), QStringLiteral("Delay until"));
    QCOMPARE(item->command(), int(MAV_CMD_NAV_DELAY));
    QVERIFY(!_named(QStringLiteral("altitudeGroup"))->isVisible());
    auto* delay = qobject_cast<Fact*>(item->textFieldFacts()->get(0));
    QVERIFY(delay);
    _type(QStringLiteral("paramField ") + delay->name(), QStringLiteral("12"));
    const MissionItem* sent = _append(item).first();
    QCOMPARE(int(sent->command()), int(MAV_CMD_NAV_DELAY));
    QCOMPARE(int(sent->frame()), int(MAV_FRAME_MISSION));
    QCOMPARE(sent->param1(), 12.0);
}

// With the advanced interface hidden the picker offers, in one list without categories,
// only the commands the vehicle's model supports; with it shown again, the whole tree.
void SimpleItemEditorTest::modelCommandsWithoutTheAdvancedInterface_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<int>>("commands");
    QTest::newRow("multi-rotor") << "Multi-Rotor" << QList<int> { MAV_CMD_NAV_WAYPOINT };
    QTest::newRow("fixed wing") << "Fixed-Wing"
                                << QList<int> { MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_LOITER_TIME, MAV_CMD_NAV_LOITER_TO_ALT };
}

void SimpleItemEditorTest::modelCommandsWithoutTheAdvancedInterface()
{
    QFETCH(QString, model);
    QFETCH(QList<int>, commands);
    _plugin->setShowAdvancedUI(false);
    const auto advancedAgain = qScopeGuard([this]() { _plugin->setShowAdvancedUI(true); });
    SimpleMissionItem* item = _openWaypoint(model);
    if (!item) {
        return;
    }
    auto offered = [this]() {
        QList<int> ids;
        QQuickItem* list = _named(QStringLiteral("commandList"));
        for (const QVariant& entry : list ? list->property("model").toList() : QVariantList()) {
            if (QObject* info = entry.value<QObject*>()) {
                ids << info->property("command").toInt();
            }
        }
        return ids;
    };
    _click(QStringLiteral("commandButton"));
    QObject* picker = findNamed(_screen.item, QStringLiteral("commandPicker"));
    QVERIFY(picker);
    QTRY_VERIFY_WITH_TIMEOUT(picker->property("opened").toBool(), 15000);
    QVERIFY(!_named(QStringLiteral("commandCategoryCombo"))->isVisible());
    QCOMPARE(offered(), commands);
    _picture(QStringLiteral("simple-item-model-commands-") + _tag());
    // A command of the list is picked as from the tree.
    QObject* last = _named(QStringLiteral("commandList"))->property("model").toList().constLast().value<QObject*>();
    QVERIFY(last);
    _click(QStringLiteral("command ") + last->property("friendlyName").toString());
    QTRY_VERIFY_WITH_TIMEOUT(!picker->property("visible").toBool(), 15000);
    QCOMPARE(item->command(), commands.constLast());

    // The advanced interface offers the categories again, and more than the model's list.
    _plugin->setShowAdvancedUI(true);
    _click(QStringLiteral("commandButton"));
    QTRY_VERIFY_WITH_TIMEOUT(picker->property("opened").toBool(), 15000);
    QVERIFY(_named(QStringLiteral("commandCategoryCombo"))->isVisible());
    chooseInCombo(_window.get(), _named(QStringLiteral("commandCategoryCombo")), QStringLiteral("Advanced"));
    QTRY_VERIFY(offered().contains(MAV_CMD_NAV_DELAY));
}

void SimpleItemEditorTest::choicesOfACommand()
{
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"));
    if (!item) {
        return;
    }
    _pickCommand(QStringLiteral("Flight control"), QStringLiteral("Change speed"));
    QCOMPARE(item->command(), int(MAV_CMD_DO_CHANGE_SPEED));

    // The parameters with named values are choices; the others are typed.
    QCOMPARE(_named(QStringLiteral("paramCombo Type"))->property("model").toStringList(),
             (QStringList { QStringLiteral("Airspeed"), QStringLiteral("Ground Speed") }));
    _choose(QStringLiteral("paramCombo Type"), QStringLiteral("Ground Speed"));
    _choose(QStringLiteral("paramCombo Offset"), QStringLiteral("Absolute"));
    _type(QStringLiteral("paramField Speed"), QStringLiteral("8"));
    _picture(QStringLiteral("simple-item-change-speed"));
    const MissionItem* sent = _append(item).first();
    QCOMPARE(int(sent->command()), int(MAV_CMD_DO_CHANGE_SPEED));
    QCOMPARE(sent->param1(), 1.0);
    QCOMPARE(sent->param2(), 8.0);
    QCOMPARE(sent->param4(), 0.0);
}

void SimpleItemEditorTest::allValuesEdited()
{
    SimpleMissionItem* item = _openWaypoint(QStringLiteral("Multi-Rotor"));
    if (!item) {
        return;
    }
    _click(QStringLiteral("rawEditCheck"));
    QVERIFY(item->rawEdit());
    // All seven parameters as fields, the command and the frame as choices, no altitude.
    for (const char* name : { "Param1", "Param2", "Param3", "Param4", "Lat/X", "Lon/Y", "Alt/Z" }) {
        QQuickItem* field = _named(QStringLiteral("paramField ") + QLatin1String(name));
        QVERIFY2(field && field->isVisible(), name);
    }
    QVERIFY(!_named(QStringLiteral("altitudeGroup"))->isVisible());
    QVERIFY(_named(QStringLiteral("paramCombo Command"))->isVisible());
    _choose(QStringLiteral("paramCombo Frame"), QStringLiteral("MAV_FRAME_GLOBAL"));
    _type(QStringLiteral("paramField Param2"), QStringLiteral("3.5"));
    _type(QStringLiteral("paramField Alt/Z"), QStringLiteral("65"));
    _picture(QStringLiteral("simple-item-all-values"));
    const MissionItem* sent = _append(item).first();
    QCOMPARE(sent->param2(), 3.5);
    QCOMPARE(sent->param7(), 65.0);
    QCOMPARE(sent->param5(), kWaypoint.latitude());
    QCOMPARE(int(sent->frame()), int(MAV_FRAME_GLOBAL));

    // Back to the command's own fields.
    _click(QStringLiteral("rawEditCheck"));
    QVERIFY(!item->rawEdit());
    QVERIFY(_named(QStringLiteral("altitudeGroup"))->isVisible());
    QVERIFY(!_named(QStringLiteral("paramField Param2")));
}

void SimpleItemEditorTest::customActionChosenByName_data()
{
    QTest::addColumn<int>("airframe");
    QTest::addColumn<double>("loadedCode");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("shown");         // what the combo shows for the loaded code
    QTest::addColumn<QString>("choice");        // empty: the code is typed instead
    QTest::addColumn<double>("sentCode");
    QTest::addColumn<bool>("byName");           // the plan-view setting that allows choosing by name

    const QStringList enterprise { QStringLiteral("Payload drop open both doors"), QStringLiteral("Payload drop open right door"),
                                   QStringLiteral("Payload drop open left door") };
    const QStringList military = enterprise + QStringList { QStringLiteral("Turn radio off"), QStringLiteral("Turn radio on") };
    QTest::newRow("Rud_A, radio on") << kRudA << 12.0 << military << "Payload drop open left door" << "Turn radio on" << 110.0 << true;
    QTest::newRow("Vav_E, right door") << kVavE << 10.0 << enterprise << "Payload drop open both doors"
                                       << "Payload drop open right door" << 11.0 << true;
    // A code of no action in the list shows as the code it is, not as an action.
    QTest::newRow("Vav_E, radio code") << kVavE << 110.0 << enterprise << "Action code 110" << "Payload drop open left door" << 12.0 << true;
    // No list for other vehicles: the code stays a field of its own.
    QTest::newRow("generic") << kGeneric << 12.0 << QStringList() << "Action code 12" << "" << 100.0 << true;
    // With the setting off the code still reads as its action, but it is typed, not chosen.
    QTest::newRow("Rud_A, setting off") << kRudA << 12.0 << military << "Payload drop open left door" << "" << 110.0 << false;
}

void SimpleItemEditorTest::customActionChosenByName()
{
    QFETCH(int, airframe);
    QFETCH(double, loadedCode);
    QFETCH(QStringList, names);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(double, sentCode);
    QFETCH(bool, byName);
    _settings->planViewSettings()->vavCustomAction()->setRawValue(byName);
    _startConnected(airframe);
    if (QTest::currentTestFailed()) {
        return;
    }
    // An action item holding a code, as a plan or the vehicle gives it.
    auto* item = new SimpleMissionItem(_plan.get(), false, false, nullptr);
    _item.reset(item);
    item->setCommand(MAV_CMD_WAYPOINT_USER_1);
    item->missionItem().param1Fact()->setRawValue(loadedCode);
    item->missionItem().param3Fact()->setRawValue(5);
    _show(item);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* combo = _named(QStringLiteral("customActionCombo"));
    QVERIFY(combo && combo->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(combo->property("model").toStringList(), names, 15000);
    QCOMPARE(combo->property("displayText").toString(), shown);
    QQuickItem* codeField = _named(QStringLiteral("paramField Action #"));
    QVERIFY(codeField);
    // The code's own field stays where there are no names to choose from.
    QCOMPARE(codeField->isVisible(), names.isEmpty() || !byName);
    QCOMPARE(combo->isEnabled(), !names.isEmpty() && byName);

    if (choice.isEmpty()) {
        _type(QStringLiteral("paramField Action #"), QString::number(sentCode));
    } else {
        _choose(QStringLiteral("customActionCombo"), choice);
    }
    _picture(QStringLiteral("simple-item-action-") + _tag().remove(QLatin1Char(',')));
    const MissionItem* sent = _append(item).first();
    QCOMPARE(int(sent->command()), int(MAV_CMD_WAYPOINT_USER_1));
    QCOMPARE(sent->param1(), sentCode);
    QCOMPARE(sent->param3(), 5.0);
}

void SimpleItemEditorTest::takeoffItem_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("sameLocationOffered");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<double>("takeoffDistance");     // from the launch point, metres
    QTest::addColumn<QString>("defaultAltitude");    // the vehicle's takeoff altitude range decides
    QTest::addColumn<QString>("tooHigh");

    QTest::newRow("multi-rotor") << "Multi-Rotor" << true << "Click on map to set planned Takeoff location" << 0.0 << "3.0" << "150";
    // A fixed-wing takes off 100 m from where it is launched, due north without a heading.
    QTest::newRow("fixed wing") << "Fixed-Wing" << false << "Click on map to set planned Launch location" << 100.0 << "30.0" << "60";
}

void SimpleItemEditorTest::takeoffItem()
{
    QFETCH(QString, model);
    QFETCH(bool, sameLocationOffered);
    QFETCH(QString, prompt);
    QFETCH(double, takeoffDistance);
    QFETCH(QString, defaultAltitude);
    QFETCH(QString, tooHigh);
    _startOffline(model);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto* item = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan.get(), false, _settingsItem.get(), nullptr);
    _item.reset(item);
    _show(item);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Nothing placed yet: the editor asks for the map click.
    QVERIFY(item->wizardMode());
    QQuickItem* promptLabel = _named(QStringLiteral("mapClickPrompt"));
    QVERIFY(promptLabel->isVisible());
    QCOMPARE(promptLabel->property("text").toString(), prompt);
    QVERIFY(!_named(QStringLiteral("commandButton"))->isVisible());
    QCOMPARE(_named(QStringLiteral("commandNameLabel"))->property("text").toString(), QStringLiteral("Takeoff"));
    QCOMPARE(_named(QStringLiteral("launchSameLocationCheck"))->isVisible(), sameLocationOffered);
    // No landed vehicle gives the ground's height: only the height over the launch point.
    QCOMPARE(_named(QStringLiteral("altitudeModeCombo"))->property("model").toStringList(), QStringList { QStringLiteral("HGT") });
    QVERIFY(_named(QStringLiteral("altitudeModeHelp"))->property("text").toString().contains(
        QStringLiteral("AGL not available due to missing ground reference.")));

    // The takeoff altitude within the vehicle's range: above it is refused, 25 m taken.
    QCOMPARE(_named(QStringLiteral("altitudeField"))->property("text").toString(), defaultAltitude);
    _type(QStringLiteral("altitudeField"), tooHigh);
    QVERIFY(_named(QStringLiteral("altitudeField"))->property("hasError").toBool());
    QCOMPARE(item->altitude()->rawValue().toDouble(), defaultAltitude.toDouble());
    _type(QStringLiteral("altitudeField"), QStringLiteral("25"));
    QVERIFY(!_named(QStringLiteral("altitudeField"))->property("hasError").toBool());
    QCOMPARE(item->altitude()->rawValue().toDouble(), 25.0);

    // The launch point typed in places the takeoff.
    _type(QStringLiteral("launchLatitudeField"), QStringLiteral("47.3977420"));
    _type(QStringLiteral("launchLongitudeField"), QStringLiteral("8.5455940"));
    const QGeoCoordinate launch(47.397742, 8.545594);
    QTRY_VERIFY_WITH_TIMEOUT(!item->wizardMode(), 15000);
    QCOMPARE(_settingsItem->coordinate().latitude(), launch.latitude());
    QCOMPARE(_settingsItem->coordinate().longitude(), launch.longitude());
    QVERIFY(!promptLabel->isVisible());
    QVERIFY(std::abs(launch.distanceTo(item->coordinate()) - takeoffDistance) < 0.01);
    if (takeoffDistance > 0) {
        QVERIFY(std::abs(launch.azimuthTo(item->coordinate())) < 0.01);
    }
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QVERIFY(!_named(QStringLiteral("readinessText"))->isVisible());
    _picture(QStringLiteral("takeoff-item-") + _tag());

    // Moving the launch point moves the takeoff with it (on the same spot, or 100 m on).
    _type(QStringLiteral("launchLatitudeField"), QStringLiteral("47.4000000"));
    const QGeoCoordinate moved(47.4, 8.545594);
    QCOMPARE(_settingsItem->coordinate().latitude(), 47.4);
    QVERIFY(std::abs(moved.distanceTo(item->coordinate()) - takeoffDistance) < 0.2);

    const QList<MissionItem*> items = _append(item);
    QCOMPARE(items.count(), 1);
    QCOMPARE(int(items[0]->command()), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(int(items[0]->frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(items[0]->param7(), 25.0);
    QCOMPARE(items[0]->param5(), item->coordinate().latitude());
    QCOMPARE(items[0]->param6(), item->coordinate().longitude());

    if (sameLocationOffered) {
        // Launched elsewhere: moving the launch point leaves the takeoff where it is.
        _click(QStringLiteral("launchSameLocationCheck"));
        QVERIFY(!item->launchTakeoffAtSameLocation());
        const QGeoCoordinate takeoff = item->coordinate();
        _type(QStringLiteral("launchLongitudeField"), QStringLiteral("8.5500000"));
        QCOMPARE(_settingsItem->coordinate().longitude(), 8.55);
        QCOMPARE(item->coordinate(), takeoff);
        // And back: the launch point joins the takeoff.
        _click(QStringLiteral("launchSameLocationCheck"));
        QVERIFY(item->launchTakeoffAtSameLocation());
        QCOMPARE(_settingsItem->coordinate().longitude(), takeoff.longitude());
        QCOMPARE(_named(QStringLiteral("launchLongitudeField"))->property("text").toString(), QString::number(takeoff.longitude(), 'f', 7));
    }
}

QTEST_MAIN(SimpleItemEditorTest)
#include "SimpleItemEditorTest.moc"

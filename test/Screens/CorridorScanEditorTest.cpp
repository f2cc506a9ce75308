#include "VehicleScreen.h"

#include "CameraCalc.h"
#include "CorridorScanComplexItem.h"
#include "CustomFirmwarePlugin.h"
#include "OrvCorePlugin.h"
#include "OrvOptions.h"
#include "PlanMasterController.h"

#include <QQuickWindow>

#include <memory>

namespace {

// Options of a build that plans in absolute altitudes, or of one that does not.
class AltitudeOptions : public OrvOptions
{
public:
    explicit AltitudeOptions(bool absolute, QObject* parent) : OrvOptions(parent), _absolute(absolute) {}
    bool showMissionAbsoluteAltitude() const override { return _absolute; }

private:
    bool _absolute;
};

// A core plugin that hands out those options.
class AltitudePlugin : public OrvCorePlugin
{
public:
    explicit AltitudePlugin(bool absolute) : OrvCorePlugin(nullptr, nullptr), _options(absolute, this) {}
    OrvOptions* options() override { return &_options; }

private:
    AltitudeOptions _options;
};

} // namespace

// The corridor scan's editor over a real corridor item made for the offline-editing
// vehicle of a real multi-vehicle manager, under a real core plugin whose options do or
// do not show absolute mission altitudes: when the operator may choose between an
// altitude above the launch and an absolute one.
class CorridorScanEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void relativeAltitudeChoice_data();
    void relativeAltitudeChoice();

private:
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }

    ScreensEnvironment*                      _env = nullptr;
    std::unique_ptr<SettingsManager>         _settings;
    std::unique_ptr<OrvCorePlugin>           _plugin;
    VehicleScreen                            _screen;
    std::unique_ptr<QQuickWindow>            _window;
    std::unique_ptr<PlanMasterController>    _plan;
    std::unique_ptr<CorridorScanComplexItem> _item;
};

void CorridorScanEditorTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("CorridorScanEditorTest"));
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    // As the program's core plugin does when the toolbox takes it.
    qmlRegisterUncreatableType<OrvOptions>("Orvane", 1, 0, "OrvOptions", QStringLiteral("Reference only"));
}

void CorridorScanEditorTest::cleanupTestCase()
{
    delete _env;
}

void CorridorScanEditorTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
}

void CorridorScanEditorTest::cleanup()
{
    if (auto* quick = qobject_cast<QQuickItem*>(_screen.item)) {
        quick->setParentItem(nullptr);
    }
    delete _screen.item;
    _screen.item = nullptr;
    _item.reset();
    _plan.reset();
    const QStringList messages = _screen.closeWindow(_window);
    ScreensGlobal::plugin = nullptr;
    _plugin.reset();
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    QCOMPARE(messages, QStringList());
}

void CorridorScanEditorTest::relativeAltitudeChoice_data()
{
    QTest::addColumn<bool>("absoluteShown");    // the options' absolute mission altitudes
    QTest::addColumn<QString>("model");         // the offline-editing vehicle's
    QTest::addColumn<QString>("camera");        // "manual", "custom" or "payload"
    QTest::addColumn<bool>("relative");         // the altitude is above the launch
    QTest::addColumn<bool>("followTerrain");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");

    // Without absolute altitudes the choice is shown only to leave an absolute altitude.
    QTest::newRow("off, relative") << false << "Multi-Rotor" << "manual" << true << false << false << false;
    QTest::newRow("off, absolute") << false << "Multi-Rotor" << "manual" << false << false << true << true;
    QTest::newRow("off, terrain") << false << "Multi-Rotor" << "manual" << false << true << false << false;
    // With them it is always shown; a camera of known geometry keeps its altitude above
    // the launch, and the payload's altitude is fixed while it follows the terrain.
    QTest::newRow("on, relative") << true << "Multi-Rotor" << "manual" << true << false << true << true;
    QTest::newRow("on, absolute") << true << "Multi-Rotor" << "manual" << false << false << true << true;
    QTest::newRow("on, terrain") << true << "Multi-Rotor" << "manual" << false << true << true << true;
    QTest::newRow("on, custom camera") << true << "Multi-Rotor" << "custom" << true << false << true << false;
    QTest::newRow("on, payload") << true << "Multi-Rotor" << "payload" << true << false << true << true;
    QTest::newRow("on, payload on terrain") << true << "Multi-Rotor" << "payload" << false << true << true << false;
    // A boat has no altitude to choose.
    QTest::newRow("on, boat") << true << "Boat" << "manual" << true << false << false << false;
}

void CorridorScanEditorTest::relativeAltitudeChoice()
{
    QFETCH(bool, absoluteShown);
    QFETCH(QString, model);
    QFETCH(QString, camera);
    QFETCH(bool, relative);
    QFETCH(bool, followTerrain);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);

    _plugin = std::make_unique<AltitudePlugin>(absoluteShown);
    ScreensGlobal::plugin = _plugin.get();
    _screen.openOfflineEditingFixture(_settings->appSettings());
    MultiVehicleManager& manager = _screen.fixture->manager;
    const int index = manager.knownVehicleModels().indexOf(model);
    QVERIFY2(index >= 0, qPrintable(model));
    manager.setKnownVehicleModelsIndex(index);
    _plan = std::make_unique<PlanMasterController>(manager.offlineEditingVehicle());
    _item = std::make_unique<CorridorScanComplexItem>(_plan.get(), false, QString());
    CameraCalc* calc = _item->cameraCalc();
    calc->cameraName()->setRawValue(camera == QLatin1String("manual")   ? CameraCalc::manualCameraName()
                                    : camera == QLatin1String("custom") ? CameraCalc::customCameraName()
                                                                        : QStringLiteral("Quillon Vireo T2"));
    _item->setFollowTerrain(followTerrain);
    calc->setDistanceToSurfaceRelative(relative);
    QCOMPARE(calc->distanceToSurfaceRelative(), relative);

    _window.reset(new QQuickWindow);
    _window->resize(480, 1200);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/CorridorScanEditor.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* editor = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(editor);
    editor->setProperty("missionItem", QVariant::fromValue<QObject*>(_item.get()));
    editor->setParentItem(_window->contentItem());
    editor->setWidth(_window->width());

    QQuickItem* check = _named(QStringLiteral("corridorRelativeAltitude"));
    QVERIFY(check);
    QCOMPARE(check->isVisible(), shown);
    if (!shown) {
        return;
    }
    QCOMPARE(check->property("text").toString(), QStringLiteral("Relative altitude"));
    QCOMPARE(check->property("checked").toBool(), relative);
    QCOMPARE(check->isEnabled(), enabled);
    if (!enabled) {
        return;
    }
    // A click turns the altitude over. With absolute altitudes shown the choice stays;
    // without them it goes once the altitude is above the launch again.
    QTRY_VERIFY(check->height() > 0);
    clickItem(_window.get(), check);
    QTRY_COMPARE(calc->distanceToSurfaceRelative(), !relative);
    QCOMPARE(check->property("checked").toBool(), !relative);
    QCOMPARE(check->isVisible(), absoluteShown || (relative && !followTerrain));
}

QTEST_MAIN(CorridorScanEditorTest)
#include "CorridorScanEditorTest.moc"

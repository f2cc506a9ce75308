#include "VehicleScreen.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"

#include <QQuickWindow>

#include <memory>

// The "Vehicle Information" start-up prompt over a real multi-vehicle manager whose
// offline-editing vehicle follows the real application settings: the operator picks a
// model with the mouse and the keys, the manager stores the choice and the offline
// vehicle becomes that kind of vehicle; a later start shows the stored choice.
class OfflineVehiclePromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void choosingAModelChangesTheOfflineVehicle_data();
    void choosingAModelChangesTheOfflineVehicle();
    void storedChoiceIsShownAtTheNextStart();

private:
    // The manager made as the toolbox makes it, then the prompt opened in a window.
    void _start();
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    void _chooseModel(int rowsDown);

    ScreensEnvironment*              _env = nullptr;
    std::unique_ptr<SettingsManager> _settings;
    VehicleScreen                    _screen;
    std::unique_ptr<QQuickWindow>    _window;
};

void OfflineVehiclePromptTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("OfflineVehiclePromptTest"));
    // The build's firmware plugins, as the toolbox makes them.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void OfflineVehiclePromptTest::cleanupTestCase()
{
    delete _env;
}

void OfflineVehiclePromptTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
}

void OfflineVehiclePromptTest::cleanup()
{
    const QStringList messages = _screen.closeWindow(_window);
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    QCOMPARE(messages, QStringList());
}

void OfflineVehiclePromptTest::_start()
{
    _screen.openOfflineEditingFixture(_settings->appSettings());
    QVERIFY(_screen.fixture->manager.offlineEditingVehicle());

    _window.reset(new QQuickWindow);
    _window->resize(800, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // As the main window shows a prompt: in its overlay, opened.
    _screen.item->setProperty("parent", QVariant::fromValue<QObject*>(_window->contentItem()));
    QVERIFY(QMetaObject::invokeMethod(_screen.item, "open"));
    QTRY_VERIFY_WITH_TIMEOUT(_screen.item->property("opened").toBool(), 15000);
}

void OfflineVehiclePromptTest::_chooseModel(int rowsDown)
{
    QQuickItem* combo = _named(QStringLiteral("vehicleModelCombo"));
    QVERIFY(combo);
    clickItem(_window.get(), combo);
    QObject* list = combo->property("popup").value<QObject*>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("opened").toBool(), 15000);
    const Qt::Key key = rowsDown < 0 ? Qt::Key_Up : Qt::Key_Down;
    for (int row = 0; row < std::abs(rowsDown); ++row) {
        QTest::keyClick(_window.get(), key);
    }
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!list->property("visible").toBool(), 15000);
}

void OfflineVehiclePromptTest::choosingAModelChangesTheOfflineVehicle_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("vehicleType");
    QTest::newRow("Fixed-Wing") << "Fixed-Wing" << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("VTOL") << "VTOL" << int(MAV_TYPE_VTOL_QUADROTOR);
    QTest::newRow("Boat") << "Boat" << int(MAV_TYPE_SURFACE_BOAT);
    QTest::newRow("Rover") << "Rover" << int(MAV_TYPE_GROUND_ROVER);
}

void OfflineVehiclePromptTest::choosingAModelChangesTheOfflineVehicle()
{
    QFETCH(QString, model);
    QFETCH(int, vehicleType);
    _start();
    if (QTest::currentTestFailed()) {
        return;
    }
    MultiVehicleManager& manager = _screen.fixture->manager;
    Vehicle* vehicle = manager.offlineEditingVehicle();
    QCOMPARE(_screen.item->property("title").toString(), QStringLiteral("Vehicle Information"));

    // Nothing stored yet: the six generic models, the multi-rotor chosen.
    QQuickItem* combo = _named(QStringLiteral("vehicleModelCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->property("count").toInt(), 6);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Multi-Rotor"));
    QCOMPARE(int(vehicle->vehicleType()), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(_named(QStringLiteral("offlineVehicleSummary"))->property("text").toString(), QStringLiteral("Firmware: PX4 Pro"));

    const int target = manager.knownVehicleModels().indexOf(model);
    QVERIFY(target >= 0);
    _chooseModel(target - manager.knownVehicleModelsIndex());

    QCOMPARE(combo->property("currentText").toString(), model);
    QCOMPARE(manager.knownVehicleModelsIndex(), target);
    QCOMPARE(int(vehicle->vehicleType()), vehicleType);
    // The choice is in the settings file for the next start.
    QCOMPARE(_settings->appSettings()->offlineEditingVehicleModelIndex()->rawValue().toInt(), target);
    QCOMPARE(QSettings().value(QStringLiteral("offlineEditingVehicleModelIndex")).toInt(), target);

    const QImage picture = savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR),
                                              QStringLiteral("offline-vehicle-prompt-") + model);
    QVERIFY(!picture.isNull());
    QQuickItem* dialog = _screen.item->property("contentItem").value<QQuickItem*>();
    QVERIFY(dialog);
    QVERIFY(coloursIn(picture, dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()))) > 4);
}

void OfflineVehiclePromptTest::storedChoiceIsShownAtTheNextStart()
{
    // A previous start stored a model learnt from a vehicle and chose the submarine.
    _settings->appSettings()->offlineEditingVehicleModelList()->setRawValue(QStringLiteral("Fixed-Wing|Multi-Rotor|VTOL|Boat|Sub|Rover"));
    _settings->appSettings()->offlineEditingVehicleModelIndex()->setRawValue(4);
    _start();
    if (QTest::currentTestFailed()) {
        return;
    }
    MultiVehicleManager& manager = _screen.fixture->manager;
    QQuickItem* combo = _named(QStringLiteral("vehicleModelCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Sub"));
    QCOMPARE(int(manager.offlineEditingVehicle()->vehicleType()), int(MAV_TYPE_SUBMARINE));

    // A model the manager learns while the prompt is open is offered at the end.
    manager.addKnownVehicleModel(QStringLiteral("Dudaro"));
    QTRY_COMPARE_WITH_TIMEOUT(combo->property("count").toInt(), 7, 15000);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Sub"));

    // Going back up one row picks the boat.
    _chooseModel(-1);
    QCOMPARE(manager.knownVehicleModelsIndex(), 3);
    QCOMPARE(int(manager.offlineEditingVehicle()->vehicleType()), int(MAV_TYPE_SURFACE_BOAT));
    QCOMPARE(QSettings().value(QStringLiteral("offlineEditingVehicleModelIndex")).toInt(), 3);
}

QTEST_MAIN(OfflineVehiclePromptTest)
#include "OfflineVehiclePromptTest.moc"

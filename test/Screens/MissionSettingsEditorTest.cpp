#include "VehicleScreen.h"

#include "CustomFirmwarePlugin.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "OrvaneQmlGlobal.h"
#include "PlanMasterController.h"

#include <QQuickWindow>

#include <cmath>
#include <memory>

// The editor of a mission's first item over a real mission settings item made for the
// offline-editing vehicle of a real multi-vehicle manager: what the operator types and
// picks in the editor lands in the item's facts and sections, and so in the MAVLink
// items the mission is built from.
class MissionSettingsEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void editingChangesTheMission_data();
    void editingChangesTheMission();
    void endActionForTheVehicle_data();
    void endActionForTheVehicle();
    void altitudeFrameForTheFirmware_data();
    void altitudeFrameForTheFirmware();

private:
    // The manager with its offline-editing vehicle of that model, a plan for it and its
    // settings item, and the editor at url in a window.
    void _start(const QString& model, const QString& url);
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    // Types text into the field of that name as the operator does and presses Return.
    void _type(const QString& name, const QString& text);
    void _choose(const QString& comboName, const QString& choice);
    void _click(const QString& name);
    void _picture(const QString& name);

    ScreensEnvironment*                  _env = nullptr;
    std::unique_ptr<SettingsManager>     _settings;
    VehicleScreen                        _screen;
    std::unique_ptr<QQuickWindow>        _window;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<MissionSettingsItem> _item;
    QList<MissionItem*>                  _missionItems;
};

void MissionSettingsEditorTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("MissionSettingsEditorTest"));
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void MissionSettingsEditorTest::cleanupTestCase()
{
    delete _env;
}

void MissionSettingsEditorTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
    _settings->planViewSettings()->defaultMissionItemAltitude()->setRawValue(50.0);
}

void MissionSettingsEditorTest::cleanup()
{
    qDeleteAll(_missionItems);
    _missionItems.clear();
    if (auto* quick = qobject_cast<QQuickItem*>(_screen.item)) {
        quick->setParentItem(nullptr);
    }
    delete _screen.item;
    _screen.item = nullptr;
    _item.reset();
    _plan.reset();
    const QStringList messages = _screen.closeWindow(_window);
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    QCOMPARE(messages, QStringList());
}

void MissionSettingsEditorTest::_start(const QString& model, const QString& url)
{
    _screen.openOfflineEditingFixture(_settings->appSettings());
    MultiVehicleManager& manager = _screen.fixture->manager;
    Vehicle* vehicle = manager.offlineEditingVehicle();
    QVERIFY(vehicle);
    const int index = manager.knownVehicleModels().indexOf(model);
    QVERIFY2(index >= 0, qPrintable(model));
    manager.setKnownVehicleModelsIndex(index);
    QCOMPARE(manager.knownVehicleModelsIndex(), index);

    _plan = std::make_unique<PlanMasterController>(vehicle);
    QCOMPARE(_plan->managerVehicle(), vehicle);
    _item = std::make_unique<MissionSettingsItem>(_plan.get(), false, nullptr);

    _window.reset(new QQuickWindow);
    _window->resize(420, 760);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const QString error = _screen.create(QUrl(url));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* editor = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(editor);
    editor->setProperty("missionItem", QVariant::fromValue<QObject*>(_item.get()));
    editor->setParentItem(_window->contentItem());
    editor->setWidth(_window->width());
}

void MissionSettingsEditorTest::_type(const QString& name, const QString& text)
{
    QQuickItem* control = _named(name);
    QVERIFY2(control, qPrintable(name));
    // A fact's field is the text field inside the fact control.
    control = textFieldOf(control);
    QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(name));
    typeIntoField(_window.get(), control, text);
}

void MissionSettingsEditorTest::_choose(const QString& comboName, const QString& choice)
{
    QQuickItem* combo = _named(comboName);
    QVERIFY2(combo, qPrintable(comboName));
    chooseInCombo(_window.get(), combo, choice);
}

void MissionSettingsEditorTest::_click(const QString& name)
{
    QQuickItem* control = _named(name);
    QVERIFY2(control && control->isVisible(), qPrintable(name));
    clickItem(_window.get(), control);
}

void MissionSettingsEditorTest::_picture(const QString& name)
{
    checkEditorPicture(_window.get(), qobject_cast<QQuickItem*>(_screen.item), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

void MissionSettingsEditorTest::editingChangesTheMission_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("standard editor") << "qrc:/qml/MissionSettingsEditor.qml";
    QTest::newRow("build's editor") << "qrc:/qml/Orvane/Missions/CustomMissionSettingsEditor.qml";
}

void MissionSettingsEditorTest::editingChangesTheMission()
{
    QFETCH(QString, url);
    _start(QStringLiteral("Multi-Rotor"), url);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!_item->dirty());
    // A new plan offers the default altitude and returns to launch at its end.
    QCOMPARE(_named(QStringLiteral("missionAltitudeField"))->property("text").toString(), QStringLiteral("50.0"));
    QCOMPARE(_named(QStringLiteral("missionEndActionCombo"))->property("currentText").toString(), QStringLiteral("Return to Launch"));
    QVERIFY(_named(QStringLiteral("speedSectionGroup"))->isVisible());
    QVERIFY(!_named(QStringLiteral("photoIntervalTimeField"))->isVisible());
    QVERIFY(!_named(QStringLiteral("gimbalPitchField"))->isVisible());

    // The planned home, typed in.
    _type(QStringLiteral("plannedHomeLatitudeField"), QStringLiteral("47.3977420"));
    _type(QStringLiteral("plannedHomeLongitudeField"), QStringLiteral("8.5455940"));
    _type(QStringLiteral("plannedHomeAltitudeField"), QStringLiteral("488.5"));
    QCOMPARE(_item->coordinate().latitude(), 47.397742);
    QCOMPARE(_item->coordinate().longitude(), 8.545594);
    QCOMPARE(_item->coordinate().altitude(), 488.5);
    QCOMPARE(_item->plannedHomePositionAltitude()->rawValue().toDouble(), 488.5);
    // A latitude off the globe is not taken: the field shows the home again.
    _type(QStringLiteral("plannedHomeLatitudeField"), QStringLiteral("123"));
    QCOMPARE(_item->coordinate().latitude(), 47.397742);
    QCOMPARE(_named(QStringLiteral("plannedHomeLatitudeField"))->property("text").toString(), QStringLiteral("47.3977420"));

    _type(QStringLiteral("missionAltitudeField"), QStringLiteral("75"));
    QCOMPARE(_item->missionAltitude()->rawValue().toDouble(), 75.0);

    _choose(QStringLiteral("missionEndActionCombo"), QStringLiteral("Land"));
    QCOMPARE(_item->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::Land));

    // The camera: the gimbal pointed down, then photos every 5 s.
    _click(QStringLiteral("specifyGimbalCheck"));
    QVERIFY(_item->cameraSection()->specifyGimbal());
    _type(QStringLiteral("gimbalPitchField"), QStringLiteral("-45"));
    _choose(QStringLiteral("cameraActionCombo"), QStringLiteral("Take photos (time)"));
    QCOMPARE(_item->cameraSection()->cameraAction()->rawValue().toInt(), int(CameraSection::TakePhotosIntervalTime));
    _type(QStringLiteral("photoIntervalTimeField"), QStringLiteral("5"));

    // The speed from the start of the mission.
    QVERIFY(!_named(QStringLiteral("flightSpeedField"))->property("textField").value<QQuickItem*>()->isEnabled());
    _click(QStringLiteral("specifyFlightSpeedCheck"));
    QVERIFY(_item->speedSection()->specifyFlightSpeed());
    _type(QStringLiteral("flightSpeedField"), QStringLiteral("7.5"));
    QCOMPARE(_item->speedSection()->flightSpeed()->rawValue().toDouble(), 7.5);
    QVERIFY(_item->dirty());

    _picture(QStringLiteral("mission-settings-editor-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('\'')));

    // The mission the item now starts: the planned home, the gimbal, the photos, the speed.
    _item->appendMissionItems(_missionItems, nullptr, 0);
    QCOMPARE(_missionItems.count(), 5);
    QCOMPARE(_item->lastSequenceNumber(), 4);
    const MissionItem* home = _missionItems[0];
    QCOMPARE(int(home->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(home->frame()), int(MAV_FRAME_GLOBAL));
    QCOMPARE(home->param5(), 47.397742);
    QCOMPARE(home->param6(), 8.545594);
    QCOMPARE(home->param7(), 488.5);
    QCOMPARE(int(_missionItems[1]->command()), int(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE));
    QCOMPARE(int(_missionItems[2]->command()), int(MAV_CMD_DO_GIMBAL_MANAGER_PITCHYAW));
    QCOMPARE(_missionItems[2]->param1(), -45.0);
    QCOMPARE(int(_missionItems[3]->command()), int(MAV_CMD_IMAGE_START_CAPTURE));
    QCOMPARE(_missionItems[3]->param2(), 5.0);
    QCOMPARE(int(_missionItems[4]->command()), int(MAV_CMD_DO_CHANGE_SPEED));
    QCOMPARE(_missionItems[4]->param2(), 7.5);
    for (int seq = 0; seq < _missionItems.count(); ++seq) {
        QCOMPARE(_missionItems[seq]->sequenceNumber(), seq);
    }

    // The chosen end action lands at the mission's last waypoint.
    _missionItems.append(new MissionItem(5, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                         47.4001, 8.5502, 75, true, false, nullptr));
    QVERIFY(_item->addMissionEndAction(_missionItems, 6, nullptr, 1));
    QCOMPARE(_missionItems.count(), 7);
    QCOMPARE(int(_missionItems.last()->command()), int(MAV_CMD_NAV_LAND));
    QCOMPARE(_missionItems.last()->sequenceNumber(), 6);
    QCOMPARE(_missionItems.last()->param5(), 47.4001);
    QCOMPARE(_missionItems.last()->param6(), 8.5502);

    // Cleaning the item does not undo the editor's values, and the fields still show them.
    _item->setDirty(false);
    QVERIFY(!_item->speedSection()->dirty());
    QCOMPARE(_named(QStringLiteral("flightSpeedField"))->property("text").toString(), QStringLiteral("7.5"));
}

void MissionSettingsEditorTest::endActionForTheVehicle_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<bool>("noted");            // the note that no end action is added
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("command");           // the end item appended; 0: none
    QTest::addColumn<bool>("speedOffered");

    const QStringList all = { QStringLiteral("Hold"), QStringLiteral("Land"), QStringLiteral("Return to Launch") };
    QTest::newRow("multi-rotor holds") << "Multi-Rotor" << all << false << "Hold" << 0 << 0 << true;
    QTest::newRow("multi-rotor returns") << "Multi-Rotor" << all << false << "Return to Launch" << 2
                                         << int(MAV_CMD_NAV_RETURN_TO_LAUNCH) << true;
    // A boat stores its return as 1, and still returns.
    QTest::newRow("boat returns") << "Boat" << QStringList { QStringLiteral("Hold"), QStringLiteral("Return to Launch") } << false
                                  << "Return to Launch" << 1 << int(MAV_CMD_NAV_RETURN_TO_LAUNCH) << true;
    // A fixed-wing mission carries no end action: the field says so (not the end action a
    // multirotor would fly, the default return), as the note below it does; no speed either.
    QTest::newRow("fixed wing") << "Fixed-Wing" << QStringList() << true << QString() << 2 << 0 << false;
    // The same for a VTOL (a tailsitter too): its mission ends as the vehicle itself decides.
    QTest::newRow("VTOL") << "VTOL" << QStringList() << true << QString() << 2 << 0 << false;
}

void MissionSettingsEditorTest::endActionForTheVehicle()
{
    QFETCH(QString, model);
    QFETCH(QStringList, choices);
    QFETCH(bool, noted);
    QFETCH(QString, choice);
    QFETCH(int, stored);
    QFETCH(int, command);
    QFETCH(bool, speedOffered);
    _start(model, QStringLiteral("qrc:/qml/MissionSettingsEditor.qml"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* combo = _named(QStringLiteral("missionEndActionCombo"));
    QQuickItem* none = _named(QStringLiteral("missionEndActionNone"));
    QVERIFY(combo && none);
    QCOMPARE(_named(QStringLiteral("speedSectionGroup"))->isVisible(), speedOffered);
    QCOMPARE(_named(QStringLiteral("missionEndNote"))->isVisible(), noted);
    // The field shows what the mission does at its end: the choices, or that none is added.
    QCOMPARE(combo->isVisible(), !choices.isEmpty());
    QCOMPARE(none->isVisible(), choices.isEmpty());
    if (choices.isEmpty()) {
        QCOMPARE(none->property("text").toString(), QStringLiteral("None (vehicle's own)"));
        QVERIFY(none->property("readOnly").toBool());
    } else {
        QCOMPARE(combo->property("model").toStringList(), choices);
        // Away from the default first, so the choice is a change.
        _choose(QStringLiteral("missionEndActionCombo"), choices.first() == choice ? choices.last() : choices.first());
        _choose(QStringLiteral("missionEndActionCombo"), choice);
    }
    QCOMPARE(_item->missionEndAction()->rawValue().toInt(), stored);
    _picture(QStringLiteral("mission-settings-end-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    _item->setCoordinate(QGeoCoordinate(47.3977, 8.5456));
    _item->appendMissionItems(_missionItems, nullptr, 0);
    _missionItems.append(new MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                         47.3990, 8.5470, 50, true, false, nullptr));
    QCOMPARE(_item->addMissionEndAction(_missionItems, 2, nullptr, 1), command != 0);
    QCOMPARE(int(_missionItems.last()->command()), command ? command : int(MAV_CMD_NAV_WAYPOINT));
}

void MissionSettingsEditorTest::altitudeFrameForTheFirmware_data()
{
    QTest::addColumn<int>("firmware");          // the offline-editing firmware type
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QList<int>>("modes");      // the item's altitude mode after each choice

    const QStringList three = { QStringLiteral("HGT"), QStringLiteral("AGL"), QStringLiteral("MSL") };
    const QStringList four = three + QStringList { QStringLiteral("Terrain Frame") };
    QTest::newRow("PX4") << int(MAV_AUTOPILOT_PX4) << three << QList<int> { 1, 3, 2 };
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << four << QList<int> { 1, 3, 2, 4 };
    QTest::newRow("generic") << int(MAV_AUTOPILOT_GENERIC) << four << QList<int> { 1, 3, 2, 4 };
}

// The mission's altitude frame: the settings item's own frames, and the terrain frame
// only for a firmware that flies it. A terrain frame the vehicle cannot fly (from a plan
// file) is shown but cannot be given to the items nor kept.
void MissionSettingsEditorTest::altitudeFrameForTheFirmware()
{
    QFETCH(int, firmware);
    QFETCH(QStringList, choices);
    QFETCH(QList<int>, modes);
    _settings->appSettings()->offlineEditingFirmwareType()->setRawValue(firmware);
    _start(QStringLiteral("Multi-Rotor"), QStringLiteral("qrc:/qml/MissionSettingsEditor.qml"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* combo = _named(QStringLiteral("missionAltitudeFrameCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->property("model").toStringList(), choices);
    // A multirotor's plan starts above the launch.
    QCOMPARE(int(_item->altitudeMode()), 1);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("HGT"));
    // Each choice from one away from it, so that it is a change.
    for (int i = choices.count() - 1; i >= 0; --i) {
        _choose(QStringLiteral("missionAltitudeFrameCombo"), choices[(i + 1) % choices.count()]);
        _choose(QStringLiteral("missionAltitudeFrameCombo"), choices[i]);
        QCOMPARE(int(_item->altitudeMode()), modes[i]);
        QVERIFY(_named(QStringLiteral("applyMissionAltitudeFrameButton"))->isEnabled());
        QVERIFY(_named(QStringLiteral("saveMissionAltitudeFrameButton"))->isEnabled());
    }

    _item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeTerrainFrame);
    const bool flown = choices.contains(QStringLiteral("Terrain Frame"));
    QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Terrain Frame"));
    QCOMPARE(combo->property("currentIndex").toInt(), flown ? 3 : -1);
    QCOMPARE(_named(QStringLiteral("applyMissionAltitudeFrameButton"))->isEnabled(), flown);
    QCOMPARE(_named(QStringLiteral("saveMissionAltitudeFrameButton"))->isEnabled(), flown);
    // No frame at all (a plan file without one) is not given either.
    _item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeNone);
    QCOMPARE(combo->property("displayText").toString(), QStringLiteral("None"));
    QVERIFY(!_named(QStringLiteral("applyMissionAltitudeFrameButton"))->isEnabled());
    _picture(QStringLiteral("mission-settings-frame-") + QString::fromLatin1(QTest::currentDataTag()));
}

QTEST_MAIN(MissionSettingsEditorTest)
#include "MissionSettingsEditorTest.moc"

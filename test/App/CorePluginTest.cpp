/*
 * Tests this build's plugin and the managers around it inside one running application: toolbox
 * wiring, speech, control handover, pages, options, palette and stored settings. The tests share
 * that application and its settings, so they put back what they change, or a later test would
 * start from a different state. Where a vehicle is needed, a fake one is joined through a UDP
 * link: heartbeats start, the test waits for the vehicle to appear, and at the end it stops the
 * heartbeats, drops the link and waits for the vehicle to go. Behaviour that this build overrides
 * is compared with a plain base plugin made on the stack.
 */
#include "GPS/GPSManager.h"
#include "GPS/NtripManager.h"
#include "UdpApi.h"
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include "InProcessTests.h"
#include "Support/FakeVehicleLink.h"

#include "AppSettings.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandTree.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "FactValueGrid.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvImageProvider.h"
#include "OrvPalette.h"
#include "AudioOutput.h"
#include "AutoConnectSettings.h"
#include "VehicleHost.h"
#include "CustomOptions.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "CustomPlugin.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvOptions.h"
#include "OrvToolbox.h"
#include "QmlComponentInfo.h"
#include "CursorOnTargetSettings.h"
#include "FakeControlService.h"
#include "FakeVehicle.h"
#include "MultiGCSManager.h"
#include "RallyPointManager.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "OrvaneQmlGlobal.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include "GPS/FollowMe.h"
#include "GPS/OrvPositionManager.h"
#include "VehicleHost.h"
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Null if the toolbox made a plugin of another class. The first test checks for that; the others
// use the result directly.
CustomPlugin* plugin()
{
    return qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
}

// Keeps the order of the pages, so comparing the titles also checks their positions. Each entry
// must hold a QmlComponentInfo pointer.
QStringList titles(const QVariantList& pages)
{
    QStringList result;
    for (const QVariant& page : pages) {
        result.append(page.value<QmlComponentInfo*>()->title());
    }
    return result;
}

/// Puts advanced mode back to off whatever a test did.
struct AdvancedModeOff {
    // A destructor is used because a failing QVERIFY returns from the middle of a test, where a
    // reset written at its end would not run.
    ~AdvancedModeOff() { plugin()->setShowAdvancedUI(false); }
};

} // namespace

// Qt Test runs these slots in the order of declaration, each with the rows of its "_data" partner
// where there is one.
class CorePluginTest : public QObject
{
    Q_OBJECT
private slots:
    void toolboxCreatesTheBuildPlugin();
    void toolboxManagers();
    void vehicleSpeechReachesAudioOutput();
    void pilotFlagFollowsControlHandover();
    void protocolSignalsReachTheApplication();
    void settingsPagesFollowAdvancedMode();
    void analyzePagesFollowAdvancedMode();
    void everyNamedQmlFileLoads();
    void buildOptions_data();
    void buildOptions();
    void baseOptions();
    void palette_data();
    void palette();
    void paletteUsesTheBuildColours();
    void settingsGroupVisibility_data();
    void settingsGroupVisibility();
    void mainIsMap();
    void firstRunPrompts();
    void storedAdvancedViewPermission();
    void advancedViewFollowsVehicleRegistry();
    void buildProperties();
    void settingsMetadataOfTheBuild_data();
    void settingsMetadataOfTheBuild();
    void firstRunPromptsToShow_data();
    void firstRunPromptsToShow();
    void defaultValueGrids_data();
    void defaultValueGrids();
    void dbmToRssi_data();
    void dbmToRssi();
};

void CorePluginTest::toolboxCreatesTheBuildPlugin()
{
    QVERIFY(orvApp()->toolbox());
    QVERIFY(plugin());
    QCOMPARE(plugin()->toolbox(), orvApp()->toolbox());
    QCOMPARE(plugin()->parent(), orvApp()->toolbox());
}

void CorePluginTest::toolboxManagers()
{
    OrvToolbox* toolbox = orvApp()->toolbox();
    const QList<QObject*> managers{ toolbox->settingsManager(), toolbox->corePlugin(), toolbox->factSystem(),
                                    toolbox->firmwarePluginManager(), toolbox->imageProvider(), toolbox->linkManager(),
                                    toolbox->mavlinkProtocol(), toolbox->multiVehicleManager(), toolbox->gpsManager(),
                                    toolbox->udpApi(), toolbox->positionManager(), toolbox->followMe() };
    // Having the toolbox as QObject parent means that the toolbox deletes the manager, so nothing
    // else may.
    for (QObject* manager : managers) {
        QVERIFY(manager);
        QCOMPARE(manager->parent(), toolbox);
    }
    // The second phase ran: the settings groups exist and every tool has its toolbox.
    QVERIFY(toolbox->settingsManager()->appSettings());
    QVERIFY(toolbox->settingsManager()->flightMapSettings());
    QCOMPARE(toolbox->imageProvider()->toolbox(), toolbox);
    QCOMPARE(toolbox->mavlinkProtocol()->linkManager(), toolbox->linkManager());
    QCOMPARE(toolbox->multiVehicleManager()->toolbox(), toolbox);
    QCOMPARE(toolbox->firmwarePluginManager()->toolbox(), toolbox);
    QVERIFY(!toolbox->multiVehicleManager()->activeVehicle());
    // Without a connection the planner plans for the offline-editing vehicle, of one of
    // the known models; the command pickers reach the command tree through the QML global.
    Vehicle* offline = toolbox->multiVehicleManager()->offlineEditingVehicle();
    QVERIFY(offline);
    QVERIFY(offline->isOfflineEditingVehicle());
    QVERIFY(toolbox->multiVehicleManager()->knownVehicleModels().contains(QStringLiteral("Multi-Rotor")));
    // A second instance made just for this check; it is given the toolbox before its properties
    // are read.
    OrvaneQmlGlobal commandGlobal(orvApp(), toolbox);
    commandGlobal.setToolbox(toolbox);
    QVERIFY(toolbox->missionCommandTree());
    // The casts are needed because QCOMPARE takes two operands of one type, and the property
    // delivers a plain QObject pointer.
    QCOMPARE(commandGlobal.missionCommandTree(), static_cast<QObject*>(toolbox->missionCommandTree()));
    QCOMPARE(commandGlobal.property("missionCommandTree").value<QObject*>(), static_cast<QObject*>(toolbox->missionCommandTree()));
    // The GPS manager made its NTRIP manager; QML finds it in the root context.
    QVERIFY(toolbox->gpsManager()->ntripManager());
    // Made without a parent, so the unique pointer is the engine's sole owner.
    std::unique_ptr<QQmlApplicationEngine> engine(plugin()->createQmlApplicationEngine(nullptr));
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("ntripManager")).value<QObject*>(),
             static_cast<QObject*>(toolbox->gpsManager()->ntripManager()));
    // The station position manager runs a source of the platform (or none) and is
    // the QML global's "orvPositionManger"; the vehicles read it through their host.
    QCOMPARE(toolbox->positionManager()->toolbox(), toolbox);
    QCOMPARE(toolbox->positionManager()->currentSourceKind(), OrvPositionManager::InternalSource);
    QCOMPARE(toolbox->followMe()->toolbox(), toolbox);
    QCOMPARE(vehicleHost()->stationPosition(), static_cast<StationPosition*>(toolbox->positionManager()));
    // The snippet runs in the application's own engine, so it reads the QML global that the real
    // interface uses. In QML a misspelt property name just yields undefined, which is why the
    // objects are compared by identity below.
    QQmlComponent global(orvApp()->qmlEngine());
    global.setData("import QtQml 2.15\nimport Orvane 1.0\nQtObject { property var positions: Orvane.orvPositionManger;"
                   " property var rtk: Orvane.gpsRtk; property var udp: Orvane.udpApi }", QUrl());
    std::unique_ptr<QObject> reader(global.create());
    QVERIFY2(reader, qPrintable(global.errorString()));
    QCOMPARE(reader->property("positions").value<QObject*>(), static_cast<QObject*>(toolbox->positionManager()));
    // The RTK base station's facts are the application's group.
    QVERIFY(orvApp()->gpsRtkFactGroup());
    QCOMPARE(reader->property("rtk").value<QObject*>(), static_cast<QObject*>(orvApp()->gpsRtkFactGroup()));
    // The link-control API's listener exists, switched off by default.
    UdpListener* api = toolbox->udpApi()->getLocalhostListener(5656);
    QVERIFY(api);
    QVERIFY(!api->enabled());
    // QML reaches the same UDP API through the global.
    QCOMPARE(reader->property("udp").value<QObject*>(), static_cast<QObject*>(toolbox->udpApi()));
}

namespace {
// Filled by the handler below, which as a plain function can reach the list and the earlier
// handler only through globals.
QStringList g_audioLines;
QtMessageHandler g_previousHandler = nullptr;
// Records the lines of one logging category and passes every message on, so the rest of the test
// output stays visible. The category may be null, hence the check before it is compared.
void recordAudioLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "AudioOutputLog") {
        g_audioLines << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

void CorePluginTest::vehicleSpeechReachesAudioOutput()
{
    OrvToolbox* toolbox = orvApp()->toolbox();
    AudioOutput* audio = toolbox->audioOutput();
    QVERIFY(audio);
    QCOMPARE(audio->parent(), toolbox);
    QCOMPARE(audio->toolbox(), toolbox);
    // The program speaks through Qt's text-to-speech module.
    QVERIFY(qobject_cast<QtTextToSpeechEngine*>(audio->engine()));

    AppSettings* appSettings = toolbox->settingsManager()->appSettings();
    // Saved because the test switches muting on and off, and the setting belongs to the whole
    // application.
    const QVariant wasMuted = appSettings->audioMuted()->rawValue();
    // The checks below read the debug lines of the audio output, which have to be enabled for this
    // category.
    QLoggingCategory::setFilterRules(QStringLiteral("AudioOutputLog.debug=true"));
    g_audioLines.clear();
    g_previousHandler = qInstallMessageHandler(recordAudioLines);

    // What a vehicle says goes through the program's host to the toolbox's output.
    appSettings->audioMuted()->setRawValue(true);
    // Spoken while muted, so it should leave a "dropping" line and no "say" line; the next call,
    // unmuted, should do the reverse.
    vehicleHost()->say(QStringLiteral("Hold mode"), VehicleHost::SpeechStateChange, -1, {});
    appSettings->audioMuted()->setRawValue(false);
    vehicleHost()->say(QStringLiteral("Land mode"), VehicleHost::SpeechStateChange, -1, {});

    // Handler, filter rules and mute setting are all restored before the first check, since a
    // failing check returns at once.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    QLoggingCategory::setFilterRules(QString());
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    appSettings->audioMuted()->setRawValue(wasMuted);

    const QString lines = g_audioLines.join(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("muted, dropping: \"Hold mode\"")), qPrintable(lines));
    // The lines were joined into one text, so the multiline option is what lets ^ and $ match at
    // each line. The capture is the spoken text between the quotes.
    const QRegularExpression said(QStringLiteral("^say .*StateChange.* severity -1 : \"(.*)\"$"), QRegularExpression::MultilineOption);
    QStringList spoken;
    for (QRegularExpressionMatchIterator it = said.globalMatch(lines); it.hasNext();) {
        spoken << it.next().captured(1);
    }
    // Comparing the whole list shows two things at once: "Land mode" was said exactly once and
    // "Hold mode" was not said.
    QCOMPARE(spoken, QStringList{ QStringLiteral("Land mode") });
}

// The toolbox's handover manager works with the program's own protocol, vehicles,
// settings and machine identifier, and the QML global's pilot flag follows it.
void CorePluginTest::pilotFlagFollowsControlHandover()
{
    OrvToolbox* toolbox = orvApp()->toolbox();
    MultiGCSManager* gcs = toolbox->multiGCSManager();
    QVERIFY(gcs);
    QCOMPARE(gcs->parent(), toolbox);
    QCOMPARE(gcs->toolbox(), toolbox);
    OrvaneQmlGlobal global(orvApp(), toolbox);
    global.setToolbox(toolbox);
    QCOMPARE(global.multiGCSManager(), gcs);
    // Before a control service reports anything, this station counts as the pilot.
    QVERIFY(global.isPilot());

    // A quadrotor on a UDP link of the program's to a fake vehicle; the fake's transport
    // comes back in `transport`.
    LinkManager* links = toolbox->linkManager();
    // The link is made by the program's own link manager, while the transport index tells the fake
    // control service which of the fake's connections leads to this station.
    auto linkTo = [links](FakeVehicle& fake, const QString& name, int& transport) -> LinkInterface* {
        fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        return linkToFakeVehicle(links, fake, name, &transport);
    };

    // A vehicle with a control service on a link of the program's.
    const uint8_t station = static_cast<uint8_t>(toolbox->mavlinkProtocol()->getSystemId());
    FakeVehicle vehicle(42, 1);
    int transport = -1;
    LinkInterface* link = linkTo(vehicle, QStringLiteral("handover"), transport);
    QVERIFY(link);
    vehicle.startHeartbeats(200);
    // The macro keeps the event loop running while it waits, without which neither heartbeats nor
    // the new vehicle would be processed.
    QTRY_VERIFY_WITH_TIMEOUT(toolbox->multiVehicleManager()->activeVehicle(), 10000);
    Vehicle* active = toolbox->multiVehicleManager()->activeVehicle();
    QCOMPARE(active->id(), 42);

    FakeControlService service(vehicle);
    service.addStation(transport, station);
    // Any id but this station's own would do here; the flag can drop only if the two differ.
    service.setController(7);
    // Attached before the reports start, so the change they cause can't be missed. One signal is
    // expected for the change from true to false.
    QSignalSpy pilot(&global, &OrvaneQmlGlobal::isPilotChanged);
    service.startReports(200);
    QTRY_VERIFY(!global.isPilot());
    QCOMPARE(pilot.count(), 1);
    QVERIFY(!active->missionManager()->isController());

    // A vehicle that comes while another station controls has plan managers that know it
    // from the start, not from the next change of control.
    FakeVehicle second(43, 1);
    int secondTransport = -1;
    LinkInterface* secondLink = linkTo(second, QStringLiteral("handover 2"), secondTransport);
    QVERIFY(secondLink);
    second.startHeartbeats(200);
    // The wait goes by id because the first vehicle is still connected, so a check for any active
    // vehicle would pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(toolbox->multiVehicleManager()->getVehicleById(43), 10000);
    Vehicle* late = toolbox->multiVehicleManager()->getVehicleById(43);
    QVERIFY(!late->missionManager()->isController());
    QVERIFY(!late->geoFenceManager()->isController());
    QVERIFY(!late->rallyPointManager()->isController());
    second.stopHeartbeats();
    links->disconnectLink(secondLink);
    // The second vehicle has to be gone before the test goes on, so that the steps below deal with
    // vehicle 42 alone.
    QTRY_VERIFY_WITH_TIMEOUT(!toolbox->multiVehicleManager()->getVehicleById(43), 10000);

    // The identifier is the application's machine identifier.
    QSignalSpy identified(&service, &FakeControlService::identifierReceived);
    service.requestIdentifier(station, station, MAV_COMP_ID_MISSIONPLANNER);
    QVERIFY(identified.wait(3000));
    // The identifier travels in a field of 32 bytes, so a shorter one is expected to be filled up
    // with zero bytes. An identifier longer than 32 would not be cut here and the comparison would
    // fail.
    QCOMPARE(service.identifiers.first().uuid, orvApp()->machineUniqueId().toLatin1().leftJustified(32, '\0'));

    // The request carries the callsign of the program's settings.
    Fact* callsign = toolbox->settingsManager()->cursorOnTargetSettings()->cursorOnTargetControllerCallsign();
    // Kept so the user-visible callsign can be put back as soon as the request has been checked.
    const QVariant oldCallsign = callsign->rawValue();
    callsign->setRawValue(QStringLiteral("Base 3"));
    service.setRequestMode(FakeControlService::RequestMode::FixedAnswer, 0);
    gcs->requestHandoffControl(active);
    // The request reaches the fake over UDP, so it arrives only after some turns of the event
    // loop.
    QTRY_COMPARE(service.requests.count(), 1);
    mavlink_request_control_t request;
    mavlink_msg_request_control_decode(&service.requests.first(), &request);
    // Building the byte array from a C string stops at the first zero byte, so the padding of the
    // message field does not take part in the comparison.
    QCOMPARE(QByteArray(request.requester_id), QByteArray("Base 3"));
    callsign->setRawValue(oldCallsign);

    // Handing control to this station's id must bring the flag back to true, which completes the
    // round trip.
    service.setController(station);
    QTRY_VERIFY(global.isPilot());

    service.stopReports();
    vehicle.stopHeartbeats();
    links->disconnectLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!toolbox->multiVehicleManager()->activeVehicle(), 10000);
}

void CorePluginTest::protocolSignalsReachTheApplication()
{
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    // The save path is moved to a temporary directory for the test, so the log does not land among
    // real ones.
    const QVariant oldSavePath = appSettings->savePath()->rawValue();
    QTemporaryDir saveRoot;
    appSettings->savePath()->setRawValue(saveRoot.path());
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("closed.tlog"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Emitted here in the protocol's place, which tests the connection to the application without
    // a real link being closed.
    emit orvApp()->toolbox()->mavlinkProtocol()->saveTelemetryLog(log);
    // The log must leave its old place and turn up as the one .tlog file in the "Telemetry" folder
    // under the save path, so it is moved and not just copied.
    QTRY_VERIFY(!QFile::exists(log));
    QCOMPARE(QDir(saveRoot.filePath(QStringLiteral("Telemetry"))).entryList({ QStringLiteral("*.tlog") }, QDir::Files).size(), 1);
    appSettings->savePath()->setRawValue(oldSavePath);
}

void CorePluginTest::settingsPagesFollowAdvancedMode()
{
    AdvancedModeOff restore;
    QVERIFY(!plugin()->showAdvancedUI());
    const QStringList basic{ "General", "Comm Links", "Offline Maps", "Maps & Terrain", "Radio", "Team Awareness" };
    QCOMPARE(titles(plugin()->settingsPages()), basic);
    // Remembered so that the end of the test can check that the same object is handed out after
    // two changes of mode.
    QmlComponentInfo* general = plugin()->settingsPages().first().value<QmlComponentInfo*>();

    QSignalSpy pagesChanged(plugin(), &OrvCorePlugin::settingsPagesChanged);
    QSignalSpy firmwareChanged(plugin()->options(), &OrvOptions::showFirmwareUpgradeChanged);
    QVERIFY(!plugin()->options()->showFirmwareUpgrade());
    plugin()->setShowAdvancedUI(true);
    QCOMPARE(pagesChanged.count(), 1);
    QCOMPARE(firmwareChanged.count(), 1);
    // The signal carries the new value as its argument, so a receiver need not ask the options
    // again.
    QCOMPARE(firmwareChanged.first().first().toBool(), true);
    QVERIFY(plugin()->options()->showFirmwareUpgrade());
    // The two advanced pages appear between the basic ones, ahead of "Radio", and not at the end.
    QCOMPARE(titles(plugin()->settingsPages()),
             (QStringList{ "General", "Comm Links", "Offline Maps", "Maps & Terrain", "MAVLink", "Console", "Radio",
                          "Team Awareness" }));

    plugin()->setShowAdvancedUI(false);
    QCOMPARE(titles(plugin()->settingsPages()), basic);
    // The page objects are reused, not made anew on every read.
    QCOMPARE(plugin()->settingsPages().first().value<QmlComponentInfo*>(), general);
    // Six basic and two advanced pages make 8. The hidden ones stay alive as children of the
    // plugin, so the number is the same in either mode, while pages made anew on each read would
    // raise it.
    QCOMPARE(plugin()->findChildren<QmlComponentInfo*>().size(), 8);
    // A page without an icon has an empty icon URL.
    QVERIFY(plugin()->settingsPages().last().value<QmlComponentInfo*>()->icon().isEmpty());
}

void CorePluginTest::analyzePagesFollowAdvancedMode()
{
    AdvancedModeOff restore;
    QCOMPARE(titles(plugin()->analyzePages()), QStringList{ "Log Download" });
    plugin()->setShowAdvancedUI(true);
    // Advanced mode adds three pages after the basic one.
    QCOMPARE(titles(plugin()->analyzePages()),
             (QStringList{ "Log Download", "GeoTag Images", "MAVLink Console", "MAVLink Inspector" }));
}

void CorePluginTest::everyNamedQmlFileLoads()
{
    AdvancedModeOff restore;
    // Without advanced mode the lists leave out the advanced pages, and their files would not be
    // tested.
    plugin()->setShowAdvancedUI(true);
    // Has no toolbox; the base class names files of its own, which have to exist as well even
    // where this build overrides them.
    OrvCorePlugin basePlugin(orvApp(), nullptr);

    QList<QUrl> urls;
    for (OrvCorePlugin* p : { static_cast<OrvCorePlugin*>(plugin()), &basePlugin }) {
        // Taking these addresses works because the page accessors return references to lists that
        // the plugin keeps.
        for (const QVariantList* list : { &p->settingsPages(), &p->analyzePages(), &p->instrumentPages() }) {
            for (const QVariant& page : *list) {
                auto* info = page.value<QmlComponentInfo*>();
                urls.append(info->url());
                // A page may have no icon, and an empty URL would fail the check for an existing
                // file.
                if (!info->icon().isEmpty()) {
                    urls.append(info->icon());
                }
            }
        }
        for (const QVariant& indicator : p->toolBarIndicators()) {
            urls.append(indicator.toUrl());
        }
        // Id 2 is left out because the base plugin has no file for it and returns an empty path.
        for (int id : { 0, 1, 3 }) {
            urls.append(QUrl(QStringLiteral("qrc") + QLatin1Char(':') + p->firstRunPromptResource(id)));
        }
        OrvOptions* o = p->options();
        for (const QUrl& url : { o->flyViewOverlay(), o->planViewOverlay(), o->mgrsOverlay(), o->customMapOverlay(),
                                 o->preFlightChecklistUrl(), o->mainToolbarUrl(), o->planToolbarUrl(),
                                 o->missionSettingsEditorUrl(), o->warningDialog(), o->emergencyActionsDialog() }) {
            // An empty URL means that the option names no file, so there is nothing to load.
            if (!url.isEmpty()) {
                urls.append(url);
            }
        }
    }
    urls.append(QUrl(QStringLiteral("qrc:/qml/ExitWithErrorWindow.qml")));
    urls.append(QUrl(QStringLiteral("qrc:/qml/MainRootWindow.qml")));

    for (const QUrl& url : qAsConst(urls)) {
        // Resources have two spellings: the URL "qrc:/qml/X.qml" has the path "/qml/X.qml", and
        // QFile wants ":/qml/X.qml".
        const QString path = QLatin1Char(':') + url.path();
        QVERIFY2(QFile::exists(path), qPrintable(url.toString()));
        // Images need only exist. Files whose names end in "Window.qml", such as the two added
        // last, are also checked for existence alone and are not instantiated.
        if (!path.endsWith(QLatin1String(".qml")) || path.endsWith(QLatin1String("Window.qml"))) {
            continue;
        }
        QQmlComponent component(orvApp()->qmlEngine(), url);
        // Compiling and creating are checked apart, since a file can parse well and still fail
        // when its object is built.
        QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(url.toString() + QLatin1Char(' ') + component.errorString()));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(url.toString() + QLatin1Char(' ') + component.errorString()));
    }
}

void CorePluginTest::buildOptions_data()
{
    QTest::addColumn<QString>("property");
    // A QVariant column lets one table hold numbers, URLs, colours and flags.
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("toolbarHeightMultiplier") << "toolbarHeightMultiplier" << QVariant(1.25);
    QTest::newRow("mainToolbarUrl") << "mainToolbarUrl" << QVariant(QUrl("qrc:/maintoolbar/CustomMainToolBar.qml"));
    QTest::newRow("planToolbarUrl") << "planToolbarUrl" << QVariant(QUrl("qrc:/maintoolbar/CustomMainToolBar.qml"));
    QTest::newRow("preFlightChecklistUrl") << "preFlightChecklistUrl" << QVariant(QUrl("qrc:/checklists/PreFlightCheckList.qml"));
    QTest::newRow("flyViewOverlay") << "flyViewOverlay" << QVariant(QUrl("qrc:/qml/Orvane/FlyView/CustomFlyView.qml"));
    QTest::newRow("toolbarBackgroundLight") << "toolbarBackgroundLight" << QVariant(QColor(255, 255, 255, 255));
    QTest::newRow("toolbarBackgroundDark") << "toolbarBackgroundDark" << QVariant(QColor(11, 20, 32, 255));
    QTest::newRow("wifiReliableForCalibration") << "wifiReliableForCalibration" << QVariant(true);
    QTest::newRow("enableMultiVehicleList") << "enableMultiVehicleList" << QVariant(false);
    QTest::newRow("enableMapScale") << "enableMapScale" << QVariant(false);
    QTest::newRow("showSensorCalibrationLevel (base)") << "showSensorCalibrationLevel" << QVariant(false);
    QTest::newRow("multiVehicleEnabled (base)") << "multiVehicleEnabled" << QVariant(true);
    QTest::newRow("planToolbarIndicatorsUrl (base)") << "planToolbarIndicatorsUrl" << QVariant(QUrl("PlanToolBar.qml"));
    QTest::newRow("missionSettingsEditorUrl") << "missionSettingsEditorUrl" << QVariant(QUrl("qrc:/qml/Orvane/Missions/CustomMissionSettingsEditor.qml"));
}

void CorePluginTest::buildOptions()
{
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    // Read through the meta-object, as QML does.
    const QVariant value = plugin()->options()->property(property.toLatin1().constData());
    // An unknown property name gives an invalid QVariant, so a misspelt row fails here with its
    // name and not in the comparison.
    QVERIFY2(value.isValid(), qPrintable(property));
    QCOMPARE(value, expected);
    // This build has no instrument widget, whereas the base options provide one.
    QVERIFY(!plugin()->options()->instrumentWidget());
}

void CorePluginTest::baseOptions()
{
    OrvOptions options;
    CustomInstrumentWidget* widget = options.instrumentWidget();
    QVERIFY(widget);
    // A second call must return the same object, so the widget is made once and kept.
    QCOMPARE(options.instrumentWidget(), widget);
    QCOMPARE(widget->widgetPosition(), CustomInstrumentWidget::POS_TOP_RIGHT);
    QVERIFY(widget->source().isEmpty());
    // Alpha runs from 0 to 255, so 204 is 80 percent opaque.
    QCOMPARE(options.toolbarBackgroundLight().alpha(), 204);
    QCOMPARE(options.toolbarBackgroundDark(), QColor(0, 0, 0, 192));
    QCOMPARE(options.mainToolbarUrl(), QUrl("qrc:/toolbar/MainToolBar.qml"));
    QVERIFY(options.showFirmwareUpgrade());
    // propertyCount includes the inherited properties and propertyOffset is the number of those,
    // so the difference is what OrvOptions declares itself. The number must be changed along with
    // any property added or removed.
    const QMetaObject* mo = options.metaObject();
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 46);
}

void CorePluginTest::palette_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected"); // light enabled, light disabled, dark enabled, dark disabled (#AARRGGBB)
    QTest::newRow("hoverColor") << "hoverColor" << QStringList{ "#ff464f5a", "#ff464f5a", "#ff464f5a", "#ff464f5a" };
    QTest::newRow("mapWidgetBorderLight") << "mapWidgetBorderLight" << QStringList{ "#ff0b1420", "#ffffffff", "#ffffffff", "#ffffffff" };
    // The first two digits are the alpha value: bb is 187 of 255, so this colour is partly
    // transparent.
    QTest::newRow("window with alpha") << "window" << QStringList{ "#bbffffff", "#bbffffff", "#bb0b1420", "#bb0b1420" };
    QTest::newRow("brandingBlue") << "brandingBlue" << QStringList{ "#ff6045c5", "#ff48d6ff", "#ff6045c5", "#ff48d6ff" };
    // For a name the plugin does not know, the four colours set beforehand must come back
    // untouched; #ff010203 is exactly QColor(1, 2, 3).
    QTest::newRow("unknown name unchanged") << "noSuchColour" << QStringList{ "#ff010203", "#ff010203", "#ff010203", "#ff010203" };
    QTest::newRow("case matters") << "HoverColor" << QStringList{ "#ff010203", "#ff010203", "#ff010203", "#ff010203" };
}

void CorePluginTest::palette()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    // The first index is the theme, 0 light and 1 dark; the second is the state, 0 disabled and 1
    // enabled.
    QColor colors[2][2];
    for (auto& theme : colors) {
        for (auto& c : theme) {
            c = QColor(1, 2, 3);
        }
    }
    // The array is changed in place, so a colour the plugin does not set keeps the value filled in
    // above.
    plugin()->paletteOverride(name, colors);
    // Enabled comes first in the expected lists but has index 1 in the array, so each pair is read
    // in reverse.
    const QStringList actual{ colors[0][1].name(QColor::HexArgb), colors[0][0].name(QColor::HexArgb),
                              colors[1][1].name(QColor::HexArgb), colors[1][0].name(QColor::HexArgb) };
    QCOMPARE(actual, expected);
}

void CorePluginTest::paletteUsesTheBuildColours()
{
    // The override for this colour is the same in both themes and both states, so the result does
    // not depend on how the palette object is set up.
    OrvPalette palette;
    QCOMPARE(palette.hoverColor(), QColor(QStringLiteral("#464F5A")));
}

void CorePluginTest::settingsGroupVisibility_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("visible");
    QTest::newRow("brand image hidden") << "BrandImage" << false;
    // Group names are compared with regard to case, so this spelling does not hit the hidden
    // group.
    QTest::newRow("other case shown") << "brandImage" << true;
    QTest::newRow("app shown") << "" << true;
    QTest::newRow("link manager shown") << "LinkManager" << true;
}

void CorePluginTest::settingsGroupVisibility()
{
    QFETCH(QString, group);
    QTEST(plugin()->overrideSettingsGroupVisibility(group), "visible");
}

void CorePluginTest::mainIsMap()
{
    QVERIFY(plugin()->mainIsMap());
    QSignalSpy spy(plugin(), &OrvCorePlugin::mainIsMapChanged);
    // Setting the value it already has must not emit the change signal.
    plugin()->setMainIsMap(true);
    QCOMPARE(spy.count(), 0);
    plugin()->setMainIsMap(false);
    QCOMPARE(spy.count(), 1);
    // Storing is a step of its own: setMainIsMap changes the running state, and this call writes
    // it to the settings.
    plugin()->setMainIsMapSetting();
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("MainIsMap/MainFlyWindowIsMap")).toBool(), false);
    // Leaves both the running state and the stored value at true.
    plugin()->setMainIsMap(true);
    plugin()->setMainIsMapSetting();
}

void CorePluginTest::firstRunPrompts()
{
    QVERIFY(plugin()->firstRunPromptStdIds().isEmpty());
    OrvCorePlugin basePlugin(orvApp(), nullptr);
    // The base class asks for two standard prompts, while this build, checked above, asks for
    // none.
    QCOMPARE(basePlugin.firstRunPromptStdIds(), (QList<int>{ 0, 1 }));
    QCOMPARE(basePlugin.firstRunPromptResource(3), QStringLiteral("/FirstRunPromptDialogs/UITourFirstRunPrompt.qml"));
    QVERIFY(basePlugin.firstRunPromptResource(2).isEmpty());
}

void CorePluginTest::storedAdvancedViewPermission()
{
    {
        QSettings settings;
        // Permission is denied although the start choice says on, so the plugin made next has to
        // let the permission win.
        settings.setValue(QStringLiteral("CorePlugin/AdvancedViewAllowed"), false);
        settings.setValue(QStringLiteral("CorePlugin/ShowAdvancedUI"), true);
    }
    {
        OrvCorePlugin basePlugin(orvApp(), nullptr);
        QVERIFY(!basePlugin.advancedViewAllowed());
        QVERIFY(!basePlugin.showAdvancedUI());
        QSignalSpy spy(&basePlugin, &OrvCorePlugin::showAdvancedUIChanged);
        // The request is refused silently: the mode stays off and no signal is sent.
        basePlugin.setShowAdvancedUI(true);
        QVERIFY(!basePlugin.showAdvancedUI());
        QCOMPARE(spy.count(), 0);
    }
    {
        QSettings settings;
        // Only the permission changes here; the start choice written in the first block is still
        // stored.
        settings.setValue(QStringLiteral("CorePlugin/AdvancedViewAllowed"), true);
    }
    {
        OrvCorePlugin basePlugin(orvApp(), nullptr);
        QVERIFY(basePlugin.showAdvancedUI()); // the stored start choice applies once allowed
    }
    QSettings settings;
    // Removes the whole group, so a base plugin made by a later test starts without these stored
    // choices.
    settings.remove(QStringLiteral("CorePlugin"));
}

// The active vehicle's registry decides whether advanced mode may be on: a registry
// that forbids it switches it off and the choice is kept for the next start.
void CorePluginTest::advancedViewFollowsVehicleRegistry()
{
    AdvancedModeOff restore;
    {
        QSettings settings;
        // A permission stored earlier must not take part in what is checked at the end through the
        // settings.
        settings.remove(QStringLiteral("CorePlugin/AdvancedViewAllowed"));
    }
    OrvToolbox* toolbox = orvApp()->toolbox();
    OrvCorePlugin* core = plugin();
    QVERIFY(core->advancedViewAllowed());
    core->setShowAdvancedUI(true);
    QVERIFY(core->showAdvancedUI());
    // Attached while advanced mode is allowed, so the count stays at 0 until a registry really
    // changes the permission.
    QSignalSpy allowedChanged(core, &OrvCorePlugin::advancedViewAllowedChanged);

    LinkManager* links = toolbox->linkManager();
    FakeVehicle fake(44, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    const int transport = fake.addUdpTransport(0);
    QVERIFY(transport >= 0);
    auto* config = new UDPConfiguration(QStringLiteral("registry advanced mode"));
    // Port 0 lets the system pick a free local port, so the test does not clash with other
    // programs. The fake's real port is asked for below.
    config->setLocalPort(0);
    config->setDynamic(true);
    config->addHost(QStringLiteral("127.0.0.1"), fake.udpLocalPort(transport));
    // From here on the shared pointer handed back is used, not the raw one the configuration was
    // created with.
    QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
    LinkInterface* link = links->createConnectedLink(shared);
    QVERIFY(link);
    fake.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(toolbox->multiVehicleManager()->activeVehicle(), 10000);
    Vehicle* vehicle = toolbox->multiVehicleManager()->activeVehicle();

    // The base registry allows it.
    QVERIFY(core->advancedViewAllowed());
    QVERIFY(core->showAdvancedUI());
    QCOMPARE(allowedChanged.count(), 0);

    // The %1 is replaced by a bare true or false, which JSON reads as a boolean and not as text.
    auto registryText = [](bool advanced) {
        return QStringLiteral(R"({"Vehicle": {"Model": {"type": "String", "value": "AdvancedModeProbe"},
                                              "VehicleType": {"type": "String", "value": "Multi-Rotor"}},
                                  "UI": {"HasAdvancedMode": {"type": "Bool", "value": %1}}})")
            .arg(advanced ? QStringLiteral("true") : QStringLiteral("false"));
    };
    // Reads through a new QSettings object at each call. A missing key would give an invalid
    // QVariant, which equals neither true nor false.
    auto stored = []() {
        QSettings settings;
        return settings.value(QStringLiteral("CorePlugin/AdvancedViewAllowed"));
    };

    // Feeds the text in as if the vehicle had sent it. Advanced mode is on at this point, so the
    // call has to withdraw the permission and also switch the mode off.
    vehicle->applyDownloadedRegistry(registryText(false));
    QVERIFY(!core->advancedViewAllowed());
    QVERIFY(!core->showAdvancedUI());
    QCOMPARE(allowedChanged.count(), 1);
    QCOMPARE(stored(), QVariant(false));
    // Asking again while the registry forbids it must have no effect.
    core->setShowAdvancedUI(true);
    QVERIFY(!core->showAdvancedUI());

    // The same answer again changes nothing.
    vehicle->applyDownloadedRegistry(registryText(false));
    QCOMPARE(allowedChanged.count(), 1);

    vehicle->applyDownloadedRegistry(registryText(true));
    QVERIFY(core->advancedViewAllowed());
    QVERIFY(!core->showAdvancedUI()); // allowed again, but not switched back on
    QCOMPARE(allowedChanged.count(), 2);
    QCOMPARE(stored(), QVariant(true));
    core->setShowAdvancedUI(true);
    QVERIFY(core->showAdvancedUI());

    // The vehicle has to be gone before the next test, since toolboxManagers and others count on
    // there being no active vehicle.
    fake.stopHeartbeats();
    links->disconnectLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!toolbox->multiVehicleManager()->activeVehicle(), 10000);
    QSettings settings;
    settings.remove(QStringLiteral("CorePlugin/AdvancedViewAllowed"));
}

void CorePluginTest::buildProperties()
{
    QCOMPARE(plugin()->property("customVersion").toString(), QStringLiteral("v1.37.25-quillon-sabrel-2.1.0"));
    // The variant version is the tail of the full version above, so the two have to change
    // together.
    QCOMPARE(plugin()->property("variantVersion").toString(), QStringLiteral("quillon-sabrel-2.1.0"));
    QCOMPARE(plugin()->property("isHerelink").toBool(), false);
    QCOMPARE(plugin()->property("esriViewEnabled").toBool(), false);
    // The test program starts the application with "--dev-mode".
    QCOMPARE(plugin()->property("developmentMode").toBool(), true);
    QCOMPARE(plugin()->brandImageIndoor(), QStringLiteral("/images/void.png"));
    // The plugin returns the path as QML uses it; QFile needs the colon in front to look among the
    // resources.
    QVERIFY(QFile::exists(QStringLiteral(":/images/void.png")));
}

void CorePluginTest::defaultValueGrids_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("factNames"); // empty: nothing written
    QTest::addColumn<QStringList>("icons");
    // One entry per row of the grid: flight time is shown without a unit, the two distances with
    // one.
    QTest::addColumn<QList<bool>>("showUnits");
    QTest::newRow("value page") << "ValuePageDefaultSettings2" << QStringList{ "DistanceToHome", "FlightDistance", "FlightTime" }
                                << QStringList{ "", "", "" } << QList<bool>{ true, true, false };
    QTest::newRow("tool bar") << "ToolbarDefaultSettings2" << QStringList{ "AltitudeRelative", "GroundSpeed" }
                              << QStringList{ "arrow-thick-up.svg", "arrow-thick-right.svg" } << QList<bool>{ true, true };
    QTest::newRow("other group") << "SomeOtherGrid" << QStringList() << QStringList() << QList<bool>();
}

void CorePluginTest::defaultValueGrids()
{
    QFETCH(QString, group);
    QFETCH(QStringList, factNames);
    QFETCH(QStringList, icons);
    QFETCH(QList<bool>, showUnits);
    QSettings settings;
    // Clears what an earlier run may have left, so whatever is found afterwards was written by the
    // plugin.
    settings.remove(group);
    plugin()->factValueGridCreateDefaultSettings(group);
    settings.sync();
    if (factNames.isEmpty()) {
        // For a group the plugin has no defaults for, it must write nothing, not even an empty
        // group.
        QVERIFY(!settings.childGroups().contains(group));
        return;
    }
    settings.beginGroup(group);
    QCOMPARE(settings.value(QStringLiteral("fontSize")).toInt(), int(FactValueGrid::LargeFontSize));
    // The call returns the number of stored entries, so comparing it with the expected names also
    // guards the indexing below.
    const int rows = settings.beginReadArray(QStringLiteral("rows"));
    QCOMPARE(rows, factNames.size());
    for (int i = 0; i < rows; i++) {
        settings.setArrayIndex(i);
        // A second array is nested in each row, with one column. QSettings counts stored entries
        // from 1, so the icon of the second row is found at "rows/2/columns/1/icon".
        QCOMPARE(settings.beginReadArray(QStringLiteral("columns")), 1);
        settings.setArrayIndex(0);
        // The fact itself binds only once a vehicle provides the "Vehicle" group.
        QCOMPARE(settings.value(QStringLiteral("icon")).toString(), icons.at(i));
        QCOMPARE(settings.value(QStringLiteral("showUnits")).toBool(), showUnits.at(i));
        // Closes the inner array, so the next setArrayIndex applies to the rows again.
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
    // Comes after endGroup because the name would otherwise be looked up inside the group itself.
    settings.remove(group);
}

void CorePluginTest::dbmToRssi_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("expected");
    QTest::newRow("best") << -40.0 << 100;
    QTest::newRow("above best") << -30.0 << 100;
    // The fall is not linear: going from -40 to -50 costs 5 points, while going from -70 to -80
    // costs 19.
    QTest::newRow("-50") << -50.0 << 95;
    QTest::newRow("-70") << -70.0 << 71;
    QTest::newRow("-80") << -80.0 << 52;
    // At the worst level itself the result is still 23; it drops to 0 below that level.
    QTest::newRow("worst") << -92.0 << 23;
    QTest::newRow("below worst") << -100.0 << 0;
}

void CorePluginTest::dbmToRssi()
{
    QFETCH(double, level);
    // -40 is the level that counts as best and -92 the worst; the rows are chosen around these
    // two.
    QTEST(OrvTool::dbmToRSSIPct(level, -40, -92), "expected");
}

void CorePluginTest::settingsMetadataOfTheBuild_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("visible");
    // The radio and autopilot rows test visibility alone, so they leave the default open.
    QTest::addColumn<QVariant>("defaultValue"); // invalid: not checked
    QTest::newRow("font size default") << "app" << "appFontPointSize" << true << QVariant(11);
    QTest::newRow("indoor palette default") << "app" << "indoorPalette" << true << QVariant(1);
    QTest::newRow("SiK radio hidden") << "autoconnect" << "autoConnectSiKRadio" << false << QVariant();
    QTest::newRow("PX4Flow hidden") << "autoconnect" << "autoConnectPX4Flow" << false << QVariant();
    QTest::newRow("LibrePilot hidden") << "autoconnect" << "autoConnectLibrePilot" << false << QVariant();
    QTest::newRow("UDP shown") << "autoconnect" << "autoConnectUDP" << true << QVariant();
}

void CorePluginTest::settingsMetadataOfTheBuild()
{
    QFETCH(QString, group);
    QFETCH(QString, setting);
    QFETCH(bool, visible);
    QFETCH(QVariant, defaultValue);
    SettingsManager* manager = orvApp()->toolbox()->settingsManager();
    // Both groups are treated as plain QObjects, so a setting can be fetched by its name from the
    // table. Any group other than "app" means the automatic connection settings.
    QObject* settingsGroup = group == QLatin1String("app") ? static_cast<QObject*>(manager->appSettings())
                                                           : static_cast<QObject*>(manager->autoConnectSettings());
    // The property holds a Fact, and visibility is asked of the SettingsFact. The cast gives null
    // for an unknown name as well, which the next check reports with the name.
    auto* fact = qobject_cast<SettingsFact*>(settingsGroup->property(setting.toLatin1().constData()).value<Fact*>());
    QVERIFY2(fact, qPrintable(setting));
    QCOMPARE(fact->visible(), visible);
    if (defaultValue.isValid()) {
        // Compared as integers, so it does not matter whether the setting stores its default as a
        // whole or a floating-point number.
        QCOMPARE(fact->rawDefaultValue().toInt(), defaultValue.toInt());
    }
}

void CorePluginTest::firstRunPromptsToShow_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariantList>("expected");
    QTest::newRow("none shown") << "" << QVariantList{ 0, 1 };
    QTest::newRow("units shown") << "0" << QVariantList{ 1 };
    QTest::newRow("both shown") << "0,1" << QVariantList{};
    // An id that is not among the standard prompts must not hide any of them.
    QTest::newRow("unknown id ignored") << "5" << QVariantList{ 0, 1 };
}

void CorePluginTest::firstRunPromptsToShow()
{
    QFETCH(QString, shown);
    Fact* shownFact = orvApp()->toolbox()->settingsManager()->appSettings()->firstRunPromptIdsShown();
    const QVariant old = shownFact->rawValue();
    // The list of prompts already shown is an application-wide setting, so the old value is saved
    // first and put back before the check, which may leave the function.
    shownFact->setRawValue(shown);
    OrvCorePlugin basePlugin(orvApp(), nullptr);
    // The base plugin gets the real toolbox here because it finds the list of shown prompts
    // through the settings manager.
    basePlugin.setToolbox(orvApp()->toolbox());
    const QVariantList result = basePlugin.firstRunPromptsToShow();
    shownFact->setRawValue(old);
    QTEST(result, "expected");
    // This build shows none of the standard prompts.
    QVERIFY(plugin()->firstRunPromptsToShow().isEmpty());
}

// Gives the test program an object to run without the class being visible outside. It has no
// parent, so the caller owns it.
QObject* createCorePluginTest()
{
    return new CorePluginTest;
}

#include "CorePluginTest.moc"

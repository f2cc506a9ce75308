// The running program's vehicle setup view and advanced mode, worked from its window as
// the operator does: the tool bar's views, the General settings page's advanced-mode
// switch with its confirmation, the setup pages of a PX4 vehicle (played by the fake
// vehicle on a UDP link of the program's) before and after its parameters are in and
// across switches of advanced mode, the analyze pages of advanced mode, and the fly
// view's MAVLink inspector drawer that its setting offers.

#include "InProcessTests.h"
#include "Px4FakeVehicle.h"
#include "WindowNavigation.h"

#include "AutoPilotPlugin.h"
#include "CustomPlugin.h"
#include "OrvOptions.h"
#include "QmlComponentInfo.h"
#include "FlyViewSettings.h"
#include "GPS/OrvPositionManager.h"
#include "LinkManager.h"
#include "LinkSettings.h"
#include "MAVLinkLogManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "comm/LossyUdpProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGeoPositionInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSettings>
#include <QScopeGuard>
#include <QPointer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

CustomPlugin* plugin()
{
    return qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
}

QMutex           g_warningsMutex;
QStringList      g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&g_warningsMutex);
        g_warnings << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

int warningCount(const QString& text)
{
    QMutexLocker locker(&g_warningsMutex);
    return int(g_warnings.filter(text).size());
}

} // namespace

class SetupViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void generalPageShowsTheProgramsVersion();
    void advancedModeAsksFirst();
    void advancedModeNotAllowed();
    void setupPagesFollowParametersAndAdvancedMode();
    void setupPagesShowTheirIcons();
    void summaryTellsWhetherTheVehicleIsSetUp_data();
    void summaryTellsWhetherTheVehicleIsSetUp();
    void cameraSummaryNamesTheChoices_data();
    void cameraSummaryNamesTheChoices();
    void sensorsPageOffersAirspeedWhereFlownOnIt_data();
    void sensorsPageOffersAirspeedWhereFlownOnIt();
    void inspectorDrawerFollowsItsSetting();
    void compactInspectorSaysWhatItWaitsFor();
    void instrumentPanelSettingsOnlyWithAnInstrumentWidget();
    void lostParameterWriteIsShown();
    void largeParameterFileFromTheParameterPage();
    void rcToParamFromTheParameterPage();
    void syslinkPageFromTheSetupView();
    void mavlinkPageShowsTheActiveVehiclesTraffic();
    void lowBandwidthVehicleStopsLogAutoStart();
    void distanceToTheStation();

private:
    QQuickItem* _item(const QString& name, QObject* root = nullptr) const;
    QStringList _dialogTexts() const;
    Vehicle* _connectThroughProxy(Px4Vehicle& px4, LossyUdpProxy& proxy, const QString& linkName);
    Vehicle* _connectWithSyslink(Px4Vehicle& px4, const QString& linkName);

    QQuickWindow* _window = nullptr;
};

void SetupViewTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 900);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QVERIFY(plugin());
    QVERIFY(!plugin()->showAdvancedUI());
}

void SetupViewTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

void SetupViewTest::cleanup()
{
    acceptAllMessageDialogs();
    plugin()->setShowAdvancedUI(false);
    plugin()->setStartInAdvancedMode(false);
    orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector()->setRawValue(false);
    rootWindowObject()->setProperty("currentViewIndex", 0);
}

QQuickItem* SetupViewTest::_item(const QString& name, QObject* root) const
{
    return root ? qobject_cast<QQuickItem*>(findNamed(root, name)) : windowItem(_window, name);
}

// The message on screen and those waiting behind it.
QStringList SetupViewTest::_dialogTexts() const
{
    QStringList texts;
    QObject* root = rootWindowObject();
    if (root->property("messageDialogOpen").toBool()) {
        texts << root->property("messageDialogText").toString();
    }
    for (const QVariant& pending : root->property("_pendingDialogs").toList()) {
        texts << pending.toMap().value(QStringLiteral("text")).toString();
    }
    return texts;
}

// The fake vehicle on a UDP link of the program's through the proxy, which can black the
// link out: the program's vehicle once its parameters are in, or null.
Vehicle* SetupViewTest::_connectThroughProxy(Px4Vehicle& px4, LossyUdpProxy& proxy, const QString& linkName)
{
    if (!proxy.bound() || px4.fake.addUdpTransport(proxy.vehiclePort()) < 0) {
        return nullptr;
    }
    LinkManager* links = orvApp()->toolbox()->linkManager();
    auto* config = new UDPConfiguration(linkName);
    config->setLocalPort(0);
    config->setDynamic(true);
    config->addHost(QStringLiteral("127.0.0.1"), proxy.stationSidePort());
    QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
    if (!links->createConnectedLink(shared)) {
        return nullptr;
    }
    px4.fake.startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    const int id = px4.fake.systemId();
    if (!QTest::qWaitFor([&]() { return vehicles->getVehicleById(id) != nullptr; }, 15000)) {
        return nullptr;
    }
    QPointer<Vehicle> vehicle = vehicles->getVehicleById(id);
    if (!QTest::qWaitFor([&]() { return !vehicle || vehicle->parameterManager()->parametersReady(); }, 60000)) {
        return nullptr;
    }
    return vehicle.data();
}

// The fake vehicle with a Syslink radio, connected and active with its parameters in,
// and the setup view on screen listing its Syslink page: the program's vehicle, or null.
Vehicle* SetupViewTest::_connectWithSyslink(Px4Vehicle& px4, const QString& linkName)
{
    px4.server.addParameter(1, QStringLiteral("SLNK_RADIO_CHAN"), MAV_PARAM_TYPE_UINT8, 80);
    QPointer<Vehicle> vehicle = px4.connect(linkName);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    if (!vehicle || !QTest::qWaitFor([&]() { return vehicles->activeVehicle() == vehicle; }, 20000)
        || !QTest::qWaitFor([&]() { return vehicle && vehicle->parameterManager()->parametersReady(); }, 60000)) {
        return nullptr;
    }
    acceptAllMessageDialogs();
    if (!showWindowView(_window, 2)
        || !QTest::qWaitFor([this]() { return setupPageTitles(_window).contains(QStringLiteral("Syslink")); }, 5000)) {
        return nullptr;
    }
    return vehicle.data();
}

// The General settings page, opened from the settings view, says which program this is:
// the build's version and, beside it, its variant.
void SetupViewTest::generalPageShowsTheProgramsVersion()
{
    QVERIFY(showGeneralSettings(_window));
    QQuickItem* version = _item(QStringLiteral("applicationVersion"));
    QQuickItem* variant = _item(QStringLiteral("variantVersion"));
    QVERIFY(version && variant);
    QTRY_VERIFY(version->isVisible() && variant->isVisible());
    QCOMPARE(version->property("text").toString(), QStringLiteral("v1.37.25-quillon-sabrel-2.1.0"));
    QCOMPARE(variant->property("text").toString(), QStringLiteral("quillon-sabrel-2.1.0"));
    // The program's own version text names the same build.
    QVERIFY2(QCoreApplication::applicationVersion().contains(version->property("text").toString()),
             qPrintable(QCoreApplication::applicationVersion()));
}

// Switching advanced mode on waits for the operator's yes to the core plugin's warning;
// with it the advanced settings pages appear, the start choice can be stored, and
// switching off takes both back.
void SetupViewTest::advancedModeAsksFirst()
{
    QVERIFY(showGeneralSettings(_window));
    QQuickItem* advancedSwitch = _item(QStringLiteral("advancedModeSwitch"));
    QVERIFY(advancedSwitch);
    QVERIFY(advancedSwitch->isEnabled());
    QVERIFY(!advancedSwitch->property("checked").toBool());
    QVERIFY(!_item(QStringLiteral("startInAdvancedModeCheck"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("advancedModeNotAllowed"))->isVisible());

    // No: nothing changes.
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QObject* confirm = windowObject(_window, QStringLiteral("advancedModeConfirm"));
    QVERIFY(confirm);
    QTRY_VERIFY(confirm->property("opened").toBool());
    QCOMPARE(_item(QStringLiteral("advancedModeWarning"))->property("text").toString(), plugin()->showAdvancedUIMessage());
    QVERIFY(plugin()->showAdvancedUIMessage().startsWith(QLatin1String("WARNING: You are about to enter Advanced Mode.")));
    QVERIFY(!plugin()->showAdvancedUI());
    QVERIFY(!advancedSwitch->property("checked").toBool());
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmNo")));
    QTRY_VERIFY(!confirm->property("visible").toBool());
    QVERIFY(!plugin()->showAdvancedUI());
    QVERIFY(!advancedSwitch->property("checked").toBool());
    QCOMPARE(_item(QStringLiteral("settingsPageList"))->property("count").toInt(), 6);

    // Yes: advanced mode, with the MAVLink and console settings pages.
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QTRY_VERIFY(confirm->property("opened").toBool());
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmYes")));
    QTRY_VERIFY(plugin()->showAdvancedUI());
    QTRY_VERIFY(advancedSwitch->property("checked").toBool());
    QTRY_COMPARE(_item(QStringLiteral("settingsPageList"))->property("count").toInt(), 8);

    // The start choice is the core plugin's stored one.
    QVERIFY(!plugin()->shouldStartInAdvancedMode());
    QVERIFY(clickWindowItem(_window, QStringLiteral("startInAdvancedModeCheck")));
    QTRY_VERIFY(plugin()->shouldStartInAdvancedMode());
    QVERIFY(_item(QStringLiteral("startInAdvancedModeCheck"))->property("checked").toBool());
    QVERIFY(QSettings().value(QStringLiteral("CorePlugin/ShowAdvancedUI")).toBool());

    // Off at once, and no longer the start choice.
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QTRY_VERIFY(!plugin()->showAdvancedUI());
    QVERIFY(!confirm->property("visible").toBool());
    QVERIFY(!plugin()->shouldStartInAdvancedMode());
    QVERIFY(!_item(QStringLiteral("startInAdvancedModeCheck"))->property("checked").toBool());
    QTRY_COMPARE(_item(QStringLiteral("settingsPageList"))->property("count").toInt(), 6);
}

// A core plugin that does not allow advanced mode (the stored permission, which the
// vehicle's configuration sets): the switch is offered disabled, with the reason.
void SetupViewTest::advancedModeNotAllowed()
{
    QSettings settings;
    settings.setValue(QStringLiteral("CorePlugin/AdvancedViewAllowed"), false);
    OrvCorePlugin forbidding(orvApp(), nullptr);
    settings.remove(QStringLiteral("CorePlugin/AdvancedViewAllowed"));
    QVERIFY(!forbidding.advancedViewAllowed());

    QQmlComponent component(orvApp()->qmlEngine(), QUrl(QStringLiteral("qrc:/qml/Settings/AdvancedModeControls.qml")));
    QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({ { QStringLiteral("corePlugin"), QVariant::fromValue<QObject*>(&forbidding) } }));
    auto* controls = qobject_cast<QQuickItem*>(object.get());
    QVERIFY(controls);
    controls->setParentItem(_window->contentItem());
    controls->setSize(QSizeF(600, 200));
    controls->setZ(1000);
    QQuickItem* advancedSwitch = _item(QStringLiteral("advancedModeSwitch"), controls);
    QTRY_VERIFY(advancedSwitch->width() > 0);
    QVERIFY(!advancedSwitch->isEnabled());
    QVERIFY(_item(QStringLiteral("advancedModeNotAllowed"), controls)->isVisible());
    clickItem(_window, advancedSwitch);
    QVERIFY(!controls->property("confirmation").value<QObject*>()->property("visible").toBool());
    QVERIFY(!forbidding.showAdvancedUI());
    controls->setParentItem(nullptr);
}

// The setup view is on screen before the vehicle's parameters are in (the program was
// started in advanced mode): its pages appear once they are, the prompt names the one
// that needs setting up, and the operator's switches of advanced mode change the pages
// as the build's setup plugin says, the page on screen staying where it is.
void SetupViewTest::setupPagesFollowParametersAndAdvancedMode()
{
    plugin()->setShowAdvancedUI(true);
    QVERIFY(showWindowView(_window, 2));
    const int earlyWarnings = warningCount(QStringLiteral("Call to vehicleCompenents prior to parametersReady"));

    Px4Vehicle px4(46);
    px4.server.holdAnswersAfter(0);
    Vehicle* vehicle = px4.connect(QStringLiteral("setup view"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);
    const QStringList basic = { "Summary", "Sensors", "Parameters" };
    QTRY_COMPARE(setupPageTitles(_window), basic);
    QVERIFY(!vehicle->parameterManager()->parametersReady());

    px4.server.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    const QStringList advanced = { "Summary", "Sensors", "Firmware", "Flight Modes", "UAVCAN", "Motors", "Flight Behavior", "Camera",
                                   "Parameters" };
    QTRY_COMPARE(setupPageTitles(_window), advanced);
    // The view asked for the pages only once they could be built.
    QCOMPARE(warningCount(QStringLiteral("Call to vehicleCompenents prior to parametersReady")), earlyWarnings);
    QTRY_VERIFY(_dialogTexts().contains(QStringLiteral("One or more vehicle components require setup prior to flight. "
                                                       "Needing setup: Flight Modes.")));
    acceptAllMessageDialogs();

    // The camera page on screen; advanced mode off through the switch: the pages go,
    // the summary is shown.
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Camera")));
    QQuickItem* view = _item(QStringLiteral("setupView"));
    QTRY_COMPARE(view->property("currentIndex").toInt(), 7);
    QVERIFY(showGeneralSettings(_window));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QTRY_VERIFY(!plugin()->showAdvancedUI());
    QVERIFY(showWindowView(_window, 2));
    QTRY_COMPARE(setupPageTitles(_window), basic);
    QCOMPARE(view->property("currentIndex").toInt(), 0);

    // Back on, confirmed, with the parameter page on screen: it stays on screen.
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_parameters")));
    QTRY_COMPARE(view->property("currentIndex").toInt(), 2);
    QVERIFY(showGeneralSettings(_window));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmYes")));
    QTRY_VERIFY(plugin()->showAdvancedUI());
    QVERIFY(showWindowView(_window, 2));
    QTRY_COMPARE(setupPageTitles(_window), advanced);
    QCOMPARE(view->property("currentIndex").toInt(), advanced.indexOf(QStringLiteral("Parameters")));

    // Each rebuilt page opens with the page object it now belongs to.
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Flight Modes")));
    QTRY_VERIFY(view->property("currentPage").value<QObject*>());
    QObject* modes = view->property("currentComponent").value<QObject*>();
    QVERIFY(modes);
    QCOMPARE(view->property("currentPage").value<QObject*>()->property("vehicleComponent").value<QObject*>(), modes);
    QVERIFY(!_item(QStringLiteral("pageUnavailableNotice"))->isVisible());

    // The analyze view offers the advanced tools.
    QVERIFY(showWindowView(_window, 5));
    for (const char* button : { "analyzePageButton1", "analyzePageButton2", "analyzePageButton3" }) {
        QTRY_VERIFY2(_item(QString::fromLatin1(button)) && _item(QString::fromLatin1(button))->isVisible(), button);
    }
    plugin()->setShowAdvancedUI(false);
    QTRY_VERIFY(!_item(QStringLiteral("analyzePageButton1")));

    px4.disconnect();
}

// In the setup view's list each page of the vehicle's setup plugin shows its picture
// beside its name; the station's own pages (summary, sensors, parameters) show none.
void SetupViewTest::setupPagesShowTheirIcons()
{
    plugin()->setShowAdvancedUI(true);
    Px4Vehicle px4(53);
    QVERIFY(_connectWithSyslink(px4, QStringLiteral("setup icons")));

    const struct {
        const char* page;
        const char* picture;
    } pictures[] = {
        { "Firmware", "qrc:/images/FirmwareUpgradeIcon.png" },
        { "Flight Modes", "qrc:/images/FlightModesComponentIcon.png" },
        { "Motors", "qrc:/images/MotorComponentIcon.svg" },
        { "Flight Behavior", "qrc:/images/TuningComponentIcon.png" },
        { "Camera", "qrc:/images/CameraComponentIcon.png" },
        { "Syslink", "qrc:/images/wifi.svg" },
    };
    for (const auto& row : pictures) {
        QQuickItem* icon = nullptr;
        QTRY_VERIFY2((icon = _item(QStringLiteral("setupIcon_") + QLatin1String(row.page))) != nullptr, row.page);
        QCOMPARE(icon->property("source").toUrl(), QUrl(QLatin1String(row.picture)));
        // Loaded and on screen, not an empty frame.
        QTRY_COMPARE(icon->property("status").toInt(), 1);
        QVERIFY2(icon->isVisible() && icon->width() > 0 && icon->height() > 0, row.page);
    }
    for (const char* page : { "summary", "sensors", "parameters" }) {
        QQuickItem* icon = _item(QStringLiteral("setupIcon_") + QLatin1String(page));
        QVERIFY2(!icon || !icon->isVisible(), page);
    }

    px4.disconnect();
}

void SetupViewTest::summaryTellsWhetherTheVehicleIsSetUp_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    // Outside advanced mode the build's setup plugin has no page that needs setting up (and
    // this station has no joystick); in advanced mode its flight-mode page does.
    QTest::newRow("no page to set up") << false << QStringLiteral("Complete") << true;
    QTest::newRow("flight modes to set up") << true << QStringLiteral("Setup required: Flight Modes") << false;
}

// Vehicle Setup, Summary: whether the vehicle is set up to fly, as its setup plugin
// judges its pages, with the pages still to set up; the summary's mark in the page list
// tells the same.
void SetupViewTest::summaryTellsWhetherTheVehicleIsSetUp()
{
    QFETCH(bool, advanced);
    QFETCH(QString, text);
    QFETCH(bool, complete);
    plugin()->setShowAdvancedUI(advanced);
    QVERIFY(showWindowView(_window, 2));
    Px4Vehicle px4(advanced ? 51 : 50);
    QPointer<Vehicle> vehicle = px4.connect(QStringLiteral("setup summary"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle.data(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->parameterManager()->parametersReady(), 60000);
    acceptAllMessageDialogs();
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_summary")));
    QQuickItem* state = nullptr;
    QTRY_VERIFY((state = _item(QStringLiteral("summary_setup"))) && state->isVisible());
    QQuickItem* mark = _item(QStringLiteral("setupState_summary"));
    QVERIFY(mark);
    QTRY_COMPARE(state->property("text").toString(), text);
    QCOMPARE(vehicle->autopilotPlugin()->setupComplete(), complete);
    // Green once set up, red while a page needs it: the mark and the text alike.
    QTRY_VERIFY(mark->isVisible());
    QCOMPARE(mark->property("complete").toBool(), complete);
    for (QQuickItem* shown : { state, mark }) {
        const QColor colour = shown->property("color").value<QColor>();
        QVERIFY2(complete ? colour.green() > colour.red() : colour.red() > colour.green(), qPrintable(colour.name()));
    }
    px4.disconnect();
}

void SetupViewTest::cameraSummaryNamesTheChoices_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<int>("gimbalInput");
    QTest::addColumn<QString>("triggerText");
    QTest::addColumn<QString>("gimbalText");
    // PX4's own defaults: no trigger, no gimbal input.
    QTest::newRow("defaults") << 54 << 0 << -1 << "Disable" << "Disabled";
    QTest::newRow("survey, gimbal protocol v2") << 55 << 4 << 4 << "Distance based, on command (Survey mode)" << "MAVLink gimbal protocol v2";
}

// Vehicle Setup, Summary, at 1280×800: the camera's tile names the trigger mode and the
// gimbal input the vehicle is set to by the names of their choices, not by their numbers.
void SetupViewTest::cameraSummaryNamesTheChoices()
{
    QFETCH(int, systemId);
    QFETCH(int, triggerMode);
    QFETCH(int, gimbalInput);
    QFETCH(QString, triggerText);
    QFETCH(QString, gimbalText);
    _window->resize(1280, 800);
    auto restore = qScopeGuard([this]() { _window->resize(1600, 900); });
    plugin()->setShowAdvancedUI(true);
    Px4Vehicle px4(systemId);
    // The vehicle's trigger mode as this row has it, and its gimbal input.
    const int triggerIndex = px4.server.indexOf(1, QStringLiteral("TRIG_MODE"));
    QVERIFY(triggerIndex >= 0);
    FakeParameterServer::encode(MAV_PARAM_TYPE_INT32, triggerMode, px4.server.component(1).params[triggerIndex].bytes);
    px4.server.addParameter(1, QStringLiteral("MNT_MODE_IN"), MAV_PARAM_TYPE_INT32, gimbalInput);
    QPointer<Vehicle> vehicle = px4.connect(QStringLiteral("camera summary"));
    QVERIFY(vehicle);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), vehicle.data(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    acceptAllMessageDialogs();
    QVERIFY(showWindowView(_window, 2));
    QTRY_VERIFY(setupPageTitles(_window).contains(QStringLiteral("Camera")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_summary")));
    QQuickItem* tile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tile = _item(QStringLiteral("componentSummary_Camera"))) && tile->isVisible(), 10000);
    QQuickItem* trigger = nullptr;
    QQuickItem* gimbal = nullptr;
    QTRY_VERIFY((trigger = _item(QStringLiteral("summaryValue_TRIG_MODE"), tile)) && (gimbal = _item(QStringLiteral("summaryValue_MNT_MODE_IN"), tile)));
    QTRY_COMPARE(trigger->property("text").toString(), triggerText);
    QTRY_COMPARE(gimbal->property("text").toString(), gimbalText);
    px4.disconnect();
}

void SetupViewTest::sensorsPageOffersAirspeedWhereFlownOnIt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("airspeed");
    QTest::newRow("quad") << int(MAV_TYPE_QUADROTOR) << false;
    QTest::newRow("hexacopter") << int(MAV_TYPE_HEXAROTOR) << false;
    QTest::newRow("plane") << int(MAV_TYPE_FIXED_WING) << true;
    QTest::newRow("tailsitter") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << true;
}

// Vehicle Setup's sensors page, reached from its page list: the airspeed calibration only
// for a vehicle that flies on its airspeed.
void SetupViewTest::sensorsPageOffersAirspeedWhereFlownOnIt()
{
    QFETCH(int, type);
    QFETCH(bool, airspeed);

    QVERIFY(showWindowView(_window, 2));
    Px4Vehicle px4(47, MAV_TYPE(type));
    Vehicle* vehicle = px4.connect(QStringLiteral("sensors page"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    acceptAllMessageDialogs();
    QTRY_VERIFY(setupPageTitles(_window).contains(QStringLiteral("Sensors")));
    // The page list may still grow as the vehicle's components report: clicked again until
    // the sensors page is the one shown.
    QQuickItem* view = _item(QStringLiteral("setupView"));
    QVERIFY(view);
    QQuickItem* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        page = qobject_cast<QQuickItem*>(view->property("currentPage").value<QObject*>());
        if (page && page->objectName() == QStringLiteral("sensorsPage")) {
            return true;
        }
        clickWindowItem(_window, QStringLiteral("setupPageButton_sensors"), 2000);
        return false;
    }()), 30000);
    auto* compass = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("compassButton")));
    auto* airspeedButton = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("airspeedButton")));
    QVERIFY(compass && airspeedButton);
    QTRY_VERIFY(compass->isVisible());
    if (airspeed) {
        QTRY_VERIFY(airspeedButton->isVisible());
    } else {
        QVERIFY(!airspeedButton->isVisible());
    }

    px4.disconnect();
}

// The MAVLink settings page (an advanced-mode page) shows what the protocol counts of
// the active vehicle's messages: received and dropped as duplicates, per link.
void SetupViewTest::mavlinkPageShowsTheActiveVehiclesTraffic()
{
    plugin()->setShowAdvancedUI(true);
    Px4Vehicle px4(50);
    Vehicle* vehicle = px4.connect(QStringLiteral("mavlink page"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);

    QVERIFY(showWindowView(_window, 3));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        for (int i = 0; i < 20 && !entry; i++) {
            QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
            if (candidate && candidate->property("text").toString() == QLatin1String("MAVLink")) {
                entry = candidate;
            }
        }
        return entry != nullptr;
    }(), 15000);
    // The vehicle's connection may put a message over the window first.
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        acceptAllMessageDialogs();
        clickItem(_window, entry);
        return QTest::qWaitFor([&]() { return _item(QStringLiteral("mavlinkSettingsPage")) != nullptr; }, 1000);
    }(), 20000);
    QQuickItem* section = _item(QStringLiteral("linkStatusSection"));
    QVERIFY(section);
    QTRY_VERIFY(section->isVisible());
    QQuickItem* received = _item(QStringLiteral("mavlinkSentCountLabel"));
    QQuickItem* duplicates = _item(QStringLiteral("mavlinkDuplicateCountLabel"));
    QVERIFY(received && duplicates);

    // The counts come every 32 messages of the vehicle, one number per link that
    // carried any.
    const QRegularExpression counts(QStringLiteral("^[0-9]+(, [0-9]+)*$"));
    QTRY_VERIFY_WITH_TIMEOUT(counts.match(received->property("text").toString()).hasMatch(), 30000);
    QVERIFY2(counts.match(duplicates->property("text").toString()).hasMatch(), qPrintable(duplicates->property("text").toString()));
    QTRY_COMPARE(received->property("text").toString(), vehicle->mavlinkMonitor()->mavlinkSentCount());
    // They follow the vehicle's traffic.
    const QString first = received->property("text").toString();
    QTRY_VERIFY_WITH_TIMEOUT(received->property("text").toString() != first, 30000);

    px4.disconnect();
}

// A vehicle in low-bandwidth mode keeps flight-log streaming from starting by itself on
// arming, also when it is in that mode from its first heartbeat (the global setting).
void SetupViewTest::lowBandwidthVehicleStopsLogAutoStart()
{
    MAVLinkLogManager* logs = orvApp()->toolbox()->mavlinkLogManager();
    QVERIFY(logs);
    Fact* global = orvApp()->toolbox()->settingsManager()->linkSettings()->isLowBandwidthGlobal();
    const bool autoStartBefore = logs->enableAutoStart();
    logs->setEnableAutoStart(true);
    global->setRawValue(true);

    Px4Vehicle px4(51);
    Vehicle* vehicle = px4.connect(QStringLiteral("low bandwidth"));
    QVERIFY(vehicle);
    QVERIFY(vehicle->lowBandwidth());
    QVERIFY(!logs->enableAutoStart());

    px4.disconnect();
    global->setRawValue(false);
    logs->setEnableAutoStart(autoStartBefore);
}

// The vehicle's distance to the ground station follows both: the vehicle's position and
// the station's own (here as its position source would report it).
void SetupViewTest::distanceToTheStation()
{
    OrvPositionManager* positions = orvApp()->toolbox()->positionManager();
    QVERIFY(positions);
    Px4Vehicle px4(52);
    Vehicle* vehicle = px4.connect(QStringLiteral("station distance"));
    QVERIFY(vehicle);
    const QGeoCoordinate here(47.3977, 8.5456, 500);
    mavlink_message_t position;
    mavlink_msg_global_position_int_pack_chan(52, 1, MAVLINK_COMM_0, &position, 0, qRound(here.latitude() * 1e7),
                                              qRound(here.longitude() * 1e7), 500000, 10000, 0, 0, 0, 0);
    px4.fake.sendMessage(position);
    QTRY_VERIFY(vehicle->coordinate().isValid());

    const QGeoCoordinate station = vehicle->coordinate().atDistanceAndAzimuth(250, 90);
    QVERIFY(QMetaObject::invokeMethod(positions, "_positionUpdated", Qt::DirectConnection,
                                      Q_ARG(QGeoPositionInfo, QGeoPositionInfo(station, QDateTime::currentDateTimeUtc()))));
    QTRY_VERIFY(!std::isnan(vehicle->distanceToGCS()->rawValue().toDouble()));
    QVERIFY(qAbs(vehicle->distanceToGCS()->rawValue().toDouble() - 250.0) < 1.0);

    QVERIFY(QMetaObject::invokeMethod(positions, "_positionUpdated", Qt::DirectConnection,
                                      Q_ARG(QGeoPositionInfo, QGeoPositionInfo())));
    px4.disconnect();
}

// The fly view offers the MAVLink inspector as a drawer while its setting, set on the
// General settings page, is on; the drawer shows the vehicle's messages.
void SetupViewTest::inspectorDrawerFollowsItsSetting()
{
    Px4Vehicle px4(47);
    Vehicle* vehicle = px4.connect(QStringLiteral("inspector drawer"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);

    QVERIFY(showWindowView(_window, 0));
    QQuickItem* drawerButton = _item(QStringLiteral("mavlinkInspectorDrawerButton"));
    QVERIFY(drawerButton);
    QVERIFY(!drawerButton->isVisible());

    // The setting on, as the operator ticks it on the General page.
    QVERIFY(showGeneralSettings(_window));
    auto* editor = _item(QStringLiteral("factEditor_mavlinkInspector"));
    QVERIFY(editor);
    scrollIntoView(editor);
    QTRY_VERIFY(editor->mapToScene(QPointF(0, editor->height() / 2)).y() > 0);
    clickItem(_window, editor);
    Fact* setting = orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector();
    QTRY_COMPARE(setting->rawValue().toBool(), true);

    QVERIFY(showWindowView(_window, 0));
    QTRY_VERIFY(drawerButton->isVisible());
    QQuickItem* drawer = _item(QStringLiteral("mavlinkInspectorDrawer"));
    QVERIFY(!drawer->property("open").toBool());
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkInspectorDrawerButton")));
    QTRY_VERIFY(drawer->property("open").toBool());
    QTRY_VERIFY(drawer->property("inspectorPage").value<QObject*>());
    QObject* page = drawer->property("inspectorPage").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(page, QStringLiteral("messageButton_HEARTBEAT")), 10000);
    QVERIFY(!qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("popoutButton")))->isVisible());

    // Closed again from its tab; the inspector stops with it.
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkInspectorDrawerButton")));
    QTRY_VERIFY(!drawer->property("open").toBool());
    QTRY_VERIFY(!drawer->property("inspectorPage").value<QObject*>());

    // The setting off: no drawer, and it is closed when offered again.
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkInspectorDrawerButton")));
    QTRY_VERIFY(drawer->property("open").toBool());
    setting->setRawValue(false);
    QTRY_VERIFY(!drawerButton->isVisible());
    QVERIFY(!drawer->property("open").toBool());
    setting->setRawValue(true);
    QTRY_VERIFY(drawerButton->isVisible());
    QVERIFY(!drawer->property("open").toBool());

    px4.disconnect();
}

// The drawer's compact inspector tells the operator what it waits for: a vehicle while
// none is there, then a message; its popup says when no vehicle is connected. One of the
// drawer's panels is open at a time.
void SetupViewTest::compactInspectorSaysWhatItWaitsFor()
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicles->activeVehicle(), 15000);
    orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector()->setRawValue(true);
    QVERIFY(showWindowView(_window, 0));
    QQuickItem* drawer = _item(QStringLiteral("mavlinkInspectorDrawer"));
    QVERIFY(drawer);
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkChartDrawerButton")));
    QTRY_VERIFY(drawer->property("inspectorWidget").value<QObject*>());
    QObject* widget = drawer->property("inspectorWidget").value<QObject*>();
    auto text = [&](const char* name) {
        QQuickItem* item = _item(QLatin1String(name));
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    QTRY_COMPARE(text("customInspectorHint"), QStringLiteral("Connect a vehicle to enable MAVLink inspector"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("customInspectorSettingsButton")));
    QTRY_VERIFY(widget->property("settingsPopup").value<QObject*>()->property("opened").toBool());
    QTRY_COMPARE(text("customInspectorNoVehicle"), QStringLiteral("There is no vehicle connected"));
    QVERIFY(!_item(QStringLiteral("customInspectorMessageCombo"))->isVisible());

    // A vehicle comes: the popup offers its messages, the widget asks for one.
    Px4Vehicle px4(48);
    QVERIFY(px4.connect(QStringLiteral("compact inspector")));
    QTRY_COMPARE_WITH_TIMEOUT(text("customInspectorHint"), QStringLiteral("Select MAVLink message to show"), 15000);
    QTRY_VERIFY(_item(QStringLiteral("customInspectorMessageCombo"))->isVisible());
    QVERIFY(!_item(QStringLiteral("customInspectorNoVehicle"))->isVisible());

    // The vehicle goes: the widget waits for one again.
    px4.disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(text("customInspectorHint"), QStringLiteral("Connect a vehicle to enable MAVLink inspector"), 15000);
    QTRY_COMPARE(text("customInspectorNoVehicle"), QStringLiteral("There is no vehicle connected"));

    // A press beside the popup closes it. The popup gives up the room of the vehicle's
    // choices when it next lays itself out, which is at a frame: until then it may still
    // cover the hint, where the press goes.
    QObject* popup = widget->property("settingsPopup").value<QObject*>();
    QQuickItem* hint = _item(QStringLiteral("customInspectorHint"));
    QVERIFY(hint);
    auto popupRect = [&]() {
        return qobject_cast<QQuickItem*>(widget)->mapRectToScene(
            QRectF(popup->property("x").toReal(), popup->property("y").toReal(),
                   popup->property("width").toReal(), popup->property("height").toReal()));
    };
    const QPointF press = hint->mapToScene(QPointF(hint->width() / 2, hint->height() / 2));
    QTRY_VERIFY2(!popupRect().contains(press),
                 qPrintable(QStringLiteral("the popup at %1,%2 %3x%4 covers the hint's middle %5,%6")
                                .arg(popupRect().x()).arg(popupRect().y()).arg(popupRect().width())
                                .arg(popupRect().height()).arg(press.x()).arg(press.y())));
    QVERIFY(clickWindowItem(_window, QStringLiteral("customInspectorHint")));
    QTRY_VERIFY(!popup->property("opened").toBool());
    // The full inspector's tab closes the compact one.
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkInspectorDrawerButton")));
    QTRY_VERIFY(drawer->property("open").toBool());
    QVERIFY(!drawer->property("chartOpen").toBool());
    QTRY_VERIFY(!drawer->property("inspectorWidget").value<QObject*>());
}

// The build has no instrument widget: the General page does not offer the settings of
// an instrument panel, and keeps the fly view's other settings.
void SetupViewTest::instrumentPanelSettingsOnlyWithAnInstrumentWidget()
{
    QVERIFY(!plugin()->options()->instrumentWidget());
    QVERIFY(showGeneralSettings(_window));
    for (const char* name : { "keepMapCenteredOnVehicle", "mapIndicatorTarget", "mavlinkInspector" }) {
        QQuickItem* editor = _item(QStringLiteral("factEditor_") + QLatin1String(name));
        QVERIFY2(editor && editor->isVisible(), name);
    }
    for (const char* name : { "lockNoseUpCompass", "showAdditionalIndicatorsCompass", "alternateInstrumentPanel" }) {
        QQuickItem* editor = _item(QStringLiteral("factEditor_") + QLatin1String(name));
        QVERIFY2(!editor || !editor->isVisible(), name);
    }
}

// A parameter changed while the link is blacked out: the program drops the silent
// vehicle before the vehicle confirms the value, and its window tells the operator
// which parameter was not written. The vehicle keeps its old value.
void SetupViewTest::lostParameterWriteIsShown()
{
    acceptAllMessageDialogs();
    Px4Vehicle px4(58);
    LossyUdpProxy proxy;
    QPointer<Vehicle> vehicle = _connectThroughProxy(px4, proxy, QStringLiteral("black-out"));
    QVERIFY(vehicle);
    acceptAllMessageDialogs();

    Fact* fact = vehicle->fetchParameter(QStringLiteral("TRIG_MODE"));
    QVERIFY(fact);
    proxy.setBlackout(true);
    fact->setRawValue(2);
    QVERIFY(vehicle->parameterManager()->pendingWrites());

    const QString expected = QStringLiteral("Parameter write failed: veh:58 comp:1 param:TRIG_MODE");
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_dialogTexts().filter(expected).count() == 1, 10000);
    QCOMPARE(px4.server.value(1, QStringLiteral("TRIG_MODE")).toInt(), 0);
    QCOMPARE(px4.server.setCount(QStringLiteral("TRIG_MODE")), 0);
    acceptAllMessageDialogs();
    // The program disconnected the link with the vehicle.
    px4.fake.stopHeartbeats();
}

// A parameter file of 100,000 lines loaded on the parameter page and sent, then the
// vehicle lost: each parameter is listed once, those the vehicle lacks are never sent, and
// the writes that never got through are told by their count, not one message each.
void SetupViewTest::largeParameterFileFromTheParameterPage()
{
    constexpr int kParams = 60;
    constexpr int kLines = 100000;
    acceptAllMessageDialogs();
    Px4Vehicle px4(59);
    px4.server.addGeneratedParameters(1, kParams);
    LossyUdpProxy proxy;
    QPointer<Vehicle> vehicle = _connectThroughProxy(px4, proxy, QStringLiteral("large parameter file"));
    QVERIFY(vehicle);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), vehicle.data(), 20000);
    acceptAllMessageDialogs();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.params"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < kLines; i++) {
            file.write(i % 10 == 0 ? QStringLiteral("59\t1\tPARAM_%1\t101\t6\n").arg((i / 10) % kParams, 4, 10, QLatin1Char('0')).toUtf8()
                                   : QStringLiteral("59\t1\tNOT_ON_VEHICLE_%1\t3\t6\n").arg(i).toUtf8());
        }
    }

    QVERIFY(showWindowView(_window, 2));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_parameters")));
    QObject* editor = nullptr;
    QTRY_VERIFY((editor = windowObject(_window, QStringLiteral("parameterEditor"))) != nullptr);

    // How long the GUI thread is held, for the log.
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&]() {
        longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    sinceTick.start();
    probe.start();

    QVariant started;
    QVERIFY(QMetaObject::invokeMethod(editor, "loadFromFile", Q_RETURN_ARG(QVariant, started),
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(started.toBool());
    QObject* dialog = windowObject(_window, QStringLiteral("parameterLoadDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
    QObject* missing = windowObject(_window, QStringLiteral("missingNote"));
    QVERIFY(missing);
    QVERIFY2(missing->property("text").toString().contains(QStringLiteral("never sent: %1.").arg(kLines - kLines / 10)),
             qPrintable(missing->property("text").toString()));
    QCOMPARE(dialog->property("sendCount").toInt(), kParams);

    // The vehicle takes the values without confirming them: the first few go, no more.
    px4.server.clearRecords();
    px4.server.component(1).confirmWrites = false;
    QVERIFY(clickWindowItem(_window, QStringLiteral("sendLoadedButton")));
    QTRY_VERIFY_WITH_TIMEOUT(px4.server.receivedSets().count() >= ParameterManager::kMaxAwaitedQueuedWrites, 10000);
    QSet<QString> sent;
    for (const auto& set : px4.server.receivedSets()) {
        sent.insert(set.name);
    }
    QCOMPARE(sent.count(), ParameterManager::kMaxAwaitedQueuedWrites);
    for (const QString& name : qAsConst(sent)) {
        QVERIFY2(name.startsWith(QStringLiteral("PARAM_")), qPrintable(name));
    }

    proxy.setBlackout(true);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle, 90000);
    // Every failed write is in the messages, by count.
    auto failures = [this]() { return _dialogTexts().filter(QStringLiteral("Parameter write failed")); };
    auto failedWrites = [&failures]() {
        int failed = 0;
        for (const QString& text : failures()) {
            failed += text.startsWith(QStringLiteral("Parameter write failed for ")) ? text.section(QLatin1Char(' '), 4, 4).toInt() : 1;
        }
        return failed;
    };
    QTRY_COMPARE_WITH_TIMEOUT(failedWrites(), kParams, 10000);
    probe.stop();
    qInfo() << "longest GUI thread gap:" << longestGapMs << "ms; write-failed messages:" << failures();
    acceptAllMessageDialogs();
    px4.fake.stopHeartbeats();
}

QObject* createSetupViewTest()
{
    return new SetupViewTest;
}


// The parameter page's editor leads, through its advanced settings, to the "RC To Param"
// dialog: it waits for the vehicle's fresh value, is prefilled from the parameter, and
// its OK sends the binding to the vehicle as PARAM_MAP_RC.

// A vehicle with a Syslink radio: Vehicle Setup lists its Syslink page also outside
// advanced mode, and the page opened from the list shows the radio's channel, address
// and data rate as the vehicle holds them.
void SetupViewTest::syslinkPageFromTheSetupView()
{
    Px4Vehicle px4(60);
    px4.server.addParameter(1, QStringLiteral("SLNK_RADIO_RATE"), MAV_PARAM_TYPE_UINT8, 1);
    px4.server.addParameter(1, QStringLiteral("SLNK_RADIO_ADDR1"), MAV_PARAM_TYPE_UINT32, 0xE7u);
    px4.server.addParameter(1, QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_UINT32, 0xE7E7E7E7u);
    QVERIFY(_connectWithSyslink(px4, QStringLiteral("syslink page")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Syslink")));
    QQuickItem* view = _item(QStringLiteral("setupView"));
    QQuickItem* page = nullptr;
    QTRY_VERIFY((page = qobject_cast<QQuickItem*>(view->property("currentPage").value<QObject*>())) != nullptr);
    QTRY_COMPARE(page->objectName(), QStringLiteral("syslinkPage"));
    QObject* channel = findNamed(page, QStringLiteral("channelSpin"));
    QObject* address = findNamed(page, QStringLiteral("addressField"));
    QObject* rate = findNamed(page, QStringLiteral("rateCombo"));
    QVERIFY(channel && address && rate);
    QTRY_COMPARE(channel->property("value").toInt(), 80);
    QCOMPARE(address->property("text").toString(), QStringLiteral("e7e7e7e7e7"));
    QCOMPARE(rate->property("currentIndex").toInt(), 1);
    QCOMPARE(rate->property("currentText").toString(), QStringLiteral("1Mb/s"));

    px4.disconnect();
}

void SetupViewTest::rcToParamFromTheParameterPage()
{
    Px4Vehicle px4(49);
    px4.server.addParameter(1, QStringLiteral("MC_ROLL_P"), MAV_PARAM_TYPE_REAL32, 0.5);
    QList<mavlink_param_map_rc_t> bindings;
    int rereads = 0;
    connect(&px4.fake, &FakeVehicle::messageReceived, this, [&](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_PARAM_MAP_RC) {
            mavlink_param_map_rc_t binding;
            mavlink_msg_param_map_rc_decode(&message, &binding);
            bindings << binding;
        } else if (message.msgid == MAVLINK_MSG_ID_PARAM_REQUEST_READ) {
            ++rereads;
        }
    });
    Vehicle* vehicle = px4.connect(QStringLiteral("rc to param"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    acceptAllMessageDialogs();

    QVERIFY(showWindowView(_window, 2));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_parameters")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("parameterSearch")));
    for (const char key : QByteArrayLiteral("MC_ROLL_P")) {
        QTest::keyClick(_window, key);
    }
    QVERIFY(clickWindowItem(_window, QStringLiteral("parameterRow_MC_ROLL_P")));
    QObject* editor = windowObject(_window, QStringLiteral("parameterEditDialog"));
    QVERIFY(editor);
    QTRY_VERIFY(editor->property("opened").toBool());
    QVERIFY(!windowItem(_window, QStringLiteral("setRcToParamButton"))->isVisible());
    QVERIFY(clickWindowItem(_window, QStringLiteral("parameterAdvancedCheck")));
    const int rereadsBefore = rereads;
    QVERIFY(clickWindowItem(_window, QStringLiteral("setRcToParamButton")));

    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = windowObject(_window, QStringLiteral("rcToParamDialog"))) != nullptr);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("RC To Param"));
    // The dialog asked the vehicle for the parameter again and opens for editing once
    // that answer is in.
    QTRY_VERIFY_WITH_TIMEOUT(rereads > rereadsBefore, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("controller").value<QObject*>()->property("ready").toBool(), 10000);
    QTRY_VERIFY(!windowItem(_window, QStringLiteral("rcToParamWaiting"))->isVisible());
    QVERIFY(windowItem(_window, QStringLiteral("rcToParamGrid"))->isEnabled());
    QCOMPARE(windowItem(_window, QStringLiteral("rcToParamName"))->property("text").toString(), QStringLiteral("MC_ROLL_P"));
    QCOMPARE(windowItem(_window, QStringLiteral("rcToParamScale"))->property("text").toString().toDouble(), 1.0);
    QCOMPARE(windowItem(_window, QStringLiteral("rcToParamCenter"))->property("text").toString().toDouble(), 0.5);

    // Tuning ID 3 is the vehicle's channel index 2.
    QQuickItem* tuning = windowItem(_window, QStringLiteral("rcToParamTuningId"));
    QCOMPARE(tuning->property("currentIndex").toInt(), 0);
    tuning->setProperty("currentIndex", 2);
    QVERIFY(clickWindowItem(_window, QStringLiteral("rcToParamOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!bindings.isEmpty(), 10000);
    const mavlink_param_map_rc_t& binding = bindings.first();
    QCOMPARE(QString::fromLatin1(binding.param_id, int(qstrnlen(binding.param_id, sizeof(binding.param_id)))),
             QStringLiteral("MC_ROLL_P"));
    QCOMPARE(int(binding.parameter_rc_channel_index), 2);
    QCOMPARE(binding.param_value0, 0.5f);
    QCOMPARE(binding.scale, 1.0f);
    QCOMPARE(int(binding.target_system), 49);
    QTRY_VERIFY(!windowObject(_window, QStringLiteral("rcToParamDialog")));

    px4.disconnect();
}

#include "SetupViewTest.moc"

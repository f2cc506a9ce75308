// The main window's tool bar as an operator meets it with a PX4 vehicle connected, on a
// screen 1280 pixels wide: the drawer button at every width, every indicator reachable,
// the indicators' details below them, the user account panel kept open (signed out, no
// cloud to sign in to) without covering any view, the short messages beside the views'
// own notices and headings, and the window's place kept for the next start.
//
// run-window-test.sh starts this program as the test user on an X server of its own, in
// a network namespace of its own (the vehicle is a fake one on the auto-connect port
// 14550); SKYLOOM_PICTURES_DIR is the folder for the pictures. The last test starts this
// program a second time on the first one's home folder.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "ModeChangeNotice.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvMapEngine.h"
#include "OrvPalette.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleMessageHandler.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "OpenedDialogs.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

constexpr int kOperatorWidth = 1280;
constexpr int kOperatorHeight = 800;

QRect sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Whether the item and all its ancestors are visible.
bool shown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

} // namespace

class ToolBarWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawerButtonAtEveryWidth_data();
    void drawerButtonAtEveryWidth();
    void everyIndicatorReachable_data();
    void everyIndicatorReachable();
    void indicatorDetailsBesideTheIndicator_data();
    void indicatorDetailsBesideTheIndicator();
    void accountPanelKeptOpenCoversNoView_data();
    void accountPanelKeptOpenCoversNoView();
    void messagesBesideTheViewsNotices();
    void modeRefusalToldOnce_data();
    void modeRefusalToldOnce();
    void generatorStatusOnTheBatteryIndicator_data();
    void generatorStatusOnTheBatteryIndicator();
    void indicatorsStayAsTheVehicleStateChanges_data();
    void indicatorsStayAsTheVehicleStateChanges();
    void noVehicleToldInOneSpelling_data();
    void noVehicleToldInOneSpelling();
    // Last: starts the program again on this one's settings.
    void windowPlaceKeptForTheNextStart();
    void cleanup();

private:
    QQuickItem* _item(const QString& name) const;
    QQuickItem* _shownItem(const QString& name, int timeoutMs = 15000);
    void _click(const QString& name);
    void _showView(int index);
    void _openDrawerEntry(const QString& entry);
    void _bringIntoView(QQuickItem* indicator);
    void _picture(const QString& name);
    void _dismissMessages();

    QQuickWindow* _window = nullptr;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<FakeParameterServer> _parameters;
    std::unique_ptr<FakeMissionPeer> _missions;
};

QQuickItem* ToolBarWindowTest::_item(const QString& name) const
{
    // The drawer and the pop-ups live on the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

QQuickItem* ToolBarWindowTest::_shownItem(const QString& name, int timeoutMs)
{
    QQuickItem* item = nullptr;
    return QTest::qWaitFor([&]() { return shown(item = _item(name)); }, timeoutMs) ? item : nullptr;
}

void ToolBarWindowTest::_click(const QString& name)
{
    QQuickItem* item = _shownItem(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY2(item->isEnabled(), qPrintable(name));
    // A drawer or pop-up still moving in: the click waits for it to stand.
    QTest::qWait(300);
    clickItem(_window, item);
    QTest::qWait(100);
}

void ToolBarWindowTest::_showView(int index)
{
    _click(QStringLiteral("viewButton%1").arg(index));
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), index);
}

void ToolBarWindowTest::_openDrawerEntry(const QString& entry)
{
    _click(QStringLiteral("toolBarDrawerButton"));
    QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    QTRY_VERIFY(drawer->property("opened").toBool());
    _click(entry);
}

// Scrolls the tool bar's indicators by their arrows until the indicator is whole in view.
void ToolBarWindowTest::_bringIntoView(QQuickItem* indicator)
{
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QVERIFY(flick);
    for (int i = 0; i < 40 && !sceneRect(flick).contains(sceneRect(indicator)); ++i) {
        const bool left = sceneRect(indicator).center().x() < sceneRect(flick).center().x();
        QQuickItem* arrow = _item(left ? QStringLiteral("toolBarIndicatorsBack") : QStringLiteral("toolBarIndicatorsForward"));
        QVERIFY(shown(arrow) && arrow->isEnabled());
        clickItem(_window, arrow);
        QTest::qWait(50);
    }
    QVERIFY2(sceneRect(flick).contains(sceneRect(indicator)), qPrintable(indicator->objectName()));
}

void ToolBarWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        _window->grabWindow().save(QDir(dir).filePath(QStringLiteral("toolBar51_%1.png").arg(name)));
    }
}

// The vehicle's messages closed by their close buttons, as the operator closes them.
void ToolBarWindowTest::_dismissMessages()
{
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = findNamed(area, QStringLiteral("dismissMessage")) ? qobject_cast<QQuickItem*>(findNamed(area, QStringLiteral("dismissMessage"))) : nullptr;
        if (!shown(close)) {
            break;
        }
        clickItem(_window, close);
        QTest::qWait(50);
    }
}

void ToolBarWindowTest::initTestCase()
{
    // The map services are the real ones, which nothing reaches from this namespace: the
    // station is without a network, as a field laptop often is.
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(kOperatorWidth, kOperatorHeight);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // The window has the keyboard, as the operator's window has: Escape reaches the pop-ups.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));

    // A PX4 quadrotor on the auto-connect port with telemetry: SYS_STATUS 16.2 V at 87 %
    // without a measured current,
    // GPS_RAW_INT with a 3D fix of 14 satellites, HDOP 0.9, VDOP 1.2, course 90°.
    _vehicle = std::make_unique<FakeVehicle>(1, MAV_COMP_ID_AUTOPILOT1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _parameters = std::make_unique<FakeParameterServer>(_vehicle.get());
    _parameters->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    for (const char* name : { "RTL_DESCEND_ALT", "RTL_RETURN_ALT", "GF_MAX_VER_DIST" }) {
        _parameters->addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
    FakeVehicle::AutopilotVersion version;
    version.flightSwVersion = (1u << 24) | (14u << 16) | (0u << 8) | FIRMWARE_VERSION_TYPE_OFFICIAL;
    _vehicle->setAutopilotVersion(version);
    _missions = std::make_unique<FakeMissionPeer>(_vehicle.get());
    QVERIFY(_vehicle->addUdpTransport(14550) >= 0);
    _vehicle->startHeartbeats(200);
    _vehicle->startTelemetry(20);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady() && vehicle->initialPlanRequestComplete(), 120000);
    QQuickItem* status = _shownItem(QStringLiteral("vehicleStatus"));
    QVERIFY(status);
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Vehicle connected"), 30000);
    QVERIFY(_shownItem(QStringLiteral("customBatteryIndicator"), 20000));
    QVERIFY(_shownItem(QStringLiteral("customGpsIndicator"), 20000));
    _dismissMessages();
}

void ToolBarWindowTest::cleanup()
{
    if (!_window->isVisible()) {
        return;
    }
    if (_window->width() != kOperatorWidth || _window->height() != kOperatorHeight) {
        _window->resize(kOperatorWidth, kOperatorHeight);
        QTRY_COMPARE(_window->width(), kOperatorWidth);
    }
    QTest::keyClick(_window, Qt::Key_Escape);
    QTest::qWait(100);
}

void ToolBarWindowTest::drawerButtonAtEveryWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1280 px") << 1280;
    QTest::newRow("1024 px") << 1024;
    // 0: the window's own least width.
    QTest::newRow("narrowest window") << 0;
    QTest::newRow("1920 px") << 1920;
}

// With the vehicle's indicators up, the drawer button stays whole at the bar's left edge,
// left of the view tabs, and opens the drawer with its three entries.
void ToolBarWindowTest::drawerButtonAtEveryWidth()
{
    QFETCH(int, width);
    if (width == 0) {
        width = _window->minimumWidth();
        QVERIFY2(width >= 640 && width < kOperatorWidth, qPrintable(QString::number(width)));
    }
    _showView(0);
    _window->resize(width, kOperatorHeight);
    QTRY_COMPARE(_window->width(), width);
    QTest::qWait(300); // the layout settles

    QQuickItem* button = _shownItem(QStringLiteral("toolBarDrawerButton"), 5000);
    QVERIFY(button);
    const QRect at = sceneRect(button);
    QVERIFY2(at.left() >= 0 && at.right() < width, qPrintable(QStringLiteral("%1..%2").arg(at.left()).arg(at.right())));
    QVERIFY(button->width() >= button->implicitWidth());
    QQuickItem* firstTab = _item(QStringLiteral("viewButton0"));
    QVERIFY(shown(firstTab));
    QVERIFY(at.right() <= sceneRect(firstTab).left());
    QQuickItem* status = _item(QStringLiteral("vehicleStatus"));
    QVERIFY(shown(status));
    QVERIFY(sceneRect(status).right() < width);
    _picture(QStringLiteral("width_%1").arg(width));

    _click(QStringLiteral("toolBarDrawerButton"));
    QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    QTRY_VERIFY(drawer->property("opened").toBool());
    QCOMPARE(_shownItem(QStringLiteral("userProfileEntry"))->property("text").toString(), QStringLiteral("Sign in"));
    QCOMPARE(_shownItem(QStringLiteral("userAccountEntry"))->property("text").toString(), QStringLiteral("User Account"));
    QCOMPARE(_shownItem(QStringLiteral("controllerViewEntry"))->property("text").toString(), QStringLiteral("Controllers"));
    QMetaObject::invokeMethod(drawer, "close");
    QTRY_VERIFY(!drawer->property("visible").toBool());
}

void ToolBarWindowTest::everyIndicatorReachable_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits"); // every indicator in view at once
    QTest::newRow("1920 px") << 1920 << true;
    QTest::newRow("1280 px") << 1280 << false;
    QTest::newRow("1024 px") << 1024 << false;
}

// Where the indicators do not all fit, the arrows at their area's ends bring each of
// them, the first (the link) and the last (the station's battery) too, whole into view.
void ToolBarWindowTest::everyIndicatorReachable()
{
    QFETCH(int, width);
    QFETCH(bool, fits);
    _showView(0);
    _window->resize(width, kOperatorHeight);
    QTRY_COMPARE(_window->width(), width);
    QTest::qWait(300);
    QQuickItem* indicators = _item(QStringLiteral("toolBarIndicators"));
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QVERIFY(indicators && flick);
    QList<QQuickItem*> all;
    for (QQuickItem* child : indicators->childItems()) {
        if (shown(child) && !child->inherits("QQuickRepeater")) {
            all << child;
        }
    }
    QVERIFY(all.size() >= 8);
    QQuickItem* back = _item(QStringLiteral("toolBarIndicatorsBack"));
    QQuickItem* forward = _item(QStringLiteral("toolBarIndicatorsForward"));
    QVERIFY(back && forward);
    if (fits) {
        // Nothing to scroll: no arrows, every indicator whole between the tabs and the status.
        QVERIFY(!flick->property("interactive").toBool());
        QVERIFY(!back->isVisible() && !forward->isVisible());
        for (QQuickItem* indicator : all) {
            QVERIFY2(sceneRect(flick).contains(sceneRect(indicator)), qPrintable(indicator->objectName()));
        }
        return;
    }
    QVERIFY(flick->property("interactive").toBool());
    QVERIFY(shown(back) && shown(forward));
    // The arrows are the bar's own, not under the tabs or the status.
    QVERIFY(sceneRect(_item(QStringLiteral("viewButton5"))).right() <= sceneRect(back).left());
    QVERIFY(sceneRect(forward).right() <= sceneRect(_item(QStringLiteral("vehicleStatus"))).left());

    QSet<QQuickItem*> seen;
    auto look = [&]() {
        for (QQuickItem* indicator : all) {
            if (sceneRect(flick).contains(sceneRect(indicator))) {
                seen.insert(indicator);
            }
        }
    };
    look();
    for (int i = 0; i < 40 && back->isEnabled(); ++i) {
        clickItem(_window, back);
        QTest::qWait(50);
        look();
    }
    QCOMPARE(flick->property("contentX").toReal(), 0.0);
    QVERIFY(!back->isEnabled());
    _picture(QStringLiteral("indicatorsFirst_%1").arg(width));
    for (int i = 0; i < 40 && forward->isEnabled(); ++i) {
        clickItem(_window, forward);
        QTest::qWait(50);
        look();
    }
    QVERIFY(!forward->isEnabled());
    for (QQuickItem* indicator : all) {
        QVERIFY2(seen.contains(indicator), qPrintable(indicator->objectName()));
    }
    QCOMPARE(seen.size(), all.size());
}

void ToolBarWindowTest::indicatorDetailsBesideTheIndicator_data()
{
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("title");
    // Value item, its text as the vehicle's messages give it.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("GPS") << QStringLiteral("customGpsIndicator") << QStringLiteral("gpsDetails") << QStringLiteral("GPS Status")
                         << QStringList { "gpsValue_count", "gpsValue_lock", "gpsValue_hdop", "gpsValue_vdop", "gpsValue_courseOverGround" }
                         << QStringList { "14", "3D Lock", "0.9", "1.2", "90.0 deg" };
    // PX4 measures no current here (it sends its -1 A): neither a current nor a power.
    QTest::newRow("battery") << QStringLiteral("customBatteryIndicator") << QStringLiteral("batteryDetails") << QStringLiteral("Battery Status")
                             << QStringList { "batteryValue_percentRemaining", "batteryValue_voltage", "batteryValue_current",
                                              "batteryValue_instantPower" }
                             << QStringList { "87 %", "16.20 V", "--", "--" };
    // No radio status from this vehicle.
    QTest::newRow("link quality") << QStringLiteral("customRcRssiIndicator") << QStringLiteral("linkQualityDetails") << QStringLiteral("Link Quality")
                                  << QStringList { "noLinkData" } << QStringList { "No data available" };
}

// A click on the indicator opens its details right below it, inside the window and clear
// of the drawer button, with the vehicle's values.
void ToolBarWindowTest::indicatorDetailsBesideTheIndicator()
{
    QFETCH(QString, indicator);
    QFETCH(QString, details);
    QFETCH(QString, title);
    QFETCH(QStringList, values);
    QFETCH(QStringList, texts);

    _showView(0);
    QQuickItem* item = _shownItem(indicator);
    QVERIFY(item);
    _bringIntoView(item);
    clickItem(_window, item);
    QObject* popup = findNamed(_window, details);
    QVERIFY2(popup, qPrintable(details));
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* background = popup->property("background").value<QQuickItem*>();
    QVERIFY(background);
    QTest::qWait(300);
    const QRect box = sceneRect(background);
    const QRect at = sceneRect(item);
    // Below the indicator, overlapping it sideways, whole in the window.
    QVERIFY2(box.top() >= at.bottom(), qPrintable(QStringLiteral("%1 below %2").arg(box.top()).arg(at.bottom())));
    QVERIFY2(box.top() - at.bottom() < 40, qPrintable(QString::number(box.top() - at.bottom())));
    QVERIFY2(box.left() <= at.right() && box.right() >= at.left(),
             qPrintable(QStringLiteral("%1..%2 / %3..%4").arg(box.left()).arg(box.right()).arg(at.left()).arg(at.right())));
    QVERIFY(QRect(QPoint(0, 0), _window->size()).contains(box));
    QVERIFY(!box.intersects(sceneRect(_item(QStringLiteral("toolBarDrawerButton")))));

    auto* content = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    QQuickItem* heading = qobject_cast<QQuickItem*>(findNamed(content, QStringLiteral("indicatorDetailsTitle")));
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), title);
    for (int i = 0; i < values.size(); ++i) {
        QQuickItem* value = qobject_cast<QQuickItem*>(findNamed(content, values[i]));
        QVERIFY2(value, qPrintable(values[i]));
        QVERIFY2(value->isVisible(), qPrintable(values[i]));
        QTRY_COMPARE_WITH_TIMEOUT(value->property("text").toString(), texts[i], 10000);
    }
    _picture(QStringLiteral("details_%1").arg(details));
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void ToolBarWindowTest::accountPanelKeptOpenCoversNoView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// Signed out (no cloud to sign in to), the account panel is kept open: "Close", Escape and
// a press outside fold it into a strip below the tool bar instead of leaving it over the
// views; the drawer unfolds it again. Every view lies below the strip and takes the
// operator's clicks.
void ToolBarWindowTest::accountPanelKeptOpenCoversNoView()
{
    QFETCH(QSize, size);
    const QObject* plugin = orvApp()->toolbox()->corePlugin();
    if (plugin->property("isDebugBuild").toBool() || plugin->property("developmentMode").toBool()) {
        QSKIP("A debug build or development mode lets the panel close");
    }
    _showView(0);
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
    QTest::qWait(300);

    _openDrawerEntry(QStringLiteral("userAccountEntry"));
    QObject* panel = findNamed(_window, QStringLiteral("onlineStatusPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    QVERIFY(panel->property("forceKeepingOpen").toBool());
    QCOMPARE(_shownItem(QStringLiteral("loginStatusText"))->property("text").toString(), QStringLiteral("You are logged out."));
    QQuickItem* strip = _item(QStringLiteral("onlineStatusStrip"));
    QVERIFY(strip);
    QVERIFY(!strip->isVisible());
    _picture(QStringLiteral("account_%1_open").arg(size.width()));

    // "Close", Escape and a press outside: each folds the panel; the drawer unfolds it.
    QQuickItem* viewArea = _item(QStringLiteral("viewArea"));
    QVERIFY(viewArea);
    for (const QString& how : { QStringLiteral("close"), QStringLiteral("escape"), QStringLiteral("outside") }) {
        if (how == QLatin1String("close")) {
            _click(QStringLiteral("accountClose"));
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(_window, Qt::Key_Escape);
        } else {
            // On the Settings tab: the press folds the panel and shows the view.
            _click(QStringLiteral("viewButton3"));
        }
        QTRY_VERIFY2(!panel->property("visible").toBool(), qPrintable(how));
        QTRY_VERIFY2(shown(strip), qPrintable(how));
        QVERIFY(panel->property("keptOpen").toBool());
        QCOMPARE(qobject_cast<QQuickItem*>(findNamed(strip, QStringLiteral("onlineStatusStripText")))->property("text").toString(),
                 QStringLiteral("You are logged out."));
        QVERIFY(shown(qobject_cast<QQuickItem*>(findNamed(strip, QStringLiteral("onlineStatusStripLogIn")))));
        if (how == QLatin1String("outside")) {
            QTRY_COMPARE(_window->property("currentViewIndex").toInt(), 3);
            break;
        }
        _openDrawerEntry(QStringLiteral("userAccountEntry"));
        QTRY_VERIFY2(panel->property("opened").toBool(), qPrintable(how));
        QTRY_VERIFY(!strip->isVisible());
    }
    _picture(QStringLiteral("account_%1_folded").arg(size.width()));

    // Each view, reached by the tool bar, lies below the strip; its controls take clicks.
    const QRect stripAt = sceneRect(strip);
    // The control clicked on the view and the property that shows it took the click.
    for (int view : { 3, 2, 5, 1, 4, 0 }) {
        _showView(view);
        QTest::qWait(200);
        QVERIFY(shown(strip));
        QVERIFY2(sceneRect(viewArea).top() >= stripAt.bottom(), qPrintable(QString::number(view)));
        QVERIFY(!panel->property("visible").toBool());
        if (view == 3) {
            // The settings pages' list takes the clicks: one page, then another.
            for (const QString& entry : { QStringLiteral("settingsPage0"), QStringLiteral("settingsPage1") }) {
                QQuickItem* control = _shownItem(entry);
                QVERIFY2(control, qPrintable(entry));
                clickItem(_window, control);
                QTRY_VERIFY2(control->property("highlighted").toBool(), qPrintable(entry));
            }
        } else if (view == 5) {
            QQuickItem* control = _shownItem(QStringLiteral("analyzePageButton0"));
            QVERIFY(control);
            QVERIFY(sceneRect(control).top() >= stripAt.bottom());
        }
        _picture(QStringLiteral("account_%1_view%2").arg(size.width()).arg(view));
    }
    // The settings page chosen with the strip up is the one shown.
    _showView(3);
    QQuickItem* loader = _item(QStringLiteral("settingsPageLoader"));
    QVERIFY(loader);
    QTRY_COMPARE(loader->property("status").toInt(), 1); // Loader.Ready
    QVERIFY(sceneRect(loader).top() >= stripAt.bottom());
    // The controller view from the drawer, too.
    _openDrawerEntry(QStringLiteral("controllerViewEntry"));
    QTest::qWait(300);
    QVERIFY(shown(strip));
    _showView(0);

    // Unfolded from the strip itself.
    _click(QStringLiteral("onlineStatusStripOpen"));
    QTRY_VERIFY(panel->property("opened").toBool());
    QTRY_VERIFY(!strip->isVisible());
    _click(QStringLiteral("accountClose"));
    QTRY_VERIFY(shown(strip));
}

// PX4's error banner and the fly view's "No network" notice are both in sight, one above
// the other; on the settings and setup views the banner lies above the page.
void ToolBarWindowTest::messagesBesideTheViewsNotices()
{
    _showView(0);
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    QQuickItem* viewArea = _item(QStringLiteral("viewArea"));
    QVERIFY(area && viewArea);
    _dismissMessages();
    // No route out of this namespace: the map engine's next look finds no network (it
    // looks once a minute, and at once when asked).
    getOrvMapEngine()->requestInternetTest();
    QQuickItem* notice = _shownItem(QStringLiteral("mapNoNetworkNotice"), 75000);
    QVERIFY2(notice, qPrintable(QStringLiteral("internet active %1, notice %2 visible %3")
                                    .arg(getOrvMapEngine()->isInternetActive())
                                    .arg(_item(QStringLiteral("mapNoNetworkNotice")) != nullptr)
                                    .arg(_item(QStringLiteral("mapNoNetworkNotice")) && _item(QStringLiteral("mapNoNetworkNotice"))->isVisible())));

    auto sendError = [&](const char* text) {
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, MAV_SEVERITY_ERROR, text, 0, 0);
        _vehicle->sendMessage(message);
    };
    const int quietTop = sceneRect(viewArea).top();
    sendError("Preflight Fail: ekf2 missing data");
    QQuickItem* banner = _shownItem(QStringLiteral("shownMessage"), 15000);
    QVERIFY(banner);
    QTRY_VERIFY(area->property("shownText").toString().contains(QStringLiteral("ekf2 missing data")));
    QTest::qWait(300);
    // A message comes into its band above the view, there already: the view stays where
    // it was.
    QCOMPARE(sceneRect(viewArea).top(), quietTop);
    QVERIFY(shown(notice));
    QVERIFY2(!sceneRect(banner).intersects(sceneRect(notice)),
             qPrintable(QStringLiteral("banner %1,%2 notice %3,%4").arg(sceneRect(banner).top()).arg(sceneRect(banner).bottom())
                            .arg(sceneRect(notice).top()).arg(sceneRect(notice).bottom())));
    QVERIFY(sceneRect(banner).bottom() <= sceneRect(viewArea).top());
    // The fly view, the shorter by the banner (and the account strip when it is up), keeps
    // its map controls clear of the small video.
    QQuickItem* zoom = _shownItem(QStringLiteral("mapZoomControls"));
    QQuickItem* video = _shownItem(QStringLiteral("videoFrame"));
    QVERIFY(zoom && video);
    QVERIFY2(!sceneRect(zoom).intersects(sceneRect(video)),
             qPrintable(QStringLiteral("zoom bottom %1, video top %2").arg(sceneRect(zoom).bottom()).arg(sceneRect(video).top())));
    _picture(QStringLiteral("messageAndNoNetwork"));

    for (int view : { 3, 2 }) {
        _showView(view);
        sendError(view == 3 ? "Preflight Fail: Accel Sensor 0 missing" : "Preflight Fail: Compass Sensor 0 missing");
        QTRY_VERIFY(shown(banner));
        QTest::qWait(300);
        QVERIFY2(sceneRect(banner).bottom() <= sceneRect(viewArea).top(), qPrintable(QString::number(view)));
        _picture(QStringLiteral("message_view%1").arg(view));
    }
    // The band stays when the message goes: the view does not move.
    _dismissMessages();
    QTRY_VERIFY(!shown(banner));
    QCOMPARE(sceneRect(viewArea).top(), quietTop);
}

void ToolBarWindowTest::modeRefusalToldOnce_data()
{
    QTest::addColumn<bool>("vehicleSaysWhy");
    QTest::newRow("the vehicle says why") << true;
    QTest::newRow("the vehicle says nothing") << false;
}

// Position chosen from the flight-mode menu, refused by the vehicle: one notice. With the
// vehicle's own text right after its refusal (as PX4 gives one), that text in the message
// area and no dialog;
// without it, the station's dialog, "Set flight mode command temporarily rejected".
void ToolBarWindowTest::modeRefusalToldOnce()
{
    QFETCH(bool, vehicleSaysWhy);
    _showView(0);
    _dismissMessages();
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    FakeVehicle::CommandRule refuse;
    refuse.result = MAV_RESULT_TEMPORARILY_REJECTED;
    _vehicle->setCommandRule(MAV_CMD_DO_SET_MODE, refuse);
    const char reason[] = "Position not possible: no manual control";
    QMetaObject::Connection answer;
    if (vehicleSaysWhy) {
        answer = connect(_vehicle.get(), &FakeVehicle::commandReceived, this, [this, reason](const FakeVehicle::ReceivedCommand& command) {
            if (command.command != MAV_CMD_DO_SET_MODE) {
                return;
            }
            // After the refusal, as PX4 sends it.
            QTimer::singleShot(0, this, [this, reason]() {
                mavlink_message_t message;
                mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, MAV_SEVERITY_CRITICAL, reason, 0, 0);
                _vehicle->sendMessage(message);
            });
        });
    }
    OpenedDialogs dialogs(orvApp()->mainRootWindow());
    // The vehicle's warnings and errors in its message list (each one shown in the area).
    const auto warnings = [vehicle]() {
        QmlObjectListModel* list = vehicle->messageHandler()->messages();
        int count = 0;
        for (int i = 0; i < list->count(); i++) {
            auto* message = qobject_cast<VehicleMessage*>(list->get(i));
            count += message && message->type() >= VehicleMessage::MessageWarning ? 1 : 0;
        }
        return count;
    };
    const int warningsBefore = warnings();
    QSignalSpy told(vehicle->modeChangeNotice(), &ModeChangeNotice::refusalTold);
    _vehicle->clearReceived();
    _click(QStringLiteral("modeIndicator"));
    _click(QStringLiteral("mode_Position"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_DO_SET_MODE), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 15000);
    QTRY_VERIFY(!vehicle->modeChangeNotice()->waiting());
    qInfo() << "told" << told.first() << "warnings" << warnings() - warningsBefore << "dialogs" << dialogs.texts;
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    QVERIFY(area);
    if (vehicleSaysWhy) {
        QTRY_VERIFY(area->property("shownText").toString().contains(QLatin1String(reason)));
        QCOMPARE(warnings() - warningsBefore, 1);
        QVERIFY2(dialogs.texts.isEmpty(), qPrintable(dialogs.texts.join('|')));
        QVERIFY(!_window->property("messageDialogOpen").toBool());
        _picture(QStringLiteral("modeRefusedByItsText"));
    } else {
        QTRY_VERIFY(_window->property("messageDialogOpen").toBool());
        QCOMPARE(dialogs.texts, QStringList { QStringLiteral("Set flight mode command temporarily rejected") });
        QCOMPARE(warnings() - warningsBefore, 0);
        QVERIFY(!area->property("showing").toBool());
        _picture(QStringLiteral("modeRefusedByTheStation"));
        QMetaObject::invokeMethod(findNamed(_window, QStringLiteral("messageDialog")), "accept");
        QTRY_VERIFY(!_window->property("messageDialogOpen").toBool());
    }
    QCOMPARE(told.count(), 1);
    disconnect(answer);
    _vehicle->setCommandRule(MAV_CMD_DO_SET_MODE, FakeVehicle::CommandRule());
    _dismissMessages();
}

void ToolBarWindowTest::generatorStatusOnTheBatteryIndicator_data()
{
    // The generator's flags as GENERATOR_STATUS gives them; whether it then falls silent.
    QTest::addColumn<quint64>("flags");
    QTest::addColumn<bool>("thenSilent");
    // The text under the battery's charge (none: not shown), and whether it is red.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");

    QTest::newRow("charging") << quint64(MAV_GENERATOR_STATUS_FLAG_CHARGING) << false << QStringLiteral("Charging") << false;
    QTest::newRow("power source fault while charging")
        << quint64(MAV_GENERATOR_STATUS_FLAG_CHARGING | MAV_GENERATOR_STATUS_FLAG_POWERSOURCE_FAULT) << false
        << QStringLiteral("Error") << true;
    QTest::newRow("generating, not charging") << quint64(0) << false << QStringLiteral("Error") << true;
    // Ten seconds after its last report the generator counts as faulty.
    QTest::newRow("charging, then silent") << quint64(MAV_GENERATOR_STATUS_FLAG_CHARGING) << true << QStringLiteral("Error") << true;
    QTest::newRow("off") << quint64(MAV_GENERATOR_STATUS_FLAG_OFF) << false << QString() << false;
}

// A tethered vehicle's ground generator: the battery indicator in the tool bar shows the
// generator's own status text under the charge, red unless it charges, and nothing while
// the generator is off.
void ToolBarWindowTest::generatorStatusOnTheBatteryIndicator()
{
    QFETCH(quint64, flags);
    QFETCH(bool, thenSilent);
    QFETCH(QString, text);
    QFETCH(bool, red);

    _showView(0);
    QQuickItem* indicator = _shownItem(QStringLiteral("customBatteryIndicator"));
    QVERIFY(indicator);
    QQuickItem* generator = qobject_cast<QQuickItem*>(findNamed(indicator, QStringLiteral("generatorStatus")));
    QVERIFY(generator);
    // Reported every second, as a generator does, until it falls silent.
    const auto report = [this, flags]() {
        mavlink_message_t message;
        mavlink_msg_generator_status_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, flags, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0);
        _vehicle->sendMessage(message);
    };
    QTimer reports;
    connect(&reports, &QTimer::timeout, this, report);
    report();
    reports.start(1000);
    if (thenSilent) {
        const QString charging = QStringLiteral("Charging");
        QTRY_COMPARE_WITH_TIMEOUT(generator->property("text").toString(), charging, 10000);
        reports.stop();
    }
    if (text.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!generator->isVisible(), 10000);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(generator->property("text").toString(), text, thenSilent ? 20000 : 10000);
    QVERIFY(shown(generator));
    _bringIntoView(indicator);
    // The third line of the indicator, under its caption and the charge, is inside the
    // bar's height at the application's font, not cut by its bottom.
    QQuickItem* bar = qobject_cast<QQuickItem*>(_window->property("header").value<QObject*>());
    QVERIFY(bar);
    const QRect line = sceneRect(generator);
    QVERIFY2(line.top() >= sceneRect(bar).top() && line.bottom() <= sceneRect(bar).bottom(),
             qPrintable(QStringLiteral("%1..%2, bar %3..%4").arg(line.top()).arg(line.bottom()).arg(sceneRect(bar).top())
                            .arg(sceneRect(bar).bottom())));
    OrvPalette palette;
    const QColor expected = (red ? palette.property("colorRed") : palette.property("text")).value<QColor>();
    QCOMPARE(generator->property("color").value<QColor>(), expected);
    _picture(QStringLiteral("generator_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                                    .remove(QLatin1Char(','))));
}

void ToolBarWindowTest::indicatorsStayAsTheVehicleStateChanges_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1920 px") << 1920;
    QTest::newRow("1280 px") << 1280;
}

// The vehicle is armed, switches its mode and sends its messages, which the operator then
// reads: the indicators' values change, and none of the indicators, nor the vehicle
// status beside them, moves.
void ToolBarWindowTest::indicatorsStayAsTheVehicleStateChanges()
{
    QFETCH(int, width);
    _showView(0);
    _window->resize(width, kOperatorHeight);
    QTRY_COMPARE(_window->width(), width);
    QTest::qWait(300);
    _dismissMessages();
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QQuickItem* indicators = _item(QStringLiteral("toolBarIndicators"));
    QVERIFY(indicators);
    // Where each indicator shown (and the vehicle status) stands in the window.
    const auto places = [&]() {
        QMap<QString, QRect> at;
        int i = 0;
        for (QQuickItem* child : indicators->childItems()) {
            if (shown(child) && !child->inherits("QQuickRepeater")) {
                at.insert(QStringLiteral("%1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(child->objectName()), sceneRect(child));
            }
            i++;
        }
        at.insert(QStringLiteral("vehicleStatus"), sceneRect(_item(QStringLiteral("vehicleStatus"))));
        return at;
    };
    const auto describe = [](const QMap<QString, QRect>& at) {
        QStringList parts;
        for (auto it = at.cbegin(); it != at.cend(); ++it) {
            parts << QStringLiteral("%1 %2+%3").arg(it.key()).arg(it.value().x()).arg(it.value().width());
        }
        return parts.join(QStringLiteral(", "));
    };
    QQuickItem* armed = _item(QStringLiteral("armedIndicator"));
    QQuickItem* mode = _item(QStringLiteral("modeIndicator"));
    QQuickItem* messages = _item(QStringLiteral("messageIndicator"));
    QVERIFY(armed && mode && messages);
    // Disarmed in Position mode, every message of the vehicle's read.
    const auto disarm = [this]() {
        _vehicle->setArmed(false);
        _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 3u << 16);
    };
    auto restore = qScopeGuard(disarm);
    disarm();
    vehicle->messageHandler()->clearMessages();
    QTRY_COMPARE_WITH_TIMEOUT(armed->property("value").toString(), QStringLiteral("Disarmed"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mode->property("value").toString(), QStringLiteral("Position"), 10000);
    QTRY_COMPARE(messages->property("value").toString(), QStringLiteral("None"));
    QTest::qWait(300);
    const QMap<QString, QRect> before = places();
    qInfo().noquote() << "before:" << describe(before);

    // Armed, in the mission, with a warning of the vehicle's.
    _vehicle->setArmed(true);
    _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, (4u << 16) | (4u << 24));
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, MAV_SEVERITY_WARNING, "Wind speed high", 0, 0);
    _vehicle->sendMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(armed->property("value").toString(), QStringLiteral("Armed"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mode->property("value").toString(), QStringLiteral("Mission"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(messages->property("value").toString(), QStringLiteral("1"), 10000);
    QTest::qWait(300);
    _picture(QStringLiteral("stateChanged_%1").arg(width));
    QCOMPARE(describe(places()), describe(before));

    // The operator reads the message: the indicator says so.
    _bringIntoView(messages);
    const QMap<QString, QRect> shownMessages = places();
    _click(QStringLiteral("messageIndicator"));
    QTRY_COMPARE(messages->property("value").toString(), QStringLiteral("All read"));
    QTest::keyClick(_window, Qt::Key_Escape);
    QObject* list = findNamed(_window, QStringLiteral("messageList"));
    QVERIFY(list);
    QTRY_VERIFY(!list->property("visible").toBool());
    QTest::qWait(300);
    _picture(QStringLiteral("messagesRead_%1").arg(width));
    QCOMPARE(describe(places()), describe(shownMessages));

    // Disarmed again in Position: the indicators stand as they stood.
    disarm();
    QTRY_COMPARE_WITH_TIMEOUT(armed->property("value").toString(), QStringLiteral("Disarmed"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mode->property("value").toString(), QStringLiteral("Position"), 10000);
    QTest::qWait(300);
    QCOMPARE(describe(places()), describe(shownMessages));
}

void ToolBarWindowTest::noVehicleToldInOneSpelling_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The vehicle falls silent and is gone: the tool bar's vehicle selector and vehicle
// status, side by side, and the fly view say so in one spelling, "No Vehicle connected".
// The vehicle is then heard again.
void ToolBarWindowTest::noVehicleToldInOneSpelling()
{
    QFETCH(QSize, size);
    _showView(0);
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QVERIFY(vehicles->activeVehicle());
    auto hearAgain = qScopeGuard([this, vehicles]() {
        _vehicle->startHeartbeats(200);
        _vehicle->startTelemetry(20);
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
        Vehicle* vehicle = vehicles->activeVehicle();
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady() && vehicle->initialPlanRequestComplete(), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("vehicleStatus"))->property("text").toString(), QStringLiteral("Vehicle connected"), 30000);
        _dismissMessages();
    });
    _vehicle->stopTelemetry();
    _vehicle->stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicles->activeVehicle(), 60000);
    _dismissMessages();
    QTRY_VERIFY(_shownItem(QStringLiteral("multiVehicleSelector"), 10000));

    // Every text shown in the window that tells of a vehicle connected, one line each.
    QStringList told;
    QList<QQuickItem*> pending { _window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible()) {
            continue;
        }
        const QString text = item->property("text").toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (text.contains(QStringLiteral("vehicle connected"), Qt::CaseInsensitive)) {
            told << text;
        }
        pending << item->childItems();
    }
    _picture(QStringLiteral("noVehicle_%1").arg(size.width()));
    QCOMPARE(_item(QStringLiteral("vehicleStatus"))->property("text").toString(), QStringLiteral("No Vehicle connected"));
    QCOMPARE(_item(QStringLiteral("multiVehicleSelector"))->property("text").toString(), QStringLiteral("No Vehicle\nconnected"));
    QVERIFY2(told.size() >= 2, qPrintable(told.join(QStringLiteral(" | "))));
    for (const QString& text : told) {
        QVERIFY2(text.startsWith(QStringLiteral("No Vehicle connected")), qPrintable(told.join(QStringLiteral(" | "))));
    }
}

// The window moved and resized here is where and as large as that at the next start.
void ToolBarWindowTest::windowPlaceKeptForTheNextStart()
{
    const QRect place(60, 40, 1100, 700);
    _window->setGeometry(place);
    QTRY_COMPARE(_window->geometry(), place);
    QTest::qWait(1500); // the settings are written a moment after the change
    QSettings settings;
    settings.sync();
    QTRY_COMPARE_WITH_TIMEOUT((settings.sync(), settings.value(QStringLiteral("MainWindowState/windowWidth")).toInt()), place.width(), 10000);

    // A second start on the same home folder, while this one runs.
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 { QStringLiteral("--second-start"), qEnvironmentVariable("HOME"),
                   QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()) });
    QVERIFY(second.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&]() { return second.state() == QProcess::NotRunning; }, 120000));
    const QString output = QString::fromLocal8Bit(second.readAll());
    QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : SecondStartTest::windowWhereItWas()")), qPrintable(output));
}

// The second start: its window comes up where the first one left it.
class SecondStartTest : public QObject
{
    Q_OBJECT
public:
    explicit SecondStartTest(const QRect& expected) : _expected(expected) {}

private slots:
    void windowWhereItWas()
    {
        QVERIFY(orvApp()->initForNormalAppBoot());
        QQuickWindow* window = orvApp()->mainRootWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(window->geometry(), _expected);
        const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
        if (!dir.isEmpty()) {
            window->grabWindow().save(QDir(dir).filePath(QStringLiteral("toolBar51_secondStart.png")));
        }
    }

private:
    QRect _expected;
};

int main(int argc, char* argv[])
{
    // The map plugin and its tile engine, as the program's main sets them up.
    registerOrvGeoServicePlugin();
    if (argc >= 4 && QByteArray(argv[1]) == "--second-start") {
        const QString home = QString::fromLocal8Bit(argv[2]);
        const QStringList numbers = QString::fromLatin1(argv[3]).split(QLatin1Char(','));
        if (numbers.size() != 4) {
            return 2;
        }
        const QRect expected(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
        return runInsideApplication({ argv[0] }, [&]() {
            getOrvMapEngine()->init();
            SecondStartTest test(expected);
            return QTest::qExec(&test, { QString::fromLocal8Bit(argv[0]) });
        }, home);
    }
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        ToolBarWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "ToolBarWindowTest.moc"

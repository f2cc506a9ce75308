// The main window's layout as an operator meets it on a laptop screen of 1280×800 whose
// desktop keeps a panel at the bottom, with a fake PX4 quadrotor on the program's own UDP
// port 14550: the first window fits the desktop with room for its title bar; every page
// starts right below the tool bar's message band, whether a message shows or not; no
// control of any view moves when a message comes or goes; the fly view's guided-action
// bar stays whole in the window and clear of the marker menu; the coordinate panel and
// the sliders leave the "No network" notice and its close button free, and stay where they
// are when it goes, and so does the action list; the coordinate panel reads nothing of an
// earlier action before the point of the new one is chosen; an orbit's confirmation says
// that its centre is missing until it is chosen; the MAVLink inspector's field list fills
// its page until a chart takes part of it; the fly view's compact inspector, reached
// through its drawer once its setting is on, charts the message and field picked in its
// popup with the values the vehicle sends; that drawer's tabs lie over none of the map's
// buttons at its left edge, at 1280×800 and at 1920×1080; the MAVLink console takes what
// is typed as soon as it shows; the compass's cone points where the camera looks, the
// vehicle's heading turned by its gimbal's yaw.
// Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own with a screen of
// 1280×800, in a network namespace of its own (no route out: the map finds no network).

#include "FakeGimbal.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "StillTelemetry.h"
#include "Fact.h"
#include "FactGroups/VehicleFactGroups.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "FlyViewSettings.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "VideoManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"

#include <QProcess>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

#include <algorithm>
#include <memory>

namespace {

// PX4's custom modes: main mode in byte 2, sub mode in byte 3.
constexpr uint32_t kPosition = 3u << 16;
constexpr uint32_t kHold = (4u << 16) | (3u << 24);

constexpr double kLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
constexpr double kGround = 488.0;

// The desktop: a 1280×800 screen with a 40 pixel panel along its bottom edge.
const QRect kWorkArea(0, 0, 1280, 760);
// The least a window manager's title bar takes above a window.
constexpr int kTitleBar = 24;

QRect sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

bool shown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The item a press at that point of the scene reaches: the topmost shown item there that
// takes mouse buttons (later siblings and higher z over earlier ones, children over
// their parent), as the window hands a press on. The pop-up layer passes a press on
// while no pop-up of it lies there.
QQuickItem* itemTakingPressAt(QQuickItem* item, const QPointF& scenePoint)
{
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem* hit = itemTakingPressAt(*it, scenePoint)) {
            return hit;
        }
    }
    const bool takes = (item->acceptedMouseButtons() & Qt::LeftButton) && !item->inherits("QQuickOverlay");
    return takes && item->contains(item->mapFromScene(scenePoint)) ? item : nullptr;
}

} // namespace

class FlyViewLayoutWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstWindowFitsTheDesktop();
    void pagesStartBelowTheToolBar_data();
    void pagesStartBelowTheToolBar();
    void noControlMovesWithAMessage_data();
    void noControlMovesWithAMessage();
    void actionBarWholeAndClearOfTheMarkers();
    void coordinatePanelReadsOnlyItsOwnPoint();
    void orbitConfirmSaysItsCentreIsMissing();
    // Before the notice is closed for good (the next case closes it).
    void actionListClearOfTheNoNetworkNotice();
    void panelsLeaveTheNoNetworkNoticeFree();
    void inspectorFieldsFillTheirPage();
    void flyViewInspectorChartsThePickedField();
    void mapToolsClearOfTheInspectorTabs_data();
    void mapToolsClearOfTheInspectorTabs();
    void openInspectorTabsInsideTheirPanel_data();
    void openInspectorTabsInsideTheirPanel();
    void consoleTakesTheKeysWhenShown();
    // Last: the gimbal it gives the vehicle stays with it.
    void compassConeShowsWhereTheCameraLooks_data();
    void compassConeShowsWhereTheCameraLooks();
    void mapToolsClearOfThePayloadPanels_data();
    void mapToolsClearOfThePayloadPanels();
    void checklistPopupCoversWhatItLiesOver();
    void gpsDetailsOfAFix_data();
    void gpsDetailsOfAFix();
    void linkIndicatorOpensTheLinks();
    void missionLegsPassUnderTheInstrumentPanel_data();
    void missionLegsPassUnderTheInstrumentPanel();

private:
    void _sendTelemetry();
    void _report(bool armed, bool inAir, uint32_t mode);
    QQuickItem* _item(const QString& name) const;
    QQuickItem* _shownItem(const QString& name, int timeoutMs = 15000) const;
    void _pressReaches(QQuickItem* tool, const QString& picture);
    void _closeDialogs();
    // The text of the named item ("<none>" while there is no such item).
    QString _text(const QString& name) const;
    void _click(const QString& name);
    void _switchAdvancedModeOn();
    void _showView(int index);
    void _typePoint(const QGeoCoordinate& point);
    void _dismissMessages();
    void _picture(const QString& name);
    void _scrollIntoView(QQuickItem* item);
    void _pick(const QString& comboName, const QString& entryName);
    // The fly-view setting that offers the inspector drawer, ticked on the General page.
    void _offerInspectorDrawer();
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }

    QQuickWindow* _window = nullptr;
    QRect _firstGeometry;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer> _missions;
    std::unique_ptr<FakeGimbal> _gimbal;
    QTimer _telemetry;
    bool _inAir = false;
};

void FlyViewLayoutWindowTest::_sendTelemetry()
{
    if (_fake) {
        // The vehicle stands still where it is: the same position at every report.
        sendStillTelemetry(*_fake, kLatitude, kLongitude, kGround, _inAir);
    }
}

void FlyViewLayoutWindowTest::_report(bool armed, bool inAir, uint32_t mode)
{
    _inAir = inAir;
    _fake->setArmed(armed);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), mode);
    _sendTelemetry();
    QTRY_COMPARE_WITH_TIMEOUT(_active()->armed(), armed, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_active()->flying(), inAir, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_active()->customMode(), mode, 5000);
}

QQuickItem* FlyViewLayoutWindowTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findInWindow(_window, name));
}

QQuickItem* FlyViewLayoutWindowTest::_shownItem(const QString& name, int timeoutMs) const
{
    QQuickItem* item = nullptr;
    return QTest::qWaitFor([&]() { return shown(item = _item(name)); }, timeoutMs) ? item : nullptr;
}

QString FlyViewLayoutWindowTest::_text(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

void FlyViewLayoutWindowTest::_closeDialogs()
{
    QObject* root = orvApp()->mainRootWindow();
    QObject* dialog = root ? root->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
    for (int i = 0; dialog && i < 20 && dialog->property("visible").toBool(); i++) {
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(50);
    }
}

void FlyViewLayoutWindowTest::_click(const QString& name)
{
    _closeDialogs();
    QQuickItem* item = _shownItem(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY2(item->isEnabled(), qPrintable(name));
    clickItem(_window, item);
}

// Advanced mode switched on from the General settings page, as the operator does it.
void FlyViewLayoutWindowTest::_switchAdvancedModeOn()
{
    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* toggle = _shownItem(QStringLiteral("advancedModeSwitch"));
    QVERIFY(toggle);
    QQuickItem* flick = toggle->parentItem();
    while (flick && !flick->inherits("QQuickFlickable")) {
        flick = flick->parentItem();
    }
    if (flick) {
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const QPointF inContent = toggle->mapToItem(content, QPointF(0, 0));
        flick->setProperty("contentY", qMax(0.0, inContent.y() - flick->height() / 2));
        QTest::qWait(200);
    }
    if (!toggle->property("checked").toBool()) {
        _click(QStringLiteral("advancedModeSwitch"));
        _click(QStringLiteral("advancedModeConfirmYes"));
    }
    QTRY_VERIFY(toggle->property("checked").toBool());
}

void FlyViewLayoutWindowTest::_showView(int index)
{
    _click(QStringLiteral("viewButton%1").arg(index));
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), index);
}

// The point typed into the coordinate panel's fields, as decimal degrees, and set.
void FlyViewLayoutWindowTest::_typePoint(const QGeoCoordinate& point)
{
    QQuickItem* toggle = _shownItem(QStringLiteral("editPositionToggle"));
    QVERIFY(toggle);
    if (!toggle->property("checked").toBool()) {
        clickItem(_window, toggle);
    }
    QQuickItem* latitude = _shownItem(QStringLiteral("latitudeField"));
    QVERIFY(latitude);
    typeIntoField(_window, textFieldOf(latitude), QString::number(point.latitude(), 'f', 7));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("longitudeField"))), QString::number(point.longitude(), 'f', 7));
    _click(QStringLiteral("setCoordinate"));
}

// The flickable that holds the item scrolled until the item is in its middle.
void FlyViewLayoutWindowTest::_scrollIntoView(QQuickItem* item)
{
    QQuickItem* flick = item->parentItem();
    while (flick && !flick->inherits("QQuickFlickable")) {
        flick = flick->parentItem();
    }
    if (flick) {
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const QPointF inContent = item->mapToItem(content, QPointF(0, 0));
        flick->setProperty("contentY", qMax(0.0, inContent.y() - flick->height() / 2));
        QVERIFY(waitUntilPlaced(item));
    }
}

// The entry of the combo box picked as the operator picks it: the box opened, its list
// scrolled down until the entry shows, the entry clicked.
void FlyViewLayoutWindowTest::_pick(const QString& comboName, const QString& entryName)
{
    _click(comboName);
    QQuickItem* combo = _item(comboName);
    QVERIFY(combo);
    auto* popup = combo->property("popup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(list && list->inherits("QQuickFlickable"));
    QQuickItem* entry = nullptr;
    QVERIFY2(QTest::qWaitFor([&]() {
        entry = _item(entryName);
        const QRectF inList = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        if (shown(entry) && inList.contains(entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height())))) {
            return true;
        }
        const qreal step = list->height() / 2;
        const qreal end = list->property("contentHeight").toReal() - list->height();
        const qreal y = list->property("contentY").toReal();
        list->setProperty("contentY", y + step > end + step ? 0.0 : qMin(y + step, qMax(0.0, end)));
        return false;
    }, 15000), qPrintable(entryName));
    QVERIFY(waitUntilPlaced(entry));
    clickItem(_window, entry);
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void FlyViewLayoutWindowTest::_picture(const QString& name)
{
    QTest::qWait(200);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("flyViewLayout-%1.png").arg(name)).isNull());
}

void FlyViewLayoutWindowTest::initTestCase()
{
    // The desktop's panel, as a window manager announces it on the screen's root window
    // (while the program is connected: the X server forgets it once its last client goes).
    const int workArea = QProcess::execute(QStringLiteral("xprop"),
                                           { QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                                             QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                                             QStringLiteral("%1, %2, %3, %4").arg(kWorkArea.x()).arg(kWorkArea.y())
                                                 .arg(kWorkArea.width()).arg(kWorkArea.height()) });
    QCOMPARE(workArea, 0);
    QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kWorkArea);
    // The map finds no network here (no route out), and says so at once when asked.
    getOrvMapEngine()->requestInternetTest();
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _firstGeometry = _window->frameGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar")), 15000);

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    _params->addParameter(1, QStringLiteral("NAV_LOITER_RAD"), MAV_PARAM_TYPE_REAL32, 80.0f);
    // Multi-rotor speed limits: holding in the air the bar offers "Change Speed" too.
    _params->addParameter(1, QStringLiteral("MPC_XY_VEL_MAX"), MAV_PARAM_TYPE_REAL32, 12.0f);
    _params->addParameter(1, QStringLiteral("MPC_XY_CRUISE"), MAV_PARAM_TYPE_REAL32, 5.0f);
    // The return and fence parameters the station asks for when they are missing.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _missions = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(100);
    connect(&_telemetry, &QTimer::timeout, this, &FlyViewLayoutWindowTest::_sendTelemetry);
    _telemetry.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(_active(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->coordinate().isValid() && _active()->homePosition().isValid(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->parameterManager()->parametersReady(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->guidedActions()->enabled(), 15000);
    orvApp()->toolbox()->settingsManager()->unitsSettings()->coordinateUnits()->setRawValue(
        UnitsSettings::CoordinateUnitsDecimalDegrees);
}

// Each case starts in the fly view, whatever the last one left on screen.
void FlyViewLayoutWindowTest::init()
{
    _closeDialogs();
    if (_window->property("currentViewIndex").toInt() != 0) {
        _showView(0);
    }
}

void FlyViewLayoutWindowTest::cleanup()
{
    if (Vehicle* vehicle = _active()) {
        vehicle->guidedActions()->discard();
    }
    QTest::keyClick(_window, Qt::Key_Escape);
}

void FlyViewLayoutWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    if (_gimbal) {
        _gimbal->stop();
    }
    _gimbal.reset();
    _missions.reset();
    _params.reset();
    _fake.reset();
}

// The program's first window on this desktop: inside the free area the panel leaves, and
// low enough that a title bar above it stays on the screen.
void FlyViewLayoutWindowTest::firstWindowFitsTheDesktop()
{
    QScreen* screen = _window->screen();
    QVERIFY(screen);
    QCOMPARE(screen->geometry(), QRect(0, 0, 1280, 800));
    // The panel is known to the program: the test's desktop is what it believes.
    QCOMPARE(screen->availableGeometry(), kWorkArea);
    QVERIFY2(kWorkArea.contains(_firstGeometry), qPrintable(rectText(_firstGeometry)));
    QVERIFY2(_firstGeometry.height() + kTitleBar <= kWorkArea.height(), qPrintable(rectText(_firstGeometry)));
    // As wide as the screen lets it be: nothing is squeezed for the height's sake.
    QCOMPARE(_firstGeometry.width(), 1280);
    _picture(QStringLiteral("firstWindow"));

    // The rest at the operator's full 1280×800.
    _window->resize(1280, 800);
    QTRY_COMPARE(_window->size(), QSize(1280, 800));
}

void FlyViewLayoutWindowTest::pagesStartBelowTheToolBar_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("fly") << 0;
    QTest::newRow("vehicle setup") << 2;
    QTest::newRow("settings") << 3;
    QTest::newRow("analyze") << 5;
}

// The short messages of the moment closed as the operator closes them.
void FlyViewLayoutWindowTest::_dismissMessages()
{
    QQuickItem* messages = _item(QStringLiteral("messageArea"));
    QVERIFY(messages);
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        QQuickItem* dismiss = _item(QStringLiteral("dismissMessage"));
        if (messages->property("showing").toBool() && shown(dismiss)) {
            clickItem(_window, dismiss);
        }
        return !messages->property("showing").toBool();
    }()), 30000);
}

// Each page starts where the message band below the tool bar ends, with no message on
// screen as with one.
void FlyViewLayoutWindowTest::pagesStartBelowTheToolBar()
{
    QFETCH(int, view);
    _showView(view);
    QQuickItem* header = _shownItem(QStringLiteral("windowHeader"));
    QQuickItem* area = _shownItem(QStringLiteral("viewArea"));
    QQuickItem* band = _item(QStringLiteral("messageBand"));
    QVERIFY(header && area && band);
    _dismissMessages();
    // The page shown: the view area's child of the view's index.
    QQuickItem* page = nullptr;
    QTRY_VERIFY(area->childItems().size() > view && shown(page = area->childItems().at(view)));
    QTRY_COMPARE(sceneRect(band).top(), sceneRect(header).bottom() + 1);
    QCOMPARE(sceneRect(area).top(), sceneRect(band).bottom() + 1);
    // A band for one line of message, no more.
    QVERIFY2(band->height() > 20 && band->height() < 72, qPrintable(QString::number(band->height())));
    QCOMPARE(sceneRect(page).top(), sceneRect(area).top());
    QCOMPARE(sceneRect(area).bottom(), _window->height() - 1);
    _picture(QStringLiteral("page%1").arg(view));
    _showView(0);
}

void FlyViewLayoutWindowTest::noControlMovesWithAMessage_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("controls");
    // A message of one line, or one of four lines and more, as PX4 tells a failsafe.
    QTest::addColumn<bool>("longMessage");
    const QList<QPair<int, QStringList>> views = {
        { 0, { "guidedLand", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedChangeAltitude", "guidedActionListButton",
               "mapZoomControls", "instrumentPanel" } },
        { 1, { "missionItemRow_0", "missionItemRow_1", "missionItemRow_2", "planToolWaypoint", "planUploadButton" } },
        { 2, { "motorSlider_1", "motorSlider_4", "allMotorSlider", "safetySwitch", "setupPageButton_Motors" } },
        { 3, { "settingsPage0", "settingsPage1" } },
        { 5, { "analyzePageButton0" } },
    };
    const QStringList names { "fly", "plan", "vehicle setup, Motors", "settings", "", "analyze" };
    for (bool longMessage : { false, true }) {
        for (const auto& view : views) {
            const QString tag = names[view.first] + (longMessage ? QStringLiteral(", four lines") : QStringLiteral(", one line"));
            QTest::newRow(qPrintable(tag)) << view.first << view.second << longMessage;
        }
    }
}

// The controls of each view stand where they stood while a message of the vehicle's is
// on screen and once it is closed again: none moves under the operator's pointer. A long
// message stays in the band as a short one does, and its last line is reached there by
// scrolling its text.
void FlyViewLayoutWindowTest::noControlMovesWithAMessage()
{
    QFETCH(int, view);
    QFETCH(QStringList, controls);
    QFETCH(bool, longMessage);
    if (view == 0) {
        _report(true, true, kHold);
    } else if (view == 1) {
        _showView(1);
        // Two waypoints clicked on the map, below the plan's start.
        if (!_item(QStringLiteral("missionItemRow_2"))) {
            _click(QStringLiteral("planToolWaypoint"));
            clickMapAt(_window, _shownItem(QStringLiteral("planMap")), QPointF(0.3, 0.4));
            QTRY_VERIFY_WITH_TIMEOUT(_shownItem(QStringLiteral("missionItemRow_1")), 15000);
            clickMapAt(_window, _item(QStringLiteral("planMap")), QPointF(0.5, 0.6));
            QTRY_VERIFY_WITH_TIMEOUT(_shownItem(QStringLiteral("missionItemRow_2")), 15000);
            _click(QStringLiteral("planToolWaypoint"));
        }
    } else if (view == 2) {
        _switchAdvancedModeOn();
        _showView(2);
        _click(QStringLiteral("setupPageButton_Motors"));
    } else {
        _showView(view);
    }
    _dismissMessages();
    QList<QQuickItem*> items;
    for (const QString& name : controls) {
        QQuickItem* item = _shownItem(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(waitUntilPlaced(item), qPrintable(name));
        items << item;
    }
    // On the plan view's map, the waypoints' markers too.
    if (view == 1) {
        QList<QQuickItem*> pending { _item(QStringLiteral("planMap")) };
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            pending << next->childItems();
            if (next->objectName() == QLatin1String("simpleItemMarker") && shown(next)) {
                controls << QStringLiteral("waypoint marker %1").arg(items.count());
                items << next;
            }
        }
        QVERIFY2(items.count() >= controls.count() && controls.filter(QStringLiteral("marker")).count() >= 2,
                 qPrintable(controls.join(", ")));
    }
    QList<QRect> before;
    for (QQuickItem* item : items) {
        before << sceneRect(item);
    }
    auto compare = [&](const QString& when) {
        for (int i = 0; i < items.count(); i++) {
            QVERIFY2(sceneRect(items[i]) == before[i], qPrintable(QStringLiteral("%1 %2: %3, was %4").arg(controls[i], when,
                                                                   rectText(sceneRect(items[i])), rectText(before[i]))));
        }
    };

    // The long one as PX4 sends a text longer than a message holds: in chunks of one id.
    const QByteArray text = longMessage
        ? QStringLiteral("Failsafe activated %1: no RC and no datalink, the vehicle returns to its launch point at the "
                         "return altitude and lands there. Reconnect the link or take over with the remote to stop the "
                         "return; the mission resumes only when it is started again from the ground station, and the "
                         "geofence stays active while the vehicle flies home.").arg(view).toLatin1()
        : QStringLiteral("Preflight Fail: Compass %1 uncalibrated").arg(view).toLatin1();
    const int chunk = MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN;
    for (int seq = 0; seq * chunk < text.size() || (seq == 0 && text.isEmpty()); seq++) {
        const QByteArray part = text.mid(seq * chunk, chunk);
        char field[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        memcpy(field, part.constData(), size_t(part.size()));
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message,
                                         longMessage ? MAV_SEVERITY_WARNING : MAV_SEVERITY_ERROR, field,
                                         longMessage ? uint16_t(40 + view) : 0, uint8_t(seq));
        _fake->sendMessage(message);
    }
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    QTRY_VERIFY_WITH_TIMEOUT(area->property("showing").toBool()
                             && area->property("shownText").toString().contains(QString::fromLatin1(text)), 15000);
    QQuickItem* banner = _shownItem(QStringLiteral("shownMessage"));
    QVERIFY(banner);
    QVERIFY(waitForNextFrame(_window));
    // In its band, over nothing of the view.
    QVERIFY2(sceneRect(banner).bottom() < sceneRect(_item(QStringLiteral("viewArea"))).top(),
             qPrintable(QStringLiteral("message %1, view %2").arg(rectText(sceneRect(banner)),
                                                                   rectText(sceneRect(_item(QStringLiteral("viewArea")))))));
    compare(QStringLiteral("with the message"));
    if (longMessage) {
        // Four lines and more, a part of them in sight; scrolled by the wheel over the
        // message to its last line, which then lies in the band too.
        QQuickItem* textItem = _shownItem(QStringLiteral("messageText"));
        QQuickItem* textView = _shownItem(QStringLiteral("messageTextView"));
        QVERIFY(textItem && textView);
        const qreal lineHeight = QFontMetricsF(textItem->property("font").value<QFont>()).lineSpacing();
        QVERIFY2(textItem->height() >= 3.5 * lineHeight,
                 qPrintable(QStringLiteral("%1 for lines of %2").arg(textItem->height()).arg(lineHeight)));
        QVERIFY(textView->height() < textItem->height());
        QCOMPARE(textView->property("contentY").toReal(), 0.0);
        const QPoint over = sceneRect(textView).center();
        const qreal end = textView->property("contentHeight").toReal() - textView->height();
        QTRY_VERIFY2_WITH_TIMEOUT(([&]() {
            if (textView->property("contentY").toReal() >= end - 0.5) {
                return true;
            }
            QWheelEvent wheel(QPointF(over), QPointF(_window->mapToGlobal(over)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // A wheel's notches come apart in time, as the window system stamps them.
            static qint64 stamp = QDateTime::currentMSecsSinceEpoch();
            stamp += 100;
            wheel.setTimestamp(ulong(stamp));
            QCoreApplication::sendEvent(_window, &wheel);
            return false;
        }()), qPrintable(QStringLiteral("at %1 of %2").arg(textView->property("contentY").toReal()).arg(end)), 10000);
        const QRectF lastLine = textItem->mapRectToScene(QRectF(0, textItem->height() - lineHeight, textItem->width(), lineHeight));
        QVERIFY2(sceneRect(textView).adjusted(0, -1, 0, 1).contains(lastLine.toAlignedRect()),
                 qPrintable(QStringLiteral("last line %1, text view %2").arg(rectText(lastLine.toAlignedRect()), rectText(sceneRect(textView)))));
        QVERIFY(sceneRect(banner).bottom() < sceneRect(_item(QStringLiteral("viewArea"))).top());
        compare(QStringLiteral("with the message scrolled"));
    }
    _picture(QStringLiteral("message_view%1%2").arg(view).arg(longMessage ? QStringLiteral("_long") : QString()));

    _dismissMessages();
    QVERIFY(waitForNextFrame(_window));
    compare(QStringLiteral("once it was closed"));
    _showView(0);
}

// Holding in the air the quad's bar offers its most buttons; at 1280×800 each of them lies
// whole in the window, and none under the marker menu's button.
void FlyViewLayoutWindowTest::actionBarWholeAndClearOfTheMarkers()
{
    _report(true, true, kHold);
    QQuickItem* markers = _shownItem(QStringLiteral("arMarkerButton"));
    QVERIFY(markers);
    const QStringList buttons { "guidedLand", "guidedMission", "guidedReturn", "guidedGoTo", "guidedOrbit",
                                "guidedChangeAltitude", "guidedChangeSpeed", "guidedActionListButton" };
    for (const QString& name : buttons) {
        QQuickItem* button = _shownItem(name, 10000);
        QVERIFY2(button, qPrintable(name));
    }
    // Waited for, as the layout settles.
    const QRect window(QPoint(0, 0), _window->size());
    for (const QString& name : buttons) {
        QTRY_VERIFY2(window.contains(sceneRect(_item(name))), qPrintable(name + QStringLiteral(": ") + rectText(sceneRect(_item(name)))));
        QTRY_VERIFY2(!sceneRect(_item(name)).intersects(sceneRect(markers)),
                     qPrintable(name + QStringLiteral(" ") + rectText(sceneRect(_item(name))) + QStringLiteral(", markers ")
                                + rectText(sceneRect(markers))));
        QQuickItem* zoom = _item(QStringLiteral("mapZoomControls"));
        QTRY_VERIFY2(!shown(zoom) || !sceneRect(_item(name)).intersects(sceneRect(zoom)), qPrintable(name));
    }
    _picture(QStringLiteral("actionBar"));

    // The last of them works: "Change Speed" opens its confirmation.
    _click(QStringLiteral("guidedChangeSpeed"));
    QTRY_VERIFY(shown(_item(QStringLiteral("guidedConfirmPanel"))));
    // Its speed slider is the action's own, not an empty control.
    QQuickItem* speed = _shownItem(QStringLiteral("speedSlider"));
    QVERIFY(speed);
    QTRY_VERIFY(speed->property("adapter").value<QObject*>());
}

// The orbit chosen after a go-to: until the orbit's centre is set its panel shows no
// distances, and once it is set they are the centre's, though the vehicle stands still.
void FlyViewLayoutWindowTest::coordinatePanelReadsOnlyItsOwnPoint()
{
    _report(true, true, kHold);
    const QGeoCoordinate here(kLatitude, kLongitude);
    _click(QStringLiteral("guidedGoTo"));
    QVERIFY(_shownItem(QStringLiteral("guidedCoordinateEntry")));
    _typePoint(here.atDistanceAndAzimuth(300.0, 0.0));
    // Measured though the vehicle stands still.
    QTRY_COMPARE(_text(QStringLiteral("distanceToEntryPoint")), QStringLiteral("300m"));
    QTRY_COMPARE(_text(QStringLiteral("distanceToHome")), QStringLiteral("300m"));

    _click(QStringLiteral("guidedOrbit"));
    QTRY_COMPARE(_text(QStringLiteral("distanceToEntryPoint")), QStringLiteral("N/A"));
    QCOMPARE(_text(QStringLiteral("distanceToHome")), QStringLiteral("N/A"));
    // Still none while the vehicle reports its place: five more position reports taken.
    QSignalSpy reports(_active(), &Vehicle::mavlinkMessageReceived);
    QTRY_VERIFY_WITH_TIMEOUT(std::count_if(reports.cbegin(), reports.cend(), [](const QList<QVariant>& r) {
                                 return r.at(0).value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT;
                             }) >= 5,
                             15000);
    QCOMPARE(_text(QStringLiteral("distanceToEntryPoint")), QStringLiteral("N/A"));
    _picture(QStringLiteral("orbitBeforeItsCentre"));

    // The centre 150 m east of the vehicle, with the vehicle's default loiter radius of 80 m.
    _typePoint(here.atDistanceAndAzimuth(150.0, 90.0));
    QTRY_COMPARE(_text(QStringLiteral("distanceToHome")), QStringLiteral("150m"));
    QTRY_COMPARE(_text(QStringLiteral("distanceToEntryPoint")), QStringLiteral("70m"));
}

// No network: the notice at the top of the map stays readable and closable while the
// operator sets up an orbit, whose panel and altitude slider come up beside it.
void FlyViewLayoutWindowTest::panelsLeaveTheNoNetworkNoticeFree()
{
    _report(true, true, kHold);
    getOrvMapEngine()->requestInternetTest();
    QQuickItem* notice = _shownItem(QStringLiteral("mapNoNetworkNotice"), 75000);
    QVERIFY(notice);
    _click(QStringLiteral("guidedOrbit"));
    QQuickItem* entry = _shownItem(QStringLiteral("guidedCoordinateEntry"));
    QQuickItem* slider = _shownItem(QStringLiteral("altitudeSlider"));
    QVERIFY(entry && slider);
    QQuickItem* close = _shownItem(QStringLiteral("mapNoNetworkClose"));
    QVERIFY(close);
    // Waited for, as the panels come up and the layout settles.
    const QList<QQuickItem*> panels { entry, slider, _item(QStringLiteral("guidedSliders")), _item(QStringLiteral("instrumentPanel")) };
    for (QQuickItem* panel : panels) {
        QVERIFY(panel);
        if (!shown(panel)) {
            continue;
        }
        QTRY_VERIFY2(!sceneRect(panel).intersects(sceneRect(notice)),
                 qPrintable(panel->objectName() + QStringLiteral(" ") + rectText(sceneRect(panel)) + QStringLiteral(", notice ")
                            + rectText(sceneRect(notice))));
    }
    _picture(QStringLiteral("noNetworkWithOrbit"));
    QList<QRect> places;
    for (QQuickItem* panel : panels) {
        places << sceneRect(panel);
    }
    // Its close button takes the click; the panels stay where they are.
    clickItem(_window, close);
    QTRY_VERIFY(!notice->isVisible());
    QVERIFY(shown(entry));
    QVERIFY(waitForNextFrame(_window));
    for (int i = 0; i < panels.count(); i++) {
        QVERIFY2(sceneRect(panels[i]) == places[i], qPrintable(panels[i]->objectName() + QStringLiteral(" ") + rectText(sceneRect(panels[i]))
                                                             + QStringLiteral(", was ") + rectText(places[i])));
    }
}

// The orbit before its centre is chosen: its confirmation reads as unavailable and says
// that the centre is missing; nothing goes to the vehicle. With the centre set it is
// available, the line goes, and the hold sends the orbit.
void FlyViewLayoutWindowTest::orbitConfirmSaysItsCentreIsMissing()
{
    _report(true, true, kHold);
    _fake->clearReceived();
    _click(QStringLiteral("guidedOrbit"));
    QQuickItem* hold = _shownItem(QStringLiteral("holdToConfirm"));
    QVERIFY(hold);
    QTRY_COMPARE(_text(QStringLiteral("guidedConfirmTitle")), QStringLiteral("Orbit"));
    QTRY_VERIFY(!hold->isEnabled());
    QVERIFY2(hold->opacity() < 0.75, qPrintable(QString::number(hold->opacity())));
    QQuickItem* missing = _shownItem(QStringLiteral("guidedConfirmMissing"));
    QVERIFY(missing);
    QCOMPARE(missing->property("text").toString(),
             QStringLiteral("Tap on the map to set the centre: until then there is nothing to confirm."));
    // Said once: the hint of the same meaning is not shown beside it.
    QVERIFY(!shown(_item(QStringLiteral("guidedConfirmHint"))));
    _picture(QStringLiteral("orbitConfirmBeforeItsCentre"));

    const QGeoCoordinate here(kLatitude, kLongitude);
    _typePoint(here.atDistanceAndAzimuth(150.0, 90.0));
    QTRY_VERIFY(hold->isEnabled());
    QTRY_VERIFY(!shown(missing));
    QCOMPARE(hold->opacity(), 1.0);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_ORBIT), 0);
    QVERIFY(holdUntilAccepted(_window, hold));
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_ORBIT), 1, 10000);
}

// No network: the action list ("Select Action") opened from the bar lies clear of the
// notice at the map's top and its close button, and its entries still start their action.
void FlyViewLayoutWindowTest::actionListClearOfTheNoNetworkNotice()
{
    _report(true, true, kHold);
    getOrvMapEngine()->requestInternetTest();
    QQuickItem* notice = _shownItem(QStringLiteral("mapNoNetworkNotice"), 75000);
    QVERIFY(notice);
    QObject* list = findInWindow(_window, QStringLiteral("guidedActionList"));
    QVERIFY(list);
    const auto listRect = [list]() { return sceneRect(list->property("background").value<QQuickItem*>()); };
    const QRect window(QPoint(0, 0), _window->size());

    _click(QStringLiteral("guidedActionListButton"));
    QTRY_VERIFY(list->property("opened").toBool());
    QVERIFY(_shownItem(QStringLiteral("guidedListEntry12")));
    QTRY_VERIFY2(!listRect().intersects(sceneRect(notice)),
                 qPrintable(QStringLiteral("list %1, notice %2").arg(rectText(listRect()), rectText(sceneRect(notice)))));
    QVERIFY2(window.contains(listRect()), qPrintable(rectText(listRect())));
    // Still beside the bar.
    QQuickItem* bar = _item(QStringLiteral("guidedActionColumn"));
    QVERIFY(bar);
    QVERIFY2(listRect().left() >= sceneRect(bar).right(), qPrintable(rectText(listRect())));
    _picture(QStringLiteral("actionListWithNoNetwork"));
    _click(QStringLiteral("guidedListEntry12"));
    QTRY_VERIFY(!list->property("visible").toBool());
    QTRY_COMPARE(_text(QStringLiteral("guidedConfirmTitle")), QStringLiteral("Change Altitude"));
    _active()->guidedActions()->discard();

    // Open again: the notice's close button is free beside it (the next case clicks it).
    _click(QStringLiteral("guidedActionListButton"));
    QTRY_VERIFY(list->property("opened").toBool());
    QQuickItem* close = _shownItem(QStringLiteral("mapNoNetworkClose"));
    QVERIFY(close);
    QVERIFY(!listRect().intersects(sceneRect(close)));
    QMetaObject::invokeMethod(list, "close");
    QTRY_VERIFY(!list->property("visible").toBool());
    QVERIFY(shown(notice));
}

// The inspector's fields of the chosen message reach down to the page's bottom; a field
// put on a chart gives the chart the lower part and keeps the list above it.
void FlyViewLayoutWindowTest::inspectorFieldsFillTheirPage()
{
    // The inspector is among the advanced analyze pages.
    _switchAdvancedModeOn();
    _showView(5);
    _click(QStringLiteral("analyzePageButton3"));
    QQuickItem* page = _shownItem(QStringLiteral("mavlinkInspectorPage"));
    QVERIFY(page);
    // Message kinds still come in and the buttons move down as they do: clicked until the
    // page shows the message.
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        QQuickItem* button = _item(QStringLiteral("messageButton_GLOBAL_POSITION_INT"));
        QQuickItem* title = _item(QStringLiteral("messageTitle"));
        if (title && shown(title) && title->property("text").toString().startsWith(QStringLiteral("GLOBAL_POSITION_INT"))) {
            return true;
        }
        if (shown(button)) {
            clickItem(_window, button);
        }
        return false;
    }()), 15000);
    // The field list: the scrolled view the field values lie in.
    QQuickItem* list = _shownItem(QStringLiteral("fieldValue_lat"));
    QVERIFY(list);
    while (list && !list->inherits("QQuickScrollView")) {
        list = list->parentItem();
    }
    QVERIFY(list);
    const QRect pageRect = sceneRect(page);
    QTRY_VERIFY2(sceneRect(list).bottom() >= pageRect.bottom() - 8,
             qPrintable(QStringLiteral("list %1, page %2").arg(rectText(sceneRect(list)), rectText(pageRect))));
    // Every field of the message in sight.
    for (const char* field : { "lat", "lon", "alt", "relative_alt", "hdg" }) {
        QQuickItem* value = _shownItem(QStringLiteral("fieldValue_%1").arg(QLatin1String(field)));
        QVERIFY2(value && sceneRect(list).contains(sceneRect(value)), field);
    }
    _picture(QStringLiteral("inspectorFields"));

    _click(QStringLiteral("plot1_alt"));
    QQuickItem* chart = _shownItem(QStringLiteral("chart1"));
    QVERIFY(chart);
    QTRY_VERIFY2(sceneRect(chart).top() >= sceneRect(list).bottom() && sceneRect(chart).bottom() <= pageRect.bottom() + 1,
             qPrintable(QStringLiteral("chart %1, list %2").arg(rectText(sceneRect(chart)), rectText(sceneRect(list)))));
    QVERIFY(sceneRect(list).height() > 100);
    _picture(QStringLiteral("inspectorChart"));
    _showView(0);
}

// The fly view's compact inspector: offered once the operator switches its setting on,
// opened from its drawer tab; the popup's message and field go on its one chart, which
// takes the values the vehicle sends; another field, or another message at the same
// field position, takes the chart's place.
void FlyViewLayoutWindowTest::flyViewInspectorChartsThePickedField()
{
    Fact* setting = orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector();
    const bool wasOn = setting->rawValue().toBool();
    QVERIFY(wasOn || !shown(_item(QStringLiteral("mavlinkChartDrawerButton"))));

    // The setting ticked on the General page.
    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* editor = _shownItem(QStringLiteral("factEditor_mavlinkInspector"));
    QVERIFY(editor);
    _scrollIntoView(editor);
    if (!wasOn) {
        clickItem(_window, editor);
    }
    QTRY_COMPARE(setting->rawValue().toBool(), true);
    _showView(0);

    _click(QStringLiteral("mavlinkChartDrawerButton"));
    QQuickItem* widget = _shownItem(QStringLiteral("customMavlinkInspector"));
    QVERIFY(widget);
    QQuickItem* chart = _item(QStringLiteral("customInspectorChart"));
    QVERIFY(chart && !chart->isVisible());
    QTRY_COMPARE(_text(QStringLiteral("customInspectorHint")), QStringLiteral("Select MAVLink message to show"));
    QVERIFY(waitUntilPlaced(widget));

    _click(QStringLiteral("customInspectorSettingsButton"));
    QVERIFY(_shownItem(QStringLiteral("customInspectorMessageCombo")));
    QVERIFY(!shown(_item(QStringLiteral("customInspectorNoVehicle"))));
    _pick(QStringLiteral("customInspectorMessageCombo"), QStringLiteral("customInspectorMessage_GLOBAL_POSITION_INT"));
    // The message shows as its name and id.
    QTRY_COMPARE(_item(QStringLiteral("customInspectorMessageCombo"))->property("displayText").toString(),
                 QStringLiteral("GLOBAL_POSITION_INT 33"));

    // What the chart holds: the names of its fields, and the values of the first one's
    // line once it has drawn a few.
    auto chartFields = [&]() {
        QStringList names;
        auto* controller = chart->property("chartController").value<QObject*>();
        for (const QVariant& field : controller ? controller->property("chartFields").toList() : QVariantList()) {
            names << field.value<QObject*>()->property("name").toString();
        }
        return names;
    };
    auto chartValues = [&]() {
        QList<double> values;
        auto* controller = chart->property("chartController").value<QObject*>();
        const QVariantList fields = controller ? controller->property("chartFields").toList() : QVariantList();
        QObject* series = fields.isEmpty() ? nullptr : fields.first().value<QObject*>()->property("series").value<QObject*>();
        for (int i = 0; series && i < series->property("count").toInt(); i++) {
            QPointF point;
            QMetaObject::invokeMethod(series, "at", Q_RETURN_ARG(QPointF, point), Q_ARG(int, i));
            values << point.y();
        }
        return values;
    };
    auto takesValue = [&](double expected) {
        return QTest::qWaitFor([&]() {
            const QList<double> values = chartValues();
            return values.size() >= 3
                && std::all_of(values.begin(), values.end(), [&](double v) { return qAbs(v - expected) < 0.5; });
        }, 10000);
    };

    // The message's first field goes on the chart at once.
    QTRY_COMPARE(chartFields(), QStringList { QStringLiteral("time_boot_ms") });
    QVERIFY(chart->isVisible());
    QVERIFY(!shown(_item(QStringLiteral("customInspectorHint"))));

    // The latitude the vehicle reports, in units of 1e-7 degrees.
    _click(QStringLiteral("customInspectorSettingsButton"));
    _pick(QStringLiteral("customInspectorFieldCombo"), QStringLiteral("customInspectorField_lat"));
    QTRY_COMPARE(chartFields(), QStringList { QStringLiteral("lat") });
    QVERIFY2(takesValue(qRound64(kLatitude * 1e7)), qPrintable(QString::number(chartValues().value(0), 'f', 1)));
    _picture(QStringLiteral("flyInspectorChart"));

    // Another field takes its place.
    _click(QStringLiteral("customInspectorSettingsButton"));
    _pick(QStringLiteral("customInspectorFieldCombo"), QStringLiteral("customInspectorField_lon"));
    QTRY_COMPARE(chartFields(), QStringList { QStringLiteral("lon") });
    QVERIFY2(takesValue(qRound64(kLongitude * 1e7)), qPrintable(QString::number(chartValues().value(0), 'f', 1)));

    // Another message: its field at the same position (the third on the wire), the
    // home's altitude in millimetres.
    _click(QStringLiteral("customInspectorSettingsButton"));
    _pick(QStringLiteral("customInspectorMessageCombo"), QStringLiteral("customInspectorMessage_HOME_POSITION"));
    QTRY_COMPARE(chartFields(), QStringList { QStringLiteral("altitude") });
    QVERIFY2(takesValue(kGround * 1000), qPrintable(QString::number(chartValues().value(0), 'f', 1)));

    // Closed: its inspector and chart go with it; opened again it starts without a chart.
    _click(QStringLiteral("mavlinkChartDrawerButton"));
    QTRY_VERIFY(!_item(QStringLiteral("customMavlinkInspector")));
    _click(QStringLiteral("mavlinkChartDrawerButton"));
    QVERIFY(_shownItem(QStringLiteral("customMavlinkInspector")));
    QTRY_COMPARE(_text(QStringLiteral("customInspectorHint")), QStringLiteral("Select MAVLink message to show"));
    _click(QStringLiteral("mavlinkChartDrawerButton"));
    QTRY_VERIFY(!_item(QStringLiteral("customMavlinkInspector")));
    setting->setRawValue(wasOn);
}

void FlyViewLayoutWindowTest::_offerInspectorDrawer()
{
    Fact* setting = orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector();
    if (setting->rawValue().toBool()) {
        return;
    }
    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* editor = _shownItem(QStringLiteral("factEditor_mavlinkInspector"));
    QVERIFY(editor);
    _scrollIntoView(editor);
    clickItem(_window, editor);
    QTRY_COMPARE(setting->rawValue().toBool(), true);
    _showView(0);
}

void FlyViewLayoutWindowTest::openInspectorTabsInsideTheirPanel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("panel");
    for (const QSize& size : { QSize(1280, 800), QSize(1920, 1080) }) {
        const QString screen = QStringLiteral("%1x%2, ").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable(screen + QLatin1String("inspector")))
            << size << QStringLiteral("mavlinkInspectorDrawerButton") << QStringLiteral("mavlinkInspectorDrawerPanel");
        QTest::newRow(qPrintable(screen + QLatin1String("chart")))
            << size << QStringLiteral("mavlinkChartDrawerButton") << QStringLiteral("mavlinkChartDrawerPanel");
    }
}

// With the inspector or its chart open, the tabs that close them stand inside the open
// panel, at 1280x800 and at 1920x1080: they cover neither the instrument panel (its
// "Values" page) nor the vehicle on the map beside the panel.
void FlyViewLayoutWindowTest::openInspectorTabsInsideTheirPanel()
{
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    QFETCH(QString, panel);
    _offerInspectorDrawer();
    if (_window->size() != size) {
        _window->resize(size);
        QTRY_COMPARE(_window->size(), size);
    }
    QQuickItem* drawer = _item(QStringLiteral("mavlinkInspectorDrawer"));
    QVERIFY(drawer);
    _click(tab);
    QQuickItem* opened = _shownItem(panel);
    QVERIFY(opened);
    QTRY_COMPARE(opened->x(), 0.0);
    QQuickItem* inspectorTab = _shownItem(QStringLiteral("mavlinkInspectorDrawerButton"));
    QQuickItem* chartTab = _shownItem(QStringLiteral("mavlinkChartDrawerButton"));
    QVERIFY(inspectorTab && chartTab);
    QVERIFY(waitUntilPlaced(inspectorTab) && waitUntilPlaced(chartTab));
    const QRect panelRect = sceneRect(opened);
    QQuickItem* instruments = _item(QStringLiteral("instrumentPanel"));
    QQuickItem* marker = _item(QStringLiteral("vehicleMarker"));
    for (QQuickItem* each : { inspectorTab, chartTab }) {
        const QRect at = sceneRect(each);
        QVERIFY2(panelRect.contains(at), qPrintable(QStringLiteral("%1 %2 outside %3").arg(each->objectName(), rectText(at), rectText(panelRect))));
        if (shown(instruments)) {
            QVERIFY2(!at.intersects(sceneRect(instruments)), qPrintable(each->objectName() + QStringLiteral(" over the instrument panel")));
        }
        // (Where the opened panel itself lies over the vehicle, it is the panel that hides it.)
        if (shown(marker) && !panelRect.intersects(sceneRect(marker))) {
            QVERIFY2(!at.intersects(sceneRect(marker)), qPrintable(each->objectName() + QStringLiteral(" over the vehicle")));
        }
    }
    _picture(QStringLiteral("openInspectorTabs-%1").arg(QString::fromLatin1(QTest::currentDataTag())
                                                              .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"))));
    // Closed again from its tab.
    _click(tab);
    QTRY_VERIFY(!opened->isVisible());
}

void FlyViewLayoutWindowTest::mapToolsClearOfTheInspectorTabs_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("button");
    for (const QSize& size : { QSize(1280, 800), QSize(1920, 1080) }) {
        const QString screen = QStringLiteral("%1x%2, ").arg(size.width()).arg(size.height());
        for (const char* button : { "mapZoomInButton", "mapZoomOutButton", "mapCenterVehicleButton", "mapMeasureButton",
                                    "mapOverlaysButton", "arMarkerButton" }) {
            QTest::newRow(qPrintable(screen + QLatin1String(button))) << size << QString::fromLatin1(button);
        }
    }
}

// With the inspector drawer offered, its closed tabs lie over none of the buttons along
// the map's left edge, at 1280×800 and at 1920×1080: a press on each button reaches that
// button, and does what it is for, not the drawer's.
void FlyViewLayoutWindowTest::mapToolsClearOfTheInspectorTabs()
{
    QFETCH(QSize, size);
    QFETCH(QString, button);
    _offerInspectorDrawer();
    if (_window->size() != size) {
        _window->resize(size);
        QTRY_COMPARE(_window->size(), size);
    }
    QQuickItem* drawer = _item(QStringLiteral("mavlinkInspectorDrawer"));
    QQuickItem* inspectorTab = _shownItem(QStringLiteral("mavlinkInspectorDrawerButton"));
    QQuickItem* chartTab = _shownItem(QStringLiteral("mavlinkChartDrawerButton"));
    QQuickItem* tool = _shownItem(button);
    QVERIFY(drawer && inspectorTab && chartTab && tool);
    QVERIFY(waitUntilPlaced(inspectorTab) && waitUntilPlaced(chartTab) && waitUntilPlaced(tool));
    const QRect toolRect = sceneRect(tool);
    QVERIFY2(QRect(QPoint(0, 0), size).contains(toolRect), qPrintable(rectText(toolRect)));
    for (QQuickItem* tab : { inspectorTab, chartTab }) {
        QVERIFY2(!sceneRect(tab).intersects(toolRect),
                 qPrintable(QStringLiteral("%1 %2 over %3 %4").arg(tab->objectName(), rectText(sceneRect(tab)), button, rectText(toolRect))));
    }
    _pressReaches(tool, QStringLiteral("inspectorTabs"));
    if (QTest::currentTestFailed()) {
        return;
    }

    // The click does what the button is for.
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    QVERIFY(map);
    auto openedBy = [&](const QString& panelName) {
        QQuickItem* panel = _item(panelName);
        QVERIFY2(panel && !panel->isVisible(), qPrintable(panelName));
        clickItem(_window, tool);
        QTRY_VERIFY2(panel->isVisible(), qPrintable(panelName));
        clickItem(_window, tool);
        QTRY_VERIFY2(!panel->isVisible(), qPrintable(panelName));
    };
    if (button == QLatin1String("mapZoomInButton") || button == QLatin1String("mapZoomOutButton")) {
        map->setProperty("zoomLevel", 14.0);
        QTRY_COMPARE(map->property("zoomLevel").toDouble(), 14.0);
        clickItem(_window, tool);
        QTRY_COMPARE(map->property("zoomLevel").toDouble(), button == QLatin1String("mapZoomInButton") ? 15.0 : 13.0);
    } else if (button == QLatin1String("mapCenterVehicleButton")) {
        // Moved away from the vehicle first, as a drag of the map does.
        map->setProperty("followVehicle", false);
        map->setProperty("center", QVariant::fromValue(QGeoCoordinate(kLatitude + 0.01, kLongitude + 0.01)));
        QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(QGeoCoordinate(kLatitude, kLongitude)) > 500);
        QTRY_VERIFY(tool->isEnabled());
        clickItem(_window, tool);
        QTRY_VERIFY(map->property("followVehicle").toBool());
        QTRY_VERIFY2(map->property("center").value<QGeoCoordinate>().distanceTo(QGeoCoordinate(kLatitude, kLongitude)) < 5,
                     qPrintable(map->property("center").value<QGeoCoordinate>().toString()));
    } else if (button == QLatin1String("mapMeasureButton")) {
        openedBy(QStringLiteral("mapMeasurePanel"));
    } else if (button == QLatin1String("mapOverlaysButton")) {
        openedBy(QStringLiteral("geoJsonOverlayPanel"));
    } else {
        openedBy(QStringLiteral("arMarkerPanel"));
    }
    // And nothing of the drawer.
    QVERIFY(!drawer->property("open").toBool());
    QVERIFY(!drawer->property("chartOpen").toBool());

    // The last case puts the window back as the others have it.
    if (QTest::currentDataTag() == QByteArray("1920x1080, arMarkerButton")) {
        orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector()->setRawValue(false);
        _window->resize(1280, 800);
        QTRY_COMPARE(_window->size(), QSize(1280, 800));
    }
}

// The MAVLink console reached from the analyze view: what the operator types at once,
// without a click into the console first, is the command the vehicle's shell receives,
// also when the console shows again after another view.
void FlyViewLayoutWindowTest::consoleTakesTheKeysWhenShown()
{
    _switchAdvancedModeOn();
    // The shell's bytes the vehicle received, in order.
    auto shellBytes = [&]() {
        QByteArray bytes;
        for (const mavlink_message_t& message : _fake->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_SERIAL_CONTROL) {
                mavlink_serial_control_t control;
                mavlink_msg_serial_control_decode(&message, &control);
                if (control.device == SERIAL_CONTROL_DEV_SHELL) {
                    bytes.append(reinterpret_cast<const char*>(control.data), qMin<int>(control.count, sizeof(control.data)));
                }
            }
        }
        return bytes;
    };
    for (const QString& command : { QStringLiteral("ver all"), QStringLiteral("param show SYS_AUTOSTART") }) {
        _showView(5);
        _click(QStringLiteral("analyzePageButton2"));
        QQuickItem* console = _shownItem(QStringLiteral("consoleText"));
        QVERIFY(console);
        QVERIFY(waitUntilPlaced(console));
        _fake->clearReceived();
        for (const QChar c : command) {
            QTest::keyClick(_window, c.toLatin1());
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(shellBytes().contains((command + QLatin1Char('\n')).toLocal8Bit()),
                                  qPrintable(QString::fromLocal8Bit(shellBytes())), 10000);
        // Another view between the two.
        _showView(0);
    }
}

void FlyViewLayoutWindowTest::compassConeShowsWhereTheCameraLooks_data()
{
    QTest::addColumn<double>("heading");     // degrees, the vehicle's
    QTest::addColumn<double>("gimbalYaw");   // degrees, right of the nose
    QTest::newRow("ahead") << 30.0 << 0.0;
    QTest::newRow("to the right") << 30.0 << 90.0;
    QTest::newRow("past north") << 300.0 << 90.0;
    QTest::newRow("behind on the left") << 120.0 << 225.0;
}

// The fly view's compass turns with the heading, so the nose is at the top. The cone over it
// opens from its centre toward where the camera looks: for a gimbal turned 90 degrees right
// it points right on the screen, whatever the heading.
void FlyViewLayoutWindowTest::compassConeShowsWhereTheCameraLooks()
{
    QFETCH(double, heading);
    QFETCH(double, gimbalYaw);
    if (!_gimbal) {
        _gimbal = std::make_unique<FakeGimbal>(_fake.get());
        _gimbal->start(200);
    }
    _gimbal->setAttitude(0, 0, float(gimbalYaw));
    const uint8_t system = uint8_t(_fake->systemId());
    // A little past the whole degree: the vehicle keeps the whole degrees of its heading.
    const double sent = heading + 0.2;
    const float yaw = float(qDegreesToRadians(sent > 180 ? sent - 360 : sent));
    mavlink_message_t message;
    mavlink_msg_attitude_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, 0, 0, yaw, 0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(_active()->heading()->rawValue().toDouble(), heading, 5000);

    QQuickItem* dial = _shownItem(QStringLiteral("compassDial"));
    QVERIFY(dial);
    QQuickItem* cone = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(shown(cone = qobject_cast<QQuickItem*>(findNamed(dial, QStringLiteral("viewCone")))), 5000);
    // Its field of view is the video's, at least the cone's narrowest.
    auto* video = orvApp()->toolbox()->videoManager();
    QVERIFY(video);
    QCOMPARE(cone->property("fov").toDouble(), qMax(5.0, video->property("hfov").toDouble()));

    // Where its axis meets the dial's rim, seen from the dial's centre on the screen, as
    // an angle clockwise from straight up.
    auto screenAngle = [&]() {
        const double bearing = qDegreesToRadians(cone->property("bearing").toDouble());
        const double radius = cone->property("radius").toDouble();
        const QPointF centre = cone->mapToScene(QPointF(cone->width() / 2, cone->height() / 2));
        const QPointF rim = cone->mapToScene(QPointF(cone->width() / 2 + radius * std::sin(bearing),
                                                     cone->height() / 2 - radius * std::cos(bearing)));
        const QPointF dialCentre = dial->mapToScene(QPointF(dial->width() / 2, dial->height() / 2));
        if (QLineF(centre, dialCentre).length() > 1.0) {
            return -1000.0;     // not laid over the dial
        }
        const double angle = qRadiansToDegrees(std::atan2(rim.x() - centre.x(), -(rim.y() - centre.y())));
        return angle < 0 ? angle + 360 : angle;
    };
    auto apart = [](double a, double b) {
        const double d = std::fmod(std::fabs(a - b), 360.0);
        return qMin(d, 360.0 - d);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(apart(screenAngle(), gimbalYaw) < 1.5,
                              qPrintable(QStringLiteral("cone at %1 on the screen, the camera looks %2 right of the nose")
                                             .arg(screenAngle()).arg(gimbalYaw)), 15000);
    _picture(QStringLiteral("compassCone-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
}

// The preflight checklist opened from the fly view's tool at 1280×800 lies over the
// instrument panel: it hides what it covers, its background opaque and as large as its
// rows, nothing of it faded.
void FlyViewLayoutWindowTest::checklistPopupCoversWhatItLiesOver()
{
    _window->resize(1280, 800);
    QTRY_COMPARE(_window->size(), QSize(1280, 800));
    _click(QStringLiteral("checklistTool"));
    QObject* popup = findInWindow(_window, QStringLiteral("checklistPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* list = _shownItem(QStringLiteral("preFlightCheckList"));
    QVERIFY(list);
    QVERIFY(waitUntilPlaced(list));
    auto* background = popup->property("background").value<QQuickItem*>();
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(background && content);
    QQuickItem* panel = _shownItem(QStringLiteral("instrumentPanel"));
    QVERIFY(panel);
    // Laid out: the pop-up has grown to its rows, the rows are on its background.
    QTRY_VERIFY2(sceneRect(background).contains(sceneRect(list)),
                 qPrintable(rectText(sceneRect(background)) + QLatin1String(" / ") + rectText(sceneRect(list))));
    // The case this is about: the list over the panel.
    QVERIFY2(sceneRect(background).intersects(sceneRect(panel)),
             qPrintable(rectText(sceneRect(background)) + QLatin1String(" / ") + rectText(sceneRect(panel))));
    const QColor colour = background->property("color").value<QColor>();
    QVERIFY2(colour.alpha() == 255, qPrintable(colour.name(QColor::HexArgb)));
    for (QQuickItem* item = background; item; item = item->parentItem()) {
        QCOMPARE(item->opacity(), 1.0);
    }
    _picture(QStringLiteral("checklistPopup"));
    _click(QStringLiteral("checklistClose"));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void FlyViewLayoutWindowTest::gpsDetailsOfAFix_data()
{
    QTest::addColumn<int>("coordinateUnits");
    QTest::addColumn<bool>("mgrsShown");
    QTest::newRow("decimal degrees") << int(UnitsSettings::CoordinateUnitsDecimalDegrees) << false;
    QTest::newRow("MGRS") << int(UnitsSettings::CoordinateUnitsMGRS) << true;
}

// The tool bar's GPS details of a vehicle with a 3D fix of 10 satellites at a known
// position: the MGRS position is a row only while coordinates are shown as MGRS, and then
// it is the position's reference, never "INVALID".
void FlyViewLayoutWindowTest::gpsDetailsOfAFix()
{
    QFETCH(int, coordinateUnits);
    QFETCH(bool, mgrsShown);
    Fact* units = orvApp()->toolbox()->settingsManager()->unitsSettings()->coordinateUnits();
    const auto restore = qScopeGuard([units]() { units->setRawValue(UnitsSettings::CoordinateUnitsDecimalDegrees); });
    units->setRawValue(coordinateUnits);
    const uint8_t system = uint8_t(_fake->systemId());
    const auto sendFix = [&]() {
        mavlink_message_t message;
        mavlink_msg_gps_raw_int_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, GPS_FIX_TYPE_3D_FIX, int32_t(kLatitude * 1e7),
                                          int32_t(kLongitude * 1e7), int32_t(kGround * 1000), 90, 120, 0, UINT16_MAX, 10, 0, 0, 0, 0,
                                          0, 0);
        _fake->finalize(message);
        _fake->sendMessage(message);
    };
    FactGroup* gps = _active()->gpsFactGroup();
    QVERIFY(gps);
    QVERIFY(QTest::qWaitFor([&]() {
        sendFix();
        return gps->getFact(QStringLiteral("count"))->rawValue().toInt() == 10
               && gps->getFact(QStringLiteral("lock"))->rawValue().toInt() == GPS_FIX_TYPE_3D_FIX;
    }, 10000));
    sendFix();

    _click(QStringLiteral("customGpsIndicator"));
    QObject* details = findInWindow(_window, QStringLiteral("gpsDetails"));
    QVERIFY(details);
    QTRY_VERIFY(details->property("opened").toBool());
    QTRY_COMPARE(_text(QStringLiteral("gpsValue_count")), QStringLiteral("10"));
    QQuickItem* mgrs = _item(QStringLiteral("gpsValue_mgrs"));
    QVERIFY(mgrs);
    if (mgrsShown) {
        // UTM zone 32 (band T), easting 465711 m, northing 5249460 m, worked out by hand
        // (Krüger's series): column M of the zone's letter set, row T.
        QVERIFY2(QTest::qWaitFor([&]() {
                     sendFix();
                     return mgrs->property("text").toString() == QLatin1String("32TMT 65711 49460");
                 }, 10000),
                 qPrintable(mgrs->property("text").toString()));
        QVERIFY(mgrs->isVisible());
    } else {
        QVERIFY2(!mgrs->isVisible(), qPrintable(mgrs->property("text").toString()));
    }
    QQuickItem* grid = _item(QStringLiteral("gpsDetailsGrid"));
    QVERIFY(grid);
    for (QQuickItem* label : grid->childItems()) {
        QVERIFY2(!label->isVisible() || label->property("text").toString() != QLatin1String("INVALID"),
                 qPrintable(label->objectName()));
    }
    _picture(QStringLiteral("gpsDetails-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    QMetaObject::invokeMethod(details, "close");
    QTRY_VERIFY(!details->property("opened").toBool());
}

// A click on the tool bar's link state lists the vehicle's links (the one in use, heard)
// and leads on to the Comm Links settings.
void FlyViewLayoutWindowTest::linkIndicatorOpensTheLinks()
{
    const QString inUse = _active()->priorityLinkName();
    QVERIFY(!inUse.isEmpty());
    _click(QStringLiteral("linkIndicator"));
    QObject* details = findInWindow(_window, QStringLiteral("linkDetails"));
    QVERIFY(details);
    QTRY_VERIFY(details->property("opened").toBool());
    QQuickItem* name = _shownItem(QStringLiteral("linkName_") + inUse);
    QVERIFY2(name, qPrintable(inUse));
    QCOMPARE(_text(QStringLiteral("linkState_") + inUse), QStringLiteral("In use"));
    _picture(QStringLiteral("linkDetails"));
    _click(QStringLiteral("linkDetailsCommLinks"));
    QTRY_VERIFY(!details->property("opened").toBool());
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), 3);
    QQuickItem* settings = _shownItem(QStringLiteral("settingsView"));
    QVERIFY(settings);
    QTRY_COMPARE(settings->property("currentPageUrl").toUrl(), QUrl(QStringLiteral("qrc:/qml/LinkSettings.qml")));
}

void FlyViewLayoutWindowTest::missionLegsPassUnderTheInstrumentPanel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The vehicle holds a mission whose leg runs from beside it eastwards off the map, under
// the instrument panel: the map draws the leg up to the panel and none of it over the
// panel. Where the leg lies is worked out from the mission's coordinates with Web Mercator
// maths of the test's own; what is drawn there is read from the picture of the window.
void FlyViewLayoutWindowTest::missionLegsPassUnderTheInstrumentPanel()
{
    QFETCH(QSize, size);
    _showView(0);
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
    const QGeoCoordinate vehicle(kLatitude, kLongitude);
    const QGeoCoordinate start = vehicle.atDistanceAndAzimuth(40, 225);
    const QGeoCoordinate far = vehicle.atDistanceAndAzimuth(3000, 88);
    if (_missions->items(MAV_MISSION_TYPE_MISSION).count() != 2) {
        QList<FakeMissionPeer::Item> mission;
        for (const QGeoCoordinate& point : { start, far }) {
            FakeMissionPeer::Item waypoint;
            waypoint.x = point.latitude();
            waypoint.y = point.longitude();
            waypoint.z = 30;
            mission << waypoint;
        }
        _missions->setItems(MAV_MISSION_TYPE_MISSION, mission);
        _missions->setOpaqueId(MAV_MISSION_TYPE_MISSION, _missions->opaqueId(MAV_MISSION_TYPE_MISSION) + 1000);
        _missions->sendMissionCurrent(0);
    }
    QQuickItem* map = _shownItem(QStringLiteral("flyViewMap"));
    QVERIFY(map);
    QObject* path = findNamed(map, QStringLiteral("missionPath"));
    QVERIFY(path);
    QTRY_VERIFY_WITH_TIMEOUT(path->property("path").toList().count() >= 2, 30000);
    _closeDialogs();
    map->setProperty("followVehicle", false);
    map->setProperty("bearing", 0.0);
    map->setProperty("zoomLevel", 17.0);
    map->setProperty("center", QVariant::fromValue(vehicle));
    QTRY_COMPARE(map->property("zoomLevel").toDouble(), 17.0);
    QQuickItem* panel = _shownItem(QStringLiteral("instrumentPanel"));
    QVERIFY(panel);
    QVERIFY(waitForNextFrame(_window));
    QTest::qWait(500);
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QImage picture = takePicture(root, QStringLiteral("flyViewLayout-missionUnderPanel-%1.png").arg(tag));
    QVERIFY(!picture.isNull());
    const qreal ratio = picture.width() / qMax(1.0, qreal(_window->width()));
    const QPointF from = map->mapToScene(mercatorPoint(vehicle, 17.0, map->size(), start));
    const QPointF to = map->mapToScene(mercatorPoint(vehicle, 17.0, map->size(), far));
    // The panel as it looks with no leg under it: the map moved north until the leg lies
    // far below the panel (the vehicle stands still: the panel shows the same values).
    map->setProperty("center", QVariant::fromValue(vehicle.atDistanceAndAzimuth(600, 0)));
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(vehicle.atDistanceAndAzimuth(600, 0)) < 1);
    QVERIFY(waitForNextFrame(_window));
    QTest::qWait(500);
    const QImage clear = takePicture(root, QStringLiteral("flyViewLayout-missionAwayFromPanel-%1.png").arg(tag));
    QVERIFY(!clear.isNull());
    map->setProperty("center", QVariant::fromValue(vehicle));

    // The picture differs from the one without the leg within a few pixels of a point of it.
    const auto drawnAt = [&](const QImage& one, const QImage& other, const QPointF& scenePoint) {
        for (int dy = -2; dy <= 2; dy++) {
            for (int dx = -2; dx <= 2; dx++) {
                const QPoint at = ((scenePoint + QPointF(dx, dy)) * ratio).toPoint();
                if (!one.rect().contains(at) || !other.rect().contains(at)) {
                    continue;
                }
                const QColor a = one.pixelColor(at);
                const QColor b = other.pixelColor(at);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) {
                    return true;
                }
            }
        }
        return false;
    };
    const QRectF over = QRectF(sceneRect(panel)).adjusted(6, 6, -6, -6);
    const QRectF mapShown = QRectF(sceneRect(map));
    int underPanel = 0;
    int drawnOverPanel = 0;
    int besideDrawn = 0;
    int beside = 0;
    for (int i = 0; i <= 2000; i++) {
        const QPointF point = from + (to - from) * (i / 2000.0);
        if (!mapShown.contains(point)) {
            continue;
        }
        if (over.contains(point)) {
            underPanel++;
            drawnOverPanel += drawnAt(picture, clear, point) ? 1 : 0;
        } else if (!QRectF(sceneRect(panel)).adjusted(-8, -8, 8, 8).contains(point) && point.x() > from.x() + 20) {
            beside++;
            besideDrawn += drawnAt(picture, clear, point) ? 1 : 0;
        }
    }
    // The leg crosses the panel, and is drawn where nothing lies over it.
    QVERIFY2(underPanel > 50, qPrintable(QStringLiteral("%1 points under the panel %2").arg(underPanel).arg(rectText(sceneRect(panel)))));
    QVERIFY2(beside > 20 && besideDrawn > beside * 0.8, qPrintable(QStringLiteral("%1 of %2 drawn beside the panel").arg(besideDrawn).arg(beside)));
    QVERIFY2(drawnOverPanel == 0, qPrintable(QStringLiteral("%1 of %2 points of the leg drawn over the instrument panel").arg(drawnOverPanel).arg(underPanel)));
}

void FlyViewLayoutWindowTest::mapToolsClearOfThePayloadPanels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("button");
    for (const QSize& size : { QSize(1280, 800), QSize(1920, 1080) }) {
        const QString screen = QStringLiteral("%1x%2, ").arg(size.width()).arg(size.height());
        for (const char* button : { "mapZoomInButton", "mapZoomOutButton", "mapCenterVehicleButton", "mapMeasureButton",
                                    "mapOverlaysButton" }) {
            QTest::newRow(qPrintable(screen + QLatin1String(button))) << size << QString::fromLatin1(button);
        }
    }
}

// A vehicle with a gimbal: its panel (the tallest of the payload panels) lies over none of
// the buttons along the map's left edge, at 1280×800 and at 1920×1080, and a press on
// each button reaches that button.
void FlyViewLayoutWindowTest::mapToolsClearOfThePayloadPanels()
{
    QFETCH(QSize, size);
    QFETCH(QString, button);
    if (!_gimbal) {
        _gimbal = std::make_unique<FakeGimbal>(_fake.get());
        _gimbal->start(200);
    }
    if (_window->size() != size) {
        _window->resize(size);
        QTRY_COMPARE(_window->size(), size);
    }
    QQuickItem* gimbalPanel = _shownItem(QStringLiteral("gimbalPanel"));
    QQuickItem* panels = _shownItem(QStringLiteral("payloadPanels"));
    QQuickItem* tool = _shownItem(button);
    QVERIFY(gimbalPanel && panels && tool);
    QVERIFY(waitUntilPlaced(panels) && waitUntilPlaced(tool));
    const QRect toolRect = sceneRect(tool);
    QVERIFY2(QRect(QPoint(0, 0), size).contains(toolRect), qPrintable(rectText(toolRect)));
    QTRY_VERIFY2(!sceneRect(panels).intersects(sceneRect(tool)),
                 qPrintable(QStringLiteral("payload panels %1 over %2 %3")
                                .arg(rectText(sceneRect(panels)), button, rectText(sceneRect(tool)))));
    _pressReaches(tool, QStringLiteral("payloadPanels"));
}

// A press at the middle of a button along the map's left edge reaches that button; with
// the pointer away from the buttons first, so that no tip of the last one hovered lies
// there. The window is pictured at the zoom-in button.
void FlyViewLayoutWindowTest::_pressReaches(QQuickItem* tool, const QString& picture)
{
    const QSize size = _window->size();
    QTest::mouseMove(_window, QPoint(size.width() / 2, size.height() / 2));
    const QPointF centre = tool->mapToScene(QPointF(tool->width() / 2, tool->height() / 2));
    QQuickItem* reached = nullptr;
    QTRY_VERIFY2((reached = itemTakingPressAt(_window->contentItem(), centre)) == tool || tool->isAncestorOf(reached),
                 qPrintable(QStringLiteral("%1 reaches %2").arg(tool->objectName(), reached ? reached->objectName() + QLatin1Char(' ')
                                                                                      + QLatin1String(reached->metaObject()->className())
                                                                                : QStringLiteral("nothing"))));
    if (tool->objectName() == QLatin1String("mapZoomInButton")) {
        _picture(QStringLiteral("%1-%2x%3").arg(picture).arg(size.width()).arg(size.height()));
    }
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        FlyViewLayoutWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "FlyViewLayoutWindowTest.moc"

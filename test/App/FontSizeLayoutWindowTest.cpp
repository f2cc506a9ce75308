// The main window at every size of the application font that the General page's setting
// accepts: the program started anew for each size (the font is taken at the start), with
// that size stored in its settings file, a fake PX4 quadrotor on its own UDP port 14550,
// its window at an operator's 1280×800 and at 1920×1080. In the fly view, with no
// instrument page open and with each page open in turn, no text is cut (elided, clipped by
// the panel that holds it or by the window) and no text or control lies over another. The
// checks look at the items' geometry as the scene places them, not at the layout code.
// Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own with a screen of
// 1920×1080, in a network namespace of its own; each size runs in a child process of this
// program, one after the other, with a home folder of its own.

#include "CameraTestSupport.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FakeGimbal.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "ProgramProcess.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "FakeMissionPeer.h"
#include "Vehicle.h"
#include "OrvCorePlugin.h"
#include "QmlComponentInfo.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr uint32_t kPosition = 3u << 16;
// Home, and the vehicle in flight a couple of kilometres north of it, high above: the
// instrument panel's values as wide as a flight gives them.
constexpr double kHomeLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
constexpr double kGround = 1365.0;
constexpr double kLatitude = kHomeLatitude + 0.0201;
constexpr double kHeight = 123.4;

// Less than this much of two things on top of each other is the antialiased edge they
// share, not one drawn over the other.
constexpr qreal kTouch = 1.0;

QRectF sceneRectOf(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x(), 0, 'f', 0).arg(r.y(), 0, 'f', 0).arg(r.width(), 0, 'f', 0).arg(r.height(), 0, 'f', 0);
}

bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// A control the operator works: a button, a box, a field, a slider.
bool isControl(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox")
           || item->inherits("QQuickSlider") || item->inherits("QQuickTextField");
}

// Where a text item draws its text: its content's size placed in the item as its
// alignment and padding place it (a text wider than its item runs past its edge).
QRectF paintedRect(const QQuickItem* text)
{
    const QRectF item = sceneRectOf(text);
    if (!text->inherits("QQuickText")) {
        return item;
    }
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    const qreal roomX = text->width() - left - right;
    const qreal roomY = text->height() - top - bottom;
    qreal x = left;
    if (horizontal & Qt::AlignRight) {
        x = left + roomX - width;
    } else if (horizontal & Qt::AlignHCenter) {
        x = left + (roomX - width) / 2;
    }
    qreal y = top;
    if (vertical & Qt::AlignBottom) {
        y = top + roomY - height;
    } else if (vertical & Qt::AlignVCenter) {
        y = top + (roomY - height) / 2;
    }
    return text->mapRectToScene(QRectF(x, y, width, height));
}

qreal shownOpacity(const QQuickItem* item)
{
    qreal opacity = 1;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        opacity *= at->opacity();
    }
    return opacity;
}

// One text or control the operator sees.
struct Seen {
    QQuickItem* item;
    QRectF      rect;   // in the scene
    QString     name;   // for the report
};

QString describe(const QQuickItem* item)
{
    QString text = item->property("text").toString();
    if (text.size() > 40) {
        text = text.left(37) + QStringLiteral("...");
    }
    QString name = item->objectName();
    for (const QQuickItem* at = item->parentItem(); name.isEmpty() && at; at = at->parentItem()) {
        name = at->objectName().isEmpty() ? QString() : QStringLiteral("in ") + at->objectName();
    }
    return QStringLiteral("%1 \"%2\" (%3)").arg(QLatin1String(item->metaObject()->className()), text, name);
}

bool isPositioner(const QQuickItem* item)
{
    return item->inherits("QQuickBasePositioner") || item->inherits("QQuickLayout");
}

// A text the program cuts at its end on purpose: the link's name in the tool bar keeps the
// room of the other indicators, and its details list the links whole.
bool cutOnPurpose(const QQuickItem* text)
{
    if (text->objectName() != QLatin1String("indicatorValue")) {
        return false;
    }
    const QQuickItem* indicator = text->parentItem();
    while (indicator && indicator->objectName().isEmpty()) {
        indicator = indicator->parentItem();
    }
    return indicator && indicator->objectName() == QLatin1String("linkIndicator");
}

// What the scene below item shows of texts and controls, and the faults of each: a text cut
// short (elided), a text that runs out of the item that holds it (into the next column), a
// text or control drawn partly outside the window or outside an item that clips its
// children. A flickable shows a part of what it holds: what it scrolls away is not cut, and
// is left out of what lies over what. Items on the map (markers and their labels, which move
// with it) are left out.
void collect(QQuickItem* item, const QRectF& shownClip, const QRectF& hardClip, QList<Seen>& seen, QStringList& faults)
{
    if (!item->isVisible() || item->opacity() <= 0.01 || item->inherits("QDeclarativeGeoMapItemBase")) {
        return;
    }
    const QRectF own = sceneRectOf(item);
    const bool text = isText(item) && !item->property("text").toString().trimmed().isEmpty();
    const bool control = isControl(item);
    if ((text || control) && shownOpacity(item) > 0.01 && item->width() > 0 && item->height() > 0) {
        const QRectF rect = text ? paintedRect(item) : own;
        const QString name = describe(item);
        if (text && item->property("truncated").toBool() && !cutOnPurpose(item)) {
            faults << QStringLiteral("cut short: %1").arg(name);
        }
        if (!hardClip.adjusted(-kTouch, -kTouch, kTouch, kTouch).contains(rect)) {
            faults << QStringLiteral("cut: %1 at %2, room %3").arg(name, rectText(rect), rectText(hardClip));
        }
        const QQuickItem* cell = item->parentItem();
        if (text && cell && !isPositioner(cell) && !isControl(cell) && cell->width() > 0
            && (rect.left() < sceneRectOf(cell).left() - kTouch || rect.right() > sceneRectOf(cell).right() + kTouch)) {
            faults << QStringLiteral("runs out of its place: %1 at %2, place %3").arg(name, rectText(rect), rectText(sceneRectOf(cell)));
        }
        const QRectF shown = rect.intersected(shownClip);
        if (shown.width() > kTouch && shown.height() > kTouch) {
            seen.append({ item, shown, name });
        }
        if (control) {
            // A control's own texts are the control's.
            return;
        }
    }
    QRectF shownBelow = shownClip;
    QRectF hardBelow = hardClip;
    if (item->inherits("QQuickFlickable")) {
        shownBelow = shownBelow.intersected(own);
        hardBelow = QRectF(-1e6, -1e6, 2e6, 2e6);
    } else if (item->clip()) {
        shownBelow = shownBelow.intersected(own);
        hardBelow = hardBelow.intersected(own);
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, shownBelow, hardBelow, seen, faults);
    }
}

// The texts and controls the scene shows over one another.
QStringList overlaps(const QList<Seen>& seen)
{
    QStringList faults;
    for (int i = 0; i < seen.size(); ++i) {
        for (int j = i + 1; j < seen.size(); ++j) {
            const Seen& a = seen.at(i);
            const Seen& b = seen.at(j);
            if (a.item->isAncestorOf(b.item) || b.item->isAncestorOf(a.item)) {
                continue;
            }
            const QRectF both = a.rect.intersected(b.rect);
            if (both.width() > kTouch && both.height() > kTouch) {
                faults << QStringLiteral("over each other: %1 at %2 and %3 at %4").arg(a.name, rectText(a.rect), b.name, rectText(b.rect));
            }
        }
    }
    return faults;
}

QStringList layoutFaults(QQuickWindow* window)
{
    QList<Seen> seen;
    QStringList faults;
    const QRectF whole(QPointF(0, 0), QSizeF(window->size()));
    collect(window->contentItem(), whole, whole, seen, faults);
    return faults + overlaps(seen);
}

// The fly view's panels and tool groups: each inside the view, none over another.
QStringList panelFaults(QQuickWindow* window)
{
    static const char* const names[] = { "instrumentPanel", "payloadPanels", "guidedActionColumn", "mapTools",
                                         "mapZoomControls", "mapNoNetworkNotice", "positionReadout", "videoFrame",
                                         "arMarkerMenu", "guidedSliders", "flyViewWidgets", "gimbalModeButtons" };
    auto* view = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), QStringLiteral("flyView")));
    if (!view) {
        return { QStringLiteral("no fly view") };
    }
    const QRectF room = sceneRectOf(view);
    QList<Seen> panels;
    QStringList faults;
    for (const char* name : names) {
        auto* item = qobject_cast<QQuickItem*>(findNamed(view, QLatin1String(name)));
        if (item && item->isVisible() && item->width() > 0 && item->height() > 0) {
            const QRectF rect = sceneRectOf(item);
            if (!room.adjusted(-kTouch, -kTouch, kTouch, kTouch).contains(rect)) {
                faults << QStringLiteral("panel outside the view: %1 at %2, view %3").arg(QLatin1String(name), rectText(rect), rectText(room));
            }
            panels.append({ item, rect, QLatin1String(name) });
        }
    }
    for (int i = 0; i < panels.size(); ++i) {
        for (int j = i + 1; j < panels.size(); ++j) {
            const QRectF both = panels.at(i).rect.intersected(panels.at(j).rect);
            if (both.width() > kTouch && both.height() > kTouch) {
                faults << QStringLiteral("panels over each other: %1 at %2 and %3 at %4").arg(panels.at(i).name, rectText(panels.at(i).rect),
                                                                                           panels.at(j).name, rectText(panels.at(j).rect));
            }
        }
    }
    return faults;
}

} // namespace

// One start of the program at the font size its settings file holds.
class FontSizeChild : public QObject
{
    Q_OBJECT

public:
    explicit FontSizeChild(int points) : _points(points) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flyViewWhole_data();
    void flyViewWhole();

private:
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(findInWindow(_window, name)); }
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }
    void _sendTelemetry();
    void _openPage(const QString& title);

    const int _points;
    QQuickWindow* _window = nullptr;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer> _missions;
    // Its gimbal camera, with the test camera's definition and values, two photos taken, and
    // a storage that has no name of its own; and the gimbal: the payload panels at their
    // tallest.
    std::unique_ptr<FakeCamera> _camera;
    std::unique_ptr<FakeFtpServer> _cameraFiles;
    std::unique_ptr<FakeParameterExtServer> _cameraValues;
    std::unique_ptr<FakeGimbal> _gimbal;
    QTimer _telemetry;
};

// Flying north at 12.3 m/s and sinking at 3.2 m/s, heading west, in a wind, over ground its
// distance sensor sees.
void FontSizeChild::_sendTelemetry()
{
    const uint8_t system = uint8_t(_fake->systemId());
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(kLatitude * 1e7)),
                                              int32_t(qRound64(kLongitude * 1e7)), int32_t((kGround + kHeight) * 1000),
                                              int32_t(kHeight * 1000), 1230, 0, 320, 27000);
    _fake->finalize(message);
    _fake->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(system, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(kHomeLatitude * 1e7)),
                                        int32_t(qRound64(kLongitude * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    mavlink_msg_vfr_hud_pack_chan(system, 1, MAVLINK_COMM_0, &message, 14.6f, 12.3f, 270, 58, float(kGround + kHeight), -3.2f);
    _fake->finalize(message);
    _fake->sendMessage(message);
    mavlink_msg_attitude_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, 0.05f, -0.08f, float(-M_PI / 2), 0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    // The wind from the north-east, and the ground 123.4 m below the distance sensor: their
    // readings over and under the heading on the dial.
    mavlink_msg_wind_cov_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, -3.1f, -3.1f, 0, 0, 0, 0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    const float none[4] = { 0, 0, 0, 0 };
    mavlink_msg_distance_sensor_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, 10, 15000, 12340, MAV_DISTANCE_SENSOR_LASER,
                                          0, MAV_SENSOR_ROTATION_PITCH_270, 0, 0, 0, none, 100);
    _fake->finalize(message);
    _fake->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(system, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC, MAV_LANDED_STATE_IN_AIR);
    _fake->finalize(message);
    _fake->sendMessage(message);
}

void FontSizeChild::initTestCase()
{
    getOrvMapEngine()->requestInternetTest();
    QVERIFY(orvApp()->initForNormalAppBoot());
    // The size the settings file holds is the interface's.
    QCOMPARE(QApplication::font().pointSize(), _points);
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _fake->setArmed(true);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _missions = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(100);
    connect(&_telemetry, &QTimer::timeout, this, &FontSizeChild::_sendTelemetry);
    _telemetry.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(_active(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->coordinate().isValid() && _active()->homePosition().isValid(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->parameterManager()->parametersReady(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->guidedActions()->enabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->armed() && _active()->flying(), 15000);
    // Connected, its plan read: the tool bar says so.
    QTRY_VERIFY_WITH_TIMEOUT(_active()->initialPlanRequestComplete(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("vehicleStatus"))->property("text").toString(), QStringLiteral("Vehicle connected"), 30000);

    _camera = std::make_unique<FakeCamera>(_fake.get());
    _camera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_MODES
                      | CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM | CAMERA_CAP_FLAGS_HAS_TRACKING_POINT);
    FakeCamera::Storage card;
    card.name.clear();
    _camera->setStorages({ card });
    _camera->addPhotos(2);
    _cameraFiles = std::make_unique<FakeFtpServer>(_fake.get(), MAV_COMP_ID_CAMERA);
    _cameraValues = std::make_unique<FakeParameterExtServer>(_fake.get());
    QFile definition(QStringLiteral(SKYLOOM_CAMERA_DATA_DIR "/testcam.xml"));
    QVERIFY(definition.open(QIODevice::ReadOnly));
    _cameraFiles->addFile(QStringLiteral("gimbalcam.xml"), gimbalCameraDefinition(definition.readAll(), 15, 1));
    _camera->setDefinitionUri("mavlinkftp://gimbalcam.xml", 15);
    serveGimbalCameraValues(*_cameraValues, 1);
    _camera->startHeartbeats(200);
    _gimbal = std::make_unique<FakeGimbal>(_fake.get());
    _gimbal->start(200);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->cameraManager() && _active()->cameraManager()->currentCameraInstance()
                                 && testCameraDefinitionLoaded(_active(), _active()->cameraManager()->currentCameraInstance()),
                             30000);
    for (const char* panel : { "cameraPanel", "gimbalPanel", "storage0" }) {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(QLatin1String(panel)) && _item(QLatin1String(panel))->isVisible(), panel, 15000);
    }

    // The vehicle's checklist tool is up at the fly view's bottom right.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("checklistTool")) && _item(QStringLiteral("checklistTool"))->isVisible(), 15000);
}

void FontSizeChild::cleanupTestCase()
{
    _telemetry.stop();
    if (_gimbal) {
        _gimbal->stop();
    }
    if (_camera) {
        _camera->stopHeartbeats();
    }
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _gimbal.reset();
    _cameraValues.reset();
    _cameraFiles.reset();
    _camera.reset();
    _missions.reset();
    _params.reset();
    _fake.reset();
}

void FontSizeChild::flyViewWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("page"); // the instrument page open; empty: none
    QStringList pages { QString() };
    for (const QVariant& page : orvApp()->toolbox()->corePlugin()->instrumentPages()) {
        pages << page.value<QmlComponentInfo*>()->title();
    }
    for (const QSize& size : { QSize(1280, 800), QSize(1920, 1080) }) {
        for (const QString& page : pages) {
            QTest::newRow(qPrintable(QStringLiteral("%1x%2, %3").arg(size.width()).arg(size.height())
                                         .arg(page.isEmpty() ? QStringLiteral("no page") : page)))
                << size << page;
        }
    }
}

// The instrument page opened, or the open one closed, by its title's button.
void FontSizeChild::_openPage(const QString& title)
{
    QQuickItem* panel = _item(QStringLiteral("instrumentPanel"));
    QVERIFY(panel);
    const QString open = panel->property("pageTitle").toString();
    if (open == title) {
        return;
    }
    const QString button = QStringLiteral("instrumentPageButton_%1").arg(title.isEmpty() ? open : title);
    QQuickItem* item = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((item = _item(button)) && item->isVisible(), qPrintable(button), 10000);
    // The buttons may lie below the fold of the panel, which scrolls.
    clickItemInView(_window, item);
    QTRY_COMPARE(panel->property("pageTitle").toString(), title);
}

void FontSizeChild::flyViewWhole()
{
    QFETCH(QSize, size);
    QFETCH(QString, page);
    if (_window->size() != size) {
        _window->resize(size);
        QTRY_COMPARE(_window->size(), size);
    }
    _openPage(page);
    QVERIFY(!QTest::currentTestFailed());
    QQuickItem* panel = _item(QStringLiteral("instrumentPanel"));
    QVERIFY(waitUntilPlaced(panel));
    QVERIFY(waitForNextFrame(_window));
    takePicture(_window->contentItem(), QStringLiteral("fontSize-%1pt-%2x%3-%4.png").arg(_points).arg(size.width())
                                            .arg(size.height()).arg(page.isEmpty() ? QStringLiteral("none") : QString(page).remove(QLatin1Char(' '))));
    // A layout still settling (a row of a list just made, a panel growing) is given the
    // time it takes; what stays is a fault.
    QStringList faults;
    const bool whole = QTest::qWaitFor([&]() {
        faults = layoutFaults(_window) + panelFaults(_window);
        return faults.isEmpty();
    }, 5000);
    for (const QString& fault : faults) {
        qInfo().noquote() << "Layout fault:" << fault;
    }
    QVERIFY2(whole, qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
}

// The program started at each size the setting accepts, one after the other.
class FontSizeLayoutWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void flyViewWholeAtEverySize_data();
    void flyViewWholeAtEverySize();
};

void FontSizeLayoutWindowTest::flyViewWholeAtEverySize_data()
{
    QTest::addColumn<int>("points");
    // The range as the settings read it (a group of their own: no program runs here, whose
    // links would take the children's vehicle).
    AppSettings settings;
    Fact* size = settings.appFontPointSize();
    const int least = size->rawMin().toInt();
    const int most = size->rawMax().toInt();
    QVERIFY2(least > 0 && least <= most, qPrintable(QStringLiteral("%1..%2").arg(least).arg(most)));
    for (int points = least; points <= most; ++points) {
        QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points;
    }
}

void FontSizeLayoutWindowTest::flyViewWholeAtEverySize()
{
    QFETCH(int, points);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(ProgramProcess::prepareHome(home.path()));
    {
        QSettings settings(ProgramProcess::settingsFile(home.path()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("appFontPointSize"), points);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--font-size"), QString::number(points), home.path() });
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&]() { return child.state() == QProcess::NotRunning; }, 240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // What the child found, told here line by line: a message of its own would be cut short.
    int failures = 0;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("FAIL!")) || line.contains(QLatin1String("Layout fault:"))) {
            qInfo().noquote() << line;
            ++failures;
        }
    }
    if (failures == 0 && child.exitCode() != 0) {
        qInfo().noquote() << output.right(4000);
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the start at %1 pt ended with %2").arg(points).arg(child.exitCode())));
    QVERIFY2(output.contains(QStringLiteral("PASS   : FontSizeChild::flyViewWhole(")), qPrintable(output.right(4000)));
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    if (argc >= 4 && QByteArray(argv[1]) == "--font-size") {
        const int points = QByteArray(argv[2]).toInt();
        const QString home = QString::fromLocal8Bit(argv[3]);
        return runInsideApplication({ argv[0] }, [&]() {
            getOrvMapEngine()->init();
            FontSizeChild test(points);
            char* childArgs[] = { argv[0], nullptr };
            return QTest::qExec(&test, 1, childArgs);
        }, home);
    }
    // The settings of the range read in a home of their own.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    FontSizeLayoutWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FontSizeLayoutWindowTest.moc"

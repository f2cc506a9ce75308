// The main window as an operator meets it on a screen 1280 pixels wide, driven by its
// own navigation: the tool bar with a vehicle connected, the pop-ups, menus and combo
// lists over the pages, the file dialogs, the analyze view's pop-out window, its log
// download page under a vehicle's log list flood, the photo gallery's hint and its files
// larger than a photo, the video
// section of the General page and Ctrl+Q.
//
// run-window-test.sh starts this program as the test user on an X server of its own,
// in a network namespace of its own (the vehicle is a fake one on the auto-connect
// port 14550). SKYLOOM_WINDOW_TEST_DIR is the folder for the pictures.

#include "InProcessTests.h"

#include "AppSettings.h"
#include "FakeControlService.h"
#include "FakeLogServer.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakePingProbe.h"
#include "FakeVehicle.h"
#include "AutoConnectSettings.h"
#include "Fact.h"
#include "PairingManager.h"
#include "Utility/LoopbackHttpServer.h"
#include "LogDownloadController.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvPalette.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "PhotoGalleryModel.h"
#include "SettingsManager.h"
#include "FlightMapSettings.h"
#include "GPS/OrvPositionManager.h"
#include "TarvexonAirspaceSettings.h"
#include "Vehicle.h"
#include "VideoSettings.h"
#include "../Support/QuickItems.h"
#include "Support/GuiThreadGaps.h"
#include "Utility/PeakResidentMemory.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLineEdit>
#include <QImage>
#include <QJSValue>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {

constexpr int kOperatorWidth = 1280;
constexpr int kOperatorHeight = 800;

// The share of the pixels of that part of the picture that are the colour (alpha ignored).
double shareOf(const QImage& picture, const QRect& area, const QColor& colour)
{
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) {
        return 0.0;
    }
    int same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            same += (picture.pixel(x, y) & 0xffffff) == (colour.rgb() & 0xffffff) ? 1 : 0;
        }
    }
    return double(same) / (inside.width() * inside.height());
}

// The number of different colours in that part of the picture.
int coloursIn(const QImage& picture, const QRect& area)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            colours.insert(picture.pixel(x, y) & 0xffffff);
        }
    }
    return colours.size();
}

// Every visible item below root, depth first.
QList<QQuickItem*> visibleItems(QQuickItem* root)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending { root };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (!next->isVisible()) {
            continue;
        }
        found << next;
        pending << next->childItems();
    }
    return found;
}

QQuickItem* visibleItemWithText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* item : visibleItems(root)) {
        if (item->property("text").toString() == text) {
            return item;
        }
    }
    return nullptr;
}

// The desktop's file dialog on screen, a widget window of its own; null while none is.
QFileDialog* visibleFileDialog()
{
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) {
            dialog = candidate;
        }
    }
    return dialog;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toolBarFitsTheWindow_data();
    void toolBarFitsTheWindow();
    void toolBarIndicatorsWholeOrNotAtAll_data();
    void toolBarIndicatorsWholeOrNotAtAll();
    void comboListIsOpaque();
    void menuAndPopupAreOpaque();
    void fileDialogTakesTheTheme_data();
    void fileDialogTakesTheTheme();
    void analyzePagePopsOutAndComesBack();
    void logDownloadAsksForAFolderInTheLogsFolder();
    void logListFloodOnTheLogDownloadPage();
    void undescribedLogsOnTheLogDownloadPage();
    void emptyLogsDownloadedFromTheLogDownloadPage();
    void photosHintNamesTheSetting();
    void photosLargerThanAPhotoAreNotRead();
    void videoSectionShowsTheChosenSource_data();
    void videoSectionShowsTheChosenSource();
    void airspaceSectionOnTheGeneralPage();
    void nmeaSenderNamedOnTheGeneralPage();
    void nmeaSenderFieldRefusesANameThatIsNoAddress_data();
    void nmeaSenderFieldRefusesANameThatIsNoAddress();
    void fontSizeOnTheGeneralPage();
    void radioPairingFromTheToolBar();
    void geoPdfImportFromTheMapsPage();
    // Last: the window closes and the program ends.
    void ctrlQEndsTheProgramThroughTheClosePath();
    void cleanup();
    void cleanupTestCase();

private:
    QQuickItem* _item(const QString& name) const;
    QQuickItem* _waitItem(const QString& name);
    void _click(QQuickItem* item);
    void _click(const QString& name);
    void _showView(int index);
    void _showSettingsPage(const QString& title);
    // That settings page, shown by its entry, and on it the name of a setting in the
    // section of that heading and the text field beside it; null where the test failed.
    void _findSettingField(const QString& pageTitle, const QString& section, const QString& name, QQuickItem*& label,
                           QQuickItem*& field);
    // The analyze view's log download page, reached by its button: its panel and the
    // page's own controller.
    void _openLogDownloadPage(QQuickItem*& panel, LogDownloadController*& controller);
    // Download on the page, into the folder chosen in its folder dialog; gaps, when
    // given, start as the folder is chosen.
    void _downloadInto(QQuickItem* panel, const QString& folder, GuiThreadGaps* gaps = nullptr);
    void _dismissMessages();
    QImage _picture();
    void _save(const QImage& image, const QString& name);
    QRect _sceneRect(QQuickItem* item) const;
    void _scrollIntoView(QQuickItem* item);
    QColor _windowColour() const;

    QQuickWindow* _window = nullptr;
    QDir _out;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<FakeParameterServer> _parameters;
    std::unique_ptr<FakeMissionPeer> _missions;
    std::unique_ptr<FakeControlService> _control;
    OrvPalette* _palette = nullptr;
};

void MainWindowTest::initTestCase()
{
    _out = QDir(qEnvironmentVariable("SKYLOOM_WINDOW_TEST_DIR"));
    QVERIFY(_out.exists());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(kOperatorWidth, kOperatorHeight);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _palette = new OrvPalette(this);

    // A PX4 quadrotor on the auto-connect port, with a control service (its indicator
    // shows while one is heard) and telemetry for the battery and GPS indicators.
    _vehicle = std::make_unique<FakeVehicle>(1, MAV_COMP_ID_AUTOPILOT1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _parameters = std::make_unique<FakeParameterServer>(_vehicle.get());
    _parameters->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _parameters->addParameter(1, QStringLiteral("BAT1_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    // What the station reads of every PX4 vehicle.
    for (const char* name : { "RTL_DESCEND_ALT", "RTL_RETURN_ALT", "GF_MAX_VER_DIST" }) {
        _parameters->addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
    FakeVehicle::AutopilotVersion version;
    version.flightSwVersion = (1u << 24) | (14u << 16) | (0u << 8) | FIRMWARE_VERSION_TYPE_OFFICIAL;
    _vehicle->setAutopilotVersion(version);
    _missions = std::make_unique<FakeMissionPeer>(_vehicle.get());
    const int transport = _vehicle->addUdpTransport(14550);
    QVERIFY(transport >= 0);
    _vehicle->startHeartbeats(200);
    _vehicle->startTelemetry(20);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    _control = std::make_unique<FakeControlService>(*_vehicle);
    _control->addStation(transport, static_cast<uint8_t>(orvApp()->toolbox()->mavlinkProtocol()->getSystemId()));
    _control->startReports(300);
    // The connection is complete once the vehicle's parameters and plan are in.
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady() && vehicle->initialPlanRequestComplete(), 120000);
    QQuickItem* status = _waitItem(QStringLiteral("vehicleStatus"));
    QVERIFY(status);
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Vehicle connected"), 30000);
    _dismissMessages();
}

// Whatever a failed test left open is closed; the window is back at the operator's size.
void MainWindowTest::cleanup()
{
    if (!_window->isVisible()) {
        return;
    }
    if (_window->width() != kOperatorWidth) {
        _window->resize(kOperatorWidth, kOperatorHeight);
        QTRY_COMPARE(_window->width(), kOperatorWidth);
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
    QTest::keyClick(_window, Qt::Key_Escape);
    QTest::qWait(100);
}

QQuickItem* MainWindowTest::_item(const QString& name) const
{
    // Pop-ups put their contents into the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

QQuickItem* MainWindowTest::_waitItem(const QString& name)
{
    QQuickItem* item = nullptr;
    return QTest::qWaitFor([&]() { return (item = _item(name)) != nullptr; }, 15000) ? item : nullptr;
}

// The vehicle's messages pile up at the bottom of the window: closed by their close
// buttons, as the operator closes them.
void MainWindowTest::_dismissMessages()
{
    acceptMessageDialog();
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = visibleItemWithText(area, QStringLiteral("\u2715"));
        if (!close) {
            break;
        }
        clickItem(_window, close);
    }
}

void MainWindowTest::_click(QQuickItem* item)
{
    QVERIFY(item);
    _dismissMessages();
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), 10000);
    clickItem(_window, item);
}

void MainWindowTest::_click(const QString& name)
{
    QQuickItem* item = _waitItem(name);
    QVERIFY2(item, qPrintable(name));
    _click(item);
}

void MainWindowTest::_showView(int index)
{
    _click(QStringLiteral("viewButton%1").arg(index));
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), index);
}

void MainWindowTest::_findSettingField(const QString& pageTitle, const QString& section, const QString& name, QQuickItem*& label,
                                       QQuickItem*& field)
{
    label = nullptr;
    field = nullptr;
    _showSettingsPage(pageTitle);
    QQuickItem* page = _item(QStringLiteral("settingsPageLoader"))->property("item").value<QQuickItem*>();
    QVERIFY(page);
    QQuickItem* heading = visibleItemWithText(page, section);
    QVERIFY2(heading, qPrintable(section));
    label = visibleItemWithText(heading->parentItem(), name);
    QVERIFY2(label, qPrintable(name));
    field = qobject_cast<QQuickItem*>(findNamed(label->parentItem(), QStringLiteral("factTextField")));
    QVERIFY2(field, qPrintable(name));
}

void MainWindowTest::_showSettingsPage(const QString& title)
{
    _showView(_window->property("settingsViewIndex").toInt());
    QQuickItem* entry = nullptr;
    for (int i = 0; !entry && _item(QStringLiteral("settingsPage%1").arg(i)); ++i) {
        QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
        // The entry's text doubles an "&" (a button's mark of a shortcut key).
        if (candidate->property("text").toString().replace(QStringLiteral("&&"), QStringLiteral("&")) == title) {
            entry = candidate;
        }
    }
    QVERIFY2(entry, qPrintable(title));
    _click(entry);
    QQuickItem* loader = _item(QStringLiteral("settingsPageLoader"));
    QVERIFY(loader);
    QTRY_COMPARE(loader->property("status").toInt(), 1); // Loader.Ready
}

QImage MainWindowTest::_picture()
{
    QTest::qWait(100);
    QImage picture = _window->grabWindow();
    // In scene coordinates, whatever the device pixel ratio.
    return picture.scaled(_window->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void MainWindowTest::_save(const QImage& image, const QString& name)
{
    QVERIFY(image.save(_out.filePath(QStringLiteral("mainWindow_%1.png").arg(name))));
}

QRect MainWindowTest::_sceneRect(QQuickItem* item) const
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Turns the mouse wheel over the page, a notch at a time, until the item is in the
// window; the page comes to rest after each notch.
void MainWindowTest::_scrollIntoView(QQuickItem* item)
{
    QVERIFY(item);
    QQuickItem* flick = item->parentItem();
    while (flick && !flick->property("contentY").isValid()) {
        flick = flick->parentItem();
    }
    QVERIFY2(flick, qPrintable(item->objectName()));
    const QRect view = _sceneRect(flick);
    for (int notch = 0; notch < 100 && !view.contains(_sceneRect(item)); ++notch) {
        const bool below = _sceneRect(item).center().y() > view.center().y();
        const QPointF at = view.center();
        QWheelEvent wheel(at, _window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, below ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Each notch at its own time: the window takes a second wheel event of the same
        // time stamp for a copy of the first and drops it.
        wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
        QGuiApplication::sendEvent(_window, &wheel);
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(!flick->property("moving").toBool(), 5000);
    }
    QVERIFY2(view.contains(_sceneRect(item)), qPrintable(item->objectName()));
}

// The window colour of the colour scheme, whole: what the window, its pop-ups and its
// dialogs are drawn in.
QColor MainWindowTest::_windowColour() const
{
    QColor colour = _palette->window();
    colour.setAlpha(255);
    return colour;
}

void MainWindowTest::toolBarFitsTheWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("roomy"); // everything at full width: the name and every indicator in view
    QTest::addColumn<bool>("lost");  // the vehicle silent: the status reads "Communication lost"
    // At 1280 px with a PX4 vehicle's own indicators (obstacle avoidance, GPS, link quality,
    // cellular, RTK, its battery and the station's) the application's name gives way first;
    // the tabs and the status stay whole, the indicators scroll where they do not fit.
    QTest::newRow("1280 px") << 1280 << false << false;
    // The longer status takes room from the indicators: the link's name stays readable.
    QTest::newRow("1280 px, communication lost") << 1280 << false << true;
    // The name gone, every indicator fits beside the tabs.
    QTest::newRow("1600 px") << 1600 << false << false;
    QTest::newRow("1920 px") << 1920 << true << false;
    QTest::newRow("1024 px") << 1024 << false << false;
    // 0: the window's own least width.
    QTest::newRow("narrowest window") << 0 << false << false;
}

void MainWindowTest::toolBarFitsTheWindow()
{
    QFETCH(int, width);
    QFETCH(bool, roomy);
    QFETCH(bool, lost);

    _showView(_window->property("flyViewIndex").toInt());
    if (width == 0) {
        // The least the window manager leaves the window; more than the test's screen
        // would make no narrowest window.
        width = _window->minimumWidth();
        QVERIFY2(width >= 640 && width < 1280, qPrintable(QString::number(width)));
    }
    _window->resize(width, kOperatorHeight);
    QTRY_COMPARE(_window->width(), width);
    QQuickItem* toolBar = qobject_cast<QQuickItem*>(_window->property("header").value<QObject*>());
    QQuickItem* indicators = _item(QStringLiteral("toolBarIndicators"));
    QQuickItem* area = _item(QStringLiteral("toolBarIndicatorArea"));
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QQuickItem* status = _item(QStringLiteral("vehicleStatus"));
    QQuickItem* name = _item(QStringLiteral("applicationName"));
    QVERIFY(toolBar && indicators && area && flick && status && name);
    // The vehicle's indicators, the control indicator among them, are up.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("controlIndicator"))->isVisible(), 20000);
    QCOMPARE(status->property("text").toString(), QStringLiteral("Vehicle connected"));
    // The vehicle heard again when the row ends, whatever its outcome.
    struct Unmute {
        FakeVehicle* vehicle;
        QQuickItem* status;
        ~Unmute()
        {
            vehicle->setMuted(false);
            QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Vehicle connected"), 20000);
        }
    };
    std::unique_ptr<Unmute> unmute;
    if (lost) {
        // What the vehicle's state says moves nothing: the indicators' area and the status
        // stay where they were.
        QTest::qWait(300); // the layout settles
        const QRect areaBefore = _sceneRect(area);
        const QRect statusBefore = _sceneRect(status);
        unmute.reset(new Unmute{ _vehicle.get(), status });
        _vehicle->setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Communication lost"), 20000);
        QTest::qWait(300); // the layout settles
        QCOMPARE(_sceneRect(area), areaBefore);
        QCOMPARE(_sceneRect(status), statusBefore);
    }
    QTest::qWait(300); // the layout settles
    _save(_picture(), QStringLiteral("toolBar_%1").arg(width));

    // The view tabs and the vehicle status are whole and inside the window, left of
    // the status the indicators' area, right of the tabs.
    QQuickItem* lastTab = nullptr;
    for (int i = 0; i < 6; ++i) {
        QQuickItem* tab = _item(QStringLiteral("viewButton%1").arg(i));
        QVERIFY(tab && tab->isVisible());
        QVERIFY2(tab->width() >= tab->implicitWidth(), qPrintable(tab->property("text").toString()));
        lastTab = tab;
    }
    QVERIFY(_sceneRect(lastTab).right() <= _sceneRect(area).left());
    QVERIFY(status->isVisible());
    QVERIFY(!status->property("truncated").toBool());
    QVERIFY(status->width() >= status->implicitWidth());
    QVERIFY2(_sceneRect(area).right() < _sceneRect(status).left(), qPrintable(QString::number(_sceneRect(area).right())));
    QVERIFY2(_sceneRect(status).right() < width, qPrintable(QString::number(_sceneRect(status).right())));

    // The drawer button stays at the bar's left edge at every width, left of the tabs.
    QQuickItem* drawerButton = _item(QStringLiteral("toolBarDrawerButton"));
    QVERIFY(drawerButton && drawerButton->isVisible());
    QVERIFY(_sceneRect(drawerButton).left() >= 0);
    QVERIFY(_sceneRect(drawerButton).right() <= _sceneRect(_item(QStringLiteral("viewButton0"))).left());

    // Every text of an indicator lies inside the bar's height whole, at the application's
    // font: no caption or value line is cut by the bar's bottom or drawn over the view.
    const QRect bar = _sceneRect(toolBar);
    std::function<void(QQuickItem*)> textsInTheBar = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (!child->isVisible()) {
                continue;
            }
            if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty()) {
                const QRect at = _sceneRect(child);
                QVERIFY2(at.top() >= bar.top() && at.bottom() <= bar.bottom(),
                         qPrintable(QStringLiteral("\"%1\": %2..%3, bar %4..%5").arg(child->property("text").toString())
                                        .arg(at.top()).arg(at.bottom()).arg(bar.top()).arg(bar.bottom())));
            }
            textsInTheBar(child);
        }
    };
    textsInTheBar(indicators);
    if (QTest::currentTestFailed()) {
        return;
    }

    // Every indicator drawn lies inside the window: the ones in the area's view whole,
    // the others cut by the area (it clips what it does not show).
    const QRect view = _sceneRect(flick);
    int whole = 0;
    int visibleIndicators = 0;
    for (QQuickItem* indicator : indicators->childItems()) {
        // A repeater of the row (the vehicle's own indicators) draws nothing itself: its
        // indicators are the row's children.
        if (!indicator->isVisible() || indicator->inherits("QQuickRepeater") || indicator->width() <= 0) {
            continue;
        }
        ++visibleIndicators;
        const QRect at = _sceneRect(indicator);
        QVERIFY2(at.right() < width, qPrintable(indicator->objectName()));
        if (view.contains(at)) {
            ++whole;
        } else {
            QVERIFY2(area->clip(), qPrintable(indicator->objectName()));
        }
    }
    QVERIFY(visibleIndicators >= 7); // link, mode, state, messages, battery, GPS, control
    QQuickItem* link = _item(QStringLiteral("linkIndicator"));
    QVERIFY(link);
    QQuickItem* linkName = nullptr;
    for (QQuickItem* child : link->childItems()) {
        linkName = child->objectName() == QLatin1String("indicatorValue") ? child : linkName;
    }
    QVERIFY(linkName);
    QVERIFY2(linkName->property("text").toString().contains(QStringLiteral("UDP")), qPrintable(linkName->property("text").toString()));
    // At rest no indicator is cut at its start (the area's left edge between an indicator's
    // first letters and the rest): each begins in view or ends left of it. The link's name
    // in view is whole, or cut only at its end with an ellipsis.
    auto noneCutAtItsStart = [&](const char* where) {
        const QRect shown = _sceneRect(flick);
        for (QQuickItem* indicator : indicators->childItems()) {
            if (!indicator->isVisible() || indicator->inherits("QQuickRepeater") || indicator->width() <= 0) {
                continue;
            }
            const QRect at = _sceneRect(indicator);
            QVERIFY2(at.left() >= shown.left() || at.right() < shown.left(),
                     qPrintable(QStringLiteral("%1 %2: %3..%4, view from %5").arg(QLatin1String(where), indicator->objectName())
                                    .arg(at.left()).arg(at.right()).arg(shown.left())));
        }
        const QRect name = _sceneRect(linkName);
        if (name.right() >= shown.left()) {
            QVERIFY2(name.left() >= shown.left() && name.left() < shown.right(), where);
            QVERIFY2(!linkName->property("truncated").toBool() || linkName->property("elide").toInt() == Qt::ElideRight, where);
        }
    };
    noneCutAtItsStart("first view");
    // The indicators first stand as far right as leaves the first in view whole: where
    // they overflow their room by less than the link's own place in the row, that is the
    // link, and its name is read at once.
    const qreal overflow = flick->property("contentWidth").toReal() - flick->width();
    if (overflow < link->width() + indicators->property("spacing").toReal()) {
        QVERIFY(_sceneRect(linkName).left() >= view.left() && _sceneRect(linkName).right() < view.right());
    }
    if (roomy) {
        QVERIFY(name->isVisible());
        QCOMPARE(whole, visibleIndicators);
        QVERIFY(!flick->property("interactive").toBool());
        return;
    }

    // Narrower: the name gives way, the indicators scroll under the tabs. They stand as
    // far right as the first in view is whole; dragging them to the right (between the
    // area's arrows), as often as the room asks, brings the first one (the link) into view.
    QVERIFY(!name->isVisible());
    if (whole == visibleIndicators) {
        // With the name gone and the tabs at their texts' width every indicator is in view.
        QVERIFY(!flick->property("interactive").toBool());
        return;
    }
    QVERIFY(flick->property("interactive").toBool());
    QVERIFY(whole >= 1);
    // The arrows bring every indicator into view in turn, each at rest as above.
    QQuickItem* back = _item(QStringLiteral("toolBarIndicatorsBack"));
    QQuickItem* forward = _item(QStringLiteral("toolBarIndicatorsForward"));
    QVERIFY(back && forward && back->isVisible() && forward->isVisible());
    for (int click = 0; click < 20 && forward->isEnabled(); ++click) {
        _click(forward);
        noneCutAtItsStart("forward");
    }
    QVERIFY(!forward->isEnabled());
    QVERIFY(view.contains(_sceneRect(indicators->childItems().last())) || !indicators->childItems().last()->isVisible());
    for (int click = 0; click < 20 && back->isEnabled(); ++click) {
        _click(back);
        noneCutAtItsStart("back");
    }
    QCOMPARE(flick->property("contentX").toReal(), 0.0);
    _click(forward);
    const QRect dragged = _sceneRect(flick);
    const QPoint from(dragged.left() + 10, dragged.center().y());
    const int reach = dragged.width() - 20;
    for (int drag = 0; drag < 100 && flick->property("contentX").toReal() > 0; ++drag) {
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(_window, from + QPoint(step * reach / 10, 0), 10);
        }
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, from + QPoint(reach, 0), 10);
        QTRY_VERIFY(!flick->property("moving").toBool());
        noneCutAtItsStart("dragged");
    }
    QCOMPARE(flick->property("contentX").toReal(), 0.0);
    QVERIFY(_sceneRect(link).left() >= dragged.left());
    _save(_picture(), QStringLiteral("toolBar_%1_scrolled").arg(width));
}

void MainWindowTest::toolBarIndicatorsWholeOrNotAtAll_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("lost");  // the vehicle silent: the longer status takes room
    QTest::newRow("1280 px") << 1280 << false;
    QTest::newRow("1280 px, communication lost") << 1280 << true;
    for (int width : { 1240, 1200, 1160, 1120, 1080, 1024, 960, 900 }) {
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(width))) << width << false;
    }
}

// At rest the indicators' area shows each indicator whole or not at all: the one its right
// edge reaches is not drawn in part (as the battery was at 1280 px), whatever the window's
// width; the arrow brings it into view whole.
void MainWindowTest::toolBarIndicatorsWholeOrNotAtAll()
{
    QFETCH(int, width);
    QFETCH(bool, lost);

    // Not narrower than the window's least, which the window manager keeps it to.
    width = qMax(width, _window->minimumWidth());
    _showView(_window->property("flyViewIndex").toInt());
    _window->resize(width, kOperatorHeight);
    QTRY_COMPARE(_window->width(), width);
    QQuickItem* indicators = _item(QStringLiteral("toolBarIndicators"));
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QQuickItem* status = _item(QStringLiteral("vehicleStatus"));
    QVERIFY(indicators && flick && status);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("controlIndicator"))->isVisible(), 20000);
    struct Unmute {
        FakeVehicle* vehicle;
        QQuickItem* status;
        ~Unmute()
        {
            vehicle->setMuted(false);
            QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Vehicle connected"), 20000);
        }
    };
    std::unique_ptr<Unmute> unmute;
    if (lost) {
        unmute.reset(new Unmute{ _vehicle.get(), status });
        _vehicle->setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Communication lost"), 20000);
    }
    QTest::qWait(300); // the layout settles
    QTRY_VERIFY(!flick->property("moving").toBool());
    const QImage picture = _picture();
    _save(picture, QStringLiteral("toolBarWhole_%1%2").arg(width).arg(lost ? QStringLiteral("_lost") : QString()));

    // Nothing of an indicator that the area's right edge crosses is drawn: its part in the
    // area is the bar's own colour (as above the indicators).
    const QRect view = _sceneRect(flick);
    const QColor bar = picture.pixelColor(view.left() + 1, 1);
    int whole = 0;
    for (QQuickItem* indicator : indicators->childItems()) {
        if (!indicator->isVisible() || indicator->inherits("QQuickRepeater") || indicator->width() <= 0) {
            continue;
        }
        const QRect at = _sceneRect(indicator);
        if (view.contains(at)) {
            ++whole;
            continue;
        }
        if (at.left() >= view.right() || at.right() <= view.left()) {
            continue;
        }
        int drawn = 0;
        for (int x = qMax(at.left(), view.left()); x < qMin(at.right(), view.right()); ++x) {
            for (int y = qMax(at.top(), 0); y <= at.bottom() && y < picture.height(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                drawn += qAbs(c.red() - bar.red()) + qAbs(c.green() - bar.green()) + qAbs(c.blue() - bar.blue()) > 24 ? 1 : 0;
            }
        }
        QVERIFY2(drawn == 0, qPrintable(QStringLiteral("%1 at %2..%3 drawn in part (%4 pixels) in the area %5..%6")
                                            .arg(indicator->objectName()).arg(at.left()).arg(at.right()).arg(drawn)
                                            .arg(view.left()).arg(view.right())));
    }
    QVERIFY(whole >= 1);
}

void MainWindowTest::comboListIsOpaque()
{
    // The distance units of the General page: the list opens over the other units.
    _showSettingsPage(QStringLiteral("General"));
    QQuickItem* editor = _waitItem(QStringLiteral("factEditor_horizontalDistanceUnits"));
    QVERIFY(editor);
    QQuickItem* box = editor->property("item").value<QQuickItem*>();
    QVERIFY(box);
    _click(box);
    QObject* popup = box->property("popup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* background = popup->property("background").value<QQuickItem*>();
    QVERIFY(background);
    QTest::qWait(300);
    const QImage picture = _picture();
    _save(picture, QStringLiteral("comboList"));

    // Under the list nothing of the page shows: its background is the window colour,
    // whole, and much of the list (what its entries' texts and the current entry's
    // shade leave) is that colour exactly; a see-through list mixes it with the page.
    QCOMPARE(background->property("color").value<QColor>().alpha(), 255);
    const QRect list = _sceneRect(background);
    QVERIFY(list.height() > box->height());
    const double share = shareOf(picture, list.adjusted(2, 2, -2, -2), _windowColour());
    QVERIFY2(share > 0.3, qPrintable(QString::number(share)));
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void MainWindowTest::menuAndPopupAreOpaque()
{
    // Over the fly view's map and instruments: the flight mode menu of the mode
    // indicator and the message list of the messages indicator, opened by clicks.
    _showView(_window->property("flyViewIndex").toInt());
    struct Case { const char* indicator; const char* popup; const char* picture; };
    const Case cases[] = {
        { "modeIndicator", "modeMenu", "modeMenu" },
        { "messageIndicator", "messageList", "messageList" },
    };
    for (const Case& c : cases) {
        _click(QString::fromLatin1(c.indicator));
        QObject* popup = findNamed(_window, QString::fromLatin1(c.popup));
        QVERIFY2(popup, c.popup);
        QTRY_VERIFY2(popup->property("opened").toBool(), c.popup);
        QQuickItem* background = popup->property("background").value<QQuickItem*>();
        QVERIFY(background);
        QTest::qWait(300);
        const QImage picture = _picture();
        _save(picture, QString::fromLatin1(c.picture));
        const QRect area = _sceneRect(background).adjusted(3, 3, -3, -3);
        QVERIFY2(area.height() > 20, c.popup);
        QCOMPARE(background->property("color").value<QColor>().alpha(), 255);
        const double share = shareOf(picture, area, _windowColour());
        QVERIFY2(share > 0.3, qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.popup)).arg(share)));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY2(!popup->property("visible").toBool(), c.popup);
    }
}

void MainWindowTest::fileDialogTakesTheTheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("theme");
    // Indoor last: the other tests run in the program's default scheme.
    QTest::newRow("outdoor") << QStringLiteral("Outdoor") << int(OrvPalette::Light);
    QTest::newRow("indoor") << QStringLiteral("Indoor") << int(OrvPalette::Dark);
}

void MainWindowTest::fileDialogTakesTheTheme()
{
    QFETCH(QString, scheme);
    QFETCH(int, theme);

    // The colour scheme chosen on the General page; its Browse button for the save
    // folder opens the desktop's folder dialog, a widget window of its own.
    _showSettingsPage(QStringLiteral("General"));
    QQuickItem* schemeEditor = _waitItem(QStringLiteral("factEditor_indoorPalette"));
    QVERIFY(schemeEditor);
    QQuickItem* schemeCombo = schemeEditor->property("item").value<QQuickItem*>();
    _scrollIntoView(schemeCombo);
    chooseInCombo(_window, schemeCombo, scheme);
    QTRY_COMPARE(int(OrvPalette::globalTheme()), theme);
    QQuickItem* browse = _waitItem(QStringLiteral("savePathBrowse"));
    _scrollIntoView(browse);
    _click(browse);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()) != nullptr, 15000);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(300);
    const QImage picture = dialog->grab().toImage().scaled(dialog->size());
    QVERIFY(picture.save(_out.filePath(QStringLiteral("mainWindow_fileDialog_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));

    // The dialog's ground is the window colour of the scheme, its lists the shaded
    // panel colour, its texts the scheme's text colour.
    const QColor window = _windowColour();
    QCOMPARE(dialog->palette().color(QPalette::Window).rgb(), window.rgb());
    QCOMPARE(dialog->palette().color(QPalette::WindowText).rgb(), _palette->text().rgb());
    QColor shade = _palette->windowShade();
    shade.setAlpha(255);
    QCOMPARE(dialog->palette().color(QPalette::Base).rgb(), shade.rgb());
    // Drawn so: below the dialog's buttons its ground, in the middle of its (empty)
    // file list the list's colour.
    QCOMPARE(picture.pixel(4, picture.height() - 3) & 0xffffff, window.rgb() & 0xffffff);
    auto* files = dialog->findChild<QTreeView*>();
    QVERIFY(files && files->isVisible());
    const QPoint middle = files->viewport()->mapTo(dialog, files->viewport()->rect().center());
    QCOMPARE(picture.pixel(middle) & 0xffffff, shade.rgb() & 0xffffff);
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
}

void MainWindowTest::analyzePagePopsOutAndComesBack()
{
    _showView(_window->property("analyzeViewIndex").toInt());
    QQuickItem* panel = _waitItem(QStringLiteral("analyzePanel"));
    QVERIFY(panel);
    QTRY_COMPARE(panel->property("status").toInt(), 1); // Loader.Ready
    QQuickItem* pageButton = _item(QStringLiteral("analyzePageButton0"));
    QVERIFY(pageButton && pageButton->isVisible());

    // The frame's float icon is a drawn icon: its pixels differ from the ground.
    QQuickItem* popout = _item(QStringLiteral("popoutButton"));
    QVERIFY(popout && popout->isVisible());
    const QImage picture = _picture();
    const QRect iconArea = _sceneRect(popout);
    int marked = 0;
    for (int y = iconArea.top(); y <= iconArea.bottom(); ++y) {
        for (int x = iconArea.left(); x <= iconArea.right(); ++x) {
            const QColor pixel(picture.pixel(x, y));
            marked += qAbs(pixel.lightness() - _windowColour().lightness()) > 80 ? 1 : 0;
        }
    }
    QVERIFY2(marked > 20, qPrintable(QString::number(marked)));

    _click(popout);
    QQuickWindow* window = qobject_cast<QQuickWindow*>(findNamed(_window, QStringLiteral("analyzePopoutWindow0")));
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->title(), QStringLiteral("Log Download"));

    // The window shows the page: its heading hidden, its table and buttons there.
    QQuickItem* refresh = nullptr;
    QTRY_VERIFY((refresh = visibleItemWithText(window->contentItem(), QStringLiteral("Refresh"))) != nullptr);
    QQuickItem* heading = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), QStringLiteral("pageHeading")));
    QVERIFY(heading && !heading->isVisible());
    QObject* page = findNamed(window->contentItem(), QStringLiteral("logDownloadPage"));
    QVERIFY(page && page->property("poped").toBool());
    QTest::qWait(500);
    QImage popped = window->grabWindow();
    popped = popped.scaled(window->size());
    QVERIFY(popped.save(_out.filePath(QStringLiteral("mainWindow_analyzePopout.png"))));
    QVERIFY2(coloursIn(popped, popped.rect()) > 8, "the window is blank");
    // In the colour scheme: the window's ground and the buttons' colour are the main
    // window's.
    const double share = shareOf(popped, popped.rect(), _windowColour());
    QVERIFY2(share > 0.5, qPrintable(QString::number(share)));
    const QRect button = refresh->mapRectToScene(QRectF(0, 0, refresh->width(), refresh->height())).toAlignedRect();
    const QColor expectedButton = _window->property("palette").value<QPalette>().color(QPalette::Button);
    QCOMPARE(window->property("palette").value<QPalette>().color(QPalette::Button).rgb(), expectedButton.rgb());
    QCOMPARE(popped.pixel(button.left() + 4, button.center().y()) & 0xffffff, expectedButton.rgb() & 0xffffff);

    // The main window's panel is empty and says where its page went; the page's
    // button is hidden.
    QTRY_VERIFY(panel->property("source").toUrl().isEmpty());
    QVERIFY(!pageButton->isVisible());
    QQuickItem* note = _item(QStringLiteral("analyzePanelNote"));
    QVERIFY(note && note->isVisible());
    QVERIFY2(note->property("text").toString().startsWith(QStringLiteral("Log Download is open in a window of its own")),
             qPrintable(note->property("text").toString()));
    _save(_picture(), QStringLiteral("analyzeWhilePoppedOut"));

    // Closing the window (as its close button does) brings the page back.
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QTRY_COMPARE(panel->property("status").toInt(), 1);
    QCOMPARE(panel->property("source").toUrl(), QUrl(QStringLiteral("qrc:/qml/LogDownloadPage.qml")));
    QVERIFY(pageButton->isVisible());
    QVERIFY(pageButton->property("checked").toBool());
    QVERIFY(!note->isVisible());
    QVERIFY(visibleItemWithText(panel, QStringLiteral("Refresh")));
    _save(_picture(), QStringLiteral("analyzeAfterPopout"));
}

void MainWindowTest::_openLogDownloadPage(QQuickItem*& panel, LogDownloadController*& controller)
{
    _showView(_window->property("analyzeViewIndex").toInt());
    _click(QStringLiteral("analyzePageButton0"));
    panel = _waitItem(QStringLiteral("analyzePanel"));
    QVERIFY(panel);
    QTRY_COMPARE(panel->property("status").toInt(), 1); // Loader.Ready
    QObject* page = nullptr;
    QTRY_VERIFY((page = findNamed(panel, QStringLiteral("logDownloadPage"))) != nullptr);
    controller = qobject_cast<LogDownloadController*>(page->property("logController").value<QObject*>());
}

void MainWindowTest::logDownloadAsksForAFolderInTheLogsFolder()
{
    // A log listed by the vehicle, chosen in the table and downloaded: the folder
    // dialog opens in the save folder's Logs folder, not in the home folder.
    QQuickItem* panel = nullptr;
    LogDownloadController* controller = nullptr;
    _openLogDownloadPage(panel, controller);
    QVERIFY(panel && controller);
    auto* refresh = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("refreshButton")));
    auto* download = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("downloadButton")));
    QVERIFY(refresh && download);

    FakeLogServer server(_vehicle.get());
    FakeLogServer::Log log;
    log.data = QByteArray(4096, 'L');
    log.timeUtc = 1767225600;
    server.setLogs({ log });
    _click(refresh);
    QTRY_VERIFY_WITH_TIMEOUT(controller->model()->count() == 1 && controller->model()->get(0)->received(), 30000);
    QTRY_VERIFY(!controller->requestingList());

    QQuickItem* row = nullptr;
    QTRY_VERIFY([&]() {
        for (QQuickItem* item : visibleItems(panel)) {
            if (item->property("entry").value<QObject*>() == controller->model()->get(0)) {
                row = item;
            }
        }
        return row != nullptr;
    }());
    _click(row);
    QTRY_VERIFY(download->isEnabled());
    _click(download);

    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()) != nullptr, 15000);
    const QString logs = orvApp()->toolbox()->settingsManager()->appSettings()->logSavePath();
    QVERIFY(!logs.isEmpty());
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(logs).canonicalPath());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select save directory"));
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
}

void MainWindowTest::logListFloodOnTheLogDownloadPage()
{
    // The vehicle claims the 65,535 logs LOG_ENTRY can announce and, besides answering
    // the list requests, sends the newest entries shuffled and twice. The page's own
    // controller lists it after a click on Refresh; the table holds the newest rows,
    // all received, and the station answers the vehicle's pings throughout.
    QQuickItem* panel = nullptr;
    LogDownloadController* controller = nullptr;
    _openLogDownloadPage(panel, controller);
    QVERIFY(panel && controller);
    // Other pages have buttons of these names: the page's own.
    QObject* table = findNamed(panel, QStringLiteral("logTable"));
    auto* refresh = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("refreshButton")));
    auto* eraseAll = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("eraseAllButton")));
    QVERIFY(table && refresh && eraseAll);

    const int rows = LogDownloadController::kMaxListedLogs;
    const int firstId = 65535 - rows;
    FakeLogServer server(_vehicle.get());
    server.setListedCount(65535);
    server.setEntriesPerTick(50);
    QList<int> unasked;
    for (int id = firstId; id < 65535; id++) {
        unasked << id << id;
    }
    std::shuffle(unasked.begin(), unasked.end(), std::mt19937(33));
    FakePingProbe probe(_vehicle.get());

    _click(refresh);
    QTRY_VERIFY(controller->requestingList());
    server.sendEntries(unasked);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->requestingList(), 120000);
    QTRY_VERIFY(server.entriesPending() == 0);

    OrvLogModel* model = controller->model();
    QCOMPARE(model->count(), rows);
    QCOMPARE(table->property("count").toInt(), rows);
    for (int row = 0; row < rows; row++) {
        OrvLogEntry* entry = model->get(row);
        QCOMPARE(entry->id(), uint(firstId + row));
        QVERIFY2(entry->received(), qPrintable(QString::number(row)));
        QCOMPARE(entry->size(), FakeLogServer::listedSize(firstId + row));
    }
    // The page takes the operator's clicks again.
    QTRY_VERIFY(refresh->isEnabled());
    QVERIFY(eraseAll->isEnabled());
    _save(_picture(), QStringLiteral("logListFlood"));
    qInfo() << "slowest ping answer" << probe.worst() << "ms of" << probe.answers();
    QVERIFY(probe.answers() > 0);
    QVERIFY2(probe.worst() < 1000, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
}

void MainWindowTest::_downloadInto(QQuickItem* panel, const QString& folder, GuiThreadGaps* gaps)
{
    auto* download = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("downloadButton")));
    QVERIFY(download);
    QTRY_VERIFY(download->isEnabled());
    _click(download);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()) != nullptr, 15000);
    dialog->setDirectory(folder);
    if (gaps) {
        gaps->start();
    }
    // As its Choose button does.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(!dialog->isVisible());
}

void MainWindowTest::undescribedLogsOnTheLogDownloadPage()
{
    // The vehicle counts 65,535 logs and describes five of them, one with data that never
    // comes. The table lists the five; downloaded, the four come into files and the
    // fifth fails, with no file.
    QQuickItem* panel = nullptr;
    LogDownloadController* controller = nullptr;
    _openLogDownloadPage(panel, controller);
    QVERIFY(panel && controller);
    QObject* table = findNamed(panel, QStringLiteral("logTable"));
    auto* refresh = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("refreshButton")));
    QVERIFY(table && refresh);

    const QList<int> described { 0, 1, 2, 65533, 65534 };
    const int withoutData = 2;
    FakeLogServer server(_vehicle.get());
    server.setListedCount(65535);
    server.setDescribedIds(QSet<int>(described.begin(), described.end()));
    QMap<int, QByteArray> contents;
    for (int id : described) {
        FakeLogServer::Log log;
        log.timeUtc = 1767225600u + uint(id);
        if (id == withoutData) {
            log.listedSize = 2000;
        } else {
            log.data = QByteArray(600 + id % 1000, char('a' + id % 26));
            contents[id] = log.data;
        }
        server.setLogAt(id, log);
    }
    _click(refresh);
    QTRY_VERIFY(controller->requestingList());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->requestingList(), 60000);
    OrvLogModel* model = controller->model();
    QCOMPARE(model->count(), described.count());
    QCOMPARE(table->property("count").toInt(), described.count());

    for (int row = 0; row < model->count(); row++) {
        QCOMPARE(model->get(row)->id(), uint(described[row]));
        QQuickItem* item = nullptr;
        QTRY_VERIFY([&]() {
            for (QQuickItem* candidate : visibleItems(panel)) {
                if (candidate->property("entry").value<QObject*>() == model->get(row)) {
                    item = candidate;
                }
            }
            return item != nullptr;
        }());
        _click(item);
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    _downloadInto(panel, folder.path());
    QTRY_VERIFY(controller->downloadingLogs());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->downloadingLogs(), 60000);

    QStringList files;
    for (int row = 0; row < model->count(); row++) {
        OrvLogEntry* entry = model->get(row);
        const int id = int(entry->id());
        if (id == withoutData) {
            QCOMPARE(entry->status(), QStringLiteral("Error"));
            continue;
        }
        QCOMPARE(entry->status(), QStringLiteral("Downloaded"));
        const QString name = QStringLiteral("log_%1_%2.ulg").arg(id).arg(entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss")));
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY(file.readAll() == contents.value(id));
        files << name;
    }
    files.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), files);
    _save(_picture(), QStringLiteral("undescribedLogs"));
}

void MainWindowTest::emptyLogsDownloadedFromTheLogDownloadPage()
{
    // The vehicle describes 10,000 logs, every one of them empty, and the operator
    // downloads them all: each fails as empty, no file is made, and the window goes on
    // turning its event loop while they are gone through.
    QQuickItem* panel = nullptr;
    LogDownloadController* controller = nullptr;
    _openLogDownloadPage(panel, controller);
    QVERIFY(panel && controller);
    QObject* page = findNamed(panel, QStringLiteral("logDownloadPage"));
    auto* refresh = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("refreshButton")));
    QVERIFY(page && refresh);

    const int logs = LogDownloadController::kMaxListedLogs;
    FakeLogServer server(_vehicle.get());
    server.setListedCount(logs);
    server.setUnheldListedEmpty(true);
    server.setEntriesPerTick(50);
    _click(refresh);
    QTRY_VERIFY(controller->requestingList());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->requestingList(), 120000);
    OrvLogModel* model = controller->model();
    QCOMPARE(model->count(), logs);

    // All rows chosen, as the operator's clicks on each would choose them.
    QVariantList rows;
    for (int row = 0; row < logs; row++) {
        rows << row;
    }
    QVERIFY(page->setProperty("selectedRows", rows));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    GuiThreadGaps gaps;
    _downloadInto(panel, folder.path(), &gaps);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->downloadingLogs(), 120000);
    gaps.stop();

    QVERIFY2(gaps.longestCpuMsecs() < 300, qPrintable(QStringLiteral("the GUI thread worked %1 ms on end").arg(gaps.longestCpuMsecs())));
    for (int row = 0; row < logs; row++) {
        QCOMPARE(model->get(row)->status(), QStringLiteral("Error"));
        QVERIFY(!model->get(row)->selected());
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(server.dataRequests().count(), 0);
}

void MainWindowTest::photosHintNamesTheSetting()
{
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    QCOMPARE(app->downloadNewPhotosOnly()->rawValue().toBool(), false);
    _showView(_window->property("photoGalleryViewIndex").toInt());
    QQuickItem* hint = _waitItem(QStringLiteral("hintLabel"));
    QVERIFY(hint);
    QTRY_VERIFY(hint->isVisible());
    _save(_picture(), QStringLiteral("photosHint"));

    // The hint's way: Settings › General › Photos View › "the setting".
    const QRegularExpressionMatch way = QRegularExpression(QStringLiteral("Settings › (\\w+) › ([^›]+) › \"([^\"]+)\""))
                                            .match(hint->property("text").toString());
    QVERIFY2(way.hasMatch(), qPrintable(hint->property("text").toString()));
    _showSettingsPage(way.captured(1));
    QQuickItem* page = _item(QStringLiteral("settingsPageLoader"))->property("item").value<QQuickItem*>();
    QVERIFY(page);
    QQuickItem* heading = visibleItemWithText(page, way.captured(2).trimmed());
    QVERIFY2(heading, qPrintable(way.captured(2)));
    QQuickItem* section = heading->parentItem();
    QVERIFY(section);
    QQuickItem* box = visibleItemWithText(section, way.captured(3));
    QVERIFY2(box, qPrintable(way.captured(3)));
    QVERIFY(box->property("checkable").toBool());

    // The box there is the setting the hint speaks of: checked, the hint says it is on.
    _scrollIntoView(box);
    _save(_picture(), QStringLiteral("photosViewSection"));
    _click(box);
    QTRY_VERIFY(app->downloadNewPhotosOnly()->rawValue().toBool());
    _showView(_window->property("photoGalleryViewIndex").toInt());
    QTRY_VERIFY(hint->property("text").toString().startsWith(QStringLiteral("Download New Photos Only is on.")));
    QVERIFY(hint->property("text").toString().contains(QStringLiteral("Settings › General › Photos View")));
    app->downloadNewPhotosOnly()->setRawValue(false);
}

// Files in the photo folder far larger than any photo (named .jpg, holes on the disk): the
// gallery, opened by the tool bar's "Photos", lists them beside a real photo and shows
// them as photos it cannot show, without reading them into memory.
void MainWindowTest::photosLargerThanAPhotoAreNotRead()
{
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    QTemporaryDir saveRoot;
    QVERIFY(saveRoot.isValid());
    const QDir photos(QDir(saveRoot.path()).filePath(QString::fromLatin1(AppSettings::photoDirectory)));
    QVERIFY(QDir().mkpath(photos.filePath(QStringLiteral("Quad"))));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(30, 160, 60));
    QVERIFY(picture.save(photos.filePath(QStringLiteral("Quad/IMG_1.jpg")), "JPG"));
    for (const auto& [name, size] : { std::pair<const char*, qint64>{ "Quad/IMG_2.jpg", qint64(1536) << 20 },
                                      std::pair<const char*, qint64>{ "Quad/IMG_3.jpg", qint64(3) << 30 } }) {
        QFile file(photos.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    const QVariant oldSavePath = app->savePath()->rawValue();
    const auto restore = qScopeGuard([&]() { app->savePath()->setRawValue(oldSavePath); });

    QVERIFY(restartPeakResident());
    const qint64 before = processStatusKb("VmRSS:") * 1024;
    app->savePath()->setRawValue(saveRoot.path());
    const int galleryIndex = _window->property("photoGalleryViewIndex").toInt();
    QQuickItem* photosButton = _waitItem(QStringLiteral("viewButton%1").arg(galleryIndex));
    QVERIFY(photosButton);
    QCOMPARE(photosButton->property("text").toString(), QStringLiteral("Photos"));
    _showView(galleryIndex);
    QQuickItem* gallery = _waitItem(QStringLiteral("PhotoGalleryView"));
    QVERIFY(gallery);
    QTRY_VERIFY(gallery->isVisible());
    auto* model = qobject_cast<PhotoGalleryModel*>(gallery->property("galleryModel").value<QObject*>());
    QVERIFY(model);
    QTRY_COMPARE_WITH_TIMEOUT(int(model->numPhotos()), 3, 10000);

    // Each is loaded as the gallery paints it; the real photo is shown, the others are not.
    QStringList shown;
    QStringList notShown;
    for (PhotoGalleryModelIndex i = 0; i < model->numPhotos(); ++i) {
        const PhotoGalleryModel::Item item = model->dataSync(i);
        (item.image && !item.image->isNull() ? shown : notShown) << item.id;
    }
    QCOMPARE(shown, QStringList({ QStringLiteral("Quad/IMG_1.jpg") }));
    QCOMPARE(notShown, QStringList({ QStringLiteral("Quad/IMG_2.jpg"), QStringLiteral("Quad/IMG_3.jpg") }));
    _save(_picture(), QStringLiteral("photosLargerThanAPhoto"));
    const qint64 growth = peakResidentBytes() - before;
    QVERIFY2(growth < qint64(512) << 20, qPrintable(QStringLiteral("the program's peak grew by %1 MB").arg(growth >> 20)));
}

void MainWindowTest::videoSectionShowsTheChosenSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("shown"); // of the source's own settings
    const QStringList udp { QStringLiteral("udpPort") };
    QTest::newRow("UDP h.264") << VideoSettings::videoSourceUDPH264 << udp;
    QTest::newRow("UDP h.265") << VideoSettings::videoSourceUDPH265 << udp;
    QTest::newRow("MPEG-TS") << VideoSettings::videoSourceMPEGTS << udp;
    QTest::newRow("TCP") << VideoSettings::videoSourceTCP << QStringList { QStringLiteral("tcpUrl") };
    QTest::newRow("disabled") << VideoSettings::videoDisabled << QStringList();
    QTest::newRow("RTSP") << VideoSettings::videoSourceRTSP
                          << QStringList { QStringLiteral("rtspUrl"), QStringLiteral("rtspBufferSizeMs"), QStringLiteral("rtspTimeout") };
}

void MainWindowTest::videoSectionShowsTheChosenSource()
{
    QFETCH(QString, source);
    QFETCH(QStringList, shown);

    VideoSettings* video = orvApp()->toolbox()->settingsManager()->videoSettings();
    _showSettingsPage(QStringLiteral("General"));
    QQuickItem* editor = _waitItem(QStringLiteral("factEditor_videoSource"));
    QVERIFY(editor);
    QQuickItem* combo = editor->property("item").value<QQuickItem*>();
    QVERIFY(combo);
    _scrollIntoView(combo);
    chooseInCombo(_window, combo, source);
    QTRY_COMPARE(video->videoSource()->rawValue().toString(), source);

    // The source's own settings are there, the other sources' are not (no "RTSP Video
    // Timeout" for a UDP stream); what every stream has (latency, recording) stays.
    const QStringList sourceSettings { QStringLiteral("udpPort"), QStringLiteral("rtspUrl"), QStringLiteral("rtspBufferSizeMs"),
                                       QStringLiteral("rtspTimeout"), QStringLiteral("tcpUrl") };
    for (const QString& name : sourceSettings) {
        QQuickItem* row = _item(QStringLiteral("factEditor_") + name);
        QVERIFY2(row, qPrintable(name));
        QTRY_COMPARE_WITH_TIMEOUT(row->isVisible(), shown.contains(name), 5000);
    }
    for (const char* name : { "lowLatencyMode", "enableStorageLimit" }) {
        QQuickItem* row = _item(QStringLiteral("factEditor_") + QLatin1String(name));
        QVERIFY2(row && row->isVisible(), name);
    }
    QTest::qWait(200);
    _save(_picture(), QStringLiteral("videoSection_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
}

// The airspace service's switches are on the General page, after the map's airspace
// switch, each a check box with its description; a click there changes the setting.
void MainWindowTest::airspaceSectionOnTheGeneralPage()
{
    TarvexonAirspaceSettings* airspace = orvApp()->toolbox()->settingsManager()->tarvexonAirspaceSettings();
    QVERIFY(airspace);
    _showSettingsPage(QStringLiteral("General"));
    QQuickItem* section = _waitItem(QStringLiteral("airspaceSection"));
    QVERIFY(section);
    QTRY_VERIFY(section->isVisible());
    const QStringList descriptions { QStringLiteral("Enable Tarvexon Airspace Management"),
                                     QStringLiteral("Continually fetch data from the screen location"),
                                     QStringLiteral("Ignore airspaces with floor >500ft"),
                                     QStringLiteral("Ignore airspaces marked as ground hazards"),
                                     QStringLiteral("Ignore airspaces with more than 3000 verteces") };
    for (const QString& description : descriptions) {
        QQuickItem* box = visibleItemWithText(section, description);
        QVERIFY2(box, qPrintable(description));
        QVERIFY(box->property("checkable").toBool());
    }
    QQuickItem* mapSwitch = _item(QStringLiteral("factEditor_enableAirspaceManagement"));
    QVERIFY(mapSwitch && mapSwitch->isVisible());
    QVERIFY(_sceneRect(mapSwitch).top() < _sceneRect(section).top());

    QQuickItem* box = visibleItemWithText(section, descriptions.at(1));
    _scrollIntoView(box);
    _save(_picture(), QStringLiteral("airspaceSection"));
    const bool before = airspace->loadFromScreen()->rawValue().toBool();
    _click(box);
    QTRY_COMPARE(airspace->loadFromScreen()->rawValue().toBool(), !before);
    QTRY_COMPARE(box->property("checked").toBool(), !before);
    airspace->loadFromScreen()->setRawValue(before);
}

namespace {
// One RMC sentence of now at the position, with its checksum.
QByteArray rmcSentence(double latitude, double longitude)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto degrees = [](double value, int width) {
        const double whole = std::floor(std::fabs(value));
        return QString::number(int(whole)).rightJustified(width, QLatin1Char('0'))
               + QString::number((std::fabs(value) - whole) * 60, 'f', 6).rightJustified(9, QLatin1Char('0'));
    };
    const QByteArray body = "GPRMC," + now.toString(QStringLiteral("hhmmss.zzz")).toLatin1() + ",A,"
                            + degrees(latitude, 2).toLatin1() + (latitude < 0 ? ",S," : ",N,") + degrees(longitude, 3).toLatin1()
                            + (longitude < 0 ? ",W" : ",E") + ",,," + now.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,,A";
    uint8_t sum = 0;
    for (char c : body) {
        sum ^= uint8_t(c);
    }
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}
} // namespace

// NMEA over UDP from a host the station was not told of (a GPS receiver or a phone on
// the network; 127.0.0.2 stands for it) moves nothing: the message area says so once,
// with the way to the setting. The operator follows it to the General page, names that
// host there, and the station's position follows its sentences; this computer's own are
// refused from then on.
void MainWindowTest::nmeaSenderNamedOnTheGeneralPage()
{
    AutoConnectSettings* autoConnect = orvApp()->toolbox()->settingsManager()->autoConnectSettings();
    OrvPositionManager* positions = orvApp()->toolbox()->positionManager();
    QVERIFY(positions);
    Fact* source = autoConnect->autoConnectNmeaPort();
    Fact* port = autoConnect->nmeaUdpPort();
    Fact* allowed = autoConnect->nmeaUdpSender();
    const QVariant sourceBefore = source->rawValue();
    const QVariant portBefore = port->rawValue();
    const QVariant allowedBefore = allowed->rawValue();
    const auto restore = qScopeGuard([&]() {
        source->setRawValue(sourceBefore);
        port->setRawValue(portBefore);
        allowed->setRawValue(allowedBefore);
    });
    QCOMPARE(allowed->rawValue().toString(), QStringLiteral("127.0.0.1"));
    quint16 nmeaPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        nmeaPort = probe.localPort();
    }
    port->setRawValue(nmeaPort);
    source->setRawValue(QStringLiteral("UDP Port"));
    QTRY_VERIFY_WITH_TIMEOUT(positions->currentSourceKind() == OrvPositionManager::NmeaSource && positions->currentSource(), 10000);
    _dismissMessages();

    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QUdpSocket station;
    QVERIFY(station.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    QVERIFY(area);
    auto messages = [area]() {
        QStringList texts;
        QVariant queue = area->property("_queue");
        if (queue.canConvert<QJSValue>()) {
            queue = queue.value<QJSValue>().toVariant();
        }
        for (const QVariant& entry : queue.toList()) {
            texts << entry.toMap().value(QStringLiteral("text")).toString();
        }
        return texts;
    };
    const QString refused = QStringLiteral("NMEA positions from 127.0.0.2 are ignored: only 127.0.0.1 may send them.");
    QString notice;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 receiver.writeDatagram(rmcSentence(46.39, 7.21), QHostAddress::LocalHost, nmeaPort);
                                 for (const QString& text : messages()) {
                                     if (text.startsWith(refused)) {
                                         notice = text;
                                     }
                                 }
                                 return !notice.isEmpty();
                             }()),
                             10000);
    // Not taken: the station's position is not there (it may be unknown).
    QVERIFY(!(std::fabs(positions->gcsPosition().latitude() - 46.39) < 1e-6));
    // Once: more of the same adds no second notice.
    for (int i = 0; i < 5; ++i) {
        receiver.writeDatagram(rmcSentence(46.39, 7.21), QHostAddress::LocalHost, nmeaPort);
    }
    QTest::qWait(300);
    QCOMPARE(messages().filter(refused).count(), 1);

    // The way the notice names: Settings › General › NMEA GPS › "the setting".
    const QRegularExpressionMatch way = QRegularExpression(QStringLiteral("Settings › (\\w+) › ([^›]+) › \"([^\"]+)\""))
                                            .match(notice);
    QVERIFY2(way.hasMatch(), qPrintable(notice));
    // The setting's field beside its name.
    QQuickItem* label = nullptr;
    QQuickItem* field = nullptr;
    _findSettingField(way.captured(1), way.captured(2).trimmed(), way.captured(3), label, field);
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("127.0.0.1"));
    _scrollIntoView(field);
    _save(_picture(), QStringLiteral("nmeaSender"));
    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("127.0.0.2")) {
        QTest::keyClick(_window, c.toLatin1());
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_COMPARE(allowed->rawValue().toString(), QStringLiteral("127.0.0.2"));

    // The named host's sentences now place the station; this computer's are refused.
    QTRY_VERIFY_WITH_TIMEOUT((receiver.writeDatagram(rmcSentence(46.39, 7.21), QHostAddress::LocalHost, nmeaPort),
                              std::fabs(positions->gcsPosition().latitude() - 46.39) < 1e-6),
                             10000);
    QVERIFY(std::fabs(positions->gcsPosition().longitude() - 7.21) < 1e-6);
    const QString stationRefused = QStringLiteral("NMEA positions from 127.0.0.1 are ignored: only 127.0.0.2 may send them.");
    QTRY_VERIFY_WITH_TIMEOUT((station.writeDatagram(rmcSentence(47.5, 8.5), QHostAddress::LocalHost, nmeaPort),
                              !messages().filter(stationRefused).isEmpty()),
                             10000);
    QVERIFY(std::fabs(positions->gcsPosition().latitude() - 46.39) < 1e-6);
}

// The operator types the allowed NMEA sender on the General page: a name that is no
// address (a host name, a mistyped address, words) is refused in the field itself, which
// says why under it and keeps the typed text for mending; the setting and its file keep
// the address they had. An address, IPv4 or IPv6, or an empty field is taken.
void MainWindowTest::nmeaSenderFieldRefusesANameThatIsNoAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("host name") << "gps.local" << false;
    QTest::newRow("fifth number") << "192.168.1.20.5" << false;
    QTest::newRow("number above 255") << "192.168.1.300" << false;
    QTest::newRow("words") << "my phone" << false;
    QTest::newRow("address") << "192.168.1.20" << true;
    QTest::newRow("ipv6 address") << "::1" << true;
    QTest::newRow("empty, this computer") << "" << true;
}

void MainWindowTest::nmeaSenderFieldRefusesANameThatIsNoAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    Fact* allowed = orvApp()->toolbox()->settingsManager()->autoConnectSettings()->nmeaUdpSender();
    const QString before = allowed->rawValue().toString();
    QCOMPARE(before, QStringLiteral("127.0.0.1"));
    const auto restore = qScopeGuard([allowed, before]() { allowed->setRawValue(before); });

    QQuickItem* label = nullptr;
    QQuickItem* field = nullptr;
    _findSettingField(QStringLiteral("General"), QStringLiteral("NMEA GPS"), QStringLiteral("Allowed NMEA sender"), label, field);
    QVERIFY(field);
    QQuickItem* entry = field->parentItem() ? field->parentItem()->parentItem() : nullptr;
    QVERIFY(entry);
    QQuickItem* why = qobject_cast<QQuickItem*>(findNamed(entry, QStringLiteral("factValidationMessage")));
    QVERIFY(why);
    QCOMPARE(field->property("text").toString(), before);
    QVERIFY(!why->isVisible());

    _scrollIntoView(field);
    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Delete);
    for (const QChar c : typed) {
        QTest::keyClick(_window, c.toLatin1());
    }
    QTest::keyClick(_window, Qt::Key_Return);
    if (taken) {
        QTRY_COMPARE(allowed->rawValue().toString(), typed);
        QCOMPARE(QSettings().value(QStringLiteral("LinkManager/nmeaUdpSender")).toString(), typed);
        QVERIFY(!why->isVisible());
        return;
    }
    QTRY_VERIFY(why->isVisible());
    QVERIFY2(why->property("text").toString().startsWith(QStringLiteral("Not an address")), qPrintable(why->property("text").toString()));
    QCOMPARE(field->property("text").toString(), typed);
    QCOMPARE(allowed->rawValue().toString(), before);
    QCOMPARE(QSettings().value(QStringLiteral("LinkManager/nmeaUdpSender"), before).toString(), before);
    _save(_picture(), QStringLiteral("nmeaSenderRefused-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    // Escape gives the field back its setting's value.
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_COMPARE(field->property("text").toString(), before);
    QVERIFY(!why->isVisible());
}

// The application font size the General page offers is the interface's: 11 pt with
// nothing stored, whatever the desktop's, the page's own texts in it. A new size is kept
// for the next start, which the page says beside it; until then the texts keep theirs.
void MainWindowTest::fontSizeOnTheGeneralPage()
{
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    Fact* size = app->appFontPointSize();
    const QVariant before = size->rawValue();
    const auto restore = qScopeGuard([size, before]() {
        size->setRawValue(before);
        QSettings().remove(QStringLiteral("appFontPointSize"));
    });
    QVERIFY(!QSettings().contains(QStringLiteral("appFontPointSize")));
    const int points = 11;
    QCOMPARE(size->rawValue().toInt(), points);
    QCOMPARE(QApplication::font().pointSize(), points);

    QQuickItem* label = nullptr;
    QQuickItem* field = nullptr;
    _findSettingField(QStringLiteral("General"), QStringLiteral("Appearance"), QStringLiteral("Application font size"), label, field);
    QVERIFY(field);
    QQuickItem* page = _item(QStringLiteral("settingsPageLoader"))->property("item").value<QQuickItem*>();
    // The setting's own name and the other texts of the page are drawn in the size it shows.
    QCOMPARE(field->property("text").toString(), QString::number(points));
    QCOMPARE(label->property("font").value<QFont>().pointSize(), points);
    QQuickItem* units = visibleItemWithText(page, QStringLiteral("Distance units"));
    QVERIFY(units);
    QCOMPARE(units->property("font").value<QFont>().pointSize(), points);
    QQuickItem* note = qobject_cast<QQuickItem*>(findNamed(label->parentItem(), QStringLiteral("restartNote")));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QCOMPARE(note->property("text").toString(), QStringLiteral("(takes effect after restart)"));

    _scrollIntoView(field);
    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    const int chosen = 9;
    for (const QChar c : QString::number(chosen)) {
        QTest::keyClick(_window, c.toLatin1());
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_COMPARE(size->rawValue().toInt(), chosen);
    QCOMPARE(QSettings().value(QStringLiteral("appFontPointSize")).toInt(), chosen);
    QCOMPARE(units->property("font").value<QFont>().pointSize(), points);
}

// The tool bar's radio pairing indicator in the running program. The operator switches
// the Kestrum radio on in the General page's auto-connect section, and the radio box
// answers at its address setting (a loopback stand-in for the box's "sysinfo" service).
// The vehicle's computer does not answer, so the box's radios show "No vehicle info" and
// the indicator offers "Pair". A key typed into its popup is written into both radios of
// the box, which then read "Manually paired". Switched off again, the indicator goes.
void MainWindowTest::radioPairingFromTheToolBar()
{
    QByteArray config = R"({"enc_key_sig": "old"})";
    QList<QByteArray> posted;
    LoopbackHttpServer box(
        [&](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.path == "/api/sysinfo/v1.0/radio_wired_status") {
                response.body = R"({"Kestrum-A": true, "Kestrum-B": true, "Other-C": true})";
            } else if (request.path == "/api/sysinfo/v1.0/kestruma_config" || request.path == "/api/sysinfo/v1.0/kestrumb_config") {
                if (request.method == "POST") {
                    posted << request.body;
                    config = R"({"config": {"options": {"enc_key_sig": "new"}}})";
                }
                response.body = config;
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress(QStringLiteral("127.0.0.3")), 0);
    QVERIFY(box.isListening());
    QSettings().setValue(QStringLiteral("Kestrum/radioBoxAddress"), QStringLiteral("127.0.0.3:%1").arg(box.port()));
    Fact* kestrum = orvApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectKestrum();
    QVERIFY(kestrum && !kestrum->rawValue().toBool());
    const auto restore = qScopeGuard([kestrum]() {
        kestrum->setRawValue(false);
        QSettings().remove(QStringLiteral("Kestrum/radioBoxAddress"));
    });
    PairingManager* manager = orvApp()->toolbox()->multiVehicleManager()->pairingManager();
    QVERIFY(manager);
    QCOMPARE(manager->pairingStatus(), PairingManager::PairingStatus::UNKNOWN);

    _showSettingsPage(QStringLiteral("General"));
    QQuickItem* editor = _waitItem(QStringLiteral("factEditor_autoConnectKestrum"));
    QVERIFY(editor);
    QQuickItem* check = visibleItemWithText(editor, kestrum->shortDescription());
    _scrollIntoView(check ? check : editor);
    _click(check ? check : editor);
    QTRY_VERIFY(kestrum->rawValue().toBool());

    _showView(_window->property("flyViewIndex").toInt());
    QTRY_COMPARE_WITH_TIMEOUT(manager->pairingStatus(), PairingManager::PairingStatus::NO_VEHICLE_INFO, 30000);
    QQuickItem* indicator = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((indicator = _item(QStringLiteral("pairIndicator"))) && indicator->isVisible(), 15000);
    QCOMPARE(indicator->property("value").toString(), QStringLiteral("Pair"));
    _dismissMessages();
    // The tool bar's indicators may not all fit: its arrows bring this one into view.
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QVERIFY(flick);
    for (int i = 0; i < 40 && !_sceneRect(flick).contains(_sceneRect(indicator)); ++i) {
        const bool left = _sceneRect(indicator).center().x() < _sceneRect(flick).center().x();
        QQuickItem* arrow = _item(left ? QStringLiteral("toolBarIndicatorsBack") : QStringLiteral("toolBarIndicatorsForward"));
        QVERIFY(arrow && arrow->isVisible() && arrow->isEnabled());
        clickItem(_window, arrow);
        QTest::qWait(50);
    }
    QVERIFY(_sceneRect(flick).contains(_sceneRect(indicator)));
    _click(indicator);
    QObject* popup = findNamed(_window, QStringLiteral("pairPopup"));
    if (!popup) {
        popup = findNamed(_window->contentItem(), QStringLiteral("pairPopup"));
    }
    QVERIFY(popup);
    QTRY_VERIFY2(popup->property("opened").toBool(), "the pairing popup did not open");
    QQuickItem* key = _waitItem(QStringLiteral("pairKeyField"));
    QVERIFY(key);
    QTRY_COMPARE(_waitItem(QStringLiteral("pairRadioStatus0"))->property("text").toString(), QStringLiteral("No vehicle info"));
    QTRY_COMPARE(_waitItem(QStringLiteral("pairRadioStatus1"))->property("text").toString(), QStringLiteral("No vehicle info"));
    // The popup stands inside the window, with every radio's state readable.
    const QRect window(QPoint(0, 0), _window->size());
    for (const char* name : { "pairRadioStatus0", "pairRadioStatus1", "pairKeyField", "pairButton" }) {
        QVERIFY2(window.contains(_sceneRect(_item(QString::fromLatin1(name)))), name);
    }
    QVERIFY(!_item(QStringLiteral("pairRadioStatus2")));                 // the box's other radio is not paired
    QVERIFY(!_waitItem(QStringLiteral("pairButton"))->isEnabled());       // no key yet
    QCOMPARE(key->property("echoMode").toInt(), 2);                        // masked

    _click(key);
    QTRY_VERIFY(key->hasActiveFocus());
    for (const char c : QByteArray("k3strum")) {
        if (c) {
            QTest::keyClick(_window, c);
        }
    }
    QTRY_COMPARE(manager->encryptionKey(), QStringLiteral("k3strum"));
    _save(_picture(), QStringLiteral("radioPairing"));
    _click(QStringLiteral("pairButton"));
    QTRY_COMPARE_WITH_TIMEOUT(manager->pairingStatus(), PairingManager::PairingStatus::MANUALLY_PAIRED, 15000);
    QCOMPARE(posted, (QList<QByteArray> { "{\n    \"encryption_key\": \"k3strum\"\n}\n", "{\n    \"encryption_key\": \"k3strum\"\n}\n" }));
    QTRY_COMPARE(_item(QStringLiteral("pairRadioStatus0"))->property("text").toString(), QStringLiteral("Manually paired"));
    QTRY_COMPARE(_item(QStringLiteral("pairRadioStatus1"))->property("text").toString(), QStringLiteral("Manually paired"));
    QTRY_VERIFY(!_item(QStringLiteral("pairButton"))->isVisible());

    // Off again: no more pairing, no indicator.
    QTest::keyClick(_window, Qt::Key_Escape);
    kestrum->setRawValue(false);
    QTRY_COMPARE(manager->pairingStatus(), PairingManager::PairingStatus::UNKNOWN);
    QTRY_VERIFY(!indicator->isVisible());
}

// A GeoPDF file imported from the Maps & Terrain page: its zoom levels chosen beside the
// import, the file picked in the file dialog, the tiles made in the GeoPDF tiles folder,
// and cleared again from the page; then a file GDAL cannot open, told as a failed import.
void MainWindowTest::geoPdfImportFromTheMapsPage()
{
    FlightMapSettings* flightMap = orvApp()->toolbox()->settingsManager()->flightMapSettings();
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    const QVariant oldMin = flightMap->minZoomLevel()->rawValue();
    const QVariant oldMax = flightMap->maxZoomLevel()->rawValue();
    _showSettingsPage(QStringLiteral("Maps & Terrain"));
    QQuickItem* section = _waitItem(QStringLiteral("geoPdfSection"));
    QVERIFY(section);
    QQuickItem* minZoom = _item(QStringLiteral("geoPdfMinZoom"));
    QQuickItem* maxZoom = _item(QStringLiteral("geoPdfMaxZoom"));
    QVERIFY(minZoom && maxZoom);
    QCOMPARE(minZoom->property("from").toInt(), 2);
    QCOMPARE(minZoom->property("to").toInt(), 18);
    QCOMPARE(maxZoom->property("from").toInt(), 12);
    QCOMPARE(maxZoom->property("to").toInt(), 19);
    QCOMPARE(minZoom->property("value").toInt(), flightMap->minZoomLevel()->rawValue().toInt());
    QCOMPARE(maxZoom->property("value").toInt(), flightMap->maxZoomLevel()->rawValue().toInt());

    // The maximum zoom taken down to 12 with its spin box, as the operator does; the
    // minimum set to 12 as well (a small file gives a few tiles).
    flightMap->minZoomLevel()->setRawValue(12);
    _scrollIntoView(maxZoom);
    maxZoom->forceActiveFocus();
    for (int i = 0; i < 19 && maxZoom->property("value").toInt() > 12; ++i) {
        QTest::keyClick(_window, Qt::Key_Down);
    }
    QTRY_COMPARE(flightMap->maxZoomLevel()->rawValue().toInt(), 12);
    QCOMPARE(minZoom->property("value").toInt(), 12);

    if (QStandardPaths::findExecutable(QStringLiteral("gdal_translate")).isEmpty()) {
        flightMap->minZoomLevel()->setRawValue(oldMin);
        flightMap->maxZoomLevel()->setRawValue(oldMax);
        QSKIP("gdal-bin is not installed: no GeoPDF file to import");
    }
    QTemporaryDir dir;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(qRgb(220, 20, 20));
    QVERIFY(image.save(dir.filePath(QStringLiteral("area.png"))));
    auto run = [](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral("gdal_translate"), args);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };
    QVERIFY(run({ "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "8.50", "47.40", "8.56", "47.36",
                  dir.filePath("area.png"), dir.filePath("area.tif") }));
    QVERIFY(run({ "-q", "-of", "PDF", dir.filePath("area.tif"), dir.filePath("area.pdf") }));

    const QString tiles = app->geoPdfTilesSavePath();
    QVERIFY(!tiles.isEmpty());
    QQuickItem* importButton = _item(QStringLiteral("geoPdfImportButton"));
    _scrollIntoView(importButton);
    _click(importButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()) != nullptr, 15000);
    const QString pdf = QFileInfo(dir.filePath(QStringLiteral("area.pdf"))).canonicalFilePath();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Import a GeoPDF file"));
    // The path typed into the dialog's name field and taken with Enter.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setFocus();
    name->setText(pdf);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(flightMap->importGeoPdfStatus(), 100.0, 60000);
    QQuickItem* status = _item(QStringLiteral("geoPdfStatus"));
    QTRY_COMPARE(status->property("text").toString(), QStringLiteral("GeoPDF import finished."));
    QVERIFY(importButton->isEnabled());
    // Tiles of zoom 12 only.
    QCOMPARE(QDir(tiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{ QStringLiteral("12") });
    QVERIFY(!QDir(tiles + QStringLiteral("/12")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(flightMap->geoPdfVisible(), 15000);

    QQuickItem* clear = _item(QStringLiteral("geoPdfClearButton"));
    _scrollIntoView(clear);
    _click(clear);
    QTRY_VERIFY(!flightMap->geoPdfVisible());
    QVERIFY(QDir(tiles).exists());
    QVERIFY(QDir(tiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A file that is no PDF at all, chosen after that import: GDAL cannot open it, and the
    // page says the import failed where it said the last one finished.
    const QString notPdf = dir.filePath(QStringLiteral("notes.pdf"));
    {
        QFile out(notPdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Field notes, not a map.\n");
    }
    _scrollIntoView(importButton);
    _click(importButton);
    QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()) != nullptr, 15000);
    name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setFocus();
    name->setText(QFileInfo(notPdf).canonicalFilePath());
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("GeoPDF import failed."), 30000);
    QVERIFY(importButton->isEnabled());
    QVERIFY(QDir(tiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    flightMap->minZoomLevel()->setRawValue(oldMin);
    flightMap->maxZoomLevel()->setRawValue(oldMax);
}

void MainWindowTest::ctrlQEndsTheProgramThroughTheClosePath()
{
    _showView(_window->property("flyViewIndex").toInt());
    QVERIFY(_window->isVisible());
    QSignalSpy closing(_window, SIGNAL(closing(QQuickCloseEvent*)));
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QVERIFY(closing.isValid());

    // The program's event loop runs, as in the program, and the operator presses
    // Ctrl+Q in its window once it is the active one (a window shortcut goes only to
    // the active window, and on a loaded machine activation takes its time); a program
    // that does not end is ended after a minute.
    QTimer press;
    press.setInterval(200);
    connect(&press, &QTimer::timeout, _window, [this, &press]() {
        if (!_window->isActive()) {
            _window->requestActivate();
            return;
        }
        press.stop();
        QTest::keyClick(_window, Qt::Key_Q, Qt::ControlModifier);
    });
    press.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, qApp, []() { QCoreApplication::exit(3); });
    deadline.start(60000);
    const int status = QApplication::exec();

    QCOMPARE(status, 0);
    QCOMPARE(closing.count(), 1);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(!_window->isVisible());
}

void MainWindowTest::cleanupTestCase()
{
    if (_control) {
        _control->stopReports();
    }
    if (_vehicle) {
        _vehicle->stopTelemetry();
    }
}

QObject* createMainWindowTest()
{
    return new MainWindowTest;
}

#include "MainWindowTest.moc"

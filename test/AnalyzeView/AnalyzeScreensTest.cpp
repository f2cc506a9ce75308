/*
 * Loads the QML of the analyze view, its pages and the replay bar one at a time and checks that
 * what they show agrees with the C++ objects behind them. A test usually builds its controller,
 * creates the page, hands the controller over as a property and calls show(); from then on it
 * works on items looked up by object name. Tests that need vehicle data call connectVehicle()
 * first, so the fake vehicle is already there when the controller is built. Controllers live on
 * the test's stack while the page lives until cleanup(), which is why these tests set the page's
 * property back to null as their last step.
 */
#include "Screens/VehicleScreen.h"

#include "AnalyzeQmlTypes.h"
#include "FakeLogServer.h"
#include "GeoTagController.h"
#include "LogDownloadController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "OrvCorePlugin.h"

#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The analyze view and its pages offscreen against the fake vehicle, with pictures of
// each in the build tree.
class AnalyzeScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test slot, cleanup()
    // also after a failed one.
    void initTestCase();
    void init();
    void cleanup();

    void viewPagesFollowAdvancedUI();
    void popOutAndBack();
    void logDownloadPage();
    void consolePage();
    void inspectorPage();
    void inspectorPlotColumnsFollowTheirCharts();
    void geoTagPage();
    void replayStatusBar();

private:
    // Returns null when the link cannot be set up, so callers check the result before they use
    // _fake any further.
    Vehicle* connectVehicle();
    // Puts the screen into a window of the given size so it is laid out and drawn.
    void show(int width, int height);
    void picture(const QString& name);
    // The inspector page shown over the fake vehicle's telemetry with ATTITUDE chosen.
    void openInspectorOnAttitude(MAVLinkInspectorController& inspector);

    // Members are destroyed in reverse order, so the environment declared first outlives the
    // screen, the fake vehicle and the window.
    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<QQuickWindow> _window;
};

void AnalyzeScreensTest::initTestCase()
{
    // The environment and the QML types have to be in place before a test creates its page. The
    // picture directory is made here because saving an image does not create missing directories.
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("AnalyzeScreensTest"));
    registerAnalyzeQmlTypes();
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void AnalyzeScreensTest::init()
{
    _screen.openFixture();
    // A plain owning pointer: each test gets its own settings, and cleanup() deletes them and sets
    // the pointer back to null.
    ScreensGlobal::settings = makeSettingsManager();
}

// Takes the test apart in a fixed order: the page leaves the window, the screen closes while the
// fake vehicle still exists, then the window, the vehicle and the settings go.
void AnalyzeScreensTest::cleanup()
{
    // A test that failed before show() has no window, and one whose page was not created has no
    // item, so both are checked.
    if (_window && _screen.item) {
        qobject_cast<QQuickItem*>(_screen.item)->setParentItem(nullptr);
    }
    const QStringList messages = _screen.close();
    _window.reset();
    _fake.reset();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    // The comparison comes last because a failing QCOMPARE returns at once; placed earlier it
    // would leave the settings and the fake vehicle behind for the next test. A message collected
    // while the page was open fails the test here.
    QCOMPARE(messages, QStringList());
}

Vehicle* AnalyzeScreensTest::connectVehicle()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    if (!_screen.fixture->connectVehicle(*_fake, QStringLiteral("Vehicle link"))) {
        return nullptr;
    }
    // Heartbeats start only once the link is up, and the station learns of the vehicle from them;
    // the id waited for below has to match the one the fake was built with.
    _fake->startHeartbeats(200);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(1);
    // A known vehicle is not yet the active one, and the pages are tested against the active one,
    // so this waits for the second step too.
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == vehicle, 5000);
    return vehicle;
}

void AnalyzeScreensTest::show(int width, int height)
{
    _window = std::make_unique<QQuickWindow>();
    _window->resize(width, height);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // The parent item sets where the page is drawn, not its size: without the explicit size below,
    // the page would not fill the window.
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(width, height));
    _window->show();
    // A failed check in this helper returns from the helper only; the calling test is marked as
    // failed but goes on.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void AnalyzeScreensTest::picture(const QString& name)
{
    // Gives bindings and animations a moment to settle, so the picture does not catch the page
    // half drawn.
    QTest::qWait(150);
    // The grab is asynchronous: the image is there only after ready() is emitted from the event
    // loop, so the spy is attached before anything waits, and the shared pointer keeps the result
    // alive until it is saved.
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QVERIFY(!grab->image().isNull());
    // The prefix is added to the given name: "geotag" is saved as analyze-geotag.png.
    QVERIFY(grab->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/analyze-%1.png").arg(name)));
}

void AnalyzeScreensTest::viewPagesFollowAdvancedUI()
{
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/AnalyzeView/AnalyzeView.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    OrvCorePlugin plugin(nullptr, nullptr);
    _screen.item->setProperty("corePlugin", QVariant::fromValue(&plugin));
    show(1000, 600);
    // Without the advanced interface, only the log download.
    QCOMPARE(_screen.item->property("pages").toList().count(), 1);
    QVERIFY(findNamed(_screen.item, QStringLiteral("logDownloadPage")));
    picture(QStringLiteral("analyze-view-basic"));

    plugin.setShowAdvancedUI(true);
    // The setter may be refused by the plugin, so the value is read back, and the test is skipped
    // rather than failed when it did not take.
    if (!plugin.showAdvancedUI()) {
        QSKIP("the core plugin does not allow the advanced interface here");
    }
    // The list is read again because the property hands out a copy; the count of 1 above belongs
    // to the earlier state.
    const QVariantList pages = _screen.item->property("pages").toList();
    QCOMPARE(pages.count(), 4);
    QStringList titles;
    for (const QVariant& page : pages) {
        titles << page.value<QObject*>()->property("title").toString();
    }
    // The order matters as well as the titles: a page's place is its index, so showPage(1) below
    // opens "GeoTag Images" and analyzePageButton3 belongs to the fourth page, "MAVLink
    // Inspector".
    QCOMPARE(titles, (QStringList{ "Log Download", "GeoTag Images", "MAVLink Console", "MAVLink Inspector" }));
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("analyzePageButton3")));
    // Untyped parameters of a QML function are QVariants, so the number has to be passed as one or
    // the call does not find the function.
    QMetaObject::invokeMethod(_screen.item, "showPage", Q_ARG(QVariant, 1));
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("geoTagPage")));
    // The view hands the page its geotagging controller.
    QObject* page = findNamed(_screen.item, QStringLiteral("geoTagPage"));
    QCOMPARE(page->property("geoController").value<QObject*>(), _screen.item->property("geoTagController").value<QObject*>());
    picture(QStringLiteral("analyze-view-advanced"));
    // The plugin ends with this function but the view stays until cleanup(), so the view lets go
    // of it first.
    _screen.item->setProperty("corePlugin", QVariant::fromValue<QObject*>(nullptr));
}

void AnalyzeScreensTest::popOutAndBack()
{
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/AnalyzeView/AnalyzeView.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    show(1000, 600);
    QObject* panel = findNamed(_screen.item, QStringLiteral("analyzePanel"));
    QVERIFY(panel);
    QObject* page = findNamed(_screen.item, QStringLiteral("logDownloadPage"));
    QVERIFY(page);
    QMetaObject::invokeMethod(page, "popout");
    // An empty source means the panel has unloaded its page. The page pointer taken above is not
    // used after this; later checks look the page up again by name.
    QTRY_COMPARE(panel->property("source").toUrl(), QUrl());
    QObject* button = findNamed(_screen.item, QStringLiteral("analyzePageButton0"));
    QVERIFY(!button->property("visible").toBool());
    // The button keeps the window it opened in its own property, which is the test's way to reach
    // it.
    auto* popped = qobject_cast<QQuickWindow*>(button->property("window").value<QObject*>());
    QVERIFY(popped);
    QVERIFY(popped->isVisible());
    QCOMPARE(popped->title(), QStringLiteral("Log Download"));
    QTRY_VERIFY(findNamed(popped->contentItem(), QStringLiteral("logDownloadPage")));
    QVERIFY(findNamed(popped->contentItem(), QStringLiteral("logDownloadPage"))->property("poped").toBool());

    // Closing the window brings the page back: its button shows again and is the checked one, and
    // the panel holds the page once more.
    popped->close();
    QTRY_VERIFY(!popped->isVisible());
    QTRY_VERIFY(button->property("visible").toBool());
    QVERIFY(button->property("checked").toBool());
    QTRY_VERIFY(findNamed(panel, QStringLiteral("logDownloadPage")));
}

void AnalyzeScreensTest::logDownloadPage()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    FakeLogServer server(_fake.get());
    FakeLogServer::Log log;
    log.data = QByteArray(120000, 'u');
    log.timeUtc = 1700000000;
    FakeLogServer::Log older;
    older.data = QByteArray(4000, 'o');
    older.timeUtc = 1000;
    // Two logs of different sizes; the list is complete when the model counts 2.
    server.setLogs({ log, older });
    LogDownloadController controller(&_screen.fixture->manager, &_screen.fixture->protocol);

    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/LogDownloadPage.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _screen.item->setProperty("logController", QVariant::fromValue<QObject*>(&controller));
    show(900, 500);
    QObject* download = findNamed(_screen.item, QStringLiteral("downloadButton"));
    QVERIFY(!download->property("enabled").toBool());

    QMetaObject::invokeMethod(_screen.item, "refresh");
    QTRY_COMPARE(controller.model()->count(), 2);
    // The count can reach 2 while the request is still running. The erase button is read once,
    // without a retry, so the end of the request is waited for first.
    QTRY_VERIFY(!controller.requestingList());
    QVERIFY(findNamed(_screen.item, QStringLiteral("eraseAllButton"))->property("enabled").toBool());
    QMetaObject::invokeMethod(_screen.item, "toggleRow", Q_ARG(QVariant, 0));
    QTRY_VERIFY(download->property("enabled").toBool());
    picture(QStringLiteral("log-download"));
    _screen.item->setProperty("logController", QVariant::fromValue<QObject*>(nullptr));
}

void AnalyzeScreensTest::consolePage()
{
    QVERIFY(connectVehicle());
    FakeShell shell(_fake.get());
    // The canned answer has an ordinary line and a WARN line, so the checks below can see that
    // both reach the page's text.
    shell.setOutput("ver all", "HW arch: PX4_SITL\nWARN  [sim] no GPS yet\nPX4 git-hash: 0123456789\n");
    MavlinkConsoleController console(&_screen.fixture->manager, &_screen.fixture->protocol);

    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/MavlinkConsolePage.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _screen.item->setProperty("consoleController", QVariant::fromValue<QObject*>(&console));
    show(900, 500);
    QObject* text = findNamed(_screen.item, QStringLiteral("consoleText"));
    QVERIFY(text);
    QTRY_COMPARE(text->property("length").toInt(), 2);      // the prompt

    // Typed into the text area and sent with Enter.
    auto* area = qobject_cast<QQuickItem*>(text);
    // Key events sent to the window go to the item with active focus, so without this the typed
    // characters would miss the text area.
    area->forceActiveFocus();
    for (const QChar c : QStringLiteral("ver all")) {
        QTest::keyClick(_window.get(), c.toLatin1());
    }
    QTest::keyClick(_window.get(), Qt::Key_Return);
    // The shell must have received one command, exactly as typed and without the line end.
    QTRY_COMPARE(shell.commands(), QList<QByteArray>{ "ver all" });
    // Checked in two stages, first the controller's lines and then the page's text, so a failure
    // tells on which side the answer was lost.
    QTRY_VERIFY2(console.stringList().join(QLatin1Char('\n')).contains(QStringLiteral("PX4_SITL")), qPrintable(console.stringList().join(QLatin1Char('|'))));
    QTRY_VERIFY2(text->property("text").toString().contains(QStringLiteral("PX4_SITL")), qPrintable(text->property("text").toString()));
    QVERIFY(text->property("text").toString().contains(QStringLiteral("WARN")));
    // Up recalls the command.
    QTest::keyClick(_window.get(), Qt::Key_Up);
    QVariant typed;
    QMetaObject::invokeMethod(_screen.item, "_typedCommand", Q_RETURN_ARG(QVariant, typed));
    QCOMPARE(typed.toString(), QStringLiteral("ver all"));
    picture(QStringLiteral("mavlink-console"));
    _screen.item->setProperty("consoleController", QVariant::fromValue<QObject*>(nullptr));
}

// Needs connectVehicle() to have run, since it starts the telemetry on _fake. Its checks return
// only from here, so callers test currentTestFailed() before they go on.
void AnalyzeScreensTest::openInspectorOnAttitude(MAVLinkInspectorController& inspector)
{
    _fake->startTelemetry(50);
    QTRY_VERIFY_WITH_TIMEOUT(inspector.activeVehicle() && inspector.activeVehicle()->messages()->count() >= 5, 10000);

    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/MAVLinkInspectorPage.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _screen.item->setProperty("inspectorController", QVariant::fromValue<QObject*>(&inspector));
    show(1200, 800);
    QObject* attitudeButton = nullptr;
    // The assignment sits inside the retried expression, so each attempt looks the button up again
    // and the pointer is set once the list has created it.
    QTRY_VERIFY((attitudeButton = findNamed(_screen.item, QStringLiteral("messageButton_ATTITUDE"))) != nullptr);
    QMetaObject::invokeMethod(attitudeButton, "clicked");
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("messageTitle"))->property("text").toString().startsWith(QStringLiteral("ATTITUDE (30)")));
}

void AnalyzeScreensTest::inspectorPage()
{
    QVERIFY(connectVehicle());
    MAVLinkInspectorController inspector(&_screen.fixture->manager, &_screen.fixture->protocol);
    openInspectorOnAttitude(inspector);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY(!findNamed(_screen.item, QStringLiteral("fieldValue_roll"))->property("text").toString().isEmpty());

    QObject* plot = findNamed(_screen.item, QStringLiteral("plot1_roll"));
    QVERIFY(plot);
    QVERIFY(plot->property("enabled").toBool());
    // Emitting clicked() runs the page's handler but does not toggle the box as a real click
    // would, so checked is set first.
    plot->setProperty("checked", true);
    QMetaObject::invokeMethod(plot, "clicked");
    QTRY_COMPARE(inspector.charts()->count(), 1);
    QTRY_VERIFY(plot->property("checked").toBool());
    QObject* pitchPlot2 = findNamed(_screen.item, QStringLiteral("plot2_pitch"));
    pitchPlot2->setProperty("checked", true);
    QMetaObject::invokeMethod(pitchPlot2, "clicked");
    QTRY_COMPARE(inspector.charts()->count(), 2);
    // Lets telemetry run for a while so that the charts have a curve to show in the picture.
    QTest::qWait(1500);
    picture(QStringLiteral("mavlink-inspector"));

    // Unticking the only field of a chart deletes that chart.
    plot->setProperty("checked", false);
    QMetaObject::invokeMethod(plot, "clicked");
    QTRY_COMPARE(inspector.charts()->count(), 1);
    _fake->stopTelemetry();
    _screen.item->setProperty("inspectorController", QVariant::fromValue<QObject*>(nullptr));
}

// Plot 2 ticked first: its tick shows in its own column only, the empty Plot 1 stays
// unticked; a field then ticked under Plot 1 shows there, and each column's click takes
// its own field off its own chart.
void AnalyzeScreensTest::inspectorPlotColumnsFollowTheirCharts()
{
    QVERIFY(connectVehicle());
    MAVLinkInspectorController inspector(&_screen.fixture->manager, &_screen.fixture->protocol);
    openInspectorOnAttitude(inspector);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Looks the box up on each call instead of keeping pointers, so a box that the page creates
    // anew is still found; a missing one gives null.
    const auto box = [this](const char* name) { return qobject_cast<QQuickItem*>(findNamed(_screen.item, QLatin1String(name))); };
    const auto ticks = [&box]() {
        QStringList ticked;
        // The result follows this list, not the order of the clicks: with roll on Plot 2 and pitch
        // on Plot 1 it is plot2_roll, then plot1_pitch. A box that is not there counts as
        // unticked.
        for (const char* name : { "plot1_roll", "plot2_roll", "plot1_pitch", "plot2_pitch" }) {
            QQuickItem* item = box(name);
            if (item && item->property("checked").toBool()) {
                ticked << QLatin1String(name);
            }
        }
        return ticked;
    };
    QVERIFY(box("plot2_roll") && box("plot1_pitch"));
    // clickItem() sends a real click at the item's place in the window, so the layout has to be
    // finished before the first one.
    QVERIFY(waitUntilPlaced(box("plot2_roll")));

    clickItem(_window.get(), box("plot2_roll"));
    QTRY_COMPARE(inspector.charts()->count(), 1);
    QTRY_COMPARE(ticks(), QStringList({ "plot2_roll" }));
    // Roll is charted: its Plot 1 box takes no click.
    QVERIFY(!box("plot1_roll")->property("enabled").toBool());
    clickItem(_window.get(), box("plot1_roll"));
    QCOMPARE(ticks(), QStringList({ "plot2_roll" }));

    clickItem(_window.get(), box("plot1_pitch"));
    QTRY_COMPARE(inspector.charts()->count(), 2);
    QTRY_COMPARE(ticks(), QStringList({ "plot2_roll", "plot1_pitch" }));

    // Off Plot 2 again: that chart goes, Plot 1 keeps its field.
    clickItem(_window.get(), box("plot2_roll"));
    QTRY_COMPARE(inspector.charts()->count(), 1);
    QTRY_COMPARE(ticks(), QStringList({ "plot1_pitch" }));
    // With its chart gone, roll is free again, so both of its boxes take clicks.
    QVERIFY(box("plot1_roll")->property("enabled").toBool() && box("plot2_roll")->property("enabled").toBool());
    clickItem(_window.get(), box("plot1_pitch"));
    QTRY_COMPARE(inspector.charts()->count(), 0);
    QTRY_COMPARE(ticks(), QStringList());
    _fake->stopTelemetry();
    _screen.item->setProperty("inspectorController", QVariant::fromValue<QObject*>(nullptr));
}

void AnalyzeScreensTest::geoTagPage()
{
    GeoTagController controller;
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/GeoTagPage.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _screen.item->setProperty("geoController", QVariant::fromValue<QObject*>(&controller));
    show(900, 500);
    QObject* tag = findNamed(_screen.item, QStringLiteral("tagButton"));
    QVERIFY(!tag->property("enabled").toBool());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("saveDirectoryText"))->property("text").toString(),
             QStringLiteral("/TAGGED folder in your image folder"));
    QTemporaryDir dir;
    // The log file is only named, never created: a name and a folder are enough to enable the
    // button, and the missing file then makes tagging fail with the message checked below.
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(dir.path()).toString());
    QTRY_VERIFY(tag->property("enabled").toBool());
    // The controller is given file URLs, but the page shows a plain path: the image folder with
    // /TAGGED added.
    QCOMPARE(findNamed(_screen.item, QStringLiteral("saveDirectoryText"))->property("text").toString(), dir.path() + QStringLiteral("/TAGGED"));
    controller.startTagging();
    // Not being in progress is also true of a run that never began, so the error message is waited
    // for as well.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.inProgress() && !controller.errorMessage().isEmpty(), 10000);
    QTRY_COMPARE(findNamed(_screen.item, QStringLiteral("geoTagError"))->property("text").toString(), controller.errorMessage());
    picture(QStringLiteral("geotag"));
    _screen.item->setProperty("geoController", QVariant::fromValue<QObject*>(nullptr));
}

void AnalyzeScreensTest::replayStatusBar()
{
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/LogReplayStatusBar.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    show(900, 60);
    // No log is loaded here, so there is nothing to play: the play button is disabled and reads
    // "Play", while the load button is offered.
    QVERIFY(!findNamed(_screen.item, QStringLiteral("replayPlayButton"))->property("enabled").toBool());
    QVERIFY(findNamed(_screen.item, QStringLiteral("replayLoadButton"))->property("visible").toBool());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("replayPlayButton"))->property("text").toString(), QStringLiteral("Play"));
    picture(QStringLiteral("log-replay-bar"));
}

// The class is declared in this source file, so its moc output has to be included here, after the
// class, for the signals and slots code to be built.
QTEST_MAIN(AnalyzeScreensTest)
#include "AnalyzeScreensTest.moc"

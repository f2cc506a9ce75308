/*
 * Loads QML screens into real windows, one for each data row, and saves each as a PNG named after
 * the row. The three tests follow the same path: set the global theme, create the screen, get it
 * into an exposed window, open the wanted editor or pop-up, let events run, then call grabAndSave.
 * Each ends by requiring an empty message list, so a screen that draws well but logs something
 * still fails. The settings and link managers sit in ScreensGlobal for the whole run, while
 * engines, screens and windows are made anew for each row.
 */
#include "FakeParamVehicle.h"

#include <QImage>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

// Renders each main screen offscreen and keeps the picture in the build tree
// (screenshots/), for review and as a CI artifact. A screen that renders as one
// flat colour has lost its content.
class ScreenshotsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the first test and cleanupTestCase after the last, and
    // pairs a test with its _data slot by name alone, so the two must be renamed together.
    void initTestCase();
    void cleanupTestCase();
    void screenRenders_data();
    void screenRenders();
    void vehicleScreenRenders_data();
    void vehicleScreenRenders();
    void controlsRender_data();
    void controlsRender();

private:
    // Grabs the item shown in the window and keeps the picture under the name; the
    // picture must not be one flat colour.
    static void grabAndSave(QQuickItem* item, const QString& name);

    // The program's themed window, on the engine of the screen it is to hold.
    static QQuickWindow* themedWindow(QQmlEngine* engine);

    // Owned here: made first in initTestCase and deleted last in cleanupTestCase, so it outlasts
    // both managers.
    ScreensEnvironment* _env = nullptr;
};

// The window is created without a parent, so the caller owns it. When the QML fails to load, the
// component's errors are logged and null is returned, which callers must check.
QQuickWindow* ScreenshotsTest::themedWindow(QQmlEngine* engine)
{
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/Shell/ThemedWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window) {
        qWarning() << component.errorString();
    }
    return window;
}

// QVERIFY in here returns only from this helper. The calling test runs on after a failure and has
// to ask QTest::currentTestFailed() if it wants to stop.
void ScreenshotsTest::grabAndSave(QQuickItem* item, const QString& name)
{
    // The whole window the item is in: its background, header and the layer its
    // pop-ups open on.
    while (item->parentItem()) {
        item = item->parentItem();
    }
    // The grab is asynchronous: the image exists only once ready has been emitted. The wait runs
    // the event loop for up to 5 seconds so that a frame can be rendered.
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.count() > 0 || ready.wait(5000));
    const QImage image = grab->image();
    QVERIFY(!image.isNull());
    QSet<QRgb> colours;
    // Samples every third pixel in both directions and stops at the third distinct colour. A 1000
    // by 700 image gives at most 334 x 234 = 78156 samples, and a normal screen ends the scan much
    // sooner. Two colours are still too few to pass.
    for (int y = 0; y < image.height() && colours.size() < 3; y += 3) {
        for (int x = 0; x < image.width() && colours.size() < 3; x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() >= 3, "the screen rendered as a flat picture");
    // The directory macro is a string literal joined to "/%1.png" at compile time. The row
    // UdpLinkEditor becomes UdpLinkEditor.png, so row names must be unique across all three tests
    // or one picture overwrites another.
    const QString file = QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name);
    QVERIFY(image.save(file));
}

void ScreenshotsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("ScreenshotsTest"));
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::links = new LinkManager(nullptr, nullptr);
    // Gives the link manager one configuration, so that it is not empty when the link screens are
    // made.
    auto* udp = new UDPConfiguration(QStringLiteral("Fake vehicle on UDP"));
    udp->setLocalPort(14570);
    ScreensGlobal::links->addConfiguration(udp);
    // QImage::save does not create directories, so the target has to exist before the first grab.
    QVERIFY(QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR)));
}

void ScreenshotsTest::cleanupTestCase()
{
    // Torn down in the reverse order of creation. The statics are set to null so that nothing is
    // left pointing at a deleted manager.
    delete ScreensGlobal::links;
    ScreensGlobal::links = nullptr;
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void ScreenshotsTest::screenRenders_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("editLinkType");   // -1: none; else the link editor for that type is open
    QTest::addColumn<bool>("light");
    QTest::newRow("GeneralSettingsLight") << "qrc:/qml/GeneralSettings.qml"  << QSize(1000, 700) << -1 << true;
    QTest::newRow("LinkSettingsLight")    << "qrc:/qml/LinkSettings.qml"     << QSize(1000, 300) << -1 << true;
    QTest::newRow("GeneralSettings")   << "qrc:/qml/GeneralSettings.qml"       << QSize(1000, 1400) << -1 << false;
    QTest::newRow("LinkSettings")      << "qrc:/qml/LinkSettings.qml"          << QSize(1000, 500) << -1 << false;
    QTest::newRow("UdpLinkEditor")     << "qrc:/qml/LinkSettings.qml"          << QSize(1000, 600) << 1 << false;
    QTest::newRow("SerialLinkEditor")  << "qrc:/qml/LinkSettings.qml"          << QSize(1000, 600) << 0 << false;
    QTest::newRow("MavlinkSettings")   << "qrc:/qml/MavlinkSettings.qml"       << QSize(1000, 600) << -1 << false;
    QTest::newRow("HelpSettings")      << "qrc:/qml/HelpSettings.qml"          << QSize(1000, 400) << -1 << false;
    QTest::newRow("ToolBarIndicators") << "qrc:/toolbar/ToolBarIndicators.qml" << QSize(600, 60) << -1 << false;
    QTest::newRow("MainWindow")        << "qrc:/qml/MainRootWindow.qml"         << QSize(1280, 800) << -1 << false;
    QTest::newRow("InstrumentPanel")   << "qrc:/qml/FlyView/FlyViewInstrumentPanel.qml" << QSize(360, 420) << -1 << false;
    QTest::newRow("SetupViewNoVehicle") << "qrc:/qml/Setup/SetupView.qml"     << QSize(1000, 500) << -1 << false;
    QTest::newRow("SetupViewNoVehicleLight") << "qrc:/qml/Setup/SetupView.qml" << QSize(1000, 500) << -1 << true;
}

// Screens that show a vehicle: the fake vehicle with parameters is connected
// before the screen is made.
void ScreenshotsTest::vehicleScreenRenders_data()
{
    QTest::addColumn<QString>("page");      // the setup view's page, or a screen of its own
    QTest::addColumn<QString>("action");    // "", "edit": a parameter's editor, "load": a file under review
    QTest::addColumn<bool>("light");
    QTest::newRow("SetupSummary")           << "summary"    << "" << false;
    QTest::newRow("ParameterEditor")        << "parameters" << "" << false;
    QTest::newRow("ParameterEditorLight")   << "parameters" << "" << true;
    QTest::newRow("ParameterEdit")          << "parameters" << "edit" << false;
    QTest::newRow("ParameterFileReview")    << "parameters" << "load" << false;
    QTest::newRow("ParameterFileReviewLight") << "parameters" << "load" << true;
}

void ScreenshotsTest::vehicleScreenRenders()
{
    QFETCH(QString, page);
    QFETCH(QString, action);
    QFETCH(bool, light);
    // The theme is global and outlives a row, so each row sets it explicitly, and does so before
    // its screen is created.
    OrvPalette::setGlobalTheme(light ? OrvPalette::Light : OrvPalette::Dark);

    VehicleScreen screen;
    FakeParamVehicle vehicle;
    // The order matters: the fixture is opened, the vehicle connected to it, and only then is the
    // view created. create() returns an error text, so an empty string means success.
    screen.openFixture();
    QVERIFY(vehicle.connect(screen));
    QCOMPARE(screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/SetupView.qml"))), QString());
    auto* item = qobject_cast<QQuickItem*>(screen.item);
    QScopedPointer<QQuickWindow> themed(themedWindow(screen.engine));
    QVERIFY(themed);
    QQuickWindow& window = *themed;
    window.resize(1100, 700);
    // This sets only the visual parent. The window does not come to own the item, which is why the
    // item is deleted separately below.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1100, 700));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QMetaObject::invokeMethod(item, "showPage", Q_ARG(QVariant, page)));
    QObject* current = nullptr;
    // The assignment sits inside the macro so that it is repeated on each poll until the view
    // reports a current page.
    QTRY_VERIFY((current = item->property("currentPage").value<QObject*>()) != nullptr);

    // Declared outside the branches so that the parameter file stays on disk until the test
    // returns, while the review dialog is still using the page.
    QTemporaryDir files;
    if (action == QLatin1String("edit")) {
        Fact* fact = vehicle.fact("MPC_XY_VEL_MAX");
        QVERIFY(fact);
        // With the range set to 0 to 20, the 50 typed below lies above the maximum, so the picture
        // shows the editor after an out-of-range entry was committed.
        fact->setMin(0.0f);
        fact->setMax(20.0f);
        QMetaObject::invokeMethod(current, "editParameter", Q_ARG(QVariant, QVariant::fromValue<QObject*>(fact)));
        QObject* dialog = findNamed(current, QStringLiteral("parameterEditDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject* field = dialog->property("valueEditor").value<QObject*>();
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("50"));
        QVariant written;
        QMetaObject::invokeMethod(field, "commit", Q_RETURN_ARG(QVariant, written));
    } else if (action == QLatin1String("load")) {
        Fact* fact = vehicle.fact("MPC_XY_VEL_MAX");
        QVERIFY(fact);
        fact->setMax(20.0f);
        const QString path = files.filePath(QStringLiteral("review.params"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each line holds one parameter with tab-separated fields, the name third and the value
        // fourth. The 50 for MPC_XY_VEL_MAX exceeds the maximum of 20 set just above. Closing the
        // file flushes it before the page reads it.
        file.write("1\t1\tMPC_XY_VEL_MAX\t50\t9\n1\t1\tBAT_N_CELLS\t6\t6\n1\t1\tMPC_Z_VEL_MAX\t3.5\t9\n1\t1\tNEW_PARAM\t1\t6\n");
        file.close();
        QVariant shown;
        QVERIFY(QMetaObject::invokeMethod(current, "loadFromFile", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, QUrl::fromLocalFile(path))));
        // invokeMethod returning true only says that the call was made; the page's own answer
        // arrives in shown.
        QVERIFY(shown.toBool());
        QTRY_VERIFY(findNamed(current, QStringLiteral("parameterLoadDialog"))->property("opened").toBool());
    }
    QTest::qWait(300);
    grabAndSave(window.contentItem(), QString::fromLatin1(QTest::currentDataTag()));
    if (action == QLatin1String("load")) {
        QMetaObject::invokeMethod(current, "cancelLoad");
    }
    // The vehicle is stopped first, then the item goes before its window, and screen.item is
    // cleared so that no dangling pointer remains. The messages are compared last because a
    // failing QCOMPARE returns at once and would skip the rest of the teardown.
    vehicle.stop();
    delete screen.item;
    screen.item = nullptr;
    themed.reset();
    const QStringList messages = screen.close();
    vehicle.reset();
    QCOMPARE(messages, QStringList());
}

void ScreenshotsTest::screenRenders()
{
    QFETCH(QString, url);
    QFETCH(QSize, size);
    QFETCH(int, editLinkType);
    QFETCH(bool, light);
    OrvPalette::setGlobalTheme(light ? OrvPalette::Light : OrvPalette::Dark);

    RecordingEngine engine;
    QString error;
    QScopedPointer<QObject> object(engine.create(QUrl(url), &error));
    QVERIFY2(object, qPrintable(error));
    // A page goes into the program's themed window of the given size; a window shows itself.
    auto* rootWindow = qobject_cast<QQuickWindow*>(object.data());
    QScopedPointer<QQuickWindow> ownWindow(rootWindow ? nullptr : themedWindow(&engine));
    QVERIFY(rootWindow || ownWindow);
    QQuickWindow& window = rootWindow ? *rootWindow : *ownWindow;
    auto* item = rootWindow ? rootWindow->contentItem() : qobject_cast<QQuickItem*>(object.data());
    QVERIFY(item);
    // Zero is a real link type, as in the SerialLinkEditor row, so the test is for not negative
    // rather than for non-zero.
    if (editLinkType >= 0) {
        QVariant config;
        QVERIFY(QMetaObject::invokeMethod(item, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, editLinkType)));
        QVERIFY(config.value<QObject*>());
    }

    window.resize(size);
    if (!rootWindow) {
        item->setParentItem(window.contentItem());
        item->setSize(size);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);

    grabAndSave(item, QString::fromLatin1(QTest::currentDataTag()));
    // Picks up a failure inside grabAndSave, which could not end this test by itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    if (editLinkType >= 0) {
        QMetaObject::invokeMethod(item, "cancelEdit");
    }
    // ownWindow is declared after object and so is destroyed first; the page is taken out of it
    // beforehand.
    if (!rootWindow) {
        item->setParentItem(nullptr);
    }
    QCOMPARE(engine.messages, QStringList());
}

// Every kind of standard control, and its pop-ups and dialog, in both colour schemes.
void ScreenshotsTest::controlsRender_data()
{
    QTest::addColumn<QString>("show");
    QTest::addColumn<bool>("light");
    // Adds eight rows, four for each scheme. The suffix keeps the names apart: "Controls%s" gives
    // Controls for dark and ControlsLight for light.
    for (bool light : { false, true }) {
        const char* scheme = light ? "Light" : "";
        QTest::addRow("Controls%s", scheme)       << "" << light;
        QTest::addRow("ControlsDialog%s", scheme) << "dialog" << light;
        QTest::addRow("ControlsMenu%s", scheme)   << "menu" << light;
        QTest::addRow("ControlsComboPopup%s", scheme) << "combo" << light;
    }
}

void ScreenshotsTest::controlsRender()
{
    QFETCH(QString, show);
    QFETCH(bool, light);
    OrvPalette::setGlobalTheme(light ? OrvPalette::Light : OrvPalette::Dark);
    RecordingEngine engine;
    QString error;
    QScopedPointer<QObject> object(engine.create(QUrl::fromLocalFile(QStringLiteral(SKYLOOM_SCREENS_DATA_DIR "/ControlsGallery.qml")), &error));
    QVERIFY2(object, qPrintable(error));
    auto* window = qobject_cast<QQuickWindow*>(object.data());
    QVERIFY(window);
    // There is no show() call here, so the gallery window has to make itself visible.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // openPopups takes no argument, so the choice must be in the property before the call. The
    // wait then gives the pop-up time to open.
    object->setProperty("show", show);
    QMetaObject::invokeMethod(object.data(), "openPopups");
    QTest::qWait(300);
    // The window's controls draw in the scheme's palette colours.
    OrvPalette pal;
    QCOMPARE(window->color(), pal.window());
    grabAndSave(window->contentItem(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(engine.messages, QStringList());
}

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is defined in
// a .cpp file.
QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"

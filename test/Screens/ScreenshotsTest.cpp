#include "ScreensTestSupport.h"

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
    void initTestCase();
    void cleanupTestCase();
    void screenRenders_data();
    void screenRenders();

private:
    ScreensEnvironment* _env = nullptr;
};

void ScreenshotsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("ScreenshotsTest"));
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::links = new LinkManager(nullptr, nullptr);
    auto* udp = new UDPConfiguration(QStringLiteral("Fake vehicle on UDP"));
    udp->setLocalPort(14570);
    ScreensGlobal::links->addConfiguration(udp);
    QVERIFY(QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR)));
}

void ScreenshotsTest::cleanupTestCase()
{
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
    // A page goes into a window of the given size; a window shows itself.
    QQuickWindow ownWindow;
    auto* rootWindow = qobject_cast<QQuickWindow*>(object.data());
    QQuickWindow& window = rootWindow ? *rootWindow : ownWindow;
    auto* item = rootWindow ? rootWindow->contentItem() : qobject_cast<QQuickItem*>(object.data());
    QVERIFY(item);
    if (editLinkType >= 0) {
        QVariant config;
        QVERIFY(QMetaObject::invokeMethod(item, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, editLinkType)));
        QVERIFY(config.value<QObject*>());
    }

    window.setColor(Qt::black);
    window.resize(size);
    if (!rootWindow) {
        item->setParentItem(window.contentItem());
        item->setSize(size);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);

    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.count() > 0 || ready.wait(5000));
    const QImage image = grab->image();
    QVERIFY(!image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 3) {
        for (int x = 0; x < image.width() && colours.size() < 3; x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() >= 3, "the screen rendered as a flat picture");
    const QString file = QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(image.save(file));
    if (editLinkType >= 0) {
        QMetaObject::invokeMethod(item, "cancelEdit");
    }
    QCOMPARE(engine.messages, QStringList());
}

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"

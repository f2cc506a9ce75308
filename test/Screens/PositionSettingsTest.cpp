/*
 * Opens the General settings page in a window, works its controls by object name and checks the
 * visible rows, the status texts and the values stored in QSettings. The page reaches its back
 * ends through the ScreensGlobal pointers, so init sets these before a test calls _open. _click
 * and _picture both go through _scrollTo, which brings the wanted control or section into view.
 * One settings manager serves the whole run, while the position manager, UDP API, engine, page and
 * window are made anew for each test. After each test cleanup frees these and fails if the engine
 * recorded a message.
 */
#include "ScreensTestSupport.h"

#include <QQuickWindow>

#include "../GPS/NmeaTestSupport.h"
#include "OrvPositionManager.h"
#include "UdpApi.h"
#include "UdpIODevice.h"
#include "UdpListener.h"

// The General page's sections for RTK corrections and position sources, used
// as an operator does, over the real settings, the real station position
// manager fed NMEA over UDP loopback and the real UDP API; with pictures.
class PositionSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rtkBaseModeChoosesItsRows();
    void stationPositionFromNmea();
    void linkApiStatus();

private:
    // Returns an empty string on success and otherwise the reason, so callers test for isEmpty().
    QString _open();
    QQuickItem* _item(const QString& name) const;
    void _scrollTo(const QString& name);
    void _click(const QString& name);
    void _picture(const QString& name, const QString& section);
    bool _shown(const QString& name) const;

    ScreensEnvironment* _env = nullptr;
    // ScreensGlobal holds copies of this pointer and the next one; this class owns both objects
    // and deletes them in cleanup.
    OrvPositionManager* _positions = nullptr;
    UdpApi* _udpApi = nullptr;
    RecordingEngine* _engine = nullptr;
    QQuickItem* _page = nullptr;
    QQuickWindow* _window = nullptr;
};

void PositionSettingsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("PositionSettingsTest"));
    ScreensGlobal::settings = makeSettingsManager();
}

void PositionSettingsTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

// The tests store values under these two groups, for instance RTK/useFixedBasePosition and
// Link/apiEnabled, so the groups are emptied before each one.
void PositionSettingsTest::init()
{
    QSettings().remove(QStringLiteral("RTK"));
    QSettings().remove(QStringLiteral("Link"));
    _positions = new OrvPositionManager(nullptr, nullptr);
    _positions->startSources(nullptr, nullptr);
    _udpApi = new UdpApi();
    ScreensGlobal::positions = _positions;
    ScreensGlobal::udp = _udpApi;
}

// The window and page go first, while the engine and the objects they use are still alive. The
// global pointers are cleared before their targets are deleted.
void PositionSettingsTest::cleanup()
{
    delete _window;
    _window = nullptr;
    // Deleting the window does not delete the page, because setParentItem sets only the visual
    // parent.
    delete _page;
    _page = nullptr;
    // Runs pending deleteLater() calls now, while the engine they may depend on still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList messages = _engine ? _engine->messages : QStringList();
    delete _engine;
    _engine = nullptr;
    ScreensGlobal::positions = nullptr;
    ScreensGlobal::udp = nullptr;
    delete _udpApi;
    _udpApi = nullptr;
    delete _positions;
    _positions = nullptr;
    // Comes last because a failure returns at once and would skip the remaining deletes.
    QCOMPARE(messages, QStringList());
}

QString PositionSettingsTest::_open()
{
    _engine = new RecordingEngine;
    QString error;
    // The cast also gives null when the root object is not an Item, so that case ends in the error
    // return too.
    _page = qobject_cast<QQuickItem*>(_engine->create(QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")), &error));
    if (!_page) {
        return error;
    }
    _window = new QQuickWindow;
    _window->resize(1000, 900);
    _page->setParentItem(_window->contentItem());
    // A visual parent does not size its children, so the page gets the window's size explicitly.
    _page->setSize(QSizeF(1000, 900));
    _window->show();
    return QTest::qWaitForWindowExposed(_window) ? QString() : QStringLiteral("window not exposed");
}

QQuickItem* PositionSettingsTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findNamed(_page, name));
}

// False both for an item that does not exist and for one that is hidden. Tests that need to know a
// row was not created ask _item instead.
bool PositionSettingsTest::_shown(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item && item->isVisible();
}

void PositionSettingsTest::_scrollTo(const QString& name)
{
    QQuickItem* item = _item(name);
    QVERIFY2(item, qPrintable(name));
    QObject* flick = nullptr;
    // The scroll area is looked for among the page's direct children by class name, so wrapping it
    // in another item would break this lookup.
    for (QQuickItem* child : _page->childItems()) {
        if (QString::fromLatin1(child->metaObject()->className()).contains(QLatin1String("Flickable"))) {
            flick = child;
        }
    }
    QVERIFY(flick);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    // Measured against the scrolled content and not the window, so the result does not depend on
    // the current scroll position.
    const QPointF at = item->mapToItem(content, QPointF(0, 0));
    // The furthest valid scroll offset; zero when the content is shorter than the view.
    const double most = qMax(0.0, flick->property("contentHeight").toDouble() - flick->property("height").toDouble());
    // Leaves 60 pixels above the item where possible. With 1500 of content in a view of 900 the
    // limit is 600, so an item at 900 asks for 840 and gets 600, and one at 30 asks for -30 and
    // gets 0.
    flick->setProperty("contentY", qBound(0.0, at.y() - 60, most));
    QTest::qWait(50);
}

void PositionSettingsTest::_click(const QString& name)
{
    _scrollTo(name);
    QQuickItem* item = _item(name);
    // An earlier click may still be changing the page, so this waits until the control can take
    // input.
    QTRY_VERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
    clickItem(_window, item);
}

// Saves a picture of the window and checks that the named section was really painted in it.
void PositionSettingsTest::_picture(const QString& name, const QString& section)
{
    _scrollTo(section);
    QTest::qWait(100);
    const QImage shot = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR),
                                           QStringLiteral("generalSettings-%1").arg(name));
    QVERIFY(!shot.isNull());
    QQuickItem* item = _item(section);
    // The picture shows the whole window, so the section's rectangle is converted to scene
    // coordinates before its colours are counted.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QVERIFY(area.height() > 20);
    const int colours = coloursIn(shot, area);
    // An empty or plainly filled area has very few colours; text and controls bring in more than
    // three.
    QVERIFY2(colours > 3, qPrintable(QString::number(colours)));
}

void PositionSettingsTest::rtkBaseModeChoosesItsRows()
{
    QVERIFY2(_open().isEmpty(), "page did not open");
    // A base receiver surveys its own position unless it is given one.
    QVERIFY(_shown(QStringLiteral("factEditor_surveyInAccuracyLimit")));
    // Asks for absence and not just for being hidden: the rows of the other mode must not exist on
    // the page.
    QVERIFY(!_item(QStringLiteral("factEditor_fixedBasePositionLatitude")));
    _picture(QStringLiteral("rtkSurveyIn"), QStringLiteral("rtkSection"));

    _click(QStringLiteral("factEditor_useFixedBasePosition"));
    QTRY_VERIFY(_shown(QStringLiteral("factEditor_fixedBasePositionLatitude")));
    QVERIFY(!_item(QStringLiteral("factEditor_surveyInAccuracyLimit")));
    // The click has to reach the stored settings, not only the look of the page.
    QCOMPARE(QSettings().value(QStringLiteral("RTK/useFixedBasePosition")).toBool(), true);
    _picture(QStringLiteral("rtkFixedBase"), QStringLiteral("rtkSection"));

    // The second click on the same control must bring back the survey rows and store false again.
    _click(QStringLiteral("factEditor_useFixedBasePosition"));
    QTRY_VERIFY(_shown(QStringLiteral("factEditor_surveyInAccuracyLimit")));
    QCOMPARE(QSettings().value(QStringLiteral("RTK/useFixedBasePosition")).toBool(), false);
}

void PositionSettingsTest::stationPositionFromNmea()
{
    QVERIFY2(_open().isEmpty(), "page did not open");
    QVERIFY(_shown(QStringLiteral("followMeSection")));
    QVERIFY(_shown(QStringLiteral("factEditor_followTarget")));
    QVERIFY(_shown(QStringLiteral("nmeaSection")));
    QVERIFY(_shown(QStringLiteral("factEditor_nmeaUdpPort")));
    QObject* value = findNamed(_page, QStringLiteral("stationPositionValue"));
    QVERIFY(value);
    QVERIFY(value->property("text").toString().startsWith(QLatin1String("Unknown")));

    // A receiver on the station's NMEA port.
    UdpIODevice device;
    // Port 0 lets the system choose a free port, which the sender then reads from localPort().
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    _positions->setNmeaSourceDevice(&device);
    NmeaSender sender(device.localPort());
    sender.send(nmea::rmc(47.397742, 8.545594));
    // RMC carries no altitude, so the 488.0 in the expected text can only come from this GGA
    // sentence.
    sender.send(nmea::gga(47.397742, 8.545594, 488.0, 47.5));
    // The datagrams arrive through the event loop, hence the wait. Coordinates are shown with
    // seven decimals, so 47.397742 becomes 47.3977420.
    QTRY_COMPARE_WITH_TIMEOUT(value->property("text").toString(), QStringLiteral("47.3977420, 8.5455940, 488.0 m"), 5000);
    _picture(QStringLiteral("stationPosition"), QStringLiteral("stationPositionSection"));
    // The device is a local variable, so the manager is told to let go of it before it is
    // destroyed.
    _positions->setNmeaSourceDevice(nullptr);
}

void PositionSettingsTest::linkApiStatus()
{
    QVERIFY2(_open().isEmpty(), "page did not open");
    QObject* status = findNamed(_page, QStringLiteral("linkApiStatus"));
    QVERIFY(status);
    // Off by default.
    QCOMPARE(status->property("text").toString(), QStringLiteral("Off: local programs cannot manage links"));
    QVERIFY(!_shown(QStringLiteral("linkApiRemoteWarning")));

    _click(QStringLiteral("factEditor_apiEnabled"));
    QTRY_COMPARE(QSettings().value(QStringLiteral("Link/apiEnabled")).toBool(), true);
    // Switched on but with no listener yet, so the page cannot report an address.
    QTRY_COMPARE(status->property("text").toString(), QStringLiteral("Starting"));
    // The link manager's pass opens the listener at the configured address.
    SettingsManager* settings = ScreensGlobal::settings;
    Fact* ip = settings->linkSettings()->apiIp();
    Fact* port = settings->linkSettings()->apiPort();
    // The test plays the link manager's part here and takes address and port from the same
    // settings that the expected status text is built from.
    UdpListener* listener = _udpApi->createListener(ip->rawValue().toString(), port->rawValue().toInt());
    QVERIFY(listener);
    listener->setEnabled(false);   // made switched off, as the link manager does
    // A listener that exists but is switched off must not be reported as listening.
    QCOMPARE(status->property("text").toString(), QStringLiteral("Starting"));
    listener->setEnabled(true);
    QTRY_COMPARE(status->property("text").toString(),
                 QStringLiteral("Listening on %1:%2").arg(ip->rawValue().toString()).arg(port->rawValue().toInt()));

    // The warning was absent at the start and has to appear once remote access is allowed.
    _click(QStringLiteral("factEditor_apiAllowRemote"));
    QTRY_VERIFY(_shown(QStringLiteral("linkApiRemoteWarning")));
    _picture(QStringLiteral("linkApi"), QStringLiteral("linkApiSection"));
}

QTEST_MAIN(PositionSettingsTest)
#include "PositionSettingsTest.moc"

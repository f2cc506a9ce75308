#include "VehicleScreen.h"

#include <algorithm>

#include <QUdpSocket>

// Keeps every text an item shows, from its change signal.
class TextRecorder : public QObject
{
    Q_OBJECT
public:
    TextRecorder(QObject* item, QStringList* texts)
        : _item(item), _texts(texts)
    {
        connect(item, SIGNAL(textChanged(QString)), this, SLOT(changed()));
    }

private slots:
    void changed() { _texts->append(_item->property("text").toString()); }

private:
    QObject*     _item;
    QStringList* _texts;
};

// What the tool bar and the fly view say about the connection, against the fake
// vehicle over UDP loopback: listening without a vehicle, connected, lost the
// moment the vehicle goes silent (values marked as the last ones heard), and
// waiting again once the silent vehicle is removed, also while auto-connect opens
// its link again.
class ConnectionStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noLinkNoVehicle();
    void listeningWithoutVehicle();
    void silentVehicleShowsLostThenWaiting();
    void lostOnTheAutoConnectLinkWaitsForItAgain();

private:
    QObject* named(const QString& name) const { return findNamed(_screen.item, name); }
    QString text(const QString& name) const
    {
        QObject* object = named(name);
        return object ? object->property("text").toString() : QStringLiteral("<missing>");
    }
    QColor color(const QString& name) const
    {
        QObject* object = named(name);
        return object ? object->property("color").value<QColor>() : QColor();
    }
    QObject* indicator(const QString& name) const { return named(name); }

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
    OrvPalette          _pal;
};

static const char* kScreen =
    "import QtQuick 2.15\n"
    "import Orvane 1.0\n"
    "import \"qrc:/qml/Shell\" as Shell\n"
    "import \"qrc:/qml/FlyView\" as Fly\n"
    "Item {\n"
    "    width: 1280; height: 700\n"
    "    readonly property var activeVehicle: Orvane.multiVehicleManager.activeVehicle\n"
    "    Shell.MainToolBar { id: bar; width: parent.width; vehicleConnected: activeVehicle !== null; activeVehicle: parent.activeVehicle }\n"
    "    Fly.FlyView { anchors.top: bar.bottom; anchors.bottom: parent.bottom; width: parent.width }\n"
    "}\n";

void ConnectionStateTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("ConnectionStateTest"));
}

void ConnectionStateTest::init()
{
    // The link goes quiet after half a second without a heartbeat.
    _screen.fixture = new VehicleFixture(500);
    ScreensGlobal::links = &_screen.fixture->linkManager;
    ScreensGlobal::vehicles = &_screen.fixture->manager;
    ScreensGlobal::protocol = &_screen.fixture->protocol;
    _screen.engine = new RecordingEngine;
    QQmlComponent component(_screen.engine);
    component.setData(kScreen, QUrl(QStringLiteral("qrc:/qml/ConnectionStateScreen.qml")));
    _screen.item = component.create();
    QVERIFY2(_screen.item, qPrintable(component.errorString()));
}

void ConnectionStateTest::cleanup()
{
    QCOMPARE(_screen.close(), QStringList());
}

void ConnectionStateTest::noLinkNoVehicle()
{
    QCOMPARE(text(QStringLiteral("vehicleStatus")), QStringLiteral("No Vehicle connected"));
    QCOMPARE(indicator(QStringLiteral("linkIndicator"))->property("value").toString(), QStringLiteral("Disconnected"));
    QCOMPARE(text(QStringLiteral("noVehicleNotice")), QStringLiteral("No Vehicle connected. Add and connect a link in Settings, Comm Links."));
}

void ConnectionStateTest::listeningWithoutVehicle()
{
    QVERIFY(_screen.fixture->addUdpLink(QStringLiteral("Listen link"), 9));
    QObject* link = indicator(QStringLiteral("linkIndicator"));
    QTRY_COMPARE(link->property("value").toString(), QStringLiteral("Listening"));
    QVERIFY(link->property("shownValueColor").value<QColor>() != _pal.colorGreen());
    QVERIFY2(link->property("toolTip").toString().contains(QStringLiteral("Listen link")), qPrintable(link->property("toolTip").toString()));
    QTRY_VERIFY2(text(QStringLiteral("noVehicleNotice")).startsWith(QStringLiteral("Waiting for a vehicle. Listening on Listen link")),
                 qPrintable(text(QStringLiteral("noVehicleNotice"))));
    QCOMPARE(text(QStringLiteral("vehicleStatus")), QStringLiteral("No Vehicle connected"));
}

void ConnectionStateTest::silentVehicleShowsLostThenWaiting()
{
    QVERIFY(_screen.fixture->addUdpLink(QStringLiteral("Listen link"), 9));
    FakeVehicle fake(1, 1);
    fake.setArmed(false);
    QVERIFY(_screen.fixture->connectVehicle(fake, QStringLiteral("Vehicle link")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), vehicle);
    // Heard: connected (or still in its connect sequence), in green.
    const QString status = text(QStringLiteral("vehicleStatus"));
    QVERIFY2(status == QLatin1String("Vehicle connected") || status.startsWith(QLatin1String("Connecting")), qPrintable(status));
    QCOMPARE(color(QStringLiteral("vehicleStatus")), _pal.colorGreen());
    QTRY_COMPARE(indicator(QStringLiteral("armedIndicator"))->property("value").toString(), QStringLiteral("Disarmed"));
    QVERIFY(!indicator(QStringLiteral("armedIndicator"))->property("stale").toBool());
    QCOMPARE(indicator(QStringLiteral("linkIndicator"))->property("shownValueColor").value<QColor>(), _pal.colorGreen());

    // Silent: the lost state shows while the vehicle is still in the list.
    fake.stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 3000);
    QVERIFY(_screen.fixture->manager.activeVehicle() == vehicle);
    QCOMPARE(text(QStringLiteral("vehicleStatus")), QStringLiteral("Communication lost"));
    QCOMPARE(color(QStringLiteral("vehicleStatus")), _pal.colorRed());
    QCOMPARE(indicator(QStringLiteral("linkIndicator"))->property("shownValueColor").value<QColor>(), _pal.colorRed());
    for (const char* name : { "armedIndicator", "modeIndicator", "batteryIndicator", "gpsIndicator" }) {
        QObject* stale = indicator(QString::fromLatin1(name));
        QVERIFY2(stale, name);
        QVERIFY2(stale->property("stale").toBool(), name);
        QCOMPARE(stale->property("shownValueColor").value<QColor>(), _pal.colorGrey());
    }
    QCOMPARE(indicator(QStringLiteral("armedIndicator"))->property("value").toString(), QStringLiteral("Disarmed"));
    QVERIFY(!indicator(QStringLiteral("linkIndicator"))->property("stale").toBool());

    // Removed after its disconnect time: waiting again, on the link that still listens.
    QTRY_VERIFY_WITH_TIMEOUT(_screen.fixture->manager.activeVehicle() == nullptr, 10000);
    QTRY_COMPARE(text(QStringLiteral("vehicleStatus")), QStringLiteral("No Vehicle connected"));
    QTRY_VERIFY2(text(QStringLiteral("noVehicleNotice")).startsWith(QStringLiteral("Waiting for a vehicle.")),
                 qPrintable(text(QStringLiteral("noVehicleNotice"))));
    QVERIFY(named(QStringLiteral("noVehicleNotice"))->property("visible").toBool());
    QTRY_COMPARE(indicator(QStringLiteral("linkIndicator"))->property("value").toString(), QStringLiteral("Listening"));
    QVERIFY(!indicator(QStringLiteral("armedIndicator"))->property("stale").toBool());
}

// The vehicle on the station's auto-connect UDP link goes silent: its link closes with
// it, and until the auto-connect pass opens the link again the fly view says that it
// reconnects, never that no link is there; the vehicle is heard again on the new link.
void ConnectionStateTest::lostOnTheAutoConnectLinkWaitsForItAgain()
{
    const QString addLink = QStringLiteral("No Vehicle connected. Add and connect a link in Settings, Comm Links.");
    const QString reconnecting = QStringLiteral("Waiting for a vehicle. Reconnecting the auto-connect UDP link; "
                                                "a vehicle that sends there is connected by itself.");
    const QString listening = QStringLiteral("Waiting for a vehicle. Listening on Default UDP Link (AutoConnect)");
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    probe.close();
    // The station's auto-connect, as the toolbox starts it, on a port of this test's own.
    _screen.fixture->linkHost.autoConnectUDPValue = true;
    _screen.fixture->linkHost.udpListenPortValue = port;
    QCOMPARE(text(QStringLiteral("noVehicleNotice")), addLink);
    _screen.fixture->linkManager.setToolbox(nullptr);
    QVERIFY(_screen.fixture->linkManager.autoConnectUDPActive());
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("noVehicleNotice")).startsWith(listening), 10000);

    QObject* notice = named(QStringLiteral("noVehicleNotice"));
    QStringList shown;
    TextRecorder record(notice, &shown);

    FakeVehicle fake(1, 1);
    fake.setArmed(false);
    QVERIFY(fake.addUdpTransport(port) >= 0);
    fake.startHeartbeats(100);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY(!notice->property("visible").toBool());

    fake.stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(_screen.fixture->manager.activeVehicle() == nullptr, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("noVehicleNotice")).startsWith(listening), 10000);
    // Unless the pass opened the new link while the old one was still closing (both are
    // listed for that moment), there was a time with no link, and it said it reconnects.
    const QString both = QStringLiteral("Listening on Default UDP Link (AutoConnect), Default UDP Link (AutoConnect)");
    const bool overlapped = std::any_of(shown.cbegin(), shown.cend(), [&both](const QString& text) { return text.contains(both); });
    QVERIFY2(overlapped || shown.contains(reconnecting), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(!shown.contains(addLink), qPrintable(shown.join(QLatin1Char('|'))));

    // Heard again, on the link the pass opened.
    fake.startHeartbeats(100);
    QVERIFY(_screen.fixture->waitForVehicle(1, 10000));
    QTRY_VERIFY(!notice->property("visible").toBool());
    fake.stopHeartbeats();
}

QTEST_MAIN(ConnectionStateTest)
#include "ConnectionStateTest.moc"

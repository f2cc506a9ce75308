/*
 * Drives the pairing popup of the tool bar with mouse and key events and checks both ends: what is
 * on screen, and the request body that reaches a local HTTP server playing the radio box. The host
 * object supplies the addresses and the setting that permits pairing, so it is filled in before
 * setToolbox makes the pairing manager. From there the typed key goes from the field to the
 * manager, out as a POST, and comes back as a status the popup shows. The window belongs to the
 * test class and is deleted before the screen closes.
 */
#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include "Fact.h"
#include "PairingManager.h"
#include "../Utility/LoopbackHttpServer.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The tool bar's radio pairing indicator and its popup, used as an operator
// does, over the vehicle manager's real pairing manager and a loopback fake of
// the radio box's "sysinfo" service at 127.0.0.3. No vehicle is connected: the
// typed key is written into the radio box's radio ("Manually paired").
namespace {

// Answers questions about addresses and settings with the test's own values. A setting other than
// AutoConnectKestrum goes on to the base class.
class RadioBoxHost : public RecordingVehicleHost
{
public:
    RadioBoxHost() { kestrum.setRawValue(true); }
    QString radioBoxAddress() override { return radioBox; }
    QString vehicleComputerAddress() override { return QStringLiteral("127.0.0.2:9"); }
    // The Kestrum radio setting is on: the station pairs only then.
    Fact* settingFact(Setting setting) override
    {
        return setting == AutoConnectKestrum ? &kestrum : RecordingVehicleHost::settingFact(setting);
    }
    // Empty until the test knows the server's port. It is read on each call, so a change is seen
    // by the next caller.
    QString radioBox;
    Fact kestrum { 0, QStringLiteral("autoConnectKestrum"), FactMetaData::Bool };
};

} // namespace

class PairIndicatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void typeKeyAndPair();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
    QQuickWindow*       _window = nullptr;
};

void PairIndicatorTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("PairIndicatorTest"));
}

void PairIndicatorTest::cleanup()
{
    // The tool bar is only a visual child of the window, not owned by it, so it outlives the
    // window and is left for _screen to close.
    delete _window;
    _window = nullptr;
    QCOMPARE(_screen.close(), QStringList());
    setVehicleHost(nullptr);
}

// Looks below the created item first, then below the window's content item, because an open
// popup's contents are placed in the window and not under the tool bar.
QQuickItem* PairIndicatorTest::_item(const QString& name) const
{
    QObject* found = findNamed(_screen.item, name);
    if (!found && _window) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void PairIndicatorTest::_click(const QString& name)
{
    QQuickItem* item = _item(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
    QTest::qWait(50);
    clickItem(_window, item);
}

void PairIndicatorTest::typeKeyAndPair()
{
    // The server's handler holds both variables by reference, so they are declared ahead of it and
    // outlive it. A POST changes the signature from "old" to "new", and later reads of either
    // radio's configuration return the new one.
    QByteArray config = R"({"enc_key_sig": "old"})";
    QByteArray posted;
    LoopbackHttpServer box(
        [&](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.path == "/api/sysinfo/v1.0/radio_wired_status") {
                response.body = R"({"Kestrum-A": true, "Kestrum-B": true})";
            } else if (request.path.endsWith("_config")) {
                if (request.method == "POST") {
                    posted = request.body;
                    config = R"({"enc_key_sig": "new"})";
                }
                response.body = config;
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress(QStringLiteral("127.0.0.3")), 0);
    QVERIFY(box.isListening());

    _screen.openFixture();
    RadioBoxHost host;
    // Port 0 above lets the system choose a free port, which is known only once the server
    // listens.
    host.radioBox = QStringLiteral("127.0.0.3:%1").arg(box.port());
    // As the program does when the toolbox is set: the vehicle manager makes its pairing manager.
    _screen.fixture->manager.setToolbox(nullptr);
    PairingManager* manager = _screen.fixture->manager.pairingManager();
    QVERIFY(manager);
    QCOMPARE(_screen.fixture->manager.property("pairingManager").value<PairingManager*>(), manager);

    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/toolbar/ToolBarIndicators.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _window = new QQuickWindow;
    _window->resize(900, 420);
    auto* bar = qobject_cast<QQuickItem*>(_screen.item);
    bar->setParentItem(_window->contentItem());
    bar->setPosition(QPointF(10, 10));
    _window->setColor(Qt::black);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    QTRY_COMPARE(manager->pairingStatus(), PairingManager::PairingStatus::NO_VEHICLE_INFO);
    QTRY_VERIFY(_item(QStringLiteral("pairIndicator"))->isVisible());
    QCOMPARE(_item(QStringLiteral("pairIndicator"))->property("value").toString(), QStringLiteral("Pair"));

    _click(QStringLiteral("pairIndicator"));
    QTRY_VERIFY(_item(QStringLiteral("pairKeyField")));
    QTRY_COMPARE(_item(QStringLiteral("pairRadioStatus1"))->property("text").toString(), QStringLiteral("No vehicle info"));
    QVERIFY(!_item(QStringLiteral("pairButton"))->isEnabled());        // no key yet
    QVERIFY(!_item(QStringLiteral("pairWaiting"))->isVisible());       // no vehicle: nothing to wait for
    QCOMPARE(_item(QStringLiteral("pairKeyField"))->property("echoMode").toInt(), 2);   // masked

    _click(QStringLiteral("pairKeyField"));
    for (const char c : QByteArray("k3strum")) {
        if (c) {
            QTest::keyClick(_window, c);
        }
    }
    // Key events reach the manager through the field, so the key is awaited there before the
    // button that depends on it is clicked.
    QTRY_COMPARE(manager->encryptionKey(), QStringLiteral("k3strum"));
    QTRY_VERIFY(_item(QStringLiteral("pairButton"))->isEnabled());
    _click(QStringLiteral("pairButton"));
    QTRY_COMPARE(manager->pairingStatus(), PairingManager::PairingStatus::MANUALLY_PAIRED);
    // Compared byte for byte: the four-space indent and the closing line break count as well as
    // the key.
    QCOMPARE(posted, QByteArray("{\n    \"encryption_key\": \"k3strum\"\n}\n"));
    QTRY_COMPARE(_item(QStringLiteral("pairRadioStatus0"))->property("text").toString(), QStringLiteral("Manually paired"));
    QTRY_VERIFY(!_item(QStringLiteral("pairButton"))->isVisible());
    QVERIFY(!_item(QStringLiteral("pairBusy"))->isVisible());

    const QImage shot = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("pairIndicator"));
    QQuickItem* row = _item(QStringLiteral("pairRadio0"));
    QVERIFY(row);
    // The row's own rectangle is turned into window coordinates, so the colours counted are those
    // of the row and not of the whole picture.
    const QRectF area = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    QVERIFY2(coloursIn(shot, area) > 4, qPrintable(QString::number(coloursIn(shot, area))));
}

QTEST_MAIN(PairIndicatorTest)
#include "PairIndicatorTest.moc"

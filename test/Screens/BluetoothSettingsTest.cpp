/*
 * Runs the link settings page in a real window against a LinkManager and a substitute Bluetooth
 * backend. A test first arranges the backend flags and the stored settings, then calls _open(),
 * which loads the links and builds the page, so later changes to the stored links would not be
 * loaded. From there it finds items by object name, clicks them or invokes the page's functions,
 * and compares QML properties, the configuration object and QSettings. The backend instance and
 * the ScreensGlobal pointers are process-wide, so init() and cleanup() set and clear them around
 * each test.
 */
#include "ScreensTestSupport.h"

#include "BluetoothLink.h"
#include "comm/links/FakeBluetoothBackend.h"
#include "comm/links/TestLinkHost.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The Bluetooth link editor on the "Comm Links" page, used as an operator does:
// Add Bluetooth, Scan, pick the module, Save. The machine has no adapter, so
// the discovery and the RFCOMM socket come from the socket-pair backend.
class BluetoothSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scanPickAndSave();
    void withoutAdapterNothingIsOffered();

private:
    QString _open();
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    void _picture(const QString& name);
    QObject* _editor() const;

    ScreensEnvironment* _env = nullptr;
    // Held by value, so it outlives the tests that install its address; init() resets the flags a
    // test may have changed.
    SocketPairBackend   _backend;
    TestLinkHost*       _host = nullptr;
    LinkManager*        _manager = nullptr;
    RecordingEngine*    _engine = nullptr;
    QQuickItem*         _page = nullptr;
    QQuickWindow*       _window = nullptr;
};

void BluetoothSettingsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("BluetoothSettingsTest"));
    ScreensGlobal::settings = makeSettingsManager();
}

void BluetoothSettingsTest::cleanupTestCase()
{
    // Torn down in reverse of initTestCase(): the settings manager goes while the environment it
    // was made in still exists.
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void BluetoothSettingsTest::init()
{
    // With the stored links gone, the link a test saves gets index 0, which is why the checks can
    // read "Link0".
    QSettings().remove(QStringLiteral("LinkConfigurations"));
    _backend.available = true;
    // Matches the address of the first device announced in scanPickAndSave(), the one it later
    // connects to.
    _backend.reachable = QStringList{ QStringLiteral("00:1A:7D:DA:71:13") };
    BluetoothBackend::setInstance(&_backend);
    _host = new TestLinkHost;
    _host->autoConnectUDPValue = false;
}

void BluetoothSettingsTest::cleanup()
{
    // The page is only a visual child of the window's content item, so deleting the window does
    // not delete it and it needs its own delete.
    delete _window;
    _window = nullptr;
    delete _page;
    _page = nullptr;
    // Runs pending deleteLater() calls while the engine still exists, so that messages they cause
    // are still in the list copied next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList messages = _engine ? _engine->messages : QStringList();
    delete _engine;
    _engine = nullptr;
    if (_manager) {
        _manager->disconnectAll();
    }
    delete _manager;
    _manager = nullptr;
    ScreensGlobal::links = nullptr;
    delete _host;
    _host = nullptr;
    BluetoothBackend::setInstance(nullptr);
    // Compared last because a failing QCOMPARE returns at once and would skip the teardown above.
    QCOMPARE(messages, QStringList());
}

// Returns an empty string on success, otherwise the reason. After a failure the objects made so
// far stay in the members for cleanup() to delete.
QString BluetoothSettingsTest::_open()
{
    _manager = new LinkManager(nullptr, nullptr);
    _manager->loadLinkConfigurationList();
    ScreensGlobal::links = _manager;
    _engine = new RecordingEngine;
    QString error;
    _page = qobject_cast<QQuickItem*>(_engine->create(QUrl(QStringLiteral("qrc:/qml/LinkSettings.qml")), &error));
    if (!_page) {
        return error;
    }
    _window = new QQuickWindow;
    _window->resize(900, 1000);
    _page->setParentItem(_window->contentItem());
    _page->setSize(QSizeF(900, 1000));
    _window->show();
    return QTest::qWaitForWindowExposed(_window) ? QString() : QStringLiteral("window not exposed");
}

// Null when no object has the name or when it is not a visual item; tests also use the null to
// prove that a control is absent.
QQuickItem* BluetoothSettingsTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findNamed(_page, name));
}

// Waits for the item to become visible and enabled before clicking. A failed check leaves only
// this helper: the test is marked failed, but its next line still runs.
void BluetoothSettingsTest::_click(const QString& name)
{
    QQuickItem* item = _item(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
    QTest::qWait(50);      // the layouts place a newly shown item on the next frame
    clickItem(_window, item);
}

// Null until the loader has created its item, so callers poll it with QTRY_VERIFY after starting
// an edit.
QObject* BluetoothSettingsTest::_editor() const
{
    QObject* loader = findNamed(_page, QStringLiteral("linkTypeEditor"));
    return loader ? loader->property("item").value<QObject*>() : nullptr;
}

void BluetoothSettingsTest::_picture(const QString& name)
{
    const QImage shot = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
    QCOMPARE(shot.size(), QSize(900, 1000));
    // The device list is drawn: its area is not one flat colour.
    QQuickItem* list = _item(QStringLiteral("bluetoothDeviceList"));
    QVERIFY(list);
    // Scene coordinates are window coordinates, which is how the picture is addressed.
    const QRectF area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QVERIFY(area.height() > 20);
    QVERIFY2(coloursIn(shot, area) > 4, qPrintable(QString::number(coloursIn(shot, area))));
}

void BluetoothSettingsTest::scanPickAndSave()
{
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    _click(QStringLiteral("addButton3"));
    QTRY_VERIFY(_editor());
    // The pointer is used again after saving, for connectLink and link(), so the page has to keep
    // this object alive through saveEdit.
    auto* config = qobject_cast<BluetoothConfiguration*>(_editor()->property("editConfig").value<QObject*>());
    QVERIFY(config);
    QVERIFY(_editor()->property("hasError").toBool());          // no device yet

    _click(QStringLiteral("bluetoothScanButton"));
    // Checked without waiting: the click itself must start the scan.
    QVERIFY(config->scanning());
    QTRY_COMPARE(_item(QStringLiteral("bluetoothScanButton"))->property("text").toString(), QStringLiteral("Stop Scan"));
    QVERIFY(_item(QStringLiteral("bluetoothScanIndicator"))->isVisible());
    // Announcement order decides the rows: "Telemetry" comes first and becomes bluetoothDevice0,
    // "Headset" follows it.
    emit _backend.discovery->deviceDiscovered(
        QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:13")), QStringLiteral("Telemetry"), 0x1F00));
    emit _backend.discovery->deviceDiscovered(
        QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:44")), QStringLiteral("Headset"), 0x0400));
    emit _backend.discovery->finished();
    QTRY_COMPARE(_item(QStringLiteral("bluetoothScanButton"))->property("text").toString(), QStringLiteral("Scan"));

    _click(QStringLiteral("bluetoothDevice0"));
    QTRY_COMPARE(config->devName(), QStringLiteral("Telemetry"));
    QCOMPARE(_item(QStringLiteral("bluetoothAddress"))->property("text").toString(), QStringLiteral("00:1A:7D:DA:71:13"));
    QVERIFY(!_editor()->property("hasError").toBool());
    findNamed(_page, QStringLiteral("linkNameField"))->setProperty("text", QStringLiteral("Module"));
    _picture(QStringLiteral("bluetoothSettings"));

    // Untyped QML functions return QVariant, so the return argument must be one too. If the call
    // fails, saved stays invalid, toBool() gives false and the next check fails.
    QVariant saved;
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    QVERIFY(saved.toBool());
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/type")).toInt(), int(LinkConfiguration::TypeBluetooth));
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/deviceName")).toString(), QStringLiteral("Telemetry"));
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/address")).toString(), QStringLiteral("00:1A:7D:DA:71:13"));

    // Connect from the page: the link reaches the module over the socket pair.
    QMetaObject::invokeMethod(_page, "connectLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(config)));
    // Connecting is asynchronous: first the link object appears, then it reports connected, so
    // both are polled.
    QTRY_VERIFY(config->link());
    QTRY_VERIFY(config->link()->isConnected());
}

void BluetoothSettingsTest::withoutAdapterNothingIsOffered()
{
    // Has to precede _open(), since the page is built there; init() has already set the flag to
    // true.
    _backend.available = false;
    {
        // The block destroys the QSettings object, which writes out its changes, before _open()
        // loads the list. A count of 1 goes with the single entry Link0.
        QSettings settings;
        settings.setValue(QStringLiteral("LinkConfigurations/count"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/type"), int(LinkConfiguration::TypeBluetooth));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/name"), QStringLiteral("Module"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/deviceName"), QStringLiteral("Telemetry"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/address"), QStringLiteral("00:1A:7D:DA:71:13"));
    }
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The button must be missing from the page altogether; a hidden one would still be found and
    // fail here.
    QVERIFY(!_item(QStringLiteral("addButton3")));

    // The stored link still opens in its editor, which says why it cannot scan.
    auto* model = qobject_cast<QmlObjectListModel*>(_manager->property("linkConfigurations").value<QObject*>());
    QCOMPARE(model->count(), 1);
    QVariant copy;
    QMetaObject::invokeMethod(_page, "startEdit", Q_RETURN_ARG(QVariant, copy),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(model->get(0))));
    QTRY_VERIFY(_editor());
    QVERIFY(_item(QStringLiteral("bluetoothNotAvailable"))->isVisible());
    QVERIFY(!_item(QStringLiteral("bluetoothScanButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("bluetoothDeviceName"))->property("text").toString(), QStringLiteral("Telemetry"));
    QMetaObject::invokeMethod(_page, "cancelEdit");
}

// The Q_OBJECT class is defined in this source, so its moc output is included below; without it
// the program would not link.
QTEST_MAIN(BluetoothSettingsTest)
#include "BluetoothSettingsTest.moc"

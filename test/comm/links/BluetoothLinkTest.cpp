/*
 * Checks the Bluetooth configuration and link against a fake backend, except for the last test,
 * which turns to the program's own. A test emits discovery signals by hand, picks a device by its
 * name and connects a link whose stream ends in a local socket, which the test reads and writes as
 * the device. One backend object serves the whole run, so its settings are put back before each
 * test. The fake queues its connected and error signals, so they arrive once the event loop runs
 * and have to be waited for.
 */
#include "BluetoothLink.h"
#include "FakeBluetoothBackend.h"
#include "LinkManager.h"
#include "QmlObjectListModel.h"
#include "TestLinkHost.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class BluetoothLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() before and cleanup() after each test slot, while initTestCase() runs
    // once ahead of them all.
    void init();
    void cleanup();

    void discoveryListsNamedDevicesOnce();
    void sameNameTwoAddressesSelectsFirst();
    void unknownNameChangesNothing();
    void startScanWhileScanningRestarts();
    void stopScanWhenIdleDoesNothing();
    void failedScanEnds();
    void settingsWriteAndLoadBothKeys();
    void copiesKeepTheDevice();
    void settingsTitleFollowsAvailability();
    void storedEntryLoadsThroughLinkManager();

    void connectsToSerialPortServiceAndCarriesBytes();
    void unreachableDeviceReportsErrorAfterConnectReturnsTrue();
    void peerCloseIsNotReported();
    void emptyReadyReadEmitsNothing();
    void partialWritesAreCompleted();
    void writeThatStopsReportsOnlyWhatWentOut();
    void writeWithoutSocketDoesNothing();
    void updateSettingsRestartsOnlyConnectedLink();
    void qtBackendWithoutAdapter();

private:
    static QBluetoothDeviceInfo device(const QString& name, const QString& address);
    // The caller owns the returned link; it is null when the connection does not come up.
    BluetoothLink* makeConnectedLink();

    QTemporaryDir                      _settingsDir;
    // Declared before _config, so it is destroyed after it, and a configuration still held at the
    // end does not outlive its backend.
    SocketPairBackend                  _backend;
    QSharedPointer<LinkConfiguration>  _config;
    // The same object as _config, kept under its own type to spare casts; _config owns it, so this
    // pointer must be cleared whenever _config lets go.
    BluetoothConfiguration*            _btConfig = nullptr;
};

// Default-constructed QSettings objects take their file from the organization, the application
// name and the default format, so all of these are set before any test makes one. The user path
// points into the temporary directory, which keeps the run away from the real settings of whoever
// starts it.
void BluetoothLinkTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("BluetoothLinkTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
}

void BluetoothLinkTest::init()
{
    // Tests change these fields, so each is set back here; a write budget used up by one test
    // would otherwise make the writes of the next one fail.
    _backend.available = true;
    _backend.reachable = QStringList{ QStringLiteral("00:1A:7D:DA:71:13") };
    _backend.writeChunk = 0;
    _backend.writeBudget = -1;
    // The fake goes in before the configuration is made, so the configuration meets it from the
    // start.
    BluetoothBackend::setInstance(&_backend);
    _btConfig = new BluetoothConfiguration(QStringLiteral("bt"));
    _config.reset(_btConfig);
}

void BluetoothLinkTest::cleanup()
{
    // The configuration is released while the fake is still installed, in the reverse order of
    // init().
    _config.reset();
    _btConfig = nullptr;
    BluetoothBackend::setInstance(nullptr);
}

// Builds what a discovery reports. The class of device is the same for every call, so entries
// differ by name and address alone.
QBluetoothDeviceInfo BluetoothLinkTest::device(const QString& name, const QString& address)
{
    return QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0x1F00);
}

// Four reports lead to one entry: the repeated device, the one without a name and the invalid one
// must all be passed over, without a further change signal.
void BluetoothLinkTest::discoveryListsNamedDevicesOnce()
{
    QSignalSpy namesSpy(_btConfig, &BluetoothConfiguration::nameListChanged);
    QSignalSpy scanningSpy(_btConfig, &BluetoothConfiguration::scanningChanged);
    _btConfig->startScan();
    QVERIFY(_btConfig->scanning());
    QCOMPARE(scanningSpy.count(), 1);
    QCOMPARE(_backend.discovery->starts, 1);
    // Drops whatever the start of the scan emitted, so that the count below covers the reports
    // alone.
    namesSpy.clear();

    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    emit _backend.discovery->deviceDiscovered(device(QString(), QStringLiteral("00:1A:7D:DA:71:14")));
    emit _backend.discovery->deviceDiscovered(QBluetoothDeviceInfo());
    QCOMPARE(_btConfig->nameList(), QStringList{ QStringLiteral("Telemetry") });
    QCOMPARE(namesSpy.count(), 1);

    emit _backend.discovery->finished();
    QVERIFY(!_btConfig->scanning());
    QCOMPARE(scanningSpy.count(), 2);
    QCOMPARE(_btConfig->nameList(), QStringList{ QStringLiteral("Telemetry") });   // the list stays after the scan
}

// Two modules of one model often share a name. Both stay in the list, since their addresses
// differ, and choosing by name takes the one found first.
void BluetoothLinkTest::sameNameTwoAddressesSelectsFirst()
{
    _btConfig->startScan();
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("HC-05"), QStringLiteral("00:1A:7D:DA:71:20")));
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("HC-05"), QStringLiteral("00:1A:7D:DA:71:21")));
    QCOMPARE(_btConfig->nameList(), (QStringList{ QStringLiteral("HC-05"), QStringLiteral("HC-05") }));

    QSignalSpy nameSpy(_btConfig, &BluetoothConfiguration::devNameChanged);
    QSignalSpy addressSpy(_btConfig, &BluetoothConfiguration::addressChanged);
    _btConfig->setDevName(QStringLiteral("HC-05"));
    QCOMPARE(_btConfig->devName(), QStringLiteral("HC-05"));
    QCOMPARE(_btConfig->address(), QStringLiteral("00:1A:7D:DA:71:20"));
    QCOMPARE(nameSpy.count(), 1);
    QCOMPARE(addressSpy.count(), 1);
}

// Names are matched with their case: "telemetry" is not "Telemetry", so the earlier choice must
// stay and neither signal may fire.
void BluetoothLinkTest::unknownNameChangesNothing()
{
    _btConfig->startScan();
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    _btConfig->setDevName(QStringLiteral("Telemetry"));
    QSignalSpy nameSpy(_btConfig, &BluetoothConfiguration::devNameChanged);
    QSignalSpy addressSpy(_btConfig, &BluetoothConfiguration::addressChanged);
    _btConfig->setDevName(QStringLiteral("telemetry"));
    QCOMPARE(_btConfig->devName(), QStringLiteral("Telemetry"));
    QCOMPARE(_btConfig->address(), QStringLiteral("00:1A:7D:DA:71:13"));
    QCOMPARE(nameSpy.count() + addressSpy.count(), 0);
}

void BluetoothLinkTest::startScanWhileScanningRestarts()
{
    _btConfig->startScan();
    // A guarded pointer, so that the comparison after the restart would also notice an agent that
    // had been deleted in between.
    QPointer<SocketPairBackend::Discovery> first = _backend.discovery;
    emit first->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));

    QSignalSpy namesSpy(_btConfig, &BluetoothConfiguration::nameListChanged);
    QSignalSpy scanningSpy(_btConfig, &BluetoothConfiguration::scanningChanged);
    _btConfig->startScan();
    QCOMPARE(_backend.discovery.data(), first.data());     // the same agent, stopped and started again
    QCOMPARE(first->stops, 1);
    QCOMPARE(first->starts, 2);
    // The restart empties the list, which accounts for the single list signal. Scanning stays true
    // throughout, so no scanning signal is expected.
    QVERIFY(_btConfig->nameList().isEmpty());
    QCOMPARE(namesSpy.count(), 1);
    QCOMPARE(scanningSpy.count(), 0);
}

void BluetoothLinkTest::stopScanWhenIdleDoesNothing()
{
    QSignalSpy scanningSpy(_btConfig, &BluetoothConfiguration::scanningChanged);
    _btConfig->stopScan();
    QCOMPARE(scanningSpy.count(), 0);

    _btConfig->startScan();
    QPointer<SocketPairBackend::Discovery> agent = _backend.discovery;
    _btConfig->stopScan();
    QCOMPARE(agent->stops, 1);
    QVERIFY(!_btConfig->scanning());
    // One signal for the start and one for the stop; the idle stop before them added none.
    QCOMPARE(scanningSpy.count(), 2);
    // A deferred delete takes effect when control returns to the event loop, so the guarded
    // pointer turns null a little later and is polled.
    QTRY_VERIFY(agent.isNull());       // deleted later
}

// An adapter that fails the inquiry never reports the end of the scan: the
// scan must end anyway, or the page shows it running for ever.
void BluetoothLinkTest::failedScanEnds()
{
    QSignalSpy scanningSpy(_btConfig, &BluetoothConfiguration::scanningChanged);
    _btConfig->startScan();
    QPointer<SocketPairBackend::Discovery> agent = _backend.discovery;
    // The text must match the warning exactly, with the quotes that qWarning puts around a
    // QString. Qt Test also fails the test if an announced message does not appear.
    QTest::ignoreMessage(QtWarningMsg, "Bluetooth device discovery failed: \"Input/output error\"");
    emit agent->error(QStringLiteral("Input/output error"));
    QVERIFY(!_btConfig->scanning());
    QCOMPARE(scanningSpy.count(), 2);
    QTRY_VERIFY(agent.isNull());

    // A new scan can start afterwards.
    _btConfig->startScan();
    QVERIFY(_btConfig->scanning());
    QVERIFY(_backend.discovery);
    QCOMPARE(_backend.discovery->starts, 1);
}

void BluetoothLinkTest::settingsWriteAndLoadBothKeys()
{
    _btConfig->startScan();
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    _btConfig->setDevName(QStringLiteral("Telemetry"));

    QSettings settings;
    // The tests share one settings file, so entries left by another test are removed first.
    settings.clear();
    _btConfig->saveSettings(settings, QStringLiteral("Links/Link0"));
    settings.beginGroup(QStringLiteral("Links/Link0"));
    // Comparing the whole key list, not just the two values, makes the test fail on an extra key
    // as well as on a missing one.
    QCOMPARE(settings.childKeys(), (QStringList{ QStringLiteral("address"), QStringLiteral("deviceName") }));
    QCOMPARE(settings.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Telemetry"));
    QCOMPARE(settings.value(QStringLiteral("address")).toString(), QStringLiteral("00:1A:7D:DA:71:13"));
    // The group must be closed before loading, because loadSettings() is given the full path and
    // an open group would be put in front of it.
    settings.endGroup();

    BluetoothConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(settings, QStringLiteral("Links/Link0"));
    QCOMPARE(loaded.devName(), QStringLiteral("Telemetry"));
    QCOMPARE(loaded.address(), QStringLiteral("00:1A:7D:DA:71:13"));

    // A group without the keys keeps what the configuration holds.
    loaded.loadSettings(settings, QStringLiteral("Links/Empty"));
    QCOMPARE(loaded.devName(), QStringLiteral("Telemetry"));
    QCOMPARE(loaded.address(), QStringLiteral("00:1A:7D:DA:71:13"));
}

// Covers both ways of copying: a duplicate made through the base class, which must still be a
// Bluetooth configuration, and copying into an existing object, which takes over the name too, so
// "target" becomes "bt".
void BluetoothLinkTest::copiesKeepTheDevice()
{
    _btConfig->startScan();
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    _btConfig->setDevName(QStringLiteral("Telemetry"));
    _btConfig->setAutoConnect(true);

    QScopedPointer<LinkConfiguration> copy(LinkConfiguration::duplicateSettings(_btConfig));
    auto* btCopy = qobject_cast<BluetoothConfiguration*>(copy.data());
    QVERIFY(btCopy);
    QCOMPARE(btCopy->address(), QStringLiteral("00:1A:7D:DA:71:13"));
    QVERIFY(btCopy->nameList().isEmpty());     // discovered lists are not copied
    QVERIFY(!btCopy->scanning());

    BluetoothConfiguration target(QStringLiteral("target"));
    target.copyFrom(_btConfig);
    QCOMPARE(target.devName(), QStringLiteral("Telemetry"));
    QCOMPARE(target.name(), QStringLiteral("bt"));
}

// Availability is switched after the configuration was made, so the title has to be worked out
// when it is asked for. The page address is the same in both cases.
void BluetoothLinkTest::settingsTitleFollowsAvailability()
{
    QCOMPARE(_btConfig->settingsTitle(), QStringLiteral("Bluetooth Link Settings"));
    _backend.available = false;
    QCOMPARE(_btConfig->settingsTitle(), QStringLiteral("Bluetooth Not Available"));
    QCOMPARE(_btConfig->settingsURL(), QStringLiteral("BluetoothSettings.qml"));
}

void BluetoothLinkTest::storedEntryLoadsThroughLinkManager()
{
    {
        // The inner scope ends this object before the manager loads; its destructor writes pending
        // changes out.
        QSettings settings;
        settings.clear();
        // The count tells the manager how many LinkN groups to read, so a count of 1 goes with
        // Link0.
        settings.setValue(QStringLiteral("LinkConfigurations/count"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/type"), int(LinkConfiguration::TypeBluetooth));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/name"), QStringLiteral("Module"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/deviceName"), QStringLiteral("Telemetry"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/address"), QStringLiteral("00:1A:7D:DA:71:13"));
    }
    TestLinkHost host;
    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    auto* configurations = manager.property("linkConfigurations").value<QmlObjectListModel*>();
    QVERIFY(configurations);
    QCOMPARE(configurations->count(), 1);
    auto* loaded = qobject_cast<BluetoothConfiguration*>(configurations->get(0));
    QVERIFY(loaded);
    QCOMPARE(loaded->name(), QStringLiteral("Module"));
    QCOMPARE(loaded->devName(), QStringLiteral("Telemetry"));
    QCOMPARE(loaded->address(), QStringLiteral("00:1A:7D:DA:71:13"));
    QVERIFY(manager.isBluetoothAvailable());

    // The manager makes a Bluetooth link of it, connected through the socket pair.
    LinkInterface* link = manager.createConnectedLink(QStringLiteral("Module"));
    QVERIFY(qobject_cast<BluetoothLink*>(link));
    // The fake announces the connection through the event loop, so the link may not be connected
    // yet when createConnectedLink() returns.
    QTRY_VERIFY(link->isConnected());
    manager.disconnectAll();
}

// Takes the route a user would: scan, choose the device by name, connect. Failure is returned as
// null because QVERIFY contains a plain return and cannot be used in a function with a result;
// callers check the pointer themselves.
BluetoothLink* BluetoothLinkTest::makeConnectedLink()
{
    _btConfig->startScan();
    emit _backend.discovery->deviceDiscovered(device(QStringLiteral("Telemetry"), QStringLiteral("00:1A:7D:DA:71:13")));
    _btConfig->setDevName(QStringLiteral("Telemetry"));
    auto* link = new BluetoothLink(_config);
    // The spy must exist before _connect(), or a quick connected signal could be missed.
    QSignalSpy connectedSpy(link, &LinkInterface::connected);
    if (!link->_connect() || !QTest::qWaitFor([&]() { return connectedSpy.count() == 1; }, 3000)) {
        delete link;
        return nullptr;
    }
    return link;
}

void BluetoothLinkTest::connectsToSerialPortServiceAndCarriesBytes()
{
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    QVERIFY(link->isConnected());
    QCOMPARE(_backend.stream->requestedAddress.toString(), QStringLiteral("00:1A:7D:DA:71:13"));
    QCOMPARE(_backend.stream->requestedUuid, QBluetoothUuid(quint16(0x1101)));
    QVERIFY(!link->isRunning());                 // no thread of its own
    QCOMPARE(link->thread(), QThread::currentThread());

    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    _backend.device->write("\xfd\x09from vehicle");
    _backend.device->flush();
    QTRY_VERIFY(!bytesSpy.isEmpty());
    QByteArray received;
    // A stream keeps no message borders, so the bytes may come in several signals; the pieces are
    // joined before they are compared. The payload is the second argument.
    for (const QList<QVariant>& args : bytesSpy) {
        received += args.at(1).toByteArray();
    }
    QCOMPARE(received, QByteArray("\xfd\x09from vehicle"));

    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    link->writeBytesThreadSafe("to vehicle", 10);
    QTRY_COMPARE(sentSpy.count(), 1);
    QByteArray got;
    // The condition is evaluated again on each try and readAll() removes what it returns, so the
    // bytes are gathered in got; a plain readAll() would lose those of earlier tries.
    QTRY_VERIFY((got += _backend.device->readAll()).size() >= 10);
    QCOMPARE(got, QByteArray("to vehicle"));

    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    link->_disconnect();
    QCOMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!link->isConnected());
}

void BluetoothLinkTest::unreachableDeviceReportsErrorAfterConnectReturnsTrue()
{
    auto* link = new BluetoothLink(_config);      // no device chosen: an empty address
    QScopedPointer<BluetoothLink> owner(link);
    QSignalSpy errorSpy(link, &LinkInterface::communicationError);
    QSignalSpy connectedSpy(link, &LinkInterface::connected);
    // A true result means that the attempt has begun, not that it succeeded; the failure follows
    // as a signal.
    QVERIFY(link->_connect());
    QVERIFY(!link->isConnected());
    // The 2 is the value of QBluetoothSocket::HostNotFoundError, which the fake reports for an
    // address that is not in its reachable list.
    QTest::ignoreMessage(QtWarningMsg, "Bluetooth error 2");
    QTRY_COMPARE(errorSpy.count(), 1);
    QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("Bluetooth Link Error"));
    QCOMPARE(errorSpy.at(0).at(1).toString(), QStringLiteral("Host not found"));
    QCOMPARE(connectedSpy.count(), 0);
    QVERIFY(!link->isConnected());
}

// Pins a difference that callers depend on: _disconnect() emits disconnected, but when the device
// closes its end the link merely stops being connected, leaving a warning and no signal.
void BluetoothLinkTest::peerCloseIsNotReported()
{
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QTest::ignoreMessage(QtWarningMsg, "Bluetooth disconnected");
    _backend.device->close();
    QTRY_VERIFY(!link->isConnected());
    QCOMPARE(disconnectedSpy.count(), 0);
    QCOMPARE(errorSpy.count(), 0);
}

void BluetoothLinkTest::emptyReadyReadEmitsNothing()
{
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    // Called directly, with nothing waiting in the stream, as happens when a readyRead comes after
    // the data has already been taken.
    link->readBytes();
    QCOMPARE(bytesSpy.count(), 0);
}

// A module that takes three bytes per write still gets every byte, in order.
void BluetoothLinkTest::partialWritesAreCompleted()
{
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    _backend.writeChunk = 3;
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    // The length is given because the packet contains zero bytes, and a QByteArray made from the
    // bare literal would end at the first one. At three bytes a call, the 19 bytes need six full
    // writes and one of a single byte.
    const QByteArray packet("\xfd\x09\x00\x00\x07\x01\x01\x00\x00\x00heartbeat", 19);
    link->_writeBytes(packet);
    // One signal with the whole packet, not one for each partial write.
    QCOMPARE(sentSpy.count(), 1);
    QCOMPARE(sentSpy.at(0).at(1).toByteArray(), packet);
    QByteArray got;
    QTRY_VERIFY((got += _backend.device->readAll()).size() >= packet.size());
    QCOMPARE(got, packet);
}

// With 4 bytes a call and a budget of 6, the ten bytes go out as 4, then 2, and the third call
// returns -1. The link must report "012345" and warn about the rest.
void BluetoothLinkTest::writeThatStopsReportsOnlyWhatWentOut()
{
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    _backend.writeChunk = 4;
    _backend.writeBudget = 6;
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    QTest::ignoreMessage(QtWarningMsg, "Bluetooth write error 6 of 10 bytes written");
    link->_writeBytes("0123456789");
    QCOMPARE(sentSpy.count(), 1);
    QCOMPARE(sentSpy.at(0).at(1).toByteArray(), QByteArray("012345"));

    // The budget is now 0, so the first call already fails: nothing went out, and the signal count
    // stays at 1.
    QTest::ignoreMessage(QtWarningMsg, "Bluetooth write error 0 of 3 bytes written");
    link->_writeBytes("abc");
    QCOMPARE(sentSpy.count(), 1);
}

void BluetoothLinkTest::writeWithoutSocketDoesNothing()
{
    BluetoothLink link(_config);
    QSignalSpy sentSpy(&link, &LinkInterface::bytesSent);
    link._writeBytes("abc");
    QCOMPARE(sentSpy.count(), 0);
}

void BluetoothLinkTest::updateSettingsRestartsOnlyConnectedLink()
{
    {
        BluetoothLink idle(_config);
        // The backend's stream pointer is null as long as no link has asked for a stream, so it
        // shows whether the idle link tried to connect.
        QVERIFY(!_backend.stream);
        _btConfig->updateSettings();
        QVERIFY(!_backend.stream);          // not connected: nothing restarts
    }
    QScopedPointer<BluetoothLink> link(makeConnectedLink());
    QVERIFY(link);
    QPointer<SocketPairBackend::Stream> first = _backend.stream;
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    QSignalSpy connectedSpy(link.data(), &LinkInterface::connected);
    _btConfig->updateSettings();
    QCOMPARE(disconnectedSpy.count(), 1);
    // Holds whether the old stream is already destroyed, which makes first null, or still waits
    // for its deletion. The disconnect is seen at once, while the new connection needs the event
    // loop.
    QVERIFY(_backend.stream.data() != first.data());
    QTRY_COMPARE(connectedSpy.count(), 1);
    QVERIFY(link->isConnected());
}

// The program's own backend on this machine, which has no adapter: nothing is
// offered as available, a scan ends by itself, and a link reports its error.
void BluetoothLinkTest::qtBackendWithoutAdapter()
{
    // Takes out the fake that init() installed. The configuration was made while the fake was in
    // place, so the title below also shows that the backend is looked up on each request.
    BluetoothBackend::setInstance(nullptr);
    if (BluetoothBackend::instance()->isAvailable()) {
        QSKIP("This machine has a Bluetooth adapter");
    }
    QCOMPARE(_btConfig->settingsTitle(), QStringLiteral("Bluetooth Not Available"));

    QSignalSpy scanningSpy(_btConfig, &BluetoothConfiguration::scanningChanged);
    _btConfig->startScan();
    // How long the scan takes is up to the system here, hence a timeout far above the default of
    // the QTRY macros.
    QTRY_VERIFY_WITH_TIMEOUT(!_btConfig->scanning(), 30000);
    QCOMPARE(scanningSpy.count(), 2);

    BluetoothLink link(_config);
    QSignalSpy errorSpy(&link, &LinkInterface::communicationError);
    QVERIFY(link._connect());
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 10000);
    QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("Bluetooth Link Error"));
    QVERIFY(!link.isConnected());
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(BluetoothLinkTest)
#include "BluetoothLinkTest.moc"

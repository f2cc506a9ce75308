#include "BluetoothLink.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "PtyPair.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "TestLinkHost.h"
#include "UdpIODevice.h"
#include <QUdpSocket>
#include "UDPLink.h"

#include <QPointer>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

// A configuration that claims whatever type the test gives it.
class ClaimingConfiguration : public LinkConfiguration
{
public:
    // Reports the given type although it is none of the real configuration classes. Code that
    // trusts type() and casts without checking would go wrong on it. Loading and saving do
    // nothing, so it leaves no settings behind.
    ClaimingConfiguration(const QString& name, LinkType claimedType)
        : LinkConfiguration(name), _claimedType(claimedType) {}
    LinkType type() override { return _claimedType; }
    void     loadSettings(QSettings&, const QString&) override {}
    void     saveSettings(QSettings&, const QString&) override {}
    QString  settingsURL() override { return QString(); }
    QString  settingsTitle() override { return QString(); }

private:
    LinkType _claimedType;
};

// Port 0 lets the system choose. The probe is closed on return, so the link under test can bind
// the number afterwards.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// Only the sender's ids are filled in and everything else is zero, which is enough for the
// activity bookkeeping. It is not a frame that could be sent.
mavlink_message_t messageFrom(int sysid, int compid)
{
    mavlink_message_t message{};
    message.sysid = static_cast<uint8_t>(sysid);
    message.compid = static_cast<uint8_t>(compid);
    return message;
}

} // namespace

// The link manager: link lifecycle, MAVLink channels, configurations and their INI file,
// auto-connect, forwarding and the check of silent USB links.
class LinkManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelsRunOutAtSixteenAndAreReused();
    void newChannelSendsMavlink1();
    void createConnectedLinkRefusesUnknownTypes_data();
    void createConnectedLinkRefusesUnknownTypes();
    void createConnectedLinkByConfigurationName();
    void createConnectedLinkByName();
    void disconnectLinkDeletesAndFreesChannel();
    void connectWhileSuspendedIsRefused();
    void shutdownOrder();
    void disconnectAllOnEmptyList();
    void messagesStartActivityTimers_data();
    void messagesStartActivityTimers();

    void savedListSkipsDynamicConfigurations();
    void savedListLoadsBack();
    void badStoredEntriesAreSkipped();
    void missingCountLoadsNothing();
    void fixUnnamed_data();
    void fixUnnamed();
    void editingKeepsIdentityAndDeletesCopy();
    void editingRestartsTheLinkOnItsNewPort();
    void createAndCancelEditing();
    void removeConfigurationDisconnectsAndStores();
    void editorLists();

    void autoConnectMakesDefaultUdpLinkOnce();
    void timerPassListsPortsOffTheGuiThread();
    void firstPassRunsAtStartNotOnFirstTick();
    void autoConnectDoesNothing_data();
    void autoConnectDoesNothing();
    void forwardingLinkFollowsSetting();
    void savedAutoConnectConfigurationsOnePerPass();
    void autoConnectLinkErrorStopsReconnecting();

    void boardConnectsOnSecondPass_data();
    void boardConnectsOnSecondPass();
    void bootloaderPortIsNeverConnected();
    void switchedOffClassAlternatesOnWaitList();
    void unpluggedBoardIsDisconnectedUnlessActive_data();
    void unpluggedBoardIsDisconnectedUnlessActive();
    void rtkGpsGoesToGpsManager();
    void nmeaSerialPortFollowsSetting();
    void nmeaUdpPortFollowsSetting();
    void nmeaUdpSenderFollowsSetting_data();
    void nmeaUdpSenderFollowsSetting();

    void silentUsbLinkCheck_data();
    void silentUsbLinkCheck();

private:
    // The manager takes over the configuration and the returned pointer shares it. Port 0 leaves
    // the choice of port to the system, which suits tests that never send to the link.
    QSharedPointer<LinkConfiguration> addUdp(const QString& name, quint16 port, bool autoConnect = false);
    // Adds a port to the list that the next auto-connect pass will see. Nothing is opened here, so
    // the path need not exist unless the test expects a connection.
    void plugFakePort(const QString& location, int vendor, int product, const QString& description = QString());
    QSettings storedSettings() { return QSettings(); }

    QTemporaryDir   _settingsDir;
    TestLinkHost*   _host = nullptr;
    LinkManager*    _manager = nullptr;
};

void LinkManagerTest::initTestCase()
{
    // Organisation, application, format and path have to be set before the first
    // default-constructed QSettings, since those objects pick their file from these values.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LinkManagerTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
}

void LinkManagerTest::init()
{
    // Entries stored by the previous test would otherwise be found here and shift the counts and
    // indexes that this test expects.
    QSettings().clear();
    _host = new TestLinkHost;
    // With port 0 the default UDP link does not compete for a fixed port with another program on
    // the machine.
    _host->udpListenPortValue = 0;
    _manager = new LinkManager(nullptr, nullptr);
}

void LinkManagerTest::cleanup()
{
    // Links are taken down while both manager and host still exist, then the manager goes before
    // the host that serves it.
    _manager->disconnectAll();
    delete _manager;
    _manager = nullptr;
    delete _host;
    _host = nullptr;
}

QSharedPointer<LinkConfiguration> LinkManagerTest::addUdp(const QString& name, quint16 port, bool autoConnect)
{
    auto* config = new UDPConfiguration(name);
    config->setLocalPort(port);
    config->setAutoConnect(autoConnect);
    return _manager->addConfiguration(config);
}

void LinkManagerTest::plugFakePort(const QString& location, int vendor, int product, const QString& description)
{
    LinkHost::SerialPort port;
    port.systemLocation = location;
    // Keeps the part after the last slash: /dev/ttyACM4 gives ttyACM4.
    port.portName = location.section(QLatin1Char('/'), -1);
    // A vendor of 0 stands for a port without USB ids, which leaves the description as the only
    // clue to what is plugged in.
    port.identity.hasIds = vendor != 0;
    port.identity.vendorId = vendor;
    port.identity.productId = product;
    port.identity.description = description;
    _host->useFakeSerialPorts = true;
    // Switches the default UDP link off, so that a link appearing in the test can only come from
    // the port.
    _host->autoConnectUDPValue = false;
    _host->fakeSerialPorts.append(port);
}

void LinkManagerTest::channelsRunOutAtSixteenAndAreReused()
{
    QList<LinkInterface*> links;
    // Channels are handed out from 1 upwards and 0 is not among them, so sixteen channels serve
    // fifteen links: i = 0 gets channel 1 and i = 14 gets channel 15.
    for (int i = 0; i < 15; i++) {
        QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp %1").arg(i), 0);
        LinkInterface* link = _manager->createConnectedLink(config);
        QVERIFY(link);
        QCOMPARE(int(link->mavlinkChannel()), i + 1);
        links << link;
    }

    // Created after the fifteen links, so its count covers only the refused attempt and the later
    // reuse.
    QSignalSpy newLinkSpy(_manager, &LinkManager::newLink);
    QSharedPointer<LinkConfiguration> extra = addUdp(QStringLiteral("sixteenth"), 0);
    QTest::ignoreMessage(QtWarningMsg, "Ran out of mavlink channels");
    QCOMPARE(_manager->createConnectedLink(extra), nullptr);
    QCOMPARE(newLinkSpy.count(), 0);
    QCOMPARE(_manager->links().count(), 15);
    QCOMPARE(extra->link(), nullptr);       // the refused link is gone

    // The links at index 3 and 9 hold channels 4 and 10. The lowest free one is taken next, hence
    // the 4 below.
    _manager->disconnectLink(links.at(3));
    _manager->disconnectLink(links.at(9));
    LinkInterface* reused = _manager->createConnectedLink(extra);
    QVERIFY(reused);
    QCOMPARE(int(reused->mavlinkChannel()), 4);
    QCOMPARE(newLinkSpy.count(), 1);
}

void LinkManagerTest::newChannelSendsMavlink1()
{
    // The flag is cleared first, so finding it set afterwards proves that the reservation set it.
    mavlink_get_channel_status(1)->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    QCOMPARE(_manager->_reserveMavlinkChannel(), 1);
    QVERIFY(mavlink_get_channel_status(1)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    QCOMPARE(_manager->_reserveMavlinkChannel(), 2);
    _manager->_freeMavlinkChannel(1);
    _manager->_freeMavlinkChannel(1);       // freeing a free channel is harmless
    // Channel 1 was freed and comes back first. Channel 2 is still held, so the next reservation
    // is 3.
    QCOMPARE(_manager->_reserveMavlinkChannel(), 1);
    QCOMPARE(_manager->_reserveMavlinkChannel(), 3);
}

void LinkManagerTest::createConnectedLinkRefusesUnknownTypes_data()
{
    QTest::addColumn<int>("type");
    // The type is a valid one, but the object is no SerialConfiguration. The manager has to notice
    // that from the object, not from the number.
    QTest::newRow("serial type, other class") << int(LinkConfiguration::TypeSerial);
    QTest::newRow("bluetooth")  << int(LinkConfiguration::TypeBluetooth);
    QTest::newRow("log replay") << int(LinkConfiguration::TypeLogReplay);
    QTest::newRow("last")       << int(LinkConfiguration::TypeLast);
    QTest::newRow("seven")      << 7;
}

void LinkManagerTest::createConnectedLinkRefusesUnknownTypes()
{
    QFETCH(int, type);
    // The number is cast unchecked, so values that name no link type, such as 7, reach the manager
    // as they could from bad data.
    QSharedPointer<LinkConfiguration> config(
        new ClaimingConfiguration(QStringLiteral("claim"), static_cast<LinkConfiguration::LinkType>(type)));
    QSignalSpy newLinkSpy(_manager, &LinkManager::newLink);
    QCOMPARE(_manager->createConnectedLink(config), nullptr);
    QCOMPARE(newLinkSpy.count(), 0);
    QVERIFY(_manager->links().isEmpty());
    // A channel taken and not returned on the way to the refusal would make this 2.
    QCOMPARE(_manager->_reserveMavlinkChannel(), 1);     // no channel was taken

    // A typed empty pointer, because createConnectedLink() also has overloads for a raw
    // configuration pointer and for a name.
    QSharedPointer<LinkConfiguration> none;
    QTest::ignoreMessage(QtWarningMsg, "LinkManager::createConnectedLink called with nullptr config");
    QCOMPARE(_manager->createConnectedLink(none), nullptr);
}

void LinkManagerTest::createConnectedLinkByConfigurationName()
{
    addUdp(QStringLiteral("twin"), 0);
    addUdp(QStringLiteral("other"), 0);
    addUdp(QStringLiteral("twin"), 0);
    // The probe is not in the manager's list; only its name counts. Both entries called twin get a
    // link and the one called other does not.
    UDPConfiguration probe(QStringLiteral("twin"));
    _manager->createConnectedLink(&probe);
    QCOMPARE(_manager->links().count(), 2);
    for (LinkInterface* link : _manager->links()) {
        QCOMPARE(link->getName(), QStringLiteral("twin"));
    }
}

void LinkManagerTest::createConnectedLinkByName()
{
    addUdp(QStringLiteral("named"), 0);
    // An empty name is a misuse and is warned about, while a name that is merely unknown is
    // expected here to give nullptr.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    QCOMPARE(_manager->createConnectedLink(QString()), nullptr);
    QCOMPARE(_manager->createConnectedLink(QStringLiteral("missing")), nullptr);
    LinkInterface* link = _manager->createConnectedLink(QStringLiteral("named"));
    QVERIFY(link);
    QVERIFY(_manager->containsLink(link));
    QCOMPARE(_manager->sharedLinkInterfacePointerForLink(link).data(), link);
}

void LinkManagerTest::disconnectLinkDeletesAndFreesChannel()
{
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp"), 0);
    LinkInterface* link = _manager->createConnectedLink(config);
    QVERIFY(link);
    // The link is held by the manager before its socket is ready, so the connected state has to be
    // awaited.
    QTRY_VERIFY(link->isConnected());
    // Becomes null when the object is destroyed, which shows the deletion without touching the
    // freed link.
    QPointer<LinkInterface> watch(link);
    QSignalSpy deletedSpy(_manager, &LinkManager::linkDeleted);

    _manager->disconnectLink(link);
    QCOMPARE(deletedSpy.count(), 1);
    // The link may be gone: the pointer is compared as an identity only.
    QCOMPARE(*static_cast<LinkInterface* const*>(deletedSpy.at(0).at(0).constData()), link);
    QVERIFY(watch.isNull());                // the manager held the last reference
    QVERIFY(!_manager->containsLink(link));
    // The configuration outlives its link, so it must no longer point at it.
    QCOMPARE(config->link(), nullptr);
    QCOMPARE(_manager->_reserveMavlinkChannel(), 1);

    // The pointer dangles by now. The manager may compare it with its list but must not follow it.
    _manager->disconnectLink(link);          // no longer held: nothing happens
    QCOMPARE(deletedSpy.count(), 1);
    QTest::ignoreMessage(QtWarningMsg, "LinkManager::sharedLinkInterfaceForLink returning nullptr");
    QVERIFY(_manager->sharedLinkInterfacePointerForLink(link).isNull());
}

void LinkManagerTest::connectWhileSuspendedIsRefused()
{
    // The text is the reason shown to the user, and it comes back in the message checked below.
    _manager->setConnectionsSuspended(QStringLiteral("Firmware upgrade"));
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp"), 0);
    LinkInterface* link = _manager->createConnectedLink(config);
    // Suspension refuses the connection and not the link: the object is created and held, which
    // lets connectLink() bring up the same link later.
    QVERIFY(link);
    QVERIFY(_manager->containsLink(link));
    QTest::qWait(100);
    QVERIFY(!link->isConnected());
    QCOMPARE(_host->appMessages, QStringList{QStringLiteral("Connect not allowed: Firmware upgrade")});

    _manager->resumeConnections();
    QVERIFY(_manager->connectLink(link));
    QTRY_VERIFY(link->isConnected());
    // Still the one message of the refused attempt; the successful connection adds none.
    QCOMPARE(_host->appMessages.count(), 1);
}

void LinkManagerTest::shutdownOrder()
{
    addUdp(QStringLiteral("a"), 0);
    addUdp(QStringLiteral("b"), 0);
    _manager->createConnectedLink(QStringLiteral("a"));
    _manager->createConnectedLink(QStringLiteral("b"));
    QSignalSpy deletedSpy(_manager, &LinkManager::linkDeleted);
    _manager->shutdown();

    // The first call the host records has to be this one, ahead of any other the shutdown makes.
    QCOMPARE(_host->calls.first(), QStringLiteral("shutdownConnectionManager"));
    QCOMPARE(deletedSpy.count(), 2);
    QVERIFY(_manager->links().isEmpty());
    // A link can still be made after shutdown, but it stays unconnected because connections are
    // now suspended with the reason Shutdown.
    QCOMPARE(_manager->createConnectedLink(QStringLiteral("a"))->isConnected(), false);
    QCOMPARE(_host->appMessages.last(), QStringLiteral("Connect not allowed: Shutdown"));
}

void LinkManagerTest::disconnectAllOnEmptyList()
{
    QSignalSpy deletedSpy(_manager, &LinkManager::linkDeleted);
    _manager->disconnectAll();
    // With nothing to delete, no linkDeleted may be emitted.
    QCOMPARE(deletedSpy.count(), 0);
}

void LinkManagerTest::messagesStartActivityTimers_data()
{
    QTest::addColumn<int>("compid");
    QTest::addColumn<bool>("active");
    QTest::newRow("autopilot")      << 1 << true;
    QTest::newRow("camera")         << 100 << true;
    // Component 0 and the ground station's 190 do not stand for a vehicle, so their messages start
    // no timer and the link stays inactive.
    QTest::newRow("component 0")    << 0 << false;
    QTest::newRow("ground station") << 190 << false;
}

void LinkManagerTest::messagesStartActivityTimers()
{
    QFETCH(int, compid);
    QFETCH(bool, active);
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp"), 0);
    LinkInterface* link = _manager->createConnectedLink(config);
    _manager->mavlinkMessageReceived(link, messageFrom(42, compid));
    QCOMPARE(link->link_active(42), active);
    // With a single system heard, the state of the whole link has to match the state of that
    // system.
    QCOMPARE(link->active(), active);
}

void LinkManagerTest::savedListSkipsDynamicConfigurations()
{
    // Three configurations are added with the dynamic one in the middle, so that skipping it would
    // show as a gap if the stored index followed the position in the list.
    auto* first = new SerialConfiguration(QStringLiteral("first"));
    first->setPortName(QStringLiteral("/dev/ttyACM0"));
    first->setAutoConnect(true);
    _manager->addConfiguration(first);
    auto* dynamic = new UDPConfiguration(QStringLiteral("dynamic"));
    dynamic->setDynamic(true);
    _manager->addConfiguration(dynamic);
    auto* third = new TCPConfiguration(QStringLiteral("third"));
    third->setHighLatency(true);
    third->setLowBandwidth(true);
    _manager->addConfiguration(third);

    QSignalSpy changedSpy(_manager, &LinkManager::linkConfigurationsChanged);
    _manager->saveLinkConfigurationList();
    QCOMPARE(changedSpy.count(), 1);

    QSettings settings;
    // Two of the three are stored and numbered without a gap: first becomes Link0 and third
    // becomes Link1.
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/count")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("first"));
    // The type is stored as its number, 0 for serial and 2 for TCP, so renumbering the types would
    // misread files that exist already.
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/type")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/auto")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/portName")).toString(), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link1/name")).toString(), QStringLiteral("third"));
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link1/type")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link1/high_latency")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link1/low_bandwidth")).toBool(), true);
    QVERIFY(!settings.contains(QStringLiteral("LinkConfigurations/Link2/name")));

    // A second save after a removal leaves no stale entry behind.
    _manager->removeConfiguration(first);
    // Brings this older QSettings object up to date with what the second save has written.
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/count")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("third"));
    // The whole group has to be cleared before saving. Writing Link0 alone would leave the former
    // Link1 behind with a count of 1.
    QVERIFY(!settings.contains(QStringLiteral("LinkConfigurations/Link1/name")));
}

void LinkManagerTest::savedListLoadsBack()
{
    auto* udp = new UDPConfiguration(QStringLiteral("udp"));
    udp->setLocalPort(14600);
    udp->addHost(QStringLiteral("192.0.2.10:14560"));
    udp->setAutoConnect(true);
    _manager->addConfiguration(udp);
    auto* tcp = new TCPConfiguration(QStringLiteral("tcp"));
    tcp->setHost(QStringLiteral("192.0.2.20"));
    tcp->setPort(6000);
    tcp->setHighLatency(true);
    _manager->addConfiguration(tcp);
    _manager->saveLinkConfigurationList();

    // A second manager starts with empty lists, so what it holds after loading can only come from
    // the stored file.
    LinkManager reloaded(nullptr, nullptr);
    QSignalSpy changedSpy(&reloaded, &LinkManager::linkConfigurationsChanged);
    reloaded.loadLinkConfigurationList();
    QCOMPARE(changedSpy.count(), 1);
    // The manager keeps one list for itself and one for the user interface. Both have to grow
    // together.
    QCOMPARE(reloaded._rgLinkConfigs.count(), 2);
    QCOMPARE(reloaded._qmlConfigurations.count(), 2);

    // The cast succeeds only if the loader rebuilt the right class from the stored type. Index 0
    // shows that the order was kept.
    auto* loadedUdp = qobject_cast<UDPConfiguration*>(reloaded._rgLinkConfigs.at(0).data());
    QVERIFY(loadedUdp);
    QCOMPARE(loadedUdp->name(), QStringLiteral("udp"));
    QCOMPARE(loadedUdp->localPort(), quint16(14600));
    QCOMPARE(loadedUdp->hostList(), QStringList{QStringLiteral("192.0.2.10:14560")});
    QVERIFY(loadedUdp->isAutoConnect());
    // Only the TCP entry was stored with high latency, so a value carried over from one entry to
    // the next would be noticed here.
    QVERIFY(!loadedUdp->isHighLatency());

    auto* loadedTcp = qobject_cast<TCPConfiguration*>(reloaded._rgLinkConfigs.at(1).data());
    QVERIFY(loadedTcp);
    QCOMPARE(loadedTcp->host(), QStringLiteral("192.0.2.20"));
    QCOMPARE(loadedTcp->port(), quint16(6000));
    QVERIFY(loadedTcp->isHighLatency());
    QVERIFY(reloaded.links().isEmpty());     // loading connects nothing
}

void LinkManagerTest::badStoredEntriesAreSkipped()
{
    {
        // The inner block destroys this object before loading starts, which writes its values out.
        QSettings settings;
        // The count covers Link0 to Link4. Each has a different fault except Link2, which has to
        // load although the two entries before it are bad.
        settings.setValue(QStringLiteral("LinkConfigurations/count"), 5);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/type"), 7);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/name"), QStringLiteral("seven"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link1/type"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link2/type"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link2/name"), QStringLiteral("valid"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link3/name"), QStringLiteral("typeless"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link4/type"), 2);
        settings.setValue(QStringLiteral("LinkConfigurations/Link4/name"), QString());
    }
    QSignalSpy changedSpy(_manager, &LinkManager::linkConfigurationsChanged);
    // Each pattern has to be matched by a warning or the test fails, so every bad entry is
    // reported for its own reason. The message is matched loosely because the text between entry
    // and reason does not matter here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Link0.*an invalid type:")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Link1.*has no name\\.")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Link3.*has no type\\.")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Link4.*has an empty name\\.")));
    _manager->loadLinkConfigurationList();
    QCOMPARE(_manager->_rgLinkConfigs.count(), 1);
    QCOMPARE(_manager->_rgLinkConfigs.at(0)->name(), QStringLiteral("valid"));
    // One signal for the whole load, not one for each entry.
    QCOMPARE(changedSpy.count(), 1);
}

void LinkManagerTest::missingCountLoadsNothing()
{
    {
        QSettings settings;
        // A complete and valid entry, so nothing but the missing count can keep it from being
        // loaded.
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/type"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/name"), QStringLiteral("orphan"));
    }
    QSignalSpy changedSpy(_manager, &LinkManager::linkConfigurationsChanged);
    _manager->loadLinkConfigurationList();
    QVERIFY(_manager->_rgLinkConfigs.isEmpty());
    // No list was read, so the user interface is not told of a change.
    QCOMPARE(changedSpy.count(), 0);
}

void LinkManagerTest::fixUnnamed_data()
{
    // detail goes to whichever property the type builds its name from: port, device, host or log
    // file.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("udp")          << 1 << "Unnamed" << "14550"             << "UDP Link on Port 14550";
    // The placeholder is matched with its capital letter; the lower-case word counts as a name the
    // user chose.
    QTest::newRow("lower case")   << 1 << "unnamed" << "14550"             << "unnamed";
    QTest::newRow("named")        << 1 << "Telemetry" << "14550"           << "Telemetry";
    // Both the directory and the cu. prefix are dropped: /dev/cu.usbmodem1 gives usbmodem1.
    QTest::newRow("serial mac")   << 0 << "Unnamed" << "/dev/cu.usbmodem1" << "Serial Device on usbmodem1";
    QTest::newRow("serial linux") << 0 << "Unnamed" << "/dev/ttyUSB0"      << "Serial Device on ttyUSB0";
    // The test sets only the host, so the 5790 in the expected name is the configuration's own
    // default port.
    QTest::newRow("tcp")          << 2 << "Unnamed" << "192.0.2.20"        << "TCP Link 192.0.2.20:5790";
    QTest::newRow("bluetooth")    << 3 << "Unnamed" << "HC-05"             << "HC-05 (Bluetooth Device)";
    // Only the file name is used, without the directory in front of it.
    QTest::newRow("log replay")   << 4 << "Unnamed" << "/home/op/Telemetry/flight.tlog" << "Log Replay flight.tlog";
}

void LinkManagerTest::fixUnnamed()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, detail);
    QFETCH(QString, fixed);
    // A new configuration is not in the list yet. endCreateConfiguration() adds and stores it, and
    // gives it a name if it still has none.
    LinkConfiguration* config = _manager->createConfiguration(type, name);
    QVERIFY(config);
    if (auto* udp = qobject_cast<UDPConfiguration*>(config)) {
        udp->setLocalPort(static_cast<quint16>(detail.toUInt()));
    } else if (auto* serial = qobject_cast<SerialConfiguration*>(config)) {
        serial->setPortName(detail);
    } else if (auto* tcp = qobject_cast<TCPConfiguration*>(config)) {
        tcp->setHost(detail);
    } else if (auto* bluetooth = qobject_cast<BluetoothConfiguration*>(config)) {
        // The device as a stored entry names it; discovery is not needed for a name.
        QSettings deviceSettings;
        // The device is passed in through a temporary group, which is removed again below so that
        // it does not stay among the stored settings.
        deviceSettings.setValue(QStringLiteral("device/deviceName"), detail);
        deviceSettings.setValue(QStringLiteral("device/address"), QStringLiteral("00:11:22:33:44:55"));
        bluetooth->loadSettings(deviceSettings, QStringLiteral("device"));
        deviceSettings.remove(QStringLiteral("device"));
    } else if (auto* replay = qobject_cast<LogReplayLinkConfiguration*>(config)) {
        replay->setLogFilename(detail);
    }
    QVERIFY(_manager->endCreateConfiguration(config));
    QCOMPARE(config->name(), fixed);
    // The corrected name has to be set before the list is saved, or the file would still hold the
    // placeholder.
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), fixed);
}

void LinkManagerTest::editingKeepsIdentityAndDeletesCopy()
{
    auto* original = new TCPConfiguration(QStringLiteral("tcp"));
    QSharedPointer<LinkConfiguration> listed = _manager->addConfiguration(original);

    // Editing works on a copy. The listed configuration stays as it is until the edit is
    // confirmed, so that cancelling needs no undoing.
    LinkConfiguration* edited = _manager->startConfigurationEditing(original);
    QVERIFY(edited && edited != original);
    QPointer<LinkConfiguration> watchCopy(edited);
    auto* editedTcp = qobject_cast<TCPConfiguration*>(edited);
    editedTcp->setPort(6100);
    editedTcp->setHost(QStringLiteral("192.0.2.30"));
    // The placeholder asks for a generated name. It has to be built after the new host and port
    // are taken over, as the name contains both.
    edited->setName(QStringLiteral("Unnamed"));

    QSignalSpy nameSpy(original, &LinkConfiguration::nameChanged);
    QVERIFY(_manager->endConfigurationEditing(original, edited));
    // endConfigurationEditing() deletes the copy, so edited and editedTcp must not be used from
    // here on.
    QVERIFY(watchCopy.isNull());
    QCOMPARE(_manager->_rgLinkConfigs.count(), 1);
    // The same object stays in the list with new values. Links and views that hold it keep a valid
    // pointer.
    QCOMPARE(_manager->_rgLinkConfigs.at(0).data(), original);
    QCOMPARE(original->port(), quint16(6100));
    QCOMPARE(original->name(), QStringLiteral("TCP Link 192.0.2.30:6100"));
    // A single signal: listeners see the final name and do not get the placeholder in between.
    QCOMPARE(nameSpy.count(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/port")).toInt(), 6100);

    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    // Without an edited copy the call reports failure.
    QVERIFY(!_manager->endConfigurationEditing(original, nullptr));
}

void LinkManagerTest::editingRestartsTheLinkOnItsNewPort()
{
    const quint16 firstPort = freeUdpPort();
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp"), firstPort);
    LinkInterface* link = _manager->createConnectedLink(config);
    QTRY_VERIFY(link->isConnected());
    // Attached to the link before the edit and used after it, which works only because the link
    // object itself survives the restart.
    QSignalSpy bytesSpy(link, &LinkInterface::bytesReceived);

    const quint16 secondPort = freeUdpPort();
    LinkConfiguration* edited = _manager->startConfigurationEditing(config.data());
    // Changes the copy only. The running link goes on listening on the first port until the edit
    // is confirmed.
    qobject_cast<UDPConfiguration*>(edited)->setLocalPort(secondPort);
    QVERIFY(_manager->endConfigurationEditing(config.data(), edited));
    QCOMPARE(config->link(), link);
    // The restart has to be awaited, since a datagram sent before the new port is bound would be
    // lost.
    QTRY_VERIFY(link->isConnected());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(QByteArray("new port"), QHostAddress::LocalHost, secondPort);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    // Argument 0 is the link and argument 1 the bytes, so the datagram came in on the new port
    // unchanged.
    QCOMPARE(bytesSpy.at(0).at(1).toByteArray(), QByteArray("new port"));
}

void LinkManagerTest::createAndCancelEditing()
{
    LinkConfiguration* created = _manager->createConfiguration(LinkConfiguration::TypeUdp, QStringLiteral("new"));
    QPointer<LinkConfiguration> watch(created);
    // Nobody else owns a configuration that was never listed, so cancelling has to delete it.
    _manager->cancelConfigurationEditing(created);
    QVERIFY(watch.isNull());
    QVERIFY(_manager->_rgLinkConfigs.isEmpty());
    // 9 is no link type, so there is no class to create.
    QCOMPARE(_manager->createConfiguration(9, QStringLiteral("none")), nullptr);

    // Each ignoreMessage() covers one message, so the same text is announced again before the
    // second call.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    QCOMPARE(_manager->startConfigurationEditing(nullptr), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    QVERIFY(!_manager->endCreateConfiguration(nullptr));
}

void LinkManagerTest::removeConfigurationDisconnectsAndStores()
{
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("udp"), 0);
    LinkInterface* link = _manager->createConnectedLink(config);
    QVERIFY(link);
    QPointer<LinkConfiguration> watchConfig(config.data());
    LinkConfiguration* raw = config.data();
    // Gives up the test's own share. The manager's side then holds the last one, and removal has
    // to destroy the object; raw remains only to name it.
    config.reset();

    _manager->removeConfiguration(raw);
    // The link goes along with its configuration, although it was never disconnected explicitly.
    QVERIFY(_manager->links().isEmpty());
    QVERIFY(_manager->_rgLinkConfigs.isEmpty());
    QCOMPARE(_manager->_qmlConfigurations.count(), 0);
    QVERIFY(watchConfig.isNull());
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/count")).toInt(), 0);

    // Lives on the stack and was never added. The manager may only warn about it; taking ownership
    // or deleting it would be an error.
    UDPConfiguration stranger(QStringLiteral("stranger"));
    QTest::ignoreMessage(QtWarningMsg, "LinkManager::_removeConfiguration called with unknown config");
    _manager->removeConfiguration(&stranger);
}

void LinkManagerTest::editorLists()
{
    QCOMPARE(_manager->linkTypeStrings(),
             (QStringList{QStringLiteral("Serial"), QStringLiteral("UDP"), QStringLiteral("TCP"),
                          QStringLiteral("Bluetooth"), QStringLiteral("Log Replay")}));
    QCOMPARE(_manager->serialBaudRates(), SerialConfiguration::supportedBaudRates());
    QSignalSpy portsSpy(_manager, &LinkManager::commPortsChanged);
    // Called directly, so the list is filled when it returns and no timer or thread is involved.
    _manager->_updateSerialPorts();
    QCOMPARE(portsSpy.count(), 1);
    // Two fixed choices come first and the machine's ports follow. The serial part has to match
    // serialPorts() in content and order.
    QCOMPARE(_manager->nmeaPorts(),
             QStringList({QStringLiteral("Disabled"), QStringLiteral("UDP Port")}) + _manager->serialPorts());
    // The display texts run parallel to the port paths, so an index chosen in one list is valid in
    // the other.
    QCOMPARE(_manager->serialPortStrings().count(), _manager->serialPorts().count());
}

// The timer's pass hands the port listing to another thread and returns at once; the
// pass runs when the list arrives, with the one listing for both the auto-connect
// candidates and the editor's port list. Ticks while a listing runs add no pass.
void LinkManagerTest::timerPassListsPortsOffTheGuiThread()
{
    QSignalSpy portsSpy(_manager, &LinkManager::commPortsChanged);
    // The second tick comes while the first one's listing is still running and has to be dropped,
    // not queued.
    _manager->_autoConnectTick();
    _manager->_autoConnectTick();
    // The ticks have returned and nothing has happened yet: neither pass, link nor signal may come
    // from inside the call.
    QCOMPARE(_host->serialPortPasses, 0);
    QCOMPARE(_manager->links().count(), 0);
    QCOMPARE(portsSpy.count(), 0);

    QTRY_COMPARE(_host->serialPortPasses, 1);
    QCOMPARE(_manager->links().count(), 1);   // the default UDP link
    QCOMPARE(portsSpy.count(), 1);
    QStringList machinePorts;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        machinePorts << port.systemLocation();
    }
    // The pass and the port list of the editor both match the machine's ports, in the same order.
    QCOMPARE(_host->lastMachinePorts, machinePorts);
    QCOMPARE(_manager->serialPorts(), machinePorts);
    // Long enough for a second pass to appear if the dropped tick had been kept after all.
    QTest::qWait(200);
    QCOMPARE(_host->serialPortPasses, 1);

    // Suspended connections: the tick lists nothing.
    _manager->setConnectionsSuspended(QStringLiteral("test"));
    _manager->_autoConnectTick();
    QTest::qWait(200);
    QCOMPARE(_host->serialPortPasses, 1);
    _manager->resumeConnections();
    _manager->_autoConnectTick();
    // Resuming is enough for the next tick to work again, so the suspended tick has not left a
    // listing marked as running.
    QTRY_COMPARE(_host->serialPortPasses, 2);
}

// A vehicle whose heartbeats already wait must not wait for the timer's first tick (3 s):
// the pass that makes the default UDP link runs once the event loop turns after start-up.
void LinkManagerTest::firstPassRunsAtStartNotOnFirstTick()
{
    _manager->setToolbox(nullptr);
    QCOMPARE(_manager->links().count(), 0);   // nothing yet inside the start-up call itself
    // The limit of 1500 ms lies below the timer's 3 s, so a pass that waited for the first tick
    // would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(_host->serialPortPasses, 1, 1500);
    QCOMPARE(_manager->links().count(), 1);
    QCOMPARE(_manager->links().first()->getName(), QStringLiteral("Default UDP Link (AutoConnect)"));
}

void LinkManagerTest::autoConnectMakesDefaultUdpLinkOnce()
{
    QSignalSpy changedSpy(_manager, &LinkManager::linkConfigurationsChanged);
    // Runs a pass directly and synchronously, as most tests below do. Its links exist on return
    // but may still be connecting.
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    LinkInterface* link = _manager->links().first();
    QCOMPARE(link->getName(), QStringLiteral("Default UDP Link (AutoConnect)"));
    // Dynamic marks a configuration that the program made itself, which keeps it out of the stored
    // list.
    QVERIFY(link->linkConfiguration()->isDynamic());
    QCOMPARE(link->linkConfiguration()->type(), LinkConfiguration::TypeUdp);
    QCOMPARE(changedSpy.count(), 1);
    QTRY_VERIFY(link->isConnected());

    // The second pass has to recognise the link it already has; otherwise a new one would be added
    // every few seconds.
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    QCOMPARE(_manager->_rgLinkConfigs.count(), 1);

    // The dynamic configuration is never stored.
    _manager->saveLinkConfigurationList();
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/count")).toInt(), 0);

    // Gone: the next pass makes a new one.
    _manager->disconnectLink(link);
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
}

void LinkManagerTest::autoConnectDoesNothing_data()
{
    QTest::addColumn<QString>("why");
    // In each of the three cases the rest is left as in the test above, where the same pass does
    // make a link.
    QTest::newRow("setting off") << "setting";
    QTest::newRow("unit-test mode") << "unittest";
    QTest::newRow("suspended") << "suspended";
}

void LinkManagerTest::autoConnectDoesNothing()
{
    QFETCH(QString, why);
    if (why == QLatin1String("setting")) {
        _host->autoConnectUDPValue = false;
    } else if (why == QLatin1String("unittest")) {
        _host->unitTestMode = true;
    } else {
        _manager->setConnectionsSuspended(QStringLiteral("Log replay"));
    }
    _manager->_updateAutoConnectLinks();
    QVERIFY(_manager->links().isEmpty());
    QVERIFY(_manager->_rgLinkConfigs.isEmpty());
}

void LinkManagerTest::forwardingLinkFollowsSetting()
{
    // Leaves the forwarding link as the only one this pass can make.
    _host->autoConnectUDPValue = false;
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    _host->forwardMavlinkValue = true;
    // The setting holds host and port in one string, and the port is the one the sink was given by
    // the system.
    _host->forwardMavlinkHostNameValue = QStringLiteral("127.0.0.1:%1").arg(sink.localPort());

    QVERIFY(_manager->mavlinkForwardingLink().isNull());
    _manager->_updateAutoConnectLinks();
    SharedLinkInterfacePtr forwarding = _manager->mavlinkForwardingLink();
    QVERIFY(forwarding);
    auto* config = qobject_cast<UDPConfiguration*>(forwarding->linkConfiguration().data());
    QCOMPARE(config->name(), QStringLiteral("MAVLink Forwarding Link"));
    // Local port 0 means that the link sends from whatever port is free and does not occupy the
    // one vehicles send to.
    QCOMPARE(config->localPort(), quint16(0));
    QVERIFY(config->isForwarding());
    QVERIFY(config->isDynamic());
    QCOMPARE(config->hostList(), QStringList{QStringLiteral("127.0.0.1:%1").arg(sink.localPort())});
    QTRY_VERIFY(forwarding->isConnected());

    forwarding->writeBytesThreadSafe("copy", 4);
    QVERIFY(sink.waitForReadyRead(2000));
    // Sized by the pending datagram, because whatever does not fit the buffer would be lost on
    // reading.
    QByteArray datagram(static_cast<int>(sink.pendingDatagramSize()), 0);
    sink.readDatagram(datagram.data(), datagram.size());
    QCOMPARE(datagram, QByteArray("copy"));

    // Switching forwarding off leaves the link; a second pass makes no second one.
    _host->forwardMavlinkValue = false;
    _manager->_updateAutoConnectLinks();
    _host->forwardMavlinkValue = true;
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    // The same object as before, so toggling the setting neither replaced nor doubled the link.
    QCOMPARE(_manager->mavlinkForwardingLink().data(), forwarding.data());
}

void LinkManagerTest::savedAutoConnectConfigurationsOnePerPass()
{
    _host->autoConnectUDPValue = false;
    // The first link needs a known port, since a datagram is sent to it further down. The others
    // can take any.
    const quint16 firstPort = freeUdpPort();
    QSharedPointer<LinkConfiguration> first = addUdp(QStringLiteral("first"), firstPort, true);
    addUdp(QStringLiteral("manual"), 0, false);
    QSharedPointer<LinkConfiguration> second = addUdp(QStringLiteral("second"), 0, true);
    QSharedPointer<LinkConfiguration> third = addUdp(QStringLiteral("third"), 0, true);
    // Marks the third as taken down by the user, which has to outweigh its auto-connect setting.
    _manager->setUserDisconnect(third.data(), true);

    // One saved configuration per pass, in list order. The first is connected now and the second
    // has to wait.
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    QVERIFY(first->link());
    QTRY_VERIFY(first->link()->isConnected());

    _manager->_updateAutoConnectLinks();
    // The manual entry lies between first and second. It is passed over and does not use up the
    // pass.
    QCOMPARE(_manager->links().count(), 2);
    QVERIFY(second->link());

    // The user disconnected the third: it stays down.
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 2);
    QVERIFY(!third->link());

    // While a connected link carries data no saved configuration is connected.
    _manager->setUserDisconnect(third.data(), false);
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(QByteArray("hb"), QHostAddress::LocalHost, firstPort);
    // Any bytes will do: the two letters sent are no MAVLink frame, so the flag stands for data
    // and not for a recognised vehicle.
    QTRY_VERIFY(first->link()->receivedData());
    _manager->_updateAutoConnectLinks();
    QVERIFY(!third->link());
}

void LinkManagerTest::autoConnectLinkErrorStopsReconnecting()
{
    _host->autoConnectUDPValue = false;
    QUdpSocket holder;
    // Holds the port exclusively on all IPv4 addresses, so the link's own bind to it has to fail.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    QSharedPointer<LinkConfiguration> config = addUdp(QStringLiteral("busy"), holder.localPort(), true);
    QSignalSpy deletedSpy(_manager, &LinkManager::linkDeleted);

    _manager->_updateAutoConnectLinks();
    // The failure surfaces after the pass has returned, when the link reports its error and the
    // manager removes it.
    QTRY_VERIFY_WITH_TIMEOUT(!deletedSpy.isEmpty(), 3000);
    // The manager marks the configuration as if the user had disconnected it. Without that, each
    // further pass would try again and show the same error.
    QVERIFY(config->userDisconnect());
    QVERIFY(_manager->links().isEmpty());
    // The user is told once for the one failed attempt.
    QCOMPARE(_host->criticalMessages.count(), 1);
    QVERIFY(_host->criticalMessages.at(0).startsWith(QStringLiteral("Error binding UDP port: ")));

    _manager->_updateAutoConnectLinks();
    QVERIFY(_manager->links().isEmpty());
}

void LinkManagerTest::boardConnectsOnSecondPass_data()
{
    // The ids decide everything else in a row: the board's name, the baud rate and the two flags.
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("boardName");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("usbDirect");
    QTest::addColumn<bool>("px4Flow");
    QTest::newRow("pixhawk")   << 9900 << 17    << "PX4 FMU V2"       << 115200 << true  << false;
    // The radio runs at 57600 while the other rows use 115200, and it is not a direct USB
    // connection to the vehicle.
    QTest::newRow("sik radio") << 1027 << 24597 << "SiK Radio"        << 57600  << false << false;
    QTest::newRow("px4 flow")  << 9900 << 21    << "PX4 Flow"         << 115200 << false << true;
    QTest::newRow("openpilot") << 8352 << 16733 << "OpenPilot CC3D"   << 115200 << false << false;
}

void LinkManagerTest::boardConnectsOnSecondPass()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, boardName);
    QFETCH(int, baud);
    QFETCH(bool, usbDirect);
    QFETCH(bool, px4Flow);
    // Switched on so that the rows for the radio, the flow sensor and the OpenPilot board may
    // connect at all. The Pixhawk row needs none of the three.
    _host->autoConnectSiKRadioValue = true;
    _host->autoConnectPX4FlowValue = true;
    _host->autoConnectLibrePilotValue = true;

    // A pseudo-terminal gives a path that can really be opened, as the second pass has to end in a
    // connected link.
    PtyPair pty;
    QVERIFY(pty.start());
    plugFakePort(pty.paths.at(0), vendor, product);

    _manager->_updateAutoConnectLinks();
    QVERIFY(_manager->links().isEmpty());
    // The first pass only notes the port with a count of 1. This gives a board that has just been
    // plugged in one pass of time before it is opened.
    QCOMPARE(_manager->_autoconnectPortWaitList.value(pty.paths.at(0)), 1);

    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    // The entry leaves the wait list once the port is connected, so it is not counted any further.
    QVERIFY(_manager->_autoconnectPortWaitList.isEmpty());
    LinkInterface* link = _manager->links().first();
    auto* config = qobject_cast<SerialConfiguration*>(link->linkConfiguration().data());
    QVERIFY(config);
    // Made of the board name and the short port name, for example PX4 FMU V2 on ttyACM0
    // (AutoConnect) for /dev/ttyACM0.
    QCOMPARE(config->name(), QStringLiteral("%1 on %2 (AutoConnect)").arg(boardName, pty.paths.at(0).section('/', -1)));
    QCOMPARE(config->portName(), pty.paths.at(0));
    QCOMPARE(config->baud(), baud);
    QCOMPARE(config->usbDirect(), usbDirect);
    QVERIFY(config->isDynamic());
    QCOMPARE(link->isPX4Flow(), px4Flow);
    QVERIFY(link->isConnected());
    QVERIFY(_manager->isAutoconnectLink(link));
    // Only a direct USB connection starts the check for a silent vehicle; a radio may well be
    // plugged in with no vehicle in reach.
    QCOMPARE(_manager->_activeLinkCheckTimer.isActive(), usbDirect);
    QVERIFY(_manager->_rgLinkConfigs.isEmpty());     // not in the stored list

    // Served: later passes leave it alone.
    _manager->_updateAutoConnectLinks();
    // The port is still listed, but it is already in use and must not be opened a second time.
    QCOMPARE(_manager->links().count(), 1);
}

void LinkManagerTest::bootloaderPortIsNeverConnected()
{
    // Without ids the description has to tell the bootloader from the running board.
    plugFakePort(QStringLiteral("/dev/ttyACM7"), 0, 0, QStringLiteral("PX4 BL FMU v5.x"));
    for (int pass = 0; pass < 3; pass++) {
        _manager->_updateAutoConnectLinks();
        QVERIFY(_manager->links().isEmpty());
        // The port is not even noted. If it were, the count would go on into the time after the
        // bootloader and the one pass of waiting would be lost.
        QVERIFY(_manager->_autoconnectPortWaitList.isEmpty());
    }

    // Out of the bootloader the same port is a board like any other.
    _host->fakeSerialPorts.first().identity.description = QStringLiteral("PX4 FMU v5.x");
    _manager->_updateAutoConnectLinks();
    // The count starts at 1, as for a port seen for the first time.
    QCOMPARE(_manager->_autoconnectPortWaitList.value(QStringLiteral("/dev/ttyACM7")), 1);
}

void LinkManagerTest::switchedOffClassAlternatesOnWaitList()
{
    plugFakePort(QStringLiteral("/dev/ttyUSB3"), 1027, 24597);      // SiK radio, switch off
    // An odd pass notes the port. The even pass after it takes the port off the list, finds its
    // class switched off and makes nothing, so the cycle starts again.
    const QList<int> expected{1, 0, 1, 0};
    for (int count : expected) {
        _manager->_updateAutoConnectLinks();
        // The default of 0 stands for a port that is not on the list.
        QCOMPARE(_manager->_autoconnectPortWaitList.value(QStringLiteral("/dev/ttyUSB3"), 0), count);
        QVERIFY(_manager->links().isEmpty());
        QVERIFY(_manager->_autoConnectConfigurations.isEmpty());
    }
}

void LinkManagerTest::unpluggedBoardIsDisconnectedUnlessActive_data()
{
    QTest::addColumn<bool>("vehicleActive");
    QTest::newRow("no vehicle") << false;
    QTest::newRow("active vehicle") << true;
}

void LinkManagerTest::unpluggedBoardIsDisconnectedUnlessActive()
{
    QFETCH(bool, vehicleActive);
    PtyPair pty;
    QVERIFY(pty.start());
    plugFakePort(pty.paths.at(0), 9900, 17);
    // Two passes are needed: the first puts the port on the wait list and the second connects it.
    _manager->_updateAutoConnectLinks();
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->links().count(), 1);
    LinkInterface* link = _manager->links().first();
    if (vehicleActive) {
        // Has to be set before the message, since the timer takes its length when it is made. Five
        // seconds keep the system active during the next pass.
        _host->commLostTimeoutValue = 5000;
        link->startMavlinkMessagesTimer(1);
    }

    _host->fakeSerialPorts.clear();
    _manager->_updateAutoConnectLinks();
    // A port missing from the list closes its link only if no vehicle is active on it. An active
    // link stays, so a faulty listing does not cut off a vehicle that is still being heard.
    QCOMPARE(_manager->links().count(), vehicleActive ? 1 : 0);
    // The configuration shares the fate of its link: dropped with it, or kept so that the link
    // stays known as an auto-connected one.
    QCOMPARE(_manager->_autoConnectConfigurations.count(), vehicleActive ? 1 : 0);
}

void LinkManagerTest::rtkGpsGoesToGpsManager()
{
    plugFakePort(QStringLiteral("/dev/ttyACM4"), 5446, 424);
    _manager->_updateAutoConnectLinks();
    // The receiver waits one pass like any other board.
    QVERIFY(!_host->calls.contains(QStringLiteral("connectGPS /dev/ttyACM4 U-blox RTK GPS")));
    _manager->_updateAutoConnectLinks();
    QVERIFY(_host->calls.contains(QStringLiteral("connectGPS /dev/ttyACM4 U-blox RTK GPS")));
    // The GPS manager opens the port itself, so no MAVLink link may be made for it.
    QVERIFY(_manager->links().isEmpty());

    // Served: no second hand-over while it stays plugged in.
    _manager->_updateAutoConnectLinks();
    _manager->_updateAutoConnectLinks();
    // The served port is remembered, so the two further passes do not hand it over again.
    QCOMPARE(_host->calls.count(QStringLiteral("connectGPS /dev/ttyACM4 U-blox RTK GPS")), 1);

    _host->fakeSerialPorts.clear();
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->calls.count(QStringLiteral("disconnectGPS")), 1);
    // Forgetting the port along with the disconnect is what allows a receiver plugged in later to
    // be served.
    QVERIFY(_manager->_autoConnectRTKPort.isEmpty());
}

void LinkManagerTest::nmeaSerialPortFollowsSetting()
{
    // A port without ids is no known board. It is used only because the setting names its path.
    plugFakePort(QStringLiteral("/dev/ttyUSB8"), 0, 0);
    _host->autoConnectNmeaPortValue = QStringLiteral("/dev/ttyUSB8");
    _host->autoConnectNmeaBaudValue = 9600;

    _manager->_updateAutoConnectLinks();
    // Handed over on the very first pass: a port the user has named does not go through the wait
    // list.
    QCOMPARE(_host->nmeaDevices.count(), 1);
    auto* nmea = qobject_cast<QSerialPort*>(_host->nmeaDevices.first());
    QVERIFY(nmea);
    // QSerialPort gives back the short name, although the setting holds the full path.
    QCOMPARE(nmea->portName(), QStringLiteral("ttyUSB8"));
    QCOMPARE(nmea->baudRate(), 9600);

    // A new baud rate only reconfigures the same device.
    _host->autoConnectNmeaBaudValue = 19200;
    _manager->_updateAutoConnectLinks();
    // The same object is kept, so its owner does not have to be given a new one.
    QCOMPARE(_host->nmeaDevices.count(), 1);
    QCOMPARE(nmea->baudRate(), 19200);

    // Switched off: the device goes on the next pass, and the port examined then waits a pass.
    plugFakePort(QStringLiteral("/dev/ttyACM9"), 9900, 17);
    // Puts the board in front of the NMEA port, so that the board is the port being examined when
    // the pass finds the setting switched off.
    _host->fakeSerialPorts.move(1, 0);
    _host->autoConnectNmeaPortValue = QStringLiteral("Disabled");
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->nmeaDevices.count(), 2);
    // The second hand-over is a null pointer, which tells the receiver that there is no device any
    // more. The pointer nmea must not be used after this.
    QCOMPARE(_host->nmeaDevices.last(), nullptr);
    QVERIFY(_manager->_nmeaDeviceName.isEmpty());
    // The pass that removes the NMEA device does not count the board, so the board's own waiting
    // starts one pass later.
    QVERIFY(!_manager->_autoconnectPortWaitList.contains(QStringLiteral("/dev/ttyACM9")));
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_manager->_autoconnectPortWaitList.value(QStringLiteral("/dev/ttyACM9")), 1);
    QCOMPARE(_host->nmeaDevices.count(), 2);
}

void LinkManagerTest::nmeaUdpPortFollowsSetting()
{
    // Used twice, as the test needs a first port and later another one to move to.
    auto freePort = [] {
        QUdpSocket s;
        s.bind(QHostAddress(QHostAddress::LocalHost), 0);
        return s.localPort();
    };
    _host->nmeaUdpPortValue = freePort();
    _host->autoConnectNmeaPortValue = QStringLiteral("UDP Port");
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->nmeaDevices.count(), 1);
    auto* device = qobject_cast<UdpIODevice*>(_host->nmeaDevices.first());
    QVERIFY(device);
    // Checked right after the pass, so the bind is complete when the device is handed over.
    QCOMPARE(device->localPort(), quint16(_host->nmeaUdpPortValue));
    QUdpSocket sender;
    sender.writeDatagram("$GPGGA,120000.00,4723.86452,N,00832.73564,E,1,10,0.9,488.0,M,48.0,M,,*5B\r\n",
                         QHostAddress::LocalHost, quint16(_host->nmeaUdpPortValue));
    // The sentence ends in a line break, which is what makes a whole line available. The datagram
    // itself arrives through the event loop.
    QTRY_VERIFY(device->canReadLine());

    // The same setting again: nothing changes. A new port: bound again there.
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->nmeaDevices.count(), 1);
    _host->nmeaUdpPortValue = freePort();
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->nmeaDevices.count(), 2);
    // The device from the first hand-over is bound to the new port, so the second hand-over passes
    // the same object again.
    QCOMPARE(device->localPort(), quint16(_host->nmeaUdpPortValue));

    _host->autoConnectNmeaPortValue = QStringLiteral("Disabled");
    _manager->_updateAutoConnectLinks();
    // Switching off closes the socket and keeps the object, which is why it can still be asked for
    // its state.
    QCOMPARE(device->state(), QAbstractSocket::UnconnectedState);
}

void LinkManagerTest::nmeaUdpSenderFollowsSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("taken");     // senders whose sentence arrives
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("notice");        // what the operator is told; empty: nothing
    // The rows play two hosts on one computer by using two loopback addresses, so one can be
    // allowed and the other refused.
    QTest::newRow("the default: this computer's 127.0.0.1") << "127.0.0.1" << QStringList { "127.0.0.1" }
                                                        << QStringList { "127.0.0.2" }
                                                        << "NMEA positions from 127.0.0.2 are ignored: only 127.0.0.1 may send them.";
    QTest::newRow("a host of the network") << "127.0.0.2" << QStringList { "127.0.0.2" } << QStringList { "127.0.0.1" }
                                           << "NMEA positions from 127.0.0.1 are ignored: only 127.0.0.2 may send them.";
    // Spaces typed around the address are ignored, and the notice shows the address without them.
    QTest::newRow("spaces around it") << " 127.0.0.2 " << QStringList { "127.0.0.2" } << QStringList { "127.0.0.1" }
                                      << "NMEA positions from 127.0.0.1 are ignored: only 127.0.0.2 may send them.";
    // No address named: any of this computer's own, none from elsewhere.
    QTest::newRow("empty") << "" << QStringList { "127.0.0.1", "127.0.0.2" } << QStringList() << QString();
    // A host name is not looked up. It is treated like an empty setting, so both local senders are
    // taken, and a warning is logged.
    QTest::newRow("a name, not an address") << "gps.local" << QStringList { "127.0.0.1", "127.0.0.2" } << QStringList() << QString();
}

// NMEA over UDP is taken from the one host the setting names: others are dropped and the
// operator is told once where the sender is set.
void LinkManagerTest::nmeaUdpSenderFollowsSetting()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, refused);
    QFETCH(QString, notice);
    // The port is chosen with a probe and released before the pass, in which the device has to
    // bind it.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    _host->nmeaUdpPortValue = probe.localPort();
    probe.close();
    _host->nmeaUdpSenderValue = setting;
    _host->autoConnectNmeaPortValue = QStringLiteral("UDP Port");
    if (setting == QLatin1String("gps.local")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the allowed sender .*gps.local.* is not an address")));
    }
    // Only rows with a refused sender can produce this warning. Expecting it in the others would
    // fail them.
    if (!refused.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NMEA over UDP: datagram from .* dropped")));
    }
    _manager->_updateAutoConnectLinks();
    QCOMPARE(_host->nmeaDevices.count(), 1);
    auto* device = qobject_cast<UdpIODevice*>(_host->nmeaDevices.first());
    QVERIFY(device);

    // Each sender is bound to a given address, because the device judges a datagram by where it
    // comes from. The sentence carries that address too, so the reader can tell who sent it.
    auto send = [&](const QString& from, int count) {
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(from), 0));
        for (int i = 0; i < count; i++) {
            sender.writeDatagram("$GPGGA," + from.toLatin1() + "\n", QHostAddress::LocalHost, quint16(_host->nmeaUdpPortValue));
        }
    };
    // Refused first, three times, then the taken: only the taken arrive, in order.
    for (const QString& from : refused) {
        send(from, 3);
    }
    for (const QString& from : taken) {
        send(from, 1);
    }
    QStringList lines;
    // Each attempt reads at most one line and throws away the empty string added when there was
    // none. Reading several at once would need to know how many have arrived. The macro may
    // evaluate the expression again after success, which then adds nothing.
    QTRY_VERIFY((lines << (device->canReadLine() ? QString::fromLatin1(device->readLine()).trimmed() : QString()),
                 lines.removeAll(QString()), lines.count() == taken.count()));
    for (int i = 0; i < taken.count(); i++) {
        QCOMPARE(lines.at(i), QStringLiteral("$GPGGA,") + taken.at(i));
    }
    // Three for each refused address: 3 in the rows with one, 0 in the rows with none.
    QTRY_COMPARE(device->droppedDatagrams(), refused.count() * 3);
    // Told once, however many came.
    QCOMPARE(_host->notices.count(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty()) {
        // Only the beginning and the end are compared; the wording between them is free to change.
        QVERIFY2(_host->notices.first().startsWith(notice), qPrintable(_host->notices.first()));
        QVERIFY(_host->notices.first().endsWith(QStringLiteral("Settings › General › NMEA GPS › \"Allowed NMEA sender\".")));
    }
    // The same setting at the next pass: nothing more is told.
    _manager->_updateAutoConnectLinks();
    if (!refused.isEmpty()) {
        // A fourth datagram is dropped and counted after another pass, but the notice count stays
        // at 1. The pass with an unchanged setting has therefore not reset what was already told.
        send(refused.first(), 1);
        QTRY_COMPARE(device->droppedDatagrams(), refused.count() * 3 + 1);
    }
    QCOMPARE(_host->notices.count(), notice.isEmpty() ? 0 : 1);
    // Closes the device while the test still controls the setting, so nothing is listening when
    // cleanup() starts.
    _host->autoConnectNmeaPortValue = QStringLiteral("Disabled");
    _manager->_updateAutoConnectLinks();
}

void LinkManagerTest::silentUsbLinkCheck_data()
{
    // An empty reply means that the board stays silent, and an empty message that the user is told
    // nothing.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<bool>("disconnectFirst");
    QTest::addColumn<QString>("message");
    // A shell prompt shows that the board has started without its flight software, which is why
    // the hint is about the SD card.
    QTest::newRow("nuttx shell") << QByteArray("\r\nnsh> ") << false << false
                                 << "Please check to make sure you have an SD Card inserted in your Vehicle and try again.";
    QTest::newRow("silent") << QByteArray() << false << false
                            << "Your Vehicle is not responding. If this continues, shutdown Skyloom, restart the Vehicle letting it boot completely, then start Skyloom.";
    // An answer that is no shell prompt is treated like silence and gives the same message.
    QTest::newRow("other reply") << QByteArray("garbage") << false << false
                                 << "Your Vehicle is not responding. If this continues, shutdown Skyloom, restart the Vehicle letting it boot completely, then start Skyloom.";
    QTest::newRow("vehicle on link") << QByteArray() << true << false << QString();
    QTest::newRow("disconnected") << QByteArray() << false << true << QString();
}

void LinkManagerTest::silentUsbLinkCheck()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, vehicle);
    QFETCH(bool, disconnectFirst);
    QFETCH(QString, message);

    PtyPair pty;
    QVERIFY(pty.start());
    auto* serialConfig = new SerialConfiguration(QStringLiteral("usb"));
    serialConfig->setPortName(pty.paths.at(0));
    // This flag, set before connecting, is what makes the manager start its check timer for the
    // link.
    serialConfig->setUsbDirect(true);
    QSharedPointer<LinkConfiguration> config = _manager->addConfiguration(serialConfig);
    LinkInterface* link = _manager->createConnectedLink(config);
    QVERIFY(link && link->isConnected());
    QVERIFY(_manager->_activeLinkCheckTimer.isActive());
    // Only the interval is compared. The check is called by hand further down, so the test does
    // not wait 15 seconds.
    QCOMPARE(_manager->_activeLinkCheckTimer.interval(), 15000);

    // The other end of the pseudo-terminal plays the board: what the link writes is read here and
    // the other way round.
    QSerialPort peer(pty.paths.at(1));
    QVERIFY(peer.open(QIODevice::ReadWrite));
    if (!reply.isEmpty()) {
        connect(&peer, &QSerialPort::readyRead, &peer, [&peer, reply]() {
            // Answers only once a carriage return has come, so the shell row also proves that the
            // check sends one to wake the prompt.
            if (peer.readAll().contains('\r')) {
                peer.write(reply);
            }
        });
    }
    if (vehicle) {
        // With the link listed as carrying a vehicle, the check has nothing to complain about.
        _host->vehicleLinks << link;
    }
    if (disconnectFirst) {
        // The link is deleted while the check is still due. The check then has to find that it is
        // gone, without using the old pointer.
        _manager->disconnectLink(link);
    }

    // The peer lives on this same thread, so its answer can go out only if the check lets events
    // run while it waits for the reply.
    _manager->_activeLinkCheck();
    // The timer stops after one check whatever the result, so the user is not shown the same
    // message again and again.
    QVERIFY(!_manager->_activeLinkCheckTimer.isActive());
    if (message.isEmpty()) {
        QVERIFY(_host->appMessages.isEmpty());
    } else {
        QCOMPARE(_host->appMessages, QStringList{message});
    }
}

QTEST_GUILESS_MAIN(LinkManagerTest)
#include "LinkManagerTest.moc"

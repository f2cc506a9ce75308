/*
 * Tests the UDP, TCP and serial link configurations as plain data holders: what their setters
 * accept, when they signal, what a copy takes over and what survives saving and loading. No link
 * is opened. Most tests build a configuration on the stack, act on it and compare, with rows
 * supplied by the matching _data slot. The storage tests each take a new INI file from
 * newSettings(). New UDP configurations read defaults from the shared _host, so a test that
 * changes those values must set them back before it can fail.
 */
#include "LinkConfiguration.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "TestLinkHost.h"
#include "UDPLink.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Configurations of every link type: their fields, signals, copies and stored keys.
class LinkConfigurationTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, unlike init(), which would run for each.
    void initTestCase();

    void setTargetEndpoint_data();
    void setTargetEndpoint();
    void copyKeepsOwnTargetEndpoint();
    void copyTakesFlagsAndName();
    void signalRules();
    void createSettings_data();
    void createSettings();
    void duplicateSettingsKeepsClassAndFields();
    void allowedFlags_data();
    void allowedFlags();

    void udpNewConfigurationTakesAutoConnectSettings();
    void udpAddHost_data();
    void udpAddHost();
    void udpAddHostTwiceEmitsOnce();
    void udpRemoveHost_data();
    void udpRemoveHost();
    void udpCopyOfEmptyTargetsClears();
    void udpPersistence();
    void udpLoadSkipsIncompleteHosts();
    void udpLoadedEndpointGetsPort();

    void tcpDefaults();
    void tcpSetHost_data();
    void tcpSetHost();
    void tcpPersistence_data();
    void tcpPersistence();

    void serialDefaults();
    void serialSetPortName_data();
    void serialSetPortName();
    void serialCleanPortDisplayname_data();
    void serialCleanPortDisplayname();
    void serialBaudRates();
    void serialPersistence();
    void serialPartialLoad();
    void serialUsbDirectSignal();
    void serialCopyFromOtherTypeKeepsFields();

private:
    // The caller owns the returned object; the tests hold it in a QScopedPointer.
    QSettings* newSettings();

    // One host serves the whole run, so a value changed in one test is still there in the next
    // unless it is reset.
    TestLinkHost    _host;
    // The directory and the INI files in it are deleted with the test object.
    QTemporaryDir   _dir;
    int             _settingsCount = 0;
};

void LinkConfigurationTest::initTestCase()
{
    // Points QStandardPaths at separate test locations, so the user's own files are not touched.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(_dir.isValid());
}

QSettings* LinkConfigurationTest::newSettings()
{
    // The counter gives each call its own file, settings0.ini, settings1.ini and so on, so no test
    // reads keys stored by another.
    return new QSettings(_dir.filePath(QStringLiteral("settings%1.ini").arg(_settingsCount++)), QSettings::IniFormat);
}

void LinkConfigurationTest::setTargetEndpoint_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("stored");
    // The rule is whether the text contains a colon. Without one ":80" is appended, even to an
    // empty text; with one the text is stored as it is, even a colon alone. Names are not resolved
    // here.
    QTest::newRow("bare address")   << "198.51.100.1"      << "198.51.100.1:80";
    QTest::newRow("host and port")  << "198.51.100.1:5760" << "198.51.100.1:5760";
    QTest::newRow("colon alone")    << ":"                 << ":";
    QTest::newRow("empty")          << ""                  << ":80";
    QTest::newRow("name")           << "radio.local"       << "radio.local:80";
}

void LinkConfigurationTest::setTargetEndpoint()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, stored);
    UDPConfiguration config(QStringLiteral("udp"));
    config.setTargetEndpoint(endpoint);
    QCOMPARE(config.targetEndpoint(), stored);
}

// The target endpoint is the one field here that a copy does not take. A copy-constructed object
// starts with it empty, and copyFrom() leaves the target's own value in place, although the name
// is replaced.
void LinkConfigurationTest::copyKeepsOwnTargetEndpoint()
{
    TCPConfiguration source(QStringLiteral("source"));
    source.setTargetEndpoint(QStringLiteral("198.51.100.7:5760"));

    TCPConfiguration copy(&source);
    QVERIFY(copy.targetEndpoint().isEmpty());

    TCPConfiguration other(QStringLiteral("other"));
    other.setTargetEndpoint(QStringLiteral("203.0.113.9:1"));
    other.copyFrom(&source);
    QCOMPARE(other.targetEndpoint(), QStringLiteral("203.0.113.9:1"));
    QCOMPARE(other.name(), QStringLiteral("source"));
}

void LinkConfigurationTest::copyTakesFlagsAndName()
{
    // Every flag is set to true, so that one forgotten by either way of copying shows up as false.
    UDPConfiguration source(QStringLiteral("source"));
    source.setDynamic(true);
    source.setAutoConnect(true);
    source.setHighLatency(true);
    source.setLowBandwidth(true);
    source.setUserDisconnect(true);

    UDPConfiguration copy(&source);
    QCOMPARE(copy.name(), QStringLiteral("source"));
    QVERIFY(copy.isDynamic());
    QVERIFY(copy.isAutoConnect());
    QVERIFY(copy.isHighLatency());
    QVERIFY(copy.isLowBandwidth());
    QVERIFY(copy.userDisconnect());

    UDPConfiguration target(QStringLiteral("target"));
    QSignalSpy nameSpy(&target, &LinkConfiguration::nameChanged);
    target.copyFrom(&source);
    QVERIFY(target.isDynamic() && target.isAutoConnect() && target.isHighLatency() && target.isLowBandwidth());
    QVERIFY(target.userDisconnect());
    // copyFrom() takes the new name without emitting nameChanged; only setName() signals it.
    QCOMPARE(nameSpy.count(), 0);
}

// Pins which setters signal on every call and which only on a change. Name and autoConnect emit
// each time, even for an equal value, while link and highLatency stay silent when nothing changes.
void LinkConfigurationTest::signalRules()
{
    UDPConfiguration config(QStringLiteral("udp"));
    QSignalSpy nameSpy(&config, &LinkConfiguration::nameChanged);
    QSignalSpy linkSpy(&config, &LinkConfiguration::linkChanged);
    QSignalSpy highLatencySpy(&config, &LinkConfiguration::highLatencyChanged);
    QSignalSpy autoConnectSpy(&config, &LinkConfiguration::autoConnectChanged);
    QSignalSpy dynamicSpy(&config, &LinkConfiguration::dynamicChanged);

    config.setName(QStringLiteral("same"));
    config.setName(QStringLiteral("same"));
    QCOMPARE(nameSpy.count(), 2);
    QCOMPARE(nameSpy.at(1).at(0).toString(), QStringLiteral("same"));

    // There is no object behind this address. The test relies on setLink() storing and comparing
    // the pointer without following it.
    auto* fakeLink = reinterpret_cast<LinkInterface*>(0x1000);
    config.setLink(fakeLink);
    config.setLink(fakeLink);
    QCOMPARE(linkSpy.count(), 1);
    // Going back to null is a change as well, so it emits; it also leaves no invented pointer in
    // the configuration when it is destroyed.
    config.setLink(nullptr);
    QCOMPARE(linkSpy.count(), 2);

    config.setHighLatency(true);
    config.setHighLatency(true);
    QCOMPARE(highLatencySpy.count(), 1);

    config.setAutoConnect(true);
    config.setAutoConnect(true);
    QCOMPARE(autoConnectSpy.count(), 2);

    config.setDynamic(false);
    QCOMPARE(dynamicSpy.count(), 1);
}

void LinkConfigurationTest::createSettings_data()
{
    QTest::addColumn<int>("type");
    // Says whether the factory should return an object. The rows for 5 and -1 expect null, so an
    // unknown type number, for instance from stored settings, must be checked by the caller before
    // use.
    QTest::addColumn<bool>("made");
    QTest::newRow("serial")  << 0 << true;
    QTest::newRow("udp")     << 1 << true;
    QTest::newRow("tcp")     << 2 << true;
    QTest::newRow("bluetooth") << 3 << true;
    QTest::newRow("last")    << 5 << false;
    QTest::newRow("minus 1") << -1 << false;
}

void LinkConfigurationTest::createSettings()
{
    QFETCH(int, type);
    QFETCH(bool, made);
    QScopedPointer<LinkConfiguration> config(LinkConfiguration::createSettings(type, QStringLiteral("made")));
    // QCOMPARE returns from the function on failure, so the lines below are not reached with a
    // null pointer.
    QCOMPARE(!config.isNull(), made);
    if (made) {
        QCOMPARE(static_cast<int>(config->type()), type);
        QCOMPARE(config->name(), QStringLiteral("made"));
    }
}

// duplicateSettings() returns a base class pointer, so each qobject_cast proves that the copy has
// the same derived class as its source. The values differ from the defaults, for example baud
// 921600 instead of 57600 and TCP port 6000 instead of 5790, so a copy that was merely newly made
// would fail.
void LinkConfigurationTest::duplicateSettingsKeepsClassAndFields()
{
    SerialConfiguration serial(QStringLiteral("serial"));
    serial.setPortName(QStringLiteral("/dev/ttyACM3"));
    serial.setBaud(921600);
    serial.setAutoConnect(true);
    QScopedPointer<LinkConfiguration> serialCopy(LinkConfiguration::duplicateSettings(&serial));
    auto* s = qobject_cast<SerialConfiguration*>(serialCopy.data());
    QVERIFY(s);
    QCOMPARE(s->portName(), QStringLiteral("/dev/ttyACM3"));
    QCOMPARE(s->baud(), 921600);
    QVERIFY(s->isAutoConnect());

    TCPConfiguration tcp(QStringLiteral("tcp"));
    tcp.setHost(QStringLiteral("192.0.2.20"));
    tcp.setPort(6000);
    QScopedPointer<LinkConfiguration> tcpCopy(LinkConfiguration::duplicateSettings(&tcp));
    auto* t = qobject_cast<TCPConfiguration*>(tcpCopy.data());
    QVERIFY(t);
    QCOMPARE(t->host(), QStringLiteral("192.0.2.20"));
    QCOMPARE(t->port(), quint16(6000));

    UDPConfiguration udp(QStringLiteral("udp"));
    udp.setLocalPort(15000);
    udp.addHost(QStringLiteral("192.0.2.10:14560"));
    QScopedPointer<LinkConfiguration> udpCopy(LinkConfiguration::duplicateSettings(&udp));
    auto* u = qobject_cast<UDPConfiguration*>(udpCopy.data());
    QVERIFY(u);
    QCOMPARE(u->localPort(), quint16(15000));
    QCOMPARE(u->hostList(), QStringList{QStringLiteral("192.0.2.10:14560")});
}

// The allowed flags depend on the link type alone: serial permits high latency but not
// auto-connect, UDP and TCP permit both, and Bluetooth neither.
void LinkConfigurationTest::allowedFlags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("autoConnectAllowed");
    QTest::addColumn<bool>("highLatencyAllowed");
    QTest::addColumn<QString>("settingsURL");
    QTest::newRow("serial") << 0 << false << true << "SerialSettings.qml";
    QTest::newRow("udp")    << 1 << true  << true << "UdpSettings.qml";
    QTest::newRow("tcp")    << 2 << true  << true << "TcpSettings.qml";
    QTest::newRow("bluetooth") << 3 << false << false << "BluetoothSettings.qml";
}

void LinkConfigurationTest::allowedFlags()
{
    QFETCH(int, type);
    QFETCH(bool, autoConnectAllowed);
    QFETCH(bool, highLatencyAllowed);
    QFETCH(QString, settingsURL);
    QScopedPointer<LinkConfiguration> config(LinkConfiguration::createSettings(type, QStringLiteral("c")));
    QCOMPARE(config->isAutoConnectAllowed(), autoConnectAllowed);
    QCOMPARE(config->isHighLatencyAllowed(), highLatencyAllowed);
    QCOMPARE(config->settingsURL(), settingsURL);
    // Reads the same flag by its property name, as QML does. A missing property would read as
    // false, so it is the UDP and TCP rows, which expect true, that would reveal it.
    QCOMPARE(config->property("autoConnectAllowed").toBool(), autoConnectAllowed);
}

void LinkConfigurationTest::udpNewConfigurationTakesAutoConnectSettings()
{
    _host.udpListenPortValue = 14600;
    _host.udpTargetHostIPValue = QStringLiteral("192.0.2.33");
    _host.udpTargetHostPortValue = 14999;
    UDPConfiguration config(QStringLiteral("udp"));
    // Reset before the first comparison, because a failing QCOMPARE leaves the function at once
    // and later tests share _host. It also shows that the configuration took its values when it
    // was constructed and does not look them up again.
    _host.udpListenPortValue = 14550;
    _host.udpTargetHostIPValue.clear();
    _host.udpTargetHostPortValue = 14550;

    QCOMPARE(config.localPort(), quint16(14600));
    QCOMPARE(config.hostList(), QStringList{QStringLiteral("192.0.2.33:14999")});

    // An empty target address adds no host, even though a target port is set.
    UDPConfiguration plain(QStringLiteral("plain"));
    QCOMPARE(plain.localPort(), quint16(14550));
    QVERIFY(plain.hostList().isEmpty());
}

void LinkConfigurationTest::udpAddHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("hostList");
    QTest::newRow("address takes local port") << "192.0.2.10"       << QStringList{"192.0.2.10:14550"};
    QTest::newRow("address and port")         << "192.0.2.10:14560" << QStringList{"192.0.2.10:14560"};
    QTest::newRow("first and last part")      << "192.0.2.10:x:14561" << QStringList{"192.0.2.10:14561"};
    QTest::newRow("colon alone gives port 0") << "192.0.2.10:"      << QStringList{"192.0.2.10:0"};
    QTest::newRow("word gives port 0")        << "192.0.2.10:port"  << QStringList{"192.0.2.10:0"};
    QTest::newRow("ipv6 text splits")         << "fe80::1"          << QStringList{};
    QTest::newRow("localhost resolves")       << "localhost:14445"  << QStringList{"127.0.0.1:14445"};
}

void LinkConfigurationTest::udpAddHost()
{
    QFETCH(QString, host);
    QFETCH(QStringList, hostList);
    UDPConfiguration config(QStringLiteral("udp"));
    // This is the port given to an address that comes without one, as in the first row.
    config.setLocalPort(14550);
    if (hostList.isEmpty()) {
        // An announced message that never arrives fails the test, so it is announced only for the
        // row that expects no host.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not resolve host:")));
    }
    config.addHost(host);
    // The text list, the target list and the snapshot must agree after every change, so all three
    // are checked.
    QCOMPARE(config.hostList(), hostList);
    QCOMPARE(config.targetHosts().count(), hostList.count());
    QCOMPARE(config.targetHostsSnapshot()->count(), hostList.count());
}

void LinkConfigurationTest::udpAddHostTwiceEmitsOnce()
{
    UDPConfiguration config(QStringLiteral("udp"));
    QSignalSpy spy(&config, &UDPConfiguration::hostListChanged);
    config.addHost(QStringLiteral("192.0.2.10:14560"));
    // An address and port already listed are ignored: no second entry and no second signal.
    config.addHost(QStringLiteral("192.0.2.10:14560"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(config.targetHosts().count(), 1);

    // With the port as a separate argument the address is not split at its colons, so IPv6 works
    // here, unlike in the single-text form.
    config.addHost(QStringLiteral("::1"), 14550);
    QCOMPARE(config.hostList().last(), QStringLiteral("::1:14550"));
}

void LinkConfigurationTest::udpRemoveHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("warns");
    QTest::newRow("listed")        << "192.0.2.10:14560" << QStringList{"192.0.2.11:14560"} << false;
    // Removal needs both address and port to match. An address alone does not find the entry
    // stored with port 14560, nor does a different port.
    QTest::newRow("without port")  << "192.0.2.10"       << QStringList{"192.0.2.10:14560", "192.0.2.11:14560"} << true;
    QTest::newRow("other port")    << "192.0.2.10:1"     << QStringList{"192.0.2.10:14560", "192.0.2.11:14560"} << true;
}

void LinkConfigurationTest::udpRemoveHost()
{
    QFETCH(QString, host);
    QFETCH(QStringList, left);
    QFETCH(bool, warns);
    UDPConfiguration config(QStringLiteral("udp"));
    config.addHost(QStringLiteral("192.0.2.10:14560"));
    config.addHost(QStringLiteral("192.0.2.11:14560"));
    QSignalSpy spy(&config, &UDPConfiguration::hostListChanged);
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not remove unknown host:")));
    }
    config.removeHost(host);
    QCOMPARE(config.hostList(), left);
    // One signal per call in every row, including those where the host is unknown and the list
    // stays the same.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(config.targetHostsSnapshot()->count(), left.count());
}

void LinkConfigurationTest::udpCopyOfEmptyTargetsClears()
{
    UDPConfiguration empty(QStringLiteral("empty"));
    UDPConfiguration full(QStringLiteral("full"));
    full.addHost(QStringLiteral("192.0.2.10:14560"));
    // Copying replaces the target list instead of merging it, so an empty source removes the host
    // that was there, from the snapshot too.
    full.copyFrom(&empty);
    QVERIFY(full.targetHosts().isEmpty());
    QVERIFY(full.hostList().isEmpty());
    QVERIFY(full.targetHostsSnapshot()->isEmpty());
}

void LinkConfigurationTest::udpPersistence()
{
    QScopedPointer<QSettings> settings(newSettings());
    UDPConfiguration source(QStringLiteral("udp"));
    source.setLocalPort(14777);
    source.addHost(QStringLiteral("192.0.2.10:14560"));
    source.addHost(QStringLiteral("192.0.2.11:14561"));
    source.setForwarding(true);
    source.saveSettings(*settings, QStringLiteral("LinkConfigurations/Link0"));
    // Writes pending changes to the file before it is opened a second time below.
    settings->sync();

    QCOMPARE(settings->value(QStringLiteral("LinkConfigurations/Link0/port")).toInt(), 14777);
    QCOMPARE(settings->value(QStringLiteral("LinkConfigurations/Link0/hostCount")).toInt(), 2);
    // Host keys count from zero, so host1 and port1 belong to the second of the two hosts. The
    // plain "port" key is the local port.
    QCOMPARE(settings->value(QStringLiteral("LinkConfigurations/Link0/host1")).toString(), QStringLiteral("192.0.2.11"));
    QCOMPARE(settings->value(QStringLiteral("LinkConfigurations/Link0/port1")).toInt(), 14561);
    // No endpoint was set, and then no key is written for it.
    QVERIFY(!settings->contains(QStringLiteral("LinkConfigurations/Link0/targetEndpoint")));

    QSettings reread(settings->fileName(), QSettings::IniFormat);
    UDPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(reread, QStringLiteral("LinkConfigurations/Link0"));
    QCOMPARE(loaded.localPort(), quint16(14777));
    QCOMPARE(loaded.hostList(), source.hostList());
    // Forwarding was true in the source but is not restored by loading.
    QVERIFY(!loaded.isForwarding());
}

// The second of three stored hosts has no port1 key. It is left out, and loading goes on to the
// third instead of stopping at the gap.
void LinkConfigurationTest::udpLoadSkipsIncompleteHosts()
{
    QScopedPointer<QSettings> settings(newSettings());
    settings->beginGroup(QStringLiteral("root"));
    settings->setValue(QStringLiteral("hostCount"), 3);
    settings->setValue(QStringLiteral("host0"), QStringLiteral("192.0.2.1"));
    settings->setValue(QStringLiteral("port0"), 1);
    settings->setValue(QStringLiteral("host1"), QStringLiteral("192.0.2.2"));
    settings->setValue(QStringLiteral("host2"), QStringLiteral("192.0.2.3"));
    settings->setValue(QStringLiteral("port2"), 3);
    settings->endGroup();

    _host.udpListenPortValue = 14888;
    UDPConfiguration loaded(QStringLiteral("loaded"));
    // Present before loading and absent afterwards: loading replaces the hosts instead of adding
    // to them.
    loaded.addHost(QStringLiteral("198.51.100.200:9"));
    loaded.loadSettings(*settings, QStringLiteral("root"));
    _host.udpListenPortValue = 14550;

    // The extra parentheses are required, because the preprocessor would otherwise take the comma
    // between the braces as separating macro arguments.
    QCOMPARE(loaded.hostList(), (QStringList{QStringLiteral("192.0.2.1:1"), QStringLiteral("192.0.2.3:3")}));
    QCOMPARE(loaded.localPort(), quint16(14888));   // no "port" key: the AutoConnect setting
}

void LinkConfigurationTest::udpLoadedEndpointGetsPort()
{
    QScopedPointer<QSettings> settings(newSettings());
    settings->setValue(QStringLiteral("root/targetEndpoint"), QStringLiteral("198.51.100.1"));
    UDPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(*settings, QStringLiteral("root"));
    // A stored endpoint without a port is completed on loading by the same rule as in
    // setTargetEndpoint().
    QCOMPARE(loaded.targetEndpoint(), QStringLiteral("198.51.100.1:80"));
}

void LinkConfigurationTest::tcpDefaults()
{
    TCPConfiguration config(QStringLiteral("tcp"));
    // Compares with Qt's own text for the "any" address, so the test does not depend on how Qt
    // writes it.
    QCOMPARE(config.host(), QHostAddress(QHostAddress::Any).toString());
    QCOMPARE(config.port(), quint16(5790));
    QCOMPARE(config.type(), LinkConfiguration::TypeTcp);
}

void LinkConfigurationTest::tcpSetHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("result");
    QTest::newRow("dotted quad")   << "192.0.2.20" << "192.0.2.20";
    QTest::newRow("ipv6 loopback") << "::1"        << "::1";
    QTest::newRow("localhost")     << "localhost"  << "127.0.0.1";
    QTest::newRow("unresolvable")  << "no-such-host.invalid" << "192.0.2.99";
}

void LinkConfigurationTest::tcpSetHost()
{
    QFETCH(QString, host);
    QFETCH(QString, result);
    TCPConfiguration config(QStringLiteral("tcp"));
    config.setHost(QStringLiteral("192.0.2.99"));
    QSignalSpy spy(&config, &TCPConfiguration::hostChanged);
    if (host.endsWith(QLatin1String(".invalid"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not resolve host:")));
    }
    config.setHost(host);
    QCOMPARE(config.host(), result);
    // setHost() does not emit hostChanged in any of the rows, even when the host did change.
    QCOMPARE(spy.count(), 0);
}

void LinkConfigurationTest::tcpPersistence_data()
{
    QTest::addColumn<QString>("storedHost");
    QTest::addColumn<bool>("nullAddress");
    QTest::newRow("address") << "192.0.2.20" << false;
    // setHost() looks names up, but loading does not: a stored name results in a null address.
    QTest::newRow("name is not resolved") << "vehicle.example" << true;
}

void LinkConfigurationTest::tcpPersistence()
{
    QFETCH(QString, storedHost);
    QFETCH(bool, nullAddress);
    QScopedPointer<QSettings> settings(newSettings());

    TCPConfiguration source(QStringLiteral("tcp"));
    source.setHost(QStringLiteral("192.0.2.20"));
    source.setPort(6001);
    source.setTargetEndpoint(QStringLiteral("198.51.100.5:7000"));
    source.saveSettings(*settings, QStringLiteral("root"));
    // Overwrites the saved host, so each row decides what loading finds while the other keys stay
    // as saved.
    settings->setValue(QStringLiteral("root/host"), storedHost);

    TCPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(*settings, QStringLiteral("root"));
    QCOMPARE(loaded.port(), quint16(6001));
    QCOMPARE(loaded.address().isNull(), nullAddress);
    if (!nullAddress) {
        QCOMPARE(loaded.host(), storedHost);
    }
    // The endpoint survives saving and loading, although copying a configuration leaves it out.
    QCOMPARE(loaded.targetEndpoint(), QStringLiteral("198.51.100.5:7000"));
}

void LinkConfigurationTest::serialDefaults()
{
    // Nothing is set or loaded here, so these are the values that remain when stored settings lack
    // a key; serialPartialLoad() depends on that for the data bits.
    SerialConfiguration config(QStringLiteral("serial"));
    QCOMPARE(config.baud(), 57600);
    QCOMPARE(config.dataBits(), 8);
    QCOMPARE(config.flowControl(), 0);
    QCOMPARE(config.stopBits(), 1);
    QCOMPARE(config.parity(), 0);
    QVERIFY(config.portName().isEmpty());
    QVERIFY(config.portDisplayName().isEmpty());
    QVERIFY(!config.usbDirect());
}

void LinkConfigurationTest::serialSetPortName_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("displayName");
    // A null second name means setPortName() is called once only. The three blanks in the next row
    // are not null, so that call is made, and it must keep the earlier port.
    QTest::newRow("blanks trimmed")   << "  /dev/ttyUSB0 " << QString() << "/dev/ttyUSB0" << "ttyUSB0";
    QTest::newRow("blanks only")      << "/dev/ttyUSB0"    << "   "     << "/dev/ttyUSB0" << "ttyUSB0";
    QTest::newRow("same again")       << "/dev/ttyUSB0"    << "/dev/ttyUSB0" << "/dev/ttyUSB0" << "ttyUSB0";
    // The full path is kept for opening the port, and only the display name loses its prefix, here
    // "/dev/cu.".
    QTest::newRow("replaced")         << "/dev/ttyUSB0"    << "/dev/cu.usbmodem1" << "/dev/cu.usbmodem1" << "usbmodem1";
}

void LinkConfigurationTest::serialSetPortName()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, portName);
    QFETCH(QString, displayName);
    SerialConfiguration config(QStringLiteral("serial"));
    QSignalSpy spy(&config, &SerialConfiguration::portNameChanged);
    config.setPortName(first);
    if (!second.isNull()) {
        config.setPortName(second);
    }
    QCOMPARE(config.portName(), portName);
    QCOMPARE(config.portDisplayName(), displayName);
    // portNameChanged is not emitted by setPortName(), not even when the port is replaced.
    QCOMPARE(spy.count(), 0);
}

void LinkConfigurationTest::serialCleanPortDisplayname_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    // Blanks at both ends go first, then the "/dev/" or "/dev/cu." prefix. The prefix is case
    // sensitive, so "/DEV/ttyS1" stays whole.
    QTest::newRow("linux")       << "/dev/ttyACM0"           << "ttyACM0";
    QTest::newRow("mac")         << "/dev/cu.usbmodem14101"  << "usbmodem14101";
    QTest::newRow("no dev")      << "  COM3  "               << "COM3";
    QTest::newRow("upper case")  << "/DEV/ttyS1"             << "/DEV/ttyS1";
}

void LinkConfigurationTest::serialCleanPortDisplayname()
{
    QFETCH(QString, name);
    QFETCH(QString, display);
    QCOMPARE(SerialConfiguration::cleanPortDisplayname(name), display);
}

void LinkConfigurationTest::serialBaudRates()
{
    const QStringList expected{"2400", "4800", "9600", "19200", "38400", "57600", "115200",
                               "230400", "460800", "500000", "576000", "921600"};
    QCOMPARE(SerialConfiguration::supportedBaudRates(), expected);
    // Asked a second time, because a list kept between calls and filled again would now hold each
    // rate twice.
    QCOMPARE(SerialConfiguration::supportedBaudRates(), expected);
}

void LinkConfigurationTest::serialPersistence()
{
    QScopedPointer<QSettings> settings(newSettings());
    SerialConfiguration source(QStringLiteral("serial"));
    // Each number differs from its default in serialDefaults(), so a key that is not saved or not
    // loaded is noticed.
    source.setBaud(115200);
    source.setDataBits(7);
    source.setFlowControl(1);
    source.setStopBits(2);
    source.setParity(2);
    source.setPortName(QStringLiteral("/dev/ttyACM0"));
    source.setUsbDirect(true);
    source.saveSettings(*settings, QStringLiteral("root"));
    settings->sync();

    QSettings reread(settings->fileName(), QSettings::IniFormat);
    SerialConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(reread, QStringLiteral("root"));
    QCOMPARE(loaded.baud(), 115200);
    QCOMPARE(loaded.dataBits(), 7);
    QCOMPARE(loaded.flowControl(), 1);
    QCOMPARE(loaded.stopBits(), 2);
    QCOMPARE(loaded.parity(), 2);
    QCOMPARE(loaded.portName(), QStringLiteral("/dev/ttyACM0"));
    // The display name comes back along with the port name, without a call to setPortName() on the
    // loaded object.
    QCOMPARE(loaded.portDisplayName(), QStringLiteral("ttyACM0"));
    // usbDirect was true in the source but is not restored by loading.
    QVERIFY(!loaded.usbDirect());
}

void LinkConfigurationTest::serialPartialLoad()
{
    QScopedPointer<QSettings> settings(newSettings());
    // Only the baud rate is stored. Fields without a key keep what the object already had: the
    // default 8 data bits and the port name set below. A UDP configuration differs here, as its
    // local port falls back to the auto-connect setting.
    settings->setValue(QStringLiteral("root/baud"), 921600);
    SerialConfiguration loaded(QStringLiteral("loaded"));
    loaded.setPortName(QStringLiteral("/dev/ttyS3"));
    loaded.loadSettings(*settings, QStringLiteral("root"));
    QCOMPARE(loaded.baud(), 921600);
    QCOMPARE(loaded.dataBits(), 8);
    QCOMPARE(loaded.portName(), QStringLiteral("/dev/ttyS3"));
}

void LinkConfigurationTest::serialUsbDirectSignal()
{
    SerialConfiguration config(QStringLiteral("serial"));
    QSignalSpy spy(&config, &SerialConfiguration::usbDirectChanged);
    config.setUsbDirect(true);
    config.setUsbDirect(true);
    // The second call changes nothing and is silent; the one signal carries the new value as its
    // argument.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void LinkConfigurationTest::serialCopyFromOtherTypeKeepsFields()
{
    SerialConfiguration serial(QStringLiteral("serial"));
    serial.setBaud(4800);
    UDPConfiguration udp(QStringLiteral("udp"));
    // Given as plain text and not as a pattern, so the whole message must match.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    // The source is not a serial configuration, so only the common part is taken: the name becomes
    // "udp" and the baud rate stays 4800.
    serial.copyFrom(&udp);
    QCOMPARE(serial.baud(), 4800);
    QCOMPARE(serial.name(), QStringLiteral("udp"));
}

// Qt Test runs the slots in the order of their declaration, so a value left behind in _host would
// reach the tests declared after it.
QTEST_GUILESS_MAIN(LinkConfigurationTest)
#include "LinkConfigurationTest.moc"

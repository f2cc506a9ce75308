/*
 * Checks that the link code sees the current value of the operator's settings. SettingsLinkHost
 * answers the questions of the links by reading Facts from the settings groups, and setLinkHost()
 * makes it the host that configurations and the link manager ask. One settings manager and one
 * host serve all the tests, so a test that changes a value puts it back. The last test swaps in a
 * host with a UDP API and follows a change of settings through to the listener.
 */
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "Fact.h"
#include "LinkApiHelpers.h"
#include "LinkManager.h"
#include "LinkSettings.h"
#include "SettingsLinkHost.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "UdpApi.h"
#include "UdpListener.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

// The links read their settings from the settings groups, at the moment of use.
class SettingsLinkHostTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void defaultsMatchBaseHost();
    void followsSettings_data();
    void followsSettings();
    void newUdpConfigurationTakesSettings();
    void withoutSettingsManager();
    void apiSettingsApplyAtOnce();

private:
    QTemporaryDir       _dir;
    SettingsManager*    _settings = nullptr;
    SettingsLinkHost*   _host = nullptr;
};

void SettingsLinkHostTest::initTestCase()
{
    // This and the lines down to setPath have to come before the settings manager is made, so that
    // the tests read and write a temporary folder and not the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SettingsLinkHostTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    _settings = new SettingsManager(nullptr, nullptr);
    _settings->setToolbox(nullptr);
    _host = new SettingsLinkHost(_settings);
    setLinkHost(_host);
}

void SettingsLinkHostTest::cleanupTestCase()
{
    // The host is taken out of use before it is deleted, and deleted before the settings manager
    // it reads from.
    setLinkHost(nullptr);
    delete _host;
    delete _settings;
}

void SettingsLinkHostTest::defaultsMatchBaseHost()
{
    // The plain base class has its own built-in defaults. They must stay equal to those of the
    // settings groups, so a default changed in one place has to be changed in the other.
    LinkHost base;
    QCOMPARE(_host->commLostTimeout(), base.commLostTimeout());
    QCOMPARE(_host->autoConnectUDP(), base.autoConnectUDP());
    QCOMPARE(_host->autoConnectPixhawk(), base.autoConnectPixhawk());
    QCOMPARE(_host->autoConnectSiKRadio(), base.autoConnectSiKRadio());
    QCOMPARE(_host->autoConnectPX4Flow(), base.autoConnectPX4Flow());
    QCOMPARE(_host->autoConnectRTKGPS(), base.autoConnectRTKGPS());
    QCOMPARE(_host->autoConnectLibrePilot(), base.autoConnectLibrePilot());
    QCOMPARE(_host->autoConnectKestrum(), base.autoConnectKestrum());
    QCOMPARE(_host->autoConnectNmeaPort(), base.autoConnectNmeaPort());
    QCOMPARE(_host->autoConnectNmeaBaud(), base.autoConnectNmeaBaud());
    QCOMPARE(_host->nmeaUdpPort(), base.nmeaUdpPort());
    QCOMPARE(_host->udpListenPort(), base.udpListenPort());
    QCOMPARE(_host->udpTargetHostIP(), base.udpTargetHostIP());
    QCOMPARE(_host->udpTargetHostPort(), base.udpTargetHostPort());
    QCOMPARE(_host->forwardMavlink(), base.forwardMavlink());
    QCOMPARE(_host->forwardMavlinkHostName(), base.forwardMavlinkHostName());
}

void SettingsLinkHostTest::followsSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // A value has to differ from the default to prove anything: 1500 here against 3500, and 14660
    // for the listen port against 14550.
    QTest::newRow("commLostTimeout")   << "commLostTimeout"   << QVariant(1500u);
    QTest::newRow("autoConnectUDP")    << "autoConnectUDP"    << QVariant(false);
    QTest::newRow("autoConnectSiK")    << "autoConnectSiKRadio" << QVariant(true);
    QTest::newRow("nmeaPort")          << "autoConnectNmeaPort" << QVariant(QStringLiteral("UDP Port"));
    QTest::newRow("udpListenPort")     << "udpListenPort"     << QVariant(14660u);
    QTest::newRow("forwardMavlink")    << "forwardMavlink"    << QVariant(true);
    QTest::newRow("forwardHost")       << "forwardMavlinkHostName" << QVariant(QStringLiteral("127.0.0.1:15000"));
}

void SettingsLinkHostTest::followsSettings()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    Fact* fact = nullptr;
    // The row gives only a name, so each group is asked for a property called that. A group
    // without it returns an invalid QVariant and is passed over.
    for (QObject* group : {static_cast<QObject*>(_settings->linkSettings()),
                           static_cast<QObject*>(_settings->autoConnectSettings()),
                           static_cast<QObject*>(_settings->appSettings())}) {
        const QVariant property = group->property(name.toLatin1().constData());
        if (property.isValid()) {
            fact = property.value<Fact*>();
        }
    }
    QVERIFY(fact);
    const QVariant old = fact->rawValue();
    fact->setRawValue(value);

    QVariant read;
    // A new row in the table needs a branch here. Without one read stays invalid, its text is
    // empty and the comparison fails.
    if (name == QLatin1String("commLostTimeout"))          read = _host->commLostTimeout();
    else if (name == QLatin1String("autoConnectUDP"))      read = _host->autoConnectUDP();
    else if (name == QLatin1String("autoConnectSiKRadio")) read = _host->autoConnectSiKRadio();
    else if (name == QLatin1String("autoConnectNmeaPort")) read = _host->autoConnectNmeaPort();
    else if (name == QLatin1String("udpListenPort"))       read = _host->udpListenPort();
    else if (name == QLatin1String("forwardMavlink"))      read = _host->forwardMavlink();
    else if (name == QLatin1String("forwardMavlinkHostName")) read = _host->forwardMavlinkHostName();
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed value to the later tests.
    fact->setRawValue(old);
    // Compared as text, so the number type the host returns need not be the one in the row: 1500
    // is "1500" either way.
    QCOMPARE(read.toString(), value.toString());
}

void SettingsLinkHostTest::newUdpConfigurationTakesSettings()
{
    AutoConnectSettings* autoConnect = _settings->autoConnectSettings();
    autoConnect->udpListenPort()->setRawValue(14700u);
    autoConnect->udpTargetHostIP()->setRawValue(QStringLiteral("192.0.2.40"));
    autoConnect->udpTargetHostPort()->setRawValue(14800u);
    // The configuration takes its values while it is constructed. The settings are put back right
    // after, so the checks below also show that later changes do not reach it.
    UDPConfiguration config(QStringLiteral("udp"));
    autoConnect->udpListenPort()->setRawValue(14550u);
    autoConnect->udpTargetHostIP()->setRawValue(QString());
    autoConnect->udpTargetHostPort()->setRawValue(14550u);

    QCOMPARE(config.localPort(), quint16(14700));
    QCOMPARE(config.hostList(), QStringList{QStringLiteral("192.0.2.40:14800")});
}

void SettingsLinkHostTest::withoutSettingsManager()
{
    // With no settings manager the host has to answer with the built-in defaults instead of
    // reading a Fact.
    SettingsLinkHost bare(nullptr);
    QCOMPARE(bare.udpListenPort(), 14550u);
    QCOMPARE(bare.commLostTimeout(), 3500u);
    QCOMPARE(bare.forwardMavlinkHostName(), QStringLiteral("localhost:14445"));
}

namespace {

// The program's host has a UDP API: the link manager opens the link-control
// listener on it.
class ApiSettingsHost : public SettingsLinkHost
{
public:
    using SettingsLinkHost::SettingsLinkHost;
    UdpApi* udpApi() override { return &api; }
    // Keeps the automatic UDP link out of this test, whatever the setting says.
    bool    autoConnectUDP() override { return false; }
    UdpApi  api;
};

quint16 freeLocalPort()
{
    // Binding to port 0 lets the system choose a free port. The socket closes when the function
    // returns, which frees the number for the listener.
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

} // namespace

// The operator's change of the API settings reaches the listener when it is made, not
// on a later auto-connect pass: no event is processed between a change and its check.
void SettingsLinkHostTest::apiSettingsApplyAtOnce()
{
    LinkSettings* settings = _settings->linkSettings();
    const quint16 firstPort = freeLocalPort();
    // Set before the link manager exists, so that the manager finds this port when it sets up its
    // listener.
    settings->apiPort()->setRawValue(firstPort);

    ApiSettingsHost host(_settings);
    setLinkHost(&host);
    // Runs on each way out, including the early return of a failed check. As it is declared after
    // host, it runs first and puts the shared host back before this one is destroyed.
    const auto restore = qScopeGuard([this, settings] {
        setLinkHost(_host);
        settings->apiPort()->setRawValue(settings->apiPort()->rawDefaultValue());
        settings->apiEnabled()->setRawValue(false);
        QFile::remove(LinkApiHelpers::tokenFilePath());
    });
    {
        // The inner block ends the manager's life before the guard resets the settings and before
        // the host with its API is destroyed.
        LinkManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        // The same pointer is used down to the end: the listener is moved to another port, not
        // replaced by a new one.
        UdpListener* listener = host.api.getLocalhostListener(firstPort);
        QVERIFY(listener);
        QVERIFY(!listener->enabled());

        settings->apiEnabled()->setRawValue(true);
        // Passes only if the change is handled inside setRawValue(), since nothing here runs the
        // event loop.
        QVERIFY(listener->enabled());

        const quint16 secondPort = freeLocalPort();
        settings->apiPort()->setRawValue(secondPort);
        // The listener changes its port while it is enabled, with no need to switch the API off
        // first.
        QCOMPARE(listener->port(), int(secondPort));

        settings->apiEnabled()->setRawValue(false);
        QVERIFY(!listener->enabled());
    }
}

QTEST_GUILESS_MAIN(SettingsLinkHostTest)
#include "SettingsLinkHostTest.moc"

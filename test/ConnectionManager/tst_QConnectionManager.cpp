// The radio connection front end over the real Vorlink library: its settings file and
// the secret store, the vehicle-side peer (FakePeer on 127.0.0.20:29360) paired through
// a Generic radio on loopback, the links it opens for a connected vehicle, the radio
// figures it shows, and the address rewriting it gives the rest of the program.
#include <QtTest>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <json/json.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "FakePeer.h"
#include "FrontEndFixture.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "Vehicle.h"
#include "VehicleAddress.h"

using json = nlohmann::json;

namespace {
// The front end's log lines, the library's among them (they come from its threads).
QMutex g_logMutex;
// Guarded by g_logMutex, since lines are added from whichever thread writes them.
QStringList g_logLines;
// Stays null until pairsConnectsAndLosesTheVehicle installs the recorder, and is then both the
// next handler in the chain and the one to put back.
QtMessageHandler g_previousHandler = nullptr;
// Keeps the lines of one category and passes every message on, so the test's own output stays
// complete. The lock ends with the inner block, before the previous handler is called; held any
// longer, a handler that logs something itself would lock the same mutex a second time and hang.
void recordLogLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category can be null and has to be tested before it is compared. Making a QByteArray of
    // it compares the characters and not the two pointers.
    if (context.category && QByteArray(context.category) == "ConnectionManagerLog") {
        QMutexLocker locker(&g_logMutex);
        g_logLines << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

// Each test starts from a fresh fixture, and many of them drop the manager and start another on
// the same fixture. The settings file and secret store remain, so this stands for the next run of
// the program. Library callbacks are imitated by calling _statusCallback and _telemetryCallback
// directly, which keeps most tests free of a network peer.
class QConnectionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartBuildsTheConfiguration();
    void pairingKeyLivesInTheSecretStore();
    void earlierSettingsAreTakenOver_data();
    void earlierSettingsAreTakenOver();
    void secretsStayOutOfTheSettingsFile();
    void switchedOffAnswersAsWithoutRadios();
    void endpointsOpenOneLinkEach_data();
    void endpointsOpenOneLinkEach();
    void radioFigures();
    void lowGroundRadioBattery();
    void radioPosition();
    void instanceStatusPrecedence();
    void statusCodes_data();
    void statusCodes();
    void settingMerge_data();
    void settingMerge();
    void validators_data();
    void validators();
    void driverInstances();
    void pairingSettingEdits();
    void addingATypeRefreshesThePendingEdits();
    void tcpStreamingStaysWithItsInstance_data();
    void tcpStreamingStaysWithItsInstance();
    void pairsConnectsAndLosesTheVehicle();

private:
    static bool peerPortFree();
    // Made new for each test and each data row, so no settings, secrets or counters carry over
    // from one to the next.
    std::unique_ptr<FrontEndFixture> _f;
};

// Runs before each data row as well. Tests set options such as factoryKey or mobileOperations on
// the fixture after this and before start(), which is why the start is left to them.
void QConnectionManagerTest::init()
{
    _f = std::make_unique<FrontEndFixture>();
    QVERIFY(_f->dir.isValid());
}

// Also runs after a failed or skipped test, so the manager has let go of its files and sockets
// before the next one begins.
void QConnectionManagerTest::cleanup()
{
    _f.reset();
}

// Tries the UDP port by binding it and gives it back at once, so that the library can take it
// afterwards. The address stays zero, which means all interfaces, so a socket bound to any single
// local address counts as a conflict too. If no socket can be opened, bind() fails as well and the
// answer is "not free". Tests that switch the radios on use this to skip instead of failing on a
// busy machine.
bool QConnectionManagerTest::peerPortFree()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(29350);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// Nothing is stored beforehand, so the start has to make up the configuration itself. It is then
// looked at in three places, which differ on purpose: in memory with the key, on disk without it,
// and in the secret store, where nothing may appear.
void QConnectionManagerTest::firstStartBuildsTheConfiguration()
{
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;

    // In memory: the whole configuration with the factory key, for the library.
    const json& config = m.settingsJson();
    // Reading with value() and a default turns a missing member into a failed comparison rather
    // than an exception.
    QCOMPARE(QString::fromStdString(config.value("machine_name", "")), QStringLiteral("GCS-1"));
    QCOMPARE(QString::fromStdString(config.value("encryption_key", "")), QString::fromLatin1(QConnectionManager::defaultPairKey()));
    QCOMPARE(QString::fromStdString(config.value("link_layer", "")), QStringLiteral("udp"));
    QCOMPARE(QString::fromStdString(config.value("configuration_file", "")), _f->dir.filePath(QStringLiteral("pairing.json")));
    // The default is true, the opposite of what is expected, so a missing member fails here too.
    QCOMPARE(config.value("aes_encryption", true), false);
    QCOMPARE(m.pairingKey(), QString::fromLatin1(QConnectionManager::defaultPairKey()));

    // On disk: the same without the key, compact, in a file only its owner reads.
    QSettings settings(_f->settingsFile(), QSettings::IniFormat);
    // The configuration is one JSON text inside a single INI entry, hence the two steps of reading
    // the entry and parsing it.
    const QString stored = settings.value(QStringLiteral("ConnectionManager/ConnectionManagerSettings")).toString();
    QVERIFY(!stored.isEmpty());
    const json storedJson = json::parse(stored.toStdString());
    QVERIFY(!storedJson.contains("encryption_key"));
    QCOMPARE(storedJson.value("machine_name", ""), std::string("GCS-1"));
    QVERIFY(!_f->settingsFileText().contains(QLatin1String(QConnectionManager::defaultPairKey())));
    // Only the group and other bits are masked out and have to be empty; the owner's own bits are
    // left open.
    QCOMPARE(QFileInfo(_f->settingsFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // The factory key is not a secret of this user: the store stays empty.
    QVERIFY(!_f->store.contains(QConnectionManager::pairingKeySecretName()));

    // Switched off at start: the library is never started, the video restarts, one change.
    QCOMPARE(m.usePairing(), false);
    // The number of restarts is not fixed, only that there is at least one.
    QVERIFY(h.videoStarts >= 1);
    QSignalSpy usePairingSpy(&m, &QConnectionManager::usePairingChanged);
    // Already off, so the setter has nothing to change and nothing to announce.
    m.setUsePairing(false);
    QCOMPARE(usePairingSpy.count(), 0);
}

// Shows the order in which a key is chosen: one in the secret store first, then the installation's
// factoryKey, and the built-in default when neither is there, as in
// firstStartBuildsTheConfiguration.
void QConnectionManagerTest::pairingKeyLivesInTheSecretStore()
{
    // The installation's factory key is in force while none is stored.
    _f->factoryKey = QStringLiteral("1111");
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    QCOMPARE(m.pairingKey(), QStringLiteral("1111"));
    // The library reads the key from this configuration, so it has to follow pairingKey() at each
    // change.
    QCOMPARE(QString::fromStdString(m.settingsJson().value("encryption_key", "")), QStringLiteral("1111"));
    // A factory key in force is still not the user's own, so it is not copied to the store. Were
    // it copied, it would be taken for the user's choice and outlast a change of the factory key.
    QVERIFY(!h.store.contains(QConnectionManager::pairingKeySecretName()));

    // A key the operator sets goes to the library and the secret store, never to the file.
    QSignalSpy changed(&m, &QConnectionManager::pairingKeyChanged);
    m.setPairingKey(QStringLiteral("31415926"));
    // One call gives one signal, although the key goes to three places: memory, configuration and
    // store.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.pairingKey(), QStringLiteral("31415926"));
    QCOMPARE(QString::fromStdString(m.settingsJson().value("encryption_key", "")), QStringLiteral("31415926"));
    QCOMPARE(h.store.secret(QConnectionManager::pairingKeySecretName()), QStringLiteral("31415926"));
    QVERIFY(!h.settingsFileText().contains(QLatin1String("31415926")));

    // The next start takes it from the store.
    h.manager.reset();
    QVERIFY(h.start());
    // factoryKey is still "1111" on the fixture, so this also shows that a stored key outranks it.
    QCOMPARE(h.manager->pairingKey(), QStringLiteral("31415926"));
}

// The first column is a piece of JSON that goes into the stored document as it stands, so a text
// value carries its own quotes: "\"0\"" is the text 0, while "0" is the number.
void QConnectionManagerTest::earlierSettingsAreTakenOver_data()
{
    QTest::addColumn<QString>("mavlink");
    QTest::addColumn<bool>("expected");
    QTest::newRow("text 0") << QStringLiteral("\"0\"") << false;
    QTest::newRow("text false") << QStringLiteral("\"false\"") << false;
    QTest::newRow("text FALSE") << QStringLiteral("\"FALSE\"") << false;
    QTest::newRow("text true") << QStringLiteral("\"true\"") << true;
    QTest::newRow("text 1") << QStringLiteral("\"1\"") << true;
    QTest::newRow("number 0") << QStringLiteral("0") << false;
    QTest::newRow("boolean kept") << QStringLiteral("true") << true;
}

// Starts from a driver entry of an older form: no type, numbers from an earlier run, and a switch
// that may be kept as a text. The key 7777 is handed over apart from the JSON document.
void QConnectionManagerTest::earlierSettingsAreTakenOver()
{
    QFETCH(QString, mavlink);
    QFETCH(bool, expected);
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"old","drivers":[{"name":"Silvus","instance":2,"local_id":4,"remote_id":9,"mavlink":%1}]})")
                            .arg(mavlink),
                        QStringLiteral("7777"));
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    const json& drivers = h.manager->settingsJson()["drivers"];
    QCOMPARE(int(drivers.size()), 1);
    const json& entry = drivers[0];
    // The stored entry had only a name, so the missing type is filled from it: "Silvus" serves as
    // both.
    QCOMPARE(entry.value("type", ""), std::string("Silvus"));
    QCOMPARE(entry.value("name", ""), std::string("Silvus"));
    QVERIFY(!entry.contains("instance"));
    // Ids belong to a single run. Old ones left in the entry could be taken for ids of the present
    // run, so they are dropped on reading.
    QVERIFY(!entry.contains("local_id"));
    QVERIFY(!entry.contains("remote_id"));
    // The kind is checked before the value because get<bool>() throws on a text, which would break
    // off the test instead of failing it.
    QVERIFY(entry["mavlink"].is_boolean());
    QCOMPARE(entry["mavlink"].get<bool>(), expected);

    // The key an earlier version kept in the file moves to the secret store.
    QCOMPARE(h.manager->pairingKey(), QStringLiteral("7777"));
    QCOMPARE(QString::fromStdString(h.manager->settingsJson().value("encryption_key", "")), QStringLiteral("7777"));
    QCOMPARE(_f->store.secret(QConnectionManager::pairingKeySecretName()), QStringLiteral("7777"));
    QSettings settings(_f->settingsFile(), QSettings::IniFormat);
    // The old entry has to be removed as well as copied; otherwise the plain text would stay on
    // disk beside the stored secret.
    QVERIFY(!settings.contains(QStringLiteral("ConnectionManager/EncryptionKey")));
    QVERIFY(!_f->settingsFileText().contains(QLatin1String("7777")));
}

// The document mixes values that must leave the file (encryption_key, password, wifi_password)
// with neighbours that must stay (ip, network_id), on the entry itself and one level down. The
// pairing key has a store entry of its own, while the radios' secrets share a second one.
void QConnectionManagerTest::secretsStayOutOfTheSettingsFile()
{
    // Every key and password of the radios, at any depth, lives in the secret store only,
    // and comes back into the configuration the library gets at the next start.
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"m","encryption_key":"4321","drivers":[)"
                                       R"({"type":"Silvus","name":"Silvus","password":"hunter2","ip":"10.0.0.2",)"
                                       R"("pairing":{"encryption_key":"aeskey-1","network_id":"n1"}},)"
                                       R"({"type":"DoodleLabs","name":"Doodle","local":{"wifi_password":"pw-3"}}]})"));
    {
        // The inner block also bounds the drivers reference, which points into the first manager's
        // configuration and would dangle once that manager is reset.
        FrontEndFixture& h = *_f;
        QVERIFY(h.start());
        const QString text = _f->settingsFileText();
        // The failure message is the secret itself, so it is plain which of the four was found in
        // the file.
        for (const char* secret : {"hunter2", "aeskey-1", "pw-3", "4321"}) {
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
        }
        QVERIFY(text.contains(QLatin1String("10.0.0.2")));
        QVERIFY(text.contains(QLatin1String("n1")));
        // Here the key stood inside the JSON document and not in an entry of its own; it ends in
        // the same place as in earlierSettingsAreTakenOver.
        QCOMPARE(_f->store.secret(QConnectionManager::pairingKeySecretName()), QStringLiteral("4321"));
        const QString secrets = _f->store.secret(QConnectionManager::driverSecretsSecretName());
        QVERIFY(secrets.contains(QLatin1String("hunter2")));
        QVERIFY(secrets.contains(QLatin1String("pw-3")));
        // In memory the library still has them.
        const json& drivers = h.manager->settingsJson()["drivers"];
        QCOMPARE(drivers[0].value("password", ""), std::string("hunter2"));
    }
    // The next run, from the same files and secret store.
    FrontEndFixture& again = *_f;
    // The first manager has to go before the next start, so that nothing can come from its memory.
    again.manager.reset();
    QVERIFY(again.start());
    const json& drivers = again.manager->settingsJson()["drivers"];
    QCOMPARE(drivers[0].value("password", ""), std::string("hunter2"));
    // The secret is put back at its old place inside "pairing", beside network_id, which came from
    // the file. Parts from two sources thus make one object again.
    QCOMPARE(drivers[0]["pairing"].value("encryption_key", ""), std::string("aeskey-1"));
    QCOMPARE(drivers[0]["pairing"].value("network_id", ""), std::string("n1"));
    QCOMPARE(drivers[1]["local"].value("wifi_password", ""), std::string("pw-3"));
    QCOMPARE(again.manager->pairingKey(), QStringLiteral("4321"));
    // The configuration in memory is complete again, so a save during this start has to strip the
    // secrets anew.
    QVERIFY(!_f->settingsFileText().contains(QLatin1String("hunter2")));
}

// Tells apart two states in which addresses are left alone: a manager that was never started
// answers 0, one that is started but switched off answers -1. In both, the text and the optional
// outputs keep what the caller put there.
void QConnectionManagerTest::switchedOffAnswersAsWithoutRadios()
{
    // Before set-up nothing is touched.
    QConnectionManager fresh(nullptr, nullptr);
    QString uri = QStringLiteral("rtsp://10.1.2.3:554/live");
    QCOMPARE(fresh.modifyVehicleURI(QStringLiteral("Vehicle1"), uri, QConnectionManager::StreamingIP), 0);
    QCOMPARE(uri, QStringLiteral("rtsp://10.1.2.3:554/live"));

    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    for (QConnectionManager::VehicleIP kind : {QConnectionManager::DownloadIP, QConnectionManager::StreamingIP}) {
        QString text = QStringLiteral("http://10.1.2.3/photo.jpg");
        // 77 and "untouched" are markers: if they are still there afterwards, the outputs were not
        // written, which a check against 0 or an empty text could not show.
        int jitter = 77;
        QString interfaceText = QStringLiteral("untouched");
        QCOMPARE(m.modifyVehicleURI(QStringLiteral("Vehicle1"), text, kind, &jitter, &interfaceText), -1);
        QCOMPARE(text, QStringLiteral("http://10.1.2.3/photo.jpg"));
        QCOMPARE(jitter, 77);
        QCOMPARE(interfaceText, QStringLiteral("untouched"));
    }
    // The rest of the program asks through the installed rewriter and gets the same.
    QString streamUri = QStringLiteral("rtsp://10.1.2.3:554/live");
    // The free function reaches the manager through a rewriter, so callers elsewhere need not know
    // the manager; its answer has to match the direct call above.
    QCOMPARE(rewriteVehicleUri(QStringLiteral("Vehicle1"), streamUri, VehicleUriKind::Streaming), -1);
    QCOMPARE(streamUri, QStringLiteral("rtsp://10.1.2.3:554/live"));
    // No figures when switched off.
    m._setRssiData(3, -67);
    // A report of -67 has just come in, so the empty text is due to the switch and not to a lack
    // of data.
    QCOMPARE(m.downlinkLinkQuality(), QString());
    QCOMPARE(m.downlinkLinkQualityPct(), 0);
    // Without an active vehicle there is no endpoint.
    QCOMPARE(m.getEndpointIP(), QString());
}

// An empty list of names means that no link may be opened. The first link of a vehicle is called
// "Vehicle1 (Paired)", and further ones are numbered from 1.
void QConnectionManagerTest::endpointsOpenOneLinkEach_data()
{
    QTest::addColumn<QStringList>("endpoints");
    QTest::addColumn<QStringList>("linkNames");
    QTest::newRow("two endpoints") << QStringList{QStringLiteral("127.0.0.1:15701"), QStringLiteral("127.0.0.1:15702")}
                                   << QStringList{QStringLiteral("Vehicle1 (Paired)"), QStringLiteral("Vehicle1 (Paired 1)")};
    // The endpoint is the identity of a link, so a second report of the same one adds nothing.
    QTest::newRow("same endpoint twice") << QStringList{QStringLiteral("127.0.0.1:15703"), QStringLiteral("127.0.0.1:15703")}
                                         << QStringList{QStringLiteral("Vehicle1 (Paired)")};
    // Without a host the link only listens on that port and has no target to send to.
    QTest::newRow("listening endpoint") << QStringList{QStringLiteral(":15704")} << QStringList{QStringLiteral("Vehicle1 (Paired)")};
    // 70000 is above 65535. Cut down to 16 bits it would become 4464, a port that looks valid, so
    // the range has to be checked before the number is narrowed.
    QTest::newRow("port too large") << QStringList{QStringLiteral("127.0.0.1:70000")} << QStringList{};
    QTest::newRow("port zero") << QStringList{QStringLiteral("127.0.0.1:0")} << QStringList{};
    QTest::newRow("port not a number") << QStringList{QStringLiteral("127.0.0.1:mav")} << QStringList{};
    QTest::newRow("no port") << QStringList{QStringLiteral("127.0.0.1:")} << QStringList{};
    QTest::newRow("three parts") << QStringList{QStringLiteral("a:1:2")} << QStringList{};
    QTest::newRow("no colon") << QStringList{QStringLiteral("127.0.0.1")} << QStringList{};
}

// Follows the links through their whole life: opened, left idle when the library loses the
// vehicle, woken by a second report, and closed when the operator disconnects. Rows that expect no
// link stop after the first part.
void QConnectionManagerTest::endpointsOpenOneLinkEach()
{
    QFETCH(QStringList, endpoints);
    QFETCH(QStringList, linkNames);
    VehicleFixture fixture;
    FrontEndFixture& h = *_f;
    // The front end goes before the link manager it uses.
    const auto release = qScopeGuard([&h]() { h.manager.reset(); });
    QVERIFY(h.start(&fixture));
    QConnectionManager& m = *h.manager;
    // Only the difference from this count is compared, so links the fixture may already have do
    // not matter.
    const int before = fixture.linkManager.links().count();
    for (const QString& endpoint : endpoints) {
        m._createUDPLink(QStringLiteral("Vehicle1"), endpoint);
    }
    QCOMPARE(fixture.linkManager.links().count() - before, linkNames.count());
    QStringList names;
    for (const QString& endpoint : m.connectedLinkEndpoints()) {
        LinkInterface* link = m.connectedLink(endpoint);
        QVERIFY(link);
        names << link->linkConfiguration()->name();
        QVERIFY(link->linkConfiguration()->isDynamic());
        // The timer belongs to the keep-alive and is tied to the endpoint; below it stops and
        // starts again while the link itself stays.
        QVERIFY(m.connectedLinkTimerActive(endpoint));
        // The cast gives null for any other kind of configuration, so this also checks that the
        // link is a UDP one.
        auto* udp = qobject_cast<UDPConfiguration*>(link->linkConfiguration().data());
        QVERIFY(udp);
        if (endpoint.startsWith(QLatin1Char(':'))) {
            // For ":15704" the text after the colon, 15704, becomes the local port and the list of
            // targets stays empty; an endpoint with a host has exactly one target instead.
            QCOMPARE(int(udp->localPort()), endpoint.mid(1).toInt());
            QVERIFY(udp->targetHosts().isEmpty());
        } else {
            QCOMPARE(udp->targetHosts().count(), 1);
        }
    }
    // Both lists are sorted because the order in which endpoints are handed out need not be the
    // order in which the links were opened.
    names.sort();
    linkNames.sort();
    QCOMPARE(names, linkNames);

    if (!linkNames.isEmpty()) {
        // The library loses the vehicle: its links stay, their keep-alive stops, the video stops.
        m._statusCallback(7, QStringLiteral("Vehicle1"));
        // Code 7 is StatusDisconnected; the context text names the vehicle it concerns.
        QCOMPARE(m.pairingStatusStr(), QStringLiteral("Not Connected"));
        // Exactly one stop even in the row with two links: the video stops once per vehicle, not
        // once per link.
        QCOMPARE(h.videoStops, 1);
        for (const QString& endpoint : m.connectedLinkEndpoints()) {
            QVERIFY(!m.connectedLinkTimerActive(endpoint));
        }
        // The links are kept because the vehicle may come back; closing them here would make each
        // short loss a full reconnection.
        QCOMPARE(fixture.linkManager.links().count() - before, linkNames.count());
        // Reported again: the same links keep alive again, none is added.
        for (const QString& endpoint : endpoints) {
            m._createUDPLink(QStringLiteral("Vehicle1"), endpoint);
        }
        QCOMPARE(fixture.linkManager.links().count() - before, linkNames.count());
        for (const QString& endpoint : m.connectedLinkEndpoints()) {
            QVERIFY(m.connectedLinkTimerActive(endpoint));
        }
        // The operator disconnects: the links close without a reconnection.
        m.disconnectDevice(QStringLiteral("Vehicle1"));
        // The manager forgets its links at once, while the link manager may drop them only through
        // the event loop, hence the polling on the next line.
        QVERIFY(m.connectedLinkEndpoints().isEmpty());
        QTRY_COMPARE(fixture.linkManager.links().count(), before);
    }
}

// Figures are kept per radio id, and what is shown is picked from them, so the test sends reports
// for three radios and watches the choice move between them. The front end has to be switched on,
// since otherwise no figure is shown.
void QConnectionManagerTest::radioFigures()
{
    _f->useConnectionManager.setRawValue(true);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    // No report yet: no figure, not a fair-looking 75 %.
    QCOMPARE(m.downlinkLinkQuality(), QString());
    QCOMPARE(m.downlinkLinkQualityPct(), 0);
    QCOMPARE(m.downlinkSNR(), QString());

    QSignalSpy quality(&m, &QConnectionManager::downlinkLinkQualityChanged);
    // Telemetry comes as a JSON text together with the id of the radio that sent it, here radio 3.
    m._telemetryCallback(3, QStringLiteral(R"({"RSSI": -67})"));
    QCOMPARE(m.downlinkLinkQuality(), QStringLiteral("-67 dBm"));
    // Uses the same helper as the program. The bounds -40 and -92 are repeated here, so they have
    // to change together with those the manager uses.
    QCOMPARE(m.downlinkLinkQualityPct(), OrvTool::dbmToRSSIPct(-67, -40, -92));
    QVERIFY(m.downlinkLinkQualityPct() > 0);
    QCOMPARE(quality.count(), 1);
    m._telemetryCallback(3, QStringLiteral(R"({"RSSI": -67})"));
    // An equal report is not a change and gives no second signal.
    QCOMPARE(quality.count(), 1);

    // The lowest id with a negative figure wins; the two figures may come from different radios.
    m._telemetryCallback(2, QStringLiteral(R"({"RSSI": -80, "SNR": 0})"));
    m._telemetryCallback(1, QStringLiteral(R"({"RSSI": 0, "SNR": 12})"));
    // Radio 1 reported an RSSI of 0 and is passed over; of radios 2 and 3 the lower id wins, so
    // -80 is shown although -67 is the stronger signal.
    QCOMPARE(m.downlinkLinkQuality(), QStringLiteral("-80 dBm"));
    // The SNR is chosen separately: radio 2 sent 0 here, so the 12 of radio 1 is shown next to the
    // RSSI of radio 2.
    QCOMPARE(m.downlinkSNR(), QStringLiteral("12 dB"));
    QCOMPARE(m.downlinkSNRValue(), 12);

    // A radio that is no longer found loses its figures once.
    m._statusCallback(100, QStringLiteral("2"));
    // Code 100 is StatusDriverNotConnected, with the radio's id as its context. With radio 2 gone,
    // radio 1 still has no usable RSSI and the choice falls on radio 3.
    QCOMPARE(m.downlinkLinkQuality(), QStringLiteral("-67 dBm"));
    QSignalSpy again(&m, &QConnectionManager::downlinkLinkQualityChanged);
    m._statusCallback(100, QStringLiteral("2"));
    // Radio 2 has no figures left to lose, so a repeated report must not trigger a redraw.
    QCOMPARE(again.count(), 0);

    // Switched off, the figures go at once.
    QSignalSpy off(&m, &QConnectionManager::downlinkLinkQualityChanged);
    // The switch is a Fact owned by the fixture; the manager follows its change, and the test
    // waits until it has.
    h.useConnectionManager.setRawValue(false);
    QTRY_VERIFY(!m.usePairing());
    QVERIFY(off.count() >= 1);
    QCOMPARE(m.downlinkLinkQuality(), QString());
    QCOMPARE(m.downlinkSNR(), QString());
    h.useConnectionManager.setRawValue(true);
    QTRY_VERIFY(m.usePairing());

    // Not JSON, or members of another type: nothing changes.
    m._telemetryCallback(3, QStringLiteral("not json"));
    m._telemetryCallback(3, QStringLiteral(R"({"RSSI": "strong", "battery": [1]})"));
    // No valid RSSI has come in since the switch went back on, yet -67 is shown: switching off
    // hides the figures and does not discard them. The text "strong" and the array leave the last
    // good value in place.
    QCOMPARE(m.downlinkLinkQuality(), QStringLiteral("-67 dBm"));
}

// Follows the charge of one radio through a discharge and a recovery. A warning comes on entering
// a lower band and not with each report.
void QConnectionManagerTest::lowGroundRadioBattery()
{
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    // Traced: 35 is silent, 29 warns, 25 is the same band, 19 warns, 12 is silent, 9 warns and 5
    // is silent. Neither 0 nor 101 gives a warning. After 45 the warnings are armed again, so 28
    // warns a second time.
    const QList<int> reports{35, 29, 25, 19, 12, 9, 5, 0, 101, 45, 28};
    QList<int> warnedAt;
    for (int soc : reports) {
        const int before = h.warnings.count();
        m._telemetryCallback(4, QStringLiteral(R"({"battery": %1})").arg(soc));
        // Comparing the count before and after each report ties a warning to the very value that
        // raised it.
        if (h.warnings.count() > before) {
            warnedAt << soc;
        }
    }
    QCOMPARE(warnedAt, (QList<int>{29, 19, 9, 28}));
    QVERIFY(h.warnings.first().endsWith(QLatin1String("Remaining: 29%.")));
}

// The position is taken from telemetry only when it is complete. mobileOperations is set before
// the start, on the fixture.
void QConnectionManagerTest::radioPosition()
{
    _f->mobileOperations = true;
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    QSignalSpy valid(&m, &QConnectionManager::radioCoordinateValidChanged);
    // The status is good, but gps_alt is missing, so there is no valid coordinate yet; with the
    // altitude added, the next report is accepted.
    m._telemetryCallback(1, QStringLiteral(R"({"gps_status": 2, "gps_lat": 47.1, "gps_lon": 8.5})"));
    QVERIFY(!m.radioCoordinateValid());
    m._telemetryCallback(1, QStringLiteral(R"({"gps_status": 2, "gps_lat": 47.1, "gps_lon": 8.5, "gps_alt": 420.0})"));
    QVERIFY(m.radioCoordinateValid());
    QCOMPARE(m.radioCoordinate(), QGeoCoordinate(47.1, 8.5, 420.0));
    QCOMPARE(valid.count(), 1);
    // The signal carries the new validity, so a receiver need not ask back.
    QCOMPARE(valid.last().first().toBool(), true);
    m._telemetryCallback(1, QStringLiteral(R"({"gps_status": 1})"));
    QVERIFY(!m.radioCoordinateValid());
    QCOMPARE(valid.count(), 2);
    // Losing the position tells the operator once. The next equal report finds it already invalid
    // and gives neither a signal nor a second warning.
    QCOMPARE(h.warnings, QStringList{QStringLiteral("GPS tracking stopped: invalid Silvus 3D-Lock.")});
    m._telemetryCallback(1, QStringLiteral(R"({"gps_status": 1})"));
    QCOMPARE(valid.count(), 2);
    QCOMPARE(h.warnings.count(), 1);
}

// getInstanceStatus returns the text and writes the matching state through its second argument.
// The test walks instance 5 from no report at all, through a refused login, to being configured.
void QConnectionManagerTest::instanceStatusPrecedence()
{
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    using S = RadioInstanceStatus::RadioInstanceConnectionStatus;
    // Starts with the opposite of the first expected state, so a call that did not write the
    // argument would show.
    S state = S::RadioDetected;
    QCOMPARE(m.getInstanceStatus(5, state), QStringLiteral("Not Detected"));
    QCOMPARE(state, S::RadioNotDetected);
    m._statusCallback(-102, QStringLiteral("5"));
    // -102 is StatusErrorDriverLogin. It comes before "Not Detected", since a radio that refuses
    // the login was at least reached.
    QCOMPARE(m.getInstanceStatus(5, state), QStringLiteral("Wrong password"));
    QCOMPARE(state, S::RadioWrongPassword);
    m._statusCallback(102, QStringLiteral("5"));
    // 102 is StatusDriverConfiguring. Having got this far, the radio has accepted the login, so
    // the earlier password error must not stick.
    QCOMPARE(m.getInstanceStatus(5, state), QStringLiteral("Detected, configuring"));
    QCOMPARE(state, S::RadioDetectedConfiguring);

    RadioInstanceStatus status(QStringLiteral("Silvus"), 3, QStringLiteral("Detected"), 0, S::RadioDetected);
    // The parts are name, id, status text and row. Signal figures are not among them, so a changed
    // RSSI does not alter this text.
    QCOMPARE(status.serialize(), QStringLiteral("Silvus;3;Detected;0"));
    status.setRssi(-67);
    status.setSnr(21);
    status.setSoc(80);
    // Figures are joined in a fixed order behind the status text, each with its own unit.
    QCOMPARE(status.fullStatus(), QStringLiteral("Detected | RSSI -67dBm | SNR 21dB | SoC 80%"));
    // A negative SNR is left out of the line altogether instead of being shown, and the other
    // parts close up.
    status.setSnr(-3);
    QCOMPARE(status.fullStatus(), QStringLiteral("Detected | RSSI -67dBm | SoC 80%"));
}

// One code drives two statuses. The manager's own follows each code, while the pairing status that
// the operator sees moves only for some of them.
void QConnectionManagerTest::statusCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<int>("pairingStatus");
    QTest::addColumn<QString>("pairingText");
    // PairingIdle is where a fresh manager begins; together with an empty text it stands for a
    // code that leaves the pairing status alone.
    const int unchanged = QConnectionManager::PairingIdle;
    QTest::newRow("pairing") << 3 << "Pairing" << int(QConnectionManager::PairingActive) << "Pairing";
    QTest::newRow("configure for connecting") << 4 << "Configure for Connecting" << unchanged << "";
    QTest::newRow("connecting") << 5 << "Connecting" << int(QConnectionManager::Connecting) << "Connecting";
    QTest::newRow("connected") << 6 << "Connected" << int(QConnectionManager::Connected) << "Connected";
    QTest::newRow("reconfiguring") << 8 << "Reconfiguring" << int(QConnectionManager::ConfiguringModem) << "Reconfiguring";
    QTest::newRow("reconfigured") << 9 << "Reconfigured" << int(QConnectionManager::Success) << "Reconfigured";
    QTest::newRow("reconfigure failed") << -4 << "Error reconfiguring" << int(QConnectionManager::Error) << "Reconfigure failed";
    // Errors while connecting or pairing are shown as activity and not as Error, because another
    // attempt follows. A failed reconfiguration, code -4, is the case above that does show Error.
    QTest::newRow("retry connect") << -3 << "Error connecting" << int(QConnectionManager::Connecting) << "Retrying to connect";
    QTest::newRow("retry pairing") << -2 << "Error pairing" << int(QConnectionManager::PairingActive) << "Retrying with pairing";
    // An unknown number is still kept as the status, only without a text.
    QTest::newRow("unknown code") << 55 << "" << unchanged << "";
}

void QConnectionManagerTest::statusCodes()
{
    QFETCH(int, code);
    QFETCH(QString, statusText);
    QFETCH(int, pairingStatus);
    QFETCH(QString, pairingText);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    QSignalSpy statusSpy(&m, &QConnectionManager::connectionManagerStatusChanged);
    // Sent twice in all, here and again below; the second must not be announced, so the spy ends
    // at one.
    m._statusCallback(code, QString());
    QCOMPARE(int(m.connectionManagerStatus()), code);
    QCOMPARE(m.connectionManagerStatusStr(), statusText);
    QCOMPARE(int(m.pairingStatus()), pairingStatus);
    QCOMPARE(m.pairingStatusStr(), pairingText);
    m._statusCallback(code, QString());
    QCOMPARE(statusSpy.count(), 1);
}

// Each row is a setting as the library describes it, the value stored for it, and the setting
// after merging. A setting with "values" is a choice and takes an index; one with "value" takes
// the value itself.
void QConnectionManagerTest::settingMerge_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // The stored value is the number 7 and the choices are texts. They match all the same, and
    // since "7" is the second choice the index becomes 1.
    QTest::newRow("number among texts") << R"({"index":0,"values":["5","7","10"]})" << "7" << R"({"index":1,"values":["5","7","10"]})";
    // 8 is no longer offered, so the choice falls back to the first entry and does not keep the
    // old index 2, which would mean 10.
    QTest::newRow("not among values") << R"({"index":2,"values":["5","7","10"]})" << "8" << R"({"index":0,"values":["5","7","10"]})";
    // With an object the index counts its members. The JSON library keeps keys sorted, so "a" is 0
    // and "b" is 1, and the value "y" is found at 1.
    QTest::newRow("object of values") << R"({"index":0,"values":{"a":"x","b":"y"}})" << R"("y")" << R"({"index":1,"values":{"a":"x","b":"y"}})";
    QTest::newRow("text 0 to boolean") << R"({"value":true})" << R"("0")" << R"({"value":false})";
    QTest::newRow("text FALSE to boolean") << R"({"value":true})" << R"("FALSE")" << R"({"value":false})";
    // Only the texts 0 and false, in either case, are taken as off; any other text turns the
    // setting on, so "no" gives true, and so does the empty text below.
    QTest::newRow("text no to boolean") << R"({"value":false})" << R"("no")" << R"({"value":true})";
    QTest::newRow("text 1 to boolean") << R"({"value":false})" << R"("1")" << R"({"value":true})";
    QTest::newRow("empty text to boolean") << R"({"value":false})" << R"("")" << R"({"value":true})";
    QTest::newRow("number 0 to boolean") << R"({"value":true})" << "0" << R"({"value":false})";
    // A number counts as on when it is not zero, so 3 is treated like 1.
    QTest::newRow("number 3 to boolean") << R"({"value":false})" << "3" << R"({"value":true})";
    QTest::newRow("text replaces") << R"({"value":"10.0.0.1"})" << R"("10.0.0.9")" << R"({"value":"10.0.0.9"})";
}

// updateSetting changes its first argument in place and is static, so no manager has to be
// started.
void QConnectionManagerTest::settingMerge()
{
    QFETCH(QString, element);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    json e = json::parse(element.toStdString());
    QConnectionManager::updateSetting(e, json::parse(stored.toStdString()));
    // Both sides are written out by the same dump(), so spacing and key order in the rows above
    // play no part.
    QCOMPARE(QString::fromStdString(e.dump()), QString::fromStdString(json::parse(expected.toStdString()).dump()));
}

// Patterns usually come in the slash form "/.../", whose slashes mark the ends and must not be
// matched as text; a bare pattern has to work as well.
void QConnectionManagerTest::validators_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("digits accepted") << "/^[0-9]+$/" << "2412" << true;
    QTest::newRow("digits refused") << "/^[0-9]+$/" << "24a" << false;
    QTest::newRow("any text") << "/.*/" << "whatever" << true;
    QTest::newRow("address") << R"(/^(\d{1,3}\.){3}\d{1,3}$/)" << "10.1.0.2" << true;
    QTest::newRow("pattern without slashes") << "^[a-z]+$" << "abc" << true;
}

void QConnectionManagerTest::validators()
{
    QFETCH(QString, validator);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    RadioInstanceSetting setting(QStringLiteral("ip"), QStringLiteral("IP"), QString(), validator, false, false);
    // exactMatch covers the whole text, so a pattern without anchors is held to both ends too.
    QCOMPARE(setting.validator().exactMatch(text), matches);
    // The same for each row, whatever its validator and text: neither the pattern nor the
    // description "IP" is part of the serialized form.
    QCOMPARE(setting.serialize(), QStringLiteral("0;ip;;"));
    RadioInstanceSetting combo(QStringLiteral("bandwidth"), QString(), 1, {QStringLiteral("5 MHz"), QStringLiteral("10 MHz")},
                               {QStringLiteral("5"), QStringLiteral("10")}, false);
    // A combo box gives its kind 1, its name, the index 1 and then its values "5" and "10"; the
    // labels with "MHz" are left out.
    QCOMPARE(combo.serialize(), QStringLiteral("1;bandwidth;1;;5;10"));
}

// Adds, removes and names instances against the real library, which is why the radios are switched
// on and the port has to be free.
void QConnectionManagerTest::driverInstances()
{
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
    _f->useConnectionManager.setRawValue(true);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    // With only the usual radios shown, two types are on offer, in alphabetical order.
    QCOMPARE(m.availableDrivers(), (QStringList{QStringLiteral("DoodleLabs"), QStringLiteral("Silvus")}));
    m.setShowAllRadios(true);
    QVERIFY(m.availableDrivers().contains(QStringLiteral("Generic")));
    // These two stay off the list even when all radios are shown.
    QVERIFY(!m.availableDrivers().contains(QStringLiteral("USB-C")));
    QVERIFY(!m.availableDrivers().contains(QStringLiteral("WIFI")));

    // The three calls are alike. The name has to be unique, so the later instances get a number,
    // which starts at 2.
    m.addDriverInstance(QStringLiteral("Generic"));
    m.addDriverInstance(QStringLiteral("Generic"));
    m.addDriverInstance(QStringLiteral("Generic"));
    // Reads the names in the order of the configuration, so the comparisons below also check where
    // an entry stands.
    auto names = [&m]() {
        QStringList list;
        for (const json& entry : m.settingsJson()["drivers"]) {
            list << QString::fromStdString(entry.value("name", ""));
        }
        return list;
    };
    QCOMPARE(names(), (QStringList{QStringLiteral("Generic"), QStringLiteral("Generic2"), QStringLiteral("Generic3")}));
    // The id is known only at run time, so it is taken from the configuration in memory and not
    // assumed.
    const uint second = m.settingsJson()["drivers"][1]["local_id"].get<uint>();
    m.removeDriverInstance(second);
    // The remaining instance keeps the name Generic3; names are not closed up, since they identify
    // an instance to the operator.
    QCOMPARE(names(), (QStringList{QStringLiteral("Generic"), QStringLiteral("Generic3")}));
    // The library lets the instance go on its configuration worker.
    QTRY_VERIFY(m.getDriverName(second).isEmpty());
    m.addDriverInstance(QStringLiteral("Generic"));
    // The lowest free number is used again, so the name is Generic2, but the entry goes to the end
    // of the list and not into the old gap.
    QCOMPARE(names(), (QStringList{QStringLiteral("Generic"), QStringLiteral("Generic3"), QStringLiteral("Generic2")}));
    // The stored form carries neither ids nor the key; an unknown id changes nothing.
    const QString before = _f->settingsFileText();
    QVERIFY(!before.contains(QLatin1String("local_id")));
    QVERIFY(before.contains(QLatin1String("Generic3")));
    m.removeDriverInstance(999);
    // The whole text is compared, so not even a rewrite with another order of entries would pass.
    QCOMPARE(_f->settingsFileText(), before);
    QCOMPARE(names().count(), 3);
    // This call looks at the type. A Generic instance is already there, so no fourth one is added.
    m.addDriverInstanceIfNeeded(QStringLiteral("Generic"));
    QCOMPARE(names().count(), 3);
    QCOMPARE(m.pairingInstancesMerged().count(), 3);
}

// Covers the three ways a setting is changed: at once, deferred while the operator is typing, and
// through the table of bulk edits. Each has to end in the configuration in memory, and the checks
// read it back from there.
void QConnectionManagerTest::pairingSettingEdits()
{
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":[)"
                                           R"({"type":"Generic","name":"Generic","ip":"127.0.0.5"},{"type":"Generic","name":"Spare","ip":"127.0.0.7"}]})")
                                .arg(_f->dir.filePath(QStringLiteral("pairing.json"))));
    _f->useConnectionManager.setRawValue(true);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    // Both waiting times are cut to 200 ms to keep the test short. The three typed values below
    // have to arrive within one such pause.
    m.setApplyInterval(200);
    m.setDeferredSettingInterval(200);
    const json& drivers = m.settingsJson()["drivers"];
    QCOMPARE(int(drivers.size()), 2);
    // The ids are copied out as numbers because the configuration behind the reference changes
    // during the test.
    const uint first = drivers[0]["local_id"].get<uint>();
    const uint spare = drivers[1]["local_id"].get<uint>();
    // Reads the configuration anew at each call, so it can be used in the polling checks.
    auto ipOf = [&m](int index) { return QString::fromStdString(m.settingsJson()["drivers"][index].value("ip", "")); };

    // An immediate change goes to the library, the configuration and the file, and the
    // pairing lists hold still for the apply period.
    m.setInstancePairingSettingValue(first, QStringLiteral("ip"), QStringLiteral("127.0.0.6"));
    QCOMPARE(ipOf(0), QStringLiteral("127.0.0.6"));
    QVERIFY(m.applyingPairingSettings());
    QVERIFY(h.settingsFileText().contains(QLatin1String("127.0.0.6")));
    QTRY_VERIFY(!m.applyingPairingSettings());

    // Another instance's name is not taken.
    m.setInstancePairingSettingValue(spare, QStringLiteral("name"), QStringLiteral("Generic"));
    // The change is refused as a whole and the old name stays; two instances of one name could not
    // be told apart by name.
    QCOMPARE(QString::fromStdString(m.settingsJson()["drivers"][1].value("name", "")), QStringLiteral("Spare"));

    // Typing: three values within the pause give one change, the last; meanwhile the
    // settings list shows the pending value.
    m.setInstancePairingSettingValueDeferred(spare, QStringLiteral("ip"), QStringLiteral("127.0.0.8"));
    m.setInstancePairingSettingValueDeferred(spare, QStringLiteral("ip"), QStringLiteral("127.0.0.9"));
    m.setInstancePairingSettingValueDeferred(spare, QStringLiteral("ip"), QStringLiteral("127.0.0.10"));
    QCOMPARE(ipOf(1), QStringLiteral("127.0.0.7"));
    bool shown = false;
    // The list is built from the stored entry with the pending value laid over it, so the input
    // field does not jump back while the operator types.
    for (const json& element : m.driverInstancePairingSettings(m.settingsJson()["drivers"][1])) {
        if (element.value("name", "") == "ip") {
            shown = element.value("value", "") == "127.0.0.10";
        }
    }
    QVERIFY(shown);
    QTRY_COMPARE(ipOf(1), QStringLiteral("127.0.0.10"));
    // A pending value of another setting is applied first.
    m.setInstancePairingSettingValueDeferred(spare, QStringLiteral("ip"), QStringLiteral("127.0.0.11"));
    m.setInstancePairingSettingValueDeferred(first, QStringLiteral("ip"), QStringLiteral("127.0.0.12"));
    QCOMPARE(ipOf(1), QStringLiteral("127.0.0.11"));
    QTRY_COMPARE(ipOf(0), QStringLiteral("127.0.0.12"));

    // A bulk edit stores the text and empties the table.
    m.editInstancePairingSettingValue(first, QStringLiteral("ip"), QVariant(QStringLiteral("127.0.0.13")));
    QCOMPARE(ipOf(0), QStringLiteral("127.0.0.13"));
    QVERIFY(h.settingsFileText().contains(QLatin1String("127.0.0.13")));

    // Secret values never reach the logs.
    QCOMPARE(QConnectionManager::loggedValue(QStringLiteral("password"), QStringLiteral("hunter2")), QStringLiteral("***"));
    // The setting's name decides, so even the single letter "k" is masked, and an ordinary setting
    // such as ip is logged as it is.
    QCOMPARE(QConnectionManager::loggedValue(QStringLiteral("encryption_key"), QStringLiteral("k")), QStringLiteral("***"));
    QCOMPARE(QConnectionManager::loggedValue(QStringLiteral("ip"), QStringLiteral("127.0.0.13")), QStringLiteral("127.0.0.13"));
}

void QConnectionManagerTest::addingATypeRefreshesThePendingEdits()
{
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":[)"
                                           R"({"type":"Generic","name":"Generic","ip":"127.0.0.5"}]})")
                                .arg(_f->dir.filePath(QStringLiteral("pairing.json"))));
    _f->useConnectionManager.setRawValue(true);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    m.setApplyInterval(100);
    const uint first = m.settingsJson()["drivers"][0]["local_id"].get<uint>();
    auto ipOf = [&m]() { return QString::fromStdString(m.settingsJson()["drivers"][0].value("ip", "")); };
    // The first refresh copied what the radio page shows into the table.
    QCOMPARE(m.pairingEdits().value(first).value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.5"));

    // The operator changes the address on the radio page; later the wizard is opened
    // for a type that is not configured yet, and then pushes the table.
    m.setInstancePairingSettingValue(first, QStringLiteral("ip"), QStringLiteral("127.0.0.6"));
    // Wait for the apply period to end, since the pairing lists hold still until then.
    QTRY_VERIFY(!m.applyingPairingSettings());
    // DoodleLabs is not configured yet, so an instance is added, and with it the table is filled
    // anew from the current settings.
    m.addDriverInstanceIfNeeded(QStringLiteral("DoodleLabs"));
    QCOMPARE(m.pairingEdits().value(first).value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.6"));
    m.applyEditBulkSettings();
    // The push wrote the refreshed value, so the operator's change is still in force.
    QCOMPARE(ipOf(), QStringLiteral("127.0.0.6"));
    QVERIFY(h.settingsFileText().contains(QLatin1String("127.0.0.6")));

    // A type already configured leaves the pending edits as they are.
    QVERIFY(m.pairingEdits().isEmpty());
    // Sent as the signal and not as a direct call, so it takes the manager's own connection; the
    // table fills again some time later, hence the polling.
    emit m.statusCallback(0, QString());
    QTRY_VERIFY(!m.pairingEdits().isEmpty());
    const auto pending = m.pairingEdits();
    const size_t instances = m.settingsJson()["drivers"].size();
    m.addDriverInstanceIfNeeded(QStringLiteral("Generic"));
    // Both the table and the number of instances are compared, since an unneeded refresh could
    // lose edits without adding an instance.
    QCOMPARE(m.pairingEdits(), pending);
    QCOMPARE(m.settingsJson()["drivers"].size(), instances);
}

void QConnectionManagerTest::tcpStreamingStaysWithItsInstance_data()
{
    QTest::addColumn<bool>("fromAnEarlierVersion"); // the file holds ids only
    QTest::newRow("ids and names") << false;
    QTest::newRow("ids only") << true;
}

// Instance ids are given anew at each start and shift once an instance has gone: the
// TCP choice follows the instance it was made for, not its old id.
void QConnectionManagerTest::tcpStreamingStaysWithItsInstance()
{
    QFETCH(bool, fromAnEarlierVersion);
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":[)"
                                           R"({"type":"Generic","name":"Generic","ip":"127.0.0.5"},{"type":"Generic","name":"Spare","ip":"127.0.0.7"}]})")
                                .arg(_f->dir.filePath(QStringLiteral("pairing.json"))));
    _f->useConnectionManager.setRawValue(true);
    FrontEndFixture& h = *_f;
    QVERIFY(h.start());
    // Finds the present id for a name, because ids are only good for one run. 0 stands for "no
    // such instance", and the checks below rely on no real instance having it.
    auto idOf = [&h](const QString& name) {
        for (const json& entry : h.manager->settingsJson()["drivers"]) {
            if (QString::fromStdString(entry.value("name", "")) == name) {
                return entry.value("local_id", 0u);
            }
        }
        // Unsigned like the other return, since a lambda without a stated type needs both to
        // agree.
        return 0u;
    };
    const uint spare = idOf(QStringLiteral("Spare"));
    QVERIFY(spare != 0);
    // The choice belongs to the radio instance and not to a vehicle, so no vehicle name is needed
    // to make it.
    h.manager->setDriverInstanceTCPEnabled(QString(), spare, true);
    QVERIFY(h.manager->streamingTCPEnabled(spare));
    QSettings stored(h.settingsFile(), QSettings::IniFormat);
    // The file holds the ids as texts. They alone would point to the wrong instance once the
    // numbering shifts, which is what the names stored beside them are for.
    QCOMPARE(stored.value(QStringLiteral("ConnectionManager/TCPStreaming")).toStringList(), QStringList{QString::number(spare)});

    if (fromAnEarlierVersion) {
        // Its ids still name this run's instances: it is taken over as it stands.
        h.manager.reset();
        // The manager was dropped before this line, so it cannot write the names back. The
        // temporary QSettings saves when it is destroyed at the end of the statement.
        QSettings(h.settingsFile(), QSettings::IniFormat).remove(QStringLiteral("ConnectionManager/TCPStreamingNames"));
        QVERIFY(h.start());
        QVERIFY(h.manager->streamingTCPEnabled(idOf(QStringLiteral("Spare"))));
        // The other instance has to stay off, which shows that the ids were matched and not simply
        // switched on for all.
        QVERIFY(!h.manager->streamingTCPEnabled(idOf(QStringLiteral("Generic"))));
    }

    // The instance before it goes; the next start numbers the rest anew.
    h.manager->removeDriverInstance(idOf(QStringLiteral("Generic")));
    QTRY_VERIFY(h.manager->getDriverName(idOf(QStringLiteral("Generic"))).isEmpty());
    h.manager.reset();
    QVERIFY(h.start());
    QConnectionManager& m = *h.manager;
    const uint spareNow = idOf(QStringLiteral("Spare"));
    QVERIFY(spareNow != 0);
    // The choice was found again through the name, whatever number the instance has now.
    QVERIFY(m.streamingTCPEnabled(spareNow));
    // An instance added afterwards does not inherit the choice through a reused id.
    m.addDriverInstance(QStringLiteral("Generic"));
    // The added instance may get a number that was in use before the restart, so its setting is
    // checked as well as its id.
    const uint added = idOf(QStringLiteral("Generic"));
    QVERIFY(added != 0 && added != spareNow);
    QVERIFY(!m.streamingTCPEnabled(added));
    QSettings after(h.settingsFile(), QSettings::IniFormat);
    // The stored list follows the new numbering and has one entry; the old id must not be left
    // beside it.
    QCOMPARE(after.value(QStringLiteral("ConnectionManager/TCPStreaming")).toStringList(), QStringList{QString::number(spareNow)});

    // Taken off the list, the instance is off it after a restart too.
    m.setDriverInstanceTCPEnabled(QString(), spareNow, false);
    h.manager.reset();
    QVERIFY(h.start());
    QVERIFY(!h.manager->streamingTCPEnabled(idOf(QStringLiteral("Spare"))));
}

// Takes one vehicle the whole way over the real library: found, paired, connected, used for
// addresses and video, lost and unpaired. What the library does arrives from its threads through
// the event loop, so these steps are polled with a time limit, while the manager's own answers are
// compared directly.
void QConnectionManagerTest::pairsConnectsAndLosesTheVehicle()
{
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":[)"
                                       R"({"type":"Generic","name":"Generic","ip":"127.0.0.5","download_bandwidth":10,"streaming_priority":1}]})")
                                .arg(_f->dir.filePath(QStringLiteral("pairing.json"))));
    _f->useConnectionManager.setRawValue(true);
    // The library's lines reach the front end's log, never with the pairing key in them.
    QLoggingCategory::setFilterRules(QStringLiteral("ConnectionManagerLog.debug=true"));
    // The handler replaced here is kept, because the recorder passes each message on to it.
    g_previousHandler = qInstallMessageHandler(recordLogLines);
    // Runs even when a check fails and leaves the function. It is declared before the guard that
    // drops the manager and so runs after it, which keeps the recorder in place for the manager's
    // last lines.
    const auto restoreLog = qScopeGuard([]() {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    });
    VehicleFixture fixture;
    FrontEndFixture& h = *_f;
    // The front end goes before the link manager it uses.
    const auto release = qScopeGuard([&h]() { h.manager.reset(); });
    QVERIFY(h.start(&fixture));
    QConnectionManager& m = *h.manager;
    QVERIFY(m.usePairing());
    // The only stored radio gets the id 1. Pairing can begin once it has been detected, so this
    // wait has to come first.
    QTRY_VERIFY_WITH_TIMEOUT(m.isDriverInstanceConnected(1), 5000);

    vorlink_test::FakePeer::Options options;
    options.machine_name = "Vehicle1";
    vorlink_test::FakePeer peer(options);
    m.startPairing();
    // The vehicle shows up as unpaired through its own broadcasts; nothing in the front end named
    // it beforehand.
    QTRY_VERIFY_WITH_TIMEOUT(m.unpairedDeviceObjects().count() == 1, 8000);
    QCOMPARE(m.getUnpairedDevices().first()->name(), QStringLiteral("Vehicle1"));

    m.pairToDevice(QStringLiteral("Vehicle1"));
    QTRY_COMPARE_WITH_TIMEOUT(m.pairingStatusStr(), QStringLiteral("Connected"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m.isDeviceConnected(QStringLiteral("Vehicle1")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m.connectedLinkEndpoints().count(), 1, 5000);
    QCOMPARE(m.connectedVehicle(), QStringLiteral("Vehicle1"));
    QCOMPARE(m.getConnectedDevices().count(), 1);
    // The connection is described by the name of the radio instance that carries it.
    QCOMPARE(m.getConnectionInfo(QStringLiteral("Vehicle1")), QStringLiteral("Generic"));
    LinkInterface* link = m.connectedLink(m.connectedLinkEndpoints().first());
    QVERIFY(link);
    QCOMPARE(link->linkConfiguration()->name(), QStringLiteral("Vehicle1 (Paired)"));
    // The link manager has to hold the very same link, so the rest of the program sees the one the
    // front end opened.
    QVERIFY(fixture.linkManager.links().contains(link));
    QVERIFY(m.isDriverInstanceInUse(1));
    QVERIFY(!m.isDriverInstanceInUse(2));
    // The call makes an object for the caller, who has to delete it, hence the unique_ptr. For
    // instance 2, which does not exist, it gives null.
    std::unique_ptr<QObject> statusCopy(m.getConnectedRadioInstanceStatusByID(1));
    QVERIFY(statusCopy);
    QCOMPARE(qobject_cast<RadioInstanceStatus*>(statusCopy.get())->status(), QStringLiteral("Detected"));
    QVERIFY(!m.getConnectedRadioInstanceStatusByID(2));

    // The vehicle's addresses in URIs become the radio's: every one in a stream, the
    // first in a download; a stream over a TCP instance takes RTSP over TCP.
    QString stream = QStringLiteral("rtsp://10.1.2.3:554/10.1.2.3");
    int jitter = -1;
    QString interfaceText = QStringLiteral("x");
    // The result is -1 although the text is rewritten, so it is no sign of failure; the changed
    // text is what tells.
    QCOMPARE(m.modifyVehicleURI(QStringLiteral("Vehicle1"), stream, QConnectionManager::StreamingIP, &jitter, &interfaceText), -1);
    QCOMPARE(stream, QStringLiteral("rtsp://127.0.0.20:554/127.0.0.20"));
    // It was set to -1 before the call, so any value from 0 up shows that the output was filled
    // in.
    QVERIFY(jitter >= 0);
    // Called twice on purpose: the stored list must hold the id once.
    m.setDriverInstanceTCPEnabled(QStringLiteral("Vehicle1"), 1, true);
    m.setDriverInstanceTCPEnabled(QStringLiteral("Vehicle1"), 1, true);
    QCOMPARE(QSettings(_f->settingsFile(), QSettings::IniFormat).value(QStringLiteral("ConnectionManager/TCPStreaming")).toStringList(),
             QStringList{QStringLiteral("1")});
    stream = QStringLiteral("rtsp://10.1.2.3:554/live");
    rewriteVehicleUri(QStringLiteral("Vehicle1"), stream, VehicleUriKind::Streaming);
    QCOMPARE(stream, QStringLiteral("rtspt://127.0.0.20:554/live"));
    QString download = QStringLiteral("http://10.1.2.3/a/10.1.2.3.jpg");
    // For a download the result is the bandwidth of the chosen radio, the 10 given as
    // download_bandwidth in the settings above.
    QCOMPARE(m.modifyVehicleURI(QStringLiteral("Vehicle1"), download, QConnectionManager::DownloadIP), 10);
    // Only the host is replaced. The second match is part of the file name, and changing it would
    // ask the vehicle for a file it does not have.
    QCOMPARE(download, QStringLiteral("http://127.0.0.20/a/10.1.2.3.jpg"));
    // Choosing the instance already chosen restarts nothing.
    const int restarts = h.videoRestarts;
    m.useDriverInstanceForStreaming(QStringLiteral("Vehicle1"), 1);
    // A vehicle that is not known is ignored and must not touch the running video either.
    m.useDriverInstanceForStreaming(QStringLiteral("NoSuchVehicle"), 1);
    QCOMPARE(h.videoRestarts, restarts);
    // A vehicle whose video is switched off stops the video for good and keeps its
    // stream address and outputs.
    m.device(QStringLiteral("Vehicle1"))->setVideoEnabled(false);
    // Counted apart from videoStops, since this stop is meant to last and the other is the one
    // that follows a lost vehicle.
    QCOMPARE(h.forcedVideoStops, 1);
    stream = QStringLiteral("rtsp://10.1.2.3:554/live");
    jitter = 55;
    QCOMPARE(m.modifyVehicleURI(QStringLiteral("Vehicle1"), stream, QConnectionManager::StreamingIP, &jitter), -1);
    QCOMPARE(stream, QStringLiteral("rtsp://10.1.2.3:554/live"));
    QCOMPARE(jitter, 55);

    // The peer goes silent: the library reports the vehicle lost; its link stays, idle.
    QStringList pairingTexts;
    // Records each text as it passes. The library may try to connect again at once, so "Not
    // Connected" could be gone before the next poll reads it.
    connect(&m, &QConnectionManager::pairingStatusChanged, this, [&]() { pairingTexts << m.pairingStatusStr(); });
    // All three have to go quiet: status messages and broadcasts would keep the vehicle present,
    // and an answered request would connect it again.
    peer.set_sending_status(false);
    peer.set_broadcasting(false);
    peer.set_answer_connect(false);
    QTRY_VERIFY_WITH_TIMEOUT(pairingTexts.contains(QStringLiteral("Not Connected")), 12000);
    // By the time this is read the library may have moved on from the loss to a new attempt or to
    // rest, so any of the three is accepted.
    QCOMPARE(int(m.connectionManagerStatus()) == QConnectionManager::StatusDisconnected
                 || int(m.connectionManagerStatus()) == QConnectionManager::StatusConnecting
                 || int(m.connectionManagerStatus()) == QConnectionManager::StatusIdle,
             true);
    QVERIFY(!m.connectedLinkTimerActive(m.connectedLinkEndpoints().first()));
    QVERIFY(h.videoStops >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m.isDeviceConnected(QStringLiteral("Vehicle1")), 5000);
    // Losing the connection does not undo the pairing; that takes the call to unpairDevice below.
    QCOMPARE(m.getPairedDevices().count(), 1);
    QVERIFY(!m.isDriverInstanceInUse(1));

    // Unpaired: it leaves the paired list.
    m.unpairDevice(QStringLiteral("Vehicle1"));
    QTRY_VERIFY_WITH_TIMEOUT(m.getPairedDevices().isEmpty(), 5000);
    m.stopPairing();
    QCOMPARE(m.pairingStatusStr(), QStringLiteral("Pairing Idle"));
    // Comes before the log is examined, so that the lines written while shutting down are examined
    // too.
    m.shutdown();
    // Declared last and therefore released first on leaving. Were the mutex still held while the
    // guard drops the manager, a line logged then would wait for it forever.
    QMutexLocker locker(&g_logMutex);
    // Without this the loop below would pass on an empty list, for instance if the category had
    // not been switched on.
    QVERIFY(g_logLines.count() > 10);
    for (const QString& line : g_logLines) {
        QVERIFY2(!line.contains(QLatin1String(QConnectionManager::defaultPairKey())), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(QConnectionManagerTest)
#include "tst_QConnectionManager.moc"

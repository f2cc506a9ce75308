// The radio groups the front end publishes for QML over the real Vorlink library: the
// connected and the configured instances with their settings and status lines, rebuilt
// after every change but republished only when their content changed; the radio groups
// of a paired vehicle; and the one-setting reconfigurations it hands the library.
#include <QtTest>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "FrontEndFixture.h"

using json = nlohmann::json;

namespace {

QStringList settingNames(const RadioInstance* instance)
{
    QStringList names;
    for (const RadioInstanceSetting* setting : instance->settings()) {
        names << setting->name();
    }
    return names;
}

const RadioInstanceSetting* settingNamed(const RadioInstance* instance, const QString& name)
{
    for (const RadioInstanceSetting* setting : instance->settings()) {
        if (setting->name() == name) {
            return setting;
        }
    }
    return nullptr;
}

} // namespace

class RadioInstanceListsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pairingGroupsShowTheNameOnlyWhenNeeded();
    void rowsRunThroughBothLists();
    void unchangedRefreshKeepsTheLists();
    void pairingListsHoldStillWhileApplying();
    void firstInstanceValuesEnterThePendingEdits();
    void copiesByIdDoNotFollowTheList();
    void vehicleGroupsShowTheVehicleValues();
    void vehicleGroupsKeepTheirObjects();
    void oneSettingReconfiguration_data();
    void oneSettingReconfiguration();

private:
    bool startWith(const QString& drivers);
    static bool peerPortFree();
    uint idAt(int index) const { return _f->manager->settingsJson()["drivers"][index]["local_id"].get<uint>(); }

    std::unique_ptr<FrontEndFixture> _f;
};

void RadioInstanceListsTest::init()
{
    _f = std::make_unique<FrontEndFixture>();
    QVERIFY(_f->dir.isValid());
    if (!peerPortFree()) {
        QSKIP("UDP 29350 is in use here: run the test in a network namespace of its own");
    }
}

void RadioInstanceListsTest::cleanup()
{
    _f.reset();
}

bool RadioInstanceListsTest::peerPortFree()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(29350);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// Starts the front end switched on over the given "drivers" array.
bool RadioInstanceListsTest::startWith(const QString& drivers)
{
    _f->writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":%2})")
                                .arg(_f->dir.filePath(QStringLiteral("pairing.json")), drivers));
    _f->useConnectionManager.setRawValue(true);
    return _f->start() && _f->manager->usePairing();
}

void RadioInstanceListsTest::pairingGroupsShowTheNameOnlyWhenNeeded()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])")));
    QConnectionManager& m = *_f->manager;

    // A Generic radio always shows its name; its advanced setting stays out.
    QCOMPARE(m.getPairingInstances().count(), 1);
    QCOMPARE(settingNames(m.getPairingInstances()[0]), (QStringList{QStringLiteral("name"), QStringLiteral("ip")}));

    // The only radio of its type needs no name; a second one of that type does, and so
    // does the first.
    m.addDriverInstance(QStringLiteral("Silvus"));
    QCOMPARE(m.getPairingInstances().count(), 2);
    const QStringList silvus = settingNames(m.getPairingInstances()[1]);
    QVERIFY(!silvus.isEmpty());
    QVERIFY2(!silvus.contains(QStringLiteral("name")), qPrintable(silvus.join(',')));
    m.addDriverInstance(QStringLiteral("Silvus"));
    QCOMPARE(m.getPairingInstances().count(), 3);
    QCOMPARE(m.getPairingInstances()[1]->name(), QStringLiteral("Silvus"));
    QCOMPARE(m.getPairingInstances()[2]->name(), QStringLiteral("Silvus2"));
    QVERIFY(settingNames(m.getPairingInstances()[1]).contains(QStringLiteral("name")));
    QVERIFY(settingNames(m.getPairingInstances()[2]).contains(QStringLiteral("name")));

    // Listed for pairing, with a status line each, but not connected: no radio answers.
    QCOMPARE(m.getPairingInstancesStatus().count(), 3);
    QCOMPARE(m.getPairingInstancesMerged().count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m.getPairingInstancesMerged()[i]->instance(), m.getPairingInstances()[i]);
        QCOMPARE(m.getPairingInstancesMerged()[i]->status(), m.getPairingInstancesStatus()[i]);
    }
    QCOMPARE(m.getPairingInstancesStatus()[1]->connectionStatus(),
             RadioInstanceStatus::RadioInstanceConnectionStatus::RadioNotDetected);
    for (const RadioInstance* instance : m.getEnabledInstances()) {
        QVERIFY(instance->name() != QLatin1String("Silvus"));
    }

    // In advanced mode the advanced setting shows as well.
    _f->advancedUI = true;
    m.addDriverInstance(QStringLiteral("Generic"));
    QVERIFY(settingNames(m.getPairingInstances()[0]).contains(QStringLiteral("mavlink")));
}

void RadioInstanceListsTest::rowsRunThroughBothLists()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"},)"
                                     R"({"type":"Generic","name":"Spare","ip":"192.0.2.1"}])")));
    QConnectionManager& m = *_f->manager;
    const uint first = idAt(0);
    // The loopback radio is found at once; the other never is.
    QTRY_VERIFY_WITH_TIMEOUT(m.isDriverInstanceConnected(first), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m.getEnabledInstances().count(), 1, 60000);
    QVERIFY(!m.isDriverInstanceConnected(idAt(1)));

    // The connected radio comes first, its rows being its settings and two more; the
    // pairing groups go on counting from there.
    const RadioInstance* connected = m.getEnabledInstances()[0];
    QCOMPARE(connected->id(), first);
    QCOMPARE(connected->row(), 0);
    QCOMPARE(m.getEnabledInstancesStatus().count(), 1);
    QCOMPARE(m.getEnabledInstancesStatus()[0]->row(), 0);
    QCOMPARE(m.getEnabledInstancesStatus()[0]->status(), QStringLiteral("Detected"));
    const int afterConnected = connected->settings().count() + 2;
    QCOMPARE(m.getPairingInstances().count(), 2);
    QCOMPARE(m.getPairingInstances()[0]->row(), afterConnected);
    QCOMPARE(m.getPairingInstances()[1]->row(), afterConnected + m.getPairingInstances()[0]->settings().count() + 2);
    QCOMPARE(m.getPairingInstancesStatus()[1]->row(), m.getPairingInstances()[1]->row());
    // The connection settings read for it are kept for the setters.
    QVERIFY(m.connectionSettings().contains(first));
    QVERIFY(!m.connectionSettings().contains(idAt(1)));
}

void RadioInstanceListsTest::unchangedRefreshKeepsTheLists()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])")));
    QConnectionManager& m = *_f->manager;
    QTRY_COMPARE_WITH_TIMEOUT(m.getEnabledInstances().count(), 1, 60000);
    // The status callback of the library refreshes the lists; once settled, another
    // changes nothing but the device map.
    emit m.statusCallback(QConnectionManager::StatusIdle, QString());
    QTest::qWait(200);
    const auto pairing = m.getPairingInstances();
    const auto enabled = m.getEnabledInstances();
    const auto merged = m.getPairingInstancesMerged();
    QSignalSpy enabledSpy(&m, &QConnectionManager::enabledInstancesChanged);
    QSignalSpy enabledStatusSpy(&m, &QConnectionManager::enabledInstancesStatusChanged);
    QSignalSpy pairingSpy(&m, &QConnectionManager::pairingInstancesChanged);
    QSignalSpy pairingStatusSpy(&m, &QConnectionManager::pairingInstancesStatusChanged);
    QSignalSpy mergedSpy(&m, &QConnectionManager::pairingInstancesMergedChanged);
    QSignalSpy deviceMapSpy(&m, &QConnectionManager::deviceMapChanged);
    emit m.statusCallback(QConnectionManager::StatusIdle, QString());
    QTRY_VERIFY(deviceMapSpy.count() >= 1);
    QCOMPARE(enabledSpy.count() + enabledStatusSpy.count() + pairingSpy.count() + pairingStatusSpy.count() + mergedSpy.count(), 0);
    QCOMPARE(m.getPairingInstances(), pairing);
    QCOMPARE(m.getEnabledInstances(), enabled);
    QCOMPARE(m.getPairingInstancesMerged(), merged);

    // A changed status line republishes the status lists only.
    emit m.statusCallback(QConnectionManager::StatusDriverConfiguring, QString::number(idAt(0)));
    QTRY_COMPARE(enabledStatusSpy.count(), 1);
    QCOMPARE(m.getEnabledInstancesStatus()[0]->status(), QStringLiteral("Detected, configuring"));
    QCOMPARE(pairingStatusSpy.count(), 1);
    QCOMPARE(m.getPairingInstancesStatus()[0]->status(), QStringLiteral("Detected, configuring"));
    QCOMPARE(mergedSpy.count(), 1);
    QCOMPARE(enabledSpy.count() + pairingSpy.count(), 0);
    QCOMPARE(m.getPairingInstances(), pairing);
}

void RadioInstanceListsTest::pairingListsHoldStillWhileApplying()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])")));
    QConnectionManager& m = *_f->manager;
    m.setApplyInterval(400);
    const uint id = idAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(m.getEnabledInstances().count(), 1, 60000);
    auto enabledName = [&m]() { return m.getEnabledInstances().isEmpty() ? QString() : m.getEnabledInstances()[0]->name(); };
    const RadioInstance* before = m.getPairingInstances()[0];
    const RadioInstanceStatus* beforeStatus = m.getPairingInstancesStatus()[0];
    QCOMPARE(settingNamed(before, QStringLiteral("name"))->value(), QStringLiteral("Generic"));

    m.setInstancePairingSettingValue(id, QStringLiteral("name"), QStringLiteral("Radio1"));
    QVERIFY(m.applyingPairingSettings());
    // Meanwhile a refresh shows the new name in the connected list, not in the pairing
    // lists, which keep their objects (a field being edited there stays).
    emit m.statusCallback(QConnectionManager::StatusIdle, QString());
    QTRY_COMPARE(enabledName(), QStringLiteral("Radio1"));
    QVERIFY(m.applyingPairingSettings());
    QCOMPARE(m.getPairingInstances()[0], before);
    QCOMPARE(m.getPairingInstancesStatus()[0], beforeStatus);
    QCOMPARE(m.getPairingInstances()[0]->name(), QStringLiteral("Generic"));

    // At the end of the period the pairing lists show the new state.
    QSignalSpy mergedSpy(&m, &QConnectionManager::pairingInstancesMergedChanged);
    QTRY_VERIFY(!m.applyingPairingSettings());
    QCOMPARE(m.getPairingInstances()[0]->name(), QStringLiteral("Radio1"));
    QCOMPARE(settingNamed(m.getPairingInstances()[0], QStringLiteral("name"))->value(), QStringLiteral("Radio1"));
    QCOMPARE(m.getPairingInstancesStatus()[0]->name(), QStringLiteral("Radio1"));
    QCOMPARE(mergedSpy.count(), 1);
    QCOMPARE(m.getPairingInstancesMerged()[0]->instance(), m.getPairingInstances()[0]);
}

void RadioInstanceListsTest::firstInstanceValuesEnterThePendingEdits()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"},)"
                                     R"({"type":"Generic","name":"Spare","ip":"127.0.0.7"}])")));
    QConnectionManager& m = *_f->manager;
    const uint first = idAt(0);
    // What the first group shows waits for the wizard's next bulk apply; the second's not.
    QCOMPARE(m.pairingEdits().keys(), QList<uint>{first});
    QCOMPARE(m.pairingEdits()[first].value(QStringLiteral("name")).toString(), QStringLiteral("Generic"));
    QCOMPARE(m.pairingEdits()[first].value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.5"));

    // The apply hands them over and empties the table; the next refresh fills it again
    // from what the first group shows then.
    m.editInstancePairingSettingValue(first, QStringLiteral("ip"), QStringLiteral("127.0.0.6"));
    QVERIFY(m.pairingEdits().isEmpty());
    QCOMPARE(QString::fromStdString(m.settingsJson()["drivers"][0].value("ip", "")), QStringLiteral("127.0.0.6"));
    emit m.statusCallback(QConnectionManager::StatusIdle, QString());
    QTRY_COMPARE(m.pairingEdits().keys(), QList<uint>{first});
    QCOMPARE(m.pairingEdits()[first].value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.6"));
}

void RadioInstanceListsTest::copiesByIdDoNotFollowTheList()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"},)"
                                     R"({"type":"Generic","name":"Spare","ip":"192.0.2.1"}])")));
    QConnectionManager& m = *_f->manager;
    const uint first = idAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(m.getEnabledInstancesStatus().count(), 1, 60000);
    emit m.telemetryCallback(first, QStringLiteral(R"({"RSSI": -70, "SNR": 12})"));
    QTRY_COMPARE(m.getEnabledInstancesStatus()[0]->fullStatus(), QStringLiteral("Detected | RSSI -70dBm | SNR 12dB"));

    std::unique_ptr<QObject> status(m.getConnectedRadioInstanceStatusByID(first));
    std::unique_ptr<QObject> instance(m.getConnectedRadioInstanceByID(first));
    QVERIFY(status && instance);
    QVERIFY(!status->parent() && !instance->parent());
    auto* statusCopy = qobject_cast<RadioInstanceStatus*>(status.get());
    auto* instanceCopy = qobject_cast<RadioInstance*>(instance.get());
    QVERIFY(statusCopy != m.getEnabledInstancesStatus()[0]);
    QCOMPARE(instanceCopy->name(), QStringLiteral("Generic"));
    QCOMPARE(instanceCopy->settings(), m.getEnabledInstances()[0]->settings());

    // The listed line moves on; the copy keeps what it had.
    emit m.telemetryCallback(first, QStringLiteral(R"({"RSSI": -55})"));
    QTRY_COMPARE(m.getEnabledInstancesStatus()[0]->fullStatus(), QStringLiteral("Detected | RSSI -55dBm | SNR 12dB"));
    QCOMPARE(statusCopy->fullStatus(), QStringLiteral("Detected | RSSI -70dBm | SNR 12dB"));

    // Only connected instances have copies.
    QVERIFY(!m.getConnectedRadioInstanceStatusByID(idAt(1)));
    QVERIFY(!m.getConnectedRadioInstanceByID(idAt(1)));
    QVERIFY(!m.getConnectedRadioInstanceByID(9999));
}

void RadioInstanceListsTest::vehicleGroupsShowTheVehicleValues()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])")));
    QConnectionManager& m = *_f->manager;
    m.addDriverInstance(QStringLiteral("TrellisWare"));
    m.addDriverInstance(QStringLiteral("TrellisWare"));
    const uint generic = idAt(0);
    const uint radio = idAt(1);
    const uint radio2 = idAt(2);
    const json connection = json::parse(m.client().data_links().connection_settings(radio));
    QCOMPARE(int(connection.size()), 3);
    // The vehicle keeps the frequency as a number; the radio lists its values as texts.
    const std::string frequency = connection[0]["values"][1].get<std::string>();
    const std::string bandwidth = connection[1]["values"][2].get<std::string>();
    json vehicle = json::array();
    vehicle.push_back({{"local_id", radio}, {"name", "TrellisWare"}, {"frequency", std::stoll(frequency)}, {"bandwidth", bandwidth}});
    vehicle.push_back({{"local_id", 9999}, {"name", "Gone"}, {"frequency", frequency}});
    vehicle.push_back({{"local_id", generic}, {"name", "Generic"}, {"ip", "127.0.0.5"}});
    vehicle.push_back({{"local_id", radio2}, {"name", "TrellisWare2"}, {"frequency", frequency}, {"bandwidth", bandwidth}, {"tx_power", "250"}});

    const auto groups = m.vehicleRadioInstances(vehicle.dump());
    // The instance gone from the library and the one sharing no setting are left out.
    QCOMPARE(groups.count(), 2);
    const RadioInstance& first = *groups[0];
    QCOMPARE(first.id(), radio);
    QCOMPARE(first.name(), QStringLiteral("TrellisWare"));
    QCOMPARE(first.row(), 0);
    QCOMPARE(settingNames(&first), (QStringList{QStringLiteral("frequency"), QStringLiteral("bandwidth")}));
    QCOMPARE(first.settings()[0]->type(), RadioInstanceSetting::SettingType::ComboBox);
    QCOMPARE(first.settings()[0]->index(), 1);
    QCOMPARE(first.settings()[1]->index(), 2);
    // Rows: two settings and two more.
    QCOMPARE(groups[1]->row(), 4);
    QCOMPARE(settingNames(groups[1].data()), (QStringList{QStringLiteral("frequency"), QStringLiteral("bandwidth"), QStringLiteral("tx_power")}));
    QCOMPARE(groups[1]->settings()[2]->index(), 1);
    // The local-only flag of the radio's list comes along.
    QVERIFY(groups[1]->settings()[2]->allowLocal());

    // Nothing stored for the vehicle, or not a list: no groups.
    for (const char* text : {"null", "[]", "{}", "not json"}) {
        QVERIFY2(m.vehicleRadioInstances(text).isEmpty(), text);
    }
    QVERIFY(m.getConnectRadioInstancesForVehicle(QStringLiteral("NoSuchVehicle")).isEmpty());
}

void RadioInstanceListsTest::vehicleGroupsKeepTheirObjects()
{
    QVERIFY(startWith(QStringLiteral(R"([{"type":"TrellisWare","name":"TrellisWare","ip":"192.0.2.2"}])")));
    QConnectionManager& m = *_f->manager;
    const uint radio = idAt(0);
    const json connection = json::parse(m.client().data_links().connection_settings(radio));
    json vehicle = json::array({{{"local_id", radio}, {"name", "TrellisWare"}, {"frequency", connection[0]["values"][0]}}});
    const QList<RadioInstance*> shown = m.vehicleRadioGroups(vehicle.dump());
    QCOMPARE(shown.count(), 1);
    // Built again from the same data: the editor keeps the objects it holds.
    QCOMPARE(m.vehicleRadioGroups(vehicle.dump()), shown);
    QCOMPARE(shown[0]->settings()[0]->index(), 0);
    // Other data: new objects.
    vehicle[0]["frequency"] = connection[0]["values"][3];
    const QList<RadioInstance*> changed = m.vehicleRadioGroups(vehicle.dump());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0]->settings()[0]->index(), 3);
}

void RadioInstanceListsTest::oneSettingReconfiguration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("frequency") << QStringLiteral("2450000000");
    // Quotes and backslashes stay inside the one member: no member can be slipped in.
    QTest::newRow("quote in value") << QStringLiteral("network_id") << QStringLiteral(R"(x", "ip": "10.0.0.66)");
    QTest::newRow("quote in name") << QStringLiteral(R"(tx_power", "local": "1)") << QStringLiteral("100");
    QTest::newRow("backslash") << QStringLiteral("name") << QStringLiteral("a\\\"b\\");
    QTest::newRow("non-ascii") << QStringLiteral("name") << QStringLiteral("Funk\u00e9 \u2708");
}

void RadioInstanceListsTest::oneSettingReconfiguration()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const json parsed = json::parse(QConnectionManager::oneSettingReconfiguration(7, name, value).toStdString());
    QCOMPARE(int(parsed.size()), 1);
    const json& drivers = parsed.at("drivers");
    QCOMPARE(int(drivers.size()), 1);
    QCOMPARE(int(drivers[0].size()), 2);
    QCOMPARE(drivers[0].at("local_id").get<int>(), 7);
    QVERIFY(drivers[0].at("local_id").is_number());
    QCOMPARE(QString::fromStdString(drivers[0].at(name.toStdString()).get<std::string>()), value);
}

QTEST_GUILESS_MAIN(RadioInstanceListsTest)
#include "tst_RadioInstanceLists.moc"

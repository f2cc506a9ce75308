// The vehicle the planner plans for without a connection: made by the multi-vehicle
// manager with the known vehicle models, following the offline-editing settings.

#include "VehicleTestSupport.h"

#include "FirmwarePlugin.h"

// Qt Test calls init and cleanup around each test function, and around each data row too, so no
// vehicle, setting or signal count carries over from one row to the next.
class OfflineEditingVehicleTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void knownModelsFromTheSettings_data();
    void knownModelsFromTheSettings();
    void followsFirmwareAndVehicleTypeSettings();
    void trackingStopsAndResumes();
    void followsSpeedSettings();
    void defaultComponentIdOnlyOffline();

private:
    // The offline-editing settings the host hands out: real facts with their defaults.
    void _makeSettings(const QString& modelList, int modelIndex);
    // Needs _makeSettings first: the tests dereference the result without a check.
    Fact* _setting(VehicleHost::Setting setting) { return _f->host.settings.value(setting); }

    VehicleFixture* _f = nullptr;
    // Owns the facts. The host's settings hold the same pointers but do not free them.
    QList<Fact*> _facts;
};

void OfflineEditingVehicleTest::init()
{
    _f = new VehicleFixture();
}

void OfflineEditingVehicleTest::cleanup()
{
    // The fixture goes before the facts, because its host still points at them through the
    // settings.
    delete _f;
    _f = nullptr;
    qDeleteAll(_facts);
    // The test object outlives a single row, so pointers left in the list would be deleted a
    // second time at the next cleanup.
    _facts.clear();
}

void OfflineEditingVehicleTest::_makeSettings(const QString& modelList, int modelIndex)
{
    // Enters each fact twice: in _facts for deletion and in the host's settings for lookup. The
    // value is set before the fact is handed over, so the manager reads the finished value in
    // setToolbox.
    auto make = [this](VehicleHost::Setting setting, const char* name, FactMetaData::ValueType_t type, const QVariant& value) {
        auto* fact = new Fact(0, QString::fromLatin1(name), type);
        fact->setRawValue(value);
        _facts << fact;
        _f->host.settings[setting] = fact;
        return fact;
    };
    // PX4 and a quadrotor are the starting point that the tracking tests change from and compare
    // against.
    make(VehicleHost::OfflineEditingFirmwareType, "offlineEditingFirmwareType", FactMetaData::Uint32, int(MAV_AUTOPILOT_PX4));
    make(VehicleHost::OfflineEditingVehicleType, "offlineEditingVehicleType", FactMetaData::Uint32, int(MAV_TYPE_QUADROTOR));
    make(VehicleHost::OfflineEditingCruiseSpeed, "offlineEditingCruiseSpeed", FactMetaData::Double, 15.0);
    Fact* hover = make(VehicleHost::OfflineEditingHoverSpeed, "offlineEditingHoverSpeed", FactMetaData::Double, 5.0);
    // The limit belongs to the fact and not to its value. The vehicle passes it on as
    // defaultHoverSpeedMax, so followsSpeedSettings starts from 20.
    hover->setMax(20.0);
    make(VehicleHost::OfflineEditingVehicleModelList, "offlineEditingVehicleModelList", FactMetaData::String, modelList);
    // The index goes in unchecked and may lie past the end of the list, as 40 does in one row.
    make(VehicleHost::OfflineEditingVehicleModelIndex, "offlineEditingVehicleModelIndex", FactMetaData::Uint32, modelIndex);
}

void OfflineEditingVehicleTest::knownModelsFromTheSettings_data()
{
    QTest::addColumn<QString>("storedList");
    QTest::addColumn<int>("storedIndex");
    QTest::addColumn<QString>("cachedModel");   // a model whose registry file is in the cache folder
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<int>("index");
    // These six names are present in every expected list. Those that the stored list lacks are
    // appended in this order.
    const QStringList generic = { "Fixed-Wing", "Multi-Rotor", "VTOL", "Boat", "Sub", "Rover" };
    QTest::newRow("nothing stored") << QString() << 1 << QString() << generic << 1;
    // The parts are Dudaro, an empty one, Generic, VTOL and Dudaro again. Dudaro and VTOL remain,
    // and the five missing generic names follow, which makes seven models. Index 40 is beyond
    // them, so 0 is expected.
    QTest::newRow("stored models first, empty parts and Generic dropped")
        << "Dudaro||Generic|VTOL|Dudaro" << 40 << QString()
        << QStringList { "Dudaro", "VTOL", "Fixed-Wing", "Multi-Rotor", "Boat", "Sub", "Rover" } << 0;
    // The stored list already equals the generic one, so nothing moves and index 4 still means
    // Sub.
    QTest::newRow("stored index kept") << "Fixed-Wing|Multi-Rotor|VTOL|Boat|Sub|Rover" << 4 << QString() << generic << 4;
    // Only models that a registry file describes stay known: built in, or in the cache.
    QTest::newRow("a name without any registry file is dropped")
        << "Dudaro|Kestrel Nine|" << 1 << QString()
        << QStringList { "Dudaro", "Fixed-Wing", "Multi-Rotor", "VTOL", "Boat", "Sub", "Rover" } << 1;
    // Kestrel Nine was dropped in the row above and stays here because of its cached file. Dudaro
    // stays without one, and Larkspur, which has neither, goes.
    QTest::newRow("a model with a cached registry file stays")
        << "Kestrel Nine|Dudaro|Larkspur" << 0 << "Kestrel Nine"
        << QStringList { "Kestrel Nine", "Dudaro", "Fixed-Wing", "Multi-Rotor", "VTOL", "Boat", "Sub", "Rover" } << 0;
    // Dudaro alone is accepted in the rows above, but both spellings with a path in them are
    // refused, even the one that would lead back to the same name. Vav_E moves up to index 0.
    QTest::newRow("names that cannot name a file are dropped")
        << "../Dudaro|Dudaro/../Dudaro|Vav_E" << 0 << QString()
        << QStringList { "Vav_E", "Fixed-Wing", "Multi-Rotor", "VTOL", "Boat", "Sub", "Rover" } << 0;
}

void OfflineEditingVehicleTest::knownModelsFromTheSettings()
{
    QFETCH(QString, storedList);
    QFETCH(int, storedIndex);
    QFETCH(QString, cachedModel);
    QFETCH(QStringList, models);
    QFETCH(int, index);
    _makeSettings(storedList, storedIndex);
    QTemporaryDir savePath;
    // An empty temporary folder as save path keeps models cached on the developer's machine from
    // changing the expected lists.
    _f->host.savePathValue = savePath.path();
    // The file has to exist before setToolbox, which is when the stored names are checked. An
    // empty JSON object is enough for the model to stay known.
    if (!cachedModel.isEmpty()) {
        QVERIFY(QDir(savePath.path()).mkpath(QStringLiteral("Config/RegistryCache")));
        QFile cached(savePath.filePath(QStringLiteral("Config/RegistryCache/%1.json").arg(cachedModel)));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.write("{}");
    }

    // Created before setToolbox, so that the one signal sent while the list is loaded is counted.
    QSignalSpy indexChanged(&_f->manager, &MultiVehicleManager::knownVehicleModelsIndexChanged);
    QVERIFY(!_f->manager.offlineEditingVehicle());
    _f->manager.setToolbox(nullptr);
    QVERIFY(_f->manager.offlineEditingVehicle());
    QCOMPARE(_f->manager.knownVehicleModels(), models);
    QCOMPARE(_f->manager.knownVehicleModelsIndex(), index);
    QCOMPARE(indexChanged.count(), 1);
    // The cleaned list is written back to the setting, so dropped names and duplicates are gone
    // from the store as well.
    QCOMPARE(_setting(VehicleHost::OfflineEditingVehicleModelList)->rawValue().toString(), models.join('|'));
    // A stored index out of range is not written back.
    QCOMPARE(_setting(VehicleHost::OfflineEditingVehicleModelIndex)->rawValue().toInt(), storedIndex);

    // Choosing a model stores it; out of range or unchanged is ignored.
    _f->manager.setKnownVehicleModelsIndex(models.count());
    _f->manager.setKnownVehicleModelsIndex(index);
    QCOMPARE(indexChanged.count(), 1);
    // 2 differs from the index expected in any row (0, 1 or 4), so this is a real change in all of
    // them.
    _f->manager.setKnownVehicleModelsIndex(2);
    QCOMPARE(_setting(VehicleHost::OfflineEditingVehicleModelIndex)->rawValue().toInt(), 2);

    // A model learnt later is stored with the list.
    _f->manager.addKnownVehicleModel(QStringLiteral("Radova-Fixed-Wing"));
    // The new name goes to the end, which leaves the indexes of the earlier models valid.
    QCOMPARE(_setting(VehicleHost::OfflineEditingVehicleModelList)->rawValue().toString(),
             (models + QStringList { "Radova-Fixed-Wing" }).join('|'));
}

void OfflineEditingVehicleTest::followsFirmwareAndVehicleTypeSettings()
{
    _makeSettings(QString(), 1);
    _f->manager.setToolbox(nullptr);
    Vehicle* vehicle = _f->manager.offlineEditingVehicle();
    QVERIFY(vehicle->isOfflineEditingVehicle());
    QCOMPARE(vehicle->id(), 0);
    QVERIFY(vehicle->px4Firmware());
    QVERIFY(vehicle->multiRotor());
    // No autopilot is there to report its capabilities, so the bits count as known from the start
    // and follow from the firmware type.
    QVERIFY(vehicle->capabilityBitsKnown());
    QCOMPARE(vehicle->capabilityBits(), quint64(MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY));
    QCOMPARE(vehicle->maxProtoVersion(), 200u);
    QCOMPARE(vehicle->links().count(), 0);

    QSignalSpy bits(vehicle, &Vehicle::capabilityBitsChanged);
    QSignalSpy firmware(vehicle, &Vehicle::firmwareTypeChanged);
    // Setting the fact is the only trigger. The checks follow without running an event loop, so
    // the vehicle has to react within setRawValue.
    _setting(VehicleHost::OfflineEditingFirmwareType)->setRawValue(int(MAV_AUTOPILOT_ARDUPILOTMEGA));
    QVERIFY(vehicle->apmFirmware());
    QVERIFY(vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_TERRAIN);
    QCOMPARE(bits.count(), 1);
    QCOMPARE(firmware.count(), 1);

    _setting(VehicleHost::OfflineEditingFirmwareType)->setRawValue(int(MAV_AUTOPILOT_PX4));
    QVERIFY(!(vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_TERRAIN));
    QCOMPARE(bits.count(), 2);
    // Kept as a pointer, so the comparison at the end shows that it is the same plugin object and
    // not just an equal kind.
    FirmwarePlugin* px4Plugin = vehicle->firmwarePlugin();
    QVERIFY(px4Plugin);

    // The vehicle type alone keeps the plugin chosen before.
    QSignalSpy type(vehicle, &Vehicle::vehicleTypeChanged);
    _setting(VehicleHost::OfflineEditingVehicleType)->setRawValue(int(MAV_TYPE_FIXED_WING));
    QCOMPARE(type.count(), 1);
    QVERIFY(vehicle->fixedWing());
    QCOMPARE(vehicle->firmwarePlugin(), px4Plugin);
}

void OfflineEditingVehicleTest::trackingStopsAndResumes()
{
    _makeSettings(QString(), 1);
    _f->manager.setToolbox(nullptr);
    Vehicle* vehicle = _f->manager.offlineEditingVehicle();

    vehicle->stopTrackingFirmwareVehicleTypeChanges();
    // Both settings change while nobody listens, so the vehicle must remain a PX4 multi-rotor.
    _setting(VehicleHost::OfflineEditingFirmwareType)->setRawValue(int(MAV_AUTOPILOT_ARDUPILOTMEGA));
    _setting(VehicleHost::OfflineEditingVehicleType)->setRawValue(int(MAV_TYPE_GROUND_ROVER));
    QVERIFY(vehicle->px4Firmware());
    QVERIFY(vehicle->multiRotor());

    // Resuming takes over the current settings at once. Without that the vehicle would keep its
    // old types until the next change.
    vehicle->trackFirmwareVehicleTypeChanges();
    QVERIFY(vehicle->apmFirmware());
    QVERIFY(vehicle->rover());
    // Once, not twice: tracking again does not double the connections.
    QSignalSpy firmware(vehicle, &Vehicle::firmwareTypeChanged);
    vehicle->trackFirmwareVehicleTypeChanges();
    // Drops anything the tracking call itself emitted, so that the count below belongs to the one
    // change of the setting.
    firmware.clear();
    _setting(VehicleHost::OfflineEditingFirmwareType)->setRawValue(int(MAV_AUTOPILOT_PX4));
    QCOMPARE(firmware.count(), 1);
}

void OfflineEditingVehicleTest::followsSpeedSettings()
{
    _makeSettings(QString(), 1);
    _f->manager.setToolbox(nullptr);
    Vehicle* vehicle = _f->manager.offlineEditingVehicle();
    QCOMPARE(vehicle->defaultCruiseSpeed(), 15.0);
    QCOMPARE(vehicle->defaultHoverSpeed(), 5.0);
    QCOMPARE(vehicle->defaultHoverSpeedMax(), 20.0);

    QSignalSpy cruise(vehicle, &Vehicle::defaultCruiseSpeedChanged);
    QSignalSpy hover(vehicle, &Vehicle::defaultHoverSpeedChanged);
    QSignalSpy hoverMax(vehicle, &Vehicle::defaultHoverSpeedMaxChanged);
    _setting(VehicleHost::OfflineEditingCruiseSpeed)->setRawValue(18.5);
    _setting(VehicleHost::OfflineEditingHoverSpeed)->setRawValue(7.0);
    // Changes the limit but not the value: 7 lies below 12, so the hover speed signal still counts
    // one and the maximum has a signal of its own.
    _setting(VehicleHost::OfflineEditingHoverSpeed)->setMax(12.0);
    QCOMPARE(vehicle->defaultCruiseSpeed(), 18.5);
    QCOMPARE(cruise.count(), 1);
    // The signal carries the new speed as its first argument.
    QCOMPARE(cruise.at(0).at(0).toDouble(), 18.5);
    QCOMPARE(vehicle->defaultHoverSpeed(), 7.0);
    QCOMPARE(hover.count(), 1);
    QCOMPARE(vehicle->defaultHoverSpeedMax(), 12.0);
    QCOMPARE(hoverMax.count(), 1);
}

void OfflineEditingVehicleTest::defaultComponentIdOnlyOffline()
{
    _makeSettings(QString(), 1);
    _f->manager.setToolbox(nullptr);
    Vehicle* offline = _f->manager.offlineEditingVehicle();
    QCOMPARE(offline->defaultComponentId(), int(MAV_COMP_ID_ALL));
    offline->setOfflineEditingDefaultComponentId(1);
    QCOMPARE(offline->defaultComponentId(), 1);

    FakeVehicle fake(7, 1);
    QVERIFY(_f->connectVehicle(fake, QStringLiteral("fake")));
    fake.startHeartbeats(100);
    Vehicle* live = _f->waitForVehicle(7);
    QVERIFY(live);
    // The live vehicle's own default is recorded instead of assumed. It only matters that 42 does
    // not replace it.
    const int before = live->defaultComponentId();
    // Must come before the call. Qt Test fails the test if the announced message does not appear,
    // so this also checks that the refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, "Call to Vehicle::setOfflineEditingDefaultComponentId on vehicle which is not offline");
    live->setOfflineEditingDefaultComponentId(42);
    QCOMPARE(live->defaultComponentId(), before);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here;
// otherwise linking would fail.
QTEST_MAIN(OfflineEditingVehicleTest)
#include "tst_OfflineEditingVehicle.moc"

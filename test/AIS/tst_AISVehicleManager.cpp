// AIS vessels: records built from AIS_VESSEL, the vessel's change signals and age,
// and the list that drops a vessel three minutes after its last report and deletes it
// one pass later.

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "AISVehicle.h"
#include "AISVehicleManager.h"
#include "ListModelFeed.h"
#include "QmlObjectListModel.h"
#include "../ADSB/TrafficTestClock.h"

#include <cmath>
#include <cstring>

namespace {
// Each field is filled whatever flags are passed, so a test can tell a value dropped for want of
// its flag from one that was never sent. The numbers are scaled integers that the expectations
// below depend on: lat 543210000 is read back as 54.321 and velocity 1029 as 10.29.
mavlink_ais_vessel_t message(uint32_t mmsi, uint16_t flags)
{
    mavlink_ais_vessel_t m{};
    m.MMSI = mmsi;
    m.lat = 543210000;
    m.lon = 101234567;
    m.COG = 12345;
    m.heading = 35999;
    m.velocity = 1029;
    // 0xF6 as a signed byte is -10, which the record turns into -0.1. A negative value also shows
    // that the sign survives the conversion.
    m.turn_rate = int8_t(0xF6);
    m.navigational_status = 7;
    m.type = 30;
    m.dimension_bow = 40;
    m.dimension_stern = 10;
    m.dimension_port = 5;
    m.dimension_starboard = 6;
    m.tslc = 3;
    m.flags = flags;
    // The text fields have fixed widths of 7 and 20 bytes, so the NULs are written out to fill
    // them exactly.
    std::memcpy(m.callsign, "AB12  \0", 7);
    std::memcpy(m.name, "SEA BREEZE\0\0\0\0\0\0\0\0\0\0", 20);
    return m;
}
} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data only supplies rows,
// and the slot of the same name without the suffix runs once per row.
class AISVehicleManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void recordFromMessage_data();
    void recordFromMessage();
    void textFields_data();
    void textFields();
    void changeSignals_data();
    void changeSignals();
    void mmsiMismatchIgnored();
    void ageCountsFromLastReport();
    void staleVesselRemovedThenDeleted();
    void receiverAgeShortensLife();
    void floodOfMmsisKeepsTheListBounded();
};

void AISVehicleManagerTest::recordFromMessage_data()
{
    // Each row sets some validity flags, and the bool columns say which fields must then carry a
    // value.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("cog");
    QTest::addColumn<bool>("velocity");
    QTest::addColumn<bool>("turnRate");
    QTest::addColumn<bool>("dimensions");

    QTest::newRow("name only") << int(AIS_FLAGS_VALID_NAME) << false << false << false << false;
    QTest::newRow("course") << int(AIS_FLAGS_VALID_COG) << true << false << false << false;
    QTest::newRow("speed and turn") << int(AIS_FLAGS_VALID_VELOCITY | AIS_FLAGS_VALID_TURN_RATE) << false << true << true << false;
    QTest::newRow("dimensions") << int(AIS_FLAGS_VALID_DIMENSIONS) << false << false << false << true;
}

void AISVehicleManagerTest::recordFromMessage()
{
    QFETCH(int, flags);
    QFETCH(bool, cog);
    QFETCH(bool, velocity);
    QFETCH(bool, turnRate);
    QFETCH(bool, dimensions);

    const AISVehicle::VehicleInfo info(message(244123456, uint16_t(flags)));
    QCOMPARE(info.mmsi, 244123456u);
    QCOMPARE(info.location, QGeoCoordinate(54.321, 10.1234567));
    // The heading is taken whatever the flags say.
    QCOMPARE(info.heading, 359.99);
    QCOMPARE(int(info.navigationalStatus), 7);
    QCOMPARE(int(info.vesselType), 30);
    QCOMPARE(int(info.tslc), 3);
    QCOMPARE(int(info.flags), flags);
    // A course without its flag is NaN and not 0, because 0 is a real course. Speed and turn rate
    // follow the same rule.
    QCOMPARE(std::isnan(info.cog), !cog);
    if (cog) {
        QCOMPARE(info.cog, 123.45);
    }
    QCOMPARE(std::isnan(info.velocity), !velocity);
    if (velocity) {
        QCOMPARE(info.velocity, 10.29);
    }
    QCOMPARE(std::isnan(info.turnRate), !turnRate);
    if (turnRate) {
        QCOMPARE(info.turnRate, -0.1);
    }
    // The dimensions are whole numbers with no NaN to mark them as missing, so they fall back to
    // 0. One flag covers all four.
    QCOMPARE(int(info.dimensionBow), dimensions ? 40 : 0);
    QCOMPARE(int(info.dimensionStern), dimensions ? 10 : 0);
    QCOMPARE(int(info.dimensionPort), dimensions ? 5 : 0);
    QCOMPARE(int(info.dimensionStarboard), dimensions ? 6 : 0);
}

void AISVehicleManagerTest::textFields_data()
{
    QTest::addColumn<QByteArray>("callsign");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expectedCallsign");
    QTest::addColumn<QString>("expectedName");

    // The explicit length keeps the NUL bytes in the QByteArray. The two blanks after AB12 have to
    // go as well as the NUL.
    QTest::newRow("padded with NUL") << QByteArray("AB12  \0", 7) << QByteArray("SEA BREEZE\0\0\0\0\0\0\0\0\0\0", 20)
                                     << "AB12" << "SEA BREEZE";
    // These texts fill their fields to the last byte and leave no room for a terminator, so
    // reading must stop at 7 and 20 bytes.
    QTest::newRow("full fields") << QByteArray("ABCDEFG", 7) << QByteArray("ABCDEFGHIJKLMNOPQRST", 20) << "ABCDEFG"
                                 << "ABCDEFGHIJKLMNOPQRST";
    // Blanks are cut at both ends, but the one inside MARE NOSTRUM stays.
    QTest::newRow("leading blanks") << QByteArray("  X1\0\0\0", 7) << QByteArray("   MARE NOSTRUM     ", 20) << "X1"
                                    << "MARE NOSTRUM";
    // The first letter of each text takes two bytes, so decoding byte by byte as Latin-1 would
    // give two wrong characters.
    QTest::newRow("UTF-8") << QByteArray("\xC3\x85S1\0\0\0", 7) << QByteArray("\xC3\x98RESUND\0\0\0\0\0\0\0\0\0\0\0\0", 20)
                           << QString::fromUtf8("\xC3\x85S1") << QString::fromUtf8("\xC3\x98RESUND");
}

void AISVehicleManagerTest::textFields()
{
    QFETCH(QByteArray, callsign);
    QFETCH(QByteArray, name);
    QFETCH(QString, expectedCallsign);
    QFETCH(QString, expectedName);

    mavlink_ais_vessel_t m = message(1, AIS_FLAGS_VALID_CALLSIGN | AIS_FLAGS_VALID_NAME);
    std::memcpy(m.callsign, callsign.constData(), 7);
    std::memcpy(m.name, name.constData(), 20);
    const AISVehicle::VehicleInfo info(m);
    QCOMPARE(info.callsign, expectedCallsign);
    QCOMPARE(info.name, expectedName);

    // Without their flags the texts stay empty.
    const AISVehicle::VehicleInfo unflagged(message(1, 0));
    // The message still holds AB12 and SEA BREEZE here, so the empty texts come from the missing
    // flags alone.
    QVERIFY(unflagged.callsign.isEmpty());
    QVERIFY(unflagged.name.isEmpty());
}

void AISVehicleManagerTest::changeSignals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("expectedSignals");

    // The signals of a row must be named in the order of the list in changeSignals(), since the
    // emitted names are gathered in that order and compared as a list.
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("tslc") << "tslc" << QStringList{ "tslcChanged" };
    QTest::newRow("stern") << "stern" << QStringList{ "dimensionsChanged" };
    QTest::newRow("all dimensions") << "dimensions" << QStringList{ "dimensionsChanged" };
    QTest::newRow("location") << "location" << QStringList{ "locationChanged" };
    QTest::newRow("course to NaN") << "cogNaN" << QStringList{ "cogChanged" };
    // The heading moves by one part in 1e14, which must count as no change.
    QTest::newRow("tiny heading change") << "headingTiny" << QStringList();
    QTest::newRow("name and flags") << "name" << QStringList{ "nameChanged", "flagsChanged" };
}

void AISVehicleManagerTest::changeSignals()
{
    QFETCH(QString, field);
    QFETCH(QStringList, expectedSignals);

    // Speed and turn rate have no flag here, so they are NaN before and after the update. The rows
    // therefore also prove that NaN followed by NaN is not reported as a change.
    const AISVehicle::VehicleInfo first(message(5, AIS_FLAGS_VALID_COG | AIS_FLAGS_VALID_DIMENSIONS | AIS_FLAGS_VALID_CALLSIGN));
    AISVehicle vessel(first, nullptr);
    AISVehicle::VehicleInfo next = first;
    if (field == "tslc") next.tslc = 9;
    if (field == "stern") next.dimensionStern = 11;
    if (field == "dimensions") { next.dimensionBow = 1; next.dimensionStern = 2; next.dimensionPort = 3; next.dimensionStarboard = 4; }
    if (field == "location") next.location = QGeoCoordinate(54.0, 10.0);
    if (field == "cogNaN") next.cog = std::nan("");
    if (field == "headingTiny") next.heading = first.heading * (1 + 1e-14);
    if (field == "name") { next.name = QStringLiteral("NEW"); next.flags |= AIS_FLAGS_VALID_NAME; }

    const QStringList all{ "locationChanged", "cogChanged", "headingChanged", "velocityChanged", "turnRateChanged",
                           "navigationalStatusChanged", "vesselTypeChanged", "dimensionsChanged", "callsignChanged",
                           "nameChanged", "tslcChanged", "flagsChanged" };
    QStringList emitted;
    // One spy per signal: which ones a single update emits.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QString& name : all) {
        // The leading "2" is the prefix that Qt's SIGNAL() macro puts before a signature, as in
        // "2cogChanged()". The string form of QSignalSpy needs it.
        spies.push_back(std::make_unique<QSignalSpy>(&vessel, ("2" + name + "()").toLatin1().constData()));
    }
    vessel.update(next);
    for (size_t i = 0; i < spies.size(); i++) {
        if (spies[i]->count() > 0) {
            // One update may emit a signal only once: the row that changes all four dimensions
            // still expects a single dimensionsChanged.
            QCOMPARE(spies[i]->count(), 1);
            emitted << all[int(i)];
        }
    }
    QCOMPARE(emitted, expectedSignals);
    // In the row that sets the course to NaN this holds only if the comparison treats two NaN
    // values as equal, which a plain == on doubles does not.
    QCOMPARE(vessel.info() == next, true);
}

void AISVehicleManagerTest::mmsiMismatchIgnored()
{
    AISVehicle vessel(AISVehicle::VehicleInfo(message(5, 0)), nullptr);
    QSignalSpy locationSpy(&vessel, &AISVehicle::locationChanged);
    AISVehicle::VehicleInfo other(message(6, 0));
    other.location = QGeoCoordinate(1, 1);
    // The expected warning has to be announced before the update that triggers it. The test also
    // fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MMSI mismatch. Expected: 5 Received: 6"));
    vessel.update(other);
    QCOMPARE(locationSpy.count(), 0);
    QCOMPARE(vessel.mmsi(), 5u);
    QCOMPARE(vessel.location(), QGeoCoordinate(54.321, 10.1234567));
}

void AISVehicleManagerTest::ageCountsFromLastReport()
{
    TrafficTestClock clock;
    AISVehicle vessel(AISVehicle::VehicleInfo(message(5, 0)), nullptr);
    QCOMPARE(vessel.tslc(), 3);
    // Ages count whole seconds: 2999 ms gives 2, so the 3 s already in the report make 5.
    clock.advance(2999);
    QCOMPARE(vessel.tslc(), 5);
    QCOMPARE(vessel.lastUpdated(), 2);
    AISVehicle::VehicleInfo again(message(5, 0));
    // A new report replaces both parts of the age, the receiver's share and the time since the
    // last update, so the sum starts again from 0.
    again.tslc = 0;
    vessel.update(again);
    QCOMPARE(vessel.tslc(), 0);
    // The vessel's age ticks once a second for the map.
    QSignalSpy tick(&vessel, &AISVehicle::tslcChanged);
    // The test clock is not advanced here, so the tick has to come from the running event loop.
    // 2.5 s of real time leaves room for a one-second tick.
    QTRY_VERIFY_WITH_TIMEOUT(tick.count() >= 1, 2500);
}

void AISVehicleManagerTest::staleVesselRemovedThenDeleted()
{
    TrafficTestClock clock;
    AISVehicleManager manager(nullptr, nullptr);
    AISVehicle::VehicleInfo fresh(message(111, 0));
    fresh.tslc = 0;
    manager.aisVehicleUpdate(fresh);
    AISVehicle::VehicleInfo other(message(222, 0));
    other.tslc = 0;
    manager.aisVehicleUpdate(other);
    QCOMPARE(manager.aisVehicles()->count(), 2);
    // QPointer turns null when the vessel is destroyed, so the test can watch its lifetime without
    // owning it.
    QPointer<AISVehicle> vessel = manager.vehicle(111);

    clock.advance(170000);
    // This report restarts the age of 222 alone, which is 11 s old when 111 reaches 181 s.
    manager.aisVehicleUpdate(other);
    clock.advance(10999);       // 180.999 s: tslc() is 180, not yet over
    // The pass is called by name through the meta-object system, so it must stay a slot or
    // invokable under exactly this name. After a rename the call would only print a warning and do
    // nothing.
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(manager.aisVehicles()->count(), 2);

    clock.advance(1);           // 181 s
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(manager.aisVehicles()->count(), 1);
    QVERIFY(!manager.vehicle(111));
    QVERIFY(manager.vehicle(222));
    // Still alive until the next pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Pending deferred deletions have just been carried out, so a live vessel here means that its
    // deletion was not yet requested by the first pass.
    QVERIFY(!vessel.isNull());
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(vessel.isNull());

    // A later report makes a new vessel.
    manager.aisVehicleUpdate(fresh);
    QCOMPARE(manager.aisVehicles()->count(), 2);
}

void AISVehicleManagerTest::receiverAgeShortensLife()
{
    TrafficTestClock clock;
    AISVehicleManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    AISVehicle::VehicleInfo old(message(333, 0));
    // The receiver's 120 s count towards the limit, which leaves this vessel only 60 s on the
    // clock.
    old.tslc = 120;
    manager.aisVehicleUpdate(old);
    clock.advance(60000);
    // At 120 + 60 = 180 s the vessel is at the limit but not over it. The wait lets the manager
    // run a pass of its own, as none is invoked by hand in this test.
    QTest::qWait(1100);
    QCOMPARE(manager.aisVehicles()->count(), 1);
    clock.advance(1000);        // 120 + 61 s
    QTRY_COMPARE_WITH_TIMEOUT(manager.aisVehicles()->count(), 0, 2500);
}

// Ever new MMSIs: the list keeps the kMaxVessels heard last, a vessel heard all along
// stays, those that made way are deleted, and the map's list follows in batches.
void AISVehicleManagerTest::floodOfMmsisKeepsTheListBounded()
{
    TrafficTestClock clock;
    AISVehicleManager manager(nullptr, nullptr);
    QSignalSpy inserted(manager.aisVehicles(), &QAbstractItemModel::rowsInserted);
    AISVehicle::VehicleInfo regular(message(999999, 0));
    // Reported first, this vessel would be the first to make way if the repeats in the loop did
    // not renew it.
    manager.aisVehicleUpdate(regular);
    AISVehicle::VehicleInfo first(message(100000, 0));
    manager.aisVehicleUpdate(first);
    QPointer<AISVehicle> early = manager.vehicle(100000);
    // With the regular vessel this makes kMaxVessels + 300 different MMSIs, so exactly 300 must
    // go: 100000 to 100299. The clock is never advanced, so age plays no part.
    const int flood = AISVehicleManager::kMaxVessels + 299;
    for (int i = 1; i < flood; i++) {
        manager.aisVehicleUpdate(AISVehicle::VehicleInfo(message(100000 + uint32_t(i), 0)));
        if (i % 50 == 0) {
            manager.aisVehicleUpdate(regular);
        }
    }
    // The manager's own count is right at once, while the model behind aisVehicles() may lag until
    // the event loop runs.
    QCOMPARE(manager.vesselCount(), AISVehicleManager::kMaxVessels);
    QVERIFY(manager.vehicle(999999));
    QVERIFY(!manager.vehicle(100000));
    QVERIFY(!manager.vehicle(100000 + 299));
    QVERIFY(manager.vehicle(100000 + 300));
    QCOMPARE(manager.droppedVessels(), 300);
    // The loop above never returns to the event loop, so only the immediate changes can have
    // reached the model as single inserts.
    QVERIFY2(inserted.count() <= ListModelFeed::kImmediateChanges, qPrintable(QString::number(inserted.count())));
    QTRY_COMPARE_WITH_TIMEOUT(manager.aisVehicles()->count(), AISVehicleManager::kMaxVessels, 20000);
    for (int i = 0; i < manager.aisVehicles()->count(); i++) {
        AISVehicle* vessel = manager.aisVehicles()->value<AISVehicle*>(i);
        // Once the model has caught up, each row must be the very object the manager holds for
        // that MMSI, so no dropped vessel is left in the list.
        QCOMPARE(manager.vehicle(vessel->mmsi()), vessel);
    }
    QTRY_VERIFY(early.isNull());
}

// The guiless main creates a QCoreApplication, which gives the timers and deferred deletions an
// event loop without needing a display.
QTEST_GUILESS_MAIN(AISVehicleManagerTest)
#include "tst_AISVehicleManager.moc"

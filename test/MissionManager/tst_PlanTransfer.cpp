// The mission, geofence and rally point transfers of a vehicle against the fake
// vehicle's mission peer: round trips, the peer's faults (loss, duplicates,
// reordering, silence, refusals, requests out of range) and the plan identity.

#include "PlanTransferSupport.h"
#include "MissionCommandTree.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "comm/LossyUdpProxy.h"

#include <memory>

namespace {
constexpr double kTimeoutScale = 0.1;   // 600 ms per count, 75 ms per item, 150 ms per clear

// The station's manager of that plan type (a MAV_MISSION_TYPE).
PlanManager* planManagerOf(PlanStation& s, int planType)
{
    return planType == MAV_MISSION_TYPE_FENCE ? s.fence()->planManager()
         : planType == MAV_MISSION_TYPE_RALLY ? s.rally()->planManager()
                                              : s.mission();
}

// The command of a position item of that plan type.
MAV_CMD positionCommandOf(int planType)
{
    return planType == MAV_MISSION_TYPE_FENCE ? MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION
         : planType == MAV_MISSION_TYPE_RALLY ? MAV_CMD_NAV_RALLY_POINT
                                              : MAV_CMD_NAV_WAYPOINT;
}
}

class PlanTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PlanManager::setAckTimeoutScale(kTimeoutScale);
        _tree = new MissionCommandTree();
    }
    void cleanupTestCase()
    {
        PlanManager::setAckTimeoutScale(1.0);
        delete _tree;
    }

    void connectSequenceLoadsWhatTheVehicleHolds();
    void downloadSurvivesLossDuplicatesAndReordering_data();
    void downloadSurvivesLossDuplicatesAndReordering();
    void silentVehicleExhaustsSevenRequests();
    void uploadStartsAgainWithEachNewSenderThenStops();
    void ackDuringDownloadFails();
    void reloadReleasesTheEarlierList_data();
    void reloadReleasesTheEarlierList();
    void uploadShiftsHomeAndJumpsAndRounds();
    void plainRequestsGetIntItems_data();
    void plainRequestsGetIntItems();
    void uploadFailures_data();
    void uploadFailures();
    void refusedUploadReleasesItems_data();
    void refusedUploadReleasesItems();
    void repliesForAnotherStationAreIgnored();
    void fenceRoundTripAndFailedUploadKeepsFence();
    void fenceLoadErrors_data();
    void fenceLoadErrors();
    void rallyRoundTripKeepsHomeApproaches();
    void clearAllOnlyEmptiesOnSuccess();
    void planIdentityChangeReportedOnce();
    void currentIndexAndLastCurrentIndex();
    void resumeOnEmptyMissionDoesNothing();
    void arduPilotHomeItemOnlyWhileDownloading();
    void acknowledgementsMidUpload_data();
    void acknowledgementsMidUpload();
    void transfersAfterTheVehiclesPortChanges_data();
    void transfersAfterTheVehiclesPortChanges();
    void positionsOutOfRangeAreNotSent_data();
    void positionsOutOfRangeAreNotSent();
    void countAboveSixteenBitsIsNotSent_data();
    void countAboveSixteenBitsIsNotSent();

private:
    MissionCommandTree* _tree = nullptr;
};

void PlanTransferTest::connectSequenceLoadsWhatTheVehicleHolds()
{
    PlanStation s;
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, {
        peerItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 47.3977419, 8.5455938, 10),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_INT, 47.5, -122.25, 488.5),
        peerItem(MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, 3),
        peerItem(MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 12, 0, 0, 1),
    });
    s.peer.setItems(MAV_MISSION_TYPE_FENCE, {
        peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.0, 8.0, 0, 3),
        peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.1, 8.0, 0, 3),
        peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.1, 8.1, 0, 3),
    });
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.2, 8.2, 30, 0),
    });
    QVERIFY(s.start());

    const QList<MissionItem*>& items = s.mission()->vehicleItems();
    QCOMPARE(items.count(), 4);
    QCOMPARE(items[0]->command(), MAV_CMD_NAV_TAKEOFF);
    QCOMPARE(items[0]->frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);     // INT frames map to their plain forms
    QCOMPARE(items[0]->param5(), 47.3977419);
    QCOMPARE(items[1]->frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(items[1]->param6(), -122.25);
    QCOMPARE(items[1]->param7(), 488.5);
    QCOMPARE(items[2]->param1(), 4.0);                              // the jump target gains the home item
    QCOMPARE(items[3]->frame(), MAV_FRAME_MISSION);
    QCOMPARE(items[3]->param5(), 12.0);                             // frame 2: x is a plain number
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), i);
    }
    // The download used the INT requests and ended with the station's ack.
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_REQUEST), 0);
    QVERIFY(s.sent(MAVLINK_MSG_ID_MISSION_REQUEST_INT) >= 4 + 3 + 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.sent(MAVLINK_MSG_ID_MISSION_ACK), 3, 2000);

    QCOMPARE(s.fence()->fencePolygons().count(), 1);
    QCOMPARE(s.fence()->fencePolygons()[0].count(), 3);
    QVERIFY(s.fence()->fencePolygons()[0].inclusion());
    // A rally point with param1 0 and no approach after it is a mission rally point.
    QCOMPARE(s.rally()->rallyPoints().count(), 1);
    QCOMPARE(s.rally()->rallyPoints()[0].altitude(), 30.0);
    QVERIFY(s.rally()->loadFinished());
    QVERIFY(s.fixture.host.appMessages.isEmpty());
}

void PlanTransferTest::downloadSurvivesLossDuplicatesAndReordering_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<bool>("nextFirst");
    QTest::newRow("items lost") << 4 << false << false;
    QTest::newRow("items twice") << 0 << true << false;
    QTest::newRow("next item first") << 0 << false << true;
    QTest::newRow("all at once") << 2 << true << true;
}

void PlanTransferTest::downloadSurvivesLossDuplicatesAndReordering()
{
    QFETCH(int, dropped);
    QFETCH(bool, duplicates);
    QFETCH(bool, nextFirst);

    PlanStation s;
    QVERIFY(s.start());
    QList<FakeMissionPeer::Item> stored;
    for (int i = 0; i < 25; i++) {
        stored << peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 47.0 + i * 0.001, 8.0 - i * 0.001, 10.0f + i);
    }
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, stored);
    s.peer.faults().dropItemReplies = dropped;
    s.peer.faults().duplicateItems = duplicates;
    s.peer.faults().sendNextItemFirst = nextFirst;

    QSignalSpy loaded(s.mission(), &PlanManager::newMissionItemsAvailable);
    QSignalSpy errors(s.mission(), &PlanManager::error);
    s.mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QCOMPARE(errors.count(), 0);

    const QList<MissionItem*>& items = s.mission()->vehicleItems();
    QCOMPARE(items.count(), 25);
    QList<int> seqs;
    for (const MissionItem* item : items) {
        seqs << item->sequenceNumber();
    }
    std::sort(seqs.begin(), seqs.end());
    for (int i = 0; i < 25; i++) {
        QCOMPARE(seqs[i], i);
    }
    for (const MissionItem* item : items) {
        const int i = item->sequenceNumber();
        QVERIFY(qAbs(item->param5() - (47.0 + i * 0.001)) < 1e-7);
        QCOMPARE(item->param7(), 10.0 + i);
    }
    QVERIFY(!s.mission()->inProgress());
}

void PlanTransferTest::silentVehicleExhaustsSevenRequests()
{
    PlanStation s;
    QVERIFY(s.start());
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47, 8, 10) });
    s.mission()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->inProgress(), 5000);
    QCOMPARE(s.mission()->vehicleItems().count(), 1);

    s.peer.faults().ignoreRequestLists = 100;
    const int before = s.peer.requestListCount(MAV_MISSION_TYPE_MISSION);
    QSignalSpy loaded(s.mission(), &PlanManager::newMissionItemsAvailable);
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QElapsedTimer timer;
    timer.start();
    s.mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);

    QCOMPARE(s.peer.requestListCount(MAV_MISSION_TYPE_MISSION) - before, 7);
    // Seven waits of the count timeout before giving up.
    QVERIFY(timer.elapsed() >= 7 * PlanManager::ackTimeoutMsecs(PlanManager::AckCount));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), int(PlanManager::ErrRetriesExhausted));
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Mission request list failed, maximum retries exceeded."));
    // A failed download leaves no items of an earlier one.
    QVERIFY(s.mission()->vehicleItems().isEmpty());
    QCOMPARE(s.fixture.host.appMessages,
             QStringList({ QStringLiteral("Mission transfer failed. Error: Mission request list failed, maximum retries exceeded.") }));
}

// An upload the vehicle does not answer yet; meanwhile the vehicle's messages move to
// another sender (as its sender-change signal tells): the upload starts again, count first,
// with the new sender; a change elsewhere (another link, or to the sender it is with)
// starts nothing. After three new starts a fourth change ends it, failed, saying why.
void PlanTransferTest::uploadStartsAgainWithEachNewSenderThenStops()
{
    PlanStation s;
    QVERIFY(s.start());
    s.peer.faults().ignoreCounts = 100;
    std::unique_ptr<MissionItem> plannedHome(waypoint(0, 47.0, 8.0, 0));
    QList<MissionItem*> items{ plannedHome.get(), waypoint(1, 47.001, 8.0, 20), waypoint(2, 47.002, 8.0, 20) };
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QSignalSpy done(s.mission(), &PlanManager::sendComplete);
    const int before = s.sent(MAVLINK_MSG_ID_MISSION_COUNT);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), before + 1);
    const quint64 own = s.vehicle->autopilotSource(s.link);

    // Changes that are not the upload's: nothing goes again.
    LinkInterface* otherLink = s.fixture.addUdpLink(QStringLiteral("other"), 9);
    QVERIFY(otherLink);
    emit s.vehicle->autopilotSenderChanged(s.link, 7, own);
    emit s.vehicle->autopilotSenderChanged(otherLink, own, own + 1);
    QTest::qWait(200);
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), before + 1);
    QVERIFY(s.mission()->inProgress());

    for (int restart = 1; restart <= PlanManager::kMaxSenderRestarts; ++restart) {
        emit s.vehicle->autopilotSenderChanged(s.link, own, own + restart);
        QTRY_COMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), before + 1 + restart);
        QVERIFY(s.mission()->inProgress());
        QCOMPARE(errors.count(), 0);
    }
    emit s.vehicle->autopilotSenderChanged(s.link, own, own + 100);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toBool(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), int(PlanManager::ErrSenderChanged));
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Vehicle 1's messages moved to another sender 4 times during the transfer; it was stopped."));
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), before + 1 + PlanManager::kMaxSenderRestarts);
    QVERIFY(s.mission()->vehicleItems().isEmpty());
}

void PlanTransferTest::ackDuringDownloadFails()
{
    PlanStation s;
    QVERIFY(s.start());
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47, 8, 10) });
    s.peer.faults().ackDuringDownload = true;
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QSignalSpy loaded(s.mission(), &PlanManager::newMissionItemsAvailable);
    s.mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), int(PlanManager::ErrVehicleRejected));
    // The vehicle's "accepted" does not read as though the transfer went well.
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Vehicle ended the download before all items were read: Mission accepted."));
    QVERIFY(s.mission()->vehicleItems().isEmpty());
}

void PlanTransferTest::reloadReleasesTheEarlierList_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("later");
    QTest::addColumn<bool>("fails");
    QTest::newRow("longer list replaced by a short one") << 30 << 3 << false;
    QTest::newRow("short list replaced by a longer one") << 3 << 30 << false;
    QTest::newRow("list replaced by an empty one") << 12 << 0 << false;
    QTest::newRow("reload that fails") << 30 << 5 << true;
}

// A reload's earlier list leaves the manager when the reload starts, never mixes with
// the items coming in, and is gone by the time the reload ends, whatever its outcome.
void PlanTransferTest::reloadReleasesTheEarlierList()
{
    QFETCH(int, earlier);
    QFETCH(int, later);
    QFETCH(bool, fails);

    const auto storedList = [](int count, double base) {
        QList<FakeMissionPeer::Item> stored;
        for (int i = 0; i < count; i++) {
            stored << peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, base + i * 0.001, 8.0, 10.0f + i);
        }
        return stored;
    };
    PlanStation s;
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, storedList(earlier, 47.0));
    QVERIFY(s.start());
    QCOMPARE(s.mission()->vehicleItems().count(), earlier);
    QList<QPointer<MissionItem>> earlierItems;
    for (MissionItem* item : s.mission()->vehicleItems()) {
        earlierItems << item;
    }

    s.peer.setItems(MAV_MISSION_TYPE_MISSION, storedList(later, 46.0));
    s.peer.faults().ackDuringDownload = fails;
    int progressSeen = 0;
    bool earlierItemListed = false;
    QObject::connect(s.mission(), &PlanManager::progressPct, s.mission(), [&](double) {
        progressSeen++;
        for (MissionItem* item : s.mission()->vehicleItems()) {
            for (const QPointer<MissionItem>& old : qAsConst(earlierItems)) {
                earlierItemListed = earlierItemListed || old.data() == item;
            }
        }
    });
    QSignalSpy loaded(s.mission(), &PlanManager::newMissionItemsAvailable);
    QSignalSpy errors(s.mission(), &PlanManager::error);
    s.mission()->loadFromVehicle();
    QVERIFY(s.mission()->vehicleItems().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);

    QVERIFY(progressSeen > 0);
    QVERIFY(!earlierItemListed);
    for (const QPointer<MissionItem>& old : qAsConst(earlierItems)) {
        QVERIFY(old.isNull());
    }
    QCOMPARE(errors.count(), fails ? 1 : 0);
    const QList<MissionItem*>& items = s.mission()->vehicleItems();
    QCOMPARE(items.count(), fails ? 0 : later);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), i);
        QVERIFY(qAbs(items[i]->param5() - (46.0 + i * 0.001)) < 1e-7);
    }
}

void PlanTransferTest::uploadShiftsHomeAndJumpsAndRounds()
{
    PlanStation s;
    QVERIFY(s.start());

    QList<MissionItem*> items;
    items << waypoint(0, 47.0, 8.0, 0);     // planned home: not sent to the vehicle
    items << waypoint(1, -0.00000129, 0.00000126, 20);
    items << new MissionItem(2, MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 2, 3, 0, 0, 12.9, 0, 0, true, false);
    items << waypoint(3, 47.3977419, 8.5455938, 30);
    MissionItem* home = items[0];

    QList<QString> order;
    PlanManager* m = s.mission();
    QObject::connect(m, &PlanManager::progressPct, m, [&order](double p) { if (p == 1.0) order << QStringLiteral("progress1"); });
    QObject::connect(m, &PlanManager::inProgressChanged, m, [&order](bool b) { if (!b) order << QStringLiteral("idle"); });
    QObject::connect(m, &PlanManager::currentIndexChanged, m, [&order](int i) { order << QStringLiteral("current%1").arg(i); });
    QObject::connect(m, &PlanManager::lastCurrentIndexChanged, m, [&order](int i) { order << QStringLiteral("last%1").arg(i); });
    QObject::connect(m, &PlanManager::sendComplete, m, [&order](bool e) { order << QStringLiteral("sent%1").arg(e); });

    QSignalSpy uploaded(&s.peer, &FakeMissionPeer::uploadComplete);
    m->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m->inProgress(), 5000);
    QCOMPARE(order, QList<QString>({ "progress1", "idle", "current-1", "last-1", "sent0" }));

    const QList<FakeMissionPeer::Item>& stored = s.peer.items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(stored.count(), 3);
    QCOMPARE(stored[0].current, uint8_t(1));
    QCOMPARE(stored[1].current, uint8_t(0));
    // Rounded to the nearest 1e-7 degree, not truncated toward zero.
    QCOMPARE(qRound(stored[0].x * 1e7), -13);
    QCOMPARE(qRound(stored[0].y * 1e7), 13);
    QCOMPARE(stored[1].command, uint16_t(MAV_CMD_DO_JUMP));
    QCOMPARE(stored[1].param1, 1.0f);                       // planned index 2 is the vehicle's 1
    QCOMPARE(stored[1].x, 13.0);                            // frame 2: a plain number, rounded
    QVERIFY(qAbs(stored[2].x - 47.3977419) < 1e-9);

    // The written items are the vehicle's now; the home item stayed with the caller.
    QCOMPARE(m->vehicleItems().count(), 3);
    QCOMPARE(m->vehicleItems()[0]->sequenceNumber(), 0);
    QCOMPARE(m->opaqueId(), s.peer.opaqueId(MAV_MISSION_TYPE_MISSION));
    QVERIFY(home->parent() == nullptr);
    delete home;
}

void PlanTransferTest::plainRequestsGetIntItems_data()
{
    QTest::addColumn<bool>("missionInt");
    QTest::newRow("MISSION_INT capable") << true;
    QTest::newRow("not capable") << false;
}

void PlanTransferTest::plainRequestsGetIntItems()
{
    // A vehicle asking with MISSION_REQUEST: the float item would round 73.7578342 to
    // 73.75783539 (13 cm); one that can take the INT form gets it.
    QFETCH(bool, missionInt);
    PlanStation s(MAV_PROTOCOL_CAPABILITY_MAVLINK2 | (missionInt ? MAV_PROTOCOL_CAPABILITY_MISSION_INT : 0));
    QVERIFY(s.start());
    s.peer.faults().requestWithoutInt = true;
    QList<MissionItem*> items;
    items << waypoint(0, 0, 0, 0) << waypoint(1, 45.4672161, -73.7578342, 10);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    QCOMPARE(sent[0][0].toBool(), false);
    const FakeMissionPeer::Item stored = s.peer.items(MAV_MISSION_TYPE_MISSION).value(0);
    QCOMPARE(stored.receivedAsInt, missionInt);
    if (missionInt) {
        QCOMPARE(qRound64(stored.x * 1e7), Q_INT64_C(454672161));
        QCOMPARE(qRound64(stored.y * 1e7), Q_INT64_C(-737578342));
    }
    delete items[0];
}

void PlanTransferTest::uploadFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("request out of range") << "outOfRange" << int(PlanManager::ErrRequestOutOfRange)
        << "Vehicle requested item outside range, count:request 3:3. Send to Vehicle failed.";
    QTest::newRow("requests stop") << "stop" << int(PlanManager::ErrProtocol)
        << "Vehicle did not request all items from ground station: MISSION_REQUEST";
    QTest::newRow("count never answered") << "silentCount" << int(PlanManager::ErrRetriesExhausted)
        << "Mission write mission count failed, maximum retries exceeded.";
    // An early "accepted" is no refusal: the wait goes on, and a vehicle that then stops
    // asking ends the upload as one that stopped requesting.
    QTest::newRow("accepted too early") << "early" << int(PlanManager::ErrProtocol)
        << "Vehicle did not request all items from ground station: MISSION_REQUEST";
    QTest::newRow("param refused") << "param2" << int(PlanManager::ErrVehicleRejected)
        << "Param 2 invalid value. Item #2 Command: Waypoint Value: 2.5";
    QTest::newRow("final ack lost") << "ackElsewhere" << int(PlanManager::ErrProtocol)
        << "Mission write failed, vehicle failed to send final ack.";
}

void PlanTransferTest::uploadFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, text);

    PlanStation s;
    QVERIFY(s.start());
    // What the vehicle holds before: one item, known to the station.
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 1, 2, 3) });
    s.mission()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->inProgress(), 5000);
    QCOMPARE(s.mission()->vehicleItems().count(), 1);

    FakeMissionPeer::Faults& f = s.peer.faults();
    if (fault == "outOfRange") f.requestOutOfRangeAt = 2;
    if (fault == "stop") f.stopRequestingAfter = 1;
    if (fault == "silentCount") f.ignoreCounts = 100;
    if (fault == "early") f.acceptBeforeAllRequested = true;
    if (fault == "param2") f.finalResult = MAV_MISSION_INVALID_PARAM2;
    if (fault == "ackElsewhere") f.ackToOtherStation = true;

    QList<MissionItem*> items;
    items << waypoint(0, 0, 0, 0) << waypoint(1, 47, 8, 10) << waypoint(2, 47.1, 8, 10);
    auto* last = new MissionItem(3, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 2.5, 0, 0, 47.2, 8, 10, true, false);
    items << last;
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 15000);
    QCOMPARE(sent[0][0].toBool(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), code);
    QCOMPARE(errors[0][1].toString(), text);
    // The last items known to be on the vehicle stay.
    QCOMPARE(s.mission()->vehicleItems().count(), 1);
    QCOMPARE(s.mission()->vehicleItems()[0]->param5(), 1.0);
    if (fault == "silentCount") {
        QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), 7);
    }
    delete items[0];
}

void PlanTransferTest::refusedUploadReleasesItems_data()
{
    QTest::addColumn<int>("planType");
    QTest::addColumn<bool>("offline");
    QTest::newRow("mission, download running") << int(MAV_MISSION_TYPE_MISSION) << false;
    QTest::newRow("fence, download running") << int(MAV_MISSION_TYPE_FENCE) << false;
    QTest::newRow("rally points, download running") << int(MAV_MISSION_TYPE_RALLY) << false;
    QTest::newRow("mission, offline-editing vehicle") << int(MAV_MISSION_TYPE_MISSION) << true;
}

// An upload that cannot start still takes the items over, as one that starts does:
// the caller has let go of them either way.
void PlanTransferTest::refusedUploadReleasesItems()
{
    QFETCH(int, planType);
    QFETCH(bool, offline);

    PlanStation s;
    QVERIFY(s.start());
    PlanManager* m = planManagerOf(s, planType);
    if (offline) {
        s.fixture.manager.setToolbox(nullptr);
        QVERIFY(s.fixture.manager.offlineEditingVehicle());
        m = s.fixture.manager.offlineEditingVehicle()->missionManager();
    } else {
        m->loadFromVehicle();
        QVERIFY(m->inProgress());
    }

    QObject owner;
    QList<MissionItem*> items;
    items << waypoint(0, 47.0, 8.0, 0, &owner) << waypoint(1, 47.1, 8.0, 10, &owner) << waypoint(2, 47.2, 8.0, 10, &owner);
    QList<QPointer<MissionItem>> watched;
    for (MissionItem* item : items) {
        watched << item;
    }
    const int counts = s.sent(MAVLINK_MSG_ID_MISSION_COUNT);
    m->writeMissionItems(items);

    // A mission's planned home item is never sent: it stays with the caller.
    const bool homeKept = planType == MAV_MISSION_TYPE_MISSION;
    QCOMPARE(bool(watched[0]), homeKept);
    if (homeKept) {
        QCOMPARE(watched[0]->parent(), &owner);
    }
    QVERIFY(!watched[1]);
    QVERIFY(!watched[2]);
    QCOMPARE(owner.children().count(), homeKept ? 1 : 0);
    QTest::qWait(100);
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), counts);
    if (!offline) {
        // The download goes on undisturbed.
        QTRY_VERIFY_WITH_TIMEOUT(!m->inProgress(), 5000);
    }
}

void PlanTransferTest::repliesForAnotherStationAreIgnored()
{
    // A second station (system 254) on the same link downloads the plan: the vehicle's
    // answers to it must not drive this station's transfer.
    PlanStation s;
    QVERIFY(s.start());
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47, 8, 10) });
    QSignalSpy errors(s.mission(), &PlanManager::error);
    s.peer.faults().ignoreRequestLists = 1;
    s.mission()->loadFromVehicle();

    // Answers addressed elsewhere, and of another plan type, arrive first.
    mavlink_message_t m;
    mavlink_msg_mission_count_pack(1, 1, &m, 254, MAV_COMP_ID_MISSIONPLANNER, 5, MAV_MISSION_TYPE_MISSION, 0);
    s.fake.finalize(m);
    s.fake.sendMessage(m);
    mavlink_msg_mission_count_pack(1, 1, &m, 255, MAV_COMP_ID_MISSIONPLANNER, 5, MAV_MISSION_TYPE_FENCE, 0);
    s.fake.finalize(m);
    s.fake.sendMessage(m);
    mavlink_msg_mission_count_pack(1, 1, &m, 255, 42, 5, MAV_MISSION_TYPE_MISSION, 0);
    s.fake.finalize(m);
    s.fake.sendMessage(m);

    QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->inProgress(), 10000);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(s.mission()->vehicleItems().count(), 1);       // from the retried request, not a count of 5
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_REQUEST_INT), 1);
}

void PlanTransferTest::fenceRoundTripAndFailedUploadKeepsFence()
{
    PlanStation s;
    QVERIFY(s.start());
    QVERIFY(s.fence()->supported());

    QmlObjectListModel polygons;
    QmlObjectListModel circles;
    auto* polygon = new OrvFencePolygon(true, &polygons);
    polygon->appendVertices({ QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.01, 8.0), QGeoCoordinate(47.01, 8.01), QGeoCoordinate(47.0, 8.01) });
    polygons.append(polygon);
    circles.append(new OrvFenceCircle(QGeoCoordinate(47.005, 8.005), 50, false, &circles));
    const QGeoCoordinate breachReturn(47.002, 8.002, 30);

    QSignalSpy sent(s.fence(), &GeoFenceManager::sendComplete);
    s.fence()->sendToVehicle(breachReturn, polygons, circles);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    QCOMPARE(sent[0][0].toBool(), false);

    const QList<FakeMissionPeer::Item>& stored = s.peer.items(MAV_MISSION_TYPE_FENCE);
    QCOMPARE(stored.count(), 6);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(stored[i].command, uint16_t(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION));
        QCOMPARE(stored[i].param1, 4.0f);
    }
    QCOMPARE(stored[4].command, uint16_t(MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION));
    QCOMPARE(stored[4].param1, 50.0f);
    QCOMPARE(stored[5].command, uint16_t(MAV_CMD_NAV_FENCE_RETURN_POINT));
    QCOMPARE(stored[5].frame, uint8_t(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(stored[5].z, 30.0f);

    // Back from the vehicle, identical.
    QSignalSpy loaded(s.fence(), &GeoFenceManager::loadComplete);
    s.fence()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    QCOMPARE(s.fence()->fencePolygons().count(), 1);
    QCOMPARE(s.fence()->fencePolygons()[0].coordinateList(), polygon->coordinateList());
    QCOMPARE(s.fence()->fenceCircles().count(), 1);
    QVERIFY(!s.fence()->fenceCircles()[0].inclusion());
    QCOMPARE(s.fence()->fenceCircles()[0].radiusValue(), 50.0);
    QCOMPARE(s.fence()->breachReturnPoint(), breachReturn);

    // The vehicle refuses a new fence: the station still shows the one it holds.
    s.peer.faults().finalResult = MAV_MISSION_NO_SPACE;
    QmlObjectListModel noCircles;
    QSignalSpy errors(s.fence(), &GeoFenceManager::error);
    s.fence()->sendToVehicle(QGeoCoordinate(), polygons, noCircles);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 5000);
    QCOMPARE(sent[1][0].toBool(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(s.fence()->fencePolygons().count(), 1);
    QCOMPARE(s.fence()->fenceCircles().count(), 1);
    QCOMPARE(s.fence()->breachReturnPoint(), breachReturn);
    QVERIFY(s.fixture.host.appMessages.last().startsWith(QStringLiteral("GeoFence transfer failed. Error: Mission item exceeds storage space.")));
}

void PlanTransferTest::fenceLoadErrors_data()
{
    using I = FakeMissionPeer::Item;
    QTest::addColumn<QList<I>>("items");
    QTest::addColumn<int>("polygons");
    QTest::addColumn<int>("circles");
    QTest::addColumn<QString>("error");
    const I in3 = peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47, 8, 0, 3);
    const I ex3 = peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, MAV_FRAME_GLOBAL, 47, 8, 0, 3);
    const I ex4 = peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, MAV_FRAME_GLOBAL, 47, 8, 0, 4);
    const I circle = peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, 47, 8, 0, 100);
    const I ret = peerItem(MAV_CMD_NAV_FENCE_RETURN_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47, 8, 20);
    const I waypoint = peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47, 8, 20);
    QTest::newRow("return point inside a polygon") << QList<I>{ in3, ret, in3, in3 } << 1 << 0 << QString();
    QTest::newRow("vertex count changes") << QList<I>{ ex4, ex3 } << 0 << 0 << "GeoFence load: Vertex count change mid-polygon - actual:expected 3:4";
    QTest::newRow("polygon type changes") << QList<I>{ in3, ex3 } << 0 << 0
        << "GeoFence load: Polygon type changed before last load complete - actual:expected 5002:5001";
    QTest::newRow("circle inside a polygon") << QList<I>{ circle, in3, circle } << 0 << 1 << "GeoFence load: Incomplete polygon loaded";
    QTest::newRow("not a fence command") << QList<I>{ in3, in3, in3, waypoint } << 1 << 0 << "GeoFence load: Unsupported command 16";
    QTest::newRow("last polygon cut short") << QList<I>{ circle, in3, in3 } << 0 << 1 << QString();
}

void PlanTransferTest::fenceLoadErrors()
{
    QFETCH(QList<FakeMissionPeer::Item>, items);
    QFETCH(int, polygons);
    QFETCH(int, circles);
    QFETCH(QString, error);

    PlanStation s;
    s.peer.setItems(MAV_MISSION_TYPE_FENCE, items);
    QSignalSpy errors(&s.fixture.manager, &MultiVehicleManager::vehicleAdded);
    QVERIFY(s.start());
    QCOMPARE(s.fence()->fencePolygons().count(), polygons);
    QCOMPARE(s.fence()->fenceCircles().count(), circles);
    if (error.isEmpty()) {
        QVERIFY(s.fixture.host.appMessages.isEmpty());
    } else {
        QCOMPARE(s.fixture.host.appMessages, QStringList({ QStringLiteral("GeoFence transfer failed. Error: ") + error }));
    }
}

void PlanTransferTest::rallyRoundTripKeepsHomeApproaches()
{
    PlanStation s;
    // The vehicle holds a home land approach group and one mission rally point.
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL, 47.0, 8.0, 480, 0),
        peerItem(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 47.001, 8.0, 510, 1),
        peerItem(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 47.0, 8.001, 510, 1),
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.01, 8.01, 40, 0),
    });
    QVERIFY(s.start());
    QVERIFY(s.rally()->hasHomeLandApproaches());
    QCOMPARE(s.rally()->rallyPoints(), QList<QGeoCoordinate>({ QGeoCoordinate(47.01, 8.01, 40) }));
    QList<MissionItem*> group = s.rally()->getHomeLandApproachesFromStorage();
    QCOMPARE(group.count(), 3);
    qDeleteAll(group);

    // New mission rally points: the home group goes first and stays.
    const QList<QGeoCoordinate> points = { QGeoCoordinate(47.02, 8.02, 50), QGeoCoordinate(47.03, 8.03, 60) };
    QSignalSpy sent(s.rally(), &RallyPointManager::sendComplete);
    QSignalSpy progress(s.rally(), &RallyPointManager::inProgressChanged);
    s.rally()->sendToVehicle(points);
    QVERIFY(s.rally()->inProgress());
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    QCOMPARE(sent[0][0].toBool(), false);
    QCOMPARE(progress.count(), 2);
    const QList<FakeMissionPeer::Item>& stored = s.peer.items(MAV_MISSION_TYPE_RALLY);
    QCOMPARE(stored.count(), 5);
    QCOMPARE(stored[0].param1, 0.0f);
    QCOMPARE(stored[1].command, uint16_t(MAV_CMD_NAV_LOITER_TO_ALT));
    QCOMPARE(stored[3].param1, 1.0f);
    QCOMPARE(s.rally()->rallyPoints(), points);

    // New home approaches: the mission rally points stay, and the station still shows them.
    s.rally()->sendHomeLandApproachesToVehicle(QGeoCoordinate(47.1, 8.1, 470), { QGeoCoordinate(47.101, 8.1) }, 80, 500);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 5000);
    QCOMPARE(sent[1][0].toBool(), false);
    QCOMPARE(s.peer.items(MAV_MISSION_TYPE_RALLY).count(), 4);
    QCOMPARE(s.rally()->rallyPoints(), points);
    QVERIFY(s.rally()->hasHomeLandApproaches());

    // An approach without a valid land point is not sent, and the caller hears so.
    s.rally()->sendHomeLandApproachesToVehicle(QGeoCoordinate(), { QGeoCoordinate(47.101, 8.1) }, 80, 500);
    QCOMPARE(sent.count(), 3);
    QCOMPARE(sent[2][0].toBool(), true);

    // A refused upload keeps the rally points the vehicle still holds.
    s.peer.faults().finalResult = MAV_MISSION_ERROR;
    s.rally()->sendToVehicle({ QGeoCoordinate(1, 1, 1) });
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 4, 5000);
    QCOMPARE(sent[3][0].toBool(), true);
    QCOMPARE(s.rally()->rallyPoints(), points);
    QVERIFY(s.fixture.host.appMessages.last().startsWith(QStringLiteral("Rally Point transfer failed. Error: Unspecified error.")));

    // A download puts back what is stored: param1 of the mission rally points is 1.
    s.rally()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!s.rally()->inProgress(), 5000);
    QCOMPARE(s.rally()->rallyPoints(), points);
}

void PlanTransferTest::clearAllOnlyEmptiesOnSuccess()
{
    PlanStation s;
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47, 8, 10) });
    QVERIFY(s.start());
    QCOMPARE(s.mission()->vehicleItems().count(), 1);

    // Unanswered clears: seven sends, then the failure; the plan is still there.
    s.peer.faults().ignoreClearAlls = 100;
    QSignalSpy removed(s.mission(), &PlanManager::removeAllComplete);
    QSignalSpy errors(s.mission(), &PlanManager::error);
    s.mission()->removeAll();
    QCOMPARE(s.mission()->vehicleItems().count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
    QCOMPARE(removed[0][0].toBool(), true);
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Mission remove all, maximum retries exceeded."));
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_CLEAR_ALL), 7);
    QCOMPARE(s.mission()->vehicleItems().count(), 1);

    // A refused clear.
    s.peer.faults().ignoreClearAlls = 0;
    s.peer.faults().clearResult = MAV_MISSION_DENIED;
    s.mission()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, 5000);
    QCOMPARE(errors[1][1].toString(), QStringLiteral("Vehicle remove all failed. Error: Not accepting any mission commands."));
    QCOMPARE(s.mission()->vehicleItems().count(), 1);

    // Accepted: the vehicle's plan and the local record go.
    s.peer.faults().clearResult = MAV_MISSION_ACCEPTED;
    s.mission()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 3, 5000);
    QCOMPARE(removed[2][0].toBool(), false);
    QVERIFY(s.mission()->vehicleItems().isEmpty());
    QVERIFY(s.peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
}

void PlanTransferTest::planIdentityChangeReportedOnce()
{
    PlanStation s;
    s.peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, 7);
    s.peer.setOpaqueId(MAV_MISSION_TYPE_FENCE, 9);
    // The first identities arrive while the vehicle is new, as a vehicle streaming
    // MISSION_CURRENT sends them, whatever the connect sequence takes.
    QObject::connect(&s.fixture.manager, &MultiVehicleManager::vehicleAdded, &s.peer, [&s]() { s.peer.sendMissionCurrent(0); });
    QVERIFY(s.start());
    QSignalSpy missionChanged(s.mission(), &PlanManager::opaqueIdChanged);
    QSignalSpy fenceChanged(s.fence(), &GeoFenceManager::fenceIdChanged);
    QSignalSpy rallyChanged(s.rally(), &RallyPointManager::rallyPointsIdChanged);
    // The first identities only set the baseline.
    s.peer.sendMissionCurrent(0);
    QTest::qWait(2200);
    s.peer.sendMissionCurrent(0);
    QTest::qWait(200);
    QCOMPARE(missionChanged.count(), 0);

    // Our own upload: the acknowledged identity is ours, no change is reported.
    QList<MissionItem*> items;
    items << waypoint(0, 0, 0, 0) << waypoint(1, 47, 8, 10);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    delete items[0];
    s.peer.sendMissionCurrent(0);
    QTest::qWait(200);
    QCOMPARE(missionChanged.count(), 0);

    // Another station changed the mission and the fence: each reported once, until a
    // transfer of that plan ends.
    s.peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, 1001);
    s.peer.setOpaqueId(MAV_MISSION_TYPE_FENCE, 2002);
    s.peer.sendMissionCurrent(0);
    QTRY_COMPARE_WITH_TIMEOUT(missionChanged.count(), 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(fenceChanged.count(), 1, 2000);
    s.peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, 1002);
    s.peer.sendMissionCurrent(0);
    QTest::qWait(200);
    QCOMPARE(missionChanged.count(), 1);
    QCOMPARE(rallyChanged.count(), 0);

    s.mission()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->inProgress(), 5000);
    s.peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, 1003);
    s.peer.sendMissionCurrent(0);
    QTRY_COMPARE_WITH_TIMEOUT(missionChanged.count(), 2, 2000);
    QCOMPARE(fenceChanged.count(), 1);
}

void PlanTransferTest::currentIndexAndLastCurrentIndex()
{
    PlanStation s;
    QVERIFY(s.start());
    QSignalSpy current(s.mission(), &PlanManager::currentIndexChanged);
    QSignalSpy last(s.mission(), &PlanManager::lastCurrentIndexChanged);
    s.peer.sendMissionCurrent(3);
    QTRY_COMPARE_WITH_TIMEOUT(current.count(), 1, 2000);
    QCOMPARE(s.mission()->currentIndex(), 3);
    QCOMPARE(s.vehicle->missionItemIndex()->rawValue().toInt(), 3);
    // Not in the mission flight mode: the last current index waits.
    QTest::qWait(300);
    QCOMPARE(last.count(), 0);

    // The short MAVLink 1 form still carries the sequence.
    s.peer.sendMissionCurrent(4, true /* mavlink1 */);
    QTRY_COMPARE_WITH_TIMEOUT(current.count(), 2, 2000);
    QCOMPARE(s.mission()->currentIndex(), 4);
}

void PlanTransferTest::resumeOnEmptyMissionDoesNothing()
{
    PlanStation s;
    QVERIFY(s.start());
    QVERIFY(s.mission()->vehicleItems().isEmpty());
    const int counts = s.sent(MAVLINK_MSG_ID_MISSION_COUNT);
    s.mission()->generateResumeMission(5);
    QTest::qWait(200);
    QVERIFY(!s.mission()->inProgress());
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), counts);
    QCOMPARE(s.fixture.host.appMessages.count(), 1);
}

void PlanTransferTest::arduPilotHomeItemOnlyWhileDownloading()
{
    PlanStation s(MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT, MAV_AUTOPILOT_ARDUPILOTMEGA);
    s.peer.faults().sendArduPilotHomeItem = true;
    QVERIFY(s.start());
    // The connect sequence's download took the home position from item 0.
    QTRY_COMPARE_WITH_TIMEOUT(s.vehicle->homePosition(), QGeoCoordinate(47.3977, 8.5456, 488), 2000);

    // During an upload the unrequested item 0 is dropped: home does not move.
    const QGeoCoordinate homeBefore = s.vehicle->homePosition();
    s.peer.arduPilotHome.x = 10;
    s.peer.arduPilotHome.y = 20;
    QList<MissionItem*> items;
    items << waypoint(0, 0, 0, 0) << waypoint(1, 47, 8, 10) << waypoint(2, 47.1, 8, 10);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    QCOMPARE(sent[0][0].toBool(), false);
    QCOMPARE(s.vehicle->homePosition(), homeBefore);
    delete items[0];
}

QTEST_GUILESS_MAIN(PlanTransferTest)
void PlanTransferTest::acknowledgementsMidUpload_data()
{
    QTest::addColumn<bool>("fromVehicleSender");
    QTest::addColumn<bool>("strangerHeartbeats");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<QString>("text");
    // Another program on the link's port sends with the vehicle's system id: none of what
    // it says ends the upload.
    QTest::newRow("accepted, from another port") << false << false << int(MAV_MISSION_ACCEPTED) << true << QString();
    QTest::newRow("refused, from another port") << false << false << int(MAV_MISSION_ERROR) << true << QString();
    // ... not even when it sends the vehicle's heartbeats too, while the vehicle's own
    // still come from the port the station knows.
    QTest::newRow("refused, from another port sending the vehicle's heartbeats") << false << true << int(MAV_MISSION_ERROR)
        << true << QString();
    // The vehicle's own early "accepted" is waited out while it goes on asking ...
    QTest::newRow("accepted early, from the vehicle") << true << false << int(MAV_MISSION_ACCEPTED) << true << QString();
    // ... and its refusal still ends the upload.
    QTest::newRow("refused, from the vehicle") << true << false << int(MAV_MISSION_NO_SPACE) << false
        << "Mission item exceeds storage space. Item #19 Command: Waypoint";
}

// A 200-item upload gets a MISSION_ACK once the vehicle has item 19 (the acknowledgement
// addressed to this station, of the mission type, with the vehicle's system id).
void PlanTransferTest::acknowledgementsMidUpload()
{
    QFETCH(bool, fromVehicleSender);
    QFETCH(bool, strangerHeartbeats);
    QFETCH(int, result);
    QFETCH(bool, uploaded);
    QFETCH(QString, text);

    quint16 stationPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        stationPort = probe.localPort();
    }
    PlanStation s;
    QVERIFY(s.start(stationPort));
    FakeVehicle spoofer(s.fake.systemId(), 1);
    QVERIFY(spoofer.addUdpTransport(stationPort) >= 0);
    if (strangerHeartbeats) {
        // The vehicle's heartbeats, as the vehicle sends them, ten a second from before the
        // upload to its end; the station hears them (it sends its own heartbeat back, as to
        // every sender). The vehicle streams its telemetry, as an autopilot does.
        s.fake.startTelemetry(50);
        spoofer.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        spoofer.startHeartbeats(100);
        QTRY_VERIFY_WITH_TIMEOUT(spoofer.messageCount(MAVLINK_MSG_ID_HEARTBEAT) > 0, 5000);
    }

    mavlink_message_t ack;
    mavlink_msg_mission_ack_pack(1, 1, &ack, 255, MAV_COMP_ID_MISSIONPLANNER, static_cast<uint8_t>(result), MAV_MISSION_TYPE_MISSION, 77);
    bool sent = false;
    QObject::connect(&s.fake, &FakeVehicle::messageReceived, &s.fake, [&](int, mavlink_message_t message) {
        if (sent || message.msgid != MAVLINK_MSG_ID_MISSION_ITEM_INT || mavlink_msg_mission_item_int_get_seq(&message) != 19) {
            return;
        }
        sent = true;
        if (fromVehicleSender) {
            s.fake.finalize(ack);
            s.fake.sendMessage(ack);
        } else {
            spoofer.finalize(ack);
            spoofer.sendMessage(ack);
        }
    });

    constexpr int kItems = 200;
    QList<MissionItem*> items;
    items << waypoint(0, 47.0, 8.0, 0);
    for (int i = 1; i <= kItems; i++) {
        items << waypoint(i, 47.0 + i * 1e-4, 8.0, 20);
    }
    MissionItem* home = items[0];
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QSignalSpy complete(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 20000);
    QVERIFY(sent);
    QCOMPARE(complete[0][0].toBool(), !uploaded);
    if (uploaded) {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(s.peer.items(MAV_MISSION_TYPE_MISSION).count(), kItems);
        QCOMPARE(s.mission()->vehicleItems().count(), kItems);
        // The identity is the one of the vehicle's final acknowledgement.
        QCOMPARE(s.mission()->opaqueId(), s.peer.opaqueId(MAV_MISSION_TYPE_MISSION));
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][0].toInt(), int(PlanManager::ErrVehicleRejected));
        QCOMPARE(errors[0][1].toString(), text);
    }
    delete home;
}

void PlanTransferTest::transfersAfterTheVehiclesPortChanges_data()
{
    QTest::addColumn<bool>("stranger");
    QTest::newRow("relay restarted") << false;
    // Another program has been sending the vehicle's heartbeats to the station's port all
    // along: when the vehicle's go quiet on the old port, the relay's new one is taken.
    QTest::newRow("relay restarted, a stranger beside the vehicle") << true;
}

// The vehicle reaches the station through a relay (a router on the companion computer,
// say), which restarts and sends from a new port while the vehicle goes on: the station
// takes the new port as the vehicle's, and a mission goes up and comes back through it.
void PlanTransferTest::transfersAfterTheVehiclesPortChanges()
{
    QFETCH(bool, stranger);

    quint16 stationPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        stationPort = probe.localPort();
    }
    auto relay = std::make_unique<LossyUdpProxy>(stationPort);
    QVERIFY(relay->bound());
    PlanStation s;
    // The vehicle's old sender counts as gone after 1.05 s without anything from it:
    // between two of the vehicle's heartbeats (10 a second), so that the stranger's (50 a
    // second) come first once it has passed.
    constexpr int kCommLostMsecs = 1050;
    s.fixture.linkHost.commLostTimeoutValue = kCommLostMsecs;
    QVERIFY(s.fake.addUdpTransport(relay->vehiclePort()) >= 0);
    QVERIFY(s.startListening(stationPort));
    const quint16 oldPort = relay->stationSidePort();
    QCOMPARE(UDPLink::sourcePort(s.vehicle->autopilotSource(s.link)), oldPort);

    // The vehicle's positions: the new port is followed once one of them shows the
    // vehicle there.
    s.fake.startTelemetry(50);
    QTRY_VERIFY_WITH_TIMEOUT(s.vehicle->coordinate().isValid(), 5000);
    FakeVehicle other(s.fake.systemId(), 1);
    if (stranger) {
        // The stranger's heartbeats are the vehicle's to the byte, and often get in before
        // the vehicle's copy of the same number (which the station then drops as a
        // duplicate); the vehicle's telemetry is its own.
        QVERIFY(other.addUdpTransport(stationPort) >= 0);
        other.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        other.startHeartbeats(20);
        // The station hears it (it sends its own heartbeat back, as to every sender), beside
        // the vehicle for twice the time after which the old sender would count as gone.
        QTRY_VERIFY_WITH_TIMEOUT(other.messageCount(MAVLINK_MSG_ID_HEARTBEAT) > 0, 5000);
        QTest::qWait(2 * kCommLostMsecs);
    }

    // The relay restarts: it takes the vehicle's datagrams on the same port and sends them
    // on from a new one. (The old port is held meanwhile, so the new relay cannot get it.)
    const quint16 vehiclePort = relay->vehiclePort();
    relay.reset();
    QUdpSocket oldPortHeld;
    QVERIFY(oldPortHeld.bind(QHostAddress(QHostAddress::LocalHost), oldPort));
    relay = std::make_unique<LossyUdpProxy>(stationPort, vehiclePort);
    QVERIFY(relay->bound());
    oldPortHeld.close();
    const quint16 newPort = relay->stationSidePort();
    QVERIFY(newPort != oldPort);

    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(s.vehicle->autopilotSource(s.link)), newPort, 10000);
    QVERIFY(s.fixture.linkManager.containsLink(s.link));
    // Heard again from the new port (lost meanwhile, at most: the old one went quiet).
    QTRY_VERIFY_WITH_TIMEOUT(!s.vehicle->connectionLost(), 5000);

    QList<MissionItem*> items;
    items << waypoint(0, 47.0, 8.0, 0);
    for (int i = 1; i <= 20; i++) {
        items << waypoint(i, 47.0 + i * 1e-4, 8.0 + i * 1e-4, 10 + i);
    }
    std::unique_ptr<MissionItem> home(items[0]);
    QSignalSpy errors(s.mission(), &PlanManager::error);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    s.mission()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
    QCOMPARE(sent[0][0].toBool(), false);
    const QList<FakeMissionPeer::Item>& held = s.peer.items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(held.count(), 20);
    for (int i = 0; i < 20; i++) {
        QVERIFY2(qAbs(held[i].x - (47.0 + (i + 1) * 1e-4)) < 1e-7 && qAbs(held[i].y - (8.0 + (i + 1) * 1e-4)) < 1e-7,
                 qPrintable(QStringLiteral("item %1 at %2,%3").arg(i).arg(held[i].x, 0, 'f', 7).arg(held[i].y, 0, 'f', 7)));
        QCOMPARE(held[i].z, float(11 + i));
    }

    // The vehicle's plan changes behind the station's back, and comes down.
    s.peer.items(MAV_MISSION_TYPE_MISSION).removeLast();
    QSignalSpy loaded(s.mission(), &PlanManager::newMissionItemsAvailable);
    s.mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    const QList<MissionItem*>& back = s.mission()->vehicleItems();
    QCOMPARE(back.count(), 19);
    for (int i = 0; i < 19; i++) {
        QCOMPARE(back[i]->command(), MAV_CMD_NAV_WAYPOINT);
        QVERIFY(qAbs(back[i]->param5() - (47.0 + (i + 1) * 1e-4)) < 1e-7);
        QCOMPARE(back[i]->param7(), double(11 + i));
    }
    QCOMPARE(errors.count(), 0);
    other.stopHeartbeats();
    s.fake.stopTelemetry();
}

void PlanTransferTest::positionsOutOfRangeAreNotSent_data()
{
    QTest::addColumn<int>("planType");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("alt");
    QTest::addColumn<QString>("text");
    const int mission = MAV_MISSION_TYPE_MISSION;
    const int relative = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    // Item 2 of the list: the planned home is 0 and not sent, so the vehicle's item 1.
    QTest::newRow("latitude 95") << mission << relative << 95.0 << 8.0 << 20.0
        << "Item 2: latitude 95 is outside -90 to 90. Nothing was sent to the vehicle.";
    QTest::newRow("longitude 400") << mission << relative << 47.0 << 400.0 << 20.0
        << "Item 2: longitude 400 is outside -180 to 180. Nothing was sent to the vehicle.";
    QTest::newRow("latitude -1e308") << mission << relative << -1e308 << 1e308 << 20.0
        << "Item 2: latitude -1e+308 is outside -90 to 90. Nothing was sent to the vehicle.";
    QTest::newRow("altitude 1e308") << mission << relative << 47.0 << 8.0 << 1e308
        << "Item 2: altitude 1e+308 m is outside -100000 to 100000 m. Nothing was sent to the vehicle.";
    QTest::newRow("terrain frame, longitude -181") << mission << int(MAV_FRAME_GLOBAL_TERRAIN_ALT) << 47.0 << -181.0 << 20.0
        << "Item 2: longitude -181 is outside -180 to 180. Nothing was sent to the vehicle.";
    // A fence keeps every item: its third is index 2.
    QTest::newRow("fence vertex at latitude 95") << int(MAV_MISSION_TYPE_FENCE) << int(MAV_FRAME_GLOBAL) << 95.0 << 400.0 << 0.0
        << "Item 2: latitude 95 is outside -90 to 90. Nothing was sent to the vehicle.";
    QTest::newRow("rally point at longitude 400") << int(MAV_MISSION_TYPE_RALLY) << relative << 47.0 << 400.0 << 30.0
        << "Item 2: longitude 400 is outside -180 to 180. Nothing was sent to the vehicle.";
}

void PlanTransferTest::positionsOutOfRangeAreNotSent()
{
    QFETCH(int, planType);
    QFETCH(int, frame);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, alt);
    QFETCH(QString, text);

    PlanStation s;
    QVERIFY(s.start());
    PlanManager* m = planManagerOf(s, planType);
    const MAV_CMD command = positionCommandOf(planType);
    QList<MissionItem*> items;
    for (int i = 0; i < 4; i++) {
        const bool bad = i == 2;
        items << new MissionItem(i, command, bad ? static_cast<MAV_FRAME>(frame) : MAV_FRAME_GLOBAL_RELATIVE_ALT, 4, 0, 0, 0,
                                 bad ? lat : 47.0 + i * 1e-3, bad ? lon : 8.0, bad ? alt : 20.0, true, false);
    }
    QPointer<MissionItem> first = items[0];
    const int counts = s.sent(MAVLINK_MSG_ID_MISSION_COUNT);
    QSignalSpy errors(m, &PlanManager::error);
    QSignalSpy complete(m, &PlanManager::sendComplete);
    m->writeMissionItems(items);

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete[0][0].toBool(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][1].toString(), text);
    QVERIFY(!m->inProgress());
    QTest::qWait(200);
    QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), counts);
    // The items went the way of a refused upload's; a mission's planned home stays with the caller.
    if (planType == MAV_MISSION_TYPE_MISSION) {
        QVERIFY(first);
        delete first;
    } else {
        QVERIFY(!first);
    }
}

void PlanTransferTest::countAboveSixteenBitsIsNotSent_data()
{
    QTest::addColumn<int>("planType");
    QTest::addColumn<int>("count");     // items for the vehicle
    QTest::addColumn<QString>("text");  // the refusal, empty when sent
    const int mission = MAV_MISSION_TYPE_MISSION;
    QTest::newRow("mission of 65535") << mission << 65535 << QString();
    QTest::newRow("mission of 65536") << mission << 65536
        << "65536 items: a vehicle takes at most 65535. Nothing was sent to the vehicle.";
    QTest::newRow("fence of 65535") << int(MAV_MISSION_TYPE_FENCE) << 65535 << QString();
    QTest::newRow("fence of 65536") << int(MAV_MISSION_TYPE_FENCE) << 65536
        << "65536 items: a vehicle takes at most 65535. Nothing was sent to the vehicle.";
    QTest::newRow("rally points 70000") << int(MAV_MISSION_TYPE_RALLY) << 70000
        << "70000 items: a vehicle takes at most 65535. Nothing was sent to the vehicle.";
}

void PlanTransferTest::countAboveSixteenBitsIsNotSent()
{
    QFETCH(int, planType);
    QFETCH(int, count);
    QFETCH(QString, text);

    PlanStation s;
    QVERIFY(s.start());
    PlanManager* m = planManagerOf(s, planType);
    const MAV_CMD command = positionCommandOf(planType);
    // A mission's planned home (item 0) stays with the station.
    const int total = planType == MAV_MISSION_TYPE_MISSION ? count + 1 : count;
    QList<MissionItem*> items;
    items.reserve(total);
    for (int i = 0; i < total; i++) {
        items << new MissionItem(i, command, MAV_FRAME_GLOBAL_RELATIVE_ALT, 4, 0, 0, 0, 47.0 + (i % 1000) * 1e-5, 8.0, 20.0, true, false);
    }
    QPointer<MissionItem> home = items[0];
    // The vehicle takes the count and then says nothing: only the count is looked at.
    s.peer.faults().ignoreCounts = 100;
    const int counts = s.sent(MAVLINK_MSG_ID_MISSION_COUNT);
    QSignalSpy errors(m, &PlanManager::error);
    QSignalSpy complete(m, &PlanManager::sendComplete);
    m->writeMissionItems(items);

    if (text.isEmpty()) {
        QVERIFY(m->inProgress());
        QTRY_VERIFY_WITH_TIMEOUT(s.sent(MAVLINK_MSG_ID_MISSION_COUNT) > counts, 5000);
        QCOMPARE(s.peer.lastUploadCount(), count);
        // The silent vehicle ends the upload in failure.
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 20000);
    } else {
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete[0][0].toBool(), true);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][1].toString(), text);
        QVERIFY(!m->inProgress());
        QTest::qWait(200);
        QCOMPARE(s.sent(MAVLINK_MSG_ID_MISSION_COUNT), counts);
        QCOMPARE(s.peer.lastUploadCount(), -1);
    }
    if (planType == MAV_MISSION_TYPE_MISSION) {
        QVERIFY(home);
        delete home;
    }
}

#include "tst_PlanTransfer.moc"

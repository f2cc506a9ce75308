// A mission read from a ".mission" file goes to the PX4 autopilot kit (SIH quadrotor)
// with the vehicle's mission manager and comes back the same: commands, frames,
// positions, altitudes, the jump's target and the end action that the file's final
// return became. The test runs itself again in a network namespace of its own and
// skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "CustomFirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "Px4Kit.h"
#include "SimpleMissionItem.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Lays out seven params as MAVLink orders them: p1 and p2 first, a 0, a JSON null for the fourth,
// then latitude, longitude and altitude. doJumpId is the number by which a jump in the same file
// names this item.
QJsonObject fileItem(int command, int frame, double p1, double p2, double lat, double lon, double alt, int doJumpId)
{
    return QJsonObject {
        { "type", "SimpleItem" }, { "command", command }, { "frame", frame }, { "autoContinue", true },
        { "doJumpId", doJumpId }, { "params", QJsonArray { p1, p2, 0, QJsonValue(), lat, lon, alt } },
    };
}

// One row of the list expected back. A latitude of 0 marks a row without a position, and the
// comparison then leaves out longitude and altitude too.
struct KitItem {
    int command;
    int frame;
    double param1;
    double latitude;
    double longitude;
    double altitude;
};

} // namespace

class MissionControllerFilesPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missionFileUpAndBack();

private:
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    // Holds the kit's working directory as well as the mission file. Declared before _kit, so it
    // is destroyed after it.
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void MissionControllerFilesPX4SitlTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void MissionControllerFilesPX4SitlTest::cleanupTestCase()
{
    // Reverse order of initTestCase: the tree was given the bed's plugins by raw pointer, so it
    // goes before the bed stops.
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

void MissionControllerFilesPX4SitlTest::missionFileUpAndBack()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    _bed.reset();
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(15.0);

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    // Without a home there is nothing to lay the mission around: the positions below, the planned
    // home and the one absolute altitude are derived from it.
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();
    // The offsets added to these are small: 0.0002 degrees of latitude is about 22 m, 0.0004 about
    // 44 m.
    const double lat = home.latitude(), lon = home.longitude();

    // Jump targets by doJumpId; the final return comes back as the plan's end action.
    const QJsonArray items {
        fileItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, lat + 0.0002, lon, 10, 21),
        fileItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, lat + 0.0004, lon, 15, 22),
        fileItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, lat + 0.0004, lon + 0.0003, home.altitude() + 25, 23),
        fileItem(MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL_RELATIVE_ALT, 5, 0, lat + 0.0002, lon + 0.0003, 15, 24),
        fileItem(MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 22, 1, 0, 0, 0, 25),
        fileItem(MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 26),
    };
    const QJsonObject file {
        { "fileType", "Mission" }, { "groundStation", "Orvane" }, { "version", 2 },
        { "firmwareType", int(MAV_AUTOPILOT_PX4) }, { "vehicleType", int(MAV_TYPE_QUADROTOR) },
        { "plannedHomePosition", QJsonArray { lat, lon, home.altitude() } },
        { "items", items },
    };
    const QString path = _work.filePath(QStringLiteral("kit.mission"));
    {
        // The enclosing block closes the file at its end, so the bytes are on disk before the same
        // path is opened for reading.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(file).toJson());
    }

    // The plan belongs to a vehicle of the test bed, not to the connected one. It only loads and
    // converts the file; the transfer below goes through the connected vehicle's own mission
    // manager.
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionController* mission = plan.missionController();
    mission->start(false);
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly | QIODevice::Text));
    // Six file items leave six visual items: the settings item, the takeoff, two waypoints, the
    // loiter and the jump.
    QVERIFY2(mission->loadJsonFile(in, error), qPrintable(error));
    // The return is the end action now, not an item.
    QCOMPARE(mission->visualItems()->count(), 6);
    QCOMPARE(mission->settingsItem()->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::ReturnToLaunch));

    // Handed to the conversion as the parent of the mission items, and kept until the test ends so
    // that it outlasts the write and the load.
    QObject parent;
    QList<MissionItem*> missionItems;
    // The visual list holds no return any more, so the one expected last from the vehicle can only
    // come from the end action.
    QVERIFY(MissionController::_convertToMissionItems(mission->visualItems(), missionItems, &parent));
    // The spy is in place before the write starts, so the completion cannot be missed.
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(missionItems);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    // The signal's argument is its error flag: false means the write succeeded.
    QCOMPARE(sent[0][0].toBool(), false);

    QSignalSpy loaded(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
    vehicle->missionManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    const QList<MissionItem*>& back = vehicle->missionManager()->vehicleItems();

    // The autopilot's list has no planned home; the manager gives the jump's target back in
    // the plan's numbering, where the first waypoint is 2.
    const QList<KitItem> expected {
        { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, lat + 0.0002, lon, 10 },
        { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, lat + 0.0004, lon, 15 },
        { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, lat + 0.0004, lon + 0.0003, home.altitude() + 25 },
        { MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL_RELATIVE_ALT, 5, lat + 0.0002, lon + 0.0003, 15 },
        { MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 2, 0, 0, 0 },
        { MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION, 0, 0, 0, 0 },
    };
    // Checked before the loop, which indexes the returned list by the expected one's count; a
    // mismatch leaves the test here.
    QCOMPARE(back.count(), expected.count());
    for (int i = 0; i < expected.count(); ++i) {
        const KitItem& e = expected[i];
        // The checks run in a loop, so a failure message has to name the item itself.
        const QString where = QStringLiteral("item %1").arg(i);
        QVERIFY2(back[i]->command() == e.command, qPrintable(where + QStringLiteral(": command %1").arg(back[i]->command())));
        QVERIFY2(back[i]->frame() == e.frame, qPrintable(where + QStringLiteral(": frame %1").arg(back[i]->frame())));
        // For the loiter this is its 5 seconds, for the jump its target. The file's target 22 is
        // the doJumpId of the first waypoint; with the settings item as 0 and the takeoff as 1, it
        // comes back as 2.
        QVERIFY2(qAbs(back[i]->param1() - e.param1) < 1e-4, qPrintable(where + QStringLiteral(": param1 %1").arg(back[i]->param1())));
        // Skips the jump and the return, whose expected rows have no position.
        if (e.latitude != 0) {
            QVERIFY2(sameKitCoordinate(back[i]->param5(), e.latitude) && sameKitCoordinate(back[i]->param6(), e.longitude),
                     qPrintable(where + QStringLiteral(": %1,%2").arg(back[i]->param5(), 0, 'f', 8).arg(back[i]->param6(), 0, 'f', 8)));
            // The kit keeps altitudes as floats.
            QVERIFY2(qAbs(back[i]->param7() - e.altitude) < 1e-3, qPrintable(where + QStringLiteral(": altitude %1").arg(back[i]->param7())));
        }
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(MissionControllerFilesPX4SitlTest)
#include "tst_MissionControllerFilesPX4Sitl.moc"

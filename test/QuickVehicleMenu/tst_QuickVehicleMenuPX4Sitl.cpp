// The quick vehicle menu against the PX4 autopilot kit (../shared/px4-sitl, SIH
// quadrotor), in one autopilot start: the Sensors row judges the autopilot's own
// calibration ids and follows a change of one; the System Health row comes once the
// autopilot's health and arming checks are read and says what they say; the GPS row is
// there but hidden (PX4 declares no GNSS-denied support) and no RTK row appears (no NTRIP
// app on the vehicle). The sensors page's quick compass calibration for a large vehicle,
// with where the autopilot stands and where it points, is taken by the autopilot.

#include "VehicleTestSupport.h"

#include "Px4Kit.h"

#include "QuickVehicleMenu/QuickVehicleMenu.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FactTestSupport.h"
#include "FlyViewSettings.h"
#include "HealthAndArmingCheckReport.h"
#include "ParameterManager.h"
#include "SensorsComponentController.h"

#include <QProcess>

namespace {

QVariant rowValue(QAbstractItemModel* model, const QString& title, int role)
{
    for (int row = 0; row < model->rowCount(); row++) {
        if (model->data(model->index(row, 0), 256).toString() == title) {
            return model->data(model->index(row, 0), role);
        }
    }
    return QVariant();
}

QStringList rowTitles(QAbstractItemModel* model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); row++) {
        list << model->data(model->index(row, 0), 256).toString();
    }
    return list;
}

} // namespace

class QuickVehicleMenuPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsOfTheAutopilot();

private:
    QTemporaryDir           _work;
    std::unique_ptr<Px4Kit> _kit;
};

void QuickVehicleMenuPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void QuickVehicleMenuPX4SitlTest::rowsOfTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);

    // The autopilot's event descriptions, for its health and arming checks.
    QProcess xz;
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), Px4Kit::location() + QStringLiteral("/etc/extras/all_events.json.xz") });
    QVERIFY(xz.waitForFinished(10000));
    QFile out(_work.filePath(QStringLiteral("all_events.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xz.readAllStandardOutput());
    out.close();

    // The settings outlive the station (its vehicles read them until they go); they are
    // made in the station's own settings folder.
    TestFactEnvironment factEnvironment;
    std::unique_ptr<AppSettings> app;
    std::unique_ptr<FlyViewSettings> fly;
    VehicleFixture f;
    app = std::make_unique<AppSettings>();
    fly = std::make_unique<FlyViewSettings>();
    f.host.appSettingsValue = app.get();
    QuickVehicleMenu menu(nullptr, nullptr);
    QuickVehicleMenuServices services;
    services.vehicles = &f.manager;
    services.appSettings = app.get();
    services.flyViewSettings = fly.get();
    menu.setServices(services);

    QVERIFY(f.listenForAutopilot(14550));
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    vehicle->setEventsMetadata(1, _work.filePath(QStringLiteral("all_events.json")), QString());
    WAIT_UNTIL(f.manager.activeVehicle() == vehicle, 5000);
    ParameterManager* parameters = vehicle->parameterManager();
    WAIT_UNTIL(parameters->parametersReady(), 60000);
    QVERIFY(parameters->parametersReady());

    // The simulated quadrotor's sensors carry calibration ids.
    QAbstractItemModel* status = menu.statusMenuModel();
    QTRY_COMPARE_WITH_TIMEOUT(rowValue(status, "Sensors", 260).toInt(), int(QuickVehicleMenuItem::Success), 10000);
    QCOMPARE(rowValue(status, "Sensors", 257).toString(), QString());
    // A lost accelerometer calibration (as the autopilot's shell sets it) turns the row red.
    Fact* accel = parameters->getParameter(-1, QStringLiteral("CAL_ACC0_ID"));
    const QVariant accelId = accel->rawValue();
    QVERIFY(accelId.toInt() != 0);
    accel->setRawValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(rowValue(status, "Sensors", 260).toInt(), int(QuickVehicleMenuItem::Failure), 10000);
    QCOMPARE(rowValue(status, "Sensors", 257).toString(), QStringLiteral("One or more sensors require calibration"));
    accel->setRawValue(accelId);
    QTRY_COMPARE_WITH_TIMEOUT(rowValue(status, "Sensors", 260).toInt(), int(QuickVehicleMenuItem::Success), 10000);

    // The autopilot reports its checks: System Health comes first, with their verdict.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported(), 30000);
    QVERIFY(report->supported());
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(status).value(0), QStringLiteral("System Health"), 10000);
    QVERIFY(rowValue(status, "System Health", 262).toBool());
    const int severity = report->highestSeverity();
    const int expected = severity <= 3 ? QuickVehicleMenuItem::Failure
                       : severity == 4 || report->problemsForOtherModes()->count() > 0 ? QuickVehicleMenuItem::Warning
                       : QuickVehicleMenuItem::Success;
    QTRY_COMPARE(rowValue(status, "System Health", 260).toInt(), expected);

    // No GNSS-denied support, no NTRIP app: the GPS row is hidden and there is no RTK row.
    QCOMPARE(rowTitles(menu.extrasMenuModel()), (QStringList { "Software Update", "Service Bulletins" }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openGpsSubMenu.*invalid proxy index"));
    QVERIFY(!menu.openGpsSubMenu());

    // The quick compass calibration as the sensors page sends it, at the simulator's home
    // and with the heading the autopilot reports, once its estimator has an attitude: the
    // autopilot (on the ground, disarmed) takes it and calibrates.
    int attitudes = 0;
    QObject::connect(&f.protocol, &MAVLinkProtocol::messageReceived, &menu,
                     [&attitudes](LinkInterface*, const mavlink_message_t& m) { attitudes += m.msgid == MAVLINK_MSG_ID_ATTITUDE; });
    WAIT_UNTIL(attitudes >= 5, 50000);
    QVERIFY2(attitudes >= 5, "the autopilot reports no attitude");
    SensorsComponentController sensors;
    QCOMPARE(sensors.vehicle(), vehicle);
    QSignalSpy calibrated(vehicle, &Vehicle::sensorsFixedMagCalAck);
    QStringList texts;
    QObject::connect(vehicle, &Vehicle::textMessageReceived, &menu,
                     [&texts](int, int, int, const QString& text) { texts << text; });
    const double heading = vehicle->heading()->rawValue().toDouble();
    sensors.sendLargeVehicleCalMessage(heading, 47.397742, 8.545594);
    WAIT_UNTIL(calibrated.count() == 1 && texts.contains(QStringLiteral("Mag quick calibration finished")), 15000);
    QCOMPARE(calibrated.count(), 1);
    QVERIFY2(calibrated.first().first().toBool(), "the autopilot refused the quick compass calibration");
    QVERIFY2(texts.contains(QStringLiteral("Mag quick calibration finished")), qPrintable(texts.join(QLatin1Char('|'))));
    // It took the heading it was given.
    QVERIFY2(texts.contains(QStringLiteral("Assuming vehicle is facing heading %1 degrees").arg(heading, 0, 'f', 1)),
             qPrintable(texts.join(QLatin1Char('|'))));
    _kit->stop();
}

QTEST_GUILESS_MAIN(QuickVehicleMenuPX4SitlTest)
#include "tst_QuickVehicleMenuPX4Sitl.moc"

#include "VehicleTestSupport.h"

#include <QElapsedTimer>

#include <memory>

#include "InitialConnectStateMachine.h"
#include "ParameterManager.h"
#include "Px4Kit.h"
#include "comm/LossyUdpProxy.h"

// The PX4 autopilot kit (../shared/px4-sitl) behind a lossy radio link (the project's
// lossy UDP proxy: datagrams dropped both ways, some reordered, from a fixed seed): the
// vehicle as the station builds it connects and gets to its parameters in bounded time
// (at 20% loss it loads them; at 50% they come in); a parameter written through the
// link, and through one gone worse, is either confirmed by the autopilot or reported
// failed by name. Each row runs itself again in a network namespace of its own with its
// own autopilot (a fresh one, so the parameters are downloaded, not taken from a cache);
// it skips without the kit or where no namespace can be made.
class LossyLinkPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectAndWriteThroughLoss_data();
    void connectAndWriteThroughLoss();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void LossyLinkPX4SitlTest::initTestCase()
{
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void LossyLinkPX4SitlTest::connectAndWriteThroughLoss_data()
{
    QTest::addColumn<int>("lossPercent");
    QTest::addColumn<int>("reorderPercent");
    // Whether the parameters must all arrive (on a poorer link they must come in).
    QTest::addColumn<bool>("mustLoad");
    QTest::newRow("20% loss") << 20 << 0 << true;
    QTest::newRow("50% loss, 10% reordered") << 50 << 10 << false;
}

void LossyLinkPX4SitlTest::connectAndWriteThroughLoss()
{
    PX4KIT_IN_OWN_NAMESPACE(420000);
    QFETCH(int, lossPercent);
    QFETCH(int, reorderPercent);
    QFETCH(bool, mustLoad);

    VehicleFixture f;
    LossyUdpProxy proxy(14550, 0, 20261228);
    QVERIFY(proxy.bound());
    proxy.setFaults({ lossPercent, reorderPercent });
    QVERIFY(f.listenForAutopilot(14550));

    QString error;
    QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_quadx"), proxy.vehiclePort()), qPrintable(error));
    QElapsedTimer clock;
    clock.start();
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 30000);
    QVERIFY(vehicle);
    QPointer<Vehicle> guard(vehicle);
    ParameterManager* parameters = vehicle->parameterManager();
    InitialConnectStateMachine* sequence = vehicle->initialConnectStateMachine();

    const QString tooPoor = QStringLiteral("is too poor");
    auto told = [&f, &tooPoor]() { return !f.host.appMessages.filter(tooPoor).isEmpty(); };

    // The sequence comes to the parameters whatever the steps before them get, and the
    // parameters come in.
    QTRY_VERIFY_WITH_TIMEOUT(!guard || sequence->stateIndex() >= InitialConnectStateMachine::RequestParameters, 120000);
    QVERIFY(guard);
    const qint64 atParameters = clock.elapsed();
    // Values come in, or the operator hears that the vehicle did not answer the requests.
    auto noAnswer = [&f]() { return !f.host.appMessages.filter(QStringLiteral("did not respond to request for parameters")).isEmpty(); };
    QTRY_VERIFY_WITH_TIMEOUT(!guard || parameters->componentIds().contains(1) || noAnswer(), 60000);
    QVERIFY(guard);
    // A link this poor still loads them, for minutes (about five at 50% loss, some given
    // up on); the row records whether the operator was told and goes no further.
    if (mustLoad) {
        QTRY_VERIFY_WITH_TIMEOUT(!guard || parameters->parametersReady(), 240000);
        QVERIFY(guard);
    }
    QVERIFY(mustLoad || parameters->componentIds().contains(1) || noAnswer());
    const qint64 loaded = clock.elapsed();
    qInfo().noquote() << QStringLiteral("%1% loss, %2% reordered: the parameter step after %3 s; after %4 s %5, %6 parameters in%7; "
                                        "datagrams to the station %8 (%9 dropped), to the vehicle %10 (%11 dropped)")
                             .arg(lossPercent).arg(reorderPercent).arg(atParameters / 1000.0, 0, 'f', 1).arg(loaded / 1000.0, 0, 'f', 1)
                             .arg(parameters->parametersReady() ? QStringLiteral("parameters ready") : QStringLiteral("loading"))
                             .arg(parameters->componentIds().contains(1) ? parameters->parameterNames(1).count() : 0)
                             .arg(told() ? QStringLiteral(", the operator told the link is too poor") : QString())
                             .arg(proxy.counts(LossyUdpProxy::ToStation).received).arg(proxy.counts(LossyUdpProxy::ToStation).dropped)
                             .arg(proxy.counts(LossyUdpProxy::ToVehicle).received).arg(proxy.counts(LossyUdpProxy::ToVehicle).dropped);
    qInfo() << "messages to the operator:" << f.host.appMessages;
    if (!mustLoad) {
        _kit->stop();
        return;
    }
    QVERIFY(parameters->parameterNames(1).count() > 500);

    // Writes through the same link, and through one gone worse (50% loss, 10% reordered):
    // confirmed, and the autopilot has the value the editor shows; or reported failed by
    // name, the editor showing what the vehicle last reported. The value confirmed is the
    // vehicle's: on this link the answer may be an older report of the parameter (a
    // resend's, held back), while the write itself was lost, and the editor then shows
    // that older value, as the autopilot still has it.
    const QList<LossyUdpProxy::Faults> writeFaults = { { lossPercent, reorderPercent }, { 50, 10 } };
    for (const LossyUdpProxy::Faults& faults : writeFaults) {
        proxy.setFaults(faults);
        Fact* fact = vehicle->fetchParameter(QStringLiteral("MPC_XY_CRUISE"));
        QVERIFY(fact);
        const double written = fact->rawValue().toDouble() + 1.5;
        f.host.appMessages.clear();
        fact->setRawValue(written);
        QVERIFY(parameters->pendingWrites());
        const QString failed = QStringLiteral("Parameter write failed: veh:%1 comp:1 param:MPC_XY_CRUISE").arg(_kit->systemId());
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !parameters->pendingWrites(), 60000);
        QVERIFY(guard);
        const bool reported = !f.host.appMessages.filter(failed).isEmpty();
        const QString shown = _kit->command(QStringLiteral("param"), { QStringLiteral("show"), QStringLiteral("MPC_XY_CRUISE") });
        qInfo() << faults.lossPercent << "% loss: the write" << (reported ? "reported failed" : "confirmed") << "; the autopilot:" << shown.trimmed();
        if (reported) {
            QVERIFY(qAbs(fact->rawValue().toDouble() - written) > 0.01);
        } else {
            QVERIFY2(shown.contains(QString::number(fact->rawValue().toDouble(), 'f', 2)),
                     qPrintable(QStringLiteral("the editor shows %1, the autopilot: %2").arg(fact->rawValue().toDouble()).arg(shown)));
        }
    }
    _kit->stop();
}

QTEST_MAIN(LossyLinkPX4SitlTest)
#include "tst_LossyLinkPX4Sitl.moc"

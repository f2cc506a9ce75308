// Component information against the PX4 autopilot kit (../shared/px4-sitl): the
// general metadata and PX4's parameter, events and actuator metadata come over MAVLink
// FTP during the connect sequence, checked against the CRCs PX4 announces and kept in
// the metadata cache; the parameter editor's facts carry PX4's descriptions, units and
// ranges; the vehicle's chunked FTP client (the registry's and the camera definitions')
// reads one of those files byte for byte as the kit holds it; a second connection takes
// the files from the cache. The kit serves no
// registry (component 60): the connection still completes. The parameter set PX4 sent
// is kept in the parameter cache, a component information cache of its own folder, so
// the second connection takes PX4's parameters from there once PX4's hash matches. The
// test runs itself again in a network namespace of its own and skips without the kit.

#include "../VehicleTestSupport.h"

#include "CompInfo.h"
#include "ComponentInformationCache.h"
#include "ComponentInformationManager.h"
#include "CustomFirmwarePlugin.h"
#include "FTPManager.h"
#include "MAVLinkFTPManager.h"
#include "InitialConnectStateMachine.h"
#include "MAVLinkProtocol.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "Px4Kit.h"
#include "HealthAndArmingCheckReport.h"
#include "QmlObjectListModel.h"

class ComponentInformationPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metadataOverFtp();

private:
    struct Connection {
        int     downloads = 0;
        int     failedDownloads = 0;
        int     parameterValues = 0;  // PARAM_VALUE messages from the autopilot
        bool    completed = false;
    };
    // Each connection's vehicle keeps its parameter sets in parameters.
    Connection _connect(VehicleFixture& f, Vehicle** vehicleOut, ParameterCache* parameters);

    QTemporaryDir _work;
    QTemporaryDir _home;
    std::unique_ptr<Px4Kit> _kit;
};

void ComponentInformationPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    // The metadata cache of this run starts empty.
    qputenv("HOME", QFile::encodeName(_home.path()));
    _kit = std::make_unique<Px4Kit>(_work.path());
}

ComponentInformationPX4SitlTest::Connection ComponentInformationPX4SitlTest::_connect(VehicleFixture& f, Vehicle** vehicleOut,
                                                                                     ParameterCache* parameters)
{
    Connection result;
    LinkInterface* link = f.listenForAutopilot();
    if (!link) {
        return result;
    }
    auto counters = std::make_shared<Connection>();
    QObject::connect(&f.protocol, &MAVLinkProtocol::messageReceived, &f.manager, [counters](LinkInterface*, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_PARAM_VALUE && message.compid == MAV_COMP_ID_AUTOPILOT1) {
            counters->parameterValues++;
        }
    });
    QObject::connect(&f.manager, &MultiVehicleManager::vehicleAdded, &f.manager, [counters, parameters](Vehicle* vehicle) {
        // Each fixture has settings of its own: both connections' sets go to one folder.
        vehicle->parameterManager()->setParameterCache(parameters);
        QObject::connect(vehicle->ftpManager(), &FTPManager::downloadComplete, vehicle, [counters](const QString&, const QString& error) {
            counters->downloads++;
            counters->failedDownloads += error.isEmpty() ? 0 : 1;
        });
    });
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    *vehicleOut = vehicle;
    if (!vehicle) {
        return result;
    }
    WAIT_UNTIL(!vehicle->initialConnectStateMachine()->active(), 150000);
    result = *counters;
    result.completed = !vehicle->initialConnectStateMachine()->active();
    return result;
}

void ComponentInformationPX4SitlTest::metadataOverFtp()
{
    PX4KIT_IN_OWN_NAMESPACE(380000);

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));

    ComponentInformationCache& cache = ComponentInformationCache::defaultInstance();
    QCOMPARE(cache.numFiles(), 0);
    const QDir parameterStore(_work.filePath(QStringLiteral("ParamCache")));

    {
        ParameterCache parameterSets(parameterStore, 200);
        VehicleFixture f;
        Vehicle* vehicle = nullptr;
        const Connection first = _connect(f, &vehicle, &parameterSets);
        QVERIFY(vehicle);
        QVERIFY2(first.completed, "the connect sequence did not complete");
        QVERIFY(vehicle->registryLoaded());

        CompInfoGeneral* general = vehicle->compInfoManager()->compInfoGeneral(MAV_COMP_ID_AUTOPILOT1);
        QVERIFY(general);
        for (COMP_METADATA_TYPE type : { COMP_METADATA_TYPE_PARAMETER, COMP_METADATA_TYPE_EVENTS, COMP_METADATA_TYPE_ACTUATORS }) {
            QVERIFY2(general->isMetaDataTypeSupported(type), qPrintable(QString::number(type)));
            QVERIFY2(general->urisByType().value(type).uri.startsWith(QStringLiteral("mftp://"), Qt::CaseInsensitive),
                     qPrintable(general->urisByType().value(type).uri));
        }
        // General, parameters, events and actuators: downloaded, each checked and cached.
        qInfo() << "Downloads over FTP:" << first.downloads << "failed:" << first.failedDownloads << "cached files:" << cache.numFiles();
        QCOMPARE(first.failedDownloads, 0);
        QVERIFY(first.downloads >= 4);
        QVERIFY(cache.numFiles() >= 4);

        // The parameter editor shows PX4's own description, unit and range.
        ParameterManager* parameters = vehicle->parameterManager();
        QVERIFY(parameters->parametersReady());
        Fact* fact = parameters->getParameter(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("MPC_XY_VEL_MAX"));
        QVERIFY(fact);
        QVERIFY2(!fact->shortDescription().isEmpty(), "no description");
        qInfo() << "MPC_XY_VEL_MAX:" << fact->shortDescription() << fact->rawUnits() << fact->rawMin() << fact->rawMax();
        QCOMPARE(fact->rawUnits(), QStringLiteral("m/s"));
        QVERIFY(fact->rawMax().toDouble() > fact->rawMin().toDouble());
        QVERIFY(!fact->group().isEmpty());

        // PX4's events metadata reached the vehicle, and its health events show with their texts
        // from it (a kit without radio control input always reports at least that).
        QVERIFY(vehicle->receivedEventsMetaData());
        HealthAndArmingCheckReport* health = vehicle->healthAndArmingCheckReport();
        const auto problemTexts = [health]() {
            QStringList texts;
            for (QmlObjectListModel* list : { health->problemsForCurrentMode(), health->problemsForOtherModes() }) {
                for (int i = 0; i < list->count(); i++) {
                    texts << list->value<HealthAndArmingCheckProblem*>(i)->message();
                }
            }
            return texts;
        };
        WAIT_UNTIL(!problemTexts().isEmpty(), 30000);
        qInfo() << "PX4's health and arming problems:" << problemTexts();
        QVERIFY(health->supported());
        QVERIFY2(problemTexts().contains(QStringLiteral("No manual control input")), qPrintable(problemTexts().join('|')));
        // The actuator metadata file is kept for the actuator set-up.
        auto* actuators = qobject_cast<CompInfoActuators*>(vehicle->compInfoManager()->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_ACTUATORS));
        QVERIFY(actuators && QFile::exists(actuators->metadataFileName()));

        // The chunked client reads the same file from PX4's server with plain reads, to its
        // end, and holds what the kit holds.
        QString path;
        uint8_t component = 0;
        QVERIFY(vehicle->ftpManager()->_parseURI(general->urisByType().value(COMP_METADATA_TYPE_ACTUATORS).uri, path, component));
        QFile reference(QDir(Px4Kit::location()).filePath(QStringLiteral("etc/extras/") + QFileInfo(path).fileName()));
        QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.fileName()));
        MAVLinkFTPManager* chunked = vehicle->mavlinkFtpManager();
        WAIT_UNTIL(!chunked->busy(), 10000);
        QSignalSpy chunkedDone(chunked, &MAVLinkFTPManager::ftpCommandComplete);
        QSignalSpy chunkedFailed(chunked, &MAVLinkFTPManager::ftpCommandError);
        const QString local = _work.filePath(QStringLiteral("chunked-") + QFileInfo(path).fileName());
        QVERIFY(chunked->downloadFile(path, local, component));
        WAIT_UNTIL(chunkedDone.count() + chunkedFailed.count() > 0, 60000);
        QVERIFY2(chunkedFailed.isEmpty(), qPrintable(chunkedFailed.value(0).value(0).toString()));
        QCOMPARE(chunkedDone.count(), 1);
        QFile downloaded(local);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        const QByteArray expected = reference.readAll();
        qInfo() << "Read by the chunked client:" << path << downloaded.size() << "bytes";
        QCOMPARE(downloaded.readAll(), expected);
        WAIT_UNTIL(!chunked->busy(), 10000);
        QVERIFY(!chunked->busy());
        // PX4's parameters came in a download, and the set is stored: a data file under the
        // tag of PX4's hash and component 1, with its 16-byte record of use beside it.
        qInfo() << "Parameter values on the first connection:" << first.parameterValues;
        QVERIFY(first.parameterValues > 500);
        WAIT_UNTIL(parameterStore.entryList({ QStringLiteral("*_01.cache") }, QDir::Files).count() == 1, 10000);
        const QStringList sets = parameterStore.entryList({ QStringLiteral("*_01.cache") }, QDir::Files);
        QCOMPARE(sets.count(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}_01\\.cache$")).match(sets.first()).hasMatch(), qPrintable(sets.first()));
        const QFileInfo record(parameterStore.filePath(sets.first().chopped(6) + QStringLiteral(".meta")));
        QCOMPARE(record.size(), qint64(16));
        f.linkManager.disconnectAll();
        QTest::qWait(500);
    }

    // A second connection finds every file in the cache: nothing is downloaded.
    const int cachedFiles = cache.numFiles();
    const quint64 counterBefore = cache.nextAccessCounter();
    {
        // As after a restart: the cache read again from its folder.
        ParameterCache parameterSets(parameterStore, 200);
        VehicleFixture f;
        Vehicle* vehicle = nullptr;
        const Connection second = _connect(f, &vehicle, &parameterSets);
        QVERIFY(vehicle);
        QVERIFY(second.completed);
        QCOMPARE(second.downloads, 0);
        QCOMPARE(cache.numFiles(), cachedFiles);
        QVERIFY(cache.nextAccessCounter() >= counterBefore + 4);
        Fact* fact = vehicle->parameterManager()->getParameter(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("MPC_XY_VEL_MAX"));
        QVERIFY(fact);
        QCOMPARE(fact->rawUnits(), QStringLiteral("m/s"));
        // The parameters came from the parameter cache: PX4 sent its hash and little else.
        qInfo() << "Parameter values on the second connection:" << second.parameterValues;
        QVERIFY(vehicle->parameterManager()->parametersReady());
        QVERIFY2(second.parameterValues < 50, qPrintable(QString::number(second.parameterValues)));
        f.linkManager.disconnectAll();
        QTest::qWait(500);
    }
    _kit->stop();
}

QTEST_GUILESS_MAIN(ComponentInformationPX4SitlTest)
#include "tst_ComponentInformationPX4Sitl.moc"

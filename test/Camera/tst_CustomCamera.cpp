#include "CameraTestSupport.h"
#include "Joystick/KeyboardButtonListControl.h"

#include "CameraProjection.h"
#include "CustomCameraControl.h"
#include "CustomCameraManager.h"
#include "GimbalManager.h"
#include "LoopbackHttpServer.h"
#include "QuillonCameraManagementController.h"

// This build's camera manager and camera control against fake cameras on UDP loopback:
// the stable camera order, the gimbal camera's system modes (SYS_MODE / CAM_NEUTRAL
// over PARAM_EXT, from definitions served by a loopback web server), the cycled camera
// parameters, the capture sounds, and the footprint projection.
class CustomCameraTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildMakesItsOwnManagerAndControls();
    void stableOrder_data();
    void stableOrder();
    void systemModeTypes();
    void systemModeOutsideItsList();
    void noModeOfTheList();
    void trackWaitsForTheTap();
    void neutralModeWhileTracking();
    void cancelUserMode_data();
    void cancelUserMode();
    void gimbalActionsWriteTheEntryValue();
    void cycledParameters_data();
    void cycledParameters();
    void keysCycleThePaletteAndActions();
    void thermalModeSetsTheSensor();
    void captureSounds();
    void footprint_data();
    void footprint();
    void projectionFollowsItsSetting();
    void projectionOfTheCurrentCamera();

private:
    // Starts the vehicle and the cameras one after another (so their list order is
    // their order here); each serves the definition body given for it (none: no URI).
    bool _startCameras(const QList<QPair<QByteArray, QByteArray>>& modelsAndDefinitions);
    CustomCameraControl* _startGimbalCamera();
    bool _loaded(OrvCameraControl* camera) const;
    CustomCameraManager* _manager() const { return qobject_cast<CustomCameraManager*>(_s->manager()); }
    // Sets a camera parameter as if its new value had been read from the camera.
    void _cameraReports(CustomCameraControl* camera, const char* name, int value);
    QList<int> _setsOf(const QString& name) const;
    // The same with repeats in a row taken once (a write the camera was slow to
    // acknowledge is sent again).
    QList<int> _valuesSetOf(const QString& name) const;
    bool _writeAnswered(const QString& name) const;

    std::unique_ptr<CameraStation>              _s;
    std::unique_ptr<LoopbackHttpServer>         _http;
    std::vector<std::unique_ptr<FakeFtpServer>> _ftp;       // one per camera, none holds a file
    std::vector<std::unique_ptr<FakeCamera>>    _extraCameras;
    QMap<QByteArray, QByteArray>                _bodies;    // by request path
};

namespace {

QByteArray u8(uint8_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 1); }

QByteArray options(const QList<QPair<const char*, int>>& entries)
{
    QByteArray xml("<options>");
    for (const auto& entry : entries) {
        xml += QByteArray("<option name=\"") + entry.first + "\" value=\"" + QByteArray::number(entry.second) + "\" />";
    }
    return xml + "</options>";
}

QByteArray parameter(const char* name, const QByteArray& optionsXml, const char* extra = "", int defaultValue = 0)
{
    return QByteArray("<parameter name=\"") + name + "\" type=\"uint8\" default=\"" + QByteArray::number(defaultValue) + "\" "
           + extra + "><description>" + name + "</description>" + optionsXml + "</parameter>";
}

QByteArray definition(const QByteArray& model, int priority, const QByteArray& parameters)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><mavlinkcamera><definition version=\"3\"><model>") + model
           + "</model><vendor>Skyloom Optics</vendor>"
           + (priority >= 0 ? "<priority>" + QByteArray::number(priority) + "</priority>" : QByteArray())
           + "</definition><parameters>" + parameters + "</parameters></mavlinkcamera>";
}

// A gimbal camera: its system modes, neutral modes whose values are not their positions
// and whose first name differs in letter case from the system mode's, a thermal
// palette, custom actions (the second lists no values) and the sensor choice.
const QList<QPair<const char*, int>> kSysModes = { { "Stow", 0 }, { "Pilot", 1 }, { "Track", 2 }, { "POI", 3 }, { "BIT", 4 }, { "Other", 5 } };
const QList<QPair<const char*, int>> kNeutral = { { "stow", 10 }, { "Pilot", 20 } };

QByteArray gimbalDefinition()
{
    return definition("Gimbal Cam", 1,
                      parameter("SYS_MODE", options(kSysModes), "control=\"0\"")
                          + parameter("CAM_NEUTRAL", options(kNeutral))
                          + parameter("CAM_IRPALETTE", options({ { "White", 0 }, { "Black", 1 }, { "Iron", 2 } }))
                          + parameter("CAM_CUSTOM_ACTION_1", options({ { "A", 0 }, { "B", 1 }, { "C", 2 } }), "", 2)
                          + "<parameter name=\"CAM_CUSTOM_ACTION_2\" type=\"uint8\" default=\"4\" min=\"0\" max=\"9\"><description>Free</description></parameter>"
                          + parameter("CAM_CUSTOM_ACTION_3", options({ { "X", 5 }, { "Y", 7 } }), "", 7)
                          + parameter("CAM_SENSOR", options({ { "Visible", 0 }, { "Thermal", 1 } })));
}

int indexOfMode(const char* name)
{
    for (int i = 0; i < kSysModes.count(); i++) {
        if (qstrcmp(kSysModes[i].first, name) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

void CustomCameraTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    OrvCameraControl::setTimeScaleForTesting(10);
    // A camera is removed after 10 s of silence, as in flight: scaled down, a loaded
    // machine that holds this thread back would remove the camera a test holds.
    OrvCameraManager::setTimeScaleForTesting(1);
}

void CustomCameraTest::init()
{
    _s = std::make_unique<CameraStation>();
    _s->serveConnectSequence();
    for (int component = 100; component <= 102; component++) {
        _ftp.push_back(std::make_unique<FakeFtpServer>(&_s->fake, component));
    }
    _s->fake.setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [this](int transport, const mavlink_message_t& message) {
        for (const auto& server : _ftp) {
            server->handle(transport, message);
        }
        if (_s && _s->registryFtp) {
            _s->registryFtp->handle(transport, message);
        }
    });
    _bodies.clear();
    _http = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.status = _bodies.contains(request.path) ? 200 : 404;
        response.body = _bodies.value(request.path);
        return response;
    });
    QVERIFY(_http->isListening());
    _s->f.host.nam = QSharedPointer<QNetworkAccessManager>::create();
    _s->settings.appSettings()->showCameraProjection()->setRawValue(true);
}

void CustomCameraTest::cleanup()
{
    _s->fake.removeMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL);
    _extraCameras.clear();
    _ftp.clear();
    _s.reset();
    _http.reset();
}

bool CustomCameraTest::_startCameras(const QList<QPair<QByteArray, QByteArray>>& modelsAndDefinitions)
{
    if (!_s->connect(false)) {
        return false;
    }
    for (int i = 0; i < modelsAndDefinitions.count(); i++) {
        FakeCamera* camera = _s->camera.get();
        if (i > 0) {
            _extraCameras.push_back(std::make_unique<FakeCamera>(&_s->fake, 100 + i));
            camera = _extraCameras.back().get();
        }
        camera->setNames("Skyloom Optics", modelsAndDefinitions[i].first);
        if (!modelsAndDefinitions[i].second.isEmpty()) {
            const QByteArray path = "/cam" + QByteArray::number(i) + ".xml";
            _bodies[path] = modelsAndDefinitions[i].second;
            camera->setDefinitionUri(_http->url(QString::fromLatin1(path)).toLatin1(), 3);
        }
        camera->startHeartbeats(200);
        if (!QTest::qWaitFor([&]() { return _s->manager() && _s->manager()->cameras()->count() == i + 1; }, 8000)) {
            return false;
        }
    }
    return true;
}

bool CustomCameraTest::_loaded(OrvCameraControl* camera) const
{
    return camera && !camera->isBasic() && camera->paramComplete();
}

CustomCameraControl* CustomCameraTest::_startGimbalCamera()
{
    for (const char* name : { "SYS_MODE", "CAM_NEUTRAL", "CAM_IRPALETTE", "CAM_CUSTOM_ACTION_1", "CAM_CUSTOM_ACTION_2",
                              "CAM_CUSTOM_ACTION_3", "CAM_SENSOR" }) {
        _s->paramExt->setValue(100, QString::fromLatin1(name), MAV_PARAM_EXT_TYPE_UINT8, u8(0));
    }
    _s->paramExt->setValue(100, QStringLiteral("CAM_NEUTRAL"), MAV_PARAM_EXT_TYPE_UINT8, u8(10));
    _s->paramExt->setValue(100, QStringLiteral("CAM_CUSTOM_ACTION_3"), MAV_PARAM_EXT_TYPE_UINT8, u8(5));
    if (!_startCameras({ { "Gimbal Cam", gimbalDefinition() } })) {
        return nullptr;
    }
    auto* camera = qobject_cast<CustomCameraControl*>(_s->manager()->currentCameraInstance());
    if (!camera || !QTest::qWaitFor([&]() { return _loaded(camera) && camera->hasSystemModes(); }, 20000)) {
        return nullptr;
    }
    return camera;
}

void CustomCameraTest::_cameraReports(CustomCameraControl* camera, const char* name, int value)
{
    Fact* fact = camera->getFact(QString::fromLatin1(name));
    QVERIFY(fact);
    fact->setRawValue(value);
}

QList<int> CustomCameraTest::_valuesSetOf(const QString& name) const
{
    QList<int> values;
    for (int value : _setsOf(name)) {
        if (values.isEmpty() || values.last() != value) {
            values << value;
        }
    }
    return values;
}

bool CustomCameraTest::_writeAnswered(const QString& name) const
{
    ParameterExtManager* parameters = _s->vehicle->parameterExtManager();
    return QTest::qWaitFor([&]() { return !parameters->isParamExtSetInProgress(100, name); }, 30000);
}

QList<int> CustomCameraTest::_setsOf(const QString& name) const
{
    QList<int> values;
    for (const FakeParameterExtServer::ReceivedSet& set : _s->paramExt->receivedSets()) {
        if (set.name == name && !set.bytes.isEmpty()) {
            values << static_cast<uint8_t>(set.bytes.at(0));
        }
    }
    return values;
}

// ---------------------------------------------------------------------------------------

void CustomCameraTest::buildMakesItsOwnManagerAndControls()
{
    QVERIFY(_startCameras({ { "Plain", QByteArray() } }));
    QVERIFY(_manager());
    auto* camera = qobject_cast<CustomCameraControl*>(_s->manager()->currentCameraInstance());
    QVERIFY(camera);
    // A camera without SYS_MODE and CAM_NEUTRAL: no modes, no text, no actions.
    QVERIFY(!camera->hasSystemModes());
    QCOMPARE(camera->cameraStatusText(), QString());
    QCOMPARE(camera->assignableActions(), QStringList());
    QCOMPARE(camera->zoomMode(), OrvCameraControl::ZOOM_MODE_UNKNOWN);
    QCOMPARE(_manager()->stableIdxList(), QList<int>({ 0 }));
    // The vehicle's mission capture camera controller: there, without an app to talk to.
    QVERIFY(_s->vehicle->quillonCameraManagement());
    QCOMPARE(_s->vehicle->quillonCameraManagement()->parent(), _s->vehicle);
    QVERIFY(!_s->vehicle->quillonCameraManagement()->available());
}

void CustomCameraTest::stableOrder_data()
{
    QTest::addColumn<QList<int>>("priorities");     // -1: the definition names none
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("orderAfterFirstGone");
    // The names alone would give another order: the priorities come with the
    // definitions, after the cameras were listed.
    QTest::newRow("priorities 3, 1, 2") << QList<int>({ 3, 1, 2 }) << QStringList({ "Alpha", "Beta", "Gamma" })
                                        << QList<int>({ 1, 2, 0 }) << QList<int>({ 0, 1 });
    QTest::newRow("equal priorities by name") << QList<int>({ 2, 2, 2 }) << QStringList({ "Beta", "Alpha", "alpha" })
                                              << QList<int>({ 1, 0, 2 }) << QList<int>({ 0, 1 });
    QTest::newRow("no priority ranks last") << QList<int>({ -1, 5, 0 }) << QStringList({ "Alpha", "Beta", "Gamma" })
                                            << QList<int>({ 2, 1, 0 }) << QList<int>({ 1, 0 });
}

void CustomCameraTest::stableOrder()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QStringList, models);
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, orderAfterFirstGone);
    QList<QPair<QByteArray, QByteArray>> cameras;
    for (int i = 0; i < models.count(); i++) {
        cameras.append({ models[i].toLatin1(), definition(models[i].toLatin1(), priorities[i], QByteArray()) });
    }
    QVERIFY(_startCameras(cameras));
    CustomCameraManager* manager = _manager();
    // Every camera has brought its definition's priority (the order is final only
    // then; on the way it may pass through the final order).
    auto definitionsIn = [manager, &models, &priorities]() {
        QmlObjectListModel* list = manager->cameras();
        if (list->count() != models.count()) {
            return false;
        }
        for (int i = 0; i < list->count(); i++) {
            auto* camera = qobject_cast<OrvCameraControl*>(list->get(i));
            const int index = camera ? models.indexOf(camera->modelName()) : -1;
            if (index < 0 || camera->priority() != priorities[index]) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(definitionsIn(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(manager->stableIdxList(), order, 20000);

    // A repeated CAMERA_INFORMATION of a known camera changes nothing.
    QSignalSpy changed(manager, &CustomCameraManager::stableIdxListChanged);
    _s->camera->sendCameraInformation();
    QTest::qWait(300);
    QCOMPARE(changed.count(), 0);

    // The first camera falls silent: removed, and the rest re-sorted at once.
    QSignalSpy removed(manager, &OrvCameraManager::camerasChanged);
    _s->camera->stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(manager->cameras()->count(), 2, 20000);
    QCOMPARE(manager->stableIdxList(), orderAfterFirstGone);
    QVERIFY(changed.count() >= 1);
}

void CustomCameraTest::systemModeTypes()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    QCOMPARE(camera->systemModeList().count(), 6);
    const QList<SystemMode::Type> types = { SystemMode::Neutral, SystemMode::Neutral, SystemMode::Track,
                                            SystemMode::Poi, SystemMode::Initializing, SystemMode::Other };
    for (int i = 0; i < types.count(); i++) {
        QCOMPARE(camera->systemModeList()[i].name, QString::fromLatin1(kSysModes[i].first));
        QCOMPARE(camera->systemModeList()[i].type, types[i]);
        QCOMPARE(camera->systemModeList()[i].userMode, i < 4);
    }
    QVERIFY(camera->hasTrackSystemMode());
    QCOMPARE(camera->systemModeVariantList().count(), 6);
    QCOMPARE(camera->systemModeVariantList()[3].value<SystemMode>().type, SystemMode::Poi);
    // The camera reports Stow: the user mode follows it.
    QCOMPARE(camera->cameraSystemModeIndex(), 0);
    QCOMPARE(camera->userSystemModeIndex(), 0);
    QVERIFY(camera->cameraSystemModeFact());
    // The keyword tests ignore case and find the word inside a longer name; the first
    // matching keyword wins.
    const QList<QPair<QString, SystemMode::Type>> names = {
        { "poi lock", SystemMode::Poi }, { "AutoTRACKING", SystemMode::Track }, { "BIT unknown", SystemMode::Unknown },
        { "others", SystemMode::Other }, { "Hold", SystemMode::Neutral },
    };
    for (const auto& name : names) {
        QCOMPARE(SystemMode::fromName(name.first).type, name.second);
    }

    // An initialising camera: no user mode change, the text says so.
    _cameraReports(camera, "SYS_MODE", 4);
    QTRY_COMPARE(camera->cameraSystemModeIndex(), 4);
    QCOMPARE(camera->userSystemModeIndex(), 0);
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("GIMBAL IS INITIALIZING"));
    _cameraReports(camera, "SYS_MODE", 5);
    QTRY_COMPARE(camera->cameraStatusText(), QStringLiteral("SET GIMBAL MODE"));
}

void CustomCameraTest::systemModeOutsideItsList()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    QSignalSpy listChanged(camera, &CustomCameraControl::systemModeListChanged);
    _cameraReports(camera, "SYS_MODE", 9);
    QTRY_COMPARE(camera->cameraSystemModeIndex(), 6);
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(camera->systemModeList().count(), 7);
    QCOMPARE(camera->systemModeList()[6].type, SystemMode::Unknown);
    QVERIFY(camera->cameraSystemMode().has_value());
    QCOMPARE(camera->cameraSystemMode()->type, SystemMode::Unknown);
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("GIMBAL MODE UNKNOWN"));
    // Not a mode the operator may choose.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("setUserSystemModeIndex.*invalid user mode")));
    camera->setUserSystemModeIndex(6);
    QCOMPARE(camera->userSystemModeIndex(), 0);
}

// SYS_MODE left without choices (a definition's range rule can take them all away): the
// value the camera reports is then no mode of the list. The camera system mode is none,
// for the gimbal port too; the index keeps the mode last reported, nothing is announced
// and the rest of the state stays as it was.
void CustomCameraTest::noModeOfTheList()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    _cameraReports(camera, "SYS_MODE", 4);
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraSystemModeIndex(), 4, 30000);
    QCOMPARE(camera->cameraSystemMode()->type, SystemMode::Initializing);
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("GIMBAL IS INITIALIZING"));
    const int userMode = camera->userSystemModeIndex();

    Fact* sysMode = camera->cameraSystemModeFact();
    const QStringList names = sysMode->enumStrings();
    const QVariantList values = sysMode->enumValues();
    sysMode->setEnumInfo(QStringList(), QVariantList());
    QVERIFY(!camera->hasSystemModes());
    QSignalSpy modeChanged(camera, &CustomCameraControl::cameraSystemModeChanged);
    QSignalSpy textChanged(camera, &CustomCameraControl::cameraStatusTextChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_onCameraSystemModeChanged.*invalid index")));
    _cameraReports(camera, "SYS_MODE", 1);
    QVERIFY(!camera->cameraSystemMode().has_value());
    QCOMPARE(camera->cameraSystemModeIndex(), 4);
    QCOMPARE(modeChanged.count(), 0);
    QCOMPARE(textChanged.count(), 0);
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("GIMBAL IS INITIALIZING"));
    QCOMPARE(camera->userSystemModeIndex(), userMode);

    // The choices back: the next mode reported is a mode of the list again.
    sysMode->setEnumInfo(names, values);
    QVERIFY(camera->hasSystemModes());
    QVERIFY(!camera->cameraSystemMode().has_value());
    _cameraReports(camera, "SYS_MODE", 3);
    QCOMPARE(camera->cameraSystemModeIndex(), indexOfMode("POI"));
    QCOMPARE(camera->cameraSystemMode()->type, SystemMode::Poi);
    QCOMPARE(modeChanged.count(), 1);
}

void CustomCameraTest::trackWaitsForTheTap()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    GimbalManager* gimbal = _s->vehicle->gimbalManager();
    QVERIFY(gimbal);
    _cameraReports(camera, "SYS_MODE", 3);      // the camera points at a POI
    QTRY_COMPARE(camera->cameraSystemModeIndex(), indexOfMode("POI"));
    QVERIFY(gimbal->roiActive());
    QCOMPARE(camera->userSystemModeIndex(), indexOfMode("POI"));
    camera->setGPOIEnabled(true);

    QSignalSpy userChanged(camera, &CustomCameraControl::userSystemModeChanged);
    camera->setUserSystemModeIndex(indexOfMode("Track"));
    QVERIFY(camera->trackingEnabled());
    QVERIFY(!camera->GPOIEnabled());
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("Tap screen to track"));
    QVERIFY(camera->requiresUserInput(indexOfMode("Track")));
    QVERIFY(!camera->requiresUserInput(indexOfMode("Stow")));
    // Writing the same index again emits nothing.
    camera->setUserSystemModeIndex(indexOfMode("Track"));
    QCOMPARE(userChanged.count(), 1);

    // The camera enters Track: the text clears, the gimbal manager tracks.
    _cameraReports(camera, "SYS_MODE", 2);
    QTRY_COMPARE(camera->cameraSystemModeIndex(), indexOfMode("Track"));
    QCOMPARE(camera->cameraStatusText(), QString());
    QVERIFY(gimbal->trackingActive());
    QVERIFY(!gimbal->roiActive());
}

// Selecting a neutral mode while the camera tracks stops the tracking and writes the
// CAM_NEUTRAL entry of that name: its value (10), found although its letter case differs.
void CustomCameraTest::neutralModeWhileTracking()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    _cameraReports(camera, "SYS_MODE", 2);
    QTRY_COMPARE(camera->cameraSystemModeIndex(), indexOfMode("Track"));
    QCOMPARE(camera->userSystemModeIndex(), indexOfMode("Track"));
    _cameraReports(camera, "CAM_NEUTRAL", 20);
    QTRY_COMPARE_WITH_TIMEOUT(_valuesSetOf(QStringLiteral("CAM_NEUTRAL")), QList<int>({ 20 }), 30000);
    // A change while a write is still unanswered is not sent (the answer then sets the
    // value back): the stow below must come after the camera confirmed this one.
    QVERIFY(_writeAnswered(QStringLiteral("CAM_NEUTRAL")));
    const int stopsBefore = _s->camera->commands(MAV_CMD_CAMERA_STOP_TRACKING).count();

    camera->setUserSystemModeIndex(indexOfMode("Stow"));
    QCOMPARE(camera->userSystemModeIndex(), indexOfMode("Stow"));
    QVERIFY(!camera->trackingEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(_s->camera->commands(MAV_CMD_CAMERA_STOP_TRACKING).count() > stopsBefore, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_valuesSetOf(QStringLiteral("CAM_NEUTRAL")), QList<int>({ 20, 10 }), 30000);
    QCOMPARE(camera->getFact(QStringLiteral("CAM_NEUTRAL"))->rawValue().toInt(), 10);
}

void CustomCameraTest::cancelUserMode_data()
{
    QTest::addColumn<QString>("cameraMode");
    QTest::addColumn<QString>("userMode");
    QTest::addColumn<QString>("cancelled");
    QTest::addColumn<int>("userAfter");
    QTest::newRow("POI while the camera tracks") << "Track" << "POI" << "POI" << indexOfMode("Track");
    QTest::newRow("POI while the camera is stowed") << "Stow" << "POI" << "POI" << -1;
    QTest::newRow("Track while the camera points at a POI") << "POI" << "Track" << "Track" << indexOfMode("POI");
    QTest::newRow("a neutral mode") << "Stow" << "Pilot" << "Pilot" << -1;
}

void CustomCameraTest::cancelUserMode()
{
    QFETCH(QString, cameraMode);
    QFETCH(QString, userMode);
    QFETCH(QString, cancelled);
    QFETCH(int, userAfter);
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    const int cameraIndex = indexOfMode(cameraMode.toLatin1().constData());
    _cameraReports(camera, "SYS_MODE", kSysModes[cameraIndex].second);
    QTRY_COMPARE(camera->cameraSystemModeIndex(), cameraIndex);
    camera->setUserSystemModeIndex(indexOfMode(userMode.toLatin1().constData()));
    QCOMPARE(camera->userSystemModeIndex(), indexOfMode(userMode.toLatin1().constData()));
    camera->cancelUserMode(indexOfMode(cancelled.toLatin1().constData()));
    QCOMPARE(camera->userSystemModeIndex(), userAfter);
    QVERIFY(!camera->GPOIEnabled() || userAfter == indexOfMode("POI"));
}

// A gimbal action writes the value of its CAM_NEUTRAL entry, not its position in the
// list, and writes it even when it is held already.
void CustomCameraTest::gimbalActionsWriteTheEntryValue()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown camera action:.*Gimbal Pilot")));
    camera->cameraAction(QStringLiteral("Gimbal Pilot"));
    QCOMPARE(camera->assignableActions(), QStringList({ "Gimbal stow", "Gimbal Pilot" }));
    camera->cameraAction(QStringLiteral("Gimbal Pilot"));
    QTRY_COMPARE_WITH_TIMEOUT(_valuesSetOf(QStringLiteral("CAM_NEUTRAL")), QList<int>({ 20 }), 30000);
    QVERIFY(_writeAnswered(QStringLiteral("CAM_NEUTRAL")));
    const int writes = _setsOf(QStringLiteral("CAM_NEUTRAL")).count();
    camera->cameraAction(QStringLiteral("Gimbal Pilot"));
    QTRY_VERIFY_WITH_TIMEOUT(_setsOf(QStringLiteral("CAM_NEUTRAL")).count() > writes, 30000);
    QCOMPARE(_valuesSetOf(QStringLiteral("CAM_NEUTRAL")), QList<int>({ 20 }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown camera action:.*Gimbal Park")));
    camera->cameraAction(QStringLiteral("Gimbal Park"));
}

void CustomCameraTest::cycledParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("action");        // -1: the palette
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("next");
    QTest::newRow("palette steps on") << "CAM_IRPALETTE" << -1 << 0 << 1;
    QTest::newRow("palette wraps at its last value") << "CAM_IRPALETTE" << -1 << 2 << 0;
    QTest::newRow("palette from a value outside its list") << "CAM_IRPALETTE" << -1 << 9 << 0;
    // The custom actions' names are longer than the 16 characters of a PARAM_EXT id, so
    // the camera can answer none of them: they keep their definition defaults (the
    // start values here) and are cycled from those.
    QTest::newRow("action 1 wraps") << "CAM_CUSTOM_ACTION_1" << 0 << 2 << 0;
    QTest::newRow("action 3 wraps to the first value, not position 0") << "CAM_CUSTOM_ACTION_3" << 2 << 7 << 5;
    // No listed values: no next value, and no division by zero.
    QTest::newRow("action 2 lists no values") << "CAM_CUSTOM_ACTION_2" << 1 << 4 << 4;
}

void CustomCameraTest::cycledParameters()
{
    QFETCH(QString, name);
    QFETCH(int, action);
    QFETCH(int, start);
    QFETCH(int, next);
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    CustomCameraManager* manager = _manager();
    Fact* fact = camera->getFact(name);
    QVERIFY(fact);
    if (fact->rawValue().toInt() != start) {
        fact->setRawValue(start);
        QVERIFY(_writeAnswered(name));
    }
    QCOMPARE(fact->rawValue().toInt(), start);
    if (action < 0) {
        QVERIFY(QMetaObject::invokeMethod(manager, "_thermalNextPalette"));
    } else {
        QVERIFY(QMetaObject::invokeMethod(manager, "_nextCameraCustomAction", Q_ARG(Camera::CustomCameraAction, Camera::CustomCameraAction(action))));
    }
    QCOMPARE(fact->rawValue().toInt(), next);
    // An action the cameras do not have changes nothing.
    QVERIFY(QMetaObject::invokeMethod(manager, "_nextCameraCustomAction", Q_ARG(Camera::CustomCameraAction, Camera::CustomCameraAction(3))));
    QCOMPARE(fact->rawValue().toInt(), next);
}

// The key list's palette and custom-action keys reach the current camera through the
// build's manager.
void CustomCameraTest::keysCycleThePaletteAndActions()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    Vehicle* vehicle = _manager()->vehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    KeyboardButtonListControl keys(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &_s->f.manager, nullptr);
    keys.connectToActiveVehicle(vehicle);
    keys.newKeyboardKey();
    keys.newKeyboardKey();
    QCOMPARE(keys.updateKeyboardKey('B' - 32, 'B' - 32, QStringLiteral("Thermal Next Palette")), QString());
    QCOMPARE(keys.updateKeyboardKey('C' - 32, 'C' - 32, QStringLiteral("Next Custom Act Camera 1")), QString());

    const struct { const char* name; Qt::Key key; int start; int next; } steps[] = {
        { "CAM_IRPALETTE", Qt::Key_B, 0, 1 },
        { "CAM_CUSTOM_ACTION_1", Qt::Key_C, 2, 0 },
    };
    for (const auto& step : steps) {
        Fact* fact = camera->getFact(QString::fromLatin1(step.name));
        QVERIFY(fact);
        if (fact->rawValue().toInt() != step.start) {
            fact->setRawValue(step.start);
            QVERIFY(_writeAnswered(QString::fromLatin1(step.name)));
        }
        QVERIFY(keys.keyPressed(step.key, true));
        QVERIFY(keys.keyPressed(step.key, false));
        QCOMPARE(fact->rawValue().toInt(), step.next);
    }
}

void CustomCameraTest::thermalModeSetsTheSensor()
{
    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    Fact* sensor = camera->getFact(QStringLiteral("CAM_SENSOR"));
    QVERIFY(sensor);
    camera->setThermalMode(OrvCameraControl::THERMAL_FULL);
    QCOMPARE(sensor->rawValue().toInt(), 1);
    QCOMPARE(camera->thermalMode(), OrvCameraControl::THERMAL_FULL);
    camera->setThermalMode(OrvCameraControl::THERMAL_BLEND);
    QCOMPARE(sensor->rawValue().toInt(), 1);
    QCOMPARE(camera->thermalMode(), OrvCameraControl::THERMAL_BLEND);
    camera->setThermalMode(OrvCameraControl::THERMAL_OFF);
    QCOMPARE(sensor->rawValue().toInt(), 0);
    QCOMPARE(camera->thermalMode(), OrvCameraControl::THERMAL_OFF);
}

void CustomCameraTest::captureSounds()
{
    _s->camera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_MODES);
    QVERIFY(_startCameras({ { "Plain", QByteArray() } }));
    auto* camera = qobject_cast<CustomCameraControl*>(_s->manager()->currentCameraInstance());
    QVERIFY(camera);
    QList<VehicleHost::CaptureSound>& sounds = _s->f.host.captureSounds;
    QTRY_VERIFY_WITH_TIMEOUT(camera->photoStatus() == OrvCameraControl::PHOTO_CAPTURE_IDLE, 30000);
    sounds.clear();
    // An accepted photo: the shutter sound once.
    QVERIFY(camera->takePhoto());
    QTRY_COMPARE_WITH_TIMEOUT(sounds, QList<VehicleHost::CaptureSound>({ VehicleHost::ShutterSound }), 30000);
    // A refused photo: the failure sound.
    sounds.clear();
    FakeCamera::Answer failed;
    failed.result = MAV_RESULT_FAILED;
    _s->camera->setAnswer(MAV_CMD_IMAGE_START_CAPTURE, failed);
    QTRY_VERIFY_WITH_TIMEOUT(camera->photoStatus() == OrvCameraControl::PHOTO_CAPTURE_IDLE, 30000);
    QVERIFY(camera->takePhoto());
    QTRY_VERIFY_WITH_TIMEOUT(sounds.contains(VehicleHost::FailureSound), 30000);
    QVERIFY(!sounds.contains(VehicleHost::ShutterSound));
}

void CustomCameraTest::footprint_data()
{
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<QList<double>>("distances");
    QTest::addColumn<QList<double>>("azimuths");
    QTest::newRow("straight down") << -90.0 << 0.0 << QList<double>({ 101.85, 101.85, 101.85, 101.85 })
                                   << QList<double>({ 124.53, 55.47, 304.53, 235.47 });
    QTest::newRow("straight down, heading east") << -90.0 << 90.0 << QList<double>({ 101.85, 101.85, 101.85, 101.85 })
                                                 << QList<double>({ 214.53, 145.47, 34.53, 325.47 });
    // At the horizon the tilt is bound: the far edge stays some 57.3 km ahead (its
    // corners 74.8 km away, 40 degrees to either side).
    QTest::newRow("at the horizon") << 0.0 << 0.0 << QList<double>({ 140.35, 74763.27, 74763.27, 140.35 })
                                    << QList<double>({ 65.81, 39.97, 320.03, 294.19 });
}

void CustomCameraTest::footprint()
{
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(QList<double>, distances);
    QFETCH(QList<double>, azimuths);
    CameraProjection::Inputs inputs;
    inputs.coordinate = QGeoCoordinate(47.3977, 8.5456, 100);
    inputs.hfov = 80;
    inputs.vfov = 60;
    inputs.yaw = yaw;
    inputs.pitch = pitch;
    const QVector<QGeoCoordinate> corners = CameraProjection::footprint(inputs);
    QCOMPARE(corners.count(), 4);
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate ground(inputs.coordinate.latitude(), inputs.coordinate.longitude());
        const double distance = ground.distanceTo(QGeoCoordinate(corners[i].latitude(), corners[i].longitude()));
        QVERIFY2(std::fabs(distance - distances[i]) <= distances[i] * 0.005 + 0.05,
                 qPrintable(QStringLiteral("corner %1: %2 m").arg(i).arg(distance)));
        if (!azimuths.isEmpty()) {
            const double azimuth = ground.azimuthTo(corners[i]);
            QVERIFY2(std::fabs(azimuth - azimuths[i]) < 0.05, qPrintable(QStringLiteral("corner %1: %2 deg").arg(i).arg(azimuth)));
        }
    }
}

void CustomCameraTest::projectionFollowsItsSetting()
{
    QVERIFY(_s->connect(false));
    CustomCameraManager* manager = _manager();
    QVERIFY(manager);
    QVERIFY(manager->cameraProjection());
    // No camera yet: the projection waits.
    QVERIFY(!manager->cameraProjection()->updating());
    QCOMPARE(manager->cameraProjection()->updateInterval(), CameraProjection::kDefaultIntervalMsecs);
    manager->cameraProjection()->setMinUpdateInterval(100);
    QCOMPARE(manager->cameraProjection()->updateInterval(), 100);

    QSignalSpy changed(manager, &CustomCameraManager::cameraProjectionChanged);
    QPointer<CameraProjection> projection = manager->cameraProjection();
    Fact* setting = _s->settings.appSettings()->showCameraProjection();
    setting->setRawValue(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!manager->cameraProjection());
    QVERIFY(projection.isNull());
    setting->setRawValue(false);
    QCOMPARE(changed.count(), 1);
    setting->setRawValue(true);
    QCOMPARE(changed.count(), 2);
    QVERIFY(manager->cameraProjection());
}

// The vehicle flies 100 m above its home with a camera of 80 x 60 degrees at zoom 1:
// the published footprint settles on the corners for the vehicle's position, the
// camera's field of view, the heading and the gimbal's pitch; it empties when the
// camera goes.
void CustomCameraTest::projectionOfTheCurrentCamera()
{
    mavlink_camera_information_t& info = _s->camera->info();
    info.focal_length = 10;
    info.sensor_size_h = 2.0f * 10.0f * std::tan(40.0f * float(M_PI) / 180.0f);
    info.sensor_size_v = 2.0f * 10.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    info.resolution_h = 1920;
    info.resolution_v = 1080;
    QVERIFY(_startCameras({ { "Plain", QByteArray() } }));
    CameraProjection* projection = _manager()->cameraProjection();
    QVERIFY(projection);
    QTRY_VERIFY(projection->updating());
    OrvCameraControl* camera = _s->manager()->currentCameraInstance();
    QTRY_VERIFY_WITH_TIMEOUT(camera->currentFov().width() > 79 && camera->currentFov().width() < 81, 30000);
    // No position yet: nothing to draw.
    QCOMPARE(projection->polygonLength(), 0);

    const QGeoCoordinate home(47.3977, 8.5456, 488);
    auto* position = new QTimer(&_s->fake);
    QObject::connect(position, &QTimer::timeout, &_s->fake, [this, home]() {
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(_s->fake.systemId(), 1, MAVLINK_COMM_0, &message, 0,
                                                  int32_t(home.latitude() * 1e7), int32_t(home.longitude() * 1e7),
                                                  int32_t((home.altitude() + 100) * 1000), 100000, 0, 0, 0, 0);
        _s->fake.sendMessage(message);
    });
    position->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(_s->vehicle->coordinate().isValid(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(projection->polygonLength(), 4, 30000);
    QCOMPARE(projection->projectionPolygonList().count(), 4);
    QCOMPARE(projection->vehicleCoordinate().altitude(), 100.0);

    CameraProjection::Inputs inputs;
    inputs.coordinate = QGeoCoordinate(home.latitude(), home.longitude(), 100);
    inputs.hfov = camera->currentFov().width();
    inputs.vfov = camera->currentFov().height();
    inputs.yaw = _s->vehicle->heading()->rawValue().toDouble();
    inputs.pitch = _s->vehicle->gimbalManager()->gimbalPitch();
    const QVector<QGeoCoordinate> expected = CameraProjection::footprint(inputs);
    QCOMPARE(expected.count(), 4);
    auto settledOnExpected = [&]() {
        const QVector<QGeoCoordinate> polygon = projection->projectionPolygon();
        for (int i = 0; i < 4; i++) {
            if (polygon.count() != 4 || polygon[i].distanceTo(expected[i]) > 1.5) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settledOnExpected(), 30000);

    // The camera falls silent: the polygon empties and updates stop.
    QSignalSpy polygonChanged(projection, &CameraProjection::projectionPolygonChanged);
    QSignalSpy lengthChanged(projection, &CameraProjection::polygonLengthChanged);
    _s->camera->stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(!projection->updating(), 20000);
    QCOMPARE(projection->polygonLength(), 0);
    QVERIFY(polygonChanged.count() >= 1);
    QCOMPARE(lengthChanged.count(), 1);
}

QTEST_MAIN(CustomCameraTest)
#include "tst_CustomCamera.moc"

#include "CameraTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "GroupPicturesPerAssetManager.h"
#include "LoopbackHttpServer.h"

// Pictures grouped per asset: asset files read from disk, and the fake cameras' image
// group parameter (PM_IMAGE_GROUP over PARAM_EXT) written while grouping runs.
class GroupPicturesPerAssetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void assetFromJson_data();
    void assetFromJson();
    void importFiles_data();
    void importFiles();
    void groupingWritesTheCameraParameter();
    void startWithoutAValidSelection();
    void withoutACameraNothingIsAvailable();
    void anotherCameraStopsGroupingOnTheNewOne();

private:
    QString _writeFile(const QByteArray& bytes);
    bool _startCamera();
    QStringList _names() const;
    // The texts written to PM_IMAGE_GROUP, as the cameras (or the one of that component)
    // received them.
    QStringList _groupWrites(int component = -1) const;

    std::unique_ptr<CameraStation>                  _s;
    std::unique_ptr<LoopbackHttpServer>             _http;
    std::unique_ptr<FakeFtpServer>                  _cameraFtp;
    std::unique_ptr<FakeFtpServer>                  _secondCameraFtp;
    std::unique_ptr<FakeCamera>                     _secondCamera;
    std::unique_ptr<GroupPicturesPerAssetManager>   _manager;
    QTemporaryDir                                   _files;
};

namespace {

const QByteArray kDefinition =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><mavlinkcamera><definition version=\"1\"><model>Survey Cam</model>"
    "<vendor>Skyloom Optics</vendor></definition><parameters>"
    "<parameter name=\"PM_IMAGE_GROUP\" type=\"custom\" default=\"\"><description>Image group</description></parameter>"
    "</parameters></mavlinkcamera>";

QJsonObject asset(const QJsonValue& name, const QJsonValue& lat, const QJsonValue& lon)
{
    QJsonObject o;
    if (!name.isUndefined()) {
        o.insert("name", name);
    }
    if (!lat.isUndefined()) {
        o.insert("lat", lat);
    }
    if (!lon.isUndefined()) {
        o.insert("lon", lon);
    }
    return o;
}

QByteArray threeAssets()
{
    return QJsonDocument(QJsonArray{ asset("Tower A", 47.1, 8.1), asset("Tower B", 47.2, 8.2), asset("Bridge", 47.3, 8.3) }).toJson();
}

} // namespace

void GroupPicturesPerAssetTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    OrvCameraControl::setTimeScaleForTesting(10);
    OrvCameraManager::setTimeScaleForTesting(1);
}

void GroupPicturesPerAssetTest::init()
{
    _s = std::make_unique<CameraStation>();
    _s->serveConnectSequence();
    _cameraFtp = std::make_unique<FakeFtpServer>(&_s->fake, 100);
    _secondCameraFtp = std::make_unique<FakeFtpServer>(&_s->fake, 101);
    _s->fake.setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [this](int transport, const mavlink_message_t& message) {
        for (FakeFtpServer* server : { _cameraFtp.get(), _secondCameraFtp.get(), _s ? _s->registryFtp.get() : nullptr }) {
            if (server) {
                server->handle(transport, message);
            }
        }
    });
    _http = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = kDefinition;
        return response;
    });
    _s->f.host.nam = QSharedPointer<QNetworkAccessManager>::create();
    _manager = std::make_unique<GroupPicturesPerAssetManager>(&_s->f.manager);
}

void GroupPicturesPerAssetTest::cleanup()
{
    _manager.reset();
    _s->fake.removeMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL);
    _secondCamera.reset();
    _secondCameraFtp.reset();
    _cameraFtp.reset();
    _s.reset();
    _http.reset();
}

QString GroupPicturesPerAssetTest::_writeFile(const QByteArray& bytes)
{
    static int n = 0;
    const QString path = _files.filePath(QStringLiteral("assets%1.json").arg(++n));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return path;
}

QStringList GroupPicturesPerAssetTest::_names() const
{
    QStringList names;
    for (GroupPictureAsset* a : _manager->assets()) {
        names << a->name();
    }
    return names;
}

QStringList GroupPicturesPerAssetTest::_groupWrites(int component) const
{
    if (component < 0) {
        return _s->paramExt->textsWritten(QStringLiteral("PM_IMAGE_GROUP"));
    }
    QStringList texts;
    for (const FakeParameterExtServer::ReceivedSet& set : _s->paramExt->receivedSets()) {
        if (set.name == QLatin1String("PM_IMAGE_GROUP") && set.targetComponent == component) {
            const int end = set.bytes.indexOf('\0');
            texts << QString::fromUtf8(end >= 0 ? set.bytes.left(end) : set.bytes);
        }
    }
    return texts;
}

bool GroupPicturesPerAssetTest::_startCamera()
{
    _s->camera->setDefinitionUri(_http->url(QStringLiteral("/survey.xml")).toLatin1(), 1);
    _s->paramExt->setValue(100, QStringLiteral("PM_IMAGE_GROUP"), MAV_PARAM_EXT_TYPE_CUSTOM, QByteArray(128, '\0'));
    if (!_s->connect()) {
        return false;
    }
    OrvCameraControl* camera = _s->waitForCamera();
    return camera && QTest::qWaitFor([camera]() { return camera->imageGroupNameFact() != nullptr; }, 20000);
}

void GroupPicturesPerAssetTest::assetFromJson_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("complete") << asset("Tower A", 47.5, -122.25) << true;
    QTest::newRow("other keys are ignored") << QJsonObject{ { "name", "Mast" }, { "lat", 1 }, { "lon", 2 }, { "height", 30 } } << true;
    QTest::newRow("no lon") << asset("Tower A", 47.5, QJsonValue(QJsonValue::Undefined)) << false;
    QTest::newRow("no name") << asset(QJsonValue(QJsonValue::Undefined), 47.5, 8.0) << false;
    QTest::newRow("name not a text") << asset(12, 47.5, 8.0) << false;
    QTest::newRow("empty name") << asset("", 47.5, 8.0) << false;
    QTest::newRow("name of 128 bytes") << asset(QString(128, QLatin1Char('n')), 47.5, 8.0) << true;
    QTest::newRow("name of 129 bytes") << asset(QString(129, QLatin1Char('n')), 47.5, 8.0) << false;
    // 43 characters of three bytes each: 129 bytes in the parameter.
    QTest::newRow("129 bytes of UTF-8") << asset(QString(43, QChar(0x20AC)), 47.5, 8.0) << false;
    QTest::newRow("latitude past the pole") << asset("Tower A", 90.5, 8.0) << false;
    QTest::newRow("longitude past the date line") << asset("Tower A", 47.5, -180.5) << false;
    QTest::newRow("latitude as text") << asset("Tower A", "47.5", 8.0) << false;
    QTest::newRow("corner of the map") << asset("Pole", -90, 180) << true;
}

void GroupPicturesPerAssetTest::assetFromJson()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, accepted);
    if (!accepted) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("fromJson")));
    }
    std::unique_ptr<GroupPictureAsset> made(GroupPictureAsset::fromJson(object));
    QCOMPARE(made != nullptr, accepted);
    if (made) {
        QCOMPARE(made->name(), object.value("name").toString());
        QCOMPARE(made->coordinate(), QGeoCoordinate(object.value("lat").toDouble(), object.value("lon").toDouble()));
        QVERIFY(!made->selected());
    }
}

void GroupPicturesPerAssetTest::importFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    const QStringList before = { "Tower A", "Tower B", "Bridge" };
    QTest::newRow("top level object") << QByteArray(R"({"name":"X","lat":1,"lon":2})") << before;
    QTest::newRow("empty file") << QByteArray() << before;
    QTest::newRow("not JSON") << QByteArray("name,lat,lon\nX,1,2\n") << before;
    QTest::newRow("second lacks lon")
        << QJsonDocument(QJsonArray{ asset("P1", 1.0, 2.0), asset("P2", 1.0, QJsonValue(QJsonValue::Undefined)), asset("P3", 3.0, 4.0) }).toJson()
        << QStringList({ "P1", "P3" });
    QTest::newRow("empty list") << QByteArray("[]") << QStringList();
}

void GroupPicturesPerAssetTest::importFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QSignalSpy changed(_manager.get(), &GroupPicturesPerAssetManager::assetsChanged);
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(threeAssets())));
    QCOMPARE(_names(), QStringList({ "Tower A", "Tower B", "Bridge" }));
    QCOMPARE(changed.count(), 1);
    _manager->setCurrentIndex(2);
    QVERIFY(_manager->assets()[2]->selected());

    _manager->importAssets(QUrl::fromLocalFile(_writeFile(bytes)));
    QCOMPARE(_names(), names);
    if (names != _names() || names != QStringList({ "Tower A", "Tower B", "Bridge" })) {
        QCOMPARE(changed.count(), 2);
        // A new list: the index stays, no new asset is selected.
        QCOMPARE(_manager->currentIndex(), 2);
        for (GroupPictureAsset* a : _manager->assets()) {
            QVERIFY(!a->selected());
        }
    }
    // A file that is not there, or no local file: the list stays.
    const QStringList kept = _names();
    _manager->importAssets(QUrl::fromLocalFile(_files.filePath(QStringLiteral("missing.json"))));
    _manager->importAssets(QUrl(QStringLiteral("http://127.0.0.1/assets.json")));
    QCOMPARE(_names(), kept);
}

void GroupPicturesPerAssetTest::groupingWritesTheCameraParameter()
{
    QSignalSpy available(_manager.get(), &GroupPicturesPerAssetManager::availableChanged);
    QVERIFY(!_manager->available());
    QVERIFY(_startCamera());
    QTRY_VERIFY_WITH_TIMEOUT(_manager->available(), 30000);
    QCOMPARE(available.count(), 1);
    _manager->setShowGroupPicturePerAssetChanged(true);
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(threeAssets())));
    _manager->setCurrentIndex(1);
    QVERIFY(_manager->assets()[1]->selected());
    QVERIFY(!_manager->assets()[0]->selected());

    _manager->setEnableGroupPicturesPerAsset(true);
    QVERIFY(_manager->enableGroupPicturesPerAsset());
    QTRY_COMPARE_WITH_TIMEOUT(_groupWrites(), QStringList({ "Tower B" }), 30000);
    // Another selection while grouping runs changes only the selection.
    _manager->setCurrentIndex(2);
    QTest::qWait(300);
    QCOMPARE(_groupWrites(), QStringList({ "Tower B" }));

    // Off: the parameter is emptied and nothing stays selected.
    _manager->setEnableGroupPicturesPerAsset(false);
    QCOMPARE(_manager->currentIndex(), -1);
    for (GroupPictureAsset* a : _manager->assets()) {
        QVERIFY(!a->selected());
    }
    QTRY_COMPARE_WITH_TIMEOUT(_groupWrites(), QStringList({ "Tower B", "" }), 30000);

    // A later parametersReady with the same parameter changes nothing.
    emit _s->manager()->currentCameraInstance()->parametersReady();
    QCOMPARE(available.count(), 1);
    QVERIFY(_manager->showGroupPicturePerAsset());
}

void GroupPicturesPerAssetTest::startWithoutAValidSelection()
{
    QVERIFY(_startCamera());
    QTRY_VERIFY_WITH_TIMEOUT(_manager->available(), 30000);
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(threeAssets())));
    QSignalSpy enabled(_manager.get(), &GroupPicturesPerAssetManager::enableGroupPicturesPerAssetChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_startGrouping.*Invalid for assets size")));
    _manager->setEnableGroupPicturesPerAsset(true);
    QVERIFY(!_manager->enableGroupPicturesPerAsset());
    QCOMPARE(enabled.count(), 2);

    // A shorter list while the index points past it: the index stays, a start fails.
    _manager->setCurrentIndex(2);
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(QJsonDocument(QJsonArray{ asset("Only", 1.0, 2.0) }).toJson())));
    QCOMPARE(_manager->currentIndex(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_startGrouping.*Invalid for assets size")));
    _manager->setEnableGroupPicturesPerAsset(true);
    QVERIFY(!_manager->enableGroupPicturesPerAsset());
    QCOMPARE(_manager->currentIndex(), -1);
    // The parameter already held no group: nothing was written to the camera.
    QTest::qWait(500);
    QCOMPARE(_groupWrites(), QStringList());
}

void GroupPicturesPerAssetTest::withoutACameraNothingIsAvailable()
{
    QVERIFY(_s->connect(false));
    QTRY_VERIFY(_s->manager());
    QVERIFY(!_manager->available());
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(threeAssets())));
    _manager->setCurrentIndex(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_getFactGroupPicturesPerAsset")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_startGrouping.*image group fact nullptr")));
    _manager->setEnableGroupPicturesPerAsset(true);
    QVERIFY(!_manager->enableGroupPicturesPerAsset());
    // The reset has no parameter either: the selection stays.
    QCOMPARE(_manager->currentIndex(), 0);
    QVERIFY(_manager->assets()[0]->selected());
}

// Another camera becomes current while grouping runs: grouping stops, and the reset
// works on the camera now current, whose parameter (a stale name from before) is
// emptied; the camera grouping ran on keeps its asset's name.
void GroupPicturesPerAssetTest::anotherCameraStopsGroupingOnTheNewOne()
{
    QVERIFY(_startCamera());
    OrvCameraControl* first = _s->manager()->currentCameraInstance();
    QByteArray depot("Depot");
    depot.append(QByteArray(128 - depot.size(), '\0'));
    _s->paramExt->setValue(101, QStringLiteral("PM_IMAGE_GROUP"), MAV_PARAM_EXT_TYPE_CUSTOM, depot);
    _secondCamera = std::make_unique<FakeCamera>(&_s->fake, 101);
    _secondCamera->setNames("Skyloom Optics", "Survey Cam 2");
    _secondCamera->setDefinitionUri(_http->url(QStringLiteral("/survey2.xml")).toLatin1(), 1);
    _secondCamera->startHeartbeats(200);
    QTRY_COMPARE_WITH_TIMEOUT(_s->manager()->cameras()->count(), 2, 30000);
    auto* second = qobject_cast<OrvCameraControl*>(_s->manager()->cameras()->get(1));
    QVERIFY(second && second != first);
    QTRY_VERIFY_WITH_TIMEOUT(second->imageGroupNameFact() != nullptr, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(second->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Depot"), 30000);
    QCOMPARE(_s->manager()->currentCameraInstance(), first);

    QTRY_VERIFY_WITH_TIMEOUT(_manager->available(), 30000);
    _manager->importAssets(QUrl::fromLocalFile(_writeFile(threeAssets())));
    _manager->setCurrentIndex(1);
    _manager->setEnableGroupPicturesPerAsset(true);
    QTRY_COMPARE_WITH_TIMEOUT(_groupWrites(100), QStringList({ "Tower B" }), 30000);
    QCOMPARE(first->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Tower B"));

    // The cameras take a while to apply a group name: the reset is still unanswered when
    // grouping starts again below.
    _s->paramExt->setWriteAnswer(QStringLiteral("PM_IMAGE_GROUP"), FakeParameterExtServer::InProgressThenAccept);
    _s->paramExt->setResultDelay(300);
    _s->manager()->setCurrentCamera(1, false);
    QCOMPARE(_s->manager()->currentCameraInstance(), second);
    QVERIFY(!_manager->enableGroupPicturesPerAsset());
    QCOMPARE(_manager->currentIndex(), -1);
    QVERIFY(_manager->available());
    QCOMPARE(second->imageGroupNameFact()->rawValue().toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(_groupWrites(101), QStringList({ "" }), 30000);
    QCOMPARE(first->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Tower B"));
    QCOMPARE(_groupWrites(100), QStringList({ "Tower B" }));

    // Grouping on the new camera: only its parameter is written.
    _manager->setCurrentIndex(2);
    _manager->setEnableGroupPicturesPerAsset(true);
    QVERIFY(_manager->enableGroupPicturesPerAsset());
    QTRY_COMPARE_WITH_TIMEOUT(_groupWrites(101), QStringList({ "", "Bridge" }), 30000);
    QCOMPARE(_groupWrites(100), QStringList({ "Tower B" }));
    // The camera's answer to the reset does not undo the asset's name.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(_s->paramExt->value(101, QStringLiteral("PM_IMAGE_GROUP")).bytes), QStringLiteral("Bridge"), 30000);
    QCOMPARE(second->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Bridge"));
    QCOMPARE(first->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Tower B"));
}

QTEST_MAIN(GroupPicturesPerAssetTest)
#include "tst_GroupPicturesPerAsset.moc"

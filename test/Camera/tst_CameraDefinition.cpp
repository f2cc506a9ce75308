#include "CameraTestSupport.h"

#include "FakeFtpServer.h"
#include "Laser.h"
#include "LoopbackHttpServer.h"

#include "GzipBody.h"

// The camera definition file: asked first of the camera's own file server (the fake
// vehicle's FTP server on component 100), then fetched over HTTP from a loopback server
// standing in for the camera's web service, cached in the parameter folder, localised, turned into the
// camera's extended parameters (answered by the fake vehicle's PARAM_EXT server), and its
// exclusions, ranges, conditions and updates applied while values change.
class OrvCameraControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadedOverHttpAndCached();
    void cachedDefinitionMeansNoTraffic();
    void webDefinitionAskedOfTheCameraFirst_data();
    void webDefinitionAskedOfTheCameraFirst();
    void loadedOverMavlinkFtp_data();
    void loadedOverMavlinkFtp();
    void ftpWaitsForTheVehicleRegistry();
    void missingFtpDefinitionIsBounded();
    void oversizedFtpDefinitionIsNotRead_data();
    void oversizedFtpDefinitionIsNotRead();
    void definitionTransferEndsWithTheCamera();
    void deeplyNestedDefinition_data();
    void deeplyNestedDefinition();
    void downloadFailuresAreBounded_data();
    void downloadFailuresAreBounded();
    void definitionUriSchemes_data();
    void definitionUriSchemes();
    void cacheFileNames_data();
    void cacheFileNames();
    void exclusionsFollowValues();
    void rangesFollowConditions();
    void updatesAreCoalesced();
    void laserFromDefinition();
    void localisation_data();
    void localisation();
    void conditions_data();
    void conditions();
    void parameterErrors_data();
    void parameterErrors();

private:
    OrvCameraControl* _start(const QByteArray& uri);
    bool _loaded(OrvCameraControl* camera);
    void _serveValues();
    static QByteArray _fixture();
    // What the station holds in the temporary folder besides its telemetry log.
    QStringList _leftovers() const;

    std::unique_ptr<CameraStation>      _s;
    std::unique_ptr<LoopbackHttpServer> _http;
    std::unique_ptr<FakeFtpServer>      _ftp;           // the camera's file server; has no file unless a test adds one
    QList<int>                          _opensAtWebRequest; // FTP opens the camera had seen at each web request
    QByteArray                          _body;
    int                                 _status = 200;
    QByteArray                          _encoding; // Content-Encoding of the answer, none when empty
    std::unique_ptr<QTemporaryDir>      _tempFolder;    // the temporary folder of the station's downloads
    QByteArray                          _savedTempFolder;
};

namespace {

QByteArray u32(uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

} // namespace

QByteArray OrvCameraControlTest::_fixture()
{
    QFile file(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/testcam.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void OrvCameraControlTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    OrvCameraControl::setTimeScaleForTesting(10);
    // The manager's 10 s of camera silence stay 10 s: scaled down to one second, a busy
    // machine that holds this thread back for a second would remove the camera, delete
    // the control a test holds and make a new one, which fetches its definition again.
    OrvCameraManager::setTimeScaleForTesting(1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void OrvCameraControlTest::init()
{
    _s = std::make_unique<CameraStation>();
    _s->serveConnectSequence();
    _ftp = std::make_unique<FakeFtpServer>(&_s->fake, 100);
    // One handler per message id on the fake: the camera's and the registry's file
    // servers each take the requests for their own component.
    _s->fake.setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [this](int transport, const mavlink_message_t& message) {
        for (FakeFtpServer* server : { _ftp.get(), _s ? _s->registryFtp.get() : nullptr }) {
            if (server) {
                server->handle(transport, message);
            }
        }
    });
    _opensAtWebRequest.clear();
    _body = _fixture();
    QVERIFY(!_body.isEmpty());
    _status = 200;
    _encoding.clear();
    _http = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) {
        _opensAtWebRequest << _ftp->requestCount(MavlinkFTP::kCmdOpenFileRO);
        LoopbackHttpServer::Response response;
        response.status = _status;
        response.body = _body;
        if (!_encoding.isEmpty()) {
            response.headers.append({ "Content-Encoding", _encoding });
        }
        return response;
    });
    QVERIFY(_http->isListening());
    _s->f.host.nam = QSharedPointer<QNetworkAccessManager>::create();
    // What the downloads leave in the temporary folder is seen in one of the test's own.
    _tempFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(_tempFolder->isValid());
    _savedTempFolder = qgetenv("TMPDIR");
    qputenv("TMPDIR", _tempFolder->path().toLocal8Bit());
}

void OrvCameraControlTest::cleanup()
{
    _ftp.reset();
    _s.reset();
    _http.reset();
    OrvCameraManager::setTimeScaleForTesting(1);
    if (_savedTempFolder.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", _savedTempFolder);
    }
    _tempFolder.reset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void OrvCameraControlTest::_serveValues()
{
    serveTestCameraValues(*_s->paramExt);
}

OrvCameraControl* OrvCameraControlTest::_start(const QByteArray& uri)
{
    _s->camera->setDefinitionUri(uri, 12);
    _serveValues();
    if (!_s->connect()) {
        return nullptr;
    }
    return _s->waitForCamera();
}

QStringList OrvCameraControlTest::_leftovers() const
{
    QStringList found = QDir(_tempFolder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    found.erase(std::remove_if(found.begin(), found.end(), [](const QString& name) { return name.endsWith(QLatin1String(".mavlink")); }),
                found.end());
    return found;
}

bool OrvCameraControlTest::_loaded(OrvCameraControl* camera)
{
    return testCameraDefinitionLoaded(_s->vehicle, camera);
}

void OrvCameraControlTest::loadedOverHttpAndCached()
{
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/defs/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(!camera->isBasic(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QCOMPARE(_http->requests.count(), 1);
    QCOMPARE(_http->requests.first().path, QByteArray("/defs/cam.xml"));
    // The camera's file server was asked first and had no such file.
    QCOMPARE(_opensAtWebRequest, QList<int>({ 1 }));
    QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    QCOMPARE(camera->vendor(), QStringLiteral("Skyloom Optics"));
    QCOMPARE(camera->version(), 12);
    QCOMPARE(camera->priority(), 2);
    // control="0" keeps CAM_MODE out of the settings; "false" does not.
    QCOMPARE(camera->cameraSettings(), QStringList({ "CAM_EXPMODE", "CAM_EV", "CAM_ISO", "CAM_SHUTTERSPD", "CAM_PHOTOFMT",
                                                     "CAM_PHOTOQUAL", "CAM_VIDRES", "CAM_IMGDEST", "CAM_LASER", "CAM_VND_1" }));
    // Photo mode hides the video resolution; automatic exposure hides ISO and shutter.
    QCOMPARE(camera->activeSettings(), QStringList({ "CAM_EXPMODE", "CAM_EV", "CAM_PHOTOFMT", "CAM_PHOTOQUAL",
                                                     "CAM_IMGDEST", "CAM_LASER", "CAM_VND_1" }));
    QVERIFY(camera->hasStorageSelector());
    QVERIFY(camera->evFact());
    QVERIFY(!camera->isoFact());
    QVERIFY(camera->getFact(QStringLiteral("CAM_ISO")));
    QVERIFY(camera->modeFact());
    QCOMPARE(camera->getFact(QStringLiteral("CAM_EV"))->rawMax().toDouble(), 2.0);
    // The cache holds the body as received plus one newline.
    const QString cache = camera->cacheFile();
    QCOMPARE(cache, _s->parameterFolder() + QStringLiteral("/cam_012.xml"));
    QFile file(cache);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), _body + "\n");
}

void OrvCameraControlTest::cachedDefinitionMeansNoTraffic()
{
    QDir().mkpath(_s->parameterFolder());
    QFile file(_s->parameterFolder() + QStringLiteral("/cam_012.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(_body);
    file.close();
    const QDateTime written = QFileInfo(file).lastModified();
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QVERIFY(camera->definitionCached());
    QVERIFY(!camera->isBasic());
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QTest::qWait(300);
    QVERIFY(_http->requests.isEmpty());
    QVERIFY(_ftp->requests().isEmpty());
    QCOMPARE(QFileInfo(file).lastModified(), written);
    // A new definition version is another file: the old copy is not used.
    QCOMPARE(OrvCameraControl::definitionCacheFile(_s->parameterFolder(), QStringLiteral("http://x/cam.xml"), 13),
             _s->parameterFolder() + QStringLiteral("/cam_013.xml"));
}

void OrvCameraControlTest::webDefinitionAskedOfTheCameraFirst_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("cameraHasIt");
    QTest::newRow("http, on the camera") << "http" << true;
    QTest::newRow("https, on the camera") << "https" << true;
    QTest::newRow("http, not on the camera") << "http" << false;
}

// A web address is asked of the camera's file server first, by its last segment; only
// when the camera has no such file does the web get asked.
void OrvCameraControlTest::webDefinitionAskedOfTheCameraFirst()
{
    QFETCH(QString, scheme);
    QFETCH(bool, cameraHasIt);
    if (cameraHasIt) {
        _ftp->addFile(QStringLiteral("cam.xml"), _body);
    }
    QString uri = _http->url(QStringLiteral("/defs/cam.xml"));
    uri.replace(QRegularExpression(QStringLiteral("^http")), scheme);
    OrvCameraControl* camera = _start(uri.toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
    for (const FakeFtpServer::ReceivedRequest& r : _ftp->requests()) {
        if (r.opcode == MavlinkFTP::kCmdOpenFileRO) {
            QCOMPARE(r.targetComponent, uint8_t(100));
            QCOMPARE(r.data, QByteArray("cam.xml"));
        }
    }
    QTest::qWait(300);
    QCOMPARE(_http->requests.count(), cameraHasIt ? 0 : 1);
    QFile file(camera->cacheFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The web body is cached with a newline added; the camera's file as it came.
    QCOMPARE(file.readAll(), cameraHasIt ? _body : _body + "\n");
}

void OrvCameraControlTest::loadedOverMavlinkFtp_data()
{
    QTest::addColumn<QString>("uri");
    QTest::newRow("folders before the name") << "mavlinkftp://camera/defs/cam.xml";
    QTest::newRow("name only") << "mavlinkftp://cam.xml";
}

// A definition the camera names as its own comes from its file server over MAVLink FTP,
// is parsed and cached as a web download is, and never touches the web.
void OrvCameraControlTest::loadedOverMavlinkFtp()
{
    QFETCH(QString, uri);
    FakeFtpServer& ftp = *_ftp;
    ftp.addFile(QStringLiteral("cam.xml"), _body);
    OrvCameraControl* camera = _start(uri.toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(!camera->isBasic(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    QCOMPARE(camera->version(), 12);
    QVERIFY(_http->requests.isEmpty());
    QCOMPARE(ftp.requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
    const FakeFtpServer::ReceivedRequest open = [&ftp]() {
        for (const FakeFtpServer::ReceivedRequest& r : ftp.requests()) {
            if (r.opcode == MavlinkFTP::kCmdOpenFileRO) {
                return r;
            }
        }
        return FakeFtpServer::ReceivedRequest{};
    }();
    QCOMPARE(open.targetComponent, uint8_t(100));
    QCOMPARE(open.data, QByteArray("cam.xml"));
    QFile file(camera->cacheFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), _body);
}

// The vehicle's registry comes over the same file transfer during the connect
// sequence: the camera asks for its definition only once the registry is loaded, and
// the waiting costs none of its bounded attempts.
void OrvCameraControlTest::ftpWaitsForTheVehicleRegistry()
{
    _ftp->addFile(QStringLiteral("cam.xml"), _body);
    _s->camera->setDefinitionUri("mavlinkftp://camera/cam.xml", 12);
    _serveValues();
    Vehicle* vehicle = _s->connect(false);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->registryLoaded(), 15000);
    vehicle->setRegistryLoaded(false);
    _s->camera->startHeartbeats(200);
    OrvCameraControl* camera = _s->waitForCamera();
    QVERIFY(camera);
    // Well past the attempts' bound at the test's time scale (a poll every 25 ms).
    QTest::qWait(1500);
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 0);
    QVERIFY(camera->isBasic());
    QVERIFY(_http->requests.isEmpty());
    vehicle->setRegistryLoaded(true);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
    QVERIFY(_http->requests.isEmpty());
}

// A definition the camera's file server does not have is asked for a bounded number of
// times; the camera stays basic and nothing is cached.
void OrvCameraControlTest::missingFtpDefinitionIsBounded()
{
    FakeFtpServer& ftp = *_ftp;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Giving up fetching the camera definition after 6 attempts")));
    OrvCameraControl* camera = _start("mavlinkftp://camera/cam.xml");
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(ftp.requestCount(MavlinkFTP::kCmdOpenFileRO) >= 2, 8000);
    QTest::qWait(3000);
    const int opens = ftp.requestCount(MavlinkFTP::kCmdOpenFileRO);
    QVERIFY2(opens <= OrvCameraControl::kMaxDefinitionAttempts, qPrintable(QString::number(opens)));
    QTest::qWait(1500);
    QCOMPARE(ftp.requestCount(MavlinkFTP::kCmdOpenFileRO), opens);
    QVERIFY(camera->isBasic());
    QVERIFY(!QFile::exists(camera->cacheFile()));
    QVERIFY(_http->requests.isEmpty());
}

void OrvCameraControlTest::oversizedFtpDefinitionIsNotRead_data()
{
    QTest::addColumn<bool>("webAddress");
    QTest::addColumn<uint32_t>("announced");
    QTest::newRow("camera's own address, 4 GiB") << false << 0xffffffffu;
    QTest::newRow("camera's own address, a byte over the cap") << false << uint32_t(OrvCameraControl::kMaxDefinitionBytes + 1);
    // The web's copy is fetched instead.
    QTest::newRow("web address, 4 GiB") << true << 0xffffffffu;
}

// The camera's file server announces the definition larger than the station takes and
// would serve it for ever: none of it is read and nothing of it stays on disk. A
// definition at the camera's own address is not asked for again.
void OrvCameraControlTest::oversizedFtpDefinitionIsNotRead()
{
    QFETCH(bool, webAddress);
    QFETCH(uint32_t, announced);
    _ftp->addEndlessFile(QStringLiteral("cam.xml"), announced);
    if (!webAddress) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Camera definition not fetched, the camera announces it larger than")));
    }
    OrvCameraControl* camera = _start(webAddress ? _http->url(QStringLiteral("/defs/cam.xml")).toLatin1() : QByteArray("mavlinkftp://camera/cam.xml"));
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_ftp->requestCount(MavlinkFTP::kCmdTerminateSession) >= 1, 8000);
    if (webAddress) {
        QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
        QCOMPARE(_http->requests.count(), 1);
    } else {
        // Well past the attempts' bound at the test's time scale.
        QTest::qWait(1500);
        QVERIFY(camera->isBasic());
        QVERIFY(!QFile::exists(camera->cacheFile()));
        QVERIFY(_http->requests.isEmpty());
    }
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
    QCOMPARE(_ftp->bytesServed(), qint64(0));
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdBurstReadFile), 0);
    QCOMPARE(_leftovers(), QStringList());
}

// The camera goes away while its definition still comes: the transfer is ended and its
// folder goes with the camera.
void OrvCameraControlTest::definitionTransferEndsWithTheCamera()
{
    OrvCameraManager::setTimeScaleForTesting(10);
    _ftp->addEndlessFile(QStringLiteral("cam.xml"), 500000);
    _ftp->stallAfterBytes = 20000;
    OrvCameraControl* camera = _start("mavlinkftp://camera/cam.xml");
    QVERIFY(camera);
    QPointer<OrvCameraControl> guard(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_ftp->bytesServed() >= 20000, 8000);
    QCOMPARE(_leftovers().count(), 1);
    _s->camera->stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_ftp->requestCount(MavlinkFTP::kCmdTerminateSession) >= 1, 5000);
    QCOMPARE(_leftovers(), QStringList());
}

void OrvCameraControlTest::deeplyNestedDefinition_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("loads");
    // The nesting sits in an element the camera does not read, beside a whole definition.
    QTest::newRow("1,000 levels") << 1000 << true;
    QTest::newRow("120,000 levels") << 120000 << false;
}

// A "camera" at component 100 that sends a definition nested past what the DOM parser's
// recursion survives: the definition is refused with a reason before any DOM is built,
// and the station goes on (the camera stays basic).
void OrvCameraControlTest::deeplyNestedDefinition()
{
    QFETCH(int, levels);
    QFETCH(bool, loads);
    QByteArray nesting;
    nesting.reserve(levels * 7);
    for (int i = 0; i < levels; ++i) {
        nesting += "<n>";
    }
    for (int i = 0; i < levels; ++i) {
        nesting += "</n>";
    }
    QByteArray body = _body;
    const int end = body.lastIndexOf("</mavlinkcamera>");
    QVERIFY(end > 0);
    body.insert(end, "<unused>" + nesting + "</unused>");
    _ftp->addFile(QStringLiteral("cam.xml"), body);
    if (!loads) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Camera definition refused: .*more than 1024 levels deep")));
    }
    OrvCameraControl* camera = _start("mavlinkftp://camera/cam.xml");
    QVERIFY(camera);
    if (loads) {
        QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 15000);
        QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO) >= 1, 15000);
        // The whole file is read, refused, and not asked for again.
        QTest::qWait(3000);
        QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
        QVERIFY(camera->isBasic());
        QVERIFY(!QFile::exists(camera->cacheFile()));
    }
}

void OrvCameraControlTest::downloadFailuresAreBounded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("retried");
    QTest::newRow("404") << 404 << QByteArray("not here") << QByteArray() << true;
    QTest::newRow("200, empty body") << 200 << QByteArray() << QByteArray() << true;
    QTest::newRow("oversize") << 200 << QByteArray(int(OrvCameraControl::kMaxDefinitionBytes) + 4096, 'x') << QByteArray() << true;
    // 64 KiB on the wire that inflate to 64 MiB: stopped at the cap as it inflates.
    QTest::newRow("gzip bomb") << 200 << gzipped(QByteArray(64 * 1024 * 1024, '<')) << QByteArray("gzip") << true;
    // A definition that arrives but does not parse leaves the camera basic; it is not asked again.
    QTest::newRow("bad XML") << 200 << QByteArray("<mavlinkcamera><definition version=\"1\">") << QByteArray() << false;
}

void OrvCameraControlTest::downloadFailuresAreBounded()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, retried);
    _status = status;
    _body = body;
    _encoding = encoding;
    if (!retried) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unable to parse camera definition file on line:")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(".")));
    }
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    // Attempts alternate between the two transports with pauses (scaled here); they end.
    QTRY_VERIFY_WITH_TIMEOUT(_http->requests.count() >= (retried ? 2 : 1), 8000);
    QTest::qWait(8000);
    const int requests = _http->requests.count();
    QVERIFY2(requests <= OrvCameraControl::kMaxDefinitionAttempts, qPrintable(QString::number(requests)));
    QTest::qWait(2000);
    QCOMPARE(_http->requests.count(), requests);
    QVERIFY(camera->isBasic());
    QVERIFY(!QFile::exists(camera->cacheFile()));
}

void OrvCameraControlTest::definitionUriSchemes_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http") << "http://127.0.0.1/cam.xml" << true;
    QTest::newRow("https") << "https://127.0.0.1/cam.xml" << true;
    QTest::newRow("mavlinkftp") << "mavlinkftp://cam.xml" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/cam.xml" << false;
    QTest::newRow("no scheme") << "/etc/cam.xml" << false;
}

void OrvCameraControlTest::definitionUriSchemes()
{
    QFETCH(QString, uri);
    QFETCH(bool, allowed);
    QCOMPARE(OrvCameraControl::definitionUriAllowed(uri), allowed);
}

void OrvCameraControlTest::cacheFileNames_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("http") << "http://127.0.0.1/a/b/cam.xml" << 12 << "cam_012.xml";
    QTest::newRow("ends in a slash") << "http://127.0.0.1/a/" << 5 << "_005.xml";
    QTest::newRow("mavlinkftp") << "mavlinkftp://deep/dir/camera.xml" << 7 << "camera_007.xml";
    QTest::newRow("odd characters") << "http://h/x%20y;rm -rf.xml" << 1 << "x_20y_rm_-rf_001.xml";
    QTest::newRow("dots") << "http://h/...xml" << 3 << "__003.xml";
}

void OrvCameraControlTest::cacheFileNames()
{
    QFETCH(QString, uri);
    QFETCH(int, version);
    QFETCH(QString, name);
    QCOMPARE(OrvCameraControl::definitionCacheFile(QStringLiteral("/params"), uri, version), QStringLiteral("/params/") + name);
}

void OrvCameraControlTest::exclusionsFollowValues()
{
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    QSignalSpy active(camera, &OrvCameraControl::activeSettingsChanged);
    QSignalSpy ready(camera, &OrvCameraControl::parametersReady);
    // Manual exposure on the camera: ISO and shutter come in, EV goes.
    _s->paramExt->setValue(100, QStringLiteral("CAM_EXPMODE"), MAV_PARAM_EXT_TYPE_UINT32, u32(1));
    camera->getFact(QStringLiteral("CAM_EXPMODE"))->setRawValue(1);
    QTRY_VERIFY_WITH_TIMEOUT(camera->activeSettings().contains(QStringLiteral("CAM_ISO")), 3000);
    QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_EV")));
    QVERIFY(!camera->evFact());
    QVERIFY(camera->isoFact());
    QVERIFY(!camera->getFact(QStringLiteral("CAM_EV"))->controlVisible());
    QVERIFY(active.count() >= 1);
    QVERIFY(ready.count() >= 1);
    QCOMPARE(camera->exposureMode(), OrvCameraControl::EXPOSURE_MANUAL);
    // The same list again emits nothing.
    const int before = active.count();
    camera->getFact(QStringLiteral("CAM_EXPMODE"))->setRawValue(1);
    QTest::qWait(100);
    QCOMPARE(active.count(), before);
}

void OrvCameraControlTest::rangesFollowConditions()
{
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    Fact* quality = camera->getFact(QStringLiteral("CAM_PHOTOQUAL"));
    // JPEG in photo mode limits the quality choices (the loaded values hold the range).
    QCOMPARE(quality->enumStrings(), QStringList({ "Fine", "Normal" }));
    // RAW has no range for the quality: the full list comes back.
    camera->getFact(QStringLiteral("CAM_PHOTOFMT"))->setRawValue(1);
    QTRY_COMPARE_WITH_TIMEOUT(quality->enumStrings(), QStringList({ "Super Fine", "Fine", "Normal", "Basic" }), 2000);
    camera->getFact(QStringLiteral("CAM_PHOTOFMT"))->setRawValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(quality->enumStrings(), QStringList({ "Fine", "Normal" }), 2000);
    // The range's condition names CAM_MODE: a change there re-evaluates it.
    camera->getFact(QStringLiteral("CAM_MODE"))->setRawValue(1);
    QTRY_COMPARE_WITH_TIMEOUT(quality->enumStrings(), QStringList({ "Super Fine", "Fine", "Normal", "Basic" }), 2000);
}

void OrvCameraControlTest::updatesAreCoalesced()
{
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    // The real 500 ms here: the camera's answers to the writes arrive within it.
    OrvCameraControl::setTimeScaleForTesting(1);
    const int reads = _s->paramExt->readCount(QStringLiteral("CAM_SHUTTERSPD"));
    Fact* mode = camera->getFact(QStringLiteral("CAM_MODE"));
    mode->setRawValue(1);
    mode->setRawValue(0);
    mode->setRawValue(1);
    QTest::qWait(300);
    QCOMPARE(_s->paramExt->readCount(QStringLiteral("CAM_SHUTTERSPD")), reads);
    // One re-read 500 ms after the changes.
    QTRY_COMPARE_WITH_TIMEOUT(_s->paramExt->readCount(QStringLiteral("CAM_SHUTTERSPD")), reads + 1, 3000);
    QTest::qWait(1000);
    OrvCameraControl::setTimeScaleForTesting(10);
    QCOMPARE(_s->paramExt->readCount(QStringLiteral("CAM_SHUTTERSPD")), reads + 1);
}

void OrvCameraControlTest::laserFromDefinition()
{
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(camera->laserUiAdapter(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    LaserUiAdapter* laser = camera->laserUiAdapter();
    QTRY_VERIFY_WITH_TIMEOUT(!laser->firing() && !laser->inProgress(), 3000);
    QVERIFY(!laser->armed());
    // The safety reads Disarmed: the dialog opens, the confirmation writes nothing.
    laser->toggle();
    QVERIFY(laser->showDialog());
    laser->confirm();
    QTest::qWait(200);
    QCOMPARE(_s->paramExt->setCount(QStringLiteral("CAM_LASER")), 0);
    // Armed on the camera: the laser is switched on by PARAM_EXT_SET with the text's value.
    camera->getFact(QStringLiteral("CAM_VND_1"))->setRawValue(1);
    QTRY_VERIFY_WITH_TIMEOUT(laser->armed(), 3000);
    laser->toggle();
    laser->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_s->paramExt->setCount(QStringLiteral("CAM_LASER")), 1, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(laser->firing(), 3000);
    QCOMPARE(laser->stateText(), QStringLiteral("FIRING"));
}

void OrvCameraControlTest::localisation_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("expected");
    const QString deDe = QStringLiteral("de_DE,fr_FR");
    QTest::newRow("en_US untouched") << "en_US" << deDe << "Exposure Mode";
    QTest::newRow("exact de_DE") << "de_DE" << deDe << "Belichtungsmodus";
    QTest::newRow("language pass de_AT") << "de_AT" << deDe << "Belichtungsmodus";
    QTest::newRow("DE_de matches exactly") << "de_DE" << QStringLiteral("DE_de") << "Belichtungsmodus";
    QTest::newRow("de-DE not in the language pass") << "de_AT" << QStringLiteral("de-DE") << "Exposure Mode";
    QTest::newRow("pt_BR falls back to pt_PT") << "pt_BR" << QStringLiteral("pt_PT") << "Belichtungsmodus";
    QTest::newRow("no match") << "ja_JP" << deDe << "Exposure Mode";
}

void OrvCameraControlTest::localisation()
{
    QFETCH(QString, locale);
    QFETCH(QString, names);
    QFETCH(QString, expected);
    OrvCameraControl* camera = _start(QByteArray());
    QVERIFY(camera);
    QByteArray locales;
    for (const QString& name : names.split(QLatin1Char(','))) {
        const QByteArray translated = name.startsWith(QLatin1String("fr")) ? "Mode d'exposition" : "Belichtungsmodus";
        locales += "<locale name=\"" + name.toLatin1() + "\"><strings original=\"Exposure Mode\" translated=\"" + translated
                   + "\"/></locale>";
    }
    QByteArray bytes = "<mavlinkcamera><definition version=\"1\"><model>m</model><vendor>v</vendor></definition>"
                       "<parameters><parameter name=\"CAM_EXPMODE\" type=\"uint32\"><description>Exposure Mode</description>"
                       "</parameter><parameter name=\"CAM_X\" type=\"uint32\" note=\"Exposure Mode Extra\">"
                       "<description>Exposure Mode Extra</description></parameter></parameters>"
                       "<localization>" + locales + "</localization></mavlinkcamera>";
    QLocale::setDefault(QLocale(locale));
    QVERIFY(camera->_handleLocalization(bytes));
    QVERIFY(bytes.contains(">" + expected.toUtf8() + "<"));
    // Only the whole text or quoted value is replaced, never a longer one holding it.
    QVERIFY(bytes.contains(">Exposure Mode Extra<"));
    QVERIFY(bytes.contains("\"Exposure Mode Extra\""));
    // Not well-formed: refused.
    QByteArray broken = "<a><b></a>";
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unable to parse camera definition file on line:")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(".")));
    QVERIFY(!camera->_handleLocalization(broken));
}

void OrvCameraControlTest::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("iso");
    QTest::addColumn<bool>("result");
    QTest::newRow("empty") << "" << 0 << 100 << true;
    QTest::newRow("AND, 800 sorts after 100") << "CAM_MODE=1 AND CAM_ISO>100" << 1 << 800 << true;
    QTest::newRow("AND, 1600 sorts after 100") << "CAM_MODE=1 AND CAM_ISO>100" << 1 << 1600 << true;
    QTest::newRow("AND, 50 sorts after 100") << "CAM_MODE=1 AND CAM_ISO>100" << 1 << 50 << true;
    QTest::newRow("AND, 0 sorts before") << "CAM_MODE=1 AND CAM_ISO>100" << 1 << 0 << false;
    QTest::newRow("AND, first false") << "CAM_MODE=1 AND CAM_ISO>100" << 2 << 800 << false;
    QTest::newRow("lower-case or") << "CAM_MODE=1 or CAM_ISO=400" << 0 << 400 << true;
    QTest::newRow("XOR reads as OR") << "CAM_MODE=1 XOR CAM_ISO=400" << 0 << 400 << true;
    QTest::newRow("no precedence") << "CAM_MODE=1 OR CAM_ISO=400 AND CAM_MODE=0" << 1 << 100 << false;
    QTest::newRow("not equal") << "CAM_ISO!=400" << 0 << 100 << true;
    QTest::newRow("smaller") << "CAM_ISO<2" << 0 << 100 << true;
    QTest::newRow(">= splits at =") << "CAM_EV>=1" << 0 << 100 << false;
    QTest::newRow("unknown parameter") << "CAM_NOPE=1" << 0 << 100 << false;
    QTest::newRow("extra spaces") << "CAM_MODE=1  AND   CAM_ISO=100" << 1 << 100 << true;
}

void OrvCameraControlTest::conditions()
{
    QFETCH(QString, condition);
    QFETCH(int, mode);
    QFETCH(int, iso);
    QFETCH(bool, result);
    OrvCameraControl* camera = _start(_http->url(QStringLiteral("/cam.xml")).toLatin1());
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(_loaded(camera), 8000);
    camera->getFact(QStringLiteral("CAM_MODE"))->setRawValue(mode);
    camera->getFact(QStringLiteral("CAM_ISO"))->setRawValue(iso);
    if (condition.contains(QLatin1String("CAM_EV>")) || condition.contains(QLatin1String("CAM_NOPE"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid condition parameter:")));
    }
    QCOMPARE(camera->_processCondition(condition), result);
}

void OrvCameraControlTest::parameterErrors_data()
{
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<QByteArray>("constants");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("message");
    const QByteArray constants = "<definition version=\"3\"><model>m</model><vendor>v</vendor></definition>";
    QTest::newRow("without vendor") << QByteArray() << QByteArray("<definition version=\"3\"><model>m</model></definition>") << false
                                    << QStringList() << "Unable to load camera constants";
    QTest::newRow("type in any case") << QByteArray("<parameter name=\"A\" type=\"uInT8\"><description>a</description></parameter>")
                                      << constants << true << QStringList({ "A" }) << "";
    QTest::newRow("unknown type") << QByteArray("<parameter name=\"A\" type=\"UInt128\"><description>a</description></parameter>")
                                  << constants << false << QStringList({ "A" }) << "Unknown type for parameter A";
    QTest::newRow("read and write only") << QByteArray("<parameter name=\"A\" type=\"uint8\" readonly=\"1\" writeonly=\"1\"><description>a</description></parameter>")
                                         << constants << true << QStringList({ "A" }) << "Parameter A cannot be both read only and write only";
    QTest::newRow("no description") << QByteArray("<parameter name=\"A\" type=\"uint8\"/>") << constants << false
                                    << QStringList({ "A" }) << "Parameter A missing parameter description";
    QTest::newRow("malformed option") << QByteArray("<parameter name=\"A\" type=\"uint8\"><description>a</description><options><option value=\"1\"/></options></parameter>")
                                      << constants << false << QStringList({ "A" }) << "Malformed option for parameter A";
    QTest::newRow("bad range value keeps labels paired")
        << QByteArray("<parameter name=\"A\" type=\"uint8\"><description>a</description><options><option name=\"x\" value=\"0\">"
                      "<parameterranges><parameterrange parameter=\"B\"><roption name=\"one\" value=\"1\"/><roption name=\"bad\" value=\"zz\"/>"
                      "<roption name=\"three\" value=\"3\"/></parameterrange></parameterranges></option></options></parameter>"
                      "<parameter name=\"B\" type=\"uint8\"><description>b</description><options><option name=\"one\" value=\"1\"/>"
                      "<option name=\"two\" value=\"2\"/><option name=\"three\" value=\"3\"/></options></parameter>")
        << constants << true << QStringList({ "A", "B" }) << "Invalid roption value";
    // Each value shown would be a string of that many digits.
    QTest::newRow("decimal places past the most")
        << QByteArray("<parameter name=\"A\" type=\"float\" decimalPlaces=\"1693965333\"><description>a</description></parameter>")
        << constants << true << QStringList({ "A" }) << "";
}

void OrvCameraControlTest::parameterErrors()
{
    QFETCH(QByteArray, parameters);
    QFETCH(QByteArray, constants);
    QFETCH(bool, loads);
    QFETCH(QStringList, settings);
    QFETCH(QString, message);
    OrvCameraControl* camera = _start(QByteArray());
    QVERIFY(camera);
    QByteArray bytes = "<mavlinkcamera>" + constants + "<parameters>" + parameters + "</parameters></mavlinkcamera>";
    if (!message.isEmpty()) {
        QTest::ignoreMessage(message.startsWith(QLatin1String("Unable")) || message.startsWith(QLatin1String("Invalid"))
                                 ? QtWarningMsg : QtCriticalMsg,
                             QRegularExpression(QRegularExpression::escape(message)));
    }
    QCOMPARE(camera->_loadCameraDefinitionFile(bytes), loads);
    QCOMPARE(camera->cameraSettings(), settings);
    if (QTest::currentDataTag() == QLatin1String("read and write only")) {
        Fact* fact = camera->getFact(QStringLiteral("A"));
        QVERIFY(fact);
        QVERIFY(fact->metaData()->readOnly());
        QVERIFY(fact->metaData()->writeOnly());
    }
    if (QTest::currentDataTag() == QLatin1String("decimal places past the most")) {
        QCOMPARE(camera->getFact(QStringLiteral("A"))->metaData()->decimalPlaces(), FactMetaData::kMaxDecimalPlaces);
    }
    if (QTest::currentDataTag() == QLatin1String("bad range value keeps labels paired")) {
        QCOMPARE(camera->getFact(QStringLiteral("B"))->enumStrings(), QStringList({ "one", "three" }));
        QCOMPARE(camera->getFact(QStringLiteral("B"))->enumValues(), QVariantList({ 1, 3 }));
    }
}

QTEST_MAIN(OrvCameraControlTest)
#include "tst_CameraDefinition.moc"

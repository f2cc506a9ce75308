/*
 * Drives the camera control and the camera manager through a fresh station with a fake camera for
 * each test. A test first shapes the fake camera (flags, names, answers, streams), then starts it
 * through `_startCamera()`, because the control takes what it knows from messages that arrive
 * during discovery. After that it calls the control, or feeds it messages directly, and compares
 * the commands the fake camera received with text of the form `command:param1,...,param7`. Since
 * messages travel over a socket and timers are scaled, expected results are polled with a timeout,
 * while expected silence is checked after a fixed wait. Two static time scales outlive a station,
 * so they are set again before each test.
 */
#include "CameraTestSupport.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include "MetaObjectTable.h"

// The camera control and its manager against the fake camera on component 100 of a
// fake vehicle over UDP loopback: discovery, the published surface, capture commands
// and their results, storage, streams, tracking and the photo log.
class CameraControlTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, whereas `init()` and `cleanup()` surround each test and each
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    void surfaceInMetaObjectOrder();
    void capabilityFlags_data();
    void capabilityFlags();
    void discoveryFromCameraComponentsOnly_data();
    void discoveryFromCameraComponentsOnly();
    void informationWithoutHeartbeatMakesNothing();
    void silentCameraIsAskedAtEachHeartbeat();
    void basicCameraStartsAndReportsStorage();
    void captureStatusRefreshesStorage();
    void takePhotoParameters_data();
    void takePhotoParameters();
    void photoOnGroundStationOnly_data();
    void photoOnGroundStationOnly();
    void stationPhotoPerNewTimeLapsePhoto();
    void zoomIsClampedAndQuiet_data();
    void zoomIsClampedAndQuiet();
    void videoStartAndStop();
    void unsupportedVideoStartIsShownOnce();
    void storageRequestGivesUpAfterTwoRetries();
    void refusedResetDoesNotBlockCapture_data();
    void refusedResetDoesNotBlockCapture();
    void modeRequestAndRestore_data();
    void modeRequestAndRestore();
    void streamsAndSelection();
    void fieldOfViewFromSensorAndZoom();
    void trackingRectangleOncePointHitsDetection();
    void trackerDetectionsOfOneFrameBounded();
    void manualTrackerControlIsPaced();
    void trackingImageStatusModes();
    void missingPhotosRequestedWhileArmed();
    void photoLogIsPerCameraAndBounded();
    void photoLogSurvivesARestart();
    void flightUidFromFileUrl_data();
    void flightUidFromFileUrl();
    void photoLogEntriesMustDecodeWhole();
    void firmwareVersionText();
    void cameraRemovedAfterSilence();
    void downloadStatusText_data();
    void downloadStatusText();
    void imageCapturedSignals();
    void velocityLimitsInSlowMode_data();
    void velocityLimitsInSlowMode();
    void velocityLimitsOutlivesItsCamera();

private:
    // Owns the whole setup of one test. Control pointers that tests hold belong to the program's
    // side and must not be used after the station is reset or the camera is removed.
    std::unique_ptr<CameraStation> _s;
    // Returns null when the connection or the discovery fails, so each caller checks the result
    // with QVERIFY before using it.
    OrvCameraControl* _startCamera();
};

void CameraControlTest::initTestCase()
{
    // Registered at run time so that the type can be carried by queued signals and recorded by
    // signal spies.
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    // Shortens the control's own waits: a delay of 5 s takes 0.5 s at a scale of 10.
    OrvCameraControl::setTimeScaleForTesting(10);
}

void CameraControlTest::init()
{
    // The manager's 10 s of camera silence stay 10 s: scaled down to one second, a busy
    // machine that holds this thread back for a second would remove the camera (and
    // delete the control a test holds) and make it anew. Only the tests of the silence
    // scale it.
    OrvCameraManager::setTimeScaleForTesting(1);
    // Set again here because `photoLogSurvivesARestart()` puts this static scale to 1, which would
    // otherwise slow down the tests after it.
    OrvCameraControl::setTimeScaleForTesting(10);
    // Built after both scales are set, so that timers started during construction already see
    // them.
    _s = std::make_unique<CameraStation>();
}

void CameraControlTest::cleanup()
{
    // Qt Test calls this after a failed test as well, so a station never leaks into the next one.
    // It also ends the fake camera's traffic.
    _s.reset();
}

OrvCameraControl* CameraControlTest::_startCamera()
{
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer, so
    // failure is passed on as null instead.
    if (!_s->connect()) {
        return nullptr;
    }
    return _s->waitForCamera();
}

// Pins the names and the order of what the control publishes to QML and to other users of its meta
// object. Adding, removing, renaming or moving a property, signal or enum fails here, so such a
// change has to be made in these tables on purpose.
void CameraControlTest::surfaceInMetaObjectOrder()
{
    // The static meta object is enough; no camera has to be discovered for this test.
    const QMetaObject& mo = OrvCameraControl::staticMetaObject;
    static const char* const kProperties[] = {
        "version", "modelName", "vendor", "firmwareVersion", "focalLength", "sensorSize", "resolution", "capturesVideo",
        "capturesPhotos", "hasModes", "hasZoom", "hasFocus", "hasVideoStream", "hasTracking", "hasTrackingGeoStatus",
        "photosInVideoMode", "videoInPhotoMode", "isBasic", "batteryRemaining", "batteryRemainingStr", "paramComplete",
        "zoomLevel", "focusLevel", "hfov", "currentFov", "exposureFact", "evFact", "isoFact", "shutterSpeedFact",
        "apertureFact", "wbFact", "modeFact", "laserFact", "streamFact", "nucFact", "neutralFact", "WirisThermalExpo",
        "WirisThermalUnits", "imageGroupNameFact", "isIsrCamera", "isNextvisionCamera", "isUSBCamera", "streamParameterExt",
        "meteringMode", "exposureMode", "spotPoint", "cameraSettings", "activeSettings", "hasStorageSelector", "videoStatus",
        "photoStatus", "cameraMode", "photoLapse", "photoLapseCount", "photoMode", "currentStream", "autoStream", "streams",
        "currentStreamInstance", "thermalStreamInstance", "recordTime", "recordTimeStr", "streamLabels", "thermalMode",
        "thermalOpacity", "trackingEnabled", "zoomMode", "trackingStatus", "trackingCoordinate", "trackingDistance",
        "trackingImageStatus", "trackingImageRect", "trackerDetections", "GPOIEnabled", "adaptiveGimbalRate", "storages",
        "usbStickIndex", "cameraIndex", "storageIndex", "allUsbStorageEmpty", "allNonUsbStorageEmpty", "gcsStorageEmpty",
        "photosRequestProgressStatus", "uiShutterMode", "laser",
    };
    QStringList properties;
    // Starting at the offset leaves out inherited entries such as `objectName`.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); i++) {
        properties << QString::fromLatin1(mo.property(i).name());
    }
    QStringList expected;
    for (const char* name : kProperties) {
        expected << QString::fromLatin1(name);
    }
    // Compares whole lists, so order counts as much as content.
    QCOMPARE(properties, expected);
    // Constant properties have no change signal to bind to, so QML reads them once; these three
    // must stay that way.
    for (const char* constant : { "zoomMode", "trackingStatus", "adaptiveGimbalRate" }) {
        QVERIFY2(mo.property(mo.indexOfProperty(constant)).isConstant(), constant);
    }

    static const char* const kSignals[] = {
        "infoChanged()", "videoStatusChanged()", "photoStatusChanged()", "photoModeChanged()", "photoLapseChanged()",
        "photoLapseCountChanged()", "cameraModeChanged()", "uiShutterModeChanged()", "activeSettingsChanged()",
        "cameraSettingsChanged()", "batteryRemainingChanged()", "dataReady(QByteArray)", "parametersReady()",
        "parameterError(Fact*,ParameterError)", "zoomLevelChanged()", "focusLevelChanged()", "hfovChanged()",
        "currentFovChanged()", "streamsChanged()", "currentStreamChanged()", "thermalStreamChanged()", "autoStreamChanged()",
        "recordTimeChanged()", "streamLabelsChanged()", "thermalModeChanged()", "thermalOpacityChanged()",
        "meteringModeChanged()", "exposureModeChanged()", "spotPointChanged()", "trackingEnabledChanged()",
        "storagesChanged()", "gcsStorageEmptyChanged()", "trackingCoordinateChanged()", "trackingDistanceChanged()",
        "trackingImageStatusChanged()", "trackerDetectionsChanged()", "photosRequestProgressStatusChanged()",
        "GPOIEnabledChanged()", "cameraControlReady(OrvCameraControl*)", "laserChanged()",
    };
    QStringList signalList;
    QStringList slotList;
    QStringList invokables;
    // Signals, slots and invokable methods share one index range in the meta object and are told
    // apart by their method type.
    for (int i = mo.methodOffset(); i < mo.methodCount(); i++) {
        const QMetaMethod m = mo.method(i);
        const QString sig = QString::fromLatin1(m.methodSignature());
        if (m.methodType() == QMetaMethod::Signal) {
            signalList << sig;
        } else if (m.methodType() == QMetaMethod::Slot) {
            slotList << sig;
        } else {
            // Neither signal nor slot: within this range that leaves methods marked Q_INVOKABLE.
            invokables << sig;
        }
    }
    QStringList expectedSignals;
    for (const char* s : kSignals) {
        expectedSignals << QString::fromLatin1(s);
    }
    QCOMPARE(signalList, expectedSignals);
    // Slots are pinned by their count and by the first and last signature, not by a full table. A
    // swap of two slots in the middle would pass.
    QCOMPARE(slotList.size(), 24);
    QCOMPARE(slotList.first(), QStringLiteral("trackerControlManual(double,double)"));
    QCOMPARE(slotList.last(), QStringLiteral("_updateGcsStorageEmpty()"));
    QCOMPARE(invokables.size(), 23);
    // Both call forms need an entry of their own, as the meta object looks methods up by full
    // signature. Each counts as one of the 23.
    QVERIFY(invokables.contains(QStringLiteral("formatCard()")));
    QVERIFY(invokables.contains(QStringLiteral("formatCard(int)")));

    QStringList enums;
    for (int i = mo.enumeratorOffset(); i < mo.enumeratorCount(); i++) {
        enums << QString::fromLatin1(mo.enumerator(i).name());
    }
    QCOMPARE(enums, QStringList({ "CameraMode", "VideoStatus", "PhotoStatus", "PhotoMode", "MeteringMode", "ExposureMode",
                                  "ThermalViewMode", "ParameterError", "TrackingStatus", "ZoomMode" }));
    // Enum values are numbers that QML and stored or transmitted data may rely on, so two of them
    // are fixed here by value.
    QCOMPARE(OrvCameraControl::VIDEO_CAPTURE_STATUS_UNDEFINED, 255);
    QCOMPARE(OrvCameraControl::TRACKING_POINT, 8);
}

// Each row names the properties that must be true; the test expects all other checked properties
// to be false. The row `0x143` is 1 + 2 + 64 + 256, four bits for its four properties.
void CameraControlTest::capabilityFlags_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QStringList>("trueProperties");
    const QStringList all = { "capturesVideo", "capturesPhotos", "hasModes", "hasZoom", "hasFocus", "hasVideoStream",
                              "hasTracking", "hasTrackingGeoStatus", "photosInVideoMode", "videoInPhotoMode",
                              "isIsrCamera", "isNextvisionCamera", "isUSBCamera" };
    Q_UNUSED(all)
    QTest::newRow("0x143") << 0x143u << "Skyloom Test" << QStringList({ "capturesVideo", "capturesPhotos", "hasZoom", "hasVideoStream" });
    // Several independent bits in one row show that each reaches its own property without touching
    // the others. Video, photo and zoom bits are absent and have to read false.
    QTest::newRow("modes, focus, both ways") << uint(CAMERA_CAP_FLAGS_HAS_MODES | CAMERA_CAP_FLAGS_HAS_BASIC_FOCUS
                                                    | CAMERA_CAP_FLAGS_CAN_CAPTURE_IMAGE_IN_VIDEO_MODE | CAMERA_CAP_FLAGS_CAN_CAPTURE_VIDEO_IN_IMAGE_MODE
                                                    | CAMERA_CAP_FLAGS_HAS_TRACKING_GEO_STATUS)
                                             << "Skyloom Test"
                                             << QStringList({ "hasModes", "hasFocus", "hasTrackingGeoStatus", "photosInVideoMode", "videoInPhotoMode" });
    // Point tracking alone is enough for `hasTracking`; the rectangle bit is not needed.
    QTest::newRow("tracking point sets the status, not a flag getter") << uint(CAMERA_CAP_FLAGS_HAS_TRACKING_POINT) << "x"
                                                                         << QStringList({ "hasTracking" });
    // With flags at 0 these properties can come from the vendor text only. The name is found
    // inside a longer text and in lower case, and it sets both the general and the specific
    // property.
    QTest::newRow("nextvision in lower case") << 0u << "acme nextvision" << QStringList({ "isIsrCamera", "isNextvisionCamera" });
    // Sets the general property without the Nextvision one, so the two must not be merged.
    QTest::newRow("AVT") << 0u << "AVT Systems" << QStringList({ "isIsrCamera" });
    QTest::newRow("usb camera") << 0u << "generic usb camera" << QStringList({ "isUSBCamera" });
}

void CameraControlTest::capabilityFlags()
{
    QFETCH(uint, flags);
    QFETCH(QString, vendor);
    QFETCH(QStringList, trueProperties);
    // Has to come before `_startCamera()`, since the flags and names travel in the camera
    // information that discovery asks for.
    _s->camera->setFlags(flags);
    _s->camera->setNames(vendor.toLatin1(), "Model");
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    for (const char* name : { "capturesVideo", "capturesPhotos", "hasModes", "hasZoom", "hasFocus", "hasVideoStream",
                              "hasTracking", "hasTrackingGeoStatus", "photosInVideoMode", "videoInPhotoMode",
                              "isIsrCamera", "isNextvisionCamera", "isUSBCamera" }) {
        // Compares in both directions, so a property that is wrongly true fails just like one that
        // is missing.
        QCOMPARE(camera->property(name).toBool(), trueProperties.contains(QString::fromLatin1(name)));
    }
    QCOMPARE(camera->vendor(), vendor);
}

// Rows sit on both sides of each limit of the accepted range, 100 to 105, so an off-by-one at
// either end shows.
void CameraControlTest::discoveryFromCameraComponentsOnly_data()
{
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("camera");
    QTest::newRow("99") << 99 << false;
    QTest::newRow("100") << 100 << true;
    QTest::newRow("105") << 105 << true;
    QTest::newRow("106") << 106 << false;
}

void CameraControlTest::discoveryFromCameraComponentsOnly()
{
    QFETCH(int, component);
    QFETCH(bool, camera);
    // The old camera has to go first. A plain assignment would build the new one while the old one
    // is still attached to the same fake vehicle.
    _s->camera.reset();
    _s->camera = std::make_unique<FakeCamera>(&_s->fake, component);
    QVERIFY(_s->connect());
    // For a camera this waits until the first request arrives. For another component the list is
    // empty from the start and the line passes at once, so the wait below gives an unwanted
    // request time to show up.
    QTRY_COMPARE_WITH_TIMEOUT(_s->camera->commands(MAV_CMD_REQUEST_CAMERA_INFORMATION).isEmpty(), !camera, 3000);
    QTest::qWait(300);
    QCOMPARE(_s->manager()->cameras()->count(), camera ? 1 : 0);
    if (camera) {
        // One request for the first heartbeat; later heartbeats within 10 s ask nothing.
        QCOMPARE(_s->camera->commands(MAV_CMD_REQUEST_CAMERA_INFORMATION).count(), 1);
        QCOMPARE(_s->camera->commands(MAV_CMD_REQUEST_CAMERA_INFORMATION).first().param1, 1.0f);
        // The control must carry the component it was discovered on, not a fixed 100.
        QCOMPARE(_s->manager()->currentCameraInstance()->compID(), component);
    }
}

// Camera information on its own must not create a control; the heartbeat is what starts discovery.
void CameraControlTest::informationWithoutHeartbeatMakesNothing()
{
    // The argument false leaves the camera's heartbeats out, so the information below arrives from
    // a component the manager has not heard.
    QVERIFY(_s->connect(false));
    _s->camera->sendCameraInformation();
    // There is no event to wait for when nothing should happen, so the test gives the message a
    // fixed time to be handled.
    QTest::qWait(300);
    QCOMPARE(_s->manager()->cameras()->count(), 0);
    // Another system's camera is not this vehicle's.
    FakeVehicle other(9, 1);
    const int t = other.addUdpTransport(0);
    QVERIFY(t >= 0);
    QCOMPARE(_s->manager()->cameras()->count(), 0);
}

// A camera that sends heartbeats but never answers the information request must be asked again.
// The test tells apart three things: the request received by the camera, the queue giving up on
// it, and the heartbeat that triggers the next one.
void CameraControlTest::silentCameraIsAskedAtEachHeartbeat()
{
    // The manager's ten seconds, scaled ten times.
    OrvCameraManager::setTimeScaleForTesting(10);
    FakeCamera::Answer silent;
    // The fake still records a silent command; it only withholds the answer. That is why requests
    // can be counted here.
    silent.silent = true;
    _s->camera->setAnswer(MAV_CMD_REQUEST_CAMERA_INFORMATION, silent);
    QVERIFY(_s->connect(false));
    // Created before the first heartbeat so that no result is missed. Field 2 of a result is the
    // command and field 4 tells that no answer came.
    QSignalSpy results(&_s->f.protocol, &MAVLinkProtocol::mavCommandResult);
    auto requests = [this]() { return _s->camera->commands(MAV_CMD_REQUEST_CAMERA_INFORMATION).count(); };
    // Requests the queue gave up on for want of an answer; until then a repeat is refused.
    auto unanswered = [&results]() {
        int count = 0;
        for (const QList<QVariant>& result : qAsConst(results)) {
            // The comparison binds tighter than `&&`, and both bind tighter than `?:`, so 1 is
            // added only for an unanswered information request.
            count += result.at(2).value<MAV_CMD>() == MAV_CMD_REQUEST_CAMERA_INFORMATION && result.at(4).toBool() ? 1 : 0;
        }
        return count;
    };
    // Sends one heartbeat each time the polling macro evaluates it, then looks at the count. The
    // request it causes is usually seen at a later evaluation. The count does not run past the
    // expected number meanwhile, because a repeat is refused while the first request is still
    // open.
    auto heartbeatAsks = [&](int count) {
        _s->camera->sendHeartbeat();
        return requests() == count;
    };

    _s->camera->sendHeartbeat();
    QTRY_COMPARE_WITH_TIMEOUT(requests(), 1, 3000);
    // Waits for the queue to give up; before that, a further request would be refused and the next
    // step could not be told from a manager that never asks.
    QTRY_COMPARE_WITH_TIMEOUT(unanswered(), 1, 3000);
    // Once ten seconds have passed since the first heartbeat, a heartbeat asks again ...
    QTRY_VERIFY_WITH_TIMEOUT(heartbeatAsks(2), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(unanswered(), 2, 3000);
    // ... and so does the very next one: the pause is not counted again from a request.
    _s->camera->sendHeartbeat();
    // A single heartbeat is enough here, with no polling of `heartbeatAsks()`: the pause runs from
    // the first heartbeat, not from the latest request.
    QTRY_COMPARE_WITH_TIMEOUT(requests(), 3, 5000);
    QCOMPARE(_s->manager()->cameras()->count(), 0);
}

// Follows start-up of a camera without a definition file to its end and checks the values each
// answer leaves behind.
void CameraControlTest::basicCameraStartsAndReportsStorage()
{
    QVERIFY(_s->connect());
    QSignalSpy current(nullptr, nullptr);
    OrvCameraControl* camera = _s->waitForCamera();
    QVERIFY(camera);
    QVERIFY(camera->isBasic());
    // Such a camera has no parameters to load, so it must count as complete; otherwise users that
    // wait for the parameters would wait for ever.
    QVERIFY(camera->paramComplete());
    QCOMPARE(camera->modelName(), QStringLiteral("TestCam"));
    QCOMPARE(_s->manager()->cameraLabels(), QStringList({ "TestCam" }));
    // Settings first, then the storages, then the capture status.
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_PHOTO, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->storages()->count(), 1, 3000);
    auto* storage = camera->storages()->value<OrvCameraStorageInfo*>(0);
    QCOMPARE(storage->name(), QStringLiteral("SD card"));
    QCOMPARE(storage->storageFreeStr(), QStringLiteral("15.00 GB"));
    // The first two indices point at the single storage, an SD card; -1 stands for no USB stick
    // present.
    QCOMPARE(camera->storageIndex(), 0);
    QCOMPARE(camera->cameraIndex(), 0);
    QCOMPARE(camera->usbStickIndex(), -1);
    // The photo status becomes idle only through the capture status, the last of the start-up
    // answers. Other tests wait for this state because `takePhoto()` is refused without it.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    // Storage id 0 asks for all storages, and the 1 in the second place is the request itself.
    // `value(0)` gives an empty string instead of a crash if nothing was sent.
    QCOMPARE(cameraCommands(*_s->camera, { MAV_CMD_REQUEST_STORAGE_INFORMATION }).value(0), QStringLiteral("525:0,1,0,0,0,0,0"));
    QCOMPARE(cameraCommands(*_s->camera, { MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS }).value(0), QStringLiteral("527:1,0,0,0,0,0,0"));
    // The lambda is called on the spot and hands over a zeroed message with a single field set, so
    // the other battery fields cannot hold random values.
    camera->handleBatteryStatus([] { mavlink_battery_status_t b{}; b.battery_remaining = 42; return b; }());
    QCOMPARE(camera->batteryRemainingStr(), QStringLiteral("42 %"));
}

void CameraControlTest::captureStatusRefreshesStorage()
{
    // A capture status of a camera with storages asks for them again a moment later.
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->storages()->count(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 15000);
    // Lets requests left over from start-up run out, so that the count taken next rises only
    // through the reports below.
    QTest::qWait(500);
    const int before = _s->camera->commands(MAV_CMD_REQUEST_STORAGE_INFORMATION).count();
    // The reports are handed straight to the control, which avoids the fake camera's own timing.
    // Two in a row also cover a second report arriving while the refresh of the first is still
    // due.
    camera->handleCaptureStatus([] { mavlink_camera_capture_status_t c{}; return c; }());
    camera->handleCaptureStatus([] { mavlink_camera_capture_status_t c{}; return c; }());
    // Only growth is required, not an exact number, since the queue may repeat a request on a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(_s->camera->commands(MAV_CMD_REQUEST_STORAGE_INFORMATION).count() > before, 15000);
    QCOMPARE(cameraCommands(*_s->camera, { MAV_CMD_REQUEST_STORAGE_INFORMATION }).last(), QStringLiteral("525:0,1,0,0,0,0,0"));
}

// The second, third and fourth parameters are interval, number of photos and sequence number. A
// single photo sends interval 0, count 1 and a number that rises from 1 to 2; a time lapse sends
// 3.5 s and 7 photos with sequence number 0 both times.
void CameraControlTest::takePhotoParameters_data()
{
    QTest::addColumn<int>("photoMode");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("single: sequence numbers from 1") << int(OrvCameraControl::PHOTO_CAPTURE_SINGLE)
                                                     << QStringList({ "2000:0,0,1,1,0,0,0", "2000:0,0,1,2,0,0,0" });
    QTest::newRow("time lapse: interval and count") << int(OrvCameraControl::PHOTO_CAPTURE_TIMELAPSE)
                                                    << QStringList({ "2000:0,3.5,7,0,0,0,0", "2000:0,3.5,7,0,0,0,0" });
}

void CameraControlTest::takePhotoParameters()
{
    QFETCH(int, photoMode);
    QFETCH(QStringList, sent);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    // Interval and count are set in both rows, which shows that single mode ignores them: its row
    // still expects 0 and 1.
    camera->setPhotoLapse(3.5);
    camera->setPhotoLapseCount(7);
    camera->setPhotoMode(static_cast<OrvCameraControl::PhotoMode>(photoMode));
    QVERIFY(camera->takePhoto());
    // The status changes at the call itself, before any answer. This closes the gap in which a
    // second press could send a second command.
    QCOMPARE(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IN_PROGRESS);
    // Not idle: refused.
    QVERIFY(!camera->takePhoto());
    // Idle comes back with the camera's answer; only then is the next photo accepted.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    QVERIFY(camera->takePhoto());
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_IMAGE_START_CAPTURE }), sent, 3000);
    // A single photo in progress cannot be stopped like a time lapse.
    QVERIFY(!camera->stopTakePhoto());
    // The photos reach the photo log.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 2, 3000);
}

void CameraControlTest::photoOnGroundStationOnly_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("still saved") << true;
    QTest::newRow("no still") << false;
}

// The station's still goes to the program's media manager through the vehicle host: in
// the station's photo folder, named by the time stamp.
void CameraControlTest::photoOnGroundStationOnly()
{
    QFETCH(bool, saved);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    // Both settings are needed: the first allows stills on the station, the second takes the
    // camera out of it.
    _s->settings.videoSettings()->storeOnGCS()->setRawValue(true);
    _s->manager()->setStoreOnBoard(false);
    _s->f.host.stationPhotoResult = saved;
    if (!saved) {
        // Must be registered before the call that logs the warning. Qt Test fails the test if the
        // message never comes, so this also checks that the failure is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_takePhotoGCS.*Error taking photo on GCS, mediaManager nullptr")));
    }
    QVERIFY(camera->takePhoto());
    // No camera answer would ever bring the status back from in progress, so it has to remain idle
    // in the failing row too.
    QCOMPARE(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE);
    QCOMPARE(_s->f.host.stationPhotos.count(), 1);
    const QString folder = _s->settings.appSettings()->gcsPhotoSavePath();
    QVERIFY(!folder.isEmpty());
    // The folder must exist by the time the host is asked, as the host receives just a path and a
    // name.
    QVERIFY(QDir(folder).exists());
    QCOMPARE(_s->f.host.stationPhotos[0].value(0), folder);
    // Expects year-month-day, an underscore, then hours, minutes, seconds and three digits of
    // milliseconds, with hyphens and no file extension. The milliseconds keep two stills of one
    // second apart, and there is no colon, which some file systems refuse.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}$"))
                 .match(_s->f.host.stationPhotos[0].value(1)).hasMatch(),
             qPrintable(_s->f.host.stationPhotos[0].value(1)));
    QTest::qWait(200);
    QVERIFY(_s->camera->commands(MAV_CMD_IMAGE_START_CAPTURE).isEmpty());
}

// While the camera runs a time lapse the station takes a still of its own for each new
// photo the camera counts, not for every status report.
void CameraControlTest::stationPhotoPerNewTimeLapsePhoto()
{
    // The six reports below give two stills. Count 0 is the start, 1 is new, the next two repeat
    // 1, and 2 is new even though the camera is idle between two shots. Count 3 is new as well but
    // belongs to a single photo and adds nothing.
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    _s->f.host.stationPhotos.clear();
    const auto status = [](int imageStatus, int32_t count) {
        // Zeroed first, so that fields the test does not set, such as the recording state, are the
        // same in each report.
        mavlink_camera_capture_status_t c{};
        c.image_status = static_cast<uint8_t>(imageStatus);
        c.image_count = count;
        return c;
    };
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS, 0));
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS, 1));
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IDLE, 1));
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS, 1));
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IDLE, 2));
    // A single photo is the camera's alone.
    camera->handleCaptureStatus(status(OrvCameraControl::PHOTO_CAPTURE_IN_PROGRESS, 3));
    QCOMPARE(_s->f.host.stationPhotos.count(), 2);
    for (const QStringList& photo : _s->f.host.stationPhotos) {
        QCOMPARE(photo.value(0), _s->settings.appSettings()->gcsPhotoSavePath());
    }
}

// The first parameter, 2, selects zoom as a percentage of the full range, which is why the level
// is held between 0 and 100: 150 becomes 100 and -3 becomes 0, while 42.5 passes with its
// fraction.
void CameraControlTest::zoomIsClampedAndQuiet_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("sent");
    QTest::newRow("150") << 150.0 << "531:2,100,0,0,0,0,0";
    QTest::newRow("-3") << -3.0 << "531:2,0,0,0,0,0,0";
    QTest::newRow("42.5") << 42.5 << "531:2,42.5,0,0,0,0,0";
}

void CameraControlTest::zoomIsClampedAndQuiet()
{
    QFETCH(double, level);
    QFETCH(QString, sent);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    FakeCamera::Answer denied;
    // Refusing the command is the case of interest: zoom is sent often while a user moves it, and
    // a message for each refusal would flood the screen.
    denied.result = MAV_RESULT_DENIED;
    _s->camera->setAnswer(MAV_CMD_SET_CAMERA_ZOOM, denied);
    // The spy has to exist before the command is sent, or a quick result could be missed.
    QSignalSpy errors(&_s->f.protocol, &MAVLinkProtocol::mavCommandResult);
    camera->setZoomLevel(level);
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_SET_CAMERA_ZOOM }), QStringList({ sent }), 2000);
    // A result has to come back before the host's messages are looked at, otherwise the empty list
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 2000);
    // A refused zoom shows nothing to the user.
    QVERIFY(_s->f.host.messages.isEmpty());
}

// Walks through the states of a recording: refused in photo mode, mode change, start, second start
// refused, stop. Every change goes through an undefined state until the camera reports.
void CameraControlTest::videoStartAndStop()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_PHOTO, 3000);
    // In photo mode a camera that cannot record there refuses.
    QVERIFY(!camera->startVideo());
    camera->setVideoMode();
    // The requested mode is not assumed. It stays undefined until the camera's settings confirm
    // it, so the next line has to poll.
    QCOMPARE(camera->cameraMode(), OrvCameraControl::CAM_MODE_UNDEFINED);
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_VIDEO, 3000);
    QCOMPARE(camera->uiShutterMode(), OrvCameraControl::CAM_MODE_VIDEO);
    QVERIFY(camera->startVideo());
    // Same rule for the recording: the state is unknown between the command and the camera's
    // report.
    QCOMPARE(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_UNDEFINED);
    QTRY_COMPARE_WITH_TIMEOUT(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_RUNNING, 3000);
    QVERIFY(_s->camera->recording());
    // A second start while recording is refused and must not restart it.
    QVERIFY(!camera->startVideo());
    // Toggling while the recording runs has to take the stop branch.
    QVERIFY(camera->toggleVideo());
    QTRY_COMPARE_WITH_TIMEOUT(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_STOPPED, 3000);
    QVERIFY(!_s->camera->recording());
    // Stopping clears the time, so the next recording does not begin with the old value.
    QCOMPARE(camera->recordTime(), 0u);
    QCOMPARE(camera->recordTimeStr(), QStringLiteral("00:00:00"));
}

void CameraControlTest::unsupportedVideoStartIsShownOnce()
{
    // Without the flag for modes the control works as photo and video at once, so `startVideo()`
    // is accepted without a mode change.
    _s->camera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_CAPTURE_IMAGE);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    FakeCamera::Answer unsupported;
    unsupported.result = MAV_RESULT_UNSUPPORTED;
    _s->camera->setAnswer(MAV_CMD_VIDEO_START_CAPTURE, unsupported);
    // Has to be awaited: the mode is undefined before this, and the start could be refused on the
    // station instead of by the camera.
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_PHOTO_AND_VIDEO, 3000);
    QVERIFY(camera->startVideo());
    // The refusal must end the undefined state; otherwise the user could not start again.
    QTRY_COMPARE_WITH_TIMEOUT(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_STOPPED, 3000);
    // Leaves time for a second message to arrive, which the count below would catch.
    QTest::qWait(200);
    int shown = 0;
    for (const RecordingVehicleHost::Message& m : qAsConst(_s->f.host.messages)) {
        // Only this exact text counts, so other messages of the station do not disturb the result.
        shown += m.text == QLatin1String("Camera: Action not supported.") ? 1 : 0;
    }
    QCOMPARE(shown, 1);
}

void CameraControlTest::storageRequestGivesUpAfterTwoRetries()
{
    FakeCamera::Answer silent;
    silent.silent = true;
    // Set before the camera starts, because the storage requests are part of start-up.
    _s->camera->setAnswer(MAV_CMD_REQUEST_STORAGE_INFORMATION, silent);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // Each request is sent by the queue up to its own retry count; the camera asks twice more.
    const int perRequest = MAVLinkProtocol::commandRetryCount(MAV_CMD_REQUEST_STORAGE_INFORMATION);
    QTest::ignoreMessage(QtDebugMsg, "Giving up requesting storage status");
    // One request and two repeats make three, each sent `perRequest` times: hence `3 * perRequest`
    // as the lower limit.
    QTRY_COMPARE_WITH_TIMEOUT(_s->camera->commands(MAV_CMD_REQUEST_STORAGE_INFORMATION).count() >= 3 * perRequest, true, 8000);
    // Long enough for any further repeat to show, which turns the upper limit below into a proof
    // that asking has stopped.
    QTest::qWait(1500);
    // The first request of the manager (100 ms after the camera became current) and the
    // start-up's request each give up after two repeats.
    QVERIFY(_s->camera->commands(MAV_CMD_REQUEST_STORAGE_INFORMATION).count() <= 6 * perRequest);
    QCOMPARE(camera->storages()->count(), 0);
}

// A reset blocks photos while it runs. Each outcome has to lift that block, a refusal and a
// missing answer included, or the camera could not be used until it is discovered again.
void CameraControlTest::refusedResetDoesNotBlockCapture_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("silent");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED) << false;
    QTest::newRow("denied") << int(MAV_RESULT_DENIED) << false;
    QTest::newRow("failed") << int(MAV_RESULT_FAILED) << false;
    // The result is of no meaning in this row, since a silent answer is never sent.
    QTest::newRow("no answer") << int(MAV_RESULT_ACCEPTED) << true;
}

void CameraControlTest::refusedResetDoesNotBlockCapture()
{
    QFETCH(int, result);
    QFETCH(bool, silent);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    FakeCamera::Answer answer;
    answer.result = static_cast<MAV_RESULT>(result);
    answer.silent = silent;
    _s->camera->setAnswer(MAV_CMD_RESET_CAMERA_SETTINGS, answer);
    camera->resetSettings();
    // The block starts with the call, not with the camera's answer, so no photo can slip in
    // between.
    QVERIFY(camera->resetting());
    QVERIFY(!camera->takePhoto());
    // In the silent row this waits until the command queue has given up, which explains the longer
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!camera->resetting(), 5000);
    QCOMPARE(cameraCommands(*_s->camera, { MAV_CMD_RESET_CAMERA_SETTINGS }).value(0), QStringLiteral("529:1,0,0,0,0,0,0"));
    QVERIFY(camera->takePhoto());
}

// The rows separate three paths. Acceptance leaves the mode to the camera's report, a failure
// brings back the mode from before the request, and a refusal leaves it undefined.
void CameraControlTest::modeRequestAndRestore_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("after");
    QTest::newRow("accepted: the camera's report decides") << int(MAV_RESULT_ACCEPTED) << int(OrvCameraControl::CAM_MODE_VIDEO);
    QTest::newRow("failed: restored") << int(MAV_RESULT_FAILED) << int(OrvCameraControl::CAM_MODE_PHOTO);
    QTest::newRow("denied: nothing restored") << int(MAV_RESULT_DENIED) << int(OrvCameraControl::CAM_MODE_UNDEFINED);
}

void CameraControlTest::modeRequestAndRestore()
{
    QFETCH(int, result);
    QFETCH(int, after);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_PHOTO, 3000);
    // The mode it is in: nothing is sent.
    camera->setPhotoMode();
    // Gives a needless command time to arrive before its absence is checked.
    QTest::qWait(100);
    QVERIFY(_s->camera->commands(MAV_CMD_SET_CAMERA_MODE).isEmpty());
    FakeCamera::Answer answer;
    answer.result = static_cast<MAV_RESULT>(result);
    _s->camera->setAnswer(MAV_CMD_SET_CAMERA_MODE, answer);
    if (result == MAV_RESULT_DENIED) {
        // Settings requests would bring the photo mode back; keep them unanswered.
        FakeCamera::Answer silent;
        silent.silent = true;
        _s->camera->setAnswer(MAV_CMD_REQUEST_CAMERA_SETTINGS, silent);
    }
    // From photo mode this asks for video, the 1 in the second parameter of the expected command.
    camera->toggleMode();
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_SET_CAMERA_MODE }), QStringList({ "530:0,1,0,0,0,0,0" }), 2000);
    // The old mode is dropped at the request, so finding photo mode in the failed row means that
    // it was restored and not merely left alone.
    QTRY_COMPARE_WITH_TIMEOUT(int(camera->cameraMode()), after, 3000);
    QTest::qWait(300);
    // The undefined state is also passed through on the way to the other results, so the value is
    // checked again after a pause to show that it stays.
    QCOMPARE(int(camera->cameraMode()), after);
}

void CameraControlTest::streamsAndSelection()
{
    FakeCamera::Stream thermal;
    thermal.id = 2;
    thermal.name = "Thermal";
    // The thermal flag, not the name, decides how this stream is used.
    thermal.flags = VIDEO_STREAM_STATUS_FLAGS_RUNNING | VIDEO_STREAM_STATUS_FLAGS_THERMAL;
    thermal.uri = "rtsp://127.0.0.1:8554/ir";
    FakeCamera::Stream wide;
    wide.id = 3;
    wide.name = "Wide";
    // An address with a scheme that is no video stream, used below to check what is handed on.
    wide.uri = "file:///etc/passwd";
    // The default stream comes first and carries id 1. Labels skip the thermal stream, so
    // positions in the label list and in the stream list differ from here on.
    _s->camera->setStreams({ FakeCamera::Stream(), thermal, wide });
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->streams()->count(), 3, 4000);
    QVERIFY(camera->autoStream());
    // Thermal streams are found, never offered as a choice.
    QCOMPARE(camera->streamLabels(), QStringList({ "Main", "Wide" }));
    QVERIFY(camera->thermalStreamInstance());
    QCOMPARE(camera->thermalStreamInstance()->streamID(), 2);
    QCOMPARE(camera->currentStreamInstance()->uri(), QStringLiteral("rtsp://127.0.0.1:8554/main"));
    // A stream address the video manager does not play is not handed on.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Stream address refused")));
    // Reading the address is what logs the warning expected above. The stream itself stays in the
    // list, just with an empty address.
    QCOMPARE(camera->streams()->value<OrvVideoStreamInfo*>(2)->uri(), QString());
    // Lets the streaming commands of start-up run out before they are counted.
    QTest::qWait(300);
    const int before = _s->camera->commands(MAV_CMD_VIDEO_START_STREAMING).count();
    // Index 0 is already current and 5 lies past the two labels; neither may send anything or move
    // the selection.
    camera->setCurrentStream(0);
    camera->setCurrentStream(5);
    QTest::qWait(100);
    QCOMPARE(_s->camera->commands(MAV_CMD_VIDEO_START_STREAMING).count(), before);
    // Made after the two ignored calls, so that the one signal counted belongs to the real change.
    QSignalSpy changed(_s->manager(), &OrvCameraManager::streamChanged);
    // Index 1 refers to the labels, where it means `Wide`, not to the stream list, where it would
    // be the thermal stream. Hence stream 1 is stopped and stream 3, not 2, is started.
    camera->setCurrentStream(1);
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lastCommand(*_s->camera, MAV_CMD_VIDEO_STOP_STREAMING), QStringLiteral("2503:1,0,0,0,0,0,0"), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(lastCommand(*_s->camera, MAV_CMD_VIDEO_START_STREAMING), QStringLiteral("2502:3,0,0,0,0,0,0"), 2000);
    // The RTSP override of the video settings wins over the camera's address.
    _s->settings.videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceRTSP));
    // Created after the source was switched, so it records what the new URL causes and not the
    // switch itself.
    QSignalSpy info(camera->streams()->value<OrvVideoStreamInfo*>(0), &OrvVideoStreamInfo::infoChanged);
    _s->settings.videoSettings()->rtspUrl()->setRawValue(QStringLiteral("rtsp://127.0.0.1:9554/override"));
    QVERIFY(info.count() >= 1);
    QCOMPARE(camera->streams()->value<OrvVideoStreamInfo*>(0)->uri(), QStringLiteral("rtsp://127.0.0.1:9554/override"));
}

void CameraControlTest::fieldOfViewFromSensorAndZoom()
{
    // Changed before the start, because focal length and sensor size are part of the camera
    // information.
    _s->camera->info().focal_length = 10;
    _s->camera->info().sensor_size_h = 10;
    _s->camera->info().sensor_size_v = 5;
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // The second half of the test takes the angle from the current stream, so that stream has to
    // be known before the settings are handled.
    QTRY_VERIFY_WITH_TIMEOUT(camera->currentStreamInstance(), 4000);
    mavlink_camera_settings_t settings{};
    settings.zoomLevel = 2;
    settings.mode_id = CAMERA_MODE_IMAGE;
    camera->handleSettings(settings);
    // The full angle is 2 · atan(10 / (2 · 10)) = 53.13 degrees, and a zoom of 2 halves it to
    // 26.565.
    QVERIFY(qAbs(camera->currentFov().width() - 26.565) < 0.01);
    // Below zoom 1 the stream's field of view decides.
    settings.zoomLevel = 0.5f;
    camera->handleSettings(settings);
    QCOMPARE(camera->zoomLevel(), 0.5);
    QCOMPARE(camera->currentFov().width(), 60.0);
    // The height follows from the stream's picture size: 60 / (1920 / 1080) = 33.75 degrees. The
    // sensor's ratio of 2 to 1 would give 30, so the two sources cannot be confused.
    QVERIFY(qAbs(camera->currentFov().height() - 60.0 / (1920.0 / 1080.0)) < 1e-9);
    // Non-finite or tiny zoom levels are ignored.
    settings.zoomLevel = NAN;
    camera->handleSettings(settings);
    settings.zoomLevel = 0.0005f;
    camera->handleSettings(settings);
    QCOMPARE(camera->zoomLevel(), 0.5);
}

void CameraControlTest::trackingRectangleOncePointHitsDetection()
{
    _s->camera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_TRACKING_RECTANGLE | CAMERA_CAP_FLAGS_HAS_TRACKING_POINT);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QVERIFY(camera->hasTracking());
    // The status is a set of bits: tracking in general plus one bit for each supported kind.
    QCOMPARE(int(camera->trackingStatus()), int(OrvCameraControl::TRACKING_SUPPORTED | OrvCameraControl::TRACKING_RECTANGLE | OrvCameraControl::TRACKING_POINT));
    camera->startTracking(QRectF(0.25, 0.25, 0.5, 0.25));
    // The same rectangle a second time must not restart the tracker, so one command is expected
    // from two calls.
    camera->startTracking(QRectF(0.25, 0.25, 0.5, 0.25));
    // The control takes origin and size but sends two corners: 0.25 + 0.5 = 0.75 and 0.25 + 0.25 =
    // 0.5.
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_CAMERA_TRACK_RECTANGLE }), QStringList({ "2005:0.25,0.25,0.75,0.5,0,0,0" }), 2000);
    // Accepted rectangles ask for the image status at 2 Hz.
    QTRY_COMPARE_WITH_TIMEOUT(_s->camera->trackingIntervalUs(), 500000, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(camera->trackingImageStatus(), 3000);
    // Detections: the first box that strictly holds the point is tracked as a rectangle.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    // Box corners come in ten-thousandths of the picture: 1000 to 5000 is 0.1 to 0.5, and the
    // second box spans 0.2 to 0.6. Both contain the point 0.3, 0.3, so the order of arrival
    // decides and the first box is sent.
    _s->camera->sendTrackerDetection(now, 7, 1000, 1000, 5000, 5000);
    _s->camera->sendTrackerDetection(now, 8, 2000, 2000, 6000, 6000, 1);  // from the autopilot component
    // Both boxes must be in the list before the point is tracked, otherwise the point could miss
    // or hit the wrong one.
    QTRY_COMPARE_WITH_TIMEOUT(camera->trackerDetections()->count(), 2, 2000);
    camera->startTracking(QPointF(0.3, 0.3), 0.05);
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_CAMERA_TRACK_RECTANGLE }).count(), 2, 2000);
    QCOMPARE(lastCommand(*_s->camera, MAV_CMD_CAMERA_TRACK_RECTANGLE), QStringLiteral("2005:0.1,0.1,0.5,0.5,0,0,0"));
    QVERIFY(_s->camera->commands(MAV_CMD_CAMERA_TRACK_POINT).isEmpty());
    // On a box edge is no hit: a point is tracked.
    camera->startTracking(QPointF(0.6, 0.7), 0.05);
    // With no box hit, the position and the radius go out unchanged in the point command.
    QTRY_COMPARE_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_CAMERA_TRACK_POINT }), QStringList({ "2004:0.6,0.7,0.05,0,0,0,0" }), 2000);
    // A newer detector frame replaces the older detections; stale ones expire.
    _s->camera->sendTrackerDetection(now + 1000, 9, 100, 100, 200, 200);
    QTRY_COMPARE_WITH_TIMEOUT(camera->trackerDetections()->count(), 1, 2000);
    // Nothing more is sent, so the list has to empty itself by age.
    QTRY_COMPARE_WITH_TIMEOUT(camera->trackerDetections()->count(), 0, 3000);
    camera->stopTracking();
    // An interval of -1 switches the periodic message off; without it the camera would go on
    // reporting after tracking has ended.
    QTRY_COMPARE_WITH_TIMEOUT(_s->camera->trackingIntervalUs(), -1, 2000);
    QCOMPARE(_s->camera->commands(MAV_CMD_CAMERA_STOP_TRACKING).count(), 1);
}

// A detector that reports ever more objects of one frame, stamped ahead of the station's
// clock so that none of them ages: the list keeps the newest 256, in the order they came.
void CameraControlTest::trackerDetectionsOfOneFrameBounded()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // One hour ahead, in microseconds. The stamp is the same for all objects, so neither ageing
    // nor a newer frame can shorten the list; only the upper limit can.
    const quint64 ahead = (quint64(QDateTime::currentMSecsSinceEpoch()) + 3600 * 1000) * 1000;
    constexpr int kSent = 300;
    for (int id = 0; id < kSent; ++id) {
        _s->camera->sendTrackerDetection(ahead, uint32_t(id), 100, 100, 200, 200);
    }
    QmlObjectListModel* detections = camera->trackerDetections();
    const auto lastId = [detections]() {
        // Gives -1 for an empty list or an object of another type, which matches no id that was
        // sent.
        auto* last = detections->count() ? qobject_cast<OrvTrackerDetection2D*>(detections->get(detections->count() - 1)) : nullptr;
        return last ? int(last->object_id()) : -1;
    };
    // Waits for the last id and not for the count, as the count reaches 256 while 44 objects are
    // still on their way.
    QTRY_COMPARE_WITH_TIMEOUT(lastId(), kSent - 1, 10000);
    QCOMPARE(detections->count(), 256);
    for (int i = 0; i < detections->count(); ++i) {
        auto* detection = qobject_cast<OrvTrackerDetection2D*>(detections->get(i));
        QVERIFY(detection);
        // With 300 sent and 256 kept, the ids 0 to 43 are dropped: position 0 holds id 44 and
        // position 255 holds id 299.
        QCOMPARE(int(detection->object_id()), kSent - 256 + i);
    }
}

// Manual control is passed on only while tracking is enabled, and calls that follow each other too
// closely are dropped.
void CameraControlTest::manualTrackerControlIsPaced()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // Tracking is still off, so this call must send nothing.
    camera->trackerControlManual(0.5, 0.25);
    camera->setTrackingEnabled(true);
    camera->trackerControlManual(0.5, 0.25);
    QTest::qWait(200);
    camera->trackerControlManual(0.5, 0.25);
    camera->trackerControlManual(0.5, 0.25);
    QTest::qWait(300);
    const QList<FakeVehicle::ReceivedCommand> sent = _s->camera->commands(2099);
    // Exactly one command may result from the four calls so far, which covers both the switch and
    // the pacing.
    QCOMPARE(sent.count(), 1);
    // The axes are swapped and one is reversed: the second argument goes out as parameter 2, the
    // first with the opposite sign as parameter 3.
    QCOMPARE(sent.first().param2, 0.25f);
    QCOMPARE(sent.first().param3, -0.5f);
    camera->setTrackingEnabled(false);
    QTest::qWait(200);
    camera->trackerControlManual(0.5, 0.25);
    QTest::qWait(100);
    // The count has not grown, so switching tracking off blocks manual control again.
    QCOMPARE(_s->camera->commands(2099).count(), 1);
}

void CameraControlTest::trackingImageStatusModes()
{
    // The vendor name selects the behaviour under test and therefore has to be set before
    // discovery.
    _s->camera->setNames("NextVision", "Raptor");
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    _s->camera->sendTrackingImageStatus(CAMERA_TRACKING_STATUS_FLAGS_ACTIVE, CAMERA_TRACKING_MODE_RECTANGLE, 0.1f, 0.2f, 0.5f, 0.6f);
    QTRY_VERIFY_WITH_TIMEOUT(camera->trackingImageStatus(), 2000);
    // The message carries two corners and the control makes a size of them: 0.5 - 0.1 = 0.4. The
    // tolerance allows for single precision floats.
    QVERIFY(qAbs(camera->trackingImageRect().width() - 0.4) < 1e-6);
    // This vendor never reports the end: the overlay clears itself (3 s, scaled).
    QTRY_VERIFY_WITH_TIMEOUT(!camera->trackingImageStatus(), 2000);
    QVERIFY(camera->trackingImageRect().isNull());
    _s->camera->sendTrackingImageStatus(CAMERA_TRACKING_STATUS_FLAGS_ACTIVE, CAMERA_TRACKING_MODE_POINT, 0.3f, 0.4f, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(camera->trackingImageStatus(), 2000);
    // In point mode the rectangle has the point as its corner and no size. It is therefore null in
    // Qt's sense, and users cannot take `isNull()` alone as a sign that nothing is tracked.
    QCOMPARE(camera->trackingImageRect(), QRectF(0.3f, 0.4f, 0, 0));
    _s->camera->sendTrackingImageStatus(CAMERA_TRACKING_STATUS_FLAGS_ACTIVE, CAMERA_TRACKING_MODE_NONE, 0.3f, 0.4f, 0, 0);
    // The flag says active, but mode none has to win: the position sent along with it is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(camera->trackingImageRect(), QRectF(0, 0, 0, 0), 2000);
}

// A difference between the camera's photo count and the log is handled in two ways. While armed,
// missing photos are asked for one by one and the log stays; while disarmed, the log is cleared
// and filled again from the start.
void CameraControlTest::missingPhotosRequestedWhileArmed()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    // The camera holds three photos; the station saw 0 and 2 only.
    _s->camera->addPhotos(3);
    FakeCamera::Answer silent;
    silent.silent = true;
    // Keeps the gap open, so that the request and the incomplete log can be observed.
    _s->camera->setAnswer(MAV_CMD_REQUEST_MESSAGE, silent);
    _s->camera->sendImageCaptured(0);
    _s->camera->sendImageCaptured(2);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 2, 2000);
    // Emits the vehicle's signal by hand, so the control sees the change without the fake vehicle
    // really arming.
    emit _s->vehicle->armedChanged(true);
    camera->handleCaptureStatus([] { mavlink_camera_capture_status_t c{}; c.image_count = 3; return c; }());
    // Armed: the gap is asked for, the log kept.
    QTRY_VERIFY_WITH_TIMEOUT(cameraCommands(*_s->camera, { MAV_CMD_REQUEST_MESSAGE }).contains(QStringLiteral("512:263,1,0,0,0,0,0")), 2000);
    QCOMPARE(camera->photoLogSize(), 2);
    QCOMPARE(camera->property("photosRequestProgressStatus").toDouble(), 0.5);
    // From here the camera answers again, so a later repeat of the request closes the gap.
    _s->camera->setAnswer(MAV_CMD_REQUEST_MESSAGE, FakeCamera::Answer());
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 3, 3000);
    // Disarmed with a disagreeing count: the log starts again from index 0.
    emit _s->vehicle->armedChanged(false);
    _s->camera->addPhotos(1);
    camera->handleCaptureStatus([] { mavlink_camera_capture_status_t c{}; c.image_count = 4; return c; }());
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 4, 4000);
    // Index 0 was never missing before, so a request for it shows that the log was rebuilt and not
    // just extended by the fourth photo.
    QVERIFY(cameraCommands(*_s->camera, { MAV_CMD_REQUEST_MESSAGE }).contains(QStringLiteral("512:263,0,0,0,0,0,0")));
    // A photo already in the log is not new.
    mavlink_camera_image_captured_t again{};
    again.image_index = 1;
    // Returns false for a known index, so a caller can tell a repeated report from a new photo.
    QVERIFY(!camera->handleImageCapture(again));
}

void CameraControlTest::photoLogIsPerCameraAndBounded()
{
    // Two cameras of one vehicle: a reset of one leaves the other's log alone.
    FakeCamera second(&_s->fake, MAV_COMP_ID_CAMERA2);
    second.setNames("Skyloom Test", "Second");
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    second.startHeartbeats(200);
    QTRY_COMPARE_WITH_TIMEOUT(_s->manager()->cameras()->count(), 2, 4000);
    auto* other = _s->manager()->cameras()->value<OrvCameraControl*>(1);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    // Both cameras must have finished start-up, or a late capture status could alter a log in the
    // middle of the test.
    QTRY_COMPARE_WITH_TIMEOUT(other->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 3000);
    second.addPhotos(2);
    second.sendImageCaptured(0);
    second.sendImageCaptured(1);
    QTRY_COMPARE_WITH_TIMEOUT(other->photoLogSize(), 2, 2000);
    _s->camera->addPhotos(1);
    _s->camera->sendImageCaptured(0);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 1, 2000);
    // The first camera disagrees with its log while disarmed: its log starts again; the
    // second camera's stored and shown photos stay.
    FakeCamera::Answer silent;
    silent.silent = true;
    // Unanswered requests keep the first log empty after its reset; answers would fill it again
    // before it is checked.
    _s->camera->setAnswer(MAV_CMD_REQUEST_MESSAGE, silent);
    // Five photos against one in the log, while disarmed: the case that clears the log at once,
    // within the call.
    camera->handleCaptureStatus([] { mavlink_camera_capture_status_t c{}; c.image_count = 5; return c; }());
    QCOMPARE(camera->photoLogSize(), 0);
    QCOMPARE(other->photoLogSize(), 2);
    QSettings settings;
    // The key is built from the system and component numbers. The write is delayed, so the stored
    // value is polled.
    QTRY_COMPARE_WITH_TIMEOUT(settings.value(QStringLiteral("photoLog_1_101")).toStringList().count(), 2, 15000);
    for (const QString& entry : settings.value(QStringLiteral("photoLog_1_101")).toStringList()) {
        // An entry is 256 bytes, the 255 of the message and a closing zero byte, and Base64 turns
        // these into 86 groups of 4 characters, 344 in all.
        QCOMPARE(entry.size(), 344);
    }
    QVERIFY(!settings.contains(QStringLiteral("photoLog_1_100")));
    // The stored log keeps the newest 10,000 photos.
    const QString filler = settings.value(QStringLiteral("photoLog_1_101")).toStringList().first();
    // Fills the stored log right up to its limit, so that one more photo must push one out. The
    // shown log still holds two photos and is not affected.
    settings.setValue(QStringLiteral("photoLog_1_101"), QStringList(QVector<QString>(10000, filler).toList()));
    second.addPhotos(1);
    second.sendImageCaptured(2);
    QTRY_COMPARE_WITH_TIMEOUT(other->photoLogSize(), 3, 2000);
    // The newest photo belongs at the end. Seeing it there proves that the write has happened, and
    // the count that follows then shows that an old entry made room.
    QTRY_VERIFY_WITH_TIMEOUT(settings.value(QStringLiteral("photoLog_1_101")).toStringList().last() != filler, 15000);
    QCOMPARE(settings.value(QStringLiteral("photoLog_1_101")).toStringList().count(), 10000);
}

// Photos not yet written must be saved when the control is destroyed, and come back when the same
// camera is found again for the same flight.
void CameraControlTest::photoLogSurvivesARestart()
{
    // The log's write waits its full 5 s here: the camera goes away with its photos
    // unwritten. The camera's silence counts 1 s instead of 10.
    OrvCameraControl::setTimeScaleForTesting(1);
    OrvCameraManager::setTimeScaleForTesting(10);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // Becomes null when the control is deleted, which is the moment by which the write must have
    // been made.
    QPointer<OrvCameraControl> guard(camera);
    // The fake camera's file names begin with 1234, so this flight number is the one its photos
    // belong to.
    camera->onFlightUUIDChanged(1234);
    _s->camera->addPhotos(3);
    for (int i = 0; i < 3; i++) {
        _s->camera->sendImageCaptured(i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), 3, 15000);
    QCOMPARE(_s->vehicle->cameraTriggerPoints()->count(), 3);
    _s->camera->stopHeartbeats();
    // An empty camera list would not be enough here, since the object may be destroyed later than
    // it leaves the list.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);

    // What the next run reads: a copy of the settings file as it is on disk now.
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("copy.conf"));
    // Settings objects for one file share their values in memory, so reading through another one
    // could show entries that are not on disk. The copy has a name of its own and is read afresh.
    QVERIFY(QFile::copy(QSettings().fileName(), copy));
    const QStringList stored = QSettings(copy, QSettings::IniFormat).value(QStringLiteral("photoLog_1_100")).toStringList();
    QCOMPARE(stored.count(), 3);
    for (const QString& entry : stored) {
        QCOMPARE(entry.size(), 344);
    }

    // The camera again, still holding its three photos: they are all back, on the map
    // too, and none is asked of the camera again.
    _s->camera->startHeartbeats(200);
    camera = _s->waitForCamera(15000);
    QVERIFY(camera);
    // The restored control has to be told the flight again; that call loads the stored photos, as
    // the immediate check below requires.
    camera->onFlightUUIDChanged(1234);
    QCOMPARE(camera->photoLogSize(), 3);
    QCOMPARE(_s->vehicle->cameraTriggerPoints()->count(), 3);
    // The start-up's capture status is where the camera's count of three is compared with the log,
    // so the check for requests has to wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 15000);
    QCOMPARE(camera->photoLogSize(), 3);
    QVERIFY(!cameraCommands(*_s->camera, { MAV_CMD_REQUEST_MESSAGE }).join(QLatin1Char(' ')).contains(QStringLiteral("512:263,")));
}

// The number is read between `photos/` and the next underscore. Each failing row lacks one of the
// parts: the folder, the underscore or the digits.
void CameraControlTest::flightUidFromFileUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<quint64>("uid");
    QTest::newRow("plain") << "http://cam/photos/1234_IMG.jpg" << true << quint64(1234);
    // 9,876,543,210,123 is far above 4,294,967,295, so a conversion through 32 bits would fail or
    // change the number.
    QTest::newRow("past 32 bits") << "photos/9876543210123_IMG_4.jpg" << true << quint64(9876543210123ull);
    QTest::newRow("no photos/") << "http://cam/1234_IMG.jpg" << false << quint64(0);
    QTest::newRow("no underscore") << "photos/1234IMG.jpg" << false << quint64(0);
    QTest::newRow("not a number") << "photos/abc_IMG.jpg" << false << quint64(0);
}

void CameraControlTest::flightUidFromFileUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, parsed);
    QFETCH(quint64, uid);
    if (!parsed) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_flightUidFromFileUrl")));
    }
    // The optional keeps a failure apart from a valid number 0.
    const std::optional<quint64> result = OrvCameraControl::_flightUidFromFileUrl(url);
    QCOMPARE(result.has_value(), parsed);
    if (parsed) {
        QCOMPARE(*result, uid);
    }
}

void CameraControlTest::photoLogEntriesMustDecodeWhole()
{
    // A stored log with a short entry: reported and skipped; whole entries give trigger points.
    mavlink_camera_image_captured_t image{};
    // Coordinates are in degrees times ten million and the height in millimetres, so this is about
    // 47.4 and 8.5 degrees at 500 m.
    image.image_index = 4;
    image.lat = 473977420;
    image.lon = 85455940;
    image.alt = 500000;
    // The number in the name has to equal the flight set below.
    const QByteArray url = "photos/77_IMG_4.jpg";
    // Copied without its closing zero, which the zeroed struct already supplies.
    memcpy(image.file_url, url.constData(), size_t(url.size()));
    QByteArray record(reinterpret_cast<const char*>(&image), int(sizeof(image)));
    // Completes the stored form of 256 bytes; without this byte the good entry would be rejected
    // for its size as well.
    record.append('\0');
    // Stored before the camera starts, under the key of system 1 and component 100. The second
    // entry is valid Base64 but yields just 3 bytes.
    QSettings().setValue(QStringLiteral("photoLog_1_100"), QStringList({ QString::fromLatin1(record.toBase64()),
                                                                          QStringLiteral("AAAA") }));
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid base64 data size: 3")));
    camera->onFlightUUIDChanged(77);
    // The bad entry is skipped and does not end the reading or spoil the good one.
    QCOMPARE(camera->photoLogSize(), 1);
    QCOMPARE(_s->vehicle->cameraTriggerPoints()->count(), 1);
}

void CameraControlTest::firmwareVersionText()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // The last part is greater than 255, so it cannot be the value of a single version byte.
    QCOMPARE(camera->firmwareVersion(), QStringLiteral("1.2.772"));
}

// Ten seconds without a heartbeat remove the camera from the list, tell the listeners and delete
// the control; a later heartbeat starts discovery from the beginning.
void CameraControlTest::cameraRemovedAfterSilence()
{
    OrvCameraManager::setTimeScaleForTesting(10);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QPointer<OrvCameraControl> guard(camera);
    // Created once the camera is there, so the two changes counted below come from the removal and
    // not from the discovery.
    QSignalSpy cameras(_s->manager(), &OrvCameraManager::camerasChanged);
    QSignalSpy deleted(_s->manager(), &OrvCameraManager::currentCameraDeleted);
    _s->camera->stopHeartbeats();
    // 10 s of silence, scaled ten times.
    QTRY_COMPARE_WITH_TIMEOUT(_s->manager()->cameras()->count(), 0, 4000);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(cameras.count(), 2);
    QVERIFY(_s->manager()->cameraLabels().isEmpty());
    // The control may be deleted after the list has changed, so its end is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
    // It comes back with its next heartbeat.
    _s->camera->startHeartbeats(200);
    QVERIFY(_s->waitForCamera());
}

// The share is what is downloaded out of downloaded plus remaining: 1 / (1 + 2) gives 33%. Nothing
// to do at all counts as finished, which also avoids dividing by zero.
void CameraControlTest::downloadStatusText_data()
{
    QTest::addColumn<qlonglong>("downloaded");
    QTest::addColumn<qlonglong>("toDownload");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0ll << 0ll << "100%";
    QTest::newRow("a third") << 1ll << 2ll << "33%";
    QTest::newRow("all") << 5ll << 0ll << "100%";
}

void CameraControlTest::downloadStatusText()
{
    QFETCH(qlonglong, downloaded);
    QFETCH(qlonglong, toDownload);
    QFETCH(QString, text);
    // The status is kept by the manager, so no camera has to be discovered.
    QVERIFY(_s->connect(false));
    _s->manager()->photoDownloadStatus(downloaded, toDownload);
    QCOMPARE(_s->manager()->downloadStatus(), text);
    QCOMPARE(_s->manager()->imagesToDownload(), toDownload);
}

void CameraControlTest::imageCapturedSignals()
{
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // The control asks for photos its log lacks; answered, that request would report
    // photo 0 on its own, before or after the reports this test sends.
    FakeCamera::Answer unanswered;
    unanswered.silent = true;
    _s->camera->setAnswer(MAV_CMD_REQUEST_MESSAGE, unanswered);
    QSignalSpy captured(_s->manager(), &OrvCameraManager::imageCaptured);
    QSignalSpy failed(_s->manager(), &OrvCameraManager::imageCaptureFailure);
    _s->camera->addPhotos(1);
    // The second argument is the capture result: 0 reports a failed photo, which is signalled but
    // not logged. The same index therefore still counts as new when it arrives again as a success.
    _s->camera->sendImageCaptured(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 2000);
    QCOMPARE(captured.count(), 0);
    QCOMPARE(camera->photoLogSize(), 0);
    _s->camera->sendImageCaptured(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 2000);
    QCOMPARE(captured.first().at(0).toString(), QStringLiteral("photos/1234_IMG_0.jpg"));
}

// The yaw limit shrinks as the picture is magnified: pi / 4 = 0.7854 rad/s at zoom 1 and half of
// it, 0.3927, at zoom 2. Without a focal length the zoom is not applied, so zoom 3 still gives
// 0.7854.
void CameraControlTest::velocityLimitsInSlowMode_data()
{
    QTest::addColumn<float>("focalLength");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("yawRate");
    QTest::newRow("24 mm, zoom 2") << 24.f << 2.f << 0.3927f;
    QTest::newRow("24 mm, zoom 1") << 24.f << 1.f << 0.7854f;
    QTest::newRow("no focal length") << 0.f << 3.f << 0.7854f;
}

void CameraControlTest::velocityLimitsInSlowMode()
{
    QFETCH(float, focalLength);
    QFETCH(float, zoom);
    QFETCH(float, yawRate);
    _s->camera->info().focal_length = focalLength;
    _s->camera->setZoom(zoom);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    // The limit depends on the zoom level, so the camera's settings must have arrived before the
    // slow mode begins.
    QTRY_COMPARE_WITH_TIMEOUT(float(camera->zoomLevel()), zoom, 3000);
    QTest::qWait(300);
    // Outside the slow mode the control must not limit the vehicle.
    QCOMPARE(_s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS), 0);
    // PX4's "Position Slow": main mode 3, sub mode 2.
    _s->baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    // PX4 keeps the main mode in the third byte of the custom mode and the sub mode in the fourth.
    _s->customMode = (3u << 16) | (2u << 24);
    QTRY_COMPARE_WITH_TIMEOUT(_s->vehicle->flightMode(), _s->vehicle->slowFlightMode(), 3000);
    // At least two messages show that the limits are repeated and not sent just once on entering
    // the mode.
    QTRY_VERIFY_WITH_TIMEOUT(_s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS) >= 2, 3000);
    mavlink_set_velocity_limits_t limits{};
    // Runs through all messages and keeps the last match, so the newest limits are checked.
    for (const mavlink_message_t& m : _s->fake.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_SET_VELOCITY_LIMITS) {
            mavlink_msg_set_velocity_limits_decode(&m, &limits);
        }
    }
    QVERIFY(qAbs(limits.yaw_rate_limit - yawRate) < 1e-4f);
    // NaN leaves a limit unset, so only turning is slowed down and the speeds stay as they are.
    QVERIFY(std::isnan(limits.horizontal_speed_limit));
    QVERIFY(std::isnan(limits.vertical_speed_limit));
    QCOMPARE(limits.target_system, uint8_t(_s->fake.systemId()));
    // The limits are meant for the autopilot, not for the camera whose zoom they follow.
    QCOMPARE(limits.target_component, uint8_t(MAV_COMP_ID_AUTOPILOT1));
    // Out of the slow mode nothing more is sent.
    _s->customMode = 3u << 16;
    QTRY_VERIFY_WITH_TIMEOUT(_s->vehicle->flightMode() != _s->vehicle->slowFlightMode(), 3000);
    const int sent = _s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS);
    QTest::qWait(1500);
    // Allows for one message that was already on its way when the mode changed.
    QVERIFY(_s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS) <= sent + 1);
}

// The sending of limits must not depend on a control that has been deleted. Entering the slow mode
// again after the removal makes a use of the old camera show up.
void CameraControlTest::velocityLimitsOutlivesItsCamera()
{
    OrvCameraManager::setTimeScaleForTesting(10);
    _s->baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    _s->customMode = (3u << 16) | (2u << 24);
    OrvCameraControl* camera = _startCamera();
    QVERIFY(camera);
    QTRY_COMPARE_WITH_TIMEOUT(_s->vehicle->flightMode(), _s->vehicle->slowFlightMode(), 3000);
    // The camera goes silent and is removed; the limits keep being sent without it.
    _s->camera->stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(_s->manager()->cameras()->count(), 0, 4000);
    QTest::qWait(200);
    const int sent = _s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS);
    // Leaves the slow mode and enters it again, so that the sending has to start anew without a
    // camera.
    _s->customMode = 3u << 16;
    QTest::qWait(300);
    _s->customMode = (3u << 16) | (2u << 24);
    QTRY_VERIFY_WITH_TIMEOUT(_s->fake.messageCount(MAVLINK_MSG_ID_SET_VELOCITY_LIMITS) > sent, 3000);
}

// Supplies `main()` with an application object and its event loop. The generated code is included
// at the end because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(CameraControlTest)
#include "tst_CameraControl.moc"

/*
 * Feeds hand-filled MAVLink structs to the storage and stream records, and hand-set parameters to
 * the laser, then checks the values, signals and warnings that come out; no vehicle or camera link
 * takes part. The storage and stream cases build a record, attach spies and apply a changed
 * struct. The laser cases hand TestParam objects to a Laser, often with a LaserUiAdapter on top.
 * There a write and a reported value are separate things: what the laser asks for lands in a list,
 * and its state moves only when the test reports a value.
 */
#include "CameraTestSupport.h"

#include "Laser.h"

// The camera's storage and stream records and the laser model with its QML adapter.
class CameraRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the other slots and runs those in the order declared.
    // A slot whose name ends in _data fills the table for the slot of the same name, which then
    // runs once per row, so the two must be renamed together.
    void initTestCase();
    void storageUpdates_data();
    void storageUpdates();
    void storageInUse_data();
    void storageInUse();
    void storageSizeText_data();
    void storageSizeText();
    void streamUpdatesAndAspect();
    void streamSchemes_data();
    void streamSchemes();
    void laserParamRecognised_data();
    void laserParamRecognised();
    void laserActivation_data();
    void laserActivation();
    void laserStateFollowsControl();
    void laserDialogFlow();
    void laserRoleIsCheckedInCode();
    void laserLockAndWarnTexts();
    void laserVisibleOnlyWhenArmed();
};

// One extended parameter as the laser sees it, with a value the test sets.
class TestParam : public IParameterExt
{
public:
    TestParam(const QString& name, const QString& description) : _name(name), _description(description) {}
    QString name() const override { return _name; }
    QString shortDescription() const override { return _description; }
    // No value set gives an invalid QVariant, which differs from an empty string; the laser tests
    // use this for a parameter the camera has not reported yet.
    QVariant value() const override { return _value ? QVariant(*_value) : QVariant(); }
    // Goes through the text setter, so a write made by either route shows up in the same list and
    // obeys the same refusal.
    bool setValue(const QVariant& value) override { return setEnumStringValue(value.toString()); }
    std::optional<QString> enumStringValue() const override { return _value; }
    bool setEnumStringValue(const QString& value) override
    {
        // Recorded before the refusal is looked at, so a refused write can still be seen by a
        // test. The value itself is left alone even on success: a test must call report() to play
        // the camera's answer.
        writes << value;
        if (refuse) {
            return false;
        }
        return true;
    }
    // Plays a value arriving from the camera. The value is stored before the signal goes out, so a
    // slot that reads it back gets the new one, and the signal is sent even if the value is the
    // same. std::nullopt takes the value away.
    void report(std::optional<QString> value)
    {
        _value = std::move(value);
        emit valueChanged(this->value());
    }
    // Opens the base class's in-progress setter to the tests, standing for a write the camera has
    // not answered yet.
    void setInProgress(bool inProgress) { _setParamSetInProgress(inProgress); }

    QStringList writes;
    bool refuse = false;

private:
    QString _name;
    QString _description;
    std::optional<QString> _value;
};

void CameraRecordsTest::initTestCase()
{
    // Fixes number formatting whatever the machine's locale is; storageSizeText switches it for a
    // moment and sets it back.
    QLocale::setDefault(QLocale::c());
}

void CameraRecordsTest::storageUpdates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<float>("available");
    QTest::addColumn<QStringList>("signalNames");
    QTest::newRow("ready, new space") << int(STORAGE_STATUS_READY) << 100.f << QStringList({ "storageFreeChanged" });
    // The new free space comes with a status other than ready, so only the status may change: 100
    // is dropped and the record keeps its 500.
    QTest::newRow("unformatted, new space") << int(STORAGE_STATUS_UNFORMATTED) << 100.f << QStringList({ "statusChanged" });
    QTest::newRow("equal") << int(STORAGE_STATUS_READY) << 500.f << QStringList();
    // NaN is unequal to any number, 500 included, so it counts as a change.
    QTest::newRow("ready, NaN space") << int(STORAGE_STATUS_READY) << float(NAN) << QStringList({ "storageFreeChanged" });
}

void CameraRecordsTest::storageUpdates()
{
    QFETCH(int, status);
    QFETCH(float, available);
    QFETCH(QStringList, signalNames);
    mavlink_storage_information_t info{};
    info.storage_id = 1;
    info.status = STORAGE_STATUS_READY;
    info.total_capacity = 1000;
    info.used_capacity = 500;
    info.available_capacity = 500;
    OrvCameraStorageInfo storage(nullptr, info);
    // The spies are attached after construction, so they count only what the update below emits.
    // Total, used and usage stay the same in each row and must remain silent.
    QSignalSpy total(&storage, &OrvCameraStorageInfo::totalCapacityChanged);
    QSignalSpy used(&storage, &OrvCameraStorageInfo::usedCapacityChanged);
    QSignalSpy free(&storage, &OrvCameraStorageInfo::storageFreeChanged);
    QSignalSpy statusSpy(&storage, &OrvCameraStorageInfo::statusChanged);
    QSignalSpy usage(&storage, &OrvCameraStorageInfo::usageChanged);
    info.status = static_cast<uint8_t>(status);
    info.available_capacity = available;
    storage.updateStorage(info);
    // Names are added in a fixed order and once per signal however often it fired, so a row with
    // several names would have to list them in this order.
    QStringList emitted;
    if (total.count()) emitted << "totalCapacityChanged";
    if (used.count()) emitted << "usedCapacityChanged";
    if (free.count()) emitted << "storageFreeChanged";
    if (statusSpy.count()) emitted << "statusChanged";
    if (usage.count()) emitted << "usageChanged";
    QCOMPARE(emitted, signalNames);
    QCOMPARE(int(storage.status()), status);
    if (status != STORAGE_STATUS_READY) {
        QCOMPARE(storage.storageFree(), 500.0);
    }
}

void CameraRecordsTest::storageInUse_data()
{
    QTest::addColumn<int>("usage");
    QTest::addColumn<bool>("inUse");
    // The usage is a set of bits: 1 set, 2 photo, 4 video, 8 logs. In use takes the set bit
    // together with photo or video, so 3 (1 + 2) and 5 (1 + 4) count, while 1, 2 or 8 alone do
    // not.
    QTest::newRow("set only") << 1 << false;
    QTest::newRow("set and photo") << 3 << true;
    QTest::newRow("set and video") << 5 << true;
    QTest::newRow("logs only") << 8 << false;
    QTest::newRow("photo without set") << 2 << false;
}

void CameraRecordsTest::storageInUse()
{
    QFETCH(int, usage);
    QFETCH(bool, inUse);
    mavlink_storage_information_t info{};
    info.storage_usage = static_cast<uint8_t>(usage);
    QCOMPARE(OrvCameraStorageInfo(nullptr, info).storageInUse(), inUse);
}

void CameraRecordsTest::storageSizeText_data()
{
    QTest::addColumn<float>("mib");
    QTest::addColumn<QString>("text");
    QTest::newRow("512") << 512.f << "512 MB";
    QTest::newRow("2048") << 2048.f << "2.00 GB";
    // The unit steps up at each factor of 1024: 1572864 / 1024 / 1024 = 1.5, shown with two
    // decimals from GB upwards.
    QTest::newRow("1572864") << 1572864.f << "1.50 TB";
    // The unit is picked before rounding: 1023.6 is below 1024, so it stays in MB and then rounds
    // to 1,024 instead of turning into 1.00 GB.
    QTest::newRow("1023.6") << 1023.6f << "1,024 MB";
}

void CameraRecordsTest::storageSizeText()
{
    QFETCH(float, mib);
    QFETCH(QString, text);
    // The C locale leaves out group separators, so the comma in "1,024 MB" needs a locale that
    // writes them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(OrvCameraStorageInfo::_sizeToString(mib), text);
    QLocale::setDefault(QLocale::c());
}

void CameraRecordsTest::streamUpdatesAndAspect()
{
    mavlink_video_stream_information_t info{};
    info.stream_id = 1;
    info.resolution_h = 0;
    info.resolution_v = 1080;
    info.hfov = 70;
    qstrncpy(info.name, "Main", sizeof(info.name));
    qstrncpy(info.uri, "rtsp://127.0.0.1/a", sizeof(info.uri));
    OrvVideoStreamInfo stream(nullptr, &info, QStringLiteral("vehicle"));
    // With no horizontal resolution there is no ratio to form, and the record answers 1.0.
    QCOMPARE(stream.aspectRatio(), 1.0);
    QSignalSpy changed(&stream, &OrvVideoStreamInfo::infoChanged);
    mavlink_video_stream_status_t status{};
    status.stream_id = 1;
    status.resolution_h = 1920;
    status.resolution_v = 1080;
    status.hfov = 70;
    QVERIFY(stream.update(&status));
    // 1920 / 1080 = 1.77778, within 0.001 of the figure here.
    QVERIFY(qAbs(stream.aspectRatio() - 1.7777) < 1e-3);
    // The same status again is no change: update() returns false and emits nothing, so the count
    // stays at 1.
    QVERIFY(!stream.update(&status));
    QCOMPARE(changed.count(), 1);
    // A new address alone is a change.
    info.resolution_h = 1920;
    // The width has just been brought level with the status above, and height and field of view
    // already match, so the address is the only thing that differs.
    qstrncpy(info.uri, "rtsp://127.0.0.1/b", sizeof(info.uri));
    QVERIFY(stream.update(&info));
    QCOMPARE(stream.uri(), QStringLiteral("rtsp://127.0.0.1/b"));
    QCOMPARE(changed.count(), 2);
    // NaN frame rates never compare equal.
    status.framerate = NAN;
    QVERIFY(stream.update(&status));
    QVERIFY(stream.update(&status));
}

void CameraRecordsTest::streamSchemes_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("kept");
    QTest::newRow("rtsp") << "rtsp://127.0.0.1:8554/main" << true;
    QTest::newRow("udp") << "udp://0.0.0.0:5600" << true;
    QTest::newRow("udp265") << "udp265://0.0.0.0:5600" << true;
    QTest::newRow("mpegts") << "mpegts://0.0.0.0:5600" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("pipeline text") << "videotestsrc ! autovideosink" << false;
    QTest::newRow("http") << "http://127.0.0.1/stream" << false;
    QTest::newRow("empty") << "" << true;
    // Addresses without a scheme take the scheme of the stream's type.
    QTest::newRow("bare port") << "5600" << true;
    QTest::newRow("host and port") << "192.0.2.1:5600" << true;
    QTest::newRow("IPv6 host and port") << "[::1]:5600" << true;
    QTest::newRow("path") << "/etc/passwd" << false;
    QTest::newRow("host without port") << "127.0.0.1" << false;
}

void CameraRecordsTest::streamSchemes()
{
    QFETCH(QString, uri);
    QFETCH(bool, kept);
    mavlink_video_stream_information_t info{};
    qstrncpy(info.uri, uri.toLatin1().constData(), sizeof(info.uri));
    OrvVideoStreamInfo stream(nullptr, &info, QString());
    if (!kept) {
        // Set up after the record was built, so the warning is expected from the uri() call below.
        // Qt Test fails the case if an announced message never comes, which makes the warning part
        // of what is tested.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Stream address refused")));
    }
    // An accepted address comes back exactly as given, even a bare "5600" with no scheme put in
    // front; a refused one reads as empty.
    QCOMPARE(stream.uri(), kept ? uri : QString());
}

void CameraRecordsTest::laserParamRecognised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("laser");
    // The control is known by its parameter name, the other three by their description, since
    // their names are generic. Both comparisons are case sensitive, as the lower-case rows show.
    QTest::newRow("control") << "CAM_LASER" << "Laser" << true;
    QTest::newRow("control, lower case") << "cam_laser" << "Laser" << false;
    QTest::newRow("safety") << "CAM_VND_1" << "Laser Safety" << true;
    QTest::newRow("safety, lower case") << "CAM_VND_1" << "Laser safety" << false;
    QTest::newRow("lock") << "CAM_VND_2" << "Laser Lock" << true;
    QTest::newRow("warning") << "CAM_VND_3" << "Laser Warning" << true;
    QTest::newRow("other") << "CAM_EV" << "Exposure" << false;
}

void CameraRecordsTest::laserParamRecognised()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(bool, laser);
    TestParam param(name, description);
    QCOMPARE(Laser::isLaserParam(&param), laser);
    Laser l;
    // setParam() must give the same verdict as the static test, so a caller can offer it any
    // parameter and learn from the result whether it was taken.
    QCOMPARE(l.setParam(&param), laser);
}

void CameraRecordsTest::laserActivation_data()
{
    QTest::addColumn<bool>("withSafety");
    QTest::addColumn<QString>("safety");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("fires");
    QTest::newRow("no safety parameter: refused") << false << "" << false << false;
    // An empty text in this table means the parameter is handed over without ever reporting a
    // value, not that it reports an empty one.
    QTest::newRow("safety without value") << true << "" << false << false;
    QTest::newRow("Armed") << true << "Armed" << true << true;
    QTest::newRow("Disarmed") << true << "Disarmed" << false << false;
    QTest::newRow("Unknown") << true << "Unknown" << false << false;
    // Only the exact text "Armed" arms the laser; whatever else is reported, or nothing at all,
    // leaves it refused.
    QTest::newRow("wrong case") << true << "armed" << false << false;
}

void CameraRecordsTest::laserActivation()
{
    QFETCH(bool, withSafety);
    QFETCH(QString, safety);
    QFETCH(bool, armed);
    QFETCH(bool, fires);
    TestParam control(QStringLiteral("CAM_LASER"), QStringLiteral("Laser"));
    TestParam safetyParam(QStringLiteral("CAM_VND_1"), QStringLiteral("Laser Safety"));
    control.report(QStringLiteral("OFF"));
    Laser laser;
    laser.setParam(&control);
    if (withSafety) {
        if (!safety.isEmpty()) {
            safetyParam.report(safety);
        }
        laser.setParam(&safetyParam);
    }
    QCOMPARE(laser.armed(), armed);
    QCOMPARE(laser.activate(), fires);
    // A refused activation must not reach the camera at all, so the list is checked as a whole and
    // before deactivate() adds its own entry.
    QCOMPARE(control.writes, fires ? QStringList({ "ON" }) : QStringList());
    // Switching off needs no safety.
    laser.deactivate();
    QCOMPARE(control.writes.last(), QStringLiteral("OFF"));
}

void CameraRecordsTest::laserStateFollowsControl()
{
    TestParam control(QStringLiteral("CAM_LASER"), QStringLiteral("Laser"));
    Laser laser;
    // The laser lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a stack object.
    auto adapter = std::make_unique<LaserUiAdapter>(nullptr, QSharedPointer<Laser>(&laser, [](Laser*) {}), false);
    QCOMPARE(laser.state(), Laser::State::UNKNOWN);
    laser.setParam(&control);
    QCOMPARE(laser.state(), Laser::State::UNKNOWN);
    control.report(QStringLiteral("ON"));
    QCOMPARE(laser.state(), Laser::State::ON);
    QVERIFY(adapter->firing());
    QCOMPARE(adapter->stateText(), QStringLiteral("FIRING"));
    control.setInProgress(true);
    // A pending write outranks the value: the parameter still reads ON, yet the state is
    // IN_PROGRESS and the text below is no longer FIRING.
    QCOMPARE(laser.state(), Laser::State::IN_PROGRESS);
    QVERIFY(adapter->inProgress());
    QCOMPARE(adapter->stateText(), QStringLiteral("OFF"));
    control.setInProgress(false);
    // A text that is neither ON nor OFF gives UNKNOWN rather than keeping the last state.
    control.report(QStringLiteral("BLINK"));
    QCOMPARE(laser.state(), Laser::State::UNKNOWN);
    control.report(QStringLiteral("OFF"));
    // Losing the value is different from an unknown text: the state stays at the last one known,
    // here OFF.
    control.report(std::nullopt);
    QCOMPARE(laser.state(), Laser::State::OFF);
    // A second control parameter replaces the first.
    TestParam second(QStringLiteral("CAM_LASER"), QStringLiteral("Laser"));
    second.report(QStringLiteral("ON"));
    laser.setParam(&second);
    QCOMPARE(laser.state(), Laser::State::ON);
    // The replaced parameter can still report, but the laser must no longer listen to it.
    control.report(QStringLiteral("OFF"));
    QCOMPARE(laser.state(), Laser::State::ON);
}

void CameraRecordsTest::laserDialogFlow()
{
    TestParam control(QStringLiteral("CAM_LASER"), QStringLiteral("Laser"));
    TestParam safety(QStringLiteral("CAM_VND_1"), QStringLiteral("Laser Safety"));
    control.report(QStringLiteral("OFF"));
    safety.report(QStringLiteral("Armed"));
    auto laser = QSharedPointer<Laser>::create();
    laser->setParam(&control);
    laser->setParam(&safety);
    LaserUiAdapter adapter(nullptr, laser, false);
    QTest::ignoreMessage(QtWarningMsg, "confirm Denied: Dialog is not shown");
    adapter.confirm();
    QVERIFY(control.writes.isEmpty());
    // Cancelling with no dialog open does no harm: the toggle that follows still opens it.
    adapter.cancel();
    // From OFF, toggle() only opens the dialog; nothing is written until confirm().
    adapter.toggle();
    QVERIFY(adapter.showDialog());
    QVERIFY(control.writes.isEmpty());
    adapter.cancel();
    QVERIFY(!adapter.showDialog());
    adapter.toggle();
    control.refuse = true;
    adapter.confirm();
    // Closed even when the camera refused.
    QVERIFY(!adapter.showDialog());
    QCOMPARE(control.writes, QStringList({ "ON" }));
    control.refuse = false;
    control.report(QStringLiteral("ON"));
    // From ON, toggle() writes OFF straight away with no confirm(), so stopping the laser never
    // waits for a dialog.
    adapter.toggle();
    QCOMPARE(control.writes.last(), QStringLiteral("OFF"));
    control.report(QStringLiteral("UNKNOWN"));
    QTest::ignoreMessage(QtWarningMsg, "toggle Denied: Unknown laser state");
    adapter.toggle();
    QVERIFY(!adapter.showDialog());
}

void CameraRecordsTest::laserRoleIsCheckedInCode()
{
    TestParam control(QStringLiteral("CAM_LASER"), QStringLiteral("Laser"));
    TestParam safety(QStringLiteral("CAM_VND_1"), QStringLiteral("Laser Safety"));
    control.report(QStringLiteral("OFF"));
    safety.report(QStringLiteral("Armed"));
    auto laser = QSharedPointer<Laser>::create();
    laser->setParam(&control);
    laser->setParam(&safety);
    LaserUiAdapter adapter(nullptr, laser, false);
    bool controller = true;
    // Captured by reference, so the adapter sees the change of role made further down. Without a
    // role check the toggle goes through, as in laserDialogFlow.
    adapter.setRoleCheck([&controller]() { return controller; });
    adapter.toggle();
    QVERIFY(adapter.showDialog());
    // Control passed to another station while the dialog was open.
    controller = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not control the vehicle")));
    // The role is asked again at confirm(), not just when the dialog opened. Losing it closes the
    // dialog and writes nothing, even though the laser is armed.
    adapter.confirm();
    QVERIFY(control.writes.isEmpty());
    QVERIFY(!adapter.showDialog());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not control the vehicle")));
    adapter.toggle();
    QVERIFY(!adapter.showDialog());
}

void CameraRecordsTest::laserLockAndWarnTexts()
{
    TestParam lock(QStringLiteral("CAM_VND_2"), QStringLiteral("Laser Lock"));
    TestParam warn(QStringLiteral("CAM_VND_3"), QStringLiteral("Laser Warning"));
    auto laser = QSharedPointer<Laser>::create();
    LaserUiAdapter adapter(nullptr, laser, false);
    QVERIFY(!adapter.showLockState());
    QCOMPARE(adapter.lockState(), QStringLiteral("N/A"));
    laser->setParam(&lock);
    QVERIFY(adapter.showLockState());
    // Having the parameter is enough to show the lock field; its text stays N/A until a value is
    // reported.
    QCOMPARE(adapter.lockState(), QStringLiteral("N/A"));
    QSignalSpy lockChanged(&adapter, &LaserUiAdapter::lockStateChanged);
    lock.report(QStringLiteral("locked"));
    QCOMPARE(adapter.lockState(), QStringLiteral("LOCKED"));
    QCOMPARE(lockChanged.count(), 1);
    // Reported before the laser is given the parameter, so the adapter has to pick up a value that
    // is already there and cannot rely on a change signal. Both texts are shown in upper case.
    warn.report(QStringLiteral("hot"));
    laser->setParam(&warn);
    QCOMPARE(adapter.warnState(), QStringLiteral("HOT"));
}

void CameraRecordsTest::laserVisibleOnlyWhenArmed()
{
    TestParam safety(QStringLiteral("CAM_VND_1"), QStringLiteral("Laser Safety"));
    auto laser = QSharedPointer<Laser>::create();
    // The last argument ties visibility to the armed state; the second adapter on the same laser
    // is the counterpart that stays visible throughout.
    LaserUiAdapter onlyArmed(nullptr, laser, true);
    LaserUiAdapter always(nullptr, laser, false);
    QSignalSpy visible(&onlyArmed, &LaserUiAdapter::visibleChanged);
    laser->setParam(&safety);
    QVERIFY(!onlyArmed.visible());
    QVERIFY(always.visible());
    safety.report(QStringLiteral("Armed"));
    QVERIFY(onlyArmed.visible());
    safety.report(QStringLiteral("Disarmed"));
    QVERIFY(!onlyArmed.visible());
    // Arming and disarming must each announce a change. The count is a lower bound, so a further
    // signal, for instance when the parameter is added, does not fail the test.
    QVERIFY(visible.count() >= 2);
    QVERIFY(always.visible());
}

// The test class with Q_OBJECT is declared in this .cpp, so its moc output has to be included
// here, after the class, or the program does not link.
QTEST_MAIN(CameraRecordsTest)
#include "tst_CameraRecords.moc"

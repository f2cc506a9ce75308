/*
 * Drives the real QML setup view, and some pages loaded on their own, by finding items by object
 * name, clicking them and reading their properties back. init gives a test function its own
 * station, fake vehicle, parameter set, engine and window, and varies them by the name of the
 * running test. The tests then work from both ends: they click or set values on the station's side
 * and check what the fake vehicle received, or send vehicle messages and check what the page
 * shows. The parameter values set in init are the source of many expected texts and numbers
 * further down, so the two have to change together. cleanup takes the whole set-up apart in a
 * fixed order and fails the test if the screen reported any message.
 */
#include "VehicleScreen.h"

#include <QQuickImageProvider>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "Actuators.h"
#include "AutoPilotPlugin.h"
#include "GeometryImage.h"
#include "FakeParameterServer.h"
#include "FirmwarePlugin.h"
#include "ParameterCache.h"
#include "PX4FirmwarePlugin.h"
#include "SensorsComponentController.h"
#include "VehicleComponent.h"
#include "VehicleFactGroups.h"
#include "../VehicleSetup/FirmwareTestSupport.h"
#include "FirmwareUpgradeController.h"

// The setup view of a PX4 vehicle and its setup pages, against a fake vehicle with
// parameters over UDP loopback: one entry per page with its state, the prerequisite
// notice, and the sensors page following a calibration. Pictures of each go to the
// build tree's screenshots folder.

namespace {

// Answers with one and the same plugin whatever autopilot and vehicle type are asked for. The
// plugin is a member, so pointers handed out are valid only while the factory lives.
class Px4Factory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE) override { return &plugin; }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_PX4 }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassPX4 }; }
    PX4FirmwarePlugin plugin;
};

// Packs a text as a STATUSTEXT from system 1, component 1, the ids init gives the fake vehicle.
// The text field holds 50 characters and needs no terminator when full; a longer text is cut. The
// longest line sent here, "[cal] down side done, rotate to a different side", has 48.
mavlink_message_t statusText(const QByteArray& text)
{
    mavlink_statustext_t s;
    // Zeroes the fields not set below as well: in MAVLink 2 an id of 0 marks a text that is
    // complete in one message, not a chunk of a longer one.
    memset(&s, 0, sizeof(s));
    s.severity = MAV_SEVERITY_INFO;
    strncpy(s.text, text.constData(), sizeof(s.text));
    mavlink_message_t m;
    mavlink_msg_statustext_encode_chan(1, 1, MAVLINK_COMM_0, &m, &s);
    return m;
}

} // namespace

namespace {
// The station's picture store for pictures from a vehicle, as the program's provider is.
class FlowPictures : public QQuickImageProvider
{
public:
    // The Image type makes the engine call requestImage instead of the pixmap or texture variants.
    explicit FlowPictures(RecordingVehicleHost* host) : QQuickImageProvider(QQuickImageProvider::Image), _host(host) {}
    // Neither the id in the URL nor the requested size has any effect: the answer is whatever
    // picture the host holds at that moment. size may be null, hence the check.
    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        if (size) {
            *size = _host->flowImage.size();
        }
        return _host->flowImage;
    }
private:
    // Borrowed from the fixture, and read anew at each request, so a picture that arrives after
    // the provider was registered is still found.
    RecordingVehicleHost* _host;
};
} // namespace

// Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test
// function, or around each data row where a function has a _data partner. The private slots
// without that partner's suffix are the tests; helpers stay out of the slots section so that they
// are not run as tests.
class SetupPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesWithTheirStateAndPrerequisite();
    void sensorsPageFollowsACalibration();
    void sensorsPagePausesTheGimbal();
    void motorPage();
    void actuatorPageFromTheMetadata();
    void actuatorPageAxisDirection();
    void flightModeAndPowerPages();
    void fixedWingSwitches();
    void powerPageCalculators();
    void radioPage();
    void radioHelpPictures_data();
    void radioHelpPictures();
    void summaryOfEveryPage();
    void pagesOfThisBuild_data();
    void pagesOfThisBuild();
    void firmwarePageFlashesABoard();

private:
    // root limits the search; null means the setup view. A page created on its own is not inside
    // that view, so its buttons are found only when the page is passed.
    void _click(const QString& name, QObject* root = nullptr);
    void _picture(const QString& name);
    // Opens the sensors page from its button; null if it does not show.
    QObject* _openSensorsPage();
    // source is the page's QML address; it decides which parameters are expected to have rows.
    void _parameterPage(QObject* page, const QString& source);
    void _flowPage(QObject* page);

    // Made once for the whole run, in contrast to the members below, which init fills anew.
    ScreensEnvironment*             _env = nullptr;
    // Holds the fixture, the QML engine and the created setup view; init fills them in that order.
    VehicleScreen                   _screen;
    std::unique_ptr<FakeVehicle>    _fake;
    // Works on the fake vehicle through a plain pointer, so it has to be reset before _fake.
    std::unique_ptr<FakeParameterServer> _server;
    // cleanup leaves it alone: the next init replaces it, which removes the old directory from the
    // disk.
    std::unique_ptr<QTemporaryDir>  _cacheDir;
    // The vehicle's parameter manager is given a plain pointer to it, so it has to stay until the
    // screen has been closed.
    std::unique_ptr<ParameterCache> _cache;
    std::unique_ptr<QQuickWindow>   _window;
    // Belongs to the station's side, not to the test. Set by init once the vehicle is discovered,
    // null again after cleanup.
    Vehicle*                        _vehicle = nullptr;
};

void SetupPagesTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("SetupPagesTest"));
    // Constructing the factory is all that is done with it here. Being static it lives until the
    // program ends, so the plugin pointer it gives out outlasts the vehicles of all the tests.
    static Px4Factory factory;
    Q_UNUSED(factory)
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void SetupPagesTest::cleanupTestCase()
{
    delete _env;
}

// The order matters: the parameters are on the server before the link opens, the cache is in place
// before the parameters are asked for, and the view is created last, for an active vehicle whose
// parameters are ready. A check that fails in here keeps the test function from running.
void SetupPagesTest::init()
{
    _screen.openFixture();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    // The running test is recognised by its name as text, here and twice below. A test that is
    // renamed without its string quietly gets the standard quadrotor.
    const bool fixedWing = QByteArray(QTest::currentTestFunction()) == "fixedWingSwitches";
    _fake->setVehicleType(fixedWing ? MAV_TYPE_FIXED_WING : MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _server = std::make_unique<FakeParameterServer>(_fake.get());
    // RC_MAP_YAW 0 leaves yaw without a channel, which is what keeps the radio page incomplete
    // until a test sets it to 4. Four cells with the 4.2 V and 3.5 V added below give the 16.8 V
    // and 14.0 V the power page is checked for.
    const QList<QPair<const char*, int>> params = {
        { "DUV_RC_IN_MODE", 0 }, { "RC_MAP_ROLL", 1 }, { "RC_MAP_PITCH", 2 }, { "RC_MAP_YAW", 0 }, { "RC_MAP_THROTTLE", 3 },
        { "RC_MAP_FLTMODE", 5 }, { "BAT1_SOURCE", 0 }, { "BAT1_N_CELLS", 4 }, { "CAL_MAG_SIDES", 63 } };
    for (const auto& p : params) {
        _server->addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
    }
    // A quadrotor in X with four outputs, for the actuator page.
    for (const auto& p : QList<QPair<const char*, int>> { { "SYS_CTRL_ALLOC", 1 }, { "PWM_EN", 1 }, { "PWM_RATE", 400 }, { "PWM_REV", 0 },
                                                          { "CA_AIRFRAME", 0 }, { "CA_ROTOR_COUNT", 4 } }) {
        _server->addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
    }
    // The columns are x, y and the value for CA_ROTOR_KM; PZ is written as 0 separately. Rotors 0
    // and 1 lie on one diagonal with 0.05, rotors 2 and 3 on the other with -0.05, so rotors
    // opposite each other have the same sign.
    const float rotors[4][3] = { { 0.25f, 0.25f, 0.05f }, { -0.25f, -0.25f, 0.05f }, { 0.25f, -0.25f, -0.05f }, { -0.25f, 0.25f, -0.05f } };
    for (int i = 0; i < 4; i++) {
        // Outputs are numbered from 1 and rotors from 0: i = 3 gives PWM_FUNC4 = 104 beside
        // CA_ROTOR3_PX. PWM_FUNC4 is the one actuatorPageFromTheMetadata later sets to 0 to take a
        // motor off its output.
        _server->addParameter(1, QStringLiteral("PWM_FUNC%1").arg(i + 1), MAV_PARAM_TYPE_INT32, 101 + i);
        _server->addParameter(1, QStringLiteral("PWM_DIS%1").arg(i + 1), MAV_PARAM_TYPE_INT32, 900);
        _server->addParameter(1, QStringLiteral("CA_ROTOR%1_PX").arg(i), MAV_PARAM_TYPE_REAL32, rotors[i][0]);
        _server->addParameter(1, QStringLiteral("CA_ROTOR%1_PY").arg(i), MAV_PARAM_TYPE_REAL32, rotors[i][1]);
        _server->addParameter(1, QStringLiteral("CA_ROTOR%1_PZ").arg(i), MAV_PARAM_TYPE_REAL32, 0.f);
        _server->addParameter(1, QStringLiteral("CA_ROTOR%1_KM").arg(i), MAV_PARAM_TYPE_REAL32, rotors[i][2]);
        _server->addParameter(1, QStringLiteral("CA_R%1_SLEW").arg(i), MAV_PARAM_TYPE_REAL32, 0.f);
        // Thrust axes upwards, rotor 2's tilted forwards.
        const float axis[3] = { i == 2 ? 0.5f : 0.f, 0.f, i == 2 ? -0.5f : -1.f };
        // The index picks the letter of the name: for rotor 2, a = 0 writes CA_ROTOR2_AX = 0.5 and
        // a = 2 writes CA_ROTOR2_AZ = -0.5. The other rotors get 0, 0, -1.
        for (int a = 0; a < 3; a++) {
            _server->addParameter(1, QStringLiteral("CA_ROTOR%1_A%2").arg(i).arg(QChar("XYZ"[a])), MAV_PARAM_TYPE_REAL32, axis[a]);
        }
    }
    _server->addParameter(1, QStringLiteral("BAT1_V_CHARGED"), MAV_PARAM_TYPE_REAL32, 4.2f);
    // Some of a multirotor's controller gains and flight limits (not all of them).
    for (const auto& p : QList<QPair<const char*, float>> { { "MC_ROLLRATE_P", 0.15f }, { "MC_PITCHRATE_P", 0.15f },
                                                            { "MC_ROLL_P", 6.5f }, { "MC_PITCH_P", 6.5f }, { "MPC_XY_P", 0.95f },
                                                            { "MPC_XY_VEL_MAX", 12.f }, { "MPC_Z_VEL_MAX_UP", 3.f },
                                                            { "MPC_LAND_SPEED", 0.7f }, { "TRIG_INTERVAL", 40.f } }) {
        // MC_YAWRATE_P, MPC_ACC_HOR and TRIG_DISTANCE are not among them. _parameterPage checks
        // that these get no row, so adding one here makes it fail.
        _server->addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_REAL32, p.second);
    }
    // Flight-mode switch, transponder and Syslink radio.
    for (int i = 1; i <= 6; i++) {
        _server->addParameter(1, QStringLiteral("DUV_FLTMODE%1").arg(i), MAV_PARAM_TYPE_INT32, 0);
    }
    // The callsign is packed as four characters, highest byte first: 0x41 0x42 0x31 0x32 is
    // "AB12", the text expected in the ADS-B page's field; the second word is 0 and adds nothing.
    // RC_MAP_KILL_SW 7 is the channel flightModeAndPowerPages raises to 1900.
    for (const auto& p : QList<QPair<const char*, int>> { { "RC5_MIN", 1000 }, { "RC5_MAX", 2000 }, { "RC5_TRIM", 1500 },
                                                          { "RC5_DZ", 10 }, { "RC5_REV", 1 }, { "RC_MAP_KILL_SW", 7 },
                                                          { "ADSB_CALLSIGN_1", 0x41423132 }, { "ADSB_CALLSIGN_2", 0 },
                                                          { "ADSB_SQUAWK", 1200 }, { "SLNK_RADIO_CHAN", 80 }, { "SLNK_RADIO_RATE", 2 },
                                                          { "SLNK_RADIO_ADDR1", 0xE7 }, { "TRIG_MODE", 0 }, { "MNT_MODE_IN", 0 },
                                                          { "UAVCAN_ENABLE", 2 } }) {
        _server->addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
    }
    // Unsigned, because 0xE7E7E7E7 is 3890735079 and an INT32 ends at 2147483647. Together with
    // the 0xE7 of SLNK_RADIO_ADDR1 it makes the five-byte address e7e7e7e7e7 expected on the
    // Syslink page.
    _server->addParameter(1, QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_UINT32, 0xE7E7E7E7u);
    // The starting values of the two calculations: 10 becomes 11 and 36 becomes 45 there. In the
    // other tests the vehicle has neither parameter.
    if (QByteArray(QTest::currentTestFunction()) == "powerPageCalculators") {
        _server->addParameter(1, QStringLiteral("BAT_V_DIV"), MAV_PARAM_TYPE_REAL32, 10.f);
        _server->addParameter(1, QStringLiteral("BAT_A_PER_V"), MAV_PARAM_TYPE_REAL32, 36.f);
    }
    if (fixedWing) {
        // Flaps on channel 8, manual on channel 9 with a reversed threshold (on at or
        // below 1300 us).
        for (const auto& p : QList<QPair<const char*, int>> { { "RC_MAP_FLAPS", 8 }, { "RC_MAP_MAN_SW", 9 } }) {
            _server->addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
        }
        // The size gives the place and the sign the direction: 0.3 of the way from 1000 to 2000 us
        // is 1300, and the minus turns the switch round.
        _server->addParameter(1, QStringLiteral("RC_MAN_TH"), MAV_PARAM_TYPE_REAL32, -0.3f);
    }
    _server->addParameter(1, QStringLiteral("BAT1_V_EMPTY"), MAV_PARAM_TYPE_REAL32, 3.5f);
    // The link has to be up before the heartbeats start, and it is the heartbeats that let the
    // station discover the vehicle waitForVehicle looks for.
    QVERIFY(_screen.fixture->connectVehicle(*_fake, QStringLiteral("Setup link")));
    _fake->startHeartbeats(100);
    _vehicle = _screen.fixture->waitForVehicle(1);
    QVERIFY(_vehicle);
    // A new, empty directory, so that no test starts from parameter values another one left on the
    // disk.
    _cacheDir = std::make_unique<QTemporaryDir>();
    _cache = std::make_unique<ParameterCache>(QDir(_cacheDir->path()), 200);
    _vehicle->parameterManager()->setParameterCache(_cache.get());
    _vehicle->parameterManager()->checkParamCache(0);
    // The wait ends as soon as the parameters are there; the 20 seconds are only the limit for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 20000);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), _vehicle);

    const QByteArray testFunction(QTest::currentTestFunction());
    if (testFunction == "actuatorPageFromTheMetadata" || testFunction == "actuatorPageAxisDirection") {
        QFile metadata(QStringLiteral(SKYLOOM_SOURCE_DIR "/test/Vehicle/Actuators/data/quad_x.json"));
        QVERIFY(metadata.open(QIODevice::ReadOnly));
        QByteArray json = metadata.readAll();
        if (testFunction == "actuatorPageAxisDirection") {
            // Adds three axis columns in front of the direction column. The text searched for has
            // to match quad_x.json to the letter: if the file is reformatted, nothing is replaced
            // and actuatorPageAxisDirection finds no axis columns. ${i} goes into the file as it
            // stands, for the rotor's number.
            json.replace(R"({ "label": "Direction CCW",)",
                         R"({ "label": "Axis X", "name": "CA_ROTOR${i}_AX", "function": "axisx" },
                            { "label": "Axis Y", "name": "CA_ROTOR${i}_AY", "function": "axisy" },
                            { "label": "Axis Z", "name": "CA_ROTOR${i}_AZ", "function": "axisz" },
                            { "label": "Direction CCW",)");
        }
        // The changed metadata is written to the test's own directory, so the file in the source
        // tree stays as it is.
        QFile copy(_cacheDir->filePath(QStringLiteral("actuators.json")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(json);
        // Closing writes out what is still buffered; the file is read by its path right
        // afterwards.
        copy.close();
        // Has to come before the call that causes the warning. Qt Test also fails a test in which
        // an announced message does not appear, so this line demands the warning as much as it
        // allows it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
        _vehicle->setActuatorsMetadata(1, _cacheDir->filePath(QStringLiteral("actuators.json")), QString());
        // Rebuilds the list of setup components now that there is actuator metadata; the Actuators
        // page then takes the place of Motors. Done before the view is created, so the view starts
        // with the new list.
        _vehicle->autopilotPlugin()->resetVehicleComponents();
    }
    _screen.engine = new RecordingEngine;
    // Both providers are registered before the view is created, so that image addresses resolve
    // from the first load on. The engine takes ownership of them.
    _screen.engine->addImageProvider(QStringLiteral("actuators"), new GeometryImage::ForwardingImageProvider());
    _screen.engine->addImageProvider(QStringLiteral("OrvImages"), new FlowPictures(&_screen.fixture->host));
    // create returns the error text, so an empty string means the view was loaded.
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/SetupView.qml"))), QString());
    _window = std::make_unique<QQuickWindow>();
    _window->resize(1100, 720);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // This sets the visual parent only, not the owner. It is what makes the item part of a window,
    // without which it would be neither drawn nor clickable, and cleanup undoes it before the
    // window goes.
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(1100, 720));
    _window->show();
    // Clicks and grabbed pictures need a window that is really being rendered.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Takes down what init built: the view out of the window, the window, the heartbeats, the screen,
// and then the objects the station was talking to. The null checks let it run after an init that
// stopped half way.
void SetupPagesTest::cleanup()
{
    if (auto* item = qobject_cast<QQuickItem*>(_screen.item)) {
        // Takes the view out of the window first, since the window is destroyed next while the
        // view is left for _screen.close().
        item->setParentItem(nullptr);
    }
    _window.reset();
    if (_fake) {
        // No further heartbeat should reach the station while it is being closed.
        _fake->stopHeartbeats();
    }
    // The messages are kept here and compared only at the end: a failing QCOMPARE returns at once,
    // and the resets in between would be skipped.
    const QStringList messages = _screen.close();
    _server.reset();
    _fake.reset();
    // After _screen.close(), because the parameter manager was given a plain pointer to the cache.
    _cache.reset();
    _vehicle = nullptr;
    QCOMPARE(messages, QStringList());
}

// The item has to exist already, as it is looked up once; only its becoming visible and getting a
// width is waited for. A failed check in here returns from the helper alone: the test is marked as
// failed, but its next line still runs.
void SetupPagesTest::_click(const QString& name, QObject* root)
{
    auto* button = qobject_cast<QQuickItem*>(findNamed(root ? root : _screen.item, name));
    QVERIFY2(button, qPrintable(name));
    // An item on a page that has just been loaded can still have no size, and then there is no
    // place to click.
    QTRY_VERIFY(button->isVisible() && button->width() > 0);
    clickItem(_window.get(), button);
}

// Saves the window's contents as a PNG under the given name, replacing an earlier one. It fails if
// the grab or the saving fails but compares nothing with a reference picture.
void SetupPagesTest::_picture(const QString& name)
{
    QTest::qWait(100);
    // The grab is asynchronous: the picture exists only once a frame has been rendered and ready
    // is emitted. The spy is set up before the event loop runs again, so that signal cannot be
    // missed.
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(3000));
    QVERIFY(grab->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

void SetupPagesTest::pagesWithTheirStateAndPrerequisite()
{
    QStringList titles;
    // The titles are compared as a whole list, so an additional page or a different order fails
    // too.
    for (const QVariant& page : _screen.item->property("pages").toList()) {
        titles << page.toMap().value(QStringLiteral("title")).toString();
    }
    // The camera page is there because the vehicle has a camera trigger (TRIG_MODE).
    QCOMPARE(titles, (QStringList { "Summary", "Sensors", "Radio", "Flight Modes", "Power", "Motors", "Tuning", "Camera", "Syslink",
                                    "Parameters" }));

    // Yaw is not mapped: the radio page needs setting up, the power page is set up.
    auto state = [this](const char* page) { return findNamed(_screen.item, QStringLiteral("setupState_") + QLatin1String(page)); };
    // Both are checked for null first, as the following lines use them directly.
    QVERIFY(state("Radio") && state("Power"));
    QTRY_VERIFY(state("Radio")->property("visible").toBool());
    QCOMPARE(state("Radio")->property("complete").toBool(), false);
    QCOMPARE(state("Power")->property("complete").toBool(), true);
    QVERIFY(!state("Motors")->property("visible").toBool());     // needs no setup
    _picture(QStringLiteral("setupViewPages"));

    // Flight modes wait for the radio.
    _click(QStringLiteral("setupPageButton_Flight Modes"));
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("prerequisiteNotice"))->property("visible").toBool());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("prerequisiteNotice"))->property("text").toString(),
             QStringLiteral("Radio setup must be completed prior to Flight Modes setup."));
    _picture(QStringLiteral("setupViewPrerequisite"));

    // Mapping yaw completes the radio page; the flight-mode page is free to open.
    _vehicle->parameterManager()->getParameter(-1, QStringLiteral("RC_MAP_YAW"))->setRawValue(4);
    // Waited for, since the new value reaches the page's state through signals and bindings.
    QTRY_COMPARE(state("Radio")->property("complete").toBool(), true);
    // The notice goes without another click: the page chosen above is still the chosen one and its
    // prerequisite is now met.
    QTRY_VERIFY(!findNamed(_screen.item, QStringLiteral("prerequisiteNotice"))->property("visible").toBool());
    QVERIFY(_vehicle->autopilotPlugin()->setupComplete());
    // Every page the vehicle's setup offers opens: the tuning page too.
    _click(QStringLiteral("setupPageButton_Tuning"));
    QTRY_VERIFY(_screen.item->property("currentPage").value<QObject*>());
    // The same object is expected on both sides: the page on show belongs to the component just
    // chosen and not to the one shown before.
    QCOMPARE(_screen.item->property("currentPage").value<QObject*>()->property("vehicleComponent").value<QObject*>(),
             _screen.item->property("currentComponent").value<QObject*>());
    QVERIFY(!findNamed(_screen.item, QStringLiteral("pageUnavailableNotice"))->property("visible").toBool());
}

// Clicks the button and waits up to five seconds for the page. It waits with qWaitFor because the
// QTRY macros leave a function with a bare return, which does not fit one that returns a pointer.
QObject* SetupPagesTest::_openSensorsPage()
{
    _click(QStringLiteral("setupPageButton_sensors"));
    QObject* page = nullptr;
    QTest::qWaitFor([this, &page]() {
        page = _screen.item->property("currentPage").value<QObject*>();
        return page && page->objectName() == QStringLiteral("sensorsPage");
    }, 5000);
    // The name is tested again because a wait that timed out leaves page on whatever was last
    // shown, which may be another page.
    return page && page->objectName() == QStringLiteral("sensorsPage") ? page : nullptr;
}

void SetupPagesTest::sensorsPageFollowsACalibration()
{
    QObject* page = _openSensorsPage();
    QVERIFY(page);
    // The page owns its controller; the test uses it to watch states that have no visible item of
    // their own.
    auto* controller = page->property("controller").value<SensorsComponentController*>();
    QVERIFY(controller);
    QCOMPARE(controller->vehicle(), _vehicle);

    _click(QStringLiteral("accelButton"));
    QTRY_COMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    for (const FakeVehicle::ReceivedCommand& c : _fake->receivedCommands()) {
        if (c.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
            // The fifth parameter of this command asks for the accelerometer; the gyroscope and
            // the others have parameters of their own.
            QCOMPARE(c.param5, 1.0);
        }
    }
    for (const QByteArray& line : { QByteArray("[cal] calibration started: 2 accel"), QByteArray("[cal] down orientation detected"),
                                    QByteArray("[cal] progress <30>"), QByteArray("[cal] down side done, rotate to a different side"),
                                    QByteArray("[cal] back orientation detected") }) {
        // Sent one at a time with a pause, in the order a vehicle would: each line moves the page
        // on from the state the one before left it in.
        _fake->sendMessage(statusText(line));
        QTest::qWait(100);
    }
    auto* area = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("orientationArea")));
    QTRY_VERIFY(area->isVisible());
    // Each side has an item named sideState, so the side is looked up first and the state within
    // it. Down was detected and then done, which gives "Completed"; back was only detected, which
    // leaves side_TailDown at "Hold Still".
    QTRY_COMPARE(findNamed(findNamed(page, QStringLiteral("side_Down")), QStringLiteral("sideState"))->property("text").toString(),
                 QStringLiteral("Completed"));
    QCOMPARE(findNamed(findNamed(page, QStringLiteral("side_TailDown")), QStringLiteral("sideState"))->property("text").toString(),
             QStringLiteral("Hold Still"));
    // The vehicle's <30> is a percentage and the bar runs from 0 to 1.
    QCOMPARE(findNamed(page, QStringLiteral("calibrationProgress"))->property("value").toFloat(), 0.3f);
    QVERIFY(findNamed(page, QStringLiteral("cancelButton"))->property("enabled").toBool());
    QVERIFY(!findNamed(page, QStringLiteral("gyroButton"))->property("enabled").toBool());
    QVERIFY(findNamed(page, QStringLiteral("statusLog"))->property("text").toString().contains(QStringLiteral("down side done")));
    _picture(QStringLiteral("sensorsPageAccelerometer"));

    // Cancelled from the page: the vehicle's answer closes it.
    _click(QStringLiteral("cancelButton"));
    // The click itself only asks: until the vehicle answers, the calibration still counts as
    // running. Waiting for this state makes sure the line sent next is taken as the answer to the
    // cancel.
    QTRY_VERIFY(controller->property("waitingForCancel").toBool());
    _fake->sendMessage(statusText("[cal] calibration cancelled"));
    QTRY_VERIFY(!area->isVisible());
    QVERIFY(findNamed(page, QStringLiteral("gyroButton"))->property("enabled").toBool());
    // The log stays, ending with the vehicle's line and the cancel.
    QVERIFY(findNamed(page, QStringLiteral("statusLog"))->property("text").toString().endsWith(
        QStringLiteral("[cal] calibration cancelled\nCalibration cancelled")));
    _picture(QStringLiteral("sensorsPageCancelled"));
}

// While a calibration the page started runs, the station does not steer the vehicle's
// gimbal (the vehicle is turned by hand); it steers it again once the calibration has
// ended, and when the page is left while one runs.
void SetupPagesTest::sensorsPagePausesTheGimbal()
{
    QObject* page = _openSensorsPage();
    QVERIFY(page);
    auto* controller = page->property("controller").value<SensorsComponentController*>();
    QVERIFY(controller);
    QVERIFY(_vehicle->gimbalManager());
    // Set up before the first click so that no change is missed. It collects over the whole test,
    // so the lists expected below keep growing.
    QSignalSpy paused(controller, &SensorsComponentController::sensorCalibrationActive);
    // Turns the recorded signals into a list of their values, so one comparison covers how many
    // there were and in which order: { true, false } is one pause followed by one release.
    auto pauses = [&paused]() {
        QList<bool> seen;
        for (const QList<QVariant>& call : paused) {
            seen << call.first().toBool();
        }
        return seen;
    };

    // Asked, but not yet started by the vehicle: the gimbal is still steered.
    _click(QStringLiteral("gyroButton"));
    QTRY_COMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    // Means something only after the wait above: the vehicle has the command by now, and still
    // nothing has been paused.
    QCOMPARE(pauses(), QList<bool>());
    _fake->sendMessage(statusText("[cal] calibration started: 2 gyro"));
    QTRY_COMPARE(pauses(), QList<bool>({ true }));
    _fake->sendMessage(statusText("[cal] calibration done: gyro"));
    QTRY_COMPARE(pauses(), QList<bool>({ true, false }));

    // A second one, and the page left while it runs.
    _click(QStringLiteral("accelButton"));
    // The count runs on from the gyroscope's command, hence 2.
    QTRY_COMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 2);
    _fake->sendMessage(statusText("[cal] calibration started: 2 accel"));
    QTRY_COMPARE(pauses(), QList<bool>({ true, false, true }));
    // Becomes null when the controller is destroyed, which happens when the page is replaced.
    QPointer<QObject> gone(controller);
    _click(QStringLiteral("setupPageButton_Tuning"));
    QTRY_VERIFY(!gone);
    // No waiting needed: a controller that is gone sends nothing more. The spy keeps what it
    // recorded beyond the life of its sender.
    QCOMPARE(pauses(), QList<bool>({ true, false, true, false }));
}

void SetupPagesTest::motorPage()
{
    _click(QStringLiteral("setupPageButton_Motors"));
    QObject* page = nullptr;
    // The assignment inside the condition reads currentPage anew at every try, and the name keeps
    // a page that is just being replaced from being accepted. The other tests wait for their pages
    // in the same way.
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("motorPage"));
    // One slider per motor of the quadrotor; eight, with a warning, when the count is unknown.
    const int motors = _vehicle->motorCount() == -1 ? 8 : _vehicle->motorCount();
    QCOMPARE(findNamed(page, QStringLiteral("motorCountWarning"))->property("visible").toBool(), _vehicle->motorCount() == -1);
    // The sliders are numbered from 1, so with four motors motorSlider_4 exists and motorSlider_5
    // does not.
    QVERIFY(findNamed(page, QStringLiteral("motorSlider_%1").arg(motors)));
    QVERIFY(!findNamed(page, QStringLiteral("motorSlider_%1").arg(motors + 1)));
    _click(QStringLiteral("safetySwitch"));
    QTRY_VERIFY(findNamed(page, QStringLiteral("safetySwitch"))->property("checked").toBool());
    _picture(QStringLiteral("motorPage"));
}

void SetupPagesTest::actuatorPageFromTheMetadata()
{
    QStringList titles;
    for (const QVariant& entry : _screen.item->property("pages").toList()) {
        titles << entry.toMap().value(QStringLiteral("title")).toString();
    }
    // The two pages exclude each other: with actuator metadata the vehicle offers Actuators,
    // without it Motors.
    QVERIFY2(titles.contains(QStringLiteral("Actuators")) && !titles.contains(QStringLiteral("Motors")), qPrintable(titles.join(',')));
    _click(QStringLiteral("setupPageButton_Actuators"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("actuatorPage"));
    QCOMPARE(findNamed(page, QStringLiteral("geometryHeading"))->property("text").toString(), QStringLiteral("Geometry: Multirotor"));
    auto* picture = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("airframePicture")));
    QVERIFY(picture && picture->isVisible());
    QTRY_COMPARE(picture->property("status").toInt(), 1);      // Image.Ready
    QVERIFY(!findNamed(page, QStringLiteral("unsetFunctionsWarning"))->property("visible").toBool());
    QVERIFY(findNamed(page, QStringLiteral("safetySwitch"))->property("visible").toBool());
    QVERIFY(findNamed(page, QStringLiteral("actuatorSlider_3")));
    // The outputs with the function of each channel.
    std::function<int(QQuickItem*)> channels = [&channels](QQuickItem* item) {
        // The item itself counts as 1 or 0, and the loop adds what lies below it. The function is
        // a std::function with a name because a lambda held in auto could not call itself through
        // its capture.
        int count = item->objectName() == QLatin1String("outputChannel") && item->isVisible();
        for (QQuickItem* child : item->childItems()) {
            count += channels(child);
        }
        return count;
    };
    QTRY_COMPARE(channels(qobject_cast<QQuickItem*>(page)), 4);
    // The motors beep on request.
    QTRY_COMPARE(findNamed(page, QStringLiteral("actionGroup_0"))->property("text").toString(), QStringLiteral("Beep"));
    _picture(QStringLiteral("actuatorPage"));

    // Identifying the motors asks first, with the plan for these outputs.
    _click(QStringLiteral("identifyMotorsButton"), page);
    QObject* confirm = findNamed(page, QStringLiteral("motorAssignmentConfirm"));
    QTRY_VERIFY(confirm->property("visible").toBool());
    _picture(QStringLiteral("actuatorPageMotorAssignment"));
    // Rejecting is the way out without any effect: the dialog closes and no assignment has been
    // started.
    QMetaObject::invokeMethod(confirm, "reject");
    QTRY_VERIFY(!confirm->property("visible").toBool());
    QVERIFY(!_vehicle->actuators()->motorAssignmentActive());

    // A motor taken off its output: the page says one still needs assigning, in room kept
    // for it, so the outputs below it stay where they were.
    auto* assignment = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("motorAssignmentRow")));
    QVERIFY(assignment && assignment->isVisible());
    // Place and size in window coordinates, taken before the change, so that a shift of any item
    // above it would show as well.
    const QRectF assignmentAt = assignment->mapRectToScene(assignment->boundingRect());
    _vehicle->parameterManager()->getParameter(-1, QStringLiteral("PWM_FUNC4"))->setRawValue(0);
    QTRY_VERIFY(findNamed(page, QStringLiteral("unsetFunctionsWarning"))->property("visible").toBool());
    // Layouts are worked out when a frame is prepared. Without this wait the comparison could
    // still read the old place and pass whatever the notice does to the page.
    QVERIFY(waitForNextFrame(assignment->window()));
    QCOMPARE(assignment->mapRectToScene(assignment->boundingRect()), assignmentAt);
    auto* state = findNamed(_screen.item, QStringLiteral("setupState_Actuators"));
    QTRY_COMPARE(state->property("complete").toBool(), false);
    _picture(QStringLiteral("actuatorPageUnassigned"));
}

// The motors' thrust axes as a direction choice: the tilted rotor shows "Custom" with its
// three axis values, the others "Upwards" alone; once every rotor has a direction the
// axis columns go.
void SetupPagesTest::actuatorPageAxisDirection()
{
    _click(QStringLiteral("setupPageButton_Actuators"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("actuatorPage"));
    // The shown headers and the shown cells, by their texts.
    auto shown = [page](const QString& name) {
        QList<QQuickItem*> items;
        // Follows the visual tree. isVisible is false as well for an item inside a hidden parent,
        // so the contents of hidden parts are left out.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name && item->isVisible()) {
                items << item;
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(qobject_cast<QQuickItem*>(page));
        return items;
    };
    auto headers = [&shown]() {
        QStringList labels;
        for (QQuickItem* item : shown(QStringLiteral("mixerColumn"))) {
            labels << item->property("text").toString();
        }
        return labels;
    };
    // contains compares whole labels: "Axis", the direction choice, is not found in "Axis X", so
    // the two columns can be told apart here and at the end.
    QTRY_VERIFY2(headers().contains(QStringLiteral("Axis")), qPrintable(headers().join(',')));
    QVERIFY(headers().contains(QStringLiteral("Axis X")));
    // Rotor 2 alone shows its three axis values (a hidden cell keeps its place, drawn
    // transparent): 4 direction cells, 3 axis cells.
    int axisCells = 0;
    int directionCells = 0;
    for (QQuickItem* cell : shown(QStringLiteral("mixerCell"))) {
        // An item with opacity 0 still counts as visible, so shown returns these cells and they
        // have to be left out here.
        if (cell->opacity() == 0) {
            continue;
        }
        auto* instance = cell->property("instance").value<Mixer::ChannelConfigInstance*>();
        axisCells += instance->function() == Mixer::Function::AxisX || instance->function() == Mixer::Function::AxisY
                     || instance->function() == Mixer::Function::AxisZ;
        // The direction cells are recognised by their class, the value cells by their function.
        // Four rotors give 4 direction cells; X, Y and Z of rotor 2 alone give 3 value cells.
        directionCells += qobject_cast<Mixer::ChannelConfigInstanceVirtualAxis*>(instance) != nullptr;
    }
    QCOMPARE(directionCells, 4);
    QCOMPARE(axisCells, 3);
    // The table is wider than its column: it scrolls sideways to the axis values.
    QObject* scroll = findNamed(page, QStringLiteral("mixerScroll"));
    QVERIFY(scroll->property("contentWidth").toReal() > scroll->property("width").toReal());
    // The content's width less the visible width is the furthest scroll position, where the last
    // column is in view.
    scroll->setProperty("contentX", scroll->property("contentWidth").toReal() - scroll->property("width").toReal());
    _picture(QStringLiteral("actuatorPageAxisCustom"));
    scroll->setProperty("contentX", 0);

    // Rotor 2 set upwards: the values go to the vehicle and the axis columns go.
    auto* motors = qobject_cast<Mixer::MixerConfigGroup*>(_vehicle->actuators()->mixer()->groups()->get(0));
    auto* rotor2 = qobject_cast<Mixer::MixerChannel*>(motors->channels()->get(2));
    Fact* direction = nullptr;
    // The direction is found by the type of its entry and not by its place in the list, so more
    // columns in the metadata do not disturb it.
    for (int i = 0; i < rotor2->configInstances()->count(); i++) {
        if (auto* axis = qobject_cast<Mixer::ChannelConfigInstanceVirtualAxis*>(rotor2->configInstances()->get(i))) {
            direction = axis->fact();
        }
    }
    QVERIFY(direction);
    // Rotor 2's axis of 0.5, 0, -0.5 leans between forwards and upwards, so it matches none of the
    // named directions.
    QCOMPARE(direction->enumStringValue(), QStringLiteral("Custom"));
    direction->setEnumStringValue(QStringLiteral("Upwards"));
    QTRY_VERIFY(!headers().contains(QStringLiteral("Axis X")));
    QVERIFY(headers().contains(QStringLiteral("Axis")));
    // Read from the fake vehicle's server, so the choice did go out as parameter writes: AZ went
    // from -0.5 to -1 and AX from 0.5 to 0.
    QTRY_COMPARE(_server->value(1, QStringLiteral("CA_ROTOR2_AZ")).toFloat(), -1.f);
    QCOMPARE(_server->value(1, QStringLiteral("CA_ROTOR2_AX")).toFloat(), 0.f);
    _picture(QStringLiteral("actuatorPageAxisUpwards"));
}

void SetupPagesTest::flightModeAndPowerPages()
{
    // Yaw gets its channel first, because the flight-mode page stays closed until the radio page
    // is complete.
    _vehicle->parameterManager()->getParameter(-1, QStringLiteral("RC_MAP_YAW"))->setRawValue(4);
    _click(QStringLiteral("setupPageButton_Flight Modes"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("flightModesPage"));
    QObject* modes = nullptr;
    QTRY_VERIFY((modes = findNamed(page, QStringLiteral("simpleFlightModes"))) != nullptr);
    // The mode switch on channel 5 at 1700 selects position 5; the kill switch on 7 is on.
    int pwm[Vehicle::cMaxRcChannels];
    // Channels not set below sit at the low end of their range.
    std::fill(std::begin(pwm), std::end(pwm), 1000);
    // The array counts from 0, so channel 5 is index 4 and channel 7 is index 6. Of six equal
    // parts between 1000 and 2000, each about 167 wide, the fifth runs from 667 to 833 above the
    // start, and 1700 is 700 above it.
    pwm[4] = 1700;
    pwm[6] = 1900;
    // Emitted on the vehicle object directly, in place of channel messages over the link. 8 is the
    // number of channels reported; the array behind it is always full length.
    emit _vehicle->rcChannelsChanged(8, pwm);
    // Bold type marks the position the switch is in; the neighbouring label is checked to be
    // plain.
    QTRY_COMPARE(findNamed(modes, QStringLiteral("flightModeLabel_5"))->property("font").value<QFont>().bold(), true);
    QVERIFY(!findNamed(modes, QStringLiteral("flightModeLabel_4"))->property("font").value<QFont>().bold());
    QTRY_VERIFY(findNamed(modes, QStringLiteral("switchState_KILL"))->property("on").toBool());
    _picture(QStringLiteral("flightModesPage"));

    _click(QStringLiteral("setupPageButton_Power"));
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("powerPage"));
    // Cells times voltage per cell: 4 x 4.2 = 16.8 and 4 x 3.5 = 14.0.
    QCOMPARE(findNamed(page, QStringLiteral("batteryMax"))->property("text").toString(), QStringLiteral("Battery Max: 16.8 V"));
    QCOMPARE(findNamed(page, QStringLiteral("batteryMin"))->property("text").toString(), QStringLiteral("Battery Min: 14.0 V"));
    _click(QStringLiteral("calibrateEscButton"));
    QTRY_COMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    // The dialog opens on this line from the vehicle and not on the click, which only sends the
    // command.
    _fake->sendMessage(statusText("[cal] Connect battery now"));
    QObject* dialog = findNamed(page, QStringLiteral("escDialog"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("ESC Calibration"));
    // The props warning in the palette's warning colour, then the prompt.
    QObject* dialogText = findNamed(page, QStringLiteral("escDialogText"));
    QCOMPARE(dialogText->property("textFormat").toInt(), 4);   // Text.StyledText
    const QString connect = dialogText->property("text").toString();
    // Only the start and the end of the text are compared, since the colour value in between
    // depends on the palette.
    QVERIFY2(connect.startsWith(QStringLiteral("<font color=\"#")), qPrintable(connect));
    QVERIFY2(connect.endsWith(QStringLiteral("WARNING: Props must be removed from vehicle prior to performing ESC calibration.</font>"
                                             " Connect the battery now and calibration will begin.")), qPrintable(connect));
    _picture(QStringLiteral("powerPageEscCalibration"));
    // Closed here so that the failure below has to open it again by itself.
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The vehicle's reason is shown as it stands, markup and all.
    _fake->sendMessage(statusText("[cal] calibration failed: <b>ESC 2</b> silent"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("ESC Calibration failed"));
    // What follows "calibration failed: " is shown unchanged. The plain text format matters: as
    // styled text the tags would turn into bold type instead of being readable.
    QCOMPARE(dialogText->property("text").toString(), QStringLiteral("<b>ESC 2</b> silent"));
    QCOMPARE(dialogText->property("textFormat").toInt(), 0);   // Text.PlainText
}

// A fixed-wing's switch list has the manual switch and the flaps channel too; the flaps
// count as on above the middle of the range, a negative threshold turns its switch round.
void SetupPagesTest::fixedWingSwitches()
{
    // Makes sure that init recognised this test by its name and built a fixed-wing.
    QVERIFY(_vehicle->fixedWing());
    _click(QStringLiteral("setupPageButton_Flight Modes"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("flightModesPage"));
    QObject* modes = nullptr;
    QTRY_VERIFY((modes = findNamed(page, QStringLiteral("simpleFlightModes"))) != nullptr);
    QTRY_VERIFY(findNamed(modes, QStringLiteral("switchState_FLAPS")) != nullptr);
    QObject* flaps = findNamed(modes, QStringLiteral("switchState_FLAPS"));
    QObject* manual = findNamed(modes, QStringLiteral("switchState_MAN"));
    QVERIFY(manual);
    // The transition switch is not offered, as this vehicle has no channel mapped for it.
    QVERIFY(!findNamed(modes, QStringLiteral("switchState_TRANS")));

    struct Row { int flapsPwm; int manualPwm; bool flapsOn; bool manualOn; };
    const Row rows[] = {
        { 1500, 1301, false, false },   // flaps at the middle: not above it
        { 1501, 1300, true, true },     // just above the middle; manual at its reversed limit
        { 1000, 1900, false, false },
    };
    // Both switches go off, on, off from row to row, so the second and the third row can pass only
    // after a real change.
    for (const Row& row : rows) {
        int pwm[Vehicle::cMaxRcChannels];
        std::fill(std::begin(pwm), std::end(pwm), 1000);
        // Index 7 is channel 8, the flaps, and index 8 is channel 9, the manual switch; the count
        // of 9 passed below just covers both.
        pwm[7] = row.flapsPwm;
        pwm[8] = row.manualPwm;
        emit _vehicle->rcChannelsChanged(9, pwm);
        QTRY_COMPARE(flaps->property("on").toBool(), row.flapsOn);
        QTRY_COMPARE(manual->property("on").toBool(), row.manualOn);
    }
}

// The power page's two calculators: the operator's own measurement against what the
// vehicle reports gives the new divider and the new amps per volt.
void SetupPagesTest::powerPageCalculators()
{
    auto* battery = qobject_cast<VehicleBatteryFactGroup*>(_vehicle->battery1FactGroup());
    QVERIFY(battery);
    // Sets what the vehicle is taken to report, without telemetry: 11 V and 4 A, the denominators
    // of both calculations.
    battery->voltage()->setRawValue(11.0);
    battery->current()->setRawValue(4.0);
    _click(QStringLiteral("setupPageButton_Power"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("powerPage"));

    // One run of a calculator by object names: the button that opens the dialog, the field, the
    // button that calculates, and the parameter that has to hold the result.
    struct Row { const char* dialog; const char* open; const char* field; const char* calculate; const char* parameter;
                 const char* measured; float expected; };
    // The rows build on each other: the first leaves the divider at 11, and the next two expect
    // that 11 to be still there. They cannot be reordered freely.
    const Row rows[] = {
        // 12.1 V measured where the vehicle says 11 V: 10 × 12.1 / 11.
        { "voltageDividerDialog", "voltageDividerCalculate", "measuredVoltageField", "voltageDividerCalculateButton", "BAT_V_DIV", "12.1", 11.f },
        // Nothing measured, or 0: the divider stays.
        { "voltageDividerDialog", "voltageDividerCalculate", "measuredVoltageField", "voltageDividerCalculateButton", "BAT_V_DIV", "", 11.f },
        { "voltageDividerDialog", "voltageDividerCalculate", "measuredVoltageField", "voltageDividerCalculateButton", "BAT_V_DIV", "0", 11.f },
        // 5 A measured where the vehicle says 4 A: 36 × 5 / 4.
        { "ampsPerVoltDialog", "ampsPerVoltCalculate", "measuredCurrentField", "ampsPerVoltCalculateButton", "BAT_A_PER_V", "5", 45.f },
    };
    for (const Row& row : rows) {
        _click(QString::fromLatin1(row.open), page);
        QObject* dialog = findNamed(page, QString::fromLatin1(row.dialog));
        QVERIFY(dialog);
        // opened becomes true only when the dialog has finished opening, later than visible.
        QTRY_VERIFY(dialog->property("opened").toBool());
        findNamed(page, QString::fromLatin1(row.field))->setProperty("text", QString::fromLatin1(row.measured));
        _click(QString::fromLatin1(row.calculate), page);
        // Read from the fake vehicle's server, so the result was not only shown but also written
        // to the vehicle.
        QTRY_COMPARE(_server->value(1, QString::fromLatin1(row.parameter)).toFloat(), row.expected);
        QMetaObject::invokeMethod(dialog, "close");
        // Waits until the dialog is out of the way, since the next row clicks on the page beneath
        // it.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // A vehicle that reports no current gives no usable amps per volt: nothing is stored.
    battery->current()->setRawValue(0.0);
    _click(QStringLiteral("ampsPerVoltCalculate"), page);
    QObject* dialog = findNamed(page, QStringLiteral("ampsPerVoltDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    findNamed(page, QStringLiteral("measuredCurrentField"))->setProperty("text", QStringLiteral("5"));
    _click(QStringLiteral("ampsPerVoltCalculateButton"), page);
    // 5 A divided by a reported 0 A would be infinite; the 45 of the last row has to remain. It is
    // read from the station's own parameter, where a change would show before any trip over the
    // link.
    QCOMPARE(_vehicle->parameterManager()->getParameter(-1, QStringLiteral("BAT_A_PER_V"))->rawValue().toFloat(), 45.f);
    _picture(QStringLiteral("powerPageAmpsPerVolt"));
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // Nor does one that reports no voltage give a divider.
    battery->voltage()->setRawValue(0.0);
    _click(QStringLiteral("voltageDividerCalculate"), page);
    dialog = findNamed(page, QStringLiteral("voltageDividerDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    findNamed(page, QStringLiteral("measuredVoltageField"))->setProperty("text", QStringLiteral("12"));
    _click(QStringLiteral("voltageDividerCalculateButton"), page);
    // The same for a reported 0 V: the divider stays at the 11 the first row set.
    QCOMPARE(_vehicle->parameterManager()->getParameter(-1, QStringLiteral("BAT_V_DIV"))->rawValue().toFloat(), 11.f);
}

void SetupPagesTest::radioPage()
{
    _click(QStringLiteral("setupPageButton_Radio"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("radioPage"));
    int pwm[Vehicle::cMaxRcChannels];
    // -1 marks the channels from the ninth on as not reported.
    std::fill(std::begin(pwm), std::end(pwm), -1);
    const int values[8] = { 1500, 1600, 1000, 1400, 1100, 1900, 1500, 1500 };
    std::copy(std::begin(values), std::end(values), pwm);
    emit _vehicle->rcChannelsChanged(8, pwm);
    // The monitor shows the eight channels the vehicle reports.
    QTRY_VERIFY(findNamed(page, QStringLiteral("channelRow_8")));
    QVERIFY(!findNamed(page, QStringLiteral("channelRow_9")));
    // The first emission is what makes the rows appear; the values are sent again for the rows
    // that now exist. Row numbers start at 1, so row 6 shows values[5], 1900.
    emit _vehicle->rcChannelsChanged(8, pwm);
    QTRY_COMPARE(findNamed(page, QStringLiteral("channelRow_6"))->property("rcValue").toInt(), 1900);
    // The picture of each step is drawn for the transmitter mode chosen.
    QObject* help = findNamed(page, QStringLiteral("radioHelpImage"));
    QVERIFY(help);
    QObject* controller = page->property("controller").value<QObject*>();
    QVERIFY(controller);
    // Either mode is accepted as the starting point, and the addresses below are built from it, so
    // the test does not depend on which one the station is set to.
    const int mode = controller->property("transmitterMode").toInt();
    QVERIFY(mode == 1 || mode == 2);
    _click(QStringLiteral("nextButton"), page);
    QTRY_VERIFY(findNamed(page, QStringLiteral("calibrationStatus"))->property("text").toString()
                    .startsWith(QStringLiteral("Lower the Throttle stick")));
    QVERIFY(findNamed(page, QStringLiteral("cancelButton"))->property("enabled").toBool());
    // The first step's picture: throttle low, the other sticks centred.
    QTRY_COMPARE(help->property("source").toUrl(), QUrl(QStringLiteral("qrc:/qml/calibration/mode%1/radioHome.png").arg(mode)));
    // The address alone would also match a picture that is missing; the status tells that it was
    // loaded.
    QTRY_COMPARE(help->property("status").toInt(), 1);  // Image.Ready
    QVERIFY(help->property("sourceSize").toSize().width() > 0);
    // The other mode's picture of the same step.
    const int other = mode == 1 ? 2 : 1;
    // Changed in the middle of the calibration: the step stays and only the picture's folder
    // changes.
    controller->setProperty("transmitterMode", other);
    QTRY_COMPARE(help->property("source").toUrl(), QUrl(QStringLiteral("qrc:/qml/calibration/mode%1/radioHome.png").arg(other)));
    QTRY_COMPARE(help->property("status").toInt(), 1);
    _picture(QStringLiteral("radioPageCalibrating"));
    _click(QStringLiteral("cancelButton"), page);
    QTRY_COMPARE(findNamed(page, QStringLiteral("nextButton"))->property("text").toString(), QStringLiteral("Calibrate"));
    // Puts back the mode the controller started with.
    controller->setProperty("transmitterMode", mode);
}

// Every picture a calibration step names is in the program, for both transmitter modes.
void SetupPagesTest::radioHelpPictures_data()
{
    QTest::addColumn<QString>("path");
    // Two modes with eleven steps each make 22 rows. The path doubles as the row's name, so a
    // failure names the missing picture.
    for (const char* mode : { "mode1", "mode2" }) {
        for (const char* step : { "radioCenter", "radioHome", "radioThrottleUp", "radioThrottleDown", "radioYawRight",
                                  "radioYawLeft", "radioRollRight", "radioRollLeft", "radioPitchUp", "radioPitchDown",
                                  "radioSwitchMinMax" }) {
            const QString path = QStringLiteral(":/qml/calibration/%1/%2.png").arg(QLatin1String(mode), QLatin1String(step));
            QTest::newRow(qPrintable(path)) << path;
        }
    }
}

void SetupPagesTest::radioHelpPictures()
{
    QFETCH(QString, path);
    // The ":/" form is how QImage reads a built-in resource; the QML side names the same file with
    // "qrc:/".
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    // A tiny picture would load without an error too, hence a lower limit for the size.
    QVERIFY(image.width() >= 200 && image.height() >= 100);
}

// The summary page: a tile per setup page with its state and the values that matter.
void SetupPagesTest::summaryOfEveryPage()
{
    _click(QStringLiteral("setupPageButton_summary"));
    QObject* page = nullptr;
    QTRY_VERIFY((page = _screen.item->property("currentPage").value<QObject*>()) && page->objectName() == QStringLiteral("vehicleSummary"));
    // A missing item gives a text such as "<summaryValue_RC_MAP_YAW missing>", so the comparison
    // fails with its name in the message instead of using a null pointer.
    auto text = [page](const QString& name) {
        QObject* item = findNamed(page, name);
        return item ? item->property("text").toString() : QStringLiteral("<%1 missing>").arg(name);
    };
    QTRY_COMPARE(text(QStringLiteral("summaryValue_RC_MAP_ROLL")), QStringLiteral("Channel 1"));
    QCOMPARE(text(QStringLiteral("summaryValue_RC_MAP_YAW")), QStringLiteral("Not set"));
    QCOMPARE(text(QStringLiteral("summaryValue_RC_MAP_FLTMODE")), QStringLiteral("Channel 5"));
    QCOMPARE(text(QStringLiteral("summaryValue_BAT1_N_CELLS")), QStringLiteral("4S battery"));   // the choice's text
    // The radio still needs its calibration (its yaw has no channel); the power page is done.
    QCOMPARE(findNamed(findNamed(page, QStringLiteral("componentSummary_Radio")), QStringLiteral("componentState"))->property("text").toString(),
             QStringLiteral("Setup required"));
    QCOMPARE(findNamed(findNamed(page, QStringLiteral("componentSummary_Power")), QStringLiteral("componentState"))->property("text").toString(),
             QStringLiteral("Ready"));
    // A value that changes on the vehicle changes here.
    _vehicle->parameterManager()->getParameter(-1, QStringLiteral("RC_MAP_YAW"))->setRawValue(4);
    // The summary was already open when the value changed, so this shows that it follows the
    // parameter and is not filled just once.
    QTRY_COMPARE(text(QStringLiteral("summaryValue_RC_MAP_YAW")), QStringLiteral("Channel 4"));
    _picture(QStringLiteral("setupSummary"));
}

// The address also selects the checks: pagesOfThisBuild looks for parts of it such as "ADSB" or
// "UavCan", and a row that matches none of them is treated as a page of parameter sections.
void SetupPagesTest::pagesOfThisBuild_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("ADS-B out") << QStringLiteral("qrc:/qml/ADSBOutComponent.qml");
    QTest::newRow("Syslink") << QStringLiteral("qrc:/qml/SyslinkComponent.qml");
    QTest::newRow("UAVCAN") << QStringLiteral("qrc:/qml/UavCanComponent.qml");
    QTest::newRow("tuning, multirotor") << QStringLiteral("qrc:/qml/PX4TuningComponentCopter.qml");
    QTest::newRow("flight behavior, multirotor") << QStringLiteral("qrc:/qml/PX4FlightBehaviorCopter.qml");
    QTest::newRow("camera") << QStringLiteral("qrc:/qml/CameraComponent.qml");
    QTest::newRow("optical flow") << QStringLiteral("qrc:/qml/PX4FlowSensor.qml");
    QTest::newRow("tuning, fixed wing, none of its parameters") << QStringLiteral("qrc:/qml/PX4TuningComponentPlane.qml");
}

// A page of parameter sections: rows for the parameters the vehicle has, none for the
// others, a notice when it has none; an edit reaches the vehicle.
void SetupPagesTest::_parameterPage(QObject* page, const QString& source)
{
    // The fixed-wing tuning page matches none of the three, and the quadrotor has none of its
    // parameters, so it stands for the case with the notice.
    const bool tuning = source.contains(QLatin1String("TuningComponentCopter"));
    const bool behavior = source.contains(QLatin1String("FlightBehavior"));
    const bool camera = source.contains(QLatin1String("Camera"));
    auto shown = [page](const QString& name) {
        auto* item = qobject_cast<QQuickItem*>(findNamed(page, name));
        return item && item->isVisible();
    };
    // An equality and not two separate checks: the notice has to be there for a page without
    // parameters and absent from one with rows.
    QCOMPARE(shown(QStringLiteral("noParametersNotice")), !tuning && !behavior && !camera);
    if (!tuning && !behavior && !camera) {
        QVERIFY(!shown(QStringLiteral("parameterRow_FW_RR_P")));
        return;
    }
    // One parameter per page that init serves. Their starting values 6.5, 12 and 40 all differ
    // from the 5.5 entered below, so the last check cannot pass on an old value.
    const QString edited = tuning ? QStringLiteral("MC_ROLL_P") : behavior ? QStringLiteral("MPC_XY_VEL_MAX") : QStringLiteral("TRIG_INTERVAL");
    QVERIFY(shown(QStringLiteral("parameterRow_") + edited));
    QVERIFY(!shown(tuning ? QStringLiteral("parameterRow_MC_YAWRATE_P") : behavior ? QStringLiteral("parameterRow_MPC_ACC_HOR")
                                                                              : QStringLiteral("parameterRow_TRIG_DISTANCE")));
    QObject* editor = findNamed(page, QStringLiteral("factEditor_") + edited);
    QVERIFY(editor);
    QObject* field = editor->property("item").value<QObject*>();
    QVERIFY(field);
    // Setting the text from code does not count as finished editing, so the field's commit
    // function has to be called as well.
    field->setProperty("text", QStringLiteral("5.5"));
    QVariant committed;
    // Two results are checked: invokeMethod tells whether the function could be called, and its
    // own return value whether the field took the value.
    QVERIFY(QMetaObject::invokeMethod(field, "commit", Q_RETURN_ARG(QVariant, committed)));
    QVERIFY(committed.toBool());
    QTRY_COMPARE(_server->value(1, edited).toFloat(), 5.5f);
}


// The optical-flow page waits for a picture; the sensor's camera sends one over
// DATA_TRANSMISSION_HANDSHAKE and ENCAPSULATED_DATA, and the page shows it.
void SetupPagesTest::_flowPage(QObject* page)
{
    auto shown = [page](const QString& name) {
        auto* item = qobject_cast<QQuickItem*>(findNamed(page, name));
        return item && item->isVisible();
    };
    QVERIFY(shown(QStringLiteral("flowWaiting")));
    QVERIFY(!shown(QStringLiteral("flowImage")));
    QVERIFY(shown(QStringLiteral("noParametersNotice")));

    // A 64x64 grey-level picture with a diagonal stripe, in 253-byte packets.
    QByteArray pixels(64 * 64, char(40));
    for (int i = 0; i < 64; i++) {
        // Row i, column i of a picture stored row by row: index i * 64 + i.
        pixels[i * 64 + i] = char(250);
    }
    const int payload = MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN;
    // Rounds up: 64 x 64 = 4096 bytes give (4096 + 252) / 253 = 17 packets, sixteen full ones with
    // 4048 bytes and a last one with 48.
    const int packets = (pixels.size() + payload - 1) / payload;
    mavlink_message_t message;
    // Comes before the data, as it announces the picture's size, the number of packets and the
    // bytes in each. The closing 90 is the message's JPEG quality field, which has no bearing on
    // raw grey levels.
    mavlink_msg_data_transmission_handshake_pack(1, MAV_COMP_ID_AUTOPILOT1, &message, MAVLINK_DATA_STREAM_IMG_RAW8U, pixels.size(),
                                                 64, 64, packets, payload, 90);
    _fake->finalize(message);
    _fake->sendMessage(message);
    for (int seq = 0; seq < packets; seq++) {
        // Zeroed for each packet, because packing copies all 253 bytes while the last part fills
        // only 48 of them.
        uint8_t data[MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN] = {};
        // mid shortens the part at the end of the data: for seq 16 it starts at 4048 and returns
        // 48 bytes.
        const QByteArray part = pixels.mid(seq * payload, payload);
        memcpy(data, part.constData(), size_t(part.size()));
        mavlink_msg_encapsulated_data_pack(1, MAV_COMP_ID_AUTOPILOT1, &message, uint16_t(seq), data);
        _fake->finalize(message);
        _fake->sendMessage(message);
    }
    QTRY_VERIFY(shown(QStringLiteral("flowImage")));
    QVERIFY(!shown(QStringLiteral("flowWaiting")));
    QObject* image = findNamed(page, QStringLiteral("flowImage"));
    QTRY_COMPARE(image->property("status").toInt(), 1);     // Image.Ready
    // The picture of vehicle 1, its first one (QUrl keeps the provider's name in lower case).
    QCOMPARE(image->property("source").toUrl().toString(), QStringLiteral("image://orvimages/1/1"));
    // The host holds a picture of the announced size, so it was put together from the packets on
    // the station's side.
    QCOMPARE(_screen.fixture->host.flowImage.size(), QSize(64, 64));
}

// The pages this build's setup plugin adds, each on its own against the vehicle.
void SetupPagesTest::pagesOfThisBuild()
{
    QFETCH(QString, source);
    // Created in the same engine but outside the setup view and without an owner, so it is deleted
    // by hand at the end.
    QObject* page = _screen.engine->create(QUrl(source));
    QVERIFY(page);
    auto* item = qobject_cast<QQuickItem*>(page);
    // Hidden so that clicks and the saved picture concern only the page under test, which takes
    // the same place in the window.
    qobject_cast<QQuickItem*>(_screen.item)->setVisible(false);
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(1100, 720));
    if (source.contains(QLatin1String("ADSB"))) {
        QTRY_COMPARE(findNamed(page, QStringLiteral("callsignField"))->property("text").toString(), QStringLiteral("AB12"));
    } else if (source.contains(QLatin1String("Syslink"))) {
        QCOMPARE(findNamed(page, QStringLiteral("addressField"))->property("text").toString(), QStringLiteral("e7e7e7e7e7"));
        QCOMPARE(findNamed(page, QStringLiteral("channelSpin"))->property("value").toInt(), 80);
        QCOMPARE(findNamed(page, QStringLiteral("rateCombo"))->property("currentIndex").toInt(), 2);
    } else if (source.contains(QLatin1String("PX4Flow"))) {
        _flowPage(page);
    } else if (source.contains(QLatin1String("UavCan"))) {
        // The vehicle has the bus: its setting, and the assignment.
        QObject* busRow = findNamed(page, QStringLiteral("uavCanBusRow"));
        QObject* absent = findNamed(page, QStringLiteral("uavCanAbsent"));
        QVERIFY(busRow && absent);
        QTRY_VERIFY(busRow->property("visible").toBool());
        QVERIFY(!absent->property("visible").toBool());
        // The page is passed as the root, as the button is not inside the setup view.
        _click(QStringLiteral("startAssignmentButton"), page);
        QTRY_COMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 1);
        // A failed assignment is told in a dialog, as on the power page.
        _fake->sendMessage(statusText("[cal] bus conf fail: motor 3 not responding"));
        QObject* dialog = findNamed(page, QStringLiteral("uavCanDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("ESC Calibration failed"));
        // The text is everything after "fail:", including the space that follows the colon.
        QCOMPARE(findNamed(page, QStringLiteral("uavCanDialogText"))->property("text").toString(), QStringLiteral(" motor 3 not responding"));
    } else {
        _parameterPage(page, source);
    }
    // The picture is named after the QML file: qrc:/qml/PX4FlowSensor.qml gives PX4FlowSensor.
    _picture(QFileInfo(source).baseName());
    item->setParentItem(nullptr);
    delete page;
    qobject_cast<QQuickItem*>(_screen.item)->setVisible(true);
}

// The firmware page with a board plugged in after the page opened: the choice dialog, then
// the catalogue's stable build from a loopback server flashed into the fake bootloader.
void SetupPagesTest::firmwarePageFlashesABoard()
{
    using namespace firmwaretest;
    // Declared first and so removed last, after the fake bootloader that was started with this
    // directory.
    QTemporaryDir dir;
    firmwaretest::HttpServer server;
    TestFirmwareHost host(&_screen.fixture->linkManager, &_screen.fixture->manager);
    // Points the firmware downloads at the loopback server, so the test needs no network.
    host.server = server.base();
    Px4Options options;
    // Has to agree with the --board-id given to the fake bootloader below: the firmware file says
    // which board it is for.
    options.boardId = 50;
    // 20000 bytes of a known pattern, well within the 65536 bytes of flash the bootloader is
    // started with.
    const QByteArray payload = patternImage(20000);
    server.publish(QStringLiteral("/Firmware/stable/px4fmu-v5_default.px4"), px4Document(payload, options));
    // The list of releases the page asks for, with one entry that is not a prerelease; its name is
    // the version the choice dialog has to show.
    server.set(QStringLiteral("/repos/PX4/Firmware/releases"), R"([{"name":"v1.15.4","prerelease":false}])");
    PortBench bench;
    FakeBootloader fake;
    // The bootloader runs from here on, but the station sees no board until bench.plug names its
    // port.
    QVERIFY(fake.start({ "--board-id", "50", "--rev", "5", "--flash", "65536" }, dir.path()));

    QObject* page = _screen.engine->create(QUrl(QStringLiteral("qrc:/qml/FirmwareUpgrade.qml")));
    QVERIFY(page);
    auto* item = qobject_cast<QQuickItem*>(page);
    qobject_cast<QQuickItem*>(_screen.item)->setVisible(false);
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(1100, 720));
    // Inside this function the name hides the statusText helper from the top of the file.
    QObject* statusText = findNamed(page, QStringLiteral("firmwareStatusText"));
    QVERIFY(statusText);
    QTRY_VERIFY(statusText->property("text").toString().contains(QStringLiteral("can upgrade the firmware on Pixhawk devices")));

    // Lets the page run for a while with no board present, so that the port appears later as newly
    // plugged in.
    QTest::qWait(300);
    bench.plug(fake.port());
    auto* dialog = page->property("dialog").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 5000);
    QTRY_VERIFY(findNamed(page, QStringLiteral("firmwareChoiceLabel"))->property("text").toString().contains(QStringLiteral("v1.15.4")));
    _picture(QStringLiteral("firmwarePageChoice"));
    // Accepting the dialog with its preset choice starts the download and the flashing.
    QMetaObject::invokeMethod(dialog, "accept");

    QTRY_VERIFY_WITH_TIMEOUT(statusText->property("text").toString().contains(QStringLiteral("Upgrade complete")), 20000);
    QVERIFY(statusText->property("text").toString().contains(QStringLiteral("Firmware checksum verified")));
    QCOMPARE(findNamed(page, QStringLiteral("firmwareProgress"))->property("value").toDouble(), 1.0);
    _picture(QStringLiteral("firmwarePageComplete"));
    // Waited for separately, since the command that starts the new firmware can turn up in the
    // bootloader's log after the page has reported success.
    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    // Only the first 20000 bytes are compared; the rest of the flash lies beyond the image.
    QCOMPARE(fake.flash().left(payload.size()), payload);

    item->setParentItem(nullptr);
    // The page goes while the host, the server and the port bench, all local to this function,
    // still exist.
    delete page;
    qobject_cast<QQuickItem*>(_screen.item)->setVisible(true);
}

// Supplies main() with the application object and runs the class's private slots. The moc output
// is included after it because a class with Q_OBJECT that is declared in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(SetupPagesTest)
#include "SetupPagesTest.moc"

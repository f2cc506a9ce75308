// The quick vehicle menu over the vehicle manager of a test station: its lists without
// and with a fake vehicle (loaded parameters, Remote ID heartbeats, the Wi-Fi service of
// the vehicle's computer on 127.0.0.1:80), the start-up page choice, the support page,
// the bulletin and corrections rows, and the status rows' rules.

#include "VehicleTestSupport.h"

#include "FakeParameterServer.h"
#include "WifiController.h"
#include "FakeWifiService.h"

#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "QuickVehicleMenu/QuickVehicleMenuTables.h"
#include "QuickVehicleMenu/VehicleStatusMenuItems.h"

#include "AppSettings.h"
#include "CustomPreflightCheckList.h"
#include "Registry/Registry.h"
#include "FlyViewSettings.h"
#include "ParameterManager.h"
#include "RemoteIDManager.h"
#include "Utility/ProgressStatusMetadata.h"
#include "VehicleInfo.h"
#include "TaskMonitorClient.h"

#include <QJsonObject>

namespace {

// One parameter of the fake vehicle. The value is handed to the parameter server together with its
// MAVLink type, so the two have to agree: the integer entries below carry plain ints, and the one
// REAL32 entry carries 0.0f.
struct Param {
    const char*     name;
    MAV_PARAM_TYPE  type;
    QVariant        value;
};
using Params = QList<Param>;

// A language in which every text of the program reads differently: "Overview" shows as
// "<<Overview>>", in every context.
class MarkingTranslator : public QTranslator
{
public:
    // QCoreApplication::installTranslator() reports failure for a translator that says it is
    // empty. This one loads no file, so it has to claim content itself, or the QVERIFY around the
    // installation would fail.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and plural count are ignored, so equal source texts give equal
    // results wherever they are used. The marks make a translated title differ from its source,
    // which shows up code that compares a shown title with an English one.
    QString translate(const char*, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QStringLiteral("<<%1>>").arg(QString::fromUtf8(sourceText));
    }
};

} // namespace

// Lets a Params list travel as a QVariant through QTest::addColumn and QFETCH. The macro
// specialises a Qt template and has to stand in the global namespace, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Params)

namespace {

// An object that says whether the internet is reachable, as the cloud status does.
class InternetStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInternetAvailable READ isInternetAvailable NOTIFY isInternetAvailableChanged)
public:
    bool isInternetAvailable() const { return available; }
    // Stores first and signals second, so a listener that reads the property back from its slot
    // gets the new value. The signal goes out even when the value is unchanged. Tests that want a
    // silent starting value write the available field directly.
    void set(bool value)
    {
        available = value;
        emit isInternetAvailableChanged();
    }
    bool available = false;
signals:
    void isInternetAvailableChanged();
};

// Reads the titles in row order from whichever model it is given. Given a source model such as
// _statusMenu it includes hidden rows; given the model the menu hands out for display it gives the
// rows the pilot sees. Role 256 is Qt::UserRole, where the menu's roles begin.
QStringList titles(QAbstractItemModel* model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); row++) {
        list << model->data(model->index(row, 0), 256).toString();
    }
    return list;
}

// Looks a row up by its title, so a test does not depend on row positions. The first match wins.
// With no such row the result is an invalid QVariant, which converts to 0, false or an empty text,
// so a check for one of these also holds when the row is absent. The tests use role 257 for the
// description, 259 for the page, 260 for the status, 261 for shown and 262 for clickable.
QVariant roleOf(QAbstractItemModel* model, const QString& title, int role)
{
    for (int row = 0; row < model->rowCount(); row++) {
        if (model->data(model->index(row, 0), 256).toString() == title) {
            return model->data(model->index(row, 0), role);
        }
    }
    return QVariant();
}

} // namespace

// Each test works on a fresh fixture. init() makes the vehicle manager and the settings,
// _startMenu() builds the menu over them, and _connect() brings up a fake vehicle that the menu
// learns of through the manager. The tests then read the list models by title and role, and drive
// changes through parameters, signals or the menu's own slots. Checks that depend on the event
// loop use the QTRY macros; those that follow a direct call or signal compare at once.
class QuickVehicleMenuTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, not once per test function, so no
    // row inherits a vehicle, a setting or a collected warning from the row before it.
    void init();
    void cleanup();

    void listsWithoutVehicle();
    void translatedTabsWithoutVehicle();
    void startUpOpensOnePage_data();
    void startUpOpensOnePage();
    void softwareUpdateRow_data();
    void softwareUpdateRow();
    void supportPage_data();
    void supportPage();
    void bulletinRow_data();
    void bulletinRow();
    void correctionsRow();
    void rowsFollowTheVehicle();
    void sensorsVerdict_data();
    void sensorsVerdict();
    void secureModeAltitudeFrame_data();
    void secureModeAltitudeFrame();
    void activeTasks_data();
    void activeTasks();
    void connectivity_data();
    void connectivity();
    void remoteIdAndVehicleWifi();
    void gnssDeniedSupport();
    void customChecklist();

private:
    void _startMenu();
    // Brings up the one fake vehicle of a test and returns it once the manager has made it, or
    // null when a step fails, so callers check the result with QVERIFY. Tests that give the
    // vehicle no parameters pass false for waitParams, which skips the wait for a finished
    // parameter download.
    Vehicle* _connect(const Params& params, MAV_TYPE type = MAV_TYPE_QUADROTOR, bool waitParams = true);
    // The full list behind the "More" tab, with the rows that extrasMenuModel() filters out.
    // Comparing the two tells a hidden row from one that does not exist.
    QuickVehicleMenuModel& _extras() { return _menu->_extrasMenu; }

    VehicleFixture*                         _f = nullptr;
    AppSettings*                            _app = nullptr;
    FlyViewSettings*                        _fly = nullptr;
    // Stays null until _startMenu() runs. activeTasks() builds its rows without a menu, and
    // deleting the null pointer in cleanup() does nothing.
    QuickVehicleMenu*                       _menu = nullptr;
    InternetStatus*                         _internet = nullptr;
    // Decides whether the internetStatus service hands out _internet or null. The service reads it
    // on each call, so a test can let the cloud status appear while the menu is already running.
    bool                                    _internetProvided = false;
    QStringList                             _warnings;
    // Declared before _server, which is built on a raw pointer to this vehicle. Members are
    // destroyed in reverse order, so the server goes first here as well, just as in cleanup().
    std::unique_ptr<FakeVehicle>            _fake;
    std::unique_ptr<FakeParameterServer>    _server;
};

void QuickVehicleMenuTest::init()
{
    _f = new VehicleFixture();
    _app = new AppSettings();
    _fly = new FlyViewSettings();
    // The fixture's host and the menu get the same settings object, so a value that a test sets is
    // the one both of them read.
    _f->host.appSettingsValue = _app;
    _internet = new InternetStatus();
    _internetProvided = false;
    _warnings.clear();
}

void QuickVehicleMenuTest::cleanup()
{
    // The menu goes first because its services point at the manager and at the settings objects
    // deleted further down. Next the parameter server goes before the fake vehicle it serves, and
    // the fixture with its manager goes before the settings that its host refers to.
    delete _menu;
    _menu = nullptr;
    _server.reset();
    _fake.reset();
    delete _f;
    _f = nullptr;
    delete _internet;
    delete _fly;
    delete _app;
    // The current services are shared by the whole process and may still hold the manager's
    // address, as after activeTasks(). An empty set keeps a row built in a later test from
    // reaching the deleted manager.
    QuickVehicleMenuServices::setCurrent(QuickVehicleMenuServices());
}

void QuickVehicleMenuTest::_startMenu()
{
    // Settings that steer the start have to be set before this function is called, and spies can
    // be attached only after it, so signals sent during construction or setServices() are not
    // counted.
    _menu = new QuickVehicleMenu(nullptr, nullptr);
    QuickVehicleMenuServices services;
    services.vehicles = &_f->manager;
    services.appSettings = _app;
    services.flyViewSettings = _fly;
    // Warnings meant for the pilot are collected instead of shown, so a test can check both their
    // number and their text.
    services.showWarning = [this](const QString& text) { _warnings << text; };
    // Evaluated at each call and not when the menu is built. With _internetProvided false it
    // returns null, which stands for a program without a cloud status.
    services.internetStatus = [this]() -> QObject* { return _internetProvided ? _internet : nullptr; };
    _menu->setServices(services);
}

Vehicle* QuickVehicleMenuTest::_connect(const Params& params, MAV_TYPE type, bool waitParams)
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    // The type decides which sensor rules apply: the fixed-wing rows of sensorsVerdict() bring the
    // airspeed parameters into play. It is set before the link opens, so the first heartbeat
    // already carries it.
    _fake->setVehicleType(type, MAV_AUTOPILOT_PX4);
    _server = std::make_unique<FakeParameterServer>(_fake.get());
    // The parameters are in the server before the link opens, so the first download finds the
    // whole list. All of them belong to component 1, the component the fake vehicle is created
    // with.
    for (const Param& p : params) {
        _server->addParameter(1, QString::fromLatin1(p.name), p.type, p.value);
    }
    if (!_f->connectVehicle(*_fake, QStringLiteral("menu"))) {
        return nullptr;
    }
    // Heartbeats start once the link is up and repeat every 200 ms. The manager makes a vehicle
    // from what it hears, so the wait for vehicle 1 can succeed only after this.
    _fake->startHeartbeats(200);
    Vehicle* vehicle = _f->waitForVehicle(1);
    // Existing is not enough: the menu follows the active vehicle, so the test goes on when the
    // manager has made this vehicle the active one, or after five seconds.
    WAIT_UNTIL(_f->manager.activeVehicle() == vehicle, 5000);
    if (vehicle && waitParams) {
        // WAIT_UNTIL gives up after its time without ending the test, hence the second look at
        // parametersReady() below. A download that did not finish becomes a null result instead of
        // a test running on half the parameters.
        WAIT_UNTIL(vehicle->parameterManager() && vehicle->parameterManager()->parametersReady(), 30000);
        if (!vehicle->parameterManager()->parametersReady()) {
            return nullptr;
        }
    }
    return vehicle;
}

void QuickVehicleMenuTest::listsWithoutVehicle()
{
    _startMenu();
    QAbstractItemModel* tabs = _menu->menuModel();
    // The order matters beyond this test: other tests compare currentIndex() with positions in
    // this list, with the checklist tab at 1 and "More" at 5.
    QCOMPARE(titles(tabs), (QStringList { "Overview", "Preflight checklist", "Safety", "Flight Config", "Cloud", "More" }));
    QStringList clickable;
    for (int row = 0; row < tabs->rowCount(); row++) {
        if (tabs->data(tabs->index(row, 0), 262).toBool()) {
            clickable << tabs->data(tabs->index(row, 0), 256).toString();
        }
    }
    // These three tabs need no vehicle. The other three are listed all the same but cannot be
    // opened until one is active.
    QCOMPARE(clickable, (QStringList { "Overview", "Cloud", "More" }));
    QCOMPARE(_menu->statusMenuModel()->rowCount(), 0);
    QCOMPARE(titles(_menu->extrasMenuModel()), (QStringList { "Software Update", "Service Bulletins" }));
    QCOMPARE(titles(_menu->preflightCheckListMenuModel()), QStringList { "Vehicle" });
    QCOMPARE(roleOf(_menu->preflightCheckListMenuModel(), "Vehicle", 259).toString(), QStringLiteral("qrc:/checklists/PreFlightCheckList.qml"));
    QCOMPARE(_menu->currentIndex(), 0);
    // -1 means that no row under "More" is chosen. It differs from 0, which is the "Software
    // Update" row.
    QCOMPARE(_menu->extraMenuCurrentIndex(), -1);

    QSignalSpy opened(_menu, &QuickVehicleMenu::manuallyOpenQuickVehicleMenu);
    // ignoreMessage() also fails the test when the expected warning does not come, so this line
    // checks that the refusal is logged. Without a vehicle the GPS row does not exist at all,
    // which gives another message than a hidden row does in rowsFollowTheVehicle().
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openGpsSubMenu.*invalid index for.*GPS Advanced Settings"));
    QVERIFY(!_menu->openGpsSubMenu());
    // A refused request must leave no trace: no signal that opens the menu, and both indexes as
    // they were before the call.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(_menu->currentIndex(), 0);
    QCOMPARE(_menu->extraMenuCurrentIndex(), -1);
}

// Shown in another language, the tabs that always open stay the ones that open without a
// vehicle, and the GPS page is looked for under "More" as before.
void QuickVehicleMenuTest::translatedTabsWithoutVehicle()
{
    MarkingTranslator translator;
    // The translator has to be in place before the menu is built, because the titles take their
    // language at that moment.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    _startMenu();
    // Removing it leaves the built titles marked, while texts translated from here on read in
    // English again. The warning expected below therefore still names the GPS page by its plain
    // title.
    QCoreApplication::removeTranslator(&translator);
    QAbstractItemModel* tabs = _menu->menuModel();
    QCOMPARE(titles(tabs), (QStringList { "<<Overview>>", "<<Preflight checklist>>", "<<Safety>>", "<<Flight Config>>",
                                          "<<Cloud>>", "<<More>>" }));
    QStringList clickable;
    for (int row = 0; row < tabs->rowCount(); row++) {
        if (tabs->data(tabs->index(row, 0), 262).toBool()) {
            clickable << tabs->data(tabs->index(row, 0), 256).toString();
        }
    }
    QCOMPARE(clickable, (QStringList { "<<Overview>>", "<<Cloud>>", "<<More>>" }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openGpsSubMenu.*invalid index for.*GPS Advanced Settings"));
    QVERIFY(!_menu->openGpsSubMenu());
}

void QuickVehicleMenuTest::startUpOpensOnePage_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("dontOpenUpdate");
    QTest::addColumn<bool>("openChecklist");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("extra");
    // The expected tab 5 is "More" and the expected extra 0 is its first row, "Software Update".
    // The checklist is asked for as well, but one page opens, and the update comes first.
    QTest::newRow("pending update wins") << true << false << true << 1 << 5 << 0;
    // A pending update that may not be opened does not hand its turn to the checklist: although
    // openChecklist is true, nothing opens and the menu stays on tab 0.
    QTest::newRow("update not to be opened") << true << true << true << 0 << 0 << -1;
    QTest::newRow("checklist") << false << false << true << 1 << 1 << -1;
    QTest::newRow("nothing") << false << false << false << 0 << 0 << -1;
}

void QuickVehicleMenuTest::startUpOpensOnePage()
{
    QFETCH(bool, update);
    QFETCH(bool, dontOpenUpdate);
    QFETCH(bool, openChecklist);
    QFETCH(int, opens);
    QFETCH(int, tab);
    QFETCH(int, extra);
    // Both settings are written before the menu starts, so it sees them from the beginning.
    _app->dontOpenSoftwareUpdate()->setRawValue(dontOpenUpdate);
    _app->openPreflightCheckList()->setRawValue(openChecklist);
    _startMenu();
    QSignalSpy open(_menu, &QuickVehicleMenu::openQuickVehicleMenu);
    _menu->setIsFirstRunSkl(true);      // already so: nothing
    if (update) {
        // During the first run a found update may change its row but must not open a page. The
        // open count is still 0 right after this call, and the row already says "Update
        // Available".
        _menu->_onExistUpdateChanged(true);
    }
    QCOMPARE(open.count(), 0);
    if (update) {
        QCOMPARE(roleOf(_menu->extrasMenuModel(), "Software Update", 257).toString(), QStringLiteral("Update Available"));
        QCOMPARE(roleOf(_menu->extrasMenuModel(), "Software Update", 260).toInt(), int(QuickVehicleMenuItem::Warning));
    }
    // The end of the first run is what opens the start-up page. The second, equal call must change
    // nothing: in the row "pending update wins" the count is 1 after both calls, not 2.
    _menu->setIsFirstRunSkl(false);
    _menu->setIsFirstRunSkl(false);
    QCOMPARE(open.count(), opens);
    QCOMPARE(_menu->currentIndex(), tab);
    QCOMPARE(_menu->extraMenuCurrentIndex(), extra);
    // Later updates open the page at once (unless the setting says no).
    if (update) {
        _menu->_onExistUpdateChanged(false);
        QCOMPARE(roleOf(_menu->extrasMenuModel(), "Software Update", 257).toString(), QStringLiteral("Up to date!"));
        // The update has to go away first, so that this call is a change from none to one. With
        // "pending update wins" the count then rises from 1 to 2; with dontOpenUpdate set it stays
        // at 0.
        _menu->_onExistUpdateChanged(true);
        QCOMPARE(open.count(), opens + (dontOpenUpdate ? 0 : 1));
    }
}

void QuickVehicleMenuTest::supportPage_data()
{
    QTest::addColumn<QString>("supportUrl");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("expected");
    // The old snserial entry is taken out and the vehicle's uuid is added at the end:
    // a=1&snserial=old&b=2 becomes a=1&b=2&snserial=U-42. The other entries keep their order.
    QTest::newRow("serial moves last") << "https://help.example.com/ask?a=1&snserial=old&b=2" << "U-42"
                                       << "https://help.example.com/ask?a=1&b=2&snserial=U-42";
    // The uuid replaces a serial that the address already asks for. An address without snserial
    // passes through unchanged, so the uuid is not added to pages that did not request it.
    QTest::newRow("no serial") << "https://help.example.com/ask?a=1" << "U-42" << "https://help.example.com/ask?a=1";
    // This row and the two after it expect an empty address: plain http, file and javascript
    // addresses are all turned down, even when they carry a serial entry to fill in.
    QTest::newRow("plain http refused") << "http://help.example.com/ask?snserial=x" << "U-42" << "";
    QTest::newRow("file refused") << "file:///etc/passwd" << "U-42" << "";
    QTest::newRow("script refused") << "javascript:alert(1)" << "U-42" << "";
    QTest::newRow("no vehicle information") << "" << "" << "";
}

void QuickVehicleMenuTest::supportPage()
{
    QFETCH(QString, supportUrl);
    QFETCH(QString, uuid);
    QFETCH(QString, expected);
    _startMenu();
    QJsonObject json;
    // An empty supportUrl leaves both keys out, so VehicleInfo is made from an empty object, as
    // when nothing is known of the vehicle.
    if (!supportUrl.isEmpty()) {
        json.insert(QStringLiteral("support_url"), supportUrl);
        json.insert(QStringLiteral("uuid"), uuid);
    }
    QSignalSpy changed(_menu, &QuickVehicleMenu::supportUrlChanged);
    _menu->_updateSupportUrl(VehicleInfo(json));
    // The signal comes once for each update, also when the address is refused or missing, so a
    // page bound to it drops an older address.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_menu->supportUrl().toString(), expected);
    QCOMPARE(_menu->supportUrlValid(), !expected.isEmpty());
}

void QuickVehicleMenuTest::bulletinRow_data()
{
    QTest::addColumn<bool>("vehicleInfo");
    QTest::addColumn<int>("listState");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("status");
    // The order of the rules shows here: missing vehicle information hides the 2 unread bulletins,
    // and in the next row a failed list, state 2, hides its 4. The unread count matters once
    // neither applies.
    QTest::newRow("no vehicle information") << false << 3 << 2 << "No vehicle information" << int(QuickVehicleMenuItem::Warning);
    QTest::newRow("failed list") << true << 2 << 4 << "Failed to update" << int(QuickVehicleMenuItem::Failure);
    QTest::newRow("none unread") << true << 3 << 0 << "All caught up!" << int(QuickVehicleMenuItem::Success);
    QTest::newRow("one unread") << true << 3 << 1 << "1 unread bulletin" << int(QuickVehicleMenuItem::Warning);
    // List state 1 with 3 unread still reports the count, so a list need not be in state 3 for its
    // bulletins to be announced. Of the states tried here, 2 is the one that replaces the count
    // with a failure.
    QTest::newRow("several unread") << true << 1 << 3 << "3 unread bulletins" << int(QuickVehicleMenuItem::Warning);
}

void QuickVehicleMenuTest::bulletinRow()
{
    QFETCH(bool, vehicleInfo);
    QFETCH(int, listState);
    QFETCH(int, unread);
    QFETCH(QString, description);
    QFETCH(int, status);
    _startMenu();
    _menu->_setBulletinsRow(vehicleInfo, listState, unread);
    QCOMPARE(roleOf(_menu->extrasMenuModel(), "Service Bulletins", 257).toString(), description);
    QCOMPARE(roleOf(_menu->extrasMenuModel(), "Service Bulletins", 260).toInt(), status);
}

void QuickVehicleMenuTest::correctionsRow()
{
    _startMenu();
    const int rows = _extras().rowCount();
    // Without a corrections row the status has nowhere to go. The call must then do nothing, and
    // above all not add a row for a vehicle that lacks the app.
    _menu->setStatusDescriptionNtrip(vehicle_apps::NtripApp::Success);
    QCOMPARE(_extras().rowCount(), rows);
    // The row as a vehicle with the NTRIP app gets it.
    _extras().append(new QuickVehicleMenuItem(_menu, QStringLiteral("RTK Corrections"), QString(), QString(), true,
                                              QStringLiteral("RTK loading"), QuickVehicleMenuItem::Processing, true));
    const QList<QPair<vehicle_apps::NtripApp::RtcmStatus, QPair<QString, int>>> table {
        { vehicle_apps::NtripApp::Success, { "All good!", QuickVehicleMenuItem::Success } },
        { vehicle_apps::NtripApp::Error, { "Error RTCM Stream", QuickVehicleMenuItem::Failure } },
        { vehicle_apps::NtripApp::Undefined, { "RTK disabled", QuickVehicleMenuItem::Warning } },
        { vehicle_apps::NtripApp::Loading, { "RTK loading", QuickVehicleMenuItem::Processing } },
        { static_cast<vehicle_apps::NtripApp::RtcmStatus>(3), { "RTK loading", QuickVehicleMenuItem::Processing } },
    };
    // The entries run one after another on the same row, so each call has to overwrite both text
    // and status left by the one before. The last entry passes the raw value 3 and expects the
    // loading text as well.
    for (const auto& entry : table) {
        _menu->setStatusDescriptionNtrip(entry.first);
        QCOMPARE(roleOf(_menu->extrasMenuModel(), "RTK Corrections", 257).toString(), entry.second.first);
        QCOMPARE(roleOf(_menu->extrasMenuModel(), "RTK Corrections", 260).toInt(), entry.second.second);
    }
}

void QuickVehicleMenuTest::softwareUpdateRow_data()
{
    // The update component's states: 0 idle, 1 checking, 2 no update, 3 update available,
    // 4 downloading, 5 downloaded, 6 updating, 7 updated, 8 error.
    QTest::addColumn<QList<int>>("checks");
    QTest::addColumn<bool>("existUpdate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    const int success = QuickVehicleMenuItem::Success, failure = QuickVehicleMenuItem::Failure,
              warning = QuickVehicleMenuItem::Warning, processing = QuickVehicleMenuItem::Processing,
              none = QuickVehicleMenuItem::None;
    // An empty list with no known update has its own text and no status colour: with nothing
    // checked, the row claims neither success nor a check in progress.
    QTest::newRow("nothing listed") << QList<int>() << false << "No software to check" << none;
    QTest::newRow("first check still to come") << QList<int>{ 0 } << false << "Checking for updates" << processing;
    QTest::newRow("checking") << QList<int>{ 1 } << false << "Checking for updates" << processing;
    QTest::newRow("nothing newer") << QList<int>{ 2 } << false << "Up to date!" << success;
    QTest::newRow("just installed") << QList<int>{ 7 } << false << "Up to date!" << success;
    QTest::newRow("check failed") << QList<int>{ 8 } << false << "Update check failed" << failure;
    // A failure outweighs the other results: beside an up-to-date component {2, 8}, and beside one
    // still checking {1, 8}, the row reports the failed check.
    QTest::newRow("one failed, one up to date") << QList<int>{ 2, 8 } << false << "Update check failed" << failure;
    QTest::newRow("one failed, one checking") << QList<int>{ 1, 8 } << false << "Update check failed" << failure;
    QTest::newRow("cached package offered") << QList<int>{ 5 } << false << "Update Available" << warning;
    // An available update outweighs a failure in turn, since the pilot can act on it. For {8, 3}
    // the 3 decides, whatever its place in the list.
    QTest::newRow("update beside a failure") << QList<int>{ 8, 3 } << false << "Update Available" << warning;
    // existUpdate counts as much as a state in the list: an update found earlier stays on offer
    // although the latest check ended in error.
    QTest::newRow("update known, check failed") << QList<int>{ 8 } << true << "Update Available" << warning;
}

// The row says what the update checks found: a failed check is never "Up to date!".
void QuickVehicleMenuTest::softwareUpdateRow()
{
    QFETCH(QList<int>, checks);
    QFETCH(bool, existUpdate);
    QFETCH(QString, text);
    QFETCH(int, status);
    // A plain function of its two arguments, so the rules are checked here without a menu or a
    // vehicle. startUpOpensOnePage() checks that the result reaches the row.
    const quick_vehicle_menu::SoftwareUpdateRow row = quick_vehicle_menu::softwareUpdateRow(checks, existUpdate);
    QCOMPARE(QString::fromLatin1(row.text), text);
    QCOMPARE(int(row.status), status);
}

void QuickVehicleMenuTest::rowsFollowTheVehicle()
{
    _startMenu();
    // The three calibration ids are not zero, which makes the Sensors row succeed, and
    // QUVO_INPUT_TYPE starts at 0, the value the controller row reports as undefined.
    Vehicle* vehicle = _connect({ { "QUVO_INPUT_TYPE", MAV_PARAM_TYPE_INT32, 0 },
                                  { "CAL_GYRO0_ID", MAV_PARAM_TYPE_INT32, 1 },
                                  { "CAL_ACC0_ID", MAV_PARAM_TYPE_INT32, 2 },
                                  { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 3 },
                                  { "SDLOG_MODE", MAV_PARAM_TYPE_INT32, 0 } });
    QVERIFY(vehicle);
    // Remote ID stays hidden while its component is not heard; storage only on the maker's models.
    QTRY_COMPARE(titles(_menu->statusMenuModel()),
                 (QStringList { "Notifications", "Select Controller", "Sensors", "Connectivity", "Active Tasks" }));
    // The hidden Remote ID row already holds its place, between Sensors and Connectivity. When its
    // component is heard it appears there instead of at the end.
    QCOMPARE(titles(&_menu->_statusMenu).indexOf("RemoteID"), 3);
    QTRY_COMPARE(roleOf(_menu->statusMenuModel(), "Sensors", 260).toInt(), int(QuickVehicleMenuItem::Success));
    QCOMPARE(roleOf(_menu->statusMenuModel(), "Select Controller", 257).toString(), QStringLiteral("Undefined value"));
    QCOMPARE(roleOf(_menu->statusMenuModel(), "Select Controller", 260).toInt(), int(QuickVehicleMenuItem::Failure));
    QCOMPARE(roleOf(_menu->statusMenuModel(), "Notifications", 260).toInt(), int(QuickVehicleMenuItem::None));
    // The controller row follows the parameter.
    ParameterManager* parameters = vehicle->parameterManager();
    // Going from 0 to 3 leaves the undefined value. The row's text is then taken from the
    // parameter's own enum names, so the test compares it with enumStringValue() and not with a
    // fixed text.
    parameters->getParameter(-1, QStringLiteral("QUVO_INPUT_TYPE"))->setRawValue(3);
    QTRY_COMPARE(roleOf(_menu->statusMenuModel(), "Select Controller", 260).toInt(), int(QuickVehicleMenuItem::Success));
    QCOMPARE(roleOf(_menu->statusMenuModel(), "Select Controller", 257).toString(),
             parameters->getParameter(-1, QStringLiteral("QUVO_INPUT_TYPE"))->enumStringValue());
    // A second paramReady adds no second controller row.
    emit vehicle->paramReady();
    QCOMPARE(titles(_menu->statusMenuModel()).count("Select Controller"), 1);

    // With a vehicle every tab opens; the GPS row is there but hidden (no GNSS-denied support).
    QAbstractItemModel* tabs = _menu->menuModel();
    for (int row = 0; row < tabs->rowCount(); row++) {
        QVERIFY(tabs->data(tabs->index(row, 0), 262).toBool());
    }
    QCOMPARE(titles(&_extras()), (QStringList { "Software Update", "Service Bulletins", "GPS Advanced Settings" }));
    QCOMPARE(_menu->extrasMenuModel()->rowCount(), 2);
    // Here the GPS row exists in the full list but is filtered out of the shown one, so the lookup
    // fails one step later than without a vehicle and logs the proxy index instead.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openGpsSubMenu.*invalid proxy index"));
    QVERIFY(!_menu->openGpsSubMenu());
    // The vehicle's checklist row follows its checklist state.
    vehicle->setCheckListState(Vehicle::CheckListPassed);
    QCOMPARE(roleOf(_menu->preflightCheckListMenuModel(), "Vehicle", 257).toString(), QStringLiteral("All check items passed"));
    vehicle->setCheckListState(Vehicle::CheckListFailed);
    QCOMPARE(roleOf(_menu->preflightCheckListMenuModel(), "Vehicle", 257).toString(), QStringLiteral("Checks incomplete"));
    QCOMPARE(roleOf(_menu->preflightCheckListMenuModel(), "Vehicle", 260).toInt(), int(QuickVehicleMenuItem::Warning));

    // No active vehicle: the GPS row goes and only the always-open tabs stay open; the
    // status rows stay as they were.
    _f->manager.setActiveVehicle(nullptr);
    QTRY_COMPARE(titles(&_extras()), (QStringList { "Software Update", "Service Bulletins" }));
    QVERIFY(!roleOf(tabs, "Safety", 262).toBool());
    QVERIFY(roleOf(tabs, "More", 262).toBool());
    // Five is the number of shown rows from the start of the test. The status list outlives the
    // loss of the active vehicle, unlike the GPS row and the clickable tabs.
    QCOMPARE(_menu->statusMenuModel()->rowCount(), 5);
    // Back again: the GPS row comes back at the end.
    _f->manager.setActiveVehicle(vehicle);
    QTRY_COMPARE(titles(&_extras()).last(), QStringLiteral("GPS Advanced Settings"));
}

void QuickVehicleMenuTest::sensorsVerdict_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Params>("params");
    QTest::addColumn<int>("status");
    const Params calibrated { { "CAL_GYRO0_ID", MAV_PARAM_TYPE_INT32, 10 }, { "CAL_ACC0_ID", MAV_PARAM_TYPE_INT32, 11 } };
    // CAL_MAG0_ID is 0, which would otherwise mean uncalibrated, but SYS_HAS_MAG 0 says that there
    // is no magnetometer to calibrate. Params(calibrated) is a copy, so adding to it leaves the
    // shared list as it is for the next rows.
    QTest::newRow("no magnetometer fitted") << int(MAV_TYPE_QUADROTOR)
        << (Params(calibrated) << Param { "SYS_HAS_MAG", MAV_PARAM_TYPE_INT32, 0 } << Param { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 0 })
        << int(QuickVehicleMenuItem::Success);
    // Without SYS_HAS_MAG a magnetometer is assumed to be there, so the same CAL_MAG0_ID of 0 now
    // counts as a failure.
    QTest::newRow("magnetometer not said, not calibrated") << int(MAV_TYPE_QUADROTOR)
        << (Params(calibrated) << Param { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 0 }) << int(QuickVehicleMenuItem::Failure);
    // CAL_ACC0_ID is left out altogether instead of being 0. A missing calibration id must count
    // as not calibrated.
    QTest::newRow("accelerometer missing") << int(MAV_TYPE_QUADROTOR)
        << Params { { "CAL_GYRO0_ID", MAV_PARAM_TYPE_INT32, 10 }, { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 4 } }
        << int(QuickVehicleMenuItem::Failure);
    // The airspeed offset of 0 would mean uncalibrated, but with FW_USE_AIRSPD 0 the plane does
    // not use the sensor, so the offset is not held against it.
    QTest::newRow("plane without airspeed use") << int(MAV_TYPE_FIXED_WING)
        << (Params(calibrated) << Param { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 4 } << Param { "FW_USE_AIRSPD", MAV_PARAM_TYPE_INT32, 0 }
                                << Param { "SYS_HAS_NUM_ASPD", MAV_PARAM_TYPE_INT32, 1 } << Param { "SENS_DPRES_OFF", MAV_PARAM_TYPE_REAL32, 0.0f })
        << int(QuickVehicleMenuItem::Success);
    QTest::newRow("plane airspeed not calibrated") << int(MAV_TYPE_FIXED_WING)
        << (Params(calibrated) << Param { "CAL_MAG0_ID", MAV_PARAM_TYPE_INT32, 4 } << Param { "FW_USE_AIRSPD", MAV_PARAM_TYPE_INT32, 1 }
                                << Param { "SYS_HAS_NUM_ASPD", MAV_PARAM_TYPE_INT32, 1 } << Param { "SENS_DPRES_OFF", MAV_PARAM_TYPE_REAL32, 0.0f })
        << int(QuickVehicleMenuItem::Failure);
}

void QuickVehicleMenuTest::sensorsVerdict()
{
    QFETCH(int, type);
    QFETCH(Params, params);
    QFETCH(int, status);
    _startMenu();
    Vehicle* vehicle = _connect(params, static_cast<MAV_TYPE>(type));
    QVERIFY(vehicle);
    // Reads the full status list and not the filtered one, so the verdict is tested apart from the
    // question of which rows are shown.
    QTRY_COMPARE(roleOf(&_menu->_statusMenu, "Sensors", 260).toInt(), status);
    QCOMPARE(roleOf(&_menu->_statusMenu, "Sensors", 257).toString(),
             status == QuickVehicleMenuItem::Success ? QString() : QStringLiteral("One or more sensors require calibration"));
    if (type == MAV_TYPE_FIXED_WING && status == QuickVehicleMenuItem::Failure) {
        // Calibration sets the offset: the row turns green by itself.
        vehicle->parameterManager()->getParameter(-1, QStringLiteral("SENS_DPRES_OFF"))->setRawValue(0.25);
        QTRY_COMPARE(roleOf(&_menu->_statusMenu, "Sensors", 260).toInt(), int(QuickVehicleMenuItem::Success));
    }
}

void QuickVehicleMenuTest::secureModeAltitudeFrame_data()
{
    QTest::addColumn<int>("secureMode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("frameAfter");
    QTest::addColumn<int>("warnings");
    // Frame 0 is not allowed in secure mode and becomes 1, with one warning. Frame 2 in the next
    // row is allowed and stays, without a warning.
    QTest::newRow("secure HGT") << 1 << 0 << 1 << 1;
    QTest::newRow("secure MSL") << 1 << 2 << 2 << 0;
    QTest::newRow("not secure HGT") << 0 << 0 << 0 << 0;
    // A secureMode of -1 is a mark for the test itself: the parameter is then not given to the
    // vehicle. Its absence has to act like secure mode off.
    QTest::newRow("no secure mode parameter") << -1 << 0 << 0 << 0;
}

void QuickVehicleMenuTest::secureModeAltitudeFrame()
{
    QFETCH(int, secureMode);
    QFETCH(int, frame);
    QFETCH(int, frameAfter);
    QFETCH(int, warnings);
    // The unwanted frame is chosen before the vehicle connects, so the check that runs when its
    // parameters are loaded is what has to correct it.
    _fly->guidedActionsAltitudeFrame()->setRawValue(frame);
    _startMenu();
    Params params { { "SDLOG_MODE", MAV_PARAM_TYPE_INT32, 0 } };
    if (secureMode >= 0) {
        params << Param { "MAV_STL_MODE_EN", MAV_PARAM_TYPE_INT32, secureMode };
    }
    Vehicle* vehicle = _connect(params);
    QVERIFY(vehicle);
    // The storage row is hidden for this vehicle in the menu, so its verdict is read from an item
    // built by hand. SDLOG_MODE 0 is expected to give success at the end of the test.
    StorageMenuItem storage(nullptr);
    // Several parameter loads check once each: the parameter's signal is followed once.
    emit vehicle->paramReady();
    emit vehicle->paramReady();
    QCOMPARE(_fly->guidedActionsAltitudeFrame()->rawValue().toInt(), frameAfter);
    QCOMPARE(_warnings.count(), warnings);
    if (warnings) {
        QCOMPARE(_warnings.first(), QStringLiteral("HGL altitude frame is not available with Secure Mode enabled. Switching to AGL."));
        // The pilot picks HGT again: the next change of the parameter corrects it once.
        _fly->guidedActionsAltitudeFrame()->setRawValue(0);
        Fact* secure = vehicle->parameterManager()->getParameter(-1, QStringLiteral("MAV_STL_MODE_EN"));
        // The signal is sent by hand with the value the parameter already has, so the handler runs
        // without a real change. It has to find frame 0 again, set it to 1 and warn a second time.
        emit secure->rawValueChanged(secure->rawValue());
        QCOMPARE(_fly->guidedActionsAltitudeFrame()->rawValue().toInt(), 1);
        QCOMPARE(_warnings.count(), 2);
    }
    QCOMPARE(storage.status(), QuickVehicleMenuItem::Success);
}

void QuickVehicleMenuTest::activeTasks_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("clickable");
    // Code -1 is a failed task and 0 a running one, and the failure wins. In the next row 1 is a
    // finished task, and there the running one decides.
    QTest::newRow("running and failed") << QList<int> { 0, -1 } << int(QuickVehicleMenuItem::Failure) << "One or more tasks failed" << true;
    QTest::newRow("running and done") << QList<int> { 0, 1 } << int(QuickVehicleMenuItem::Processing) << "One or more tasks are running" << true;
    // Code 2 is neither running nor failed, so the list counts as completed. It still holds
    // records, which is why the row can be clicked, unlike the empty list below.
    QTest::newRow("undefined only") << QList<int> { 2, 2 } << int(QuickVehicleMenuItem::Success) << "All tasks completed" << true;
    QTest::newRow("empty") << QList<int> {} << int(QuickVehicleMenuItem::Success) << "All tasks completed" << false;
}

void QuickVehicleMenuTest::activeTasks()
{
    QFETCH(QList<int>, codes);
    QFETCH(int, status);
    QFETCH(QString, description);
    QFETCH(bool, clickable);
    Vehicle* vehicle = _connect({}, MAV_TYPE_QUADROTOR, false);
    QVERIFY(vehicle);
    QuickVehicleMenuServices services;
    services.vehicles = &_f->manager;
    // The rows are built without a menu and find the manager through the current services, so
    // these have to be set before the two rows exist. cleanup() puts the empty set back.
    QuickVehicleMenuServices::setCurrent(services);
    // Two rows one after the other: the older one no longer hears the task monitor.
    ProgressMenuItem older(nullptr);
    ProgressMenuItem row(nullptr);
    QVariantList list;
    QObject owner;
    for (int code : codes) {
        // Each record has owner as its parent and is freed with it at the end of the test. The
        // list holds plain QObject pointers, the form in which the signal carries the records.
        list << QVariant::fromValue<QObject*>(new ProgressStatusMetadata(QStringLiteral("task"),
                                                                         static_cast<ProgressStatusMetadata::ProgressStatusCode>(code), &owner));
    }
    emit vehicle->progressStatusListChanged(list);
    QCOMPARE(int(row.status()), status);
    QCOMPARE(row.description(), description);
    QCOMPARE(row.clickable(), clickable);
    TaskMonitorClient* monitor = _f->manager.taskMonitorClient();
    if (monitor) {
        // A time-out takes over the row whatever the task list said, even a failure.
        emit monitor->requestTimedOutChanged(true);
        QCOMPARE(row.status(), QuickVehicleMenuItem::Warning);
        QCOMPARE(row.description(), QStringLiteral("Request timed out"));
        // The older row keeps the text that the task list gave it. Had it heard the time-out, it
        // would read "Request timed out" too.
        QCOMPARE(older.description(), description);
        // The warning opens the page that says which request failed, with records or without.
        QVERIFY(row.clickable());
        emit monitor->requestTimedOutChanged(false);
        // The end of the time-out is expected to give success for each set of codes. Whether the
        // row can be clicked goes back to what the list decided: true with records, false for the
        // empty list.
        QCOMPARE(row.status(), QuickVehicleMenuItem::Success);
        QCOMPARE(row.clickable(), clickable);
    }
}

void QuickVehicleMenuTest::connectivity_data()
{
    QTest::addColumn<bool>("statusKnown");
    QTest::addColumn<bool>("internet");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");
    QTest::newRow("cloud reaches the internet") << true << true << int(QuickVehicleMenuItem::Success) << "";
    QTest::newRow("no internet") << true << false << int(QuickVehicleMenuItem::Warning) << "Vehicle is not connected to the internet";
    // Not being able to ask is a failure, while a known lack of internet is a warning. The
    // internet column has no effect in this row, because the status object is not handed out.
    QTest::newRow("no cloud status") << false << false << int(QuickVehicleMenuItem::Failure) << "Unable to poll internet availability";
}

void QuickVehicleMenuTest::connectivity()
{
    QFETCH(bool, statusKnown);
    QFETCH(bool, internet);
    QFETCH(int, status);
    QFETCH(QString, description);
    // Both values are in place before the vehicle connects, since the row asks for the status
    // object when a vehicle becomes active. Writing available directly sends no signal.
    _internetProvided = statusKnown;
    _internet->available = internet;
    _startMenu();
    if (!statusKnown) {
        QTest::ignoreMessage(QtWarningMsg, "ConnectivityMenuItem: Couldn't connect signal to kelvra status");
    }
    QVERIFY(_connect({}, MAV_TYPE_QUADROTOR, false));
    QTRY_COMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(), status);
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 257).toString(), description);
    if (statusKnown) {
        // The row follows the status object's signal directly, so the new status is there as soon
        // as set() returns: from true it goes to a warning, from false to success.
        _internet->set(!internet);
        QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(),
                 int(internet ? QuickVehicleMenuItem::Warning : QuickVehicleMenuItem::Success));
    }
    // No active vehicle: the row keeps what it shows.
    const int before = roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt();
    _f->manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(!_f->manager.activeVehicle());
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(), before);
}

// The vehicle's Remote ID component in the menu, and the vehicle's Wi-Fi (served by its
// computer at 127.0.0.1) that it refuses: switched on, Remote ID fails until it is off.
// Without the cloud status the connectivity row cannot tell, even once the vehicle's
// Wi-Fi station connects; with a cloud status that sees no internet, that station alone
// says the vehicle is online.
void QuickVehicleMenuTest::remoteIdAndVehicleWifi()
{
    WifiFake service(QStringLiteral("127.0.0.1"));
    // Without the fake service the vehicle's Wi-Fi cannot be played at all, so the test is skipped
    // instead of failed when the port cannot be had.
    if (!service.server.isListening()) {
        QSKIP("Port 80 on 127.0.0.1 is not available (the test runs in a network namespace of its own)");
    }
    // Answers are looked up by method and path, and the empty path is the radio itself. The radio
    // starts disabled, so that Remote ID has nothing to refuse until the test enables it. Setting
    // the same pair again later replaces the answer.
    service.set("GET", "", 200, R"({"state": "disabled"})");
    service.set("GET", "/station", 200, R"({"state": "20"})");
    service.set("GET", "/ap", 200, R"({"state": "20"})");
    service.set("DELETE", "", 204);
    service.set("GET", "/station/available", 200, R"([{"in_use": true, "security": "WPA2", "signal": 70, "ssid": "field"}])");
    _startMenu();
    QTest::ignoreMessage(QtWarningMsg, "ConnectivityMenuItem: Couldn't connect signal to kelvra status");
    Vehicle* vehicle = _connect({}, MAV_TYPE_QUADROTOR, false);
    QVERIFY(vehicle);
    WifiController* wifi = vehicle->wifiController();
    QVERIFY(wifi);
    // Waits until the service has answered and the radio state is loaded. Otherwise the first
    // answers could still be on their way while the rows are compared.
    QTRY_VERIFY_WITH_TIMEOUT(wifi->vehicleApiUp() && !wifi->radioLoading(), 15000);
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(), int(QuickVehicleMenuItem::Failure));
    // The network list marks "field" as in use, and reading it is what turns connected() true.
    wifi->getAvailable();
    QTRY_VERIFY_WITH_TIMEOUT(wifi->connected(), 15000);
    // Delivers anything the change to connected has queued. The check after it is that the row
    // stays at failure, and it would mean little if the row had not yet had its chance to change.
    QCoreApplication::processEvents();
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(), int(QuickVehicleMenuItem::Failure));
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 257).toString(), QStringLiteral("Unable to poll internet availability"));
    // The cloud status is there but sees no internet: the connected station decides.
    _internetProvided = true;
    _internet->available = false;
    // Taking the vehicle away and making it active again lets the row ask for the status object
    // anew. It was null at the first connection, so setting _internetProvided alone would change
    // nothing. Each step is waited for, so that the two do not run together.
    _f->manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(!_f->manager.activeVehicle());
    _f->manager.setActiveVehicle(vehicle);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    QTRY_COMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 260).toInt(), int(QuickVehicleMenuItem::Success));
    QCOMPARE(roleOf(&_menu->_statusMenu, "Connectivity", 257).toString(), QString());

    QVERIFY(!roleOf(&_menu->_statusMenu, "RemoteID", 261).toBool());
    QTimer beat;
    uint8_t state = MAV_STATE_BOOT;
    // The state is captured by reference, so assigning to it below changes the next heartbeat
    // without touching the timer. System id 1 ties the component to the fake vehicle.
    connect(&beat, &QTimer::timeout, this, [this, &state]() {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(1, MAV_COMP_ID_ODID_TXRX_1, MAVLINK_COMM_0, &m, MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, 0, state);
        _fake->finalize(m);
        _fake->sendMessage(m);
    });
    beat.start(300);
    // The first heartbeat from the component makes the hidden row appear. MAV_STATE_BOOT reads as
    // "Initializing", and the change to MAV_STATE_ACTIVE further down turns the row to success
    // with an empty text.
    QTRY_VERIFY_WITH_TIMEOUT(roleOf(&_menu->_statusMenu, "RemoteID", 261).toBool(), 10000);
    QCOMPARE(roleOf(&_menu->_statusMenu, "RemoteID", 260).toInt(), int(QuickVehicleMenuItem::Processing));
    QCOMPARE(roleOf(&_menu->_statusMenu, "RemoteID", 257).toString(), QStringLiteral("Initializing"));
    state = MAV_STATE_ACTIVE;
    QTRY_COMPARE_WITH_TIMEOUT(roleOf(&_menu->_statusMenu, "RemoteID", 260).toInt(), int(QuickVehicleMenuItem::Success), 10000);
    QCOMPARE(roleOf(&_menu->_statusMenu, "RemoteID", 257).toString(), QString());

    // The operator switches the vehicle's Wi-Fi on: Remote ID refuses it.
    service.set("GET", "", 200, R"({"state": "enabled"})");
    // The changed answer of the fake service is not noticed by itself, so the test asks for the
    // radio state again. The component still sends MAV_STATE_ACTIVE, so the failure comes from the
    // Wi-Fi alone.
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_COMPARE_WITH_TIMEOUT(roleOf(&_menu->_statusMenu, "RemoteID", 260).toInt(), int(QuickVehicleMenuItem::Failure), 15000);
    QCOMPARE(roleOf(&_menu->_statusMenu, "RemoteID", 257).toString(), QStringLiteral("Remote ID failed to initialize"));
    // Off again (the page's "Disable Wi-Fi"): the next heartbeat gives its state back.
    wifi->enable(WifiController::TypeRadio, false);
    QTRY_COMPARE_WITH_TIMEOUT(roleOf(&_menu->_statusMenu, "RemoteID", 260).toInt(), int(QuickVehicleMenuItem::Success), 15000);
    // The component stops: the row says the service stopped.
    beat.stop();
    // Silence takes time to notice, so the text is waited for. Without the stopped timer the
    // heartbeats every 300 ms would keep the row at success.
    QTRY_COMPARE_WITH_TIMEOUT(roleOf(&_menu->_statusMenu, "RemoteID", 257).toString(), QStringLiteral("Remote ID service stopped"), 10000);
}

// The GPS row shows only for vehicles whose registry declares GNSS-denied support; for
// the others the station's GNSS-denied display settings go off, and stay as the pilot
// sets them for those that have it.
void QuickVehicleMenuTest::gnssDeniedSupport()
{
    // All three settings start switched on, so finding them off after the connection shows that
    // the menu did it and that they were not merely off by default.
    for (Fact* fact : { _fly->displayGNSSDeniedFeatures(), _fly->vehicleHomePositionFeature(), _fly->visualiseFusionRawPositions() }) {
        fact->setRawValue(true);
    }
    _startMenu();
    Vehicle* vehicle = _connect({}, MAV_TYPE_QUADROTOR, false);
    QVERIFY(vehicle);
    // Waits on the full list, where the row appears although it is hidden. Its arrival marks that
    // the menu has dealt with the new vehicle, so the settings can be compared right after it.
    QTRY_VERIFY(titles(&_extras()).contains("GPS Advanced Settings"));
    // The base registry has no GNSS-denied support: the three settings went off.
    QVERIFY(!_fly->displayGNSSDeniedFeatures()->rawValue().toBool());
    QVERIFY(!_fly->vehicleHomePositionFeature()->rawValue().toBool());
    QVERIFY(!_fly->visualiseFusionRawPositions()->rawValue().toBool());
    QCOMPARE(_menu->extrasMenuModel()->rowCount(), 2);

    vehicle->registry().update(R"({"FlightController":{"HasGpsDenied":{"type":"Bool","value":true}}})");
    // Switched on again before the signal is sent, so that the handler has a chance to turn it
    // off. With the support declared it has to leave the pilot's choice alone.
    _fly->displayGNSSDeniedFeatures()->setRawValue(true);
    // The test announces the registry's new content itself, and the menu reads the registry again
    // on this signal. The shown list has grown from 2 rows to 3 when the call returns.
    emit vehicle->registryChanged(vehicle);
    QCOMPARE(titles(_menu->extrasMenuModel()), (QStringList { "Software Update", "Service Bulletins", "GPS Advanced Settings" }));
    QVERIFY(_fly->displayGNSSDeniedFeatures()->rawValue().toBool());
    // Now the GPS page opens from the GPS indicator's button.
    QSignalSpy menuAsked(_menu, &QuickVehicleMenu::manuallyOpenQuickVehicleMenu);
    QSignalSpy subMenuAsked(_menu, &QuickVehicleMenu::manuallyOpenQuickVehicleSubMenu);
    // Both signals are expected once, one for the menu and one for the page inside it. The indexes
    // follow: 5 is the "More" tab and 2 the GPS row, third after the update and bulletin rows.
    QVERIFY(_menu->openGpsSubMenu());
    QCOMPARE(menuAsked.count(), 1);
    QCOMPARE(subMenuAsked.count(), 1);
    QCOMPARE(_menu->currentIndex(), 5);
    QCOMPARE(_menu->extraMenuCurrentIndex(), 2);

    vehicle->registry().update(R"({"FlightController":{"HasGpsDenied":{"type":"Bool","value":false}}})");
    // Support can also be withdrawn while the vehicle stays connected: the row is hidden again,
    // and the display setting that was left on above goes off.
    emit vehicle->registryChanged(vehicle);
    QCOMPARE(_menu->extrasMenuModel()->rowCount(), 2);
    QVERIFY(!_fly->displayGNSSDeniedFeatures()->rawValue().toBool());
}

// An imported checklist of the operator's own is the checklist tab's second row, not
// done until its checks pass; removed, the row goes and the vehicle's state is reset.
void QuickVehicleMenuTest::customChecklist()
{
    _startMenu();
    Vehicle* vehicle = _connect({}, MAV_TYPE_QUADROTOR, false);
    QVERIFY(vehicle);
    CustomPreflightCheckList* list = vehicle->customPreflightCheckList();
    // The title is set before the checks because filling the list is what brings the row up, and
    // the row takes the title it finds at that moment.
    list->setMainTitle(QStringLiteral("Field checks"));
    list->setPreflightCheckList(QList<QVariantMap> { { { QStringLiteral("text"), QStringLiteral("Propellers tight") } } });
    QAbstractItemModel* checklist = _menu->preflightCheckListMenuModel();
    QTRY_COMPARE(titles(checklist), (QStringList { "Vehicle", "Field checks" }));
    QCOMPARE(roleOf(checklist, "Field checks", 257).toString(), QStringLiteral("Checks incomplete"));
    QCOMPARE(roleOf(checklist, "Field checks", 260).toInt(), int(QuickVehicleMenuItem::Warning));
    QCOMPARE(roleOf(checklist, "Field checks", 259).toString(), QStringLiteral("qrc:/checklists/CustomPreFlightCheckListWrapper.qml"));
    // The new checklist also marks the vehicle itself as not passed, so the state held by the
    // vehicle and the text of the row agree from the start.
    QCOMPARE(vehicle->customCheckListState(), Vehicle::CheckListFailed);
    vehicle->setCustomCheckListState(Vehicle::CheckListPassed);
    QCOMPARE(roleOf(checklist, "Field checks", 257).toString(), QStringLiteral("All check items passed"));
    // A changed list keeps its row and title.
    list->setMainTitle(QStringLiteral("Renamed"));
    list->setPreflightCheckList(QList<QVariantMap> { { { QStringLiteral("text"), QStringLiteral("Battery") } } });
    QCOMPARE(titles(checklist), (QStringList { "Vehicle", "Field checks" }));
    // An empty list means that the checklist was removed. The state goes back to not set up
    // instead of failed, so a checklist that no longer exists does not count as incomplete.
    list->setPreflightCheckList(QList<QVariantMap> {});
    QTRY_COMPARE(titles(checklist), QStringList { "Vehicle" });
    QCOMPARE(vehicle->customCheckListState(), Vehicle::CheckListNotSetup);
}

// Supplies main() with an application object, which the event loop and the translator need, and
// runs the private slots in the order of their declaration. The .moc include after it is needed
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(QuickVehicleMenuTest)
#include "tst_QuickVehicleMenu.moc"

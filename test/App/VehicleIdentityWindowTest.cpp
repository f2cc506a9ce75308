// The vehicle's identity in the running program, as the operator sees it: the tool bar's
// vehicle selector, and the About page that the quick vehicle menu's More tab opens; and
// what the program's next start knows of it. A
// fake vehicle on the program's UDP port 14550 speaks from 127.0.0.9; its computer
// answers on port 80 of that address with the vehicle's device record and its cloud
// settings, as each case sets them. The vehicle comes and goes by its heartbeats.
//
// The cases run in order on one program, each bringing it to its own state. CTest starts
// it as the test user on an X server of its own, in a network namespace of its own where
// the test user may bind port 80; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "KelvraStatus.h"
#include "MultiVehicleManager.h"
#include "OnlineService.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Support/InsideApplication.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"
#include "Utility/LoopbackHttpServer.h"
#include "Vehicle.h"
#include "VehicleInfoManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QtTest>

using namespace quick_menu_navigation;

namespace {

const QString kVehicleAddress = QStringLiteral("127.0.0.9");
constexpr int kVehicleId = 9;

// The engine's warnings about the pages of this test (a binding that fails, a type
// not found).
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/QuickVehicleMenu/AboutMenuItem.qml"))
            || message.contains(QLatin1String("qrc:/QuickVehicleMenu/ExtrasMenuItem.qml"))
            || message.contains(QLatin1String("qrc:/QuickVehicleMenu/MenuListPage.qml"))
            || message.contains(QLatin1String("qrc:/toolbar/MultiVehicleSelector.qml"))
            || message.contains(QLatin1String("qrc:/maintoolbar/CustomMainToolBar.qml")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

class VehicleIdentityWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selectorTexts_data();
    void selectorTexts();
    void aboutPageRelease_data();
    void aboutPageRelease();
    void nextStartKnowsOnlyTheLastVehiclesIdentity();
    void cleanupTestCase();

private:
    void _ensureVehicle(bool present);
    void _closeMenu();
    VehicleInfoManager* _identity() const
    {
        auto* online = qobject_cast<OnlineService*>(orvApp()->toolbox()->onlineService());
        return online ? online->vehicleInfoManager() : nullptr;
    }
    int _deviceRequests() const
    {
        int found = 0;
        for (const LoopbackHttpServer::Request& request : _computer->requests) {
            found += request.method == "GET" && request.path == "/api/sysinfo/v1.0/device" ? 1 : 0;
        }
        return found;
    }

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<LoopbackHttpServer>  _computer;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;

    // What the vehicle's computer answers: its name in the cloud (none: the cloud
    // settings say nothing of its identity), and its device record.
    QString    _cloudName;
    int        _deviceStatus = 404;
    QByteArray _deviceBody;
    int        _deviceDelayMs = 0;
};

void VehicleIdentityWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    _computer = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.method == "GET" && request.path == "/api/kelvra/") {
            QJsonObject settings { { "cloud", QJsonObject { { "disabled", false } } }, { "stream", "" },
                                   { "aws_region", "eu-central-1" } };
            if (!_cloudName.isEmpty()) {
                settings.insert("identity", QJsonObject { { "vehicle_id", "31" }, { "name", _cloudName } });
            }
            response.body = QJsonDocument(settings).toJson();
        } else if (request.method == "GET" && request.path == "/api/sysinfo/v1.0/connectivity") {
            response.body = R"({"status":"online"})";
        } else if (request.method == "GET" && request.path == "/api/sysinfo/v1.0/device") {
            response.status = _deviceStatus;
            response.body = _deviceBody;
            response.delayMs = _deviceDelayMs;
        } else {
            response.status = 404;
        }
        return response;
    }, QHostAddress(kVehicleAddress), 80);
    QVERIFY2(_computer->isListening(), "port 80 of 127.0.0.9 in the test's namespace");

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QVERIFY(_identity());
    // A failing device service is asked again after a second, not after ten.
    _identity()->setRetryIntervalMs(1000);

    _fake = std::make_unique<FakeVehicle>(kVehicleId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    // Those the station reads for its return and fence limits.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(_fake->addUdpTransport(14550, 0, kVehicleAddress) >= 0);
}

void VehicleIdentityWindowTest::_closeMenu()
{
    QObject* popup = object(_window, QStringLiteral("quickVehicleMenu"));
    if (popup && popup->property("opened").toBool()) {
        acceptMessageDialogs();
        QQuickItem* close = shownItem(_window, QStringLiteral("quickVehicleMenuClose"), 5000);
        QVERIFY(close);
        clickItem(_window, close);
        QTRY_VERIFY(!popup->property("visible").toBool());
    }
}

// The vehicle heard (its heartbeats) or gone: silent, the station removes it after its
// disconnect time.
void VehicleIdentityWindowTest::_ensureVehicle(bool present)
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    if (present) {
        _fake->startHeartbeats(200);
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kVehicleId, 30000);
    } else {
        _fake->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(!vehicles->activeVehicle(), 30000);
    }
    acceptMessageDialogs();
}

void VehicleIdentityWindowTest::selectorTexts_data()
{
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no vehicle, none named before") << false << QString() << QStringLiteral("No Vehicle\nconnected");
    QTest::newRow("vehicle the cloud does not name") << true << QString() << QStringLiteral("Vehicle 9");
    QTest::newRow("vehicle named in the cloud") << true << QStringLiteral("Sabrel 31") << QStringLiteral("Sabrel 31");
    QTest::newRow("no vehicle, the last one named") << false << QStringLiteral("Sabrel 31")
                                                    << QStringLiteral("Last Vehicle connected\nSabrel 31");
    QTest::newRow("vehicle back, its name withdrawn") << true << QString() << QStringLiteral("Vehicle 9");
}

// The selector names the active vehicle, or the last one the cloud named. The cloud name
// is what the vehicle's settings service said last, asked while the quick vehicle menu
// is open.
void VehicleIdentityWindowTest::selectorTexts()
{
    QFETCH(bool, vehicle);
    QFETCH(QString, cloudName);
    QFETCH(QString, shown);

    KelvraStatus* status = KelvraStatus::getInstance();
    const QVariant known = status->kelvraSettings().vehicleKelvraName;
    if (known.toString() != cloudName || known.isValid() == cloudName.isEmpty()) {
        // The station hears the name (or that there is none) from the vehicle.
        _cloudName = cloudName;
        _ensureVehicle(true);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(openMenu(_window));
        QTRY_VERIFY_WITH_TIMEOUT(status->kelvraSettings().vehicleKelvraName.toString() == cloudName
                                     && status->kelvraSettings().vehicleKelvraName.isValid() != cloudName.isEmpty(),
                                 15000);
        _closeMenu();
    }
    _ensureVehicle(vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }

    auto* selector = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("multiVehicleSelector")));
    QVERIFY2(selector, "the tool bar has no vehicle selector");
    QTRY_COMPARE(selector->property("text").toString(), shown);
    QVERIFY(selector->isVisible());
    QVERIFY(selector->width() > 0);
    // The line count follows the text at the next layout.
    QTRY_COMPARE(selector->property("lineCount").toInt(), shown.count(QLatin1Char('\n')) + 1);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("vehicleSelector-%1.png")
                                                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
                                                              .remove(QLatin1Char(','))))
                 .isNull());
}

void VehicleIdentityWindowTest::aboutPageRelease_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("shown");

    QTest::newRow("version, answered late") << 200 << QByteArray(R"({"uuid":"SKY-9","release":"quillon:stable:1.2"})") << 3000
                                            << QStringLiteral("v1.2");
    QTest::newRow("capital V kept") << 200 << QByteArray(R"({"uuid":"SKY-9","release":"V3"})") << 0 << QStringLiteral("V3");
    QTest::newRow("small v kept") << 200 << QByteArray(R"({"uuid":"SKY-9","release":"quillon:v2.0.1"})") << 0
                                  << QStringLiteral("v2.0.1");
    QTest::newRow("record without a release") << 200 << QByteArray(R"({"uuid":"SKY-9"})") << 0 << QStringLiteral("Unknown");
    QTest::newRow("device service failing") << 500 << QByteArray() << 0 << QStringLiteral("Unknown");
}

// The About page, opened from the More tab, shows the release the vehicle's computer
// reports: "Waiting for data..." while it is asked (and asked again after a failure),
// then the version, or "Unknown" when the computer gave none. The vehicle is chosen
// again for each case, which makes the station ask for its record.
void VehicleIdentityWindowTest::aboutPageRelease()
{
    QFETCH(int, status);
    QFETCH(QByteArray, record);
    QFETCH(int, delayMs);
    QFETCH(QString, shown);

    _ensureVehicle(true);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("About")));
    QVERIFY2(page, "the More tab does not open the About page");
    QCOMPARE(page->objectName(), QStringLiteral("aboutMenuPage"));
    auto* label = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("quillonReleaseLabel")));
    auto* value = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("quillonReleaseValue")));
    QVERIFY(label && value);
    QCOMPARE(label->property("text").toString(), QStringLiteral("Quillon Release"));
    QVERIFY(label->isVisible() && value->isVisible());

    _deviceStatus = status;
    _deviceBody = record;
    _deviceDelayMs = delayMs;
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle);
    const int asked = _deviceRequests();
    vehicles->setActiveVehicle(nullptr);
    QTRY_VERIFY(!vehicles->activeVehicle());
    // No vehicle: no request, nothing known of this connection.
    QTRY_COMPARE(value->property("text").toString(), QStringLiteral("Unknown"));
    vehicles->setActiveVehicle(vehicle);
    QTRY_VERIFY(vehicles->activeVehicle() == vehicle);

    QTRY_VERIFY_WITH_TIMEOUT(_deviceRequests() > asked, 10000);
    if (delayMs > 0) {
        // The answer has not come yet.
        QCOMPARE(value->property("text").toString(), QStringLiteral("Waiting for data..."));
    }
    if (status != 200) {
        // Asked again after each failure, and waiting meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(_deviceRequests() > asked + 1, 10000);
        QCOMPARE(value->property("text").toString(), QStringLiteral("Waiting for data..."));
    }
    VehicleInfoManager* identity = _identity();
    QTRY_VERIFY_WITH_TIMEOUT(identity->requestState() == VehicleInfoManager::SUCCESS
                                 || identity->requestState() == VehicleInfoManager::FAIL,
                             30000);
    QTRY_COMPARE(value->property("text").toString(), shown);
    QVERIFY(value->isVisible());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("aboutPage-%1.png").arg(shown)).isNull());
}

// What the next start of the program knows of the vehicle: its identity manager, made as
// the program makes it, reads the program's cache. It knows the identity the vehicle's
// computer gave; once the vehicle is chosen again and its computer fails to answer, it
// knows none (the identity of before is not this connection's).
void VehicleIdentityWindowTest::nextStartKnowsOnlyTheLastVehiclesIdentity()
{
    _ensureVehicle(true);
    if (QTest::currentTestFailed()) {
        return;
    }
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle);
    VehicleInfoManager* identity = _identity();
    auto chooseAgain = [&]() {
        const int asked = _deviceRequests();
        vehicles->setActiveVehicle(nullptr);
        QTRY_VERIFY(!vehicles->activeVehicle());
        vehicles->setActiveVehicle(vehicle);
        QTRY_VERIFY(vehicles->activeVehicle() == vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(_deviceRequests() > asked, 10000);
    };
    auto nextStart = []() {
        const VehicleInfoManager next(nullptr);
        return next.currentVehicle();
    };

    _deviceStatus = 200;
    _deviceBody = R"({"uuid":"SKY-9","release":"quillon:stable:1.3"})";
    _deviceDelayMs = 0;
    chooseAgain();
    QTRY_COMPARE_WITH_TIMEOUT(identity->requestState(), VehicleInfoManager::SUCCESS, 30000);
    QCOMPARE(nextStart().uuid, QStringLiteral("SKY-9"));

    _deviceStatus = 500;
    _deviceBody.clear();
    chooseAgain();
    QVERIFY(!identity->currentVehicle().isValid());
    const VehicleInfo known = nextStart();
    QVERIFY2(!known.isValid(), qPrintable(known.uuid));
    QTRY_COMPARE_WITH_TIMEOUT(identity->requestState(), VehicleInfoManager::FAIL, 30000);
    QVERIFY(!nextStart().isValid());
}

void VehicleIdentityWindowTest::cleanupTestCase()
{
    _closeMenu();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _fake.reset();
    _computer.reset();
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        VehicleIdentityWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "VehicleIdentityWindowTest.moc"

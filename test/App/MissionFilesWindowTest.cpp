// The plan view's mission popup as the operator works it in the running program: opened
// from the plan view's tool bar, it lists the plans of the mission folder and, once the
// cloud is asked, the cloud plan it downloaded (a loopback cloud); a cloud plan loaded
// from it fills the plan with its first item selected, and goes to a fake vehicle on
// the program's own UDP port 14550 with the tool bar's upload. A large plan loaded from
// it is read on a worker and built a slice at a time, as the plan view's Open does it.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AppSettings.h"
#include "CloudSession.h"
#include "CustomMissionFileInfo.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Utility/FileUtils.h"
#include "Utility/GeoCoordinateSearch.h"
#include "Utility/KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "MissionFileManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/GuiThreadGaps.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

constexpr int kSystemId = 1;

class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return QStringLiteral("operator-token"); }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
};

QJsonObject waypoint(int id, int command, double lat, double lon, double alt)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("SimpleItem")},
                       {QStringLiteral("command"), command},
                       {QStringLiteral("frame"), 3},
                       {QStringLiteral("params"), QJsonArray{0, 0, 0, QJsonValue(), lat, lon, alt}},
                       {QStringLiteral("autoContinue"), true},
                       {QStringLiteral("doJumpId"), id}};
}

QJsonObject planFile(const QString& uuid, int waypoints)
{
    QJsonArray items{waypoint(1, 22, 47.3980, 8.5460, 30)};
    for (int i = 0; i < waypoints; i++) {
        items.append(waypoint(i + 2, 16, 47.3985 + 0.0005 * i, 8.5470 + 0.0005 * i, 40));
    }
    const QJsonObject mission{{QStringLiteral("version"), 2},
                              {QStringLiteral("firmwareType"), 12},
                              {QStringLiteral("vehicleType"), 2},
                              {QStringLiteral("cruiseSpeed"), 15},
                              {QStringLiteral("hoverSpeed"), 5},
                              {QStringLiteral("plannedHomePosition"), QJsonArray{47.397742, 8.545594, 488}},
                              {QStringLiteral("items"), items}};
    return QJsonObject{{QStringLiteral("fileType"), QStringLiteral("Plan")},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("groundStation"), QStringLiteral("Skyloom")},
                       {QStringLiteral("UUID"), uuid},
                       {QStringLiteral("mission"), mission},
                       {QStringLiteral("geoFence"), QJsonObject{{QStringLiteral("version"), 2},
                                                                {QStringLiteral("circles"), QJsonArray()},
                                                                {QStringLiteral("polygons"), QJsonArray()}}},
                       {QStringLiteral("rallyPoints"), QJsonObject{{QStringLiteral("version"), 2}, {QStringLiteral("points"), QJsonArray()}}}};
}

QStringList names(QmlObjectListModel* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); i++) {
        result << list->get(i)->property("name").toString();
    }
    return result;
}

} // namespace

class MissionFilesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void popupFromThePlanToolBar();
    void cloudPlanListedAfterTheCloudIsAsked();
    void localPlanUploadedFromEditMode();
    void cloudPlanLoadedFromThePopup();
    void loadedPlanUploadedToTheVehicle();
    void planImportedFromThePopup();
    void savedPlanGoesToTheCloud();
    void largePlanLoadedFromThePopupGoesThroughTheOpen();

private:
    QObject* _object(const QString& name) const;
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    void _waitShown(const QString& name);
    // A popup (not an item itself) open, and what it shows.
    void _waitOpen(const QString& name);
    bool _open(const QString& name) const { return _object(name) && _object(name)->property("visible").toBool(); }
    QQuickItem* _popupContent(const QString& name) const
    {
        return _object(name) ? _object(name)->property("contentItem").value<QQuickItem*>() : nullptr;
    }
    void _click(QQuickItem* item);
    void _picture(const QString& name, QQuickItem* item);
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QObject* _mission() const { return _plan()->property("missionController").value<QObject*>(); }
    QmlObjectListModel* _visualItems() const
    {
        return qobject_cast<QmlObjectListModel*>(_mission()->property("visualItems").value<QObject*>());
    }
    QQuickItem* _row(const QString& fileName) const { return _item(QStringLiteral("missionFileMenuItem_") + fileName); }

    QQuickWindow* _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    std::unique_ptr<LoopbackHttpServer> _geocoder;
    TestSession _session;
    MissionFileManager* _manager = nullptr;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer> _peer;
};

QObject* MissionFilesWindowTest::_object(const QString& name) const
{
    return findInWindow(_window, name);
}

void MissionFilesWindowTest::_waitShown(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
}

void MissionFilesWindowTest::_waitOpen(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_open(name), qPrintable(name), 15000);
}

void MissionFilesWindowTest::_click(QQuickItem* item)
{
    QVERIFY(item);
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), 15000);
    clickItem(_window, item);
}

void MissionFilesWindowTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(200);
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("missionFiles_%1.png").arg(name));
    QVERIFY2(!picture.isNull(), qPrintable(name));
    QVERIFY2(coloursOver(picture, _window, item, 3) > 4, qPrintable(name));
}

void MissionFilesWindowTest::initTestCase()
{
    // The cloud: one mission plan.
    _cloud = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        if (request.headers.value("authorization") != "Bearer operator-token") {
            response.status = 401;
        } else if (request.method == "POST" && request.path.startsWith("/mission-plans/")) {
            response.status = 201;
        } else if (request.path == "/mission-plans/") {
            response.body = R"([{"id":"c-7","name":"Cloud delivery","createdAt":"2026-11-02T08:30:00.000Z"}])";
        } else if (request.path == "/mission-plans/c-7") {
            response.body = QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("Cloud delivery")},
                                                      {QStringLiteral("planData"), planFile(QStringLiteral("cloud-uuid"), 3)}})
                                .toJson();
        } else {
            response.status = 404;
        }
        return response;
    });
    QVERIFY(_cloud->isListening());
    // The place names of the plans' home positions.
    _geocoder = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        response.body = R"({"place_id":1,"lat":"47.3977","lon":"8.5456","display_name":"Zurich",
            "address":{"city":"Zurich","country":"Switzerland"},"boundingbox":["47.39","47.40","8.54","8.55"]})";
        return response;
    });
    QVERIFY(_geocoder->isListening());
    QSettings settings;
    settings.setValue(QLatin1String(OsmGeocoding::hostSettingsKey), _geocoder->url(QString()));
    settings.beginGroup(QLatin1String(KelvraEndPoint::kSettingsGroup));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingValueEnviroment), int(KelvraEndPoint::Local));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalApiBaseUrl), _cloud->url(QString()));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalWebUrl), _cloud->url(QString()));
    settings.endGroup();

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    // A plan of the operator's in the mission folder.
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(planFile(QStringLiteral("local-uuid"), 1)),
                                        QDir(app->missionSavePath()).filePath(QStringLiteral("Local survey.plan"))));
}

// The plan view's tool bar opens the popup, which lists the mission folder's plan.
void MissionFilesWindowTest::popupFromThePlanToolBar()
{
    _click(_item(QStringLiteral("viewButton1")));
    _waitShown(QStringLiteral("planView"));
    // The plan view's overlay holds the popup.
    QObject* overlay = _object(QStringLiteral("planViewOverlay"));
    QVERIFY(overlay);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->property("status").toInt(), 1, 15000);
    _click(_item(QStringLiteral("planMissionsButton")));
    _waitOpen(QStringLiteral("missionFileMenu"));
    _manager = qobject_cast<MissionFileManager*>(_object(QStringLiteral("missionFileMenu"))->property("missionFileManager").value<QObject*>());
    QVERIFY(_manager);
    QVERIFY(_manager);
    _waitShown(QStringLiteral("missionFileMenuItem_Local survey.plan"));
    QVERIFY(!_item(QStringLiteral("missionFileMenuEmpty"))->isVisible());
    // Mission cloud is off: no cloud status.
    QVERIFY(!_item(QStringLiteral("missionCloudStatus"))->isVisible());
    _picture(QStringLiteral("local"), _popupContent(QStringLiteral("missionFileMenu")));
    QMetaObject::invokeMethod(_object(QStringLiteral("missionFileMenu")), "close");
    QTRY_VERIFY(!_open(QStringLiteral("missionFileMenu")));
}

// With mission cloud on and the operator signed in, opening the popup asks the cloud:
// its plan is downloaded into the mission folder and listed as a cloud plan.
void MissionFilesWindowTest::cloudPlanListedAfterTheCloudIsAsked()
{
    _manager->missionCloudManager()->setCloudSession(&_session);
    orvApp()->toolbox()->settingsManager()->appSettings()->enableMissionCloud()->setRawValue(true);
    _click(_item(QStringLiteral("planMissionsButton")));
    _waitOpen(QStringLiteral("missionFileMenu"));
    _waitShown(QStringLiteral("missionCloudStatus"));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("missionCloudStatusText"))->property("text").toString(),
                              QStringLiteral("Connected to Cloud Kelvra"), 15000);
    _waitShown(QStringLiteral("missionFileMenuItem_Cloud delivery.plan"));
    QQuickItem* row = _row(QStringLiteral("Cloud delivery.plan"));
    QVERIFY(row->property("entry").value<CustomMissionFileInfo*>()->isFromCloud());
    QVERIFY(!_row(QStringLiteral("Local survey.plan"))->property("entry").value<CustomMissionFileInfo*>()->isFromCloud());
    _picture(QStringLiteral("cloud"), _popupContent(QStringLiteral("missionFileMenu")));
}

// In edit mode a click selects a row; the bulk bar's Upload, once confirmed, sends the
// selected local plan to the cloud and closes the popup.
void MissionFilesWindowTest::localPlanUploadedFromEditMode()
{
    QQuickItem* local = _row(QStringLiteral("Local survey.plan"));
    QVERIFY(local);
    // Its home position is named.
    QTRY_COMPARE_WITH_TIMEOUT(local->property("entry").value<CustomMissionFileInfo*>()->locationName(),
                              QStringLiteral("Switzerland-Zurich"), 15000);
    QVERIFY(!_item(QStringLiteral("missionBulkEditor"))->isVisible());
    _click(_item(QStringLiteral("missionEditButton")));
    _waitShown(QStringLiteral("missionBulkEditor"));
    QVERIFY(!_item(QStringLiteral("missionBulkUpload"))->isEnabled());
    _click(local);
    QTRY_VERIFY(local->property("entry").value<CustomMissionFileInfo*>()->isSelected());
    QVERIFY(_item(QStringLiteral("missionBulkUpload"))->isEnabled());
    _picture(QStringLiteral("editMode"), _popupContent(QStringLiteral("missionFileMenu")));
    const int before = _cloud->requests.size();
    _click(_item(QStringLiteral("missionBulkUpload")));
    _waitOpen(QStringLiteral("missionUploadDialog"));
    QMetaObject::invokeMethod(_object(QStringLiteral("missionUploadDialog")), "accept");
    QTRY_VERIFY_WITH_TIMEOUT(_cloud->requests.size() > before, 15000);
    QCOMPARE(_cloud->requests.last().method, QByteArray("POST"));
    QCOMPARE(_cloud->requests.last().path, QByteArray("/mission-plans/Local%20survey"));
    QTRY_VERIFY_WITH_TIMEOUT(!_open(QStringLiteral("missionFileMenu")), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->missionCloudManager()->cloudResponse(), MissionCloudManager::Success, 15000);

    // Opened again: out of edit mode, nothing selected.
    _click(_item(QStringLiteral("planMissionsButton")));
    _waitOpen(QStringLiteral("missionFileMenu"));
    QVERIFY(!_item(QStringLiteral("missionBulkEditor"))->isVisible());
    _waitShown(QStringLiteral("missionFileMenuItem_Cloud delivery.plan"));
}

// The row's Load asks first; the plan then fills the plan view, its first item selected,
// and the popup closes.
void MissionFilesWindowTest::cloudPlanLoadedFromThePopup()
{
    QQuickItem* row = _row(QStringLiteral("Cloud delivery.plan"));
    QVERIFY(row);
    _click(qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("missionLoadButton"))));
    _waitOpen(QStringLiteral("missionLoadDialog"));
    _picture(QStringLiteral("confirmLoad"), _popupContent(QStringLiteral("missionLoadDialog")));
    QMetaObject::invokeMethod(_object(QStringLiteral("missionLoadDialog")), "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!_open(QStringLiteral("missionFileMenu")), 15000);
    // The home position and the takeoff with three waypoints.
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 5, 15000);
    QVERIFY(_plan()->property("currentPlanFile").toString().contains(QStringLiteral("Cloud delivery")));
    QTRY_VERIFY_WITH_TIMEOUT(_visualItems()->get(0)->property("isCurrentItem").toBool(), 15000);
    _picture(QStringLiteral("loaded"), _item(QStringLiteral("planMap")));
}

// The cloud plan goes to the vehicle through the plan's own upload.
void MissionFilesWindowTest::loadedPlanUploadedToTheVehicle()
{
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _peer = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("offline").toBool(), 30000);
    QVERIFY(_plan()->property("containsItems").toBool());

    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(_item(QStringLiteral("planUploadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({QVariant(int(MAV_MISSION_TYPE_MISSION))}), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("syncInProgress").toBool(), 60000);
    // Takeoff and the three waypoints.
    QVERIFY(_peer->items(MAV_MISSION_TYPE_MISSION).size() >= 4);
    _picture(QStringLiteral("uploaded"), _item(QStringLiteral("planToolBar")));
}

// The header's Import opens the file dialog with the mission filters; the chosen plan is
// imported into the current plan and copied into the mission folder, where the list
// finds it.
void MissionFilesWindowTest::planImportedFromThePopup()
{
    const QString source = QDir(QDir::tempPath()).filePath(QStringLiteral("Imported field.plan"));
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(planFile(QStringLiteral("imported-uuid"), 2)), source));
    const int before = _visualItems()->count();
    _click(_item(QStringLiteral("planMissionsButton")));
    _waitOpen(QStringLiteral("missionFileMenu"));
    _click(_item(QStringLiteral("missionImportButton")));
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
    QVERIFY(dialog->nameFilters().contains(QStringLiteral("Mission files (*.plan)")));
    QVERIFY(dialog->nameFilters().contains(QStringLiteral("Garmin files (*.gpx)")));
    chooseInFileDialog(source);
    // The home position, the takeoff and two waypoints of the imported plan.
    QTRY_VERIFY_WITH_TIMEOUT(_plan()->property("currentPlanFile").toString().contains(QStringLiteral("Imported field")), 15000);
    QCOMPARE(_visualItems()->count(), 4);
    QVERIFY(before != 4);
    QTRY_VERIFY_WITH_TIMEOUT(!_open(QStringLiteral("missionFileMenu")), 15000);
    const QString copy = QDir(_manager->missionFolder()).filePath(QStringLiteral("Imported field.plan"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 15000);
    QCOMPARE(FileUtils::loadJsonDocument(copy).object().value(QStringLiteral("UUID")).toString(), QStringLiteral("imported-uuid"));

    _click(_item(QStringLiteral("planMissionsButton")));
    _waitOpen(QStringLiteral("missionFileMenu"));
    _waitShown(QStringLiteral("missionFileMenuItem_Imported field.plan"));
    _picture(QStringLiteral("imported"), _popupContent(QStringLiteral("missionFileMenu")));
    QMetaObject::invokeMethod(_object(QStringLiteral("missionFileMenu")), "close");
}

// While mission cloud is on, a plan saved with the tool bar's Save As goes to the cloud
// and into the list at once.
void MissionFilesWindowTest::savedPlanGoesToTheCloud()
{
    const QString path = QDir(_manager->missionFolder()).filePath(QStringLiteral("Saved again.plan"));
    const int before = _cloud->requests.size();
    _click(_item(QStringLiteral("planFileButton")));
    _click(_item(QStringLiteral("planSaveAsItem")));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_cloud->requests.size() > before, 15000);
    QCOMPARE(_cloud->requests.last().method, QByteArray("POST"));
    QCOMPARE(_cloud->requests.last().path, QByteArray("/mission-plans/Saved%20again"));
    QVERIFY(_cloud->requests.last().body.contains("\"fileType\":\"Plan\""));
    QTRY_VERIFY_WITH_TIMEOUT(names(_manager->missionFiles()).contains(QStringLiteral("Saved again.plan")), 15000);
}

// A plan of thousands of waypoints loaded from the popup's row goes through the plan's
// open (loadingFile while its items are built, fileOpened at the end) and gives the plan
// the direct load of the same file gives; the terrain profile makes its item markers only
// while it is shown. The window's longest stretch without turning, each way, is logged.
void MissionFilesWindowTest::largePlanLoadedFromThePopupGoesThroughTheOpen()
{
    constexpr int kWaypoints = 3000;
    // The home position, the takeoff and the waypoints.
    const int items = kWaypoints + 2;
    const QString path = QDir(_manager->missionFolder()).filePath(QStringLiteral("Large field.plan"));
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(planFile(QStringLiteral("large-uuid"), kWaypoints)), path));
    const auto coordinates = [this]() {
        QStringList list;
        for (int i = 0; i < _visualItems()->count(); i++) {
            list << _visualItems()->get(i)->property("coordinate").value<QGeoCoordinate>().toString();
        }
        return list;
    };

    // Each way twice, the shorter of the two longest stretches kept: a stretch the busy
    // machine gave another process is not the load's.
    qint64 opened = std::numeric_limits<qint64>::max();
    QStringList openedCoordinates;
    for (int round = 0; round < 2; round++) {
        _click(_item(QStringLiteral("planMissionsButton")));
        _waitOpen(QStringLiteral("missionFileMenu"));
        _waitShown(QStringLiteral("missionFileMenuItem_Large field.plan"));
        QQuickItem* row = _row(QStringLiteral("Large field.plan"));
        _click(qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("missionLoadButton"))));
        _waitOpen(QStringLiteral("missionLoadDialog"));
        QSignalSpy loading(_plan(), SIGNAL(loadingFileChanged()));
        QSignalSpy done(_plan(), SIGNAL(fileOpened(bool)));
        // The plan holds changes that are not on the vehicle: replacing them is asked too.
        const bool asks = _plan()->property("unsavedWork").toBool();
        GuiThreadGaps gaps(1);
        gaps.start();
        QMetaObject::invokeMethod(_object(QStringLiteral("missionLoadDialog")), "accept");
        if (asks) {
            _waitOpen(QStringLiteral("replaceEditsDialog"));
            QMetaObject::invokeMethod(_object(QStringLiteral("replaceEditsDialog")), "accept");
        }
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 60000);
        gaps.stop();
        opened = qMin(opened, gaps.longestMsecs());
        QVERIFY2(loading.count() >= 2, "the popup's load did not go through the plan's open");
        QVERIFY(done.first().at(0).toBool());
        QCOMPARE(_visualItems()->count(), items);
        QTRY_VERIFY_WITH_TIMEOUT(!_open(QStringLiteral("missionFileMenu")), 15000);
        QVERIFY(_plan()->property("currentPlanFile").toString().contains(QStringLiteral("Large field")));
        QTRY_VERIFY_WITH_TIMEOUT(_visualItems()->get(0)->property("isCurrentItem").toBool(), 15000);
        openedCoordinates = coordinates();
    }

    // The terrain profile's markers of the items are made when the profile is shown, not
    // for each item of every plan taken.
    QVERIFY(!_object(QStringLiteral("planTerrainItemMarker_1")));
    _click(_item(QStringLiteral("planTerrainButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("planTerrainItemMarker_1"))
                                 && _object(QStringLiteral("planTerrainItemMarker_%1").arg(items - 1)),
                             30000);
    _click(_item(QStringLiteral("planTerrainButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!_object(QStringLiteral("planTerrainItemMarker_1")), 30000);

    // The direct load of the same file, on the same plan.
    qint64 direct = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 2; round++) {
        GuiThreadGaps gaps(1);
        gaps.start();
        bool loaded = false;
        QVERIFY(QMetaObject::invokeMethod(_plan(), "loadFromFile", Q_RETURN_ARG(bool, loaded), Q_ARG(QString, path)));
        QTest::qWait(1);
        gaps.stop();
        direct = qMin(direct, gaps.longestMsecs());
        QVERIFY(loaded);
        QCOMPARE(coordinates(), openedCoordinates);
    }
    // For the record: the list going in (the map's visuals of the old plan let go and
    // those of the new one made, in the one turn) takes the most of either way here.
    qInfo("longest stretch without a turn: %lld ms through the popup, %lld ms for the direct load", opened, direct);
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({argv[0]}, [&]() {
        getOrvMapEngine()->init();
        MissionFilesWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "MissionFilesWindowTest.moc"

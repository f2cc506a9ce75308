// The plan view as the operator works it in the running program: reached with the main
// tool bar's Plan button, a mission, a fence and rally points made with the tool strip
// and clicks on the map, their editors in the item list, the tool bar's state texts
// following the plan, the plan saved and opened again through the file dialogs; then,
// with a fake vehicle on the program's own UDP port 14550, the plan uploaded from the
// tool bar, the sync state, and what the vehicle says against a plan it took; last the
// patterns and the plan templates of the tool strip's pattern menu.
//
// The cases run in order on one program. run-window-test.sh starts it as the test
// user on an X server of its own, in a network namespace of its own;
// SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "FakeMissionPeer.h"
#include "FlightMapSettings.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QHash>
#include <QJSValue>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int kSystemId = 1;

// The QML engine's warnings and errors while the view is worked.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/qml/PlanView")) || message.contains(QLatin1String("qrc:/qml/PlanToolBar"))
            || message.contains(QLatin1String("qrc:/qml/CorridorScan"))
            || message.contains(QLatin1String("qrc:/qml/StructureScan"))
            || message.contains(QLatin1String("ReferenceError")) || message.contains(QLatin1String("TypeError")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// An image below root, loaded from a source whose name ends as given.
QQuickItem* loadedImage(QQuickItem* root, const QString& ending)
{
    if (!root) {
        return nullptr;
    }
    if (root->inherits("QQuickImage") && root->property("source").toUrl().toString().endsWith(ending)
        && root->property("status").toInt() == 1 /* Image.Ready */) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = loadedImage(child, ending)) {
            return found;
        }
    }
    return nullptr;
}

// The distance from `wanted` to the nearest of the [latitude, longitude, ...] arrays.
double nearestDistance(const QList<QJsonArray>& coordinates, const QGeoCoordinate& wanted)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const QJsonArray& array : coordinates) {
        nearest = std::min(nearest, QGeoCoordinate(array.at(0).toDouble(), array.at(1).toDouble()).distanceTo(wanted));
    }
    return nearest;
}

} // namespace

Q_DECLARE_METATYPE(QList<QGeoCoordinate>)

// Every text a QML text item shows from its making on.
class TextRecorder : public QObject
{
    Q_OBJECT

public:
    explicit TextRecorder(QObject* item) : _item(item)
    {
        texts << item->property("text").toString();
        connect(item, SIGNAL(textChanged(QString)), this, SLOT(record()));
    }
    QStringList texts;

public slots:
    void record() { texts << _item->property("text").toString(); }

private:
    QObject* _item;
};

class PlanViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planViewFromTheMainToolBar();
    void clicksInsertTheMission_data();
    void clicksInsertTheMission();
    void fenceAndRallyFromTheToolStrip();
    void toolBarFollowsThePlan();
    void implausiblePlanIsWarned();
    void savedPlanOpensAgain();
    void largePlanShownLoadingAndOldPlanKept();
    void clicksStoredWhereClickedWithTheProfileOpen();
    void toolStripStaysOnTheMapWithTheProfileOpen();
    void openAndImportAskBeforeReplacingEdits();
    void uploadFromTheToolBar();
    void savedPlanOpensUnaskedWithTheVehicle();
    void vehicleRefusalAfterAnAcceptedUpload_data();
    void vehicleRefusalAfterAnAcceptedUpload();
    void editedPlanKeptWhenAnotherStationChangesIt_data();
    void editedPlanKeptWhenAnotherStationChangesIt();
    void keptPlanNoticeWithdrawnOnceInSync();
    void planNotReadySaysWhyOnUpload();
    void surveyFromThePatternMenu();
    void corridorFromThePatternMenu();
    void structureScanFromThePatternMenu();
    void templatesFromThePatternMenu_data();
    void templatesFromThePatternMenu();
    void saveAfterClearAsksForAName();
    void saveAfterClearAsksBeforeReplacing();
    void emptyUploadAsksFirst();
    void openedPlanFillsTheMap_data();
    void openedPlanFillsTheMap();
    void fitKeepsThePlanClearOfTheToolStrip_data();
    void fitKeepsThePlanClearOfTheToolStrip();
    void mapZoomButtonsAndScale();
    void seaMarksOverTheOpenSeaMap();
    void collapsedRowsLieTogether();
    void rallyRowsLieTogether_data();
    void rallyRowsLieTogether();
    void newWaypointAfterOpenGoesAheadOfTheLanding();
    void patternGoesAfterTheSelectedItem_data();
    void patternGoesAfterTheSelectedItem();
    void listAndMapNumberItemsAlike();
    void profileAndLegsFollowTheFlight();
    void profileLabelsEveryItemOverThePlan_data();
    void profileLabelsEveryItemOverThePlan();
    void missionSegmentsFromTheItemList();
    void missionStartGivesNewItemsAndTheEnd_data();
    void missionStartGivesNewItemsAndTheEnd();
    void templateAsksOnlyForWorkNotSaved_data();
    void templateAsksOnlyForWorkNotSaved();
    void gpxOpenedAndKmlExportedFromTheFileMenu();
    void gpxHomeAtTheFilesElevation();
    void takeoffDeletedOnlyWhenAlone();
    void missionAltitudeAppliedToAllItems();
    void regionOfInterestEndedFromTheItemList();
    void clearLeavesNoScriptErrors_data();
    void clearLeavesNoScriptErrors();
    void missionAltitudeFrameAppliedAndKept();
    void planViewOpensOnTheVehicle();
    void downloadAndClearAskBeforeReplacingEdits_data();
    void downloadAndClearAskBeforeReplacingEdits();
    void refusedPlanKeptWhenTheVehicleHoldsAnother();
    void staleNoticeGoesWithThePlan();
    void saveAsProposesThePlansOwnName();
    void largePlansNameComesWithItsFigures();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const;
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    // Waits until the named item is shown.
    void _waitShown(const QString& name);
    // Whether the item of that name is made and shown. The mission list makes its rows
    // only near what it shows: a part of a row, named after its item's index
    // ("missionItemHeader_5"), is looked for once the list is scrolled to that row.
    bool _shown(const QString& name);
    void _click(const QString& name);
    void _clickMap(const QPointF& fraction);
    // Clicks the map there and gives the coordinate a Web Mercator map of the map's own
    // size, centre and zoom level shows at that pixel.
    QGeoCoordinate _clickMapAt(const QPointF& fraction);
    // Answers the open dialog of that name with the button of that text.
    void _answerDialog(const QString& name, const QString& button);
    // Clears the plan with the tool bar's Clear Plan, agreeing when the plan asks first (it
    // holds work a clear would lose), and waits until it is empty.
    void _clearPlan();
    // The plan map shown at street scale around the vehicle, or the test site without one
    // (tests before may leave it anywhere), so that the clicks that follow make a plan of
    // plausible legs.
    void _centreMapOnTheVehicle();
    // How far (pixels) the markers of the mission items and rally points are drawn from
    // where a Web Mercator map of the map's size, centre and zoom shows their
    // coordinates; the worst one, described.
    QString _markersOffTheirCoordinates(double* worst);

    void _picture(const QString& name, QQuickItem* item);
    void _connectVehicle();
    // A plan file of a takeoff and four waypoints about 1.5 km across, far from where the
    // tests before left the map; its path.
    QString _writeSpreadPlan();
    // A plan file of that name: the planned home, a takeoff at the route's first point and
    // a waypoint at each further one; its path.
    QString _writeTakeoffPlan(const QString& name, const QGeoCoordinate& home, const QList<QGeoCoordinate>& route);
    // The spread plan opened, and a survey added after its third item as the operator
    // adds one: the item chosen in the list, then the pattern tool.
    void _openSpreadPlanWithSurvey();
    // Opens (or imports) the plan file through the tool bar's file menu, replacing the
    // plan, and waits until it is loaded with that many items (the spread plan's six by
    // default; any number when negative).
    void _openPlan(const QString& path, bool importing = false, int items = 6);
    int _currentIndex() const { return _mission()->property("currentPlanViewVIIndex").toInt(); }
    // The window sizes an operator's screen gives, as the rows of a table ("size").
    static void _addOperatorWindowSizes();
    // The number that starts the title of the item list's row, or -1 when it has none.
    int _rowNumber(int index) const;
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QObject* _mission() const { return _plan()->property("missionController").value<QObject*>(); }
    QmlObjectListModel* _visualItems() const
    {
        return qobject_cast<QmlObjectListModel*>(_mission()->property("visualItems").value<QObject*>());
    }
    QString _text(const QString& name) const { return _item(name) ? _item(name)->property("text").toString() : QString(); }

    QQuickWindow*                        _window = nullptr;
    QTemporaryDir                        _files;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer>     _peer;
    Vehicle*                             _vehicle = nullptr;
};

QObject* PlanViewTest::_object(const QString& name) const
{
    return findInWindow(_window, name);
}

bool PlanViewTest::_shown(const QString& name)
{
    return planItemShown(_window, name);
}

void PlanViewTest::_waitShown(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000);
}

void PlanViewTest::_click(const QString& name)
{
    acceptMessageDialogs();
    _waitShown(name);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    // A list scrolled to the item may make its row anew: the item is looked up again.
    // Clicked once it stays where it is and in view: a list laid out again (a plan just
    // opened, the current item moved) moves its rows from under a click, and may scroll
    // away from the row it was brought to.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bringItemIntoView(_window, _item(name));
        _waitShown(name);
        QVERIFY2(waitUntilPlaced([this, &name]() { return _item(name); }, 15000), qPrintable(name));
        if (itemInView(_window, _item(name))) {
            break;
        }
    }
    QVERIFY2(itemInView(_window, _item(name)), qPrintable(name + QStringLiteral(" is not in view")));
    clickItem(_window, _item(name));
}

void PlanViewTest::_clickMap(const QPointF& fraction)
{
    _waitShown(QStringLiteral("planMap"));
    QQuickItem* map = _item(QStringLiteral("planMap"));
    acceptMessageDialogs();
    const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QTest::qWait(50);
}

QGeoCoordinate PlanViewTest::_clickMapAt(const QPointF& fraction)
{
    acceptMessageDialogs();
    return clickMapAt(_window, _item(QStringLiteral("planMap")), fraction);
}

QString PlanViewTest::_markersOffTheirCoordinates(double* worst)
{
    *worst = 0;
    QString described;
    QQuickItem* map = _item(QStringLiteral("planMap"));
    const QGeoCoordinate center = map->property("center").value<QGeoCoordinate>();
    const double zoom = map->property("zoomLevel").toDouble();
    QList<QPair<QQuickItem*, QGeoCoordinate>> markers;
    // Each item's visual (their names keep the list position they were made at).
    QList<QQuickItem*> pending { _window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        pending << next->childItems();
        auto* item = next->property("missionItem").value<QObject*>();
        if (!next->objectName().startsWith(QLatin1String("missionItemVisual_")) || !item
            || item->property("isMissionSettingsItem").toBool()) {
            continue;
        }
        QQuickItem* marker = next->findChild<QQuickItem*>(QStringLiteral("simpleItemMarker"));
        if (marker && marker->isVisible()) {
            markers << qMakePair(marker, item->property("coordinate").value<QGeoCoordinate>());
        }
    }
    QObject* rally = _plan()->property("rallyPointController").value<QObject*>();
    auto* points = qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>());
    for (int i = 0; i < points->count(); i++) {
        if (QQuickItem* marker = _item(QStringLiteral("planRallyMarker_%1").arg(i))) {
            markers << qMakePair(marker, points->get(i)->property("coordinate").value<QGeoCoordinate>());
        }
    }
    for (const auto& marker : markers) {
        QQuickItem* badge = marker.first->findChild<QQuickItem*>(QStringLiteral("badge"));
        if (!badge) {
            continue;
        }
        const QPointF drawn = badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2));
        const QPointF wanted = map->mapToScene(mercatorPoint(center, zoom, map->size(), marker.second));
        const double off = QLineF(drawn, wanted).length();
        if (off >= *worst) {
            *worst = off;
            described = QStringLiteral("%1 drawn at (%2, %3), its coordinate at (%4, %5)")
                            .arg(marker.first->objectName()).arg(drawn.x()).arg(drawn.y()).arg(wanted.x()).arg(wanted.y());
        }
    }
    return QStringLiteral("%1 markers; %2").arg(markers.count()).arg(described);
}

void PlanViewTest::_answerDialog(const QString& name, const QString& button)
{
    QObject* dialog = _object(name);
    QVERIFY2(dialog, qPrintable(name));
    QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("opened").toBool(), qPrintable(name), 10000);
    QQuickItem* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = buttonWithText(dialog->property("footer").value<QQuickItem*>(), button)), 10000);
    clickItem(_window, answer);
    QTRY_VERIFY2_WITH_TIMEOUT(!dialog->property("visible").toBool(), qPrintable(name), 10000);
}

void PlanViewTest::_clearPlan()
{
    QObject* plan = _plan();
    const bool asks = plan->property("unsavedWork").toBool();
    _click(QStringLiteral("planClearButton"));
    _click(QStringLiteral("planClearLocalItem"));
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("containsItems").toBool(), 15000);
}

void PlanViewTest::_centreMapOnTheVehicle()
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    Vehicle* active = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    const QGeoCoordinate centre = active && active->coordinate().isValid() ? active->coordinate() : QGeoCoordinate(47.3977, 8.5456);
    map->setProperty("center", QVariant::fromValue(centre));
    map->setProperty("zoomLevel", 16);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 16.0, 10000);
}

void PlanViewTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(200);
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("planView_%1.png").arg(name));
    QVERIFY2(!picture.isNull(), qPrintable(name));
    // The item drew something: more than a plain fill.
    QVERIFY2(coloursOver(picture, _window, item, 3) > 4, qPrintable(name));
}

void PlanViewTest::_connectVehicle()
{
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    // Those the station reads for its return and fence limits.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _peer = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->initialPlanRequestComplete(), 60000);
}

void PlanViewTest::initTestCase()
{
    QVERIFY(_files.isValid());
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

// The main tool bar's Plan button makes and shows the plan view with its own plan, edited
// for the offline-editing vehicle while no vehicle is connected.
void PlanViewTest::planViewFromTheMainToolBar()
{
    // Not made before the operator first asks for it.
    QVERIFY(!_item(QStringLiteral("planView")));
    // Its plan is the one the airspace service follows.
    QLoggingCategory::setFilterRules(QStringLiteral("PlanMasterControllerLog.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, "_startFlightPlanning client connected, start flight planning");
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    QLoggingCategory::setFilterRules(QString());
    QQuickItem* view = _item(QStringLiteral("planView"));
    QObject* plan = _plan();
    QVERIFY(plan);
    QVERIFY(plan->property("offline").toBool());
    QVERIFY(!plan->property("containsItems").toBool());
    QCOMPARE(_visualItems()->count(), 1);
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Empty plan"));
    // Nothing to move to the vehicle without one.
    QVERIFY(!_item(QStringLiteral("planUploadButton"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("planDownloadButton"))->isEnabled());
    _picture(QStringLiteral("empty"), view);
}

// Each tool adds its item where the map is clicked (the quad's Land tool at once, as its
// return asks for no place, and says so), after the selected one, and makes it the
// selected one: its editor opens in the item list.
void PlanViewTest::clicksInsertTheMission_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QPointF>("where");      // a null point: the tool asks for no place
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("takeoff");
    QTest::addColumn<QString>("said");       // over the map once the item is added

    QTest::newRow("takeoff") << "planToolTakeoff" << QPointF(0.3, 0.6) << int(MAV_CMD_NAV_TAKEOFF) << true << "";
    QTest::newRow("waypoint") << "planToolWaypoint" << QPointF(0.45, 0.4) << int(MAV_CMD_NAV_WAYPOINT) << false
                              << "Click the map to add waypoints";
    QTest::newRow("second waypoint") << "" << QPointF(0.65, 0.35) << int(MAV_CMD_NAV_WAYPOINT) << false << "Click the map to add waypoints";
    // The quad lands with its return, where it was launched: added at once.
    QTest::newRow("land") << "planToolLand" << QPointF() << int(MAV_CMD_NAV_RETURN_TO_LAUNCH) << false
                          << "Return To Launch added: the vehicle flies back to where it was launched and lands there.";
}

void PlanViewTest::clicksInsertTheMission()
{
    QFETCH(QString, tool);
    QFETCH(QPointF, where);
    QFETCH(int, command);
    QFETCH(bool, takeoff);
    QFETCH(QString, said);

    QmlObjectListModel* items = _visualItems();
    const int before = items->count();
    // An empty tool stays the one chosen before: waypoints follow each other.
    if (!tool.isEmpty()) {
        _click(tool);
    }
    if (!where.isNull()) {
        _clickMap(where);
    }
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    QCOMPARE(_text(QStringLiteral("planToolPromptText")), said);
    QCOMPARE(_item(QStringLiteral("planToolPrompt"))->isVisible(), !said.isEmpty());
    QObject* item = items->get(before);
    QCOMPARE(item->property("command").toInt(), command);
    QCOMPARE(item->property("isTakeoffItem").toBool(), takeoff);
    QTRY_VERIFY_WITH_TIMEOUT(item->property("isCurrentItem").toBool(), 15000);
    // Placed where the map was clicked.
    QVERIFY(item->property("coordinate").value<QGeoCoordinate>().isValid()
            || item->property("launchCoordinate").value<QGeoCoordinate>().isValid());
    // The item list shows its editor, and its marker stands on the map.
    _waitShown(QStringLiteral("missionItemEditor_%1").arg(before));
    QVERIFY(_item(QStringLiteral("missionItemVisual_%1").arg(before)));
    QTRY_VERIFY_WITH_TIMEOUT(_plan()->property("dirty").toBool(), 15000);
    _picture(QStringLiteral("mission_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'),
             _item(QStringLiteral("planMap")));
}

// The fence buttons add a shape in view and open the fence editor; the rally point
// tool adds a point where the map is clicked and opens its editor.
void PlanViewTest::fenceAndRallyFromTheToolStrip()
{
    QObject* fence = _plan()->property("geoFenceController").value<QObject*>();
    auto* polygons = qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>());
    auto* circles = qobject_cast<QmlObjectListModel*>(fence->property("circles").value<QObject*>());
    QVERIFY(polygons && circles);
    _click(QStringLiteral("planToolFencePolygon"));
    QTRY_COMPARE_WITH_TIMEOUT(polygons->count(), 1, 15000);
    QVERIFY(polygons->get(0)->property("count").toInt() >= 3);
    _waitShown(QStringLiteral("fencePolygonRow_0"));
    _click(QStringLiteral("planToolFenceCircle"));
    QTRY_COMPARE_WITH_TIMEOUT(circles->count(), 1, 15000);
    _waitShown(QStringLiteral("fenceCircleRow_0"));
    // The polygon's corners come up on the map for editing.
    _click(QStringLiteral("fencePolygonEdit_0"));
    QTRY_VERIFY_WITH_TIMEOUT(polygons->get(0)->property("interactive").toBool(), 15000);
    QVERIFY(_item(QStringLiteral("planFenceVertex_0")));
    // An exclusion fence from the editor's check box.
    _click(QStringLiteral("fencePolygonInclusion_0"));
    QTRY_VERIFY_WITH_TIMEOUT(!polygons->get(0)->property("inclusion").toBool(), 15000);
    _picture(QStringLiteral("fence"), _item(QStringLiteral("planMap")));

    QObject* rally = _plan()->property("rallyPointController").value<QObject*>();
    auto* points = qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>());
    QVERIFY(points);
    _click(QStringLiteral("planToolRally"));
    _clickMap(QPointF(0.2, 0.25));
    QTRY_COMPARE_WITH_TIMEOUT(points->count(), 1, 15000);
    QVERIFY(points->get(0)->property("coordinate").value<QGeoCoordinate>().isValid());
    _click(QStringLiteral("planToolRally"));   // done with rally points
    _waitShown(QStringLiteral("rallyPointEditor_0"));
    _picture(QStringLiteral("rally"), _item(QStringLiteral("planItemPanel")));
}

// The tool bar says where the plan stands and asks the plan's own readiness.
void PlanViewTest::toolBarFollowsThePlan()
{
    QObject* plan = _plan();
    QVERIFY(plan->property("containsItems").toBool());
    QVERIFY(plan->property("dirty").toBool());
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Unsaved changes"));
    QString expected;
    QVERIFY(QMetaObject::invokeMethod(plan, "readyForUploadText", Q_RETURN_ARG(QString, expected)));
    QCOMPARE(_item(QStringLiteral("planToolBar"))->property("readyForUploadText").toString(), expected);
    // Still offline: upload and download stay off.
    QVERIFY(!_item(QStringLiteral("planUploadButton"))->isEnabled());
    _picture(QStringLiteral("toolBarDirty"), _item(QStringLiteral("planToolBar")));
}

// A waypoint dragged or typed thousands of kilometres off: the tool bar warns of it, and
// the terrain panel gives the mission's length in kilometres, not in an exponent of
// metres. Put back, the warning goes.
void PlanViewTest::implausiblePlanIsWarned()
{
    QmlObjectListModel* items = _visualItems();
    // The fence drawn before leaves items out, which is said as well; nothing else is.
    const auto warned = [this]() {
        QVariant warnings = _item(QStringLiteral("planToolBar"))->property("implausibilityWarnings");
        if (warnings.userType() == qMetaTypeId<QJSValue>()) {
            warnings = warnings.value<QJSValue>().toVariant();
        }
        return warnings.toStringList();
    };
    const auto onlyFenceWarnings = [warned]() { return warned().filter(QStringLiteral(" fence")).count() == warned().count(); };
    qInfo() << "warned of:" << warned();
    QVERIFY2(onlyFenceWarnings(), qPrintable(warned().join('|')));
    const QRegularExpression exponent(QStringLiteral("\\de[+-]?\\d"));
    const QRegularExpression shortMission(QStringLiteral("^Distance \\d+(\\.\\d+)? (m|km)$"));
    QTRY_VERIFY2_WITH_TIMEOUT(shortMission.match(_text(QStringLiteral("planMissionDistance"))).hasMatch(),
                              qPrintable(_text(QStringLiteral("planMissionDistance"))), 15000);

    // The last waypoint, moved 5047 km south of where it was.
    int last = -1;
    for (int i = 1; i < items->count(); i++) {
        if (items->get(i)->property("command").toInt() == MAV_CMD_NAV_WAYPOINT) {
            last = i;
        }
    }
    QVERIFY(last > 1);
    QObject* waypoint = items->get(last);
    const QGeoCoordinate before = waypoint->property("coordinate").value<QGeoCoordinate>();
    const QGeoCoordinate previous = items->get(last - 1)->property("coordinate").value<QGeoCoordinate>();
    QGeoCoordinate far = before.atDistanceAndAzimuth(5047440, 180);
    far.setAltitude(before.altitude());
    waypoint->setProperty("coordinate", QVariant::fromValue(far));
    const int leg = qRound(previous.distanceTo(far) / 1000.0);
    const QString expected = QStringLiteral("Waypoint %1 lies %2 km from the item before it: check its position.")
                                 .arg(waypoint->property("sequenceNumber").toInt()).arg(leg);
    _waitShown(QStringLiteral("planImplausibilityWarning"));
    QTRY_VERIFY2_WITH_TIMEOUT(_text(QStringLiteral("planImplausibilityWarning")).startsWith(expected),
                              qPrintable(_text(QStringLiteral("planImplausibilityWarning")) + " / " + expected), 15000);
    // Over 5000 km, the way back too when the mission counts it: in whole kilometres.
    const QRegularExpression longMission(QStringLiteral("^Distance (\\d+) km$"));
    QTRY_VERIFY2_WITH_TIMEOUT(longMission.match(_text(QStringLiteral("planMissionDistance"))).hasMatch(),
                              qPrintable(_text(QStringLiteral("planMissionDistance"))), 15000);
    const double shown = longMission.match(_text(QStringLiteral("planMissionDistance"))).captured(1).toDouble();
    QVERIFY2(shown > 5000 && shown < 2 * 5100, qPrintable(_text(QStringLiteral("planMissionDistance"))));
    QVERIFY(!_text(QStringLiteral("planMissionDistance")).contains(exponent));
    _picture(QStringLiteral("implausible"), _item(QStringLiteral("planToolBar")));

    waypoint->setProperty("coordinate", QVariant::fromValue(before));
    QTRY_VERIFY_WITH_TIMEOUT(onlyFenceWarnings(), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(shortMission.match(_text(QStringLiteral("planMissionDistance"))).hasMatch(),
                              qPrintable(_text(QStringLiteral("planMissionDistance"))), 15000);
}

// Save As writes the plan file the operator names; the plan is then clean. Cleared and
// opened again, the file gives the same mission back.
void PlanViewTest::savedPlanOpensAgain()
{
    QObject* plan = _plan();
    // The mission's commands; a return at the end is kept in the file as the mission's
    // end action and comes back as such.
    const auto commands = [this]() {
        QList<int> list;
        for (int i = 1; i < _visualItems()->count(); i++) {
            list << _visualItems()->get(i)->property("command").toInt();
        }
        if (!list.isEmpty() && list.last() == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
            list.removeLast();
        }
        return list;
    };
    const QList<int> saved = commands();
    QCOMPARE(saved, QList<int>({ MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT }));
    const QString path = QDir(_files.path()).filePath(QStringLiteral("survey-day.plan"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("dirty").toBool(), 15000);
    QCOMPARE(plan->property("currentPlanFile").toString(), path);
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Saved"));
    QCOMPARE(_text(QStringLiteral("planFileName")), QStringLiteral("survey-day.plan"));

    _clearPlan();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), QStringLiteral("Empty plan"), 15000);

    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    QTRY_COMPARE_WITH_TIMEOUT(commands(), saved, 15000);
    QVERIFY(!plan->property("dirty").toBool());
    QObject* fence = plan->property("geoFenceController").value<QObject*>();
    QCOMPARE(qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>())->count(), 1);

    // Imported from a file whose name holds letters a URL gives a meaning to.
    const QString copy = QDir(_files.path()).filePath(QStringLiteral("site #2?.plan"));
    QVERIFY(QFile::copy(path, copy));
    _clearPlan();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planImportItem"));
    chooseInFileDialog(copy);
    QTRY_COMPARE_WITH_TIMEOUT(commands(), saved, 15000);
    QCOMPARE(plan->property("currentPlanFile").toString(), copy);
    QObject* rally = plan->property("rallyPointController").value<QObject*>();
    QCOMPARE(qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>())->count(), 1);
    _picture(QStringLiteral("opened"), _item(QStringLiteral("planView")));
}

// A large plan file opened from the File menu: the plan view says it is loading, the plan
// on show stays meanwhile, and the file's plan follows.
void PlanViewTest::largePlanShownLoadingAndOldPlanKept()
{
    QObject* plan = _plan();
    const QString saved = QDir(_files.path()).filePath(QStringLiteral("survey-day.plan"));
    QFile source(saved);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QJsonObject json = QJsonDocument::fromJson(source.readAll()).object();
    source.close();
    // The saved plan with a member no reader knows, holding a long array: some 40 MB.
    QJsonArray padding;
    for (int i = 0; i < 3000000; ++i) {
        padding.append(i * 1.25);
    }
    json[QStringLiteral("notes")] = padding;
    const QString path = QDir(_files.path()).filePath(QStringLiteral("large.plan"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }

    // The plan on show: cleared, a single rally point set.
    _clearPlan();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QObject* rally = plan->property("rallyPointController").value<QObject*>();
    auto* points = qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>());
    QVERIFY(QMetaObject::invokeMethod(rally, "addPoint", Q_ARG(QGeoCoordinate, QGeoCoordinate(47.3960, 8.5440))));
    QCOMPARE(points->count(), 1);
    QObject* shownPoint = points->get(0);

    QQuickItem* indicator = _item(QStringLiteral("planLoadingIndicator"));
    QVERIFY(indicator);
    QVERIFY(!indicator->isVisible());
    // What the operator saw each time the indicator came up.
    int shown = 0;
    bool oldPlanWhileShown = true;
    QObject watching;   // the watch ends with this test
    connect(indicator, &QQuickItem::visibleChanged, &watching, [&]() {
        if (indicator->isVisible()) {
            ++shown;
            oldPlanWhileShown = oldPlanWhileShown && points->count() == 1 && points->get(0) == shownPoint
                                && _visualItems()->count() == 1;
        }
    });
    const bool asks = plan->property("unsavedWork").toBool();
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 30000);
    QVERIFY(shown >= 1);
    QVERIFY(oldPlanWhileShown);
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 5000);
    QCOMPARE(_visualItems()->count() > 1, true);
    QVERIFY(points->count() != 1 || points->get(0) != shownPoint);
}

// With the terrain profile open under the map (the map shorter), what the operator clicks
// is stored where it was clicked: a waypoint, a rally point and the fence's breach return
// point, in the saved file within a metre of the coordinate a Web Mercator map of the
// map's own size, centre and zoom shows at the clicked pixel. They stay there when the
// map moves.
void PlanViewTest::clicksStoredWhereClickedWithTheProfileOpen()
{
    QObject* plan = _plan();
    QQuickItem* map = _item(QStringLiteral("planMap"));
    const qreal heightBefore = map->height();
    _click(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planTerrainProfile"))->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(map->height() < heightBefore - 50, 10000);
    // The map as it is drawn with the panel open: the markers standing on their
    // coordinates still.
    QTest::qWait(500);
    double worst = 0;
    QString markers = _markersOffTheirCoordinates(&worst);
    QVERIFY2(worst < 3.0, qPrintable(markers));

    QmlObjectListModel* items = _visualItems();
    const int before = items->count();
    _click(QStringLiteral("planToolWaypoint"));
    const QGeoCoordinate waypoint = _clickMapAt(QPointF(0.35, 0.3));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    _click(QStringLiteral("planToolWaypoint"));   // done with waypoints

    QObject* rally = plan->property("rallyPointController").value<QObject*>();
    auto* points = qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>());
    const int pointsBefore = points->count();
    _click(QStringLiteral("planToolRally"));
    const QGeoCoordinate rallyPoint = _clickMapAt(QPointF(0.6, 0.8));
    QTRY_COMPARE_WITH_TIMEOUT(points->count(), pointsBefore + 1, 15000);
    _click(QStringLiteral("planToolRally"));

    _click(QStringLiteral("planToolBreachReturn"));
    const QGeoCoordinate breachReturn = _clickMapAt(QPointF(0.8, 0.15));
    QObject* fence = plan->property("geoFenceController").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(fence->property("breachReturnPoint").value<QGeoCoordinate>().isValid(), 15000);
    _picture(QStringLiteral("clickedWithProfile"), map);
    markers = _markersOffTheirCoordinates(&worst);
    QVERIFY2(worst < 3.0, qPrintable(markers));

    // The map moved: the markers keep their places on the earth.
    map->setProperty("center", QVariant::fromValue(map->property("center").value<QGeoCoordinate>().atDistanceAndAzimuth(30, 45)));
    QTest::qWait(300);

    const QString path = QDir(_files.path()).filePath(QStringLiteral("clicked.plan"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    QList<QJsonArray> waypoints;
    for (const QJsonValue& item : saved.value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray()) {
        const QJsonObject object = item.toObject();
        if (object.value(QStringLiteral("command")).toInt() == MAV_CMD_NAV_WAYPOINT) {
            const QJsonArray params = object.value(QStringLiteral("params")).toArray();
            waypoints << QJsonArray { params.at(4), params.at(5) };
        }
    }
    QList<QJsonArray> rallyPoints;
    for (const QJsonValue& point : saved.value(QStringLiteral("rallyPoints")).toObject().value(QStringLiteral("points")).toArray()) {
        rallyPoints << point.toArray();
    }
    const QJsonArray breach = saved.value(QStringLiteral("geoFence")).toObject().value(QStringLiteral("breachReturn")).toArray();
    const double waypointOff = nearestDistance(waypoints, waypoint);
    const double rallyOff = nearestDistance(rallyPoints, rallyPoint);
    const double breachOff = nearestDistance({ breach }, breachReturn);
    qInfo() << "stored off the clicked points by" << waypointOff << rallyOff << breachOff << "m";
    QVERIFY2(waypointOff < 1.0, qPrintable(QString::number(waypointOff)));
    QVERIFY2(rallyOff < 1.0, qPrintable(QString::number(rallyOff)));
    QVERIFY2(breachOff < 1.0, qPrintable(QString::number(breachOff)));

    _click(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planTerrainProfile"))->isVisible(), 10000);
}

// With the terrain profile open in the window a 1280 by 800 screen leaves (its panel and
// the window's title taken) the map is lower than the tool strip's one column: the strip
// lies on the map all the same, every tool in reach, and the profile's button under it
// takes its click.
void PlanViewTest::toolStripStaysOnTheMapWithTheProfileOpen()
{
    const QSize before = _window->size();
    const auto restore = qScopeGuard([this, before]() { _window->resize(before); });
    _window->resize(1280, 740);
    QTRY_COMPARE(_window->size(), QSize(1280, 740));
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QQuickItem* profile = _item(QStringLiteral("planTerrainProfile"));
    _click(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(profile->isVisible(), 10000);
    QTest::qWait(300);

    const auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const QRectF mapRect = sceneRect(map);
    const QRectF strip = sceneRect(_item(QStringLiteral("planToolStrip")));
    QVERIFY2(mapRect.contains(strip), qPrintable(QStringLiteral("strip %1,%2 %3x%4 off the map %5,%6 %7x%8")
                                                     .arg(strip.x()).arg(strip.y()).arg(strip.width()).arg(strip.height())
                                                     .arg(mapRect.x()).arg(mapRect.y()).arg(mapRect.width()).arg(mapRect.height())));
    const QRectF goTo = sceneRect(_item(QStringLiteral("planToolGoToPosition")));
    QVERIFY(strip.contains(goTo));
    QVERIFY(!goTo.intersects(sceneRect(_item(QStringLiteral("planTerrainButton")))));

    // The profile's button closes it; no position dialog opens.
    _click(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!profile->isVisible(), 10000);
    QObject* position = _object(QStringLiteral("planEditPositionDialog"));
    QVERIFY(!position || !position->property("visible").toBool());
}

// File Open and Import over edits not saved: the file is chosen first, then the operator
// is asked; No keeps the plan as it is, Yes opens the file. A file of a kind the plan does
// not read (a KML file, which the plan's editors take as a shape) is refused before
// anything is asked. The import offers each kind of file the plan reads, GPX among them.
void PlanViewTest::openAndImportAskBeforeReplacingEdits()
{
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("dirty").toBool(), 15000);
    QVERIFY(_visualItems()->count() > 2);
    // An edit not saved.
    QObject* item = _visualItems()->get(2);
    item->setProperty("coordinate", QVariant::fromValue(item->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(40, 90)));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("dirty").toBool(), 15000);
    const int count = _visualItems()->count();
    const QString file = plan->property("currentPlanFile").toString();
    const QString path = QDir(_files.path()).filePath(QStringLiteral("survey-day.plan"));

    for (const QString& entry : { QStringLiteral("planOpenItem"), QStringLiteral("planImportItem") }) {
        _click(QStringLiteral("planFileButton"));
        _click(entry);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
        if (entry == QLatin1String("planImportItem")) {
            QCOMPARE(dialog->nameFilters().first(), QStringLiteral("Supported types (*.plan *.gpx *.waypoints *.txt *.mission)"));
            QVERIFY2(dialog->nameFilters().contains(QStringLiteral("GPX Files (*.gpx)")), qPrintable(dialog->nameFilters().join('|')));
        } else {
            QCOMPARE(dialog->nameFilters().first(), QStringLiteral("Supported types (*.plan *.mission *.waypoints *.txt)"));
        }
        chooseInFileDialog(path);
        QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("replaceEditsDialog"))->property("opened").toBool(), 10000);
        QVERIFY2(_text(QStringLiteral("replaceEditsText")).contains(QStringLiteral("unsaved changes"))
                     && _text(QStringLiteral("replaceEditsText")).contains(QStringLiteral("survey-day.plan")),
                 qPrintable(_text(QStringLiteral("replaceEditsText"))));
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("No"));
        QVERIFY(plan->property("dirty").toBool());
        QCOMPARE(_visualItems()->count(), count);
        QCOMPARE(plan->property("currentPlanFile").toString(), file);
    }

    // A KML file: refused, with nothing asked.
    const QString kml = QDir(_files.path()).filePath(QStringLiteral("field.kml"));
    {
        QFile out(kml);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>\n");
    }
    QObject* root = orvApp()->mainRootWindow();
    QObject* question = _object(QStringLiteral("replaceEditsDialog"));
    QSignalSpy asked(question, SIGNAL(visibleChanged()));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planImportItem"));
    chooseInFileDialog(kml);
    QTRY_VERIFY_WITH_TIMEOUT(root->property("messageDialogOpen").toBool(), 15000);
    QVERIFY2(root->property("messageDialogText").toString().contains(QStringLiteral("Unsupported file type (kml)")),
             qPrintable(root->property("messageDialogText").toString()));
    acceptMessageDialogs();
    QCOMPARE(asked.count(), 0);
    QVERIFY(plan->property("dirty").toBool());
    QCOMPARE(_visualItems()->count(), count);

    // Yes: the file's plan in place of the edited one.
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("dirty").toBool(), 15000);

    // A clean plan opens a file without a question.
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planImportItem"));
    chooseInFileDialog(QDir(_files.path()).filePath(QStringLiteral("clicked.plan")));
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), QDir(_files.path()).filePath(QStringLiteral("clicked.plan")), 15000);
    QVERIFY(!question->property("visible").toBool());
}

// With a vehicle the plan view keeps its plan and offers the upload; the tool bar's Upload
// sends it, the progress shows meanwhile, and the plan is then in step with the vehicle.
void PlanViewTest::uploadFromTheToolBar()
{
    _connectVehicle();
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool(), 30000);
    // The plan held items: the new vehicle's plan does not replace it.
    QVERIFY(plan->property("containsItems").toBool());
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Not uploaded"));

    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), QStringLiteral("In sync with vehicle"), 15000);
    QVERIFY(!plan->property("dirty").toBool());
    QCOMPARE(_text(QStringLiteral("planVehicleRefusal")), QString());
    _picture(QStringLiteral("uploaded"), _item(QStringLiteral("planToolBar")));
}

// PX4 acknowledges a plan and then checks it: its warning right after the upload is shown
// on the tool bar as the vehicle's answer; a later edit takes it away. PX4's words for a
// mission it took and will not fly: most begin "Mission rejected", its fence check names
// the waypoint instead.
// With the vehicle connected, a plan not on it (edited after the upload), saved to its file
// from the File menu: opened again from the File menu nothing is asked, and so once more
// for the plan just opened; edited once more, the open asks, saying the changes are not
// on the vehicle.
void PlanViewTest::savedPlanOpensUnaskedWithTheVehicle()
{
    QObject* plan = _plan();
    QVERIFY(!plan->property("offline").toBool());
    const QString path = plan->property("currentPlanFile").toString();
    QVERIFY2(!path.isEmpty(), "the plan has a file");
    QObject* item = _visualItems()->get(2);
    item->setProperty("coordinate", QVariant::fromValue(item->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(30, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("dirty").toBool(), 15000);
    const QDateTime before = QFileInfo(path).lastModified();
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveItem"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).lastModified() != before, 15000);
    // Still not on the vehicle.
    QVERIFY(plan->property("dirty").toBool());

    QObject* question = _object(QStringLiteral("replaceEditsDialog"));
    QSignalSpy asked(question, SIGNAL(visibleChanged()));
    const int count = _visualItems()->count();
    for (int open = 0; open < 2; ++open) {
        QSignalSpy opened(plan, SIGNAL(fileOpened(bool)));
        _click(QStringLiteral("planFileButton"));
        _click(QStringLiteral("planOpenItem"));
        chooseInFileDialog(path);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1 || question->property("opened").toBool(), 30000);
        QVERIFY2(!question->property("opened").toBool(), qPrintable(_text(QStringLiteral("replaceEditsText"))));
        QCOMPARE(asked.count(), 0);
        QCOMPARE(opened[0][0].toBool(), true);
        QCOMPARE(_visualItems()->count(), count);
        QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 15000);
    }

    item = _visualItems()->get(2);
    item->setProperty("coordinate", QVariant::fromValue(item->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(30, 90)));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("unsavedWork").toBool(), 15000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 10000);
    QVERIFY2(_text(QStringLiteral("replaceEditsText")).contains(QStringLiteral("changes that are not on the vehicle")),
             qPrintable(_text(QStringLiteral("replaceEditsText"))));
    _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("No"));
    QCOMPARE(_visualItems()->count(), count);
}

void PlanViewTest::vehicleRefusalAfterAnAcceptedUpload_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QString>("picture");
    // How the operator mends the plan: "item" (a waypoint moved), "fence" (the fence
    // circle that made it refused, added before the upload, deleted in the Fence tab).
    QTest::addColumn<QString>("mend");

    QTest::newRow("mission rejected") << QByteArray("Mission rejected: takeoff altitude too low") << "vehicleRefusal" << "item";
    QTest::newRow("a waypoint outside the fence") << QByteArray("Geofence violation for waypoint 2") << "vehicleFenceRefusal" << "item";
    QTest::newRow("a waypoint outside the fence, the fence deleted")
        << QByteArray("Geofence violation for waypoint 3") << "vehicleFenceCircleRefusal" << "fence";
}

void PlanViewTest::vehicleRefusalAfterAnAcceptedUpload()
{
    QFETCH(QByteArray, refusal);
    QFETCH(QString, picture);
    QFETCH(QString, mend);
    // The fake vehicle says it of this case's uploads only.
    QObject saying;
    connect(_peer.get(), &FakeMissionPeer::uploadComplete, &saying, [this, refusal](int type) {
        if (type != MAV_MISSION_TYPE_MISSION) {
            return;
        }
        mavlink_message_t message;
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        qstrncpy(text, refusal.constData(), sizeof(text));
        mavlink_msg_statustext_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_CRITICAL, text, 0, 0);
        _fake->finalize(message);
        _fake->sendMessage(message);
    });
    // Edited again, then uploaded.
    QObject* item = _visualItems()->get(2);
    const QGeoCoordinate moved = item->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(80, 90);
    item->setProperty("coordinate", QVariant::fromValue(moved));
    QTRY_VERIFY_WITH_TIMEOUT(_plan()->property("dirty").toBool(), 15000);
    QObject* fence = _plan()->property("geoFenceController").value<QObject*>();
    auto* circles = qobject_cast<QmlObjectListModel*>(fence->property("circles").value<QObject*>());
    // The circles the plan has from before: the one added here goes after them.
    const int circlesBefore = circles->count();
    // The cases after this one work in the Mission tab, whatever this one ends with.
    const auto missionTab = qScopeGuard([this]() { _item(QStringLiteral("planView"))->setProperty("editingLayer", 0); });
    if (mend == QLatin1String("fence")) {
        _click(QStringLiteral("planToolFenceCircle"));
        QTRY_COMPARE_WITH_TIMEOUT(circles->count(), circlesBefore + 1, 15000);
    }
    TextRecorder syncStates(_item(QStringLiteral("planSyncState")));
    _click(QStringLiteral("planUploadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planVehicleRefusal")),
                              QStringLiteral("Vehicle: ") + QString::fromLatin1(refusal), 60000);
    // Taken and refused: not in step with the vehicle, at no moment, also once the
    // vehicle's time to answer is over.
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), QStringLiteral("Refused by vehicle"), 15000);
    QTest::qWait(6000);
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Refused by vehicle"));
    QVERIFY2(!syncStates.texts.contains(QStringLiteral("In sync with vehicle")), qPrintable(syncStates.texts.join('|')));
    _picture(picture, _item(QStringLiteral("planToolBar")));

    // The fly view draws no mission of the vehicle's: the vehicle holds this one, refused,
    // and names its first item as the one it flies to.
    QVERIFY(_vehicle->missionManager()->vehicleItems().count() > 0);
    _peer->sendMissionCurrent(0);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->missionManager()->currentIndex(), 0, 15000);
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* layers = _object(QStringLiteral("planLayers"));
    QVERIFY(layers);
    QCOMPARE(layers->property("missionItems").toList().count(), 0);
    QCOMPARE(layers->property("missionPath").toList().count(), 0);
    QVERIFY(!_item(QStringLiteral("currentMissionItemMarker"))->isVisible());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("flyView_%1.png").arg(picture)).isNull());
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));

    // The operator mends the plan: the old answer goes, and the plan is one not sent.
    if (mend == QLatin1String("fence")) {
        _click(QStringLiteral("planLayerFence"));
        _click(QStringLiteral("fenceCircleDelete_%1").arg(circlesBefore));
        QTRY_COMPARE_WITH_TIMEOUT(circles->count(), circlesBefore, 15000);
        _click(QStringLiteral("planLayerMission"));
    } else {
        item->setProperty("coordinate", QVariant::fromValue(moved.atDistanceAndAzimuth(80, 0)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planVehicleRefusal")), QString(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), QStringLiteral("Not uploaded"), 15000);
}

// The vehicle's plan changes while this one is being edited: the vehicle announces its new
// plan, the station fetches it, and the edited plan stays as it was, with a notice on the
// tool bar. The notice names another station only when one showed itself on the link (a
// router passes the stations' heartbeats on); otherwise the vehicle may have changed its
// plan itself, or a station this one cannot hear did.
void PlanViewTest::editedPlanKeptWhenAnotherStationChangesIt_data()
{
    QTest::addColumn<bool>("stationHeard");
    QTest::addColumn<QString>("notice");
    // In this order: a station heard is remembered a while.
    QTest::newRow("no other station heard") << false << "The vehicle's plan changed; this edited plan is kept.";
    QTest::newRow("another station heard") << true << "The vehicle's plan was changed by another station; this edited plan is kept.";
}

void PlanViewTest::editedPlanKeptWhenAnotherStationChangesIt()
{
    QFETCH(bool, stationHeard);
    QFETCH(QString, notice);
    QObject* plan = _plan();
    if (stationHeard) {
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(254, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &heartbeat, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID,
                                        0, 0, MAV_STATE_ACTIVE);
        _fake->finalize(heartbeat, 254, MAV_COMP_ID_MISSIONPLANNER, 0);
        _fake->sendMessage(heartbeat);
    }
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("dirty").toBool(), 15000);
    const int count = _visualItems()->count();
    const QGeoCoordinate kept = _visualItems()->get(2)->property("coordinate").value<QGeoCoordinate>();

    FakeMissionPeer::Item takeoff;
    takeoff.command = MAV_CMD_NAV_TAKEOFF;
    takeoff.x = kept.latitude();
    takeoff.y = kept.longitude();
    takeoff.z = 30;
    FakeMissionPeer::Item waypoint = takeoff;
    waypoint.command = MAV_CMD_NAV_WAYPOINT;
    waypoint.x += 0.002;
    _peer->setItems(MAV_MISSION_TYPE_MISSION, { takeoff, waypoint });
    _peer->setOpaqueId(MAV_MISSION_TYPE_MISSION, _peer->opaqueId(MAV_MISSION_TYPE_MISSION) + 1000);
    const int requests = _peer->requestListCount(MAV_MISSION_TYPE_MISSION);
    _peer->sendMissionCurrent(0);
    QTRY_VERIFY_WITH_TIMEOUT(_peer->requestListCount(MAV_MISSION_TYPE_MISSION) > requests, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(_text(QStringLiteral("planNotice")).startsWith(notice), qPrintable(_text(QStringLiteral("planNotice"))), 60000);
    QCOMPARE(_visualItems()->count(), count);
    QCOMPARE(_visualItems()->get(2)->property("coordinate").value<QGeoCoordinate>(), kept);
    QVERIFY(plan->property("dirty").toBool());
    _picture(QStringLiteral("keptPlan"), _item(QStringLiteral("planToolBar")));
}

// The vehicle's plan changes elsewhere again while a message the operator has not closed
// is still up: what is said of the edited plan kept waits behind it. The operator uploads
// the plan meanwhile (the message leaves the tool bar's clicks alone); once the vehicle
// holds the plan's mission, that word no longer holds and is taken back: closing the
// message before it shows nothing more.
void PlanViewTest::keptPlanNoticeWithdrawnOnceInSync()
{
    QObject* root = orvApp()->mainRootWindow();
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("dirty").toBool(), 15000);
    acceptMessageDialogs();
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("messageDialogOpen").toBool() && root->property("pendingDialogCount").toInt() == 0, 15000);
    orvApp()->showAppMessage(QStringLiteral("A message the operator has not closed yet."));
    QTRY_VERIFY_WITH_TIMEOUT(root->property("messageDialogOpen").toBool(), 15000);

    const QGeoCoordinate kept = _visualItems()->get(2)->property("coordinate").value<QGeoCoordinate>();
    FakeMissionPeer::Item waypoint;
    waypoint.command = MAV_CMD_NAV_WAYPOINT;
    waypoint.x = kept.latitude() + 0.003;
    waypoint.y = kept.longitude();
    waypoint.z = 40;
    _peer->setItems(MAV_MISSION_TYPE_MISSION, { waypoint });
    _peer->setOpaqueId(MAV_MISSION_TYPE_MISSION, _peer->opaqueId(MAV_MISSION_TYPE_MISSION) + 1000);
    const int requests = _peer->requestListCount(MAV_MISSION_TYPE_MISSION);
    _peer->sendMissionCurrent(0);
    QTRY_VERIFY_WITH_TIMEOUT(_peer->requestListCount(MAV_MISSION_TYPE_MISSION) > requests, 30000);
    // The word on the kept plan waits behind the message on screen.
    QTRY_COMPARE_WITH_TIMEOUT(root->property("pendingDialogCount").toInt(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 30000);
    QCOMPARE(_visualItems()->get(2)->property("coordinate").value<QGeoCoordinate>(), kept);

    // Uploaded with the message still up.
    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    QQuickItem* upload = _item(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(upload->isVisible() && upload->isEnabled(), 15000);
    clickItem(_window, upload);
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    // The vehicle holds the plan's mission now (the fence, which this vehicle does not
    // take, is not its to hold).
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool() && !_mission()->property("dirty").toBool(), 30000);
    QVERIFY(root->property("messageDialogOpen").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(root->property("pendingDialogCount").toInt(), 0, 15000);

    // The message closed as its OK button closes it: nothing follows it.
    QObject* dialog = root->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 15000);
    QVERIFY(waitForNextFrame(_window));
    QVERIFY2(!root->property("messageDialogOpen").toBool(), qPrintable(root->property("messageDialogText").toString()));
}

// The tool strip's pattern menu adds a survey over the area in view: its transects are
// laid at once, it becomes the selected item and its editor opens in the item list,
// where the operator's changes reach the survey.
void PlanViewTest::surveyFromThePatternMenu()
{
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    // Where a click would put a new item: the one selected now.
    const int at = _mission()->property("currentPlanViewVIIndex").toInt();
    QVERIFY(at > 0);
    QObject* survey = _visualItems()->get(at);
    QCOMPARE(QString::fromLatin1(survey->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    QVERIFY(!survey->property("visualTransectPoints").toList().isEmpty());
    QVERIFY(survey->property("isCurrentItem").toBool());

    const QString editor = QStringLiteral("missionItemEditor_%1").arg(at);
    _waitShown(editor);
    _waitShown(QStringLiteral("surveyCameraCalcGrid"));
    const QVariant firstPoint = survey->property("coordinate");
    _click(QStringLiteral("surveyRotateEntryPoint"));
    QTRY_VERIFY_WITH_TIMEOUT(survey->property("coordinate") != firstPoint, 5000);
    QVERIFY(!_text(QStringLiteral("surveyPhotoCount")).isEmpty());
    _waitShown(QStringLiteral("surveyArea"));
    _picture(QStringLiteral("survey"), _item(QStringLiteral("planMap")));
    _picture(QStringLiteral("surveyEditor"), _item(editor));
}

// The pattern menu adds a corridor scan that waits for its centre line: the operator
// clicks the line's points on the map, ends the tracing in the editor and gets the
// passes; the editor's pages and the line's import from a KML file work on it.
void PlanViewTest::corridorFromThePatternMenu()
{
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternCorridorScan"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    // Where a click would put a new item: the one selected now.
    const int at = _mission()->property("currentPlanViewVIIndex").toInt();
    QVERIFY(at > 0);
    QObject* corridor = _visualItems()->get(at);
    QCOMPARE(QString::fromLatin1(corridor->metaObject()->className()), QStringLiteral("CorridorScanComplexItem"));
    QVERIFY(corridor->property("isCurrentItem").toBool());
    QVERIFY(corridor->property("wizardMode").toBool());
    QObject* line = corridor->property("corridorPolyline").value<QObject*>();
    QVERIFY(line);
    QVERIFY(line->property("traceMode").toBool());

    const QString editor = QStringLiteral("missionItemEditor_%1").arg(at);
    _waitShown(editor);
    _waitShown(QStringLiteral("corridorTracePrompt"));
    QCOMPARE(_text(QStringLiteral("corridorTrace")), QStringLiteral("Done Tracing"));
    for (const QPointF& point : { QPointF(0.25, 0.8), QPointF(0.5, 0.88), QPointF(0.75, 0.78) }) {
        _clickMap(point);
    }
    QTRY_COMPARE_WITH_TIMEOUT(line->property("count").toInt(), 3, 10000);
    QVERIFY(corridor->property("wizardMode").toBool());
    // While the line is traced the corridor is not fully specified, and the tool bar says so.
    const QString notSpecified = QStringLiteral("Incomplete: Item not fully specified.");
    QCOMPARE(corridor->property("readyForSaveText").toString(), notSpecified);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planReadiness")), notSpecified, 10000);
    _click(QStringLiteral("corridorTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(!corridor->property("wizardMode").toBool(), 10000);
    // Traced, its row is numbered at once, after the items with a place before it (the
    // mission start, numbered 0, and points of interest aside).
    int numbered = 0;
    for (int i = 1; i < at; i++) {
        QObject* item = _visualItems()->get(i);
        numbered += item->property("specifiesCoordinate").toBool()
                        && item->property("commandName").toString() != QLatin1String("Point of Interest") ? 1 : 0;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_rowNumber(at), numbered + 1, 10000);
    // Traced, it is: the tool bar no longer holds the plan back for it.
    QTRY_COMPARE_WITH_TIMEOUT(corridor->property("readyForSaveText").toString(), QString(), 10000);
    QCOMPARE(corridor->property("readyForSaveState").toInt(), int(VisualMissionItem::ReadyForSave));
    QTRY_VERIFY2_WITH_TIMEOUT(_text(QStringLiteral("planReadiness")) != notSpecified,
                              qPrintable(_text(QStringLiteral("planReadiness"))), 10000);
    QVERIFY(!line->property("traceMode").toBool());
    QVERIFY(!corridor->property("visualTransectPoints").toList().isEmpty());
    // Clicks on the map no longer add to the line.
    _clickMap(QPointF(0.5, 0.7));
    QCOMPARE(line->property("count").toInt(), 3);

    _waitShown(QStringLiteral("corridorCameraCalcGrid"));
    const QVariant firstPoint = corridor->property("coordinate");
    _click(QStringLiteral("corridorRotateEntryPoint"));
    QTRY_VERIFY_WITH_TIMEOUT(corridor->property("coordinate") != firstPoint, 5000);
    QVERIFY(!_text(QStringLiteral("corridorPhotoCount")).isEmpty());
    _waitShown(QStringLiteral("corridorArea"));
    _waitShown(QStringLiteral("corridorCentreLine"));
    _waitShown(QStringLiteral("corridorVertex_2"));
    _picture(QStringLiteral("corridor"), _item(QStringLiteral("planMap")));
    _picture(QStringLiteral("corridorEditor"), _item(editor));

    _click(QStringLiteral("corridorTabCamera"));
    _waitShown(QStringLiteral("corridorCameraCalcCamera"));
    _picture(QStringLiteral("corridorCamera"), _item(editor));
    _click(QStringLiteral("corridorTabTerrain"));
    _waitShown(QStringLiteral("corridorFollowTerrain"));
    _click(QStringLiteral("corridorTabGrid"));
    _waitShown(QStringLiteral("corridorRotateEntryPoint"));

    // A centre line from a KML file, through the editor's file dialog.
    const QGeoCoordinate start = line->property("path").toList().first().value<QGeoCoordinate>();
    const QGeoCoordinate middle = start.atDistanceAndAzimuth(120, 60);
    const QGeoCoordinate end = middle.atDistanceAndAzimuth(150, 100);
    const QString kml = QDir(_files.path()).filePath(QStringLiteral("road.kml"));
    QFile file(kml);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark>"
                              "<name>road</name><LineString><coordinates>%1,%2,0 %3,%4,0 %5,%6,0</coordinates></LineString>"
                              "</Placemark></kml>\n")
                   .arg(start.longitude(), 0, 'f', 8).arg(start.latitude(), 0, 'f', 8)
                   .arg(middle.longitude(), 0, 'f', 8).arg(middle.latitude(), 0, 'f', 8)
                   .arg(end.longitude(), 0, 'f', 8).arg(end.latitude(), 0, 'f', 8)
                   .toUtf8());
    file.close();
    _click(QStringLiteral("corridorLoadKml"));
    chooseInFileDialog(kml);
    QTRY_VERIFY_WITH_TIMEOUT(line->property("path").toList().value(2).value<QGeoCoordinate>().distanceTo(end) < 0.5, 10000);
    QCOMPARE(line->property("count").toInt(), 3);
    QVERIFY(!corridor->property("visualTransectPoints").toList().isEmpty());
    _picture(QStringLiteral("corridorFromKml"), _item(QStringLiteral("planMap")));
}

// A waypoint above the terrain asks for the terrain's height, and none comes here: the
// terrain service is out of reach. The tool bar says the terrain data is unavailable and
// what the operator can do, not that the plan waits for it, and Upload says so instead
// of doing nothing. Given another altitude frame, the plan is ready again at once.
void PlanViewTest::planNotReadySaysWhyOnUpload()
{
    QObject* plan = _plan();
    QmlObjectListModel* items = _visualItems();
    VisualMissionItem* waypoint = nullptr;
    for (int i = 1; i < items->count() && !waypoint; i++) {
        if (items->get(i)->property("command").toInt() == MAV_CMD_NAV_WAYPOINT) {
            waypoint = items->value<VisualMissionItem*>(i);
        }
    }
    QVERIFY(waypoint);
    const OrvaneQmlGlobal::AltitudeMode frame = waypoint->altitudeMode();
    waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    const QString unavailable = QStringLiteral(
        "Incomplete: Terrain data unavailable, so AGL altitudes cannot be set. The plan can be saved as it is; "
        "give its items an HGT or MSL altitude, or open it again once terrain data can be fetched.");
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planReadiness")), unavailable, 30000);
    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    QObject* dialog = _object(QStringLiteral("planNotReadyDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 10000);
    QCOMPARE(dialog->property("text").toString(), unavailable);
    _picture(QStringLiteral("notReady"), _item(QStringLiteral("planView")));
    _answerDialog(QStringLiteral("planNotReadyDialog"), QStringLiteral("OK"));
    QVERIFY(!plan->property("syncInProgress").toBool());
    QCOMPARE(uploaded.count(), 0);

    waypoint->setAltitudeMode(frame);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planReadiness")), QString(), 15000);
}

// The pattern menu adds a structure scan around an outline in the view: the flight
// polygon is laid around it at once, the editor's changes reach the layers, and the
// entry vertex moves with the editor's button.
void PlanViewTest::structureScanFromThePatternMenu()
{
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternStructureScan"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    // Where a click would put a new item: the one selected now.
    const int at = _mission()->property("currentPlanViewVIIndex").toInt();
    QVERIFY(at > 0);
    QObject* scan = _visualItems()->get(at);
    QCOMPARE(QString::fromLatin1(scan->metaObject()->className()), QStringLiteral("StructureScanComplexItem"));
    QVERIFY(scan->property("isCurrentItem").toBool());
    QVERIFY(!scan->property("wizardMode").toBool());
    QObject* flight = scan->property("flightPolygon").value<QObject*>();
    QCOMPARE(flight->property("count").toInt(), 4);

    const QString editor = QStringLiteral("missionItemEditor_%1").arg(at);
    _waitShown(editor);
    _waitShown(QStringLiteral("structureCameraCalcGrid"));
    QObject* layers = scan->property("layers").value<QObject*>();
    const int layersBefore = layers->property("rawValue").toInt();
    // A taller structure takes more layers.
    QQuickItem* height = _item(QStringLiteral("structureField_Structureheight"));
    QVERIFY(height);
    height->forceActiveFocus();
    height->setProperty("text", QString::number(scan->property("structureHeight").value<QObject*>()->property("rawValue").toDouble() + 200));
    QMetaObject::invokeMethod(height, "editingFinished");
    QTRY_VERIFY_WITH_TIMEOUT(layers->property("rawValue").toInt() > layersBefore, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("structureLayers")), layers->property("valueString").toString(), 5000);

    const QVariant entry = scan->property("coordinate");
    _click(QStringLiteral("structureRotateEntryPoint"));
    QTRY_VERIFY_WITH_TIMEOUT(scan->property("coordinate") != entry, 5000);
    _waitShown(QStringLiteral("structureOutline"));
    _waitShown(QStringLiteral("structureFlightPath"));
    _waitShown(QStringLiteral("structureVertex_3"));
    _picture(QStringLiteral("structureScan"), _item(QStringLiteral("planMap")));
    _picture(QStringLiteral("structureScanEditor"), _item(editor));
}

void PlanViewTest::templatesFromThePatternMenu_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("pattern");   // the class of the template's pattern; none for the blank one
    QTest::newRow("corridor scan") << 2 << "Corridor Scan" << "CorridorScanPlanCreator.png" << "CorridorScanComplexItem";
    QTest::newRow("structure scan") << 3 << "Structure Scan" << "StructureScanPlanCreator.png" << "StructureScanComplexItem";
    QTest::newRow("survey") << 1 << "Survey" << "SurveyPlanCreator.png" << "SurveyComplexItem";
    QTest::newRow("blank") << 0 << "Blank" << "BlankPlanCreator.png" << "";
}

// The pattern menu offers the templates with their pictures. One replaces the plan, which
// holds items, once the operator agrees: a takeoff, the template's pattern waiting to be
// drawn and a landing, the takeoff selected, no fence and no rally points left. The
// blank one leaves an empty plan.
void PlanViewTest::templatesFromThePatternMenu()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, picture);
    QFETCH(QString, pattern);
    QObject* plan = _plan();
    QVERIFY(plan->property("containsItems").toBool());

    const QString entry = QStringLiteral("planCreator_%1").arg(index);
    _click(QStringLiteral("planToolPattern"));
    _waitShown(entry);
    QQuickItem* item = _item(entry);
    QCOMPARE(item->property("text").toString(), name);
    QTRY_VERIFY2_WITH_TIMEOUT(loadedImage(item, QStringLiteral("/images/PlanCreator/") + picture), qPrintable(picture), 10000);
    _waitShown(QStringLiteral("planCreatorsHeading"));
    _picture(QStringLiteral("templates_%1").arg(index), item->parentItem());
    _click(entry);

    // The plan holds items: the operator is asked first.
    QObject* dialog = _object(QStringLiteral("replacePlanDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 10000);
    QQuickItem* yes = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((yes = buttonWithText(dialog->property("footer").value<QQuickItem*>(), QStringLiteral("Yes"))), 10000);
    clickItem(_window, yes);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 10000);

    QmlObjectListModel* items = _visualItems();
    QObject* fence = plan->property("geoFenceController").value<QObject*>();
    QObject* rally = plan->property("rallyPointController").value<QObject*>();
    QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>())->count(), 0, 10000);
    QCOMPARE(qobject_cast<QmlObjectListModel*>(fence->property("circles").value<QObject*>())->count(), 0);
    QCOMPARE(qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>())->count(), 0);
    if (pattern.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), 1, 10000);
        QVERIFY(!plan->property("containsItems").toBool());
        _picture(QStringLiteral("template_%1").arg(name), _item(QStringLiteral("planMap")));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), 4, 10000);
    QCOMPARE(QString::fromLatin1(items->get(1)->metaObject()->className()), QStringLiteral("TakeoffMissionItem"));
    QCOMPARE(QString::fromLatin1(items->get(2)->metaObject()->className()), pattern);
    // The quadrotor lands by returning to its launch.
    QCOMPARE(items->get(3)->property("command").toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QVERIFY(items->get(1)->property("isCurrentItem").toBool());
    QVERIFY(items->get(2)->property("wizardMode").toBool());
    _waitShown(QStringLiteral("missionItemEditor_1"));
    _picture(QStringLiteral("template_%1").arg(pattern), _item(QStringLiteral("planMap")));
}

// Clear online leaves the plan without its file: Save then asks for a name, and the file
// keeps the plan it held.
void PlanViewTest::saveAfterClearAsksForAName()
{
    QObject* plan = _plan();
    QVERIFY(!plan->property("offline").toBool());
    const QString path = QDir(_files.path()).filePath(QStringLiteral("survey-day.plan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    const bool asks = plan->property("unsavedWork").toBool();
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 15000);
    QVERIFY(plan->property("containsItems").toBool());

    _clearPlan();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QCOMPARE(plan->property("currentPlanFile").toString(), QString());
    QCOMPARE(_text(QStringLiteral("planFileName")), QString());
    // Something to save: a rally point.
    _click(QStringLiteral("planToolRally"));
    _clickMap(QPointF(0.4, 0.4));
    _click(QStringLiteral("planToolRally"));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("containsItems").toBool(), 15000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveItem"));
    // Save asks for a name; the operator thinks better of it.
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
    dialog->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!openDesktopFileDialog(), 15000);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
}

// After a clear the plan is no longer the file's: Save asks for a name, and the old name
// given again (as the dialog offers it, without its extension) is written over only once
// the operator agrees, the question naming the file; cancelled, the file keeps its bytes.
void PlanViewTest::saveAfterClearAsksBeforeReplacing()
{
    QObject* plan = _plan();
    const QString path = QDir(_files.path()).filePath(QStringLiteral("survey-day.plan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    QVERIFY(!saved.isEmpty());
    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("containsItems").toBool(), 15000);
    _click(QStringLiteral("planToolRally"));
    _clickMap(QPointF(0.45, 0.45));
    _click(QStringLiteral("planToolRally"));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("containsItems").toBool(), 15000);
    QCOMPARE(plan->property("currentPlanFile").toString(), QString());

    const QString oldName = QDir(_files.path()).filePath(QStringLiteral("survey-day"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveItem"));
    chooseInFileDialog(oldName);
    // Nothing written while the operator is asked.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    file.close();
    QObject* question = _object(QStringLiteral("planReplaceFileDialog"));
    QVERIFY(question);
    QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 15000);
    const QString text = _text(QStringLiteral("planReplaceFileText"));
    QVERIFY2(text.contains(QStringLiteral("survey-day.plan")) && text.contains(_files.path()), qPrintable(text));
    _picture(QStringLiteral("replaceQuestion"), _item(QStringLiteral("planView")));
    _answerDialog(QStringLiteral("planReplaceFileDialog"), QStringLiteral("Cancel"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    file.close();
    QCOMPARE(plan->property("currentPlanFile").toString(), QString());

    // Agreed: the plan in hand is the file's from then on, saved again without a question.
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveItem"));
    chooseInFileDialog(oldName);
    _answerDialog(QStringLiteral("planReplaceFileDialog"), QStringLiteral("Yes"));
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 15000);
    const auto rallyPointsInFile = [&path]() {
        QFile written(path);
        return written.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(written.readAll()).object().value("rallyPoints").toObject().value("points").toArray().count()
                   : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(rallyPointsInFile(), 1, 15000);
    _click(QStringLiteral("planToolRally"));
    _clickMap(QPointF(0.55, 0.55));
    _click(QStringLiteral("planToolRally"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveItem"));
    QTRY_COMPARE_WITH_TIMEOUT(rallyPointsInFile(), 2, 15000);
    QVERIFY(!question->property("visible").toBool());
}

// Upload of an empty plan would clear the vehicle's: asked first. No sends nothing; Yes
// clears the vehicle's mission.
void PlanViewTest::emptyUploadAsksFirst()
{
    QObject* plan = _plan();
    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("containsItems").toBool(), 15000);
    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    _answerDialog(QStringLiteral("planEmptyUploadDialog"), QStringLiteral("No"));
    QTest::qWait(1000);
    QVERIFY(!plan->property("syncInProgress").toBool());
    QCOMPARE(uploaded.count(), 0);
    QVERIFY(!_peer->items(MAV_MISSION_TYPE_MISSION).empty());

    _click(QStringLiteral("planUploadButton"));
    _answerDialog(QStringLiteral("planEmptyUploadDialog"), QStringLiteral("Yes"));
    QTRY_VERIFY_WITH_TIMEOUT(_peer->items(MAV_MISSION_TYPE_MISSION).empty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 60000);
}

// ---- plans opened from files, and the item list against the map

// A helper's failed check ends the test function too.
#define STOP_IF_FAILED() \
    do { \
        if (QTest::currentTestFailed()) { \
            return; \
        } \
    } while (false)
#define CLICK(name) \
    do { \
        _click(name); \
        STOP_IF_FAILED(); \
    } while (false)

void PlanViewTest::_openSpreadPlanWithSurvey()
{
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    CLICK(QStringLiteral("missionItemHeader_3"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 3, 5000);
    CLICK(QStringLiteral("planToolPattern"));
    CLICK(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 10000);
}

QString PlanViewTest::_writeSpreadPlan()
{
    const QGeoCoordinate home(47.3100, 8.4200);
    // North and east of home, in metres.
    const auto at = [&home](double north, double east) {
        return home.atDistanceAndAzimuth(north, 0).atDistanceAndAzimuth(east, 90);
    };
    // The middle of the plan's extent, at (0, 700), is clear of every item.
    return _writeTakeoffPlan(QStringLiteral("spread"), home, { at(0, 50), at(700, 0), at(700, 1400), at(0, 1400), at(-700, 1400) });
}

QString PlanViewTest::_writeTakeoffPlan(const QString& name, const QGeoCoordinate& home, const QList<QGeoCoordinate>& route)
{
    const auto simpleItem = [](int command, int jumpId, const QGeoCoordinate& coordinate, double altitude) {
        return QJsonObject { { "AMSLAltAboveTerrain", QJsonValue() }, { "Altitude", altitude }, { "AltitudeMode", 1 },
                             { "autoContinue", true }, { "command", command }, { "doJumpId", jumpId }, { "frame", 3 },
                             { "params", QJsonArray { 0, 0, 0, QJsonValue(), coordinate.latitude(), coordinate.longitude(), altitude } },
                             { "type", "SimpleItem" } };
    };
    QJsonArray items;
    for (int i = 0; i < route.count(); i++) {
        items << (i == 0 ? simpleItem(MAV_CMD_NAV_TAKEOFF, 1, route[i], 30) : simpleItem(MAV_CMD_NAV_WAYPOINT, i + 1, route[i], 50));
    }
    const QJsonObject mission { { "cruiseSpeed", 0 }, { "firmwareType", 12 }, { "globalPlanAltitudeMode", 1 }, { "hoverSpeed", 0 },
                                { "items", items }, { "plannedHomePosition", QJsonArray { home.latitude(), home.longitude(), 0 } },
                                { "vehicleType", 2 }, { "version", 2 } };
    const QJsonObject plan { { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 }, { "mission", mission },
                             { "geoFence", QJsonObject { { "circles", QJsonArray() }, { "polygons", QJsonArray() }, { "version", 2 } } },
                             { "rallyPoints", QJsonObject { { "points", QJsonArray() }, { "version", 2 } } } };
    const QString path = QDir(_files.path()).filePath(name + QStringLiteral(".plan"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(plan).toJson()) < 0) {
        return QString();
    }
    return path;
}

void PlanViewTest::_openPlan(const QString& path, bool importing, int items)
{
    QObject* plan = _plan();
    const bool asks = plan->property("unsavedWork").toBool();
    CLICK(QStringLiteral("planFileButton"));
    CLICK(importing ? QStringLiteral("planImportItem") : QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    } else {
        // What an earlier step began may end only now on a busy machine and leave the plan
        // in hand with work to keep: the program then asks, and the operator agrees. (Whether
        // a saved plan is opened unasked is checked where that is the point.)
        QObject* question = _object(QStringLiteral("replaceEditsDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(plan->property("currentPlanFile").toString() == path
                                     || (question && question->property("opened").toBool()), 60000);
        if (question && question->property("opened").toBool()) {
            qWarning() << "asked before opening" << path << ":" << _text(QStringLiteral("replaceEditsText"));
            _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 60000);
    if (items >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), items, 15000);
    }
    // Read on a worker: done once the view was told, which shows the plan.
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 15000);
    QTest::qWait(200);
}

int PlanViewTest::_rowNumber(int index) const
{
    QObject* row = _object(QStringLiteral("missionItemRow_%1").arg(index));
    QObject* title = row ? findNamed(row, QStringLiteral("missionItemTitle")) : nullptr;
    const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("^(\\d+) "))
                                               .match(title ? title->property("text").toString() : QString());
    return number.hasMatch() ? number.captured(1).toInt() : -1;
}

void PlanViewTest::openedPlanFillsTheMap_data()
{
    QTest::addColumn<bool>("importing");
    QTest::newRow("opened") << false;
    QTest::newRow("imported") << true;
}

// A plan opened or imported from a file is shown whole: the map moves to it from
// wherever it was and zooms so that the plan fills much of it, every item in view.
void PlanViewTest::openedPlanFillsTheMap()
{
    QFETCH(bool, importing);
    const QString path = _writeSpreadPlan();
    QVERIFY(!path.isEmpty());
    if (importing) {
        _clearPlan();
        STOP_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    }
    QQuickItem* map = _item(QStringLiteral("planMap"));
    // Far away and close in, as the operator left it.
    map->setProperty("zoomLevel", 18.0);
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.45, 8.65)));
    QTest::qWait(200);
    _openPlan(path, importing);
    STOP_IF_FAILED();

    // Where a Web Mercator map of the map's size, centre and zoom shows each item.
    const auto placement = [this, map]() -> QString {
        const QGeoCoordinate center = map->property("center").value<QGeoCoordinate>();
        const double zoom = map->property("zoomLevel").toDouble();
        QRectF extent;
        for (int i = 0; i < _visualItems()->count(); i++) {
            const QGeoCoordinate coordinate = _visualItems()->get(i)->property("coordinate").value<QGeoCoordinate>();
            if (!coordinate.isValid()) {
                continue;
            }
            const QPointF point = mercatorPoint(center, zoom, map->size(), coordinate);
            if (point.x() < 0 || point.y() < 0 || point.x() > map->width() || point.y() > map->height()) {
                return QStringLiteral("item %1 at (%2, %3), out of the %4 x %5 map").arg(i).arg(point.x()).arg(point.y())
                    .arg(map->width()).arg(map->height());
            }
            extent = extent.isNull() ? QRectF(point, QSizeF(0.01, 0.01)) : extent.united(QRectF(point, QSizeF(0.01, 0.01)));
        }
        if (extent.width() < map->width() * 0.4 && extent.height() < map->height() * 0.4) {
            return QStringLiteral("the plan spans only %1 x %2 of the %3 x %4 map (zoom %5)").arg(extent.width())
                .arg(extent.height()).arg(map->width()).arg(map->height()).arg(zoom);
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(placement(), QString(), 10000);
    // The first item selected.
    QCOMPARE(_currentIndex(), 0);
    _picture(importing ? QStringLiteral("importedFits") : QStringLiteral("openedFits"), map);
}

void PlanViewTest::_addOperatorWindowSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void PlanViewTest::fitKeepsThePlanClearOfTheToolStrip_data()
{
    _addOperatorWindowSizes();
}

// Fit, with the map left far away and close in: the plan (its items and the corners of a
// survey's area) lies whole on the map and clear of the tool strip and the map's buttons
// over it, by the room a marker takes, at 1280x800 and at 1920x1080.
void PlanViewTest::fitKeepsThePlanClearOfTheToolStrip()
{
    QFETCH(QSize, size);
    const QSize before = _window->size();
    const auto restore = qScopeGuard([this, before]() { _window->resize(before); });
    _window->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(_window->size(), size, 10000);
    // A take-off and a waypoint near home, and a survey of a wide area beside them added
    // from the pattern menu with the map far out: the survey's corners are the plan's edges.
    const QGeoCoordinate home(47.3100, 8.4200);
    _openPlan(_writeTakeoffPlan(QStringLiteral("survey edges"), home, { home.atDistanceAndAzimuth(50, 0), home.atDistanceAndAzimuth(150, 45) }),
              false, 3);
    STOP_IF_FAILED();
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("zoomLevel", 14.0);
    map->setProperty("center", QVariant::fromValue(home.atDistanceAndAzimuth(1500, 270)));
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 14.0, 10000);
    CLICK(QStringLiteral("missionItemHeader_2"));
    CLICK(QStringLiteral("planToolPattern"));
    CLICK(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 4, 10000);
    QObject* survey = _visualItems()->get(3);
    QObject* area = survey->property("surveyAreaPolygon").value<QObject*>();
    QVERIFY(area);
    QList<QGeoCoordinate> positions;
    for (const QVariant& corner : area->property("path").toList()) {
        positions << corner.value<QGeoCoordinate>();
    }
    QCOMPARE(positions.count(), 4);
    for (int i = 1; i < _visualItems()->count(); i++) {
        const QGeoCoordinate coordinate = _visualItems()->get(i)->property("coordinate").value<QGeoCoordinate>();
        if (coordinate.isValid()) {
            positions << coordinate;
        }
    }

    map->setProperty("zoomLevel", 18.0);
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.45, 8.65)));
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 18.0, 10000);
    CLICK(QStringLiteral("planFitButton"));

    // Where a Web Mercator map of the map's size, centre and zoom shows each position, in
    // the window; what lies over the map there.
    const double markerRoom = 12;
    const auto scene = [](QQuickItem* item) { return QRectF(item->mapToScene(QPointF(0, 0)), item->size()); };
    const auto misplaced = [&]() -> QString {
        const QGeoCoordinate center = map->property("center").value<QGeoCoordinate>();
        const double zoom = map->property("zoomLevel").toDouble();
        const QRectF shown = scene(map).adjusted(markerRoom, markerRoom, -markerRoom, -markerRoom);
        const QList<QPair<QString, QRectF>> over { { QStringLiteral("the tool strip"), scene(_item(QStringLiteral("planToolStrip"))) },
                                                   { QStringLiteral("the map's buttons"), scene(_item(QStringLiteral("planMapControls"))) } };
        for (int i = 0; i < positions.count(); i++) {
            const QPointF point = map->mapToScene(mercatorPoint(center, zoom, map->size(), positions.at(i)));
            if (!shown.contains(point)) {
                return QStringLiteral("position %1 at (%2, %3), off the map").arg(i).arg(point.x()).arg(point.y());
            }
            for (const auto& cover : over) {
                if (cover.second.adjusted(-markerRoom, -markerRoom, markerRoom, markerRoom).contains(point)) {
                    return QStringLiteral("position %1 at (%2, %3), under %4").arg(i).arg(point.x()).arg(point.y()).arg(cover.first);
                }
            }
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(misplaced(), QString(), 10000);
    _picture(QStringLiteral("fit_%1").arg(QString::fromLatin1(QTest::currentDataTag())), _item(QStringLiteral("planView")));
}

// The map's zoom buttons step one zoom level; its scale says how far a bar on it is on
// the ground, and follows the zoom.
void PlanViewTest::mapZoomButtonsAndScale()
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    const double zoom = 15;
    map->setProperty("zoomLevel", zoom);
    CLICK(QStringLiteral("planZoomInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), zoom + 1, 5000);
    CLICK(QStringLiteral("planZoomOutButton"));
    CLICK(QStringLiteral("planZoomOutButton"));
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), zoom - 1, 5000);

    _waitShown(QStringLiteral("planMapScale"));

    STOP_IF_FAILED();
    QQuickItem* scale = _item(QStringLiteral("planMapScale"));
    // Metres a pixel of a Web Mercator map shows at that latitude and zoom.
    const auto metresPerPixel = [map]() {
        const double latitude = map->property("center").value<QGeoCoordinate>().latitude();
        return 40075016.686 * std::cos(qDegreesToRadians(latitude)) / (256.0 * std::pow(2.0, map->property("zoomLevel").toDouble()));
    };
    const auto scaleError = [scale, metresPerPixel]() {
        const double shown = scale->property("barMeters").toDouble();
        const double drawn = scale->property("barWidth").toDouble() * metresPerPixel();
        return drawn > 0 ? std::abs(shown - drawn) / drawn : 1.0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(scaleError() < 0.03, qPrintable(QString::number(scaleError())), 5000);
    QVERIFY(!scale->property("text").toString().isEmpty());
    const double before = scale->property("barMeters").toDouble();
    CLICK(QStringLiteral("planZoomInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), zoom, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(scaleError() < 0.03, qPrintable(QString::number(scaleError())), 5000);
    QVERIFY(scale->property("barMeters").toDouble() < before);
    _picture(QStringLiteral("mapControls"), map);
}

// With the OpenSeaMap base map the plan view's map carries the sea marks, a second map
// that follows it; with another provider it has none.
void PlanViewTest::seaMarksOverTheOpenSeaMap()
{
    FlightMapSettings* mapSettings = orvApp()->toolbox()->settingsManager()->flightMapSettings();
    const QVariant provider = mapSettings->mapProvider()->rawValue();
    const QVariant type = mapSettings->mapType()->rawValue();
    const auto restore = qScopeGuard([mapSettings, provider, type]() {
        mapSettings->mapProvider()->setRawValue(provider);
        mapSettings->mapType()->setRawValue(type);
    });
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    if (provider.toString() != QLatin1String("OpenSeaMap")) {
        QVERIFY(!findNamed(map, QStringLiteral("seaMarksMap")));
    }
    mapSettings->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    mapSettings->mapType()->setRawValue(QStringLiteral("Street"));
    QObject* seaMarks = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((seaMarks = findNamed(map, QStringLiteral("seaMarksMap"))) != nullptr, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(seaMarks->property("activeMapType").value<QObject*>()->property("name").toString(),
                              QStringLiteral("OpenSeaMapChart Nautical"), 10000);
    const QGeoCoordinate elsewhere(47.3769, 8.5417);
    map->setProperty("center", QVariant::fromValue(elsewhere));
    QTRY_VERIFY_WITH_TIMEOUT(seaMarks->property("center").value<QGeoCoordinate>().distanceTo(elsewhere) < 1.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(seaMarks->property("zoomLevel").toDouble(), map->property("zoomLevel").toDouble(), 5000);

    mapSettings->mapProvider()->setRawValue(QStringLiteral("Bing"));
    mapSettings->mapType()->setRawValue(QStringLiteral("Road"));
    QTRY_VERIFY_WITH_TIMEOUT(!findNamed(map, QStringLiteral("seaMarksMap")), 10000);
}

// A row whose editor closed again is its header alone: the rows of the list follow each
// other with the list's spacing, whichever item's editor was open before.
void PlanViewTest::collapsedRowsLieTogether()
{
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    for (const int index : { 2, 4, 3 }) {
        CLICK(QStringLiteral("missionItemHeader_%1").arg(index));
        _waitShown(QStringLiteral("missionItemEditor_%1").arg(index));
        STOP_IF_FAILED();
    }
    QTRY_VERIFY_WITH_TIMEOUT(_visualItems()->get(3)->property("isCurrentItem").toBool(), 5000);
    QTest::qWait(300);
    const qreal spacing = _item(QStringLiteral("planMissionList"))->property("spacing").toReal();
    int measured = 0;
    for (int i = 0; i + 1 < _visualItems()->count(); i++) {
        QQuickItem* row = _item(QStringLiteral("missionItemRow_%1").arg(i));
        QQuickItem* next = _item(QStringLiteral("missionItemRow_%1").arg(i + 1));
        QQuickItem* header = _item(QStringLiteral("missionItemHeader_%1").arg(i));
        if (!row || !next || !header || i == 3) {
            continue;
        }
        measured++;
        QVERIFY2(row->height() <= header->height() + 0.5,
                 qPrintable(QStringLiteral("row %1: %2 high, its header %3").arg(i).arg(row->height()).arg(header->height())));
        QVERIFY2(next->y() - (row->y() + row->height()) <= spacing + 0.5,
                 qPrintable(QStringLiteral("gap after row %1: %2").arg(i).arg(next->y() - (row->y() + row->height()))));
    }
    QVERIFY(measured >= 3);
    _picture(QStringLiteral("collapsedRows"), _item(QStringLiteral("planItemPanel")));
}

void PlanViewTest::rallyRowsLieTogether_data()
{
    _addOperatorWindowSizes();
}

// The rally list at either window size: a row whose editor closed again is its header
// alone, and the rows follow each other with the list's spacing, whichever point was
// selected before.
void PlanViewTest::rallyRowsLieTogether()
{
    QFETCH(QSize, size);
    const QSize before = _window->size();
    const auto restore = qScopeGuard([this, before]() { _window->resize(before); });
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
    QObject* rally = _plan()->property("rallyPointController").value<QObject*>();
    auto* points = qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>());
    QVERIFY(points);
    // Three more points, each where the map is clicked with the rally point tool.
    const int first = points->count();
    CLICK(QStringLiteral("planToolRally"));
    for (const QPointF& at : { QPointF(0.2, 0.3), QPointF(0.3, 0.4), QPointF(0.4, 0.3) }) {
        _clickMap(at);
        STOP_IF_FAILED();
    }
    QTRY_COMPARE_WITH_TIMEOUT(points->count(), first + 3, 15000);
    CLICK(QStringLiteral("planToolRally"));   // done with rally points
    CLICK(QStringLiteral("planLayerRally"));
    // The last point's editor was open; then the first new one's, then the middle one's.
    for (const int index : { first, first + 1 }) {
        CLICK(QStringLiteral("rallyPointHeader_%1").arg(index));
        _waitShown(QStringLiteral("rallyPointEditor_%1").arg(index));
        STOP_IF_FAILED();
    }
    const int current = first + 1;
    // The first place where the rows do not follow each other, described; empty when none.
    const auto misfit = [this, points, current]() -> QString {
        const qreal spacing = _item(QStringLiteral("planRallyList"))->property("spacing").toReal();
        for (int i = 0; i + 1 < points->count(); i++) {
            QQuickItem* row = _item(QStringLiteral("rallyPointRow_%1").arg(i));
            QQuickItem* next = _item(QStringLiteral("rallyPointRow_%1").arg(i + 1));
            QQuickItem* header = _item(QStringLiteral("rallyPointHeader_%1").arg(i));
            if (!row || !next || !header) {
                return QStringLiteral("row %1 or %2 not made").arg(i).arg(i + 1);
            }
            if (i != current && row->height() > header->height() + 0.5) {
                return QStringLiteral("row %1: %2 high, its header %3").arg(i).arg(row->height()).arg(header->height());
            }
            const qreal gap = next->y() - (row->y() + row->height());
            if (qAbs(gap - spacing) > 0.5) {
                return QStringLiteral("gap after row %1: %2, the spacing %3").arg(i).arg(gap).arg(spacing);
            }
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(misfit(), QString(), 10000);
    _picture(QStringLiteral("rallyRows_%1").arg(size.width()), _item(QStringLiteral("planItemPanel")));
}

// Right after a plan was opened (its first item, the mission start, selected) a waypoint
// clicked on the map goes at the end of the flight, never before the takeoff; with a
// landing at the end, ahead of the landing.
void PlanViewTest::newWaypointAfterOpenGoesAheadOfTheLanding()
{
    const auto commands = [this]() {
        QList<int> list;
        for (int i = 1; i < _visualItems()->count(); i++) {
            list << _visualItems()->get(i)->property("command").toInt();
        }
        return list;
    };
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    QCOMPARE(_currentIndex(), 0);
    CLICK(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.5, 0.5));
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planToolWaypoint"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 15000);
    QCOMPARE(_currentIndex(), 6);
    QCOMPARE(commands(), QList<int>({ MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT,
                                      MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT }));

    // A landing after it (the quad's return, added at once); then, with the mission start
    // selected, the next waypoint.
    CLICK(QStringLiteral("planToolLand"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 8, 15000);
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    CLICK(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.6, 0.6));
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planToolWaypoint"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 9, 15000);
    QCOMPARE(_currentIndex(), 7);
    QCOMPARE(commands(), QList<int>({ MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT,
                                      MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT,
                                      MAV_CMD_NAV_RETURN_TO_LAUNCH }));
}

void PlanViewTest::patternGoesAfterTheSelectedItem_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");   // where the pattern goes
    QTest::newRow("second waypoint") << 3 << 4;
    QTest::newRow("last waypoint") << 5 << 6;
    QTest::newRow("the landing") << 6 << 6;
    QTest::newRow("mission start") << 0 << 6;
}

// A corridor scan from the pattern menu goes where a clicked waypoint would: after the
// selected item, and ahead of the landing when that or nothing of the flight is selected.
void PlanViewTest::patternGoesAfterTheSelectedItem()
{
    QFETCH(int, selected);
    QFETCH(int, expected);
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    // A landing after the last waypoint (the quad's return, added at once).
    CLICK(QStringLiteral("missionItemHeader_5"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 5, 5000);
    CLICK(QStringLiteral("planToolLand"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 6, 5000);
    if (selected != 6) {
        CLICK(QStringLiteral("missionItemHeader_%1").arg(selected));
        QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), selected, 5000);
    }
    CLICK(QStringLiteral("planToolPattern"));
    CLICK(QStringLiteral("planPatternCorridorScan"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 8, 10000);
    QCOMPARE(QString::fromLatin1(_visualItems()->get(expected)->metaObject()->className()), QStringLiteral("CorridorScanComplexItem"));
    QCOMPARE(_currentIndex(), expected);
    QCOMPARE(_visualItems()->get(7)->property("command").toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QVERIFY(_visualItems()->get(1)->property("isTakeoffItem").toBool());
}

// The item list numbers the items as their markers on the map do, also once a survey
// made the mission start with a camera command of its own; no title begins or ends in
// a blank.
void PlanViewTest::listAndMapNumberItemsAlike()
{
    _openSpreadPlanWithSurvey();
    STOP_IF_FAILED();
    // The mission start holds the camera's mode now: the takeoff is the vehicle's item 2.
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->get(1)->property("sequenceNumber").toInt(), 2, 5000);
    QTest::qWait(300);

    // Each item's map visual, by the item it shows.
    QHash<QObject*, QStringList> labels;
    QList<QQuickItem*> pending { _window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        pending << next->childItems();
        QObject* item = next->property("missionItem").value<QObject*>();
        if (!item || !next->objectName().startsWith(QLatin1String("missionItemVisual_"))) {
            continue;
        }
        // The markers are the visual's own objects, drawn by the map.
        for (QQuickItem* part : next->findChildren<QQuickItem*>()) {
            if (QString::fromLatin1(part->metaObject()->className()).startsWith(QLatin1String("MissionItemMapMarker"))
                && part->isVisible()) {
                labels[item] << part->property("label").toString();
            }
        }
    }
    int compared = 0;
    QQuickItem* list = _item(QStringLiteral("planMissionList"));
    for (int i = 1; i < _visualItems()->count(); i++) {
        QObject* item = _visualItems()->get(i);
        // The row in view, as the operator scrolls to it.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 0));
        QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("missionItemRow_%1").arg(i)), 5000);
        QObject* title = findNamed(_object(QStringLiteral("missionItemRow_%1").arg(i)), QStringLiteral("missionItemTitle"));
        QVERIFY(title);
        const QString text = title->property("text").toString();
        QCOMPARE(text, text.trimmed());
        const int number = _rowNumber(i);
        const QStringList shown = labels.value(item);
        QVERIFY2(number >= 0 && shown.contains(QString::number(number)),
                 qPrintable(QStringLiteral("row %1 \"%2\", its markers %3").arg(i).arg(text).arg(shown.join(QLatin1Char(',')))));
        compared++;
    }
    QCOMPARE(compared, 6);
    _picture(QStringLiteral("numbersAlike"), _item(QStringLiteral("planView")));
}

// With a survey in the plan: the terrain profile's markers carry the numbers the list
// and the map give (the survey's camera mode and its dozens of mission items shift the
// vehicle's own numbering, not these); the legs on the map run from where each item ends,
// the survey's exit, to where the next begins; the plan cleared to its start leaves the
// profile's axes without figures.
void PlanViewTest::profileAndLegsFollowTheFlight()
{
    _openSpreadPlanWithSurvey();
    STOP_IF_FAILED();
    QObject* survey = _visualItems()->get(4);
    QVERIFY(!survey->property("isSimpleItem").toBool());
    QObject* next = _visualItems()->get(5);
    QTRY_VERIFY_WITH_TIMEOUT(survey->property("exitCoordinate").value<QGeoCoordinate>().isValid(), 10000);
    const QGeoCoordinate entry = survey->property("coordinate").value<QGeoCoordinate>();
    const QGeoCoordinate exit = survey->property("exitCoordinate").value<QGeoCoordinate>();
    const QGeoCoordinate after = next->property("coordinate").value<QGeoCoordinate>();
    QVERIFY(entry.distanceTo(exit) > 10);
    QTRY_VERIFY_WITH_TIMEOUT(next->property("sequenceNumber").toInt() > 10, 10000);

    // The legs drawn on the map, each its two ends: the lines the map draws, a leg
    // between each two points that follow on in one of them.
    const auto legs = [this]() {
        QList<QPair<QGeoCoordinate, QGeoCoordinate>> ends;
        QList<QQuickItem*> pending { _window->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            pending << item->childItems();
            if (!item->objectName().startsWith(QLatin1String("planFlightLegRun_")) || !item->isVisible()) {
                continue;
            }
            int count = 0;
            QMetaObject::invokeMethod(item, "pathLength", Q_RETURN_ARG(int, count));
            QGeoCoordinate previous;
            for (int i = 0; i < count; i++) {
                QGeoCoordinate point;
                QMetaObject::invokeMethod(item, "coordinateAt", Q_RETURN_ARG(QGeoCoordinate, point), Q_ARG(int, i));
                if (i > 0) {
                    ends << qMakePair(previous, point);
                }
                previous = point;
            }
        }
        return ends;
    };
    const auto drawn = [&legs](const QGeoCoordinate& from, const QGeoCoordinate& to) {
        for (const auto& leg : legs()) {
            if (leg.first.distanceTo(from) < 1 && leg.second.distanceTo(to) < 1) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drawn(exit, after), 10000);
    QVERIFY(!drawn(entry, after));
    // Into the survey from the waypoint before it.
    QVERIFY(drawn(_visualItems()->get(3)->property("coordinate").value<QGeoCoordinate>(), entry));

    // Every item here has a position: the profile numbers them 1 to 6 in order.
    CLICK(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planTerrainProfile"))->isVisible(), 10000);
    for (int i = 1; i < _visualItems()->count(); i++) {
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planTerrainItemMarker_%1").arg(i))
                                     && _item(QStringLiteral("planTerrainItemMarker_%1").arg(i))->isVisible(), 10000);
        QCOMPARE(_text(QStringLiteral("planTerrainItemLabel_%1").arg(i)), QString::number(i));
    }
    QVERIFY(!_item(QStringLiteral("planTerrainItemMarker_0"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!_text(QStringLiteral("planTerrainHeightLabel_0")).isEmpty(), 10000);
    // The distance axis ends at the mission's distance (metres here), also once the
    // mission is shortened with the profile open.
    const auto axisEnd = [this]() {
        const QRegularExpressionMatch end
            = QRegularExpression(QStringLiteral("^(\\d+) m$")).match(_text(QStringLiteral("planTerrainDistanceLabel_4")));
        return end.hasMatch() ? end.captured(1).toDouble() : -1.0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(axisEnd() - _mission()->property("missionDistance").toDouble()) <= 1,
                              qPrintable(_text(QStringLiteral("planTerrainDistanceLabel_4"))), 10000);
    const double before = _mission()->property("missionDistance").toDouble();
    QVERIFY(QMetaObject::invokeMethod(_mission(), "removeVisualItem", Q_ARG(int, _visualItems()->count() - 1)));
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->property("missionDistance").toDouble() < before - 100, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(axisEnd() - _mission()->property("missionDistance").toDouble()) <= 1,
                              qPrintable(_text(QStringLiteral("planTerrainDistanceLabel_4"))), 10000);
    _picture(QStringLiteral("profileNumbers"), _item(QStringLiteral("planView")));

    // Nothing left to fly: no figures along either axis.
    _clearPlan();
    STOP_IF_FAILED();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    for (int i = 0; i < 5; i++) {
        QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainHeightLabel_%1").arg(i)), QString(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainDistanceLabel_%1").arg(i)), QString(), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(legs().isEmpty(), 10000);
    CLICK(QStringLiteral("planTerrainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planTerrainProfile"))->isVisible(), 10000);
}

void PlanViewTest::profileLabelsEveryItemOverThePlan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QGeoCoordinate>("home");
    QTest::addColumn<QList<QGeoCoordinate>>("route");

    const QGeoCoordinate near(47.3100, 8.4200);
    const auto at = [&near](double north, double east) {
        return near.atDistanceAndAzimuth(north, 0).atDistanceAndAzimuth(east, 90);
    };
    QTest::newRow("a few kilometres")
        << "profile near" << near << QList<QGeoCoordinate> { at(0, 50), at(700, 0), at(700, 1400), at(0, 1400), at(-700, 1400) };
    // After the short one: a plan of nearly 10,000 km, far too long for its terrain to be
    // followed.
    const QGeoCoordinate far(0.5, 10.0);
    QTest::newRow("across the globe")
        << "profile far" << far
        << QList<QGeoCoordinate> { far.atDistanceAndAzimuth(50, 90), { 10, 30 }, { 20, 50 }, { 30, 70 }, { 35, 95 } };
}

// The terrain profile labels every item it marks, the last one at the chart's end too,
// and its distance axis spans the plan's whole length, the legs summed here; also for a
// plan too long for its terrain to be followed, opened after a short one.
void PlanViewTest::profileLabelsEveryItemOverThePlan()
{
    QFETCH(QString, name);
    QFETCH(QGeoCoordinate, home);
    QFETCH(QList<QGeoCoordinate>, route);

    double length = home.distanceTo(route.first());
    for (int i = 1; i < route.count(); i++) {
        length += route[i - 1].distanceTo(route[i]);
    }
    _openPlan(_writeTakeoffPlan(name, home, route));
    STOP_IF_FAILED();
    QQuickItem* button = _item(QStringLiteral("planTerrainButton"));
    if (!button->property("checked").toBool()) {
        CLICK(QStringLiteral("planTerrainButton"));
    }
    const auto close = qScopeGuard([this]() {
        if (_item(QStringLiteral("planTerrainButton"))->property("checked").toBool()) {
            _click(QStringLiteral("planTerrainButton"));
        }
    });
    QQuickItem* profile = _item(QStringLiteral("planTerrainProfile"));
    QTRY_VERIFY_WITH_TIMEOUT(profile->isVisible(), 10000);

    // The axis ends at the plan's length.
    const auto axisEnd = [this]() {
        const QRegularExpressionMatch end
            = QRegularExpression(QStringLiteral("^(\\d+) m$")).match(_text(QStringLiteral("planTerrainDistanceLabel_4")));
        return end.hasMatch() ? end.captured(1).toDouble() : -1.0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(axisEnd() - length) <= 1.5,
                              qPrintable(QStringLiteral("%1 for %2 m").arg(_text(QStringLiteral("planTerrainDistanceLabel_4"))).arg(length)),
                              15000);

    // Each item after the mission start: its marker along the chart, the last at its end,
    // and its label wholly on the chart.
    const int count = _visualItems()->count();
    QCOMPARE(count, route.count() + 1);
    const auto unlabelled = [this, profile, count]() -> QString {
        const QRectF chart = profile->mapRectToScene(QRectF(0, 0, profile->width(), profile->height()));
        for (int i = 1; i < count; i++) {
            QQuickItem* marker = _item(QStringLiteral("planTerrainItemMarker_%1").arg(i));
            QQuickItem* label = _item(QStringLiteral("planTerrainItemLabel_%1").arg(i));
            if (!marker || !label || !marker->isVisible() || !label->isVisible() || label->property("text").toString().isEmpty()) {
                return QStringLiteral("item %1 has no marker or label").arg(i);
            }
            const qreal centre = marker->mapToScene(QPointF(marker->width() / 2, 0)).x();
            if (centre < chart.left() - 1.5 || centre > chart.right() + 1.5 || (i == count - 1 && qAbs(centre - chart.right()) > 1.5)) {
                return QStringLiteral("item %1's marker at %2, the chart from %3 to %4").arg(i).arg(centre).arg(chart.left()).arg(chart.right());
            }
            const QRectF shown = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            if (!chart.contains(shown)) {
                return QStringLiteral("item %1's label from %2 to %3, the chart from %4 to %5")
                    .arg(i).arg(shown.left()).arg(shown.right()).arg(chart.left()).arg(chart.right());
            }
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(unlabelled(), QString(), 15000);
    _picture(QStringLiteral("profileLabels_") + QString(name).replace(' ', '_'), _item(QStringLiteral("planTerrainPanel")));
}

// Above the item list, the mission's start, its items and its end: choosing one selects
// its item; the items between are listed by name and stepped through, round at either
// end; at the end a final loiter goes in, placed by the next click on the map.
void PlanViewTest::missionSegmentsFromTheItemList()
{
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planLayerMission"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 6, 10000);   // start, takeoff, four waypoints

    // The items: the four waypoints, numbered as the map numbers them after the takeoff.
    CLICK(QStringLiteral("planSegmentMission"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 2, 5000);
    QObject* choice = _object(QStringLiteral("planSegmentItems"));
    QVERIFY(choice);
    QObject* segments = _mission()->property("missionSegmentModel").value<QObject*>();
    QCOMPARE(segments->property("visualItemNames").toStringList(),
             (QStringList { "Waypoint 2", "Waypoint 3", "Waypoint 4", "Waypoint 5" }));
    QCOMPARE(choice->property("displayText").toString(), QStringLiteral("Waypoint 2"));

    // Steps, through the take-off too, round at the ends.
    const struct { const char* button; int index; } steps[] = {
        { "planSegmentNext", 3 }, { "planSegmentPrevious", 2 }, { "planSegmentPrevious", 1 }, { "planSegmentPrevious", 5 },
        { "planSegmentNext", 1 }, { "planSegmentNext", 2 },
    };
    for (const auto& step : steps) {
        CLICK(QString::fromLatin1(step.button));
        QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), step.index, 5000);
    }
    // The list's choice follows an item selected in the item list.
    CLICK(QStringLiteral("missionItemHeader_4"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(choice->property("displayText").toString(), QStringLiteral("Waypoint 4"), 5000);

    // The start: the takeoff.
    CLICK(QStringLiteral("planSegmentStart"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);

    // The end: none yet, so the selection stays; a loiter goes in last and waits for its place.
    CLICK(QStringLiteral("planSegmentEnd"));
    QCOMPARE(_text(QStringLiteral("planSegmentEndItem")), QStringLiteral("No end action"));
    QCOMPARE(_currentIndex(), 1);
    CLICK(QStringLiteral("planEndLoiter"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 5000);
    QObject* loiter = _visualItems()->get(6);
    QCOMPARE(loiter->property("command").toInt(), int(MAV_CMD_NAV_LOITER_UNLIM));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 6, 5000);
    QVERIFY(loiter->property("wizardMode").toBool());
    QCOMPARE(_text(QStringLiteral("planSegmentEndItem")), loiter->property("commandName").toString());
    const QGeoCoordinate clicked = _clickMapAt(QPointF(0.5, 0.45));
    QTRY_VERIFY_WITH_TIMEOUT(!loiter->property("wizardMode").toBool(), 5000);
    const QGeoCoordinate placed = loiter->property("coordinate").value<QGeoCoordinate>();
    QVERIFY2(placed.isValid() && placed.distanceTo(clicked) < 5.0, qPrintable(QStringLiteral("%1 m off").arg(placed.distanceTo(clicked))));
    QCOMPARE(_visualItems()->count(), 7);   // the click made no other item
    // The mission line on the map goes on to it.
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->property("waypointPath").toList().last().value<QGeoCoordinate>().distanceTo(placed) < 0.01, 5000);

    // It is the end, not one of the items.
    QCOMPARE(segments->property("visualItemNames").toStringList().count(), 4);
    CLICK(QStringLiteral("planSegmentStart"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);
    CLICK(QStringLiteral("planSegmentEnd"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 6, 5000);
    _picture(QStringLiteral("segments"), _item(QStringLiteral("planItemPanel")));

    // A multirotor's landing at the end is its return to launch, which becomes the end.
    QVERIFY(!_object(QStringLiteral("planEndLand_FixedWingLanding")));
    CLICK(QStringLiteral("planEndReturn"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 8, 5000);
    QObject* ret = _visualItems()->get(7);
    QCOMPARE(ret->property("command").toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 7, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSegmentEndItem")), ret->property("commandName").toString(), 5000);
}

void PlanViewTest::missionStartGivesNewItemsAndTheEnd_data()
{
    // The frame chosen in Mission Start's editor once the altitude is typed; none chosen
    // when empty.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("itemFrame");
    QTest::newRow("altitude 40") << QString() << int(OrvaneQmlGlobal::AltitudeModeRelative);
    QTest::newRow("altitude 40, then AGL") << QStringLiteral("AGL") << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
}

// What Mission Start shows holds for the rest of the plan view: a waypoint clicked on the
// map of an empty plan takes the mission altitude set there, and the frame chosen after
// it, which leaves the altitude typed; the item picker names Mission Start and the
// takeoff, which it does not list; the End tab tells the end action Mission Start adds.
void PlanViewTest::missionStartGivesNewItemsAndTheEnd()
{
    QFETCH(QString, frame);
    QFETCH(int, itemFrame);

    if (_plan()->property("containsItems").toBool()) {
        _clearPlan();
        STOP_IF_FAILED();
    }
    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    _waitShown(QStringLiteral("missionAltitudeField"));
    QObject* start = _visualItems()->get(0);
    QObject* altitude = _item(QStringLiteral("missionAltitudeField"))->property("fact").value<QObject*>();
    QVERIFY(altitude);
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("missionAltitudeField"))), QStringLiteral("40"));
    QTRY_COMPARE_WITH_TIMEOUT(start->property("missionAltitude").value<QObject*>()->property("rawValue").toDouble(), 40.0, 5000);
    if (!frame.isEmpty()) {
        bringItemIntoView(_window, _item(QStringLiteral("missionAltitudeFrameCombo")));
        chooseInCombo(_window, _item(QStringLiteral("missionAltitudeFrameCombo")), frame);
        STOP_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(start->property("altitudeMode").toInt(), itemFrame, 5000);
        // The altitude typed stays.
        QCOMPARE(start->property("missionAltitude").value<QObject*>()->property("rawValue").toDouble(), 40.0);
        QCOMPARE(_text(QStringLiteral("missionAltitudeField")), QStringLiteral("40.0"));
    }

    CLICK(QStringLiteral("planSegmentMission"));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planSegmentItems"))->property("displayText").toString(),
                              QStringLiteral("Mission Start"), 5000);

    CLICK(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.5, 0.4));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 15000);
    QObject* waypoint = _visualItems()->get(1);
    QCOMPARE(waypoint->property("altitude").value<QObject*>()->property("rawValue").toDouble(), 40.0);
    QCOMPARE(waypoint->property("altitudeMode").toInt(), itemFrame);
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planSegmentItems"))->property("displayText").toString().isEmpty(), 5000);

    // A takeoff goes in from Mission Start.
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    CLICK(QStringLiteral("planToolTakeoff"));
    _clickMap(QPointF(0.4, 0.6));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 3, 15000);
    QObject* takeoff = _visualItems()->get(1);
    QVERIFY(takeoff->property("isTakeoffItem").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);
    CLICK(QStringLiteral("planSegmentMission"));
    CLICK(QStringLiteral("missionItemHeader_1"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planSegmentItems"))->property("displayText").toString(),
                              takeoff->property("commandName").toString(), 5000);

    // The quadrotor's plan returns to launch at its end, as Mission Start says; Hold adds none.
    QObject* endAction = start->property("missionEndAction").value<QObject*>();
    QCOMPARE(endAction->property("enumStringValue").toString(), QStringLiteral("Return to Launch"));
    CLICK(QStringLiteral("planSegmentEnd"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSegmentEndItem")), QStringLiteral("End action: Return to Launch"), 5000);
    endAction->setProperty("rawValue", 1);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSegmentEndItem")), QStringLiteral("End action: Land"), 5000);
    endAction->setProperty("rawValue", 0);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSegmentEndItem")), QStringLiteral("No end action"), 5000);
}

void PlanViewTest::templateAsksOnlyForWorkNotSaved_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("asks");
    QTest::newRow("opened, unedited") << false << false << false;
    QTest::newRow("edited") << true << false << true;
    QTest::newRow("edited, then saved") << true << true << false;
}

// A template replaces a plan its file holds as it is without asking; a plan with work not
// saved is replaced only once the operator agrees.
void PlanViewTest::templateAsksOnlyForWorkNotSaved()
{
    QFETCH(bool, edit);
    QFETCH(bool, save);
    QFETCH(bool, asks);

    const QString path = QDir(_files.path()).filePath(QStringLiteral("template-%1.plan").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QFile::copy(_writeSpreadPlan(), path));
    _openPlan(path);
    STOP_IF_FAILED();
    QObject* plan = _plan();
    if (edit) {
        QObject* altitude = _visualItems()->get(2)->property("altitude").value<QObject*>();
        altitude->setProperty("rawValue", altitude->property("rawValue").toDouble() + 7);
        QTRY_VERIFY_WITH_TIMEOUT(plan->property("unsavedWork").toBool(), 5000);
    }
    if (save) {
        CLICK(QStringLiteral("planFileButton"));
        CLICK(QStringLiteral("planSaveItem"));
        // Online the plan stays one that is not on the vehicle; its file holds it.
        QTRY_VERIFY_WITH_TIMEOUT(!plan->property("unsavedWork").toBool(), 15000);
    }
    QCOMPARE(plan->property("unsavedWork").toBool(), asks);

    CLICK(QStringLiteral("planToolPattern"));
    CLICK(QStringLiteral("planCreator_1"));   // Survey
    QObject* dialog = _object(QStringLiteral("replacePlanDialog"));
    QVERIFY(dialog);
    if (asks) {
        _answerDialog(QStringLiteral("replacePlanDialog"), QStringLiteral("Yes"));
        STOP_IF_FAILED();
    }
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 4, 10000);
    QCOMPARE(QString::fromLatin1(_visualItems()->get(2)->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    QVERIFY(!dialog->property("visible").toBool());
}

// The File menu opens a GPX file as a mission of its points, to be saved beside it as a
// plan, and exports the mission as KML: a placemark for each item with a place, and the
// flight path through them from the planned home.
void PlanViewTest::gpxOpenedAndKmlExportedFromTheFileMenu()
{
    QObject* plan = _plan();
    const QList<QGeoCoordinate> points { { 47.3300, 8.4500 }, { 47.3310, 8.4520 }, { 47.3320, 8.4540 }, { 47.3330, 8.4510 } };
    const QString gpx = QDir(_files.path()).filePath(QStringLiteral("ridge walk.gpx"));
    {
        QFile file(gpx);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        out << QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><name>start</name></wpt>\n").arg(points[0].latitude(), 0, 'f', 4).arg(points[0].longitude(), 0, 'f', 4);
        out << "<trk><trkseg>\n";
        for (int i = 1; i < points.count(); i++) {
            out << QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"></trkpt>\n").arg(points[i].latitude(), 0, 'f', 4).arg(points[i].longitude(), 0, 'f', 4);
        }
        out << "</trkseg></trk>\n</gpx>\n";
    }

    const bool asks = plan->property("unsavedWork").toBool();
    CLICK(QStringLiteral("planFileButton"));
    CLICK(QStringLiteral("planOpenItem"));
    chooseInFileDialog(gpx);
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
    // Saved from now on as a plan next to the GPX file.
    const QString planPath = QDir(_files.path()).filePath(QStringLiteral("ridge walk.plan"));
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), planPath, 15000);
    // A take-off first, as the editor adds one, then a waypoint per point.
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), points.count() + 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 15000);
    QCOMPARE(_visualItems()->get(1)->property("command").toInt(), int(MAV_CMD_NAV_TAKEOFF));
    for (int i = 0; i < points.count(); i++) {
        QObject* item = _visualItems()->get(i + 2);
        QCOMPARE(item->property("command").toInt(), int(MAV_CMD_NAV_WAYPOINT));
        QVERIFY2(item->property("coordinate").value<QGeoCoordinate>().distanceTo(points[i]) < 0.5, qPrintable(QString::number(i)));
    }
    // The file names no home: it is put 30 m north of the first point.
    const QGeoCoordinate home = points[0].atDistanceAndAzimuth(30, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->property("plannedHomePosition").value<QGeoCoordinate>().distanceTo(home) < 0.5, 5000);
    const bool dirty = plan->property("dirty").toBool();

    const QString kml = QDir(_files.path()).filePath(QStringLiteral("ridge walk.kml"));
    CLICK(QStringLiteral("planFileButton"));
    CLICK(QStringLiteral("planExportKmlItem"));
    chooseInFileDialog(kml);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(kml) && QFileInfo(kml).size() > 0, 15000);
    QTest::qWait(200);
    QFile file(kml);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QStringList placemarks;   // the Items folder's, by name
    QList<QGeoCoordinate> path;
    bool inItems = false;
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            text.clear();
        } else if (reader.isCharacters()) {
            text += reader.text();
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("name") && text == QLatin1String("Items")) {
                inItems = true;
            } else if (reader.name() == QLatin1String("Folder")) {
                inItems = false;
            } else if (reader.name() == QLatin1String("name") && inItems) {
                placemarks << text;
            } else if (reader.name() == QLatin1String("coordinates") && !inItems) {
                for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    const QStringList parts = line.trimmed().split(QLatin1Char(','));
                    if (parts.count() == 3) {
                        path << QGeoCoordinate(parts[1].toDouble(), parts[0].toDouble());
                    }
                }
            }
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The planned home, the take-off and the four waypoints, numbered as the mission is.
    QCOMPARE(placemarks.count(), points.count() + 2);
    for (int i = 0; i < placemarks.count(); i++) {
        QVERIFY2(placemarks[i].startsWith(QString::number(i)), qPrintable(placemarks[i]));
    }
    // The path starts at home and runs through the points in their order.
    QVERIFY(!path.isEmpty());
    QVERIFY(path[0].distanceTo(home) < 0.5);
    int next = 0;
    for (const QGeoCoordinate& point : qAsConst(path)) {
        if (next < points.count() && point.distanceTo(points[next]) < 0.5) {
            next++;
        }
    }
    QCOMPARE(next, points.count());
    // An export is no save.
    QCOMPARE(plan->property("currentPlanFile").toString(), planPath);
    QCOMPARE(plan->property("dirty").toBool(), dirty);

    // Exported under the name of a file that is there (given without its extension): asked
    // first, the file kept when cancelled, replaced when agreed.
    const QString older = QDir(_files.path()).filePath(QStringLiteral("older route.kml"));
    const QByteArray olderBytes("<kml>older</kml>\n");
    {
        QFile olderFile(older);
        QVERIFY(olderFile.open(QIODevice::WriteOnly) && olderFile.write(olderBytes) == olderBytes.size());
    }
    const auto olderContent = [&older]() {
        QFile olderFile(older);
        return olderFile.open(QIODevice::ReadOnly) ? olderFile.readAll() : QByteArray();
    };
    for (const QString& answer : { QStringLiteral("Cancel"), QStringLiteral("Yes") }) {
        CLICK(QStringLiteral("planFileButton"));
        CLICK(QStringLiteral("planExportKmlItem"));
        chooseInFileDialog(QDir(_files.path()).filePath(QStringLiteral("older route")));
        QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("planReplaceFileDialog"))->property("opened").toBool(), 15000);
        QVERIFY2(_text(QStringLiteral("planReplaceFileText")).contains(QStringLiteral("older route.kml")),
                 qPrintable(_text(QStringLiteral("planReplaceFileText"))));
        _answerDialog(QStringLiteral("planReplaceFileDialog"), answer);
        if (answer == QLatin1String("Cancel")) {
            // The dialog has closed: a Cancel writes nothing, now or later.
            QCOMPARE(olderContent(), olderBytes);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(olderContent().contains("<Placemark"), 15000);
}

// A GPX file opened from the File menu without a vehicle: the planned home, put north of
// the first point, is at that point's elevation in the file, and the mission start's
// editor shows it.
void PlanViewTest::gpxHomeAtTheFilesElevation()
{
    const double elevation = 32.25;
    const QString gpx = QDir(_files.path()).filePath(QStringLiteral("lake shore.gpx"));
    {
        QFile file(gpx);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
            << "<trkpt lat=\"47.2010\" lon=\"8.3010\"><ele>" << QString::number(elevation) << "</ele></trkpt>\n"
            << "<trkpt lat=\"47.2020\" lon=\"8.3030\"><ele>35.5</ele></trkpt>\n"
            << "</trkseg></trk>\n</gpx>\n";
    }
    QObject* plan = _plan();
    const bool asks = plan->property("unsavedWork").toBool();
    CLICK(QStringLiteral("planFileButton"));
    CLICK(QStringLiteral("planOpenItem"));
    chooseInFileDialog(gpx);
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), QDir(_files.path()).filePath(QStringLiteral("lake shore.plan")),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_mission()->property("plannedHomePosition").value<QGeoCoordinate>().altitude(), elevation, 10000);

    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_0"));
    _waitShown(QStringLiteral("plannedHomeAltitudeField"));
    STOP_IF_FAILED();
    const auto shown = [this]() {
        QQuickItem* field = textFieldOf(_item(QStringLiteral("plannedHomeAltitudeField")));
        bool ok = false;
        const double value = field ? field->property("text").toString().toDouble(&ok) : qQNaN();
        return ok ? value : qQNaN();
    };
    // One decimal shown.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(shown() - elevation) <= 0.05 + 1e-9, qPrintable(QString::number(shown())), 10000);
    _picture(QStringLiteral("gpxHome"), _item(QStringLiteral("planItemPanel")));
}

// The selected row's Delete button removes the item; the takeoff's stays off while other
// items follow it, and removes it once it is the only one.
void PlanViewTest::takeoffDeletedOnlyWhenAlone()
{
    _openPlan(_writeSpreadPlan());   // takeoff and four waypoints
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_1"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);
    _waitShown(QStringLiteral("missionItemDelete_1"));
    QVERIFY(!_item(QStringLiteral("missionItemDelete_1"))->isEnabled());

    // The waypoints go one by one; after each the next one is the selected one (a click
    // on its header would land on its Position button).
    CLICK(QStringLiteral("missionItemHeader_2"));
    for (int left = 4; left > 0; left--) {
        QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 2, 5000);
        CLICK(QStringLiteral("missionItemDelete_2"));
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), left + 1, 5000);
        QCOMPARE(_visualItems()->get(1)->property("command").toInt(), int(MAV_CMD_NAV_TAKEOFF));
        QTest::qWait(100);
    }
    // Alone, the takeoff (selected, as the last item left) goes.
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionItemDelete_1"))->isEnabled(), 5000);
    CLICK(QStringLiteral("missionItemDelete_1"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 5000);
}

// The mission start's editor gives its mission altitude to every item of the mission.
void PlanViewTest::missionAltitudeAppliedToAllItems()
{
    _openPlan(_writeSpreadPlan());   // a takeoff to 30 m and waypoints at 50 m
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    _waitShown(QStringLiteral("missionAltitudeField"));
    QObject* altitude = _item(QStringLiteral("missionAltitudeField"))->property("fact").value<QObject*>();
    QVERIFY(altitude);
    altitude->setProperty("value", 72.0);
    CLICK(QStringLiteral("applyMissionAltitudeButton"));
    // A multirotor's takeoff climbs to it too.
    for (int i = 1; i < _visualItems()->count(); i++) {
        QObject* item = _visualItems()->get(i);
        QObject* fact = item->property("altitude").value<QObject*>();
        QVERIFY2(fact, qPrintable(QString::number(i)));
        QTRY_COMPARE_WITH_TIMEOUT(fact->property("rawValue").toDouble(), 72.0, 5000);
    }
    QVERIFY(_plan()->property("dirty").toBool());
}

// The selected row's ROI Off is there while a region of interest is under way at that
// item, and ends it there.
void PlanViewTest::regionOfInterestEndedFromTheItemList()
{
    _openPlan(_writeSpreadPlan());   // takeoff and four waypoints
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_2"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 2, 5000);
    _waitShown(QStringLiteral("missionItemDelete_2"));
    QVERIFY(!_item(QStringLiteral("missionItemRoiOff_2"))->isVisible());

    CLICK(QStringLiteral("planToolRoi"));
    _clickMapAt(QPointF(0.5, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 3, 5000);

    CLICK(QStringLiteral("missionItemRoiOff_3"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 8, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 4, 5000);
    QObject* cancel = _visualItems()->get(4);
    const int command = cancel->property("command").toInt();
    QVERIFY2(command == MAV_CMD_DO_SET_ROI_NONE || command == MAV_CMD_DO_SET_ROI, qPrintable(QString::number(command)));
    QVERIFY(!_mission()->property("isROIActive").toBool());
    // The waypoint after it flies without the region of interest: no ROI Off there.
    CLICK(QStringLiteral("missionItemHeader_5"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 5, 5000);
    QVERIFY(!_mission()->property("isROIActive").toBool());
    _waitShown(QStringLiteral("missionItemDelete_5"));
    QVERIFY(!_item(QStringLiteral("missionItemRoiOff_5"))->isVisible());
}

void PlanViewTest::clearLeavesNoScriptErrors_data()
{
    QTest::addColumn<QString>("selection");
    QTest::newRow("right after open") << "";
    QTest::newRow("waypoint with its editor") << "waypoint";
    QTest::newRow("survey with its editor") << "survey";
    QTest::newRow("corridor tracing") << "corridor";
}

// Clear right after a plan was opened, with a waypoint's or a pattern's editor open: the
// plan empties and the program's output holds no script error.
void PlanViewTest::clearLeavesNoScriptErrors()
{
    QFETCH(QString, selection);
    _openPlan(_writeSpreadPlan());
    STOP_IF_FAILED();
    if (!selection.isEmpty()) {
        // The row in view, as the operator scrolls to it below the mission start's editor.
        QMetaObject::invokeMethod(_item(QStringLiteral("planMissionList")), "positionViewAtIndex", Q_ARG(int, 3), Q_ARG(int, 0));
        CLICK(QStringLiteral("missionItemHeader_3"));
        _waitShown(QStringLiteral("missionItemEditor_3"));
        STOP_IF_FAILED();
    }
    if (selection == QLatin1String("survey") || selection == QLatin1String("corridor")) {
        CLICK(QStringLiteral("planToolPattern"));
        CLICK(selection == QLatin1String("survey") ? QStringLiteral("planPatternSurvey") : QStringLiteral("planPatternCorridorScan"));
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 7, 10000);
        _waitShown(QStringLiteral("missionItemEditor_%1").arg(_currentIndex()));
        STOP_IF_FAILED();
    }
    int before = 0;
    {
        QMutexLocker locker(&g_qmlMutex);
        before = g_qmlProblems.count();
    }
    _clearPlan();
    STOP_IF_FAILED();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QTest::qWait(500);
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems.mid(before), QStringList());
}

// The mission start's editor gives its altitude frame to every item of the mission, and
// keeps it as the frame the plans after it start with.
void PlanViewTest::missionAltitudeFrameAppliedAndKept()
{
    auto* kept = qobject_cast<SettingsFact*>(orvApp()->toolbox()->settingsManager()->planViewSettings()->missionAltitudeMode());
    QVERIFY(kept);
    const int keptBefore = kept->rawValue().toInt();
    _openPlan(_writeSpreadPlan());   // a takeoff and waypoints, all above the launch
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planLayerMission"));
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    _waitShown(QStringLiteral("missionAltitudeFrameCombo"));
    STOP_IF_FAILED();
    QQuickItem* combo = _item(QStringLiteral("missionAltitudeFrameCombo"));
    // A PX4 vehicle flies no terrain frame: it is not offered.
    QCOMPARE(combo->property("model").toStringList(), (QStringList { "HGT", "AGL", "MSL" }));
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("HGT"));
    const int count = _visualItems()->count();
    QCOMPARE(count, 6);

    struct Frame {
        const char* label;
        int         mode;
    };
    for (const Frame& frame : { Frame { "MSL", 2 }, Frame { "AGL", 3 } }) {
        bringItemIntoView(_window, _item(QStringLiteral("missionAltitudeFrameCombo")));
        chooseInCombo(_window, _item(QStringLiteral("missionAltitudeFrameCombo")), QString::fromLatin1(frame.label));
        STOP_IF_FAILED();
        QCOMPARE(_visualItems()->get(0)->property("altitudeMode").toInt(), frame.mode);
        // Chosen, not yet given to the items.
        QCOMPARE(_visualItems()->get(1)->property("altitudeMode").toInt(), frame.label == QLatin1String("MSL") ? 1 : 2);
        CLICK(QStringLiteral("applyMissionAltitudeFrameButton"));
        // A multirotor's takeoff takes it too.
        for (int i = 1; i < count; i++) {
            QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->get(i)->property("altitudeMode").toInt(), frame.mode, 5000);
        }
        QVERIFY(_plan()->property("dirty").toBool());
        // Given to this plan's items only: the frame new plans start with is unchanged.
        QCOMPARE(kept->rawValue().toInt(), keptBefore);
    }

    CLICK(QStringLiteral("saveMissionAltitudeFrameButton"));
    QTRY_COMPARE_WITH_TIMEOUT(kept->rawValue().toInt(), 3, 5000);
    QVERIFY(kept->userOverride());

    // A plan made after it starts above terrain, and so does its first waypoint.
    _clearPlan();
    STOP_IF_FAILED();
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QCOMPARE(_visualItems()->get(0)->property("altitudeMode").toInt(), 3);
    CLICK(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.5, 0.5));
    STOP_IF_FAILED();
    CLICK(QStringLiteral("planToolWaypoint"));
    const auto lastItem = [this]() { return _visualItems()->get(_visualItems()->count() - 1); };
    QTRY_VERIFY_WITH_TIMEOUT(_visualItems()->count() > 1 && lastItem()->property("command").toInt() == MAV_CMD_NAV_WAYPOINT, 15000);
    QObject* waypoint = lastItem();
    QCOMPARE(waypoint->property("altitudeMode").toInt(), 3);
    CLICK(QStringLiteral("missionItemHeader_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentIndex(), 0, 5000);
    _waitShown(QStringLiteral("missionAltitudeFrameCombo"));
    STOP_IF_FAILED();
    QCOMPARE(_item(QStringLiteral("missionAltitudeFrameCombo"))->property("currentText").toString(), QStringLiteral("AGL"));

    // Back to the launch-relative frame the cases before ran with.
    bringItemIntoView(_window, _item(QStringLiteral("missionAltitudeFrameCombo")));
    chooseInCombo(_window, _item(QStringLiteral("missionAltitudeFrameCombo")), QStringLiteral("HGT"));
    STOP_IF_FAILED();
    CLICK(QStringLiteral("saveMissionAltitudeFrameButton"));
    QTRY_COMPARE_WITH_TIMEOUT(kept->rawValue().toInt(), 1, 5000);
}

// The plan view opens an empty plan on the vehicle, wherever the map was before and
// with no map tiles to show there; a plan made elsewhere is warned of against where the
// vehicle stands.
void PlanViewTest::planViewOpensOnTheVehicle()
{
    QVERIFY(_fake);
    const QGeoCoordinate standing(45.4700, -73.7600, 30);
    // The vehicle's position fix, as its autopilot streams it.
    QTimer fixes;
    connect(&fixes, &QTimer::timeout, this, [this, standing]() {
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, 0,
                                                  int32_t(qRound64(standing.latitude() * 1e7)),
                                                  int32_t(qRound64(standing.longitude() * 1e7)), 30000, 0, 0, 0, 0, 0);
        _fake->finalize(message);
        _fake->sendMessage(message);
    });
    fixes.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid() && _vehicle->coordinate().distanceTo(standing) < 1, 15000);

    QObject* plan = _plan();
    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("containsItems").toBool(), 15000);
    QQuickItem* map = _item(QStringLiteral("planMap"));
    // Left far from the vehicle by the plans before.
    QVERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(standing) > 1000000);

    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planView"))->isVisible(), 15000);
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    QTRY_VERIFY2_WITH_TIMEOUT(map->property("center").value<QGeoCoordinate>().distanceTo(standing) < 50,
                              qPrintable(QStringLiteral("%1 m from the vehicle")
                                             .arg(map->property("center").value<QGeoCoordinate>().distanceTo(standing))),
                              15000);
    _picture(QStringLiteral("onTheVehicle"), _item(QStringLiteral("planView")));

    // A plan of another site, opened: its first item lies thousands of kilometres from the
    // vehicle, which the tool bar says.
    const QString spread = _writeSpreadPlan();
    QVERIFY(!spread.isEmpty());
    _openPlan(spread);
    STOP_IF_FAILED();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(QStringLiteral("planImplausibilityWarning"))->isVisible()
                                  && _text(QStringLiteral("planImplausibilityWarning")).contains(QStringLiteral("from the vehicle")),
                              qPrintable(_text(QStringLiteral("planImplausibilityWarning"))), 15000);
    fixes.stop();
}

// Download, Clear Plan and Clear Plan And Vehicle over edits that are on no vehicle ask
// first, saying so: No does nothing (nothing asked of the vehicle either); Yes goes on.
void PlanViewTest::downloadAndClearAskBeforeReplacingEdits_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Download") << "planDownloadButton";
    QTest::newRow("Clear Plan") << "planClearLocalItem";
    QTest::newRow("Clear Plan And Vehicle") << "planClearVehicleItem";
}

void PlanViewTest::downloadAndClearAskBeforeReplacingEdits()
{
    QFETCH(QString, entry);
    QVERIFY(_fake);
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 30000);
    // An edit that is on no vehicle: a waypoint clicked.
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.4, 0.55));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 15000);
    _click(QStringLiteral("planToolWaypoint"));
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("unsavedWork").toBool(), 15000);
    const int count = _visualItems()->count();
    // The vehicle holds a mission of one waypoint.
    FakeMissionPeer::Item waypoint;
    waypoint.command = MAV_CMD_NAV_WAYPOINT;
    waypoint.x = 47.3977;
    waypoint.y = 8.5456;
    waypoint.z = 30;
    _peer->setItems(MAV_MISSION_TYPE_MISSION, { waypoint });
    QSignalSpy cleared(_peer.get(), &FakeMissionPeer::cleared);
    const int downloads = _peer->requestListCount(MAV_MISSION_TYPE_MISSION);
    const auto request = [this, &entry]() {
        if (entry != QLatin1String("planDownloadButton")) {
            _click(QStringLiteral("planClearButton"));
        }
        _click(entry);
    };

    request();
    QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("replaceEditsDialog"))->property("opened").toBool(), 10000);
    QVERIFY2(_text(QStringLiteral("replaceEditsText")).contains(QStringLiteral("not on the vehicle")),
             qPrintable(_text(QStringLiteral("replaceEditsText"))));
    _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("No"));
    QCOMPARE(_visualItems()->count(), count);
    QVERIFY(plan->property("unsavedWork").toBool());
    QCOMPARE(_peer->requestListCount(MAV_MISSION_TYPE_MISSION), downloads);
    QVERIFY(!plan->property("syncInProgress").toBool());

    request();
    _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    if (entry == QLatin1String("planDownloadButton")) {
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 30000);
        QVERIFY(_peer->requestListCount(MAV_MISSION_TYPE_MISSION) > downloads);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
        if (entry == QLatin1String("planClearVehicleItem")) {
            QTRY_VERIFY_WITH_TIMEOUT(cleared.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 30000);
        } else {
            QCOMPARE(cleared.count(), 0);
        }
    }
    QCOMPARE(cleared.isEmpty(), entry != QLatin1String("planClearVehicleItem"));
}

// The vehicle takes the plan and then refuses it (PX4's words for a plane's plan without
// a landing); later it holds no mission and says it has another. The plan view keeps the
// refused plan, not on the vehicle, with the vehicle's words; it names no other station,
// as none showed itself; the upload is offered; a download asks first.
void PlanViewTest::refusedPlanKeptWhenTheVehicleHoldsAnother()
{
    QVERIFY(_fake);
    QObject* plan = _plan();
    _clearPlan();
    STOP_IF_FAILED();
    _centreMapOnTheVehicle();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.3, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 15000);
    _clickMap(QPointF(0.7, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 3, 15000);
    _click(QStringLiteral("planToolWaypoint"));
    const int count = _visualItems()->count();
    const QByteArray refusal("Mission rejected: Landing pattern required");
    QObject saying;
    connect(_peer.get(), &FakeMissionPeer::uploadComplete, &saying, [this, refusal](int type) {
        if (type != MAV_MISSION_TYPE_MISSION) {
            return;
        }
        mavlink_message_t message;
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        qstrncpy(text, refusal.constData(), sizeof(text));
        mavlink_msg_statustext_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_CRITICAL, text, 0, 0);
        _fake->finalize(message);
        _fake->sendMessage(message);
    });
    _click(QStringLiteral("planUploadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planVehicleRefusal")), QStringLiteral("Vehicle: ") + QString::fromLatin1(refusal), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), QStringLiteral("Refused by vehicle"), 15000);

    // The vehicle holds no mission now, and tells a new identity of it.
    _peer->setItems(MAV_MISSION_TYPE_MISSION, {});
    _peer->setOpaqueId(MAV_MISSION_TYPE_MISSION, _peer->opaqueId(MAV_MISSION_TYPE_MISSION) + 1000);
    const int requests = _peer->requestListCount(MAV_MISSION_TYPE_MISSION);
    _peer->sendMissionCurrent(0);
    QTRY_VERIFY_WITH_TIMEOUT(_peer->requestListCount(MAV_MISSION_TYPE_MISSION) > requests, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(_text(QStringLiteral("planNotice")).contains(QStringLiteral("plan is kept"))
                                  || _text(QStringLiteral("planNotice")).contains(QStringLiteral("refused, is kept")),
                              qPrintable(_text(QStringLiteral("planNotice"))), 60000);
    QVERIFY2(!_text(QStringLiteral("planNotice")).contains(QStringLiteral("another station")), qPrintable(_text(QStringLiteral("planNotice"))));
    QCOMPARE(_visualItems()->count(), count);
    QCOMPARE(_text(QStringLiteral("planVehicleRefusal")), QStringLiteral("Vehicle: ") + QString::fromLatin1(refusal));
    QCOMPARE(_text(QStringLiteral("planSyncState")), QStringLiteral("Refused by vehicle"));
    QVERIFY(_item(QStringLiteral("planUploadButton"))->property("highlighted").toBool());
    _picture(QStringLiteral("refusedPlanKept"), _item(QStringLiteral("planToolBar")));

    _click(QStringLiteral("planDownloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("replaceEditsDialog"))->property("opened").toBool(), 10000);
    QVERIFY2(_text(QStringLiteral("replaceEditsText")).contains(QStringLiteral("Replace it with the vehicle's plan")),
             qPrintable(_text(QStringLiteral("replaceEditsText"))));
    _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("No"));
    QCOMPARE(_visualItems()->count(), count);
    QVERIFY(plan->property("unsavedWork").toBool());
}

// What the tool bar said of the vehicle's plan goes with the plan it was said of: when
// another plan takes its place, and when the vehicle goes.
void PlanViewTest::staleNoticeGoesWithThePlan()
{
    QVERIFY(_fake);
    QObject* plan = _plan();
    QVERIFY2(!_text(QStringLiteral("planNotice")).isEmpty(), "no notice from the case before");
    _clearPlan();
    STOP_IF_FAILED();
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planNotice")), QString(), 10000);

    // Said again of an edited plan; then the vehicle goes.
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.45, 0.45));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 15000);
    _click(QStringLiteral("planToolWaypoint"));
    _peer->setOpaqueId(MAV_MISSION_TYPE_MISSION, _peer->opaqueId(MAV_MISSION_TYPE_MISSION) + 1000);
    _peer->sendMissionCurrent(0);
    QTRY_VERIFY2_WITH_TIMEOUT(_text(QStringLiteral("planNotice")).contains(QStringLiteral("this edited plan is kept")),
                              qPrintable(_text(QStringLiteral("planNotice"))), 60000);
    orvApp()->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("offline").toBool(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planNotice")), QString(), 10000);
    _picture(QStringLiteral("noticeGone"), _item(QStringLiteral("planToolBar")));
}

// Save As proposes the plan's own file, or no name when the plan has none; never the name
// of a plan saved or opened before. The name proposed is selected: what the operator types
// takes its place.
void PlanViewTest::saveAsProposesThePlansOwnName()
{
    // The name typed into the dialog, in place of the one proposed.
    QString typedName;
    const auto proposal = [this, &typedName]() {
        _click(QStringLiteral("planFileButton"));
        _click(QStringLiteral("planSaveAsItem"));
        QFileDialog* dialog = nullptr;
        QString name;
        typedName.clear();
        if (QTest::qWaitFor([&dialog]() { return (dialog = openDesktopFileDialog()) != nullptr; }, 15000)) {
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name = edit->text();
                // As the operator types, into the field that has the dialog's focus.
                QTest::qWaitFor([edit]() { return edit->hasFocus(); }, 5000);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("renamed"));
                typedName = edit->text();
            }
            // No name: nothing proposed.
            name = name.isEmpty() ? QString() : QDir(dialog->directory().absolutePath()).filePath(name);
            dialog->reject();
        }
        return name;
    };
    for (const QString& file : { QStringLiteral("survey-day.plan"), QStringLiteral("clicked.plan") }) {
        const QString path = QDir(_files.path()).filePath(file);
        _openPlan(path, false, -1);
        STOP_IF_FAILED();
        QCOMPARE(proposal(), path);
        QCOMPARE(typedName, QStringLiteral("renamed"));
        QTRY_VERIFY_WITH_TIMEOUT(!openDesktopFileDialog(), 15000);
    }
    _clearPlan();
    STOP_IF_FAILED();
    // A plan of its own, made after the clear: no file's name.
    _centreMapOnTheVehicle();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.3, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 15000);
    _click(QStringLiteral("planToolWaypoint"));
    QCOMPARE(proposal(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!openDesktopFileDialog(), 15000);
}

// A plan of 20,000 waypoints opened in place of a small one: on no frame that shows its
// name on the tool bar are the distance or the legs of the plan before shown; its own
// follow.
void PlanViewTest::largePlansNameComesWithItsFigures()
{
    QObject* plan = _plan();
    const QString small = QDir(_files.path()).filePath(QStringLiteral("clicked.plan"));
    if (plan->property("currentPlanFile").toString() != small) {
        _openPlan(small, false, -1);
        STOP_IF_FAILED();
    }
    auto* legs = qobject_cast<QmlObjectListModel*>(_mission()->property("simpleFlightPathSegments").value<QObject*>());
    QVERIFY(legs);
    QTRY_VERIFY_WITH_TIMEOUT(legs->count() > 0 && !_mission()->property("flightFiguresPending").toBool(), 15000);
    const QString smallDistance = _text(QStringLiteral("planMissionDistance"));
    const int smallLegs = legs->count();

    // The small plan's waypoints, repeated across a grid.
    QFile source(small);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QJsonObject json = QJsonDocument::fromJson(source.readAll()).object();
    QJsonObject mission = json.value(QStringLiteral("mission")).toObject();
    QJsonObject waypoint;
    for (const QJsonValue& item : mission.value(QStringLiteral("items")).toArray()) {
        if (item.toObject().value(QStringLiteral("command")).toInt() == MAV_CMD_NAV_WAYPOINT) {
            waypoint = item.toObject();
            break;
        }
    }
    QVERIFY(!waypoint.isEmpty());
    QJsonArray items;
    for (int i = 0; i < 20000; ++i) {
        QJsonObject item = waypoint;
        QJsonArray params = item.value(QStringLiteral("params")).toArray();
        params[4] = 47.30 + (i % 200) * 0.0005;
        params[5] = 8.50 + (i / 200) * 0.0005;
        item[QStringLiteral("params")] = params;
        item[QStringLiteral("doJumpId")] = i + 1;
        items.append(item);
    }
    mission[QStringLiteral("items")] = items;
    json[QStringLiteral("mission")] = mission;
    const QString big = QDir(_files.path()).filePath(QStringLiteral("twenty thousand.plan"));
    {
        QFile out(big);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }

    // Each frame drawn: what it showed.
    QStringList mixed;
    QObject watching;
    connect(_window, &QQuickWindow::frameSwapped, &watching, [&]() {
        if (_text(QStringLiteral("planFileName")) != QLatin1String("twenty thousand.plan")) {
            return;
        }
        if (_text(QStringLiteral("planMissionDistance")) == smallDistance) {
            mixed << QStringLiteral("distance");
        }
        if (legs->count() == smallLegs) {
            mixed << QStringLiteral("legs");
        }
    });
    _openPlan(big, false, -1);
    STOP_IF_FAILED();
    QTRY_VERIFY_WITH_TIMEOUT(!_mission()->property("flightFiguresPending").toBool() && legs->count() > smallLegs, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("planMissionDistance")) != smallDistance
                                 && !_text(QStringLiteral("planMissionDistance")).contains(QStringLiteral("\u2026")),
                             15000);
    _picture(QStringLiteral("largePlanFigures"), _item(QStringLiteral("planView")));
    mixed.removeDuplicates();
    QVERIFY2(mixed.isEmpty(), qPrintable(QStringLiteral("shown with the large plan's name: ") + mixed.join(QStringLiteral(", "))));
}

void PlanViewTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    QMutexLocker locker(&g_qmlMutex);
    QVERIFY2(g_qmlProblems.isEmpty(), qPrintable(g_qmlProblems.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        PlanViewTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "PlanViewTest.moc"

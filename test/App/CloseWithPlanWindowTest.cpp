// Closing the program's window through the X server (the request a window manager sends
// for the window's close button) while the plan view's plan holds work that exists
// nowhere else: first edited offline and not saved, then, with a fake PX4 quad on the
// program's own UDP port 14550, not uploaded to it either. The program asks first, saying
// what would be lost; Cancel, and a second close request, keep it running with the plan as
// it was; "Close Anyway" ends it. A plan that its own file or the vehicle holds is no work
// to lose: the window closes at once. Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Px4FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowCloseRequest.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"

#include <QGeoCoordinate>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr double kLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
} // namespace

using WindowCloseRequest::kStillRunning;
using WindowCloseRequest::requestWindowClose;
using WindowCloseRequest::runProgram;

class CloseWithPlanWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closeAsksWhileThePlanHoldsWork_data();
    void closeAsksWhileThePlanHoldsWork();
    void closeAtOnceWhenThePlanIsHeldElsewhere_data();
    void closeAtOnceWhenThePlanIsHeldElsewhere();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    QString _text(const QString& name) const { return _object(name) ? _object(name)->property("text").toString() : QString(); }
    void _click(const QString& name);
    void _clickMap(const QPointF& fraction);
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _items() const;
    // The plan's items' positions, the mission start's aside.
    QList<QGeoCoordinate> _positions() const;
    // A take-off and a waypoint clicked on the plan view's map.
    void _editPlan();
    // The fake quad on the auto-connect port, once the program has its parameters and plan.
    void _connectVehicle();
    QObject* _question() const { return _object(QStringLiteral("closeQuestionDialog")); }
    bool _questionShown() const { return _question() && _question()->property("visible").toBool(); }
    // The window back on the screen after a run that closed it.
    void _showAgain();

    QQuickWindow*                        _window = nullptr;
    QTemporaryDir                        _files;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer>     _peer;
};

void CloseWithPlanWindowTest::_click(const QString& name)
{
    acceptMessageDialogs();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    clickItemInView(_window, _item(name));
}

void CloseWithPlanWindowTest::_clickMap(const QPointF& fraction)
{
    acceptMessageDialogs();
    QVERIFY(clickMapAt(_window, _item(QStringLiteral("planMap")), fraction).isValid());
}

QmlObjectListModel* CloseWithPlanWindowTest::_items() const
{
    QObject* mission = _plan()->property("missionController").value<QObject*>();
    return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
}

QList<QGeoCoordinate> CloseWithPlanWindowTest::_positions() const
{
    QList<QGeoCoordinate> positions;
    for (int i = 1; i < _items()->count(); i++) {
        positions << _items()->get(i)->property("coordinate").value<QGeoCoordinate>();
    }
    return positions;
}

void CloseWithPlanWindowTest::_editPlan()
{
    if (_items()->count() == 1) {
        _click(QStringLiteral("planToolTakeoff"));
        _clickMap(QPointF(0.4, 0.6));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 2, 15000);
    }
    const int before = _items()->count();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.2 + 0.15 * (before - 1), 0.3));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), before + 1, 15000);
    _click(QStringLiteral("planToolWaypoint"));   // put down again
}

void CloseWithPlanWindowTest::_connectVehicle()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    addParametersReadOfEveryPx4(*_params);
    _peer = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == 1, 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("offline").toBool() && !_plan()->property("syncInProgress").toBool(), 30000);
    acceptMessageDialogs();
}

void CloseWithPlanWindowTest::_showAgain()
{
    if (!_window->isVisible()) {
        _window->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(_window, 15000));
}

void CloseWithPlanWindowTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("The close request goes through an X server (run-window-test.sh gives one)");
    }
    QVERIFY(_files.isValid());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // The plan view from the main tool bar, its plan edited before any vehicle is there.
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_plan(), 15000);
    QVERIFY(_plan()->property("offline").toBool());
    // The map at street scale where the quad will stand, once it takes clicks.
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(kLatitude, kLongitude)));
    map->setProperty("zoomLevel", 17);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 17.0, 10000);
    _editPlan();
}

void CloseWithPlanWindowTest::cleanupTestCase()
{
    acceptMessageDialogs();
}

void CloseWithPlanWindowTest::closeAsksWhileThePlanHoldsWork_data()
{
    QTest::addColumn<bool>("online");        // the quad connected by then (it stays)
    QTest::addColumn<QString>("answer");     // the question's button pressed, or "" for a second request
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("said");       // what the question begins with

    const QString unsaved = QStringLiteral("The plan has unsaved changes.");
    const QString notOnVehicle = QStringLiteral("The plan has changes that are not on the vehicle.");
    // In this order: the quad joins for the rows after the offline ones.
    QTest::newRow("offline, cancel keeps the program and the plan") << false << "Cancel" << false << unsaved;
    QTest::newRow("offline, a second close request keeps asking") << false << "" << false << unsaved;
    QTest::newRow("offline, confirmed") << false << "Close Anyway" << true << unsaved;
    QTest::newRow("not uploaded, cancel keeps the program and the plan") << true << "Cancel" << false << notOnVehicle;
    QTest::newRow("not uploaded, confirmed") << true << "Close Anyway" << true << notOnVehicle;
}

void CloseWithPlanWindowTest::closeAsksWhileThePlanHoldsWork()
{
    QFETCH(bool, online);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QFETCH(QString, said);
    if (online && !_fake) {
        _connectVehicle();
    }
    QCOMPARE(_plan()->property("offline").toBool(), !online);
    QVERIFY(_plan()->property("unsavedWork").toBool());
    const QList<QGeoCoordinate> planned = _positions();
    QCOMPARE(planned.count(), 2);

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QString text;
    QString title;
    const int status = runProgram([&]() {
        QVERIFY(requestWindowClose(_window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(_questionShown(), 15000);
        QVERIFY(_window->isVisible());
        text = _text(QStringLiteral("closeQuestionText"));
        title = _question()->property("title").toString();
        // The window's root item: the contents with the question above them.
        QQuickItem* root = _window->contentItem();
        while (root->parentItem()) {
            root = root->parentItem();
        }
        QVERIFY(!takePicture(root, QStringLiteral("closeWithPlan_%1.png").arg(online ? QStringLiteral("notUploaded") : QStringLiteral("offline")))
                     .isNull());
        if (answer.isEmpty()) {
            QVERIFY(requestWindowClose(_window->winId()));
            // Long enough for the second request to arrive; the question stays.
            QTest::qWait(1000);
            QVERIFY(_questionShown());
            answer = QStringLiteral("Cancel");
        }
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = buttonWithText(_question()->property("footer").value<QQuickItem*>(), answer)));
        clickItem(_window, button);
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(!_window->isVisible(), 15000);
        } else {
            QTRY_VERIFY(!_questionShown());
            // Long enough for a close on its way to arrive.
            QTest::qWait(1000);
        }
    }, ends ? 30000 : 0);

    QCOMPARE(title, QStringLiteral("Unsaved Plan"));
    QCOMPARE(text, QStringLiteral("%1 Closing %2 now loses this work. Close anyway?").arg(said, QCoreApplication::applicationName()));
    if (ends) {
        QCOMPARE(status, 0);
        QCOMPARE(lastClosed.count(), 1);
        _showAgain();
        return;
    }
    QCOMPARE(status, kStillRunning);
    QCOMPARE(lastClosed.count(), 0);
    QVERIFY(_window->isVisible());
    // The plan as it was, its work still unsaved.
    QCOMPARE(_positions(), planned);
    QVERIFY(_plan()->property("unsavedWork").toBool());
    QVERIFY(_item(QStringLiteral("planView"))->isVisible());
}

void CloseWithPlanWindowTest::closeAtOnceWhenThePlanIsHeldElsewhere_data()
{
    QTest::addColumn<QString>("heldBy");
    QTest::addColumn<QString>("state");      // the plan tool bar's word for it

    QTest::newRow("its own file") << "file" << "Not uploaded";
    QTest::newRow("the vehicle") << "vehicle" << "In sync with vehicle";
}

void CloseWithPlanWindowTest::closeAtOnceWhenThePlanIsHeldElsewhere()
{
    QFETCH(QString, heldBy);
    QFETCH(QString, state);
    if (!_fake) {
        _connectVehicle();
    }
    // New work first, then put where it is held.
    _editPlan();
    QVERIFY(_plan()->property("unsavedWork").toBool());
    if (heldBy == QLatin1String("file")) {
        const QString path = QDir(_files.path()).filePath(QStringLiteral("kept.plan"));
        QFile::remove(path);
        _click(QStringLiteral("planFileButton"));
        _click(QStringLiteral("planSaveAsItem"));
        chooseInFileDialog(path);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    } else {
        QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
        _click(QStringLiteral("planUploadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("unsavedWork").toBool(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planSyncState")), state, 15000);

    QSignalSpy closing(_window, SIGNAL(closing(QQuickCloseEvent*)));
    bool asked = false;
    const int status = runProgram([&]() {
        QVERIFY(requestWindowClose(_window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(!_window->isVisible(), 15000);
        asked = _questionShown();
    }, 30000);
    QCOMPARE(status, 0);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!asked);
    _showAgain();
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        CloseWithPlanWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "CloseWithPlanWindowTest.moc"

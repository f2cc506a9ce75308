// The landing patterns as the operator makes them in the running program: the main tool
// bar's Plan button, the plan view's pattern menu (the fixed-wing landings while the plan
// is for a plane, the VTOL ones while it is for a VTOL), the pattern's editor asking for
// its landing point, a click on the map placing it, the pattern on the map and its
// editor; then the plan saved and opened again with every pattern in it. A pattern that
// needs the vehicle's parameters says, in the message area, that they are missing.
//
// The cases run in order on one program. run-window-test.sh starts it as the test user
// on an X server of its own, in a network namespace of its own; SKYLOOM_PICTURES_DIR is
// the folder for the pictures.

#include "AppSettings.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/qml/")) || message.contains(QLatin1String("ReferenceError"))
            || message.contains(QLatin1String("TypeError")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

class LandingPatternViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planViewFromTheMainToolBar();
    void patternFromTheMenu_data();
    void patternFromTheMenu();
    void savedPlanOpensWithItsPatterns();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const
    {
        return findInWindow(_window, name);
    }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    void _waitShown(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    }
    void _click(const QString& name)
    {
        acceptMessageDialogs();
        _waitShown(name);
        QQuickItem* item = _item(name);
        QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
        clickItem(_window, item);
    }
    void _clickMap(const QPointF& fraction)
    {
        _waitShown(QStringLiteral("planMap"));
        QQuickItem* map = _item(QStringLiteral("planMap"));
        acceptMessageDialogs();
        const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
        QTest::qWait(50);
    }
    void _picture(const QString& name, QQuickItem* item);
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    // Waits for the main window's message area to show a text holding match; other
    // messages are dismissed on the way. A dialog holding it does not count: the text is
    // meant for the message area. Every text seen is added to seen.
    bool _messageAreaSays(const QString& match, int msecs, QStringList* seen);
    QObject* _mission() const { return _plan()->property("missionController").value<QObject*>(); }
    QmlObjectListModel* _visualItems() const
    {
        return qobject_cast<QmlObjectListModel*>(_mission()->property("visualItems").value<QObject*>());
    }

    QQuickWindow* _window = nullptr;
    QTemporaryDir _files;
    QStringList   _made;   // class names of the patterns made, in order
    // The plans saved so far, with the patterns each holds.
    QList<QPair<QString, QStringList>> _saved;
    QPair<QString, QStringList> _saveCurrent();
};

void LandingPatternViewTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(300);
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("landingPattern_%1.png").arg(name));
    QVERIFY2(!picture.isNull(), qPrintable(name));
    QVERIFY2(coloursOver(picture, _window, item, 3) > 4, qPrintable(name));
}

void LandingPatternViewTest::initTestCase()
{
    QVERIFY(_files.isValid());
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void LandingPatternViewTest::planViewFromTheMainToolBar()
{
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    QVERIFY(_plan()->property("offline").toBool());
}

void LandingPatternViewTest::patternFromTheMenu_data()
{
    QTest::addColumn<int>("vehicleType");       // the offline-editing vehicle class
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("markers");   // of the map visual, once placed
    QTest::addColumn<QString>("editorText");    // an object of the placed pattern's editor
    QTest::addColumn<QString>("warning");       // said in the message area once placed; empty: nothing checked

    QTest::newRow("fixed wing landing") << 1 << "planLandingPattern_FixedWingLanding" << "FixedWingLandingComplexItem"
                                        << QStringList{ "fwLoiterMarker", "fwLandMarker", "fwLoiterCircle" } << "glideSlopeField"
                                        << QString();
    // Its distance may be remembered from an earlier flight of this user: no warning is sure.
    QTest::newRow("target landing") << 1 << "planLandingPattern_FWTargetLanding" << "FixedWingTargetLanding"
                                    << QStringList{ "targetStartMarker", "targetLandMarker", "targetDescentPath" }
                                    << "pitchAngleField" << QString();
    QTest::newRow("VTOL landing") << 20 << "planLandingPattern_VTOLLanding" << "VTOLLandingComplexItem"
                                  << QStringList{ "vtolOrbitMarker", "vtolLandMarker", "vtolOrbitCircle" } << "orbitClockwiseCheck"
                                  << QString();
    QTest::newRow("straight landing") << 20 << "planLandingPattern_StraightLanding" << "StraightLandingComplexItem"
                                      << QStringList{ "straightDescentStartMarker", "straightDescentEndMarker", "straightLandMarker" }
                                      << "descentEndAltitudeField"
                                      << "Warning: parameters missing, unable to determine required landing pattern distance.";
}

void LandingPatternViewTest::patternFromTheMenu()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, menuEntry);
    QFETCH(QString, className);
    QFETCH(QStringList, markers);
    QFETCH(QString, editorText);
    QFETCH(QString, warning);

    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    if (app->offlineEditingVehicleType()->rawValue().toInt() != vehicleType && !_made.isEmpty()) {
        // A plan keeps its vehicle's type once it has items: the plan so far is saved
        // and a new one begun for the other kind of vehicle.
        _saved << _saveCurrent();
        QMetaObject::invokeMethod(_plan(), "removeAll");
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    }
    app->offlineEditingVehicleType()->setRawValue(vehicleType);
    QObject* vehicle = _plan()->property("controllerVehicle").value<QObject*>();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->property(vehicleType == 1 ? "fixedWing" : "vtol").toBool(), true, 15000);

    QmlObjectListModel* items = _visualItems();
    const int before = items->count();
    _click(QStringLiteral("planToolPattern"));
    _click(menuEntry);
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    QObject* pattern = items->get(before);
    QCOMPARE(QString::fromLatin1(pattern->metaObject()->className()), className);
    QTRY_VERIFY_WITH_TIMEOUT(pattern->property("isCurrentItem").toBool(), 15000);
    QVERIFY(!pattern->property("landingCoordSet").toBool());

    // The editor asks for the landing point, and so does the map.
    const QString editor = QStringLiteral("missionItemEditor_%1").arg(before);
    _waitShown(editor);
    // The prompt of this pattern's own map visual.
    QObject* visual = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((visual = _object(QStringLiteral("missionItemVisual_%1").arg(before))) != nullptr, 15000);
    QObject* prompt = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((prompt = findNamed(visual, QStringLiteral("landingPlacingPrompt"))) != nullptr
                                 && prompt->property("visible").toBool(), 15000);
    QCOMPARE(prompt->property("text").toString(), QStringLiteral("Click on map to set Landing location"));
    _picture(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + QStringLiteral("_placing"), _item(editor));

    _clickMap(QPointF(0.6, 0.5));
    QTRY_VERIFY_WITH_TIMEOUT(pattern->property("landingCoordSet").toBool(), 15000);
    if (!warning.isEmpty()) {
        QStringList seen;
        QVERIFY2(_messageAreaSays(warning, 15000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
    }
    QVERIFY(pattern->property("landingCoordinate").value<QGeoCoordinate>().isValid());
    QVERIFY(pattern->property("loiterCoordinate").value<QGeoCoordinate>().isValid());
    QTRY_VERIFY_WITH_TIMEOUT(pattern->property("readyForSaveState").toInt() != 2, 15000);
    for (const QString& marker : markers) {
        QTRY_VERIFY2_WITH_TIMEOUT(_object(marker) && _object(marker)->property("visible").toBool(), qPrintable(marker), 15000);
    }
    QObject* editorItem = _object(editor);
    QVERIFY(editorItem);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(editorItem, editorText) && findNamed(editorItem, editorText)->property("visible").toBool(),
                             15000);
    _picture(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), _item(QStringLiteral("planMap")));
    _made << className;
}

bool LandingPatternViewTest::_messageAreaSays(const QString& match, int msecs, QStringList* seen)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        if (dialog && dialog->property("visible").toBool()) {
            const QString text = dialog->property("text").toString();
            *seen << QStringLiteral("dialog: ") + text;
            if (text.contains(match)) {
                return false;
            }
            QMetaObject::invokeMethod(dialog, "accept");
            // A click on the message area now would land outside the next dialog and close
            // it unread.
            QTest::qWait(50);
            continue;
        }
        QQuickItem* area = _item(QStringLiteral("messageArea"));
        const QString shown = area ? area->property("shownText").toString() : QString();
        if (!shown.isEmpty() && !seen->contains(shown)) {
            *seen << shown;
        }
        if (shown.contains(match)) {
            return true;
        }
        QQuickItem* dismiss = _item(QStringLiteral("dismissMessage"));
        if (!shown.isEmpty() && dismiss && dismiss->isVisible()) {
            clickItem(_window, dismiss);
        }
        QTest::qWait(50);
    }
    return false;
}

QPair<QString, QStringList> LandingPatternViewTest::_saveCurrent()
{
    const QString file = _files.filePath(QStringLiteral("landings%1.plan").arg(_saved.count()));
    QString saved;
    QMetaObject::invokeMethod(_plan(), "saveToFile", Q_RETURN_ARG(QString, saved), Q_ARG(QString, file), Q_ARG(bool, false));
    const QPair<QString, QStringList> result(file, _made);
    _made.clear();
    return result;
}

void LandingPatternViewTest::savedPlanOpensWithItsPatterns()
{
    _saved << _saveCurrent();
    QCOMPARE(_saved.count(), 2);
    for (const auto& plan : _saved) {
        QVERIFY2(QFileInfo::exists(plan.first), qPrintable(plan.first));
        QMetaObject::invokeMethod(_plan(), "removeAll");
        QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
        bool loaded = false;
        QMetaObject::invokeMethod(_plan(), "loadFromFile", Q_RETURN_ARG(bool, loaded), Q_ARG(QString, plan.first));
        QVERIFY(loaded);
        QmlObjectListModel* items = _visualItems();
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), 1 + plan.second.count(), 15000);
        for (int i = 0; i < plan.second.count(); i++) {
            QObject* pattern = items->get(i + 1);
            QCOMPARE(QString::fromLatin1(pattern->metaObject()->className()), plan.second[i]);
            QVERIFY(pattern->property("landingCoordSet").toBool());
            QVERIFY(pattern->property("landingCoordinate").value<QGeoCoordinate>().isValid());
        }
        _picture(QStringLiteral("reopened_%1").arg(QFileInfo(plan.first).baseName()), _item(QStringLiteral("planMap")));
    }
}

void LandingPatternViewTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    QMutexLocker locker(&g_qmlMutex);
    QVERIFY2(g_qmlProblems.isEmpty(), qPrintable(g_qmlProblems.join('\n')));
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        LandingPatternViewTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "LandingPatternViewTest.moc"

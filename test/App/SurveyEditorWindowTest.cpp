// The survey editor's warnings in the running program: the plan view reached with the
// main tool bar's Plan button, a survey added from the tool strip's pattern menu, and its
// area reshaped by dragging the corner handles on the map as the operator does. A corner
// dragged across the opposite side makes the outline cross itself: the area turns red,
// loses its transects and the editor says why. A corner pulled into the area makes a
// notch that the transects fly straight across: the editor says by how much the flight
// leaves the area; split into convex pieces, the flight from one piece to the next still
// crosses the notch, and the editor says so. The spacing slider pulled to its end leaves a single transect, and the
// editor says so. The camera's grid offers the plan view's range of default altitudes,
// the orientation wherever the camera leaves it open, and nothing about altitude for a
// boat. A corridor scan planned for a VTOL offers terrain following only in the advanced
// interface.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AppSettings.h"
#include "MAVLinkLib.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "PlanViewSettings.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QColor>
#include <QGeoCoordinate>
#include <QQuickWindow>
#include <QtTest>

class SurveyEditorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void surveyFromThePlanView();
    void crossedOutlineIsRefused();
    void notchFlownAcrossIsReported();
    void flightBetweenPiecesIsReported();
    void spacingAtZeroIsReported();
    void distanceSliderSpansTheDefaultAltitudes();
    void orientationWithTheManualEntry();
    void boatSurveyHasNoAltitude();
    void vtolCorridorFollowsTerrainInTheAdvancedInterface();

private:
    QObject* _object(const QString& name) const
    {
        return findInWindow(_window, name);
    }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    void _waitShown(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000);
    }
    void _click(const QString& name)
    {
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    QPointF _centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    // Drags the named corner handle by the mouse to a point of the window, in steps.
    void _dragHandle(const QString& name, const QPointF& to);
    QPointF _handle(int vertex)
    {
        const QString name = QStringLiteral("surveyVertex_%1").arg(vertex);
        [&]() { _waitShown(name); }();
        return _item(name) ? _centre(_item(name)) : QPointF();
    }
    void _picture(const QString& name)
    {
        QTest::qWait(200);
        const QImage picture = takePicture(_window->contentItem(), QStringLiteral("surveyEditor_%1.png").arg(name));
        QVERIFY2(!picture.isNull(), qPrintable(name));
    }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _visualItems() const
    {
        QObject* mission = _plan()->property("missionController").value<QObject*>();
        return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
    }

    QQuickWindow* _window = nullptr;
    QObject*      _survey = nullptr;
    // The corners' handles where the survey was made.
    QList<QPointF> _corners;
};

void SurveyEditorWindowTest::_dragHandle(const QString& name, const QPointF& to)
{
    _waitShown(name);
    const QPointF from = _centre(_item(name));
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(_window, (from + (to - from) * (step / 12.0)).toPoint(), 15);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 15);
    QTest::qWait(100);
}

void SurveyEditorWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

// The Plan button, then the pattern menu's survey: a rectangle over the view with a handle
// on each corner, transects laid, no warning.
void SurveyEditorWindowTest::surveyFromThePlanView()
{
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    _survey = _visualItems()->get(before);
    QCOMPARE(QString::fromLatin1(_survey->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    _waitShown(QStringLiteral("surveyCameraCalcGrid"));
    QVERIFY(!_survey->property("visualTransectPoints").toList().isEmpty());
    for (int vertex = 0; vertex < 4; ++vertex) {
        _corners << _handle(vertex);
    }
    for (const char* warning : { "surveyAreaCrossesItself", "surveyPathOutsideArea", "surveySpacingTooSmall" }) {
        QVERIFY2(!_shown(QLatin1String(warning)), warning);
    }
    QCOMPARE(_item(QStringLiteral("surveyArea"))->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor(QStringLiteral("#33cc66")));
}

// Corner 2 dragged past corner 3 along the same side: two edges cross. The area is drawn
// red with no transects, the editor says why, and the survey is not ready for the plan.
// Dragged back, the transects return and the warning goes.
void SurveyEditorWindowTest::crossedOutlineIsRefused()
{
    QVERIFY(_survey);
    const QPointF beyond = _corners[3] + (_corners[3] - _corners[2]) * 0.3;
    _dragHandle(QStringLiteral("surveyVertex_2"), beyond);
    QTRY_VERIFY_WITH_TIMEOUT(_survey->property("areaCrossesItself").toBool(), 10000);
    _waitShown(QStringLiteral("surveyAreaCrossesItself"));
    QVERIFY(_survey->property("visualTransectPoints").toList().isEmpty());
    QCOMPARE(_survey->property("readyForSaveState").toInt(), 2 /* NotReadyForSaveData */);
    QVERIFY(_survey->property("readyForUploadText").toString().contains(QStringLiteral("crosses itself")));
    QCOMPARE(_item(QStringLiteral("surveyArea"))->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor(Qt::red));
    _picture(QStringLiteral("crossedOutline"));

    _dragHandle(QStringLiteral("surveyVertex_2"), _corners[2]);
    QTRY_VERIFY_WITH_TIMEOUT(!_survey->property("areaCrossesItself").toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyAreaCrossesItself")), 10000);
    QVERIFY(!_survey->property("visualTransectPoints").toList().isEmpty());
    QCOMPARE(_survey->property("readyForSaveState").toInt(), 0 /* ReadyForSave */);
}

// Corner 1 pulled past the middle of the area makes a notch; with the angle typed in as
// 135 degrees the transects run along the diagonal and across the notch. The editor gives the length outside the area
// and the longest stretch, as the survey measured them.
void SurveyEditorWindowTest::notchFlownAcrossIsReported()
{
    QVERIFY(_survey);
    // Past the middle toward corner 3: the sides from corner 0 and to corner 2 fold in.
    const QPointF middle = (_corners[0] + _corners[2]) / 2;
    _dragHandle(QStringLiteral("surveyVertex_1"), middle + (_corners[3] - middle) * 0.3);
    typeIntoField(_window, _item(QStringLiteral("surveyGridAngle")), QStringLiteral("135"));
    QTRY_COMPARE_WITH_TIMEOUT(_survey->property("gridAngle").value<QObject*>()->property("rawValue").toDouble(), 135.0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_survey->property("transectsOutsideArea").toDouble() > 1.0, 10000);
    _waitShown(QStringLiteral("surveyPathOutsideArea"));
    const QString text = _item(QStringLiteral("surveyPathOutsideArea"))->property("text").toString();
    QVERIFY2(text.contains(QStringLiteral("leaves the survey area")), qPrintable(text));
    const QString total = QString::number(qRound(_survey->property("transectsOutsideArea").toDouble()));
    QVERIFY2(text.contains(total + QStringLiteral(" m")), qPrintable(text + QStringLiteral(" / ") + total));
    // In plain figures, never an exponent.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\de[+-]?\\d"))), qPrintable(text));
    _picture(QStringLiteral("notch"));

    _dragHandle(QStringLiteral("surveyVertex_1"), _corners[1]);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyPathOutsideArea")), 10000);
    QCOMPARE(_survey->property("transectsOutsideArea").toDouble(), 0.0);
}

// The same notch with the area split into convex pieces: no transect crosses it, but the
// flight from the last transect of one piece to the first of the next does. The editor
// gives what of the flight between transects runs outside the area, as the survey
// measured it.
void SurveyEditorWindowTest::flightBetweenPiecesIsReported()
{
    QVERIFY(_survey);
    QObject* split = _survey->property("splitConcavePolygons").value<QObject*>();
    QObject* angle = _survey->property("gridAngle").value<QObject*>();
    QVERIFY(split && angle);
    const QVariant angleBefore = angle->property("rawValue");
    const QPointF middle = (_corners[0] + _corners[2]) / 2;
    _dragHandle(QStringLiteral("surveyVertex_1"), middle + (_corners[3] - middle) * 0.3);
    // The editor has no control for the split; transects running north, across the pieces'
    // common side.
    angle->setProperty("rawValue", 0.0);
    split->setProperty("rawValue", true);
    QTRY_VERIFY_WITH_TIMEOUT(_survey->property("pathOutsideArea").toDouble() > 1.0, 10000);
    QCOMPARE(_survey->property("transectsOutsideArea").toDouble(), 0.0);
    _waitShown(QStringLiteral("surveyPathOutsideArea"));
    const QString text = _item(QStringLiteral("surveyPathOutsideArea"))->property("text").toString();
    QVERIFY2(text.contains(QStringLiteral("between transects")), qPrintable(text));
    const QString total = QString::number(qRound(_survey->property("pathOutsideArea").toDouble()));
    QVERIFY2(text.contains(total + QStringLiteral(" m")), qPrintable(text + QStringLiteral(" / ") + total));
    _picture(QStringLiteral("flightBetweenPieces"));

    split->setProperty("rawValue", false);
    angle->setProperty("rawValue", angleBefore);
    _dragHandle(QStringLiteral("surveyVertex_1"), _corners[1]);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyPathOutsideArea")), 10000);
    QCOMPARE(_survey->property("pathOutsideArea").toDouble(), 0.0);
}

// The spacing slider pulled all the way down: one transect through the middle, and the
// editor says that is all the spacing allows.
void SurveyEditorWindowTest::spacingAtZeroIsReported()
{
    QVERIFY(_survey);
    QQuickItem* slider = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((slider = _item(QStringLiteral("cameraCalcSlider_Spacing"))) && slider->isVisible(), 15000);
    QVERIFY(slideItem(_window, slider, -1.0));
    QObject* calc = _survey->property("cameraCalc").value<QObject*>();
    QTRY_COMPARE_WITH_TIMEOUT(calc->property("adjustedFootprintSide").value<QObject*>()->property("rawValue").toDouble(), 0.0, 10000);
    _waitShown(QStringLiteral("surveySpacingTooSmall"));
    QVERIFY(_survey->property("spacingBelowMinimum").toBool());
    _picture(QStringLiteral("spacingZero"));
}

// The camera grid's distance slider runs over the plan view's minimum and maximum default
// mission altitudes, and follows them when they change.
void SurveyEditorWindowTest::distanceSliderSpansTheDefaultAltitudes()
{
    QVERIFY(_survey);
    QObject* calc = _survey->property("cameraCalc").value<QObject*>();
    QMetaObject::invokeMethod(calc, [calc]() {
        calc->property("cameraName").value<QObject*>()->setProperty("rawValue", calc->property("manualCameraName"));
    });
    QQuickItem* slider = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((slider = _item(QStringLiteral("cameraCalcSlider_Altitude"))) && slider->isVisible(), 15000);
    PlanViewSettings* planView = orvApp()->toolbox()->settingsManager()->planViewSettings();
    QCOMPARE(slider->property("from").toDouble(), planView->defaultMissionItemAltitudeMin()->rawValue().toDouble());
    QCOMPARE(slider->property("to").toDouble(), planView->defaultMissionItemAltitudeMax()->rawValue().toDouble());

    const QVariant maximum = planView->defaultMissionItemAltitudeMax()->rawValue();
    planView->defaultMissionItemAltitudeMax()->setRawValue(300.0);
    QTRY_COMPARE_WITH_TIMEOUT(slider->property("to").toDouble(), 300.0, 10000);
    planView->defaultMissionItemAltitudeMax()->setRawValue(maximum);
    QTRY_COMPARE_WITH_TIMEOUT(slider->property("to").toDouble(), maximum.toDouble(), 10000);
}

// The manual entry leaves the orientation open: landscape or portrait can be chosen.
void SurveyEditorWindowTest::orientationWithTheManualEntry()
{
    QVERIFY(_survey);
    QObject* calc = _survey->property("cameraCalc").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(calc->property("isManualCamera").toBool(), 10000);
    QVERIFY(!calc->property("fixedOrientation").value<QObject*>()->property("rawValue").toBool());
    _waitShown(QStringLiteral("cameraCalcLandscape"));
    _waitShown(QStringLiteral("cameraCalcPortrait"));
    _click(QStringLiteral("cameraCalcPortrait"));
    QTRY_VERIFY_WITH_TIMEOUT(!calc->property("landscape").value<QObject*>()->property("rawValue").toBool(), 10000);
    _click(QStringLiteral("cameraCalcLandscape"));
    QTRY_VERIFY_WITH_TIMEOUT(calc->property("landscape").value<QObject*>()->property("rawValue").toBool(), 10000);
}

// A boat planned offline: its survey's grid has no altitude, altitude mode or trigger
// distance, only the spacing, and the value set is the ground resolution.
void SurveyEditorWindowTest::boatSurveyHasNoAltitude()
{
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    const QVariant vehicleType = app->offlineEditingVehicleType()->rawValue();
    QMetaObject::invokeMethod(_plan(), "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("surveyCameraCalcGrid")), 15000);
    app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_SURFACE_BOAT));
    QObject* vehicle = _plan()->property("controllerVehicle").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->property("boat").toBool(), 15000);

    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    QObject* survey = _visualItems()->get(before);
    QObject* calc = survey->property("cameraCalc").value<QObject*>();
    _waitShown(QStringLiteral("surveyCameraCalcGrid"));
    QTRY_VERIFY_WITH_TIMEOUT(calc->property("isManualCamera").toBool(), 10000);
    _waitShown(QStringLiteral("cameraCalcSlider_Spacing"));
    for (const char* hidden : { "cameraCalcSlider_Altitude", "cameraCalcAltitudeMode", "cameraCalcSlider_Trigger Distance" }) {
        QVERIFY2(!_shown(QLatin1String(hidden)), hidden);
    }
    QVERIFY(!calc->property("valueSetIsDistance").value<QObject*>()->property("rawValue").toBool());
    _picture(QStringLiteral("boat"));

    QMetaObject::invokeMethod(_plan(), "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    app->offlineEditingVehicleType()->setRawValue(vehicleType);
}

// A VTOL planned offline: its corridor's terrain page offers terrain following only while
// the advanced interface is on.
void SurveyEditorWindowTest::vtolCorridorFollowsTerrainInTheAdvancedInterface()
{
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    const QVariant vehicleType = app->offlineEditingVehicleType()->rawValue();
    const bool advanced = plugin->showAdvancedUI();
    plugin->setShowAdvancedUI(false);
    app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_VTOL_QUADROTOR));
    QObject* vehicle = _plan()->property("controllerVehicle").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->property("vtol").toBool(), 15000);

    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternCorridorScan"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    _click(QStringLiteral("corridorTabTerrain"));
    _waitShown(QStringLiteral("corridorFollowTerrain"));
    QVERIFY(!_item(QStringLiteral("corridorFollowTerrain"))->isEnabled());
    plugin->setShowAdvancedUI(true);
    QVERIFY(plugin->showAdvancedUI());
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("corridorFollowTerrain"))->isEnabled(), 10000);
    _picture(QStringLiteral("vtolCorridorTerrain"));

    plugin->setShowAdvancedUI(advanced);
    QMetaObject::invokeMethod(_plan(), "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    app->offlineEditingVehicleType()->setRawValue(vehicleType);
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        SurveyEditorWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "SurveyEditorWindowTest.moc"

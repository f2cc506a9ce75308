/*
 * Checks the object that QML code uses for shared values and helpers: the map position and zoom
 * with their delayed reload, stored settings, view flags, constants, coordinate texts and
 * anti-aliasing. Most tests create a global with null arguments and never call setToolbox, which
 * exercises its behaviour without one. The settings store is shared by the whole run, and a global
 * writes its map position there when it is destroyed, so the order of the tests matters to those
 * that depend on a start position.
 */
#include "OrvaneQmlGlobal.h"

#include "AppSettings.h"
#include "SettingsManager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class OrvaneQmlGlobalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartPosition();
    void samePositionEmitsNothing();
    void newPositionReloadsTwiceAfterQuietPeriod();
    void changesInQuickSuccessionReloadOnce();
    void altitudeOnlyInImmediateSignal();
    void positionSavedAtDestruction();
    void globalSettings();
    void flags();
    void constants();
    void dmsArray();
    void linesIntersect_data();
    void linesIntersect();
    void distanceBearingOfEqualPoints();
    void altitudeModeTexts_data();
    void altitudeModeTexts();
    void antiAliasingFallbacks();
    void mockLinksDoNothing();

private:
    // Holds the settings file and serves as HOME; QTemporaryDir deletes it together with this
    // object.
    QTemporaryDir _dir;
};

void OrvaneQmlGlobalTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    qputenv("HOME", _dir.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("QmlGlobalTest"));
    // setPath() here applies to the INI format, so that format also has to be the default for
    // QSettings() to land in the temporary folder. All of this must happen before the first global
    // is created.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    QSettings().clear();
}

void OrvaneQmlGlobalTest::firstStartPosition()
{
    // Has to be the first test that creates a global: on destruction each one saves its position,
    // and a later one would start from that instead of 0, 0 and zoom 2.
    OrvaneQmlGlobal global(nullptr, nullptr);
    QCOMPARE(global.flightMapPosition().latitude(), 0.0);
    QCOMPARE(global.flightMapPosition().longitude(), 0.0);
    QCOMPARE(global.flightMapZoom(), 2.0);
    QCOMPARE(global.parent(), nullptr);
}

void OrvaneQmlGlobalTest::samePositionEmitsNothing()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    QSignalSpy spy(&global, &OrvaneQmlGlobal::flightMapPositionChanged);
    global.setFlightMapPosition(global.flightMapPosition());
    // wait() returns false when no signal comes within 800 ms, which also rules out a delayed
    // reload.
    QVERIFY(!spy.wait(800));
    QCOMPARE(spy.count(), 0);
}

void OrvaneQmlGlobalTest::newPositionReloadsTwiceAfterQuietPeriod()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    QSignalSpy spy(&global, &OrvaneQmlGlobal::flightMapPositionChanged);
    const QGeoCoordinate target(47.5, 8.25);
    global.setFlightMapPosition(target);
    QCOMPARE(spy.count(), 1);
    // Three signals in all: the immediate one with the new position, then after the quiet period a
    // jump to 0, 0 and the jump back to the target.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 3000);
    QCOMPARE(spy.at(1).at(0).value<QGeoCoordinate>(), QGeoCoordinate(0, 0));
    QCOMPARE(spy.at(2).at(0).value<QGeoCoordinate>(), target);
    QCOMPARE(global.flightMapPosition(), target);
}

void OrvaneQmlGlobalTest::changesInQuickSuccessionReloadOnce()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    QSignalSpy positionSpy(&global, &OrvaneQmlGlobal::flightMapPositionChanged);
    QSignalSpy zoomSpy(&global, &OrvaneQmlGlobal::flightMapZoomChanged);
    global.setFlightMapPosition(QGeoCoordinate(10, 10));
    // 300 ms is still inside the quiet period, so the zoom change has to join the pending reload
    // instead of starting a second one.
    QTest::qWait(300);
    global.setFlightMapZoom(global.flightMapZoom() + 1);
    QCOMPARE(positionSpy.count(), 1);
    QCOMPARE(zoomSpy.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(positionSpy.count(), 3, 3000);
    // One reload adds two position signals to the immediate one, giving 3. A second reload would
    // bring the count to 5 during this extra wait.
    QTest::qWait(800);
    QCOMPARE(positionSpy.count(), 3);
}

void OrvaneQmlGlobalTest::altitudeOnlyInImmediateSignal()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    QSignalSpy spy(&global, &OrvaneQmlGlobal::flightMapPositionChanged);
    global.setFlightMapPosition(QGeoCoordinate(1.5, 2.5, 120.0));
    // The signal passes on the coordinate as given. The stored position keeps just latitude and
    // longitude, and a two-dimensional QGeoCoordinate reports its altitude as NaN.
    QCOMPARE(spy.at(0).at(0).value<QGeoCoordinate>().altitude(), 120.0);
    QVERIFY(std::isnan(global.flightMapPosition().altitude()));
    QCOMPARE(global.flightMapPosition().latitude(), 1.5);
}

void OrvaneQmlGlobalTest::positionSavedAtDestruction()
{
    {
        OrvaneQmlGlobal global(nullptr, nullptr);
        global.setFlightMapPosition(QGeoCoordinate(-33.5, 151.25));
        global.setFlightMapZoom(12.5);
        // Earlier tests have already saved positions, so the key may exist. The check is that the
        // new latitude isn't there while the object is alive.
        QVERIFY(!QSettings().contains("FlightMapPosition/Latitude") || QSettings().value("FlightMapPosition/Latitude").toDouble() != -33.5);
    }
    // Read after the inner scope has ended, since the destructor does the saving.
    QSettings settings;
    QCOMPARE(settings.value("FlightMapPosition/Latitude").toDouble(), -33.5);
    QCOMPARE(settings.value("FlightMapPosition/Longitude").toDouble(), 151.25);
    QCOMPARE(settings.value("FlightMapPosition/FlightMapZoom").toDouble(), 12.5);
}

void OrvaneQmlGlobalTest::globalSettings()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    // Neither key has been written at this point, so the caller's default comes back.
    QCOMPARE(global.loadGlobalSetting("page", "fallback"), QStringLiteral("fallback"));
    QCOMPARE(global.loadBoolGlobalSetting("flag", true), true);
    global.saveGlobalSetting("page", "plan");
    global.saveBoolGlobalSetting("flag", false);
    QCOMPARE(global.loadGlobalSetting("page", "fallback"), QStringLiteral("plan"));
    QCOMPARE(global.loadBoolGlobalSetting("flag", true), false);
    // Keys are kept below the OrvQml group, so page is stored as OrvQml/page.
    QCOMPARE(QSettings().value("OrvQml/page").toString(), QStringLiteral("plan"));
}

void OrvaneQmlGlobalTest::flags()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    QVERIFY(global.flyViewActive());
    QVERIFY(!global.planViewActive());
    QVERIFY(!global.mapIs3d());
    QVERIFY(global.isPilot());
    QSignalSpy spy(&global, &OrvaneQmlGlobal::flyViewActiveChanged);
    global.setFlyViewActive(true);
    QCOMPARE(spy.count(), 0);
    global.setFlyViewActive(false);
    QCOMPARE(spy.count(), 1);
}

void OrvaneQmlGlobalTest::constants()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    // Reading through property() also covers the names under which QML sees these values.
    QCOMPARE(global.property("zOrderVehicleTelemetry").toDouble(), 40.0);
    QCOMPARE(global.property("zOrderWaypointLines").toDouble(), 30.0);
    QCOMPARE(global.property("flightMapMaxZoom").toDouble(), 23.0);
    QCOMPARE(global.property("mapLineOpacityHigh").toDouble(), 0.75);
    QCOMPARE(global.property("parameterFileExtension").toString(), QStringLiteral("params"));
    QCOMPARE(global.property("missionFileExtension").toString(), QStringLiteral("mission"));
    QCOMPARE(global.property("telemetryFileExtension").toString(), QStringLiteral("tlog"));
    QCOMPARE(global.property("airmapSupported").toBool(), false);
    QCOMPARE(global.property("tarvexonAirspaceManagementSupported").toBool(), true);
}

void OrvaneQmlGlobalTest::dmsArray()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    // The sign stays on the degrees alone: -33.5 becomes -33 and 30 minutes, 151.25 becomes 151
    // and 15 minutes.
    QCOMPARE(global.getDMSArray(QGeoCoordinate(-33.5, 151.25)), QStringList({"-33", "30", "0.0", "151", "15", "0.0"}));
}

void OrvaneQmlGlobalTest::linesIntersect_data()
{
    QTest::addColumn<QPointF>("a1");
    QTest::addColumn<QPointF>("a2");
    QTest::addColumn<QPointF>("b1");
    QTest::addColumn<QPointF>("b2");
    QTest::addColumn<bool>("expected");
    QTest::newRow("crossing diagonals") << QPointF(0, 0) << QPointF(1, 1) << QPointF(0, 1) << QPointF(1, 0) << true;
    // Touching at an end isn't symmetric: at the first segment's end it doesn't count, while the
    // row below with the second segment's end does.
    QTest::newRow("meet at first segment's end") << QPointF(0, 0) << QPointF(1, 1) << QPointF(1, 1) << QPointF(2, 0) << false;
    QTest::newRow("parallel") << QPointF(0, 0) << QPointF(1, 0) << QPointF(0, 1) << QPointF(1, 1) << false;
    QTest::newRow("crossing at second segment's end") << QPointF(0, 0) << QPointF(2, 0) << QPointF(1, 0) << QPointF(1, 1) << true;
    // The lines meet at (5, 0), far beyond the first segment's end at (1, 0).
    QTest::newRow("lines cross outside the segments") << QPointF(0, 0) << QPointF(1, 0) << QPointF(5, -1) << QPointF(5, 1) << false;
}

void OrvaneQmlGlobalTest::linesIntersect()
{
    QFETCH(QPointF, a1);
    QFETCH(QPointF, a2);
    QFETCH(QPointF, b1);
    QFETCH(QPointF, b2);
    QFETCH(bool, expected);
    OrvaneQmlGlobal global(nullptr, nullptr);
    QCOMPARE(global.linesIntersect(a1, a2, b1, b2), expected);
}

void OrvaneQmlGlobalTest::distanceBearingOfEqualPoints()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    const QGeoCoordinate point(10, 20);
    const QStringList texts = global.getDisplayCoordinateDistanceBearing(point, point);
    // Other coordinate texts may come first, so the last four entries are compared. This check
    // keeps the start index from going negative.
    QVERIFY(texts.count() >= 4);
    // The unit depends on the settings, so it is asked for, not written out.
    const QString unit = global.appSettingsDistanceUnitsString();
    QCOMPARE(texts.mid(texts.count() - 4), QStringList({"Distance:", "0" + unit, "Bearing:", "0 Degrees"}));
}

void OrvaneQmlGlobalTest::altitudeModeTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("description");
    QTest::newRow("none") << 0 << "" << "";
    QTest::newRow("relative") << 1 << "" << "Relative To Launch";
    QTest::newRow("absolute") << 2 << "(AMSL)" << "Above Mean Sea Level";
    QTest::newRow("above terrain") << 3 << "(Abv Terr)" << "Above Terrain";
    QTest::newRow("terrain frame") << 4 << "(TerrF)" << "Terrain Frame";
    // A value that no other row uses gives empty texts, just like mode 0.
    QTest::newRow("other") << 9 << "" << "";
}

void OrvaneQmlGlobalTest::altitudeModeTexts()
{
    QFETCH(int, mode);
    QFETCH(QString, extra);
    QFETCH(QString, description);
    OrvaneQmlGlobal global(nullptr, nullptr);
    const auto altMode = static_cast<OrvaneQmlGlobal::AltitudeMode>(mode);
    QCOMPARE(global.altitudeModeExtraUnits(altMode), extra);
    QCOMPARE(global.altitudeModeShortDescription(altMode), description);
}

void OrvaneQmlGlobalTest::antiAliasingFallbacks()
{
    {
        OrvaneQmlGlobal global(nullptr, nullptr);
        // Without setToolbox there are no settings to ask: anti-aliasing is reported on with 2
        // samples, and there is no palette.
        QVERIFY(global.antiAliasingEnabled());
        QCOMPARE(global.antiAliasingSamples(), 2);
        QCOMPARE(global.globalPalette(), nullptr);
    }
    // The manager is set up first because the global has to find it even though its own toolbox is
    // null. Being declared first, it also outlives the global.
    SettingsManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    OrvaneQmlGlobal global(nullptr, nullptr);
    global.setToolbox(nullptr);
    QVERIFY(global.globalPalette());
    // The palette is a child of the global and is deleted with it.
    QCOMPARE(global.globalPalette()->parent(), &global);
    QCOMPARE(global.settingsManager(), &manager);
    QSignalSpy spy(&global, &OrvaneQmlGlobal::settingsChanged);
    manager.appSettings()->enableAntiAliasing()->setRawValue(true);
    manager.appSettings()->antiAliasingSamples()->setRawValue(8);
    // One settingsChanged for each of the two facts written.
    QCOMPARE(spy.count(), 2);
    QVERIFY(global.antiAliasingEnabled());
    QCOMPARE(global.antiAliasingSamples(), 8);
}

void OrvaneQmlGlobalTest::mockLinksDoNothing()
{
    OrvaneQmlGlobal global(nullptr, nullptr);
    // invokeMethod returns true if a method with this name and these arguments could be called, so
    // the check is that QML can still call both.
    QVERIFY(QMetaObject::invokeMethod(&global, "startPX4MockLink", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(&global, "stopOneMockLink"));
}

QTEST_MAIN(OrvaneQmlGlobalTest)
#include "OrvaneQmlGlobalTest.moc"

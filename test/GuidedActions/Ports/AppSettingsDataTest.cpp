/*
 * Runs two QTest classes over the guided-action settings port from one hand-written main. The
 * first builds the port with no application object and checks which getters return an error and
 * which return a fallback. The second runs inside a started application, writes to the real
 * settings facts and compares the port's getters and signals with them. Its tests share the same
 * settings objects, so a value written by one test is still there for the next.
 */
#include "InsideApplication.h"

#include "FlyViewSettings.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Utils/GuidedActionsError.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "VideoReceiver.h"

#include <QSignalSpy>
#include <QtTest>

using guided_actions::Altitude;
using guided_actions::AppSettingsData;
using Code = guided_actions::Error::Code;

namespace {

// The error expected for a missing setting, as text, so that a failed QCOMPARE prints both sides.
QString unavailable()
{
    return util::Error(Code::AppSettingsUnavailable).toString();
}

// Success becomes a null string, so a getter that unexpectedly succeeds shows up as a mismatch
// instead of the test reading an error that is not there.
template <typename T>
QString errorOf(const Result<T>& result)
{
    return result ? QString() : result.error().toString();
}

} // namespace

// The settings port without any application: every setting is missing.
class AppSettingsDataWithoutSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void fallbacks();
};

void AppSettingsDataWithoutSettingsTest::fallbacks()
{
    // Expected messages have to be registered before the port is built. QTest also fails the test
    // when an expected message never comes, so these lines check the logging as well as silence
    // it.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("AppSettingsData.*maxDistanceFact is not valid"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("AppSettingsData.*altitudeModeFact is not valid"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("AppSettingsData.*minAltitudeFact is not valid"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("AppSettingsData.*maxAltitudeFact is not valid"));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("AppSettingsData.*terrainCollisionCheckEnabledFact is not valid"));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("AppSettingsData.*vehicleHomePositionFeatureFact is not valid"));
    AppSettingsData settings;
    QCOMPARE(errorOf(settings.isPilot()), unavailable());
    QCOMPARE(errorOf(settings.maxDistance()), unavailable());
    QCOMPARE(errorOf(settings.altitudeFrame()), unavailable());
    QCOMPARE(errorOf(settings.minAltitudeValue()), unavailable());
    QCOMPARE(errorOf(settings.maxAltitudeValue()), unavailable());
    QCOMPARE(errorOf(settings.terrainCollisionCheckEnabled()), unavailable());
    QCOMPARE(errorOf(settings.vehicleHomePositionFeature()), unavailable());
    QCOMPARE(errorOf(settings.horizontalDistanceUnits()), unavailable());
    // The abort altitude is a plain number with no error path: without its setting it falls back
    // to 100.
    QCOMPARE(settings.abortAltitude(), 100.0);
    QVERIFY(!settings.mobileOperationsEnabled());
    // Without a setting behind it the write has nowhere to go, so the flag still reads false
    // afterwards.
    settings.setMobileOperationsEnabled(true);
    QVERIFY(!settings.mobileOperationsEnabled());
    QCOMPARE(*settings.terrainResolution(QGeoCoordinate(47, 8)), 30.0);
    // Missing settings do not leave the figure-eight ratio unset.
    QCOMPARE(settings.figureEightRadiusRation(), 2.5);
}

// The settings port over the settings of a running application.
class AppSettingsDataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void maxDistanceCapped_data();
    void maxDistanceCapped();
    void altitudeFrameValidated();
    void altitudeLimitsRelayed();
    void unitsChangeEmitsOnce();
    void fixedValues();
    void pilotFromControlHandover();
    void mobileOperationsWritten();

private:
    // Borrowed from the application's settings manager and not deleted here; filled in by
    // initTestCase.
    FlyViewSettings* _flyView = nullptr;
    UnitsSettings* _units = nullptr;
};

void AppSettingsDataTest::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, so both enum types must be known to the
    // meta-type system before a spy records them.
    qRegisterMetaType<Altitude::Frame>();
    qRegisterMetaType<UnitsSettings::HorizontalDistanceUnits>("UnitsSettings::HorizontalDistanceUnits");
    _flyView = orvApp()->toolbox()->settingsManager()->flyViewSettings();
    _units = orvApp()->toolbox()->settingsManager()->unitsSettings();
    // A failure here stops QTest from running the other tests, which is why they use both pointers
    // without checking them.
    QVERIFY(_flyView);
    QVERIFY(_units);
}

void AppSettingsDataTest::maxDistanceCapped_data()
{
    QTest::addColumn<double>("setting");
    QTest::addColumn<double>("expected");

    // The port limits the distance to 100000: 250000 comes back as 100000, while 1000 passes
    // unchanged.
    QTest::newRow("above the cap") << 250000.0 << 100000.0;
    QTest::newRow("below the cap") << 1000.0 << 1000.0;
}

void AppSettingsDataTest::maxDistanceCapped()
{
    QFETCH(double, setting);
    QFETCH(double, expected);

    AppSettingsData settings;
    // Begin with a value other than the row's, so that the later write is a real change: the row
    // with 1000 starts from 2000, the row with 250000 from 1000. The spy is created afterwards and
    // does not count this first write.
    _flyView->maxGoToLocationDistance()->setRawValue(setting == 1000.0 ? 2000.0 : 1000.0);
    QSignalSpy spy(&settings, &AppSettingsData::maxDistanceChanged);
    _flyView->maxGoToLocationDistance()->setRawValue(setting);
    QCOMPARE(*settings.maxDistance(), expected);
    QCOMPARE(spy.count(), 1);
    // The signal carries the limited value, not the raw setting.
    QCOMPARE(spy.at(0).at(0).toDouble(), expected);
}

void AppSettingsDataTest::altitudeFrameValidated()
{
    _flyView->guidedActionsAltitudeFrame()->setRawValue(0);
    AppSettingsData settings;
    QCOMPARE(*settings.altitudeFrame(), Altitude::Frame::Hgt);
    QSignalSpy spy(&settings, &AppSettingsData::altitudeFrameChanged);

    // An unknown raw value is logged and not announced, and the getter returns an error instead of
    // the earlier frame.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("_onAltitudeFrameChanged.*has invalid value 3"));
    _flyView->guidedActionsAltitudeFrame()->setRawValue(3);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(errorOf(settings.altitudeFrame()), unavailable());

    _flyView->guidedActionsAltitudeFrame()->setRawValue(1);
    // The count is one because the invalid value before it emitted nothing.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Altitude::Frame>(), Altitude::Frame::Agl);
    QCOMPARE(*settings.altitudeFrame(), Altitude::Frame::Agl);
}

void AppSettingsDataTest::altitudeLimitsRelayed()
{
    AppSettingsData settings;
    QSignalSpy minimum(&settings, &AppSettingsData::minAltitudeValueChanged);
    QSignalSpy maximum(&settings, &AppSettingsData::maxAltitudeValueChanged);
    QSignalSpy checks(&settings, &AppSettingsData::terrainCollisionCheckEnabledChanged);
    _flyView->guidedMinimumAltitude()->setRawValue(12.5);
    _flyView->guidedMaximumAltitude()->setRawValue(240.0);
    // Inverting whatever is stored guarantees a change without assuming a default.
    const bool checking = _flyView->enableTerrainCollisionChecks()->rawValue().toBool();
    _flyView->enableTerrainCollisionChecks()->setRawValue(!checking);
    QCOMPARE(*settings.minAltitudeValue(), 12.5f);
    QCOMPARE(*settings.maxAltitudeValue(), 240.0f);
    QCOMPARE(*settings.terrainCollisionCheckEnabled(), !checking);
    QCOMPARE(minimum.count(), 1);
    QCOMPARE(maximum.count(), 1);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.at(0).at(0).toBool(), !checking);
}

void AppSettingsDataTest::unitsChangeEmitsOnce()
{
    // Set metres before the port and the spy exist, so that only the switch to feet is counted.
    _units->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
    AppSettingsData settings;
    QSignalSpy spy(&settings, &AppSettingsData::horizontalDistanceUnitsChanged);
    _units->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(*settings.horizontalDistanceUnits(), UnitsSettings::HorizontalDistanceUnitsFeet);
}

void AppSettingsDataTest::fixedValues()
{
    AppSettingsData settings;
    // An invalid coordinate gets the same 30 as the valid one in the test without settings.
    QCOMPARE(*settings.terrainResolution(QGeoCoordinate()), 30.0);
    QCOMPARE(settings.figureEightRadiusRation(), 2.5);
    // Written after the port was built, so the 75 shows that the value is not frozen at
    // construction.
    _flyView->guidedAbortAltitude()->setRawValue(75.0);
    QCOMPARE(settings.abortAltitude(), 75.0);
}

void AppSettingsDataTest::pilotFromControlHandover()
{
    AppSettingsData settings;
    const auto pilot = settings.isPilot();
    QVERIFY2(pilot, qPrintable(errorOf(pilot)));
    // A station alone in control of its vehicles is the pilot.
    QVERIFY(*pilot);
}

void AppSettingsDataTest::mobileOperationsWritten()
{
    AppSettingsData settings;
    settings.setMobileOperationsEnabled(true);
    QVERIFY(settings.mobileOperationsEnabled());
    // Reading the fact itself proves that the write reached the setting and not only the port.
    QVERIFY(_flyView->mobileOperationsEnabled()->rawValue().toBool());
    settings.setMobileOperationsEnabled(false);
    QVERIFY(!settings.mobileOperationsEnabled());
}

// The order matters: the first class needs a process in which no application has been created yet.
// Each qExec returns its number of failures, and OR-ing them keeps the exit status non-zero if
// either run fails, as 0 | 2 gives 2.
int main(int argc, char* argv[])
{
    int status = 0;
    {
        AppSettingsDataWithoutSettingsTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    // The application receives only the program name; the test options go to QTest.
    status |= runInsideApplication({argv[0]}, [&]() {
        // As the program's boot does: the video library's start, begun in the
        // background, ends before the application does.
        VideoReceiver::waitForVideoReceiverInitialization();
        // Created inside the callback, so the test and its ports are gone before the application
        // ends.
        AppSettingsDataTest test;
        return QTest::qExec(&test, argc, argv);
    });
    return status;
}

#include "AppSettingsDataTest.moc"

// What the plan view's QML binds to and connects to on the pattern items and the camera
// calculator: the complex-item base, the landing base, the fixed-wing and target landings,
// the corridor scan, the camera data (CameraSpec) and calculator. Base class, properties in
// declaration order with type, access and notify signal, methods in meta-object order
// (signals, slots, invokable methods) with parameter names. Then what a binding reads on
// live items: the patterns' names, map visuals and constant answers, the properties that
// write through their setters, and the camera calculator's name tests.
#include "PlanItemTestSupport.h"

#include "MetaObjectTable.h"

#include "CameraCalc.h"
#include "CameraSpec.h"
#include "ComplexMissionItem.h"
#include "CorridorScanComplexItem.h"
#include "FixedWingLandingComplexItem.h"
#include "FixedWingTargetLanding.h"
#include "LandingComplexItem.h"
#include "MissionCommandTree.h"
#include "PlanMasterController.h"
#include "PlanQmlTypes.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlComponent>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

// Latitude and longitude in degrees, with no altitude. Every position in the landing tests is this
// point or an offset from it, given as metres and an azimuth where 0 is north and 90 is east.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

// Maps the class name used as a data tag to that class's static meta-object. A key must equal what
// className() returns, because interface() compares the two. A new row in interface_data() needs
// an entry here as well.
const QHash<QString, const QMetaObject*>& metaObjects()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Static meta-objects need no instance, so the base classes can be listed next to the
    // concrete ones.
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("ComplexMissionItem"), &ComplexMissionItem::staticMetaObject },
        { QStringLiteral("LandingComplexItem"), &LandingComplexItem::staticMetaObject },
        { QStringLiteral("FixedWingLandingComplexItem"), &FixedWingLandingComplexItem::staticMetaObject },
        { QStringLiteral("FixedWingTargetLanding"), &FixedWingTargetLanding::staticMetaObject },
        { QStringLiteral("CorridorScanComplexItem"), &CorridorScanComplexItem::staticMetaObject },
        { QStringLiteral("CameraSpec"), &CameraSpec::staticMetaObject },
        { QStringLiteral("CameraCalc"), &CameraCalc::staticMetaObject },
    };
    return objects;
}

} // namespace

// Qt Test calls the private slots by name: initTestCase and cleanupTestCase once around the run,
// init before each test and again before each data row, and a slot ending in _data to fill the
// table for the test with the same stem. Renaming one half of such a pair leaves the test without
// its rows.
class ComplexItemInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void interface_data();
    void interface();
    void constantAnswers_data();
    void constantAnswers();
    void landingWritesGoThroughTheSetters();
    void cameraCalcNameTests_data();
    void cameraCalcNameTests();
    void cameraCalcIsReferenceOnlyInQml();

private:
    // Supplies the plugins and the vehicles that the plans are built on. It is started once for
    // the run and reset before each test row.
    PlanItemTestBed _bed;
    // Held by pointer because its constructor takes the plugins from _bed, so it cannot be built
    // together with this object. Being declared after _bed, it is also destroyed before it.
    std::unique_ptr<MissionCommandTree> _tree;
};

void ComplexItemInterfacesTest::initTestCase()
{
    // The bed has to start first, since the next line takes the plugins pointer out of it.
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void ComplexItemInterfacesTest::cleanupTestCase()
{
    // The tree was given a raw pointer to the bed's plugins, so it goes before the bed stops. In
    // the opposite order it would outlive the state it was built on.
    _tree.reset();
    _bed.stop();
}

void ComplexItemInterfacesTest::init()
{
    // Runs before each data row, not only before each test function, so a row starts from the same
    // editing state whichever row ran before it.
    _bed.resetForEditing();
}

// A property row reads type, name, access, notify signal, where "-" means no notify signal. Each
// table row holds only what the class itself declares: inherited members stand in the base's row.
// A property, signal, slot or invokable method added to one of these classes has to be added here
// too, at the place that matches its declaration.
void ComplexItemInterfacesTest::interface_data()
{
    // The column names and types must match the QFETCH lines in interface(), and the values of
    // each row must follow in this same order. superClass is the direct base, not any ancestor.
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");

    // A constant pointer property such as flightPathSegments promises only that the pointer stays
    // the same. Changes inside the list reach QML through the model's own signals.
    // greatestDistanceToChanged is declared here although no property in this row uses it as its
    // notify signal.
    QTest::newRow("ComplexMissionItem") << "VisualMissionItem"
        << QStringList {
               "QString patternName constant -",
               "double complexDistance read-only complexDistanceChanged",
               "bool presetsSupported constant -",
               "QStringList presetNames read-only presetNamesChanged",
               "bool isIncomplete read-only isIncompleteChanged",
               "double minAMSLAltitude read-only minAMSLAltitudeChanged",
               "double maxAMSLAltitude read-only maxAMSLAltitudeChanged",
               "bool isSingleItem constant -",
               "QmlObjectListModel* flightPathSegments constant -",
               "bool terrainCollision read-only terrainCollisionChanged",
           }
        << QStringList {
               "signal void complexDistanceChanged()",
               "signal void greatestDistanceToChanged()",
               "signal void presetNamesChanged()",
               "signal void isIncompleteChanged()",
               "signal void minAMSLAltitudeChanged(double minAMSLAltitude)",
               "signal void maxAMSLAltitudeChanged(double maxAMSLAltitude)",
               "signal void terrainCollisionChanged(bool terrainCollision)",
               "protected slot void _onSegmentTerrainCollisionChanged()",
               "private slot void _onDefaultMissionItemAltitudeChanged()",
               "method void loadPreset(QString name)",
               "method void savePreset(QString name)",
               "method void deletePreset(QString name)",
           };

    // The facts are constant because the Fact object never gets swapped; its value changes inside
    // it. Four properties can be written: loiterClockwise, loiterCoordinate, landingCoordinate and
    // landingCoordSet. The tangent point is read-only, and landingWritesGoThroughTheSetters()
    // shows it moving when the landing point is written. _updateFlightPathSegmentsSignal is a real
    // signal in spite of its underscore.
    QTest::newRow("LandingComplexItem") << "ComplexMissionItem"
        << QStringList {
               "Fact* loiterAltitude constant -",
               "Fact* loiterRadius constant -",
               "Fact* landingAltitude constant -",
               "Fact* landingHeading constant -",
               "Fact* landingDistance constant -",
               "bool loiterClockwise read/write loiterClockwiseChanged",
               "Fact* stopTakingPhotos constant -",
               "Fact* stopTakingVideo constant -",
               "QGeoCoordinate loiterCoordinate read/write loiterCoordinateChanged",
               "QGeoCoordinate loiterTangentCoordinate read-only loiterTangentCoordinateChanged",
               "QGeoCoordinate landingCoordinate read/write landingCoordinateChanged",
               "bool landingCoordSet read/write landingCoordSetChanged",
           }
        << QStringList {
               "signal void loiterCoordinateChanged(QGeoCoordinate coordinate)",
               "signal void loiterTangentCoordinateChanged(QGeoCoordinate coordinate)",
               "signal void landingCoordinateChanged(QGeoCoordinate coordinate)",
               "signal void landingCoordSetChanged(bool landingCoordSet)",
               "signal void loiterClockwiseChanged(bool loiterClockwise)",
               "signal void _updateFlightPathSegmentsSignal()",
               "public slot void _terrainDataReceived(bool success, QList<double> heights)",
               "public slot void _reallyUpdateTerrainAltitude()",
               "protected slot void _recalcFromHeadingAndDistanceChange()",
               "protected slot void _updateTerrainAltitudes()",
               "protected slot void _updateFlightPathSegmentsDontCallDirectly()",
               "protected slot void _altitudeModeChanged()",
               "method void setLandingHeadingToTakeoffHeading()",
           };

    // valueSetIsDistance is a constant Fact, so the signal valueSetIsDistanceChanged(bool) is not
    // its notify signal and stands only in the method list. _recalcFromHeadingAndDistanceChange
    // appears here and in the base row, because a slot declared again in a subclass gets an entry
    // of its own in that subclass's meta-object.
    QTest::newRow("FixedWingLandingComplexItem") << "LandingComplexItem"
        << QStringList {
               "Fact* valueSetIsDistance constant -",
               "Fact* glideSlope constant -",
               "QString vehicleGlideSlopeWarning read-only vehicleGlideSlopeWarningChanged",
           }
        << QStringList {
               "signal void valueSetIsDistanceChanged(bool valueSetIsDistance)",
               "signal void vehicleGlideSlopeWarningChanged()",
               "private slot void _recalcFromHeadingAndDistanceChange()",
               "private slot void _recalcFromCoordinateChange()",
               "private slot void _recalcFromRadiusChange()",
               "private slot void _updateLoiterCoodinateAltitudeFromFact()",
               "private slot void _updateLandingCoodinateAltitudeFromFact()",
               "private slot double _mathematicAngleToHeading(double angle)",
               "private slot double _headingToMathematicAngle(double heading)",
               "private slot void _setDirty()",
               "private slot void _glideSlopeChanged()",
               "private slot void _signalLastSequenceNumberChanged()",
               "method void moveLandingPosition(QGeoCoordinate coordinate)",
           };

    // Three slots are declared again from further up: _recalcFromHeadingAndDistanceChange and
    // _updateFlightPathSegmentsDontCallDirectly from LandingComplexItem, and
    // _onDefaultMissionItemAltitudeChanged from ComplexMissionItem. moveLandingPosition is
    // declared by both concrete landings and not by their common base, so QML finds it on either
    // item but not through the base's own meta-object.
    QTest::newRow("FixedWingTargetLanding") << "LandingComplexItem"
        << QStringList {
               "Fact* pitchAngle constant -",
               "bool sinkDistanceValid read-only sinkDistanceValidChanged",
               "QString landAltModeHelpText read-only landAltModeHelpTextChanged",
           }
        << QStringList {
               "signal void sinkDistanceValidChanged()",
               "signal void landAltModeHelpTextChanged()",
               "private slot void _setDirty()",
               "private slot void _recalcFromCoordinateChange()",
               "private slot void _updateLoiterCoodAltitudeFromFact()",
               "private slot void _updateLandingCoodAltitudeFromFact()",
               "private slot void _setSinkDistanceValid()",
               "private slot double _requiredSinkDistance()",
               "private slot void _onFwLandingArspdTrimChanged(double arspdTrim)",
               "private slot void _onFwLandingPitchAngleChanged(double pitchAngle)",
               "private slot void _recalcFromHeadingAndDistanceChange()",
               "private slot void _updateFlightPathSegmentsDontCallDirectly()",
               "private slot void _onDefaultMissionItemAltitudeChanged()",
               "method void moveLandingPosition(QGeoCoordinate coordinate)",
           };

    // The direct base is TransectStyleComplexItem, which has no row in this table. What the
    // corridor inherits from it is therefore not checked here, for example the cameraCalc property
    // that cameraCalcNameTests() reads.
    QTest::newRow("CorridorScanComplexItem") << "TransectStyleComplexItem"
        << QStringList {
               "OrvMapPolyline* corridorPolyline constant -",
               "Fact* corridorWidth constant -",
               "double maxCorridorWidth constant -",
           }
        << QStringList {
               "private slot void _polylineDirtyChanged(bool dirty)",
               "private slot void _rebuildCorridorPolygon()",
               "private slot void _updateWizardMode()",
               "private slot void _rebuildTransectsPhase1()",
               "private slot void _recalcCameraShots()",
               "method void rotateEntryPoint()",
           };

    // The empty method list is an expectation too: the class declares no signals, slots or
    // invokable methods of its own, and adding one makes this row fail.
    QTest::newRow("CameraSpec") << "DirtyState"
        << QStringList {
               "Fact* sensorWidth constant -",
               "Fact* sensorHeight constant -",
               "Fact* imageWidth constant -",
               "Fact* imageHeight constant -",
               "Fact* focalLength constant -",
               "Fact* landscape constant -",
               "Fact* fixedOrientation constant -",
               "Fact* minTriggerInterval constant -",
           }
        << QStringList();

    // The camera list shows the known cameras by translated names while the plan stores
    // their neutral ids: cameraDisplayName turns one into the other for QML.
    QTest::newRow("CameraCalc") << "CameraSpec"
        << QStringList {
               "QString customCameraName constant -",
               "QString manualCameraName constant -",
               "bool isManualCamera read-only isManualCameraChanged",
               "bool isCustomCamera read-only isCustomCameraChanged",
               "bool isQuillonVireoLidar read-only isQuillonVireoLidarChanged",
               "Fact* cameraName constant -",
               "Fact* valueSetIsDistance constant -",
               "Fact* distanceToSurface constant -",
               "Fact* imageDensity constant -",
               "Fact* frontalOverlap constant -",
               "Fact* sideOverlap constant -",
               "Fact* adjustedFootprintSide constant -",
               "Fact* adjustedFootprintFrontal constant -",
               "bool distanceToSurfaceRelative read/write distanceToSurfaceRelativeChanged",
               "double imageFootprintSide read-only imageFootprintSideChanged",
               "double imageFootprintFrontal read-only imageFootprintFrontalChanged",
           }
        << QStringList {
               "signal void imageFootprintSideChanged(double imageFootprintSide)",
               "signal void imageFootprintFrontalChanged(double imageFootprintFrontal)",
               "signal void distanceToSurfaceRelativeChanged(bool distanceToSurfaceRelative)",
               "signal void isManualCameraChanged()",
               "signal void isCustomCameraChanged()",
               "signal void isQuillonVireoLidarChanged()",
               "private slot void _recalcTriggerDistance()",
               "private slot void _adjustDistanceToSurfaceRelative()",
               "private slot void _setDirty()",
               "private slot void _cameraNameChanged()",
               "private slot void _vireoAdjustFootprintSideChanged()",
               "private slot void _vireoAdjustDistanceToSurfaceChanged()",
               "method QString cameraDisplayName(QString name)",
           };
}

void ComplexItemInterfacesTest::interface()
{
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    // The row's tag doubles as the class name, which is why the tags above must be spelled exactly
    // like the classes.
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    const QMetaObject* mo = metaObjects().value(className);
    // value() returns a null pointer for a tag without an entry in metaObjects(). The check ends
    // the row here, before the pointer is used below.
    QVERIFY(mo);
    // Catches an entry that pairs a name with another class's meta-object, which would otherwise
    // show up only as confusing differences in the lists.
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    // superClass() is null for a class at the root of the hierarchy, and an empty string then
    // stands for its missing base.
    QCOMPARE(mo->superClass() ? QString::fromLatin1(mo->superClass()->className()) : QString(), superClass);
    // Works on the meta-object alone, so a mismatch means the declaration changed, not that an
    // item behaves differently.
    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));
    // The expected method rows go through canonicalMethodRows() with the class name before they
    // are compared, while the property rows are compared as written.
    QVERIFY(metatable::sameRows(metatable::methodRows(*mo), metatable::canonicalMethodRows(methods, className), mo->className()));
    // None of these classes is expected to register an enum, so the expected list is fixed here
    // and has no column of its own.
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), QStringList(), mo->className()));
}

// Read through the meta-object as QML reads them, on live items of a plan for a fixed
// wing: names, abbreviations, map visuals and the answers the classes fix.
void ComplexItemInterfacesTest::constantAnswers_data()
{
    // Selects the class that constantAnswers() builds. Only "fw" and "target" are tested for, and
    // any other value builds a corridor scan.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("patternName");
    QTest::addColumn<QString>("commandName");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("mapVisualQML");
    QTest::addColumn<bool>("specifiesCoordinate");   // a corridor without its line has none yet
    // Also decides whether the two facts for stopping photos and video are expected, since they
    // are present or absent together with the radius.
    QTest::addColumn<bool>("hasLoiterRadius");

    // The two landings share one command name and differ in pattern name, abbreviation and map
    // visual, so the command name alone does not tell them apart.
    QTest::newRow("fixed-wing landing") << "fw" << "Fixed Wing Landing" << "FW Landing Pattern" << "L"
                                        << "FWLandingPatternMapVisual.qml" << true << true;
    // A landing is expected to specify a coordinate even though this is read before the test has
    // set any position.
    QTest::newRow("target landing") << "target" << "FW Target Landing" << "FW Landing Pattern" << "T"
                                    << "FixedWingTargetLandingMapVisual.qml" << true << false;
    QTest::newRow("corridor scan") << "corridor" << "Corridor Scan" << "Corridor Scan" << "C" << "CorridorScanMapVisual.qml"
                                   << false << false;
}

void ComplexItemInterfacesTest::constantAnswers()
{
    QFETCH(QString, kind);
    QFETCH(QString, patternName);
    QFETCH(QString, commandName);
    QFETCH(QString, abbreviation);
    QFETCH(QString, mapVisualQML);
    QFETCH(bool, specifiesCoordinate);
    QFETCH(bool, hasLoiterRadius);

    // Declared before the item, which is built with a pointer to this plan. Locals are destroyed
    // in reverse order, so the item goes while the plan still exists.
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    std::unique_ptr<ComplexMissionItem> item;
    if (kind == QLatin1String("fw")) {
        item = std::make_unique<FixedWingLandingComplexItem>(&plan, false, nullptr);
    } else if (kind == QLatin1String("target")) {
        item = std::make_unique<FixedWingTargetLanding>(&plan, false, nullptr);
    } else {
        item = std::make_unique<CorridorScanComplexItem>(&plan, false, QString(), nullptr);
    }
    // A number other than zero, so that reading 4 back below shows the property returns what was
    // set and not a default zero.
    item->setSequenceNumber(4);

    // property() finds the member by name at run time. An unknown name yields an invalid QVariant,
    // which converts to an empty string, so a renamed property fails these text checks.
    QCOMPARE(item->property("patternName").toString(), patternName);
    QCOMPARE(item->property("commandName").toString(), commandName);
    // The description is expected to be the same text as the command name, so it needs no column.
    QCOMPARE(item->property("commandDescription").toString(), commandName);
    QCOMPARE(item->property("abbreviation").toString(), abbreviation);
    QCOMPARE(item->property("mapVisualQML").toString(), mapVisualQML);
    QCOMPARE(item->property("specifiesCoordinate").toBool(), specifiesCoordinate);
    QCOMPARE(item->property("isSimpleItem").toBool(), false);
    QCOMPARE(item->property("isMissionSettingsItem").toBool(), false);
    QCOMPARE(item->property("isSingleItem").toBool(), false);
    QCOMPARE(item->property("sequenceNumber").toInt(), 4);
    QCOMPARE(item->additionalTimeDelay(), 0.0);
    // The pattern's name is what the plan view's insert takes.
    QCOMPARE(item->patternName(), patternName);

    // The cast gives null for a corridor, which is not a landing. That null selects the shorter
    // branch below.
    auto* landing = qobject_cast<LandingComplexItem*>(item.get());
    // Ties the class to the requested kind before branching. Without it, a landing that no longer
    // derives from LandingComplexItem would go on into the corridor branch and fail there with a
    // less clear message.
    QCOMPARE(landing != nullptr, kind != QLatin1String("corridor"));
    if (!landing) {
        auto* corridor = qobject_cast<CorridorScanComplexItem*>(item.get());
        QVERIFY(corridor);
        // Compares pointers, not contents: QML must get the very object that the C++ getter
        // returns, or its edits would land on something else.
        QCOMPARE(item->property("corridorPolyline").value<OrvMapPolyline*>(), corridor->corridorPolyline());
        QCOMPARE(item->property("corridorWidth").value<Fact*>(), corridor->corridorWidth());
        return;
    }
    QCOMPARE(item->property("isStandaloneCoordinate").toBool(), false);
    QCOMPARE(item->property("specifiesAltitudeOnly").toBool(), false);
    QCOMPARE(item->property("exitCoordinateSameAsEntry").toBool(), false);
    // NaN is never equal to itself, so these three need isnan() and not a comparison. A missing
    // property would convert to 0 and fail here.
    QVERIFY(std::isnan(item->property("specifiedFlightSpeed").toDouble()));
    QVERIFY(std::isnan(item->property("specifiedGimbalYaw").toDouble()));
    QVERIFY(std::isnan(item->property("specifiedGimbalPitch").toDouble()));
    QCOMPARE(item->property("displayTextPromptMapClick").toString(), QStringLiteral("Click on map to set Landing location"));
    // The pattern's own facts; a target landing has no loiter circle nor camera stops.
    QCOMPARE(item->property("loiterAltitude").value<Fact*>(), landing->loiterAltitude());
    QCOMPARE(item->property("landingAltitude").value<Fact*>(), landing->landingAltitude());
    QCOMPARE(item->property("landingDistance").value<Fact*>(), landing->landingDistance());
    QCOMPARE(item->property("landingHeading").value<Fact*>(), landing->landingHeading());
    // For the target landing these three properties must exist as null pointers. For the
    // fixed-wing landing they must point to a fact.
    QCOMPARE(item->property("loiterRadius").value<Fact*>() != nullptr, hasLoiterRadius);
    QCOMPARE(item->property("stopTakingPhotos").value<Fact*>() != nullptr, hasLoiterRadius);
    QCOMPARE(item->property("stopTakingVideo").value<Fact*>() != nullptr, hasLoiterRadius);
    // The item's coordinate is the loiter point, its exit the landing point; the AMSL range
    // runs from the landing up to the loiter.
    landing->setLoiterCoordinate(kOrigin);
    // Puts the landing point 500 m east of the loiter point, so the two are distinct and a swapped
    // entry and exit would show in the next two checks.
    landing->setLandingCoordinate(kOrigin.atDistanceAndAzimuth(500, 90));
    // Compared with the item's own getters and not with kOrigin, so this checks which point each
    // property leads to, whatever the setters may adjust.
    QCOMPARE(item->property("coordinate").value<QGeoCoordinate>(), landing->loiterCoordinate());
    QCOMPARE(item->property("exitCoordinate").value<QGeoCoordinate>(), landing->landingCoordinate());
    // The minimum is matched to the exit altitude and the maximum to the entry altitude, because
    // the pattern is entered at the loiter and left at the landing.
    QCOMPARE(item->property("minAMSLAltitude").toDouble(), landing->amslExitAlt());
    QCOMPARE(item->property("maxAMSLAltitude").toDouble(), landing->amslEntryAlt());
}

// QML writes the landing's coordinates and flags through the properties: a coordinate
// goes through its setter (which moves what depends on it), a flag announces itself once.
void ComplexItemInterfacesTest::landingWritesGoThroughTheSetters()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    FixedWingLandingComplexItem landing(&plan, false, nullptr);
    // Set before the spies exist, so this first placement is not counted and the write below is a
    // move from a known point.
    landing.setLandingCoordinate(kOrigin);

    // A spy counts from its construction on, which is why each one is made right before the write
    // it watches.
    QSignalSpy landingMoved(&landing, &LandingComplexItem::landingCoordinateChanged);
    QSignalSpy tangentMoved(&landing, &LandingComplexItem::loiterTangentCoordinateChanged);
    // 100 m due north of the first landing point.
    const QGeoCoordinate moved = kOrigin.atDistanceAndAzimuth(100, 0);
    // setProperty() returns true when the property exists, can be written and accepts the value's
    // type. It does not tell whether anything changed, hence the checks on the signal and the
    // coordinate.
    QVERIFY(landing.setProperty("landingCoordinate", QVariant::fromValue(moved)));
    QCOMPARE(landingMoved.count(), 1);
    // Allows a centimetre, since the position is a computed floating-point value.
    QVERIFY(landing.landingCoordinate().distanceTo(moved) < 0.01);
    // The loiter follows a moved landing point.
    QVERIFY(!tangentMoved.isEmpty());

    QSignalSpy clockwise(&landing, &LandingComplexItem::loiterClockwiseChanged);
    const bool was = landing.property("loiterClockwise").toBool();
    // The same value is written twice on purpose. If the flag was false, both writes say true: the
    // first changes it and emits, the second changes nothing and must stay silent, so the spy ends
    // at 1. Both calls still return true.
    QVERIFY(landing.setProperty("loiterClockwise", !was));
    QVERIFY(landing.setProperty("loiterClockwise", !was));
    QCOMPARE(clockwise.count(), 1);
    QCOMPARE(landing.property("loiterClockwise").toBool(), !was);

    QSignalSpy coordSet(&landing, &LandingComplexItem::landingCoordSetChanged);
    const bool setBefore = landing.property("landingCoordSet").toBool();
    // The same double write for the other flag: one change, one repeat, one signal.
    QVERIFY(landing.setProperty("landingCoordSet", !setBefore));
    QVERIFY(landing.setProperty("landingCoordSet", !setBefore));
    QCOMPARE(coordSet.count(), 1);

    // The pattern says which of distance and glide slope the user sets.
    QSignalSpy valueSet(&landing, &FixedWingLandingComplexItem::valueSetIsDistanceChanged);
    const bool distanceSet = landing.valueSetIsDistance()->rawValue().toBool();
    // Written through the fact, not through setProperty(), because the property hands out a
    // constant Fact pointer. The pattern has to pass the fact's change on as its own signal.
    landing.valueSetIsDistance()->setRawValue(!distanceSet);
    QCOMPARE(valueSet.count(), 1);
    // The first index picks the emission, the second the argument within it.
    QCOMPARE(valueSet[0][0].toBool(), !distanceSet);
    QCOMPARE(landing.property("valueSetIsDistance").value<Fact*>(), landing.valueSetIsDistance());

    // The loiter may already have moved with the landing point earlier, so this spy starts only
    // now. It asks for at least one signal and leaves the exact number open.
    QSignalSpy loiterMoved(&landing, &LandingComplexItem::loiterCoordinateChanged);
    const QGeoCoordinate loiter = kOrigin.atDistanceAndAzimuth(400, 180);
    QVERIFY(landing.setProperty("loiterCoordinate", QVariant::fromValue(loiter)));
    QVERIFY(!loiterMoved.isEmpty());
    // The general coordinate property has to follow the loiter point after a write made through
    // the meta-object too.
    QCOMPARE(landing.property("coordinate").value<QGeoCoordinate>(), landing.loiterCoordinate());
}

// The calculator's camera tests read the camera name fact: exact names for the manual and
// custom cameras, a part of the name for the lidar.
void ComplexItemInterfacesTest::cameraCalcNameTests_data()
{
    // In each row exactly one of the three flags is true: a name is either manual, custom or the
    // lidar.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("lidar");

    // The manual and custom names come from CameraCalc itself, so these rows hold even if the
    // wording of the names changes.
    QTest::newRow("manual") << CameraCalc::manualCameraName() << true << false << false;
    QTest::newRow("custom") << CameraCalc::customCameraName() << false << true << false;
    // Contains the part that the lidar test looks for, with more text after it. The next row
    // differs from it only in upper and lower case and must no longer match.
    QTest::newRow("lidar") << QStringLiteral("Quillon Vireo L2") << false << false << true;
    // A name the calculator does not know reads as the custom camera.
    QTest::newRow("lidar name in another case") << QStringLiteral("quillon vireo L2") << false << true << false;
    // Shows that the manual test compares the whole name: a name that merely begins with the
    // manual one is not manual.
    QTest::newRow("manual name with a suffix") << CameraCalc::manualCameraName() + QStringLiteral(" 2") << false << true << false;
}

void ComplexItemInterfacesTest::cameraCalcNameTests()
{
    QFETCH(QString, name);
    QFETCH(bool, manual);
    QFETCH(bool, custom);
    QFETCH(bool, lidar);

    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // The corridor serves only as an owner for a live calculator. It is built anew for each row,
    // so no camera name carries over from the row before.
    CorridorScanComplexItem corridor(&plan, false, QString(), nullptr);
    // Borrowed from the corridor and valid only as long as it lives, so it is not deleted here.
    CameraCalc* calc = corridor.cameraCalc();
    QCOMPARE(corridor.property("cameraCalc").value<CameraCalc*>(), calc);
    QCOMPARE(calc->property("manualCameraName").toString(), CameraCalc::manualCameraName());
    QCOMPARE(calc->property("customCameraName").toString(), CameraCalc::customCameraName());

    // Sets the name on the fact and nothing else. The three flags must follow from that alone.
    calc->cameraName()->setRawValue(name);
    QCOMPARE(calc->property("isManualCamera").toBool(), manual);
    QCOMPARE(calc->property("isCustomCamera").toBool(), custom);
    QCOMPARE(calc->property("isQuillonVireoLidar").toBool(), lidar);
}

// QML may name the type but never make one.
void ComplexItemInterfacesTest::cameraCalcIsReferenceOnlyInQml()
{
    // Must come before the component is compiled. Without the registration the import itself would
    // fail, with a different error from the one checked below.
    registerPlanQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Compiles the text straight from memory. The refusal is expected at this stage, so no object
    // is ever created.
    component.setData("import Orvane 1.0\nCameraCalc { }\n", QUrl());
    QVERIFY(component.isError());
    // isError() alone would also accept a failed import or a syntax error. The message text shows
    // that the type was found and refused as reference only, and the full error is printed when it
    // does not match.
    QVERIFY2(component.errorString().contains(QStringLiteral("Reference only")), qPrintable(component.errorString()));
}

// Creates the application object and runs the slots. The moc include after it is needed because a
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(ComplexItemInterfacesTest)
#include "tst_ComplexItemInterfaces.moc"

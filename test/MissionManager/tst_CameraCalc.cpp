// The camera geometry and the calculator the grid patterns fly by: the footprint and
// density arithmetic, the camera kinds, the payload ratios, the plan-file object in its
// current and older form, and what a load that fails leaves behind.

#include "PlanItemTestSupport.h"

#include "CameraCalc.h"
#include "CameraSpec.h"
#include "PlanMasterController.h"
#include "Vehicle.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QTranslator>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A translation of the two special camera entries, as a user's language would bring.
class GermanCameraNames : public QTranslator
{
public:
    // QTranslator reports itself empty when no translation file is loaded. This one keeps its
    // strings in code, so it has to say that it has some.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Both entries belong to one translation context. The same words asked for under another
        // context fall through to the end.
        if (qstrcmp(context, "CameraCalc") == 0) {
            if (qstrcmp(sourceText, "Manual (no camera specs)") == 0) {
                return QStringLiteral("Manuell (ohne Kameradaten)");
            }
            if (qstrcmp(sourceText, "Custom Camera") == 0) {
                return QStringLiteral("Eigene Kamera");
            }
        }
        // A null string tells Qt that this translator has no entry, so the source text stays in
        // use unless another installed translator knows it.
        return QString();
    }
};

// A settings group nothing else has written to.
QString freshGroup()
{
    // Each call makes a new name. A test that wants two objects to share remembered values must
    // keep the name and pass it to both.
    return QStringLiteral("CameraCalcTest") + QUuid::createUuid().toString(QUuid::Id128);
}

QJsonObject customCameraObject()
{
    return QJsonObject {
        { "version", 1 }, { "CameraName", "Custom Camera" },
        { "AdjustedFootprintSide", 11.0 }, { "AdjustedFootprintFrontal", 9.0 },
        { "DistanceToSurface", 77.0 }, { "DistanceToSurfaceRelative", false },
        { "ValueSetIsDistance", false }, { "ImageDensity", 2.5 },
        { "FrontalOverlap", 60.0 }, { "SideOverlap", 65.0 },
        { "SensorWidth", 13.2 }, { "SensorHeight", 8.8 }, { "ImageWidth", 5472 }, { "ImageHeight", 3648 },
        { "FocalLength", 10.4 }, { "Landscape", false }, { "FixedOrientation", false }, { "MinTriggerInterval", 1.5 },
    };
}

// Every fact of a calculator, by name, with its raw value.
QVariantMap factValues(CameraCalc& calc)
{
    QVariantMap values;
    // The map is keyed by fact name, so two of these facts sharing a name would hide one another.
    // The footprint facts have other names on a fixed wing, so only compare maps taken from
    // calculators of the same vehicle type.
    for (Fact* fact : { calc.cameraName(), calc.valueSetIsDistance(), calc.distanceToSurface(), calc.imageDensity(),
                        calc.frontalOverlap(), calc.sideOverlap(), calc.adjustedFootprintSide(),
                        calc.adjustedFootprintFrontal(), calc.sensorWidth(), calc.sensorHeight(), calc.imageWidth(),
                        calc.imageHeight(), calc.focalLength(), calc.landscape(), calc.fixedOrientation(),
                        calc.minTriggerInterval() }) {
        values.insert(fact->name(), fact->rawValue());
    }
    return values;
}

} // namespace

// One test bed serves the whole run and is reset before each test function and each data row.
// Tests get their calculators from _calc(), which also makes the plan controller behind each one.
// A calculator is local to its test, while its controller lives on until cleanupTestCase().
class CameraCalcTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void specDefaultsAndRoundTrip();
    void specLoadChecksEveryKeyFirst();

    void customCameraArithmetic_data();
    void customCameraArithmetic();
    void knownCameraCopiesItsGeometry();
    void unknownNameBecomesCustom();
    void payloadRatios();
    void payloadFamilyWithoutModel();
    void choosingACameraFliesRelative();
    void fixedWingTakesTheVtolFootprints();
    void editsMarkDirty();

    void manualSavesSixKeys();
    void loadVersions_data();
    void loadVersions();
    void failedLoadLeavesRememberedSettings_data();
    void failedLoadLeavesRememberedSettings();
    void specialNamesStayLanguageNeutral();

private:
    // The default group is evaluated anew at each call, so calculators share no remembered
    // settings unless a test passes the same group twice.
    std::unique_ptr<CameraCalc> _calc(MAV_TYPE type = MAV_TYPE_QUADROTOR, const QString& group = freshGroup());

    PlanItemTestBed _bed;
    // Owns the controllers that the calculators were given as plain pointers. Nothing is removed
    // before the end of the run, so a calculator never outlives its controller.
    std::vector<std::unique_ptr<PlanMasterController>> _plans;
};

void CameraCalcTest::initTestCase()
{
    _bed.start();
}

void CameraCalcTest::cleanupTestCase()
{
    // The controllers were built on the bed's vehicles, so they go before the bed stops.
    _plans.clear();
    _bed.stop();
}

void CameraCalcTest::init()
{
    _bed.reset();
    // Remembered values are what some cases look at: keep them for the calculator's facts.
    _bed.settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
}

std::unique_ptr<CameraCalc> CameraCalcTest::_calc(MAV_TYPE type, const QString& group)
{
    // The controller is stored before the calculator is built on it. The vector holds pointers, so
    // its growth in later calls leaves the address of each controller unchanged.
    _plans.push_back(std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, type)));
    return std::make_unique<CameraCalc>(_plans.back().get(), group);
}

void CameraCalcTest::specDefaultsAndRoundTrip()
{
    CameraSpec spec(freshGroup());
    QCOMPARE(spec.sensorWidth()->rawValue().toDouble(), 6.17);
    QCOMPARE(spec.sensorHeight()->rawValue().toDouble(), 4.55);
    QCOMPARE(spec.imageWidth()->rawValue().toInt(), 4000);
    QCOMPARE(spec.imageHeight()->rawValue().toInt(), 3000);
    QCOMPARE(spec.focalLength()->rawValue().toDouble(), 4.5);
    QCOMPARE(spec.landscape()->rawValue().toBool(), true);
    QCOMPARE(spec.fixedOrientation()->rawValue().toBool(), false);
    QCOMPARE(spec.minTriggerInterval()->rawValue().toDouble(), 1.0);

    // Two numbers and both booleans move away from their defaults. The untouched fields, such as
    // the image height, later show that defaults survive the trip too.
    spec.sensorWidth()->setRawValue(23.5);
    spec.imageWidth()->setRawValue(6000);
    spec.landscape()->setRawValue(false);
    spec.fixedOrientation()->setRawValue(true);
    QJsonObject json;
    spec.save(json);
    // One key for each of the eight facts checked above, and no version key: the spec writes into
    // an object that its caller may share with other keys.
    QCOMPARE(json.size(), 8);
    QVERIFY(json["Landscape"].isBool());
    QVERIFY(json["FixedOrientation"].isBool());
    QCOMPARE(json["ImageWidth"].toDouble(), 6000.0);

    // The image width is a whole number. A fraction in the file is cut off, giving 4000, where
    // rounding would give 4001.
    json["ImageWidth"] = 4000.7;
    // The second spec has a group of its own, so 23.5 can only have come from the JSON; without
    // the load it would hold 6.17.
    CameraSpec other(freshGroup());
    QString error;
    QVERIFY2(other.load(json, error), qPrintable(error));
    QCOMPARE(other.imageWidth()->rawValue().toInt(), 4000);
    QCOMPARE(other.sensorWidth()->rawValue().toDouble(), 23.5);
    QCOMPARE(other.landscape()->rawValue().toBool(), false);
    QCOMPARE(other.fixedOrientation()->rawValue().toBool(), true);
    QCOMPARE(other.imageHeight()->rawValue().toInt(), 3000);
}

void CameraCalcTest::specLoadChecksEveryKeyFirst()
{
    CameraSpec spec(freshGroup());
    QJsonObject json;
    spec.save(json);
    // Two good new values go in along with one missing key. Had the load applied values as it read
    // them, 99.0 or the changed orientation could be left in the spec after the failure.
    json["SensorWidth"] = 99.0;
    json["Landscape"] = false;
    json.remove("MinTriggerInterval");
    QString error;
    QVERIFY(!spec.load(json, error));
    QVERIFY(error.contains("MinTriggerInterval"));
    QCOMPARE(spec.sensorWidth()->rawValue().toDouble(), 6.17);
    QCOMPARE(spec.landscape()->rawValue().toBool(), true);

    // The spec still holds its defaults after the failed load, so saving it again gives a complete
    // object to spoil in another way.
    json = QJsonObject();
    spec.save(json);
    json["FixedOrientation"] = 1;   // a number where a boolean belongs
    json["SensorWidth"] = 99.0;
    QVERIFY(!spec.load(json, error));
    QCOMPARE(spec.sensorWidth()->rawValue().toDouble(), 6.17);
}

// The expected numbers follow from density in cm/px = distance * sensor width * 100 / (focal
// length * image width). For 50 m that is 50 * 6.17 * 100 / (4.5 * 4000) = 1.7139. The footprint
// is pixels * density / 100: 4000 px give 68.56 m and 3000 px give 51.42 m.
void CameraCalcTest::customCameraArithmetic_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("valueSetIsDistance");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("density");
    QTest::addColumn<double>("expectedDistance");
    QTest::addColumn<double>("expectedDensity");
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("frontal");

    // 6.17 x 4.55 mm sensor, 4000 x 3000 px, 4.5 mm, 70 % and 70 % overlap.
    QTest::newRow("distance, landscape") << true << true << 50.0 << 1.0 << 50.0 << 1.7139 << 68.56 << 51.42;
    // Turning the camera swaps the two footprints. The density stays the same, as it is taken from
    // the sensor width in either orientation.
    QTest::newRow("distance, portrait") << false << true << 50.0 << 1.0 << 50.0 << 1.7139 << 51.42 << 68.56;
    // The same formula solved for distance: 1.0 * 4.5 * 4000 / (6.17 * 100) = 29.17 m. The 50 m in
    // this row is an input that the calculator must replace.
    QTest::newRow("density given") << true << false << 50.0 << 1.0 << 29.17 << 1.0 << 40.0 << 30.0;
    // 500 m would need 17.1 cm/px; the sensor below needs more and is held at the maximum.
    QTest::newRow("density held at its maximum") << true << true << 500.0 << 1.0 << 500.0 << 20.0 << 800.0 << 600.0;
}

void CameraCalcTest::customCameraArithmetic()
{
    QFETCH(bool, landscape);
    QFETCH(bool, valueSetIsDistance);
    QFETCH(double, distance);
    QFETCH(double, density);
    QFETCH(double, expectedDistance);
    QFETCH(double, expectedDensity);
    QFETCH(double, side);
    QFETCH(double, frontal);

    auto calc = _calc();
    QSignalSpy sideSpy(calc.get(), &CameraCalc::imageFootprintSideChanged);
    // Choosing the custom camera comes first, because the geometry set below belongs to that kind
    // and the choice itself may change facts.
    calc->cameraName()->setRawValue(CameraCalc::customCameraName());
    QVERIFY(calc->isCustomCamera());
    // Only the row held at the maximum expects 20, so this picks it out. The exact comparison
    // works because both sides are the same literal. Its footprint then follows the held density:
    // 4000 * 20 / 100 = 800 m, with the distance left at 500.
    if (expectedDensity == 20.0) {
        calc->focalLength()->setRawValue(1.5);   // 500 m at 1.5 mm: 51.4 cm/px
    }
    calc->landscape()->setRawValue(landscape);
    // This decides which of the two values written below is the input and which is the result. In
    // the density row the distance is written last and still has to end at 29.17 m.
    calc->valueSetIsDistance()->setRawValue(valueSetIsDistance);
    calc->frontalOverlap()->setRawValue(70);
    calc->sideOverlap()->setRawValue(70);
    calc->imageDensity()->setRawValue(density);
    calc->distanceToSurface()->setRawValue(distance);
    QVERIFY(sideSpy.count() >= 1);

    // The tolerances match the rounding of the table, which gives distances and footprints to two
    // decimals and densities to four.
    QVERIFY(qAbs(calc->distanceToSurface()->rawValue().toDouble() - expectedDistance) < 0.01);
    QVERIFY(qAbs(calc->imageDensity()->rawValue().toDouble() - expectedDensity) < 0.0001);
    QVERIFY2(qAbs(calc->imageFootprintSide() - side) < 0.01, qPrintable(QString::number(calc->imageFootprintSide())));
    QVERIFY(qAbs(calc->imageFootprintFrontal() - frontal) < 0.01);
    // An overlap of 70 % leaves 30 % of the footprint as the step to the next line or image: 68.56
    // m becomes 20.57 m.
    QVERIFY(qAbs(calc->adjustedFootprintSide()->rawValue().toDouble() - side * 0.3) < 0.01);
    QVERIFY(qAbs(calc->adjustedFootprintFrontal()->rawValue().toDouble() - frontal * 0.3) < 0.01);
}

void CameraCalcTest::knownCameraCopiesItsGeometry()
{
    auto calc = _calc();
    calc->cameraName()->setRawValue(QStringLiteral("Sony ZQM-TS4 - 24mm"));
    QCOMPARE(calc->cameraName()->rawValue().toString(), QStringLiteral("Sony ZQM-TS4 - 24mm"));
    QVERIFY(!calc->isCustomCamera() && !calc->isManualCamera());
    QCOMPARE(calc->sensorWidth()->rawValue().toDouble(), 35.7);
    QCOMPARE(calc->imageWidth()->rawValue().toInt(), 9504);
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 24.0);
    QCOMPARE(calc->fixedOrientation()->rawValue().toBool(), true);
    QCOMPARE(calc->minTriggerInterval()->rawValue().toDouble(), 2.0);
    // Computed from the copied geometry: 50 m at 24 mm on 35.7 mm / 9504 px.
    calc->valueSetIsDistance()->setRawValue(true);
    calc->distanceToSurface()->setRawValue(50.0);
    // Comes to about 0.78 cm/px. The formula is written out so that the check can be much tighter
    // than a rounded number would allow.
    QVERIFY(qAbs(calc->imageDensity()->rawValue().toDouble() - 50 * 35.7 * 100 / (24.0 * 9504)) < 1e-6);

    // A part of a known name is not that camera.
    calc->cameraName()->setRawValue(QStringLiteral("Sony ZQM-TS4"));
    QVERIFY(calc->isCustomCamera());
    // The known camera had set this to true, so it has to be cleared on the way to a custom camera
    // and not just left alone.
    QCOMPARE(calc->fixedOrientation()->rawValue().toBool(), false);
}

void CameraCalcTest::unknownNameBecomesCustom()
{
    auto calc = _calc();
    calc->cameraName()->setRawValue(CameraCalc::customCameraName());
    // None of these three values is a default, so finding them unchanged below means the geometry
    // was kept and not reset.
    calc->sensorWidth()->setRawValue(12.0);
    calc->focalLength()->setRawValue(8.0);
    calc->landscape()->setRawValue(false);
    QSignalSpy customSpy(calc.get(), &CameraCalc::isCustomCameraChanged);
    // The calculator replaces the name while handling this change, so the fact already reads as
    // the custom camera when the call returns.
    calc->cameraName()->setRawValue(QStringLiteral("Nobody's Camera 3000"));
    QCOMPARE(calc->cameraName()->rawValue().toString(), CameraCalc::customCameraName());
    QVERIFY(customSpy.count() >= 1);
    QCOMPARE(calc->sensorWidth()->rawValue().toDouble(), 12.0);
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 8.0);
    QCOMPARE(calc->landscape()->rawValue().toBool(), false);
    QCOMPARE(calc->fixedOrientation()->rawValue().toBool(), false);
    // Zero, not the 1.0 that a new CameraSpec starts with: the switch to custom sets this field
    // and the fixed orientation but keeps the rest of the geometry.
    QCOMPARE(calc->minTriggerInterval()->rawValue().toDouble(), 0.0);
}

void CameraCalcTest::payloadRatios()
{
    auto calc = _calc();
    calc->cameraName()->setRawValue(QStringLiteral("Quillon Vireo T2"));
    QVERIFY(calc->isQuillonVireoLidar());
    QCOMPARE(calc->adjustedFootprintFrontal()->rawValue().toDouble(), 0.0);
    // This model's line spacing is half its distance: 60 m gives 30 m and 80 m gives 40 m.
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 30.0);
    QCOMPARE(calc->distanceToSurface()->rawValue().toDouble(), 60.0);
    QCOMPARE(calc->valueSetIsDistance()->rawValue().toBool(), true);
    calc->distanceToSurface()->setRawValue(80.0);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 40.0);
    // The ratio works backwards as well: a spacing of 50 m sets the distance to 100 m. Each of the
    // two facts updates the other, and the pair has to settle after one edit.
    calc->adjustedFootprintSide()->setRawValue(50.0);
    QCOMPARE(calc->distanceToSurface()->rawValue().toDouble(), 100.0);

    calc->cameraName()->setRawValue(QStringLiteral("Quillon Vireo R2"));
    // A change of model starts again from 60 m and does not keep the 100 m set just before. The
    // ratio here is 55 to 60, so 120 m gives 110 m.
    QCOMPARE(calc->distanceToSurface()->rawValue().toDouble(), 60.0);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 55.0);
    calc->distanceToSurface()->setRawValue(120.0);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 110.0);

    // Saved like a manual camera: no geometry.
    QJsonObject json;
    calc->save(json);
    QVERIFY(!json.contains("SensorWidth") && !json.contains("ImageDensity"));
}

void CameraCalcTest::payloadFamilyWithoutModel()
{
    auto calc = _calc();
    // Set before the camera is chosen, so the check below shows that this choice leaves the flag
    // alone, unlike the choice of a custom camera in choosingACameraFliesRelative().
    calc->setDistanceToSurfaceRelative(false);
    calc->cameraName()->setRawValue(QStringLiteral("Quillon Vireo X9"));
    QVERIFY(calc->isQuillonVireoLidar());
    QCOMPARE(calc->distanceToSurfaceRelative(), false);
    // The name counts as one of the family but has no ratio of its own, so distance and spacing
    // are independent: 90 m leaves the spacing at 55, and a spacing of 20 leaves the distance at
    // 90.
    calc->distanceToSurface()->setRawValue(90.0);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 55.0);
    calc->adjustedFootprintSide()->setRawValue(20.0);
    QCOMPARE(calc->distanceToSurface()->rawValue().toDouble(), 90.0);
    QCOMPARE(calc->imageFootprintSide(), 0.0);
}

void CameraCalcTest::choosingACameraFliesRelative()
{
    auto calc = _calc();
    QVERIFY(calc->isManualCamera());
    calc->setDistanceToSurfaceRelative(false);
    // The spy is made after the flag was cleared, so the one signal it counts comes from the
    // camera choice.
    QSignalSpy spy(calc.get(), &CameraCalc::distanceToSurfaceRelativeChanged);
    calc->cameraName()->setRawValue(CameraCalc::customCameraName());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(calc->distanceToSurfaceRelative());
}

void CameraCalcTest::fixedWingTakesTheVtolFootprints()
{
    auto plane = _calc(MAV_TYPE_FIXED_WING);
    QCOMPARE(plane->adjustedFootprintSide()->name(), QStringLiteral("AdjustedFootprintSideVTOL"));
    QCOMPARE(plane->adjustedFootprintSide()->rawValue().toDouble(), 75.0);
    QCOMPARE(plane->adjustedFootprintFrontal()->rawValue().toDouble(), 75.0);
    QJsonObject json;
    plane->save(json);
    // The fact has a different name on a fixed wing, but the key in the plan file is the same for
    // both, so the file format does not depend on the vehicle type.
    QVERIFY(json.contains("AdjustedFootprintSide") && !json.contains("AdjustedFootprintSideVTOL"));

    auto quad = _calc(MAV_TYPE_QUADROTOR);
    QCOMPARE(quad->adjustedFootprintSide()->name(), QStringLiteral("AdjustedFootprintSide"));
    QCOMPARE(quad->adjustedFootprintSide()->rawValue().toDouble(), 25.0);
}

void CameraCalcTest::editsMarkDirty()
{
    auto calc = _calc();
    calc->setDirty(false);
    calc->sideOverlap()->setRawValue(40);
    QVERIFY(calc->dirty());
    calc->setDirty(false);
    // Inverts the current value, whatever it is, so that the call is a real change. The fixed
    // orientation below is inverted for the same reason.
    calc->setDistanceToSurfaceRelative(!calc->distanceToSurfaceRelative());
    QVERIFY(calc->dirty());
    calc->setDirty(false);
    calc->fixedOrientation()->setRawValue(!calc->fixedOrientation()->rawValue().toBool());
    // Unlike the other edits here, a change of the fixed orientation does not count as an unsaved
    // change.
    QVERIFY(!calc->dirty());
}

void CameraCalcTest::manualSavesSixKeys()
{
    auto calc = _calc();
    QVERIFY(calc->isManualCamera());
    calc->distanceToSurface()->setRawValue(42.0);
    calc->adjustedFootprintSide()->setRawValue(12.0);
    QJsonObject json;
    calc->save(json);
    // Kept in a variable because the set below is built from two iterators, which must come from
    // the same list.
    const QStringList keys = json.keys();
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
             (QSet<QString> { "version", "AdjustedFootprintSide", "AdjustedFootprintFrontal", "DistanceToSurface",
                              "DistanceToSurfaceRelative", "CameraName" }));
    auto other = _calc();
    QString error;
    QVERIFY2(other->load(json, error), qPrintable(error));
    QCOMPARE(other->distanceToSurface()->rawValue().toDouble(), 42.0);
    QCOMPARE(other->adjustedFootprintSide()->rawValue().toDouble(), 12.0);
    QVERIFY(other->isManualCamera());
}

void CameraCalcTest::loadVersions_data()
{
    // A row that should load names the camera expected afterwards. A row that should fail gives a
    // piece of text that the error has to contain.
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("error");

    const QJsonObject common { { "AdjustedFootprintSide", 11.0 }, { "AdjustedFootprintFrontal", 9.0 },
                               { "DistanceToSurface", 77.0 }, { "DistanceToSurfaceRelative", false } };
    QJsonObject legacyManual = common;
    // In the older form this number gives the camera kind and outranks the name: 0 is manual
    // whatever the name says, and 1 is custom. With no number at all the camera is manual.
    legacyManual["CameraSpecType"] = 0;
    legacyManual["CameraName"] = "whatever was there";
    QJsonObject legacyNoType = common;
    legacyNoType["CameraName"] = "whatever was there";
    QJsonObject legacyCustom = customCameraObject();
    legacyCustom.remove("version");
    legacyCustom["CameraSpecType"] = 1;
    legacyCustom["CameraName"] = "";
    QJsonObject legacyCustomNoGeometry = legacyCustom;
    // An older custom camera still needs its geometry, so the load must fail and name the key
    // instead of filling in a default.
    legacyCustomNoGeometry.remove("SensorWidth");
    QJsonObject version2 = customCameraObject();
    version2["version"] = 2;
    QJsonObject wrongType = customCameraObject();
    wrongType["DistanceToSurfaceRelative"] = "yes";

    QTest::newRow("current, custom") << customCameraObject() << true << "Custom Camera" << "";
    QTest::newRow("older, manual") << legacyManual << true << "Manual (no camera specs)" << "";
    QTest::newRow("older, no kind") << legacyNoType << true << "Manual (no camera specs)" << "";
    QTest::newRow("older, custom") << legacyCustom << true << "Custom Camera" << "";
    QTest::newRow("older, custom without geometry") << legacyCustomNoGeometry << false << "" << "SensorWidth";
    QTest::newRow("version 2") << version2 << false << "" << "CameraCalc section version 2 not supported";
    QTest::newRow("wrong type") << wrongType << false << "" << "DistanceToSurfaceRelative";
}

void CameraCalcTest::loadVersions()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QFETCH(QString, camera);
    QFETCH(QString, error);

    auto calc = _calc();
    QString errorString;
    QCOMPARE(calc->load(json, errorString), ok);
    if (!ok) {
        // Only part of the message is compared, so its wording may change as long as it still
        // names the key or the version.
        QVERIFY2(errorString.contains(error), qPrintable(errorString));
        return;
    }
    QCOMPARE(calc->cameraName()->rawValue().toString(), camera);
    // What was stored comes back as stored, not recomputed from the geometry.
    QCOMPARE(calc->distanceToSurface()->rawValue().toDouble(), 77.0);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 11.0);
    QCOMPARE(calc->adjustedFootprintFrontal()->rawValue().toDouble(), 9.0);
    QCOMPARE(calc->distanceToSurfaceRelative(), false);
    // The manual rows carry neither density nor geometry, so there is nothing more to compare for
    // them.
    if (camera == CameraCalc::customCameraName()) {
        QCOMPARE(calc->imageDensity()->rawValue().toDouble(), 2.5);
        QCOMPARE(calc->sideOverlap()->rawValue().toDouble(), 65.0);
        QCOMPARE(calc->imageWidth()->rawValue().toInt(), 5472);
        QCOMPARE(calc->landscape()->rawValue().toBool(), false);
        QJsonObject saved;
        calc->save(saved);
        QJsonObject expected = customCameraObject();
        // Holds for the older custom row too: what was read without a version is written back as a
        // complete version 1 object, with the camera's name and without the old kind number.
        QCOMPARE(saved, expected);
    }
}

void CameraCalcTest::failedLoadLeavesRememberedSettings_data()
{
    // One key from each part of the object: the overlaps, the camera geometry and the calculator's
    // own values. Whichever part fails, the others must not have been applied.
    QTest::addColumn<QString>("missingKey");
    QTest::newRow("overlap") << "SideOverlap";
    QTest::newRow("geometry") << "MinTriggerInterval";
    QTest::newRow("value set") << "ValueSetIsDistance";
}

void CameraCalcTest::failedLoadLeavesRememberedSettings()
{
    QFETCH(QString, missingKey);
    const QString group = freshGroup();
    auto calc = _calc(MAV_TYPE_QUADROTOR, group);
    // A known camera and a distance of 65 m differ from the custom camera and 77 m in the JSON, so
    // a partly applied load would change the map.
    calc->cameraName()->setRawValue(QStringLiteral("Sentera 6X Sensor"));
    calc->distanceToSurface()->setRawValue(65.0);
    const QVariantMap before = factValues(*calc);

    QJsonObject json = customCameraObject();
    json.remove(missingKey);
    QString error;
    QVERIFY(!calc->load(json, error));
    QVERIFY2(error.contains(missingKey), qPrintable(error));
    QCOMPARE(factValues(*calc), before);

    // And so does the next pattern of that kind, which starts from the remembered values.
    auto next = _calc(MAV_TYPE_QUADROTOR, group);
    // This calculator shares only the settings group with the first, so equal values mean that the
    // failed load wrote nothing there either. It relies on init() having left persistence on.
    QCOMPARE(factValues(*next), before);
}

void CameraCalcTest::specialNamesStayLanguageNeutral()
{
    GermanCameraNames german;
    // Installed before the calculator is built, so that its construction runs under the
    // translation as well.
    QCoreApplication::installTranslator(&german);
    auto calc = _calc();
    QCOMPARE(CameraCalc::manualCameraName(), QStringLiteral("Manual (no camera specs)"));
    QCOMPARE(CameraCalc::cameraDisplayName(CameraCalc::manualCameraName()), QStringLiteral("Manuell (ohne Kameradaten)"));
    // Only the two special entries are translated. The name of a real camera is displayed as it is
    // stored.
    QCOMPARE(CameraCalc::cameraDisplayName(QStringLiteral("Sony a6000 16mm")), QStringLiteral("Sony a6000 16mm"));

    calc->cameraName()->setRawValue(CameraCalc::customCameraName());
    QJsonObject json;
    calc->save(json);
    QCOMPARE(json["CameraName"].toString(), QStringLiteral("Custom Camera"));

    // A plan written by a translating station keeps its camera kind here.
    QJsonObject translated = customCameraObject();
    translated["CameraName"] = "Manuell (ohne Kameradaten)";
    QString error;
    QVERIFY2(calc->load(translated, error), qPrintable(error));
    // The object still carries a custom camera's geometry, so it is the translated name that makes
    // this a manual camera.
    QVERIFY(calc->isManualCamera());
    QCOMPARE(calc->cameraName()->rawValue().toString(), CameraCalc::manualCameraName());
    // So does a translated name set from outside.
    calc->cameraName()->setRawValue(QStringLiteral("Eigene Kamera"));
    QVERIFY(calc->isCustomCamera());
    // The application holds only a pointer to this local object. When a check returns early, the
    // QTranslator destructor takes it out instead.
    QCoreApplication::removeTranslator(&german);
}

QTEST_MAIN(CameraCalcTest)
#include "tst_CameraCalc.moc"

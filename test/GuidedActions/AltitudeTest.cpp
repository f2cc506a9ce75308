/*
 * Checks how Altitude values are built, converted between frames, compared and printed.
 * Table-driven tests pair a slot with a same-named _data slot; QtTest runs the _data slot first
 * and then calls the test once per row. Frames travel through the tables as int, so a row can also
 * carry a number outside the enum, and the test casts it back to Frame. Factories and transform()
 * return either an altitude or an error, which errorOf() turns into comparable text. The equality,
 * ordering and text tests call the constructor directly, which also takes values that create()
 * refuses.
 */
#include "GuidedActionsTestSupport.h"

#include "GuidedActions/Utils/Altitude.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

using guided_actions::Altitude;
using Code = guided_actions::Error::Code;
using Frame = Altitude::Frame;
using OptHeight = std::optional<float>;


namespace {
// Serves as a refused input for create() and, through the constructor, as an altitude that has no
// place in the ordering.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
}

class AltitudeTest : public QObject
{
    Q_OBJECT

private slots:
    void create_data();
    void create();
    void createFromCoordinate();
    void transform_data();
    void transform();
    void transformErrors_data();
    void transformErrors();
    void toMslAddsReference();
    void equality_data();
    void equality();
    void ordering();
    void optionalEquality();
    void textOutput();
};

// Judging by the row names, 0 is Hgt, 1 Agl, 2 Msl and 4 Rel. Msl must come without a reference
// height, while the other frames used here need one.
void AltitudeTest::create_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<float>("value");
    // Column names and types must match the QFETCH calls in create(), and a row streams its values
    // in column order. A row takes the type of each operand as written, so an empty height has to
    // be spelled OptHeight() and a float needs its f suffix.
    QTest::addColumn<OptHeight>("reference");
    QTest::addColumn<QString>("error");

    QTest::newRow("hgt with reference") << 0 << 10.0f << OptHeight(100.0f) << QString();
    QTest::newRow("msl without reference") << 2 << 10.0f << OptHeight() << QString();
    QTest::newRow("rel with reference") << 4 << 5.0f << OptHeight(20.0f) << QString();
    // Just NaN is refused as a value; infinity goes through unchanged.
    QTest::newRow("infinite value passes") << 2 << std::numeric_limits<float>::infinity() << OptHeight() << QString();
    QTest::newRow("hgt without reference") << 0 << 10.0f << OptHeight()
                                           << errorText(Code::AltitudeFrameRequiresReferenceHeight);
    QTest::newRow("msl with reference") << 2 << 10.0f << OptHeight(5.0f)
                                        << errorText(Code::AltitudeFrameDoesNotRequireReferenceHeight);
    // For Msl the mere presence of a reference is the error, so its NaN content is not what gets
    // reported.
    QTest::newRow("msl with NaN reference") << 2 << 10.0f << OptHeight(kNan)
                                            << errorText(Code::AltitudeFrameDoesNotRequireReferenceHeight);
    // Both inputs are NaN here, and the expected code fixes the order of the checks: the value
    // comes first.
    QTest::newRow("value tested before reference") << 0 << kNan << OptHeight(kNan) << errorText(Code::ValueIsNan);
    QTest::newRow("NaN reference") << 1 << 10.0f << OptHeight(kNan) << errorText(Code::AltitudeReferenceHeigtIsNan);
    // The numbers on both sides of the enum range pin the frame check. The second row has no
    // reference either, yet the invalid frame is reported rather than the missing height.
    QTest::newRow("frame 7") << 7 << 10.0f << OptHeight(1.0f) << errorText(Code::AltitudeFrameInvalid);
    QTest::newRow("frame -1") << -1 << 10.0f << OptHeight() << errorText(Code::AltitudeFrameInvalid);
}

void AltitudeTest::create()
{
    QFETCH(int, frame);
    QFETCH(float, value);
    QFETCH(OptHeight, reference);
    QFETCH(QString, error);

    const auto result = Altitude::create(static_cast<Frame>(frame), value, reference);
    QCOMPARE(errorOf(result), error);
    // Rows that expect an error end here, because there is no altitude to inspect. Just the
    // presence of the reference is compared, not its number.
    if (result) {
        QCOMPARE(static_cast<int>(result->frame()), frame);
        QCOMPARE(result->value(), value);
        QCOMPARE(result->referenceHeightMsl().has_value(), reference.has_value());
    }
}

// A coordinate can stand in for a height: its altitude becomes the reference for createAgl() and
// the value itself for createMsl().
void AltitudeTest::createFromCoordinate()
{
    const QGeoCoordinate withAltitude(47.0, 8.0, 432.5);
    const QGeoCoordinate withoutAltitude(47.0, 8.0);

    auto agl = Altitude::createAgl(10.0f, std::optional<QGeoCoordinate>(withAltitude));
    // QVERIFY leaves the test function on failure, so the dereference below is not reached with an
    // error result.
    QVERIFY(agl);
    QCOMPARE(*agl->referenceHeightMsl(), 432.5f);

    // A coordinate built from latitude and longitude alone is still valid to Qt, but its altitude
    // is NaN. It is reported as an invalid coordinate, whereas an empty optional counts as a
    // missing reference.
    QCOMPARE(errorOf(Altitude::createAgl(10.0f, std::optional<QGeoCoordinate>(withoutAltitude))),
             errorText(Code::CoordinateInvalid));
    QCOMPARE(errorOf(Altitude::createAgl(10.0f, std::optional<QGeoCoordinate>())),
             errorText(Code::AltitudeFrameRequiresReferenceHeight));
    QCOMPARE(errorOf(Altitude::create(Frame::Msl, 10.0f, std::optional<QGeoCoordinate>(withAltitude))),
             errorText(Code::AltitudeFrameDoesNotRequireReferenceHeight));

    auto msl = Altitude::createMsl(std::optional<QGeoCoordinate>(withAltitude));
    QVERIFY(msl);
    QCOMPARE(msl->frame(), Frame::Msl);
    QCOMPARE(msl->value(), 432.5f);
    QVERIFY(!msl->referenceHeightMsl());
    // Here the coordinate supplies the value, so an empty optional is an invalid coordinate and
    // not a missing reference as it is for createAgl().
    QCOMPARE(errorOf(Altitude::createMsl(std::optional<QGeoCoordinate>())), errorText(Code::CoordinateInvalid));
    QCOMPARE(errorOf(Altitude::createMsl(std::optional<QGeoCoordinate>(withoutAltitude))),
             errorText(Code::CoordinateInvalid));
}

void AltitudeTest::transform_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<float>("value");
    QTest::addColumn<OptHeight>("reference");
    QTest::addColumn<int>("target");
    QTest::addColumn<OptHeight>("targetReference");
    QTest::addColumn<float>("expectedValue");
    QTest::addColumn<OptHeight>("expectedReference");

    // Conversion goes through the height above sea level: 10 + 100 = 110, and 110 - 80 = 30 above
    // the new reference.
    QTest::newRow("hgt to agl") << 0 << 10.0f << OptHeight(100.0f) << 1 << OptHeight(80.0f) << 30.0f
                                << OptHeight(80.0f);
    // A target reference passed along with Msl is dropped without an error, unlike in create(),
    // which refuses that combination.
    QTest::newRow("hgt to msl ignores reference") << 0 << 10.0f << OptHeight(100.0f) << 2 << OptHeight(5.0f)
                                                  << 110.0f << OptHeight();
    QTest::newRow("msl to rtv") << 2 << 110.0f << OptHeight() << 3 << OptHeight(100.0f) << 10.0f
                                << OptHeight(100.0f);
    // 5 + 20 = 25 lies under the new reference of 50, so the result is -25. Negative values are
    // legal.
    QTest::newRow("rel to hgt below reference") << 4 << 5.0f << OptHeight(20.0f) << 0 << OptHeight(50.0f) << -25.0f
                                                << OptHeight(50.0f);
}

void AltitudeTest::transform()
{
    QFETCH(int, frame);
    QFETCH(float, value);
    QFETCH(OptHeight, reference);
    QFETCH(int, target);
    QFETCH(OptHeight, targetReference);
    QFETCH(float, expectedValue);
    QFETCH(OptHeight, expectedReference);

    const auto source = Altitude::create(static_cast<Frame>(frame), value, reference);
    // The source has to be legal in itself; otherwise the row would fail before transform() is
    // tried.
    QVERIFY(source);
    const auto result = Altitude::transform(*source, static_cast<Frame>(target), targetReference);
    QVERIFY2(result, qPrintable(errorOf(result)));
    QCOMPARE(static_cast<int>(result->frame()), target);
    QCOMPARE(result->value(), expectedValue);
    QVERIFY(result->referenceHeightMsl() == expectedReference);
}

void AltitudeTest::transformErrors_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<OptHeight>("reference");
    QTest::addColumn<int>("target");
    QTest::addColumn<OptHeight>("targetReference");
    QTest::addColumn<QString>("error");

    // Being in the target frame already is reported before the missing target reference is
    // noticed. So transform() cannot be used to swap the reference within one frame.
    QTest::newRow("own frame without reference") << 0 << OptHeight(100.0f) << 0 << OptHeight()
                                                 << errorText(Code::AltitudeAlreadyInFrame);
    QTest::newRow("own frame msl") << 2 << OptHeight() << 2 << OptHeight() << errorText(Code::AltitudeAlreadyInFrame);
    QTest::newRow("msl to hgt without reference") << 2 << OptHeight() << 0 << OptHeight()
                                                  << errorText(Code::AltitudeFrameRequiresReferenceHeight);
    QTest::newRow("target frame invalid") << 0 << OptHeight(100.0f) << 9 << OptHeight(1.0f)
                                          << errorText(Code::AltitudeFrameInvalid);
    QTest::newRow("NaN target reference") << 2 << OptHeight() << 1 << OptHeight(kNan)
                                          << errorText(Code::AltitudeReferenceHeigtIsNan);
}

void AltitudeTest::transformErrors()
{
    QFETCH(int, frame);
    QFETCH(OptHeight, reference);
    QFETCH(int, target);
    QFETCH(OptHeight, targetReference);
    QFETCH(QString, error);

    // The value is fixed because these errors depend on the frames and references alone.
    const auto source = Altitude::create(static_cast<Frame>(frame), 10.0f, reference);
    QVERIFY(source);
    QCOMPARE(errorOf(Altitude::transform(*source, static_cast<Frame>(target), targetReference)), error);
}

// toMsl() returns a plain Altitude rather than a result, so there is no error to test. With a
// negative value it gives -12.5 + 512.5 = 500, and the reference is gone afterwards.
void AltitudeTest::toMslAddsReference()
{
    const auto rtv = Altitude::createRtv(-12.5f, OptHeight(512.5f));
    QVERIFY(rtv);
    const Altitude msl = rtv->toMsl();
    QCOMPARE(msl.frame(), Frame::Msl);
    QCOMPARE(msl.value(), 500.0f);
    QVERIFY(!msl.referenceHeightMsl());

    const auto agl = Altitude::createHgt(10.0f, OptHeight(100.0f))->toAgl(80.0f);
    QVERIFY(agl);
    QCOMPARE(agl->value(), 30.0f);
}

void AltitudeTest::equality_data()
{
    QTest::addColumn<int>("frameA");
    QTest::addColumn<float>("valueA");
    QTest::addColumn<OptHeight>("referenceA");
    QTest::addColumn<int>("frameB");
    QTest::addColumn<float>("valueB");
    QTest::addColumn<OptHeight>("referenceB");
    QTest::addColumn<bool>("equal");

    // The values differ by about one part in a million, which counts as equal. The last row
    // differs by one part in ten thousand and does not.
    QTest::newRow("within tolerance") << 0 << 10.0f << OptHeight(100.0f) << 0 << 10.00001f << OptHeight(100.0f)
                                      << true;
    // The tolerance scales with the values, so at zero it shrinks to nothing and even 1e-30 is
    // different.
    QTest::newRow("zero equals only zero") << 0 << 0.0f << OptHeight(100.0f) << 0 << 1e-30f << OptHeight(100.0f)
                                           << false;
    // The references also differ by about one part in a million, which would pass for values but
    // not for references.
    QTest::newRow("reference compared exactly") << 0 << 10.0f << OptHeight(100.0f) << 0 << 10.0f
                                                << OptHeight(100.0001f) << false;
    QTest::newRow("same height other frame") << 0 << 10.0f << OptHeight(100.0f) << 2 << 110.0f << OptHeight()
                                             << false;
    QTest::newRow("outside tolerance") << 2 << 100.0f << OptHeight() << 2 << 100.01f << OptHeight() << false;
}

void AltitudeTest::equality()
{
    QFETCH(int, frameA);
    QFETCH(float, valueA);
    QFETCH(OptHeight, referenceA);
    QFETCH(int, frameB);
    QFETCH(float, valueB);
    QFETCH(OptHeight, referenceB);
    QFETCH(bool, equal);

    // The constructor returns an Altitude directly, so there is no result to unwrap.
    const Altitude a(static_cast<Frame>(frameA), valueA, referenceA);
    const Altitude b(static_cast<Frame>(frameB), valueB, referenceB);
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
}

// Less and greater compare heights above sea level across frames, while equality also demands the
// same frame. Hgt 10 over 100 is 110, hence below Msl 111. Code must not conclude that two
// altitudes are equal because neither is smaller.
void AltitudeTest::ordering()
{
    const Altitude hgt(Frame::Hgt, 10.0f, 100.0f);
    const Altitude msl110(Frame::Msl, 110.0f, std::nullopt);
    const Altitude msl111(Frame::Msl, 111.0f, std::nullopt);
    const Altitude nanAltitude(Frame::Msl, kNan, std::nullopt);

    // Same height above sea level, other frame: neither equal nor ordered.
    QVERIFY(!(hgt == msl110));
    QVERIFY(!(hgt < msl110));
    QVERIFY(!(hgt > msl110));
    QVERIFY(hgt < msl111);
    QVERIFY(msl111 > hgt);
    // With NaN both directions are false, so such altitudes break the ordering that sorting relies
    // on.
    QVERIFY(!(nanAltitude < msl110));
    QVERIFY(!(nanAltitude > msl110));
}

// The using declaration matters for optional<float>: argument-dependent lookup searches just std
// for it, and the operator there compares exactly and finds NaN unequal to NaN. The NaN and
// 10.00001f checks depend on the project's operator being chosen.
void AltitudeTest::optionalEquality()
{
    using guided_actions::operator==;
    QVERIFY(std::optional<float>() == std::optional<float>());
    QVERIFY(!(std::optional<float>(1.0f) == std::optional<float>()));
    QVERIFY(std::optional<float>(kNan) == std::optional<float>(kNan));
    QVERIFY(std::optional<float>(10.0f) == std::optional<float>(10.00001f));

    const std::optional<Altitude> none;
    const std::optional<Altitude> some(Altitude(Frame::Msl, 5.0f, std::nullopt));
    QVERIFY(none == std::optional<Altitude>());
    QVERIFY(!(none == some));
    QVERIFY(some == std::optional<Altitude>(Altitude(Frame::Msl, 5.0f, std::nullopt)));
}

// The reference is printed as a third number when there is one, so the Msl text has just two
// parts. The same layout is expected from std::ostream and QDebug.
void AltitudeTest::textOutput()
{
    std::ostringstream standard;
    standard << Altitude(Frame::Rel, 5.0f, 20.0f) << " " << Altitude(Frame::Msl, 110.0f, std::nullopt);
    QCOMPARE(QString::fromStdString(standard.str()), 
             QStringLiteral("Altitude(Unknown frame, 5, 20) Altitude(MSL, 110)"));

    QString text;
    // The temporary QDebug is destroyed at the end of the statement, which flushes its text into
    // the string before the comparison.
    QDebug(&text) << Altitude(Frame::Hgt, 10.0f, 100.0f);
    QCOMPARE(text, QStringLiteral("Altitude(HGT, 10, 100)"));

    QString frames;
    QDebug(&frames) << Frame::Agl << Frame::Rtv << static_cast<Frame>(4);
    // QDebug may leave a space after the last item, so the ends are trimmed; the spacing between
    // the names still counts.
    QCOMPARE(frames.trimmed(), QStringLiteral("AGL RTV Unknown frame"));
}

// The macro supplies main() with a QCoreApplication. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AltitudeTest)
#include "AltitudeTest.moc"

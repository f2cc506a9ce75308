/*
 * Checks the rules of Slider and AltitudeSlider and of the adapters that stand between them and
 * QML. Sliders check their settings, snap and clamp written values, and signal real changes; the
 * adapters show a user's write at once but pass writes on at a limited rate. Changes flow both
 * ways, so the later tests check that a correction or a change made by the slider replaces what
 * the adapter shows. Most cases build a slider through makeSlider, which starts it at the midpoint
 * of its range.
 */
#include "GuidedActionsTestSupport.h"

#include "GuidedActions/Controls/Slider.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace guided_actions;
using namespace std::chrono_literals;
using Settings = Slider::Settings;

namespace {
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Returns a null pointer when the settings are invalid, so callers must pass valid ones or check
// the result.
QSharedPointer<Slider> makeSlider(float step, float minimum, float maximum)
{
    auto slider = Slider::createShared(Settings{step, minimum, maximum}, std::nullopt);
    return slider ? *slider : QSharedPointer<Slider>();
}
} // namespace

class SliderTest : public QObject
{
    Q_OBJECT

private slots:
    // The name is given as text because a spy looks up the argument type by the name written in
    // the signal.
    void initTestCase() { qRegisterMetaType<Slider::ValueType>("Slider::ValueType"); }
    void settingsValidity_data();
    void settingsValidity();
    void createShared_data();
    void createShared();
    void setValue_data();
    void setValue();
    void valueWithinToleranceEmitsNothing();
    void setSettingsMovesValue();
    void setSettingsAndValueKeepsAllOnInvalidSettings();
    void altitudeSlider();
    void altitudeAdapterFrameText_data();
    void altitudeAdapterFrameText();
    void adapterHoldsBackWrites();
    void adapterShowsSliderCorrection();
    void adapterFollowsLogicAtOnce();
};

void SliderTest::settingsValidity_data()
{
    QTest::addColumn<float>("step");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<bool>("valid");

    QTest::newRow("step 0 equal bounds") << 0.0f << 10.0f << 10.0f << true;
    QTest::newRow("negative step") << -1.0f << 0.0f << 10.0f << false;
    QTest::newRow("minimum above maximum") << 1.0f << 11.0f << 10.0f << false;
    // Any ordering comparison with NaN is false, so NaN bounds do not count as minimum above
    // maximum and are accepted.
    QTest::newRow("NaN bounds") << 1.0f << kNan << kNan << true;
}

void SliderTest::settingsValidity()
{
    QFETCH(float, step);
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(bool, valid);

    const Settings settings{step, minimum, maximum};
    // The same verdict must come from the plain check, from both factories and from setSettings on
    // a slider that is already valid.
    QCOMPARE(Slider::settingsValid(settings), valid);
    const QString expected = valid ? QString() : errorText(Error::Code::SliderInvalidSettings);
    QCOMPARE(errorOf(Slider::createShared(Settings(settings), std::nullopt)), expected);
    QCOMPARE(errorOf(AltitudeSlider::createShared(Settings(settings), Altitude::Frame::Hgt)), expected);
    auto slider = makeSlider(1.0f, 0.0f, 100.0f);
    QCOMPARE(errorOf(slider->setSettings(settings)), expected);
}

void SliderTest::createShared_data()
{
    QTest::addColumn<std::optional<float>>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<float>("initial");

    QTest::newRow("no value starts at the midpoint") << std::optional<float>() << QString() << 50.0f;
    // Creation keeps 33.3 although the step is 1. Snapping belongs to later writes through
    // setValue.
    QTest::newRow("value kept unsnapped") << std::optional<float>(33.3f) << QString() << 33.3f;
    // Creation refuses a value outside the range, whereas setValue clamps it. The 0 in the last
    // column is not compared in the error rows.
    QTest::newRow("value above range") << std::optional<float>(150.0f) << errorText(Error::Code::ValueOutOfRange)
                                       << 0.0f;
    QTest::newRow("NaN value") << std::optional<float>(kNan) << errorText(Error::Code::ValueOutOfRange) << 0.0f;
}

void SliderTest::createShared()
{
    QFETCH(std::optional<float>, value);
    QFETCH(QString, error);
    QFETCH(float, initial);

    auto slider = Slider::createShared(Settings{1.0f, 0.0f, 100.0f}, value);
    QCOMPARE(errorOf(slider), error);
    if (slider) {
        QCOMPARE((*slider)->value(), initial);
        QCOMPARE((*slider)->id(), Control::Id::Slider);
        QVERIFY(!(*slider)->visible());
    }
}

void SliderTest::setValue_data()
{
    QTest::addColumn<float>("step");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<float>("written");
    QTest::addColumn<float>("stored");

    // Snapping rounds the number of steps from the minimum: 12.4 / 5 = 2.48 becomes 2, giving 10,
    // while 12.5 / 5 = 2.5 becomes 3, giving 15.
    QTest::newRow("rounds down") << 5.0f << 0.0f << 100.0f << 12.4f << 10.0f;
    QTest::newRow("half rounds away from zero") << 5.0f << 0.0f << 100.0f << 12.5f << 15.0f;
    QTest::newRow("below range clamps") << 5.0f << 0.0f << 100.0f << -3.0f << 0.0f;
    QTest::newRow("above range clamps") << 5.0f << 0.0f << 100.0f << 104.0f << 100.0f;
    // The grid starts at the minimum: values stay on the bounds' grid and in range.
    QTest::newRow("grid anchored at minimum") << 4.0f << 1.0f << 9.0f << 1.5f << 1.0f;
    // (3.5 - 1) / 4 = 0.625 rounds to one step, giving 1 + 4 = 5. A grid starting at zero would
    // give 4.
    QTest::newRow("grid anchored at minimum upward") << 4.0f << 1.0f << 9.0f << 3.5f << 5.0f;
    // 9.5 / 6 rounds to two steps, which is 12, so the result is held at 10. The range wins over
    // the grid here, as 10 is not a multiple of 6.
    QTest::newRow("snap past maximum stays in range") << 6.0f << 0.0f << 10.0f << 9.5f << 10.0f;
    // (-12 + 25) / 10 = 1.3 rounds to one step above -25, giving -15.
    QTest::newRow("negative minimum") << 10.0f << -25.0f << 25.0f << -12.0f << -15.0f;
    QTest::newRow("step 0 keeps the value") << 0.0f << 0.0f << 100.0f << 33.3f << 33.3f;
}

void SliderTest::setValue()
{
    QFETCH(float, step);
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(float, written);
    QFETCH(float, stored);

    auto slider = makeSlider(step, minimum, maximum);
    QVERIFY(slider);
    QVERIFY(slider->setValue(written));
    QCOMPARE(slider->value(), stored);
    QVERIFY(slider->value() >= minimum && slider->value() <= maximum);
}

void SliderTest::valueWithinToleranceEmitsNothing()
{
    // With step 0 nothing is snapped, so the silence for 100.0005 below comes from the tolerance
    // and not from rounding to a grid.
    auto slider = makeSlider(0.0f, 0.0f, 1000.0f);
    QVERIFY(slider->setValue(100.0f));
    QSignalSpy spy(slider.data(), &Slider::valueChanged);
    QVERIFY(slider->setValue(100.0f));
    QVERIFY(slider->setValue(100.0005f));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(slider->value(), 100.0f);
    // An existing slider reports NaN as ValueIsNan, while creation with NaN gives ValueOutOfRange.
    QCOMPARE(errorOf(slider->setValue(kNan)), errorText(Error::Code::ValueIsNan));
    QCOMPARE(slider->value(), 100.0f);
}

void SliderTest::setSettingsMovesValue()
{
    auto slider = makeSlider(1.0f, 0.0f, 100.0f);
    QVERIFY(slider->setValue(80.0f));
    QStringList order;
    connect(slider.data(), &Slider::settingsChanged, this, [&]() { order << QStringLiteral("settings"); });
    connect(slider.data(), &Slider::valueChanged, this,
            [&](float value) { order << QStringLiteral("value %1").arg(value); });
    // Equal settings succeed without any signal.
    QVERIFY(slider->setSettings(Settings{1.0f, 0.0f, 100.0f}));
    QVERIFY(order.isEmpty());
    QVERIFY(slider->setSettings(Settings{1.0f, 0.0f, 50.0f}));
    // The new maximum of 50 pulls the value down from 80. The settings are announced first, so a
    // listener has the new bounds before the value that fits them.
    QCOMPARE(order, (QStringList{QStringLiteral("settings"), QStringLiteral("value 50")}));
}

void SliderTest::setSettingsAndValueKeepsAllOnInvalidSettings()
{
    auto slider = makeSlider(1.0f, 0.0f, 100.0f);
    QVERIFY(slider->setValue(30.0f));
    // The minimum of 10 is above the maximum of 5, so the call fails as a whole: neither the
    // bounds nor the 7 is applied.
    QCOMPARE(errorOf(slider->setSettingsAndValue(Settings{1.0f, 10.0f, 5.0f}, 7.0f)),
             errorText(Error::Code::SliderInvalidSettings));
    QCOMPARE(slider->maximum(), 100.0f);
    QCOMPARE(slider->value(), 30.0f);

    QVERIFY(slider->setSettingsAndValue(Settings{2.0f, 0.0f, 40.0f}, 13.0f));
    QCOMPARE(slider->maximum(), 40.0f);
    // The value is snapped with the new step: 13 / 2 = 6.5 rounds to 7 steps, giving 14. The old
    // step of 1 would have kept 13.
    QCOMPARE(slider->value(), 14.0f);
}

void SliderTest::altitudeSlider()
{
    auto created = AltitudeSlider::createShared(Settings{1.0f, 10.0f, 120.0f}, Altitude::Frame::Hgt);
    QVERIFY(created);
    auto slider = *created;
    QCOMPARE(slider->id(), Control::Id::AltitudeSlider);
    // Without a starting value the slider sits at (10 + 120) / 2 = 65.
    QCOMPARE(slider->value(), 65.0f);

    QSignalSpy frames(slider.data(), &AltitudeSlider::altitudeFrameChanged);
    QCOMPARE(errorOf(slider->setAltitudeFrame(static_cast<Altitude::Frame>(5))),
             errorText(Error::Code::AltitudeFrameInvalid));
    QVERIFY(slider->setAltitudeFrame(Altitude::Frame::Hgt));
    QCOMPARE(frames.count(), 0);

    const Altitude agl(Altitude::Frame::Agl, 40.0f, 300.0f);
    // An altitude in another frame is refused. The slider neither converts it nor switches its own
    // frame.
    QCOMPARE(errorOf(slider->setAltitude(agl)), errorText(Error::Code::AltitudeFrameInvalid));
    QCOMPARE(slider->value(), 65.0f);

    QVERIFY(slider->setAltitudeFrame(Altitude::Frame::Agl));
    QCOMPARE(frames.count(), 1);
    // Changing the frame keeps the number: 65 is now read in the new frame without conversion.
    QCOMPARE(slider->value(), 65.0f);
    QVERIFY(slider->setAltitude(agl));
    QCOMPARE(slider->value(), 40.0f);
}

void SliderTest::altitudeAdapterFrameText_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("text");

    QTest::newRow("hgt") << 0 << "HGT";
    QTest::newRow("agl") << 1 << "AGL";
    QTest::newRow("msl") << 2 << "MSL";
    // The slider accepts this frame and the next one, but the adapter has no label of its own for
    // them.
    QTest::newRow("rtv") << 3 << "N.a.";
    QTest::newRow("rel") << 4 << "N.a.";
}

void SliderTest::altitudeAdapterFrameText()
{
    QFETCH(int, frame);
    QFETCH(QString, text);

    auto slider = *AltitudeSlider::createShared(Settings{1.0f, 0.0f, 100.0f}, Altitude::Frame::Msl);
    AltitudeSliderUiAdapter adapter(slider, true, 100ms);
    QSignalSpy spy(&adapter, &AltitudeSliderUiAdapter::altitudeFrameChanged);
    QVERIFY(slider->setAltitudeFrame(static_cast<Altitude::Frame>(frame)));
    QCOMPARE(adapter.altitudeFrame(), text);
    // The slider starts in Msl, which is 2, so that row changes nothing and emits nothing.
    QCOMPARE(spy.count(), frame == 2 ? 0 : 1);
}

void SliderTest::adapterHoldsBackWrites()
{
    auto slider = makeSlider(0.0f, 0.0f, 100.0f);
    SliderUiAdapter adapter(slider, true, 100ms);
    QVERIFY(!adapter.visible());
    QCOMPARE(adapter.value(), 50.0f);
    QSignalSpy shown(&adapter, &SliderUiAdapter::valueChanged);
    QSignalSpy received(slider.data(), &Slider::valueChanged);
    adapter.setValue(10.0f);
    adapter.setValue(20.0f);
    adapter.setValue(30.0f);
    // The adapter shows each of the three writes at once, whatever has reached the slider.
    QCOMPARE(shown.count(), 3);
    QCOMPARE(adapter.value(), 30.0f);
    // The first write goes straight through and starts the 100 ms hold. The 20 is then replaced by
    // the 30, so the slider receives two values in all: 10 and 30.
    QCOMPARE(received.count(), 1);
    QCOMPARE(slider->value(), 10.0f);
    QTRY_COMPARE(slider->value(), 30.0f);
    QCOMPARE(received.count(), 2);
}

void SliderTest::adapterShowsSliderCorrection()
{
    auto slider = makeSlider(5.0f, 0.0f, 100.0f);
    SliderUiAdapter adapter(slider, true, 100ms);
    QSignalSpy shown(&adapter, &SliderUiAdapter::valueChanged);
    adapter.setValue(12.0f);
    // The slider snapped 12 to 10 and the adapter shows the slider's number.
    QCOMPARE(slider->value(), 10.0f);
    QCOMPARE(adapter.value(), 10.0f);
    // The last signal must carry the corrected 10, or a view bound to it would stay at the 12 the
    // user wrote.
    QCOMPARE(shown.last().at(0).toFloat(), 10.0f);
}

void SliderTest::adapterFollowsLogicAtOnce()
{
    auto slider = makeSlider(0.0f, 0.0f, 100.0f);
    SliderUiAdapter adapter(slider, true, 100ms);
    QSignalSpy settings(&adapter, &SliderUiAdapter::settingsChanged);
    QSignalSpy label(&adapter, &SliderUiAdapter::labelChanged);
    adapter.setValue(10.0f);
    adapter.setValue(20.0f); // pending
    QVERIFY(slider->setValue(70.0f));
    QCOMPARE(adapter.value(), 70.0f);
    // The wait is longer than the 100 ms hold, so a write still pending would have reached the
    // slider by now.
    QTest::qWait(150);
    // The pending 20 was cancelled by the slider's own change.
    QCOMPARE(slider->value(), 70.0f);
    QVERIFY(slider->setSettings(Settings{0.0f, 0.0f, 60.0f}));
    QCOMPARE(settings.count(), 1);
    QCOMPARE(adapter.maximum(), 60.0f);
    // The smaller range pulls 70 down to 60, and the adapter follows within the call, without
    // waiting for the hold time.
    QCOMPARE(adapter.value(), 60.0f);
    slider->setLabel(QStringLiteral("Change\nSpeed"));
    QCOMPARE(label.count(), 1);
    QCOMPARE(adapter.label(), QStringLiteral("Change\nSpeed"));
}

QTEST_GUILESS_MAIN(SliderTest)
#include "SliderTest.moc"

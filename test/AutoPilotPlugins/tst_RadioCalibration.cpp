/*
 * Plays the pilot and the transmitter for the radio calibration: channel values are emitted as the
 * vehicle's own signal, and the controller answers by moving its step number, its page items and
 * finally the vehicle's parameters. Each test gets a new connected vehicle and a controller
 * already started on it. The usual path is one report so that the channels are known, a click to
 * enter step 0, a second click to save the trims, and then stick positions held long enough to be
 * accepted. Step -1 means that no calibration is running.
 */
#include "SetupTestSupport.h"

#include "PageItems.h"
#include "PX4FirmwarePlugin.h"
#include "RadioComponentController.h"
#include "RCChannelMonitorController.h"

// The radio calibration over a fake PX4 vehicle's RC parameters: the twelve steps
// driven by channel values as the vehicle reports them, what is written at the end,
// the thresholds that detect and settle a stick, and the cases that write nothing.

namespace {

// Channels 9 to 18 are thus never reported during a calibration, although the vehicle has
// parameters for most of them.
constexpr int kChannels = 8;

} // namespace

class RadioCalibrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tooFewChannels();
    void fullCalibrationWritesTheParameters();
    void stickMoveThreshold_data();
    void stickMoveThreshold();
    void jitteringStickNeverSettles();
    void cancelLeavesTheParametersAlone();
    void transmitterMode();
    void pageWithoutItems();
    void channelMonitor();

private:
    // Holds the channel values for msecs, reporting them every 50 ms as the vehicle does.
    void _hold(const QList<int>& values, int msecs = 700, int count = kChannels);
    // Index 2 plays the throttle and rests at its low end, while the other channels rest in the
    // middle. Step 0 asks for just this position.
    QList<int> _centred() const { return { 1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500 }; }
    void _makeController(bool withItems = true);

    std::unique_ptr<SetupVehicle>               _sv;
    std::unique_ptr<RadioComponentController>   _controller;
    // The items belong to the test object and outlive the controllers that point to them. They
    // also keep their last text from one test to the next.
    PageItem    _status, _next, _cancel, _skip;
};

void RadioCalibrationTest::initTestCase()
{
    SetupTestFactory::instance()->plugin = new PX4FirmwarePlugin();
}

void RadioCalibrationTest::init()
{
    _sv = std::make_unique<SetupVehicle>();
    // A zero in a mapping parameter means that no channel is assigned, so the controller starts
    // with nothing mapped.
    QList<SetupParam> params = {
        { "RC_MAP_ROLL", MAV_PARAM_TYPE_INT32, 0 }, { "RC_MAP_PITCH", MAV_PARAM_TYPE_INT32, 0 },
        { "RC_MAP_YAW", MAV_PARAM_TYPE_INT32, 0 }, { "RC_MAP_THROTTLE", MAV_PARAM_TYPE_INT32, 0 },
        { "RC_CHAN_CNT", MAV_PARAM_TYPE_INT32, 0 },
    };
    // The parameter entries get raw pointers into these byte arrays. Being static, the list keeps
    // the text alive after init returns, and it is cleared only when the previous vehicle is
    // already gone.
    static QList<QByteArray> names;
    names.clear();
    for (int n = 1; n <= 18; n++) {
        if (n == 9) {
            continue;       // as some PX4 boards: channel 9 has no parameters
        }
        for (const char* suffix : { "_MIN", "_MAX", "_TRIM", "_REV" }) {
            names << "RC" + QByteArray::number(n) + suffix;
        }
    }
    for (const QByteArray& name : names) {
        // The suffix chooses the value: 1000, 2000 and 1500 for minimum, maximum and trim, and 1
        // for the direction, which means not reversed.
        const float value = name.endsWith("_MIN") ? 1000.f : name.endsWith("_MAX") ? 2000.f : name.endsWith("_TRIM") ? 1500.f : 1.f;
        params.append({ name.constData(), MAV_PARAM_TYPE_REAL32, value });
    }
    _sv->add(params);
    QVERIFY(_sv->connect());
    WAIT_UNTIL(_sv->fixture.manager.activeVehicle() == _sv->vehicle, 5000);
    _makeController();
}

// Needs a connected, active vehicle. The items are handed over before start(), as a page would do,
// or left out to test a page without them.
void RadioCalibrationTest::_makeController(bool withItems)
{
    _controller = std::make_unique<RadioComponentController>();
    if (withItems) {
        _controller->setStatusText(&_status);
        _controller->setNextButton(&_next);
        _controller->setCancelButton(&_cancel);
        _controller->setSkipButton(&_skip);
    }
    _controller->start();
}

void RadioCalibrationTest::cleanup()
{
    // The controller goes first, while the vehicle it listens to still exists.
    _controller.reset();
    _sv.reset();
}

// The values start at channel 0 and may not outnumber the array; the rest stay at -1, meaning no
// value. The report comes before the time check, so 0 ms still gives one report and a 50 ms wait,
// and 700 ms gives about fourteen.
void RadioCalibrationTest::_hold(const QList<int>& values, int msecs, int count)
{
    int pwm[Vehicle::cMaxRcChannels];
    std::fill(std::begin(pwm), std::end(pwm), -1);
    for (int i = 0; i < values.count(); i++) {
        pwm[i] = values[i];
    }
    QElapsedTimer held;
    held.start();
    do {
        emit _sv->vehicle->rcChannelsChanged(count, pwm);
        QTest::qWait(50);
    } while (held.elapsed() < msecs);
}

void RadioCalibrationTest::tooFewChannels()
{
    // The count passed to the signal decides how many channels exist, so 4 is given along with the
    // four values.
    _hold({ 1500, 1500, 1000, 1500 }, 0, 4);
    QCOMPARE(_controller->channelCount(), 4);
    _controller->nextButtonClicked();
    QCOMPARE(_sv->host.appMessages.last(), QStringLiteral("Detected 4 radio channels. To operate PX4, you need at least 5 channels."));
    QCOMPARE(_controller->currentStep(), -1);
}

void RadioCalibrationTest::fullCalibrationWritesTheParameters()
{
    // One report is enough to make the channel count known, and without it the click below would
    // be turned down.
    _hold(_centred(), 0);
    QCOMPARE(_controller->channelCount(), kChannels);
    // Cleared before the click, so the single calibration command counted further down is the one
    // this click sent. Its fourth parameter selects the radio calibration.
    _sv->fake.clearReceived();
    _controller->nextButtonClicked();
    QCOMPARE(_controller->currentStep(), 0);
    QVERIFY(_status.text.startsWith(QStringLiteral("Lower the Throttle stick all the way down")));
    QCOMPARE(_controller->property("imageHelp").toString(), QStringLiteral("/qml/calibration/mode2/radioHome.png"));
    QTRY_COMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    QCOMPARE(_sv->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION).param4, 1.f);
    _hold(_centred(), 100);
    QVERIFY(_next.isEnabled());
    _controller->nextButtonClicked();                       // trims saved
    QCOMPARE(_controller->currentStep(), 1);

    QList<int> v = _centred();
    // Changes one channel and keeps the others where earlier calls left them, as a real
    // transmitter would. QCOMPARE returns from the lambda alone, so after a failed step the later
    // ones still run.
    auto step = [&](int channel, int value, int expectedStep) {
        v[channel] = value;
        _hold(v);
        QCOMPARE(_controller->currentStep(), expectedStep);
    };
    // The stick goes from 1000 to 2000 for "up", so the channel counts as not reversed.
    step(2, 2000, 2);       // throttle up
    QVERIFY(_controller->throttleChannelMapped());
    QCOMPARE(_controller->throttleChannelReversed(), 0);
    step(2, 1000, 3);       // throttle down
    step(3, 2000, 4);       // yaw right
    // Returning to the centre between the two ends does not advance the step. Pitch is the
    // exception, where the last return is a step of its own, from 9 to 10.
    step(3, 1500, 4);
    step(3, 1000, 5);       // yaw left
    step(3, 1500, 5);
    // The stick is pushed right but the value falls from 1500 to 1000, which marks the channel as
    // reversed and later gives RC1_REV the value -1.
    step(0, 1000, 6);       // roll right, on a reversed channel
    QCOMPARE(_controller->rollChannelReversed(), 1);
    step(0, 1500, 6);
    step(0, 2000, 7);       // roll left
    step(0, 1500, 7);
    step(1, 2000, 8);       // pitch up
    step(1, 1500, 8);
    step(1, 1000, 9);       // pitch down
    step(1, 1500, 10);      // pitch back to centre
    // Step 10: a switch swept to its ends.
    step(4, 1100, 10);
    // Sweeping a switch does not advance the step, since a transmitter may have several; the Next
    // button ends it.
    step(4, 1900, 10);
    step(4, 1500, 10);
    _controller->nextButtonClicked();
    QCOMPARE(_controller->currentStep(), 11);
    // Forgets earlier traffic, so the sets examined below are those written by the last click.
    _sv->server.clearRecords();
    _controller->nextButtonClicked();                       // write
    QCOMPARE(_controller->currentStep(), -1);
    QCOMPARE(_next.text, QStringLiteral("Calibrate"));
    QVERIFY(!_cancel.isEnabled());

    auto value = [this](const char* name) { return _sv->server.value(1, QString::fromLatin1(name)); };
    // Mapping parameters count channels from 1, with 0 kept for unassigned: the throttle on index
    // 2 is stored as 3, roll on 0 as 1. Writing takes time, hence the retrying checks.
    QTRY_COMPARE(value("RC_MAP_THROTTLE").toInt(), 3);
    QTRY_COMPARE(value("RC_MAP_ROLL").toInt(), 1);
    QTRY_COMPARE(value("RC_MAP_PITCH").toInt(), 2);
    QTRY_COMPARE(value("RC_MAP_YAW").toInt(), 4);
    QTRY_COMPARE(value("RC_CHAN_CNT").toInt(), kChannels);
    QTRY_COMPARE(value("RC1_REV").toFloat(), -1.f);
    QCOMPARE(value("RC2_REV").toFloat(), 1.f);
    QCOMPARE(value("RC3_MIN").toFloat(), 1000.f);
    QCOMPARE(value("RC3_MAX").toFloat(), 2000.f);
    QCOMPARE(value("RC3_TRIM").toFloat(), 1000.f);       // the throttle's trim is its lowest
    // Index 4 was swept from 1100 to 1900 and left at 1500, and these readings are stored as they
    // were seen.
    QCOMPARE(value("RC5_MIN").toFloat(), 1100.f);
    QCOMPARE(value("RC5_MAX").toFloat(), 1900.f);
    QCOMPARE(value("RC5_TRIM").toFloat(), 1500.f);
    // A channel that never moved, and one the vehicle does not report: the full range.
    QCOMPARE(value("RC6_MIN").toFloat(), 1000.f);
    QCOMPARE(value("RC6_MAX").toFloat(), 2000.f);
    QCOMPARE(value("RC12_TRIM").toFloat(), 1500.f);
    // Channel 9 has no parameters: nothing is written for it and it shows 1100..1900.
    for (const FakeParameterServer::ReceivedSet& set : _sv->server.receivedSets()) {
        QVERIFY2(!set.name.startsWith(QLatin1String("RC9_")), qPrintable(set.name));
    }
    // The controller's index starts at 0, so 8 is channel 9.
    QCOMPARE(_controller->channel(8).rcMin, 1100);
    QCOMPARE(_controller->channel(8).rcMax, 1900);
    // Read back: the mapping shows.
    QVERIFY(_controller->rollChannelMapped() && _controller->yawChannelMapped());
}

// The move is measured from the resting value of 1000 and must be more than 300: 1300 leaves the
// step at 1, 1301 leads to 2.
void RadioCalibrationTest::stickMoveThreshold_data()
{
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("step");
    QTest::newRow("300 is not a move") << 300 << 1;
    QTest::newRow("301 is") << 301 << 2;
}

void RadioCalibrationTest::stickMoveThreshold()
{
    QFETCH(int, move);
    QFETCH(int, step);
    _hold(_centred(), 0);
    // The first click enters step 0 and the second saves the trims, which is where the throttle's
    // rest position is taken from.
    _controller->nextButtonClicked();
    _controller->nextButtonClicked();
    QList<int> v = _centred();
    v[2] = 1000 + move;
    _hold(v);
    QCOMPARE(_controller->currentStep(), step);
}

void RadioCalibrationTest::jitteringStickNeverSettles()
{
    _hold(_centred(), 0);
    _controller->nextButtonClicked();
    _controller->nextButtonClicked();
    QList<int> v = _centred();
    for (int i = 0; i < 20; i++) {
        // Both values are far beyond the move threshold, so settling is all that is missing. They
        // lie 25 apart, more than the 20 allowed, and the twenty rounds last at least a second,
        // longer than the 700 ms that suffice for a still stick.
        v[2] = (i % 2) ? 1800 : 1825;
        _hold(v, 50);
    }
    QCOMPARE(_controller->currentStep(), 1);
    // Within 20 for long enough: done.
    v[2] = 1810;
    _hold(v, 700);
    QCOMPARE(_controller->currentStep(), 2);
}

void RadioCalibrationTest::cancelLeavesTheParametersAlone()
{
    _hold(_centred(), 0);
    _controller->nextButtonClicked();
    _controller->nextButtonClicked();
    QList<int> v = _centred();
    // The throttle is detected first, so that there is a result for the cancel to throw away.
    v[2] = 2000;
    _hold(v);
    QCOMPARE(_controller->currentStep(), 2);
    _sv->server.clearRecords();
    _controller->cancelButtonClicked();
    QCOMPARE(_controller->currentStep(), -1);
    // Leaves time for a write to reach the server, so that an empty record means something.
    QTest::qWait(300);
    QCOMPARE(_sv->server.receivedSets().count(), 0);
    QVERIFY(!_controller->throttleChannelMapped());     // as the parameters say
    QCOMPARE(_controller->property("imageHelp").toString(), QStringLiteral("/qml/calibration/mode2/radioCenter.png"));
}

void RadioCalibrationTest::transmitterMode()
{
    QSignalSpy changed(_controller.get(), &RadioComponentController::transmitterModeChanged);
    // Mode 3 is refused without a signal, and the current mode 2 stays.
    _controller->setTransmitterMode(3);
    QCOMPARE(_controller->transmitterMode(), 2);
    QCOMPARE(changed.count(), 0);
    _hold(_centred(), 0);
    _controller->nextButtonClicked();
    // Changing the mode during step 0 swaps the help picture at once, and the step's own image,
    // radioHome, is kept.
    _controller->setTransmitterMode(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_controller->property("imageHelp").toString(), QStringLiteral("/qml/calibration/mode1/radioHome.png"));
    // Kept for the next page.
    _controller.reset();
    _makeController();
    QCOMPARE(_controller->transmitterMode(), 1);
}

void RadioCalibrationTest::pageWithoutItems()
{
    // Replaces the controller made by init with one that has no status text or buttons. Starting,
    // advancing and cancelling must work without them.
    _makeController(false);
    _hold(_centred(), 0);
    _controller->nextButtonClicked();
    _controller->nextButtonClicked();
    QList<int> v = _centred();
    v[2] = 2000;
    _hold(v);
    QCOMPARE(_controller->currentStep(), 2);
    _controller->cancelButtonClicked();
    QCOMPARE(_controller->currentStep(), -1);
}

void RadioCalibrationTest::channelMonitor()
{
    RCChannelMonitorController monitor;
    QSignalSpy count(&monitor, &RCChannelMonitorController::channelCountChanged);
    QSignalSpy values(&monitor, &RCChannelMonitorController::channelRCValueChanged);
    int pwm[Vehicle::cMaxRcChannels];
    std::fill(std::begin(pwm), std::end(pwm), 1200);
    // A value of -1 marks a channel without a reading: the count stays 6, but channel 2 is passed
    // over and five values are announced.
    pwm[2] = -1;
    emit _sv->vehicle->rcChannelsChanged(6, pwm);
    QCOMPARE(monitor.channelCount(), 6);
    QCOMPARE(count.count(), 1);
    QList<int> channels;
    for (const QList<QVariant>& v : std::as_const(values)) {
        channels << v.at(0).toInt();
    }
    QCOMPARE(channels, (QList<int> { 0, 1, 3, 4, 5 }));
    // A PX4 vehicle's eighteen channels all pass; the count is not announced again.
    values.clear();
    // Refilling also overwrites the -1, so two reports of eighteen channels give 36 values,
    // repeated ones included. The count changes from 6 to 18 with the first report alone, making
    // two announcements in total.
    std::fill(std::begin(pwm), std::end(pwm), 1300);
    emit _sv->vehicle->rcChannelsChanged(18, pwm);
    emit _sv->vehicle->rcChannelsChanged(18, pwm);
    QCOMPARE(values.count(), 36);
    QCOMPARE(count.count(), 2);
}

QTEST_MAIN(RadioCalibrationTest)
#include "tst_RadioCalibration.moc"

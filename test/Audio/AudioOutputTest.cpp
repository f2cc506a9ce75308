/*
 * Checks how spoken alerts are worded, split into clauses, ranked, queued, shed and interrupted,
 * with a fake engine standing in for real speech. Most queue tests share one path: a first say()
 * occupies the engine, later calls pile up behind it, and _finishAll() then reports one end after
 * another while the fake records the clauses it is handed in _engine->said. The wording, clause
 * and rank tests call static functions and leave the queue alone. Where an interruption or a lost
 * end is tested, timers are involved, so those tests run the event loop and take real time.
 */
#include "AudioOutput.h"
#include "AppSettings.h"
#include "FactTestSupport.h"
#include "FakeSpeechEngine.h"

#include <QtTest/QtTest>

#include <memory>

using AlertClass = AudioOutput::AlertClass;

namespace {
// One call of say() in a flood test.
struct Said {
    QString    text;
    AlertClass alertClass;
    // Lower numbers are more urgent. The state changes here mostly carry -1, which ranks like 0.
    int        severity;
    bool       vouched;     // with a voucher that keeps answering true
};
} // namespace
// Lets QVector<Said> travel through the QVariant columns that addColumn and QFETCH use. The macro
// has to stand outside any namespace and after the complete definition of Said.
Q_DECLARE_METATYPE(QVector<Said>)

class AudioOutputTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, but init() and cleanup() around each test function and, for the
    // data-driven ones, around each row. No queue or mute setting therefore carries over from one
    // row to the next.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data, which fills the table before
    // the rows run. Renaming one means renaming the other.
    void fixText_data();
    void fixText();
    void millisecondString();
    void clauses_data();
    void clauses();
    void bandsAndRanks();

    void speaksAtOnceWithLocale();
    void queueOrderedByImportance();
    void floodKeepsEight();
    void floodShedsOldestStateChange();
    void floodShedsChatterFirst();
    void floodShedsWhatIsNoLongerWanted();
    void floodShedding_data();
    void floodShedding();
    void duplicateMergedWhilePending();
    void mergedVoucherBecomesUnconditional();
    void coolDownOfRepeatedWords();
    void stateChangesAreNeverCooledDown();
    void voucherAskedBeforeSpeaking();
    void failsafeTruncatesCondition();
    void failsafeDoesNotInterruptFailsafe();
    void stateChangeTakesTheSeam();
    void chatterWaitsForTheSeam();
    void voucherClearedAtTheSeam();
    void mutedDropsEverything();
    void backendErrorDrainsQueue();
    void noAudioOutputSaidOnceAndNothingTried();
    void watchdogReclaimsChannel();
    void stubbornEngineStoppedRepeatedly();
    void noEngineDoesNothing();

private:
    // Lets the engine finish whatever it speaks until it falls silent.
    void _finishAll();

    std::unique_ptr<TestSettingsFile>   _file;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<AppSettings>        _settings;
    // Borrowed: nothing here deletes it, and the pointer is good only as long as _audio lives.
    FakeSpeechEngine*                   _engine = nullptr;
    std::unique_ptr<AudioOutput>        _audio;
};

void AudioOutputTest::initTestCase()
{
    initFactTestApplication();
}

// Builds from the bottom up, because AudioOutput is given the engine and the settings. A new
// AudioOutput also starts with no memory of words just said, which is why several tests can say
// "Low battery" and expect to hear it. noAudioOutputSaidOnceAndNothingTried() calls this by hand
// after cleanup(), so the two must keep working as a pair in the middle of a test.
void AudioOutputTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    _settings = std::make_unique<AppSettings>();
    _engine = new FakeSpeechEngine;
    _audio = std::make_unique<AudioOutput>(nullptr, nullptr, _engine, _settings.get());
}

void AudioOutputTest::cleanup()
{
    // Goes first, since it was given pointers to the engine and the settings. The rest follows in
    // the reverse order of init().
    _audio.reset();
    _engine = nullptr;
    _settings.reset();
    _env.reset();
    _file.reset();
}

void AudioOutputTest::_finishAll()
{
    // finish() reports the end of one clause, and AudioOutput hands over the next within that
    // call, so the state is Speaking again until the queue is empty. The event loop does not run
    // here, so anything that waits for a timer needs QTRY_COMPARE instead. The bound of 50 keeps a
    // queue that never drains from hanging the run; the fullest queue here needs 9 rounds.
    for (int guard = 0; guard < 50 && _engine->state() == TextToSpeechEngine::Speaking; ++guard) {
        _engine->finish();
    }
}

void AudioOutputTest::fixText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The blanks are part of the expectation. The minus sign turns into "negative" with a blank on
    // both sides, so "-10.5m" gains a leading blank and ", -10.5m" ends up with two. In "10.5 m"
    // the blank already there stays beside the added one, giving "5  meters".
    QTest::newRow("negative decimals and metres")
        << "-10.5m, -10.5m. -10.5 m"
        << " negative 10 point 5 meters,  negative 10 point 5 meters.  negative 10 point 5  meters";
    QTest::newRow("negative whole metres") << "-10m -10 m" << " negative 10 meters  negative 10  meters";
    QTest::newRow("inside words") << "foo -10m -10 m bar" << "foo  negative 10 meters  negative 10  meters bar";
    // Only a minus in front of a digit is read as "negative".
    QTest::newRow("minus without digits") << "-foom" << "-foom";
    QTest::newRow("m before a letter, blank") << "10 moo" << "10 moo";
    QTest::newRow("m before a letter") << "10moo" << "10moo";
    // Durations are cut to whole seconds, not rounded: 1500 / 1000 gives 1 and the other 500 ms
    // are lost, 2500 gives 2. From a minute on they are split, so 61000 is 61 s, or 1 minute and 1
    // second. 120000 leaves no seconds over, and that part is left out. One takes the singular,
    // other counts the plural.
    QTest::newRow("1500ms") << "Timeout 1500ms" << "Timeout 1 second";
    QTest::newRow("2500ms") << "Timeout 2500ms" << "Timeout 2 seconds";
    QTest::newRow("61000ms") << "Wait 61000ms" << "Wait 1 minute and 1 second";
    QTest::newRow("62000ms") << "Wait 62000ms" << "Wait 1 minute and 2 seconds";
    QTest::newRow("120000ms") << "Wait 120000ms" << "Wait 2 minutes";
    // Exactly one second is not converted and stays as written.
    QTest::newRow("1000ms unchanged") << "Wait 1000ms" << "Wait 1000ms";
    QTest::newRow("every occurrence") << "1500ms then 1500ms" << "1 second then 1 second";
    QTest::newRow("AUTO_RTL") << "Mode AUTO_RTL" << "Mode auto Return To Launch";
    QTest::newRow("rtl alone") << "switching to rtl" << "switching to Return To Launch";
    // The colon becomes a full stop, which matters later: it gives splitIntoClauses() a boundary,
    // as the last row of clauses_data() shows.
    QTest::newRow("ERR: then words") << "ERR: sensor lost" << "error. sensor lost";
    QTest::newRow("ERR blank") << "ERR gyro" << "error gyro";
    QTest::newRow("POSCTL ALTCTL") << "POSCTL ALTCTL" << "Position Control Altitude Control";
    QTest::newRow("accelerometer") << "ACCEL 1 cal" << "accelerometer 1 cal";
    QTest::newRow("mode switch") << "RC_MAP_MODE_SW unset" << "RC mode switch unset";
    QTest::newRow("rejected") << "REJ. takeoff" << "Rejected takeoff";
    QTest::newRow("way point, any case") << "Reached wp" << "Reached way point";
    QTest::newRow("command") << "CMD denied" << "command denied";
    // Letters are written out by their sound, so that the engine reads them one by one and does
    // not try to pronounce a word.
    QTest::newRow("component id") << "bad COMPID" << "bad component eye dee";
    QTest::newRow("params") << "load params now" << "load parameters now";
    QTest::newRow("id") << "sensor id missing" << "sensor eye dee missing";
    QTest::newRow("ADSB") << "no ADSB traffic" << "no Hey Dee Ess Bee traffic";
    QTest::newRow("EKF") << "the EKF failed" << "the Eee Kay Eff failed";
    QTest::newRow("PREARM") << "PREARM: check" << "pre arm: check";
    QTest::newRow("pitot") << "PITOT blocked" << "pee toe blocked";
    // With the decimal point replaced by a word, the only punctuation left inside this text is the
    // colon, where the message is meant to be split.
    QTest::newRow("percent with decimals") << "CPU load too high: 88.6%" << "CPU load too high: 88 point 6%";
    QTest::newRow("unchanged") << "Critical battery" << "Critical battery";
}

void AudioOutputTest::fixText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(AudioOutput::fixTextMessageForAudio(text), expected);
}

void AudioOutputTest::millisecondString()
{
    QString match = QStringLiteral("untouched");
    int number = -7;
    // Without a match both output arguments keep their old values, hence the odd starting values:
    // a write on the failing path would show.
    QVERIFY(!AudioOutput::getMillisecondString(QStringLiteral("no durations here"), match, number));
    QCOMPARE(match, QStringLiteral("untouched"));
    QCOMPARE(number, -7);

    // Only the first duration is returned, and the match includes its unit, so that a caller can
    // replace exactly that piece of text.
    QVERIFY(AudioOutput::getMillisecondString(QStringLiteral("first 250ms then 3000ms"), match, number));
    QCOMPARE(match, QStringLiteral("250ms"));
    QCOMPARE(number, 250);

    // Digits too many for an int read as 0.
    QVERIFY(AudioOutput::getMillisecondString(QStringLiteral("99999999999999ms"), match, number));
    // The call still returns true here, so true means that a duration was found, not that its
    // number is usable.
    QCOMPARE(number, 0);
}

void AudioOutputTest::clauses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The punctuation stays with the clause before it, and the blank after it is dropped.
    QTest::newRow("colon") << "CPU load too high: 88 point 6%"
                           << QStringList{ "CPU load too high:", "88 point 6%" };
    QTest::newRow("full stop") << "System failure detected. Reboot the vehicle once confirmed safe"
                               << QStringList{ "System failure detected.", "Reboot the vehicle once confirmed safe" };
    QTest::newRow("no boundary") << "Critical battery" << QStringList{ "Critical battery" };
    // A colon counts as a boundary only with a blank behind it, which keeps "1:2" in one piece.
    QTest::newRow("colon between digits") << "Sensor 1:2 mismatch" << QStringList{ "Sensor 1:2 mismatch" };
    // A stop with nothing behind it does not add an empty last clause.
    QTest::newRow("stop at the end") << "Reboot required." << QStringList{ "Reboot required." };
    QTest::newRow("three clauses") << "a: b. c" << QStringList{ "a:", "b.", "c" };
    QTest::newRow("one character") << "x" << QStringList{ "x" };
    QTest::newRow("empty") << "" << QStringList{ "" };
    QTest::newRow("from the error table") << AudioOutput::fixTextMessageForAudio(QStringLiteral("ERR: gps lost"))
                                          << QStringList{ "error.", "gps lost" };
}

void AudioOutputTest::clauses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(AudioOutput::splitIntoClauses(text), expected);
}

// The band decides who may take the channel at a clause boundary, the rank the order in the queue;
// lower goes first in both. A condition falls into band 2 up to severity 3 and into band 3 from 4
// on. In the rank the class outweighs the severity, so a condition of severity 5 still comes
// before chatter of severity 0.
void AudioOutputTest::bandsAndRanks()
{
    QCOMPARE(AudioOutput::speakBand(AlertClass::FailsafeAction, 7), 0);
    QCOMPARE(AudioOutput::speakBand(AlertClass::StateChange, -1), 1);
    QCOMPARE(AudioOutput::speakBand(AlertClass::Condition, 3), 2);
    QCOMPARE(AudioOutput::speakBand(AlertClass::Condition, 4), 3);
    QCOMPARE(AudioOutput::speakBand(AlertClass::Condition, -1), 2);
    QCOMPARE(AudioOutput::speakBand(AlertClass::Chatter, 0), 4);
    QVERIFY(AudioOutput::speakRank(AlertClass::FailsafeAction, 7) < AudioOutput::speakRank(AlertClass::StateChange, -1));
    QVERIFY(AudioOutput::speakRank(AlertClass::StateChange, -1) < AudioOutput::speakRank(AlertClass::Condition, 0));
    QVERIFY(AudioOutput::speakRank(AlertClass::Condition, 5) < AudioOutput::speakRank(AlertClass::Chatter, 0));
    QVERIFY(AudioOutput::speakRank(AlertClass::Chatter, 2) < AudioOutput::speakRank(AlertClass::Chatter, 5));
    // Severities outside the range are clamped for ranking: -1 counts as 0, and 99 as 15.
    QCOMPARE(AudioOutput::speakRank(AlertClass::FailsafeAction, -1), AudioOutput::speakRank(AlertClass::FailsafeAction, 0));
    QCOMPARE(AudioOutput::speakRank(AlertClass::Chatter, 99), AudioOutput::speakRank(AlertClass::Chatter, 15));
}

void AudioOutputTest::speaksAtOnceWithLocale()
{
    // Already set by the constructor, as nothing has been said yet.
    QCOMPARE(_engine->localeSet.name(), QStringLiteral("en_US"));
    _audio->say(QStringLiteral("Takeoff to 10m"), AlertClass::StateChange, -1);
    // There is no _finishAll() before this check: with an idle engine say() hands the words over
    // within the call, after the wording has been fixed.
    QCOMPARE(_engine->said, QStringList{ QStringLiteral("Takeoff to 10 meters") });
}

void AudioOutputTest::queueOrderedByImportance()
{
    // Meets an idle engine and is spoken at once, so it comes first although it is mere chatter.
    // Only what follows is queued and sorted.
    _audio->say(QStringLiteral("busy"), AlertClass::Chatter, 6);
    _audio->say(QStringLiteral("chatter"), AlertClass::Chatter, 6);
    _audio->say(QStringLiteral("notice"), AlertClass::Condition, 5);
    _audio->say(QStringLiteral("mode one"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("error"), AlertClass::Condition, 2);
    // Equal in rank to "mode one", so the order of arrival decides. "warning" and "notice" share a
    // band, and there severity 4 goes before 5.
    _audio->say(QStringLiteral("mode two"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("warning"), AlertClass::Condition, 4);
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "busy", "mode one", "mode two", "error", "warning", "notice", "chatter" }));
}

void AudioOutputTest::floodKeepsEight()
{
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    for (int i = 0; i < 9; ++i) {
        _audio->say(QStringLiteral("state %1").arg(i), AlertClass::StateChange, -1);
    }
    _finishAll();
    // One being spoken plus the limit of eight pending. The utterance being spoken does not count
    // towards the limit.
    QCOMPARE(_engine->said.count(), 1 + 8);
}

void AudioOutputTest::floodShedsOldestStateChange()
{
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    for (int i = 0; i < 9; ++i) {
        _audio->say(QStringLiteral("state %1").arg(i), AlertClass::StateChange, -1);
    }
    _finishAll();
    QStringList expected{ "busy" };
    // Starts at 1: the nine pending state changes are equal in rank, all different and without
    // vouchers, so "state 0", the oldest, is the one dropped.
    for (int i = 1; i < 9; ++i) {
        expected << QStringLiteral("state %1").arg(i);
    }
    QCOMPARE(_engine->said, expected);
}

void AudioOutputTest::floodShedsChatterFirst()
{
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("chatter"), AlertClass::Chatter, 6);
    for (int i = 0; i < 8; ++i) {
        // The eighth of these is the ninth pending utterance. The chatter goes to make room for
        // it, and no state change is lost.
        _audio->say(QStringLiteral("state %1").arg(i), AlertClass::StateChange, -1);
    }
    _finishAll();
    QVERIFY(!_engine->said.contains(QStringLiteral("chatter")));
    QCOMPARE(_engine->said.count(), 9);
}

void AudioOutputTest::floodShedsWhatIsNoLongerWanted()
{
    bool wanted = true;
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("chatter"), AlertClass::Chatter, 6);
    _audio->say(QStringLiteral("stale"), AlertClass::StateChange, -1, [&wanted]() { return wanted; });
    // Six more make eight pending with "chatter" and "stale", exactly the limit, so nothing is
    // shed while the voucher still answers true.
    for (int i = 0; i < 6; ++i) {
        _audio->say(QStringLiteral("state %1").arg(i), AlertClass::StateChange, -1);
    }
    // Has to change before the next say(), the one that overflows the queue and makes it look for
    // something to drop.
    wanted = false;
    _audio->say(QStringLiteral("last"), AlertClass::StateChange, -1);
    _finishAll();
    // The stale state change goes before the chatter does.
    QVERIFY(!_engine->said.contains(QStringLiteral("stale")));
    // This is the check that proves the choice. "stale" would be missing in any case, because its
    // voucher is asked again before speaking; the surviving chatter shows that it was dropped at
    // the overflow.
    QVERIFY(_engine->said.contains(QStringLiteral("chatter")));
    QVERIFY(_engine->said.contains(QStringLiteral("last")));
}

void AudioOutputTest::floodShedding_data()
{
    // Each row queues nine utterances behind "busy", one over the limit, so exactly one is missing
    // from the expected list. That list is in speaking order, not in order of arrival.
    QTest::addColumn<QVector<Said>>("pending");
    QTest::addColumn<QStringList>("expected");

    // The severity is left at -1 except in the last row, where 5 ranks four state changes behind
    // the others. There "india" moves ahead of them, and "echo", the oldest of the four, is
    // dropped.
    const auto state = [](const char* text, int severity = -1) { return Said{ text, AlertClass::StateChange, severity, false }; };
    const QStringList filler{ "delta", "echo", "foxtrot", "golf", "hotel", "india" };

    // Nothing unwanted, no chatter, no condition: of two copies of the same words the
    // earlier one goes, not the oldest utterance.
    QTest::newRow("repeated words")
        << QVector<Said>{ state("alpha"), state("bravo"), state("charlie"), state("bravo"), state("delta"),
                          state("echo"), state("foxtrot"), state("golf"), state("hotel") }
        << QStringList{ "busy", "alpha", "charlie", "bravo", "delta", "echo", "foxtrot", "golf", "hotel" };

    // A condition somebody vouches for is kept over one nobody does, although it is
    // the less important of the two.
    QVector<Said> vouched{ { "alpha", AlertClass::Condition, 4, true }, { "bravo", AlertClass::Condition, 2, false } };
    for (int i = 0; i < 6; ++i) {
        // The temporary buffer behind qPrintable() lives until the end of this statement, long
        // enough for state() to copy it into a QString.
        vouched << state(qPrintable(filler.at(i)));
    }
    // The ninth one, which forces the choice. "bravo" goes in spite of its severity of 2, and
    // "alpha" is spoken last because its severity of 4 puts it behind the state changes.
    vouched << state("juliet");
    QTest::newRow("unvouched condition")
        << vouched << QStringList{ "busy", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "alpha" };

    // Among the candidates the least important goes.
    QVector<Said> candidates{ { "alpha", AlertClass::Chatter, 6, false }, { "bravo", AlertClass::Chatter, 2, false },
                              { "charlie", AlertClass::Condition, 5, false } };
    for (int i = 0; i < 6; ++i) {
        candidates << state(qPrintable(filler.at(i)));
    }
    // All three leading entries may be shed, and "alpha", chatter of severity 6, ranks last among
    // them. "charlie" is then heard before "bravo", since a condition goes before chatter whatever
    // their severities.
    QTest::newRow("least important candidate")
        << candidates << QStringList{ "busy", "delta", "echo", "foxtrot", "golf", "hotel", "india", "charlie", "bravo" };

    // The words just said can be the ones to go.
    QVector<Said> newcomer;
    for (const char* text : { "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel" }) {
        newcomer << state(text);
    }
    // Arrives when eight state changes already fill the queue. As the only chatter it is dropped
    // itself, and the queue stays as it was.
    newcomer << Said{ "india", AlertClass::Chatter, 6, false };
    QTest::newRow("newcomer shed")
        << newcomer << QStringList{ "busy", "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel" };

    // Nothing sheddable: the oldest of the least important run at the tail goes, even
    // when a more important utterance arrived after it.
    QTest::newRow("oldest of the least important")
        << QVector<Said>{ state("alpha"), state("bravo"), state("charlie"), state("delta"), state("echo", 5),
                          state("foxtrot", 5), state("golf", 5), state("hotel", 5), state("india") }
        << QStringList{ "busy", "alpha", "bravo", "charlie", "delta", "india", "foxtrot", "golf", "hotel" };
}

void AudioOutputTest::floodShedding()
{
    QFETCH(QVector<Said>, pending);
    QFETCH(QStringList, expected);

    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    for (const Said& said : pending) {
        // A default-constructed Voucher means that nobody vouches, which is not the same as a
        // voucher answering true: only the latter protects a condition from being shed.
        _audio->say(said.text, said.alertClass, said.severity,
                    said.vouched ? AudioOutput::Voucher([]() { return true; }) : AudioOutput::Voucher());
    }
    _finishAll();
    QCOMPARE(_engine->said, expected);
}

void AudioOutputTest::duplicateMergedWhilePending()
{
    // Keeps the engine occupied, so that the first copy of each text is still pending when the
    // second arrives. Merging applies to pending words only; repeats of words already spoken are
    // covered by coolDownOfRepeatedWords().
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("Low battery"), AlertClass::Condition, 4);
    _audio->say(QStringLiteral("Low battery"), AlertClass::Condition, 4);
    _audio->say(QStringLiteral("hello"), AlertClass::Chatter, 6);
    _audio->say(QStringLiteral("hello"), AlertClass::Chatter, 6);
    // State changes are never merged.
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "busy", "Hold mode", "Hold mode", "Low battery", "hello" }));
}

// Merged vouchers act as an "or", and a missing voucher counts as a lasting yes, whichever of the
// two calls it came with. The vouchers are asked when their words come up during _finishAll(), so
// fixed answers are enough here. All texts share one rank and are heard in order of arrival.
void AudioOutputTest::mergedVoucherBecomesUnconditional()
{
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    // Both with vouchers: either one keeps the words.
    _audio->say(QStringLiteral("either"), AlertClass::Condition, 4, []() { return false; });
    _audio->say(QStringLiteral("either"), AlertClass::Condition, 4, []() { return true; });
    // The second without a voucher: the words are always wanted.
    _audio->say(QStringLiteral("always"), AlertClass::Condition, 4, []() { return false; });
    _audio->say(QStringLiteral("always"), AlertClass::Condition, 4);
    // Only the second with a voucher: still unconditional.
    _audio->say(QStringLiteral("first"), AlertClass::Condition, 4);
    _audio->say(QStringLiteral("first"), AlertClass::Condition, 4, []() { return false; });
    // One voucher only, answering false: dropped.
    _audio->say(QStringLiteral("never"), AlertClass::Condition, 4, []() { return false; });
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "busy", "either", "always", "first" }));
}

void AudioOutputTest::coolDownOfRepeatedWords()
{
    _audio->say(QStringLiteral("Low battery"), AlertClass::Condition, 4);
    _finishAll();
    // Nothing is pending any more, so this is not a merge: the words are dropped because they were
    // spoken a moment ago. "chat" right after it is heard, so the cool-down applies to the words
    // and not to the channel.
    _audio->say(QStringLiteral("Low battery"), AlertClass::Condition, 4);
    _audio->say(QStringLiteral("chat"), AlertClass::Chatter, 6);
    _finishAll();
    _audio->say(QStringLiteral("chat"), AlertClass::Chatter, 6);
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "Low battery", "chat" }));
}

// Each repeat meets an idle engine straight after the first was spoken, the very situation in
// which a condition or chatter would be dropped. A return to an earlier mode is news again, even
// in the same words.
void AudioOutputTest::stateChangesAreNeverCooledDown()
{
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _finishAll();
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _finishAll();
    _audio->say(QStringLiteral("Return"), AlertClass::FailsafeAction, 0);
    _finishAll();
    _audio->say(QStringLiteral("Return"), AlertClass::FailsafeAction, 0);
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "Hold mode", "Hold mode", "Return", "Return" }));
}

void AudioOutputTest::voucherAskedBeforeSpeaking()
{
    bool wanted = true;
    int asked = 0;
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("Position mode"), AlertClass::StateChange, -1, [&]() { ++asked; return wanted; });
    _audio->say(QStringLiteral("after"), AlertClass::StateChange, -1);
    wanted = false;
    _finishAll();
    // Asked once, when its turn comes. A question already at say() would have made it two and got
    // the outdated answer true.
    QCOMPARE(asked, 1);
    QCOMPARE(_engine->said, (QStringList{ "busy", "after" }));
}

void AudioOutputTest::failsafeTruncatesCondition()
{
    _audio->say(QStringLiteral("System failure detected. Reboot the vehicle once confirmed safe"), AlertClass::Condition, 2);
    // Only the first clause reaches the engine; the rest is held back until that one ends. This is
    // what makes the later tests at the seam, the gap between two clauses, possible.
    QCOMPARE(_engine->said, QStringList{ "System failure detected." });
    _audio->say(QStringLiteral("Return to launch"), AlertClass::FailsafeAction, 0);
    // Stopped at once; the failsafe waits for the engine to settle.
    QCOMPARE(_engine->stopCount, 1);
    QCOMPARE(_engine->said.count(), 1);
    // The settle period runs on a timer, so the event loop has to turn here. _finishAll() alone
    // would not bring the failsafe out.
    QTRY_COMPARE(_engine->said.count(), 2);
    QCOMPARE(_engine->said.last(), QStringLiteral("Return to launch"));
    _finishAll();
    // The second clause of the interrupted condition is gone for good and is not taken up again
    // after the failsafe.
    QCOMPARE(_engine->said, (QStringList{ "System failure detected.", "Return to launch" }));
}

void AudioOutputTest::failsafeDoesNotInterruptFailsafe()
{
    _audio->say(QStringLiteral("Return to launch"), AlertClass::FailsafeAction, 0);
    _audio->say(QStringLiteral("Land"), AlertClass::FailsafeAction, 0);
    // Only less important speech is cut off. A second failsafe waits its turn, so the first is
    // heard to its end.
    QCOMPARE(_engine->stopCount, 0);
    QCOMPARE(_engine->said, QStringList{ "Return to launch" });
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "Return to launch", "Land" }));
}

void AudioOutputTest::stateChangeTakesTheSeam()
{
    _audio->say(QStringLiteral("Battery low: land soon"), AlertClass::Condition, 4);
    // Does not stop the engine, as a failsafe would: "Battery low:" is spoken to its end, and the
    // state change of band 1 then goes ahead of the remaining clause of band 3.
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _finishAll();
    // The rest of the condition is dropped, not queued again.
    QCOMPARE(_engine->said, (QStringList{ "Battery low:", "Hold mode" }));
}

void AudioOutputTest::chatterWaitsForTheSeam()
{
    _audio->say(QStringLiteral("Battery low: land soon"), AlertClass::Condition, 4);
    _audio->say(QStringLiteral("hello"), AlertClass::Chatter, 6);
    // A condition of the same band does not take the seam either.
    _audio->say(QStringLiteral("Wind high"), AlertClass::Condition, 5);
    // Severities 4 and 5 both lie in band 3, and taking the seam needs a lower band, so "land
    // soon" is spoken first. The two waiting utterances then follow by rank.
    _finishAll();
    QCOMPARE(_engine->said, (QStringList{ "Battery low:", "land soon", "Wind high", "hello" }));
}

void AudioOutputTest::voucherClearedAtTheSeam()
{
    bool wanted = true;
    _audio->say(QStringLiteral("Battery low: land soon"), AlertClass::Condition, 4, [&wanted]() { return wanted; });
    // The first clause was handed over inside say(), while the answer was still true. The voucher
    // is asked again before the second clause, which is therefore dropped.
    wanted = false;
    _finishAll();
    QCOMPARE(_engine->said, QStringList{ "Battery low:" });
}

void AudioOutputTest::mutedDropsEverything()
{
    // Muting holds for every class, even for a failsafe.
    _settings->audioMuted()->setRawValue(true);
    _audio->say(QStringLiteral("Return to launch"), AlertClass::FailsafeAction, 0);
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    QVERIFY(_engine->said.isEmpty());
    // Nothing was kept for later.
    _settings->audioMuted()->setRawValue(false);
    _audio->say(QStringLiteral("Land mode"), AlertClass::StateChange, -1);
    _finishAll();
    QCOMPARE(_engine->said, QStringList{ "Land mode" });
}

void AudioOutputTest::backendErrorDrainsQueue()
{
    _audio->say(QStringLiteral("busy"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("one"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("two"), AlertClass::StateChange, -1);
    // Ends "busy" with an error instead of a normal finish. "one" and "two" are thrown away, not
    // tried one after the other on a broken engine.
    _engine->fail();
    QCOMPARE(_engine->said, QStringList{ "busy" });
    // While the engine stays in error, new words are dropped too.
    _audio->say(QStringLiteral("three"), AlertClass::StateChange, -1);
    QCOMPARE(_engine->said, QStringList{ "busy" });
}

// A station without audio output: one line says so at the first words, and nothing is
// handed to the engine for the rest of the run (each try would fail and be logged again).
void AudioOutputTest::noAudioOutputSaidOnceAndNothingTried()
{
    // Setting this after init() is early enough, because the engine is asked for a problem at the
    // first words and not when AudioOutput is constructed.
    _engine->problem = QStringLiteral("no audio output device");
    // Has to come before the say() that logs it. Qt Test also fails the function if the announced
    // message never appears, so this line checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, "Spoken announcements are off until the next start: no audio output device");
    _audio->say(QStringLiteral("Return to launch"), AlertClass::FailsafeAction, 0);
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("Low battery"), AlertClass::Condition, 2);
    QVERIFY(_engine->said.isEmpty());
    QCOMPARE(_engine->problemAsked, 1);
    QCOMPARE(_engine->stopCount, 0);

    // An engine that can be heard is asked once too, and speaks.
    cleanup();
    // The earlier AudioOutput has given up for the rest of its life, so a new pair is needed.
    // _engine now points to a new fake whose counters start at zero.
    init();
    _audio->say(QStringLiteral("Hold mode"), AlertClass::StateChange, -1);
    _finishAll();
    _audio->say(QStringLiteral("Land mode"), AlertClass::StateChange, -1);
    _finishAll();
    QCOMPARE(_engine->said, QStringList({ "Hold mode", "Land mode" }));
    QCOMPARE(_engine->problemAsked, 1);
}

void AudioOutputTest::watchdogReclaimsChannel()
{
    // An engine that never reports the end: the channel comes back after the watchdog
    // (3 s for a short clause) and the settle period.
    _audio->say(QStringLiteral("short"), AlertClass::StateChange, -1);
    _audio->say(QStringLiteral("next"), AlertClass::StateChange, -1);
    _engine->keepsSpeakingAfterStop = false;
    // Stays below the 3 s of the watchdog, so "next" must still be waiting. The 2 s allowed below
    // reach to about 4.5 s in all, enough for the watchdog and the settle period.
    QTest::qWait(2500);
    QCOMPARE(_engine->said, QStringList{ "short" });
    QTRY_COMPARE_WITH_TIMEOUT(_engine->said.count(), 2, 2000);
    QCOMPARE(_engine->said.last(), QStringLiteral("next"));
}

void AudioOutputTest::stubbornEngineStoppedRepeatedly()
{
    _audio->say(QStringLiteral("long condition"), AlertClass::Condition, 4);
    // Must be set before the failsafe, whose say() already calls stop() for the first time.
    _engine->keepsSpeakingAfterStop = true;
    _audio->say(QStringLiteral("Return to launch"), AlertClass::FailsafeAction, 0);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(_engine->said.count(), 2, 2000);
    // One stop at the interruption, four more 100 ms apart, then one to hand over.
    QCOMPARE(_engine->stopCount, 1 + 4 + 1);
    // With the repeated stops at about 100, 200, 300 and 400 ms, the handover falls near 500 ms.
    // The clock starts just after the first stop, and 450 leaves room for timers that fire a
    // little early.
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(_engine->said.last(), QStringLiteral("Return to launch"));
}

void AudioOutputTest::noEngineDoesNothing()
{
    // Separate from the _audio of init(), which has an engine. Without one say() must return
    // quietly, even for a failsafe.
    AudioOutput silent(nullptr, nullptr, nullptr, _settings.get());
    silent.say(QStringLiteral("anything"), AlertClass::FailsafeAction, 0);
    QVERIFY(silent.engine() == nullptr);
}

// Runs on a QCoreApplication: the timers get their event loop, but no display is needed.
QTEST_GUILESS_MAIN(AudioOutputTest)
#include "AudioOutputTest.moc"

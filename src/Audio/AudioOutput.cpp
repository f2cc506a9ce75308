#include "AudioOutput.h"

#include <QRegularExpression>

#include "AppSettings.h"
#include "OrvAppServices.h"

#include <algorithm>

ORV_LOGGING_CATEGORY(AudioOutputLog, "AudioOutputLog")

AudioOutput::AudioOutput(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    _tts = new QtTextToSpeechEngine(this);
    _init();
}

AudioOutput::AudioOutput(OrvApplication* app, OrvToolbox* toolbox, TextToSpeechEngine* engine, AppSettings* appSettings)
    : OrvTool(app, toolbox)
    , _tts(engine)
    , _appSettings(appSettings)
{
    if (_tts) {
        _tts->setParent(this);
    }
    _init();
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::_init()
{
    _speechWatchdog.setSingleShot(true);
    _interruptSettleTimer.setSingleShot(true);
    if (_tts) {
        _tts->setLocale(QLocale(QStringLiteral("en_US")));
        connect(_tts, &TextToSpeechEngine::stateChanged, this, &AudioOutput::_stateChanged);
    }
    connect(&_speechWatchdog, &QTimer::timeout, this, &AudioOutput::_speechWatchdogFired);
    connect(&_interruptSettleTimer, &QTimer::timeout, this, &AudioOutput::_interruptSettleExpired);
    _clock.start();
}

bool AudioOutput::_muted() const
{
    AppSettings* settings = _appSettings ? _appSettings : OrvAppServices::appSettings();
    return settings && settings->audioMuted()->rawValue().toBool();
}

// ---- importance ----

int AudioOutput::speakBand(AlertClass alertClass, int severity)
{
    switch (alertClass) {
    case AlertClass::FailsafeAction:    return 0;
    case AlertClass::StateChange:       return 1;
    case AlertClass::Condition:         return severity <= 3 ? 2 : 3;
    case AlertClass::Chatter:           return 4;
    }
    return 4;
}

int AudioOutput::speakRank(AlertClass alertClass, int severity)
{
    return 16 * speakBand(alertClass, severity) + std::clamp(severity, 0, 15);
}

// ---- entry ----

void AudioOutput::say(const QString& text, AlertClass alertClass, int severity, Voucher voucher)
{
    if (!_tts) {
        return;
    }
    if (_muted()) {
        qCDebug(AudioOutputLog) << "muted, dropping:" << text;
        return;
    }

    Utterance utterance;
    utterance.text = fixTextMessageForAudio(text);
    utterance.alertClass = alertClass;
    utterance.severity = severity;
    utterance.queuedAtMs = _now();
    utterance.voucher = std::move(voucher);
    qCDebug(AudioOutputLog) << "say" << alertClass << "severity" << severity << ":" << utterance.text;
    if (!_outputChecked) {
        _outputChecked = true;
        _outputProblem = _tts->outputProblem();
        if (!_outputProblem.isEmpty()) {
            qCWarning(AudioOutputLog).noquote() << "Spoken announcements are off until the next start:" << _outputProblem;
        }
    }
    if (!_outputProblem.isEmpty()) {
        qCDebug(AudioOutputLog) << "no audio output, dropping:" << utterance.text;
        return;
    }

    if (alertClass == AlertClass::Condition || alertClass == AlertClass::Chatter) {
        if (_mergeIntoPending(utterance)) {
            qCDebug(AudioOutputLog) << "duplicate already pending, merging its voucher and dropping:" << utterance.text;
            return;
        }
        const auto recent = _recentlySpoken.constFind(utterance.text);
        if (recent != _recentlySpoken.constEnd() && _now() - recent.value() <= kCoolDownMsecs) {
            qCDebug(AudioOutputLog) << "same words spoken moments ago, cooling down:" << utterance.text;
            return;
        }
    }

    _insertToSpeakQueue(utterance);

    if (alertClass == AlertClass::FailsafeAction && _speaking && _current.alertClass != AlertClass::FailsafeAction) {
        _interruptForFailsafe();
    }
    _speakNextIfChannelFree();
}

// ---- queue ----

void AudioOutput::_insertToSpeakQueue(const Utterance& utterance)
{
    const int rank = speakRank(utterance.alertClass, utterance.severity);
    int position = _queue.count();
    for (int i = 0; i < _queue.count(); ++i) {
        if (speakRank(_queue[i].alertClass, _queue[i].severity) > rank) {
            position = i;
            break;
        }
    }
    _queue.insert(position, utterance);
    qCDebug(AudioOutputLog) << "queued at" << position + 1 << "of" << _queue.count() << ":" << utterance.text;

    if (_queue.count() > kQueueBound) {
        _shedForFlood();
    }
}

bool AudioOutput::_mergeIntoPending(const Utterance& utterance)
{
    for (Utterance& pending : _queue) {
        if (pending.text != utterance.text) {
            continue;
        }
        if (pending.voucher && utterance.voucher) {
            Voucher older = pending.voucher;
            Voucher newer = utterance.voucher;
            pending.voucher = [older, newer]() { return older() || newer(); };
        } else if (!utterance.voucher) {
            pending.voucher = Voucher();
        }
        return true;
    }
    return false;
}

void AudioOutput::_shedForFlood()
{
    int victim = -1;

    // 1. Something no longer wanted.
    for (int i = 0; i < _queue.count() && victim < 0; ++i) {
        if (_queue[i].voucher && !_queue[i].voucher()) {
            victim = i;
        }
    }

    // The least important of the candidates; on equal rank the older, then the one
    // nearer the head.
    auto leastImportant = [this](const std::function<bool(int)>& candidate) {
        int best = -1;
        int bestRank = -1;
        qint64 bestTime = 0;
        for (int i = 0; i < _queue.count(); ++i) {
            if (!candidate(i)) {
                continue;
            }
            const int rank = speakRank(_queue[i].alertClass, _queue[i].severity);
            if (best < 0 || rank > bestRank || (rank == bestRank && _queue[i].queuedAtMs < bestTime)) {
                best = i;
                bestRank = rank;
                bestTime = _queue[i].queuedAtMs;
            }
        }
        return best;
    };

    // 2. Chatter, and conditions nobody vouches for.
    if (victim < 0) {
        victim = leastImportant([this](int i) {
            const Utterance& u = _queue[i];
            return u.alertClass == AlertClass::Chatter || (u.alertClass == AlertClass::Condition && !u.voucher);
        });
    }

    // 3. Words that are said again later in the queue.
    if (victim < 0) {
        victim = leastImportant([this](int i) {
            for (int j = i + 1; j < _queue.count(); ++j) {
                if (_queue[j].text == _queue[i].text) {
                    return true;
                }
            }
            return false;
        });
    }

    // 4. The oldest of the least important.
    if (victim < 0) {
        qCWarning(AudioOutputLog) << "flood with nothing sheddable; taking the oldest of the least important";
        victim = _queue.count() - 1;
        const int tailRank = speakRank(_queue[victim].alertClass, _queue[victim].severity);
        while (victim > 0 && speakRank(_queue[victim - 1].alertClass, _queue[victim - 1].severity) == tailRank) {
            --victim;
        }
    }

    qCWarning(AudioOutputLog) << "queue over bound, shedding:" << _queue[victim].text;
    _queue.removeAt(victim);
}

// ---- speaking ----

void AudioOutput::_speakNextIfChannelFree()
{
    if (_interrupting) {
        return;
    }
    while (!_speaking && !_queue.isEmpty()) {
        const Utterance next = _queue.takeFirst();
        if (_tts->state() == TextToSpeechEngine::BackendError) {
            qCWarning(AudioOutputLog) << "backend error, dropping:" << next.text;
            continue;
        }
        if (!next.voucher || next.voucher()) {
            _speak(next);
            return;
        }
        qCDebug(AudioOutputLog) << "no longer relevant at" << _now() - next.queuedAtMs << "ms, voice-dropping:" << next.text;
    }
}

void AudioOutput::_speak(const Utterance& utterance)
{
    const qint64 now = _now();
    for (auto it = _recentlySpoken.begin(); it != _recentlySpoken.end();) {
        if (now - it.value() > kCoolDownMsecs) {
            it = _recentlySpoken.erase(it);
        } else {
            ++it;
        }
    }
    _recentlySpoken.insert(utterance.text, now);

    _current = utterance;
    if (_current.alertClass == AlertClass::Condition) {
        _clauses = splitIntoClauses(_current.text);
    } else {
        _clauses = QStringList{ _current.text };
    }
    _clauseIndex = 0;

    qCDebug(AudioOutputLog) << "speaking at age" << now - _current.queuedAtMs << "ms:" << _current.text;
    _speakCurrentClause();
}

void AudioOutput::_speakCurrentClause()
{
    const QString& clause = _clauses.at(_clauseIndex);
    _speaking = true;
    _speechWatchdog.start(std::max(kWatchdogMinMsecs, kWatchdogMsecsPerChar * static_cast<int>(clause.length())));
    if (_clauses.count() > 1) {
        qCDebug(AudioOutputLog) << "clause" << _clauseIndex + 1 << "of" << _clauses.count() << ":" << clause;
    }
    _tts->say(clause);
}

bool AudioOutput::_speakNextClauseIfStillWanted()
{
    if (_clauseIndex + 1 >= _clauses.count()) {
        return false;
    }
    if (_current.voucher && !_current.voucher()) {
        qCDebug(AudioOutputLog) << "condition cleared at the seam, dropping the rest of:" << _current.text;
        return false;
    }
    if (_queue.isEmpty()
            || speakBand(_queue.first().alertClass, _queue.first().severity) >= speakBand(_current.alertClass, _current.severity)) {
        ++_clauseIndex;
        _speakCurrentClause();
        return true;
    }
    qCDebug(AudioOutputLog) << "yielding at the seam to:" << _queue.first().text;
    return false;
}

void AudioOutput::_stateChanged(TextToSpeechEngine::State state)
{
    qCDebug(AudioOutputLog) << "engine state changed:" << static_cast<int>(state);
    if (_interrupting) {
        qCDebug(AudioOutputLog) << "ignoring engine settle after interrupt";
        return;
    }
    if (state == TextToSpeechEngine::Speaking) {
        return;
    }
    if (_speaking) {
        _speechWatchdog.stop();
        if (state != TextToSpeechEngine::BackendError && _speakNextClauseIfStillWanted()) {
            return;
        }
        _speaking = false;
    }
    if (state == TextToSpeechEngine::BackendError) {
        qCWarning(AudioOutputLog) << "Text to speech backend engine has an error, the engine is platform specific.";
    }
    _speakNextIfChannelFree();
}

// ---- interruptions ----

void AudioOutput::_startSettling()
{
    _interrupting = true;
    _settleAttempts = 0;
    _speechWatchdog.stop();
    _speaking = false;
    _tts->stop();
    _interruptSettleTimer.start(kSettleMsecs);
}

void AudioOutput::_interruptForFailsafe()
{
    qCDebug(AudioOutputLog) << "failsafe interrupts, truncating:" << _current.text;
    _startSettling();
}

void AudioOutput::_speechWatchdogFired()
{
    if (!_speaking) {
        return;
    }
    qCWarning(AudioOutputLog) << "speech watchdog fired; reclaiming the channel";
    _startSettling();
}

void AudioOutput::_interruptSettleExpired()
{
    if (_tts->state() == TextToSpeechEngine::Speaking) {
        ++_settleAttempts;
        if (_settleAttempts <= kMaxSettleAttempts) {
            _tts->stop();
            _interruptSettleTimer.start(kSettleMsecs);
            return;
        }
    }
    _tts->stop();
    _interrupting = false;
    _speakNextIfChannelFree();
}

// ---- text ----

namespace {

struct Replacement {
    QLatin1String key;
    QLatin1String replacement;
};

// In this order; "RTL" alone is handled with "AUTO_RTL".
const Replacement kReplacements[] = {
    { QLatin1String("ERR "),            QLatin1String("error ") },
    { QLatin1String("ERR:"),            QLatin1String("error.") },
    { QLatin1String("POSCTL"),          QLatin1String("Position Control") },
    { QLatin1String("ALTCTL"),          QLatin1String("Altitude Control") },
    { QLatin1String("AUTO_RTL"),        QLatin1String("auto Return To Launch") },
    { QLatin1String("ACCEL "),          QLatin1String("accelerometer ") },
    { QLatin1String("RC_MAP_MODE_SW"),  QLatin1String("RC mode switch") },
    { QLatin1String("REJ."),            QLatin1String("Rejected") },
    { QLatin1String("WP"),              QLatin1String("way point") },
    { QLatin1String("CMD"),             QLatin1String("command") },
    { QLatin1String("COMPID"),          QLatin1String("component eye dee") },
    { QLatin1String(" params "),        QLatin1String(" parameters ") },
    { QLatin1String(" id "),            QLatin1String(" eye dee ") },
    { QLatin1String(" ADSB "),          QLatin1String(" Hey Dee Ess Bee ") },
    { QLatin1String(" EKF "),           QLatin1String(" Eee Kay Eff ") },
    { QLatin1String("PREARM"),          QLatin1String("pre arm") },
    { QLatin1String("PITOT"),           QLatin1String("pee toe") },
};

// Replaces the given capture of the expression by the word until the expression no
// longer matches, searching again from the start after every replacement.
void replaceCaptureWhileMatching(QString& text, const QRegularExpression& expression, int capture, const QString& word)
{
    for (QRegularExpressionMatch match = expression.match(text); match.hasMatch(); match = expression.match(text)) {
        text.replace(match.capturedStart(capture), match.capturedLength(capture), word);
    }
}

} // namespace

QString AudioOutput::fixTextMessageForAudio(const QString& string)
{
    QString result = string;

    for (const Replacement& row : kReplacements) {
        if (result.contains(row.key, Qt::CaseInsensitive)) {
            result.replace(row.key, row.replacement, Qt::CaseInsensitive);
        } else if (row.key == QLatin1String("AUTO_RTL") && result.contains(QLatin1String("RTL"), Qt::CaseInsensitive)) {
            result.replace(QLatin1String("RTL"), QLatin1String("Return To Launch"), Qt::CaseInsensitive);
        }
    }

    static const QRegularExpression negative(QStringLiteral("(-)[0-9]*\\.?[0-9]"));
    static const QRegularExpression decimalPoint(QStringLiteral("([0-9]+)(\\.)([0-9]+)"));
    static const QRegularExpression meters(QStringLiteral("[0-9]*\\.?[0-9]\\s?(m)([^A-Za-z]|$)"));
    replaceCaptureWhileMatching(result, negative, 1, tr(" negative "));
    replaceCaptureWhileMatching(result, decimalPoint, 2, tr(" point "));
    replaceCaptureWhileMatching(result, meters, 1, tr(" meters"));

    QString match;
    int number = 0;
    if (getMillisecondString(string, match, number) && number > 1000) {
        QString phrase;
        if (number < 60000) {
            phrase = QStringLiteral("%1 second%2").arg(number / 1000).arg(number >= 2000 ? QStringLiteral("s") : QString());
        } else {
            const int minutes = number / 60000;
            const int seconds = (number % 60000) / 1000;
            const QString minutesPlural = number >= 120000 ? QStringLiteral("s") : QString();
            if (seconds == 0) {
                phrase = QStringLiteral("%1 minute%2").arg(minutes).arg(minutesPlural);
            } else {
                phrase = QStringLiteral("%1 minute%2 and %3 second%4")
                             .arg(minutes).arg(minutesPlural).arg(seconds)
                             .arg(number % 60000 >= 2000 ? QStringLiteral("s") : QString());
            }
        }
        result.replace(match, phrase);
    }

    return result;
}

bool AudioOutput::getMillisecondString(const QString& string, QString& match, int& number)
{
    static const QRegularExpression milliseconds(QStringLiteral("([0-9]+ms)"));
    QRegularExpressionMatchIterator it = milliseconds.globalMatch(string);
    if (!it.hasNext()) {
        return false;
    }
    match = it.next().captured(0);
    QString digits = match;
    digits.remove(QStringLiteral("ms"));
    bool ok = false;
    number = digits.toInt(&ok);
    if (!ok) {
        number = 0;
    }
    return true;
}

QStringList AudioOutput::splitIntoClauses(const QString& text)
{
    QStringList clauses;
    int start = 0;
    for (int i = 0; i + 1 < text.length(); ++i) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char(':') || c == QLatin1Char('.')) && text.at(i + 1) == QLatin1Char(' ')) {
            const QString clause = text.mid(start, i + 1 - start).trimmed();
            if (!clause.isEmpty()) {
                clauses.append(clause);
            }
            start = i + 2;
            ++i;
        }
    }
    const QString rest = text.mid(start).trimmed();
    if (!rest.isEmpty()) {
        clauses.append(rest);
    }
    if (clauses.isEmpty()) {
        return QStringList{ text };
    }
    return clauses;
}

#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "TextToSpeechEngine.h"

ORV_DECLARE_LOGGING_CATEGORY(AudioOutputLog)

class AppSettings;

// Speaks short alerts aloud. One utterance owns the speech channel at a time; the rest
// wait in a small queue ordered by importance (alert class, then severity). Condition
// texts are spoken clause by clause so that something more important can take the
// channel between two clauses; a failsafe action interrupts at once.
class AudioOutput : public OrvTool
{
    Q_OBJECT

public:
    enum class AlertClass { FailsafeAction = 0, StateChange = 1, Condition = 2, Chatter = 3 };
    Q_ENUM(AlertClass)

    // Asked before the words are spoken (and between the clauses of a condition):
    // false means they are no longer wanted.
    using Voucher = std::function<bool()>;

    struct Utterance {
        QString     text;
        AlertClass  alertClass  = AlertClass::Chatter;
        int         severity    = -1;
        qint64      queuedAtMs  = 0;
        Voucher     voucher;
    };

    static constexpr int    kQueueBound         = 8;
    static constexpr qint64 kCoolDownMsecs      = 9999;
    static constexpr int    kWatchdogMinMsecs   = 3000;
    static constexpr int    kWatchdogMsecsPerChar = 179;
    static constexpr int    kSettleMsecs        = 100;
    static constexpr int    kMaxSettleAttempts  = 4;

    // Speaks through the platform's default engine of Qt's text-to-speech module.
    AudioOutput(OrvApplication* app, OrvToolbox* toolbox);
    // Speaks through the given engine, which the output takes as its child. The muted
    // setting is read from appSettings when given, else from the application's settings.
    AudioOutput(OrvApplication* app, OrvToolbox* toolbox, TextToSpeechEngine* engine, AppSettings* appSettings = nullptr);
    ~AudioOutput() override;

    void say(const QString& text, AlertClass alertClass, int severity, Voucher voucher = Voucher());

    static int speakBand(AlertClass alertClass, int severity);
    static int speakRank(AlertClass alertClass, int severity);

    // The text rewritten into words a listener understands.
    static QString     fixTextMessageForAudio(const QString& string);
    // The first "<digits>ms" of the text: its text in match and its number in number.
    static bool        getMillisecondString(const QString& string, QString& match, int& number);
    // The clauses of a text, ended by a ':' or '.' that a blank follows; never empty.
    static QStringList splitIntoClauses(const QString& text);

    TextToSpeechEngine* engine() const { return _tts; }

private slots:
    void _stateChanged(TextToSpeechEngine::State state);
    void _speechWatchdogFired();
    void _interruptSettleExpired();

private:
    void _init();
    bool _muted() const;
    qint64 _now() const { return _clock.elapsed(); }
    void _insertToSpeakQueue(const Utterance& utterance);
    bool _mergeIntoPending(const Utterance& utterance);
    void _shedForFlood();
    void _speakNextIfChannelFree();
    void _speak(const Utterance& utterance);
    void _speakCurrentClause();
    bool _speakNextClauseIfStillWanted();
    void _interruptForFailsafe();
    void _startSettling();

    TextToSpeechEngine*     _tts = nullptr;
    // Whether the engine's output was looked at (before the first words), and what
    // keeps it from being heard; nothing is spoken this run once that is set.
    bool                    _outputChecked = false;
    QString                 _outputProblem;
    QList<Utterance>        _queue;
    QElapsedTimer           _clock;
    QTimer                  _speechWatchdog;
    bool                    _speaking = false;
    Utterance               _current;
    QStringList             _clauses;
    int                     _clauseIndex = 0;
    QHash<QString, qint64>  _recentlySpoken;
    QTimer                  _interruptSettleTimer;
    int                     _settleAttempts = 0;
    bool                    _interrupting = false;

    AppSettings*            _appSettings = nullptr;
};

#pragma once

#include "TextToSpeechEngine.h"

#include <QStringList>

// A speech engine that speaks nothing: it records what it is given and changes state
// when the test says so. Options make it behave as broken engines do: one that never
// reports the end of speech, one that keeps speaking after stop, one in error.
class FakeSpeechEngine : public TextToSpeechEngine
{
    Q_OBJECT

public:
    void  setLocale(const QLocale& locale) override { localeSet = locale; }
    void  say(const QString& text) override
    {
        said << text;
        if (_state != BackendError) {
            _setState(Speaking);
        }
    }
    void  stop() override
    {
        ++stopCount;
        if (_state == Speaking && !keepsSpeakingAfterStop) {
            _setState(Ready);
        }
    }
    State state() const override { return _state; }
    QString outputProblem() override
    {
        ++problemAsked;
        return problem;
    }

    // The engine is done with the current utterance.
    void finish() { _setState(Ready); }
    void fail() { _setState(BackendError); }

    QStringList said;
    QLocale     localeSet;
    int         stopCount = 0;
    bool        keepsSpeakingAfterStop = false;
    // What keeps the engine from being heard (empty: nothing), and how often it was asked.
    QString     problem;
    int         problemAsked = 0;

private:
    void _setState(State state)
    {
        _state = state;
        emit stateChanged(state);
    }

    State _state = Ready;
};

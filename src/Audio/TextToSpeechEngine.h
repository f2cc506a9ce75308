#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

class QTextToSpeech;

// The speech engine as the speech output uses it: one utterance at a time, a stop, and
// the engine's state with its changes. The program speaks through Qt's text-to-speech
// module (QtTextToSpeechEngine); anything else that speaks can stand in its place.
class TextToSpeechEngine : public QObject
{
    Q_OBJECT

public:
    // The states of Qt's QTextToSpeech, in its order.
    enum State { Ready = 0, Speaking, Paused, BackendError };
    Q_ENUM(State)

    explicit TextToSpeechEngine(QObject* parent = nullptr);
    ~TextToSpeechEngine() override;

    virtual void  setLocale(const QLocale& locale) = 0;
    virtual void  say(const QString& text) = 0;
    virtual void  stop() = 0;
    virtual State state() const = 0;
    // Why nothing said would be heard (no engine, no audio output); empty when the
    // engine can speak. Asked once, before the first words.
    virtual QString outputProblem() { return QString(); }

signals:
    void stateChanged(TextToSpeechEngine::State state);
};

// The platform's default engine of Qt's text-to-speech module.
class QtTextToSpeechEngine : public TextToSpeechEngine
{
    Q_OBJECT

public:
    explicit QtTextToSpeechEngine(QObject* parent = nullptr);
    ~QtTextToSpeechEngine() override;

    void  setLocale(const QLocale& locale) override;
    void  say(const QString& text) override;
    void  stop() override;
    State state() const override;
    QString outputProblem() override;

    // The engine plugin in use ("flite", "speechd", ...).
    QString engineName() const;

private:
    QTextToSpeech* _tts = nullptr;
    QString        _engineName;
};

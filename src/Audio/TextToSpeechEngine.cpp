#include "TextToSpeechEngine.h"

#include <QAudioDeviceInfo>
#include <QTextToSpeech>

TextToSpeechEngine::TextToSpeechEngine(QObject* parent)
    : QObject(parent)
{
}

TextToSpeechEngine::~TextToSpeechEngine() = default;

static TextToSpeechEngine::State toEngineState(QTextToSpeech::State state)
{
    switch (state) {
    case QTextToSpeech::Ready:          return TextToSpeechEngine::Ready;
    case QTextToSpeech::Speaking:       return TextToSpeechEngine::Speaking;
    case QTextToSpeech::Paused:         return TextToSpeechEngine::Paused;
    case QTextToSpeech::BackendError:   return TextToSpeechEngine::BackendError;
    }
    return TextToSpeechEngine::BackendError;
}

QtTextToSpeechEngine::QtTextToSpeechEngine(QObject* parent)
    : TextToSpeechEngine(parent)
{
    // The first engine plugin found, as QTextToSpeech's default constructor picks it.
    const QStringList engines = QTextToSpeech::availableEngines();
    _engineName = engines.isEmpty() ? QString() : engines.first();
    _tts = new QTextToSpeech(this);
    connect(_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        emit stateChanged(toEngineState(state));
    });
}

QtTextToSpeechEngine::~QtTextToSpeechEngine() = default;

void QtTextToSpeechEngine::setLocale(const QLocale& locale)
{
    _tts->setLocale(locale);
}

void QtTextToSpeechEngine::say(const QString& text)
{
    _tts->say(text);
}

void QtTextToSpeechEngine::stop()
{
    _tts->stop();
}

TextToSpeechEngine::State QtTextToSpeechEngine::state() const
{
    return toEngineState(_tts->state());
}

QString QtTextToSpeechEngine::engineName() const
{
    return _engineName;
}

QString QtTextToSpeechEngine::outputProblem()
{
    if (_engineName.isEmpty()) {
        return QStringLiteral("no text-to-speech engine is installed");
    }
    // The engine plays through the default output; without one each utterance only
    // fails again (and the sound system logs each attempt).
    if (QAudioDeviceInfo::defaultOutputDevice().isNull()) {
        return QStringLiteral("no audio output device");
    }
    return QString();
}

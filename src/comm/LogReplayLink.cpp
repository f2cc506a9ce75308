/*
 * Plays a recorded telemetry log as if it were a live link. The link is its own thread: run()
 * checks and loads the log, reports connected, then lets a timer on that thread read packets and
 * emit them at the pace of their time stamps. The controller turns user actions into signals
 * handled on the link's thread and shows the state that the link reports back. Moving the playhead
 * is the exception: it works on the caller's thread, so playback must be paused first and the file
 * mutex held. The MAVLink channel reserved on connecting is used to parse the log and must be
 * given back once.
 */
#include "LogReplayLink.h"

#include "LinkHost.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtEndian>

#include <cstring>

namespace {
// A log's times are read from the file: a span past what the seconds counters hold (a damaged
// time stamp can say centuries) is shown as the longest they hold, not as a negative time.
int wholeSeconds(quint64 usecs)
{
    // 2500000 microseconds give 2; the part of a second is dropped. The cap is applied before the
    // cast, so the result cannot turn negative.
    return static_cast<int>(qMin<quint64>(usecs / 1000000, static_cast<quint64>(std::numeric_limits<int>::max())));
}
}

ORV_LOGGING_CATEGORY(LogReplayLinkLog, "LogReplayLinkLog")

const char* LogReplayLinkConfiguration::_logFilenameKey = "logFilename";

// ---------------------------------------------------------------------------
// LogReplayLinkConfiguration

LogReplayLinkConfiguration::LogReplayLinkConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

// The copy must not be null, since it is read without a check.
LogReplayLinkConfiguration::LogReplayLinkConfiguration(LogReplayLinkConfiguration* copy)
    : LinkConfiguration(copy)
{
    _logFilename = copy->logFilename();
}

void LogReplayLinkConfiguration::setLogFilename(const QString& logFilename)
{
    _logFilename = logFilename;
    emit fileNameChanged();
}

// The base part is copied first and for any source. If the source is of another type, the cast
// gives null and the present file name is kept.
void LogReplayLinkConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    auto* ssource = qobject_cast<LogReplayLinkConfiguration*>(source);
    if (ssource) {
        _logFilename = ssource->logFilename();
    } else {
        qWarning() << "Internal error";
    }
}

// The group has to be closed again, or whatever is written next would land inside it. loadSettings
// reads the same key under the same root.
void LogReplayLinkConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(_logFilenameKey, _logFilename);
    settings.endGroup();
}

void LogReplayLinkConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    // A missing key gives an empty file name.
    _logFilename = settings.value(_logFilenameKey, QString()).toString();
    settings.endGroup();
}

QString LogReplayLinkConfiguration::logFilenameShort() const
{
    return QFileInfo(_logFilename).fileName();
}

// ---------------------------------------------------------------------------
// LogReplayLink

namespace {
// Time stamps later than this are no time of a real log (the year 2200, in microseconds).
constexpr quint64 kLatestPlausibleTimestampUSecs = 7258118400ull * 1000000ull;

qint64 nowMSecs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

// A configuration of another type leaves _logReplayConfig null. The link can still be constructed
// then, but _connect refuses it.
LogReplayLink::LogReplayLink(QSharedPointer<LinkConfiguration>& config)
    : LinkInterface(config)
    , _logReplayConfig(qobject_cast<LogReplayLinkConfiguration*>(config.data()))
    , _errorTitle(tr("Log Replay Error"))
{
    if (!_logReplayConfig) {
        qWarning() << "Internal error";
    }
    // As a child of the link the timer moves with it in moveToThread below, so it is started,
    // stopped and fired on the link's thread.
    _readTickTimer = new QTimer(this);
    connect(_readTickTimer, &QTimer::timeout, this, &LogReplayLink::_readNextLogEntry);
    connect(this, &LogReplayLink::_playOnThread, this, &LogReplayLink::_play);
    connect(this, &LogReplayLink::_pauseOnThread, this, &LogReplayLink::_pause);
    connect(this, &LogReplayLink::_setPlaybackSpeedOnThread, this, &LogReplayLink::_setPlaybackSpeed);
    // A QThread object belongs to the thread that created it. Moving it to itself makes the
    // private signals connected above arrive as queued calls in the event loop of run(), instead
    // of running in the emitter's thread.
    moveToThread(this);
}

LogReplayLink::~LogReplayLink()
{
    _disconnect();
    if (isRunning()) {
        quit();
        wait();
    }
}

// True means only that the thread was started. Whether the log is usable shows later, when run()
// emits connected or reports an error.
bool LogReplayLink::_connect()
{
    if (linkHost()->activeVehicleAvailable()) {
        emit communicationError(_errorTitle, tr("You must close all connections prior to replaying a log."));
        return false;
    }
    if (!_logReplayConfig) {
        return false;
    }
    LinkManager* linkManager = linkHost()->linkManager();
    // Channel 0 stands for none: the pool hands out 1 to 15 and returns 0 when it is empty, and a
    // missing link manager is treated the same way.
    _mavlinkChannel = linkManager ? static_cast<uint8_t>(linkManager->_reserveMavlinkChannel()) : 0;
    if (_mavlinkChannel == 0) {
        qWarning() << "No mavlink channels available";
        return false;
    }
    if (isRunning()) {
        quit();
        wait();
    }
    start(HighPriority);
    return true;
}

// Does nothing unless run() got as far as a loaded log, so a second call emits no second
// disconnected.
void LogReplayLink::_disconnect()
{
    if (!_connected) {
        return;
    }
    quit();
    // A thread cannot wait for its own end, so a call from the link's own thread only asks the
    // event loop to quit. Any other caller waits, and the channel is released after the last
    // packet was parsed on it.
    if (QThread::currentThread() != this) {
        wait();
    }
    _connected = false;
    _releaseMavlinkChannel();
    emit disconnected();
}

// Can be called repeatedly: the member is cleared before the channel is handed back, so one
// reservation is freed once. The number is captured by value because the member is already 0 when
// a queued call runs.
void LogReplayLink::_releaseMavlinkChannel()
{
    if (!_mavlinkChannel) {
        return;
    }
    const int channel = _mavlinkChannel;
    _mavlinkChannel = 0;
    if (LinkManager* linkManager = linkHost()->linkManager()) {
        // The pool belongs to the link manager's thread, while this may run on the link's thread.
        // In that case the call is queued there.
        QMetaObject::invokeMethod(linkManager, [linkManager, channel] { linkManager->_freeMavlinkChannel(channel); },
                                  QThread::currentThread() == linkManager->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }
}

void LogReplayLink::run()
{
    if (!_loadLogFile()) {
        // A log that does not load never connects, so no disconnect gives its channel
        // back: it goes here, or every corrupt log would keep one of the few channels.
        _releaseMavlinkChannel();
        return;
    }
    _connected = true;
    emit connected();
    // Called directly, as this is already the link's thread. The timer it starts can fire only
    // once exec() runs the event loop.
    _play();
    exec();
    _readTickTimer->stop();
    _playing = false;
    // movePlayhead may be reading the file on another thread, so closing waits for the mutex.
    QMutexLocker locker(&_fileMutex);
    _logFile.close();
}

void LogReplayLink::_writeBytes(const QByteArray)
{
    // A log cannot be written to.
}

void LogReplayLink::_replayError(const QString& errorMsg)
{
    qCDebug(LogReplayLinkLog) << _errorTitle << errorMsg;
    emit communicationError(_errorTitle, errorMsg);
}

// Fewer than 8 bytes, as at the end of the file, give 0, which callers take as no time. A
// present-day time is about 1.7e15 and is accepted as big-endian. The same time stored
// little-endian has its lowest byte first; if that byte is not zero, the big-endian reading is at
// least 2^56, about 7.2e16, which is beyond the limit.
quint64 LogReplayLink::parseTimestamp(const QByteArray& bytes)
{
    if (bytes.size() < 8) {
        return 0;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 bigEndian = qFromBigEndian<quint64>(data);
    // Written big-endian by this station; logs of other writers are little-endian, and
    // their bytes read big-endian give no plausible time.
    if (bigEndian <= kLatestPlausibleTimestampUSecs) {
        return bigEndian;
    }
    return qFromLittleEndian<quint64>(data);
}

// Drops a half-parsed packet. Needed whenever the file position jumps, or bytes from the old place
// would be joined with those from the new one.
void LogReplayLink::_resetParser()
{
    mavlink_reset_channel_status(_mavlinkChannel);
}

// The log is a row of records, each an 8-byte time stamp followed by a packet. This reads to the
// end of one packet and then takes the stamp behind it, so the result is the time of the next
// packet, not of the one in bytes. It is 0 when the file ends. Afterwards the file stands at the
// first byte of the next packet.
quint64 LogReplayLink::_readNextMavlinkMessage(QByteArray& bytes)
{
    bytes.clear();
    char nextByte;
    mavlink_message_t message;
    mavlink_status_t status;
    while (_logFile.getChar(&nextByte)) {
        const uint8_t result = mavlink_parse_char(_mavlinkChannel, static_cast<uint8_t>(nextByte), &message, &status);
        // A start marker begins a new packet, so what was collected before it, such as a time
        // stamp or noise, is dropped. The marker itself is appended after the clearing.
        if (mavlink_get_channel_status(_mavlinkChannel)->parse_state == MAVLINK_PARSE_STATE_GOT_STX) {
            bytes.clear();
        }
        bytes.append(nextByte);
        if (result == MAVLINK_FRAMING_OK) {
            return parseTimestamp(_logFile.read(8));
        }
    }
    return 0;
}

// Finds the first whole packet that starts before the limit, from the present position on, and
// returns its time stamp, or 0 if there is none. On success the file stands at the packet's first
// byte with a fresh parser, ready for _readNextMavlinkMessage. A packet starting at byte 108 has
// its stamp in bytes 100 to 107, and the file is left at 108.
quint64 LogReplayLink::_seekToNextMavlinkMessage(qint64 startsBefore)
{
    _resetParser();
    // Past this no packet that starts before the limit can still be completing.
    const qint64 stopAt = startsBefore > std::numeric_limits<qint64>::max() - MAVLINK_MAX_PACKET_LEN
                              ? std::numeric_limits<qint64>::max()
                              : startsBefore + MAVLINK_MAX_PACKET_LEN;
    char nextByte;
    mavlink_message_t message;
    mavlink_status_t status;
    qint64 messageStart = -1;
    while (true) {
        const qint64 position = _logFile.pos();
        if (position >= stopAt || !_logFile.getChar(&nextByte)) {
            break;
        }
        const uint8_t result = mavlink_parse_char(_mavlinkChannel, static_cast<uint8_t>(nextByte), &message, &status);
        if (mavlink_get_channel_status(_mavlinkChannel)->parse_state == MAVLINK_PARSE_STATE_GOT_STX) {
            messageStart = position;
        }
        // A packet can begin beyond the limit and still end before stopAt. It does not count, and
        // the search ends.
        if (result == MAVLINK_FRAMING_OK && messageStart >= startsBefore) {
            break;
        }
        // With fewer than 8 bytes ahead of it a packet has no room for a time stamp, so the search
        // goes on to the next one.
        if (result == MAVLINK_FRAMING_OK && messageStart >= 8) {
            _logFile.seek(messageStart - 8);
            const quint64 timestamp = parseTimestamp(_logFile.read(8));
            _resetParser();
            return timestamp;
        }
    }
    return 0;
}

// Packets vary in length, so the last stamp is found by walking through every record from the
// start; the time this takes grows with the file. It moves the file position and the parser, which
// the caller must reset.
quint64 LogReplayLink::_findLastTimestamp()
{
    quint64 lastTimestamp = 0;
    _logFile.reset();
    _resetParser();
    char nextByte;
    mavlink_message_t message;
    mavlink_status_t status;
    // More than 8 bytes must be left: a stamp with nothing behind it is not counted.
    while (_logFile.bytesAvailable() > 8) {
        lastTimestamp = parseTimestamp(_logFile.read(8));
        bool endOfMessage = false;
        while (!endOfMessage && _logFile.getChar(&nextByte)) {
            endOfMessage = mavlink_parse_char(_mavlinkChannel, static_cast<uint8_t>(nextByte), &message, &status) == MAVLINK_FRAMING_OK;
        }
    }
    return lastTimestamp;
}

bool LogReplayLink::_loadLogFile()
{
    QString errorMsg;
    const QString logFilename = _logReplayConfig ? _logReplayConfig->logFilename() : QString();

    if (_logFile.isOpen()) {
        errorMsg = tr("Attempt to load new log while log being played");
    } else {
        _logFile.setFileName(logFilename);
        if (!_logFile.open(QFile::ReadOnly)) {
            errorMsg = tr("Unable to open log file: '%1', error: %2").arg(logFilename, _logFile.errorString());
        } else {
            _logFileSize = _logFile.size();
            const quint64 startTimeUSecs = parseTimestamp(_logFile.read(8));
            const quint64 endTimeUSecs = _findLastTimestamp();
            // A log whose last stamp is not later than its first is refused, and so is one with a
            // single record. This keeps the duration above zero, which the percentage in
            // _readNextLogEntry divides by.
            if (endTimeUSecs <= startTimeUSecs) {
                errorMsg = tr("The log file '%1' is corrupt or empty.").arg(logFilename);
            } else {
                _logEndTimeUSecs = endTimeUSecs;
                _logStartTimeUSecs = startTimeUSecs;
                _logDurationUSecs = endTimeUSecs - startTimeUSecs;
                _logCurrentTimeUSecs = startTimeUSecs;
                // Playback starts at byte 0, in front of the first time stamp. Those 8 bytes go
                // through the parser and are dropped at the packet's start marker.
                _logFile.reset();
                _resetParser();
                emit logFileStats(wholeSeconds(_logDurationUSecs));
                return true;
            }
        }
    }
    if (_logFile.isOpen()) {
        _logFile.close();
    }
    _replayError(errorMsg);
    return false;
}

// Timer slot: sends the packet at the file position and all that are due after it, then sets the
// timer for the next one. The mutex is held throughout, so the playhead cannot be moved between
// reading a packet and noting its time.
void LogReplayLink::_readNextLogEntry()
{
    QMutexLocker locker(&_fileMutex);
    while (true) {
        QByteArray bytes;
        quint64 nextTimeUSecs = _readNextMavlinkMessage(bytes);
        if (!bytes.isEmpty()) {
            emit bytesReceived(this, bytes);
        }
        // The current time is still that of the packet just sent; it advances further down.
        const float percent = static_cast<float>(_logCurrentTimeUSecs - _logStartTimeUSecs) / static_cast<float>(_logDurationUSecs) * 100.0f;
        emit playbackPercentCompleteChanged(static_cast<double>(percent));

        if (_logFile.atEnd()) {
            _finishPlayback();
            return;
        }
        // A time stamp that goes back in time is due at once: time never runs backwards.
        if (nextTimeUSecs < _logCurrentTimeUSecs) {
            nextTimeUSecs = _logCurrentTimeUSecs;
        }
        _logCurrentTimeUSecs = nextTimeUSecs;

        // The due time is counted from where playing began, not from the previous packet, so small
        // delays do not add up. At speed 2 a packet 10000 ms into the log is due 5000 ms after the
        // start; if 4990 ms have passed, the timer is set to 10 ms. Waits of 2 ms or less are
        // skipped and the packet goes out at once.
        const quint64 relativeMSecs = (_logCurrentTimeUSecs - _playbackStartLogTimeUSecs) / 1000;
        const qint64 dueMSecs = static_cast<qint64>(static_cast<double>(relativeMSecs) / _playbackSpeed);
        const qint64 timeToNextMSecs = _playbackStartTimeMSecs + dueMSecs - nowMSecs();
        if (timeToNextMSecs > 2) {
            emit currentLogTimeSecs(wholeSeconds(_logCurrentTimeUSecs - _logStartTimeUSecs));
            _readTickTimer->start(static_cast<int>(qMin<qint64>(timeToNextMSecs, std::numeric_limits<int>::max())));
            return;
        }
    }
}

// Blocks other connections and the telemetry log during a replay, and lifts both on pause. Queued
// because the link manager works on its own thread; calls queued from the link's thread run there
// in the order they were made.
void LogReplayLink::_setReplaySuspension(bool playing)
{
    LinkManager* linkManager = linkHost()->linkManager();
    if (!linkManager) {
        return;
    }
    const QString reason = tr("Connect not allowed during Flight Data replay.");
    QMetaObject::invokeMethod(linkManager, [linkManager, playing, reason] {
        if (playing) {
            linkManager->setConnectionsSuspended(reason);
        } else {
            linkManager->resumeConnections();
        }
        if (MAVLinkProtocol* protocol = linkManager->mavlinkProtocol()) {
            protocol->suspendLogForReplay(playing);
        }
    }, Qt::QueuedConnection);
}

// Starts or resumes at the current log time. The wall clock and the log time are noted together as
// the new base of the pace, so time spent paused is not made up for.
void LogReplayLink::_play()
{
    QMutexLocker locker(&_fileMutex);
    _setReplaySuspension(true);
    // At the end of the log, playing begins again from the start. A closed file also counts as at
    // its end, hence the check before rewinding.
    if (_logFile.atEnd()) {
        if (_logFile.isOpen()) {
            _logFile.reset();
        }
        _resetParser();
        _playbackStartTimeMSecs = 0;
        _playbackStartLogTimeUSecs = 0;
        _logCurrentTimeUSecs = _logStartTimeUSecs;
    }
    _playbackStartTimeMSecs = nowMSecs();
    _playbackStartLogTimeUSecs = _logCurrentTimeUSecs;
    _playing = true;
    _readTickTimer->start(1);
    emit playbackStarted();
}

// Takes no lock, because _finishPlayback calls it from _readNextLogEntry with the mutex already
// held and locking again would block for good.
void LogReplayLink::_pause()
{
    _setReplaySuspension(false);
    _readTickTimer->stop();
    // Must be cleared before playbackPaused is emitted: movePlayhead wakes on that signal and then
    // tests this flag.
    _playing = false;
    emit playbackPaused();
}

void LogReplayLink::_setPlaybackSpeed(double playbackSpeed)
{
    // Written as a negation so that NaN is refused along with zero and negative values. The speed
    // is a divisor in the pace.
    if (!(playbackSpeed > 0)) {
        return;
    }
    _playbackSpeed = playbackSpeed;
    // Paused, only the speed is kept: playing starts the pace anew.
    if (!_playing) {
        return;
    }
    QMutexLocker locker(&_fileMutex);
    // The pace needs a new base here. After 60 s at speed 1, a switch to 2 with the old base would
    // make those 60 s of log due at 30 s, and the packets that follow would rush out to catch up.
    _playbackStartTimeMSecs = nowMSecs();
    _playbackStartLogTimeUSecs = _logCurrentTimeUSecs;
    // The running wait was worked out with the old speed, so it is replaced by a short one.
    _readTickTimer->start(1);
}

void LogReplayLink::_finishPlayback()
{
    _pause();
    emit playbackAtEnd();
}

// Runs on the caller's thread and leaves the link paused at the new position; play has to be asked
// for again. While it waits for the pause, a local event loop keeps handling the caller's other
// events.
void LogReplayLink::movePlayhead(double percentComplete)
{
    if (_playing) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop object lives on the caller's thread, so the quit is queued to it. A pause that
        // completes before exec() starts is therefore not missed.
        connect(this, &LogReplayLink::playbackPaused, &loop, &QEventLoop::quit);
        timeout.start(kPauseWaitMsecs);
        emit _pauseOnThread();
        loop.exec();
        // The wait ended by timeout and the link is still playing, so the move is given up and
        // playback is left alone.
        if (_playing) {
            return;
        }
    }
    // The percentage is limited to the log: -5 gives 0, 25 gives 0.25 and 150 gives 1.
    const double fraction = percentComplete < 0 ? 0.0 : (percentComplete > 100 ? 1.0 : percentComplete / 100.0);
    quint64 currentUSecs = 0;
    {
        // A play asked for just before may be starting on the link's thread.
        QMutexLocker locker(&_fileMutex);
        if (!_logFile.isOpen() || _logDurationUSecs == 0) {
            return;
        }
        quint64 newTime = 0;
        if (!_seekToTime(fraction, newTime)) {
            locker.unlock();
            _replayError(tr("Unable to seek to new position"));
            return;
        }
        // Keeps the time between the log's start and end. The differences taken below are
        // unsigned, and a time before the start would wrap to a huge number.
        if (newTime == 0 || newTime < _logStartTimeUSecs || newTime > _logEndTimeUSecs) {
            // No whole packet after the position: the log's end.
            newTime = newTime == 0 || newTime > _logEndTimeUSecs ? _logEndTimeUSecs : _logStartTimeUSecs;
        }
        _logCurrentTimeUSecs = newTime;
        currentUSecs = newTime;
    }
    emit currentLogTimeSecs(wholeSeconds(currentUSecs - _logStartTimeUSecs));
    emit playbackPercentCompleteChanged(static_cast<double>(currentUSecs - _logStartTimeUSecs) / static_cast<double>(_logDurationUSecs) * 100.0);
}

// Places the file at the first packet at or after the given fraction of the log's duration. False
// means that a seek failed; true with newTime 0 means that no packet was found there.
bool LogReplayLink::_seekToTime(double fraction, quint64& newTime)
{
    // First try by bytes: if no packet follows at this share of the file, the position is taken as
    // the log's end and no search is made.
    if (!_logFile.seek(static_cast<qint64>(static_cast<double>(_logFileSize) * fraction))) {
        return false;
    }
    newTime = _seekToNextMavlinkMessage();
    if (newTime == 0) {
        return true;
    }
    // Logs are not written at an even pace (a parameter download is many bytes in a few
    // seconds): the position is narrowed down by time stamp, halving the byte range each
    // step, to the first packet at or after the requested time. The first packet after
    // `high` is known to be at or past that time (or there is none), so a step looks no
    // further than `high`: a stretch of the file with no packet in it is read once in
    // all, not once a step.
    const quint64 targetUSecs = _logStartTimeUSecs + static_cast<quint64>(static_cast<double>(_logDurationUSecs) * fraction);
    qint64 low = 0;
    qint64 high = _logFileSize;
    // The first packet behind low is before the wanted time, or low is still 0. Each step halves
    // the range: in a file of 1000 bytes, 500 is tried first, then 250 or 750. A 100 MB log takes
    // about 27 steps, so the limit of 40 is reached only by files of around 2^40 bytes.
    for (int step = 0; step < 40 && high - low > 1; step++) {
        const qint64 middle = low + (high - low) / 2;
        if (!_logFile.seek(middle)) {
            return false;
        }
        const quint64 stamp = _seekToNextMavlinkMessage(high);
        if (stamp == 0 || stamp >= targetUSecs) {
            high = middle;
        } else {
            low = middle;
        }
    }
    // From the last packet before that time on, packet by packet as playback reads them:
    // a search step that starts inside a record may take a time stamp's bytes for the
    // start of a packet and miss the packet behind them, which this cannot.
    if (!_logFile.seek(low)) {
        return false;
    }
    newTime = _seekToNextMavlinkMessage();
    // Each call reads one packet and returns the stamp of the one behind it, so the loop ends with
    // the file at the packet that newTime belongs to.
    while (newTime != 0 && newTime < targetUSecs) {
        QByteArray bytes;
        newTime = _readNextMavlinkMessage(bytes);
    }
    return true;
}

// ---------------------------------------------------------------------------
// LogReplayLinkController

LogReplayLinkController::LogReplayLinkController(QObject* parent)
    : QObject(parent)
{
}

// Replacing one link by another emits linkChanged twice, first with null and then with the new
// link. Null as the argument only lets go of the present link.
void LogReplayLinkController::setLink(LogReplayLink* link)
{
    if (_link) {
        disconnect(_link);
        disconnect(this, &LogReplayLinkController::playbackSpeedChanged, _link, &LogReplayLink::setPlaybackSpeed);
        _isPlaying = false;
        _percentComplete = 0;
        _playheadTime.clear();
        _totalTime.clear();
        _link = nullptr;
        emit isPlayingChanged(false);
        emit percentCompleteChanged(0);
        emit playheadTimeChanged(QString());
        emit totalTimeChanged(QString());
        emit linkChanged(nullptr);
    }
    if (link) {
        _link = link;
        connect(_link, &LogReplayLink::logFileStats,                   this, &LogReplayLinkController::_logFileStats);
        connect(_link, &LogReplayLink::playbackStarted,                this, &LogReplayLinkController::_playbackStarted);
        connect(_link, &LogReplayLink::playbackPaused,                 this, &LogReplayLinkController::_playbackPaused);
        connect(_link, &LogReplayLink::playbackAtEnd,                  this, &LogReplayLinkController::_playbackAtEnd);
        connect(_link, &LogReplayLink::playbackPercentCompleteChanged, this, &LogReplayLinkController::_playbackPercentCompleteChanged);
        connect(_link, &LogReplayLink::currentLogTimeSecs,             this, &LogReplayLinkController::_currentLogTimeSecs);
        connect(_link, &LogReplayLink::disconnected,                   this, &LogReplayLinkController::_linkDisconnected);
        connect(this, &LogReplayLinkController::playbackSpeedChanged,  _link, &LogReplayLink::setPlaybackSpeed);
        emit linkChanged(_link);
    }
}

// Only sends the request to the link's thread. isPlaying changes when the link answers with
// playbackStarted or playbackPaused.
void LogReplayLinkController::setIsPlaying(bool playing)
{
    if (!_link) {
        return;
    }
    if (playing) {
        emit _link->_playOnThread();
    } else {
        emit _link->_pauseOnThread();
    }
}

// The stored percentage is not set here. It follows from the position the link reports, which can
// differ from the one asked for.
void LogReplayLinkController::setPercentComplete(double percentComplete)
{
    if (_link) {
        _link->movePlayhead(percentComplete);
    }
}

void LogReplayLinkController::setTotalTime(const QString& totalTime)
{
    if (_totalTime != totalTime) {
        _totalTime = totalTime;
        emit totalTimeChanged(_totalTime);
    }
}

void LogReplayLinkController::setPlayheadTime(const QString& playheadTime)
{
    if (_playheadTime != playheadTime) {
        _playheadTime = playheadTime;
        emit playheadTimeChanged(_playheadTime);
    }
}

void LogReplayLinkController::setPlaybackSpeed(double playbackSpeed)
{
    // NaN is unequal even to itself, so it is passed on every time; the link's _setPlaybackSpeed
    // ignores it.
    if (playbackSpeed != _playbackSpeed || qIsNaN(playbackSpeed)) {
        _playbackSpeed = playbackSpeed;
        emit playbackSpeedChanged(playbackSpeed);
    }
}

void LogReplayLinkController::_logFileStats(int logDurationSecs)
{
    _totalTime = _secondsToHMS(logDurationSecs);
    emit totalTimeChanged(_totalTime);
}

void LogReplayLinkController::_playbackStarted()
{
    _isPlaying = true;
    emit isPlayingChanged(true);
}

void LogReplayLinkController::_playbackPaused()
{
    _isPlaying = false;
    emit isPlayingChanged(false);
}

// The link emits playbackPaused just before this signal, so isPlayingChanged(false) goes out twice
// at the end of a log.
void LogReplayLinkController::_playbackAtEnd()
{
    _isPlaying = false;
    emit isPlayingChanged(false);
}

void LogReplayLinkController::_playbackPercentCompleteChanged(double percentComplete)
{
    _percentComplete = percentComplete;
    emit percentCompleteChanged(_percentComplete);
}

void LogReplayLinkController::_currentLogTimeSecs(int secs)
{
    // The link reports the time whenever it waits for a packet, which can be many times a second.
    // The text is rebuilt only when the whole second changes.
    if (_playheadSecs != secs) {
        _playheadSecs = secs;
        _playheadTime = _secondsToHMS(secs);
        emit playheadTimeChanged(_playheadTime);
    }
}

// Lets go of the link and clears the shown times, so the controller does not keep a pointer to a
// link that has ended.
void LogReplayLinkController::_linkDisconnected()
{
    setLink(nullptr);
}

// 3725 seconds are 62 whole minutes and 1 whole hour, which leaves 62 - 60 = 2 minutes and 5
// seconds: 01h:02m:05s. Below one hour the hours are left out, so 125 gives 02m:05s.
QString LogReplayLinkController::_secondsToHMS(int seconds)
{
    const int secondsPart = seconds;
    const int minutesPart = secondsPart / 60;
    const int hoursPart = minutesPart / 60;
    const QLatin1Char zero('0');
    if (hoursPart == 0) {
        return tr("%2m:%3s").arg(minutesPart, 2, 10, zero).arg(secondsPart % 60, 2, 10, zero);
    }
    return tr("%1h:%2m:%3s").arg(hoursPart, 2, 10, zero).arg(minutesPart - hoursPart * 60, 2, 10, zero).arg(secondsPart % 60, 2, 10, zero);
}

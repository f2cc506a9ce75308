#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QTimer>

#include <atomic>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(LogReplayLinkLog)

// A telemetry log file to play back as a link.
class LogReplayLinkConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    Q_PROPERTY(QString fileName READ logFilename WRITE setLogFilename NOTIFY fileNameChanged)

    LogReplayLinkConfiguration(const QString& name);
    LogReplayLinkConfiguration(LogReplayLinkConfiguration* copy);

    QString logFilename() const { return _logFilename; }
    void    setLogFilename(const QString& logFilename);
    QString logFilenameShort() const;

    // LinkConfiguration
    LinkType type() override                    { return TypeLogReplay; }
    void     copyFrom(LinkConfiguration* source) override;
    void     loadSettings(QSettings& settings, const QString& root) override;
    void     saveSettings(QSettings& settings, const QString& root) override;
    QString  settingsURL() override             { return QStringLiteral("LogReplaySettings.qml"); }
    QString  settingsTitle() override           { return tr("Log Replay Link Settings"); }

    static const char* _logFilenameKey;

signals:
    void fileNameChanged();

private:
    QString _logFilename;
};

// Plays a telemetry log (records of an 8-byte time stamp and one MAVLink packet) into the
// station at the pace of its time stamps times the playback speed, as if a vehicle were
// connected. The file is read on the link's own thread through a MAVLink channel of its
// own; everything written to the link is dropped.
class LogReplayLink : public LinkInterface
{
    Q_OBJECT

public:
    LogReplayLink(QSharedPointer<LinkConfiguration>& config);
    ~LogReplayLink() override;

    // Moves the position to a percentage of the log; the link stays paused (caller's thread).
    void movePlayhead(double percentComplete);

    // LinkInterface
    QString getName() const override    { return _config ? _config->name() : QString(); }
    void    requestReset() override     {}
    bool    isConnected() const override { return _connected; }
    bool    isLogReplay() override      { return true; }

    // Time stamp of 8 file bytes: big-endian unless that is no plausible time, then
    // little-endian.
    static quint64 parseTimestamp(const QByteArray& bytes);

    static constexpr int kPauseWaitMsecs = 5000;

public slots:
    void setPlaybackSpeed(double playbackSpeed) { emit _setPlaybackSpeedOnThread(playbackSpeed); }

signals:
    void logFileStats(int logDurationSecs);
    void playbackStarted();
    void playbackPaused();
    void playbackAtEnd();
    void playbackPercentCompleteChanged(double percentComplete);
    void currentLogTimeSecs(int secs);

    // Carry requests from the caller's thread to the link's thread.
    void _playOnThread();
    void _pauseOnThread();
    void _setPlaybackSpeedOnThread(double playbackSpeed);

protected:
    void run() override;

private slots:
    void _writeBytes(const QByteArray bytes) override;
    void _readNextLogEntry();
    void _play();
    void _pause();
    void _setPlaybackSpeed(double playbackSpeed);

private:
    bool    _connect() override;
    Q_INVOKABLE void _disconnect() override;

    bool    _loadLogFile();
    quint64 _readNextMavlinkMessage(QByteArray& bytes);
    // The time stamp of the first whole packet from the file position on that starts
    // before startsBefore, the file then positioned at that packet's first byte; 0 when
    // there is none (the file then stands anywhere up to a packet's length past the limit).
    quint64 _seekToNextMavlinkMessage(qint64 startsBefore = std::numeric_limits<qint64>::max());
    quint64 _findLastTimestamp();
    // Positions the file at the first packet at or after that fraction of the log's time
    // (newTime its time stamp, 0 at the end of the file); false when a seek failed.
    bool    _seekToTime(double fraction, quint64& newTime);
    void    _finishPlayback();
    void    _replayError(const QString& errorMsg);
    void    _resetParser();
    // Gives the channel that reads the file back to the link manager.
    void    _releaseMavlinkChannel();
    // Hands a change of the link manager's and the protocol's replay state to the main thread.
    void    _setReplaySuspension(bool playing);

    LogReplayLinkConfiguration* _logReplayConfig = nullptr;
    std::atomic<bool>   _connected{false};
    uint8_t             _mavlinkChannel = 0;
    QTimer*             _readTickTimer = nullptr;
    const QString       _errorTitle;

    quint64             _logCurrentTimeUSecs = 0;
    quint64             _logStartTimeUSecs = 0;
    quint64             _logEndTimeUSecs = 0;
    quint64             _logDurationUSecs = 0;
    double              _playbackSpeed = 1.0;
    qint64              _playbackStartTimeMSecs = 0;
    quint64             _playbackStartLogTimeUSecs = 0;
    std::atomic<bool>   _playing{false};

    // The file, the replay channel's parser and the log times are used on the link's
    // thread while playing and on the caller's by movePlayhead: one at a time.
    QMutex              _fileMutex;
    QFile               _logFile;
    qint64              _logFileSize = 0;
};

// The replay status bar's object: plays, pauses, moves and speeds up one replay link and
// gives its times as text.
class LogReplayLinkController : public QObject
{
    Q_OBJECT

public:
    Q_PROPERTY(LogReplayLink* link              READ link               WRITE setLink               NOTIFY linkChanged)
    Q_PROPERTY(bool           isPlaying         READ isPlaying          WRITE setIsPlaying          NOTIFY isPlayingChanged)
    Q_PROPERTY(double         percentComplete   READ percentComplete    WRITE setPercentComplete    NOTIFY percentCompleteChanged)
    Q_PROPERTY(QString        totalTime         READ totalTime          WRITE setTotalTime          NOTIFY totalTimeChanged)
    Q_PROPERTY(QString        playheadTime      READ playheadTime       WRITE setPlayheadTime       NOTIFY playheadTimeChanged)
    Q_PROPERTY(double         playbackSpeed     READ playbackSpeed      WRITE setPlaybackSpeed      NOTIFY playbackSpeedChanged)

    explicit LogReplayLinkController(QObject* parent = nullptr);

    LogReplayLink* link() const         { return _link; }
    bool    isPlaying() const           { return _isPlaying; }
    double  percentComplete() const     { return _percentComplete; }
    QString totalTime() const           { return _totalTime; }
    QString playheadTime() const        { return _playheadTime; }
    double  playbackSpeed() const       { return _playbackSpeed; }

    void setLink(LogReplayLink* link);
    void setIsPlaying(bool playing);
    void setPercentComplete(double percentComplete);
    void setTotalTime(const QString& totalTime);
    void setPlayheadTime(const QString& playheadTime);
    void setPlaybackSpeed(double playbackSpeed);

    static QString _secondsToHMS(int seconds);

signals:
    void linkChanged(LogReplayLink* link);
    void isPlayingChanged(bool isPlaying);
    void percentCompleteChanged(double percentComplete);
    void playheadTimeChanged(QString playheadTime);
    void totalTimeChanged(QString totalTime);
    void playbackSpeedChanged(double playbackSpeed);

private slots:
    void _logFileStats(int logDurationSecs);
    void _playbackStarted();
    void _playbackPaused();
    void _playbackAtEnd();
    void _playbackPercentCompleteChanged(double percentComplete);
    void _currentLogTimeSecs(int secs);
    void _linkDisconnected();

private:
    LogReplayLink*  _link = nullptr;
    bool            _isPlaying = false;
    double          _percentComplete = 0;
    int             _playheadSecs = 0;
    QString         _playheadTime;
    QString         _totalTime;
    double          _playbackSpeed = 1.0;
};

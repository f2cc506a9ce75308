#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QStorageInfo>

#include <functional>

#include "MAVLinkLib.h"

class MAVLinkProtocol;

// Writes the temporary telemetry log while vehicles are connected: one record
// per received message and per block of sent bytes, each an 8-byte big-endian
// time stamp in microseconds followed by the bytes. When logging stops the file
// is handed to the application for saving, or deleted, by the save settings and
// whether the vehicle was armed. Reports through the service's signals.
class MAVLinkProtocolLogging : public QObject
{
    Q_OBJECT

public:
    explicit MAVLinkProtocolLogging(MAVLinkProtocol* protocol);
    ~MAVLinkProtocolLogging() override;

    void startLogging();
    void stopLogging();
    bool closeLogFile();
    void logSentBytes(const QByteArray& bytes);
    void logReceivedBytes(const mavlink_message_t& message);
    void deleteTempLogFiles();
    void checkForLostLogFiles();

    bool    isLogging() const { return _tempLogFile.isOpen(); }
    QString tempLogFileName() const { return _tempLogFile.fileName(); }
    bool    armed() const { return _vehicleWasArmed; }

    // Free bytes of the volume that holds the temporary folder; replaceable so
    // that the disk thresholds can be exercised.
    void setFreeSpaceProvider(std::function<qint64()> provider) { _freeSpaceProvider = std::move(provider); }
    // Forgets that the two disk-space warnings were shown (they show once per run).
    static void resetDiskWarnings();

    static constexpr qint64 kStartLoggingThresholdBytes = 500LL * 1024 * 1024;
    static constexpr qint64 kRunningLoggingThresholdBytes = 50LL * 1024 * 1024;
    static const char* kTempFileNameTemplate;   // "FlightDataXXXXXX"
    static const char* kTempFileExtension;      // "mavlink"

    // What a file in the temporary folder is to the lost-log recovery.
    enum class LostLogKind {
        NotOurs,    // another name, another owner, a link or not a regular file: never touched
        Empty,      // ours, too short to hold a record: deleted
        Unusable,   // ours by name and owner, but too large, with holes or not a log: left alone
        Log,        // a log of an earlier run: saved
    };
    static LostLogKind lostLogKind(const QString& path);
    // The largest log recovered at start; larger files are left where they are.
    static constexpr qint64 kMaxLostLogBytes = 2LL * 1024 * 1024 * 1024;
    // The smallest record: a time stamp and a MAVLink 1 frame without payload.
    static constexpr qint64 kMinRecordBytes = 8 + 8;

private:
    bool   _enoughDiskSpaceAvailable();
    qint64 _freeSpace();
    bool   _openTempFile();
    static bool _tempFolder(QString& path);     // false when there is no usable one
    bool   _writeRecord(const uint8_t* data, int length);

    MAVLinkProtocol*            _protocol;
    QFile                       _tempLogFile;
    QStorageInfo                _storageInfo;
    QElapsedTimer               _storageRefreshTimer;
    std::function<qint64()>     _freeSpaceProvider;
    bool                        _logWriteError = false;
    bool                        _vehicleWasArmed = false;

    static bool _startWarningShown;
    static bool _runningWarningShown;
};

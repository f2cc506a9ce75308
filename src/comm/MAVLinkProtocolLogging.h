#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QStorageInfo>

#include <functional>
#include <vector>

#include "MAVLinkLib.h"
#include "OrvTemporaryFile.h"

class MAVLinkProtocol;

// Writes the temporary telemetry log while vehicles are connected: one record
// per received message and per block of sent bytes, each an 8-byte big-endian
// time stamp in microseconds followed by the bytes. When logging stops the file
// is handed to the application for saving, or deleted, by the save settings and
// whether the vehicle was armed. Reports through the service's signals.
//
// A full disk loses nothing already written: when free space runs low the log
// is held open and records are skipped; a failed write leaves the file cut back
// to its last whole record and hands it over as any finished log. Either way the
// operator is told once, and told again when records reach the log again (in the
// held file once there is room to start a log, or in a new one after a failed
// write).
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
    // Forgets that the start warning was shown (it shows once per run).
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

    // Records are gathered and written in blocks of about this size.
    static constexpr int kWriteBlockBytes = 16 * 1024;

private:
    bool   _enoughDiskSpaceAvailable();
    qint64 _freeSpace();
    bool   _openTempFile();
    static bool _tempFolder(QString& path);     // false when there is no usable one
    static QString _tempLogFileTemplate();      // "FlightDataXXXXXX.mavlink"
    bool   _writeRecord(const uint8_t* data, int length);
    // Writes the gathered records; false when the file took fewer bytes, which are
    // then cut back to the last whole record.
    bool   _writeBlock();
    void   _handOver();
    void   _writeFailed();
    QString _writeFailedText() const;
    void   _tellStopped(const QString& text);
    void   _tellResumed();

    MAVLinkProtocol*            _protocol;
    OrvTemporaryFile            _tempLogFile;
    QStorageInfo                _storageInfo;
    QElapsedTimer               _storageRefreshTimer;
    std::function<qint64()>     _freeSpaceProvider;
    bool                        _logWriteError = false;
    bool                        _vehicleWasArmed = false;
    bool                        _heldForSpace = false;
    bool                        _stopTold = false;      // told that logging stopped, not yet that it resumed
    bool                        _resumePending = false; // logging goes on after a stop: told at the next write

    QByteArray                  _block;                 // records not yet written, whole
    std::vector<int>            _blockRecordEnds;       // where each of them ends in _block
    qint64                      _fileBytes = 0;         // bytes in the file, all of whole records

    static bool _startWarningShown;
};
